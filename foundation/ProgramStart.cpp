#include "foundation/ProgramStart.h"

#include <QApplication>
#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <memory>
#include <utility>

#include "foundation/ControlForm.h"
#include "foundation/Functions.h"
#include "foundation/PopUpForm.h"
#include "foundation/PopUpFormWindow.h"
#include "foundation/PrintOptions.h"
#include "foundation/PrintOptionsWindow.h"
#include "foundation/SplashForm.h"
#include "foundation/Support.h"
#include "foundation/TipForm.h"
#include "foundation/UpdateForm.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/QtDialogs.h"
#include "platform/SysUtils.h"
#include "platform/WidgetsStyles.h"

namespace ProgramStart {

std::string StartSettingsFileName(const std::string& fileName) {
  return GetSpecialFolder(TSpecialFolder::CommonAppData) + "/Orv/Vantrell Zel/Settings/" + fileName;
}

TStartOptions ReadStartOptions(const std::string& settingsFile) {
  TStartOptions options;
  options.SettingsExist = FileExists(settingsFile);
  if (options.SettingsExist) options.UseHighDPI = TIniFile(settingsFile).ReadBool("Settings", "UseHighDPI", true);
  return options;
}

void ApplyStartStyle(const std::string& settingsFile) {
  if (!FileExists(settingsFile)) {
    Styles::TrySetStyle(Styles::DefaultStyleName);
    return;
  }
  TIniFile ini(settingsFile);
  if (!ini.ReadBool("Settings", "UseVisualStyles", true)) {
    Styles::TrySetStyle(Styles::DefaultStyleName);
    return;
  }
  const std::string style = ini.ReadString("Settings", "VisualStyle", Styles::DefaultStyleName);
  if (LowerCase(style) == "windows") return;  // the plain system look stays
  if (!Styles::TrySetStyle(style)) {
    Styles::TrySetStyle(Styles::DefaultStyleName);
    ini.WriteString("Settings", "VisualStyle", Styles::DefaultStyleName);
  }
}

int Run(int argc, char** argv, const TProgram& program) {
  // Decoded pictures come and go in large buffers; the allocator keeps them for the next picture.
  Support::KeepPictureBuffers();
  // The screen-scaling choice has to be made before the application object exists.
  const TStartOptions options = ReadStartOptions(program.SettingsFile);
  if (options.SettingsExist && !options.UseHighDPI) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

  QApplication app(argc, argv);
  InstallQtDialogHandler();
  Pictures::RaiseAllocationLimit();

  auto splash = std::make_unique<TSplash>();
  Splash = splash.get();
  std::unique_ptr<QWidget> splashWindow(BuildSplashWindow(splash.get()));
  splash->Show();
  ProcessMessages();

  TForm* mainForm = program.CreateMainWindow();

  ApplyStartStyle(program.SettingsFile);
  if (program.TakeStartStyleColours) program.TakeStartStyleColours();

  auto printForm = std::make_unique<TForm2>();
  Form2 = printForm.get();
  auto controlForm = std::make_unique<TForm3>();
  Form3 = controlForm.get();
  auto helpForm = std::make_unique<TForm4>();
  Form4 = helpForm.get();
  auto updateForm = std::make_unique<TForm5>(program.VideoProgram);
  Form5 = updateForm.get();
  updateForm->FormCreate(UpdateForm::ReadUpdateServer(program.SettingsFile));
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

  if (mainForm) mainForm->Show();
  splash->Hide();
  splashWindow.reset();
  Splash = nullptr;
  splash.reset();
  // The window manager reports the activation; without one the first activation is the start itself.
  if (program.FormActivate)
    QTimer::singleShot(0, [activate = program.FormActivate] {
      try {
        activate();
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
  if (program.FreeMainWindow) program.FreeMainWindow();
  return result;
}

}  // namespace ProgramStart
