/*
 * Drives a high-resolution QPrinter as a print job of bitmap pages. Execute asks whether to print
 * through the replaceable handler, or through Qt's own dialog when none is set, then forces one
 * copy, the stored orientation and the device's minimum margins. BeginDoc opens a QPainter on the
 * printer; NewPage and DrawBitmap need that painter, and EndDoc or Abort close it. A non-null
 * painter_ is the only mark of a running job, and the destructor aborts a job still open.
 * LimitPrintDialog disables the dialog controls the job ignores and keeps them disabled.
 */
#include "platform/Printing.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRectF>
#include <QSpinBox>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Printing {

namespace {

// A function-local static, so the handler exists on first use whatever the order of static
// initialisation; it is empty until SetPrintDialogHandler stores one.
TPrintDialogHandler& Handler() {
  static TPrintDialogHandler handler;
  return handler;
}

bool SystemPrintDialog(QPrinter& printer) {
  // Without a widget application, meaning none at all or only a QCoreApplication, no dialog can be
  // shown, so the request counts as cancelled.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QPrintDialog dialog(&printer);
  // Page ranges, current page, selection and collation are switched off because the job always
  // prints the whole document once.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
  LimitPrintDialog(&dialog);
  return dialog.exec() == QDialog::Accepted;
}

QPageLayout::Orientation QtOrientation(TPrinterOrientation o) {
  return o == TPrinterOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

void SetPrintDialogHandler(TPrintDialogHandler handler) { Handler() = std::move(handler); }

void LimitPrintDialog(QWidget* dialog) {
  if (dialog == nullptr) return;
  // Qt's dialog enables its parts again as it opens and when another printer is chosen: they are
  // turned off again whenever that happens.
  class KeepOff : public QObject {
   public:
    using QObject::QObject;
    // Once an observed widget is enabled again, a queued setEnabled(false) disables it after Qt's
    // own change has finished rather than inside it. Returning false lets every event still reach
    // the widget.
    bool eventFilter(QObject* obj, QEvent* e) override {
      if (e->type() == QEvent::EnabledChange && obj->isWidgetType()) {
        auto* w = static_cast<QWidget*>(obj);
        if (!w->testAttribute(Qt::WA_Disabled))
          QMetaObject::invokeMethod(w, [w] { w->setEnabled(false); }, Qt::QueuedConnection);
      }
      return false;
    }
  };
  // Parented to the dialog, so the filter is deleted along with it.
  auto* keepOff = new KeepOff(dialog);
  // The parts of Qt's own dialog by their object names; one copy, every page, the set orientation.
  std::vector<QWidget*> off;
  // The spin box shows 1 to match the single copy that Execute forces afterwards.
  if (auto* copies = dialog->findChild<QSpinBox*>("copies")) {
    copies->setValue(1);
    // Its group with the "Copies" caption, collation and reverse order.
    if (QWidget* group = copies->parentWidget(); group != nullptr && group != dialog) off.push_back(group);
  }
  // A name may match several widgets or none. A widget listed twice is simply disabled twice.
  for (const char* name : {"copies", "collate", "reverse", "gbPrintRange", "pageSetCombo", "properties"})
    for (QWidget* w : dialog->findChildren<QWidget*>(name)) off.push_back(w);
  for (QWidget* w : off) {
    w->setEnabled(false);
    w->installEventFilter(keepOff);
  }
}

// HighResolution makes the page sizes below use the device's own resolution. With
// setFullPage(false) the paint rectangle is the printable area, not the whole sheet.
TPrinter::TPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setFullPage(false);
}

TPrinter::~TPrinter() {
  // A job still open when the printer is destroyed is abandoned, not finished.
  if (painter_) Abort();
}

void TPrinter::SetTitle(const std::string& title) { printer_->setDocName(QString::fromStdString(title)); }

std::string TPrinter::Title() const { return printer_->docName().toStdString(); }

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
  orientation_ = orientation;
  printer_->setPageOrientation(QtOrientation(orientation));
}

TPrinterOrientation TPrinter::Orientation() const { return orientation_; }

bool TPrinter::Execute() {
  const TPrintDialogHandler& handler = Handler();
  // A set handler always takes precedence; only an empty one falls back to the system dialog.
  const bool accepted = handler ? handler(*printer_) : SystemPrintDialog(*printer_);
  if (!accepted) return false;
  // The dialog may have changed the copies or the orientation, so both are reset after it closes.
  printer_->setCopyCount(1);
  printer_->setPageOrientation(QtOrientation(orientation_));
  // No margins of our own: the whole area that the device can print on.
  QPageLayout layout = printer_->pageLayout();
  // Minimum margins leave exactly the area the device can reach.
  layout.setMargins(layout.minimumMargins());
  printer_->setPageLayout(layout);
  return true;
}

int32_t TPrinter::PageWidth() const {
  // The rectangle follows the orientation: a portrait page 4960 pixels wide and 7016 high reports
  // 7016 by 4960 in landscape.
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

int32_t TPrinter::PageHeight() const {
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

void TPrinter::BeginDoc() {
  // Only one job at a time; BeginDoc on a running job throws and leaves that job untouched.
  if (painter_) throw std::runtime_error("a print job is already running");
  auto painter = std::make_unique<QPainter>();
  // The painter is stored only after begin succeeds, so Printing() stays false when the start
  // fails.
  if (!painter->begin(printer_.get())) throw std::runtime_error("the printer could not start the job");
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter_ = std::move(painter);
}

void TPrinter::NewPage() {
  if (!painter_) throw std::runtime_error("no print job is running");
  if (!printer_->newPage()) throw std::runtime_error("the printer could not start a new page");
}

void TPrinter::DrawBitmap(const TBitmap32& bitmap, double x, double y, double width, double height) {
  if (!painter_) throw std::runtime_error("no print job is running");
  // An empty bitmap or a rectangle with no area draws nothing and reports no error.
  if (bitmap.Empty() || width <= 0 || height <= 0) return;
  // The QImage wraps the bitmap's pixels without copying them, reading each row as Width × 4
  // bytes. It is used only while the bitmap lives.
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32);
  painter_->drawImage(QRectF(x, y, width, height), image);
}

void TPrinter::EndDoc() {
  if (!painter_) return;
  // The painter is released even when end fails, so a later BeginDoc can start a new job.
  const bool ended = painter_->end();
  painter_.reset();
  if (!ended || printer_->printerState() == QPrinter::Error)
    throw std::runtime_error("the printer could not finish the job");
}

void TPrinter::Abort() {
  if (!painter_) return;
  // The printer is aborted before the painter ends, so ending does not complete the job.
  printer_->abort();
  painter_->end();
  painter_.reset();
}

}  // namespace Printing
