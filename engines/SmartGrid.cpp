// The adaptive grid: parameters, the split tests, the marking and drawing passes that make the
// multi-level grid, and the run that matches and assembles it level by level with the rectangular
// engine's matcher, optimisers and drawing routines.
#include "engines/SmartGrid.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engines/Engine.h"
#include "engines/SuperPlacements.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace SmartGrid {

// The flag table over column, row and level, all 1-based. BuildSmartGrid fills it, and after its
// drawing pass a 1 marks a leaf cell. AssembleSmartLevel reads it to decide which cells of a level
// get a tile.
TSmartGridFlags SmartGridFlags;
// Per level, the chosen tile of each cell and the candidate table it was drawn from.
// MatchSmartLevel fills one level at a time and AssembleSmartLevel reads the chosen tiles.
// CreateSmartMosaic clears it after a run unless a super mosaic needs to replay the levels.
TSmartTileChoice SmartTileChoice;

// Both tables go back to their default-constructed, empty state.
void ResetState() {
  SmartGridFlags = TSmartGridFlags();
  SmartTileChoice = TSmartTileChoice();
}

using Support::AddLogLine;

// ---- Tables ----

void TSmartGridFlags::SetSize(int32_t columns, int32_t rows, int32_t levels) {
  // Negative sizes become 0, so the product below is never negative. The product is taken in
  // size_t so large grids do not overflow int32. For example, BuildSmartGrid with c0=10, r0=8 and
  // n=3 (p=8) asks for 81 x 65 x 4 = 21060 flags, all set to zero.
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  levels_ = std::max(levels, 0);
  flags_.assign(size_t(columns_) * size_t(rows_) * size_t(levels_), 0);
}

// Gives levels+1 empty slots so levels 1..levels can be indexed directly, with slot 0 unused.
// Clearing first drops every table from an earlier run.
void TSmartTileChoice::SetLevels(int32_t levels) {
  levels_.clear();
  levels_.resize(size_t(std::max(levels, 0)) + 1);
}

// Chosen is 1-based with slot 0 unused, so the cell count is its size less one. A level out of
// range, or one not yet set, has 0 cells.
int32_t TSmartTileChoice::Cells(int32_t level) const {
  if (level < 1 || level >= int32_t(levels_.size())) return 0;
  const auto& chosen = levels_[size_t(level)].Chosen;
  return chosen.empty() ? 0 : int32_t(chosen.size()) - 1;
}

// Level 0 and below are ignored. A level beyond the count given to SetLevels grows the table
// instead of failing. Both arguments are taken by value and moved in, so a caller that moves its
// vectors in avoids a copy.
void TSmartTileChoice::SetLevel(int32_t level, std::vector<int32_t> chosen, TCandidateTable candidates) {
  if (level < 1) return;
  if (int32_t(levels_.size()) <= level) levels_.resize(size_t(level) + 1);
  levels_[size_t(level)].Chosen = std::move(chosen);
  levels_[size_t(level)].Candidates = std::move(candidates);
}

// Rank 0 gives the chosen tile and rank 1 or more gives that rank's candidate. Any level, rank or
// cell out of range gives tile 0. A cell at or beyond the candidate table's column count also
// gives 0.
int32_t TSmartTileChoice::operator()(int32_t level, int32_t rank, int32_t cell) const {
  if (level < 1 || level >= int32_t(levels_.size()) || cell < 1 || cell > Cells(level) || rank < 0) return 0;
  const TLevel& l = levels_[size_t(level)];
  if (rank == 0) return l.Chosen[size_t(cell)];
  return cell < l.Candidates.ColCount() ? l.Candidates.Get(rank, cell) : 0;
}

// An unknown level returns a shared empty vector, so callers can always read the result.
// AssembleSmartLevel copies it and pads it to the level's cell count.
const std::vector<int32_t>& TSmartTileChoice::Chosen(int32_t level) const {
  static const std::vector<int32_t> none;
  if (level < 1 || level >= int32_t(levels_.size())) return none;
  return levels_[size_t(level)].Chosen;
}

// Counts only element storage: the chosen vectors, including their unused slot 0, plus what each
// candidate table reports.
size_t TSmartTileChoice::MemoryBytes() const {
  size_t bytes = 0;
  for (const TLevel& l : levels_) bytes += l.Chosen.size() * sizeof(int32_t) + l.Candidates.MemoryBytes();
  return bytes;
}

