#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <any>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"

namespace VI = VideoInput;
using VideoFixtures::ColourDistance;
using VideoFixtures::FrameColour;

namespace {

const char* const kCannotRead = "The selected movie file cannot be read, or is not a valid movie format.";

// The colour movie, made once, and its frames decoded in sequence.
class VideoInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made before the suite's home folder, which goes at the suite's end.
    movie_ = VideoFixtures::SharedColourMovie().Path;
    home_ = new TestSupport::TempHome;
    sequence_ = &VideoFixtures::SharedColourMovie().Frames;
    ASSERT_EQ(sequence_->size(), 50u);
  }
  static void TearDownTestSuite() { delete home_; }
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->LogEnabled = true;
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    InterfaceTexts[510] = "Stop simulation";
    InterfaceTexts[575] = "Simulate movie";
    InteractiveTexts[366] = kCannotRead;
    InteractiveTexts[370] = "No path defined";
    VI::CreateComponents();
    form_->SimBtn->OnClick = VI::SimulateFrames;
    for (auto* bar : {form_->FirstFrameBar, form_->MovieCountBar, form_->IntervalBar, form_->SensBar})
      bar->SetEnabled(false);
  }
  void TearDown() override {
    VI::FreeComponents();
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }

  // Chooses the file in the open dialog and lets the player's event arrive.
  void Open(const std::string& file) { VideoFixtures::OpenMovieAndWait(*recorder_, file); }
  static void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : form_->LogBook->Lines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  bool SameAsSequence(const TBitmap32& b, int k) const {
    const TBitmap32& s = (*sequence_)[size_t(k)];
    return b.Width() == s.Width() && b.Height() == s.Height() &&
           std::equal(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()), s.Bits());
  }

  static TestSupport::TempHome* home_;
  static std::string movie_;
  static const std::vector<TBitmap32>* sequence_;
  std::unique_ptr<TVideoFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
};
TestSupport::TempHome* VideoInputTest::home_ = nullptr;
std::string VideoInputTest::movie_;
const std::vector<TBitmap32>* VideoInputTest::sequence_ = nullptr;

TEST_F(VideoInputTest, OpeningReadsTheFactsAndShowsTheFirstFrame) {
  Open(movie_);
  EXPECT_TRUE(Logged("FFrames=50 mfr=50 wmov=320 hmov=240"));
  EXPECT_TRUE(Logged("File Duration: 00:02,000"));
  EXPECT_TRUE(Logged("Stream #0: Video"));
  EXPECT_TRUE(Logged("Video Frame Rate: 25.000000"));
  EXPECT_TRUE(Logged("Frame size (width X height): 320x240"));
  EXPECT_EQ(VI::moviefile, movie_);
  EXPECT_EQ(form_->VideoEdit->Text(), "colours.mp4");
  EXPECT_EQ(VI::FFrames, 50);
  EXPECT_EQ(CameraPath::mfr, 50);
  EXPECT_FLOAT_EQ(CameraPath::MovieFrameRate, 25.0f);
  EXPECT_EQ(VI::FDuration, 2000000);
  EXPECT_FALSE(VI::FIsBytes);
  EXPECT_EQ(form_->DurLbl->Caption(), "00:02,000");
  EXPECT_EQ(form_->MovieGauge->MaxValue(), 50);
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 0));
  EXPECT_TRUE(form_->MovieGauge->Visible());
  EXPECT_FALSE(form_->LoadLbl->Visible());
  EXPECT_TRUE(form_->FirstFrameBar->Enabled());
  EXPECT_TRUE(form_->SensBar->Enabled());
  EXPECT_TRUE(recorder_->Messages.empty());
  // 320 x 240 is narrower than 508 : 262, so the area takes the full height: 278 x (262 x 4 / 3).
  EXPECT_EQ(VI::PlayerPanelBounds.Height(), 278);
  EXPECT_EQ(VI::PlayerPanelBounds.Width(), 349);
}

TEST_F(VideoInputTest, CancelledDialogChangesNothing) {
  recorder_->FileAnswers.push_back("");
  VI::OpenMovie(nullptr);
  Pump(50);
  EXPECT_TRUE(VI::moviefile.empty());
  EXPECT_FALSE(VI::FFDecoder->FileLoaded());
  EXPECT_FALSE(Logged("FFPlayerFileOpen"));
}

