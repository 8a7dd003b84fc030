#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "video_engine/Video.h"

using namespace Video;
using VideoFixtures::ColourDistance;
using VideoFixtures::FrameColour;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes its allocator holds (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// An encoder and an adapter that draws frame k in FrameColour(k) until `frames` frames are given.
struct Encoding {
  TFFEncoder encoder;
  TFrameInputAdapter adapter;
  int32_t frames = 12;
  int32_t calls = 0;
  bool offThread = false;  // the callback ran on another thread than the test's
  std::vector<TTerminateInfo> ends;
  std::vector<TProgressInfo> progress;
  std::function<void(int32_t call)> inCallback;

  Encoding() {
    const auto uiThread = std::this_thread::get_id();
    adapter.OnReadFrameCanvas = [this, uiThread](TObject*, TBitmap32& canvas, const TFrameInfo& info) {
      offThread |= std::this_thread::get_id() != uiThread;
      const int32_t call = calls++;
      if (inCallback) inCallback(call);
      if (info.FrameNumber >= frames) return -1;
      canvas.Clear(FrameColour(int(info.FrameNumber)));
      return 0;
    };
    encoder.OnTerminate = [this](TObject*, const TTerminateInfo& i) { ends.push_back(i); };
    encoder.OnProgress = [this](TObject*, const TProgressInfo& i) { progress.push_back(i); };
  }
  bool Start(const std::string& file, const std::string& output, const char* size = "64x48",
             const char* rate = "29.97/1") {
    const int32_t task = encoder.AddTask(adapter.InputName(), std::string("-f frameinput -input_type canvas -pix_fmt bgr24 -r ") +
                                                                  rate + " -s " + size);
    if (task < 0) return false;
    if (encoder.SetOutput(task, file, output) < 0) return false;
    return encoder.Start(1);
  }
  // Runs the event loop until the end of all tasks (or 30 s).
  bool WaitForEnd() {
    QElapsedTimer t;
    t.start();
    while ((ends.empty() || ends.back().TaskIndex != -1) && t.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !ends.empty() && ends.back().TaskIndex == -1;
  }
};

// The settings x264 notes in the stream of a short libx264rgb encoding at the given size; empty when
// the encoding failed or the stream holds none.
std::string X264SettingsOfAnEncoding(const std::string& size, int32_t frames) {
  TestSupport::TempHome home;
  const std::string file = home / "x264.mp4";
  Encoding e;
  e.frames = frames;
  if (!e.Start(file, "-c:v libx264rgb -r 25.00/1 -s " + size + " -vsync -1", size.c_str(), "25.00/1")) {
    ADD_FAILURE() << e.encoder.LastErrMsg();
    return "";
  }
  if (!e.WaitForEnd() || e.ends[0].Exception) {
    ADD_FAILURE() << (e.ends.empty() ? std::string("no end") : e.ends[0].ExceptionMsg);
    return "";
  }
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const size_t at = bytes.find("x264 - core");
  if (at == std::string::npos) return "";
  return bytes.substr(at, bytes.find('\0', at) - at);
}

struct CodecCase {
  const char* name;
  const char* codec;
  const char* ext;
  const char* bitRate;    // "" for none
  const char* probedCodec;
  const char* profile;    // "" when not checked
  const char* tag;        // "" when not checked
};
class EncoderCodec : public ::testing::TestWithParam<CodecCase> {};

// Each codec of the program writes a file that ffprobe reads back with that codec, the size, the
// frame rate 29.97 as 2997/100 and every frame.
TEST_P(EncoderCodec, WritesAFileOfEveryFrameAtTheRateAndSize) {
  const CodecCase c = GetParam();
  TestSupport::TempHome home;
  const std::string file = home / (std::string("out") + c.ext);
  Encoding e;
  std::string output = std::string("-c:v ") + c.codec + " -r 29.97/1 -s 64x48";
  if (*c.bitRate) output += std::string(" -b:v ") + c.bitRate;
  output += " -vsync -1";
  ASSERT_TRUE(e.Start(file, output)) << e.encoder.LastErrMsg();
  EXPECT_TRUE(e.encoder.Running());
  ASSERT_TRUE(e.WaitForEnd());
  EXPECT_FALSE(e.encoder.Running());
  ASSERT_EQ(e.ends.size(), 2u);
  EXPECT_EQ(e.ends[0].TaskIndex, 0);
  EXPECT_FALSE(e.ends[0].Exception) << e.ends[0].ExceptionMsg;
  EXPECT_FALSE(e.offThread);
  EXPECT_EQ(e.calls, 13);  // twelve frames and the request that ends the input
  ASSERT_FALSE(e.progress.empty());
  EXPECT_EQ(e.progress.back().FrameNumber, 12);
  EXPECT_EQ(e.progress.back().CurrentSize, FileSize(file));
  EXPECT_FALSE(FileExists(file + ".part"));

  auto facts = VideoFixtures::Probe(file);
  EXPECT_EQ(facts["codec_name"], c.probedCodec);
  if (*c.profile) {
    EXPECT_EQ(facts["profile"], c.profile);
  }
  if (*c.tag) {
    EXPECT_EQ(facts["codec_tag_string"], c.tag);
  }
  EXPECT_EQ(facts["width"], "64");
  EXPECT_EQ(facts["height"], "48");
  EXPECT_EQ(facts["nb_read_frames"], "12");
  if (std::string(c.ext) == ".flv") {
    // FLV keeps milliseconds: frame k at Round(k * 1000 / 29.97) ms.
    const std::string times = VideoFixtures::PacketTimesMs(file);
    EXPECT_NE(times.find("0.033000"), std::string::npos) << times;
    EXPECT_NE(times.find("0.367000"), std::string::npos) << times;
  } else {
    EXPECT_EQ(facts["r_frame_rate"], "2997/100");
  }

  // The pictures are the ones drawn.
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file));
  TBitmap32 b;
  for (int k = 0; k < 12; ++k) {
    ASSERT_TRUE(dec.Decode()) << k;
    ASSERT_TRUE(dec.CopyToBitmap(b));
    EXPECT_LE(ColourDistance(b.Pixel(32, 24), FrameColour(k)), 12) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, EncoderCodec,
    ::testing::Values(CodecCase{"H264Rgb", "libx264rgb", ".mp4", "", "h264", "High 4:4:4 Predictive", ""},
                      CodecCase{"Xvid", "libxvid", ".avi", "0k", "mpeg4", "", "xvid"},
                      CodecCase{"ProRes", "prores", ".mov", "1500k", "prores", "4444", "ap4h"},
                      CodecCase{"FlashScreen", "flashsv", ".flv", "0k", "flashsv", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// "auto" (-b:v 0k) leaves the bit rate to XviD, not to FFmpeg's default of 200 kb/s: a busy moving
// picture comes out much larger than at 200 kb/s.
TEST(Encoder, AZeroBitRateIsTheCodecsOwnChoice) {
  TestSupport::TempHome home;
  int64_t sizes[2] = {0, 0};
  const char* rates[2] = {"0k", "200k"};
  for (int i = 0; i < 2; ++i) {
    const std::string file = home / (std::string("rate") + rates[i] + ".avi");
    Encoding e;
    e.frames = 50;
    e.adapter.OnReadFrameCanvas = [&e](TObject*, TBitmap32& canvas, const TFrameInfo& info) {
      ++e.calls;
      if (info.FrameNumber >= e.frames) return -1;
      const int k = int(info.FrameNumber);
      for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
          canvas.ScanLine(y)[x] = Color32(uint8_t(x * 3 + k * 7), uint8_t(y * 5 + k * 3), uint8_t((x ^ y) + k * 11));
      return 0;
    };
    ASSERT_TRUE(e.Start(file, std::string("-c:v libxvid -r 25/1 -s 320x240 -b:v ") + rates[i], "320x240", "25/1"))
        << e.encoder.LastErrMsg();
    ASSERT_TRUE(e.WaitForEnd());
    ASSERT_FALSE(e.ends[0].Exception) << e.ends[0].ExceptionMsg;
    sizes[i] = FileSize(file);
  }
  EXPECT_GT(sizes[0], 2 * sizes[1]) << sizes[0] << " vs " << sizes[1];
}

// x264 notes the settings it encoded with in the stream: one frame thread per core and a short
// lookahead bound its memory, while the rate control and the preset are the codec's defaults.
TEST(Encoder, BoundsTheMemoryOfX264AndKeepsItsQualitySettings) {
  const std::string settings = X264SettingsOfAnEncoding("64x48", 3);
  ASSERT_FALSE(settings.empty());
  for (const std::string& expected :
       {" threads=" + std::to_string(Parallel::ThreadCount()) + " ", " rc_lookahead=" + std::to_string(TFFEncoder::X264Lookahead) + " ",
        std::string(" rc=crf "), std::string(" crf=23.0 "), std::string(" subme=7 "), std::string(" ref=3 ")})
    EXPECT_NE(settings.find(expected), std::string::npos) << expected << " not in " << settings;
}

// Past 1080p x264 works on one frame at a time: 2560 x 1440 has 1.77 times the pixels of 1920 x 1088,
// so it looks ahead 15 / 1.77 = 8 frames.
TEST(Encoder, FramesLargerThan1080pAreEncodedOneAtATime) {
  const std::string settings = X264SettingsOfAnEncoding("2560x1440", 2);
  ASSERT_FALSE(settings.empty());
  for (const std::string expected : {" sliced_threads=1 ", " rc_lookahead=8 ", " crf=23.0 "})
    EXPECT_NE(settings.find(expected), std::string::npos) << expected << " not in " << settings;
}

// The frames a run keeps waiting are counted in 1080p frames: up to 1080p as many as always, past
// it fewer in proportion to the pixels, never none.
TEST(Encoder, FramesWaitingPast1080pAreBoundedByTheirMemory) {
  EXPECT_EQ(Video::FramesWithinFullHDBudget(2, 1920, 1080), 2);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(2, 1920, 1088), 2);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(4, 720, 400), 4);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(4, 0, 0), 4);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(4, 2560, 1440), 2);  // 1.76 times the pixels of 1920 x 1088
  EXPECT_EQ(Video::FramesWithinFullHDBudget(4, 3840, 2160), 1);  // 3.97 times
  EXPECT_EQ(Video::FramesWithinFullHDBudget(2, 3840, 2160), 1);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(8, 3840, 2160), 2);
  EXPECT_EQ(Video::FramesWithinFullHDBudget(2, 5120, 5024), 1);

  EXPECT_EQ(TFFEncoder::QueueLengthFor(1920, 1080), TFFEncoder::QueueLength);
  EXPECT_EQ(TFFEncoder::QueueLengthFor(1280, 720), TFFEncoder::QueueLength);
  EXPECT_EQ(TFFEncoder::QueueLengthFor(3840, 2160), 1);
  EXPECT_EQ(TFFDecoder::DecoderThreadsFor(1920, 1080), TFFDecoder::MaxDecoderThreads);
  EXPECT_EQ(TFFDecoder::DecoderThreadsFor(2560, 1440), 2);
  EXPECT_EQ(TFFDecoder::DecoderThreadsFor(3840, 2160), 1);
}

