// The video program's language tables: their sizes, its built-in English text, the captions and
// hints a language file brings to the video window, and the lists rebuilt with the captions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/ProgramState.h"
#include "video_engine/VideoFormBase.h"

namespace {

class VideoLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    FileIO::DeriveFolders(home_ / "app");
    ForceDirectories(LanPath);
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  void WriteLanguage(const std::string& name, const std::string& content) {
    ASSERT_TRUE(WriteFileAtomic(LanPath + "/" + name + ".lan", content));
  }
  // Loads a language file after the built-in text, so an entry the file lacks must have been emptied.
  void Load(const std::string& name, const std::string& content) {
    WriteLanguage(name, content);
    LanguageIO::LanguageName = name;
    LanguageIO::Language.LoadBuiltInTexts();
    LanguageIO::Language.LoadLanguageFile();
  }

  TestSupport::TempHome home_;
  std::unique_ptr<TVideoFormBase> form_;
};

struct SizeCase {
  const char* section;
  int last;          // the table's last entry
  const char* name;
};

class VideoLanguageSizes : public VideoLanguage, public ::testing::WithParamInterface<SizeCase> {};

// Each table reads its last key and ignores the one after it.
TEST_P(VideoLanguageSizes, LastKeyIsReadAndTheNextIgnored) {
  const SizeCase& c = GetParam();
  Load("Sizes", Format("[%s]\n1=first\n%d=last\n%d=beyond\n", c.section, c.last, c.last + 1));
  const std::string section = c.section;
  const std::vector<std::string>& table = section == "interface"     ? InterfaceTexts
                                          : section == "interactive" ? InteractiveTexts
                                          : section == "tooltips"    ? TooltipTexts
                                                                     : InformationTexts;
  ASSERT_EQ(table.size(), size_t(c.last) + 1);
  EXPECT_EQ(table[1], "first");
  EXPECT_EQ(table[size_t(c.last)], "last");
}

INSTANTIATE_TEST_SUITE_P(Tables, VideoLanguageSizes,
                         ::testing::Values(SizeCase{.section = "interface", .last = 600, .name = "Interface"},
                                           SizeCase{.section = "interactive", .last = 600, .name = "Interactive"},
                                           SizeCase{.section = "tooltips", .last = 600, .name = "Tooltips"},
                                           SizeCase{.section = "information", .last = 100, .name = "Information"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(VideoLanguage, BuiltInTextCarriesTheVideoWording) {
  LanguageIO::Language.LoadBuiltInTexts();
  EXPECT_EQ(InterfaceTexts.size(), 601u);
  EXPECT_EQ(InformationTexts.size(), 101u);
  // Where the video program's wording differs from the shared English text.
  EXPECT_EQ(Interface(6), "Automatic");
  EXPECT_EQ(Interface(43), "Force to grayscale");
  EXPECT_EQ(Interface(506), "Frames");
  EXPECT_EQ(Interface(510), "Movie");
  EXPECT_EQ(Interface(528), "Type of output");
  EXPECT_EQ(Interface(531), "Nr");
  EXPECT_EQ(Interactive(113), "The project file 'Default.mpr' is missing and has been recreated.");
  EXPECT_NE(Interactive(65).find("Vantrell Video"), std::string::npos);
  EXPECT_NE(Interactive(152).find("VantrellVideo"), std::string::npos);
  EXPECT_EQ(Tooltip(106), "Force the end mosaic in a grayscale (no colours)");
  EXPECT_EQ(Tooltip(126), "");
  // Shared entries keep the shared wording.
  EXPECT_EQ(Interface(1), "About us");
  EXPECT_EQ(Interface(39), "Your mosaic dimensions may be too big to handle");
  EXPECT_EQ(Interactive(3), "Close");
  // The messages and captions the video window and its engines show have texts.
  for (int n : {20, 303, 306, 323, 357, 359, 361, 362, 366, 388, 389, 391})
    EXPECT_FALSE(Interactive(n).empty()) << "[interactive] " << n;
  for (int n : {306, 354, 366, 561, 568, 575, 579}) EXPECT_FALSE(Interface(n).empty()) << "[interface] " << n;
  for (int n : {35, 45, 51}) EXPECT_FALSE(Information(n).empty()) << "[information] " << n;
}

TEST_F(VideoLanguage, EmptyLanguageFolderGetsTheBuiltInTextAsDefaultLan) {
  FileIO::ScanLanguages();
  const std::string file = LanguageFiles::UserLanguageFolder() + "/Default.lan";
  ASSERT_TRUE(FileExists(file));
  TStringList lines;
  ASSERT_TRUE(lines.LoadFromFile(file));
  EXPECT_EQ(lines.Lines, SplitString(LanguageIO::DefaultLanguageText(), '\n'));
  EXPECT_EQ(lines.Lines.front(), "[Interface]");
  EXPECT_EQ(form_->LanguageCombo->Text(), "Default");
  // Read back through the file, it gives the built-in texts.
  LanguageIO::LanguageName = "Default";
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interface(575), "Simulate movie");
  EXPECT_EQ(Interactive(388), "There is no picture mosaic to process!");
}

// Both programs keep the user's language files in one folder. The photo program's built-in English,
// written there as Default.lan, lacks the video program's texts: the video program writes and reads
// its own Default.lan in a folder of its own, and still lists the languages the user put in the
// shared folder.
TEST_F(VideoLanguage, ThePhotoProgramsDefaultLanIsNotTakenForTheVideoProgramsOwn) {
  const std::string shared = HomPath + "/Languages";
  const std::string photoDefault = "[Interface]\r\n1=About us\r\n6=Automatic tuning\r\n";
  ASSERT_TRUE(ForceDirectories(shared));
  ASSERT_TRUE(WriteFileAtomic(shared + "/Default.lan", photoDefault));
  ASSERT_TRUE(WriteFileAtomic(shared + "/Deutsch.lan", "[Interface]\r\n510=Film\r\n"));
  FileIO::ScanLanguages();
  EXPECT_NE(LanguageFiles::UserLanguageFolder(), shared);
  EXPECT_TRUE(FileExists(LanguageFiles::UserLanguageFolder() + "/Default.lan"));
  EXPECT_EQ(form_->LanguageCombo->Items(), (std::vector<std::string>{"Default", "Deutsch"}));
  LanguageIO::LanguageName = "Default";
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interface(510), "Movie");
  EXPECT_EQ(Interface(6), "Automatic");
  LanguageIO::LanguageName = "Deutsch";
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interface(510), "Film");
  std::string kept;
  ASSERT_TRUE(ReadFileText(shared + "/Default.lan", kept));
  EXPECT_EQ(kept, photoDefault);
}

