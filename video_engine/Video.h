// The video layer over the FFmpeg C libraries: a decoder driven synchronously on the user-interface
// thread, an encoder task fed by a frame-input adapter, the parsing of the command-line style option
// texts, and a logger that carries FFmpeg's own log lines to the user-interface thread.
//
// Times are in microseconds (1,000,000 per second); an absent time is NoTimeValue.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Vcl.h"

class QObject;
class QTimer;

namespace Video {

constexpr int64_t TimeBase = 1000000;
constexpr int64_t NoTimeValue = INT64_MIN;

// How many frames of width x height the buffers of a run keep where they keep `count` of a 1080p
// frame (1920 x 1088): as many up to 1080p; past it fewer, in proportion to the pixels, so that the
// frames kept take about the memory of `count` 1080p frames; at least one. A 4K frame is four
// 1080p frames.
int32_t FramesWithinFullHDBudget(int32_t count, int32_t width, int32_t height);

// ---- Option texts ("-f frameinput -r 29.97/1 -s 1920x1072 ...") ----

struct TRational {
  int32_t Num = 0, Den = 1;
  bool operator==(const TRational&) const = default;
};

// What an input option text asks for: the frame-input format, its canvas type, the pixel format the
// canvas hands over, the frame rate and the frame size.
struct TInputOptions {
  std::string Format;       // -f
  std::string InputType;    // -input_type
  std::string PixelFormat;  // -pix_fmt, as FFmpeg names it
  TRational Rate;           // -r
  int32_t Width = 0, Height = 0;  // -s WxH
};

// What an output option text asks for. Options this layer does not know are kept as name/value
// pairs and handed to the codec.
struct TOutputOptions {
  std::string Codec;        // -c:v (also -vcodec, -codec:v)
  TRational Rate;           // -r
  int32_t Width = 0, Height = 0;  // -s
  int64_t BitRate = -1;     // -b:v in bits per second ("1500k" = 1,500,000); -1 when not given
  int32_t VideoSync = -1;   // -vsync (-1 auto); frames are always numbered one after another
  std::vector<std::pair<std::string, std::string>> Extra;
};

// Both answer false with the reason in error for an option they cannot read (a missing value, a
// rate or size FFmpeg does not parse, a pixel format it does not know, a text that is no option).
bool ParseInputOptions(const std::string& text, TInputOptions& options, std::string& error);
bool ParseOutputOptions(const std::string& text, TOutputOptions& options, std::string& error);

// ---- Decoder ----

enum TSeekFlag : uint32_t { sfBackward = 1, sfByte = 2, sfAny = 4 };
using TSeekFlags = uint32_t;

struct TFileStreamInfo {
  int64_t Duration = NoTimeValue;   // of the whole file
  int64_t StartTime = NoTimeValue;
  int64_t BitRate = 0;
  std::string FormatName;
};

struct TVideoStreamInfo {
  int64_t Duration = NoTimeValue;        // in the stream's own time base
  int64_t DurationScaled = NoTimeValue;  // in microseconds
  TRational FrameRate{0, 0};             // a zero denominator when the stream states none
  int64_t BitRate = 0;                   // bits per second; 0 when unknown
  int32_t Width = 0, Height = 0;
  std::string CodecName;
};

struct TAudioStreamInfo {
  int64_t Duration = NoTimeValue;
  int64_t DurationScaled = NoTimeValue;
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int64_t BitRate = 0;
};

// Opens one movie file and decodes the frames of its main video stream, one after another, on the
// calling thread. Seeking in time is frame-accurate: it goes back to the key frame at or before the
// target and decodes forward, so the next Decode gives the first frame whose time has reached the
// target, whatever the key frames and B-frames of the file.
class TFFDecoder {
 public:
  TFFDecoder();
  ~TFFDecoder();
  TFFDecoder(const TFFDecoder&) = delete;
  TFFDecoder& operator=(const TFFDecoder&) = delete;

