// The cell editor through the main window: a real colour run over a small library, then the cell
// under the mouse, the substitute grid, Replace one, Replace all and Reset, and what the editor
// refuses to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engines/CellEditor.h"
#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::TempHome;

// Two view-pixel coordinates, as returned by CellCentre.
struct TPoint {
  int32_t X, Y;
};

// Sizes are compared first, so std::equal never reads past the end of b; then every pixel of the
// Width × Height bits is compared, row by row.
bool Same(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
}

// Ten clearly different colours: the library's tiles (tile numbers follow the file names).
const std::vector<TColor32> kTiles = {
    Color32(220, 30, 30),  Color32(30, 200, 40),  Color32(40, 50, 210),  Color32(230, 220, 40),
    Color32(30, 200, 200), Color32(200, 40, 200), Color32(250, 250, 250), Color32(20, 20, 20),
    Color32(130, 130, 130), Color32(240, 140, 20)};

// The seven cells of the 10 x 8 grid whose source square has the first colour.
const std::set<int32_t> kFirstColourCells = {3, 14, 21, 30, 45, 62, 80};

// Colour index (0-based) of the source square under cell n (column by column, 8 rows).
int32_t SquareColour(int32_t n) { return kFirstColourCells.count(n) ? 0 : 1 + n % 9; }

// A 10 x 8 grid of 30-pixel squares, each in the colour of the tile that matches it.
TBitmap32 GridSource() {
  // 300 × 240 is exactly 10 columns by 8 rows of 30-pixel squares, so the white background is
  // painted over completely.
  TBitmap32 picture(300, 240, clWhite32);
  // Squares are numbered column by column from 1. For example, n = 21 gives c = 20 / 8 = 2 and r =
  // 20 % 8 = 4, which is the third column and fifth row. Colours other than the first come from 1
  // + n % 9, which is always 1 to 9, so colour 0 appears only in the seven listed squares.
  for (int32_t n = 1; n <= 80; ++n) {
    const int32_t c = (n - 1) / 8, r = (n - 1) % 8;
    picture.FillRect(Rect(c * 30, r * 30, c * 30 + 30, r * 30 + 30), kTiles[size_t(SquareColour(n))]);
  }
  return picture;
}

// SetUp builds the main window and the progress window and points the globals Form1 and Form6 at
// them. It then writes ten uniform tiles and analyses them as library "Grid". Finally it fixes the
// bar settings and loads the grid picture as the source, so every test starts its own run from the
// same state.
class CellEditor : public PhotoHomeFixture {
 protected:
  void SetUp() override {
    PhotoHomeFixture::SetUp();
    LanguageIO::Language.LoadBuiltInTexts();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    progress_ = std::make_unique<TForm6>();
    Form6 = progress_.get();
    form_->FormReady = true;
    form_->EditPanel->SetVisible(false);  // as the started window has it
    bgo = true;

    // Each tile is a 40 × 40 PNG of one kTiles colour, written under the temporary home. If the
    // analysis fails, the ASSERT ends SetUp and the test.
    TStringList list;
    for (size_t i = 0; i < kTiles.size(); ++i)
      list.Add(TestSupport::WriteUniformPng(home_ / Format("tiles/tile%02d.png", int(i)), 40, 40, kTiles[i]));
    ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures("Grid", list, nullptr));
    LibraryName = "Grid.lst";
    // TileFiles is read from index 1 up to the tile count. The map takes each file back to its
    // 1-based colour number, and TileColour turns that number into a kTiles entry.
    for (int32_t t = 1; t <= int32_t(kTiles.size()); ++t) tileColour_[LibraryIO::TileFiles[size_t(t)]] = t;