namespace {

// Opaque mid grey in the ARGB layout read by Red, Green and Blue below, used for the outlines
// drawn on the analysis picture.
constexpr TColor32 kGrayPen = 0xFF808080u;

// The number of grid levels n, read from the nesting slider each time it is needed.
int32_t Levels() { return Form1->NestBar->Position(); }

// 2^n as the grid's sizes use it.
int32_t Pow2(int32_t n) { return n <= 0 ? 1 : int32_t(1) << std::min(n, 30); }

// Channel extraction from a 0xAARRGGBB pixel; alpha is ignored by both split tests.
inline int32_t Red(TColor32 c) { return int32_t((c >> 16) & 255); }
inline int32_t Green(TColor32 c) { return int32_t((c >> 8) & 255); }
inline int32_t Blue(TColor32 c) { return int32_t(c & 255); }

// The samples of a split test: steps of about an eighth of the cell, both ends included, clamped to
// the picture as the tests want it. Calls add(quadrant 0..3, pixel) per sample; false when the cell
// reaches too far past the picture.
template <typename Add>
bool SampleCell(const TBitmap32& picture, int32_t x, int32_t y, int32_t w, int32_t h, Add add) {
  // A cell may reach up to one cell size minus one pixel past the right or bottom edge, because
  // the grid is rounded up to cover the source. Anything farther is rejected below.
  const int32_t W = picture.Width(), H = picture.Height();
  const int32_t cs = Form1->CellsizeBar->Position();
  if (picture.Empty()) return false;
  // A cell lying too far outside the picture is not sampled. Both tests then report false, so the
  // cell is treated as one that must split.
  if (x + w > W + cs - 1 || y + h > H + cs - 1) return false;
  // The step is rounded from w/8+0.5 and is at least 1. For w=20 this gives 3.0, so the samples
  // fall at x, x+3, …, x+18: seven per row, stopping once x+21 passes x+20.
  const int32_t sx = std::max<int32_t>(1, int32_t(Round(w / 8.0 + 0.5)));
  const int32_t sy = std::max<int32_t>(1, int32_t(Round(h / 8.0 + 0.5)));
  // The quadrant borders lie at the cell's centre. A sample exactly on the centre counts in the
  // right or bottom half.
  const double midX = x + w / 2.0, midY = y + h / 2.0;
  // Rows past the picture's bottom repeat the last row actually sampled inside it, so the slack
  // area copies the nearby edge instead of an unrelated row.
  int32_t lastInsideRow = -1;
  // Besides the cell's own end, sampling also stops at the slack limit, matching the rejection
  // test above.
  for (int32_t yy = y; yy <= y + h && yy <= H + cs - 1; yy += sy) {
    int32_t row;
    if (yy >= 0 && yy < H) {
      row = yy;
      lastInsideRow = yy;
    } else {
      // Below the picture: the last row sampled inside it, or the bottom row.
      row = lastInsideRow >= 0 ? lastInsideRow : H - 1;
    }
    // The clamp keeps the row index inside the picture for every branch; an empty picture has
    // already been rejected.
    row = std::clamp(row, 0, H - 1);
    const TColor32* line = picture.ScanLine(row);
    // Quadrants 0 and 1 are the top half and 2 and 3 the bottom half; the column test below adds 1
    // for the right half.
    const int32_t top = yy < midY ? 0 : 2;
    for (int32_t xx = x; xx <= x + w && xx <= W + cs - 1; xx += sx) {
      // Columns past the right edge read the rightmost pixel of the row.
      const TColor32 c = line[std::clamp(xx, 0, W - 1)];
      add(top + (xx < midX ? 0 : 1), c);
    }
  }
  return true;
}

// Lets the interface handle pending events during long loops; cancel requests arrive through it.
void PumpMessages() { ProcessMessages(); }

// Whether the run flag was set when the run began: only then does Cancel stop it part way.
bool FlagAtStart = false;
// When the run flag was false at the start, this never reports a stop. When it was true, the run
// goes on only while the flag stays set.
bool GoOnUnlessCancelled() { return bgo || !FlagAtStart; }

}  // namespace

// ---- Parameters ----

void SetSmartValues() {
  // Reads the controls into the globals that the grid, matching and assembly use. An exception is
  // logged and leaves the values already set in place.
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  try {
    SourceWidth = WorkBitmap.Width();
    SourceHeight = WorkBitmap.Height();
    CellWidth = f->CellsizeBar->Position();
    Engine::MatchMethod = f->MethodCombo->ItemIndex();
    f->ResampleQuality = f->ResizeQCombo->ItemIndex();
    // The draw pool is twice the distance slider. Full random instead draws from the whole
    // library, since it walks through every tile.
    Engine::TopX = 2 * f->DistBar->Position();
    if (Engine::MatchMethod == mmFullRandom) Engine::TopX = LibraryIO::TileCount;
    BlendPct = f->BlendBar->Position();
    ColorizePct = f->ColBar->Position();
    ColBlurRadius = f->PreBlurBar->Position();
    ColBlurScaled = ScaledColourBlur(CellShape, ColBlurRadius);
    Engine::BlendBlurRadius = f->BlurBar->Position();
    // Worked example: AmountBar 40 and NestBar 2 give p=4 and q=80/4=20. With CellWidth 10, xpix =
    // max(20,4)·4·10/2 = 400. A source of 800 x 600 then gives ypix = 300.
    const float p = std::pow(2.0f, float(f->NestBar->Position()));
    const int32_t q = (f->AmountBar->Position() * 2) / int32_t(Round(p));
    xpix = int32_t(Round(double(std::max(q, 4)) * double(p) * CellWidth / 2.0));
    ypix = SourceWidth > 0 ? int32_t(Round(double(xpix) * SourceHeight / SourceWidth)) : 0;
    f->BackColour = WinColorToColor32(f->BackShape->BrushColor());
    f->GridColour = WinColorToColor32(f->GridShpe2->BrushColor());
    // An approximate mosaic size at 4 bytes per pixel: 400 x 300 gives about 0.47.
    // CreateSmartMosaic shows the result views only below 100.
    MosaicSizeMB = float(xpix / 1000.0 * ypix / 1024.0 * 4.0);
  } catch (const std::exception& e) {
    AddLogLine(std::string("SetSmartValues: ") + e.what());
  }
}

// Passes the slider cell size for both sides; CreateSmartMosaic uses this form.
void BaseGrid(int32_t& columns, int32_t& rows) {
  // The cells are square in adaptive mode: the smallest is CellsizeBar on both sides.
  const int32_t cell = Form1->CellsizeBar->Position();
  BaseGrid(columns, rows, cell, cell);
}

// Columns at the coarsest level are AmountBar·2/p, at least 3. One more is added when xpix is
// wider than those columns cover (columns·cell·p/2). With AmountBar 40, p=4, cell 10 and xpix 400,
// that is 20 columns covering exactly 400, so none is added. Rows follow the source aspect:
// 20·600/800 = 15, which again covers ypix 300.
void BaseGrid(int32_t& columns, int32_t& rows, int32_t cellWidth, int32_t cellHeight) {
  TMainFormBase* f = Form1;
  const int32_t p = Pow2(Levels());
  columns = std::max((f->AmountBar->Position() * 2) / p, 3);
  if (double(xpix) > double(columns) * cellWidth * p / 2.0) ++columns;
  const int32_t w = WorkBitmap.Width(), h = WorkBitmap.Height();
  rows = w > 0 ? int32_t(Round(double(columns) * h / w)) : 0;
  if (double(ypix) > double(rows) * cellHeight * p / 2.0) ++rows;
}

