// Mosaic geometry, the brightness window, the candidate table and the tile chosen per cell.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "foundation/Functions.h"
#include "foundation/Support.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"

using namespace EngineTest;

namespace {

// ---- Geometry ---------------------------------------------------------------------------------

struct GeometryCase {
  const char* name;
  // Slider positions, read with the boolean and the rest of the inputs in the order the cases list
  // them.
  int32_t shape, mult, cellsize, amount;
  bool random;
  int32_t density, randomBar, dist, method, tiles, srcW, srcH;
  // Expected results: cell size in pixels, cells across and down, the picture's new width and
  // height, TopX and the candidate count.
  int32_t cellW, cellH, xCells, yCells, xp, yp, topX, candidates;
};

// Combines the engine fixture's setup and teardown with one GeometryCase per instantiation.
class Geometry : public EngineFixture, public ::testing::WithParamInterface<GeometryCase> {};

// Each case sets the library size and source picture first, then every control, and only then
// calls SetMosaicGeometry; the grid it reports is checked field by field against the case.
TEST_P(Geometry, ControlsGiveTheGrid) {
  const GeometryCase& c = GetParam();
  // The library size bounds the candidate count: with 5 tiles the all-tiles method gives 5
  // candidates where 40 tiles give 40.
  LibraryIO::TileCount = c.tiles;
  WorkBitmap = TBitmap32(c.srcW, c.srcH, clWhite32);
  Form1->ShapeBar->SetPosition(c.shape);
  Form1->MultBar->SetPosition(c.mult);
  Form1->CellsizeBar->SetPosition(c.cellsize);
  Form1->AmountBar->SetPosition(c.amount);
  Form1->CBRandom->SetChecked(c.random);
  Form1->DensityBar->SetPosition(c.density);
  Form1->RandomBar->SetPosition(c.randomBar);
  Form1->DistBar->SetPosition(c.dist);
  Form1->MethodCombo->SetItemIndex(c.method);
  // In the plain case the expected picture is 24 x 36 = 864 wide and 16 x 36 = 576 high, and 24
  // across over a 1200 x 800 source gives 16 down.
  Engine::SetMosaicGeometry();
  EXPECT_EQ(CellWidth, c.cellW);
  EXPECT_EQ(CellHeight, c.cellH);
  EXPECT_EQ(XCells, c.xCells);
  EXPECT_EQ(YCells, c.yCells);
  EXPECT_EQ(xpix, c.xp);
  EXPECT_EQ(ypix, c.yp);
  EXPECT_EQ(Engine::TopX, c.topX);
  EXPECT_EQ(CandidateCount, c.candidates);
}

// Each case is named after its first field, so a failure names the case rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        GeometryCase{"Plain1200x800", 100, 50, 36, 24, false, 20, 20, 6, 1, 40, 1200, 800, 36, 36, 24, 16, 864, 576, 11, 15},
        // G = 1.6: 38.4 cells across, and the picture shrinks by the same factor.
        GeometryCase{"RandomDensity20", 100, 50, 36, 24, true, 20, 20, 6, 1, 40, 1200, 800, 36, 36, 38, 25, 855, 562, 11, 15},
        GeometryCase{"DistBar9", 100, 50, 36, 24, false, 20, 20, 9, 1, 40, 1200, 800, 36, 36, 24, 16, 864, 576, 17, 17},
        GeometryCase{"DistBar1", 100, 50, 36, 24, false, 20, 20, 1, 0, 40, 1200, 800, 36, 36, 24, 16, 864, 576, 1, 15},
        GeometryCase{"AllTiles", 100, 50, 36, 24, false, 20, 20, 6, 2, 40, 1200, 800, 36, 36, 24, 16, 864, 576, 40, 40},
        GeometryCase{"AllTilesSmallLibrary", 100, 50, 36, 24, false, 20, 20, 6, 2, 5, 1200, 800, 36, 36, 24, 16, 864, 576, 5, 15},
        // Wide cells at double size: 72 x 36 tiles on a grid of 36-pixel pitch.
        GeometryCase{"WideDoubleSize", 200, 100, 36, 10, false, 20, 20, 6, 1, 40, 1000, 1000, 72, 36, 10, 20, 360, 360, 11, 15},
        // 75 x 0.54f = 40.5000016: 41, not 40; 24 x 41 / 0.54f = 1822.22, 16 x 41 / 0.54f = 1214.81.
        GeometryCase{"FloatMultiplier", 100, 27, 75, 24, false, 20, 20, 6, 1, 40, 1200, 800, 41, 41, 24, 16, 1822, 1215, 11, 15},
        // 36 / 0.32f = 112.5000025: 113, not 112; 16 x 0.32f = 5.12 rows.
        GeometryCase{"FloatShape", 32, 50, 36, 24, false, 20, 20, 6, 1, 40, 1200, 800, 36, 113, 24, 5, 864, 565, 11, 15},
        // G = 1.03f = 1.0299999714: 50 x G = 51.4999986 gives 51 cells, not 52; 1836 / G = 1782.52.
        GeometryCase{"FloatDensity", 100, 50, 36, 50, true, 1, 20, 6, 1, 40, 1200, 800, 36, 36, 51, 34, 1783, 1188, 11, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected 3 depends on the product being formed in float and then truncated or rounded from
// just below the half.
TEST_F(EngineFixture, ColourBlurScalesWithTheShapeInDouble) {
  WorkBitmap = TBitmap32(1200, 800, clWhite32);
  Form1->ShapeBar->SetPosition(35);
  Form1->PreBlurBar->SetPosition(10);
  Engine::SetMosaicGeometry();
  EXPECT_EQ(ColBlurScaled, 3);  // 0.35f x 10 = 3.49999994, not 3.5 rounded to 4
}

// The flip slider position, a plain distance and a mirrored distance, and whether the mirrored
// tile should win.
struct AllowanceCase {
  const char* name;
  int32_t flip, plain, mirrored;
  bool better;
};
class MirrorAllowance : public ::testing::TestWithParam<AllowanceCase> {};

TEST_P(MirrorAllowance, MirroredWinsOnlyBelowTheAllowance) {
  const AllowanceCase& c = GetParam();
  // The allowance is derived from the flip position alone, and the comparison takes it with both
  // distances; at equal distances the mirrored tile does not win.
  EXPECT_EQ(Engine::BetterMirrored(Engine::MirrorAllowanceOf(c.flip), c.plain, c.mirrored), c.better);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorAllowance,
    ::testing::Values(AllowanceCase{"Flip4Mirrored276", 4, 300, 276, true},  // 0.92f x 300 = 276.000005
                      AllowanceCase{"Flip4Mirrored277", 4, 300, 277, false},
                      AllowanceCase{"Flip0Mirrored269", 0, 300, 269, true},
                      AllowanceCase{"Flip0Mirrored270", 0, 300, 270, false},  // 0.9f x 300 = 269.999993
                      AllowanceCase{"Flip20EqualDistances", 20, 300, 300, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty source must yield no rows and zero height rather than dividing by a zero size.
TEST_F(EngineFixture, GeometryWithoutSourceHasNoRows) {
  WorkBitmap = TBitmap32();
  Engine::SetMosaicGeometry();
  EXPECT_EQ(YCells, 0);
  EXPECT_EQ(ypix, 0);
}

struct WindowCase {
  // Red mean and quality step in, with the expected lowest and highest levels out.
  int32_t meanR, q, lo, hi;
};

TEST(BrightnessWindow, LevelsAroundTheRedMean) {
  // The cases include both clamps: at mean 100 with q 10 the window opens to the full 0..255, at
  // mean 0 with q 2 it stops at 0..51, and at mean 255 with q 2 it ends at 255.
  const WindowCase cases[] = {{100, 2, 80, 131}, {100, 10, 0, 255}, {0, 10, 0, 255},
                              {255, 2, 204, 255}, {250, 8, 50, 254}, {0, 2, 0, 51}};
  for (const auto& c : cases) {
    int32_t lo, hi;
    Engine::BrightnessWindow(c.meanR, c.q, lo, hi);
    // The streamed mean and q say which case failed, since the cases are not separately named.
    EXPECT_EQ(lo, c.lo) << c.meanR << " " << c.q;
    EXPECT_EQ(hi, c.hi) << c.meanR << " " << c.q;
  }
}

// ---- Runs of CreateMosaic ----------------------------------------------------------------------

// A 4 x 4 grid of 36-pixel cells over a 400 x 400 source painted in 100-pixel squares.
class MosaicRun : public EngineFixture {
 protected:
  // Four cells across at 36 pixels over a square 400-pixel source gives a 4 x 4 grid; random
  // placement is off so cells follow the grid.
  void SetUp() override {
    EngineFixture::SetUp();
    Form1->AmountBar->SetPosition(4);
    Form1->CellsizeBar->SetPosition(36);
    Form1->CBRandom->SetChecked(false);
    // By the window cases above, q 10 opens the full 0..255 range, so every tile lies inside the
    // brightness window unless a test lowers QBar.
    Form1->QBar->SetPosition(10);
    WorkBitmap = TBitmap32(400, 400, clWhite32);
  }
  // Column and row count from 1; column 4, row 4 fills pixels 300..400 in both directions.
  void PaintSquare(int32_t column, int32_t row, TColor32 c) {
    WorkBitmap.FillRect(Rect((column - 1) * 100, (row - 1) * 100, column * 100, row * 100), c);
  }
  // Geometry is recomputed on every run because method and variety change between runs of one
  // test.
  void Run(int32_t method, int32_t dist) {
    Form1->MethodCombo->SetItemIndex(method);
    Form1->DistBar->SetPosition(dist);
    Engine::SetMosaicGeometry();
    // A failed assertion here leaves only this helper, so a wrong grid shows as this failure
    // followed by whatever the test checks next.
    ASSERT_EQ(XCells * YCells, 16);
    Engine::CreateMosaic();
  }
};

// A braced list evaluates its elements left to right, so red, green and blue are drawn in that
// order and a seed always gives the same colours within one build.
std::vector<Rgb> RandomColours(int32_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> channel(0, 255);
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < n; ++i) colours.push_back({channel(gen), channel(gen), channel(gen)});
  return colours;
}

// Sums absolute channel differences over the 9 blocks of 3 channels between a cell's signature and
// a tile of one flat colour, as a reference distance independent of the engine's ranking.
int32_t SignatureDistance(int32_t cell, const Rgb& tile) {
  const auto& s = Engine::CellSignatures[size_t(cell)].Blocks;
  int32_t d = 0;
  for (int32_t k = 0; k < 9; ++k)
    d += std::abs(s[3 * k] - tile.r) + std::abs(s[3 * k + 1] - tile.g) + std::abs(s[3 * k + 2] - tile.b);
  return d;
}

TEST_F(MosaicRun, DistBar1TakesTheExactBestMatchWhateverTheSeed) {
  // Thirty flat tiles and sixteen square colours from separate seeds, so cell colours need not
  // match any tile exactly.
  const auto colours = RandomColours(30, 5);
  MakeFlatLibrary(colours);
  const auto squares = RandomColours(16, 9);
  // Square i goes to column i / 4 + 1 and row i % 4 + 1, so i = 5 paints column 2, row 2.
  for (int32_t i = 0; i < 16; ++i)
    PaintSquare(i / 4 + 1, i % 4 + 1, Color32(uint8_t(squares[size_t(i)].r), uint8_t(squares[size_t(i)].g),
                                              uint8_t(squares[size_t(i)].b)));
  for (int32_t method : {0, 1}) {
    for (uint32_t seed : {1u, 77u, 123456u}) {
      // Variety 1 must leave no room for chance: each of three seeds, under both methods, must
      // still pick a nearest tile.
      RandSeed = seed;
      Run(method, 1);
      const auto byCell = TilesByCell();
      for (int32_t n = 1; n <= 16; ++n) {
        // Start above any possible sum, which is at most 27 x 255.
        int32_t best = 1 << 30;
        for (const auto& c : colours) best = std::min(best, SignatureDistance(n, c));
        ASSERT_GE(byCell[size_t(n)], 1);
        // Tiles count from 1 while colours count from 0; the test compares distances, not tile
        // numbers, so any tile tied for best passes.
        EXPECT_EQ(SignatureDistance(n, colours[size_t(byCell[size_t(n)]) - 1]), best)
            << "method " << method << " seed " << seed << " cell " << n;
      }
    }
  }
}

TEST_F(MosaicRun, ASetSeedRepeatsTheRun) {
  MakeFlatLibrary(RandomColours(40, 11));
  const auto squares = RandomColours(16, 12);
  for (int32_t i = 0; i < 16; ++i)
    PaintSquare(i / 4 + 1, i % 4 + 1, Color32(uint8_t(squares[size_t(i)].r), uint8_t(squares[size_t(i)].g),
                                              uint8_t(squares[size_t(i)].b)));
  for (int32_t method : {0, 1}) {
    // The seed is set again before each run, so the second run starts from the same random state
    // as the first.
    RandSeed = 4242;
    Run(method, 6);
    const auto first = TilesByCell();
    RandSeed = 4242;
    Run(method, 6);
    EXPECT_EQ(TilesByCell(), first) << "method " << method;
  }
}

// Five grey tiles over an all-white source under method 3: the first five cells must take all five
// tiles once each, in some order.
TEST_F(MosaicRun, FullRandomizationWalksOneOrderOfAllTiles) {
  MakeFlatLibrary({{10, 10, 10}, {60, 60, 60}, {110, 110, 110}, {160, 160, 160}, {210, 210, 210}});
  RandSeed = 31;
  Run(3, 6);
  const auto byCell = TilesByCell();
  std::vector<int32_t> firstRound(byCell.begin() + 1, byCell.begin() + 6);
  std::vector<int32_t> sorted = firstRound;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // Cell after cell the same order again, regardless of colour (the source is all white).
  for (int32_t n = 6; n <= 16; ++n) EXPECT_EQ(byCell[size_t(n)], firstRound[size_t((n - 1) % 5)]) << n;
  // In this mode row 0 of every cell holds 1.
  for (int32_t n = 1; n <= 16; ++n) EXPECT_EQ(Candidates[0][n], 1);
  EXPECT_TRUE(LogHas("Tile selection fully randomised"));
}

TEST_F(MosaicRun, TransparentCellsGetNoTileAndZeroRows) {
  // The left half of the source is fully transparent, the right half opaque red.
  MakeFlatLibrary(RandomColours(20, 3));
  // Left half fully transparent, right half opaque.
  WorkBitmap.FillRect(Rect(0, 0, 200, 400), 0x00000000u);
  WorkBitmap.FillRect(Rect(200, 0, 400, 400), Color32(200, 30, 30));
  Run(1, 6);
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 16; ++n) {
    // Cells are numbered column by column, so cells 1 to 8 fill the two left columns.
    const bool left = n <= 8;  // columns 1 and 2
    if (left) {
      EXPECT_EQ(byCell[size_t(n)], 0) << n;
      // Rows beyond CandidateCount are checked as well, so a transparent cell must have no
      // candidates at all, not just none in the rows used.
      for (int32_t r = 1; r <= CandidateCount + 5; ++r) EXPECT_EQ(Candidates[r][n], 0) << n << " row " << r;
    } else {
      EXPECT_GE(byCell[size_t(n)], 1) << n;
    }
  }
}

// Cells of red mean 200 at QBar 8 see levels 40..244. Tile 1 matches their colour exactly but lies
// at level 30, outside; tile 2 (level 100) is the window's own tile and must rank first, the nearer
// tile coming second only because the window was widened to 15.
TEST_F(MosaicRun, TheWindowsOwnTilesRankBeforeTheWidenedOnes) {
  // Tile 1 matches the cells' colour exactly; tile 2 is green only.
  MakeFlatLibrary({{200, 30, 200}, {0, 100, 0}});
  Form1->QBar->SetPosition(8);
  WorkBitmap.FillRect(Rect(0, 0, 400, 400), Color32(200, 30, 200));
  Run(1, 6);
  for (int32_t n = 1; n <= 16; ++n) {
    // Tile 2 lies inside the window and ranks first although tile 1 is nearer in colour.
    EXPECT_EQ(Candidates[1][n], 2) << n;
    EXPECT_EQ(Candidates[2][n], 1) << n;
  }
}

// QBar position, method index and DistBar position for one run.
struct SmallLibraryCase {
  int32_t quality, method, dist;
};

class SmallLibrary : public MosaicRun, public ::testing::WithParamInterface<SmallLibraryCase> {};

// Keys 5000, 5100, 10000, 15000, 20000: the luminance index falls back towards position 2 above
// level 200, so the bright cells' window would have held only a dark tile.
TEST_P(SmallLibrary, EveryRowOfEveryCellNamesATileOfTheLibrary) {
  // Five grey tiles, the first two one level apart.
  MakeFlatLibrary({{50, 50, 50}, {51, 51, 51}, {100, 100, 100}, {150, 150, 150}, {200, 200, 200}});
  // Fails the case early if this library's luminance index does not fall as level rises past 200,
  // since then the case no longer exercises that situation.
  ASSERT_GT(LibraryIO::LumIndex[200], LibraryIO::LumIndex[250]);  // the index this guards against
  Form1->QBar->SetPosition(GetParam().quality);
  // Cells 1 to 8 are near white, cells 9 to 16 near black.
  WorkBitmap.FillRect(Rect(0, 0, 200, 400), Color32(250, 250, 250));
  WorkBitmap.FillRect(Rect(200, 0, 400, 400), Color32(10, 10, 10));
  RandSeed = 7;
  Run(GetParam().method, GetParam().dist);
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 16; ++n) {
    // Rows past CandidateCount must also name real tiles, so every row holds a number from 1 to 5.
    for (int32_t r = 1; r <= CandidateCount + 7; ++r) {
      EXPECT_GE(Candidates[r][n], 1) << n << " row " << r;
      EXPECT_LE(Candidates[r][n], 5) << n << " row " << r;
    }
    EXPECT_GE(byCell[size_t(n)], 1);
    EXPECT_LE(byCell[size_t(n)], 5);
    // Bright cells rank the brightest tile first, dark cells the darkest.
    const int32_t bestColour = LibraryIO::TileG[Candidates[1][n]][1][1];
    EXPECT_EQ(bestColour, n <= 8 ? 200 : 50) << n;
  }
}

// The cases mix narrow and full windows with all four method indices and two variety settings.
INSTANTIATE_TEST_SUITE_P(Cases, SmallLibrary,
                         ::testing::Values(SmallLibraryCase{2, 1, 6}, SmallLibraryCase{8, 1, 6},
                                           SmallLibraryCase{2, 0, 9}, SmallLibraryCase{10, 2, 6},
                                           SmallLibraryCase{5, 3, 6}),
                         [](const auto& info) {
                           const SmallLibraryCase& c = info.param;
                           // Names read like Quality8_Method1_Variety6.
                           return "Quality" + std::to_string(c.quality) + "_Method" + std::to_string(c.method) +
                                  "_Variety" + std::to_string(c.dist);
                         });

// A library of 20 colours and a source of one plain colour, as the source gave it.
TBitmap32 PlainSourceAndLibrary() {
  // Relies on WorkBitmap having been set up by MosaicRun; the returned bitmap serves as the
  // uncorrected reference.
  MakeFlatLibrary(RandomColours(20, 21));
  WorkBitmap.FillRect(Rect(0, 0, 400, 400), Color32(90, 120, 60));
  return WorkBitmap;
}

TEST_F(MosaicRun, TheSourceCorrectionAppliesOnceHoweverOftenTheRunStarts) {
  const TBitmap32 original = PlainSourceAndLibrary();
  // With BrgtBar at 30 the first run must change the picture.
  Form1->BrgtBar->SetPosition(30);
  Run(1, 6);
  const TBitmap32 once = WorkBitmap;
  const auto signaturesOnce = Engine::CellSignatures;
  EXPECT_NE(once.Pixel(10, 10), original.Pixel(10, 10));
  // A second run with the same setting must not correct the corrected picture again, neither its
  // pixels nor the cell signatures.
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), once.Pixel(10, 10));
  // Compares the first 32 bytes of cell 5's signature blocks.
  EXPECT_EQ(std::memcmp(Engine::CellSignatures[5].Blocks, signaturesOnce[5].Blocks, 32), 0);
  // A new picture from the source is corrected afresh.
  WorkBitmap = original;
  Form1->BrgtBar->SetPosition(0);
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), original.Pixel(10, 10));
}