    // The first test asserts that these settings give a 10 × 8 grid of 24-pixel cells; most pixel
    // arithmetic in the tests depends on that.
    form_->AmountBar->SetPosition(10);
    form_->CellsizeBar->SetPosition(24);
    form_->QBar->SetPosition(10);
    form_->DistBar->SetPosition(1);
    form_->MethodCombo->SetItemIndex(1);
    form_->CBBackCol->SetChecked(false);
    form_->CBShowGrid->SetChecked(false);
    form_->CBRandom->SetChecked(false);
    // Both bitmaps get the same grid, so the run starts from an unedited source.
    SourceBitmap = WorkBitmap = GridSource();
    form_->SourceLoaded = true;
  }
  // Teardown runs in reverse order. Each global is cleared before its form is destroyed, so
  // neither global points at a freed window.
  void TearDown() override {
    Form6 = nullptr;
    progress_.reset();
    Form1 = nullptr;
    form_.reset();
    PhotoHomeFixture::TearDown();
  }

  // Start, then the editor opened (which sets the result view to 100 %).
  void RunAndOpenEditor() {
    // The geometry is set before Start, so the run uses the bar settings made in SetUp or in the
    // test.
    Engine::SetMosaicGeometry();
    form_->StartBtn->Click();
    ASSERT_TRUE(form_->MosaicReady);
    ASSERT_TRUE(CellEditReady);
    form_->EditBtn->Click();
    ASSERT_TRUE(form_->EditPanel->Visible());
    // Messages from the run are dropped, so a test that counts messages sees only those caused by
    // its own actions.
    recorder_->Messages.clear();
  }
  // A Shift-move over the result view at view pixel (x, y).
  void ShiftMove(int32_t x, int32_t y) {
    // The handler is called directly, so the Shift state has to be placed on the viewer first.
    form_->Viewer32->MouseShiftState = ssShift;
    form_->Viewer32MouseMove(form_->Viewer32, x, y);
  }
  // A Shift-move over the substitute grid at its picture pixel (x, y).
  void ShiftMoveOverSubstitutes(int32_t x, int32_t y) {
    form_->EditImage->MouseShiftState = ssShift;
    // The substitute grid's handler is invoked directly with coordinates in its picture pixels.
    form_->EditImage->OnMouseMove(form_->EditImage, x, y, 0);
  }
  // The centre of cell n in the result view (view pixels; the view shows the picture from its corner).
  static TPoint CellCentre(int32_t n) {
    // CellPositions is indexed by the 1-based cell number and holds the cell's top-left corner in
    // the picture. CanvasOffset moves it into view pixels, and half a cell reaches the centre.
    const TCellPosition p = CellPositions[size_t(n)];
    return {p.X + Engine::CanvasOffset + CellWidth / 2, p.Y + Engine::CanvasOffset + CellHeight / 2};
  }
  // This is the same corner as CellCentre uses, widened to the full cell size; the tests use it to
  // sort pixels into inside or outside a cell.
  TRect CellRect(int32_t n) const {
    const TCellPosition p = CellPositions[size_t(n)];
    const int32_t o = Engine::CanvasOffset;
    return Rect(p.X + o, p.Y + o, p.X + o + CellWidth, p.Y + o + CellHeight);
  }
  // The path is tile number, then file, then 1-based colour, then kTiles index. std::map::at
  // throws for a file that SetUp did not write.
  TColor32 TileColour(int32_t t) const { return kTiles[size_t(tileColour_.at(LibraryIO::TileFiles[size_t(t)])) - 1]; }
  // This is a reference to the live picture; tests copy it into a TBitmap32 to keep a snapshot
  // from before a click.
  const TBitmap32& Result() const { return form_->Viewer32->Picture; }

  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm6> progress_;
  std::map<std::string, int32_t> tileColour_;  // tile file -> 1-based colour number
};

// With 24-pixel cells, (53, 116) lies in column index 2 and row index 4. That is column 3, row 5,
// and cell (3 − 1) × 8 + 5 = 21. The frame's corner (48, 96) is 2 × 24, 4 × 24, and the status
// text shows the row before the column.
TEST_F(CellEditor, ColumnThreeRowFiveOfATenByEightGridIsCellTwentyOne) {
  RunAndOpenEditor();
  ASSERT_EQ(XCells, 10);
  ASSERT_EQ(YCells, 8);
  ASSERT_EQ(CellWidth, 24);
  ShiftMove(2 * 24 + 5, 4 * 24 + 20);
  EXPECT_EQ(LayoutInfo.SelectedCell, 21);
  EXPECT_EQ(LayoutInfo.CellColumn, 3);
  EXPECT_EQ(LayoutInfo.CellRow, 5);
  EXPECT_EQ(form_->StatusBar->PanelText(2), " Cell RC = (5,3) 21");
  // The frame sits on the cell as the run drew it.
  EXPECT_TRUE(form_->EditPosImg->Visible());
  EXPECT_EQ(form_->EditPosImg->FloatLeft, 48);
  EXPECT_EQ(form_->EditPosImg->FloatTop, 96);
  EXPECT_EQ(form_->EditPosImg->FloatWidth, 24);
  // The cell's tile and the file it came from are shown.
  const int32_t t = Candidates[0][21];
  EXPECT_EQ(TileColour(t), kTiles[0]);
  EXPECT_EQ(form_->Label87->Caption(), "Tile file: " + ExtractFileName(LibraryIO::TileFiles[size_t(t)]));
  EXPECT_EQ(form_->OldImage->Picture.Width(), 24);
  EXPECT_EQ(form_->OldImage->Picture.Pixel(12, 12), kTiles[0]);
  EXPECT_TRUE(recorder_->Messages.empty());
}

