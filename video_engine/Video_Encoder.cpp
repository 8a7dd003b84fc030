#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <thread>

#include "platform/Parallel.h"
#include "video_engine/Video.h"
#include "video_engine/Video_Private.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Video {

namespace {

// ---- Adapter registry: input names are numbers, never addresses ----

std::mutex registryMutex;
// Never destroyed: the window's adapter is a global made before the registry, so it would outlive
// it, and an exit that skips the orderly clean-up would unregister it from a freed map.
std::map<int32_t, TFrameInputAdapter*>& Registry() {
  static auto* registry = new std::map<int32_t, TFrameInputAdapter*>;
  return *registry;
}
int32_t nextAdapterId = 1;

}  // namespace

TFrameInputAdapter::TFrameInputAdapter() {
  std::lock_guard lock(registryMutex);
  id_ = nextAdapterId++;
  Registry()[id_] = this;
}

TFrameInputAdapter::~TFrameInputAdapter() {
  std::lock_guard lock(registryMutex);
  Registry().erase(id_);
}

int32_t FramesWithinFullHDBudget(int32_t count, int32_t width, int32_t height) {
  constexpr int64_t kFullHD = int64_t(1920) * 1088;
  const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
  if (pixels <= kFullHD) return count;
  return int32_t(std::clamp<int64_t>(count * kFullHD / pixels, 1, count));
}

int32_t TFFEncoder::QueueLengthFor(int32_t width, int32_t height) {
  return FramesWithinFullHDBudget(QueueLength, width, height);
}

// x264 holds every frame of its lookahead and of each frame thread, with its reference planes: a
// 1080p RGB frame is tens of MB, and the defaults (half again as many threads as cores, 40 frames
// ahead, a threaded lookahead with frames of its own) take well over a gigabyte. One thread per
// core, 15 frames ahead and the lookahead on the encoding threads keep it near 650 MB at the same
// pace; the rate control (CRF) and the preset stay the codec's own.
std::vector<std::string> TFFEncoder::X264BoundOptions(int32_t width, int32_t height) {
  // sync-lookahead=0: x264's threaded lookahead buffers frames of its own on top, for the same decisions.
  // A 4K frame holds four times the memory of a 1080p one: with a frame per thread, 4K RGB took over
  // 2 GB.
  constexpr int64_t kFullHD = int64_t(1920) * 1088;
  const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
  if (pixels <= kFullHD)
    return {"-threads", std::to_string(Parallel::ThreadCount()), "-rc-lookahead", std::to_string(X264Lookahead),
            "-x264-params", "sync-lookahead=0"};
  const int64_t lookahead = std::max<int64_t>(4, X264Lookahead * kFullHD / pixels);
  return {"-threads", std::to_string(Parallel::ThreadCount()), "-rc-lookahead", std::to_string(lookahead),
          "-x264-params", "sync-lookahead=0:sliced-threads=1"};
}

std::string TFrameInputAdapter::InputName() const { return std::to_string(id_); }

TFrameInputAdapter* TFrameInputAdapter::Find(const std::string& inputName) {
  char* end = nullptr;
  const long id = std::strtol(inputName.c_str(), &end, 10);
  if (inputName.empty() || end == nullptr || *end != '\0') return nullptr;
  std::lock_guard lock(registryMutex);
  const auto it = Registry().find(int32_t(id));
  return it == Registry().end() ? nullptr : it->second;
}

// ---- Tasks ----

struct TFFEncoder::Task {
  std::string inputName;
  TInputOptions input;
  bool hasOutput = false;
  std::string fileName;
  TOutputOptions output;
  const AVOutputFormat* container = nullptr;
  const AVCodec* codec = nullptr;
};

// Pixels a queued frame holds past its canvas.
constexpr size_t kReadPast = 64;

