#include "foundation/ProgramStart.h"

#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QMainWindow>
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
#include "platform/WidgetsScreen.h"
#include "platform/WidgetsStyles.h"

namespace ProgramStart {

const char FatalStartText[] =
    "Fatal error: the application could not start due to errors (missing files or data).\r"
    "Please contact Orv Dravik or try to reinstall the application.";

namespace {

// A key by the virtual-key numbers the handlers compare with (only the keys a window may care about); 0 for others.
int32_t VirtualKeyOf(const QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Escape) return 27;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 13;
  if (key == Qt::Key_Tab) return 9;
  if (key == Qt::Key_Backspace) return 8;
  if (key == Qt::Key_Space) return 32;
  if (key == Qt::Key_Delete) return 46;
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  return 0;
}

class MainWindowWatcher : public QObject {
 public:
  MainWindowWatcher(QMainWindow* win, std::function<void()> activate, std::function<void(int32_t, uint32_t)> keyDown)
      : QObject(win), win_(win), activate_(std::move(activate)), keyDown_(std::move(keyDown)) {
    win->installEventFilter(this);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  }
  ~MainWindowWatcher() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    try {
      if (obj == win_ && e->type() == QEvent::WindowActivate) {
        if (activate_) activate_();
      } else if (e->type() == QEvent::KeyPress && obj->isWidgetType()) {
        auto* w = static_cast<QWidget*>(obj);
        QWidget* focus = QApplication::focusWidget();
        // A key travels from the focus widget up its parents; take it once, where it starts.
        if (w->window() == win_ && (w == focus || (!focus && w == win_))) {
          const auto* keyEvent = static_cast<QKeyEvent*>(e);
          const int32_t key = VirtualKeyOf(keyEvent);
          const Qt::KeyboardModifiers m = keyEvent->modifiers();
          const uint32_t shift = (m & Qt::ShiftModifier ? ssShift : 0) | (m & Qt::AltModifier ? ssAlt : 0) |
                                 (m & Qt::ControlModifier ? ssCtrl : 0);
          // Ctrl alone is a key of its own: it locks the crop selection while held.
          if ((key != 0 || keyEvent->key() == Qt::Key_Control) && keyDown_) keyDown_(key, shift);
        }
      }
    } catch (const std::exception& ex) {
      Support::AddLogLine(std::string("Error in the main window: ") + ex.what());
    }
    return false;  // the event goes on unchanged
  }

 private:
  QMainWindow* win_;
  std::function<void()> activate_;
  std::function<void(int32_t, uint32_t)> keyDown_;
};

}  // namespace

QObject* WatchMainWindow(QMainWindow* window, std::function<void()> activate,
                         std::function<void(int32_t key, uint32_t shift)> keyDown) {
  return new MainWindowWatcher(window, std::move(activate), std::move(keyDown));
}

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

std::unique_ptr<TForm6> MakeProgressForm(bool videoProgram, const TForm5& update) {
  return std::make_unique<TForm6>(videoProgram, update.mxUpdate.ProductInfo.Version);
}

int Run(int argc, char** argv, const TProgram& program) {
  // Decoded pictures come and go in large buffers; the allocator keeps them for the next picture.
  Support::KeepPictureBuffers();
  // The screen-scaling choice has to be made before the application object exists.
  const TStartOptions options = ReadStartOptions(program.SettingsFile);
  if (options.SettingsExist && !options.UseHighDPI) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

  QApplication app(argc, argv);
  // Every window from here on, the message and file dialogs too, opens inside the screen.
  Widgets::KeepWindowsOnScreen();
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
  updateForm->mxUpdate.MaxDownloadMB = UpdateForm::ReadMaxDownloadMB(program.SettingsFile);
  std::unique_ptr<TForm6> progressForm = MakeProgressForm(program.VideoProgram, *updateForm);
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

  if (program.ToolWindowsMade) program.ToolWindowsMade();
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
