// The adaptive grid: the base grid, the two split tests, the grid that a flat picture, a detailed one
// and a density mask make, and whole runs over a library of flat-colour tile pictures.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "foundation/Functions.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

TColor32 ToColor(const Rgb& c) { return Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

const std::vector<Rgb> kTileColours = {{220, 30, 30},  {30, 200, 40},  {40, 50, 210}, {230, 220, 40}, {30, 200, 200},
                                       {200, 40, 200}, {250, 250, 250}, {20, 20, 20},  {130, 130, 130}, {240, 140, 20}};

class SmartGridFixture : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();

    Form1->SWSmart->SetOn(true);
    Form1->AmountBar->SetPosition(24);
    Form1->CellsizeBar->SetPosition(36);
    Form1->NestBar->SetPosition(3);
    Form1->AccuBar->SetPosition(5);
    Form1->CBSmartGrid->SetChecked(false);
    Form1->CBRandom->SetChecked(false);
    WorkBitmap = TBitmap32(1200, 800, Color32(128, 128, 128));
    Engine::SetMosaicGeometry();  // square cells, no multiplier
  }

  void MakeTilePictures() {
    MakeFlatLibrary(kTileColours);
    for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t)
      LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(
          *home_ / ("tile" + std::to_string(t) + ".png"), 40, 30, ToColor(kTileColours[size_t(t) - 1]));
  }

  // Leaves of a level within its grid, and of all levels.
  static int32_t Leaves(int32_t level, int32_t c0, int32_t r0, int32_t levels) {
    const int32_t m = 1 << (levels - level);
    int32_t count = 0;
    for (int32_t c = 1; c <= c0 * m; ++c)
      for (int32_t r = 1; r <= r0 * m; ++r) count += SmartGrid::SmartGridFlags(c, r, level) == 1 ? 1 : 0;
    return count;
  }
  static int32_t AllLeaves(int32_t c0, int32_t r0, int32_t levels) {
    int32_t count = 0;
    for (int32_t level = 1; level <= levels; ++level) count += Leaves(level, c0, r0, levels);
    return count;
  }
};

// ---- Base grid ----

struct BaseGridCase {
  const char* name;
  int32_t amount, levels;
  int32_t columns, rows;
};
class SmartBaseGrid : public SmartGridFixture, public ::testing::WithParamInterface<BaseGridCase> {};

TEST_P(SmartBaseGrid, ColumnsAndRowsOfTheCoarsestCells) {
  Form1->AmountBar->SetPosition(GetParam().amount);
  Form1->NestBar->SetPosition(GetParam().levels);
  SmartGrid::SetSmartValues();
  int32_t c0 = 0, r0 = 0;
  SmartGrid::BaseGrid(c0, r0);
  EXPECT_EQ(c0, GetParam().columns);
  EXPECT_EQ(r0, GetParam().rows);
}

