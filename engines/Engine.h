// The rectangular colour-matching engine: geometry from the main window's controls, the run of a
// mosaic (set-up, canvas, analysis of every cell against the library, the candidate table, the
// choice of a tile per cell, the optimisers and the stored layout) and the hand-over to the
// assembly. The geometry itself (XCells, CellWidth, xpix, CellPositions, ...) lives in
// foundation/Geometry.h and the candidate table in foundation/LayoutInfo.h, because foundation
// code reads them too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "foundation/Support.h"
#include "platform/Bitmap32.h"

namespace Engine {

// ---- Module state written by SetMosaicGeometry ----
extern int32_t MatchMethod;      // a TMatchMethod: the item index of MethodCombo
extern int32_t Variety;          // DistBar 1..9
extern int32_t TopX;             // pool a cell's tile is drawn from
extern int32_t BlendBlurRadius;  // BlurBar

// ---- State of the current run ----
extern int32_t CanvasMargin, CanvasOffset;
extern TBitmap32 MosaicCanvas;
// Per run, 1-based: tile of each placement, its cell number, mirror flag (1 = draw mirrored).
extern std::vector<int32_t> CellTiles, CellNumbers, CellFlipped;
// The tiles read from the layout file, used instead of the run's choice while UseXMLData is set.
extern std::vector<int32_t> XMLLayout;
// Tile pictures that a run could not load (moved, deleted, unreadable), counted once per tile. The
// caller of a run clears them before it and reads the count after it.
void ClearMissingTiles();
void NoteMissingTile(int32_t t);
int32_t MissingTileCount();
// Why the last run ended without a mosaic, for the user (a report or layout file that could not be
// written); empty when no reason is known. Whoever starts a run clears it.
extern std::string RunFailure;

// The switches CreateMosaic notes at its start, for the stages that follow.
struct TRunSwitches {
  bool Shade = false, SingleCell = false, SelfTiles = false;
  bool RandSeq = false, BackCol = false, AltMaskRot = false, HalfRot = false, QuartRot = false;
  bool MultiMask = false;
  bool RotateWithMask = false;   // CBAlsoRotate and CBRotMask
  bool MaskTransformed = false;  // CBResizeMask or CBRotMask
  bool Mirror = false;           // FlipBar at 1 or more
  float MirrorAllowance = 0.9f;  // FlipBar / 200 + 0.9
};
extern TRunSwitches RunSwitches;

// ---- Routines ----
// The engine's settings and run state as at program start (no run, no correction remembered).
void ResetState();
void SetMosaicGeometry();
// The colour-pass strengths both programs share: BlendPct, ColorizePct, ColBlurRadius, ColBlurScaled
// (ScaledColourBlur of shape and preBlur) and BlendBlurRadius.
void SetColourPassStrengths(float shape, int32_t blendBar, int32_t colBar, int32_t preBlurBar, int32_t blurBar);
// The whole rectangular run; SetMosaicGeometry must have run for the current controls and source.
void CreateMosaic();
// The preparation of the blend source, mask and shade, the placement order, reports, layout files,
// assembly and result of a run (the second half of CreateMosaic). It writes each assembled cell's
// tile into row 0 through Candidates.SetPlacedTile, so the layout record knows when every cell holds
// its tile. Answers whether it produced a result.
bool AssembleMosaic();
// A window (in mosaic pixels, within the mosaic) of the blend source that MakeBlendSource would make
// from a source at wholeWidth x wholeHeight, pixel for pixel the same. It keeps only the source pixels
// the window reaches and makes a cell's rectangle when the cell asks, so a super mosaic's part never
// holds a blend picture of its own size.
class TBlendWindow {
 public:
  // blur: the radius MakeBlendSource blurs the source with; quality: ResampleQuality.
  void Make(const TBitmap32& source, int32_t wholeWidth, int32_t wholeHeight, const TRect& window, int32_t quality,
            uint8_t blur);
  // The same window of the adaptive grid's draft blend source: the source stretched (draft) to
  // wholeWidth x wholeHeight, then blurred by blur at that size.
  void MakeBlurredUnderlay(const TBitmap32& source, int32_t wholeWidth, int32_t wholeHeight, const TRect& window,
                           uint8_t blur);
  // The whole window (at least 1 x 1; white without a source).
  void DrawAll(TBitmap32& blend) const;
  // What CopyBlendRect reads at (x, y) of the whole window drawn by DrawAll, CellWidth x CellHeight.
  void Copy(TBitmap32& out, int32_t x, int32_t y) const;

