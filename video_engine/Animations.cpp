#include "video_engine/VideoSmartGrid.h"
#include "video_engine/Animations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <numeric>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace Animations {

using Support::AddLogLine;
using VideoLayout::LayoutInfo;
using VideoOutput::LeadInFrames;
using VideoOutput::LeadOutFrames;
using VideoOutput::nframe;

std::vector<TPlaced> StartPlacements(1);
TBitmap32 AnimationCanvas;
TBitmap32 AnimationBackground;
float AnimationFPS = 60;
int32_t ExplosionRangeX = 0, ExplosionRangeY = 0;
std::function<void(TBitmap32&)> SmartMosaic2xRenderer = VideoSmartGrid::RenderSmartMosaic2x;

namespace {

constexpr double kPi = std::numbers::pi;

// WorkBitmap at the background's size, made once per run for the blend toward the original.
TBitmap32 OriginalAtBackgroundSize;

TVideoFormBase& Form() {
  if (VideoForm1 == nullptr) throw std::logic_error("no video main window");
  return *VideoForm1;
}

int32_t RoundI(double x) { return int32_t(Round(x)); }

// std::lround for |v| < 2^31 without the library call, for the per-pixel loops: halves away from
// zero. The fraction v - trunc(v) is exact, so every value rounds as lround does.
inline int32_t RoundHalfAway(double v) {
  const int32_t whole = int32_t(v);
  const double fraction = v - double(whole);
  return whole + int32_t(fraction >= 0.5) - int32_t(fraction <= -0.5);
}

// The share of the straight-line and spiral paths still to go (1 = at the start position). A cyclic
// run goes out and comes back: after half time the share runs back the way it came, for an implode
// too (from the place back out to the start) so that the tile never jumps.
void LineShare(int32_t t, int32_t T, float& d, float& e) {
  const bool cyclic = LayoutInfo.AnimCyclic;
  d = float(double(cyclic ? 2 * t : t) / T);
  e = LayoutInfo.AnimImplode ? 1 - d : d;
  if (cyclic && d >= 1) e = LayoutInfo.AnimImplode ? d - 1 : 2 - d;
}

void StartOffset(int32_t i, double& sx, double& sy) {
  sx = double(StartPlacements[size_t(i)].X) - PlacedTiles[size_t(i)].X;
  sy = double(StartPlacements[size_t(i)].Y) - PlacedTiles[size_t(i)].Y;
}

void PathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  switch (LayoutInfo.AnimPath) {
    case apSpiral: SpiralPathOffset(i, t, T, dx, dy); break;
    case apWave: WavePathOffset(i, t, T, dx, dy); break;
    case apCurve: CurvePathOffset(i, t, T, dx, dy); break;
    case apRain: RainPathOffset(i, t, T, dx, dy); break;
    case apNone:
    case apVibrate: VibratePathOffset(i, t, T, dx, dy); break;
    default: LinearPathOffset(i, t, T, dx, dy); break;  // Linear, Big Bang
  }
}


// A tile turned about its centre onto a transparent square that holds it: where each pixel of the
// square samples the tile.
struct TTurn {
  int32_t Width = 0, Height = 0;  // the tile
  int32_t Side = 0;               // the square
  int32_t Ox = 0, Oy = 0;         // the tile's top-left corner on the square
  double Sin = 0, Cos = 1, Centre = 0;
};

TTurn MakeTurn(int32_t w, int32_t h, float angle) {
  TTurn turn;
  turn.Width = w;
  turn.Height = h;
  const double b = -double(angle) * kPi / 180;
  const double cb = std::abs(std::cos(b)), sb = std::abs(std::sin(b));
  turn.Side = std::max({RoundI(w * cb + h * sb), RoundI(w * sb + h * cb), 1});
  turn.Ox = (turn.Side - w) / 2;
  turn.Oy = (turn.Side - h) / 2;
  // Target pixel centre -> square pixel index, turning by -angle degrees counter-clockwise.
  const double r = -double(angle) * kPi / 180;
  turn.Sin = std::sin(r);
  turn.Cos = std::cos(r);
  turn.Centre = turn.Side / 2.0;
  return turn;
}

// Where pixel (x, y) of the turned square samples the tile, in 1/256 of a tile pixel.
inline void TurnedSamplePoint(const TTurn& turn, int32_t x, int32_t y, int32_t& U, int32_t& V) {
  const double c = turn.Cos, s = turn.Sin, centre = turn.Centre;
  const double py = y + 0.5 - centre, px = x + 0.5 - centre;
  U = RoundHalfAway((centre - 0.5 + c * px - s * py - turn.Ox) * 256);
  V = RoundHalfAway((centre - 0.5 + s * px + c * py - turn.Oy) * 256);
}

// The sample points of the pixels x0 .. x0 + n - 1 of row y, two at a time where the processor has
// vector registers for doubles: each lane does the same operations in the same order, so the points
// are those of TurnedSamplePoint to the bit.
void TurnedSamplePoints(const TTurn& turn, int32_t x0, int32_t y, int32_t n, int32_t* us, int32_t* vs) {
  int32_t i = 0;
#if defined(__SSE2__)
  const double py = y + 0.5 - turn.Centre;
  const __m128d base = _mm_set1_pd(turn.Centre - 0.5), centre = _mm_set1_pd(turn.Centre);
  const __m128d c = _mm_set1_pd(turn.Cos), s = _mm_set1_pd(turn.Sin);
  const __m128d spy = _mm_set1_pd(turn.Sin * py), cpy = _mm_set1_pd(turn.Cos * py);
  const __m128d ox = _mm_set1_pd(double(turn.Ox)), oy = _mm_set1_pd(double(turn.Oy));
  const __m128d scale = _mm_set1_pd(256), half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
  // RoundHalfAway on both lanes; the comparisons' all-ones lanes are -1 as integers.
  const auto round = [&](__m128d v) {
    const __m128i whole = _mm_cvttpd_epi32(v);
    const __m128d fraction = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
    const auto lanes = [](__m128d mask) {
      return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 3, 2, 0));
    };
    const __m128i up = lanes(_mm_cmpge_pd(fraction, half)), down = lanes(_mm_cmple_pd(fraction, minusHalf));
    return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
  };
  for (; i + 2 <= n; i += 2) {
    const __m128d px = _mm_sub_pd(_mm_add_pd(_mm_set_pd(x0 + i + 1, x0 + i), half), centre);
    const __m128d u = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(base, _mm_mul_pd(c, px)), spy), ox), scale);
    const __m128d v = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_add_pd(base, _mm_mul_pd(s, px)), cpy), oy), scale);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(us + i), round(u));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(vs + i), round(v));
  }
#endif
  for (; i < n; ++i) TurnedSamplePoint(turn, x0 + i, y, us[i], vs[i]);
}

// The turned square's pixel that samples the tile's pixels (rows stride apart) at (U, V). Only the
// tile shrunk by one pixel is opaque, so the turned edge does not drag a seam along: every pixel
// outside that inner rectangle is transparent and lends no colour.
inline TColor32 TurnedSample(const TTurn& turn, const TColor32* tile, int32_t stride, int32_t U, int32_t V) {
  const int32_t w = turn.Width, h = turn.Height;
  const int32_t iu = U >> 8, iv = V >> 8;
  if (iu < -1 || iv < -1 || iu >= w || iv >= h) return 0;
  const uint32_t fu = uint32_t(U & 255), fv = uint32_t(V & 255);
  if (iu >= 1 && iu <= w - 3 && iv >= 1 && iv <= h - 3) {
    // All four pixels inside: their weights make one whole pixel, which is opaque, and a shift divides
    // as the division would.
    const TColor32* p = tile + size_t(iv) * size_t(stride) + size_t(iu);
    const TColor32 q[4] = {p[0], p[1], p[stride], p[stride + 1]};
    const uint32_t wq[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
    uint32_t rr = 32768, gg = 32768, bb = 32768;
    for (int k = 0; k < 4; ++k)
      rr += wq[k] * ((q[k] >> 16) & 255), gg += wq[k] * ((q[k] >> 8) & 255), bb += wq[k] * (q[k] & 255);
    return 0xFF000000u | ((rr >> 16) << 16) | ((gg >> 16) << 8) | (bb >> 16);
  }
  const bool col0 = iu >= 1 && iu <= w - 2, col1 = iu + 1 >= 1 && iu + 1 <= w - 2;
  const bool row0 = iv >= 1 && iv <= h - 2, row1 = iv + 1 >= 1 && iv + 1 <= h - 2;
  const uint32_t wts[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
  const bool in[4] = {col0 && row0, col1 && row0, col0 && row1, col1 && row1};
  const int32_t xs[4] = {iu, iu + 1, iu, iu + 1}, ys[4] = {iv, iv, iv + 1, iv + 1};
  uint32_t a = 0, rr = 0, gg = 0, bb = 0;
  for (int k = 0; k < 4; ++k) {
    if (!in[k] || wts[k] == 0) continue;
    const TColor32 p = tile[size_t(ys[k]) * size_t(stride) + size_t(xs[k])];
    a += wts[k];
    rr += wts[k] * ((p >> 16) & 255), gg += wts[k] * ((p >> 8) & 255), bb += wts[k] * (p & 255);
  }
  if (a == 0) return 0;
  const uint32_t alpha = (a * 255 + 32768) >> 16;
  return (alpha << 24) | (((rr + a / 2) / a) << 16) | (((gg + a / 2) / a) << 8) | ((bb + a / 2) / a);
}

inline TColor32 TurnedPixel(const TTurn& turn, const TColor32* tile, int32_t stride, int32_t x, int32_t y) {
  int32_t U = 0, V = 0;
  TurnedSamplePoint(turn, x, y, U, V);
  return TurnedSample(turn, tile, stride, U, V);
}

#if defined(__x86_64__) && defined(__GNUC__)
// RoundHalfAway on four lanes; the comparisons' all-ones lanes are -1 as integers.
__attribute__((target("avx2"))) inline __m128i RoundHalfAwayAvx2(__m256d v) {
  const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m128i whole = _mm256_cvttpd_epi32(v);
  const __m256d fraction = _mm256_sub_pd(v, _mm256_cvtepi32_pd(whole));
  const __m256i up = _mm256_castpd_si256(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GE_OQ));
  const __m256i down = _mm256_castpd_si256(_mm256_cmp_pd(fraction, _mm256_set1_pd(-0.5), _CMP_LE_OQ));
  return _mm_add_epi32(_mm_sub_epi32(whole, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(up, lowWords))),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(down, lowWords)));
}

