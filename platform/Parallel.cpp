#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Parallel {

int32_t Threads = 0;

namespace {

constexpr int32_t kMostThreads = 8;

// Set while a thread runs a band: a band that asks for bands again does its work itself.
thread_local bool InsideBand = false;

// Workers that live for the whole process and wait between calls, so a call costs a wake-up, not
// thread starts: the video renderers call several times per frame.
class TPool {
 public:
  TPool() {
    const int32_t hw = std::clamp(int32_t(std::thread::hardware_concurrency()), 1, kMostThreads);
    for (int32_t i = 1; i < hw; ++i) workers_.emplace_back([this] { Serve(); });
  }
  ~TPool() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }
  int32_t Size() const { return int32_t(workers_.size()) + 1; }

  // helpers: how many workers join the calling thread.
  void Run(int32_t bands, int32_t helpers, const std::function<void(int32_t)>& band) {
    std::lock_guard call(callMutex_);  // one banded job at a time
    {
      std::lock_guard lock(mutex_);
      job_ = &band;
      bands_ = bands;
      next_ = 0;
      busy_ = int32_t(workers_.size());
      helpers_ = helpers;
      joined_ = 0;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void Work() {
    InsideBand = true;
    for (int32_t b; (b = next_.fetch_add(1)) < bands_;) {
      try {
        (*job_)(b);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
    }
    InsideBand = false;
  }
  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
      }
      if (joined_.fetch_add(1) < helpers_) Work();
      std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex callMutex_, mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int32_t)>* job_ = nullptr;
  int32_t bands_ = 0;
  std::atomic<int32_t> next_{0};
  int32_t busy_ = 0, helpers_ = 0;
  std::atomic<int32_t> joined_{0};
  uint64_t generation_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;
};

TPool& Pool() {
  static TPool pool;
  return pool;
}

}  // namespace

int32_t ThreadCount() {
  if (Threads > 0) return std::min(Threads, kMostThreads);
  return std::clamp(int32_t(std::thread::hardware_concurrency()), 1, kMostThreads);
}

void ForBands(int32_t count, int32_t minBand, const std::function<void(int32_t, int32_t)>& work) {
  if (count <= 0) return;
  const int32_t threads = ThreadCount();
  const int32_t most = count / std::max(minBand, 1);
  if (threads <= 1 || most <= 1 || InsideBand) {
    work(0, count);
    return;
  }
  // A few bands per thread even out bands that cost more than others.
  const int32_t used = std::min(threads, Pool().Size());
  const int32_t bands = std::min(most, used * 3);
  Pool().Run(bands, used - 1, [&](int32_t b) {
    const int32_t from = int32_t(int64_t(count) * b / bands), to = int32_t(int64_t(count) * (b + 1) / bands);
    if (to > from) work(from, to);
  });
}

}  // namespace Parallel
