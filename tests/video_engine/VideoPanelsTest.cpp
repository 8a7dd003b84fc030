/*
 * Tests the VideoPanels functions that drive TVideoFormBase controls. These are switching the
 * adaptive grid on and off (changing the method list, the shape bar and the amount bar), bar
 * changes that may rebuild the grid, the size-changed flag from SelectFrameSize, and painting the
 * density mask with the mouse. BuildSmartGrid is replaced by a counter, so rebuilds are counted
 * and nothing is drawn. While Loading is set, the switch and bar handlers change nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoPanels.h"

namespace {

class VideoPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    InteractiveTexts.assign(601, "");
    InterfaceTexts.assign(601, "");
    InterfaceTexts[99] = "Black and white optimized";
    InteractiveTexts[316] = "Library";
    InteractiveTexts[341] = "already exists. Do you want to replace it?";
    form = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form.get());
    recorder = InstallDialogRecorder();
    grid_builds = 0;
    // Each rebuild only bumps grid_builds, so tests can assert how many rebuilds happened.
    VideoPanels::BuildSmartGrid = [this] { ++grid_builds; };
  }
  void TearDown() override {
    SetDialogHandler(nullptr);
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form;
  std::shared_ptr<TDialogRecorder> recorder;
  int grid_builds = 0;
};

// Switching on removes one method (5 to 4) and disables the shape bar. Switching off restores the
// fifth item with the text from entry 99 and enables the bar again.
TEST_F(VideoPanelsTest, SwitchingTheAdaptiveGridTwiceKeepsFiveMethods) {
  ASSERT_EQ(form->MethodCombo->Count(), 5);
  for (int round = 0; round < 2; ++round) {
    form->SWSmart->SetOn(true);
    VideoPanels::ActivateSmartGrid();
    EXPECT_EQ(form->MethodCombo->Count(), 4);
    EXPECT_TRUE(form->SmartGridActive);
    EXPECT_FALSE(form->ShapeBar->Enabled());
    form->SWSmart->SetOn(false);
    VideoPanels::ActivateSmartGrid();
    EXPECT_EQ(form->MethodCombo->Count(), 5);
    EXPECT_EQ(form->MethodCombo->Items()[4], "Black and white optimized");
    EXPECT_FALSE(form->SmartGridActive);
    EXPECT_TRUE(form->ShapeBar->Enabled());
  }
  // Off twice in a row adds nothing; on twice removes one item only.
  VideoPanels::ActivateSmartGrid();
  EXPECT_EQ(form->MethodCombo->Count(), 5);
  form->SWSmart->SetOn(true);
  VideoPanels::ActivateSmartGrid();
  VideoPanels::ActivateSmartGrid();
  EXPECT_EQ(form->MethodCombo->Count(), 4);
}

TEST_F(VideoPanelsTest, SwitchingOnMakesTheCellsSquareAndLeavesNoMethodUnchosen) {
  // Switching on sets the shape bar from 150 to 100, and moves the method index from 4 (the
  // removed item) to 0.
  form->ShapeBar->SetPosition(150);
  form->MethodCombo->SetItemIndex(4);
  form->SWSmart->SetOn(true);
  VideoPanels::ActivateSmartGrid();
  EXPECT_EQ(form->ShapeBar->Position(), 100);
  EXPECT_EQ(form->MethodCombo->ItemIndex(), 0);
}

TEST_F(VideoPanelsTest, SwitchingOffResetsTheAmountAndTheSourceSize) {
  // With a 64 x 48 source, the switch-off must leave SourceWidth and SourceHeight at those values.
  SourceBitmap = TBitmap32(64, 48, clWhite32);
  form->AmountBar->SetPosition(80);
  form->SWSmart->SetOn(false);
  VideoPanels::ActivateSmartGrid();
  EXPECT_EQ(form->AmountBar->Min(), 4);
  // Switching off sets the amount bar's minimum to 4 and moves its position from 80 to 36.
  EXPECT_EQ(form->AmountBar->Position(), 36);
  EXPECT_EQ(SourceWidth, 64);
  EXPECT_EQ(SourceHeight, 48);
  // SourceBitmap is global, so it is emptied again for later tests.
  SourceBitmap = TBitmap32();
}

TEST_F(VideoPanelsTest, NothingChangesWhileAProjectIsApplied) {
  form->Loading = true;
  form->SWSmart->SetOn(true);
  VideoPanels::ActivateSmartGrid();
  EXPECT_EQ(form->MethodCombo->Count(), 5);
  VideoPanels::SmartBarChange();
  EXPECT_EQ(grid_builds, 0);
}

// A rebuild needs both the grid on and Redraw checked. With the grid off, a bar change only resets
// the amount bar to 36.
TEST_F(VideoPanelsTest, BarsRedrawTheGridOnlyWithLiveRedraw) {
  form->SWSmart->SetOn(true);
  form->CBRedraw->SetChecked(false);
  VideoPanels::SmartBarChange();
  EXPECT_EQ(grid_builds, 0);
  form->CBRedraw->SetChecked(true);
  VideoPanels::SmartBarChange();
  EXPECT_EQ(grid_builds, 1);
  form->SWSmart->SetOn(false);
  form->AmountBar->SetPosition(90);
  VideoPanels::SmartBarChange();
  EXPECT_EQ(grid_builds, 1);
  EXPECT_EQ(form->AmountBar->Position(), 36);
}

TEST_F(VideoPanelsTest, TheSizeInUseLeavesTheAnimationFlagAlone) {
  form->vidw = 1280;
  form->vidh = 720;
  // Choosing the size already in use leaves the flag clear, and a changed height (720 to 800) sets
  // it.
  VideoPanels::SelectFrameSize([this] { form->vidw = 1280, form->vidh = 720; });
  EXPECT_FALSE(form->SizeChangedSinceMosaic);
  VideoPanels::SelectFrameSize([this] { form->vidh = 800; });
  EXPECT_TRUE(form->SizeChangedSinceMosaic);
}

TEST_F(VideoPanelsTest, ThePenPaintsTheMaskAndTheReleaseRecordsAStep) {
  form->DensMask->Picture = TBitmap32(40, 20, clWhite32);
  form->DensMask->CurrentLayer = 0;
  form->DensMask->UndoLimit = 8;
  form->SWSmartMask->SetEnabled(false);
  MaskBrushMode = 0;
  // The stroke runs from (5, 10) to (30, 10). Pixel (20, 10) lies on it, while (20, 2) is 8 rows
  // away and must stay white.
  form->PenWidthBar->SetPosition(2);
  VideoPanels::DensMouseDown(5, 10);
  EXPECT_TRUE(VideoPanels::PaintDragging());
  VideoPanels::DensMouseMove(30, 10);
  VideoPanels::DensMouseUp();
  EXPECT_FALSE(VideoPanels::PaintDragging());
  // Only the low 24 bits are compared, so the pixel's top byte does not matter.
  EXPECT_EQ(form->DensMask->Picture.Pixel(20, 10) & 0xFFFFFFu, 0u);
  EXPECT_EQ(form->DensMask->Picture.Pixel(20, 2), clWhite32);
  // Releasing the pen enables SWSmartMask and records exactly one undo step.
  EXPECT_TRUE(form->SWSmartMask->Enabled());
  EXPECT_EQ(form->DensMask->UndoCount(), 1);
  // Moving without the pen down paints nothing.
  VideoPanels::DensMouseMove(20, 2);
  EXPECT_EQ(form->DensMask->Picture.Pixel(20, 2), clWhite32);
}

}  // namespace
