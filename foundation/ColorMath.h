// Colour formulas that the picture layer does not offer, written once here so that every
// module computes them alike. HSL to colour is Support::HSLToColor; RGBToHSL is its inverse.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap32.h"

namespace ColorMath {

// Hue, saturation and lightness in 0..1 (32-bit floats), the inverse of Support::HSLToColor:
//   max, min of R, G, B / 255; L = (max + min) / 2;
//   a gray pixel (max = min) has H = 0 and S = 0;
//   otherwise d = max - min, S = d / (max + min) when L <= 0.5, else d / (2 - max - min);
//   H = ((G - B) / d, (B - R) / d + 2 or (R - G) / d + 4 for max = R, G or B) / 6, wrapped into 0..1.
void RGBToHSL(TColor32 c, float& h, float& s, float& l);

// The gray value (intensity) of a colour: (61 R + 174 G + 21 B) >> 8. Used wherever a colour picture
// stands for an alpha channel or a gray level.
inline uint8_t Intensity(TColor32 c) {
  return uint8_t((61u * RedComponent(c) + 174u * GreenComponent(c) + 21u * BlueComponent(c)) >> 8);
}

// A gray opaque colour of the given level.
inline TColor32 Gray32(uint8_t v) { return Color32(v, v, v, 255); }

// Bitmap32Ops::MergeOver (f over b honouring both alphas) with f's alpha first multiplied by
// master / 255, rounded.
TColor32 MergeOverMaster(TColor32 f, TColor32 b, uint8_t master);

// Brightness, contrast and saturation of a picture (alpha untouched):
//   brightness -50..50, contrast -50..50, saturation -100..100; 0 leaves that property unchanged.
//   each channel v -> (v - 128) (100 + contrast) / 100 + 128 + brightness 255 / 100;
//   then with gray g = Intensity of the result, v -> g + (v - g) (100 + saturation) / 100;
//   every result clamped to 0..255 and rounded.
void AdjustBCS(TBitmap32& bmp, int32_t brightness, int32_t contrast, int32_t saturation);

// Inverts R, G and B of every pixel; alpha is kept.
void InvertColors(TBitmap32& bmp);

}  // namespace ColorMath