// Movie frame k (counted from 1) lands in FrameBitmap: the k-th frame decoded in sequence, for the
// first and the last frame, key frames, B-frames and the frames around a key frame.
class ReadAndDrawFrameCase : public VideoInputTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReadAndDrawFrameCase, GivesFrameK) {
  Open(movie_);
  const int k = GetParam();
  VI::ReadAndDrawFrame(k);
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, k - 1));
  EXPECT_LE(ColourDistance(VI::FrameBitmap.Pixel(160, 120), FrameColour(k - 1)), 8);
  EXPECT_EQ(VI::FCurrentPTS, int64_t(k - 1) * 40000);
  EXPECT_EQ(form_->MovieGauge->Progress(), k);  // the gauge counts frames as the key points do
  VI::ReadAndDrawNextFrame();
  if (k < 50) {
    EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, k));
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, ReadAndDrawFrameCase, ::testing::Values(1, 2, 3, 12, 13, 14, 49, 50),
                         [](const auto& row) { return "Frame" + std::to_string(row.param); });

// Frame 1 is the first picture, asked for first or after another frame, and so is anything below it.
TEST_F(VideoInputTest, FrameOneIsTheFirstPicture) {
  Open(movie_);
  for (int fr : {1, 0, -5}) {
    VI::ReadAndDrawFrame(30);
    VI::ReadAndDrawFrame(fr);
    EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 0)) << "frame " << fr;
    EXPECT_EQ(VI::FCurrentPTS, 0) << "frame " << fr;
  }
}

TEST_F(VideoInputTest, AFrameBackwardsShowsTheSamePictureAsBefore) {
  Open(movie_);
  VI::ReadAndDrawFrame(30);
  const TBitmap32 first = VI::FrameBitmap;
  ASSERT_EQ(first.Width(), 320);
  VI::ReadAndDrawFrame(5);
  VI::ReadAndDrawFrame(30);
  ASSERT_EQ(VI::FrameBitmap.Width(), 320);
  EXPECT_TRUE(std::equal(first.Bits(), first.Bits() + 320 * 240, VI::FrameBitmap.Bits()));
}

// Frames read ahead on their own thread are the frames one after another, with the time and the
// gauge of each; past the end the last picture stays. Reading a frame the usual way takes the
// decoder back, and the frames after it are right again.
// Frames read ahead wait two at a time up to 1080p, one at a time at 4K (four 1080p frames each).
TEST(VideoInputAhead, DepthIsBoundedByTheMemoryOfAFrame) {
  EXPECT_EQ(VideoInput::AheadDepthFor(720, 400), VideoInput::AheadDepth);
  EXPECT_EQ(VideoInput::AheadDepthFor(1920, 1080), VideoInput::AheadDepth);
  EXPECT_EQ(VideoInput::AheadDepthFor(3840, 2160), 1);
}

TEST_F(VideoInputTest, FramesReadAheadAreTheFramesInSequence) {
  Open(movie_);
  VI::ReadAndDrawFrame(42);
  ASSERT_TRUE(VI::StartReadingAhead());
  for (int k = 42; k < 50; ++k) {
    ASSERT_TRUE(VI::ReadNextFrameAhead()) << "frame " << k;
    EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, k)) << "frame " << k;
    EXPECT_EQ(VI::FCurrentPTS, int64_t(k) * 40000);
    EXPECT_EQ(form_->MovieGauge->Progress(), k + 1);
  }
  EXPECT_FALSE(VI::ReadNextFrameAhead());
  EXPECT_FALSE(VI::ReadNextFrameAhead());
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 49));
  EXPECT_TRUE(Logged("***Decode failed: End of stream"));

  VI::ReadAndDrawFrame(7);
  EXPECT_FALSE(VI::ReadingAhead());
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 6));
  ASSERT_TRUE(VI::StartReadingAhead());
  ASSERT_TRUE(VI::ReadNextFrameAhead());
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 7));
  VI::ReadAndDrawNextFrame();  // the frames read ahead are passed: the decoder stands after them
  EXPECT_FALSE(VI::ReadingAhead());
  VI::ReadAndDrawFrame(22);
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 21));
}