  // Regular files only; the name is always a local path, never an FFmpeg protocol. formatName
  // forces a container ("" guesses it from the content).
  bool LoadFile(const std::string& fileName, const std::string& formatName = "");
  void CloseFile();
  bool FileLoaded() const;
  const std::string& FileName() const { return fileName_; }
  const std::string& LastErrMsg() const { return lastErrMsg_; }

  int64_t FileSize() const;  // bytes; 0 when nothing is loaded
  TFileStreamInfo FileStreamInfo() const;
  int32_t StreamCount() const;
  int32_t VideoStreamCount() const;
  bool IsVideoStream(int32_t i) const;
  bool IsAudioStream(int32_t i) const;
  // Of stream i (defaults when it is not of that kind).
  TVideoStreamInfo VideoStreamInfos(int32_t i) const;
  TAudioStreamInfo AudioStreamInfos(int32_t i) const;
  // Where movie time 0 (the first frame) lies on the container's own clock, in microseconds: what
  // a reader of the file's other streams adds to a movie time. 0 when nothing is loaded.
  int64_t FirstFrameTime() const;
  // The stream Decode works on (the file's main video stream); -1 when it has none.
  int32_t DecodeStream() const;
  TVideoStreamInfo FirstVideoStreamInfo() const;

  // The time of frame index (0 for the first) from the start of the video stream, in microseconds:
  // index frame durations at the stream's frame rate, counted in the stream's time base.
  // NoTimeValue when the stream states no rate.
  int64_t FrameTime(int32_t index) const;
  // target: microseconds from the start of the video stream, or a byte offset with sfByte (then the
  // next frame is the first one the demuxer finds from there). sfAny lets a time seek fall back to
  // a seek that ignores key frames when the file allows no other.
  bool Seek(int64_t target, TSeekFlags flags = 0);
  // Decodes the next video frame (stream -1: the main video stream). False at the end of the
  // stream or on an error, with the reason in LastErrMsg; the last frame stays current then.
  bool Decode(int32_t stream = -1);
  // Of the current frame: its time from the start of the stream (NoTimeValue when it has none) and
  // the byte offset of its packet in the file (-1 when unknown).
  int64_t FramePTS() const;
  int64_t FramePosition() const;
  int32_t FrameWidth() const;
  int32_t FrameHeight() const;
  // Copies the current frame into the bitmap (resized to the frame, opaque). False when no frame
  // has been decoded yet.
  bool CopyToBitmap(TBitmap32& bitmap);

  // Where the stream really has pictures, read from its packets without decoding them. Both leave
  // the decoder at the start of the stream, as after LoadFile.
  // The time of the first packet at or after target (microseconds from the start of the stream);
  // when the stream ends before the target, the end of its last packet; NoTimeValue when that
  // part of the file cannot be read.
  int64_t PacketTimeFrom(int64_t target);
  // The packets of the video stream from its start, at most limit, and the end of the last one
  // (microseconds from the start, NoTimeValue when none has a time).
  int32_t CountPackets(int32_t limit, int64_t* end = nullptr);

