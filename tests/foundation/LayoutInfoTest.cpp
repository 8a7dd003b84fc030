// The candidate table's rows and the layout record with its CellEditReady flag.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/FoundationState.h"
#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "foundation/MainFormBase.h"

namespace {

TEST(CandidateTable, RowsBeyondAColumnRepeatItsRankingAndEmptyColumnsReadZero) {
  TCandidateTable table;
  // SetShape takes a count and one entry count per column, here 0, 3, 0 and 1, so column 1 holds
  // three ranked entries, column 3 holds one, and columns 0 and 2 hold none.
  table.SetShape(16, {0, 3, 0, 1});
  // Column gives a raw pointer to a column's stored entries; the writes below fill entries 0 to 2
  // of column 1 and entry 0 of column 3.
  int32_t* col = table.Column(1);
  col[0] = 7;
  col[1] = 4;
  col[2] = 9;
  table.Column(3)[0] = 5;
  // Rows count from 1 and wrap through the stored entries: row r reads entry (r - 1) mod 3, so row
  // 4 gives col[0] = 7 and row 7 gives col[0] again.
  const int32_t expected1[] = {7, 4, 9, 7, 4, 9, 7};
  for (int32_t r = 1; r <= 7; ++r) EXPECT_EQ(table[r][1], expected1[r - 1]) << r;
  // Near, middle and far rows: a column with no entries reads 0 at every row, and a column with
  // one entry repeats it at every row.
  for (int32_t r : {1, 15, 1000}) {
    EXPECT_EQ(table[r][2], 0) << r;
    EXPECT_EQ(table[r][3], 5) << r;
  }
  // Out of the table: 0, and writes there change nothing that is read.
  EXPECT_EQ(table[3][99], 0);
  // Column 99 lies past the four columns; the write is accepted without a crash, and the next read
  // still gives 0.
  table[3][99] = 12;
  EXPECT_EQ(table[3][99], 0);
  // A negative row reads 0 like a column out of range.
  EXPECT_EQ(table[-1][1], 0);
}

// SetSize makes the table dense, with a fixed number of rows and columns; growing it keeps each
// entry at its row and column and fills new places with 0.
TEST(CandidateTable, DenseResizeKeepsTheEntriesThatFit) {
  TCandidateTable table;
  table.SetSize(4, 3);  // rows 0..3, columns 0..2
  // Each entry is 10 * n + r, e.g. table[3][2] = 23, so an entry moved to another place by the
  // resize would not match.
  for (int32_t n = 1; n <= 2; ++n)
    for (int32_t r = 0; r <= 3; ++r) table[r][n] = 10 * n + r;
  table.SetSize(6, 4);
  EXPECT_EQ(table.RowCount(), 6);
  EXPECT_EQ(table.ColCount(), 4);
  for (int32_t n = 1; n <= 2; ++n) {
    for (int32_t r = 0; r <= 3; ++r) EXPECT_EQ(table[r][n], 10 * n + r);
    EXPECT_EQ(table[4][n], 0);
    EXPECT_EQ(table[5][n], 0);
  }
  // Column 3 exists only after the resize and reads 0.
  EXPECT_EQ(table[2][3], 0);
}

// Each test starts from reset globals with a fresh form as Form1, a 3 x 2 grid of 40 x 30 cells,
// 17 candidates, shade size 5, and a candidate table of seven columns of 17 entries.
class LayoutRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFoundationState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    XCells = 3;
    YCells = 2;
    CellWidth = 40;
    CellHeight = 30;
    CandidateCount = 17;
    ShadeSize = 5;
    Candidates.SetShape(18, std::vector<int32_t>(7, 17));
  }
  // Form1 is a global; it is cleared here because form_ is destroyed with the fixture.
  void TearDown() override { Form1 = nullptr; }
  // Gives cells 1 to last the tile n + 10; with the 3 x 2 grid, PlaceCells(6) covers every cell.
  void PlaceCells(int32_t last) {
    for (int32_t n = 1; n <= last; ++n) Candidates.SetPlacedTile(n, n + 10);
  }
  std::unique_ptr<TMainFormBase> form_;
};

