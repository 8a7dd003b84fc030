// The video main window's handlers: the language switch with its value labels, the self-tile grid,
// the crop selection's texts and shape lock, the shape reset, sound, views and menus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Desktop.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/PopUpForm.h"
#include "foundation/ProgramStart.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "foundation/UpdateForm.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/WidgetsStyles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/CameraPath.h"

namespace {

// Each test gets a fresh TForm1 installed as the video form, the built-in texts and a language
// folder. Desktop::OpenLocalPath is replaced, so every path the handlers open is recorded in
// opened_ instead of opened.
class VideoHandlers : public VideoHomeFixture {
 protected:
  void SetUp() override {
    VideoHomeFixture::SetUp();
    // The language scan in the switch test reads this folder, so it must exist.
    ForceDirectories(LanPath);
    form_ = std::make_unique<TForm1>();
    InstallVideoForm(form_.get());
    LanguageIO::Language.LoadBuiltInTexts();
    Desktop::OpenLocalPath = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
  }
  void TearDown() override {
    // Uninstalled before the base tear-down; form_ itself is destroyed later, with the fixture.
    InstallVideoForm(nullptr);
    VideoHomeFixture::TearDown();
  }

  std::unique_ptr<TForm1> form_;
  std::vector<std::string> opened_;
};

TEST_F(VideoHandlers, LanguageSwitchWritesTheValueLabelsAgainAndBack) {
  // A language file with only the keys this test reads: 549 for the start button, and 317 and 322
  // as the prefixes of the two value labels.
  ASSERT_TRUE(WriteFileAtomic(LanPath + "/Deutsch.lan",
                              "[interface]\n100=Zellgroesse\n527=Empfindlichkeit\n549=Mosaik erstellen\n"
                              "[interactive]\n317=Kachel\n322=Empfindlichkeit\n"));
  LanguageIO::Language.WriteDefaultLanguageFile();
  FileIO::ScanLanguages();
  // Default, written just above, comes before Deutsch, so index 1 selects Deutsch.
  ASSERT_EQ(form_->LanguageCombo->Items(), (std::vector<std::string>{"Default", "Deutsch"}));
  form_->FormReady = form_->FormActivated = true;
  form_->MosBar->SetPosition(32);
  form_->SensBar->SetPosition(20);

  // UserSetItemIndex acts as the user's choice, so the change handler runs; the SensBar position
  // of 20 shows as 40% in both languages.
  form_->LanguageCombo->UserSetItemIndex(1);
  EXPECT_EQ(LanguageIO::LanguageName, "Deutsch");
  EXPECT_EQ(FileLists::LanguageIndex, 1);
  EXPECT_EQ(form_->StartBtn->Caption(), "Mosaik erstellen");
  // The caption of MosSizeLbl is a value label: the value stays after the captions are rebuilt.
  EXPECT_EQ(form_->MosSizeLbl->Caption(), "Kachel: 32");
  EXPECT_EQ(form_->Label70->Caption(), "Empfindlichkeit: 40%");

  // Back to Default: the English texts return and the values stay the same.
  form_->LanguageCombo->UserSetItemIndex(0);
  EXPECT_EQ(LanguageIO::LanguageName, "Default");
  EXPECT_EQ(form_->StartBtn->Caption(), "Create mosaic");
  EXPECT_EQ(form_->MosSizeLbl->Caption(), "Cell size: 32");
  EXPECT_EQ(form_->Label70->Caption(), "Sensitivity: 40%");
}

// One row: cell size and preview size go in, expected columns and rows come out, and name becomes
// the row's test name.
struct SelfTileCase {
  int cell, width, height, cols, rows;
  const char* name;
};

class VideoSelfTiles : public VideoHandlers, public ::testing::WithParamInterface<SelfTileCase> {};

TEST_P(VideoSelfTiles, GridOfTheShownPreview) {
  const SelfTileCase& c = GetParam();
  PreviewWidth = c.width;
  PreviewHeight = c.height;
  form_->MosBar->SetPosition(c.cell);  // fires MosaSizeChange
  EXPECT_EQ(SelfTileCols, c.cols);
  EXPECT_EQ(SelfTileRows, c.rows);
  EXPECT_EQ(form_->MosSizeLbl->Caption(), "Cell size: " + std::to_string(c.cell));
  EXPECT_EQ(form_->MosNumberLbl->Caption(), Format("%d x %d (=%d)", c.cols, c.rows, c.cols * c.rows));
}

// 640 / 64 = 10 and 480 / 64 = 7.5 give 10 x 7. 650 / 64 = 10.16 still gives 10 columns. A 144
// cell does not fit in 100 x 100 at all, so the grid is 0 x 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoSelfTiles,
    ::testing::Values(SelfTileCase{.cell = 64, .width = 640, .height = 480, .cols = 10, .rows = 7, .name = "Exact640"},
                      SelfTileCase{.cell = 64, .width = 650, .height = 480, .cols = 10, .rows = 7, .name = "Rest650"},
                      SelfTileCase{.cell = 144, .width = 100, .height = 100, .cols = 0, .rows = 0, .name = "Larger"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(VideoHandlers, CropSelectionTextsUseTheSourceSize) {
  SourceBitmap.SetSize(400, 300);
  XCells = 24;
  form_->PreViewer->Selection = TRect{50, 50, 250, 150};  // 200 x 100
  form_->PreViewerSelectionChanging(form_->PreViewer);
  EXPECT_FLOAT_EQ(SourceAspect, 0.5f);  // (100 / 300 x 300) / (200 / 400 x 400)
  EXPECT_EQ(form_->StatusBar->PanelText(2), " Select: 200x100");
  // 24 columns times the aspect 0.5 give 12 rows and 288 tiles; the whole 400 x 300 picture has
  // aspect 0.75, giving 18 rows and 432 tiles.
  EXPECT_EQ(form_->Label15->Caption(), "Tiles: 24 x 12 = 288");

  form_->PreViewer->Selection = TRect{};  // no selection: the whole picture's aspect
  form_->PreViewerSelectionChanging(form_->PreViewer);
  EXPECT_FLOAT_EQ(SourceAspect, 0.75f);
  EXPECT_EQ(form_->Label15->Caption(), "Tiles: 24 x 18 = 432");
}

TEST_F(VideoHandlers, CtrlLocksTheCropToTheVideoShape) {
  form_->vidw = 1920;
  form_->vidh = 1080;
  form_->FormKeyDown(form_.get(), 'A', ssCtrl);
  // 1080 / 1920 = 0.5625, height over width; the test expects -1 once the shape is no longer
  // locked.
  EXPECT_DOUBLE_EQ(form_->PreViewer->SelectionAspect, 0.5625);
  form_->FormKeyDown(form_.get(), 'A', ssShift);  // any key without Ctrl frees it
  EXPECT_DOUBLE_EQ(form_->PreViewer->SelectionAspect, -1);
  EXPECT_FALSE(form_->EscapePressed);
  // Escape needs no modifier, and the flag is all it changes here.
  form_->FormKeyDown(form_.get(), TForm1::VirtualKeyEscape, 0);
  EXPECT_TRUE(form_->EscapePressed);
}

TEST_F(VideoHandlers, DoubleClickOnTheShapeMakesSquareCellsAndMarksTheSize) {
  // 250 is away from 100, so the reset is visible. The flag is cleared first so the test can see
  // the handler set it.
  form_->ShapeBar->SetPosition(250);
  form_->SizeChangedSinceMosaic = false;
  form_->ShapeImg->OnDblClick(form_->ShapeImg);
  EXPECT_EQ(form_->ShapeBar->Position(), 100);
  EXPECT_TRUE(form_->SizeChangedSinceMosaic);
}

TEST_F(VideoHandlers, MoviePathItemWaitsForAnOpenMovie) {
  auto* item = form_->Make<TMenuItem>("PathItem1");
  form_->Openmoviepath1->Items.push_back(item);
  // With CameraPath::mfr at 0, the item stays unchecked and one information message is recorded;
  // at 100 the item becomes checked.
  CameraPath::mfr = 0;
  form_->ManageMoviePaths(item);
  EXPECT_FALSE(item->Checked);
  // The user is told why nothing happened.
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtInformation);
  CameraPath::mfr = 100;
  form_->ManageMoviePaths(item);
  EXPECT_TRUE(item->Checked);
}

TEST_F(VideoHandlers, MuteTogglesTheSoundAndItsPicture) {
  // The form starts muted; the test expects ImageIndex 28 with sound on and 29 when muted.
  ASSERT_TRUE(form_->SoundMuted);
  form_->MuteImg->Click();
  EXPECT_FALSE(form_->SoundMuted);
  EXPECT_EQ(form_->MuteImg->ImageIndex, 28);
  form_->MuteImg->Click();
  EXPECT_TRUE(form_->SoundMuted);
  EXPECT_EQ(form_->MuteImg->ImageIndex, 29);
}

TEST_F(VideoHandlers, MovieViewSelectorShowsOneView) {
  // Index 0 hides both views, 1 shows only the path, and 2 shows only the movie.
  const bool path[] = {false, true, false}, movie[] = {false, false, true};
  for (int i : {1, 2, 0}) {  // from the start item, so each choice is a change
    form_->ShowTypeCombo->UserSetItemIndex(i);
    EXPECT_EQ(form_->PathImg->Visible(), path[i]) << i;
    EXPECT_EQ(form_->Movie32->Visible(), movie[i]) << i;
  }
}

TEST_F(VideoHandlers, TestBarAndTestViewFollowEachOther) {
  // Four frames, so positions 2 and 3 exist in both controls.
  for (int i = 0; i < 4; ++i) {
    TThumbnailView::TThumbItem item;
    item.FileName = "frame" + std::to_string(i);
    form_->TestView->AddItem(item);
  }
  // Each control drives the other: the bar's position selects the item, and the user's selection
  // moves the bar.
  form_->TestBar->SetPosition(2);
  EXPECT_EQ(form_->TestView->ItemIndex(), 2);
  form_->TestView->UserSelect(3);
  EXPECT_EQ(form_->TestBar->Position(), 3);
}

TEST_F(VideoHandlers, AFolderThatCannotBeOpenedIsNamedToTheUser) {
  Desktop::OpenLocalPath = [](const std::string&) { return false; };  // no file manager
  form_->Opensavefolder1->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtWarning);
  // The warning names the save folder that could not be opened.
  EXPECT_NE(recorder_->LastText().find(SavPath), std::string::npos);
}

TEST_F(VideoHandlers, BrightnessStartsEachTimeFromTheSourceAsLoaded) {
  // A mid-grey source, so a red component above 100 shows that the picture was brightened.
  SourceBitmap = TBitmap32(20, 20, Color32(100, 100, 100));
  form_->BrightBar->SetPosition(5);  // no source loaded: the label only
  EXPECT_EQ(form_->BrightLbl->Caption(), "10");
  EXPECT_TRUE(form_->PreViewer->Picture.Empty());

  form_->SourceLoaded = true;
  form_->BrightBar->SetPosition(10);
  const TColor32 once = form_->PreViewer->Picture.Pixel(5, 5);
  EXPECT_GT(RedComponent(once), 100);
  // 0 after 10 gives back the loaded pixels, and 10 again gives the same pixel as the first time,
  // not a doubled change.
  form_->BrightBar->SetPosition(0);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), Color32(100, 100, 100));
  form_->BrightBar->SetPosition(10);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), once);

  form_->SatnBar->SetPosition(-30);
  EXPECT_EQ(form_->SaturationLbl->Caption(), "-30");
  // The reset button sets both bars back to 0 and the preview back to the source.
  form_->ResetPreBtn->Click();
  EXPECT_EQ(form_->BrightBar->Position(), 0);
  EXPECT_EQ(form_->SatnBar->Position(), 0);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), Color32(100, 100, 100));
}

