#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/Video.h"

using namespace Video;

namespace {

// Takes whatever the player sends; "plays" nothing, so the buffer only grows.
class RecordingAudio : public TAudioOutput {
 public:
  bool Open(int32_t rate, int32_t channels) override {
    Rate = rate;
    Channels = channels;
    return true;
  }
  void Write(const int16_t* samples, int32_t frames) override {
    Samples.insert(Samples.end(), samples, samples + size_t(frames) * size_t(Channels));
  }
  int64_t BufferedFrames() const override { return int64_t(Samples.size()) / std::max(Channels, 1); }
  void SetPaused(bool paused) override { Paused = paused; }
  void Close() override { Closed = true; }
  int32_t Rate = 0, Channels = 0;
  bool Paused = false, Closed = false;
  std::vector<int16_t> Samples;
};

// A movie with a 5-channel 48 kHz tone: the sound arrives as 16-bit stereo at 48 kHz, half a second
// ahead of the picture, and it is paused with the player.
TEST(VideoPlayer, PlaysTheSoundThroughTheAudioOutput) {
  TestSupport::TempHome home;
  const std::string movie = home / "tone.mkv";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1",
                                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af",
                                    "aformat=channel_layouts=5.0", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                    "flac", QString::fromStdString(movie)}, &ok);
  ASSERT_TRUE(ok);
  RecordingAudio audio;
  TFFPlayer player;
  player.SetAudioOutput(&audio);
  bool opened = false;
  player.OnFileOpen = [&](TObject*) { opened = true; };
  ASSERT_TRUE(player.TryOpen(movie, nullptr, true));
  EXPECT_FALSE(opened);  // the event comes through the event loop
  EXPECT_TRUE(TestSupport::PumpUntil([&] { return opened; }));
  EXPECT_EQ(audio.Rate, 48000);
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_TRUE(audio.Paused);
  EXPECT_EQ(player.Picture.Width(), 64);
  player.Resume();
  TestSupport::PumpUntil([&] { return audio.BufferedFrames() >= 24000; });
  EXPECT_FALSE(audio.Paused);
  EXPECT_GE(audio.BufferedFrames(), 24000);
  // A 440 Hz tone: away from silence, and its left channel crosses zero 2 x 440 times a second.
  int16_t peak = 0;
  for (int16_t s : audio.Samples) peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
  EXPECT_GT(peak, 500);
  int crossings = 0;
  for (size_t i = 2; i < 2 * 24000; i += 2) crossings += (audio.Samples[i - 2] < 0) != (audio.Samples[i] < 0);
  EXPECT_NEAR(crossings, 440, 4);
  player.Pause();
  EXPECT_TRUE(audio.Paused);
  player.Stop(true);
  EXPECT_TRUE(audio.Closed);
}

// A transport stream's clock starts at about 1.4 s; its sound is silent for the first second and a
// tone after it. A seek to 1.48 s of the movie plays the tone, not the silence 1.48 s into the clock.
TEST(VideoPlayer, TheSoundIsSoughtToTheMovieTime) {
  TestSupport::TempHome home;
  const std::string movie = home / "late.ts";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2",
                                    "-f", "lavfi", "-i", "aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=2",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "mp2",
                                    QString::fromStdString(movie)}, &ok);
  ASSERT_TRUE(ok);
  RecordingAudio audio;
  TFFPlayer player;
  player.SetAudioOutput(&audio);
  ASSERT_TRUE(player.TryOpen(movie, nullptr, true));
  QCoreApplication::processEvents();  // the open's events
  ASSERT_EQ(audio.Channels, 1);
  ASSERT_TRUE(player.Seek(1480000, 0)) << player.LastErrMsg();
  EXPECT_EQ(player.Position(), 1480000);
  player.Resume();
  TestSupport::PumpUntil([&] { return audio.Samples.size() >= 4800u; });
  player.Pause();
  ASSERT_GE(audio.Samples.size(), 4800u);
  // The first tenth of a second after the seek: the tone.
  int16_t peak = 0;
  for (size_t i = 0; i < 4800; ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(audio.Samples[i])));
  EXPECT_GT(peak, 8000);
  player.Stop(true);
}

// A released player holds no file: one removed in the meantime cannot play on, and the player says
// so and stops, where an open file would have played on.
TEST(VideoPlayer, AReleasedMovieThatIsGoneStopsThePlayer) {
  TestSupport::TempHome home;
  const std::string movie = home / "gone.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  TFFPlayer player;
  std::vector<TPlayerState> states;
  player.OnState = [&](TObject*, TPlayerState s) { states.push_back(s); };
  ASSERT_TRUE(player.TryOpen(movie, nullptr, false));
  TestSupport::PumpUntil([&] { return player.Position() > 0; });  // playing
  ASSERT_EQ(player.State(), TPlayerState::psPlay);
  player.Release();  // a playing player pauses first
  EXPECT_EQ(player.State(), TPlayerState::psPause);
  ASSERT_EQ(std::remove(movie.c_str()), 0);
  player.Resume();
  TestSupport::PumpUntil([&] { return !states.empty() && states.back() == TPlayerState::psStop; });
  EXPECT_EQ(player.State(), TPlayerState::psStop);
  EXPECT_FALSE(player.LastErrMsg().empty());
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), TPlayerState::psStop);
  EXPECT_TRUE(player.FileName().empty());
}

TEST(VideoPlayer, AFileThatIsNoMovieFailsThroughItsEvent) {
  TestSupport::TempHome home;
  TestSupport::WriteRaw(home / "no.mp4", "no movie");
  TFFPlayer player;
  bool failed = false;
  player.OnOpenFailed = [&](TObject*) { failed = true; };
  EXPECT_FALSE(player.TryOpen(home / "no.mp4", nullptr, true));
  EXPECT_TRUE(TestSupport::PumpUntil([&] { return failed; }));
  EXPECT_FALSE(player.LastErrMsg().empty());
  EXPECT_EQ(player.State(), TPlayerState::psStop);
}

}  // namespace