// StoreMosaicLayoutInfo takes the grid and cell sizes from the globals, its own arguments for
// offset, size, percentages and bitmaps, and the bar positions and check boxes from Form1, and
// keeps the selection fields.
TEST_F(LayoutRecord, StoreFillsTheRunFieldsAndKeepsTheSelection) {
  Form1->RandomBar->SetPosition(33);
  Form1->DensityBar->SetPosition(44);
  Form1->CBRandom->SetChecked(true);
  Form1->CBColorize->SetChecked(true);
  LayoutInfo.SelectedCell = 4;
  LayoutInfo.SelectedSubstitute = 2;
  PlaceCells(6);
  // Arguments in order: canvas offset 7, size 640 x 480, colorize 25 %, blend 35 %, then the mask
  // and shade bitmaps.
  StoreMosaicLayoutInfo(7, 640, 480, 25, 35, TBitmap32(40, 30, clWhite32), TBitmap32(80, 70, clBlack32));
  EXPECT_EQ(LayoutInfo.CellWidth, 40);
  EXPECT_EQ(LayoutInfo.CellHeight, 30);
  // One less than CandidateCount: 17 - 1 = 16.
  EXPECT_EQ(LayoutInfo.SubstituteCount, 16);
  EXPECT_EQ(LayoutInfo.XCells, 3);
  EXPECT_EQ(LayoutInfo.YCells, 2);
  EXPECT_EQ(LayoutInfo.CanvasOffset, 7);
  EXPECT_EQ(LayoutInfo.Width, 640);
  EXPECT_EQ(LayoutInfo.Height, 480);
  EXPECT_EQ(LayoutInfo.ColorizePct, 25);
  EXPECT_EQ(LayoutInfo.BlendPct, 35);
  EXPECT_EQ(LayoutInfo.ShadeSize, 5);
  EXPECT_EQ(LayoutInfo.RandomShift, 33);
  EXPECT_EQ(LayoutInfo.Density, 44);
  EXPECT_TRUE(LayoutInfo.RandomMode);
  EXPECT_TRUE(LayoutInfo.Colorize);
  // No blend check box was set, so Blend stays false although BlendPct is 35.
  EXPECT_FALSE(LayoutInfo.Blend);
  EXPECT_EQ(LayoutInfo.SelectedCell, 4);
  EXPECT_EQ(LayoutInfo.SelectedSubstitute, 2);
  // All six cells were placed and the grid is unchanged, so cell editing is marked ready.
  EXPECT_TRUE(CellEditReady);
}

// A second store overwrites the mask with the 20 x 10 black bitmap and the shade with the 12 x 14
// white one, not keeping the first pair.
TEST_F(LayoutRecord, ASecondRunReplacesBothBitmaps) {
  PlaceCells(6);
  StoreMosaicLayoutInfo(0, 10, 10, 0, 0, TBitmap32(40, 30, clWhite32), TBitmap32(80, 70, clBlack32));
  StoreMosaicLayoutInfo(0, 10, 10, 0, 0, TBitmap32(20, 10, clBlack32), TBitmap32(12, 14, clWhite32));
  EXPECT_EQ(LayoutInfo.MaskBitmap.Width(), 20);
  EXPECT_EQ(LayoutInfo.MaskBitmap.Pixel(0, 0), clBlack32);
  EXPECT_EQ(LayoutInfo.ShadeBitmap.Height(), 14);
  EXPECT_EQ(LayoutInfo.ShadeBitmap.Pixel(0, 0), clWhite32);
}

// One row of the readiness table: how many cells were placed, whether the table was reshaped
// after, the grid width when storing, and the expected CellEditReady.
struct ReadyCase {
  const char* name;
  int32_t placed;          // cells given their tile by the assembly
  bool reshapedAfterwards; // another engine re-shaped the table
  int32_t xCells;          // grid at the time of storing
  bool ready;
};

class EditReady : public LayoutRecord, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(EditReady, OnlyWhenRowZeroHoldsTheTileOfEveryCell) {
  PlaceCells(GetParam().placed);
  // SetSize(101, 7) reshapes the table densely after placing, which must clear readiness even with
  // every cell placed.
  if (GetParam().reshapedAfterwards) Candidates.SetSize(101, 7);
  // A width of 4 makes the grid 4 x 2 = 8 cells while only six were placed.
  XCells = GetParam().xCells;
  StoreMosaicLayoutInfo(0, 10, 10, 0, 0, TBitmap32(), TBitmap32());
  EXPECT_EQ(CellEditReady, GetParam().ready);
}

// Ready only in the first row; a cancelled run, no placement, a reshaped table or a changed grid
// each give false.
INSTANTIATE_TEST_SUITE_P(Cases, EditReady,
                         ::testing::Values(ReadyCase{"AllPlaced", 6, false, 3, true},
                                           ReadyCase{"CancelledAfterFour", 4, false, 3, false},
                                           ReadyCase{"NothingPlaced", 0, false, 3, false},
                                           ReadyCase{"TableOfAnotherEngine", 6, true, 3, false},
                                           ReadyCase{"GridChangedSince", 6, false, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
