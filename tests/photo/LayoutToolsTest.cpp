// The layout file read back through the XML panel, the layouts it refuses, the tools that re-draw
// repeated tiles of the finished mosaic and the blend and colorize series, all through the main
// window's controls over a small library.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::TempHome;

bool Same(const TBitmap32& a, const TBitmap32& b) {
  // Equal sizes first, then every pixel of the two contiguous pixel arrays, compared in order.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
}

bool SameRect(const TBitmap32& a, const TBitmap32& b, const TRect& r) {
  // Right and Bottom are excluded, as the loop bounds show.
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (a.PixelS(x, y) != b.PixelS(x, y)) return false;
  return true;
}

// The library: eight clearly different colours (tile numbers follow the file names).
const std::vector<TColor32> kTiles = {Color32(220, 30, 30),  Color32(30, 200, 40),   Color32(40, 50, 210),
                                      Color32(230, 220, 40), Color32(30, 200, 200),  Color32(200, 40, 200),
                                      Color32(250, 250, 250), Color32(20, 20, 20)};

// A little off a tile colour, so that a tile blended toward the source changes.
TColor32 Off(TColor32 c) {
  // Moves each channel 18 toward the middle, e.g. 220 becomes 202 and 30 becomes 48, which can
  // never wrap past 0 or 255.
  auto ch = [](uint8_t v) { return uint8_t(v > 128 ? v - 18 : v + 18); };
  return Color32(ch(RedComponent(c)), ch(GreenComponent(c)), ch(BlueComponent(c)));
}

// 400 x 100 in four columns of the first four colours: a 4 x 1 grid at AmountBar 4.
TBitmap32 FourColumns() {
  TBitmap32 picture(400, 100, clWhite32);
  // Column c spans x = 100c to 100c + 99.
  for (int32_t c = 0; c < 4; ++c) picture.FillRect(Rect(c * 100, 0, c * 100 + 100, 100), Off(kTiles[size_t(c)]));
  return picture;
}

// Colour (0-based) of the square under cell n of a 10 x 8 grid: the first colour 24 times, the second
// 16 times, each of the six others at most 11 times.
int32_t SquareColour(int32_t n) {
  // n = 17 has last digit 7, so colour 0. n = 15 gives colour 1. n = 12 gives 2 + 12 % 6 = 2.
  const int32_t d = n % 10;
  if (d == 1 || d == 4 || d == 7) return 0;
  if (d == 5 || d == 9) return 1;
  return 2 + n % 6;
}

// A 10 x 8 grid of 30-pixel squares, each a little off the colour of the tile that matches it.
TBitmap32 GridSource() {
  TBitmap32 picture(300, 240, clWhite32);
  for (int32_t n = 1; n <= 80; ++n) {
    // Squares are numbered down each column of eight: n = 17 gives column 2, row 0, which is the
    // square at (60, 0).
    const int32_t c = (n - 1) / 8, r = (n - 1) % 8;
    picture.FillRect(Rect(c * 30, r * 30, c * 30 + 30, r * 30 + 30), Off(kTiles[size_t(SquareColour(n))]));
  }
  return picture;
}

// A MosaicDetails.xml of a 4 x 1 grid: the [Size] lines, then the [Mosaic] lines given.
std::string LayoutText(const std::string& mosaicLines, const std::string& grid = "Xcells=4\r\nYcells=1\r\n",
                       const std::string& blend = "40") {
  // Every size line is fixed except the grid and Blend, which the refusal cases change.
  return "[Size]\r\n" + grid +
         "Shape=1.33\r\nWidth=30\r\nEngine=2\r\nVariety=3\r\nBlend=" + blend +
         "\r\nColorize=50\r\nColBlur=5\r\nBlendBlur=7\r\n[Mosaic]\r\n" + mosaicLines;
}

