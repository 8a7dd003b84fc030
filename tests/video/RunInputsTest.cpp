// A run owns what it reads: while a video is being made the controls, menus and commands that would
// change its grid, output size, source, movie, camera path or library rest, and each comes back as it
// was when the run ends. After a movie run the source shown is the working picture again, and a fly-in
// is only made of the mosaic it ends on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <any>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

class RunInputs : public ActivatedVideoWindow {
 protected:
  // The 50-frame colour movie opened over a library of five flat colours, for a 64 x 48 output of
  // 4 cells across.
  void OpenColourMovieOnAFlatLibrary() {
    const std::string movie = home_ / "colours.mp4";
    ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
    EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
    OpenMovie(movie, 50);
    form_->SetOutputSize(64, 48);
    form_->AmountBar->SetPosition(4);
  }
  // An encoding of 64 x 48 frames that goes on until it is stopped.
  void StartEndlessEncoding() {
    form_->SetOutputSize(64, 48);
    form_->CodecCombo->SetItemIndex(0);
    VideoOutput::SaveVideoFile = home_ / "endless.mp4";
    VideoOutput::FFFIA->OnReadFrameCanvas = [](TObject*, TBitmap32& canvas, const Video::TFrameInfo&) {
      canvas.Clear(0xFF804020u);
      return 0;
    };
    VideoOutput::InitiateFFDecoder();
    ASSERT_TRUE(form_->EncodingActive()) << VideoOutput::FFEncoder->LastErrMsg();
    form_->UpdateRunCommands();
  }
  void StopEncoding() {
    VideoOutput::FFEncoder->Abort(true);
    TestSupport::PumpUntil([this] { return !form_->EncodingActive(); });
    ASSERT_FALSE(form_->EncodingActive());
    form_->UpdateRunCommands();
  }
  // Runs "Create movie" over the whole colour movie at 64 x 48 and waits for its end.
  void MakeMovie(const std::string& output) {
    const char* rows[2][4] = {{"1", "50", "50", "100"}, {"40", "60", "40", "200"}};
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
    CameraPath::ipad = 2;
    form_->FirstFrameBar->SetPosition(1);
    form_->MovieCountBar->SetPosition(form_->MovieCountBar->Max());
    form_->CodecCombo->SetItemIndex(2);
    recorder_->Messages.clear();
    recorder_->FileAnswers.push_back(output);
    form_->MovieBtn->Click();
    QElapsedTimer running;
    running.start();
    while (form_->StatusBar->PanelText(1) != "Video completed" && running.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed") << recorder_->LastText();
    form_->UpdateRunCommands();
    ASSERT_FALSE(form_->RunActive());
  }
};

// What a run reads, as the window holds it.
struct TRunState {
  int32_t XCells, YCells, CellWidth, CellHeight, vidw, vidh, Amount, KeyPoints;
  std::string Source, Movie, Library;
  bool operator==(const TRunState&) const = default;
};
TRunState StateOf(const TForm1& f) {
  return {XCells, YCells, CellWidth, CellHeight, f.vidw, f.vidh, f.AmountBar->Position(), CameraPath::ipad,
          SourceFileName, VideoInput::moviefile, LibraryName};
}
std::ostream& operator<<(std::ostream& os, const TRunState& s) {
  return os << s.XCells << "x" << s.YCells << " cells of " << s.CellWidth << "x" << s.CellHeight << ", output "
            << s.vidw << "x" << s.vidh << ", amount " << s.Amount << ", " << s.KeyPoints << " key points, source "
            << s.Source << ", movie " << s.Movie << ", library " << s.Library;
}

// One way a user could reach what a run reads: the control (or menu item) that rests during the run,
// and what the user does with it then.
struct RouteCase {
  const char* name;
  TControl* (*control)(TForm1& f);
  void (*use)(TForm1& f, TDialogRecorder& recorder, const std::string& home);
  bool movieOpen = false;  // the control is at hand only with a movie opened
};

TMenuItem* ItemCaptioned(TMenuItem* menu, const std::string& part) {
  for (TMenuItem* item : menu->Items)
    if (item->Caption().find(part) != std::string::npos) return item;
  return nullptr;
}

const RouteCase kRoutes[] = {
    {"Amount", [](TForm1& f) -> TControl* { return f.AmountBar; }, nullptr},
    {"CellShape", [](TForm1& f) -> TControl* { return f.ShapeBar; }, nullptr},
    {"ManualWidth", [](TForm1& f) -> TControl* { return f.ManX; }, nullptr},
    {"ManualHeight", [](TForm1& f) -> TControl* { return f.ManY; }, nullptr},
    {"SizeChoice", [](TForm1& f) -> TControl* { return f.RBPreset; }, nullptr},
    {"SizeList", [](TForm1& f) -> TControl* { return f.VideoSizesCombo; }, nullptr},
    {"AdaptiveGrid", [](TForm1& f) -> TControl* { return f.SWSmart; }, nullptr},
    {"Brightness", [](TForm1& f) -> TControl* { return f.BrightBar; }, nullptr},
    {"SourceCrop", [](TForm1& f) -> TControl* { return f.PreViewer; }, nullptr},
    {"LibraryList", [](TForm1& f) -> TControl* { return f.OpenLibCombo; }, nullptr},
    {"OpenMovie", [](TForm1& f) -> TControl* { return f.OpenVideoBtn; },
     [](TForm1& f, TDialogRecorder& r, const std::string& home) {
       r.FileAnswers.push_back(home + "/other.mp4");
       f.OpenVideoBtn->Click();
     }},
    {"NewSource", [](TForm1& f) -> TControl* { return f.New1; },
     [](TForm1& f, TDialogRecorder& r, const std::string& home) {
       r.FileAnswers.push_back(home + "/wide.png");
       f.New1->Click();
     }},
    {"RecentSource", [](TForm1& f) -> TControl* { return ItemCaptioned(f.Open1, "tall"); },
     [](TForm1& f, TDialogRecorder&, const std::string&) { ItemCaptioned(f.Open1, "tall")->Click(); }},
    {"Project", [](TForm1& f) -> TControl* { return ItemCaptioned(f.OpenProject1, "Big"); },
     [](TForm1& f, TDialogRecorder&, const std::string&) { ItemCaptioned(f.OpenProject1, "Big")->Click(); }},
    {"ResetToDefault", [](TForm1& f) -> TControl* { return f.Resettodefault1; },
     [](TForm1& f, TDialogRecorder&, const std::string&) { f.Resettodefault1->Click(); }},
    {"MoviePath", [](TForm1& f) -> TControl* { return ItemCaptioned(f.Openmoviepath1, "Pan"); },
     [](TForm1& f, TDialogRecorder&, const std::string&) { ItemCaptioned(f.Openmoviepath1, "Pan")->Click(); }},
    {"LibraryCheck", [](TForm1& f) -> TControl* { return f.MenuDataIntegrity; },
     [](TForm1& f, TDialogRecorder&, const std::string&) { f.MenuDataIntegrity->Click(); }},
    {"FrameCount", [](TForm1& f) -> TControl* { return f.MovieCountBar; }, nullptr, true},
    {"FirstFrame", [](TForm1& f) -> TControl* { return f.FirstFrameBar; }, nullptr, true},
    {"Sensitivity", [](TForm1& f) -> TControl* { return f.SensBar; }, nullptr, true},
    {"FrameInterval", [](TForm1& f) -> TControl* { return f.IntervalBar; }, nullptr, true},
};

class RunInputRoutes : public RunInputs, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RunInputRoutes, RestWhileAVideoIsMadeAndComeBackAfterIt) {
  if (GetParam().movieOpen) {
    ASSERT_TRUE(VideoFixtures::CachedColourMovie(home_ / "colours.mp4"));
    ASSERT_NO_FATAL_FAILURE(OpenMovie(home_ / "colours.mp4", 50));
  }
  // What each route would bring: a project with another amount, a camera path, two more pictures.
  TestSupport::WriteRaw(PrjPath + "/Big.mpr", "[Project]\r\nVar1=16\r\n");
  FileIO::ScanProjects();
  TestSupport::WriteRaw(PrjPath + "/Pan.pth",
                        "[Set]\r\nPoints=3\r\n[Frames]\r\nFrame001=1\r\nFrame002=9\r\nFrame003=20\r\n");
  FileIO::ScanMoviePaths();
  CameraPath::mfr = 50;  // a movie path is loaded only for an opened movie
  TestSupport::WriteUniformPng(home_ / "wide.png", 300, 100, Color32(20, 200, 40));
  FileIO::AddSourceToHistory(TestSupport::WriteUniformPng(home_ / "tall.png", 100, 300, Color32(200, 20, 40)));
  FileIO::AddSourceToHistory(TestSupport::WriteUniformPng(home_ / "square.png", 200, 200, Color32(90, 90, 90)));
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(home_ / "other.mp4"));
  form_->AmountBar->SetPosition(8);
  TControl* control = GetParam().control(*form_);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->Enabled());

  StartEndlessEncoding();
  EXPECT_FALSE(control->Enabled());
  const TRunState before = StateOf(*form_);
  recorder_->Messages.clear();
  if (GetParam().use) GetParam().use(*form_, *recorder_, home_.Path());
  QCoreApplication::processEvents();
  EXPECT_EQ(StateOf(*form_), before);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->EncodingActive());

  StopEncoding();
  EXPECT_TRUE(control->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Routes, RunInputRoutes, ::testing::ValuesIn(kRoutes), TestSupport::NameBy<&RouteCase::name>());

