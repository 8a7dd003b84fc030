// The library panel of the video window: Library > Open and info loads the chosen library and closes
// with its Close button, the page's commands, the picture-type checks and the merge question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

class VideoLibraryPanel : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    MakeToolWindow();
    MakeFolders(FileIO::DeriveFolders);
  }
};

TEST_F(VideoLibraryPanel, ChoosingAnotherLibraryInTheWindowLoadsItAndShowsItsFacts) {
  MakeAlphaAndBeta();
  ASSERT_NO_FATAL_FAILURE(StartOnAlpha());
  ASSERT_NO_FATAL_FAILURE(PickBeta());
  // After Beta is picked, the tool window must show Beta's picture count and the library data must
  // be marked as present.
  EXPECT_EQ(form_->Label41->Caption(), "2");  // "Available bitmaps"
  EXPECT_FALSE(LibraryIO::LibraryDataMissing);
}

// FormCreate runs here without BuildWindow; the Close check works through the form's own controls,
// with LibInfoBtn as the way in.
TEST_F(VideoLibraryPanel, CloseHidesTheToolWindowAndKeepsTheLibrary) {
  MakeAlphaAndBeta();
  form_->FormCreate();
  CancelKeepsAlpha(form_->LibInfoBtn);
}

// A library made in the window shows its own sheet under "The images in the library" when it becomes
// the current one; a remade library that is not the current one leaves the current sheet in place.
struct MadeSheetCase {
  // The case's test name.
  const char* name;
  // The name typed into the input dialog for the new library; it is also the stem of the sheet
  // file checked at LibPath.
  const char* libraryName;
  // The colour expected at the sheet's corner: green for a library made and taken as current, and
  // the current library's colour when a library other than the current one is remade.
  TColor32 shown;
};

class MadeLibrarySheet : public VideoLibraryPanel, public ::testing::WithParamInterface<MadeSheetCase> {};

