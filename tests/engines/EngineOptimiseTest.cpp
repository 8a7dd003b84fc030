// The three duplicate optimisers on candidate tables made in code.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <random>

#include "foundation/PopUpForm.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/UseAllTilesReference.h"

using namespace EngineTest;

namespace {

// Fixture for the optimiser tests: it lends the engines a progress window of its own, builds a
// candidate table in code and keeps in `tiles` the tile each cell shows, indexed from 1 like the
// cells.
class Optimiser : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Form6 points at this fixture's own window only while the test runs; TearDown clears it
    // before the fixture is destroyed, so the global never outlives form6_.
    Form6 = &form6_;
  }
  void TearDown() override {
    Form6 = nullptr;
    EngineFixture::TearDown();
  }
  // Grid xc x yc, library of tileCount tiles, column n's candidates from column(n); row 0 := 1.
  void MakeTable(int32_t xc, int32_t yc, int32_t tileCount, int32_t topX,
                 const std::function<std::vector<int32_t>(int32_t)>& column) {
    XCells = xc;
    YCells = yc;
    LibraryIO::TileCount = tileCount;
    Engine::TopX = topX;
    const int32_t cells = xc * yc;
    // Both vectors have cells + 1 entries because cells are numbered from 1; entry 0 is never
    // filled.
    std::vector<std::vector<int32_t>> columns(size_t(cells) + 1);
    std::vector<int32_t> lengths(size_t(cells) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) {
      columns[size_t(n)] = column(n);
      lengths[size_t(n)] = int32_t(columns[size_t(n)].size());
    }
    // The row count is max(topX, 15) + 1, so there are always at least 16 rows: topX 11 gives 16
    // rows and topX 30 gives 31.
    Candidates.SetShape(std::max(topX, 15) + 1, lengths);
    tiles.assign(size_t(cells) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) {
      std::copy(columns[size_t(n)].begin(), columns[size_t(n)].end(), Candidates.Column(n));
      // Row 0 records which candidate row each cell uses; setting it to 1 starts every cell on its
      // first candidate, and `tiles` is filled from that same row so the two agree before any
      // engine runs.
      Candidates[0][n] = 1;
      tiles[size_t(n)] = Candidates[1][n];
    }
  }
  // Copies row 0 into a vector laid out like `tiles` (entry 0 stays 0), so a test can compare it
  // before and after an engine call.
  std::vector<int32_t> RowZero() const {
    std::vector<int32_t> r(tiles.size(), 0);
    for (size_t n = 1; n < tiles.size(); ++n) r[n] = Candidates[0][int32_t(n)];
    return r;
  }
  // The invariant every optimiser must keep: a cell's tile is the candidate found in the row that
  // row 0 names. ASSERT stops at the first cell that breaks it.
  void ExpectRowZeroNamesTheTile() const {
    for (size_t n = 1; n < tiles.size(); ++n) {
      const int32_t n32 = int32_t(n);
      ASSERT_EQ(tiles[n], Candidates[Candidates[0][n32]][n32]) << "cell " << n;
    }
  }
  // Returns the first log line that contains the prefix, cut so that it starts at the prefix,
  // which lets sscanf parse it; returns an empty string when no line matches.
  std::string LogLine(const std::string& prefix) const {
    for (const auto& line : Form1->LogBook->Lines())
      if (line.find(prefix) != std::string::npos) return line.substr(line.find(prefix));
    return "";
  }

  TForm6 form6_;
  std::vector<int32_t> tiles;
};

// ---- A table of seeded cases ----------------------------------------------------------------------

enum class Fill { RepeatedBest, AllEmpty, DistinctBest };
enum class Which { Remove, Spread, UseAll };

// One seeded scenario: the grid and library sizes, how the columns are filled, which optimiser
// runs, and what the run must leave behind.
struct OptimiserCase {
  const char* name;
  int32_t xc, yc, tileCount, topX;
  Fill fill;
  Which which;
  bool unchanged;      // tiles and row 0 stay as the analysis left them
  const char* log;     // a log line that must appear ("" for none)
  int32_t gauge;       // ProgGauge at the end (-1: not checked)
  bool partialCover;   // "Number of used pictures: u/T" with u < T
};