TEST_F(VideoLanguage, SecondLanguageReachesCaptionsAndHints) {
  Load("Deutsch",
       "[interface]\n8=Mischen\n30=Farbe\n549=Mosaik erstellen\n527=Empfindlichkeit\n536=Film\n"
       "95=Zufall\n96=Optimiert\n97=Alle\n98=Voll\n99=Schwarzweiss\n561=Gerade\n"
       "[interactive]\n319=Bildrate\n3=Schliessen\n"
       "[tooltips]\n34=Mosaik jetzt erstellen.\n186=Was die Ansicht zeigt.\n");
  LanguageIO::ApplyInterfaceTexts();
  LanguageIO::Language.ApplyMainHints();
  EXPECT_EQ(form_->StartBtn->Caption(), "Mosaik erstellen");
  EXPECT_EQ(form_->BotGroup->Caption(), "Mischen ");      // (0+1)
  EXPECT_EQ(form_->TabColour->Caption(), "  Farbe  ");    // (2+2)
  EXPECT_EQ(form_->Label70->Caption(), "Empfindlichkeit: 60%");
  EXPECT_EQ(form_->Movie1->Caption(), "Film");
  EXPECT_EQ(form_->TabMovie->Caption(), "  Film  ");
  EXPECT_EQ(form_->FindControl("Label46")->Caption(), "Bildrate (fps):");
  EXPECT_EQ(form_->CancelLibBtn->Caption(), "Schliessen");
  EXPECT_EQ(form_->MethodCombo->Items()[4], "Schwarzweiss");
  EXPECT_EQ(form_->PathBox->Items()[0], "Gerade");
  EXPECT_EQ(form_->StartBtn->Hint(), "Mosaik jetzt erstellen.");
  EXPECT_EQ(form_->ShowTypeCombo->Hint(), "Was die Ansicht zeigt.");
  // Entries the file lacks are empty, not left from the English text.
  EXPECT_EQ(form_->AnimationBtn->Caption(), "");
  EXPECT_EQ(form_->AnimationBtn->Hint(), "");
}