// The name becomes the parameterised test's suffix through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct OutsideCase {
  const char* name;
  int32_t x, y;
};
class PointOutsideTheGrid : public CellEditor, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(PointOutsideTheGrid, SelectsNothingAndKeepsTheLastCell) {
  RunAndOpenEditor();
  // (60, 108) is 60 / 24 = 2 and 108 / 24 = 4, which is cell 21 again. Selecting it first gives
  // the later move something to leave unchanged.
  ShiftMove(60, 108);
  ASSERT_EQ(LayoutInfo.SelectedCell, 21);
  const std::string status = form_->StatusBar->PanelText(2);
  ShiftMove(GetParam().x, GetParam().y);
  EXPECT_EQ(LayoutInfo.SelectedCell, 21);
  EXPECT_EQ(LayoutInfo.CellColumn, 3);
  EXPECT_EQ(LayoutInfo.CellRow, 5);
  EXPECT_EQ(form_->StatusBar->PanelText(2), status);
  EXPECT_EQ(form_->EditPosImg->FloatLeft, 48);
}

// Each point lies just past one edge. 8 × 24 + 3 = 195 is below the 192 rows of cells, 243 is
// right of the 240 columns, and the last two are negative.
INSTANTIATE_TEST_SUITE_P(Cases, PointOutsideTheGrid,
                         ::testing::Values(OutsideCase{.name = "BelowTheLastRow", .x = 60, .y = 8 * 24 + 3},
                                           OutsideCase{.name = "RightOfTheLastColumn", .x = 10 * 24 + 3, .y = 108},
                                           OutsideCase{.name = "LeftOfTheFirstColumn", .x = -5, .y = 10},
                                           OutsideCase{.name = "AboveTheFirstRow", .x = 10, .y = -20}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CellEditor, AtTwoHundredPercentOnlyTheHundredPercentMessageAppears) {
  RunAndOpenEditor();
  // At 200 % the move must produce exactly one message and leave both the selected and shown cell
  // at 0.
  form_->ZoomBtn2->Click();
  ShiftMove(60, 108);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), "Cell edit only works in 100% view ('1x').   ");
  EXPECT_EQ(LayoutInfo.SelectedCell, 0);
  EXPECT_EQ(LayoutInfo.ShownCell, 0);
}

