/*
 * Makes a 0.3 s movie with a 440 Hz tone using ffmpeg. It checks that TQtAudioOutput::Open
 * succeeds exactly when the default output device exists and supports 44100 Hz stereo 16-bit
 * samples. It then plays the movie through TFFPlayer with that output until the end state arrives.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QCoreApplication>
#include <QMediaDevices>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/AudioOutput.h"

namespace {

// The player plays a movie with sound whether or not the machine has an audio device: with one the
// output opens, without one it refuses and the player stays silent.
TEST(AudioOutput, OpensOnlyWithADeviceAndThePlayerPlaysEitherWay) {
  TestSupport::TempHome home;
  const std::string movie = home / "tone.mp4";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.3",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-c:v", "libx264",
                                    "-preset", "ultrafast", "-c:a", "aac", QString::fromStdString(movie)}, &ok);
  ASSERT_TRUE(ok);
  TQtAudioOutput output;
  const bool hasDevice = !QMediaDevices::defaultAudioOutput().isNull();
  // The lambda builds the same format that Open is asked for, so the expectation follows the
  // device's answer for that format.
  EXPECT_EQ(output.Open(44100, 2), hasDevice && QMediaDevices::defaultAudioOutput().isFormatSupported([] {
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
  }()));
  output.Close();
  // Nothing stays buffered after Close.
  EXPECT_EQ(output.BufferedFrames(), 0);

  Video::TFFPlayer player;
  player.SetAudioOutput(&output);
  std::vector<Video::TPlayerState> states;
  player.OnState = [&](TObject*, Video::TPlayerState s) { states.push_back(s); };
  ASSERT_TRUE(player.TryOpen(movie, nullptr, false));
  // The result is ignored; the next line reports a missing end state after the default 30 s wait.
  TestSupport::PumpUntil(
      [&] { return std::find(states.begin(), states.end(), Video::TPlayerState::psEnd) != states.end(); });
  EXPECT_NE(std::find(states.begin(), states.end(), Video::TPlayerState::psEnd), states.end());
  player.Stop(true);
}

}  // namespace
