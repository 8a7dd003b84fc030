#include "foundation/Artwork.h"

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

// The shapes of the default tile masks: white inside, black outside, a soft edge of a few pixels.
enum class TMaskShape { Diamond, Hexagon, Rounded, Star, Heart };

// Whether point (x, y), taken from the centre (y down), lies inside the shape whose reach is r.
bool InsideShape(TMaskShape shape, double x, double y, double r) {
  switch (shape) {
    case TMaskShape::Diamond:
      return std::abs(x) + std::abs(y) <= r;
    case TMaskShape::Hexagon: {
      // Flat top and bottom.
      const double ax = std::abs(x), ay = std::abs(y), h = r * std::sqrt(3.0) / 2;
      return ay <= h && ax + ay / std::sqrt(3.0) <= r;
    }
    case TMaskShape::Rounded: {
      const double corner = r * 0.3;
      const double qx = std::max(std::abs(x) - (r - corner), 0.0), qy = std::max(std::abs(y) - (r - corner), 0.0);
      return std::abs(x) <= r && std::abs(y) <= r && qx * qx + qy * qy <= corner * corner;
    }
    case TMaskShape::Star: {
      // Five points up; the notches at 0.42 of the reach. Even-odd test against the ten corners.
      double px[10], py[10];
      for (int32_t i = 0; i < 10; ++i) {
        const double a = -kPi / 2 + i * kPi / 5, reach = i % 2 == 0 ? r : r * 0.42;
        px[i] = reach * std::cos(a);
        py[i] = reach * std::sin(a) + r * 0.08;
      }
      bool inside = false;
      for (int32_t i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
      return inside;
    }
    case TMaskShape::Heart: {
      // The implicit heart (x² + y² − 1)³ − x² y³ ≤ 0, scaled to the reach.
      const double u = x / r * 1.2, v = -y / r * 1.2 + 0.15;
      return std::pow(u * u + v * v - 1, 3) - u * u * v * v * v <= 0;
    }
  }
  return false;
}

TBitmap32 ShapeMask(TMaskShape shape) {
  constexpr int32_t S = 256, Samples = 4;
  TBitmap32 bmp(S, S);
  const double centre = (S - 1) / 2.0, reach = S * 0.44;
  for (int32_t y = 0; y < S; ++y) {
    TColor32* row = bmp.ScanLine(y);
    for (int32_t x = 0; x < S; ++x) {
      // Several samples a pixel give the outline a smooth edge.
      int32_t in = 0;
      for (int32_t sy = 0; sy < Samples; ++sy)
        for (int32_t sx = 0; sx < Samples; ++sx)
          in += InsideShape(shape, x - centre + (sx + 0.5) / Samples - 0.5, y - centre + (sy + 0.5) / Samples - 0.5, reach);
      const uint8_t v = ToByte(255.0 * in / (Samples * Samples));
      row[x] = Color32(v, v, v);
    }
  }
  return bmp;
}

struct TMaskRecipe {
  const char* Resource;
  const char* FileName;
  TMaskShape Shape;
};

// Their names sort after "a_Circle", which stays the first mask of the list.
const TMaskRecipe kMaskRecipes[] = {
    {"aDiamond", "a_Diamond.jpg", TMaskShape::Diamond}, {"aHeart", "a_Heart.jpg", TMaskShape::Heart},
    {"aHexagon", "a_Hexagon.jpg", TMaskShape::Hexagon}, {"aRounded", "a_Rounded.jpg", TMaskShape::Rounded},
    {"aStar", "a_Star.jpg", TMaskShape::Star},
};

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

// ---- The default texture set ----

// Fractal noise in about [-0.5, 0.5]: octaves of value noise from `cell` pixels down.
double Fbm(double x, double y, double cell, int32_t octaves, uint32_t seed) {
  double sum = 0, amplitude = 0.5, total = 0;
  for (int32_t o = 0; o < octaves; ++o) {
    sum += amplitude * (ValueNoise(x, y, cell, seed + uint32_t(o) * 101u) - 0.5);
    total += amplitude;
    amplitude *= 0.5;
    cell = std::max(1.0, cell / 2);
  }
  return sum / total;
}

// The surfaces the textures are made of.
enum class TSurface { Weave, Twill, Burlap, Paper, Stone, Speckle, Felt, Wash };

struct TTextureRecipe {
  const char* Resource;
  const char* FileName;
  TRgb Base;
  TSurface Surface;
  uint32_t Seed;
};

// Spread over the hues and from near white to near black, so that a library made of them alone
// still gives every part of a picture a tile of about its colour; most lie near the colours of the
// backup picture (dusk sky, sun, purple and green hills), the first source of a new installation. The names sort after "t_Canvas",
// which stays the first texture of the list and so the projects' default texture.
const TTextureRecipe kTextureRecipes[] = {
    {"tPaper", "t_Paper.jpg", {246, 243, 234}, TSurface::Paper, 21},
    {"tParchment", "t_Parchment.jpg", {238, 216, 164}, TSurface::Wash, 22},
    {"tSunflower", "t_Sunflower.jpg", {240, 192, 72}, TSurface::Felt, 23},
    {"tOchre", "t_Ochre.jpg", {204, 146, 66}, TSurface::Stone, 24},
    {"tPeach", "t_Peach.jpg", {244, 172, 104}, TSurface::Paper, 25},
    {"tCoral", "t_Coral.jpg", {232, 130, 100}, TSurface::Weave, 26},
    {"tRose", "t_Rose.jpg", {208, 112, 112}, TSurface::Wash, 27},
    {"tRedbrick", "t_Redbrick.jpg", {150, 58, 46}, TSurface::Speckle, 28},
    {"tMauve", "t_Mauve.jpg", {152, 94, 118}, TSurface::Felt, 29},
    {"tHeather", "t_Heather.jpg", {126, 100, 154}, TSurface::Weave, 30},
    {"tPlum", "t_Plum.jpg", {100, 72, 126}, TSurface::Felt, 31},
    {"tGrape", "t_Grape.jpg", {72, 56, 104}, TSurface::Stone, 32},
    {"tLavender", "t_Lavender.jpg", {172, 154, 204}, TSurface::Paper, 33},
    {"tSky", "t_Sky.jpg", {132, 176, 224}, TSurface::Wash, 34},
    {"tDenim", "t_Denim.jpg", {58, 84, 142}, TSurface::Twill, 35},
    {"tIndigo", "t_Indigo.jpg", {42, 52, 118}, TSurface::Weave, 36},
    {"tNavy", "t_Navy.jpg", {26, 38, 92}, TSurface::Felt, 37},
    {"tMoss", "t_Moss.jpg", {88, 130, 66}, TSurface::Felt, 38},
    {"tFern", "t_Fern.jpg", {44, 106, 72}, TSurface::Weave, 39},
    {"tForest", "t_Forest.jpg", {26, 70, 46}, TSurface::Stone, 40},
    {"tOlive", "t_Olive.jpg", {128, 122, 64}, TSurface::Burlap, 41},
    {"tGranite", "t_Granite.jpg", {138, 136, 134}, TSurface::Speckle, 42},
    {"tCharcoal", "t_Charcoal.jpg", {34, 34, 38}, TSurface::Paper, 43},
};

// How much lighter (positive) or darker a pixel of the surface is than its base colour, as a
// fraction, and a share of white for light threads and flecks.
void SurfaceShade(TSurface surface, int32_t x, int32_t y, uint32_t seed, double& shade, double& white) {
  white = 0;
  switch (surface) {
    case TSurface::Weave: {
      // Threads of uneven thickness over and under each other.
      const double warp = std::sin(x * 2 * kPi / 5.0), weft = std::sin(y * 2 * kPi / 5.0);
      const double over = ValueNoise(x / 5.0, y / 5.0, 1, seed) > 0.5 ? 1.0 : -1.0;
      const double thread = 0.5 * (warp * (over > 0 ? 1.0 : 0.5) + weft * (over > 0 ? 0.5 : 1.0));
      const double slub = ValueNoise(x * 0.2, y * 2.5, 7, seed + 3) - 0.5;
      shade = 0.07 * thread + 0.08 * slub + 0.06 * Fbm(x, y, 48, 3, seed + 5);
      break;
    }
    case TSurface::Twill: {
      // Diagonal ribs; the white weft shows in worn places.
      const double rib = std::sin((x + y) * 2 * kPi / 6.0);
      const double thread = ValueNoise(x * 3.0, y * 0.3, 5, seed) - 0.5;
      const double wear = SmoothStep(0.05, 0.35, Fbm(x, y, 64, 3, seed + 7));
      shade = 0.10 * rib + 0.10 * thread;
      white = 0.22 * wear * (0.5 + 0.5 * rib);
      break;
    }
    case TSurface::Burlap: {
      // Coarse loose weave with gaps between the threads.
      const double warp = std::cos(x * 2 * kPi / 10.0), weft = std::cos(y * 2 * kPi / 10.0);
      const double gap = SmoothStep(0.55, 0.95, std::max(warp, weft)) * SmoothStep(0.3, 0.9, std::min(warp, weft) + 1);
      const double fibre = ValueNoise(x * 0.3, y * 3.0, 4, seed) + ValueNoise(x * 3.0, y * 0.3, 4, seed + 1) - 1.0;
      shade = 0.10 * (warp + weft) / 2 + 0.12 * fibre - 0.25 * (1 - gap) * 0.5 + 0.1;
      break;
    }
    case TSurface::Paper: {
      const double cloud = Fbm(x, y, 64, 4, seed);
      const double fibre = ValueNoise(x * 0.25, y * 3.0, 6, seed + 2) - 0.5;
      const double grain = Hash(x, y, seed + 4) - 0.5;
      shade = 0.12 * cloud + 0.05 * fibre + 0.04 * grain;
      break;
    }
    case TSurface::Stone: {
      // Layered noise with a few thin darker veins.
      const double body = Fbm(x, y, 56, 5, seed);
      const double vein = std::abs(std::sin((x * 0.7 + y * 0.3) / 18.0 + 6.0 * Fbm(x, y, 80, 3, seed + 9)));
      shade = 0.42 * body - 0.12 * (1 - SmoothStep(0.0, 0.07, vein)) + 0.05 * (Hash(x, y, seed + 6) - 0.5);
      break;
    }
    case TSurface::Speckle: {
      // Grains of lighter and darker stone, of a few sizes, in a mottled ground.
      const double ground = Fbm(x, y, 32, 4, seed);
      const double grain = ValueNoise(x, y, 2.5, seed + 8);
      const double fleck = -0.45 * SmoothStep(0.78, 0.88, grain) + 0.25 * (1 - SmoothStep(0.08, 0.16, grain));
      shade = 0.22 * ground + fleck + 0.05 * (Hash(x, y, seed + 2) - 0.5);
      break;
    }
    case TSurface::Felt: {
      // Fine matted fibres, mottled, with a soft sheen across.
      const double fibres = Fbm(x, y, 4, 3, seed);
      const double mottle = Fbm(x, y, 24, 3, seed + 7);
      const double sheen = Fbm(x, y, 128, 2, seed + 3);
      shade = 0.24 * fibres + 0.14 * mottle + 0.14 * sheen;
      break;
    }
    case TSurface::Wash: {
      // Watercolour: pools of pigment with darker edges and granulation.
      const double pool = Fbm(x, y, 72, 4, seed);
      const double edge = 1 - SmoothStep(0.0, 0.06, std::abs(pool - 0.05));
      const double granule = Fbm(x, y, 3, 2, seed + 5);
      shade = 0.22 * pool - 0.10 * edge + 0.06 * granule;
      break;
    }
  }
}

TBitmap32 DefaultTexture(const TTextureRecipe& recipe) {
  constexpr int32_t S = 256;
  TBitmap32 bmp(S, S);
  for (int32_t y = 0; y < S; ++y) {
    TColor32* row = bmp.ScanLine(y);
    for (int32_t x = 0; x < S; ++x) {
      double shade = 0, white = 0;
      SurfaceShade(recipe.Surface, x, y, recipe.Seed, shade, white);
      // Lighter and darker in proportion, so dark colours keep their depth and light ones their tint.
      const double f = 1.0 + shade;
      const TRgb c{recipe.Base.r * f, recipe.Base.g * f, recipe.Base.b * f};
      row[x] = ToColor(Mix(c, {240, 240, 236}, std::clamp(white, 0.0, 1.0)));
    }
  }
  return bmp;
}

}  // namespace

