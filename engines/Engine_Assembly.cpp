// The second half of the rectangular run: blend source, mask and shade, placement order, reports
// and layout files, the assembly of the tiles and the result.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engines/Engine.h"
#include "engines/Reports.h"
#include "engines/SuperPlacements.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Engine {

int32_t AssemblyThreads = 0;
size_t TileDecodeBudget = 0;

namespace {
std::vector<uint8_t> MissingTileFlags;  // by tile number
int32_t MissingTiles = 0;
}  // namespace

void ClearMissingTiles() {
  MissingTileFlags.clear();
  MissingTiles = 0;
}

void NoteMissingTile(int32_t t) {
  if (t < 1) return;
  if (size_t(t) >= MissingTileFlags.size()) MissingTileFlags.resize(size_t(t) + 1, 0);
  if (MissingTileFlags[size_t(t)]) return;
  MissingTileFlags[size_t(t)] = 1;
  ++MissingTiles;
}

int32_t MissingTileCount() { return MissingTiles; }

namespace {

using Support::AddLogLine;

// What a run prepares for its placements; made by PrepareAssembly, released by the result stage.
struct TAssemblyRun {
  bool Prepared = false;
  bool ColorizeOn = false, BlendOn = false;
  bool TilesDrawn = true;   // a super mosaic's whole pass only records, unless it keeps a low-res copy
  bool ChromaKey = false;   // CBChroma at the start: the tile needs its key mask before resampling
  int32_t Quality = 1;      // ResampleQuality of the run
  int32_t MaskIndex = 0;    // CBMultiMask: the RightView picture in use
  TBitmap32 BlendSource;    // xpix x ypix, only with colorize or blend
  TBlendWindow BlendWindow;  // a part's window of the blend source, in place of BlendSource
  bool ReadsBlendWindow = false;
  int32_t BlendX = 0, BlendY = 0;  // the blend source's top-left where the cells are placed (a part's window)
  TBitmap32 Mask, Shade;
  std::vector<TBitmap32> MaskVariants, ShadeVariants;
  TBitmap32 KeptMask, KeptMaskTurned;  // CBAltMaskRot: the mask and its turned copy for even cells
  // The mask and shade the last placement pasted with (a variant or a kept copy).
  const TBitmap32* CurrentMask = nullptr;
  const TBitmap32* CurrentShade = nullptr;
};
TAssemblyRun Run;

const TBitmap32& CurrentMask() { return Run.CurrentMask ? *Run.CurrentMask : Run.Mask; }
const TBitmap32& CurrentShade() { return Run.CurrentShade ? *Run.CurrentShade : Run.Shade; }

// The cell mask from a picture file, as the mask mode wants it; an opaque white cell without the
// mask mode (or when the picture cannot be read, so that tiles are still pasted whole).
void LoadRunMask(const std::string& file, bool gauge) {
  TMainFormBase* f = Form1;
  Run.CurrentMask = nullptr;
  if (f->MaskMode) {
    TBitmap32 mask;
    if (Support::LoadPictureChecked(file, mask)) {
      if (!OverlayMode) Bitmap32Ops::IntensityToAlpha(mask, mask);
      Support::ResampleBitmap32(mask, CellWidth, CellHeight, 3);
    } else {
      AddLogLine(Format("CreateMosaic: the mask \"%s\" cannot be read; tiles are pasted without it", file.c_str()));
      mask = TBitmap32(CellWidth, CellHeight, clWhite32);
    }
    Run.Mask = std::move(mask);
    if (gauge) SetRunProgress(6);
    if (RunSwitches.MaskTransformed) Functions::TransformMask(Run.MaskVariants, Run.Mask, false, true, true);
  } else {
    Run.Mask = TBitmap32(CellWidth, CellHeight, clWhite32);
    if (gauge) SetRunProgress(6);
  }
  if (gauge) SetRunProgress(7);
}

void MakeRunShade(bool gauge) {
  Run.CurrentShade = nullptr;
  Functions::MakeShadeBitmap(Run.Shade, Run.Mask);
  if (gauge) SetRunProgress(8);
  if (RunSwitches.MaskTransformed) Functions::TransformMask(Run.ShadeVariants, Run.Shade, true, true, true);
  if (gauge) SetRunProgress(9);
}

void FreeRun() { Run = TAssemblyRun{}; }

// ---- Tile pictures ----

// Load, crop to the cell shape and (unless a chroma key must cut the full picture first) resample
// to the cell size: what a tile needs before the per-placement effects. Safe on any thread.
bool PrepareTilePicture(const std::string& file, bool resample, int32_t width, int32_t height, int32_t quality,
                        TBitmap32& out) {
  if (file.empty()) return false;
  TBitmap32 picture;
  if (Support::LoadPictureQuiet(file, picture) != Support::TPictureLoad::Loaded) return false;
  Functions::CropToCellShape(picture);
  if (resample) Support::ResampleBitmap32(picture, width, height, quality);
  out = std::move(picture);
  return true;
}

// The bytes of the picture in the file once decoded (0 when its header cannot be read).
size_t DecodedBytes(const std::string& file) {
  int32_t w = 0, h = 0;
  if (file.empty() || !Pictures::ReadPictureSize(file, w, h)) return 0;
  return size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * sizeof(TColor32);
}

}  // namespace

