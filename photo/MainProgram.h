// The main window of VantrellZel: the parameter store of TMainFormBase plus the program's own
// handlers (added by the modules that own them) and its Qt window. This module also owns the program
// start: the creation and first activation of the window, the tool window of docked control panels,
// the status timer, the value labels and view handlers and leaving the program.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Functions.h"
#include "foundation/MainFormBase.h"
#include "foundation/MainWindowBase.h"
#include "foundation/ProgramStart.h"
#include "photo/Projects.h"
#include "platform/Dialogs.h"

class QMainWindow;
class QObject;

class TForm1 : public TMainFormBase, public Projects::TProjectWindow, public TMainWindowBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups, status bar and the running one-second timer,
  // every widget named after its control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const override { return window_.get(); }

  // ---- Start and first activation ----
  // Derives the folders, makes the work bitmaps, reads the settings, texts and library and brings the
  // window into its first state. Any failure stops it with one error dialog; FormReady stays clear.
  void FormCreate();
  // Runs once, at the first activation of the window.
  void FormActivate();

  // ---- Tool window and status bar ----
  // Docks the control panel of the sender (a command button or menu item) into Form3.
  void ChangeTab(TObject* Sender);
  // Status bar upkeep, every second: date and time, memory, the Escape flag.
  void SetDateTime(TObject* Sender);
  // The width of status panel 1 that leaves the date panel room for its whole text in the bar's
  // font; before the window has widgets, Support::StatusPanelWidth's estimate.
  int32_t FittedStatusPanelWidth() const;
  // Widens status panel i to its whole text in the bar's font (never below its design width) and
  // refits panel 1; nothing before the window has widgets.
  void FitStatusPanelToText(int32_t i) override;

  // ---- Value labels, view menu ----
  // Writes every label that shows a value again, in the current texts, from the state the window
  // holds now; the tool window's caption follows its panel's.
  void RefreshComputedLabels() override;
  void ChangeWinView(TObject* Sender);
  void StyledFormChangeScale(double scale);
  // Takes the colours of the style the program start has just set (FormCreate ran under the system
  // look) and gives the views its face colour.
  void TakeStartStyleColours();
  void TakeStyleColours() override;

  // ---- Leaving, keys, developer tools ----
  // Saves the settings when "Save settings at exit" is on, then ends the process at once (code 0).
  [[noreturn]] void ExitClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // Sees every key pressed while the main window is active; Key is passed on unchanged.
  void FormKeyDown(TObject* Sender, int32_t& Key);
  void StressTest(TObject* Sender);

  static constexpr int32_t VirtualKeyEscape = 27;

  // Which control panel is (or was last) docked in Form3: 0 QualityPanel .. 10 OpenLibPanel.
  uint8_t DockedPanel = 0;
  static constexpr int32_t DockablePanelCount = 11;
  // The panel of a DockedPanel number, and its home page on the hidden page TabControls.
  TPanel* DockablePanel(int32_t number) const;
  TTabSheet* DockablePanelHome(int32_t number) const;
  // The DockedPanel number the sender opens, -1 when none.
  int32_t DockablePanelOf(const TObject* Sender) const;
  // The client size a panel needs in Form3: its widget's preferred size, or its design size (at 96
  // dots per inch, scaled) before there are widgets.
  void DockablePanelSize(int32_t number, int32_t& width, int32_t& height) const;

  // The program's folder as FormCreate derives the paths from it ("": the executable's folder).
  std::string StartFolder;
  // Called with the step number before each step of FormCreate (1..20); a test makes a step fail.
  std::function<void(int32_t step)> StartStepHook;

  // The fixed English text of a failed start.
  static const char* const FatalStartText;

  // ---- Picture, view and menu handlers (MainProgram_Handlers.cpp) ----
  // Sets the click, change and mouse handlers of the controls below (and the recent-source hook of
  // FileIO). The window's constructor calls it; calling it again changes nothing.
  void BindViewAndMenuHandlers();

  // Loads SourceFileName and brings the preview, thumbnail, result and example views to it. A picture
  // that is refused (unreadable, too large, under 16 pixels) changes nothing and answers false. A file
  // already decoded by OpenNewSourceFile or SourceChange is not decoded again.
  bool LoadSourcePicture() override;
  // LoadSourcePicture, telling the user why a picture is refused (naming the file).
  bool ShowSourcePicture();
  void OpenNewSourceFile(TObject* Sender);
  // A recent-source menu item (made by FileIO) was chosen.
  void SourceChange(TObject* Sender);
  void SelectSinglePicture(TObject* Sender);
  // The preview's crop selection and the circles' centre; X, Y in preview picture pixels.
  void PreViewerMouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerMouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerSelectionChanging(TObject* Sender);
  // Status panel 2: the size of the preview's crop selection.
  void ShowSelectionSize();
  void ShowEditor(TObject* Sender);
  // EditBtn's caption: "Stop edit" while the editor is open, "Edit" while it is closed.
  void ShowEditButtonCaption();
  // The substitute grid of the cell editor; X, Y in its picture pixels.
  void EditImageMouseMove(TObject* Sender, int32_t X, int32_t Y);
  // Replace one, Replace all and Reset of the cell editor.
  void ReplaceTiles(TObject* Sender);
  // File > Save mosaic and File > Save smart mask.
  void SaveAnything(TObject* Sender);
  void PrintMosaic(TObject* Sender);
  void ShowUpdateForm(TObject* Sender);

  // The picture dialogs; they open where the last picture was chosen.
  TFileDialogRequest OpenSourceDlg, OpenSingleDlg;

  // ---- Mask, texture, chroma-key and smart-mask handlers (MainProgram_Masks.cpp) ----
  // Sets the handlers of the controls below; the window's constructor calls it.
  void BindMaskAndTextureHandlers();
  void ChangeMask(TObject* Sender);
  void MaskGroupShow(TObject* Sender);
  // CBM24Bit, CBM32Bit: the mask views list the masks of the chosen kind.
  void MultiTypeSelect(TObject* Sender);
  // A press in LeftView or RightView: a drag from there may drop only on the other view.
  void MultiMouseDown(TObject* Sender);
  void MultiDragDrop(TObject* Sender, TObject* Source);
  void MultiImageSelect(TObject* Sender, int32_t index);
  void GoBackToMaskPanel(TObject* Sender);
  void ChangeTexture(TObject* Sender);
  void ActivateTexture(TObject* Sender);
  void SetTextureZoom(TObject* Sender);
  void SetChromaKey(TObject* Sender);
  // X, Y in ChromaImg's picture pixels.
  void ChromaImgMouseDown(TObject* Sender, int32_t X, int32_t Y);
  // Painting the smart mask; X, Y in DensMask's picture pixels.
  void DensMouseDown(TObject* Sender, int32_t X, int32_t Y);
  void DensMouseMove(TObject* Sender, int32_t X, int32_t Y);
  void DensMouseUp(TObject* Sender, int32_t X, int32_t Y);
  void SelectMaskBrush(TObject* Sender);
  void LoadSmartMask(TObject* Sender);
  // BackShape, GridShape, GridShpe2: the desktop's colour dialog; on OK the swatch takes the colour.
  void ColorShapeMouseUp(TObject* Sender);

  Functions::TMaskPen MaskPen;         // the stroke on the smart mask
  TFileDialogRequest OpenMaskDlg;      // File > Open smart mask; opens in SmtPath

  // ---- Run dispatch and parameter handlers (MainProgram_Dispatch.cpp, MainProgram_Params.cpp) ----
  // Start: the checks, the progress window, the engines in their order and the clean-up. Answers
  // whether the run made a mosaic (RunCancelled tells whether Cancel cut it short).
  bool StartMosaicCreation() override;
  // A run is under way: Start and the controls the run reads stay disabled until it ends.
  bool RunActive() const override { return runActive_; }
  // The time of the last run's work, shown in RenderLbl; a message it shows does not count.
  TWorkClock RunClock;
  // Asks a running mosaic to stop (clears bgo, hides the progress window); call it before the window
  // closes. True when a run was under way.
  bool StopRunningRun();
  // Takes the last run's results off the window: the status, the library coverage (back to its caption
  // without a figure) and the time. A new run and a new source picture start without them.
  void ClearLastRunResults();
  // After a run whose tile pictures were partly missing: says how many and offers the library check.
  void OfferLibraryCheckForMissingTiles();
  void ParamChange(TObject* Sender) override;
  void CircParamChange(TObject* Sender) override;
  void SmartBarChange() override;
  void ActivateSmartGrid() override;
  void GenerateSmartGrid();
  void SWSmartChangeState(TObject* Sender);
  void SWVantrellSingleDoubleState();
  void MethodComboChange();
  void MosaSizeChange();
  void SelectPattern(TObject* Sender);
  void ShapeBarChange();
  void ShapePatternReset();
  void ShowColorizeBlend(TObject* Sender);
  using TMainWindowBase::ChangeBrtCtrSat;
  using TMainWindowBase::ResetBSCAndCrop;
  void ChangeBrtCtrSat() override { ChangeBrtCtrSat(nullptr); }
  void ResetBSCAndCrop() override { ResetBSCAndCrop(nullptr); }
  void PaperSizeComboChange();
  void ApplyFinetune(TObject* Sender);
  // FineCancelBtn's caption: "Close" after a split was applied, "Cancel" otherwise.
  void ShowFinetuneCancelCaption();
  void XMLActions(TObject* Sender);

  int32_t LastCellCount = 0;     // XCells x YCells of the last run
  bool ParamChangeBusy = false;  // ParamChange is running; a nested call does nothing
  bool FinetuneApplied = false;  // the fine-tuning panel's split was applied since it was last cancelled

 private:
  void WireRunHandlers();
  bool runActive_ = false;
  void ArrangeWindow();
  void BindHandlers();
  void PlaceLabels();
  std::unique_ptr<QMainWindow> window_;
  QObject* windowWatcher_ = nullptr;  // owned by the window
};

// The running main window as the photo program's own class (Form1 is always a TForm1 here).
TForm1* MainForm1();

namespace MainProgram {

// The settings file as the program start finds it, before the folders are derived:
// <application data>/Orv/Vantrell Zel/Settings/VantrellZel.ini.
std::string StartSettingsFileName();

// The start's reading of the settings file and its style, shared with the video program.
using ProgramStart::ApplyStartStyle;
using ProgramStart::ReadStartOptions;
using ProgramStart::TStartOptions;

}  // namespace MainProgram

namespace MainProgram {

// The program's title in the window caption, before " - " and the source picture's name.
extern const char* const ProgramTitle;
// No decoded source kept.
void ResetState();

}  // namespace MainProgram
