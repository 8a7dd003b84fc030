// The cell editor: the frame over the selected cell, the lookup of the cell under the mouse, the
// substitute grid and its choice, replacing tiles and repainting the run's layout.
#include "engines/CellEditor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Functions {

namespace {

constexpr TColor32 kFrameColour = 0xFFFFFF00u;  // yellow
constexpr int32_t kMostSubstitutes = 24;        // 8 rows of 3

int32_t LayoutCells() { return LayoutInfo.XCells * LayoutInfo.YCells; }

// The editor works only on a finished rectangular colour layout.
bool EditorReady() { return Form1 != nullptr && CellEditReady && LayoutCells() > 0; }

// Takes the picture by value and moves it into the view, so callers pass std::move when they no
// longer need it; ShowCellUnderCursor passes a copy first because it shows the same picture in two
// views.
void ShowInView(TImageView* view, TBitmap32 picture) {
  view->Picture = std::move(picture);
  view->Update();
}

// The cells of one repaint in the order they are painted.
void PaintCells(const std::vector<int32_t>& cells, int32_t tile, const TCellEditorVariant& v) {
  // The repaint works on a copy of the viewer's picture and shows it only at the end; an empty
  // picture or a tile that cannot be prepared returns before any cell or LayoutCopy entry changes.
  TLayoutScope scope;
  TBitmap32 result = Form1->Viewer32->Picture;
  if (result.Empty()) return;
  TBitmap32 blendSource;
  v.MakeBlendSource(blendSource);
  TBitmap32 picture;
  if (!PrepareLayoutTile(tile, picture)) return;
  // LayoutCopy is written only when it was made for a grid of the same size, and only for cells
  // within its length.
  const bool keepChoice = LayoutCopyXCells == LayoutInfo.XCells && LayoutCopyYCells == LayoutInfo.YCells;
  for (const int32_t cell : cells) {
    if (keepChoice && size_t(cell) < LayoutCopy.size()) LayoutCopy[size_t(cell)] = tile;
    v.PaintCell(result, cell, picture, blendSource);
  }
  ShowInView(Form1->Viewer32, std::move(result));
}

// A positive ThumbSize wins; otherwise EditThumbSize, e.g. ScaleForDPI(136) = 136 gives 45.
int32_t ThumbSizeOf(const TCellEditorVariant& v) { return v.ThumbSize > 0 ? v.ThumbSize : EditThumbSize(); }

void ShowTileCaption(int32_t t, const TCellEditorVariant& v) {
  // A tile number outside TileFiles gives an empty file name instead of indexing past the list.
  const std::string file = size_t(t) < LibraryIO::TileFiles.size() ? LibraryIO::TileFiles[size_t(t)] : "";
  Form1->Label87->SetCaption(v.TileCaption(ExtractFileName(file)));
}

}  // namespace

const TCellEditorVariant& PhotoCellEditor() {
  // Built once on the first call; the lambdas read LayoutInfo each time they run, so
  // SubstituteCount follows the current layout.
  static const TCellEditorVariant photo{
      .ScaleMessage = [] { return Interactive(57) + "   "; },
      .TileCaption = [](const std::string& file) { return Format("%s: %s", Interface(79).c_str(), file.c_str()); },
      .SubstituteCaption = [](int32_t n) { return Format("%s: %d", Interactive(96).c_str(), int(n)); },
      .SubstituteCount = [] { return LayoutInfo.SubstituteCount; },
      .MakeBlendSource = [](TBitmap32& blendSource) { MakeLayoutBlendSource(blendSource); },
      .PaintCell = [](TBitmap32& result, int32_t cell, const TBitmap32& tile, const TBitmap32& blendSource) {
        PaintLayoutCell(result, cell, tile, blendSource);
      }};
  return photo;
}

// ---- The editor ----

int32_t EditThumbSize() { return Support::ScaleForDPI(136) / 3; }

int32_t SubstitutesOf(int32_t cell) { return SubstitutesOf(cell, PhotoCellEditor()); }

