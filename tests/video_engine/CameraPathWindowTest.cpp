/*
 * Tests the camera-path window: the key-point grid and its validation, drawing the path over the
 * frame bitmap, the simulated camera window, the timing label, loading the first movie frame,
 * resetting, and saving and loading path files. The fixture resets the engine state, installs a
 * fresh video form, fills the grid and gives the path image a flat 200 x 100 frame. Key points
 * enter through Type, which writes both the grid and the key-point table, the way a user edit
 * does. The derived fixture opens a real movie first, so clicks and row selections can show
 * decoded frames.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "foundation/Texts.h"
#include "video_engine/CameraPath.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"

namespace {

namespace CP = CameraPath;

// The colour the drawn path, key-point boxes and camera border are expected in; kBack is the flat
// frame under them.
constexpr TColor32 kLime = Color32(0, 255, 0);
constexpr TColor32 kBack = Color32(40, 40, 40);

// Each test starts from reset engine state and a new form, so globals set by one test do not leak
// into the next unless the test leaves them set.
class CameraPathWindow : public ::testing::Test {
 protected:
  // The text tables are sized to 601 entries so that every index the code looks up exists; only
  // the messages these tests compare are filled in.
  void SetUp() override {
    ResetVideoEngineState();
    InteractiveTexts.assign(601, "");
    InterfaceTexts.assign(601, "");
    InteractiveTexts[376] = "Duplicate frame number";
    InteractiveTexts[384] = "Zoom factor corrected";
    InterfaceTexts[359] = "Warning: duplicate frame";
    form = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form.get());
    // Runs after the form is installed, so it fills the grid of this test's form.
    CP::InitPathGrid();
    CP::PathFrameBitmap = TBitmap32(200, 100, kBack);
    form->PathImg->Picture = CP::PathFrameBitmap;
  }
  // Uninstalls the form before the fixture's unique_ptr frees it, so nothing keeps a pointer to
  // the deleted form.
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  // Typed into the grid by the user: the edit goes to the key-point table, which the grid mirrors.
  void Type(int32_t col, int32_t row, const std::string& text) {
    form->PathGrid->UserSetCell(col, row, text);
    CP::KeyPoints.SetCell(col, row, text);
  }
  // Row r of the list becomes key point r + 1 and its entries fill columns 1 onward; column 0
  // holds the ID. ipad is then set to the number of rows.
  void SetKeyPoints(const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) Type(int32_t(c) + 1, int32_t(r) + 1, rows[r][c]);
    CP::ipad = int32_t(rows.size());
  }
  std::unique_ptr<TVideoFormBase> form;
};

// The grid has 6 columns and 11 rows, a header row plus ten numbered key-point rows, with 100
// already in column 4.
TEST_F(CameraPathWindow, GridMirrorsTheTableFromTheStart) {
  TStringGrid* g = form->PathGrid;
  EXPECT_EQ(g->ColCount(), 6);
  EXPECT_EQ(g->RowCount(), 11);
  EXPECT_EQ(g->Cell(0, 0), "ID");
  EXPECT_EQ(g->Cell(4, 1), "100");
  EXPECT_EQ(g->Cell(0, 10), "10");
  ASSERT_EQ(g->ColWidths.size(), 6u);
  EXPECT_EQ(g->ColWidths[5], 286);
  // What validation writes into the table shows in the grid.
  SetKeyPoints({{"1", "50", "50", "100"}, {"20", "10", "50", "120"}});
  CP::mfr = 100;
  // The second point's zoom of 120 is raised to 500 in the table, and the grid shows both the new
  // value and the note in column 5.
  EXPECT_EQ(CP::ValidatePathGrid(), 0);
  EXPECT_EQ(g->Cell(4, 2), "500");
  EXPECT_EQ(g->Cell(5, 2), "Zoom factor corrected 120->500)");
}

// Two key points at frame 20 make validation return a nonzero code, disable Play and show the
// warning; once row 3 is moved to frame 40, validation returns 0 and the buttons go back.
TEST_F(CameraPathWindow, ValidationDrivesThePlayAndWarningButtons) {
  SetKeyPoints({{"1", "50", "50", "100"}, {"20", "50", "50", "100"}, {"20", "50", "50", "100"}});
  CP::mfr = 100;
  EXPECT_EQ(CP::ValidatePathGrid(), 6);
  EXPECT_FALSE(form->PlayBtn->Enabled());
  EXPECT_TRUE(form->WarningBtn->Visible());
  EXPECT_EQ(form->WarningBtn->Caption(), "Warning: duplicate frame");
  EXPECT_EQ(form->PathGrid->Cell(5, 2), "Duplicate frame number");
  Type(1, 3, "40");
  EXPECT_EQ(CP::ValidatePathGrid(), 0);
  EXPECT_TRUE(form->PlayBtn->Enabled());
  EXPECT_FALSE(form->WarningBtn->Visible());
}

// On the 200 x 100 frame, points at 25 % and 75 % across the middle line sit at (50, 50) and (150,
// 50), so the straight line between them crosses (100, 50).
TEST_F(CameraPathWindow, RedrawDrawsOnlyAValidPath) {
  SetKeyPoints({{"1", "25", "50", "100"}, {"50", "75", "50", "100"}, {"50", "50", "20", "100"}});
  CP::mfr = 100;
  form->PathImg->Picture = TBitmap32(200, 100, Color32(1, 2, 3));
  CP::RedrawPath();  // duplicate frame: nothing drawn
  EXPECT_EQ(form->PathImg->Picture.Pixel(100, 50), Color32(1, 2, 3));
  Type(1, 3, "90");
  form->CBSmooth->SetChecked(false);
  CP::RedrawPath();
  EXPECT_EQ(form->PathImg->Picture.Pixel(100, 50), kLime);  // the straight line from 1 to 2
  form->CBSmooth->SetChecked(true);
  // Marks the path as changed so the redraw samples the spline again instead of reusing the old
  // points.
  CP::PathChanged = true;
  CP::RedrawPath();
  EXPECT_GE(CP::PathPoints[1][0], 90);  // the spline was sampled for the drawing
  EXPECT_EQ(form->PathImg->Picture.Pixel(48, 48), kLime);  // the box of key point 1
}

// Deleting selected row 3 leaves two key points, clears that grid row and redraws the line from
// (50, 50) to (150, 50).
TEST_F(CameraPathWindow, DeletingARowRedraws) {
  SetKeyPoints({{"1", "25", "50", "100"}, {"50", "75", "50", "100"}, {"90", "50", "20", "100"}});
  CP::mfr = 100;
  form->CBSmooth->SetChecked(false);
  CP::SelectedPathRow = 3;
  CP::EditPathRows(1);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(form->PathGrid->Cell(1, 3), "");
  EXPECT_EQ(form->PathImg->Picture.Pixel(100, 50), kLime);
}

TEST_F(CameraPathWindow, SimulatedFrameShowsTheCameraWindow) {
  // The rows of frames are zoom, x % and y %, indexed by frame: frame 1 is zoom 200 at the centre,
  // frame 2 is zoom 250 at (40 %, 60 %).
  CP::frames = {{0, 200, 250}, {0, 50, 40}, {0, 50, 60}};
  XCells = 4;
  YCells = 2;
  const TBitmap32 frame(400, 200, Color32(0, 0, 128));
  CP::SimulateFrame(frame, 1);
  TImageView* v = form->Movie32;
  EXPECT_EQ(v->Picture.Width(), 200);
  EXPECT_DOUBLE_EQ(v->Zoom, 200);
  EXPECT_EQ(v->ScrollX, 100);  // 200 x (0.5 - 0.25) x 2
  EXPECT_EQ(v->ScrollY, 50);
  EXPECT_EQ(form->MovieGauge->Progress(), 1);
  CP::MovieFrameRate = 25;
  form->CameraBorderOn = true;
  // Frame 2 at 25 frames per second starts at (2 - 1) / 25 = 0.040 s. With the border on, the view
  // is not zoomed and the camera window is drawn instead: 200 / 2.5 = 80 wide and 100 / 2.5 = 40
  // high, from 80 - 40 = 40 and 60 - 20 = 40.
  CP::SimulateFrame(frame, 2);
  EXPECT_DOUBLE_EQ(v->Zoom, 100);
  EXPECT_EQ(v->ScrollX, 0);
  // Zoom 250 at (40 %, 60 %): the window 80 x 40 from (40, 40).
  EXPECT_EQ(v->Picture.Pixel(40, 50), kLime);
  EXPECT_EQ(v->Picture.Pixel(119, 50), kLime);
  EXPECT_EQ(form->MovieGauge->Progress(), 2);
  EXPECT_EQ(form->TimingLbl->Caption(), "00:00,040");
  // Frame 0 shows nothing new.
  v->Picture = TBitmap32(5, 5);
  CP::SimulateFrame(frame, 0);
  EXPECT_EQ(v->Picture.Width(), 5);
  XCells = YCells = 0;
}

// Frame 1234 starts at (1234 - 1) / 25 = 49.32 s, which is shown as minutes:seconds,milliseconds.
TEST_F(CameraPathWindow, FrameTimeGoesToTheTimingLabel) {
  CP::MovieFrameRate = 25;
  CP::ShowFrameTime(1234);
  EXPECT_EQ(form->TimingLbl->Caption(), "00:49,320");
  CP::MovieFrameRate = 0;  // no movie: the label keeps what it showed
  CP::ShowFrameTime(10);
  EXPECT_EQ(form->TimingLbl->Caption(), "00:49,320");
}

TEST_F(CameraPathWindow, FirstFrameFitsThePanelAndTakesTheVideoAspect) {
  TestSupport::TempHome home;
  TmpPath = home.Path();
  ASSERT_TRUE(Pictures::SavePicture(TBitmap32(320, 240, Color32(200, 100, 0)), CP::FirstMovieFrameFile(),
                                    TPictureFormat::Jpeg));
  form->vidw = 1920;
  form->vidh = 1080;
  form->VideoPlayer->SetViewSize(400, 400);
  // A 320 x 240 picture is fitted to the 400 x 400 panel and then cut to the video's 1920 x 1080
  // aspect: 400 x 1080 / 1920 = 225.
  ASSERT_TRUE(CP::LoadFirstMovieFrame());
  // 4:3 is wider than the square panel: 400 x 300, then cut to 16:9, 400 x 225.
  EXPECT_EQ(CP::PathFrameBitmap.Width(), 400);
  EXPECT_EQ(CP::PathFrameBitmap.Height(), 225);
  EXPECT_EQ(form->PathImg->Picture.Height(), 225);
  // A tall panel: the frame takes the panel's height.
  form->VideoPlayer->SetViewSize(400, 150);
  ASSERT_TRUE(CP::LoadFirstMovieFrame());
  EXPECT_EQ(CP::PathFrameBitmap.Width(), 200);
  EXPECT_EQ(CP::PathFrameBitmap.Height(), 112);  // 200 x 1080 / 1920 = 112.5, the half to even
  // Cleared because the temporary home is removed at the end of the test.
  TmpPath.clear();
}

// Without a saved first frame the load fails and the 200 x 100 bitmap from SetUp stays.
TEST_F(CameraPathWindow, MissingFirstFrameChangesNothing) {
  TestSupport::TempHome home;
  TmpPath = home.Path();
  EXPECT_FALSE(CP::LoadFirstMovieFrame());
  EXPECT_EQ(CP::PathFrameBitmap.Width(), 200);
  TmpPath.clear();
}

TEST_F(CameraPathWindow, ResetMovieStartsTheTableAndPathOver) {
  TestSupport::TempHome home;
  TmpPath = home.Path();
  const std::string first = CP::FirstMovieFrameFile();
  ASSERT_FALSE(first.empty());
  TestSupport::WriteRaw(first, "x");
  SetKeyPoints({{"1", "25", "50", "100"}, {"50", "75", "50", "100"}});
  CP::mfr = 100;
  CP::BuildLinearPath();
  // The reset deletes the first-frame file and returns to one key point, no movie frames and a 1 x
  // 1 frames table; row 2 is cleared while row 1 keeps its x of 25.
  CP::ResetMovie();
  EXPECT_FALSE(FileExists(first));
  EXPECT_EQ(CP::ipad, 1);
  EXPECT_EQ(CP::mfr, 0);
  ASSERT_EQ(CP::frames.size(), 1u);
  EXPECT_EQ(CP::frames[0].size(), 1u);
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "");
  EXPECT_EQ(form->PathGrid->Cell(2, 1), "25");
  TmpPath.clear();
}

// Saving asks for a file in the projects folder and writes the number of points under [Set];
// loading by a bare name looks in that folder.
TEST_F(CameraPathWindow, SavedPathLoadsBackByNameFromTheProjectsFolder) {
  TestSupport::TempHome home;
  PrjPath = home.Path();
  auto recorder = InstallDialogRecorder();
  SetKeyPoints({{"1", "25", "50", "100"}, {"50", "75", "50", "100"}, {"90", "50", "20", "100"}});
  recorder->FileAnswers.push_back(PrjPath + "/tour.pth");
  EXPECT_EQ(CP::SaveMoviePathAs(), PrjPath + "/tour.pth");
  ASSERT_EQ(recorder->FileRequests.size(), 1u);
  EXPECT_TRUE(recorder->FileRequests[0].save);
  EXPECT_EQ(recorder->FileRequests[0].title, "Save file");
  EXPECT_EQ(recorder->FileRequests[0].filter, "Vantrell path files (*.pth)|*.pth|All files (*.*)|*.*");
  EXPECT_EQ(recorder->FileRequests[0].initialDir, PrjPath);
  EXPECT_EQ(CP::PathFileName, PrjPath + "/tour.pth");
  EXPECT_EQ(TIniFile(PrjPath + "/tour.pth").ReadInteger("Set", "Points", 0), 3);
  // Cancelled: nothing written.
  recorder->FileAnswers.push_back("");
  EXPECT_EQ(CP::SaveMoviePathAs(), "");

  CP::EditKeyPointRows(0);
  CP::mfr = 100;
  form->CBSmooth->SetChecked(false);
  EXPECT_TRUE(CP::LoadMoviePath("tour.pth"));
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(form->PathGrid->Cell(1, 3), "90");
  EXPECT_EQ(form->PathImg->Picture.Pixel(100, 50), kLime);  // redrawn
  // A name whose file is not in the projects folder changes nothing.
  EXPECT_FALSE(CP::LoadMoviePath("elsewhere.pth"));
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(CP::PathFileName, "elsewhere.pth");
  SetDialogHandler(nullptr);
  PrjPath.clear();
}

// Saving into a folder that does not exist returns "" and shows one message that names the file.
TEST_F(CameraPathWindow, FailedSaveTellsTheUser) {
  TestSupport::TempHome home;
  PrjPath = home.Path();
  auto recorder = InstallDialogRecorder();
  recorder->FileAnswers.push_back(PrjPath + "/no such folder/tour.pth");
  EXPECT_EQ(CP::SaveMoviePathAs(), "");
  ASSERT_EQ(recorder->Messages.size(), 1u);
  EXPECT_NE(recorder->LastText().find("tour.pth"), std::string::npos);
  SetDialogHandler(nullptr);
  PrjPath.clear();
}

// With the colour movie of the video tests opened: 50 frames at 25 per second, 320 x 240.
class CameraPathMovie : public CameraPathWindow {
 protected:
  // Builds the colour movie once for the whole suite; the ASSERT only leaves this function, so a
  // failure shows up in the tests that follow.
  static void SetUpTestSuite() {
    home_ = new TestSupport::TempHome;
    movie_ = *home_ / "colours.mp4";
    ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie_));
  }
  static void TearDownTestSuite() { delete home_; }
  // Components must exist before OpenMovie. The recorder answers its file dialog with the movie,
  // and pumping events until mfr is nonzero waits for the open to finish.
  void SetUp() override {
    CameraPathWindow::SetUp();
    VideoInput::CreateComponents();
    recorder_ = InstallDialogRecorder();
    recorder_->FileAnswers.push_back(movie_);
    VideoInput::OpenMovie(nullptr);
    TestSupport::PumpUntil([] { return CP::mfr != 0; });
    // Shows the frame bitmap that the open produced in the path image.
    form->PathImg->Picture = CP::PathFrameBitmap;
  }
  // Frees the decoder components while the form they report to is still installed.
  void TearDown() override {
    VideoInput::FreeComponents();
    SetDialogHandler(nullptr);
    CameraPathWindow::TearDown();
  }
  static TestSupport::TempHome* home_;
  static std::string movie_;
  std::shared_ptr<TDialogRecorder> recorder_;
};
TestSupport::TempHome* CameraPathMovie::home_ = nullptr;
std::string CameraPathMovie::movie_;

TEST_F(CameraPathMovie, ClickAddsAKeyPointAndShowsItsFrameUnderThePath) {
  ASSERT_EQ(CP::mfr, 50);
  form->CBSmooth->SetChecked(false);
  form->PathDragging = true;
  // At (80, 50) in the 200 x 100 view the click is at 40 % and 50 %; the new row's frame, 48,
  // comes from the interval bar, and the click ends dragging.
  CP::AddPathPoint(80, 50);  // 40 % across the middle line of the 200 x 100 view
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(form->PathGrid->Cell(1, 2), "48");  // 2 x IntervalBar 24
  EXPECT_EQ(form->PathGrid->Cell(2, 2), "40");
  EXPECT_EQ(form->PathGrid->Cell(3, 2), "50");
  EXPECT_EQ(form->PathGrid->Cell(4, 2), "130");
  EXPECT_FALSE(form->PathDragging);
  EXPECT_EQ(form->MovieCountBar->Position(), 48);
  ASSERT_EQ(CP::PathFrameBitmap.Width(), 200);
  ASSERT_EQ(CP::PathFrameBitmap.Height(), 100);
  // Frame 48 (the 48th picture) lies under the path; the line joins the two key points.
  EXPECT_LE(VideoFixtures::ColourDistance(form->PathImg->Picture.Pixel(150, 20), VideoFixtures::FrameColour(47)), 8);
  EXPECT_EQ(form->PathImg->Picture.Pixel(90, 50), kLime);
}

TEST_F(CameraPathMovie, RowFrameFollowsTheKeyPoint) {
  form->vidw = 1920;
  form->vidh = 1080;
  CP::MovieFrameRate = 25;
  SetKeyPoints({{"1", "50", "50", "100"}, {"30", "50", "50", "100"}});
  // Showing row 2 moves the frame slider to its frame 30 and loads that frame, fitted to the
  // view's width and cut to 16:9.
  CP::ShowPathRowFrame(2);
  EXPECT_EQ(form->MovieCountBar->Position(), 30);
  // 320 x 240 to the view's width 200: 200 x 150, cut to 16:9: 200 x 112.
  EXPECT_EQ(CP::PathFrameBitmap.Width(), 200);
  EXPECT_EQ(CP::PathFrameBitmap.Height(), 112);
  EXPECT_LE(VideoFixtures::ColourDistance(form->PathImg->Picture.Pixel(20, 20), VideoFixtures::FrameColour(29)), 8);
  EXPECT_EQ(form->TimingLbl->Caption(), "00:01,160");  // frame 30 starts at 29 / 25 s
  // A row whose frame is not a number changes nothing.
  CP::KeyPoints.SetCell(1, 2, "x");
  CP::ShowPathRowFrame(2);
  EXPECT_EQ(form->MovieCountBar->Position(), 30);
}

}  // namespace
