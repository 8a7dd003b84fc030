#include "platform/Bitmap32.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/Parallel.h"

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return TRect{};
  return r;
}

namespace {

// From this size on a bitmap is mapped on its own; the heap hands out fresh mappings past it anyway.
constexpr size_t kOwnMappingBytes = size_t(32) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

std::atomic<size_t> PixelBytes{0};

}  // namespace

size_t PixelBytesInUse() noexcept { return PixelBytes.load(std::memory_order_relaxed); }

void* AllocatePixels(size_t bytes) {
  if (bytes < kOwnMappingBytes) {
    void* p = ::operator new(bytes);
    PixelBytes.fetch_add(bytes, std::memory_order_relaxed);
    return p;
  }
  // Aligned to a huge page so that the whole bitmap can be backed by them; the slack is given back.
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  if (start + kHugePage > aligned) munmap(reinterpret_cast<void*>(aligned + length), start + kHugePage - aligned);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: without it, plain pages
#endif
  PixelBytes.fetch_add(bytes, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

void FreePixels(void* p, size_t bytes) noexcept {
  if (p == nullptr) return;
  PixelBytes.fetch_sub(bytes, std::memory_order_relaxed);
  if (bytes < kOwnMappingBytes) {
    ::operator delete(p);
    return;
  }
  munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

using Bitmap32Ops::BlendOverAlpha;
using Bitmap32Ops::Div255;

namespace Bitmap32Ops {

TColor32 MergeOver(TColor32 f, TColor32 b) {
  const uint32_t fa = f >> 24;
  if (fa == 255) return f;
  if (fa == 0) return b;
  const uint32_t ba = b >> 24;
  if (ba == 0) return f;
  // Colour weights scaled by 255: f counts fa * 255, b counts ba * (255 - fa).
  const uint32_t wf = fa * 255, wb = ba * (255 - fa), den = wf + wb;
  TColor32 r = TColor32(Div255(den)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint64_t num = uint64_t((f >> shift) & 255) * wf + uint64_t((b >> shift) & 255) * wb;
    r |= TColor32((num + den / 2) / den) << shift;
  }
  return r;
}

void IntensityToAlpha(TBitmap32& dst, const TBitmap32& src) {
  if (dst.Width() != src.Width() || dst.Height() != src.Height()) return;
  const size_t n = size_t(dst.Width()) * size_t(dst.Height());
  TColor32* d = dst.Bits();
  const TColor32* s = src.Bits();
  for (size_t i = 0; i < n; ++i) d[i] = (d[i] & 0x00FFFFFFu) | (Intensity(s[i]) << 24);
}

}  // namespace Bitmap32Ops

// ---------------------------------------------------------------------------------------------------------
// TBitmap32 basics

TBitmap32::TBitmap32(int32_t width, int32_t height, TColor32 fill) {
  SetSize(width, height);
  Clear(fill);
}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) width = height = 0;
  if (width == width_ && height == height_) return;
  decltype(pixels_) fresh;
  fresh.resize(size_t(width) * size_t(height));  // may throw std::bad_alloc; not written yet
  pixels_.swap(fresh);
  width_ = width;
  height_ = height;
  // A mapping of its own comes zeroed from the system; heap memory is cleared here.
  if (pixels_.size() * sizeof(TColor32) < kOwnMappingBytes) std::fill(pixels_.begin(), pixels_.end(), 0u);
}

void TBitmap32::Reshape(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) width = height = 0;
  if (width == width_ && height == height_) return;
  const size_t n = size_t(width) * size_t(height);
  if (n > pixels_.capacity()) {
    decltype(pixels_) fresh(n);  // exactly what is needed: growing the old one would double it
    pixels_.swap(fresh);
  } else {
    pixels_.resize(n);
  }
  width_ = width;
  height_ = height;
}

void TBitmap32::Clear(TColor32 fill) {
  // A large fill is mostly the first touch of fresh memory, which costs more than the writing: in bands.
  if (pixels_.size() * sizeof(TColor32) < kOwnMappingBytes) {
    std::fill(pixels_.begin(), pixels_.end(), fill);
    return;
  }
  Parallel::ForBands(height_, 16, [&](int32_t from, int32_t to) { std::fill(ScanLine(from), ScanLine(to), fill); });
}

TColor32 TBitmap32::PixelS(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Pixel(x, y);
}

void TBitmap32::SetPixelS(int32_t x, int32_t y, TColor32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  SetPixel(x, y, c);
}

void TBitmap32::FillRect(const TRect& r, TColor32 c) {
  const TRect cr = IntersectRect(r, BoundsRect());
  for (int32_t y = cr.Top; y < cr.Bottom; ++y) std::fill(ScanLine(y) + cr.Left, ScanLine(y) + cr.Right, c);
}

void TBitmap32::FillRectBlend(const TRect& r, TColor32 c) {
  const uint32_t a = c >> 24;
  if (a == 0) return;
  if (a == 255) return FillRect(r, c);
  const TRect cr = IntersectRect(r, BoundsRect());
  for (int32_t y = cr.Top; y < cr.Bottom; ++y) {
    TColor32* p = ScanLine(y);
    for (int32_t x = cr.Left; x < cr.Right; ++x) p[x] = BlendOverAlpha(c, p[x], a);
  }
}

void TBitmap32::FrameRect(const TRect& r, TColor32 c) {
  if (r.IsEmpty()) return;
  FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, c);
  FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
  FillRect(TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, c);
  FillRect(TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, c);
}

void TBitmap32::ResetAlpha(uint8_t alpha) {
  const TColor32 a = TColor32(alpha) << 24;
  for (TColor32& p : pixels_) p = (p & 0x00FFFFFFu) | a;
}

bool TBitmap32::HasTransparency() const {
  for (TColor32 p : pixels_)
    if ((p >> 24) != 255) return true;
  return false;
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t x, int32_t y, TDrawMode mode, uint8_t masterAlpha) const {
  DrawTo(dst, x, y, BoundsRect(), mode, masterAlpha);
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t x, int32_t y, const TRect& srcRect, TDrawMode mode,
                       uint8_t masterAlpha) const {
  TRect s = IntersectRect(srcRect, BoundsRect());
  if (s.IsEmpty()) return;
  // Where the clipped source part lands, then clipped again by the target.
  x += s.Left - srcRect.Left;
  y += s.Top - srcRect.Top;
  const TRect placed{x, y, x + s.Width(), y + s.Height()};
  const TRect d = IntersectRect(placed, dst.BoundsRect());
  if (d.IsEmpty()) return;
  const int32_t sx = s.Left + (d.Left - x), sy = s.Top + (d.Top - y), w = d.Width();
  if (&dst == this) {
    // Drawing onto itself: work from a copy so overlapping rows are not read after being written.
    const TBitmap32 copy(*this);
    copy.DrawTo(dst, x, y, s, mode, masterAlpha);
    return;
  }
  for (int32_t row = 0; row < d.Height(); ++row) {
    const TColor32* sp = ScanLine(sy + row) + sx;
    TColor32* dp = dst.ScanLine(d.Top + row) + d.Left;
    if (mode == TDrawMode::dmOpaque) {
      std::memcpy(dp, sp, size_t(w) * sizeof(TColor32));
    } else if (masterAlpha == 255) {
      for (int32_t i = 0; i < w; ++i) dp[i] = BlendOverAlpha(sp[i], dp[i], sp[i] >> 24);
    } else {
      for (int32_t i = 0; i < w; ++i) dp[i] = BlendOverAlpha(sp[i], dp[i], Div255((sp[i] >> 24) * masterAlpha));
    }
  }
}

void TBitmap32::FlipHorz() {
  for (int32_t y = 0; y < height_; ++y) std::reverse(ScanLine(y), ScanLine(y) + width_);
}

void TBitmap32::FlipVert() {
  for (int32_t y = 0, z = height_ - 1; y < z; ++y, --z)
    std::swap_ranges(ScanLine(y), ScanLine(y) + width_, ScanLine(z));
}

QImage TBitmap32::AsQImage() {
  if (Empty()) return QImage();
  return QImage(reinterpret_cast<uchar*>(pixels_.data()), width_, height_, qsizetype(width_) * 4,
                QImage::Format_ARGB32);
}