  // Frames of more pixels than this are refused before any is decoded (LoadFile fails and
  // RefusedFrameWidth/Height give their size): the default is the largest picture whose 32-bit copy
  // the programs' picture test accepts (100 MB).
  int64_t MaxFramePixels = DefaultMaxFramePixels;
  static constexpr int64_t DefaultMaxFramePixels = 25728000;
  // Frame threads at most: four decode 1080p at several hundred frames a second, and each one more
  // holds frames of its own while the encoder's lookahead needs the memory.
  static constexpr int32_t MaxDecoderThreads = 4;
  // A decoder that runs beside the encoder takes fewer past 1080p (FramesWithinFullHDBudget: one at
  // 4K); set before LoadFile.
  bool FewerThreadsForLargeFrames = false;
  static int32_t DecoderThreadsFor(int32_t width, int32_t height);
  int32_t RefusedFrameWidth() const { return refusedWidth_; }
  int32_t RefusedFrameHeight() const { return refusedHeight_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  bool RewindToStart();
  bool SeekBySequence(int64_t target, int64_t ts);
  bool KeepSought(bool kept, int avError);
  std::string fileName_;
  std::string lastErrMsg_;
  int32_t refusedWidth_ = 0, refusedHeight_ = 0;
};

// ---- Encoder ----

// What the adapter's callback learns about the frame it is asked for.
struct TFrameInfo {
  int64_t FrameNumber = 0;        // 0 for the first frame of the task
  int32_t Width = 0, Height = 0;  // of the canvas
};

// The frame input of an encoder task: the encoder asks it for one picture per input frame, on the
// user-interface thread. Its input name (a registration number in decimal) is what AddTask takes.
class TFrameInputAdapter : public TObject {
 public:
  TFrameInputAdapter();
  ~TFrameInputAdapter() override;
  TFrameInputAdapter(const TFrameInputAdapter&) = delete;
  TFrameInputAdapter& operator=(const TFrameInputAdapter&) = delete;

  std::string InputName() const;
  static TFrameInputAdapter* Find(const std::string& inputName);

  // Draws the frame on the canvas (sized by the input options; it still holds the previous frame)
  // and answers 0 to have it encoded and be asked again, or -1 to end the input: the canvas of that
  // call is not encoded.
  std::function<int32_t(TObject* Sender, TBitmap32& Canvas, const TFrameInfo& Info)> OnReadFrameCanvas;

 private:
  int32_t id_;
};

struct TProgressInfo {
  int32_t TaskIndex = 0;
  int64_t FrameNumber = 0;   // frames encoded so far
  int64_t CurrentSize = 0;   // bytes written so far
};

struct TTerminateInfo {
  int32_t TaskIndex = -1;    // the task that ended; -1 once all tasks have ended
  bool Exception = false;    // the task failed
  std::string ExceptionMsg;
  bool Cancelled = false;    // the task was abandoned (Abort): no file was written
};

// Encodes the frames of frame-input adapters into video files. The adapter's callback runs on the
// user-interface thread, one frame per turn of the event loop; the frames go through a small bounded
// queue to an encoder thread, which converts, encodes and writes them. Progress and the end of each
// task come back to the user-interface thread as queued events, so the handlers run there. The
// output goes to a temporary file beside the target, which replaces the target once the file is
// complete; a task that is stopped still finishes its file, a task that is aborted or fails (its
// frame input too) leaves no file, and an existing file of the target's name as it was.
// Needs a running Qt event loop (QCoreApplication) between Start and the end.
class TFFEncoder : public TObject {
 public:
  TFFEncoder();
  ~TFFEncoder() override;  // stops a running task (waiting)
  TFFEncoder(const TFFEncoder&) = delete;
  TFFEncoder& operator=(const TFFEncoder&) = delete;

  void ClearTasks();  // not while running
  // inputName: an adapter's InputName; inputOptions: "-f frameinput -input_type canvas -pix_fmt bgr24
  // -r <rate> -s <w>x<h>". The index of the new task, or -1 (reason in LastErrMsg).
  int32_t AddTask(const std::string& inputName, const std::string& inputOptions);
  // The output file (its extension chooses the container) and "-c:v <codec> -r <rate> -s <w>x<h>
  // [-b:v <n>k] [-vsync -1]". 0, or -1 when the options cannot be read or the codec or container is
  // not available.
  int32_t SetOutput(int32_t taskIndex, const std::string& fileName, const std::string& outputOptions);
  void RemoveTask(int32_t taskIndex);
  int32_t TaskCount() const;

