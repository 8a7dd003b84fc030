// The movie's frames decoded on a thread of their own, a few ahead of the run that shows them, so the
// next frame's decoding and conversion overlap the drawing of the current one. The run's own work on
// each frame has a second thread, so that decoding the next frame overlaps it too.
#include <algorithm>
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
  int32_t K = 0;
  bool Decoded = false, Copied = false;
  int64_t PTS = Video::NoTimeValue, Position = -1;
  std::string Error;
  TBitmap32 Picture;
  std::any Made;  // what the run's work made of the picture
};

class TFramesAhead {
 public:
  TFramesAhead(Video::TFFDecoder& decoder, TAheadWork work, TAheadThen then, size_t depth)
      : decoder_(decoder), work_(std::move(work)), then_(std::move(then)), depth_(depth), reader_([this] { Read(); }) {
    if (work_) worker_ = std::thread([this] { WorkOnFrames(); });
    if (work_ && then_) follower_ = std::thread([this] { FollowFrames(); });
  }
  ~TFramesAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
    if (worker_.joinable()) worker_.join();
    if (follower_.joinable()) follower_.join();
  }
  TFramesAhead(const TFramesAhead&) = delete;
  TFramesAhead& operator=(const TFramesAhead&) = delete;

  // The next frame; after the end of the stream, the end again.
  TDecodedFrame Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return !ready_.empty() && (!work_ || worked_ > 0) && (!(work_ && then_) || followed_ > 0);
    });
    if (!ready_.front().Decoded) {
      TDecodedFrame end;
      end.Error = ready_.front().Error;
      return end;
    }
    TDecodedFrame frame = std::move(ready_.front());
    ready_.pop_front();
    if (worked_ > 0) --worked_;
    if (followed_ > 0) --followed_;
    changed_.notify_all();
    return frame;
  }
  // A picture no longer shown, for a later frame.
  void Recycle(TBitmap32&& picture) {
    std::lock_guard lock(mutex_);
    if (!picture.Empty() && spare_.size() < depth_) spare_.push_back(std::move(picture));
  }

 private:
  void Read() {
    for (int32_t k = 1;; ++k) {
      TDecodedFrame frame;
      frame.K = k;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_.size() < depth_; });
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

  // The frames read, in order: the first worked_ of ready_ are done. A frame in ready_ stays where
  // it is (a deque keeps its elements in place when others are added) until it is taken, which
  // waits for its work, so the picture is read here while nobody changes it.
  void WorkOnFrames() {
    for (;;) {
      TDecodedFrame* frame = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || worked_ < ready_.size(); });
        if (stop_) return;
        frame = &ready_[worked_];
      }
      if (frame->Copied) {
        try {
          frame->Made = work_(frame->K, frame->Picture);
        } catch (const std::exception&) {  // the run does that frame's work itself
          frame->Made.reset();
        }
      }
      const bool end = !frame->Decoded;
      {
        std::lock_guard lock(mutex_);
        ++worked_;
      }
      changed_.notify_all();
      if (end) return;
    }
  }

  // The second stage, in the same order: the first followed_ of the worked frames are through it.
  void FollowFrames() {
    for (;;) {
      TDecodedFrame* frame = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || followed_ < worked_; });
        if (stop_) return;
        frame = &ready_[followed_];
      }
      if (frame->Copied) {
        try {
          then_(frame->K, frame->Picture, frame->Made);
        } catch (const std::exception&) {  // what work made stays; the run does the rest itself
        }
      }
      const bool end = !frame->Decoded;
      {
        std::lock_guard lock(mutex_);
        ++followed_;
      }
      changed_.notify_all();
      if (end) return;
    }
  }

  Video::TFFDecoder& decoder_;
  const TAheadWork work_;
  const TAheadThen then_;
  const size_t depth_;  // frames ready at most
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TDecodedFrame> ready_;
  size_t worked_ = 0;  // frames at the front of ready_ whose work is done
  size_t followed_ = 0;  // and whose second stage is done
  std::vector<TBitmap32> spare_;
  bool stop_ = false;
  std::thread reader_, worker_, follower_;  // last: started once everything above exists
};

std::unique_ptr<TFramesAhead> Ahead;

}  // namespace

int32_t AheadDepthFor(int32_t width, int32_t height) { return Video::FramesWithinFullHDBudget(AheadDepth, width, height); }

bool StartReadingAhead(TAheadWork work, int32_t workWidth, int32_t workHeight, TAheadThen then) {
  StopReadingAhead();
  if (!FFDecoder || !FFDecoder->FileLoaded()) return false;
  // A frame ready holds the movie frame and what the work made of it.
  const Video::TVideoStreamInfo info = FFDecoder->FirstVideoStreamInfo();
  const int64_t moviePixels = int64_t(std::max(info.Width, 0)) * std::max(info.Height, 0);
  const int64_t workPixels = int64_t(std::max(workWidth, 0)) * std::max(workHeight, 0);
  const size_t depth = size_t(workPixels > moviePixels ? AheadDepthFor(workWidth, workHeight)
                                                       : AheadDepthFor(info.Width, info.Height));
  const size_t stages = work && then ? 1 : 0;  // a frame more in hand for the second stage
  Ahead = std::make_unique<TFramesAhead>(*FFDecoder, std::move(work), std::move(then), depth + stages);
  return true;
}

bool ReadingAhead() { return Ahead != nullptr; }

bool ReadNextFrameAhead(std::any* made) {
  if (made != nullptr) made->reset();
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
    if (made != nullptr) *made = std::move(frame.Made);
    std::swap(FrameBitmap, frame.Picture);
    Ahead->Recycle(std::move(frame.Picture));
  } else {  // the last picture stays, as a failed copy leaves it
    AddLogLine("***CopyToBitmap failed: " + frame.Error);
  }
  return true;
}

void StopReadingAhead() { Ahead.reset(); }

}  // namespace VideoInput
