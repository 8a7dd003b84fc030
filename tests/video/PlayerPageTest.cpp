// The Player page plays the video written last, and a video that has played to its end plays again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>

#include "platform/Dialogs.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/Video.h"
#include "video_engine/VideoOutput.h"

namespace {

using TestSupport::PumpUntil;

// The encoder's worker has finished before its end reaches the window: wait for the end itself.
void WaitForTheRunsEnd() {
  bool ended = false;
  const auto terminate = VideoOutput::FFEncoder->OnTerminate;
  VideoOutput::FFEncoder->OnTerminate = [&ended, terminate](TObject* sender, const Video::TTerminateInfo& info) {
    if (terminate) terminate(sender, info);
    if (info.TaskIndex < 0) ended = true;
  };
  PumpUntil([&] { return ended; });
  VideoOutput::FFEncoder->OnTerminate = terminate;
}

class VideoPlayerPage : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    form_->CodecCombo->SetItemIndex(0);  // H.264 in .mp4
  }
  // A short video of 50 frames as the program would have written it.
  std::string Written(const std::string& name, const char* size) {
    const std::string file = home_ / name;
    bool ok = false;
    VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                      QString("testsrc=size=%1:rate=25:duration=2").arg(size), "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", QString::fromStdString(file)},
                           &ok);
    EXPECT_TRUE(ok);
    return file;
  }
  // Writes two videos (64 x 48, then 80 x 48); the page's player is paused on the first, which the
  // Play button opened.
  Video::TFFPlayer* PausedOnTheFirstOfTwo() {
    first_ = Written("first.mp4", "64x48");
    second_ = Written("second.mp4", "80x48");
    VideoOutput::SaveVideoFile = first_;
    form_->PlayBtn2->Click();
    Video::TFFPlayer* player = form_->ResultPlayer();
    if (player == nullptr) return nullptr;
    EXPECT_EQ(player->FileName(), first_);
    form_->PauseBtn2->Click();
    EXPECT_EQ(player->State(), Video::TPlayerState::psPause);
    return player;
  }
  std::string first_, second_;
  // The encoder and its frame input, for videos of 64 x 48.
  void ReadyToEncode() {
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    recorder_->Messages.clear();
    form_->SetOutputSize(64, 48);
    form_->FPSMovie->SetItemIndex(1);
  }
};

