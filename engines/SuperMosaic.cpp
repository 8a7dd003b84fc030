#include "engines/SuperMosaic.h"

namespace SuperMosaic {

int32_t SuperPartsH = 1, SuperPartsV = 1;
std::vector<TPlaced> SmartPlacements;

void StorePlacementCell(int32_t level, int32_t xcell, int32_t ycell) {
  if (level < 0) return;
  if (SmartPlacements.size() < size_t(level) + 1) SmartPlacements.resize(size_t(level) + 1);
  SmartPlacements[size_t(level)].Xcell = xcell;
  SmartPlacements[size_t(level)].Ycell = ycell;
}

}  // namespace SuperMosaic
