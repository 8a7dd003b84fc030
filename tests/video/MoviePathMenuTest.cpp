/*
 * Checks the video window's movie-path menu: camera-path files (.pth) in the project folder are
 * listed as numbered, checkable items followed by "Other path file...", and an index passed to
 * FileIO::LoadOrSaveMoviePath saves (0) or loads (1 and up) a path. The fixture installs a fresh
 * window, clears the key-point grid and counts menu clicks through FileIO::OnManageMoviePaths.
 * Save answers are queued on the dialog recorder before each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "video/FileIO.h"
#include "video/ProgramState.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"

namespace {

namespace CP = CameraPath;

class MoviePathMenu : public VideoHomeFixture {
 protected:
  void SetUp() override {
    VideoHomeFixture::SetUp();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    CP::InitPathGrid();
    // Counts calls instead of acting on them, so a test can see a menu click reach this handler.
    FileIO::OnManageMoviePaths = [this](TObject*) { ++clicks_; };
  }
  void TearDown() override {
    VideoHomeFixture::TearDown();
    InstallVideoForm(nullptr);
  }
  // Each inner vector is one key point, and its strings are the columns. The grid is 1-based, so
  // rows[0][0] goes to cell (1, 1). ipad is set to the row count, for example three rows give ipad
  // 3.
  void SetKeyPoints(const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) CP::KeyPoints.SetCell(int32_t(c) + 1, int32_t(r) + 1, rows[r][c]);
    CP::ipad = int32_t(rows.size());
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    // A checked item gains " *", so one comparison checks both the captions and which item is
    // checked.
    for (TMenuItem* m : form_->Openmoviepath1->Items) out.push_back(m->Caption() + (m->Checked ? " *" : ""));
    return out;
  }
  std::unique_ptr<TVideoFormBase> form_;
  int clicks_ = 0;
};

TEST_F(MoviePathMenu, SavedPathJoinsTheMenuCheckedAndLoadsBack) {
  // Written and scanned before the save, so Pan is entry 1 and the saved Tour becomes entry 2.
  TestSupport::WriteRaw(PrjPath + "/Pan.pth", "[Set]\r\nPoints=2\r\n[Frames]\r\nFrame001=1\r\nFrame002=9\r\n");
  FileIO::ScanMoviePaths();
  SetKeyPoints({{"1", "50", "50", "100"}, {"40", "30", "20", "150"}, {"90", "70", "60", "200"}});
  recorder_->FileAnswers.push_back(PrjPath + "/Tour");  // no extension typed
  FileIO::LoadOrSaveMoviePath(0);
  ASSERT_TRUE(FileExists(PrjPath + "/Tour.pth"));
  EXPECT_EQ(FileIO::MoviePathCount, 2);
  EXPECT_EQ(FileIO::MoviePathFiles[2], "Tour.pth");
  EXPECT_EQ(Captions(), (std::vector<std::string>{" 1.  Pan", " 2.  Tour *", "Other path file..."}));
  // Saving over it again lists it once.
  recorder_->FileAnswers.push_back(PrjPath + "/Tour.pth");
  FileIO::LoadOrSaveMoviePath(0);
  EXPECT_EQ(FileIO::MoviePathCount, 2);
  form_->Openmoviepath1->Items[1]->UserClick();
  EXPECT_EQ(clicks_, 1);  // the menu item reaches the window's handler

  // Index 1 loads Pan: its two frames set ipad to 2, and row 3, left over from Tour, is emptied.
  FileIO::LoadOrSaveMoviePath(1);
  EXPECT_EQ(CP::ipad, 2);
  EXPECT_EQ(CP::KeyPoints.Cell(1, 2), "9");
  EXPECT_EQ(CP::KeyPoints.Cell(1, 3), "");
  FileIO::LoadOrSaveMoviePath(2);
  EXPECT_EQ(CP::ipad, 3);
  EXPECT_EQ(CP::KeyPoints.Cell(4, 3), "200");
  EXPECT_EQ(form_->PathGrid->Cell(4, 3), "200");
  // An index beyond the list changes nothing.
  FileIO::LoadOrSaveMoviePath(7);
  EXPECT_EQ(CP::ipad, 3);
}

TEST_F(MoviePathMenu, CancelledSaveListsNothing) {
  // An empty answer is a cancelled file dialog.
  recorder_->FileAnswers.push_back("");
  FileIO::LoadOrSaveMoviePath(0);
  EXPECT_EQ(FileIO::MoviePathCount, 0);
  EXPECT_TRUE(form_->Openmoviepath1->Items.empty());
}

}  // namespace
