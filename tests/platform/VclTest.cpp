// Control models: the firing rules, ranges, radio groups, forms, the picture view's geometry and the
// thumbnail list, all without widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "platform/Vcl.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts a handler's calls and remembers what the model held while it ran.
struct FireLog {
  // Number of times the handler ran; a test compares it with the count it expects for the case.
  int count = 0;
  // Positions read from inside the handler, in call order, so a test can check that the model
  // already held the new value when the event fired.
  std::vector<int32_t> seen;
};

// ---- Scroll bar ----

struct ScrollCase {
  const char* name;
  // The range and start position given to the constructor before the handler is attached, so
  // building the bar can never be counted as a change.
  int32_t min, max, start;
  std::function<void(TScrollBar&)> act;
  // The state expected after act runs: the clamped position, both ends of the range, and how many
  // times OnChange fired.
  int32_t position, wantMin, wantMax;
  int fires;
};

// Clamping comes before the change check. Starting at 100 with range 0..100, setting 101 clamps
// back to 100, so nothing fires. SetMin(150) with max 100 raises the max and the position to 150
// as well, which fires once. SetParams(70, 10, 60) clamps 70 to the new max 60, and moving from 20
// to 60 fires once.
TEST(ScrollBarRules, FiresOnceWhenThePositionChangesAndClampsToTheRange) {
  const ScrollCase cases[] = {
      {"set inside the range", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(40); }, 40, 0, 100, 1},
      {"set to the same value", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(10); }, 10, 0, 100, 0},
      {"set beyond the maximum", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(250); }, 100, 0, 100, 1},
      {"set below the minimum", 5, 100, 10, [](TScrollBar& b) { b.SetPosition(-3); }, 5, 5, 100, 1},
      {"beyond the maximum while at it", 0, 100, 100, [](TScrollBar& b) { b.SetPosition(101); }, 100, 0, 100, 0},
      {"maximum below the position", 0, 100, 80, [](TScrollBar& b) { b.SetMax(50); }, 50, 0, 50, 1},
      {"maximum above the position", 0, 100, 80, [](TScrollBar& b) { b.SetMax(500); }, 80, 0, 500, 0},
      {"minimum above the position", 0, 100, 20, [](TScrollBar& b) { b.SetMin(30); }, 30, 30, 100, 1},
      {"minimum above the maximum", 0, 100, 20, [](TScrollBar& b) { b.SetMin(150); }, 150, 150, 150, 1},
      {"params moving the position", 0, 100, 20, [](TScrollBar& b) { b.SetParams(70, 10, 60); }, 60, 10, 60, 1},
      {"params keeping the position", 0, 100, 20, [](TScrollBar& b) { b.SetParams(20, 0, 300); }, 20, 0, 300, 0},
      {"from the widget", 0, 100, 20, [](TScrollBar& b) { b.UserSetPosition(21); }, 21, 0, 100, 1},
      {"two changes", 0, 100, 20, [](TScrollBar& b) { b.SetPosition(1); b.SetPosition(2); }, 2, 0, 100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh bar and log, so no state or handler carries over between cases.
    TScrollBar bar("ShapeBar", c.min, c.max, c.start);
    FireLog log;
    bar.OnChange = [&](TObject* sender) {
      EXPECT_EQ(sender, &bar);
      ++log.count;
      log.seen.push_back(bar.Position());
    };
    c.act(bar);
    EXPECT_EQ(bar.Position(), c.position);
    EXPECT_EQ(bar.Min(), c.wantMin);
    EXPECT_EQ(bar.Max(), c.wantMax);
    EXPECT_EQ(log.count, c.fires);
    // The guard keeps back() away from an empty vector in the cases that expect no call.
    if (log.count > 0) {
      EXPECT_EQ(log.seen.back(), c.position);  // the handler reads the new value
    }
  }
}

// Out-of-range input is clamped at construction. A start of 99 in 10..20 becomes 20. An inverted
// range (min 10, max 5) collapses to 10..10, which pulls the position to 10.
TEST(ScrollBarRules, ConstructionClampsAndFiresNothing) {
  TScrollBar bar("B", 10, 20, 99);
  EXPECT_EQ(bar.Position(), 20);
  TScrollBar inverted("C", 10, 5, 7);
  EXPECT_EQ(inverted.Min(), 10);
  EXPECT_EQ(inverted.Max(), 10);
  EXPECT_EQ(inverted.Position(), 10);
}

