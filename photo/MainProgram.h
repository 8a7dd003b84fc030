// The main window of VantrellZel: the parameter store of TMainFormBase plus the program's own
// handlers (added by the modules that own them) and its Qt window.
#pragma once
#include <memory>

#include "foundation/MainFormBase.h"
#include "platform/Dialogs.h"

class QMainWindow;

class TForm1 : public TMainFormBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups, status bar and the running one-second timer,
  // every widget named after its control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const { return window_.get(); }

  // ---- Picture, view and menu handlers (MainProgram_Handlers.cpp) ----
  // Sets the click, change and mouse handlers of the controls below (and the recent-source hook of
  // FileIO). The window's constructor calls it; calling it again changes nothing.
  void BindViewAndMenuHandlers();

  // Loads SourceFileName and brings the preview, thumbnail, result and example views to it. A picture
  // that is refused (unreadable, too large, under 16 pixels) changes nothing and answers false. A file
  // already decoded by OpenNewSourceFile or SourceChange is not decoded again.
  bool LoadSourcePicture();
  void OpenNewSourceFile(TObject* Sender);
  // A recent-source menu item (made by FileIO) was chosen.
  void SourceChange(TObject* Sender);
  void SelectSinglePicture(TObject* Sender);
  // The preview's crop selection and the circles' centre; X, Y in preview picture pixels.
  void PreViewerMouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerMouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerSelectionChanging(TObject* Sender);
  // Dragging the result view (and the example views ViewL32, ViewR32, ViewB32); X, Y in view pixels.
  void Viewer32MouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void Viewer32MouseMove(TObject* Sender, int32_t X, int32_t Y);
  void Viewer32MouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  // ZoomBtn0 (fit), ZoomBtn1 (100 %), ZoomBtn2 (200 %) and ZoomBar.
  void Viewer32Zoom(TObject* Sender);
  void ShowEditor(TObject* Sender);
  // File > Save mosaic and File > Save smart mask.
  void SaveAnything(TObject* Sender);
  void PrintMosaic(TObject* Sender);
  void ShowAboutUs(TObject* Sender);
  void OpenManual(TObject* Sender);
  void ShowOnlineHelp(TObject* Sender);
  void ShowUpdateForm(TObject* Sender);
  // The four Folders menu items.
  void OpenFolderExplorer(TObject* Sender);
  // Help on a group box: X, Y relative to the box (its caption line is Y < 20).
  void GroupBoxMouseDown(TObject* Sender, int32_t X, int32_t Y);
  void GroupBoxMouseMove(TObject* Sender, int32_t X, int32_t Y);
  // Help on the buttons TabHelpBtn and EditHelpBtn.
  void GroupButtonMouseDown(TObject* Sender);
  // The "?" menu.
  void QuestionMarkhelp(TObject* Sender);

  struct TMousePoint {
    int32_t X = 0, Y = 0;
  };
  bool MouseDragging = false;  // a left-button drag is under way in a view
  bool CropDown = false;       // the last press in the preview fell inside the crop selection
  int32_t offX = 0, offY = 0;  // the result view's offsets at the end of a drag
  TMousePoint OldMousePos;     // last mouse position of a drag (view pixels)
  TMousePoint EditPos;         // the result view's offsets when the drag began
  // The picture dialogs; they open where the last picture was chosen.
  TFileDialogRequest OpenSourceDlg, OpenSingleDlg;

  // ---- Run dispatch and parameter handlers (MainProgram_Dispatch.cpp, MainProgram_Params.cpp) ----
  // Start: the checks, the progress window, the engines in their order and the clean-up.
  void StartMosaicCreation();
  // A run is under way: Start and the controls the run reads stay disabled until it ends.
  bool RunActive() const { return runActive_; }
  // Asks a running mosaic to stop (clears bgo, hides the progress window); call it before the window
  // closes. True when a run was under way.
  bool StopRunningRun();
  void ParamChange(TObject* Sender);
  void CircParamChange(TObject* Sender);
  void SmartBarChange();
  void ActivateSmartGrid();
  void GenerateSmartGrid();
  void SWSmartChangeState(TObject* Sender);
  void SWVantrellSingleDoubleState();
  void MethodComboChange();
  void MosaSizeChange();
  void SelectPattern(TObject* Sender);
  void ShapeBarChange();
  void ShapePatternReset();
  void ShowColorizeBlend(TObject* Sender);
  void ChangeBrtCtrSat();
  void ResetBSCAndCrop();
  void PaperSizeComboChange();
  void ApplyFinetune(TObject* Sender);
  void XMLActions(TObject* Sender);
  // Tells the user that a feature of a module still to come is not available (what: its name).
  void ShowNotAvailable(const std::string& what) const;

  int32_t LastCellCount = 0;     // XCells x YCells of the last run
  bool ParamChangeBusy = false;  // ParamChange is running; a nested call does nothing

 private:
  void WireRunHandlers();
  bool runActive_ = false;
  void ArrangeWindow();
  std::unique_ptr<QMainWindow> window_;
};

// The running main window as the photo program's own class (Form1 is always a TForm1 here).
TForm1* MainForm1();

namespace MainProgram {

// The program's title in the window caption, before " - " and the source picture's name.
extern const char* const ProgramTitle;
// The maker's online help page.
extern const char* const OnlineHelpAddress;
// Opens a file or folder with the desktop's own handler (a folder window, the PDF viewer); false when
// nothing could open it. Replaceable, so tests record instead of opening.
extern std::function<bool(const std::string& path)> OpenLocalPath;
// Opens a web address in the desktop's browser; replaceable as OpenLocalPath.
extern std::function<bool(const std::string& address)> OpenWebAddress;

}  // namespace MainProgram
