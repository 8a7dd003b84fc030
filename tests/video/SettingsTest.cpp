// The video program's settings file, its 60-slot projects with the default project, the camera-path
// menu and the four Windows menu views.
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
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/ProgramState.h"
#include "video_engine/VideoFormBase.h"

namespace {

// Loads the file through a string list and returns its lines joined with CRLF, as the log test
// shows ("one\r\ntwo\r\n"). A failed load is recorded as a test failure naming the path, so a
// comparison of two reads cannot pass silently on a missing file.
std::string ReadAll(const std::string& path) {
  TStringList list;
  EXPECT_TRUE(list.LoadFromFile(path)) << path;
  return list.Text();
}

// Every test begins in the home folder that VideoHomeFixture prepares, with a fresh TVideoFormBase
// installed as the video form. No settings file is written here, so Start() on its own behaves as
// a first start.
class VideoSettings : public VideoHomeFixture {
 protected:
  void SetUp() override {
    VideoHomeFixture::SetUp();
    // Indexes 0 to 600 all hold empty texts until a language file is read. A message shown before
    // then, such as the missing-project error, must therefore get its words some other way.
    InteractiveTexts.assign(601, "");
    // A library, so that the start does not warn about an empty library folder.
    TestSupport::WriteRaw(LibPath + "/Tiles.lst", "");
    NewForm();
  }
  // The base teardown runs while the form is still installed. Afterwards the installed pointer is
  // cleared, so nothing keeps pointing at form_ once the fixture destroys it.
  void TearDown() override {
    VideoHomeFixture::TearDown();
    InstallVideoForm(nullptr);
  }
  // Each call gives a window that holds only its controls' built-in values. A later ReadSettings
  // or LoadProject then shows exactly what the files carry.
  void NewForm() {
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
  }
  // One program start as far as the settings go: a fresh window, the settings, the default project.
  void Start() {
    NewForm();
    ASSERT_TRUE(FileIO::ReadSettings());
    // The tests below treat 2 as "load the default project" and 1 as "load the project at
    // ProjectIndex", as LoadListed does.
    FileIO::LoadProject(2);
  }
  std::string DefaultProject() const { return PrjPath + "/DefaultVideo.mpr"; }
  // Writes only the listed VarN keys, so every other slot is missing from the file. For example,
  // {{36, 1}} gives "[Project]\r\nVar36=1\r\n".
  void WriteProject(const std::string& name, const std::vector<std::pair<int, int>>& values) {
    std::string text = "[Project]\r\n";
    for (auto [slot, value] : values) text += Format("Var%d=%d\r\n", slot, value);
    TestSupport::WriteRaw(PrjPath + "/" + name, text);
  }
  // Lists the projects again and loads the one called name.
  void LoadListed(const std::string& name) {
    // ProjectFiles is searched from 1 to ProjectCount after a fresh scan. An index of 0 means the
    // name was not found, and the assert then stops the test before LoadProject(1) can run on it.
    FileIO::ScanProjects();
    FileIO::ProjectIndex = 0;
    for (int32_t k = 1; k <= FileIO::ProjectCount; ++k)
      if (FileIO::ProjectFiles[size_t(k)] == name) FileIO::ProjectIndex = k;
    ASSERT_GT(FileIO::ProjectIndex, 0) << name;
    FileIO::LoadProject(1);
  }

