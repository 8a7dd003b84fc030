// Cells per second of the colour matching: a synthetic library of N tile signatures against a
// source of C cells, for N = 1,000, 10,000 and 100,000.
// Usage: bench_MatchBench [cells (default 2000)] [QBar 2..10 (default 8)] [threads, 0 = all (default 0)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engines/Engine.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "platform/SysUtils.h"

namespace {

// Fills the library globals with n random tiles at indices 1 to n (slot 0 of TileKeys stays 0),
// each with nine blocks per channel scattered around one base colour, then calls
// SortTilesByLuminance.
void MakeLibrary(int32_t n, std::mt19937& gen) {
  using namespace LibraryIO;
  std::uniform_int_distribution<int32_t> channel(0, 255);
  GridSize = 3;
  TileCount = n;
  TileR.Reset(n);
  TileG.Reset(n);
  TileB.Reset(n);
  TileKeys.assign(size_t(n) + 1, 0);
  for (int32_t t = 1; t <= n; ++t) {
    // A base colour with a little variation per block, as photographs have.
    const int32_t r = channel(gen), g = channel(gen), b = channel(gen);
    int32_t keySum = 0;
    for (int32_t k = 1; k <= 9; ++k) {
      // The offset channel/8 - 16 runs from -16 to 15; a base of 250 plus 15 gives 265, which is
      // clamped to 255.
      auto vary = [&](int32_t v) { return std::clamp(v + channel(gen) / 8 - 16, 0, 255); };
      TileR.Tile(t)[k] = vary(r);
      TileG.Tile(t)[k] = vary(g);
      TileB.Tile(t)[k] = vary(b);
      keySum += TileG.Tile(t)[k] * 100;
    }
    // The key is the mean green times 100, rounded: nine greens of 128 give 115200 / 9 = 12800.
    TileKeys[size_t(t)] = int32_t(Round(keySum / 9.0));
  }
  SortTilesByLuminance();
}

// Slot 0 stays a default signature; each cell's 27 bytes hold red, green and blue per block, and
// MeanR is the rounded mean of its nine reds.
void MakeCells(int32_t cells, std::mt19937& gen) {
  std::uniform_int_distribution<int32_t> channel(0, 255);
  Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
  for (int32_t n = 1; n <= cells; ++n) {
    auto& s = Engine::CellSignatures[size_t(n)];
    int32_t sumR = 0;
    for (int32_t k = 0; k < 9; ++k) {
      s.Blocks[3 * k] = uint8_t(channel(gen));
      s.Blocks[3 * k + 1] = uint8_t(channel(gen));
      s.Blocks[3 * k + 2] = uint8_t(channel(gen));
      sumR += s.Blocks[3 * k];
    }
    s.MeanR = int32_t(Round(sumR / 9.0));
    s.Empty = false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // At least one cell, so the later division by cells is defined.
  const int32_t cells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int32_t quality = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 10) : 8;
  const int32_t threads = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  // A fixed seed repeats the same cells and libraries on every run.
  std::mt19937 gen(20240611);
  YCells = 50;
  // Columns round up: 2,000 cells give 40 columns, 2,001 give 41.
  XCells = (cells + YCells - 1) / YCells;
  MakeCells(cells, gen);
  std::printf("cells: %d\nQBar: %d\nthreads: %s\n", cells, quality, threads == 0 ? "all" : std::to_string(threads).c_str());
  for (int32_t n : {1000, 10000, 100000}) {
    MakeLibrary(n, gen);
    Engine::TMatchOptions options;
    options.Quality = quality;
    options.KeepRows = 15;
    options.WidenTo = 15;
    options.Threads = threads;
    const auto start = std::chrono::steady_clock::now();
    Engine::PrepareLibrarySignatures();
    Engine::RankCandidates(cells, 16, options);
    // Only the preparation and the ranking are timed; the window tally below is not.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int64_t window = 0;
    for (int32_t c = 1; c <= cells; ++c) {
      int32_t first, last;
      // Adds up each cell's window width as WindowPositions gives it; the mean printed below is
      // truncated by integer division.
      Engine::WindowPositions(Engine::CellSignatures[size_t(c)].MeanR, quality, 15, first, last);
      window += last - first + 1;
    }
    std::printf("N=%d mean window: %lld tiles\n", n, static_cast<long long>(window / cells));
    std::printf("N=%d cells per second: %.0f\n", n, cells / seconds);
  }
  return 0;
}
