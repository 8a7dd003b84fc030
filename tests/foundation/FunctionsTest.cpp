// Tile effects, chroma key, mask variants, cell positions, the single-cell tile and the self-tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorMath.h"
#include "foundation/FoundationState.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// A main window of its own for each test, with the shared geometry reset.
class FunctionsTest : public ::testing::Test {
 protected:
  // Each test starts from reset shared state and a new form that Form1 points at, since the
  // functions under test read their settings from Form1's controls; the 4 x 4 grid of 20-pixel
  // cells on a 1000 x 1000 picture is the default geometry that tests then override.
  void SetUp() override {
    ResetFoundationState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    CellWidth = CellHeight = 20;
    XCells = YCells = 4;
    xpix = ypix = 1000;
  }
  // Form1 is cleared before form_ is destroyed, so the global never points at a freed form between
  // tests.
  void TearDown() override { Form1 = nullptr; }

  std::unique_ptr<TMainFormBase> form_;
};

// Builds a w x h bitmap filled with the single colour c, so any interior pixel stands for the
// whole result.
TBitmap32 Uniform(int w, int h, TColor32 c) { return TBitmap32(w, h, c); }

// ---- Blend and colorize -------------------------------------------------------------------------

struct StrengthCase {
  // Bar value written to BlendPct or ColorizePct before the call.
  int32_t pct;
  // Value every colour channel of the checked pixel must have afterwards.
  int32_t expected;
};

class BlendStrength : public FunctionsTest, public ::testing::WithParamInterface<StrengthCase> {};

// With a black source and a white tile the result is 255 * (100 - pct) / 100. The .5 cases round
// half to even: pct 10 gives 229.5, which becomes 230, and pct 30 gives 178.5, which becomes 178.
// The loop checks both bitmaps, because the tile ends up holding the same blended pixels as the
// source.
TEST_P(BlendStrength, WhiteTileOverBlackSourceGivesTheRoundedWeight) {
  BlendPct = GetParam().pct;
  TBitmap32 source = Uniform(6, 5, clBlack32);
  TBitmap32 tile = Uniform(6, 5, clWhite32);
  Functions::BlendTile(source, tile);
  const int32_t v = GetParam().expected;
  for (const TBitmap32* b : {&source, &tile}) {
    ASSERT_EQ(b->Width(), 6);
    EXPECT_EQ(b->Pixel(3, 2), Color32(uint8_t(v), uint8_t(v), uint8_t(v), 255)) << "BlendPct " << GetParam().pct;
  }
}

// Each case is named PctN after its bar value, so a failing strength shows in the test name.
INSTANTIATE_TEST_SUITE_P(Cases, BlendStrength,
                         ::testing::Values(StrengthCase{0, 255}, StrengthCase{10, 230}, StrengthCase{30, 178},
                                           StrengthCase{50, 128}, StrengthCase{70, 76}, StrengthCase{100, 0}),
    [](const auto& info) { return "Pct" + std::to_string(info.param.pct); });

// BlendPct 0 takes the tile colour fully, yet the alpha stays 200, the smaller of 200 and 255.
// Pixel (6, 6) lies outside the 4 x 4 tile and keeps the source colour, and the tile comes back at
// the source's width of 8.
TEST_F(FunctionsTest, BlendKeepsTheSmallerAlphaAndSkipsPixelsTheTileLacks) {
  BlendPct = 0;
  TBitmap32 source = Uniform(8, 8, Color32(10, 20, 30, 200));
  TBitmap32 tile = Uniform(4, 4, Color32(200, 100, 50, 255));
  Functions::BlendTile(source, tile);
  EXPECT_EQ(source.Pixel(1, 1), Color32(200, 100, 50, 200));
  EXPECT_EQ(source.Pixel(6, 6), Color32(10, 20, 30, 200));  // beyond the tile: untouched
  EXPECT_EQ(tile.Width(), 8);                               // the tile receives the blended source part
}

class ColorizeStrength : public FunctionsTest, public ::testing::WithParamInterface<StrengthCase> {};