TBitmap32 TBitmap32::FromQImage(const QImage& image) {
  TBitmap32 result;
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return result;
  const QImage converted =
      image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  if (converted.isNull()) return result;
  result.SetSize(converted.width(), converted.height());
  for (int32_t y = 0; y < result.height_; ++y)
    std::memcpy(result.ScanLine(y), converted.constScanLine(y), size_t(result.width_) * 4);
  return result;
}

// ---------------------------------------------------------------------------------------------------------
// Resampling: separable passes with integer weights that sum exactly to one, so flat areas stay flat.

namespace {

// Weights in 1/16384; the horizontal pass keeps six fraction bits, so the vertical sums fit in 32 bits
// even with the Lanczos lobes.
constexpr int kWeightBits = 14;
constexpr int kBetweenBits = 6;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// Per target position: the first source index, the tap count and the weights of consecutive sources.
struct TapTable {
  std::vector<int32_t> first, count, offset;
  std::vector<int32_t> weights;
  std::vector<int16_t> narrow;  // the weights as 16 bits, when they fit, for the vector pass
  // For the vector pass of a table that shrinks a lot (eight taps or more): each four taps' weights
  // as the register takes them, taps k, k + 1 four times and k + 2, k + 3 four times; spreadAt[i] is
  // target i's first.
  std::vector<int32_t> spread;
  std::vector<int32_t> spreadAt;
  int32_t maxSpan = 0;
  int32_t leastSpan = 0;  // the fewest taps of a target position (NarrowWeights)
  // For a table of three or four taps a target (a linear shrink of up to half): each target's weights
  // padded with 0 to four, and how many targets from the first can read four pixels without passing
  // the last pixel any target reads (NarrowWeights).
  std::vector<int16_t> quad;
  int32_t quadTargets = 0;
  int32_t widest = 0;  // the largest weight, either sign
  bool single = true;  // every target position takes one source pixel with full weight
};

double BoxKernel(double x) { return (x >= -0.5 && x <= 0.5) ? 1.0 : 0.0; }
double LinearKernel(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}
double LanczosKernel(double x) {
  constexpr double kLobes = 3.0;
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// Turns float weights over consecutive sources [lo, lo + n) into integer weights summing to kWeightOne and
// appends them, trimming zero weights at both ends. The weights are rounded along their running sum, so a
// wide kernel of many small weights keeps its shape instead of piling the rounding onto one tap.
void AppendTaps(TapTable& t, int32_t lo, std::vector<double>& w) {
  double sum = 0;
  for (double v : w) sum += v;
  std::vector<int32_t> iw(w.size(), 0);
  if (std::fabs(sum) < 1e-12) {
    iw[w.size() / 2] = kWeightOne;
  } else {
    double running = 0;
    int64_t previous = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      running += w[k] / sum;
      const int64_t now = k + 1 == w.size() ? kWeightOne : std::llround(running * kWeightOne);
      iw[k] = int32_t(now - previous);
      previous = now;
    }
  }
  size_t b = 0, e = iw.size();
  while (b + 1 < e && iw[b] == 0) ++b;
  while (e - 1 > b && iw[e - 1] == 0) --e;
  t.first.push_back(lo + int32_t(b));
  t.count.push_back(int32_t(e - b));
  t.offset.push_back(int32_t(t.weights.size()));
  t.weights.insert(t.weights.end(), iw.begin() + b, iw.begin() + e);
  t.maxSpan = std::max(t.maxSpan, int32_t(e - b));
  for (size_t k = b; k < e; ++k) t.widest = std::max(t.widest, std::abs(iw[k]));
  if (e - b != 1 || iw[b] != kWeightOne) t.single = false;
}

// The 16-bit copies of the weights, made once per table rather than per row the table draws.
void NarrowWeights(TapTable& t) {
  t.narrow.clear();
  t.spread.clear();
  t.spreadAt.clear();
  t.quad.clear();
  t.quadTargets = 0;
  t.leastSpan = t.count.empty() ? 0 : *std::min_element(t.count.begin(), t.count.end());
  if (t.widest > 32767) return;
  t.narrow.assign(t.weights.begin(), t.weights.end());
  if (t.maxSpan >= 3 && t.maxSpan <= 4 && !t.first.empty()) {
    int32_t readTo = 0;
    for (size_t i = 0; i < t.first.size(); ++i) readTo = std::max(readTo, t.first[i] + t.count[i]);
    t.quad.assign(t.first.size() * 4, 0);
    for (size_t i = 0; i < t.first.size(); ++i) {
      std::copy_n(t.narrow.begin() + t.offset[i], t.count[i], t.quad.begin() + ptrdiff_t(i * 4));
      if (size_t(t.quadTargets) == i && t.first[i] + 4 <= readTo) ++t.quadTargets;
    }
  }
  if (t.maxSpan < 8) return;
  t.spreadAt.resize(t.first.size());
  for (size_t i = 0; i < t.first.size(); ++i) {
    t.spreadAt[i] = int32_t(t.spread.size());
    const int16_t* w = t.narrow.data() + t.offset[i];
    for (int32_t k = 0; k + 4 <= t.count[i]; k += 4) {
      int32_t low, high;
      std::memcpy(&low, w + k, sizeof low);
      std::memcpy(&high, w + k + 2, sizeof high);
      t.spread.insert(t.spread.end(), {low, low, low, low, high, high, high, high});
    }
  }
}

// Taps for target positions [from, to) of a target of dstLen pixels drawn from srcLen source pixels.
TapTable MakeTaps(int32_t srcLen, int32_t dstLen, int32_t from, int32_t to, TResamplerKind kind) {
  TapTable t;
  const size_t n = size_t(std::max(0, to - from));
  t.first.reserve(n);
  t.count.reserve(n);
  t.offset.reserve(n);
  const double scale = double(srcLen) / double(dstLen);  // source pixels per target pixel
  std::vector<double> w;
  for (int32_t i = from; i < to; ++i) {
    const double centre = (i + 0.5) * scale;  // in source coordinates, pixel k covers [k, k + 1)
    if (srcLen == dstLen) {
      w.assign(1, 1.0);
      AppendTaps(t, i, w);
      continue;
    }
    if (kind == TResamplerKind::Nearest || (kind == TResamplerKind::Draft && srcLen < dstLen && srcLen < 2)) {
      w.assign(1, 1.0);
      AppendTaps(t, std::clamp(int32_t(std::floor(centre)), 0, srcLen - 1), w);
      continue;
    }
    if (kind == TResamplerKind::Draft && srcLen > dstLen) {
      // Average of the whole source pixels that fall into the target pixel.
      const int32_t lo = int32_t((int64_t(i) * srcLen) / dstLen);
      const int32_t hi = std::max(lo + 1, int32_t((int64_t(i + 1) * srcLen) / dstLen));
      w.assign(size_t(hi - lo), 1.0);
      AppendTaps(t, lo, w);
      continue;
    }
    double (*filter)(double) = LinearKernel;
    double support = 1.0;
    if (kind == TResamplerKind::Box) filter = BoxKernel, support = 0.5;
    if (kind == TResamplerKind::Lanczos) filter = LanczosKernel, support = 3.0;
    // Shrinking widens the kernel to the source pixels one target pixel covers.
    const double stretch = (scale > 1.0 && kind != TResamplerKind::Draft) ? scale : 1.0;
    const double c = centre - 0.5;  // centre in source pixel-index coordinates
    const int32_t jlo = int32_t(std::floor(c - support * stretch));
    const int32_t jhi = int32_t(std::ceil(c + support * stretch));
    const int32_t plo = std::clamp(jlo, 0, srcLen - 1), phi = std::clamp(jhi, 0, srcLen - 1);
    w.assign(size_t(phi - plo + 1), 0.0);
    for (int32_t j = jlo; j <= jhi; ++j) w[size_t(std::clamp(j, 0, srcLen - 1) - plo)] += filter((c - j) / stretch);
    AppendTaps(t, plo, w);
  }
  NarrowWeights(t);
  return t;
}

// Positions [from, to) of a table made for a whole target: every position's taps depend only on the
// two lengths and the kind.
TapTable SliceTaps(const TapTable& whole, int32_t from, int32_t to) {
  TapTable t;
  const size_t n = size_t(std::max(0, to - from));
  t.first.assign(whole.first.begin() + from, whole.first.begin() + to);
  t.count.assign(whole.count.begin() + from, whole.count.begin() + to);
  t.offset.resize(n);
  if (n == 0) return t;
  const int32_t base = whole.offset[size_t(from)];
  const int32_t end = size_t(to) < whole.offset.size() ? whole.offset[size_t(to)] : int32_t(whole.weights.size());
  t.weights.assign(whole.weights.begin() + base, whole.weights.begin() + end);
  for (size_t i = 0; i < n; ++i) {
    t.offset[i] = whole.offset[size_t(from) + i] - base;
    t.maxSpan = std::max(t.maxSpan, t.count[i]);
    if (t.count[i] != 1 || t.weights[size_t(t.offset[i])] != kWeightOne) t.single = false;
  }
  for (int32_t v : t.weights) t.widest = std::max(t.widest, std::abs(v));
  NarrowWeights(t);
  return t;
}

// MakeTaps through a few tables kept per thread: a picture made window by window, or many tiles of one
// size, ask for the same table again and again, and making one costs more than the pass that uses it.
// Windows of one target that keep changing (a picture made cell by cell) are cut from a table of the
// whole target, made once that pattern shows.
TapTable BuildTaps(int32_t srcLen, int32_t dstLen, int32_t from, int32_t to, TResamplerKind kind) {
  struct Kept {
    int32_t srcLen, dstLen, from, to;
    TResamplerKind kind;
    TapTable taps;
  };
  constexpr size_t kKept = 8;
  thread_local std::vector<Kept> kept;
  thread_local size_t next = 0;
  for (const Kept& k : kept)
    if (k.srcLen == srcLen && k.dstLen == dstLen && k.from == from && k.to == to && k.kind == kind) return k.taps;
  // A whole table costs about what the window's costs times dstLen / (to - from): worth it only
  // for a target asked for window by window, and kept only when small (a thread keeps it).
  constexpr double kMostWholeWeights = 1 << 16;
  const double stretch = std::max(1.0, double(srcLen) / std::max(dstLen, 1));
  const double support = kind == TResamplerKind::Lanczos ? 3 : kind == TResamplerKind::Box ? 0.5 : 1;
  const bool wholeIsSmall = double(dstLen) * (2 * support * stretch + 2) <= kMostWholeWeights;
  struct Whole {
    int32_t srcLen = 0, dstLen = 0;
    TResamplerKind kind = TResamplerKind::Nearest;
    int32_t misses = 0;
    TapTable taps;
    bool made = false;
  };
  constexpr size_t kWholes = 4;  // both directions of a couple of sizes
  thread_local std::array<Whole, kWholes> wholes;
  thread_local size_t nextWhole = 0;
  if (from > 0 || to < dstLen) {
    Whole* whole = nullptr;
    for (Whole& w : wholes)
      if (w.srcLen == srcLen && w.dstLen == dstLen && w.kind == kind) whole = &w;
    if (whole == nullptr) {
      whole = &wholes[nextWhole];
      nextWhole = (nextWhole + 1) % kWholes;
      *whole = Whole{srcLen, dstLen, kind, 0, TapTable{}, false};
    }
    if (!whole->made && ++whole->misses > int32_t(kKept) && wholeIsSmall) {
      whole->taps = MakeTaps(srcLen, dstLen, 0, dstLen, kind);
      whole->made = true;
    }
    if (whole->made) return SliceTaps(whole->taps, from, to);
  }
  Kept made{srcLen, dstLen, from, to, kind, MakeTaps(srcLen, dstLen, from, to, kind)};
  if (kept.size() < kKept) {
    kept.push_back(std::move(made));
    return kept.back().taps;
  }
  kept[next] = std::move(made);
  const size_t used = next;
  next = (next + 1) % kKept;
  return kept[used].taps;
}

// Moves taps built for a whole source onto a piece of it that starts at `offset` and holds `length`
// pixels. A tap past the piece reads the piece's nearest pixel (never the case when the piece holds
// what the taps reach).
void ShiftTaps(TapTable& t, int32_t offset, int32_t length) {
  bool inside = true;
  for (size_t i = 0; i < t.first.size() && inside; ++i)
    inside = t.first[i] - offset >= 0 && t.first[i] - offset + t.count[i] <= length;
  if (inside) {
    for (int32_t& f : t.first) f -= offset;
    return;
  }
  TapTable moved;
  std::vector<int32_t> w;
  for (size_t i = 0; i < t.first.size(); ++i) {
    const int32_t first = t.first[i] - offset, count = t.count[i];
    const int32_t lo = std::clamp(first, 0, length - 1), hi = std::clamp(first + count - 1, 0, length - 1);
    w.assign(size_t(hi - lo + 1), 0);
    for (int32_t k = 0; k < count; ++k)
      w[size_t(std::clamp(first + k, 0, length - 1) - lo)] += t.weights[size_t(t.offset[i] + k)];
    moved.first.push_back(lo);
    moved.count.push_back(int32_t(w.size()));
    moved.offset.push_back(int32_t(moved.weights.size()));
    moved.weights.insert(moved.weights.end(), w.begin(), w.end());
    moved.maxSpan = std::max(moved.maxSpan, int32_t(w.size()));
    for (int32_t v : w) moved.widest = std::max(moved.widest, std::abs(v));
    if (w.size() != 1 || w[0] != kWeightOne) moved.single = false;
  }
  NarrowWeights(moved);
  t = std::move(moved);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 16-bit weights of taps k and k + 1 as one 32-bit lane.
inline int32_t WeightPair(const int16_t* w, int32_t k) {
  int32_t pair;
  std::memcpy(&pair, w + k, sizeof pair);
  return pair;
}

// HorizontalPass in AVX2 registers: the same channel of two neighbouring taps side by side as 16-bit
// lanes, so one multiply-add takes two taps of all four channels; the same integer sums. Two target
// pixels of two taps each (any linear enlargement) share one register.
__attribute__((target("avx2"))) void HorizontalPassAvx2(const TColor32* s, const TapTable& hx, int32_t cw,
                                                         int32_t* r, int32_t from = 0) {
  constexpr int kDrop = kWeightBits - kBetweenBits;
  const __m128i half = _mm_set1_epi32(1 << (kDrop - 1));
  const __m256i half2 = _mm256_set1_epi32(1 << (kDrop - 1));
  // Bytes b0 g0 r0 a0 b1 g1 r1 a1 ... into b0 b1 g0 g1 r0 r1 a0 a1 ...
  const __m128i byChannel = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const int32_t* first = hx.first.data();
  const int32_t* count = hx.count.data();
  const int32_t* offset = hx.offset.data();
  const int16_t* weights = hx.narrow.data();
  int32_t x = from;
  if (hx.single) {
    // One source pixel of full weight per target pixel (the sizes agree across): its channels,
    // scaled as the sums are.
    for (; x + 2 <= cw; x += 2) {
      const __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(s[first[x]])), _mm_cvtsi32_si128(int(s[first[x + 1]])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + 4 * x), _mm256_slli_epi32(_mm256_cvtepu8_epi32(two), kBetweenBits));
    }
    for (; x < cw; ++x)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(r + 4 * x),
                       _mm_slli_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(s[first[x]]))), kBetweenBits));
    return;
  }
  while (x < cw) {
    if (x + 1 < cw && count[x] == 2 && count[x + 1] == 2) {
      const __m128i two = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + first[x])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + first[x + 1])));
      const __m256i px = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(two, byChannel));
      const __m256i wk = _mm256_setr_m128i(_mm_set1_epi32(WeightPair(weights + offset[x], 0)),
                                           _mm_set1_epi32(WeightPair(weights + offset[x + 1], 0)));
      const __m256i sum = _mm256_madd_epi16(px, wk);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + 4 * x), _mm256_srai_epi32(_mm256_add_epi32(sum, half2), kDrop));
      x += 2;
      continue;
    }
    const int16_t* w = weights + offset[x];
    const TColor32* p = s + first[x];
    const int32_t n = count[x];
    __m256i acc = _mm256_setzero_si256(), acc2 = _mm256_setzero_si256();
    int32_t k = 0;
    if (n >= 4 && !hx.spreadAt.empty()) {
      const __m256i* spread = reinterpret_cast<const __m256i*>(hx.spread.data() + hx.spreadAt[size_t(x)]);
      // Two sums side by side, so one multiply-add need not wait for the one before.
      for (; k + 8 <= n; k += 8, spread += 2) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 4));
        const __m256i px = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(four, byChannel));
        const __m256i px2 = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(next, byChannel));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(px, _mm256_loadu_si256(spread)));
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(px2, _mm256_loadu_si256(spread + 1)));
      }
      if (k + 4 <= n) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m256i px = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(four, byChannel));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(px, _mm256_loadu_si256(spread)));
        k += 4;
      }
    }
    // Taps k, k + 1 into the low four lanes and k + 2, k + 3 into the high four.
    for (; k + 4 <= n; k += 4) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m256i px = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(four, byChannel));
      const __m256i wk = _mm256_permutevar8x32_epi32(
          _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k))),
          _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(px, wk));
    }
    acc = _mm256_add_epi32(acc, acc2);
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    if (k + 2 <= n) {
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k));
      const __m128i px = _mm_cvtepu8_epi16(_mm_shuffle_epi8(two, byChannel));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(px, _mm_set1_epi32(WeightPair(w, k))));
      k += 2;
    }
    if (k < n) {
      const __m128i px = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p[k])));
      sum = _mm_add_epi32(sum, _mm_mullo_epi32(px, _mm_set1_epi32(int32_t(w[k]))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + 4 * x), _mm_srai_epi32(_mm_add_epi32(sum, half), kDrop));
    ++x;
  }
}

