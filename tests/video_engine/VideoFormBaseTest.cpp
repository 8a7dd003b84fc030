// The video main window's parameter store: every video control exists with its kind, group, range
// and start value; the shared controls keep their names and kinds, with the video program's values
// where the two programs differ.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "video_engine/VideoFormBase.h"

// Code shared by both programs reads the controls through TMainFormBase: the video store must be one.
static_assert(std::is_base_of_v<TMainFormBase, TVideoFormBase>,
              "the video main window carries every shared control");
// std::is_base_of_v also holds for a private or ambiguous base, so this second check adds that a
// TVideoFormBase pointer really converts to a TMainFormBase pointer, which is what shared code
// needs.
static_assert(std::is_convertible_v<TVideoFormBase*, TMainFormBase*>);

namespace {

// Picks the control class a row must cast to, and so which getters give its range and start value.
enum class Kind { Bar, Spin };
// One numeric control per row: the name FindControl looks up, the expected ParentName, and min,
// max and start value. The name also becomes the instance's test name, so each row's name must be
// unique in the list and must be made only of letters, digits and underscores.
struct RangeCase {
  const char* name;
  Kind kind;
  const char* parent;
  int min, max, value;
};

// The fixture has no members; every row builds its own form, so no state passes from one row to
// the next.
class VideoRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(VideoRanges, RangeAndStartValue) {
  // A fresh form per row, so Position and Value are checked as the form's constructor leaves them.
  TVideoFormBase form;
  const RangeCase& row = GetParam();
  TControl* c = form.FindControl(row.name);
  // Stops the row before c is dereferenced when no control has this name.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ParentName, row.parent);
  // A control that has the right name but is of the wrong class gives null from dynamic_cast, so
  // it fails the ASSERT that follows.
  if (row.kind == Kind::Bar) {
    auto* bar = dynamic_cast<TScrollBar*>(c);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Min(), row.min);
    EXPECT_EQ(bar->Max(), row.max);
    // For example, the ZoomBar row needs Min 5, Max 200 and Position 20.
    EXPECT_EQ(bar->Position(), row.value);
  } else {
    // Spin edits report their range through MinValue and MaxValue rather than Min and Max.
    auto* spin = dynamic_cast<TSpinEdit*>(c);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->MinValue(), row.min);
    EXPECT_EQ(spin->MaxValue(), row.max);
    EXPECT_EQ(spin->Value(), row.value);
  }
}

