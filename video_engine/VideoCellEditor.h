// The video program's tile editor: the photo editor's routines on the video mosaic's plain grid,
// with the video layout record (VideoLayout::LayoutInfo), the video texts, 40-pixel thumbnails,
// 2 x Variety substitutes and cells repainted without shade, mask or grid lines.
#pragma once
#include <cstdint>

namespace VideoCellEditor {

// The yellow frame over the selected cell, sized to the stored cell.
void DrawEditCellFrame();

// The cell under (x, y) of Viewer32 (view pixels): column and row CellWidth and CellHeight apart from
// the picture's corner; the status bar's panel 3 names it. Outside the grid nothing changes.
void ShowCellPosition(int32_t x, int32_t y);
// Selects the cell and shows its tile and substitutes (100 % view only).
void ShowCellUnderCursor(int32_t x, int32_t y);
void ShowSubstituteGrid();
// Picks the substitute under (x, y) of EditImage.
void ShowBestSubstitutes(int32_t x, int32_t y);
// 1: the selected cell; 2: every cell with the selected cell's tile.
void ReplaceCellTile(int32_t mode);
// Repaints every cell with the tile of the run.
void RebuildFromLayout();

}  // namespace VideoCellEditor
