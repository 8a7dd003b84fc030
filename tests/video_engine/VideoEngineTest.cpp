// The video engine's grid: cells from the output video size and the quality controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/Vcl.h"
#include "video_engine/VideoEngine.h"
#include "tests/video_engine/VideoEngineTestSupport.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"

namespace {

// Each test gets a fresh engine state and its own installed form with logging on; TearDown
// uninstalls the form before the fixture destroys form_, so the engine never keeps a pointer to a
// deleted form.
class VideoEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset first, so globals such as XCells, TopX or CellFlipped left by an earlier test cannot
    // leak into this one.
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    // Without logging nothing reaches LogBook, and LogLine would return "" for every prefix.
    form_->LogEnabled = true;
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  // The last log line holding prefix, from the prefix on ("" when none).
  std::string LogLine(const std::string& prefix) const {
    std::string found;
    // Every line is scanned and a later match overwrites an earlier one, so only the newest line
    // with the prefix counts.
    for (const auto& line : form_->LogBook->Lines())
      if (line.find(prefix) != std::string::npos) found = line.substr(line.find(prefix));
    return found;
  }
  std::unique_ptr<TVideoFormBase> form_;
};

// The first five numbers are inputs (output size, AmountBar, ShapeBar); the rest are the expected
// grid globals and the log line.
struct GridCase {
  const char* name;
  int32_t vidw, vidh, amount, shape;
  int32_t xcells, ycells, cellWidth, cellHeight, xpix, ypix;
  const char* log;
};

class VideoGrid : public VideoEngineFixture, public ::testing::WithParamInterface<GridCase> {};

