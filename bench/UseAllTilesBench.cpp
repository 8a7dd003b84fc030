// Time of the use-all-tiles optimiser on 10,000 tiles and 10,000 cells, each cell ranking `depth`
// tiles (the whole window of "Force to use all tiles"), and, on a smaller problem, the same search
// done plainly (every unused tile against every cell's candidates) for comparison.
// Usage: bench_UseAllTilesBench [tiles (10000)] [cells (10000)] [depth (= tiles)]
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>

#include "bench/BenchLibrary.h"
#include "engines/Engine.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "platform/SysUtils.h"
#include "tests/support/UseAllTilesReference.h"

namespace {

// Each cell ranks a window of `depth` tiles around a brightness of its own, in a shuffled order
// that favours tiles near the cell's brightness.
void MakeTable(int32_t tiles, int32_t cells, int32_t depth, std::vector<int32_t>& cellTiles, std::mt19937& gen) {
  LibraryIO::TileCount = tiles;
  Engine::TopX = tiles;
  YCells = std::max(1, int32_t(std::sqrt(double(cells))));
  XCells = cells / YCells;
  cells = XCells * YCells;
  Candidates.SetShape(std::max(tiles, 15) + 1, std::vector<int32_t>(size_t(cells) + 1, depth));
  std::vector<int32_t> all(static_cast<size_t>(tiles));
  std::iota(all.begin(), all.end(), 1);
  std::uniform_int_distribution<int32_t> centre(0, tiles - 1);
  for (int32_t n = 1; n <= cells; ++n) {
    const int32_t c = centre(gen);
    const int32_t lo = std::clamp(c - depth / 2, 0, tiles - depth);
    int32_t* col = Candidates.Column(n);
    std::copy(all.begin() + lo, all.begin() + lo + depth, col);
    std::sort(col, col + depth, [&](int32_t a, int32_t b) { return std::abs(a - 1 - c) < std::abs(b - 1 - c); });
    // A little disorder, as colour distances have.
    for (int32_t i = 0; i + 1 < depth; i += 3) std::swap(col[i], col[i + 1]);
    Candidates[0][n] = 1;
  }
  cellTiles.assign(size_t(cells) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) cellTiles[size_t(n)] = Candidates[1][n];
}

using BenchLibrary::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const int32_t tiles = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
  const int32_t cells = argc > 2 ? std::max(4, std::atoi(argv[2])) : 10000;
  const int32_t depth = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, tiles) : tiles;
  std::mt19937 gen(7);
  std::vector<int32_t> cellTiles;

  MakeTable(tiles, cells, depth, cellTiles, gen);
  std::printf("tiles: %d\ncells: %d\ncandidate rows per cell: %d\n", tiles, XCells * YCells, depth);
  std::printf("candidate table: %.0f MB\n", Candidates.MemoryBytes() / 1048576.0);
  RandSeed = 1;
  auto start = std::chrono::steady_clock::now();
  Engine::UseAllTilesFromCurrentSeed(cellTiles);
  std::printf("UseAllTiles: %.3f s\n", Seconds(start));
  std::vector<int32_t> uses(size_t(tiles) + 1, 0);
  for (size_t n = 1; n < cellTiles.size(); ++n) ++uses[size_t(cellTiles[n])];
  std::printf("used tiles: %d\n", Engine::CountUsedTiles(uses));

  // The plain optimiser and this one on a problem the plain one can finish: same result, times.
  const int32_t smallTiles = std::min(tiles, 2000), smallCells = std::min(cells, 2000);
  std::vector<int32_t> rows[2], placed[2];
  for (int32_t pass = 0; pass < 2; ++pass) {
    std::mt19937 again(11);
    MakeTable(smallTiles, smallCells, smallTiles, cellTiles, again);
    RandSeed = 5;
    start = std::chrono::steady_clock::now();
    if (pass == 0)
      PlainUseAllTiles(cellTiles, 4.0f);
    else
      Engine::UseAllTilesFromCurrentSeed(cellTiles);
    std::printf("%s (%d tiles, %d cells): %.3f s\n", pass == 0 ? "plain UseAllTiles" : "UseAllTiles", smallTiles,
                XCells * YCells, Seconds(start));
    placed[pass] = cellTiles;
    for (int32_t n = 0; n <= XCells * YCells; ++n) rows[pass].push_back(Candidates[0][n]);
  }
  std::printf("same result: %s\n", placed[0] == placed[1] && rows[0] == rows[1] ? "yes" : "NO");
  return 0;
}
