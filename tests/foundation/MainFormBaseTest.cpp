// The main window's parameter store: every value control exists with its kind, range and start
// value, and the lists of the combo boxes hold their items as created.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/MainFormBase.h"

namespace {

// Kind picks the class a kRanges row is cast to and the getters read from it. Bar means TScrollBar
// with Min, Max and Position. Spin means TSpinEdit with MinValue, MaxValue and Value.
enum class Kind { Bar, Spin };
// min and max are the expected bounds and value is the start value. A start value may sit on a
// bound: DPISpin starts at 300, its maximum in 75..300.
struct RangeCase { const char* name; Kind kind; int min, max, value; };

// Each row is found by name through FindControl and checked on its own, so the order of rows does
// not matter. A name with no matching control stops the test at that row, and SCOPED_TRACE reports
// the row's name.
const RangeCase kRanges[] = {
    {"BrgtBar", Kind::Bar, -50, 50, 0},         {"CntrBar", Kind::Bar, -50, 50, 0},
    {"SatnBar", Kind::Bar, -100, 100, 0},       {"ZoomBar", Kind::Bar, 5, 200, 20},
    {"ColBar", Kind::Bar, 0, 100, 0},           {"PreBlurBar", Kind::Bar, 1, 11, 6},
    {"BlendBar", Kind::Bar, 0, 100, 0},         {"BlurBar", Kind::Bar, 0, 20, 2},
    {"TransBar3", Kind::Bar, 0, 100, 80},       {"TextZoomBar", Kind::Bar, 20, 200, 50},
    {"ZoomBar3", Kind::Bar, 20, 200, 100},      {"LibResizeBar", Kind::Bar, 48, 500, 150},
    {"LibRatioBar", Kind::Bar, -50, 50, 0},     {"PenWidthBar", Kind::Bar, 1, 10, 4},
    {"AmountBar", Kind::Bar, 4, 100, 24},       {"CellsizeBar", Kind::Bar, 24, 100, 36},
    {"DistBar", Kind::Bar, 1, 9, 6},            {"QBar", Kind::Bar, 2, 10, 8},
    {"MultBar", Kind::Bar, 25, 100, 50},        {"FlipBar", Kind::Bar, 0, 20, 0},
    {"AngBar3", Kind::Bar, 20, 100, 50},        {"AngBar2", Kind::Bar, -180, 180, 30},
    {"AngBar1", Kind::Bar, -180, 180, -30},     {"ShapeBar", Kind::Bar, 25, 400, 100},
    {"ShiftBar", Kind::Bar, 0, 8, 0},           {"DensityBar", Kind::Bar, 0, 100, 20},
    {"RandomBar", Kind::Bar, 0, 100, 20},       {"GridThickSpin", Kind::Spin, 1, 25, 1},
    {"CircAmountBar", Kind::Bar, 10, 100, 20},  {"CircBalanceBar", Kind::Bar, 1, 36, 8},
    {"CircAngleBar", Kind::Bar, -50, 50, 0},    {"CircDensityBar", Kind::Bar, 10, 100, 15},
    {"MosBar", Kind::Bar, 8, 144, 24},          {"ShadeSizeBar", Kind::Bar, 0, 10, 2},
    {"ShadeDepthBar", Kind::Bar, -10, 10, 3},   {"NestBar2", Kind::Bar, 2, 4, 3},
    {"FuzzyBar", Kind::Bar, 0, 10, 3},          {"AccuBar", Kind::Bar, 1, 10, 6},
    {"NestBar", Kind::Bar, 2, 5, 3},            {"GridThck2", Kind::Spin, 1, 25, 1},
    {"JPGQSpin", Kind::Spin, 1, 12, 10},        {"SuperSizeBar", Kind::Bar, 25, 400, 250},
    {"DPISpin", Kind::Spin, 75, 300, 300},      {"LumBar", Kind::Bar, 0, 100, 20},
    {"FthrBar", Kind::Bar, 0, 10, 2},           {"HueBar", Kind::Bar, 0, 360, 100},
    {"SatBar", Kind::Bar, 0, 100, 30},          {"TolBar", Kind::Bar, 0, 100, 2},
    {"ThresholdEdit", Kind::Spin, 2, 15, 4},    {"TopXEdit", Kind::Spin, 2, 25, 4},
    {"FineH", Kind::Spin, 1, 25, 10},           {"FineV", Kind::Spin, 1, 25, 10},
};

// State picks the class a kStates row must be: TCheckBox, TRadioButton or TToggleSwitch.
enum class State { Check, Radio, Switch };
// parent is compared with the control's ParentName, caption with Caption() and on with the checked
// or on state. For Switch rows the caption is never read, so those rows carry "".
struct StateCase { const char* name; State kind; const char* parent; const char* caption; bool on; };

// An empty caption on a Check row is compared as written, so CBUseLum must have no caption text.
// Each radio group here has exactly one row starting checked: CBQuartRot in MasksGroup,
// RBRectangular in PatternGroup and RBMetric in GeneralGroup.
const StateCase kStates[] = {
    {"CBBlend", State::Check, "FinetuneGroup", "Blend: 20%", false},
    {"CBColorize", State::Check, "FinetuneGroup", "Colorize: 20%", false},
    {"CBUseLum", State::Check, "FinetuneGroup", "", true},
    {"CBTexture", State::Check, "TextureGroup", "", false},
    {"CBJustAddTexture", State::Check, "TextureGroup", "Do not recreate", false},
    {"CBLibResize", State::Check, "LibResizeGroup", "Resize pictures", false},
    {"CBBackCol", State::Check, "QualSizeGroup", "Apply background colour", true},
    {"CBAlsoRotate", State::Check, "MasksGroup", "Rotate tile", false},
    {"CBOverlay", State::Check, "MasksGroup", "Overlay", false},
    {"CBMask", State::Check, "MasksGroup", "Mask", false},
    {"CBRotMask", State::Check, "MasksGroup", "", false},
    {"CBResizeMask", State::Check, "MasksGroup", "", false},
    {"CBAltMaskRot", State::Check, "MasksGroup", "Alternate mask rotation", false},
    {"CBQuartRot", State::Radio, "MasksGroup", "1/4", true},
    {"CBHalfRot", State::Radio, "MasksGroup", "1/2", false},
    {"CBMultiMask", State::Check, "MasksGroup", "", false},
    {"RBSpiral", State::Radio, "PatternGroup", "Spiral", false},
    {"RBCircle", State::Radio, "PatternGroup", "Circle", false},
    {"RBRectangular", State::Radio, "PatternGroup", "Rectangular", true},
    {"RBHexagons", State::Radio, "PatternGroup", "Hexagons", false},
    {"RBDiamonds", State::Radio, "PatternGroup", "Diamonds", false},
    {"CBRandom", State::Check, "RandomGroup", "", false},
    {"CBRandSeq", State::Check, "RandomGroup", "Random placement sequence", false},
    {"CBShowGrid", State::Check, "RandomGroup", "Grid", false},
    {"CBAntiAlias", State::Check, "RandomGroup", "Apply a post anti-alias to the final mosaic", false},
    {"SWVantrell", State::Switch, "AdvancedGroup", "", false},
    {"SWSingleCell", State::Switch, "AdvancedGroup", "", false},
    {"CBAutoTune", State::Check, "AdvancedGroup", "Automatic tuning", true},
    {"SWShade", State::Switch, "AdvancedGroup", "", false},
    {"CBAutoLum", State::Check, "AdvancedGroup", "Automatic luminance", true},
    {"SWSmartMask", State::Switch, "DensityGroup", "", false},
    {"CBRedraw", State::Check, "SmartGroup", "Live redraw", false},
    {"CBSmartGrid", State::Check, "SmartGroup", "Grid", false},
    {"SWSmart", State::Switch, "SmartGroup", "", false},
    {"CBLowRes", State::Check, "SuperGroup", "Create LowRes mosaic for 'Super'", true},
    {"RBAnsi", State::Radio, "GeneralGroup", "ANSI", false},
    {"RBMetric", State::Radio, "GeneralGroup", "Metric", true},
    {"SWAutoUpdate", State::Switch, "GeneralGroup", "", false},
    {"SWSaveStone", State::Switch, "GeneralGroup", "", false},
    {"SWSaveRaw", State::Switch, "GeneralGroup", "", false},
    {"SWStartImg", State::Switch, "GeneralGroup", "", true},
    {"SWHighDPI", State::Switch, "GeneralGroup", "", true},
    {"CBM24Bit", State::Check, "Panel19", "Alpha", false},
    {"CBM32Bit", State::Check, "Panel19", "32 Bit", true},
    {"CBSwap", State::Check, "TranspGroup", "Invert grayscale", false},
    {"CBGray", State::Check, "TranspGroup", "Apply as grayscale", false},
    {"CBChroma", State::Check, "TranspGroup", "Apply transparency", false},
    {"CBSelected", State::Check, "Panel8", "Selected colour", false},
    {"UseXMLBox", State::Check, "XMLGroup", "Use the XML data", false},
    {"CBFreqBox", State::Check, "XMLGroup", "Save frequency as XML", false},
    {"CBFreqCSV", State::Check, "XMLGroup", "Save frequency as CSV", false},
    {"CBShowFreq", State::Check, "XMLGroup", "Show most used in mosaic", false},
    {"CBSaveSuperBlend", State::Check, "XMLGroup", "Save the blend (super) source", false},
    {"CBStopAfterXML", State::Check, "XMLGroup", "Stop after lay-out creation", false},
    {"CBQuickEdit", State::Check, "XMLGroup", "Quick", false},
    {"CBVerifyLib", State::Check, "Panel14", "Verify content", false},
    {"SWExitSave", State::Switch, "Panel4", "", true},
};

// items is compared with Items() as a whole vector, so both order and count matter. index is the
// expected ItemIndex, and -1 means nothing is selected.
struct ComboCase { const char* name; const char* parent; std::vector<std::string> items; int index; };

// A list can hold items with nothing selected: TxtCombo has one item and index -1. MethodCombo's
// index 1 selects "Optimized variety", which the test checks again through Text().
const ComboCase kCombos[] = {
    {"TxtCombo", "TextureGroup", {"t_Canvas"}, -1},
    {"FileTypesCombo", "FolderGroup", {}, -1},  // empty list: no item can be selected
    {"LibOneCombo", "NewLibGroup", {}, -1},
    {"LibTwoCombo", "NewLibGroup", {}, -1},
    {"MethodCombo", "QualSizeGroup",
     {"Random tiles", "Optimized variety", "Force to use all tiles", "Full randomization",
      "Black and white optimized"}, 1},
    {"PaperSizeCombo", "QualSizeGroup", {"A4", "A3"}, 0},
    {"MskCombo", "MasksGroup", {"Masks"}, 0},
    {"ResizeQCombo", "QualityGroup", {"Draft", "Normal", "Smooth", "Sharp"}, 1},
    {"StyleCombo", "GeneralGroup", {}, -1},
    {"LanguageCombo", "GeneralGroup", {"English"}, 0},
    {"OpenLibCombo", "Panel14", {}, -1},
};

// gtest builds a fresh fixture for each TEST_F. Changes made by the radio and clamp tests
// therefore never reach the other tests, and each test sees the form as just constructed.
class MainFormInventory : public ::testing::Test {
 protected:
  // The tests reach controls two ways: through the form's named members, such as SatnBar or
  // MainMenu1, and by name through FindControl.
  TMainFormBase form;
};

TEST_F(MainFormInventory, ValueControlsHaveTheirKindRangeAndStartValue) {
  for (const auto& c : kRanges) {
    SCOPED_TRACE(c.name);
    // An ASSERT failing inside the loop returns from the test body. One missing control therefore
    // hides any faults in the rows after it.
    TControl* ctl = form.FindControl(c.name);
    ASSERT_NE(ctl, nullptr);
    if (c.kind == Kind::Bar) {
      // dynamic_cast gives null when the control is of another class. A row with the wrong Kind
      // then fails with this message instead of reading the wrong getters.
      auto* b = dynamic_cast<TScrollBar*>(ctl);
      ASSERT_NE(b, nullptr) << "not a scroll bar";
      // EXPECT rather than ASSERT, so a wrong minimum, maximum and start value of one control are
      // all reported in the same run.
      EXPECT_EQ(b->Min(), c.min);
      EXPECT_EQ(b->Max(), c.max);
      EXPECT_EQ(b->Position(), c.value);
    } else {
      auto* s = dynamic_cast<TSpinEdit*>(ctl);
      ASSERT_NE(s, nullptr) << "not a spin edit";
      EXPECT_EQ(s->MinValue(), c.min);
      EXPECT_EQ(s->MaxValue(), c.max);
      EXPECT_EQ(s->Value(), c.value);
    }
  }
}

TEST_F(MainFormInventory, SwitchesCheckBoxesAndRadioButtonsStartAsCreated) {
  for (const auto& c : kStates) {
    SCOPED_TRACE(c.name);
    TControl* ctl = form.FindControl(c.name);
    ASSERT_NE(ctl, nullptr);
    // The parent is checked before the kind is branched on, so switches must also sit in their
    // named group.
    EXPECT_EQ(ctl->ParentName, c.parent);
    if (c.kind == State::Check) {
      auto* b = dynamic_cast<TCheckBox*>(ctl);
      ASSERT_NE(b, nullptr) << "not a check box";
      EXPECT_EQ(b->Checked(), c.on);
      EXPECT_EQ(b->Caption(), c.caption);
    } else if (c.kind == State::Radio) {
      auto* b = dynamic_cast<TRadioButton*>(ctl);
      ASSERT_NE(b, nullptr) << "not a radio button";
      EXPECT_EQ(b->Checked(), c.on);
      EXPECT_EQ(b->Caption(), c.caption);
    } else {
      // The remaining kind is State::Switch, and only IsOn is compared with on.
      auto* b = dynamic_cast<TToggleSwitch*>(ctl);
      ASSERT_NE(b, nullptr) << "not a switch";
      EXPECT_EQ(b->IsOn(), c.on);
    }
  }
}

TEST_F(MainFormInventory, ComboBoxesHoldTheirItemsAsCreated) {
  for (const auto& c : kCombos) {
    SCOPED_TRACE(c.name);
    // The lookup and the cast are done together. A missing name and a control of another class
    // both give null and fail the same assertion.
    auto* cb = dynamic_cast<TComboBox*>(form.FindControl(c.name));
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->ParentName, c.parent);
    EXPECT_EQ(cb->Items(), c.items);
    EXPECT_EQ(cb->ItemIndex(), c.index);
  }
  // Text follows the selected item: index 1 of MethodCombo's five entries is "Optimized variety".
  EXPECT_EQ(form.MethodCombo->Text(), "Optimized variety");
}