// One running task: the muxer and codec, the frame queue and the encoder thread.
struct TFFEncoder::Run {
  int32_t taskIndex = 0;
  TFrameInputAdapter* adapter = nullptr;
  std::string target, temp;
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* input = nullptr;  // the canvas in the queue's buffer, as the scaler takes it
  AVPacket* packet = nullptr;
  AVPixelFormat canvasFormat = AV_PIX_FMT_BGR0;
  int32_t canvasW = 0, canvasH = 0;

  // User-interface side.
  TBitmap32 canvas;
  int64_t framesRequested = 0;
  bool inputEnded = false, inCallback = false, pumpScheduled = false, terminated = false;
  std::string inputError;

  // Shared with the encoder thread.
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::vector<uint32_t>> queue;  // frames waiting; an empty vector ends the input
  std::vector<std::vector<uint32_t>> spare;  // buffers to reuse
  bool queueWasFull = false;
  std::atomic<bool> abort{false};
  std::atomic<bool> discard{false};  // the task is abandoned: nothing more is written, the file goes
  bool committed = false;              // the file has replaced the target (under mutex)
  std::atomic<bool> failed{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> framesEncoded{0};
  std::atomic<int64_t> bytesWritten{0};
  std::atomic<bool> progressPosted{false};
  std::thread worker;

  ~Run() {
    if (worker.joinable()) {
      abort = true;
      cv.notify_all();
      worker.join();
    }
    Release();
  }

  // Once the encoder thread has ended: the codec (x264 holds hundreds of megabytes of frames), the
  // muxer and the frame buffers go, so that an ended run holds nothing until the next one starts.
  void Release() {
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&frame);
    av_frame_free(&input);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    if (oc != nullptr) {
      if (oc->pb != nullptr) avio_closep(&oc->pb);
      avformat_free_context(oc);
      oc = nullptr;
    }
    stream = nullptr;
    canvas = TBitmap32();
    std::lock_guard lock(mutex);
    queue.clear();
    spare.clear();
  }

  // The canvas in buffer into frame, in the codec's format. The scaler takes the buffer by a
  // reference that frees nothing: the queue owns it.
  int Convert(std::vector<uint32_t>& buffer) {
    int r = WrapPlane(input, reinterpret_cast<uint8_t*>(buffer.data()), buffer.size() * sizeof(uint32_t), canvasW * 4,
                      canvasFormat, canvasW, canvasH, true);
    if (r < 0) return r;
    r = sws_scale_frame(sws, frame, input);
    av_frame_unref(input);
    return r;
  }

  // True when the codec takes the canvas as it is: its format and size.
  bool TakesTheCanvas() const {
    return frame != nullptr && frame->format == canvasFormat && frame->width == canvasW && frame->height == canvasH;
  }

  // Sends the canvas in buffer to a codec that TakesTheCanvas, without a copy. The buffer goes back
  // to spare once the codec lets it go (x264 copies its input before the call returns; a codec that
  // keeps frames keeps the buffer as long).
  int SendAsItIs(std::vector<uint32_t>&& buffer, int64_t pts) {
    struct THeld {
      Run* run;
      std::vector<uint32_t> pixels;
    };
    auto* held = new THeld{this, std::move(buffer)};
    AVBufferRef* ref = av_buffer_create(
        reinterpret_cast<uint8_t*>(held->pixels.data()), held->pixels.size() * sizeof(uint32_t),
        [](void* opaque, uint8_t*) {
          std::unique_ptr<THeld> h(static_cast<THeld*>(opaque));
          std::lock_guard lock(h->run->mutex);
          h->run->spare.push_back(std::move(h->pixels));
        },
        held, AV_BUFFER_FLAG_READONLY);
    if (ref == nullptr) {
      delete held;
      return AVERROR(ENOMEM);
    }
    input->format = canvasFormat;
    input->width = canvasW;
    input->height = canvasH;
    input->buf[0] = ref;
    input->data[0] = ref->data;
    input->linesize[0] = canvasW * 4;
    input->pts = pts;
    const int r = EncodeAndWrite(input);
    av_frame_unref(input);
    return r;
  }