#define VANTRELL_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
// Byte 2 (2c + q) of quarter L of the first row takes channel c of pixel 2L + q of 32 bytes of pixels;
// the second row does the same for the next 32 bytes. The bytes between stay 0.
alignas(64) const uint8_t kPickPairs[2][64] = {
    {0,  0, 4,  0, 1,  0, 5,  0, 2,  0, 6,  0, 3,  0, 7,  0, 8,  0, 12, 0, 9,  0, 13, 0, 10, 0, 14, 0, 11, 0, 15, 0,
     16, 0, 20, 0, 17, 0, 21, 0, 18, 0, 22, 0, 19, 0, 23, 0, 24, 0, 28, 0, 25, 0, 29, 0, 26, 0, 30, 0, 27, 0, 31, 0},
    {32, 0, 36, 0, 33, 0, 37, 0, 34, 0, 38, 0, 35, 0, 39, 0, 40, 0, 44, 0, 41, 0, 45, 0, 42, 0, 46, 0, 43, 0, 47, 0,
     48, 0, 52, 0, 49, 0, 53, 0, 50, 0, 54, 0, 51, 0, 55, 0, 56, 0, 60, 0, 57, 0, 61, 0, 58, 0, 62, 0, 59, 0, 63, 0}};
// Eight pixels' channels as the multiply-add takes them.
VANTRELL_AVX512 inline __m512i EightTapsByChannel(__m512i eight, __m512i pick) {
  return _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, pick, eight);
}
// Eight 16-bit weights, each pair four times, in the order of EightTapsByChannel's quarters.
VANTRELL_AVX512 inline __m512i EightWeights(__m512i eight, __m512i quarters) {
  return _mm512_maskz_permutexvar_epi32(0xFFFF, quarters, eight);
}

