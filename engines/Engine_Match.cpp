// The heart of the colour run: every cell against the tiles of its brightness window, 27 absolute
// differences per tile, ranked by a shell sort whose tie order decides the chosen tile.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engines/Engine.h"
#include "foundation/LibraryIO.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Engine {

std::vector<TCellSignature> CellSignatures;
bool VectorRanking = true;

namespace {

struct alignas(32) TPackedSignature {
  uint8_t Bytes[32];
};

// The library packed for the inner loop, by sorted position 1..TileCount.
std::vector<TPackedSignature> SigByPos, MirrorByPos;
std::vector<int32_t> TileOfPos;
std::vector<int32_t> LevelOfPos;
// FirstPosAtLevel[L], L = 0..256: the first position whose level (running maximum over the sorted
// keys, so the index never goes backwards) is L or more; TileCount + 1 when there is none.
std::vector<int32_t> FirstPosAtLevel;
int32_t PackedCount = 0;

constexpr int32_t kSlots = 9;

// Byte offset of slot k's three channels in a packed signature.
inline int32_t SlotOffset(int32_t k) { return 3 * (k - 1); }
// Slot of block column i, row j after a left-right mirror (column i -> 4 - i).
inline int32_t MirroredSlot(int32_t k) {
  const int32_t i = (k - 1) / 3 + 1, j = (k - 1) % 3 + 1;
  return (3 - i) * 3 + j;
}

inline uint8_t ToByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

inline int32_t Sad32(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 16));
  const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(b + 16));
  const __m128i s = _mm_add_epi64(_mm_sad_epu8(a0, b0), _mm_sad_epu8(a1, b1));
  return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
#else
  int32_t sum = 0;
  for (int32_t k = 0; k < 32; ++k) sum += std::abs(int32_t(a[k]) - int32_t(b[k]));
  return sum;
#endif
}

// The keys (distance << 32 | position) of positions from..last into a[from - first + 1 ..].
void DistanceKeysPlain(const TPackedSignature* sig, const TPackedSignature& cell, int32_t first, int32_t from,
                       int32_t last, uint64_t* a) {
  for (int32_t p = from; p <= last; ++p)
    a[p - first + 1] = (uint64_t(uint32_t(Sad32(sig[p].Bytes, cell.Bytes))) << 32) | uint32_t(p);
}

#if defined(__x86_64__) && defined(__GNUC__)
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// The four partial sums of absolute differences of a tile's signature from the cell's, each in the low
// 16 bits of its 64-bit lane.
__attribute__((target("avx2"))) inline __m256i PartialDistances(const TPackedSignature& tile, __m256i cell) {
  return _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tile.Bytes)), cell);
}

// DistanceKeysPlain of positions first..last, four tiles at a time: each tile's four partial sums of
// absolute differences packed as 16-bit lanes (a partial is at most 8 x 255, a whole distance at most
// 32 x 255), added across, and widened back.
__attribute__((target("avx2"))) void DistanceKeysAvx2(const TPackedSignature* sig, const TPackedSignature& cell,
                                                      int32_t first, int32_t last, uint64_t* a) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell.Bytes));
  const __m256i step = _mm256_set1_epi64x(4);
  __m256i positions = _mm256_setr_epi64x(first, first + 1, first + 2, first + 3);
  int32_t k = 1, p = first;
  for (; p + 3 <= last; p += 4, k += 4) {
    __m256i t = _mm256_or_si256(
        _mm256_or_si256(PartialDistances(sig[p], c), _mm256_slli_epi64(PartialDistances(sig[p + 1], c), 16)),
        _mm256_or_si256(_mm256_slli_epi64(PartialDistances(sig[p + 2], c), 32),
                        _mm256_slli_epi64(PartialDistances(sig[p + 3], c), 48)));
    t = _mm256_add_epi16(t, _mm256_permute4x64_epi64(t, 0x4E));
    t = _mm256_add_epi16(t, _mm256_shuffle_epi32(t, 0x4E));
    const __m256i d = _mm256_cvtepu16_epi64(_mm256_castsi256_si128(t));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + k), _mm256_or_si256(_mm256_slli_epi64(d, 32), positions));
    positions = _mm256_add_epi64(positions, step);
  }
  DistanceKeysPlain(sig, cell, first, p, last, a);
}
#endif

