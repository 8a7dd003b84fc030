// The video program's variants of the foundation's view and tile helpers. Each one differs from the
// photo program's routine of the same name only where the video mosaic needs it (a plain grid, the
// output video size, the colour of a colorized tile) and calls the shared routine for the rest.
#pragma once
#include <cstdint>

#include "platform/Bitmap32.h"

namespace VideoFunctions {

// CellPositions of a plain grid: cell n (column by column from 1) at (column x CellWidth,
// row x CellHeight); no shift, no displacement.
void BuildCellPositions();

}  // namespace VideoFunctions
