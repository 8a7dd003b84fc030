// The video main window: it carries every shared control (checked by the compiler), makes a widget
// for its controls and keeps the Windows menu's page choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/Widgets.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"

static_assert(std::is_base_of_v<TMainFormBase, TForm1>, "the video window carries every shared control");
static_assert(std::is_base_of_v<TVideoFormBase, TForm1>, "the video engine reads the video window's controls");

namespace {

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
  for (const char* name : {"FPSMovie", "FlipBar", "ManX", "VideoTypeCombo", "CBSmooth", "MovieCountBar",
                           "SWTestRun", "TabMovie", "TabPlayer", "PathImg", "AnimationBtn"})
    EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(w->windowTitle().toStdString(), "Vantrell Video");
}

}  // namespace
