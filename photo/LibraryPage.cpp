/*
 * Connects the library page's controls to the LibraryIO routines and makes FileTypesCombo a list
 * of check boxes. Every bound command and each file-type toggle pass through one shared running
 * flag, so a click that arrives while a library routine is under way is dropped. Bind fills only
 * handler slots that are still empty. Init picks the page's start folder, and BuildWidgets runs
 * Init first if no folder has been set yet.
 */
#include "photo/LibraryPage.h"

#include <functional>

#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "photo/FileIO.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "platform/Widgets.h"

namespace LibraryPage {

namespace {

// Set while a bound command or a file-type toggle runs; Running() reports it.
bool running = false;

// Runs a page command unless another one is under way: the library routines pump messages, and a
// second command would change the lists and arrays under the first.
TNotifyEvent Command(std::function<void()> action) {
  return [action = std::move(action)](TObject*) {
    // A click during another command is dropped, not queued.
    if (running) return;
    running = true;
    // Clears the flag on every way out of action, including an exception.
    ScopeExit done([] { running = false; });
    action();
  };
}

void BindClick(TButton* button, std::function<void()> action) {
  // A handler already bound is kept, so a binding made elsewhere is never overwritten.
  if (button != nullptr && !button->OnClick) button->OnClick = Command(std::move(action));
}

void BindClick(TMenuItem* item, std::function<void()> action) {
  if (item != nullptr && !item->OnClick) item->OnClick = Command(std::move(action));
}

void BindChange(TScrollBar* bar, std::function<void()> action) {
  if (bar != nullptr && !bar->OnChange) bar->OnChange = Command(std::move(action));
}

}  // namespace

bool Running() { return running; }

void Bind(TMainFormBase& form) {
  using namespace LibraryIO;
  TMainFormBase* f = &form;
  BindClick(f->AnaDirBtn, [] { ShowSelectedImagesInfo(); });
  BindChange(f->LibRatioBar, [] { UpdateResizeLabel(); });
  BindChange(f->LibResizeBar, [] { UpdateResizeLabel(); });
  BindClick(f->QuickBtn, [] {
    ToggleLibraryPanels();
    ShowShellView();
  });
  BindClick(f->ShowSelectBtn, [] {
    ToggleLibraryPanels();
    ShowImageListView();
  });
  BindClick(f->HideSelectBtn, [] { ToggleLibraryPanels(); });
  BindClick(f->RemoveFileBtn, [] { DeleteSelectedImages(); });
  BindClick(f->MenuDataIntegrity, [] { CheckLibraryIntegrity(); });
  BindClick(f->AddLibBtn, [] { CreateLibrary(); });
  BindClick(f->MergeLibBtn, [] { MergeLibraries(); });
  BindClick(f->DeleteLibBtn, [] { DeleteLibrary(); });
  // Library > New: the library page with the chosen file types.
  BindClick(f->LibryBtn, [f] {
    f->TabLib->SetTabVisible(true);
    f->PageControl1->SetActivePage(f->TabLib);
    f->Librarymgt1->SetChecked(true);
    SetImageFileTypes();
  });
  // A folder chosen in the tree or in the folder list becomes the page's folder.
  if (!f->LibTreeView->OnClick)
    f->LibTreeView->OnClick = Command([f] {
      const std::string folder = LibraryTreeFolder(f->LibTreeView->ItemIndex);
      // An empty result means no folder at that item; choosing the folder already shown does
      // nothing.
      if (folder.empty() || folder == LibraryFolder) return;
      ShowLibraryFolder(folder);
      // The image count is refreshed only once the window has been activated.
      if (f->FormActivated) UpdateImageCount();
    });
  if (!f->FileListView->OnClick)
    f->FileListView->OnClick = Command([f] {
      const std::string folder = LibraryListFolder(f->FileListView->ItemIndex);
      // Unlike the tree, choosing the current folder again shows it again.
      if (folder.empty()) return;
      ShowLibraryFolder(folder);
      if (f->FormActivated) UpdateImageCount();
    });
  // Set only when no rescan routine was assigned before.
  if (!RescanLibraryLists)
    RescanLibraryLists = [] {
      TIniFile ini(FileIO::SettingsFileName());
      FileIO::ScanLibraryLists(ini);
    };
}

void Init(TMainFormBase&) {
  std::string folder = Support::GetSpecialFolder(Support::CSIDL_MYPICTURES);
  // Falls back to the profile folder when Pictures is unknown or missing; that result is used even
  // if empty.
  if (folder.empty() || !DirectoryExists(folder)) folder = Support::GetSpecialFolder(Support::CSIDL_PROFILE);
  LibraryIO::InitLibraryPage(folder);
}

void BuildWidgets(TMainFormBase& form) {
  // A window built before the start routine reached the page still opens on a folder.
  if (LibraryIO::LibraryFolder.empty()) Init(form);
  Widgets::MakeCheckableCombo(
      form.FileTypesCombo,
      [](int i) {
        // An index at or beyond FileTypeCount, or past the vector's end, reads as unchecked.
        return i < LibraryIO::FileTypeCount && size_t(i) < LibraryIO::FileTypeChecked.size() &&
               LibraryIO::FileTypeChecked[size_t(i)];
      },
      [](int i) {
        if (running || i >= LibraryIO::FileTypeCount) return;
        // Pads the vector with unchecked entries so the index is valid: with a count of 5 and a
        // size of 3, entries 3 and 4 become false.
        LibraryIO::FileTypeChecked.resize(LibraryIO::FileTypeCount, false);
        LibraryIO::FileTypeChecked[size_t(i)] = !LibraryIO::FileTypeChecked[size_t(i)];
        // Held during SetImageFileTypes so bound commands wait out the rescan.
        running = true;
        ScopeExit done([] { running = false; });
        LibraryIO::SetImageFileTypes();
      });
}

}  // namespace LibraryPage