// The keys of positions first..last into a[1..].
void DistanceKeys(const TPackedSignature* sig, const TPackedSignature& cell, int32_t first, int32_t last, uint64_t* a) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2 && VectorRanking) return DistanceKeysAvx2(sig, cell, first, last, a);
#endif
  DistanceKeysPlain(sig, cell, first, first, last, a);
}

// The first i in [from, to) whose key (a[i] >> 32) is below bound; to when there is none.
int32_t FirstKeyBelowPlain(const uint64_t* a, int32_t from, int32_t to, uint32_t bound) {
  for (int32_t i = from; i < to; ++i)
    if (uint32_t(a[i] >> 32) < bound) return i;
  return to;
}

#if defined(__x86_64__) && defined(__GNUC__)
// FirstKeyBelowPlain, four keys looked at at a time.
__attribute__((target("avx2"))) int32_t FirstKeyBelowAvx2(const uint64_t* a, int32_t from, int32_t to, uint32_t bound) {
  const __m256i most = _mm256_set1_epi64x(int64_t(bound));
  int32_t i = from;
  for (; i + 4 <= to; i += 4) {
    const __m256i keys = _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), 32);
    const int below = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(most, keys)));
    if (below != 0) return i + __builtin_ctz(unsigned(below));
  }
  return FirstKeyBelowPlain(a, i, to, bound);
}
#endif

int32_t FirstKeyBelow(const uint64_t* a, int32_t from, int32_t to, uint32_t bound) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2 && VectorRanking) return FirstKeyBelowAvx2(a, from, to, bound);
#endif
  return FirstKeyBelowPlain(a, from, to, bound);
}

int32_t ThreadCount(int32_t requested, int64_t work) {
  if (requested > 0) return requested;
  if (work < 20000) return 1;  // waking the pool's threads would cost more than it saves
  const int32_t hw = int32_t(std::thread::hardware_concurrency());
  return std::clamp(hw, 1, 8);
}

// Ranks one cell: keys[1..count] hold (distance << 32 | position), sorted in place. The positions
// ownFirst..ownLast are the cell's own brightness window; the tiles the widening added rank after
// all of them, so the widening only adds choices.
void RankCell(int32_t n, int32_t first, int32_t last, int32_t ownFirst, int32_t ownLast, int32_t keep,
              const TMatchOptions& options, std::vector<uint64_t>& keys) {
  const int32_t count = last - first + 1;
  if (int32_t(keys.size()) < count + 1) keys.resize(size_t(count) + 1);
  TPackedSignature cell;
  std::memcpy(cell.Bytes, CellSignatures[size_t(n)].Blocks, 32);
  uint64_t* a = keys.data();
  const TPackedSignature* sig = SigByPos.data();
  if (options.Mirror) {
    const TPackedSignature* mir = MirrorByPos.data();
    const float allowance = options.MirrorAllowance;
    for (int32_t k = 1, p = first; p <= last; ++k, ++p) {
      const int32_t plain = Sad32(sig[p].Bytes, cell.Bytes);
      const int32_t mirrored = Sad32(mir[p].Bytes, cell.Bytes);
      // A tile that looks better mirrored ranks by its mirrored distance.
      const int32_t d = BetterMirrored(allowance, plain, mirrored) ? mirrored : plain;
      a[k] = (uint64_t(uint32_t(d)) << 32) | uint32_t(p);
    }
  } else {
    DistanceKeys(sig, cell, first, last, a);
  }
  // Distances stay far below 2^30 (at most 6885), so the mark orders without changing ties.
  constexpr uint64_t kWidened = uint64_t(1) << 62;
  // The widening adds positions on either side of the cell's own window, so only those are marked.
  for (int32_t p = first; p <= std::min(last, ownFirst - 1); ++p) a[p - first + 1] += kWidened;
  for (int32_t p = std::max(first, ownLast + 1); p <= last; ++p) a[p - first + 1] += kWidened;
  int32_t* out = Candidates.Column(n);
  const int32_t* tileOfPos = TileOfPos.data();
  if (keep * 8 < count) {
    uint64_t top[64];
    if (keep <= 64) {
      ShellSortTop(a, count, keep, top);
      for (int32_t r = 0; r < keep; ++r) out[r] = tileOfPos[uint32_t(top[r])];
      return;
    }
  }
  ShellSortPacked(a, count);
  for (int32_t r = 0; r < keep; ++r) out[r] = tileOfPos[uint32_t(a[r + 1])];
}

}  // namespace

