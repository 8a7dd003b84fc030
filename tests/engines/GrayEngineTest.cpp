// The grayscale engine: the gray source and its histograms, the quotas and their top-up, the level
// match with its jitter, the 2 x 2 refinement, the dealing of the tiles, the replacement of repeats,
// and whole runs over small libraries of flat tile pictures.
#include <memory>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SuperMosaic.h"
#include "foundation/Functions.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

TColor32 Gray(int32_t v) { return Color32(uint8_t(v), uint8_t(v), uint8_t(v)); }

// The level match and everything after it read only the module's histograms and shares, which the
// step tests set by hand.
void SetHistograms(const std::vector<std::pair<int32_t, int32_t>>& source,
                   const std::vector<std::pair<int32_t, int32_t>>& tiles) {
  GrayEngine::SourceHist.fill(0);
  GrayEngine::TileHist.fill(0);
  for (const auto& [level, count] : source) GrayEngine::SourceHist[size_t(level)] = count;
  for (const auto& [level, count] : tiles) GrayEngine::TileHist[size_t(level)] = count;
  GrayEngine::MaxSourceShare = GrayEngine::MaxTileShare = 0;
}

int32_t QuotaSum() {
  int32_t sum = 0;
  for (const int32_t q : GrayEngine::LevelQuota) sum += q;
  return sum;
}

class GrayStep : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
  }
};

// ---- The gray source ----

TEST_F(GrayStep, GraySourceTakesOnePixelPerCellInRowOrderAndLeavesTransparentCellsOut) {
  // 4 x 2 cells of 100 x 100 pixels, each square one colour; the second cell of the top row is clear.
  WorkBitmap = TBitmap32(400, 200, clWhite32);
  const TColor32 squares[8] = {Gray(10),  Color32(0, 0, 0, 0), Color32(200, 100, 50), Gray(12),
                               Gray(130), Gray(131),           Gray(255),             Gray(0)};
  for (int32_t k = 0; k < 8; ++k)
    WorkBitmap.FillRect(Rect((k % 4) * 100, (k / 4) * 100, (k % 4 + 1) * 100, (k / 4 + 1) * 100), squares[k]);
  Form1->AmountBar->SetPosition(4);
  Form1->CBRandom->SetChecked(false);
  MakeKeyedLibrary({12850, 12950, 1000, 2000, 3000});
  Engine::SetMosaicGeometry();
  ASSERT_EQ(XCells, 4);
  ASSERT_EQ(YCells, 2);

  TBitmap32 gray;
  GrayEngine::BuildGraySource(gray);
  // (61 x 200 + 174 x 100 + 21 x 50) div 256 = 119 for the coloured square.
  EXPECT_EQ(GrayEngine::CellGrayLevels, (std::vector<int32_t>{-1, 10, -1, 119, 12, 130, 131, 255, 0}));
  EXPECT_EQ(AlphaComponent(gray.Pixel(1, 0)), 0);
  EXPECT_EQ(gray.Pixel(2, 0), Gray(119));
  int32_t cells = 0;
  for (const int32_t c : GrayEngine::SourceHist) cells += c;
  EXPECT_EQ(cells, 7);
  EXPECT_EQ(GrayEngine::SourceHist[119], 1);
  // Keys 12850 and 12950 lie half-way: levels 128 and 130 (halves to even).
  EXPECT_EQ(GrayEngine::TileHist[128], 1);
  EXPECT_EQ(GrayEngine::TileHist[130], 1);
  EXPECT_EQ(GrayEngine::TileHist[10], 1);
  // The levels 130 and 131 share the group 128..131: two of the eight cells (the clear one counts).
  // The tiles of levels 128 and 130 share it too: two of five.
  EXPECT_FLOAT_EQ(GrayEngine::MaxSourceShare, 2.0f / 8.0f);
  EXPECT_FLOAT_EQ(GrayEngine::MaxTileShare, 2.0f / 5.0f);
}

// ---- Quotas ----