// A 4K movie, with one frame waiting for the encoder thread and decoded on one thread, still has
// every frame, in order.
TEST(Encoder, Encodes4KFramesWithAShorterQueue) {
  TestSupport::TempHome home;
  const std::string file = home / "uhd.mp4";
  Encoding e;
  e.frames = 4;
  ASSERT_TRUE(e.Start(file, "-c:v libx264rgb -r 25.00/1 -s 3840x2160 -vsync -1", "3840x2160", "25.00/1"))
      << e.encoder.LastErrMsg();
  ASSERT_TRUE(e.WaitForEnd());
  ASSERT_FALSE(e.ends[0].Exception) << e.ends[0].ExceptionMsg;
  EXPECT_EQ(e.calls, 5);  // four frames and the request that ends the input
  TFFDecoder dec;
  dec.FewerThreadsForLargeFrames = true;
  ASSERT_TRUE(dec.LoadFile(file));
  TBitmap32 b;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(dec.Decode()) << k;
    ASSERT_TRUE(dec.CopyToBitmap(b));
    ASSERT_EQ(b.Width(), 3840);
    EXPECT_LE(ColourDistance(b.Pixel(1920, 1080), FrameColour(k)), 12) << "frame " << k;
  }
  EXPECT_FALSE(dec.Decode());
}

