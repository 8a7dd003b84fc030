// The video program's adaptive grid: the multi-level grid of the photo program's SmartGrid on the
// output video's cells, matched with the video engine's optimisers. Its run records every pasted
// tile for the fly-in animation and can draw the finished mosaic again at twice its size.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

namespace VideoSmartGrid {

// Columns and rows of a level's grid.
struct TSmart {
  int32_t Ycell = 0;
  int32_t Xcell = 0;
};

// Entries 0..N, one per level, set during a run.
extern std::vector<TSmart> SmartLevelGrid;
// Leaf flags counted by BuildSmartGrid over every level; the assembly's progress is measured by it.
extern int32_t SmartLeafCount;
// No grid.
void ResetState();

// The grid's parameters: xpix from the CellWidth of the video geometry, the pool and method into
// the video engine, the colour-pass strengths.
void SetSmartValues();
// SmartGridFlags, the grid in the result view and on the preview, SmartLeafCount and the size texts;
// nothing while the main window's Busy flag is set.
void BuildSmartGrid();
// BuildSmartGrid, or the "not enough tiles" note when 2^(NestBar + 1) exceeds AmountBar.
void GenerateSmartGrid();
// The adaptive run: every level matched and its leaves pasted, each one appended to
// Animations::PlacedTiles; the mosaic in the result view, AnimMosaicWidth x AnimMosaicHeight its size.
void CreateSmartMosaic();
void ShowNotEnoughTiles();
// ShapeBar to 100 without handlers, then one ParamChange.
void ResetSmartControls();
void MatchSmartLevel(int32_t level, const TBitmap32& picture);
void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource);
// The finished adaptive mosaic drawn again from PlacedTiles at twice the size of the shown result,
// with the colour passes the layout record asks for.
void RenderSmartMosaic2x(TBitmap32& bitmap);

}  // namespace VideoSmartGrid