// HorizontalPassAvx2 with AVX-512 registers, for tables whose target pixels take eight taps or more:
// eight taps to a multiply-add, the same channel of two neighbouring taps side by side as 16-bit lanes,
// taps 0 and 1 in the first quarter of the register up to taps 6 and 7 in the last. The weights are
// read as the 16-bit table holds them, which stays in the nearest cache where the spread copy does
// not. The last few taps are read masked, the rest of their register 0. Rows source rows go through
// the taps together, so each weight read serves them all.
template <int Rows>
VANTRELL_AVX512 void HorizontalPassAvx512(const TColor32* const* s, const TapTable& hx, int32_t cw, int32_t* const* r) {
  constexpr int kDrop = kWeightBits - kBetweenBits;
  const __m128i half = _mm_set1_epi32(1 << (kDrop - 1));
  const __m512i pick = _mm512_load_si512(kPickPairs[0]);
  const __m512i quarters = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const int16_t* weights = hx.narrow.data();
  for (int32_t x = 0; x < cw; ++x) {
    const int16_t* w = weights + hx.offset[size_t(x)];
    const int32_t n = hx.count[size_t(x)];
    const TColor32* p[Rows];
    __m512i acc[Rows], acc2[Rows];
    for (int row = 0; row < Rows; ++row) {
      p[row] = s[row] + hx.first[size_t(x)];
      acc[row] = acc2[row] = _mm512_setzero_si512();
    }
    int32_t k = 0;
    // Two sums side by side, so one multiply-add need not wait for the one before.
    for (; k + 16 <= n; k += 16) {
      const __m512i wk =
          EightWeights(_mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k))), quarters);
      const __m512i wk2 =
          EightWeights(_mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k + 8))), quarters);
      for (int row = 0; row < Rows; ++row) {
        const __m512i px = EightTapsByChannel(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[row] + k))), pick);
        const __m512i px2 = EightTapsByChannel(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[row] + k + 8))), pick);
        acc[row] = _mm512_add_epi32(acc[row], _mm512_madd_epi16(px, wk));
        acc2[row] = _mm512_add_epi32(acc2[row], _mm512_madd_epi16(px2, wk2));
      }
    }
    for (; k < n; k += 8) {
      const int32_t left = std::min(8, n - k);
      const __mmask8 some = __mmask8((1u << left) - 1);
      // The taps past the last read as 0, and so do their weights.
      const __m512i wk = EightWeights(_mm512_maskz_loadu_epi16(some, w + k), quarters);
      for (int row = 0; row < Rows; ++row)
        acc[row] = _mm512_add_epi32(
            acc[row], _mm512_madd_epi16(EightTapsByChannel(_mm512_maskz_loadu_epi32(some, p[row] + k), pick), wk));
    }
    for (int row = 0; row < Rows; ++row) {
      const __m512i all = _mm512_add_epi32(acc[row], acc2[row]);
      const __m256i halves =
          _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, all, 0), _mm512_maskz_extracti64x4_epi64(0xF, all, 1));
      const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(r[row] + 4 * x), _mm_srai_epi32(_mm_add_epi32(sum, half), kDrop));
    }
  }
}
// HorizontalPassAvx2 for tables of three or four taps a target: four targets to a register pair, each
// target's four pixels as one 16-byte lane, its taps' channels laid out for the multiply-add, and the
// sums of all four stored at once. From the first target that would read past the row, the AVX2 pass
// goes on.
VANTRELL_AVX512 void HorizontalPassQuadAvx512(const TColor32* s, const TapTable& hx, int32_t cw, int32_t* r) {
  constexpr int kDrop = kWeightBits - kBetweenBits;
  const __m512i half = _mm512_set1_epi32(1 << (kDrop - 1));
  // Word 16 t + 8 h + 2 c + q of a register takes channel c of tap 2 h + q of lane t's target; the
  // second register does lanes 2 and 3 in the same way.
  const __m512i pickLow = _mm512_load_si512(kPickPairs[0]), pickHigh = _mm512_load_si512(kPickPairs[1]);
  // Dword d of a register's weights takes pair d / 4 of the four targets' eight pairs (two a target, in
  // target order); the second register's, pair 4 + d / 4.
  const __m512i pairsLow = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const __m512i pairsHigh = _mm512_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  // Each target's first pair of taps (lanes 0 and 2 of a product) and its second (lanes 1 and 3).
  const __m512i firstPairs = _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13);
  const __m512i secondPairs = _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15);
  const int32_t* first = hx.first.data();
  const int16_t* quad = hx.quad.data();
  const int32_t most = std::min(cw, hx.quadTargets);
  int32_t x = 0;
  for (; x + 4 <= most; x += 4) {
    __m512i px = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first[x])));
    px = _mm512_maskz_inserti32x4(0xFFFF, px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first[x + 1])), 1);
    px = _mm512_maskz_inserti32x4(0xFFFF, px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first[x + 2])), 2);
    px = _mm512_maskz_inserti32x4(0xFFFF, px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first[x + 3])), 3);
    const __m512i w = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(quad + 4 * x)));
    const __m512i low = _mm512_madd_epi16(_mm512_maskz_permutexvar_epi8(0x5555555555555555ull, pickLow, px),
                                          _mm512_maskz_permutexvar_epi32(0xFFFF, pairsLow, w));
    const __m512i high = _mm512_madd_epi16(_mm512_maskz_permutexvar_epi8(0x5555555555555555ull, pickHigh, px),
                                           _mm512_maskz_permutexvar_epi32(0xFFFF, pairsHigh, w));
    const __m512i sum = _mm512_add_epi32(_mm512_maskz_permutex2var_epi64(0xFF, low, firstPairs, high),
                                         _mm512_maskz_permutex2var_epi64(0xFF, low, secondPairs, high));
    _mm512_storeu_si512(r + 4 * x, _mm512_maskz_srai_epi32(0xFFFF, _mm512_add_epi32(sum, half), kDrop));
  }
  if (x < cw) HorizontalPassAvx2(s, hx, cw, r, x);
}