// The lambda turns each row into its test name, so a failing instance reads
// Controls/VideoRanges.RangeAndStartValue/ZoomBar.
INSTANTIATE_TEST_SUITE_P(
    Controls, VideoRanges,
    ::testing::Values(
        RangeCase{"BrightBar", Kind::Bar, "Panel12", -50, 50, 0},
        RangeCase{"CntrBar", Kind::Bar, "Panel12", -50, 50, 0},
        RangeCase{"SatnBar", Kind::Bar, "Panel12", -100, 100, 0},
        RangeCase{"ZoomBar", Kind::Bar, "Panel5", 5, 200, 20},
        RangeCase{"ZoomBar3", Kind::Bar, "TabColour", 20, 200, 100},
        RangeCase{"BlendBar", Kind::Bar, "FinetuneGroup", 0, 100, 0},
        RangeCase{"BlurBar", Kind::Bar, "FinetuneGroup", 0, 20, 2},
        RangeCase{"ColBar", Kind::Bar, "FinetuneGroup", 0, 100, 0},
        RangeCase{"PreBlurBar", Kind::Bar, "FinetuneGroup", 1, 11, 6},
        RangeCase{"AmountBar", Kind::Bar, "QualSizeGroup", 4, 100, 24},
        RangeCase{"DistBar", Kind::Bar, "QualSizeGroup", 1, 9, 6},
        RangeCase{"QBar", Kind::Bar, "QualSizeGroup", 2, 10, 8},
        RangeCase{"FlipBar", Kind::Bar, "QualSizeGroup", 0, 100, 4},
        RangeCase{"ShapeBar", Kind::Bar, "PatternGroup", 25, 400, 100},
        RangeCase{"MosBar", Kind::Bar, "VantrellGroup", 8, 144, 24},
        RangeCase{"ManX", Kind::Spin, "FPSPanel", 16, 8192, 16},
        RangeCase{"ManY", Kind::Spin, "FPSPanel", 16, 8192, 16},
        RangeCase{"VidBar", Kind::Bar, "VideoSizeGroup", 3, 60, 5},
        RangeCase{"VidExplBar", Kind::Bar, "VideoSizeGroup", 5, 29, 14},
        RangeCase{"OutLen", Kind::Spin, "VideoSizeGroup", 0, 5, 0},
        RangeCase{"InLen", Kind::Spin, "VideoSizeGroup", 0, 5, 0},
        RangeCase{"SizeVarBar", Kind::Bar, "VideoDynamicsGroup", 0, 30, 2},
        RangeCase{"RotVarBar", Kind::Bar, "VideoDynamicsGroup", 3, 72, 9},
        RangeCase{"CycleEdit", Kind::Spin, "VideoDynamicsGroup", 1, 6, 2},
        RangeCase{"NestBar2", Kind::Bar, "DensityGroup", 2, 4, 3},
        RangeCase{"FuzzyBar", Kind::Bar, "DensityGroup", 0, 10, 3},
        RangeCase{"AccuBar", Kind::Bar, "SmartGroup", 1, 10, 6},
        RangeCase{"NestBar", Kind::Bar, "SmartGroup", 2, 5, 3},
        RangeCase{"GridThck2", Kind::Spin, "SmartGroup", 1, 25, 1},
        RangeCase{"JPGQSpin", Kind::Spin, "QualityGroup", 1, 12, 10},
        RangeCase{"MovieCountBar", Kind::Bar, "VideoOutputGroup", 1, 100, 100},
        RangeCase{"FirstFrameBar", Kind::Bar, "VideoOutputGroup", 1, 50, 1},
        RangeCase{"SensBar", Kind::Bar, "VideoOutputGroup", 0, 50, 30},
        RangeCase{"IntervalBar", Kind::Bar, "VideoOutputGroup", 10, 250, 24},
        RangeCase{"LibResizeBar", Kind::Bar, "LibResizeGroup", 48, 500, 150},
        RangeCase{"LibRatioBar", Kind::Bar, "LibResizeGroup", -50, 50, 0},
        RangeCase{"TestBar", Kind::Bar, "TestPanel", 0, 100, 0},
        RangeCase{"VideoBar", Kind::Bar, "PlayCtrlPanel", 0, 100, 0},
        RangeCase{"PenWidthBar", Kind::Bar, "DensMaskPanel", 1, 10, 4}),
    [](const auto& row) { return std::string(row.param.name); });

// The two-state controls: check boxes and radio buttons have a caption and a Checked state, while
// a toggle switch is only checked for IsOn.
enum class State { Check, Radio, Switch };
// The caption is "" for every Switch row, because the Switch case never reads it.
struct StateCase {
  const char* name;
  State kind;
  const char* parent;
  const char* caption;
  bool on;
};

class VideoStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(VideoStates, KindCaptionAndState) {
  // A fresh form per row, so a radio button's state is the start state and not one left by another
  // row.
  TVideoFormBase form;
  const StateCase& row = GetParam();
  TControl* c = form.FindControl(row.name);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ParentName, row.parent);
  // Each case casts to its own class. A wrong kind gives null and fails the ASSERT before Checked
  // or IsOn is read.
  switch (row.kind) {
    case State::Check: {
      auto* x = dynamic_cast<TCheckBox*>(c);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->Checked(), row.on);
      EXPECT_EQ(x->Caption(), row.caption);
      break;
    }
    case State::Radio: {
      auto* x = dynamic_cast<TRadioButton*>(c);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->Checked(), row.on);
      EXPECT_EQ(x->Caption(), row.caption);
      break;
    }
    // Switches have no caption compared here; only their on state counts.
    case State::Switch: {
      auto* x = dynamic_cast<TToggleSwitch*>(c);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->IsOn(), row.on);
      break;
    }
  }
}

