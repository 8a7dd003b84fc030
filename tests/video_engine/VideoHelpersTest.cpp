// The video program's own helpers: remaining and elapsed time texts, emptying the frame folder, the
// plain cell grid and the layout record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoSupport.h"

namespace {

using VideoSupport::ElapsedTimeText;
using VideoSupport::RemainingTimeText;

class VideoHelpers : public ::testing::Test {
 protected:
  // Each test starts from reset engine state with a fresh form installed; the expected texts begin
  // with "Remaining", which is entry 359 of a 601-entry table of empty strings.
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    InteractiveTexts.assign(601, "");
    InteractiveTexts[359] = "Remaining";
  }
  void TearDown() override {
    // TearDown runs before the fixture is destroyed, so the installed pointer is cleared before
    // form_ deletes the form it points to.
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form_;
};

// One row for the three-argument overload: frames done, frames in total, seconds elapsed, and the
// exact text expected.
struct RemainingCase {
  const char* name;
  int done, total;
  double seconds;
  const char* text;
};

class RemainingTime : public VideoHelpers, public ::testing::WithParamInterface<RemainingCase> {};

// The elapsed seconds are passed in, so no run start time or clock is involved.
TEST_P(RemainingTime, Text) {
  const RemainingCase& row = GetParam();
  EXPECT_EQ(RemainingTimeText(row.done, row.total, row.seconds), row.text);
}

// c = 9 x (100 D / T)^-0.6825 clamped to 1..10; s = (T - D) / D x elapsed / c.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemainingTime,
    ::testing::Values(
        // c = 1.869, s = 9 x 30 / 1.869 = 144.5 -> 144
        RemainingCase{.name = "TenOfHundredAfter30s", .done = 10, .total = 100, .seconds = 30, .text = "Remaining: 02:24"},
        // c = 43.3 clamped to 10: s = 999 x 10 / 10 = 999 = 16:39
        RemainingCase{.name = "FirstPerMilleClampsTheCorrectionTo10", .done = 1, .total = 1000, .seconds = 10,
                      .text = "Remaining: 16:39"},
        // 50 %: c = 9 x 50^-0.6825 = 0.62 -> 1; s = 1 x 60 = 60
        RemainingCase{.name = "HalfDoneCorrectionAtLeast1", .done = 50, .total = 100, .seconds = 60, .text = "Remaining: 01:00"},
        RemainingCase{.name = "NothingDoneIsEmpty", .done = 0, .total = 100, .seconds = 30, .text = ""},
        RemainingCase{.name = "NoTotalIsEmpty", .done = 5, .total = 0, .seconds = 30, .text = ""},
        RemainingCase{.name = "DoneBeyondTotalLeavesNothing", .done = 120, .total = 100, .seconds = 30,
                      .text = "Remaining: 00:00"},
        RemainingCase{.name = "NoElapsedTime", .done = 10, .total = 100, .seconds = 0, .text = "Remaining: 00:00"},
        RemainingCase{.name = "ClockWentBack", .done = 10, .total = 100, .seconds = -5, .text = "Remaining: 00:00"}),
    [](const auto& row) { return std::string(row.param.name); });

// The two-argument overload takes the elapsed time from the form's RunStartTime and Now().
TEST_F(VideoHelpers, RemainingTimeNeedsAStartedRun) {
  EXPECT_EQ(RemainingTimeText(10, 100), "");  // RunStartTime 0: no run yet
  // Now() counts in days, so 30 / 86400 places the start 30 seconds back; with 10 of 100 frames
  // done this gives the first table row's 02:24.
  form_->RunStartTime = Now() - 30.0 / 86400.0;
  EXPECT_EQ(RemainingTimeText(10, 100), "Remaining: 02:24");
}

