// A movie mosaic end to end: a 10 s 1920 x 1080 movie at 25 frames per second, analysed against a
// library and encoded along a camera path that zooms in and out, as "Create movie" runs it. Prints the
// wall and processor time of the analysis and of the encoding beside those of FFmpeg alone on the
// same work (a plain decode of the movie, a re-encode of our output with the same x264 settings), the
// ratios of both, the peak memory, and saves a few output frames as PNG beside the video.
// Usage: bench_VideoMovieBench <pictures folder | photos> <work folder> [cells across (default 48)]
//                              [resized copies 0|1 (default 1)] [codec 0..3 (default 0)]
//                              [movie: photos (default) | synthetic | a movie file]
// "photos": the tiles, or the movie, that bench/make-photo-data.sh makes from photographs (once, into
// its cache folder); "synthetic": a generated test pattern, <work folder>/movie_1080p.mp4 (made once).
// The library's files go to <work folder>/libraries (made once, then loaded); with resized copies
// the library is made from 150 x 150 copies in <work folder>/tiles_resized (photos_resized for the
// photographs; made once). The result is <work folder>/movie_mosaic.<codec extension>.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/VideoBenchWindow.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Parallel.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

using BenchLibrary::Clock;
using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Pump;
using BenchLibrary::Seconds;

using BenchLibrary::CpuSeconds;

bool Run(const char* program, const std::vector<std::string>& args) {
  std::string command = program;
  for (const auto& a : args) command += " '" + a + "'";
  return std::system(command.c_str()) == 0;
}

// Runs an ffmpeg command under /usr/bin/time: its wall time in seconds, its peak memory in MB and
// its processor time in seconds; false when it failed.
bool TimeFfmpeg(const std::vector<std::string>& args, const std::string& work, double& seconds, double& peakMB,
                double& cpu) {
  const std::string report = work + "/ffmpeg_time.txt";
  std::vector<std::string> all = {"-f", "%e %M %U %S", "-o", report, "ffmpeg"};
  all.insert(all.end(), args.begin(), args.end());
  if (!Run("/usr/bin/time", all)) return false;
  std::ifstream in(report);
  double kb = 0, user = 0, system = 0;
  if (!(in >> seconds >> kb >> user >> system)) return false;
  peakMB = kb / 1024.0;
  cpu = user + system;
  return true;
}