// ---- Split tests ----

bool CellIsUniform(const TBitmap32& picture, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Per quadrant sums of red, green and blue, plus sample counts for the means.
  int64_t sum[4][3] = {};
  int32_t count[4] = {};
  const bool inside = SampleCell(picture, x, y, w, h, [&](int32_t q, TColor32 c) {
    sum[q][0] += Red(c);
    sum[q][1] += Green(c);
    sum[q][2] += Blue(c);
    ++count[q];
  });
  // A cell rejected by the sampler is not uniform. An empty analysis picture, after a failed copy,
  // therefore makes every tested cell split.
  if (!inside) return false;
  int32_t mean[4][3] = {};
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t ch = 0; ch < 3; ++ch)
      mean[q][ch] = count[q] > 0 ? int32_t(Round(double(sum[q][ch]) / count[q])) : 0;
  // The tolerance falls by 5 per step of the accuracy slider: 50 at 1, 30 at 5. A smaller
  // tolerance splits more cells.
  const int32_t t = int32_t(Round(50.0 - 5.0 * (Form1->AccuBar->Position() - 1)));
  // Quadrants 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; all six pairs.
  static constexpr int32_t pairs[6][2] = {{0, 2}, {0, 1}, {2, 3}, {1, 2}, {1, 3}, {0, 3}};
  // A cell is uniform only if no colour channel differs by more than the tolerance between any two
  // quadrant means.
  for (const auto& pr : pairs)
    for (int32_t ch = 0; ch < 3; ++ch)
      if (std::abs(mean[pr[0]][ch] - mean[pr[1]][ch]) > t) return false;
  return true;
}

// Averages the red channel of the mask over the four quadrant means. A quadrant with no samples
// adds nothing but still counts in the division by four.
bool MaskCellIsLight(const TBitmap32& mask, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level,
                     int32_t levels) {
  int64_t sum[4] = {};
  int32_t count[4] = {};
  const bool inside = SampleCell(mask, x, y, w, h, [&](int32_t q, TColor32 c) {
    sum[q] += Red(c);
    ++count[q];
  });
  if (!inside) return false;
  float m = 0.0f;
  for (int32_t q = 0; q < 4; ++q)
    if (count[q] > 0) m += float(double(sum[q]) / count[q]);
  m /= 4.0f;
  // The cell is light when its mean reaches 256·level/levels. With 3 levels, level 2 needs about
  // 170.7, so a mean of 200 keeps the cell whole. At the top level the bar is 256, above any
  // channel value.
  return !(256.0 * level / std::max(levels, 1) > m);
}

// Cuts the mask down to the part of the preview in use: the selection if there is one, otherwise
// the whole preview.
void PrepareDensityMask(TBitmap32& mask) {
  TMainFormBase* f = Form1;
  if (f->ImgSource32->Picture.Empty() || mask.Empty() || PreviewWidth <= 0 || PreviewHeight <= 0) return;
  TRect r{0, 0, PreviewWidth, PreviewHeight};
  if (f->PreViewer->HasSelection()) r = f->PreViewer->Selection;
  // The selection is in preview pixels; the mask is painted (or loaded) at preview size, but may
  // have been made at another one.
  const double sx = double(mask.Width()) / PreviewWidth, sy = double(mask.Height()) / PreviewHeight;
  // The preview rectangle is scaled to the mask's own size. A mask 800 wide over a 400-pixel
  // preview doubles each edge, so a selection left of 50 becomes 100.
  const TRect part = IntersectRect(TRect{int32_t(Round(r.Left * sx)), int32_t(Round(r.Top * sy)),
                                         int32_t(Round(r.Right * sx)), int32_t(Round(r.Bottom * sy))},
                                   mask.BoundsRect());
  // A selection that misses the mask leaves the mask unchanged.
  if (part.IsEmpty()) return;
  TBitmap32 cut(part.Width(), part.Height(), clWhite32);
  mask.DrawTo(cut, 0, 0, part, TDrawMode::dmOpaque);
  mask = std::move(cut);
}

// ---- The grid ----

void BuildSmartGrid() { BuildSmartGrid(TGridOptions{}); }

