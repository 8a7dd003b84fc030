// The start of VantrellVideo on a fresh machine and after a failure, the seven panels of its tool
// window, the output-size presets and leaving the program.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "foundation/Desktop.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace {

class VideoStart : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    MakeToolWindow();
  }
};

TEST_F(VideoStart, AFreshMachineStartsIntoAWorkingWindow) {
  ASSERT_FALSE(FileExists(SettingsFile()));
  form_->FormCreate();

  EXPECT_TRUE(form_->FormReady);
  EXPECT_FALSE(form_->FormActivated);
  EXPECT_EQ(HomPath, home_ / ".local/share/Orv/Vantrell Zel");
  EXPECT_EQ(DocPath, home_ / "Documents/Orv/Vantrell Zel");
  for (const std::string& folder : {TmpPath, HomPath + "/Settings", LibPath, PrjPath, SrcPath})
    EXPECT_TRUE(DirectoryExists(folder)) << folder;
  EXPECT_EQ(FileIO::SettingsFileName(), SettingsFile());
  EXPECT_TRUE(FileExists(SettingsFile()));
  EXPECT_TRUE(FileExists(PrjPath + "/DefaultVideo.mpr"));
  EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("Settings", "Starts", 0), 1);
  // The built-in English goes to the user's folder: the program's own may be read-only. It has a
  // folder of its own there, beside the photo program's Default.lan.
  EXPECT_TRUE(FileExists(HomPath + "/Languages/Vantrell Video/Default.lan"));
  EXPECT_FALSE(FileExists(HomPath + "/Languages/Default.lan"));
  EXPECT_FALSE(DirectoryExists(LanPath));

  // The built-in backup picture is the first source; the output size follows it ("As original").
  EXPECT_EQ(SourceFileName, FileIO::BackupPictureFile());
  EXPECT_TRUE(form_->SourceLoaded);
  ASSERT_FALSE(SourceBitmap.Empty());
  EXPECT_EQ(form_->vidw, SourceBitmap.Width());
  EXPECT_EQ(form_->vidh, SourceBitmap.Height());
  EXPECT_EQ(form_->Caption(), "Vantrell Video - " + ExtractFileName(FileIO::BackupPictureFile()));
  EXPECT_FALSE(form_->TabControls->TabVisible());
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabPreproc);
  // The camera path starts with its first key point, and the video components exist.
  EXPECT_EQ(CameraPath::ipad, 1);
  EXPECT_NE(VideoOutput::FFEncoder, nullptr);
  EXPECT_NE(VideoInput::FFPlayer, nullptr);

  form_->FormActivate();
  EXPECT_TRUE(form_->FormActivated);
  for (TScrollBar* bar : {form_->SensBar, form_->FirstFrameBar, form_->MovieCountBar, form_->IntervalBar})
    EXPECT_FALSE(bar->Enabled()) << bar->Name;
}

// A first start on a fresh machine asks nothing and warns of nothing: the user has done nothing yet.
TEST_F(VideoStart, AFreshMachineStartsWithoutAMessage) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  form_->FormActivate();
  for (const auto& m : recorder_->Messages) ADD_FAILURE() << m.text;
}

// The start writes the manual from the video program's own help pages, and Tools > Manual opens it.
TEST_F(VideoStart, TheStartInstallsAManualThatTheManualCommandOpens) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  const std::string manual = HomPath + "/VantrellVideo_Manual.pdf";
  ASSERT_TRUE(FileExists(manual));
  const std::string pdf = TestSupport::ReadRaw(manual);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Its title is the video program's: the document information holds it in UTF-16.
  const std::u16string title = u"Vantrell Video";
  std::string wide;
  for (char16_t c : title) wide += {char(c >> 8), char(c & 0xFF)};
  EXPECT_NE(pdf.find(wide), std::string::npos);
  // A page for each of the help pages the built-in texts have does not fit on one page.
  const std::regex page("/Type\\s*/Page[^s]");
  EXPECT_GE(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 2);

  std::vector<std::string> opened;
  const auto keep = Desktop::OpenLocalPath;
  Desktop::OpenLocalPath = [&opened](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  recorder_->Messages.clear();
  form_->Manual1->Click();
  Desktop::OpenLocalPath = keep;
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(opened, std::vector<std::string>{manual});
}

