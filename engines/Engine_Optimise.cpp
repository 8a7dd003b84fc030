// The three duplicate optimisers. Each moves cells between their own candidate rows; row 0 of
// Candidates always names the row that the cell's tile comes from.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engines/Engine.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Engine {

namespace {

inline int32_t CellOf(int32_t column, int32_t row) { return (column - 1) * YCells + row; }

// The tiles seen around one centre; membership is one lookup (a stamp per tile number).
class TTileSet {
 public:
  void Start(int32_t tile) {
    if (++stamp_ == 0) {
      std::fill(marks_.begin(), marks_.end(), 0u);
      stamp_ = 1;
    }
    Add(tile);
  }
  bool Contains(int32_t tile) const {
    return tile >= 0 && size_t(tile) < marks_.size() && marks_[size_t(tile)] == stamp_;
  }
  void Add(int32_t tile) {
    if (tile < 0) return;
    if (size_t(tile) >= marks_.size()) marks_.resize(size_t(tile) + 1, 0u);
    marks_[size_t(tile)] = stamp_;
  }

 private:
  std::vector<uint32_t> marks_;
  uint32_t stamp_ = 0;
};

bool IsKept(const TOptimiserScope& scope, int32_t n) {
  return scope.Kept != nullptr && n >= 0 && size_t(n) < scope.Kept->size() && (*scope.Kept)[size_t(n)] != 0;
}

int32_t UseOf(const std::vector<int32_t>& uses, int32_t tile) {
  return (tile >= 0 && size_t(tile) < uses.size()) ? uses[size_t(tile)] : 0;
}

// For every tile, the cells whose candidates hold it with the (last) row it has there.
struct TTileIndex {
  std::vector<int64_t> Start, End;  // per tile, into Entries
  std::unique_ptr<uint64_t[]> Entries;  // row << 32 | cell; every slot is written by Build

  void Build(int32_t cells, int32_t tileCount) {
    Start.assign(size_t(tileCount) + 2, 0);
    std::vector<int32_t> lastCell(size_t(tileCount) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) {
      const int32_t len = Candidates.Length(n);
      const int32_t* col = Candidates.Column(n);
      for (int32_t r = 1; r <= len; ++r) {
        const int32_t t = col[r - 1];
        if (t >= 1 && t <= tileCount && lastCell[size_t(t)] != n) {
          lastCell[size_t(t)] = n;
          ++Start[size_t(t) + 1];
        }
      }
    }
    for (int32_t t = 1; t <= tileCount + 1; ++t) Start[size_t(t)] += Start[size_t(t) - 1];
    Entries = std::make_unique_for_overwrite<uint64_t[]>(size_t(Start[size_t(tileCount) + 1]));
    End.assign(Start.begin(), Start.end());
    std::fill(lastCell.begin(), lastCell.end(), 0);
    std::vector<int64_t> lastEntry(size_t(tileCount) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) {
      const int32_t len = Candidates.Length(n);
      const int32_t* col = Candidates.Column(n);
      for (int32_t r = 1; r <= len; ++r) {
        const int32_t t = col[r - 1];
        if (t < 1 || t > tileCount) continue;
        if (lastCell[size_t(t)] != n) {
          lastCell[size_t(t)] = n;
          lastEntry[size_t(t)] = End[size_t(t)]++;
        }
        // A later row of the same cell replaces the earlier one: the last row holding t counts.
        Entries[size_t(lastEntry[size_t(t)])] = (uint64_t(uint32_t(r)) << 32) | uint32_t(n);
      }
    }
  }
};

}  // namespace

int32_t CountUsedTiles(std::vector<int32_t> uses) {
  int32_t used = 0;
  const int32_t last = std::min<int32_t>(LibraryIO::TileCount, int32_t(uses.size()) - 1);
  for (int32_t t = 1; t <= last; ++t)
    if (uses[size_t(t)] > 0) ++used;
  return used;
}

TOptimiserScope PhotoOptimiserScope() {
  TOptimiserScope scope;
  scope.DrawRows = TopX;
  scope.WalkRows = TopX;
  return scope;
}

void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles) { RemoveNeighbourDuplicates(tiles, PhotoOptimiserScope()); }