// A tile's pixels as the turned paste reads them.
struct TTurnedTile {
  const TColor32* Pixels;
  int32_t Stride, Width, Height;
};

// Channel k of the left and right neighbour side by side, top row in the low half, bottom row in the high.
__attribute__((target("avx2"))) inline __m128i NeighboursAvx2(const TColor32* p, int32_t stride) {
  const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  return _mm_shuffle_epi8(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride))),
                          pairs);
}

// The opaque bilinear sample of the four pixels at p (fractions fu, fv of 256).
__attribute__((target("avx2"))) inline TColor32 BilinearInsideAvx2(const TColor32* p, int32_t stride, int32_t fu,
                                                                    int32_t fv) {
  const __m128i zero = _mm_setzero_si128(), q = NeighboursAvx2(p, stride);
  const __m128i wu = _mm_set1_epi32((fu << 16) | (256 - fu));
  const __m128i top = _mm_madd_epi16(_mm_unpacklo_epi8(q, zero), wu);
  const __m128i bottom = _mm_madd_epi16(_mm_unpackhi_epi8(q, zero), wu);
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(top, 8), _mm_set1_epi32(32768)),
                                    _mm_mullo_epi32(_mm_sub_epi32(bottom, top), _mm_set1_epi32(fv)));
  const __m128i words = _mm_packus_epi32(_mm_srli_epi32(sum, 16), zero);
  return 0xFF000000u | uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
}

// Two such samples, the neighbours of each in one lane of q, their weights in the lanes of wu and wv
// that lanes picks.
__attribute__((target("avx2"))) inline __m256i BilinearPairAvx2(__m256i q, __m256i wu, __m256i wv, __m256i lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wuk = _mm256_permutevar8x32_epi32(wu, lanes), wvk = _mm256_permutevar8x32_epi32(wv, lanes);
  const __m256i top = _mm256_madd_epi16(_mm256_unpacklo_epi8(q, zero), wuk);
  const __m256i bottom = _mm256_madd_epi16(_mm256_unpackhi_epi8(q, zero), wuk);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(top, 8), _mm256_set1_epi32(32768)),
                                            _mm256_mullo_epi32(_mm256_sub_epi32(bottom, top), wvk)),
                           16);
}

// Four pixels at the sample points us[0..3], vs[0..3] into dst[0..3] when all four sample inside the
// opaque part; false, drawing nothing, otherwise. The tile pixels of sample point ahead (an index of
// allUs and allVs, -1 for none) are fetched into the cache on the way: the sample runs across the
// tile's rows at a slant, which the processor does not foresee.
__attribute__((target("avx2"))) inline bool BlendFourInsideAvx2(const TTurnedTile& tile, const int32_t* us,
                                                                 const int32_t* vs, int32_t ahead, const int32_t* allUs,
                                                                 const int32_t* allVs, TColor32* dst) {
  const __m128i U = _mm_loadu_si128(reinterpret_cast<const __m128i*>(us));
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vs));
  const __m128i iu = _mm_srai_epi32(U, 8), iv = _mm_srai_epi32(V, 8);
  const __m128i least = _mm_set1_epi32(1);
  const __m128i outside =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(iu, least), _mm_cmpgt_epi32(iu, _mm_set1_epi32(tile.Width - 3))),
                   _mm_or_si128(_mm_cmplt_epi32(iv, least), _mm_cmpgt_epi32(iv, _mm_set1_epi32(tile.Height - 3))));
  if (!_mm_testz_si128(outside, outside)) return false;
  if (ahead >= 0) {
    const int32_t au = allUs[ahead] >> 8, av = allVs[ahead] >> 8;
    if (au >= 0 && au < tile.Width && av >= 0 && av < tile.Height - 1) {
      const TColor32* a = tile.Pixels + size_t(av) * size_t(tile.Stride) + size_t(au);
      _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(a + tile.Stride), _MM_HINT_T0);
    }
  }
  alignas(16) int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at),
                  _mm_add_epi32(_mm_mullo_epi32(iv, _mm_set1_epi32(tile.Stride)), iu));
  const TColor32* p = tile.Pixels;
  const int32_t stride = tile.Stride;
  const __m256i q01 = _mm256_set_m128i(NeighboursAvx2(p + at[1], stride), NeighboursAvx2(p + at[0], stride));
  const __m256i q23 = _mm256_set_m128i(NeighboursAvx2(p + at[3], stride), NeighboursAvx2(p + at[2], stride));
  const __m128i low8 = _mm_set1_epi32(255);
  const __m128i fu = _mm_and_si128(U, low8), fv = _mm_and_si128(V, low8);
  const __m256i wu =
      _mm256_castsi128_si256(_mm_or_si128(_mm_slli_epi32(fu, 16), _mm_sub_epi32(_mm_set1_epi32(256), fu)));
  const __m256i wv = _mm256_castsi128_si256(fv);
  const __m256i first = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), last = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  // Pixels 0 and 2 in the low lane, 1 and 3 in the high one, put back in order.
  const __m256i bytes = _mm256_packus_epi16(
      _mm256_packus_epi32(BilinearPairAvx2(q01, wu, wv, first), BilinearPairAvx2(q23, wu, wv, last)),
      _mm256_setzero_si256());
  const __m128i four =
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(four, _mm_set1_epi32(int32_t(0xFF000000u))));
  return true;
}

