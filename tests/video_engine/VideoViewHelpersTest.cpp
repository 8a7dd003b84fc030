// The video program's variants of the main-window helpers: the shape example, the labels, the crop,
// saving the mosaic and the zoom frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"

namespace {

constexpr TColor32 kLight = 0xFFDCDCDCu, kDark = 0xFFC8C8C8u;

// Each test starts from reset engine state, 601 empty text slots with five named, a fresh
// installed form and a dialog recorder; TearDown uninstalls the handler and the form so no later
// test sees them.
class VideoViewHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    InteractiveTexts.assign(601, "");
    InterfaceTexts.assign(601, "");
    InteractiveTexts[314] = "Mosaic";
    InteractiveTexts[307] = "Amount";
    InteractiveTexts[308] = "Colorize";
    InteractiveTexts[340] = "Flip";
    InteractiveTexts[362] = "Interval";
    form = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form.get());
    recorder = InstallDialogRecorder();
  }
  void TearDown() override {
    SetDialogHandler(nullptr);
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form;
  std::shared_ptr<TDialogRecorder> recorder;
};

// cellW and cellH are the cell size in preview pixels expected for the shape bar's position.
struct ShapeCase {
  const char* name;
  int32_t shapeBar, cellW, cellH;
};

class ShapeExample : public VideoViewHelpers, public ::testing::WithParamInterface<ShapeCase> {};

// Cell (i, j) covers ((i - 1) w, (j - 1) h) to (i w + 1, j h + 1): its inside pixel at (i w - 2, j h - 2)
// is dark where i + j is odd.
TEST_P(ShapeExample, DrawsTheCheckerboardOfTheShape) {
  const ShapeCase& c = GetParam();
  // 40 cells across at source aspect 0.5; both rows give an 81 x 81 preview, so only the cell size
  // changes with the shape.
  XCells = 40;
  SourceAspect = 0.5f;
  form->ShapeBar->SetPosition(c.shapeBar);
  VideoFunctions::DrawShapePreview();
  const TBitmap32& p = form->ShapeImg->Picture;
  ASSERT_EQ(p.Width(), 81);
  ASSERT_EQ(p.Height(), 81);
  // Square row: cells are 12 x 12, so (10, 10) is in cell (1, 1), light, and (22, 10) is in cell
  // (2, 1), dark since 2 + 1 is odd; the wide row's 24 x 12 cells put cell (2, 1) at (46, 10).
  EXPECT_EQ(p.Pixel(c.cellW - 2, c.cellH - 2), kLight);      // cell (1, 1)
  EXPECT_EQ(p.Pixel(2 * c.cellW - 2, c.cellH - 2), kDark);   // cell (2, 1)
  EXPECT_EQ(p.Pixel(c.cellW - 2, 2 * c.cellH - 2), kDark);   // cell (1, 2)
  // The shape label is the bar position over 100 with two decimals, so 200 reads 2.00.
  EXPECT_EQ(form->ShapeLbl->Caption(), Format("%4.2f", c.shapeBar / 100.0));
  // 40 x Round(40 x 0.5 x shape)
  const int32_t rows = c.shapeBar == 100 ? 20 : 40;
  // For the wide row Round(40 x 0.5 x 2) = 40 rows, so the label reads Mosaic: 40 x 40 = 1600.
  EXPECT_EQ(form->ShapeSizLbl->Caption(), Format("Mosaic: 40 x %d = %d", rows, 40 * rows));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapeExample,
                         ::testing::Values(ShapeCase{.name = "Square", .shapeBar = 100, .cellW = 12, .cellH = 12},
                                           ShapeCase{.name = "TwiceAsWide", .shapeBar = 200, .cellW = 24,
                                                     .cellH = 12}),
                         [](const auto& row) { return std::string(row.param.name); });

// One UpdateParamLabels call rewrites all four labels from the bar positions and the text slots
// set in SetUp; the colorize label starts with a space and, like flip, ends in a percent sign.
TEST_F(VideoViewHelpers, LabelsUseTheVideoTexts) {
  form->AmountBar->SetPosition(40);
  form->ColBar->SetPosition(30);
  form->FlipBar->SetPosition(7);
  form->IntervalBar->SetPosition(24);
  VideoFunctions::UpdateParamLabels();
  EXPECT_EQ(form->AmountLbl->Caption(), "Amount: 40");
  EXPECT_EQ(form->CBColorize->Caption(), " Colorize: 30%");
  EXPECT_EQ(form->FlipLbl->Caption(), "Flip: 7%");  // not times 5
  EXPECT_EQ(form->IntvLbl->Caption(), "Interval: 24");
}

