// The video variants of the size read-outs, colorizing, zoom label, pattern layer and new-library
// picture check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"

namespace {

// Each test gets reset engine state, a fresh installed form and 601 text slots, three of them
// named, which the labels read as Cell, Size and Video.
class VideoViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    InteractiveTexts.assign(601, "");
    InteractiveTexts[303] = "Cell";
    InteractiveTexts[306] = "Size";
    InteractiveTexts[314] = "Video";
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form_;
};

TEST_F(VideoViews, SizeTextsOfTheVideo) {
  // The status panel comes from xpix and ypix, the mosaic label from XCells and YCells, and the
  // cell label from the video size over the cells: 960 / 40 = 24, 540 / 30 = 18.
  xpix = 20000;
  ypix = 15000;
  XCells = 40;
  YCells = 30;
  SourceAspect = 0.75f;
  form_->vidw = 960;
  form_->vidh = 540;
  LibraryIO::TileCount = 1200;
  VideoFunctions::CalculateAndShowSize();
  // 20000 / 1000 x 15000 / 1024 x 4 = 1171.9 MB = 1.14 GB
  EXPECT_EQ(form_->StatusBar->PanelText(3), " Size: 1.14 GB");
  // Label7 is enabled here with 1200 tiles for 1200 cells and disabled below with 1201.
  EXPECT_TRUE(form_->Label7->Enabled());  // 1200 cells for 1200 tiles
  EXPECT_EQ(form_->Label15->Caption(), "Video: 40 x 30 = 1200");
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "Cell: 24 x 18 px");
  EXPECT_EQ(form_->VideoSizeLbl->Caption(), "Video: 960 x 540 px");

  LibraryIO::TileCount = 1201;
  xpix = 2000;
  ypix = 1000;  // 7.8 MB
  // 2000 / 1000 x 1000 / 1024 x 4 = 7.81 MB, under a gigabyte, so it is shown in MB with one
  // decimal.
  VideoFunctions::CalculateAndShowSize();
  EXPECT_FALSE(form_->Label7->Enabled());
  EXPECT_EQ(form_->StatusBar->PanelText(3), " Size: 7.8 MB");
}

// With no cells set after the reset, the cell label keeps its old caption while the mosaic label
// reads 0 x 0 = 0.
TEST_F(VideoViews, SizeTextsWithoutCellsKeepTheCellSize) {
  form_->CellsizeLbl->SetCaption("before");
  form_->vidw = 960;
  form_->vidh = 540;
  VideoFunctions::CalculateAndShowSize();
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "before");
  EXPECT_EQ(form_->Label15->Caption(), "Video: 0 x 0 = 0");
}

TEST_F(VideoViews, ColorizingKeepsTheTilesSaturationAndLightness) {
  ColorizePct = 50;
  form_->CBUseLum->SetChecked(true);
  TBitmap32 source(4, 4, Color32(255, 0, 0));
  TBitmap32 gray(4, 4, Color32(128, 128, 128, 100));  // a gray tile has no saturation
  TBitmap32 videoTile = gray, photoTile = gray;
  // Each call gets its own copy of the red source and of the gray tile, so both start from the
  // same pixels.
  TBitmap32 s1 = source, s2 = source;
  VideoFunctions::ColorizeTile(s1, videoTile, true);
  Functions::ColorizeTile(s2, photoTile, true);
  const TColor32 v = videoTile.Pixel(1, 1);
  // The video variant makes the tile opaque, though it had alpha 100, and keeps it gray.
  EXPECT_EQ(AlphaComponent(v), 255);
  EXPECT_NEAR(RedComponent(v), 128, 1);
  EXPECT_NEAR(GreenComponent(v), 128, 1);
  EXPECT_NEAR(BlueComponent(v), 128, 1);
  // The photo program takes the mix's saturation: the same tile turns red.
  const TColor32 p = photoTile.Pixel(1, 1);
  EXPECT_GT(int(RedComponent(p)), int(GreenComponent(p)) + 40);
}

// With no picture in the viewer the label is left as it was; once a 400 x 300 result is shown it
// is rewritten from the zoom bar.
TEST_F(VideoViews, ZoomLabelWaitsForAResult) {
  form_->ZoomLbl->SetCaption("20%");
  VideoFunctions::UpdateZoomLabel();
  EXPECT_EQ(form_->ZoomLbl->Caption(), "20%");
  EXPECT_EQ(form_->ZoomBar->Position(), 20);
  form_->Viewer32->Picture = TBitmap32(400, 300, clWhite32);
  VideoFunctions::UpdateZoomLabel();
  EXPECT_EQ(form_->ZoomLbl->Caption(), Format("%d%%", form_->ZoomBar->Position()));
}

TEST_F(VideoViews, PatternLayerIsAPlainGridInLayerOne) {
  PreviewWidth = 100;
  PreviewHeight = 80;
  // Both layers start 5 x 5 so a redraw shows as a size change; the first call, with no cells,
  // leaves layer 1 at 5 wide.
  form_->PreViewer->Layers.resize(2);
  form_->PreViewer->Layers[0].Bitmap = TBitmap32(5, 5, clWhite32);
  form_->PreViewer->Layers[1].Bitmap = TBitmap32(5, 5, clWhite32);
  VideoFunctions::DrawPatternPreviewLayer();  // no cells: nothing drawn
  EXPECT_EQ(form_->PreViewer->Layers[1].Bitmap.Width(), 5);

  XCells = 4;
  CellShape = 1.25f;  // wide cells: the photo program would shift alternate rows
  form_->ShiftBar->SetPosition(form_->ShiftBar->Max());
  VideoFunctions::DrawPatternPreviewLayer();
  const TBitmap32& grid = form_->PreViewer->Layers[1].Bitmap;
  ASSERT_EQ(grid.Width(), 100);
  ASSERT_EQ(grid.Height(), 80);
  EXPECT_EQ(form_->PreViewer->Layers[0].Bitmap.Width(), 5);  // layer 0 is left alone
  // Cell width 99 / 4 = 24.75: the line of column 1 at x = 25 runs through every row, unshifted.
  for (int y : {2, 20, 40, 60, 78}) EXPECT_EQ(grid.Pixel(25, y) & 0xFFFFFF, 0u) << y;
  // (37, 10) lies inside the second cell of the first row, which stays white.
  EXPECT_EQ(grid.Pixel(37, 10), clWhite32);
}

// Of the two items only the 640 x 480 one is logged and kept; the first line still counts both,
// and the first 9 characters of each line are skipped in the comparison.
TEST_F(VideoViews, NewLibraryPicturesAreLogged) {
  form_->LogEnabled = true;
  TThumbnailView::TThumbItem small, big;
  small.FileName = "/p/small.jpg";
  small.PictureWidth = small.PictureHeight = 8;  // too small: dropped
  big.FileName = "/p/big.jpg";
  big.PictureWidth = 640;
  big.PictureHeight = 480;
  form_->LibImgFiles->AddItem(small);
  form_->LibImgFiles->AddItem(big);
  VideoFunctions::ShowSelectedImagesInfo();
  const auto& lines = form_->LogBook->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(9), "libmaxcount=2");
  EXPECT_EQ(lines[1].substr(9), "0 640 480 /p/big.jpg");
  EXPECT_EQ(form_->LibImgFiles->Count(), 1);
}

}  // namespace
