// A combo box whose items are check boxes: choosing an item toggles its check instead of selecting it.
#include <QComboBox>
#include <QPointer>
#include <QStandardItem>
#include <QStandardItemModel>

#include "platform/Widgets.h"

namespace Widgets {

namespace {

void ApplyChecks(QComboBox* combo, const std::function<bool(int)>& isChecked) {
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  if (model == nullptr) return;
  for (int i = 0; i < model->rowCount(); ++i) {
    QStandardItem* item = model->item(i);
    if (item == nullptr) continue;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(isChecked(i) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }
}

}  // namespace

void MakeCheckableCombo(TComboBox* combo, std::function<bool(int)> isChecked, std::function<void(int)> toggle) {
  QPointer<QComboBox> w = qobject_cast<QComboBox*>(WidgetOf(combo));
  if (w.isNull() || !isChecked || !toggle) return;
  ApplyChecks(w, isChecked);
  // The binder refills the items when their texts change; the checks come back after every sync.
  std::function<void()> sync = combo->Sync;
  combo->Sync = [sync, w, isChecked] {
    if (sync) sync();
    if (!w.isNull()) ApplyChecks(w, isChecked);
  };
  QObject::connect(w, &QComboBox::activated, w, [w, isChecked, toggle](int index) {
    if (w.isNull() || index < 0) return;
    toggle(index);
    if (!w.isNull()) ApplyChecks(w, isChecked);
  });
}

}  // namespace Widgets
