// A main window of the program under test as a fresh start meets it (header only: each program's
// test binary instantiates it with its own window). Program names the program's own steps:
//   using Window = TForm1;                 the program's main window
//   static void Reset();                   resets the whole program's state
//   static void Install(Window* form);     makes form the running window (null: none)
//   static void Release();                 frees what a run may have left open
//   static std::string SettingsFile();     the settings file as the program start finds it
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "foundation/FileLists.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TestSupport.h"

namespace TestSupport {

// The grid cell of a widget in its container's layout; false when it is not in a grid.
inline bool GridCell(QWidget* w, int& row, int& column) {
  auto* grid = w && w->parentWidget() ? qobject_cast<QGridLayout*>(w->parentWidget()->layout()) : nullptr;
  const int index = grid ? grid->indexOf(w) : -1;
  if (index < 0) return false;
  int rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  return true;
}

// Where two widgets stand in the grid of the container they share.
struct TGridPlaces {
  int FirstRow = -1, FirstColumn = -1, SecondRow = -2, SecondColumn = -2;
};
// Both widgets exist, share a container and stand in its grid; places gets their cells.
inline void GridPlaces(QWidget* first, QWidget* second, TGridPlaces& places) {
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->parentWidget(), second->parentWidget());
  ASSERT_TRUE(GridCell(first, places.FirstRow, places.FirstColumn));
  ASSERT_TRUE(GridCell(second, places.SecondRow, places.SecondColumn));
}

// A click on the middle of w as the window system hands it over: a press and a release waiting in
// the event queue, delivered at the next pump.
inline void PostClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
}

// Pumps until every event posted before the call has been delivered; false when they never were.
inline bool DeliverPostedEvents() {
  auto delivered = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [delivered] { *delivered = true; }, Qt::QueuedConnection);
  return PumpUntil([delivered] { return *delivered; });
}

// Clicks the widget of the run button and queues one more click on it the first time atTheEnd holds
// when marker shows a change (a moment after the run's last pump, before the run ends). Answers how
// often the button's handler ran, counted once the queued click has been delivered.
inline int32_t HandlerRunsWithAClickQueuedAtTheEnd(TButton* button, TControl* marker,
                                                   const std::function<bool()>& atTheEnd) {
  auto* widget = qobject_cast<QPushButton*>(static_cast<QObject*>(button->Widget));
  EXPECT_NE(widget, nullptr) << button->Name << " has no button on the screen";
  if (widget == nullptr) return 0;
  int32_t runs = 0;
  const TNotifyEvent handler = button->OnClick;
  button->OnClick = [&](TObject* sender) {
    ++runs;
    handler(sender);
  };
  bool queued = false;
  const std::function<void()> show = marker->Sync;
  marker->Sync = [&] {
    if (show) show();
    if (queued || !atTheEnd()) return;
    queued = true;
    PostClick(widget);
  };
  widget->click();
  EXPECT_TRUE(queued) << "the run never reached its end";
  EXPECT_TRUE(DeliverPostedEvents());
  marker->Sync = show;
  button->OnClick = handler;
  return runs;
}

// A temporary home with the program's folders derived as its start derives them and a dialog
// recorder, on the state of a fresh start. Program as for ProgramWindowFixture, with
//   static void DeriveFolders(const std::string& appPath);
template <class Program>
class ProgramHomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Program::Reset();
    Program::DeriveFolders(home_ / "app");
    recorder_ = InstallDialogRecorder();
  }
  void TearDown() override { SetDialogHandler(nullptr); }

  TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

