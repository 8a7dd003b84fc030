/*
 * Runs the shared cell editor's routines on the video mosaic. Each public function opens a
 * TVideoRecordScope, which loads the video record's grid, colour settings and selection into the
 * global photo record. It then passes the shared routine the video variant. The variant supplies
 * plain-grid options, texts, the thumbnail size and the substitute count. It also supplies two
 * callbacks: MakeVideoBlendSource builds the colour source, and PaintVideoCell repaints one cell
 * from it. When the scope ends, the selection goes back to the video record and the photo record
 * is restored.
 */
#include "video_engine/VideoCellEditor.h"

#include <algorithm>
#include <string>

#include "engines/CellEditor.h"
#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoLayout.h"

namespace VideoCellEditor {

namespace {

constexpr int32_t kThumbSize = 40;  // not scaled with the screen

// A cell copied (non-transparent pixels) into its rectangle of the mosaic.
void PasteCell(TBitmap32& result, const TBitmap32& cell, int32_t x, int32_t y) {
  for (int32_t j = 0; j < cell.Height(); ++j) {
    const int32_t ty = y + j;
    if (ty < 0 || ty >= result.Height()) continue;
    const TColor32* src = cell.ScanLine(j);
    TColor32* dst = result.ScanLine(ty);
    for (int32_t i = 0; i < cell.Width(); ++i) {
      const int32_t tx = x + i;
      // Alpha is the top byte, and pixels with alpha 0 leave the mosaic beneath them. Clipping is
      // done pixel by pixel, so a cell at x = -5 pastes only its columns from i = 5 on.
      if (tx >= 0 && tx < result.Width() && (src[i] >> 24) != 0) dst[tx] = src[i];
    }
  }
}

void PaintVideoCell(TBitmap32& result, int32_t cell, const TBitmap32& tile, const TBitmap32& blendSource) {
  const ::TLayoutInfo& L = ::LayoutInfo;
  // Cell numbers are 1-based. Cell 0, numbers past CellPositions and an empty tile all leave the
  // picture unchanged.
  if (cell < 1 || size_t(cell) >= CellPositions.size() || tile.Empty()) return;
  const int32_t x = CellPositions[size_t(cell)].X, y = CellPositions[size_t(cell)].Y;
  TBitmap32 cellPicture;
  // Without a blend source, or with both effects off, the tile goes in unchanged.
  if (!blendSource.Empty() && (L.Colorize || L.Blend)) {
    // Each cell starts from the source under it and a fresh copy of the tile.
    Engine::CopyBlendRect(blendSource, cellPicture, x, y);
    // The tile is copied so the caller's tile stays unaltered for later cells.
    TBitmap32 coloured = tile;
    // Colorize runs before Blend and is told whether blending follows.
    if (L.Colorize) VideoFunctions::ColorizeTile(cellPicture, coloured, L.Blend);
    if (L.Blend) Functions::BlendTile(cellPicture, coloured);
  } else {
    cellPicture = tile;
  }
  PasteCell(result, cellPicture, x, y);
}

// The stored colour effects of the run decide, not the check boxes now.
void MakeVideoBlendSource(TBitmap32& blendSource) {
  // The source is cleared first, so after either early return PaintVideoCell sees it empty and
  // pastes plain tiles.
  blendSource = TBitmap32();
  const ::TLayoutInfo& L = ::LayoutInfo;
  if (!L.Colorize && !L.Blend) return;
  if (L.Width <= 0 || L.Height <= 0 || WorkBitmap.Empty()) return;
  Functions::TLayoutScope layout;  // the run's mosaic size
  // A non-zero ResampleQuality takes its strength from BlendPct, otherwise from ColorizePct. The
  // value is clamped to a byte, so 300 becomes 255.
  const int32_t radius = L.ResampleQuality != 0 ? L.BlendPct : L.ColorizePct;
  Engine::MakeBlendSource(blendSource, L.ResampleQuality, uint8_t(std::clamp(radius, 0, 255)), false);
}

// The variant is built once, as a function-local static. Its lambdas fetch texts and read Variety
// each time they run.
const Functions::TCellEditorVariant& Variant() {
  static const Functions::TCellEditorVariant video{
      .PlainGrid = true,
      .PatternChecks = false,
      .StatusPanel = 3,
      .ThumbSize = kThumbSize,
      .ScaleMessage = [] { return Interactive(333); },
      .TileCaption = [](const std::string& file) { return Format("%s: %s", Interactive(301).c_str(), file.c_str()); },
      .SubstituteCaption = [](int32_t n) { return Format("%s: %d", Interactive(356).c_str(), int(n)); },
      .SubstituteCount = [] { return 2 * VideoLayout::LayoutInfo.Variety; },
      .MakeBlendSource = MakeVideoBlendSource,
      .PaintCell = PaintVideoCell};
  return video;
}

// The shared editor works on the photo layout record: for one call it holds the video record's
// geometry and selection, and the selection the editor makes goes back to the video record.
class TVideoRecordScope {
 public:
  // The photo record is saved whole, reset to defaults, and then given only the video fields.
  TVideoRecordScope() : saved_(::LayoutInfo) {
    const VideoLayout::TLayoutInfo& v = VideoLayout::LayoutInfo;
    ::TLayoutInfo& p = ::LayoutInfo;
    p = ::TLayoutInfo{};
    p.CellWidth = v.CellWidth;
    p.CellHeight = v.CellHeight;
    p.XCells = v.XCells;
    p.YCells = v.YCells;
    p.Width = v.Width;
    p.Height = v.Height;
    p.ColorizePct = v.ColorizePct;
    p.BlendPct = v.BlendPct;
    p.Colorize = v.Colorize;
    p.Blend = v.Blend;
    // Each unit of Variety gives two substitutes, so Variety 5 gives 10, the same as the variant's
    // SubstituteCount.
    p.SubstituteCount = 2 * v.Variety;
    p.ResampleQuality = Form1 != nullptr ? Form1->ResampleQuality : 1;
    p.SelectedCell = v.SelectedCell;
    p.ShownCell = v.ShownCell;
    p.CellColumn = v.CellColumn;
    p.CellRow = v.CellRow;
    p.SelectedSubstitute = v.SelectedSubstitute;
  }
  ~TVideoRecordScope() {
    VideoLayout::TLayoutInfo& v = VideoLayout::LayoutInfo;
    const ::TLayoutInfo& p = ::LayoutInfo;
    // Only the selection is written back. Other changes to the photo record are dropped with the
    // restore.
    v.SelectedCell = p.SelectedCell;
    v.ShownCell = p.ShownCell;
    v.CellColumn = p.CellColumn;
    v.CellRow = p.CellRow;
    v.SelectedSubstitute = p.SelectedSubstitute;
    ::LayoutInfo = std::move(saved_);
  }
  TVideoRecordScope(const TVideoRecordScope&) = delete;
  TVideoRecordScope& operator=(const TVideoRecordScope&) = delete;

 private:
  ::TLayoutInfo saved_;
};

}  // namespace

void DrawEditCellFrame() {
  // The scope lasts the whole call, so the selection is written back after the shared routine
  // returns.
  TVideoRecordScope record;
  Functions::DrawEditCellFrame();
}

void ShowCellPosition(int32_t x, int32_t y) {
  TVideoRecordScope record;
  Functions::ShowCellPosition(x, y, Variant());
}

void ShowCellUnderCursor(int32_t x, int32_t y) {
  TVideoRecordScope record;
  Functions::ShowCellUnderCursor(x, y, Variant());
}

void ShowSubstituteGrid() {
  TVideoRecordScope record;
  Functions::ShowSubstituteGrid(Variant());
}

void ShowBestSubstitutes(int32_t x, int32_t y) {
  TVideoRecordScope record;
  Functions::ShowBestSubstitutes(x, y, Variant());
}

void ReplaceCellTile(int32_t mode) {
  TVideoRecordScope record;
  Functions::ReplaceCellTile(mode, Variant());
}

void RebuildFromLayout() {
  TVideoRecordScope record;
  Functions::RebuildFromLayout(Variant());
}

}  // namespace VideoCellEditor
