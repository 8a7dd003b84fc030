// The use-all-tiles optimiser as one would write it straight from its description: every unused
// tile scans all cells' candidates. The engine's fast version must give exactly the same tiles and
// rows; the optimiser test compares them and the benchmark times both.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"

// Phase one runs up to four rounds; rounds after the first run only while some tile is unused. In
// each round, every unused tile goes to the cell that lists it at the lowest row, among cells
// whose tile is used more than once. Phase two moves cells off tiles used more than the average.
inline void PlainUseAllTiles(std::vector<int32_t>& tiles, float threshold) {
  Engine::SpreadDuplicates(tiles);
  const int32_t cells = XCells * YCells, t = LibraryIO::TileCount;
  std::vector<int32_t> uses(size_t(t) + 1, 0);
  auto recount = [&] {
    std::fill(uses.begin(), uses.end(), 0);
    for (int32_t n = 1; n <= cells; ++n) ++uses[size_t(tiles[size_t(n)])];
  };
  auto usedCount = [&] {
    int32_t u = 0;
    for (int32_t k = 1; k <= t; ++k) u += uses[size_t(k)] > 0;
    return u;
  };
  recount();
  int32_t used = usedCount();
  std::vector<int32_t> order;
  for (int32_t round = 1; round <= 4 && (round == 1 || used < t); ++round) {
    Engine::RandomPermutation(order, cells, cells);
    for (int32_t tile = 1; tile <= t; ++tile) {
      if (uses[size_t(tile)] != 0) continue;
      int32_t best = 0, bestRow = INT_MAX;
      for (int32_t i = 1; i <= cells; ++i) {
        const int32_t n = order[size_t(i)];
        // Only a cell sharing its tile with others may give it up, so no tile in use becomes
        // unused.
        if (uses[size_t(tiles[size_t(n)])] <= 1) continue;
        int32_t row = 0;
        // The last matching row is kept, so a tile listed twice for one cell counts at its higher
        // row.
        for (int32_t r = 1; r <= Candidates.Length(n); ++r)
          if (Candidates[r][n] == tile) row = r;
        if (row > 0 && row < bestRow) {
          bestRow = row;
          best = n;
        }
      }
      // A match at row t or beyond is not taken.
      if (best > 0 && bestRow < t && uses[size_t(tiles[size_t(best)])] > 1) {
        --uses[size_t(tiles[size_t(best)])];
        Candidates[0][best] = bestRow;
        tiles[size_t(best)] = tile;
        ++uses[size_t(tile)];
      }
    }
    used = usedCount();
  }
  recount();
  Engine::RandomPermutation(order, cells, cells);
  // For example, 1200 cells over 400 tiles give h = 3; with a threshold of 2 the limit is 3.
  const double h = double(cells) / t;
  const double limit = std::max(double(threshold), h);
  for (int32_t i = 1; i <= cells; ++i) {
    const int32_t n = order[size_t(i)];
    if (!(uses[size_t(tiles[size_t(n)])] > std::max(1.0, h))) continue;
    int32_t m = 2;
    while (!(uses[size_t(Candidates[m][n])] < limit) && !(float(m) > float(t) / threshold)) ++m;
    --uses[size_t(tiles[size_t(n)])];
    Candidates[0][n] = m;
    tiles[size_t(n)] = Candidates[m][n];
    ++uses[size_t(tiles[size_t(n)])];
  }
}
