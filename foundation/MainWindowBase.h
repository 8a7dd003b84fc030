// The handlers that both programs' main windows have, kept once: the library panel and menu (open,
// delete, merge, the library page's commands, folder lists and picture-type combo). Each program's
// TForm1 derives from its parameter store (TMainFormBase or a class derived from it) and from this
// class, and passes what its window does differently as TMainWindowTraits.
#pragma once
#include <functional>
#include <string>

#include "platform/Vcl.h"

class TMainFormBase;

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

  // A run that reads the library is under way; loading another library must wait for it.
  virtual bool RunActive() const = 0;

 protected:
  TMainWindowBase(TMainFormBase& form, TMainWindowTraits traits);
  virtual ~TMainWindowBase() = default;

  // Binds the library panel, page and menu controls to the handlers above. Models only.
  void BindLibraryHandlers();
  // After the window is built: FileTypesCombo's items become check boxes; choosing one toggles it.
  void BuildLibraryWidgets();

 private:
  // Runs action unless another library command is under way.
  void RunLibraryCommand(const std::function<void()>& action);

  TMainFormBase& form_;
  TMainWindowTraits traits_;
  bool libraryCommandRunning_ = false;
};
