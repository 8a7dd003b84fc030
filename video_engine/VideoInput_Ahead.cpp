// The movie's frames decoded on a thread of their own, a few ahead of the run that shows them, so the
// next frame's decoding and conversion overlap the drawing of the current one.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/Support.h"
#include "video_engine/VideoInput.h"

namespace VideoInput {

using Support::AddLogLine;

namespace {

struct TDecodedFrame {
  bool Decoded = false, Copied = false;
  int64_t PTS = Video::NoTimeValue, Position = -1;
  std::string Error;
  TBitmap32 Picture;
};

class TFramesAhead {
 public:
  static constexpr size_t kDepth = 3;
  explicit TFramesAhead(Video::TFFDecoder& decoder) : decoder_(decoder), worker_([this] { Work(); }) {}
  ~TFramesAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  TFramesAhead(const TFramesAhead&) = delete;
  TFramesAhead& operator=(const TFramesAhead&) = delete;

  // The next frame; after the end of the stream, the end again.
  TDecodedFrame Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    if (!ready_.front().Decoded) {
      TDecodedFrame end;
      end.Error = ready_.front().Error;
      return end;
    }
    TDecodedFrame frame = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return frame;
  }
  // A picture no longer shown, for a later frame.
  void Recycle(TBitmap32&& picture) {
    std::lock_guard lock(mutex_);
    if (!picture.Empty() && spare_.size() < kDepth) spare_.push_back(std::move(picture));
  }

 private:
  void Work() {
    for (;;) {
      TDecodedFrame frame;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_.size() < kDepth; });
        if (stop_) return;
        if (!spare_.empty()) {
          frame.Picture = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        frame.Decoded = decoder_.Decode(-1);
        if (frame.Decoded) {
          frame.PTS = decoder_.FramePTS();
          frame.Position = decoder_.FramePosition();
          frame.Copied = decoder_.CopyToBitmap(frame.Picture);
        }
        if (!frame.Decoded || !frame.Copied) frame.Error = decoder_.LastErrMsg();
      } catch (const std::exception& e) {  // nothing may leave the thread: the stream ends here
        frame.Decoded = false;
        frame.Error = e.what();
      }
      const bool end = !frame.Decoded;
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(frame));
      }
      changed_.notify_all();
      if (end) return;
    }
  }

  Video::TFFDecoder& decoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TDecodedFrame> ready_;
  std::vector<TBitmap32> spare_;
  bool stop_ = false;
  std::thread worker_;  // last: started once everything above exists
};

std::unique_ptr<TFramesAhead> Ahead;

}  // namespace

bool StartReadingAhead() {
  StopReadingAhead();
  if (!FFDecoder || !FFDecoder->FileLoaded()) return false;
  Ahead = std::make_unique<TFramesAhead>(*FFDecoder);
  return true;
}

bool ReadingAhead() { return Ahead != nullptr; }

bool ReadNextFrameAhead() {
  if (!Ahead) {
    ReadAndDrawNextFrame();
    return true;
  }
  TDecodedFrame frame = Ahead->Take();
  if (!frame.Decoded) {
    AddLogLine("***Decode failed: " + frame.Error);
    return false;
  }
  ShowDecodedFrame(frame.PTS, frame.Position);
  if (frame.Copied) {
    std::swap(FrameBitmap, frame.Picture);
    Ahead->Recycle(std::move(frame.Picture));
  } else {  // the last picture stays, as a failed copy leaves it
    AddLogLine("***CopyToBitmap failed: " + frame.Error);
  }
  return true;
}

void StopReadingAhead() { Ahead.reset(); }

}  // namespace VideoInput
