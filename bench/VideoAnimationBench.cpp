// Time of the fly-in animation's frames: quick and production frames of a full-HD mosaic, the
// production background and one step of the blend toward the original; then a whole production
// animation encoded as "Create animation" runs it, against the ffmpeg command that encodes that
// animation's own output again with the same codec and options, wall and processor time and the
// ratios of both; and the peak memory of both.
// Usage: bench_VideoAnimationBench <folder of JPEG tiles | photos> [frames] [threads (0: all)] [seconds (default 5)]
// "photos": the crops of photographs that bench/make-photo-data.sh makes (once, into its cache folder).
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchLibrary.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Parallel.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/Animations.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace A = Animations;

namespace {

using BenchLibrary::PeakMemoryMB;
using BenchLibrary::Pump;
using BenchLibrary::Seconds;

// The x264 settings our encoder adds to bound its memory, for the shell.
std::string BoundX264Options() {
  std::string options;
  for (const std::string& o : Video::TFFEncoder::X264BoundOptions()) options += " '" + o + "'";
  return options;
}

// The command under /usr/bin/time: its wall time and processor time (user + system) in seconds;
// false when it failed.
bool TimeCommand(const std::string& command, const std::string& report, double& seconds, double& cpuSeconds,
                 double& peakMB) {
  if (std::system(("/usr/bin/time -f '%e %U %S %M' -o '" + report + "' " + command).c_str()) != 0) return false;
  std::ifstream in(report);
  double user = 0, system = 0, kb = 0;
  if (!(in >> seconds >> user >> system >> kb)) return false;
  cpuSeconds = user + system;
  peakMB = kb / 1024.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of JPEG tiles | photos> [frames] [threads] [seconds]\n", argv[0]);
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  BenchLibrary::PreparePictures();
  std::string folder = argv[1];
  if (folder == "photos") {
    folder = BenchLibrary::PhotoData().Tiles;
    if (folder.empty()) {
      std::fprintf(stderr, "the photographs could not be fetched or prepared\n");
      return 1;
    }
  }
  std::printf("tiles: %s\n", folder.c_str());
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  if (argc > 3) Parallel::Threads = std::atoi(argv[3]);
  const int seconds = argc > 4 ? std::clamp(std::atoi(argv[4]), 3, 60) : 5;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  {
    std::ifstream load("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (load >> one >> five >> fifteen) std::printf("load_average: %.2f %.2f %.2f\n", one, five, fifteen);
  }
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
  // The frames of the fly-in's time steps drawn by draw(t, T), per frame: wall and processor time.
  const auto timeFrames = [&](const char* name, const auto& draw) {
    const auto begun = std::chrono::steady_clock::now();
    const double cpu = BenchLibrary::CpuSeconds();
    for (int f = 0; f < frames; ++f) draw(20 * f * 100 / frames, 2000);
    std::printf("%s: %.1f ms (processor %.1f ms)\n", name, Seconds(begun) * 1000 / frames,
                (BenchLibrary::CpuSeconds() - cpu) * 1000 / frames);
  };
  timeFrames("quick_frame_1080p_rotate_size", [&](int t, int T) { A::DrawAnimationStep(canvas, mosaic, t, T); });

  TBitmap32 big;
  auto start = std::chrono::steady_clock::now();
  double cpuStart = BenchLibrary::CpuSeconds();
  A::RenderMosaic2x(big);
  std::printf("production_background_3840x2160: %.0f ms (processor %.0f ms)\n", Seconds(start) * 1000,
              (BenchLibrary::CpuSeconds() - cpuStart) * 1000);

  const auto fine = [&](int t, int T) { A::DrawAnimationStepFine(canvas, big, t, T); };
  timeFrames("production_frame_1080p_rotate_size", fine);
  // The dynamics as the window starts: no turning, no pulsing.
  form->CBVidRot->SetChecked(false);
  form->CBVidSize->SetChecked(false);
  A::ReadAnimationSettings();
  timeFrames("production_frame_1080p_straight", fine);
  form->CBVidRot->SetChecked(true);
  form->CBVidSize->SetChecked(true);
  A::ReadAnimationSettings();

  // The same production frames drawn as a run draws them, from the run's background and made opaque.
  std::swap(A::AnimationBackground, big);
  VideoOutput::nframe = frames;
  VideoOutput::LeadInFrames = VideoOutput::LeadOutFrames = 0;
  VideoLayout::LayoutInfo.AnimProduction = true;
  VideoLayout::LayoutInfo.AnimLeadIn = false;
  VideoLayout::LayoutInfo.Blend = false;
  A::AnimationCanvas.SetSize(xpix, ypix);
  start = std::chrono::steady_clock::now();
  cpuStart = BenchLibrary::CpuSeconds();
  for (int n = 1; n <= frames; ++n) A::RenderAnimationFrame(n);
  std::printf("production_frame_1080p_rotate_size_in_a_run: %.1f ms (processor %.1f ms)\n",
              Seconds(start) * 1000 / frames, (BenchLibrary::CpuSeconds() - cpuStart) * 1000 / frames);

  form->BlurBar->SetPosition(8);
  A::AnimationBackground = mosaic;
  start = std::chrono::steady_clock::now();
  cpuStart = BenchLibrary::CpuSeconds();
  for (int f = 1; f <= frames; ++f) A::BlendBackgroundToOriginal(f, frames);
  std::printf("blend_to_original_step_1080p: %.1f ms (processor %.1f ms)\n", Seconds(start) * 1000 / frames,
              (BenchLibrary::CpuSeconds() - cpuStart) * 1000 / frames);
  std::printf("peak_memory_of_the_frames: %.0f MB\n", PeakMemoryMB());

  // A whole production animation at 1920 x 1072, 25 frames per second, H.264 RGB.
  TForm6 progress(true);
  Form6 = &progress;
  auto dialogs = InstallDialogRecorder();
  InterfaceTexts.assign(601, "");
  InteractiveTexts.assign(601, "");
  TmpPath = DeskPath = ExcludeTrailingPathDelimiter(folder) + "_animation";
  ForceDirectories(TmpPath);
  const std::string output = TmpPath + "/animation.mp4";
  form->vidw = 1920;
  form->vidh = 1080;
  form->RBProduction->SetChecked(true);
  form->RBQuick->SetChecked(false);
  form->CBBlendToOrig->SetChecked(false);
  form->CBLeadIn->SetChecked(false);
  form->CBLeadOut->SetChecked(false);
  form->VidBar->SetPosition(seconds);
  form->FPSMovie->SetItemIndex(1);
  form->CodecCombo->SetItemIndex(0);
  VideoOutput::CreateComponents();
  VideoOutput::FFFIA->OnReadFrameCanvas = VideoOutput::FIAReadFrameCanvas;
  dialogs->FileAnswers.push_back(output);
  dialogs->Answers.push_back(mrYes);
  start = std::chrono::steady_clock::now();
  const double cpu = BenchLibrary::CpuSeconds();
  if (!A::StartAnimationEncoding()) {
    std::fprintf(stderr, "the animation did not start: %s\n", dialogs->LastText().c_str());
    return 1;
  }
  // The run ends when the window says so; looked at every 2 ms, and the time taken then, before the
  // events that follow settle.
  while (form->StatusBar->PanelText(1) != "Video completed" && VideoOutput::FFEncoder->Running()) Pump(2);
  const double ours = Seconds(start);
  const double oursCpu = BenchLibrary::CpuSeconds() - cpu;
  Pump(50);
  const int32_t encoded = VideoOutput::nframe;
  std::printf("animation_frames: %d at %d x %d\n", encoded, form->vidw, form->vidh);
  std::printf("animation_whole: %.2f s (processor %.2f s, drawing and encoding)\n", ours, oursCpu);
  std::printf("animation_fps: %.2f frames/s\n", encoded / ours);
  std::printf("peak_memory: %.0f MB\n", PeakMemoryMB());
  double ff = 0, ffCpu = 0, ffMB = 0;
  const std::string command = "ffmpeg -v error -y -i '" + output + "' -c:v libx264rgb -r 25.00/1 -s " +
                              Format("%dx%d", int(form->vidw), int(form->vidh)) +
                              BoundX264Options() + " -vsync -1 '" + TmpPath +
                              "/reencoded.mp4'";
  if (TimeCommand(command, TmpPath + "/ffmpeg_time.txt", ff, ffCpu, ffMB)) {
    std::printf("ffmpeg_reencode: %.2f s (processor %.2f s)\n", ff, ffCpu);
    std::printf("ffmpeg_reencode_fps: %.2f frames/s\n", encoded / ff);
    std::printf("ffmpeg_reencode_peak_memory: %.0f MB\n", ffMB);
    std::printf("animation_ratio: %.2f (ffmpeg time / ours; processor %.2f)\n", ff / ours, ffCpu / oursCpu);
    // What drawing the fly-in costs per frame beyond what the encoder costs FFmpeg.
    std::printf("animation_processor_above_the_encoder: %.1f ms/frame\n", (oursCpu - ffCpu) * 1000 / encoded);
  }
  VideoOutput::FreeComponents();
  Form6 = nullptr;
  InstallVideoForm(nullptr);
  return 0;
}
