// The video tile editor over a stored plain grid of 10 x 8 cells of 20 x 15 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video_engine/VideoCellEditor.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoLayout.h"

namespace {

constexpr int32_t kTiles = 12, kCols = 10, kRows = 8, kW = 20, kH = 15;

TColor32 TileColour(int32_t t) { return Color32(uint8_t(20 * t), uint8_t(250 - 18 * t), uint8_t(60 + 10 * t)); }

// The run's tile of cell n: tile 1 in cells 3, 14 and 21, the others by the cell's number.
int32_t RunTile(int32_t n) { return (n == 3 || n == 14 || n == 21) ? 1 : 2 + n % 10; }

class VideoCellEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    InteractiveTexts.assign(601, "");
    InterfaceTexts.assign(601, "");
    InteractiveTexts[301] = "Tile";
    InteractiveTexts[333] = "Cell edit only works in 100% view ('1x').";
    InteractiveTexts[356] = "Best";
    recorder = InstallDialogRecorder();
    form = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form.get());
    form->ResampleQuality = 1;

    LibraryIO::ResetLibraryArrays(kTiles);
    for (int32_t t = 1; t <= kTiles; ++t)
      LibraryIO::TileFiles[size_t(t)] =
          TestSupport::WriteUniformPng(home / Format("tile%02d.png", int(t)), 30, 30, TileColour(t));

    XCells = kCols;
    YCells = kRows;
    CellWidth = kW;
    CellHeight = kH;
    CellShape = 1.0f;
    VideoFunctions::BuildCellPositions();
    // Nine ranked candidates per cell: the tiles after the run's, in turn.
    Candidates.SetSize(10, kCols * kRows + 1);
    for (int32_t n = 1; n <= kCols * kRows; ++n) {
      for (int32_t i = 1; i <= 9; ++i) Candidates[i][n] = 1 + (RunTile(n) + i - 1) % kTiles;
      Candidates.SetPlacedTile(n, RunTile(n));
    }
    LayoutCopy.assign(size_t(kCols * kRows + 1), 0);
    LayoutCopyXCells = kCols;
    LayoutCopyYCells = kRows;

    VideoLayout::TLayoutInfo& L = VideoLayout::LayoutInfo;
    L.CellWidth = kW;
    L.CellHeight = kH;
    L.XCells = kCols;
    L.YCells = kRows;
    L.Width = kCols * kW;
    L.Height = kRows * kH;
    L.Variety = 4;
    CellEditReady = true;

    // The source: a left half and a right half of different colours.
    WorkBitmap = TBitmap32(kCols * kW, kRows * kH, Color32(250, 250, 250));
    WorkBitmap.FillRect(Rect(0, 0, 5 * kW, kRows * kH), Color32(10, 10, 120));
    form->Viewer32->Picture = TBitmap32(kCols * kW, kRows * kH, clBlack32);
    form->Viewer32->FitToWindow = false;
    form->Viewer32->Zoom = 100;
    form->Viewer32->Update();
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }
  // The cell's rectangle of the shown result.
  TBitmap32 CellPicture(int32_t n) const {
    const int32_t c = (n - 1) / kRows, r = (n - 1) % kRows;
    TBitmap32 part(kW, kH);
    form->Viewer32->Picture.DrawTo(part, 0, 0, Rect(c * kW, r * kH, c * kW + kW, r * kH + kH), TDrawMode::dmOpaque);
    return part;
  }
  static bool Same(const TBitmap32& a, const TBitmap32& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
  }
  TestSupport::TempHome home;
  std::shared_ptr<TDialogRecorder> recorder;
  std::unique_ptr<TVideoFormBase> form;
};

TEST_F(VideoCellEditorTest, TheMouseFindsColumnRowAndCellOnThePlainGrid) {
  VideoCellEditor::ShowCellPosition(65, 50);  // 65 div 20 + 1 = 4, 50 div 15 + 1 = 4
  const VideoLayout::TLayoutInfo& L = VideoLayout::LayoutInfo;
  EXPECT_EQ(L.CellColumn, 4);
  EXPECT_EQ(L.CellRow, 4);
  EXPECT_EQ(L.SelectedCell, 28);
  EXPECT_EQ(form->StatusBar->PanelText(3), " Cell RC = (4,4) 28");
  EXPECT_TRUE(form->EditPosImg->Visible());
  EXPECT_EQ(form->EditPosImg->FloatLeft, 60);
  EXPECT_EQ(form->EditPosImg->FloatTop, 45);
}

struct OutsideCase {
  const char* name;
  int32_t x, y;
};

