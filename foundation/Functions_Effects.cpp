// Tile effects: source correction, crop, blend, colorize, chroma key, shades and mask variants.
#include <algorithm>
#include <cmath>

#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"

namespace Functions {

namespace {

inline TColor32 WithAlpha(TColor32 c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// Blur radius of the lightness-keeping colorizer: the preview view's scale relative to the result
// view. Without a result picture there is nothing to scale against, so the plain radius is used.
uint8_t PreviewBlurRadius() {
  // The ratio is the preview view's width over the result view's width. For example, PreBlurBar 3
  // with a 200-pixel preview and an 800-pixel result gives round(3 * 4 * 0.25) = 3. The clamp
  // keeps the radius within the byte range that the blur takes.
  double ratio = 1.0;
  const int32_t resultWidth = Form1->Viewer32->Picture.Width();
  if (resultWidth > 0) ratio = double(Form1->ViewL32->Picture.Width()) / double(resultWidth);
  const int64_t r = Round(Form1->PreBlurBar->Position() * 4 * ratio);
  return uint8_t(std::clamp<int64_t>(r, 0, 255));
}

// Shrinks the picture to the colour blur size and enlarges it again with the linear kernel.
void SoftenByColourBlur(TBitmap32& bmp) {
  // The size is read before the stretch so that the resample can restore the picture to its own
  // width and height.
  const int32_t w = bmp.Width(), h = bmp.Height();
  Support::StretchBitmap32(bmp, ColBlurRadius, ColBlurScaled);
  Support::ResampleBitmap32(bmp, w, h, 2);
}

// The chroma-key settings, read once per tile.
struct TChromaKeySettings {
  float lower = 0, upper = 0;  // hue window D and F
  float hue = 0;               // h, for a tolerance of 0
  bool exactHue = false;       // a tolerance of 0 accepts only the exact hue
  bool wraps = false;          // the window wraps round 0
  // These are thresholds in the range 0 to 1. A pixel must be more saturated than sat. Its
  // lightness is compared with lum, in the direction set by the inverted flag.
  float sat = 0, lum = 0;
  bool selected = false, gray = false;
  // The key colour is used only when the selected-colour mode is on; ColorsMatch then replaces the
  // hue test.
  TColor32 key = 0;
  // This is the blur radius for the mask edges. At 0 the edges stay hard.
  int32_t feather = 0;
};

// Converts the bar positions to fractions of 1. The tolerance percent is divided by 3, so 100 %
// gives a window a third of the hue circle wide. For example, hue 350 and tolerance 30 give h =
// 0.972, t = 0.1, d = 0.922 and f = 1.022, which wraps to 0.022. Because d > f the window wraps,
// and it accepts hues below 0.022 or above 0.922.
TChromaKeySettings ReadChromaKeySettings(bool inverted) {
  TChromaKeySettings k;
  const float h = Form1->HueBar->Position() / 360.0f;
  const float t = Form1->TolBar->Position() / 100.0f / 3.0f;
  k.hue = h >= 1.0f ? h - 1.0f : h;  // 360 degrees is hue 0
  k.sat = Form1->SatBar->Position() / 100.0f;
  k.lum = Form1->LumBar->Position() / 100.0f;
  // Inverting flips the threshold, so the mask builder then looks for pixels lighter than 1 - lum
  // instead of darker than lum.
  if (inverted) k.lum = 1.0f - k.lum;
  float d = h - t / 2.0f;
  float f = d + t;
  if (f > 1.0f) f -= 1.0f;
  if (d < 0.0f) d += 1.0f;
  k.lower = d;
  k.upper = f;
  // This is true only when the tolerance bar is at 0 or below. HueInside then falls back to an
  // equality test against the corrected hue.
  k.exactHue = t <= 0.0f;
  // After the two corrections the window crosses 0 exactly when its lower bound lies above its
  // upper one; testing that (rather than F - t <= 0) keeps a window starting at 0 from covering
  // every hue.
  k.wraps = d > f;
  k.selected = Form1->CBSelected->Checked();
  k.gray = Form1->CBGray->Checked();
  k.key = WinColorToColor32(Form1->ChromaKey->BrushColor());
  k.feather = Form1->FthrBar->Position();
  return k;
}

// Both bounds are exclusive. A wrapping window accepts the two arcs [0, upper) and (lower, 1]. A
// plain window accepts only the open interval between the bounds.
inline bool HueInside(const TChromaKeySettings& k, float hue) {
  if (k.exactHue) return hue == k.hue;
  if (k.wraps) return hue < k.upper || hue > k.lower;
  return k.lower < hue && hue < k.upper;
}

// Paints opaque white on a cleared mask wherever a tile pixel is marked. The selected-colour test
// takes precedence over the gray test, and the gray test takes precedence over the hue, lightness
// and saturation test.
void BuildKeyMask(const TBitmap32& tile, TBitmap32& mask, bool inverted) {
  const TChromaKeySettings k = ReadChromaKeySettings(inverted);
  // An empty mask takes the tile's size. A mask that already has a size keeps it, and the tile is
  // centred in it: a 10-wide mask and a 6-wide tile give ox = 2. A smaller mask gives negative
  // offsets, and the bounds checks then drop the pixels that fall outside.
  if (mask.Empty()) mask.SetSize(tile.Width(), tile.Height());
  mask.Clear(clTransparent32);
  const int32_t ox = (mask.Width() - tile.Width()) / 2;
  const int32_t oy = (mask.Height() - tile.Height()) / 2;
  // The lightness fraction is scaled to the 0..255 byte range because the gray test compares it
  // with a single colour byte.
  const float grayLimit = k.lum * 255.0f;
  for (int32_t y = 0; y < tile.Height(); ++y) {
    const int32_t my = y + oy;
    if (my < 0 || my >= mask.Height()) continue;
    const TColor32* src = tile.ScanLine(y);
    TColor32* dst = mask.ScanLine(my);
    for (int32_t x = 0; x < tile.Width(); ++x) {
      const int32_t mx = x + ox;
      if (mx < 0 || mx >= mask.Width()) continue;
      const TColor32 c = src[x];
      bool marked;
      if (k.selected) {
        marked = ColorsMatch(c, k.key);
      } else if (!k.gray) {
        float h, s, l;
        ColorMath::RGBToHSL(c, h, s, l);
        // Outside gray mode a pixel is marked only when its hue lies in the window, it is darker
        // than lum (or, when inverted, lighter than 1 - lum), and its saturation exceeds sat.
        marked = HueInside(k, h) && (inverted ? l > k.lum : l < k.lum) && s > k.sat;
      } else {
        const float blue = BlueComponent(c);
        // Gray mode judges the pixel by its blue byte alone. The normal key marks pixels above the
        // limit; the inverted key marks pixels below it.
        marked = inverted ? blue < grayLimit : blue > grayLimit;
      }
      if (marked) dst[mx] = clWhite32;
    }
  }
  // Feathering blurs the finished mask. The white marks therefore fade into the transparent
  // background instead of ending at a hard edge.
  if (k.feather > 0) Support::GaussianBlur32(mask, uint8_t(k.feather));
}

// The tile's transparency mask, marked pixels black (inverted colour channels).
TBitmap32 InvertedTileMask(const TBitmap32& tile) {
  TBitmap32 mask(tile.Width(), tile.Height(), clTransparent32);
  if (Form1->CBSwap->Checked())
    BuildInvertedChromaKeyMask(tile, mask);
  else
    BuildChromaKeyMask(tile, mask);
  ColorMath::InvertColors(mask);
  return mask;
}

}  // namespace

// Returns true when any of the three correction bars is off zero.
// AdjustBrightnessContrastSaturation uses it to skip the work entirely.
bool SourceCorrectionSet() {
  return Form1->BrgtBar->Position() != 0 || Form1->CntrBar->Position() != 0 || Form1->SatnBar->Position() != 0;
}

void AdjustBrightnessContrastSaturation(TBitmap32& bitmap) {
  if (!SourceCorrectionSet()) return;
  ColorMath::AdjustBCS(bitmap, Form1->BrgtBar->Position(), Form1->CntrBar->Position(), Form1->SatnBar->Position());
  // The correction passes the alpha channel along only while the source picture had one.
  if (!SourceHasAlpha) bitmap.ResetAlpha(255);
}

void CropToCellShape(TBitmap32& bitmap) { CropToCellShape(bitmap, CellShape); }

// Cuts the largest centred rectangle whose width-to-height ratio is shape. For example, 100x100
// with shape 0.5 gives h*q = 50 <= 100, so nw = 50 and x0 = 25. With shape 2, h*q = 200 > 100, so
// nh = 50 and y0 = 25. An empty bitmap is left as it is.
void CropToCellShape(TBitmap32& bitmap, float shape) {
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return;
  const double q = shape;
  int32_t nw = w, nh = h;
  if (h * q <= w)
    nw = int32_t(Round(h * q));
  else
    nh = int32_t(Round(w / q));
  // The clamps keep at least one pixel and never more than the original size, so the row copy
  // below stays inside the source.
  nw = std::clamp(nw, 1, w);
  nh = std::clamp(nh, 1, h);
  const int32_t x0 = int32_t(Round((w - nw) / 2.0));
  const int32_t y0 = int32_t(Round((h - nh) / 2.0));
  TBitmap32 cropped(nw, nh, clTransparent32);
  for (int32_t y = 0; y < nh; ++y) std::copy_n(bitmap.ScanLine(y0 + y) + x0, nw, cropped.ScanLine(y));
  bitmap = std::move(cropped);
}

// Mixes each tile pixel over the source part using the weight 255 - 2.55 * BlendPct, over the area
// both pictures share. Each pixel's alpha is the smaller of the two. The betweenRows callback runs
// once after each row.
void BlendTile(TBitmap32& sourcePart, TBitmap32& tile, const Support::TBetweenRows& betweenRows) {
  // The weight in double precision: BlendPct 30 gives 255 - 76.5 = 178.5, which rounds to 178.
  const int32_t weight = std::clamp<int32_t>(int32_t(Round(255.0 - BlendPct * 2.55)), 0, 255);
  const int32_t w = std::min(sourcePart.Width(), tile.Width());
  const int32_t h = std::min(sourcePart.Height(), tile.Height());
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* t = tile.ScanLine(y);
    TColor32* s = sourcePart.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      // The weight goes to the merge as its master value, and the merge result supplies only the
      // colour; the alpha is set on the next line.
      const TColor32 merged = ColorMath::MergeOverMaster(t[x], s[x], uint8_t(weight));
      s[x] = WithAlpha(merged, std::min(AlphaComponent(t[x]), AlphaComponent(s[x])));
    }
    if (betweenRows) betweenRows();
  }
  // The tile ends up as a full copy of the blended source part. That includes its size and any
  // pixels outside the shared area, which the loop left unchanged.
  tile = sourcePart;
}