class OptimiserCases : public Optimiser, public ::testing::WithParamInterface<OptimiserCase> {};

TEST_P(OptimiserCases, BehaveAsSeeded) {
  const OptimiserCase& c = GetParam();
  const int32_t t = c.tileCount;
  MakeTable(c.xc, c.yc, t, c.topX, [&](int32_t n) {
    std::vector<int32_t> col;
    if (c.fill == Fill::AllEmpty) return col;
    // Row 1 is tile 1 for every cell (RepeatedBest) or (n - 1) % t + 1 (DistinctBest: on 3 x 3
    // with t = 9, cells 1..9 get tiles 1..9). Rows 2..min(t, 17) hold (n + 5r) % t + 1; for
    // example, n = 1, t = 20, r = 2 gives 12.
    col.push_back(c.fill == Fill::RepeatedBest ? 1 : (n - 1) % t + 1);
    for (int32_t r = 2; r <= std::min(t, 17); ++r) col.push_back((n + r * 5) % t + 1);
    return col;
  });
  const auto tilesBefore = tiles;
  const auto rowBefore = RowZero();
  // A fixed seed makes every optimiser that draws random numbers give the same result on every
  // run.
  RandSeed = 99;
  switch (c.which) {
    case Which::Remove: Engine::RemoveNeighbourDuplicates(tiles); break;
    case Which::Spread: Engine::SpreadDuplicates(tiles); break;
    case Which::UseAll: Engine::UseAllTilesFromCurrentSeed(tiles); break;
  }
  if (c.unchanged) {
    EXPECT_EQ(tiles, tilesBefore);
    EXPECT_EQ(RowZero(), rowBefore);
  }
  ExpectRowZeroNamesTheTile();
  // An empty log string in the case skips the log check.
  if (*c.log) {
    EXPECT_FALSE(LogLine(c.log).empty()) << c.log;
  }
  if (c.gauge >= 0) {
    EXPECT_EQ(Form6->ProgGauge->Progress(), c.gauge);
  }
  if (c.partialCover) {
    int32_t used = -1, total = -1;
    // Both numbers must parse. The used count must stay below the library size and cannot exceed
    // the cell count; in LibraryLargerThanCells that means at most 9 of the 30 tiles.
    ASSERT_EQ(std::sscanf(LogLine("Number of used pictures: ").c_str(), "Number of used pictures: %d/%d", &used, &total), 2);
    EXPECT_EQ(total, t);
    EXPECT_LT(used, total);
    EXPECT_LE(used, c.xc * c.yc);
  }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptimiserCases,
    ::testing::Values(
        // No interior cell: one pass without change.
        OptimiserCase{"TwoByTwoRemove", 2, 2, 20, 11, Fill::RepeatedBest, Which::Remove, true,
                      "Optimization engine 1 used (duplicates removed)", 16, false},
        // No centre with r = 2 on a grid narrower than 3 cells.
        OptimiserCase{"TwoByTwoSpread", 2, 2, 20, 11, Fill::RepeatedBest, Which::Spread, true,
                      "Optimization engine 2 used (optimized tiles)", 7, false},
        OptimiserCase{"TopX1Remove", 6, 6, 20, 1, Fill::RepeatedBest, Which::Remove, true, "", -1, false},
        OptimiserCase{"TopX1Spread", 6, 6, 20, 1, Fill::RepeatedBest, Which::Spread, true, "", -1, false},
        // Empty neighbours count as equal: all 15 passes, nothing visible.
        OptimiserCase{"AllEmptyRemove", 5, 5, 20, 11, Fill::AllEmpty, Which::Remove, false,
                      "Optimization engine 1 used", 15, false},
        OptimiserCase{"AllEmptyUseAll", 5, 5, 20, 20, Fill::AllEmpty, Which::UseAll, false,
                      "Number of used pictures: 0/20", -1, false},
        OptimiserCase{"LibraryLargerThanCells", 3, 3, 30, 30, Fill::RepeatedBest, Which::UseAll, false,
                      "Number of used pictures: ", -1, true},
        OptimiserCase{"EveryCellOnItsBestTile", 3, 3, 9, 9, Fill::DistinctBest, Which::UseAll, true,
                      "Distance from optimum: 1.00", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Optimiser, AllEmptyGridStaysEmpty) {
  MakeTable(5, 5, 20, 11, [](int32_t) { return std::vector<int32_t>{}; });
  RandSeed = 5;
  Engine::RemoveNeighbourDuplicates(tiles);
  for (size_t n = 1; n < tiles.size(); ++n) EXPECT_EQ(tiles[n], 0);
}

// ---- Neighbours ------------------------------------------------------------------------------------

class NeighbourSeeds : public Optimiser, public ::testing::WithParamInterface<uint32_t> {};

// Every cell's best tile is tile 1; its other candidates are tiles of its own.
TEST_P(NeighbourSeeds, NoTwoNeighboursShareATileWhereTheCandidatesAllowIt) {
  const int32_t xc = 7, yc = 6, rows = 17;
  // Cell n owns the 16 tiles 1 + (n - 1) * 16 + 1 .. 1 + n * 16, so cell 1 has 2..17 and cell 2
  // has 18..33. That gives 1 + 42 * 16 = 673 tiles, and only tile 1 is shared between cells.
  const int32_t tileCount = 1 + xc * yc * (rows - 1);
  MakeTable(xc, yc, tileCount, rows, [&](int32_t n) {
    std::vector<int32_t> col{1};
    for (int32_t r = 2; r <= rows; ++r) col.push_back(1 + (n - 1) * (rows - 1) + (r - 1));
    return col;
  });
  RandSeed = GetParam();
  Engine::RemoveNeighbourDuplicates(tiles);
  ExpectRowZeroNamesTheTile();
  // Cells are numbered column by column: cell (c, w) is (c - 1) * yc + w, so c = 2, w = 3 with yc
  // = 6 is cell 9.
  auto tileAt = [&](int32_t c, int32_t w) { return tiles[size_t((c - 1) * yc + w)]; };
  for (int32_t c = 1; c <= xc; ++c)
    for (int32_t w = 1; w <= yc; ++w) {
      // Only interior cells are checked against all eight neighbours, border neighbours included.
      const bool border = c == 1 || c == xc || w == 1 || w == yc;
      if (border) {
        EXPECT_EQ(tileAt(c, w), 1);  // border cells never change
        continue;
      }
      for (int32_t u = c - 1; u <= c + 1; ++u)
        for (int32_t m = w - 1; m <= w + 1; ++m)
          if (u != c || m != w) {
            EXPECT_NE(tileAt(u, m), tileAt(c, w)) << c << "," << w;
          }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NeighbourSeeds, ::testing::Values(1u, 2u, 3u, 99u, 2024u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// ---- Use all tiles -----------------------------------------------------------------------------------

TEST_F(Optimiser, UseAllTilesUsesEveryTileTheCandidatesAllow) {
  // 36 cells, 30 tiles; tile 30 is in no cell's candidates.
  std::mt19937 gen(8);
  // Each of the 36 cells gets its own shuffle of tiles 1..29 because the generator is shared; tile
  // 30 never appears, and with more cells than tiles every listed tile can be placed.
  MakeTable(6, 6, 30, 30, [&](int32_t) {
    std::vector<int32_t> col(29);
    for (int32_t i = 0; i < 29; ++i) col[size_t(i)] = i + 1;
    std::shuffle(col.begin(), col.end(), gen);
    return col;
  });
  RandSeed = 12;
  Engine::UseAllTiles(tiles);
  ExpectRowZeroNamesTheTile();
  // Indexed by tile number 0..30, so entry 0 counts empty cells.
  std::vector<int32_t> uses(31, 0);
  for (size_t n = 1; n < tiles.size(); ++n) ++uses[size_t(tiles[n])];
  for (int32_t t = 1; t <= 29; ++t) EXPECT_GT(uses[size_t(t)], 0) << t;
  EXPECT_EQ(uses[30], 0);
  EXPECT_EQ(LogLine("Number of used pictures: "), "Number of used pictures: 29/30");
}

TEST(CountUsedTiles, CountsLibraryTilesInUse) {
  LibraryIO::TileCount = 4;
  // Entries are counts per tile, with entry 0 for empty cells. With TileCount 4, tiles 1..4 have
  // 2, 0, 1 and 5 uses, giving three tiles in use; with TileCount 2 only tile 1 counts.
  const std::vector<int32_t> uses{7, 2, 0, 1, 5};
  EXPECT_EQ(Engine::CountUsedTiles(uses), 3);  // tile 0 (empty cells) never counts
  LibraryIO::TileCount = 2;
  EXPECT_EQ(Engine::CountUsedTiles(uses), 1);
}

class UseAllSeeds : public Optimiser, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UseAllSeeds, FastVersionEqualsThePlainOne) {
  std::mt19937 gen(GetParam());
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen); };
  // The grid is 3..11 cells each way and the library holds 4..70 tiles; seeds divisible by 3 allow
  // repeated tiles in a column, and seeds divisible by 4 use a small topX.
  const int32_t xc = pick(3, 11), yc = pick(3, 11), tileCount = pick(4, 70);
  const bool duplicates = GetParam() % 3 == 0;  // dense tables of other engines may repeat tiles
  const int32_t topX = GetParam() % 4 == 0 ? pick(1, 17) : tileCount;
  MakeTable(xc, yc, tileCount, topX, [&](int32_t) {
    std::vector<int32_t> col;
    if (pick(0, 9) == 0) return col;  // an empty cell
    const int32_t len = pick(1, tileCount);
    if (duplicates) {
      for (int32_t i = 0; i < len; ++i) col.push_back(pick(1, tileCount));
    } else {
      std::vector<int32_t> all(static_cast<size_t>(tileCount));
      for (int32_t i = 0; i < tileCount; ++i) all[size_t(i)] = i + 1;
      std::shuffle(all.begin(), all.end(), gen);
      col.assign(all.begin(), all.begin() + len);
    }
    return col;
  });
  for (size_t n = 1; n < tiles.size(); ++n) {
    const int32_t len = Candidates.Length(int32_t(n));
    // A non-empty cell starts on a random row within min(length, topX); an empty cell stays on row
    // 1.
    const int32_t row = len > 0 ? pick(1, std::min(len, std::max(topX, 1))) : 1;
    Candidates[0][int32_t(n)] = row;
    tiles[n] = Candidates[row][int32_t(n)];
  }
  Form1->ThresholdEdit->SetValue(pick(2, 15));

  // Both versions start from the same snapshot of table, tiles and seed, so any difference comes
  // from the engine itself.
  const TCandidateTable start = Candidates;
  const std::vector<int32_t> startTiles = tiles;
  RandSeed = GetParam() * 7919u;
  Engine::UseAllTilesFromCurrentSeed(tiles);
  const std::vector<int32_t> fastTiles = tiles, fastRows = RowZero();

  Candidates = start;
  tiles = startTiles;
  RandSeed = GetParam() * 7919u;
  // The reference version reads the same threshold, converted to float. Both the tiles and row 0
  // must match the fast version exactly.
  PlainUseAllTiles(tiles, float(Form1->ThresholdEdit->Value()));
  EXPECT_EQ(fastTiles, tiles);
  EXPECT_EQ(fastRows, RowZero());
}

// Range is half-open, so this runs seeds 1..40.
INSTANTIATE_TEST_SUITE_P(Seeds, UseAllSeeds, ::testing::Range(1u, 41u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