// Four pixels at the sample points us[0..3], vs[0..3] drawn over dst[0..3] as TurnedSample and BlendOver
// draw them, wherever they sample: the neighbours outside the opaque part lend no colour and lower the
// alpha. The divisions are made in doubles, whose quotients of these integers truncate exactly, and
// the division by 255 as a multiply and shift that is exact below 65536.
__attribute__((target("avx2"))) inline void BlendFourAnyAvx2(const TTurnedTile& tile, const int32_t* us,
                                                              const int32_t* vs, TColor32* dst) {
  const __m128i U = _mm_loadu_si128(reinterpret_cast<const __m128i*>(us));
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vs));
  const __m128i iu = _mm_srai_epi32(U, 8), iv = _mm_srai_epi32(V, 8);
  const __m128i low8 = _mm_set1_epi32(255), whole = _mm_set1_epi32(256), zero = _mm_setzero_si128();
  const __m128i fu = _mm_and_si128(U, low8), fv = _mm_and_si128(V, low8);
  const int32_t w = tile.Width, h = tile.Height;
  const __m128i col0 = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(iu, _mm_set1_epi32(1)), _mm_cmpgt_epi32(iu, _mm_set1_epi32(w - 2))), _mm_set1_epi32(-1));
  const __m128i col1 = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(iu, zero), _mm_cmpgt_epi32(iu, _mm_set1_epi32(w - 3))), _mm_set1_epi32(-1));
  const __m128i row0 = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(iv, _mm_set1_epi32(1)), _mm_cmpgt_epi32(iv, _mm_set1_epi32(h - 2))), _mm_set1_epi32(-1));
  const __m128i row1 = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(iv, zero), _mm_cmpgt_epi32(iv, _mm_set1_epi32(h - 3))), _mm_set1_epi32(-1));
  const __m128i at = _mm_add_epi32(_mm_mullo_epi32(iv, _mm_set1_epi32(tile.Stride)), iu);
  const __m128i gu = _mm_sub_epi32(whole, fu), gv = _mm_sub_epi32(whole, fv);
  const __m128i in[4] = {_mm_and_si128(col0, row0), _mm_and_si128(col1, row0), _mm_and_si128(col0, row1),
                         _mm_and_si128(col1, row1)};
  const __m128i wt[4] = {_mm_mullo_epi32(gu, gv), _mm_mullo_epi32(fu, gv), _mm_mullo_epi32(gu, fv),
                         _mm_mullo_epi32(fu, fv)};
  const __m128i offset[4] = {at, _mm_add_epi32(at, _mm_set1_epi32(1)), _mm_add_epi32(at, _mm_set1_epi32(tile.Stride)),
                             _mm_add_epi32(at, _mm_set1_epi32(tile.Stride + 1))};
  __m128i a = zero, rr = zero, gg = zero, bb = zero;
  for (int k = 0; k < 4; ++k) {
    const __m128i p = _mm_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(tile.Pixels), offset[k], in[k], 4);
    a = _mm_add_epi32(a, _mm_and_si128(wt[k], in[k]));
    rr = _mm_add_epi32(rr, _mm_mullo_epi32(wt[k], _mm_and_si128(_mm_srli_epi32(p, 16), low8)));
    gg = _mm_add_epi32(gg, _mm_mullo_epi32(wt[k], _mm_and_si128(_mm_srli_epi32(p, 8), low8)));
    bb = _mm_add_epi32(bb, _mm_mullo_epi32(wt[k], _mm_and_si128(p, low8)));
  }
  // A sample of no weight (outside the tile, or only on its transparent rim) lends nothing.
  const __m128i none = _mm_cmpeq_epi32(a, zero);
  const __m128i alpha = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(a, low8), _mm_set1_epi32(32768)), 16);
  const __m256d divisor = _mm256_cvtepi32_pd(_mm_max_epi32(a, _mm_set1_epi32(1)));
  const __m128i halfA = _mm_srli_epi32(a, 1);
  const __m128i r = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_add_epi32(rr, halfA)), divisor));
  const __m128i g = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_add_epi32(gg, halfA)), divisor));
  const __m128i b = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_add_epi32(bb, halfA)), divisor));
  // Over the canvas: the sample itself where it is opaque, Div255(f a + b (255 - a)) per channel otherwise.
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i ia = _mm_sub_epi32(low8, alpha);
  const __m128i round127 = _mm_set1_epi32(127), by255 = _mm_set1_epi32(32897);
  const __m128i br = _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(r, alpha),
      _mm_mullo_epi32(_mm_and_si128(_mm_srli_epi32(old, 16), low8), ia)), round127), by255), 23);
  const __m128i bg = _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(g, alpha),
      _mm_mullo_epi32(_mm_and_si128(_mm_srli_epi32(old, 8), low8), ia)), round127), by255), 23);
  const __m128i bl = _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(b, alpha),
      _mm_mullo_epi32(_mm_and_si128(old, low8), ia)), round127), by255), 23);
  const __m128i blended = _mm_or_si128(_mm_set1_epi32(int32_t(0xFF000000u)),
                                       _mm_or_si128(_mm_slli_epi32(br, 16), _mm_or_si128(_mm_slli_epi32(bg, 8), bl)));
  const __m128i sample =
      _mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_or_si128(_mm_slli_epi32(r, 16), _mm_or_si128(_mm_slli_epi32(g, 8), b)));
  const __m128i opaque = _mm_cmpeq_epi32(alpha, low8);
  __m128i result = _mm_blendv_epi8(blended, sample, opaque);
  // No colour at all (no weight, or an alpha that rounds to 0): the canvas stays.
  result = _mm_blendv_epi8(result, old, _mm_or_si128(none, _mm_cmpeq_epi32(alpha, zero)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), result);
}

// The pixels x0 .. x0 + n - 1 (n <= 128) of row y of the turned square drawn over dst[0 .. n - 1] as
// TurnedSamplePoints, TurnedSample and BlendOver draw them, with four sample points per register and
// the pixels whose four neighbours lie inside the opaque part blended in integer vector sums. The
// bilinear sum of each channel, (256 - fv)((256 - fu) a + fu b) + fv((256 - fu) c + fu d), is
// regrouped as 256 top + fv (bottom - top) of the rows' exact sums: the same integer.
__attribute__((target("avx2"))) void PasteTurnedPieceAvx2(const TTurn& turn, const TColor32* tile, int32_t stride,
                                                           int32_t x0, int32_t y, int32_t n, TColor32* dst) {
  alignas(32) int32_t us[128], vs[128];
  const double py = y + 0.5 - turn.Centre;
  const __m256d base = _mm256_set1_pd(turn.Centre - 0.5), centre = _mm256_set1_pd(turn.Centre);
  const __m256d c = _mm256_set1_pd(turn.Cos), s = _mm256_set1_pd(turn.Sin);
  const __m256d spy = _mm256_set1_pd(turn.Sin * py), cpy = _mm256_set1_pd(turn.Cos * py);
  const __m256d ox = _mm256_set1_pd(double(turn.Ox)), oy = _mm256_set1_pd(double(turn.Oy));
  const __m256d scale = _mm256_set1_pd(256), half = _mm256_set1_pd(0.5);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d px = _mm256_sub_pd(_mm256_add_pd(_mm256_setr_pd(x0 + i, x0 + i + 1, x0 + i + 2, x0 + i + 3), half),
                                     centre);
    const __m256d u =
        _mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(base, _mm256_mul_pd(c, px)), spy), ox), scale);
    const __m256d v =
        _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(s, px)), cpy), oy), scale);
    _mm_store_si128(reinterpret_cast<__m128i*>(us + i), RoundHalfAwayAvx2(u));
    _mm_store_si128(reinterpret_cast<__m128i*>(vs + i), RoundHalfAwayAvx2(v));
  }
  for (; i < n; ++i) TurnedSamplePoint(turn, x0 + i, y, us[i], vs[i]);
  constexpr int32_t kAhead = 12;
  const TTurnedTile tiled{tile, stride, turn.Width, turn.Height};
  for (i = 0; i < n;) {
    if (i + 4 <= n && BlendFourInsideAvx2(tiled, us + i, vs + i, i + 4 + kAhead <= n ? i + 3 + kAhead : -1, us, vs,
                                          dst + i)) {
      i += 4;
      continue;
    }
    if (i + 4 <= n) {
      BlendFourAnyAvx2(tiled, us + i, vs + i, dst + i);
      i += 4;
      continue;
    }
    const int32_t U = us[i], V = vs[i];
    const int32_t iu = U >> 8, iv = V >> 8;
    if (iu >= 1 && iu <= turn.Width - 3 && iv >= 1 && iv <= turn.Height - 3) {
      dst[i] = BilinearInsideAvx2(tile + size_t(iv) * size_t(stride) + size_t(iu), stride, U & 255, V & 255);
    } else {
      const TColor32 p = TurnedSample(turn, tile, stride, U, V);
      if (p >> 24) dst[i] = Bitmap32Ops::BlendOver(p, dst[i]);
    }
    ++i;
  }
}
const bool kTurnedAvx2 = __builtin_cpu_supports("avx2");
#endif

// The pixels x + 0.5 - centre of row y of the turned square whose sample (u, v) on the tile lies in
// [uLeast, uMost] x [vLeast, vMost], as the range [lo, hi] of the straight lines the sample follows
// along the row; lo > hi when there are none.
void TurnedRowRange(const TTurn& turn, int32_t y, double uLeast, double uMost, double vLeast, double vMost, double& lo,
                    double& hi) {
  const double py = y + 0.5 - turn.Centre;
  // Along the row the sample is (u0 + c px, v0 + s px), px = x + 0.5 - centre.
  const double u0 = turn.Centre - 0.5 - turn.Sin * py - turn.Ox, v0 = turn.Centre - 0.5 + turn.Cos * py - turn.Oy;
  lo = -1e9, hi = 1e9;
  const auto keep = [&](double start, double slope, double least, double most) {
    if (std::abs(slope) < 1e-9) {
      if (start < least || start > most) lo = 1, hi = 0;
      return;
    }
    const double a = (least - start) / slope, b = (most - start) / slope;
    lo = std::max(lo, std::min(a, b));
    hi = std::min(hi, std::max(a, b));
  };
  keep(u0, turn.Cos, uLeast, uMost);
  keep(v0, turn.Sin, vLeast, vMost);
}

// The columns [from, to) of row y of the turned square outside which every pixel is transparent: those
// whose sample falls more than a pixel off the tile, with two pixels to spare for the rounding.
void TurnedRowSpan(const TTurn& turn, int32_t y, int32_t& from, int32_t& to) {
  double lo = 0, hi = 0;
  TurnedRowRange(turn, y, -2, turn.Width + 1, -2, turn.Height + 1, lo, hi);
  if (lo > hi) {
    from = to = 0;
    return;
  }
  from = std::clamp(int32_t(std::floor(lo + turn.Centre - 0.5)) - 2, 0, turn.Side);
  to = std::clamp(int32_t(std::ceil(hi + turn.Centre - 0.5)) + 3, from, turn.Side);
}

// Columns [from, to) of row y of the turned square that are surely opaque: their four neighbours on
// the tile lie inside its rim, well clear of the rounding of the sample points, so the pixel drawn
// there is the sample itself whatever lies below.
void TurnedOpaqueRowSpan(const TTurn& turn, int32_t y, int32_t& from, int32_t& to) {
  from = to = 0;
  constexpr double kClear = 0.05;  // tile pixels; a sample point is off by at most 1/512
  if (turn.Width < 4 || turn.Height < 4) return;
  double lo = 0, hi = 0;
  TurnedRowRange(turn, y, 1 + kClear, turn.Width - 2 - kClear, 1 + kClear, turn.Height - 2 - kClear, lo, hi);
  if (lo > hi) return;
  from = std::clamp(int32_t(std::ceil(lo + turn.Centre - 0.5)) + 1, 0, turn.Side);
  to = std::clamp(int32_t(std::floor(hi + turn.Centre - 0.5)), from, turn.Side);
}

