/*
 * Tests the camera path module: a grid of key points (frame, horizontal and vertical position in
 * percent, zoom, remark), its validation with numbered error codes, and the per-frame paths built
 * from it. Every test shares the module's globals, so the fixture resets them and rebuilds the
 * grid before each one. Tests fill the grid and call ValidateKeyPoints first, which copies the
 * cells into PathPoints; only then do BuildLinearPath or BuildSmoothPath fill `frames`, whose rows
 * hold zoom, X and Y per frame. Further tests cover frame time text, path files in INI form,
 * centre cropping and drawn previews.
 */
#include "video_engine/CameraPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Texts.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoEngineState.h"
#include "tests/support/TestSupport.h"

namespace {

namespace CP = CameraPath;

using Row = std::vector<std::string>;  // frame, X, Y, zoom

// Keeps a drawing for a look when VANTRELL_PICTURES names a folder.
void Keep(const TBitmap32& picture, const std::string& name) {
  // Saving is a no-op unless the variable is set, so normal runs write no files; the picture goes
  // to the named folder as a PNG.
  if (const char* dir = std::getenv("VANTRELL_PICTURES"))
    Pictures::SavePicture(picture, std::string(dir) + "/" + name + ".png", TPictureFormat::Png);
}

// Fixture for the tests that touch the module's shared grid and path globals.
class CameraPathTest : public ::testing::Test {
 protected:
  // Order matters: the texts must exist before InitPathGrid, because the first row's remark is
  // read from text 325 when the grid is built.
  void SetUp() override {
    ResetVideoEngineState();
    // Sized to 601 so every index the module reads, up to 600, exists; entries not set below stay
    // empty.
    InteractiveTexts.assign(601, "");
    InteractiveTexts[323] = "Frame";
    InteractiveTexts[324] = "Remarks";
    InteractiveTexts[325] = "Start at frame center";
    InteractiveTexts[371] = "Frame must be > or = 1";
    InteractiveTexts[372] = "H-Position must be > or = 0";
    InteractiveTexts[373] = "V-Position must be > or = 0";
    InteractiveTexts[374] = "H-Position must be < or = 100";
    InteractiveTexts[375] = "V-Position must be < or = 100";
    InteractiveTexts[376] = "Duplicate frame number";
    InteractiveTexts[377] = "Frame order incorrect";
    InteractiveTexts[379] = "Frame number too high";
    InteractiveTexts[380] = "First frame must always be '1'";
    InteractiveTexts[381] = "Zoom must be > or = 100";
    InteractiveTexts[383] = "Not a number";
    InteractiveTexts[384] = "Zoom factor corrected";
    InteractiveTexts[393] = "Zoom must be < or = 10000";
    CP::InitPathGrid();
  }
  // The key points as the user would type them into the grid.
  static void SetKeyPoints(const std::vector<Row>& rows) {
    // Row 0 is the header, so n key points need n + 1 rows. The grid is only grown here, never
    // shrunk, so rows beyond the given ones keep whatever they held.
    CP::KeyPoints.SetRowCount(std::max(CP::KeyPoints.RowCount(), int32_t(rows.size()) + 1));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) CP::KeyPoints.SetCell(int32_t(c) + 1, int32_t(r) + 1, rows[r][c]);
    // ipad is the module's count of key points; setting it directly makes the grid contents count
    // without a validation pass.
    CP::ipad = int32_t(rows.size());
  }
  // Reads the grid cell at column col, row row, with row 0 the header.
  static std::string Cell(int32_t col, int32_t row) { return CP::KeyPoints.Cell(col, row); }
};

// ---- Table ----

TEST_F(CameraPathTest, GridStartsWithTheFrameCentre) {
  // A header plus ten rows; only row 1 holds a key point, the rest carry just their ID.
  EXPECT_EQ(CP::KeyPoints.RowCount(), 11);
  const Row header = {"ID", "Frame", "Hor", "Ver", "Zoom", "Remarks"};
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(Cell(c, 0), header[size_t(c)]);
  const Row first = {"1", "1", "50", "50", "100", "Start at frame center"};
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(Cell(c, 1), first[size_t(c)]);
  EXPECT_EQ(Cell(0, 10), "10");
  EXPECT_EQ(CP::KeyPoints.ColWidth(0), 36);
  EXPECT_EQ(CP::KeyPoints.ColWidth(3), 54);
  EXPECT_EQ(CP::KeyPoints.ColWidth(5), 286);
  // PathPoints is indexed [field][key point], with fields 1 to 4 matching the grid columns frame,
  // X, Y and zoom.
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(CP::PathPoints[4][1], 100);
}

// The Sync hook lets a view follow the grid: it fires once per real change and not for a rewrite
// with the same value or a column outside 0 to 5.
TEST_F(CameraPathTest, TheGridMirrorsEveryChangeThroughItsHook) {
  int syncs = 0;
  CP::KeyPoints.Sync = [&] { ++syncs; };
  CP::KeyPoints.SetCell(2, 1, "40");
  CP::KeyPoints.SetCell(2, 1, "40");  // no change, no sync
  CP::KeyPoints.SetCell(7, 1, "x");   // outside the table: ignored
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(Cell(7, 1), "");
  // Cleared so no later test calls a lambda that captures this test's local counter.
  CP::KeyPoints.Sync = nullptr;
}

// Arguments are the click position followed by sizes; at 500 x 300 the click (200, 150) lies at 40
// % across and 50 % down.
TEST_F(CameraPathTest, ClickPositionGivesPercentAndFittingZoom) {
  // 40 % of the width on the middle line: the window fits at 52 / 0.4.
  const CP::TClickPoint p = CP::KeyPointFromClick(200, 150, 500, 300, 500, 300);
  EXPECT_EQ(p.X, 40);
  EXPECT_EQ(p.Y, 50);
  EXPECT_EQ(p.Zoom, 130);
  // At the centre the nearest edge is half the width away: 52 / 0.5 = 104.
  EXPECT_EQ(CP::KeyPointFromClick(250, 150, 500, 300, 500, 300).Zoom, 104);
  // On the edge there is no room: a finite zoom, never a division by zero.
  EXPECT_EQ(CP::KeyPointFromClick(0, 150, 500, 300, 500, 300).Zoom, CP::MaxPathZoom);
  // y equal to the height 300 puts the click on the bottom edge.
  EXPECT_EQ(CP::KeyPointFromClick(250, 300, 500, 300, 500, 300).Zoom, CP::MaxPathZoom);
}

