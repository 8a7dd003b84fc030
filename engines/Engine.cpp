// Geometry from the controls, and the first half of the rectangular run: set-up, canvas, analysis,
// choice of tiles, optimisers and the stored layout.
#include "engines/Engine.h"
#include "engines/SuperPlacements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Engine {

int32_t MatchMethod = mmOptimizedVariety;
int32_t Variety = 6;
// TopX is the number of top-ranked candidates the two drawing methods pick from; SetMosaicGeometry
// sets it to 2 * DistBar - 1, so a bar at 6 gives 11, the same as this default.
int32_t TopX = 11;
int32_t BlendBlurRadius = 2;

// CanvasMargin is added on every side of the mosaic canvas; CanvasOffset is where the stretched
// source's top-left corner lands in it, and cells are cut from the canvas at their positions
// shifted by this offset.
int32_t CanvasMargin = 0, CanvasOffset = 0;
TBitmap32 MosaicCanvas;
// Indexed by cell number 1..cells; CreateMosaic sizes each to cells + 1, so entry 0 is not a cell.
std::vector<int32_t> CellTiles, CellNumbers, CellFlipped;
std::vector<int32_t> XMLLayout;
std::string RunFailure;
TRunSwitches RunSwitches;

namespace {

// The working source as the source gave it, and what the last correction made of it: a run that
// finds its own earlier correction in WorkBitmap starts again from the picture the source gave.
TBitmap32 UncorrectedWork, LastCorrectedWork;

// Sizes are compared first, then every pixel's bytes; two empty bitmaps of the same size count as
// equal.
bool SameBitmap(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Empty()) return true;
  return std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * size_t(a.Height()) * sizeof(TColor32)) == 0;
}

// Every entry of a layout must name a tile of the current library (or 0, an empty cell).
bool TilesFitLibrary(const std::vector<int32_t>& layout, int32_t cells) {
  // Layouts are 1-based, so a layout needs at least cells + 1 entries; entries past the last cell
  // are not checked.
  if (int32_t(layout.size()) < cells + 1) return false;
  for (int32_t n = 1; n <= cells; ++n)
    if (layout[size_t(n)] < 0 || layout[size_t(n)] > LibraryIO::TileCount) return false;
  return true;
}

// Whether the run flag was set when the run began: only then does clearing it stop the run early
// (a caller that runs the engine without the flag gets the whole matching, as before).
bool FlagAtStart = false;

// Cancel before the assembly: nothing was placed, so there is no mosaic to show.
bool StoppedBeforeAssembly(const char* phase) {
  // Returns true only when the run flag has been cleared and was set at the start; the caller must
  // then return at once, because the partial run has already been undone here.
  if (RunGoesOn() || !FlagAtStart) return false;
  Support::AddLogLine(std::string("CreateMosaic: cancelled while ") + phase);
  AbandonRun();
  return true;
}

}  // namespace

// Puts every value back to its starting state, including both source copies, so the next run takes
// WorkBitmap as a new source.
void ResetState() {
  MatchMethod = mmOptimizedVariety;
  Variety = 6;
  TopX = 11;
  BlendBlurRadius = 2;
  CanvasMargin = CanvasOffset = 0;
  MosaicCanvas = TBitmap32();
  CellTiles.clear();
  CellNumbers.clear();
  CellFlipped.clear();
  XMLLayout.clear();
  RunFailure.clear();
  RunSwitches = TRunSwitches();
  VectorRanking = true;
  CellSignatures.clear();
  AssemblyThreads = 0;
  TileDecodeBudget = 0;
  LibraryCoverage = -1;
  UncorrectedWork = LastCorrectedWork = TBitmap32();
  FlagAtStart = false;
}

// Drops what assembly prepared, gives WorkBitmap back its uncorrected picture if it still holds
// this module's correction, shows it and marks the mosaic as not ready.
void AbandonRun() {
  ReleaseAssembly();
  RestoreUncorrectedWork();
  if (Form1) {
    Form1->Viewer32->Picture = WorkBitmap;
    Form1->Viewer32->Update();
    Form1->MosaicReady = false;
  }
}

bool WholePassCancelled() { return Form1 && Form1->SuperMosaicRun && !bgo; }

