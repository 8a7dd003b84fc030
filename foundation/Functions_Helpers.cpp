// Main-window helpers: image lists, the pattern and mask panels, the view layers, the source crop,
// saving the mosaic and the smart mask, the density-mask brush, bar limits by paper size, the window
// layout, the texture, blend, shape and chroma-key examples, the zoom frame and the label writers.
#include <algorithm>
#include <cmath>

#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace Functions {

TImageListSize VirtualImageList40, VirtualImageList24, VirtualImageList30;
// These are the change handlers that UpdatePatternPanel attaches to the cell-size bar, depending
// on whether the pattern is rectangular or circular.
TNotifyEvent ParamChangeEvent, CircParamChangeEvent;
// The three hooks are optional; each call site checks them before calling.
std::function<void()> InitCircularBarsHook;
std::function<void(TControl*)> PanelResizedHook;
std::function<void()> ShowMosaicSizeHook;
// This dialog request is shared. SaveMosaicImage and SaveSmartMaskImage read its file name and
// filter index, so the dialog must have returned a name before they can save.
TFileDialogRequest SaveMosaicDlg;

namespace {

using Support::AddLogLine;
using Support::ScaleForDPI;

// The filter order defines the indices that SaveTypeOf expects: 1 JPEG, 2 BMP, 3 PNG.
constexpr const char* kSaveFilter =
    "JPEG Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png";

// Format and extension of a save dialog's filter index (1 JPEG, 2 BMP, 3 PNG).
void SaveTypeOf(int32_t filterIndex, TPictureFormat& format, std::string& ext) {
  // Any index other than 2 or 3, including 0 or an index out of range, falls back to JPEG.
  switch (filterIndex) {
    case 2: format = TPictureFormat::Bmp; ext = ".bmp"; break;
    case 3: format = TPictureFormat::Png; ext = ".png"; break;
    default: format = TPictureFormat::Jpeg; ext = ".jpg"; break;
  }
}

// A failed write is never silent: logged and told to the user.
bool ReportedSave(const TBitmap32& bmp, const std::string& fileName, TPictureFormat format, int32_t quality,
                  const char* routine) {
  // Returns true only when the picture was written. The routine name goes into the log line to
  // show which save failed.
  if (Pictures::SavePicture(bmp, fileName, format, quality)) return true;
  AddLogLine(std::string("Error in ") + routine + ": " + fileName + " could not be written");
  MessageDlg("The picture could not be saved:   \r" + fileName + "   ", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  return false;
}

// The pattern's name for the circular labels: 0 rectangular, 1 circle, 2 spiral, 3 hexagons, 4 diamonds.
int32_t PatternKind(const TMainFormBase* f) {
  if (f->RBCircle->Checked()) return 1;
  if (f->RBSpiral->Checked()) return 2;
  if (f->RBHexagons->Checked()) return 3;
  if (f->RBDiamonds->Checked()) return 4;
  return 0;
}

// Produces "text: position" from the bar's current position.
std::string BarLabel(const std::string& text, const TScrollBar* bar) {
  return Format("%s: %d", text.c_str(), bar->Position());
}

// Produces "text: value%". The doubled percent sign in the format prints one literal percent sign.
std::string PercentLabel(const std::string& text, int32_t value) {
  return Format("%s: %d%%", text.c_str(), value);
}

// Mode 0 is the pen. The pen button, an undo with no earlier step left, and a restart all come
// back here.
void SelectPenBrush(TMainFormBase* f) {
  MaskBrushMode = 0;
  f->DensMask->Cursor = crMaskPen;
  f->MaskPenBtn->SetDown(true);
}

// These guards make a call that arrives while the same routine is still running return at once.
// ScopeExit resets each guard on every way out.
bool MaskBrushBusy = false;
bool ChromaViewsBusy = false;

}  // namespace

// ---- Image lists, panels, layers, layout -------------------------------------------------------------

void ScaleImageLists() {
  // The three icon sizes follow the screen's DPI scale.
  VirtualImageList40 = {ScaleForDPI(40), ScaleForDPI(40)};
  VirtualImageList24 = {ScaleForDPI(24), ScaleForDPI(24)};
  VirtualImageList30 = {ScaleForDPI(30), ScaleForDPI(30)};
}

void ShowCircularsCaption() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  // The array is indexed by PatternKind, so it must keep five entries in the order rectangular,
  // circle, spiral, hexagons, diamonds.
  static constexpr int32_t captions[] = {125, 126, 122, 124, 123};
  f->CircularsGroup->SetCaption(Interface(captions[PatternKind(f)]));
}

// Rectangular patterns enable the smart and density groups and show the random group. Other
// patterns show the circular bars, switch the smart option off and disable the shift and shape
// controls. The cell-size bar's change handler is swapped to match the pattern.
void UpdatePatternPanel() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  const bool r = f->RBRectangular->Checked();
  f->SmartGroup->SetEnabled(r);
  f->DensityGroup->SetEnabled(r);
  if (!r) f->SWSmart->SetOn(false);

  f->CircularsGroup->SetVisible(!r);
  f->RandomGroup->SetVisible(r);
  for (TControl* c : std::initializer_list<TControl*>{f->ShiftBar, f->ShapeBar, f->ShapeLbl, f->ShapeImg})
    c->SetEnabled(r);

  ShowCircularsCaption();

  // The hook runs before the hexagon settings below, so the density reset to its minimum overrides
  // any position the hook sets.
  if (InitCircularBarsHook) InitCircularBarsHook();

  const bool hexagons = f->RBHexagons->Checked();
  f->Label46->SetVisible(!hexagons);
  f->CircBalanceBar->SetVisible(!hexagons);
  if (hexagons) f->CircDensityBar->SetPosition(f->CircDensityBar->Min());

  if (r) {
    f->FlipBar->SetEnabled(true);
    if (ParamChangeEvent) f->CellsizeBar->OnChange = ParamChangeEvent;
  } else {
    f->FlipBar->SetPosition(0);
    f->FlipBar->SetEnabled(false);
    if (CircParamChangeEvent) f->CellsizeBar->OnChange = CircParamChangeEvent;
  }
  // The circular bars and the tile-grid group differ in height.
  if (PanelResizedHook) PanelResizedHook(f->PatternPanel);
}