// Re-entry is refused through the busy flag, since pumping messages inside could start another
// build. ScopeExit clears the flag on every return.
void BuildSmartGrid(const TGridOptions& options) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  bool& busy = options.Guard ? *options.Guard : f->SmartGridBusy;
  if (busy) return;
  busy = true;
  ScopeExit release([&busy] { busy = false; });
  TBitmap32 analysis, overlay, mask;
  // This local pump takes the place of the file-wide one and runs only when the options ask for
  // it.
  auto PumpMessages = [&options] {
    if (options.Pump) ProcessMessages();
  };

  const int32_t n = Levels();
  const int32_t p = Pow2(n);
  int32_t c0 = 0, r0 = 0;
  if (options.SetValues)
    options.SetValues();
  else
    SetSmartValues();
  if (options.CellFromGeometry)
    BaseGrid(c0, r0, CellWidth, CellHeight);
  else
    BaseGrid(c0, r0);
  // The finest level has c0·p by r0·p cells; the size is checked in 64 bits before anything is
  // allocated.
  GridOversized = GridTooLarge(int64_t(c0) * p, int64_t(r0) * p);
  if (GridOversized) {
    // The refusal names the finest level, the grid that would not fit.
    XCells = int32_t(std::min<int64_t>(int64_t(c0) * p, INT32_MAX));
    YCells = int32_t(std::min<int64_t>(int64_t(r0) * p, INT32_MAX));
    AddLogLine(Format("BuildSmartGrid: %d x %d cells at the finest level are too many", XCells, YCells));
    return;
  }
  XCells = c0;
  YCells = r0;

  // The +1 on every dimension keeps indices 1-based. The flag table is as wide as the finest
  // level, which leaves room for a group's second column or row at any level.
  SmartGridFlags.SetSize(c0 * p + 1, r0 * p + 1, n + 1);
  if (options.Log) AddLogLine(Format("size: %d x %d x %d", c0 * p + 1, r0 * p + 1, n + 1));

  const int32_t w = WorkBitmap.Width(), h = WorkBitmap.Height();
  // Every level spans the same analysis width. Level L has c0·2^(n−L) cells of 4·2^L pixels, which
  // is c0·p·4 in all. With c0=20 and n=2 this is 320 pixels: level 2 has 20 cells of 16 and level
  // 1 has 40 of 8.
  const int32_t aw = c0 * p * 4;
  try {
    analysis = WorkBitmap;
    // The height keeps the source aspect.
    if (w > 0 && h > 0) Support::StretchBitmap32(analysis, aw, int32_t(Round(double(aw) * h / w)));
    // The overlay matches the analysis size and receives only the black outlines, later shown on
    // the preview's layer.
    overlay = TBitmap32(analysis.Width(), analysis.Height(), clWhite32);
  } catch (const std::exception& e) {
    AddLogLine(std::string("BuildSmartGrid: ") + e.what());
  }
  PumpMessages();

  // With the mask switched on, mask brightness decides the splits in place of colour uniformity.
  const bool useMask = f->SWSmartMask->IsOn();
  if (useMask) {
    try {
      mask = Functions::DensityMaskPicture();
      mask.ResetAlpha(255);
      PrepareDensityMask(mask);
      if (!mask.Empty()) {
        // The mask is shrunk to a size tied to the base grid and level count, blurred with four
        // times the fuzzy slider (clamped to a byte), and then stretched to the analysis size so
        // the sampler can use analysis coordinates.
        Support::StretchBitmap32(mask, c0 * n * 10, r0 * n * 10);
        Support::GaussianBlur32(mask, uint8_t(std::clamp(4 * f->FuzzyBar->Position(), 0, 255)));
        Support::StretchBitmap32(mask, analysis.Width(), analysis.Height());
      }
    } catch (const std::exception& e) {
      AddLogLine(std::string("BuildSmartGrid: ") + e.what());
    }
    PumpMessages();
  }

  // Marking: from the coarsest level down, a cell that shows detail (or lies on a dark part of the
  // mask) materialises its group of four, and its ancestors' groups up to the level below the top.
  for (int32_t level = n; level >= 1; --level) {
    PumpMessages();
    // m scales the cell counts and k is the cell side in analysis pixels. For n=3, level 3 has m=1
    // and k=32, while level 1 has m=4 and k=8.
    const int32_t m = Pow2(n - level), k = 4 * Pow2(level);
    for (int32_t col = 1; col <= c0 * m; ++col) {
      for (int32_t row = 1; row <= r0 * m; ++row) {
        try {
          // A cell already set belongs to a group that a sibling has just marked, so it is not
          // tested again.
          if (SmartGridFlags(col, row, level) == 1) continue;
          SmartGridFlags.Set(col, row, level, 0);
          const int32_t x = (col - 1) * k, y = (row - 1) * k;
          const bool keep = useMask ? MaskCellIsLight(mask, x, y, k, k, level, n)
                                    : CellIsUniform(analysis, x, y, k, k);
          // A uniform or light cell stays whole below the top level. At the top level every cell
          // marks its group whatever the test says.
          if (keep && level != n) continue;
          // i and j are the odd top-left corner of the 2x2 group holding the cell: column 5 or 6
          // both give 5.
          int32_t i = col % 2 == 1 ? col : col - 1;
          int32_t j = row % 2 == 1 ? row : row - 1;
          for (int32_t di = 0; di <= 1; ++di)
            for (int32_t dj = 0; dj <= 1; ++dj) SmartGridFlags.Set(i + di, j + dj, level, 1);
          // Each step up moves to the parent's group. For i=7 at level 1, (7+1)/2 is 4, made odd
          // gives 3, so columns 3 and 4 of level 2 are marked. The top level is not touched here.
          for (int32_t up = level + 1; up <= n - 1; ++up) {
            i = (i + 1) / 2;
            j = (j + 1) / 2;
            if (i % 2 == 0) --i;
            if (j % 2 == 0) --j;
            for (int32_t di = 0; di <= 1; ++di)
              for (int32_t dj = 0; dj <= 1; ++dj) SmartGridFlags.Set(i + di, j + dj, up, 1);
          }
        } catch (const std::exception&) {
          // A cell that cannot be tested is left as it is; the pass goes on.
        }
      }
    }
  }

  // Drawing: a materialised group splits its parent, so afterwards a 1 marks exactly the leaves.
  for (int32_t level = n; level >= 1; --level) {
    const int32_t m = Pow2(n - level), k = 4 * Pow2(level);
    for (int32_t col = 1; col <= c0 * m; ++col) {
      for (int32_t row = 1; row <= r0 * m; ++row) {
        if (SmartGridFlags(col, row, level) != 1) continue;
        // Visiting a group at its odd top-left cell clears the parent one level up, so that parent
        // is no longer a leaf. For example, the level-1 group at columns 5–6 and rows 3–4 clears
        // level-2 cell (3, 2).
        if (level < n && col % 2 == 1 && row % 2 == 1) SmartGridFlags.Set((col + 1) / 2, (row + 1) / 2, level + 1, 0);
        const int32_t x = (col - 1) * k, y = (row - 1) * k;
        // The outline reaches one pixel past k so that neighbouring cells share their border line.
        const TRect outline{x, y, x + k + 1, y + k + 1};
        analysis.FrameRect(outline, kGrayPen);
        overlay.FrameRect(outline, clBlack32);
      }
    }
  }

  // In a super mosaic run no grid is shown.
  if (!f->SuperMosaicRun) {
    // A finished mosaic stays in the result view (it can still be saved); the grid shows there only
    // while no mosaic is shown.
    if (!f->MosaicReady || options.AlwaysShow) {
      f->Viewer32->Picture = analysis;
      f->Viewer32->Update();
    }
    if (PreviewWidth > 0 && PreviewHeight > 0 && !overlay.Empty()) {
      f->PreViewer->CurrentLayer = 1;
      TBitmap32 shown = overlay;
      // The overlay is resampled to the preview size and placed on the preview's layer 1.
      Support::ResampleBitmap32(shown, PreviewWidth, PreviewHeight, 2);
      Support::Bitmap32ToImageEnLayer(shown, *f->PreViewer, 1);
      f->PreViewer->Update();
    }
    PumpMessages();
  }

  // lmax becomes the highest level holding a leaf, or 1 when none is found. XCells and YCells
  // below are set from it for the size display.
  int32_t lmax = 1;
  if (options.LeafCount) {
    // Every leaf of every level, for the progress of an assembly that records its tiles.
    int32_t leaves = 0;
    for (int32_t level = n; level >= 1; --level) {
      bool any = false;
      for (int32_t col = 1; col <= c0 * p; ++col)
        for (int32_t row = 1; row <= r0 * p; ++row)
          if (SmartGridFlags(col, row, level) == 1) {
            any = true;
            ++leaves;
          }
      // Levels are scanned from the top, so only the first level with a leaf sets lmax, while the
      // counting goes on through every level.
      if (any && lmax == 1) lmax = level;
    }
    *options.LeafCount = leaves;
  } else {
    // Without a count, the scan stops at the first level that holds a leaf.
    for (int32_t level = n; level >= 1 && lmax == 1; --level) {
      bool any = false;
      for (int32_t col = 1; col <= c0 * p && !any; ++col)
        for (int32_t row = 1; row <= r0 * p && !any; ++row) any = SmartGridFlags(col, row, level) == 1;
      if (any) lmax = level;
    }
  }
  XCells = int32_t(Round(double(c0) * Pow2(lmax - 1)));
  YCells = int32_t(Round(double(r0) * Pow2(lmax - 1)));
  PumpMessages();
  // A caller's own size display takes the place of the default.
  if (options.ShowSize)
    options.ShowSize();
  else
    Functions::CalculateAndShowSize();
}