// With CBUseLum off, a white source over a black tile gives 255 * pct / 100, rounded half to even:
// 50 gives 127.5, which becomes 128, and 90 gives 229.5, which becomes 230. The loop runs both
// directions. The flag picks which bitmap receives the result, and the other must keep its
// original colour.
TEST_P(ColorizeStrength, WhiteSourceOverBlackTileInSinglePrecision) {
  ColorizePct = GetParam().pct;
  Form1->CBUseLum->SetChecked(false);
  for (bool toTile : {true, false}) {
    TBitmap32 source = Uniform(12, 10, clWhite32);
    TBitmap32 tile = Uniform(12, 10, clBlack32);
    Functions::ColorizeTile(source, tile, toTile);
    const TBitmap32& result = toTile ? tile : source;
    const TBitmap32& other = toTile ? source : tile;
    const uint8_t v = uint8_t(GetParam().expected);
    EXPECT_EQ(result.Pixel(5, 5), Color32(v, v, v, 255)) << "ColorizePct " << GetParam().pct;
    EXPECT_EQ(other.Pixel(5, 5), toTile ? clWhite32 : clBlack32);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorizeStrength,
                         ::testing::Values(StrengthCase{0, 0}, StrengthCase{50, 128}, StrengthCase{90, 230},
                                           StrengthCase{100, 255}),
    [](const auto& info) { return "Pct" + std::to_string(info.param.pct); });

// With CBUseLum on and full strength, the tile takes the red source's hue and saturation but keeps
// the gray tile's own lightness. The empty viewer picture is asserted first, so the call is shown
// not to need a loaded result view.
TEST_F(FunctionsTest, ColorizeKeepingLightnessWorksWithAnEmptyResultView) {
  ColorizePct = 100;
  Form1->CBUseLum->SetChecked(true);
  ASSERT_TRUE(Form1->Viewer32->Picture.Empty());
  TBitmap32 source = Uniform(40, 40, Color32(255, 0, 0));
  TBitmap32 tile = Uniform(40, 40, Color32(128, 128, 128));
  Functions::ColorizeTile(source, tile, true);
  float h, s, l, h0, s0, l0;
  ColorMath::RGBToHSL(tile.Pixel(20, 20), h, s, l);
  ColorMath::RGBToHSL(Color32(128, 128, 128), h0, s0, l0);
  EXPECT_NEAR(h, 0.0f, 0.01f);  // the hue of the red source
  EXPECT_GT(s, 0.9f);
  EXPECT_NEAR(l, l0, 0.01f);     // the lightness of the gray tile
}

// ColBar 100 of 255 mixes about 100/255 of white over black, giving a red near 100. With the last
// argument false the source afterwards equals the tile. With true, the second call leaves the blue
// source untouched.
TEST_F(FunctionsTest, GrayColorizeMixesByTheBarPositionAndHandsTheTileBack) {
  ColBlurRadius = 2;
  ColBlurScaled = 2;
  Form1->ColBar->SetPosition(100);
  TBitmap32 source = Uniform(16, 16, clWhite32);
  TBitmap32 tile = Uniform(16, 16, clBlack32);
  Functions::ColorizeTileGray(source, tile, false);
  // 100 / 255 of white over black.
  EXPECT_NEAR(RedComponent(tile.Pixel(8, 8)), 100, 1);
  EXPECT_EQ(source.Pixel(8, 8), tile.Pixel(8, 8));

  TBitmap32 kept = Uniform(16, 16, Color32(0, 0, 255));
  TBitmap32 tile2 = Uniform(16, 16, clBlack32);
  Functions::ColorizeTileGray(kept, tile2, true);
  EXPECT_EQ(kept.Pixel(0, 0), Color32(0, 0, 255));
}

// ---- Crop and correction ------------------------------------------------------------------------

// Each pixel tells its own coordinates.
TBitmap32 CoordinatePicture(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color32(uint8_t(x & 255), uint8_t(y & 255), uint8_t((x >> 8) | ((y >> 8) << 4))));
  return b;
}

// Inverse of CoordinatePicture: rebuilds x and y from the low byte in red or green and the high
// bits in the matching half of blue.
void DecodeCoordinates(TColor32 c, int& x, int& y) {
  x = RedComponent(c) | ((BlueComponent(c) & 15) << 8);
  y = GreenComponent(c) | ((BlueComponent(c) >> 4) << 8);
}

// shape is the cell aspect width / height; w, h, left and top give the expected crop size and its
// origin in the original picture.
struct CropCase {
  float shape;
  int w, h, left, top;
};

class CropShape : public FunctionsTest, public ::testing::WithParamInterface<CropCase> {};

// The corner pixels are decoded to prove which part of the picture survived. For 800 x 600 at
// shape 1, the largest centred square is 600 x 600 at left (800 - 600) / 2 = 100. Shape 2 gives
// 800 x 400 at top 100, and 4/3 matches the picture, so nothing is cut.
TEST_P(CropShape, KeepsTheCentredRectangleOfTheCellShape) {
  const CropCase c = GetParam();
  CellShape = c.shape;
  TBitmap32 b = CoordinatePicture(800, 600);
  Functions::CropToCellShape(b);
  ASSERT_EQ(b.Width(), c.w);
  ASSERT_EQ(b.Height(), c.h);
  int x, y;
  DecodeCoordinates(b.Pixel(0, 0), x, y);
  EXPECT_EQ(x, c.left);
  EXPECT_EQ(y, c.top);
  DecodeCoordinates(b.Pixel(c.w - 1, c.h - 1), x, y);
  EXPECT_EQ(x, c.left + c.w - 1);
  EXPECT_EQ(y, c.top + c.h - 1);
}

// The name uses the first four characters of the shape, such as 1.33 for 4/3, followed by the
// expected size.
INSTANTIATE_TEST_SUITE_P(Cases, CropShape,
                         ::testing::Values(CropCase{1.0f, 600, 600, 100, 0}, CropCase{2.0f, 800, 400, 0, 100},
                                           CropCase{0.5f, 300, 600, 250, 0}, CropCase{4.0f / 3.0f, 800, 600, 0, 0}),
    [](const auto& info) {
      const auto& c = info.param;
      return "Shape" + TestSupport::RowName(std::to_string(c.shape).substr(0, 4)) + "_" + std::to_string(c.w) + "x" +
             std::to_string(c.h);
    });

// With every bar at zero the pixel must come back unchanged. BrgtBar 10 adds 10 % of 255 = 25.5.
// Alpha comes out 255 unless SourceHasAlpha is set, in which case the original 120 is kept.
TEST_F(FunctionsTest, CorrectionLeavesThePictureAloneAtZeroAndChangesItOtherwise) {
  const TColor32 c = Color32(100, 150, 200, 120);
  TBitmap32 b = Uniform(4, 4, c);
  Functions::AdjustBrightnessContrastSaturation(b);
  EXPECT_EQ(b.Pixel(1, 1), c);

  Form1->BrgtBar->SetPosition(10);
  Functions::AdjustBrightnessContrastSaturation(b);
  const TColor32 d = b.Pixel(1, 1);
  EXPECT_EQ(RedComponent(d), 126);  // 100 + 25.5, rounded to even
  EXPECT_EQ(AlphaComponent(d), 255);  // no alpha channel travels without one in the source

  SourceHasAlpha = true;
  TBitmap32 a = Uniform(4, 4, c);
  Functions::AdjustBrightnessContrastSaturation(a);
  EXPECT_EQ(AlphaComponent(a.Pixel(1, 1)), 120);
}