// The run's work on the frames read ahead is done on the reading thread, frame by frame, and what it
// made of a frame comes with that frame; a frame whose work failed comes without it.
TEST_F(VideoInputTest, WorkOnTheFramesReadAheadComesWithEachFrame) {
  Open(movie_);
  VI::ReadAndDrawFrame(42);
  const std::thread::id reader = std::this_thread::get_id();
  ASSERT_TRUE(VI::StartReadingAhead([reader](int32_t k, const TBitmap32& picture) -> std::any {
    if (k == 3) throw std::runtime_error("no work on this one");
    return std::make_pair(std::this_thread::get_id() != reader ? k : -k, TBitmap32(picture));
  }));
  for (int k = 1; k <= 8; ++k) {
    std::any made = std::string("left from before");
    ASSERT_TRUE(VI::ReadNextFrameAhead(&made)) << "frame " << k;
    EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 41 + k)) << "frame " << k;
    if (k == 3) {
      EXPECT_FALSE(made.has_value());
      continue;
    }
    const auto* result = std::any_cast<std::pair<int32_t, TBitmap32>>(&made);
    ASSERT_NE(result, nullptr) << "frame " << k;
    EXPECT_EQ(result->first, k) << "made on the reading thread, in order";
    EXPECT_TRUE(SameAsSequence(result->second, 41 + k)) << "frame " << k;
  }
  std::any made;
  EXPECT_FALSE(VI::ReadNextFrameAhead(&made));
  EXPECT_FALSE(made.has_value());
}

// Files that are no movie, or a broken one, get the message and leave the movie controls disabled.
struct BadMovie { const char* name; std::string (*make)(const std::string& dir, const std::string& movie); };
class VideoInputBadFile : public VideoInputTest, public ::testing::WithParamInterface<BadMovie> {};

TEST_P(VideoInputBadFile, TellsTheUserAndKeepsTheControlsDisabled) {
  const std::string dir = *home_ / GetParam().name;
  std::filesystem::create_directories(dir);
  Open(GetParam().make(dir, movie_));
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, kCannotRead);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtError);
  EXPECT_FALSE(form_->FirstFrameBar->Enabled());
  EXPECT_TRUE(form_->LoadLbl->Visible());
  EXPECT_TRUE(Logged("FFPlayerOpenFailed: ") || Logged("***File load error: ") || VI::FFrames == 0);
  VI::ReadAndDrawFrame(3);  // nothing to seek in: a log line, no crash
  EXPECT_EQ(VI::FFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoInputBadFile,
    ::testing::Values(BadMovie{"NotAMovie",
                               [](const std::string& dir, const std::string&) {
                                 TestSupport::WriteRaw(dir + "/letter.mp4", "Dear user, this is text.\r\n");
                                 return dir + "/letter.mp4";
                               }},
                      BadMovie{"Empty",
                               [](const std::string& dir, const std::string&) {
                                 TestSupport::WriteRaw(dir + "/empty.mov", "");
                                 return dir + "/empty.mov";
                               }},
                      BadMovie{"Truncated",
                               [](const std::string& dir, const std::string& movie) {
                                 std::ifstream in(movie, std::ios::binary);
                                 std::string bytes((std::istreambuf_iterator<char>(in)), {});
                                 TestSupport::WriteRaw(dir + "/cut.mp4", bytes.substr(0, bytes.size() / 2));
                                 return dir + "/cut.mp4";
                               }}),
    [](const auto& row) { return std::string(row.param.name); });

// A raw stream states no duration: no frame count, positions in bytes, no nonsense time, and a
// simulation refuses.
TEST_F(VideoInputTest, AMovieWithoutDurationHasNoFramesToProcess) {
  const std::string raw = *home_ / "raw.h264";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(movie_), "-c", "copy", "-bsf:v",
                                    "h264_mp4toannexb", "-f", "h264", QString::fromStdString(raw)}, &ok);
  ASSERT_TRUE(ok);
  Open(raw);
  EXPECT_TRUE(Logged("File Duration is not present"));
  EXPECT_TRUE(Logged("FFrames=0 mfr=0 wmov=320 hmov=240"));
  EXPECT_EQ(form_->DurLbl->Caption(), "");
  EXPECT_TRUE(VI::FIsBytes);
  EXPECT_EQ(VI::FDuration, FileSize(raw));
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), kCannotRead);
  VI::ReadAndDrawFrame(10);
  EXPECT_TRUE(Logged("***SeekFrame failed: the movie has no frame count"));
  CameraPath::ipad = 2;
  VI::SimulateFrames(nullptr);
  EXPECT_EQ(recorder_->LastText(), "There is nothing to process!   ");
}

// A Matroska file's video stream has no duration of its own: the count comes from the file's.
TEST_F(VideoInputTest, FrameCountFromTheFileDurationWhenTheStreamHasNone) {
  const std::string mkv = *home_ / "colours.mkv";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(movie_), "-c", "copy",
                                    QString::fromStdString(mkv)}, &ok);
  ASSERT_TRUE(ok);
  Open(mkv);
  EXPECT_TRUE(Logged("Video Length is not present"));
  EXPECT_EQ(VI::FFrames, 50);
  VI::ReadAndDrawFrame(14);
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 13));
}

