// The video main window: it carries every shared control (checked by the compiler), makes a widget
// for its controls and keeps the Windows menu's page choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <type_traits>

#include "foundation/TipForm.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"

// These checks run at compile time: if TForm1 stops deriving from either base, the build fails
// instead of a test.
static_assert(std::is_base_of_v<TMainFormBase, TForm1>, "the video window carries every shared control");
static_assert(std::is_base_of_v<TVideoFormBase, TForm1>, "the video engine reads the video window's controls");

namespace {

// Each test gets fresh program state and a new TForm1, installed as the video form; TearDown
// clears the installation before the form is destroyed.
class VideoMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TForm1>();
    InstallVideoForm(form_.get());
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(VideoMainWindow, WindowsMenuTogglesThePages) {
  FileIO::WindowViews = "1111";
  FileIO::ApplyWindowViews();
  form_->Smartmask1->UserClick();
  // WindowViews holds one '1' or '0' per page; Smartmask1 toggles the third character, so "1111"
  // becomes "1101" and TabMask's tab is hidden.
  EXPECT_EQ(FileIO::WindowViews, "1101");
  EXPECT_FALSE(form_->TabMask->TabVisible());
  EXPECT_FALSE(form_->Smartmask1->Checked);
  form_->Smartmask1->UserClick();
  EXPECT_EQ(FileIO::WindowViews, "1111");
  EXPECT_TRUE(form_->TabMask->TabVisible());
}

TEST_F(VideoMainWindow, EveryVideoControlHasItsWidget) {
  form_->BuildWindow();
  QMainWindow* w = form_->Window();
  ASSERT_NE(w, nullptr);
  // findChild matches by object name, so each listed control's widget must carry the control's
  // name.
  for (const char* name : {"FPSMovie", "FlipBar", "ManX", "VideoTypeCombo", "CBSmooth", "MovieCountBar",
                           "SWTestRun", "TabMovie", "TabPlayer", "PathImg", "AnimationBtn"})
    EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(w->windowTitle().toStdString(), "Vantrell Video");
}

// The video window's boxes with a help page carry the same icon; a click on it opens the page, titled
// with the caption without its blanks.
TEST_F(VideoMainWindow, GroupCaptionsCarryTheHelpIconThatOpensTheirHelp) {
  // The built-in texts give every group a caption for the title check. Form4 points at a local
  // help window, and ScopeExit restores it even when an assertion returns early.
  LanguageIO::Language.LoadBuiltInTexts();
  form_->BuildWindow();
  TForm4 help;
  TForm4* saved = Form4;
  Form4 = &help;
  ScopeExit restore([saved] { Form4 = saved; });
  const std::vector<TGroupBox*> groups = form_->HelpGroups();
  ASSERT_FALSE(groups.empty());
  for (TGroupBox* group : groups) {
    SCOPED_TRACE(group->Name);
    auto* box = qobject_cast<QGroupBox*>(Widgets::WidgetOf(group));
    ASSERT_NE(box, nullptr);
    auto* icon = box->findChild<QWidget*>(QString::fromStdString(group->Name + "_HelpIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisibleTo(box));
    const QRect r = icon->geometry();
    // The icon must sit within x 10..30 and y 0..20 of its box, in the caption row.
    EXPECT_TRUE(r.left() >= 10 && r.right() <= 30 && r.top() >= 0 && r.bottom() <= 20);
    // The window is hidden before each click, so Visible proves that this click opened it.
    help.Hide();
    const QPoint at = r.center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press goes to the group box, not the icon, so the box must find that the point lies on
    // its icon.
    QApplication::sendEvent(box, &press);
    EXPECT_TRUE(help.Visible());
    // The title uses the caption with its padding blanks trimmed.
    EXPECT_EQ(help.Caption(), "Information on " + Trim(group->Caption()));
  }
}

}  // namespace