 private:
  // The stretched source over rect (in mosaic pixels), blurred when the blur comes after the stretch.
  void Underlay(const TRect& rect, TBitmap32& out) const;
  TRect Widened(const TRect& rect) const;  // rect and the blur's reach around it, within the mosaic

  // The source pixels under the window, blurred unless the blur comes after the stretch; empty: the
  // window is white.
  TBitmap32 piece_;
  TRect need_{}, window_{};
  int32_t sourceWidth_ = 0, sourceHeight_ = 0, wholeWidth_ = 0, wholeHeight_ = 0;
  TResamplerKind kind_ = TResamplerKind::Linear;
  bool blurAfter_ = false;
  uint8_t blur_ = 0;
};
// Makes the blend source of a super mosaic's part: the window of the whole mosaic's blend source that
// the part reads, blurred by blur; (x, y) := the window's top-left in the part's coordinates.
using TBlendWindowMaker = std::function<void(TBlendWindow& blend, uint8_t blur, int32_t& x, int32_t& y)>;
// A part of a super mosaic: replays SuperMosaic::Placements onto MosaicCanvas (which holds the part
// canvas, CanvasOffset its offset), every cell moved by (-shiftX, -shiftY), with the mask, shade and
// effects of a run prepared at the part's size (xpix x ypix) and the blend source makeBlend gives.
// Tests bgo.
void RenderRecordedPlacements(int32_t shiftX, int32_t shiftY, const TBlendWindowMaker& makeBlend);
// The blend source, mask and shade of a run (the preparation stage of CreateMosaic, inside its
// protected block: an exception there means the mosaic is too large for memory). makeBlend, when
// given, makes the blend source in place of MakeBlendSource.
void PrepareAssembly(const TBlendWindowMaker& makeBlend = {});
// Frees what PrepareAssembly made and the canvas (a run that stops before its assembly).
void ReleaseAssembly();
// A run cancelled before anything was placed: its bitmaps are freed, no mosaic is shown
// (MosaicReady clear) and the result view shows the working source again, as after loading it.
void AbandonRun();
// A super mosaic's whole pass that Cancel stopped: the super mosaic throws its picture away, so the
// passes that would finish it do no work.
bool WholePassCancelled();
// values[1..n] := a random order of 1..n (n draws, then a shell sort of the draws).
void RandomPermutation(std::vector<int32_t>& values, int32_t high, int32_t n);
// The same order without the log line (the video program logs its own).
void RandomOrder(std::vector<int32_t>& values, int32_t high, int32_t n);
// flags[n] := 1 where tiles[n], mirrored, beats its plain distance to cell n by the allowance
// (allowance x plain > mirrored), for cells 1..cells; all 0 without mirroring or for an empty cell.
void DecideMirrorFlags(const std::vector<int32_t>& tiles, std::vector<int32_t>& flags, int32_t cells, bool mirror,
                       float allowance);

// Duplicate optimisers: each changes tiles (1..XCells * YCells) and row 0 of Candidates in place,
// keeping tiles[n] = Candidates[Candidates[0][n]][n].
// How deep an optimiser may move a cell down its candidates and what it reports on the way. The
// photo engine draws and walks within TopX rows; the video engine walks twice as deep and lets the
// spreading centres run past the grid's far edges.
struct TOptimiserScope {
  int32_t DrawRows = 0;          // a random fallback draws a row 1..DrawRows
  int32_t WalkRows = 0;          // SpreadDuplicates walks rows 1..WalkRows
  bool CentresPastEdge = false;  // SpreadDuplicates: centres up to XCells + r, YCells + r
  bool Progress = true;          // ProgGauge and message pumping
  bool Cancellable = false;      // stops between passes once Cancel has cleared bgo
  // Cells (1..cells, non-zero = kept) whose tiles stay as they are: they are never moved, and their
  // neighbours still see them. nullptr: every cell may move.
  const std::vector<int32_t>* Kept = nullptr;
};
// The photo engine's scope: TopX rows, centres within the grid, with progress.
TOptimiserScope PhotoOptimiserScope();
void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles);
void RemoveNeighbourDuplicates(std::vector<int32_t>& tiles, const TOptimiserScope& scope);
void SpreadDuplicates(std::vector<int32_t>& tiles);
void SpreadDuplicates(std::vector<int32_t>& tiles, const TOptimiserScope& scope);
// Reseeds the shared generator from the clock, then UseAllTilesFromCurrentSeed.
void UseAllTiles(std::vector<int32_t>& tiles, const TOptimiserScope& scope = PhotoOptimiserScope());
// UseAllTiles without the reseed, so a seeded run can be repeated. Only Cancellable is read from the
// scope; the spreading pass uses the photo engine's own.
void UseAllTilesFromCurrentSeed(std::vector<int32_t>& tiles, const TOptimiserScope& scope = PhotoOptimiserScope());
// Number of t in 1..TileCount with uses[t] > 0 (works on a copy).
int32_t CountUsedTiles(std::vector<int32_t> uses);

