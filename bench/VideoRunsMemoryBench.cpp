// Memory over many movie runs in one process, as a user makes them one after the other after one
// start of the program: the same movie mosaic run again and again, each run's peak resident memory
// printed (the peak is reset before each run), and the resident memory between runs.
// Usage: bench_VideoRunsMemoryBench <pictures folder> <work folder> [runs (default 10)]
//                                   [movie size (default 720x400)] [output size (default 1280x720)]
//                                   [seconds of movie (default 4)]
// The library is made once into <work folder>/libraries from 150 x 150 copies of the pictures; the
// movie (H.264, 25 frames per second) is made once as <work folder>/movie_<size>.mp4.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/VideoBenchWindow.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

using BenchLibrary::Clock;
using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Seconds;

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// What the C library's allocator holds: in use, free but kept (in all its arenas), and mapped on its own.
std::string HeapText() {
  const struct mallinfo2 m = mallinfo2();
  return Format("heap in use %.0f MB, free but held %.0f MB, own mappings %.0f MB", m.uordblks / 1048576.0,
                m.fordblks / 1048576.0, m.hblkhd / 1048576.0);
}

// Starts a new peak from the present resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool ParseSize(const char* text, int32_t& w, int32_t& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <pictures folder> <work folder> [runs] [movie WxH] [output WxH] [seconds]\n", argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();
  const std::string pictures = ExcludeTrailingPathDelimiter(argv[1]);
  const std::string work = ExcludeTrailingPathDelimiter(argv[2]);
  const int32_t runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  int32_t movieW = 720, movieH = 400, outW = 1280, outH = 720;
  if ((argc > 4 && !ParseSize(argv[4], movieW, movieH)) || (argc > 5 && !ParseSize(argv[5], outW, outH))) {
    std::fprintf(stderr, "sizes are written as 720x400\n");
    return 2;
  }
  const int32_t seconds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 4;
  ForceDirectories(work);

  BenchLibrary::TVideoBenchWindow window(work);
  TVideoFormBase& form = window.Form;
  const auto& dialogs = window.Dialogs;

  if (!BenchLibrary::MakeOrLoadLibrary(pictures, "RunsBench150", true, work + "/tiles_resized") ||
      !LibraryIO::LibraryInit() || !LibraryIO::LoadLibraryData() || LibraryIO::TileCount < 1) {
    std::fprintf(stderr, "the library could not be made or loaded\n");
    return 1;
  }
  const std::string size = Format("%dx%d", int(movieW), int(movieH));
  const std::string movie = work + "/movie_" + size + "_" + std::to_string(seconds) + "s.mp4";
  if (!FileExists(movie) &&
      std::system(("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + size + ":rate=25:duration=" +
                   std::to_string(seconds) + "' -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p '" + movie + "'")
                      .c_str()) != 0) {
    std::fprintf(stderr, "the movie could not be made\n");
    return 1;
  }

  VideoInput::CreateComponents();
  VideoOutput::CreateComponents();
  VideoOutput::FFFIA->OnReadFrameCanvas = VideoOutput::FIAReadFrameCanvas;
  MovieMosaic::ConnectEncoder();
  dialogs->FileAnswers.push_back(movie);
  VideoInput::OpenMovie(nullptr);
  for (int i = 0; i < 500 && CameraPath::mfr == 0; ++i) Pump(20);
  if (CameraPath::mfr == 0) {
    std::fprintf(stderr, "the movie could not be opened\n");
    return 1;
  }
  std::printf("movie: %s, %d frames of %d x %d; output %d x %d\n", movie.c_str(), CameraPath::mfr, VideoInput::wmov,
              VideoInput::hmov, int(outW), int(outH));

  window.ZoomInAndOut(outW, outH);
  form.AmountBar->SetPosition(40);
  form.MethodCombo->SetItemIndex(1);
  form.CodecCombo->SetItemIndex(0);
  form.FPSMovie->SetItemIndex(1);
  form.FirstFrameBar->SetPosition(1);
  form.MovieCountBar->SetMax(CameraPath::mfr);
  form.MovieCountBar->SetPosition(CameraPath::mfr);

  std::printf("resident_before_the_runs: %.0f MB\n", ResidentMB());
  std::vector<double> peaks;
  for (int32_t run = 1; run <= runs; ++run) {
    ResetPeak();
    dialogs->FileAnswers.push_back(work + "/runs_mosaic.mp4");
    dialogs->Answers.push_back(mrYes);  // the question about a large output size
    const auto start = Clock::now();
    VideoOutput::StartDecoding(nullptr);
    if (VideoOutput::nframe <= 0 || !VideoOutput::FFEncoder->Running()) {
      std::fprintf(stderr, "run %d did not start: %s\n", int(run), dialogs->LastText().c_str());
      return 1;
    }
    while (VideoOutput::FFEncoder->Running()) Pump(20);
    Pump(50);
    peaks.push_back(PeakMemoryMB());
    std::printf("run_%d: peak %.0f MB, resident after %.0f MB (%s), %.1f s\n", int(run), peaks.back(), ResidentMB(),
                HeapText().c_str(), Seconds(start, Clock::now()));
    std::fflush(stdout);
  }
  if (peaks.size() >= 2)
    std::printf("last_run_against_the_second: %+.0f MB\n", peaks.back() - peaks[1]);
  VideoOutput::FreeComponents();
  VideoInput::FreeComponents();
  InstallVideoForm(nullptr);
  return 0;
}