void CreateViewLayers() { CreateViewLayers(TViewLayerStyle{}); }

// The ensure lambda only ever grows a view's layer list, so layers that already exist keep their
// bitmaps. The library view's layer is sized to the view's client area and cleared to transparent.
void CreateViewLayers(const TViewLayerStyle& style) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  auto ensure = [](TImageView* view, size_t count) {
    if (view->Layers.size() < count) view->Layers.resize(count);
  };
  ensure(f->ImgSource32, 2);
  f->ImgSource32->Layers[0].Visible = true;
  f->ImgSource32->Layers[0].Scaled = style.ScaledCropFrame;
  f->ImgSource32->Layers[1].Visible = false;  // the zoom frame shows once the result is zoomed

  ensure(f->LibPic32, 1);
  int32_t w = 0, h = 0;
  ViewClientSize(f->LibPic32, w, h);
  f->LibPic32->Layers[0].Bitmap.SetSize(w, h);
  f->LibPic32->Layers[0].Bitmap.Clear(clTransparent32);

  if (style.TextureLayer) ensure(f->ViewB32, 1);

  // The cell pattern darkens the preview faintly; white leaves it as it is.
  ensure(f->PreViewer, 1);
  f->PreViewer->Layers[0].Op = TImageView::TLayerOp::Multiply;
  f->PreViewer->Layers[0].MasterAlpha = 60;

  // The smart mask is painted on the second layer, over a copy of the preview.
  ensure(f->DensMask, 1);
  f->DensMask->Layers[0].MasterAlpha = 120;
  f->DensMask->CurrentLayer = 1;
  for (TImageView* v : {f->ImgSource32, f->LibPic32, f->ViewB32, f->PreViewer, f->DensMask}) v->Update();

  // A newly loaded library redraws its colour view (or the gray graphs of the gray method), and the
  // ratio of its tiles to the cells follows it: a merge or a new library changes the tile count.
  if (!LibraryIO::RedrawLibraryViews) {
    LibraryIO::RedrawLibraryViews = [] {
      if (Form1 == nullptr) return;
      if (Form1->MethodCombo->ItemIndex() == mmBlackAndWhite)
        DrawGrayHistograms();
      else
        DrawLibraryColourScatter(Form1->ImgLib32, Form1->LibPrev32);
      // Without a loaded source there is no mosaic size to show. The size hook is used when set,
      // and CalculateAndShowSize otherwise.
      if (!Form1->SourceLoaded) return;
      if (ShowMosaicSizeHook)
        ShowMosaicSizeHook();
      else
        CalculateAndShowSize();
    };
  }
}

// Restores the start size and gives each listed view, and the file list, the style's face colour.
void ApplyFormLayout() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  f->Width = f->StartClientWidth;
  f->Height = f->StartClientHeight;
  for (TImageView* v : {f->PreViewer, f->DensMask, f->Viewer32, f->ViewL32, f->ViewR32, f->ViewB32, f->OldImage,
                        f->NewImage, f->EditImage, f->ImgSource32}) {
    v->BackgroundColor = f->StyleFaceColour;
    v->Update();
  }
  f->LibImgFiles->BackgroundColor = f->StyleFaceColour;
  f->LibImgFiles->Update();
}

void SetButtonCursors() {
  // Window 1 is the main form; the others come from ToolWindow and are skipped when absent. Only
  // controls that are buttons get the hand cursor, and Sync, when present, passes the change to
  // the control.
  for (int32_t n : {1, 2, 5, 6}) {
    TForm* form = n == 1 ? static_cast<TForm*>(Form1) : ToolWindow(n);
    if (form == nullptr) continue;
    for (const auto& c : form->Controls()) {
      if (dynamic_cast<TButton*>(c.get()) == nullptr) continue;
      c->Cursor = crHandPoint;
      if (c->Sync) c->Sync();
    }
  }
}

// ---- Source crop -------------------------------------------------------------------------------------

