// What the benchmarks share: the timing helpers, the peak memory, the real-looking data made from
// photographs, the program set-up of the picture limits, and the tile library, made once from a
// folder of pictures (or from 150 x 150 copies of them) into LibPath and loaded from there on later
// runs (LibPath must be set).
#pragma once
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Support.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace BenchLibrary {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
inline double Seconds(Clock::time_point start) { return Seconds(start, Clock::now()); }

// The processor time of this process so far (all its threads, user and system), in seconds: a
// figure that a busy machine disturbs far less than the wall clock.
inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The real-looking data that bench/make-photo-data.sh makes once into its cache folder from the
// photographs of a Debian wallpaper package: a folder of 2,000 crops of 800 x 600 and a 10 s 1080p
// movie that pans and zooms over five of the photographs. Empty names when it could not be made.
struct TPhotoData {
  std::string Tiles, Movie;
};
inline TPhotoData PhotoData() {
  const std::string script = std::string(VANTRELL_BENCH_DIR) + "/make-photo-data.sh";
  const char* cache = std::getenv("VANTRELL_BENCH_CACHE");  // default: ~/.cache/vantrell-bench
  const std::string folder = cache != nullptr && *cache != 0 ? cache
                             : std::getenv("XDG_CACHE_HOME") != nullptr
                                 ? std::string(std::getenv("XDG_CACHE_HOME")) + "/vantrell-bench"
                                 : std::string(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/tmp") +
                                       "/.cache/vantrell-bench";
  if (std::system(("'" + script + "' '" + folder + "' >&2").c_str()) != 0) return {};
  return {folder + "/tiles", folder + "/movie_photos_1080p.mp4"};
}

// Peak resident memory of the process in MB (VmHWM).
inline double PeakMemoryMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Lets the event loop run for ms milliseconds, asleep while no event waits, as the program's own
// loop does (a loop of processEvents calls would spin and spend a core of its own).
inline void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Before the application object: no display is needed.
inline void UseOffscreenPlatform() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
// After it: the picture limits and buffers as the program start sets them.
inline void PreparePictures() {
  Pictures::RaiseAllocationLimit();
  Support::KeepPictureBuffers();
}

inline std::vector<std::string> PictureFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& name : ListFiles(folder, {".jpg", ".jpeg", ".png", ".bmp"})) files.push_back(folder + "/" + name);
  return files;
}

// The resized copies go to copies ("": the pictures folder's name + "_resized").
inline bool MakeOrLoadLibrary(const std::string& folder, const std::string& name, bool resized,
                              const std::string& copies = "") {
  const std::string list = LibPath + "/" + name + ".lst";
  LibraryName = name + ".lst";
  if (FileExists(list) && FileExists(LibPath + "/" + name + ".dat")) {
    std::printf("library: loading %s\n", list.c_str());
    return LibraryIO::LibraryInit() && LibraryIO::LoadLibraryData();
  }
  TStringList pictures;
  pictures.Lines = PictureFiles(folder);
  if (resized) {
    const std::string copyFolder = copies.empty() ? ExcludeTrailingPathDelimiter(folder) + "_resized" : copies;
    const std::vector<std::string> made = PictureFiles(copyFolder);
    if (made.size() >= pictures.Lines.size()) {
      pictures.Lines = made;
    } else {
      const auto start = std::chrono::steady_clock::now();
      LibraryIO::ResizeLibraryPictures(copyFolder, pictures);
      pictures.Lines = PictureFiles(copyFolder);
      std::printf("resized copies: %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::printf("library: making %s from %d pictures\n", list.c_str(), pictures.Count());
  return LibraryIO::AnalyseLibraryPictures(name, pictures, nullptr);
}

}  // namespace BenchLibrary
