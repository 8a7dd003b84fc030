// Seeking in every container the program opens: each frame, sought in any order, is the frame that
// FFmpeg's own decode of the whole file gives at that place, from the first key-frame interval to the
// last. The movies are made by the ffmpeg command for the test: 50 frames at 25 frames per second
// unless a row says otherwise, a key frame every 8 frames.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/Video.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"

using namespace Video;

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 50;
constexpr int64_t kFrameTime = 40000;  // microseconds at 25 frames per second

struct ContainerCase {
  const char* name;
  const char* extension;
  std::vector<const char*> codec;  // the ffmpeg options that make the movie
  bool startsLate = false;         // the container's clock starts well after 0
  const char* rate = "25";         // frames per second
  int frames = kFrames;
  std::vector<const char*> input = {};  // a further input (a sound track) before the codec options
};

class ContainerSeek : public ::testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    const ContainerCase& c = GetParam();
    movie_ = home_ / (std::string("movie") + c.extension);
    // A slanted ramp that moves and changes colour from frame to frame.
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("color=black:s=%1x%2:r=%3,trim=end_frame=%4,format=yuv420p,"
                             "geq=lum='mod(X*3+Y*2+N*29\\,256)':cb='mod(128+N*13\\,256)':cr='mod(64+N*7\\,256)'")
                         .arg(kWidth)
                         .arg(kHeight)
                         .arg(c.rate)
                         .arg(c.frames)};
    for (const char* a : c.input) args << a;
    for (const char* a : c.codec) args << a;
    args << QString::fromStdString(movie_);
    bool ok = false;
    VideoFixtures::RunTool("ffmpeg", args, &ok);
    ASSERT_TRUE(ok) << "ffmpeg could not make " << movie_;
    reference_ = VideoFixtures::SequentialFrames(movie_, kWidth, kHeight);
    ASSERT_EQ(reference_.size(), size_t(c.frames));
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

// The containers users have, each as the encoders of the suite write it.
const std::vector<ContainerCase> kContainers = {
    ContainerCase{"Mp4", ".mp4", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
    ContainerCase{"Mov", ".mov", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
    ContainerCase{"Mkv", ".mkv", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"}},
    ContainerCase{"AviWithBFrames", ".avi", {"-c:v", "mpeg4", "-g", "8", "-bf", "2", "-q:v", "3"}},
    ContainerCase{"Wmv", ".wmv", {"-c:v", "wmv2", "-g", "8", "-q:v", "3"}},
    ContainerCase{"MpegProgramStreamStartingLate", ".mpg",
                  {"-c:v", "mpeg2video", "-g", "8", "-bf", "2", "-q:v", "3", "-output_ts_offset", "0.54"},
                  true},
    ContainerCase{"MpegTransportStream", ".ts", {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"},
                  true}};

INSTANTIATE_TEST_SUITE_P(Containers, ContainerSeek, ::testing::ValuesIn(kContainers),
                         [](const auto& row) { return std::string(row.param.name); });

// Frames as the key points, the analysis and the output number them (1 is the first picture), read
// by the movie input: each frame read by its number, in any order, is the picture that FFmpeg's
// decode from the start gives at that place, whatever the container states as its length.
class FrameNumberSeek : public ContainerSeek {
 protected:
  void SetUp() override {
    ContainerSeek::SetUp();
    if (HasFatalFailure()) return;
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    VideoInput::CreateComponents();
    recorder_->FileAnswers.push_back(movie_);
    VideoInput::OpenMovie(nullptr);
    QCoreApplication::sendPostedEvents();  // the player's report that the movie is open
  }
  void TearDown() override {
    VideoInput::FreeComponents();
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

TEST_P(FrameNumberSeek, EveryFrameReadByItsNumberIsThatPicture) {
  const int frames = GetParam().frames;
  ASSERT_EQ(VideoInput::FFrames, frames) << recorder_->LastText();
  std::vector<int> order(size_t(frames), 0);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(43));
  int wrong = 0;
  for (int fr : order) {
    VideoInput::ReadAndDrawFrame(fr);
    const bool same = VideoFixtures::Pixels(VideoInput::FrameBitmap) == reference_[size_t(fr) - 1];
    EXPECT_TRUE(same) << "frame " << fr << " showed the frame at " << VideoInput::FCurrentPTS;
    wrong += same ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0) << "of " << frames;
  // A key point on the last frame, after one on the first; one past the end shows the last frame.
  VideoInput::ReadAndDrawFrame(1);
  EXPECT_TRUE(VideoFixtures::Pixels(VideoInput::FrameBitmap) == reference_.front());
  VideoInput::ReadAndDrawFrame(frames);
  EXPECT_TRUE(VideoFixtures::Pixels(VideoInput::FrameBitmap) == reference_.back());
  VideoInput::ReadAndDrawFrame(1);
  VideoInput::ReadAndDrawFrame(frames + 10);
  EXPECT_TRUE(VideoFixtures::Pixels(VideoInput::FrameBitmap) == reference_.back());
}

// Movies whose container's length is not frames x frame time: a sound track that runs on after the
// pictures, a length rounded up to milliseconds, time stamps in milliseconds.
std::vector<ContainerCase> FrameNumberCases() {
  std::vector<ContainerCase> rows = kContainers;
  const std::vector<const char*> h264 = {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p"};
  rows.push_back(ContainerCase{.name = "Mp4WithTheSoundLongerThanThePictures", .extension = ".mp4",
                               .codec = {"-c:v", "libx264", "-g", "8", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a",
                                         "aac"},
                               .input = {"-f", "lavfi", "-i", "sine=d=2.3"}});
  rows.push_back(ContainerCase{.name = "MovAt24WhoseLengthIsRoundedUp", .extension = ".mov", .codec = h264,
                               .rate = "24"});
  rows.push_back(ContainerCase{.name = "MkvAt24", .extension = ".mkv", .codec = h264, .rate = "24"});
  rows.push_back(ContainerCase{.name = "MkvAt29_97", .extension = ".mkv", .codec = h264, .rate = "30000/1001"});
  rows.push_back(ContainerCase{.name = "MkvAt30", .extension = ".mkv", .codec = h264, .rate = "30"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Containers, FrameNumberSeek, ::testing::ValuesIn(FrameNumberCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