  // Starts the tasks that have an output, one after another (parallel: how many at once; only 1 is
  // supported). False, with the reason in LastErrMsg, when the first cannot be opened; nothing runs then.
  bool Start(int32_t parallel = 1);
  // Asks the running task to end after the frames in hand and finish its file, and waits until the
  // encoder thread has ended. Later tasks do not start. Events of the stopped task still arrive
  // through the event loop unless the handlers are detached first.
  void Stop(bool wait = true);
  // Ends the running task at once without writing its file: the frames in hand are dropped, the
  // temporary file goes, and a file of the target's name keeps what it had. Its end comes with
  // Cancelled set; later tasks do not start. May be called from inside the frame callback.
  void Abort(bool wait = true);
  bool Running() const;
  const std::string& LastErrMsg() const { return lastErrMsg_; }

  std::function<void(TObject* Sender, const TProgressInfo& Info)> OnProgress;
  std::function<void(TObject* Sender, const TTerminateInfo& Info)> OnTerminate;

  // Buffers from this size on are mapped on their own once an encoder exists (in place of the
  // program's 32 MB).
  static constexpr size_t kOwnMappingFrom = size_t(2) << 20;
  // Frames the queue between the adapter and the encoder thread holds at most, up to 1080p; fewer
  // past it (FramesWithinFullHDBudget).
  static constexpr int32_t QueueLength = 2;
  static int32_t QueueLengthFor(int32_t width, int32_t height);
  // Frames x264 looks ahead (its own default is 40), and x264's threads: Parallel::ThreadCount().
  static constexpr int32_t X264Lookahead = 15;
  // What the encoder adds to x264's options to bound its memory, as ffmpeg's command-line options,
  // for frames of width x height (0: up to 1080p). Past 1080p x264 works on one frame at a time
  // with all its threads and looks ahead fewer frames, in proportion.
  static std::vector<std::string> X264BoundOptions(int32_t width = 0, int32_t height = 0);

 private:
  struct Task;
  struct Run;
  bool StartTask(size_t index);
  void PumpInput();
  void SchedulePump();
  void TaskEnded(int32_t index, bool failed, bool cancelled, const std::string& message);
  void DeliverProgress();

  std::vector<std::unique_ptr<Task>> tasks_;
  std::unique_ptr<Run> run_;
  std::unique_ptr<QObject> context_;  // queued events die with it
  size_t currentTask_ = 0;
  bool stopping_ = false;
  std::string lastErrMsg_;
};

// ---- Player ----

enum class TPlayerState { psStop, psPlay, psPause, psEnd };

// Where the player's sound goes: the program gives one over the system's audio device; without one
// the player is silent. Samples are signed 16-bit, interleaved.
class TAudioOutput {
 public:
  virtual ~TAudioOutput() = default;
  virtual bool Open(int32_t sampleRate, int32_t channels) = 0;
  virtual void Write(const int16_t* samples, int32_t frames) = 0;
  virtual int64_t BufferedFrames() const = 0;  // written but not yet played
  virtual void SetPaused(bool paused) = 0;
  virtual void Close() = 0;
};

// Plays a movie: its own decoder draws the frames into Picture at the movie's frame rate, paced by a
// timer of the event loop; the sound (when an audio output is set) is decoded and resampled alongside.
// Its events arrive on the user-interface thread through the event loop, after the call that caused
// them has returned.
class TFFPlayer : public TObject {
 public:
  TFFPlayer();
  ~TFFPlayer() override;
  TFFPlayer(const TFFPlayer&) = delete;
  TFFPlayer& operator=(const TFFPlayer&) = delete;

