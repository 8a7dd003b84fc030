// The progress window's contract with the long runs, headless: Cancel clears the run flag and
// hides the window, Escape only hides it, and the progress text carries the percentage.
#include <gtest/gtest.h>

#include <set>

#include "foundation/FoundationState.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"

namespace {

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFoundationState();
    InteractiveTexts[58] = "Please wait";
  }

  // A run as every engine drives it: set bgo, show the panel, write the gauge per step, pump,
  // stop when bgo is cleared, hide in the clean-up. `during` acts as the user at a given step.
  int Run(int steps, int actAt, const std::function<void()>& during, bool* visibleAfterAct) {
    bgo = true;
    form_.ShowProgPanel("Creating mosaic", "Press 'Cancel' to stop the process", steps, 0);
    int done = 0;
    for (int i = 1; i <= steps; ++i) {
      if (!bgo) break;
      form_.ProgGauge->SetProgress(i);
      ++done;
      if (i == actAt) {
        during();
        *visibleAfterAct = form_.Visible();
      }
      ProcessMessages();
    }
    form_.Hide();
    return done;
  }

  TForm6 form_;
};

TEST_F(ProgressWindow, CancelClearsTheRunFlagHidesTheWindowAndStopsTheLoop) {
  bool visible = true;
  const int done = Run(100, 10, [&] { form_.CancelBtn->Click(); }, &visible);
  EXPECT_EQ(done, 10);
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(visible);
  EXPECT_EQ(form_.ProgGauge->Progress(), 10);
}

TEST_F(ProgressWindow, EscapeHidesTheWindowAndTheRunCompletes) {
  bool visible = true;
  const int done = Run(100, 10, [&] { form_.FormKeyUp(TForm6::VirtualKeyEscape); }, &visible);
  EXPECT_EQ(done, 100);
  EXPECT_TRUE(bgo);
  EXPECT_FALSE(visible);
  EXPECT_EQ(form_.ProgGauge->Progress(), 100);
}

TEST_F(ProgressWindow, OtherKeysLeaveTheWindowShown) {
  form_.ShowProgPanel("a", "b", 10, 0);
  form_.FormKeyUp(13);
  EXPECT_TRUE(form_.Visible());
}

TEST_F(ProgressWindow, ClickOnTheAboutPictureAlsoCancels) {
  bgo = true;
  form_.ShowPanel(form_.AboutPanel, "About us");
  form_.Image1->OnMouseDown(form_.Image1, 5, 5, 0);
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(form_.Visible());
}

TEST_F(ProgressWindow, ShowProgressWritesTheTextWithThePercentage) {
  form_.ShowProgPanel("Creating mosaic", "start", 100, 0);
  form_.ShowProgress(45);
  EXPECT_EQ(form_.ProgLbl->Caption(), "Please wait (45%)");
  form_.ShowProgress(100);
  EXPECT_EQ(form_.ProgLbl->Caption(), "Please wait (100%)");
}

TEST_F(ProgressWindow, ShowProgPanelSetsCaptionTextRangeAndHeight) {
  form_.ShowProgPanel("Creating mosaic", "Line one", 250, 7);
  EXPECT_EQ(form_.Caption(), "Creating mosaic");
  EXPECT_EQ(form_.ProgLbl->Caption(), "Line one");
  EXPECT_EQ(form_.ProgGauge->MaxValue(), 250);
  EXPECT_EQ(form_.ProgGauge->Progress(), 7);
  EXPECT_EQ(form_.Height, 89);
  EXPECT_TRUE(form_.Visible());
}

TEST_F(ProgressWindow, ANewRunDoesNotShowTheLastRunsFrameCount) {
  form_.ShowProgPanel("Adding frames", "text", 366, 0);
  form_.FrameLbl->SetCaption("Adding frames to the movie: 366 / 366");
  form_.Hide();
  form_.ShowProgPanel("Next run", "text", 100, 0);
  EXPECT_EQ(form_.FrameLbl->Caption(), "");
}