// A strip too long for a mosaic (its first frame, when it is a movie, comes the same way) is refused
// with the photo program's size message whichever way it comes: File > New keeps it out of the
// recent sources, and a source named otherwise leaves the picture shown before.
TEST_F(VideoHandlers, AStripTooLongForAMosaicIsRefusedWithTheSizeMessage) {
  ASSERT_TRUE(ForceDirectories(home_ / "src"));
  // A normal picture is loaded first, so the test can see that the refused strip leaves it in
  // place.
  SourceFileName = TestSupport::WriteUniformPng(home_ / "src/first.png", 64, 48, Color32(90, 120, 200));
  ASSERT_TRUE(form_->LoadSourcePicture());
  // 16384 / 16 = 1024, far above the 100 times that the message names.
  const std::string strip = TestSupport::WriteUniformPng(home_ / "src/strip.png", 16384, 16, Color32(10, 20, 30));
  const int32_t recent = FileIO::SourceCount;
  // The expected middle of the message, which the strip's path follows.
  const std::string says = " (16384 x 16 pixels): its longer side is more than 100 times its shorter side.   \r";
  recorder_->Messages.clear();

  // The recorder answers the file dialog with the strip.
  recorder_->FileAnswers.push_back(strip);
  form_->OpenNewSourceFile(nullptr);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_NE(recorder_->LastText().find(says + strip), std::string::npos) << recorder_->LastText();
  // The refused file is not added to the recent sources.
  EXPECT_EQ(FileIO::SourceCount, recent);

  // The second way: a source name set directly and then loaded.
  SourceFileName = strip;
  EXPECT_FALSE(form_->LoadSourcePicture());
  ASSERT_EQ(recorder_->Messages.size(), 2u);
  EXPECT_NE(recorder_->LastText().find(says + strip), std::string::npos) << recorder_->LastText();
  // Source, work bitmap and preview all keep the 64-pixel picture.
  EXPECT_EQ(SourceBitmap.Width(), 64);
  EXPECT_EQ(WorkBitmap.Width(), 64);
  EXPECT_EQ(form_->PreViewer->Picture.Width(), 64);
}