// ---- The run ----

void MatchSmartLevel(int32_t level, const TBitmap32& picture) {
  // The default matching for a run: the draw pool from TopX, the current method, the optimisers
  // for methods 1 to 3, and cancellation by the run flag.
  TLevelMatching matching;
  matching.TopX = Engine::TopX;
  matching.MatchMethod = Engine::MatchMethod;
  // Rows 1..TopX are what the draws and the optimisers read.
  matching.KeepRows = std::max(Engine::TopX, 1);
  matching.Text = Interactive(59) + Format(" (%s %d) ...", Interactive(90).c_str(), int(level));
  // Not the rectangular grid's mapping: method 0 keeps its draws.
  matching.Optimisers[1] = [](std::vector<int32_t>& tiles) { Engine::RemoveNeighbourDuplicates(tiles); };
  matching.Optimisers[2] = [](std::vector<int32_t>& tiles) { Engine::SpreadDuplicates(tiles); };
  matching.Optimisers[3] = [](std::vector<int32_t>& tiles) { Engine::UseAllTiles(tiles); };
  matching.GoOn = GoOnUnlessCancelled;
  MatchSmartLevel(level, picture, matching);
}

// XCells, YCells, CellWidth and CellHeight must already describe this level; CreateSmartMosaic
// sets them before each call.
void MatchSmartLevel(int32_t level, const TBitmap32& picture, const TLevelMatching& matching) {
  TMainFormBase* f = Form1;
  Engine::TMatchOptions options;
  options.Quality = f->QBar->Position();
  options.Mirror = f->FlipBar->Position() >= 1;
  options.MirrorAllowance = Engine::MirrorAllowanceOf(f->FlipBar->Position());
  if (matching.ClosesEditPanel) f->EditPanel->SetVisible(false);
  // topX is at least 1, so the rank drawn below is always a valid row.
  const int32_t topX = std::max(matching.TopX, 1);

  SetRunProgressText(matching.Text);
  // The maximum is the column count because RankCandidates reports progress per column.
  SetRunProgressMax(XCells);

  const int32_t cells = XCells * YCells;
  const int32_t tileCount = LibraryIO::TileCount;
  // The cell arrays are 1-based and sized for this level's cells, replacing whatever an earlier
  // level left in them.
  CellPositions.assign(size_t(cells) + 1, TCellPosition{});
  Functions::BuildCellPositions();
  Engine::CellSignatures.assign(size_t(cells) + 1, Engine::TCellSignature{});
  std::vector<int32_t> chosen(size_t(cells) + 1, 0);

  std::vector<int32_t> walkOrder;
  int32_t walk = 1;
  // The video program walks for its "use all tiles" method, which has the same index.
  if (matching.MatchMethod == mmFullRandom) {
    if (matching.LogWalk)
      Engine::RandomPermutation(walkOrder, tileCount, tileCount);
    else
      Engine::RandomOrder(walkOrder, tileCount, tileCount);
  }

  TBitmap32 cellBitmap(CellWidth, CellHeight, clWhite32);
  const auto stopped = [&matching] { return matching.GoOn && !matching.GoOn(); };
  // Cells are numbered column by column, so n divisible by YCells ends a column. Messages are
  // pumped there and cancellation is checked. A stop returns before anything is stored for the
  // level.
  for (int32_t n = 1; n <= cells; ++n) {
    Engine::DescribeCell(n, cellBitmap, picture, 0);
    if (YCells > 0 && n % YCells == 0) {
      PumpMessages();
      if (stopped()) return;
    }
  }
  // A narrow window is widened by the tiles nearest in brightness up to the draw pool, and a small
  // library repeats its best rows.
  options.KeepRows = std::max(matching.KeepRows, 1);
  options.WidenTo = 2 * f->DistBar->Position();
  // Ranks enough rows for both the draws and the kept rows, plus one.
  Engine::RankCandidates(
      cells, std::max(topX, options.KeepRows) + 1, options,
      [](int32_t column) {
        SetRunProgress(column);
        PumpMessages();
      },
      matching.GoOn);
  // A cancel during ranking leaves this level out of SmartTileChoice; the caller checks the same
  // flag and stops.
  if (stopped()) return;

  for (int32_t n = 1; n <= cells; ++n) {
    // The best candidate is the default and is replaced below by the walk or a random draw.
    if (Engine::CellSignatures[size_t(n)].Empty) continue;  // tile 0: the cell shows the source
    chosen[size_t(n)] = Candidates[1][n];
    if (matching.MatchMethod == mmFullRandom) {
      if (tileCount > 0) {
        // The walk wraps around: with 3 tiles it gives 1, 2, 3, 1, and so on. Each non-empty cell
        // takes the next step.
        chosen[size_t(n)] = walkOrder[size_t(walk)];
        walk = walk >= tileCount ? 1 : walk + 1;
      }
    } else {
      // The drawn rank is stored in row 0 of the candidate table, next to the tile it chose.
      const int32_t r = Random(topX) + 1;
      chosen[size_t(n)] = Candidates[r][n];
      Candidates[0][n] = r;
    }
  }

  if (!matching.OptimiseText.empty()) SetRunProgressText(matching.OptimiseText);
  const int32_t method = matching.MatchMethod;
  // Only methods 0..4 index the optimiser array. A method with no optimiser keeps its draws.
  if (method >= 0 && method < 5 && matching.Optimisers[method]) matching.Optimisers[method](chosen);
  // The level's table moves into the choice; the next level builds its own.
  TCandidateTable table = std::move(Candidates);
  Candidates.Clear();
  SmartTileChoice.SetLevel(level, std::move(chosen), std::move(table));
}

