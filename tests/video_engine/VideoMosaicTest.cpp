// The video still mosaic: a whole run on a five-tile library of flat-colour pictures, the optimisers
// that walk twice the draw pool, and the colour passes over the finished picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoEngineTestSupport.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoLayout.h"

namespace {

using namespace VideoEngineTest;
using EngineTest::Rgb;

struct MethodCase {
  const char* name;
  int32_t method;
  const char* log;  // a line the method's optimiser writes ("" for none)
};

class VideoMosaicMethods : public VideoMosaicRun, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(VideoMosaicMethods, EveryCellShowsALibraryTile) {
  const MethodCase& row = GetParam();
  Run(row.method, 2);
  const TBitmap32& result = form_->Viewer32->Picture;
  ASSERT_EQ(result.Width(), 320);
  ASSERT_EQ(result.Height(), 160);
  EXPECT_TRUE(form_->MosaicReady);
  ASSERT_EQ(LayoutCopy.size(), 33u);
  for (int32_t n = 1; n <= 32; ++n) {
    const int32_t t = LayoutCopy[size_t(n)];
    ASSERT_GE(t, 1) << "cell " << n;
    ASSERT_LE(t, 5) << "cell " << n;
    EXPECT_EQ(Candidates[0][n], t) << "row 0 holds the placed tile";
    EXPECT_EQ(CellCentre(n), ToColour(kColours[size_t(t) - 1])) << "cell " << n << " shows tile " << t;
  }
  if (*row.log) {
    EXPECT_TRUE(LogHas(row.log)) << row.log;
  }
  EXPECT_TRUE(CellEditReady);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoMosaicMethods,
    ::testing::Values(MethodCase{"NoOptimiser", 0, ""},
                      MethodCase{"NeighbourDuplicates", 1, "Optimization engine 1 used"},
                      MethodCase{"SpreadDuplicates", 2, "Optimization engine 2 used"},
                      MethodCase{"UseAllTiles", 3, "Number of used pictures: 5/5"},
                      // 32 cells, 5 tiles: the random order of 1..32 wraps round the library.
                      MethodCase{"FullRandomisationWraps", 4, "Full randomization engine used"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST_F(VideoMosaicRun, DistOneDrawsFromTheTwoBestTiles) {
  Run(0, 1);
  // Column c is near tile SourceTile(c) (+10 in every channel); the runner-up by the channel
  // distances of kColours: red 150 to yellow, green 210 to yellow, blue 250 to gray, yellow 210 to
  // red, gray 230 to yellow.
  const int32_t secondBest[6] = {0, 4, 4, 5, 1, 4};
  std::set<int32_t> seen[9];
  for (int32_t n = 1; n <= 32; ++n) {
    const int32_t column = (n - 1) / YCells + 1;
    seen[column].insert(LayoutCopy[size_t(n)]);
  }
  for (int32_t c = 1; c <= 8; ++c) {
    const int32_t best = SourceTile(c);
    for (const int32_t t : seen[c])
      EXPECT_TRUE(t == best || t == secondBest[best]) << "column " << c << " got tile " << t;
  }
  EXPECT_EQ(VideoEngine::TopX, 2);
}

TEST_F(VideoMosaicRun, BlendAtFullStrengthGivesTheBlurredSource) {
  form_->CBBlend->SetChecked(true);
  form_->BlendBar->SetPosition(100);
  form_->BlurBar->SetPosition(0);
  form_->ResizeQCombo->SetItemIndex(0);  // draft: the source is drawn stretched, unblurred at radius 0
  Run(1, 3);
  const TBitmap32& result = form_->Viewer32->Picture;
  for (int32_t c = 1; c <= 8; ++c) {
    const Rgb k = kColours[size_t(SourceTile(c)) - 1];
    EXPECT_EQ(result.Pixel((c - 1) * 40 + 20, 80), Color32(uint8_t(k.r + 10), uint8_t(k.g + 10), uint8_t(k.b + 10)))
        << "column " << c;
  }
}

TEST_F(VideoMosaicRun, TransparentCellsStayEmpty) {
  // Method 3 with a library smaller than twice the pool: the empty cells' rows read 0 everywhere.
  WorkBitmap.FillRect(Rect(0, 0, 320, 80), 0x00FFFFFFu);
  Run(3, 9);
  EXPECT_EQ(VideoEngine::TopX, 5);
  for (int32_t n = 1; n <= 32; ++n) {
    const bool top = (n - 1) % YCells < 2;
    if (top) {
      EXPECT_EQ(LayoutCopy[size_t(n)], 0) << "cell " << n;
      for (int32_t r = 1; r <= 2 * VideoEngine::TopX; ++r) EXPECT_EQ(Candidates[r][n], 0) << "cell " << n;
    } else {
      EXPECT_GE(LayoutCopy[size_t(n)], 1) << "cell " << n;
    }
  }
}

// ---- Optimisers on a hand-made candidate table ----

class VideoOptimisers : public VideoMosaicRun {
 protected:
  // XCells x YCells cells; column n holds rows[n - 1] (rows 1..).
  void Table(int32_t xcells, int32_t ycells, const std::vector<std::vector<int32_t>>& rows) {
    XCells = xcells;
    YCells = ycells;
    std::vector<int32_t> lengths(size_t(xcells * ycells) + 1, 0);
    for (size_t n = 1; n < lengths.size(); ++n) lengths[n] = int32_t(rows[n - 1].size());
    Candidates.SetShape(LibraryIO::TileCount + 1, lengths);
    for (int32_t n = 1; n <= xcells * ycells; ++n) {
      for (size_t r = 0; r < rows[size_t(n) - 1].size(); ++r) Candidates[int32_t(r) + 1][n] = rows[size_t(n) - 1][r];
      Candidates[0][n] = 1;
    }
  }
};

TEST_F(VideoOptimisers, UseAllTilesLooksPastThePoolToTwiceItsDepth) {
  // TopX 1: every cell draws row 1 (tile 1); the unused tiles 2..5 sit in row 2 only.
  VideoEngine::TopX = 1;
  Table(3, 2, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 2}, {1, 2}});
  std::vector<int32_t> tiles(7, 0);
  RandSeed = 99;
  VideoEngine::UseAllTilesFromCurrentSeed(tiles);
  std::set<int32_t> used;
  for (int32_t n = 1; n <= 6; ++n) {
    used.insert(tiles[size_t(n)]);
    EXPECT_EQ(tiles[size_t(n)], Candidates[Candidates[0][n]][n]) << "cell " << n;
  }
  EXPECT_EQ(used, (std::set<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(LogHas("Number of used pictures: 5/5"));
  // Four cells moved to row 2, two kept row 1: (4 x 2 + 2 x 1) / 6.
  EXPECT_TRUE(LogHas("Distance from optimum: 1.67"));
}

TEST_F(VideoOptimisers, UseAllTilesStaysWithinASmallTable) {
  // Method 3 on a three-tile library: TopX is the whole library and 2 x TopX rows do not exist.
  EngineTest::MakeFlatLibrary({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}});
  VideoEngine::TopX = 3;
  Table(2, 2, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {}});
  std::vector<int32_t> tiles(5, 0);
  RandSeed = 5;
  VideoEngine::UseAllTilesFromCurrentSeed(tiles);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_TRUE(tiles[size_t(n)] >= 1 && tiles[size_t(n)] <= 3);
  EXPECT_EQ(tiles[4], 0) << "an empty cell keeps no tile";
  EXPECT_TRUE(LogHas("Number of used pictures: 3/3"));
}

TEST_F(VideoOptimisers, RandomPermutationIsAnOrderOfTheCells) {
  XCells = 4;
  YCells = 3;
  std::vector<int32_t> list;
  RandSeed = 1;
  VideoEngine::RandomPermutation(list);
  ASSERT_EQ(list.size(), 13u);
  std::vector<int32_t> sorted(list.begin() + 1, list.end());
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(sorted[size_t(i)], i + 1);
  EXPECT_NE(std::vector<int32_t>(list.begin() + 1, list.end()), std::vector<int32_t>(sorted)) << "not shuffled";
  EXPECT_TRUE(LogHas("Full randomization engine used"));
}

TEST_F(VideoOptimisers, SpreadDuplicatesMovesPastThePool) {
  // 3 x 3 cells all on tile 1 with TopX 1: only rows 2 offer another tile. The photo walk stops at
  // row TopX; the video walk reaches row 2 x TopX.
  VideoEngine::TopX = 1;
  Table(3, 3, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 2}});
  std::vector<int32_t> tiles(10, 1);
  RandSeed = 3;
  VideoEngine::SpreadDuplicates(tiles);
  int32_t moved = 0;
  for (int32_t n = 1; n <= 9; ++n) {
    EXPECT_EQ(tiles[size_t(n)], Candidates[Candidates[0][n]][n]);
    moved += tiles[size_t(n)] != 1;
  }
  EXPECT_GT(moved, 0);
}