// All seven first-colour cells got the same tile in the run, so Replace all must reach exactly
// them.
TEST_F(CellEditor, ReplaceAllRepaintsExactlyTheSevenCellsOfTheTile) {
  RunAndOpenEditor();
  ShiftMove(60, 108);  // cell 21, which holds the first colour's tile
  const int32_t runTile = Candidates[0][21];
  std::set<int32_t> cellsOfTile;
  for (int32_t n = 1; n <= 80; ++n)
    if (Candidates[0][n] == runTile) cellsOfTile.insert(n);
  ASSERT_EQ(cellsOfTile, kFirstColourCells);

  // Substitutes sit three to a row in squares of side s, numbered from 1. So (s + 5, 5) is row 0,
  // column 1, which is number 2.
  const int32_t s = Functions::EditThumbSize();
  ShiftMoveOverSubstitutes(s + 5, 5);  // the second substitute
  ASSERT_EQ(LayoutInfo.SelectedSubstitute, 2);
  EXPECT_EQ(form_->Label33->Caption(), "Best substitutes: 2");
  // Rows 1 and up of Candidates are the substitutes offered for a cell.
  const int32_t newTile = Candidates[2][21];
  ASSERT_NE(newTile, runTile);
  const TColor32 newColour = TileColour(newTile);

  const TBitmap32 before = Result();
  // Row 0 is copied before the click, to check that Replace all leaves the run's own choice
  // untouched.
  const std::vector<int32_t> row0Before = [] {
    std::vector<int32_t> r;
    for (int32_t n = 1; n <= 80; ++n) r.push_back(Candidates[0][n]);
    return r;
  }();
  const std::vector<int32_t> layoutBefore = LayoutCopy;
  form_->ReplaceAllBtn->Click();

  const TBitmap32& after = Result();
  ASSERT_EQ(after.Width(), before.Width());
  // Every pixel is checked. Pixels inside any of the seven cell rectangles must be the new colour,
  // and all others must match the snapshot.
  int32_t changedOutside = 0, wrongInside = 0;
  for (int32_t y = 0; y < after.Height(); ++y)
    for (int32_t x = 0; x < after.Width(); ++x) {
      bool inside = false;
      for (int32_t n : kFirstColourCells) inside = inside || CellRect(n).Contains(x, y);
      if (inside)
        wrongInside += after.Pixel(x, y) != newColour;
      else
        changedOutside += after.Pixel(x, y) != before.Pixel(x, y);
    }
  EXPECT_EQ(wrongInside, 0);
  EXPECT_EQ(changedOutside, 0);
  // Replace all writes the new tile into LayoutCopy for the seven cells only, while Candidates row
  // 0 stays as the run left it.
  for (int32_t n = 1; n <= 80; ++n) {
    EXPECT_EQ(Candidates[0][n], row0Before[size_t(n) - 1]) << "row 0 keeps the run's tile of cell " << n;
    EXPECT_EQ(LayoutCopy[size_t(n)], kFirstColourCells.count(n) ? newTile : layoutBefore[size_t(n)]) << "cell " << n;
  }
}

TEST_F(CellEditor, ReplaceOneRepaintsOnlyTheSelectedCell) {
  RunAndOpenEditor();
  ShiftMove(60, 108);
  // (5, s + 5) is row 1, column 0, so 1 × 3 + 1 = 4.
  ShiftMoveOverSubstitutes(5, Functions::EditThumbSize() + 5);  // the fourth substitute
  ASSERT_EQ(LayoutInfo.SelectedSubstitute, 4);
  const TColor32 newColour = TileColour(Candidates[4][21]);
  const TBitmap32 before = Result();
  form_->ReplaceOneBtn->Click();
  int32_t changed = 0;
  for (int32_t y = 0; y < before.Height(); ++y)
    for (int32_t x = 0; x < before.Width(); ++x) {
      // Only cell 21's rectangle may change, and all of it must take the fourth substitute's
      // colour.
      if (CellRect(21).Contains(x, y))
        EXPECT_EQ(Result().Pixel(x, y), newColour);
      else
        changed += Result().Pixel(x, y) != before.Pixel(x, y);
    }
  EXPECT_EQ(changed, 0);
}

TEST_F(CellEditor, ResetRestoresTheRunsPictureButKeepsTheNewTileChoice) {
  RunAndOpenEditor();
  const TBitmap32 run = Result();
  ShiftMove(60, 108);
  ShiftMoveOverSubstitutes(Functions::EditThumbSize() + 5, 5);
  form_->ReplaceAllBtn->Click();
  // 200 / 24 = 8 and 20 / 24 = 0 put this cell in column 9, row 1, so it is not cell 21 and holds
  // a different tile.
  ShiftMove(200, 20);  // another cell, another tile
  ShiftMoveOverSubstitutes(5, 5);
  form_->ReplaceOneBtn->Click();
  const std::vector<int32_t> edited = LayoutCopy;
  ASSERT_FALSE(Same(Result(), run));

  // Reset must rebuild the run's picture while leaving the edited LayoutCopy and the hidden
  // progress window as they are.
  form_->ResetEditBtn->Click();
  EXPECT_TRUE(Same(Result(), run));
  EXPECT_EQ(LayoutCopy, edited);
  EXPECT_FALSE(progress_->Visible()) << "the progress window is hidden again";
}