void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles, const TOptimiserScope& scope) {
  if (scope.Progress) SetRunProgressMax(16);
  for (int32_t pass = 1; pass <= 15; ++pass) {
    int32_t changes = 0;
    for (int32_t c = 2; c <= XCells - 1; ++c) {
      for (int32_t w = 2; w <= YCells - 1; ++w) {
        const int32_t n = CellOf(c, w);
        const bool kept = IsKept(scope, n);
        bool changed = false;
        for (int32_t u = c - 1; u <= c + 1 && !changed; ++u) {
          for (int32_t m = w - 1; m <= w + 1 && !changed; ++m) {
            if (u == c && m == w) continue;
            const int32_t other = CellOf(u, m);
            if (tiles[size_t(other)] != tiles[size_t(n)]) continue;
            // A cell that keeps its tile leaves the move to its neighbour, border cell or not.
            if (kept && IsKept(scope, other)) continue;
            const int32_t moved = kept ? other : n;
            int32_t r = Candidates[0][moved];
            r = r >= 2 ? r - 1 : Random(scope.DrawRows) + 1;
            Candidates[0][moved] = r;
            tiles[size_t(moved)] = Candidates[r][moved];
            ++changes;
            changed = true;
          }
        }
      }
    }
    if (changes == 0) {
      if (scope.Progress) SetRunProgress(16);
      break;
    }
    if (scope.Progress) {
      SetRunProgress(pass);
      ProcessMessages();
    }
    if (scope.Cancellable && !bgo) break;
  }
  Support::AddLogLine("Optimization engine 1 used (duplicates removed)");
}

void SpreadDuplicates(std::vector<int32_t>& tiles) { SpreadDuplicates(tiles, PhotoOptimiserScope()); }

void SpreadDuplicates(std::vector<int32_t>& tiles, const TOptimiserScope& scope) {
  const int32_t cells = XCells * YCells;
  const int32_t walk = scope.WalkRows;
  if (scope.Progress) SetRunProgressMax(7);
  float previousMean = 0.0f;
  std::vector<int32_t> snapshot(size_t(std::max(cells, 0)) + 1, 0);
  TTileSet seen;
  for (int32_t pass = 1; pass <= 7; ++pass) {
    const int32_t r = 2 * pass;
    for (int32_t n = 1; n <= cells; ++n) snapshot[size_t(n)] = Candidates[0][n];
    float sum = 0.0f;
    int32_t pairs = 0;
    const int32_t lastX = scope.CentresPastEdge ? XCells + r : XCells - r;
    const int32_t lastY = scope.CentresPastEdge ? YCells + r : YCells - r;
    for (int32_t c = 1; c <= lastX; c += r - 1) {
      if (c > XCells) continue;  // a centre past the edge has no cell
      for (int32_t w = 1; w <= lastY; w += r - 1) {
        if (w > YCells) continue;
        seen.Start(tiles[size_t(CellOf(c, w))]);
        for (int32_t u = c - r; u <= c + r; ++u) {
          if (u < 1 || u > XCells) continue;
          for (int32_t m = w - r; m <= w + r; ++m) {
            if (m < 1 || m > YCells || (u == c && m == w)) continue;
            const int32_t nb = CellOf(u, m);
            if (!seen.Contains(tiles[size_t(nb)])) continue;
            ++pairs;
            const double d = std::sqrt(double((u - c) * (u - c) + (m - w) * (m - w)));
            sum = float(double(sum) + d);
            if (d >= r || IsKept(scope, nb)) continue;
            const int32_t start = Candidates[0][nb];
            int32_t cur = start;
            for (int32_t steps = 0; seen.Contains(Candidates[cur][nb]) && steps < walk; ++steps)
              cur = cur >= walk ? 1 : cur + 1;
            if (cur == start) cur = Random(scope.DrawRows) + 1;
            Candidates[0][nb] = cur;
            tiles[size_t(nb)] = Candidates[cur][nb];
            seen.Add(tiles[size_t(nb)]);
          }
        }
      }
    }
    if (scope.Progress) {
      SetRunProgress(pass);
      ProcessMessages();
    }
    if (scope.Cancellable && !bgo) break;
    const float mean = pairs > 0 ? float(double(sum) / pairs) : 0.0f;
    if (previousMean > mean) {
      // The pass packed repeats closer together: undo it completely.
      for (int32_t n = 1; n <= cells; ++n) {
        Candidates[0][n] = snapshot[size_t(n)];
        tiles[size_t(n)] = Candidates[snapshot[size_t(n)]][n];
      }
    } else {
      previousMean = mean;
    }
  }
  Support::AddLogLine("Optimization engine 2 used (optimized tiles)");
}

void UseAllTiles(std::vector<int32_t>& tiles, const TOptimiserScope& scope) {
  Randomize();
  UseAllTilesFromCurrentSeed(tiles, scope);
}

