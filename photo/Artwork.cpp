#include "photo/Artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/SysUtils.h"

namespace Artwork {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TRgb {
  double r, g, b;
};

TRgb Mix(const TRgb& a, const TRgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t ToByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

TColor32 ToColor(const TRgb& c) { return Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b)); }

double SmoothStep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A fixed hash noise in [0, 1): the pictures come out the same on every machine and never touch
// the program's shared random generator.
double Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / double(0x1000000);
}

// Smooth value noise on a lattice of `cell` pixels.
double ValueNoise(double x, double y, double cell, uint32_t seed) {
  const double fx = x / cell, fy = y / cell;
  const int32_t ix = int32_t(std::floor(fx)), iy = int32_t(std::floor(fy));
  const double tx = SmoothStep(0, 1, fx - ix), ty = SmoothStep(0, 1, fy - iy);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Evening sky over hills with a low sun: broad gradients and a few clear shapes, so a mosaic of it
// still shows something.
TBitmap32 EmergencyPicture() {
  constexpr int32_t W = 800, H = 600;
  TBitmap32 bmp(W, H);
  const TRgb skyTop{28, 46, 112}, skyMid{214, 104, 92}, skyLow{252, 196, 108};
  const TRgb sun{255, 244, 200};
  const TRgb farHill{92, 76, 128}, nearHill{34, 92, 64}, nearHillLow{16, 48, 36};
  const double sunX = W * 0.64, sunY = H * 0.56, sunR = H * 0.11;
  for (int32_t y = 0; y < H; ++y) {
    TColor32* row = bmp.ScanLine(y);
    const double v = double(y) / (H - 1);
    const TRgb sky = v < 0.45 ? Mix(skyTop, skyMid, v / 0.45) : Mix(skyMid, skyLow, std::min(1.0, (v - 0.45) / 0.3));
    for (int32_t x = 0; x < W; ++x) {
      const double u = double(x) / (W - 1);
      // Sun with a soft glow.
      const double d = std::hypot(x - sunX, y - sunY);
      TRgb c = Mix(sky, sun, 0.55 * std::exp(-std::pow(d / (sunR * 3.0), 2)));
      c = Mix(c, sun, 1.0 - SmoothStep(sunR - 1.5, sunR + 1.5, d));
      // Two ranges of hills, the far one hazy.
      const double far = H * (0.62 + 0.05 * std::sin(u * 2 * kPi * 1.3 + 0.8) + 0.025 * std::sin(u * 2 * kPi * 3.7));
      const double near = H * (0.74 + 0.06 * std::sin(u * 2 * kPi * 0.9 + 2.1) + 0.02 * std::sin(u * 2 * kPi * 5.3));
      c = Mix(c, farHill, SmoothStep(far - 1.0, far + 1.0, y));
      const TRgb hill = Mix(nearHill, nearHillLow, std::clamp((y - near) / (H - near + 1), 0.0, 1.0));
      c = Mix(c, hill, SmoothStep(near - 1.0, near + 1.0, y));
      row[x] = ToColor(c);
    }
  }
  return bmp;
}

// White disc fading to black: where the mask is white the tile shows.
TBitmap32 RoundMask() {
  constexpr int32_t S = 256;
  TBitmap32 bmp(S, S);
  const double centre = (S - 1) / 2.0, inner = S * 0.36, outer = S * 0.48;
  for (int32_t y = 0; y < S; ++y) {
    TColor32* row = bmp.ScanLine(y);
    for (int32_t x = 0; x < S; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      const uint8_t v = ToByte(255.0 * (1.0 - SmoothStep(inner, outer, d)));
      row[x] = Color32(v, v, v);
    }
  }
  return bmp;
}

// Warm paper with a fine canvas weave and a few fibres.
TBitmap32 CanvasTexture() {
  constexpr int32_t S = 512;
  TBitmap32 bmp(S, S);
  const TRgb paper{236, 229, 214};
  for (int32_t y = 0; y < S; ++y) {
    TColor32* row = bmp.ScanLine(y);
    for (int32_t x = 0; x < S; ++x) {
      const double warp = std::sin(x * 2 * kPi / 6.0), weft = std::sin(y * 2 * kPi / 6.0);
      const double weave = 0.5 * (warp * (weft > 0 ? 1.0 : 0.6) + weft * (warp > 0 ? 0.6 : 1.0));
      const double cloud = ValueNoise(x, y, 64, 7) - 0.5;
      const double fibre = ValueNoise(x * 0.25, y * 3.0, 6, 11) - 0.5;
      const double grain = Hash(x, y, 3) - 0.5;
      const double shade = 9.0 * weave + 14.0 * cloud + 8.0 * fibre + 6.0 * grain;
      row[x] = ToColor({paper.r + shade, paper.g + shade, paper.b + shade * 1.1});
    }
  }
  return bmp;
}

}  // namespace

std::vector<std::string> ResourceNames() { return {"Emergency", "aMask", "tMask"}; }

bool LoadResourcePicture(const std::string& name, TBitmap32& bitmap) {
  // Resource names are found without regard to case.
  if (SameText(name, "Emergency")) bitmap = EmergencyPicture();
  else if (SameText(name, "aMask")) bitmap = RoundMask();
  else if (SameText(name, "tMask")) bitmap = CanvasTexture();
  else return false;
  return true;
}

}  // namespace Artwork
