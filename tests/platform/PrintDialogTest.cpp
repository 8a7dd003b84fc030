// The system's print dialog offers only what the print honours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>

#include "platform/Printing.h"

namespace {

TEST(PrintDialog, CopiesRangeAndPropertiesAreOff) {
  QPrinter printer;
  QPrintDialog dialog(&printer);
  auto* copies = dialog.findChild<QSpinBox*>("copies");
  ASSERT_NE(copies, nullptr) << "Qt's own print dialog";
  copies->setValue(3);
  Printing::LimitPrintDialog(&dialog);
  EXPECT_EQ(copies->value(), 1);
  int found = 0;
  for (const char* name : {"copies", "collate", "reverse", "gbPrintRange", "properties"}) {
    for (QWidget* w : dialog.findChildren<QWidget*>(name)) {
      ++found;
      EXPECT_FALSE(w->isEnabled()) << name;
    }
  }
  EXPECT_GE(found, 3);
  // The "Copies" caption goes grey with its field, and so does the page set within the range.
  ASSERT_NE(copies->parentWidget(), nullptr);
  EXPECT_FALSE(copies->parentWidget()->isEnabled());
  for (const char* name : {"pageSetLabel", "pageSetCombo", "printRange", "from"})
    for (QWidget* w : dialog.findChildren<QWidget*>(name)) EXPECT_FALSE(w->isEnabled()) << name;

  // The dialog enables its parts again when it opens: they stay off.
  dialog.show();
  QApplication::processEvents();
  QApplication::processEvents();
  for (const char* name : {"copies", "collate", "reverse", "gbPrintRange", "properties"})
    for (QWidget* w : dialog.findChildren<QWidget*>(name)) EXPECT_FALSE(w->isEnabled()) << name << " once shown";
  dialog.hide();
}

}  // namespace
