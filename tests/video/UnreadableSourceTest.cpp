// A recent source that exists but is no readable picture: the start names it and shows the backup
// picture instead. When no folder can even hold the backup picture, "Create mosaic" refuses with the
// same message instead of reporting a mosaic of nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

struct SourceCase {
  const char* name;
  // Makes the source in folder and answers its path.
  std::string (*make)(const std::string& folder);
};

class VideoUnreadableSource : public ::testing::TestWithParam<SourceCase> {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
  }
  void TearDown() override {
    VideoOutput::FreeComponents();
    VideoInput::FreeComponents();
    form_.reset();
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }

  // Starts the window with the settings naming the unreadable source made by the row; answers its path.
  std::string StartWithTheSource() {
    ForceDirectories(home_ / "src");
    const std::string source = GetParam().make(home_ / "src");
    const std::string settings = home_ / ".local/share/Orv/Vantrell Zel/Settings/VantrellVideo.ini";
    ForceDirectories(ExtractFileDir(settings));
    TestSupport::WriteRaw(settings, "[Settings]\r\nStarts=3\r\n[Files]\r\nSource_1=" + source + "\r\n");

    form_ = std::make_unique<TForm1>();
    InstallVideoForm(form_.get());
    form_->StartFolder = home_ / "app";
    form_->FormCreate();
    return source;
  }
  // The start told the user once that source could not be read.
  void ExpectNamedOnce(const std::string& source) const {
    int told = 0;
    for (const auto& m : recorder_->Messages)
      if (m.text == Message(source) && m.type == TMsgDlgType::mtWarning) ++told;
    EXPECT_EQ(told, 1) << recorder_->LastText();
  }
  static std::string Message(const std::string& source) {
    return "The picture could not be read:   \r" + source + "   ";
  }

  TestSupport::TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm1> form_;
};

TEST_P(VideoUnreadableSource, TheStartNamesThePictureAndShowsTheBackupPicture) {
  const std::string source = StartWithTheSource();
  ASSERT_TRUE(form_->FormReady);
  ExpectNamedOnce(source);
  const std::string backup = FileIO::BackupPictureFile();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(SourceFileName, backup);
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_FALSE(SourceBitmap.Empty());
  // The unreadable source stays listed after the picture shown.
  ASSERT_EQ(FileIO::SourceCount, 2);
  EXPECT_EQ(FileIO::SourceFiles[1], backup);
  EXPECT_EQ(FileIO::SourceFiles[2], source);
}

TEST_P(VideoUnreadableSource, WithNoFolderForTheBackupPictureNoMosaicIsMadeOfIt) {
  // Neither the temporary folder nor the user's runtime or cache folder can hold the backup picture.
  TestSupport::WriteRaw(home_ / "afile", "a file where folders would be");
  TestSupport::ScopedEnv tmp("TMPDIR", home_ / "afile/tmp");
  TestSupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  TestSupport::ScopedEnv cache("XDG_CACHE_HOME", home_ / "afile/cache");
  const std::string source = StartWithTheSource();
  ASSERT_TRUE(form_->FormReady);
  EXPECT_EQ(SourceFileName, source);
  EXPECT_FALSE(form_->SourceLoaded);
  ExpectNamedOnce(source);
  ASSERT_EQ(FileIO::SourceCount, 1);
  const std::string message = Message(source);

  recorder_->Messages.clear();
  form_->StartBtn->Click();
  EXPECT_FALSE(form_->MosaicReady);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), message);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VideoUnreadableSource,
    ::testing::Values(SourceCase{"EmptyFile",
                                 [](const std::string& folder) {
                                   TestSupport::WriteRaw(folder + "/empty.jpg", "");
                                   return folder + "/empty.jpg";
                                 }},
                      SourceCase{"Text",
                                 [](const std::string& folder) {
                                   TestSupport::WriteRaw(folder + "/notes.png", "not a picture at all\r\n");
                                   return folder + "/notes.png";
                                 }},
                      SourceCase{"Device", [](const std::string&) { return std::string("/dev/null"); }},
                      SourceCase{"Pipe",
                                 [](const std::string& folder) {
                                   const std::string pipe = folder + "/pipe.jpg";
                                   EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                                   return pipe;
                                 }}),
    TestSupport::NameBy<&SourceCase::name>());

}  // namespace