// The blend source stays empty when neither colorize nor blend is on. Otherwise it holds a blurred
// source at mosaic size: resampled from the working source at a non-zero quality, or blurred from
// the mosaic itself, which at this point holds the stretched source.
void MakeSmartBlendSource(const TBitmap32& mosaic, TBitmap32& blendSource) {
  TMainFormBase* f = Form1;
  blendSource = TBitmap32();
  if (!f->CBColorize->Checked() && !f->CBBlend->Checked()) return;
  const uint8_t blur = uint8_t(std::clamp(f->BlurBar->Position(), 0, 255));
  if (f->ResampleQuality != 0) {
    blendSource = WorkBitmap;
    Support::GaussianBlur32(blendSource, blur);
    Support::ResampleBitmap32(blendSource, mosaic.Width(), mosaic.Height(), 2);
  } else {
    blendSource = mosaic;
    Support::GaussianBlur32(blendSource, blur);
  }
}

// Builds the default assembly for a run: progress text, the run flag's cancellation, and the blend
// offsets and window passed in.
void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource, int32_t shiftX,
                        int32_t shiftY, bool part, int32_t blendX, int32_t blendY,
                        const Engine::TBlendWindow* blendWindow) {
  TLevelAssembly assembly;
  assembly.Text = Interactive(60) + Format(" (%s %d) ...", Interactive(90).c_str(), int(level));
  assembly.GoOn = GoOnUnlessCancelled;
  assembly.BlendX = blendX;
  assembly.BlendY = blendY;
  assembly.BlendWindow = blendWindow;
  AssembleSmartLevel(level, mosaic, blendSource, assembly, shiftX, shiftY, part);
}