void ApplySourceCrop() {
  // Needs a source thumbnail, a source bitmap and a preview size. Without them, the work bitmap
  // and crop values stay as they were.
  TMainFormBase* f = Form1;
  if (f == nullptr || f->ImgSource32->Picture.Empty() || SourceBitmap.Empty()) return;
  if (PreviewWidth <= 0 || PreviewHeight <= 0) return;

  TImageView* preview = f->PreViewer;
  if (preview->HasSelection()) {
    const TRect& s = preview->Selection;
    // A selection narrower than half the cell count in either direction is cleared, so the whole
    // preview is used instead.
    if (s.Width() < XCells / 2.0 || s.Height() < YCells / 2.0) preview->ClearSelection();
  }
  const TRect crop = preview->HasSelection() ? preview->Selection : TRect{0, 0, PreviewWidth, PreviewHeight};

  // The scale maps preview coordinates to source pixels. For example, a 2000-wide source and a
  // 500-wide preview give 4, and the selection (100,50)-(300,250) becomes the part
  // (400,200)-(1200,1000) with an 800x800 work bitmap.
  const float scale = float(SourceBitmap.Width()) / float(PreviewWidth);
  // The smallest crop of a picture smaller than its preview still keeps one pixel.
  const int32_t w = int32_t(std::max<int64_t>(1, Round(scale * float(crop.Width()))));
  const int32_t h = int32_t(std::max<int64_t>(1, Round(scale * float(crop.Height()))));
  TRect part{int32_t(Round(scale * float(crop.Left))), int32_t(Round(scale * float(crop.Top))),
             int32_t(Round(scale * float(crop.Right))), int32_t(Round(scale * float(crop.Bottom)))};
  // The part is kept at least one pixel wide and tall so the draw always has an area to copy.
  part.Right = std::max(part.Right, part.Left + 1);
  part.Bottom = std::max(part.Bottom, part.Top + 1);
  WorkBitmap.SetSize(w, h);
  WorkBitmap.Clear(clTransparent32);
  SourceBitmap.DrawTo(WorkBitmap, 0, 0, part, TDrawMode::dmOpaque);

  CropRect = crop;
  SourceWidth = crop.Width();
  SourceHeight = crop.Height();
  // The aspect is height over width of the work bitmap in source pixels, not of the preview
  // selection.
  SourceAspect = float(h) / float(w);

  if (SourceThumbLayer.Valid()) {
    TBitmap32& frame = SourceThumbLayer->Bitmap;
    const TBitmap32& thumb = f->ImgSource32->Picture;
    if (frame.Width() != thumb.Width() || frame.Height() != thumb.Height()) frame.SetSize(thumb.Width(), thumb.Height());
    frame.Clear(clTransparentWhite32);
    const int32_t previewPictureWidth = preview->Picture.Width() > 0 ? preview->Picture.Width() : PreviewWidth;
    // The crop is framed on the thumbnail in thumbnail pixels. The preview picture's width is the
    // scale base, or the preview size when that picture is empty.
    const double s = double(thumb.Width()) / previewPictureWidth;
    frame.FrameRect(TRect{int32_t(Round(crop.Left * s)), int32_t(Round(crop.Top * s)),
                          int32_t(Round(crop.Right * s)), int32_t(Round(crop.Bottom * s))},
                    0xFF7F7F7Fu);
    f->ImgSource32->Update();
  }
}

// ---- Saving --------------------------------------------------------------------------------------------

int32_t MosaicJpegQuality() {
  if (Form1 == nullptr) return 90;
  // The spin value is mapped to a percentage over a range of 12: 12 gives 100 and 9 gives 75.
  // Without a form the value is 90.
  return int32_t(Round(Form1->JPGQSpin->Value() * 100.0 / 12.0));
}

bool SaveMosaicImageAs() { return SaveMosaicImageAs(TMosaicSaveRules{}); }

// Fills in the shared dialog and resets a filter index outside 1 to 3 to JPEG. It returns false
// when the user cancels; otherwise it saves with the chosen name. The filter index stays as chosen
// for the next call.
bool SaveMosaicImageAs(const TMosaicSaveRules& rules) {
  TMainFormBase* f = Form1;
  if (f == nullptr || f->Viewer32->Picture.Empty()) return false;
  SaveMosaicDlg.save = true;
  SaveMosaicDlg.initialDir = SavPath;
  SaveMosaicDlg.filter = kSaveFilter;
  SaveMosaicDlg.defaultExt = "jpg";
  SaveMosaicDlg.typeSetsExtension = true;
  if (SaveMosaicDlg.filterIndex < 1 || SaveMosaicDlg.filterIndex > 3) SaveMosaicDlg.filterIndex = 1;
  if (!PromptForFile(SaveMosaicDlg)) return false;
  return SaveMosaicImage(rules);
}

bool SaveMosaicImage() { return SaveMosaicImage(TMosaicSaveRules{}); }

// Saves under the name the dialog last returned, without asking again. The extension is replaced
// by the one that matches the filter index. A JPEG quality in the rules above 0 overrides the
// spin's setting.
bool SaveMosaicImage(const TMosaicSaveRules& rules) {
  TMainFormBase* f = Form1;
  if (f == nullptr || SaveMosaicDlg.fileName.empty()) return false;
  const TBitmap32& result = f->Viewer32->Picture;
  if (result.Empty()) return false;

  // A mosaic over 300 MB with LargeAsBmp set is written as BMP, whatever type was chosen, after an
  // information message.
  if (rules.LargeAsBmp && MosaicSizeMB > 300) {
    MessageDlg(Interactive(130) + "   \r" + Interactive(130) + "   ", TMsgDlgType::mtInformation,
               {TMsgDlgBtn::mbOK});
    // Another file than the one the dialog asked about: it is replaced only when the user agrees.
    const std::string bmpName = ChangeFileExt(SaveMosaicDlg.fileName, ".bmp");
    if (bmpName != SaveMosaicDlg.fileName && !ConfirmReplace(bmpName)) return false;
    return ReportedSave(result, bmpName, TPictureFormat::Bmp, 100, "SaveMosaicImage");
  }
  TBitmap32 copy = result;
  // The result view draws the mosaic opaque. Only a source picture with an alpha channel makes a
  // mosaic meant to be transparent; any other alpha (the shade lowers it around the tiles) would
  // leave the saved picture see-through where the screen shows it solid.
  if (!SourceHasAlpha) copy.ResetAlpha(255);
  TPictureFormat format;
  std::string ext;
  SaveTypeOf(SaveMosaicDlg.filterIndex, format, ext);
  return ReportedSave(copy, ChangeFileExt(SaveMosaicDlg.fileName, ext), format,
                      rules.JpegQuality > 0 ? rules.JpegQuality : MosaicJpegQuality(), "SaveMosaicImage");
}

// Returns the bitmap of the density view's current layer. Form1 must exist when this is called.
TBitmap32& DensityMaskPicture() { return Form1->DensMask->CurrentBitmap(); }

