#include "photo/MainProgram.h"

#include "photo/LibraryPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSizePolicy>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/Widgets.h"

namespace {

struct Cell {
  TControl* control;
  int row, col, rowSpan = 1, colSpan = 1;
};

// Re-places the listed controls in their container's grid (the binder stacks everything in one
// column); whatever else sits there goes below them across the full width.
void Arrange(QWidget* container, const std::vector<Cell>& cells, const std::vector<int>& stretchRows,
             const std::vector<int>& stretchCols) {
  if (!container) return;
  auto* grid = qobject_cast<QGridLayout*>(container->layout());
  if (!grid) grid = new QGridLayout(container);

  std::vector<QWidget*> listed;
  for (const Cell& c : cells)
    if (QWidget* w = Widgets::WidgetOf(c.control)) listed.push_back(w);
  std::vector<QWidget*> rest;
  for (int i = grid->count() - 1; i >= 0; --i) {
    QLayoutItem* item = grid->itemAt(i);
    QWidget* w = item ? item->widget() : nullptr;
    if (!w) continue;
    grid->removeWidget(w);
    if (std::find(listed.begin(), listed.end(), w) == listed.end()) rest.insert(rest.begin(), w);
  }
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);

  int lastRow = 0, columns = 1;
  for (const Cell& c : cells) {
    QWidget* w = Widgets::WidgetOf(c.control);
    if (!w) continue;
    grid->addWidget(w, c.row, c.col, c.rowSpan, c.colSpan);
    lastRow = std::max(lastRow, c.row + c.rowSpan);
    columns = std::max(columns, c.col + c.colSpan);
  }
  for (QWidget* w : rest) grid->addWidget(w, lastRow++, 0, 1, columns);
  for (int r : stretchRows) grid->setRowStretch(r, 1);
  for (int c : stretchCols) grid->setColumnStretch(c, 1);
}

QWidget* W(const TControl* c) { return Widgets::WidgetOf(c); }

}  // namespace

TForm1::TForm1() : TMainFormBase("Form1") {
  // Status panels: 0 memory, 1 library, 2 cell, 3 and 4 facts of the run, 5 spare, 6 date and time.
  const int32_t widths[] = {150, 320, 170, 170, 170, 120, 220};
  for (int32_t i = 0; i < 7; ++i) StatusBar->SetPanelWidth(i, widths[i]);
  WireRunHandlers();
  BindViewAndMenuHandlers();
  LibraryPage::Bind(*this);
}

TForm1::~TForm1() {
  // The window goes first, while the models it mirrors still exist.
  window_.reset();
}

void TForm1::BuildWindow() {
  if (window_) return;
  window_.reset(Widgets::BuildMainWindow(this));
  ArrangeWindow();
  LibraryPage::BuildWidgets(*this);
}