const bool kHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// Whether HorizontalPassAvx512 draws the table's rows.
bool TakesAvx512(const TapTable& hx) {
  return kHasAvx512 && Bitmap32Ops::VectorPasses && Bitmap32Ops::WidestVectors && hx.leastSpan >= 8 &&
         hx.narrow.size() == hx.weights.size();
}
// Whether HorizontalPassQuadAvx512 draws the table's rows.
bool TakesQuadAvx512(const TapTable& hx) {
  return kHasAvx512 && Bitmap32Ops::VectorPasses && Bitmap32Ops::WidestVectors && hx.quadTargets >= 4 &&
         hx.narrow.size() == hx.weights.size();
}
#endif

// One source row through the horizontal taps into r: four channels per target column, scaled by
// 1 << kBetweenBits.
void HorizontalPass(const TColor32* s, const TapTable& hx, int32_t cw, int32_t* r) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The multiply-adds take weights of 16 bits (they stay below 2 x kWeightOne).
  if (kHasAvx2 && Bitmap32Ops::VectorPasses && hx.narrow.size() == hx.weights.size()) {
    if (TakesAvx512(hx)) {
      HorizontalPassAvx512<1>(&s, hx, cw, &r);
      return;
    }
    if (TakesQuadAvx512(hx)) {
      HorizontalPassQuadAvx512(s, hx, cw, r);
      return;
    }
    HorizontalPassAvx2(s, hx, cw, r);
    return;
  }
#endif
  for (int32_t x = 0; x < cw; ++x) {
    const int32_t* w = hx.weights.data() + hx.offset[size_t(x)];
    const TColor32* p = s + hx.first[size_t(x)];
    int32_t b = 0, g = 0, rr = 0, a = 0;
    for (int32_t k = 0, n = hx.count[size_t(x)]; k < n; ++k) {
      const TColor32 c = p[k];
      const int32_t wk = w[k];
      b += wk * int32_t(c & 255);
      g += wk * int32_t((c >> 8) & 255);
      rr += wk * int32_t((c >> 16) & 255);
      a += wk * int32_t(c >> 24);
    }
    constexpr int kDrop = kWeightBits - kBetweenBits;
    constexpr int32_t kHalf = 1 << (kDrop - 1);
    r[4 * x] = (b + kHalf) >> kDrop;
    r[4 * x + 1] = (g + kHalf) >> kDrop;
    r[4 * x + 2] = (rr + kHalf) >> kDrop;
    r[4 * x + 3] = (a + kHalf) >> kDrop;
  }
}

// HorizontalPass of two source rows, which share every weight read.
void HorizontalPassTwo(const TColor32* s0, const TColor32* s1, const TapTable& hx, int32_t cw, int32_t* r0,
                       int32_t* r1) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (TakesAvx512(hx)) {
    const TColor32* const s[2] = {s0, s1};
    int32_t* const r[2] = {r0, r1};
    HorizontalPassAvx512<2>(s, hx, cw, r);
    return;
  }
#endif
  HorizontalPass(s0, hx, cw, r0);
  HorizontalPass(s1, hx, cw, r1);
}

// Asks for the cache lines of the pixels [from, to) ahead of their use.
void FetchPixels(const TColor32* from, const TColor32* to) {
  const char* line = reinterpret_cast<const char*>(from);
  const char* end = reinterpret_cast<const char*>(to);
  for (; line < end; line += 64) __builtin_prefetch(line);
  if (from < to) __builtin_prefetch(end - 1);
}

// The pixels a resample reads: a whole bitmap, or a rectangle of one read in place.
struct TPixelsView {
  const TColor32* Bits = nullptr;
  size_t Stride = 0;
  int32_t W = 0, H = 0;
  TPixelsView(const TBitmap32& b) : Bits(b.Bits()), Stride(size_t(b.Width())), W(b.Width()), H(b.Height()) {}
  TPixelsView(const TBitmap32& b, const TRect& part)
      : Bits(b.ScanLine(part.Top) + part.Left), Stride(size_t(b.Width())), W(part.Width()), H(part.Height()) {}
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  const TColor32* ScanLine(int32_t y) const { return Bits + size_t(y) * Stride; }
};

// Target row y of the clip into out, from the horizontally resampled source rows that rowAt(sy) gives.
#if defined(__x86_64__) && defined(__GNUC__)
// VerticalPass of n rows with the weights w, four target pixels per step in AVX2 registers: the same
// integer sums, rounding and clamping.
__attribute__((target("avx2"))) void VerticalPassAvx2(const int32_t* const* rows, const int32_t* w, int32_t n,
                                                       int32_t cw, TColor32* out) {
  constexpr int kShift = kWeightBits + kBetweenBits;
  const __m256i half = _mm256_set1_epi32(1 << (kShift - 1)), zero = _mm256_setzero_si256();
  const __m256i most = _mm256_set1_epi32(255), order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = 0;
  for (; x + 4 <= cw; x += 4) {
    __m256i a = zero, b = zero;  // pixels x, x + 1 and x + 2, x + 3
    for (int32_t k = 0; k < n; ++k) {
      const __m256i wk = _mm256_set1_epi32(w[k]);
      const int32_t* r = rows[k] + 4 * x;
      a = _mm256_add_epi32(a, _mm256_mullo_epi32(wk, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r))));
      b = _mm256_add_epi32(b, _mm256_mullo_epi32(wk, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 8))));
    }
    a = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, half), kShift), zero), most);
    b = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(b, half), kShift), zero), most);
    // Pixels x and x + 2 in the low lane, x + 1 and x + 3 in the high one, put back in order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
  }
  for (; x < cw; ++x) {
    int32_t c[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < n; ++k)
      for (int ch = 0; ch < 4; ++ch) c[ch] += w[k] * rows[k][4 * x + ch];
    uint32_t v[4];
    for (int ch = 0; ch < 4; ++ch) v[ch] = uint32_t(std::clamp((c[ch] + (1 << (kShift - 1))) >> kShift, 0, 255));
    out[size_t(x)] = (v[3] << 24) | (v[2] << 16) | (v[1] << 8) | v[0];
  }
}
#endif

