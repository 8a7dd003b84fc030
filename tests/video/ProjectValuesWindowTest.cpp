// Projects applied to the real video window: the default project at start and "Reset to default"
// keep the values the file holds, and a project that switches the adaptive grid off keeps its amount.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

class VideoProjectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
    Start();
  }
  void TearDown() override {
    Stop();
    SetDialogHandler(nullptr);
  }
  void Start() {
    form_ = std::make_unique<TForm1>();
    InstallVideoForm(form_.get());
    form_->StartFolder = home_ / "app";
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    form_->FormActivate();
  }
  void Stop() {
    VideoOutput::FreeComponents();
    VideoInput::FreeComponents();
    form_.reset();
    InstallVideoForm(nullptr);
  }
  void Restart() {
    Stop();
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
    Start();
  }
  std::string DefaultProject() const { return PrjPath + "/DefaultVideo.mpr"; }
  void LoadListed(const std::string& name) {
    FileIO::ScanProjects();
    for (int32_t k = 1; k <= FileIO::ProjectCount; ++k)
      if (FileIO::ProjectFiles[size_t(k)] == name) {
        FileIO::ProjectIndex = k;
        FileIO::LoadProject(1);
        return;
      }
    FAIL() << name << " is not listed";
  }

  TestSupport::TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(VideoProjectWindow, TheDefaultProjectsAmountSurvivesTheStartAndResetToDefault) {
  ASSERT_EQ(TIniFile(DefaultProject()).ReadInteger("Project", "Var1", -1), 24);
  EXPECT_EQ(form_->AmountBar->Position(), 24);
  form_->AmountBar->SetPosition(60);
  form_->Resettodefault1->Click();
  EXPECT_EQ(form_->AmountBar->Position(), 24);
  Restart();
  EXPECT_EQ(form_->AmountBar->Position(), 24);
}

TEST_F(VideoProjectWindow, ResetToDefaultKeepsTheSizeTheTypePreselects) {
  // The first start captured the default project before the size list was filled.
  ASSERT_EQ(TIniFile(DefaultProject()).ReadInteger("Project", "Var26", 0), -1);
  form_->RBPreset->SetChecked(true);
  form_->VideoSizesCombo->SetItemIndex(0);
  form_->Resettodefault1->Click();
  form_->RBPreset->SetChecked(true);
  EXPECT_EQ(form_->VideoSizesCombo->Text(), "960 x 540");
  EXPECT_EQ(form_->vidw, 960);
  EXPECT_EQ(form_->vidh, 540);
}

TEST_F(VideoProjectWindow, AProjectThatSwitchesTheAdaptiveGridOffKeepsItsAmount) {
  form_->SWSmart->SetOn(true);
  ASSERT_TRUE(form_->SmartGridActive);
  ASSERT_EQ(form_->MethodCombo->Count(), 4);
  TestSupport::WriteRaw(PrjPath + "/Plain.mpr", "[Project]\r\nVar1=50\r\nVar7=0\r\nVar8=100\r\n");
  LoadListed("Plain.mpr");
  EXPECT_FALSE(form_->SmartGridActive);
  EXPECT_EQ(form_->MethodCombo->Count(), 5);
  EXPECT_TRUE(form_->ShapeBar->Enabled());
  EXPECT_EQ(form_->AmountBar->Position(), 50);
}

using VideoOutputSizeWindow = VideoProjectWindow;

TEST_F(VideoOutputSizeWindow, TheManualSizeFieldsShowTheSizeOfALargePictureAsOriginal) {
  // Wider than the field's 8192, and within the sides a source may have (at most 100 : 1).
  SourceFileName = TestSupport::WriteUniformPng(home_ / "wide.png", 9000, 100, Color32(90, 120, 200));
  ASSERT_TRUE(form_->LoadSourcePicture());
  ASSERT_TRUE(form_->RBAsOriginal->Checked());
  EXPECT_EQ(form_->vidw, 9000);
  EXPECT_EQ(form_->ManX->Value(), 9000);
  EXPECT_EQ(form_->ManY->Value(), 100);
  // Switching to the manual size keeps the size the fields show.
  form_->RBManSize->SetChecked(true);
  EXPECT_EQ(form_->vidw, 9000);
  EXPECT_EQ(form_->vidh, 100);
}

}  // namespace