// Headers whose frame count runs away from the frames the file holds: the count comes from the
// packets, the duration from the count, the user is told, and the frames are where they belong.
struct RunawayCase {
  const char* name;
  std::string (*make)(const std::string& dir);
  int32_t frames;  // really in the file
  int64_t duration;
};
class RunawayFrameCount : public VideoInputTest, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayFrameCount, IsCountedFromThePacketsAndTheUserIsTold) {
  const std::string dir = *home_ / GetParam().name;
  std::filesystem::create_directories(dir);
  const std::string file = GetParam().make(dir);
  ASSERT_FALSE(file.empty());
  InteractiveTexts[321] = "Nr. of frames";
  InteractiveTexts[392] = "The length is uncertain.";
  Open(file);
  EXPECT_EQ(VI::FFrames, GetParam().frames);
  EXPECT_EQ(CameraPath::mfr, GetParam().frames);
  EXPECT_EQ(form_->MovieGauge->MaxValue(), GetParam().frames);
  EXPECT_EQ(VI::FDuration, GetParam().duration);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text,
            "The length is uncertain.   \r" + Format("Nr. of frames: %d   ", int(GetParam().frames)));
  EXPECT_TRUE(form_->FirstFrameBar->Enabled());
  // The last frames are found where the count puts them: the last frame of FFmpeg's decode.
  VI::ReadAndDrawFrame(GetParam().frames);
  EXPECT_EQ(VI::FCurrentPTS, (GetParam().frames - 1) * 40000);
  const std::vector<std::string> reference = VideoFixtures::SequentialFrames(file, 64, 48);
  ASSERT_EQ(reference.size(), size_t(GetParam().frames));
  EXPECT_TRUE(VideoFixtures::Pixels(VI::FrameBitmap) == reference.back());
}

std::string MakeMovie(const std::string& path, const QStringList& args) {
  bool ok = false;
  QStringList all{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25"};
  all << args << QString::fromStdString(path);
  VideoFixtures::RunTool("ffmpeg", all, &ok);
  return ok ? path : std::string();
}

// The little-endian 32-bit value at offset `at` of the chunk `chunk` of a RIFF file is replaced.
bool PatchRiff(const std::string& path, const char* chunk, size_t at, uint32_t value) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const size_t i = bytes.find(chunk);
  if (i == std::string::npos || i + 8 + at + 4 > bytes.size()) return false;
  for (int k = 0; k < 4; ++k) bytes[i + 8 + at + size_t(k)] = char((value >> (8 * k)) & 0xFF);
  TestSupport::WriteRaw(path, bytes);
  return true;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunawayFrameCount,
    ::testing::Values(
        // The stream header's length of a 49-frame XviD file damaged to 8,388,658 frames.
        RunawayCase{"AviWithADamagedLength",
                    [](const std::string& dir) {
                      const std::string f = MakeMovie(dir + "/xvid.avi", {"-t", "1.96", "-c:v", "libxvid"});
                      return !f.empty() && PatchRiff(f, "strh", 32, 8388658) ? f : std::string();
                    },
                    49, 1960000},
        // A Matroska file whose clock starts at 10 h states a duration of 10 h 1 s.
        RunawayCase{"MatroskaStartingAtTenHours",
                    [](const std::string& dir) {
                      return MakeMovie(dir + "/late.mkv", {"-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
                                                           "-output_ts_offset", "36000"});
                    },
                    25, 1000000},
        // Two transport streams joined end to end, the second one's clock 23 h on: 83,000 s stated
        // for 47 frames.
        RunawayCase{"TransportStreamsJoinedWithAJumpOfTheClock",
                    [](const std::string& dir) {
                      const std::string a = MakeMovie(dir + "/a.ts", {"-frames:v", "24", "-c:v", "libx264", "-preset",
                                                                      "ultrafast", "-g", "8"});
                      const std::string b = MakeMovie(dir + "/b.ts", {"-frames:v", "23", "-c:v", "libx264", "-preset",
                                                                      "ultrafast", "-g", "8", "-output_ts_offset",
                                                                      "83000"});
                      if (a.empty() || b.empty()) return std::string();
                      TestSupport::WriteRaw(dir + "/joined.ts", TestSupport::ReadRaw(a) + TestSupport::ReadRaw(b));
                      return dir + "/joined.ts";
                    },
                    47, 1880000}),
    [](const auto& row) { return std::string(row.param.name); });

