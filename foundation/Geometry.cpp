/*
 * Holds the program-wide mosaic grid and derives it from the main window's sliders. GridControlsOf
 * reads the controls into a TGridControls. GridGeometry turns those into a TGridGeometry without
 * touching any global, so a preview or size estimate can compute a grid freely. ApplyGridGeometry
 * then copies the grid part into the globals that the tile effects read. Geometry::ResetState
 * returns every global to its start value.
 */
#include "foundation/Geometry.h"

#include <algorithm>
#include <cmath>

#include "foundation/MainFormBase.h"
#include "platform/SysUtils.h"

float CellShape = 1.0f;
float TileMultiplier = 1.0f;
int32_t SourceWidth = 0, SourceHeight = 0;
int32_t CellWidth = 0, CellHeight = 0;
int32_t XCells = 0, YCells = 0;
int32_t xpix = 0, ypix = 0;

int32_t BlendPct = 0, ColorizePct = 0;
int32_t ColBlurRadius = 0, ColBlurScaled = 0;
int32_t RandomIntensity = 0, RandomDensity = 0;
int32_t ShadeSize = 0, ShadeDepth = 0;
bool OverlayMode = false;

std::vector<TCellPosition> CellPositions;

int32_t SelfTileWidth = 0, SelfTileHeight = 0, SelfTileCols = 0, SelfTileRows = 0;

bool GridOversized = false;

namespace Geometry {

void ResetState() {
  CellShape = 1.0f;
  TileMultiplier = 1.0f;
  SourceWidth = SourceHeight = 0;
  CellWidth = CellHeight = 0;
  XCells = YCells = 0;
  xpix = ypix = 0;
  BlendPct = ColorizePct = 0;
  ColBlurRadius = ColBlurScaled = 0;
  RandomIntensity = RandomDensity = 0;
  ShadeSize = ShadeDepth = 0;
  OverlayMode = false;
  CellPositions.clear();
  SelfTileWidth = SelfTileHeight = SelfTileCols = SelfTileRows = 0;
  GridOversized = false;
}

}  // namespace Geometry

namespace {
// Whole numbers of a size that may be far too large: rounded, and held at a value a 32-bit size can
// take (such a grid is refused anyway).
int32_t Whole(double v) { return int32_t(std::clamp<double>(double(Round(v)), 0.0, 2147483647.0)); }
}  // namespace

// Compares against kMaxGridCells / rows instead of multiplying, so huge counts cannot overflow;
// the two tests agree under integer division. A zero or negative count is never too large.
bool GridTooLarge(int64_t columns, int64_t rows) { return columns > 0 && rows > 0 && columns > kMaxGridCells / rows; }

TGridGeometry GridGeometry(const TGridControls& c) {
  TGridGeometry g;
  g.CellShape = float(c.Shape) / 100.0f;
  g.TileMultiplier = float(c.Mult) / 50.0f;
  g.RandomDensity = 3 * c.Density;
  // G is the density factor: Density 10 with Random gives RandomDensity 30 and G 1.3, so there are
  // 30% more cells across, and the width formulas divide by G to keep the picture size.
  g.G = c.Random ? float(g.RandomDensity + 100) / 100.0f : 1.0f;
  const double shape = g.CellShape, mult = g.TileMultiplier, density = g.G;
  g.ColBlurScaled = ScaledColourBlur(g.CellShape, c.PreBlur);
  const int32_t w = c.SourceWidth, h = c.SourceHeight;
  const bool haveSource = w > 0 && h > 0;
  // Rows over the picture: cells across times the height first, in whole numbers.
  auto rows = [&](int32_t xcells) { return haveSource ? Whole(double(int64_t(xcells) * h) / w * shape) : 0; };
  double width = 0, height = 0;  // the mosaic picture, before it is held to 32 bits
  if (c.FitOutput) {
    g.XCells = c.Amount;
    // A wide output with few cells rounds to no row at all; one row keeps the cell height defined.
    g.YCells = std::max(rows(g.XCells), 1);
    // Example: 40 cells across a 1920 x 1200 output give 25 rows and 48 x 48 cells, so the mosaic
    // is exactly 1920 x 1200.
    g.CellWidth = g.XCells > 0 ? int32_t(Round(double(w) / g.XCells)) : 0;
    g.CellHeight = int32_t(Round(double(h) / g.YCells));
    width = double(g.XCells) * g.CellWidth;
    height = double(g.YCells) * g.CellHeight;
  } else {
    // Example: CellSize 20, Mult 50 and Shape 100 give 20 x 20 cells; 40 cells across and 30 down
    // then make an 800 x 600 picture.
    g.CellWidth = int32_t(Round(c.CellSize * mult));
    g.CellHeight = shape > 0 ? int32_t(Round(g.CellWidth / shape)) : 0;
    g.XCells = int32_t(Round(c.Amount * density));
    g.YCells = rows(g.XCells);
    if (mult > 0 && density > 0) {
      if (c.Smart) {
        const double p = std::pow(2.0, double(c.Nest));
        // Example: Nest 2 and Amount 40 give p = 4 and k = max(4, 80 / 4) = 20, so 20 x 4 x 20 / 2
        // = 800 pixels wide at mult and density 1.
        const int32_t k = std::max<int32_t>(4, (2 * c.Amount) / int32_t(Round(p)));
        width = double(Round(k * p * g.CellWidth / density / mult / 2.0));
        height = haveSource ? width * h / w : 0;
      } else {
        width = double(g.XCells) * g.CellWidth / mult / density;
        height = double(g.YCells) * g.CellHeight / mult / density;
      }
    }
  }
  // Whole clamps negative sizes to 0 and oversized ones to the 32-bit maximum.
  g.xpix = Whole(width);
  g.ypix = Whole(height);
  g.TooLarge = GridTooLarge(g.XCells, g.YCells);
  return g;
}

void ApplyGridGeometry(const TGridGeometry& g) {
  CellShape = g.CellShape;
  CellWidth = g.CellWidth;
  CellHeight = g.CellHeight;
  XCells = g.XCells;
  YCells = g.YCells;
  xpix = g.xpix;
  ypix = g.ypix;
  GridOversized = g.TooLarge;
}

// Example: shape 1.5 and radius 4 give 6.
int32_t ScaledColourBlur(float cellShape, int32_t radius) { return int32_t(Round(double(cellShape) * radius)); }

TGridControls GridControlsOf(const TMainFormBase& f, int32_t sourceWidth, int32_t sourceHeight) {
  TGridControls c;
  c.CellSize = f.CellsizeBar->Position();
  c.Mult = f.MultBar->Position();
  c.Shape = f.ShapeBar->Position();
  c.Amount = f.AmountBar->Position();
  c.Density = f.DensityBar->Position();
  c.Random = f.CBRandom->Checked();
  c.Smart = f.SWSmart->IsOn();
  c.Nest = f.NestBar->Position();
  c.PreBlur = f.PreBlurBar->Position();
  c.SourceWidth = sourceWidth;
  c.SourceHeight = sourceHeight;
  return c;
}
