// The video main window's handlers of views, menus, status bar and the video-only controls.
#include <QMainWindow>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

#include "engines/CellEditor.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/MainProgram.h"

#include <initializer_list>
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoCellEditor.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoInput.h"


namespace {

using Support::AddLogLine;

// MuteSound shows kMutedImage while SoundMuted is set and kSoundImage otherwise.
constexpr int32_t kMutedImage = 29, kSoundImage = 28;  // MuteImg's pictures in the image list

}  // namespace

// ---- Wiring ----

void TForm1::BindWindowHandlers() {
  PreViewer->SelectionEnabled = true;
  // CropDown is true only when the press lands inside an existing selection. PreViewerMouseUp then
  // leaves the status text alone and clears the flag.
  PreViewer->OnMouseDown = [this](TObject*, int32_t x, int32_t y, int32_t) {
    // A press inside the selection moves it; the release then keeps the crop text.
    CropDown = PreViewer->HasSelection() && PreViewer->Selection.Contains(x, y);
  };
  // The event passes (x, y, button), but PreViewerMouseUp takes (button, x, y), so the lambda
  // reorders the arguments.
  PreViewer->OnMouseUp = [this](TObject* s, int32_t x, int32_t y, int32_t button) { PreViewerMouseUp(s, button, x, y); };
  PreViewer->OnSelectionChanging = [this](TObject* s) { PreViewerSelectionChanging(s); };

  BindResultHandlers();


  // Both swatches share one handler; ColorShapeMouseUp ignores any other sender.
  for (TShape* swatch : {BackShape, GridShpe2}) swatch->OnMouseUp = [this](TObject* s) { ColorShapeMouseUp(s); };
  Savepath1->OnClick = [this](TObject* s) { ManageMoviePaths(s); };
  // FileIO's hooks carry no window. They reach it through VideoForm1 and do nothing when that is
  // not a TForm1.
  FileIO::OnManageMoviePaths = [](TObject* s) {
    if (auto* f = dynamic_cast<TForm1*>(VideoForm1)) f->ManageMoviePaths(s);
  };
  MosBar->OnChange = [this](TObject* s) { MosaSizeChange(s); };
  const TNotifyEvent movieRange = [this](TObject* s) { MovieManagement(s); };
  // The chained assignment gives all three bars the same handler, which only rewrites the movie
  // range labels.
  SensBar->OnChange = MovieCountBar->OnChange = FirstFrameBar->OnChange = movieRange;
  MuteImg->OnClick = [this](TObject* s) { MuteSound(s); };
  FileIO::OnMuteSound = [](TObject* s) {
    if (auto* f = dynamic_cast<TForm1*>(VideoForm1)) f->MuteSound(s);
  };
  EditBtn->OnClick = [this](TObject* s) { ShowEditor(s); };
  Savemosaic1->OnClick = [this](TObject* s) { SaveAnything(s); };
  SaveMaskBtn->OnClick = [this](TObject* s) { SaveTheSmartMask(s); };
  SecTimer->OnTimer = [this](TObject* s) { SetDateTime(s); };
  // Both spin edits share SetManualSize, which does nothing unless RBManSize is checked.
  ManX->OnChange = ManY->OnChange = [this](TObject* s) { SetManualSize(s); };
  ShapeBar->OnChange = [this](TObject* s) { ShapeBarChange(s); };
  ShapeImg->OnDblClick = [this](TObject* s) { ShapeBarChange(s); };
  const TNotifyEvent colourBlend = [this](TObject* s) { ShowColorizeBlend(s); };
  // ZoomBar3 shares this handler, but ShowColorizeBlend gives it its own branch and skips the
  // blend previews.
  for (TScrollBar* bar : {ZoomBar3, BlendBar, BlurBar, ColBar, PreBlurBar}) bar->OnChange = colourBlend;
  for (TCheckBox* box : {CBBlendToOrig, CBBlend, CBColorize, CBUseLum}) box->OnClick = colourBlend;
  ShowTypeCombo->OnChange = [this](TObject* s) { ShowMovieType(s); };
  TestBar->OnChange = [this](TObject* s) { TestBarChange(s); };
  TestView->OnImageSelect = [this](TObject* s, int32_t index) { TestViewImageSelect(s, index); };
  BindHelpHandlers();
  BindMenuHandlers();
}

