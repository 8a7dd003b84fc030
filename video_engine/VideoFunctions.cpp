#include "video_engine/VideoFunctions.h"

#include <algorithm>

#include "foundation/Geometry.h"

namespace VideoFunctions {

void BuildCellPositions() {
  const int32_t cols = std::max(0, XCells), rows = std::max(0, YCells);
  CellPositions.assign(size_t(cols) * size_t(rows) + 1, TCellPosition{});
  size_t n = 1;
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t k = 0; k < rows; ++k) CellPositions[n++] = TCellPosition{j * CellWidth, k * CellHeight};
}

}  // namespace VideoFunctions
