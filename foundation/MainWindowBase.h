// The handlers that both programs' main windows have, kept once: the library panel and menu (open,
// delete, merge, the library page's commands, folder lists and picture-type combo), the result view's
// drag and zoom, group help, the Tools and Folders menus, the language switch and the pre-process
// page's colour bars. Each program's
// TForm1 derives from its parameter store (TMainFormBase or a class derived from it) and from this
// class, and passes what its window does differently as TMainWindowTraits.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TipForm.h"
#include "platform/Vcl.h"

class QMainWindow;
class TBitmap32;
class TMainFormBase;
namespace LanguageFiles {
struct TProgramLanguage;
}

// The hour-glass for the whole screen from Set until it goes (nothing without a QApplication).
class TBusyCursor {
 public:
  TBusyCursor() = default;
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  ~TBusyCursor();
  void Set();

 private:
  bool set_ = false;
};

// What one program's main window does its own way in the shared handlers.
struct TMainWindowTraits {
  TButton* ShowFilesButton = nullptr;    // shows the folder's pictures in the explorer view
  TMenuItem* LibraryViewItem = nullptr;  // the view-menu item of the library page
  bool ResizeResetsRatio = false;        // moving the resize bar sets the ratio bar back to 0
  bool LogSelectedPictures = false;      // "Analyse folder" also logs every picture it keeps
  // The program's mosaic size texts, written again after another library is loaded.
  std::function<void()> ShowMosaicSize;
  // The question before a merge replaces a library of the same name; unset, the library module's own.
  std::function<std::string(const std::string& name)> MergeQuestion;
  // ---- Result page ----
  // The result view's zoom carried to the example views.
  std::function<void()> SyncViewerZoom;
  // With Shift held over the result: the cell under the mouse (view pixels), once a mosaic is shown.
  std::function<void(int32_t x, int32_t y)> ShowCellUnderCursor;
  // Set when the cell editor's frame floats over the result (it follows a drag and shows only at
  // 100 %): marks the cell under the frame's corner (view pixels) after a drag.
  std::function<void(int32_t x, int32_t y)> ShowCellPosition;
  // ---- Style ----
  // The settings file that keeps the chosen style.
  std::function<std::string()> SettingsFile;
  // ---- Help ----
  // The group boxes that carry a help icon on their caption line.
  std::function<std::vector<TGroupBox*>()> HelpGroups;
  bool TrimHelpTitle = false;  // the help window names the group without the blanks around its caption
  // ---- Tools menu and language ----
  const char* ManualFile = "";  // the manual's file name in HomPath
  const LanguageFiles::TProgramLanguage* Language = nullptr;
  // ---- Pre-process page ----
  TScrollBar* BrightnessBar = nullptr;
  const TBitmap32* UnadjustedPreview = nullptr;  // what the adjustments start from each time
  // Crops the source to the preview's selection (the whole source without one).
  std::function<void()> ApplySourceCrop;
  // ---- One run at a time ----
  // What a run reads besides its pictures: the containers whose controls all rest while it runs
  // (labels, panels and pages keep their look) and single controls and menus (a menu with its items).
  std::vector<std::string> RunInputContainers;
  std::vector<TControl*> RunInputControls;
};

class TMainWindowBase {
 public:
  TMainWindowBase(const TMainWindowBase&) = delete;
  TMainWindowBase& operator=(const TMainWindowBase&) = delete;

  // ---- Library panel and menu ----
  // OpenLibCombo loads the chosen library; CancelLibBtn closes the tool window.
  void OpenThisLibrary(TObject* Sender);
  // DeleteLibBtn: deletes the files of the library chosen in OpenLibCombo.
  void DeleteThisLibrary(TObject* Sender);
  // MergeLibBtn: merges the two chosen libraries, asking before it replaces one.
  void LibMerge(TObject* Sender);
  // The library page's buttons and bars and Library > Check library integrity.
  void LibraryMgtControls(TObject* Sender);
  // LibTreeView or FileListView: the page shows the chosen folder.
  void LibTreeViewChange(TObject* Sender);
  // Library > New: the library page with the chosen file types.
  void OpenNewLib(TObject* Sender);
  // FileTypesCombo's checks -> the file mask of the page (JPEG when none is checked).
  void SelectImageFileTypes();
  // A library command runs (they pump messages): the library commands do nothing meanwhile.
  bool LibraryCommandRunning() const { return libraryCommandRunning_; }

  // The library page's first state: the user's Pictures folder (or home).
  void InitLibraryPage();

  // ---- Result page ----
  // Dragging the result view (and the example views ViewL32, ViewR32, ViewB32); X, Y in view pixels,
  // Button 0 the left one.
  void Viewer32MouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void Viewer32MouseMove(TObject* Sender, int32_t X, int32_t Y);
  void Viewer32MouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  // ZoomBtn0 (fit), ZoomBtn1 (100 %), ZoomBtn2 (200 %) and ZoomBar.
  void Viewer32Zoom(TObject* Sender);

  struct TMousePoint {
    int32_t X = 0, Y = 0;
  };
  bool MouseDragging = false;  // a left-button drag is under way in a result view
  bool CropDown = false;       // the press on the preview began inside the crop selection
  int32_t offX = 0, offY = 0;  // the result view's offsets at the end of a drag
  TMousePoint OldMousePos;     // the last mouse position of a drag (view pixels)
  TMousePoint EditPos;         // the result view's offsets when the drag began