struct QuotaCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> source, tiles;
  std::vector<std::pair<int32_t, int32_t>> quotas;  // every other level 0
  int32_t maxQuota;
};
class Quotas : public GrayStep, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(Quotas, FollowTheTilesScaledToTheCells) {
  SetHistograms(GetParam().source, GetParam().tiles);
  RandSeed = 99;
  const GrayEngine::TLevelMap map = GrayEngine::BuildLevelQuotas();
  std::array<int32_t, 256> expected{};
  for (const auto& [level, units] : GetParam().quotas) expected[size_t(level)] = units;
  EXPECT_EQ(GrayEngine::LevelQuota, expected);
  EXPECT_EQ(GrayEngine::MaxQuota, GetParam().maxQuota);
  EXPECT_EQ(map.Width, GetParam().maxQuota + 11);
  for (int32_t L = 0; L < 256; ++L)
    for (int32_t x = 0; x < map.Width; ++x)
      ASSERT_EQ(map.At(x, L), x < expected[size_t(L)] ? L : GrayEngine::TLevelMap::Empty) << L << "," << x;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quotas,
    ::testing::Values(
        // 3 x 6 / 4 = 4.5 and 1 x 6 / 4 = 1.5 both round to even: 4 and 2, six units, no top-up.
        QuotaCase{.name = "HalvesToEven", .source = {{40, 6}}, .tiles = {{50, 3}, {150, 1}},
                  .quotas = {{50, 4}, {150, 2}}, .maxQuota = 6},
        // 50/7, 10/7, 10/7 give 7, 1, 1: one unit short, and only level 50 holds two or more.
        QuotaCase{.name = "TopUpGoesToALevelHoldingTwo", .source = {{100, 4}, {101, 6}},
                  .tiles = {{50, 5}, {150, 1}, {200, 1}}, .quotas = {{50, 8}, {150, 1}, {200, 1}}, .maxQuota = 7},
        // 4.5 and 4.5 give 4 and 4; level 255 never gains, so level 10 takes the missing unit.
        QuotaCase{.name = "Level255NeverGains", .source = {{60, 9}}, .tiles = {{10, 5}, {255, 5}},
                  .quotas = {{10, 5}, {255, 4}}, .maxQuota = 9}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(GrayStep, AThinlySpreadLibraryEndsTheTopUpWithUnitsOnlyWhereTilesAre) {
  // 1,000 tiles over every level (about four each) and 100 cells: every share rounds to 0.
  std::vector<int32_t> keys;
  for (int32_t t = 0; t < 1000; ++t) keys.push_back(t * 25500 / 999);
  MakeKeyedLibrary(keys);
  std::vector<std::pair<int32_t, int32_t>> source;
  for (int32_t L = 0; L < 100; ++L) source.emplace_back(2 * L + 20, 1);
  SetHistograms(source, {});
  for (int32_t j = 1; j <= 1000; ++j)
    ++GrayEngine::TileHist[size_t(LibraryIO::LuminanceLevel(LibraryIO::TileKeys[size_t(j)]))];
  for (const uint32_t seed : {1u, 2u, 3u}) {
    RandSeed = seed;
    GrayEngine::BuildLevelQuotas();
    EXPECT_EQ(QuotaSum(), 100);
    for (int32_t L = 0; L < 256; ++L)
      if (GrayEngine::LevelQuota[size_t(L)] > 0) {
        EXPECT_GT(GrayEngine::TileHist[size_t(L)], 0) << "level " << L;
      }
  }
}

TEST_F(GrayStep, TheQuotaMapHoldsEveryUnitTheTopUpAdds) {
  // 40 levels with one tile each (24 x 1 / 50 = 0.48: nothing) and ten tiles at level 200 (4.8: 5):
  // the 19 missing units all go to level 200, well beyond MaxQuota + 11 = 16.
  std::vector<std::pair<int32_t, int32_t>> source, tiles = {{200, 10}};
  for (int32_t k = 0; k < 24; ++k) source.emplace_back(100 + k, 1);
  for (int32_t k = 0; k < 40; ++k) tiles.emplace_back(10 + k, 1);
  SetHistograms(source, tiles);
  RandSeed = 5;
  GrayEngine::TLevelMap map = GrayEngine::BuildLevelQuotas();
  EXPECT_EQ(GrayEngine::MaxQuota, 5);
  EXPECT_EQ(GrayEngine::LevelQuota[200], 24);
  ASSERT_GE(map.Width, 24);
  GrayEngine::MatchLevelHistogram(map);
  // Every cell's slot holds a unit of level 200, none is read as level 0.
  for (int32_t k = 0; k < 24; ++k) EXPECT_EQ(map.At(0, 100 + k), 200) << "slot of level " << 100 + k;
}

// ---- The level match and its jitter ----

TEST_F(GrayStep, DarkestUnitsGoToTheDarkestCellsAndSlotsWithoutAUnitKeepTheirLevel) {
  // Cells: 2 at level 10, 3 at level 20; units: 1 of level 50, 3 of level 60 (four units, five slots).
  SetHistograms({{10, 2}, {20, 3}}, {});
  GrayEngine::MaxSourceShare = 1;  // no jitter
  GrayEngine::TLevelMap map;
  map.Width = 5;
  map.Levels.assign(5 * 256, GrayEngine::TLevelMap::Empty);
  map.At(0, 50) = 50;
  for (int32_t x = 0; x < 3; ++x) map.At(x, 60) = 60;
  GrayEngine::MatchLevelHistogram(map);
  EXPECT_EQ(map.At(0, 10), 50);
  EXPECT_EQ(map.At(1, 10), 60);
  EXPECT_EQ(map.At(0, 20), 60);
  EXPECT_EQ(map.At(1, 20), 60);
  EXPECT_EQ(map.At(2, 20), 20) << "a slot without a unit keeps its own level";
  EXPECT_EQ(map.At(2, 10), GrayEngine::TLevelMap::Empty);
  EXPECT_EQ(map.At(0, 50), GrayEngine::TLevelMap::Empty);
  EXPECT_EQ(GrayEngine::LevelQuota[20], 3) << "the quota becomes the countdown of the source levels";
}

// One slot at each of the levels 100, 101 and 103, each holding its own level.
GrayEngine::TLevelMap ThreeSlots() {
  SetHistograms({{100, 1}, {101, 1}, {103, 1}}, {});
  GrayEngine::TLevelMap map;
  map.Width = 13;
  map.Levels.assign(13 * 256, GrayEngine::TLevelMap::Empty);
  for (const int32_t L : {100, 101, 103}) map.At(0, L) = int16_t(L);
  return map;
}

// The three-slot map after the level match under each of the seeds 1..40.
std::vector<GrayEngine::TLevelMap> JitteredThreeSlots(int32_t distBar) {
  Form1->DistBar->SetPosition(distBar);
  std::vector<GrayEngine::TLevelMap> maps;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    maps.push_back(ThreeSlots());
    RandSeed = seed;
    GrayEngine::MatchLevelHistogram(maps.back());
  }
  return maps;
}

TEST_F(GrayStep, WithDistBar2TheJitterSwapsOnlyNeighbouringLevels) {
  int32_t swapped = 0;
  for (const GrayEngine::TLevelMap& map : JitteredThreeSlots(2)) {
    EXPECT_EQ(map.At(0, 103), 103) << "two levels away from every other slot";
    if (map.At(0, 100) == 101 && map.At(0, 101) == 100) ++swapped;
    else EXPECT_EQ(map.At(0, 100), 100);
  }
  EXPECT_GT(swapped, 0);
}

TEST_F(GrayStep, WithDistBar9TheJitterReachesFurther) {
  int32_t moved = 0;
  for (const GrayEngine::TLevelMap& map : JitteredThreeSlots(9))
    if (map.At(0, 103) != 103) ++moved;
  EXPECT_GT(moved, 0);
}

struct ShareCase {
  const char* name;
  float source, tiles;
};
class NoJitter : public GrayStep, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(NoJitter, WhenAGroupOfFourLevelsHoldsATenth) {
  Form1->DistBar->SetPosition(9);
  GrayEngine::TLevelMap map = ThreeSlots();
  GrayEngine::MaxSourceShare = GetParam().source;
  GrayEngine::MaxTileShare = GetParam().tiles;
  RandSeed = 17;
  GrayEngine::MatchLevelHistogram(map);
  EXPECT_EQ(RandSeed, 17u) << "no draw at all";
  for (const int32_t L : {100, 101, 103}) EXPECT_EQ(map.At(0, L), L);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoJitter,
                         ::testing::Values(ShareCase{"SourceShareATenth", 0.1f, 0.0f},
                                           ShareCase{"TileShareATenth", 0.0f, 0.1f}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Refinement ----

class Refine : public GrayStep {
 protected:
  // G and T of w x h cells, every level 0 except the given ones.
  void Grids(int32_t w, int32_t h, const std::vector<std::array<int32_t, 3>>& source,
             const std::vector<std::array<int32_t, 3>>& target) {
    XCells = w;
    YCells = h;
    gray_ = TBitmap32(w, h, Gray(0));
    target_ = TBitmap32(w, h, Gray(0));
    for (const auto& [x, y, v] : source) gray_.SetPixel(x, y, Gray(v));
    for (const auto& [x, y, v] : target) target_.SetPixel(x, y, Gray(v));
  }
  int32_t At(int32_t x, int32_t y) const { return GreenComponent(target_.Pixel(x, y)); }
  TBitmap32 gray_, target_;
};

struct PassCase {
  int32_t qbar;
  int32_t endsAt;  // where the bright target level ends on the diagonal
};
class RefinePasses : public Refine, public ::testing::WithParamInterface<PassCase> {};

// The source grows along the diagonal (10, 20, ..., 50 at (1,1)..(5,5)); the target has one level of
// 100 at (1, 1). Each pass moves it one step along the diagonal, because consecutive passes start
// their blocks at offsets 1, 0, 1, ... and the block of a pass shares its corner with the next.
TEST_P(RefinePasses, QBarPlusOnePassesAlternatingTheirOffset) {
  Grids(6, 6, {{1, 1, 10}, {2, 2, 20}, {3, 3, 30}, {4, 4, 40}, {5, 5, 50}}, {{1, 1, 100}});
  Form1->QBar->SetPosition(GetParam().qbar);
  GrayEngine::RefineTargetBlocks(gray_, target_);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(At(x, y), x == GetParam().endsAt && y == GetParam().endsAt ? 100 : 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefinePasses,
                         ::testing::Values(PassCase{.qbar = 2, .endsAt = 4}, PassCase{.qbar = 3, .endsAt = 5}),
                         [](const auto& row) { return "QBar" + std::to_string(row.param.qbar); });

TEST_F(Refine, OfTwoEquallyGoodArrangementsTheEarlierWins) {
  // A 2 x 2 grid: only the second pass (offset 0) has a block. The level 40 fits the wanted 40 at
  // position 2 or 3 equally well (cost 40 either way); 2134 comes before 2314, so it goes to 2.
  Grids(2, 2, {{1, 0, 40}, {0, 1, 40}}, {{0, 0, 40}});
  Form1->QBar->SetPosition(2);
  GrayEngine::RefineTargetBlocks(gray_, target_);
  EXPECT_EQ(At(0, 0), 0);
  EXPECT_EQ(At(1, 0), 40);
  EXPECT_EQ(At(0, 1), 0);
  EXPECT_EQ(At(1, 1), 0);
}

TEST_F(Refine, EqualTargetLevelsAreNeverMovedAndTheTargetEndsOpaque) {
  Grids(3, 3, {{0, 0, 200}, {2, 2, 90}}, {});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) target_.SetPixel(x, y, Color32(70, 70, 70, x == 1 ? 0 : 255));
  Form1->QBar->SetPosition(10);
  GrayEngine::RefineTargetBlocks(gray_, target_);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(target_.Pixel(x, y), Gray(70)) << x << "," << y;
}

// ---- Whole runs ----

class GrayRun : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    InteractiveTexts[106] = "Assembling the mosaic";
    Form1->AmountBar->SetPosition(8);
    Form1->CellsizeBar->SetPosition(36);
    Form1->CBRandom->SetChecked(false);
    Form1->CBBackCol->SetChecked(false);
    Form1->MethodCombo->SetItemIndex(4);
  }