// ---- Language ----

void TForm1::CaptionsFromHints() {
  // The texts name these two by their hint only; without it they would stand there unnamed.
  for (TControl* c : std::initializer_list<TControl*>{SWKeep, CBUseLum}) c->SetCaption(c->Hint());
}

void TForm1::RefreshComputedLabels() {
  CaptionsFromHints();
  // The captions just written replace the labels that show values; write those again.
  if (!FormReady) return;
  // Until FormCreate sets FormReady, only the hint captions are written; the value labels wait for
  // the first full start.
  VideoFunctions::UpdateParamLabels();
  VideoFunctions::DrawShapePreview();
  VideoFunctions::CalculateAndShowSize();
  // MosBar is passed only as a sender, which MosaSizeChange ignores; the call rewrites the tile
  // labels in the new language.
  MosaSizeChange(MosBar);
  MovieMosaic::ShowMovieRangeLabels();
  Animations::ShowEstimatedVideoSize();
  // Runs last, so labels written by other modules replace anything written above.
  if (OnTextsChanged) OnTextsChanged(this);
}

// ---- Preview: crop selection ----

void TForm1::PreViewerMouseUp(TObject*, int32_t, int32_t, int32_t) {
  // The crop is applied first, so the pattern layer, the mosaic geometry and the size shown all
  // use the cropped source.
  VideoFunctions::ApplySourceCrop();
  VideoFunctions::DrawPatternPreviewLayer();
  VideoEngine::SetMosaicGeometry();
  VideoFunctions::CalculateAndShowSize();
  // A plain release (not a move of the selection) puts a leading space and Interactive text 330
  // into status panel 2.
  if (!CropDown) {
    std::string text(1, ' ');
    text += Interactive(330);
    StatusBar->SetPanelText(2, text);
  }
  // Cleared so that the next release counts as plain unless its own press lands inside the
  // selection.
  CropDown = false;
}

void TForm1::PreViewerSelectionChanging(TObject*) {
  const TRect& s = PreViewer->Selection;
  const float W = float(SourceBitmap.Width()), H = float(SourceBitmap.Height());
  // An empty source picture would divide by zero below.
  if (W <= 0 || H <= 0) return;
  const float a = float(s.Width()) / W, b = float(s.Height()) / H;
  // SourceAspect is the selected height over width in pixels. For an 800x600 source and a 400x150
  // selection, a = 0.5 and b = 0.25, so 0.25·600 / (0.5·800) = 0.375. A zero-width selection falls
  // back to the whole picture's 600/800 = 0.75.
  SourceAspect = a > 0 ? float(double(b) * H / (double(a) * W)) : H / W;
  StatusBar->SetPanelText(2, Format(" %s: %dx%d", Interactive(331).c_str(), int(Round(double(a) * W)),
                                    int(Round(double(b) * H))));
  // Rows follow from the columns and the aspect: 40 columns at 0.375 give 15 rows, and the label
  // reads "40 x 15 = 600".
  const int32_t r = int32_t(Round(double(XCells) * SourceAspect));
  Label15->SetCaption(Format("%s: %d x %d = %d", Interactive(326).c_str(), int(XCells), int(r), int(r * XCells)));
}

// ---- Colour swatches, keys ----

void TForm1::ColorShapeMouseUp(TObject* Sender) {
  auto* swatch = dynamic_cast<TShape*>(Sender);
  if (swatch == nullptr || (swatch != BackShape && swatch != GridShpe2)) return;
  // The swatch holds a window colour (red in the low byte); the dialog speaks 0xRRGGBB.
  uint32_t colour = WinColorToColor32(swatch->BrushColor()) & 0xFFFFFFu;
  // A cancelled dialog leaves the swatch unchanged; the chosen colour is stored back fully opaque.
  if (!ColorDialog(colour)) return;
  swatch->SetBrushColor(Color32ToWinColor(0xFF000000u | colour));
}