// One flying tile of a time step: its picture sized but not turned, how it turns, and where it goes.
// Kept from frame to frame (one per tile), so a tile whose size stays the same reuses its memory.
struct TFlyingTile {
  TBitmap32 Picture;                 // when the tile is not a plain part of the background
  const TColor32* Pixels = nullptr;  // Width x Height, rows Stride apart: Picture's or the background's
  int32_t Stride = 0, Width = 0, Height = 0;
  bool Turned = false;
  TTurn Turn;
  int32_t X = 0, Y = 0;  // where the tile, or the square it turns on, goes
  bool Shown = false;
  // This frame: Pixels hold the cut of the background scaled to Width x Height.
  bool Scaled = false;
  bool Opaque = false;  // every pixel of Pixels is opaque
  TRect Cut;
  // What Picture holds in its top-left MadeWidth x MadeHeight: the cut of the background scaled to
  // that size, made in the background generation named here (0: nothing reusable).
  TRect MadeCut;
  int32_t MadeWidth = 0, MadeHeight = 0;
  uint64_t MadeGeneration = 0;

  TRect Place() const {
    return Turned ? Rect(X, Y, X + Turn.Side, Y + Turn.Side) : Rect(X, Y, X + Width, Y + Height);
  }
};
std::vector<TFlyingTile> FlyingTiles;

// Tile i at time t of T, at k times the shown size: its picture cut from the background and scaled, its
// turn and its place. Reads only the run's settings, so the tiles are made in parallel.
// A copy of the background the kept tile pictures were cut from, and its generation: a picture made
// from an equal background in an earlier frame is the picture this frame would make.
TBitmap32 CutBackground;
uint64_t CutGeneration = 0;
// Every pixel of it is opaque, and so is every picture cut and scaled from it (the weights of a
// resample make one whole pixel).
bool CutBackgroundOpaque = false;

// CutBackground holds the background of CutGeneration; not so after a generation begun without a copy.
bool CutBackgroundHeld = false;

// Writes to AnimationBackground where a run makes or blends it, and the production frame last drawn
// from it: a later frame of the same run from the same, unwritten memory draws from the same pixels.
uint64_t BackgroundWrites = 0;
struct TDrawnBackground {
  const TColor32* Bits = nullptr;
  int32_t Width = 0, Height = 0;
  uint64_t Writes = 0, Generation = 0;
  int32_t Frame = 0;  // 0: none
};
TDrawnBackground DrawnBackground;

bool OpaqueBackground(const TBitmap32& background) {
  std::atomic<bool> seeThrough{false};
  Parallel::ForBands(background.Height(), 64, [&](int32_t from, int32_t to) {
    const size_t count = size_t(to - from) * size_t(background.Width());
    const TColor32* p = background.ScanLine(from);
    uint32_t all = 0xFF000000u;
    for (size_t i = 0; i < count; ++i) all &= p[i];
    if (all != 0xFF000000u) seeThrough = true;
  });
  return !seeThrough;
}

// A background known to differ from the kept pictures' one: a new generation, without comparing or
// copying it (nothing compares against it while a run knows where it writes).
void NewCutBackground(const TBitmap32& background) {
  CutBackground = TBitmap32();
  CutBackgroundHeld = false;
  CutBackgroundOpaque = OpaqueBackground(background);
  ++CutGeneration;
}

// Brings CutBackground up to the background; true when it already was (the kept pictures hold).
bool SameCutBackground(const TBitmap32& background) {
  const int32_t width = background.Width(), height = background.Height();
  bool same = CutGeneration != 0 && CutBackgroundHeld && CutBackground.Width() == width &&
              CutBackground.Height() == height;
  if (same) {
    std::atomic<bool> differs{false};
    Parallel::ForBands(height, 64, [&](int32_t from, int32_t to) {
      if (differs.load(std::memory_order_relaxed)) return;
      const size_t bytes = size_t(to - from) * size_t(width) * sizeof(TColor32);
      if (std::memcmp(CutBackground.ScanLine(from), background.ScanLine(from), bytes) != 0) differs = true;
    });
    same = !differs;
  }
  if (same) return true;
  CutBackground.SetSize(width, height);
  std::atomic<bool> seeThrough{false};
  Parallel::ForBands(height, 64, [&](int32_t from, int32_t to) {
    const size_t count = size_t(to - from) * size_t(width);
    std::memcpy(CutBackground.ScanLine(from), background.ScanLine(from), count * sizeof(TColor32));
    const TColor32* p = background.ScanLine(from);
    uint32_t all = 0xFF000000u;
    for (size_t i = 0; i < count; ++i) all &= p[i];
    if (all != 0xFF000000u) seeThrough = true;
  });
  CutBackgroundOpaque = !seeThrough;
  CutBackgroundHeld = true;
  ++CutGeneration;
  return false;
}

// Whether the cuts a and b (equal sizes, both inside) of the background hold the same pixels.
bool SameCut(const TBitmap32& background, const TRect& a, const TRect& b) {
  const size_t bytes = size_t(a.Width()) * sizeof(TColor32);
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(background.ScanLine(a.Top + y) + a.Left, background.ScanLine(b.Top + y) + b.Left, bytes) != 0)
      return false;
  return true;
}

// The scaled picture of the cut for a tile of w x h: its own picture when that was made from the same
// cut at this size, else the previous tile's when that one is the same size and its cut holds the same
// pixels (a tile used in several cells), else made now.
void ScaledCut(TFlyingTile& out, const TFlyingTile* previous, const TBitmap32& background, const TRect& cut, int32_t w,
               int32_t h, int32_t largestW, int32_t largestH) {
  if (out.MadeGeneration == CutGeneration && out.MadeCut == cut && out.MadeWidth == w && out.MadeHeight == h) {
    out.Pixels = out.Picture.Bits();
    out.Stride = out.Picture.Width();
    return;
  }
  if (previous != nullptr && previous->Shown && previous->Scaled && previous->Cut.Width() == cut.Width() &&
      previous->Cut.Height() == cut.Height() && previous->Width == w && previous->Height == h &&
      SameCut(background, previous->Cut, cut)) {
    out.Pixels = previous->Pixels;
    out.Stride = previous->Stride;
    return;
  }
  // The picture is made once at the largest size the tile pulses to and drawn into its corner, so a
  // new size costs no new memory to clear.
  if (out.Picture.Width() < w || out.Picture.Height() < h)
    out.Picture.SetSize(std::max({w, largestW, out.Picture.Width()}), std::max({h, largestH, out.Picture.Height()}));
  Bitmap32Ops::ResampleWindow(background, -cut.Left, -cut.Top, cut.Width(), cut.Height(), w, h, Rect(0, 0, w, h),
                              TResamplerKind::Linear, out.Picture, 0, 0);
  out.MadeCut = cut;
  out.MadeWidth = w;
  out.MadeHeight = h;
  out.MadeGeneration = CutGeneration;
  out.Pixels = out.Picture.Bits();
  out.Stride = out.Picture.Width();
}

void MakeFlyingTile(TFlyingTile& out, const TFlyingTile* previous, TBitmap32& cell, const TBitmap32& background,
                    int32_t i, int32_t count, int32_t t, int32_t T, int32_t k, TColor32 back) {
  const TPlaced& P = PlacedTiles[size_t(i)];
  const TPlaced& S = StartPlacements[size_t(i)];
  const int32_t cw = P.Width, ch = P.Height;
  out.Shown = false;
  out.Scaled = false;
  out.Opaque = false;
  if (cw <= 0 || ch <= 0) return;
  const double u = double(t) / T;
  const double phase = LayoutInfo.AnimSyncSize ? 1.0 : double(i) / count + 1;
  const double r = S.Rand * 2.0 / 255 - 1;
  int32_t s = 100;
  if (LayoutInfo.AnimSizeOn)
    s = RoundI((std::sin((1 - u) * LayoutInfo.AnimCycles * kPi * phase) * LayoutInfo.AnimSizeVar / 30 + 1) * 100);
  double alpha = 0;
  if (LayoutInfo.AnimRotateOn) {
    alpha = (LayoutInfo.AnimImplode ? double(T - t) / T : u) * r * LayoutInfo.AnimRotation;
    if (LayoutInfo.AnimImplode && t == T) alpha = 0;
    if (LayoutInfo.AnimCyclic && u >= 0.5) alpha = double(T - t) * 2 / T * alpha;
  }
  // A tile that pulses down to nothing still keeps one pixel.
  const int32_t w = k * std::max(1, RoundI(s / 100.0 * cw));
  const int32_t h = k * std::max(1, RoundI(s / 100.0 * ch));
  const TRect cut = Rect(k * P.X, k * P.Y, k * (P.X + cw), k * (P.Y + ch));
  TBitmap32& tile = out.Picture;
  const bool inside = IntersectRect(cut, background.BoundsRect()) == cut;
  out.Opaque = inside && CutBackgroundOpaque;
  if (inside && w == k * cw && h == k * ch) {
    out.Pixels = background.ScanLine(cut.Top) + cut.Left;
    out.Stride = background.Width();
  } else if (inside) {
    // Scaled straight from the background, which holds the cell where the cut says.
    const int32_t largest = LayoutInfo.AnimSizeOn ? RoundI((LayoutInfo.AnimSizeVar / 30.0 + 1) * 100) : 100;
    ScaledCut(out, previous, background, cut, w, h, k * std::max(1, RoundI(largest / 100.0 * cw)),
              k * std::max(1, RoundI(largest / 100.0 * ch)));
    out.Scaled = true;
    out.Cut = cut;
  } else {
    // Past the background's edge the cell shows the background colour.
    tile.SetSize(w, h);
    cell.SetSize(k * cw, k * ch);
    cell.Clear(back);
    background.DrawTo(cell, 0, 0, cut);
    cell.StretchDrawTo(tile, tile.BoundsRect(), TResamplerKind::Linear);
    out.MadeCut = TRect{};
    out.MadeGeneration = 0;
    out.Pixels = tile.Bits();
    out.Stride = w;
  }
  out.Width = w;
  out.Height = h;
  int32_t dx = 0, dy = 0;
  PathOffset(i, t, T, dx, dy);
  out.X = k * (P.X + dx);
  out.Y = k * (P.Y + dy);
  out.Turned = alpha != 0;
  if (out.Turned) out.Turn = MakeTurn(w, h, float(alpha));
  out.Shown = true;
}

