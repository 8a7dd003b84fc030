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

namespace {
// Rows over width x height: cells across times the height first, in whole numbers; none without a picture.
int32_t GridRows(int32_t xcells, int32_t width, int32_t height, double shape) {
  if (width <= 0 || height <= 0) return 0;
  return int32_t(Round(double(int64_t(xcells) * height) / width * shape));
}
}  // namespace

TGridGeometry GridGeometry(const TGridControls& c) {
  TGridGeometry g;
  g.CellShape = float(c.Shape) / 100.0f;
  g.TileMultiplier = float(c.Mult) / 50.0f;
  g.RandomDensity = 3 * c.Density;
  g.G = c.Random ? float(g.RandomDensity + 100) / 100.0f : 1.0f;
  const double shape = g.CellShape, mult = g.TileMultiplier, density = g.G;
  g.ColBlurScaled = ScaledColourBlur(g.CellShape, c.PreBlur);
  const int32_t w = c.SourceWidth, h = c.SourceHeight;
  if (c.FitOutput) {
    g.XCells = c.Amount;
    // A wide output with few cells rounds to no row at all; one row keeps the cell height defined.
    g.YCells = std::max(GridRows(g.XCells, w, h, shape), 1);
    g.CellWidth = g.XCells > 0 ? int32_t(Round(double(w) / g.XCells)) : 0;
    g.CellHeight = int32_t(Round(double(h) / g.YCells));
    g.xpix = g.XCells * g.CellWidth;
    g.ypix = g.YCells * g.CellHeight;
    return g;
  }
  g.CellWidth = int32_t(Round(c.CellSize * mult));
  g.CellHeight = shape > 0 ? int32_t(Round(g.CellWidth / shape)) : 0;
  g.XCells = int32_t(Round(c.Amount * density));
  g.YCells = GridRows(g.XCells, w, h, shape);
  if (mult <= 0 || density <= 0) return g;
  if (c.Smart) {
    const double p = std::pow(2.0, double(c.Nest));
    const int32_t k = std::max<int32_t>(4, (2 * c.Amount) / int32_t(Round(p)));
    g.xpix = int32_t(Round(k * p * g.CellWidth / density / mult / 2.0));
    g.ypix = w > 0 && h > 0 ? int32_t(Round(double(g.xpix) * h / w)) : 0;
  } else {
    g.xpix = int32_t(Round(double(g.XCells) * g.CellWidth / mult / density));
    g.ypix = int32_t(Round(double(g.YCells) * g.CellHeight / mult / density));
  }
  return g;
}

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