void ShellSortPacked(uint64_t* a, int32_t count) {
  int32_t h = 1;
  while (h <= count) h = 3 * h + 1;
  h /= 3;
  while (h >= 1) {
    for (int32_t i = h + 1; i <= count; ++i) {
      const uint64_t v = a[i];
      // Moves past a neighbour only while its key is strictly greater: compare against the key
      // with every companion bit set.
      const uint64_t bound = v | 0xFFFFFFFFull;
      int32_t j = i;
      while (j > h && a[j - h] > bound) {
        a[j] = a[j - h];
        j -= h;
      }
      a[j] = v;
    }
    h /= 3;
  }
}

void ShellSortTop(const uint64_t* a, int32_t count, int32_t k, uint64_t* top) {
  k = std::min(k, count);
  if (k <= 0) return;
  // The k-th smallest key: every entry up to it takes part, ties included.
  thread_local std::vector<uint32_t> heap;
  heap.assign(size_t(k), 0);
  for (int32_t i = 1; i <= k; ++i) heap[size_t(i) - 1] = uint32_t(a[i] >> 32);
  std::make_heap(heap.begin(), heap.end());
  const auto take = [&](int32_t i) {
    std::pop_heap(heap.begin(), heap.end());
    heap.back() = uint32_t(a[i] >> 32);
    std::push_heap(heap.begin(), heap.end());
  };
  // Only a key below the largest kept changes the heap: the others are passed over in blocks. Keys
  // that fall along the window (a cell brighter than all its tiles) would each enter it: every
  // eighth entry goes first, so that the heap holds small keys before the pass over the rest.
  constexpr int32_t kStride = 8;
  for (int32_t i = k + kStride - k % kStride; i <= count; i += kStride)
    if (uint32_t(a[i] >> 32) < heap.front()) take(i);
  for (int32_t i = FirstKeyBelow(a, k + 1, count + 1, heap.front()); i <= count;
       i = FirstKeyBelow(a, i + 1, count + 1, heap.front()))
    if (i % kStride != 0) take(i);
  const uint32_t limit = heap.front();

  struct TEntry {
    uint32_t key;
    int32_t pos;    // place in the array before the current pass
    int32_t group;  // (pos - 1) mod gap
    uint64_t value;
  };
  thread_local std::vector<TEntry> part;
  part.clear();
  for (int32_t i = FirstKeyBelow(a, 1, count + 1, limit + 1); i <= count;
       i = FirstKeyBelow(a, i + 1, count + 1, limit + 1))
    part.push_back(TEntry{uint32_t(a[i] >> 32), i, 0, a[i]});
  if (int64_t(part.size()) * 4 > count) {
    // Mostly ties: sorting everything costs no more.
    thread_local std::vector<uint64_t> copy;
    copy.assign(a, a + count + 1);
    ShellSortPacked(copy.data(), count);
    std::copy_n(copy.data() + 1, k, top);
    return;
  }
  // Each pass is a stable insertion sort within every residue class of the gap, so an entry lands
  // at the place of its class given by its rank among the entries of that class with a smaller
  // key, or an equal key placed before it: all of them belong to the part followed here.
  int32_t h = 1;
  while (h <= count) h = 3 * h + 1;
  h /= 3;
  while (h >= 1) {
    for (auto& e : part) e.group = (e.pos - 1) % h;
    std::sort(part.begin(), part.end(), [](const TEntry& x, const TEntry& y) {
      if (x.group != y.group) return x.group < y.group;
      if (x.key != y.key) return x.key < y.key;
      return x.pos < y.pos;
    });
    int32_t rank = 0;
    for (size_t i = 0; i < part.size(); ++i) {
      rank = (i > 0 && part[i].group == part[i - 1].group) ? rank + 1 : 0;
      part[i].pos = part[i].group + 1 + h * rank;
    }
    h /= 3;
  }
  for (int32_t i = 0; i < k; ++i) top[i] = part[size_t(i)].value;
}

void BrightnessWindow(int32_t meanR, int32_t q, int32_t& lo, int32_t& hi) {
  lo = int32_t(Round(double(meanR) * double(10 - q) / 10.0));
  if (lo < 0) lo = 0;
  hi = int32_t(Round(double(meanR) + double(q) * double(255 - meanR) / 10.0));
  if (hi > 255) hi = 255;
  if (lo > 255) lo = 255;
  if (hi < 0) hi = 0;
}