// The rows [Top, Bottom) of a frame of Width x Height pixels, row y at Bits + (y - Top) Width: the whole
// frame, or the strip of it that one thread draws.
struct TFrameRows {
  TColor32* Bits = nullptr;
  int32_t Width = 0, Height = 0, Top = 0, Bottom = 0;
  TColor32* Row(int32_t y) const { return Bits + size_t(y - Top) * size_t(Width); }
};

// The columns [left, right) of row y of the tile drawn by its alpha over the frame, turned where it
// turns; left and right lie within the tile's place and the frame.
void PasteFlyingTileRow(const TFrameRows& rows, const TFlyingTile& tile, const TRect& place, int32_t y, int32_t left,
                        int32_t right) {
  TColor32* dst = rows.Row(y);
  if (tile.Turned) {
    // The sample points of a piece of the row first, then the samples.
    constexpr int32_t kPiece = 128;
    for (int32_t x0 = left; x0 < right; x0 += kPiece) {
      const int32_t n = std::min(kPiece, right - x0);
#if defined(__x86_64__) && defined(__GNUC__)
      if (kTurnedAvx2 && Bitmap32Ops::VectorPasses) {
        PasteTurnedPieceAvx2(tile.Turn, tile.Pixels, tile.Stride, x0 - place.Left, y - place.Top, n, dst + x0);
        continue;
      }
#endif
      int32_t us[kPiece], vs[kPiece];
      TurnedSamplePoints(tile.Turn, x0 - place.Left, y - place.Top, n, us, vs);
      for (int32_t i = 0; i < n; ++i) {
        const TColor32 p = TurnedSample(tile.Turn, tile.Pixels, tile.Stride, us[i], vs[i]);
        if (p >> 24) dst[x0 + i] = Bitmap32Ops::BlendOver(p, dst[x0 + i]);
      }
    }
  } else {
    const TColor32* src = tile.Pixels + size_t(y - place.Top) * size_t(tile.Stride) - place.Left;
    if (tile.Opaque) {  // an opaque pixel drawn by its alpha is the pixel itself
      std::memcpy(dst + left, src + left, size_t(right - left) * sizeof(TColor32));
      return;
    }
    for (int32_t x = left; x < right; ++x) {
      const TColor32 p = src[x];
      if (p >> 24) dst[x] = Bitmap32Ops::BlendOver(p, dst[x]);
    }
  }
}

// The columns of row y that the tile may colour: its place within the frame, narrowed for a turned tile
// to its turned rows. Empty (right <= left) where it colours nothing.
void FlyingTileRowSpan(const TFlyingTile& tile, const TRect& place, const TRect& inFrame, int32_t y, int32_t& left,
                       int32_t& right) {
  left = inFrame.Left;
  right = inFrame.Right;
  if (!tile.Turned) return;
  int32_t from = 0, to = 0;
  TurnedRowSpan(tile.Turn, y - place.Top, from, to);
  left = std::max(left, place.Left + from);
  right = std::min(right, place.Left + to);
}

// The tile drawn by its alpha over the frame's rows, turned where it turns.
void PasteFlyingTileRows(const TFrameRows& rows, const TFlyingTile& tile) {
  const TRect place = tile.Place();
  TRect r = IntersectRect(place, Rect(0, 0, rows.Width, rows.Height));
  r.Top = std::max(r.Top, rows.Top);
  r.Bottom = std::min(r.Bottom, rows.Bottom);
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    int32_t left = 0, right = 0;
    FlyingTileRowSpan(tile, place, r, y, left, right);
    if (left < right) PasteFlyingTileRow(rows, tile, place, y, left, right);
  }
}

// What a strip of the frame keeps while it finds the parts of its tiles that later tiles hide.
struct TCoverScratch {
  std::vector<std::vector<std::pair<int32_t, int32_t>>> Covered;  // per row: opaque columns [a, b), sorted
  struct TSegment {
    int32_t Tile, Y, Left, Right;
  };
  std::vector<TSegment> Segments;  // what is left to draw, last tile first
};

// Adds the columns [a, b) to a row's sorted, separate spans.
void CoverSpan(std::vector<std::pair<int32_t, int32_t>>& spans, int32_t a, int32_t b) {
  auto it = std::lower_bound(spans.begin(), spans.end(), a,
                             [](const std::pair<int32_t, int32_t>& s, int32_t v) { return s.second < v; });
  auto last = it;
  while (last != spans.end() && last->first <= b) {
    a = std::min(a, last->first);
    b = std::max(b, last->second);
    ++last;
  }
  it = spans.erase(it, last);
  spans.insert(it, {a, b});
}

// Every tile over the frame's rows, in order, drawing only what no later tile covers with opaque
// pixels: those overwrite whatever lay below them, so the frame is the same. Tiles crowd where they
// start or end, and most of a crowd is hidden.
void PasteFlyingTilesUncovered(const TFrameRows& rows, TCoverScratch& scratch) {
  const int32_t height = rows.Bottom - rows.Top;
  if (int32_t(scratch.Covered.size()) < height) scratch.Covered.resize(size_t(height));
  for (int32_t i = 0; i < height; ++i) scratch.Covered[size_t(i)].clear();
  scratch.Segments.clear();
  const TRect frame = Rect(0, 0, rows.Width, rows.Height);
  for (int32_t j = int32_t(FlyingTiles.size()) - 1; j >= 0; --j) {
    const TFlyingTile& tile = FlyingTiles[size_t(j)];
    if (!tile.Shown) continue;
    const TRect place = tile.Place();
    TRect r = IntersectRect(place, frame);
    r.Top = std::max(r.Top, rows.Top);
    r.Bottom = std::min(r.Bottom, rows.Bottom);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      int32_t left = 0, right = 0;
      FlyingTileRowSpan(tile, place, r, y, left, right);
      if (left >= right) continue;
      auto& covered = scratch.Covered[size_t(y - rows.Top)];
      int32_t x = left;
      for (auto it = std::lower_bound(covered.begin(), covered.end(), left,
                                      [](const std::pair<int32_t, int32_t>& s, int32_t v) { return s.second <= v; });
           it != covered.end() && it->first < right && x < right; ++it) {
        if (it->first > x) scratch.Segments.push_back({j, y, x, it->first});
        x = std::max(x, it->second);
      }
      if (x < right) scratch.Segments.push_back({j, y, x, right});
      if (tile.Turned) {
        int32_t from = 0, to = 0;
        TurnedOpaqueRowSpan(tile.Turn, y - place.Top, from, to);
        const int32_t a = std::max(left, place.Left + from), b = std::min(right, place.Left + to);
        if (a < b) CoverSpan(covered, a, b);
      } else if (tile.Opaque) {
        CoverSpan(covered, left, right);
      }
    }
  }
  for (auto it = scratch.Segments.rbegin(); it != scratch.Segments.rend(); ++it) {
    const TFlyingTile& tile = FlyingTiles[size_t(it->Tile)];
    PasteFlyingTileRow(rows, tile, tile.Place(), it->Y, it->Left, it->Right);
  }
}

// The tiles are made on worker threads; then each thread clears a strip of canvas rows of its own and
// pastes every tile over it, in order, so a pixel under several tiles gets them in the same order as
// one tile after the other would. A turned tile is sampled where it is pasted, pixel by pixel as its
// turned picture would hold it.
// What the caller knows of the background since the last step drawn.
enum class TBackgroundKnown { Nothing, Unchanged, Changed };