TEST_F(VideoHandlers, FoldersAndManual) {
  form_->Opensourcefolder1->Click();
  form_->Openprojectfolder1->Click();
  // Both folders go through OpenLocalPath, in click order.
  EXPECT_EQ(opened_, (std::vector<std::string>{SrcPath, PrjPath}));

  form_->Manual1->Click();  // no manual in the home folder
  EXPECT_TRUE(opened_.size() == 2);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  // Interactive(166) followed by three spaces is the warning's whole text.
  EXPECT_EQ(recorder_->LastText(), Interactive(166) + "   ");
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtWarning);

  // Any file with the manual's name in the home folder is opened; four bytes are enough.
  ASSERT_TRUE(WriteFileAtomic(HomPath + "/VantrellVideo_Manual.pdf", "%PDF"));
  form_->Manual1->Click();
  EXPECT_EQ(opened_.back(), HomPath + "/VantrellVideo_Manual.pdf");
  // No new message once the manual exists.
  EXPECT_EQ(recorder_->Messages.size(), 1u);
}

TEST_F(VideoHandlers, NewLibraryShowsTheLibraryPage) {
  // The check starts cleared, so the test can see the button set it.
  form_->Library2->SetChecked(false);
  form_->LibryBtn->Click();
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabLib);
  EXPECT_TRUE(form_->Library2->Checked);
}