// Every bound name is a control of the video window, so no caption or hint is lost to a typo.
TEST_F(VideoLanguage, EveryBindingNamesAVideoControl) {
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::MainCaptions)
    EXPECT_NE(form_->FindControl(b.Control), nullptr) << b.Control;
  for (const LanguageIO::THintBinding& b : LanguageIO::MainHints)
    EXPECT_NE(form_->FindControl(b.Control), nullptr) << b.Control;
}

TEST_F(VideoLanguage, CaptionRebuildKeepsFiveMethodsAndTheSelections) {
  LanguageIO::Language.LoadBuiltInTexts();
  form_->MethodCombo->SetItemIndex(4);
  form_->ResizeQCombo->SetItemIndex(3);
  form_->PathBox->SetItemIndex(7);
  LanguageIO::ApplyInterfaceTexts();
  ASSERT_EQ(form_->MethodCombo->Count(), 5);
  EXPECT_EQ(form_->MethodCombo->Items()[4], "Black and white optimized");
  EXPECT_EQ(form_->MethodCombo->ItemIndex(), 4);
  EXPECT_EQ(form_->ResizeQCombo->ItemIndex(), 3);
  EXPECT_EQ(form_->PathBox->Count(), 8);
  EXPECT_EQ(form_->PathBox->ItemIndex(), 7);
  EXPECT_EQ(form_->PathBox->Text(), "Vibrate");

  // While the adaptive grid has taken the grayscale method out, a rebuild keeps it out.
  std::vector<std::string> colourMethods = form_->MethodCombo->Items();
  colourMethods.pop_back();
  form_->MethodCombo->SetItems(colourMethods);
  form_->MethodCombo->SetItemIndex(2);
  LanguageIO::ApplyInterfaceTexts();
  EXPECT_EQ(form_->MethodCombo->Count(), 4);
  EXPECT_EQ(form_->MethodCombo->ItemIndex(), 2);
}

// A file that is no language text at all would blank every caption: the built-in English is used and
// the user is told which file it was. One entry is a language text (of one caption).
struct DamagedLanguageCase {
  const char* name;
  const char* content;
  bool fallsBack;
};
class VideoDamagedLanguage : public VideoLanguage, public ::testing::WithParamInterface<DamagedLanguageCase> {};

TEST_P(VideoDamagedLanguage, FallsBackToTheBuiltInEnglishAndSaysWhichFile) {
  auto recorder = InstallDialogRecorder();
  WriteLanguage("Broken", GetParam().content);
  LanguageIO::LanguageName = "Broken";
  InterfaceTexts.assign(601, std::string());
  LanguageIO::Language.LoadLanguageFile();
  if (GetParam().fallsBack) {
    EXPECT_EQ(Interface(549), "Create mosaic");
    ASSERT_EQ(recorder->Messages.size(), 1u);
    EXPECT_NE(recorder->LastText().find(LanPath + "/Broken.lan"), std::string::npos) << recorder->LastText();
    EXPECT_EQ(recorder->Messages[0].type, TMsgDlgType::mtWarning);
  } else {
    EXPECT_EQ(Interface(1), "Over ons");
    EXPECT_EQ(Interface(549), "");
    EXPECT_TRUE(recorder->Messages.empty()) << recorder->LastText();
  }
  SetDialogHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoDamagedLanguage,
    ::testing::Values(DamagedLanguageCase{"Binary", "\x89PNG\r\n\x1a\n\x01garbage\xff\xfe", true},
                      DamagedLanguageCase{"Empty", "", true},
                      DamagedLanguageCase{"TextWithoutSections", "just some words\nand more\n", true},
                      DamagedLanguageCase{"OneCaption", "[interface]\n1=Over ons\n", false}),
    TestSupport::NameBy<&DamagedLanguageCase::name>());

// Captions of the built-in English that named something else: the Windows menu's colour page, the
// bit-rate list's label and the Flash codec's pixel format.
TEST_F(VideoLanguage, TheBuiltInCaptionsNameWhatTheyLabel) {
  LanguageIO::Language.LoadBuiltInTexts();
  LanguageIO::ApplyInterfaceTexts();
  EXPECT_EQ(form_->Colourtuning1->Caption(), "Colour tuning");
  EXPECT_EQ(form_->RateLbl->Caption(), "Bit rate");
  EXPECT_EQ(form_->CodecCombo->Items()[3], "Flash Screen Video (FSV1) RGB24");
}

}  // namespace