void DrawStep(TBitmap32& canvas, const TBitmap32& background, int32_t t, int32_t T, int32_t k,
              TBackgroundKnown known = TBackgroundKnown::Nothing) {
  const TVideoFormBase& f = Form();
  const TColor32 back = f.BackColour;
  const int32_t quality = f.ResampleQuality;
  const bool atOutputSize = k * AnimMosaicWidth == xpix && k * AnimMosaicHeight == ypix;
  const int32_t placed = int32_t(PlacedTiles.size()) - 1;
  int32_t count = f.SmartGridActive ? placed : XCells * YCells;
  count = std::max(0, std::min({count, placed, int32_t(StartPlacements.size()) - 1}));
  if (T <= 0) T = 1;
  FlyingTiles.resize(size_t(count));
  if (known == TBackgroundKnown::Changed || (known == TBackgroundKnown::Unchanged && CutGeneration == 0))
    NewCutBackground(background);
  else if (known == TBackgroundKnown::Nothing)
    SameCutBackground(background);
  Parallel::ForBands(count, 4, [&](int32_t from, int32_t to) {
    TBitmap32 cell;
    for (int32_t j = from; j < to; ++j)
      MakeFlyingTile(FlyingTiles[size_t(j)], j > from ? &FlyingTiles[size_t(j) - 1] : nullptr, cell, background,
                     j + 1, count, t, T, k, back);
  });
  const int32_t W = k * AnimMosaicWidth, H = k * AnimMosaicHeight;
  const auto paint = [&](const TFrameRows& rows) {
    thread_local TCoverScratch scratch;
    for (int32_t y = rows.Top; y < rows.Bottom; ++y) std::fill_n(rows.Row(y), W, back);
    PasteFlyingTilesUncovered(rows, scratch);
  };
  // Tiles crowd where they start or end (a big bang's centre): the strips of rows a thread takes are
  // spread over the frame, a step coprime to their number apart, so that no thread gets all the crowd.
  const auto spread = [](int32_t strips) {
    int32_t step = std::max(1, int32_t(strips * 0.618));
    while (std::gcd(step, strips) != 1) ++step;
    return step;
  };
  if (atOutputSize) {
    canvas.SetSize(W, H);
    constexpr int32_t kStripRows = 32;
    const int32_t strips = (H + kStripRows - 1) / kStripRows, step = spread(strips);
    Parallel::ForBands(strips, 2, [&](int32_t from, int32_t to) {
      for (int32_t j = from; j < to; ++j) {
        const int32_t top = int32_t(int64_t(j) * step % strips) * kStripRows;
        paint(TFrameRows{canvas.ScanLine(top), W, H, top, std::min(top + kStripRows, H)});
      }
    });
    return;
  }
  static constexpr TResamplerKind kinds[] = {TResamplerKind::Draft, TResamplerKind::Box, TResamplerKind::Linear,
                                             TResamplerKind::Lanczos};
  const TResamplerKind kind = kinds[std::clamp(quality, 0, 3)];
  canvas.SetSize(xpix, ypix);
  if (W <= 0 || H <= 0) return;
  // Each strip of output rows is drawn from the frame rows it reaches, painted into a strip of the
  // thread's own while they are in its cache and resampled at once: the same pixels as one resample
  // of the whole frame, without a frame-sized picture written and read again. The few rows two strips
  // share are painted by both, alike.
  constexpr int32_t kOutputRows = 16;
  const int32_t strips = (ypix + kOutputRows - 1) / kOutputRows, step = spread(strips);
  Parallel::ForBands(strips, 2, [&](int32_t from, int32_t to) {
    thread_local TBitmap32 strip;
    for (int32_t j = from; j < to; ++j) {
      const int32_t top = int32_t(int64_t(j) * step % strips) * kOutputRows;
      const TRect out = Rect(0, top, xpix, std::min(top + kOutputRows, ypix));
      const TRect reach = Bitmap32Ops::ResampleReach(W, H, xpix, ypix, out, kind);
      if (reach.IsEmpty()) continue;
      // Only grows: rows past the reach are never read.
      if (strip.Width() != W || strip.Height() < reach.Height()) strip.SetSize(W, std::max(reach.Height(), strip.Height()));
      paint(TFrameRows{strip.Bits(), W, H, reach.Top, reach.Bottom});
      Bitmap32Ops::ResampleWindow(strip, 0, reach.Top, W, H, xpix, ypix, out, kind, canvas, 0, top);
    }
  });
}

// The progress window of a run's set-up; absent in headless runs without one.
void ShowSetupProgress() {
  if (Form6 == nullptr) return;
  Form6->ProgGauge->SetMaxValue(XCells * YCells);
  if (Form6->FrameLbl) Form6->FrameLbl->SetVisible(true);
  Form6->ShowProgPanel(Interactive(165), Interactive(58), LayoutInfo.XCells * LayoutInfo.YCells, 0);
}

void ShowFrameProgress(int32_t maximum) {
  if (Form6 == nullptr) return;
  Form6->ProgLbl->SetCaption(Interactive(357) + "...");
  Form6->ProgGauge->SetMaxValue(maximum);
  Form6->ProgGauge->SetProgress(0);
}

// The background a run's tiles are cut from: the shown mosaic, or the mosaic rendered again at
// twice the size. False when the production render of an adaptive mosaic is not available.
bool MakeBackground(TBitmap32& background) {
  TVideoFormBase& f = Form();
  if (LayoutInfo.AnimQuick) {
    background = f.Viewer32->Picture;
  } else if (f.SmartGridActive) {
    if (!SmartMosaic2xRenderer) return false;
    SmartMosaic2xRenderer(background);
  } else {
    RenderMosaic2x(background);
  }
  // Tiles cut from it are pasted by their alpha: the mosaic itself is opaque.
  background.ResetAlpha(255);
  ++BackgroundWrites;
  OriginalAtBackgroundSize = TBitmap32();
  return !background.Empty();
}

float FrameRateOfControls() {
  const int32_t i = Form().FPSMovie->ItemIndex();
  const auto& rates = VideoOutput::OutputFrameRates;
  return (i >= 0 && i < int32_t(rates.size())) ? rates[size_t(i)] : rates.back();
}

void ReadOutputSettings() {
  TVideoFormBase& f = Form();
  f.ResampleQuality = std::clamp(f.ResizeQCombo->ItemIndex(), 0, 3);
  f.BackColour = WinColorToColor32(f.BackShape->BrushColor());
  const int32_t divisor = std::max(1, 30 - f.VidExplBar->Position());
  ExplosionRangeX = RoundI(5.0 * xpix / divisor);
  ExplosionRangeY = RoundI(5.0 * ypix / divisor);
}

// The eased time of frame h: slow for about the first one and a half seconds.
int32_t EasedTime(int32_t h, float fps) {
  const float L = 1.5f * fps;
  const float W = L / 5;
  return RoundI(20.0 * h / (std::exp(-(double(h) - L) / W) + 1));
}

}  // namespace

void ResetState() {
  SmartMosaic2xRenderer = VideoSmartGrid::RenderSmartMosaic2x;
  VideoOutput::DrawAnimationFrame = DrawAnimationOutputFrame;
  VideoOutput::FreeAnimationRunPictures = FreeRunPictures;
  TestPanelWidth = TestPanelHeight = 0;
  PlaceTestView = nullptr;
  StartPlacements.assign(1, TPlaced{});
  AnimationCanvas = TBitmap32();
  AnimationBackground = TBitmap32();
  AnimationFPS = 60;
  ExplosionRangeX = ExplosionRangeY = 0;
  FreeRunPictures();  // and what the tiles were cut from
}

void FreeRunPictures() {
  AnimationCanvas = TBitmap32();
  AnimationBackground = TBitmap32();
  std::vector<TFlyingTile>().swap(FlyingTiles);
  CutBackground = TBitmap32();
  CutBackgroundHeld = false;
  CutBackgroundOpaque = false;
  DrawnBackground = TDrawnBackground{};
  OriginalAtBackgroundSize = TBitmap32();
}

int16_t RandomDirection() { return Random(100) <= 50 ? 1 : -1; }

int32_t FlyInFrames() { return nframe - LeadInFrames - LeadOutFrames; }

// ---- Settings ----

void ReadAnimationSettings() {
  TVideoFormBase& f = Form();
  LayoutInfo.AnimSizeVar = f.SizeVarBar->Position();
  LayoutInfo.AnimRotation = f.RotVarBar->Position() * 10;
  LayoutInfo.AnimCycles = f.CycleEdit->Value() * 2;
  LayoutInfo.AnimPath = f.PathBox->ItemIndex();
  LayoutInfo.AnimSeconds = f.VidBar->Position();
  LayoutInfo.AnimSyncSize = f.CBSyncSize->Checked();
  LayoutInfo.AnimSizeOn = f.CBVidSize->Checked();
  LayoutInfo.AnimRotateOn = f.CBVidRot->Checked();
  LayoutInfo.AnimImplode = f.CBImplode->Checked();
  LayoutInfo.AnimCyclic = f.CBCyclic->Checked();
  LayoutInfo.AnimQuick = f.RBQuick->Checked();
  LayoutInfo.AnimProduction = f.RBProduction->Checked();
  LayoutInfo.AnimLeadIn = f.CBLeadIn->Checked();
  LayoutInfo.AnimLeadOut = f.CBLeadOut->Checked();
  LayoutInfo.Colorize = f.CBColorize->Checked();
  LayoutInfo.Blend = f.CBBlendToOrig->Checked();
  AnimMosaicWidth = f.Viewer32->Picture.Width();
  AnimMosaicHeight = f.Viewer32->Picture.Height();
  // The production render crops to a whole-number shape; cells less than half as wide as tall
  // round to 0, which would crop every tile away: those keep their true shape.
  if (CellHeight > 0) {
    const float whole = float(Round(double(CellWidth) / CellHeight));
    CellShape = whole > 0 ? whole : float(double(CellWidth) / CellHeight);
  }
  if (f.SmartGridActive) return;  // the adaptive grid filled PlacedTiles while it pasted

  const int32_t n = std::max(0, XCells * YCells);
  std::vector<int32_t> tiles(size_t(n) + 1, 0), cells(size_t(n) + 1, 0);
  for (int32_t c = 1; c <= n; ++c) {
    tiles[size_t(c)] = c < int32_t(LayoutCopy.size()) ? LayoutCopy[size_t(c)] : 0;
    cells[size_t(c)] = c;
  }
  Support::ShellSortPaired(tiles, cells, n);
  PlacedTiles.assign(size_t(n) + 1, TPlaced{});
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t c = cells[size_t(j)];
    TPlaced& p = PlacedTiles[size_t(j)];
    p.Tile = tiles[size_t(j)];
    if (c < int32_t(CellPositions.size())) {
      p.X = CellPositions[size_t(c)].X;
      p.Y = CellPositions[size_t(c)].Y;
    }
    p.Width = CellWidth;
    p.Height = CellHeight;
  }
}