// The ratio of library tiles to cells stands beside its caption from the start on, and follows the
// number of cells.
TEST_F(VideoStart, TheRatioOfTilesToCellsShowsFromTheStartAndFollowsTheAmount) {
  MakeFolders(FileIO::DeriveFolders);
  std::vector<TColor32> colours;
  for (int k = 0; k < 20; ++k) colours.push_back(Color32(uint8_t(10 * k), uint8_t(200 - 5 * k), 90));
  MakeLibrary("Twenty", colours);
  const std::string source = TestSupport::WriteUniformPng(home_ / "square.png", 80, 80, 0xFF336699u);
  WriteSettings("[Files]\r\nLibrary=Twenty.lst\r\nSource_1=" + source + "\r\n");
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  ASSERT_EQ(LibraryIO::TileCount, 20);
  ASSERT_EQ(form_->vidw, 80);
  const std::string caption = Interface(75) + ": ";
  ASSERT_FALSE(Interface(75).empty());
  EXPECT_EQ(form_->Label7->Caption().rfind(caption, 0), 0u) << form_->Label7->Caption();
  EXPECT_EQ(form_->Label7->Caption().back(), 'x') << form_->Label7->Caption();

  form_->AmountBar->SetPosition(5);  // 5 x 5 cells of 16 pixels: 20 / 25
  EXPECT_EQ(form_->Label7->Caption(), caption + "0.8x");
  form_->AmountBar->SetPosition(10);  // 10 x 10 cells of 8 pixels: 20 / 100
  EXPECT_EQ(form_->Label7->Caption(), caption + "0.2x");
}

// No two starts draw the same "random" tiles: the start seeds the shared generator from the clock
// before anything else.
TEST_F(VideoStart, TheStartSeedsTheSharedGenerator) {
  RandSeed = 12345;
  uint32_t seen = 12345;
  form_->StartStepHook = [&seen](int32_t step) {
    if (step == 1) seen = RandSeed;
  };
  form_->FormCreate();
  EXPECT_NE(seen, 12345u);
}

TEST_F(VideoStart, AFailedStartOpensTheWindowAndNeverSavesItsHalfReadSettings) {
  WriteSettings("[Settings]\r\nStarts=4\r\nSmoothPath=1\r\n");
  form_->StartStepHook = [](int32_t step) {
    if (step == 6) throw std::runtime_error("missing data");
  };
  form_->FormCreate();
  EXPECT_FALSE(form_->FormReady);
  // One fatal message, the last thing the start says.
  int32_t fatal = 0;
  for (const auto& m : recorder_->Messages)
    if (m.text == TForm1::FatalStartText) ++fatal;
  EXPECT_EQ(fatal, 1);
  ASSERT_FALSE(recorder_->Messages.empty());
  EXPECT_EQ(recorder_->LastText(), TForm1::FatalStartText);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtError);

  // The start counted itself; closing must not write the controls over the user's file.
  const std::string before = TestSupport::ReadRaw(SettingsFile());
  bool canClose = false;
  form_->CBSmooth->SetChecked(false);
  form_->FormCloseQuery(form_.get(), canClose);
  form_->FormClose(form_.get());
  EXPECT_TRUE(canClose);
  EXPECT_EQ(TestSupport::ReadRaw(SettingsFile()), before);
  EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("Settings", "Starts", 0), 5);
}

TEST_F(VideoStart, ClosingSavesTheSettingsWhenAskedTo) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  form_->CBSmooth->SetChecked(true);
  bool canClose = false;
  form_->FormCloseQuery(form_.get(), canClose);
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(TIniFile(SettingsFile()).ReadBool("Settings", "SmoothPath", false));

  form_->SWExitSave->SetOn(false);
  form_->CBSmooth->SetChecked(false);
  form_->FormCloseQuery(form_.get(), canClose);
  EXPECT_TRUE(TIniFile(SettingsFile()).ReadBool("Settings", "SmoothPath", false));
}

// ---- The tool window ----

TEST_F(VideoStart, EachPanelButtonDocksItsPanelAlone) {
  form_->FormCreate();
  const std::vector<std::pair<TObject*, TPanel*>> rows = {
      {form_->QualityBtn, form_->QualityPanel}, {form_->PatternBtn, form_->PatternPanel},
      {form_->AnimateBtn, form_->AnimatePanel}, {form_->SmartBtn, form_->SmartPanel},
      {form_->PrefBtn, form_->PrefPanel},       {form_->LibInfoBtn, form_->LibInfoPanel},
      {form_->FilmBtn, form_->MoviePanel}};
  int32_t number = 0;
  for (const auto& [sender, panel] : rows) {
    form_->ChangeTab(sender);
    EXPECT_EQ(Form3->DockedControl(), panel) << panel->Name;
    EXPECT_EQ(form_->DockedPanel, number) << panel->Name;
    EXPECT_EQ(Form3->Caption(), panel->Caption());
    EXPECT_TRUE(Form3->Visible());
    int32_t inForm3 = 0;
    for (int32_t n = 0; n < TForm1::DockablePanelCount; ++n)
      if (form_->DockablePanel(n)->ParentName == "Form3") ++inForm3;
    EXPECT_EQ(inForm3, 1) << panel->Name;
    ++number;
  }
  EXPECT_EQ(form_->QualityPanel->ParentName, form_->TabQuality->Name);
}

