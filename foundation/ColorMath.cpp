/*
 * Colour formulas on 32-bit pixels: one colour turned into hue, saturation and lightness, one
 * colour merged over another with an extra opacity, and whole bitmaps adjusted or inverted in
 * place. The bitmap functions walk the pixels as one flat run of width x height and leave alpha as
 * it was.
 */
#include "foundation/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace ColorMath {

namespace {

inline int32_t ClampInt(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

void RGBToHSL(TColor32 c, float& h, float& s, float& l) {
  const float r = RedComponent(c) / 255.0f;
  const float g = GreenComponent(c) / 255.0f;
  const float b = BlueComponent(c) / 255.0f;
  const float mx = std::max(r, std::max(g, b));
  const float mn = std::min(r, std::min(g, b));
  l = (mx + mn) / 2.0f;
  if (mx == mn) {
    h = 0.0f;
    s = 0.0f;
    return;
  }
  const float d = mx - mn;
  s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
  float hue;
  // With red largest and blue above green the quotient is negative, and adding 6 lifts it into the
  // top sixth: magenta (255, 0, 255) gives (0 - 1) + 6 = 5, then H = 5/6.
  if (mx == r)
    hue = (g - b) / d + (g < b ? 6.0f : 0.0f);
  else if (mx == g)
    hue = (b - r) / d + 2.0f;
  else
    hue = (r - g) / d + 4.0f;
  hue /= 6.0f;
  if (hue >= 1.0f) hue -= 1.0f;
  if (hue < 0.0f) hue += 1.0f;
  h = hue;
}

TColor32 MergeOverMaster(TColor32 f, TColor32 b, uint8_t master) {
  // Example: alpha 200 at master 128 gives (25600 + 127) / 255 = 100.
  const uint32_t a = (uint32_t(AlphaComponent(f)) * master + 127u) / 255u;
  return Bitmap32Ops::MergeOver((f & 0x00FFFFFFu) | (a << 24), b);
}

void AdjustBCS(TBitmap32& bmp, int32_t brightness, int32_t contrast, int32_t saturation) {
  if (bmp.Empty()) return;
  // Contrast and brightness depend on the channel value only: one table for all three channels.
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    // Example: contrast 20, brightness 10, v = 200 gives 72 x 1.2 + 128 + 25.5 = 239.9, stored as
    // 240.
    const double x = (v - 128.0) * (100.0 + contrast) / 100.0 + 128.0 + brightness * 255.0 / 100.0;
    table[v] = uint8_t(ClampInt(int32_t(std::nearbyint(x))));
  }
  // Saturation factor in 1/256 steps: 0 (gray) .. 512 (twice the distance from gray).
  const int32_t sat = int32_t(std::nearbyint((100.0 + saturation) * 256.0 / 100.0));
  TColor32* p = bmp.Bits();
  const size_t n = size_t(bmp.Width()) * size_t(bmp.Height());
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = p[i];
    int32_t r = table[RedComponent(c)], g = table[GreenComponent(c)], b = table[BlueComponent(c)];
    // Saturation 0 gives exactly 256, so the gray mix is skipped; saturation 50 gives 384, which
    // moves each channel 1.5 times as far from gray.
    if (sat != 256) {
      const int32_t gray = (61 * r + 174 * g + 21 * b) >> 8;
      // Arithmetic shift of a signed value: add 128 and floor-divide to round to nearest.
      r = ClampInt(gray + (((r - gray) * sat + 128) >> 8));
      g = ClampInt(gray + (((g - gray) * sat + 128) >> 8));
      b = ClampInt(gray + (((b - gray) * sat + 128) >> 8));
    }
    p[i] = (c & 0xFF000000u) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
  }
}

void InvertColors(TBitmap32& bmp) {
  TColor32* p = bmp.Bits();
  const size_t n = size_t(bmp.Width()) * size_t(bmp.Height());
  for (size_t i = 0; i < n; ++i) p[i] ^= 0x00FFFFFFu;
}

}  // namespace ColorMath