// SetMosaicGeometry reads the size and both bars from the installed form and writes the grid to
// the globals checked below.
TEST_P(VideoGrid, CellsFromTheVideoSize) {
  const GridCase& row = GetParam();
  form_->vidw = row.vidw;
  form_->vidh = row.vidh;
  form_->AmountBar->SetPosition(row.amount);
  form_->ShapeBar->SetPosition(row.shape);
  VideoEngine::SetMosaicGeometry();
  EXPECT_EQ(XCells, row.xcells);
  EXPECT_EQ(YCells, row.ycells);
  EXPECT_EQ(CellWidth, row.cellWidth);
  EXPECT_EQ(CellHeight, row.cellHeight);
  EXPECT_EQ(xpix, row.xpix);
  EXPECT_EQ(ypix, row.ypix);
  // The log line gives cells, cell size, the covered size and the requested size: for 1280 x 720
  // that is 30 x 43 = 1290 wide and 17 x 42 = 714 high.
  EXPECT_EQ(LogLine("size: "), row.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoGrid,
    ::testing::Values(
        // 48 x 1080 / 1920 = 27 rows; 1920 / 48 = 40 and 1080 / 27 = 40.
        GridCase{"FullHdSquareCells", 1920, 1080, 48, 100, 48, 27, 40, 40, 1920, 1080,
                 "size: 48,27 40,40 1920,1080 1920,1080"},
        // 30 x 720 / 1280 = 16.875 -> 17 rows; 1280 / 30 = 42.67 -> 43; 720 / 17 = 42.35 -> 42.
        GridCase{"HdCellsRoundedAway", 1280, 720, 30, 100, 30, 17, 43, 42, 1290, 714,
                 "size: 30,17 43,42 1290,714 1280,720"},
        // Cells twice as tall as wide: 27 x 0.5 = 13.5 -> 14 rows (halves to even); 1080 / 14 = 77.1 -> 77.
        GridCase{"TallCellsHalveToEven", 1920, 1080, 48, 50, 48, 14, 40, 77, 1920, 1078,
                 "size: 48,14 40,77 1920,1078 1920,1080"},
        // 4 x 16 / 8192 rounds to no row; one row of 2048 x 16 cells instead.
        GridCase{"WideOutputKeepsOneRow", 8192, 16, 4, 100, 4, 1, 2048, 16, 8192, 16,
                 "size: 4,1 2048,16 8192,16 8192,16"}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// method, dist, q, tileCount, shape and preBlur are set before the geometry runs; topX, tolerance
// and colBlurScaled are what it must derive.
struct ControlCase {
  const char* name;
  int32_t method, dist, q, tileCount, shape, preBlur;
  int32_t topX, tolerance, colBlurScaled;
};

class VideoGridControls : public VideoEngineFixture, public ::testing::WithParamInterface<ControlCase> {};

// The blend, colour and blur bars stay at 30, 70 and 5 in every row, and must pass through
// unchanged while the other controls vary.
TEST_P(VideoGridControls, PoolAndColourPass) {
  const ControlCase& row = GetParam();
  form_->vidw = 1920;
  form_->vidh = 1080;
  form_->MethodCombo->SetItemIndex(row.method);
  form_->DistBar->SetPosition(row.dist);
  form_->QBar->SetPosition(row.q);
  form_->ShapeBar->SetPosition(row.shape);
  form_->PreBlurBar->SetPosition(row.preBlur);
  form_->BlendBar->SetPosition(30);
  form_->ColBar->SetPosition(70);
  form_->BlurBar->SetPosition(5);
  // Set before SetMosaicGeometry, since method 3 takes TopX from the library size (37 in that
  // row).
  LibraryIO::TileCount = row.tileCount;
  VideoEngine::SetMosaicGeometry();
  EXPECT_EQ(VideoEngine::MatchMethod, row.method);
  EXPECT_EQ(VideoEngine::TopX, row.topX);
  EXPECT_EQ(VideoEngine::BrightnessTolerance, row.tolerance);
  EXPECT_EQ(ColBlurScaled, row.colBlurScaled);
  EXPECT_EQ(ColBlurRadius, row.preBlur);
  EXPECT_EQ(BlendPct, 30);
  EXPECT_EQ(ColorizePct, 70);
  EXPECT_EQ(Engine::BlendBlurRadius, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoGridControls,
    ::testing::Values(
        // TopX = 2 x DistBar: DistBar 1 draws from the two best tiles. 1.0 x 6 = 6.
        ControlCase{"DistOneTwoBest", 1, 1, 8, 500, 100, 6, 2, 8, 6},
        ControlCase{"DistNineEighteen", 0, 9, 2, 500, 100, 6, 18, 2, 6},
        // Method 3 takes the whole library. 2.0 x 11 = 22.
        ControlCase{"MethodThreeWholeLibrary", 3, 4, 10, 37, 200, 11, 37, 10, 22},
        // 0.25 x 1 rounds to 0: kept at 1 so the colour pass never shrinks to nothing.
        ControlCase{"NarrowCellsBlurKeptAtOne", 2, 3, 5, 500, 25, 1, 6, 5, 1}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST_F(VideoEngineFixture, BackColourFromTheShapeBrush) {
  form_->vidw = 640;
  form_->vidh = 480;
  form_->BackShape->SetBrushColor(0x00336699);  // BGR: blue 0x33, green 0x66, red 0x99
  VideoEngine::SetMosaicGeometry();
  // The brush holds blue in its low byte, so the colour comes out with red and blue swapped back:
  // red 0x99, blue 0x33.
  EXPECT_EQ(form_->BackColour, Color32(0x99, 0x66, 0x33));
}


// ---- Paste and statistics ----

struct VideoPasteCase {
  const char* name;
  TColor32 tile, canvas, expected;
};

class VideoPaste : public VideoEngineFixture, public ::testing::WithParamInterface<VideoPasteCase> {};

// Each row pastes a 2 x 2 tile of one colour onto a 4 x 4 canvas of another and checks the pixels
// inside and outside the rectangle.
TEST_P(VideoPaste, OnePixelWithoutMask) {
  const VideoPasteCase& row = GetParam();
  // The photo program's mask and overlay switches do not reach the video paste.
  form_->MaskMode = true;
  // OverlayMode is a global, so it is switched off again right after the paste instead of being
  // left for later tests.
  OverlayMode = true;
  TBitmap32 canvas(4, 4, row.canvas), tile(2, 2, row.tile);
  // Rect(1, 1, 3, 3) covers pixels 1 and 2 on each axis, which the 2 x 2 tile fills exactly; (0,
  // 0) and (3, 3) lie outside.
  VideoEngine::PasteTile(canvas, tile, Rect(1, 1, 3, 3));
  OverlayMode = false;
  EXPECT_EQ(canvas.Pixel(1, 1), row.expected);
  EXPECT_EQ(canvas.Pixel(2, 2), row.expected);
  EXPECT_EQ(canvas.Pixel(0, 0), row.canvas) << "outside the rectangle";
  EXPECT_EQ(canvas.Pixel(3, 3), row.canvas);
  EXPECT_EQ(tile.Pixel(0, 0), row.tile) << "the tile is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoPaste,
    ::testing::Values(VideoPasteCase{"OpaqueReplaces", 0xFF102030u, 0xFFFFFFFFu, 0xFF102030u},
                      VideoPasteCase{"TransparentKeepsCanvas", 0x00102030u, 0xFF405060u, 0xFF405060u},
                      // Any alpha but 0 is copied as it is, not blended.
                      VideoPasteCase{"HalfAlphaCopiedNotBlended", 0x80102030u, 0xFFFFFFFFu, 0x80102030u}),
    [](const ::testing::TestParamInfo<VideoPasteCase>& info) { return std::string(info.param.name); });

TEST_F(VideoEngineFixture, PasteTileIsClippedToTheCanvas) {
  TBitmap32 canvas(10, 10, clWhite32), tile(6, 6, clBlack32);
  // The 6 x 6 rectangle sticks out three pixels left of and three below the 10 x 10 canvas, so
  // only its upper-right quarter lands and column 3 stays white.
  VideoEngine::PasteTile(canvas, tile, Rect(-3, 7, 3, 13));
  int32_t black = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) black += canvas.Pixel(x, y) == clBlack32;
  EXPECT_EQ(black, 3 * 3) << "columns 0..2 of rows 7..9";
  EXPECT_EQ(canvas.Pixel(0, 7), clBlack32);
  EXPECT_EQ(canvas.Pixel(2, 9), clBlack32);
  EXPECT_EQ(canvas.Pixel(3, 9), clWhite32);
}

TEST_F(VideoEngineFixture, LibraryCoverageAndMirroredShareFromTheVideoTexts) {
  // The photo texts at 120 and 121 hold other words, so the expected captions show the statistics
  // are read from entries 344 and 345.
  InteractiveTexts.assign(601, "");
  InteractiveTexts[120] = "photo coverage";
  InteractiveTexts[121] = "photo flipped";
  InteractiveTexts[344] = "Library coverage";
  InteractiveTexts[345] = "Percentage flipped pictures";
  XCells = 2;
  YCells = 3;
  LibraryIO::TileCount = 10;
  // The expected 40% counts only tiles 1 to 4 of cells 1 to 6, not the 0 in front; the flips at
  // positions 1 and 4 give 2 of 6.
  const std::vector<int32_t> tiles = {0, 1, 2, 3, 4, 1, 2};  // 4 of the 10 tiles: 40%
  VideoEngine::CellFlipped = {0, 1, 0, 0, 1, 0, 0};          // 2 of 6 cells: 33.3%
  // The photo engine's flags are all zero, so a non-zero share can only come from
  // VideoEngine::CellFlipped.
  Engine::CellFlipped.assign(7, 0);
  VideoEngine::LogMosaicStatistics(tiles);
  InteractiveTexts.assign(351, "");
  // The coverage goes both to the form's label and to the log, with the percentage rounded to a
  // whole number there.
  EXPECT_EQ(form_->Label17->Caption(), "Library coverage: 40%");
  EXPECT_EQ(LogLine("Library coverage"), "Library coverage: 40%");
  EXPECT_EQ(LogLine("Percentage flipped pictures"), "Percentage flipped pictures: 33.3%");
}

}  // namespace