void UseAllTilesFromCurrentSeed(std::vector<int32_t>& tiles, const TOptimiserScope& scope) {
  TOptimiserScope spread = PhotoOptimiserScope();
  spread.Cancellable = scope.Cancellable;
  SpreadDuplicates(tiles, spread);
  const bool cancellable = scope.Cancellable;
  const int32_t cells = XCells * YCells;
  const int32_t tileCount = LibraryIO::TileCount;
  std::vector<int32_t> uses(size_t(std::max(tileCount, 0)) + 1, 0);
  auto countUses = [&] {
    std::fill(uses.begin(), uses.end(), 0);
    for (int32_t n = 1; n <= cells; ++n) {
      const int32_t t = tiles[size_t(n)];
      if (t >= 0 && t <= tileCount) ++uses[size_t(t)];
    }
  };
  countUses();
  int32_t used = CountUsedTiles(uses);

  if (tileCount > 0 && cells > 0) {
    // The index replaces a scan of every cell's candidates for every unused tile. A cell can only
    // give way while its tile is used more than once, and during these rounds that never becomes
    // true again once false, so the cells found unable are skipped for good.
    TTileIndex index;
    index.Build(cells, tileCount);
    std::vector<int32_t> order, rank(size_t(cells) + 1, 0);
    auto canGiveWay = [&](int32_t n) { return UseOf(uses, tiles[size_t(n)]) > 1; };
    for (int32_t round = 1; round <= 4; ++round) {
      if (round > 1 && used >= tileCount) break;
      if (cancellable && !bgo) break;
      RandomPermutation(order, cells, cells);
      for (int32_t i = 1; i <= cells; ++i) rank[size_t(order[size_t(i)])] = i;
      SetRunProgressMax(tileCount);
      for (int32_t t = 1; t <= tileCount; ++t) {
        if (uses[size_t(t)] == 0) {
          // The lowest row wins (a row of TileCount or more is never taken); among cells with
          // that row, the one visited first. Entries of cells that cannot give way are dropped
          // from the index on the way, for good.
          const int64_t begin = index.Start[size_t(t)], end = index.End[size_t(t)];
          uint64_t* entries = index.Entries.get();
          int64_t kept = begin;
          int32_t best = 0;
          uint32_t bestRow = UINT32_MAX;
          for (int64_t e = begin; e < end; ++e) {
            const uint64_t entry = entries[e];
            const uint32_t row = uint32_t(entry >> 32);
            const int32_t n = int32_t(uint32_t(entry));
            if (row >= uint32_t(tileCount) || !canGiveWay(n)) continue;
            entries[kept++] = entry;
            if (row < bestRow || (row == bestRow && rank[size_t(n)] < rank[size_t(best)])) {
              best = n;
              bestRow = row;
            }
          }
          index.End[size_t(t)] = kept;
          if (best > 0) {
            --uses[size_t(tiles[size_t(best)])];
            Candidates[0][best] = int32_t(bestRow);
            tiles[size_t(best)] = t;
            ++uses[size_t(t)];
          }
        }
        if (t % 15 == 0) {
          SetRunProgress(t);
          ProcessMessages();
          if (cancellable && !bgo) break;
        }
      }
      used = CountUsedTiles(uses);
    }

    // Repeat limiter: cells of much repeated tiles move down their list to a less used tile.
    countUses();
    RandomPermutation(order, cells, cells);
    const double h = double(cells) / double(tileCount);
    const float threshold = Form1 ? float(Form1->ThresholdEdit->Value()) : 4.0f;
    const double limit = std::max(double(threshold), h);
    const double crowded = std::max(1.0, h);
    const float deepest = float(tileCount) / threshold;
    for (int32_t i = 1; i <= cells; ++i) {
      const int32_t n = order[size_t(i)];
      if (!(UseOf(uses, tiles[size_t(n)]) > crowded)) continue;
      int32_t m = 2;
      while (!(UseOf(uses, Candidates[m][n]) < limit) && !(float(m) > deepest)) ++m;
      const int32_t old = tiles[size_t(n)];
      if (old >= 0 && old <= tileCount) --uses[size_t(old)];
      Candidates[0][n] = m;
      tiles[size_t(n)] = Candidates[m][n];
      if (tiles[size_t(n)] >= 0 && tiles[size_t(n)] <= tileCount) ++uses[size_t(tiles[size_t(n)])];
    }
  }

  double rowSum = 0;
  for (int32_t n = 1; n <= cells; ++n) rowSum += Candidates[0][n];
  Support::AddLogLine(Format("Number of used pictures: %d/%d", CountUsedTiles(uses), tileCount));
  Support::AddLogLine(Format("Distance from optimum: %4.2f", cells > 0 ? rowSum / cells : 0.0));
}

}  // namespace Engine
