// The main window's handlers of the source picture, the recent sources, the single-cell picture, the
// preview's crop, the cell-editor toggle, saving, printing and the web update.
#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "engines/CellEditor.h"
#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/SuperMosaic.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "foundation/PrintOptions.h"
#include "foundation/UpdateForm.h"
#include "photo/Projects.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"

const char* const MainProgram::ProgramTitle = "Vantrell Zel";

namespace {

using Support::AddLogLine;
using Support::ScaleForDPI;

constexpr const char* kPictureFilter =
    "Pictures (*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff)|*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff|"
    "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png|Bitmap (*.bmp)|*.bmp|TIFF (*.tif;*.tiff)|*.tif;*.tiff";
constexpr const char* kSaveFilter =
    "JPEG Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png";

// A source picture that has been decoded and accepted but not yet shown. OpenNewSourceFile and
// SourceChange decode the chosen file once, before anything changes; LoadSourcePicture then takes the
// picture from here instead of reading the file again. It lives only for one handler call.
struct TDecodedSource {
  std::string FileName;
  TBitmap32 Picture;
  bool HasAlpha = false;
  bool Valid = false;
};
TDecodedSource DecodedSource;

void DropDecodedSource() { DecodedSource = TDecodedSource{}; }

}  // namespace

void MainProgram::ResetState() { DropDecodedSource(); }