// ---- Matching, exposed for the tests and the benchmark ----

// A cell's signature: R, G, B of the nine blocks in the library's slot order (slot k = (i-1)*3 + j,
// three bytes per slot from byte 3 (k - 1)), padded with zeros to 32 bytes.
struct alignas(32) TCellSignature {
  uint8_t Blocks[32] = {};
  int32_t MeanR = 0;
  bool Empty = true;
};
extern std::vector<TCellSignature> CellSignatures;  // 1-based, one per cell

// The mirror allowance FlipBar / 200 + 0.9, summed in double and kept as a float (0.92f for 4).
inline float MirrorAllowanceOf(int32_t flipBar) { return float(flipBar / 200.0 + 0.9); }
// A tile counts as better mirrored when allowance x plain > mirrored; the product is formed in double
// (300 x 0.92f is 276.000005, so a mirrored distance of 276 wins).
inline bool BetterMirrored(float allowance, int32_t plain, int32_t mirrored) {
  return double(allowance) * plain > mirrored;
}

// Levels lo..hi of the brightness window of a cell with red mean meanR at quality q (QBar 2..10).
void BrightnessWindow(int32_t meanR, int32_t q, int32_t& lo, int32_t& hi);

struct TMatchOptions {
  int32_t Quality = 8;          // QBar
  bool Mirror = false;
  float MirrorAllowance = 0.9f;
  // Real rows kept per cell (at most the window) and how many tiles a narrow window is widened to.
  int32_t KeepRows = 15;
  int32_t WidenTo = 15;
  int32_t Threads = 0;          // 0: as many as the machine has (at most 8)
};

// Packs the library in memory (signatures in sorted order, their mirror images, the level index)
// for RankCandidates. Answers false when the library has no tiles.
bool PrepareLibrarySignatures();
// Ranks the window tiles of cells 1..cells (CellSignatures) into Candidates, which gets
// rowsDeclared rows. Row 0 of every cell := 1. progress(column) runs after each column of YCells
// cells, in order, on the calling thread. When goOn answers false after a block of columns the
// ranking stops there and the table is incomplete.
void RankCandidates(int32_t cells, int32_t rowsDeclared, const TMatchOptions& options,
                    const std::function<void(int32_t)>& progress = {}, const std::function<bool()>& goOn = {});
