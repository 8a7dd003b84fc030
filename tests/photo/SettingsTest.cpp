/*
 * Tests the photo program's settings reader and writer, and what a start builds from the home
 * folders: the recent-source list, the backup picture, the mask, texture, project, language and
 * library scans, and the built-in artwork. Each start replaces the window and points Form1 at it
 * before FileIO::ReadSettings runs, so the results come from the settings file and the folders and
 * not from an earlier window. A test writes the file first, then starts, then checks FileIO
 * globals, menu captions, combo boxes, the dialog recorder and the file on disk. SaveSettings and
 * AddSourceToHistory write back into that same file, so a later Start reads what they left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/Artwork.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/ProgramState.h"
#include "photo/Projects.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// A temporary home with the folders derived as the program start derives them, a main window of
// its own and a dialog recorder, on the state of a fresh start.
class SettingsTest : public PhotoHomeFixture {
 protected:
  // The base SetUp must run first because it builds the temporary home and the folder globals that
  // the window and the settings reader use.
  void SetUp() override {
    PhotoHomeFixture::SetUp();
    // The window sets this; a plain TMainFormBase stands in for it here.
    FileIO::OnDefaultProjectMissing = [] { Projects::LoadProject(2); };
    // The window is made only after the hook above is set, so Form1 points at this fixture's
    // window from the first test line on.
    NewForm();
  }
  void TearDown() override {
    PhotoHomeFixture::TearDown();
    // Clears the global after the base teardown. Otherwise Form1 would keep pointing at form_ once
    // the fixture, and the window with it, is destroyed.
    Form1 = nullptr;
  }

  void NewForm() {
    // Replacing form_ destroys the previous window, so Form1 is set again at once. Without that,
    // Form1 would point at freed memory.
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
  }
  // One program start as far as the settings go: a fresh window, then the settings reader.
  void Start() {
    // A fresh window for every start means a control value seen afterwards was set by ReadSettings
    // and not left over from the last start.
    NewForm();
    FileIO::ReadSettings();
  }
  void WriteSettings(const std::string& text) {
    // Makes the settings folder first, since a test may have removed HomPath, and writing a file
    // into a missing folder would fail.
    ForceDirectories(ExtractFileDir(FileIO::SettingsFileName()));
    ASSERT_TRUE(WriteFileAtomic(FileIO::SettingsFileName(), text));
  }
  // Builds a new TIniFile on each call, so every check reads the file as it stands at that moment.
  TIniFile Settings() const { return TIniFile(FileIO::SettingsFileName()); }
  std::string Picture(const std::string& folder, const std::string& name, TColor32 c = Color32(90, 120, 200)) {
    // Writes a 32 by 32 picture of one colour and answers the path that WriteUniformPng gives
    // back.
    return TestSupport::WriteUniformPng(folder + "/" + name, 32, 32, c);
  }
  // Source_1..Source_n for the pictures a.jpg, b.jpg, ... in SrcPath (written unless listed as missing).
  std::string SourceKeys(int n, const std::string& missing = "") {
    // For example, SourceKeys(3, "b.jpg") writes a.jpg and c.jpg and lists Source_1 to Source_3,
    // so Source_2 names a file that does not exist.
    std::string text = "[Files]\r\n";
    for (int k = 1; k <= n; ++k) {
      // k = 1 gives 'a', k = 2 gives 'b', and so on. This leaves room for up to 26 keys.
      const std::string name = std::string(1, char('a' + k - 1)) + ".jpg";
      if (name != missing) Picture(SrcPath, name);
      text += Format("Source_%d=%s\r\n", k, (SrcPath + "/" + name).c_str());
    }
    return text;
  }
  std::vector<std::string> SourceEntries() const {
    // SourceFiles is read from index 1 and index 0 is skipped, so a SourceCount of 2 yields
    // elements 1 and 2.
    return std::vector<std::string>(FileIO::SourceFiles.begin() + 1,
                                    FileIO::SourceFiles.begin() + 1 + FileIO::SourceCount);
  }
  std::vector<std::string> Captions(const TMenuItem* menu) const {
    std::vector<std::string> out;
    for (const TMenuItem* item : menu->Items) out.push_back(item->Caption());
    return out;
  }
  std::vector<int> CheckedItems(const TMenuItem* menu) const {
    std::vector<int> out;
    for (size_t i = 0; i < menu->Items.size(); ++i)
      if (menu->Items[i]->Checked) out.push_back(int(i) + 1);
    return out;
  }
  int ErrorDialogs() const {
    // Counts only error dialogs whose text is exactly these three interactive texts joined this
    // way. Other warnings are not counted.
    const std::string text = Interactive(110) + "   \r" + Interactive(111) + "   \r" + Interactive(112) + "   ";
    int n = 0;
    for (const auto& m : recorder_->Messages)
      if (m.text == text && m.type == TMsgDlgType::mtError) ++n;
    return n;
  }
  static bool IsPicture(const std::string& file) {
    int32_t w = 0, h = 0;
    // Requires both sides to be at least 16 pixels, so a file that merely exists, or holds a tiny
    // image, does not pass as a picture.
    return Pictures::ReadPictureSize(file, w, h) && w >= 16 && h >= 16;
  }

  std::unique_ptr<TMainFormBase> form_;
};

TEST_F(SettingsTest, FoldersFollowTheSpecialFoldersAndExist) {
  // All paths are derived from the temporary home_, so a test never touches the real user's
  // folders.
  EXPECT_EQ(HomPath, home_ / ".local/share/Orv/Vantrell Zel");
  EXPECT_EQ(DocPath, home_ / "Documents/Orv/Vantrell Zel");
  EXPECT_EQ(TmpPath, home_ / "tmp");
  EXPECT_EQ(LanPath, home_ / "app/Languages");
  EXPECT_EQ(SmtPath, DocPath + "/Smart masks");
  EXPECT_EQ(FileIO::SettingsFileName(), HomPath + "/Settings/VantrellZel.ini");
  EXPECT_EQ(SavPath, home_ / "Pictures");
  // Every one of these folders must exist after SetUp alone, before any Start.
  for (const std::string& folder : {HomPath + "/Settings", LibPath, TxtPath, PrjPath, MskPath, SmtPath, SrcPath, SavPath})
    EXPECT_TRUE(DirectoryExists(folder)) << folder;
}

TEST_F(SettingsTest, StartsGrowsByOnePerStart) {
  for (int start = 1; start <= 3; ++start) {
    Start();
    // Starts holds the count read before this start, while the file already holds one more: the
    // first start reads 0 and stores "1".
    EXPECT_EQ(FileIO::Starts, start - 1);
    EXPECT_EQ(Settings().ReadString("Settings", "Starts", ""), IntToStr(start));
  }
}

TEST_F(SettingsTest, StartsStopsAtTheLargestCount) {
  // 2147483647 is the largest 32-bit int; one more would overflow.
  WriteSettings("[Settings]\r\nStarts=2147483647\r\n");
  Start();
  // The count stays at the maximum in memory and in the file instead of wrapping to a negative
  // number.
  EXPECT_EQ(FileIO::Starts, 2147483647);
  EXPECT_EQ(Settings().ReadString("Settings", "Starts", ""), "2147483647");
}

TEST_F(SettingsTest, UnwritableSettingsWithAMissingSourceStillStart) {
  WriteSettings(SourceKeys(3, "b.jpg"));
  {
    // The full disk only lasts for this scope, so every write made during the start fails.
    TestSupport::FullDisk full(1);
    Start();  // before the mend this never returned: the deleted key came back with every read
  }
  // b.jpg is dropped and c.jpg moves up, even though the deleted key could not be written back.
  EXPECT_EQ(SourceEntries(), (std::vector<std::string>{SrcPath + "/a.jpg", SrcPath + "/c.jpg"}));
  EXPECT_EQ(Captions(form_->Open1).size(), 2u);
}

TEST_F(SettingsTest, SettingsThatCannotBeSavedAtExitAreReported) {
  WriteSettings("[Settings]\r\nStarts=3\r\n");
  Start();
  // Raw bytes are kept so the failed save can be shown to leave the file exactly as it was.
  const std::string before = TestSupport::ReadRaw(FileIO::SettingsFileName());
  recorder_->Messages.clear();
  bool saved = true;
  {
    TestSupport::FullDisk full(1);
    saved = FileIO::SaveSettings();
  }
  // The save reports failure by its result as well as by one warning dialog.
  EXPECT_FALSE(saved);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_NE(recorder_->Messages[0].text.find("could not be saved"), std::string::npos);
  EXPECT_EQ(TestSupport::ReadRaw(FileIO::SettingsFileName()), before);
  recorder_->Messages.clear();
  // Once the disk has room again, the same save succeeds with no dialog, so the warning does not
  // linger.
  EXPECT_TRUE(FileIO::SaveSettings());
  EXPECT_TRUE(recorder_->Messages.empty());
}

TEST_F(SettingsTest, MissingSettingsFolderStartsWithUsableDefaults) {
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing if the folder is already gone.
  std::filesystem::remove_all(HomPath, ec);
  Start();
  EXPECT_TRUE(FileExists(FileIO::SettingsFileName()));
  // With no stored library, the emergency library is the one chosen.
  EXPECT_EQ(LibraryName, "EmergencyLib.lst");
  EXPECT_EQ(LanguageIO::LanguageName, "English");
  EXPECT_EQ(form_->LanguageCombo->Text(), "Default");
  // A first start fills the folders as a matter of course: nothing tells the user to reinstall.
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(Settings().ReadString("Files", "Library", ""), "EmergencyLib.lst");

  LanguageIO::LanguageName.clear();
  // An empty language name is saved as "Default", not as an empty value.
  FileIO::SaveSettings();
  EXPECT_EQ(Settings().ReadString("Settings", "Language", ""), "Default");
}

TEST_F(SettingsTest, ValuesWrittenAreReadBack) {
  Start();
  // Each value differs from the one a fresh start gives, so reading it back proves it came from
  // the file.
  PrintDPI = 150;
  form_->ResampleQuality = 3;
  LanguageIO::LanguageName = "Deutsch";
  FileIO::AdminNoticeSeen = true;
  FileIO::WindowViews = "011";
  form_->SWSaveStone->SetOn(true);
  form_->SuperSizeBar->SetPosition(300);
  form_->JPGQSpin->SetValue(7);
  form_->SWAutoUpdate->SetOn(false);
  form_->CBLowRes->SetChecked(false);
  form_->SWSaveRaw->SetOn(true);
  form_->SWExitSave->SetOn(false);
  form_->SWStartImg->SetOn(false);
  form_->SWHighDPI->SetOn(false);
  form_->RBAnsi->SetChecked(true);
  FileIO::SaveSettings();
  // Checked directly in the file to show the number is written as whole digits.
  EXPECT_EQ(Settings().ReadString("Settings", "DPI", ""), "150");

  // The globals are reset to other values before the next start, so they must be filled again from
  // the file.
  PrintDPI = 300;
  FileIO::AdminNoticeSeen = false;
  Start();
  EXPECT_EQ(PrintDPI, 150.0f);
  EXPECT_EQ(form_->DPISpin->Value(), 150);
  EXPECT_EQ(form_->ResampleQuality, 3);
  EXPECT_EQ(LanguageIO::LanguageName, "Deutsch");
  EXPECT_TRUE(FileIO::AdminNoticeSeen);
  EXPECT_EQ(FileIO::WindowViews, "011");
  EXPECT_TRUE(form_->SWSaveStone->IsOn());
  EXPECT_EQ(form_->SuperSizeBar->Position(), 300);
  EXPECT_EQ(form_->JPGQSpin->Value(), 7);
  EXPECT_FALSE(form_->SWAutoUpdate->IsOn());
  EXPECT_FALSE(form_->CBLowRes->Checked());
  EXPECT_TRUE(form_->SWSaveRaw->IsOn());
  EXPECT_FALSE(form_->SWExitSave->IsOn());
  EXPECT_FALSE(form_->SWStartImg->IsOn());
  EXPECT_FALSE(form_->SWHighDPI->IsOn());
  EXPECT_TRUE(form_->RBAnsi->Checked());
  // Choosing the Ansi button also clears the metric one, so the pair are read back as exclusive.
  EXPECT_FALSE(form_->RBMetric->Checked());
}

TEST_F(SettingsTest, UnreadableNumbersReadAsTheirDefaults) {
  WriteSettings(
      "[Settings]\r\nStarts=many\r\nDPI=3OO\r\nResampleQuality=1.5\r\nSupersizeThreshold=big\r\n"
      "JPEGQuality=best\r\nLanguage=\r\nWindows=\r\n"
      "[XML]\r\nQuabbendrixel=1\r\nRepeatThreshold=often\r\nQuickEdit=yes\r\n");
  NewForm();
  // The window is given values that differ from the defaults, so the reader has to set each
  // default itself rather than leave the window's values.
  form_->SuperSizeBar->SetPosition(100);
  form_->JPGQSpin->SetValue(3);
  form_->ThresholdEdit->SetValue(9);
  form_->ResampleQuality = 0;
  FileIO::ReadSettings();
  EXPECT_EQ(FileIO::Starts, 0);
  // Starts reads as 0 and the stored count becomes 1, just as on a first start.
  EXPECT_EQ(Settings().ReadInteger("Settings", "Starts", -1), 1);
  EXPECT_EQ(PrintDPI, 300.0f);
  EXPECT_EQ(form_->DPISpin->Value(), 300);
  // A ResampleQuality of 0 before the read became 1, so the default is set even when the window
  // held another value.
  EXPECT_EQ(form_->ResampleQuality, 1);
  EXPECT_EQ(form_->SuperSizeBar->Position(), 250);
  EXPECT_EQ(form_->JPGQSpin->Value(), 10);
  EXPECT_EQ(form_->ThresholdEdit->Value(), 4);
  EXPECT_FALSE(form_->CBQuickEdit->Checked());
  EXPECT_EQ(LanguageIO::LanguageName, "English");
  // An empty Windows key gives "100", which shows only the colour page.
  EXPECT_EQ(FileIO::WindowViews, "100");
}

TEST_F(SettingsTest, HiddenSwitchesAndXMLToolKeys) {
  struct Case {
    const char* xml;
    bool log, tools, developer, freqBox, stopAfter;
  };
  const Case cases[] = {
      {"", false, false, false, false, false},
      // The tool keys count only while the XML tools are on.
      {"HasTracer=1\r\nVorstenkappelijn=1\r\nFrequencyXML=1\r\n", true, false, true, false, false},
      {"Quabbendrixel=1\r\nFrequencyXML=1\r\n", false, true, false, true, true},
      {"Quabbendrixel=1\r\nCBStopAfterXML=0\r\n", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    WriteSettings(std::string("[XML]\r\n") + c.xml);
    Start();
    // The trace shows which XML text a failing check came from.
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(form_->LogEnabled, c.log);
    EXPECT_EQ(form_->XMLToolsEnabled, c.tools);
    EXPECT_EQ(form_->DeveloperMode, c.developer);
    EXPECT_EQ(form_->CBFreqBox->Checked(), c.freqBox);
    EXPECT_EQ(form_->SaveFreqXML, c.freqBox);
    EXPECT_EQ(form_->CBStopAfterXML->Checked(), c.stopAfter);
  }
}

TEST_F(SettingsTest, MissingRecentSourceIsDroppedAndItsKeyDeleted) {
  // Eight keys with c.jpg missing: the seven that are left close up in order.
  WriteSettings(SourceKeys(8, "c.jpg"));
  Start();
  const std::vector<std::string> expected = {SrcPath + "/a.jpg", SrcPath + "/b.jpg", SrcPath + "/d.jpg",
                                             SrcPath + "/e.jpg", SrcPath + "/f.jpg", SrcPath + "/g.jpg",
                                             SrcPath + "/h.jpg"};
  EXPECT_EQ(SourceEntries(), expected);
  const std::vector<std::string> captions = Captions(form_->Open1);
  ASSERT_EQ(captions.size(), 7u);
  EXPECT_EQ(captions[0], " 1.  a.jpg");
  EXPECT_EQ(captions[2], " 3.  d.jpg");
  EXPECT_EQ(captions[6], " 7.  h.jpg");
  // Only the first entry is ticked, and it is the one shown.
  EXPECT_EQ(CheckedItems(form_->Open1), std::vector<int>{1});
  EXPECT_EQ(SourceFileName, SrcPath + "/a.jpg");
  EXPECT_EQ(FileIO::SourceIndex, 1);
  // The key of the missing entry is deleted from the file during the read itself.
  EXPECT_FALSE(Settings().ValueExists("Files", "Source_3"));

  // Saved in the new numbering, no key is left above the count, so no file is listed twice later.
  FileIO::SaveSettings();
  // After the save, d.jpg sits in key 3 and h.jpg in key 7.
  EXPECT_EQ(Settings().ReadString("Files", "Source_3", ""), SrcPath + "/d.jpg");
  EXPECT_EQ(Settings().ReadString("Files", "Source_7", ""), SrcPath + "/h.jpg");
  EXPECT_FALSE(Settings().ValueExists("Files", "Source_8"));
  // A second start gives the same seven entries, so nothing was read twice from a stray key.
  Start();
  EXPECT_EQ(SourceEntries(), expected);
}

TEST_F(SettingsTest, NinthPictureBecomesEntryOneAndTheEighthFallsOff) {
  // With eight sources the list is full, so the next new picture pushes one out.
  WriteSettings(SourceKeys(8));
  Start();
  std::vector<TObject*> chosen;
  // Records each menu item that the history change sends as the chosen source.
  FileIO::OnSourceChange = [&chosen](TObject* sender) { chosen.push_back(sender); };
  const std::string ninth = Picture(SrcPath, "i.jpg");
  FileIO::AddSourceToHistory(ninth);

  // The count stays at eight: i.jpg is put first and h.jpg, the eighth, falls off.
  EXPECT_EQ(FileIO::SourceCount, 8);
  EXPECT_EQ(FileIO::SourceFiles[1], ninth);
  EXPECT_EQ(FileIO::SourceFiles[2], SrcPath + "/a.jpg");
  EXPECT_EQ(FileIO::SourceFiles[8], SrcPath + "/g.jpg");
  const std::vector<std::string> captions = Captions(form_->Open1);
  ASSERT_EQ(captions.size(), 8u);
  EXPECT_EQ(captions[0], " 1.  i.jpg");
  EXPECT_EQ(captions[7], " 8.  g.jpg");
  EXPECT_EQ(Settings().ReadString("Files", "Source_1", ""), ninth);
  EXPECT_EQ(Settings().ReadString("Files", "Source_8", ""), SrcPath + "/g.jpg");
  EXPECT_EQ(SourceFileName, ninth);
  ASSERT_EQ(chosen.size(), 1u);
  // The handler is called once, with the first menu item, the one for the new picture.
  EXPECT_EQ(chosen[0], form_->Open1->Items[0]);

  // A picture that is listed already is chosen, not added.
  chosen.clear();
  FileIO::AddSourceToHistory(SrcPath + "/c.jpg");
  EXPECT_EQ(FileIO::SourceCount, 8);
  // c.jpg keeps its place: the list now runs i, a, b, c, so c is entry 4.
  EXPECT_EQ(FileIO::SourceFiles[4], SrcPath + "/c.jpg");
  ASSERT_EQ(chosen.size(), 1u);
  // Items is zero-based, so entry 4 is Items[3].
  EXPECT_EQ(chosen[0], form_->Open1->Items[3]);
}

TEST_F(SettingsTest, FirstStartKeepsItsSourceSoAKilledFirstRunStartsAgainWithoutComplaint) {
  // No settings file exists yet, so this is a first start.
  Start();
  const std::string backup = FileIO::BackupPictureFile();
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{backup});
  // The backup picture is written to the file during the start, not only at exit.
  EXPECT_EQ(Settings().ReadString("Files", "Source_1", ""), backup);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();

  // The first run ends without SaveSettings (killed); the next start finds its source.
  Start();
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{backup});
  EXPECT_EQ(ErrorDialogs(), 0);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

TEST_F(SettingsTest, BackupPictureStandsInUntilTheFirstPictureIsOpened) {
  WriteSettings("[Files]\r\nSource_1=" + SrcPath + "/gone.jpg\r\n");
  Start();
  // The folder name ends in the effective user id, so each user of the machine gets a folder of
  // their own.
  const std::string backup = TmpPath + "/vantrell-zel-" + std::to_string(geteuid()) + "/VantrellZel_Backup_Picture.jpg";
  EXPECT_EQ(FileIO::BackupPictureFile(), backup);
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{backup});
  EXPECT_TRUE(IsPicture(backup));
  EXPECT_EQ(Captions(form_->Open1), std::vector<std::string>{" 1.  VantrellZel_Backup_Picture.jpg"});
  // At least one error dialog, because the only stored source was missing.
  EXPECT_GE(ErrorDialogs(), 1);

  const std::string opened = Picture(SrcPath, "new.jpg");
  FileIO::AddSourceToHistory(opened);
  // Opening a real picture replaces the backup picture instead of adding to it.
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{opened});
  EXPECT_EQ(Captions(form_->Open1), std::vector<std::string>{" 1.  new.jpg"});
  EXPECT_EQ(Settings().ReadString("Files", "Source_1", ""), opened);
  // No second key is left in the file, so the backup picture does not come back on the next start.
  EXPECT_FALSE(Settings().ValueExists("Files", "Source_2"));
}

// The temporary folder is shared by the users of the machine: what another user left there under
// the backup picture's name is neither offered as a source nor in the way of this user's picture,
// which is kept in the program's own folder that no one else may enter.
struct SharedTempCase {
  const char* name;
  // Selects whether a folder or another user's picture takes the backup picture's name in the
  // shared temporary folder.
  bool folderInTheWay;  // else another user's picture
};
class BackupPictureInSharedTemp : public SettingsTest, public ::testing::WithParamInterface<SharedTempCase> {};

TEST_P(BackupPictureInSharedTemp, IsKeptInTheProgramsOwnTemporaryFolder) {
  const std::string shared = TmpPath + "/VantrellZel_Backup_Picture.jpg";
  if (GetParam().folderInTheWay) ASSERT_TRUE(ForceDirectories(shared));
  else Picture(TmpPath, "VantrellZel_Backup_Picture.jpg", Color32(1, 2, 3));
  // There are no bytes to compare when a folder is in the way.
  const std::string othersBytes = GetParam().folderInTheWay ? "" : TestSupport::ReadRaw(shared);
  // The only stored source is missing, which forces the backup picture to be used.
  WriteSettings("[Files]\r\nSource_1=" + SrcPath + "/gone.jpg\r\n");
  Start();

  const std::string own = TmpPath + "/vantrell-zel-" + std::to_string(geteuid());
  const std::string backup = own + "/VantrellZel_Backup_Picture.jpg";
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{backup});
  EXPECT_EQ(SourceFileName, backup);
  EXPECT_TRUE(IsPicture(backup));
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  // Only the owner may read, write or enter the program's folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Another user's file is left alone.
  if (GetParam().folderInTheWay) EXPECT_TRUE(DirectoryExists(shared));
  else EXPECT_EQ(TestSupport::ReadRaw(shared), othersBytes);

  // The first picture opened drops the backup picture from the list and the settings.
  const std::string opened = Picture(SrcPath, "new.jpg");
  // The same replacement as in the plain case happens here too, from the program's own folder.
  FileIO::AddSourceToHistory(opened);
  EXPECT_EQ(SourceEntries(), std::vector<std::string>{opened});
  EXPECT_EQ(Settings().ReadString("Files", "Source_1", ""), opened);
  EXPECT_FALSE(Settings().ValueExists("Files", "Source_2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupPictureInSharedTemp,
                         ::testing::Values(SharedTempCase{"AnotherUsersPicture", false},
                                           SharedTempCase{"AFolderInTheWay", true}),
                         TestSupport::NameBy<&SharedTempCase::name>());

TEST_F(SettingsTest, ChosenSourceMovesToTopAfterActivation) {
  WriteSettings(SourceKeys(4));
  Start();
  // Chooses c.jpg, the third entry, as if the user had picked it.
  FileIO::SourceIndex = 3;
  SourceFileName = FileIO::SourceFiles[3];
  // Both calls use the same choice; only FormActivated differs between them.
  FileIO::MoveSourceToTop();  // before the first activation nothing moves
  EXPECT_EQ(FileIO::SourceFiles[1], SrcPath + "/a.jpg");

  form_->FormActivated = true;
  // c.jpg moves to the top; a.jpg and b.jpg move down one place, and d.jpg stays fourth.
  FileIO::MoveSourceToTop();
  const std::vector<std::string> expected = {SrcPath + "/c.jpg", SrcPath + "/a.jpg", SrcPath + "/b.jpg",
                                             SrcPath + "/d.jpg"};
  EXPECT_EQ(SourceEntries(), expected);
  EXPECT_EQ(Captions(form_->Open1)[0], " 1.  c.jpg");
  EXPECT_EQ(Captions(form_->Open1)[1], " 2.  a.jpg");
  EXPECT_EQ(CheckedItems(form_->Open1), std::vector<int>{1});
  // The choice moves with the entry, from index 3 to index 1.
  EXPECT_EQ(FileIO::SourceIndex, 1);
}

struct ViewCase {
  const char* stored;
  bool colour, mask, lib;
};
class WindowViewsTest : public SettingsTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(WindowViewsTest, DigitsShowThePagesAndTheMenuFollows) {
  const ViewCase& c = GetParam();
  // Each digit stands for one page in this order: colour, mask, library.
  WriteSettings(std::string("[Settings]\r\nWindows=") + c.stored + "\r\n");
  Start();
  EXPECT_EQ(form_->TabColour->TabVisible(), c.colour);
  EXPECT_EQ(form_->TabMask->TabVisible(), c.mask);
  EXPECT_EQ(form_->TabLib->TabVisible(), c.lib);
  EXPECT_EQ(form_->Colourtuning1->Checked, c.colour);
  EXPECT_EQ(form_->Smart1->Checked, c.mask);
  EXPECT_EQ(form_->Librarymgt1->Checked, c.lib);

  // A View click stores three digits whatever was read.
  form_->Smart1->SetChecked(!form_->Smart1->Checked);
  FileIO::StoreWindowViews();
  // Exactly three digits are stored, even when "1" or "100000" was read.
  ASSERT_EQ(FileIO::WindowViews.size(), 3u);
  // For example, "011" shows the mask page; after the flip the middle digit is '0'.
  EXPECT_EQ(FileIO::WindowViews[1], c.mask ? '0' : '1');
  EXPECT_EQ(form_->TabMask->TabVisible(), !c.mask);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowViewsTest,
                         ::testing::Values(ViewCase{"1", true, false, false}, ViewCase{"100", true, false, false},
                                           ViewCase{"100000", true, false, false},
                                           ViewCase{"011", false, true, true}, ViewCase{"12", true, false, false},
                                           ViewCase{"101", true, false, true}),
    [](const auto& info) { return std::string("Stored_") + info.param.stored; });

TEST_F(SettingsTest, EmptyFoldersGetTheirDefaultFiles) {
  // The start count is above 1, so the folders are being refilled after the user emptied them, not
  // filled for a first run.
  WriteSettings("[Settings]\r\nStarts=4\r\n");  // not a first start: the user emptied the folders
  Start();

  EXPECT_TRUE(IsPicture(MskPath + "/a_Circle.jpg"));
  // The default circle is the only mask, and it is entry 1 of the 1-based list.
  EXPECT_EQ(FileIO::MaskCount, 1);
  EXPECT_EQ(FileIO::MaskFiles[1], "a_Circle.jpg");
  EXPECT_EQ(form_->MskCombo->Items(), std::vector<std::string>{"a_Circle"});
  EXPECT_EQ(form_->MskCombo->ItemIndex(), 0);

  EXPECT_TRUE(IsPicture(TxtPath + "/t_Canvas.jpg"));
  EXPECT_EQ(FileIO::TextureCount, 1);
  EXPECT_EQ(form_->TxtCombo->Items(), std::vector<std::string>{"t_Canvas"});
  EXPECT_EQ(form_->TxtCombo->ItemIndex(), 0);

  EXPECT_TRUE(FileExists(LanguageFiles::UserLanguageFolder() + "/Default.lan"));
  EXPECT_EQ(FileLists::LanguageFiles[0], "Default.lan");
  EXPECT_EQ(form_->LanguageCombo->Items(), std::vector<std::string>{"Default"});
  EXPECT_EQ(form_->LanguageCombo->ItemIndex(), 0);

  // Sources, masks and textures were missing; libraries and languages are filled without a word.
  EXPECT_EQ(ErrorDialogs(), 3);

  EXPECT_TRUE(FileExists(PrjPath + "/DefaultZel.mpr"));
  EXPECT_EQ(FileIO::ProjectIndex, 1);
  EXPECT_EQ(Captions(form_->OpenProject1), std::vector<std::string>{" 1.  DefaultZel"});
  // The last dialog names the missing project. The text must match exactly, including the trailing
  // spaces.
  EXPECT_EQ(recorder_->Messages.back().text, Interactive(113) + "   ");
}

TEST_F(SettingsTest, EmergencyLibraryIsAUsableLibrary) {
  // The two colours differ clearly in brightness, so the tile order can be checked.
  Picture(TxtPath, "t_Paper.jpg", Color32(200, 190, 170));
  Picture(TxtPath, "t_Slate.jpg", Color32(60, 70, 80));
  Start();
  EXPECT_EQ(LibraryListCount, 1);
  EXPECT_EQ(LibraryName, "EmergencyLib.lst");
  EXPECT_EQ(form_->OpenLibCombo->Items(), std::vector<std::string>{"EmergencyLib"});
  TStringList list;
  ASSERT_TRUE(list.LoadFromFile(LibPath + "/EmergencyLib.lst"));
  // The list holds full paths in name order: Paper, then Slate.
  EXPECT_EQ(list.Lines, (std::vector<std::string>{TxtPath + "/t_Paper.jpg", TxtPath + "/t_Slate.jpg"}));
  EXPECT_TRUE(FileExists(LibPath + "/EmergencyLib.dat"));
  EXPECT_TRUE(IsPicture(LibPath + "/EmergencyLib.jpg"));

  // Loaded afresh, as the program start does, it gives two tiles with their own colours.
  LibraryIO::TileCount = 0;
  ASSERT_TRUE(LibraryIO::LibraryInit());
  ASSERT_TRUE(LibraryIO::LoadLibraryData());
  ASSERT_EQ(LibraryIO::TileCount, 2);
  // The first index is the tile: tile 1 is Paper with red 200, tile 2 is Slate with blue 80.
  EXPECT_EQ(LibraryIO::TileR[1][2][2], 200);
  EXPECT_EQ(LibraryIO::TileB[2][2][2], 80);
  EXPECT_EQ(LibraryIO::TileOrder[1], 2);  // the darker tile first
}

TEST_F(SettingsTest, StoredLibraryComesFirst) {
  // The mixed case of the names tests that sorting ignores case: Alps, beach, City.
  for (const char* name : {"Alps.lst", "beach.lst", "City.lst"}) ASSERT_TRUE(WriteFileAtomic(LibPath + "/" + name, ""));
  struct Case {
    const char* stored;
    std::vector<std::string> order;
  };
  // The stored library comes first and the rest keep name order. A stored name with no file gives
  // plain name order.
  const Case cases[] = {{"City.lst", {"City", "beach", "Alps"}},
                        {"beach.lst", {"beach", "Alps", "City"}},
                        {"Gone.lst", {"Alps", "beach", "City"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteSettings(std::string("[Files]\r\nLibrary=") + c.stored + "\r\n");
    Start();
    EXPECT_EQ(form_->LibOneCombo->Items(), c.order);
    EXPECT_EQ(form_->LibTwoCombo->Items(), c.order);
    EXPECT_EQ(form_->OpenLibCombo->Items(), c.order);
    EXPECT_EQ(form_->LibOneCombo->ItemIndex(), 0);
    // The second combo starts on the second library, so the two library choices differ.
    EXPECT_EQ(form_->LibTwoCombo->ItemIndex(), 1);
    EXPECT_EQ(form_->OpenLibCombo->ItemIndex(), 0);
    EXPECT_EQ(LibraryName, c.order[0] + ".lst");
  }
  // Without a stored library the first one is stored at once.
  WriteSettings("[Settings]\r\nStarts=1\r\n");
  Start();
  // The first library in name order is written to the file at once, not only at exit.
  EXPECT_EQ(Settings().ReadString("Files", "Library", ""), "Alps.lst");
  // LibraryListIndex is 1-based here: 2 picks beach.lst, the second in the order Alps, beach,
  // City.
  LibraryListIndex = 2;
  FileIO::SaveSettings();
  EXPECT_EQ(Settings().ReadString("Files", "Library", ""), "beach.lst");
}

TEST_F(SettingsTest, ScansSortByNameAndMatchExtensionsWithoutRegardToCase) {
  // Mask names must start with a_ or b_ and end in .jpg, or start with o32_ and end in .png or
  // .bmp. c_other, o32_wrong and readme.txt fail these patterns.
  for (const char* name : {"b_Zed.jpg", "A_round.JPG", "o32_star.PNG", "a_apple.jpg", "O32_x.bmp", "c_other.jpg",
                           "o32_wrong.jpg", "readme.txt"})
    Picture(MskPath, name);
  // c.png is skipped, so textures here are only .jpg files.
  for (const char* name : {"b.JPG", "A.jpg", "c.png"}) Picture(TxtPath, name);
  for (const char* name : {"zeta.mpr", "Alpha.MPR", "defaultzel.mpr"}) ASSERT_TRUE(WriteFileAtomic(PrjPath + "/" + name, ""));
  ForceDirectories(LanPath);
  for (const char* name : {"English.LAN", "deutsch.lan", "Francais.lan"})
    ASSERT_TRUE(WriteFileAtomic(LanPath + "/" + name, "[interface]\r\n"));
  // The stored name and the file English.LAN differ in case and still match.
  WriteSettings("[Settings]\r\nLanguage=English\r\n");
  Start();

  EXPECT_EQ(std::vector<std::string>(FileIO::MaskFiles.begin() + 1, FileIO::MaskFiles.begin() + 1 + FileIO::MaskCount),
            (std::vector<std::string>{"a_apple.jpg", "A_round.JPG", "b_Zed.jpg", "o32_star.PNG", "O32_x.bmp"}));
  EXPECT_EQ(form_->MskCombo->Items(), (std::vector<std::string>{"a_apple", "A_round", "b_Zed", "o32_star", "O32_x"}));
  EXPECT_EQ(form_->TxtCombo->Items(), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(Captions(form_->OpenProject1),
            (std::vector<std::string>{" 1.  Alpha", " 2.  defaultzel", " 3.  zeta"}));
  // defaultzel, the second project in the list, is the one chosen.
  EXPECT_EQ(FileIO::ProjectIndex, 2);
  EXPECT_EQ(CheckedItems(form_->OpenProject1), std::vector<int>{2});
  EXPECT_EQ(form_->LanguageCombo->Items(), (std::vector<std::string>{"deutsch", "English", "Francais"}));
  // The combo index is zero-based, so English in the middle is 1.
  EXPECT_EQ(form_->LanguageCombo->ItemIndex(), 1);
  EXPECT_EQ(FileLists::LanguageIndex, 1);
  // Only the recent sources were empty.
  EXPECT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(ErrorDialogs(), 1);
  // The mask and texture folders were not empty, so no default files were added to them.
  EXPECT_FALSE(FileExists(MskPath + "/a_Circle.jpg"));
  EXPECT_FALSE(FileExists(TxtPath + "/t_Canvas.jpg"));
}

TEST_F(SettingsTest, OneMaskOfTheFirstPatternIsListedOnce) {
  // The only mask matches the o32_ pattern and not the a_ pattern.
  Picture(MskPath, "o32_only.png");
  WriteSettings("[Settings]\r\nStarts=1\r\n");
  Start();
  // Matched once, not once per pattern, and the default circle is not written.
  EXPECT_EQ(FileIO::MaskCount, 1);
  EXPECT_EQ(form_->MskCombo->Items(), std::vector<std::string>{"o32_only"});
  EXPECT_FALSE(FileExists(MskPath + "/a_Circle.jpg"));
}

TEST(Artwork, PicturesAreReadByName) {
  // Every named resource must load and be at least 64 pixels on each side.
  for (const std::string& name : Artwork::ResourceNames()) {
    TBitmap32 picture;
    ASSERT_TRUE(Artwork::LoadResourcePicture(name, picture)) << name;
    EXPECT_GE(picture.Width(), 64) << name;
    EXPECT_GE(picture.Height(), 64) << name;
  }
  TBitmap32 mask;
  ASSERT_TRUE(Artwork::LoadResourcePicture("amask", mask));
  // The tile shows where the mask is white: inside the disc, not in the corners.
  EXPECT_EQ(mask.Pixel(mask.Width() / 2, mask.Height() / 2), clWhite32);
  EXPECT_EQ(mask.Pixel(0, 0), clBlack32);
  TBitmap32 untouched(3, 3, clWhite32);
  // An unknown name fails and leaves the given bitmap at its 3 by 3 size.
  EXPECT_FALSE(Artwork::LoadResourcePicture("Splash", untouched));
  EXPECT_EQ(untouched.Width(), 3);
}

}  // namespace