// Both selections are measured on SourceBitmap (200 x 100), not on the 100 x 50 picture in
// ImgSource32: the dropped one gives the full 200 x 100, the kept one 40 x 30.
TEST_F(VideoViewHelpers, ATooSmallSelectionIsDroppedAndTheWholeSourceUsed) {
  SourceBitmap = TBitmap32(200, 100, clWhite32);
  SourceBitmap.FillRect(Rect(50, 20, 60, 30), clBlack32);
  form->ImgSource32->Picture = TBitmap32(100, 50, clWhite32);
  form->PreViewer->Picture = SourceBitmap;
  XCells = 40;
  YCells = 20;
  form->PreViewer->SetSelection(Rect(50, 20, 60, 30));  // 10 < 40 / 2
  VideoFunctions::ApplySourceCrop();
  EXPECT_FALSE(form->PreViewer->HasSelection());
  EXPECT_EQ(WorkBitmap.Width(), 200);
  EXPECT_EQ(WorkBitmap.Height(), 100);
  // A selection large enough is copied pixel for pixel.
  form->PreViewer->SetSelection(Rect(40, 10, 80, 40));
  VideoFunctions::ApplySourceCrop();
  EXPECT_EQ(WorkBitmap.Width(), 40);
  EXPECT_EQ(WorkBitmap.Height(), 30);
  // Crop pixel (10, 10) is source (50, 20), inside the black square; (20, 20) is source (60, 30),
  // just past its edge; the aspect is 30 / 40 = 0.75.
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), clBlack32);
  EXPECT_EQ(WorkBitmap.Pixel(20, 20), clWhite32);
  EXPECT_EQ(SourceWidth, 40);
  EXPECT_FLOAT_EQ(SourceAspect, 0.75f);
}

// filterIndex is the file type chosen in the dialog, written the file expected on disk, magic the
// first bytes of that format.
struct SaveCase {
  const char* name;
  int32_t filterIndex;
  const char* written;
  const char* magic;
};

class SaveMosaic : public VideoViewHelpers, public ::testing::WithParamInterface<SaveCase> {};

// The dialog name always ends in .jpg; the written file's name and leading bytes show which type
// the filter index chose.
TEST_P(SaveMosaic, TheChosenTypeDecidesFormatAndExtension) {
  TestSupport::TempHome home;
  form->Viewer32->Picture = TBitmap32(8, 6, Color32(200, 40, 40));
  MosaicSizeMB = 400;  // no size limit in the video program
  Functions::SaveMosaicDlg.fileName = home / "mosaic.jpg";
  Functions::SaveMosaicDlg.filterIndex = GetParam().filterIndex;
  ASSERT_TRUE(VideoFunctions::SaveMosaicImage());
  EXPECT_TRUE(recorder->Messages.empty());
  const std::string bytes = TestSupport::ReadRaw(home / GetParam().written);
  EXPECT_EQ(bytes.substr(0, std::string(GetParam().magic).size()), GetParam().magic);
  MosaicSizeMB = 0;
}

// Filter 2 writes mosaic.bmp although the typed name was mosaic.jpg, so the filter, not the typed
// extension, sets format and extension.
INSTANTIATE_TEST_SUITE_P(Cases, SaveMosaic,
                         ::testing::Values(SaveCase{.name = "Jpeg", .filterIndex = 1, .written = "mosaic.jpg",
                                                    .magic = "\xFF\xD8"},
                                           SaveCase{.name = "BitmapForJpgTyped", .filterIndex = 2,
                                                    .written = "mosaic.bmp", .magic = "BM"},
                                           SaveCase{.name = "Png", .filterIndex = 3, .written = "mosaic.png",
                                                    .magic = "\x89PNG"}),
                         [](const auto& row) { return std::string(row.param.name); });

// CreateViewLayers makes the zoom-frame layer and an unscaled thumbnail layer and adds nothing to
// ViewB32; each SyncViewerZoom redraws the frame.
TEST_F(VideoViewHelpers, TheZoomFrameStaysWhileTheSourceHasACrop) {
  form->ImgSource32->Picture = TBitmap32(100, 50, clWhite32);
  VideoFunctions::CreateViewLayers();
  ASSERT_TRUE(Functions::ZoomFrameLayer.Valid());
  EXPECT_FALSE(Functions::SourceThumbLayer->Scaled);
  EXPECT_TRUE(form->ViewB32->Layers.empty());
  form->Viewer32->Picture = TBitmap32(400, 200, clBlack32);
  form->Viewer32->Zoom = 100;
  ViewerZoom = 2.0f;  // the whole mosaic shows: the frame is the whole thumbnail, in gray
  VideoFunctions::SyncViewerZoom();
  const TBitmap32 drawn = Functions::ZoomFrameLayer.Bitmap();
  // At zoom 2 the whole 400 x 200 mosaic is in view, so the frame's corner pixel is the gray
  // 7F7F7F.
  EXPECT_EQ(drawn.Pixel(0, 0), 0xFF7F7F7Fu);
  // Zoomed in and scrolled while the source has a crop: the frame stays as it was.
  form->PreViewer->Picture = TBitmap32(100, 50, clWhite32);
  form->PreViewer->SetSelection(Rect(10, 10, 60, 40));
  ViewerZoom = 0.5f;
  form->Viewer32->SetScroll(100, 50);
  VideoFunctions::SyncViewerZoom();
  EXPECT_EQ(Functions::ZoomFrameLayer.Bitmap().Pixel(0, 0), drawn.Pixel(0, 0));
  EXPECT_EQ(Functions::ZoomFrameLayer.Bitmap().Pixel(99, 49), drawn.Pixel(99, 49));
  // Without the crop the same view moves it.
  form->PreViewer->ClearSelection();
  VideoFunctions::SyncViewerZoom();
  EXPECT_NE(Functions::ZoomFrameLayer.Bitmap().Pixel(0, 0), drawn.Pixel(0, 0));
  ViewerZoom = 0;
}

}  // namespace
