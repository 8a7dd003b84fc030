/*
 * Wires the path editor, adaptive grid, density mask, tile editor and frame-size buttons of the
 * video window to their engine routines. Some handlers are always replaced, while BindClick, the
 * scroll bars, the substitute preview and the FileIO hook are set only where none is bound yet.
 * The follow label is moved onto PathImg and placed again on every mouse move.
 */
#include "video/MainProgram_Path.h"

#include <QLabel>
#include <algorithm>

#include "foundation/Functions.h"
#include "platform/Widgets.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video_engine/PathEditor.h"
#include "video_engine/VideoCellEditor.h"
#include "video_engine/VideoPanels.h"

namespace {

// A handler the window may have bound already (the parameter change reaches the same routine) stays.
void BindClick(TButton* b, TNotifyEvent e) {
  // Only an empty handler is filled, so a second binding never overwrites the first.
  if (!b->OnClick) b->OnClick = std::move(e);
}

// FollowLbl floats over PathImg beside the mouse.
void PlaceFollowLabel(TForm1& form) {
  auto* label = qobject_cast<QLabel*>(Widgets::WidgetOf(form.FollowLbl));
  QWidget* view = Widgets::WidgetOf(form.PathImg);
  if (label == nullptr || view == nullptr) return;
  // Reparenting happens once; mouse events pass through to PathImg, and the filled background
  // keeps the text readable over the picture.
  if (label->parentWidget() != view) {
    label->setParent(view);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAutoFillBackground(true);
  }
  // The size is fitted to the current text before clamping; the max(0, ...) keeps the range valid
  // when the label is larger than the view (a view 100 wide with a label 120 wide gives left 0).
  label->adjustSize();
  // Near the view's edge the label stays whole inside it.
  label->move(std::clamp(PathEditor::FollowLeft, 0, std::max(0, view->width() - label->width())),
              std::clamp(PathEditor::FollowTop, 0, std::max(0, view->height() - label->height())));
  // The widget copies FollowLbl's own visibility flag, which starts false.
  label->setVisible(form.FollowLbl->Visible());
  label->raise();
}

}  // namespace

void BindPathEditorHandlers(TForm1& form) {
  TForm1* f = &form;
  // Camera path.
  const TNotifyEvent define = [](TObject* s) { PathEditor::DefinePathPoint(s); };
  for (TCheckBox* box : {f->CBForce, f->CBSmooth}) box->OnClick = define;
  for (TButton* b : {f->AddFrameBtn, f->DelFrameBtn, f->WasteBtn}) b->OnClick = define;
  f->PathGrid->OnSelectCell = [](TObject*, int32_t c, int32_t r, bool&) { PathEditor::PathGridSelectCell(c, r); };
  f->PathGrid->OnSetEditText = [](TObject*, int32_t c, int32_t r, const std::string& v) {
    PathEditor::PathGridSetEditText(c, r, v);
  };
  f->PathGrid->OnKeyDown = [](TObject*, uint16_t& key) { PathEditor::PathGridKeyDown(key); };
  f->PathImg->OnMouseDown = [](TObject*, int32_t, int32_t, int32_t button) {
    if (button == 0) PathEditor::PathImgMouseDown();
  };
  // Captures the form's address, so the form must outlive PathImg's handlers.
  f->PathImg->OnMouseMove = [f](TObject*, int32_t x, int32_t y, int32_t) {
    PathEditor::PathImgMouseMove(x, y);
    PlaceFollowLabel(*f);
  };
  f->PathImg->OnMouseUp = [](TObject*, int32_t x, int32_t y, int32_t button) {
    if (button == 0) PathEditor::PathImgMouseUp(x, y);
  };
  f->FollowLbl->SetVisible(false);

  // Adaptive grid.
  const TNotifyEvent activate = [](TObject*) { VideoPanels::ActivateSmartGrid(); };
  f->SWSmart->OnClick = activate;
  f->CBRedraw->OnClick = activate;
  // Set only when empty, so an already installed hook is kept.
  if (!FileIO::OnActivateSmartGrid) FileIO::OnActivateSmartGrid = activate;
  for (TScrollBar* bar : {f->NestBar, f->NestBar2, f->FuzzyBar, f->AccuBar})
    if (!bar->OnChange) bar->OnChange = [](TObject*) { VideoPanels::SmartBarChange(); };
  BindClick(f->AdaptiveBtn, [](TObject*) { VideoPanels::GenerateSmartPattern(); });

  // Density mask.
  f->DensMask->OnMouseDown = [](TObject*, int32_t x, int32_t y, int32_t button) {
    if (button == 0) VideoPanels::DensMouseDown(x, y);
  };
  f->DensMask->OnMouseMove = [](TObject*, int32_t x, int32_t y, int32_t) { VideoPanels::DensMouseMove(x, y); };
  f->DensMask->OnMouseUp = [](TObject*, int32_t, int32_t, int32_t button) {
    if (button == 0) VideoPanels::DensMouseUp();
  };
  for (TButton* b : {f->MaskEraseBtn, f->MaskFillBtn, f->MaskPenBtn, f->MaskRestartBtn, f->MaskUndoBtn})
    b->OnClick = [](TObject* s) { Functions::SelectMaskBrush(s); };

  // Tile editor: Shift over the substitutes picks one; the buttons repaint.
  if (!f->EditImage->OnMouseMove)
    f->EditImage->OnMouseMove = [f](TObject*, int32_t x, int32_t y, int32_t) {
      // Only a shift state of exactly ssShift previews substitutes.
      if (f->EditImage->MouseShiftState == ssShift) VideoCellEditor::ShowBestSubstitutes(x, y);
    };
  BindClick(f->ReplaceOneBtn, [](TObject*) { VideoCellEditor::ReplaceCellTile(1); });
  BindClick(f->ReplaceAllBtn, [](TObject*) { VideoCellEditor::ReplaceCellTile(2); });
  BindClick(f->ResetEditBtn, [](TObject*) { VideoCellEditor::RebuildFromLayout(); });

  // Output frame size.
  for (TRadioButton* rb : {f->RBAsOriginal, f->RBManSize, f->RBPreset})
    rb->OnClick = [](TObject*) {
      // SelectFrameSize gets a callback that reaches FileIO::OnSelectVideoSize only when that hook
      // is set.
      VideoPanels::SelectFrameSize([] {
        if (FileIO::OnSelectVideoSize) FileIO::OnSelectVideoSize(nullptr);
      });
    };
}

void BuildPathEditorWidgets(TForm1& form) {
  // Only places the follow label, at the position PathEditor last recorded.
  PlaceFollowLabel(form);
}