TEST_F(MosaicRun, TurningTheCorrectionOffStartsAgainFromThePictureTheSourceGave) {
  const TBitmap32 original = PlainSourceAndLibrary();
  // The same check for CntrBar: a correction, its removal, and its return.
  Form1->CntrBar->SetPosition(25);
  Run(1, 6);
  const TBitmap32 corrected = WorkBitmap;
  ASSERT_NE(corrected.Pixel(10, 10), original.Pixel(10, 10));
  // The run without a correction finds its predecessor's correction and drops it, twice over.
  Form1->CntrBar->SetPosition(0);
  // Both runs without the correction must give the source pixel back; the second confirms nothing
  // of the old correction remains after the first.
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), original.Pixel(10, 10));
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), original.Pixel(10, 10));
  // And the correction, set again, still applies once.
  Form1->CntrBar->SetPosition(25);
  // Setting the correction again reproduces the first corrected pixel exactly, and a further run
  // does not stack it.
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), corrected.Pixel(10, 10));
  Run(1, 6);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), corrected.Pixel(10, 10));
}

// Cells reaching past the canvas (white there), transparent cells (empty) and noisy ones, described on
// any number of threads, get the signatures that describing them one by one gives.
TEST_F(MosaicRun, CellsDescribedOnAllCoresMatchTheOneByOneDescription) {
  // Twenty-four cells across gives well over 300 cells, enough to split among threads.
  Form1->AmountBar->SetPosition(24);
  Engine::SetMosaicGeometry();
  Functions::BuildCellPositions();
  const int32_t cells = XCells * YCells;
  ASSERT_GT(cells, 300);
  // The canvas is 7 pixels narrower and 5 pixels lower than the grid, so the last column and row
  // of cells reach past it.
  TBitmap32 canvas(XCells * CellWidth - 7, YCells * CellHeight - 5);
  std::mt19937 gen(5);
  for (int32_t y = 0; y < canvas.Height(); ++y)
    for (int32_t x = 0; x < canvas.Width(); ++x)
      canvas.SetPixel(x, y, x < 2 * CellWidth && y < 2 * CellHeight ? clTransparent32 : TColor32(gen()) | 0xFF000000u);
  TBitmap32 cellBitmap(CellWidth, CellHeight);
  // Signatures are indexed from 1, so the vector holds cells + 1 entries with entry 0 unused.
  Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
  std::vector<Engine::TCellSignature> expected(size_t(cells) + 1);
  for (int32_t n = 1; n <= cells; ++n) {
    // One cell at a time with a single shared cell bitmap gives the reference signatures.
    Engine::DescribeCell(n, cellBitmap, canvas, 3);
    expected[size_t(n)] = Engine::CellSignatures[size_t(n)];
  }
  // The reference must contain both kinds: cell 1 in the transparent corner is empty, the last
  // cell is not.
  ASSERT_TRUE(expected[1].Empty);
  ASSERT_FALSE(expected[size_t(cells)].Empty);
  // One, three and eight threads, each starting from cleared signatures so no earlier result can
  // pass for a new one.
  for (const int32_t threads : {1, 3, 8}) {
    Parallel::Threads = threads;
    Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
    Engine::DescribeCells(1, cells, canvas, 3);
    for (int32_t n = 1; n <= cells; ++n) {
      const Engine::TCellSignature& got = Engine::CellSignatures[size_t(n)];
      ASSERT_EQ(std::memcmp(got.Blocks, expected[size_t(n)].Blocks, 32), 0) << threads << " threads, cell " << n;
      ASSERT_EQ(got.MeanR, expected[size_t(n)].MeanR) << n;
      ASSERT_EQ(got.Empty, expected[size_t(n)].Empty) << n;
    }
  }
  // Puts the thread setting back so later tests do not run with this test's count.
  Parallel::Threads = 0;
}

