// What the video engine tests share: the geometry they change, put back after each test.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"

// The shared geometry and colour-pass values a run writes, put back after each test (other tests of
// this binary read them).
struct TGeometrySnapshot {
  int32_t x = XCells, y = YCells, w = CellWidth, h = CellHeight, px = xpix, py = ypix;
  float shape = CellShape;
  int32_t blend = BlendPct, col = ColorizePct, radius = ColBlurRadius, scaled = ColBlurScaled;
  std::vector<TCellPosition> positions = CellPositions;
  void Restore() const {
    XCells = x;
    YCells = y;
    CellWidth = w;
    CellHeight = h;
    xpix = px;
    ypix = py;
    CellShape = shape;
    BlendPct = blend;
    ColorizePct = col;
    ColBlurRadius = radius;
    ColBlurScaled = scaled;
    CellPositions = positions;
    Candidates.Clear();
  }
};