// Creates the view layers when either view has none. Copies the preview into the mask view, then
// gives layer 0 a white mask of the preview size, or stretches an existing mask to that size.
void FitDensityMaskToPreview() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  if (f->PreViewer->Layers.empty() || f->DensMask->Layers.empty()) CreateViewLayers();
  f->DensMask->Picture = f->PreViewer->Picture;
  TBitmap32& mask = f->DensMask->Layers[0].Bitmap;
  if (mask.Empty())
    mask = TBitmap32(PreviewWidth, PreviewHeight, clWhite32);
  else if (mask.Width() != PreviewWidth || mask.Height() != PreviewHeight)
    Support::StretchBitmap32(mask, PreviewWidth, PreviewHeight);
}

// Reuses the file name and type chosen for the mosaic, so it returns false until that dialog has
// produced a name.
bool SaveSmartMaskImage() {
  TMainFormBase* f = Form1;
  if (f == nullptr || SaveMosaicDlg.fileName.empty()) return false;
  const TBitmap32& mask = DensityMaskPicture();
  if (mask.Empty()) return false;
  TPictureFormat format;
  std::string ext;
  SaveTypeOf(SaveMosaicDlg.filterIndex, format, ext);
  return ReportedSave(mask, ChangeFileExt(SaveMosaicDlg.fileName, ext), format, MosaicJpegQuality(),
                      "SaveSmartMaskImage");
}

// ---- Density-mask brush and masks -------------------------------------------------------------------------

void SetMaskBrushButtons(TButton* button) {
  TMainFormBase* f = Form1;
  // Every brush button is set up first and only the chosen one is set down again. Mode 1 is the
  // eraser and mode 2 the fill.
  if (f == nullptr || MaskBrushBusy) return;
  MaskBrushBusy = true;
  ScopeExit release([] { MaskBrushBusy = false; });

  for (TButton* b : {f->MaskPenBtn, f->MaskFillBtn, f->MaskEraseBtn, f->MaskRestartBtn}) b->SetDown(false);
  TImageView* dens = f->DensMask;

  if (button == f->MaskPenBtn) {
    SelectPenBrush(f);
  } else if (button == f->MaskEraseBtn) {
    MaskBrushMode = 1;
    dens->Cursor = crMaskEraser;
    f->MaskEraseBtn->SetDown(true);
  } else if (button == f->MaskFillBtn) {
    MaskBrushMode = 2;
    dens->Cursor = crMaskFill;
    f->MaskFillBtn->SetDown(true);
  } else if (button == f->MaskUndoBtn) {
    // The newest step is the picture as it stands; the one before it is what undo brings back, and it
    // stays as the newest step.
    dens->DropLastUndo();
    // When no earlier step remains, the mask is cleared to white and the pen is selected.
    if (dens->UndoCount() > 0) {
      dens->Undo();
      dens->SaveUndo();
    } else {
      DensityMaskPicture().Clear(clWhite32);
      SelectPenBrush(f);
    }
  } else if (button == f->MaskRestartBtn) {
    dens->ClearUndo();
    DensityMaskPicture().Clear(clWhite32);
    SelectPenBrush(f);
  }
  dens->Update();
}

// The combo's index plus one picks the file, so entry 0 of the list is never chosen. An index
// outside the list returns with maskIndex set but the file name unchanged. A file that fails to
// load updates the name but leaves the mask picture as it was.
void SetMaskFileName(const std::vector<std::string>& maskFiles, int32_t& maskIndex) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  maskIndex = f->MskCombo->ItemIndex() + 1;
  if (maskIndex < 1 || maskIndex >= int32_t(maskFiles.size())) return;
  MaskFileName = MskPath + "/" + maskFiles[size_t(maskIndex)];
  TBitmap32 mask;
  if (FileExists(MaskFileName) && Support::LoadPictureChecked(MaskFileName, mask)) {
    f->MaskImg32->Picture = std::move(mask);
    f->MaskImg32->Update();
  }
}

// A mask with non-square cells needs the user's consent. Declining unchecks the mask; agreeing
// sets the shift to 0 and the shape bar to 100, which square cells need. Without a mask or
// overlay, the rotation, resize and alternation options are unchecked. The shape bar is disabled
// while a mask is on.
void CheckMaskOptions() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  if (f->CBMask->Checked() && CellShape != 1.0f) {
    const int answer = MessageDlg(Interactive(99) + "   \r" + Interactive(100) + "   ", TMsgDlgType::mtConfirmation,
                                  {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    if (answer != mrYes) {
      f->CBMask->SetChecked(false);
      return;
    }
    // Square cells without shift.
    f->ShiftBar->SetPosition(0);
    f->ShapeBar->SetPosition(100);
  }
  const bool mask = f->CBMask->Checked();
  f->CBOverlay->SetEnabled(mask);
  const bool masked = mask || f->CBOverlay->Checked();
  if (!masked) {
    f->CBRotMask->SetChecked(false);
    f->CBResizeMask->SetChecked(false);
    f->CBAltMaskRot->SetChecked(false);
  }
  f->ShapeBar->SetEnabled(!mask);
  ShowMaskOptions();
}

void ShowMaskOptions() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  // Without a mask the group is cut short under the mask picture: its resize, rotation and
  // alternation options act on a mask only, so they are not offered.
  const bool masked = f->CBMask->Checked() || f->CBOverlay->Checked();
  for (TControl* c : std::initializer_list<TControl*>{f->CBResizeMask, f->AngLbl3, f->AngBar3, f->CBRotMask,
                                                      f->AngLbl1, f->AngBar1, f->AngLbl2, f->AngBar2,
                                                      f->CBAlsoRotate, f->CBAltMaskRot, f->CBQuartRot, f->CBHalfRot})
    c->SetVisible(masked);
  // The panel-resize hook runs after the visibility changes, so it sees the group's new height.
  if (PanelResizedHook) PanelResizedHook(f->MaskPanel);
}

