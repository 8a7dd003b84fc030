/*
 * Keeps the main-window handlers that both programs share, working on the form's controls through
 * the form_ reference and on each program's differences through traits_. The Bind methods attach
 * lambdas that capture this to the controls' events, and several controls often share one handler
 * that branches on Sender. Library commands all pass through RunLibraryCommand, whose flag drops
 * any command started while another one pumps messages. During a run, LockRunInputs records each
 * input's enabled state and disables it. UnlockRunInputs first handles the queued input and then
 * restores those states, and RestoreAfterRun changes a recorded state in between. The drag
 * handlers share MouseDragging, OldMousePos and EditPos, and group help reaches the running window
 * through a single application-wide event filter.
 */
#include "foundation/MainWindowBase.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QPoint>
#include <QWidget>

#include <exception>
#include <utility>

#include "foundation/ColorMath.h"
#include "foundation/ControlForm.h"
#include "foundation/Desktop.h"
#include "foundation/FileLists.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Manual.h"
#include "foundation/PopUpForm.h"
#include "foundation/PrintOptions.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "foundation/UpdateForm.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"

using Support::AddLogLine;

// form_ is a reference, so the form must outlive this object. The hook is a global, so the window
// constructed last decides which size routine the library module calls.
TMainWindowBase::TMainWindowBase(TMainFormBase& form, TMainWindowTraits traits)
    : form_(form), traits_(std::move(traits)) {
  // The library module's redraw is shared; the size texts it writes again are this program's.
  Functions::ShowMosaicSizeHook = traits_.ShowMosaicSize;
}

// ---- One run at a time ----

namespace {

// Labels, containers, gauges and the log keep their look while a run is under way.
bool LockedKind(const TControl* c) {
  // True only for controls outside the eight listed kinds. A button or a check box inside a run
  // container is disabled, while a label or a panel beside it keeps its look.
  return !dynamic_cast<const TLabel*>(c) && !dynamic_cast<const TPanel*>(c) && !dynamic_cast<const TTabSheet*>(c) &&
         !dynamic_cast<const TPageControl*>(c) && !dynamic_cast<const TGauge*>(c) &&
         !dynamic_cast<const TMemo*>(c) && !dynamic_cast<const TTimer*>(c) && !dynamic_cast<const TStatusBar*>(c);
}

// Follows the ParentName chain by name for at most 32 steps, so a loop in the names cannot hang.
// Only ancestors are compared, not c itself. For example, a button whose parent is "PanelA", where
// PanelA's parent is "TabRun" and the containers are {"TabRun"}, misses on the first step and
// matches on the second.
bool InsideContainer(const TForm& form, const TControl* c, const std::vector<std::string>& containers) {
  std::string parent = c->ParentName;
  for (int32_t depth = 0; depth < 32 && !parent.empty(); ++depth) {
    for (const std::string& name : containers)
      if (SameText(parent, name)) return true;
    const TControl* p = form.FindControl(parent);
    // A parent name that the form cannot find ends the walk as "outside".
    if (p == nullptr) return false;
    parent = p->ParentName;
  }
  return false;
}

// A menu's items are reached through it: they rest with it.
void AddWithItems(TControl* c, std::vector<TControl*>& out) {
  // The menu comes before its items, and nested submenus are added depth first through the
  // recursion.
  out.push_back(c);
  if (auto* menu = dynamic_cast<TMenuItem*>(c))
    for (TMenuItem* item : menu->Items) AddWithItems(item, out);
}

}  // namespace

void TMainWindowBase::LockRunInputs() {
  // A second lock while locked would record the already disabled states and lose the real ones.
  if (form_.RunInputsLocked) return;
  std::vector<TControl*> controls;
  for (TControl* c : traits_.RunInputControls)
    if (c != nullptr) AddWithItems(c, controls);
  for (const auto& c : form_.Controls())
    if (LockedKind(c.get()) && InsideContainer(form_, c.get(), traits_.RunInputContainers))
      controls.push_back(c.get());
  // Nulls in RunInputControls are skipped above, and a control named both singly and through a
  // container appears twice in controls.
  lockedInputs_.clear();
  for (TControl* c : controls) {
    bool listed = false;
    for (const auto& entry : lockedInputs_) listed = listed || entry.first == c;
    // Duplicates must be dropped. A second entry would record false after the first disabled the
    // control, and since unlock restores in order, it would leave the control disabled.
    if (listed) continue;
    lockedInputs_.emplace_back(c, c->Enabled());
    c->SetEnabled(false);
  }
  // The flag is set last, after every recorded control is disabled.
  form_.RunInputsLocked = true;
}