  // ---- Style ----
  // StyleCombo (after the first activation): applies the style, colours the views with it and keeps
  // its name in the settings file.
  void SetVisualStyle(TObject* Sender);

  // ---- Help on group boxes ----
  // X, Y relative to the box. A press on its caption line (Y < 20) shows its help page beside it;
  // over the help icon at the left end of the caption the cursor becomes a hand.
  void GroupBoxMouseDown(TObject* Sender, int32_t X, int32_t Y);
  void GroupBoxMouseMove(TObject* Sender, int32_t X, int32_t Y);
  // The group boxes that carry a help icon on their caption line.
  std::vector<TGroupBox*> HelpGroups() const;
  // TabHelpBtn (the active page's help) and EditHelpBtn (the tile editor's).
  void GroupButtonMouseDown(TObject* Sender);
  // The "?" menu: the program's help page beside the left column, just below the menu.
  void QuestionMarkHelp(TObject* Sender);
  // The screen position of a control's top-left corner (of the window's client area for null) and
  // the window's right edge; the form's own place while there are no widgets.
  void ScreenPlace(const TControl* control, int32_t& x, int32_t& y, int32_t& right) const;

  // ---- Tools and Folders menus, language ----
  // Tools > About us: the progress window's about panel.
  void ShowAboutUs(TObject* Sender);
  // Tools > Manual: the program's manual in the desktop's PDF viewer (or where it is, when none opens).
  void OpenManual(TObject* Sender);
  // Writes the manual that Tools > Manual opens, when it is not there yet: title, then the help pages
  // of the program's controls (pages) in the current language. A start goes on without it.
  void InstallManual(const std::string& title, const std::vector<TipForm::HelpPage>& pages) const;
  // Tools > Online help (legacy): the maker's help page in the browser.
  void ShowOnlineHelp(TObject* Sender);
  // The Folders menu items: the folder in the desktop's file manager, or a warning that says where it
  // is when nothing opens it.
  void OpenFolderExplorer(TObject* Sender);
  // LanguageCombo: loads the chosen language and writes every caption, hint and value label again.
  void ChangeLanguage(TObject* Sender);
  // The labels that show a value with a text ("Cell size: 24"), written again after a language change.
  virtual void RefreshComputedLabels() = 0;

  // ---- Pre-process page ----
  // The brightness, contrast and saturation bars: their labels, and the preview adjusted from the
  // unadjusted picture (nothing while the controls are being filled).
  void ChangeBrtCtrSat(TObject* Sender);
  // ResetPreBtn: the three bars back to 0 and the crop selection gone.
  void ResetBSCAndCrop(TObject* Sender);

  // A run that reads the library is under way; loading another library must wait for it.
  virtual bool RunActive() const = 0;

  // ---- One run at a time ----
  // While a run pumps messages, the controls and menu items it reads (the traits name them) are
  // disabled, so nothing changes under it; when it ends each takes back the state it had. Both may be
  // called again and again: only a change of state acts. The form's RunInputsLocked tells the
  // handlers that are reached without a widget. Before the controls come back, the input that
  // arrived during the run is handled with them still disabled, so a click queued while the run
  // worked never starts another run after it. True when this call gave the controls back (false when
  // nothing was locked, or when called from that handling: the call further up gives them back).
  void LockRunInputs();
  bool UnlockRunInputs();
  // The state c takes when the lock ends (a run that enables a control does it through here).
  void RestoreAfterRun(TControl* c, bool enabled);
  // The real window; null until it is built.
  virtual QMainWindow* Window() const = 0;

 protected:
  TMainWindowBase(TMainFormBase& form, TMainWindowTraits traits);
  virtual ~TMainWindowBase() = default;

  // Binds the library panel, page and menu controls to the handlers above. Models only.
  void BindLibraryHandlers();
  // After the window is built: FileTypesCombo's items become check boxes; choosing one toggles it.
  void BuildLibraryWidgets();
  // Binds the result and example views' drags and the zoom controls to the handlers above.
  void BindResultHandlers();
  // After the result page is laid out: the cell editor's frame floats over the result picture.
  void FloatCellFrame();
  // Binds the help buttons and the "?" menu, and hands the mouse events of the help groups' widgets
  // to the group-box handlers.
  void BindHelpHandlers();
  // Binds the Tools and Folders menus, the language and style lists and the pre-process page's bars.
  void BindMenuHandlers();
  // The program's own colours and views after the style changed (StyleFaceColour is set).
  virtual void TakeStyleColours() {}
  // Sets a control's cursor and shows it on its widget.
  static void SetCursor(TControl* control, int32_t cursor);
  // Paints the window at once, before a step that keeps this thread busy for a while.
  void RepaintNow() const;

 private:
  // Runs action unless another library command is under way.
  void RunLibraryCommand(const std::function<void()>& action);

  TMainFormBase& form_;
  TMainWindowTraits traits_;
  std::vector<std::pair<TControl*, bool>> lockedInputs_;  // each locked control and its state before
  bool unlockingRunInputs_ = false;  // the input queued during the run is being handled
  bool libraryCommandRunning_ = false;
  bool zoomBusy_ = false;
};
