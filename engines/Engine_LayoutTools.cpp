// The finetune tools that work on a finished rectangular mosaic: re-draw the cells that repeat one
// tile, do that for the most used tiles, and the series of runs with rising colorize and blend.
#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engines/Engine.h"
#include "engines/Reports.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Engine {

namespace {

constexpr int32_t kGrayMethod = 4;       // MethodCombo's "Black and white optimized"
constexpr int32_t kRedrawCandidates = 15;  // a re-drawn cell takes one of its best 15 (its own tile included)

int32_t LayoutCellCount() { return LayoutInfo.XCells * LayoutInfo.YCells; }

// The tools work on a finished rectangular colour layout only: after any other engine the candidate
// table is not the one of the shown picture.
bool LayoutToolsReady() {
  const TMainFormBase* f = Form1;
  if (f == nullptr || !CellEditReady || f->MethodCombo->ItemIndex() == kGrayMethod) return false;
  const int32_t cells = LayoutCellCount();
  return cells > 0 && Candidates.ColCount() > cells && int32_t(CellPositions.size()) > cells &&
         !f->Viewer32->Picture.Empty();
}

// Each tool pumps messages while it paints: a second click meanwhile does nothing.
bool ToolBusy = false;

// The run's tiles, cell by cell (row 0 of the candidate table after the assembly).
std::vector<int32_t> RunTiles() {
  const int32_t cells = LayoutCellCount();
  std::vector<int32_t> tiles(size_t(cells) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) tiles[size_t(n)] = Candidates[0][n];
  return tiles;
}

// Re-draws the cells that the run gave the tile of cell `first` (that cell first, then the others in
// ascending order), each with a random one of its best candidates. newTiles[cell] gets the tile drawn;
// a tile whose picture cannot be loaded leaves its cell as it is.
void RedrawCellsOfTile(TBitmap32& result, const TBitmap32& blendSource, int32_t first, std::vector<int32_t>& newTiles) {
  const int32_t cells = LayoutCellCount();
  const int32_t runTile = Candidates[0][first];
  std::vector<int32_t> order = {first};
  for (int32_t cell = 1; cell <= cells; ++cell)
    if (cell != first && Candidates[0][cell] == runTile) order.push_back(cell);
  const int32_t pool = std::min(LayoutInfo.SubstituteCount + 1, kRedrawCandidates);
  for (const int32_t cell : order) {
    const int32_t tile = Candidates[Random(pool)][cell];
    TBitmap32 picture;
    if (!Functions::PrepareLayoutTile(tile, picture)) continue;
    ProcessMessages();
    Functions::PaintLayoutCell(result, cell, picture, blendSource);
    newTiles[size_t(cell)] = tile;
  }
}

// The blend source of the re-drawn cells; none with the quick edit, which pastes the tiles as they are.
TBitmap32 RedrawBlendSource() {
  TBitmap32 blendSource;
  if (!Form1->CBQuickEdit->Checked()) Functions::MakeLayoutBlendSource(blendSource);
  return blendSource;
}

// Shows the re-drawn mosaic and writes the layout file and the frequency report of its tiles when
// they are asked for; a file that cannot be written is reported.
void FinishRedraw(TBitmap32 result, const std::vector<int32_t>& newTiles) {
  TMainFormBase* f = Form1;
  f->Viewer32->Picture = std::move(result);
  f->Viewer32->Update();
  std::vector<int32_t> cellNumbers(newTiles.size(), 0);
  for (size_t n = 1; n < cellNumbers.size(); ++n) cellNumbers[n] = int32_t(n);
  try {
    if (f->UseXMLData) WriteMosaicDetails(newTiles, cellNumbers);
    if (f->SaveFreqXML) Reports::SaveFrequencyReport(newTiles);
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("RandomizeRepeatedTile: ") + e.what());
    if (!f->StressTestActive) MessageDlg(std::string(e.what()) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  }
  Reports::WarnUnwrittenReports();
}

}  // namespace

