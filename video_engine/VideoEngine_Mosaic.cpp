// The video program's still mosaic on the rectangular grid: analysis against the library, one draw
// per cell, the optimisers, the assembly grouped by tile and the colour passes over the whole picture.
#include <algorithm>
#include <cmath>

#include "engines/Engine.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoSupport.h"

namespace VideoEngine {

// CellTiles and CellNumbers are indexed 1..cells, and slot 0 stays unused. After the paired sort
// in CreateMosaic, position p no longer means cell p: it pairs tile CellTiles[p] with cell
// CellNumbers[p].
std::vector<int32_t> CellTiles, CellNumbers;

namespace {

// Rows the optimisers may walk: twice the draw pool, but never past the table (with method 3 the
// pool is the whole library already).
int32_t WalkRows() {
  // Row 0 of Candidates holds each cell's chosen rank, so only rows 1.. are rankings. For example,
  // TopX 10 with 15 ranking rows gives min(20, 15) = 15. With no ranking rows the limit falls back
  // to 2 x TopX, and the outer max keeps it at least 1.
  const int32_t tableRows = Candidates.RowCount() - 1;
  return std::max(1, std::min(2 * TopX, tableRows > 0 ? tableRows : 2 * TopX));
}

// Writes to status panel 1. Does nothing while no video window exists.
void ShowRemaining(int32_t done, int32_t total) {
  if (VideoForm1) VideoForm1->StatusBar->SetPanelText(1, VideoSupport::RemainingTimeText(done, total));
}

}  // namespace

// Draws come from the TopX pool, which is at least 1, and the walk may reach WalkRows() deep.
// `kept` goes to the engine unchanged.
void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept) {
  Engine::TOptimiserScope scope;
  scope.Kept = kept;
  scope.DrawRows = std::max(TopX, 1);
  scope.WalkRows = WalkRows();
  scope.Progress = false;
  Engine::RemoveNeighbourDuplicates(tiles, scope);
}

// Unlike the neighbour pass, the draw pool here is the whole walk depth, not TopX.
void SpreadDuplicates(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept) {
  Engine::TOptimiserScope scope;
  scope.Kept = kept;
  scope.WalkRows = WalkRows();
  scope.DrawRows = scope.WalkRows;
  scope.CentresPastEdge = true;
  scope.Progress = false;
  Engine::SpreadDuplicates(tiles, scope);
}

// Grows the list to cells+1 entries so that indices 1..cells exist; a longer list keeps its
// length. The caller reads entries 1..cells as cell numbers.
void RandomPermutation(std::vector<int32_t>& list) {
  const int32_t cells = std::max(XCells * YCells, 0);
  if (int32_t(list.size()) < cells + 1) list.resize(size_t(cells) + 1, 0);
  Engine::RandomOrder(list, cells, cells);
  Support::AddLogLine("Full randomization engine used");
}

// Reseeds the generator first; the seeded variant below leaves the seed to the caller.
void UseAllTiles(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept) {
  Randomize();
  UseAllTilesFromCurrentSeed(tiles, kept);
}