// ---- Limits ------------------------------------------------------------------------------------------

void UpdateAmountLimits() {
  // The paper index counts from 0. Stone mode sets the amount limit to 200 + 120 * i; otherwise it
  // is 50 + 90 * i, so index 2 gives 230. The distance limit is 2 * i + 8, and its position is
  // pulled down to fit.
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  const int32_t i = std::max(f->PaperSizeCombo->ItemIndex(), 0);
  const bool stone = f->SWSaveStone->IsOn();
  const double b = stone ? 200 : 50, g = stone ? 120 : 90;
  f->AmountBar->SetMax(int32_t(Round(b + g * i)));
  f->DistBar->SetMax(2 * i + 8);
  f->DistBar->SetPosition(std::min(f->DistBar->Max(), f->DistBar->Position()));
  f->DistLbl->SetCaption(BarLabel(Interactive(44), f->DistBar));
  f->AmountLbl->SetCaption(BarLabel(Interface(67), f->AmountBar));
  if (!stone) {
    // Outside stone mode the cell-size limit is 100 + 25 * i, doubled at index 5: 225 * 2 = 450.
    int32_t cellMax = int32_t(Round(100 + 25.0 * i));
    if (i == 5) cellMax *= 2;
    f->CellsizeBar->SetMax(cellMax);
    ProcessMessages();
  }
}

// ---- Texture and blend examples ---------------------------------------------------------------------------

void ShowTexturePreview() {
  // Needs a finished mosaic, a texture layer, a texture and both view widths, and otherwise leaves
  // the layer unchanged.
  TMainFormBase* f = Form1;
  if (f == nullptr || !f->MosaicReady || !TexturePreviewLayer.Valid()) return;
  const TBitmap32& texture = f->TextureImg->Picture;
  const int32_t exampleWidth = f->ViewB32->Picture.Width();
  const int32_t resultWidth = f->Viewer32->Picture.Width();
  if (texture.Empty() || exampleWidth <= 0 || resultWidth <= 0) return;

  const double z = f->TextZoomBar->Position() / 100.0;
  // c is the result width over the example width, so dividing by c shows the texture at the same
  // scale as on the result. For example, a 400-pixel texture at zoom 1 with a 4000-pixel result
  // and a 400-pixel example is tiled at 40 pixels.
  const double c = double(resultWidth) / exampleWidth;
  // A texture shrunk below one pixel still tiles as one pixel.
  const int32_t tw = int32_t(std::max<int64_t>(1, Round(texture.Width() * z / c)));
  const int32_t th = int32_t(std::max<int64_t>(1, Round(texture.Height() * z / c)));
  const TBitmap32 tile = Bitmap32Ops::Resample(texture, tw, th, TResamplerKind::Linear);

  TBitmap32& layer = TexturePreviewLayer->Bitmap;
  for (int32_t y = 0; y < layer.Height(); y += th)
    for (int32_t x = 0; x < layer.Width(); x += tw) tile.DrawTo(layer, x, y);
  f->ViewB32->Update();
}

void UpdateBlendPreviews() { UpdateBlendPreviews(nullptr); }

// Works on copies of the two example views, so the views themselves stay untouched. ColBlurRadius
// is held at 0 during the preview so the colorizer takes its other blur paths; it is restored from
// the blur bar at the end. When blend is on, the colorizer writes into the tile, which the blend
// then mixes over the blurred source.
void UpdateBlendPreviews(void (*colorize)(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile)) {
  TMainFormBase* f = Form1;
  if (f == nullptr || !f->MosaicReady || f->Busy || f->Viewer32->Picture.Empty()) return;

  BlendPct = f->BlendBar->Position();
  ColorizePct = f->ColBar->Position();
  ColBlurRadius = 0;
  const double q = double(f->ViewL32->Picture.Width()) / f->Viewer32->Picture.Width();
  const bool colorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blend = f->CBBlend->Checked() && BlendPct > 0;

  TBitmap32 source = f->ViewL32->Picture;
  TBitmap32 tile = f->ViewR32->Picture;
  if (colorizeOn) {
    if (colorize != nullptr) colorize(source, tile, blend);
    else ColorizeTile(source, tile, blend);
  }
  if (blend) {
    // The blur is scaled to the example's size, bounded to what a byte radius can hold.
    const int64_t radius = q > 0 ? Round(f->BlurBar->Position() / q) : 0;
    TBitmap32 blurred = source;
    Support::GaussianBlur32(blurred, uint8_t(std::clamp<int64_t>(radius, 0, 255)));
    BlendTile(blurred, tile);
    source = std::move(blurred);
  }
  const TBitmap32& shown = (colorizeOn || blend) ? source : tile;
  Support::Bitmap32ToImageEnView(shown, *f->ViewB32);

  if (TexturePreviewLayer.Valid()) {
    TImageView::TLayer& layer = TexturePreviewLayer.Layer();
    if (layer.Bitmap.Width() != shown.Width() || layer.Bitmap.Height() != shown.Height())
      layer.Bitmap.SetSize(shown.Width(), shown.Height());
    layer.X = layer.Y = 0;
    layer.Scaled = true;
    // TransBar3 at 0 gives a fully opaque texture layer (255), and at 100 a fully transparent one
    // (0).
    layer.MasterAlpha = uint8_t(std::clamp<int64_t>(Round(255 - f->TransBar3->Position() * 2.55), 0, 255));
    f->ViewB32->Update();
  }

  ColBlurRadius = f->PreBlurBar->Position();
  ColBlurScaled = ScaledColourBlur(CellShape, ColBlurRadius);
}

// ---- Zoom frame ----------------------------------------------------------------------------------------

