// The cell editor of the main window's helpers. After a colour-matching run on the rectangular grid
// the user picks a cell of the shown mosaic, sees its best substitutes and replaces tiles; Reset
// repaints the run's tiles. The editor works on what the run left behind (the layout record, the
// candidate table, CellPositions and LayoutCopy in foundation/LayoutInfo.h) and repaints cells with
// the assembly's own paste routines, which is why it lives with the engines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Bitmap32.h"

namespace Functions {

// How an editor differs from the photo program's (the defaults): the video program's mosaics are plain
// grids without offset, shift, shade, mask or grid lines, and it words and sizes its editor its own way.
struct TCellEditorVariant {
  bool PlainGrid = false;      // columns CellWidth and rows CellHeight apart from the picture's corner
  bool PatternChecks = true;   // only the rectangular pattern, no single cell, no rotated or resized masks
  int32_t StatusPanel = 2;     // where " Cell RC = (row,column) cell" goes
  int32_t ThumbSize = 0;       // side of a substitute thumbnail; 0: EditThumbSize()
  std::function<std::string()> ScaleMessage;                        // the view is not at 100 %
  std::function<std::string(const std::string& file)> TileCaption;  // Label87
  std::function<std::string(int32_t n)> SubstituteCaption;          // Label33
  std::function<int32_t()> SubstituteCount;                         // substitutes offered per cell
  std::function<void(TBitmap32& blendSource)> MakeBlendSource;      // empty without colour effects
  std::function<void(TBitmap32& result, int32_t cell, const TBitmap32& tile, const TBitmap32& blendSource)> PaintCell;
};
// The photo program's editor.
const TCellEditorVariant& PhotoCellEditor();

// Side of an editor thumbnail: ScaleForDPI(136) div 3.
int32_t EditThumbSize();
// The substitutes offered for a cell: the layout's SubstituteCount, at most 24 (8 rows of 3), and
// never more than the ranked candidates the cell has.
int32_t SubstitutesOf(int32_t cell);
int32_t SubstitutesOf(int32_t cell, const TCellEditorVariant& v);

// The yellow frame over the selected cell, drawn into EditPosImg.
void DrawEditCellFrame();
// Finds the cell under (x, y) of Viewer32 (view pixels) and places the frame on it. A position
// outside the grid selects nothing and keeps the last selection.
void ShowCellPosition(int32_t x, int32_t y);
void ShowCellPosition(int32_t x, int32_t y, const TCellEditorVariant& v);
// Selects the cell under the mouse and shows its tile and substitutes (100 % view only).
void ShowCellUnderCursor(int32_t x, int32_t y);
void ShowCellUnderCursor(int32_t x, int32_t y, const TCellEditorVariant& v);
// The captions of the shown cell's tile (Label87) and of the picked substitute (Label33).
void ShowEditorCaptions();
void ShowEditorCaptions(const TCellEditorVariant& v);
// The substitutes of the shown cell into EditImage, three per row.
void ShowSubstituteGrid();
void ShowSubstituteGrid(const TCellEditorVariant& v);
// Picks the substitute under (x, y) of EditImage (picture pixels).
void ShowBestSubstitutes(int32_t x, int32_t y);
void ShowBestSubstitutes(int32_t x, int32_t y, const TCellEditorVariant& v);
// mode 1: the selected cell; mode 2: every cell that holds the selected cell's tile. Paints the
// picked substitute and writes it into LayoutCopy; row 0 of Candidates keeps the run's tiles.
void ReplaceCellTile(int32_t mode);
void ReplaceCellTile(int32_t mode, const TCellEditorVariant& v);
// Repaints every cell with the run's tile (row 0 of Candidates).
void RebuildFromLayout();
void RebuildFromLayout(const TCellEditorVariant& v);

}  // namespace Functions
