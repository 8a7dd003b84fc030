// Seeking in every container the program opens: each frame, sought in any order, is the frame that
// FFmpeg's own decode of the whole file gives at that place, from the first key-frame interval to the
// last. The movies are made by the ffmpeg command for the test: 50 frames at 25 frames per second, a
// key frame every 8 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/Video.h"
#include "video_engine/VideoEngineState.h"

using namespace Video;

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 50;
constexpr int64_t kFrameTime = 40000;  // microseconds at 25 frames per second

struct ContainerCase {
  const char* name;
  const char* extension;
  std::vector<const char*> codec;  // the ffmpeg options that make the movie
  bool startsLate = false;         // the container's clock starts well after 0
};

class ContainerSeek : public ::testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    const ContainerCase& c = GetParam();
    movie_ = home_ / (std::string("movie") + c.extension);
    // A slanted ramp that moves and changes colour from frame to frame.
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("color=black:s=%1x%2:r=25:d=2,format=yuv420p,"
                             "geq=lum='mod(X*3+Y*2+N*29\\,256)':cb='mod(128+N*13\\,256)':cr='mod(64+N*7\\,256)'")
                         .arg(kWidth)
                         .arg(kHeight)};
    for (const char* a : c.codec) args << a;
    args << QString::fromStdString(movie_);
    bool ok = false;
    VideoFixtures::RunTool("ffmpeg", args, &ok);
    ASSERT_TRUE(ok) << "ffmpeg could not make " << movie_;
    reference_ = VideoFixtures::SequentialFrames(movie_, kWidth, kHeight);
    ASSERT_EQ(reference_.size(), size_t(kFrames));
    // Every frame differs from the one before it, so a frame off by one cannot pass.
    for (size_t k = 1; k < reference_.size(); ++k) ASSERT_NE(reference_[k], reference_[k - 1]) << "frame " << k;
  }

  TestSupport::TempHome home_;
  std::string movie_;
  std::vector<std::string> reference_;
};

TEST_P(ContainerSeek, DecodesInSequenceAsFFmpegDoesFromTimeZero) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_)) << dec.LastErrMsg();
  if (GetParam().startsLate) {
    EXPECT_GE(dec.FileStreamInfo().StartTime, 500000);
  }
  TBitmap32 b;
  for (int k = 0; k < kFrames; ++k) {
    ASSERT_TRUE(dec.Decode()) << "frame " << k << ": " << dec.LastErrMsg();
    EXPECT_EQ(dec.FramePTS(), k * kFrameTime) << "frame " << k;
    ASSERT_TRUE(dec.CopyToBitmap(b));
    EXPECT_TRUE(VideoFixtures::Pixels(b) == reference_[size_t(k)]) << "frame " << k;
  }
  EXPECT_FALSE(dec.Decode());
}

TEST_P(ContainerSeek, EveryFrameSoughtInRandomOrderIsThatFrame) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_)) << dec.LastErrMsg();
  std::vector<int> order(kFrames);
  for (int k = 0; k < kFrames; ++k) order[size_t(k)] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(43));
  TBitmap32 b;
  int wrong = 0;
  for (int k : order) {
    // On the frame's time, and just after the frame before it: both give frame k.
    for (int64_t target : {k * kFrameTime, k == 0 ? 0 : (k - 1) * kFrameTime + 1}) {
      ASSERT_TRUE(dec.Seek(target)) << "frame " << k << ": " << dec.LastErrMsg();
      ASSERT_TRUE(dec.Decode()) << "frame " << k << ": " << dec.LastErrMsg();
      ASSERT_TRUE(dec.CopyToBitmap(b));
      const bool same = dec.FramePTS() == k * kFrameTime && VideoFixtures::Pixels(b) == reference_[size_t(k)];
      EXPECT_TRUE(same) << "target " << target << " gave the frame at " << dec.FramePTS() << " for frame " << k;
      wrong += same ? 0 : 1;
      // Decoding on from there gives the next frame of the sequence.
      if (k + 1 < kFrames) {
        ASSERT_TRUE(dec.Decode()) << "after frame " << k << ": " << dec.LastErrMsg();
        ASSERT_TRUE(dec.CopyToBitmap(b));
        EXPECT_TRUE(VideoFixtures::Pixels(b) == reference_[size_t(k) + 1]) << "the frame after frame " << k;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Past the end the last frame is the answer.
  ASSERT_TRUE(dec.Seek(kFrames * kFrameTime + 500000)) << dec.LastErrMsg();
  ASSERT_TRUE(dec.Decode());
  ASSERT_TRUE(dec.CopyToBitmap(b));
  EXPECT_TRUE(VideoFixtures::Pixels(b) == reference_.back());
}

// A run frees the player's decoder; Play opens the movie again on the frame it showed.
TEST_P(ContainerSeek, AReleasedPlayerComesBackOnTheFrameItShowed) {
  TFFPlayer player;
  ASSERT_TRUE(player.TryOpen(movie_, nullptr, true)) << player.LastErrMsg();
  constexpr int k = 23;
  ASSERT_TRUE(player.Seek(k * kFrameTime, 0)) << player.LastErrMsg();
  ASSERT_TRUE(VideoFixtures::Pixels(player.Picture) == reference_[k]);
  player.Release();
  EXPECT_EQ(player.FileName(), movie_);
  EXPECT_EQ(player.State(), TPlayerState::psPause);
  EXPECT_TRUE(VideoFixtures::Pixels(player.Picture) == reference_[k]);
  player.Resume();
  player.Pause();  // before the timer shows a later frame
  EXPECT_EQ(player.Position(), k * kFrameTime);
  EXPECT_TRUE(VideoFixtures::Pixels(player.Picture) == reference_[k]) << player.LastErrMsg();
  // Released again, a seek opens it too.
  player.Release();
  ASSERT_TRUE(player.Seek((k + 5) * kFrameTime, 0)) << player.LastErrMsg();
  EXPECT_TRUE(VideoFixtures::Pixels(player.Picture) == reference_[k + 5]);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerSeek,
    ::testing::Values(
        ContainerCase{"Mp4", ".mp4", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
        ContainerCase{"Mov", ".mov", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
        ContainerCase{"Mkv", ".mkv", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
        ContainerCase{"AviWithBFrames", ".avi", {"-c:v", "mpeg4", "-g", "8", "-bf", "2", "-q:v", "3"}},
        ContainerCase{"Wmv", ".wmv", {"-c:v", "wmv2", "-g", "8", "-q:v", "3"}},
        ContainerCase{"MpegProgramStreamStartingLate", ".mpg",
                      {"-c:v", "mpeg2video", "-g", "8", "-bf", "2", "-q:v", "3", "-output_ts_offset", "0.54"},
                      true},
        ContainerCase{"MpegTransportStream", ".ts", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"},
                      true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
