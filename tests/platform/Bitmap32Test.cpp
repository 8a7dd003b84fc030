/*
 * Tests the 32-bit ARGB bitmap type and the free functions that combine, redraw, resample, rotate
 * and blur its pixels. Small deterministic pictures go through each operation. The results are
 * checked against hand-worked pixel values or against a second route to the same picture. That
 * second route may be the whole resample against one built window by window, or the plain pass
 * against the vector passes. Colours are compared as hex strings, so a failure prints both values
 * readably.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Bitmap32.h"
#include "tests/support/TestSupport.h"

using namespace Bitmap32Ops;

namespace {

// A picture with varied colours and alphas, the same every time.
TBitmap32 Pattern(int w, int h) {
  // The default constructor arguments leave no explicit fill, so every pixel is written below
  // before the picture is used.
  TBitmap32 b(w, h);
  // A fixed seed makes the pseudo-random sequence, and so the picture, the same on every run and
  // on every platform.
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      // The state is stepped once per pixel in row order. Red and blue follow the position, green
      // takes bits 16 to 23 of the state, and alpha is 128 plus the top 7 bits. Alpha therefore
      // spans 128 to 255 and is never fully transparent.
      b.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(s >> 16), uint8_t(y * 11), uint8_t(128 + (s >> 25))));
    }
  return b;
}

// Returns true for an empty bitmap, because neither loop runs.
bool AllPixelsAre(const TBitmap32& b, TColor32 c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != c) return false;
  return true;
}

// Eight upper-case hex digits, so a wrong pixel shows as AARRGGBB in the failure message, not as a
// decimal number.
std::string Hex(TColor32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", c);
  return buf;
}

// Builds readable parameterised test names. The switch covers the five kinds in kAllKinds.
const char* KindName(TResamplerKind k) {
  switch (k) {
    case TResamplerKind::Draft: return "Draft";
    case TResamplerKind::Box: return "Box";
    case TResamplerKind::Linear: return "Linear";
    case TResamplerKind::Lanczos: return "Lanczos";
    case TResamplerKind::Nearest: return "Nearest";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

// Every resampler kind, used to cross each kind with every size in AllResampleCases.
const TResamplerKind kAllKinds[] = {TResamplerKind::Draft, TResamplerKind::Box, TResamplerKind::Linear,
                                    TResamplerKind::Lanczos, TResamplerKind::Nearest};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Pixel-combining formulas

struct BlendCase {
  // Used only as the test name, so each entry must be unique and a valid identifier.
  const char* name;
  TColor32 f, b;
  uint8_t master;
  TColor32 expected;
};
// Each case gives foreground, background, master alpha and the exact expected colour.
class BlendOverMasterCases : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendOverMasterCases, MatchesTheFormula) {
  const BlendCase& c = GetParam();
  EXPECT_EQ(Hex(BlendOverMaster(c.f, c.b, c.master)), Hex(c.expected));
  // With master 255 the master factor drops out, so BlendOver must give the same result as
  // BlendOverMaster.
  if (c.master == 255) {
    EXPECT_EQ(Hex(BlendOver(c.f, c.b)), Hex(c.expected));
  }
}

// Worked example for the quarter case: alpha 128 times master 128 over 255 is 64. Red is then
// 255·64/255 = 0x40 and blue 255·191/255 = 0xBF. The result alpha is always FF, whatever the
// background's alpha was.
INSTANTIATE_TEST_SUITE_P(
    Alphas, BlendOverMasterCases,
    ::testing::Values(BlendCase{"Alpha0KeepsTheBackground", 0x00FF0000u, 0x400000FFu, 255, 0x400000FFu},   // alpha 0: background as it is
                      BlendCase{"Alpha128IsHalfWayAndOpaque", 0x80FF0000u, 0xFF0000FFu, 255, 0xFF80007Fu},   // alpha 128: half way, opaque
                      BlendCase{"BackgroundAlphaIsIgnored", 0x80FF0000u, 0x200000FFu, 255, 0xFF80007Fu},   // background alpha ignored
                      BlendCase{"Alpha255GivesTheForeground", 0xFFFF0000u, 0xFF0000FFu, 255, 0xFFFF0000u},   // alpha 255: foreground
                      BlendCase{"Master128HalvesIt", 0xFFFF0000u, 0xFF0000FFu, 128, 0xFF80007Fu},   // master 128 halves it
                      BlendCase{"Master0GivesTheBackground", 0xFFFF0000u, 0xFF0000FFu, 0, 0xFF0000FFu},     // master 0: background
                      BlendCase{"Alpha128AndMaster128GiveAQuarter", 0x80FF0000u, 0xFF0000FFu, 128, 0xFF4000BFu},   // 128 * 128 / 255 = 64
                      BlendCase{"SameColourStays", 0xFF204060u, 0xFF204060u, 77, 0xFF204060u}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// The expected values fit a per-channel product divided by 256 with rounding. 255·255+128 shifted
// right by 8 gives 254 (0xFE), and 255·128+128 gives exactly 128. Two full channels therefore do
// not stay at 255.
TEST(Modulate, PerChannelProductAlphaIncluded) {
  EXPECT_EQ(Hex(Modulate(0xFFFFFFFFu, 0xFF808080u)), Hex(0xFE808080u));
  EXPECT_EQ(Hex(Modulate(0x80402000u, 0xFFFFFFFFu)), Hex(0x80402000u));
  EXPECT_EQ(Hex(Modulate(0xFF000000u, 0xFFFFFFFFu)), Hex(0xFE000000u));
  EXPECT_EQ(Hex(Modulate(0x00000000u, 0xFFFFFFFFu)), Hex(0x00000000u));
}

TEST(MergeOver, HonoursBothAlphas) {
  // Both colours have alpha 128. The result alpha is 255 − 127·127/255 ≈ 192 (0xC0). Red is
  // 255·128/192 = 170 (0xAA). Blue is 255·(128·127/255)/192 ≈ 85 (0x55), so the colours are
  // weighted by the alpha each contributes.
  EXPECT_EQ(Hex(MergeOver(0x80FF0000u, 0x80000000u | 0xFFu)), Hex(0xC0AA0055u));
  EXPECT_EQ(Hex(MergeOver(0x80FF0000u, 0x000000FFu)), Hex(0x80FF0000u));  // nothing beneath
  EXPECT_EQ(Hex(MergeOver(0x00FF0000u, 0x400000FFu)), Hex(0x400000FFu));  // nothing on top
  // Over an opaque background, MergeOver must agree with BlendOver.
  EXPECT_EQ(Hex(MergeOver(0x80FF0000u, 0xFF0000FFu)), Hex(BlendOver(0x80FF0000u, 0xFF0000FFu)));
}

// The destination starts as 0x11223344. Only its alpha is replaced, and its colour bits 0x223344
// must survive.
TEST(IntensityToAlpha, AlphaFromWeightedChannelsColourKept) {
  TBitmap32 src(4, 1), dst(4, 1, 0x11223344u);
  src.SetPixel(0, 0, Color32(255, 255, 255));
  src.SetPixel(1, 0, Color32(100, 0, 0));
  src.SetPixel(2, 0, Color32(0, 100, 0));
  src.SetPixel(3, 0, Color32(10, 20, 30, 0));
  IntensityToAlpha(dst, src);
  // The last source pixel has alpha 0 yet still gives 18, so the source's own alpha plays no part;
  // only its colour channels are weighted. Green counts for far more than red: 100 gives 67
  // against 23.
  const uint8_t expected[4] = {255, 23, 67, 18};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(AlphaComponent(dst.Pixel(x, 0)), expected[x]) << x;
    EXPECT_EQ(dst.Pixel(x, 0) & 0x00FFFFFFu, 0x223344u) << x;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Basics

TEST(Bitmap32, SetSizeClearsNewContentsAndKeepsSameSize) {
  // The colour constructor fills every pixel; the no-colour form used later leaves a cleared
  // picture.
  TBitmap32 b(3, 2, clWhite32);
  EXPECT_TRUE(AllPixelsAre(b, clWhite32));
  // Resizing to the size it already has must not clear the contents.
  b.SetSize(3, 2);
  EXPECT_TRUE(AllPixelsAre(b, clWhite32));
  // Any actual size change clears all pixels to 0, transparent black.
  b.SetSize(5, 4);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_TRUE(AllPixelsAre(b, 0u));
  // A negative dimension gives an empty bitmap with both dimensions 0, not a partly sized one.
  b.SetSize(-1, 7);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
}

// A picture reshaped into no more pixels than its memory holds keeps that memory; a larger one gets
// exactly what it needs.
TEST(Bitmap32, ReshapeReusesMemoryThatHoldsEnough) {
  TBitmap32 b(8, 6, clWhite32);
  const TColor32* memory = b.Bits();
  b.Reshape(8, 6);
  EXPECT_TRUE(AllPixelsAre(b, clWhite32));
  // 5×9 = 45 pixels fits in the 48 that 8×6 allocated, so the pointer must not change. Reshape
  // makes no promise about the contents here.
  b.Reshape(5, 9);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 9);
  EXPECT_EQ(b.Bits(), memory);
  b.Reshape(8, 6);
  EXPECT_EQ(b.Bits(), memory);
  // 49 pixels exceeds the 48 held, forcing a new block. The bound below 96 checks that growth is
  // sized to the request rather than doubled.
  b.Reshape(7, 7);
  EXPECT_EQ(b.Width() * b.Height(), 49);
  EXPECT_GE(b.PixelCapacity(), 49u);
  EXPECT_LT(b.PixelCapacity(), 96u);
  b.SetPixel(6, 6, clWhite32);  // the whole new size is there
  EXPECT_EQ(b.Pixel(6, 6), clWhite32);
  // A zero dimension empties the bitmap even though memory was held; both Width and Height read 0.
  b.Reshape(0, 3);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Height(), 0);
}

// The const copy is taken before the move so the moved pixels can be checked against an
// independent copy.
TEST(Bitmap32, AMovedFromBitmapIsEmptyAndTheTargetHoldsThePixels) {
  TBitmap32 a = Pattern(6, 4);
  const TBitmap32 copy = a;
  TBitmap32 b(std::move(a));
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(b.Pixel(5, 3), copy.Pixel(5, 3));

  TBitmap32 c(2, 2, clWhite32);
  c = std::move(b);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.BoundsRect(), TRect{});
  EXPECT_EQ(c.Height(), 4);
  EXPECT_EQ(c.Pixel(0, 0), copy.Pixel(0, 0));
  // Self-move assignment must leave size and pixels intact instead of emptying the bitmap.
  c = std::move(c);  // moving onto itself keeps it
  EXPECT_EQ(c.Width(), 6);
  EXPECT_EQ(c.Pixel(3, 2), copy.Pixel(3, 2));
  // A moved-from bitmap is usable again.
  b.SetSize(3, 3);
  b.Clear(clWhite32);
  EXPECT_EQ(b.Pixel(2, 2), clWhite32);
}

// Past 32 MB a bitmap's memory is mapped on its own; a size that ends inside a huge page shows whether
// the last row is still there and starts as transparent black.
TEST(Bitmap32, LargeBitmapsStartClearAndCopyAndMoveWhole) {
  TBitmap32 big;
  big.SetSize(2900, 2901);
  // 2900·2901·4 = 33,652,400 bytes, just over the 33,554,432 of 32 MB. The ASSERT stops the test
  // if the sizes are ever changed to fall below that limit.
  ASSERT_GT(size_t(big.Width()) * size_t(big.Height()) * 4, size_t(32) << 20);
  EXPECT_TRUE(AllPixelsAre(big, 0u));
  // Marks every 97th row at column y mod width, with blue set to the low byte of y. A copy that
  // dropped or misplaced rows then fails at a known spot; the last pixel is checked separately
  // below.
  for (int32_t y = 0; y < big.Height(); y += 97) big.SetPixel(y % big.Width(), y, Color32(1, 2, uint8_t(y)));
  big.SetPixel(2899, 2900, clWhite32);
  TBitmap32 copy = big;
  // Compares the raw memory byte for byte, so the copy must have the same row layout with no
  // padding between rows.
  EXPECT_EQ(std::memcmp(copy.Bits(), big.Bits(), size_t(2900) * 2901 * 4), 0);
  TBitmap32 moved = std::move(copy);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(moved.Pixel(2899, 2900), clWhite32);
  EXPECT_EQ(moved.Pixel(97 % 2900, 97), Color32(1, 2, 97));
  // Down to a small size and back up: fresh memory, cleared again.
  moved.SetSize(10, 10);
  EXPECT_TRUE(AllPixelsAre(moved, 0u));
  // Growing back to the large size must give cleared memory again, not the earlier marked pixels.
  moved.SetSize(2900, 2901);
  EXPECT_TRUE(AllPixelsAre(moved, 0u));
  big = TBitmap32(3000, 3000, clWhite32);
  EXPECT_TRUE(AllPixelsAre(big, clWhite32));
}

TEST(Bitmap32, SafePixelAccessOutsideIsHarmless) {
  TBitmap32 b(2, 2, clBlack32);
  // The S variants bound-check. Writes at (-1,0) and (2,1) fall outside the 2×2 picture and must
  // change nothing.
  b.SetPixelS(-1, 0, clWhite32);
  b.SetPixelS(2, 1, clWhite32);
  b.SetPixelS(1, 1, clWhite32);
  EXPECT_EQ(b.PixelS(1, 1), clWhite32);
  // Reads outside the bitmap return 0 rather than a neighbouring pixel.
  EXPECT_EQ(b.PixelS(5, 0), 0u);
  EXPECT_EQ(b.PixelS(0, -1), 0u);
  EXPECT_EQ(b.Pixel(0, 0), clBlack32);
}

TEST(Bitmap32, FillAndFrameAreClipped) {
  TBitmap32 b(6, 5, clBlack32);
  // The rectangle is clipped to (0,0)-(2,2). Right and bottom edges are exclusive, so only columns
  // 0–1 of rows 0–1 turn white.
  b.FillRect(Rect(-3, -3, 2, 2), clWhite32);
  // Rows 1 to 3 and columns 3 to 7, clipped at column 5. The right side at column 7 lies outside
  // the picture and is not drawn. Row 2 therefore shows only the left edge at column 3.
  b.FrameRect(Rect(3, 1, 8, 4), 0xFFFF0000u);
  const char* expected[5] = {"WW....", "WW.RRR", "...R..", "...RRR", "......"};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const TColor32 want = expected[y][x] == 'W' ? clWhite32 : expected[y][x] == 'R' ? 0xFFFF0000u : clBlack32;
      EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(want)) << x << "," << y;
    }
  // Half-alpha white over opaque black gives 255·128/255 = 128 per channel, with the result
  // opaque.
  b.FillRectBlend(Rect(0, 4, 6, 5), 0x80FFFFFFu);
  EXPECT_EQ(Hex(b.Pixel(0, 4)), Hex(0xFF808080u));
}

TEST(Bitmap32, ResetAlphaAndTransparency) {
  TBitmap32 b(3, 3, clWhite32);
  EXPECT_FALSE(b.HasTransparency());
  b.SetPixel(1, 1, 0xFE123456u);
  EXPECT_TRUE(b.HasTransparency());
  // An argument of 0 writes alpha 0 into every pixel while keeping each colour.
  b.ResetAlpha(0);
  EXPECT_EQ(b.Pixel(1, 1), 0x00123456u);
  // With no argument every pixel becomes opaque, so no transparency remains.
  b.ResetAlpha();
  EXPECT_FALSE(b.HasTransparency());
}

TEST(Bitmap32, DrawOpaqueCopiesAlphaAndClips) {
  const TBitmap32 src = Pattern(5, 4);
  TBitmap32 dst(6, 6, clWhite32);
  // Offset (-2,3) makes source columns 2–4 and rows 0–2 visible at destination columns 0–2 and
  // rows 3–5. Pattern's alphas are below 255, so an exact match shows the default mode copies
  // alpha rather than blending.
  src.DrawTo(dst, -2, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x < 3 && y >= 3;
      EXPECT_EQ(dst.Pixel(x, y), inside ? src.Pixel(x + 2, y - 3) : clWhite32) << x << "," << y;
    }
}

TEST(Bitmap32, DrawPartBlendedWithMasterAlpha) {
  TBitmap32 src(4, 4, 0xFFFF0000u);
  src.SetPixel(2, 1, 0x80FF0000u);
  TBitmap32 dst(3, 3, 0xFF0000FFu);
  // The part (1,0)-(3,2) is drawn at (1,1). Destination (1,1) and (2,1) get source row 0, and
  // (1,2) and (2,2) get source row 1. Destination row 0 stays untouched.
  src.DrawTo(dst, 1, 1, Rect(1, 0, 3, 2), TDrawMode::dmBlend, 128);
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Hex(dst.Pixel(1, 1)), Hex(BlendOverMaster(0xFFFF0000u, 0xFF0000FFu, 128)));
  EXPECT_EQ(Hex(dst.Pixel(2, 2)), Hex(0xFF4000BFu));  // source (2, 1): alpha 128 times master 128
  EXPECT_EQ(dst.Pixel(2, 0), 0xFF0000FFu);
}

TEST(Bitmap32, FlipsMirror) {
  TBitmap32 b(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixel(x, y, TColor32(10 * y + x));
  TBitmap32 h = b;
  // Each pixel holds the value 10·y + x, so any misplaced pixel shows where it came from.
  h.FlipHorz();
  TBitmap32 v = b;
  v.FlipVert();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(h.Pixel(x, y), TColor32(10 * y + 2 - x));
      EXPECT_EQ(v.Pixel(x, y), TColor32(10 * (1 - y) + x));
    }
}

TEST(Bitmap32, QImageViewSharesMemory) {
  TBitmap32 b(8, 6, clBlack32);
  QImage view = b.AsQImage();
  ASSERT_EQ(view.format(), QImage::Format_ARGB32);
  // The view must point at the bitmap's own pixels, so painting through QPainter changes the
  // bitmap directly. The ARGB32 format matches the in-memory pixel layout.
  EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(b.Bits()));
  {
    QPainter p(&view);
    p.fillRect(2, 1, 3, 2, QColor(10, 20, 30));
  }
  EXPECT_EQ(b.Pixel(3, 2), Color32(10, 20, 30));
  EXPECT_EQ(b.Pixel(0, 0), clBlack32);
  // An empty bitmap gives a null QImage instead of one with zero size.
  EXPECT_TRUE(TBitmap32().AsQImage().isNull());
}

TEST(Bitmap32, FromQImageConvertsAndKeepsAlpha) {
  QImage rgb(3, 2, QImage::Format_RGB888);
  rgb.fill(QColor(1, 2, 3));
  const TBitmap32 a = TBitmap32::FromQImage(rgb);
  ASSERT_EQ(a.Width(), 3);
  EXPECT_TRUE(AllPixelsAre(a, Color32(1, 2, 3)));
  QImage pre(2, 2, QImage::Format_ARGB32_Premultiplied);
  pre.fill(QColor(200, 100, 50, 128));
  const TBitmap32 b = TBitmap32::FromQImage(pre);
  const TColor32 c = b.Pixel(1, 1);
  EXPECT_EQ(AlphaComponent(c), 128);
  // The premultiplied input is turned back into straight colour. Rounding in that step allows a
  // difference of 1.
  EXPECT_NEAR(RedComponent(c), 200, 1);
  EXPECT_NEAR(GreenComponent(c), 100, 1);
  EXPECT_TRUE(TBitmap32::FromQImage(QImage()).Empty());
}

// ---------------------------------------------------------------------------------------------------------
// Resamplers

struct ResampleCase {
  TResamplerKind kind;
  int srcW, srcH, dstW, dstH;
};
std::string ResampleCaseName(const ::testing::TestParamInfo<ResampleCase>& info) {
  const ResampleCase& c = info.param;
  return std::string(KindName(c.kind)) + "_" + std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + "_to_" +
         std::to_string(c.dstW) + "x" + std::to_string(c.dstH);
}
// 13 size pairs times the 5 kinds in kAllKinds give 65 parameter cases. They include identity,
// reduction to 1×1, strong enlargement, and cases enlarging one axis while reducing the other.
std::vector<ResampleCase> AllResampleCases() {
  const int sizes[][4] = {{37, 23, 37, 23}, {37, 23, 1, 1},  {37, 23, 5, 3},    {37, 23, 100, 7},
                          {37, 23, 74, 46}, {1, 1, 9, 13},   {2, 3, 1000, 2},   {640, 480, 33, 17},
                          {17, 9, 19, 8},   {300, 2, 7, 300}, {37, 23, 37, 41}, {75, 41, 38, 21},
                          {13, 7, 9, 5}};
  std::vector<ResampleCase> cases;
  for (TResamplerKind k : kAllKinds)
    for (auto& s : sizes) cases.push_back({k, s[0], s[1], s[2], s[3]});
  return cases;
}
class ResampleCases : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleCases, OutputSizeIsAsAsked) {
  const ResampleCase& c = GetParam();
  const TBitmap32 out = Resample(Pattern(c.srcW, c.srcH), c.dstW, c.dstH, c.kind);
  EXPECT_EQ(out.Width(), c.dstW);
  EXPECT_EQ(out.Height(), c.dstH);
}

TEST_P(ResampleCases, UniformPictureStaysExactlyUniform) {
  const ResampleCase& c = GetParam();
  // A colour whose alpha is 0 or whose channels are at the range ends catches weights that do not
  // sum exactly to one, or rounding that drifts.
  for (TColor32 colour : {0x80C04020u, 0xFFFFFFFFu, 0x00000000u, 0x01FE00FFu}) {
    const TBitmap32 out = Resample(TBitmap32(c.srcW, c.srcH, colour), c.dstW, c.dstH, c.kind);
    EXPECT_TRUE(AllPixelsAre(out, colour)) << Hex(colour);
  }
}

TEST_P(ResampleCases, StretchDrawMatchesResampleWhereVisible) {
  const ResampleCase& c = GetParam();
  const TBitmap32 src = Pattern(c.srcW, c.srcH);
  const TBitmap32 full = Resample(src, c.dstW, c.dstH, c.kind);
  // The target shows the stretched picture only in part: left and top edges outside.
  TBitmap32 dst(c.dstW / 2 + 3, c.dstH / 2 + 3, 0xFF123456u);
  // The stretched picture lies partly left of and above the target. For 37×23, dst is 21×14 and
  // where is (-12,-5)-(25,18). Only pixels whose offset into where falls past the picture's size
  // keep the background.
  const TRect where = Rect(-c.dstW / 3, -c.dstH / 4, c.dstW - c.dstW / 3, c.dstH - c.dstH / 4);
  src.StretchDrawTo(dst, where, c.kind);
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dst.Width(); ++x) {
      // fx and fy are the position inside the full resample, which must equal the stretched draw
      // at that point.
      const int fx = x - where.Left, fy = y - where.Top;
      const TColor32 want = (fx < c.dstW && fy < c.dstH) ? full.Pixel(fx, fy) : 0xFF123456u;
      ASSERT_EQ(Hex(dst.Pixel(x, y)), Hex(want)) << x << "," << y;
    }
}

// A large picture made window by window, each window from only the source pixels it reaches, is the
// whole resample pixel for pixel.
TEST_P(ResampleCases, WindowsFromTheSourceTheyReachMakeTheWholePicture) {
  const ResampleCase& c = GetParam();
  const TBitmap32 src = Pattern(c.srcW, c.srcH);
  const TBitmap32 full = Resample(src, c.dstW, c.dstH, c.kind);
  TBitmap32 pieced(c.dstW, c.dstH, 0xFF123456u);
  // Splits the output into four windows at one third across and two thirds down. With dstW 1, cutX
  // is 0, so the left windows are empty and skipped.
  const int cutX = c.dstW / 3, cutY = (2 * c.dstH) / 3;
  for (const TRect window : {Rect(0, 0, cutX, cutY), Rect(cutX, 0, c.dstW, cutY), Rect(0, cutY, cutX, c.dstH),
                             Rect(cutX, cutY, c.dstW, c.dstH)}) {
    if (window.IsEmpty()) continue;
    // ResampleReach gives the smallest source rectangle every output pixel of the window reads.
    // Copying just that area and passing its origin must reproduce the pixels the whole source
    // gives.
    const TRect reach = ResampleReach(c.srcW, c.srcH, c.dstW, c.dstH, window, c.kind);
    ASSERT_FALSE(reach.IsEmpty());
    TBitmap32 piece(reach.Width(), reach.Height(), 0);
    src.DrawTo(piece, 0, 0, reach);
    // The piece plus the reach origin stand for the source. The full source size is still passed
    // so edge clamping happens at the real source edges, not at the piece's.
    ResampleWindow(piece, reach.Left, reach.Top, c.srcW, c.srcH, c.dstW, c.dstH, window, c.kind, pieced, window.Left,
                   window.Top);
  }
  for (int y = 0; y < c.dstH; ++y)
    for (int x = 0; x < c.dstW; ++x) ASSERT_EQ(Hex(pieced.Pixel(x, y)), Hex(full.Pixel(x, y))) << x << "," << y;
}

// A picture made cell by cell from the whole source (more cells than the tables a thread keeps, as a
// movie frame's cells are described) is the whole resample pixel for pixel.
TEST_P(ResampleCases, CellByCellWindowsMakeTheWholePicture) {
  const ResampleCase& c = GetParam();
  const TBitmap32 src = Pattern(c.srcW, c.srcH);
  const TBitmap32 full = Resample(src, c.dstW, c.dstH, c.kind);
  TBitmap32 pieced(c.dstW, c.dstH, 0xFF123456u);
  // At most 12 by 9 cells. Integer division by the counts makes neighbouring cells share edges
  // exactly, covering every output pixel once.
  const int across = std::min(c.dstW, 12), down = std::min(c.dstH, 9);
  for (int row = 0; row < down; ++row)
    for (int col = 0; col < across; ++col) {
      const TRect cell = Rect(c.dstW * col / across, c.dstH * row / down, c.dstW * (col + 1) / across,
                              c.dstH * (row + 1) / down);
      if (cell.IsEmpty()) continue;
      TBitmap32 one(cell.Width(), cell.Height(), 0);
      // Each cell is written at (0,0) of its own small bitmap and then copied opaquely into place,
      // so a cell must not depend on neighbouring output.
      ResampleWindow(src, 0, 0, c.srcW, c.srcH, c.dstW, c.dstH, cell, c.kind, one, 0, 0);
      one.DrawTo(pieced, cell.Left, cell.Top, TDrawMode::dmOpaque);
    }
  for (int y = 0; y < c.dstH; ++y)
    for (int x = 0; x < c.dstW; ++x) ASSERT_EQ(Hex(pieced.Pixel(x, y)), Hex(full.Pixel(x, y))) << x << "," << y;
}

// An area of a larger picture resampled where it lies gives the pixels of the resample of its copy.
TEST_P(ResampleCases, AnAreaReadInPlaceIsTheResampleOfItsCopy) {
  const ResampleCase& c = GetParam();
  const TBitmap32 src = Pattern(c.srcW + 7, c.srcH + 5);
  const TRect part = Rect(3, 2, 3 + c.srcW, 2 + c.srcH);
  TBitmap32 copy(c.srcW, c.srcH, 0);
  src.DrawTo(copy, 0, 0, part);
  const TBitmap32 want = Resample(copy, c.dstW, c.dstH, c.kind);
  const TBitmap32 got = ResampleArea(src, part, c.dstW, c.dstH, c.kind);
  ASSERT_EQ(got.Width(), c.dstW);
  ASSERT_EQ(got.Height(), c.dstH);
  for (int y = 0; y < c.dstH; ++y)
    for (int x = 0; x < c.dstW; ++x) ASSERT_EQ(Hex(got.Pixel(x, y)), Hex(want.Pixel(x, y))) << x << "," << y;
}

// The passes on the processor's vector instructions, of either width, give the plain code's pixels.
TEST_P(ResampleCases, VectorPassesGiveThePlainPixels) {
  const ResampleCase& c = GetParam();
  const TBitmap32 src = Pattern(c.srcW, c.srcH);
  // VectorPasses and WidestVectors are global switches. This test leaves both set to true
  // afterwards.
  VectorPasses = false;
  const TBitmap32 plain = Resample(src, c.dstW, c.dstH, c.kind);
  VectorPasses = true;
  for (bool widest : {false, true}) {
    WidestVectors = widest;
    const TBitmap32 vector = Resample(src, c.dstW, c.dstH, c.kind);
    for (int y = 0; y < c.dstH; ++y)
      for (int x = 0; x < c.dstW; ++x)
        ASSERT_EQ(Hex(vector.Pixel(x, y)), Hex(plain.Pixel(x, y))) << x << "," << y << (widest ? " widest" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(KindsAndSizes, ResampleCases, ::testing::ValuesIn(AllResampleCases()), ResampleCaseName);

// Resamples of many sizes and kinds one after another, more than the tables a thread keeps, then again
// the other way round: each gives its own pixels every time.
TEST(Resample, RepeatedAmongOthersGivesTheSamePixels) {
  const TBitmap32 src = Pattern(37, 23);
  const TResamplerKind kinds[] = {TResamplerKind::Draft, TResamplerKind::Box, TResamplerKind::Linear,
                                  TResamplerKind::Lanczos};
  std::vector<TBitmap32> first;
  // Widths step 11,11,16,16… and heights 40,40,40,40,37… while kinds cycle. The twelve requests
  // are therefore all distinct in size and kind.
  for (int i = 0; i < 12; ++i) first.push_back(Resample(src, 11 + 5 * (i / 2), 40 - 3 * (i / 4), kinds[i % 4]));
  for (int i = 11; i >= 0; --i) {
    const TBitmap32 again = Resample(src, 11 + 5 * (i / 2), 40 - 3 * (i / 4), kinds[i % 4]);
    for (int y = 0; y < again.Height(); ++y)
      for (int x = 0; x < again.Width(); ++x) ASSERT_EQ(again.Pixel(x, y), first[size_t(i)].Pixel(x, y)) << i;
  }
}

struct RowCase {
  TResamplerKind kind;
  std::vector<uint8_t> in, out;
};
class ResampleRowValues : public ::testing::TestWithParam<RowCase> {};

TEST_P(ResampleRowValues, GiveTheKernelsValues) {
  const RowCase& c = GetParam();
  TBitmap32 src(int(c.in.size()), 1);
  for (size_t i = 0; i < c.in.size(); ++i) src.SetPixel(int(i), 0, Color32(c.in[i], 0, 0));
  // One-row sources make each output red a direct reading of the kernel's weights; the other
  // channels stay 0.
  const TBitmap32 out = Resample(src, int(c.out.size()), 1, c.kind);
  for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(RedComponent(out.Pixel(int(i), 0)), c.out[i]) << i;
}

// Worked example for the last row: for the 6-to-3 reduction with a triangle spanning two source
// pixels each side, the first output centre sits at source position 0.5. It weights 0,0,40,80 (the
// first value clamped from the edge) by 1,3,3,1, giving 200/8 = 25. The middle output weights
// 40,80,120,160 the same way, giving 800/8 = 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResampleRowValues,
    ::testing::Values(RowCase{TResamplerKind::Box, {0, 100, 200, 50}, {50, 125}},         // area average
                      RowCase{TResamplerKind::Draft, {0, 100, 200, 50}, {50, 125}},       // block average
                      RowCase{TResamplerKind::Linear, {0, 200}, {0, 50, 150, 200}},        // interpolation
                      RowCase{TResamplerKind::Draft, {0, 200}, {0, 50, 150, 200}},         // enlarges linearly
                      RowCase{TResamplerKind::Nearest, {10, 200}, {10, 10, 200, 200}},
                      RowCase{TResamplerKind::Box, {10, 200}, {10, 10, 200, 200}},
                      RowCase{TResamplerKind::Linear, {0, 40, 80, 120, 160, 200}, {25, 100, 175}}),  // edges clamped
    [](const ::testing::TestParamInfo<RowCase>& info) {
      const RowCase& c = info.param;
      return std::string(KindName(c.kind)) + "_" + std::to_string(c.in.size()) + "_to_" + std::to_string(c.out.size());
    });

TEST(Resample, StrongReductionAveragesEvenly) {
  // A ramp of 4000 pixels reduced to one: every kernel is symmetric, so the result is the ramp's middle.
  TBitmap32 src(4000, 2);
  for (int x = 0; x < 4000; ++x) {
    // The ramp runs 0 to 255 across 4000 pixels. Tenth i averages about 25.5·i + 12.75, which the
    // loop below expects within 2.
    const uint8_t v = uint8_t(x * 255 / 3999);
    src.SetPixel(x, 0, Color32(v, v, v, v));
    src.SetPixel(x, 1, Color32(v, v, v, v));
  }
  for (TResamplerKind k :
       {TResamplerKind::Draft, TResamplerKind::Box, TResamplerKind::Linear, TResamplerKind::Lanczos}) {
    const TBitmap32 one = Resample(src, 1, 1, k);
    EXPECT_NEAR(RedComponent(one.Pixel(0, 0)), 127, 1) << KindName(k);
    EXPECT_NEAR(AlphaComponent(one.Pixel(0, 0)), 127, 1) << KindName(k);
    const TBitmap32 ten = Resample(src, 10, 1, k);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(RedComponent(ten.Pixel(i, 0)), 12.75 + 25.5 * i, 2) << KindName(k) << i;
  }
}

TEST(Resample, LanczosOvershootIsClampedNotWrapped) {
  TBitmap32 src(8, 3, clBlack32);
  src.FillRect(Rect(4, 0, 8, 3), clWhite32);
  // A 4× enlargement puts the black-to-white step at output column 16. Lanczos overshoots near the
  // step; far from it values must settle near black or white.
  const TBitmap32 out = Resample(src, 32, 3, TResamplerKind::Lanczos);
  for (int x = 0; x < 32; ++x) {
    const int r = RedComponent(out.Pixel(x, 1));
    if (x < 12) {
      EXPECT_LE(r, 40) << x;
    }
    if (x >= 20) {
      EXPECT_GE(r, 215) << x;
    }
  }
  // The end pixels must be exactly 0 and 255. An overshoot below 0 or above 255 that wrapped in 8
  // bits would show the opposite extreme here.
  EXPECT_EQ(RedComponent(out.Pixel(0, 1)), 0);
  EXPECT_EQ(RedComponent(out.Pixel(31, 1)), 255);
}

TEST(Resample, EmptyRequestsGiveEmptyPictures) {
  EXPECT_TRUE(Resample(Pattern(4, 4), 0, 5, TResamplerKind::Linear).Empty());
  EXPECT_TRUE(Resample(Pattern(4, 4), 5, -1, TResamplerKind::Lanczos).Empty());
  // An empty source still gives the requested size, unlike a zero or negative target size.
  EXPECT_EQ(Resample(TBitmap32(), 3, 2, TResamplerKind::Box).Width(), 3);
}

TEST(StretchDraw, BlendModeUsesMasterAlpha) {
  const TBitmap32 src(2, 2, 0xFFFF0000u);
  TBitmap32 dst(4, 4, 0xFF0000FFu);
  // The target rectangle covers rows 0–1 only. Pixel (3,1) is red blended at master 128,
  // 0xFF80007F, and row 2 keeps its blue.
  src.StretchDrawTo(dst, Rect(0, 0, 4, 2), TResamplerKind::Linear, TDrawMode::dmBlend, 128);
  EXPECT_EQ(Hex(dst.Pixel(3, 1)), Hex(0xFF80007Fu));
  EXPECT_EQ(Hex(dst.Pixel(3, 2)), Hex(0xFF0000FFu));
}

// ---------------------------------------------------------------------------------------------------------
// Rotation

struct RotateCase {
  double angle;
  int w, h, outW, outH;
};
class RotateSizes : public ::testing::TestWithParam<RotateCase> {};

// The expected sizes fit rounding the rotated box up. At 30°, 40·cos30 + 20·sin30 = 44.64 gives
// 45, and 40·sin30 + 20·cos30 = 37.32 gives 38.
TEST_P(RotateSizes, ResultJustHoldsThePicture) {
  const RotateCase& c = GetParam();
  const TBitmap32 out = Rotate(TBitmap32(c.w, c.h, 0xFF336699u), c.angle);
  EXPECT_EQ(out.Width(), c.outW);
  EXPECT_EQ(out.Height(), c.outH);
}

INSTANTIATE_TEST_SUITE_P(Angles, RotateSizes,
                         ::testing::Values(RotateCase{0, 40, 20, 40, 20}, RotateCase{90, 40, 20, 20, 40},
                                           RotateCase{-90, 40, 20, 20, 40}, RotateCase{180, 40, 20, 40, 20},
                                           RotateCase{270, 41, 20, 20, 41}, RotateCase{45, 40, 20, 43, 43},
                                           RotateCase{30, 40, 20, 45, 38}, RotateCase{-30, 40, 20, 45, 38},
                                           RotateCase{360, 7, 3, 7, 3}),
                         [](const ::testing::TestParamInfo<RotateCase>& info) {
                           const RotateCase& c = info.param;
                           const int a = int(c.angle);
                           return (a < 0 ? "Minus" + std::to_string(-a) : std::to_string(a)) + "Degrees_" +
                                  std::to_string(c.w) + "x" + std::to_string(c.h);
                         });

TEST(Rotate, QuarterTurnMovesWholePixelsCounterClockwise) {
  const TBitmap32 src = Pattern(5, 3);
  // A 90° turn must swap width and height exactly, with no extra antialiased border.
  const TBitmap32 out = Rotate(src, 90);
  ASSERT_EQ(out.Width(), 3);
  ASSERT_EQ(out.Height(), 5);
  // Counter-clockwise: the source's top row becomes the left column, read upwards.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Hex(out.Pixel(y, 4 - x)), Hex(src.Pixel(x, y))) << x << "," << y;
}

TEST(Rotate, FortyFiveDegreesLeavesTransparentWhiteCorners) {
  const TColor32 colour = 0xFF336699u;
  const TBitmap32 out = Rotate(TBitmap32(40, 40, colour), 45);
  ASSERT_EQ(out.Width(), 57);
  const int last = out.Width() - 1;
  // At 45° a 40×40 square needs 80·0.7071 = 56.57, so 57 pixels. The corners and (5,5) lie outside
  // the diamond, while (28,1) is just inside its top point.
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {5, 5}})
    EXPECT_EQ(Hex(out.Pixel(x, y)), Hex(clTransparentWhite32)) << x << "," << y;
  EXPECT_EQ(Hex(out.Pixel(28, 28)), Hex(colour));
  EXPECT_EQ(Hex(out.Pixel(28, 1)), Hex(colour));
  // The antialiased edge only fades the alpha: no pixel takes another colour.
  for (int y = 0; y <= last; ++y)
    for (int x = 0; x <= last; ++x) {
      const TColor32 p = out.Pixel(x, y);
      if (p != clTransparentWhite32) {
        ASSERT_EQ(p & 0x00FFFFFFu, colour & 0x00FFFFFFu) << x << "," << y;
      }
    }
}

TEST(Transform, ScaledRotationKeepsTheUncoveredTarget) {
  const TBitmap32 src(20, 20, clBlack32);
  TBitmap32 dst(20, 20, 0x00FFFFFFu);
  // A scale of 0.5 around the centre shrinks the 20×20 black square to about columns and rows 5 to
  // 15. Pixels outside keep the target's transparent white rather than being cleared.
  Transform(dst, src, 0, 0.5);
  EXPECT_EQ(dst.Pixel(10, 10), clBlack32);
  EXPECT_EQ(dst.Pixel(6, 6), clBlack32);
  EXPECT_EQ(dst.Pixel(3, 3), 0x00FFFFFFu);
  EXPECT_EQ(dst.Pixel(16, 10), 0x00FFFFFFu);
  TBitmap32 same(20, 20, 0x00FFFFFFu);
  const TBitmap32 pattern = Pattern(20, 20);
  // Angle 0 with the default scale must copy every pixel, alpha included, unchanged.
  Transform(same, pattern, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Hex(same.Pixel(x, y)), Hex(pattern.Pixel(x, y)));
}

// ---------------------------------------------------------------------------------------------------------
// Gaussian blur

class BlurRadii : public ::testing::TestWithParam<double> {};

TEST_P(BlurRadii, UniformPictureStaysUniform) {
  // Sizes down to 1×1, and 700×2 with its short axis far below the radius, check that the kernel's
  // clamped edges still sum to exactly one.
  for (auto [w, h] : {std::pair{64, 48}, {5, 3}, {1, 1}, {700, 2}}) {
    TBitmap32 b(w, h, 0x80C04020u);
    GaussianBlur(b, GetParam());
    EXPECT_TRUE(AllPixelsAre(b, 0x80C04020u)) << w << "x" << h;
  }
}

TEST_P(BlurRadii, EdgesAreClampedAndSpreadIsSymmetric) {
  const double r = GetParam();
  // The left 41 columns are transparent black and the rest opaque white. Every row is alike, so
  // the vertical pass must leave rows equal.
  TBitmap32 b(81, 81, 0x00000000u);
  b.FillRect(Rect(41, 0, 81, 81), 0xFFFFFFFFu);
  GaussianBlur(b, r);
  // Clamped edges: the far left stays black and the far right white, top and bottom rows equal the middle.
  for (int y : {0, 40, 80}) {
    EXPECT_EQ(b.Pixel(0, y), 0u) << y;
    EXPECT_EQ(b.Pixel(80, y), 0xFFFFFFFFu) << y;
    // Compares every pixel of rows 0 and 80 with row 40, so clamped top and bottom edges must not
    // darken or lighten them.
    for (int x = 0; x < 81; ++x) ASSERT_EQ(b.Pixel(x, y), b.Pixel(x, 40)) << x;
  }
  // Symmetric about the step between columns 40 and 41, all four channels alike.
  for (int d = 0; d < 10; ++d) {
    // Column 40 and column 41 straddle the step. Mirrored pairs summing to 255 within 1 show the
    // spread is the same on both sides.
    const int lo = RedComponent(b.Pixel(40 - d, 40)), hi = RedComponent(b.Pixel(41 + d, 40));
    EXPECT_NEAR(lo + hi, 255, 1) << d;
    EXPECT_EQ(AlphaComponent(b.Pixel(40 - d, 40)), lo);
  }
  EXPECT_GT(RedComponent(b.Pixel(40, 40)), 0);
  EXPECT_LT(RedComponent(b.Pixel(41, 40)), 255);
}

INSTANTIATE_TEST_SUITE_P(Radii, BlurRadii, ::testing::Values(1.0, 2.0, 3.5, 10.0, 40.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           // The radius is shown to four characters, for example 1.00 or 40.0,
                           // before RowName turns it into a test-name part.
                           return "Radius" + TestSupport::RowName(std::to_string(info.param).substr(0, 4));
                         });

TEST(GaussianBlur, WiderRadiusSpreadsFurtherAndZeroDoesNothing) {
  auto dot = [](double radius) {
    TBitmap32 b(61, 61, clBlack32);
    b.SetPixel(30, 30, clWhite32);
    GaussianBlur(b, radius);
    return b;
  };
  // Radius 0 must leave the single white pixel and its black neighbour as they were.
  const TBitmap32 none = dot(0);
  EXPECT_EQ(none.Pixel(30, 30), clWhite32);
  EXPECT_EQ(none.Pixel(31, 30), clBlack32);
  const TBitmap32 small = dot(2), wide = dot(8);
  EXPECT_GT(RedComponent(small.Pixel(30, 30)), RedComponent(wide.Pixel(30, 30)));
  // Radius 2 spreads the dot less than 6 pixels, while radius 8 still reaches 4 pixels away. The
  // equal pixels at ±2 check that the spread is symmetric.
  EXPECT_EQ(RedComponent(small.Pixel(30, 36)), 0);
  EXPECT_GT(RedComponent(wide.Pixel(30, 34)), 0);
  EXPECT_EQ(small.Pixel(28, 30), small.Pixel(32, 30));
}