template <typename RowAt>
void VerticalPass(const TapTable& vy, int32_t y, int32_t cw, RowAt&& rowAt, std::vector<int32_t>& acc, TColor32* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  constexpr int32_t kMostRows = 256;
  if (kHasAvx2 && Bitmap32Ops::VectorPasses && vy.count[size_t(y)] <= kMostRows) {
    const int32_t n = vy.count[size_t(y)], first = vy.first[size_t(y)];
    const int32_t* rows[kMostRows];
    for (int32_t k = 0; k < n; ++k) rows[k] = rowAt(first + k);
    VerticalPassAvx2(rows, vy.weights.data() + vy.offset[size_t(y)], n, cw, out);
    return;
  }
#endif
  const size_t n4 = size_t(cw) * 4;
  std::fill(acc.begin(), acc.end(), 0);
  const int32_t* w = vy.weights.data() + vy.offset[size_t(y)];
  const int32_t first = vy.first[size_t(y)];
  for (int32_t k = 0, n = vy.count[size_t(y)]; k < n; ++k) {
    const int32_t* r = rowAt(first + k);
    const int32_t wk = w[k];
    int32_t* a = acc.data();
    for (size_t i = 0; i < n4; ++i) a[i] += wk * r[i];
  }
  constexpr int kShift = kWeightBits + kBetweenBits;
  constexpr int32_t kHalf = 1 << (kShift - 1);
  for (int32_t x = 0; x < cw; ++x) {
    const int32_t* a = acc.data() + 4 * x;
    const uint32_t b = uint32_t(std::clamp((a[0] + kHalf) >> kShift, 0, 255));
    const uint32_t g = uint32_t(std::clamp((a[1] + kHalf) >> kShift, 0, 255));
    const uint32_t r = uint32_t(std::clamp((a[2] + kHalf) >> kShift, 0, 255));
    const uint32_t al = uint32_t(std::clamp((a[3] + kHalf) >> kShift, 0, 255));
    out[size_t(x)] = (al << 24) | (r << 16) | (g << 8) | b;
  }
}

// Resamples src to a dstW x dstH picture and hands the target rows [clip.Top, clip.Bottom), columns
// [clip.Left, clip.Right) one by one to sink(y, row, count). src is the whole source, or a piece of a
// fullW x fullH source whose top-left pixel is (srcLeft, srcTop) of it.
template <typename Sink>
void ResampleRows(const TPixelsView& src, int32_t dstW, int32_t dstH, const TRect& clip, TResamplerKind kind,
                  Sink&& sink, int32_t srcLeft = 0, int32_t srcTop = 0, int32_t fullW = 0, int32_t fullH = 0) {
  const int32_t cw = clip.Width(), ch = clip.Height();
  if (cw <= 0 || ch <= 0 || src.Empty()) return;
  TapTable hx = BuildTaps(fullW > 0 ? fullW : src.Width(), dstW, clip.Left, clip.Right, kind);
  TapTable vy = BuildTaps(fullH > 0 ? fullH : src.Height(), dstH, clip.Top, clip.Bottom, kind);
  if (fullW > 0) ShiftTaps(hx, srcLeft, src.Width());
  if (fullH > 0) ShiftTaps(vy, srcTop, src.Height());
  std::vector<TColor32> out(size_t(cw), 0);

  if (hx.single && vy.single) {  // nearest neighbour: plain copies
    for (int32_t y = 0; y < ch; ++y) {
      const TColor32* s = src.ScanLine(vy.first[size_t(y)]);
      for (int32_t x = 0; x < cw; ++x) out[size_t(x)] = s[hx.first[size_t(x)]];
      sink(clip.Top + y, out.data(), cw);
    }
    return;
  }

  // Horizontally resampled source rows (scaled by 1 << kBetweenBits), kept in a ring while target rows
  // still need them.
  const int32_t ringSize = std::max(1, vy.maxSpan);
  std::vector<int32_t> cache(size_t(ringSize) * size_t(cw) * 4);
  std::vector<int32_t> tag(size_t(ringSize), -1);
  // A narrow window of a wide picture reads a few cache lines a row, each row in another page, where
  // the processor does not fetch ahead by itself: the rows a few ahead are asked for in time.
  const int32_t readFrom = hx.first.front(), readTo = hx.first.back() + hx.count.back();
  const auto fetchAhead = [&](int32_t sy) {
    if (sy >= 0 && sy < src.Height()) FetchPixels(src.ScanLine(sy) + readFrom, src.ScanLine(sy) + readTo);
  };
  constexpr int32_t kRowsAhead = 4;
  for (int32_t k = 0; k < kRowsAhead; ++k) fetchAhead(vy.first.front() + k);
  auto row = [&](int32_t sy) -> const int32_t* {
    const size_t slot = size_t(sy % ringSize);
    int32_t* r = cache.data() + slot * size_t(cw) * 4;
    if (tag[slot] == sy) return r;
    tag[slot] = sy;
    fetchAhead(sy + kRowsAhead);
    HorizontalPass(src.ScanLine(sy), hx, cw, r);
    return r;
  };

  std::vector<int32_t> acc(size_t(cw) * 4);
  for (int32_t y = 0; y < ch; ++y) {
    VerticalPass(vy, y, cw, row, acc, out.data());
    sink(clip.Top + y, out.data(), cw);
  }
}

// Shrinking a lot: every source row under the clip goes through the horizontal taps once, in bands,
// and then the target rows are made from those rows in bands, so no band makes a source row again.
// False (nothing drawn) for a plain copy or when the rows in between would take too much memory.
template <typename Sink>
bool ResampleRowsTwoPasses(const TPixelsView& src, int32_t dstW, int32_t dstH, const TRect& clip, TResamplerKind kind,
                           Sink&& sink) {
  const int32_t cw = clip.Width(), ch = clip.Height();
  const TapTable hx = BuildTaps(src.Width(), dstW, clip.Left, clip.Right, kind);
  const TapTable vy = BuildTaps(src.Height(), dstH, clip.Top, clip.Bottom, kind);
  if (hx.single && vy.single) return false;
  int32_t lo = vy.first[0], hi = lo;
  for (int32_t y = 0; y < ch; ++y) {
    lo = std::min(lo, vy.first[size_t(y)]);
    hi = std::max(hi, vy.first[size_t(y)] + vy.count[size_t(y)]);
  }
  const size_t rowInts = size_t(cw) * 4;
  if (size_t(hi - lo) * rowInts * sizeof(int32_t) > (size_t(64) << 20)) return false;
  // Every row is written before it is read: no zeroing, which on a large picture would cost as much
  // as the pass itself, on one thread.
  const auto rows = std::make_unique_for_overwrite<int32_t[]>(size_t(hi - lo) * rowInts);
  Parallel::ForBands(hi - lo, std::max(1, 16384 / std::max(1, cw * hx.maxSpan)), [&](int32_t from, int32_t to) {
    int32_t i = from;
    for (; i + 2 <= to; i += 2)
      HorizontalPassTwo(src.ScanLine(lo + i), src.ScanLine(lo + i + 1), hx, cw, rows.get() + size_t(i) * rowInts,
                        rows.get() + size_t(i + 1) * rowInts);
    if (i < to) HorizontalPass(src.ScanLine(lo + i), hx, cw, rows.get() + size_t(i) * rowInts);
  });
  auto rowAt = [&](int32_t sy) -> const int32_t* { return rows.get() + size_t(sy - lo) * rowInts; };
  Parallel::ForBands(ch, std::max(1, 16384 / std::max(1, cw * vy.maxSpan)), [&](int32_t from, int32_t to) {
    std::vector<int32_t> acc(rowInts);
    std::vector<TColor32> out(size_t(cw), 0u);
    for (int32_t y = from; y < to; ++y) {
      VerticalPass(vy, y, cw, rowAt, acc, out.data());
      sink(clip.Top + y, out.data(), cw);
    }
  });
  return true;
}

