// The video window's camera-path editor, as the user meets it: the key-point grid as a table, a click
// on the frame that adds a key point, an edit typed into the table, and the frame-size buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>

#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoInput.h"

namespace {

namespace CP = CameraPath;

class PathEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TForm1>();
    InstallVideoForm(form_.get());
    form_->FormReady = true;
    CP::InitPathGrid();
    recorder_ = InstallDialogRecorder();
  }
  void TearDown() override {
    SetDialogHandler(nullptr);
    InstallVideoForm(nullptr);
  }
  TestSupport::TempHome home_;
  std::unique_ptr<TForm1> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

TEST_F(PathEditorWindow, ClicksOnTheFrameAndAnEditInTheTableMakeThePath) {
  form_->BuildWindow();
  auto* table = form_->Window()->findChild<QTableWidget*>("PathGrid");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->horizontalHeaderItem(3)->text().toStdString(), "Zoom");

  CP::PathFrameBitmap = TBitmap32(200, 100, Color32(40, 40, 40));
  form_->PathImg->Picture = CP::PathFrameBitmap;
  form_->PathImg->FitToWindow = false;
  form_->PathImg->Update();
  VideoInput::moviefile = TestSupport::WriteUniformPng(home_ / "movie.png", 2, 2, clBlack32);
  CP::mfr = 100;
  form_->CBSmooth->SetChecked(false);
  // Three clicks on the frame through the view's handlers: press, move and release as the mouse does.
  for (auto [x, y] : {std::pair{60, 30}, std::pair{140, 30}, std::pair{120, 75}}) {
    form_->PathImg->OnMouseMove(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseDown(form_->PathImg, x, y, 0);
    form_->PathImg->OnMouseUp(form_->PathImg, x, y, 0);
  }
  ASSERT_EQ(CP::ipad, 4);
  EXPECT_EQ(table->item(1, 1)->text().toStdString(), "30");  // key point 2: X 30 %
  // The user types a new X for key point 3 into the table; Enter redraws the path.
  table->item(2, 1)->setText("80");
  EXPECT_EQ(CP::KeyPoints.Cell(2, 3), "80");
  CP::SelectedPathRow = 3;
  const uint64_t before = form_->PathImg->Revision();
  form_->PathGrid->UserKeyDown(13);
  EXPECT_GT(form_->PathImg->Revision(), before);
}

// The Add button as the user clicks it: an empty row opens at the key point last edited and the key
// points from there move down one row; past the ten rows the table grows.
TEST_F(PathEditorWindow, TheAddButtonOpensAnEmptyRowAtTheEditedKeyPoint) {
  form_->BuildWindow();
  auto* table = form_->Window()->findChild<QTableWidget*>("PathGrid");
  auto* add = form_->Window()->findChild<QPushButton*>("AddFrameBtn");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(table->rowCount(), 10);

  add->click();
  ASSERT_EQ(CP::ipad, 2);
  // Key point 2 typed into its row (table row 1 is key point 2; column 0 is the frame).
  const char* const values[] = {"40", "20", "60", "150"};
  for (int c = 0; c < 4; ++c) table->item(1, c)->setText(values[c]);
  EXPECT_EQ(CP::SelectedPathRow, 2);

  add->click();
  EXPECT_EQ(CP::ipad, 3);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(table->item(1, c)->text().toStdString(), "") << c;
    EXPECT_EQ(table->item(2, c)->text().toStdString(), values[c]) << c;
  }
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), "1");  // the first key point never moves

  for (int k = 0; k < 8; ++k) add->click();
  EXPECT_EQ(CP::ipad, 11);
  ASSERT_EQ(table->rowCount(), 11);
  EXPECT_EQ(table->verticalHeaderItem(10)->text().toStdString(), "11");
}

TEST_F(PathEditorWindow, TheSizeInUseIsNoNewSize) {
  FileIO::OnSelectVideoSize = [this](TObject*) {
    form_->vidw = 1920;
    form_->vidh = 1080;
  };
  form_->vidw = 1920;
  form_->vidh = 1080;
  form_->RBPreset->SetChecked(true);
  EXPECT_FALSE(form_->SizeChangedSinceMosaic);
  form_->vidw = 640;
  form_->RBAsOriginal->SetChecked(true);
  EXPECT_TRUE(form_->SizeChangedSinceMosaic);
}

}  // namespace