// Milliseconds in, text out.
struct ElapsedCase {
  const char* name;
  int64_t ms;
  const char* text;
};
class ElapsedTime : public ::testing::TestWithParam<ElapsedCase> {};
TEST_P(ElapsedTime, Text) { EXPECT_EQ(ElapsedTimeText(GetParam().ms), GetParam().text); }
// Below one second one decimal is shown, and 999 ms rounds up to "1.0 sec". Whole seconds round
// half to even, so 2500 gives "2 sec". At 59500 ms the rounded value is 60 s, which switches to
// minutes. Minutes are not limited to two digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElapsedTime,
    ::testing::Values(ElapsedCase{"HalfASecond", 500, "0.5 sec"}, ElapsedCase{"JustBelowOneSecond", 999, "1.0 sec"},
                      ElapsedCase{"OneSecond", 1000, "1 sec"}, ElapsedCase{"HalfRoundsDownToEven", 2500, "2 sec"},
                      ElapsedCase{"FiftyNinePointFiveRoundsToAMinute", 59500, "01:00 min"},
                      ElapsedCase{"SecondsAfterMinutes", 125400, "02:05 min"},
                      ElapsedCase{"MinutesBeyondTwoDigits", 125 * 60000, "125:00 min"}),
    [](const auto& row) { return std::string(row.param.name); });

// The mask matches without regard to case and includes dot-files. Folders whose names match are
// kept, and files outside the folder are never touched.
TEST(DeleteMatchingFiles, DeletesOnlyMatchingFilesOfTheFolder) {
  TestSupport::TempHome home;
  const std::string frames = home / "frames";
  ForceDirectories(frames + "/sub.jpg");  // a folder that matches the mask stays
  TestSupport::WriteRaw(frames + "/w_frame_0000.jpg", "a");
  TestSupport::WriteRaw(frames + "/W_FRAME_0001.JPG", "b");
  TestSupport::WriteRaw(frames + "/.hidden.jpg", "c");
  TestSupport::WriteRaw(frames + "/keep.png", "d");
  TestSupport::WriteRaw(home / "outside.jpg", "e");
  VideoSupport::DeleteMatchingFiles(frames, "*.jpg");
  // The two survivors are the non-matching file and the folder named like a jpg.
  EXPECT_EQ(TestSupport::FolderEntries(frames), (std::vector<std::string>{"keep.png", "sub.jpg"}));
  EXPECT_TRUE(FileExists(home / "outside.jpg"));
}

// An empty folder, the root, a mask reaching upward with "..", and a folder that does not exist
// must each delete nothing.
TEST(DeleteMatchingFiles, RefusesAnEmptyFolderAndMasksThatLeaveIt) {
  TestSupport::TempHome home;
  TestSupport::WriteRaw(home / "a.jpg", "a");
  ForceDirectories(home / "frames");
  VideoSupport::DeleteMatchingFiles("", "*.jpg");
  VideoSupport::DeleteMatchingFiles("/", "*.jpg");
  VideoSupport::DeleteMatchingFiles(home / "frames", "../*.jpg");
  VideoSupport::DeleteMatchingFiles(home / "missing", "*.jpg");
  EXPECT_TRUE(FileExists(home / "a.jpg"));
}

// Positions are 1-based, and slot 0 stays at (0, 0), so there are XCells × YCells + 1 = 7 entries.
// Cells run down each column first. Cell n is at ((n-1) div YCells × CellWidth, (n-1) mod YCells ×
// CellHeight). For n = 5 that is 4 div 2 = 2 → X 80 and 4 mod 2 = 0 → Y 0.
TEST_F(VideoHelpers, CellPositionsOfAPlainGrid) {
  CellWidth = 40;
  CellHeight = 30;
  XCells = 3;
  YCells = 2;
  VideoFunctions::BuildCellPositions();
  ASSERT_EQ(CellPositions.size(), 7u);
  const int expected[7][2] = {{0, 0}, {0, 0}, {0, 30}, {40, 0}, {40, 30}, {80, 0}, {80, 30}};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(CellPositions[n].X, expected[n][0]) << n;
    EXPECT_EQ(CellPositions[n].Y, expected[n][1]) << n;
  }
}