class OutsideTheGrid : public VideoCellEditorTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideTheGrid, KeepsTheLastSelection) {
  VideoCellEditor::ShowCellPosition(65, 50);
  VideoCellEditor::ShowCellPosition(GetParam().x, GetParam().y);
  EXPECT_EQ(VideoLayout::LayoutInfo.SelectedCell, 28);
  EXPECT_EQ(form->StatusBar->PanelText(3), " Cell RC = (4,4) 28");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideTheGrid,
    // Row 9 of column 4 would read as cell 33 of column 5 if only the cell number were checked.
    ::testing::Values(OutsideCase{.name = "BelowTheLastRow", .x = 65, .y = 125},
                      OutsideCase{.name = "RightOfTheLastColumn", .x = 205, .y = 10},
                      OutsideCase{.name = "LeftOfThePicture", .x = -3, .y = 10}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(VideoCellEditorTest, AStoredVarietyOfFourOffersEightSubstitutes) {
  VideoCellEditor::ShowCellUnderCursor(65, 50);
  ASSERT_EQ(VideoLayout::LayoutInfo.ShownCell, 28);
  EXPECT_EQ(form->Label87->Caption(), "Tile: tile" + Format("%02d", int(RunTile(28))) + ".png");
  // Eight 40-pixel thumbnails in whole rows of three.
  EXPECT_EQ(form->EditImage->Picture.Width(), 120);
  EXPECT_EQ(form->EditImage->Picture.Height(), 120);
  const TColor32 eighth = form->EditImage->Picture.Pixel(45, 85);
  EXPECT_EQ(eighth, TileColour(Candidates[8][28]));
  // The second thumbnail of the second row is substitute 5.
  VideoCellEditor::ShowBestSubstitutes(45, 45);
  EXPECT_EQ(VideoLayout::LayoutInfo.SelectedSubstitute, 5);
  EXPECT_EQ(form->Label33->Caption(), "Best: 5");
  // The ninth place is empty: it picks nothing.
  VideoCellEditor::ShowBestSubstitutes(85, 85);
  EXPECT_EQ(VideoLayout::LayoutInfo.SelectedSubstitute, 5);
}

TEST_F(VideoCellEditorTest, AZoomedViewIsRefusedWithTheMessage) {
  form->Viewer32->Zoom = 200;
  VideoCellEditor::ShowCellUnderCursor(65, 50);
  ASSERT_EQ(recorder->Messages.size(), 1u);
  EXPECT_EQ(recorder->LastText(), "Cell edit only works in 100% view ('1x').");
  EXPECT_EQ(VideoLayout::LayoutInfo.SelectedCell, 0);
}

TEST_F(VideoCellEditorTest, ReplaceAllBlendsEachCellWithTheSourceUnderIt) {
  VideoLayout::LayoutInfo.Blend = true;
  VideoLayout::LayoutInfo.BlendPct = 60;
  const TBitmap32 before = form->Viewer32->Picture;

  // Cell 14 alone, from the run's picture: what Replace all must give it too.
  VideoCellEditor::ShowCellUnderCursor(25, 80);  // column 2, row 6: cell 14
  ASSERT_EQ(VideoLayout::LayoutInfo.SelectedCell, 14);
  VideoCellEditor::ShowBestSubstitutes(5, 5);
  VideoCellEditor::ReplaceCellTile(1);
  const TBitmap32 alone14 = CellPicture(14);
  const int32_t fresh = Candidates[1][14];
  EXPECT_EQ(LayoutCopy[14], fresh);

  form->Viewer32->Picture = before;
  VideoCellEditor::ShowCellUnderCursor(5, 35);  // column 1, row 3: cell 3, tile 1
  ASSERT_EQ(VideoLayout::LayoutInfo.SelectedCell, 3);
  VideoCellEditor::ShowBestSubstitutes(5, 5);
  VideoCellEditor::ReplaceCellTile(2);
  // Cells 3, 14 and 21 hold tile 1: each gets the fresh tile blended with its own source part.
  EXPECT_TRUE(Same(CellPicture(14), alone14));
  for (int32_t n : {3, 14, 21}) EXPECT_EQ(LayoutCopy[size_t(n)], fresh) << n;
  // Blended, not the plain tile; no other cell changed.
  EXPECT_FALSE(Same(CellPicture(3), TBitmap32(kW, kH, TileColour(fresh))));
  for (int32_t n = 1; n <= kCols * kRows; ++n) {
    if (n == 3 || n == 14 || n == 21) continue;
    EXPECT_TRUE(Same(CellPicture(n), TBitmap32(kW, kH, clBlack32))) << n;
  }
}

TEST_F(VideoCellEditorTest, ResetRepaintsEveryCellWithTheRunsTile) {
  VideoCellEditor::RebuildFromLayout();
  for (int32_t n : {1, 3, 28, 80})
    EXPECT_EQ(CellPicture(n).Pixel(kW / 2, kH / 2), TileColour(RunTile(n))) << n;
}

}  // namespace