bool PrepareLibrarySignatures() {
  using namespace LibraryIO;
  const int32_t count = std::max(TileCount, 0);
  PackedCount = 0;
  SigByPos.assign(size_t(count) + 1, TPackedSignature{});
  MirrorByPos.assign(size_t(count) + 1, TPackedSignature{});
  TileOfPos.assign(size_t(count) + 1, 0);
  LevelOfPos.assign(size_t(count) + 2, 0);
  FirstPosAtLevel.assign(258, count + 1);
  if (count == 0 || int32_t(TileOrder.size()) <= count || int32_t(TileKeys.size()) <= count ||
      TileR.Tiles() < count || TileG.Tiles() < count || TileB.Tiles() < count)
    return false;
  int32_t runningMax = 0;
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t t = TileOrder[size_t(p)];
    TileOfPos[size_t(p)] = t;
    if (t >= 1 && t <= count) {
      const int32_t* r = TileR.Tile(t);
      const int32_t* g = TileG.Tile(t);
      const int32_t* b = TileB.Tile(t);
      for (int32_t k = 1; k <= kSlots; ++k) {
        const int32_t o = SlotOffset(k), m = SlotOffset(MirroredSlot(k));
        SigByPos[size_t(p)].Bytes[o] = ToByte(r[k]);
        SigByPos[size_t(p)].Bytes[o + 1] = ToByte(g[k]);
        SigByPos[size_t(p)].Bytes[o + 2] = ToByte(b[k]);
        MirrorByPos[size_t(p)].Bytes[m] = ToByte(r[k]);
        MirrorByPos[size_t(p)].Bytes[m + 1] = ToByte(g[k]);
        MirrorByPos[size_t(p)].Bytes[m + 2] = ToByte(b[k]);
      }
    }
    const int32_t level = std::clamp(LuminanceLevel(TileKeys[size_t(p)]), 0, 255);
    runningMax = std::max(runningMax, level);
    LevelOfPos[size_t(p)] = runningMax;
  }
  int32_t p = 1;
  for (int32_t level = 0; level <= 257; ++level) {
    while (p <= count && LevelOfPos[size_t(p)] < level) ++p;
    FirstPosAtLevel[size_t(level)] = p;
  }
  PackedCount = count;
  return true;
}

void WindowPositions(int32_t meanR, int32_t q, int32_t widenTo, int32_t& first, int32_t& last, int32_t* ownFirst,
                     int32_t* ownLast) {
  const int32_t count = PackedCount;
  if (count <= 0) {
    first = 1;
    last = 0;
    if (ownFirst != nullptr) *ownFirst = first;
    if (ownLast != nullptr) *ownLast = last;
    return;
  }
  int32_t lo, hi;
  BrightnessWindow(meanR, q, lo, hi);
  first = FirstPosAtLevel[size_t(lo)];
  last = FirstPosAtLevel[size_t(hi) + 1] - 1;
  if (last < first) {  // no tile in the levels: start from where they would lie
    first = std::min(first, count);
    last = first - 1;
  }
  if (ownFirst != nullptr) *ownFirst = first;
  if (ownLast != nullptr) *ownLast = last;
  // A narrow window is widened by the tiles nearest in brightness, one at a time.
  const int32_t want = std::min(widenTo, count);
  while (last - first + 1 < want) {
    const bool canDown = first > 1, canUp = last < count;
    if (canDown && canUp) {
      const int32_t below = meanR - LevelOfPos[size_t(first) - 1];
      const int32_t above = LevelOfPos[size_t(last) + 1] - meanR;
      if (std::abs(below) <= std::abs(above))
        --first;
      else
        ++last;
    } else if (canDown) {
      --first;
    } else {
      ++last;
    }
  }
}

void TileDistances(int32_t t, int32_t n, int32_t& plain, int32_t& mirrored) {
  using namespace LibraryIO;
  plain = mirrored = 0;
  if (t < 1 || t > TileR.Tiles() || n < 1 || n >= int32_t(CellSignatures.size())) return;
  const uint8_t* cell = CellSignatures[size_t(n)].Blocks;
  const int32_t* r = TileR.Tile(t);
  const int32_t* g = TileG.Tile(t);
  const int32_t* b = TileB.Tile(t);
  for (int32_t k = 1; k <= kSlots; ++k) {
    const int32_t o = SlotOffset(k), m = SlotOffset(MirroredSlot(k));
    plain += std::abs(ToByte(r[k]) - cell[o]) + std::abs(ToByte(g[k]) - cell[o + 1]) +
             std::abs(ToByte(b[k]) - cell[o + 2]);
    mirrored += std::abs(ToByte(r[k]) - cell[m]) + std::abs(ToByte(g[k]) - cell[m + 1]) +
                std::abs(ToByte(b[k]) - cell[m + 2]);
  }
}

