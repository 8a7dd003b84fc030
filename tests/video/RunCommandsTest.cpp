// The run commands of the video window: "Create animation" without a mosaic or after a size change,
// one run at a time while an encoding runs, and closing the window during an encoding.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "tests/engines/EngineTestSupport.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace {

class VideoRunCommands : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    recorder_->Messages.clear();
  }
  // Every file under the user's folders except the settings, the default project, the language
  // file and the backup picture the start itself writes.
  std::vector<std::string> FilesOfTheUser() const {
    std::vector<std::string> files;
    for (const std::string& folder : {SavPath, DeskPath, SrcPath})
      if (DirectoryExists(folder))
        for (const std::string& name : TestSupport::FolderEntries(folder)) files.push_back(folder + "/" + name);
    return files;
  }
  void OpenMovie(const std::string& file, int32_t frames) { OpenMovieInWindow(*form_, *recorder_, file, frames); }
};

TEST_F(VideoRunCommands, AnimationWithoutAMosaicOnlySaysSo) {
  const std::vector<std::string> before = FilesOfTheUser();
  form_->MosaicReady = false;
  form_->AnimationBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), Interactive(388) + "   ");
  EXPECT_FALSE(Interactive(388).empty());
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtInformation);
  EXPECT_TRUE(VideoOutput::SaveVideoFile.empty());
  EXPECT_FALSE(form_->EncodingActive());
  EXPECT_FALSE(form_->AnimationMode);
  EXPECT_EQ(FilesOfTheUser(), before);
}

TEST_F(VideoRunCommands, AnimationAfterASizeChangeAsksForANewMosaic) {
  form_->MosaicReady = true;
  form_->SizeChangedSinceMosaic = false;
  form_->RBPreset->SetChecked(true);
  form_->VideoTypeCombo->SetItemIndex(3);
  form_->SelectVideoType(form_->VideoTypeCombo);  // 1600 x 900, another size than the source's
  const std::vector<std::string> before = FilesOfTheUser();
  form_->AnimationBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), Interactive(389) + "   ");
  EXPECT_FALSE(Interactive(389).empty());
  EXPECT_TRUE(VideoOutput::SaveVideoFile.empty());
  EXPECT_FALSE(form_->AnimationMode);
  EXPECT_EQ(FilesOfTheUser(), before);
}

TEST_F(VideoRunCommands, CreateMovieNamesWhatIsMissing) {
  form_->MosaicReady = true;
  form_->MovieBtn->Click();  // no movie
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), Interface(533) + "   ");
  EXPECT_FALSE(Interface(533).empty());
  CameraPath::mfr = 100;
  VideoInput::FFrames = 100;
  form_->MovieBtn->Click();  // a movie, one key point
  ASSERT_EQ(recorder_->Messages.size(), 2u);
  EXPECT_NE(recorder_->LastText().find("two key points"), std::string::npos) << recorder_->LastText();
  for (const auto& m : recorder_->Messages) EXPECT_NE(m.text, Interactive(388) + "   ");
  EXPECT_FALSE(form_->EncodingActive());
}

TEST_F(VideoRunCommands, TheFifthMatchingMethodSurvivesTheStart) {
  ASSERT_EQ(form_->MethodCombo->Count(), 5);
  EXPECT_EQ(form_->MethodCombo->Items()[4], Interface(99));
  EXPECT_FALSE(Interface(99).empty());
}

// An encoding of 64 x 48 frames that would never end by itself, and the frames it has drawn.
int32_t EndlessFramesDrawn = 0;
void StartEndlessEncoding(TForm1& form, const std::string& file) {
  EndlessFramesDrawn = 0;
  form.SetOutputSize(64, 48);
  form.CodecCombo->SetItemIndex(0);
  form.FPSMovie->SetItemIndex(0);
  VideoOutput::SaveVideoFile = file;
  VideoOutput::FFFIA->OnReadFrameCanvas = [](TObject*, TBitmap32& canvas, const Video::TFrameInfo&) {
    canvas.Clear(0xFF804020u);
    ++EndlessFramesDrawn;
    return 0;
  };
  VideoOutput::InitiateFFDecoder();
}