// Tile positions first..last (sorted library order) of the window of a cell, after widening; count
// 0 when the library is empty. ownFirst..ownLast, when asked for, is the window before widening.
void WindowPositions(int32_t meanR, int32_t q, int32_t widenTo, int32_t& first, int32_t& last,
                     int32_t* ownFirst = nullptr, int32_t* ownLast = nullptr);
// Plain and mirrored distance of tile t to cell n.
void TileDistances(int32_t t, int32_t n, int32_t& plain, int32_t& mirrored);
// The shell sort of the matcher: ShellSortPaired's gaps and moves on (key << 32 | companion) pairs,
// a[1..count].
void ShellSortPacked(uint64_t* a, int32_t count);
// The first k entries that ShellSortPacked(a, count) would leave in a[1..k], into top[0..k-1],
// without sorting the rest: a stable pass moves an entry only past greater keys, so the entries with
// the k smallest keys (and all ties of the largest of them) take through every pass the same places
// whatever the others do. a is left unchanged.
void ShellSortTop(const uint64_t* a, int32_t count, int32_t k, uint64_t* top);
// The ranking's distances and its look for the smallest keys use the processor's vector instructions
// where it has them (the ranks are the same either way); false keeps them to plain code.
extern bool VectorRanking;

// Copies cell n's rectangle (CellPositions[n] + offset, CellWidth x CellHeight) of the canvas into
// cellBitmap (white where it leaves the canvas) and describes it in CellSignatures[n].
void DescribeCell(int32_t n, TBitmap32& cellBitmap, const TBitmap32& canvas, int32_t offset);
// The signature DescribeCell stores for a cell showing cellPicture, touching no shared state, so
// worker threads can describe cells.
void DescribeCellPicture(const TBitmap32& cellPicture, TCellSignature& sig);
// DescribeCell for cells first .. last on all cores (the library module's matched-cell values untouched).
void DescribeCells(int32_t first, int32_t last, const TBitmap32& canvas, int32_t offset);

// ---- Tile assembly and the drawing routines every engine shares ----

// Threads that decode tile pictures ahead of the placements: 0 as many as the machine has (at most
// 8), 1 everything on the calling thread. The mosaic is the same for every value.
extern int32_t AssemblyThreads;

// AssemblyThreads resolved to a number of threads.
int32_t AssemblyThreadCount();

// Bytes that the threads decoding tile pictures may hold between them (0: no limit); fewer threads
// decode when the pictures are large. A super mosaic sets it for its run, so that the decoders add
// little to the one part canvas in memory.
extern size_t TileDecodeBudget;

// Brightness, contrast and saturation applied to WorkBitmap once: a run that finds its own earlier
// correction there starts again from the picture the source gave.
void CorrectWorkingSource();
// WorkBitmap as the source gave it, when it still holds the last run's correction (for a run that
// reads the source before it corrects it).
void RestoreUncorrectedWork();
// The blend source of a run: WorkBitmap blurred by blur and brought to xpix x ypix (resampled with
// the linear kernel, or with quality 0 stretched). gauge: progress steps 3 to 5 of the preparation.
void MakeBlendSource(TBitmap32& blend, int32_t quality, uint8_t blur, bool gauge);
// The same at width x height.
void MakeBlendSource(TBitmap32& blend, int32_t width, int32_t height, int32_t quality, uint8_t blur, bool gauge);
// The warning that the mosaic picture is too large to be made (the preparation failed).
void ShowPreparationFailure();
// With GridOversized: logs who refused which grid, tells the user as a failed preparation and
// returns true; the caller then allocates nothing for the run.
bool RefuseOversizedGrid(const std::string& who);
// The finished canvas cannot be shown: autosave, a half-size copy in the result view, the warning;
// MosaicReady is set. The canvas is freed. who names the run in the log.
void ShowResultFailure(TBitmap32& canvas, const std::string& who, const std::string& reason);
// The result stage of the engines that build their mosaic without a margin: the low-resolution copy
// of a super mosaic's pass, the stress test's copy, the mosaic into the result view (unless a super
// mosaic's pass without its low-resolution copy) and MosaicReady; a failure goes to
// ShowResultFailure. who names the run in the log.
void ShowFinishedMosaic(TBitmap32& mosaic, const std::string& who);
// The blend source's rectangle at (x, y), CellWidth x CellHeight, into out; a cell that reaches past
// the picture reads the nearest edge pixel there (white without a blend source).
void CopyBlendRect(const TBitmap32& blendSource, TBitmap32& out, int32_t x, int32_t y);

