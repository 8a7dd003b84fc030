// The library page in the real window: the file types as check boxes, the folder tree, the pictures
// of a folder and a library made from them through the page's buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <memory>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "tests/support/TestSupport.h"

namespace {

class LibraryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
    LibPath = home_ / "Libraries";
    ASSERT_TRUE(ForceDirectories(LibPath));
    pictures_ = home_ / "Pictures";
    // The loop runs for k = 1, 2 and 3, giving red values of 60, 120 and 180, so the three 80x60
    // holiday PNGs differ in colour.
    for (int k = 1; k <= 3; ++k)
      TestSupport::WriteUniformPng(pictures_ + Format("/holiday/p%d.png", k), 80, 60, Color32(uint8_t(k * 60), 90, 30));
    // The 10x10 picture is the one the analysis button drops from the selection in the buttons
    // test, taking the count from 5 to 4.
    TestSupport::WriteUniformPng(pictures_ + "/holiday/tiny.png", 10, 10, clWhite32);
    ASSERT_TRUE(Pictures::SavePicture(TBitmap32(64, 48, Color32(10, 200, 10)), pictures_ + "/holiday/q.jpg",
                                      TPictureFormat::Jpeg));
    // The saved-library message is fixed here so that the buttons test can compare the recorded
    // dialog text word for word, including the three trailing spaces that the dialog text carries.
    InteractiveTexts[177] = "The new library has been saved and is ready for use";
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form6_ = std::make_unique<TForm6>();
    Form6 = form6_.get();
  }
  // The main form is destroyed while Form1 still points at it, and only then are the globals
  // cleared and the dialog handler removed. form6_ is destroyed with the fixture.
  void TearDown() override {
    form_.reset();
    Form1 = nullptr;
    Form6 = nullptr;
    SetDialogHandler(nullptr);
  }

  TestSupport::TempHome home_;
  std::string pictures_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm6> form6_;
};

