// Small movies made by the ffmpeg command for the tests, and ffprobe's answers about a file.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "video_engine/Video.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"

namespace VideoFixtures {

// Runs a program of the FFmpeg suite; its standard output when it ends with 0, else "" and ok false.
// It is started through the test program's runner, never forked from this threaded process.
inline std::string RunTool(const char* program, const QStringList& args, bool* ok = nullptr) {
  std::vector<std::string> command{program};
  for (const QString& arg : args) command.push_back(arg.toStdString());
  std::string out;
  const bool done = TestSupport::RunProgram(command, &out);
  if (ok != nullptr) *ok = done;
  return done ? out : std::string();
}

// The colour of frame k of the colour movie: every frame of the 50 a different one.
inline TColor32 FrameColour(int k) {
  return Color32(uint8_t((k * 37 + 20) % 256), uint8_t((k * 91 + 60) % 256), uint8_t((k * 53 + 100) % 256));
}

// A 320 x 240 H.264 movie of 2 s at 25 frames per second, a key frame every 12 frames and two
// B-frames between references, each frame filled with FrameColour(k). extraArgs go before the name.
// A change of this movie needs a new name for its cached copy (CachedColourMovie).
inline bool MakeColourMovie(const std::string& path, const QStringList& extraArgs = {}) {
  // geq draws the colour of frame N; the expressions repeat FrameColour.
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=2",
                   "-vf",
                   "format=rgb24,geq=r='mod(N*37+20,256)':g='mod(N*91+60,256)':b='mod(N*53+100,256)',format=yuv420p",
                   "-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
                   "keyint=12:min-keyint=12:scenecut=0:bframes=2:b-adapt=0", "-qp", "4"};
  args += extraArgs;
  args << QString::fromStdString(path);
  bool ok = false;
  RunTool("ffmpeg", args, &ok);
  return ok;
}

// The colour movie is made once per build, beside the test programs: every test runs in a process of
// its own, and making the movie takes longer than most tests. A half-written file is never seen (it
// is written under another name and renamed).
inline bool CachedColourMovie(const std::string& path) {
  const QString folder = QCoreApplication::applicationDirPath() + "/test-cache";
  const QString name = folder + "/colours-320x240-50", cached = name + ".mp4";
  if (!QFile::exists(cached)) {
    QDir().mkpath(folder);
    const QString part = name + "-part" + QString::number(QCoreApplication::applicationPid()) + ".mp4";
    if (!MakeColourMovie(part.toStdString()) || !QFile::rename(part, cached)) QFile::remove(part);
    if (!QFile::exists(cached)) return MakeColourMovie(path);
  }
  QFile::remove(QString::fromStdString(path));
  return QFile::copy(cached, QString::fromStdString(path));
}

// The colour movie in a folder of this test program (under the temporary folder the program started
// with, so it outlives every test's own temporary home), and its 50 frames as the decoder gives them
// one after another.
struct ColourMovie {
  std::string Path;
  std::vector<TBitmap32> Frames;
};
inline const ColourMovie& SharedColourMovie() {
  static QTemporaryDir dir(QString::fromStdString(TestSupport::StartTempFolder()) + "/vantrell-movies-XXXXXX");
  static const ColourMovie movie = [] {
    ColourMovie m;
    m.Path = dir.path().toStdString() + "/colours.mp4";
    if (!CachedColourMovie(m.Path)) return m;
    Video::TFFDecoder dec;
    if (!dec.LoadFile(m.Path)) return m;
    for (TBitmap32 b; dec.Decode();) {
      dec.CopyToBitmap(b);
      m.Frames.push_back(b);
    }
    return m;
  }();
  return movie;
}

// The frames of a width x height movie as FFmpeg decodes the file from its start to its end, as
// BGRA rows, and a picture's pixels in the same form.
inline std::vector<std::string> SequentialFrames(const std::string& movie, int width, int height) {
  bool ok = false;
  const std::string raw = RunTool(
      "ffmpeg", {"-v", "error", "-i", QString::fromStdString(movie), "-f", "rawvideo", "-pix_fmt", "bgra", "-"}, &ok);
  std::vector<std::string> frames;
  const size_t size = size_t(width) * size_t(height) * 4;
  for (size_t at = 0; ok && at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
  return frames;
}
inline std::string Pixels(const TBitmap32& b) {
  return std::string(reinterpret_cast<const char*>(b.Bits()), size_t(b.Width()) * size_t(b.Height()) * 4);
}

// ffprobe's facts about the first video stream ("codec_name", "profile", "codec_tag_string",
// "width", "height", "r_frame_rate", "nb_read_frames", ...), counting the frames.
inline std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string out = RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                              "-show_entries",
                                              "stream=codec_name,profile,codec_tag_string,width,height,r_frame_rate,"
                                              "avg_frame_rate,nb_read_frames,pix_fmt",
                                              "-of", "default=noprint_wrappers=1", QString::fromStdString(path)});
  std::map<std::string, std::string> facts;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return facts;
}

// The presentation times in milliseconds of the video packets, as ffprobe reads them.
inline std::string PacketTimesMs(const std::string& path) {
  return RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                             "csv=p=0", QString::fromStdString(path)});
}

// Largest difference of the colour channels.
inline int ColourDistance(TColor32 a, TColor32 b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return std::max({d(RedComponent(a), RedComponent(b)), d(GreenComponent(a), GreenComponent(b)),
                   d(BlueComponent(a), BlueComponent(b))});
}

// The player's answers to the movies opened so far (opened or failed), as the movie input's handlers
// log them.
inline size_t PlayerOpenAnswers() {
  size_t n = 0;
  if (VideoForm1 == nullptr) return n;
  for (const std::string& line : VideoForm1->LogBook->Lines())
    n += line.find("FFPlayerFileOpen") != std::string::npos || line.find("FFPlayerOpenFailed: ") != std::string::npos;
  return n;
}

// Opens the movie as the open command does, the dialog answering with file, and waits until the
// player's answer has been handled. A file that the command refuses before the player gets none.
inline void OpenMovieAndWait(TDialogRecorder& recorder, const std::string& file) {
  const size_t answers = PlayerOpenAnswers();
  recorder.FileAnswers.push_back(file);
  VideoInput::OpenMovie(nullptr);
  if (!VideoInput::moviefile.empty()) TestSupport::PumpUntil([&] { return PlayerOpenAnswers() > answers; });
  QCoreApplication::processEvents();  // the player's state, posted after its answer
}

}  // namespace VideoFixtures