TEST_F(VideoRunCommands, WhileEncodingTheRunCommandsRestAndClosingStopsItWithoutAHang) {
  const int32_t startsBefore = TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Starts", 0);
  StartEndlessEncoding(*form_, home_ / "endless.mp4");
  ASSERT_TRUE(form_->EncodingActive()) << VideoOutput::FFEncoder->LastErrMsg();
  TestSupport::PumpUntil([] { return EndlessFramesDrawn > 2; });  // well under way

  form_->SetDateTime(form_.get());
  for (TButton* b : {form_->StartBtn, form_->AnimationBtn, form_->MovieBtn}) EXPECT_FALSE(b->Enabled()) << b->Name;
  form_->MosaicReady = false;
  form_->AnimationBtn->Click();  // disabled: no message either
  form_->CreateAnimation(form_->AnimationBtn);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();

  bool canClose = false;
  recorder_->Answers.push_back(mrYes);  // stop the video being made
  form_->FormCloseQuery(form_.get(), canClose);
  form_->FormClose(form_.get());
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(form_->EncodingActive());
  // A stopped encoding keeps nothing under the video's name.
  EXPECT_FALSE(FileExists(home_ / "endless.mp4"));
  // The start counted itself, and the settings written at the close kept the count.
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Starts", 0), startsBefore);
  EXPECT_EQ(startsBefore, 1);

  form_->UpdateRunCommands();
  for (TButton* b : {form_->StartBtn, form_->AnimationBtn, form_->MovieBtn}) EXPECT_TRUE(b->Enabled()) << b->Name;
}

// While a video is being made the camera path stays as the run took it: a click on the path view, the
// row buttons and typing into the table change nothing; once the run has ended they work again.
TEST_F(VideoRunCommands, ThePathStaysAsTheRunTookItWhileAVideoIsMade) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  form_->IntervalBar->SetPosition(10);
  form_->ShowTypeCombo->UserSetItemIndex(1);
  ASSERT_TRUE(form_->PathImg->Visible());
  const int32_t x = form_->PathImg->Picture.Width() / 4, y = form_->PathImg->Picture.Height() / 3;
  auto click = [&] {  // left of the centre, where the view offers a key point
    form_->PathImg->OnMouseMove(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseDown(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseUp(form_->PathImg, x, y, 0);
  };
  const int32_t keys = CameraPath::ipad;
  const std::string zoom = CameraPath::KeyPoints.Cell(4, 1);

  StartEndlessEncoding(*form_, home_ / "endless.mp4");
  ASSERT_TRUE(form_->EncodingActive()) << VideoOutput::FFEncoder->LastErrMsg();
  click();
  form_->AddFrameBtn->Click();
  form_->PathGrid->OnSetEditText(form_->PathGrid, 4, 1, "250");
  EXPECT_EQ(CameraPath::ipad, keys);
  EXPECT_EQ(CameraPath::KeyPoints.Cell(4, 1), zoom);

  VideoOutput::FFEncoder->Abort(true);
  TestSupport::PumpUntil([this] { return !form_->EncodingActive(); });
  ASSERT_FALSE(form_->EncodingActive());
  click();
  EXPECT_EQ(CameraPath::ipad, keys + 1);
}

// The movie's Open dialog starts in the Pictures folder and afterwards in the folder of the movie
// chosen last, not in the folder the program was started from.
TEST_F(VideoRunCommands, TheMovieDialogStartsInPicturesThenInTheLastMoviesFolder) {
  const std::string movie = home_ / "Movies/holiday/clip.mp4";
  ASSERT_TRUE(ForceDirectories(ExtractFileDir(movie)));
  ASSERT_TRUE(WriteFileAtomic(movie, "not a movie"));
  recorder_->FileAnswers.push_back(movie);
  form_->OpenVideoBtn->Click();
  recorder_->FileAnswers.push_back("");  // Cancel
  form_->OpenVideoBtn->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 2u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, GetSpecialFolder(TSpecialFolder::MyPictures));
  EXPECT_EQ(recorder_->FileRequests[1].initialDir, home_ / "Movies/holiday");
}

