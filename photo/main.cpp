// VantrellZel: makes the application, the main window and the progress and help windows, and runs.
#include <QApplication>
#include <QWidget>
#include <memory>

#include "foundation/PopUpForm.h"
#include "foundation/TipForm.h"
#include "photo/MainProgram.h"
#include "photo/PopUpFormWindow.h"
#include "platform/QtDialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallQtDialogHandler();

  auto mainForm = std::make_unique<TForm1>();
  Form1 = mainForm.get();
  auto progress = std::make_unique<TForm6>();
  Form6 = progress.get();
  auto help = std::make_unique<TForm4>();
  Form4 = help.get();

  mainForm->BuildWindow();
  std::unique_ptr<QWidget> progressWindow(BuildProgressWindow(progress.get()));
  std::unique_ptr<QWidget> helpWindow(BuildHelpWindow(help.get()));
  mainForm->Show();

  const int result = app.exec();
  progressWindow.reset();
  helpWindow.reset();
  Form4 = nullptr;
  Form6 = nullptr;
  Form1 = nullptr;
  return result;
}
