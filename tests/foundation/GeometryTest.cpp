// The grid that the controls give, and the refusal of a grid too large for a run.
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SizeCase {
  const char* name;
  TGridControls controls;
  int32_t xcells, ycells;
  bool tooLarge;
};
class GridSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GridSize, CellsCountedBeyondThirtyTwoBits) {
  const SizeCase& c = GetParam();
  const TGridGeometry g = GridGeometry(c.controls);
  EXPECT_EQ(g.XCells, c.xcells);
  EXPECT_EQ(g.YCells, c.ycells);
  EXPECT_EQ(g.TooLarge, c.tooLarge);
  EXPECT_GE(g.xpix, 0);
  EXPECT_GE(g.ypix, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridSize,
    ::testing::Values(
        // 24 x 800 / 1200 = 16 rows.
        SizeCase{.name = "UsualGrid",
                 .controls = {.CellSize = 36, .Amount = 24, .SourceWidth = 1200, .SourceHeight = 800},
                 .xcells = 24, .ycells = 16, .tooLarge = false},
        // G = 4: 400 across, 400 x 500000 / 16 = 12.5 million down, 5 000 000 000 cells (705 032 704
        // once wrapped to 32 bits).
        SizeCase{.name = "NarrowTallSource",
                 .controls = {.CellSize = 36, .Amount = 100, .Density = 100, .Random = true,
                              .SourceWidth = 16, .SourceHeight = 500000},
                 .xcells = 400, .ycells = 12500000, .tooLarge = true},
        // 4 x 2 500 000 cells are exactly the most a run takes on; one row more is refused.
        SizeCase{.name = "TenMillionCells",
                 .controls = {.CellSize = 36, .Amount = 4, .SourceWidth = 16, .SourceHeight = 10000000},
                 .xcells = 4, .ycells = 2500000, .tooLarge = false},
        SizeCase{.name = "OneRowMore",
                 .controls = {.CellSize = 36, .Amount = 4, .SourceWidth = 16, .SourceHeight = 10000004},
                 .xcells = 4, .ycells = 2500001, .tooLarge = true},
        // The video grid over its output picture is held to the same limit.
        SizeCase{.name = "VideoOutputOneRowMore",
                 .controls = {.Amount = 4, .SourceWidth = 16, .SourceHeight = 10000004, .FitOutput = true},
                 .xcells = 4, .ycells = 2500001, .tooLarge = true},
        // Without a picture there are no rows, and nothing to refuse.
        SizeCase{.name = "NoSource", .controls = {.CellSize = 36, .Amount = 100}, .xcells = 100, .ycells = 0,
                 .tooLarge = false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridSize, ApplyingAGridTooLargeMarksItForTheEngines) {
  TGridControls c{.CellSize = 36, .Amount = 100, .Density = 100, .Random = true, .SourceWidth = 16,
                  .SourceHeight = 500000};
  ApplyGridGeometry(GridGeometry(c));
  EXPECT_TRUE(GridOversized);
  EXPECT_EQ(XCells, 400);
  EXPECT_EQ(YCells, 12500000);
  c.SourceHeight = 800;  // 400 x 20000 cells: 8 million
  ApplyGridGeometry(GridGeometry(c));
  EXPECT_FALSE(GridOversized);
  EXPECT_EQ(YCells, 20000);
}

}  // namespace
