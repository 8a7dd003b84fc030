// The main window of VantrellZel: the parameter store of TMainFormBase plus the program's own
// handlers (added by the modules that own them) and its Qt window.
#pragma once
#include <memory>

#include "foundation/MainFormBase.h"

class QMainWindow;

class TForm1 : public TMainFormBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups, status bar and the running one-second timer,
  // every widget named after its control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const { return window_.get(); }

 private:
  void ArrangeWindow();
  std::unique_ptr<QMainWindow> window_;
};

// The running main window as the photo program's own class (Form1 is always a TForm1 here).
TForm1* MainForm1();