// A movie whose first picture cannot be the source picture (6 pixels wide) is refused with a message
// that names it; no run can use it, and the source and output size stay those of the movie before.
TEST_F(VideoRunCommands, AMovieWhoseFirstPictureCannotBeTheSourceIsRefusedByName) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  ASSERT_EQ(SourceBitmap.Width(), 320);
  const int32_t vidw = form_->vidw, vidh = form_->vidh;
  const std::string narrow = home_ / "narrow.y4m";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=6x48:r=25:d=1", "-pix_fmt",
                          "yuv420p", QString::fromStdString(narrow)},
                         &made);
  ASSERT_TRUE(made);
  recorder_->Messages.clear();
  recorder_->FileAnswers.push_back(narrow);
  form_->OpenVideoBtn->Click();
  QCoreApplication::processEvents();  // the player's report of the opened file
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  EXPECT_EQ(recorder_->LastText(), Interactive(366) + "   \r" + narrow + "   ");
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(CameraPath::mfr, 0);
  EXPECT_EQ(VideoInput::FFrames, 0);
  EXPECT_EQ(VideoInput::moviefile, "");
  EXPECT_EQ(form_->VideoEdit->Text(), "");
  EXPECT_FALSE(form_->FirstFrameBar->Enabled());
  EXPECT_EQ(SourceBitmap.Width(), 320);
  EXPECT_EQ(form_->vidw, vidw);
  EXPECT_EQ(form_->vidh, vidh);

  recorder_->Messages.clear();
  form_->MosaicReady = true;
  form_->MovieBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), Interface(533) + "   ");  // no movie to make one of
}

// The page of a refused movie looks as before any movie was opened: no frame count, size, duration,
// time or picture of the movie that is not open.
TEST_F(VideoRunCommands, ARefusedMovieLeavesNoFactsOrPictureOnTheMoviePage) {
  const auto page = [this] {
    return std::vector<std::string>{form_->Label77->Caption(), form_->Label78->Caption(), form_->DurLbl->Caption(),
                                    form_->TimingLbl->Caption(), std::to_string(form_->MovieGauge->Progress())};
  };
  const std::vector<std::string> noMovie = page();
  ASSERT_TRUE(VideoInput::FFPlayer->Picture.Empty());
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  ASSERT_EQ(form_->Label77->Caption(), "50");
  const std::string narrow = home_ / "narrow.y4m";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=6x48:r=25:d=1", "-pix_fmt",
                          "yuv420p", QString::fromStdString(narrow)},
                         &made);
  ASSERT_TRUE(made);
  int32_t pictures = 0;
  VideoInput::FFPlayer->OnPicture = [&pictures](TObject*) { ++pictures; };
  recorder_->Messages.clear();
  recorder_->FileAnswers.push_back(narrow);
  form_->OpenVideoBtn->Click();
  QCoreApplication::processEvents();  // the player's report of the opened file
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  ASSERT_EQ(VideoInput::moviefile, "");

  EXPECT_EQ(page(), noMovie);
  EXPECT_TRUE(VideoInput::FFPlayer->Picture.Empty());
  EXPECT_GT(pictures, 0) << "the view was not told that its picture went";
  EXPECT_TRUE(form_->LoadLbl->Visible());
}

// Opening another movie shows it as the original video; the type list follows, so "Path design" can
// be chosen again to place key points on the new movie.
TEST_F(VideoRunCommands, AnotherMovieShowsAsTheOriginalAndPathDesignCanBeChosenAgain) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  form_->ShowTypeCombo->UserSetItemIndex(1);
  ASSERT_TRUE(form_->PathImg->Visible());
  OpenMovie(movie, 50);
  EXPECT_EQ(form_->ShowTypeCombo->ItemIndex(), 0);
  EXPECT_FALSE(form_->PathImg->Visible());
  form_->ShowTypeCombo->UserSetItemIndex(1);
  EXPECT_TRUE(form_->PathImg->Visible());
}