bool TMainWindowBase::UnlockRunInputs() {
  // unlockingRunInputs_ catches a call made from a handler that ProcessMessages below dispatches.
  // Such a call returns false and leaves the restoring to the outer call.
  if (!form_.RunInputsLocked || unlockingRunInputs_) return false;
  {
    unlockingRunInputs_ = true;
    // ScopeExit clears the flag even if ProcessMessages throws, so a later unlock is not refused
    // forever.
    ScopeExit handled([this] { unlockingRunInputs_ = false; });
    // Clicks and keys that reached the window while the run worked between its pumps wait in the
    // queue: handled now, they meet the disabled commands, not the enabled ones of the next moment.
    ProcessMessages();
  }
  // The flag drops only after the queue is drained, so handlers run during the pump still see the
  // lock.
  form_.RunInputsLocked = false;
  // Each control gets back the state it had before the lock, or the one RestoreAfterRun put in its
  // entry.
  for (auto& [c, enabled] : lockedInputs_) c->SetEnabled(enabled);
  lockedInputs_.clear();
  return true;
}

// While c is locked, only its recorded state changes, and c stays disabled until the unlock. For
// example, a run that enables a button mid-run sets entry.second to true. When c is not in the
// list, the state is applied at once.
void TMainWindowBase::RestoreAfterRun(TControl* c, bool enabled) {
  for (auto& entry : lockedInputs_)
    if (entry.first == c) {
      entry.second = enabled;
      return;
    }
  c->SetEnabled(enabled);
}

// A call made while another command runs is dropped, not queued, and the caller is not told.
void TMainWindowBase::RunLibraryCommand(const std::function<void()>& action) {
  // The library routines pump messages; a second command would change the lists and arrays under
  // the first.
  if (libraryCommandRunning_) return;
  libraryCommandRunning_ = true;
  // The flag is cleared even when action throws.
  ScopeExit done([this] { libraryCommandRunning_ = false; });
  action();
}

// ---- Library panel and menu ----

void TMainWindowBase::OpenThisLibrary(TObject* Sender) {
  using namespace LibraryIO;
  TMainFormBase& f = form_;
  // The cancel button only hides Form3 when it exists. Senders other than these two are ignored
  // below.
  if (Sender == f.CancelLibBtn) {
    if (Form3 != nullptr) Form3->Hide();
    return;
  }
  if (Sender != f.OpenLibCombo) return;
  // A run or a library command reads the arrays that loading replaces.
  if (RunActive() || libraryCommandRunning_) return;
  // Entries are one-based, so index 0 of LibraryLists is never chosen. For example, combo
  // ItemIndex 0 gives k = 1, and ItemIndex -1 gives 0, which is refused.
  auto listed = [](int32_t k) { return k >= 1 && k <= LibraryListCount && size_t(k) < LibraryLists.size(); };
  // With tiles cut from the source the index stays: the library in use before them comes back.
  if (!f.SelfTilesActive) {
    const int32_t chosen = f.OpenLibCombo->ItemIndex() + 1;
    if (!listed(chosen)) return;
    // A refused name leaves LibraryListIndex unchanged.
    if (!IsLibraryListEntry(LibraryLists[size_t(chosen)])) {
      AddLogLine("OpenThisLibrary: refused the list name " + LibraryLists[size_t(chosen)]);
      return;
    }
    LibraryListIndex = chosen;
  }
  if (!listed(LibraryListIndex)) return;
  LibraryName = LibraryLists[size_t(LibraryListIndex)];
  AddLogLine(Format("%d %s", int(LibraryListIndex), LibraryName.c_str()));
  // Data is loaded only if LibraryInit succeeds. On a failure SelfTilesActive stays set, so the
  // next choice again reloads the same index.
  if (LibraryInit() && LoadLibraryData()) {
    // The real library is in memory again; from now on a choice in the list loads that library.
    f.SelfTilesActive = false;
  }
  // The combo is realigned to the index in both branches, even when the user's choice was ignored
  // or loading failed.
  f.OpenLibCombo->SetItemIndex(LibraryListIndex - 1);
  // The size texts are redrawn whether loading succeeded or not.
  if (traits_.ShowMosaicSize) traits_.ShowMosaicSize();
}

