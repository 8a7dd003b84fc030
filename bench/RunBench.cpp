// A whole rectangular mosaic run on real pictures: the time of each stage (preparation, analysis,
// optimising, assembly with its result) and the peak memory, and the result saved as a picture, with the
// time of the save apart and of the whole run with it.
// Usage: bench_RunBench <pictures folder> <library name> <source picture> <cells across> <cell size>
//                       <resized copies 0|1> [result file (default /tmp/RunBench_result.jpg)]
//                       [decoding threads of the assembly, 0 = all (default 0)]
//                       [grid: rect | adaptive | both | gray | rings | spiral | hexagons | diamonds
//                        (default rect; both: rect and adaptive)]
// The adaptive grid uses 3 levels with <cells across> as AmountBar; its result goes beside the
// rectangular one with "_adaptive" before the extension, the grayscale engine's with "_gray". A circular pattern takes <cells across> as
// its amount, with anti-aliasing and a 600-pixel wide preview, and times the whole circular run.
// The library's files go to <pictures folder>/../RunBenchLibraries; an existing library of that name
// is loaded instead of made again. With resized copies the library is made from 150 x 150 copies
// in <pictures folder>_resized (made once).
// --metapixel=<its prepared library folder>, anywhere among the arguments: when the program metapixel
// is on the PATH, the rectangular run is followed by metapixel making the same mosaic (same source,
// cell size and result size and format, "_metapixel" before the extension), with its time and the ratio
// of its time to our whole run with the save. Every timed line also gives the load average.
#include <QGuiApplication>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "bench/BenchLibrary.h"