// Movies whose header's length holds within a frame or two, or whose clock does something unusual:
// the frame count is the number of frames FFmpeg decodes from the file, the last of them is where
// the count puts it, and nothing is said about an uncertain length.
struct LastFrameCase {
  const char* name;
  std::string (*make)(const std::string& dir);
};
class FrameCountToTheLastFrame : public VideoInputTest, public ::testing::WithParamInterface<LastFrameCase> {};

TEST_P(FrameCountToTheLastFrame, CountsEveryFrameADecodeGives) {
  const std::string dir = *home_ / GetParam().name;
  std::filesystem::create_directories(dir);
  const std::string file = GetParam().make(dir);
  ASSERT_FALSE(file.empty());
  const int32_t frames = std::stoi("0" + VideoFixtures::Probe(file)["nb_read_frames"]);
  ASSERT_GT(frames, 10);
  Open(file);
  EXPECT_EQ(VI::FFrames, frames);
  EXPECT_EQ(CameraPath::mfr, frames);
  EXPECT_EQ(form_->MovieGauge->MaxValue(), frames);
  EXPECT_EQ(VI::FDuration, int64_t(frames) * 40000);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  const std::vector<std::string> reference = VideoFixtures::SequentialFrames(file, 64, 48);
  ASSERT_EQ(reference.size(), size_t(frames));
  VI::ReadAndDrawFrame(frames);
  EXPECT_EQ(VI::FCurrentPTS, (frames - 1) * 40000);
  EXPECT_TRUE(VideoFixtures::Pixels(VI::FrameBitmap) == reference.back());
  VI::ReadAndDrawFrame(2);
  EXPECT_EQ(VI::FCurrentPTS, 40000);
  EXPECT_TRUE(VideoFixtures::Pixels(VI::FrameBitmap) == reference[1]);
  VI::ReadAndDrawFrame(1);
  EXPECT_EQ(VI::FCurrentPTS, 0);
  EXPECT_TRUE(VideoFixtures::Pixels(VI::FrameBitmap) == reference[0]);
}

// The second half of a transport stream: it starts between key frames.
std::string CutTransportStream(const std::string& dir) {
  const std::string whole = MakeMovie(dir + "/whole.ts", {"-frames:v", "47", "-c:v", "libx264", "-preset", "ultrafast",
                                                          "-g", "8", "-bf", "2", "-output_ts_offset", "95442"});
  if (whole.empty()) return "";
  const std::string bytes = TestSupport::ReadRaw(whole);
  const size_t half = bytes.size() / 2 / 188 * 188;
  TestSupport::WriteRaw(dir + "/cut.ts", bytes.substr(half));
  return dir + "/cut.ts";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FrameCountToTheLastFrame,
    ::testing::Values(
        // The program stream states 1.88 s for 50 frames: its last frames carry no time stamp.
        LastFrameCase{"MpegProgramStreamStartingLate",
                      [](const std::string& dir) {
                        return MakeMovie(dir + "/late.mpg", {"-frames:v", "50", "-c:v", "mpeg2video", "-bf", "2",
                                                             "-output_ts_offset", "0.54"});
                      }},
        // A shorter multiplexing delay: 1.88 s stated for 50 frames.
        LastFrameCase{"MpegProgramStreamWithAShortMuxDelay",
                      [](const std::string& dir) {
                        return MakeMovie(dir + "/delay.mpg",
                                         {"-frames:v", "50", "-c:v", "mpeg2video", "-bf", "2", "-muxdelay", "0.3"});
                      }},
        // The 33-bit clock of a transport stream wraps a third of a second after its start.
        LastFrameCase{"TransportStreamAcrossTheClockWrap",
                      [](const std::string& dir) {
                        return MakeMovie(dir + "/wrap.ts", {"-frames:v", "47", "-c:v", "libx264", "-preset",
                                                            "ultrafast", "-g", "8", "-bf", "2", "-output_ts_offset",
                                                            "95442"});
                      }},
        LastFrameCase{"TransportStreamCutInTheMiddle", CutTransportStream}),
    [](const auto& row) { return std::string(row.param.name); });

