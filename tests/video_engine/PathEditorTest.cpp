#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video_engine/CameraPath.h"
#include "video_engine/PathEditor.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"

namespace {

namespace CP = CameraPath;

// A 200 x 100 frame under the path, a movie of 100 frames whose file exists.
class PathEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    InteractiveTexts.assign(601, "");
    InterfaceTexts.assign(601, "");
    form = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form.get());
    form->FormReady = true;
    CP::InitPathGrid();
    CP::PathFrameBitmap = TBitmap32(200, 100, clBlack32);
    form->PathImg->Picture = CP::PathFrameBitmap;
    form->PathImg->FitToWindow = false;
    form->PathImg->Update();
    VideoInput::moviefile = TestSupport::WriteUniformPng(home / "movie.png", 2, 2, clBlack32);
    CP::mfr = 100;
    recorder = InstallDialogRecorder();
  }
  void TearDown() override {
    SetDialogHandler(nullptr);
    InstallVideoForm(nullptr);
  }
  void Click(int32_t x, int32_t y) {
    PathEditor::PathImgMouseMove(x, y);
    PathEditor::PathImgMouseDown();
    PathEditor::PathImgMouseUp(x, y);
  }
  void SetKeyPoints(const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        PathEditor::PathGridSetEditText(int32_t(c) + 1, int32_t(r) + 1, rows[r][c]);
    CP::ipad = int32_t(rows.size());
  }
  TestSupport::TempHome home;
  std::unique_ptr<TVideoFormBase> form;
  std::shared_ptr<TDialogRecorder> recorder;
};

struct FollowCase {
  const char* name;
  int32_t x, y;
  bool visible;
  const char* caption;
};

class FollowLabel : public PathEditorTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowLabel, ShowsWhereAKeyPointWouldGoAndItsZoom) {
  const FollowCase& c = GetParam();
  PathEditor::PathImgMouseMove(c.x, c.y);
  EXPECT_EQ(form->FollowLbl->Visible(), c.visible);
  if (c.visible) {
    EXPECT_EQ(form->FollowLbl->Caption(), c.caption);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowLabel,
    ::testing::Values(FollowCase{.name = "Centre", .x = 100, .y = 50, .visible = false, .caption = ""},
                      // m = min(80 / 200, 50 / 100) = 0.4: 50 / 0.4 = 125
                      FollowCase{.name = "FortyPercent", .x = 80, .y = 50, .visible = true,
                                 .caption = "Point: 40,50% (125x)"},
                      // m = 15 / 200 = 0.075: 667
                      FollowCase{.name = "NearLeftEdge", .x = 15, .y = 50, .visible = true,
                                 .caption = "Point: 8,50% (667x)"},
                      // m = 10 / 200 = 0.05: 1000, not below it
                      FollowCase{.name = "FivePercentFromEdge", .x = 10, .y = 50, .visible = false, .caption = ""},
                      FollowCase{.name = "OnTheEdge", .x = 0, .y = 50, .visible = false, .caption = ""},
                      FollowCase{.name = "OutsideThePicture", .x = 250, .y = 50, .visible = false, .caption = ""},
                      // m = min(150 / 200 -> 50 / 200, 80 / 100 -> 20 / 100) = 0.2: 250
                      FollowCase{.name = "LowerRight", .x = 150, .y = 80, .visible = true,
                                 .caption = "Point: 75,80% (250x)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PathEditorTest, LabelSitsBesideThePointerOnTheSideWithRoom) {
  PathEditor::PathImgMouseMove(80, 30);  // upper left half: right of and below the pointer
  EXPECT_EQ(PathEditor::FollowLeft, 85);
  EXPECT_EQ(PathEditor::FollowTop, 35);
  PathEditor::PathImgMouseMove(150, 80);  // lower right half: left of and above it
  EXPECT_EQ(PathEditor::FollowLeft, 10);
  EXPECT_EQ(PathEditor::FollowTop, 60);
}

TEST_F(PathEditorTest, ClickAtTheCentreAddsNoKeyPoint) {
  Click(100, 50);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_FALSE(form->PathDragging);
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "");
}

TEST_F(PathEditorTest, ClickAtFortyPercentOnTheMiddleLineAddsAKeyPointWithZoom130) {
  Click(80, 50);
  ASSERT_EQ(CP::ipad, 2);
  EXPECT_EQ(form->PathGrid->Cell(2, 2), "40");
  EXPECT_EQ(form->PathGrid->Cell(3, 2), "50");
  EXPECT_EQ(form->PathGrid->Cell(4, 2), "130");  // Round(52 / 0.4)
  EXPECT_FALSE(form->PathDragging);
  EXPECT_TRUE(CP::PathChanged);
}

// The label beside the pointer tells where a click would put a key point: once clicked, it is gone
// from over the path, and the next move shows it again.
TEST_F(PathEditorTest, ThePointerLabelGoesWithTheClick) {
  Click(80, 50);
  ASSERT_EQ(CP::ipad, 2);
  EXPECT_FALSE(form->FollowLbl->Visible());
  PathEditor::PathImgMouseMove(81, 50);
  EXPECT_TRUE(form->FollowLbl->Visible());
  Click(100, 50);  // at the centre: no key point, and no label either
  EXPECT_FALSE(form->FollowLbl->Visible());
}

TEST_F(PathEditorTest, ClickWithoutAMovieFileAddsNothing) {
  VideoInput::moviefile = home / "gone.mp4";
  Click(80, 50);
  EXPECT_EQ(CP::ipad, 1);
}

TEST_F(PathEditorTest, SelectingACellDisarmsTheClick) {
  PathEditor::PathImgMouseMove(80, 50);
  PathEditor::PathImgMouseDown();
  ASSERT_TRUE(form->PathDragging);
  PathEditor::PathGridSelectCell(2, 1);
  PathEditor::PathImgMouseUp(80, 50);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(CP::SelectedPathCol, 2);
  EXPECT_EQ(CP::SelectedPathRow, 1);
}

TEST_F(PathEditorTest, A64thKeyPointIsRefusedWithAMessage) {
  std::vector<std::vector<std::string>> rows;
  for (int32_t k = 1; k <= CP::MaxKeyPoints; ++k) rows.push_back({IntToStr(k), "50", "50", "100"});
  SetKeyPoints(rows);
  const int32_t gridRows = form->PathGrid->RowCount();
  Click(80, 50);
  EXPECT_EQ(CP::ipad, CP::MaxKeyPoints);
  EXPECT_EQ(form->PathGrid->RowCount(), gridRows);
  ASSERT_EQ(recorder->Messages.size(), 1u);
  EXPECT_NE(recorder->LastText().find("63"), std::string::npos);
  // The Add button is refused alike.
  PathEditor::DefinePathPoint(form->AddFrameBtn);
  EXPECT_EQ(CP::ipad, CP::MaxKeyPoints);
  EXPECT_EQ(recorder->Messages.size(), 2u);
}

TEST_F(PathEditorTest, EditsGoToTheTableAndTheGridMirrorsIt) {
  PathEditor::PathGridSetEditText(1, 2, "40");
  EXPECT_EQ(CP::KeyPoints.Cell(1, 2), "40");
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "40");
  EXPECT_EQ(CP::SelectedPathCol, 1);
  EXPECT_EQ(CP::SelectedPathRow, 2);
  EXPECT_TRUE(CP::PathChanged);
}

TEST_F(PathEditorTest, EnterRedrawsOnlyWithAPath) {
  const uint64_t before = form->PathImg->Revision();
  PathEditor::PathGridKeyDown(13);  // one key point: no path to draw
  EXPECT_EQ(form->PathImg->Revision(), before);

  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "20", "50", "150"}});
  CP::SelectedPathRow = 2;
  PathEditor::PathGridKeyDown(65);  // a letter redraws nothing
  EXPECT_EQ(form->PathImg->Revision(), before);
  PathEditor::PathGridKeyDown(13);
  EXPECT_GT(form->PathImg->Revision(), before);
  const uint64_t afterEnter = form->PathImg->Revision();
  PathEditor::PathGridKeyDown(40);  // arrow down
  EXPECT_GT(form->PathImg->Revision(), afterEnter);
}

