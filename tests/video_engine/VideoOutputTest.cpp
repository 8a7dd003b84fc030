/*
 * Drives VideoOutput against a test TVideoFormBase. It covers building the encoder's options from
 * the form's combos, encoding frames produced by a callback, the progress text, failure and
 * warning dialogs, a confirmation for large outputs, removal of leftover ".part" files, and
 * stopping a run from inside the callback. SetUp resets the engine state, installs the form and a
 * dialog recorder, fills only the text-table entries the expected strings use, creates the
 * components and binds the frame callback. The encoder reports back through the Qt event loop, so
 * the tests pump events until status panel 1 shows the expected text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace VO = VideoOutput;

namespace {

class VideoOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset first, so globals such as FrameCounter or bmosa left by an earlier test cannot leak
    // into this one.
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->LogEnabled = true;
    // Small 64 x 48 frames keep each encode quick, and they show up in the logged options as "-s
    // 64x48".
    form_->vidw = 64;
    form_->vidh = 48;
    recorder_ = InstallDialogRecorder();
    // Both tables get 601 empty entries, so any index the code reads exists. Only the entries
    // whose wording the assertions compare are filled.
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    InteractiveTexts[165] = "Progress";
    InteractiveTexts[323] = "Frame";
    InterfaceTexts[306] = "Size";
    // FFFIA must exist before its callback can be bound, so the components are created first.
    VO::CreateComponents();
    // A callback as the renderers bind it: output frames 1..nframe, then the end of the input.
    VO::FFFIA->OnReadFrameCanvas = [this](TObject*, TBitmap32& canvas, const Video::TFrameInfo&) {
      // Returning -1 ends the input. With nframe 6, frames 1 to 6 are delivered and the seventh
      // call returns -1.
      if (VO::FrameCounter > VO::nframe) return -1;
      // A counter still at 0 is treated as frame 1, so numbering starts at 1 whatever the starting
      // value.
      if (VO::FrameCounter == 0) VO::FrameCounter = 1;
      canvas.Clear(VideoFixtures::FrameColour(VO::FrameCounter));
      ++delivered_;
      // stopAt_ defaults to -1, which never matches, so only the test that sets it closes the
      // encoder from here.
      if (VO::FrameCounter == stopAt_) {
        VO::FFMPEGClose();
        // The panel text is captured at the moment of closing, so the test can check later that no
        // event changed it.
        statusAtClose_ = form_->StatusBar->PanelText(1);
      }
      // The increment comes after the close, so FrameCounter passes stopAt_, which is the
      // condition the closing test pumps for.
      ++VO::FrameCounter;
      return 0;
    };
  }
  void TearDown() override {
    // Components are freed while the form is still installed, and only then is the form removed.
    VO::FreeComponents();
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }
  // Matches the end of a log line, so a line that carries text before the searched words still
  // counts.
  bool Logged(const std::string& text) const {
    for (const std::string& line : form_->LogBook->Lines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  // Pumps events in 20 ms slices until panel 1 shows text or ms (20 s by default) have passed. The
  // result is the final comparison, so an exact match at the deadline still passes.
  bool WaitForStatus(const std::string& text, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (form_->StatusBar->PanelText(1) != text && t.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return form_->StatusBar->PanelText(1) == text;
  }

  std::unique_ptr<TVideoFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
  int32_t delivered_ = 0;
  int32_t stopAt_ = -1;
  std::string statusAtClose_;
};

// codec, rate and bitRate are item indexes into the form's combos, where -1 leaves the combo
// without a choice.
struct OutputCase {
  const char* name;
  int32_t codec, rate, bitRate;
  const char* options;  // the output option text as logged
  const char* file;     // the output file's name
  const char* probedCodec;
};
class VideoOutputEncode : public VideoOutputTest, public ::testing::WithParamInterface<OutputCase> {};

// The options are built from the window's choices, the extension follows the codec whatever the
// chosen name, and the video holds frames 1..nframe.
TEST_P(VideoOutputEncode, BuildsTheOptionsAndWritesTheVideo) {
  const OutputCase c = GetParam();
  TestSupport::TempHome home;
  form_->CodecCombo->SetItemIndex(c.codec);
  form_->FPSMovie->SetItemIndex(c.rate);
  form_->BitCombo->SetItemIndex(c.bitRate);
  // The chosen name ends in ".avi", yet the file written follows the codec: codec 0 writes
  // mosaic.mp4.
  VO::SaveVideoFile = home / "mosaic.avi";
  VO::nframe = 6;
  VO::bmosa = true;
  VO::InitiateFFDecoder();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(Logged(c.options));
  EXPECT_TRUE(Logged("decoding initiated: 64 x 48 (dim: 0 x 0)"));
  EXPECT_TRUE(Logged(std::string("outputname: ") + (home / c.file)));
  EXPECT_TRUE(Logged("decoding started"));
  // The frame folder is the save path with its extension dropped.
  EXPECT_EQ(VO::FrameFolder, home / "mosaic");
  ASSERT_TRUE(WaitForStatus("Video completed"));
  // bmosa is cleared once the video completes.
  EXPECT_FALSE(VO::bmosa);
  EXPECT_EQ(delivered_, 6);
  // Reading the written file back proves that all six delivered frames reached it.
  auto facts = VideoFixtures::Probe(home / c.file);
  EXPECT_EQ(facts["codec_name"], c.probedCodec);
  EXPECT_EQ(facts["nb_read_frames"], "6");
}

// Row 1 picks bit rate item 3, yet the H264 options carry no -b:v. In row 3, no bit-rate choice is
// logged as "-b:v 0k", the same as the Xvid row's item 0.
INSTANTIATE_TEST_SUITE_P(
    Choices, VideoOutputEncode,
    ::testing::Values(
        OutputCase{"H264NeverGetsABitRate", 0, 2, 3, "-c:v libx264rgb -r 29.97/1 -s 64x48 -vsync -1", "mosaic.mp4",
                   "h264"},
        OutputCase{"XvidAutoIsZero", 1, 4, 0, "-c:v libxvid -r 60.00/1 -s 64x48 -b:v 0k -vsync -1", "mosaic.avi",
                   "mpeg4"},
        OutputCase{"ProResNoChoiceCountsAsAuto", 2, 1, -1, "-c:v prores -r 25.00/1 -s 64x48 -b:v 0k -vsync -1",
                   "mosaic.mov", "prores"},
        OutputCase{"FlashScreen1500", 3, 0, 2, "-c:v flashsv -r 24.00/1 -s 64x48 -b:v 1500k -vsync -1", "mosaic.flv",
                   "flashsv"}),
    [](const auto& row) { return std::string(row.param.name); });

struct ProgressCase { const char* name; int64_t bytes; const char* text; };
class VideoOutputProgress : public VideoOutputTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(VideoOutputProgress, ShowsFramesAndSizeInStatusPanelOne) {
  // The 12 here shows up as the frame count in the text, and the third field is the size in bytes.
  VO::FFEncoderProgress(nullptr, Video::TProgressInfo{0, 12, GetParam().bytes});
  EXPECT_EQ(form_->StatusBar->PanelText(1), GetParam().text);
}

// 512000 / 1024 = 500 kb; 1024000 / 1024 = 1000 is no longer below 1000: 1024000 / 1024000 = 1.0 Mb.
INSTANTIATE_TEST_SUITE_P(Sizes, VideoOutputProgress,
                         ::testing::Values(ProgressCase{"Kilobytes", 512000, "Progress: Frame 12; Size 500 kb"},
                                           ProgressCase{"JustUnderAMegabyte", 1022975, "Progress: Frame 12; Size 999 kb"},
                                           ProgressCase{"Megabytes", 1024000, "Progress: Frame 12; Size 1.0 Mb"},
                                           ProgressCase{"LargeFile", 52480000, "Progress: Frame 12; Size 51.2 Mb"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A failing termination carrying a message is followed by a second termination. The error must be
// logged and shown, bmosa cleared, and the panel left without any completion text.
TEST_F(VideoOutputTest, AFailedTaskIsLoggedAndToldNotCompleted) {
  VO::SaveVideoFile = "/no/such/folder/film.mp4";
  VO::bmosa = true;
  // The panel is emptied first, so any text the terminations write would show.
  form_->StatusBar->SetPanelText(1, "");
  VO::FFEncoderTerminate(nullptr, Video::TTerminateInfo{0, true, "Cannot write"});
  VO::FFEncoderTerminate(nullptr, Video::TTerminateInfo{-1, false, ""});
  const std::string text = "ERROR: the video file (\"/no/such/folder/film.mp4\") could not be saved (E113)";
  EXPECT_TRUE(Logged(text));
  EXPECT_TRUE(Logged("Message: Cannot write"));
  EXPECT_EQ(recorder_->LastText(), text);
  EXPECT_FALSE(VO::bmosa);
  EXPECT_EQ(form_->StatusBar->PanelText(1), "");
}

// An encoding that cannot start says what was not rendered, a movie or an animation, and why: the
// folder and the system's reason.
struct NotRenderedCase {
  const char* name;
  bool animation;
  int32_t codec;
  std::string (*output)(const std::string& home);  // the file chosen
  std::string (*text)(const std::string& home);     // the warning
};
class NotRenderedMessage : public VideoOutputTest, public ::testing::WithParamInterface<NotRenderedCase> {};

TEST_P(NotRenderedMessage, NamesWhatAndWhy) {
  TestSupport::TempHome home;
  // A plain file used as a path component makes the folder check fail with "Not a directory".
  TestSupport::WriteRaw(home / "plain.txt", "a file, not a folder");
  form_->AnimationMode = GetParam().animation;
  form_->CodecCombo->SetItemIndex(GetParam().codec);
  VO::SaveVideoFile = GetParam().output(home.Path());
  VO::nframe = 3;
  VO::InitiateFFDecoder();
  // Exactly one warning is raised, and the encoder stays stopped.
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, GetParam().text(home.Path()));
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_FALSE(VO::FFEncoder->Running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotRenderedMessage,
    ::testing::Values(
        NotRenderedCase{"MovieToAMissingFolder", false, 0,
                        [](const std::string& h) { return h + "/gone/film.mp4"; },
                        [](const std::string& h) {
                          return "Warning: the movie could not be rendered (video codec now activated)   \r"
                                 "Cannot write in the folder " + h + "/gone: No such file or directory   ";
                        }},
        NotRenderedCase{"AnimationToAMissingFolder", true, 0,
                        [](const std::string& h) { return h + "/gone/anim.mp4"; },
                        [](const std::string& h) {
                          return "Warning: the animation could not be rendered (video codec now activated)   \r"
                                 "Cannot write in the folder " + h + "/gone: No such file or directory   ";
                        }},
        NotRenderedCase{"MovieIntoAFileTakenForAFolder", false, 1,
                        [](const std::string& h) { return h + "/plain.txt/film.avi"; },
                        [](const std::string& h) {
                          return "Warning: the movie could not be rendered (video codec now activated)   \r"
                                 "Cannot write in the folder " + h + "/plain.txt: Not a directory   ";
                        }},
        NotRenderedCase{"MovieWithoutACodec", false, -1,
                        [](const std::string& h) { return h + "/film.mp4"; },
                        [](const std::string&) {
                          // Without a codec (index -1), the warning has a single part and names no
                          // folder.
                          return std::string("Warning: the movie could not be rendered (video codec not initialized)");
                        }}),
    [](const auto& row) { return std::string(row.param.name); });

// A run killed before its end leaves its temporary file: the next run of the same name removes what
// was left under any codec's extension.
// Past 3,500,000 output pixels with a codec other than XVID the user is asked first: the size, then
// whether to go on. No makes no video.
TEST_F(VideoOutputTest, AnOutputOverThreeAndAHalfMillionPixelsIsAskedAboutFirst) {
  InteractiveTexts[20] = "Do you want to continue?";
  InteractiveTexts[361] = "The output frame size is over 3.5 million pixels.";
  InteractiveTexts[362] = "Default frame interval";
  // These values are set so that StartDecoding reaches the size check.
  CameraPath::ipad = 2;
  CameraPath::mfr = 10;
  VideoInput::FFrames = 10;
  form_->vidw = 2560;
  // 2560 x 1440 = 3,686,400, which is over 3,500,000, and codec 0 is not XVID, so the question is
  // asked.
  form_->vidh = 1440;  // 3,686,400 pixels
  form_->CodecCombo->SetItemIndex(0);
  int32_t analyses = 0;
  VO::InitiateMovieDecoding = [&analyses] {
    ++analyses;  // stands for the movie analysis, which says yes
    return true;
  };
  // The queued No answers the confirmation, so no encoder starts and bmosa and bgo stay false.
  recorder_->Answers.push_back(mrNo);
  VO::StartDecoding(nullptr);
  EXPECT_EQ(analyses, 1);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), "The output frame size is over 3.5 million pixels.   \rDo you want to continue?   ");
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(bgo);
}

TEST_F(VideoOutputTest, TheNextRunOfTheSameNameRemovesLeftTemporaryFiles) {
  TestSupport::TempHome home;
  // Two leftovers share the base name "film" under different extensions, and a third has another
  // name, which must survive.
  TestSupport::WriteRaw(home / "film.mp4.part", "killed at the file-size limit");
  TestSupport::WriteRaw(home / "film.mov.part", "killed too");
  TestSupport::WriteRaw(home / "other.mp4.part", "another name: not ours to remove");
  // Codec 1 writes film.avi although the chosen name ends in ".mp4". Its own ".part" file must
  // also be gone once the run completes.
  form_->CodecCombo->SetItemIndex(1);
  VO::SaveVideoFile = home / "film.mp4";
  VO::nframe = 3;
  VO::InitiateFFDecoder();
  ASSERT_TRUE(WaitForStatus("Video completed")) << recorder_->LastText();
  EXPECT_TRUE(FileExists(home / "film.avi"));
  EXPECT_FALSE(FileExists(home / "film.mp4.part"));
  EXPECT_FALSE(FileExists(home / "film.mov.part"));
  EXPECT_FALSE(FileExists(home / "film.avi.part"));
  EXPECT_TRUE(FileExists(home / "other.mp4.part"));
}

// Closing the window while the encoder runs (here from inside the frame callback) stops it, waiting;
// no event reaches the window afterwards, and the unfinished video is not left behind.
TEST_F(VideoOutputTest, ClosingStopsARunningEncoderAndDetachesItsEvents) {
  TestSupport::TempHome home;
  VO::SaveVideoFile = home / "long.mp4";
  // nframe is large enough that only the close at frame 8 can end the run.
  VO::nframe = 100000;
  stopAt_ = 8;
  VO::InitiateFFDecoder();
  TestSupport::PumpUntil([this] { return VO::FrameCounter > stopAt_; });
  // The close stopped the encoder inside the callback: nothing more may arrive.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(VO::FFEncoder->Running());
  // Frames 1 to 8 were delivered, and nothing was delivered after the close.
  EXPECT_EQ(delivered_, 8);
  EXPECT_EQ(form_->StatusBar->PanelText(1), statusAtClose_);
  EXPECT_NE(form_->StatusBar->PanelText(1), "Video completed");
  EXPECT_FALSE(FileExists(home / "long.mp4"));
  EXPECT_FALSE(FileExists(home / "long.mp4.part"));
}

// Qt ends the process with exit() when the display goes away, skipping the window's clean-up: the
// globals are then destroyed in reverse order, the encoder's adapter among them, and it must still
// find the registry it unregisters from.
TEST_F(VideoOutputTest, AnExitThatSkipsTheCleanUpEndsCleanly) {
  // The threadsafe style re-runs the test binary for the child process, so the exit happens in a
  // fresh process. It must end with code 0.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