// The output size may differ from the canvas: the frames are scaled.
TEST(Encoder, ScalesTheCanvasToTheOutputSize) {
  TestSupport::TempHome home;
  const std::string file = home / "scaled.avi";
  Encoding e;
  e.frames = 3;
  ASSERT_TRUE(e.Start(file, "-c:v libxvid -r 25/1 -s 96x64 -b:v 0k", "48x32", "25/1")) << e.encoder.LastErrMsg();
  ASSERT_TRUE(e.WaitForEnd());
  auto facts = VideoFixtures::Probe(file);
  EXPECT_EQ(facts["width"], "96");
  EXPECT_EQ(facts["height"], "64");
  EXPECT_EQ(facts["nb_read_frames"], "3");
}

// x264 holds hundreds of megabytes of frames for a 1080p RGB video. Once the task has ended they are
// given back, though the encoder (the window's, kept for the next run) lives on.
TEST(Encoder, AnEndedTaskHoldsNoCodecMemory) {
  TestSupport::TempHome home;
  auto inUseMB = [] {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's allocator takes every block in place of the C library's heap.
    return double(__sanitizer_get_current_allocated_bytes()) / 1048576.0;
#else
    // The heap's blocks and those it mapped on their own.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
#endif
  };
  Encoding e;
  e.frames = 3;
  const double before = inUseMB();
  double during = 0;
  e.inCallback = [&](int32_t call) {
    if (call == 2) during = inUseMB();
  };
  ASSERT_TRUE(e.Start(home / "held.mp4", "-c:v libx264rgb -r 25/1 -s 1920x1080 -vsync -1", "1920x1080", "25/1"));
  ASSERT_TRUE(e.WaitForEnd());
  EXPECT_GT(during - before, 100.0) << "x264 at work";
  EXPECT_LT(inUseMB() - before, 20.0) << "after the end";
}

