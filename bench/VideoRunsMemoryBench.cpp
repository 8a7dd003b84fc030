// Memory over many movie runs in one process, as a user makes them one after the other after one
// start of the program, each run's peak resident memory printed (the peak is reset before each
// run) with the resident memory after it:
//   - a run at the large output size in the fresh session,
//   - the runs of a session before the next large one: "Create mosaic" on the movie's first frame, the
//     fly-in's test run and an encoded production fly-in at the animation size, then the same movie
//     mosaic at the output size run again and again,
//   - the large run again after those,
//   - the large run once more while a player (as the Player page has it) holds the video the large
//     run before wrote, after playing part of it.
// Usage: bench_VideoRunsMemoryBench <pictures folder> <work folder> [runs (default 10)]
//                                   [movie size (default 720x400)] [output size (default 1280x720)]
//                                   [seconds of movie (default 4)] [large output size (default 3840x2160)]
//                                   [animation size (default 1920x1080)]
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
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/Video.h"
#include "video_engine/VideoEngine.h"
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
  return Format("heap in use %.0f MB, free but held %.0f MB, own mappings %.0f MB; pictures %.0f MB",
                m.uordblks / 1048576.0, m.fordblks / 1048576.0, m.hblkhd / 1048576.0, PixelBytesInUse() / 1048576.0);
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
    std::fprintf(stderr, "usage: %s <pictures folder> <work folder> [runs] [movie WxH] [output WxH] [seconds] [large WxH]\n",
                 argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();
  const std::string pictures = ExcludeTrailingPathDelimiter(argv[1]);
  const std::string work = ExcludeTrailingPathDelimiter(argv[2]);
  const int32_t runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  int32_t movieW = 720, movieH = 400, outW = 1280, outH = 720, largeW = 3840, largeH = 2160;
  int32_t animW = 1920, animH = 1080;
  if ((argc > 4 && !ParseSize(argv[4], movieW, movieH)) || (argc > 5 && !ParseSize(argv[5], outW, outH)) ||
      (argc > 7 && !ParseSize(argv[7], largeW, largeH)) || (argc > 8 && !ParseSize(argv[8], animW, animH))) {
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
  // One run at width x height; its peak, or a negative figure when it did not start.
  auto run = [&](const std::string& name, int32_t width, int32_t height, const std::string& output) -> double {
    window.ZoomInAndOut(width, height);
    ResetPeak();
    dialogs->FileAnswers.push_back(output);
    dialogs->Answers.push_back(mrYes);  // the question about a large output size
    const auto start = Clock::now();
    VideoOutput::StartDecoding(nullptr);
    if (VideoOutput::nframe <= 0 || !VideoOutput::FFEncoder->Running()) {
      std::fprintf(stderr, "%s did not start: %s\n", name.c_str(), dialogs->LastText().c_str());
      return -1;
    }
    while (VideoOutput::FFEncoder->Running()) Pump(20);
    Pump(50);
    const double peak = PeakMemoryMB();
    std::printf("%s (%d x %d, %d frames): peak %.0f MB, resident after %.0f MB (%s), %.1f s\n", name.c_str(),
                int(width), int(height), int(VideoOutput::nframe), peak, ResidentMB(), HeapText().c_str(),
                Seconds(start, Clock::now()));
    std::fflush(stdout);
    return peak;
  };

  const std::string large = work + "/runs_large.mp4";
  const double fresh = run("large_run_in_a_fresh_session", largeW, largeH, large);
  if (fresh < 0) return 1;

  // "Create mosaic" on the movie's first frame, its fly-in as a test run and encoded, at the animation size.
  {
    VideoInput::ReadAndDrawFrame(1);
    SourceBitmap = VideoInput::FrameBitmap;
    WorkBitmap = SourceBitmap;
    form.vidw = animW;
    form.vidh = animH;
    VideoEngine::SetMosaicGeometry();
    ResetPeak();
    auto start = Clock::now();
    VideoEngine::CreateMosaic();
    if (!form.MosaicReady) {
      std::fprintf(stderr, "the mosaic was not made\n");
      return 1;
    }
    std::printf("mosaic (%d x %d cells, %d x %d): peak %.0f MB, resident after %.0f MB (%s), %.1f s\n", int(XCells),
                int(YCells), int(xpix), int(ypix), PeakMemoryMB(), ResidentMB(), HeapText().c_str(),
                Seconds(start, Clock::now()));
    form.RBProduction->SetChecked(true);
    form.VidBar->SetPosition(2);
    form.SWTestRun->SetState(TToggleSwitchState::tssOn);
    Animations::TestPanelWidth = 900;
    Animations::TestPanelHeight = 500;
    ResetPeak();
    start = Clock::now();
    Animations::RenderTestAnimation();
    std::printf("animation_test_run (%d frames in %s): peak %.0f MB, resident after %.0f MB (%s), %.1f s\n",
                form.TestView->Count(), Animations::TestFramesFolder().c_str(), PeakMemoryMB(), ResidentMB(),
                HeapText().c_str(), Seconds(start, Clock::now()));
    form.SWTestRun->SetState(TToggleSwitchState::tssOff);
    ResetPeak();
    start = Clock::now();
    dialogs->FileAnswers.push_back(work + "/runs_animation.mp4");
    dialogs->Answers.push_back(mrYes);
    if (!Animations::StartAnimationEncoding()) {
      std::fprintf(stderr, "the animation did not start: %s\n", dialogs->LastText().c_str());
      return 1;
    }
    while (VideoOutput::FFEncoder->Running()) Pump(20);
    Pump(50);
    std::printf("animation (%d x %d, %d frames): peak %.0f MB, resident after %.0f MB (%s), %.1f s\n", int(form.vidw),
                int(form.vidh), int(VideoOutput::nframe), PeakMemoryMB(), ResidentMB(), HeapText().c_str(),
                Seconds(start, Clock::now()));
    std::fflush(stdout);
  }
  std::vector<double> peaks;
  for (int32_t r = 1; r <= runs; ++r) {
    peaks.push_back(run(Format("run_%d", int(r)), outW, outH, work + "/runs_mosaic.mp4"));
    if (peaks.back() < 0) return 1;
  }
  if (peaks.size() >= 2) std::printf("last_run_against_the_second: %+.0f MB\n", peaks.back() - peaks[1]);
  const double afterRuns = run("large_run_after_earlier_runs", largeW, largeH, large);
  if (afterRuns < 0) return 1;

  // The Player page: the large video played for a while and paused, its picture in the page's view.
  Video::TFFPlayer player;
  TBitmap32 shown;
  player.PictureKeptElsewhere = true;  // as the Player page has it: its view holds the frame shown
  player.OnPicture = [&](TObject*) { shown = player.Picture; };
  if (!player.TryOpen(VideoOutput::LastVideoFile, nullptr, false)) {
    std::fprintf(stderr, "the player could not open %s\n", VideoOutput::LastVideoFile.c_str());
    return 1;
  }
  for (int i = 0; i < 500 && player.Position() < 2000000 && player.State() == Video::TPlayerState::psPlay; ++i)
    Pump(20);
  player.Pause();
  std::printf("player: %s paused at %.2f s, resident %.0f MB\n", player.FileName().c_str(), player.Position() / 1e6,
              ResidentMB());
  const double whilePlayerHolds = run("large_run_while_the_player_holds_the_last", largeW, largeH, large);
  if (whilePlayerHolds < 0) return 1;
  std::printf("large runs: fresh %.0f MB, after earlier runs %.0f MB, while the player holds one %.0f MB\n", fresh,
              afterRuns, whilePlayerHolds);
  VideoOutput::FreeComponents();
  VideoInput::FreeComponents();
  InstallVideoForm(nullptr);
  return 0;
}
