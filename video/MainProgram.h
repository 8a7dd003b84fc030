// The main window of VantrellVideo: the video parameter store plus its Qt window. The program start,
// the run commands and most handlers are added here by the modules that own them.
#pragma once
#include <memory>

#include "video_engine/VideoFormBase.h"

class QMainWindow;

class TForm1 : public TVideoFormBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups and status bar, every widget named after its
  // control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const { return window_.get(); }

  // Windows menu: toggles the clicked item's check mark and keeps the four page digits.
  void ChangeWinView(TObject* Sender);

 private:
  std::unique_ptr<QMainWindow> window_;
};
