// Work in bands on worker threads: every item once, the same pictures for any number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Parallel.h"
#include "platform/PlatformState.h"

namespace {

// threads is written to Parallel::Threads, and the case names treat 0 as all threads.
struct BandCase {
  const char* name;
  int32_t count, minBand, threads;
};
class ParallelBands : public ::testing::TestWithParam<BandCase> {
 protected:
  // Resetting before and after keeps one case's Parallel::Threads from carrying into the next
  // test.
  void SetUp() override { ResetPlatformState(); }
  void TearDown() override { ResetPlatformState(); }
};

// The counters are atomic because bands may run on different threads at once. Counting instead of
// setting a flag catches an item handed out twice, and ASSERT_LT rejects empty bands.
TEST_P(ParallelBands, EveryItemExactlyOnce) {
  const BandCase c = GetParam();
  Parallel::Threads = c.threads;
  std::vector<std::atomic<int32_t>> seen(size_t(c.count));
  Parallel::ForBands(c.count, c.minBand, [&](int32_t from, int32_t to) {
    ASSERT_LT(from, to);
    for (int32_t i = from; i < to; ++i) seen[size_t(i)].fetch_add(1);
  });
  for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << "item " << i;
}

// Edge cases include zero items, where every check loop is empty, and a minBand of 100 over only
// 10 items.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelBands,
    ::testing::Values(BandCase{"one_item", 1, 1, 0}, BandCase{"fewer_items_than_threads", 5, 1, 8},
                      BandCase{"thousand_items_all_threads", 1000, 1, 0},
                      BandCase{"thousand_items_three_threads", 1000, 7, 3},
                      BandCase{"thousand_items_one_thread", 1000, 1, 1},
                      BandCase{"bands_larger_than_the_range", 10, 100, 0}, BandCase{"nothing", 0, 1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Each of the 64 outer items runs an inner call over 0..99, which sums to 4950, so the total must
// be 64 * 4950 = 316800. Any inner item skipped or repeated changes that sum.
TEST(ParallelBandsNesting, ABandThatAsksForBandsDoesTheWorkItself) {
  ResetPlatformState();
  std::atomic<int64_t> sum{0};
  Parallel::ForBands(64, 1, [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
      Parallel::ForBands(100, 1, [&](int32_t a, int32_t b) {
        for (int32_t k = a; k < b; ++k) sum += k;
      });
  });
  EXPECT_EQ(sum.load(), 64 * 4950);
}

// Only the band containing item 50 throws. A second call over 100 items must still count all 100,
// so the workers have to accept new work after the failure.
TEST(ParallelBandsFailure, AnExceptionOfABandReachesTheCaller) {
  ResetPlatformState();
  EXPECT_THROW(Parallel::ForBands(100, 1,
                                  [](int32_t from, int32_t to) {
                                    if (from <= 50 && 50 < to) throw std::runtime_error("band failed");
                                  }),
               std::runtime_error);
  // The workers are free again afterwards.
  std::atomic<int32_t> items{0};
  Parallel::ForBands(100, 1, [&](int32_t from, int32_t to) { items += to - from; });
  EXPECT_EQ(items.load(), 100);
}

// Calls made from several threads at once (a movie's reader, its worker and the run) share the
// workers: each call gets every one of its own items, once.
TEST(ParallelBandsCallers, CallsFromSeveralThreadsAtOnceEachDoAllTheirItems) {
  // Four threads each make 200 calls over 257 items, with minBand cycling from 1 to 5. Each thread
  // writes only its own slot of wrong, so wrong needs no lock.
  ResetPlatformState();
  constexpr int32_t kCallers = 4, kCalls = 200, kItems = 257;
  std::vector<std::thread> callers;
  std::vector<int32_t> wrong(kCallers, 0);
  for (int32_t t = 0; t < kCallers; ++t)
    callers.emplace_back([t, &wrong] {
      for (int32_t call = 0; call < kCalls; ++call) {
        std::vector<std::atomic<int32_t>> seen(static_cast<size_t>(kItems));
        Parallel::ForBands(kItems, 1 + call % 5, [&](int32_t from, int32_t to) {
          for (int32_t i = from; i < to; ++i) seen[size_t(i)].fetch_add(1);
        });
        for (const auto& s : seen) wrong[size_t(t)] += s.load() != 1;
      }
    });
  for (auto& c : callers) c.join();
  for (int32_t t = 0; t < kCallers; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "caller " << t;
}

// A picture with detail everywhere, large enough to be cut into bands.
TBitmap32 Detailed(int32_t w, int32_t h) {
  // Every channel varies with x and y, and alpha stays between 128 and 255, so blending and
  // filtering both meet real detail.
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel(x, y, Color32(uint8_t((x * 7 + y * 3) & 255), uint8_t((x * y) & 255), uint8_t((x ^ y) & 255),
                               uint8_t(128 + ((x + y) & 127))));
  return b;
}

// Compares the size and then every pixel exactly. With no tolerance, the runs must be
// bit-identical.
bool Same(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

struct PictureCase {
  const char* name;
  TResamplerKind kind;
  int32_t w, h;  // target size of the 640 x 360 picture
};
class ParallelPictures : public ::testing::TestWithParam<PictureCase> {
 protected:
  void TearDown() override { ResetPlatformState(); }
};

// Runs with 1, 3 and 0 threads and compares each later run to the one-thread run. The stretch
// target is shifted 5 pixels left, so the draw is clipped at the canvas edge.
TEST_P(ParallelPictures, TheSameForAnyNumberOfThreads) {
  const PictureCase c = GetParam();
  const TBitmap32 source = Detailed(640, 360);
  std::vector<TBitmap32> resampled, stretched, blurred;
  for (int32_t threads : {1, 3, 0}) {
    Parallel::Threads = threads;
    resampled.push_back(Bitmap32Ops::Resample(source, c.w, c.h, c.kind));
    TBitmap32 onto(c.w + 20, c.h + 10, Color32(10, 20, 30, 255));
    source.StretchDrawTo(onto, TRect{-5, 3, c.w - 5, c.h + 3}, c.kind, TDrawMode::dmBlend, 200);
    stretched.push_back(onto);
    TBitmap32 blur = resampled.back();
    Bitmap32Ops::GaussianBlur(blur, 6);
    blurred.push_back(blur);
  }
  for (size_t k = 1; k < resampled.size(); ++k) {
    EXPECT_TRUE(Same(resampled[0], resampled[k])) << "resampled, run " << k;
    EXPECT_TRUE(Same(stretched[0], stretched[k])) << "stretched, run " << k;
    EXPECT_TRUE(Same(blurred[0], blurred[k])) << "blurred, run " << k;
  }
}

// Target sizes range from enlarging 640 x 360 to 1111 x 777 down to shrinking it to 48 x 27.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParallelPictures,
    ::testing::Values(PictureCase{"linear_enlarged", TResamplerKind::Linear, 1111, 777},
                      PictureCase{"lanczos_to_a_few_cells", TResamplerKind::Lanczos, 48, 27},
                      PictureCase{"lanczos_slightly_smaller", TResamplerKind::Lanczos, 600, 350},
                      PictureCase{"box_halved", TResamplerKind::Box, 320, 180},
                      PictureCase{"draft_shrunk", TResamplerKind::Draft, 213, 97}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