// ResampleRows in bands of target rows on worker threads: every target row is made from the same
// taps whatever band it falls in, so the picture is the same for any number of threads.
template <typename Sink>
void ResampleRowsBanded(const TPixelsView& src, int32_t dstW, int32_t dstH, const TRect& clip, TResamplerKind kind,
                        Sink&& sink) {
  const int32_t cw = clip.Width(), ch = clip.Height();
  if (cw <= 0 || ch <= 0 || src.Empty()) return;
  if (src.Height() >= 2 * dstH && Parallel::ThreadCount() > 1 &&
      ResampleRowsTwoPasses(src, dstW, dstH, clip, kind, sink))
    return;
  // A target row costs about its width times the source pixels under each target pixel.
  const int64_t perRow = int64_t(cw) * std::max<int64_t>(1, src.Height() / std::max(dstH, 1)) *
                         std::max<int64_t>(1, src.Width() / std::max(dstW, 1));
  int64_t minBand = 32768 / std::max<int64_t>(perRow, 1);
  // A band also makes the source rows its kernel reaches beyond it: when shrinking, keep the bands
  // tall enough that this stays a quarter of the band's own work.
  if (src.Height() > dstH) {
    const int64_t reach = kind == TResamplerKind::Lanczos ? 6 : kind == TResamplerKind::Linear ? 2 : 1;
    minBand = std::max<int64_t>(minBand, 4 * reach);
  }
  minBand = std::clamp<int64_t>(minBand, 1, ch);
  Parallel::ForBands(ch, int32_t(minBand), [&](int32_t from, int32_t to) {
    const TRect band{clip.Left, clip.Top + from, clip.Right, clip.Top + to};
    ResampleRows(src, dstW, dstH, band, kind, sink);
  });
}

}  // namespace

void TBitmap32::StretchDrawTo(TBitmap32& dst, const TRect& dstRect, TResamplerKind kind, TDrawMode mode,
                              uint8_t masterAlpha) const {
  if (Empty() || dstRect.IsEmpty()) return;
  if (&dst == this) {
    const TBitmap32 copy(*this);
    copy.StretchDrawTo(dst, dstRect, kind, mode, masterAlpha);
    return;
  }
  if (dstRect.Width() == width_ && dstRect.Height() == height_) {
    DrawTo(dst, dstRect.Left, dstRect.Top, mode, masterAlpha);
    return;
  }
  const TRect visible = IntersectRect(dstRect, dst.BoundsRect());
  if (visible.IsEmpty()) return;
  // The clip in the coordinates of the stretched picture.
  const TRect clip{visible.Left - dstRect.Left, visible.Top - dstRect.Top, visible.Right - dstRect.Left,
                   visible.Bottom - dstRect.Top};
  ResampleRowsBanded(*this, dstRect.Width(), dstRect.Height(), clip, kind,
               [&](int32_t y, const TColor32* row, int32_t n) {
                 TColor32* d = dst.ScanLine(y + dstRect.Top) + visible.Left;
                 if (mode == TDrawMode::dmOpaque) {
                   std::memcpy(d, row, size_t(n) * sizeof(TColor32));
                 } else {
                   for (int32_t i = 0; i < n; ++i)
                     d[i] = BlendOverAlpha(row[i], d[i], Div255((row[i] >> 24) * masterAlpha));
                 }
               });
}

