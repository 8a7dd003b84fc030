// The adaptive multi-level grid: square cells of several sizes over the source, large where the
// picture (or the density mask painted by the user) is calm, quarter-size where it shows detail,
// down to cells of CellsizeBar pixels. BuildSmartGrid computes and previews the grid; CreateSmartMosaic
// matches every level like a rectangular grid and pastes tiles only into the level's leaves.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/LayoutInfo.h"
#include "platform/Bitmap32.h"

namespace SmartGrid {

// Flags [column][row][level], columns and rows from 1 within the level's grid, levels 1..N.
// After BuildSmartGrid 1 marks a leaf (a cell with its own tile at that level).
class TSmartGridFlags {
 public:
  // Dimensions as declared: indices 0..columns - 1, 0..rows - 1, 0..levels - 1; all 0.
  void SetSize(int32_t columns, int32_t rows, int32_t levels);
  void Clear() { SetSize(0, 0, 0); }
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  int32_t Levels() const { return levels_; }
  // 0 outside the dimensions.
  uint8_t operator()(int32_t column, int32_t row, int32_t level) const {
    return Inside(column, row, level) ? flags_[Index(column, row, level)] : 0;
  }
  // Ignored outside the dimensions.
  void Set(int32_t column, int32_t row, int32_t level, uint8_t value) {
    if (Inside(column, row, level)) flags_[Index(column, row, level)] = value;
  }

 private:
  bool Inside(int32_t c, int32_t r, int32_t l) const {
    return c >= 0 && c < columns_ && r >= 0 && r < rows_ && l >= 0 && l < levels_;
  }
  size_t Index(int32_t c, int32_t r, int32_t l) const {
    return (size_t(l) * size_t(columns_) + size_t(c)) * size_t(rows_) + size_t(r);
  }
  int32_t columns_ = 0, rows_ = 0, levels_ = 0;
  std::vector<uint8_t> flags_;
};

// Per level: rank 0 the tile finally chosen for each cell (after the optimiser), ranks 1.. the
// level's candidates by rising distance. A level keeps only the rows its matching read, so the table
// grows with the cells and the candidate pool, not with the library.
class TSmartTileChoice {
 public:
  // Levels 1..levels, all empty.
  void SetLevels(int32_t levels);
  void Clear() { levels_.clear(); }
  int32_t Levels() const { return levels_.empty() ? 0 : int32_t(levels_.size()) - 1; }
  // Cells of the level (0 for a level not matched).
  int32_t Cells(int32_t level) const;
  void SetLevel(int32_t level, std::vector<int32_t> chosen, TCandidateTable candidates);
  // [level][rank][cell]; 0 outside the table.
  int32_t operator()(int32_t level, int32_t rank, int32_t cell) const;
  // The chosen tiles of a level, 1-based by cell.
  const std::vector<int32_t>& Chosen(int32_t level) const;
  size_t MemoryBytes() const;