namespace {

// Tells the user why a chosen picture was refused. The size warning of a too large picture has
// already been shown by LoadPictureChecked.
void ReportRefusedPicture(const std::string& fileName, const TBitmap32& leftOver) {
  if (!leftOver.Empty()) {
    MessageDlg("The picture is too small to use (at least 16 x 16 pixels are needed):   \r" + fileName + "   ",
               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  int32_t w = 0, h = 0;
  if (Pictures::ReadPictureSize(fileName, w, h) && Round(double(w) * 4 / 1000 * h / 1024) > 100) return;
  MessageDlg("The picture could not be read:   \r" + fileName + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

// Decodes the file into DecodedSource unless it is there already. A refused picture changes nothing.
bool DecodeSource(const std::string& fileName, bool report) {
  if (DecodedSource.Valid && DecodedSource.FileName == fileName) return true;
  TBitmap32 picture;
  bool alpha = false;
  if (!Support::LoadPictureChecked(fileName, picture, &alpha)) {
    if (report) ReportRefusedPicture(fileName, picture);
    return false;
  }
  // Refused here, with the size message, rather than failing later when Start allocates the mosaic.
  if (!Support::SourceSidesFit(picture.Width(), picture.Height(), fileName)) return false;
  DecodedSource.FileName = fileName;
  DecodedSource.Picture = std::move(picture);
  DecodedSource.HasAlpha = alpha;
  DecodedSource.Valid = true;
  return true;
}

void PreparePictureDialog(TFileDialogRequest& dialog) {
  dialog.save = false;
  dialog.filter = kPictureFilter;
  if (dialog.initialDir.empty()) dialog.initialDir = GetSpecialFolder(TSpecialFolder::MyPictures);
}

}  // namespace

// ---- Wiring ----

void TForm1::BindViewAndMenuHandlers() {
  New1->OnClick = [this](TObject* s) { OpenNewSourceFile(s); };
  FileIO::OnSourceChange = [](TObject* s) {
    if (TForm1* f = MainForm1()) f->SourceChange(s);
  };
  Singlepict1->OnClick = [this](TObject* s) { SelectSinglePicture(s); };
  SingleView->OnDblClick = [this](TObject* s) { SelectSinglePicture(s); };

  PreViewer->SelectionEnabled = true;
  PreViewer->OnMouseDown = [this](TObject* s, int32_t x, int32_t y, int32_t button) { PreViewerMouseDown(s, button, x, y); };
  PreViewer->OnMouseUp = [this](TObject* s, int32_t x, int32_t y, int32_t button) { PreViewerMouseUp(s, button, x, y); };
  PreViewer->OnSelectionChanging = [this](TObject* s) { PreViewerSelectionChanging(s); };

  BindResultHandlers();
  EditBtn->OnClick = [this](TObject* s) { ShowEditor(s); };
  ReplaceOneBtn->OnClick = ReplaceAllBtn->OnClick = ResetEditBtn->OnClick = [this](TObject* s) { ReplaceTiles(s); };
  EditImage->OnMouseMove = [this](TObject* s, int32_t x, int32_t y, int32_t) { EditImageMouseMove(s, x, y); };

  Savemosaic1->OnClick = SaveMaskBtn->OnClick = [this](TObject* s) { SaveAnything(s); };
  Printmosaic1->OnClick = [this](TObject* s) { PrintMosaic(s); };
  UpdateBtn->OnClick = [this](TObject* s) { ShowUpdateForm(s); };

  // The project commands and "I feel lucky" belong to the projects module.
  FileIO::OnProjectOpenOrSave = Projects::ProjectOpenOrSave;
  FileIO::OnDefaultProjectMissing = [] { Projects::LoadProject(2); };
  SaveProject1->OnClick = Resettodefault1->OnClick = Projects::ProjectOpenOrSave;
  LuckyBtn->OnClick = Projects::IFeelLucky;

  BindHelpHandlers();
}

// ---- Source picture ----

bool TForm1::LoadSourcePicture() {
  if (!DecodeSource(SourceFileName, false)) return false;
  TDecodedSource decoded = std::move(DecodedSource);
  DropDecodedSource();
  try {
    SourceBitmap = std::move(decoded.Picture);
    SourceHasAlpha = decoded.HasAlpha;
    Circulars::CircSourceHasAlpha = SourceHasAlpha;

    PreViewer->ClearSelection();
    Support::Bitmap32ToImageEnView(SourceBitmap, *PreViewer);
    Functions::FitPreviewToSource();
    WorkBitmap = SourceBitmap;
    SourceAspect = float(SourceBitmap.Height()) / float(SourceBitmap.Width());
    Functions::ShowSourceThumbnail();

    // The density mask is painted on layer 1 over a copy of the preview.
    Functions::FitDensityMaskToPreview();
    DensMask->CurrentLayer = 1;
    PreViewer->CurrentLayer = 1;
    DensMask->Update();

    SetCaption(std::string(MainProgram::ProgramTitle) + " - " + ExtractFileName(SourceFileName));

    CropRect = TRect{0, 0, PreviewWidth, PreviewHeight};
    if (Functions::ZoomFrameLayer.Valid()) Functions::ZoomFrameLayer->Bitmap.SetSize(PreviewWidth, PreviewHeight);
    Viewer32->Picture = WorkBitmap;
    Viewer32->Update();
    MosaicReady = false;  // the result view now shows the source, not a mosaic
    ClearLastRunResults();

    Functions::UpdateZoomLabel();
    Engine::SetMosaicGeometry();
    Functions::ShowResultViews(0);
    Functions::CalculateAndShowSize();
    Viewer32Zoom(ZoomBtn0);
    Functions::UpdateSourceColourMap();
    MosaSizeChange();
    Functions::DrawPatternPreviewLayer();
    // The split into parts and the size warning follow the new picture's shape at once: Start reads
    // the split as it stands.
    SuperMosaic::CheckSuperMosaic();
    Functions::UpdateSizeWarning();
    return true;
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in LoadSourcePicture: ") + e.what());
    return false;
  }
}

bool TForm1::ShowSourcePicture() {
  ScopeExit drop([] { DropDecodedSource(); });
  return DecodeSource(SourceFileName, true) && LoadSourcePicture();
}

void TForm1::OpenNewSourceFile(TObject*) {
  PreparePictureDialog(OpenSourceDlg);
  if (!PromptForFile(OpenSourceDlg)) return;
  const std::string chosen = OpenSourceDlg.fileName;
  OpenSourceDlg.initialDir = ExtractFileDir(chosen);
  ScopeExit drop([] { DropDecodedSource(); });

  // Decoded and tested first: a refused picture leaves the picture, the recent list and the settings
  // as they were.
  if (!DecodeSource(chosen, true)) return;
  const std::string previous = SourceFileName;
  SourceFileName = chosen;
  // The history chooses the new entry through SourceChange, which shows the picture decoded above.
  FileIO::AddSourceToHistory(chosen);
  if (DecodedSource.Valid && DecodedSource.FileName == chosen) {
    if (LoadSourcePicture())
      SourceLoaded = true;
    else
      SourceFileName = previous;
  }
}

void TForm1::SourceChange(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  const std::vector<TMenuItem*>& items = Open1->Items;
  const auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) return;
  const int32_t index = int32_t(it - items.begin()) + 1;
  if (index > FileIO::SourceCount || size_t(index) >= FileIO::SourceFiles.size()) return;
  const std::string file = FileIO::SourceFiles[size_t(index)];
  ScopeExit drop([] { DropDecodedSource(); });

  if (!DecodeSource(file, true)) {
    if (item->Sync) item->Sync();  // the menu keeps its check mark where it was
    return;
  }
  FileIO::SourceIndex = index;
  for (TMenuItem* other : items) other->SetChecked(other == item);
  SourceFileName = file;
  FileIO::MoveSourceToTop();
  SourceLoaded = LoadSourcePicture();
  SetCaption(std::string(MainProgram::ProgramTitle) + " - " + ExtractFileName(SourceFileName));
}

void TForm1::SelectSinglePicture(TObject*) {
  if (Singlepict1->Checked) {
    Singlepict1->SetChecked(false);
    return;
  }
  PreparePictureDialog(OpenSingleDlg);
  if (!PromptForFile(OpenSingleDlg)) {
    Singlepict1->SetChecked(false);
    return;
  }
  OpenSingleDlg.initialDir = ExtractFileDir(OpenSingleDlg.fileName);
  SWSingleCell->SetEnabled(true);
  Functions::SinglePictureFile = OpenSingleDlg.fileName;
  Singlepict1->SetChecked(true);
  TBitmap32 picture;
  if (!Support::LoadPictureAnySize(Functions::SinglePictureFile, picture))
    AddLogLine("SelectSinglePicture: cannot read " + Functions::SinglePictureFile);
  Support::Bitmap32ToImageEnView(picture, *SingleView, false);
  SingleView->SetVisible(!picture.Empty());  // the left column shows the single-cell picture in use
}

// ---- Preview: crop selection and circle centre ----

void TForm1::PreViewerMouseDown(TObject*, int32_t, int32_t X, int32_t Y) {
  CropDown = true;
  if (PreViewer->HasSelection() && PreViewer->Selection.Contains(X, Y)) return;  // the user moves it
  CropDown = false;
  PreViewer->ClearSelection();
  Functions::ApplySourceCrop();
}

void TForm1::PreViewerSelectionChanging(TObject*) {
  const TRect& s = PreViewer->Selection;
  if (s.Width() > 0)
    SourceAspect = float(s.Height()) / float(s.Width());
  else if (SourceBitmap.Width() > 0)
    SourceAspect = float(SourceBitmap.Height()) / float(SourceBitmap.Width());
  ShowSelectionSize();
  const int32_t rows = int32_t(Round(float(XCells) * SourceAspect * CellShape));
  Label15->SetCaption(
      Format("%s: %d x %d = %d", Interactive(104).c_str(), int(XCells), int(rows), int(XCells * rows)));
}

void TForm1::ShowSelectionSize() {
  const TRect& s = PreViewer->Selection;
  StatusBar->SetPanelText(2, Format(" %s: %dx%d", Interactive(55).c_str(), int(s.Width()), int(s.Height())));
}

void TForm1::PreViewerMouseUp(TObject* Sender, int32_t, int32_t X, int32_t Y) {
  if (RBRectangular->Checked()) {
    Functions::ApplySourceCrop();
    Functions::DrawPatternPreviewLayer();
    Engine::SetMosaicGeometry();
    Functions::CalculateAndShowSize();
  } else if (PreViewer->Picture.Width() > 0 && PreViewer->Picture.Height() > 0) {
    Circulars::CircCenterX = float(X) / float(PreViewer->Picture.Width());
    Circulars::CircCenterY = float(Y) / float(PreViewer->Picture.Height());
    Circulars::PreviewCircularPattern(Sender);
  }
  // A new selection drawn after the press is a crop, not the full picture.
  if (!CropDown && !PreViewer->HasSelection()) {
    std::string text(1, ' ');
    text += Interactive(54);
    StatusBar->SetPanelText(2, text);
  }
  CropDown = false;
}

// ---- Result view: drag and zoom ----

// ---- Cell editor ----

void TForm1::ShowEditor(TObject*) {
  if (!SourceLoaded || !CellEditReady) return;
  Viewer32Zoom(ZoomBtn1);
  // The editor is open while its panel shows.
  const bool open = !EditPanel->Visible();
  EditPanel->SetVisible(open);
  ShowEditButtonCaption();
  if (open)
    Functions::DrawEditCellFrame();
  else
    EditPosImg->SetVisible(false);
}

void TForm1::ShowEditButtonCaption() { EditBtn->SetCaption(EditPanel->Visible() ? Interface(232) : Interface(34)); }

void TForm1::EditImageMouseMove(TObject*, int32_t X, int32_t Y) {
  if (RBRectangular->Checked() && EditImage->MouseShiftState == ssShift) Functions::ShowBestSubstitutes(X, Y);
}

void TForm1::ReplaceTiles(TObject* Sender) {
  // The repaint pumps messages: a second click meanwhile must not start another one.
  static bool busy = false;
  if (busy) return;
  busy = true;
  const bool hourGlass = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (hourGlass) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  ScopeExit release([hourGlass] {
    if (hourGlass) QApplication::restoreOverrideCursor();
    busy = false;
  });
  ProcessMessages();
  if (Sender == ReplaceOneBtn)
    Functions::ReplaceCellTile(1);
  else if (Sender == ReplaceAllBtn)
    Functions::ReplaceCellTile(2);
  else if (Sender == ResetEditBtn)
    Functions::RebuildFromLayout();
}

// ---- File menu ----

void TForm1::SaveAnything(TObject* Sender) {
  if (Sender == Savemosaic1) {
    if (MosaicReady) Functions::SaveMosaicImageAs();
    return;
  }
  if (Sender != SaveMaskBtn || Functions::DensityMaskPicture().Empty()) return;
  TFileDialogRequest& dialog = Functions::SaveMosaicDlg;
  dialog.save = true;
  dialog.initialDir = SavPath;
  dialog.filter = kSaveFilter;
  dialog.defaultExt = "jpg";
  dialog.typeSetsExtension = true;
  if (dialog.filterIndex < 1 || dialog.filterIndex > 3) dialog.filterIndex = 1;
  // The dialog remembers the last mosaic's name: offered here, Enter would write the mask over the
  // mosaic. A mask gets a name of its own that no file has yet; the mosaic's name comes back after.
  const std::string mosaicName = dialog.fileName;
  const char* const exts[] = {".jpg", ".bmp", ".png"};
  const std::string ext = exts[dialog.filterIndex - 1];
  std::string maskName = SavPath + "/SmartMask" + ext;
  for (int n = 2; FileExists(maskName); ++n) maskName = SavPath + "/SmartMask " + std::to_string(n) + ext;
  dialog.fileName = maskName;
  if (PromptForFile(dialog)) Functions::SaveSmartMaskImage();
  dialog.fileName = mosaicName;
}

void TForm1::PrintMosaic(TObject*) {
  if (!MosaicReady || Form2 == nullptr || Form2->Visible()) return;
  Form2->FormInitiate(Viewer32->Picture);
  Form2->Show();
}

// ---- Tools menu ----

void TForm1::ShowUpdateForm(TObject*) { UpdateForm::ShowUpdateWindow(UpdateBtn); }
