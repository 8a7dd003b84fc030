// The handlers of the mask panel and the multiple-mask picker, the texture panel, the chroma-key
// (transparency) panel and the smart-mask page where the user paints the density mask. They set
// controls and shared state and call the main-window helpers; no mosaic work happens here.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "photo/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/LibraryPage.h"
#include "photo/MainProgram.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

using Support::AddLogLine;

namespace {

constexpr TColor32 kMaskInk = clBlack32;     // painted: the adaptive grid goes finer here
constexpr TColor32 kMaskPaper = clWhite32;   // erased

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

void TForm1::BindMaskAndTextureHandlers() {
  MskCombo->OnChange = [this](TObject* s) { ChangeMask(s); };
  for (TCheckBox* box : {CBMask, CBOverlay, CBMultiMask}) box->OnClick = [this](TObject* s) { MaskGroupShow(s); };
  for (TCheckBox* box : {CBM24Bit, CBM32Bit}) box->OnClick = [this](TObject* s) { MultiTypeSelect(s); };
  for (TThumbnailView* view : {LeftView, RightView}) {
    view->OnMouseDown = [this](TObject* s, int32_t, int32_t, int32_t) { MultiMouseDown(s); };
    view->OnImageSelect = [this](TObject* s, int32_t index) { MultiImageSelect(s, index); };
  }
  MultiOKBtn->OnClick = [this](TObject* s) { GoBackToMaskPanel(s); };

  TxtCombo->OnChange = [this](TObject* s) { ChangeTexture(s); };
  CBTexture->OnClick = [this](TObject* s) { ActivateTexture(s); };
  TextZoomBar->OnChange = [this](TObject* s) { SetTextureZoom(s); };

  const TNotifyEvent chromaKey = [this](TObject* s) { SetChromaKey(s); };
  RandTransBtn->OnClick = chromaKey;
  for (TScrollBar* bar : {LumBar, FthrBar, HueBar, SatBar, TolBar}) bar->OnChange = chromaKey;
  for (TCheckBox* box : {CBSwap, CBGray, CBChroma, CBSelected}) box->OnClick = chromaKey;
  ChromaImg->OnMouseDown = [this](TObject* s, int32_t x, int32_t y, int32_t button) {
    if (button == 0) ChromaImgMouseDown(s, x, y);
  };

  DensMask->OnMouseDown = [this](TObject* s, int32_t x, int32_t y, int32_t button) {
    if (button == 0) DensMouseDown(s, x, y);
  };
  DensMask->OnMouseMove = [this](TObject* s, int32_t x, int32_t y, int32_t) { DensMouseMove(s, x, y); };
  // Only the left button paints, so only its release ends a stroke and records an undo step.
  DensMask->OnMouseUp = [this](TObject* s, int32_t x, int32_t y, int32_t button) {
    if (button == 0) DensMouseUp(s, x, y);
  };
  for (TButton* b : {MaskPenBtn, MaskEraseBtn, MaskFillBtn, MaskUndoBtn, MaskRestartBtn})
    b->OnClick = [this](TObject* s) { SelectMaskBrush(s); };
  OpenMaskBtn->OnClick = [this](TObject* s) { LoadSmartMask(s); };

  for (TShape* swatch : {BackShape, GridShape, GridShpe2})
    swatch->OnMouseUp = [this](TObject* s) { ColorShapeMouseUp(s); };

  const TNotifyEvent openLibrary = [this](TObject* s) { OpenThisLibrary(s); };
  OpenLibCombo->OnChange = openLibrary;
  CancelLibBtn->OnClick = openLibrary;
}

// ---- Masks and multiple masks ----

void TForm1::ChangeMask(TObject*) {
  if (Loading) return;
  Functions::SetMaskFileName(FileIO::MaskFiles, FileIO::MaskIndex);
}

void TForm1::MaskGroupShow(TObject*) {
  if (Loading) return;  // a project sets the boxes; the questions wait for the user
  Functions::CheckMaskOptions();
}

void TForm1::MultiTypeSelect(TObject*) { Functions::ListMaskFiles(); }

void TForm1::MultiMouseDown(TObject* Sender) {
  // The view pressed is where a drag begins; only the other one takes the drop. (The views drag on
  // their own, so MouseDragging, which belongs to the result view's drag, is left alone.)
  const bool left = Sender == LeftView;
  MaskDragState = left ? 0 : 1;
  TThumbnailView* source = left ? LeftView : RightView;
  TThumbnailView* target = left ? RightView : LeftView;
  source->OnDragDrop = nullptr;
  target->OnDragDrop = [this](TObject* s, TObject* src) { MultiDragDrop(s, src); };
}

void TForm1::MultiDragDrop(TObject*, TObject* Source) {
  if (Source != LeftView && Source != RightView) return;
  Functions::MoveMaskToRightView();
}

void TForm1::MultiImageSelect(TObject*, int32_t index) {
  if (MaskDragState == 0) LeftViewIndex = index;
  if (MaskDragState == 1) RightViewIndex = index;
}

void TForm1::GoBackToMaskPanel(TObject*) { ChangeTab(MaskBtn); }

// ---- Textures ----

void TForm1::ChangeTexture(TObject*) {
  FileIO::TextureIndex = TxtCombo->ItemIndex() + 1;
  if (FileIO::TextureIndex < 1 || FileIO::TextureIndex > FileIO::TextureCount) return;
  const std::string fileName = TxtPath + "/" + FileIO::TextureFiles[size_t(FileIO::TextureIndex)];
  if (!FileExists(fileName)) return;
  TBitmap32 texture;
  if (!Support::LoadPictureAnySize(fileName, texture) || texture.Empty()) {
    AddLogLine("ChangeTexture: cannot read " + fileName);
    return;
  }
  int32_t viewWidth = 0, viewHeight = 0;
  Functions::ViewClientSize(TextureImg, viewWidth, viewHeight);
  // The zoom at which the texture fills the view's width, up to five times that.
  const int32_t fill = std::max<int32_t>(1, int32_t(Round(double(viewWidth) * 100.0 / texture.Width())));
  TextureImg->Picture = std::move(texture);
  TextureImg->Update();
  TextZoomBar->SetParams(fill, fill, 5 * fill);
  TextureImg->SetZoom(TextZoomBar->Position());
  TextureImg->Update();
}

void TForm1::ActivateTexture(TObject*) {
  if (Functions::TexturePreviewLayer.Valid()) {
    Functions::TexturePreviewLayer->Visible = CBTexture->Checked();
    ViewB32->Update();
  }
  Functions::ShowTexturePreview();
}

void TForm1::SetTextureZoom(TObject*) {
  TextureImg->SetZoom(TextZoomBar->Position());
  TextureImg->Update();
  Functions::UpdateParamLabels();
  if (SourceLoaded) Functions::ShowTexturePreview();
}

// ---- Chroma key ----

void TForm1::SetChromaKey(TObject* Sender) {
  if (Loading) return;
  try {
    if (Sender == RandTransBtn && LibraryIO::TileCount >= 1 &&
        size_t(LibraryIO::TileCount) < LibraryIO::TileFiles.size()) {
      // An example picture of the current library; without tiles the example stays as it is.
      const std::string& file = LibraryIO::TileFiles[size_t(Random(LibraryIO::TileCount) + 1)];
      TBitmap32 example;
      if (Support::LoadPictureAnySize(file, example) && !example.Empty()) {
        ChromaImg->Picture = example;
        ChromaBitmap = std::move(example);
      } else {
        AddLogLine("SetChromaKey: cannot read " + file);
      }
    }
    if (!CBChroma->Checked()) {
      // The example without any key applied: fully opaque.
      ChromaImg->Picture.ResetAlpha(255);
      ChromaImg->UseAlpha = false;
      ChromaImg->Update();
    }
    Functions::UpdateChromaKeyViews();
    ParamChange(Sender);
  } catch (const std::exception& e) {
    AddLogLine(std::string("SetChromaKey: ") + e.what());
  }
}

void TForm1::ChromaImgMouseDown(TObject*, int32_t X, int32_t Y) {
  const TBitmap32& picture = ChromaImg->Picture;
  if (picture.Empty() || X < 0 || Y < 0 || X >= picture.Width() || Y >= picture.Height()) return;
  ChromaKey->SetBrushColor(Color32ToWinColor(picture.Pixel(X, Y)));
  Functions::ShowChromaKeyPatch();
  Functions::UpdateChromaKeyViews();
}

void TForm1::ColorShapeMouseUp(TObject* Sender) {
  auto* swatch = dynamic_cast<TShape*>(Sender);
  if (swatch == nullptr || (swatch != BackShape && swatch != GridShape && swatch != GridShpe2)) return;
  // The swatch holds a window colour (red in the low byte); the dialog speaks 0xRRGGBB.
  uint32_t colour = WinColorToColor32(swatch->BrushColor()) & 0xFFFFFFu;
  if (!ColorDialog(colour)) return;
  // The runs read the swatches when they start; nothing else follows the colour now.
  swatch->SetBrushColor(Color32ToWinColor(0xFF000000u | colour));
}

// ---- Smart mask ----

void TForm1::DensMouseDown(TObject*, int32_t X, int32_t Y) {
  TBitmap32& mask = Functions::DensityMaskPicture();
  if (mask.Empty()) return;
  if (MaskBrushMode == 2) {
    FillToBorder(mask, X, Y);
    DensMask->Update();
    return;
  }
  PaintDragging = true;
  PaintLastX = X;
  PaintLastY = Y;
}

void TForm1::DensMouseMove(TObject*, int32_t X, int32_t Y) {
  if (!PaintDragging) return;
  TBitmap32& mask = Functions::DensityMaskPicture();
  if (mask.Empty()) return;
  Stroke(mask, PaintLastX, PaintLastY, X, Y, PenWidthBar->Position(), MaskBrushMode == 1 ? kMaskPaper : kMaskInk);
  PaintLastX = X;
  PaintLastY = Y;
  DensMask->Update();
}

void TForm1::DensMouseUp(TObject*, int32_t, int32_t) {
  PaintDragging = false;
  SWSmartMask->SetEnabled(true);
  DensMask->SaveUndo();
}

void TForm1::SelectMaskBrush(TObject* Sender) {
  if (Sender == MaskRestartBtn &&
      MessageDlg(Interactive(167) + "   \r" + Interactive(168) + "   ", TMsgDlgType::mtConfirmation,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  if (auto* button = dynamic_cast<TButton*>(Sender)) Functions::SetMaskBrushButtons(button);
}

void TForm1::LoadSmartMask(TObject*) {
  OpenMaskDlg.save = false;
  OpenMaskDlg.filter = "Pictures (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png";
  OpenMaskDlg.initialDir = SmtPath;
  if (!PromptForFile(OpenMaskDlg)) return;
  TBitmap32 picture;
  if (!Support::LoadPictureAnySize(OpenMaskDlg.fileName, picture) || picture.Empty()) {
    AddLogLine("LoadSmartMask: cannot read " + OpenMaskDlg.fileName);
    return;
  }
  if (PreviewWidth > 0 && PreviewHeight > 0)
    picture = Bitmap32Ops::Resample(picture, PreviewWidth, PreviewHeight, TResamplerKind::Linear);
  picture.ResetAlpha(255);
  if (DensMask->Layers.empty()) Functions::CreateViewLayers();
  Functions::DensityMaskPicture() = std::move(picture);
  DensMask->Update();
  SWSmartMask->SetEnabled(true);
}

// ---- Library panel ----

void TForm1::OpenThisLibrary(TObject* Sender) {
  using namespace LibraryIO;
  if (Sender == CancelLibBtn) {
    if (Form3 != nullptr) Form3->Hide();
    return;
  }
  if (Sender != OpenLibCombo) return;
  // A run or a library command reads the arrays that loading replaces.
  if (RunActive() || LibraryPage::Running()) return;
  auto listed = [](int32_t k) { return k >= 1 && k <= LibraryListCount && size_t(k) < LibraryLists.size(); };
  // With tiles cut from the source the index stays: the library in use before them comes back.
  if (!SelfTilesActive) {
    const int32_t chosen = OpenLibCombo->ItemIndex() + 1;
    if (!listed(chosen)) return;
    if (!IsLibraryListEntry(LibraryLists[size_t(chosen)])) {
      AddLogLine("OpenThisLibrary: refused the list name " + LibraryLists[size_t(chosen)]);
      return;
    }
    LibraryListIndex = chosen;
  }
  if (!listed(LibraryListIndex)) return;
  LibraryName = LibraryLists[size_t(LibraryListIndex)];
  AddLogLine(Format("%d %s", int(LibraryListIndex), LibraryName.c_str()));
  if (LibraryInit() && LoadLibraryData()) {
    // The real library is in memory again; from now on a choice in the list loads that library.
    SelfTilesActive = false;
  }
  OpenLibCombo->SetItemIndex(LibraryListIndex - 1);
  Functions::CalculateAndShowSize();
}