// The mirror flag follows the tile the cell finally shows, wherever it came from (draw, optimiser,
// layout file, stored layout or the random walk).
void DecideMirrorFlags(const std::vector<int32_t>& tiles, std::vector<int32_t>& flags, int32_t cells, bool mirror,
                       float allowance) {
  // Every flag from 1 to cells is first set to 0, so cells that are empty, have no tile or run
  // with mirroring off stay unmirrored; tiles, flags and CellSignatures all need cells + 1
  // entries.
  for (int32_t n = 1; n <= cells; ++n) {
    flags[size_t(n)] = 0;
    if (!mirror || tiles[size_t(n)] <= 0 || CellSignatures[size_t(n)].Empty) continue;
    int32_t plain, mirrored;
    TileDistances(tiles[size_t(n)], n, plain, mirrored);
    if (BetterMirrored(allowance, plain, mirrored)) flags[size_t(n)] = 1;
  }
}

namespace {

// The 27 bytes interleave the nine blocks as R, G, B, so block k's blue is at 3(k-1)+2 (block 2's
// blue is byte 5); every value is clamped to 0..255, and a zero mean alpha marks the cell empty.
TCellSignature SignatureOf(const LibraryIO::TCellBlocks& r, const LibraryIO::TCellBlocks& g,
                           const LibraryIO::TCellBlocks& b, int32_t meanR, int32_t meanA) {
  TCellSignature sig;
  for (int32_t k = 1; k <= 9; ++k) {
    sig.Blocks[3 * (k - 1)] = uint8_t(std::clamp(r.v[k], 0, 255));
    sig.Blocks[3 * (k - 1) + 1] = uint8_t(std::clamp(g.v[k], 0, 255));
    sig.Blocks[3 * (k - 1) + 2] = uint8_t(std::clamp(b.v[k], 0, 255));
  }
  sig.MeanR = std::clamp(meanR, 0, 255);
  sig.Empty = meanA == 0;
  return sig;
}

// Cell n's part of the canvas, white where the cell reaches past it.
void CutCell(int32_t n, TBitmap32& cellBitmap, const TBitmap32& canvas, int32_t offset) {
  // Only the part of the cell inside the canvas is copied, to its matching place in the cell
  // bitmap: a cell starting 3 pixels left of the canvas gets the copy drawn at x = 3, and its
  // first three columns stay white.
  const TCellPosition pos = CellPositions[size_t(n)];
  const TRect src = Rect(pos.X + offset, pos.Y + offset, pos.X + offset + CellWidth, pos.Y + offset + CellHeight);
  const TRect inside = IntersectRect(src, canvas.BoundsRect());
  cellBitmap.Clear(clWhite32);
  if (!inside.IsEmpty())
    canvas.DrawTo(cellBitmap, inside.Left - src.Left, inside.Top - src.Top, inside, TDrawMode::dmOpaque);
}

}  // namespace

// The signature is reset before analysis, so a cell whose blocks cannot be analysed keeps the
// default signature; the analysis also leaves its results in LibraryIO's shared cell values.
void DescribeCell(int32_t n, TBitmap32& cellBitmap, const TBitmap32& canvas, int32_t offset) {
  CutCell(n, cellBitmap, canvas, offset);
  TCellSignature& sig = CellSignatures[size_t(n)];
  sig = TCellSignature{};
  if (!LibraryIO::AnalyseBitmapBlocks(cellBitmap, 0, 1)) return;  // no mean: treated as empty
  sig = SignatureOf(LibraryIO::CellR, LibraryIO::CellG, LibraryIO::CellB, LibraryIO::CellMeanR, LibraryIO::CellMeanA);
}

// Works on a local description instead of LibraryIO's shared cell values, so several threads can
// call it at once.
void DescribeCellPicture(const TBitmap32& cellPicture, TCellSignature& sig) {
  LibraryIO::TCellDescription cell;
  sig = LibraryIO::DescribeCellBlocks(cellPicture, cell) ? SignatureOf(cell.R, cell.G, cell.B, cell.MeanR, cell.MeanA)
                                                         : TCellSignature{};
}

// The band callback gets offsets counted from first, half-open; each band has its own cell bitmap
// and writes only the signatures of its own cells, so bands share no buffer.
void DescribeCells(int32_t first, int32_t last, const TBitmap32& canvas, int32_t offset) {
  Parallel::ForBands(last - first + 1, 64, [&](int32_t from, int32_t to) {
    TBitmap32 cellBitmap(CellWidth, CellHeight, clWhite32);
    for (int32_t n = first + from; n < first + to; ++n) {
      CutCell(n, cellBitmap, canvas, offset);
      DescribeCellPicture(cellBitmap, CellSignatures[size_t(n)]);
    }
  });
}

