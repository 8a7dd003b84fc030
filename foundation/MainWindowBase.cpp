#include "foundation/MainWindowBase.h"

#include <utility>

#include "foundation/ControlForm.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"

using Support::AddLogLine;

TMainWindowBase::TMainWindowBase(TMainFormBase& form, TMainWindowTraits traits)
    : form_(form), traits_(std::move(traits)) {}

void TMainWindowBase::RunLibraryCommand(const std::function<void()>& action) {
  // The library routines pump messages; a second command would change the lists and arrays under
  // the first.
  if (libraryCommandRunning_) return;
  libraryCommandRunning_ = true;
  ScopeExit done([this] { libraryCommandRunning_ = false; });
  action();
}

// ---- Library panel and menu ----

void TMainWindowBase::OpenThisLibrary(TObject* Sender) {
  using namespace LibraryIO;
  TMainFormBase& f = form_;
  if (Sender == f.CancelLibBtn) {
    if (Form3 != nullptr) Form3->Hide();
    return;
  }
  if (Sender != f.OpenLibCombo) return;
  // A run or a library command reads the arrays that loading replaces.
  if (RunActive() || libraryCommandRunning_) return;
  auto listed = [](int32_t k) { return k >= 1 && k <= LibraryListCount && size_t(k) < LibraryLists.size(); };
  // With tiles cut from the source the index stays: the library in use before them comes back.
  if (!f.SelfTilesActive) {
    const int32_t chosen = f.OpenLibCombo->ItemIndex() + 1;
    if (!listed(chosen)) return;
    if (!IsLibraryListEntry(LibraryLists[size_t(chosen)])) {
      AddLogLine("OpenThisLibrary: refused the list name " + LibraryLists[size_t(chosen)]);
      return;
    }
    LibraryListIndex = chosen;
  }
  if (!listed(LibraryListIndex)) return;
  LibraryName = LibraryLists[size_t(LibraryListIndex)];
  AddLogLine(Format("%d %s", int(LibraryListIndex), LibraryName.c_str()));
  if (LibraryInit() && LoadLibraryData()) {
    // The real library is in memory again; from now on a choice in the list loads that library.
    f.SelfTilesActive = false;
  }
  f.OpenLibCombo->SetItemIndex(LibraryListIndex - 1);
  if (traits_.ShowMosaicSize) traits_.ShowMosaicSize();
}

void TMainWindowBase::DeleteThisLibrary(TObject*) {
  RunLibraryCommand([] { LibraryIO::DeleteLibrary(); });
}

void TMainWindowBase::LibMerge(TObject*) {
  RunLibraryCommand([this] {
    if (traits_.MergeQuestion) LibraryIO::MergeLibraries(traits_.MergeQuestion);
    else LibraryIO::MergeLibraries();
  });
}

void TMainWindowBase::LibraryMgtControls(TObject* Sender) {
  TMainFormBase& f = form_;
  RunLibraryCommand([&] {
    using namespace LibraryIO;
    if (Sender == f.AnaDirBtn) ShowSelectedImagesInfo(traits_.LogSelectedPictures);
    if (Sender == f.LibRatioBar) UpdateResizeLabel();
    if (Sender == traits_.ShowFilesButton) {
      ToggleLibraryPanels();
      ShowShellView();
    }
    if (Sender == f.LibResizeBar) UpdateResizeLabel();
    if (Sender == f.ShowSelectBtn || Sender == f.HideSelectBtn) ToggleLibraryPanels();
    if (Sender == f.ShowSelectBtn) ShowImageListView();
    if (Sender == f.RemoveFileBtn) DeleteSelectedImages();
    if (Sender == f.MenuDataIntegrity) CheckLibraryIntegrity();
    if (Sender == f.AddLibBtn) CreateLibrary();
    if (Sender == f.LibResizeBar && traits_.ResizeResetsRatio) {
      f.LibRatioBar->SetPosition(0);
      UpdateResizeLabel();
    }
  });
}

void TMainWindowBase::LibTreeViewChange(TObject* Sender) {
  TMainFormBase& f = form_;
  RunLibraryCommand([&] {
    std::string folder;
    if (Sender == f.LibTreeView) {
      folder = LibraryIO::LibraryTreeFolder(f.LibTreeView->ItemIndex);
      if (folder == LibraryIO::LibraryFolder) return;
    } else if (Sender == f.FileListView) {
      folder = LibraryIO::LibraryListFolder(f.FileListView->ItemIndex);
    }
    if (folder.empty()) return;
    LibraryIO::ShowLibraryFolder(folder);
    if (f.FormActivated) LibraryIO::UpdateImageCount();
  });
}

void TMainWindowBase::OpenNewLib(TObject*) {
  TMainFormBase& f = form_;
  RunLibraryCommand([&] {
    f.TabLib->SetTabVisible(true);
    f.PageControl1->SetActivePage(f.TabLib);
    if (traits_.LibraryViewItem != nullptr) traits_.LibraryViewItem->SetChecked(true);
    LibraryIO::SetImageFileTypes();
  });
}

void TMainWindowBase::SelectImageFileTypes() {
  RunLibraryCommand([] { LibraryIO::SetImageFileTypes(); });
}

void TMainWindowBase::BindLibraryHandlers() {
  TMainFormBase& f = form_;
  const TNotifyEvent openLibrary = [this](TObject* s) { OpenThisLibrary(s); };
  f.OpenLibCombo->OnChange = openLibrary;
  f.CancelLibBtn->OnClick = openLibrary;
  f.DeleteLibBtn->OnClick = [this](TObject* s) { DeleteThisLibrary(s); };
  f.MergeLibBtn->OnClick = [this](TObject* s) { LibMerge(s); };
  f.LibryBtn->OnClick = [this](TObject* s) { OpenNewLib(s); };
  const TNotifyEvent manage = [this](TObject* s) { LibraryMgtControls(s); };
  for (TButton* b : {f.AnaDirBtn, traits_.ShowFilesButton, f.ShowSelectBtn, f.HideSelectBtn, f.RemoveFileBtn,
                     f.AddLibBtn})
    if (b != nullptr) b->OnClick = manage;
  f.MenuDataIntegrity->OnClick = manage;
  f.LibResizeBar->OnChange = manage;
  f.LibRatioBar->OnChange = manage;
  const TNotifyEvent folder = [this](TObject* s) { LibTreeViewChange(s); };
  f.LibTreeView->OnClick = folder;
  f.FileListView->OnClick = folder;
}

void TMainWindowBase::InitLibraryPage() {
  std::string folder = Support::GetSpecialFolder(Support::CSIDL_MYPICTURES);
  if (folder.empty() || !DirectoryExists(folder)) folder = Support::GetSpecialFolder(Support::CSIDL_PROFILE);
  LibraryIO::InitLibraryPage(folder);
}

void TMainWindowBase::BuildLibraryWidgets() {
  // A window built before the start routine reached the page still opens on a folder.
  if (LibraryIO::LibraryFolder.empty()) InitLibraryPage();
  Widgets::MakeCheckableCombo(
      form_.FileTypesCombo,
      [](int i) {
        return i < LibraryIO::FileTypeCount && size_t(i) < LibraryIO::FileTypeChecked.size() &&
               LibraryIO::FileTypeChecked[size_t(i)];
      },
      [this](int i) {
        if (libraryCommandRunning_ || i >= LibraryIO::FileTypeCount) return;
        LibraryIO::FileTypeChecked.resize(LibraryIO::FileTypeCount, false);
        LibraryIO::FileTypeChecked[size_t(i)] = !LibraryIO::FileTypeChecked[size_t(i)];
        SelectImageFileTypes();
      });
}