void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource, const TLevelAssembly& assembly,
                        int32_t shiftX, int32_t shiftY, bool part) {
  TMainFormBase* f = Form1;
  // The quality is read again from its control, so the assembly uses the current setting.
  f->ResampleQuality = f->ResizeQCombo->ItemIndex();
  const int32_t quality = f->ResampleQuality;
  const bool selfTiles = f->SWVantrell->IsOn();
  const bool colorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blendOn = f->CBBlend->Checked() && BlendPct > 0;
  // In a super mosaic run a level is drawn here only for the low-resolution copy.
  const bool drawn = !f->SuperMosaicRun || f->CBLowRes->Checked();

  const int32_t cells = XCells * YCells;
  // A part, one piece of a super mosaic, neither resets the progress text nor skips drawing.
  if (!part) {
    SetRunProgressText(assembly.Text);
    SetRunProgressMax(cells);
    if (!drawn) return;  // the super mosaic draws the parts later
  }

  // Equal tiles follow one another, so each picture is prepared once per run of them.
  std::vector<int32_t> tiles = SmartTileChoice.Chosen(level);
  tiles.resize(size_t(cells) + 1, 0);
  std::vector<int32_t> order(size_t(cells) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) order[size_t(n)] = n;
  Support::ShellSortPaired(tiles, order, cells);

  const TRect bounds = mosaic.BoundsRect();
  // A cell counts only if it is a leaf of this level. For a part, its rectangle, shifted by the
  // part's offset, must also touch the mosaic.
  auto isLeaf = [&](int32_t cell) {
    int32_t column = 0, row = 0;
    Support::IndexToCell(cell, YCells, column, row);
    if (SmartGridFlags(column + 1, row + 1, level) != 1) return false;
    if (!part || cell >= int32_t(CellPositions.size())) return true;
    const TCellPosition pos = CellPositions[size_t(cell)];
    const TRect r = Rect(pos.X - shiftX, pos.Y - shiftY, pos.X - shiftX + CellWidth, pos.Y - shiftY + CellHeight);
    return !IntersectRect(r, bounds).IsEmpty();
  };

  Engine::TTileSource source;
  // Library tiles are planned in the same sorted order that is fetched below. Self tiles are cut
  // from the source as needed.
  if (!selfTiles) {
    std::vector<int32_t> planned;
    for (int32_t p = 1; p <= cells; ++p)
      if (tiles[size_t(p)] > 0 && isLeaf(order[size_t(p)])) planned.push_back(tiles[size_t(p)]);
    // A chroma key must see the whole picture before it is resampled.
    source.Plan(planned, false, Engine::AssemblyThreadCount(), !(assembly.TileMask && f->CBChroma->Checked()),
                CellWidth, CellHeight, quality);
  }

  int32_t cachedTile = -1;
  TBitmap32 cache, tile, output;
  for (int32_t p = 1; p <= cells; ++p) {
    const int32_t t = tiles[size_t(p)], cell = order[size_t(p)];
    if (t > 0 && cell < int32_t(CellPositions.size()) && isLeaf(cell)) {
      const TCellPosition at = CellPositions[size_t(cell)];
      const TCellPosition pos{at.X - shiftX, at.Y - shiftY};
      const TRect rect = Rect(pos.X, pos.Y, pos.X + CellWidth, pos.Y + CellHeight);
      bool havePicture = true;
      // The previous tile's prepared picture is reused for a run of equal tiles.
      if (t == cachedTile) {
        tile = cache;
      } else {
        // When Fetch has already resampled the picture, the mask and resampling are not applied
        // again.
        bool resampled = false;
        if (selfTiles) {
          tile.SetSize(CellWidth, CellHeight);
          Engine::CutSelfTile(tile, t);
          Functions::CropToCellShape(tile);
        } else {
          // A picture that cannot be loaded leaves the cell showing what the mosaic held there.
          // The loader counts it for the log line at the end.
          havePicture = source.Fetch(t, tile, resampled);  // cropped on the way in
        }
        if (havePicture) {
          if (!resampled) {
            if (assembly.TileMask) Functions::ApplyTileMaskInPlace(tile);
            Support::ResampleBitmap32(tile, CellWidth, CellHeight, quality);
          }
          // Only a picture that was actually obtained is cached.
          cache = tile;
          cachedTile = t;
        }
      }
      if (havePicture) {
        if (colorizeOn || blendOn) {
          // The blend source is read at the cell's position less the blend offsets; a blend window
          // is used when one is given.
          if (assembly.BlendWindow)
            assembly.BlendWindow->Copy(output, pos.X - assembly.BlendX, pos.Y - assembly.BlendY);
          else
            Engine::CopyBlendRect(blendSource, output, pos.X - assembly.BlendX, pos.Y - assembly.BlendY);
          if (colorizeOn)
            Functions::ColorizeTile(output, tile, blendOn, assembly.KeepSaturation, assembly.OpaqueColorize);
          if (blendOn) Functions::BlendTile(output, tile);
        } else {
          // The swap avoids a copy. The tile left in tile is replaced from the cache or a fresh
          // fetch before it is read again.
          std::swap(output, tile);
        }
        // With a tile mask the tile is pasted through its alpha; otherwise its opaque pixels are
        // copied over the cell.
        if (assembly.TileMask)
          Engine::PasteTile(mosaic, output, output, rect);
        else
          Engine::CopyOpaquePixels(mosaic, output, rect);
        if (assembly.GridLines) Engine::DrawCellGrid(mosaic, rect);
        if (assembly.Placed) assembly.Placed(cell, t, rect);
      }
    }
    // Every 25 tiles the progress is updated, messages are pumped and cancellation is checked. A
    // stop leaves the cells already drawn.
    if (p % 25 == 0) {
      SetRunProgress(p);
      PumpMessages();
      if (assembly.GoOn && !assembly.GoOn()) break;
    }
  }
  // The loader is stopped before returning; failed tiles are reported in one log line.
  source.Stop();
  if (source.FailedTiles() > 0)
    AddLogLine(Format("CreateSmartMosaic: %d tile pictures could not be loaded (first: \"%s\")", source.FailedTiles(),
                      source.FirstFailure().c_str()));
}