void PrintMachine() {
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  std::ifstream load("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (load >> one >> five >> fifteen) std::printf("load_average: %.2f %.2f %.2f\n", one, five, fifteen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <pictures folder | photos> <work folder> [cells across] [resized 0|1] [codec 0..3] "
                 "[movie: photos | synthetic | file]\n",
                 argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();
  const std::string work = ExcludeTrailingPathDelimiter(argv[2]);
  const int32_t across = argc > 3 ? std::atoi(argv[3]) : 48;
  const bool resized = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  const int32_t codec = argc > 5 ? std::clamp(std::atoi(argv[5]), 0, 3) : 0;
  const std::string movieChoice = argc > 6 ? argv[6] : "photos";
  const bool photoTiles = std::string(argv[1]) == "photos";
  BenchLibrary::TPhotoData photos;
  if (photoTiles || movieChoice == "photos") {
    photos = BenchLibrary::PhotoData();
    if (photos.Tiles.empty()) {
      std::fprintf(stderr, "the photographs could not be fetched or prepared\n");
      return 1;
    }
  }
  const std::string pictures = photoTiles ? photos.Tiles : ExcludeTrailingPathDelimiter(argv[1]);
  ForceDirectories(work);
  PrintMachine();
  std::printf("tiles: %s\n", pictures.c_str());

  BenchLibrary::TVideoBenchWindow window(work);
  TVideoFormBase& form = window.Form;
  const auto& dialogs = window.Dialogs;

  auto start = Clock::now();
  const std::string library = std::string(photoTiles ? "PhotoMovieBench" : "MovieBench") + (resized ? "150" : "");
  if (!BenchLibrary::MakeOrLoadLibrary(pictures, library, resized,
                                       work + (photoTiles ? "/photos_resized" : "/tiles_resized")) ||
      !LibraryIO::LibraryInit() || !LibraryIO::LoadLibraryData() || LibraryIO::TileCount < 1) {
    std::fprintf(stderr, "the library could not be made or loaded\n");
    return 1;
  }
  std::printf("library: %d tiles in %.2f s\n", LibraryIO::TileCount, Seconds(start, Clock::now()));

  const std::string movie = movieChoice == "photos"      ? photos.Movie
                            : movieChoice == "synthetic" ? work + "/movie_1080p.mp4"
                                                         : movieChoice;
  std::printf("movie_file: %s\n", movie.c_str());
  if (movieChoice == "synthetic" && !FileExists(movie) &&
      !Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-c:v",
                      "libx264", "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p", movie})) {
    std::fprintf(stderr, "the movie could not be made\n");
    return 1;
  }

  VideoInput::CreateComponents();
  VideoOutput::CreateComponents();
  VideoOutput::FFFIA->OnReadFrameCanvas = VideoOutput::FIAReadFrameCanvas;
  dialogs->FileAnswers.push_back(movie);
  VideoInput::OpenMovie(nullptr);
  for (int i = 0; i < 200 && CameraPath::mfr == 0; ++i) Pump(20);
  if (CameraPath::mfr == 0) {
    std::fprintf(stderr, "the movie could not be opened\n");
    return 1;
  }
  std::printf("movie: %d frames of %d x %d at %.2f/s\n", CameraPath::mfr, VideoInput::wmov, VideoInput::hmov,
              double(CameraPath::MovieFrameRate));

  window.ZoomInAndOut(1920, 1080);
  form.AmountBar->SetMax(std::max(across, 100));
  form.AmountBar->SetPosition(across);
  form.ShapeBar->SetPosition(100);
  form.MethodCombo->SetItemIndex(1);
  form.CodecCombo->SetItemIndex(codec);
  form.FPSMovie->SetItemIndex(1);
  form.FirstFrameBar->SetPosition(1);
  form.MovieCountBar->SetMax(CameraPath::mfr);
  form.MovieCountBar->SetPosition(CameraPath::mfr);

  // A few frames of the result as PNG, from the canvas the encoder receives.
  const std::string result = work + "/movie_mosaic.mp4";
  std::set<int32_t> keep;
  VideoOutput::FFFIA->OnReadFrameCanvas = [&keep, &work](TObject* sender, TBitmap32& canvas,
                                                         const Video::TFrameInfo& info) {
    const int32_t n = std::max(VideoOutput::FrameCounter, 1);
    const int32_t answer = VideoOutput::FIAReadFrameCanvas(sender, canvas, info);
    if (answer == 0 && keep.count(n))
      Pictures::SavePicture(canvas, work + "/movie_frame_" + std::to_string(n) + ".png", TPictureFormat::Png);
    return answer;
  };

  dialogs->FileAnswers.push_back(result);
  dialogs->Answers.push_back(mrYes);
  start = Clock::now();
  const double cpuStart = CpuSeconds();
  MovieMosaic::ConnectEncoder();
  // The run's set-up returns when the analysis is done; the encoder opens after it, work that the
  // plain decode the analysis is compared with does not have.
  auto analysedAlone = start;
  double cpuAnalysedAlone = cpuStart;
  VideoOutput::InitiateMovieDecoding = [initiate = VideoOutput::InitiateMovieDecoding, &analysedAlone,
                                        &cpuAnalysedAlone] {
    const bool started = initiate();
    analysedAlone = Clock::now();
    cpuAnalysedAlone = CpuSeconds();
    return started;
  };
  VideoOutput::StartDecoding(nullptr);
  const auto analysed = Clock::now();
  const double cpuAnalysed = CpuSeconds();
  const double analysisPeakMB = PeakMemoryMB();
  const int32_t frames = VideoOutput::nframe;
  keep = {1, frames / 4, frames / 2, frames};
  if (frames <= 0) {
    std::fprintf(stderr, "the run did not start: %s\n", dialogs->LastText().c_str());
    return 1;
  }
  std::printf("grid: %d x %d cells of %d x %d px, output %d x %d, %d frames\n", XCells, YCells, CellWidth, CellHeight,
              form.vidw, form.vidh, frames);
  // The run ends when the window says so; looked at every 2 ms, and the time taken then, before the
  // events that follow settle.
  while (form.StatusBar->PanelText(1) != "Video completed" && VideoOutput::FFEncoder->Running()) Pump(2);
  const auto end = Clock::now();
  const double cpuEnd = CpuSeconds();
  Pump(50);
  const std::string written = VideoOutput::OutputFileName(result);
  const double ours = Seconds(start, end), analysis = Seconds(start, analysed), rendering = Seconds(analysed, end);
  const double oursCpu = cpuEnd - cpuStart, analysisCpu = cpuAnalysed - cpuStart, renderingCpu = cpuEnd - cpuAnalysed;
  std::printf("create_movie: %.2f s (processor %.2f s)\n", ours, oursCpu);
  std::printf("analysis: %.2f s (processor %.2f s)\n", analysis, analysisCpu);
  std::printf("analysis_fps: %.2f frames/s\n", frames / analysis);
  const double analysisAlone = Seconds(start, analysedAlone), analysisAloneCpu = cpuAnalysedAlone - cpuStart;
  std::printf("analysis_before_the_encoder_opens: %.2f s (processor %.2f s)\n", analysisAlone, analysisAloneCpu);
  std::printf("rendering_and_encoding: %.2f s (processor %.2f s)\n", rendering, renderingCpu);
  std::printf("rendering_and_encoding_fps: %.2f frames/s\n", frames / rendering);
  std::printf("total_fps: %.2f frames/s\n", frames / ours);
  std::printf("peak_memory: %.0f MB\n", PeakMemoryMB());
  std::printf("peak_memory_by_the_analysis: %.0f MB\n", analysisPeakMB);
  std::printf("tile_store: %.0f MB of at most %.0f MB\n", MovieMosaic::TileStoreBytes() / 1048576.0,
              MovieMosaic::TileStoreBudget() / 1048576.0);
  std::printf("output: %s (%lld bytes)\n", written.c_str(), static_cast<long long>(FileSize(written)));

  // FFmpeg alone on the same work: our own output encoded again with the codec and options the run
  // gave the encoder, and a plain decode of the movie for the analysis pass.
  const std::string size = Format("%dx%d", int(form.vidw), int(form.vidh));
  std::vector<std::string> reencode = {"-v", "error", "-y", "-i", written, "-c:v",
                                       VideoOutput::OutputCodecs[size_t(codec)].Codec, "-r", "25.00/1", "-s", size};
  if (codec != 0) reencode.insert(reencode.end(), {"-b:v", "0k"});
  // The x264 settings our encoder adds to bound its memory.
  if (codec == 0) {
    const std::vector<std::string> bound = Video::TFFEncoder::X264BoundOptions();
    reencode.insert(reencode.end(), bound.begin(), bound.end());
  }
  reencode.insert(reencode.end(), {"-vsync", "-1", work + "/reencoded" + VideoOutput::OutputCodecs[size_t(codec)].Extension});
  double ffEncode = 0, ffEncodeMB = 0, ffEncodeCpu = 0, ffDecode = 0, ffDecodeMB = 0, ffDecodeCpu = 0;
  if (TimeFfmpeg(reencode, work, ffEncode, ffEncodeMB, ffEncodeCpu)) {
    std::printf("ffmpeg_reencode: %.2f s (processor %.2f s)\n", ffEncode, ffEncodeCpu);
    std::printf("ffmpeg_reencode_fps: %.2f frames/s\n", frames / ffEncode);
    std::printf("ffmpeg_reencode_peak_memory: %.0f MB\n", ffEncodeMB);
    std::printf("create_movie_ratio: %.2f (ffmpeg time / ours; processor %.2f)\n", ffEncode / ours,
                ffEncodeCpu / oursCpu);
    std::printf("rendering_and_encoding_ratio: %.2f (ffmpeg time / ours; processor %.2f)\n", ffEncode / rendering,
                ffEncodeCpu / renderingCpu);
    // What drawing the mosaic costs per frame beyond what the encoder costs FFmpeg.
    std::printf("rendering_processor_above_the_encoder: %.1f ms/frame\n", (renderingCpu - ffEncodeCpu) * 1000 / frames);
  }
  if (TimeFfmpeg({"-v", "error", "-i", movie, "-f", "null", "-"}, work, ffDecode, ffDecodeMB, ffDecodeCpu)) {
    std::printf("ffmpeg_decode: %.2f s (processor %.2f s)\n", ffDecode, ffDecodeCpu);
    std::printf("analysis_ratio: %.2f (ffmpeg time / ours; processor %.2f)\n", ffDecode / analysis,
                ffDecodeCpu / analysisCpu);
    std::printf("analysis_before_the_encoder_opens_ratio: %.2f (ffmpeg time / ours; processor %.2f)\n",
                ffDecode / analysisAlone, ffDecodeCpu / analysisAloneCpu);
  }
  VideoOutput::FreeComponents();
  VideoInput::FreeComponents();
  InstallVideoForm(nullptr);
  return FileExists(written) ? 0 : 1;
}