class TTilePipeline;
// The pictures of the library tiles for a placement loop, loaded, cropped to the cell shape and
// (with resample) resampled to width x height ahead of the loop on worker threads. Every distinct
// tile is decoded once per run: the first time the loop needs it the pipeline has it ready; later
// needs (random order, rotation with the mask) are served from a copy kept while the tile has
// placements left.
class TTileSource {
 public:
  TTileSource();
  ~TTileSource();
  TTileSource(const TTileSource&) = delete;
  TTileSource& operator=(const TTileSource&) = delete;
  // placementTiles: the tiles in the order the loop will fetch them.
  void Plan(const std::vector<int32_t>& placementTiles, bool everyPlacementPrepares, int32_t threads, bool resample,
            int32_t width, int32_t height, int32_t quality);
  // The tile as the pipeline prepared it; resampled tells whether it is already at cell size. False
  // when its picture cannot be loaded.
  bool Fetch(int32_t t, TBitmap32& out, bool& resampled);
  void Stop();
  int32_t FailedTiles() const { return failedTiles_; }
  const std::string& FirstFailure() const { return firstFailure_; }

 private:
  static constexpr size_t kKeepBudget = size_t(512) << 20;
  void Release(int32_t t);
  std::vector<int32_t> jobOf_, missesLeft_;
  std::vector<uint8_t> failed_, taken_;
  std::vector<TBitmap32> kept_;
  size_t keptBytes_ = 0;
  bool resample_ = true;
  int32_t width_ = 0, height_ = 0, quality_ = 1;
  int32_t failedTiles_ = 0;
  std::string firstFailure_;
  std::unique_ptr<TTilePipeline> pipeline_;
};

// The shade darkens the canvas under a tile (modulation), only while SWShade is on.
void PasteShade(TBitmap32& canvas, const TBitmap32& shade, const TRect& rect);
// Copies or blends the tile into rect as MaskMode and OverlayMode say; the tile's alpha (and in
// overlay mode its colours) may change on the way.
void PasteTile(TBitmap32& canvas, TBitmap32& tile, const TBitmap32& mask, const TRect& rect);
// The plain paste: every tile pixel with alpha other than 0 replaces the canvas pixel, within rect
// and the canvas.
void CopyOpaquePixels(TBitmap32& canvas, const TBitmap32& tile, const TRect& rect);
// Grid lines around one cell while the grid of the current layout is switched on.
void DrawCellGrid(TBitmap32& canvas, const TRect& rect);
// Piece n of the self-tile grid of WorkBitmap, stretched over the whole tile bitmap.
void CutSelfTile(TBitmap32& tile, int32_t n);
// The picture of self-tile n at the size it is cut in; false when there is no piece grid or source.
bool SelfTilePicture(int32_t n, TBitmap32& picture);
// Lays the texture of TextureImg over the bitmap while CBTexture is checked.
void ApplyTexture(TBitmap32& bitmap);
// The same with the texture's repeats starting at (originX, originY) of the bitmap (a super mosaic's
// part takes the phase of the whole mosaic), and betweenRows after every row (a run's mosaic).
void ApplyTexture(TBitmap32& bitmap, int32_t originX, int32_t originY, const Support::TBetweenRows& betweenRows = {});
void ApplyTextureToView();
// The share of the library, in percent, that the last run placed; -1 before a run.
extern int32_t LibraryCoverage;
// Label17: [interactive] coverageText and LibraryCoverage; nothing before a run.
void ShowLibraryCoverage(int32_t coverageText = 120);
// Library coverage into Label17 and the log, and the share of mirrored cells into the log.
void LogMosaicStatistics(const std::vector<int32_t>& tiles, const std::vector<int32_t>& flipped);
// The same with the numbers of the interactive texts that name the two figures.
void LogMosaicStatistics(const std::vector<int32_t>& tiles, const std::vector<int32_t>& flipped,
                         int32_t coverageText, int32_t mirroredText);