TEST_F(VideoPlayerPage, PlaysTheVideoWrittenLastAndAgainFromItsEnd) {
  Video::TFFPlayer* const paused = PausedOnTheFirstOfTwo();
  ASSERT_NE(paused, nullptr);
  Video::TFFPlayer& player = *paused;
  const std::string second = second_;

  // A new video was written since: Play shows it, not the paused first one.
  VideoOutput::SaveVideoFile = second;
  form_->PlayBtn2->Click();
  EXPECT_EQ(player.FileName(), second);
  // At the end it waits at its start.
  PumpUntil([&] {
    return player.State() == Video::TPlayerState::psPause && form_->PlayBtn2->Visible() && form_->VideoBar->Position() == 0;
  });
  ASSERT_EQ(player.State(), Video::TPlayerState::psPause);
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_EQ(form_->VideoBar->Position(), 0);

  // Play at the end plays the video again from its start.
  form_->PlayBtn2->Click();
  EXPECT_EQ(player.FileName(), second);
  EXPECT_EQ(player.State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(form_->VideoBar->Position(), 0);
  PumpUntil([&] { return player.State() != Video::TPlayerState::psPlay; });
  EXPECT_NE(player.State(), Video::TPlayerState::psPlay);  // it played through to the end again
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// One click plays a freshly written video, and the page answers it before the video has opened (a
// large one takes seconds): Pause, the hour-glass and what is being opened show while it opens.
TEST_F(VideoPlayerPage, OneClickPlaysAndThePageAnswersWhileTheVideoOpens) {
  Video::TFFPlayer* const paused = PausedOnTheFirstOfTwo();
  ASSERT_NE(paused, nullptr);
  Video::TFFPlayer& player = *paused;
  const std::string second = second_;
  form_->StatusBar->SetPanelText(1, "Video completed");

  // What the page shows when the new video's first frame arrives, still inside the open.
  bool pauseShown = false, busy = false;
  std::string status;
  const TNotifyEvent shows = player.OnPicture;
  player.OnPicture = [&](TObject* sender) {
    if (status.empty() && player.Picture.Width() == 80) {
      pauseShown = form_->PauseBtn2->Visible() && !form_->PlayBtn2->Visible();
      busy = QApplication::overrideCursor() != nullptr;
      status = form_->StatusBar->PanelText(1);
    }
    shows(sender);
  };
  VideoOutput::SaveVideoFile = second;
  form_->PlayBtn2->Click();
  EXPECT_TRUE(pauseShown);
  EXPECT_TRUE(busy);
  EXPECT_EQ(status, "Opening second.mp4...");

  PumpUntil([&] { return player.State() == Video::TPlayerState::psPlay; });
  EXPECT_EQ(player.State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(player.FileName(), second);
  EXPECT_TRUE(form_->PauseBtn2->Visible());
  EXPECT_FALSE(form_->PlayBtn2->Visible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form_->StatusBar->PanelText(1), "Video completed");
  EXPECT_EQ(form_->VideoPlayer->Picture.Width(), 80);
  form_->PauseBtn2->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// Letting go of the position bar shows that frame and its time, paused; Play goes on from there. The
// player is driven by its calls only: no event is processed, so its clock never moves on its own.
TEST_F(VideoPlayerPage, TheBarShowsItsFrameAndTimeAndPlayGoesOnFromThere) {
  const VideoFixtures::ColourMovie& movie = VideoFixtures::SharedColourMovie();
  ASSERT_EQ(movie.Frames.size(), 50u);
  VideoOutput::LastVideoFile = movie.Path;
  form_->PlayBtn2->Click();
  ASSERT_NE(form_->ResultPlayer(), nullptr);
  Video::TFFPlayer& player = *form_->ResultPlayer();
  ASSERT_EQ(form_->VideoBar->Max(), 50);  // 2 s at 25 frames per second

  ASSERT_TRUE(form_->VideoBar->OnMouseUp);
  form_->VideoBar->SetPosition(30);  // dragged there while the video plays
  form_->VideoBar->OnMouseUp(form_->VideoBar);
  EXPECT_EQ(player.State(), Video::TPlayerState::psPause);
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_EQ(player.Position(), 1200000);
  EXPECT_EQ(VideoFixtures::Pixels(form_->VideoPlayer->Picture), VideoFixtures::Pixels(movie.Frames[30]));
  EXPECT_EQ(form_->VidTimeLbl->Caption(), Interactive(300) + ": 00.01,20");

  form_->PlayBtn2->Click();
  EXPECT_EQ(player.State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(player.Position(), 1200000);  // the clock starts at the frame shown, not where it was
  form_->PauseBtn2->Click();

  // Clicked back to the start.
  form_->VideoBar->SetPosition(0);
  form_->VideoBar->OnMouseUp(form_->VideoBar);
  EXPECT_EQ(player.Position(), 0);
  EXPECT_EQ(VideoFixtures::Pixels(form_->VideoPlayer->Picture), VideoFixtures::Pixels(movie.Frames[0]));
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// A paused video whose file a new run has written again under the same name: Play shows the new
// video from its start, not the rest of the old one, however the new file came to be there.
struct RewriteCase {
  const char* name;
  bool renamedOver;  // written beside it and renamed over it, as a run writes; else written in place
};
class VideoPlayerPageRewrite : public VideoPlayerPage, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(VideoPlayerPageRewrite, PlayShowsWhatTheFileHoldsNow) {
  const std::string file = Written("film.mp4", "64x48");
  VideoOutput::LastVideoFile = file;
  form_->PlayBtn2->Click();
  ASSERT_NE(form_->ResultPlayer(), nullptr);
  Video::TFFPlayer& player = *form_->ResultPlayer();
  form_->PauseBtn2->Click();
  ASSERT_EQ(player.State(), Video::TPlayerState::psPause);
  ASSERT_EQ(form_->VideoPlayer->Picture.Width(), 64);

  if (GetParam().renamedOver)
    ASSERT_TRUE(RenameFile(Written("film.part.mp4", "80x48"), file));
  else
    Written("film.mp4", "80x48");
  form_->PlayBtn2->Click();
  EXPECT_EQ(player.FileName(), file);
  EXPECT_EQ(player.State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(player.Position(), 0);
  EXPECT_EQ(form_->VideoPlayer->Picture.Width(), 80);
  form_->PauseBtn2->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

INSTANTIATE_TEST_SUITE_P(Ways, VideoPlayerPageRewrite,
                         ::testing::Values(RewriteCase{"RenamedOverIt", true}, RewriteCase{"WrittenInPlace", false}),
                         TestSupport::NameBy<&RewriteCase::name>());

// A run that is cancelled writes nothing under its name: Play plays the video the run before it made.
TEST_F(VideoPlayerPage, PlaysTheLastVideoMadeAfterACancelledRun) {
  ASSERT_NO_FATAL_FAILURE(ReadyToEncode());
  // frames frames of a plain colour; a run cancelled after cancelAfter of them, as its Cancel does.
  auto encode = [this](const std::string& file, int32_t frames, int32_t cancelAfter) {
    VideoOutput::SaveVideoFile = file;
    int32_t calls = 0;
    VideoOutput::FFFIA->OnReadFrameCanvas = [&calls, frames, cancelAfter](TObject*, TBitmap32& canvas,
                                                                         const Video::TFrameInfo&) {
      if (++calls > frames) return -1;
      if (calls > cancelAfter) {
        VideoOutput::FFEncoder->Abort(false);
        return -1;
      }
      canvas.Clear(0xFF2060A0u);
      return 0;
    };
    VideoOutput::InitiateFFDecoder();
    WaitForTheRunsEnd();
  };
  const std::string kept = home_ / "kept.mp4", cut = home_ / "cut.mp4";
  encode(kept, 10, 1000);
  ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed") << recorder_->LastText();
  encode(cut, 100000, 5);
  ASSERT_FALSE(FileExists(cut));
  form_->PlayBtn2->Click();
  ASSERT_NE(form_->ResultPlayer(), nullptr) << "Play asked for a video instead";
  EXPECT_EQ(form_->ResultPlayer()->FileName(), kept);
  form_->PauseBtn2->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// A run lets go of the video the Player page plays: while it encodes, the page's player holds no
// open file (the decoder of a 4K video holds hundreds of megabytes), the page shows Play, and the
// frame shown stays on the page; Play then plays the video the run wrote.
TEST_F(VideoPlayerPage, ARunLetsGoOfThePlayedVideo) {
  ASSERT_NO_FATAL_FAILURE(ReadyToEncode());
  VideoOutput::LastVideoFile = VideoFixtures::SharedColourMovie().Path;
  form_->PlayBtn2->Click();
  ASSERT_NE(form_->ResultPlayer(), nullptr);
  Video::TFFPlayer& player = *form_->ResultPlayer();
  PumpUntil([&] { return player.Position() > 0; });
  ASSERT_EQ(player.State(), Video::TPlayerState::psPlay);
  ASSERT_TRUE(player.FileOpen());

  int32_t calls = 0, framesWhileOpen = 0;
  VideoOutput::FFFIA->OnReadFrameCanvas = [&](TObject*, TBitmap32& canvas, const Video::TFrameInfo&) {
    if (++calls > 5) return -1;
    if (player.FileOpen()) ++framesWhileOpen;
    canvas.Clear(0xFF2060A0u);
    return 0;
  };
  const std::string next = home_ / "next.mp4";
  VideoOutput::SaveVideoFile = next;
  VideoOutput::InitiateFFDecoder();
  WaitForTheRunsEnd();
  ASSERT_FALSE(VideoOutput::FFEncoder->Running());
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(framesWhileOpen, 0);
  EXPECT_FALSE(player.FileOpen());
  EXPECT_EQ(player.Picture.Width(), 0);  // the page's view keeps the frame; one copy is enough
  EXPECT_EQ(player.State(), Video::TPlayerState::psPause);
  PumpUntil([&] { return form_->PlayBtn2->Visible(); });
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_FALSE(form_->PauseBtn2->Visible());
  EXPECT_EQ(form_->VideoPlayer->Picture.Width(), 320);

  // Play then plays the video the run wrote.
  form_->PlayBtn2->Click();
  EXPECT_EQ(player.FileName(), next);
  EXPECT_TRUE(player.FileOpen());
  EXPECT_EQ(player.State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(player.Picture.Width(), 64);
  form_->PauseBtn2->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

}  // namespace