// Each radio group has exactly one checked button, and checking another moves the mark.
TEST_F(MainFormInventory, RadioGroupsKeepOneButtonChecked) {
  // These are the radio rows of kStates, grouped by parent, so exclusivity is only required within
  // a group.
  const std::vector<std::vector<TRadioButton*>> groups = {
      {form.CBQuartRot, form.CBHalfRot},
      {form.RBSpiral, form.RBCircle, form.RBRectangular, form.RBHexagons, form.RBDiamonds},
      {form.RBAnsi, form.RBMetric}};
  for (const auto& g : groups) {
    // Buttons are picked in list order, starting from the form's start state. After each
    // SetChecked(true), every button of the group must read checked exactly when it is the picked
    // one. For example, picking RBSpiral must clear RBRectangular, which started checked.
    for (TRadioButton* pick : g) {
      pick->SetChecked(true);
      for (TRadioButton* rb : g) EXPECT_EQ(rb->Checked(), rb == pick) << pick->Name << " / " << rb->Name;
    }
  }
}

// SetPosition keeps a bar inside the range listed in kRanges. -150 on SatnBar (-100..100) reads
// back -100, and 10 on CellsizeBar (24..100) reads back 24. Only values below the minimum are
// tried.
TEST_F(MainFormInventory, ValuesOutsideTheRangeAreClamped) {
  form.SatnBar->SetPosition(-150);
  EXPECT_EQ(form.SatnBar->Position(), -100);
  form.BrgtBar->SetPosition(-100);
  EXPECT_EQ(form.BrgtBar->Position(), -50);
  form.CellsizeBar->SetPosition(10);
  EXPECT_EQ(form.CellsizeBar->Position(), 24);
  form.AmountBar->SetPosition(1);
  EXPECT_EQ(form.AmountBar->Position(), 4);
}