// Blurs a copy of the source part, then merges that soft colour into a copy of the tile with the
// weight ColorizePct * 2.55. With keepLightness, the pixel takes its hue (and, unless
// keepSaturation, its saturation) from the mix and its lightness from the tile's original pixel.
// The opaque flag has effect only in that branch. resultToTile decides which argument receives the
// result.
void ColorizeTile(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile, bool keepSaturation, bool opaque,
                  const Support::TBetweenRows& betweenRows) {
  // The weight passes through a 32-bit float: ColorizePct 50 gives 127.5, rounded 128.
  const int32_t weight = Support::ClampToByte(static_cast<float>(ColorizePct * 2.55));
  const bool keepLightness = Form1->CBUseLum->Checked();

  TBitmap32 soft = sourcePart;
  const int32_t sw = soft.Width(), sh = soft.Height();
  if (sw > 0 && sh > 0) {
    // A colour blur radius takes precedence. Otherwise the lightness mode uses a Gaussian blur.
    // Any other case pixelates: steps 2 with a 40x30 cell grid shrinks the picture to 80x60 and
    // stretches it back to sw x sh.
    if (ColBlurRadius > 0) {
      SoftenByColourBlur(soft);
    } else if (keepLightness) {
      Support::GaussianBlur32(soft, PreviewBlurRadius());
    } else {
      const int32_t steps = Form1->PreBlurBar->Position();
      Support::StretchBitmap32(soft, steps * XCells, steps * YCells);
      Support::StretchBitmap32(soft, sw, sh);
    }
  }

  // The result starts as the tile, so pixels beyond the smaller of the two sizes keep the tile's
  // values.
  TBitmap32 result = tile;
  const int32_t w = std::min(result.Width(), soft.Width());
  const int32_t h = std::min(result.Height(), soft.Height());
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* sp = soft.ScanLine(y);
    const TColor32* src = sourcePart.ScanLine(y);
    TColor32* rp = result.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const TColor32 before = rp[x];
      TColor32 mixed = ColorMath::MergeOverMaster(sp[x], before, uint8_t(weight));
      if (keepLightness) {
        float hue, sat, lum, h2, s2, tileLum;
        ColorMath::RGBToHSL(mixed, hue, sat, lum);
        ColorMath::RGBToHSL(before, h2, s2, tileLum);
        mixed = WinColorToColor32(Support::HSLToColor(hue, keepSaturation ? s2 : sat, tileLum));
        if (opaque) {
          rp[x] = WithAlpha(mixed, 0xFF);
          continue;
        }
      }
      // Without the opaque lightness path, the alpha is the smaller of the source part's alpha and
      // the tile's alpha at this pixel.
      rp[x] = WithAlpha(mixed, std::min(AlphaComponent(src[x]), AlphaComponent(before)));
    }
    if (betweenRows) betweenRows();
  }
  if (resultToTile)
    tile = std::move(result);
  else
    sourcePart = std::move(result);
}