  std::unique_ptr<TVideoFormBase> form_;
};

// On the first start the default project is built from a fresh window's controls. The second start
// must leave that file byte for byte the same while the start counter goes on.
TEST_F(VideoSettings, FirstStartWritesTheDefaultProjectFromTheControlsAndLaterStartsKeepIt) {
  ASSERT_FALSE(FileExists(FileIO::SettingsFileName()));
  Start();
  ASSERT_TRUE(FileExists(DefaultProject()));
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();  // a first start is no fault

  TIniFile project(DefaultProject());
  EXPECT_EQ(project.ReadSections(), std::vector<std::string>{"Project"});
  std::vector<std::string> keys;
  for (int k = 1; k <= 60; ++k) keys.push_back(Format("Var%d", k));
  // The section holds exactly Var1 to Var60, in that order, with no other keys.
  EXPECT_EQ(project.ReadSection("Project"), keys);
  const std::pair<int, int> expected[] = {{1, 24}, {4, 4},  {8, 100}, {10, 5},  {27, 1},
                                          {28, 1}, {36, 0}, {38, 4},  {49, 30}, {52, 4}};
  for (auto [slot, value] : expected)
    EXPECT_EQ(project.ReadInteger("Project", Format("Var%d", slot), -1), value) << "Var" << slot;
  // Only the default project is listed, and it is the selected one.
  EXPECT_EQ(FileIO::ProjectCount, 1);
  EXPECT_EQ(FileIO::ProjectIndex, 1);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Starts", -1), 1);

  const std::string before = ReadAll(DefaultProject());
  Start();
  EXPECT_EQ(ReadAll(DefaultProject()), before);
  // Starts holds the count read from the file before this start (1). The file then records this
  // start as well (2).
  EXPECT_EQ(FileIO::Starts, 1);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Starts", -1), 2);
}

// Once a first start has run, a default project that is missing is written again. Exactly one
// error is shown about it, and its text is not empty even though every interactive text still is.
TEST_F(VideoSettings, AMissingDefaultProjectOnALaterStartIsWrittenAndTold) {
  Start();
  DeleteFile(DefaultProject());
  recorder_->Messages.clear();
  Start();
  EXPECT_TRUE(FileExists(DefaultProject()));
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtError);
  EXPECT_FALSE(recorder_->Messages[0].text.empty());  // no language file was read yet
}

// Writing the settings creates their folder when it is absent.
TEST_F(VideoSettings, ASettingsFolderThatIsMissingIsMade) {
  std::filesystem::remove_all(HomPath + "/Settings");
  ASSERT_FALSE(DirectoryExists(HomPath + "/Settings"));
  Start();
  EXPECT_TRUE(FileExists(FileIO::SettingsFileName()));
}

// Each settings key goes to its control. ResizeQuality=9 ends at item 3, and HasTracer in the
// [XML] section switches the log on.
TEST_F(VideoSettings, KeysReachTheControls) {
  ForceDirectories(HomPath + "/Settings");
  TestSupport::WriteRaw(FileIO::SettingsFileName(),
                        "[Settings]\r\nStarts=7\r\nConstantSpeed=1\r\nSmoothPath=1\r\nResizeQuality=9\r\n"
                        "DefaultFrameInterval=120\r\nOpenFolder=1\r\nKeepSensitivity=1\r\nMuteSound=0\r\n"
                        "SaveAtExit=0\r\nUseHighDPI=0\r\nLanguage=Dutch\r\n[XML]\r\nHasTracer=1\r\n");
  int mutes = 0;
  // The handler counts its calls and flips SoundMuted the way a click would. One call with
  // SoundMuted false at the end shows that MuteSound=0 went through this handler exactly once.
  FileIO::OnMuteSound = [&](TObject*) {
    ++mutes;
    form_->SoundMuted = !form_->SoundMuted;
  };
  NewForm();
  ASSERT_TRUE(FileIO::ReadSettings());
  EXPECT_EQ(FileIO::Starts, 7);
  EXPECT_TRUE(form_->CBForce->Checked());
  EXPECT_TRUE(form_->CBSmooth->Checked());
  EXPECT_EQ(form_->ResizeQCombo->ItemIndex(), 3);  // 9 is beyond the list
  EXPECT_EQ(form_->IntervalBar->Position(), 120);
  EXPECT_TRUE(form_->SWAutoOpen->IsOn());
  EXPECT_TRUE(form_->SWKeep->IsOn());
  EXPECT_FALSE(form_->SWExitSave->IsOn());
  EXPECT_FALSE(form_->SWHighDPI->IsOn());
  EXPECT_TRUE(form_->LogEnabled);
  EXPECT_EQ(LanguageIO::LanguageName, "Dutch");
  EXPECT_EQ(mutes, 1);
  EXPECT_FALSE(form_->SoundMuted);
}