TEST_F(MainFormInventory, PagesGroupsAndFixedParts) {
  const std::vector<std::string> pages1 = {"TabPreproc", "TabResult", "TabColour", "TabLib",
                                           "TabMask", "TabControls", "TabLog"};
  const std::vector<std::string> pages2 = {"TabQuality", "TabMasks", "TabPattern", "TabSpecial",
                                           "TabSmart", "TabSettings", "TabMulti", "TabTrans",
                                           "TabXML", "TabOpenLib"};
  std::vector<std::string> got1, got2;
  // Pages are compared as ordered vectors, so the check covers both which tabs exist and their
  // order.
  for (auto* p : form.PageControl1->Pages) got1.push_back(p->Name);
  for (auto* p : form.PageControl2->Pages) got2.push_back(p->Name);
  EXPECT_EQ(got1, pages1);
  EXPECT_EQ(got2, pages2);
  // TabControls is hidden as a tab in PageControl1 yet still hosts PageControl2, as the next line
  // checks.
  EXPECT_FALSE(form.TabControls->TabVisible());
  EXPECT_EQ(form.PageControl2->ParentName, "TabControls");
  // The caption is compared exactly, including three spaces of padding on each side.
  EXPECT_EQ(form.TabPreproc->Caption(), "   Pre-process   ");

  // Group boxes are found by name and only their captions are checked. ASSERT ends the test at the
  // first missing group.
  struct GroupCase { const char* name; const char* caption; };
  const GroupCase groups[] = {
      {"QualSizeGroup", "Quality and size"}, {"LibMatchGroup", "Library match"},
      {"PatternGroup", "Pattern"},           {"RandomGroup", "Tile grid"},
      {"CircularsGroup", "Circulars"},       {"AdvancedGroup", "Miscellaneous options"},
      {"DensityGroup", "Smart pattern masks"}, {"SmartGroup", "Adaptive patterns"},
      {"QualityGroup", "Quality settings"},  {"SuperGroup", "Super mosaic"},
      {"GeneralGroup", "General settings"},  {"TranspGroup", "Transparency settings"},
      {"XMLGroup", "Finetune controls"},     {"FineGroup", "Finetune divisions"},
      {"OpenLibGroup", "Available libraries"}};
  for (const auto& g : groups) {
    TControl* c = form.FindControl(g.name);
    ASSERT_NE(c, nullptr) << g.name;
    EXPECT_EQ(c->Caption(), g.caption);
  }

  // Panels() must report exactly seven status bar panels after construction.
  EXPECT_EQ(form.StatusBar->Panels().size(), 7u);
  EXPECT_EQ(form.SecTimer->Interval, 1000);
  EXPECT_TRUE(form.LogBook->Lines().empty());
  EXPECT_FALSE(form.SuperBtn->Visible());
  EXPECT_FALSE(form.WarningBtn->Visible());
  EXPECT_FALSE(form.StressBtn->Visible());
  // Construction alone leaves both flags false: the form is neither ready nor loading.
  EXPECT_FALSE(form.FormReady);
  EXPECT_FALSE(form.Loading);
}