// The dialog is skipped during stress tests; the developer log records the gauge position reached
// when preparation failed.
void ShowPreparationFailure() {
  if (!Form1->StressTestActive)
    MessageDlg(Interactive(128) + "   " + "\r" + Interactive(129) + "   ", TMsgDlgType::mtWarning,
               {TMsgDlgBtn::mbOK});
  if (Form1->DeveloperMode)
    Support::AddLogLine(Format("Error in preparing: code=%d", Form6 ? Form6->ProgGauge->Progress() : 0));
  SetRunProgress(0);
}

// Callers return when this gives true: the failure has then been logged and shown, and progress
// set to 0.
bool RefuseOversizedGrid(const std::string& who) {
  if (!GridOversized) return false;
  Support::AddLogLine(Format("%s: the grid of %d x %d cells (%d x %d pixels) is too large", who.c_str(), XCells,
                             YCells, xpix, ypix));
  ShowPreparationFailure();
  return true;
}

// ownCorrection means WorkBitmap still holds this module's last correction, so the picture saved
// in UncorrectedWork is corrected again rather than the result being corrected twice; any other
// picture counts as a new source and is saved first.
void CorrectWorkingSource() {
  // The correction applies once to the picture the source gave, however often Start is pressed.
  const bool ownCorrection = !LastCorrectedWork.Empty() && SameBitmap(WorkBitmap, LastCorrectedWork);
  if (!Functions::SourceCorrectionSet()) {
    // Nothing to correct: the picture the source gave is used as it is, and no copies of it are kept
    // (two copies of a large source cost more than the rest of the preparation).
    if (ownCorrection) WorkBitmap = std::move(UncorrectedWork);
    UncorrectedWork = LastCorrectedWork = TBitmap32();
    return;
  }
  if (ownCorrection)
    WorkBitmap = UncorrectedWork;
  else
    UncorrectedWork = WorkBitmap;
  Functions::AdjustBrightnessContrastSaturation(WorkBitmap);
  LastCorrectedWork = WorkBitmap;
}

// A WorkBitmap that no longer equals the last correction is left untouched, since a new source has
// replaced it.
void RestoreUncorrectedWork() {
  if (!LastCorrectedWork.Empty() && SameBitmap(WorkBitmap, LastCorrectedWork)) WorkBitmap = UncorrectedWork;
}

// The pre-blur bar is kept both as a radius and scaled to the cell shape through ScaledColourBlur.
void SetColourPassStrengths(float shape, int32_t blendBar, int32_t colBar, int32_t preBlurBar, int32_t blurBar) {
  BlendPct = blendBar;
  ColorizePct = colBar;
  ColBlurRadius = preBlurBar;
  ColBlurScaled = ScaledColourBlur(shape, preBlurBar);
  BlendBlurRadius = blurBar;
}

// Without a main form nothing changes; the source size comes from WorkBitmap, so it must hold the
// source before this is called.
void SetMosaicGeometry() {
  TMainFormBase* f = Form1;
  if (!f) return;
  SourceWidth = WorkBitmap.Width();
  SourceHeight = WorkBitmap.Height();
  const TGridGeometry grid = GridGeometry(GridControlsOf(*f, SourceWidth, SourceHeight));
  ApplyGridGeometry(grid);
  TileMultiplier = grid.TileMultiplier;
  MatchMethod = f->MethodCombo->ItemIndex();
  f->ResampleQuality = f->ResizeQCombo->ItemIndex();

  Variety = f->DistBar->Position();
  // TopX for a bar at 6 is 11, and CandidateCount is raised to 15; a bar at 11 gives TopX 21 and
  // 21 candidates. "Use all tiles" makes TopX the whole library.
  TopX = 2 * f->DistBar->Position() - 1;
  if (MatchMethod == mmUseAllTiles) TopX = LibraryIO::TileCount;
  CandidateCount = TopX < 15 ? 15 : TopX;

  SetColourPassStrengths(CellShape, f->BlendBar->Position(), f->ColBar->Position(), f->PreBlurBar->Position(),
                         f->BlurBar->Position());
  RandomIntensity = f->RandomBar->Position();
  RandomDensity = grid.RandomDensity;

  // The shade follows the cell-size bar itself, before the multiplier.
  ShadeSize = int32_t(Round(double(f->ShadeSizeBar->Position()) / 50.0 * f->CellsizeBar->Position()));
  ShadeDepth = int32_t(Round(double(f->ShadeDepthBar->Position()) / 50.0 * f->CellsizeBar->Position()));

  f->MaskMode = f->CBMask->Checked();
  OverlayMode = f->CBOverlay->Checked();
  const bool random = f->CBRandom->Checked();
  // Only the intensity is cleared; CreateMosaic's margin reads the checkbox itself, so an
  // unchecked box gives no random margin either.
  if (!random) RandomIntensity = 0;

  f->BackColour = WinColorToColor32(f->BackShape->BrushColor());
  f->GridColour = WinColorToColor32(f->GridShape->BrushColor());
}