TEST_F(CellEditor, ReplaceDoesNothingBeforeACellAndASubstituteArePicked) {
  RunAndOpenEditor();
  const TBitmap32 run = Result();
  const std::vector<int32_t> layout = LayoutCopy;
  form_->ReplaceOneBtn->Click();
  form_->ReplaceAllBtn->Click();
  EXPECT_TRUE(Same(Result(), run));

  // A cell without a substitute picked for it: nothing either.
  ShiftMove(60, 108);
  form_->ReplaceAllBtn->Click();
  EXPECT_TRUE(Same(Result(), run));

  // A point past the offered substitutes picks none.
  const int32_t s = Functions::EditThumbSize();
  // The assertion guarantees that slot 24 lies past the offered substitutes, so the following pick
  // must find none.
  const int32_t offered = Functions::SubstitutesOf(21);
  ASSERT_LT(offered, 24);
  // (2s + 5, 7s + 5) is row 7, column 2, which is 7 × 3 + 2 + 1 = 24.
  ShiftMoveOverSubstitutes(2 * s + 5, 7 * s + 5);  // number 24
  EXPECT_EQ(LayoutInfo.SelectedSubstitute, 0);
  form_->ReplaceOneBtn->Click();
  EXPECT_TRUE(Same(Result(), run));
  EXPECT_EQ(LayoutCopy, layout);
}

// Moving to another cell must drop the substitute chosen for the previous one.
TEST_F(CellEditor, ASubstitutePickedForOneCellIsNotUsedForTheNext) {
  RunAndOpenEditor();
  ShiftMove(60, 108);
  ShiftMoveOverSubstitutes(5, 5);
  ASSERT_EQ(LayoutInfo.SelectedSubstitute, 1);
  ShiftMove(200, 20);
  EXPECT_NE(LayoutInfo.SelectedCell, 21);
  EXPECT_EQ(LayoutInfo.SelectedSubstitute, 0);
}

TEST_F(CellEditor, WithoutAFinishedLayoutTheEditorDoesNothing) {
  RunAndOpenEditor();
  const TBitmap32 run = Result();
  ShiftMove(60, 108);
  ShiftMoveOverSubstitutes(5, 5);
  // With the flag cleared, Replace, Reset and cell selection all have to leave the run's picture
  // and the selection as they were.
  CellEditReady = false;  // as after a run of another engine
  form_->ReplaceAllBtn->Click();
  form_->ResetEditBtn->Click();
  EXPECT_TRUE(Same(Result(), run));
  ShiftMove(200, 20);
  EXPECT_EQ(LayoutInfo.SelectedCell, 21);
}

// The frame bitmap is 27 pixels square while its shown size is 24. Rows and columns 1 to 3 and 20
// to 22, checked through the middle, are opaque yellow (ARGB 0xFFFFFF00). The centre and columns 0
// and 23 have alpha 0.
TEST_F(CellEditor, TheFrameIsAYellowRingOfThreePixelsOverTheCellSize) {
  RunAndOpenEditor();
  const TBitmap32& frame = form_->EditPosImg->Picture;
  ASSERT_EQ(frame.Width(), 27);
  ASSERT_EQ(frame.Height(), 27);
  EXPECT_EQ(form_->EditPosImg->FloatWidth, 24);
  EXPECT_EQ(form_->EditPosImg->FloatHeight, 24);
  for (int32_t i : {1, 2, 3}) {
    EXPECT_EQ(frame.Pixel(12, i), 0xFFFFFF00u) << "top line, row " << i;
    EXPECT_EQ(frame.Pixel(i, 12), 0xFFFFFF00u) << "left line, column " << i;
    EXPECT_EQ(frame.Pixel(23 - i, 12), 0xFFFFFF00u) << "right line, column " << 23 - i;
    EXPECT_EQ(frame.Pixel(12, 23 - i), 0xFFFFFF00u) << "bottom line, row " << 23 - i;
  }
  EXPECT_EQ(frame.Pixel(12, 12) >> 24, 0u) << "the cell shows through";
  EXPECT_EQ(frame.Pixel(0, 12) >> 24, 0u);
  EXPECT_EQ(frame.Pixel(23, 12) >> 24, 0u);
}

