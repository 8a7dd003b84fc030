// The pen on the density mask (DensMask): strokes, the fill up to black borders and the brush buttons.
// Both programs' smart-mask pages paint with these.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/MainFormBase.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"

namespace Functions {

namespace {

constexpr TColor32 kMaskInk = clBlack32;    // painted: the adaptive grid goes finer here
constexpr TColor32 kMaskPaper = clWhite32;  // erased

bool IsInk(TColor32 c) { return (c & 0x00FFFFFF) == (kMaskInk & 0x00FFFFFF); }

// A round dab of the pen, centred on (cx, cy).
void Dab(TBitmap32& bitmap, int32_t cx, int32_t cy, int32_t width, TColor32 colour) {
  const double r = std::max(0.5, width / 2.0);
  const int32_t reach = int32_t(std::ceil(r));
  for (int32_t y = std::max(0, cy - reach); y <= std::min(bitmap.Height() - 1, cy + reach); ++y) {
    TColor32* row = bitmap.ScanLine(y);
    for (int32_t x = std::max(0, cx - reach); x <= std::min(bitmap.Width() - 1, cx + reach); ++x) {
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= r * r) row[x] = colour;
    }
  }
}

// A stroke of the pen from one point to the next, as dabs one pixel apart.
void Stroke(TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, TColor32 colour) {
  const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int32_t i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0.0 : double(i) / steps;
    Dab(bitmap, int32_t(std::lround(x0 + (x1 - x0) * t)), int32_t(std::lround(y0 + (y1 - y0) * t)), width, colour);
  }
}

// Fills black from (x, y) up to the black border: every pixel that is not black and connects to the
// start (left, right, up, down) turns black.
void FillToBorder(TBitmap32& bitmap, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height() || IsInk(bitmap.Pixel(x, y))) return;
  std::vector<std::pair<int32_t, int32_t>> pending{{x, y}};
  while (!pending.empty()) {
    auto [px, py] = pending.back();
    pending.pop_back();
    TColor32* row = bitmap.ScanLine(py);
    if (IsInk(row[px])) continue;
    int32_t left = px, right = px;
    while (left > 0 && !IsInk(row[left - 1])) --left;
    while (right < bitmap.Width() - 1 && !IsInk(row[right + 1])) ++right;
    for (int32_t i = left; i <= right; ++i) row[i] = kMaskInk;
    for (int32_t ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= bitmap.Height()) continue;
      const TColor32* next = bitmap.ScanLine(ny);
      bool inRun = false;
      for (int32_t i = left; i <= right; ++i) {
        const bool open = !IsInk(next[i]);
        if (open && !inRun) pending.emplace_back(i, ny);
        inRun = open;
      }
    }
  }
}

}  // namespace

void DensMouseDown(TMaskPen& pen, int32_t X, int32_t Y) {
  if (Form1 == nullptr) return;
  TBitmap32& mask = DensityMaskPicture();
  if (mask.Empty()) return;
  if (MaskBrushMode == 2) {
    FillToBorder(mask, X, Y);
    Form1->DensMask->Update();
    return;
  }
  pen.PaintDragging = true;
  pen.LastX = X;
  pen.LastY = Y;
}

void DensMouseMove(TMaskPen& pen, int32_t X, int32_t Y) {
  if (!pen.PaintDragging || Form1 == nullptr) return;
  TBitmap32& mask = DensityMaskPicture();
  if (mask.Empty()) return;
  Stroke(mask, pen.LastX, pen.LastY, X, Y, Form1->PenWidthBar->Position(), MaskBrushMode == 1 ? kMaskPaper : kMaskInk);
  pen.LastX = X;
  pen.LastY = Y;
  Form1->DensMask->Update();
}

void DensMouseUp(TMaskPen& pen) {
  pen.PaintDragging = false;
  if (Form1 == nullptr) return;
  Form1->SWSmartMask->SetEnabled(true);
  Form1->DensMask->SaveUndo();
}

void SelectMaskBrush(TObject* Sender) {
  if (Form1 == nullptr) return;
  if (Sender == Form1->MaskRestartBtn &&
      MessageDlg(Interactive(167) + "   \r" + Interactive(168) + "   ", TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  if (auto* button = dynamic_cast<TButton*>(Sender)) SetMaskBrushButtons(button);
}

}  // namespace Functions