struct BcsCase {
  // Bar values passed straight to ColorMath::AdjustBCS, each in percent, with in and out giving
  // the expected pixel mapping.
  int32_t brightness, contrast, saturation;
  TColor32 in, out;
};

// Tests the colour formula alone, so no form or fixture is needed.
class BrightnessContrastSaturation : public ::testing::TestWithParam<BcsCase> {};

TEST_P(BrightnessContrastSaturation, Formula) {
  const BcsCase c = GetParam();
  TBitmap32 b = Uniform(2, 2, c.in);
  ColorMath::AdjustBCS(b, c.brightness, c.contrast, c.saturation);
  EXPECT_EQ(b.Pixel(0, 0), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrightnessContrastSaturation,
    ::testing::Values(BcsCase{0, 0, 0, Color32(1, 2, 3), Color32(1, 2, 3)},
                      BcsCase{50, 0, 0, Color32(100, 200, 0), Color32(228, 255, 128)},    // +127.5
                      BcsCase{-50, 0, 0, Color32(100, 200, 255), Color32(0, 72, 128)},    // -127.5
                      BcsCase{0, 50, 0, Color32(200, 128, 56), Color32(236, 128, 20)},    // x1.5 about 128
                      BcsCase{0, -50, 0, Color32(0, 128, 255), Color32(64, 128, 192)},    // x0.5 about 128
                      BcsCase{0, 0, -100, Color32(255, 0, 0), Color32(60, 60, 60)},       // gray = intensity
                      BcsCase{0, 0, 100, Color32(100, 120, 110), Color32(86, 126, 106)}),
    [](const auto& info) {
      const auto& c = info.param;
      return TestSupport::RowName("Brightness " + std::to_string(c.brightness) + " Contrast " + std::to_string(c.contrast) +
                                  " Saturation " + std::to_string(c.saturation));
    });  // twice from gray

// ---- Colour formulas ----------------------------------------------------------------------------

TEST(ColorMath, RGBToHSLInvertsHSLToColor) {
  // Colours made by HSLToColor are read back with RGBToHSL, and the tolerances allow for the 8-bit
  // rounding in between. A gray must give exactly zero hue and saturation and a lightness of
  // 77/255.
  struct HslCase { float h, s, l; };
  const HslCase cases[] = {{0.0f, 1.0f, 0.5f}, {1.0f / 3.0f, 1.0f, 0.5f}, {0.6f, 0.5f, 0.4f}, {0.95f, 0.8f, 0.7f}};
  for (const HslCase& c : cases) {
    const TColor32 colour = WinColorToColor32(Support::HSLToColor(c.h, c.s, c.l));
    float h, s, l;
    ColorMath::RGBToHSL(colour, h, s, l);
    EXPECT_NEAR(h, c.h, 0.005f);
    EXPECT_NEAR(s, c.s, 0.01f);
    EXPECT_NEAR(l, c.l, 0.005f);
  }
  float h, s, l;
  ColorMath::RGBToHSL(Color32(77, 77, 77), h, s, l);  // gray: hue 0, saturation 0
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_NEAR(l, 77.0f / 255.0f, 1e-6f);
}

// ---- Chroma key ---------------------------------------------------------------------------------

// A dark, fully saturated colour of the given hue, as the key tests mark only L < 0.2 and S > 0.3.
TColor32 DarkHue(float hue) { return WinColorToColor32(Support::HSLToColor(hue, 1.0f, 0.15f)); }

// hueBar and tolBar are bar positions, hue is the test colour's hue in 0..1, and marked says
// whether the mask pixel must stay white.
struct HueCase {
  int32_t hueBar, tolBar;
  float hue;
  bool marked;
};

class ChromaKeyHue : public FunctionsTest, public ::testing::WithParamInterface<HueCase> {};

// The ASSERT checks that the 8-bit colour really carries the intended hue, so a failure points at
// the key window and not at rounding. The mask starts white, and an unmarked pixel must turn
// transparent.
TEST_P(ChromaKeyHue, MarksTheHuesInsideTheWindow) {
  const HueCase c = GetParam();
  Form1->HueBar->SetPosition(c.hueBar);
  Form1->TolBar->SetPosition(c.tolBar);
  Form1->FthrBar->SetPosition(0);
  const TColor32 colour = DarkHue(c.hue);
  float h, s, l;
  ColorMath::RGBToHSL(colour, h, s, l);
  ASSERT_NEAR(h, c.hue, 0.005f);
  TBitmap32 tile = Uniform(3, 3, colour);
  TBitmap32 mask(3, 3, clWhite32);
  Functions::BuildChromaKeyMask(tile, mask);
  EXPECT_EQ(mask.Pixel(1, 1), c.marked ? clWhite32 : clTransparent32)
      << "HueBar " << c.hueBar << " TolBar " << c.tolBar << " hue " << c.hue;
}

// At HueBar 0 the cases bracket the window from both sides: 0.04 and 0.96 are inside, 0.06 and
// 0.94 outside, so the window reaches across the 0/1 seam. The other positions sit at their bar
// values over 360: 100/360 is 0.2778, 120/360 is 1/3, and 18/360 is 0.05.
INSTANTIATE_TEST_SUITE_P(Cases, ChromaKeyHue,
                         ::testing::Values(HueCase{0, 30, 0.96f, true}, HueCase{0, 30, 0.04f, true},
                                           HueCase{0, 30, 0.06f, false}, HueCase{0, 30, 0.94f, false},
                                           HueCase{0, 30, 0.0f, true}, HueCase{0, 30, 0.5f, false},
                                           HueCase{100, 30, 0.2778f, true}, HueCase{100, 30, 0.22f, false},
                                           // A tolerance of 0 is an exact match, not the whole circle.
                                           HueCase{0, 0, 0.0f, true}, HueCase{0, 0, 0.04f, false},
                                           HueCase{0, 0, 0.5f, false}, HueCase{0, 0, 0.96f, false},
                                           HueCase{120, 0, 1.0f / 3.0f, true}, HueCase{120, 0, 0.3f, false},
                                           // A window starting exactly at 0 does not wrap round.
                                           HueCase{18, 30, 0.05f, true}, HueCase{18, 30, 0.5f, false}),
    [](const auto& info) {
      // The hue is written as a whole number by multiplying by 10000 and rounding, for example
      // 0.2778 becomes 2778, because a test name cannot contain a decimal point.
      const auto& c = info.param;
      return "HueBar" + std::to_string(c.hueBar) + "_TolBar" + std::to_string(c.tolBar) + "_Hue" +
             std::to_string(int(c.hue * 10000 + 0.5f));
    });

TEST_F(FunctionsTest, ChromaKeyAlsoTestsLightnessAndSaturation) {
  Form1->HueBar->SetPosition(0);
  Form1->TolBar->SetPosition(30);
  Form1->FthrBar->SetPosition(0);
  TBitmap32 tile(3, 1);
  tile.SetPixel(0, 0, DarkHue(0.0f));                                          // marked
  tile.SetPixel(1, 0, WinColorToColor32(Support::HSLToColor(0.0f, 1.0f, 0.5f)));   // too light
  tile.SetPixel(2, 0, WinColorToColor32(Support::HSLToColor(0.0f, 0.2f, 0.15f)));  // too gray
  TBitmap32 mask(3, 1);
  Functions::BuildChromaKeyMask(tile, mask);
  EXPECT_EQ(mask.Pixel(0, 0), clWhite32);
  EXPECT_EQ(mask.Pixel(1, 0), clTransparent32);
  EXPECT_EQ(mask.Pixel(2, 0), clTransparent32);

  // The inverted key wants light pixels: L > 1 - LumBar / 100.
  TBitmap32 light(2, 1);
  light.SetPixel(0, 0, WinColorToColor32(Support::HSLToColor(0.0f, 1.0f, 0.9f)));
  light.SetPixel(1, 0, DarkHue(0.0f));
  TBitmap32 inverted(2, 1);
  Functions::BuildInvertedChromaKeyMask(light, inverted);
  EXPECT_EQ(inverted.Pixel(0, 0), clWhite32);
  EXPECT_EQ(inverted.Pixel(1, 0), clTransparent32);
}

// In gray mode the key compares the blue channel only; red and green at 255 change nothing. LumBar
// 20 gives 51 = 20 % of 255, and the strict comparison marks blue 52 but not blue 51. LumBar 80
// inverts the test, so blue 50 is marked and 52 is not.
TEST_F(FunctionsTest, GrayKeyComparesTheBlueChannel) {
  Form1->CBGray->SetChecked(true);
  Form1->LumBar->SetPosition(20);  // 51
  Form1->FthrBar->SetPosition(0);
  TBitmap32 tile(2, 1);
  tile.SetPixel(0, 0, Color32(0, 0, 52));
  tile.SetPixel(1, 0, Color32(255, 255, 51));
  TBitmap32 mask(2, 1), inverted(2, 1);
  Functions::BuildChromaKeyMask(tile, mask);
  EXPECT_EQ(mask.Pixel(0, 0), clWhite32);
  EXPECT_EQ(mask.Pixel(1, 0), clTransparent32);
  Form1->LumBar->SetPosition(80);  // inverted: blue below 51
  tile.SetPixel(1, 0, Color32(255, 255, 50));
  Functions::BuildInvertedChromaKeyMask(tile, inverted);
  EXPECT_EQ(inverted.Pixel(0, 0), clTransparent32);
  EXPECT_EQ(inverted.Pixel(1, 0), clWhite32);
}

// 0x0000FF is red in the Windows colour order used for the brush. The 2 x 2 tile is centred in the
// 6 x 6 mask at offset (6 - 2) / 2 = 2, covering pixels 2 and 3. Everything around it becomes
// transparent even though the mask started white.
TEST_F(FunctionsTest, MaskLargerThanTheTileCentresIt) {
  Form1->CBSelected->SetChecked(true);
  Form1->ChromaKey->SetBrushColor(0x0000FF);  // red as a window colour
  Form1->TolBar->SetPosition(0);
  Form1->FthrBar->SetPosition(0);
  TBitmap32 tile = Uniform(2, 2, Color32(255, 0, 0));
  TBitmap32 mask(6, 6, clWhite32);
  Functions::BuildChromaKeyMask(tile, mask);
  EXPECT_EQ(mask.Pixel(2, 2), clWhite32);
  EXPECT_EQ(mask.Pixel(3, 3), clWhite32);
  EXPECT_EQ(mask.Pixel(1, 1), clTransparent32);
  EXPECT_EQ(mask.Pixel(4, 4), clTransparent32);
}

struct MatchCase {
  // Per-channel tolerance, taken from TolBar.
  int32_t tol;
  TColor32 colour;
  bool match;
};

class ColorsMatchTolerance : public FunctionsTest, public ::testing::WithParamInterface<MatchCase> {};

// The tolerance is inclusive on every channel: at 5, channels off by exactly 5 match, while blue
// 206 or red 94, each off by 6, fail.
TEST_P(ColorsMatchTolerance, EachChannelWithinTheTolerance) {
  Form1->TolBar->SetPosition(GetParam().tol);
  EXPECT_EQ(Functions::ColorsMatch(GetParam().colour, Color32(100, 150, 200)), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorsMatchTolerance,
                         ::testing::Values(MatchCase{0, Color32(100, 150, 200), true},
                                           MatchCase{0, Color32(101, 150, 200), false},
                                           MatchCase{0, Color32(100, 150, 199), false},
                                           MatchCase{5, Color32(105, 145, 205), true},
                                           MatchCase{5, Color32(100, 150, 206), false},
                                           MatchCase{5, Color32(94, 150, 200), false}),
    [](const auto& info) {
      const auto& c = info.param;
      return TestSupport::RowName("Tolerance " + std::to_string(c.tol) + " RGB " + std::to_string(RedComponent(c.colour)) + " " +
                                  std::to_string(GreenComponent(c.colour)) + " " + std::to_string(BlueComponent(c.colour)));
    });

// The copy taken before the calls is the reference for the first call, which must change nothing
// while CBChroma is unchecked. Once it is checked, the dark red pixel inside the key window gets
// alpha 0 and the light gray one stays opaque.
TEST_F(FunctionsTest, ApplyingTheKeyMakesMarkedPixelsTransparentOnlyWhileChromaIsChecked) {
  Form1->HueBar->SetPosition(0);
  Form1->TolBar->SetPosition(30);
  Form1->FthrBar->SetPosition(0);
  TBitmap32 tile(2, 1);
  tile.SetPixel(0, 0, DarkHue(0.0f));
  tile.SetPixel(1, 0, Color32(200, 200, 200));
  const TBitmap32 original = tile;

  Functions::ApplyTileMaskInPlace(tile);
  EXPECT_EQ(tile.Pixel(0, 0), original.Pixel(0, 0));
  EXPECT_EQ(tile.Pixel(1, 0), original.Pixel(1, 0));

  Form1->CBChroma->SetChecked(true);
  Functions::ApplyTileMaskInPlace(tile);
  EXPECT_EQ(AlphaComponent(tile.Pixel(0, 0)), 0);
  EXPECT_EQ(AlphaComponent(tile.Pixel(1, 0)), 255);
}

// With ShadeSize 0 the shade is exactly the 10-pixel cell width. The keyed first column becomes
// transparent in the tile and light (red 255) in the shade, while the opaque rest of the tile
// gives a shade of red 0.
TEST_F(FunctionsTest, ApplyTileMaskAlsoBuildsTheShadeOfTheCell) {
  Form1->CBChroma->SetChecked(true);
  Form1->HueBar->SetPosition(0);
  Form1->TolBar->SetPosition(30);
  Form1->FthrBar->SetPosition(0);
  CellWidth = CellHeight = 10;
  ShadeSize = 0;
  TBitmap32 tile = Uniform(10, 10, Color32(200, 200, 200));
  for (int y = 0; y < 10; ++y) tile.SetPixel(0, y, DarkHue(0.0f));
  TBitmap32 shade;
  Functions::ApplyTileMask(tile, shade);
  ASSERT_EQ(shade.Width(), 10);
  EXPECT_EQ(AlphaComponent(tile.Pixel(0, 5)), 0);
  // Under the opaque part of the tile the shade is dark, under the keyed column light.
  EXPECT_EQ(RedComponent(shade.Pixel(5, 5)), 0);
  EXPECT_EQ(RedComponent(shade.Pixel(0, 5)), 255);
}

// The 10 x 8 tile gives a 26 x 24 shade, a margin of 8 pixels on every side for ShadeSize 2 and
// ShadeDepth 1. The tile centre (5, 4) shifted by 9 lands on (14, 13). In OverlayMode a fully
// transparent tile leaves that spot nearly clear.
TEST_F(FunctionsTest, ShadeHasTheMarginAndFollowsTheTilesOpacity) {
  ShadeSize = 2;
  ShadeDepth = 1;
  TBitmap32 tile = Uniform(10, 8, clWhite32);
  TBitmap32 shade;
  Functions::MakeShadeBitmap(shade, tile);
  EXPECT_EQ(shade.Width(), 26);
  EXPECT_EQ(shade.Height(), 24);
  // Under the middle of the tile (offset 4 * 2 + 1) the shade is dark and strong; far off it fades.
  EXPECT_LT(RedComponent(shade.Pixel(14, 13)), 40);
  EXPECT_GT(AlphaComponent(shade.Pixel(14, 13)), 200);
  EXPECT_LT(AlphaComponent(shade.Pixel(0, 0)), 20);

  OverlayMode = true;
  TBitmap32 clear = Uniform(10, 8, clTransparentWhite32);
  Functions::MakeShadeBitmap(shade, clear);
  EXPECT_LT(AlphaComponent(shade.Pixel(14, 13)), 20);  // a transparent tile casts no shade
}

// ---- Mask variants ------------------------------------------------------------------------------

TEST_F(FunctionsTest, BothMaskBoxesGive625VariantsAfterThePlainCopy) {
  // The expected variants are laid out as 25 blocks of 25. Within a block, the angle steps from
  // AngBar1 to AngBar2 in 24 equal steps, so variant 13 sits halfway. Each new block lowers the
  // scale by 50/24 percent. The asserted AngBar3 of 50 therefore ends the last block at 0.5.
  Form1->CBRotMask->SetChecked(true);
  Form1->CBResizeMask->SetChecked(true);
  ASSERT_EQ(Form1->AngBar3->Position(), 50);
  const int32_t a1 = Form1->AngBar1->Position(), a2 = Form1->AngBar2->Position();
  EXPECT_EQ(Functions::MaskVariantCount(), 625);

  struct VariantCase { int32_t variant; float angle, scale; };
  const VariantCase cases[] = {{1, float(a1), 1.0f},
                               {25, float(a2), 1.0f},
                               {26, float(a1), float((-50.0 / 24 + 100) / 100)},
                               {13, float(a1 + 12 * (a2 - a1) / 24.0), 1.0f},
                               {625, float(a2), 0.5f}};
  for (const VariantCase& c : cases) {
    float angle, scale;
    Functions::MaskVariantTransform(c.variant, angle, scale);
    EXPECT_FLOAT_EQ(angle, c.angle) << "variant " << c.variant;
    EXPECT_FLOAT_EQ(scale, c.scale) << "variant " << c.variant;
  }

  // The pictures: the left half of the mask white, the right half black.
  Form1->AngBar1->SetPosition(0);
  Form1->AngBar2->SetPosition(90);
  TBitmap32 mask(40, 40, clBlack32);
  mask.FillRect(Rect(0, 0, 20, 40), clWhite32);
  std::vector<TBitmap32> variants;
  // The result holds 626 pictures: index 0 is the plain copy of the mask, followed by the 625
  // transformed variants.
  Functions::TransformMask(variants, mask, true, true, true);
  ASSERT_EQ(variants.size(), 626u);
  EXPECT_EQ(variants[0].Pixel(5, 5), clWhite32);
  EXPECT_EQ(variants[0].Pixel(35, 5), clBlack32);
  // Variant 1: angle 0, scale 1, the mask as it was inside its border.
  EXPECT_EQ(variants[1].Pixel(10, 20), clWhite32);
  EXPECT_EQ(variants[1].Pixel(30, 20), clBlack32);
  // Variant 625: turned a quarter counter-clockwise (left half to the bottom) at half size.
  const TBitmap32& last = variants[625];
  EXPECT_EQ(last.Pixel(20, 26), clWhite32);
  EXPECT_EQ(last.Pixel(20, 13), clBlack32);
  EXPECT_EQ(last.Pixel(3, 3), Color32(255, 255, 255, 0));  // outside: white with the white fill

  std::vector<TBitmap32> black;
  // With the first flag false the area outside the turned picture becomes transparent black
  // instead of transparent white.
  Functions::TransformMask(black, mask, false, true, true);
  EXPECT_EQ(black[625].Pixel(3, 3), Color32(0, 0, 0, 0));

  // With both of the last two flags false the list comes back empty, even though it already held
  // variants.
  Functions::TransformMask(variants, mask, true, false, false);
  EXPECT_TRUE(variants.empty());
}

TEST_F(FunctionsTest, OneMaskBoxGives25Variants) {
  // With one box checked there are 25 variants along a single axis. Resize alone ends at scale 0.5
  // with angle 0; rotation alone ends at AngBar2 with scale 1.
  Form1->CBResizeMask->SetChecked(true);
  EXPECT_EQ(Functions::MaskVariantCount(), 25);
  float angle, scale;
  Functions::MaskVariantTransform(25, angle, scale);
  EXPECT_FLOAT_EQ(angle, 0.0f);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  Form1->CBResizeMask->SetChecked(false);
  Form1->CBRotMask->SetChecked(true);
  EXPECT_EQ(Functions::MaskVariantCount(), 25);
  Functions::MaskVariantTransform(25, angle, scale);
  EXPECT_FLOAT_EQ(angle, float(Form1->AngBar2->Position()));
  EXPECT_FLOAT_EQ(scale, 1.0f);
}

// ---- Cell positions -----------------------------------------------------------------------------

TEST_F(FunctionsTest, CellsSitOnTheGridWithoutRandomness) {
  // CellPositions is indexed from 1, so at least 21 entries are needed for 20 cells. Numbering
  // runs down each column first, with cell n = (j - 1) * 4 + k. RandSeed is set but CBRandom is
  // off, so every cell must sit exactly on the 20-pixel grid.
  XCells = 5;
  YCells = 4;
  CellWidth = CellHeight = 20;
  TileMultiplier = 1.0f;
  xpix = 100;
  ypix = 80;
  RandSeed = 99;
  Functions::BuildCellPositions();
  ASSERT_GE(CellPositions.size(), 21u);
  int n = 0;
  for (int j = 1; j <= 5; ++j)
    for (int k = 1; k <= 4; ++k) {
      ++n;
      EXPECT_EQ(CellPositions[size_t(n)].X, 20 * (j - 1)) << "cell " << n;
      EXPECT_EQ(CellPositions[size_t(n)].Y, 20 * (k - 1)) << "cell " << n;
    }
}

TEST_F(FunctionsTest, TileMultiplierAndDensitySetTheGridStep) {
  // CellWidth 30 over TileMultiplier 1.5 gives a base cell of 20. With RandomIntensity 0 there is
  // no displacement, so cell 9 (column 3, row 1 in the numbering down columns) sits at 2 * 16 = 32
  // on both axes.
  XCells = 3;
  YCells = 3;
  CellWidth = 30;
  CellHeight = 30;
  TileMultiplier = 1.5f;  // base cell 20 x 20
  Form1->CBRandom->SetChecked(true);
  RandomIntensity = 0;
  RandomDensity = 25;  // step 20 * 100 / 125 = 16
  Functions::BuildCellPositions();
  EXPECT_EQ(CellPositions[9].X, 32);
  EXPECT_EQ(CellPositions[9].Y, 32);
}

TEST_F(FunctionsTest, FullShiftMovesOddRowsOfWideCellsByHalfABaseCell) {
  // With the ShiftBar at its maximum and wide cells of shape 1.5, the first and third rows (odd k)
  // move right by 15, half of CellWidth 30. Y stays on the 20-pixel row step.
  XCells = 4;
  YCells = 4;
  CellShape = 1.5f;
  CellWidth = 30;
  CellHeight = 20;
  Form1->ShiftBar->SetPosition(Form1->ShiftBar->Max());
  Functions::BuildCellPositions();
  int n = 0;
  for (int j = 1; j <= 4; ++j)
    for (int k = 1; k <= 4; ++k) {
      ++n;
      EXPECT_EQ(CellPositions[size_t(n)].X, 30 * (j - 1) + (k % 2 == 1 ? 15 : 0)) << "cell " << n;
      EXPECT_EQ(CellPositions[size_t(n)].Y, 20 * (k - 1)) << "cell " << n;
    }
}

TEST_F(FunctionsTest, FullShiftMovesOddColumnsOfTallCellsDown) {
  // With tall cells of shape 0.5, cell 1 (column 1, row 1) moves down by 20, half of CellHeight
  // 40. Cell 3, in column 2, stays at 0, and no X changes.
  XCells = 2;
  YCells = 2;
  CellWidth = 20;
  CellHeight = 40;
  CellShape = 0.5f;
  Form1->ShiftBar->SetPosition(8);
  Functions::BuildCellPositions();
  EXPECT_EQ(CellPositions[1].Y, 20);  // column 1 moves down by half a cell
  EXPECT_EQ(CellPositions[3].Y, 0);
  EXPECT_EQ(CellPositions[1].X, 0);
}

TEST_F(FunctionsTest, SeededRandomLayoutsRepeat) {
  // Entry 0 plus the 48 cells are copied, and a second run with the same seed must reproduce every
  // position. The step is 15 here, 20 * 100 / 130 by the density formula, and the off-grid check
  // proves the displacement was really applied.
  XCells = 8;
  YCells = 6;
  Form1->CBRandom->SetChecked(true);
  RandomIntensity = 60;
  RandomDensity = 30;
  RandSeed = 4711;
  Functions::BuildCellPositions();
  const std::vector<TCellPosition> first(CellPositions.begin(), CellPositions.begin() + 49);
  RandSeed = 4711;
  Functions::BuildCellPositions();
  bool offGrid = false;
  for (size_t n = 1; n <= 48; ++n) {
    EXPECT_EQ(CellPositions[n].X, first[n].X);
    EXPECT_EQ(CellPositions[n].Y, first[n].Y);
    if (CellPositions[n].X % 15 != 0 || CellPositions[n].Y % 15 != 0) offGrid = true;
  }
  EXPECT_TRUE(offGrid);  // the displacement did move cells
}

TEST_F(FunctionsTest, CellsHangingOutAtTheRightOrBottomArePulledBack) {
  // With xpix 69, cells at x 60, 80 and 100 are pulled back so their centres stay inside the
  // picture. Columns 4 to 6 must then lie between 69 - 20 - 3 = 46 and 49. The seed loop shows
  // this holds for any random draw.
  XCells = 6;
  YCells = 6;
  CellWidth = CellHeight = 20;
  xpix = 69;  // columns 4 to 6 (x 60, 80, 100) hang out by more than half a cell
  ypix = 69;
  for (uint32_t seed : {1u, 2u, 3u, 12345u}) {
    RandSeed = seed;
    Functions::BuildCellPositions();
    for (size_t n = 1; n <= 36; ++n) {
      const TCellPosition p = CellPositions[n];
      EXPECT_LE(p.X + CellWidth / 2, xpix);
      EXPECT_LE(p.Y + CellHeight / 2, ypix);
      const int column = int(n - 1) / 6 + 1;
      if (column >= 4) {
        EXPECT_GE(p.X, xpix - CellWidth - (CellWidth / 5 - 1));
        EXPECT_LE(p.X, xpix - CellWidth);
      }
    }
  }
  Form1->SWSmart->SetOn(true);  // the adaptive grid keeps its cells where they are
  Functions::BuildCellPositions();
  EXPECT_EQ(CellPositions[36].X, 100);
  EXPECT_EQ(CellPositions[36].Y, 100);
}

// ---- Single-cell tile ---------------------------------------------------------------------------

TEST_F(FunctionsTest, MissingSingleCellPictureFallsBackToTheSource) {
  // The named file does not exist, so the 20 x 20 single-cell tile must be cut from the uniform
  // green source instead.
  TestSupport::TempHome home;
  SourceBitmap = Uniform(200, 100, Color32(10, 200, 30));
  Functions::SinglePictureFile = home / "missing.png";
  Form1->Singlepict1->Checked = true;
  CellWidth = CellHeight = 20;
  Functions::LoadSingleCellTile();
  ASSERT_EQ(SingleCellBitmap.Width(), 20);
  ASSERT_EQ(SingleCellBitmap.Height(), 20);
  EXPECT_EQ(SingleCellBitmap.Pixel(10, 10), Color32(10, 200, 30));
}

TEST_F(FunctionsTest, EveryRunDerivesTheSingleCellTileFromThePictureAsLoaded) {
  // The first load with Singlepict1 checked retunes several controls. The handler checks that
  // BrgtBar's OnChange fires exactly once and that Busy is set while it runs and cleared
  // afterwards.
  TestSupport::TempHome home;
  const TColor32 grey = Color32(100, 100, 100);
  Functions::SinglePictureFile = TestSupport::WriteUniformPng(home / "single.png", 64, 32, grey);
  Form1->Singlepict1->Checked = true;
  Form1->SWSingleCell->SetOn(true);
  CellShape = 1.0f;
  CellWidth = CellHeight = 16;

  int changes = 0;
  Form1->BrgtBar->OnChange = [&](TObject*) { ++changes; EXPECT_TRUE(Form1->Busy); };
  Functions::LoadSingleCellTile();
  // The automatic tuning.
  EXPECT_EQ(Form1->MethodCombo->ItemIndex(), 0);
  EXPECT_TRUE(Form1->CBColorize->Checked());
  EXPECT_TRUE(Form1->CBBlend->Checked());
  EXPECT_EQ(Form1->ColBar->Position(), 16);
  EXPECT_EQ(Form1->BlendBar->Position(), 10);
  EXPECT_EQ(Form1->CntrBar->Position(), 5);
  EXPECT_EQ(Form1->BrgtBar->Position(), 10);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Form1->Busy);

  // The expected tile colour is the grey after one brightness 10, contrast 5 pass, forced opaque
  // by setting the top alpha byte.
  TBitmap32 once = Uniform(1, 1, grey);
  ColorMath::AdjustBCS(once, 10, 5, 0);
  const TColor32 expected = once.Pixel(0, 0) | 0xFF000000u;
  ASSERT_EQ(SingleCellBitmap.Width(), 16);
  EXPECT_EQ(SingleCellBitmap.Pixel(8, 8), expected);

  // Later runs without a newly chosen picture start again from the kept original.
  Form1->Singlepict1->Checked = false;
  CellWidth = 24;
  CellHeight = 12;
  CellShape = 2.0f;
  for (int run = 0; run < 2; ++run) {
    Functions::LoadSingleCellTile();
    ASSERT_EQ(SingleCellBitmap.Width(), 24);
    ASSERT_EQ(SingleCellBitmap.Height(), 12);
    EXPECT_EQ(SingleCellBitmap.Pixel(12, 6), expected) << "run " << run;
  }
  EXPECT_EQ(Functions::SingleCellOriginal.Width(), 64);
}

// ---- Self-tiles ---------------------------------------------------------------------------------

TEST_F(FunctionsTest, SelfTilesAreCutDownTheColumns) {
  using namespace LibraryIO;
  // The work picture is 10 columns by 8 rows of 100-pixel blocks, each block filled with (c * 20,
  // r * 25, 7). Tiles are numbered down the columns, i = (c - 1) * 8 + r, and each is sampled on a
  // 3 x 3 grid.
  GridSize = 3;
  WorkBitmap.SetSize(1000, 800);
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 8; ++r)
      WorkBitmap.FillRect(Rect((c - 1) * 100, (r - 1) * 100, c * 100, r * 100),
                          Color32(uint8_t(c * 20), uint8_t(r * 25), 7));
  SelfTileWidth = SelfTileHeight = 100;
  SelfTileCols = 10;
  SelfTileRows = 8;
  Functions::CreateSelfTileLibrary();

  EXPECT_TRUE(Form1->SelfTilesActive);
  ASSERT_EQ(TileCount, 80);
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 8; ++r) {
      const int i = (c - 1) * 8 + r;
      EXPECT_EQ(TileR[i][2][2], c * 20) << "tile " << i;
      EXPECT_EQ(TileG[i][1][3], r * 25) << "tile " << i;
      EXPECT_EQ(TileB[i][3][1], 7) << "tile " << i;
    }
  // Keys sorted with their tiles; green 25 * r gives key 2500 * r.
  for (int p = 1; p <= 80; ++p) {
    EXPECT_EQ(TileKeys[size_t(p)], 2500 * ((TileOrder[size_t(p)] - 1) % 8 + 1));
    if (p > 1) {
      EXPECT_LE(TileKeys[size_t(p - 1)], TileKeys[size_t(p)]);
    }
  }
  // Each green level holds ten tiles, so key 5000 (level 50) starts at sorted position 11 and key
  // 7500 (level 75) at position 21. Entry 255 is the last tile, 80.
  ASSERT_EQ(LumIndex.size(), 256u);
  EXPECT_EQ(LumIndex[255], 80);
  EXPECT_EQ(LumIndex[50], 11);
  EXPECT_EQ(LumIndex[75], 21);
  // No picture files behind self-tiles, but a name slot for every tile, so no reader runs off the list.
  ASSERT_EQ(TileFiles.size(), 81u);
  for (size_t i = 1; i < TileFiles.size(); ++i) EXPECT_TRUE(TileFiles[i].empty());
}

TEST_F(FunctionsTest, SelfTileIndexEndsAtTheLastTileWhateverTheLevels) {
  using namespace LibraryIO;
  // Uniform white or black gives every tile the same key. Even so, the top entry of the level
  // index must still point at the last tile, 6.
  GridSize = 3;
  for (TColor32 colour : {clWhite32, clBlack32}) {
    WorkBitmap = Uniform(300, 200, colour);
    SelfTileWidth = SelfTileHeight = 100;
    SelfTileCols = 3;
    SelfTileRows = 2;
    Functions::CreateSelfTileLibrary();
    ASSERT_EQ(TileCount, 6);
    EXPECT_EQ(LumIndex[255], 6);
  }
}

}  // namespace