// Stopped midway, from inside the frame callback as the window's close does, the encoder thread
// ends, the file holds the frames encoded so far and plays, and no temporary file is left.
TEST(Encoder, StopMidwayLeavesAPlayableFile) {
  TestSupport::TempHome home;
  const std::string file = home / "stopped.mp4";
  Encoding e;
  e.frames = 100000;
  e.inCallback = [&e](int32_t call) {
    if (call == 20) e.encoder.Stop(true);
  };
  ASSERT_TRUE(e.Start(file, "-c:v libx264rgb -r 25/1 -s 64x48 -vsync -1"));
  ASSERT_TRUE(e.WaitForEnd());
  EXPECT_FALSE(e.encoder.Running());
  EXPECT_EQ(e.calls, 21);
  ASSERT_EQ(e.ends.size(), 2u);
  EXPECT_FALSE(e.ends[0].Exception);
  EXPECT_FALSE(FileExists(file + ".part"));
  auto facts = VideoFixtures::Probe(file);
  EXPECT_EQ(facts["codec_name"], "h264");
  const int frames = std::atoi(facts["nb_read_frames"].c_str());
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 20);
}

// Aborted from inside the frame callback, as a cancelled run does, the encoder writes nothing more:
// the file of the target's name keeps what it had, no temporary file is left, and the end says so.
TEST(Encoder, AbortKeepsThePreviousFile) {
  TestSupport::TempHome home;
  const std::string file = home / "kept.mp4";
  TestSupport::WriteRaw(file, "previous");
  Encoding e;
  e.frames = 100000;
  e.inCallback = [&e](int32_t call) {
    if (call == 20) e.encoder.Abort(false);
  };
  ASSERT_TRUE(e.Start(file, "-c:v libx264rgb -r 25/1 -s 64x48 -vsync -1"));
  ASSERT_TRUE(e.WaitForEnd());
  EXPECT_FALSE(e.encoder.Running());
  ASSERT_EQ(e.ends.size(), 2u);
  EXPECT_TRUE(e.ends[0].Cancelled);
  EXPECT_FALSE(e.ends[0].Exception);
  EXPECT_EQ(TestSupport::ReadRaw(file), "previous");
  EXPECT_FALSE(FileExists(file + ".part"));
}

