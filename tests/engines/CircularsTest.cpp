// The circular layouts: sizes and bar ranges, the pattern geometry, the region matcher and whole runs
// on a small library of flat-colour tiles.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace EngineTest;
using Circulars::TPoint;

TColor32 ToColor(const Rgb& c) { return Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

// Five tiles of clearly different colours, none of them the background colour below.
const std::vector<Rgb> kFiveTiles = {{200, 40, 40}, {40, 180, 60}, {50, 70, 210}, {230, 210, 40}, {30, 30, 30}};
constexpr TColor32 kBackColour = 0xFFFF00FFu;  // magenta: no tile has it

enum class TPattern { Rings, Spiral, Hexagons, Diamonds };

class CircularFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    home_ = std::make_unique<TestSupport::TempHome>();
    form6_ = std::make_unique<TForm6>();
    // Form6 is a global that other code reaches through; it is pointed at the form the fixture
    // owns, and TearDown clears it before that form is destroyed with the fixture.
    Form6 = form6_.get();
    // The labels read captions from these text slots; filling them gives fixed strings, such as
    // the "Tiles" prefix the size test expects in Label15.
    InteractiveTexts[46] = "Tiles";
    InteractiveTexts[107] = "Creating the circular mosaic";
    InteractiveTexts[108] = "Creating the hexagons mosaic";
    InteractiveTexts[109] = "Creating the spiral mosaic";
    InteractiveTexts[118] = "Creating the diamonds mosaic";
    // The cancel tests expect ExitForm6 to clear bgo, so each test starts with it set.
    bgo = true;
    // The mosaic takes its aspect from this 400 x 300 preview: 540 pixels wide gives 540 x 300 /
    // 400 = 405 high.
    PreviewWidth = 400;
    PreviewHeight = 300;
    Form1->BackShape->SetBrushColor(Color32ToWinColor(kBackColour));
    Form1->CBAntiAlias->SetChecked(false);
    Form1->CBBackCol->SetChecked(false);  // gaps show the background colour
    // Variety one: the matcher keeps only the best tile, so a region's tile follows from its
    // colour alone.
    Form1->DistBar->SetPosition(1);
    // Cells of 36 pixels: 15 cells give 540 pixels, and 17 give 612.
    Form1->CellsizeBar->SetPosition(36);
    UseLibrary(kFiveTiles);
    PaintSource(400, 300);
  }
  void TearDown() override {
    Form6 = nullptr;
    EngineFixture::TearDown();
  }

  // Tiles are numbered from 1, so tile t is colours[t - 1] and is written as a uniform 48 x 48 PNG
  // in the temporary home. The matcher returns these numbers, for example 2 for the second, green,
  // colour, and 0 for no tile.
  void UseLibrary(const std::vector<Rgb>& colours) {
    tiles_ = colours;
    MakeFlatLibrary(colours);
    for (size_t t = 1; t <= colours.size(); ++t)
      LibraryIO::TileFiles[t] =
          TestSupport::WriteUniformPng(*home_ / ("tile" + std::to_string(t) + ".png"), 48, 48, ToColor(colours[t - 1]));
  }
  // The tiles' colours in four vertical bands, so neighbouring regions match different tiles.
  void PaintSource(int32_t w, int32_t h) {
    // Only the first four library colours are painted, so the fifth, dark tile never matches the
    // source; the self-tile test relies on this.
    WorkBitmap = TBitmap32(w, h, clWhite32);
    for (int32_t band = 0; band < 4; ++band)
      WorkBitmap.FillRect(Rect(band * w / 4, 0, (band + 1) * w / 4, h), ToColor(tiles_[size_t(band)]));
  }
  // InitCircularBars sets each bar's range and may reset its position, so the density is set only
  // after the call.
  void Choose(TPattern p) {
    TRadioButton* button = p == TPattern::Rings      ? Form1->RBCircle
                           : p == TPattern::Spiral   ? Form1->RBSpiral
                           : p == TPattern::Hexagons ? Form1->RBHexagons
                                                     : Form1->RBDiamonds;
    button->SetChecked(true);
    Circulars::InitCircularBars();
    // Regular hexagons and diamonds: no jitter.
    Form1->CircDensityBar->SetPosition(p == TPattern::Rings || p == TPattern::Spiral ? 15 : 10);
  }
  // The geometry is set first; the tests then read xpix and ypix as the size of the mosaic that
  // was built.
  void Run() {
    Engine::SetMosaicGeometry();
    Circulars::CreateCircularMosaic();
  }
  // The finished mosaic is the Viewer32 picture, and every pixel check reads from it.
  const TBitmap32& Result() const { return Form1->Viewer32->Picture; }
  // Pixels are compared as whole 32-bit values, alpha included.
  int32_t CountColour(TColor32 c) const {
    int32_t n = 0;
    for (int32_t y = 0; y < Result().Height(); ++y)
      for (int32_t x = 0; x < Result().Width(); ++x) n += Result().Pixel(x, y) == c;
    return n;
  }
  // Every pixel is the background colour or exactly one of the tiles' colours.
  void ExpectOnlyTilesAndBackground() const {
    // Any pixel outside this set, such as a blend of two tiles or the white under the bands,
    // counts as a failure.
    std::set<TColor32> allowed{kBackColour};
    for (const Rgb& c : tiles_) allowed.insert(ToColor(c));
    int32_t others = 0;
    for (int32_t y = 0; y < Result().Height(); ++y)
      for (int32_t x = 0; x < Result().Width(); ++x) others += allowed.count(Result().Pixel(x, y)) == 0;
    EXPECT_EQ(others, 0);
  }

  // The temporary home holds the tile PNGs and is removed with the fixture.
  std::unique_ptr<TestSupport::TempHome> home_;
  std::unique_ptr<TForm6> form6_;
  // The current library colours; PaintSource and ExpectOnlyTilesAndBackground both read them.
  std::vector<Rgb> tiles_;
};

