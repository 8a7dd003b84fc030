// Where the engines put every tile while a super mosaic is set up. The engines write this record
// during their whole-mosaic pass; the super mosaic renders its parts from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SuperPlacements {

// One placed tile.
struct TPlaced {
  int32_t Sequence = 0;  // the cell the entry places
  int32_t Tile = 0;      // 0: nothing placed
  int32_t Angle = 0;     // rotation of the mask variant, degrees
  int32_t Mask = 0;      // mask variant, 0: none
  int32_t Flip = 0;      // 1: mirrored left-right
  int32_t Xcell = 0, Ycell = 0;
};

// The placements of the last whole-mosaic pass of the colour or grayscale engine, 1-based; the
// engines size it at every run.
extern std::vector<TPlaced> Placements;
// Per level of the adaptive grid (1..NestBar): its columns and rows in Xcell and Ycell.
extern std::vector<TPlaced> SmartPlacements;
// No placements.
void ResetState();

// Placements[p] := the five fields; a p outside the list is ignored.
void StorePlacement(int32_t p, int32_t sequence, int32_t tile, int32_t angle, int32_t mask, int32_t flip);
// SmartPlacements[level] := (xcell, ycell); the list grows when it is too short.
void StorePlacementCell(int32_t level, int32_t xcell, int32_t ycell);

}  // namespace SuperPlacements