void SyncViewerZoom() { SyncViewerZoom(TZoomFrameStyle{}); }

// Frames the part of the mosaic shown in the result view on the source thumbnail. While a preview
// selection exists the frame is left alone, unless the style follows the selection. At a zoom no
// greater than ViewerZoom, or with any size at zero, the whole thumbnail is framed.
void SyncViewerZoom(const TZoomFrameStyle& style) {
  TMainFormBase* f = Form1;
  if (f == nullptr || !ZoomFrameLayer.Valid()) return;
  if (!style.FollowsSelection && f->PreViewer->HasSelection()) return;
  TImageView* viewer = f->Viewer32;
  TImageView* thumbView = f->ImgSource32;
  const TBitmap32& thumb = thumbView->Picture;
  const int32_t wt = thumb.Width(), ht = thumb.Height();
  TBitmap32& frameBitmap = ZoomFrameLayer->Bitmap;
  if (frameBitmap.Width() != wt || frameBitmap.Height() != ht) frameBitmap.SetSize(wt, ht);
  frameBitmap.Clear(clTransparent32);

  const double s = viewer->Scale();
  const int32_t wp = f->PreViewer->Picture.Width(), hp = f->PreViewer->Picture.Height();
  const int32_t wb = viewer->Picture.Width(), hb = viewer->Picture.Height();
  TRect frame{0, 0, wt, ht};  // the whole mosaic fits (or there is nothing to relate it to)
  if (s > ViewerZoom && wp > 0 && hp > 0 && wb > 0 && hb > 0) {
    TRect sel = f->PreViewer->HasSelection() ? f->PreViewer->Selection : TRect{0, 0, wp, hp};
    int32_t wv = 0, hv = 0;
    ViewClientSize(viewer, wv, hv);
    const float sw = float(wt) * float(sel.Width()) / float(wp);
    const float sh = float(ht) * float(sel.Height()) / float(hp);
    const float ox = float(viewer->OffsetX()), oy = float(viewer->OffsetY());
    const float fs = float(s);
    // For example, a 200-wide thumbnail with no selection gives sw = 200. With a 4000-wide result
    // at scale 2, an offset of -2000 and a 1000-wide client area, Left = 0 - round(-2000 / 4000 /
    // 2 * 200) = 50 and Right = 50 + 25 = 75.
    frame.Left = int32_t(Round(float(sel.Left) / float(wp) * float(wt)) - Round(ox / float(wb) / fs * sw));
    frame.Top = int32_t(Round(float(sel.Top) / float(hp) * float(ht)) - Round(oy / float(hb) / fs * sh));
    frame.Right = frame.Left + int32_t(Round(float(wv) / float(wb) / fs * sw));
    frame.Bottom = frame.Top + int32_t(Round(float(hv) / float(hb) / fs * sh));
  }
  frameBitmap.FrameRect(frame, style.Colour);
  ZoomFrameLayer->X = ZoomFrameLayer->Y = 0;
  ZoomFrameLayer->Visible = true;
  thumbView->Update();
}

// ---- Labels ------------------------------------------------------------------------------------------

void UpdateCircularLabels() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  const int32_t kind = PatternKind(f);
  // Rectangular patterns have no circular labels, so they return here.
  if (kind == 0) return;
  // The diamonds hide their angle bar; its label keeps the plain word "Angle".
  const std::string angleName = kind == 2 ? Interactive(49) : kind == 3 ? Interactive(48) : Interface(70);
  f->Label48->SetCaption(BarLabel(angleName, f->CircAngleBar));
  f->Label42->SetCaption(BarLabel(Interface(67), f->CircAmountBar));
  f->CellsizeLbl->SetCaption(BarLabel(Interface(100), f->CellsizeBar));
  // Hexagons and diamonds label the density bar with the same text as the distance label, while
  // the circle and the spiral use the density word.
  f->Label44->SetCaption(BarLabel(kind >= 3 ? Interactive(44) : Interface(68), f->CircDensityBar));
  // Hexagons show the balance bar with the cell-size text; the other circular patterns show its
  // position minus 1.
  if (kind == 3)
    f->Label46->SetCaption(BarLabel(Interface(100), f->CircBalanceBar));
  else
    f->Label46->SetCaption(Format("%s: %d", Interface(69).c_str(), f->CircBalanceBar->Position() - 1));
}

