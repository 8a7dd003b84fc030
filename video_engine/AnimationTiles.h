// The record of the tiles an animation flies in: the video engines (rectangular and adaptive grid)
// write it while they paste, the tile animation reads it.
#pragma once
#include <cstdint>
#include <vector>

namespace AnimationTiles {

struct TPlaced {
  int32_t Tile = 0;           // tile number
  int32_t X = 0, Y = 0;       // top-left corner in the mosaic as shown, in pixels
  int32_t Width = 0, Height = 0;  // the tile's cell size in pixels
  int32_t Value = 0;          // phase angle in degrees (vibrate path)
  uint8_t Rand = 0;           // random number 0..254, one per tile
};

// Entries 1..n in drawing order; entry 0 is never used.
extern std::vector<TPlaced> PlacedTiles;
// Size of the mosaic picture the placements refer to.
extern int32_t AnimMosaicWidth, AnimMosaicHeight;

// No tiles placed.
void ResetState();

}  // namespace AnimationTiles