// Blurs the source in place and blends it over the tile in place. Afterwards the source either
// gets its unblurred copy back (keepSource) or becomes a copy of the blended tile. An empty source
// skips the blur and the loop finds nothing to blend.
void ColorizeTileGray(TBitmap32& source, TBitmap32& tile, bool keepSource) {
  TBitmap32 kept = source;
  if (!source.Empty()) {
    if (ColBlurRadius > 0)
      SoftenByColourBlur(source);
    else
      Support::GaussianBlur32(source, PreviewBlurRadius());
  }
  // The bar's position is the weight as it stands: 100 mixes in about 39 %.
  const uint8_t weight = uint8_t(std::clamp(Form1->ColBar->Position(), 0, 255));
  const int32_t w = std::min(source.Width(), tile.Width());
  const int32_t h = std::min(source.Height(), tile.Height());
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* s = source.ScanLine(y);
    TColor32* t = tile.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) t[x] = Bitmap32Ops::BlendOverMaster(s[x], t[x], weight);
  }
  if (keepSource)
    source = std::move(kept);
  else
    source = tile;
}

// Compares each colour byte separately with the tolerance bar's value; alpha is not compared. With
// tolerance 10 and key (100,100,100), the colour (108,95,110) matches, while (111,100,100) does
// not.
bool ColorsMatch(TColor32 colour, TColor32 key) {
  const int32_t d = Form1->TolBar->Position();
  return std::abs(int32_t(RedComponent(colour)) - int32_t(RedComponent(key))) <= d &&
         std::abs(int32_t(GreenComponent(colour)) - int32_t(GreenComponent(key))) <= d &&
         std::abs(int32_t(BlueComponent(colour)) - int32_t(BlueComponent(key))) <= d;
}