// "Create movie" of an MPEG program stream whose clock starts at 0.54 s and whose header states 1.64 s
// for its 50 frames: the movie runs from the first frame of the stream to its last, each frame once,
// as FFmpeg decodes them one after another. The tile pictures
// cannot be loaded, so each output frame shows its movie frame; every movie frame has a colour of
// its own.
TEST_F(VideoRunCommands, AMovieOfAnMpegStreamRunsToItsLastFrameWithoutARepeat) {
  const std::string mpg = home_ / "colours.mpg";
  bool made = false;
  VideoFixtures::RunTool(
      "ffmpeg",
      {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=2", "-vf",
       "format=rgb24,geq=r='mod(N*37+20,256)':g='mod(N*91+60,256)':b='mod(N*53+100,256)',format=yuv420p", "-c:v",
       "mpeg2video", "-bf", "2", "-output_ts_offset", "0.54", QString::fromStdString(mpg)},
      &made);
  ASSERT_TRUE(made);
  const std::vector<std::string> movie = VideoFixtures::SequentialFrames(mpg, 64, 48);
  ASSERT_EQ(movie.size(), 50u);
  EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
  OpenMovie(mpg, 50);
  const char* rows[2][4] = {{"1", "50", "50", "100"}, {"48", "50", "50", "100"}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
  CameraPath::ipad = 2;
  form_->SetOutputSize(64, 48);
  form_->AmountBar->SetPosition(4);  // cells of 16 x 16
  form_->FirstFrameBar->SetPosition(1);
  form_->MovieCountBar->SetPosition(form_->MovieCountBar->Max());
  form_->CodecCombo->SetItemIndex(2);   // ProRes: colours kept closely
  form_->CBBackCol->SetChecked(false);  // the frame stays under the tiles
  form_->MosaicReady = true;
  recorder_->Messages.clear();
  recorder_->FileAnswers.push_back(home_ / "mosaic.mov");
  form_->MovieBtn->Click();
  QElapsedTimer running;
  running.start();
  while (form_->StatusBar->PanelText(1) != "Video completed" && running.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed") << recorder_->LastText();

  // Each output frame is matched with the movie frame nearest in colour.
  auto centre = [](const std::string& pixels) {
    const size_t at = (size_t(24) * 64 + 32) * 4;
    return Color32(uint8_t(pixels[at + 2]), uint8_t(pixels[at + 1]), uint8_t(pixels[at]));
  };
  std::vector<int> shown;
  for (const std::string& frame : VideoFixtures::SequentialFrames(home_ / "mosaic.mov", 64, 48)) {
    int best = 0;
    for (int k = 1; k < int(movie.size()); ++k)
      if (VideoFixtures::ColourDistance(centre(frame), centre(movie[size_t(k)])) <
          VideoFixtures::ColourDistance(centre(frame), centre(movie[size_t(best)])))
        best = k;
    shown.push_back(best);
  }
  std::vector<int> expected;
  for (int k = 0; k <= 49; ++k) expected.push_back(k);
  EXPECT_EQ(shown, expected);
}

// A library of five flat tiles, their pictures in the home folder.
void MakeFiveTiles(const TestSupport::TempHome& home) {
  EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
  for (int32_t t = 1; t <= 5; ++t)
    LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(home / ("tile" + std::to_string(t) + ".png"), 32, 32,
                                                                   Color32(uint8_t(40 * t), 90, 160));
}

// A run that pumps messages: while it is under way every other run command rests, and its handler
// refuses even when called directly.
struct NestedRunCase {
  const char* name;
  bool testAnimation;  // the running command: a test animation of a finished mosaic, else "Create mosaic"
};
class OneRunAtATime : public VideoRunCommands, public ::testing::WithParamInterface<NestedRunCase> {};

TEST_P(OneRunAtATime, TheOtherCommandsRestWhileARunIsActive) {
  MakeFiveTiles(home_);
  form_->AmountBar->SetPosition(8);
  TButton* running = form_->StartBtn;
  if (GetParam().testAnimation) {
    form_->StartMosaic(form_->StartBtn);
    ASSERT_TRUE(form_->MosaicReady);
    form_->SWTestRun->SetOn(true);
    form_->VidBar->SetPosition(3);
    running = form_->AnimationBtn;
  } else {
    form_->MosaicReady = false;
  }
  recorder_->Messages.clear();

  std::vector<bool> enabled;
  bool nestedTried = false;
  double startOfRun = 0;
  std::function<void()> duringRun = [&] {
    if (!form_->RunActive()) {  // not yet inside the run's loop
      QTimer::singleShot(0, duringRun);
      return;
    }
    form_->SetDateTime(form_.get());
    for (TButton* b : {form_->StartBtn, form_->AnimationBtn, form_->MovieBtn, form_->SimBtn})
      enabled.push_back(b->Enabled());
    startOfRun = form_->RunStartTime;
    form_->StartMosaic(form_->StartBtn);
    form_->CreateAnimation(form_->AnimationBtn);
    form_->CreateMovie(form_->MovieBtn);
    form_->SimulateMovie(form_->SimBtn);
    nestedTried = true;
  };
  QTimer::singleShot(0, duringRun);
  running->Click();

  ASSERT_TRUE(nestedTried);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(form_->RunStartTime, startOfRun);  // no second run began
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_FALSE(form_->RunActive());
  for (TButton* b : {form_->StartBtn, form_->AnimationBtn, form_->MovieBtn, form_->SimBtn})
    EXPECT_TRUE(b->Enabled()) << b->Name;
}

INSTANTIATE_TEST_SUITE_P(Runs, OneRunAtATime,
                         ::testing::Values(NestedRunCase{"Mosaic", false}, NestedRunCase{"TestAnimation", true}),
                         TestSupport::NameBy<&NestedRunCase::name>());

// A click on "Create mosaic" that reaches the window while the mosaic is made waits in the queue; it
// is handled while the button is still disabled, so it starts no second mosaic after the first.
class QueuedRunClick : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    form_->BuildWindow();
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    recorder_->Messages.clear();
  }
};

