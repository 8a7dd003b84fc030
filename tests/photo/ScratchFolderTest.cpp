// The photo program's start and the places it reads its source from: the backup picture is kept and
// shown from a folder that no one else can reach, whatever stands in the shared temporary folder or
// when that cannot be used at all; a recent source that is no picture (a pipe, a link to a device) is
// named to the user and the next picture is shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Texts.h"
#include "photo/FileIO.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/ScratchFolderCases.h"
#include "tests/support/TestSupport.h"

namespace {

using PhotoScratchFolder = TestSupport::ScratchStartFixture<PhotoProgram>;

TEST_P(PhotoScratchFolder, TheBackupPictureIsShownFromAFolderOfOurOwn) {
  ASSERT_NO_FATAL_FAILURE(StartInTheCase("vantrell-zel", "VantrellZel_Backup_Picture.jpg"));
  if (IsSkipped()) return;
  ExpectTheBackupPictureShown(FileIO::BackupPictureFile(),
                              Interactive(110) + "   \r" + Interactive(111) + "   \r" + Interactive(112) + "   ");
  scene_->ExpectGuardedUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotoScratchFolder, ::testing::ValuesIn(TestSupport::ScratchCases()),
                         TestSupport::NameBy<&TestSupport::ScratchCase::name>());

// A recent source that is no picture file: opening it must not block, and the start goes on to the
// next source, or to the backup picture when none is left.
struct UnreadableCase {
  const char* name;
  std::string (*make)(const std::string& folder);  // makes the source in folder, answers its path
  bool nextPicture;                                // a readable picture follows it in the list
};

std::string MakePipe(const std::string& folder) {
  const std::string pipe = folder + "/pipe.jpg";
  EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  return pipe;
}

std::string MakeLinkToZeros(const std::string& folder) {
  const std::string link = folder + "/zeros.jpg";
  EXPECT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  return link;
}

class PhotoUnreadableRecentSource : public PhotoWindowFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(PhotoUnreadableRecentSource, IsNamedAndTheNextPictureIsShown) {
  ASSERT_NO_FATAL_FAILURE(FirstStartThenReboot());
  ASSERT_TRUE(ForceDirectories(home_ / "src"));
  const std::string bad = GetParam().make(home_ / "src");
  std::string files = "[Files]\r\nSource_1=" + bad + "\r\n";
  std::string next;
  if (GetParam().nextPicture) {
    next = TestSupport::WriteUniformPng(home_ / "src/next.png", 64, 48, Color32(20, 140, 60));
    files += "Source_2=" + next + "\r\n";
  }
  WriteSettings("[Settings]\r\nStarts=1\r\n" + files);
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);

  const std::string shown = next.empty() ? FileIO::BackupPictureFile() : next;
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_EQ(SourceFileName, shown);
  ASSERT_FALSE(SourceBitmap.Empty());
  if (!next.empty()) {
    EXPECT_EQ(SourceBitmap.Pixel(32, 24) & 0xFFFFFF, Color32(20, 140, 60) & 0xFFFFFF);
  }
  // The picture shown comes first; the unreadable one stays listed after it.
  EXPECT_EQ(SourceEntries(), (std::vector<std::string>{shown, bad}));
  EXPECT_EQ(Captions(form_->Open1),
            (std::vector<std::string>{" 1.  " + ExtractFileName(shown), " 2.  " + ExtractFileName(bad)}));
  EXPECT_TRUE(form_->Open1->Items[0]->Checked);
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  EXPECT_EQ(recorder_->LastText(), "The picture could not be read:   \r" + bad + "   ");
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtWarning);
}

INSTANTIATE_TEST_SUITE_P(Sources, PhotoUnreadableRecentSource,
                         ::testing::Values(UnreadableCase{"PipeBeforeAPicture", MakePipe, true},
                                           UnreadableCase{"LinkToDevZeroBeforeAPicture", MakeLinkToZeros, true},
                                           UnreadableCase{"PipeAlone", MakePipe, false}),
                         TestSupport::NameBy<&UnreadableCase::name>());

}  // namespace