void TMainWindowBase::DeleteThisLibrary(TObject*) {
  RunLibraryCommand([] { LibraryIO::DeleteLibrary(); });
}

void TMainWindowBase::LibMerge(TObject*) {
  // When the program supplies no question, the library module's default overload asks its own.
  RunLibraryCommand([this] {
    if (traits_.MergeQuestion) LibraryIO::MergeLibraries(traits_.MergeQuestion);
    else LibraryIO::MergeLibraries();
  });
}

void TMainWindowBase::LibraryMgtControls(TObject* Sender) {
  TMainFormBase& f = form_;
  // The lambda captures by reference, which holds because RunLibraryCommand runs it before
  // returning. The checks are independent ifs, so one sender can match several of them.
  RunLibraryCommand([&] {
    using namespace LibraryIO;
    if (Sender == f.AnaDirBtn) ShowSelectedImagesInfo(traits_.LogSelectedPictures);
    if (Sender == f.LibRatioBar) UpdateResizeLabel();
    if (Sender == traits_.ShowFilesButton) {
      ToggleLibraryPanels();
      ShowShellView();
    }
    // With ResizeResetsRatio the resize bar updates the label twice, the second time after the
    // ratio bar is set to 0 below.
    if (Sender == f.LibResizeBar) UpdateResizeLabel();
    if (Sender == f.ShowSelectBtn || Sender == f.HideSelectBtn) ToggleLibraryPanels();
    if (Sender == f.ShowSelectBtn) ShowImageListView();
    if (Sender == f.RemoveFileBtn) DeleteSelectedImages();
    if (Sender == f.MenuDataIntegrity) CheckLibraryIntegrity();
    if (Sender == f.AddLibBtn) CreateLibrary();
    if (Sender == f.LibResizeBar && traits_.ResizeResetsRatio) {
      // If setting the position raises the ratio bar's OnChange, the nested LibraryMgtControls
      // call is dropped by RunLibraryCommand's guard.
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
      // Choosing the folder already shown does not reload it. The return only leaves the lambda.
      if (folder == LibraryIO::LibraryFolder) return;
    } else if (Sender == f.FileListView) {
      folder = LibraryIO::LibraryListFolder(f.FileListView->ItemIndex);
    }
    // An empty folder, from an unknown sender or an index that gives no folder, shows nothing.
    if (folder.empty()) return;
    LibraryIO::ShowLibraryFolder(folder);
    // The image count is updated only after the form's first activation.
    if (f.FormActivated) LibraryIO::UpdateImageCount();
  });
}