// A movie of frames too large for the program is refused before any frame is decoded, with the
// picture-size message, and nothing of it stays open.
TEST_F(VideoInputTest, FramesTooLargeAreRefusedBeforeDecoding) {
  InteractiveTexts[138] = "This source image is too large";
  InteractiveTexts[139] = "to process in 32bit";
  InteractiveTexts[140] = "Please use a smaller picture.";
  const std::string file = MakeMovie(*home_ / "huge.avi", {"-t", "0.04", "-vf", "scale=6000:6000", "-c:v", "mjpeg"});
  ASSERT_FALSE(file.empty());
  Open(file);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  // 6000 x 4 / 1000 x 6000 / 1024 = 140.6 MB.
  EXPECT_EQ(recorder_->Messages[0].text,
            "This source image is too large (141 MB) to process in 32bit   \rPlease use a smaller picture.   ");
  EXPECT_FALSE(VI::FFDecoder->FileLoaded());
  EXPECT_TRUE(VI::moviefile.empty());
  EXPECT_FALSE(Logged("FFPlayerFileOpen"));
  EXPECT_EQ(VI::FrameBitmap.Width(), 0);
  EXPECT_FALSE(form_->FirstFrameBar->Enabled());
}

TEST_F(VideoInputTest, CounterToTimeTextAndThePanelFit) {
  EXPECT_EQ(VI::CounterToTimeText(0), "00:00,000");
  EXPECT_EQ(VI::CounterToTimeText(61234567), "01:01,234");
  EXPECT_EQ(VI::CounterToTimeText(3600000000LL + 5000), "00:00,005");  // minutes taken mod 60
  EXPECT_EQ(VI::CounterToTimeText(Video::NoTimeValue), "00:00,000");
  // 1920 x 800 is wider than 508 : 262: full width, height Round(800 / 1920 x 508) = 212, centred
  // on a 600 wide panel at 10: left (600 - 508) div 2 + 10 = 56.
  VI::wmov = 1920;
  VI::hmov = 800;
  const TRect r = VI::FitPlayerPanel(508, 278, 16, 10, 600);
  EXPECT_EQ(r.Left, 56);
  EXPECT_EQ(r.Width(), 508);
  EXPECT_EQ(r.Height(), 212);
}

// A simulation from movie frame 10 shows the frames a movie run encodes, each through the camera of
// its own movie frame: frames 10 to 14 for a run of five, as the encoder pairs them.
TEST_F(VideoInputTest, SimulationPreviewsTheFramesAndCamerasThatAreEncoded) {
  Open(movie_);
  CameraPath::InitPathGrid();
  CameraPath::AppendKeyPoint(40, CameraPath::TClickPoint{50, 50, 200, 0.5f, 0.5f});
  form_->PathImg->Picture = TBitmap32(320, 240);
  CameraPath::PathFrameBitmap = TBitmap32(320, 240);
  form_->CBSmooth->SetChecked(false);
  form_->FirstFrameBar->SetPosition(10);
  form_->MovieCountBar->SetPosition(5);
  form_->LogBook->ClearLines();
  VI::SimulateFrames(nullptr);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // The linear zoom from 100 at frame 1 to 200 at frame 40: 100 + 100 (k - 1) / 39 at frame k.
  std::vector<std::string> simulated;
  for (const std::string& line : form_->LogBook->Lines())
    if (line.find("vidw=") != std::string::npos) simulated.push_back(line.substr(line.find("frame=")));
  std::vector<std::string> expected;
  for (int k = 10; k <= 14; ++k)
    expected.push_back(Format("frame=%d frames[0,frame]=%f", k, double(float(100 + 100.0 * (k - 1) / 39))));
  EXPECT_EQ(simulated, expected);
  // The last frame shown is the one the encoder shows for movie frame 14.
  EXPECT_TRUE(SameAsSequence(VI::FrameBitmap, 13));
  EXPECT_EQ(form_->MovieGauge->Progress(), 14);
}

TEST_F(VideoInputTest, SimulationNeedsTwoKeyPointsAndAMovie) {
  VI::SimulateFrames(nullptr);
  EXPECT_EQ(recorder_->LastText(), "There is nothing to process!   ");
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtInformation);
  EXPECT_FALSE(VI::SimulationRunning);
}

// A key-point table the simulation refuses: the message names the code, the key point and the value
// that failed.
struct PathErrorCase {
  const char* name;
  std::vector<std::vector<const char*>> rows;
  const char* tail;  // after "Error code: "
};
class PathErrorMessage : public VideoInputTest, public ::testing::WithParamInterface<PathErrorCase> {};