void MakeStartPlacements() {
  const int32_t path = LayoutInfo.AnimPath;
  StartPlacements.assign(PlacedTiles.size(), TPlaced{});
  for (size_t i = 1; i < PlacedTiles.size(); ++i) {
    const TPlaced& P = PlacedTiles[i];
    TPlaced& S = StartPlacements[i];
    const int32_t cw = P.Width, ch = P.Height;
    S.Tile = P.Tile;
    S.Width = cw;
    S.Height = ch;
    S.Rand = uint8_t(Random(255));
    // Each Random call is its own statement: the draws must come in this order.
    const int32_t rx = Random(ExplosionRangeX);
    S.X = rx * RandomDirection() + P.X;
    const int32_t ry = Random(ExplosionRangeY);
    S.Y = ry * RandomDirection() + P.Y;
    switch (path) {
      case apBigBang: {
        const double a = Random(380) * kPi / 180;
        const int32_t rw = Random(cw);
        S.X = RoundI(xpix / 2.0 + std::sin(a) * rw);
        const int32_t rh = Random(ch);
        S.Y = RoundI(ypix / 2.0 + std::cos(a) * rh);
        break;
      }
      case apRain: {
        const int32_t rw = Random(cw);
        S.X = RoundI(double(rw) * 2 * RandomDirection() + P.X);
        const int32_t rh = Random(5 * ch);
        S.Y = RoundI(double(rh) * RandomDirection() - 6.0 * ch);
        break;
      }
      case apNone:
        S.X = P.X;
        S.Y = P.Y;
        break;
      case apVibrate: {
        S.Value = Random(360);
        S.X = RoundI(P.X + cw * double(RandomDirection()) / 4);
        S.Y = RoundI(P.Y + ch * double(RandomDirection()) / 4);
        break;
      }
      default: break;
    }
  }
}

// ---- Paths ----

void LinearPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  float d, e;
  LineShare(t, T, d, e);
  double sx, sy;
  StartOffset(i, sx, sy);
  dx = RoundI(e * sx);
  dy = RoundI(e * sy);
}

void SpiralPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  float d, e;
  LineShare(t, T, d, e);
  const double f = (LayoutInfo.AnimCyclic && d >= 1) ? 2.0 - e : 1.0;
  const double a = e * 4 * kPi;
  const double p = a + StartPlacements[size_t(i)].Rand * 2 * kPi / 255;
  const double rho = f * std::min(ExplosionRangeX, ExplosionRangeY) / (4 * kPi) * a;
  dx = RoundI(rho * std::sin(p));
  dy = RoundI(rho * std::cos(p));
}

void WavePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  const double A = double(Round(std::max(ExplosionRangeX, ExplosionRangeY) / 10.0));
  const float u = float(double(t) / T);
  const double g = LayoutInfo.AnimImplode ? 1.0 - u : double(u);
  const double q = LayoutInfo.AnimSyncSize ? 1.0 : StartPlacements[size_t(i)].Rand / 255.0 * 2 * kPi;
  const double l = (LayoutInfo.AnimCyclic && u >= 0.5f) ? double(2 * T - 2 * t) / T : 1.0;
  const double o = g * (4 * kPi + q);
  double sx, sy;
  StartOffset(i, sx, sy);
  dx = RoundI(l * A * std::sin(o) - g * l * sx);
  dy = RoundI(l * A * std::cos(o) - g * l * sy);
}

void CurvePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  const double q = StartPlacements[size_t(i)].Rand / 255.0 * 2 * kPi;
  const float u = float(double(t) / T);
  const double f = LayoutInfo.AnimImplode ? 1.0 - u : double(u);
  const double g = std::sin(f * 2 * kPi + q) * kPi / 8;
  const double cu = f * std::cos(g), cv = f * std::sin(g);
  const double m = (LayoutInfo.AnimCyclic && u >= 0.5f) ? double(4 * T - 4 * t) / T : 2.0;
  dx = RoundI(m * (cv * std::sin(q) + cu * std::cos(q)) * ExplosionRangeX);
  dy = RoundI(m * (cv * std::cos(q) - cu * std::sin(q)) * ExplosionRangeY);
}

void RainPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  const TPlaced& P = PlacedTiles[size_t(i)];
  double k = 1 - double(P.Y) / std::max(1, xpix);
  if (LayoutInfo.AnimImplode) k = 1 - k;
  const float s = float(double(t) / T);
  const double f = (1 - k) * 0.68;
  const double z = (s - f) / ((f + 0.3) - f) * 12 - 6;
  double sigma = 1 / (std::exp(-z) + 1);
  if (LayoutInfo.AnimImplode) sigma = 1 - sigma;
  sigma = (LayoutInfo.AnimCyclic && s >= 0.5f) ? sigma * -2 : sigma * 2;
  double sx, sy;
  StartOffset(i, sx, sy);
  dx = RoundI(sigma * sx);
  dy = RoundI(sigma * sy);
}

void VibratePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy) {
  const TPlaced& S = StartPlacements[size_t(i)];
  const float u = float(double(t) / T);
  const double g = 5.0 * LayoutInfo.AnimSeconds * AnimationFPS * u + S.Rand / 255.0 * kPi;
  const double h = S.Value * kPi / 180;
  const double E = 1 - 1 / (std::exp(-((u - 0.95) / 0.05 * 12 - 6)) + 1);
  double sx, sy;
  StartOffset(i, sx, sy);
  dx = RoundI(E * std::abs(sx) * std::sin(g) * std::sin(h));
  dy = RoundI(E * std::abs(sy) * std::sin(g) * std::cos(h));
}

// ---- Drawing ----

void DrawAnimationStep(TBitmap32& canvas, const TBitmap32& background, int32_t t, int32_t T) {
  DrawStep(canvas, background, t, T, 1);
}

void DrawAnimationStepFine(TBitmap32& canvas, const TBitmap32& background, int32_t t, int32_t T) {
  DrawStep(canvas, background, t, T, 2);
}

void RotateTile(TBitmap32& tile, float angle) {
  const int32_t w = tile.Width(), h = tile.Height();
  if (w <= 0 || h <= 0) return;
  const TTurn turn = MakeTurn(w, h, angle);
  const TBitmap32 source = tile;
  tile.SetSize(turn.Side, turn.Side);
  for (int32_t y = 0; y < turn.Side; ++y) {
    TColor32* out = tile.ScanLine(y);
    for (int32_t x = 0; x < turn.Side; ++x) out[x] = TurnedPixel(turn, source.Bits(), w, x, y);
  }
}

void PasteTileAlpha(TBitmap32& canvas, const TBitmap32& tile, const TRect& place) {
  TFlyingTile flat;
  flat.Pixels = tile.Bits();
  flat.Stride = tile.Width();
  flat.Width = std::min(place.Width(), tile.Width());
  flat.Height = std::min(place.Height(), tile.Height());
  flat.X = place.Left;
  flat.Y = place.Top;
  PasteFlyingTileRows(TFrameRows{canvas.Bits(), canvas.Width(), canvas.Height(), 0, canvas.Height()}, flat);
}

