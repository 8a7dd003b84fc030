/*
 * Tests the loader that reads a language file into the interface, interactive, tooltip and
 * information tables, and the code that copies those tables onto the main window and two dialogs.
 * Each test gets program state reset to a fresh start, its own main window as Form1 and a
 * languages folder in a temporary home. Load writes Test.lan, fills the built-in texts and then
 * reads the file, and the tests show that reading empties every entry the file does not set. Texts
 * reach the controls only when ApplyInterfaceTexts or ApplyMainHints is called after a load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/MainFormBase.h"
#include "foundation/Texts.h"
#include "photo/LanguageIO.h"
#include "photo/ProgramState.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// A main window of its own and LanPath in a temporary home, on the state of a fresh start.
class LanguageTest : public ::testing::Test {
 protected:
  // State is reset first so that tables and names left by an earlier test cannot leak in. LanPath
  // must be set before the folder is made.
  void SetUp() override {
    MainProgram::ResetProgramState();
    LanPath = home_ / "Languages";
    HomPath = home_ / "data";
    ForceDirectories(LanPath);
    Form1 = &form_;
    // Logging is switched on so that LogMentions can find what the loader wrote to the log book.
    form_.LogEnabled = true;
    LanguageIO::LanguageName = "Test";
  }
  void TearDown() override {
    // form_ is destroyed with the fixture, so the global is cleared first rather than left
    // pointing at it.
    Form1 = nullptr;
  }

  void WriteLanguage(const std::string& name, const std::string& content) {
    // An assertion inside a helper ends only the helper, not the calling test.
    ASSERT_TRUE(WriteFileAtomic(LanPath + "/" + name + ".lan", content));
  }
  // Loads a language file with the given content, after the built-in texts, so that an entry
  // the file does not set must have been emptied by the load.
  void Load(const std::string& content) {
    WriteLanguage("Test", content);
    // Set again because a load that falls back can leave another name behind.
    LanguageIO::LanguageName = "Test";
    LanguageIO::Language.LoadBuiltInTexts();
    LanguageIO::Language.LoadLanguageFile();
  }
  bool LogMentions(const std::string& text) const {
    // True if any line of the log book contains the text anywhere in it.
    for (const std::string& line : form_.LogBook->Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TestSupport::TempHome home_;
  TMainFormBase form_;
};

int NonEmptyEntries() {
  // Counts non-empty strings over all four tables. After Load this is the number of entries the
  // file set, because the load empties the rest.
  int n = 0;
  for (const auto* table : {&InterfaceTexts, &InteractiveTexts, &TooltipTexts, &InformationTexts})
    for (const std::string& s : *table) n += s.empty() ? 0 : 1;
  return n;
}

TEST_F(LanguageTest, FileWithOneCaptionLeavesEverythingElseEmpty) {
  Load("[interface]\n1=About the makers\n");
  EXPECT_EQ(Interface(1), "About the makers");
  EXPECT_EQ(NonEmptyEntries(), 1);
  // 351 and 101 slots: keys 1 to 350 and 1 to 100 are used, and slot 0 is not.
  EXPECT_EQ(InterfaceTexts.size(), 351u);
  EXPECT_EQ(InformationTexts.size(), 101u);

  // An empty table entry gives an empty caption and an empty hint, so the controls keep nothing of
  // any earlier text.
  LanguageIO::ApplyInterfaceTexts();
  LanguageIO::Language.ApplyMainHints();
  EXPECT_EQ(form_.Aboutus1->Caption(), "About the makers");
  EXPECT_EQ(form_.StartBtn->Caption(), "");
  for (const LanguageIO::THintBinding& b : LanguageIO::MainHints)
    EXPECT_EQ(form_.FindControl(b.Control)->Hint(), "") << b.Control;
}

struct KeyCase {
  const char* content;
  int count;  // how many entries the load must set
  const char* what;
};

TEST_F(LanguageTest, KeysOutsideTheTablesAreIgnored) {
  // Each case must set exactly one entry: 350 but not 0 or 351, 100 but not 101, and among the
  // tooltip keys only "3 = spaced " survives the leading zero, the sign and the word.
  const KeyCase cases[] = {
      {"[interface]\n0=zero\n351=too far\n350=last\n", 1, "interface 0 and 351"},
      {"[information]\n100=page\n101=too far\n", 1, "information 100 and 101"},
      {"[tooltips]\n01=leading zero\n+2=sign\nx=word\n3 = spaced \n", 1, "malformed keys"},
  };
  for (const KeyCase& c : cases) {
    Load(c.content);
    EXPECT_EQ(NonEmptyEntries(), c.count) << c.what;
  }
  // The count alone does not say which key was taken, so each case is loaded again to check its
  // one entry.
  Load(cases[0].content);
  EXPECT_EQ(Interface(350), "last");
  Load(cases[1].content);
  EXPECT_EQ(Information(100), "page");
  EXPECT_EQ(Information(101), "");
  Load(cases[2].content);
  EXPECT_EQ(Tooltip(3), "spaced ");  // blanks around the name and before the text do not count
}

TEST_F(LanguageTest, FirstOfTwoEqualKeysWins) {
  // Two equal keys in one section, then a second section with the same name.
  Load("[Interactive]\n58=first\n58=second\n\n[Interactive]\n59=later section\n");
  EXPECT_EQ(Interactive(58), "first");
  EXPECT_EQ(Interactive(59), "");  // as with INI files, only the first section of a name counts
}

TEST_F(LanguageTest, SectionNamesInAnyCase) {
  // read is the accessor for the table that the section fills.
  struct Case { const char* section; std::string (*read)(int); };
  const Case cases[] = {{"INTERFACE", Interface}, {"Interactive", Interactive},
                        {"ToolTips", Tooltip},    {"iNfOrMaTiOn", Information}};
  for (const Case& c : cases) {
    // The blanks inside the brackets and the CRLF line ends must not hide the section.
    Load(std::string("[ ") + c.section + " ]\r\n7=seven\r\n");
    EXPECT_EQ(c.read(7), "seven") << c.section;
  }
}

TEST_F(LanguageTest, LongValueIsCutTo2047Characters) {
  const std::string value(3000, 'x');
  // 3000 characters come back as their first 2047.
  Load("[information]\n12=" + value + "\n");
  EXPECT_EQ(Information(12), value.substr(0, 2047));
  // Characters, not bytes: a multi-byte character is never split.
  std::string accents;
  // 2100 two-byte characters make 4200 bytes. Cutting at 2047 characters keeps 4094 bytes, so the
  // last character kept is whole.
  for (int i = 0; i < 2100; ++i) accents += "\xC3\xA9";
  Load("[information]\n12=" + accents + "\n");
  EXPECT_EQ(Information(12), accents.substr(0, 2 * 2047));
}

TEST_F(LanguageTest, FileInTheOldAnsiCodePageIsRead) {
  // Bytes that are not valid UTF-8 are taken as the old code page and converted, so the stored
  // text is UTF-8.
  Load("[interface]\n1=Caf\xE9 \x80\n");
  EXPECT_EQ(Interface(1), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(LanguageTest, OneBadByteInAUtf8FileKeepsItsAccents) {
  // "Größe" and "été" in UTF-8, with one stray byte from another code page between them.
  Load("[interface]\n1=Gr\xC3\xB6\xC3\x9F" "e \xE9 \xC3\xA9t\xC3\xA9\n");
  // Only the stray byte is replaced, and the valid sequences on both sides stay as they were.
  EXPECT_EQ(Interface(1), "Gr\xC3\xB6\xC3\x9F" "e \xEF\xBF\xBD \xC3\xA9t\xC3\xA9");
}

TEST_F(LanguageTest, LanguageNameWithAPathReadsNothingOutsideTheFolder) {
  // A file beside the languages folder that a crafted setting could point at.
  ASSERT_TRUE(WriteFileAtomic(home_ / "x.lan", "[interface]\n153=Outside\n"));
  WriteLanguage("English", "[interface]\n153=Start\n");
  // A name that steps out of the folder is not followed. The loader reads English.lan instead and
  // sets the name to it.
  LanguageIO::LanguageName = "../x";
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interface(153), "Start");
  EXPECT_EQ(LanguageIO::LanguageName, "English");
}

TEST_F(LanguageTest, EmptyLanguagesFolderGetsTheBuiltInTextAndTheWindowShowsIt) {
  ASSERT_TRUE(LanguageFiles::ListLanguageFiles().empty());
  // The languages folder is empty at this point, so the default file is written into the user's
  // folder.
  ASSERT_TRUE(LanguageIO::Language.WriteDefaultLanguageFile());

  std::string raw;
  ASSERT_TRUE(ReadFileText(LanguageFiles::UserLanguageFolder() + "/Default.lan", raw));
  // The file starts with the 13 bytes of the interface header and its CRLF.
  EXPECT_EQ(raw.compare(0, 13, "[Interface]\r\n"), 0);
  TStringList lines;
  ASSERT_TRUE(lines.LoadFromFile(LanguageFiles::UserLanguageFolder() + "/Default.lan"));
  EXPECT_EQ(lines.Lines, LanguageIO::DefaultLanguageLines());
  EXPECT_NE(lines.IndexOf("153=Start"), -1);
  std::vector<std::string> key574, key39;
  bool inInterface = false;
  for (const std::string& line : lines.Lines) {
    // Any line starting with "[" switches sections, and only the exact "[Interface]" header counts
    // as the interface section.
    if (line.rfind("[", 0) == 0) inInterface = line == "[Interface]";
    if (!inInterface) continue;
    if (line.rfind("39=", 0) == 0) key39.push_back(line);
    if (line.rfind("574=", 0) == 0) key574.push_back(line);
  }
  // The large-mosaic warning is a button that says nothing without its text.
  EXPECT_EQ(key39, std::vector<std::string>{"39=Your mosaic dimensions may be too big to handle"});
  // Key 574 appears twice in the interface section, and only the first of two equal keys is read.
  ASSERT_EQ(key574.size(), 2u);
  EXPECT_EQ(key574[0], "574=Output framerate");

  // A fresh machine still names "English", which does not exist: the file that the language
  // list selects (Default.lan) is read instead, and the window shows its texts.
  LanguageIO::LanguageName = "English";
  // The captions are cleared so that the texts checked below can only come from the file read now.
  InterfaceTexts.assign(351, std::string());
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(LanguageIO::LanguageName, "Default");
  // The log names the path of the missing English.lan.
  EXPECT_TRUE(LogMentions(LanguageFiles::LanguageFilePath("English.lan")));
  LanguageIO::ApplyInterfaceTexts();
  EXPECT_EQ(form_.StartBtn->Caption(), "Start");
  EXPECT_EQ(form_.WarningBtn->Caption(), "Your mosaic dimensions may be too big to handle");
  EXPECT_EQ(form_.TabMasks->Caption(), "  Masks  ");
  EXPECT_EQ(form_.Label17->Caption(), "Library coverage: -%");
  EXPECT_EQ(form_.StatusBar->PanelText(1), "Ready");
  EXPECT_EQ(form_.StatusBar->PanelText(6), "Date");
  EXPECT_EQ(form_.Exit1->Caption(), "Exit ");  // the text runs to the end of its line, its blank included
}

TEST_F(LanguageTest, LoaderReadsTheFileAsTheIniFileClassDoes) {
  // Every key of every table must come out the same from the loader and from TIniFile. ASSERT
  // stops at the first difference, so one fault does not flood the output.
  ASSERT_TRUE(LanguageIO::Language.WriteDefaultLanguageFile());
  LanguageIO::LanguageName = "Default";
  LanguageIO::Language.LoadLanguageFile();
  const TIniFile ini(LanguageFiles::UserLanguageFolder() + "/Default.lan");
  struct Table { const char* section; std::string (*read)(int); int last; };
  const Table tables[] = {{"interface", Interface, 350}, {"interactive", Interactive, 350},
                          {"tooltips", Tooltip, 350}, {"information", Information, 100}};
  for (const Table& t : tables)
    for (int n = 1; n <= t.last; ++n)
      ASSERT_EQ(t.read(n), ini.ReadString(t.section, IntToStr(n), "")) << t.section << " " << n;
}

TEST_F(LanguageTest, NoLanguageFileAtAllGivesTheBuiltInTexts) {
  LanguageIO::LanguageName = "English";
  // Cleared first, so entry 110 below proves that the load refilled the built-in texts.
  InteractiveTexts.assign(351, std::string());
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interactive(110), "One or more installation files is missing!");
  // With no file to fall back to, the name stays as it was.
  EXPECT_EQ(LanguageIO::LanguageName, "English");
  EXPECT_TRUE(LogMentions("built-in"));
}

TEST_F(LanguageTest, MissingLanguageFallsBackToTheFirstFileOfTheFolder) {
  // With Francais missing, the loader takes Deutsch, the first of the two files, and renames the
  // language to match.
  WriteLanguage("Deutsch", "[Interface]\n153=Los\n");
  WriteLanguage("Nederlands", "[Interface]\n153=Begin\n");
  LanguageIO::LanguageName = "Francais";
  LanguageIO::Language.LoadLanguageFile();
  EXPECT_EQ(Interface(153), "Los");
  EXPECT_EQ(LanguageIO::LanguageName, "Deutsch");
}

TEST_F(LanguageTest, BuiltInTextsAreThereBeforeAnyFileIsRead) {
  InteractiveTexts.assign(351, std::string());
  LanguageIO::Language.LoadBuiltInTexts();
  EXPECT_EQ(Interactive(113), "The project file 'DefaultZel.mpr' is missing and has been recreated.");
  EXPECT_EQ(Interactive(139), "to process in 32bit. ");
  EXPECT_EQ(Interface(99), "Black and white optimized");
  // Asking for a key beyond the table gives an empty string.
  EXPECT_EQ(Interface(574), "");  // the video program's keys lie outside this program's tables
}

TEST_F(LanguageTest, LanguageSwitchKeepsTheMethodsTheAdaptiveGridLeft) {
  struct Case { bool smart; int32_t items; int32_t index; };
  // {smart, items, index}: the smart switch on with four methods and the third selected, then five
  // methods with the last or the second selected.
  const Case cases[] = {{true, 4, 2}, {false, 5, 4}, {false, 5, 1}};
  for (const Case& c : cases) {
    TComboBox* methods = form_.MethodCombo;
    methods->SetItems({"a", "b", "c", "d", "e"});
    // The list is set to five first, and to four only for the case where the adaptive grid had
    // removed one.
    if (c.items == 4) methods->SetItems({"a", "b", "c", "d"});  // the adaptive grid removed the fifth
    form_.SWSmart->SetOn(c.smart);
    methods->SetItemIndex(c.index);
    form_.ResizeQCombo->SetItemIndex(3);
    // Entries 95 to 99 are the method names and 133 to 136 the resize quality names.
    Load("[interface]\n95=R\n96=O\n97=F\n98=X\n99=G\n133=D\n134=N\n135=S\n136=H\n");
    LanguageIO::ApplyInterfaceTexts();
    std::vector<std::string> expected = {"R", "O", "F", "X", "G"};
    // Renaming keeps the number of items the combo had and its selection.
    expected.resize(size_t(c.items));
    EXPECT_EQ(methods->Items(), expected) << c.items;
    EXPECT_EQ(methods->ItemIndex(), c.index);
    EXPECT_EQ(form_.ResizeQCombo->Items(), (std::vector<std::string>{"D", "N", "S", "H"}));
    EXPECT_EQ(form_.ResizeQCombo->ItemIndex(), 3);
  }
}

TEST_F(LanguageTest, ControlNamedTwiceTakesTheLaterEntry) {
  // Each of the two entries reaches two controls. ExplorerGroup gets its text with two blanks
  // before it and one after.
  Load("[interface]\n27=Grid\n36=Explorer\n");
  LanguageIO::ApplyInterfaceTexts();
  EXPECT_EQ(form_.CBShowGrid->Caption(), "Grid");
  EXPECT_EQ(form_.CBSmartGrid->Caption(), "Grid");
  EXPECT_EQ(form_.ExplorerGroup->Caption(), "  Explorer ");
  EXPECT_EQ(form_.LibraryGroup->Caption(), "Explorer");
}

TEST_F(LanguageTest, EveryBoundControlExistsInTheMainWindow) {
  // The message names the missing control and its entry, so a renamed control is found at once.
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::MainCaptions)
    EXPECT_NE(form_.FindControl(b.Control), nullptr) << b.Control << " ([interface] " << b.Entry << ")";
  for (const LanguageIO::THintBinding& b : LanguageIO::MainHints)
    EXPECT_NE(form_.FindControl(b.Control), nullptr) << b.Control << " ([tooltips] " << b.Entry << ")";
}

TEST_F(LanguageTest, DialogTablesReachTheirWindows) {
  // Bare windows stand in for the update and print dialogs, with a label for each control that the
  // caption tables name.
  TForm update("Form5"), print("Form2");
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::UpdateCaptions) update.Make<TLabel>(b.Control);
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::PrintCaptions) print.Make<TLabel>(b.Control);
  // The hint loop below uses FindControl without a null check, so every control a print hint names
  // must exist.
  for (const char* name : {"HorSpin", "VerSpin", "ScaleBar"}) print.Make<TLabel>(name);
  LanguageIO::Language.LoadBuiltInTexts();
  LanguageFiles::ApplyDialogTexts(&update, &print);
  LanguageFiles::ApplyPrintHints(&print);
  EXPECT_EQ(update.FindControl("CloseBtn")->Caption(), "Close");
  EXPECT_EQ(update.FindControl("ProdLbl")->Caption(), "Product name:");
  EXPECT_EQ(print.FindControl("OrientationGroup")->Caption(), "Orientation ");
  EXPECT_EQ(print.FindControl("OKBtn")->Caption(), "Print");
  for (const LanguageIO::THintBinding& b : LanguageIO::PrintHints)
    EXPECT_FALSE(print.FindControl(b.Control)->Hint().empty()) << b.Control;
  // Null windows must be accepted without any effect.
  LanguageFiles::ApplyDialogTexts(nullptr, nullptr);  // windows not made yet: nothing happens
}

TEST_F(LanguageTest, EveryHintAndHelpPageOfThePhotoProgramHasABuiltInText) {
  LanguageIO::Language.LoadBuiltInTexts();
  for (const auto* table : {&LanguageIO::MainHints, &LanguageIO::PrintHints})
    for (const LanguageIO::THintBinding& b : *table)
      EXPECT_FALSE(Tooltip(b.Entry).empty()) << "[tooltips] " << b.Entry << " " << b.Control;
  // The help pages of the main window's groups and pages, the print window and the help menus.
  for (int n = 1; n <= 33; ++n) {
    const std::string page = Information(n);
    EXPECT_FALSE(page.empty()) << "[information] " << n;
    // Below the 2047-character cut, so no help page loses its end when read back.
    EXPECT_LT(page.size(), 2047u) << "[information] " << n;
    // A page must fit on one line of the file, because a value ends at its line end.
    EXPECT_EQ(page.find('\n'), std::string::npos);
  }
  // Every line of the built-in text fits the reader's limit.
  for (const std::string& line : LanguageIO::DefaultLanguageLines()) EXPECT_LT(line.size(), 2047u);
}

TEST(PadText, PutsBlanksOnBothSides) {
  // The blanks add to the length, and a count of 255 is kept in full: 1 + 255 = 256.
  EXPECT_EQ(LanguageFiles::PadText("Masks", 2, 2), "  Masks  ");
  EXPECT_EQ(LanguageFiles::PadText("", 0, 1), " ");
  EXPECT_EQ(LanguageFiles::PadText("x", 255, 0).size(), 256u);
}

}  // namespace