namespace {

using BenchLibrary::Clock;
using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Seconds;

// The processor time this process has used so far, all threads, in seconds.
double ProcessCpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The first three numbers of /proc/loadavg: the machine is shared, so every figure comes with it.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The program's full path when it is on the PATH, else "".
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t from = 0;
  while (from <= folders.size()) {
    const size_t to = std::min(folders.find(':', from), folders.size());
    const std::string candidate = folders.substr(from, to - from) + "/" + program;
    if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

// Runs the command with its output thrown away; wall and processor seconds, false when it failed.
bool RunTimed(const std::vector<std::string>& command, double& wall, double& cpu) {
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  rusage use{};
  if (::wait4(child, &status, 0, &use) != child) return false;
  wall = Seconds(start, Clock::now());
  cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// metapixel on the same source, cells and result size: its time against ours (whole run with the save).
void CompareWithMetapixel(const std::string& library, const std::string& sourceFile, const std::string& resultFile,
                          int32_t sourceWidth, double ours) {
  const std::string metapixel = OnPath("metapixel");
  if (metapixel.empty()) {
    std::printf("metapixel: not on the PATH, no comparison\n");
    return;
  }
  // Its scale multiplies the source's size; rounded up so that the result is not a pixel short of ours.
  const double scale = std::ceil(double(xpix) / double(sourceWidth) * 1e5) / 1e5;
  const std::string file = ChangeFileExt(resultFile, "") + "_metapixel" + ExtractFileExt(resultFile);
  const std::vector<std::string> command = {metapixel, "--metapixel", sourceFile, file, "--library", library,
                                            "--width=" + std::to_string(CellWidth),
                                            "--height=" + std::to_string(CellHeight), "--scale=" + Format("%.5f", scale)};
  std::string shown;
  for (const std::string& a : command) shown += (shown.empty() ? "" : " ") + a;
  std::printf("metapixel command: %s\n", shown.c_str());
  double wall = 0, cpu = 0;
  if (!RunTimed(command, wall, cpu)) {
    std::printf("metapixel: FAILED\n");
    return;
  }
  int32_t w = 0, h = 0;
  Pictures::ReadPictureSize(file, w, h);
  std::printf("metapixel result: %s (%d x %d), %.2f MB\n", file.c_str(), w, h, double(FileSize(file)) / 1048576.0);
  std::printf("metapixel: %.3f s (processor %.3f s; load average %s)\n", wall, cpu, LoadAverage().c_str());
  std::printf("metapixel / ours, whole run with the save: %.1f x\n", wall / ours);
}

// A result named .png is saved as PNG, anything else as JPEG.
TPictureFormat FormatOf(const std::string& file) {
  return SameText(ExtractFileExt(file), ".png") ? TPictureFormat::Png : TPictureFormat::Jpeg;
}



// Saves the result as the program does (JPEG quality 90 unless a PNG is asked for) and prints the time
// the save took and the file's size.
bool TimedSave(const TBitmap32& result, const std::string& file, const std::string& prefix) {
  const auto start = Clock::now();
  const bool saved = Pictures::SavePicture(result, file, FormatOf(file), 90);
  std::printf("%ssave: %.3f s\n", prefix.c_str(), Seconds(start, Clock::now()));
  std::printf("%sfile size: %.2f MB\n", prefix.c_str(), double(FileSize(file)) / 1048576.0);
  return saved;
}

bool RunRectangular(TMainFormBase& form, TForm6& progress, const std::string& resultFile, double& wholeWithSave) {
  Engine::SetMosaicGeometry();
  std::printf("grid: %d x %d = %d cells of %d x %d px\n", XCells, YCells, XCells * YCells, CellWidth, CellHeight);
  std::printf("mosaic: %d x %d px\n", xpix, ypix);
  std::printf("decoding threads: %s\n", Engine::AssemblyThreads == 0 ? "all" : std::to_string(Engine::AssemblyThreads).c_str());

  // Stage boundaries from the progress window's text, as the run writes it.
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  progress.ProgLbl->Sync = [&] { marks.emplace_back(progress.ProgLbl->Caption(), Clock::now()); };
  const double cpuAtStart = ProcessCpuSeconds();
  const auto start = Clock::now();
  Engine::CreateMosaic();
  const auto end = Clock::now();
  progress.ProgLbl->Sync = nullptr;

  auto at = [&](const std::string& caption) {
    for (const auto& m : marks)
      if (m.first == caption + "...") return m.second;
    return end;
  };
  const auto analysing = at("Analysing"), optimising = at("Optimising"), assembling = at("Assembling");
  std::printf("preparation: %.3f s\n", Seconds(start, analysing));
  std::printf("analysis: %.3f s\n", Seconds(analysing, optimising));
  std::printf("optimising: %.3f s\n", Seconds(optimising, assembling));
  std::printf("assembly: %.3f s\n", Seconds(assembling, end));
  std::printf("whole run: %.3f s\n", Seconds(start, end));
  std::printf("peak memory: %.0f MB\n", PeakMemoryMB());
  for (const auto& line : form.LogBook->Lines())
    if (line.find("coverage") != std::string::npos || line.find("could not be loaded") != std::string::npos ||
        line.find("Optimization") != std::string::npos)
      std::printf("log: %s\n", line.c_str());

  const TBitmap32& result = form.Viewer32->Picture;
  if (!form.MosaicReady || result.Empty()) {
    std::fprintf(stderr, "no mosaic was made\n");
    return false;
  }
  const bool saved = TimedSave(result, resultFile, "");
  wholeWithSave = Seconds(start, Clock::now());
  std::printf("whole run with the save: %.3f s (processor %.3f s; load average %s)\n", wholeWithSave,
              ProcessCpuSeconds() - cpuAtStart, LoadAverage().c_str());
  std::printf("result: %s (%d x %d)%s\n", resultFile.c_str(), result.Width(), result.Height(),
              saved ? "" : " NOT SAVED");
  return saved;
}

// The adaptive grid on the same source and library: the time of the whole run and of its levels.
bool RunAdaptive(TMainFormBase& form, TForm6& progress, const std::string& resultFile) {
  form.SWSmart->SetOn(true);
  form.NestBar->SetPosition(3);
  WorkBitmap = SourceBitmap;
  Engine::SetMosaicGeometry();
  SmartGrid::SetSmartValues();
  int32_t columns = 0, rows = 0;
  SmartGrid::BaseGrid(columns, rows);
  std::printf("adaptive grid: %d x %d base cells of %d px, %d levels\n", columns, rows,
              form.CellsizeBar->Position() * 4, form.NestBar->Position());
  std::printf("adaptive mosaic: %d x %d px\n", xpix, ypix);
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  progress.ProgLbl->Sync = [&] { marks.emplace_back(progress.ProgLbl->Caption(), Clock::now()); };
  form.MosaicReady = false;
  const auto start = Clock::now();
  SmartGrid::CreateSmartMosaic();
  const auto end = Clock::now();
  progress.ProgLbl->Sync = nullptr;
  double analysis = 0, assembly = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    const double span = Seconds(marks[i].second, i + 1 < marks.size() ? marks[i + 1].second : end);
    if (marks[i].first.rfind("Analyzing", 0) == 0) analysis += span;
    if (marks[i].first.rfind("Assembling", 0) == 0) assembly += span;
  }
  int32_t leaves = 0;
  for (int32_t level = 1; level <= 3; ++level) {
    const int32_t m = 1 << (3 - level);
    int32_t count = 0;
    for (int32_t c = 1; c <= columns * m; ++c)
      for (int32_t r = 1; r <= rows * m; ++r) count += SmartGrid::SmartGridFlags(c, r, level);
    std::printf("adaptive leaves at level %d: %d\n", level, count);
    leaves += count;
  }
  std::printf("adaptive leaves: %d\n", leaves);
  std::printf("adaptive analysis: %.3f s\n", analysis);
  std::printf("adaptive assembly: %.3f s\n", assembly);
  std::printf("adaptive whole run: %.3f s\n", Seconds(start, end));
  std::printf("peak memory: %.0f MB\n", PeakMemoryMB());
  const TBitmap32& result = form.Viewer32->Picture;
  if (!form.MosaicReady || result.Empty()) {
    std::fprintf(stderr, "no adaptive mosaic was made\n");
    return false;
  }
  const std::string file = ChangeFileExt(resultFile, "") + "_adaptive" + ExtractFileExt(resultFile);
  const bool saved = TimedSave(result, file, "adaptive ");
  std::printf("adaptive result: %s (%d x %d)%s\n", file.c_str(), result.Width(), result.Height(),
              saved ? "" : " NOT SAVED");
  return saved;
}

// One of the circular layouts on the same source and library.
bool RunCircular(TMainFormBase& form, const std::string& pattern, int32_t amount, const std::string& resultFile) {
  TRadioButton* button = pattern == "rings" ? form.RBCircle : pattern == "spiral" ? form.RBSpiral
                         : pattern == "hexagons" ? form.RBHexagons : form.RBDiamonds;
  button->SetChecked(true);
  form.RBRectangular->SetChecked(false);
  PreviewWidth = 600;
  PreviewHeight = int32_t(Round(600.0 * WorkBitmap.Height() / WorkBitmap.Width()));
  Circulars::InitCircularBars();
  form.CircAmountBar->SetPosition(amount);
  form.CBAntiAlias->SetChecked(true);
  Engine::SetMosaicGeometry();
  Support::KeepPictureBuffers();  // as the program start does
  const auto start = Clock::now();
  Circulars::CreateCircularMosaic();
  const auto end = Clock::now();
  std::printf("%s: mosaic %d x %d px before anti-aliasing\n", pattern.c_str(), xpix, ypix);
  std::printf("%s whole run: %.3f s\n", pattern.c_str(), Seconds(start, end));
  std::printf("peak memory: %.0f MB\n", PeakMemoryMB());
  for (const auto& line : form.LogBook->Lines())
    if (line.find("CreateCircularMosaic") != std::string::npos) std::printf("log: %s\n", line.c_str());
  const TBitmap32& result = form.Viewer32->Picture;
  if (!form.MosaicReady || result.Empty()) {
    std::fprintf(stderr, "no circular mosaic was made\n");
    return false;
  }
  const bool saved = TimedSave(result, resultFile, pattern + " ");
  std::printf("%s result: %s (%d x %d)%s\n", pattern.c_str(), resultFile.c_str(), result.Width(), result.Height(),
              saved ? "" : " NOT SAVED");
  return saved;
}

// The grayscale engine on the same source and library: the level analysis (gray source, quotas,
// match, refinement, dealing, repeats) and the assembly.
bool RunGray(TMainFormBase& form, TForm6& progress, const std::string& resultFile) {
  form.SWSmart->SetOn(false);
  form.MethodCombo->SetItemIndex(4);
  WorkBitmap = SourceBitmap;
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  progress.ProgLbl->Sync = [&] { marks.emplace_back(progress.ProgLbl->Caption(), Clock::now()); };
  form.MosaicReady = false;
  const auto start = Clock::now();
  GrayEngine::CreateGrayScaleMosaic();
  const auto end = Clock::now();
  progress.ProgLbl->Sync = nullptr;
  auto assembling = end;
  for (const auto& m : marks)
    if (m.first.rfind("Assembling", 0) == 0) {
      assembling = m.second;
      break;
    }
  int32_t tiled = 0;
  for (int32_t n = 1; n <= XCells * YCells; ++n) tiled += GrayEngine::CellTiles[size_t(n)] > 0 ? 1 : 0;
  std::printf("gray grid: %d x %d = %d cells, %d with a tile\n", XCells, YCells, XCells * YCells, tiled);
  std::printf("gray levels: %.3f s\n", Seconds(start, assembling));
  std::printf("gray assembly: %.3f s\n", Seconds(assembling, end));
  std::printf("gray whole run: %.3f s\n", Seconds(start, end));
  std::printf("peak memory: %.0f MB\n", PeakMemoryMB());
  const TBitmap32& result = form.Viewer32->Picture;
  if (!form.MosaicReady || result.Empty()) {
    std::fprintf(stderr, "no gray mosaic was made\n");
    return false;
  }
  const std::string file = ChangeFileExt(resultFile, "") + "_gray" + ExtractFileExt(resultFile);
  const bool saved = TimedSave(result, file, "gray ");
  std::printf("gray result: %s (%d x %d)%s\n", file.c_str(), result.Width(), result.Height(),
              saved ? "" : " NOT SAVED");
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // The comparison's option may stand anywhere; the rest are positional.
  std::string metapixelLibrary;
  {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--metapixel=", 0) == 0)
        metapixelLibrary = a.substr(12);
      else
        argv[kept++] = argv[i];
    }
    argc = kept;
  }
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: %s <pictures folder> <library name> <source picture> <cells across> <cell size> "
                 "<resized copies 0|1> [result file] [decoding threads] [rect|adaptive|both|gray|rings|spiral|hexagons|diamonds] "
                 "[--metapixel=<its library folder>]\n",
                 argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();

  const std::string folder = ExcludeTrailingPathDelimiter(argv[1]);
  const std::string name = argv[2];
  const std::string sourceFile = argv[3];
  const int32_t across = std::atoi(argv[4]);
  const int32_t cellSize = std::atoi(argv[5]);
  const bool resized = std::atoi(argv[6]) != 0;
  const std::string resultFile = argc > 7 ? argv[7] : "/tmp/RunBench_result.jpg";
  Engine::AssemblyThreads = argc > 8 ? std::max(0, std::atoi(argv[8])) : 0;
  const std::string grid = argc > 9 ? argv[9] : "rect";
  const bool circular = grid == "rings" || grid == "spiral" || grid == "hexagons" || grid == "diamonds";
  if (grid != "rect" && grid != "adaptive" && grid != "both" && grid != "gray" && !circular) {
    std::fprintf(stderr, "the grid is rect, adaptive, both, gray, rings, spiral, hexagons or diamonds, not %s\n",
                 grid.c_str());
    return 2;
  }

  TMainFormBase form;
  Form1 = &form;
  TForm6 progress;
  Form6 = &progress;
  form.LogEnabled = true;
  LibPath = ExtractFileDir(folder) + "/RunBenchLibraries";
  SavPath = ExtractFileDir(resultFile);
  ForceDirectories(LibPath);
  LibraryIO::GridSize = 3;
  InteractiveTexts[182] = "Preparing";
  InteractiveTexts[105] = "Analysing";
  InteractiveTexts[119] = "Optimising";
  InteractiveTexts[106] = "Assembling";
  InteractiveTexts[120] = "Library coverage";
  InteractiveTexts[121] = "Percentage flipped pictures";
  InteractiveTexts[59] = "Analyzing source";
  InteractiveTexts[60] = "Assembling the mosaic";
  InteractiveTexts[90] = "level";

  auto start = Clock::now();
  if (!BenchLibrary::MakeOrLoadLibrary(folder, name, resized) || LibraryIO::TileCount < 1) {
    std::fprintf(stderr, "the library could not be made or loaded\n");
    return 1;
  }
  std::printf("library: %d tiles in %.2f s\n", LibraryIO::TileCount, Seconds(start, Clock::now()));

  if (!Support::LoadPictureChecked(sourceFile, SourceBitmap)) {
    std::fprintf(stderr, "the source picture cannot be read: %s\n", sourceFile.c_str());
    return 1;
  }
  WorkBitmap = SourceBitmap;
  SourceFileName = sourceFile;
  form.AmountBar->SetMax(std::max(across, 100));
  form.AmountBar->SetPosition(across);
  form.CellsizeBar->SetPosition(cellSize);
  form.ShapeBar->SetPosition(100);
  bgo = true;
  if (circular) return RunCircular(form, grid, across, resultFile) ? 0 : 1;
  bool ok = true;
  if (grid == "gray") return RunGray(form, progress, resultFile) ? 0 : 1;
  if (grid != "adaptive") {
    double ours = 0;
    const bool made = RunRectangular(form, progress, resultFile, ours);
    if (made && !metapixelLibrary.empty())
      CompareWithMetapixel(metapixelLibrary, sourceFile, resultFile, SourceBitmap.Width(), ours);
    ok = made && ok;
  }
  if (grid != "rect") ok = RunAdaptive(form, progress, resultFile) && ok;
  return ok ? 0 : 1;
}