TEST_F(LibraryPageTest, FileTypesAreCheckBoxesThatChooseTheListedFiles) {
  form_->BuildWindow();
  form_->InitLibraryPage();
  EXPECT_EQ(LibraryIO::LibraryFolder, pictures_);
  auto* combo = qobject_cast<QComboBox*>(Widgets::WidgetOf(form_->FileTypesCombo));
  ASSERT_NE(combo, nullptr);
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), LibraryIO::FileTypeCount);
  EXPECT_TRUE(model->item(0)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(model->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(model->item(1)->checkState(), Qt::Unchecked);

  // With only JPEG checked, the folder lists q.jpg alone.
  LibraryIO::ShowLibraryFolder(pictures_ + "/holiday");
  EXPECT_EQ(form_->FileListBox->Items, std::vector<std::string>{"q.jpg"});
  // Activating an unchecked row checks it and widens the mask. The list then holds all five
  // holiday files in name order, both in the control's items and in its QListWidget.
  emit combo->activated(1);  // PNG on
  EXPECT_EQ(FileTypesMask, "jpg,jpeg,png");
  EXPECT_EQ(model->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(form_->FileListBox->Items, (std::vector<std::string>{"p1.png", "p2.png", "p3.png", "q.jpg", "tiny.png"}));
  auto* list = qobject_cast<QListWidget*>(Widgets::WidgetOf(form_->FileListBox));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 5);
  // Activating a row that is already checked unchecks it, so only the PNG extension is left in the
  // mask.
  emit combo->activated(0);  // JPEG off
  EXPECT_EQ(FileTypesMask, "png");
  EXPECT_EQ(model->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(LibraryPageTest, TheButtonsMakeALibraryFromTheFolder) {
  form_->BuildWindow();
  form_->InitLibraryPage();
  form_->FormActivated = true;
  // The folder list shows the Pictures folder's subfolders; choosing one opens it.
  ASSERT_EQ(form_->FileListView->Items, std::vector<std::string>{"holiday"});
  form_->FileListView->UserSetItemIndex(0);
  EXPECT_EQ(LibraryIO::LibraryFolder, pictures_ + "/holiday");
  // Of the six file types, only the first two (JPEG and PNG) are switched on. SetImageFileTypes
  // applies the choice, so all five holiday pictures enter LibImgFiles.
  LibraryIO::FileTypeChecked = {true, true, false, false, false, false};
  LibraryIO::SetImageFileTypes();
  EXPECT_EQ(form_->LibImgFiles->Count(), 5);

  form_->AnaDirBtn->Click();  // the tiny picture leaves the selection
  EXPECT_EQ(form_->LibImgFiles->Count(), 4);
  // The caption shows the kept count first and the folder's total in brackets: 4 of 5.
  EXPECT_EQ(form_->Label6->Caption(), "4 (5)");

  // This queued answer feeds the name prompt. The library becomes Holiday.lst with Holiday.dat
  // under LibPath, and its tile count equals the four kept pictures.
  recorder_->InputAnswers.push_back("Holiday");
  form_->AddLibBtn->Click();
  EXPECT_EQ(recorder_->LastText(), "The new library has been saved and is ready for use   ");
  EXPECT_EQ(LibraryIO::TileCount, 4);
  EXPECT_EQ(LibraryName, "Holiday.lst");
  EXPECT_EQ(form_->OpenLibCombo->Text(), "Holiday");
  EXPECT_TRUE(FileExists(LibPath + "/Holiday.dat"));

  // The tree leads back up.
  const int32_t up = form_->LibTreeView->ItemIndex - 1;
  form_->LibTreeView->UserSetItemIndex(up);
  EXPECT_EQ(LibraryIO::LibraryFolder, pictures_);
}

// A click on a folder of the tree shows that folder, and the tree highlights the folder shown: the
// click refills the tree, so the row under the pointer then holds another folder.
TEST_F(LibraryPageTest, TheTreeHighlightsTheFolderItShows) {
  // Three sibling folders are created, and c gets children of its own, so that clicking c refills
  // the tree with different rows.
  for (const char* sub : {"/a", "/b", "/c/c1", "/c/c2", "/c/c3"}) ASSERT_TRUE(ForceDirectories(pictures_ + sub));
  form_->BuildWindow();
  form_->InitLibraryPage();
  form_->Show();
  QApplication::processEvents();
  auto* tree = qobject_cast<QListWidget*>(Widgets::WidgetOf(form_->LibTreeView));
  ASSERT_NE(tree, nullptr);
  const int shown = form_->LibTreeView->ItemIndex;
  ASSERT_EQ(tree->item(shown)->text().trimmed().toStdString(), "Pictures");
  // The third subfolder "c", two rows below its first sibling.
  const int row = shown + 3;
  ASSERT_EQ(tree->item(row)->text().trimmed().toStdString(), "c");

  const QPoint at = tree->visualItemRect(tree->item(row)).center();
  // A real press and release go to the viewport at the row's centre, and events are processed
  // after each one, so the click reaches the tree as a user's click does.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), QPointF(tree->viewport()->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &event);
    QApplication::processEvents();
  }

  EXPECT_EQ(LibraryIO::LibraryFolder, pictures_ + "/c");
  // After the refill, ItemIndex, the widget's current row and its single selected item must all
  // name c, not whatever row now sits where the click landed.
  const int now = form_->LibTreeView->ItemIndex;
  ASSERT_GE(now, 0);
  EXPECT_EQ(tree->item(now)->text().trimmed().toStdString(), "c");
  EXPECT_EQ(tree->currentRow(), now);
  const QList<QListWidgetItem*> highlighted = tree->selectedItems();
  ASSERT_EQ(highlighted.size(), 1);
  EXPECT_EQ(highlighted.front()->text().trimmed().toStdString(), "c");
}

}  // namespace
