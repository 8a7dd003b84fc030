// The Player page: the video the program wrote last, played in VideoPlayer with its own player, so
// the movie page's player keeps the input movie.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/Globals.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "video/MainProgram.h"
#include "video_engine/Animations.h"
#include "video_engine/Video.h"
#include "video_engine/VideoOutput.h"

void TForm1::ShowResultButtons(bool playing) {
  PlayBtn2->SetVisible(!playing);
  PauseBtn2->SetVisible(playing);
}

void TForm1::PlayVideo(TObject*) {
  std::string file = VideoOutput::LastVideoFile;
  if (file.empty() && !VideoOutput::SaveVideoFile.empty()) file = VideoOutput::OutputFileName(VideoOutput::SaveVideoFile);
  if (!file.empty() && !FileExists(file)) file.clear();
  // The video in the player resumes, unless a newer one has been written since it was opened: under
  // another name, or under its own (the player still holds the old one open).
  if (resultPlayer_ && resultPlayer_->State() == Video::TPlayerState::psPause && !resultPlayer_->FileName().empty() &&
      (file.empty() || file == resultPlayer_->FileName())) {
    if (!resultPlayer_->FileReplaced()) {
      ShowResultButtons(true);
      // A run let go of the file: it opens again first.
      TBusyCursor busy;
      if (!resultPlayer_->FileOpen()) {
        busy.Set();
        RepaintNow();
      }
      resultPlayer_->Resume();
      return;
    }
    if (FileExists(resultPlayer_->FileName())) file = resultPlayer_->FileName();
  }
  if (file.empty()) {
    // Nothing written yet: the user picks a video to look at.
    TFileDialogRequest dlg;
    dlg.filter = "Video files (*.mp4;*.avi;*.mov;*.flv)|*.mp4;*.avi;*.mov;*.flv|All files|*.*";
    dlg.initialDir = SavPath;
    if (!PromptForFile(dlg) || dlg.fileName.empty()) return;
    file = dlg.fileName;
  }
  if (OpenResultVideo(file, false)) ShowResultButtons(true);
}

bool TForm1::OpenResultVideo(const std::string& file, bool paused) {
  if (!resultPlayer_) {
    resultPlayer_ = std::make_unique<Video::TFFPlayer>();
    resultPlayer_->PictureKeptElsewhere = true;  // the page's view holds the frame shown
    resultPlayer_->OnPicture = [this](TObject*) {
      VideoPlayer->Picture = resultPlayer_->Picture;
      VideoPlayer->Update();
    };
    resultPlayer_->OnPosition = [this](TObject*, int64_t position) {
      VideoBar->SetPosition(int32_t(position / resultFrameTime_));
      // The time text counts in tenths of microseconds.
      VidTimeLbl->SetCaption(Format("%s: %s", Interactive(318).c_str(), Animations::FormatMediaTime(position * 10).c_str()));
    };
    resultPlayer_->OnState = [this](TObject*, Video::TPlayerState state) {
      if (state == Video::TPlayerState::psEnd) {
        // At the end the video waits at its start, so Play plays it again.
        resultPlayer_->Pause();
        resultPlayer_->Seek(0, Video::sfBackward);
      }
      // The buttons follow the player as it is now (a run pauses it, too), not as it was when the
      // change was reported.
      ShowResultButtons(resultPlayer_->State() == Video::TPlayerState::psPlay);
    };
  }
  // A large video takes a moment to open: the page answers the click at once.
  const std::string status = StatusBar->PanelText(1);
  StatusBar->SetPanelText(1, "Opening " + ExtractFileName(file) + "...");
  if (!paused) ShowResultButtons(true);
  {
    TBusyCursor busy;
    busy.Set();
    RepaintNow();
    if (!resultPlayer_->TryOpen(file, VideoPlayer, paused)) {
      StatusBar->SetPanelText(1, status);
      ShowResultButtons(false);
      MessageDlg(Interactive(366) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      return false;
    }
  }
  StatusBar->SetPanelText(1, status);
  // The frame time gives the bar its frames.
  const Video::TVideoStreamInfo info = resultPlayer_->VideoStreamInfo();
  resultFrameTime_ = info.FrameRate.Num > 0 && info.FrameRate.Den > 0
                         ? std::max<int64_t>(1, int64_t(Round(1e6 * info.FrameRate.Den / info.FrameRate.Num)))
                         : 40000;
  if (info.DurationScaled > 0) VideoBar->SetMax(int32_t(std::max<int64_t>(1, info.DurationScaled / resultFrameTime_)));
  return true;
}

void TForm1::PauseVideo(TObject*) {
  if (resultPlayer_ && resultPlayer_->State() == Video::TPlayerState::psPlay) resultPlayer_->Pause();
  ShowResultButtons(false);
}

void TForm1::StopVideo(TObject*) {
  if (resultPlayer_ && !resultPlayer_->FileName().empty()) {
    resultPlayer_->Pause();
    resultPlayer_->Seek(0, Video::sfBackward);
  }
  ShowResultButtons(false);
}

void TForm1::VideoBarMouseUp(TObject*) {
  // During a test run the bar counts the frames that TestView shows.
  if (SWTestRun->IsOn() || !resultPlayer_ || resultPlayer_->FileName().empty()) return;
  if (resultPlayer_->FileReplaced() && !OpenResultVideo(resultPlayer_->FileName(), true)) return;
  const int64_t position = resultFrameTime_ * VideoBar->Position();
  resultPlayer_->Pause();
  // Half a frame early: the first frame at or after it is the bar's, however the frame time rounds.
  resultPlayer_->Seek(std::max<int64_t>(position - resultFrameTime_ / 2, 0), 0);
  // The time text counts in tenths of microseconds.
  VidTimeLbl->SetCaption(Format("%s: %s", Interactive(300).c_str(), Animations::FormatMediaTime(position * 10).c_str()));
  ShowResultButtons(false);
}