int32_t SubstitutesOf(int32_t cell, const TCellEditorVariant& v) {
  if (cell < 0 || cell >= Candidates.ColCount()) return 0;
  // The smaller of the variant's count and the cell's ranked candidates, kept within 0..24: a
  // count of 30 with 10 candidates gives 10, with 40 candidates gives 24, and a negative count
  // gives 0.
  return std::clamp(std::min(v.SubstituteCount(), Candidates.Length(cell)), 0, kMostSubstitutes);
}

void DrawEditCellFrame() {
  if (Form1 == nullptr) return;
  TImageView* frame = Form1->EditPosImg;
  const int32_t w = LayoutInfo.CellWidth, h = LayoutInfo.CellHeight;
  // The picture is three pixels larger than the cell each way and at least 1 x 1; a cell narrower
  // or lower than 6 pixels gets no bars, only the transparent picture.
  TBitmap32 picture(std::max(w + 3, 1), std::max(h + 3, 1), clTransparent32);
  // A pen of width 3 on the rectangle (2, 2) to (w - 2, h - 2): three pixels across each line.
  if (w >= 6 && h >= 6) {
    picture.FillRect(Rect(1, 1, w - 1, 4), kFrameColour);
    picture.FillRect(Rect(1, h - 4, w - 1, h - 1), kFrameColour);
    picture.FillRect(Rect(1, 1, 4, h - 1), kFrameColour);
    picture.FillRect(Rect(w - 4, 1, w - 1, h - 1), kFrameColour);
  }
  // Floating at 100 % with the cell's size, so the frame is drawn pixel for pixel over Viewer32;
  // ShowCellPosition sets FloatLeft and FloatTop.
  frame->Floating = true;
  frame->FitToWindow = false;
  frame->Zoom = 100;
  frame->UseAlpha = true;
  frame->FloatWidth = w;
  frame->FloatHeight = h;
  ShowInView(frame, std::move(picture));
}

void ShowCellPosition(int32_t x, int32_t y) { ShowCellPosition(x, y, PhotoCellEditor()); }

void ShowCellPosition(int32_t x, int32_t y, const TCellEditorVariant& v) {
  // A call that arrives while another is still running returns at once; the ScopeExit clears the
  // flag on every return path.
  static bool busy = false;
  if (busy || Form1 == nullptr) return;
  busy = true;
  ScopeExit release([] { busy = false; });

  TMainFormBase* f = Form1;
  TLayoutInfo& L = LayoutInfo;
  const int32_t left = f->Viewer32->OffsetX(), top = f->Viewer32->OffsetY();
  // The cells sit CanvasOffset into the run's picture (random displacement included in their
  // positions); the spacing is that of the cell placement.
  const int32_t c = v.PlainGrid ? 0 : L.CanvasOffset;
  const int32_t b = !v.PlainGrid && L.RandomMode ? 3 * L.Density : 0;
  // Checked before the division below, since a zero or negative multiplier would make the spacing
  // meaningless.
  if (!v.PlainGrid && TileMultiplier <= 0.0f) return;
  // Cell spacing is the cell size divided by TileMultiplier and shrunk by the random displacement:
  // CellWidth 60, TileMultiplier 1.5, Density 10 in random mode gives b = 30 and w = 40 * 100 /
  // 130, rounded to 31.
  const int32_t w = v.PlainGrid ? L.CellWidth : int32_t(Round(L.CellWidth / double(TileMultiplier) * 100.0 / (b + 100)));
  const int32_t h = v.PlainGrid ? L.CellHeight : int32_t(Round(L.CellHeight / double(TileMultiplier) * 100.0 / (b + 100)));
  if (w <= 0 || h <= 0) return;
  const int32_t dx = x - left - c, dy = y - top - c;
  if (dx < 0 || dy < 0) return;
  // Column and row are counted from 1; the cells are numbered down each column, so with YCells 30,
  // column 2 and row 5 give cell 35.
  const int32_t column = dx / w + 1, row = dy / h + 1;
  if (column > L.XCells || row > L.YCells) return;
  const int32_t cell = (column - 1) * L.YCells + row;
  // Returns before CellPositions is indexed unless LayoutCell accepts the number.
  if (!LayoutCell(cell)) return;

  L.CellColumn = column;
  L.CellRow = row;
  L.SelectedCell = cell;
  TImageView* frame = f->EditPosImg;
  // The frame goes back through the same view offset and canvas offset that were subtracted from
  // the mouse position.
  frame->FloatLeft = CellPositions[size_t(cell)].X + left + c;
  frame->FloatTop = CellPositions[size_t(cell)].Y + top + c;
  f->StatusBar->SetPanelText(v.StatusPanel, Format(" Cell RC = (%d,%d) %d", int(row), int(column), int(cell)));
  frame->SetVisible(true);
  frame->Update();
}

