/*
 * Tests the FFmpeg-backed TFFDecoder against one shared colour movie whose 50 frames were decoded
 * in sequence by the fixture, using those frames as the reference for every seek and container
 * test. The suite set-up fetches the movie and its frames once and creates a temporary home that
 * the derived files share: a raw H.264 stream, a transport stream, a renamed copy and broken
 * files. Each test builds its own decoder, so decoder state never carries between tests. Time
 * values are in microseconds: 50 frames at 25 fps give the 2000000 duration, and frame k sits at k
 * * 40000.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "video_engine/Video.h"

using namespace Video;
using VideoFixtures::ColourDistance;
using VideoFixtures::FrameColour;

namespace {

// One colour movie for all decoder tests, and the frames decoded from it one after another.
class DecoderTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; the pointers stored here stay valid for every test
  // because the shared movie and its frames outlive the suite, and the count of 50 is what all
  // loops and seek cases below rely on.
  static void SetUpTestSuite() {
    // Made before the suite's home folder, which goes at the suite's end.
    movie_ = VideoFixtures::SharedColourMovie().Path;
    home_ = new TestSupport::TempHome;
    sequence_ = &VideoFixtures::SharedColourMovie().Frames;
    ASSERT_EQ(sequence_->size(), 50u);
  }
  // Deleting the home removes every file the tests derived into it: colours.h264, colours.ts, the
  // names folder and the bad-file folders.
  static void TearDownTestSuite() { delete home_; }
  // Integer halves, so a 320 x 240 frame is sampled at (160,120).
  static TColor32 Centre(const TBitmap32& b) { return b.Pixel(b.Width() / 2, b.Height() / 2); }

  static TestSupport::TempHome* home_;
  static std::string movie_;
  static const std::vector<TBitmap32>* sequence_;
};
// Static members need these out-of-class definitions; both pointers stay null until SetUpTestSuite
// runs.
TestSupport::TempHome* DecoderTest::home_ = nullptr;
std::string DecoderTest::movie_;
const std::vector<TBitmap32>* DecoderTest::sequence_ = nullptr;

TEST_F(DecoderTest, ReportsTheFactsOfTheMovie) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_));
  EXPECT_EQ(dec.StreamCount(), 1);
  EXPECT_EQ(dec.VideoStreamCount(), 1);
  EXPECT_TRUE(dec.IsVideoStream(0));
  EXPECT_FALSE(dec.IsAudioStream(0));
  // 50 frames / 25 fps = 2 s, reported as 2000000, so durations are in microseconds.
  EXPECT_EQ(dec.FileStreamInfo().Duration, 2000000);
  const TVideoStreamInfo v = dec.FirstVideoStreamInfo();
  EXPECT_EQ(v.DurationScaled, 2000000);
  EXPECT_EQ(v.FrameRate, (TRational{25, 1}));
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 240);
  EXPECT_EQ(v.CodecName, "h264");
  EXPECT_GT(dec.FileSize(), 0);
  // The decoder's size must equal the size of the file on disk.
  EXPECT_EQ(dec.FileSize(), FileSize(movie_));
}

TEST_F(DecoderTest, DecodesEveryFrameInOrderWithItsColourAndTime) {
  ASSERT_EQ(sequence_->size(), 50u);
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ((*sequence_)[size_t(k)].Width(), 320);
    EXPECT_LE(ColourDistance(Centre((*sequence_)[size_t(k)]), FrameColour(k)), 8) << "frame " << k;
    EXPECT_EQ(AlphaComponent(Centre((*sequence_)[size_t(k)])), 255);
  }
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_));
  for (int k = 0; k < 50; ++k) {
    ASSERT_TRUE(dec.Decode());
    // One frame every 1000000 / 25 = 40000 µs, so frame 12 reports 480000.
    EXPECT_EQ(dec.FramePTS(), int64_t(k) * 40000);
  }
  // Decoding past the 50th frame fails and leaves a reason in LastErrMsg.
  EXPECT_FALSE(dec.Decode());
  EXPECT_FALSE(dec.LastErrMsg().empty());
  EXPECT_EQ(dec.FramePTS(), 49 * 40000);  // the last frame stays current
}

// A seek to the time of frame k gives frame k and then k + 1, exactly as decoding in sequence does,
// whether k is a key frame, a B-frame or the frame before a key frame, and from wherever the decoder
// was before.
struct SeekCase { int frame; int from; const char* name; };
class DecoderSeek : public DecoderTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(DecoderSeek, LandsOnTheFrameOfTheTarget) {
  const SeekCase c = GetParam();
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_));
  // A negative from means a fresh decoder; otherwise it first seeks and decodes elsewhere, so the
  // target seek must work from a decoder already in use.
  if (c.from >= 0) {
    ASSERT_TRUE(dec.Seek(int64_t(c.from) * 40000));
    ASSERT_TRUE(dec.Decode());
  }
  ASSERT_TRUE(dec.Seek(int64_t(c.frame) * 40000)) << dec.LastErrMsg();
  TBitmap32 b;
  ASSERT_TRUE(dec.Decode());
  EXPECT_EQ(dec.FramePTS(), int64_t(c.frame) * 40000);
  ASSERT_TRUE(dec.CopyToBitmap(b));
  EXPECT_EQ(b.Bits()[0], (*sequence_)[size_t(c.frame)].Bits()[0]);
  // 320 * 240 = 76800 pixels: the seeked frame must match the sequentially decoded one bit for
  // bit.
  EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + 320 * 240, (*sequence_)[size_t(c.frame)].Bits()));
  // Frame 49 has no successor, so the follow-on check is skipped for the Last case.
  if (c.frame + 1 < 50) {
    ASSERT_TRUE(dec.Decode());
    ASSERT_TRUE(dec.CopyToBitmap(b));
    EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + 320 * 240, (*sequence_)[size_t(c.frame + 1)].Bits()));
  }
}

// The from cases cover a seek backwards (40 to 3), a short one forwards (25 to 27) and a long one
// forwards (14 to 37).
INSTANTIATE_TEST_SUITE_P(
    Frames, DecoderSeek,
    ::testing::Values(SeekCase{.frame = 0, .from = -1, .name = "First"},
                      SeekCase{.frame = 1, .from = -1, .name = "BFrameAfterFirstKey"},
                      SeekCase{.frame = 11, .from = -1, .name = "BeforeSecondKey"},
                      SeekCase{.frame = 12, .from = -1, .name = "SecondKey"},
                      SeekCase{.frame = 13, .from = -1, .name = "AfterSecondKey"},
                      SeekCase{.frame = 48, .from = -1, .name = "NextToLast"},
                      SeekCase{.frame = 49, .from = -1, .name = "Last"},
                      SeekCase{.frame = 3, .from = 40, .name = "BackFromFrame40"},
                      SeekCase{.frame = 27, .from = 25, .name = "OnFromFrame25"},
                      SeekCase{.frame = 37, .from = 14, .name = "OnPastAKeyFrame"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DecoderTest, TargetBetweenFramesGivesTheNextFrameAndPastTheEndTheLast) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie_));
  // 480001 lies 1 µs after frame 12, so the next frame, 13 at 520000, is the one returned.
  ASSERT_TRUE(dec.Seek(12 * 40000 + 1));
  ASSERT_TRUE(dec.Decode());
  EXPECT_EQ(dec.FramePTS(), 13 * 40000);
  // 9 s is past the 2 s movie; the decoder gives the last frame, at 1960000.
  ASSERT_TRUE(dec.Seek(9000000));
  ASSERT_TRUE(dec.Decode());
  EXPECT_EQ(dec.FramePTS(), 49 * 40000);
}

// A raw H.264 stream states no duration; positions in it are byte offsets.
TEST_F(DecoderTest, RawStreamHasNoDurationAndSeeksByBytes) {
  const std::string raw = *home_ / "colours.h264";
  bool ok = false;
  // The stream is copied without re-encoding, only rewrapped with Annex B start codes, so its
  // pixels must equal the MP4's.
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(movie_), "-c", "copy", "-bsf:v",
                                    "h264_mp4toannexb", "-f", "h264", QString::fromStdString(raw)}, &ok);
  ASSERT_TRUE(ok);
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(raw));
  EXPECT_EQ(dec.FileStreamInfo().Duration, NoTimeValue);
  EXPECT_EQ(dec.FirstVideoStreamInfo().DurationScaled, NoTimeValue);
  const int64_t size = dec.FileSize();
  // sfByte makes the position a byte offset; the first frame decoded after seeking to half the
  // file must lie at or beyond that offset.
  ASSERT_TRUE(dec.Seek(size / 2, sfByte)) << dec.LastErrMsg();
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  EXPECT_GE(dec.FramePosition(), size / 2);
  // A byte seek back to 0 must give the very first frame.
  ASSERT_TRUE(dec.Seek(0, sfByte));
  ASSERT_TRUE(dec.Decode());
  TBitmap32 b;
  ASSERT_TRUE(dec.CopyToBitmap(b));
  EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + 320 * 240, (*sequence_)[0].Bits()));
}

// An MPEG transport stream starts its clock at 1.48 s; times count from the stream's start.
TEST_F(DecoderTest, TimesCountFromTheStartOfTheStream) {
  const std::string ts = *home_ / "colours.ts";
  bool ok = false;
  // Stream copy into a .ts name, so ffmpeg picks the transport-stream container from the
  // extension.
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(movie_), "-c", "copy",
                                    QString::fromStdString(ts)}, &ok);
  ASSERT_TRUE(ok);
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(ts));
  ASSERT_TRUE(dec.Decode());
  // The first frame reports 0, not the container's start clock, so times are relative to the
  // stream's start.
  EXPECT_EQ(dec.FramePTS(), 0);
  ASSERT_TRUE(dec.Seek(13 * 40000)) << dec.LastErrMsg();
  ASSERT_TRUE(dec.Decode());
  EXPECT_EQ(dec.FramePTS(), 13 * 40000);
  TBitmap32 b;
  ASSERT_TRUE(dec.CopyToBitmap(b));
  EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + 320 * 240, (*sequence_)[13].Bits()));
}

// Without a file, or with one loaded but nothing decoded yet, CopyToBitmap fails and leaves the
// bitmap as it was: width stays 4.
TEST_F(DecoderTest, NothingToCopyBeforeTheFirstFrame) {
  TFFDecoder dec;
  TBitmap32 b(4, 4, clWhite32);
  EXPECT_FALSE(dec.CopyToBitmap(b));
  EXPECT_FALSE(dec.Decode());
  ASSERT_TRUE(dec.LoadFile(movie_));
  EXPECT_FALSE(dec.CopyToBitmap(b));
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(dec.FramePTS(), NoTimeValue);
}

// A name that FFmpeg would read as a protocol ("pipe:0" is standard input) is opened as a file.
TEST_F(DecoderTest, FileNamesAreNeverProtocols) {
  // The working folder changes so that "pipe:0" is a relative name of the copied file; it is
  // restored before the ASSERT, which would otherwise return early and leave the process in the
  // temporary folder.
  const std::string dir = *home_ / "names";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(movie_, dir + "/pipe:0");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  TFFDecoder dec;
  const bool loaded = dec.LoadFile("pipe:0");
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(loaded) << dec.LastErrMsg();
  EXPECT_EQ(dec.FirstVideoStreamInfo().Width, 320);
}

// Files that are no movie, or only part of one, are refused with a reason or end early; none crashes.
struct BadFileCase { const char* name; std::string (*make)(const std::string& dir, const std::string& movie); };
class DecoderBadFile : public DecoderTest, public ::testing::WithParamInterface<BadFileCase> {};

// Each case gets its own folder named after it. Either outcome passes: a load that fails, after
// which every later call fails too, or a load that succeeds and then ends with fewer than 50
// frames and a reason.
TEST_P(DecoderBadFile, RefusedWithAReason) {
  const std::string dir = *home_ / GetParam().name;
  std::filesystem::create_directories(dir);
  const std::string path = GetParam().make(dir, movie_);
  TFFDecoder dec;
  if (!dec.LoadFile(path)) {
    EXPECT_FALSE(dec.LastErrMsg().empty());
    EXPECT_FALSE(dec.FileLoaded());
    EXPECT_FALSE(dec.Decode());
    EXPECT_FALSE(dec.Seek(0));
    return;
  }
  // Opened: what can be decoded is decoded, then the end comes with a reason.
  int frames = 0;
  while (dec.Decode()) ++frames;
  EXPECT_LT(frames, 50);
  EXPECT_FALSE(dec.LastErrMsg().empty());
}

// Keeps the first half of the file's bytes; with faststart the copy puts its index at the front,
// so the cut keeps the index and loses media data.
std::string Truncated(const std::string& dir, const std::string& movie, bool faststart) {
  std::string source = movie;
  if (faststart) {
    source = dir + "/faststart.mp4";
    bool ok = false;
    VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(movie), "-c", "copy",
                                      "-movflags", "+faststart", QString::fromStdString(source)}, &ok);
    // If ffmpeg failed, the path of a file that does not exist is returned, and the test then sees
    // a refused load.
    if (!ok) return source;
  }
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  TestSupport::WriteRaw(dir + "/cut.mp4", bytes.substr(0, bytes.size() / 2));
  return dir + "/cut.mp4";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecoderBadFile,
    ::testing::Values(
        BadFileCase{"TextFile",
                    [](const std::string& dir, const std::string&) {
                      // A .mp4 extension on plain text: the name alone must not make it a movie.
                      TestSupport::WriteRaw(dir + "/notes.mp4", "This is not a movie at all.\r\n");
                      return dir + "/notes.mp4";
                    }},
        BadFileCase{"EmptyFile",
                    [](const std::string& dir, const std::string&) {
                      TestSupport::WriteRaw(dir + "/empty.avi", "");
                      return dir + "/empty.avi";
                    }},
        BadFileCase{"Missing", [](const std::string& dir, const std::string&) { return dir + "/none.mp4"; }},
        BadFileCase{"Folder", [](const std::string& dir, const std::string&) { return dir; }},
        BadFileCase{"TruncatedIndexAtEnd",
                    [](const std::string& dir, const std::string& movie) { return Truncated(dir, movie, false); }},
        BadFileCase{"TruncatedIndexAtStart",
                    [](const std::string& dir, const std::string& movie) { return Truncated(dir, movie, true); }}),
    [](const auto& row) { return std::string(row.param.name); });

// The conversion to BGRA runs in slices on several threads: every pixel as one thread makes it, for
// the colour matrices and ranges the decoder passes on to the scaler.
struct ThreadsCase { const char* name; QStringList tags; };
// Not derived from DecoderTest: it makes its own movie in its own home and needs nothing from the
// shared suite.
class DecoderThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(DecoderThreads, TheFramesDoNotDependOnTheNumberOfThreads) {
  TestSupport::TempHome home;
  const std::string movie = home / "detail.mp4";
  bool ok = false;
  // 0.2 s at 25 fps is 5 frames of 352 x 288; the tags appended next add the colour metadata each
  // case tests.
  QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=0.2",
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  args << GetParam().tags << QString::fromStdString(movie);
  VideoFixtures::RunTool("ffmpeg", args, &ok);
  ASSERT_TRUE(ok);
  std::vector<std::vector<TBitmap32>> decoded;
  // The first pass decodes with Parallel::Threads = 1, the second with 0, and the frames of the
  // two passes are compared.
  for (int32_t threads : {1, 0}) {
    Parallel::Threads = threads;
    TFFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(movie));
    decoded.emplace_back();
    // The bitmap is declared once for the loop and reused; push_back stores each decoded frame.
    for (TBitmap32 b; dec.Decode();) {
      ASSERT_TRUE(dec.CopyToBitmap(b)) << dec.LastErrMsg();
      decoded.back().push_back(b);
    }
  }
  // Sets Threads back to 0 after both passes, for the tests that run later.
  Parallel::Threads = 0;
  ASSERT_EQ(decoded[0].size(), 5u);
  ASSERT_EQ(decoded[1].size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    const TBitmap32 &a = decoded[0][k], &b = decoded[1][k];
    ASSERT_EQ(a.Width(), 352);
    ASSERT_EQ(a.Height(), 288);
    ASSERT_EQ(b.Width(), 352);
    ASSERT_EQ(b.Height(), 288);
    // Counts every differing pixel, so a failure reports how much of the frame differs rather than
    // just the first mismatch.
    int32_t differing = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x) differing += a.Pixel(x, y) != b.Pixel(x, y);
    EXPECT_EQ(differing, 0) << "frame " << k;
  }
}

// No colour tags, a BT.709 matrix, and full ("pc") range: one case each.
INSTANTIATE_TEST_SUITE_P(
    Colours, DecoderThreads,
    ::testing::Values(ThreadsCase{"Untagged", {}}, ThreadsCase{"Bt709", {"-colorspace", "bt709"}},
                      ThreadsCase{"FullRange", {"-color_range", "pc"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