void UpdateParamLabels() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  std::string amountPrefix, cellSuffix;
  // With the smart option on, the amount and the cell size are shown as ranges over 2^nest levels.
  // For example, nest 2, amount 100 and cell 20 show "25 - 100" and "20 - 80".
  if (f->SWSmart->IsOn()) {
    const double n = std::pow(2.0, f->NestBar->Position());
    amountPrefix = Format("%d - ", int(Round(f->AmountBar->Position() / n)));
    cellSuffix = Format(" - %d", int(Round(f->CellsizeBar->Position() * n)));
  }
  const std::string mm = f->SWSaveStone->IsOn() ? " mm" : "";

  f->QLbl->SetCaption(BarLabel(Interface(117), f->QBar));
  f->DistLbl->SetCaption(BarLabel(Interactive(44), f->DistBar));
  f->AmountLbl->SetCaption(Format("%s: %s%d", Interface(67).c_str(), amountPrefix.c_str(), f->AmountBar->Position()));
  f->CellsizeLbl->SetCaption(
      Format("%s: %d%s%s", Interface(100).c_str(), f->CellsizeBar->Position(), cellSuffix.c_str(), mm.c_str()));
  f->Label51->SetCaption(Format("%s: %3.2f", Interactive(51).c_str(), f->MultBar->Position() / 50.0));
  // The row count follows the cell count, the source aspect and the cell shape: 40 columns, aspect
  // 0.75 and shape 1 give 30 rows, 1200 cells.
  const int64_t rows = Round(double(XCells) * SourceAspect * CellShape);
  f->Label15->SetCaption(Format("%s: %d x %d = %lld", Interface(51).c_str(), XCells, int(rows),
                                static_cast<long long>(XCells * rows)));
  f->CBColorize->SetCaption(PercentLabel(Interface(15), f->ColBar->Position()));
  // The pre-blur label shows position * 10 - 10, so position 1 reads 0 %.
  f->Label89->SetCaption(PercentLabel(Interface(80), f->PreBlurBar->Position() * 10 - 10));
  f->CBBlend->SetCaption(PercentLabel(Interface(13), f->BlendBar->Position()));
  f->Label92->SetCaption(PercentLabel(Interface(80), f->BlurBar->Position()));
  f->FlipLbl->SetCaption(PercentLabel(Interactive(63), f->FlipBar->Position() * 5));
  f->Label1->SetCaption(BarLabel(Interactive(45), f->ShadeDepthBar));
  f->Label2->SetCaption(BarLabel(Interface(156), f->ShadeSizeBar));
  f->PenLbl->SetCaption(BarLabel(Interface(113), f->PenWidthBar));
  f->AngLbl1->SetCaption(BarLabel(Interactive(41), f->AngBar1));
  f->AngLbl2->SetCaption(BarLabel(Interactive(42), f->AngBar2));
  f->AngLbl3->SetCaption(PercentLabel(Interactive(43), f->AngBar3->Position()));
  const int32_t zoomMax = f->TextZoomBar->Max();
  f->TxtSizeLbl->SetCaption(Format("%s: %2.1f x", Interface(173).c_str(),
                                   zoomMax != 0 ? double(f->TextZoomBar->Position()) / zoomMax : 0.0));
  f->TxtTransLbl->SetCaption(BarLabel(Interactive(50), f->TransBar3));
  f->RandomLbl->SetCaption(BarLabel(Interactive(24), f->RandomBar));
  f->AmountRLbl->SetCaption(BarLabel(Interface(68), f->DensityBar));
  f->Label5->SetCaption(Format("%s: %d MB", Interface(71).c_str(), f->SuperSizeBar->Position()));
  f->NestLbl->SetCaption(BarLabel(Interactive(52), f->NestBar));
  f->NestLbl2->SetCaption(BarLabel(Interactive(52), f->NestBar2));
  f->AccuLbl->SetCaption(BarLabel(Interactive(53), f->AccuBar));
  f->FuzzyLbl->SetCaption(BarLabel(Interactive(56), f->FuzzyBar));
  f->ChromaLbl1->SetCaption(BarLabel(Interactive(22), f->LumBar));
  f->ChromaLbl2->SetCaption(BarLabel(Interface(65), f->SatBar));
  f->ChromaLbl4->SetCaption(BarLabel(Interactive(34), f->HueBar));
  f->ChromaLbl5->SetCaption(BarLabel(Interactive(33), f->TolBar));
  f->ChromaLbl3->SetCaption(BarLabel(Interactive(27), f->FthrBar));
}

// ---- Shape example -----------------------------------------------------------------------------------

void DrawShapePreview() { DrawShapePreview(TShapePreviewStyle{}); }

// The cell shape is read from the shape bar here, so later code sees the new value. For example,
// shape 0.5 sets the shift limit to max(3, 12) = 12. The long side of a cell is scaled from the
// base size.
void DrawShapePreview(const TShapePreviewStyle& style) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  CellShape = f->ShapeBar->Position() / 100.0f;
  f->ShapeLbl->SetCaption(Format("%4.2f", double(CellShape)));
  if (style.Shifted) f->ShiftBar->SetMax(int32_t(Round(std::max(6.0 * CellShape, 6.0 / CellShape))));

  const int32_t base = style.Base;
  const bool wide = CellShape > 1;
  const int32_t cw = wide ? int32_t(Round(base * double(CellShape))) : base;
  const int32_t ch = wide ? base : int32_t(Round(base / double(CellShape)));
  const int32_t shift = style.Shifted ? f->ShiftBar->Position() : 0;
  const TColor32 pen = WinColorToColor32(0x505050);
  const TColor32 light = WinColorToColor32(0xDCDCDC), dark = WinColorToColor32(0xC8C8C8);

  TBitmap32 bmp(style.Size, style.Size, clWhite32);
  // Columns shrink and rows grow with the shape. Both loops include the count, and each cell
  // starts one cell earlier, so the grid also covers the top and left edges.
  const int32_t columns = int32_t(Round(style.Columns / CellShape)), rows = int32_t(Round(8.0 * CellShape));
  for (int32_t i = 0; i <= columns; ++i) {
    for (int32_t j = 0; j <= rows; ++j) {
      // Wide cells shift odd rows sideways and tall cells shift odd columns downwards. The extra
      // pixel on each rectangle makes neighbouring frames overlap.
      const int32_t xs = (wide && j % 2 == 1) ? shift : 0;
      const int32_t ys = (!wide && i % 2 == 1) ? shift : 0;
      const TRect r{(i - 1) * cw + xs, (j - 1) * ch + ys, i * cw + xs + 1, j * ch + ys + 1};
      bmp.FillRect(r, (i + j) % 2 == 1 ? dark : light);
      bmp.FrameRect(r, pen);
    }
  }
  f->ShapeImg->Picture = std::move(bmp);
  f->ShapeImg->Update();
}

// ---- Chroma-key examples -----------------------------------------------------------------------------