  // Flat tile pictures of the given gray levels, as the library in memory.
  void MakeGrayLibrary(const std::vector<int32_t>& levels) {
    std::vector<Rgb> colours;
    for (const int32_t v : levels) colours.push_back({v, v, v});
    MakeFlatLibrary(colours);
    for (int32_t t = 1; t <= int32_t(levels.size()); ++t)
      LibraryIO::TileFiles[size_t(t)] =
          TestSupport::WriteUniformPng(*home_ / ("tile" + std::to_string(t) + ".png"), 60, 45, Gray(levels[size_t(t) - 1]));
  }
  // A 400 x 300 source: a horizontal ramp of gray.
  static void RampSource() {
    WorkBitmap = TBitmap32(400, 300, clWhite32);
    for (int32_t x = 0; x < 400; ++x) WorkBitmap.FillRect(Rect(x, 0, x + 1, 300), Gray(20 + x / 2));
  }
  // Whether every pixel of cell n's rectangle in the result has colour c.
  static bool CellIs(int32_t n, TColor32 c) {
    const TBitmap32& result = Form1->Viewer32->Picture;
    const int32_t column = (n - 1) / YCells, row = (n - 1) % YCells;
    for (int32_t y = row * CellHeight; y < (row + 1) * CellHeight; ++y)
      for (int32_t x = column * CellWidth; x < (column + 1) * CellWidth; ++x)
        if (result.Pixel(x, y) != c) return false;
    return true;
  }

};

class FlatGrayLibrary : public GrayRun, public ::testing::WithParamInterface<uint32_t> {};

// Ten tiles of level 128: every cell is mapped to 128, and the tiles are dealt round by round, so
// cell n gets the ((n - 1) mod 10 + 1)-th tile in library order whatever the generator draws.
TEST_P(FlatGrayLibrary, DealsTheTilesRoundByRoundInCellOrder) {
  MakeGrayLibrary(std::vector<int32_t>(10, 128));
  RampSource();
  RandSeed = GetParam();
  Form1->MultBar->SetPosition(70);  // the engine works at the plain tile size
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_EQ(XCells * YCells, 48);
  ASSERT_EQ(GrayEngine::CellTiles.size(), 49u);
  for (int32_t n = 1; n <= 48; ++n)
    EXPECT_EQ(GrayEngine::CellTiles[size_t(n)], LibraryIO::TileOrder[size_t((n - 1) % 10 + 1)]) << "cell " << n;
  EXPECT_EQ(GrayEngine::LevelQuota, (std::array<int32_t, 256>{})) << "every level's countdown is used up";
  EXPECT_TRUE(Form1->MosaicReady);
  const TBitmap32& result = Form1->Viewer32->Picture;
  ASSERT_EQ(result.Width(), 288);
  ASSERT_EQ(result.Height(), 216);
  for (int32_t n = 1; n <= 48; ++n) EXPECT_TRUE(CellIs(n, Gray(128))) << "cell " << n;
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_EQ(Form1->MultBar->Position(), 50);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FlatGrayLibrary, ::testing::Values(1u, 4711u, 0xDEADBEEFu),
                         [](const auto& row) { return "Seed" + std::to_string(row.param); });

TEST_F(GrayRun, BlackAreasGetNoTileAndShowTheSource) {
  // Five black and five light tiles; the left half of the source is black, the right half light:
  // the 24 black cells take the 24 units of level 0 and get no tile.
  MakeGrayLibrary({0, 0, 0, 0, 0, 200, 200, 200, 200, 200});
  WorkBitmap = TBitmap32(400, 300, Gray(200));
  WorkBitmap.FillRect(Rect(0, 0, 200, 300), Gray(0));
  RandSeed = 3;
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  for (int32_t n = 1; n <= 48; ++n) {
    const int32_t t = GrayEngine::CellTiles[size_t(n)];
    if (n <= 24) {
      EXPECT_EQ(t, 0) << "cell " << n;
      EXPECT_TRUE(CellIs(n, Gray(0))) << "cell " << n;
    } else {
      ASSERT_GE(t, 6) << "cell " << n << " gets a light tile";
      EXPECT_TRUE(CellIs(n, Gray(200))) << "cell " << n;
    }
  }
}

TEST_F(GrayRun, TheCoverageLabelCountsTheTilesOfTheRun) {
  // Half the source black: only the five light tiles of the ten are dealt.
  InteractiveTexts[120] = "Library coverage";
  MakeGrayLibrary({0, 0, 0, 0, 0, 200, 200, 200, 200, 200});
  WorkBitmap = TBitmap32(400, 300, Gray(200));
  WorkBitmap.FillRect(Rect(0, 0, 200, 300), Gray(0));
  Form1->Label17->SetCaption("Library coverage: 90%");  // an earlier run's figure
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(Form1->Label17->Caption(), "Library coverage: 50%");
}

TEST_F(GrayRun, AKeyPastTheLastLevelCountsAsTheBrightestLevel) {
  // A library in memory whose brightest key lies far beyond 25500 (as a damaged colour data file
  // would give): its tile counts at level 255 and the run ends with a mosaic.
  MakeGrayLibrary({120, 120, 120, 120, 250});
  LibraryIO::TileKeys[5] = 99900;
  WorkBitmap = TBitmap32(400, 300, Gray(120));
  WorkBitmap.FillRect(Rect(300, 0, 400, 300), Gray(255));
  RandSeed = 5;
  GrayEngine::CreateGrayScaleMosaic();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(GrayEngine::TileHist[255], 1);
  int32_t brightest = 0;
  for (int32_t n = 1; n <= XCells * YCells; ++n) brightest += GrayEngine::CellTiles[size_t(n)] == LibraryIO::TileOrder[5];
  EXPECT_GE(brightest, 1);
}

TEST_F(GrayRun, WithTheRandomDensityThePictureHoldsTheWholeGrid) {
  // Density 20: 1.6 times the cells, 13 x 10; the tiles keep their 36 pixels and the grid its
  // place, so the last column and row lie on the picture too.
  MakeGrayLibrary(std::vector<int32_t>(10, 128));
  WorkBitmap = TBitmap32(400, 300, Gray(40));
  Form1->CBRandom->SetChecked(true);
  Form1->DensityBar->SetPosition(20);
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_EQ(XCells, 13);
  ASSERT_EQ(YCells, 10);
  const TBitmap32& result = Form1->Viewer32->Picture;
  ASSERT_EQ(result.Width(), 13 * 36);
  ASSERT_EQ(result.Height(), 10 * 36);
  for (int32_t n = 1; n <= 130; ++n) EXPECT_TRUE(CellIs(n, Gray(128))) << "cell " << n;
}

TEST_F(GrayRun, RepeatsAreReplacedOnlyFromThisRunsCandidates) {
  // Three light tiles for 48 cells: neighbours repeat. A colour run before left the black tile 1 in
  // every candidate row; the black tile lies at level 0 and must never be offered.
  MakeGrayLibrary({0, 180, 190, 200});
  RampSource();
  Form1->DistBar->SetPosition(9);  // row 18, beyond the library's four tiles
  Candidates.SetSize(19, 49);
  for (int32_t r = 0; r <= 18; ++r)
    for (int32_t n = 1; n <= 48; ++n) Candidates[r][n] = 1;
  RandSeed = 11;
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_GE(Candidates.RowCount(), 19);
  for (int32_t n = 1; n <= 48; ++n) {
    const int32_t t = GrayEngine::CellTiles[size_t(n)];
    EXPECT_NE(t, 1) << "cell " << n;
    if (t > 0) {
      EXPECT_EQ(Candidates[Candidates[0][n]][n], t) << "cell " << n;
    }
  }
}

// Every share of the quota rounds to nothing here, and no level holds two units to top it up: the run
// still ends (one that never does fails by the test's time-out) with its hundred cells.
TEST_F(GrayRun, AThinlySpreadLibraryAndAHundredCellsEnd) {
  std::vector<int32_t> keys;
  for (int32_t t = 0; t < 1000; ++t) keys.push_back(t * 25500 / 999);
  MakeKeyedLibrary(keys);  // no pictures: every cell keeps the source
  WorkBitmap = TBitmap32(400, 400, Gray(90));
  for (int32_t x = 0; x < 400; ++x) WorkBitmap.FillRect(Rect(x, 0, x + 1, 400), Gray(30 + x / 3));
  Form1->AmountBar->SetPosition(10);
  RandSeed = 8;
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_EQ(XCells * YCells, 100);
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(GrayEngine::CellTiles.size(), 101u);
}

TEST_F(GrayRun, StopAfterTheReportsShowsTheScaledSource) {
  MakeGrayLibrary({120, 130, 140});
  WorkBitmap = TBitmap32(400, 300, Gray(130));
  Form1->SaveFreqXML = true;
  Form1->CBStopAfterXML->SetChecked(true);
  Form1->SWSaveStone->SetOn(true);
  GrayEngine::CreateGrayScaleMosaic();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_TRUE(Form1->SWSaveStone->IsOn()) << "left as it is without an assembly";
  EXPECT_TRUE(FileExists(SavPath + "/Picture_Locations.csv"));
  EXPECT_TRUE(FileExists(SavPath + "/MosaicDetails.xml"));
  EXPECT_TRUE(FileExists(SavPath + "/MosaicDetails_Ex.xml"));
  for (int32_t n = 1; n <= 48; ++n) EXPECT_TRUE(CellIs(n, Gray(130))) << "cell " << n;
}

TEST_F(GrayRun, ASuperMosaicPassRecordsEveryCellAndLeavesTheViewEmpty) {
  MakeGrayLibrary({0, 0, 0, 0, 0, 200, 200, 200, 200, 200});
  WorkBitmap = TBitmap32(400, 300, Gray(200));
  WorkBitmap.FillRect(Rect(0, 0, 200, 300), Gray(0));
  Form1->SuperMosaicRun = true;
  Form1->CBLowRes->SetChecked(false);
  Form1->Viewer32->Picture = TBitmap32(10, 10, clWhite32);
  GrayEngine::CreateGrayScaleMosaic();
  EXPECT_TRUE(Form1->Viewer32->Picture.Empty());
  EXPECT_TRUE(Form1->MosaicReady);
  ASSERT_EQ(SuperMosaic::Placements.size(), 49u);
  for (int32_t n = 1; n <= 48; ++n) {
    const SuperMosaic::TPlaced& e = SuperMosaic::Placements[size_t(n)];
    EXPECT_EQ(e.Sequence, n);
    EXPECT_EQ(e.Tile, GrayEngine::CellTiles[size_t(n)]);
    EXPECT_EQ(e.Angle + e.Mask + e.Flip, 0);
  }
  EXPECT_EQ(SuperMosaic::Placements[1].Tile, 0) << "black cells are recorded too";
}

TEST_F(GrayRun, BlendAtFullStrengthShowsTheBlurredSource) {
  MakeGrayLibrary({128, 128, 128, 128});
  WorkBitmap = TBitmap32(400, 300, Color32(60, 120, 180));
  Form1->CBBlend->SetChecked(true);
  Form1->BlendBar->SetPosition(100);  // the tile gives way to the source completely
  GrayEngine::CreateGrayScaleMosaic();
  ASSERT_TRUE(Form1->MosaicReady);
  const TBitmap32& result = Form1->Viewer32->Picture;
  EXPECT_EQ(result.Pixel(100, 100), Color32(60, 120, 180));
}

}  // namespace
