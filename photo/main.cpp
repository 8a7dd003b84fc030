// VantrellZel: the program start. Shows the splash window, makes the main window and runs its
// creation handler, applies the visual style, makes the tool windows and runs the message loop.
#include <QApplication>
#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <memory>
#include <utility>

#include "foundation/Functions.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/TipForm.h"
#include "photo/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "photo/PopUpFormWindow.h"
#include "photo/PrintOptions.h"
#include "photo/PrintOptionsWindow.h"
#include "photo/SplashForm.h"
#include "photo/UpdateForm.h"
#include "platform/Pictures.h"
#include "platform/QtDialogs.h"

int main(int argc, char** argv) {
  // Decoded pictures come and go in large buffers; the allocator keeps them for the next picture.
  Support::KeepPictureBuffers();
  // The screen-scaling choice has to be made before the application object exists.
  const std::string settingsFile = MainProgram::StartSettingsFileName();
  const MainProgram::TStartOptions options = MainProgram::ReadStartOptions(settingsFile);
  if (options.SettingsExist && !options.UseHighDPI) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

  QApplication app(argc, argv);
  InstallQtDialogHandler();
  Pictures::RaiseAllocationLimit();

  auto splash = std::make_unique<TSplash>();
  Splash = splash.get();
  std::unique_ptr<QWidget> splashWindow(BuildSplashWindow(splash.get()));
  splash->Show();
  ProcessMessages();

  auto mainForm = std::make_unique<TForm1>();
  Form1 = mainForm.get();
  mainForm->BuildWindow();
  mainForm->FormCreate();

  MainProgram::ApplyStartStyle(settingsFile);
  mainForm->TakeStartStyleColours();

  auto printForm = std::make_unique<TForm2>();
  Form2 = printForm.get();
  auto controlForm = std::make_unique<TForm3>();
  Form3 = controlForm.get();
  auto helpForm = std::make_unique<TForm4>();
  Form4 = helpForm.get();
  auto updateForm = std::make_unique<TForm5>();
  Form5 = updateForm.get();
  updateForm->FormCreate(UpdateForm::ReadUpdateServer(FileIO::SettingsFileName()));
  auto progressForm = std::make_unique<TForm6>();
  Form6 = progressForm.get();
  // The tool windows that a style change or the web update hide and show again.
  const std::pair<int32_t, TForm*> toolWindows[] = {
      {2, Form2}, {3, Form3}, {4, Form4}, {5, Form5}, {6, Form6}};
  for (const auto& [number, form] : toolWindows) Functions::RegisterToolWindow(number, form);
  std::unique_ptr<QWidget> controlWindow(BuildControlWindow(controlForm.get()));
  std::unique_ptr<QWidget> helpWindow(BuildHelpWindow(helpForm.get()));
  std::unique_ptr<QWidget> progressWindow(BuildProgressWindow(progressForm.get()));
  std::unique_ptr<QWidget> printWindow(BuildPrintWindow(printForm.get()));
  std::unique_ptr<QWidget> updateWindow(BuildUpdateWindow(updateForm.get()));
  // With the scaling off (above) every window is drawn at 96 dots per inch, unscaled.

  mainForm->Show();
  splash->Hide();
  splashWindow.reset();
  Splash = nullptr;
  splash.reset();
  // The window manager reports the activation; without one the first activation is the start itself.
  QTimer::singleShot(0, [form = mainForm.get()] {
    try {
      form->FormActivate();
    } catch (const std::exception&) {
      // the first activation's parts report their own failures
    }
  });

  const int result = app.exec();

  printWindow.reset();
  updateWindow.reset();
  controlWindow.reset();
  progressWindow.reset();
  helpWindow.reset();
  for (const auto& [number, form] : toolWindows) Functions::RegisterToolWindow(number, nullptr);
  Form2 = nullptr;
  Form3 = nullptr;
  Form4 = nullptr;
  Form5 = nullptr;
  Form6 = nullptr;
  mainForm.reset();
  Form1 = nullptr;
  return result;
}