// A frame input that fails (here by running out of memory at frame 5) is an error of the task, and
// the video it did not finish does not replace the file there was.
TEST(Encoder, AFailingFrameInputKeepsThePreviousFile) {
  TestSupport::TempHome home;
  const std::string file = home / "kept.avi";
  TestSupport::WriteRaw(file, "previous");
  Encoding e;
  e.frames = 100;
  e.inCallback = [](int32_t call) {
    if (call == 5) throw std::bad_alloc();
  };
  ASSERT_TRUE(e.Start(file, "-c:v libxvid -r 25/1 -s 64x48 -b:v 0k"));
  ASSERT_TRUE(e.WaitForEnd());
  ASSERT_EQ(e.ends.size(), 2u);
  EXPECT_TRUE(e.ends[0].Exception);
  EXPECT_FALSE(e.ends[0].Cancelled);
  EXPECT_NE(e.ends[0].ExceptionMsg.find("Frame input failed"), std::string::npos) << e.ends[0].ExceptionMsg;
  EXPECT_EQ(TestSupport::ReadRaw(file), "previous");
  EXPECT_FALSE(FileExists(file + ".part"));
}

// Stopping from outside while frames are still coming, and destroying the encoder right after, ends
// the thread; no event reaches a handler after the encoder is gone.
TEST(Encoder, DestroyedWhileRunningJoinsItsThread) {
  TestSupport::TempHome home;
  const std::string file = home / "gone.mov";
  int32_t calls = 0;
  {
    auto e = std::make_unique<Encoding>();
    e->frames = 100000;
    ASSERT_TRUE(e->Start(file, "-c:v prores -r 25/1 -s 64x48 -b:v 0k"));
    TestSupport::PumpUntil([&] { return e->calls > 0; });
    calls = e->calls;
    e.reset();
  }
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(FileExists(file + ".part"));
  EXPECT_EQ(VideoFixtures::Probe(file)["codec_name"], "prores");
}