TEST_P(PathErrorMessage, NamesTheLineAndTheValue) {
  InteractiveTexts[367] = "Some values in the table are incorrect.";
  InteractiveTexts[368] = "Please check if the values are correct.";
  CameraPath::InitPathGrid();
  const auto& rows = GetParam().rows;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) CameraPath::KeyPoints.SetCell(int32_t(c) + 1, int32_t(r) + 1, rows[r][c]);
  CameraPath::ipad = int32_t(rows.size());
  CameraPath::mfr = 100;
  VI::FFrames = 100;
  VI::SimulateFrames(nullptr);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text,
            std::string("Some values in the table are incorrect.\rPlease check if the values are correct.\rError code: ") +
                GetParam().tail);
  EXPECT_FALSE(VI::SimulationRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PathErrorMessage,
    ::testing::Values(
        PathErrorCase{"NotANumber", {{"1", "50", "50", "100"}, {"20", "5O", "50", "100"}}, "13 (line 2: \"5O\")"},
        PathErrorCase{"EmptyCell", {{"1", "50", "50", "100"}, {"20", "50", "50", ""}}, "13 (line 2: \"\")"},
        PathErrorCase{"FrameOrder",
                      {{"1", "50", "50", "100"}, {"60", "50", "50", "100"}, {"50", "50", "50", "100"}},
                      "7 (line 3: \"50\")"},
        PathErrorCase{"ZoomTooDeep", {{"1", "50", "50", "100"}, {"20", "50", "50", "100000000"}},
                      "12 (line 2: \"100000000\")"},
        PathErrorCase{"FirstFrameNotOne", {{"5", "50", "50", "100"}, {"20", "50", "50", "100"}},
                      "10 (line 1: \"5\")"}),
    [](const auto& row) { return std::string(row.param.name); });

// A simulation over the movie; a click on the simulate button while it runs stops it and the
// buttons come back.
TEST_F(VideoInputTest, ClickingSimulateDuringTheRunStopsItAndRestoresTheButtons) {
  Open(movie_);
  CameraPath::InitPathGrid();
  CameraPath::AppendKeyPoint(40, CameraPath::TClickPoint{50, 50, 200, 0.5f, 0.5f});
  form_->PathImg->Picture = TBitmap32(320, 240);
  form_->CBSmooth->SetChecked(false);
  int frames = 0;
  bool buttonsDisabledDuringRun = false;
  std::string captionDuringRun;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!VI::SimulationRunning) return;
    ++frames;
    buttonsDisabledDuringRun = !form_->PlayBtn->Enabled() && !form_->StopBtn->Enabled();
    captionDuringRun = form_->SimBtn->Caption();
    if (frames == 3) form_->SimBtn->Click();  // the button now stops the run
  });
  watcher.start(0);
  form_->SimBtn->Click();
  watcher.stop();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_GE(frames, 3);
  EXPECT_TRUE(buttonsDisabledDuringRun);
  EXPECT_EQ(captionDuringRun, "Stop simulation");
  EXPECT_FALSE(VI::SimulationRunning);
  EXPECT_TRUE(form_->PlayBtn->Enabled());
  EXPECT_TRUE(form_->PauseBtn->Enabled());
  EXPECT_TRUE(form_->StopBtn->Enabled());
  EXPECT_EQ(form_->SimBtn->Caption(), "Simulate movie");
  EXPECT_TRUE(form_->Movie32->Visible());
  EXPECT_EQ(form_->ShowTypeCombo->ItemIndex(), 2);
  // Stopped after a few frames, far from the 49 frames of the whole run.
  EXPECT_LT(VI::FCurrentPTS, 20 * 40000);
}

// A run frees the player's decoder: a playing movie pauses, with Play shown, and Play goes on from
// the frame it stopped at.
TEST_F(VideoInputTest, ARunFreesThePlayerAndPlayGoesOnFromItsFrame) {
  Open(movie_);
  VI::PlayMovie(nullptr);
  TestSupport::PumpUntil([] { return VI::FFPlayer->Position() > 0; });
  VI::ReleasePlayers();
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psPause);
  EXPECT_TRUE(form_->PlayBtn->Visible());
  EXPECT_FALSE(form_->PauseBtn->Visible());
  EXPECT_FALSE(VI::PlayerStopped);
  const int64_t at = VI::FFPlayer->Position();
  ASSERT_GT(at, 0);
  const auto& frames = VideoFixtures::SharedColourMovie().Frames;
  const size_t k = size_t(at / 40000);
  ASSERT_LT(k, frames.size());
  VI::PlayMovie(nullptr);
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(VI::FFPlayer->Position(), at);
  EXPECT_TRUE(VideoFixtures::Pixels(VI::FFPlayer->Picture) == VideoFixtures::Pixels(frames[k]));
  VI::PauseMovie(nullptr);
}

