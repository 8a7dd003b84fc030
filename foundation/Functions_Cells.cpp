// Preparations at the start of a run: cell positions, the single-cell tile and the self-tiles.
#include <algorithm>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"

namespace Functions {

std::string SinglePictureFile;
TBitmap32 SingleCellOriginal;

void BuildCellPositions() {
  const bool random = Form1->CBRandom->Checked();
  const int32_t a = random ? RandomIntensity : 0;
  const int32_t b = random ? RandomDensity : 0;

  const double w0 = CellWidth / double(TileMultiplier);
  const double h0 = CellHeight / double(TileMultiplier);
  const int32_t sx = int32_t(Round(w0 * 100.0 / (b + 100)));
  const int32_t sy = int32_t(Round(h0 * 100.0 / (b + 100)));

  // Cells wider than high shift their rows sideways, the others their columns down.
  const int32_t shiftMax = Form1->ShiftBar->Max();
  const float o = shiftMax > 0 ? static_cast<float>(double(Form1->ShiftBar->Position()) / shiftMax / 2.0) : 0.0f;
  int32_t u = 0, t = 0;
  if (CellShape > 1.0f)
    u = int32_t(Round(o * w0));
  else
    t = int32_t(Round(o * h0));

  const int32_t spread = int32_t(Round(a / 1.5));
  const bool smart = Form1->SWSmart->IsOn();
  const size_t cells = size_t(std::max(XCells, 0)) * size_t(std::max(YCells, 0));
  if (CellPositions.size() < cells + 1) CellPositions.resize(cells + 1);

  // The draws come in a fixed order (x, y, then the right and bottom corrections) so that a seeded
  // run repeats its layout.
  int32_t n = 0;
  for (int32_t j = 1; j <= XCells; ++j) {
    for (int32_t k = 1; k <= YCells; ++k) {
      ++n;
      const int32_t r1 = Random(spread);
      const int32_t dx = int32_t(Round(w0 * (a / 3.0 - r1) / 100.0));
      const int32_t r2 = Random(spread);
      const int32_t dy = int32_t(Round(h0 * (a / 3.0 - r2) / 100.0));
      int32_t x = dx + sx * (j - 1) + (k % 2 == 1 ? u : 0);
      int32_t y = dy + sy * (k - 1) + (j % 2 == 1 ? t : 0);
      if (!smart) {
        // No cell may hang more than half out of the picture at the right or bottom.
        if (x + CellWidth / 2.0 > xpix) x = xpix - CellWidth - Random(CellWidth / 5);
        if (y + CellHeight / 2.0 > ypix) y = ypix - CellHeight - Random(CellHeight / 5);
      }
      CellPositions[size_t(n)] = TCellPosition{x, y};
    }
  }
}

void LoadSingleCellTile() {
  if (Form1->Singlepict1->Checked) {
    // A chosen picture that is missing or refused by the size test gives way to the source picture.
    if (!FileExists(SinglePictureFile) || !Support::LoadPictureChecked(SinglePictureFile, SingleCellOriginal))
      SingleCellOriginal = SourceBitmap;
  } else if (SingleCellOriginal.Empty()) {
    // Nothing chosen yet: keep whatever picture the single-cell bitmap was given.
    SingleCellOriginal = SingleCellBitmap;
  }
  // Each run starts again from the picture as loaded.
  SingleCellBitmap = SingleCellOriginal;
  CropToCellShape(SingleCellBitmap);
  Support::StretchBitmap32(SingleCellBitmap, CellWidth, CellHeight);

  if (Form1->SWSingleCell->IsOn() && Form1->CBAutoTune->Checked()) {
    Form1->Busy = true;
    ScopeExit quiet([] { Form1->Busy = false; });
    Form1->MethodCombo->SetItemIndex(mmRandomTiles);
    Form1->CBColorize->SetChecked(true);
    Form1->CBBlend->SetChecked(true);
    Form1->ColBar->SetPosition(16);
    Form1->BlendBar->SetPosition(10);
    Form1->CntrBar->SetPosition(5);
    Form1->BrgtBar->SetPosition(10);
  }
  AdjustBrightnessContrastSaturation(SingleCellBitmap);
}

void CreateSelfTileLibrary() {
  using namespace LibraryIO;
  Form1->SelfTilesActive = true;
  LibraryDataMissing = false;  // the self-tiles get their colours here
  TileCount = std::max(SelfTileCols, 0) * std::max(SelfTileRows, 0);
  const size_t slots = size_t(TileCount) + 1;
  // No picture file stands behind a self-tile: the names stay empty, and a self-tile's picture is
  // cut from the source again wherever it is needed.
  TileFiles.assign(slots, std::string());
  TileKeys.assign(slots, 0);
  TileOrder.assign(slots, 0);
  TileR.Reset(TileCount);
  TileG.Reset(TileCount);
  TileB.Reset(TileCount);

  TBitmap32 piece(SelfTileWidth, SelfTileHeight, clBlack32);
  int32_t i = 0;
  for (int32_t c = 1; c <= SelfTileCols; ++c) {
    for (int32_t r = 1; r <= SelfTileRows; ++r) {
      ++i;
      piece.Clear(clBlack32);
      WorkBitmap.DrawTo(piece, 0, 0,
                        Rect((c - 1) * SelfTileWidth, (r - 1) * SelfTileHeight, c * SelfTileWidth, r * SelfTileHeight));
      AnalyseBitmapBlocks(piece, i, 0);
      TileOrder[size_t(i)] = i;
    }
  }
  Support::ShellSortPaired(TileKeys, TileOrder, TileCount);
  BuildLumIndex(TileCount, TileCount);
}

}  // namespace Functions
