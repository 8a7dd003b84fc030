/*
 * Handles the main window's adaptive-grid switch and bars, the density-mask pen and the choice of
 * output size. The grid handlers read VideoForm1 and return at once when there is no window or a
 * project is loading. Switching the grid on forces a square shape and takes the gray method out of
 * MethodCombo; switching it off restores the amount bar, the source size and crop, and the gray
 * method. The bars and the pattern button call BuildSmartGrid, a replaceable function that
 * ResetState points back at the video grid routine. The three mouse handlers share one MaskPen.
 */
#include "video_engine/VideoPanels.h"

#include <cmath>
#include <string>
#include <vector>

#include "engines/SmartGrid.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoSmartGrid.h"

namespace VideoPanels {

std::function<void()> BuildSmartGrid = VideoSmartGrid::BuildSmartGrid;

namespace {

// MethodCombo holds five items with the grid off and four with it on, so this is both the gray
// item's index and the shortened count.
constexpr int32_t kGrayMethod = 4;  // the fifth matching method, [interface] 99

// Pen state shared across down, move and up; PaintDragging reads its drag flag.
Functions::TMaskPen MaskPen;

void ResetAmountBar(TVideoFormBase* f) {
  f->AmountBar->SetMin(4);
  f->AmountBar->SetPosition(36);
}

}  // namespace

void ResetState() {
  BuildSmartGrid = VideoSmartGrid::BuildSmartGrid;
  MaskPen = Functions::TMaskPen{};
}

// ---- Adaptive grid ----

void ActivateSmartGrid() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || f->Loading) return;
  const bool smart = f->SWSmart->IsOn();
  TComboBox* methods = f->MethodCombo;
  if (smart) {
    f->ShapeBar->SetPosition(100);
    // Removes the item only while it is still there, so switching on twice never drops a second
    // item.
    if (methods->Count() > kGrayMethod) {
      const int32_t chosen = methods->ItemIndex();
      std::vector<std::string> items = methods->Items();
      items.erase(items.begin() + kGrayMethod);
      methods->SetItems(std::move(items));
      // The gray method was chosen: the grid matches by colour, never by no method at all.
      if (chosen == kGrayMethod) methods->SetItemIndex(0);
    }
  } else {
    ResetAmountBar(f);
    SourceWidth = SourceBitmap.Width();
    SourceHeight = SourceBitmap.Height();
    // Re-adds the item only when exactly four remain, so the gray method never appears twice.
    if (methods->Count() == kGrayMethod) methods->AddItem(Interface(99));
    VideoFunctions::ApplySourceCrop();
  }
  VideoFunctions::UpdateParamLabels();
  f->SmartGridActive = smart;
  // The shape is forced to 100 while the grid is on, so its bar stays disabled until the grid is
  // switched off.
  f->ShapeBar->SetEnabled(!smart);
}

void SmartBarChange() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || f->Loading) return;
  if (!f->SWSmart->IsOn()) ResetAmountBar(f);
  else if (f->CBRedraw->Checked() && BuildSmartGrid) BuildSmartGrid();
  VideoFunctions::UpdateParamLabels();
}

void GenerateSmartPattern() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || f->Loading) return;
  f->SWSmart->SetOn(true);
  f->ShapeBar->SetPosition(100);
  // Whole cells over the working source; a source smaller than one cell stays as it is.
  const int32_t cols = CellWidth > 0 ? SourceWidth / CellWidth : 0;
  const int32_t rows = CellHeight > 0 ? SourceHeight / CellHeight : 0;
  if (cols >= 1 && rows >= 1) Support::StretchBitmap32(WorkBitmap, cols * CellWidth, rows * CellHeight);
  SourceWidth = WorkBitmap.Width();
  SourceHeight = WorkBitmap.Height();
  // The amount bar must reach 2^(NestBar + 1): NestBar 3 needs 16, so an AmountBar of 12 shows the
  // note instead of building.
  if (std::pow(2.0, f->NestBar->Position() + 1) > f->AmountBar->Position()) VideoSmartGrid::ShowNotEnoughTiles();
  else if (BuildSmartGrid) BuildSmartGrid();
}

// ---- Density mask ----

void DensMouseDown(int32_t X, int32_t Y) { Functions::DensMouseDown(MaskPen, X, Y); }
void DensMouseMove(int32_t X, int32_t Y) { Functions::DensMouseMove(MaskPen, X, Y); }
void DensMouseUp() { Functions::DensMouseUp(MaskPen); }
bool PaintDragging() { return MaskPen.PaintDragging; }

// ---- Output size ----

void SelectFrameSize(const std::function<void()>& selectVideoSize) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || !selectVideoSize) return;
  // The size is taken before selectVideoSize runs, so only a real change marks the mosaic as
  // stale; the flag is never cleared here.
  const int32_t w = f->vidw, h = f->vidh;
  selectVideoSize();
  if (f->vidw != w || f->vidh != h) f->SizeChangedSinceMosaic = true;
}

}  // namespace VideoPanels