// 1200 x 800, cells of 36: xpix = max(2 Amount div 2^N, 4) 2^N 36 / 2, ypix = 2/3 of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartBaseGrid,
    ::testing::Values(BaseGridCase{.name = "Amount24ThreeLevels", .amount = 24, .levels = 3, .columns = 6, .rows = 4},
                      // 24 div 8 = 3: xpix 576 exceeds 3 columns of 144, so 4.
                      BaseGridCase{.name = "TooFewForThreeColumnsGivesFour", .amount = 12, .levels = 3, .columns = 4, .rows = 3},
                      // 5 columns, 3.33 rounds to 3 rows, but ypix 240 exceeds 3 x 72.
                      BaseGridCase{.name = "OddColumnsAndARowAdded", .amount = 10, .levels = 2, .columns = 5, .rows = 4}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Split tests ----

struct UniformCase {
  const char* name;
  int32_t accu;
  int32_t left, right;  // red, green and blue of the picture's two halves (columns 0..7 and 8..)
  int32_t x, w;
  bool uniform;
};
class CellIsUniform : public SmartGridFixture, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(CellIsUniform, ComparesTheQuadrantMeansWithTheThreshold) {
  const UniformCase& c = GetParam();
  Form1->AccuBar->SetPosition(c.accu);
  TBitmap32 picture(64, 64, Color32(uint8_t(c.right), uint8_t(c.right), uint8_t(c.right)));
  picture.FillRect(Rect(0, 0, 8, 64), Color32(uint8_t(c.left), uint8_t(c.left), uint8_t(c.left)));
  EXPECT_EQ(SmartGrid::CellIsUniform(picture, c.x, 0, c.w, 16), c.uniform);
}

// A 16-pixel cell samples every second column 0..16: columns 0..6 on the left, 8..16 on the right.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellIsUniform,
    ::testing::Values(
        UniformCase{.name = "Flat", .accu = 10, .left = 90, .right = 90, .x = 0, .w = 16, .uniform = true},
        UniformCase{.name = "DifferenceAtThreshold50", .accu = 1, .left = 100, .right = 150, .x = 0, .w = 16, .uniform = true},
        UniformCase{.name = "DifferenceAboveThreshold50", .accu = 1, .left = 100, .right = 151, .x = 0, .w = 16, .uniform = false},
        UniformCase{.name = "DifferenceAtThreshold5", .accu = 10, .left = 100, .right = 105, .x = 0, .w = 16, .uniform = true},
        UniformCase{.name = "DifferenceAboveThreshold5", .accu = 10, .left = 100, .right = 106, .x = 0, .w = 16, .uniform = false},
        // 64 + 36 - 1 = 99 is as far as a cell may reach; past the edge it reads the last column.
        UniformCase{.name = "ReachesTheLimitPastTheEdge", .accu = 10, .left = 90, .right = 90, .x = 83, .w = 16, .uniform = true},
        UniformCase{.name = "ReachesTooFarPastTheEdge", .accu = 10, .left = 90, .right = 90, .x = 84, .w = 16, .uniform = false}),
    [](const auto& row) { return std::string(row.param.name); });

struct MaskCase {
  const char* name;
  int32_t value, level, levels;
  bool light;
};
class MaskCellIsLight : public SmartGridFixture, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskCellIsLight, ComparesTheMeanRedWithTheLevelsThreshold) {
  const MaskCase& c = GetParam();
  const TBitmap32 mask(64, 64, Color32(uint8_t(c.value), 0, 0));
  EXPECT_EQ(SmartGrid::MaskCellIsLight(mask, 0, 0, 16, 16, c.level, c.levels), c.light);
}

