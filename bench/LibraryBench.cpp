// Speed of making a tile library from a folder of photo-like JPEG pictures, in pictures per second:
// the plain one-at-a-time loop (load with the size test, signature, thumbnail), the analysis on one
// core and on all cores, and the creation with resized copies (copies, then the analysis of the copies)
// on one core and on all cores. Also says whether all cores wrote the same files as one core.
//
//   bench_LibraryBench FOLDER|photos [RESIZE_SIDE=150]
// photos: the 2,000 crops of photographs that bench/make-photo-data.sh makes (once, into its cache
// folder); generated pictures: ../shared/bench/make-photo-tiles.sh FOLDER 2000
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchLibrary.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

using namespace LibraryIO;

namespace {

using BenchLibrary::Seconds;

using BenchLibrary::CpuSeconds;

double cpuMark = 0;

void Report(const char* name, int pictures, double seconds) {
  const double cpu = CpuSeconds() - cpuMark;
  std::printf("%s: %.1f pictures/s\n", name, seconds > 0 ? pictures / seconds : 0.0);
  std::printf("%s, time: %.2f s (processor %.2f s)\n", name, seconds, cpu);
  std::printf("%s, cpu: %.2f ms/picture on %.1f cores\n", name, pictures > 0 ? 1000.0 * cpu / pictures : 0.0,
              seconds > 0 ? cpu / seconds : 0.0);
  cpuMark = CpuSeconds();
}

// What a plain loop does per picture, one after the other on the calling thread.
double PlainLoop(const std::vector<std::string>& files) {
  const auto start = std::chrono::steady_clock::now();
  const int32_t n = int32_t(files.size());
  const TPreviewLayout layout = PreviewLayout(n);
  TBitmap32 sheet(layout.Columns * layout.ThumbWidth, layout.Rows * layout.ThumbHeight, clWhite32);
  ResetLibraryArrays(n);
  int32_t t = 0;
  for (const std::string& file : files) {
    TBitmap32 picture;
    if (!Support::LoadPictureChecked(file, picture)) continue;
    if (!AnalyseBitmapBlocks(picture, t + 1, 0)) continue;
    ++t;
    Support::StretchBitmap32(picture, layout.ThumbWidth, layout.ThumbHeight);
    picture.DrawTo(sheet, ((t - 1) / layout.Rows) * layout.ThumbWidth, ((t - 1) % layout.Rows) * layout.ThumbHeight);
  }
  TileCount = t;
  SortTilesByLuminance();
  return Seconds(start);
}

double Analyse(const std::string& name, const std::vector<std::string>& files, int32_t threads) {
  LibraryThreads = threads;
  TStringList list;
  list.Lines = files;
  const auto start = std::chrono::steady_clock::now();
  if (!AnalyseLibraryPictures(name, list, nullptr)) std::fprintf(stderr, "analysis of %s failed\n", name.c_str());
  return Seconds(start);
}

double WithCopies(const std::string& name, const std::vector<std::string>& files, const std::string& folder,
                  int32_t threads) {
  LibraryThreads = threads;
  TStringList list;
  list.Lines = files;
  const auto start = std::chrono::steady_clock::now();
  ResizeLibraryPictures(folder, list);
  if (!AnalyseLibraryPictures(name, list, nullptr)) std::fprintf(stderr, "analysis of %s failed\n", name.c_str());
  return Seconds(start);
}

std::vector<std::string> DataLinesWithoutStamp(const std::string& file) {
  TStringList lines;
  lines.LoadFromFile(file);
  if (lines.Count() > 6) lines.Lines.erase(lines.Lines.begin() + 4, lines.Lines.begin() + 6);
  return lines.Lines;
}

bool SameLibrary(const std::string& a, const std::string& b) {
  std::string x, y;
  for (const char* ext : {".lst", ".jpg"}) {
    if (!ReadFileText(LibPath + "/" + a + ext, x) || !ReadFileText(LibPath + "/" + b + ext, y)) return false;
    if (ext == std::string(".lst")) {  // the copies' lists name their own folders
      x = StringReplaceAll(x, "/copies-" + a + "/", "/");
      y = StringReplaceAll(y, "/copies-" + b + "/", "/");
    }
    if (x != y) return false;
  }
  return DataLinesWithoutStamp(LibPath + "/" + a + ".dat") == DataLinesWithoutStamp(LibPath + "/" + b + ".dat");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER|photos [RESIZE_SIDE=150]\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  Pictures::RaiseAllocationLimit();
  Support::KeepPictureBuffers();  // as the program start does, so the plain loop gets it too
  std::string folder = ExcludeTrailingPathDelimiter(argv[1]);
  if (folder == "photos") {
    folder = BenchLibrary::PhotoData().Tiles;
    if (folder.empty()) {
      std::fprintf(stderr, "the photographs could not be fetched or prepared\n");
      return 1;
    }
  }
  std::vector<std::string> files;
  for (const std::string& name : ListFiles(folder, {".jpg", ".jpeg"})) files.push_back(folder + "/" + name);
  if (files.empty()) {
    std::fprintf(stderr, "no JPEG pictures in %s\n", folder.c_str());
    return 1;
  }
  std::string work = (std::filesystem::temp_directory_path() / "librarybench-XXXXXX").string();
  if (mkdtemp(work.data()) == nullptr) return 1;
  LibPath = work + "/Libraries";
  ForceDirectories(LibPath);

  TMainFormBase form;
  Form1 = &form;
  if (argc >= 3) form.LibResizeBar->SetPosition(std::atoi(argv[2]));
  // The files come from the disk cache in every pass.
  std::string bytes;
  for (const std::string& f : files) ReadFileText(f, bytes);

  const int n = int(files.size());
  const int cores = int(std::thread::hardware_concurrency());
  std::printf("pictures: %d\ncores: %d\ncopy side: %d px\n", n, cores, int(form.LibResizeBar->Position()));
  cpuMark = CpuSeconds();
  const double plain = PlainLoop(files);
  Report("plain loop", n, plain);
  const double one = Analyse("one", files, 1);
  Report("analysis, one core", n, one);
  const double all = Analyse("all", files, 0);
  Report("analysis, all cores", n, all);
  const double copiesOne = WithCopies("copyone", files, work + "/copies-copyone", 1);
  Report("with resized copies, one core", n, copiesOne);
  const double copiesAll = WithCopies("copyall", files, work + "/copies-copyall", 0);
  Report("with resized copies, all cores", n, copiesAll);
  std::printf("analysis speed-up over the plain loop: %.2f x\n", all > 0 ? plain / all : 0.0);
  std::printf("with copies speed-up over one core: %.2f x\n", copiesAll > 0 ? copiesOne / copiesAll : 0.0);
  std::printf("all cores wrote what one core wrote: %s\n",
              SameLibrary("one", "all") && SameLibrary("copyone", "copyall") ? "yes" : "NO");

  Form1 = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