void ShowCellUnderCursor(int32_t x, int32_t y) { ShowCellUnderCursor(x, y, PhotoCellEditor()); }

void ShowCellUnderCursor(int32_t x, int32_t y, const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  TMainFormBase* f = Form1;
  if (v.PatternChecks && (!f->RBRectangular->Checked() || f->SWSingleCell->IsOn())) return;
  // The cell lookup assumes one view pixel per picture pixel.
  if (f->Viewer32->Scale() != 1.0) {
    MessageDlg(v.ScaleMessage(), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (v.PatternChecks && (f->CBResizeMask->Checked() || f->CBRotMask->Checked())) return;
  ShowCellPosition(x, y, v);

  TLayoutInfo& L = LayoutInfo;
  const int32_t cell = L.SelectedCell;
  // The cell already shown is not reloaded, so its picked substitute stays selected.
  if (cell == L.ShownCell || !LayoutCell(cell)) return;
  const int32_t t = Candidates[0][cell];
  // Row 0 of Candidates holds the run's tile; 0 there means the cell has none to show.
  if (t == 0) return;
  ShowTileCaption(t, v);
  TBitmap32 picture;
  if (!LoadLayoutTile(t, picture)) return;
  // Stretched to a square of the larger cell side, for both the old and the new picture.
  const int32_t m = std::max(L.CellWidth, L.CellHeight);
  Support::StretchBitmap32(picture, m, m);
  ShowInView(f->OldImage, picture);
  ShowInView(f->NewImage, std::move(picture));
  L.ShownCell = cell;
  // A substitute picked for the previous cell does not carry over: the new cell shows its own tile.
  L.SelectedSubstitute = 0;
  ShowSubstituteGrid(v);
}

void ShowEditorCaptions() { ShowEditorCaptions(PhotoCellEditor()); }

void ShowEditorCaptions(const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  const TLayoutInfo& L = LayoutInfo;
  if (!LayoutCell(L.ShownCell)) return;
  const int32_t t = Candidates[0][L.ShownCell];
  if (t == 0) return;
  ShowTileCaption(t, v);
  if (L.SelectedSubstitute > 0) Form1->Label33->SetCaption(v.SubstituteCaption(L.SelectedSubstitute));
}

void ShowSubstituteGrid() { ShowSubstituteGrid(PhotoCellEditor()); }

void ShowSubstituteGrid(const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  const int32_t s = ThumbSizeOf(v);
  const int32_t cell = LayoutInfo.SelectedCell;
  const int32_t count = LayoutCell(cell) ? SubstitutesOf(cell, v) : 0;
  // Every substitute offered is shown: whole rows of three, at least two.
  const int32_t rows = std::max((count + 2) / 3, 2);
  TBitmap32 grid(3 * s, rows * s, WinColorToColor32(Form1->StyleFaceColour));
  // Rows 1..count of Candidates are the substitutes; number i sits at column (i - 1) % 3 and row
  // (i - 1) / 3, so 5 lands at (s, s).
  for (int32_t i = 1; i <= count; ++i) {
    TBitmap32 thumb;
    if (!LoadLayoutTile(Candidates[i][cell], thumb)) continue;  // its place stays empty
    Support::ResampleBitmap32(thumb, s, s, 2);
    thumb.DrawTo(grid, (i - 1) % 3 * s, (i - 1) / 3 * s);
  }
  TImageView* view = Form1->EditImage;
  // At 100 % the picture pixels equal the positions ShowBestSubstitutes receives.
  view->FitToWindow = false;
  view->Zoom = 100;
  ShowInView(view, std::move(grid));
}

void ShowBestSubstitutes(int32_t x, int32_t y) { ShowBestSubstitutes(x, y, PhotoCellEditor()); }

void ShowBestSubstitutes(int32_t x, int32_t y, const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  TLayoutInfo& L = LayoutInfo;
  // The grid shows the substitutes of the shown cell; a selection whose tile could not be shown
  // offers none.
  if (L.SelectedCell != L.ShownCell || !LayoutCell(L.SelectedCell)) return;
  const int32_t s = ThumbSizeOf(v);
  if (s <= 0 || x < 0 || y < 0 || x >= 3 * s) return;
  // Numbered across each row of three: with s = 45, x = 100 and y = 50 give 3 + 3 = 6.
  const int32_t n = x / s + 1 + 3 * (y / s);
  if (n > SubstitutesOf(L.SelectedCell, v)) return;
  // Kept for ReplaceCellTile and ShowEditorCaptions.
  L.SelectedSubstitute = n;
  Form1->Label33->SetCaption(v.SubstituteCaption(n));
  TBitmap32 picture;
  if (LoadLayoutTile(Candidates[n][L.SelectedCell], picture)) ShowInView(Form1->NewImage, std::move(picture));
}

void ReplaceCellTile(int32_t mode) { ReplaceCellTile(mode, PhotoCellEditor()); }

void ReplaceCellTile(int32_t mode, const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  const TLayoutInfo& L = LayoutInfo;
  const int32_t selected = L.SelectedCell;
  if (!LayoutCell(selected)) return;
  const int32_t n = L.SelectedSubstitute;
  // Rejects a pick that is beyond the cell's present substitute count, as when the count has
  // dropped since it was made.
  if (n < 1 || n > SubstitutesOf(selected, v)) return;
  const int32_t tile = Candidates[n][selected];
  if (tile < 1) return;

  std::vector<int32_t> cells = {selected};
  if (mode == 2) {
    // Every cell that the run gave the selected cell's tile, each once.
    const int32_t runTile = Candidates[0][selected];
    for (int32_t cell = 1; cell <= LayoutCells(); ++cell)
      if (cell != selected && LayoutCell(cell) && Candidates[0][cell] == runTile) cells.push_back(cell);
  }
  PaintCells(cells, tile, v);
}

void RebuildFromLayout() { RebuildFromLayout(PhotoCellEditor()); }

void RebuildFromLayout(const TCellEditorVariant& v) {
  if (!EditorReady()) return;
  TLayoutScope scope;
  TBitmap32 result = Form1->Viewer32->Picture;
  if (result.Empty()) return;
  TBitmap32 blendSource;
  v.MakeBlendSource(blendSource);

  // The cells grouped by the run's tile, so that each tile picture is prepared once per group.
  const int32_t cells = LayoutCells();
  // Index 0 stays unused because cells are numbered from 1.
  std::vector<int32_t> tiles(size_t(cells) + 1, 0), order(size_t(cells) + 1, 0);
  for (int32_t cell = 1; cell <= cells; ++cell) {
    tiles[size_t(cell)] = Candidates[0][cell];
    order[size_t(cell)] = cell;
  }
  // Sorting the tiles with their cell numbers puts equal tiles next to each other.
  Support::ShellSortPaired(tiles, order, cells);

  if (Form6 != nullptr) Form6->ShowProgPanel(Interactive(170), Interactive(58), cells, 0);
  // The progress panel is hidden on every return after it was shown.
  ScopeExit hide([] {
    if (Form6 != nullptr) Form6->Hide();
  });
  TBitmap32 picture;
  bool loaded = false;
  for (int32_t k = 1; k <= cells; ++k) {
    const int32_t t = tiles[size_t(k)];
    // A tile is prepared only where the sorted value changes; tile 0, whose check skips the
    // preparation, or a failed preparation leaves its whole group unpainted with its present
    // pixels.
    if (k == 1 || t != tiles[size_t(k) - 1]) loaded = t >= 1 && PrepareLayoutTile(t, picture);
    if (loaded) v.PaintCell(result, order[size_t(k)], picture, blendSource);
    // Progress and events every 50 cells: 1200 cells give 24 updates.
    if (k % 50 == 0) {
      SetRunProgress(k);
      ProcessMessages();
    }
  }
  ShowInView(Form1->Viewer32, std::move(result));
}

}  // namespace Functions
