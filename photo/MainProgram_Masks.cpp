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
#include "foundation/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

using Support::AddLogLine;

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
}

// ---- Masks and multiple masks ----

void TForm1::ChangeMask(TObject*) {
  if (Loading) return;
  Functions::SetMaskFileName(FileIO::MaskFiles, FileIO::MaskIndex);
  Functions::UpdateShadePreview();  // the shadow example shows the chosen mask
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

void TForm1::DensMouseDown(TObject*, int32_t X, int32_t Y) { Functions::DensMouseDown(MaskPen, X, Y); }

void TForm1::DensMouseMove(TObject*, int32_t X, int32_t Y) { Functions::DensMouseMove(MaskPen, X, Y); }

void TForm1::DensMouseUp(TObject*, int32_t, int32_t) { Functions::DensMouseUp(MaskPen); }

void TForm1::SelectMaskBrush(TObject* Sender) { Functions::SelectMaskBrush(Sender); }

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