class LayoutTools : public PhotoHomeFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, because home_, SavPath and recorder_ are used below. The
    // built-in texts are loaded before the window is made.
    PhotoHomeFixture::SetUp();
    LanguageIO::Language.LoadBuiltInTexts();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    progress_ = std::make_unique<TForm6>();
    Form6 = progress_.get();
    form_->FormReady = true;
    form_->EditPanel->SetVisible(false);
    bgo = true;
    // The layout file and the result pictures are written to SavPath.
    ASSERT_TRUE(ForceDirectories(SavPath));

    TStringList list;
    for (size_t i = 0; i < kTiles.size(); ++i)
      list.Add(TestSupport::WriteUniformPng(home_ / Format("tiles/tile%02d.png", int(i)), 40, 40, kTiles[i]));
    ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures("Eight", list, nullptr));
    LibraryName = "Eight.lst";
    // TileFiles is read from index 1, so tile t maps to the file at t. colourOf_ keeps the checks
    // right whatever order the library gives its files.
    for (int32_t t = 1; t <= int32_t(kTiles.size()); ++t) colourOf_[LibraryIO::TileFiles[size_t(t)]] = t - 1;
  }
  void TearDown() override {
    // Each global is cleared before the object it points at is destroyed.
    Form6 = nullptr;
    progress_.reset();
    Form1 = nullptr;
    form_.reset();
    PhotoHomeFixture::TearDown();
  }

  void UseSource(const TBitmap32& picture) {
    // The source and the working picture both get the picture.
    SourceBitmap = WorkBitmap = picture;
    form_->SourceLoaded = true;
  }
  // The 10 x 8 grid, the best tile of every cell, no effects.
  void RunGrid() {
    UseSource(GridSource());
    // Ten cells across a 300 x 240 source give the 80 cells asserted below. Method 1 is a colour
    // method, and MethodCombo 4 is the black-and-white one in the later tests.
    form_->AmountBar->SetPosition(10);
    form_->CellsizeBar->SetPosition(24);
    form_->QBar->SetPosition(10);
    form_->DistBar->SetPosition(1);
    form_->MethodCombo->SetItemIndex(1);
    form_->CBBackCol->SetChecked(false);
    form_->CBShowGrid->SetChecked(false);
    Start();
    ASSERT_EQ(XCells * YCells, 80);
    ASSERT_TRUE(CellEditReady);
  }
  void Start() {
    // Cleared first, so any message seen afterwards belongs to this run.
    recorder_->Messages.clear();
    form_->StartBtn->Click();
    ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
    ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  }
  std::string LayoutFile() const { return SavPath + "/MosaicDetails.xml"; }
  // The [Mosaic] lines of the layout file, cell by cell.
  std::vector<int32_t> TilesInFile(int32_t cells) const {
    const TIniFile ini(LayoutFile());
    // Slot 0 stays 0 to match RunTiles. A missing cell reads as -1.
    std::vector<int32_t> tiles(size_t(cells) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) tiles[size_t(n)] = ini.ReadInteger("Mosaic", IntToStr(n), -1);
    return tiles;
  }
  std::vector<int32_t> RunTiles() const {
    std::vector<int32_t> tiles(size_t(XCells * YCells) + 1, 0);
    // Row 0 of Candidates holds the tile that the run placed in each cell.
    for (int32_t n = 1; n <= XCells * YCells; ++n) tiles[size_t(n)] = Candidates[0][n];
    return tiles;
  }
  TColor32 TileColour(int32_t t) const { return kTiles[size_t(colourOf_.at(LibraryIO::TileFiles[size_t(t)]))]; }
  TRect CellRect(int32_t n) const {
    // The cell's position is shifted by the canvas offset on both axes, and its size comes from
    // LayoutInfo.
    const TCellPosition p = CellPositions[size_t(n)];
    const int32_t o = LayoutInfo.CanvasOffset;
    return Rect(p.X + o, p.Y + o, p.X + o + LayoutInfo.CellWidth, p.Y + o + LayoutInfo.CellHeight);
  }
  TColor32 CentreOf(int32_t n) const {
    const TRect r = CellRect(n);
    // The centre pixel of the cell in the viewer's picture.
    return Result().Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  const TBitmap32& Result() const { return form_->Viewer32->Picture; }

  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm6> progress_;
  std::map<std::string, int32_t> colourOf_;  // tile file -> 0-based colour
};

// ---- Reading the layout back ----