// Play runs the movie to its end, where it waits paused at its start; Stop and Play open it again.
TEST_F(VideoInputTest, PlayerRunsToTheEndAndWaitsAtTheStart) {
  const std::string shortMovie = *home_ / "short.mp4";
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4",
                                    "-c:v", "libx264", "-preset", "ultrafast", QString::fromStdString(shortMovie)},
                         &ok);
  ASSERT_TRUE(ok);
  Open(shortMovie);
  std::vector<Video::TPlayerState> states;
  VI::FFPlayer->OnState = [&](TObject* s, Video::TPlayerState st) {
    states.push_back(st);
    VI::FFPlayerState(s, st);
  };
  VI::PlayMovie(nullptr);
  EXPECT_FALSE(form_->PlayBtn->Visible());
  EXPECT_TRUE(form_->PauseBtn->Visible());
  TestSupport::PumpUntil([&] {
    return std::find(states.begin(), states.end(), Video::TPlayerState::psEnd) != states.end() &&
           form_->PlayBtn->Visible() && form_->TimingLbl->Caption() == "00:00,000";
  });
  ASSERT_FALSE(states.empty());
  EXPECT_NE(std::find(states.begin(), states.end(), Video::TPlayerState::psEnd), states.end());
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psPause);
  EXPECT_EQ(VI::FFPlayer->Position(), 0);
  EXPECT_EQ(form_->TimingLbl->Caption(), "00:00,000");
  EXPECT_TRUE(form_->PlayBtn->Visible());
  EXPECT_FALSE(form_->PauseBtn->Visible());

  VI::StopMovie(nullptr);
  EXPECT_TRUE(VI::PlayerStopped);
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psStop);
  EXPECT_TRUE(form_->PlayBtn->Visible());
  VI::PlayMovie(nullptr);
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psPlay);
  EXPECT_EQ(VI::FFPlayer->FileName(), shortMovie);
  VI::PauseMovie(nullptr);
  EXPECT_FALSE(VI::PlayerStopped);
  EXPECT_EQ(VI::FFPlayer->State(), Video::TPlayerState::psPause);
}

// A movie whose sound runs 0.3 s past its 7.6 s of video: the page shows the video's length, and on
// its last frame the gauge stands at that frame, not at 95 % of the file. The time label shows one
// format, whether a frame was decoded or simulated.
TEST_F(VideoInputTest, TheGaugeAndTheLengthAreTheVideosNotTheSoundTracks) {
  const std::string movie = home_->Path() + "/longer-sound.mp4";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x48:r=25:d=7.6", "-f", "lavfi",
                          "-i", "sine=frequency=440:sample_rate=44100:duration=7.9", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", QString::fromStdString(movie)},
                         &made);
  ASSERT_TRUE(made);
  recorder_->FileAnswers.push_back(movie);
  VI::OpenMovie(nullptr);
  TestSupport::PumpUntil([this] { return form_->FirstFrameBar->Enabled(); });
  ASSERT_TRUE(form_->FirstFrameBar->Enabled()) << recorder_->LastText();
  // The file is as long as its sound.
  bool fileAsLongAsTheSound = false;
  for (const std::string& line : form_->LogBook->Lines())
    fileAsLongAsTheSound = fileAsLongAsTheSound || line.find("File Duration: 00:07,9") != std::string::npos;
  ASSERT_TRUE(fileAsLongAsTheSound);

  EXPECT_EQ(VI::FFrames, 190);
  EXPECT_EQ(form_->MovieGauge->MaxValue(), 190);
  EXPECT_EQ(VI::FDuration, 7600000);
  EXPECT_EQ(form_->DurLbl->Caption(), "00:07,600");

  // Frame 190, at 7.56 s, fills the gauge.
  VI::ReadAndDrawFrame(190);
  EXPECT_EQ(VI::FCurrentPTS, 7560000);
  EXPECT_EQ(form_->MovieGauge->Progress(), 190);
  EXPECT_EQ(form_->TimingLbl->Caption(), "00:07,560");

  // The simulation of the last three frames ends on the same frame, with the time in the same format.
  CameraPath::InitPathGrid();
  CameraPath::AppendKeyPoint(190, CameraPath::TClickPoint{50, 50, 150, 0.5f, 0.5f});
  form_->PathImg->Picture = TBitmap32(64, 48);
  CameraPath::PathFrameBitmap = TBitmap32(64, 48);
  form_->CBSmooth->SetChecked(false);
  form_->FirstFrameBar->SetMax(190);
  form_->FirstFrameBar->SetPosition(188);
  form_->MovieCountBar->SetPosition(3);
  VI::SimulateFrames(nullptr);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(VI::FCurrentPTS, 7560000);
  EXPECT_EQ(form_->TimingLbl->Caption(), "00:07,560");
}

}  // namespace