void TMainWindowBase::OpenNewLib(TObject*) {
  TMainFormBase& f = form_;
  RunLibraryCommand([&] {
    f.TabLib->SetTabVisible(true);
    f.PageControl1->SetActivePage(f.TabLib);
    if (traits_.LibraryViewItem != nullptr) traits_.LibraryViewItem->SetChecked(true);
    // The file types are applied after the page is made visible and active.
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
  // ShowFilesButton may be null, so nulls are skipped here. The controls bound singly below are
  // dereferenced without a check.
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
  // The profile folder is used when Pictures is unknown or missing, and it is not checked itself.
  if (folder.empty() || !DirectoryExists(folder)) folder = Support::GetSpecialFolder(Support::CSIDL_PROFILE);
  LibraryIO::InitLibraryPage(folder);
}

void TMainWindowBase::BuildLibraryWidgets() {
  // A window built before the start routine reached the page still opens on a folder.
  if (LibraryIO::LibraryFolder.empty()) InitLibraryPage();
  Widgets::MakeCheckableCombo(
      form_.FileTypesCombo,
      [](int i) {
        // An index past FileTypeCount or past the vector reads as unchecked.
        return i < LibraryIO::FileTypeCount && size_t(i) < LibraryIO::FileTypeChecked.size() &&
               LibraryIO::FileTypeChecked[size_t(i)];
      },
      [this](int i) {
        // Toggles are ignored while a library command runs, since SelectImageFileTypes would be
        // dropped anyway.
        if (libraryCommandRunning_ || i >= LibraryIO::FileTypeCount) return;
        // The vector is grown to FileTypeCount first so the index is valid. For example, with a
        // size of 3 and a count of 5, toggling 4 resizes it to 5 and sets entry 4 to true.
        LibraryIO::FileTypeChecked.resize(LibraryIO::FileTypeCount, false);
        LibraryIO::FileTypeChecked[size_t(i)] = !LibraryIO::FileTypeChecked[size_t(i)];
        SelectImageFileTypes();
      });
}

// ---- Result page ----

void TBusyCursor::Set() {
  // Only the first Set pushes a cursor, so the destructor pops exactly one. Without a QApplication
  // nothing is pushed.
  if (set_ || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  set_ = true;
}

TBusyCursor::~TBusyCursor() {
  if (set_) QApplication::restoreOverrideCursor();
}

void TMainWindowBase::RepaintNow() const {
  // repaint paints synchronously, unlike update, so the window is drawn before the busy step
  // starts. It does nothing while the window is missing or hidden.
  if (QMainWindow* w = Window(); w != nullptr && w->isVisible()) w->repaint();
}

void TMainWindowBase::SetCursor(TControl* control, int32_t cursor) {
  control->Cursor = cursor;
  // Sync, when set, carries the Cursor field to the widget.
  if (control->Sync) control->Sync();
}

void TMainWindowBase::BindResultHandlers() {
  TMainFormBase& f = form_;
  for (TImageView* view : {f.Viewer32, f.ViewL32, f.ViewR32, f.ViewB32}) {
    view->MousePan = false;  // the drag handlers below scroll these views
    // The event's own coordinates are dropped in favour of the view's MouseViewX and MouseViewY,
    // so every handler works in view pixels.
    view->OnMouseDown = [this, view](TObject* s, int32_t, int32_t, int32_t button) {
      Viewer32MouseDown(s, button, view->MouseViewX, view->MouseViewY);
    };
    view->OnMouseMove = [this, view](TObject* s, int32_t, int32_t, int32_t) {
      Viewer32MouseMove(s, view->MouseViewX, view->MouseViewY);
    };
    view->OnMouseUp = [this, view](TObject* s, int32_t, int32_t, int32_t button) {
      Viewer32MouseUp(s, button, view->MouseViewX, view->MouseViewY);
    };
  }
  const TNotifyEvent zoom = [this](TObject* s) { Viewer32Zoom(s); };
  // The chained assignment gives all three buttons the same handler.
  f.ZoomBtn0->OnClick = f.ZoomBtn1->OnClick = f.ZoomBtn2->OnClick = zoom;
  f.ZoomBar->OnChange = zoom;
}

void TMainWindowBase::FloatCellFrame() {
  TMainFormBase& f = form_;
  auto* result = qobject_cast<QAbstractScrollArea*>(Widgets::WidgetOf(f.Viewer32));
  QWidget* frame = Widgets::WidgetOf(f.EditPosImg);
  if (result == nullptr || frame == nullptr) return;
  // Reparenting into the viewport makes the frame overlay the picture, and the drag handlers move
  // it themselves. Without a scroll area or a frame widget, nothing changes.
  frame->setParent(result->viewport());
  f.EditPosImg->Floating = true;
  // The frame starts hidden and is shown after a drag or at 100 % zoom.
  f.EditPosImg->SetVisible(false);
}

void TMainWindowBase::Viewer32MouseDown(TObject* Sender, int32_t Button, int32_t X, int32_t Y) {
  auto* view = dynamic_cast<TImageView*>(Sender);
  // The left button is 0. The press stores the start position and, in EditPos, the scroll offsets
  // that MouseUp compares against.
  if (view == nullptr || Button != 0) return;  // right and middle: the view's own menu and panning
  OldMousePos = {X, Y};
  MouseDragging = true;
  EditPos = {view->ScrollX, view->ScrollY};
  SetCursor(view, crSizeAll);
}

void TMainWindowBase::Viewer32MouseMove(TObject* Sender, int32_t X, int32_t Y) {
  TMainFormBase& f = form_;
  auto* view = dynamic_cast<TImageView*>(Sender);
  if (view == nullptr) return;
  if (view->MouseShiftState == ssShift) {
    f.Label87->SetVisible(true);
    // Shift shows Label87 on any view, but reports cells only for the result view once a mosaic is
    // ready. This happens with or without a drag.
    if (view == f.Viewer32 && f.MosaicReady && traits_.ShowCellUnderCursor) traits_.ShowCellUnderCursor(X, Y);
  }
  if (!MouseDragging) return;
  // The frame is hidden because scrolling moves the picture under a frame that does not move.
  if (traits_.ShowCellPosition && f.MosaicReady && CellEditReady) f.EditPosImg->SetVisible(false);
  // Dragging moves the picture with the mouse. For example, moving from X = 100 to 110 changes
  // ScrollX by 100 - 110 = -10. OldMousePos then holds 110, so each move applies only its own
  // step.
  view->SetScroll(view->ScrollX + OldMousePos.X - X, view->ScrollY + OldMousePos.Y - Y);
  OldMousePos = {X, Y};
  view->Update();
  // Only drags of the result view are carried to the example views.
  if (view == f.Viewer32 && traits_.SyncViewerZoom) traits_.SyncViewerZoom();
}

void TMainWindowBase::Viewer32MouseUp(TObject* Sender, int32_t Button, int32_t, int32_t) {
  TMainFormBase& f = form_;
  auto* view = dynamic_cast<TImageView*>(Sender);
  if (view == nullptr || Button != 0) return;
  MouseDragging = false;
  SetCursor(view, crDefault);
  // offX and offY keep the offsets after the drag for use outside this handler.
  offX = view->ScrollX;
  offY = view->ScrollY;
  if (traits_.ShowCellPosition && view == f.Viewer32 && f.MosaicReady && CellEditReady) {
    // The cell frame moves with the picture (scrolling right moves the picture left), then marks the
    // cell now under its corner.
    f.EditPosImg->FloatLeft -= offX - EditPos.X;
    // For example, if EditPos.X is 40 and offX is 100, FloatLeft drops by 60, which is the
    // distance the picture moved left.
    f.EditPosImg->FloatTop -= offY - EditPos.Y;
    traits_.ShowCellPosition(f.EditPosImg->FloatLeft, f.EditPosImg->FloatTop);
    f.EditPosImg->SetVisible(true);
  }
}

void TMainWindowBase::Viewer32Zoom(TObject* Sender) {
  TMainFormBase& f = form_;
  // Setting ZoomBar below fires this handler again; the outer call does the work once.
  if (zoomBusy_) return;
  zoomBusy_ = true;
  ScopeExit release([this] { zoomBusy_ = false; });

  if (Sender == f.ZoomBtn0)
    f.ZoomBar->SetPosition(int32_t(Round(double(ViewerZoom) * 100.0)));
  else if (Sender == f.ZoomBtn1)
    f.ZoomBar->SetPosition(100);
  else if (Sender == f.ZoomBtn2)
    f.ZoomBar->SetPosition(200);
  const int32_t zoom = f.ZoomBar->Position();
  f.Viewer32->SetZoom(zoom);
  if (traits_.SyncViewerZoom) traits_.SyncViewerZoom();
  f.ZoomLbl->SetCaption(Format("%d%%", int(zoom)));
  // Above 100 % the hand cursor marks a picture that can be dragged.
  SetCursor(f.Viewer32, zoom <= 100 ? crArrow : crHandPoint);
  // The frame shows only at exactly 100 % and only while the edit panel is visible.
  if (traits_.ShowCellPosition && CellEditReady) f.EditPosImg->SetVisible(zoom == 100 && f.EditPanel->Visible());
}

// ---- Style ----

void TMainWindowBase::SetVisualStyle(TObject*) {
  TMainFormBase& f = form_;
  if (!f.FormActivated) return;  // the start selects the active style without applying it again
  try {
    const std::string style = f.StyleCombo->Text();
    AddLogLine("New Style: " + style);
    Functions::ShowHelperForms("hide");  // they stay hidden until the user opens them again
    // The inner try lets the style name be saved even when applying it threw. A false from
    // TrySetStyle is only logged, and the colours are still taken.
    try {
      if (!Styles::TrySetStyle(style)) AddLogLine("Error in style changing");
      f.StyleFaceColour = Styles::FaceColour();
      TakeStyleColours();
      Functions::ScaleImageLists();
      for (TImageView* view : {f.PreViewer, f.Viewer32, f.ViewL32, f.ViewR32, f.ViewB32}) {
        view->BackgroundColor = f.StyleFaceColour;
        view->Update();
      }
      ProcessMessages();
    } catch (const std::exception&) {
      AddLogLine("Error in style changing");
    }
    // Without a SettingsFile trait the style is applied but not kept.
    if (!traits_.SettingsFile) return;
    TIniFile ini(traits_.SettingsFile());
    if (!ini.WriteString("Settings", "VisualStyle", style)) AddLogLine("Error in changing the visual style");
  } catch (const std::exception&) {
    AddLogLine("Error in changing the visual style");
  }
}

// ---- Help on group boxes ----

void TMainWindowBase::GroupBoxMouseMove(TObject* Sender, int32_t X, int32_t Y) {
  auto* group = dynamic_cast<TGroupBox*>(Sender);
  if (group == nullptr) return;
  using Support::ScaleForDPI;
  // The icon area is 10 to 30 pixels across and 0 to 20 down, each scaled for DPI.
  const bool onIcon = X >= ScaleForDPI(10) && X <= ScaleForDPI(30) && Y >= 0 && Y <= ScaleForDPI(20);
  const int32_t cursor = onIcon ? crHandPoint : crDefault;
  // The cursor is set only on a change, which avoids a Sync on every move.
  if (group->Cursor != cursor) SetCursor(group, cursor);
}

void TMainWindowBase::GroupBoxMouseDown(TObject* Sender, int32_t, int32_t Y) {
  auto* group = dynamic_cast<TGroupBox*>(Sender);
  if (group == nullptr || Y >= 20 || Form4 == nullptr) return;  // only the caption line asks for help
  int32_t ox = 0, oy = 0, right = 0;
  // The help window is placed from the box's screen corner and the window's right edge.
  ScreenPlace(group, ox, oy, right);
  Form4->ShowHelpBeside(group, traits_.TrimHelpTitle ? Trim(group->Caption()) : group->Caption(), ox, oy, right);
}

void TMainWindowBase::GroupButtonMouseDown(TObject* Sender) {
  TMainFormBase& f = form_;
  std::string title;
  if (Sender == f.TabHelpBtn) {
    // The page's caption without its two leading and two trailing blanks.
    const TTabSheet* page = f.PageControl1->ActivePage();
    const std::string caption = page != nullptr ? page->Caption() : std::string();
    // For example, "  Result  " (10 characters) gives substr(2, 6), which is "Result". Captions of
    // four characters or fewer give an empty title.
    title = caption.size() > 4 ? caption.substr(2, caption.size() - 4) : std::string();
  } else if (Sender == f.EditHelpBtn) {
    title = Interface(58);
  } else {
    return;
  }
  if (Form4 == nullptr) return;
  int32_t ox = 0, oy = 0, right = 0;
  // A Sender that is not a TControl casts to null, and ScreenPlace then uses the window's client
  // area.
  ScreenPlace(dynamic_cast<TControl*>(Sender), ox, oy, right);
  Form4->ShowHelpBeside(Sender, title, ox, oy, right);
}

void TMainWindowBase::QuestionMarkHelp(TObject* Sender) {
  if (Form4 == nullptr) return;
  Form4->SetCaption(Interactive(169) + " " + Interactive(176));
  Form4->AddTextToWebBrowser(Form4->ShowInformation(Sender));
  int32_t ox = 0, oy = 0, right = 0, panelWidth = 0;
  // A null control gives the window's client origin. The help is placed to the right of Panel7 and
  // 32 scaled pixels down.
  ScreenPlace(nullptr, ox, oy, right);
  if (QWidget* panel = Widgets::WidgetOf(form_.Panel7)) panelWidth = panel->width();
  Form4->Left = ox + Support::ScaleForDPI(panelWidth);
  Form4->Top = oy + Support::ScaleForDPI(32);
  if (Form4->Sync) Form4->Sync();
  Form4->Show();
}

void TMainWindowBase::ScreenPlace(const TControl* control, int32_t& x, int32_t& y, int32_t& right) const {
  // The form's own fields are the fallback while no window exists.
  x = form_.Left;
  y = form_.Top;
  right = form_.Left + form_.Width;
  QMainWindow* window = Window();
  if (window == nullptr) return;
  right = window->geometry().right();
  QWidget* w = control != nullptr ? Widgets::WidgetOf(control) : window;
  if (w == nullptr) return;
  // The top-left corner (0, 0) is mapped to screen coordinates.
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  x = p.x();
  y = p.y();
}

std::vector<TGroupBox*> TMainWindowBase::HelpGroups() const {
  // Without the trait there are no help groups, and the filter passes nothing to the handlers.
  return traits_.HelpGroups ? traits_.HelpGroups() : std::vector<TGroupBox*>();
}


void TMainWindowBase::BindHelpHandlers() {
  TMainFormBase& f = form_;
  f.EditHelpBtn->OnClick = f.TabHelpBtn->OnClick = [this](TObject* s) { GroupButtonMouseDown(s); };
  f.MainHelpBtn->OnClick = [this](TObject* s) { QuestionMarkHelp(s); };
  // The caption line of these boxes opens their help page: they show where to click.
  for (TGroupBox* group : HelpGroups()) group->HelpIcon = true;
  // The static flag installs the filter once per process. Later calls only set the help icons.
  static bool installed = false;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (installed || app == nullptr) return;
  // The running window at each event: the filter outlives any one window.
  const auto running = [] { return dynamic_cast<TMainWindowBase*>(Form1); };
  app->installEventFilter(Widgets::MakeGroupMouseFilter(
      app,
      [running] {
        TMainWindowBase* window = running();
        return window != nullptr ? window->HelpGroups() : std::vector<TGroupBox*>();
      },
      [running](TGroupBox* group, int32_t x, int32_t y) { running()->GroupBoxMouseDown(group, x, y); },
      [running](TGroupBox* group, int32_t x, int32_t y) { running()->GroupBoxMouseMove(group, x, y); }));
  installed = true;
}

// ---- Tools and Folders menus, language ----

void TMainWindowBase::ShowAboutUs(TObject*) {
  if (Form6 != nullptr) Form6->ShowPanel(Form6->AboutPanel, Interface(1));
}

void TMainWindowBase::OpenManual(TObject*) {
  Functions::OpenManual(HomPath + "/" + traits_.ManualFile, [](const std::string& path) {
    // A missing OpenLocalPath hook counts as a failure to open.
    return Desktop::OpenLocalPath && Desktop::OpenLocalPath(path);
  });
}

void TMainWindowBase::InstallManual(const std::string& title, const std::vector<TipForm::HelpPage>& pages) const {
  Manual::InstallManual(HomPath + "/" + traits_.ManualFile, title, pages);
}

void TMainWindowBase::ShowOnlineHelp(TObject*) {
  // An unset or failing web opener is only logged.
  if (!Desktop::OpenWebAddress || !Desktop::OpenWebAddress(Desktop::OnlineHelpAddress))
    AddLogLine(std::string("Cannot open ") + Desktop::OnlineHelpAddress);
}

void TMainWindowBase::OpenFolderExplorer(TObject* Sender) {
  const TMainFormBase& f = form_;
  // The table holds pointers to the path globals, so the folder's value at click time is used. A
  // Sender not in the table does nothing.
  const std::pair<const TObject*, const std::string*> folders[] = {
      {f.Opensavefolder1, &SavPath}, {f.Openprojectfolder1, &PrjPath}, {f.Openmaskfolder1, &MskPath}, {f.Opensourcefolder1, &SrcPath}};
  for (const auto& [item, folder] : folders) {
    if (item != Sender) continue;
    if (!Desktop::OpenLocalPath || !Desktop::OpenLocalPath(*folder)) {
      AddLogLine("Cannot open the folder " + *folder);
      // The desktop may have no file manager: the user learns where the folder is all the same.
      MessageDlg("The folder could not be opened:   \r" + *folder + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    }
    return;
  }
}

void TMainWindowBase::ChangeLanguage(TObject*) {
  // The index and name are taken first, because LoadLibraryLanguageFile reads them.
  FileLists::LanguageIndex = form_.LanguageCombo->ItemIndex();
  LanguageFiles::LanguageName = form_.LanguageCombo->Text();
  if (traits_.Language != nullptr) {
    traits_.Language->LoadLanguageFile();
    traits_.Language->ApplyWindowTexts(Form5, Form2);
  }
  // The computed labels are written again even without a Language trait.
  RefreshComputedLabels();
}

// ---- Pre-process page ----

void TMainWindowBase::ChangeBrtCtrSat(TObject*) {
  TMainFormBase& f = form_;
  if (f.Loading || traits_.BrightnessBar == nullptr) return;
  const int32_t brightness = traits_.BrightnessBar->Position();
  // The brightness and contrast labels show twice the bar's position, so a brightness of 15 reads
  // "30". Saturation is shown as it is.
  f.BrightLbl->SetCaption(Format("%d", int(2 * brightness)));
  f.ContrastLbl->SetCaption(Format("%d", int(2 * f.CntrBar->Position())));
  f.SaturationLbl->SetCaption(Format("%d", int(f.SatnBar->Position())));
  // Labels update even before a source is loaded, but the preview does not.
  if (!f.SourceLoaded || traits_.UnadjustedPreview == nullptr) return;
  // Always from the unadjusted picture, so adjustments never add up.
  f.PreViewer->CurrentLayer = 0;
  Support::Bitmap32ToImageEnView(*traits_.UnadjustedPreview, *f.PreViewer);
  ColorMath::AdjustBCS(f.PreViewer->Picture, brightness, f.CntrBar->Position(), f.SatnBar->Position());
  f.PreViewer->Update();
}

void TMainWindowBase::ResetBSCAndCrop(TObject*) {
  TMainFormBase& f = form_;
  f.SatnBar->SetPosition(0);
  if (traits_.BrightnessBar != nullptr) traits_.BrightnessBar->SetPosition(0);
  f.CntrBar->SetPosition(0);
  f.PreViewer->ClearSelection();
  // The bars are zeroed before the selection is cleared, and the crop then runs on the whole
  // source.
  if (traits_.ApplySourceCrop) traits_.ApplySourceCrop();  // without a selection the whole source is used
}

void TMainWindowBase::BindMenuHandlers() {
  TMainFormBase& f = form_;
  for (TMenuItem* item : {f.Opensavefolder1, f.Openprojectfolder1, f.Openmaskfolder1, f.Opensourcefolder1})
    item->OnClick = [this](TObject* s) { OpenFolderExplorer(s); };
  f.Manual1->OnClick = [this](TObject* s) { OpenManual(s); };
  f.Aboutus1->OnClick = [this](TObject* s) { ShowAboutUs(s); };
  f.Legacyhelp1->OnClick = [this](TObject* s) { ShowOnlineHelp(s); };
  f.LanguageCombo->OnChange = [this](TObject* s) { ChangeLanguage(s); };
  f.StyleCombo->OnChange = [this](TObject* s) { SetVisualStyle(s); };
  const TNotifyEvent adjust = [this](TObject* s) { ChangeBrtCtrSat(s); };
  for (TScrollBar* bar : {traits_.BrightnessBar, f.CntrBar, f.SatnBar})
    if (bar != nullptr) bar->OnChange = adjust;
  f.ResetPreBtn->OnClick = [this](TObject* s) { ResetBSCAndCrop(s); };
}
