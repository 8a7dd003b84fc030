/*
 * ResetState keeps one unused entry 0, so placements stay numbered from 1.
 */
#include "video_engine/AnimationTiles.h"

namespace AnimationTiles {

std::vector<TPlaced> PlacedTiles(1);
int32_t AnimMosaicWidth = 0, AnimMosaicHeight = 0;

void ResetState() {
  PlacedTiles.assign(1, TPlaced{});
  AnimMosaicWidth = 0;
  AnimMosaicHeight = 0;
}

}  // namespace AnimationTiles
