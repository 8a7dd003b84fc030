#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Parallel {

int32_t Threads = 0;

namespace {

constexpr int32_t kMostThreads = 8;

// Set while a thread runs a band: a band that asks for bands again does its work itself.
thread_local bool InsideBand = false;

// One call's bands. Workers hold it by a shared pointer: one that wakes after the call has ended
// finds no band left and touches nothing of the caller's.
struct TJob {
  const std::function<void(int32_t)>* Band = nullptr;
  int32_t Bands = 0;
  std::atomic<int32_t> Next{0}, Done{0}, Helpers{0};
  std::mutex Mutex;
  std::condition_variable Finished;
  std::exception_ptr Error;

  void Work() {
    InsideBand = true;
    for (int32_t b; (b = Next.fetch_add(1)) < Bands;) {
      try {
        (*Band)(b);
      } catch (...) {
        std::lock_guard lock(Mutex);
        if (!Error) Error = std::current_exception();
      }
      if (Done.fetch_add(1) + 1 == Bands) {
        std::lock_guard lock(Mutex);
        Finished.notify_all();
      }
    }
    InsideBand = false;
  }
};

// Workers that live for the whole process and wait between calls, so a call costs a wake-up, not
// thread starts: the video renderers call several times per frame. The caller works on the bands
// too and waits only for bands already begun, never for a worker the system has not yet run. Calls
// from several threads at once (a movie's reader, its worker and the run each cutting a picture in
// bands) each get the workers that are free, the oldest call first.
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
    auto job = std::make_shared<TJob>();
    job->Band = &band;
    job->Bands = bands;
    job->Helpers = helpers;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(job);
    }
    if (helpers == 1)
      wake_.notify_one();
    else
      wake_.notify_all();
    job->Work();
    {
      std::unique_lock lock(job->Mutex);
      job->Finished.wait(lock, [&] { return job->Done.load() >= job->Bands; });
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.erase(std::find(jobs_.begin(), jobs_.end(), job));
    }
    if (job->Error) std::rethrow_exception(job->Error);
  }

 private:
  // A call that still wants a helper and has bands left; null when none. Under mutex_.
  std::shared_ptr<TJob> Wanted() {
    for (const auto& job : jobs_)
      if (job->Helpers.load() > 0 && job->Next.load() < job->Bands) return job;
    return nullptr;
  }

  void Serve() {
    for (;;) {
      std::shared_ptr<TJob> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || (job = Wanted()) != nullptr; });
        if (quit_) return;
        job->Helpers.fetch_sub(1);
      }
      job->Work();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<TJob>> jobs_;  // calls under way, oldest first
  bool quit_ = false;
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