void RenderMosaic2x(TBitmap32& picture) {
  TVideoFormBase& f = Form();
  const int32_t cw2 = 2 * CellWidth, ch2 = 2 * CellHeight;
  picture.SetSize(std::max(0, XCells * cw2), std::max(0, YCells * ch2));
  picture.Clear(f.BackColour);
  f.ResampleQuality = std::clamp(f.ResizeQCombo->ItemIndex(), 0, 3);
  if (cw2 <= 0 || ch2 <= 0) return;
  const int32_t n = std::max(0, XCells * YCells);
  std::vector<int32_t> tiles(size_t(n) + 1, 0), cells(size_t(n) + 1, 0);
  for (int32_t c = 1; c <= n; ++c) {
    tiles[size_t(c)] = c < int32_t(LayoutCopy.size()) ? LayoutCopy[size_t(c)] : 0;
    cells[size_t(c)] = c;
  }
  Support::ShellSortPaired(tiles, cells, n);
  // The library's pictures are decoded, cropped and resampled ahead of the loop on worker threads.
  Engine::TTileSource source;
  if (!LayoutInfo.SelfTiles) {
    std::vector<int32_t> order(tiles.begin() + 1, tiles.end());
    source.Plan(order, false, Engine::AssemblyThreadCount(), true, cw2, ch2, f.ResampleQuality);
  }
  TBitmap32 prepared, mirrored;
  int32_t preparedTile = -1;
  bool havePicture = false;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t c = cells[size_t(j)], k = tiles[size_t(j)];
    if (j % 50 == 0) ProcessMessages();
    if (k == 0 || c >= int32_t(CellPositions.size())) continue;
    if (k != preparedTile) {
      preparedTile = k;
      if (LayoutInfo.SelfTiles) {
        prepared.SetSize(cw2, ch2);
        Engine::CutSelfTile(prepared, k);
        Functions::CropToCellShape(prepared);
        Support::ResampleBitmap32(prepared, cw2, ch2, f.ResampleQuality);
        havePicture = true;
      } else {
        bool resampled = false;
        havePicture = source.Fetch(k, prepared, resampled);
        if (havePicture && !resampled) Support::ResampleBitmap32(prepared, cw2, ch2, f.ResampleQuality);
      }
    }
    if (!havePicture) continue;  // a tile that cannot be loaded leaves its cell empty
    const int32_t x = 2 * CellPositions[size_t(c)].X, y = 2 * CellPositions[size_t(c)].Y;
    const TRect place = Rect(x, y, x + cw2, y + ch2);
    if (c < int32_t(VideoEngine::CellFlipped.size()) && VideoEngine::CellFlipped[size_t(c)] == 1) {
      mirrored = prepared;
      mirrored.FlipHorz();
      VideoEngine::PasteTile(picture, mirrored, place);
    } else {
      VideoEngine::PasteTile(picture, prepared, place);
    }
  }
  // The run's colour passes, again at this size, so the background looks like the mosaic it doubles.
  VideoEngine::ApplyColourPasses(picture, LayoutInfo.Colorize, LayoutInfo.Blend, f.ResampleQuality, LayoutInfo.Blur);
}

void BlendBackgroundToOriginal(int32_t h, int32_t R) {
  TVideoFormBase& f = Form();
  if (AnimationBackground.Empty() || WorkBitmap.Empty()) return;
  // A fly-in of one frame has no steps in between: it goes the whole way at once.
  const double step = R > 1 ? double(h - 1) / (R - 1) : 1.0;
  const int32_t d = RoundI(step * f.BlurBar->Position());
  const int32_t e = f.BlendBar->Position();
  const int32_t weight = RoundI(double(h) / std::max(1, R) / 2 * 2.55 * ((100 - e) * step + e));
  if (weight <= 0) return;
  if (OriginalAtBackgroundSize.Width() != AnimationBackground.Width() ||
      OriginalAtBackgroundSize.Height() != AnimationBackground.Height())
    OriginalAtBackgroundSize = Bitmap32Ops::Resample(WorkBitmap, AnimationBackground.Width(),
                                                     AnimationBackground.Height(), TResamplerKind::Linear);
  TBitmap32 blurred;
  const TBitmap32* O = &OriginalAtBackgroundSize;
  if (d > 0) {
    blurred = OriginalAtBackgroundSize;
    Support::GaussianBlur32(blurred, uint8_t(std::min(d, 255)));
    O = &blurred;
  }
  const uint8_t master = uint8_t(std::min(weight, 255));
  const size_t count = size_t(AnimationBackground.Width()) * size_t(AnimationBackground.Height());
  TColor32* dst = AnimationBackground.Bits();
  const TColor32* src = O->Bits();
  ++BackgroundWrites;
  Parallel::ForBands(int32_t(std::min<size_t>(count, INT32_MAX)), 65536, [&](int32_t from, int32_t to) {
    for (size_t p = size_t(from); p < size_t(to); ++p)
      dst[p] = Bitmap32Ops::BlendOverMaster(src[p] | 0xFF000000u, dst[p], master);
  });
}

// ---- Runs ----

bool InitAnimation() {
  TVideoFormBase& f = Form();
  Randomize();
  if (!VideoOutput::SelectOutputFile()) return false;

  std::string reached;
  bool prepared = false, ready = false;
  try {
    f.vidw = f.vidw / 16 * 16;
    f.vidh = f.vidh / 16 * 16;
    AddLogLine(Format("final sizes: nframe=%d, xpix=%d,ypix=%d,vidw=%d vidh=%d", nframe, xpix, ypix, f.vidw, f.vidh));
    if (f.vidw <= 0 || f.vidh <= 0) throw std::runtime_error("output size below 16 pixels");
    ReadAnimationSettings();
    AnimationFPS = FrameRateOfControls();
    nframe = RoundI(AnimationFPS * double(LayoutInfo.AnimSeconds));
    LeadInFrames = LayoutInfo.AnimLeadIn ? RoundI((f.InLen->Value() + 0.3) * AnimationFPS) : 0;
    LeadOutFrames = LayoutInfo.AnimLeadOut ? RoundI((f.OutLen->Value() + 0.8) * AnimationFPS) : 0;
    nframe += LeadInFrames + LeadOutFrames;
    reached += "D";
    ReadOutputSettings();
    MakeStartPlacements();
    reached += "E";
    // Every frame fills the encoder's canvas exactly, also "As original" (the mosaic's own size,
    // rounded down to 16, is a few pixels off the output size).
    xpix = f.vidw;
    ypix = f.vidh;
    prepared = true;
  } catch (const std::exception& e) {
    AddLogLine(std::string("animation set-up: ") + e.what());
  }
  if (prepared) {
    try {
      ShowSetupProgress();
      AnimationCanvas.SetSize(xpix, ypix);
      reached += "2";
      if (!MakeBackground(AnimationBackground)) throw std::runtime_error("no background for the animation");
      reached += "F";
      ready = true;
    } catch (const std::exception& e) {
      AddLogLine(std::string("animation set-up: ") + e.what());
    }
  }
  if (reached != "DE2F")
    ShowMessageDlg("Warning: the animation did not complete its initalizations. Error code: " + reached,
                   TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  ShowFrameProgress(nframe);
  bgo = prepared && ready;
  if (!bgo) {
    if (Form6 != nullptr) Form6->Hide();
    FreeRunPictures();
  }
  return bgo;
}

void RenderAnimationFrame(int32_t n) {
  const int32_t R = FlyInFrames();
  const int32_t h = std::clamp(n - LeadInFrames, 0, std::max(R, 0));
  AddLogLine(Format("frame %d/%d real %d/%d", VideoOutput::FrameCounter, nframe, h, R));
  int32_t t = 20 * h;
  if (LayoutInfo.AnimLeadIn) t = EasedTime(h, AnimationFPS);
  if (h == R) t = 20 * R;
  if (LayoutInfo.Blend) BlendBackgroundToOriginal(h, R);
  // A later frame of the run drawn from the same memory, with no write in between and no other step
  // drawn since, draws from the pixels of the last: no need to compare the whole background again.
  const TBitmap32& b = AnimationBackground;
  TDrawnBackground& d = DrawnBackground;
  const bool unchanged = d.Frame != 0 && n > d.Frame && d.Bits == b.Bits() && d.Width == b.Width() &&
                         d.Height == b.Height() && d.Writes == BackgroundWrites && d.Generation == CutGeneration;
  DrawStep(AnimationCanvas, b, t, 20 * R, LayoutInfo.AnimProduction ? 2 : 1,
           unchanged ? TBackgroundKnown::Unchanged : TBackgroundKnown::Changed);
  d = TDrawnBackground{b.Bits(), b.Width(), b.Height(), BackgroundWrites, CutGeneration, n};
  // The frame changes hands instead of being copied: the canvas takes the old frame's memory and
  // draws the next frame over all of it.
  std::swap(VideoInput::FrameBitmap, AnimationCanvas);
  TBitmap32& frame = VideoInput::FrameBitmap;
  Parallel::ForBands(frame.Height(), 64, [&frame](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
      TColor32* row = frame.ScanLine(y);
      for (int32_t x = 0; x < frame.Width(); ++x) row[x] |= 0xFF000000u;
    }
  });
  ProcessMessages();
}

void DrawAnimationOutputFrame(int32_t frameCounter, TBitmap32& canvas) {
  if (frameCounter == 1 || (LeadInFrames <= frameCounter && frameCounter <= nframe - LeadOutFrames))
    RenderAnimationFrame(frameCounter);
  const TBitmap32& frame = VideoInput::FrameBitmap;
  if (frame.Width() != canvas.Width() || frame.Height() != canvas.Height()) {
    frame.DrawTo(canvas, 0, 0);
    return;
  }
  // The whole frame, in bands: one thread alone would hold the next frame back.
  Parallel::ForBands(frame.Height(), 64, [&](int32_t from, int32_t to) {
    std::memcpy(canvas.ScanLine(from), frame.ScanLine(from), size_t(to - from) * size_t(frame.Width()) * sizeof(TColor32));
  });
}

bool StartAnimationEncoding() {
  if (!InitAnimation()) return false;
  bgo = true;
  Form().AnimationMode = true;
  VideoOutput::DrawAnimationFrame = DrawAnimationOutputFrame;
  VideoOutput::FreeAnimationRunPictures = FreeRunPictures;
  VideoOutput::InitiateFFDecoder();
  return true;
}

}  // namespace Animations
