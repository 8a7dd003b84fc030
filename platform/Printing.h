// The system printer: a print job whose pages show bitmaps, over Qt Print Support.
// The print dialog goes through one replaceable handler, so tests answer it (print into a PDF file,
// or cancel) and no test ever waits for a user.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"

class QPainter;
class QPrinter;
class QWidget;

namespace Printing {

enum class TPrinterOrientation { poPortrait, poLandscape };

// Answers whether to print; it may choose the device, the paper and the output file on the printer.
using TPrintDialogHandler = std::function<bool(QPrinter& printer)>;
// An empty handler brings back the system's print dialog (which needs a running QApplication;
// without one the dialog counts as cancelled).
void SetPrintDialogHandler(TPrintDialogHandler handler);

// Disables the parts of the system's print dialog that the print does not honour: the number of
// copies, collation and order, the page range and the printer properties (orientation, margins).
void LimitPrintDialog(QWidget* dialog);

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  void SetTitle(const std::string& title);
  std::string Title() const;
  void SetOrientation(TPrinterOrientation orientation);  // for the pages not yet begun
  TPrinterOrientation Orientation() const;

  // The print dialog. Copies, orientation and margins are not the user's to choose: after the dialog
  // one copy is printed, in the orientation set before it, on the whole printable page.
  bool Execute();
  // The printable page in device pixels, in the current orientation.
  int32_t PageWidth() const;
  int32_t PageHeight() const;

  // Throws std::runtime_error when the device cannot start (e.g. an output file that cannot be written).
  void BeginDoc();
  void NewPage();
  // Draws the bitmap into the rectangle (device pixels) of the current page, over the paper by its alpha.
  void DrawBitmap(const TBitmap32& bitmap, double x, double y, double width, double height);
  void EndDoc();
  // Ends a job that failed; what was sent is dropped where the device allows it.
  void Abort();
  bool Printing() const { return painter_ != nullptr; }

  QPrinter& Native() { return *printer_; }

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
};

}  // namespace Printing