// The rows cover several radio groups, for example RBQuick and RBProduction in ModePanel, where
// exactly one starts checked.
INSTANTIATE_TEST_SUITE_P(
    Controls, VideoStates,
    ::testing::Values(
        StateCase{"CBBlendToOrig", State::Check, "FinetuneGroup", "Dynamically blend to original", false},
        StateCase{"CBBlend", State::Check, "FinetuneGroup", "Blend: 20%", false},
        StateCase{"CBColorize", State::Check, "FinetuneGroup", "Colorize: 20%", false},
        StateCase{"CBUseLum", State::Check, "FinetuneGroup", "", true},
        StateCase{"CBBackCol", State::Check, "QualSizeGroup", "Apply background colour", true},
        StateCase{"SWVantrell", State::Switch, "VantrellGroup", "", false},
        StateCase{"RBQuick", State::Radio, "ModePanel", "Quick view", true},
        StateCase{"RBProduction", State::Radio, "ModePanel", "Production", false},
        StateCase{"SWTestRun", State::Switch, "ModePanel", "", false},
        StateCase{"RBAsOriginal", State::Radio, "FPSPanel", "As original", true},
        StateCase{"RBManSize", State::Radio, "FPSPanel", "Manual", false},
        StateCase{"RBPreset", State::Radio, "FPSPanel", "Preset", false},
        StateCase{"CBLeadIn", State::Check, "VideoSizeGroup", "Lead in", true},
        StateCase{"CBLeadOut", State::Check, "VideoSizeGroup", "Lead out", true},
        StateCase{"CBCyclic", State::Check, "VideoSizeGroup", "Cyclic animation", false},
        StateCase{"CBVidRot", State::Check, "VideoDynamicsGroup", "Rotation", false},
        StateCase{"CBVidSize", State::Check, "VideoDynamicsGroup", "Size", false},
        StateCase{"CBSyncSize", State::Check, "VideoDynamicsGroup", "Synchronize", true},
        StateCase{"CBImplode", State::Check, "VideoDynamicsGroup", "Implode", true},
        StateCase{"SWSmartMask", State::Switch, "DensityGroup", "", false},
        StateCase{"CBRedraw", State::Check, "SmartGroup", "Live redraw", false},
        StateCase{"CBSmartGrid", State::Check, "SmartGroup", "Grid", false},
        StateCase{"SWSmart", State::Switch, "SmartGroup", "", false},
        StateCase{"SWKeep", State::Switch, "EncoderGroup", "", false},
        StateCase{"SWAutoOpen", State::Switch, "EncoderGroup", "", false},
        StateCase{"RBAnsi", State::Radio, "GeneralGroup", "ANSI", false},
        StateCase{"RBMetric", State::Radio, "GeneralGroup", "Metric", true},
        StateCase{"SWAutoUpdate", State::Switch, "GeneralGroup", "", false},
        StateCase{"SWStartImg", State::Switch, "GeneralGroup", "", true},
        StateCase{"SWHighDPI", State::Switch, "GeneralGroup", "", true},
        StateCase{"CBVerifyLib", State::Check, "Panel14", "Verify content", false},
        StateCase{"CBForce", State::Check, "VideoOutputGroup", "Force constant path speed", true},
        StateCase{"CBSmooth", State::Check, "VideoOutputGroup", "Smooth the movie path", true},
        StateCase{"CBWire", State::Check, "FrameMgtGroup", "Add wire pattern", false},
        StateCase{"CBBorder", State::Check, "FrameMgtGroup", "Add frame border", false},
        StateCase{"CBSaveFrames", State::Check, "FrameMgtGroup", "Also save each frame on disk", false},
        StateCase{"CBLibResize", State::Check, "LibResizeGroup", "Resize pictures", false},
        StateCase{"SWExitSave", State::Switch, "Panel6", "", true}),
    [](const auto& row) { return std::string(row.param.name); });