// ---- Colour passes ----

struct BlendCase {
  const char* name;
  int32_t pct;
  TColor32 mosaic, source, expected;
};

class VideoBlend : public VideoMosaicRun, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(VideoBlend, MosaicOverSourceWithMasterAlpha) {
  const BlendCase& row = GetParam();
  BlendPct = row.pct;
  TBitmap32 mosaic(3, 2, row.mosaic), source(3, 2, row.source);
  VideoEngine::BlendWithSource(source, mosaic);
  EXPECT_EQ(mosaic.Pixel(0, 0), row.expected);
  EXPECT_EQ(mosaic.Pixel(2, 1), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoBlend,
    ::testing::Values(BlendCase{"NoneKeepsMosaic", 0, 0xFF204060u, 0xFFA0C0E0u, 0xFF204060u},
                      BlendCase{"FullGivesSource", 100, 0xFF204060u, 0xFFA0C0E0u, 0xFFA0C0E0u},
                      // M = round(255 - 127.5) = 128: 0 + 200 x 127 / 255 = 99.6 -> 100 in each channel.
                      BlendCase{"HalfMixes", 50, 0xFF000000u, 0xFFC8C8C8u, 0xFF646464u}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(VideoMosaicRun, ColorizeKeepsTheMosaicLightnessWithUseLum) {
  ColorizePct = 100;  // c = 255: the mix is the blurred source itself
  ColBlurRadius = 1;
  ColBlurScaled = 1;
  TBitmap32 source(4, 4, Color32(255, 0, 0)), mosaic(4, 4, Color32(128, 128, 128));
  VideoLayout::LayoutInfo.UseLum = true;
  VideoEngine::ColorizeMosaic(source, mosaic);
  // Hue 0 and saturation 1 of red with the lightness 128/255 of the gray: (255, 1, 1).
  EXPECT_EQ(mosaic.Pixel(1, 1), Color32(255, 1, 1));

  TBitmap32 plain(4, 4, Color32(128, 128, 128));
  VideoLayout::LayoutInfo.UseLum = false;
  VideoEngine::ColorizeMosaic(source, plain);
  EXPECT_EQ(plain.Pixel(1, 1), Color32(255, 0, 0));
}

TEST_F(VideoMosaicRun, ColorizeTakesTheLowerAlpha) {
  ColorizePct = 0;  // the colours stay the mosaic's
  ColBlurRadius = 2;
  ColBlurScaled = 2;
  TBitmap32 source(4, 4, Color32(10, 20, 30, 60)), mosaic(4, 4, Color32(90, 80, 70, 200));
  VideoEngine::ColorizeMosaic(source, mosaic);
  EXPECT_EQ(mosaic.Pixel(2, 2), Color32(90, 80, 70, 60));
}

}  // namespace