void BuildChromaKeyMask(const TBitmap32& tile, TBitmap32& mask) { BuildKeyMask(tile, mask, false); }

void BuildInvertedChromaKeyMask(const TBitmap32& tile, TBitmap32& mask) { BuildKeyMask(tile, mask, true); }

// Does nothing unless the chroma option is on and the tile has pixels. The intensity of the
// inverted key mask becomes the tile's alpha, so marked pixels turn transparent.
void ApplyTileMaskInPlace(TBitmap32& tile) {
  if (!Form1->CBChroma->Checked() || tile.Empty()) return;
  const TBitmap32 mask = InvertedTileMask(tile);
  Bitmap32Ops::IntensityToAlpha(tile, mask);
}

// Besides masking the tile, builds its shade. The mask is stretched to the cell size and drawn
// onto a black canvas with a margin of 4 * ShadeSize on every side, then inverted and blurred. For
// example, ShadeSize 3 and ShadeDepth 2 give a canvas 24 pixels larger each way and a draw offset
// of 14.
void ApplyTileMask(TBitmap32& tile, TBitmap32& shade) {
  if (!Form1->CBChroma->Checked() || tile.Empty()) return;
  TBitmap32 mask = InvertedTileMask(tile);
  Bitmap32Ops::IntensityToAlpha(tile, mask);

  Support::StretchBitmap32(mask, CellWidth, CellHeight);
  // The engines hand in a shade of the tile's size plus its margin; an empty one gets that size.
  if (shade.Empty()) shade.SetSize(CellWidth + 8 * ShadeSize, CellHeight + 8 * ShadeSize);
  // A shade handed in with content is cleared too, so nothing from an earlier tile remains under
  // the new mask.
  shade.Clear(clBlack32);
  const int32_t offset = 4 * ShadeSize + ShadeDepth;
  mask.DrawTo(shade, offset, offset);
  ColorMath::InvertColors(shade);
  Support::BlurWithBorder(shade, uint8_t(std::clamp(ShadeSize, 0, 255)));
}