// SaveProjectAs takes its file name from the queued dialog answer, and the saved project becomes
// the current one. ProjectIndex counts from 1 while the menu items count from 0, hence the -1.
TEST_F(VideoSettings, AProjectWithTheAdaptiveGridOnReopensWithItOnAndOffSwitchesItOff) {
  Start();
  std::vector<bool> activations;
  // The handler records the switch's state at the moment it is called. A recorded true therefore
  // shows that the switch is set on before the handler runs.
  FileIO::OnActivateSmartGrid = [&](TObject*) { activations.push_back(form_->SWSmart->IsOn()); };
  form_->SWSmart->SetOn(true);
  recorder_->FileAnswers.push_back(PrjPath + "/Smart.mpr");
  ASSERT_TRUE(FileIO::SaveProjectAs());
  EXPECT_EQ(FileIO::ProjectFiles[size_t(FileIO::ProjectIndex)], "Smart.mpr");
  EXPECT_TRUE(form_->OpenProject1->Items[size_t(FileIO::ProjectIndex) - 1]->Checked);

  NewForm();
  FileIO::LoadProject(2);  // the default project: adaptive grid off
  EXPECT_FALSE(form_->SWSmart->IsOn());
  LoadListed("Smart.mpr");
  EXPECT_TRUE(form_->SWSmart->IsOn());
  // The grid is switched on only by the project that holds it on; the default one leaves it alone.
  EXPECT_EQ(activations, (std::vector<bool>{true}));
}

// Slot 36 holds the path smoothing. The same Var36=1 is ignored in the default project but applied
// from any other project.
TEST_F(VideoSettings, OnlyProjectsOtherThanTheDefaultSetThePathSmoothing) {
  Start();
  WriteProject("DefaultVideo.mpr", {{36, 1}});
  WriteProject("Other.mpr", {{36, 1}});
  form_->CBSmooth->SetChecked(false);
  FileIO::LoadProject(2);
  EXPECT_FALSE(form_->CBSmooth->Checked());
  LoadListed("Other.mpr");
  EXPECT_TRUE(form_->CBSmooth->Checked());
}

// Slot 10 is absent from the file, so its value of 17 survives the load and still drives VidBar.
// Slot 1 is present and sets AmountBar to 30.
TEST_F(VideoSettings, AMissingKeyKeepsTheSlotsValue) {
  Start();
  FileIO::ProjectValues[10] = 17;
  FileIO::ProjectValues[1] = 50;
  WriteProject("NoTen.mpr", {{1, 30}});
  LoadListed("NoTen.mpr");
  EXPECT_EQ(FileIO::ProjectValues[10], 17);
  EXPECT_EQ(form_->VidBar->Position(), 17);
  EXPECT_EQ(form_->AmountBar->Position(), 30);
}

// Every out-of-range value, too large or negative, ends on an index inside its combo's list.
// FPSMovie is decided by slot 52 because that slot is applied last.
TEST_F(VideoSettings, ComboIndexesFromAFileStayInsideTheirLists) {
  Start();
  WriteProject("Wild.mpr", {{25, 99}, {38, -7}, {52, 40}, {29, 12}, {27, 8}});
  LoadListed("Wild.mpr");
  EXPECT_EQ(form_->MethodCombo->ItemIndex(), 4);
  EXPECT_EQ(form_->FPSMovie->ItemIndex(), 4);  // slot 52 is applied last
  EXPECT_EQ(form_->CodecCombo->ItemIndex(), 3);
  EXPECT_EQ(form_->VideoTypeCombo->ItemIndex(), 3);
}

