// Time of the fly-in animation's frames: quick and production frames of a full-HD mosaic, the
// production background and one step of the blend toward the original.
// Usage: bench_VideoAnimationBench <folder of JPEG tiles> [frames]
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "platform/Parallel.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/Animations.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoLayout.h"

namespace A = Animations;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of JPEG tiles> [frames]\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  if (argc > 3) Parallel::Threads = std::atoi(argv[3]);
  auto form = std::make_unique<TVideoFormBase>();
  InstallVideoForm(form.get());

  // 48 x 27 cells of 40 x 40: a 1920 x 1080 mosaic of up to 200 different tiles.
  XCells = 48, YCells = 27, CellWidth = 40, CellHeight = 40;
  xpix = XCells * CellWidth, ypix = YCells * CellHeight;
  const std::vector<std::string> names = ListFiles(folder, {".jpg"});
  const int kinds = std::min<int>(200, int(names.size()));
  if (kinds == 0) {
    std::fprintf(stderr, "no JPEG pictures in %s\n", folder.c_str());
    return 1;
  }
  LibraryIO::TileFiles.assign(1, "");
  LibraryIO::TileCount = kinds;
  std::vector<TBitmap32> tiles(size_t(kinds) + 1);
  for (int k = 1; k <= kinds; ++k) {
    LibraryIO::TileFiles.push_back(folder + "/" + names[size_t(k - 1)]);
    TBitmap32 t;
    Pictures::LoadPicture(LibraryIO::TileFiles.back(), t);
    tiles[size_t(k)] = Bitmap32Ops::Resample(t, CellWidth, CellHeight, TResamplerKind::Linear);
  }
  const int cells = XCells * YCells;
  CellPositions.assign(size_t(cells) + 1, TCellPosition{});
  LayoutCopy.assign(size_t(cells) + 1, 0);
  TBitmap32 mosaic(xpix, ypix);
  for (int c = 1; c <= cells; ++c) {
    CellPositions[size_t(c)] = TCellPosition{(c - 1) / YCells * CellWidth, (c - 1) % YCells * CellHeight};
    LayoutCopy[size_t(c)] = (c * 37) % kinds + 1;
    tiles[size_t(LayoutCopy[size_t(c)])].DrawTo(mosaic, CellPositions[size_t(c)].X, CellPositions[size_t(c)].Y);
  }
  form->Viewer32->Picture = mosaic;
  form->vidw = xpix, form->vidh = ypix;
  WorkBitmap = mosaic;
  form->PathBox->SetItemIndex(A::apBigBang);
  form->CBVidRot->SetChecked(true);
  form->CBVidSize->SetChecked(true);
  form->ResizeQCombo->SetItemIndex(2);
  form->ResampleQuality = 2;
  A::ReadAnimationSettings();
  A::ExplosionRangeX = int32_t(Round(5.0 * xpix / 16)), A::ExplosionRangeY = int32_t(Round(5.0 * ypix / 16));
  A::AnimationFPS = 30;
  A::MakeStartPlacements();

  TBitmap32 canvas;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) A::DrawAnimationStep(canvas, mosaic, 20 * f * 100 / frames, 2000);
  std::printf("quick_frame_1080p_rotate_size: %.1f ms\n", Seconds(start) * 1000 / frames);

  TBitmap32 big;
  start = std::chrono::steady_clock::now();
  A::RenderMosaic2x(big);
  std::printf("production_background_3840x2160: %.0f ms\n", Seconds(start) * 1000);

  start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) A::DrawAnimationStepFine(canvas, big, 20 * f * 100 / frames, 2000);
  std::printf("production_frame_1080p_rotate_size: %.1f ms\n", Seconds(start) * 1000 / frames);

  form->BlurBar->SetPosition(8);
  A::AnimationBackground = mosaic;
  start = std::chrono::steady_clock::now();
  for (int f = 1; f <= frames; ++f) A::BlendBackgroundToOriginal(f, frames);
  std::printf("blend_to_original_step_1080p: %.1f ms\n", Seconds(start) * 1000 / frames);
  InstallVideoForm(nullptr);
  return 0;
}