void UseAllTilesFromCurrentSeed(std::vector<int32_t>& tiles, const std::vector<int32_t>* kept) {
  // A cell is kept only if its index lies inside `kept` and its entry is non-zero. A null or short
  // vector keeps nothing.
  auto isKept = [kept](int32_t n) { return kept != nullptr && size_t(n) < kept->size() && (*kept)[size_t(n)] != 0; };
  const int32_t cells = XCells * YCells;
  const int32_t tileCount = LibraryIO::TileCount;
  std::vector<int32_t> order;
  RandomPermutation(order);
  // First pass: each free cell draws a rank k in 1..max(TopX,1), records k in row 0 and takes that
  // row's tile. With TopX 5, Random(5) gives 0..4, so k is 1..5.
  for (int32_t n = 1; n <= cells; ++n) {
    if (isKept(n)) continue;
    const int32_t k = Random(std::max(TopX, 1)) + 1;
    Candidates[0][n] = k;
    tiles[size_t(n)] = Candidates[k][n];
  }
  // Use counts per tile number 1..tileCount. Tile 0 (empty cell) and out-of-range numbers are not
  // counted.
  std::vector<int32_t> uses(size_t(std::max(tileCount, 0)) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) {
    const int32_t t = tiles[size_t(n)];
    if (t >= 1 && t <= tileCount) ++uses[size_t(t)];
  }
  int32_t used = Engine::CountUsedTiles(uses);
  const int32_t deepest = WalkRows();
  // Second pass: cells are visited in random order, so no screen region is favoured. The pass
  // stops as soon as every tile is in use.
  for (int32_t i = 1; i <= cells && used < tileCount; ++i) {
    const int32_t n = order[size_t(i)];
    if (isKept(n)) continue;
    // Rows past a cell's own ranking repeat it, so its real rows are all the search needs.
    const int32_t rows = std::min(deepest, Candidates.Length(n));
    const int32_t* column = Candidates.Column(n);
    int32_t j = 0;
    // Takes the best-ranked row whose tile is still unused. j is a 1-based row and column is
    // 0-based, hence column[r - 1].
    for (int32_t r = 1; r <= rows && j == 0; ++r) {
      const int32_t t = column[r - 1];
      if (t >= 1 && t <= tileCount && uses[size_t(t)] == 0) j = r;
    }
    // Skips the cell when no unused tile lies within reach.
    if (j == 0 || column[j - 1] == tiles[size_t(n)]) continue;
    const int32_t old = tiles[size_t(n)], t = column[j - 1];
    Candidates[0][n] = j;
    tiles[size_t(n)] = t;
    ++uses[size_t(t)];
    ++used;
    // Releasing the old tile can cancel the gain. If the old tile was used twice, `used` grows by
    // one; if this cell was its only use, `used` stays the same.
    if (old >= 1 && old <= tileCount && --uses[size_t(old)] == 0) --used;
  }
  // Mean chosen rank over all cells; 1.00 means every cell holds its best match. For example,
  // ranks 1, 1, 2 and 4 log 2.00.
  double rowSum = 0;
  for (int32_t n = 1; n <= cells; ++n) rowSum += Candidates[0][n];
  Support::AddLogLine(Format("Number of used pictures: %d/%d", Engine::CountUsedTiles(uses), tileCount));
  Support::AddLogLine(Format("Distance from optimum: %4.2f", cells > 0 ? rowSum / cells : 0.0));
  // The neighbour pass runs last, with the same kept set.
  RemoveNeighbourDuplicates(tiles, kept);
}

void BlendWithSource(const TBitmap32& source, TBitmap32& mosaic) {
  // The percentage maps linearly onto a byte: BlendPct 0 gives 255, 40 gives 153 and 100 gives 0.
  const uint8_t master = uint8_t(std::clamp<int64_t>(Round(255.0 - BlendPct * 2.55), 0, 255));
  // Only the area both bitmaps cover is processed.
  const int32_t w = std::min(source.Width(), mosaic.Width()), h = std::min(source.Height(), mosaic.Height());
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* s = source.ScanLine(y);
    TColor32* m = mosaic.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) m[x] = ColorMath::MergeOverMaster(m[x], s[x], master);
  }
}

void ColorizeMosaic(const TBitmap32& source, TBitmap32& mosaic) {
  if (source.Empty() || mosaic.Empty()) return;
  // ColorizePct 100 maps to 255 and 0 to 0.
  const uint8_t c = uint8_t(Support::ClampToByte(float(ColorizePct) * 2.55f));
  TBitmap32 blurred = source;
  // The stretch and the resample back to the source size give a softened copy. The resample
  // restores the pixel grid, so x and y line up with the mosaic.
  Support::StretchBitmap32(blurred, std::max(ColBlurRadius, 1), std::max(ColBlurScaled, 1));
  Support::ResampleBitmap32(blurred, source.Width(), source.Height(), 2);
  const bool keepLightness = VideoLayout::LayoutInfo.UseLum;
  const int32_t w = std::min(blurred.Width(), mosaic.Width()), h = std::min(blurred.Height(), mosaic.Height());
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* s = blurred.ScanLine(y);
    TColor32* m = mosaic.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const TColor32 old = m[x];
      TColor32 b = ColorMath::MergeOverMaster(s[x], old, c);
      // With UseLum set, hue and saturation come from the merge but lightness from the mosaic
      // pixel, so tile detail survives the tint.
      if (keepLightness) {
        float hb, sb, lb, ho, so, lo;
        ColorMath::RGBToHSL(b, hb, sb, lb);
        ColorMath::RGBToHSL(old, ho, so, lo);
        b = WinColorToColor32(Support::HSLToColor(hb, sb, lo));
      }
      // The result takes the smaller of the two alphas and the RGB of the merged colour.
      const uint32_t alpha = std::min(s[x] >> 24, old >> 24);
      m[x] = (b & 0x00FFFFFFu) | (alpha << 24);
    }
  }
}