TEST_F(VideoStart, TheFrameRateControlsFollowTheMoviePanel) {
  form_->FormCreate();
  const std::string home = form_->FPSPanel->ParentName;
  EXPECT_EQ(home, form_->VidOutGroup->Name);
  form_->ChangeTab(form_->FilmBtn);
  EXPECT_EQ(form_->FPSPanel->ParentName, form_->MovOutGroup->Name);
  form_->ChangeTab(form_->FilmBtn);  // the movie panel again: they stay
  EXPECT_EQ(form_->FPSPanel->ParentName, form_->MovOutGroup->Name);
  form_->ChangeTab(form_->QualityBtn);
  EXPECT_EQ(form_->FPSPanel->ParentName, form_->VidOutGroup->Name);
}

// ---- Wiring of the window's editors ----

TEST_F(VideoStart, TheKeyPointGridHandsTheUsersTextToTheCameraPath) {
  form_->FormCreate();
  form_->PathGrid->UserSetCell(1, 2, "40");
  EXPECT_EQ(CameraPath::KeyPoints.Cell(1, 2), "40");
  EXPECT_EQ(form_->PathGrid->Cell(1, 2), "40");
}

// ---- Output size ----

struct PresetCase {
  int32_t type;
  size_t count;
  const char* first;
  const char* last;
  const char* selected;
  int32_t w, h;
  const char* name;
};

class VideoTypePresets : public VideoStart, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(VideoTypePresets, OfferTheirSizesAndApplyTheOneInTheFirstThird) {
  const PresetCase& c = GetParam();
  form_->FormCreate();
  form_->RBPreset->SetChecked(true);
  form_->VideoTypeCombo->SetItemIndex(c.type);
  form_->SelectVideoType(form_->VideoTypeCombo);
  ASSERT_EQ(size_t(form_->VideoSizesCombo->Count()), c.count);
  EXPECT_EQ(form_->VideoSizesCombo->Items().front(), c.first);
  EXPECT_EQ(form_->VideoSizesCombo->Items().back(), c.last);
  EXPECT_EQ(form_->VideoSizesCombo->Text(), c.selected);
  EXPECT_EQ(form_->vidw, c.w);
  EXPECT_EQ(form_->vidh, c.h);
  EXPECT_EQ(form_->ManX->Value(), c.w);
  EXPECT_EQ(form_->ManY->Value(), c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Types, VideoTypePresets,
    ::testing::Values(
        PresetCase{.type = 0, .count = 12, .first = "320 x 240", .last = "1600 x 1200", .selected = "576 x 432",
                   .w = 576, .h = 432, .name = "FourThree"},
        PresetCase{.type = 1, .count = 13, .first = "320 x 180", .last = "2560 x 1440", .selected = "960 x 540",
                   .w = 960, .h = 540, .name = "SixteenNine"},
        PresetCase{.type = 2, .count = 5, .first = "1280 x 800", .last = "2560 x 1600", .selected = "1440 x 900",
                   .w = 1440, .h = 900, .name = "SixteenTen"},
        PresetCase{.type = 3, .count = 7, .first = "1360 x 768", .last = "4096 x 2160", .selected = "1600 x 900",
                   .w = 1600, .h = 900, .name = "HD"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(VideoStart, AsOriginalFollowsEveryNewSourcePicture) {
  form_->FormCreate();
  ASSERT_TRUE(form_->RBAsOriginal->Checked());
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1234, 777}, {640, 480}}) {
    SourceFileName = TestSupport::WriteUniformPng(home_ / Format("source_%d.png", w), w, h, 0xFF336699u);
    ASSERT_TRUE(form_->LoadSourcePicture());
    EXPECT_EQ(form_->vidw, w);
    EXPECT_EQ(form_->vidh, h);
  }
}

TEST_F(VideoStart, EverySizeChangeMarksTheLastMosaicAsNotMatching) {
  form_->FormCreate();
  form_->SizeChangedSinceMosaic = false;
  form_->SetOutputSize(form_->vidw, form_->vidh);
  EXPECT_FALSE(form_->SizeChangedSinceMosaic);
  form_->RBPreset->SetChecked(true);
  form_->VideoTypeCombo->SetItemIndex(3);
  form_->SelectVideoType(form_->VideoTypeCombo);
  EXPECT_TRUE(form_->SizeChangedSinceMosaic);
  EXPECT_EQ(form_->vidw, 1600);
}

}  // namespace