TEST_F(ProgressWindow, ProgressPanelAfterAboutPanelShowsOnlyTheProgressPanel) {
  form_.ShowPanel(form_.AboutPanel, "About us");
  EXPECT_TRUE(form_.AboutPanel->Visible());
  EXPECT_EQ(form_.Height, 119);
  form_.ShowProgPanel("Run", "text", 10, 0);
  EXPECT_TRUE(form_.ProgPanel->Visible());
  EXPECT_FALSE(form_.AboutPanel->Visible());
  EXPECT_EQ(form_.Height, 89);
}

TEST_F(ProgressWindow, GaugeValuesAreClampedToItsRange) {
  form_.ShowProgPanel("Run", "text", 0, 5);
  EXPECT_EQ(form_.ProgGauge->Progress(), 0);
  form_.ProgGauge->SetMaxValue(20);
  form_.ProgGauge->SetProgress(30);
  EXPECT_EQ(form_.ProgGauge->Progress(), 20);
  form_.ProgGauge->SetProgress(-4);
  EXPECT_EQ(form_.ProgGauge->Progress(), 0);
}

TEST_F(ProgressWindow, RunProgressReachesTheWindowAndIsHarmlessWithoutOne) {
  TForm6* const saved = Form6;
  Form6 = nullptr;
  SetRunProgressMax(50);  // no window: nothing to do, nothing to break
  SetRunProgress(7);
  SetRunProgressText("Creating the mosaic...");
  Form6 = &form_;
  SetRunProgressMax(50);
  SetRunProgress(30);
  SetRunProgressText("Creating the mosaic...");
  Form6 = saved;
  EXPECT_EQ(form_.ProgGauge->MaxValue(), 50);
  EXPECT_EQ(form_.ProgGauge->Progress(), 30);
  EXPECT_EQ(form_.ProgLbl->Caption(), "Creating the mosaic...");
}

TEST(ProgressWindowCreation, StartsHiddenWithTheVersionAndBothPanelsHidden) {
  TForm6 photo;
  EXPECT_FALSE(photo.Visible());
  EXPECT_FALSE(photo.ProgPanel->Visible());
  EXPECT_FALSE(photo.AboutPanel->Visible());
  EXPECT_EQ(photo.VersionLbl->Caption(), "Version 16.0.2.1");
  EXPECT_FALSE(photo.FrameLbl->Visible());
  EXPECT_EQ(photo.Caption(), "Information");

  TForm6 video(true, "2.0.2.7");
  EXPECT_EQ(video.VersionLbl->Caption(), "Version 2.0.2.7");
  EXPECT_EQ(video.Label2->Caption(), "Vantrell Video");
  video.ShowProgPanel("Run", "text", 10, 0);
  EXPECT_EQ(video.Height, 116);
}

// The about panel shows a picture of each program's own: many colours, not an empty frame, and not
// the same strip in both programs.
TEST(ProgressWindowCreation, TheAboutPanelShowsThePicturesOfItsProgram) {
  const TForm6 photo, video(true, "2.0.2.7");
  for (const TForm6* form : {&photo, &video}) {
    const TBitmap32& picture = form->Image1->Picture;
    ASSERT_GT(picture.Width(), 0);
    ASSERT_GT(picture.Height(), 0);
    // About as wide as the panel and far wider than high, as the panel is.
    EXPECT_GE(picture.Width(), 8 * picture.Height());
    std::set<TColor32> colours;
    for (int32_t y = 0; y < picture.Height(); ++y)
      for (int32_t x = 0; x < picture.Width(); ++x) colours.insert(picture.Pixel(x, y));
    EXPECT_GT(colours.size(), 100u) << (form->VideoProgram ? "video" : "photo");
  }
  ASSERT_EQ(photo.Image1->Picture.Height(), video.Image1->Picture.Height());
  bool differ = false;
  for (int32_t y = 0; y < photo.Image1->Picture.Height() && !differ; ++y)
    for (int32_t x = 0; x < photo.Image1->Picture.Width() && !differ; ++x)
      differ = photo.Image1->Picture.Pixel(x, y) != video.Image1->Picture.Pixel(x, y);
  EXPECT_TRUE(differ);
}

}  // namespace