// The items are the full list in order; an index of -1 with text "" means no item is selected at
// start, as in the VideoSizesCombo and BitCombo rows.
struct ComboCase {
  const char* name;
  std::vector<std::string> items;
  int index;
  const char* text;
};

class VideoCombos : public ::testing::TestWithParam<ComboCase> {};

TEST_P(VideoCombos, ItemsAndStartItem) {
  TVideoFormBase form;
  const ComboCase& row = GetParam();
  // FindAs finds the control by name and class; a null result stops the row before Items is read.
  auto* c = form.FindAs<TComboBox>(row.name);
  ASSERT_NE(c, nullptr);
  // The whole vector is compared, so count, order and exact spelling all matter. The trailing
  // space in the PathBox item "Vibrate " must match.
  EXPECT_EQ(c->Items(), row.items);
  EXPECT_EQ(c->ItemIndex(), row.index);
  // Text is checked beside ItemIndex; for FPSMovie, index 4 must show "60".
  EXPECT_EQ(c->Text(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, VideoCombos,
    ::testing::Values(
        ComboCase{"MethodCombo",
                  {"Random tiles", "Optimized variety", "Force to use all tiles", "Full randomization",
                   "Black and white optimized"},
                  1, "Optimized variety"},
        ComboCase{"FPSMovie", {"24", "25", "29.97", "30", "60"}, 4, "60"},
        ComboCase{"VideoSizesCombo", {}, -1, ""},
        ComboCase{"VideoTypeCombo", {"4:3", "16:9", "16:10", "HD"}, 1, "16:9"},
        ComboCase{"PathBox", {"Linear", "Spiral", "Wave", "Curve", "Big Bang", "Rain", "None", "Vibrate "}, 4,
                  "Big Bang"},
        ComboCase{"ResizeQCombo", {"Draft", "Normal", "Smooth", "Sharp"}, 1, "Normal"},
        ComboCase{"CodecCombo",
                  {"MPEG-4 AVC part 10 (H264) RGB", "MPEG-4 Video (XVID) Planar 4:2:0 YUV",
                   "Apple ProRes (AP4H) Planar 4:4:4 YUV", "Flash Screen Video (FSV1) RGB24"},
                  0, "MPEG-4 AVC part 10 (H264) RGB"},
        ComboCase{"BitCombo",
                  {"auto", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000", "5500",
                   "6000"},
                  -1, ""},
        ComboCase{"LanguageCombo", {"English"}, 0, "English"},
        ComboCase{"ShowTypeCombo", {"Original video", "Path design", "Simulation"}, 0, "Original video"}),
    [](const auto& row) { return std::string(row.param.name); });

// Both forms live in one test, so building the video form must not change the photo form's
// FlipBar. The photo form gives Max 20 and Position 0; the video form gives Max 100 and Position
// 4.
TEST(VideoFormBase, FlipBarDiffersFromThePhotoProgram) {
  TMainFormBase photo;
  TVideoFormBase video;
  EXPECT_EQ(photo.FlipBar->Max(), 20);
  EXPECT_EQ(photo.FlipBar->Position(), 0);
  EXPECT_EQ(video.FlipBar->Max(), 100);
  EXPECT_EQ(video.FlipBar->Position(), 4);
}

// SetValue clamps into the range that the ManX and ManY rows give: 0 becomes 16, 100000 becomes
// 8192, and -5 also becomes 16.
TEST(VideoFormBase, ManualSizeEditsRefuseSizesOutsideTheEncodableRange) {
  TVideoFormBase form;
  form.ManX->SetValue(0);
  form.ManY->SetValue(100000);
  EXPECT_EQ(form.ManX->Value(), 16);
  EXPECT_EQ(form.ManY->Value(), 8192);
  form.ManX->SetValue(-5);
  EXPECT_EQ(form.ManX->Value(), 16);
}

TEST(VideoFormBase, OneFrameSizeChoiceAtATime) {
  TVideoFormBase form;
  // Checking RBPreset must clear the other two frame-size radios in FPSPanel.
  form.RBPreset->SetChecked(true);
  EXPECT_FALSE(form.RBAsOriginal->Checked());
  EXPECT_FALSE(form.RBManSize->Checked());
  // The animation mode is a group of its own.
  EXPECT_TRUE(form.RBQuick->Checked());
  // Checking RBProduction clears only RBQuick in ModePanel; RBPreset stays checked because the two
  // panels group their radios separately.
  form.RBProduction->SetChecked(true);
  EXPECT_FALSE(form.RBQuick->Checked());
  EXPECT_TRUE(form.RBPreset->Checked());
}

// Gives the captions of the menu items in their order, so a whole menu can be compared in one
// EXPECT_EQ.
std::vector<std::string> Names(const std::vector<TMenuItem*>& items) {
  std::vector<std::string> names;
  for (auto* m : items) names.push_back(m->Caption());
  return names;
}

TEST(VideoFormBase, MenusInTheVideoProgramsOrder) {
  TVideoFormBase form;
  EXPECT_EQ(Names(form.File1->Items),
            (std::vector<std::string>{"Open", "New", "Save mosaic", "Save smart mask", "Exit"}));
  EXPECT_EQ(Names(form.Library1->Items),
            (std::vector<std::string>{"Open and info", "New", "Check library integrity"}));
  EXPECT_EQ(Names(form.Projects1->Items),
            (std::vector<std::string>{"Open project", "Save project", "Open movie path", "Save movie path",
                                      "Reset to default"}));
  // The View1 menu's caption is checked apart from its items: it reads "Windows".
  EXPECT_EQ(form.View1->Caption(), "Windows");
  EXPECT_EQ(Names(form.View1->Items),
            (std::vector<std::string>{"Library", "Colour tuning", "Smart mask", "Movie creation"}));
  EXPECT_EQ(Names(form.Folders1->Items),
            (std::vector<std::string>{"Open save folder", "Open project folder", "Open source folder"}));
  EXPECT_EQ(Names(form.Tools1->Items),
            (std::vector<std::string>{"Manual", "About us", "Preferences", "Web update", "Online help (Legacy)"}));
  // These compare pointers, not captions: the first and fourth Windows entries must be the very
  // items the form exposes as Library2 and Movie1.
  EXPECT_EQ(form.View1->Items[0], form.Library2);
  EXPECT_EQ(form.View1->Items[3], form.Movie1);
}

TEST(VideoFormBase, PagesAndDockingPanels) {
  TVideoFormBase form;
  std::vector<std::string> pages;
  // Pages are collected by Name, so the order of tabs in PageControl1 is part of what is checked.
  for (auto* t : form.PageControl1->Pages) pages.push_back(t->Name);
  EXPECT_EQ(pages, (std::vector<std::string>{"TabPreproc", "TabResult", "TabColour", "TabControls", "TabLib",
                                             "TabPlayer", "TabMask", "TabMovie", "TabLog"}));
  // TabControls is in the page list but hidden. The next tests rely on it as the home of the
  // controls that only the photo program uses.
  EXPECT_FALSE(form.TabControls->TabVisible());
  // The captions carry padding spaces, and those spaces are compared exactly: two on each side for
  // Movie creation, two before and one after for Player.
  EXPECT_EQ(form.TabMovie->Caption(), "  Movie creation  ");
  EXPECT_EQ(form.TabPlayer->Caption(), "  Player ");
  std::vector<std::string> docked;
  for (auto* t : form.PageControl2->Pages) docked.push_back(t->Name);
  EXPECT_EQ(docked, (std::vector<std::string>{"TabQuality", "TabPattern", "TabAnimate", "TabSmart", "TabPref",
                                              "TabOpenLib", "TabMovOpt"}));
  // Each docking panel sits on its home page.
  EXPECT_EQ(form.AnimatePanel->ParentName, "TabAnimate");
  // Each docking panel sits on its own tab of PageControl2, and the group boxes sit inside those
  // panels.
  EXPECT_EQ(form.PrefPanel->ParentName, "TabPref");
  EXPECT_EQ(form.LibInfoPanel->ParentName, "TabOpenLib");
  EXPECT_EQ(form.MoviePanel->ParentName, "TabMovOpt");
  EXPECT_EQ(form.OpenLibGroup->ParentName, "LibInfoPanel");
  EXPECT_EQ(form.EncoderGroup->ParentName, "PrefPanel");
  // The two start buttons and the window title are fixed texts of the video program.
  EXPECT_EQ(form.StartBtn->Caption(), "Create mosaic");
  EXPECT_EQ(form.AnimationBtn->Caption(), "Create animation");
  EXPECT_EQ(form.Caption(), "Vantrell Video");
}

TEST(VideoFormBase, SharedControlsWithoutUseHereSitOnTheHiddenPage) {
  TVideoFormBase form;
  // Every name that PhotoOnlyControls lists must exist and sit on TabControls; streaming the name
  // into the message tells which control failed.
  for (const std::string& name : TVideoFormBase::PhotoOnlyControls()) {
    TControl* c = form.FindControl(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->ParentName, "TabControls") << name;
  }
  // They keep their values for shared code: the pattern stays rectangular.
  EXPECT_TRUE(form.RBRectangular->Checked());
}

// With one fixed row and one fixed column, the 6 x 11 grid leaves 5 x 10 cells for values.
TEST(VideoFormBase, PathGridAsDesigned) {
  TVideoFormBase form;
  EXPECT_EQ(form.PathGrid->ColCount(), 6);
  EXPECT_EQ(form.PathGrid->RowCount(), 11);
  EXPECT_EQ(form.PathGrid->FixedRows, 1);
  EXPECT_EQ(form.PathGrid->FixedCols, 1);
  EXPECT_EQ(form.PathGrid->DefaultColWidth, 36);
  EXPECT_EQ(form.PathGrid->DefaultRowHeight, 20);
}

// InstallVideoForm sets VideoForm1 and Form1 to the same object, the second seen through its
// TMainFormBase base.
TEST(VideoFormBase, InstallSetsBothPointers) {
  TVideoFormBase form;
  InstallVideoForm(&form);
  EXPECT_EQ(VideoForm1, &form);
  EXPECT_EQ(Form1, static_cast<TMainFormBase*>(&form));
  // Installing nullptr clears both globals. It also keeps later tests from seeing pointers to this
  // local form after it is destroyed.
  InstallVideoForm(nullptr);
  EXPECT_EQ(VideoForm1, nullptr);
  EXPECT_EQ(Form1, nullptr);
}

// Names must be unique without regard to case: "ZoomBar" and "zoombar" would count as a duplicate.
TEST(VideoFormBase, EveryControlNameIsUnique) {
  TVideoFormBase form;
  std::set<std::string> seen;
  for (const auto& c : form.Controls()) {
    std::string lower;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char ch : c->Name) lower += char(std::tolower(static_cast<unsigned char>(ch)));
    // insert gives false in .second when the lowered name was seen before, and the message names
    // the control whose name repeats.
    EXPECT_TRUE(seen.insert(lower).second) << c->Name;
  }
}

}  // namespace