TEST_F(VideoHandlers, StyleChangeColoursTheViewsAndIsWritten) {
  form_->StyleCombo->SetItems(Styles::StyleNames());
  form_->StyleCombo->SetItemIndex(0);
  form_->SetVisualStyle(form_->StyleCombo);  // before the first activation: nothing
  EXPECT_FALSE(FileExists(HomPath + "/Settings/VantrellVideo.ini"));

  form_->FormActivated = true;
  const std::string chosen = form_->StyleCombo->Items().front();
  // Going to 1 and back makes 0 a user change, so the handler runs for it.
  form_->StyleCombo->UserSetItemIndex(1);
  form_->StyleCombo->UserSetItemIndex(0);
  EXPECT_EQ(Styles::ActiveStyleName(), chosen);
  EXPECT_EQ(form_->StyleFaceColour, Styles::FaceColour());
  EXPECT_EQ(form_->StyleTextColour, Styles::TextColour());
  for (TImageView* view : {form_->PreViewer, form_->Viewer32, form_->ViewB32})
    EXPECT_EQ(view->BackgroundColor, Styles::FaceColour()) << view->Name;
  // The chosen name is written as VisualStyle in the Settings section.
  EXPECT_EQ(TIniFile(HomPath + "/Settings/VantrellVideo.ini").ReadString("Settings", "VisualStyle", ""), chosen);
  // The style is process-wide, so it is set back for the tests that follow.
  Styles::TrySetStyle(Styles::SystemStyleName);
}

TEST_F(VideoHandlers, HelpOnAGroupCaptionShowsItsPage) {
  TForm4 help;
  LanguageIO::PrepareHelpWindow(&help);
  TForm4* saved = Form4;
  Form4 = &help;
  // Form4 is set back when the test ends, even after a failed assertion.
  ScopeExit restore([saved] { Form4 = saved; });
  form_->GroupBoxMouseDown(form_->VideoSizeGroup, 5, 30);  // below the caption line: nothing
  EXPECT_FALSE(help.Visible());
  // y 10 lies on the caption line, while y 30 lies below it.
  form_->GroupBoxMouseDown(form_->VideoSizeGroup, 5, 10);
  EXPECT_TRUE(help.Visible());
  EXPECT_NE(help.TipWeb->Document.find(Information(44)), std::string::npos);
  EXPECT_EQ(help.Caption(), Interactive(169) + " " + Trim(form_->VideoSizeGroup->Caption()));

  // The main help button uses the same window with its own page and caption.
  form_->MainHelpBtn->Click();
  EXPECT_EQ(help.Caption(), Interactive(169) + " " + Interactive(176));
  EXPECT_NE(help.TipWeb->Document.find(Information(51)), std::string::npos);
}