TEST_F(PathEditorTest, ButtonsEditTheRowsOnceTheWindowIsReady) {
  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "20", "50", "150"}, {"80", "70", "50", "150"}});
  form->FormReady = false;
  PathEditor::DefinePathPoint(form->WasteBtn);
  EXPECT_EQ(CP::ipad, 3);
  form->FormReady = true;
  CP::SelectedPathRow = 2;
  PathEditor::DefinePathPoint(form->DelFrameBtn);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "80");
  PathEditor::DefinePathPoint(form->AddFrameBtn);
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "");
  EXPECT_EQ(form->PathGrid->Cell(1, 3), "80");
  PathEditor::DefinePathPoint(form->WasteBtn);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(form->PathGrid->Cell(1, 3), "");
  CP::PathChanged = false;
  PathEditor::DefinePathPoint(form->CBSmooth);
  EXPECT_TRUE(CP::PathChanged);
  EXPECT_EQ(CP::ipad, 1);
}

// A key point typed into the row after the last one is a key point, as if "Add" had made the row; a
// row further down holds nothing, so the grid shows nothing there and a click fills the next row.
TEST_F(PathEditorTest, TypingIntoTheNextRowAddsAKeyPointAndFurtherRowsTakeNothing) {
  ASSERT_EQ(CP::ipad, 1);
  PathEditor::PathGridSetEditText(1, 3, "60");
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(CP::KeyPoints.Cell(1, 3), "");
  EXPECT_EQ(form->PathGrid->Cell(1, 3), "");
  for (const auto& [col, text] : std::vector<std::pair<int32_t, std::string>>{{1, "40"}, {2, "30"}, {3, "40"}, {4, "200"}})
    PathEditor::PathGridSetEditText(col, 2, text);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(CP::KeyPoints.Cell(0, 2), "2");
  EXPECT_EQ(CP::ValidatePathGrid(), 0);
  // A click now adds the third key point below the typed one, never over it.
  Click(150, 50);
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(CP::KeyPoints.Cell(1, 2), "40");
  EXPECT_EQ(CP::KeyPoints.Cell(2, 3), "75");
  // Delete on the typed row removes it, not the first key point.
  CP::SelectedPathRow = 2;
  PathEditor::DefinePathPoint(form->DelFrameBtn);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(CP::KeyPoints.Cell(1, 1), "1");
  EXPECT_EQ(CP::KeyPoints.Cell(2, 2), "75");
}

// A path that failed its check leaves the warning and a disabled Play until it is valid again; one key
// point, after Clear or a new movie, is valid.
TEST_F(PathEditorTest, ClearingAFailedPathGivesPlayBackAndHidesTheWarning) {
  SetKeyPoints({{"1", "50", "50", "100"}, {"100", "30", "40", "200"}, {"100", "60", "60", "200"}});
  EXPECT_EQ(CP::ValidatePathGrid(), 6);
  EXPECT_FALSE(form->PlayBtn->Enabled());
  EXPECT_TRUE(form->WarningBtn->Visible());
  PathEditor::DefinePathPoint(form->WasteBtn);
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_TRUE(form->PlayBtn->Enabled());
  EXPECT_FALSE(form->WarningBtn->Visible());
}

}  // namespace