// In random mode at density and random positions 20 the run must set the canvas margin to 9 and
// the offset to 4.
TEST_F(MosaicRun, RandomModeStartsTheCanvasMarginAt9) {
  MakeFlatLibrary(RandomColours(10, 2));
  Form1->CBRandom->SetChecked(true);
  Form1->DensityBar->SetPosition(20);
  Form1->RandomBar->SetPosition(20);
  Form1->MethodCombo->SetItemIndex(1);
  Engine::SetMosaicGeometry();
  Engine::CreateMosaic();
  EXPECT_EQ(Engine::CanvasMargin, 9);
  EXPECT_EQ(Engine::CanvasOffset, 4);
}

// ---- Layouts that must fit ----------------------------------------------------------------------

enum class LayoutSource { XmlFits, XmlWrongSize, XmlUnknownTile, CopyFits, CopyOtherGrid, CopyUnknownTile };

// Where the stored layout comes from, and whether the run should keep it.
struct LayoutCase {
  const char* name;
  LayoutSource source;
  bool used;
};

class LayoutReuse : public MosaicRun, public ::testing::WithParamInterface<LayoutCase> {};

// A layout is kept only if it has one entry per cell, names only library tiles and, for a copy,
// has the same grid; otherwise the run logs that it does not fit.
TEST_P(LayoutReuse, OnlyALayoutThatFitsIsUsed) {
  MakeFlatLibrary(RandomColours(12, 8));
  const LayoutCase& c = GetParam();
  std::vector<int32_t> layout(17, 0);
  // Tiles 1 to 12 in a fixed pattern: cell 1 gets 6, cell 12 gets 1.
  for (int32_t n = 1; n <= 16; ++n) layout[size_t(n)] = (n * 5) % 12 + 1;
  // Tile 13 is one past the 12-tile library.
  if (c.source == LayoutSource::XmlUnknownTile || c.source == LayoutSource::CopyUnknownTile) layout[7] = 13;
  const bool xml = c.source == LayoutSource::XmlFits || c.source == LayoutSource::XmlWrongSize ||
                   c.source == LayoutSource::XmlUnknownTile;
  if (xml) {
    Engine::XMLLayout = layout;
    // Twenty-one entries describe 20 cells, not 16.
    if (c.source == LayoutSource::XmlWrongSize) Engine::XMLLayout.resize(21, 1);
    Form1->UseXMLData = true;
  } else {
    LayoutCopy = layout;
    // An 8 x 2 grid has the same 16 cells as the 4 x 4 one, so only the grid's shape tells them
    // apart.
    LayoutCopyXCells = c.source == LayoutSource::CopyOtherGrid ? 8 : 4;
    LayoutCopyYCells = c.source == LayoutSource::CopyOtherGrid ? 2 : 4;
    Form1->StoreLayout = false;
  }
  RandSeed = 3;
  Run(1, 6);
  const auto byCell = TilesByCell();
  bool all = true;
  // The layout counts as used only if every cell carries its tile.
  for (int32_t n = 1; n <= 16; ++n) all = all && byCell[size_t(n)] == layout[size_t(n)];
  EXPECT_EQ(all, c.used);
  EXPECT_EQ(LogHas("does not fit"), !c.used);
  for (int32_t n = 1; n <= 16; ++n) {
    // Whether kept or not, every cell ends up with a tile from the library.
    EXPECT_GE(byCell[size_t(n)], 1);
    EXPECT_LE(byCell[size_t(n)], 12);
  }
  if (!xml) {
    // A copy that did not fit is replaced by the run's own tiles.
    for (int32_t n = 1; n <= 16; ++n) EXPECT_EQ(LayoutCopy[size_t(n)], byCell[size_t(n)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutReuse,
                         ::testing::Values(LayoutCase{"XmlFits", LayoutSource::XmlFits, true},
                                           LayoutCase{"XmlWrongSize", LayoutSource::XmlWrongSize, false},
                                           LayoutCase{"XmlUnknownTile", LayoutSource::XmlUnknownTile, false},
                                           LayoutCase{"CopyFits", LayoutSource::CopyFits, true},
                                           LayoutCase{"CopyOtherGrid", LayoutSource::CopyOtherGrid, false},
                                           LayoutCase{"CopyUnknownTile", LayoutSource::CopyUnknownTile, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Mirroring ----------------------------------------------------------------------------------

struct MirrorCase {
  // FlipBar position and the CellFlipped value every cell should get.
  int32_t flipBar;
  int32_t flipped;
};

class Mirror : public MosaicRun, public ::testing::WithParamInterface<MirrorCase> {};

// One tile red on the left and blue on the right; the source the other way round.
TEST_P(Mirror, TheFlagFollowsTheAllowance) {
  using namespace LibraryIO;
  // Two flat grey tiles, of which tile 1 is then overwritten.
  MakeFlatLibrary({{128, 128, 128}, {128, 128, 128}});
  for (int32_t k = 1; k <= 9; ++k) {
    // Blocks are counted down each column first: blocks 1 to 3 form column 1, 7 to 9 column 3.
    const int32_t column = (k - 1) / 3 + 1;
    // Tile 1 is red on the left, blue on the right and grey between, with no green.
    TileR.Tile(1)[k] = column == 1 ? 255 : column == 3 ? 0 : 128;
    TileG.Tile(1)[k] = 0;
    TileB.Tile(1)[k] = column == 1 ? 0 : column == 3 ? 255 : 128;
  }
  WorkBitmap.FillRect(Rect(0, 0, 400, 400), Color32(128, 0, 128));
  // Each 100-pixel source square is blue on its left third and red on its right third, a mirror
  // image of tile 1.
  for (int32_t col = 0; col < 4; ++col) {
    WorkBitmap.FillRect(Rect(col * 100, 0, col * 100 + 33, 400), Color32(0, 0, 255));
    WorkBitmap.FillRect(Rect(col * 100 + 67, 0, col * 100 + 100, 400), Color32(255, 0, 0));
  }
  Form1->FlipBar->SetPosition(GetParam().flipBar);
  // Variety 1 keeps the choice to the best match.
  Run(1, 1);
  const auto byCell = TilesByCell();
  for (int32_t k = 1; k <= 16; ++k) {
    // Cells are visited through CellNumbers, which maps position to cell number.
    const int32_t cell = Engine::CellNumbers[size_t(k)];
    EXPECT_EQ(Engine::CellFlipped[size_t(cell)], GetParam().flipped) << cell;
    if (GetParam().flipped) {
      EXPECT_EQ(byCell[size_t(cell)], 1);  // the mirrored tile ranks first
    }
  }
}

// FlipBar 0 leaves every cell unmirrored; 1 and 20 mirror them all.
INSTANTIATE_TEST_SUITE_P(Cases, Mirror, ::testing::Values(MirrorCase{0, 0}, MirrorCase{1, 1}, MirrorCase{20, 1}),
                         [](const auto& info) { return "FlipBar" + std::to_string(info.param.flipBar); });

// ---- The ranking kernel ---------------------------------------------------------------------------

TEST(ShellSortPacked, KeepsShellSortPairedTieOrder) {
  // Compares against ShellSortPaired, which sorts keys with a companion array; both index from 1.
  std::mt19937 gen(17);
  for (int32_t count : {1, 2, 5, 13, 14, 40, 121, 122, 1000, 3001}) {
    // Keys from 0 to count / 4 + 1 repeat often, so tie order matters.
    std::uniform_int_distribution<int32_t> key(0, count / 4 + 1);  // many ties
    std::vector<int32_t> keys(size_t(count) + 1), companion(size_t(count) + 1);
    std::vector<uint64_t> packed(size_t(count) + 1);
    for (int32_t i = 1; i <= count; ++i) {
      keys[size_t(i)] = key(gen);
      companion[size_t(i)] = i;
      // Key in the high 32 bits and original index in the low, so one 64-bit value carries both.
      packed[size_t(i)] = (uint64_t(uint32_t(keys[size_t(i)])) << 32) | uint32_t(i);
    }
    Support::ShellSortPaired(keys.data(), companion.data(), count);
    Engine::ShellSortPacked(packed.data(), count);
    for (int32_t i = 1; i <= count; ++i) {
      // Both the key and the index must match at every position, so ties come out in the same
      // order as ShellSortPaired puts them.
      ASSERT_EQ(int32_t(packed[size_t(i)] >> 32), keys[size_t(i)]) << count << " " << i;
      ASSERT_EQ(int32_t(uint32_t(packed[size_t(i)])), companion[size_t(i)]) << count << " " << i;
    }
  }
}

// For every count, key spread and head size, the head must equal the first entries of the full
// sort.
TEST(ShellSortTop, GivesTheFirstEntriesOfTheFullSort) {
  std::mt19937 gen(23);
  for (int32_t count : {1, 3, 16, 17, 40, 41, 200, 1093, 5000, 30000}) {
    for (int32_t spread : {2, 30, 7000}) {  // from nearly all ties to nearly none
      std::uniform_int_distribution<int32_t> key(0, spread);
      std::vector<uint32_t> keys(static_cast<size_t>(count));
      for (uint32_t& k : keys) k = uint32_t(key(gen));
      // Random keys, and keys that fall along the array as along the window of a bright cell.
      if (spread == 30) std::sort(keys.begin(), keys.end(), std::greater<>());
      std::vector<uint64_t> packed(size_t(count) + 1);
      // Unsorted keys are 0-based, packed values 1-based with the index in the low half.
      for (int32_t i = 1; i <= count; ++i) packed[size_t(i)] = (uint64_t(keys[size_t(i) - 1]) << 32) | uint32_t(i);
      std::vector<uint64_t> sorted = packed;
      Engine::ShellSortPacked(sorted.data(), count);
      for (int32_t k : {1, 15, 17, 64}) {
        // A head longer than the array is cut to count entries.
        std::vector<uint64_t> top(size_t(std::min(k, count)));
        Engine::ShellSortTop(packed.data(), count, k, top.data());
        for (size_t i = 0; i < top.size(); ++i)
          ASSERT_EQ(top[i], sorted[i + 1]) << "count " << count << " spread " << spread << " k " << k << " i " << i;
      }
    }
  }
}

// A library of 3000 tiles whose blocks vary, so that distances differ by block and many tie, and
// 12 x 10 cells of random signatures, some empty. Returns the number of cells.
int32_t MakeTiedLibraryAndCells() {
  // Three thousand flat tiles, then block reds replaced below.
  MakeFlatLibrary(RandomColours(3000, 44));
  std::mt19937 gen(45);
  std::uniform_int_distribution<int32_t> channel(0, 255);
  for (int32_t t = 1; t <= LibraryIO::TileCount; ++t)
    for (int32_t k = 1; k <= 9; ++k) LibraryIO::TileR.Tile(t)[k] = channel(gen) / 16 * 16;
  // Library signatures are rebuilt after the tile edits.
  EXPECT_TRUE(Engine::PrepareLibrarySignatures());
  // The grid is set directly rather than through SetMosaicGeometry.
  XCells = 12;
  YCells = 10;
  const int32_t cells = XCells * YCells;
  Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
  for (int32_t n = 1; n <= cells; ++n) {
    auto& s = Engine::CellSignatures[size_t(n)];
    for (int32_t b = 0; b < 27; ++b) s.Blocks[b] = uint8_t(channel(gen));
    s.MeanR = channel(gen);
    // Every seventeenth cell is empty: cells 17, 34 and so on to 119, seven in all.
    s.Empty = n % 17 == 0;
  }
  return cells;
}

// The single-threaded ranking with and without mirroring becomes the reference for four threads.
TEST_F(EngineFixture, SeveralThreadsRankExactlyAsOne) {
  const int32_t cells = MakeTiedLibraryAndCells();
  for (bool mirror : {false, true}) {
    Engine::TMatchOptions options;
    options.Quality = 6;
    options.Mirror = mirror;
    options.MirrorAllowance = 0.95f;
    options.KeepRows = 3000;
    options.Threads = 1;
    std::vector<int32_t> columns;
    // The callback is called once per column, in ascending order.
    Engine::RankCandidates(cells, 3001, options, [&](int32_t c) { columns.push_back(c); });
    EXPECT_EQ(columns.size(), size_t(XCells));
    EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
    // Snapshot of the single-threaded candidate rows.
    const TCandidateTable full = Candidates;
    // Several threads, the whole ranking and only its head: always the single thread's rows.
    for (int32_t keep : {3000, 15}) {
      options.KeepRows = keep;
      options.Threads = 4;
      Engine::RankCandidates(cells, 3001, options);
      for (int32_t n = 1; n <= cells; ++n) {
        // Keeping 15 rows trims each cell's list to at most 15 and must keep the same leading
        // rows.
        ASSERT_EQ(Candidates.Length(n), std::min(full.Length(n), keep)) << n;
        for (int32_t r = 1; r <= Candidates.Length(n); ++r)
          ASSERT_EQ(Candidates[r][n], full[r][n]) << "cell " << n << " row " << r << " keep " << keep;
      }
    }
  }
}

// The vector distances and the vector look for the smallest keys rank every cell as the plain code
// does, among many ties, for the head of the ranking and the whole of it, with and without tiles
// added by widening narrow windows.
TEST_F(EngineFixture, VectorRankingRanksAsThePlainCode) {
  // Plain and vector ranking run on the same options and cells must agree row for row.
  const int32_t cells = MakeTiedLibraryAndCells();
  for (int32_t widen : {0, 2500}) {
    for (int32_t keep : {15, 3000}) {
      Engine::TMatchOptions options;
      options.Quality = 3;
      options.WidenTo = widen;
      options.KeepRows = keep;
      options.Threads = 1;
      // The global switch selects the plain code for the reference run; the next run uses the
      // vector code.
      Engine::VectorRanking = false;
      Engine::RankCandidates(cells, 3001, options);
      const TCandidateTable plain = Candidates;
      Engine::VectorRanking = true;
      Engine::RankCandidates(cells, 3001, options);
      for (int32_t n = 1; n <= cells; ++n) {
        ASSERT_EQ(Candidates.Length(n), plain.Length(n)) << n;
        for (int32_t r = 1; r <= Candidates.Length(n); ++r)
          ASSERT_EQ(Candidates[r][n], plain[r][n])
              << "cell " << n << " row " << r << " keep " << keep << " widen " << widen;
      }
    }
  }
}

}  // namespace
