// The video program's scratch files (the backup picture, a movie's first frame, the test run's
// frames) are kept in a folder that no one else can reach, whatever stands in the shared temporary
// folder or when that cannot be used at all: the start shows the backup picture, a movie opens and a
// test run works, and nothing another user put in place is written or shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/ScratchFolderCases.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"

namespace {

using VideoScratchFolder = TestSupport::ScratchStartFixture<VideoProgram>;

TEST_P(VideoScratchFolder, TheStartAMovieAndATestRunWorkFromAFolderOfOurOwn) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  ASSERT_NO_FATAL_FAILURE(StartInTheCase("vantrell-video", "VantrellPro_Emergency_Picture.jpg"));
  if (IsSkipped()) return;
  form_->FormActivate();
  ASSERT_NO_FATAL_FAILURE(ExpectTheBackupPictureShown(
      FileIO::BackupPictureFile(), Interactive(347) + "\r\n" + Interactive(349) + "\r\n" + Interactive(350)));
  const std::string own = ExtractFileDir(SourceFileName);

  // A movie opens; its first frame is kept beside the backup picture and becomes the source.
  recorder_->Messages.clear();
  ASSERT_NO_FATAL_FAILURE(OpenMovieInWindow(*form_, *recorder_, movie, 50));
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(SourceFileName, own + "/First_Movie_Frame.jpg");
  ASSERT_NO_FATAL_FAILURE(TestSupport::ExpectScratchFile(*scene_, SourceFileName));
  EXPECT_EQ(SourceBitmap.Width(), 320);

  // A test run of the fly-in writes its frames there too.
  EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
  for (int32_t t = 1; t <= 5; ++t)
    LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(home_ / ("tile" + std::to_string(t) + ".png"), 32,
                                                                   32, Color32(uint8_t(40 * t), 90, 160));
  form_->SetOutputSize(64, 48);
  form_->AmountBar->SetPosition(4);
  form_->StartMosaic(form_->StartBtn);
  ASSERT_TRUE(form_->MosaicReady);
  form_->SWTestRun->SetOn(true);
  form_->VidBar->SetPosition(3);
  form_->CreateAnimation(form_->AnimationBtn);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(Animations::TestFramesFolder(), own + "/frames");
  TBitmap32 first;
  EXPECT_TRUE(Pictures::LoadPicture(own + "/frames/w_frame_0000.jpg", first));

  scene_->ExpectGuardedUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoScratchFolder, ::testing::ValuesIn(TestSupport::ScratchCases()),
                         TestSupport::NameBy<&TestSupport::ScratchCase::name>());

}  // namespace
