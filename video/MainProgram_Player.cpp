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
      resultPlayer_->Resume();
      ShowResultButtons(true);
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
  // The frame time gives the bar its frames.
  Video::TFFDecoder probe;
  if (!probe.LoadFile(file)) {
    MessageDlg(Interactive(366) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
  const Video::TVideoStreamInfo info = probe.FirstVideoStreamInfo();
  resultFrameTime_ = info.FrameRate.Num > 0 && info.FrameRate.Den > 0
                         ? std::max<int64_t>(1, int64_t(Round(1e6 * info.FrameRate.Den / info.FrameRate.Num)))
                         : 40000;
  if (info.DurationScaled > 0) VideoBar->SetMax(int32_t(std::max<int64_t>(1, info.DurationScaled / resultFrameTime_)));
  probe.CloseFile();

  if (!resultPlayer_) {
    resultPlayer_ = std::make_unique<Video::TFFPlayer>();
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
      if (state != Video::TPlayerState::psEnd) return;
      // At the end the video waits at its start, so Play plays it again.
      resultPlayer_->Pause();
      resultPlayer_->Seek(0, Video::sfBackward);
      ShowResultButtons(false);
    };
  }
  if (!resultPlayer_->TryOpen(file, VideoPlayer, paused)) {
    MessageDlg(Interactive(366) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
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