void RandomizeRepeatedTile() {
  if (ToolBusy || !LayoutToolsReady()) return;
  const int32_t selected = LayoutInfo.SelectedCell;
  if (selected < 1 || selected > LayoutCellCount()) return;
  ToolBusy = true;
  ScopeExit release([] { ToolBusy = false; });
  Functions::TLayoutScope layout;  // the grid and cell size of the run while its cells are painted
  TBitmap32 result = Form1->Viewer32->Picture;
  const TBitmap32 blendSource = RedrawBlendSource();
  std::vector<int32_t> newTiles = RunTiles();
  RedrawCellsOfTile(result, blendSource, selected, newTiles);
  FinishRedraw(std::move(result), newTiles);
}

void RandomizeTopTiles() {
  if (ToolBusy || !LayoutToolsReady()) return;
  ToolBusy = true;
  ScopeExit release([] { ToolBusy = false; });
  Functions::TLayoutScope layout;
  const int32_t cells = LayoutCellCount();
  const int32_t tileCount = std::max(LibraryIO::TileCount, 0);

  // The uses of every tile of the library, sorted ascending with the tile numbers: the most used come
  // last, and they are the ones worth re-drawing.
  std::vector<int32_t> uses(size_t(tileCount) + 1, 0), tiles(uses.size(), 0), firstCell(uses.size(), 0);
  for (int32_t n = cells; n >= 1; --n) {
    const int32_t t = Candidates[0][n];
    if (t < 1 || t > tileCount) continue;
    ++uses[size_t(t)];
    firstCell[size_t(t)] = n;
  }
  for (int32_t t = 1; t <= tileCount; ++t) tiles[size_t(t)] = t;
  Support::ShellSortPaired(uses, tiles, tileCount);

  // One copy, one blend source and one write of the files for all chosen tiles.
  TBitmap32 result = Form1->Viewer32->Picture;
  const TBitmap32 blendSource = RedrawBlendSource();
  std::vector<int32_t> newTiles = RunTiles();
  const int32_t topX = Form1->TopXEdit->Value();
  for (int32_t k = tileCount; k >= 1 && k > tileCount - topX; --k) {
    if (uses[size_t(k)] < 1) break;  // the rest are not in the mosaic
    LayoutInfo.SelectedCell = firstCell[size_t(tiles[size_t(k)])];
    RedrawCellsOfTile(result, blendSource, LayoutInfo.SelectedCell, newTiles);
  }
  FinishRedraw(std::move(result), newTiles);
}

void RunBlendColorizeSensitivity(const std::function<bool()>& runMosaic) {
  TMainFormBase* f = Form1;
  if (f == nullptr || !runMosaic || ToolBusy) return;
  ToolBusy = true;
  ScopeExit release([] { ToolBusy = false; });
  const int32_t colourBefore = f->ColBar->Position(), blendBefore = f->BlendBar->Position();
  // A series that does not run to its end leaves the bars as the user had them.
  auto stop = [&] {
    f->ColBar->SetPosition(colourBefore);
    f->BlendBar->SetPosition(blendBefore);
  };
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = 1; j <= 5; ++j) {
      f->ColBar->SetPosition(10 * i + 20);
      f->BlendBar->SetPosition(10 * j + 10);
      if (!runMosaic()) {
        Support::AddLogLine(Format("The blend and colorize series stopped at colorize %d, blend %d",
                                   f->ColBar->Position(), f->BlendBar->Position()));
        return stop();
      }
      const std::string file =
          SavPath + Format("/MosaicResult_C%d_B%d.jpg", f->ColBar->Position(), f->BlendBar->Position());
      if (!ForceDirectories(SavPath) ||
          !Pictures::SavePicture(f->Viewer32->Picture, file, TPictureFormat::Jpeg, Functions::MosaicJpegQuality())) {
        Support::AddLogLine("RunBlendColorizeSensitivity: cannot write " + file);
        if (!f->StressTestActive)
          MessageDlg("The picture could not be saved:   \r" + file + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
        return stop();
      }
    }
}

}  // namespace Engine

// ---- The cells of the stored layout, shared with the cell editor ----