 private:
  struct TLevel {
    std::vector<int32_t> Chosen;
    TCandidateTable Candidates;
  };
  std::vector<TLevel> levels_;
};

extern TSmartGridFlags SmartGridFlags;
extern TSmartTileChoice SmartTileChoice;
// No grid, no choice made.
void ResetState();

// Reads the adaptive grid's parameters from the main window into the shared geometry.
void SetSmartValues();
// Computes SmartGridFlags, shows the grid and the size; does nothing while SmartGridBusy is set.
void BuildSmartGrid();

// What differs between the programs that run the grid (the photo program's by default).
struct TGridOptions {
  bool* Guard = nullptr;             // re-entry flag; nullptr: the main window's SmartGridBusy
  bool Pump = true;                  // messages pumped between the steps
  bool Log = true;                   // the "size: ..." line
  bool AlwaysShow = false;           // the grid replaces a finished mosaic in the result view too
  int32_t* LeafCount = nullptr;      // receives the number of leaf flags (every level)
  std::function<void()> SetValues;   // the parameters at the start; empty: SetSmartValues
  std::function<void()> ShowSize;    // the size read-out at the end; empty: the photo program's
  // The base grid's finest cell is CellWidth x CellHeight as the values left them, not CellsizeBar.
  bool CellFromGeometry = false;
};
void BuildSmartGrid(const TGridOptions& options);
// The adaptive-grid mosaic run; sets MosaicReady when it shows a result.
void CreateSmartMosaic();
// "Not enough tiles" on the source preview, in place of a grid.
void ShowNotEnoughTiles();
// The same with the two lines given.
void ShowNotEnoughTiles(const std::string& first, const std::string& second);
// Puts the controls that the adaptive grid does not use into a neutral state.
void ResetSmartControls();

// ---- The steps, exposed for the tests ----
// Base grid (level N): columns and rows of the coarsest cells.
void BaseGrid(int32_t& columns, int32_t& rows);
// The same for a finest cell of cellWidth x cellHeight pixels.
void BaseGrid(int32_t& columns, int32_t& rows, int32_t cellWidth, int32_t cellHeight);
// The cell (x, y, w, h) of the analysis picture shows no detail.
bool CellIsUniform(const TBitmap32& picture, int32_t x, int32_t y, int32_t w, int32_t h);
// The density mask is light enough under the cell to keep it whole at level `level` of `levels`.
bool MaskCellIsLight(const TBitmap32& mask, int32_t x, int32_t y, int32_t w, int32_t h, int32_t level,
                     int32_t levels);
// The mask's part under the preview's crop selection (the whole mask without one).
void PrepareDensityMask(TBitmap32& mask);
// Matches the cells of a level against the library on the picture and chooses their tiles.
void MatchSmartLevel(int32_t level, const TBitmap32& picture);

// The matching of a level as a program runs it: its pool and method, how deep each cell's ranking
// goes, its texts and its optimisers (called on the chosen tiles by MatchMethod, none for 0).
struct TLevelMatching {
  int32_t TopX = 1, MatchMethod = 1;
  int32_t KeepRows = 1;            // candidate rows ranked per cell
  std::string Text;                // progress text while matching
  std::string OptimiseText;        // progress text before the optimiser ("": unchanged)
  bool ClosesEditPanel = true;
  bool LogWalk = true;             // method 3's random order logs as RandomPermutation does
  std::function<void(std::vector<int32_t>&)> Optimisers[5];
  // Asked between columns: false stops the level unfinished (Cancel); empty, the level runs to its end.
  std::function<bool()> GoOn;
};
void MatchSmartLevel(int32_t level, const TBitmap32& picture, const TLevelMatching& matching);
// Pastes the chosen tiles of the level's leaves into the mosaic. A super mosaic's part passes its
// origin (shiftX, shiftY): every cell moves by (-shiftX, -shiftY), the part is always drawn and the
// cells that cannot reach it are left out; its blend source is a window of the whole one, whose
// top-left lies at (blendX, blendY) in the part, read cell by cell from blendWindow when given.
void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource, int32_t shiftX = 0,
                        int32_t shiftY = 0, bool part = false, int32_t blendX = 0, int32_t blendY = 0,
                        const Engine::TBlendWindow* blendWindow = nullptr);

// The assembly of a level as a program runs it.
struct TLevelAssembly {
  std::string Text;           // progress text
  bool TileMask = true;       // chroma-key mask on the tiles, and the mask mode's paste
  bool GridLines = true;
  bool KeepSaturation = false, OpaqueColorize = false;  // ColorizeTile's variant
  // After every pasted cell: the cell and its rectangle in the mosaic.
  std::function<void(int32_t cell, int32_t tile, const TRect& rect)> Placed;
  // Asked with the progress: false stops the level's placements (Cancel); empty, all are placed.
  std::function<bool()> GoOn;
  // Where the blend source's top-left lies in the mosaic (a super mosaic's part reads a window).
  int32_t BlendX = 0, BlendY = 0;
  // A part's window of the blend source, read cell by cell in place of the blend source: the part
  // then holds no blend picture of its own size.
  const Engine::TBlendWindow* BlendWindow = nullptr;
};
void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource, const TLevelAssembly& assembly,
                        int32_t shiftX = 0, int32_t shiftY = 0, bool part = false);
// The blend source of the mosaic (which shows the source at mosaic size): with a resample quality,
// WorkBitmap blurred by BlurBar and resampled linearly to the mosaic's size; in draft, the mosaic
// blurred. Empty unless CBColorize or CBBlend is checked.
void MakeSmartBlendSource(const TBitmap32& mosaic, TBitmap32& blendSource);

}  // namespace SmartGrid
