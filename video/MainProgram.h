// The main window of VantrellVideo: the video parameter store plus its Qt window. The program start,
// the run commands and most handlers are added here by the modules that own them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "video_engine/VideoFormBase.h"

class QMainWindow;

class TForm1 : public TVideoFormBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups and status bar, every widget named after its
  // control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const { return window_.get(); }

  // Windows menu: toggles the clicked item's check mark and keeps the four page digits.
  void ChangeWinView(TObject* Sender);

  // ---- Views, help, menus, status bar, video controls, language (MainProgram_Handlers.cpp) ----
  // Sets the handlers of the controls below; the constructor calls it.
  void BindWindowHandlers();
  // LanguageCombo: loads the chosen language and writes every caption, hint and value label again.
  void ChangeLanguage(TObject* Sender);
  // The labels that show a value with a text ("Cell size: 24"), written again after a language change.
  void RefreshComputedLabels();
  // Called at the end of RefreshComputedLabels, for labels that other modules write.
  TNotifyEvent OnTextsChanged;
  // The program's other windows by name ("Form2" print, "Form5" web update) for their captions;
  // unset or null while they do not exist.
  std::function<TForm*(const std::string& name)> DialogForms;

  void PreViewerMouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerSelectionChanging(TObject* Sender);
  // Dragging the result view and the example views; X, Y in view pixels; Button 0 is the left one.
  void Viewer32MouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void Viewer32MouseMove(TObject* Sender, int32_t X, int32_t Y);
  void Viewer32MouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void Viewer32Zoom(TObject* Sender);
  void GroupButtonMouseDown(TObject* Sender);
  // A press on a group box that has a help page; X, Y relative to the box (its caption line is Y < 20).
  void GroupBoxMouseDown(TObject* Sender, int32_t X, int32_t Y);
  void QuestionMarkHelp(TObject* Sender);
  void ChangeBrtCtrSat(TObject* Sender);
  void ResetBSCAndCrop(TObject* Sender);
  void ColorShapeMouseUp(TObject* Sender);
  // Every key pressed while the main window is active; Shift holds ssShift | ssAlt | ssCtrl.
  void FormKeyDown(TObject* Sender, int32_t Key, uint32_t Shift);
  void ManageMoviePaths(TObject* Sender);
  void MosaSizeChange(TObject* Sender);
  void MovieManagement(TObject* Sender);
  void MuteSound(TObject* Sender);
  void OpenFolderExplorer(TObject* Sender);
  void OpenManual(TObject* Sender);
  void OpenNewLib(TObject* Sender);
  void SaveAnything(TObject* Sender);
  void SaveTheSmartMask(TObject* Sender);
  void SetDateTime(TObject* Sender);
  void SetManualSize(TObject* Sender);
  void ShapeBarChange(TObject* Sender);
  void ShowColorizeBlend(TObject* Sender);
  void ShowMovieType(TObject* Sender);
  void TestBarChange(TObject* Sender);
  void TestViewImageSelect(TObject* Sender, int32_t Index);
  // StyleCombo (after the first activation): applies the style, colours the views with it and keeps
  // its name in the settings file.
  void SetVisualStyle(TObject* Sender);

  static constexpr int32_t VirtualKeyEscape = 27;
  struct TMousePoint {
    int32_t X = 0, Y = 0;
  };
  bool MouseDragging = false;  // a left-button drag is under way in a result view
  bool CropDown = false;       // the press on the preview began inside the crop selection
  int32_t offX = 0, offY = 0;  // the result view's offsets after a drag
  TMousePoint OldMousePos;     // the last mouse position of a drag

 private:
  TForm* FindDialogForm(const std::string& name) const;
  // The screen position of a control's top-left corner (of the window's client area for null) and
  // the window's right edge; the form's own place while there are no widgets.
  void ScreenPlace(const TControl* control, int32_t& x, int32_t& y, int32_t& right) const;
  bool zoomBusy_ = false;
  std::unique_ptr<QMainWindow> window_;
};

namespace MainProgram {
// Opens a file or folder with the desktop's own handler; false when nothing could open it.
// Replaceable, so tests record instead of opening.
extern std::function<bool(const std::string& path)> OpenLocalPath;
}  // namespace MainProgram