TEST_F(LayoutTools, TheWrittenLayoutReadsBackAndMakesTheSameMosaicPixelForPixel) {
  UseSource(FourColumns());
  form_->AmountBar->SetPosition(4);
  // The box that uses the layout stays disabled until a layout has been read.
  EXPECT_FALSE(form_->UseXMLBox->Enabled()) << "nothing read yet";
  form_->CBFreqBox->SetChecked(true);
  // Checking the frequency box makes the run write the layout file.
  ASSERT_TRUE(form_->SaveFreqXML);
  RandSeed = 7;
  Start();
  ASSERT_EQ(XCells, 4);
  ASSERT_EQ(YCells, 1);
  ASSERT_TRUE(FileExists(LayoutFile()));
  const std::vector<int32_t> written = RunTiles();
  const TBitmap32 first = Result();

  form_->ReadXMLBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // The read layout equals the run's tiles, slot 0 included.
  EXPECT_EQ(Engine::XMLLayout, written);
  EXPECT_TRUE(form_->UseXMLBox->Enabled());
  EXPECT_EQ(form_->AmountBar->Position(), 4);

  form_->UseXMLBox->SetChecked(true);
  ASSERT_TRUE(form_->UseXMLData);
  // This seed is ignored because the tiles come from the file, not from the draws.
  RandSeed = 12345;  // the tiles come from the file, not from the draws
  Start();
  EXPECT_EQ(RunTiles(), written);
  EXPECT_TRUE(Same(Result(), first));

  // The same seed without the file draws other tiles: the comparison above can fail.
  form_->UseXMLBox->SetChecked(false);
  RandSeed = 12345;
  Start();
  // Without the file, the same seed draws different tiles.
  EXPECT_NE(RunTiles(), written);
}

TEST_F(LayoutTools, TheLayoutOfAGrayscaleRunWithEmptyCellsReadsBackAndTheyStayEmpty) {
  // Two black tiles give level 0 a share of the cells; the grayscale engine gives the cells mapped to
  // level 0 no tile and writes tile 0 for them.
  TStringList list;
  for (size_t i = 0; i < kTiles.size(); ++i) list.Add(LibraryIO::TileFiles[i + 1]);
  for (int32_t k = 0; k < 2; ++k)
    list.Add(TestSupport::WriteUniformPng(home_ / Format("tiles/black%d.png", int(k)), 40, 40, clBlack32));
  ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures("WithBlack", list, nullptr));
  LibraryName = "WithBlack.lst";
  TBitmap32 picture(400, 400, Color32(200, 200, 200));
  // The left half of the source is black.
  picture.FillRect(Rect(0, 0, 200, 400), clBlack32);
  UseSource(picture);
  form_->AmountBar->SetPosition(4);
  form_->MethodCombo->SetItemIndex(4);
  form_->CBBlend->SetChecked(false);
  form_->CBColorize->SetChecked(false);
  form_->CBFreqBox->SetChecked(true);
  Start();
  ASSERT_EQ(XCells * YCells, 16);
  const std::vector<int32_t> written = TilesInFile(16);
  std::vector<int32_t> empty;
  for (int32_t n = 1; n <= 16; ++n)
    if (written[size_t(n)] == 0) empty.push_back(n);
  ASSERT_FALSE(empty.empty());

  form_->ReadXMLBtn->Click();
  ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(Engine::XMLLayout, written);

  // A colour run from that layout leaves the empty cells showing the source.
  form_->UseXMLBox->SetChecked(true);
  form_->MethodCombo->SetItemIndex(1);
  Start();
  EXPECT_EQ(RunTiles(), written);
  // An empty cell shows the source, which is black where these cells lie.
  for (const int32_t n : empty) EXPECT_EQ(CentreOf(n), clBlack32) << "cell " << n;
}