template <class Program>
class ProgramWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Program::Reset();
    recorder_ = InstallDialogRecorder();
    form_ = std::make_unique<typename Program::Window>();
    Program::Install(form_.get());
    form_->StartFolder = home_ / "app";
  }
  void TearDown() override {
    Program::Release();
    if (controls_) {
      Functions::RegisterToolWindow(3, nullptr);
      Form3 = nullptr;
      controls_.reset();
    }
    form_.reset();
    Program::Install(nullptr);
    SetDialogHandler(nullptr);
  }

  // The program started once more in the same home, as a new process starts it: the first window
  // is gone, the program's state is that of a fresh start and the messages so far are forgotten.
  void Restart() {
    Program::Release();
    form_.reset();
    Program::Install(nullptr);
    Program::Reset();
    recorder_ = InstallDialogRecorder();
    form_ = std::make_unique<typename Program::Window>();
    Program::Install(form_.get());
    form_->StartFolder = home_ / "app";
  }
  // A first start on a clean machine (it writes the default files and keeps its backup picture as the
  // recent source) and a library made; then the temporary folder emptied, as a restart of the machine
  // empties it, and the program ready to start again.
  void FirstStartThenReboot() {
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    MakeLibrary("Tiles", {Color32(200, 40, 40), Color32(30, 40, 210)});
    Restart();
    std::filesystem::remove_all(home_ / "tmp");
    ASSERT_TRUE(ForceDirectories(home_ / "tmp"));
  }
  // The tool window of docked panels, registered as the program start registers it.
  void MakeToolWindow() {
    controls_ = std::make_unique<TForm3>();
    Form3 = controls_.get();
    Functions::RegisterToolWindow(3, Form3);
  }
  // The program's folders under the temporary home, with its libraries folder.
  void MakeFolders(void (*deriveFolders)(const std::string& appPath)) {
    deriveFolders(home_ / "app");
    ASSERT_TRUE(ForceDirectories(LibPath));
  }
  std::string SettingsFile() const { return Program::SettingsFile(); }
  // Writes the settings file that the next start reads.
  void WriteSettings(const std::string& text) {
    ASSERT_TRUE(ForceDirectories(ExtractFileDir(SettingsFile())));
    ASSERT_TRUE(WriteFileAtomic(SettingsFile(), text));
  }
  // Alpha: three reddish tiles, Beta: two bluish ones; the settings name Alpha.
  void MakeAlphaAndBeta() {
    MakeLibrary("Alpha", {Color32(200, 40, 40), Color32(180, 60, 60), Color32(220, 30, 30)});
    MakeLibrary("Beta", {Color32(30, 40, 210), Color32(50, 60, 190)});
    WriteSettings("[Files]\r\nLibrary=Alpha.lst\r\n");
  }
  void MakeLibrary(const std::string& name, const std::vector<TColor32>& colours) {
    MakeUniformLibrary(home_, name, colours);
  }
  int ComboRow(const std::string& text) const { return TestSupport::ComboRow(*form_->OpenLibCombo, text); }
  // The window with its widgets, started on Alpha as MakeAlphaAndBeta left the settings.
  void StartOnAlpha() {
    form_->BuildWindow();
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    ASSERT_EQ(LibraryName, "Alpha.lst");
    ASSERT_EQ(LibraryIO::TileCount, 3);
  }
  // The library panel docked by opener and closed with CancelLibBtn: the tool window hides and Alpha
  // stays the library in memory.
  void CancelKeepsAlpha(TObject* opener) {
    ASSERT_EQ(LibraryName, "Alpha.lst");
    form_->ChangeTab(opener);
    ASSERT_TRUE(Form3->Visible());
    form_->CancelLibBtn->Click();
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(LibraryName, "Alpha.lst");
    EXPECT_EQ(LibraryIO::TileCount, 3);
  }
  // Picks Beta in the window's library list as the user does, and expects it loaded in Alpha's place.
  void PickBeta() {
    auto* combo = form_->Window()->template findChild<QComboBox*>("OpenLibCombo");
    ASSERT_NE(combo, nullptr);
    const int beta = ComboRow("Beta");
    ASSERT_GE(beta, 0);
    combo->setCurrentIndex(beta);
    QApplication::processEvents();
    EXPECT_EQ(LibraryName, "Beta.lst");
    EXPECT_EQ(LibraryListIndex, beta + 1);
    ASSERT_EQ(LibraryIO::TileCount, 2);
    EXPECT_EQ(LibraryIO::TileB[1][2][2], 210);  // Beta's colours, not Alpha's
    EXPECT_EQ(form_->OpenLibCombo->Text(), "Beta");
  }

  // The recent sources as the list holds them, and the captions of a menu's items.
  static std::vector<std::string> SourceEntries() {
    return FileLists::Entries(FileLists::SourceFiles, FileLists::SourceCount);
  }
  static std::vector<std::string> Captions(const TMenuItem* menu) {
    std::vector<std::string> out;
    for (const TMenuItem* item : menu->Items) out.push_back(item->Caption());
    return out;
  }

  TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<typename Program::Window> form_;
  std::unique_ptr<TForm3> controls_;
};

}  // namespace TestSupport