// A simulation decodes the movie along the camera path: while it plays, a click on the path view adds
// no key point (showing it would move the decoder the simulation reads from) and no other movie opens.
TEST_F(RunInputs, TheSimulationKeepsItsMovieAndPath) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  const char* rows[2][4] = {{"1", "50", "50", "100"}, {"40", "60", "40", "200"}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
  CameraPath::ipad = 2;
  recorder_->Messages.clear();
  recorder_->FileRequests.clear();

  bool tried = false;
  // Called from inside the simulation, at its first frame.
  std::function<void()> duringRun = [&] {
    if (!VideoInput::SimulationRunning) {
      QTimer::singleShot(0, duringRun);
      return;
    }
    if (tried) return;
    tried = true;
    form_->ShowTypeCombo->UserSetItemIndex(1);
    const int32_t x = form_->PathImg->Picture.Width() / 4, y = form_->PathImg->Picture.Height() / 3;
    form_->PathImg->OnMouseMove(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseDown(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseUp(form_->PathImg, x, y, 0);
    recorder_->FileAnswers.push_back(home_ / "other.mp4");
    form_->OpenVideoBtn->Click();
  };
  QTimer::singleShot(0, duringRun);
  form_->SimBtn->Click();

  ASSERT_TRUE(tried);
  EXPECT_EQ(CameraPath::ipad, 2);
  EXPECT_EQ(VideoInput::moviefile, movie);
  EXPECT_TRUE(recorder_->FileRequests.empty());
  EXPECT_TRUE(form_->OpenVideoBtn->Enabled());
}

// Should anything still change the grid while a movie is encoded, the frames after it would show
// another mosaic: the encoding stops there, keeps no file and is not called completed.
TEST_F(RunInputs, AVideoWhoseGridChangedIsNotCalledCompleted) {
  ASSERT_NO_FATAL_FAILURE(OpenColourMovieOnAFlatLibrary());
  const char* rows[2][4] = {{"1", "50", "50", "100"}, {"40", "60", "40", "200"}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
  CameraPath::ipad = 2;
  form_->FirstFrameBar->SetPosition(1);
  form_->MovieCountBar->SetPosition(form_->MovieCountBar->Max());
  const auto render = VideoOutput::RenderMovieFrame;
  VideoOutput::RenderMovieFrame = [render](const TBitmap32& frame, int32_t n, std::any& made, TBitmap32& canvas) {
    if (n == 3) XCells += 4;  // as a route around the lock would
    render(frame, n, made, canvas);
  };
  recorder_->Messages.clear();
  recorder_->FileAnswers.push_back(home_ / "mosaic.mov");
  form_->MovieBtn->Click();
  QElapsedTimer running;
  running.start();
  auto ended = [&] {
    const std::string status = form_->StatusBar->PanelText(1);
    return status == "Video completed" || status == VideoOutput::NotCompletedText ||
           status == VideoOutput::CancelledText;
  };
  while (!ended() && running.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(ended()) << form_->StatusBar->PanelText(1);
  EXPECT_FALSE(form_->EncodingActive());
  EXPECT_EQ(form_->StatusBar->PanelText(1), VideoOutput::NotCompletedText);
  EXPECT_FALSE(FileExists(home_ / "mosaic.mov"));
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_NE(recorder_->LastText().find("not completed"), std::string::npos) << recorder_->LastText();
}

// The lock gives every control back its own state: the movie bars wait for a movie as before.
TEST_F(RunInputs, AfterTheRunEachControlHasTheStateItHadBefore) {
  ASSERT_FALSE(form_->FirstFrameBar->Enabled());  // no movie yet
  form_->CBOverlay->SetEnabled(false);
  StartEndlessEncoding();
  EXPECT_FALSE(form_->AmountBar->Enabled());
  // The commands that only show or stop something stay at hand.
  for (TControl* c : std::vector<TControl*>{form_->Exit1, form_->ZoomBar, form_->ShowTypeCombo, form_->SaveProject1})
    EXPECT_TRUE(c->Enabled()) << c->Name;
  StopEncoding();
  EXPECT_FALSE(form_->FirstFrameBar->Enabled());
  EXPECT_FALSE(form_->CBOverlay->Enabled());
  EXPECT_TRUE(form_->AmountBar->Enabled());
  EXPECT_TRUE(form_->Resettodefault1->Enabled());
}

// After a movie run the window shows the source picture again, and the working picture is that
// source, not the last frame the camera cut from the movie: the next mosaic is made of it.
TEST_F(RunInputs, AfterAMovieTheNextMosaicIsMadeOfTheSourceShown) {
  ASSERT_NO_FATAL_FAILURE(OpenColourMovieOnAFlatLibrary());
  form_->CBBackCol->SetChecked(false);  // the picture stays under the tiles that cannot be loaded
  const TBitmap32 shown = WorkBitmap;
  ASSERT_FALSE(shown.Empty());
  RandSeed = 7;
  form_->StartMosaic(form_->StartBtn);
  const TBitmap32 mosaicBefore = form_->Viewer32->Picture;
  ASSERT_FALSE(mosaicBefore.Empty());

  MakeMovie(home_ / "mosaic.mov");
  EXPECT_TRUE(VideoFixtures::Pixels(WorkBitmap) == VideoFixtures::Pixels(shown)) << "the working picture is not the source shown";
  RandSeed = 7;
  form_->StartMosaic(form_->StartBtn);
  EXPECT_TRUE(VideoFixtures::Pixels(form_->Viewer32->Picture) == VideoFixtures::Pixels(mosaicBefore))
      << "the mosaic differs from the one made of the source before the movie";
}

// "Create animation" flies the cells of the mosaic shown; after the grid has moved since that mosaic
// it asks for a new one instead of flying cells that are not there.
struct FlyInCase {
  const char* name;
  std::vector<int32_t> amounts;  // AmountBar after the mosaic was made
  bool refused;
  bool adaptive = false;  // the adaptive grid switched on after the mosaic
};
class FlyIn : public RunInputs, public ::testing::WithParamInterface<FlyInCase> {};

TEST_P(FlyIn, EndsOnTheMosaicItFliesTo) {
  EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
  for (int32_t t = 1; t <= 5; ++t)
    LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(home_ / ("tile" + std::to_string(t) + ".png"), 32,
                                                                   32, Color32(uint8_t(40 * t), 90, 160));
  form_->AmountBar->SetPosition(8);
  form_->StartMosaic(form_->StartBtn);
  ASSERT_TRUE(form_->MosaicReady);
  const TBitmap32 mosaic = form_->Viewer32->Picture;
  for (int32_t amount : GetParam().amounts) form_->AmountBar->SetPosition(amount);
  if (GetParam().adaptive) form_->SWSmart->SetOn(true);
  form_->SWTestRun->SetOn(true);
  form_->VidBar->SetPosition(3);
  recorder_->Messages.clear();
  form_->CreateAnimation(form_->AnimationBtn);

  const std::string last = Animations::TestFramesFolder() + "/w_frame_0012.jpg";
  if (GetParam().refused) {
    ASSERT_EQ(recorder_->Messages.size(), 1u);
    EXPECT_EQ(recorder_->LastText(), Interactive(389) + "   ");
    EXPECT_FALSE(FileExists(last));
    return;
  }
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  TBitmap32 end;
  ASSERT_TRUE(Pictures::LoadPicture(last, end)) << last;
  const TBitmap32 expected = Bitmap32Ops::Resample(mosaic, end.Width(), end.Height(), TResamplerKind::Linear);
  int64_t sum = 0;
  for (int32_t y = 0; y < end.Height(); ++y)
    for (int32_t x = 0; x < end.Width(); ++x) {
      const TColor32 a = end.Pixel(x, y), b = expected.Pixel(x, y);
      for (int shift : {0, 8, 16}) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    }
  EXPECT_LT(double(sum) / (3.0 * end.Width() * end.Height()), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Grids, FlyIn,
                         ::testing::Values(FlyInCase{"Unchanged", {}, false},
                                           FlyInCase{"AmountMoved", {16}, true},
                                           FlyInCase{"AmountMovedAndBack", {16, 8}, false},
                                           FlyInCase{"AdaptiveGridSwitchedOn", {}, true, true}),
                         TestSupport::NameBy<&FlyInCase::name>());

// "Type of output" stays at hand during a run: it only chooses which picture the movie page shows, and
// no run reads it. Switched while a movie is encoded, the video is frame for frame the one made
// without the switch; switched during a simulation, the simulation still ends on the same picture.
TEST_F(RunInputs, TheTypeOfOutputOnlyChoosesTheViewAndNeverReachesTheVideo) {
  ASSERT_NO_FATAL_FAILURE(OpenColourMovieOnAFlatLibrary());
  ASSERT_NO_FATAL_FAILURE(MakeMovie(home_ / "plain.mov"));
  const auto render = VideoOutput::RenderMovieFrame;
  int32_t switches = 0;
  VideoOutput::RenderMovieFrame = [this, render, &switches](const TBitmap32& frame, int32_t n, std::any& made,
                                                           TBitmap32& canvas) {
    if (n == 3 || n == 6) {
      EXPECT_TRUE(form_->ShowTypeCombo->Enabled());
      form_->ShowTypeCombo->UserSetItemIndex(n == 3 ? 1 : 0);  // "Path design" and back, as the user would
      ++switches;
    }
    render(frame, n, made, canvas);
  };
  ASSERT_NO_FATAL_FAILURE(MakeMovie(home_ / "switched.mov"));
  VideoOutput::RenderMovieFrame = render;
  EXPECT_EQ(switches, 2);
  const std::vector<std::string> plain = VideoFixtures::SequentialFrames(home_ / "plain.mov", 64, 48);
  ASSERT_EQ(plain.size(), 50u);
  EXPECT_TRUE(plain == VideoFixtures::SequentialFrames(home_ / "switched.mov", 64, 48));

  form_->SimBtn->Click();
  const TBitmap32 simulated = form_->Movie32->Picture;
  ASSERT_FALSE(simulated.Empty());
  std::function<void()> duringRun = [&] {
    if (!VideoInput::SimulationRunning) {
      QTimer::singleShot(0, duringRun);
      return;
    }
    EXPECT_TRUE(form_->ShowTypeCombo->Enabled());
    form_->ShowTypeCombo->UserSetItemIndex(0);  // the original video shown instead
  };
  QTimer::singleShot(0, duringRun);
  form_->SimBtn->Click();
  EXPECT_TRUE(VideoFixtures::Pixels(form_->Movie32->Picture) == VideoFixtures::Pixels(simulated));
}

}  // namespace