// Every key sets the selection aspect again. With Ctrl held and a 1280x720 output, it becomes
// 720/1280 = 0.5625; otherwise it is -1.
void TForm1::FormKeyDown(TObject*, int32_t Key, uint32_t Shift) {
  // SetDateTime clears the flag again on a tick whose second is divisible by three.
  if (Key == VirtualKeyEscape) EscapePressed = true;
  // With Ctrl held a crop selection keeps the output video's shape.
  if ((Shift & ssCtrl) != 0 && vidw > 0)
    PreViewer->SelectionAspect = double(vidh) / double(vidw);
  else
    PreViewer->SelectionAspect = -1;
}

// ---- Projects, cells, movie ranges, sound ----

void TForm1::ManageMoviePaths(TObject* Sender) {
  // Savepath1 passes 0 to LoadOrSaveMoviePath; the list items pass their position counted from 1.
  if (Sender == Savepath1) {
    FileIO::LoadOrSaveMoviePath(0);
    return;
  }
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr || RunInputsLocked) return;  // a run reads the camera path
  // CameraPath::mfr being 0 is taken to mean that no movie is open.
  if (CameraPath::mfr == 0) {
    // A camera path belongs to a movie: opening one starts its path afresh.
    MessageDlg("Please open a movie first: a camera path is loaded for the opened movie.   ",
               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (item->Name == FileIO::MoviePathBrowseItem) {
    TFileDialogRequest dlg;
    dlg.title = "Open file";
    dlg.filter = "Vantrell path files (*.pth)|*.pth|All files (*.*)|*.*";
    dlg.initialDir = PrjPath;
    if (!PromptForFile(dlg) || dlg.fileName.empty()) return;
    // If reading fails, PathFileName keeps its previous value and the path is not redrawn.
    if (!CameraPath::ReadMoviePath(dlg.fileName)) {
      MessageDlg("The movie path could not be read:   \r" + dlg.fileName + "   ", TMsgDlgType::mtWarning,
                 {TMsgDlgBtn::mbOK});
      return;
    }
    CameraPath::PathFileName = dlg.fileName;
    CameraPath::RedrawPath();
    return;
  }
  const auto& items = Openmoviepath1->Items;
  const auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return;
  // The item's position plus one, capped at 255 to fit uint8_t; the third item passes 3.
  FileIO::LoadOrSaveMoviePath(uint8_t(std::min<ptrdiff_t>(at - items.begin() + 1, 255)));
  item->SetChecked(true);
}

void TForm1::MosaSizeChange(TObject*) {
  // Tiles are square. The counts use integer division: a 640x480 preview with 24-pixel tiles gives
  // "26 x 20 (=520)". A position of 0 gives 0 cells rather than a division by zero.
  SelfTileWidth = SelfTileHeight = MosBar->Position();
  SelfTileCols = SelfTileWidth > 0 ? PreviewWidth / SelfTileWidth : 0;
  SelfTileRows = SelfTileHeight > 0 ? PreviewHeight / SelfTileHeight : 0;
  MosSizeLbl->SetCaption(Format("%s: %d", Interactive(317).c_str(), int(SelfTileWidth)));
  MosNumberLbl->SetCaption(
      Format("%d x %d (=%d)", int(SelfTileCols), int(SelfTileRows), int(SelfTileCols * SelfTileRows)));
}

void TForm1::MovieManagement(TObject*) { MovieMosaic::ShowMovieRangeLabels(); }

void TForm1::MuteSound(TObject*) {
  SoundMuted = !SoundMuted;
  MuteImg->SetImageIndex(SoundMuted ? kMutedImage : kSoundImage);
  // An existing input player takes the new state at once.
  if (VideoInput::FFPlayer) VideoInput::FFPlayer->SoundMuted = SoundMuted;
}

// ---- Editor, saving ----

void TForm1::ShowEditor(TObject*) {
  if (!CellEditReady) return;  // no mosaic's layout to edit
  // Toggles the panel. Closing it also hides EditPosImg; opening it redraws the frame of the
  // edited cell.
  const bool open = !EditPanel->Visible();
  EditPanel->SetVisible(open);
  if (open) VideoCellEditor::DrawEditCellFrame();
  else EditPosImg->SetVisible(false);
}

void TForm1::SaveAnything(TObject*) { VideoFunctions::SaveMosaicImageAs(); }

void TForm1::SaveTheSmartMask(TObject*) {
  if (Functions::DensityMaskPicture().Empty()) return;
  TFileDialogRequest& dialog = Functions::SaveMosaicDlg;
  dialog.save = true;
  dialog.initialDir = SavPath;
  dialog.filter = "JPEG Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png";
  dialog.defaultExt = "jpg";
  // The dialog object is shared with mosaic saving, so it keeps its last filter; an index outside
  // 1..3 falls back to JPEG.
  if (dialog.filterIndex < 1 || dialog.filterIndex > 3) dialog.filterIndex = 1;
  if (PromptForFile(dialog)) Functions::SaveSmartMaskImage();
}

// ---- Status bar, output size, shape, colour page ----

void TForm1::SetDateTime(TObject*) {
  const std::string now = FormatDateTime(" d mmmm yyy   hh:mm", Now());
  StatusBar->SetPanelText(6, now);
  // The panel width is 5.75 per character: a 20-character date gives 115.
  StatusBar->SetPanelWidth(6, int32_t(Round(double(QString::fromStdString(now).size()) * 5.75)));
  // An Escape is a request of the moment: a loop that has not seen it within seconds never will.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDateTime(Now(), year, month, day, hour, minute, second, msec);
  // An Escape stays set only until a tick falls on second 0, 3, 6 and so on.
  if (second % 3 == 0) EscapePressed = false;
  const int32_t inUse = Support::MemoryInUseMB();  // refreshes PhysicalMemoryMB
  StatusBar->SetPanelText(0, Format(" %d / %d MB", int(inUse), int(PhysicalMemoryMB)));
  // Polling here re-enables the run commands once an encoder task has ended, without a separate
  // notification.
  UpdateRunCommands();
  ProcessMessages();
}

void TForm1::SetManualSize(TObject*) {
  if (!RBManSize->Checked()) return;
  SetOutputSize(ManX->Value(), ManY->Value());
  Animations::ShowVideoCropSelection();
  Animations::ShowEstimatedVideoSize();
  VideoFunctions::DrawPatternPreviewLayer();
  VideoEngine::SetMosaicGeometry();
  VideoFunctions::CalculateAndShowSize();
}

void TForm1::ShapeBarChange(TObject* Sender) {
  // Sent by a double-click on ShapeImg.
  if (Sender == ShapeImg) ShapeBar->SetPosition(100);  // square cells
  VideoFunctions::DrawShapePreview();
  VideoEngine::SetMosaicGeometry();
  VideoFunctions::CalculateAndShowSize();
  VideoFunctions::DrawPatternPreviewLayer();
  // Set on every call, even when the shape did not actually change.
  SizeChangedSinceMosaic = true;
}

void TForm1::ShowColorizeBlend(TObject* Sender) {
  VideoFunctions::UpdateParamLabels();
  // Labels are refreshed in every case; the zoom bar then only zooms the three views.
  if (Sender == ZoomBar3) {
    for (TImageView* view : {ViewL32, ViewR32, ViewB32}) view->SetZoom(ZoomBar3->Position());
    return;
  }
  VideoFunctions::UpdateBlendPreviews();
}

// ---- Movie view, test run ----

void TForm1::ShowMovieType(TObject*) {
  // Index 1 shows the path and 2 the movie; any other index hides both.
  PathImg->SetVisible(ShowTypeCombo->ItemIndex() == 1);
  Movie32->SetVisible(ShowTypeCombo->ItemIndex() == 2);
}

// The bar and the view mirror each other's index in both directions.
void TForm1::TestBarChange(TObject*) { TestView->SetItemIndex(TestBar->Position()); }

void TForm1::TestViewImageSelect(TObject*, int32_t index) { TestBar->SetPosition(index); }

// ---- Style ----

void TForm1::TakeStyleColours() { StyleTextColour = Styles::TextColour(); }