// The grid comes from the globals, and the size and the two percentages from the arguments. The
// remaining fields come from the form's controls and the movie frame rate. SelectedCell and
// AnimCycles keep their earlier values.
TEST_F(VideoHelpers, LayoutRecordTakesTheRunAndWaitsForItsEnd) {
  CellWidth = 40;
  CellHeight = 30;
  XCells = 24;
  YCells = 18;
  CameraPath::MovieFrameRate = 29.97f;  // as the decoder sets it when a movie opens
  form_->DistBar->SetPosition(3);
  form_->PreBlurBar->SetPosition(9);
  form_->BlurBar->SetPosition(5);
  form_->SensBar->SetPosition(12);
  form_->FirstFrameBar->SetPosition(7);
  form_->MovieCountBar->SetPosition(80);
  form_->CBColorize->SetChecked(true);
  form_->SWVantrell->SetOn(true);
  form_->CBBackCol->SetChecked(false);
  form_->CBSaveFrames->SetChecked(true);
  VideoLayout::LayoutInfo.SelectedCell = 17;  // selection and animation fields are kept
  VideoLayout::LayoutInfo.AnimCycles = 3;
  // Storing the record must clear this flag, even though it was left set.
  CellEditReady = true;  // left from an earlier run

  VideoLayout::StoreMosaicLayoutInfo(960, 540, 20, 35);
  const VideoLayout::TLayoutInfo& r = VideoLayout::LayoutInfo;
  EXPECT_FALSE(CellEditReady);  // the run has only begun
  EXPECT_EQ(r.CellWidth, 40);
  EXPECT_EQ(r.CellHeight, 30);
  EXPECT_EQ(r.XCells, 24);
  EXPECT_EQ(r.YCells, 18);
  EXPECT_EQ(r.Width, 960);
  EXPECT_EQ(r.Height, 540);
  EXPECT_EQ(r.ColorizePct, 20);
  EXPECT_EQ(r.BlendPct, 35);
  EXPECT_EQ(r.Variety, 3);
  EXPECT_EQ(r.PreBlur, 9);
  EXPECT_EQ(r.Blur, 5);
  EXPECT_EQ(r.Sensitivity, 12);
  EXPECT_EQ(r.FirstFrame, 7);
  EXPECT_EQ(r.FrameCount, 80);
  EXPECT_TRUE(r.Colorize);
  // Blend is false even though BlendPct is 35.
  EXPECT_FALSE(r.Blend);
  EXPECT_TRUE(r.UseLum);
  EXPECT_TRUE(r.SelfTiles);
  EXPECT_FALSE(r.ClearBackground);
  EXPECT_TRUE(r.SaveFrames);
  EXPECT_FLOAT_EQ(r.FrameRate, 29.97f);
  EXPECT_EQ(r.SelectedCell, 17);
  EXPECT_EQ(r.AnimCycles, 3);

  // Only the end of the run opens the cell editor, and only for the grid that was stored.
  VideoLayout::LayoutFinished();
  EXPECT_TRUE(CellEditReady);
}

// XCells changes from 24 to 30 between storing and finishing, so the stored grid no longer
// matches. A stored grid of 0 × 0 also keeps the editor closed.
TEST_F(VideoHelpers, AFinishedRunOfAnotherGridOrNoGridLeavesTheEditorClosed) {
  XCells = 24;
  YCells = 18;
  VideoLayout::StoreMosaicLayoutInfo(960, 540, 0, 0);
  XCells = 30;  // the geometry changed since the layout was stored
  VideoLayout::LayoutFinished();
  EXPECT_FALSE(CellEditReady);
  XCells = YCells = 0;
  VideoLayout::StoreMosaicLayoutInfo(0, 0, 0, 0);
  VideoLayout::LayoutFinished();
  EXPECT_FALSE(CellEditReady);
}

}  // namespace