namespace Bitmap32Ops {

bool VectorPasses = true;
bool WidestVectors = true;

void FetchAhead(const TBitmap32& bitmap, const TRect& area) {
  const TRect a = IntersectRect(area, bitmap.BoundsRect());
  if (a.IsEmpty()) return;
  for (int32_t y = a.Top; y < a.Bottom; ++y) FetchPixels(bitmap.ScanLine(y) + a.Left, bitmap.ScanLine(y) + a.Right);
}

TBitmap32 Resample(const TBitmap32& src, int32_t width, int32_t height, TResamplerKind kind) {
  TBitmap32 result;
  if (width <= 0 || height <= 0) return result;
  result.SetSize(width, height);
  if (src.Empty()) return result;
  if (width == src.Width() && height == src.Height()) return src;
  ResampleRowsBanded(src, width, height, TRect{0, 0, width, height}, kind,
               [&](int32_t y, const TColor32* row, int32_t n) {
                 std::memcpy(result.ScanLine(y), row, size_t(n) * sizeof(TColor32));
               });
  return result;
}

TBitmap32 ResampleArea(const TBitmap32& src, const TRect& area, int32_t width, int32_t height, TResamplerKind kind) {
  const TRect p = IntersectRect(area, src.BoundsRect());
  TBitmap32 result;
  if (width <= 0 || height <= 0) return result;
  result.SetSize(width, height);
  if (p.IsEmpty()) return result;
  const TPixelsView view(src, p);
  if (width == p.Width() && height == p.Height()) {
    for (int32_t y = 0; y < height; ++y) std::memcpy(result.ScanLine(y), view.ScanLine(y), size_t(width) * sizeof(TColor32));
    return result;
  }
  ResampleRowsBanded(view, width, height, TRect{0, 0, width, height}, kind,
                     [&](int32_t y, const TColor32* row, int32_t n) {
                       std::memcpy(result.ScanLine(y), row, size_t(n) * sizeof(TColor32));
                     });
  return result;
}

void ResampleWindow(const TBitmap32& piece, int32_t pieceLeft, int32_t pieceTop, int32_t sourceWidth,
                    int32_t sourceHeight, int32_t width, int32_t height, const TRect& clip, TResamplerKind kind,
                    TBitmap32& dst, int32_t x, int32_t y) {
  if (piece.Empty() || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  // The clip within the target picture and, drawn at (x, y), within dst.
  TRect c = IntersectRect(clip, TRect{0, 0, width, height});
  const TRect placed = IntersectRect(TRect{x, y, x + c.Width(), y + c.Height()}, dst.BoundsRect());
  if (c.IsEmpty() || placed.IsEmpty()) return;
  c = TRect{c.Left + placed.Left - x, c.Top + placed.Top - y, c.Left + placed.Right - x, c.Top + placed.Bottom - y};
  ResampleRows(
      piece, width, height, c, kind,
      [&](int32_t row, const TColor32* line, int32_t n) {
        std::memcpy(dst.ScanLine(placed.Top + row - c.Top) + placed.Left, line, size_t(n) * sizeof(TColor32));
      },
      pieceLeft, pieceTop, sourceWidth, sourceHeight);
}

TRect ResampleReach(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, const TRect& clip,
                    TResamplerKind kind) {
  const TRect c = IntersectRect(clip, TRect{0, 0, width, height});
  if (c.IsEmpty() || sourceWidth <= 0 || sourceHeight <= 0) return TRect{0, 0, 0, 0};
  auto span = [kind](int32_t srcLen, int32_t dstLen, int32_t from, int32_t to, int32_t& lo, int32_t& hi) {
    const TapTable t = BuildTaps(srcLen, dstLen, from, to, kind);
    lo = srcLen;
    hi = 0;
    for (size_t i = 0; i < t.first.size(); ++i) {
      lo = std::min(lo, t.first[i]);
      hi = std::max(hi, t.first[i] + t.count[i]);
    }
  };
  TRect r{};
  span(sourceWidth, width, c.Left, c.Right, r.Left, r.Right);
  span(sourceHeight, height, c.Top, c.Bottom, r.Top, r.Bottom);
  return r;
}

// ---------------------------------------------------------------------------------------------------------
// Rotation

namespace {

// Exact values at multiples of 90 degrees, so quarter turns move whole pixels.
void SinCosDegrees(double degrees, double& s, double& c) {
  const double turns = degrees / 90.0;
  if (std::fabs(turns - std::round(turns)) < 1e-12) {
    const int q = int(((long long)std::llround(turns) % 4 + 4) % 4);
    static constexpr double kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
    s = kSin[q];
    c = kCos[q];
    return;
  }
  const double rad = degrees * M_PI / 180.0;
  s = std::sin(rad);
  c = std::cos(rad);
}

}  // namespace

void Transform(TBitmap32& dst, const TBitmap32& src, double angleDegrees, double scale, double dx, double dy) {
  if (src.Empty() || dst.Empty() || !(scale > 0.0)) return;
  if (&dst == &src) {
    const TBitmap32 copy(src);
    Transform(dst, copy, angleDegrees, scale, dx, dy);
    return;
  }
  double s, c;
  SinCosDegrees(angleDegrees, s, c);
  const int32_t sw = src.Width(), sh = src.Height();
  const double scx = sw / 2.0, scy = sh / 2.0;
  const double dcx = dst.Width() / 2.0 + dx, dcy = dst.Height() / 2.0 + dy;
  // Forward (y down, counter-clockwise on screen): p = scale * (c*qx + s*qy, -s*qx + c*qy) about the centres.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double qx = ((k & 1) ? sw : 0) - scx, qy = ((k & 2) ? sh : 0) - scy;
    const double px = dcx + scale * (c * qx + s * qy), py = dcy + scale * (-s * qx + c * qy);
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  const int32_t x0 = std::max(0, int32_t(std::floor(minX)) - 1);
  const int32_t y0 = std::max(0, int32_t(std::floor(minY)) - 1);
  const int32_t x1 = std::min(dst.Width(), int32_t(std::ceil(maxX)) + 1);
  const int32_t y1 = std::min(dst.Height(), int32_t(std::ceil(maxY)) + 1);
  const double inv = 1.0 / scale;
  // Inverse map per step of one target pixel, in source pixel-index coordinates (centre of pixel k at k).
  const double ux = c * inv, vx = s * inv;    // along a target row
  const double uy = -s * inv, vy = c * inv;   // down a target column
  for (int32_t y = y0; y < y1; ++y) {
    const double py = y + 0.5 - dcy;
    const double px0 = x0 + 0.5 - dcx;
    double u = scx - 0.5 + ux * px0 + uy * py;
    double v = scy - 0.5 + vx * px0 + vy * py;
    TColor32* d = dst.ScanLine(y);
    for (int32_t x = x0; x < x1; ++x, u += ux, v += vx) {
      if (u <= -1.0 || v <= -1.0 || u >= sw || v >= sh) continue;
      const double fu = std::floor(u), fv = std::floor(v);
      const int32_t iu = int32_t(fu), iv = int32_t(fv);
      const double au = u - fu, av = v - fv;
      const double wts[4] = {(1 - au) * (1 - av), au * (1 - av), (1 - au) * av, au * av};
      const int32_t xs[4] = {iu, iu + 1, iu, iu + 1}, ys[4] = {iv, iv, iv + 1, iv + 1};
      double alpha = 0, inside = 0, wr = 0, wg = 0, wb = 0, pr = 0, pg = 0, pb = 0;
      for (int k = 0; k < 4; ++k) {
        if (xs[k] < 0 || ys[k] < 0 || xs[k] >= sw || ys[k] >= sh || wts[k] <= 0) continue;
        const TColor32 p = src.Pixel(xs[k], ys[k]);
        const double w = wts[k], wa = w * double(p >> 24);
        inside += w;
        alpha += wa;
        wr += wa * ((p >> 16) & 255), wg += wa * ((p >> 8) & 255), wb += wa * (p & 255);
        pr += w * ((p >> 16) & 255), pg += w * ((p >> 8) & 255), pb += w * (p & 255);
      }
      if (inside <= 0) continue;
      double r, g, b;
      if (alpha > 1e-9) {
        r = wr / alpha, g = wg / alpha, b = wb / alpha;  // colour weighted by alpha: no dark fringes
      } else {
        r = pr / inside, g = pg / inside, b = pb / inside;
      }
      auto byte = [](double x) { return uint32_t(std::clamp(std::lround(x), 0L, 255L)); };
      d[x] = (byte(alpha) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
    }
  }
}

TBitmap32 Rotate(const TBitmap32& src, double angleDegrees) {
  if (src.Empty()) return TBitmap32();
  double s, c;
  SinCosDegrees(angleDegrees, s, c);
  const double w = src.Width(), h = src.Height();
  // Just large enough: a hair of tolerance so that exact sizes are not rounded up by float noise.
  const int32_t rw = std::max(1, int32_t(std::ceil(w * std::fabs(c) + h * std::fabs(s) - 1e-6)));
  const int32_t rh = std::max(1, int32_t(std::ceil(w * std::fabs(s) + h * std::fabs(c) - 1e-6)));
  TBitmap32 result(rw, rh, clTransparentWhite32);
  Transform(result, src, angleDegrees);
  return result;
}

// ---------------------------------------------------------------------------------------------------------
// Gaussian blur: one vertical pass, a transpose, the same pass again and a transpose back.

namespace {

void BlurColumns(const TColor32* in, TColor32* out, int32_t w, int32_t h, const std::vector<float>& kernel) {
  const int32_t n = int32_t(kernel.size()) - 1;  // kernel[0] is the centre, kernel[k] the weight at +-k
  constexpr int32_t kChunk = 128;                // pixels per strip, so the accumulator stays in cache
  const int32_t strips = (w + kChunk - 1) / kChunk;
  // Strips of columns on worker threads: each column is blurred alone.
  Parallel::ForBands(strips, std::max(1, 65536 / std::max(1, h * (n + 1))), [&](int32_t from, int32_t to) {
  std::vector<float> acc(size_t(kChunk) * 4);
  for (int32_t x0 = from * kChunk; x0 < std::min(w, to * kChunk); x0 += kChunk) {
    const int32_t cw = std::min(kChunk, w - x0);
    const size_t bytes = size_t(cw) * 4;
    for (int32_t y = 0; y < h; ++y) {
      float* a = acc.data();
      const uint8_t* c = reinterpret_cast<const uint8_t*>(in + size_t(y) * w + x0);
      const float k0 = kernel[0];
      for (size_t i = 0; i < bytes; ++i) a[i] = k0 * float(c[i]);
      for (int32_t k = 1; k <= n; ++k) {
        const uint8_t* up = reinterpret_cast<const uint8_t*>(in + size_t(std::max(0, y - k)) * w + x0);
        const uint8_t* dn = reinterpret_cast<const uint8_t*>(in + size_t(std::min(h - 1, y + k)) * w + x0);
        const float wk = kernel[size_t(k)];
        for (size_t i = 0; i < bytes; ++i) a[i] += wk * float(int32_t(up[i]) + int32_t(dn[i]));
      }
      uint8_t* o = reinterpret_cast<uint8_t*>(out + size_t(y) * w + x0);
      for (size_t i = 0; i < bytes; ++i) o[i] = uint8_t(std::min(255.0f, a[i] + 0.5f));
    }
  }
  });
}

// out (h wide, w tall) := in (w wide, h tall) transposed, in cache-sized blocks.
void Transpose(const TColor32* in, TColor32* out, int32_t w, int32_t h) {
  constexpr int32_t kBlock = 32;
  const int32_t blockRows = (h + kBlock - 1) / kBlock;
  Parallel::ForBands(blockRows, std::max(1, 65536 / std::max(1, w * kBlock)), [&](int32_t from, int32_t to) {
    for (int32_t y0 = from * kBlock; y0 < std::min(h, to * kBlock); y0 += kBlock)
      for (int32_t x0 = 0; x0 < w; x0 += kBlock) {
        const int32_t y1 = std::min(h, y0 + kBlock), x1 = std::min(w, x0 + kBlock);
        for (int32_t y = y0; y < y1; ++y)
          for (int32_t x = x0; x < x1; ++x) out[size_t(x) * h + y] = in[size_t(y) * w + x];
      }
  });
}

}  // namespace

void GaussianBlur(TBitmap32& bmp, double radius) {
  if (!(radius > 0.0) || bmp.Empty()) return;
  // The curve reaches 1/255 of its peak at radius + 1, the usual way a blur radius is turned into a sigma.
  const double reach = radius + 1.0;
  const double sigma = std::sqrt(reach * reach / (2.0 * std::log(255.0)));
  const int32_t n = int32_t(std::ceil(reach));
  std::vector<double> curve(size_t(n) + 1);
  double sum = 0;
  for (int32_t k = 0; k <= n; ++k) {
    curve[size_t(k)] = std::exp(-double(k) * k / (2.0 * sigma * sigma));
    sum += (k == 0 ? 1.0 : 2.0) * curve[size_t(k)];
  }
  std::vector<float> kernel(curve.size());
  for (size_t k = 0; k < curve.size(); ++k) kernel[k] = float(curve[k] / sum);

  const int32_t w = bmp.Width(), h = bmp.Height();
  std::vector<TColor32> tmp(size_t(w) * size_t(h));
  BlurColumns(bmp.Bits(), tmp.data(), w, h, kernel);
  Transpose(tmp.data(), bmp.Bits(), w, h);            // bits now hold h-wide rows
  BlurColumns(bmp.Bits(), tmp.data(), h, w, kernel);  // the rows of the unblurred picture
  Transpose(tmp.data(), bmp.Bits(), h, w);
}

}  // namespace Bitmap32Ops
