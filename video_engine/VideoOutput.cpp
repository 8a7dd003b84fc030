#include "video_engine/VideoOutput.h"

#include <cstdio>
#include <malloc.h>
#include <exception>
#include <optional>
#include <stdexcept>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoSupport.h"

namespace VideoOutput {

using Support::AddLogLine;

std::unique_ptr<Video::TFFEncoder> FFEncoder;
std::unique_ptr<Video::TFrameInputAdapter> FFFIA;

int32_t nframe = 0;
int32_t FrameCounter = 0;
int32_t LeadInFrames = 0, LeadOutFrames = 0;
bool bmosa = false;
std::function<void(int32_t n, TBitmap32& canvas)> DrawAnimationFrame;
std::function<bool()> InitiateMovieDecoding;
std::function<int32_t()> FirstMovieFrame;
std::function<std::function<std::any(int32_t k, const TBitmap32& picture)>(int32_t n)> MovieFrameWork;
std::function<void(const TBitmap32& movieFrame, int32_t n, std::any& made, TBitmap32& canvas)> RenderMovieFrame;
std::function<void()> RunEnded;
std::function<void()> FreeMovieRunCaches;
std::function<void()> FreeAnimationRunPictures;
std::string FrameFolder;
std::string SaveVideoFile;
std::string LastVideoFile;
TFileDialogRequest SaveVideoDlg;
const char* const CancelledText = "Video cancelled";
const char* const NotCompletedText = "Video not completed";

const std::array<TOutputCodec, 4> OutputCodecs = {{{"libx264rgb", ".mp4", "X.264 video (*.mp4)|*.mp4"},
                                                    {"libxvid", ".avi", "Video (*.avi)|*.avi"},
                                                    {"prores", ".mov", "QuickTime video (*.mov)|*.mov"},
                                                    {"flashsv", ".flv", "Flash video (*.flv)|*.flv"}}};
const std::array<float, 5> OutputFrameRates = {24.0f, 25.0f, 29.97f, 30.0f, 60.0f};
const std::array<int32_t, 12> OutputBitRates = {0, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000};

namespace {
bool RunFailed = false;  // a task of the running encoding failed: it did not complete
// The movie frame the callback decoded last: while the frames after it are still being read ahead
// (nobody else has used the decoder since), the next one comes from there instead of a seek.
int32_t LastMovieFrame = -1;
std::string RunOutputFile;  // what the running encoding writes, once it completes

// What the frames of the running encoding are made for. A frame asked for after any of it changed
// would belong to another video: the encoding stops there and its file is not kept.
struct TRunShape {
  int32_t VidW = 0, VidH = 0, XCells = 0, YCells = 0;
  std::string Movie;
  bool operator==(const TRunShape&) const = default;
};
std::optional<TRunShape> RunShape;  // taken when the encoder starts
bool RunSpoiled = false;  // the running encoding stopped because its shape changed
TRunShape ShapeNow() {
  TRunShape s;
  if (VideoForm1 != nullptr) {
    s.VidW = VideoForm1->vidw;
    s.VidH = VideoForm1->vidh;
    if (!VideoForm1->AnimationMode) s.Movie = VideoInput::moviefile;
  }
  s.XCells = ::XCells;
  s.YCells = ::YCells;
  return s;
}

// What a run made for its frames, freed once it has ended or will not start, with the free heap
// its threads left spread over the allocator's arenas: the next run starts where this one did.
void FreeRunMemory() {
  if (FreeMovieRunCaches) FreeMovieRunCaches();
  if (FreeAnimationRunPictures) FreeAnimationRunPictures();
  malloc_trim(0);
}

// A run that ends without a video: the progress window goes and the run and set-up flags clear,
// so the next run is not refused.
void AbandonRun() {
  bgo = false;
  bmosa = false;
  RunShape.reset();
  if (Form6 != nullptr) Form6->Hide();
  FreeRunMemory();
}

// The warning of a run whose encoding cannot start: what was not rendered, the stage, and why.
void WarnNotRendered(const std::string& stage, const std::string& cause) {
  const bool movie = VideoForm1 != nullptr && !VideoForm1->AnimationMode;
  std::string text =
      std::string("Warning: the ") + (movie ? "movie" : "animation") + " could not be rendered (video codec " + stage + ")";
  if (!cause.empty()) text += "   \r" + cause + "   ";
  ShowMessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

// A run killed before its end (a file-size limit, a crash) leaves its temporary file; the next run
// of that name removes what an earlier one left under any codec's extension.
void RemoveLeftovers(const std::string& chosen) {
  for (const TOutputCodec& c : OutputCodecs) {
    const std::string part = ChangeFileExt(chosen, c.Extension) + ".part";
    if (FileExists(part) && std::remove(part.c_str()) == 0) AddLogLine("removed " + part);
  }
}

void DrawMovieFrame(TBitmap32& canvas) {
  if (!FirstMovieFrame || !RenderMovieFrame) return;
  const int32_t movieFrame = FirstMovieFrame() + FrameCounter - 1;
  std::any made;
  if (LastMovieFrame >= 0 && movieFrame == LastMovieFrame + 1 && VideoInput::ReadingAhead()) {
    VideoInput::ReadNextFrameAhead(&made);
  } else {
    VideoInput::ReadAndDrawFrame(movieFrame);
    // The next frames are decoded, and made ready to be drawn, while this one is drawn and encoded.
    VideoInput::StartReadingAhead(MovieFrameWork ? MovieFrameWork(FrameCounter) : nullptr, canvas.Width(),
                                  canvas.Height());
  }
  LastMovieFrame = movieFrame;
  RenderMovieFrame(VideoInput::FrameBitmap, FrameCounter, made, canvas);
}
}  // namespace

void ResetState() {
  // Their destructors stop a running encoder first.
  FFEncoder.reset();
  DrawAnimationFrame = nullptr;
  InitiateMovieDecoding = nullptr;
  FirstMovieFrame = nullptr;
  MovieFrameWork = nullptr;
  RenderMovieFrame = nullptr;
  RunEnded = nullptr;
  FreeMovieRunCaches = nullptr;
  FreeAnimationRunPictures = nullptr;
  FFFIA.reset();
  RunFailed = false;
  RunSpoiled = false;
  RunShape.reset();
  LastMovieFrame = -1;
  nframe = FrameCounter = LeadInFrames = LeadOutFrames = 0;
  bmosa = false;
  FrameFolder.clear();
  SaveVideoFile.clear();
  LastVideoFile.clear();
  RunOutputFile.clear();
  SaveVideoDlg = TFileDialogRequest{};
}

std::string OutputFileName(const std::string& chosen) {
  const int32_t codec = VideoForm1 != nullptr ? VideoForm1->CodecCombo->ItemIndex() : -1;
  if (codec < 0 || codec >= int32_t(OutputCodecs.size())) return chosen;
  return ChangeFileExt(chosen, OutputCodecs[size_t(codec)].Extension);
}

bool SelectOutputFile() {
  SaveVideoDlg.save = true;
  SaveVideoDlg.title = "Save file";
  // The chosen codec's own file type only: the file written always carries its extension, and the
  // dialog shows the name with it, as the mosaic's save dialog does, asking before it replaces a file.
  const int32_t codec = VideoForm1 != nullptr ? VideoForm1->CodecCombo->ItemIndex() : -1;
  const bool known = codec >= 0 && codec < int32_t(OutputCodecs.size());
  SaveVideoDlg.filter = known ? OutputCodecs[size_t(codec)].FileType
                              : "All files (*.mp4;*.flv;*.avi)|*.*|X.264 video (*.mp4)|*.mp4|Flash video "
                                "(*.flv)|*.flv|Video (*.avi)|*.avi";
  SaveVideoDlg.filterIndex = 1;
  SaveVideoDlg.defaultExt = known ? std::string(OutputCodecs[size_t(codec)].Extension).substr(1) : std::string();
  SaveVideoDlg.typeSetsExtension = known;
  // A fresh account has no desktop folder; the dialog would offer its name as the file name.
  SaveVideoDlg.initialDir = DirectoryExists(DeskPath) ? DeskPath : SavPath;
  if (!SaveVideoFile.empty()) SaveVideoDlg.fileName = SaveVideoFile;
  if (!PromptForFile(SaveVideoDlg) || SaveVideoDlg.fileName.empty()) return false;
  SaveVideoFile = SaveVideoDlg.fileName;
  return true;
}

void CreateComponents() {
  FFEncoder = std::make_unique<Video::TFFEncoder>();
  FFFIA = std::make_unique<Video::TFrameInputAdapter>();
}

void FreeComponents() {
  FFMPEGClose();
  FFEncoder.reset();
  FFFIA.reset();
}

void InitiateFFDecoder() {
  TVideoFormBase& f = *VideoForm1;
  if (f.LogEnabled)
    AddLogLine(Format("decoding initiated: %d x %d (dim: %d x %d)", int(f.vidw), int(f.vidh), int(xpix), int(ypix)));
  int32_t task = -1;
  std::string outputName, outputOptions;
  // The encoder's lookahead needs the memory more than a paused player.
  VideoInput::ReleasePlayers();
  try {
    FFEncoder->ClearTasks();
    const int32_t codec = f.CodecCombo->ItemIndex();
    const int32_t rateIndex = f.FPSMovie->ItemIndex();
    if (codec < 0 || codec >= int32_t(OutputCodecs.size()) || rateIndex < 0 ||
        rateIndex >= int32_t(OutputFrameRates.size()))
      throw std::out_of_range("no codec or frame rate chosen");
    outputName = OutputFileName(SaveVideoFile);
    AddLogLine("outputname: " + outputName);
    FFEncoder->OnTerminate = FFEncoderTerminate;
    FFEncoder->OnProgress = FFEncoderProgress;
    const std::string rate = Format("%.2f/1", double(OutputFrameRates[size_t(rateIndex)]));
    const std::string size = Format("%dx%d", int(f.vidw), int(f.vidh));
    task = FFEncoder->AddTask(FFFIA->InputName(),
                              "-f frameinput -input_type canvas -pix_fmt bgr24 -r " + rate + " -s " + size);
    if (task < 0) throw std::runtime_error("the encoder task could not be added: " + FFEncoder->LastErrMsg());
    outputOptions = std::string("-c:v ") + OutputCodecs[size_t(codec)].Codec + " -r " + rate + " -s " + size;
    if (codec != 0) {
      const int32_t bit = f.BitCombo->ItemIndex();  // no choice counts as "auto"
      const int32_t kbps = bit >= 0 && bit < int32_t(OutputBitRates.size()) ? OutputBitRates[size_t(bit)] : 0;
      outputOptions += " -b:v " + Format("%dk", int(kbps));
    }
    outputOptions += " -vsync -1";
    AddLogLine(outputOptions);
  } catch (const std::exception& e) {
    AddLogLine(std::string("Message: ") + e.what());
    AbandonRun();
    WarnNotRendered("not initialized", "");
    return;
  }
  if (FFEncoder->SetOutput(task, outputName, outputOptions) < 0) {
    AddLogLine("decoding task removed");
    AddLogLine("Message: " + FFEncoder->LastErrMsg());
    FFEncoder->RemoveTask(task);
    // A video that is not made is never only logged.
    AbandonRun();
    WarnNotRendered("not initialized", FFEncoder->LastErrMsg());
    return;
  }
  RemoveLeftovers(SaveVideoFile);
  RunOutputFile = outputName;
  RunShape = ShapeNow();
  RunSpoiled = false;
  FrameCounter = 0;
  LastMovieFrame = -1;
  try {
    AddLogLine("decoding started");
    if (Form6 != nullptr && Form6->FrameLbl != nullptr) Form6->FrameLbl->SetVisible(true);
    FrameFolder = ExtractFileDir(SaveVideoFile) + "/" + ExtractFileNameNoExt(SaveVideoFile);
    if (!FFEncoder->Start(1)) throw std::runtime_error(FFEncoder->LastErrMsg());
  } catch (const std::exception& e) {
    AddLogLine(std::string("Message: ") + e.what());
    AbandonRun();
    WarnNotRendered("now activated", e.what());
  }
}

int32_t FIAReadFrameCanvas(TObject*, TBitmap32& canvas, const Video::TFrameInfo&) {
  TVideoFormBase& f = *VideoForm1;
  // A cancelled run ends here, and its shortened video is not written: a file of that name keeps
  // what it had.
  if (!bgo) {
    if (!f.AnimationMode) VideoInput::StopReadingAhead();
    if (Form6 != nullptr) Form6->Hide();
    AddLogLine(Format("encoding cancelled: %d of %d", int(FrameCounter), int(nframe)));
    FFEncoder->Abort(false);
    return -1;
  }
  if (FrameCounter > nframe) {
    if (!f.AnimationMode) VideoInput::StopReadingAhead();
    if (Form6 != nullptr) Form6->Hide();
    AddLogLine(Format("encoding completed: %d of %d", int(FrameCounter), int(nframe)));
    return -1;
  }
  if (RunShape && ShapeNow() != *RunShape) {
    if (!f.AnimationMode) VideoInput::StopReadingAhead();
    if (Form6 != nullptr) Form6->Hide();
    AddLogLine(Format("encoding stopped at frame %d of %d: the output size, the grid or the movie changed",
                      int(FrameCounter), int(nframe)));
    RunSpoiled = true;
    if (FFEncoder) FFEncoder->Abort(false);
    return -1;
  }
  ScopeExit next([] {
    ProcessMessages();
    ++FrameCounter;
  });
  SetRunProgress(FrameCounter);
  AddLogLine(Format("mc: %d of %d (in: %d out: %d)", int(FrameCounter), int(nframe), int(LeadInFrames),
                    int(nframe - LeadInFrames - LeadOutFrames)));
  if (Form6 != nullptr && Form6->FrameLbl != nullptr)
    Form6->FrameLbl->SetCaption(Interactive(357) + Format(": %d / %d (%s)", int(FrameCounter), int(nframe),
                                                          VideoSupport::RemainingTimeText(FrameCounter, nframe).c_str()));
  if (FrameCounter == 0) FrameCounter = 1;
  if (f.AnimationMode) {
    if (DrawAnimationFrame) DrawAnimationFrame(FrameCounter, canvas);
  } else {
    DrawMovieFrame(canvas);
  }
  return 0;
}

void StartDecoding(TObject*) {
  TVideoFormBase& f = *VideoForm1;
  if (CameraPath::ipad <= 1 || CameraPath::mfr <= 0 || VideoInput::FFrames <= 0) {
    MessageDlg(Interactive(388) + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  // One encoding at a time: a second one would rebuild the tables the running one reads.
  if (FFEncoder && FFEncoder->Running()) return;
  bgo = true;
  f.RunStartTime = Now();
  VideoInput::ReleasePlayers();
  if (!InitiateMovieDecoding || !InitiateMovieDecoding()) {
    bgo = false;
    return;
  }
  const int32_t codec = f.CodecCombo->ItemIndex();
  // [interactive] 362 is the frame-interval label's caption; it has no place in this question.
  if (codec != 1 && int64_t(f.vidw) * f.vidh > 3500000 &&
      MessageDlg(Interactive(361) + "   \r" + Interactive(20) + "   ", TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes) {
    AbandonRun();
    return;
  }
  AddLogLine("StartDecoding");
  f.CameraBorderOn = false;
  f.WireFrameOn = false;
  bmosa = false;
  f.AnimationMode = false;
  InitiateFFDecoder();
}

void FFEncoderProgress(TObject*, const Video::TProgressInfo& info) {
  if (VideoForm1 == nullptr) return;
  const int64_t s = info.CurrentSize;
  std::string text;
  if (double(s) / 1024 < 1000)
    text = Format("%s: %s %d; %s %d kb", Interactive(165).c_str(), Interactive(323).c_str(), int(info.FrameNumber),
                  Interface(306).c_str(), int(Round(double(s) / 1024)));
  else
    text = Format("%s: %s %d; %s %3.1f Mb", Interactive(165).c_str(), Interactive(323).c_str(), int(info.FrameNumber),
                  Interface(306).c_str(), double(s) / 1024000);
  VideoForm1->StatusBar->SetPanelText(1, text);
}

void FFEncoderTerminate(TObject*, const Video::TTerminateInfo& info) {
  if (info.Cancelled) {
    RunFailed = true;  // not completed
    bmosa = false;
    if (Form6 != nullptr) Form6->Hide();
    if (VideoForm1 != nullptr) VideoForm1->StatusBar->SetPanelText(1, RunSpoiled ? NotCompletedText : CancelledText);
    if (RunSpoiled)
      ShowMessageDlg("The video was not completed: its output size, grid or movie changed while it was being made.   ",
                     TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    RunSpoiled = false;
  }
  if (info.Exception) {
    RunFailed = true;
    if (Form6 != nullptr) Form6->Hide();
    const std::string text =
        std::string("ERROR: the video file (") + '"' + SaveVideoFile + '"' + ") could not be saved (E113)";
    AddLogLine(text);
    AddLogLine("Message: " + info.ExceptionMsg);
    bmosa = false;
    // A video that was not saved is never only logged.
    ShowMessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  }
  if (info.TaskIndex < 0) {
    bmosa = false;
    if (Form6 != nullptr) {
      Form6->ProgGauge->SetProgress(0);
      Form6->Hide();
    }
    if (VideoForm1 != nullptr && !RunFailed) VideoForm1->StatusBar->SetPanelText(1, "Video completed");
    // A cancelled or failed run wrote nothing under its name; the video before it stays the last one.
    if (!RunFailed) LastVideoFile = RunOutputFile;
    RunFailed = false;
    FreeRunMemory();
    RunShape.reset();
    if (RunEnded) RunEnded();
  }
}

void FFMPEGClose() {
  if (!FFEncoder) return;
  FFEncoder->OnProgress = nullptr;
  FFEncoder->OnTerminate = nullptr;
  // A video that is not finished is not left behind under its name.
  FFEncoder->Abort(true);
}

bool RunActive() { return bmosa || (FFEncoder && FFEncoder->Running()); }

bool ConfirmStopRun() {
  if (!RunActive()) return true;
  if (MessageDlg(std::string("A video is being made. Stop it and close the program?   \r") +
                     "The video made so far is not kept.   ",
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return false;
  bgo = false;  // an analysis that runs ends at its next frame
  FFMPEGClose();
  bmosa = false;
  return true;
}

}  // namespace VideoOutput