// mfr caps the frame a new key point may take.
TEST_F(CameraPathTest, AppendedKeyPointTakesItsFrameCappedByTheMovie) {
  CP::mfr = 40;
  // 2 x 24 asks for frame 48; with mfr 40 the row gets frame 40, and the zoom is the 130 of the
  // click example.
  ASSERT_TRUE(CP::AppendKeyPoint(2 * 24, CP::KeyPointFromClick(200, 150, 500, 300, 500, 300)));
  EXPECT_EQ(CP::ipad, 2);
  // The test expects the grid to report 10 rows after this one append.
  EXPECT_EQ(CP::KeyPoints.RowCount(), 10);
  EXPECT_EQ(Cell(1, 2), "40");
  EXPECT_EQ(Cell(4, 2), "130");
  // PathPoints[2][2] is the X of key point 2, which is also 40 here.
  EXPECT_EQ(CP::PathPoints[2][2], 40);
  EXPECT_EQ(CP::PathPoints[4][2], 130);
}

// Key point 1 plus 62 appends fills the table; the 64th append must fail and an insert must then
// change nothing.
TEST_F(CameraPathTest, TableHoldsAtMost63KeyPoints) {
  CP::mfr = 10000;
  // Each appended point gets frame i, so row i reads "i".
  for (int i = 2; i <= 63; ++i) ASSERT_TRUE(CP::AppendKeyPoint(i, CP::TClickPoint{50, 50, 100, 0.5f, 0.5f}));
  EXPECT_EQ(CP::ipad, 63);
  EXPECT_EQ(CP::KeyPoints.RowCount(), 64);
  EXPECT_FALSE(CP::AppendKeyPoint(64, CP::TClickPoint{50, 50, 100, 0.5f, 0.5f}));
  CP::SelectedPathRow = 5;
  // Mode 2 inserts a blank row; with the table full, row 5 keeps its frame "5".
  CP::EditKeyPointRows(2);
  EXPECT_EQ(CP::ipad, 63);
  EXPECT_EQ(Cell(1, 5), "5");
}

// Mode 2 of EditKeyPointRows inserts a blank row at the selection and moves the rows below down by
// one.
TEST_F(CameraPathTest, InsertTakesTheSelectedRowsPlaceButNeverTheFirst) {
  SetKeyPoints({{"1", "10", "10", "100"}, {"20", "20", "20", "100"}, {"30", "30", "30", "100"}});
  CP::SelectedPathRow = 2;
  CP::EditKeyPointRows(2);
  EXPECT_EQ(CP::ipad, 4);
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(Cell(1, 3), "20");
  EXPECT_EQ(Cell(1, 4), "30");
  // Selecting row 1 inserts at row 2 instead, so key point 1 stays first.
  CP::SelectedPathRow = 1;
  CP::EditKeyPointRows(2);
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(CP::ipad, 5);
}

// Mode 1 deletes the selected key point and moves the following rows up, leaving the former last
// row empty.
TEST_F(CameraPathTest, DeleteMovesTheRowsBelowUp) {
  SetKeyPoints({{"1", "10", "10", "100"}, {"20", "20", "20", "100"}, {"30", "30", "30", "100"}});
  CP::SelectedPathRow = 2;
  CP::EditKeyPointRows(1);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(Cell(1, 2), "30");
  EXPECT_EQ(Cell(1, 3), "");
  // A selection beyond the last key point removes the last one.
  CP::SelectedPathRow = 9;
  CP::EditKeyPointRows(1);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(Cell(1, 2), "");
  // With the header selected the first key point goes, never the header.
  CP::SelectedPathRow = 0;
  // Here ipad falls to 0: unlike the clear mode, delete can remove key point 1.
  CP::EditKeyPointRows(1);
  EXPECT_EQ(CP::ipad, 0);
  EXPECT_EQ(Cell(1, 0), "Frame");
  // A delete with no key points left keeps ipad at 0 and leaves the header intact.
  CP::EditKeyPointRows(1);
  EXPECT_EQ(CP::ipad, 0);
  EXPECT_EQ(Cell(0, 0), "ID");
}

// Mode 0 clears every key point after the first and restores the grid's 11 rows.
TEST_F(CameraPathTest, ClearKeepsOnlyTheFirstKeyPoint) {
  SetKeyPoints({{"1", "10", "10", "100"}, {"20", "20", "20", "100"}, {"30", "30", "30", "100"}});
  CP::EditKeyPointRows(0);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(2, 1), "10");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(Cell(1, 3), "");
  EXPECT_EQ(CP::KeyPoints.RowCount(), 11);
}

// ---- Validation ----

struct ValidationCase {
  // Used as the gtest case name, so it must be a valid identifier.
  const char* name;
  std::vector<Row> rows;
  // The movie's frame count, which caps the frame numbers.
  int32_t mfr;
  // Expected return of ValidateKeyPoints: 0 when valid, else the number of the first error.
  int16_t code;
  // Grid row whose remark is checked; 0 skips the check.
  int32_t remarkRow;
  std::string remark;
};
// Runs each ValidationCase on the shared fixture, so the texts and grid are set up first.
class Validation : public CameraPathTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, ReportsCodeAndRemark) {
  const ValidationCase& c = GetParam();
  SetKeyPoints(c.rows);
  CP::mfr = c.mfr;
  // 500 x 300 is the size ValidateKeyPoints uses to correct zooms whose window would cross the
  // frame edge.
  EXPECT_EQ(CP::ValidateKeyPoints(500, 300), c.code);
  if (c.remarkRow > 0) {
    EXPECT_EQ(Cell(5, c.remarkRow), c.remark);
  }
}

