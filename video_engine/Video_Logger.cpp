/*
 * FFmpeg's log lines, written from any thread, are gathered under a mutex into one process-wide
 * queue and handed to OnLog on the thread that runs the logger's 100 ms timer. The callback joins
 * pieces until a newline, trims each line and counts lines past QueueLimit as dropped instead of
 * keeping them. The last logger built is the active one: only it flushes, and destroying it puts
 * back FFmpeg's default callback and empties the queue.
 */
#include <QTimer>
#include <atomic>
#include <cstdarg>
#include <deque>
#include <mutex>

#include "video_engine/Video.h"

extern "C" {
#include <libavutil/log.h>
}

namespace Video {

namespace {

// FFmpeg writes its lines from any thread, often in pieces; they are joined here until the line ends.
struct LogQueue {
  std::mutex mutex;
  std::deque<std::string> lines;
  std::string partial;
  size_t dropped = 0;
  int printPrefix = 1;
  std::atomic<int> level{AV_LOG_INFO};
};

LogQueue& Queue() {
  static LogQueue* queue = new LogQueue;  // outlives every thread that may still log at exit
  return *queue;
}

TFFLogger* activeLogger = nullptr;

void LogCallback(void* avcl, int level, const char* fmt, va_list args) {
  LogQueue& q = Queue();
  // The level is read without the lock, so a message above it costs neither formatting nor
  // waiting.
  if (level > q.level.load()) return;
  std::lock_guard lock(q.mutex);
  char text[1024];
  // printPrefix carries over between calls, so a line written in pieces gets FFmpeg's prefix only
  // at its start.
  av_log_format_line2(avcl, level, fmt, args, text, sizeof text, &q.printPrefix);
  q.partial += text;
  for (size_t eol; (eol = q.partial.find('\n')) != std::string::npos;) {
    std::string line = q.partial.substr(0, eol);
    q.partial.erase(0, eol + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (q.lines.size() < TFFLogger::QueueLimit) q.lines.push_back(std::move(line));
    else ++q.dropped;
  }
}

}  // namespace

TFFLogger::TFFLogger() : timer_(std::make_unique<QTimer>()) {
  activeLogger = this;
  av_log_set_level(Queue().level.load());
  av_log_set_callback(LogCallback);
  timer_->setInterval(100);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Flush(); });
  timer_->start();
}

TFFLogger::~TFFLogger() {
  if (activeLogger == this) {
    activeLogger = nullptr;
    av_log_set_callback(av_log_default_callback);
    std::lock_guard lock(Queue().mutex);
    Queue().lines.clear();
    Queue().partial.clear();
    Queue().dropped = 0;
  }
}

void TFFLogger::SetLogLevel(int32_t level) {
  Queue().level = level;
  av_log_set_level(level);
}

int32_t TFFLogger::LogLevel() const { return Queue().level.load(); }

void TFFLogger::Flush() {
  if (activeLogger != this) return;
  std::deque<std::string> lines;
  size_t dropped = 0;
  {
    std::lock_guard lock(Queue().mutex);
    // Taken out under the lock, handed on after it: an OnLog that itself logs through FFmpeg would
    // otherwise block on this mutex.
    lines.swap(Queue().lines);
    std::swap(dropped, Queue().dropped);
  }
  if (!OnLog) return;
  for (const std::string& line : lines) OnLog(this, line);
  if (dropped > 0) OnLog(this, std::to_string(dropped) + " log lines dropped");
}

}  // namespace Video