TEST_F(VideoHandlers, AboutUsShowsTheAboutPanelAndOnlineHelpOpensThePage) {
  auto form6 = std::make_unique<TForm6>(true);
  // Form6 is global; the test points it at its own form and clears it at the end, so it never
  // points at the freed form afterwards.
  Form6 = form6.get();
  std::vector<std::string> browsed;
  // Web addresses are recorded instead of opened.
  Desktop::OpenWebAddress = [&](const std::string& address) {
    browsed.push_back(address);
    return true;
  };
  form_->Aboutus1->Click();
  EXPECT_TRUE(Form6->AboutPanel->Visible());
  EXPECT_EQ(Form6->Caption(), Interface(1));
  form_->Legacyhelp1->Click();
  EXPECT_EQ(browsed, std::vector<std::string>{Desktop::OnlineHelpAddress});
  Form6 = nullptr;
}

// The about panel of the program's progress window names the version its web update holds: the video
// program's own, not the photo program's.
TEST_F(VideoHandlers, TheAboutPanelNamesTheVersionOfTheWebUpdate) {
  TForm5 update(true);
  const std::unique_ptr<TForm6> progress = ProgramStart::MakeProgressForm(true, update);
  // The same version text as the update's product info checked below.
  EXPECT_EQ(progress->VersionLbl->Caption(), "Version 2.0.2.7");
  EXPECT_EQ(update.mxUpdate.ProductInfo.Version, "2.0.2.7");
  EXPECT_TRUE(progress->VideoProgram);
  EXPECT_TRUE(progress->FrameLbl->Visible());
}

TEST_F(VideoHandlers, TheTileEditorOpensOnlyBesideAKeptMosaicLayout) {
  // The editor opens only while CellEditReady holds, and a second click closes it.
  form_->EditPanel->SetVisible(false);
  CellEditReady = false;
  form_->EditBtn->Click();
  EXPECT_FALSE(form_->EditPanel->Visible());
  CellEditReady = true;
  form_->EditBtn->Click();
  EXPECT_TRUE(form_->EditPanel->Visible());
  form_->EditBtn->Click();
  EXPECT_FALSE(form_->EditPanel->Visible());
}

TEST_F(VideoHandlers, APathFileFromAnyFolderLoadsThroughTheBrowseItem) {
  FileIO::ScanMoviePaths();
  // The scan puts the browse item last in the movie path menu.
  TMenuItem* browse = form_->FindAs<TMenuItem>(FileIO::MoviePathBrowseItem);
  ASSERT_NE(browse, nullptr);
  ASSERT_EQ(form_->Openmoviepath1->Items.back(), browse);
  CameraPath::InitPathGrid();
  CameraPath::mfr = 150;
  const std::string file = home_ / "elsewhere.pth";
  // A path file with four key points (frames 1, 40, 80, 140; zooms 100, 200, 250, 150), with CRLF
  // line ends.
  TestSupport::WriteRaw(file,
                        "[Set]\r\nPoints=4\r\n[Frames]\r\nFrame001=1\r\nFrame002=40\r\nFrame003=80\r\nFrame004=140\r\n"
                        "[Zoom]\r\nZoom001=100\r\nZoom002=200\r\nZoom003=250\r\nZoom004=150\r\n");
  // The browse item's file dialog gets this file, which lies outside the path folder.
  recorder_->FileAnswers.push_back(file);
  browse->UserClick();
  EXPECT_EQ(CameraPath::ipad, 4);
  // As the test reads the grid, the first index is the column (1 frames, 4 zoom) and the second is
  // the point: point 4's frame is 140 and point 3's zoom is 250.
  EXPECT_EQ(CameraPath::KeyPoints.Cell(1, 4), "140");
  EXPECT_EQ(CameraPath::KeyPoints.Cell(4, 3), "250");
  // The file loads with no message to the user.
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

}  // namespace