void RankCandidates(int32_t cells, int32_t rowsDeclared, const TMatchOptions& options,
                    const std::function<void(int32_t)>& progress, const std::function<bool()>& goOn) {
  cells = std::max(cells, 0);
  std::vector<int32_t> first(size_t(cells) + 1, 1), last(size_t(cells) + 1, 0);
  std::vector<int32_t> ownFirst(size_t(cells) + 1, 1), ownLast(size_t(cells) + 1, 0);
  std::vector<int32_t> lengths(size_t(cells) + 1, 0);
  int64_t work = 0;
  int32_t widest = 0;
  for (int32_t n = 1; n <= cells; ++n) {
    const TCellSignature& cell = CellSignatures[size_t(n)];
    if (cell.Empty || PackedCount == 0) continue;
    WindowPositions(cell.MeanR, options.Quality, options.WidenTo, first[size_t(n)], last[size_t(n)],
                    &ownFirst[size_t(n)], &ownLast[size_t(n)]);
    const int32_t count = last[size_t(n)] - first[size_t(n)] + 1;
    lengths[size_t(n)] = std::min(count, std::max(options.KeepRows, 1));
    work += count;
    widest = std::max(widest, count);
  }
  Candidates.SetShape(rowsDeclared, lengths);
  for (int32_t n = 1; n <= cells; ++n) Candidates[0][n] = 1;

  const int32_t perColumn = YCells > 0 ? YCells : std::max(cells, 1);
  const int32_t columns = (cells + perColumn - 1) / perColumn;
  const int32_t threads = std::max(1, std::min(ThreadCount(options.Threads, work), cells));
  // Each cell's ranking reads only its own signature: any split over the threads ranks alike.
  auto rankRange = [&](int32_t from, int32_t to, std::vector<uint64_t>& scratch) {
    for (int32_t n = from; n < to; ++n)
      if (lengths[size_t(n)] > 0)
        RankCell(n, first[size_t(n)], last[size_t(n)], ownFirst[size_t(n)], ownLast[size_t(n)], lengths[size_t(n)],
                 options, scratch);
  };
  // Columns go in blocks of enough work to be worth the threads; the cells of a block are shared
  // among the threads, and the progress of each column is reported in order once its block is done.
  constexpr int64_t kBlockWork = 4000000;
  for (int32_t c0 = 1, c1 = 1; c0 <= columns; c0 = c1 + 1) {
    c1 = c0;
    if (threads > 1) {
      int64_t blockWork = 0;
      for (c1 = c0; c1 <= columns; ++c1) {
        for (int32_t n = (c1 - 1) * perColumn + 1; n <= std::min(cells, c1 * perColumn); ++n)
          blockWork += last[size_t(n)] - first[size_t(n)] + 1;
        if (blockWork >= kBlockWork || c1 == columns) break;
      }
    }
    const int32_t from = (c0 - 1) * perColumn + 1, to = std::min(cells, c1 * perColumn) + 1;
    if (threads == 1) {
      std::vector<uint64_t> scratch(size_t(widest) + 1);
      rankRange(from, to, scratch);
    } else {
      // The cells with tiles to rank, in bands of a few: a picture whose cells are mostly empty
      // (only the changed cells of a movie frame) still spreads over every thread.
      std::vector<int32_t> ranked;
      for (int32_t n = from; n < to; ++n)
        if (lengths[size_t(n)] > 0) ranked.push_back(n);
      Parallel::ForBands(int32_t(ranked.size()), 4, [&](int32_t a, int32_t b) {
        std::vector<uint64_t> scratch(size_t(widest) + 1);
        for (int32_t k = a; k < b; ++k) rankRange(ranked[size_t(k)], ranked[size_t(k)] + 1, scratch);
      });
    }
    if (progress)
      for (int32_t c = c0; c <= c1; ++c) progress(c);
    if (goOn && !goOn()) return;
  }
}

}  // namespace Engine