// Each code pairs with the remark text set in SetUp, for example code 1 with text 371 and code 13
// with text 383; codes 0 and 99 leave no remark to check here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        ValidationCase{.name = "SingleKeyPointIsValid", .rows = {{"1", "50", "50", "100"}}, .mfr = 0, .code = 0,
                       .remarkRow = 0, .remark = ""},
        ValidationCase{.name = "NoMovie",
                       .rows = {{"1", "50", "50", "100"}, {"20", "50", "50", "100"}},
                       .mfr = 0,
                       .code = 99,
                       .remarkRow = 0,
                       .remark = ""},
        ValidationCase{.name = "ValidPath",
                       .rows = {{"1", "50", "50", "100"}, {"20", "40", "60", "150"}},
                       .mfr = 100,
                       .code = 0,
                       .remarkRow = 2,
                       .remark = ""},
        ValidationCase{.name = "DuplicateFrameOnTheFirstOfTheTwo",
                       .rows = {{"1", "50", "50", "100"}, {"50", "50", "50", "100"}, {"50", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 6,
                       .remarkRow = 2,
                       .remark = "Duplicate frame number"},
        ValidationCase{.name = "FrameOrder",
                       .rows = {{"1", "50", "50", "100"}, {"60", "50", "50", "100"}, {"50", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 7,
                       .remarkRow = 3,
                       .remark = "Frame order incorrect"},
        ValidationCase{.name = "FirstFrameNotOne",
                       .rows = {{"5", "50", "50", "100"}, {"60", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 10,
                       .remarkRow = 1,
                       .remark = "First frame must always be '1'"},
        ValidationCase{.name = "NotANumber",
                       .rows = {{"1", "50", "50", "100"}, {"2x", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 13,
                       .remarkRow = 2,
                       .remark = "Not a number"},
        ValidationCase{.name = "HexadecimalIsNotADecimalNumber",
                       .rows = {{"1", "50", "50", "100"}, {"$10", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 13,
                       .remarkRow = 2,
                       .remark = "Not a number"},
        ValidationCase{.name = "EmptyCell",
                       .rows = {{"1", "50", "50", "100"}, {"20", "", "50", "100"}},
                       .mfr = 100,
                       .code = 13,
                       .remarkRow = 2,
                       .remark = "Not a number"},
        ValidationCase{.name = "NegativeFrame",
                       .rows = {{"1", "50", "50", "100"}, {"-3", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 1,
                       .remarkRow = 2,
                       .remark = "Frame must be > or = 1"},
        ValidationCase{.name = "HorizontalBeyond100",
                       .rows = {{"1", "50", "50", "100"}, {"20", "101", "50", "100"}},
                       .mfr = 100,
                       .code = 4,
                       .remarkRow = 2,
                       .remark = "H-Position must be < or = 100"},
        ValidationCase{.name = "VerticalBelow0",
                       .rows = {{"1", "50", "50", "100"}, {"20", "50", "-1", "100"}},
                       .mfr = 100,
                       .code = 3,
                       .remarkRow = 2,
                       .remark = "V-Position must be > or = 0"},
        ValidationCase{.name = "FrameBeyondTheMovie",
                       .rows = {{"1", "50", "50", "100"}, {"101", "50", "50", "100"}},
                       .mfr = 100,
                       .code = 9,
                       .remarkRow = 2,
                       .remark = "Frame number too high"},
        ValidationCase{.name = "ZoomBelow100",
                       .rows = {{"1", "50", "50", "100"}, {"20", "50", "50", "99"}},
                       .mfr = 100,
                       .code = 11,
                       .remarkRow = 2,
                       .remark = "Zoom must be > or = 100"},
        ValidationCase{.name = "ZoomCorrectedToFitTheWindow",
                       .rows = {{"1", "50", "50", "100"}, {"20", "10", "50", "120"}},
                       .mfr = 100,
                       .code = 0,
                       .remarkRow = 2,
                       .remark = "Zoom factor corrected 120->500)"},
        ValidationCase{.name = "PointOnTheEdgeGetsTheLargestZoom",
                       .rows = {{"1", "50", "50", "100"}, {"20", "0", "50", "100"}},
                       .mfr = 100,
                       .code = 0,
                       .remarkRow = 2,
                       .remark = "Zoom factor corrected 100->10000)"},
        ValidationCase{.name = "ZoomAtTheLargest",
                       .rows = {{"1", "50", "50", "100"}, {"20", "50", "50", "10000"}},
                       .mfr = 100,
                       .code = 0,
                       .remarkRow = 2,
                       .remark = ""},
        ValidationCase{.name = "ZoomBeyondTheLargest",
                       .rows = {{"1", "50", "50", "100"}, {"20", "50", "50", "1000000"}},
                       .mfr = 100,
                       .code = 12,
                       .remarkRow = 2,
                       .remark = "Zoom must be < or = 10000"}),
    [](const auto& row) { return std::string(row.param.name); });

// Validation both reports and repairs: it rewrites a wrong first frame to 1 and copies the cells
// into PathPoints, returning code 10.
TEST_F(CameraPathTest, ValidationReadsTheKeyPointsAndFixesTheFirstFrame) {
  SetKeyPoints({{"5", "50", "50", "100"}, {"60", "10", "50", "120"}});
  CP::mfr = 100;
  EXPECT_EQ(CP::ValidateKeyPoints(500, 300), 10);
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(CP::PathPoints[1][1], 1);
  EXPECT_EQ(CP::PathPoints[1][2], 60);
  // An error stops the zoom correction of the rows after it.
  EXPECT_EQ(Cell(4, 2), "120");
  // A second run finds nothing wrong and now applies the zoom correction that the first run
  // stopped short of.
  EXPECT_EQ(CP::ValidateKeyPoints(500, 300), 0);
  EXPECT_EQ(Cell(4, 2), "500");
  EXPECT_EQ(CP::PathPoints[4][2], 500);
}

// ---- Paths ----

TEST_F(CameraPathTest, LinearZoomRisesOnePerFrameThenHolds) {
  // Zoom rises from 100 at frame 1 to 200 at frame 101: 100 steps over 100 frames, one per frame.
  SetKeyPoints({{"1", "50", "50", "100"}, {"101", "50", "50", "200"}});
  CP::mfr = 150;
  // Validation must run first, because the builders read PathPoints rather than the grid.
  ASSERT_EQ(CP::ValidateKeyPoints(500, 300), 0);
  CP::BuildLinearPath();
  // frames holds three rows: zoom, X and Y; each row is indexed by frame number starting at 1.
  ASSERT_EQ(CP::frames.size(), 3u);
  // For mfr 150 each row holds 156 entries.
  ASSERT_EQ(CP::frames[0].size(), 156u);
  for (int n = 1; n <= 100; ++n) ASSERT_FLOAT_EQ(CP::frames[0][size_t(n)], 99 + n) << n;
  // After the last key frame the final values hold up to mfr.
  for (int n = 101; n <= 150; ++n) ASSERT_FLOAT_EQ(CP::frames[0][size_t(n)], 200) << n;
  EXPECT_FLOAT_EQ(CP::frames[1][70], 50);
  EXPECT_FLOAT_EQ(CP::frames[2][70], 50);
}

// Between frames 1 and 4 X moves 10 over a span of 3: frame 2 gets 20 + 10 x 1 / 3, frame 3 gets
// 20 + 10 x 2 / 3, and Y then falls the same way between frames 4 and 7.
TEST_F(CameraPathTest, LinearPositionUsesTheIntegerProductOverTheFrameSpan) {
  SetKeyPoints({{"1", "20", "50", "100"}, {"4", "30", "50", "100"}, {"7", "30", "40", "150"}});
  CP::mfr = 8;
  // A size of 0 x 0 is passed here; these zooms need no correction.
  ASSERT_EQ(CP::ValidateKeyPoints(0, 0), 0);
  CP::BuildLinearPath();
  const float x[] = {0, 20, 20 + 10 / 3.0f, 20 + 20 / 3.0f, 30, 30, 30, 30, 30};
  const float y[] = {0, 50, 50, 50, 50, 50 - 10 / 3.0f, 50 - 20 / 3.0f, 40, 40};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_FLOAT_EQ(CP::frames[1][size_t(n)], x[n]) << n;
    EXPECT_FLOAT_EQ(CP::frames[2][size_t(n)], y[n]) << n;
  }
}

// With one key point both builders hold it on every frame up to mfr + 1.
TEST_F(CameraPathTest, OneKeyPointHoldsForEveryFrame) {
  SetKeyPoints({{"1", "30", "60", "140"}});
  // PathPoints is set by hand because no validation runs in this test.
  CP::PathPoints[2][1] = 30;
  CP::PathPoints[3][1] = 60;
  CP::PathPoints[4][1] = 140;
  CP::mfr = 20;
  for (bool smooth : {false, true}) {
    if (smooth) CP::BuildSmoothPath(true);
    else CP::BuildLinearPath();
    for (int n = 1; n <= 21; ++n) {
      ASSERT_FLOAT_EQ(CP::frames[0][size_t(n)], 140) << smooth << " " << n;
      ASSERT_FLOAT_EQ(CP::frames[1][size_t(n)], 30);
      ASSERT_FLOAT_EQ(CP::frames[2][size_t(n)], 60);
    }
  }
}

// Symmetric key points 20, 80, 20 at frames 1, 51, 101 give mirrored segments; frame 26 is t =
// 0.5: 20 + 45 - 3.75 = 61.25.
TEST_F(CameraPathTest, SplineThroughThreePointsFollowsItsCubics) {
  SetKeyPoints({{"1", "20", "50", "100"}, {"51", "80", "50", "100"}, {"101", "20", "50", "100"}});
  CP::mfr = 120;
  ASSERT_EQ(CP::ValidateKeyPoints(0, 0), 0);
  CP::BuildSmoothPath(false);
  // First segment 20 + 90 t - 30 t^3 with t = (n - 1) / 50; the second mirrors it.
  EXPECT_NEAR(CP::frames[1][1], 20, 1e-4);
  EXPECT_NEAR(CP::frames[1][26], 61.25, 1e-4);
  EXPECT_NEAR(CP::frames[1][51], 80, 1e-4);
  EXPECT_NEAR(CP::frames[1][76], 61.25, 1e-4);
  EXPECT_NEAR(CP::frames[1][101], 20, 1e-4);
  // Frame 11 is t = 0.2 of the first segment; frame 91 is t = 0.8 of the second, its mirror image.
  EXPECT_NEAR(CP::frames[1][11], 20 + 90 * 0.2 - 30 * 0.008, 1e-4);
  EXPECT_NEAR(CP::frames[1][91], CP::frames[1][11], 1e-4);
  // After the last key frame the last point holds.
  EXPECT_NEAR(CP::frames[1][120], 20, 1e-4);
  EXPECT_NEAR(CP::frames[2][60], 50, 1e-4);
  // After the spline build PathPoints[1][0] holds the last key frame.
  EXPECT_EQ(CP::PathPoints[1][0], 101);
}

TEST_F(CameraPathTest, TwoKeyPointsGiveAStraightLine) {
  // Entry 0 stays empty; each point is frame, X, Y, zoom, and the samples come back as X, Y, zoom
  // per frame.
  CP::Tvect points = {{}, {1, 20, 40, 100}, {101, 80, 60, 300}};
  const CP::Tvect s = CP::FitPathSpline(points, 2, 101, true, false);
  // The result holds the last frame plus three entries, indexed from frame 1.
  ASSERT_EQ(s.size(), 104u);
  for (int n = 1; n <= 101; ++n) {
    // X gains 60 over 100 frames, 0.6 per frame; Y gains 0.2 and zoom 2.
    ASSERT_NEAR(s[size_t(n)][0], 20 + 0.6 * (n - 1), 1e-4) << n;
    ASSERT_NEAR(s[size_t(n)][1], 40 + 0.2 * (n - 1), 1e-4) << n;
    ASSERT_NEAR(s[size_t(n)][2], 100 + 2.0 * (n - 1), 1e-3) << n;
  }
}

// With the fourth argument false and a size of 500 x 200, X and Y are scaled from percent to
// pixels.
TEST_F(CameraPathTest, ScaledSamplesAreInViewPixels) {
  CP::Tvect points = {{}, {1, 20, 40, 100}, {11, 80, 60, 300}};
  const CP::Tvect s = CP::FitPathSpline(points, 2, 11, false, false, 500, 200);
  EXPECT_NEAR(s[1][0], 100, 1e-4);   // 20 % of 500
  EXPECT_NEAR(s[11][1], 120, 1e-4);  // 60 % of 200
  EXPECT_NEAR(s[11][2], 300, 1e-4);  // the zoom is not scaled
}

// Constant speed splits the frames by arc length, not equally per key frame.
TEST_F(CameraPathTest, ConstantSpeedGivesEachSegmentFramesByItsLength) {
  // X 10, 20, 80: tangents -2.5, 35, 72.5; the first segment 10 - 2.5 t + 12.5 t^3 runs back to 9.57
  // and on to 20 (10.86 long), the second 60 long. Per key frame each takes 50 frames; at constant
  // speed the first gets about 100 x 10.86 / 70.86 of them.
  CP::Tvect points = {{}, {1, 10, 50, 100}, {51, 20, 50, 100}, {101, 80, 50, 100}};
  const CP::Tvect s = CP::FitPathSpline(points, 3, 101, true, true);
  // The last sampled frame; rounding of the per-segment frame counts may shift it by one.
  const int32_t m = CP::PathPoints[1][0];
  EXPECT_GE(m, 100);
  EXPECT_LE(m, 102);
  int32_t reached = 0;
  // Scanning down from frame 20 finds the last sample still at or below 20; since the first
  // segment dips before rising to 20, this marks where that segment ends, expected near 15.
  for (int32_t k = 20; k >= 1 && reached == 0; --k)
    if (s[size_t(k)][0] <= 20) reached = k;
  EXPECT_GE(reached, 15);
  EXPECT_LE(reached, 17);
  EXPECT_NEAR(s[1][0], 10, 1e-4);
  EXPECT_NEAR(s[size_t(m)][0], 80, 0.8);
  // Sampled per key frame instead, key point 2 lands exactly on its own frame 51.
  const CP::Tvect f = CP::FitPathSpline(points, 3, 101, true, false);
  EXPECT_NEAR(f[51][0], 20, 1e-4);
}

// Key frames 1, 95 and 189 with X 20, 50, 80 (Y 50) and zoom 100, 200, 100. X has the tangents 30,
// 30, 30: each segment is the straight 30 t, 30 long, so equal steps of arc length are equal steps
// of t and both ways of sampling give the same frames. The zoom's tangents are 150, 0, -150: its
// first segment is 100 + 150 t - 50 t^3. Frame 48 lies half way along the first segment (X 35, zoom
// 168.75), frame 95 at the middle key point, frame 189 at the last, which holds to the end.
struct SpeedCase { const char* name; bool constantSpeed; };
// Runs the same key frame checks for both sampling modes.
class SplineKeyFrames : public CameraPathTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SplineKeyFrames, EachKeyFrameHoldsItsKeyPoint) {
  SetKeyPoints({{"1", "20", "50", "100"}, {"95", "50", "50", "200"}, {"189", "80", "50", "100"}});
  CP::mfr = 191;
  ASSERT_EQ(CP::ValidateKeyPoints(0, 0), 0);
  CP::BuildSmoothPath(GetParam().constantSpeed);
  const auto& zoom = CP::frames[0];
  const auto& x = CP::frames[1];
  EXPECT_EQ(zoom[1], 100.0f);
  EXPECT_EQ(x[1], 20.0f);
  // Frame 48 is t = (48 - 1) / 94 = 0.5: X 20 + 15 = 35, zoom 100 + 75 - 6.25 = 168.75.
  EXPECT_FLOAT_EQ(x[48], 35.0f);
  EXPECT_FLOAT_EQ(zoom[48], 168.75f);
  EXPECT_FLOAT_EQ(zoom[95], 200.0f);
  // The zoom peaks exactly on key frame 95.
  EXPECT_LT(zoom[94], zoom[95]);
  EXPECT_LT(zoom[96], zoom[95]);
  // Frame 142 is t = 0.5 of the second segment: X 50 + 15 = 65.
  EXPECT_FLOAT_EQ(x[142], 65.0f);
  for (size_t n : {189u, 190u, 191u}) {
    EXPECT_EQ(zoom[n], 100.0f) << "frame " << n;
    EXPECT_EQ(x[n], 80.0f) << "frame " << n;
    EXPECT_EQ(CP::frames[2][n], 50.0f) << "frame " << n;
  }
  EXPECT_EQ(CP::PathPoints[1][0], 189);
}

INSTANTIATE_TEST_SUITE_P(Sampling, SplineKeyFrames,
                         ::testing::Values(SpeedCase{"PerKeyFrame", false}, SpeedCase{"ConstantSpeed", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// X and Y never move, so the position path has no length; constant speed must still give finite
// values for every frame.
TEST_F(CameraPathTest, ZoomOnlyKeyPointsAtConstantSpeedStillGiveAFiniteWindowPerFrame) {
  SetKeyPoints({{"1", "50", "50", "100"}, {"51", "50", "50", "200"}, {"101", "50", "50", "300"}});
  CP::mfr = 110;
  ASSERT_EQ(CP::ValidateKeyPoints(500, 300), 0);
  CP::BuildSmoothPath(true);
  for (int n = 1; n <= 110; ++n) {
    ASSERT_TRUE(std::isfinite(CP::frames[0][size_t(n)])) << n;
    ASSERT_TRUE(std::isfinite(CP::frames[1][size_t(n)])) << n;
    // No frame may zoom out below the whole picture at 100.
    ASSERT_GE(CP::frames[0][size_t(n)], 100) << n;
  }
  EXPECT_NEAR(CP::frames[0][1], 100, 1e-3);
  EXPECT_NEAR(CP::frames[0][51], 200, 1e-3);
  EXPECT_NEAR(CP::frames[0][110], 300, 1e-3);
}

// Zoom is kept at 100 or more even where the spline would dip below it.
TEST_F(CameraPathTest, SplineZoomNeverDropsBelowTheWholeFrame) {
  // Zooms 400, 100, 100, 400: unclamped the middle segment is 100 - 180 t + 180 t^2, 55 at its centre.
  SetKeyPoints({{"1", "50", "50", "400"}, {"51", "50", "50", "100"}, {"101", "50", "50", "100"},
                {"151", "50", "50", "400"}});
  CP::mfr = 151;
  ASSERT_EQ(CP::ValidateKeyPoints(500, 300), 0);
  CP::BuildSmoothPath(false);
  for (int n = 1; n <= 151; ++n) ASSERT_GE(CP::frames[0][size_t(n)], 100) << n;
  // Frame 76 is the middle segment's centre, where the unclamped value of 55 is raised to 100.
  EXPECT_FLOAT_EQ(CP::frames[0][76], 100);
  // Frame 26 is t = 0.5 of the first segment, 400 - 360 t + 60 t^3 = 227.5, well above the limit.
  EXPECT_NEAR(CP::frames[0][26], 400 - 360 * 0.5 + 0 * 0.25 + 60 * 0.125, 1e-3);
}

// ---- Frame time ----

struct TimeCase {
  const char* name;
  int32_t n;
  float rate;
  const char* text;
};
// Time of frame n is (n - 1) / rate shown as minutes:seconds,milliseconds.
class FrameTime : public ::testing::TestWithParam<TimeCase> {};
TEST_P(FrameTime, MinutesSecondsAndFrame) {
  EXPECT_EQ(CP::FrameTimeText(GetParam().n, GetParam().rate), GetParam().text);
}
// 1233 / 25 = 49.32 s. 108000 / 29.97 = 3603.6 s shows as 00:03,603, so whole hours are dropped
// from the minutes. 94 / 24 = 3.9166 shows 3,916: milliseconds are cut, not rounded.
INSTANTIATE_TEST_SUITE_P(Cases, FrameTime,
                         ::testing::Values(TimeCase{"Frame1234At25", 1234, 25, "00:49,320"},
                                           TimeCase{"FirstFrameAtTimeZero", 1, 25, "00:00,000"},
                                           TimeCase{"LastFrameOfTheFirstSecond", 25, 25, "00:00,960"},
                                           TimeCase{"FirstFrameOfTheSecondSecond", 26, 25, "00:01,000"},
                                           TimeCase{"Frame0ReadsAsTheFirst", 0, 25, "00:00,000"},
                                           TimeCase{"OverAnHourAt29_97", 108001, 29.97f, "00:03,603"},
                                           TimeCase{"Frame95At24", 95, 24, "00:03,916"},
                                           TimeCase{"ZeroRateShowsNoTime", 10, 0, ""},
                                           TimeCase{"RateBelowHalfShowsNoTime", 10, 0.4f, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Path files ----

TEST_F(CameraPathTest, PathFileHoldsTheCountAndNumberedKeys) {
  // Gives a temporary directory; `home / name` builds a path inside it.
  TestSupport::TempHome home;
  SetKeyPoints({{"1", "50", "50", "100", "Start"}, {"40", "30", "20", "150", ""}, {"90", "70", "60", "200", "end"}});
  const std::string file = home / "three.pth";
  ASSERT_TRUE(CP::WriteMoviePath(file));
  std::string text;
  ASSERT_TRUE(ReadFileText(file, text));
  // Checked on the raw text because the INI reader would hide the CRLF line endings.
  EXPECT_NE(text.find("[Set]\r\nPoints=3\r\n"), std::string::npos) << text;
  TIniFile ini(file);
  // Keys carry three-digit numbers, one per key point, in each of the five sections.
  EXPECT_EQ(ini.ReadSection("Frames"), (std::vector<std::string>{"Frame001", "Frame002", "Frame003"}));
  EXPECT_EQ(ini.ReadSection("X-shift"), (std::vector<std::string>{"X001", "X002", "X003"}));
  EXPECT_EQ(ini.ReadSection("Y-shift"), (std::vector<std::string>{"Y001", "Y002", "Y003"}));
  EXPECT_EQ(ini.ReadSection("Zoom"), (std::vector<std::string>{"Zoom001", "Zoom002", "Zoom003"}));
  EXPECT_EQ(ini.ReadSection("Remarks"), (std::vector<std::string>{"Remark001", "Remark002", "Remark003"}));
  EXPECT_EQ(ini.ReadString("Frames", "Frame002", ""), "40");
  EXPECT_EQ(ini.ReadString("Y-shift", "Y003", ""), "60");
  EXPECT_EQ(ini.ReadString("Remarks", "Remark003", ""), "end");
}

// Writing two points over a file of three must leave no Frame003 behind.
TEST_F(CameraPathTest, SavingAShorterPathOverALongerOneLeavesNoOldKeys) {
  TestSupport::TempHome home;
  const std::string file = home / "p.pth";
  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "30", "20", "150"}, {"90", "70", "60", "200"}});
  ASSERT_TRUE(CP::WriteMoviePath(file));
  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "30", "20", "150"}});
  ASSERT_TRUE(CP::WriteMoviePath(file));
  EXPECT_EQ(TIniFile(file).ReadSection("Frames").size(), 2u);
}

TEST_F(CameraPathTest, PathFileReadsBackAsWritten) {
  TestSupport::TempHome home;
  const std::string file = home / "round.pth";
  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "30", "20", "150"}, {"90", "70", "60", "200"}});
  CP::KeyPoints.SetCell(5, 2, "slow down");
  ASSERT_TRUE(CP::WriteMoviePath(file));
  // The state is reset and the grid filled with four other rows, so the read must replace them and
  // clear row 4.
  CP::ResetState();
  CP::InitPathGrid();
  SetKeyPoints({{"1", "1", "1", "100"}, {"2", "2", "2", "100"}, {"3", "3", "3", "100"}, {"4", "4", "4", "100"}});
  ASSERT_TRUE(CP::ReadMoviePath(file));
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(Cell(1, 2), "40");
  EXPECT_EQ(Cell(5, 2), "slow down");
  EXPECT_EQ(Cell(4, 3), "200");
  EXPECT_EQ(Cell(1, 4), "");  // the old fourth key point is gone
}

// 70 points in the file are cut to MaxKeyPoints (63); the grid grows to 64 rows to hold them.
TEST_F(CameraPathTest, PathFileWithMorePointsThanTheTableHoldsIsCutAndTheGridGrows) {
  TestSupport::TempHome home;
  std::string text = "[Set]\r\nPoints=70\r\n[Frames]\r\n";
  // Frame k is k x 10 - 9, so Frame063 reads 621.
  for (int k = 1; k <= 70; ++k) text += Format("Frame%3.3d=%d\r\n", k, k * 10 - 9);
  TestSupport::WriteRaw(home / "long.pth", text);
  ASSERT_TRUE(CP::ReadMoviePath(home / "long.pth"));
  EXPECT_EQ(CP::ipad, CP::MaxKeyPoints);
  EXPECT_EQ(CP::KeyPoints.RowCount(), 64);
  EXPECT_EQ(Cell(1, 63), "621");
  EXPECT_EQ(Cell(0, 63), "63");
  // Only the Frames section exists, so X and the other fields come back empty.
  EXPECT_EQ(Cell(2, 63), "");  // a missing key gives an empty cell
}

// Points=2 decides how many key points are read; Frame003 is ignored.
TEST_F(CameraPathTest, PathFileCountRulesOverItsKeys) {
  TestSupport::TempHome home;
  TestSupport::WriteRaw(home / "two.pth",
                        "[Set]\r\nPoints=2\r\n[Frames]\r\nFrame001=1\r\nFrame002=30\r\nFrame003=60\r\n");
  ASSERT_TRUE(CP::ReadMoviePath(home / "two.pth"));
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(Cell(1, 3), "");
}

// Without a Points count ipad becomes 1: row 1 keeps its X of 20 and row 2 is cleared.
TEST_F(CameraPathTest, PathFileWithoutCountKeepsTheFirstRowOnly) {
  TestSupport::TempHome home;
  SetKeyPoints({{"1", "20", "50", "100"}, {"40", "30", "20", "150"}});
  TestSupport::WriteRaw(home / "none.pth", "[Frames]\r\nFrame001=7\r\n");
  ASSERT_TRUE(CP::ReadMoviePath(home / "none.pth"));
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(Cell(2, 1), "20");
  EXPECT_EQ(Cell(1, 2), "");
  // A missing file changes nothing.
  SetKeyPoints({{"1", "20", "50", "100"}, {"40", "30", "20", "150"}});
  // A missing file returns false and leaves the grid and ipad as they were.
  EXPECT_FALSE(CP::ReadMoviePath(home / "missing.pth"));
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(Cell(1, 2), "40");
}

// ---- Pictures ----

TBitmap32 Numbered(int32_t w, int32_t h) {
  // Red holds x and green holds y, so each output pixel shows which source pixel it came from; the
  // sizes used stay below 256.
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 0));
  return b;
}

// Source size W x H cropped to w x h.
struct CropCase {
  const char* name;
  int32_t W, H, w, h;
  int32_t firstX, firstY;  // the source pixel that lands on (0, 0)
  int32_t lastX, lastY;    // the one on (w - 1, h - 1)
};
class CenterCrop : public ::testing::TestWithParam<CropCase> {};
TEST_P(CenterCrop, KeepsTheMiddle) {
  const CropCase& c = GetParam();
  TBitmap32 b = Numbered(c.W, c.H);
  // The result takes exactly the target size, with the equal margins cut from both sides.
  CP::CenterCropBitmap32(b, 0, 0, c.w, c.h);
  ASSERT_EQ(b.Width(), c.w);
  ASSERT_EQ(b.Height(), c.h);
  EXPECT_EQ(b.Pixel(0, 0), Color32(uint8_t(c.firstX), uint8_t(c.firstY), 0));
  EXPECT_EQ(b.Pixel(c.w - 1, c.h - 1), Color32(uint8_t(c.lastX), uint8_t(c.lastY), 0));
}
// 10 x 6 to 6 x 4 drops 2 columns and 1 row on each side, so (0, 0) shows source (2, 1) and the
// corner shows (7, 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, CenterCrop,
    ::testing::Values(CropCase{.name = "EvenMargins", .W = 10, .H = 6, .w = 6, .h = 4, .firstX = 2, .firstY = 1,
                               .lastX = 7, .lastY = 4},
                      // (9 - 4) / 2 = 2.5 rounds to 2, (9 + 4) / 2 = 6.5 to 6.
                      CropCase{.name = "HalfMarginToEven", .W = 9, .H = 4, .w = 4, .h = 4, .firstX = 2, .firstY = 0,
                               .lastX = 5, .lastY = 3},
                      // 3.5 rounds to 4 and 6.5 to 6: two source columns squeezed into three.
                      CropCase{.name = "SourceNarrowerByRounding", .W = 10, .H = 2, .w = 3, .h = 2, .firstX = 4,
                               .firstY = 0, .lastX = 5, .lastY = 1}),
    [](const auto& row) { return std::string(row.param.name); });

// A target taller than the picture adds rows instead of cutting: one black row above and one below
// the four source rows.
TEST(CenterCropBitmap, TallerThanThePictureLeavesBlackBands) {
  TBitmap32 b = Numbered(8, 4);
  CP::CenterCropBitmap(b, 0, 0, 8, 6);
  ASSERT_EQ(b.Height(), 6);
  EXPECT_EQ(b.Pixel(3, 0), clBlack32);
  EXPECT_EQ(b.Pixel(3, 1), Color32(3, 0, 0));
  EXPECT_EQ(b.Pixel(3, 4), Color32(3, 3, 0));
  EXPECT_EQ(b.Pixel(3, 5), clBlack32);
}

// ---- Drawing ----

constexpr TColor32 kLime = Color32(0, 255, 0);
// The colour used for the selected key point and its camera window.
constexpr TColor32 kRed = Color32(255, 0, 0);

// On a 200 x 100 frame the key points at 25 % and 75 % across, 50 % down, sit at (50, 50) and
// (150, 50).
TEST_F(CameraPathTest, LinearDrawingShowsLineBoxesAndTheSelectedWindow) {
  CP::PathFrameBitmap = TBitmap32(200, 100, Color32(40, 40, 40));
  SetKeyPoints({{"1", "25", "50", "100"}, {"51", "75", "50", "200"}});
  CP::SelectedPathRow = 2;
  TBitmap32 canvas;
  // The canvas takes the size of PathFrameBitmap.
  CP::RedrawLinearPath(canvas);
  ASSERT_EQ(canvas.Width(), 200);
  Keep(canvas, "linear_path");
  // The line between the two boxes runs along row 50.
  for (int x = 53; x < 148; ++x)
    if (x != 100) {  // the window's left edge crosses the line at 100
      ASSERT_EQ(canvas.Pixel(x, 50), kLime) << x;
    }
  EXPECT_EQ(canvas.Pixel(48, 48), kLime);  // box corner (x - 2, y - 2) of point 1
  // The window of zoom 200 around (150, 50): a = 50, b = 25, drawn to (x + a - 3, y + b - 3).
  EXPECT_EQ(canvas.Pixel(100, 25), kRed);
  EXPECT_EQ(canvas.Pixel(196, 71), kRed);
  EXPECT_EQ(canvas.Pixel(197, 71), Color32(40, 40, 40));
  EXPECT_EQ(canvas.Pixel(120, 80), Color32(40, 40, 40));
}

// PathChanged forces the samples to be computed again from the key points.
TEST_F(CameraPathTest, SmoothDrawingFollowsTheSamples) {
  CP::PathFrameBitmap = TBitmap32(200, 100, Color32(40, 40, 40));
  // X 20, 50, 80 makes a straight 20 + 30 t per segment; Y 20, 80, 20 the arc 20 + 90 t - 30 t^3.
  SetKeyPoints({{"1", "20", "20", "100"}, {"51", "50", "80", "150"}, {"101", "80", "20", "100"}});
  CP::mfr = 101;
  CP::PathChanged = true;
  CP::SelectedPathRow = 2;
  TBitmap32 canvas;
  CP::RedrawSmoothPath(canvas, false);
  Keep(canvas, "smooth_path");
  // Samples run to mfr + 3 entries, as in FitPathSpline.
  ASSERT_EQ(CP::PathSamples.size(), 104u);
  EXPECT_NEAR(CP::PathSamples[26][0], 70, 1e-3);     // 35 % of 200 pixels
  EXPECT_NEAR(CP::PathSamples[26][1], 61.25, 1e-3);  // 61.25 % of 100
  // The curve point of sample 26 at (70, 61.25) is drawn at pixel (70, 61).
  EXPECT_EQ(canvas.Pixel(70, 61), kLime);
  EXPECT_EQ(canvas.Pixel(98, 78), kRed);  // the selected key point's box at (100, 80)
  // The corner (x - 2, y - 2) of key point 1's box at (40, 20).
  EXPECT_EQ(canvas.Pixel(38, 18), kLime);
  // Its window at zoom 150: a = Round(200 / 150 x 50) = 67, b = Round(100 / 150 x 50) = 33.
  EXPECT_EQ(canvas.Pixel(33, 60), kRed);
  // Unchanged key points reuse the samples: an edit without PathChanged draws the old curve.
  CP::PathChanged = false;
  CP::KeyPoints.SetCell(3, 2, "50");
  CP::RedrawSmoothPath(canvas, false);
  EXPECT_NEAR(CP::PathSamples[26][1], 61.25, 1e-3);
}

// Frame 1 has zoom 200 centred at 50 %; frame 2 has zoom 0.
TEST_F(CameraPathTest, CameraWindowOfAFrame) {
  CP::mfr = 3;
  CP::frames = {{0, 200, 0, 100}, {0, 50, 50, 50}, {0, 50, 50, 50}};
  CP::TCameraWindow cam{};
  // Returns the camera window for frame n on a 200 x 100 view.
  ASSERT_TRUE(CP::CameraWindowAt(1, 200, 100, cam));
  EXPECT_EQ(cam.Left, 100);  // 200 x (0.5 - 0.25) x 2
  // 100 x (0.5 - 0.25) x 2 = 50, the same rule as for Left.
  EXPECT_EQ(cam.Top, 50);
  EXPECT_FALSE(CP::CameraWindowAt(2, 200, 100, cam));  // zoom 0
  EXPECT_FALSE(CP::CameraWindowAt(0, 200, 100, cam));
  // Frame 9 lies beyond mfr 3.
  EXPECT_FALSE(CP::CameraWindowAt(9, 200, 100, cam));
}

// Frame 1 at zoom 200 and the centre gives a 100 x 50 window inside the 200 x 100 view.
TEST_F(CameraPathTest, SimulatedFrameShowsGridAndCameraBorder) {
  CP::PathFrameBitmap = TBitmap32(200, 100);
  CP::frames = {{0, 200}, {0, 50}, {0, 50}};
  CP::TCameraWindow cam{};
  ASSERT_TRUE(CP::CameraWindowAt(1, 200, 100, cam));
  // A 400 x 200 source shown at the size of PathFrameBitmap, with arguments 4 and 2, a grid and
  // the camera border drawn over it.
  const TBitmap32 pic = CP::SimulatedFramePicture(TBitmap32(400, 200, Color32(0, 0, 128)), cam, true, 4, 2, true);
  Keep(pic, "simulated_frame");
  ASSERT_EQ(pic.Width(), 200);
  const TColor32 silver = Color32(192, 192, 192);
  // Grid lines are expected at x 50 and y 50, while (25, 10) keeps the source colour.
  EXPECT_EQ(pic.Pixel(50, 10), silver);
  EXPECT_EQ(pic.Pixel(10, 50), silver);
  EXPECT_EQ(pic.Pixel(25, 10), Color32(0, 0, 128));
  EXPECT_EQ(pic.Pixel(50, 40), kLime);   // window left edge at 100 x 100 / 200
  EXPECT_EQ(pic.Pixel(149, 60), kLime);  // right edge of the 100 x 50 window
  EXPECT_EQ(pic.Pixel(103, 50), kLime);  // the centre cross
}

}  // namespace