// A coloured square and the tile number on every cell of the most used tiles; betweenTiles after
// the cells of each such tile.
void MarkMostUsedTiles(TBitmap32& canvas, const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                       int32_t offset, const Support::TBetweenRows& betweenTiles = {});
// The variant a placement uses from a list of variants (entry 0 the plain mask): one draw from the
// shared generator, 1..length - 1, or 0 when the list holds no transformed variant.
int32_t PickMaskVariant(size_t length);

// ---- Layout files (SavPath/MosaicDetails.xml and MosaicDetails_Ex.xml) ----
// Both take the paired per-cell lists of a run in any order. A file that cannot be written throws
// std::runtime_error, which ends the run that asked for it.
void WriteMosaicDetails(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells);
void WriteMosaicDetailsXml(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells);
// Reads SavPath/MosaicDetails.xml into the controls and XMLLayout. A file that is missing, damaged, made
// for another grid or library, or read while the tiles are cut from the source is refused with one
// message naming it, and nothing changes. The caller runs ParamChange and ShowColorizeBlend after a
// read that answers true.
bool ReadMosaicDetails();

// ---- Tools on the finished mosaic (only after a rectangular colour run, CellEditReady) ----
// Re-draws every cell that shows the run's tile of LayoutInfo.SelectedCell with a random one of its
// best candidates (its own tile among them), in the result view.
void RandomizeRepeatedTile();
// The same for the TopXEdit most used tiles of the run.
void RandomizeTopTiles();
// 25 runs with ColBar 30..70 and BlendBar 20..60, each saved as SavPath/MosaicResult_C%d_B%d.jpg.
// runMosaic makes one mosaic from the controls and answers whether it finished (not cancelled, not
// failed); the series stops at the first that did not and gives the bars back their values.
void RunBlendColorizeSensitivity(const std::function<bool()>& runMosaic);

}  // namespace Engine

// ---- The cells of the stored layout: repainted by the layout tools and the cell editor ----

namespace Functions {

// A cell of the stored layout that has a position.
bool LayoutCell(int32_t cell);

// While it lives, the geometry (cell size, grid, mosaic size) and the effect strengths that the
// shared tile routines read are those of the stored layout; the current values come back when it ends.
class TLayoutScope {
 public:
  TLayoutScope();
  ~TLayoutScope();
  TLayoutScope(const TLayoutScope&) = delete;
  TLayoutScope& operator=(const TLayoutScope&) = delete;

 private:
  int32_t cellWidth_, cellHeight_, xCells_, yCells_, blendPct_, colorizePct_, xpix_, ypix_;
};

// The picture of tile t, cropped to the cell shape; a self-tile is cut from the source. False when
// there is none (the tile number is outside the library or its picture cannot be loaded).
bool LoadLayoutTile(int32_t t, TBitmap32& picture);
// LoadLayoutTile, resampled to the layout's cell size with the run's resampler.
bool PrepareLayoutTile(int32_t t, TBitmap32& tile);
// Whether the stored run colorized or blended its tiles.
bool LayoutColorizeOn();
bool LayoutBlendOn();
// The run's blend source at mosaic size; empty when the run neither colorized nor blended.
void MakeLayoutBlendSource(TBitmap32& blendSource);
// Repaints one cell of the result as the run painted it: shade, the tile (coloured toward the blend
// source when that is given and the run did so) through the run's mask, grid lines.
void PaintLayoutCell(TBitmap32& result, int32_t cell, const TBitmap32& tile, const TBitmap32& blendSource);

}  // namespace Functions