  // Sends one frame (nullptr: the end) and writes what the codec gives back. 0 or an FFmpeg error.
  int EncodeAndWrite(AVFrame* f) {
    int r = avcodec_send_frame(enc, f);
    if (r < 0) return r;
    for (;;) {
      r = avcodec_receive_packet(enc, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(oc, packet);
      if (r < 0) return r;
      if (oc->pb != nullptr) bytesWritten = avio_tell(oc->pb);
    }
  }
};

TFFEncoder::TFFEncoder() : context_(std::make_unique<QObject>()) {
#ifdef __GLIBC__
  // x264 asks for transparent huge pages on each buffer of 2 MB and more. Taken from the heap (the
  // program keeps buffers up to 32 MB there), that marks the heap's pages for good: the kernel fills
  // their freed memory back in, and every run left the process larger. Mapped apart, they go with
  // their buffer.
  mallopt(M_MMAP_THRESHOLD, int(kOwnMappingFrom));
#endif
}

TFFEncoder::~TFFEncoder() {
  OnProgress = nullptr;
  OnTerminate = nullptr;
  Stop(true);
  run_.reset();
  context_.reset();
}

void TFFEncoder::ClearTasks() {
  if (Running()) return;
  run_.reset();
  tasks_.clear();
}

int32_t TFFEncoder::TaskCount() const { return int32_t(tasks_.size()); }

int32_t TFFEncoder::AddTask(const std::string& inputName, const std::string& inputOptions) {
  lastErrMsg_.clear();
  if (TFrameInputAdapter::Find(inputName) == nullptr) {
    lastErrMsg_ = "No frame input named " + inputName;
    return -1;
  }
  auto task = std::make_unique<Task>();
  task->inputName = inputName;
  std::string error;
  if (!ParseInputOptions(inputOptions, task->input, error)) {
    lastErrMsg_ = "Input options: " + error;
    return -1;
  }
  if (task->input.Format != "frameinput" || (!task->input.InputType.empty() && task->input.InputType != "canvas")) {
    lastErrMsg_ = "Input options: only the frame input with a canvas is supported";
    return -1;
  }
  if (task->input.Width <= 0 || task->input.Height <= 0 || task->input.Rate.Num <= 0 ||
      av_image_check_size(unsigned(task->input.Width), unsigned(task->input.Height), 0, nullptr) < 0) {
    lastErrMsg_ = "Input options: a frame size and a frame rate are needed";
    return -1;
  }
  tasks_.push_back(std::move(task));
  return int32_t(tasks_.size()) - 1;
}

int32_t TFFEncoder::SetOutput(int32_t taskIndex, const std::string& fileName, const std::string& outputOptions) {
  lastErrMsg_.clear();
  if (taskIndex < 0 || taskIndex >= TaskCount() || Running()) {
    lastErrMsg_ = "No such task";
    return -1;
  }
  Task& t = *tasks_[size_t(taskIndex)];
  TOutputOptions o;
  std::string error;
  if (!ParseOutputOptions(outputOptions, o, error)) {
    lastErrMsg_ = "Output options: " + error;
    return -1;
  }
  if (o.Codec.empty()) {
    lastErrMsg_ = "Output options: no video codec";
    return -1;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(o.Codec.c_str());
  if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
    lastErrMsg_ = "Video encoder not available: " + o.Codec;
    return -1;
  }
  const AVOutputFormat* container = av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (container == nullptr || fileName.empty()) {
    lastErrMsg_ = "No container for the file name " + fileName;
    return -1;
  }
  if (avformat_query_codec(container, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
    lastErrMsg_ = std::string("The container ") + container->name + " cannot hold " + o.Codec;
    return -1;
  }
  if (o.Width <= 0) { o.Width = t.input.Width; o.Height = t.input.Height; }
  if (o.Rate.Num <= 0) o.Rate = t.input.Rate;
  if (av_image_check_size(unsigned(o.Width), unsigned(o.Height), 0, nullptr) < 0) {
    lastErrMsg_ = "Output options: invalid frame size";
    return -1;
  }
  t.output = o;
  t.fileName = fileName;
  t.codec = codec;
  t.container = container;
  t.hasOutput = true;
  return 0;
}

void TFFEncoder::RemoveTask(int32_t taskIndex) {
  if (Running() || taskIndex < 0 || taskIndex >= TaskCount()) return;
  tasks_.erase(tasks_.begin() + taskIndex);
}

bool TFFEncoder::Running() const { return run_ != nullptr && !run_->finished; }

bool TFFEncoder::Start(int32_t parallel) {
  lastErrMsg_.clear();
  if (Running()) {
    lastErrMsg_ = "The encoder is already running";
    return false;
  }
  if (parallel != 1) {
    lastErrMsg_ = "Only one task at a time is supported";
    return false;
  }
  stopping_ = false;
  for (size_t i = 0; i < tasks_.size(); ++i) {
    if (!tasks_[i]->hasOutput) continue;
    return StartTask(i);
  }
  lastErrMsg_ = "No task with an output";
  return false;
}

bool TFFEncoder::StartTask(size_t index) {
  run_.reset();
  currentTask_ = index;
  const Task& t = *tasks_[index];
  auto run = std::make_unique<Run>();
  run->taskIndex = int32_t(index);
  run->adapter = TFrameInputAdapter::Find(t.inputName);
  if (run->adapter == nullptr) {
    lastErrMsg_ = "The frame input " + t.inputName + " is gone";
    return false;
  }
  run->target = t.fileName;
  run->temp = t.fileName + ".part";
  run->canvasW = t.input.Width;
  run->canvasH = t.input.Height;
  const AVPixelFormat inFormat = av_get_pix_fmt(t.input.PixelFormat.c_str());
  const AVPixFmtDescriptor* inDesc = inFormat == AV_PIX_FMT_NONE ? nullptr : av_pix_fmt_desc_get(inFormat);
  // The canvas is a 32-bit bitmap; its fourth byte is alpha only when the input format has one.
  run->canvasFormat = inDesc != nullptr && (inDesc->flags & AV_PIX_FMT_FLAG_ALPHA) ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;

  auto fail = [&](const std::string& what, int code) {
    lastErrMsg_ = what + (code < 0 ? ": " + AvError(code) : std::string());
    return false;
  };
  int r = avformat_alloc_output_context2(&run->oc, t.container, nullptr, nullptr);
  if (r < 0 || run->oc == nullptr) return fail("Cannot set up the container", r);
  run->enc = avcodec_alloc_context3(t.codec);
  if (run->enc == nullptr) return fail("Cannot set up the encoder", 0);
  AVCodecContext* enc = run->enc;
  enc->width = t.output.Width;
  enc->height = t.output.Height;
  enc->framerate = AVRational{t.output.Rate.Num, t.output.Rate.Den};
  enc->time_base = av_inv_q(enc->framerate);
  enc->sample_aspect_ratio = AVRational{1, 1};
  enc->pix_fmt = t.codec->pix_fmts != nullptr
                     ? avcodec_find_best_pix_fmt_of_list(t.codec->pix_fmts, run->canvasFormat, 0, nullptr)
                     : AV_PIX_FMT_YUV420P;
  // As written: "-b:v 0k" leaves the rate to the codec (XviD's own), where FFmpeg would otherwise
  // use its default of 200 kb/s.
  if (t.output.BitRate >= 0) enc->bit_rate = t.output.BitRate;
  enc->thread_count = 0;
  if (run->oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  for (const auto& [name, value] : t.output.Extra) av_dict_set(&opts, name.c_str(), value.c_str(), 0);
  if (std::string(t.codec->name).rfind("libx264", 0) == 0) {
    // The same options the benches hand to ffmpeg; one the task gave itself stays.
    const std::vector<std::string> bound = X264BoundOptions(enc->width, enc->height);
    for (size_t i = 0; i + 1 < bound.size(); i += 2) {
      const char* name = bound[i].c_str() + 1;  // without the dash
      if (av_dict_get(opts, name, nullptr, 0) == nullptr) av_dict_set(&opts, name, bound[i + 1].c_str(), 0);
    }
  }
  r = avcodec_open2(enc, t.codec, &opts);
  std::string unused;
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
    unused += std::string(unused.empty() ? "" : ", ") + e->key;
  av_dict_free(&opts);
  if (r < 0) return fail("Cannot open the encoder " + t.output.Codec, r);
  if (!unused.empty()) av_log(nullptr, AV_LOG_WARNING, "Options not used by %s: %s\n", t.codec->name, unused.c_str());

  run->stream = avformat_new_stream(run->oc, nullptr);
  if (run->stream == nullptr) return fail("Cannot add the video stream", 0);
  r = avcodec_parameters_from_context(run->stream->codecpar, enc);
  if (r < 0) return fail("Cannot describe the video stream", r);
  run->stream->time_base = enc->time_base;
  run->stream->avg_frame_rate = enc->framerate;
  run->stream->r_frame_rate = enc->framerate;

  // The name is always a plain local path.
  r = avio_open2(&run->oc->pb, ("file:" + run->temp).c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
  if (r < 0) {
    // The folder is what the user can mend (a missing or read-only one), not our temporary name.
    const size_t slash = run->target.find_last_of('/');
    return fail("Cannot write in the folder " + (slash == std::string::npos ? std::string(".") : run->target.substr(0, slash)), r);
  }
  r = avformat_write_header(run->oc, nullptr);
  if (r < 0) {
    avio_closep(&run->oc->pb);
    std::remove(run->temp.c_str());
    return fail("Cannot write the file header", r);
  }
  run->frame = av_frame_alloc();
  run->input = av_frame_alloc();
  run->packet = av_packet_alloc();
  if (run->frame == nullptr || run->input == nullptr || run->packet == nullptr) {
    avio_closep(&run->oc->pb);
    std::remove(run->temp.c_str());
    return fail("Cannot set up the frame conversion", 0);
  }
  run->frame->format = enc->pix_fmt;
  run->frame->width = enc->width;
  run->frame->height = enc->height;
  // A codec that takes the canvas as it is needs neither the scaler nor a frame of its own.
  if (!run->TakesTheCanvas()) {
    // The conversion to the codec's format runs on the encoder's side, cut into slices by the
    // scaler's own threads.
    run->sws = NewSlicedScaler(run->canvasW, run->canvasH, run->canvasFormat, enc->width, enc->height, enc->pix_fmt,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, Parallel::ThreadCount());
    if (run->sws == nullptr) {
      avio_closep(&run->oc->pb);
      std::remove(run->temp.c_str());
      return fail("Cannot set up the frame conversion", 0);
    }
    r = av_frame_get_buffer(run->frame, 0);
    if (r < 0) {
      avio_closep(&run->oc->pb);
      std::remove(run->temp.c_str());
      return fail("Cannot allocate a frame", r);
    }
  }
  try {
    run->canvas.SetSize(run->canvasW, run->canvasH);
    run->canvas.Clear(clBlack32);
  } catch (const std::bad_alloc&) {
    avio_closep(&run->oc->pb);
    std::remove(run->temp.c_str());
    return fail("Out of memory", 0);
  }

  Run* rp = run.get();
  QObject* ctx = context_.get();
  rp->worker = std::thread([this, rp, ctx] {
    std::string error;
    int64_t pts = 0;
    for (;;) {
      std::vector<uint32_t> buffer;
      {
        std::unique_lock lock(rp->mutex);
        rp->cv.wait(lock, [rp] { return rp->abort || !rp->queue.empty(); });
        if (rp->discard || rp->queue.empty()) break;  // stopped: the frames in hand are encoded first
        buffer = std::move(rp->queue.front());
        rp->queue.pop_front();
      }
      if (buffer.empty()) break;  // the end of the input
      int r = 0;
      const bool asItIs = rp->TakesTheCanvas();
      if (!asItIs) r = av_frame_make_writable(rp->frame);
      if (r >= 0 && !asItIs) r = rp->Convert(buffer);
      if (r >= 0 && asItIs) {
        r = rp->SendAsItIs(std::move(buffer), pts++);
      } else if (r >= 0) {
        rp->frame->pts = pts++;
        r = rp->EncodeAndWrite(rp->frame);
      }
      bool wake = false;
      {
        std::lock_guard lock(rp->mutex);
        if (!asItIs) rp->spare.push_back(std::move(buffer));
        wake = rp->queueWasFull;
        rp->queueWasFull = false;
      }
      if (r < 0) {
        error = "Encoding failed: " + AvError(r);
        break;
      }
      rp->framesEncoded = pts;
      if (!rp->progressPosted.exchange(true))
        QMetaObject::invokeMethod(ctx, [this] { DeliverProgress(); }, Qt::QueuedConnection);
      if (wake) QMetaObject::invokeMethod(ctx, [this] { PumpInput(); }, Qt::QueuedConnection);
    }
    // A stopped task still finishes its file: the codec's delayed frames, then the trailer. An
    // abandoned one writes nothing more.
    if (error.empty() && !rp->discard) {
      const int r = rp->EncodeAndWrite(nullptr);
      if (r < 0) error = "Encoding failed: " + AvError(r);
    }
    if (error.empty() && !rp->discard) {
      const int r = av_write_trailer(rp->oc);
      if (r < 0) error = "Cannot finish the file: " + AvError(r);
      avio_flush(rp->oc->pb);
      const int64_t size = avio_size(rp->oc->pb);
      if (size > 0) rp->bytesWritten = size;
    }
    const int closed = avio_closep(&rp->oc->pb);
    if (error.empty() && closed < 0) error = "Cannot write the file: " + AvError(closed);
    bool dropped = false;
    {
      // An abort that comes while the file is being finished still keeps the previous file: the
      // target is replaced only if none has come by then.
      std::lock_guard lock(rp->mutex);
      dropped = rp->discard;
      if (error.empty() && !dropped && std::rename(rp->temp.c_str(), rp->target.c_str()) != 0)
        error = "Cannot replace " + rp->target;
      rp->committed = error.empty() && !dropped;
    }
    if (!error.empty() || dropped) std::remove(rp->temp.c_str());
    rp->failed = !error.empty();
    rp->finished = true;
    const int32_t index = rp->taskIndex;
    QMetaObject::invokeMethod(
        ctx, [this, rp, index, error, dropped] { if (run_.get() == rp) TaskEnded(index, !error.empty(), dropped, error); },
        Qt::QueuedConnection);
  });
  run_ = std::move(run);
  SchedulePump();
  return true;
}

void TFFEncoder::SchedulePump() {
  if (!run_ || run_->pumpScheduled) return;
  run_->pumpScheduled = true;
  QMetaObject::invokeMethod(context_.get(), [this] { PumpInput(); }, Qt::QueuedConnection);
}

// One frame per turn of the event loop, on the user-interface thread.
void TFFEncoder::PumpInput() {
  Run* rp = run_.get();
  if (rp == nullptr) return;
  rp->pumpScheduled = false;
  if (rp->inputEnded || rp->inCallback || rp->abort || rp->failed || rp->finished) return;
  {
    std::lock_guard lock(rp->mutex);
    if (rp->queue.size() >= size_t(QueueLengthFor(rp->canvasW, rp->canvasH))) {
      rp->queueWasFull = true;  // the encoder thread asks again once it has taken a frame
      return;
    }
  }
  int32_t answer = -1;
  {
    rp->inCallback = true;
    ScopeExit done([rp] { rp->inCallback = false; });
    const TFrameInfo info{rp->framesRequested, rp->canvasW, rp->canvasH};
    try {
      answer = rp->adapter->OnReadFrameCanvas ? rp->adapter->OnReadFrameCanvas(rp->adapter, rp->canvas, info) : -1;
    } catch (const std::exception& e) {
      rp->inputError = std::string("Frame input failed: ") + e.what();
      answer = -1;
    }
  }
  if (run_.get() != rp || rp->abort || rp->finished) return;  // stopped from inside the callback
  std::vector<uint32_t> item;
  if (answer >= 0) {
    if (rp->canvas.Width() != rp->canvasW || rp->canvas.Height() != rp->canvasH) {
      rp->inputError = "Frame input changed the canvas size";
      answer = -1;
    } else {
      {
        std::lock_guard lock(rp->mutex);
        if (!rp->spare.empty()) {
          item = std::move(rp->spare.back());
          rp->spare.pop_back();
        }
      }
      const size_t n = size_t(rp->canvasW) * size_t(rp->canvasH);
      // Room past the picture: a codec given the buffer as it is reads whole SIMD blocks at the end
      // of the last row (x264 does).
      item.reserve(n + kReadPast);
      item.assign(rp->canvas.Bits(), rp->canvas.Bits() + n);
      item.resize(n + kReadPast, 0u);
      ++rp->framesRequested;
    }
  }
  if (answer < 0) rp->inputEnded = true;
  // A frame input that failed did not give the whole video: the file is not written.
  if (!rp->inputError.empty()) rp->discard = true;
  {
    std::lock_guard lock(rp->mutex);
    rp->queue.push_back(std::move(item));  // empty: the end of the input
  }
  rp->cv.notify_one();
  if (!rp->inputEnded) SchedulePump();
}

void TFFEncoder::DeliverProgress() {
  if (!run_ || run_->terminated) return;
  run_->progressPosted = false;
  TProgressInfo info{run_->taskIndex, run_->framesEncoded, run_->bytesWritten};
  if (OnProgress) OnProgress(this, info);
}

void TFFEncoder::Stop(bool wait) {
  stopping_ = true;
  if (!run_) return;
  run_->abort = true;
  run_->cv.notify_all();
  if (wait && run_->worker.joinable()) run_->worker.join();
}

void TFFEncoder::Abort(bool wait) {
  if (run_) {
    std::lock_guard lock(run_->mutex);
    if (!run_->committed) run_->discard = true;
  }
  Stop(wait);
}

void TFFEncoder::TaskEnded(int32_t index, bool failed, bool cancelled, const std::string& message) {
  if (run_->worker.joinable()) run_->worker.join();
  run_->terminated = true;
  run_->Release();
  std::string text = message;
  if (run_ && !run_->inputError.empty()) {
    failed = true;
    cancelled = false;
    text = text.empty() ? run_->inputError : run_->inputError + "; " + text;
  }
  if (run_ && !failed && !cancelled) {  // the last progress figures before the end
    TProgressInfo info{index, run_->framesEncoded, run_->bytesWritten};
    if (OnProgress) OnProgress(this, info);
  }
  if (OnTerminate) OnTerminate(this, TTerminateInfo{index, failed, text, cancelled});
  // The next task with an output, unless the run was stopped.
  size_t next = size_t(index) + 1;
  while (next < tasks_.size() && !tasks_[next]->hasOutput) ++next;
  if (!stopping_ && next < tasks_.size() && StartTask(next)) return;
  if (!stopping_ && next < tasks_.size() && OnTerminate)
    OnTerminate(this, TTerminateInfo{int32_t(next), true, lastErrMsg_});
  if (OnTerminate) OnTerminate(this, TTerminateInfo{-1, false, ""});
}

}  // namespace Video