// The video-type handler runs while Loading is true and fills the size list. Only after that can
// Var26=1 choose "1366 x 768"; with the list still empty the choice would have nothing to land on.
// The size handler then runs with Loading false, followed by param and smart. Var28=0 selects the
// preset radio button instead of "as original".
TEST_F(VideoSettings, ApplyingAProjectFillsTheSizeListBeforeChoosingFromIt) {
  Start();
  std::vector<std::string> calls;
  FileIO::OnSelectVideoType = [&](TObject*) {
    calls.push_back("type");
    EXPECT_TRUE(form_->Loading);
    form_->VideoSizesCombo->SetItems({"1360 x 768", "1366 x 768", "1600 x 900"});
  };
  FileIO::OnSelectVideoSize = [&](TObject*) {
    calls.push_back("size");
    EXPECT_FALSE(form_->Loading);
  };
  FileIO::OnParamChange = [&](TObject*) { calls.push_back("param"); };
  FileIO::OnActivateSmartGrid = [&](TObject*) { calls.push_back("smart"); };
  WriteProject("Hd.mpr", {{27, 3}, {26, 1}, {28, 0}, {7, 1}});
  LoadListed("Hd.mpr");
  EXPECT_EQ(calls, (std::vector<std::string>{"type", "size", "param", "smart"}));
  EXPECT_EQ(form_->VideoSizesCombo->ItemIndex(), 1);
  EXPECT_FALSE(form_->RBAsOriginal->Checked());
  EXPECT_TRUE(form_->RBPreset->Checked());
}

// The first save stores codec index 1. After the combo moves to index 3, a second save still
// stores 1.
TEST_F(VideoSettings, TheLastCodecAtExitKeepsThePreviousPreference) {
  Start();
  form_->CodecCombo->SetItemIndex(1);
  FileIO::SaveSettings();
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Codec", -1), 1);
  form_->CodecCombo->SetItemIndex(3);
  FileIO::SaveSettings();
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadInteger("Settings", "Codec", -1), 1);
}

TEST_F(VideoSettings, SavedSettingsComeBackOnTheNextStart) {
  Start();
  form_->CBForce->SetChecked(true);
  form_->IntervalBar->SetPosition(77);
  form_->ResizeQCombo->SetItemIndex(2);
  form_->SoundMuted = false;
  FileIO::WindowViews = "0110";
  FileIO::SaveSettings();
  NewForm();
  ASSERT_TRUE(FileIO::ReadSettings());  // the default project would set the resize quality again
  EXPECT_TRUE(form_->CBForce->Checked());
  EXPECT_EQ(form_->IntervalBar->Position(), 77);
  EXPECT_EQ(form_->ResizeQCombo->ItemIndex(), 2);
  EXPECT_FALSE(form_->SoundMuted);
  EXPECT_EQ(FileIO::WindowViews, "0110");
}

// The full disk lasts only while the lambda runs, so room is back as soon as it returns. The
// failed save returns false, shows one warning naming the file and leaves the old file untouched.
TEST_F(VideoSettings, SettingsThatCannotBeSavedAreToldAndTheFileKept) {
  Start();
  const std::string file = FileIO::SettingsFileName(), kept = TestSupport::ReadRaw(file);
  const size_t told = recorder_->Messages.size();
  auto saveOnFullDisk = [] {
    TestSupport::FullDisk full(1);
    return FileIO::SaveSettings();
  };
  EXPECT_FALSE(saveOnFullDisk());
  ASSERT_EQ(recorder_->Messages.size(), told + 1);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtWarning);
  EXPECT_NE(recorder_->LastText().find("could not be saved in " + file), std::string::npos);
  EXPECT_EQ(TestSupport::ReadRaw(file), kept);
  EXPECT_TRUE(FileIO::SaveSettings());  // room again: saved, and nothing more to tell
  EXPECT_EQ(recorder_->Messages.size(), told + 1);
}

// Each row holds the Starts text as found in the file, the value FileIO::Starts reads from it, and
// the text written back after this start.
struct StartsCase {
  const char* name;
  const char* stored;  // the Starts key as found, nullptr: no settings file
  int32_t read;
  const char* written;
};

class StartCounter : public VideoSettings, public ::testing::WithParamInterface<StartsCase> {};

