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

// Grid of the tiles cut from the source picture itself.
extern int32_t SelfTileWidth, SelfTileHeight, SelfTileCols, SelfTileRows;
