#include "video_engine/VideoInput.h"

#include <algorithm>
#include <cmath>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoSupport.h"

namespace VideoInput {

using Support::AddLogLine;
using Video::NoTimeValue;
using Video::TimeBase;

std::unique_ptr<Video::TFFDecoder> FFDecoder;
std::unique_ptr<Video::TFFPlayer> FFPlayer;
std::unique_ptr<Video::TFFLogger> FFLogger;

std::string moviefile;
int32_t wmov = 0, hmov = 0;
int64_t FDuration = 0;
int64_t FCurrentPTS = 0;
int32_t FFrames = 0;
bool FIsBytes = false;
bool FChanging = false;
bool PlayerStopped = false;
bool SimulationRunning = false;
TBitmap32 FrameBitmap;
TRect PlayerPanelBounds;
std::function<bool()> ReadVideoDataEx;
std::function<void()> SelectVideoType;

namespace {

// Design sizes of the player's area at 96 dots per inch and the height of the position gauge below it.
constexpr int32_t PlayerAreaWidth = 508;
constexpr int32_t PlayerAreaHeight = 278;
constexpr int32_t MovieGaugeHeight = 16;

TVideoFormBase& Form() { return *VideoForm1; }

void ShowPlayButtons(bool playing) {
  Form().PlayBtn->SetVisible(!playing);
  Form().PauseBtn->SetVisible(playing);
}

// The frame the decoder decoded last into FrameBitmap, with its time on the label and the gauge.
void ShowCurrentFrame() {
  ShowDecodedFrame(FFDecoder->FramePTS(), FFDecoder->FramePosition());
  if (!FFDecoder->CopyToBitmap(FrameBitmap)) AddLogLine("***CopyToBitmap failed: " + FFDecoder->LastErrMsg());
}

// The gauge's place for a time (or, for a file without times, a byte offset) at in the unit of
// FDuration: the frame shown there, counted from 1 as the key points and the simulation count frames,
// so that the last frame fills it. A byte offset gives the share of the file.
int32_t GaugeValueAt(int64_t at, int32_t max) {
  if (FDuration <= 0 || max <= 0) return 0;
  const int64_t share = Round(double(max) * double(at) / double(FDuration));
  return int32_t(std::clamp<int64_t>(FIsBytes ? share : share + 1, 0, max));
}

// Where the decoder is in the movie, in the unit of FDuration.
int64_t DecoderPosition() {
  if (FIsBytes) return FFDecoder->FramePosition();
  const int64_t pts = FFDecoder->FramePTS();
  return pts == NoTimeValue ? 0 : pts;
}

// A frame count taken from the file's header is checked against the packets the file really has:
// at a quarter, half and three quarters of the stated length and at its last frame, the stream must
// have a packet near that time, found by seeking there. A header that disagrees (a damaged length, a clock that starts hours
// in, a jump of the time stamps) would size every per-frame table by frames that are not there; the
// frames are counted from the packets instead and the duration follows from the count. True when
// the count replaced the header's.
bool CheckFrameCount() {
  if (FFrames <= 0 || FIsBytes || FFDecoder->DecodeStream() < 0) return false;
  StopReadingAhead();  // the checks move the decoder
  const Video::TVideoStreamInfo v = FFDecoder->FirstVideoStreamInfo();
  if (v.FrameRate.Num <= 0 || v.FrameRate.Den <= 0) return false;
  const double rate = double(v.FrameRate.Num) / v.FrameRate.Den;
  const double stated = FFrames / rate * double(TimeBase);
  const double tolerance = std::max(2.0 * double(TimeBase), stated / 50);
  bool holds = true;
  for (double part : {0.25, 0.5, 0.75, 1.0}) {
    const int64_t target = int64_t(part == 1.0 ? stated - double(TimeBase) / rate : stated * part);
    const int64_t found = FFDecoder->PacketTimeFrom(target);
    // A stated length that cannot be looked at (the file does not seek there) is not taken on trust.
    if (found == NoTimeValue || std::abs(double(found - target)) > tolerance) {
      holds = false;
      AddLogLine(Format("Frame count of the header (%d) does not hold: a packet at %lld for %lld", int(FFrames),
                        static_cast<long long>(found), static_cast<long long>(target)));
      break;
    }
  }
  if (holds) return false;
  // At most a day of frames at 60 per second: a damaged file cannot make the count run away either.
  const int32_t count = FFDecoder->CountPackets(60 * 60 * 60 * 24);
  if (count <= 0) return false;
  FFrames = count;
  FDuration = int64_t(Round(count / rate * double(TimeBase)));
  AddLogLine(Format("Frames counted: %d", int(count)));
  return true;
}

// A header's length that holds can still be a frame or two short: MPEG program streams give the
// last frames no time stamp of their own, and their length runs to the last one stated. The last
// frame a decode gives fixes the count, so that a run can reach it. True when the count changed.
bool SettleLastFrame() {
  if (FFrames <= 0 || FIsBytes || FFDecoder->DecodeStream() < 0) return false;
  StopReadingAhead();
  const Video::TVideoStreamInfo v = FFDecoder->FirstVideoStreamInfo();
  if (v.FrameRate.Num <= 0 || v.FrameRate.Den <= 0) return false;
  const double rate = double(v.FrameRate.Num) / v.FrameRate.Den;
  // From two seconds before the stated end on to the last frame: the frames without a stamp of their
  // own follow a frame whose time is known.
  const int64_t from = std::max<int64_t>(0, int64_t((FFrames / rate - 2.0) * double(TimeBase)));
  int64_t last = NoTimeValue;
  if (FFDecoder->Seek(from))
    for (int32_t n = 0; n < 100000 && FFDecoder->Decode(); ++n)
      if (FFDecoder->FramePTS() != NoTimeValue) last = FFDecoder->FramePTS();
  FFDecoder->Seek(0);  // the first frame is next again, as after opening
  if (last == NoTimeValue) return false;
  const int32_t count = int32_t(Round(double(last) / double(TimeBase) * rate)) + 1;
  // Within what the check of the header lets pass: a header further off was replaced by counting.
  if (count == FFrames || count < 1 || std::abs(count - FFrames) > std::max(2.0 * rate, FFrames / 50.0)) return false;
  AddLogLine(Format("Frames to the last frame: %d (the header: %d)", int(count), int(FFrames)));
  FFrames = count;
  FDuration = int64_t(Round(count / rate * double(TimeBase)));
  return true;
}

}  // namespace

void ResetState() {
  StopReadingAhead();
  FFLogger.reset();
  FFPlayer.reset();
  FFDecoder.reset();
  ReadVideoDataEx = nullptr;
  SelectVideoType = nullptr;
  moviefile.clear();
  wmov = hmov = 0;
  FDuration = FCurrentPTS = 0;
  FFrames = 0;
  FIsBytes = FChanging = PlayerStopped = SimulationRunning = false;
  FrameBitmap = TBitmap32();
  PlayerPanelBounds = TRect{};
}

void CreateComponents() {
  FFDecoder = std::make_unique<Video::TFFDecoder>();
  FFDecoder->FewerThreadsForLargeFrames = true;  // the runs' decoder: the encoder needs the memory
  FFPlayer = std::make_unique<Video::TFFPlayer>();
  FFLogger = std::make_unique<Video::TFFLogger>();
  FFPlayer->OnFileOpen = FFPlayerFileOpen;
  FFPlayer->OnOpenFailed = FFPlayerOpenFailed;
  FFPlayer->OnPosition = FFPlayerPosition;
  FFPlayer->OnState = FFPlayerState;
  FFLogger->OnLog = FFLoggerLog;
  CameraPath::StopMoviePlayer = StopPlayer;
  CameraPath::ReadMovieFrame = [](int32_t fr) {
    ReadAndDrawFrame(fr);
    return FrameBitmap;
  };
}

void FreeComponents() {
  StopReadingAhead();
  CameraPath::StopMoviePlayer = nullptr;
  CameraPath::ReadMovieFrame = nullptr;
  FFLogger.reset();
  FFPlayer.reset();
  FFDecoder.reset();
}

std::string CounterToTimeText(int64_t ticks) { return VideoSupport::CounterToTimeText(ticks); }

TRect FitPlayerPanel(int32_t w0, int32_t h0, int32_t g, int32_t controlLeft, int32_t controlWidth) {
  TRect r;
  int32_t width = 0, height = 0;
  if (wmov <= 0 || hmov <= 0) {
    width = w0;
    height = h0;
  } else if (double(wmov) / hmov > double(w0) / (h0 - g)) {
    width = w0;
    height = int32_t(Round(double(hmov) / wmov * width));
  } else {
    height = h0;
    width = int32_t(Round(double(wmov) / hmov * (height - g)));
  }
  r.Left = (controlWidth - width) / 2 + controlLeft;
  r.Right = r.Left + width;
  r.Bottom = height;
  return r;
}

void StopPlayer() {
  if (FFPlayer) FFPlayer->Stop(true);
}

void CloseMovie() {
  StopReadingAhead();
  CameraPath::ResetMovie();  // stops the player too
  if (FFDecoder) FFDecoder->CloseFile();
  moviefile.clear();
  wmov = hmov = 0;
  FDuration = FCurrentPTS = 0;
  FFrames = 0;
  FIsBytes = false;
  TVideoFormBase& f = Form();
  f.VideoEdit->SetText("");
  // The page shows no facts and no picture of the closed movie, as before any movie was opened.
  for (TLabel* label : {f.Label77, f.Label78, f.DurLbl, f.TimingLbl}) label->SetCaption("");
  f.MovieGauge->SetProgress(0);
  FrameBitmap.SetSize(0, 0);
  if (FFPlayer) {
    FFPlayer->Picture = TBitmap32();
    if (FFPlayer->OnPicture) FFPlayer->OnPicture(nullptr);
  }
  f.LoadLbl->SetEnabled(true);
  f.LoadLbl->SetVisible(true);
  for (TScrollBar* bar : {f.FirstFrameBar, f.MovieCountBar, f.IntervalBar, f.SensBar}) bar->SetEnabled(false);
}

void ReleasePlayers() {
  if (FFPlayer && FFPlayer->State() == Video::TPlayerState::psPlay) PauseMovie(nullptr);
  Video::TFFPlayer::ReleaseAll();
#ifdef __GLIBC__
  // Their decoders' threads leave their frames free in the allocator's arenas: back to the system
  // before the encoder needs the memory.
  malloc_trim(0);
#endif
}

void OpenMovie(TObject*) {
  // A run decodes this movie and reads its frame count and size.
  if (Form().RunInputsLocked) return;
  // The FFmpeg libraries are linked into the program; nothing needs loading here.
  // The window's own dialog starts in the Pictures folder and then in the folder of the last movie.
  TFileDialogRequest& dlg = Form().OpenVideoDlg;
  dlg.filter = "Video files (*.avi;*.mp4;*.mpg;*.mov;*.wmv)|*.avi;*.mp4;*.mpg;*.mov;*.wmv|All files|*.*";
  if (!PromptForFile(dlg) || dlg.fileName.empty()) return;
  dlg.initialDir = ExtractFileDir(dlg.fileName);
  // How the last video run ended belongs to the movie before.
  Form().StatusBar->SetPanelText(1, "");
  PlayerStopped = false;
  FDuration = FFrames = 0;
  FCurrentPTS = 0;
  FrameBitmap.SetSize(0, 0);
  Form().TimingLbl->SetCaption(CounterToTimeText(0));
  moviefile = dlg.fileName;
  Form().VideoEdit->SetText(ExtractFileName(moviefile));
  // The previous movie's player and path state go.
  StopPlayer();
  CameraPath::ResetMovie();
  // The decoder first: a movie whose frames are too large is refused before anything decodes one.
  StopReadingAhead();
  const bool loaded = FFDecoder->LoadFile(moviefile);
  if (!loaded && FFDecoder->RefusedFrameWidth() > 0) {
    AddLogLine("***File load error: " + FFDecoder->LastErrMsg());
    Support::WarnPictureTooLarge(
        Round(double(FFDecoder->RefusedFrameWidth()) * 4 / 1000 * FFDecoder->RefusedFrameHeight() / 1024));
    moviefile.clear();
    Form().VideoEdit->SetText("");
    return;
  }
  FFPlayer->TryOpen(moviefile, Form().VideoPanel, true);
  if (!loaded) AddLogLine("***File load error: " + FFDecoder->LastErrMsg());
}

void FFPlayerFileOpen(TObject*) {
  TVideoFormBase& f = Form();
  AddLogLine("FFPlayerFileOpen");
  f.MovieGauge->SetVisible(true);
  f.PathImg->SetVisible(false);
  f.Movie32->SetVisible(false);
  // The new movie shows as the original video; the type list says so, or choosing "Path design" again
  // would be no change and the path view would stay hidden.
  f.ShowTypeCombo->SetItemIndex(0);
  AddLogLine(Format("File Size: %lld", static_cast<long long>(FFDecoder->FileSize())));

  const int64_t d = FFDecoder->FileStreamInfo().Duration;
  if (d == NoTimeValue) AddLogLine("File Duration is not present");
  else AddLogLine("File Duration: " + CounterToTimeText(d));

  // The page shows the video: its length, and positions within it, are the video stream's, as its
  // frame count is. A longer sound track would leave the gauge short of its end on the last frame.
  int64_t videoLength = NoTimeValue;
  if (FFDecoder->VideoStreamCount() > 0) {
    const Video::TVideoStreamInfo v = FFDecoder->FirstVideoStreamInfo();
    if (v.Duration != NoTimeValue && v.DurationScaled > 0) videoLength = v.DurationScaled;
    if (v.FrameRate.Den > 0) {
      const double rate = double(v.FrameRate.Num) / v.FrameRate.Den;
      if (v.DurationScaled > 0) FFrames = int32_t(Round(double(v.DurationScaled) / 1000000.0 * rate));
      else if (d != NoTimeValue) FFrames = int32_t(Round(double(d) / 1000000.0 * rate));
    }
  }
  const int64_t length = videoLength != NoTimeValue ? videoLength : d;
  if (length == NoTimeValue) {
    f.DurLbl->SetCaption("");  // no time rather than a made-up one
  } else {
    f.DurLbl->SetCaption(CounterToTimeText(length));
    FDuration = length;
  }

  for (int32_t i = 0; i < FFDecoder->StreamCount(); ++i) {
    if (FFDecoder->IsVideoStream(i)) {
      const Video::TVideoStreamInfo v = FFDecoder->VideoStreamInfos(i);
      AddLogLine(Format("Stream #%d: Video", int(i)));
      if (v.Duration == NoTimeValue) AddLogLine("Video Length is not present");
      else AddLogLine("Video Length: " + CounterToTimeText(v.DurationScaled));
      const double rate = v.FrameRate.Den > 0 ? double(v.FrameRate.Num) / v.FrameRate.Den : 0.0;
      AddLogLine(Format("Video Frame Rate: %f", rate));
      if (v.BitRate <= 0) AddLogLine("Video Bit Rate is not present");
      else AddLogLine(Format("Video Bit Rate: %d kb", int(v.BitRate / 1000)));
      AddLogLine(Format("Frame size (width X height): %dx%d", int(v.Width), int(v.Height)));
      CameraPath::MovieFrameRate = float(rate);
      CameraPath::mfr = FFrames;
      wmov = v.Width;
      hmov = v.Height;
      PlayerPanelBounds = FitPlayerPanel(Support::ScaleForDPI(PlayerAreaWidth), Support::ScaleForDPI(PlayerAreaHeight),
                                         Support::ScaleForDPI(MovieGaugeHeight), 0,
                                         Support::ScaleForDPI(PlayerAreaWidth));
    } else if (FFDecoder->IsAudioStream(i)) {
      const Video::TAudioStreamInfo a = FFDecoder->AudioStreamInfos(i);
      AddLogLine(Format("Stream #%d: Audio", int(i)));
      if (a.Duration == NoTimeValue) AddLogLine("Audio Length is not present");
      else AddLogLine("Audio Length: " + CounterToTimeText(a.DurationScaled));
      AddLogLine(Format("Audio Sample Rate: %d hz", int(a.SampleRate)));
      if (a.BitRate <= 0) AddLogLine("Audio Bit Rate is not present");
      else AddLogLine(Format("Audio Bit Rate: %d kb", int(a.BitRate / 1000)));
    }
  }

  // A file that states no duration is measured in bytes.
  if ((length == NoTimeValue || FDuration < 0) && FFPlayer->FileSize() > 0) {
    FIsBytes = true;
    FDuration = FFPlayer->FileSize();
  } else {
    FIsBytes = false;
  }
  const bool counted = CheckFrameCount();
  if (counted || SettleLastFrame()) {
    CameraPath::mfr = FFrames;
    f.DurLbl->SetCaption(CounterToTimeText(FDuration));
  }
  f.MovieGauge->SetMaxValue(FFrames);
  AddLogLine(Format("FFrames=%d mfr=%d wmov=%d hmov=%d", int(FFrames), int(CameraPath::mfr), int(wmov), int(hmov)));
  if (FFDecoder->VideoStreamCount() > 0) ReadAndDrawNextFrame();

  if (ReadVideoDataEx) {
    if (!ReadVideoDataEx()) return;
  } else if (CameraPath::mfr <= 0 || FFrames <= 0) {
    ShowMessageDlg(Interactive(366), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  if (counted)
    ShowMessageDlg(Interactive(392) + "   \r" + Format("%s: %d", Interactive(321).c_str(), int(FFrames)) + "   ",
                   TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  if (SelectVideoType) SelectVideoType();
  f.LoadLbl->SetEnabled(false);
  f.LoadLbl->SetVisible(false);
  f.FirstFrameBar->SetEnabled(true);
  f.MovieCountBar->SetEnabled(true);
  f.IntervalBar->SetEnabled(true);
  f.SensBar->SetEnabled(true);
}

void FFPlayerOpenFailed(TObject*) {
  AddLogLine("FFPlayerOpenFailed: " + FFPlayer->LastErrMsg());
  // The user learns why nothing happened.
  ShowMessageDlg(Interactive(366), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void FFPlayerPosition(TObject*, int64_t position) {
  Form().TimingLbl->SetCaption(CounterToTimeText(position));
  if (FDuration > 0) {
    const int64_t p = FIsBytes ? FFPlayer->BytePosition() : position;
    Form().MovieGauge->SetProgress(GaugeValueAt(p, Form().MovieGauge->MaxValue()));
  }
}

void FFPlayerState(TObject*, Video::TPlayerState state) {
  if (state != Video::TPlayerState::psEnd) return;
  FFPlayer->Pause();
  FFPlayer->Seek(0, FIsBytes ? Video::TSeekFlags(Video::sfByte) : Video::TSeekFlags(Video::sfBackward));
  ShowPlayButtons(false);  // waiting at the start, for Play
}

void FFLoggerLog(TObject*, const std::string& message) { AddLogLine(message); }

void PlayMovie(TObject*) {
  if (PlayerStopped) FFPlayer->TryOpen(moviefile, Form().VideoPanel, false);
  else FFPlayer->Resume();
  ShowPlayButtons(true);
}

void PauseMovie(TObject*) {
  FFPlayer->Pause();
  PlayerStopped = false;
  ShowPlayButtons(false);
}

void StopMovie(TObject*) {
  PlayerStopped = true;
  FFPlayer->Stop(true);
  ShowPlayButtons(false);
  Form().TimingLbl->SetCaption(CounterToTimeText(0));
  ProcessMessages();
}

void ReadAndDrawFrame(int32_t fr) {
  StopReadingAhead();  // the decoder is this thread's again
  if (FFrames <= 0 || FDuration <= 0) {  // no frame count: no position to work out
    AddLogLine("***SeekFrame failed: the movie has no frame count");
    return;
  }
  // Frames count from 1, as the key points and the first frame of a run do: frame 1 is the movie's
  // first picture, and the frame that reaches the target is the one shown. A frame is sought by its
  // own time, fr - 1 frame durations after the first frame: the container's length is often not
  // frames x frame time (a longer sound track, a length rounded up), and time stamps in
  // milliseconds come before the exact time, so the target lies half a frame before it.
  const int32_t index = std::max(fr, 1) - 1;
  const int64_t at = FIsBytes ? NoTimeValue : FFDecoder->FrameTime(index);
  const int64_t target = at != NoTimeValue ? std::max<int64_t>(0, at - FFDecoder->FrameTime(1) / 2)
                                           : Round(double(index) / FFrames * double(FDuration));
  // In byte mode the target is a byte offset: sought and compared as one.
  const Video::TSeekFlags mode = FIsBytes ? Video::TSeekFlags(Video::sfByte) : 0u;
  if (!FFDecoder->Seek(target, mode) && !FFDecoder->Seek(target, mode | Video::sfBackward) &&
      !FFDecoder->Seek(target, mode | Video::sfAny)) {
    AddLogLine("***SeekFrame failed: " + FFDecoder->LastErrMsg());
    return;
  }
  bool decoded = false;
  do {
    if (!FFDecoder->Decode(-1)) {
      AddLogLine("***Decode failed: " + FFDecoder->LastErrMsg());
      if (!decoded) return;
      break;  // a frame past the end: the movie's last frame is the nearest
    }
    decoded = true;
    // A frame without a time stamp (or file offset) ends the search: it cannot be placed.
    if (FIsBytes ? FFDecoder->FramePosition() < 0 : FFDecoder->FramePTS() == NoTimeValue) break;
  } while (DecoderPosition() < target && target >= 1);
  ShowCurrentFrame();
}

int32_t ShowableRangeEnd(int32_t first, int32_t count) {
  return std::max(first, std::min(first + count, CameraPath::mfr + 1));
}

void ReadAndDrawNextFrame() {
  StopReadingAhead();
  if (!FFDecoder->Decode(-1)) {
    AddLogLine("***Decode failed: " + FFDecoder->LastErrMsg());
    return;
  }
  ShowCurrentFrame();
}

void ShowDecodedFrame(int64_t pts, int64_t position) {
  FCurrentPTS = pts == NoTimeValue ? 0 : pts;
  TVideoFormBase& f = Form();
  f.TimingLbl->SetCaption(CounterToTimeText(FCurrentPTS));
  if (!FChanging && FDuration > 0) {
    FChanging = true;
    ScopeExit release([] { FChanging = false; });
    const int32_t v = GaugeValueAt(FIsBytes ? position : FCurrentPTS, f.MovieGauge->MaxValue());
    if (!SimulationRunning) f.MovieGauge->SetProgress(v);
  }
}

void SimulateFrames(TObject*) {
  TVideoFormBase& f = Form();
  if (CameraPath::ipad < 2 || CameraPath::mfr < 1 || FFrames < 1) {
    ShowMessageDlg("There is nothing to process!   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  const int16_t c = CameraPath::ValidatePathGrid();
  if (c == 99) {
    ShowMessageDlg(Interactive(370) + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (c != 0) {
    // Which key point and which value: the code alone does not tell the user what to mend.
    ShowMessageDlg(Interactive(367) + "\r" + Interactive(368) + "\r" + "Error code: " + IntToStr(c) +
                       Format(" (line %d: \"%s\")", int(CameraPath::PathErrorRow), CameraPath::PathErrorValue.c_str()),
                   TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  f.Movie32->SetVisible(true);
  f.PathImg->SetVisible(false);
  f.ShowTypeCombo->SetItemIndex(2);
  if (f.CBSmooth->Checked() && CameraPath::ipad > 1) CameraPath::BuildSmoothPath();
  else CameraPath::BuildLinearPath();

  SimulationRunning = true;
  ScopeExit finish([&f] {
    SimulationRunning = false;
    f.SimBtn->OnClick = SimulateFrames;
    f.SimBtn->SetCaption(Interface(575));
    f.StopBtn->SetEnabled(true);
    f.PlayBtn->SetEnabled(true);
    f.PauseBtn->SetEnabled(true);
  });
  try {
    AddLogLine(Format("FFrames=%d", int(FFrames)));
    f.WireFrameOn = f.CBWire->Checked();
    f.CameraBorderOn = f.CBBorder->Checked();
    // The frames a movie run encodes, each with the camera of its own movie frame as the encoder
    // pairs them, so the simulation previews what is encoded.
    const int32_t first = f.FirstFrameBar->Position();
    ReadAndDrawFrame(first);
    const int32_t n = std::min(ShowableRangeEnd(first, f.MovieCountBar->Position()) - first, FFrames);
    f.SimBtn->OnClick = StopSimulation;
    f.SimBtn->SetCaption(Interface(510));
    f.MovieGauge->SetMaxValue(first + n - 1);  // the gauge shows the movie frame
    f.PlayBtn->SetEnabled(false);
    f.PauseBtn->SetEnabled(false);
    f.StopBtn->SetEnabled(false);
    for (int32_t i = 0; i < n; ++i) {
      if (!SimulationRunning) continue;  // stopped: the remaining rounds do nothing
      if (i > 0) ReadAndDrawNextFrame();
      CameraPath::SimulateFrame(FrameBitmap, first + i);
      ProcessMessages();
    }
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in SimulateFrames: ") + e.what());
  }
}

void StopSimulation(TObject*) {
  TVideoFormBase& f = Form();
  SimulationRunning = false;
  f.PlayBtn->SetEnabled(true);
  f.PauseBtn->SetEnabled(true);
  f.StopBtn->SetEnabled(true);
  f.SimBtn->OnClick = SimulateFrames;
  f.SimBtn->SetCaption(Interface(575));
  ProcessMessages();
}

}  // namespace VideoInput