// The count read is written back plus one. The exception is 2147483647, which stays as it is
// instead of wrapping round; negative and non-numeric values are read as 0.
TEST_P(StartCounter, CountsThisStartWithoutWrappingRound) {
  if (GetParam().stored != nullptr)
    TestSupport::WriteRaw(FileIO::SettingsFileName(), std::string("[Settings]\r\nStarts=") + GetParam().stored + "\r\n");
  Start();
  EXPECT_EQ(FileIO::Starts, GetParam().read);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadString("Settings", "Starts", ""), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartCounter,
    ::testing::Values(StartsCase{.name = "FirstStart", .stored = nullptr, .read = 0, .written = "1"},
                      StartsCase{.name = "FortyFirst", .stored = "41", .read = 41, .written = "42"},
                      StartsCase{.name = "Largest", .stored = "2147483647", .read = 2147483647, .written = "2147483647"},
                      StartsCase{.name = "Negative", .stored = "-5", .read = 0, .written = "1"},
                      StartsCase{.name = "NotANumber", .stored = "many", .read = 0, .written = "1"}),
    [](const auto& row) { return std::string(row.param.name); });

// Saving writes the logbook to DeskPath only while LogEnabled is true. When DeskPath is empty,
// nothing is written, and in particular no file appears at the filesystem root.
TEST_F(VideoSettings, TheLogGoesToTheDesktopOnlyWhileItIsOn) {
  Start();
  form_->LogBook->SetLines({"one", "two"});
  FileIO::SaveSettings();
  EXPECT_FALSE(FileExists(DeskPath + "/Logbook.txt"));
  form_->LogEnabled = true;
  ForceDirectories(DeskPath);
  FileIO::SaveSettings();
  EXPECT_EQ(ReadAll(DeskPath + "/Logbook.txt"), "one\r\ntwo\r\n");
  const std::string desk = DeskPath;
  DeskPath = "";
  FileIO::SaveSettings();  // never "/Logbook.txt"
  DeskPath = desk;
  EXPECT_FALSE(FileExists("/Logbook.txt"));
}

// (A first start has no library yet and says nothing of it: this is a later one.)
TEST_F(VideoSettings, AnEmptyLibraryFolderWarnsAndListsNothing) {
  // The library list from SetUp is removed, and Starts=1 makes this a later start.
  DeleteFile(LibPath + "/Tiles.lst");
  ASSERT_TRUE(ForceDirectories(ExtractFileDir(FileIO::SettingsFileName())));
  TestSupport::WriteRaw(FileIO::SettingsFileName(), "[Settings]\r\nStarts=1\r\n");
  Start();
  // (The settings name no source picture either: that is told too.)
  int warned = 0;
  // Only warnings that carry text are counted, and exactly one is expected.
  for (const auto& m : recorder_->Messages)
    if (m.type == TMsgDlgType::mtWarning && !m.text.empty()) ++warned;
  EXPECT_EQ(warned, 1) << recorder_->LastText();
  EXPECT_EQ(LibraryListCount, 0);
}

// Path files are matched by the .pth extension in any letter case, while notes.txt is left out.
// Captions are numbered, " 1.  Pan" before " 2.  Zoom in", with the extension dropped. An
// unnumbered "Other path file..." item comes last, and no item starts checked.
TEST_F(VideoSettings, CameraPathFilesMakeTheMovieMenu) {
  TestSupport::WriteRaw(PrjPath + "/Zoom in.pth", "[Set]\r\n");
  TestSupport::WriteRaw(PrjPath + "/Pan.PTH", "[Set]\r\n");
  TestSupport::WriteRaw(PrjPath + "/notes.txt", "");
  int clicks = 0;
  FileIO::OnManageMoviePaths = [&](TObject*) { ++clicks; };
  Start();
  ASSERT_EQ(FileIO::MoviePathCount, 2);
  std::vector<std::string> captions;
  for (TMenuItem* m : form_->Openmoviepath1->Items) {
    captions.push_back(m->Caption());
    EXPECT_FALSE(m->Checked);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{" 1.  Pan", " 2.  Zoom in", "Other path file..."}));
  // Items[1] is " 2.  Zoom in"; clicking it reaches OnManageMoviePaths once.
  form_->Openmoviepath1->Items[1]->UserClick();
  EXPECT_EQ(clicks, 1);
}