// The menus in order, with their captions as created.
TEST_F(MainFormInventory, MenuItemsInOrder) {
  // Each case pairs a top-level caption with its sub-item captions in order. The "?" menu is
  // expected to have no sub-items.
  struct MenuCase { const char* menu; std::vector<std::string> items; };
  const MenuCase menus[] = {
      {"File", {"Open", "New", "Save mosaic", "Print mosaic", "Save smart mask", "Open smart mask", "Exit"}},
      {"Library", {"Open", "New", "Single cell picture", "Check library integrity"}},
      {"View", {"Colour tuning", "Smart mask", "Library management"}},
      {"Projects", {"Open project", "Save project", "Reset to default"}},
      {"Folders", {"Open save folder", "Open project folder", "Open mask folder", "Open source folder"}},
      {"Tools", {"About us", "Manual", "Preferences", "Online help (legacy)", "Web update", "XML features"}},
      {"?", {}}};
  // The count is asserted first, so the indexed loop below never reads past the end of either
  // Items or menus.
  ASSERT_EQ(form.MainMenu1->Items.size(), std::size(menus));
  for (size_t i = 0; i < std::size(menus); ++i) {
    // Top-level menus are matched by position, so a reordered menu bar fails even when every
    // caption is present.
    TMenuItem* m = form.MainMenu1->Items[i];
    EXPECT_EQ(m->Caption(), menus[i].menu);
    std::vector<std::string> got;
    // Sub-item captions are collected in order and compared as one vector. The menu's caption is
    // added to the failure message.
    for (auto* it : m->Items) got.push_back(it->Caption());
    EXPECT_EQ(got, menus[i].items) << menus[i].menu;
  }
  EXPECT_FALSE(form.XMLBtn->Visible());
}

TEST_F(MainFormInventory, EveryControlHasAUniqueName) {
  std::set<std::string> names;
  // std::set::insert returns false in second when the name is already present. Each repeat after
  // the first occurrence is reported with its name, which keeps the name lookups in the other
  // tests unambiguous.
  for (const auto& c : form.Controls()) EXPECT_TRUE(names.insert(c->Name).second) << c->Name;
}

// Every control that names a parent sits on a container of this form.
TEST_F(MainFormInventory, EveryParentExists) {
  for (const auto& c : form.Controls()) {
    // Controls with no parent name, or whose parent is the form itself, are skipped. The form is
    // not looked up through FindControl.
    if (c->ParentName.empty() || c->ParentName == form.Name) continue;
    // The message names both the child and the parent it claims, so a mistyped ParentName shows
    // which control refers to it.
    EXPECT_NE(form.FindControl(c->ParentName), nullptr) << c->Name << " on " << c->ParentName;
  }
}

}  // namespace