// ---- Size of a circular mosaic ----

struct SizeCase {
  // The name also becomes the test's suffix through the naming lambda of the instantiation.
  const char* name;
  int32_t amount;
  bool antiAlias;
  int32_t xcells, ycells, xpix, ypix;
  const char* tilesLabel;
};
class CircularSize : public CircularFixture, public ::testing::WithParamInterface<SizeCase> {};

// Only the preview runs here; it fills in the cell counts, the pixel size and the tiles label
// without building a mosaic.
TEST_P(CircularSize, FollowsTheAmountTheCellSizeAndThePreview) {
  const SizeCase& c = GetParam();
  Choose(TPattern::Rings);
  Form1->CBAntiAlias->SetChecked(c.antiAlias);
  Form1->CircAmountBar->SetPosition(c.amount);
  Circulars::PreviewCircularPattern(nullptr);
  EXPECT_EQ(XCells, c.xcells);
  EXPECT_EQ(YCells, c.ycells);
  EXPECT_EQ(xpix, c.xpix);
  EXPECT_EQ(ypix, c.ypix);
  EXPECT_EQ(Form1->Label15->Caption(), c.tilesLabel);
}

// Anti-aliasing scales the cells by 1.1. For amount 35: 38.5 rounds to 39 cells, 39 x 36 = 1404
// pixels wide, and 1404 x 0.75 = 1053 high. The rows are 39 x 0.75 = 29.25, giving 29. Amount 75
// gives 82.5, so 83 cells and 2988 x 2241 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircularSize,
    ::testing::Values(
        // 15 x 1.1 (a 32-bit float, a hair above 1.1) rounds up to 17, not to the even 16.
        SizeCase{.name = "Amount15AntiAliased", .amount = 15, .antiAlias = true, .xcells = 17, .ycells = 13,
                 .xpix = 612, .ypix = 459, .tilesLabel = "Tiles: 17 x 13 = 221"},
        SizeCase{.name = "Amount35AntiAliased", .amount = 35, .antiAlias = true, .xcells = 39, .ycells = 29,
                 .xpix = 1404, .ypix = 1053, .tilesLabel = "Tiles: 39 x 29 = 1131"},
        SizeCase{.name = "Amount75AntiAliased", .amount = 75, .antiAlias = true, .xcells = 83, .ycells = 62,
                 .xpix = 2988, .ypix = 2241, .tilesLabel = "Tiles: 83 x 62 = 5146"},
        SizeCase{.name = "Amount15Plain", .amount = 15, .antiAlias = false, .xcells = 15, .ycells = 11,
                 .xpix = 540, .ypix = 405, .tilesLabel = "Tiles: 15 x 11 = 165"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CircularFixture, SizeTextAndSuperButtonFollowTheMosaicSize) {
  // The table is sized so that slot 156 exists before the "Size" caption is written into it.
  InterfaceTexts.assign(351, "");
  InterfaceTexts[156] = "Size";
  Choose(TPattern::Rings);
  Form1->CBAntiAlias->SetChecked(true);
  Form1->CircAmountBar->SetPosition(15);
  Form1->SuperSizeBar->SetPosition(Form1->SuperSizeBar->Min());
  Circulars::PreviewCircularPattern(nullptr);
  // 612 / 1000 x 459 / 1024 x 4 = 1.097 MB.
  EXPECT_EQ(Form1->StatusBar->PanelText(3), " Size: 1.1 MB");
  // The super button is expected to show only when 1.097 MB exceeds the super-size bar, here set
  // to its minimum.
  EXPECT_EQ(Form1->SuperBtn->Visible(), 1.097 > Form1->SuperSizeBar->Position());
  // The start button takes image 3 while the super button shows and image 2 otherwise.
  EXPECT_EQ(Form1->StartBtn->ImageIndex, Form1->SuperBtn->Visible() ? 3 : 2);
}

// ---- Bars ----

struct BarsCase {
  // The last three fields are the bar positions expected after InitCircularBars, given the
  // starting positions 25, 30 and 12 set by the test.
  const char* name;
  TPattern pattern;
  int32_t amountMin, amountMax, balanceMin, balanceMax;
  int32_t amount, density, balance;
  bool angleShown;
};
class CircularBars : public CircularFixture, public ::testing::WithParamInterface<BarsCase> {};

TEST_P(CircularBars, TakeTheRangesOfThePattern) {
  const BarsCase& c = GetParam();
  // The positions are set before the pattern is chosen, so the test shows which patterns keep
  // them. Only the spiral replaces them, with 36, 48 and 20.
  Form1->CircAmountBar->SetPosition(25);
  Form1->CircDensityBar->SetPosition(30);
  Form1->CircBalanceBar->SetPosition(12);
  (c.pattern == TPattern::Rings      ? Form1->RBCircle
   : c.pattern == TPattern::Spiral   ? Form1->RBSpiral
   : c.pattern == TPattern::Hexagons ? Form1->RBHexagons
                                     : Form1->RBDiamonds)
      ->SetChecked(true);
  Circulars::InitCircularBars();
  EXPECT_EQ(Form1->CircAmountBar->Min(), c.amountMin);
  EXPECT_EQ(Form1->CircAmountBar->Max(), c.amountMax);
  EXPECT_EQ(Form1->CircBalanceBar->Min(), c.balanceMin);
  EXPECT_EQ(Form1->CircBalanceBar->Max(), c.balanceMax);
  EXPECT_EQ(Form1->CircAmountBar->Position(), c.amount);
  EXPECT_EQ(Form1->CircDensityBar->Position(), c.density);
  EXPECT_EQ(Form1->CircBalanceBar->Position(), c.balance);
  // The angle bar and its label hide only for diamonds.
  EXPECT_EQ(Form1->CircAngleBar->Visible(), c.angleShown);
  EXPECT_EQ(Form1->Label48->Visible(), c.angleShown);
}

// The cell-size bar runs 24..100 and the amount bar 4..100 on a new window.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircularBars,
    ::testing::Values(BarsCase{"Rings", TPattern::Rings, 10, 100, 1, 36, 25, 30, 12, true},
                      BarsCase{"Spiral", TPattern::Spiral, 24, 100, 4, 100, 36, 48, 20, true},
                      BarsCase{"Hexagons", TPattern::Hexagons, 24, 100, 4, 100, 25, 30, 12, true},
                      BarsCase{"Diamonds", TPattern::Diamonds, 24, 100, 4, 100, 25, 30, 12, false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Geometry ----

TEST_F(CircularFixture, RingsReachPastTheFarthestCornerAndGetDenserOutward) {
  Circulars::CircAmount = 20;
  Circulars::CircDensity = 15;  // 14 after rounding down to even
  Circulars::CircBalance = 8;
  Circulars::CircCenterPxX = Circulars::CircCenterPxY = 200;
  int32_t rings = 0;
  float w = 0;
  // The ring count and ring width come back through the two reference arguments; the width equals
  // CircAmount here.
  Circulars::ComputeRings(400, 400, rings, w);
  EXPECT_EQ(rings, 34);  // 20 x 1.2 x sqrt(2) = 33.9
  EXPECT_FLOAT_EQ(w, 20.0f);
  EXPECT_EQ(Circulars::RingSegmentCount(1, 34), 9);    // 14 x (0.449 + 7.551 / 34) = 9.39
  EXPECT_EQ(Circulars::RingSegmentCount(34, 34), 112);  // 14 x 8
  // From a corner the rings still reach the opposite one: 20 x 1.2 x 1.25 = 30 rings of 20 pixels.
  Circulars::CircCenterPxX = Circulars::CircCenterPxY = 0;
  Circulars::ComputeRings(400, 300, rings, w);
  EXPECT_EQ(rings, 30);
  // The middle of the last ring, (30 - 0.5) x 20 = 590 pixels out, lies beyond the 500-pixel
  // diagonal from (0, 0) to (400, 300).
  EXPECT_GT((rings - 0.5) * w, 500.0);
}

TEST_F(CircularFixture, AngleBarPreviewGivesEveryRingTheSameSegments) {
  Circulars::CircAmount = 20;
  Circulars::CircDensity = 15;
  Circulars::CircBalance = 8;
  // With the preview flag set, every ring gets the even density, 14, whatever its place.
  Circulars::AngleBarPreview = true;
  EXPECT_EQ(Circulars::RingSegmentCount(1, 34), 14);
  EXPECT_EQ(Circulars::RingSegmentCount(34, 34), 14);
  // A balance below s gives the outer rings fewer segments than the inner ones.
  Circulars::AngleBarPreview = false;
  Circulars::CircDensity = 10;  // s = 0.628
  Circulars::CircBalance = 1;
  // The ring-34 count is 10 x (0.628 + (1 - 0.628) x 34 / 34) = 10, the same shape as the ring
  // counts in the previous test.
  EXPECT_EQ(Circulars::RingSegmentCount(34, 34), 10);
  Circulars::CircBalance = 36;
  EXPECT_GT(Circulars::RingSegmentCount(34, 34), Circulars::RingSegmentCount(1, 34));
}

// Angles run so that x = cx + r sin a and y = cy + r cos a, making 90 degrees straight right. The
// call takes the start angle and the sweep, both as float radians, and stores the result in
// SegmentPoints[5].
TEST_F(CircularFixture, ArcExtremePointTakesTheAxisInsideTheArc) {
  // From 80 to 100 degrees the arc passes straight right (90 degrees): radius 10 from (50, 50).
  Circulars::ArcExtremePoint(50, 50, 10, float(80 * std::numbers::pi / 180), float(20 * std::numbers::pi / 180));
  EXPECT_EQ(Circulars::SegmentPoints[5], (TPoint{60, 50}));
  // From 10 to 40 degrees no axis lies inside: the middle, 25 degrees.
  Circulars::ArcExtremePoint(50, 50, 10, float(10 * std::numbers::pi / 180), float(30 * std::numbers::pi / 180));
  // 10 sin 25 is 4.2 and 10 cos 25 is 9.1, which land on 54 and 59.
  EXPECT_EQ(Circulars::SegmentPoints[5], (TPoint{54, 59}));  // 50 + 10 sin 25, 50 + 10 cos 25
}

TEST_F(CircularFixture, PointBoundsSpanTheFirstFourFiveOrSixPoints) {
  // Slot 0 is left unused, and points 1 to 6 are the ones measured.
  Circulars::SegmentPoints = {TPoint{}, {5, 9}, {3, 4}, {8, 2}, {6, 7}, {1, 12}, {10, -3}};
  // The first argument picks 4, 5 or 6 points (0-1, 2-3, 4-5), minimum when even and maximum when
  // odd; the second picks x (1) or y (2). For example, (0, 1) gives the smallest x of points 1 to
  // 4, min(5, 3, 8, 6) = 3, and (4, 2) gives the smallest y of all six, -3.
  EXPECT_EQ(Circulars::PointBounds(0, 1), 3);
  EXPECT_EQ(Circulars::PointBounds(1, 2), 9);
  EXPECT_EQ(Circulars::PointBounds(2, 1), 1);
  EXPECT_EQ(Circulars::PointBounds(3, 2), 12);
  EXPECT_EQ(Circulars::PointBounds(4, 2), -3);
  EXPECT_EQ(Circulars::PointBounds(5, 1), 10);
}

TEST_F(CircularFixture, LeftmostHexagonsAreClosedByRealPoints) {
  Circulars::CircAmount = 20;
  Circulars::CircAngle = 0;
  Circulars::CircDensity = 10;  // no jitter
  Circulars::BuildHexagonPoints(400, 300);
  // e = 1: 40 rows, 24 columns, dx = 20, dy = 450 / 38.
  EXPECT_EQ(Circulars::PatternRows, 40);
  EXPECT_EQ(Circulars::PatternCols, 24);
  // The corners run clockwise from the top: two come from the hexagon's own column and the last
  // two from column 0 of the rows below.
  const auto c = Circulars::HexagonCorners(1, 1);
  EXPECT_EQ(c[0], (TPoint{-20, -6}));  // row 1: ((1 - 2) 20, -11.84 + 5.92)
  EXPECT_EQ(c[1], (TPoint{-10, 0}));
  EXPECT_EQ(c[2], (TPoint{-10, 12}));
  EXPECT_EQ(c[3], (TPoint{-20, 18}));  // row 4: 2 x 11.84 - 5.92
  EXPECT_EQ(c[4], (TPoint{-30, 12}));  // column 0, row 3
  EXPECT_EQ(c[5], (TPoint{-30, 0}));   // column 0, row 2
  // Every hexagon of the table has six real corners.
  for (int32_t r = 1; r < Circulars::PatternRows - 2; r += 2)
    for (int32_t j = 1; j < Circulars::PatternCols; ++j)
      for (const TPoint& p : Circulars::HexagonCorners(r, j)) EXPECT_FALSE(p == TPoint{}) << r << "," << j;
}

TEST_F(CircularFixture, DiamondsAlternateTheirRowsByHalfACell) {
  Circulars::CircAmount = 10;
  Circulars::CircDensity = 10;
  Circulars::BuildDiamondPoints(400, 300);
  // c = Round(7.5) = 8: 17 point rows of 300 / 17 pixels, cells 40 pixels wide.
  EXPECT_EQ(Circulars::PatternCols, 10);
  EXPECT_EQ(Circulars::PatternRows, 17);
  // Odd rows start at the left edge: the centre x is half of a 40-pixel cell, and 300 / 17 = 17.65
  // rounds to 18, twice that 35.3 to 35.
  const auto odd = Circulars::DiamondCorners(1, 1);
  EXPECT_EQ(odd[0], (TPoint{20, 0}));
  EXPECT_EQ(odd[1], (TPoint{40, 18}));
  EXPECT_EQ(odd[2], (TPoint{20, 35}));
  EXPECT_EQ(odd[3], (TPoint{0, 18}));
  // Even rows are shifted 20 pixels right and one point row down, so their top corner is the right
  // corner of the diamond above.
  const auto even = Circulars::DiamondCorners(2, 1);
  EXPECT_EQ(even[0], (TPoint{40, 18}));
  EXPECT_EQ(even[1], (TPoint{60, 35}));
  EXPECT_EQ(even[2], (TPoint{40, 53}));
  EXPECT_EQ(even[3], (TPoint{20, 35}));
}

// ---- Masks ----

TEST_F(CircularFixture, SegmentMaskIsFilledInsideItsOutlineOnly) {
  TBitmap32 mask;
  // A diamond in a 21 x 21 box, outline 1 pixel wide.
  Circulars::BuildSegmentMask(mask, 21, 21, {{10, 0}, {20, 10}, {10, 20}, {0, 10}}, 1, {10, 10});
  EXPECT_EQ(mask.Pixel(10, 10), clBlack32);
  EXPECT_EQ(mask.Pixel(10, 1), clBlack32);
  EXPECT_EQ(mask.Pixel(10, 0), clBlack32);  // the outline belongs to the shape
  EXPECT_EQ(mask.Pixel(0, 0), clTransparentWhite32);
  EXPECT_EQ(mask.Pixel(20, 20), clTransparentWhite32);
  // The upper-left edge runs along x + y = 10: (4, 4) sums to 8 and is outside, while (6, 6) sums
  // to 12 and is inside.
  EXPECT_EQ(mask.Pixel(4, 4), clTransparentWhite32);  // just outside the upper-left edge
  EXPECT_EQ(mask.Pixel(6, 6), clBlack32);

  TBitmap32 tile(21, 21, Color32(10, 20, 30));
  // Outside the mask the tile turns white, and inside it keeps its colour.
  Circulars::MaskTile(tile, mask);
  EXPECT_EQ(tile.Pixel(0, 0), clWhite32);
  EXPECT_EQ(tile.Pixel(10, 10), Color32(10, 20, 30));

  TBitmap32 mosaic(30, 30, kBackColour);
  // At offset (5, -3), tile pixel (10, 10) lands on (15, 7). Mosaic (5, 0) maps to tile (0, 3),
  // outside the diamond, and (29, 29) maps past the tile, so both keep the background.
  Circulars::PasteMaskedTile(mosaic, tile, mask, 5, -3);
  EXPECT_EQ(mosaic.Pixel(15, 7), Color32(10, 20, 30));
  EXPECT_EQ(mosaic.Pixel(5, 0), kBackColour);
  EXPECT_EQ(mosaic.Pixel(29, 29), kBackColour);
}

// ---- The region matcher ----

TEST_F(CircularFixture, BestTileOfTheWindowWithVarietyOne) {
  WorkBitmap = TBitmap32(60, 60, Color32(45, 175, 65));  // nearest: the green tile
  // A fixed seed keeps any random choice the same between runs.
  RandSeed = 7;
  EXPECT_EQ(Circulars::MatchRegionTile(WorkBitmap, 10, 10, 20, 20), 2);
  // Regions reaching past the source are clipped; one wholly outside gets no tile.
  EXPECT_EQ(Circulars::MatchRegionTile(WorkBitmap, 50, 50, 30, 30), 2);
  EXPECT_EQ(Circulars::MatchRegionTile(WorkBitmap, 61, 10, 20, 20), 0);
  EXPECT_EQ(Circulars::MatchRegionTile(WorkBitmap, -40, 10, 20, 20), 2);
}

TEST_F(CircularFixture, ABrightRegionAboveEveryTileStillGetsARealTile) {
  // Bright levels above the brightest tile leave the window's upper end at the first position.
  Form1->QBar->SetPosition(2);
  WorkBitmap = TBitmap32(40, 40, Color32(250, 250, 250));
  // Bar 9 widens the choice, and each of the 20 draws per setting must still give a tile from 1 to
  // 5.
  for (int32_t distBar : {1, 9}) {
    Form1->DistBar->SetPosition(distBar);
    for (int32_t i = 0; i < 20; ++i) {
      const int32_t t = Circulars::MatchRegionTile(WorkBitmap, 0, 0, 40, 40);
      EXPECT_GE(t, 1);
      EXPECT_LE(t, 5);
    }
  }
  Form1->DistBar->SetPosition(1);
  EXPECT_EQ(Circulars::MatchRegionTile(WorkBitmap, 0, 0, 40, 40), 4) << "the yellow tile is nearest to white";
}

// ---- Whole runs ----

TEST_F(CircularFixture, AntiAliasingShrinksTheMosaicByOnePointOne) {
  // The mosaic is built at 612 x 459 and then shrunk by 1.1, giving 612 / 1.1 = 556.4 and 459 /
  // 1.1 = 417.3, which become 556 and 417.
  Choose(TPattern::Rings);
  Form1->CBAntiAlias->SetChecked(true);
  Form1->CircAmountBar->SetPosition(15);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(xpix, 612);
  EXPECT_EQ(ypix, 459);
  EXPECT_EQ(Result().Width(), 556);
  EXPECT_EQ(Result().Height(), 417);
  EXPECT_FALSE(Form1->Busy);
}

struct RunCase {
  const char* name;
  TPattern pattern;
  bool gapsAtTheEdges;  // the pattern leaves the background showing somewhere
};
class CircularRun : public CircularFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CircularRun, SegmentsCoverThePictureAndGapsShowTheBackColour) {
  Choose(GetParam().pattern);
  // The spiral gets a larger amount than the other patterns.
  Form1->CircAmountBar->SetPosition(GetParam().pattern == TPattern::Spiral ? 30 : 12);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_FALSE(Form1->Busy);
  ASSERT_EQ(Result().Width(), xpix);
  ASSERT_EQ(Result().Height(), ypix);
  ExpectOnlyTilesAndBackground();
  const int32_t gaps = CountColour(kBackColour);
  if (GetParam().gapsAtTheEdges)
    EXPECT_GT(gaps, 0);
  else
    EXPECT_EQ(gaps, 0) << "holes between the segments";
  // The left band of the source is red and matched by the red tile.
  EXPECT_EQ(Result().Pixel(xpix / 16, ypix / 2), ToColor(kFiveTiles[0]));
}

INSTANTIATE_TEST_SUITE_P(Cases, CircularRun,
                         ::testing::Values(RunCase{"Rings", TPattern::Rings, false},
                                           RunCase{"Spiral", TPattern::Spiral, false},
                                           RunCase{"Hexagons", TPattern::Hexagons, false},
                                           RunCase{"Diamonds", TPattern::Diamonds, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CircularFixture, TheMosaicIsTheSameForAnyNumberOfLoadingThreads) {
  // The thread count is global, so it is restored before any assertion can end the test.
  const int32_t saved = Engine::AssemblyThreads;
  // Jittered diamonds over a library of many close colours, so every draw and every paste counts.
  std::vector<Rgb> colours;
  // Channels stay in range: at i = 39 the colour is (235, 44, 151).
  for (int32_t i = 0; i < 40; ++i) colours.push_back({40 + 5 * i, 200 - 4 * i, (37 * i) % 256});
  UseLibrary(colours);
  Choose(TPattern::Diamonds);
  Form1->CircAmountBar->SetPosition(30);
  Form1->CircDensityBar->SetPosition(60);
  Form1->DistBar->SetPosition(9);
  TBitmap32 results[2];
  for (int32_t threads : {1, 4}) {
    Engine::AssemblyThreads = threads;
    // The seed is reset before each run, so both runs draw the same random choices and any
    // difference comes from the threading.
    RandSeed = 1234;
    Run();
    // Index 0 holds the one-thread result and index 1 the four-thread result.
    results[threads == 1 ? 0 : 1] = Result();
  }
  Engine::AssemblyThreads = saved;
  ASSERT_EQ(results[0].Width(), results[1].Width());
  ASSERT_EQ(results[0].Height(), results[1].Height());
  int32_t differing = 0;
  for (int32_t y = 0; y < results[0].Height(); ++y)
    for (int32_t x = 0; x < results[0].Width(); ++x) differing += results[0].Pixel(x, y) != results[1].Pixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(CircularFixture, TheSourceShowsBetweenTheSegmentsWithTheBackgroundBoxChecked) {
  Choose(TPattern::Diamonds);
  Form1->CircAmountBar->SetPosition(12);
  // The source, not the back colour, now fills what lies between the diamonds.
  Form1->CBBackCol->SetChecked(true);
  Run();
  EXPECT_EQ(CountColour(kBackColour), 0);
  // The top edge between the first diamonds shows the red band of the source.
  EXPECT_EQ(Result().Pixel(1, 1) | 0xFF000000u, ToColor(kFiveTiles[0]));
}

TEST_F(CircularFixture, TransparentPartsOfTheSourceGetTheBackColour) {
  Choose(TPattern::Hexagons);
  Form1->CircAmountBar->SetPosition(12);
  Form1->CBBackCol->SetChecked(true);
  WorkBitmap.FillRect(Rect(200, 0, 400, 300), clTransparent32);  // the right half is see-through
  // The flag is set by hand because the source was altered after the fixture painted it.
  Circulars::CircSourceHasAlpha = true;
  Run();
  // A point at 7/8 of the width falls in the see-through right half.
  EXPECT_EQ(Result().Pixel(xpix * 7 / 8, ypix / 2), kBackColour);
  EXPECT_EQ(Result().Pixel(xpix / 16, ypix / 2), ToColor(kFiveTiles[0]));
}

TEST_F(CircularFixture, SelfTilesShowPartsOfTheSource) {
  Choose(TPattern::Rings);
  Form1->CircAmountBar->SetPosition(12);
  Form1->SWVantrell->SetOn(true);
  // Pieces of 100 x 100 pixels: each lies in one band of the source.
  SelfTileCols = 4;
  SelfTileRows = 3;
  SelfTileWidth = SelfTileHeight = 100;
  Functions::CreateSelfTileLibrary();
  ASSERT_GT(LibraryIO::TileCount, 0);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(Result().Pixel(xpix / 16, ypix / 2), ToColor(kFiveTiles[0]));
  EXPECT_EQ(CountColour(ToColor(kFiveTiles[4])), 0) << "the black tile is no part of the source";
}

TEST_F(CircularFixture, CancelEndsTheRingsAndSkipsTheCentreDisc) {
  Choose(TPattern::Rings);
  Form1->CircAmountBar->SetPosition(12);
  // Sync runs on each progress update, so throwing or cancelling inside it acts at a chosen step
  // of the run.
  Form6->ProgGauge->Sync = [] {
    if (Form6->ProgGauge->Progress() == 3 && bgo) Form6->ExitForm6(nullptr);  // the Cancel button
  };
  Run();
  Form6->ProgGauge->Sync = nullptr;
  EXPECT_FALSE(bgo);
  EXPECT_TRUE(Form1->MosaicReady) << "what was placed is shown";
  EXPECT_FALSE(Form1->Busy);
  int32_t rings = 0;
  float w = 0;
  Circulars::ComputeRings(xpix, ypix, rings, w);
  // Cancelling at step 3 leaves only the first two rings placed, so the segment count is theirs
  // alone.
  EXPECT_EQ(Circulars::SegmentCount, Circulars::RingSegmentCount(1, rings) + Circulars::RingSegmentCount(2, rings));
  EXPECT_EQ(Result().Pixel(xpix / 2, ypix / 2), kBackColour) << "no centre disc";
  EXPECT_EQ(Result().Pixel(0, 0), kBackColour) << "the outer rings were passed over";
}

TEST_F(CircularFixture, CancelEndsTheHexagonsAfterTheRowsPlaced) {
  Choose(TPattern::Hexagons);
  Form1->CircAmountBar->SetPosition(12);
  Form6->ProgGauge->Sync = [] {
    if (Form6->ProgGauge->Progress() == 3 && bgo) Form6->ExitForm6(nullptr);
  };
  Run();
  Form6->ProgGauge->Sync = nullptr;
  EXPECT_TRUE(Form1->MosaicReady);
  // One row of hexagons has PatternCols - 1 cells, since the columns start at 1.
  EXPECT_EQ(Circulars::SegmentCount, Circulars::PatternCols - 1) << "only the first row of hexagons";
  // The bottom row was never reached, so it stays the background colour.
  EXPECT_EQ(Result().Pixel(xpix / 2, ypix - 1), kBackColour);
}

// A Cancel skips the remaining rings, but the passes over the whole mosaic still finish what was
// placed: they pump messages as they go, so the window redraws and answers meanwhile.
struct FinishingCase {
  const char* name;
  // A plain function pointer that switches on one finishing pass on the main form.
  void (*switchOn)(TMainFormBase& f);
  // The pumps the pass owes at least, on a mosaic of `rows` rows made of `rings` rings.
  int32_t (*owed)(int32_t rows, int32_t rings);
};
class FinishingAfterCancel : public CircularFixture, public ::testing::WithParamInterface<FinishingCase> {};

TEST_P(FinishingAfterCancel, PumpsMessagesAsItGoes) {
  Choose(TPattern::Rings);
  Form1->CircAmountBar->SetPosition(12);
  const auto [withoutThePass, withThePass] = PumpsAfterCancelBeforeAndAfter(
      [] { GetParam().switchOn(*Form1); }, [] { return Form6->ProgGauge->Progress() == 1; }, [this] { Run(); });
  ASSERT_TRUE(Form1->MosaicReady);
  EXPECT_EQ(Circulars::SegmentCount, 0) << "cancelled before the first ring";
  int32_t rings = 0;
  float w = 0;
  Circulars::ComputeRings(xpix, ypix, rings, w);
  // The height is read from the result, so with anti-aliasing it is the shrunken height.
  const int32_t owed = GetParam().owed(Result().Height(), rings);
  ASSERT_GT(owed, 0);
  // Turning the pass on must add at least the owed number of message pumps.
  EXPECT_GE(withThePass, withoutThePass + uint64_t(owed));
}

INSTANTIATE_TEST_SUITE_P(
    Passes, FinishingAfterCancel,
    ::testing::Values(
        FinishingCase{.name = "ColorizeOncePerRow",
                      .switchOn = [](TMainFormBase& f) {
                        f.CBColorize->SetChecked(true);
                        f.ColBar->SetPosition(60);
                      },
                      .owed = [](int32_t rows, int32_t) { return rows; }},
        FinishingCase{.name = "BlendOncePerRow",
                      .switchOn = [](TMainFormBase& f) {
                        f.CBBlend->SetChecked(true);
                        f.BlendBar->SetPosition(40);
                      },
                      .owed = [](int32_t rows, int32_t) { return rows; }},
        FinishingCase{.name = "TextureOncePerRow",
                      .switchOn = [](TMainFormBase& f) { UseTexture(f); },
                      .owed = [](int32_t rows, int32_t) { return rows; }},
        FinishingCase{.name = "GridLinesOncePerRing",
                      .switchOn = [](TMainFormBase& f) { f.CBShowGrid->SetChecked(true); },
                      .owed = [](int32_t, int32_t rings) { return rings - 1; }},
        // The resampler shares a band of rows out among its threads.
        FinishingCase{.name = "AntiAliasOncePer64Rows",
                      .switchOn = [](TMainFormBase& f) { f.CBAntiAlias->SetChecked(true); },
                      .owed = [](int32_t rows, int32_t) { return rows / 64; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CircularFixture, BusyIsReleasedWhenTheRunFails) {
  Choose(TPattern::Diamonds);
  Form1->CircAmountBar->SetPosition(12);
  Form6->ProgGauge->Sync = [] {
    // The exception leaves Run through the progress callback, partway through the diamonds.
    if (Form6->ProgGauge->Progress() == 2) throw std::runtime_error("out of memory");
  };
  EXPECT_THROW(Run(), std::runtime_error);
  Form6->ProgGauge->Sync = nullptr;
  EXPECT_FALSE(Form1->Busy);
  // The preview works again.
  Form1->PreViewer->Layers.clear();
  Circulars::PreviewCircularPattern(nullptr);
  // Layer 0 is rebuilt at the preview width of 400, which shows that nothing is left held after
  // the failed run.
  ASSERT_FALSE(Form1->PreViewer->Layers.empty());
  EXPECT_EQ(Form1->PreViewer->Layers[0].Bitmap.Width(), 400);
}

TEST_F(CircularFixture, AVeryWidePictureIsColorizedToo) {
  Choose(TPattern::Hexagons);
  Form1->CircAmountBar->SetPosition(12);
  PreviewWidth = 400;
  PreviewHeight = 36;  // five columns of blocks, Round(0.09 x 5) = 0 rows
  PaintSource(400, 36);
  WorkBitmap.FillRect(Rect(0, 0, 400, 36), Color32(40, 40, 220));  // the whole source is blue
  Form1->CBColorize->SetChecked(true);
  // Bar 100 colorizes fully toward the source colour.
  Form1->ColBar->SetPosition(100);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  // Fully colorized toward the blue source: no pixel keeps a tile's own colour.
  const TColor32 p = Result().Pixel(xpix / 2, ypix / 2);
  // Blue above 150 and red below 100 show the blue source won over the tiles' own colours.
  EXPECT_GT(BlueComponent(p), 150) << std::hex << p;
  EXPECT_LT(RedComponent(p), 100) << std::hex << p;
}

TEST_F(CircularFixture, GridLinesAreDrawnInTheGridColour) {
  Choose(TPattern::Rings);
  Form1->CircAmountBar->SetPosition(12);
  Form1->CBShowGrid->SetChecked(true);
  Form1->GridShape->SetBrushColor(Color32ToWinColor(Color32(0, 255, 0)));
  // The grid lines are 3 pixels thick, so the probe on the circle's centre line hits grid colour
  // despite rounding.
  Form1->GridThickSpin->SetValue(3);
  Run();
  // The first ring's circle passes straight below the centre at half a ring width.
  int32_t rings = 0;
  float w = 0;
  Circulars::ComputeRings(xpix, ypix, rings, w);
  // The first ring's circle lies half a ring width from the centre, and directly below it that is
  // centre y + 0.5 w, rounded.
  const int32_t y = int32_t(Round(Circulars::CircCenterPxY + 0.5 * w));
  EXPECT_EQ(Result().Pixel(int32_t(Circulars::CircCenterPxX), y), Color32(0, 255, 0));
}

}  // namespace