// Stages run in a fixed order: set-up, per-cell analysis, ranking, random draw, optimiser, mirror
// flags, assembly sorted by tile, colour passes, then display. Returns early with no window or no
// cells.
void CreateMosaic() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  const int32_t cells = XCells * YCells;
  if (cells <= 0) return;

  // ---- Set-up ----
  const bool selfTiles = f->SWVantrell->IsOn();
  const bool backCol = f->CBBackCol->Checked();
  const uint8_t blur = uint8_t(std::clamp(f->BlurBar->Position(), 0, 255));
  const int32_t quality = f->ResampleQuality;
  // Any FlipBar position from 1 up enables mirroring; the position also sets the allowance.
  const bool mirror = f->FlipBar->Position() >= 1;
  const float allowance = Engine::MirrorAllowanceOf(f->FlipBar->Position());
  const bool colorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blendOn = f->CBBlend->Checked() && BlendPct > 0;

  if (Form6) {
    Form6->FrameLbl->SetVisible(false);
    Form6->ShowProgPanel(Interactive(170), Interactive(58), XCells, 0);
  }
  // Hides the progress form on every return, including the early one when the library has no
  // usable tiles.
  ScopeExit hideProgress([] {
    if (Form6) Form6->Hide();
  });
  f->Viewer32->Picture = TBitmap32();
  f->Viewer32->Update();
  VideoLayout::StoreMosaicLayoutInfo(xpix, ypix, ColorizePct, BlendPct);

  const int32_t tileCount = LibraryIO::TileCount;
  Candidates.Clear();
  CellTiles.assign(size_t(cells) + 1, 0);
  CellNumbers.assign(size_t(cells) + 1, 0);
  CellFlipped.assign(size_t(cells) + 1, 0);
  LayoutCopy.resize(size_t(cells) + 1, 0);
  Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
  // Returns with the viewer already cleared.
  if (!Engine::PrepareLibrarySignatures()) {
    Support::AddLogLine("CreateMosaic: the library holds no usable tiles");
    return;
  }

  Engine::CorrectWorkingSource();
  TBitmap32 canvas = WorkBitmap;
  // A movie frame usually has the output size already: resampling it to itself would change nothing.
  if (canvas.Width() != xpix || canvas.Height() != ypix) Support::ResampleBitmap32(canvas, xpix, ypix, 3);

  // ---- Analysis ----
  SetRunProgressText(Interactive(335) + "...");
  SetRunProgressMax(XCells);
  VideoFunctions::BuildCellPositions();
  TBitmap32 cellBitmap(CellWidth, CellHeight, clWhite32);
  // One shared cell bitmap serves every cell; the results land in CellSignatures.
  for (int32_t n = 1; n <= cells; ++n) Engine::DescribeCell(n, cellBitmap, canvas, 0);

  // Every cell keeps its ranking down to the rows the optimisers walk (2 x TopX), not only the TopX
  // it draws from, so that a move past TopX finds a matching tile rather than a repeat.
  const int32_t pool = std::max(TopX, 1);
  // For example, TopX 10 with 500 tiles keeps 20 rows; with 12 tiles it keeps 12.
  const int32_t kept = std::max(1, std::min(2 * pool, tileCount));
  Engine::TMatchOptions options;
  options.Quality = BrightnessTolerance;
  options.Mirror = mirror;
  options.MirrorAllowance = allowance;
  options.KeepRows = kept;
  // Never below 15, even when fewer rows are kept. DistBar 3 with 20 kept rows gives max(15, 12) =
  // 15; DistBar 10 gives 20.
  options.WidenTo = std::max(15, std::min(kept, 4 * f->DistBar->Position()));
  Engine::RankCandidates(cells, tileCount + 1, options, [](int32_t column) {
    SetRunProgress(column);
    ShowRemaining(column, XCells);
    ProcessMessages();
  });
  // Cells with an empty signature keep tile 0 and rank 0.
  for (int32_t n = 1; n <= cells; ++n) {
    if (Engine::CellSignatures[size_t(n)].Empty) continue;  // no tile in a transparent cell
    const int32_t k = Random(pool) + 1;
    CellTiles[size_t(n)] = Candidates[k][n];
    Candidates[0][n] = k;
  }

  // ---- Optimising ----
  SetRunProgressText(Interactive(342) + "...");
  // Any other method keeps the random draws.
  switch (MatchMethod) {
    case vmNeighbourDuplicates: RemoveNeighbourDuplicates(CellTiles); break;
    case vmSpreadDuplicates: SpreadDuplicates(CellTiles); break;
    case vmUseAllTiles: UseAllTiles(CellTiles); break;
    case vmFullRandom:
      RandomPermutation(CellTiles);
      // More cells than tiles: the order wraps round the library, so every number names a tile.
      for (int32_t n = 1; n <= cells; ++n)
        CellTiles[size_t(n)] = tileCount > 0 ? (CellTiles[size_t(n)] - 1) % tileCount + 1 : 0;
      break;
    default: break;
  }
  // Runs after the optimiser so the flags match the final tiles.
  Engine::DecideMirrorFlags(CellTiles, CellFlipped, cells, mirror, allowance);

  // ---- Assembly, grouped by tile so that each picture is prepared once per group ----
  for (int32_t n = 1; n <= cells; ++n) CellNumbers[size_t(n)] = n;
  // Sorting brings equal tiles together so each picture is fetched once per run of cells.
  Support::ShellSortPaired(CellTiles, CellNumbers, cells);
  // Without this, cells left uncovered (tile 0 or failed fetches) show the resized source.
  if (backCol) canvas.Clear(f->BackColour);
  SetRunProgressMax(cells);
  SetRunProgressText(Interactive(337) + "...");

  Engine::TTileSource source;
  if (!selfTiles)
    source.Plan(std::vector<int32_t>(CellTiles.begin() + 1, CellTiles.begin() + cells + 1), false,
                Engine::AssemblyThreadCount(), true, CellWidth, CellHeight, quality);
  // -1 means nothing is cached. A failed fetch resets it, so the next cell of that tile tries
  // again.
  int32_t cachedTile = -1;
  TBitmap32 cache, tile;
  for (int32_t p = 1; p <= cells; ++p) {
    const int32_t cell = CellNumbers[size_t(p)], t = CellTiles[size_t(p)];
    Candidates.SetPlacedTile(cell, t);
    LayoutCopy[size_t(cell)] = t;
    if (t > 0) {
      bool havePicture = true;
      if (t != cachedTile) {
        if (selfTiles) {
          cache.SetSize(CellWidth, CellHeight);
          Engine::CutSelfTile(cache, t);
          Functions::CropToCellShape(cache);
          Support::ResampleBitmap32(cache, CellWidth, CellHeight, quality);
        } else {
          bool resampled = false;
          havePicture = source.Fetch(t, cache, resampled);
        }
        cachedTile = havePicture ? t : -1;
      }
      if (havePicture) {
        const TCellPosition pos = CellPositions[size_t(cell)];
        const TRect rect = Rect(pos.X, pos.Y, pos.X + CellWidth, pos.Y + CellHeight);
        if (CellFlipped[size_t(cell)] == 1) {
          // The cache stays unmirrored for the next cell of this tile.
          tile = cache;
          tile.FlipHorz();
          PasteTile(canvas, tile, rect);
        } else {
          PasteTile(canvas, cache, rect);
        }
      }
    }
    // Progress and message pumping run every 20 cells to limit overhead.
    if (p % 20 == 0) {
      SetRunProgress(p);
      ShowRemaining(p, cells);
      ProcessMessages();
    }
  }
  // Called even when self tiles left the source unplanned.
  source.Stop();
  LayoutCopyXCells = XCells;
  LayoutCopyYCells = YCells;

  // ---- Colour passes over the whole picture ----
  if (colorizeOn || blendOn) {
    SetRunProgressText(Interactive(387) + "...");
    TBitmap32 blendSource;
    // Colourizing runs before blending, and both read the same blend source.
    Engine::MakeBlendSource(blendSource, quality, blur, false);
    if (colorizeOn) ColorizeMosaic(blendSource, canvas);
    if (blendOn) BlendWithSource(blendSource, canvas);
  }

  // ---- Result ----
  LogMosaicStatistics(CellTiles);
  f->Viewer32->Picture = std::move(canvas);
  f->Viewer32->Update();
  VideoLayout::LayoutFinished();
  // The scope guard hides the form again on exit.
  if (Form6) Form6->Hide();
  f->MosaicReady = true;
  Functions::ShowResultViews(1);
  Functions::UpdateBlendPreviews();
}

// Applies the same colour passes to any picture; the blend source is made at the picture's size,
// and blur is clamped to 0..255.
void ApplyColourPasses(TBitmap32& picture, bool colorize, bool blend, int32_t quality, int32_t blur) {
  if (!colorize && !blend) return;
  TBitmap32 source;
  Engine::MakeBlendSource(source, picture.Width(), picture.Height(), quality, uint8_t(std::clamp(blur, 0, 255)),
                          false);
  if (colorize) ColorizeMosaic(source, picture);
  if (blend) BlendWithSource(source, picture);
}

}  // namespace VideoEngine
