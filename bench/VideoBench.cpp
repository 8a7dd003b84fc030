// Decoding and encoding speed of the video layer, beside the ffmpeg command doing the same work.
// Usage: bench_VideoBench [work folder (default /tmp)] [frames to encode per codec (default 60)]
// Makes a 10 s 1920 x 1080 H.264 clip (key frame every 50 frames, B-frames) with the ffmpeg command.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <random>
#include <string>

#include "platform/SysUtils.h"
#include "video_engine/Video.h"

using namespace Video;

namespace {

double RunFfmpeg(const QStringList& args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return double(t.nsecsElapsed()) / 1e9;
}

// A moving pattern: every frame different, as in a mosaic animation.
void DrawFrame(TBitmap32& canvas, int64_t frame) {
  const uint32_t shift = uint32_t(frame) * 8;
  for (int32_t y = 0; y < canvas.Height(); ++y) {
    TColor32* row = canvas.ScanLine(y);
    for (int32_t x = 0; x < canvas.Width(); ++x)
      row[x] = Color32(uint8_t(x + shift), uint8_t(y + shift), uint8_t(((x >> 4) ^ (y >> 4)) * 16 + shift));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const int encodeFrames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  const std::string clip = dir + "/vantrell_bench_1080p.mp4";
  if (!FileExists(clip) &&
      RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-c:v", "libx264", "-preset",
                 "veryfast", "-g", "50", "-bf", "2", "-pix_fmt", "yuv420p", QString::fromStdString(clip)}) < 0)
    return 1;

  // Sequential decode with the copy into a bitmap, as the movie analysis does.
  {
    TFFDecoder dec;
    if (!dec.LoadFile(clip)) {
      std::fprintf(stderr, "%s\n", dec.LastErrMsg().c_str());
      return 1;
    }
    TBitmap32 b;
    QElapsedTimer t;
    t.start();
    int n = 0;
    while (dec.Decode()) {
      dec.CopyToBitmap(b);
      ++n;
    }
    std::printf("decode_sequential_1080p_h264: %.1f frames/s\n", n / (double(t.nsecsElapsed()) / 1e9));
    dec.Seek(0);
    t.restart();
    n = 0;
    while (dec.Decode()) ++n;
    std::printf("decode_sequential_1080p_h264_without_copy: %.1f frames/s\n", n / (double(t.nsecsElapsed()) / 1e9));
    const double cli = RunFfmpeg({"-i", QString::fromStdString(clip), "-pix_fmt", "bgra", "-f", "null", "-"});
    std::printf("ffmpeg_decode_sequential_1080p_h264: %.1f frames/s\n", n / cli);
  }

  // Frame-accurate seeks to random frames (each followed by the next frame, as a frame request does).
  {
    TFFDecoder dec;
    dec.LoadFile(clip);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> frame(0, 248);
    TBitmap32 b;
    const int seeks = 40;
    std::vector<int> targets;
    for (int i = 0; i < seeks; ++i) targets.push_back(frame(rng));
    QElapsedTimer t;
    t.start();
    for (int f : targets) {
      dec.Seek(int64_t(f) * 40000);
      dec.Decode();
      dec.Decode();
      dec.CopyToBitmap(b);
    }
    const double ours = double(t.nsecsElapsed()) / 1e9;
    std::printf("random_seek_1080p_h264: %.1f seeks/s\n", seeks / ours);
    // The ffmpeg command's accurate seek: -ss before the input, one frame out.
    double cli = 0;
    for (int f : targets) {
      const double s = RunFfmpeg({"-ss", QString::number(f * 0.04, 'f', 3), "-i", QString::fromStdString(clip),
                                  "-frames:v", "2", "-pix_fmt", "bgra", "-f", "null", "-"});
      if (s < 0) return 1;
      cli += s;
    }
    std::printf("ffmpeg_random_seek_1080p_h264: %.1f seeks/s (one process per seek)\n", seeks / cli);
  }

  // Encoding of drawn frames at 1920 x 1072, 29.97 frames per second, per codec.
  struct Codec { const char* name; const char* ext; const char* bitRate; };
  const Codec codecs[] = {{"libx264rgb", ".mp4", ""}, {"libxvid", ".avi", " -b:v 0k"},
                          {"prores", ".mov", " -b:v 0k"}, {"flashsv", ".flv", " -b:v 0k"}};
  for (const Codec& c : codecs) {
    TFFEncoder enc;
    TFrameInputAdapter adapter;
    int32_t ended = -2;
    adapter.OnReadFrameCanvas = [&](TObject*, TBitmap32& canvas, const TFrameInfo& info) {
      if (info.FrameNumber >= encodeFrames) return -1;
      DrawFrame(canvas, info.FrameNumber);
      return 0;
    };
    enc.OnTerminate = [&](TObject*, const TTerminateInfo& i) {
      if (i.Exception) std::fprintf(stderr, "%s: %s\n", c.name, i.ExceptionMsg.c_str());
      ended = i.TaskIndex;
    };
    const std::string out = dir + "/vantrell_bench_out" + c.ext;
    const int32_t task = enc.AddTask(adapter.InputName(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 29.97/1 -s 1920x1072");
    if (task < 0 || enc.SetOutput(task, out, std::string("-c:v ") + c.name + " -r 29.97/1 -s 1920x1072" + c.bitRate +
                                                 " -vsync -1") < 0 || !enc.Start(1)) {
      std::fprintf(stderr, "%s: %s\n", c.name, enc.LastErrMsg().c_str());
      continue;
    }
    QElapsedTimer t;
    t.start();
    while (ended != -1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("encode_1920x1072_%s: %.1f frames/s\n", c.name, encodeFrames / (double(t.nsecsElapsed()) / 1e9));
    // The same frames, drawn the same way, through the ffmpeg command's standard input.
    QElapsedTimer tc;
    tc.start();
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1072", "-r", "29.97",
                       "-i", "-", "-c:v", c.name, QString::fromStdString(out)});
    p.waitForStarted();
    TBitmap32 frameBits(1920, 1072);
    for (int f = 0; f < encodeFrames; ++f) {
      DrawFrame(frameBits, f);
      p.write(reinterpret_cast<const char*>(frameBits.Bits()), qint64(frameBits.Width()) * frameBits.Height() * 4);
      while (p.bytesToWrite() > 0) p.waitForBytesWritten(1000);
    }
    p.closeWriteChannel();
    p.waitForFinished(600000);
    const double cli = double(tc.nsecsElapsed()) / 1e9;
    std::printf("ffmpeg_encode_1920x1072_%s: %.1f frames/s\n", c.name, encodeFrames / cli);
    DeleteFile(out);
  }
  return 0;
}