// A handler that changes the position again re-enters OnChange rather than being suppressed.
// Setting 90 fires once; the handler sets 50, which fires a second time; that call sees 50 and
// stops, so the count is 2.
TEST(ScrollBarRules, AHandlerThatSetsThePositionAgainSeesItsOwnChange) {
  TScrollBar bar("B", 0, 100, 0);
  int fires = 0;
  bar.OnChange = [&](TObject*) {
    ++fires;
    if (bar.Position() > 50) bar.SetPosition(50);  // a handler limiting the bar
  };
  bar.SetPosition(90);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_EQ(fires, 2);
}

// ---- Spin edit ----

struct SpinCase {
  const char* name;
  std::function<void(TSpinEdit&)> act;
  int32_t value;
  int fires;
};

// Every case starts from range 1..12 with value 10. Setting 13 clamps to 12 and fires. Lowering
// the maximum to 8 drags the value from 10 down to 8 and fires. Raising it to 80 leaves 10 alone
// and fires nothing.
TEST(SpinEditRules, FiresOnceWhenTheValueChangesAndClampsToTheRange) {
  const SpinCase cases[] = {
      {"inside", [](TSpinEdit& s) { s.SetValue(5); }, 5, 1},
      {"same", [](TSpinEdit& s) { s.SetValue(10); }, 10, 0},
      {"above", [](TSpinEdit& s) { s.SetValue(13); }, 12, 1},
      {"below", [](TSpinEdit& s) { s.SetValue(0); }, 1, 1},
      {"maximum below the value", [](TSpinEdit& s) { s.SetMaxValue(8); }, 8, 1},
      {"maximum above the value", [](TSpinEdit& s) { s.SetMaxValue(80); }, 10, 0},
      {"minimum above the value", [](TSpinEdit& s) { s.SetMinValue(11); }, 11, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSpinEdit spin("JPGQSpin", 1, 12, 10);
    int fires = 0;
    spin.OnChange = [&](TObject*) { ++fires; };
    c.act(spin);
    EXPECT_EQ(spin.Value(), c.value);
    EXPECT_EQ(fires, c.fires);
  }
}

// ---- Check box, switch, edit ----

TEST(StateRules, CheckBoxSwitchAndEditFireOnlyOnAChange) {
  TCheckBox check("CBRandom", "Random", false);
  TToggleSwitch sw("SWSmart", false);
  TEdit edit("NewLibEdit");
  int checkFires = 0, switchFires = 0, editFires = 0;
  check.OnClick = [&](TObject*) { ++checkFires; };
  sw.OnClick = [&](TObject*) { ++switchFires; };
  edit.OnChange = [&](TObject*) { ++editFires; };

  // Each control is set to the state it already holds, so none of the three handlers may run.
  check.SetChecked(false);
  sw.SetState(TToggleSwitchState::tssOff);
  edit.SetText("");
  EXPECT_EQ(checkFires + switchFires + editFires, 0);

  // The second call in each pair repeats the state just set. SetOn(true) after SetState(tssOn)
  // counts as the same state too, which is why each handler ends at exactly one call.
  check.SetChecked(true);
  check.SetChecked(true);
  sw.SetState(TToggleSwitchState::tssOn);
  sw.SetOn(true);
  edit.SetText("lib");
  edit.SetText("lib");
  EXPECT_EQ(checkFires, 1);
  EXPECT_EQ(switchFires, 1);
  EXPECT_EQ(editFires, 1);
  EXPECT_TRUE(check.Checked());
  EXPECT_EQ(sw.State(), TToggleSwitchState::tssOn);
  EXPECT_EQ(check.Caption(), "Random");
}

// ---- Combo box ----

TEST(ComboBoxRules, ItemIndexFromCodeNeverFiresAndTheUserChangeFiresOnce) {
  TComboBox combo("MethodCombo", {"a", "b", "c"}, 0);
  int fires = 0;
  combo.OnChange = [&](TObject*) { ++fires; };

  // fires is cumulative across steps, because the counter is never reset inside the loop.
  struct Step { const char* name; std::function<void()> act; int32_t index; std::string text; int fires; };
  // The steps share one combo and run in order. Out-of-range indices from code become -1 and are
  // not clamped. Replacing the items keeps index 1 when it still exists ("y") and drops to -1 when
  // it does not. Only the first user pick changes anything, so the count stays at 1 from then on.
  const Step steps[] = {
      {"code sets 2", [&] { combo.SetItemIndex(2); }, 2, "c", 0},
      {"code sets beyond the items", [&] { combo.SetItemIndex(7); }, -1, "", 0},
      {"user picks 1", [&] { combo.UserSetItemIndex(1); }, 1, "b", 1},
      {"user picks 1 again", [&] { combo.UserSetItemIndex(1); }, 1, "b", 1},
      {"items that keep the index", [&] { combo.SetItems({"x", "y"}); }, 1, "y", 1},
      {"items that drop it", [&] { combo.SetItems({"only"}); }, -1, "", 1},
      {"code sets -5", [&] { combo.SetItemIndex(-5); }, -1, "", 1},
      {"added and chosen by code", [&] { combo.AddItem("z"); combo.SetItemIndex(1); }, 1, "z", 1},
      {"cleared", [&] { combo.ClearItems(); }, -1, "", 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(combo.ItemIndex(), s.index);
    EXPECT_EQ(combo.Text(), s.text);
    EXPECT_EQ(fires, s.fires);
  }
  // A constructor index past the single item gives -1, just as SetItemIndex does.
  TComboBox outOfRange("C", {"a"}, 3);
  EXPECT_EQ(outOfRange.ItemIndex(), -1);
}

// ---- Radio buttons on a form ----

TEST(RadioGroupRules, CheckingOneClearsTheOthersOfItsGroupOnly) {
  TForm form("Form1");
  // The arguments are name, caption, initial checked state and group name; rect and metric start
  // checked in different groups.
  auto* rect = form.Make<TRadioButton>("RBRectangular", "Rectangular", true, "pattern");
  auto* circle = form.Make<TRadioButton>("RBCircle", "Circle", false, "pattern");
  auto* spiral = form.Make<TRadioButton>("RBSpiral", "Spiral", false, "pattern");
  auto* metric = form.Make<TRadioButton>("RBMetric", "Metric", true, "units");
  std::vector<std::string> fired;
  // The handler records the sender's Name, so each step can check which buttons fired and in what
  // order.
  for (TRadioButton* rb : {rect, circle, spiral, metric})
    rb->OnClick = [&fired](TObject* s) { fired.push_back(static_cast<TRadioButton*>(s)->Name); };

  struct Step { const char* name; TRadioButton* target; bool value; std::vector<bool> state; std::vector<std::string> fired; };
  // The state vectors list rect, circle, spiral, metric. Only the button being checked fires;
  // siblings that get cleared fire nothing. Unchecking from code fires nothing and may leave its
  // group with no button checked.
  const Step steps[] = {
      {"check circle", circle, true, {false, true, false, true}, {"RBCircle"}},
      {"check circle again", circle, true, {false, true, false, true}, {}},
      {"check spiral", spiral, true, {false, false, true, true}, {"RBSpiral"}},
      {"uncheck spiral from code", spiral, false, {false, false, false, true}, {}},
      {"check rectangular", rect, true, {true, false, false, true}, {"RBRectangular"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    fired.clear();
    s.target->SetChecked(s.value);
    EXPECT_EQ(rect->Checked(), s.state[0]);
    EXPECT_EQ(circle->Checked(), s.state[1]);
    EXPECT_EQ(spiral->Checked(), s.state[2]);
    EXPECT_EQ(metric->Checked(), s.state[3]);  // another group is never touched
    EXPECT_EQ(fired, s.fired);
  }
  // Siblings holds the other members of the button's group: "pattern" has three buttons, so two
  // siblings each, while metric is alone in "units".
  EXPECT_EQ(rect->Siblings.size(), 2u);
  EXPECT_EQ(metric->Siblings.size(), 0u);
}

// When two buttons of one group are both created checked, the later one wins and the earlier is
// cleared. An empty group name links no buttons, so X and Y both stay checked.
TEST(RadioGroupRules, AGroupStartsWithAtMostOneCheckedAndAnEmptyGroupStandsAlone) {
  TForm form("Form1");
  auto* a = form.Make<TRadioButton>("A", "", true, "g");
  auto* b = form.Make<TRadioButton>("B", "", true, "g");
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  auto* x = form.Make<TRadioButton>("X", "", true, "");
  auto* y = form.Make<TRadioButton>("Y", "", true, "");
  EXPECT_TRUE(x->Checked());
  EXPECT_TRUE(y->Checked());
}

// ---- Forms ----

TEST(FormRules, FindsControlsByNameWithoutRegardToCaseAndByParent) {
  TForm form("Form1");
  auto* group = form.Make<TPanel>("QualSizeGroup");
  auto* bar = form.Make<TScrollBar>("AmountBar", 10, 500, 100);
  // ParentName is set after Make. The label's lowercase parent name still counts, so parent
  // matching ignores case just as name lookup does.
  bar->ParentName = "QualSizeGroup";
  auto* label = form.Make<TLabel>("AmountLbl");
  label->ParentName = "qualsizegroup";
  form.Make<TButton>("StartBtn");

  struct FindCase { const char* name; TControl* want; };
  // Only the whole name matches, in any case: the prefix "AmountBa" and the empty string both
  // return nullptr.
  const FindCase cases[] = {{"AmountBar", bar}, {"amountbar", bar}, {"AMOUNTBAR", bar}, {"QualSizeGroup", group},
                            {"AmountBa", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form.FindControl(c.name), c.want);
  }
  // FindAs checks the control's type as well as its name, so a scroll bar asked for as a TLabel
  // gives nullptr.
  EXPECT_EQ(form.FindAs<TScrollBar>("amountBAR"), bar);
  EXPECT_EQ(form.FindAs<TLabel>("AmountBar"), nullptr);
  // Children come back in creation order. ChildrenOf("") returns the two controls with no
  // ParentName: the panel and the button.
  EXPECT_EQ(form.ChildrenOf("QUALSIZEGROUP"), (std::vector<TControl*>{bar, label}));
  EXPECT_EQ(form.ChildrenOf("").size(), 2u);
  EXPECT_FALSE(form.Visible());  // a form starts hidden until Show()
  form.Show();
  EXPECT_TRUE(form.Visible());
}

TEST(FormRules, EveryModelChangeCallsSync) {
  TForm form("Form1");
  auto* bar = form.Make<TScrollBar>("Bar", 0, 10, 0);
  auto* combo = form.Make<TComboBox>("Combo", std::vector<std::string>{"a", "b"}, 0);
  auto* status = form.Make<TStatusBar>("StatusBar", 3);
  auto* memo = form.Make<TMemo>("LogBook");
  auto* gauge = form.Make<TGauge>("LibBar");
  auto* shape = form.Make<TShape>("BackShape");
  auto* label = form.Make<TLabel>("Label7");
  auto* view = form.Make<TImageView>("Viewer32");
  int syncs = 0;
  // The same counter is installed as the Sync hook on every control the form owns, so each case
  // can check for exactly one call.
  for (const auto& c : form.Controls()) c->Sync = [&syncs] { ++syncs; };

  struct SyncCase { const char* name; std::function<void()> act; };
  const SyncCase cases[] = {
      {"position", [&] { bar->SetPosition(3); }},
      {"range", [&] { bar->SetMax(20); }},
      {"combo index", [&] { combo->SetItemIndex(1); }},
      {"panel text", [&] { status->SetPanelText(2, "Size: 3 MB"); }},
      {"memo line", [&] { memo->AddLine("12:00:00 start"); }},
      {"gauge", [&] { gauge->SetProgress(50); }},
      {"swatch", [&] { shape->SetBrushColor(0x00FF00); }},
      {"caption", [&] { label->SetCaption("Ratio: 2.0x"); }},
      {"font colour", [&] { label->SetFontColor(0x6C6C6C); }},
      {"enabled", [&] { label->SetEnabled(false); }},
      {"hint", [&] { label->SetHint("tip"); }},
      {"view update", [&] { view->Update(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    syncs = 0;
    c.act();
    EXPECT_EQ(syncs, 1);
  }
  syncs = 0;
  // The status bar was made with 3 panels, so index 9 is out of range.
  status->SetPanelText(9, "no such panel");  // out of range: ignored, no crash
  label->SetCaption("Ratio: 2.0x");           // unchanged
  EXPECT_EQ(syncs, 0);
}

// Progress stays inside MinValue..MaxValue. Lowering the maximum from 10 to 4 pulls a progress of
// 10 down to 4. A maximum of 0 forces 0, and -3 is raised to the minimum of 0.
TEST(GaugeRules, ProgressStaysInsideTheRange) {
  TGauge g("ProgGauge");
  g.SetMaxValue(10);
  g.SetProgress(25);
  EXPECT_EQ(g.Progress(), 10);
  g.SetMaxValue(4);
  EXPECT_EQ(g.Progress(), 4);
  g.SetMaxValue(0);
  EXPECT_EQ(g.Progress(), 0);
  EXPECT_EQ(g.MinValue(), 0);
  g.SetProgress(-3);
  EXPECT_EQ(g.Progress(), 0);
}

// Appending lines leaves Revision unchanged; replacing the whole list with SetLines raises it.
TEST(MemoRules, RevisionCountsChangesOtherThanAppends) {
  TMemo memo("LogBook");
  uint64_t r0 = memo.Revision();
  memo.AddLine("a");
  memo.AddLine("b");
  EXPECT_EQ(memo.Revision(), r0);
  memo.SetLines({"x"});
  EXPECT_GT(memo.Revision(), r0);
  EXPECT_EQ(memo.Lines(), std::vector<std::string>{"x"});
}

// AutoCheck flips Checked before OnClick runs, so the handler sees true on the first click and
// false on the second. A disabled item's click reaches no handler.
TEST(MenuRules, AutoCheckTogglesBeforeTheHandlerAndDisabledItemsDoNothing) {
  TMenuItem item("XMLBtn");
  item.AutoCheck = true;
  std::vector<bool> seen;
  item.OnClick = [&](TObject*) { seen.push_back(item.Checked); };
  item.UserClick();
  item.UserClick();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  item.SetEnabled(false);
  item.UserClick();
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ProcessMessagesRule, RunsPendingEventsOfTheApplication) {
  // ProcessMessages needs a running application object; the assertion stops the test if none was
  // created.
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  bool ran = false;
  // A zero-delay single shot is only queued, so ran turns true only if ProcessMessages dispatches
  // the pending event.
  QTimer::singleShot(0, [&ran] { ran = true; });
  ProcessMessages();
  EXPECT_TRUE(ran);
}

// ---- Picture view geometry ----

struct MapCase {
  const char* name;
  int32_t picW, picH, viewW, viewH;
  // Zoom is a percentage; 0 is handled as 100 %.
  double zoom;
  int32_t scrollX, scrollY;
  int32_t vx, vy;      // a view pixel
  int32_t px, py;      // the picture pixel it shows
  int32_t offX, offY;  // where the picture's corner lies in the view
};

// A picture smaller than the view is centred: at 100 %, a 100x80 picture in 300x300 sits at (100,
// 110). The expected pixels agree with measuring from the view pixel's centre and flooring. At 50
// % the corner is at 125, and (135 - 125 + 0.5) / 0.5 = 21. At 25 %, (0 - 100 + 0.5) / 0.25 =
// -398. A larger picture is offset by minus the scroll, which is clamped to picture minus view:
// 400 - 300 = 100 and 400 - 200 = 200.
TEST(ImageViewGeometry, MapsViewPixelsToPicturePixelsAtEveryZoom) {
  const MapCase cases[] = {
      {"100 %, centred", 100, 80, 300, 300, 100, 0, 0, 150, 130, 50, 20, 100, 110},
      {"200 %, centred", 100, 80, 300, 300, 200, 0, 0, 151, 71, 50, 0, 50, 70},
      {"50 %, centred", 100, 80, 300, 300, 50, 0, 0, 135, 140, 21, 21, 125, 130},
      {"200 %, scrolled", 400, 400, 300, 200, 200, 120, 40, 10, 10, 65, 25, -120, -40},
      {"scroll beyond the end is clamped", 400, 400, 300, 200, 100, 9999, 9999, 0, 0, 100, 200, -100, -200},
      {"25 %, a point beside the picture", 400, 400, 300, 300, 25, 0, 0, 0, 0, -398, -398, 100, 100},
      {"zoom 0 counts as 100 %", 10, 10, 10, 10, 0, 0, 0, 3, 4, 3, 4, 0, 0},
      {"an empty view", 10, 10, 0, 0, 100, 0, 0, 3, 4, 3, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageView v("Viewer32");
    v.Picture.SetSize(c.picW, c.picH);
    // Fitting is switched off so that the Zoom set below is the one used, instead of one derived
    // from the view size.
    v.FitToWindow = false;
    v.Zoom = c.zoom;
    v.ViewWidth = c.viewW;
    v.ViewHeight = c.viewH;
    v.ScrollX = c.scrollX;
    v.ScrollY = c.scrollY;
    EXPECT_EQ(v.OffsetX(), c.offX);
    EXPECT_EQ(v.OffsetY(), c.offY);
    int32_t px, py;
    v.ViewToPicturePixel(c.vx, c.vy, px, py);
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
    double bx, by, fx, fy;
    v.ViewToPicture(c.vx, c.vy, fx, fy);
    // The round trip uses doubles, so it must come back to the view pixel within rounding error,
    // even for points outside the picture.
    v.PictureToView(fx, fy, bx, by);  // the two mappings are inverse
    EXPECT_NEAR(bx, c.vx, 1e-9);
    EXPECT_NEAR(by, c.vy, 1e-9);
  }
}

// The fit zoom is the smaller of the two view/picture ratios. For 200x100 in 100x100 that is
// min(0.5, 1.0), so 50 %. For 10x10 in 100x50 it is min(10, 5), so 500 %, which shrink-only caps
// at 100. 100000x10 in 1x1 falls below the limit and clamps to MinZoom. An empty picture or view
// gives 100.
TEST(ImageViewGeometry, FitZoomHoldsForEmptyPicturesAndViews) {
  struct FitCase { const char* name; int32_t pw, ph, vw, vh; bool shrinkOnly; double zoom; };
  const FitCase cases[] = {
      {"wide picture", 200, 100, 100, 100, false, 50},
      {"tall picture", 100, 400, 100, 100, false, 25},
      {"small picture enlarged", 10, 10, 100, 50, false, 500},
      {"small picture kept", 10, 10, 100, 50, true, 100},
      {"empty picture", 0, 0, 100, 100, false, 100},
      {"empty view", 100, 100, 0, 0, false, 100},
      {"flat view", 100, 100, 100, 0, false, 100},
      {"long picture in a tiny view", 100000, 10, 1, 1, false, TImageView::MinZoom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageView v("PreViewer");
    v.Picture.SetSize(c.pw, c.ph);
    v.FitShrinkOnly = c.shrinkOnly;
    v.SetViewSize(c.vw, c.vh);
    EXPECT_DOUBLE_EQ(v.FitZoom(), c.zoom);
    v.Update();
    // Only cases with a non-empty picture and view check the zoom Update applies; the empty cases
    // check FitZoom alone.
    if (c.pw > 0 && c.vw > 0 && c.vh > 0) {
      EXPECT_DOUBLE_EQ(v.Zoom, c.zoom);  // FitToWindow derives the zoom
    }
    // Maximum scroll is never negative, even when the picture is smaller than the view.
    EXPECT_GE(v.MaxScrollX(), 0);
    EXPECT_GE(v.MaxScrollY(), 0);
  }
}

// ZoomAt keeps the picture point under (50, 60) within one picture pixel and switches FitToWindow
// off. Setting the current zoom fires nothing. Clamping 1e9 and -5 to the limits each changes the
// zoom, so the count ends at 3.
TEST(ImageViewGeometry, ZoomAtKeepsThePointUnderTheMouseAndFiresOnce) {
  TImageView v("Viewer32");
  v.Picture.SetSize(1000, 800);
  v.SetViewSize(200, 200);
  v.SetZoom(100);
  int fires = 0;
  v.OnZoomChange = [&](TObject*) { ++fires; };
  double px0, py0;
  v.ViewToPicture(50, 60, px0, py0);
  v.ZoomAt(200, 50, 60);
  double px1, py1;
  v.ViewToPicture(50, 60, px1, py1);
  EXPECT_NEAR(px1, px0, 1.0);
  EXPECT_NEAR(py1, py0, 1.0);
  EXPECT_DOUBLE_EQ(v.Zoom, 200);
  EXPECT_FALSE(v.FitToWindow);
  EXPECT_EQ(fires, 1);
  v.SetZoom(200);
  EXPECT_EQ(fires, 1);
  v.SetZoom(1e9);
  EXPECT_DOUBLE_EQ(v.Zoom, TImageView::MaxZoom);
  v.SetZoom(-5);
  EXPECT_DOUBLE_EQ(v.Zoom, TImageView::MinZoom);
  EXPECT_EQ(fires, 3);
}

TEST(ImageViewGeometry, SelectionIsNormalisedClippedAndAFlatOneIsRemoved) {
  struct SelCase { const char* name; TRect in; TRect want; int fires; };
  const SelCase cases[] = {
      {"inside", Rect(10, 10, 30, 20), Rect(10, 10, 30, 20), 1},
      {"same again", Rect(10, 10, 30, 20), Rect(10, 10, 30, 20), 0},
      {"reversed corners", Rect(30, 20, 10, 10), Rect(10, 10, 30, 20), 0},
      {"beyond the picture", Rect(-5, 50, 120, 90), Rect(0, 50, 100, 80), 1},
      {"flat", Rect(5, 5, 5, 40), TRect{}, 1},
      {"outside", Rect(200, 200, 300, 300), TRect{}, 0},
  };
  // All cases share one view and run in order, so "same again", the reversed corners and the
  // second empty result each compare equal to the stored selection and fire nothing. A zero-width
  // rectangle becomes the empty TRect. Clipping to the 100x80 picture keeps only the overlap.
  TImageView v("PreViewer");
  v.Picture.SetSize(100, 80);
  int fires = 0;
  v.OnSelectionChange = [&](TObject*) { ++fires; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fires = 0;
    v.SetSelection(c.in);
    EXPECT_EQ(v.Selection, c.want);
    EXPECT_EQ(fires, c.fires);
  }
  TImageView empty("Empty");
  empty.SetSelection(Rect(0, 0, 10, 10));  // an empty picture holds no selection
  EXPECT_FALSE(empty.HasSelection());
}

// With a limit of 2, three saves keep only the last two pictures, 2 and 3. Undo restores the
// newest one (3) and removes it; DropLastUndo then discards the remaining entry. The final Undo
// fails and leaves the picture untouched.
TEST(ImageViewUndo, KeepsAtMostTheLimitAndRestoresInReverseOrder) {
  TImageView v("DensMask");
  v.UndoLimit = 2;
  for (uint32_t c : {1u, 2u, 3u}) {
    v.Picture = TBitmap32(2, 2, c);
    v.SaveUndo();
  }
  EXPECT_EQ(v.UndoCount(), 2);
  v.Picture = TBitmap32(2, 2, 9u);
  ASSERT_TRUE(v.Undo());
  EXPECT_EQ(v.Picture.Pixel(0, 0), 3u);
  v.DropLastUndo();
  EXPECT_EQ(v.UndoCount(), 0);
  EXPECT_FALSE(v.Undo());
  EXPECT_EQ(v.Picture.Pixel(0, 0), 3u);
}

// ---- Thumbnail list ----

TEST(ThumbnailViewRules, AddsReadablePicturesAsFittingThumbnails) {
  TestSupport::TempHome home;
  std::string wide = TestSupport::WriteUniformPng(home / "masks/wide.png", 300, 100, Color32(200, 10, 10));
  std::string tall = TestSupport::WriteUniformPng(home / "masks/tall.png", 20, 80, Color32(10, 200, 10));
  TThumbnailView view("LeftView");
  // Thumbnails fit a 60x40 box and keep the aspect ratio. 300x100 scales by 0.2 to 60x20, and
  // 20x80 scales by 0.5 to 10x40.
  view.ThumbWidth = 60;
  view.ThumbHeight = 40;
  struct AddCase { std::string file; bool ok; int32_t tw, th, pw, ph; };
  const AddCase cases[] = {
      {wide, true, 60, 20, 300, 100},
      {tall, true, 10, 40, 20, 80},
      {home / "masks/missing.png", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int32_t before = view.Count();
    EXPECT_EQ(view.AddFile(c.file), c.ok);
    ASSERT_EQ(view.Count(), before + (c.ok ? 1 : 0));
    // A file that cannot be read returns false and adds no item, so there is nothing further to
    // inspect.
    if (!c.ok) continue;
    const auto& item = view.Item(view.Count() - 1);
    EXPECT_EQ(item.Thumbnail.Width(), c.tw);
    EXPECT_EQ(item.Thumbnail.Height(), c.th);
    EXPECT_EQ(item.PictureWidth, c.pw);
    EXPECT_EQ(item.PictureHeight, c.ph);
    EXPECT_EQ(item.FileName, c.file);
  }
  // The caption is the file name without its directory. Pixel (30, 10) lies inside the 60x20
  // thumbnail, and the uniform red of 200 survives scaling.
  EXPECT_EQ(view.Item(0).Caption, "wide.png");
  EXPECT_EQ(RedComponent(view.Item(0).Thumbnail.Pixel(30, 10)), 200);
  EXPECT_EQ(view.FileNames(), (std::vector<std::string>{wide, tall}));
}

TEST(ThumbnailViewRules, SelectingFromCodeIsQuietAndAUserClickFiresOnce) {
  TThumbnailView view("RightView");
  for (int i = 0; i < 4; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    view.AddItem({name, TBitmap32(4, 4), "", 4, 4});
  }
  std::vector<int32_t> selected;
  int clicks = 0;
  view.OnImageSelect = [&](TObject*, int32_t i) { selected.push_back(i); };
  view.OnClick = [&](TObject*) { ++clicks; };

  // Selecting from code fires neither OnImageSelect nor OnClick. An index past the four items
  // clears the selection to -1 rather than clamping.
  view.SetItemIndex(2);
  EXPECT_EQ(view.ItemIndex(), 2);
  EXPECT_EQ(view.SelectedIndices(), std::vector<int32_t>{2});
  EXPECT_TRUE(selected.empty());
  view.SetItemIndex(9);
  EXPECT_EQ(view.ItemIndex(), -1);

  // A user selection fires OnImageSelect with the index and OnClick once. A click on a nonexistent
  // item fires neither.
  view.UserSelect(1);
  EXPECT_EQ(selected, std::vector<int32_t>{1});
  EXPECT_EQ(clicks, 1);
  view.UserSelect(7);  // no such item
  EXPECT_EQ(clicks, 1);

  // Items 0, 1 (from the user click) and 3 are now selected, so deleting them leaves only f2.
  // DeleteItem with an index past the end removes nothing.
  view.SetSelected(0, true);
  view.SetSelected(3, true);
  view.DeleteSelected();
  EXPECT_EQ(view.FileNames(), (std::vector<std::string>{"f2"}));
  EXPECT_EQ(view.ItemIndex(), -1);  // the selected one went away
  view.DeleteItem(5);
  EXPECT_EQ(view.Count(), 1);
  view.Clear();
  EXPECT_EQ(view.Count(), 0);
}

// Cell takes column then row; the grid has 3 columns and 2 rows.
TEST(StringGrid, ResizingKeepsTheTextsThatStillFit) {
  TStringGrid grid("PathGrid", 3, 2);
  grid.SetCell(0, 0, "ID");
  grid.SetCell(2, 1, "remark");
  grid.SetCell(3, 0, "outside");  // no such column: nothing happens
  EXPECT_EQ(grid.Cell(3, 0), "");
  grid.SetRowCount(5);
  EXPECT_EQ(grid.Cell(0, 0), "ID");
  EXPECT_EQ(grid.Cell(2, 1), "remark");
  EXPECT_EQ(grid.Cell(2, 4), "");
  // Shrinking discards the text of dropped cells, so growing back to 3 columns shows empty cells,
  // not the old text.
  grid.SetColCount(2);  // drops column 2
  EXPECT_EQ(grid.Cell(0, 0), "ID");
  EXPECT_EQ(grid.Cell(2, 1), "");
  grid.SetColCount(3);
  EXPECT_EQ(grid.Cell(2, 1), "");
  // A row count below 1 is raised to 1. Row 0 keeps its text, and a negative column reads as an
  // empty string.
  grid.SetRowCount(0);  // a grid keeps one row
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.Cell(0, 0), "ID");
  EXPECT_EQ(grid.Cell(-1, 0), "");
}

TEST(StringGrid, UserEditsFireAndCodeWritesDoNot) {
  TStringGrid grid("PathGrid", 6, 11);
  std::vector<std::string> edits;
  // The handler receives column, row and the new text; it is joined into one string such as
  // "2,3=75".
  grid.OnSetEditText = [&](TObject*, int32_t c, int32_t r, const std::string& t) {
    edits.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + t);
  };
  grid.SetCell(1, 1, "50");
  EXPECT_TRUE(edits.empty());
  grid.UserSetCell(2, 3, "75");
  EXPECT_EQ(edits, std::vector<std::string>{"2,3=75"});
  EXPECT_EQ(grid.Cell(2, 3), "75");
  // The OnSelectCell handler vetoes column 0 by clearing canSelect. A refused selection leaves Row
  // at 1; an allowed one moves both Col and Row.
  grid.OnSelectCell = [](TObject*, int32_t c, int32_t, bool& canSelect) { canSelect = c != 0; };
  grid.UserSelectCell(0, 4);
  EXPECT_EQ(grid.Row, 1);  // refused
  grid.UserSelectCell(4, 4);
  EXPECT_EQ(grid.Col, 4);
  EXPECT_EQ(grid.Row, 4);
}

}  // namespace
