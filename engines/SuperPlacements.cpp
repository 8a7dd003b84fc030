/*
 * Holds the tile placements recorded during a super mosaic's whole-mosaic pass. StorePlacement
 * only writes into an already sized list, while StorePlacementCell grows its own list.
 */
#include "engines/SuperPlacements.h"

namespace SuperPlacements {

std::vector<TPlaced> Placements;
std::vector<TPlaced> SmartPlacements;

void ResetState() {
  Placements.clear();
  SmartPlacements.clear();
}

void StorePlacement(int32_t p, int32_t sequence, int32_t tile, int32_t angle, int32_t mask, int32_t flip) {
  // Slot 0 is never written, since the list is 1-based.
  if (p < 1 || size_t(p) >= Placements.size()) return;
  TPlaced& e = Placements[size_t(p)];
  e.Sequence = sequence;
  e.Tile = tile;
  e.Angle = angle;
  e.Mask = mask;
  e.Flip = flip;
}

void StorePlacementCell(int32_t level, int32_t xcell, int32_t ycell) {
  if (level < 0) return;
  // For example, level 3 on an empty list resizes it to 4 zeroed entries.
  if (SmartPlacements.size() < size_t(level) + 1) SmartPlacements.resize(size_t(level) + 1);
  SmartPlacements[size_t(level)].Xcell = xcell;
  SmartPlacements[size_t(level)].Ycell = ycell;
}

}  // namespace SuperPlacements
