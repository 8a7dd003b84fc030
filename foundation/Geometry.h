// The mosaic geometry shared by the foundation helpers and the engines. SetMosaicGeometry writes
// it from the main-window controls; the tile effects, cell positions and self-tiles read it.
// Declared here (not in an engine header) because foundation code must not include the engines.
#pragma once
#include <cstdint>
#include <vector>

extern float CellShape;          // cell width / cell height
extern float TileMultiplier;     // tile size relative to the cell pitch
extern int32_t SourceWidth, SourceHeight;  // size of WorkBitmap
extern int32_t CellWidth, CellHeight;      // size in pixels of a drawn tile
extern int32_t XCells, YCells;             // cells across and down; numbered column by column from 1
extern int32_t xpix, ypix;                 // mosaic picture size without its margin

// Rendering strengths read by the tile effects.
extern int32_t BlendPct, ColorizePct;      // 0..100
extern int32_t ColBlurRadius, ColBlurScaled;
extern int32_t RandomIntensity, RandomDensity;
extern int32_t ShadeSize, ShadeDepth;      // shade offset and depth in pixels
extern bool OverlayMode;                   // CBOverlay checked at the last geometry update

// Top-left corner of each cell in the work bitmap, 1-based (index 0 unused).
struct TCellPosition {
  int32_t X = 0;
  int32_t Y = 0;
};
extern std::vector<TCellPosition> CellPositions;

// The grid that the controls give, for the engines, the size estimate, the colour previews and the
// video program alike.
// The values kept as 32-bit floats (CellShape, TileMultiplier, the density factor G) are stored as
// floats, but every product and quotient on them is formed in double, never rounded to 32 bits on
// the way: 75 x (27 / 50 as a float) is 40.5000016 and rounds to 41.
struct TGridControls {
  int32_t CellSize = 0;  // CellsizeBar
  int32_t Mult = 50;     // MultBar
  int32_t Shape = 100;   // ShapeBar
  int32_t Amount = 0;    // AmountBar
  int32_t Density = 0;   // DensityBar
  bool Random = false;   // CBRandom
  bool Smart = false;    // SWSmart
  int32_t Nest = 0;      // NestBar
  int32_t PreBlur = 0;   // PreBlurBar
  int32_t SourceWidth = 0, SourceHeight = 0;  // WorkBitmap; 0 x 0 before a picture is loaded
  // The video program: AmountBar cells across divide an output picture of SourceWidth x SourceHeight
  // (CellSize, Mult, Density, Random and Smart do not apply).
  bool FitOutput = false;
};
struct TGridGeometry {
  float CellShape = 1.0f, TileMultiplier = 1.0f, G = 1.0f;
  int32_t RandomDensity = 0;
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t XCells = 0, YCells = 0;
  int32_t xpix = 0, ypix = 0;
  int32_t ColBlurScaled = 0;
  bool TooLarge = false;  // GridTooLarge: no run may be made of it
};
TGridGeometry GridGeometry(const TGridControls& c);
// CellShape, CellWidth, CellHeight, XCells, YCells, xpix, ypix and GridOversized := those of g.
void ApplyGridGeometry(const TGridGeometry& g);
// The controls of the main window f, with the given source size.
class TMainFormBase;
TGridControls GridControlsOf(const TMainFormBase& f, int32_t sourceWidth, int32_t sourceHeight);
// The colour blur scaled to the cell shape: round(shape x radius), formed in double.
int32_t ScaledColourBlur(float cellShape, int32_t radius);

// The most cells a run takes on: it keeps a few hundred bytes of lists per cell and numbers its cells
// in 32 bits. Within it the mosaic's sides stay far inside 32-bit pixel arithmetic too.
constexpr int64_t kMaxGridCells = 10'000'000;
bool GridTooLarge(int64_t columns, int64_t rows);
// The grid of the last geometry update is too large: the engines refuse to start on it.
extern bool GridOversized;

// Grid of the tiles cut from the source picture itself.
extern int32_t SelfTileWidth, SelfTileHeight, SelfTileCols, SelfTileRows;

namespace Geometry {
// The geometry before any update: square cells, no grid, no strengths.
void ResetState();
}  // namespace Geometry