void TForm1::ArrangeWindow() {
  // Left: the source thumbnail, the facts of the planned mosaic and the command buttons; right: pages.
  if (QWidget* left = W(Panel7)) {
    left->setMinimumWidth(210);
    left->setMaximumWidth(260);
    Arrange(left->parentWidget(), {{Panel7, 0, 0}, {PageControl1, 0, 1}}, {0}, {1});
  }
  Arrange(W(Panel7),
          {{ImgSource32, 0, 0}, {MosSizeLbl, 1, 0}, {PaperLbl, 2, 0}, {TileLbl, 3, 0}, {Label7, 4, 0},
           {Label15, 5, 0}, {MosNumberLbl, 6, 0}, {WarnImg, 7, 0}, {WarningBtn, 8, 0}, {Panel9, 9, 0},
           {QualityBtn, 10, 0}, {MaskBtn, 11, 0}, {PatternBtn, 12, 0}, {SpecialBtn, 13, 0},
           {SmartBtn, 14, 0}, {TransBtn, 15, 0}, {MultiBtn, 16, 0}, {SuperBtn, 17, 0},
           {SingleView, 18, 0}, {TabHelpBtn, 19, 0}, {Panel4, 20, 0}},
          {0, 18}, {0});
  if (QWidget* w = W(ImgSource32)) w->setMinimumHeight(140);

  // The hidden page that carries the control panels must not set the pages' minimum size.
  if (QWidget* w = W(TabControls)) w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  // Pre-process: the preview with its crop selection, the correction bars beside it.
  Arrange(W(TabPreproc), {{PreViewer, 0, 0}, {Panel12, 0, 1}}, {0}, {0});
  if (QWidget* w = W(Panel12)) w->setFixedWidth(260);

  // Mosaic result: zoom row on top, the result view and the tile editor beside it.
  Arrange(W(TabResult), {{Panel5, 0, 0, 1, 2}, {Viewer32, 1, 0}, {EditPanel, 1, 1}, {EditPosImg, 2, 0}},
          {1}, {0});
  if (QWidget* w = W(EditPanel)) w->setFixedWidth(190);
  Arrange(W(Panel5),
          {{ZoomBtn0, 0, 0}, {ZoomBtn1, 0, 1}, {ZoomBtn2, 0, 2}, {ZoomBar, 0, 3}, {ZoomLbl, 0, 4},
           {EditBtn, 0, 5}},
          {}, {3});

  // Colour tuning: the controls on the left, the source, result and blend examples and the colour
  // graphs on the right.
  Arrange(W(TabColour),
          {{FinetuneGroup, 0, 0}, {TextureGroup, 1, 0}, {ZoomBar3, 2, 0}, {Label28, 3, 0}, {SrcPatch, 4, 0},
           {Label29, 5, 0}, {LibPatch, 6, 0}, {ViewL32, 0, 1, 2, 1}, {ViewR32, 0, 2, 2, 1},
           {ViewB32, 0, 3, 2, 1}, {ImgSrc32, 2, 1, 5, 1}, {ImgLib32, 2, 2, 5, 1}, {ImgGray32, 2, 3, 5, 1}},
          {0, 1, 2, 3, 4, 5, 6}, {1, 2, 3});
  for (TShape* patch : {SrcPatch, LibPatch})
    if (QWidget* w = W(patch)) w->setFixedSize(15, 15);
  for (TShape* swatch : {BackShape, GridShape, GridShpe2, ChromaKey})
    if (QWidget* w = W(swatch)) w->setFixedSize(48, 20);
  if (QWidget* w = W(FinetuneGroup)) w->setMaximumWidth(300);
  if (QWidget* w = W(TextureGroup)) w->setMaximumWidth(300);

  // Library: explorer and folder on the left, the picture selection and creation on the right.
  Arrange(W(TabLib), {{ExplorerGroup, 0, 0}, {FolderGroup, 1, 0}, {LibMgtPanel, 0, 1, 2, 1}}, {0, 1},
          {1});
  if (QWidget* w = W(ExplorerGroup)) w->setMaximumWidth(320);
  if (QWidget* w = W(FolderGroup)) w->setMaximumWidth(320);
  Arrange(W(LibMgtPanel),
          {{LibraryGroup, 0, 0, 1, 3}, {BotGroup, 1, 0}, {LibResizeGroup, 1, 1}, {NewLibGroup, 1, 2}}, {0},
          {0, 1, 2});

  // Smart mask: the painting view with its tools beside it.
  Arrange(W(DensMaskPanel),
          {{DensMask, 0, 0, 9, 1}, {PenLbl, 0, 1}, {PenWidthBar, 1, 1}, {MaskPenBtn, 2, 1}, {MaskEraseBtn, 3, 1},
           {MaskFillBtn, 4, 1}, {MaskUndoBtn, 5, 1}, {MaskRestartBtn, 6, 1}},
          {8}, {0});

  // Multiple masks: the two mask lists side by side.
  Arrange(W(MultiPanel), {{Panel19, 0, 0, 1, 2}, {LeftGroup, 1, 0}, {RightGroup, 1, 1}, {MultiOKBtn, 2, 1}},
          {1}, {0, 1});
}

TForm1* MainForm1() { return static_cast<TForm1*>(Form1); }