// In overlay mode the shade is cast from the tile's alpha, drawn as gray levels. Otherwise it is
// cast from the tile picture itself. The picture is placed on a black canvas enlarged by 8 *
// ShadeSize and offset by 4 * ShadeSize + ShadeDepth.
void MakeShadeBitmap(TBitmap32& shade, const TBitmap32& tile) {
  TBitmap32 picture;
  if (OverlayMode) {
    picture.SetSize(tile.Width(), tile.Height());
    const TColor32* s = tile.Bits();
    TColor32* d = picture.Bits();
    // A negative height counts as zero rows, so the copy loop runs no steps instead of wrapping
    // the unsigned count.
    const size_t n = size_t(tile.Width()) * size_t(std::max(tile.Height(), 0));
    for (size_t i = 0; i < n; ++i) d[i] = ColorMath::Gray32(AlphaComponent(s[i]));
  } else {
    picture = tile;
  }
  TBitmap32 work(tile.Width() + 8 * ShadeSize, tile.Height() + 8 * ShadeSize, clBlack32);
  const int32_t offset = 4 * ShadeSize + ShadeDepth;
  picture.DrawTo(work, offset, offset);
  ColorMath::InvertColors(work);
  Support::BlurWithBorder(work, uint8_t(std::clamp(ShadeSize, 0, 255)));
  // The shade keeps the blurred, inverted canvas as its colour. Inverting the work copy back turns
  // it into the intensity that then sets the shade's alpha.
  shade = work;
  ColorMath::InvertColors(work);
  Bitmap32Ops::IntensityToAlpha(shade, work);
}

// Sizes and angles each take 25 steps when their option is on, so the count is 1, 25 or 625.
int32_t MaskVariantCount() {
  const int32_t sizes = Form1->CBResizeMask->Checked() ? 25 : 1;
  const int32_t angles = Form1->CBRotMask->Checked() ? 25 : 1;
  return sizes * angles;
}

// Variants are numbered from 1. The sizes form rows and the angles form columns. With both options
// on, variant 27 gives r = 1 and a = 1. With rotation off there is one column, so r = variant - 1
// indexes the sizes directly.
void MaskVariantTransform(int32_t variant, float& angle, float& scale) {
  const bool rotate = Form1->CBRotMask->Checked();
  const bool resize = Form1->CBResizeMask->Checked();
  const int32_t angles = rotate ? 25 : 1;
  const int32_t r = (variant - 1) / angles;  // size step: rows
  const int32_t a = (variant - 1) % angles;  // angle step: columns
  const int32_t a1 = Form1->AngBar1->Position(), a2 = Form1->AngBar2->Position();
  // The angle runs from AngBar1 at column 0 to AngBar2 at column 24, in 24 equal steps.
  angle = rotate ? static_cast<float>(a1 + a * (a2 - a1) / 24.0) : 0.0f;
  // The scale runs from 1 at row 0 to AngBar3 / 100 at row 24. For example, AngBar3 148 at row 12
  // gives (48 / 24 * 12 + 100) / 100 = 1.24.
  scale = resize ? static_cast<float>(((Form1->AngBar3->Position() - 100) / 24.0 * r + 100) / 100.0) : 1.0f;
}

// Slot 0 holds the untouched mask, and slots 1 to count hold each transformed variant in variant
// order. With create, the vector is cleared first. When build is false, the vector is emptied and
// its storage released.
void TransformMask(std::vector<TBitmap32>& variants, const TBitmap32& mask, bool whiteFill, bool build, bool create) {
  const int32_t count = MaskVariantCount();
  if (create) variants.clear();
  if (variants.size() < size_t(count) + 1) variants.resize(size_t(count) + 1);
  variants[0] = mask;
  if (!build) {
    variants.clear();
    variants.shrink_to_fit();
    return;
  }
  const TColor32 fill = whiteFill ? clWhite32 : clBlack32;
  for (int32_t v = 1; v <= count; ++v) {
    float angle, scale;
    MaskVariantTransform(v, angle, scale);
    variants[size_t(v)] = mask;
    TransformBitmap32(variants[size_t(v)], angle, scale, fill);
  }
}

// Draws a rotated and scaled copy of the bitmap over the fill colour with zero alpha. With a white
// fill, pixels with alpha below 240 get the gray level 255 - alpha and keep their alpha: alpha 40
// becomes gray 215 with alpha 40. An empty bitmap is left untouched.
void TransformBitmap32(TBitmap32& bitmap, float angle, float scale, TColor32 fill) {
  if (bitmap.Empty()) return;
  const TBitmap32 copy = bitmap;
  bitmap.Clear(fill & 0x00FFFFFFu);
  // Rotation and scale about the centre, then a move of (1 - scale) / 2 * width in both directions:
  // for a square mask that keeps the centre; for another shape it shifts the picture vertically.
  const double dy = (1.0 - scale) / 2.0 * (copy.Width() - copy.Height());
  Bitmap32Ops::Transform(bitmap, copy, angle, scale, 0.0, dy);
  if (fill == clWhite32) {
    TColor32* p = bitmap.Bits();
    const size_t n = size_t(bitmap.Width()) * size_t(bitmap.Height());
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = AlphaComponent(p[i]);
      if (a < 240) {
        const uint8_t v = uint8_t(255 - a);
        p[i] = Color32(v, v, v, uint8_t(a));
      }
    }
  }
}

}  // namespace Functions
