// The video still mosaic as the movie mosaic uses it: one 1920 x 1080 frame of 48 x 27 cells from a
// library, again and again, in frames per second.
// Usage: bench_VideoMosaicBench <pictures folder> <library name> [resized copies 0|1 (default 0)]
//                               [frames (default 5)] [result file (default /tmp/VideoMosaicBench.png)]
//                               [grid: rect | adaptive (default rect; adaptive: after the frames, one
//                                adaptive run of 3 levels and its render at twice the size; the result
//                                file then holds the adaptive mosaic)]
// The source frame is the folder's first picture stretched to 1920 x 1080. The library's files go to
// <pictures folder>/../RunBenchLibraries (shared with bench_RunBench); an existing library of that
// name is loaded instead of made again.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchLibrary.h"
#include "engines/Engine.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoSmartGrid.h"

namespace {

using BenchLibrary::Clock;
using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Seconds;



}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <pictures folder> <library name> [resized copies 0|1] [frames] [result file]\n",
                 argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();

  const std::string folder = ExcludeTrailingPathDelimiter(argv[1]);
  const std::string name = argv[2];
  const bool resized = argc > 3 && std::atoi(argv[3]) != 0;
  const int32_t frames = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const std::string resultFile = argc > 5 ? argv[5] : "/tmp/VideoMosaicBench.png";
  const bool adaptive = argc > 6 && std::string(argv[6]) == "adaptive";

  TVideoFormBase form;
  InstallVideoForm(&form);
  TForm6 progress(true);
  Form6 = &progress;
  form.LogEnabled = true;
  LibPath = ExtractFileDir(folder) + "/RunBenchLibraries";
  ForceDirectories(LibPath);
  LibraryIO::GridSize = 3;
  InteractiveTexts[344] = "Library coverage";
  InteractiveTexts[345] = "Percentage flipped pictures";

  auto start = Clock::now();
  if (!BenchLibrary::MakeOrLoadLibrary(folder, name, resized) || LibraryIO::TileCount < 1) {
    std::fprintf(stderr, "the library could not be made or loaded\n");
    return 1;
  }
  std::printf("library: %d tiles in %.2f s\n", LibraryIO::TileCount, Seconds(start, Clock::now()));

  const auto pictures = BenchLibrary::PictureFiles(folder);
  TBitmap32 picture;
  if (pictures.empty() || !Support::LoadPictureChecked(pictures.front(), picture)) {
    std::fprintf(stderr, "no source picture in %s\n", folder.c_str());
    return 1;
  }
  SourceBitmap = TBitmap32(1920, 1080, clWhite32);
  picture.StretchDrawTo(SourceBitmap, SourceBitmap.BoundsRect());

  form.vidw = 1920;
  form.vidh = 1080;
  form.AmountBar->SetPosition(48);
  form.ShapeBar->SetPosition(100);
  VideoEngine::SetMosaicGeometry();
  std::printf("grid: %d x %d = %d cells of %d x %d px\n", XCells, YCells, XCells * YCells, CellWidth, CellHeight);

  // Stage boundaries from the progress window's text, as the run writes it.
  InteractiveTexts[335] = "Analysing";
  InteractiveTexts[342] = "Optimising";
  InteractiveTexts[337] = "Assembling";
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  progress.ProgLbl->Sync = [&] { marks.emplace_back(progress.ProgLbl->Caption(), Clock::now()); };
  double first = 0, total = 0, analysis = 0, assembly = 0;
  for (int32_t frame = 1; frame <= frames; ++frame) {
    WorkBitmap = SourceBitmap;  // every movie frame is a new source
    marks.clear();
    const auto t0 = Clock::now();
    VideoEngine::CreateMosaic();
    const auto t1 = Clock::now();
    auto at = [&](const std::string& caption) {
      for (const auto& m : marks)
        if (m.first == caption + "...") return m.second;
      return t1;
    };
    analysis += Seconds(at("Analysing"), at("Optimising"));
    assembly += Seconds(at("Assembling"), t1);
    const double s = Seconds(t0, t1);
    if (frame == 1) first = s;
    total += s;
  }
  progress.ProgLbl->Sync = nullptr;
  std::printf("video_mosaic_first_frame_1080p_48x27: %.3f s\n", first);
  std::printf("video_mosaic_analysis: %.3f s/frame\n", analysis / frames);
  std::printf("video_mosaic_assembly_and_colour: %.3f s/frame\n", assembly / frames);
  std::printf("video_mosaic_1080p_48x27: %.2f frames/s\n", frames / total);
  std::printf("peak_memory: %.0f MB\n", PeakMemoryMB());
  for (const auto& line : form.LogBook->Lines())
    if (line.find("coverage") != std::string::npos || line.find("Optimization") != std::string::npos)
      std::printf("log: %s\n", line.c_str());
  if (adaptive) {
    // The adaptive grid over the same frame, then its production render at twice the size.
    form.NestBar->SetPosition(3);
    WorkBitmap = SourceBitmap;
    const auto t0 = Clock::now();
    VideoSmartGrid::CreateSmartMosaic();
    const auto t1 = Clock::now();
    TBitmap32 big;
    VideoSmartGrid::RenderSmartMosaic2x(big);
    std::printf("video_adaptive_1080p_3_levels: %.3f s (%d tiles)\n", Seconds(t0, t1),
                int(VideoSmartGrid::SmartLeafCount));
    std::printf("video_adaptive_render_2x: %.3f s\n", Seconds(t1, Clock::now()));
  }
  const TBitmap32& result = form.Viewer32->Picture;
  if (!Pictures::SavePicture(result, resultFile,
                             SameText(ExtractFileExt(resultFile), ".png") ? TPictureFormat::Png : TPictureFormat::Jpeg))
    std::fprintf(stderr, "the result could not be saved to %s\n", resultFile.c_str());
  InstallVideoForm(nullptr);
  return 0;
}
