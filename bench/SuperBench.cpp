// A super mosaic on real pictures: the whole pass, the parts, the time and the peak memory, also against
// the canvas of the largest part.
// Usage: bench_SuperBench <pictures folder> <source picture> <cells across> <cell size> <threshold MB>
//                         [output folder (default /tmp/SuperBench)] [method: colour | gray | smart]
//                         [effects: none | on (colorize 30 % and blend 20 %)]
// The source is stretched to a square of 1200 x 1200 pixels, so the mosaic is (cells across x cell
// size) pixels on each side. The library is made once from the pictures folder into
// <output folder>/Libraries and loaded from there afterwards. Run one size per process: the peak
// memory is the process's own (VmHWM).
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchLibrary.h"
#include "engines/Engine.h"
#include "engines/SuperMosaic.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace {

using BenchLibrary::Clock;
using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Seconds;




}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s <pictures folder> <source picture> <cells across> <cell size> <threshold MB> "
                 "[output folder] [colour|gray|smart] [none|on]\n",
                 argv[0]);
    return 2;
  }
  BenchLibrary::UseOffscreenPlatform();
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();  // as the program start does
  const std::string folder = ExcludeTrailingPathDelimiter(argv[1]);
  const int32_t across = std::atoi(argv[3]), cellSize = std::atoi(argv[4]), threshold = std::atoi(argv[5]);
  const std::string out = argc > 6 ? argv[6] : "/tmp/SuperBench";
  const std::string method = argc > 7 ? argv[7] : "colour";
  const bool effects = argc > 8 && std::string(argv[8]) == "on";

  TMainFormBase form;
  Form1 = &form;
  TForm6 progress;
  Form6 = &progress;
  LibPath = out + "/Libraries";
  SavPath = out;
  ForceDirectories(LibPath);
  LibraryIO::GridSize = 3;
  InteractiveTexts[136] = "The super-mosaic has been saved in";
  InteractiveTexts[134] = "Super mosaic is not supported (too large to create).";
  form.StressTestActive = true;  // no dialogs

  auto start = Clock::now();
  if (!BenchLibrary::MakeOrLoadLibrary(folder, "SuperBench", false) || LibraryIO::TileCount < 1) {
    std::fprintf(stderr, "the library could not be made or loaded\n");
    return 1;
  }
  std::printf("library: %d tiles in %.2f s\n", LibraryIO::TileCount, Seconds(start, Clock::now()));
  TBitmap32 picture;
  if (!Support::LoadPictureChecked(argv[2], picture)) {
    std::fprintf(stderr, "the source picture cannot be read\n");
    return 1;
  }
  SourceBitmap = TBitmap32(1200, 1200, clWhite32);
  picture.StretchDrawTo(SourceBitmap, SourceBitmap.BoundsRect());
  WorkBitmap = SourceBitmap;
  SourceFileName = "/bench/SuperBench.jpg";
  const double libraryMB = PeakMemoryMB();

  form.AmountBar->SetMax(std::max(across, 100));
  form.AmountBar->SetPosition(across);
  form.CellsizeBar->SetPosition(cellSize);
  form.ShapeBar->SetPosition(100);
  form.SuperSizeBar->SetPosition(threshold);
  form.CBLowRes->SetChecked(false);
  form.RBRectangular->SetChecked(true);
  if (method == "gray") form.MethodCombo->SetItemIndex(4);
  if (method == "smart") {
    form.SWSmart->SetOn(true);
    form.NestBar->SetPosition(3);
  }
  if (effects) {
    form.CBColorize->SetChecked(true);
    form.ColBar->SetPosition(30);
    form.CBBlend->SetChecked(true);
    form.BlendBar->SetPosition(20);
  }
  Engine::SetMosaicGeometry();
  if (!SuperMosaic::CheckSuperMosaic()) {
    std::fprintf(stderr, "these parameters make no super mosaic\n");
    return 1;
  }
  Engine::SetMosaicGeometry();
  const double wholeMB = double(xpix) * ypix * 4 / 1048576.0;
  std::printf("method: %s\n", method.c_str());
  std::printf("effects: %s\n", effects ? "colorize 30 %, blend 20 %" : "none");
  std::printf("whole mosaic: %d x %d px\n", xpix, ypix);
  std::printf("whole picture: %.0f MB\n", wholeMB);
  std::printf("parts: %d x %d\n", SuperMosaic::SuperPartsH, SuperMosaic::SuperPartsV);
  std::printf("part picture: %.0f MB\n", wholeMB / (SuperMosaic::SuperPartsH * SuperMosaic::SuperPartsV));

  std::vector<Clock::time_point> parts;
  progress.ProgLbl->Sync = [&] {
    if (progress.ProgLbl->Caption().find(" / ") != std::string::npos) parts.push_back(Clock::now());
  };
  bgo = true;
  start = Clock::now();
  SuperMosaic::CreateRectangularMosaic();
  const auto end = Clock::now();
  progress.ProgLbl->Sync = nullptr;
  const auto firstPart = parts.empty() ? end : parts.front();
  std::printf("whole pass: %.2f s\n", Seconds(start, firstPart));
  std::printf("parts rendering: %.2f s\n", Seconds(firstPart, end));
  std::printf("super mosaic: %.2f s\n", Seconds(start, end));
  std::printf("memory after loading the library: %.0f MB\n", libraryMB);
  std::printf("peak memory: %.0f MB\n", PeakMemoryMB());
  int32_t written = 0;
  double largestPartMB = 0;  // the saved part is its canvas
  for (int32_t i = 1; i <= SuperMosaic::SuperPartsH; ++i)
    for (int32_t j = 1; j <= SuperMosaic::SuperPartsV; ++j) {
      const std::string file = SuperMosaic::SuperPartFileName(i, j);
      int32_t w = 0, h = 0;
      if (!FileExists(file) || !Pictures::ReadPictureSize(file, w, h)) continue;
      ++written;
      largestPartMB = std::max(largestPartMB, double(w) * h * 4 / 1048576.0);
    }
  std::printf("parts written: %d\n", written);
  std::printf("largest part canvas: %.0f MB\n", largestPartMB);
  if (largestPartMB > 0) {
    std::printf("peak memory / part canvas: %.2f\n", PeakMemoryMB() / largestPartMB);
    std::printf("peak memory above the library / part canvas: %.2f\n", (PeakMemoryMB() - libraryMB) / largestPartMB);
  }
  for (const auto& line : form.LogBook->Lines())
    if (line.find("CreateRectangularMosaic") != std::string::npos) std::printf("log: %s\n", line.c_str());
  return written == SuperMosaic::SuperPartsH * SuperMosaic::SuperPartsV ? 0 : 1;
}