TBitmap32 AboutPicture(bool videoProgram) {
  // The evening landscape as a mosaic of 12-pixel tiles with light grout, the band around the sun and
  // the far hills; the video program's strip runs between the sprocket holes of a film.
  constexpr int32_t W = 504, H = 48, Cell = 12, Band = 6;
  const TBitmap32 scene = EmergencyPicture();
  const int32_t top = videoProgram ? Band : 0, rows = (H - 2 * top) / Cell, cols = W / Cell;
  const double sx = double(scene.Width()) / cols, sy = 100.0 / rows, y0 = 292;
  TBitmap32 bmp(W, H, Color32(236, 236, 232));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // The tile's colour is the mean of its part of the scene, a little lighter or darker per tile.
      double sum[3] = {0, 0, 0};
      int32_t n = 0;
      for (int32_t y = int32_t(y0 + r * sy); y < int32_t(y0 + (r + 1) * sy); y += 2)
        for (int32_t x = int32_t(c * sx); x < int32_t((c + 1) * sx); x += 2, ++n) {
          const TColor32 p = scene.Pixel(x, y);
          sum[0] += RedComponent(p);
          sum[1] += GreenComponent(p);
          sum[2] += BlueComponent(p);
        }
      const double shade = 0.88 + 0.24 * Hash(c, r, 7);
      const TRgb tile{sum[0] / n * shade, sum[1] / n * shade, sum[2] / n * shade};
      for (int32_t y = 1; y < Cell; ++y)
        for (int32_t x = 1; x < Cell; ++x) {
          // A soft sheen from the tile's top left corner.
          const double lift = 0.06 * (1.0 - (x + y) / double(2 * Cell));
          bmp.SetPixel(c * Cell + x, top + r * Cell + y, ToColor(Mix(tile, TRgb{255, 255, 255}, lift)));
        }
    }
  if (videoProgram) {
    for (int32_t y : {0, H - Band})
      for (int32_t yy = y; yy < y + Band; ++yy)
        for (int32_t x = 0; x < W; ++x) {
          const bool hole = (x % 14) >= 4 && (x % 14) < 10 && yy - y >= 1 && yy - y < Band - 1;
          bmp.SetPixel(x, yy, hole ? Color32(236, 236, 232) : Color32(34, 34, 38));
        }
  }
  return bmp;
}