// BuildSmartGrid must run first: it sets the flag table and refuses oversized grids. Matching and
// assembly then go level by level from the coarsest.
void CreateSmartMosaic() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  SetSmartValues();
  BuildSmartGrid();
  if (Engine::RefuseOversizedGrid("CreateSmartMosaic")) return;
  if (xpix <= 0 || ypix <= 0) {
    AddLogLine("CreateSmartMosaic: no source to cover");
    return;
  }
  if (!Engine::PrepareLibrarySignatures()) {
    AddLogLine("CreateSmartMosaic: the library holds no usable tiles");
    return;
  }
  // Fixes whether Cancel can stop this run.
  FlagAtStart = bgo;
  // Cancel before any level is placed leaves no mosaic; after that the levels placed are shown.
  auto cancelled = [](const char* phase) {
    if (GoOnUnlessCancelled()) return false;
    AddLogLine(std::string("CreateSmartMosaic: cancelled while ") + phase);
    return true;
  };

  TBitmap32 mosaic, blendSource;
  try {
    Engine::CorrectWorkingSource();
    // The mosaic starts as the stretched source, so a cell without a tile shows the source.
    mosaic.SetSize(xpix, ypix);
    mosaic.Clear(clWhite32);
    WorkBitmap.StretchDrawTo(mosaic, mosaic.BoundsRect());
    // A super mosaic's whole pass without its low-resolution copy shows nothing: the view stays.
    if (!f->SuperMosaicRun || f->CBLowRes->Checked()) {
      f->Viewer32->Picture = TBitmap32();
      f->Viewer32->Update();
    }
    MakeSmartBlendSource(mosaic, blendSource);
  } catch (const std::exception& e) {
    AddLogLine(std::string("CreateSmartMosaic: ") + e.what());
    Engine::ShowPreparationFailure();
    return;
  }
  PumpMessages();
  // A cancel here abandons the run with no mosaic.
  if (cancelled("preparing the mosaic")) {
    Engine::AbandonRun();
    return;
  }

  const int32_t n = Levels();
  int32_t c0 = 0, r0 = 0;
  BaseGrid(c0, r0);
  SuperPlacements::SmartPlacements.assign(size_t(n) + 1, SuperPlacements::TPlaced{});
  SmartTileChoice.SetLevels(n);
  const int32_t cellsize = f->CellsizeBar->Position();
  // Cells halve in size at each level down. With n=3, cellsize 10 and c0=20: level 3 has 20
  // columns of 40 pixels and level 1 has 80 of 10, both 800 wide.
  for (int32_t level = n; level >= 1; --level) {
    CellWidth = int32_t(Round(double(Pow2(level - 1)) * cellsize));
    CellHeight = CellWidth;
    XCells = int32_t(Round(double(c0) * Pow2(n - level)));
    YCells = int32_t(Round(double(r0) * Pow2(n - level)));
    if (f->SuperMosaicRun) SuperPlacements::StorePlacementCell(level, XCells, YCells);
    MatchSmartLevel(level, mosaic);
    // A cancel while matching the first, coarsest level abandons the run. A cancel at a later
    // level keeps the levels already drawn.
    if (cancelled("matching a level")) {
      if (level == n) {
        Engine::AbandonRun();
        return;
      }
      break;
    }
    AssembleSmartLevel(level, mosaic, blendSource);
    PumpMessages();
    if (cancelled("assembling a level")) break;
  }
  // The blend source is released before texturing.
  blendSource = TBitmap32();
  // The texture is skipped when the whole pass was cancelled.
  if (!Engine::WholePassCancelled()) Engine::ApplyTexture(mosaic, 0, 0, ProcessMessages);

  if (!f->SuperMosaicRun) {
    // Kept only for a super mosaic, which replays them part by part.
    Candidates.Clear();
    SmartTileChoice.Clear();
  }

  Engine::ShowFinishedMosaic(mosaic, "CreateSmartMosaic");
  // The result views are refreshed only below 100 on the size estimate.
  if (MosaicSizeMB < 100) {
    Functions::ShowResultViews(1);
    Functions::UpdateBlendPreviews();
  }
}

// ---- Handlers' helpers ----

void ShowNotEnoughTiles() { ShowNotEnoughTiles(Interactive(61), Interactive(62)); }

// Replaces the preview's layer 1 with two lines of text. The font is width/35 points (at least 1).
// The lines start at 5% of the view width and lie 5% and 10% of that width from the top: for width
// 700, 20-point text at x=35.
void ShowNotEnoughTiles(const std::string& first, const std::string& second) {
  TMainFormBase* f = Form1;
  if (f == nullptr || f->PreViewer->Layers.empty()) return;
  TImageView* view = f->PreViewer;
  // The texts take the place of the pattern on the preview's layer.
  view->CurrentLayer = 1;
  TBitmap32& layer = view->CurrentBitmap();
  // An empty layer is given the preview size first; if it is still empty, nothing is drawn.
  if (layer.Empty() && PreviewWidth > 0 && PreviewHeight > 0) layer.SetSize(PreviewWidth, PreviewHeight);
  if (layer.Empty()) return;
  layer.Clear(clWhite32);
  int32_t width = 0, height = 0;
  Functions::ViewClientSize(view, width, height);
  {
    // The painter's scope ends before the layer's alpha is reset and the view updated.
    QImage image = layer.AsQImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter.font();
    font.setPointSize(std::max(1, width / 35));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics metrics(font);
    const int32_t x = int32_t(Round(0.05 * width));
    painter.drawText(x, int32_t(Round(0.05 * width)) + metrics.ascent(), QString::fromStdString(first));
    painter.drawText(x, int32_t(Round(0.1 * width)) + metrics.ascent(), QString::fromStdString(second));
  }
  // Every layer pixel is made opaque.
  layer.ResetAlpha(255);
  view->Update();
}

// Loading stays true while the controls are set and is cleared by ScopeExit even if a setter
// throws. One change event follows afterwards.
void ResetSmartControls() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  {
    f->Loading = true;
    ScopeExit done([f] { f->Loading = false; });
    f->MultBar->SetPosition(50);
    f->CBMask->SetChecked(false);
    f->CBOverlay->SetChecked(false);
    f->ShiftBar->SetPosition(0);
    f->ShapeBar->SetPosition(100);
    f->CBRandom->SetChecked(false);
    f->CBRandSeq->SetChecked(false);
    for (TToggleSwitch* sw : {f->SWVantrell, f->SWSingleCell, f->SWShade, f->SWSaveStone}) sw->SetOn(false);
  }
  if (Functions::ParamChangeEvent) Functions::ParamChangeEvent(nullptr);
}

}  // namespace SmartGrid
