// The string grid's widget: a QTableWidget whose header row and column are the grid's fixed cells.
// The model stays the master copy; the table mirrors it and reports the user's edits, selections
// and keys back.
#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

#include "platform/Widgets.h"

namespace Widgets {

namespace {

// Qt keys as virtual-key numbers; 0 for keys the grid's handlers do not name.
uint16_t VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
  }
}

// Hands a key to the model before the table moves its selection.
class GridKeyFilter : public QObject {
 public:
  GridKeyFilter(ModelLink link, QObject* parent) : QObject(parent), link_(std::move(link)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && link_ && *link_) {
      const uint16_t key = VirtualKey(static_cast<QKeyEvent*>(event)->key());
      // Enter from a cell's editor comes here before the edit is stored; the edit's end reports it.
      auto* table = qobject_cast<QTableWidget*>(watched);
      const bool editing = table != nullptr && table->indexWidget(table->currentIndex()) != nullptr;
      if (key != 0 && !(key == 13 && editing))
        if (auto* grid = dynamic_cast<TStringGrid*>(*link_)) grid->UserKeyDown(key);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  ModelLink link_;
};

}  // namespace

QWidget* MakeStringGrid(TStringGrid* g, QWidget* parent) {
  auto* w = new QTableWidget(parent);
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  w->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
  w->horizontalHeader()->setHighlightSections(false);
  w->verticalHeader()->setHighlightSections(false);
  auto sync = [g, w] {
    QSignalBlocker block(w);
    const int fr = std::clamp(g->FixedRows, 0, g->RowCount()), fc = std::clamp(g->FixedCols, 0, g->ColCount());
    const int rows = g->RowCount() - fr, cols = g->ColCount() - fc;
    if (w->rowCount() != rows) w->setRowCount(rows);
    if (w->columnCount() != cols) w->setColumnCount(cols);
    QStringList colHeads, rowHeads;
    for (int c = fc; c < g->ColCount(); ++c) colHeads << QString::fromStdString(fr > 0 ? g->Cell(c, 0) : "");
    for (int r = fr; r < g->RowCount(); ++r) rowHeads << QString::fromStdString(fc > 0 ? g->Cell(0, r) : "");
    w->setHorizontalHeaderLabels(colHeads);
    w->setVerticalHeaderLabels(rowHeads);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const QString text = QString::fromStdString(g->Cell(c + fc, r + fr));
        QTableWidgetItem* item = w->item(r, c);
        if (item == nullptr) w->setItem(r, c, new QTableWidgetItem(text));
        else if (item->text() != text) item->setText(text);
      }
    QHeaderView* header = w->horizontalHeader();
    if (g->FitColumnsToWidth) {
      w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // The table is never narrower than its columns' texts, a vertical scroll bar and its frame.
      int need = 2 * w->frameWidth() + w->verticalHeader()->sizeHint().width() +
                 w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
      for (int c = 0; c < cols; ++c) {
        if (const auto mode = c + 1 < cols ? QHeaderView::ResizeToContents : QHeaderView::Stretch;
            header->sectionResizeMode(c) != mode)
          header->setSectionResizeMode(c, mode);
        int widest = header->sectionSizeHint(c);
        for (int r = 0; r < rows; ++r)
          widest = std::max(widest, w->sizeHintForIndex(w->model()->index(r, c)).width() + (w->showGrid() ? 1 : 0));
        need += widest;
      }
      if (w->minimumWidth() != need) w->setMinimumWidth(need);
    } else {
      for (int c = 0; c < cols; ++c) {
        const size_t k = size_t(c + fc);
        const int width = k < g->ColWidths.size() && g->ColWidths[k] > 0 ? g->ColWidths[k] : g->DefaultColWidth;
        if (w->columnWidth(c) != width) w->setColumnWidth(c, width);
      }
    }
    w->verticalHeader()->setDefaultSectionSize(std::max(12, g->DefaultRowHeight));
    if (g->Row >= fr && g->Col >= fc) w->setCurrentCell(g->Row - fr, g->Col - fc);
    ApplyCommon(g, w);
  };
  auto link = BindControl(g, w, sync);
  QObject::connect(w, &QTableWidget::itemChanged, w, [link, w](QTableWidgetItem* item) {
    auto* grid = link && *link ? dynamic_cast<TStringGrid*>(*link) : nullptr;
    if (grid == nullptr || item == nullptr) return;
    const int col = w->column(item) + std::max(0, grid->FixedCols), row = w->row(item) + std::max(0, grid->FixedRows);
    if (grid->Cell(col, row) != item->text().toStdString()) grid->UserSetCell(col, row, item->text().toStdString());
  });
  QObject::connect(w, &QTableWidget::currentCellChanged, w, [link, w, sync](int row, int col, int, int) {
    auto* grid = link && *link ? dynamic_cast<TStringGrid*>(*link) : nullptr;
    if (grid == nullptr || row < 0 || col < 0) return;
    const int c = col + std::max(0, grid->FixedCols), r = row + std::max(0, grid->FixedRows);
    if (c == grid->Col && r == grid->Row) return;
    grid->UserSelectCell(c, r);
    // A refused selection moves the table back to the model's cell.
    if (*link && (grid->Col != c || grid->Row != r)) sync();
  });
  w->installEventFilter(new GridKeyFilter(link, w));
  // Enter in a cell's editor ends the edit: the model hears the key once the edited text is stored, so
  // a handler of the key reads the edited grid.
  QObject::connect(w->itemDelegate(), &QAbstractItemDelegate::closeEditor, w,
                   [link](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                     if (hint != QAbstractItemDelegate::SubmitModelCache || !link || !*link) return;
                     if (auto* grid = dynamic_cast<TStringGrid*>(*link)) grid->UserKeyDown(13);
                   });
  return w;
}

}  // namespace Widgets