std::vector<std::string> ResourceNames() {
  std::vector<std::string> names = {"Emergency", "aMask", "tMask"};
  for (const TTextureRecipe& r : kTextureRecipes) names.push_back(r.Resource);
  for (const TMaskRecipe& r : kMaskRecipes) names.push_back(r.Resource);
  return names;
}

std::vector<TDefaultTexture> DefaultMasks() {
  std::vector<TDefaultTexture> masks = {{"aMask", "a_Circle.jpg"}};
  for (const TMaskRecipe& r : kMaskRecipes) masks.push_back({r.Resource, r.FileName});
  return masks;
}

std::vector<TDefaultTexture> DefaultTextures() {
  std::vector<TDefaultTexture> textures = {{"tMask", "t_Canvas.jpg"}};
  for (const TTextureRecipe& r : kTextureRecipes) textures.push_back({r.Resource, r.FileName});
  return textures;
}

bool LoadResourcePicture(const std::string& name, TBitmap32& bitmap) {
  // Resource names are found without regard to case.
  if (SameText(name, "Emergency")) bitmap = EmergencyPicture();
  else if (SameText(name, "aMask")) bitmap = RoundMask();
  else if (SameText(name, "tMask")) bitmap = CanvasTexture();
  else {
    for (const TTextureRecipe& r : kTextureRecipes) {
      if (!SameText(name, r.Resource)) continue;
      bitmap = DefaultTexture(r);
      return true;
    }
    for (const TMaskRecipe& r : kMaskRecipes) {
      if (!SameText(name, r.Resource)) continue;
      bitmap = ShapeMask(r.Shape);
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace Artwork
