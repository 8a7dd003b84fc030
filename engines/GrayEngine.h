// The grayscale engine ("Black and white optimized"): the source at one gray level per cell, its
// level histogram reshaped to the library's (weighted by how many tiles each level has), the new
// levels refined in 2 x 2 blocks toward the source, the tiles dealt out level by level, neighbouring
// repeats replaced, then the reports, the assembly with colorize and blend, and the result.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engines/Engine.h"
#include "platform/Bitmap32.h"

namespace GrayEngine {

// ---- Module state, kept from one run to the next ----
extern std::array<int32_t, 256> SourceHist;  // non-transparent cells per source gray level
extern std::array<int32_t, 256> TileHist;    // library tiles per level (key / 100, rounded)
extern std::array<int32_t, 256> LevelQuota;  // cells each level is to receive; after the matching a countdown
extern int32_t MaxQuota;                     // largest of 2, every quota and every SourceHist, before the top-up
// Largest share of the cells, and of the tiles, in one group of four adjacent levels.
extern float MaxSourceShare, MaxTileShare;
// Source gray level of each cell in row order (entry 1 top-left, then along the row), -1 transparent.
extern std::vector<int32_t> CellGrayLevels;
// The run's lists, 1-based by cell number (column by column): the tile of each cell (0 none) and the
// cell number of each entry (entry n holds n).
extern std::vector<int32_t> CellTiles, CellNumbers;

// No run: empty histograms and lists.
void ResetState();

// The whole run; reads the main window's controls, WorkBitmap and the library in memory.
void CreateGrayScaleMosaic();

// The assembly: the tiles of cells 1..cells (tiles, 1-based by cell) pasted on the engine's plain
// grid with colorize and blend from the blend source. drawn: whether tiles are pasted (a super
// mosaic's whole pass only records its placements). A super mosaic's part passes its origin
// (shiftX, shiftY) and part: it then tests bgo, skips cells outside the part and lets an error
// through; its blend source is a window of the whole one, whose top-left lies at (blendX, blendY) in
// the part, read cell by cell from blendWindow when given. Answers false after an error in a
// placement of the whole run.
bool PlaceGrayCells(TBitmap32& mosaic, const TBitmap32& blendSource, const std::vector<int32_t>& tiles, bool drawn,
                    int32_t shiftX, int32_t shiftY, bool part, int32_t blendX = 0, int32_t blendY = 0,
                    const Engine::TBlendWindow* blendWindow = nullptr);

// ---- The steps of a run, in their order (exposed for the tests) ----

// 256 rows (levels) of Width entries: a quota unit or slot holds its gray level; Empty marks an
// entry that holds nothing.
struct TLevelMap {
  static constexpr int16_t Empty = -1;
  int32_t Width = 0;
  std::vector<int16_t> Levels;  // row-major, 256 x Width
  int16_t& At(int32_t x, int32_t y) { return Levels[size_t(y) * size_t(Width) + size_t(x)]; }
  int16_t At(int32_t x, int32_t y) const { return Levels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The gray source G (XCells x YCells, gray with the source's alpha): WorkBitmap at one pixel per cell,
// corrected by the brightness, contrast and saturation bars; fills CellGrayLevels, both histograms
// and both shares.
void BuildGraySource(TBitmap32& gray);
// LevelQuota from the histograms (topped up to the number of cells), MaxQuota, and the quota map:
// row L holds LevelQuota[L] units of level L from the left.
TLevelMap BuildLevelQuotas();
// Turns the quota map into the slot map: row L holds, for the SourceHist[L] cells of source level L,
// the new levels, darkest units to darkest cells; jittered by up to DistBar levels when neither the
// source nor the library has a tenth of its weight in one group of four levels. LevelQuota becomes a
// copy of SourceHist.
void MatchLevelHistogram(TLevelMap& map);
// The target map T: every opaque cell takes the next slot of its level (from the right); transparent
// cells keep their pixel of G. Counts LevelQuota down.
void MapTargetLevels(const TBitmap32& gray, const TLevelMap& slots, TBitmap32& target);
// QBar + 1 passes over 2 x 2 blocks of T, each block taking the arrangement of its four levels that
// lies closest to the same block of G; T ends opaque gray.
void RefineTargetBlocks(const TBitmap32& gray, TBitmap32& target);
// Deals the tiles out round by round in library order, each to the first untaken cell of its level;
// fills CellTiles and rows 0 and 2 x DistBar of Candidates (rows 1 .. 2 x DistBar - 1 get the tiles
// next in luminance to the one dealt, nearest in the higher rows).
void AssignGrayTiles(const TBitmap32& target);
// Up to five passes that give interior cells with a neighbour of the same tile another of their
// candidates.
void ReplaceGrayDuplicates();

}  // namespace GrayEngine
