// What a colour-matching run on the rectangular grid leaves behind for the cell editor and the
// layout tools: the candidate table, the run's tile choice and the layout record. Declared here
// (not in an engine header) because the cell editor in foundation reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

// The candidate table: row 0 and candidate rows 1.. of columns (cells) 0..ColCount()-1.
// Row 0 holds, while matching and optimising, the row a cell uses; after assembly the tile placed.
// Each column keeps Length(n) real candidate rows. A row beyond them reads as the column's ranking
// repeated from its best entry (row Length + 1 reads row 1, and so on), and a column without rows
// reads 0, so no row number, however large, reads outside the table.
class TCandidateTable {
 public:
  class TRow {
   public:
    TRow(TCandidateTable* table, int32_t row) : table_(table), row_(row) {}
    int32_t& operator[](int32_t n) const { return table_->At(row_, n); }

   private:
    TCandidateTable* table_;
    int32_t row_;
  };
  class TConstRow {
   public:
    TConstRow(const TCandidateTable* table, int32_t row) : table_(table), row_(row) {}
    int32_t operator[](int32_t n) const { return table_->Get(row_, n); }

   private:
    const TCandidateTable* table_;
    int32_t row_;
  };

  TRow operator[](int32_t row) { return TRow(this, row); }
  TConstRow operator[](int32_t row) const { return TConstRow(this, row); }

  // Rows 0..RowCount()-1 as the table is declared (the last row the readers may ask for is
  // RowCount()-1), columns 0..ColCount()-1.
  int32_t RowCount() const { return rows_; }
  int32_t ColCount() const { return int32_t(row0_.size()); }

  // Dense shape: every column gets rows-1 real rows. Entries that fit the new shape are kept,
  // the others start at 0.
  void SetSize(int32_t rows, int32_t cols);
  // Ragged shape: column n gets lengths[n] real rows (0 and up), all 0, row 0 all 0.
  void SetShape(int32_t rows, const std::vector<int32_t>& lengths);
  void Clear() { SetShape(0, {}); }

  int32_t Length(int32_t n) const {
    return (n >= 0 && n < ColCount()) ? int32_t(start_[size_t(n) + 1] - start_[size_t(n)]) : 0;
  }
  // The real rows 1..Length(n) of column n, contiguous.
  int32_t* Column(int32_t n) { return data_.data() + start_[size_t(n)]; }
  const int32_t* Column(int32_t n) const { return data_.data() + start_[size_t(n)]; }

  int32_t Get(int32_t row, int32_t n) const;
  // A reference to the entry that row reads (a repeated row refers to the real row it repeats).
  int32_t& At(int32_t row, int32_t n);

  // Row 0 := the tile placed in cell n. Only the assembly writes tiles this way, so the table
  // knows whether every cell's row 0 now holds a tile number.
  void SetPlacedTile(int32_t n, int32_t tile);
  bool RowZeroHoldsTiles() const { return ColCount() > 1 && placedCount_ == ColCount() - 1; }

  size_t MemoryBytes() const { return data_.size() * sizeof(int32_t) + row0_.size() * sizeof(int32_t); }

 private:
  int32_t rows_ = 0;
  std::vector<int32_t> row0_;
  std::vector<int64_t> start_ = {0};
  std::vector<int32_t> data_;
  std::vector<uint8_t> placed_;
  int32_t placedCount_ = 0;
  int32_t scratch_ = 0;  // what an out-of-table reference points at; always reset to 0
};

extern TCandidateTable Candidates;
// Rows of ranked candidates per cell of the last colour-matching run (at least 15).
extern int32_t CandidateCount;
// The tiles of the last run per cell (1-based), kept for a re-run with the same layout.
extern std::vector<int32_t> LayoutCopy;
// The grid that LayoutCopy was stored for (0 x 0 before any run stored it).
extern int32_t LayoutCopyXCells, LayoutCopyYCells;

// The geometry and rendering settings of the last rectangular colour run.
struct TLayoutInfo {
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t RandomShift = 0;      // RandomBar at the run
  int32_t Density = 0;          // DensityBar at the run
  int32_t SubstituteCount = 0;  // CandidateCount - 1
  int32_t XCells = 0, YCells = 0;
  int32_t SelectedCell = 0;     // 1-based, column by column
  int32_t ShownCell = 0;
  int32_t CellColumn = 0, CellRow = 0;
  int32_t SelectedSubstitute = 0;
  int32_t CanvasOffset = 0;
  int32_t Width = 0, Height = 0;  // xpix, ypix of the run
  int32_t ColorizePct = 0, BlendPct = 0;
  int32_t ShadeSize = 0;
  bool RandomMode = false, Colorize = false, Blend = false;
  TBitmap32 MaskBitmap, ShadeBitmap;  // own copies: the editor pastes with them after the run
  // How the run made its blend source and sized its tiles, so that a repainted cell matches the run
  // even after the bars have moved.
  int32_t BlurRadius = 0;       // BlurBar at the run
  int32_t ResampleQuality = 1;  // ResizeQCombo at the run
};

extern TLayoutInfo LayoutInfo;
// A layout is stored and the editor may work.
extern bool CellEditReady;

namespace LayoutInfoState {
// No candidates, no stored layout.
void ResetState();
}  // namespace LayoutInfoState

// Fills the record's run fields from the arguments, the geometry, CandidateCount, ShadeSize and the
// controls. CellEditReady is set only when row 0 of Candidates holds the placed tile of every cell
// of this grid (a cancelled or cut-short assembly leaves candidate rows there).
void StoreMosaicLayoutInfo(int32_t canvasOffset, int32_t width, int32_t height, int32_t colorizePct,
                           int32_t blendPct, const TBitmap32& mask, const TBitmap32& shade);