void RandomPermutation(std::vector<int32_t>& values, int32_t high, int32_t n) {
  RandomOrder(values, high, n);
  if (Form1 && Form1->MethodCombo->ItemIndex() == mmFullRandom) Support::AddLogLine("Tile selection fully randomised");
}

// n is clamped to 0..high; positions 1..n get the numbers 1..n, then a paired sort by random keys
// reorders them. The vector is only ever grown, and entry 0 is left as it was.
void RandomOrder(std::vector<int32_t>& values, int32_t high, int32_t n) {
  n = std::max(0, std::min(n, high));
  if (int32_t(values.size()) < n + 1) values.resize(size_t(n) + 1);
  std::vector<int32_t> keys(size_t(n) + 1, 0);
  for (int32_t i = 1; i <= n; ++i) keys[size_t(i)] = Random(n) + 1;
  for (int32_t i = 1; i <= n; ++i) values[size_t(i)] = i;
  Support::ShellSortPaired(keys.data(), values.data(), n);
}

void CreateMosaic() {
  TMainFormBase* f = Form1;
  if (!f) return;
  if (RefuseOversizedGrid("CreateMosaic")) return;
  // Recorded before anything else, so that a run started without the flag is never cancelled by
  // the flag later on.
  FlagAtStart = bgo;
  const int32_t cells = XCells * YCells;
  if (cells <= 0) {
    Support::AddLogLine("CreateMosaic: no cells to fill");
    return;
  }

  // ---- Set-up ----
  RunSwitches = TRunSwitches{};
  RunSwitches.Shade = f->SWShade->IsOn();
  RunSwitches.SingleCell = f->SWSingleCell->IsOn();
  RunSwitches.SelfTiles = f->SWVantrell->IsOn();
  RunSwitches.RandSeq = f->CBRandSeq->Checked();
  RunSwitches.BackCol = f->CBBackCol->Checked();
  RunSwitches.AltMaskRot = f->CBAltMaskRot->Checked();
  RunSwitches.HalfRot = f->CBHalfRot->Checked();
  RunSwitches.QuartRot = f->CBQuartRot->Checked();
  RunSwitches.MultiMask = f->CBMultiMask->Checked();
  RunSwitches.RotateWithMask = f->CBAlsoRotate->Checked() && f->CBRotMask->Checked();
  RunSwitches.MaskTransformed = f->CBResizeMask->Checked() || f->CBRotMask->Checked();
  RunSwitches.Mirror = f->FlipBar->Position() >= 1;
  RunSwitches.MirrorAllowance = MirrorAllowanceOf(f->FlipBar->Position());

  // Random placement widens the margin by intensity^0.75 (16 gives 8); shading adds |ShadeDepth| +
  // 2.5 * ShadeSize * multiplier; a multiplier of 1.5 on 60 x 40 cells adds 2 * round(max(40,
  // 26.7) * 0.5) = 40.
  CanvasMargin = f->CBRandom->Checked() ? int32_t(Round(std::pow(double(RandomIntensity), 0.75))) : 0;
  if (RunSwitches.Shade)
    CanvasMargin += int32_t(Round(std::abs(ShadeDepth) + ShadeSize * 2.5 * TileMultiplier));
  if (TileMultiplier > 1.0f)
    CanvasMargin += 2 * int32_t(Round(std::max(CellWidth / TileMultiplier, CellHeight / TileMultiplier) *
                                      (TileMultiplier - 1.0f)));
  // With a margin of 40, no shade, 60-pixel cells and multiplier 1.5, the offset is 20 - round(60
  // * 1.5 / 8) = 20 - 11 = 9; with a multiplier below 1 the offset moves the other way, by half
  // the scaled longer side.
  CanvasOffset = RunSwitches.Shade ? (CanvasMargin - ShadeDepth) / 2 : CanvasMargin / 2;
  const int32_t longer = std::max(CellWidth, CellHeight);
  if (TileMultiplier > 1.0f)
    CanvasOffset -= int32_t(Round(longer * TileMultiplier / 8.0f));
  else if (TileMultiplier < 1.0f)
    CanvasOffset += int32_t(Round(longer * TileMultiplier / 2.0f));

  f->ResampleQuality = f->ResizeQCombo->ItemIndex();

  // Every per-cell array is sized and cleared before analysis reads it; LayoutCopy is only
  // resized, so a stored layout from an earlier run keeps its entries.
  Candidates.Clear();
  CellPositions.assign(size_t(cells) + 1, TCellPosition{});
  f->Viewer32->Picture = TBitmap32();
  f->Viewer32->Update();
  CellTiles.assign(size_t(cells) + 1, 0);
  CellNumbers.assign(size_t(cells) + 1, 0);
  CellFlipped.assign(size_t(cells) + 1, 0);
  SuperPlacements::Placements.assign(size_t(cells) + 1, SuperPlacements::TPlaced{});
  LayoutCopy.resize(size_t(cells) + 1, 0);
  CellSignatures.assign(size_t(cells) + 1, TCellSignature{});

  // Checked before the canvas is built, so an unusable library returns with no canvas work done.
  if (!PrepareLibrarySignatures()) {
    Support::AddLogLine("CreateMosaic: the library holds no usable tiles");
    return;
  }

  // ---- Canvas ----
  SetRunProgressText(Interactive(182) + "...");
  SetRunProgressMax(9);
  // A failure while correcting, allocating the canvas or preparing assembly clears the canvas and
  // shows the preparation failure instead of leaving a half-built run.
  try {
    CorrectWorkingSource();

    MosaicCanvas = TBitmap32();
    // The canvas is the mosaic size plus the margin on each side; the source is stretched to xpix
    // x ypix at the offset, and the rest stays white.
    MosaicCanvas.SetSize(xpix + 2 * CanvasMargin, ypix + 2 * CanvasMargin);
    SetRunProgress(1);
    MosaicCanvas.Clear(clWhite32);
    WorkBitmap.StretchDrawTo(MosaicCanvas,
                             Rect(CanvasOffset, CanvasOffset, CanvasOffset + xpix, CanvasOffset + ypix));
    SetRunProgress(2);
    if (StoppedBeforeAssembly("preparing the canvas")) return;
    PrepareAssembly();
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("CreateMosaic: ") + e.what());
    MosaicCanvas = TBitmap32();
    ShowPreparationFailure();
    return;
  }
  if (StoppedBeforeAssembly("preparing the blend source, mask and shade")) return;

  // ---- Analysis ----
  SetRunProgressText(Interactive(105) + "...");
  SetRunProgressMax(XCells);
  Functions::BuildCellPositions();
  const int32_t tileCount = LibraryIO::TileCount;
  std::vector<int32_t> walkOrder;
  int32_t walk = 1;
  // Full-random matching deals the tiles 1..tileCount in a shuffled order; walk moves through that
  // order cell by cell.
  if (MatchMethod == mmFullRandom) RandomPermutation(walkOrder, tileCount, tileCount);

  // On all cores, a few columns at a time so that the run can still stop between them.
  const int32_t group = 16 * std::max(YCells, 1);
  for (int32_t first = 1; first <= cells; first += group) {
    DescribeCells(first, std::min(cells, first + group - 1), MosaicCanvas, CanvasOffset);
    if (StoppedBeforeAssembly("analysing the cells")) return;
  }
  // The matched-cell values of the library module, as describing the cells one by one leaves them.
  TBitmap32 cellBitmap(CellWidth, CellHeight, clWhite32);
  // Describing the last cell once more on its own leaves LibraryIO's shared cell values as a
  // one-by-one pass would have left them.
  DescribeCell(cells, cellBitmap, MosaicCanvas, CanvasOffset);

  TMatchOptions options;
  options.Quality = f->QBar->Position();
  options.Mirror = RunSwitches.Mirror;
  options.MirrorAllowance = RunSwitches.MirrorAllowance;
  // Only "Force to use all tiles" reads deeper than CandidateCount rows: it keeps the whole window.
  options.KeepRows = MatchMethod == mmUseAllTiles ? tileCount : CandidateCount;
  // Variety 6 gives max(11, 15) = 15 rows to widen to, Variety 10 gives 19.
  options.WidenTo = std::max(2 * Variety - 1, 15);
  // One row more than CandidateCount is asked for; the drawing methods below write the drawn rank
  // into row 0. Ranking goes on while the flag is set or when it was not set at the start.
  RankCandidates(
      cells, CandidateCount + 1, options,
      [](int32_t column) {
        SetRunProgress(column);
        ProcessMessages();
      },
      [] { return bgo || !FlagAtStart; });
  if (StoppedBeforeAssembly("ranking the candidates")) return;

  // The draws follow in cell order, exactly as one pass over the cells would make them.
  for (int32_t n = 1; n <= cells; ++n) {
    // Empty cells get tile 0 and are skipped by the mirror flags and the stored-layout check.
    if (CellSignatures[size_t(n)].Empty) {
      CellTiles[size_t(n)] = 0;
      continue;
    }
    // Row 1, the best-ranked tile, stays the choice for every method the switch does not handle.
    CellTiles[size_t(n)] = Candidates[1][n];
    switch (MatchMethod) {
      case 0:
      case 1: {
        // Case 3 hands out tiles in shuffled order and wraps round: 4 tiles over 6 cells give
        // order positions 1, 2, 3, 4, 1, 2.
        const int32_t k = Random(TopX) + 1;
        CellTiles[size_t(n)] = Candidates[k][n];
        Candidates[0][n] = k;
        break;
      }
      case 3:
        if (tileCount > 0) {
          CellTiles[size_t(n)] = walkOrder[size_t(walk)];
          walk = walk >= tileCount ? 1 : walk + 1;
        }
        break;
      default:
        break;
    }
  }
  SetRunProgressText(Interactive(119) + "...");
  if (StoppedBeforeAssembly("choosing the tiles")) return;

  // ---- Optimising ----
  bool fromLayoutFile = false;
  // A layout file replaces the chosen tiles only if it has exactly cells + 1 entries and each
  // names a tile of this library or 0; otherwise the matched tiles stay and the mismatch is
  // logged.
  if (f->UseXMLData) {
    if (int32_t(XMLLayout.size()) == cells + 1 && TilesFitLibrary(XMLLayout, cells)) {
      fromLayoutFile = true;
      for (int32_t n = 1; n <= cells; ++n) CellTiles[size_t(n)] = XMLLayout[size_t(n)];
    } else {
      Support::AddLogLine(Format("The layout file does not fit this grid (%d cells) and library (%d tiles): "
                                 "tiles matched anew",
                                 cells, tileCount));
    }
  }
  if (!fromLayoutFile) {
    // Only freshly matched tiles are optimised; a layout file is used as it stands. The optimisers
    // can be cancelled only when the flag was set at the start.
    TOptimiserScope scope = PhotoOptimiserScope();
    scope.Cancellable = FlagAtStart;
    switch (MatchMethod) {
      case 0: RemoveNeighbourDuplicates(CellTiles, scope); break;
      case 1: SpreadDuplicates(CellTiles, scope); break;
      case 2: UseAllTiles(CellTiles, scope); break;
      default: break;
    }
    if (StoppedBeforeAssembly("optimising")) return;
  }

  // ---- Stored layout ----
  bool store = f->StoreLayout;
  // With StoreLayout off, a stored layout that fits this grid and library replaces the tiles; if
  // it does not fit, the new tiles are stored instead. The grid size is recorded only when
  // storing.
  if (!store && !(LayoutCopyXCells == XCells && LayoutCopyYCells == YCells && TilesFitLibrary(LayoutCopy, cells))) {
    Support::AddLogLine("The stored layout does not fit this grid and library: the new tiles are used and stored");
    store = true;
  }
  for (int32_t n = 1; n <= cells; ++n) {
    if (store)
      LayoutCopy[size_t(n)] = CellTiles[size_t(n)];
    else
      CellTiles[size_t(n)] = LayoutCopy[size_t(n)];
  }
  if (store) {
    LayoutCopyXCells = XCells;
    LayoutCopyYCells = YCells;
  }
  // Mirror flags are decided only after the final tiles are known, whichever step supplied them.
  DecideMirrorFlags(CellTiles, CellFlipped, cells, RunSwitches.Mirror, RunSwitches.MirrorAllowance);
  for (int32_t n = 1; n <= cells; ++n) CellNumbers[size_t(n)] = n;

  // AssembleMosaic draws the mosaic from CellTiles, CellNumbers, CellFlipped and the canvas
  // prepared above.
  AssembleMosaic();
}

}  // namespace Engine