TEST_F(LayoutTools, TheSizeLinesSetTheControlsAndShapeOnePointThreeThreeIsShapeBarOneThirtyThree) {
  UseSource(FourColumns());
  TestSupport::WriteRaw(LayoutFile(), LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n"));
  form_->ReadXMLBtn->Click();
  ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // Shape 1.33 becomes 133, in hundredths. Width, Engine, Variety, Blend, Colorize, ColBlur and
  // BlendBlur set the cell size, method, distance, blend, colour, pre-blur and blur bars. Xcells
  // sets AmountBar.
  EXPECT_EQ(form_->ShapeBar->Position(), 133);
  EXPECT_EQ(form_->CellsizeBar->Position(), 30);
  EXPECT_EQ(form_->MethodCombo->ItemIndex(), 2);
  EXPECT_EQ(form_->DistBar->Position(), 3);
  EXPECT_EQ(form_->BlendBar->Position(), 40);
  EXPECT_EQ(form_->ColBar->Position(), 50);
  EXPECT_EQ(form_->PreBlurBar->Position(), 5);
  EXPECT_EQ(form_->BlurBar->Position(), 7);
  EXPECT_EQ(form_->AmountBar->Position(), 4);
  EXPECT_EQ(Engine::XMLLayout, (std::vector<int32_t>{0, 2, 1, 4, 3}));
  // Loading is back to false once the read is over.
  EXPECT_FALSE(form_->Loading);
}

TEST_F(LayoutTools, ALayoutWrittenByHandDecidesTheTilesOfTheNextRun) {
  UseSource(FourColumns());
  // Each column gets the tile of another column's colour.
  TestSupport::WriteRaw(LayoutFile(), LayoutText("1=2\r\n2=3\r\n3=4\r\n4=1\r\n"));
  form_->ReadXMLBtn->Click();
  ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  form_->UseXMLBox->SetChecked(true);
  form_->MethodCombo->SetItemIndex(1);
  // With blend and colorize off, a cell's centre is exactly its tile's colour.
  form_->CBBlend->SetChecked(false);
  form_->CBColorize->SetChecked(false);
  Start();
  ASSERT_EQ(XCells * YCells, 4);
  for (int32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(Candidates[0][n], Engine::XMLLayout[size_t(n)]);
    EXPECT_EQ(CentreOf(n), TileColour(Engine::XMLLayout[size_t(n)])) << "cell " << n;
  }
}

struct RefusedCase {
  const char* name;
  const char* content;  // nullptr: no file
  const char* reason;   // part of the message
  bool selfTiles = false;
};

class RefusedLayout : public LayoutTools, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLayout, IsRefusedWithOneMessageNamingTheFileAndChangesNothing) {
  UseSource(FourColumns());
  // A valid layout is read first, and the bars are then moved. A refused file must leave that
  // layout and these positions as they were.
  TestSupport::WriteRaw(LayoutFile(), LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n"));
  form_->ReadXMLBtn->Click();
  ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  form_->BlendBar->SetPosition(45);
  form_->AmountBar->SetPosition(5);
  const std::vector<int32_t> before = Engine::XMLLayout;

  const RefusedCase& c = GetParam();
  if (c.content != nullptr)
    TestSupport::WriteRaw(LayoutFile(), c.content);
  else
    ASSERT_TRUE(DeleteFile(LayoutFile()));
  // On only in the last case, where the file itself is valid.
  form_->SWVantrell->SetOn(c.selfTiles);
  form_->ReadXMLBtn->Click();

  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_NE(recorder_->LastText().find(LayoutFile()), std::string::npos) << recorder_->LastText();
  EXPECT_NE(recorder_->LastText().find(c.reason), std::string::npos) << recorder_->LastText();
  EXPECT_EQ(Engine::XMLLayout, before);
  EXPECT_EQ(form_->BlendBar->Position(), 45);
  EXPECT_EQ(form_->AmountBar->Position(), 5);
  EXPECT_FALSE(form_->Loading);
}

// Blend is 77 in every case, so a file whose size lines were applied would move BlendBar away from
// 45. Tile 9 is past the eight of the library.
const std::string kPastTheLibrary = LayoutText("1=2\r\n2=1\r\n3=9\r\n4=3\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kFiveCells = LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n5=1\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kTileNegative = LayoutText("1=2\r\n2=-1\r\n3=4\r\n4=3\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kThreeCells = LayoutText("1=2\r\n2=1\r\n3=4\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kCellTwice = LayoutText("1=2\r\n2=1\r\n1=4\r\n4=3\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kNotANumber = LayoutText("1=2\r\n2=1\r\n3=4\r\n4=three\r\n", "Xcells=4\r\nYcells=1\r\n", "77");
const std::string kNoGrid = LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n", "Ycells=1\r\n", "77");
const std::string kOtherGrid =
    LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n5=1\r\n6=1\r\n7=1\r\n8=1\r\n", "Xcells=4\r\nYcells=2\r\n", "77");
// The length is given so that the embedded zero bytes are kept.
const std::string kDamaged = std::string("\x89\x00\xff[Size\x01Xcells=\xfe\xfe\r\n\x00\x00", 22);
const std::string kValid = LayoutText("1=2\r\n2=1\r\n3=4\r\n4=3\r\n", "Xcells=4\r\nYcells=1\r\n", "77");

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayout,
    ::testing::Values(
        RefusedCase{.name = "TileNumberPastTheLibrary", .content = kPastTheLibrary.c_str(), .reason = "tile \"9\""},
        RefusedCase{.name = "FiveCellsForAFourCellGrid", .content = kFiveCells.c_str(), .reason = "cell \"5\""},
        RefusedCase{.name = "TileNegative", .content = kTileNegative.c_str(), .reason = "tile \"-1\""},
        RefusedCase{.name = "ACellWithoutTile", .content = kThreeCells.c_str(), .reason = "3 of the 4 cells"},
        RefusedCase{.name = "ACellTwice", .content = kCellTwice.c_str(), .reason = "Cell 1 appears twice"},
        RefusedCase{.name = "TileNotANumber", .content = kNotANumber.c_str(), .reason = "tile \"three\""},
        RefusedCase{.name = "NoGrid", .content = kNoGrid.c_str(), .reason = "grid of the layout is missing"},
        RefusedCase{.name = "GridOfAnotherSource", .content = kOtherGrid.c_str(), .reason = "grid of 4 x 2 cells"},
        RefusedCase{.name = "DamagedFile", .content = kDamaged.c_str(), .reason = "grid of the layout is missing"},
        RefusedCase{.name = "MissingFile", .content = nullptr, .reason = "does not exist"},
        RefusedCase{.name = "TilesCutFromTheSource", .content = kValid.c_str(), .reason = "cut from the source",
                    .selfTiles = true}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Writing the layout ----

struct WriteErrorCase {
  const char* name;
  bool fullDisk;
};
class LayoutWriteError : public LayoutTools, public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(LayoutWriteError, EndsTheRunAndTellsTheUserWhichFile) {
  UseSource(FourColumns());
  form_->AmountBar->SetPosition(4);
  form_->CBFreqBox->SetChecked(true);
  // A results folder that does not exist.
  if (!GetParam().fullDisk) SavPath = home_ / "gone/results";
  recorder_->Messages.clear();
  {
    // The scope ends the FullDisk before the checks run.
    std::unique_ptr<TestSupport::FullDisk> full;
    if (GetParam().fullDisk) full = std::make_unique<TestSupport::FullDisk>(40);
    form_->StartBtn->Click();
  }
  // The run is not finished, and exactly one message says it was aborted and names the layout
  // file.
  EXPECT_FALSE(form_->MosaicReady);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  const std::string text = recorder_->LastText();
  EXPECT_NE(text.find("Mosaic creation is aborted."), std::string::npos) << text;
  EXPECT_NE(text.find("The layout file could not be written: " + LayoutFile()), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutWriteError,
                         ::testing::Values(WriteErrorCase{.name = "MissingFolder", .fullDisk = false},
                                           WriteErrorCase{.name = "FullDisk", .fullDisk = true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Re-drawing repeated tiles ----

TEST_F(LayoutTools, RandomizeRedrawsExactlyTheCellsOfTheSelectedCellsTile) {
  RunGrid();
  const std::vector<int32_t> run = RunTiles();
  const TBitmap32 before = Result();
  // Cell 17 is of the first colour, the one with 24 cells.
  const int32_t selected = 17;
  const int32_t tile = run[size_t(selected)];
  std::set<int32_t> cellsOfTile;
  for (int32_t n = 1; n <= 80; ++n)
    if (run[size_t(n)] == tile) cellsOfTile.insert(n);
  ASSERT_EQ(cellsOfTile.size(), 24u) << "the squares of the first colour share their tile";

  LayoutInfo.SelectedCell = selected;
  // Set so that the re-drawn layout is written to the file that TilesInFile reads.
  form_->UseXMLData = true;  // the re-drawn layout is written
  RandSeed = 99;
  form_->RandomizeBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  const std::vector<int32_t> now = TilesInFile(80);
  int32_t changed = 0;
  for (int32_t n = 1; n <= 80; ++n) {
    if (!cellsOfTile.count(n)) {
      EXPECT_EQ(now[size_t(n)], run[size_t(n)]) << "cell " << n;
      EXPECT_TRUE(SameRect(Result(), before, CellRect(n))) << "cell " << n;
      continue;
    }
    std::set<int32_t> best;
    // A re-drawn cell must take one of its first 15 candidates.
    for (int32_t k = 0; k < 15; ++k) best.insert(Candidates[k][n]);
    EXPECT_TRUE(best.count(now[size_t(n)])) << "cell " << n << " took tile " << now[size_t(n)];
    EXPECT_EQ(CentreOf(n), TileColour(now[size_t(n)])) << "cell " << n;
    changed += now[size_t(n)] != tile ? 1 : 0;
  }
  EXPECT_GT(changed, 0);
  // The tool writes the file and the picture but leaves row 0 of Candidates alone.
  EXPECT_EQ(RunTiles(), run) << "the run's tiles stay in the candidate table";
}

struct BlendCase {
  const char* name;
  bool blendAtRun, quick, pastedUnchanged;
};
class RandomizeBlend : public LayoutTools, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(RandomizeBlend, BlendsTowardTheSourceOnlyWhenTheRunDidAndQuickIsOff) {
  form_->CBBlend->SetChecked(GetParam().blendAtRun);
  // The blend is set before the run. Quick edit is set only after it.
  form_->BlendBar->SetPosition(60);
  RunGrid();
  form_->CBQuickEdit->SetChecked(GetParam().quick);
  LayoutInfo.SelectedCell = 17;
  form_->UseXMLData = true;
  RandSeed = 99;
  form_->RandomizeBtn->Click();
  const std::vector<int32_t> now = TilesInFile(80);
  const int32_t tile = Candidates[0][17];
  for (int32_t n = 1; n <= 80; ++n) {
    // Only cells that carried the selected cell's tile are re-drawn, so only they are checked.
    if (Candidates[0][n] != tile) continue;
    if (GetParam().pastedUnchanged)
      EXPECT_EQ(CentreOf(n), TileColour(now[size_t(n)])) << "cell " << n;
    else
      EXPECT_NE(CentreOf(n), TileColour(now[size_t(n)])) << "cell " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomizeBlend,
    ::testing::Values(BlendCase{.name = "BlendAtTheRun", .blendAtRun = true, .quick = false, .pastedUnchanged = false},
                      BlendCase{.name = "BlendAtTheRunButQuick", .blendAtRun = true, .quick = true, .pastedUnchanged = true},
                      BlendCase{.name = "NoBlendAtTheRun", .blendAtRun = false, .quick = false, .pastedUnchanged = true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LayoutTools, RandomTopRedrawsOnlyTheCellsOfTheMostUsedTiles) {
  RunGrid();
  const std::vector<int32_t> run = RunTiles();
  const TBitmap32 before = Result();
  // Cell 1 has last digit 1 and cell 5 has 5, giving colours 0 and 1 with 24 and 16 cells. Each
  // other colour has at most 11, so these are the two most used tiles.
  const int32_t first = run[1], second = run[5];  // the tiles of the first and second colour
  // Two, so the tool re-draws the two most used tiles.
  form_->TopXEdit->SetValue(2);
  form_->UseXMLData = true;
  RandSeed = 5;
  form_->RandTopBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  const std::vector<int32_t> now = TilesInFile(80);
  std::map<int32_t, int32_t> changed;
  for (int32_t n = 1; n <= 80; ++n) {
    const int32_t t = run[size_t(n)];
    if (t == first || t == second) {
      changed[t] += now[size_t(n)] != t ? 1 : 0;
      EXPECT_EQ(CentreOf(n), TileColour(now[size_t(n)])) << "cell " << n;
      continue;
    }
    EXPECT_EQ(now[size_t(n)], t) << "cell " << n;
    EXPECT_TRUE(SameRect(Result(), before, CellRect(n))) << "cell " << n;
  }
  EXPECT_GT(changed[first], 0);
  EXPECT_GT(changed[second], 0);
  // The tool leaves the selected cell on a cell of one of those two tiles.
  EXPECT_TRUE(run[size_t(LayoutInfo.SelectedCell)] == first || run[size_t(LayoutInfo.SelectedCell)] == second);
}

TEST_F(LayoutTools, TheToolsLeaveAMosaicOfTheBlackAndWhiteMethodAlone) {
  RunGrid();
  // A cell is selected so that the tools would have something to act on.
  LayoutInfo.SelectedCell = 17;
  form_->MethodCombo->SetItemIndex(4);
  Start();
  // A black-and-white run leaves cell editing not ready.
  ASSERT_FALSE(CellEditReady);
  const TBitmap32 gray = Result();
  form_->RandomizeBtn->Click();
  form_->RandTopBtn->Click();
  EXPECT_TRUE(Same(Result(), gray));
  // A finished colour mosaic with the method switched to black and white afterwards: no tool either.
  form_->MethodCombo->SetItemIndex(1);
  Start();
  const TBitmap32 colour = Result();
  // The method is switched only after the colour run.
  form_->MethodCombo->SetItemIndex(4);
  form_->RandomizeBtn->Click();
  form_->RandTopBtn->Click();
  EXPECT_TRUE(Same(Result(), colour));
}

// ---- The blend and colorize series ----

std::set<std::string> SeriesFiles() {
  std::set<std::string> files;
  for (const std::string& name : TestSupport::FolderEntries(SavPath))
    if (name.rfind("MosaicResult_", 0) == 0) files.insert(name);
  return files;
}

// The first six entries, in the file's zigzag order, of the first quantisation table of a JPEG file.
std::vector<int32_t> LuminanceTableStart(const std::string& file) {
  const std::string bytes = TestSupport::ReadRaw(file);
  const size_t at = bytes.find("\xFF\xDB");
  // Returns an empty list when the table is missing or its six entries run past the end of the
  // file.
  if (at == std::string::npos || at + 11 > bytes.size()) return {};
  std::vector<int32_t> entries;
  // Five bytes past the marker: two for the marker, two for the segment length and one for
  // precision and table number.
  for (size_t i = 0; i < 6; ++i) entries.push_back(uint8_t(bytes[at + 5 + i]));
  return entries;
}

TEST_F(LayoutTools, TheSeriesSavesTwentyFivePicturesNamedByTheirStrengthsAtQualityEightyThree) {
  UseSource(FourColumns());
  form_->AmountBar->SetPosition(4);
  // The spin stands at 10 while the series is saved at 83, so the series does not take its quality
  // from the spin.
  ASSERT_EQ(form_->JPGQSpin->Value(), 10);
  form_->SensBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  std::set<std::string> expected;
  // Colour strengths 30 to 70 and blend strengths 20 to 60 in steps of 10 give 5 x 5 = 25 files.
  for (const char* c : {"30", "40", "50", "60", "70"})
    for (const char* b : {"20", "30", "40", "50", "60"})
      expected.insert(std::string("MosaicResult_C") + c + "_B" + b + ".jpg");
  EXPECT_EQ(SeriesFiles(), expected);
  // The bars are left on the last strengths of the series.
  EXPECT_EQ(form_->ColBar->Position(), 70);
  EXPECT_EQ(form_->BlendBar->Position(), 60);
  // Quality 83 scales the standard luminance table (16 11 12 14 12 10 in zigzag order) by 34 %:
  // (16 x 34 + 50) div 100 = 5, and so on.
  EXPECT_EQ(LuminanceTableStart(SavPath + "/MosaicResult_C50_B40.jpg"), (std::vector<int32_t>{5, 4, 4, 5, 4, 3}));
}

TEST_F(LayoutTools, CancelAfterTheSecondPictureLeavesTwoPicturesAndTheBarsAsTheyWere) {
  UseSource(FourColumns());
  form_->AmountBar->SetPosition(4);
  form_->ColBar->SetPosition(15);
  form_->BlendBar->SetPosition(25);
  bool cancelled = false;
  progress_->OnRepaint = [&](TObject*) {
    // Waits until the second picture exists. The flag stops a second cancel from being queued.
    if (cancelled || !FileExists(SavPath + "/MosaicResult_C30_B30.jpg")) return;
    cancelled = true;
    // Queued with a zero delay, so the click runs from the event loop and not inside the repaint
    // handler.
    QTimer::singleShot(0, [this] { progress_->CancelBtn->Click(); });
  };
  form_->SensBtn->Click();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(SeriesFiles(), (std::set<std::string>{"MosaicResult_C30_B20.jpg", "MosaicResult_C30_B30.jpg"}));
  // The bars are back to their positions before the series, and cancelling shows no message.
  EXPECT_EQ(form_->ColBar->Position(), 15);
  EXPECT_EQ(form_->BlendBar->Position(), 25);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

}  // namespace