// Threshold 256 L / N: 85.3 at level 1 of 3, 170.7 at level 2, 256 at the top (never light).
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskCellIsLight,
    ::testing::Values(MaskCase{.name = "Level1Above", .value = 86, .level = 1, .levels = 3, .light = true},
                      MaskCase{.name = "Level1Below", .value = 85, .level = 1, .levels = 3, .light = false},
                      MaskCase{.name = "Level2Above", .value = 171, .level = 2, .levels = 3, .light = true},
                      MaskCase{.name = "Level2Below", .value = 170, .level = 2, .levels = 3, .light = false},
                      MaskCase{.name = "TopLevelWhite", .value = 255, .level = 3, .levels = 3, .light = false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- The grid ----

class SmartDensityMask : public SmartGridFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SmartDensityMask, BlackSplitsEveryCellDownAndWhiteKeepsEveryBaseCell) {
  const bool black = GetParam() == 0;
  Form1->FuzzyBar->SetPosition(3);
  Form1->SWSmartMask->SetOn(true);
  TImageView* dens = Form1->DensMask;
  dens->Layers.resize(1);
  dens->CurrentLayer = 1;
  dens->Layers[0].Bitmap = TBitmap32(300, 200, black ? clBlack32 : clWhite32);
  SmartGrid::BuildSmartGrid();
  // 6 x 4 base cells; the analysis picture (192 x 128) holds every cell of every level.
  const int32_t coarse = Leaves(3, 6, 4, 3), middle = Leaves(2, 6, 4, 3), fine = Leaves(1, 6, 4, 3);
  if (black) {
    EXPECT_EQ(fine, 24 * 16);
    EXPECT_EQ(middle + coarse, 0);
  } else {
    EXPECT_EQ(coarse, 24);
    EXPECT_EQ(middle + fine, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, SmartDensityMask, ::testing::Values(0, 1),
                         [](const auto& row) { return row.param == 0 ? std::string("Black") : std::string("White"); });

TEST_F(SmartGridFixture, AFlatPictureKeepsOnlyTheBaseCellsAndLogsTheTableSize) {
  SmartGrid::BuildSmartGrid();
  EXPECT_TRUE(LogHas("size: 49 x 33 x 4"));
  EXPECT_EQ(Leaves(3, 6, 4, 3), 24);
  EXPECT_EQ(Leaves(2, 6, 4, 3) + Leaves(1, 6, 4, 3), 0);
  // The size display counts the base grid at the finest cell size: 6 x 4 times 2^(3 - 1).
  EXPECT_EQ(XCells, 24);
  EXPECT_EQ(YCells, 16);
  EXPECT_FALSE(Form1->SmartGridBusy);
}

TEST_F(SmartGridFixture, HigherAccuracySplitsClearlyMoreCells) {
  // A diagonal ramp: neighbouring quadrants differ by more than 5 but less than 50.
  for (int32_t y = 0; y < 800; ++y)
    for (int32_t x = 0; x < 1200; ++x) {
      const uint8_t v = uint8_t((x + y) * 255 / 1999);
      WorkBitmap.SetPixel(x, y, Color32(v, uint8_t(255 - v), uint8_t(v / 2)));
    }
  Form1->AccuBar->SetPosition(1);
  SmartGrid::BuildSmartGrid();
  const int32_t coarseLeaves = AllLeaves(6, 4, 3);
  Form1->AccuBar->SetPosition(10);
  SmartGrid::BuildSmartGrid();
  const int32_t fineLeaves = AllLeaves(6, 4, 3);
  EXPECT_EQ(coarseLeaves, 24);
  EXPECT_GE(fineLeaves, 4 * coarseLeaves);
}

TEST_F(SmartGridFixture, AnOddBaseGridMarksAColumnPastItsLastCell) {
  Form1->AmountBar->SetPosition(10);
  Form1->NestBar->SetPosition(2);
  SmartGrid::BuildSmartGrid();
  // 5 x 4 base cells: the group of the fifth column reaches column 6, which no cell reads.
  EXPECT_EQ(SmartGrid::SmartGridFlags(6, 1, 2), 1);
  EXPECT_EQ(Leaves(2, 5, 4, 2), 20);
}

// ---- Whole runs ----

TEST_F(SmartGridFixture, AFlatSourceBecomesBaseCellsOfWholeTiles) {
  MakeTilePictures();
  SmartGrid::CreateSmartMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_TRUE(LogHas("size: 49 x 33 x 4"));
  const TBitmap32& result = Form1->Viewer32->Picture;
  ASSERT_EQ(result.Width(), 864);
  ASSERT_EQ(result.Height(), 576);
  std::set<TColor32> tileColours;
  for (const Rgb& c : kTileColours) tileColours.insert(ToColor(c));
  // 6 x 4 tiles of 144 pixels, each one flat tile colour from edge to edge.
  for (int32_t bx = 0; bx < 6; ++bx)
    for (int32_t by = 0; by < 4; ++by) {
      const TColor32 first = result.Pixel(bx * 144, by * 144) | 0xFF000000u;
      EXPECT_TRUE(tileColours.count(first)) << "block " << bx << "," << by;
      for (int32_t y = by * 144; y < (by + 1) * 144; ++y)
        for (int32_t x = bx * 144; x < (bx + 1) * 144; ++x)
          ASSERT_EQ(result.Pixel(x, y) | 0xFF000000u, first) << "block " << bx << "," << by;
    }
  // The run leaves the finest level's geometry and frees its tables.
  EXPECT_EQ(CellWidth, 36);
  EXPECT_EQ(XCells, 24);
  EXPECT_EQ(SmartGrid::SmartTileChoice.Levels(), 0);
  EXPECT_TRUE(recorder_->Messages.empty());
}

// Cancel after the coarsest level: the levels placed are shown with their texture, laid on row by
// row with messages pumped between.
TEST_F(SmartGridFixture, TheTextureOfACancelledMosaicPumpsMessagesRowByRow) {
  MakeTilePictures();
  InteractiveTexts[59] = "Analyzing source";
  InteractiveTexts[90] = "level";
  const auto [withoutTexture, withTexture] = PumpsAfterCancelBeforeAndAfter(
      [] { UseTexture(*Form1); },
      [] { return Form6->ProgLbl->Caption().rfind("Analyzing source (level 2)", 0) == 0; },
      [] { SmartGrid::CreateSmartMosaic(); });
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_GE(withTexture, withoutTexture + uint64_t(Form1->Viewer32->Picture.Height()));
}

struct SmallLibraryCase {
  const char* name;
  int32_t method;
};
class SmartSmallLibrary : public SmartGridFixture, public ::testing::WithParamInterface<SmallLibraryCase> {};

// Ten tiles against a pool of 18 and a narrow brightness window: every table is read within its
// rows. In a super mosaic's whole pass without the low-resolution copy nothing is drawn, but every
// level's choice is kept for the parts.
TEST_P(SmartSmallLibrary, EveryLevelChoosesLibraryTilesWithinItsTables) {
  MakeTilePictures();
  Form1->MethodCombo->SetItemIndex(GetParam().method);
  Form1->DistBar->SetPosition(9);
  Form1->QBar->SetPosition(2);
  Form1->AccuBar->SetPosition(10);
  for (int32_t y = 0; y < 800; ++y)
    for (int32_t x = 0; x < 1200; ++x)
      WorkBitmap.SetPixel(x, y, (x / 100 + y / 100) % 2 ? Color32(250, 240, 20) : Color32(20, 30, 200));
  Form1->SuperMosaicRun = true;
  Form1->CBLowRes->SetChecked(false);
  const TBitmap32 shown(10, 10, clBlack32);
  Form1->Viewer32->Picture = shown;
  RandSeed = 11;
  SmartGrid::CreateSmartMosaic();
  Form1->SuperMosaicRun = false;

  EXPECT_EQ(Form1->Viewer32->Picture.Width(), 10) << "the result view is left alone";
  ASSERT_EQ(SmartGrid::SmartTileChoice.Levels(), 3);
  ASSERT_GE(SuperMosaic::SmartPlacements.size(), 4u);
  for (int32_t level = 1; level <= 3; ++level) {
    const int32_t columns = 6 << (3 - level), rows = 4 << (3 - level);
    EXPECT_EQ(SuperMosaic::SmartPlacements[size_t(level)].Xcell, columns);
    EXPECT_EQ(SuperMosaic::SmartPlacements[size_t(level)].Ycell, rows);
    ASSERT_EQ(SmartGrid::SmartTileChoice.Cells(level), columns * rows);
    for (int32_t cell = 1; cell <= columns * rows; ++cell) {
      const int32_t chosen = SmartGrid::SmartTileChoice(level, 0, cell);
      ASSERT_GE(chosen, 1) << "level " << level << " cell " << cell;
      ASSERT_LE(chosen, 10);
      for (int32_t rank = 1; rank <= 18; ++rank) {
        const int32_t t = SmartGrid::SmartTileChoice(level, rank, cell);
        ASSERT_GE(t, 1);
        ASSERT_LE(t, 10);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, SmartSmallLibrary,
                         ::testing::Values(SmallLibraryCase{"RandomTiles", 0}, SmallLibraryCase{"OptimizedVariety", 1},
                                           SmallLibraryCase{"AllTiles", 2}, SmallLibraryCase{"FullRandomization", 3}),
                         [](const auto& row) { return std::string(row.param.name); });

// 10,000 tiles and 8,400 cells at the finest level: the tables hold the rows that are read (a pool
// of 18), not a row per library tile.
TEST_F(SmartGridFixture, TablesGrowWithTheCellsAndThePoolNotWithTheLibrary) {
  std::vector<Rgb> colours;
  for (int32_t t = 0; t < 10000; ++t) colours.push_back({(t * 37) % 256, (t * 11) % 256, (t * 73) % 256});
  MakeFlatLibrary(colours);
  Form1->AmountBar->SetPosition(100);  // 25 x 21 base cells
  Form1->DistBar->SetPosition(9);
  WorkBitmap = TBitmap32(1000, 840, Color32(90, 140, 60));
  Form1->SuperMosaicRun = true;  // keeps the tables
  SmartGrid::CreateSmartMosaic();
  Form1->SuperMosaicRun = false;
  ASSERT_EQ(SmartGrid::SmartTileChoice.Cells(1), 8400);
  EXPECT_EQ(SmartGrid::SmartTileChoice(1, 18, 8400) > 0, true);
  // 18 candidate rows, the table's row 0 and the chosen tile, 4 bytes each, for 8,400 + 2,100 + 525
  // cells: 882,000 bytes (a row per library tile would be 440 MB).
  EXPECT_LE(SmartGrid::SmartTileChoice.MemoryBytes(), size_t(11025) * 20 * 4 + 4096);
}

TEST_F(SmartGridFixture, ATransparentPartKeepsTheSourceAndGetsNoTile) {
  MakeTilePictures();
  WorkBitmap.FillRect(Rect(0, 0, 600, 800), 0x00FFFFFFu);  // the left half fully transparent
  SmartGrid::CreateSmartMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  const TBitmap32& result = Form1->Viewer32->Picture;
  ASSERT_EQ(result.Width(), 864);
  EXPECT_EQ(result.Pixel(100, 300) >> 24, 0u) << "the source shows through";
  EXPECT_EQ(result.Pixel(700, 300) >> 24, 255u) << "a tile";
}

// The mask is painted at the preview's size; with a crop selection on the preview only the part
// of the mask under it counts.
TEST_F(SmartGridFixture, ACropSelectionTakesThePartOfTheMaskUnderIt) {
  PreviewWidth = 300;
  PreviewHeight = 200;
  Form1->ImgSource32->Picture = TBitmap32(60, 40, clWhite32);
  TBitmap32 mask(300, 200, clWhite32);
  mask.FillRect(Rect(0, 0, 150, 200), clBlack32);
  TBitmap32 whole = mask;
  SmartGrid::PrepareDensityMask(whole);
  EXPECT_EQ(whole.Width(), 300);
  Form1->PreViewer->Picture = TBitmap32(300, 200, clWhite32);
  Form1->PreViewer->SetSelection(Rect(150, 50, 300, 150));
  SmartGrid::PrepareDensityMask(mask);
  ASSERT_EQ(mask.Width(), 150);
  ASSERT_EQ(mask.Height(), 100);
  EXPECT_EQ(mask.Pixel(0, 0), clWhite32);
  // A mask made at twice the preview's size is cut at twice the selection.
  TBitmap32 large(600, 400, clBlack32);
  SmartGrid::PrepareDensityMask(large);
  EXPECT_EQ(large.Width(), 300);
  EXPECT_EQ(large.Height(), 200);
  PreviewWidth = PreviewHeight = 0;
}

}  // namespace