TEST(Encoder, RefusesWhatItCannotWrite) {
  TestSupport::TempHome home;
  TFFEncoder encoder;
  TFrameInputAdapter adapter;
  const std::string input = "-f frameinput -input_type canvas -pix_fmt bgr24 -r 25/1 -s 64x48";
  EXPECT_LT(encoder.AddTask("999999", input), 0);
  EXPECT_LT(encoder.AddTask(adapter.InputName(), "-f lavfi -r 25/1 -s 64x48"), 0);
  EXPECT_LT(encoder.AddTask(adapter.InputName(), "-f frameinput -input_type canvas -r 25/1"), 0);
  const int32_t task = encoder.AddTask(adapter.InputName(), input);
  ASSERT_EQ(task, 0);
  EXPECT_LT(encoder.SetOutput(task, home / "a.mp4", "-c:v nosuchcodec -r 25/1 -s 64x48"), 0);
  EXPECT_LT(encoder.SetOutput(task, home / "a.nosuchext", "-c:v libxvid -r 25/1 -s 64x48"), 0);
  EXPECT_LT(encoder.SetOutput(task, home / "a.flv", "-c:v prores -r 25/1 -s 64x48"), 0);
  EXPECT_FALSE(encoder.LastErrMsg().empty());
  EXPECT_FALSE(encoder.Start(1));  // no task has an output
  // A folder that does not exist: the start fails and nothing is written.
  ASSERT_EQ(encoder.SetOutput(task, home / "missing/a.avi", "-c:v libxvid -r 25/1 -s 64x48"), 0);
  EXPECT_FALSE(encoder.Start(1));
  EXPECT_FALSE(encoder.Running());
  EXPECT_FALSE(encoder.LastErrMsg().empty());
}

// A file that cannot be finished (the folder vanishes midway) ends the task with an exception and
// its message; the frame requests stop.
TEST(Encoder, AFailedWriteEndsTheTaskWithAnException) {
  TestSupport::TempHome home;
  const std::string dir = home / "out";
  std::filesystem::create_directories(dir);
  Encoding e;
  e.frames = 30;
  e.inCallback = [&](int32_t call) {
    if (call == 5) std::filesystem::remove_all(dir);
  };
  ASSERT_TRUE(e.Start(dir + "/lost.avi", "-c:v libxvid -r 25/1 -s 64x48"));
  ASSERT_TRUE(e.WaitForEnd());
  ASSERT_EQ(e.ends.size(), 2u);
  EXPECT_TRUE(e.ends[0].Exception);
  EXPECT_FALSE(e.ends[0].ExceptionMsg.empty());
  EXPECT_FALSE(FileExists(dir + "/lost.avi"));
}

// The conversion of the canvas to the codec's format is cut into slices by the scaler's threads: the
// frames come out the same whatever the number of threads.
TEST(Encoder, TheFramesDoNotDependOnTheNumberOfThreads) {
  TestSupport::TempHome home;
  std::vector<std::vector<TBitmap32>> decoded;
  for (int32_t threads : {1, 0}) {
    Parallel::Threads = threads;
    const std::string file = home / ("threads" + std::to_string(threads) + ".mov");
    Encoding e;
    e.frames = 3;
    e.adapter.OnReadFrameCanvas = [&e](TObject*, TBitmap32& canvas, const TFrameInfo& info) {
      if (info.FrameNumber >= e.frames) return -1;
      for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
          canvas.SetPixel(x, y, Color32(uint8_t(x * 3 + info.FrameNumber * 40), uint8_t(y * 5), uint8_t((x ^ y) * 7)));
      return 0;
    };
    ASSERT_TRUE(e.Start(file, "-c:v prores -r 25/1 -s 320x240 -b:v 0k", "320x240", "25/1")) << e.encoder.LastErrMsg();
    ASSERT_TRUE(e.WaitForEnd());
    TFFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(file));
    decoded.emplace_back();
    for (TBitmap32 b; dec.Decode();) {
      ASSERT_TRUE(dec.CopyToBitmap(b));
      decoded.back().push_back(b);
    }
  }
  Parallel::Threads = 0;
  ASSERT_EQ(decoded[0].size(), 3u);
  ASSERT_EQ(decoded[1].size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const TBitmap32 &a = decoded[0][k], &b = decoded[1][k];
    ASSERT_EQ(a.Width(), b.Width());
    bool same = a.Height() == b.Height();
    for (int32_t y = 0; same && y < a.Height(); ++y)
      for (int32_t x = 0; same && x < a.Width(); ++x) same = a.Pixel(x, y) == b.Pixel(x, y);
    EXPECT_TRUE(same) << "frame " << k;
  }
}

}  // namespace