namespace Functions {

bool LayoutCell(int32_t cell) {
  return cell >= 1 && cell <= LayoutInfo.XCells * LayoutInfo.YCells && size_t(cell) < CellPositions.size() &&
         cell < Candidates.ColCount();
}

TLayoutScope::TLayoutScope()
    : cellWidth_(CellWidth),
      cellHeight_(CellHeight),
      xCells_(XCells),
      yCells_(YCells),
      blendPct_(BlendPct),
      colorizePct_(ColorizePct),
      xpix_(xpix),
      ypix_(ypix) {
  xpix = LayoutInfo.Width;
  ypix = LayoutInfo.Height;
  CellWidth = LayoutInfo.CellWidth;
  CellHeight = LayoutInfo.CellHeight;
  XCells = LayoutInfo.XCells;
  YCells = LayoutInfo.YCells;
  BlendPct = LayoutInfo.BlendPct;
  ColorizePct = LayoutInfo.ColorizePct;
}

TLayoutScope::~TLayoutScope() {
  CellWidth = cellWidth_;
  CellHeight = cellHeight_;
  XCells = xCells_;
  YCells = yCells_;
  BlendPct = blendPct_;
  ColorizePct = colorizePct_;
  xpix = xpix_;
  ypix = ypix_;
}

bool LoadLayoutTile(int32_t t, TBitmap32& picture) {
  if (t < 1 || t > LibraryIO::TileCount) return false;
  const std::string file = size_t(t) < LibraryIO::TileFiles.size() ? LibraryIO::TileFiles[size_t(t)] : "";
  bool loaded = false;
  // A self-tile has no file: it is cut from the source as the run cut it.
  if (file.empty() && Form1 != nullptr && Form1->SelfTilesActive)
    loaded = Engine::SelfTilePicture(t, picture);
  else
    loaded = !file.empty() && Support::LoadPictureChecked(file, picture);
  if (loaded) CropToCellShape(picture);
  return loaded;
}

bool PrepareLayoutTile(int32_t t, TBitmap32& tile) {
  if (LayoutInfo.CellWidth <= 0 || LayoutInfo.CellHeight <= 0 || !LoadLayoutTile(t, tile)) return false;
  Support::ResampleBitmap32(tile, LayoutInfo.CellWidth, LayoutInfo.CellHeight, LayoutInfo.ResampleQuality);
  return true;
}

bool LayoutColorizeOn() { return LayoutInfo.Colorize && LayoutInfo.ColorizePct > 0; }
bool LayoutBlendOn() { return LayoutInfo.Blend && LayoutInfo.BlendPct > 0; }

void MakeLayoutBlendSource(TBitmap32& blendSource) {
  blendSource = TBitmap32();
  if (!LayoutColorizeOn() && !LayoutBlendOn()) return;
  if (LayoutInfo.Width <= 0 || LayoutInfo.Height <= 0 || WorkBitmap.Empty()) return;
  TLayoutScope layout;  // the run's mosaic size
  Engine::MakeBlendSource(blendSource, LayoutInfo.ResampleQuality, uint8_t(std::clamp(LayoutInfo.BlurRadius, 0, 255)),
                          false);
}

void PaintLayoutCell(TBitmap32& result, int32_t cell, const TBitmap32& tile, const TBitmap32& blendSource) {
  if (!LayoutCell(cell) || tile.Empty()) return;
  const TLayoutInfo& L = LayoutInfo;
  const int32_t x = CellPositions[size_t(cell)].X, y = CellPositions[size_t(cell)].Y;
  const int32_t m = L.CanvasOffset;
  const int32_t e = 4 * L.ShadeSize;
  const TRect tileRect = Rect(x + m, y + m, x + m + L.CellWidth, y + m + L.CellHeight);
  // The run's shade rectangle: the tile rectangle grown by the stored shade margin on every side.
  const TRect shadeRect = Rect(tileRect.Left - e, tileRect.Top - e, tileRect.Right + e, tileRect.Bottom + e);
  const bool colorize = LayoutColorizeOn(), blend = LayoutBlendOn();
  TBitmap32 cellPicture;
  if (!blendSource.Empty() && (colorize || blend)) {
    Engine::CopyBlendRect(blendSource, cellPicture, x, y);  // the layout's cell size (TLayoutScope)
    TBitmap32 coloured = tile;
    if (colorize) ColorizeTile(cellPicture, coloured, blend);
    if (blend) BlendTile(cellPicture, coloured);
  } else {
    cellPicture = tile;
  }
  Engine::PasteShade(result, L.ShadeBitmap, shadeRect);
  Engine::PasteTile(result, cellPicture, L.MaskBitmap, tileRect);
  Engine::DrawCellGrid(result, tileRect);
}

}  // namespace Functions