TEST_F(QueuedRunClick, StartsNothingAfterTheRun) {
  MakeFiveTiles(home_);
  form_->AmountBar->SetPosition(8);
  // The click comes after the run's last pump: as it shows how long it took.
  const int32_t starts = TestSupport::HandlerRunsWithAClickQueuedAtTheEnd(form_->StartBtn, form_->RenderLbl,
                                                                         [this] { return form_->RunActive(); });
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_FALSE(form_->RunActive());
  EXPECT_TRUE(form_->Window()->findChild<QPushButton*>("StartBtn")->isEnabled());
}

// A movie whose frames are a strip too long for a mosaic (16,384 x 16) is refused with one message:
// the size message, naming the movie. Nothing after it says again that the movie cannot be read.
TEST_F(VideoRunCommands, AMovieTooWideForASourceGetsOnlyTheSizeMessage) {
  const std::string strip = home_ / "strip.y4m";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=16384x16:r=25:d=0.2", "-pix_fmt",
                          "yuv420p", QString::fromStdString(strip)},
                         &made);
  ASSERT_TRUE(made);
  recorder_->Messages.clear();
  recorder_->FileAnswers.push_back(strip);
  form_->OpenVideoBtn->Click();
  // The player reports the opened file through the event loop; the refusal closes the movie again.
  QElapsedTimer waiting;
  waiting.start();
  while (recorder_->Messages.empty() && waiting.elapsed() < 10000) QCoreApplication::processEvents();
  ASSERT_FALSE(recorder_->Messages.empty());
  // Anything that would follow the first message arrives by the time the movie is closed again.
  while (!VideoInput::moviefile.empty() && waiting.elapsed() < 10000) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_NE(recorder_->LastText().find(" (16384 x 16 pixels): its longer side is more than 100 times its shorter side.   \r" +
                                       strip),
            std::string::npos)
      << recorder_->LastText();
  EXPECT_EQ(VideoInput::moviefile, "");
  EXPECT_EQ(CameraPath::mfr, 0);
  EXPECT_FALSE(form_->FirstFrameBar->Enabled());
}

}  // namespace