  // Opens the file for playing in window (the control whose area shows Picture), paused or playing;
  // OnFileOpen or OnOpenFailed follows. False when the file could not be opened (the event follows too).
  bool TryOpen(const std::string& fileName, TControl* window, bool paused);
  void Pause();
  void Resume();
  void Stop(bool wait = true);  // closes the file; Picture keeps the last frame
  // Closes the file but keeps its place, the state (a playing player pauses) and Picture (unless
  // PictureKeptElsewhere): the next Resume or Seek opens it again at that frame. For a run that needs
  // the decoder's memory.
  void Release();
  // Release for every player there is: a run's encoder needs the memory their decoders hold (a 4K
  // video's decoder holds hundreds of megabytes of frames). User-interface thread only.
  static void ReleaseAll();
  bool FileOpen() const { return decoder_.FileLoaded(); }  // false once stopped or released
  // The open file's first video stream, as the decoder reports it; empty when no file is open.
  TVideoStreamInfo VideoStreamInfo() const;
  // position: microseconds, or a byte offset with sfByte. Shows the frame found there.
  bool Seek(int64_t position, TSeekFlags flags);
  TPlayerState State() const { return state_; }
  int64_t Position() const { return position_; }      // time of the shown frame
  int64_t BytePosition() const { return bytePosition_; }  // file offset of the shown frame, -1 unknown
  int64_t FileSize() const;
  const std::string& LastErrMsg() const { return lastErrMsg_; }
  const std::string& FileName() const { return releasedFile_.empty() ? decoder_.FileName() : releasedFile_; }
  // The file under FileName is no longer the one the player opened: written anew, replaced or gone.
  // An open file keeps its old content however often a new one is written under its name.
  bool FileReplaced() const;
  TControl* Window() const { return window_; }
  void SetAudioOutput(TAudioOutput* output);  // not owned; nullptr silences the player
  bool SoundMuted = false;
  // The window keeps its own copy of each frame shown, so a released player lets go of Picture too
  // (a 4K frame is 33 MB).
  bool PictureKeptElsewhere = false;

  TBitmap32 Picture;  // the frame shown now
  TNotifyEvent OnFileOpen;
  TNotifyEvent OnOpenFailed;
  TNotifyEvent OnPicture;  // Picture changed: the window redraws its area
  std::function<void(TObject* Sender, int64_t Position)> OnPosition;
  std::function<void(TObject* Sender, TPlayerState State)> OnState;

 private:
  void Tick();
  bool ShowNextFrame();
  bool Reopen();
  void SetState(TPlayerState s);
  void Post(std::function<void()> f);
  void FeedAudio();
  struct Audio;

  TFFDecoder decoder_;
  std::unique_ptr<Audio> audio_;
  TAudioOutput* audioOutput_ = nullptr;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<QTimer> timer_;
  TControl* window_ = nullptr;
  TPlayerState state_ = TPlayerState::psStop;
  int64_t position_ = 0, bytePosition_ = -1;
  int64_t clockStart_ = 0;     // monotonic microseconds at which position clockBase_ was shown
  int64_t clockBase_ = 0;
  bool haveNext_ = false;       // the decoder holds a frame not yet shown
  std::string releasedFile_;    // the file Release closed, to be opened again
  // What identifies the content of a file on disk.
  struct TFileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modified = 0;  // bytes; nanoseconds
    bool operator==(const TFileStamp&) const = default;
  };
  static TFileStamp StampOf(const std::string& fileName);
  TFileStamp openedStamp_;      // the file as it was opened
  std::string lastErrMsg_;
};

// ---- Logger ----

// FFmpeg's log lines, from whatever thread writes them, into a thread-safe queue that the
// user-interface thread empties into OnLog (every 100 ms while a Qt event loop runs, or by Flush).
// One logger at a time receives the lines; FFmpeg's own console output is off while it lives.
class TFFLogger : public TObject {
 public:
  TFFLogger();
  ~TFFLogger() override;
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  // FFmpeg's level names: AV_LOG_ERROR 16, AV_LOG_WARNING 24, AV_LOG_INFO 32 (the default).
  void SetLogLevel(int32_t level);
  int32_t LogLevel() const;
  // Hands every queued line to OnLog now (on the calling thread).
  void Flush();
  // Lines the queue keeps at most; more are dropped and counted in one line.
  static constexpr size_t QueueLimit = 2000;

  std::function<void(TObject* Sender, const std::string& Message)> OnLog;

 private:
  std::unique_ptr<QTimer> timer_;
};

}  // namespace Video