TEST_F(CellEditor, WithRandomPlacementTheCentreOfEveryFramedCellFindsThatCell) {
  form_->CBRandom->SetChecked(true);
  form_->DensityBar->SetPosition(20);
  form_->RandomBar->SetPosition(20);
  // A fixed seed makes the random placement, and so XCells = 16 and each cell position, repeat
  // from run to run.
  RandSeed = 7;
  RunAndOpenEditor();
  ASSERT_EQ(XCells, 16);
  ASSERT_EQ(Engine::CanvasOffset, 4);  // half of round(20 ^ 0.75) = 9
  // Every cell's centre must select that same cell and move the frame to the cell's corner, even
  // though random cells are not on a regular grid.
  for (int32_t n = 1; n <= XCells * YCells; ++n) {
    const TPoint c = CellCentre(n);
    Functions::ShowCellPosition(c.X, c.Y);
    ASSERT_EQ(LayoutInfo.SelectedCell, n);
    EXPECT_EQ(form_->EditPosImg->FloatLeft, CellRect(n).Left);
    EXPECT_EQ(form_->EditPosImg->FloatTop, CellRect(n).Top);
  }
}

TEST_F(CellEditor, ResetOfABlendedRunFollowsTheRunNotTheBarsMovedSince) {
  form_->CBBlend->SetChecked(true);
  form_->BlendBar->SetPosition(40);
  form_->BlurBar->SetPosition(3);
  RunAndOpenEditor();
  const TBitmap32 run = Result();
  // The blend settings are changed and the geometry is recomputed after the run. Reset must still
  // reproduce the blended run picture, not one made from the new bars.
  form_->CBBlend->SetChecked(false);
  form_->BlendBar->SetPosition(5);
  form_->BlurBar->SetPosition(12);
  Engine::SetMosaicGeometry();
  ShiftMove(60, 108);
  ShiftMoveOverSubstitutes(Functions::EditThumbSize() + 5, 5);
  form_->ReplaceOneBtn->Click();
  ASSERT_FALSE(Same(Result(), run));
  form_->ResetEditBtn->Click();
  EXPECT_TRUE(Same(Result(), run));
}

TEST_F(CellEditor, TilesCutFromTheSourceAreCutAgainForTheEditor) {
  // The switch makes the run cut its tiles from the source. With MosBar at 30 these are its 80
  // squares, so TileCount becomes 80.
  form_->SWVantrell->SetOn(true);
  Engine::SetMosaicGeometry();
  form_->MosBar->SetPosition(30);  // the source's 10 x 8 squares are the pieces
  form_->MosaSizeChange();
  form_->StartBtn->Click();
  ASSERT_TRUE(CellEditReady);
  ASSERT_EQ(LibraryIO::TileCount, 80);
  ASSERT_TRUE(form_->SelfTilesActive);
  // The editor button is off while the switch is on; switched off, the run's layout is edited.
  form_->SWVantrell->SetOn(false);
  form_->EditBtn->Click();
  ASSERT_TRUE(form_->EditPanel->Visible());
  const TBitmap32 run = Result();
  ShiftMove(60, 108);
  EXPECT_EQ(LayoutInfo.ShownCell, 21);
  EXPECT_FALSE(form_->OldImage->Picture.Empty());
  // Piece t of the source is its square t (both numbered column by column): the first substitute
  // of another colour than the cell's.
  const int32_t s = Functions::EditThumbSize();
  // The search walks the offered substitutes from the first and stops at the first one whose
  // square has a colour other than 0. It stops at the last offered number even if none is found,
  // which the next ASSERT catches.
  int32_t n = 1;
  while (n < Functions::SubstitutesOf(21) && SquareColour(Candidates[n][21]) == 0) ++n;
  const int32_t piece = Candidates[n][21];
  ASSERT_NE(SquareColour(piece), 0);
  // Number n is at column (n − 1) % 3 and row (n − 1) / 3; for example, n = 5 gives (s + 5, s +
  // 5).
  ShiftMoveOverSubstitutes((n - 1) % 3 * s + 5, (n - 1) / 3 * s + 5);
  ASSERT_EQ(LayoutInfo.SelectedSubstitute, n);
  form_->ReplaceOneBtn->Click();
  const TRect r = CellRect(21);
  // The point r + 12 is the middle of the 24-pixel cell, and it must show the colour of the
  // piece's source square.
  EXPECT_EQ(Result().Pixel(r.Left + 12, r.Top + 12), kTiles[size_t(SquareColour(piece))]);
  form_->ResetEditBtn->Click();
  EXPECT_TRUE(Same(Result(), run));
}

}  // namespace
