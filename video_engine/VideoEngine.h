// The video program's rectangular engine: the still mosaic a tile animation flies in, with its grid
// taken from the output video size. It shares the photo engines' routines by passing them values.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

namespace VideoEngine {

// ---- Module state written by SetMosaicGeometry ----
// The video program's match methods by MethodCombo index. The items carry the photo program's
// captions, but each method sits one index higher than in the photo engine.
enum TVideoMatchMethod : int32_t {
  vmNoOptimiser = 0,
  vmNeighbourDuplicates = 1,
  vmSpreadDuplicates = 2,
  vmUseAllTiles = 3,  // "Full randomization"
  vmFullRandom = 4,   // "Black and white optimized"
};
extern int32_t MatchMethod;          // a TVideoMatchMethod
extern int32_t TopX;                 // 2 x DistBar; the whole library with method 3
extern int32_t BrightnessTolerance;  // QBar 2..10, the Q of the brightness window
// Mirror flag per cell (1-based, 1 = mirrored); the animation reads it too.
extern std::vector<int32_t> CellFlipped;
// Per run, 1-based: the tile of every placement and its cell. After the run both are sorted by tile
// (the placement order); LayoutCopy and row 0 of Candidates hold the tile of every cell by cell number.
extern std::vector<int32_t> CellTiles, CellNumbers;
// The method, pool and window at their start values; no run's lists.
void ResetState();

// The grid from vidw x vidh and the controls of VideoForm1: CellShape, XCells, YCells, CellWidth,
// CellHeight, xpix, ypix, the colour-pass strengths, ResampleQuality and BackColour; ends with the
// "size: ..." log line. YCells and ColBlurScaled are kept at 1 or more.
void SetMosaicGeometry();
// Every tile pixel with alpha other than 0 into rect, clipped to the canvas; no mask, no overlay.
void PasteTile(TBitmap32& canvas, const TBitmap32& tile, const TRect& rect);
// Library coverage into Label17 and the log, and the share of mirrored cells (CellFlipped) into the log.
void LogMosaicStatistics(const std::vector<int32_t>& tiles);

// The still mosaic of the video program on the rectangular grid; SetMosaicGeometry must have run.
// Leaves Candidates (row 0: the tile of every cell), CellPositions, LayoutCopy, CellFlipped and the
// mosaic (xpix x ypix) in the result view, and sets MosaicReady.
void CreateMosaic();

// The optimisers on a per-cell tile list (1..XCells * YCells), changing row 0 of Candidates with it.
// They walk the candidates to 2 x TopX (never past the table) and report no progress. kept (by cell,
// non-zero = kept): cells that keep their tiles but count as neighbours of the others.
void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept = nullptr);
void SpreadDuplicates(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept = nullptr);
// Reseeds the generator from the clock, then UseAllTilesFromCurrentSeed.
void UseAllTiles(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept = nullptr);
// A fresh draw from the best TopX rows for every cell, then, in a random order of the cells, the
// first unused tile of a cell's rows 1..2 x TopX replaces its tile while tiles remain unused;
// RemoveNeighbourDuplicates ends it.
void UseAllTilesFromCurrentSeed(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept = nullptr);
// list[1..XCells * YCells] := a random order of 1..XCells * YCells; logs "Full randomization engine used".
void RandomPermutation(std::vector<int32_t>& list);

// The colour passes over the finished picture (source and mosaic of the same size; pixels outside
// either are left alone). BlendWithSource: BlendPct 0 keeps the mosaic, 100 gives the source.
void BlendWithSource(const TBitmap32& source, TBitmap32& mosaic);
// The mosaic coloured by ColorizePct toward the source shrunk to ColBlurRadius x ColBlurScaled pixels
// and grown back; with UseLum in the layout record the mosaic keeps its lightness.
void ColorizeMosaic(const TBitmap32& source, TBitmap32& mosaic);
// Both passes toward the source made at the picture's own size and blurred by `blur` (0..255), each
// only when switched on: what every finished video picture gets from its run.
void ApplyColourPasses(TBitmap32& picture, bool colorize, bool blend, int32_t quality, int32_t blur);

}  // namespace VideoEngine