TEST_P(MadeLibrarySheet, ShowsTheSheetOfTheLibraryInMemory) {
  MakeAlphaAndBeta();
  form_->BuildWindow();
  form_->FormCreate();
  ASSERT_EQ(LibraryName, "Alpha.lst");
  // Four uniform green 80x60 PNGs make a library whose sheet can only be green, so the corner
  // pixel tells which sheet is on show.
  const std::string pics = home_ / "Pictures/green";
  for (int k = 1; k <= 4; ++k)
    TestSupport::WriteUniformPng(pics + Format("/g%d.png", k), 80, 60, Color32(20, 200, 20));
  LibraryIO::LibraryFolder = pics;
  // Flags 0 and 1 are JPEG and PNG, as the PictureTypes table shows, so the four .png files are
  // listed.
  LibraryIO::FileTypeChecked = {true, true, false, false, false, false};
  LibraryIO::SetImageFileTypes();
  ASSERT_EQ(form_->LibImgFiles->Count(), 4);

  // Answers are queued before the click: first the name for the input dialog, then Yes for the
  // question that a library of that name already exists.
  recorder_->InputAnswers.push_back(GetParam().libraryName);
  recorder_->Answers.push_back(mrYes);  // replacing Beta
  form_->AddLibBtn->Click();
  // The sheet of a made library is written next to its list as <name>.jpg.
  ASSERT_TRUE(FileExists(LibPath + "/" + GetParam().libraryName + ".jpg"));

  // Opening the info page through LibInfoBtn puts the sheet into LibPreview, and its pixel at
  // (5,5) is then compared.
  form_->ChangeTab(form_->LibInfoBtn);
  const TBitmap32& sheet = form_->LibPreview->Picture;
  ASSERT_FALSE(sheet.Empty());
  const TColor32 corner = sheet.Pixel(5, 5);
  const TColor32 want = GetParam().shown;
  // An allowance of 8 per channel covers the colour drift of a sheet stored as JPEG.
  EXPECT_NEAR(RedComponent(corner), RedComponent(want), 8);
  EXPECT_NEAR(GreenComponent(corner), GreenComponent(want), 8);
  EXPECT_NEAR(BlueComponent(corner), BlueComponent(want), 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, MadeLibrarySheet,
                         ::testing::Values(MadeSheetCase{"NewLibrary", "Green", Color32(20, 200, 20)},
                                           MadeSheetCase{"RemadeOtherLibrary", "Beta", Color32(200, 40, 40)}),
                         [](const auto& row) { return std::string(row.param.name); });

// A library made or merged in the window becomes the current one, and the size texts written again
// for its tile count keep this program's wording ("Mosaic size"), not the photo program's ("Tiles").
struct LibraryChangeCase {
  const char* name;
  // The callback gets the window, the test home and the dialog recorder, so each case can write
  // pictures and queue dialog answers.
  std::function<void(TForm1& f, const std::string& home, TDialogRecorder& dialogs)> change;
};

class SizeTextsAfterALibraryChange : public VideoLibraryPanel,
                                     public ::testing::WithParamInterface<LibraryChangeCase> {};

TEST_P(SizeTextsAfterALibraryChange, KeepTheVideoWording) {
  MakeAlphaAndBeta();
  ASSERT_NO_FATAL_FAILURE(StartOnAlpha());
  ASSERT_TRUE(form_->SourceLoaded);
  // rfind with start position 0 can only match at index 0, so this is a prefix test; the figure
  // after the colon varies with the tile count.
  ASSERT_EQ(form_->Label15->Caption().rfind("Mosaic size: ", 0), 0u) << form_->Label15->Caption();

  GetParam().change(*form_, home_.Path(), *recorder_);
  // LibraryName must have left Alpha.lst, which proves that the change took effect before the
  // label is checked.
  ASSERT_NE(LibraryName, "Alpha.lst") << recorder_->LastText();
  EXPECT_EQ(form_->Label15->Caption().rfind("Mosaic size: ", 0), 0u) << form_->Label15->Caption();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SizeTextsAfterALibraryChange,
    ::testing::Values(
        LibraryChangeCase{"MadeInTheWindow",
                          [](TForm1& f, const std::string& home, TDialogRecorder& dialogs) {
                            const std::string pics = home + "/Pictures/green";
                            for (int k = 1; k <= 4; ++k)
                              TestSupport::WriteUniformPng(pics + Format("/g%d.png", k), 80, 60, Color32(20, 200, 20));
                            LibraryIO::LibraryFolder = pics;
                            LibraryIO::FileTypeChecked = {true, true, false, false, false, false};
                            LibraryIO::SetImageFileTypes();
                            // Only the name answer is queued; no Beta exists under "Green", so no
                            // replace question is expected.
                            dialogs.InputAnswers.push_back("Green");
                            f.AddLibBtn->Click();
                          }},
        LibraryChangeCase{"Merged",
                          [](TForm1& f, const std::string&, TDialogRecorder&) {
                            // ComboRow looks the row up by its shown text, so the merge picks
                            // Alpha and Beta whatever order the combos list them in.
                            f.LibOneCombo->SetItemIndex(TestSupport::ComboRow(*f.LibOneCombo, "Alpha"));
                            f.LibTwoCombo->SetItemIndex(TestSupport::ComboRow(*f.LibTwoCombo, "Beta"));
                            f.NewLibEdit->SetText("Both");
                            f.MergeLibBtn->Click();
                          }}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the colour mosaic counts the library's coverage: an adaptive mosaic after it shows the label
// without a figure, not the colour mosaic's.
TEST_F(VideoLibraryPanel, AnAdaptiveMosaicAfterAColourMosaicShowsNoCoverageFigure) {
  MakeAlphaAndBeta();
  ASSERT_NO_FATAL_FAILURE(StartOnAlpha());
  const std::string noFigure = form_->Label17->Caption();
  // With a source loaded but no mosaic made, the label has no figure yet, and its bare caption is
  // kept as the value to return to.
  ASSERT_EQ(noFigure, "Library coverage");
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  // The colour mosaic appends ": " and its coverage figure.
  ASSERT_EQ(form_->Label17->Caption().rfind("Library coverage: ", 0), 0u) << form_->Label17->Caption();

  // SWSmart switches to the adaptive mosaic; a second run must put back the exact bare caption.
  form_->SWSmart->SetOn(true);
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  EXPECT_EQ(form_->Label17->Caption(), noFigure);
}

struct TypesCase {
  const char* name;
  // Six type flags, in the index order used by LibraryIO::FileTypeChecked.
  std::vector<bool> checked;
  // Expected FileTypesMask: extensions joined by commas.
  const char* types;
  // Expected LibraryIO::FileListMask: the same extensions as semicolon-separated wildcards.
  const char* mask;
  // Expected flag 0 after the call, which is set when nothing was checked.
  bool jpegChecked;
};

class PictureTypes : public VideoLibraryPanel, public ::testing::WithParamInterface<TypesCase> {};

TEST_P(PictureTypes, ChecksMakeTheFileMask) {
  LibraryIO::FileTypeChecked = GetParam().checked;
  form_->SelectImageFileTypes();
  EXPECT_EQ(FileTypesMask, GetParam().types);
  EXPECT_EQ(LibraryIO::FileListMask, GetParam().mask);
  EXPECT_EQ(bool(LibraryIO::FileTypeChecked[0]), GetParam().jpegChecked);
}

// With none checked, JPEG is forced on, giving "jpg,jpeg". Flags 0 and 1 give "jpg,jpeg,png", and
// flags 2 and 5 give "bmp,ico", so the masks follow the flag order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTypes,
    ::testing::Values(
        TypesCase{.name = "NoneChecked", .checked = {false, false, false, false, false, false},
                  .types = "jpg,jpeg", .mask = "*.jpg;*.jpeg", .jpegChecked = true},
        TypesCase{.name = "JpegAndPng", .checked = {true, true, false, false, false, false},
                  .types = "jpg,jpeg,png", .mask = "*.jpg;*.jpeg;*.png", .jpegChecked = true},
        TypesCase{.name = "BmpAndIco", .checked = {false, false, true, false, false, true}, .types = "bmp,ico",
                  .mask = "*.bmp;*.ico", .jpegChecked = false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(VideoLibraryPanel, MovingTheResizeBarResetsTheRatioBar) {
  form_->LibRatioBar->SetPosition(5);
  // The ratio bar's own handler keeps the position it was given; only the resize bar's handler
  // resets it.
  form_->LibraryMgtControls(form_->LibRatioBar);
  EXPECT_EQ(form_->LibRatioBar->Position(), 5);
  form_->LibResizeBar->SetPosition(form_->LibResizeBar->Position() + 1);  // its handler runs
  EXPECT_EQ(form_->LibRatioBar->Position(), 0);
}

TEST_F(VideoLibraryPanel, MergeAsksBeforeReplacingAnExistingLibrary) {
  // Only texts 316 and 341 are set, so the message is exactly text 316, the quoted name in
  // brackets, and text 341.
  InteractiveTexts.assign(601, "");
  InteractiveTexts[316] = "Library";
  InteractiveTexts[341] = "already exists. Do you want to replace it?";
  TestSupport::WriteRaw(LibPath + "/MyMergedLibrary.lst", "x\r\n");
  // Slot 0 is left empty and the two lists follow it, matching LibraryListCount of 2.
  LibraryLists = {"", "one.lst", "two.lst"};
  LibraryListCount = 2;
  form_->LibOneCombo->SetItems({"one", "two"});
  form_->LibTwoCombo->SetItems({"one", "two"});
  form_->LibOneCombo->SetItemIndex(0);
  form_->LibTwoCombo->SetItemIndex(1);
  form_->NewLibEdit->SetText("MyMergedLibrary");
  // No is answered, so after the one question the existing file must keep its "x\r\n" content.
  recorder_->Answers.push_back(mrNo);
  form_->MergeLibBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), "Library (\"MyMergedLibrary\") already exists. Do you want to replace it?");
  // No: the library stays as it was.
  EXPECT_EQ(TestSupport::ReadRaw(LibPath + "/MyMergedLibrary.lst"), "x\r\n");
}

}  // namespace
