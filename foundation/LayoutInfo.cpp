/*
 * Holds the shared results of the last rectangular colour run and stores the candidate table
 * compactly. Row 0 of every column sits in its own vector, and the real candidate rows of all
 * columns are packed end to end in one vector, with column n in data_[start_[n], start_[n+1]). Get
 * and At fold any row past a column's length back onto rows 1..Length, so no row number reads
 * outside the table. SetPlacedTile counts the cells whose row 0 the assembly has written.
 * StoreMosaicLayoutInfo copies the run's settings into LayoutInfo and unlocks the cell editor only
 * when that count covers every cell of the grid.
 */
#include "foundation/LayoutInfo.h"

#include <algorithm>

#include "foundation/Geometry.h"
#include "foundation/MainFormBase.h"

TCandidateTable Candidates;
int32_t CandidateCount = 15;
std::vector<int32_t> LayoutCopy;
int32_t LayoutCopyXCells = 0, LayoutCopyYCells = 0;
TLayoutInfo LayoutInfo;
bool CellEditReady = false;

namespace LayoutInfoState {

// Returns every global of this file to its starting value, including CandidateCount back to 15.
void ResetState() {
  Candidates = TCandidateTable();
  CandidateCount = 15;
  LayoutCopy.clear();
  LayoutCopyXCells = LayoutCopyYCells = 0;
  LayoutInfo = TLayoutInfo();
  CellEditReady = false;
}

}  // namespace LayoutInfoState

void TCandidateTable::SetSize(int32_t rows, int32_t cols) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  // Row 0 lives in row0_, so only rows-1 rows are real: rows 16 gives 15 per column, and rows 0 or
  // 1 give none.
  const int32_t len = std::max(rows - 1, 0);
  std::vector<int32_t> row0(size_t(cols), 0);
  std::vector<int64_t> start(size_t(cols) + 1, 0);
  // Prefix sums of the column lengths, held in int64 so that cols x len cannot overflow: cols 3
  // with len 15 gives start {0, 15, 30, 45}.
  for (int32_t n = 0; n < cols; ++n) start[size_t(n) + 1] = start[size_t(n)] + len;
  std::vector<int32_t> data(size_t(start.back()), 0);
  // Only columns that both shapes have keep their values: row 0, plus the first min(new length,
  // old length) real rows of each.
  for (int32_t n = 0; n < std::min(cols, ColCount()); ++n) {
    row0[size_t(n)] = row0_[size_t(n)];
    const int32_t keep = std::min(len, Length(n));
    std::copy_n(Column(n), keep, data.data() + start[size_t(n)]);
  }
  rows_ = rows;
  row0_ = std::move(row0);
  start_ = std::move(start);
  data_ = std::move(data);
  // Any reshape drops every placement mark, so RowZeroHoldsTiles stays false until the assembly
  // writes tiles again.
  placed_.assign(size_t(cols), 0);
  placedCount_ = 0;
}

void TCandidateTable::SetShape(int32_t rows, const std::vector<int32_t>& lengths) {
  rows_ = std::max(rows, 0);
  const size_t cols = lengths.size();
  row0_.assign(cols, 0);
  start_.assign(cols + 1, 0);
  for (size_t n = 0; n < cols; ++n) start_[n + 1] = start_[n] + std::max(lengths[n], 0);
  data_.assign(size_t(start_.back()), 0);
  // assign keeps the capacity of a larger earlier shape; shrinking hands that memory back.
  data_.shrink_to_fit();
  placed_.assign(cols, 0);
  placedCount_ = 0;
}

int32_t TCandidateTable::Get(int32_t row, int32_t n) const {
  if (n < 0 || n >= ColCount() || row < 0) return 0;
  if (row == 0) return row0_[size_t(n)];
  const int32_t len = Length(n);
  if (len == 0) return 0;
  // Folding a row onto the ranking: with len 15, row 17 reads (16 % 15) + 1 = row 2.
  if (row > len) row = (row - 1) % len + 1;
  return data_[size_t(start_[size_t(n)] + row - 1)];
}

int32_t& TCandidateTable::At(int32_t row, int32_t n) {
  // Reset on every call, so an out-of-table reference reads 0 even when an earlier caller wrote
  // through it.
  scratch_ = 0;
  if (n < 0 || n >= ColCount() || row < 0) return scratch_;
  if (row == 0) return row0_[size_t(n)];
  const int32_t len = Length(n);
  if (len == 0) return scratch_;
  if (row > len) row = (row - 1) % len + 1;
  return data_[size_t(start_[size_t(n)] + row - 1)];
}

void TCandidateTable::SetPlacedTile(int32_t n, int32_t tile) {
  if (n < 0 || n >= ColCount()) return;
  row0_[size_t(n)] = tile;
  // Column 0 is no cell and is never counted, and a cell written twice counts once, so
  // placedCount_ counts distinct cells.
  if (n > 0 && !placed_[size_t(n)]) {
    placed_[size_t(n)] = 1;
    ++placedCount_;
  }
}

void StoreMosaicLayoutInfo(int32_t canvasOffset, int32_t width, int32_t height, int32_t colorizePct,
                           int32_t blendPct, const TBitmap32& mask, const TBitmap32& shade) {
  LayoutInfo.CellWidth = CellWidth;
  LayoutInfo.CellHeight = CellHeight;
  LayoutInfo.SubstituteCount = CandidateCount - 1;
  LayoutInfo.XCells = XCells;
  LayoutInfo.YCells = YCells;
  LayoutInfo.CanvasOffset = canvasOffset;
  LayoutInfo.Width = width;
  LayoutInfo.Height = height;
  LayoutInfo.ColorizePct = colorizePct;
  LayoutInfo.BlendPct = blendPct;
  LayoutInfo.ShadeSize = ShadeSize;
  // Without a main window, the fields taken from its controls keep whatever values they held
  // before.
  if (Form1) {
    LayoutInfo.RandomShift = Form1->RandomBar->Position();
    LayoutInfo.Density = Form1->DensityBar->Position();
    LayoutInfo.RandomMode = Form1->CBRandom->Checked();
    LayoutInfo.Colorize = Form1->CBColorize->Checked();
    LayoutInfo.Blend = Form1->CBBlend->Checked();
    LayoutInfo.BlurRadius = Form1->BlurBar->Position();
    LayoutInfo.ResampleQuality = Form1->ResampleQuality;
  }
  LayoutInfo.MaskBitmap = mask;
  LayoutInfo.ShadeBitmap = shade;
  // The editor reads row 0 as tile numbers: only a run that placed every cell may hand it over.
  const int64_t cells = int64_t(XCells) * int64_t(YCells);
  // Cells are 1-based columns with column 0 unused: a 4 x 3 grid needs 13 columns, and 12 of them
  // must have been placed.
  CellEditReady = cells > 0 && Candidates.ColCount() == cells + 1 && Candidates.RowZeroHoldsTiles();
}
