// The video program's rectangular engine: the still mosaic a tile animation flies in, with its grid
// taken from the output video size. It shares the photo engines' routines by passing them values.
#pragma once
#include <cstdint>
#include <vector>

namespace VideoEngine {

// ---- Module state written by SetMosaicGeometry ----
extern int32_t MatchMethod;          // MethodCombo index 0..4
extern int32_t TopX;                 // 2 x DistBar; the whole library with method 3
extern int32_t BrightnessTolerance;  // QBar 2..10, the Q of the brightness window
// Mirror flag per cell (1-based, 1 = mirrored); the animation reads it too.
extern std::vector<int32_t> CellFlipped;

// The grid from vidw x vidh and the controls of VideoForm1: CellShape, XCells, YCells, CellWidth,
// CellHeight, xpix, ypix, the colour-pass strengths, ResampleQuality and BackColour; ends with the
// "size: ..." log line. YCells and ColBlurScaled are kept at 1 or more.
void SetMosaicGeometry();

}  // namespace VideoEngine