int32_t AssemblyThreadCount() {
  if (AssemblyThreads > 0) return AssemblyThreads;
  const int32_t cores = int32_t(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 8);
}

void CopyBlendRect(const TBitmap32& src, TBitmap32& out, int32_t x, int32_t y) {
  out.SetSize(CellWidth, CellHeight);
  if (src.Empty()) {
    out.Clear(clWhite32);
    return;
  }
  const int32_t w = src.Width(), h = src.Height();
  const int32_t inFrom = std::clamp(-x, 0, CellWidth);                // first column inside the picture
  const int32_t inTo = std::clamp(w - x, inFrom, CellWidth);          // first column past it
  for (int32_t r = 0; r < CellHeight; ++r) {
    const TColor32* s = src.ScanLine(std::clamp(y + r, 0, h - 1));
    TColor32* d = out.ScanLine(r);
    std::fill(d, d + inFrom, s[0]);
    if (inTo > inFrom) std::copy(s + (x + inFrom), s + (x + inTo), d + inFrom);
    std::fill(d + inTo, d + CellWidth, s[w - 1]);
  }
}

namespace {

void ShowPlacementFailure() {
  if (!Form1->StressTestActive)
    MessageDlg(Interactive(130) + "   " + "\r" + Interactive(131) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  Form1->MosaicReady = false;
}

// ---- The placements ----

// The placement loop. Without a part it places the run's lists (CellTiles, CellNumbers) and, during
// a super mosaic's whole pass, records every placement; with a part it replays the recorded
// placements onto the part canvas, shifted by the part's origin, with the recorded variant, angle
// and mirror flag (no new draws).
struct TPartShift {
  int32_t X = 0, Y = 0;
};

void PlaceTiles(int32_t cells, const TPartShift* part = nullptr) {
  TMainFormBase* f = Form1;
  if (RunSwitches.BackCol) MosaicCanvas.Clear(f->BackColour);
  if (RunSwitches.SingleCell) Functions::LoadSingleCellTile();
  if (RunSwitches.AltMaskRot) {
    Run.KeptMask = Run.Mask;
    Run.KeptMaskTurned = Run.Mask;
    Support::RotateBitmap32(Run.KeptMaskTurned, RunSwitches.QuartRot ? 90.0f : 180.0f);
  }

  std::vector<int32_t> order;
  const std::vector<SuperPlacements::TPlaced>& placed = SuperPlacements::Placements;
  if (part) cells = std::min(cells, int32_t(placed.size()) - 1);
  if (RunSwitches.RandSeq && !part) {  // a part replays the order of the whole pass
    std::vector<int32_t> keys(size_t(cells) + 1, 0);
    order.assign(size_t(cells) + 1, 0);
    for (int32_t i = 1; i <= cells; ++i) keys[size_t(i)] = Random(cells);
    for (int32_t i = 1; i <= cells; ++i) order[size_t(i)] = i;
    Support::ShellSortPaired(keys, order, cells);
  }
  auto entryOf = [&order](int32_t p) { return order.empty() ? p : order[size_t(p)]; };
  auto validCell = [](int32_t cell) { return cell >= 1 && size_t(cell) < CellPositions.size(); };
  const int32_t shiftX = part ? part->X : 0, shiftY = part ? part->Y : 0;
  auto cellOf = [&](int32_t p) { return part ? placed[size_t(p)].Sequence : CellNumbers[size_t(entryOf(p))]; };
  auto tileOf = [&](int32_t p) { return part ? placed[size_t(p)].Tile : CellTiles[size_t(entryOf(p))]; };
  // A part skips the placements that cannot reach its canvas: nothing of them would be drawn, and
  // a replay draws nothing at random. Only the multi-mask walk counts every tile group, so with it
  // every placement is prepared.
  const TRect canvasBounds = MosaicCanvas.BoundsRect();
  auto reachesCanvas = [&](int32_t cell) {
    if (!part || RunSwitches.MultiMask) return true;
    const TCellPosition pos = CellPositions[size_t(cell)];
    const int32_t grow = 4 * std::abs(ShadeSize) + 2 * std::max(CellWidth, CellHeight);  // rotation, shade
    const TRect r = Rect(pos.X + CanvasOffset - shiftX - grow, pos.Y + CanvasOffset - shiftY - grow,
                         pos.X + CanvasOffset - shiftX + CellWidth + grow,
                         pos.Y + CanvasOffset - shiftY + CellHeight + grow);
    return !IntersectRect(r, canvasBounds).IsEmpty();
  };

  SetRunProgressMax(cells);
  if (!part) SetRunProgressText(Interactive(106) + "...");

  const bool fromFiles = !RunSwitches.SingleCell && !RunSwitches.SelfTiles;
  TTileSource source;
  if (fromFiles) {
    std::vector<int32_t> planned;
    planned.reserve(size_t(cells));
    for (int32_t p = 1; p <= cells; ++p) {
      const int32_t cell = cellOf(p);
      if (validCell(cell) && reachesCanvas(cell)) planned.push_back(tileOf(p));
    }
    source.Plan(planned, RunSwitches.RotateWithMask, AssemblyThreadCount(), !Run.ChromaKey, CellWidth, CellHeight,
                Run.Quality);
  }

  const bool shadeOn = RunSwitches.Shade;
  int32_t cachedTile = -1;  // the cache starts empty
  int32_t skipped = 0;
  TBitmap32 cache, tile, output;
  Run.CurrentMask = &Run.Mask;
  Run.CurrentShade = &Run.Shade;

  for (int32_t p = 1; p <= cells; ++p) {
    if (!bgo) break;
    try {
      const int32_t cell = cellOf(p);
      const int32_t t = tileOf(p);
      const bool mirrored = part ? placed[size_t(p)].Flip == 1
                                 : size_t(cell) < CellFlipped.size() && CellFlipped[size_t(cell)] == 1;
      if (!part) {
        Candidates.SetPlacedTile(cell, t);
        // The mirror flag is recorded with every placement: the parts mirror what the whole pass did.
        if (f->SuperMosaicRun) SuperPlacements::StorePlacement(p, cell, t, 0, 0, mirrored ? 1 : 0);
      }
      if (t > 0 && validCell(cell) && reachesCanvas(cell)) {
        const TCellPosition pos = CellPositions[size_t(cell)];
        const int32_t x = pos.X - shiftX, y = pos.Y - shiftY;
        const TRect cellRect = Rect(x + CanvasOffset, y + CanvasOffset, x + CanvasOffset + CellWidth,
                                    y + CanvasOffset + CellHeight);
        const TRect shadeRect = Rect(cellRect.Left - 4 * ShadeSize, cellRect.Top - 4 * ShadeSize,
                                     cellRect.Right + 4 * ShadeSize, cellRect.Bottom + 4 * ShadeSize);
        bool havePicture = true;
        if (t == cachedTile) {
          tile = cache;
        } else {
          if (RunSwitches.MultiMask && f->RightView->Count() > 0) {
            Run.MaskIndex = Run.MaskIndex + 1 >= f->RightView->Count() ? 0 : Run.MaskIndex + 1;
            LoadRunMask(f->RightView->Item(Run.MaskIndex).FileName, false);
            if (shadeOn) MakeRunShade(false);
            Run.CurrentMask = &Run.Mask;
            Run.CurrentShade = &Run.Shade;
          }
          bool cropped = false, resampled = false;
          if (RunSwitches.SingleCell) {
            tile = SingleCellBitmap;
          } else if (RunSwitches.SelfTiles) {
            tile.SetSize(CellWidth, CellHeight);
            CutSelfTile(tile, t);
          } else {
            // Cropped on the way in, and resampled there too unless the chroma key must cut first.
            havePicture = source.Fetch(t, tile, resampled);
            cropped = true;
          }
          if (havePicture) {
            if (!cropped) Functions::CropToCellShape(tile);
            if (!resampled) {
              Functions::ApplyTileMask(tile, Run.Shade);
              Support::ResampleBitmap32(tile, CellWidth, CellHeight, Run.Quality);
            }
            cache = tile;
          }
        }
        if (!havePicture) {
          ++skipped;  // the cell keeps what the canvas shows there
        } else {
          // The angle stays 0 (no rotation) unless a mask variant is drawn.
          int32_t variant = 0;
          float angle = 0.0f;
          const bool variants = (shadeOn || f->MaskMode) && RunSwitches.MaskTransformed;
          if (variants && part) {
            variant = placed[size_t(p)].Mask;
            angle = float(placed[size_t(p)].Angle);
          } else if (variants) {
            if (shadeOn) variant = PickMaskVariant(Run.ShadeVariants.size());
            if (f->MaskMode) variant = PickMaskVariant(Run.MaskVariants.size());
            angle = float(Support::MaskRotationAngle(variant));
            if (f->SuperMosaicRun)
              SuperPlacements::StorePlacement(p, cell, t, int32_t(angle), variant, mirrored ? 1 : 0);
          }
          if (mirrored) tile.FlipHorz();
          if (RunSwitches.RotateWithMask && angle != 0.0f) Support::RotateBitmap32(tile, angle);
          if (Run.ColorizeOn || Run.BlendOn) {
            if (Run.ReadsBlendWindow)
              Run.BlendWindow.Copy(output, x - Run.BlendX, y - Run.BlendY);
            else
              CopyBlendRect(Run.BlendSource, output, x - Run.BlendX, y - Run.BlendY);
            if (Run.ColorizeOn) Functions::ColorizeTile(output, tile, Run.BlendOn);
            if (Run.BlendOn) Functions::BlendTile(output, tile);
          } else {
            std::swap(output, tile);
          }
          if (variants) {
            if (shadeOn && size_t(variant) < Run.ShadeVariants.size())
              Run.CurrentShade = &Run.ShadeVariants[size_t(variant)];
            if (f->MaskMode && size_t(variant) < Run.MaskVariants.size())
              Run.CurrentMask = &Run.MaskVariants[size_t(variant)];
          }
          if (RunSwitches.AltMaskRot) Run.CurrentMask = cell % 2 == 0 ? &Run.KeptMaskTurned : &Run.KeptMask;
          if (Run.TilesDrawn || part) {
            PasteShade(MosaicCanvas, CurrentShade(), shadeRect);
            PasteTile(MosaicCanvas, output, CurrentMask(), cellRect);
            DrawCellGrid(MosaicCanvas, cellRect);
          }
          if (!RunSwitches.RotateWithMask) cachedTile = t;
        }
      }
    } catch (const std::exception& e) {
      AddLogLine(std::string("CreateMosaic: placement failed: ") + e.what());
      source.Stop();
      ShowPlacementFailure();
      break;
    }
    if (p % 25 == 0) {
      SetRunProgress(p);
      ProcessMessages();
    }
  }
  source.Stop();
  if (skipped > 0)
    AddLogLine(Format("CreateMosaic: %d tile pictures could not be loaded (first: \"%s\"); %d cells keep the source",
                      source.FailedTiles(), source.FirstFailure().c_str(), skipped));
}

// ---- The result ----

}  // namespace

void RenderRecordedPlacements(int32_t shiftX, int32_t shiftY, const TBlendWindowMaker& makeBlend) {
  const int32_t cells = int32_t(SuperPlacements::Placements.size()) - 1;
  if (cells <= 0) return;
  PrepareAssembly(makeBlend);
  ScopeExit release([] { FreeRun(); });
  const TPartShift part{shiftX, shiftY};
  PlaceTiles(cells, &part);
}

void ShowResultFailure(TBitmap32& canvas, const std::string& who, const std::string& reason) {
  TMainFormBase* f = Form1;
  AddLogLine(who + ": the result cannot be shown: " + reason);
  try {
    const TBitmap32& shown = canvas.Empty() ? f->Viewer32->Picture : canvas;
    if (!Pictures::SavePicture(shown, SavPath + "/Mosaic_Autosave.bmp", TPictureFormat::Bmp))
      AddLogLine(who + ": the autosave could not be written");
    ProcessMessages();
    TBitmap32 half(std::max(shown.Width() / 2, 1), std::max(shown.Height() / 2, 1), clWhite32);
    shown.StretchDrawTo(half, half.BoundsRect());
    canvas = TBitmap32();
    f->Viewer32->Picture = std::move(half);
    f->Viewer32->Update();
  } catch (const std::exception& e) {
    AddLogLine(who + ": no half-size copy either: " + e.what());
  }
  if (!f->StressTestActive)
    MessageDlg(Interactive(132) + "   " + "\r" + Interactive(131) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  f->MosaicReady = true;
}

void ShowFinishedMosaic(TBitmap32& mosaic, const std::string& who) {
  TMainFormBase* f = Form1;
  try {
    // A cancelled super mosaic's whole pass is half made: it replaces no low-resolution copy.
    const bool lowRes = f->SuperMosaicRun && f->CBLowRes->Checked() && bgo;
    if (lowRes && !Pictures::SavePicture(mosaic, SavPath + "/Mosaic_LowRes_Full.bmp", TPictureFormat::Bmp))
      AddLogLine(who + ": the low-resolution copy could not be written");
    if (f->StressTestActive) {
      const std::string file = DeskPath + Format("/temp/test_%2.2d.bmp", f->StressTestRun);
      ForceDirectories(ExtractFileDir(file));
      if (!Pictures::SavePicture(mosaic, file, TPictureFormat::Bmp)) AddLogLine(who + ": cannot write " + file);
    }
    if (!f->SuperMosaicRun || lowRes) {
      f->Viewer32->Picture = std::move(mosaic);
      f->Viewer32->Update();
    }
    f->MosaicReady = true;
  } catch (const std::exception& e) {
    ShowResultFailure(mosaic, who, e.what());
  }
}

namespace {

void ShowResult() {
  TMainFormBase* f = Form1;
  LogMosaicStatistics(CellTiles, CellFlipped);
  Run.BlendSource = TBitmap32();
  if (!WholePassCancelled()) {
    ApplyTexture(MosaicCanvas, 0, 0, ProcessMessages);
    if (f->ShowMostUsed) MarkMostUsedTiles(MosaicCanvas, CellTiles, CellNumbers, CanvasOffset, ProcessMessages);
  }

  try {
    StoreMosaicLayoutInfo(CanvasOffset, xpix, ypix, ColorizePct, BlendPct, CurrentMask(), CurrentShade());
    // A cancelled super mosaic's whole pass is half made: it replaces no low-resolution copy.
    const bool lowRes = f->SuperMosaicRun && f->CBLowRes->Checked() && bgo;
    if (lowRes && !Pictures::SavePicture(MosaicCanvas, SavPath + "/Mosaic_LowRes_Full.bmp", TPictureFormat::Bmp))
      AddLogLine("CreateMosaic: the low-resolution copy could not be written");
    if (!f->SuperMosaicRun || lowRes) {
      f->Viewer32->Picture = std::move(MosaicCanvas);
      f->Viewer32->Update();
    }
    if (f->StressTestActive) {
      const std::string file = DeskPath + Format("/temp/test_%2.2d.bmp", f->StressTestRun);
      ForceDirectories(ExtractFileDir(file));
      const TBitmap32& shown = MosaicCanvas.Empty() ? f->Viewer32->Picture : MosaicCanvas;
      if (!Pictures::SavePicture(shown, file, TPictureFormat::Bmp)) AddLogLine("CreateMosaic: cannot write " + file);
    }
    MosaicCanvas = TBitmap32();
    f->MosaicReady = true;
  } catch (const std::exception& e) {
    ShowResultFailure(MosaicCanvas, "CreateMosaic", e.what());
  }

  if (MosaicSizeMB < 100) {
    Functions::ShowResultViews(1);
    Functions::UpdateBlendPreviews();
  }
}

}  // namespace

// Decodes the tile pictures of a run on worker threads, in the order the placements first need
// them, a few pictures ahead of the placement loop. Take(j) hands out job j; jobs are taken in
// ascending order (a skipped job is dropped).
class TTilePipeline {
 public:
  TTilePipeline(std::vector<std::string> files, bool resample, int32_t width, int32_t height, int32_t quality,
                int32_t threads)
      : files_(std::move(files)), resample_(resample), width_(width), height_(height), quality_(quality) {
    const int32_t n = int32_t(files_.size());
    results_.resize(size_t(n));
    ok_.assign(size_t(n), 0);
    done_.assign(size_t(n), 0);
    threads = std::min(threads, n);
    window_ = 4 * std::max(threads, 1);
    if (threads > 1)
      for (int32_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~TTilePipeline() { Stop(); }
  TTilePipeline(const TTilePipeline&) = delete;
  TTilePipeline& operator=(const TTilePipeline&) = delete;

  bool Take(int32_t j, TBitmap32& out) {
    if (j < 0 || j >= int32_t(files_.size())) return false;
    std::unique_lock lock(mutex_);
    if (workers_.empty() || j < consumed_) {
      lock.unlock();
      return PrepareTilePicture(files_[size_t(j)], resample_, width_, height_, quality_, out);
    }
    for (int32_t i = consumed_; i < j; ++i) results_[size_t(i)] = TBitmap32();
    consumed_ = std::max(consumed_, j);
    workReady_.notify_all();
    resultReady_.wait(lock, [&] { return done_[size_t(j)] != 0; });
    const bool ok = ok_[size_t(j)] != 0;
    if (ok) out = std::move(results_[size_t(j)]);
    results_[size_t(j)] = TBitmap32();
    consumed_ = j + 1;
    workReady_.notify_all();
    return ok;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    workReady_.notify_all();
    for (auto& w : workers_)
      if (w.joinable()) w.join();
    workers_.clear();
  }

 private:
  void Work() {
    for (;;) {
      int32_t i = 0;
      {
        std::unique_lock lock(mutex_);
        workReady_.wait(lock, [&] { return stop_ || next_ >= int32_t(files_.size()) || next_ < consumed_ + window_; });
        if (stop_ || next_ >= int32_t(files_.size())) return;
        i = next_++;
      }
      TBitmap32 picture;
      bool ok = false;
      try {
        ok = PrepareTilePicture(files_[size_t(i)], resample_, width_, height_, quality_, picture);
      } catch (...) {  // nothing may leave a thread; the placement then counts as not loaded
        ok = false;
      }
      {
        std::lock_guard lock(mutex_);
        if (i >= consumed_) results_[size_t(i)] = std::move(picture);
        ok_[size_t(i)] = ok ? 1 : 0;
        done_[size_t(i)] = 1;
      }
      resultReady_.notify_all();
    }
  }

  std::vector<std::string> files_;
  const bool resample_;
  const int32_t width_, height_, quality_;
  std::vector<TBitmap32> results_;
  std::vector<uint8_t> ok_, done_;
  int32_t next_ = 0, consumed_ = 0, window_ = 4;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable workReady_, resultReady_;
  std::vector<std::thread> workers_;
};

TTileSource::TTileSource() = default;
TTileSource::~TTileSource() { Stop(); }

void TTileSource::Plan(const std::vector<int32_t>& placementTiles, bool everyPlacementPrepares, int32_t threads,
                       bool resample, int32_t width, int32_t height, int32_t quality) {
  const int32_t tileCount = LibraryIO::TileCount;
  jobOf_.assign(size_t(tileCount) + 1, -1);
  missesLeft_.assign(size_t(tileCount) + 1, 0);
  failed_.assign(size_t(tileCount) + 1, 0);
  taken_.clear();
  kept_.assign(size_t(tileCount) + 1, TBitmap32());
  keptBytes_ = 0;
  std::vector<std::string> files;
  int32_t previous = -1;
  for (const int32_t t : placementTiles) {
    if (t < 1 || t > tileCount) continue;
    if (jobOf_[size_t(t)] < 0) {
      jobOf_[size_t(t)] = int32_t(files.size());
      files.push_back(size_t(t) < LibraryIO::TileFiles.size() ? LibraryIO::TileFiles[size_t(t)] : std::string());
    }
    if (everyPlacementPrepares || t != previous) ++missesLeft_[size_t(t)];
    if (!everyPlacementPrepares) previous = t;
  }
  if (TileDecodeBudget > 0 && threads > 1) {
    // A decoding thread holds the picture, its copy and its crop, and its heap keeps them for the
    // next picture: as many threads as the largest picture fits into the budget that often.
    size_t largest = 0;
    for (const std::string& file : files) largest = std::max(largest, DecodedBytes(file));
    if (largest > 0) threads = int32_t(std::clamp<size_t>(TileDecodeBudget / (3 * largest), 1, size_t(threads)));
  }
  resample_ = resample;
  width_ = width;
  height_ = height;
  quality_ = quality;
  pipeline_ = std::make_unique<TTilePipeline>(std::move(files), resample_, width_, height_, quality_, threads);
}

bool TTileSource::Fetch(int32_t t, TBitmap32& out, bool& resampled) {
  resampled = resample_;
  if (t < 1 || size_t(t) >= jobOf_.size() || jobOf_[size_t(t)] < 0) return false;
  if (failed_[size_t(t)]) return false;
  --missesLeft_[size_t(t)];
  if (!kept_[size_t(t)].Empty()) {
    out = kept_[size_t(t)];
    if (missesLeft_[size_t(t)] <= 0) Release(t);
    return true;
  }
  bool ok;
  if (!taken_.empty() && taken_[size_t(t)]) {
    // Taken before and not kept (over the memory budget): decode it again.
    ok = PrepareTilePicture(LibraryIO::TileFiles[size_t(t)], resample_, width_, height_, quality_, out);
  } else {
    if (taken_.empty()) taken_.assign(jobOf_.size(), 0);
    taken_[size_t(t)] = 1;
    ok = pipeline_->Take(jobOf_[size_t(t)], out);
  }
  if (!ok) {
    failed_[size_t(t)] = 1;
    ++failedTiles_;
    if (size_t(t) < LibraryIO::TileFiles.size() && !LibraryIO::TileFiles[size_t(t)].empty())
      NoteMissingTile(t);  // self-tiles have no file
    if (firstFailure_.empty()) firstFailure_ = LibraryIO::TileFiles[size_t(t)];
    return false;
  }
  if (missesLeft_[size_t(t)] > 0) {
    const size_t bytes = size_t(out.Width()) * size_t(out.Height()) * sizeof(TColor32);
    if (keptBytes_ + bytes <= kKeepBudget) {
      kept_[size_t(t)] = out;
      keptBytes_ += bytes;
    }
  }
  return true;
}

void TTileSource::Stop() {
  if (pipeline_) pipeline_->Stop();
}

void TTileSource::Release(int32_t t) {
  TBitmap32& k = kept_[size_t(t)];
  keptBytes_ -= size_t(k.Width()) * size_t(k.Height()) * sizeof(TColor32);
  k = TBitmap32();
}

int32_t PickMaskVariant(size_t length) {
  const int32_t transformed = length > 1 ? int32_t(length) - 1 : 0;
  const int32_t draw = Random(transformed);  // Random(0) gives 0 and still advances the generator
  return transformed > 0 ? draw + 1 : 0;
}

void MakeBlendSource(TBitmap32& blend, int32_t quality, uint8_t blur, bool gauge) {
  MakeBlendSource(blend, xpix, ypix, quality, blur, gauge);
}

void MakeBlendSource(TBitmap32& blend, int32_t width, int32_t height, int32_t quality, uint8_t blur, bool gauge) {
  if (quality != 0) {
    blend = WorkBitmap;
    if (gauge) SetRunProgress(3);
    Support::GaussianBlur32(blend, blur);
    if (gauge) SetRunProgress(4);
    Support::ResampleBitmap32(blend, width, height, 2);
  } else {
    blend = TBitmap32();
    blend.SetSize(width, height);
    if (gauge) SetRunProgress(3);
    TBitmap32 blurred = WorkBitmap;
    Support::GaussianBlur32(blurred, blur);
    if (gauge) SetRunProgress(4);
    blurred.StretchDrawTo(blend, blend.BoundsRect());
  }
  if (gauge) SetRunProgress(5);
}

void TBlendWindow::Make(const TBitmap32& source, int32_t wholeWidth, int32_t wholeHeight, const TRect& window,
                        int32_t quality, uint8_t blur) {
  // As MakeBlendSource: linear with a resample quality, the draft stretch without.
  kind_ = quality != 0 ? TResamplerKind::Linear : TResamplerKind::Draft;
  window_ = window;
  sourceWidth_ = source.Width();
  sourceHeight_ = source.Height();
  wholeWidth_ = wholeWidth;
  wholeHeight_ = wholeHeight;
  blurAfter_ = false;
  blur_ = blur;
  piece_ = TBitmap32();
  if (source.Empty() || window.IsEmpty()) return;
  // The source pixels the window reads, and as many again as the blur reaches around them.
  const int32_t reach = blur > 0 ? int32_t(blur) + 1 : 0;
  TRect need = Bitmap32Ops::ResampleReach(source.Width(), source.Height(), wholeWidth, wholeHeight, window, kind_);
  need = IntersectRect(Rect(need.Left - reach, need.Top - reach, need.Right + reach, need.Bottom + reach),
                       source.BoundsRect());
  if (need.IsEmpty()) return;
  need_ = need;
  piece_ = TBitmap32(need.Width(), need.Height(), clWhite32);
  source.DrawTo(piece_, 0, 0, need, TDrawMode::dmOpaque);
  Support::GaussianBlur32(piece_, blur);
}

void TBlendWindow::MakeBlurredUnderlay(const TBitmap32& source, int32_t wholeWidth, int32_t wholeHeight,
                                       const TRect& window, uint8_t blur) {
  kind_ = TResamplerKind::Draft;
  window_ = window;
  sourceWidth_ = source.Width();
  sourceHeight_ = source.Height();
  wholeWidth_ = wholeWidth;
  wholeHeight_ = wholeHeight;
  blurAfter_ = true;
  blur_ = blur;
  piece_ = TBitmap32();
  if (source.Empty() || window.IsEmpty()) return;
  // The source pixels under the window and the blur's reach around it, unblurred: the blur comes
  // after the stretch, cell by cell.
  const TRect need = IntersectRect(
      Bitmap32Ops::ResampleReach(source.Width(), source.Height(), wholeWidth, wholeHeight, Widened(window), kind_),
      source.BoundsRect());
  if (need.IsEmpty()) return;
  need_ = need;
  piece_ = TBitmap32(need.Width(), need.Height(), clWhite32);
  source.DrawTo(piece_, 0, 0, need, TDrawMode::dmOpaque);
}

TRect TBlendWindow::Widened(const TRect& rect) const {
  const int32_t reach = blur_ > 0 ? int32_t(blur_) + 1 : 0;
  return IntersectRect(Rect(rect.Left - reach, rect.Top - reach, rect.Right + reach, rect.Bottom + reach),
                       Rect(0, 0, wholeWidth_, wholeHeight_));
}

void TBlendWindow::Underlay(const TRect& rect, TBitmap32& out) const {
  out.SetSize(std::max(rect.Width(), 1), std::max(rect.Height(), 1));
  out.Clear(clWhite32);
  if (!blurAfter_) {
    Bitmap32Ops::ResampleWindow(piece_, need_.Left, need_.Top, sourceWidth_, sourceHeight_, wholeWidth_, wholeHeight_,
                                rect, kind_, out, 0, 0);
    return;
  }
  // The blur reads as far as its reach past the rectangle: what lies beyond it is blurred too, and
  // the picture's own edges are the whole mosaic's.
  const TRect wide = Widened(rect);
  TBitmap32 under(std::max(wide.Width(), 1), std::max(wide.Height(), 1), clWhite32);
  Bitmap32Ops::ResampleWindow(piece_, need_.Left, need_.Top, sourceWidth_, sourceHeight_, wholeWidth_, wholeHeight_,
                              wide, kind_, under, 0, 0);
  Support::GaussianBlur32(under, blur_);
  under.DrawTo(out, 0, 0,
               Rect(rect.Left - wide.Left, rect.Top - wide.Top, rect.Right - wide.Left, rect.Bottom - wide.Top),
               TDrawMode::dmOpaque);
}

void TBlendWindow::DrawAll(TBitmap32& blend) const {
  blend = TBitmap32();
  blend.SetSize(std::max(window_.Width(), 1), std::max(window_.Height(), 1));
  blend.Clear(clWhite32);
  if (piece_.Empty()) return;
  Underlay(window_, blend);
}

void TBlendWindow::Copy(TBitmap32& out, int32_t x, int32_t y) const {
  out.SetSize(CellWidth, CellHeight);
  if (piece_.Empty()) {
    out.Clear(clWhite32);
    return;
  }
  // Every pixel of the rectangle reads the window's nearest pixel, as CopyBlendRect reads the drawn
  // window; each target pixel is resampled on its own, so a part of the window equals it there.
  const int32_t w = std::max(window_.Width(), 1), h = std::max(window_.Height(), 1);
  const int32_t x0 = std::clamp(x, 0, w - 1), x1 = std::clamp(x + CellWidth - 1, 0, w - 1);
  const int32_t y0 = std::clamp(y, 0, h - 1), y1 = std::clamp(y + CellHeight - 1, 0, h - 1);
  TBitmap32 read;
  Underlay(Rect(window_.Left + x0, window_.Top + y0, window_.Left + x1 + 1, window_.Top + y1 + 1), read);
  for (int32_t r = 0; r < CellHeight; ++r) {
    const TColor32* s = read.ScanLine(std::clamp(y + r, 0, h - 1) - y0);
    TColor32* d = out.ScanLine(r);
    for (int32_t c = 0; c < CellWidth; ++c) d[c] = s[std::clamp(x + c, 0, w - 1) - x0];
  }
}

void PrepareAssembly(const TBlendWindowMaker& makeBlend) {
  TMainFormBase* f = Form1;
  FreeRun();
  try {
    // Set-up.
    if (RunSwitches.MultiMask && f->RightView->Count() > 0) {
      MaskFileName = f->RightView->Item(0).FileName;
      f->MaskMode = true;
      if (f->CBM32Bit->Checked()) OverlayMode = true;
    }
    Run.ColorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
    Run.BlendOn = f->CBBlend->Checked() && BlendPct > 0;
    Run.TilesDrawn = !f->SuperMosaicRun || f->CBLowRes->Checked();
    Run.ChromaKey = f->CBChroma->Checked();
    Run.Quality = f->ResampleQuality;
    BlendBlurRadius = f->BlurBar->Position();
    if (RunSwitches.SingleCell && f->CBAutoLum->Checked()) {
      Run.BlendOn = true;
      BlendPct = 40;
      Run.ColorizeOn = true;
      ColorizePct = 90;
      BlendBlurRadius = 4;
    }
    const uint8_t blur = uint8_t(std::clamp(BlendBlurRadius, 0, 255));

    // Blend source.
    if ((Run.ColorizeOn || Run.BlendOn) && makeBlend) {
      makeBlend(Run.BlendWindow, blur, Run.BlendX, Run.BlendY);
      Run.ReadsBlendWindow = true;
    } else if (Run.ColorizeOn || Run.BlendOn)
      MakeBlendSource(Run.BlendSource, Run.Quality, blur, true);
    // Mask and shade.
    LoadRunMask(MaskFileName, true);
    if (RunSwitches.Shade) MakeRunShade(true);
    Run.Prepared = true;
  } catch (...) {
    FreeRun();
    throw;
  }
}

void ReleaseAssembly() {
  FreeRun();
  MosaicCanvas = TBitmap32();
}

int32_t LibraryCoverage = -1;

namespace {

std::string CoverageText(int32_t coverageText) {
  return Format("%s: %d", Interactive(coverageText).c_str(), int(LibraryCoverage)) + "%";
}

}  // namespace

void ShowLibraryCoverage(int32_t coverageText) {
  if (Form1 && LibraryCoverage >= 0) Form1->Label17->SetCaption(CoverageText(coverageText));
}

void LogMosaicStatistics(const std::vector<int32_t>& tiles, const std::vector<int32_t>& flipped) {
  LogMosaicStatistics(tiles, flipped, 120, 121);
}

void LogMosaicStatistics(const std::vector<int32_t>& tiles, const std::vector<int32_t>& flipped,
                         int32_t coverageText, int32_t mirroredText) {
  const int32_t tileCount = LibraryIO::TileCount;
  const int64_t cells = int64_t(XCells) * int64_t(YCells);
  std::vector<uint8_t> seen(size_t(std::max(tileCount, 0)) + 1, 0);
  int32_t used = 0;
  const int64_t entries = std::min<int64_t>(cells, int64_t(tiles.size()) - 1);
  for (int64_t k = 1; k <= entries; ++k) {
    const int32_t t = tiles[size_t(k)];
    if (t >= 1 && t <= tileCount && !seen[size_t(t)]) {
      seen[size_t(t)] = 1;
      ++used;
    }
  }
  LibraryCoverage = tileCount > 0 ? int32_t(Round(used * 100.0 / tileCount)) : 0;
  ShowLibraryCoverage(coverageText);
  AddLogLine(CoverageText(coverageText));
  int64_t mirrored = 0;
  const int64_t flags = std::min<int64_t>(cells, int64_t(flipped.size()) - 1);
  for (int64_t n = 1; n <= flags; ++n)
    if (flipped[size_t(n)] >= 1) ++mirrored;
  AddLogLine(Format("%s: %4.1f", Interactive(mirroredText).c_str(), cells > 0 ? mirrored * 100.0 / double(cells) : 0.0) + "%");
}

bool AssembleMosaic() {
  TMainFormBase* f = Form1;
  const int32_t cells = XCells * YCells;
  if (f == nullptr || cells <= 0) return false;
  if (!Run.Prepared) {
    try {
      PrepareAssembly();
    } catch (const std::exception& e) {
      AddLogLine(std::string("CreateMosaic: ") + e.what());
      return false;
    }
  }

  // Placements grouped by tile, so that each tile picture is prepared once per group.
  Support::ShellSortPaired(CellTiles, CellNumbers, cells);

  try {
    if (f->SWSaveStone->IsOn()) {
      Reports::SaveTileDetails(CellTiles, CellNumbers, SelfTilePicture);
      Reports::SaveFrequencyReport(CellTiles);
    }
    if (f->SWSaveRaw->IsOn() || f->SaveFreqXML) Reports::SavePictureLocations(CellTiles, CellNumbers);
    if (f->SaveFreqXML && !f->UseXMLData) {
      WriteMosaicDetails(CellTiles, CellNumbers);
      WriteMosaicDetailsXml(CellTiles, CellNumbers);
    }
    if (f->SaveFreqCSV) Reports::SaveFrequencyReport(CellTiles);
  } catch (const std::exception& e) {
    // A layout file that cannot be made ends the run, as its writer asks.
    AddLogLine(std::string("CreateMosaic: ") + e.what());
    RunFailure = e.what();
    FreeRun();
    MosaicCanvas = TBitmap32();
    Reports::ForgetUnwrittenReports();
    return false;
  }
  Reports::WarnUnwrittenReports();

  if (!f->CBStopAfterXML->Checked()) PlaceTiles(cells);
  ShowResult();
  FreeRun();
  return true;
}

}  // namespace Engine