// views holds one character per page, in the order library, colour, mask and movie. stored is what
// StoreWindowViews writes back after the views are applied.
struct ViewsCase {
  const char* name;
  const char* views;
  bool lib, colour, mask, movie;
  const char* stored;
};
class WindowViews : public VideoSettings, public ::testing::WithParamInterface<ViewsCase> {};

// ApplyWindowViews sets each page's visibility together with its menu item's check mark.
// StoreWindowViews then reads them back. A three-digit "100" shows the movie page and stores
// "1001", and an empty string shows all four pages.
TEST_P(WindowViews, PagesAndMenuMarks) {
  const ViewsCase& row = GetParam();
  FileIO::WindowViews = row.views;
  FileIO::ApplyWindowViews();
  EXPECT_EQ(form_->TabLib->TabVisible(), row.lib);
  EXPECT_EQ(form_->TabColour->TabVisible(), row.colour);
  EXPECT_EQ(form_->TabMask->TabVisible(), row.mask);
  EXPECT_EQ(form_->TabMovie->TabVisible(), row.movie);
  EXPECT_EQ(form_->Library2->Checked, row.lib);
  EXPECT_EQ(form_->Colourtuning1->Checked, row.colour);
  EXPECT_EQ(form_->Smartmask1->Checked, row.mask);
  EXPECT_EQ(form_->Movie1->Checked, row.movie);
  FileIO::StoreWindowViews();
  EXPECT_EQ(FileIO::WindowViews, row.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowViews,
    ::testing::Values(
        ViewsCase{"ColourAndMovie", "0101", false, true, false, true, "0101"},
        ViewsCase{"All", "1111", true, true, true, true, "1111"},
        ViewsCase{"DefaultThreeDigitsShowTheMovieTab", "100", true, false, false, true, "1001"},
        ViewsCase{"EmptyShowsAll", "", true, true, true, true, "1111"}),
    [](const auto& row) { return std::string(row.param.name); });

// The temporary folder is shared by the users of the machine: what another user left there under
// the backup picture's name is neither offered as a source nor in the way of this user's picture,
// which is kept in the program's own folder that no one else may enter.
struct SharedTempCase {
  const char* name;
  bool folderInTheWay;  // else another user's picture
};
class BackupPictureInSharedTemp : public VideoSettings, public ::testing::WithParamInterface<SharedTempCase> {};

// Something another user put at the backup picture's name in the shared folder must not stop this
// start. The backup picture is written to a per-user folder instead, and the shared entry stays as
// it was.
TEST_P(BackupPictureInSharedTemp, IsKeptInTheProgramsOwnTemporaryFolder) {
  const std::string shared = TmpPath + "/VantrellPro_Emergency_Picture.jpg";
  if (GetParam().folderInTheWay) ASSERT_TRUE(ForceDirectories(shared));
  else TestSupport::WriteUniformPng(shared, 32, 32, Color32(1, 2, 3));
  // This is left empty in the folder case, where the folder's presence is checked instead of its
  // bytes.
  const std::string othersBytes = GetParam().folderInTheWay ? "" : TestSupport::ReadRaw(shared);
  Start();  // no sources: the backup picture stands in

  // The folder name ends in the effective user id. For example, euid 1000 gives
  // "vantrell-video-1000".
  const std::string own = TmpPath + "/vantrell-video-" + std::to_string(geteuid());
  const std::string backup = own + "/VantrellPro_Emergency_Picture.jpg";
  ASSERT_EQ(FileIO::SourceCount, 1);
  EXPECT_EQ(FileIO::SourceFiles[1], backup);
  EXPECT_EQ(SourceFileName, backup);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(Pictures::ReadPictureSize(backup, w, h));
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  // The 0777 mask keeps only the permission bits, and 0700 allows the owner alone to read, write
  // and enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Another user's file is left alone.
  if (GetParam().folderInTheWay) EXPECT_TRUE(DirectoryExists(shared));
  else EXPECT_EQ(TestSupport::ReadRaw(shared), othersBytes);

  // The first picture opened drops the backup picture from the list and the settings.
  const std::string mine = TestSupport::WriteUniformPng(SrcPath + "/mine.png", 32, 32, Color32(10, 20, 30));
  // The new source replaces the backup picture instead of joining it. The count stays at 1, and
  // the settings file gets Source_1 but no Source_2.
  FileIO::AddSourceToHistory(mine);
  EXPECT_EQ(FileIO::SourceCount, 1);
  EXPECT_EQ(FileIO::SourceFiles[1], mine);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadString("Files", "Source_1", ""), mine);
  EXPECT_FALSE(TIniFile(FileIO::SettingsFileName()).ValueExists("Files", "Source_2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupPictureInSharedTemp,
                         ::testing::Values(SharedTempCase{"AnotherUsersPicture", false},
                                           SharedTempCase{"AFolderInTheWay", true}),
                         TestSupport::NameBy<&SharedTempCase::name>());

// The same replacement without anything in the shared folder. The backup picture exists on disk
// while it is the only source.
TEST_F(VideoSettings, RecentSourcesDropTheBackupPicture) {
  Start();  // no sources: the backup picture stands in
  ASSERT_EQ(FileIO::SourceCount, 1);
  EXPECT_EQ(FileIO::SourceFiles[1], FileIO::BackupPictureFile());
  EXPECT_TRUE(FileExists(FileIO::BackupPictureFile()));
  const std::string mine = TestSupport::WriteUniformPng(SrcPath + "/mine.png", 32, 32, Color32(10, 20, 30));
  FileIO::AddSourceToHistory(mine);
  EXPECT_EQ(FileIO::SourceCount, 1);
  EXPECT_EQ(FileIO::SourceFiles[1], mine);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadString("Files", "Source_1", ""), mine);
}

// The library named in the settings is listed first in all three combos, with the ".lst" extension
// dropped. LibOneCombo selects it at index 0, and LibTwoCombo takes index 1.
TEST_F(VideoSettings, TheStoredLibraryComesFirstInTheThreeLibraryLists) {
  for (const char* name : {"Alps.lst", "beach.lst"}) TestSupport::WriteRaw(LibPath + "/" + name, "");
  TestSupport::WriteRaw(FileIO::SettingsFileName(), "[Files]\r\nLibrary=beach.lst\r\n");
  Start();
  const std::vector<std::string> order = {"beach", "Alps", "Tiles"};
  for (TComboBox* combo : {form_->LibOneCombo, form_->LibTwoCombo, form_->OpenLibCombo})
    EXPECT_EQ(combo->Items(), order) << combo->Name;
  EXPECT_EQ(form_->LibOneCombo->ItemIndex(), 0);
  EXPECT_EQ(form_->LibTwoCombo->ItemIndex(), 1);
  EXPECT_EQ(LibraryName, "beach.lst");
}

// The first start writes Default.lan into the user's language folder and lists only "Default".
// After Nederlands.lan is placed beside the program and named in the settings, the list shows
// both, and the combo and FileLists::LanguageIndex both point to index 1.
TEST_F(VideoSettings, TheLanguageListShowsTheChosenLanguageOrWritesTheDefaultFile) {
  Start();
  EXPECT_TRUE(FileExists(LanguageFiles::UserLanguageFolder() + "/Default.lan"));
  EXPECT_EQ(form_->LanguageCombo->Items(), std::vector<std::string>{"Default"});

  // A language shipped beside the program.
  ASSERT_TRUE(ForceDirectories(LanPath));
  TestSupport::WriteRaw(LanPath + "/Nederlands.lan", "");
  TestSupport::WriteRaw(FileIO::SettingsFileName(), "[Settings]\r\nLanguage=Nederlands\r\n");
  Start();
  EXPECT_EQ(form_->LanguageCombo->Items(), (std::vector<std::string>{"Default", "Nederlands"}));
  EXPECT_EQ(form_->LanguageCombo->ItemIndex(), 1);
  EXPECT_EQ(FileLists::LanguageIndex, 1);
}

}  // namespace
