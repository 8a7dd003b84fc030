/*
 * Tests that a TFFLogger collects av_log output, joins pieces into whole lines, filters them by
 * level and passes them to OnLog only when Flush is called, and that a full queue drops the extra
 * lines and reports how many.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "video_engine/Video.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace Video;

namespace {

// Lines written from another thread, even in pieces, reach OnLog whole on the thread that flushes;
// lines above the chosen level do not.
TEST(VideoLogger, CarriesWholeLinesFromAnyThread) {
  std::vector<std::string> got;
  TFFLogger logger;
  logger.OnLog = [&](TObject* sender, const std::string& line) {
    EXPECT_EQ(sender, &logger);
    got.push_back(line);
  };
  logger.SetLogLevel(AV_LOG_INFO);
  std::thread writer([] {
    av_log(nullptr, AV_LOG_INFO, "frames %d ", 12);
    av_log(nullptr, AV_LOG_INFO, "written\n");
    av_log(nullptr, AV_LOG_DEBUG, "not wanted\n");
    av_log(nullptr, AV_LOG_ERROR, "an error\n");
  });
  writer.join();
  // The writer has already joined, so every av_log call has reached the logger before Flush.
  logger.Flush();
  EXPECT_EQ(got, (std::vector<std::string>{"frames 12 written", "an error"}));
  got.clear();
  logger.Flush();
  EXPECT_TRUE(got.empty());
}

TEST(VideoLogger, AFullQueueDropsAndCountsTheRest) {
  std::vector<std::string> got;
  TFFLogger logger;
  logger.OnLog = [&](TObject*, const std::string& line) { got.push_back(line); };
  for (size_t i = 0; i < TFFLogger::QueueLimit + 5; ++i) av_log(nullptr, AV_LOG_ERROR, "line %zu\n", i);
  logger.Flush();
  // With QueueLimit + 5 lines written, QueueLimit are kept and the other 5 become one summary line
  // at the end.
  ASSERT_EQ(got.size(), TFFLogger::QueueLimit + 1);
  EXPECT_EQ(got.front(), "line 0");
  EXPECT_EQ(got.back(), "5 log lines dropped");
}

}  // namespace