void ShowChromaKeyPatch() {
  // Sets the hue, saturation and lightness bars from the key colour's HSL values.
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  float h = 0, s = 0, l = 0;
  ColorMath::RGBToHSL(WinColorToColor32(f->ChromaKey->BrushColor()), h, s, l);
  f->HueBar->SetPosition(int32_t(Round(h * 360.0f)));
  f->SatBar->SetPosition(int32_t(Round(s * 98.0f)));
  f->LumBar->SetPosition(int32_t(Round(l * 102.0f)));
  // Gray follows the colour having no saturation: a red key (hue 0) is a colour, not gray.
  f->CBGray->SetChecked(s == 0.0f);
  // A black key switches to the inverted key and sets the lightness bar to 98.
  f->CBSwap->SetChecked(l == 0.0f);
  if (l == 0.0f) f->LumBar->SetPosition(98);
}

// All fractions are taken against each bar's maximum, with the tolerance divided by 3 as in the
// key settings. Both view sizes are kept at least 1 so the per-pixel divisions stay defined.
void UpdateChromaKeyViews() {
  TMainFormBase* f = Form1;
  if (f == nullptr || ChromaViewsBusy) return;
  ChromaViewsBusy = true;
  ScopeExit release([] { ChromaViewsBusy = false; });

  auto fraction = [](const TScrollBar* b) { return b->Max() != 0 ? float(b->Position()) / float(b->Max()) : 0.0f; };
  const float h = fraction(f->HueBar), s = fraction(f->SatBar), l = fraction(f->LumBar);
  const float t = fraction(f->TolBar) / 3.0f;
  int32_t w = 0, hh = 0;
  ViewClientSize(f->HueSat32, w, hh);
  w = std::max(w, 1);
  hh = std::max(hh, 1);
  const float W = float(w), H = float(hh);

  if (f->CBGray->Checked()) {
    TBitmap32 ramp(w, hh, clBlack32);
    const bool swap = f->CBSwap->Checked();
    for (int32_t x = 0; x < w; ++x) {
      // Without swap, the ramp runs from 255 at the left to about l * 255 at the right. With swap,
      // it runs from 0 to about (1 - l) * 255.
      const float share = float(x) / W * (1.0f - l);
      const uint8_t v = uint8_t(std::clamp<int64_t>(Round((swap ? share : 1.0f - share) * 255.0f), 0, 255));
      for (int32_t y = 0; y < hh; ++y) ramp.SetPixel(x, y, ColorMath::Gray32(v));
    }
    f->HueSat32->Picture = std::move(ramp);
    f->HueSat32->Update();
    f->SatLum32->SetVisible(false);
  } else {
    TBitmap32 hueSat(w, hh), satLum(w, hh);
    for (int32_t y = 0; y < hh; ++y) {
      TColor32* a = hueSat.ScanLine(y);
      TColor32* b = satLum.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        // The hue spans the tolerance across the width: h + t / 2 at the left, h at the middle and
        // about h - t / 2 at the right.
        const float hue = h + t * (W / 2.0f - float(x)) / W;
        // The upper view drops saturation from 1 at the top to s at the bottom at lightness 0.5.
        // The lower view raises lightness from 0 to l at full saturation.
        a[x] = WinColorToColor32(Support::HSLToColor(hue, 1.0f - (1.0f - s) * float(y) / H, 0.5f));
        b[x] = WinColorToColor32(Support::HSLToColor(hue, 1.0f, l * float(y) / H));
      }
    }
    f->HueSat32->Picture = std::move(hueSat);
    f->SatLum32->Picture = std::move(satLum);
    f->HueSat32->Update();
    f->SatLum32->Update();
    f->SatLum32->SetVisible(true);
  }
  if (f->CBChroma->Checked()) ShowChromaKeyMask();
}

// Builds the key mask on a copy of the sample picture, the same way the tile mask is built. Does
// nothing without a sample picture.
void ShowChromaKeyMask() {
  TMainFormBase* f = Form1;
  if (f == nullptr || ChromaBitmap.Empty()) return;
  const TBitmap32 tile = ChromaBitmap;
  TBitmap32 mask(tile.Width(), tile.Height(), clTransparent32);
  if (f->CBSwap->Checked())
    BuildInvertedChromaKeyMask(tile, mask);
  else
    BuildChromaKeyMask(tile, mask);
  for (int32_t y = 0; y < mask.Height(); ++y) {
    TColor32* p = mask.ScanLine(y);
    // Flipping every bit turns colour and alpha alike, so the marked white pixels end dark with no
    // alpha.
    for (int32_t x = 0; x < mask.Width(); ++x) p[x] = ~p[x];  // all four channels
  }
  TBitmap32& picture = f->ChromaImg->Picture;
  // An empty example view first takes the sample, and the mask is resampled to the view's size, so
  // mask and picture line up pixel for pixel.
  if (picture.Empty()) picture = tile;
  if (mask.Width() != picture.Width() || mask.Height() != picture.Height())
    mask = Bitmap32Ops::Resample(mask, picture.Width(), picture.Height(), TResamplerKind::Nearest);
  Bitmap32Ops::IntensityToAlpha(picture, mask);
  f->ChromaImg->UseAlpha = true;
  f->ChromaImg->Update();
}

// A missing file gets a warning and nothing else. A missing callback or a thrown exception counts
// as not opened; the exception is logged.
void OpenManual(const std::string& manual, const std::function<bool(const std::string&)>& open) {
  if (!FileExists(manual)) {
    MessageDlg(Interactive(166) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  bool opened = false;
  try {
    opened = open && open(manual);
  } catch (const std::exception& e) {
    AddLogLine(std::string("OpenManual: ") + e.what());
  }
  if (opened) return;
  // The file is there: asking to reinstall would not help; a program to open PDF files would.
  AddLogLine("OpenManual: no program opened " + manual);
  MessageDlg("No program to open the Manual (a PDF file) was found.   \rThe Manual is here: " + manual + "   ",
             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

}  // namespace Functions
