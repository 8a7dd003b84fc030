// What the video window shows of a run or a source goes with it: the status text of the last run is
// not left standing after a mosaic or a new movie, and File > Open ticks only the source shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoInput.h"

namespace {

class StaleTexts : public ActivatedVideoWindow {
 protected:
  // The recent-source items that File > Open ticks.
  std::vector<std::string> TickedSources() const {
    std::vector<std::string> ticked;
    for (TMenuItem* item : form_->Open1->Items)
      if (item->Checked) ticked.push_back(item->Caption());
    return ticked;
  }
};

// The engines show the time left while they work; a finished mosaic leaves no "Remaining time".
TEST_F(StaleTexts, AFinishedMosaicLeavesNoTimeRemaining) {
  EngineTest::MakeFlatLibrary({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}});
  SourceFileName = TestSupport::WriteUniformPng(home_ / "source.png", 320, 240, Color32(90, 120, 200));
  ASSERT_TRUE(form_->LoadSourcePicture());
  form_->AmountBar->SetPosition(8);
  form_->StartMosaic(form_->StartBtn);
  ASSERT_TRUE(form_->MosaicReady);
  EXPECT_EQ(form_->StatusBar->PanelText(1), "");
}

// How the last video run ended belongs to the movie it was made of: opening another one clears it.
TEST_F(StaleTexts, AnotherMovieClearsHowTheLastRunEnded) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  form_->StatusBar->SetPanelText(1, "Video completed");
  OpenMovie(movie, 50);
  EXPECT_EQ(form_->StatusBar->PanelText(1), "");
}

// At a first start the list holds the emergency picture, ticked while it is the source. A movie's
// first frame becomes the source: no recent source is ticked then, and choosing one ticks it again.
TEST_F(StaleTexts, FileOpenTicksOnlyTheSourceShown) {
  ASSERT_EQ(FileIO::SourceCount, 1);
  ASSERT_EQ(SourceFileName, FileIO::SourceFiles[1]);
  EXPECT_EQ(TickedSources().size(), 1u);
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  OpenMovie(movie, 50);
  ASSERT_NE(SourceFileName, FileIO::SourceFiles[1]);  // the movie's first frame
  EXPECT_TRUE(TickedSources().empty()) << TickedSources().front();
  form_->Open1->Items.front()->Click();
  EXPECT_EQ(SourceFileName, FileIO::SourceFiles[1]);
  EXPECT_EQ(TickedSources().size(), 1u);
}

}  // namespace
