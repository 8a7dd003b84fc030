// The widget binder and the picture views: names, mirroring without firing, user changes firing once,
// layout by parent name, the main window, mouse mapping, selection drawing, zoom and drawing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageViewWidget.h"
#include "platform/Vcl.h"
#include "platform/Widgets.h"

namespace {

// prefix + i + suffix (built by appending: GCC 12 warns falsely on chained string sums).
std::string Numbered(const char* prefix, int i, const char* suffix = "") {
  std::string s = prefix;
  s += std::to_string(i);
  s += suffix;
  return s;
}

template <class W>
W* As(QWidget* w) {
  // A widget of another type is recorded as a non-fatal failure by EXPECT_NE and null is returned,
  // so the test goes on to report its other checks.
  auto* x = dynamic_cast<W*>(w);
  EXPECT_NE(x, nullptr);
  return x;
}

// ---- Names ----

TEST(WidgetBinding, EveryWidgetCarriesItsControlsName) {
  // One control of each kind the binder handles, so each kind is checked for its object name and
  // for being found under the root.
  TForm form("Form1");
  form.Make<TScrollBar>("ShapeBar", 50, 200, 100);
  form.Make<TSpinEdit>("JPGQSpin", 1, 12, 10);
  form.Make<TCheckBox>("CBRandom", "Random", false);
  form.Make<TRadioButton>("RBMetric", "Metric", true, "units");
  form.Make<TToggleSwitch>("SWSmart", false);
  form.Make<TComboBox>("MethodCombo", std::vector<std::string>{"a", "b"}, 0);
  form.Make<TListBox>("FileListBox");
  form.Make<TLabel>("Label7");
  form.Make<TEdit>("NewLibEdit");
  form.Make<TButton>("StartBtn");
  form.Make<TPanel>("QualSizeGroup")->SetCaption("Quality and size");
  form.Make<TPanel>("Panel4");
  auto* pages = form.Make<TPageControl>("PageControl1");
  // This parent name makes the tab sheet a page of PageControl1, so the ActivePage check at the
  // end has a page to find.
  form.Make<TTabSheet>("TabPreproc")->ParentName = "PageControl1";
  form.Make<TStatusBar>("StatusBar", 3);
  form.Make<TMemo>("LogBook");
  form.Make<TGauge>("LibBar");
  form.Make<TShape>("BackShape");
  form.Make<TImageView>("PreViewer");
  form.Make<TThumbnailView>("LeftView");
  form.Make<TTimer>("SecTimer");
  // MainMenu1 is the root of the menu tree: its Items hold File1, and File1's Items hold Exit1,
  // which BuildMenuBar turns into a QMenu and a QAction.
  auto* main = form.Make<TMenuItem>("MainMenu1");
  auto* file = form.Make<TMenuItem>("File1");
  file->SetCaption("File");
  auto* exit = form.Make<TMenuItem>("Exit1");
  exit->SetCaption("Exit");
  main->Items = {file};
  file->Items = {exit};

  QWidget root;
  // BuildFormContents puts a widget for each control under root; the menu bar is built apart from
  // it and owned here by unique_ptr.
  Widgets::BuildFormContents(&form, &root);
  std::unique_ptr<QMenuBar> bar(Widgets::BuildMenuBar(&form, nullptr));
  for (const auto& c : form.Controls()) {
    SCOPED_TRACE(c->Name);
    // Menu items and timers are not checked through WidgetOf; they are checked below instead, the
    // timer as a QTimer child of root and the items inside the menu bar.
    if (dynamic_cast<TMenuItem*>(c.get()) || dynamic_cast<TTimer*>(c.get())) continue;
    QWidget* w = Widgets::WidgetOf(c.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName().toStdString(), c->Name);
    // findChild searches recursively, so this holds whether the widget sits straight under root or
    // inside a container.
    EXPECT_EQ(root.findChild<QWidget*>(QString::fromStdString(c->Name)), w);
  }
  EXPECT_NE(root.findChild<QTimer*>("SecTimer"), nullptr);
  // File1 has sub-items and so becomes a QMenu; Exit1 has none and becomes a QAction whose text is
  // its caption.
  EXPECT_NE(bar->findChild<QMenu*>("File1"), nullptr);
  ASSERT_NE(bar->findChild<QAction*>("Exit1"), nullptr);
  EXPECT_EQ(bar->findChild<QAction*>("Exit1")->text(), "Exit");
  // Building the page control makes its first page active with no user action.
  EXPECT_EQ(pages->ActivePage(), form.FindControl("TabPreproc"));
}

// ---- A user change through the widget ----

struct UserCase {
  const char* name;
  // The counter is taken by reference so the handler lambda can raise the loop's local fires.
  std::function<TControl*(TForm&, int& fires)> make;  // makes the model and counts its handler
  std::function<void(QWidget*)> user;                 // what the user does on the widget
  std::function<bool(TControl*)> updated;             // the model holds the user's value
};

TEST(WidgetBinding, AUserChangeUpdatesTheModelAndFiresItsHandlerOnce) {
  // The second scroll bar case relies on QScrollBar clamping setValue(5000) to its maximum, 100,
  // so the model receives 100 and the handler fires once.
  const UserCase cases[] = {
      {"scroll bar",
       [](TForm& f, int& n) { auto* c = f.Make<TScrollBar>("AmountBar", 0, 100, 10); c->OnChange = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QScrollBar>(w)->setValue(42); },
       [](TControl* c) { return static_cast<TScrollBar*>(c)->Position() == 42; }},
      {"scroll bar pushed past its end",
       [](TForm& f, int& n) { auto* c = f.Make<TScrollBar>("AmountBar", 0, 100, 10); c->OnChange = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QScrollBar>(w)->setValue(5000); },
       [](TControl* c) { return static_cast<TScrollBar*>(c)->Position() == 100; }},
      {"spin edit",
       [](TForm& f, int& n) { auto* c = f.Make<TSpinEdit>("JPGQSpin", 1, 12, 10); c->OnChange = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QSpinBox>(w)->setValue(7); },
       [](TControl* c) { return static_cast<TSpinEdit*>(c)->Value() == 7; }},
      {"check box",
       [](TForm& f, int& n) { auto* c = f.Make<TCheckBox>("CBBlend", "Blend", false); c->OnClick = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QCheckBox>(w)->click(); },
       [](TControl* c) { return static_cast<TCheckBox*>(c)->Checked(); }},
      {"radio button",
       [](TForm& f, int& n) {
         // RBMetric starts checked in group "units", so the click on RBInch must uncheck it; the
         // updated check reads it through Siblings[0].
         f.Make<TRadioButton>("RBMetric", "Metric", true, "units");
         auto* c = f.Make<TRadioButton>("RBInch", "Inch", false, "units");
         c->OnClick = [&n](TObject*) { ++n; };
         return c;
       },
       [](QWidget* w) { As<QRadioButton>(w)->click(); },
       [](TControl* c) { return static_cast<TRadioButton*>(c)->Checked() && !static_cast<TRadioButton*>(c)->Siblings[0]->Checked(); }},
      {"switch",
       [](TForm& f, int& n) { auto* c = f.Make<TToggleSwitch>("SWSmart", false); c->OnClick = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QAbstractButton>(w)->click(); },
       [](TControl* c) { return static_cast<TToggleSwitch*>(c)->IsOn(); }},
      {"combo box",
       [](TForm& f, int& n) {
         auto* c = f.Make<TComboBox>("MethodCombo", std::vector<std::string>{"a", "b", "c"}, 0);
         c->OnChange = [&n](TObject*) { ++n; };
         return c;
       },
       [](QWidget* w) { As<QComboBox>(w)->setCurrentIndex(2); },
       [](TControl* c) { return static_cast<TComboBox*>(c)->ItemIndex() == 2; }},
      {"edit",
       [](TForm& f, int& n) { auto* c = f.Make<TEdit>("NewLibEdit"); c->OnChange = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QLineEdit>(w)->setText("merged"); },
       [](TControl* c) { return static_cast<TEdit*>(c)->Text() == "merged"; }},
      {"list box",
       [](TForm& f, int& n) {
         auto* c = f.Make<TListBox>("FileListBox");
         c->Items = {"a.jpg", "b.jpg"};
         c->OnClick = [&n](TObject*) { ++n; };
         return c;
       },
       [](QWidget* w) { As<QListWidget>(w)->setCurrentRow(1); },
       [](TControl* c) { return static_cast<TListBox*>(c)->ItemIndex == 1; }},
      {"button",
       [](TForm& f, int& n) { auto* c = f.Make<TButton>("StartBtn"); c->OnClick = [&n](TObject*) { ++n; }; return c; },
       [](QWidget* w) { As<QPushButton>(w)->click(); },
       [](TControl*) { return true; }},
      {"thumbnail view",
       [](TForm& f, int& n) {
         auto* c = f.Make<TThumbnailView>("LeftView");
         // Three items, so that row 2 exists for the user to select.
         for (int i = 0; i < 3; ++i) c->AddItem({Numbered("m", i), TBitmap32(8, 8, clWhite32), "", 8, 8});
         c->OnClick = [&n](TObject*) { ++n; };
         return c;
       },
       [](QWidget* w) { As<QListWidget>(w)->setCurrentRow(2); },
       [](TControl* c) { return static_cast<TThumbnailView*>(c)->ItemIndex() == 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh form and host for each case, so no binding or count carries over to the next case.
    TForm form("Form1");
    int fires = 0;
    TControl* model = c.make(form, fires);
    QWidget host;
    // The widget is a child of host and is destroyed with it at the end of each iteration.
    QWidget* w = Widgets::CreateWidget(model, &host);
    ASSERT_NE(w, nullptr);
    // Loading the model's value into the widget while binding must not reach the handler.
    EXPECT_EQ(fires, 0);  // binding fires nothing
    c.user(w);
    // Exactly one firing: the widget's signal updates the model, and mirroring that value back
    // onto the widget adds no second call.
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(c.updated(model));
  }
}

TEST(WidgetBinding, AUserTabChangeAndAMenuClickFireOnce) {
  TForm form("Form1");
  auto* pc = form.Make<TPageControl>("PageControl1");
  auto* a = form.Make<TTabSheet>("TabPreproc");
  auto* b = form.Make<TTabSheet>("TabResult");
  // Both sheets name the page control as parent; Pages keeps the order in which they were made, a
  // then b.
  a->ParentName = b->ParentName = "PageControl1";
  a->SetCaption("Pre-process");
  b->SetCaption("Mosaic result");
  int tabFires = 0;
  pc->OnChange = [&](TObject*) { ++tabFires; };
  auto* item = form.Make<TMenuItem>("Savemosaic1");
  int menuFires = 0;
  item->OnClick = [&](TObject*) { ++menuFires; };

  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* tabs = As<QTabWidget>(Widgets::WidgetOf(pc));
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), "Mosaic result");
  EXPECT_EQ(pc->Pages, (std::vector<TTabSheet*>{a, b}));
  EXPECT_EQ(pc->ActivePage(), a);
  EXPECT_EQ(tabFires, 0);
  // Acting as the user through the QTabWidget moves the model's ActivePage and fires OnChange
  // once.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(pc->ActivePage(), b);
  EXPECT_EQ(tabFires, 1);
  // The other direction: hiding the model's tab hides tab 1 in the widget.
  b->SetTabVisible(false);
  EXPECT_FALSE(tabs->isTabVisible(1));

  // With no parent the action is owned here; triggering it stands for a menu click.
  std::unique_ptr<QAction> action(Widgets::BuildAction(item, nullptr));
  action->trigger();
  EXPECT_EQ(menuFires, 1);
}

// ---- Letting go of a scroll bar ----

// The user drags a bar's handle while code moves the bar (a playing video moves its position bar):
// the handle stays under the mouse, and letting go hands the user's place to the model and reports
// the release once, with that place.
TEST(WidgetBinding, ReleasingABarsHandleKeepsTheUsersPlace) {
  TForm form("Form1");
  // Range 0 to 100 starting at 0, so the handle starts at the left end and a 150-pixel move on a
  // 400-pixel bar lands well past 20.
  auto* bar = form.Make<TScrollBar>("VideoBar", 0, 100, 0);
  std::vector<int32_t> released;
  // The handler reads the model's position at the moment of release, which shows the model already
  // holds the user's place when OnMouseUp runs.
  bar->OnMouseUp = [&](TObject*) { released.push_back(bar->Position()); };
  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* sb = As<QScrollBar>(Widgets::WidgetOf(bar));
  sb->resize(400, 20);
  // Where the handle is, as the bar itself works it out.
  QStyleOptionSlider option;
  option.initFrom(sb);
  option.orientation = Qt::Horizontal;
  option.state |= QStyle::State_Horizontal;
  option.minimum = sb->minimum();
  option.maximum = sb->maximum();
  option.sliderPosition = option.sliderValue = sb->value();
  option.singleStep = sb->singleStep();
  option.pageStep = sb->pageStep();
  option.subControls = QStyle::SC_All;
  const QPoint handle =
      sb->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, sb).center();
  const auto send = [sb](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // A real mouse event carries both a local and a global position, so the global one is mapped
    // from the bar.
    QMouseEvent ev(type, QPointF(at), sb->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(sb, &ev);
  };
  // A left press on the handle and a move with the left button held is what QScrollBar treats as a
  // slider drag.
  send(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, handle + QPoint(150, 0), Qt::NoButton, Qt::LeftButton);
  const int32_t chosen = sb->value();
  ASSERT_GT(chosen, 20);
  EXPECT_EQ(bar->Position(), chosen);
  // During the drag a code change to the model must not pull the handle out from under the mouse.
  bar->SetPosition(3);  // code moves the bar meanwhile
  EXPECT_EQ(sb->value(), chosen);
  EXPECT_TRUE(released.empty());
  // On release the model is set back to the user's place, overwriting the 3 set by code, and
  // OnMouseUp fires once.
  send(QEvent::MouseButtonRelease, handle + QPoint(150, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(bar->Position(), chosen);
  EXPECT_EQ(released, std::vector<int32_t>{chosen});
  bar->SetPosition(3);  // once let go, code moves the handle again
  EXPECT_EQ(sb->value(), 3);
}

// ---- Code changes mirror on the widget without firing through it ----

TEST(WidgetBinding, CodeChangesAreMirroredWithoutASecondFiring) {
  TForm form("Form1");
  // Range 10 to 100, starting at 40.
  auto* bar = form.Make<TScrollBar>("CellsizeBar", 10, 100, 40);
  auto* combo = form.Make<TComboBox>("PaperSizeCombo", std::vector<std::string>{"A4", "A3", "XXL"}, 0);
  auto* rbA = form.Make<TRadioButton>("RBRectangular", "Rectangular", true, "pattern");
  auto* rbB = form.Make<TRadioButton>("RBCircle", "Circle", false, "pattern");
  auto* label = form.Make<TLabel>("Label15");
  auto* btn = form.Make<TButton>("MaskPenBtn");
  int barFires = 0, comboFires = 0;
  bar->OnChange = [&](TObject*) { ++barFires; };
  combo->OnChange = [&](TObject*) { ++comboFires; };
  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* sb = As<QScrollBar>(Widgets::WidgetOf(bar));
  auto* cb = As<QComboBox>(Widgets::WidgetOf(combo));
  auto* ra = As<QRadioButton>(Widgets::WidgetOf(rbA));
  auto* rb = As<QRadioButton>(Widgets::WidgetOf(rbB));
  auto* lb = As<QLabel>(Widgets::WidgetOf(label));
  auto* pb = As<QPushButton>(Widgets::WidgetOf(btn));

  // A code setter fires the model's own OnChange once; the widget takes the value without firing a
  // second time through its signal.
  bar->SetPosition(70);
  EXPECT_EQ(sb->value(), 70);
  EXPECT_EQ(barFires, 1);
  // Lowering the maximum below the position 70 clamps the position to 50, and that clamp counts as
  // a change, so barFires reaches 2.
  bar->SetMax(50);
  EXPECT_EQ(sb->maximum(), 50);
  EXPECT_EQ(sb->value(), 50);
  EXPECT_EQ(barFires, 2);

  // Combo box code changes fire nothing, unlike the scroll bar's above; comboFires stays 0 through
  // both calls.
  combo->SetItemIndex(2);
  EXPECT_EQ(cb->currentIndex(), 2);
  // Replacing the items leaves no entry selected, shown by the combo as index -1.
  combo->SetItems({"A4", "A3"});
  EXPECT_EQ(cb->count(), 2);
  EXPECT_EQ(cb->currentIndex(), -1);
  EXPECT_EQ(comboFires, 0);

  // Checking RBCircle in code unchecks RBRectangular in the widgets as well, since both belong to
  // group "pattern".
  rbB->SetChecked(true);
  EXPECT_TRUE(rb->isChecked());
  EXPECT_FALSE(ra->isChecked());
  rb->click();  // a click on the checked button keeps it checked
  EXPECT_TRUE(rbB->Checked());
  EXPECT_TRUE(rb->isChecked());

  // A carriage return in a caption becomes a newline in the QLabel's text.
  label->SetCaption("Mosaic size\rTiles");
  EXPECT_EQ(lb->text(), "Mosaic size\nTiles");
  label->SetVisible(false);
  EXPECT_TRUE(lb->isHidden());
  label->SetEnabled(false);
  EXPECT_FALSE(lb->isEnabled());
  label->SetHint("the grid");
  EXPECT_EQ(lb->toolTip(), "the grid");

  // SetDown drives the push button's checked state.
  btn->SetDown(true);
  EXPECT_TRUE(pb->isChecked());
  pb->click();  // the pressed state follows the model, not the click
  EXPECT_TRUE(pb->isChecked());
  btn->SetDown(false);
  EXPECT_FALSE(pb->isChecked());
}

TEST(WidgetBinding, GaugeStatusBarMemoAndSwatchMirrorTheirModels) {
  TForm form("Form1");
  auto* gauge = form.Make<TGauge>("ProgGauge");
  auto* status = form.Make<TStatusBar>("StatusBar", 3);
  auto* memo = form.Make<TMemo>("LogBook");
  auto* shape = form.Make<TShape>("BackShape");
  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* bar = As<QProgressBar>(Widgets::WidgetOf(gauge));

  struct GaugeCase { const char* name; int32_t max, progress; int wantMax, wantValue; };
  // A maximum of 0 is shown as maximum 1 with value 0: a QProgressBar whose minimum and maximum
  // are both 0 shows a busy animation instead of a level. The last case goes back to 0 after 10.
  const GaugeCase cases[] = {{"maximum 0 shows an empty bar", 0, 0, 1, 0}, {"half", 10, 5, 10, 5}, {"back to 0", 0, 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gauge->SetMaxValue(c.max);
    gauge->SetProgress(c.progress);
    EXPECT_LT(bar->minimum(), bar->maximum());  // never Qt's busy animation
    EXPECT_EQ(bar->maximum(), c.wantMax);
    EXPECT_EQ(bar->value(), c.wantValue);
  }

  // Each panel is a QLabel inside the status bar named after the control plus _Panel and the
  // panel's index.
  status->SetPanelText(2, " Size: 1.14 GB");
  auto* sbw = As<QStatusBar>(Widgets::WidgetOf(status));
  auto* panel2 = sbw->findChild<QLabel*>("StatusBar_Panel2");
  ASSERT_NE(panel2, nullptr);
  EXPECT_EQ(panel2->text(), " Size: 1.14 GB");

  auto* text = As<QPlainTextEdit>(Widgets::WidgetOf(memo));
  // The memo's widget is read-only, so its lines come only from the model.
  EXPECT_TRUE(text->isReadOnly());
  memo->AddLine("10:00:00 one");
  memo->AddLine("10:00:01 two");
  EXPECT_EQ(text->toPlainText(), "10:00:00 one\n10:00:01 two");
  // AddLine appends one line; SetLines replaces the whole text.
  memo->SetLines({"fresh"});
  EXPECT_EQ(text->toPlainText(), "fresh");

  // A window colour keeps red in the low byte, so 0x0000FF is pure red and the pixel reads
  // #ff0000.
  shape->SetBrushColor(0x0000FF);  // red as a window colour
  QWidget* swatch = Widgets::WidgetOf(shape);
  swatch->resize(24, 24);
  EXPECT_EQ(swatch->grab().toImage().pixelColor(12, 12).name(), "#ff0000");
}

TEST(WidgetBinding, AWordWrappingButtonBreaksItsCaptionToItsWidth) {
  TForm form("Form1");
  auto* plain = form.Make<TButton>("StartBtn");
  plain->SetCaption("Your mosaic dimensions may be too big to handle");
  auto* wrapping = form.Make<TButton>("WarningBtn");
  // WordWrap is set before the caption, so the button is built to wrap.
  wrapping->WordWrap = true;
  wrapping->SetCaption("Your mosaic dimensions may be too big to handle");
  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* plainButton = As<QPushButton>(Widgets::WidgetOf(plain));
  auto* button = As<QPushButton>(Widgets::WidgetOf(wrapping));
  // The plain button keeps its caption on one line, with no breaks added.
  EXPECT_EQ(plainButton->text().toStdString(), "Your mosaic dimensions may be too big to handle");
  // Shown on its own, so each resize reaches it at once.
  std::unique_ptr<QWidget> shown(button);
  // Taken out of root and owned by shown, so it is deleted once, at the end of the test.
  button->setParent(nullptr);
  button->show();

  for (int width : {120, 200, 600}) {
    SCOPED_TRACE(width);
    // processEvents delivers the resize, after which the button rewraps its caption to the new
    // width.
    button->resize(width, button->sizeHint().height());
    QApplication::processEvents();
    const QStringList lines = button->text().split('\n');
    // Joining the lines with spaces gives back the caption, so wrapping only turns spaces into
    // line breaks.
    EXPECT_EQ(lines.join(' ').toStdString(), "Your mosaic dimensions may be too big to handle");
    // 16 pixels are kept for the button's frame and padding: at width 120 every line must measure
    // at most 104 pixels.
    for (const QString& line : lines) EXPECT_LE(button->fontMetrics().horizontalAdvance(line), width - 16);
    // The size hint grows with the line count; a caption on three lines asks for at least three
    // font heights.
    EXPECT_GE(button->sizeHint().height(), button->fontMetrics().height() * int(lines.size()));
    if (width == 600) {
      EXPECT_EQ(lines.size(), 1);
    } else {
      EXPECT_GT(lines.size(), 1);
    }
  }
  // A new caption is wrapped as well.
  button->resize(120, button->height());
  // The button is 120 wide again here; "Short" fits on one line, so the new caption has no break.
  wrapping->SetCaption("Short");
  EXPECT_EQ(button->text().toStdString(), "Short");
  // It never asks for more width than its longest word.
  EXPECT_LT(button->minimumSizeHint().width(), button->fontMetrics().horizontalAdvance("Your mosaic dimensions"));
}

TEST(WidgetBinding, EitherSideMayGoFirst) {
  // The model goes first: the widget stays usable and reaches nothing.
  auto bar = std::make_unique<TScrollBar>("Bar", 0, 10, 0);
  int fires = 0;
  bar->OnChange = [&](TObject*) { ++fires; };
  QWidget host;
  auto* sb = As<QScrollBar>(Widgets::CreateWidget(bar.get(), &host));
  // Once the model is gone, setValue on the widget must not reach its OnChange, so fires stays 0.
  bar.reset();
  sb->setValue(5);
  EXPECT_EQ(fires, 0);

  // The widget goes first: the model forgets it and keeps working.
  TScrollBar other("Other", 0, 10, 0);
  // The widget is deleted at once; the model then clears its Widget pointer and its Sync flag, and
  // its setters keep working with no widget.
  delete Widgets::CreateWidget(&other, &host);
  EXPECT_EQ(other.Widget, nullptr);
  EXPECT_FALSE(other.Sync);
  other.SetPosition(3);
  EXPECT_EQ(other.Position(), 3);

  // A second binding replaces the first; the first widget no longer forwards.
  TScrollBar third("Third", 0, 10, 0);
  third.OnChange = [&](TObject*) { ++fires; };
  // Two bindings of one model: only the last widget forwards user changes, and WidgetOf returns
  // it.
  auto* first = As<QScrollBar>(Widgets::CreateWidget(&third, &host));
  auto* second = As<QScrollBar>(Widgets::CreateWidget(&third, &host));
  first->setValue(4);
  EXPECT_EQ(fires, 0);
  second->setValue(6);
  EXPECT_EQ(fires, 1);
  EXPECT_EQ(Widgets::WidgetOf(&third), second);
}

// ---- Layout by parent name ----

TEST(FormLayout, ControlsLandInTheContainerTheirParentNames) {
  TForm form("Form1");
  auto* group = form.Make<TPanel>("QualSizeGroup");
  group->SetCaption("Quality and size");
  auto* bar = form.Make<TScrollBar>("AmountBar", 50, 500, 100);
  // A lowercase parent name still finds QualSizeGroup: parent names are matched without regard to
  // case.
  bar->ParentName = "qualsizegroup";
  // A scroll bar's caption is shown as a separate QLabel named AmountBar_Caption inside the same
  // container.
  bar->SetCaption("Amount");
  auto* check = form.Make<TCheckBox>("CBRandom", "Random", false);
  check->ParentName = "QualSizeGroup";
  auto* pc = form.Make<TPageControl>("PageControl1");
  // Naming the form itself as parent places the control straight under the root widget.
  pc->ParentName = "Form1";
  auto* tab = form.Make<TTabSheet>("TabPreproc");
  tab->ParentName = "PageControl1";
  // A chain of parents, Panel12 in TabPreproc in PageControl1 and PreViewer in Panel12, checked
  // with isAncestorOf, which allows widgets in between.
  auto* plain = form.Make<TPanel>("Panel12");
  plain->ParentName = "TabPreproc";
  auto* view = form.Make<TImageView>("PreViewer");
  view->ParentName = "Panel12";
  auto* orphan = form.Make<TLabel>("Label99");
  // A parent name that matches no control leaves the label straight under root.
  orphan->ParentName = "NoSuchPanel";

  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  auto* box = As<QGroupBox>(Widgets::WidgetOf(group));
  EXPECT_EQ(box->title(), "Quality and size");
  EXPECT_EQ(Widgets::WidgetOf(bar)->parentWidget(), box);
  EXPECT_EQ(Widgets::WidgetOf(check)->parentWidget(), box);
  auto* caption = box->findChild<QLabel*>("AmountBar_Caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Amount");
  EXPECT_EQ(dynamic_cast<QGroupBox*>(Widgets::WidgetOf(plain)), nullptr);  // no caption: a plain frame
  EXPECT_TRUE(Widgets::WidgetOf(tab)->isAncestorOf(Widgets::WidgetOf(view)));
  EXPECT_TRUE(Widgets::WidgetOf(pc)->isAncestorOf(Widgets::WidgetOf(plain)));
  EXPECT_EQ(Widgets::WidgetOf(orphan)->parentWidget(), &root);
  EXPECT_EQ(Widgets::WidgetOf(pc)->parentWidget(), &root);
}

// A group box's widget hands a left press and a move, with the point relative to the box, to its
// handlers; a right press, a release and the events of another widget reach neither.
TEST(FormLayout, TheGroupMouseFilterHandsPressesAndMovesToTheBoxesHandlers) {
  TForm form("Form1");
  // Both panels have captions and so become group boxes; only HelpGroup is in the list the filter
  // serves.
  auto* help = form.Make<TPanel>("HelpGroup");
  help->SetCaption("Help");
  auto* other = form.Make<TPanel>("OtherGroup");
  other->SetCaption("Other");
  QWidget root;
  Widgets::BuildFormContents(&form, &root);
  std::vector<std::string> seen;
  // Each handler appends "what name x,y", so the order and coordinates of all calls are compared
  // in one check.
  const auto record = [&seen](const char* what) {
    return [&seen, what](TGroupBox* group, int32_t x, int32_t y) {
      seen.push_back(std::string(what) + " " + group->Name + " " + std::to_string(x) + "," + std::to_string(y));
    };
  };
  // The second argument lists the boxes the filter serves; OtherGroup has the filter installed too
  // but is not listed, so its press below is not reported.
  QObject* filter = Widgets::MakeGroupMouseFilter(
      &root, [help] { return std::vector<TGroupBox*>{help}; }, record("down"), record("move"));
  for (TPanel* group : {help, other}) Widgets::WidgetOf(group)->installEventFilter(filter);

  const auto send = [](TPanel* group, QEvent::Type type, Qt::MouseButton button, int x, int y) {
    QWidget* w = Widgets::WidgetOf(group);
    const QPointF pos(x, y);
    // Positions are given relative to the group's widget and reach the handlers unchanged: 12,7 in
    // gives 12,7 out.
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
  };
  // An Enter event makes the filter turn on mouse tracking, which lets moves with no button held
  // reach it.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(Widgets::WidgetOf(help), &enter);
  EXPECT_TRUE(Widgets::WidgetOf(help)->hasMouseTracking());
  send(help, QEvent::MouseButtonPress, Qt::LeftButton, 12, 7);
  send(help, QEvent::MouseMove, Qt::NoButton, 20, 9);
  send(help, QEvent::MouseButtonPress, Qt::RightButton, 12, 7);
  send(help, QEvent::MouseButtonRelease, Qt::LeftButton, 12, 7);
  send(other, QEvent::MouseButtonPress, Qt::LeftButton, 12, 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"down HelpGroup 12,7", "move HelpGroup 20,9"}));
}

// An 84-character library name in a label, a combo box and a status panel: the window keeps its width
// (no horizontal scroll bar), the texts are cut, and the last status panel (the date) keeps its text.
TEST(FormLayout, LongNamesAreCutAndNeverWidenTheWindow) {
  // 84 characters of N is far wider than a 520-pixel window in any usual font.
  const std::string name(84, 'N');
  TForm form("Form1");
  form.Width = 520;
  form.Height = 300;
  form.Make<TLabel>("LibLbl")->SetCaption("Library: " + name);
  form.Make<TComboBox>("LibCombo", std::vector<std::string>{"Alpha", name}, 1);
  auto* status = form.Make<TStatusBar>("StatusBar", 3);
  // Panels 0 and 1 are given fixed widths; panel 2, the date, takes the rest.
  status->SetPanelWidth(0, 150);
  status->SetPanelWidth(1, 170);
  status->SetPanelText(0, " 71 / 19221 MB");
  status->SetPanelText(1, " Library: " + name);
  status->SetPanelText(2, " 14 December 2026   05:06");
  std::unique_ptr<QMainWindow> win(Widgets::BuildMainWindow(&form));
  win->show();
  QApplication::processEvents();
  EXPECT_EQ(win->width(), 520);
  // The form's contents sit in a QScrollArea named after the form plus _Scroll; the checks ask
  // that its content never needs more width than the viewport.
  auto* scroll = win->findChild<QScrollArea*>("Form1_Scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
  auto* date = win->findChild<QLabel*>("StatusBar_Panel2");
  ASSERT_NE(date, nullptr);
  // The date panel is wide enough for its whole text and ends inside the status bar.
  EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(date->text()));
  EXPECT_LE(date->geometry().right(), win->statusBar()->width());
  // With room to spare a panel keeps the width its model gives.
  win->resize(1300, 300);
  QApplication::processEvents();
  EXPECT_EQ(win->findChild<QLabel*>("StatusBar_Panel0")->width(), 150);
}

TEST(FormLayout, TheMainWindowFollowsTheFormAndAsksBeforeClosing) {
  TForm form("Form1");
  form.SetCaption("Vantrell Zel");
  form.Width = 640;
  form.Height = 480;
  auto* status = form.Make<TStatusBar>("StatusBar", 4);
  auto* file = form.Make<TMenuItem>("File1");
  file->SetCaption("&File");
  auto* exit = form.Make<TMenuItem>("Exit1");
  exit->SetCaption("Exit");
  // Exit1 sits under File1, so the menu bar shows File1 as its one top-level action.
  exit->ParentName = "File1";
  file->Items = {exit};
  form.Make<TButton>("StartBtn")->SetCaption("Start");
  bool allow = false;
  int closes = 0;
  // OnCloseQuery decides through canClose; allow starts false, so the first close is refused.
  form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  form.OnClose = [&](TObject*) { ++closes; };

  std::unique_ptr<QMainWindow> win(Widgets::BuildMainWindow(&form));
  EXPECT_EQ(win->windowTitle(), "Vantrell Zel");
  EXPECT_EQ(win->objectName(), "Form1");
  EXPECT_EQ(win->statusBar(), Widgets::WidgetOf(status));
  // The window's size comes from the form's Width and Height.
  EXPECT_EQ(win->size(), QSize(640, 480));
  EXPECT_FALSE(win->isVisible());  // a hidden form builds a hidden window
  ASSERT_EQ(win->menuBar()->actions().size(), 1);
  EXPECT_EQ(win->menuBar()->actions()[0]->text(), "&File");

  form.Show();
  EXPECT_TRUE(win->isVisible());
  // Refused: the window stays up, the form stays visible and OnClose is not called.
  win->close();
  EXPECT_TRUE(win->isVisible());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(closes, 0);
  allow = true;
  // Allowed: window and form both hide and OnClose fires once.
  win->close();
  EXPECT_FALSE(win->isVisible());
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(closes, 1);
  // A caption set after building still reaches the window title.
  form.SetCaption("Vantrell Zel - test");
  EXPECT_EQ(win->windowTitle(), "Vantrell Zel - test");
}

// ---- The picture view ----

// A shown view of size x size whose viewport is exactly that size.
struct ShownView {
  // The model is declared before the widget, so members are destroyed in reverse order and the
  // widget goes first, while its model still exists.
  TImageView model{"PreViewer"};
  std::unique_ptr<ImageViewWidget> widget;
  explicit ShownView(int size = 300) {
    widget = std::make_unique<ImageViewWidget>(&model);
    widget->resize(size, size);
    widget->show();
    // processEvents delivers the show and the resize, so the model's ViewWidth and ViewHeight
    // equal size before a test uses them.
    QApplication::processEvents();
  }
  void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    QPointF pos(x, y);
    // As in real Qt events, a release carries no held buttons and a move carries no changing
    // button; a press carries the button in both.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, pos, widget->viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                   buttons, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &ev);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(QEvent::MouseButtonPress, x0, y0);
    // The middle move gives the drag an intermediate position, so OnSelectionChanging can fire
    // before the release.
    Mouse(QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
    Mouse(QEvent::MouseMove, x1, y1);
    Mouse(QEvent::MouseButtonRelease, x1, y1);
  }
  // grab renders the viewport into a pixmap, so the pixel read is what was drawn.
  QColor At(int x, int y) { return widget->viewport()->grab().toImage().pixelColor(x, y); }
};

struct MouseCase {
  const char* name;
  // Picture size, zoom in percent, the viewport point sent, and the picture point the handlers
  // must receive.
  int32_t picW, picH;
  double zoom;
  int vx, vy;
  int32_t px, py;
};

TEST(ImageViewWidgetTest, MousePositionsArriveInPicturePixels) {
  // The picture is centred in the 300-pixel viewport. At 100 % a 100 x 80 picture starts at (100,
  // 110), so (150, 130) is (50, 20). At 200 % it is 200 x 160 from (50, 70): (151, 71) gives
  // (50.5, 0.5), cut to (50, 0), and (249, 229) gives (99, 79). An empty picture sits at (150,
  // 150), so (10, 20) gives (-140, -130).
  const MouseCase cases[] = {
      {"100 %", 100, 80, 100, 150, 130, 50, 20},
      {"200 %", 100, 80, 200, 151, 71, 50, 0},
      {"200 %, last pixel", 100, 80, 200, 249, 229, 99, 79},
      {"50 %", 100, 80, 50, 135, 140, 21, 21},
      {"empty picture", 0, 0, 100, 10, 20, -140, -130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShownView v;
    ASSERT_EQ(v.model.ViewWidth, 300);
    ASSERT_EQ(v.model.ViewHeight, 300);
    v.model.Picture.SetSize(c.picW, c.picH);
    // Selection is enabled so the test also shows that a press and release at one point leaves no
    // selection.
    v.model.SelectionEnabled = true;
    v.model.SetZoom(c.zoom);
    std::vector<int32_t> down, up;
    // The third value is the button, 0 for the left one.
    v.model.OnMouseDown = [&](TObject*, int32_t x, int32_t y, int32_t b) { down = {x, y, b}; };
    v.model.OnMouseUp = [&](TObject*, int32_t x, int32_t y, int32_t b) { up = {x, y, b}; };
    v.Mouse(QEvent::MouseButtonPress, c.vx, c.vy);
    v.Mouse(QEvent::MouseButtonRelease, c.vx, c.vy);
    EXPECT_EQ(down, (std::vector<int32_t>{c.px, c.py, 0}));
    EXPECT_EQ(up, (std::vector<int32_t>{c.px, c.py, 0}));
    EXPECT_EQ(v.model.MouseViewX, c.vx);
    EXPECT_FALSE(v.model.HasSelection());  // a click draws nothing
  }
}

TEST(ImageViewWidgetTest, TheViewSizeFollowsTheWidgetAndFitsThePicture) {
  ShownView v(300);
  // Fitting 600 x 200 into 300 pixels: the width limits, 300 / 600 is 50 %; at 150 pixels wide it
  // is 25 %.
  v.model.Picture.SetSize(600, 200);
  v.model.FitToWindow = true;
  v.model.Update();
  EXPECT_DOUBLE_EQ(v.model.Zoom, 50);
  v.widget->resize(150, 150);
  QApplication::processEvents();
  EXPECT_EQ(v.model.ViewWidth, 150);
  EXPECT_DOUBLE_EQ(v.model.Zoom, 25);
  v.model.Picture.SetSize(0, 0);  // an empty picture keeps the last zoom and draws only the background
  v.model.Update();
  EXPECT_DOUBLE_EQ(v.model.Zoom, 25);
  // (0xF0, 0xF0, 0xF0) is the view's background colour, read here at the middle of the viewport.
  EXPECT_EQ(v.At(75, 75), QColor(0xF0, 0xF0, 0xF0));
}

TEST(ImageViewWidgetTest, TheUserDrawsMovesAndRemovesTheSelection) {
  ShownView v;  // a 100 x 80 picture at 100 % lies at (100, 110)
  v.model.Picture.SetSize(100, 80);
  v.model.SelectionEnabled = true;
  v.model.SetZoom(100);
  int changes = 0, changing = 0;
  v.model.OnSelectionChange = [&](TObject*) { ++changes; };
  v.model.OnSelectionChanging = [&](TObject*) { ++changing; };

  // Each step starts from the selection the previous step left, so their order matters; at 100 % a
  // view point minus (100, 110) is the picture point.
  struct Step { const char* name; int x0, y0, x1, y1; double aspect; TRect want; int changes; };
  // "draw" maps (110, 120)..(150, 150) to (10, 10)..(50, 40). A press inside at (130, 130) moves
  // it by 5. Moving by -130 stops at the edge, keeping 40 x 30. A press at (290, 290) lies outside
  // and removes it. (150, 150)..(299, 299) is clipped at (100, 80). Aspect 0.5 turns a 40 x 40
  // drag into 40 x 20. A backwards drag is normalised to (20, 10, 60, 40).
  const Step steps[] = {
      {"draw", 110, 120, 150, 150, -1, Rect(10, 10, 50, 40), 1},
      {"move from inside", 130, 130, 135, 135, -1, Rect(15, 15, 55, 45), 1},
      {"move against the edge", 130, 130, 0, 0, -1, Rect(0, 0, 40, 30), 1},
      {"click outside removes it", 290, 290, 290, 290, -1, TRect{}, 1},
      {"draw beyond the picture is clipped", 150, 150, 299, 299, -1, Rect(50, 40, 100, 80), 1},
      {"draw at aspect 0.5", 100, 110, 140, 150, 0.5, Rect(0, 0, 40, 20), 1},
      {"draw backwards", 160, 150, 120, 120, -1, Rect(20, 10, 60, 40), 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Counters are reset so each step's counts are its own.
    changes = changing = 0;
    v.model.SelectionAspect = s.aspect;
    v.Drag(s.x0, s.y0, s.x1, s.y1);
    EXPECT_EQ(v.model.Selection, s.want);
    EXPECT_EQ(changes, s.changes);
    // Only steps where the pointer moves are required to report OnSelectionChanging; the click
    // step is not.
    if (s.x0 != s.x1) {
      EXPECT_GE(changing, 1);
    }
  }
}

TEST(ImageViewWidgetTest, TheWheelZoomsAboutTheMouse) {
  ShownView v;
  v.model.Picture.SetSize(1000, 1000);
  v.model.SetZoom(100);
  int zooms = 0;
  v.model.OnZoomChange = [&](TObject*) { ++zooms; };
  double px0, py0;
  // The picture point under (100, 200) before zooming, to compare with the one after.
  v.model.ViewToPicture(100, 200, px0, py0);
  QPointF pos(100, 200);
  // One notch, an angle delta of 120, raises the zoom from 100 to 125 and fires OnZoomChange once.
  QWheelEvent ev(pos, v.widget->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(v.widget->viewport(), &ev);
  EXPECT_DOUBLE_EQ(v.model.Zoom, 125);
  EXPECT_EQ(zooms, 1);
  double px1, py1;
  v.model.ViewToPicture(100, 200, px1, py1);
  // Zooming about the mouse keeps the same picture point under (100, 200), within one pixel.
  EXPECT_NEAR(px1, px0, 1.0);
  EXPECT_NEAR(py1, py0, 1.0);
  // The widget's horizontal scroll bar follows the model's ScrollX after the zoom.
  EXPECT_EQ(v.widget->horizontalScrollBar()->value(), v.model.ScrollX);
}

TEST(ImageViewWidgetTest, DrawsThePictureItsLayersAndIgnoresAlphaUnlessAsked) {
  ShownView v;
  // Red left half and blue right half, split at picture x 50.
  TBitmap32 pic(100, 80, Color32(220, 0, 0));
  pic.FillRect(Rect(50, 0, 100, 80), Color32(0, 0, 220));
  v.model.Picture = pic;
  v.model.SetZoom(200);  // the picture covers (50, 70) .. (250, 230)
  TImageView::TLayer layer;
  layer.Bitmap = TBitmap32(10, 10, Color32(0, 200, 0));
  layer.X = 40;
  layer.Y = 30;
  // The layer covers picture (40, 30)..(50, 40), view (130, 130)..(150, 150) at 200 %, so (140,
  // 140) is green, while (154, 140) is picture x 52, past the layer in the blue half.
  v.model.Layers.push_back(layer);
  v.model.Update();

  struct PixelCase { const char* name; int x, y; QColor want; };
  const PixelCase cases[] = {
      {"background", 10, 10, QColor(0xF0, 0xF0, 0xF0)},
      {"left half", 60, 80, QColor(220, 0, 0)},
      {"right half", 240, 220, QColor(0, 0, 220)},
      {"layer, scaled with the picture", 50 + 2 * 45, 70 + 2 * 35, QColor(0, 200, 0)},
      {"beside the layer", 50 + 2 * 52, 70 + 2 * 35, QColor(0, 0, 220)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(v.At(c.x, c.y), c.want);
  }

  // A picture whose alpha is 0 still shows its colours, unless the view draws alpha.
  v.model.Layers.clear();
  // Every pixel has the same 32-bit value, whose alpha byte is 0; the colour expected from it is
  // (0, 200, 0).
  v.model.Picture = TBitmap32(100, 80, 0x0000C800u);
  // The viewport centre (150, 150) lies inside the picture at each zoom; at 50 % the picture
  // covers (125, 130)..(175, 170).
  for (double zoom : {50.0, 100.0, 200.0}) {
    SCOPED_TRACE(zoom);
    v.model.SetZoom(zoom);
    v.model.Update();
    EXPECT_EQ(v.At(150, 150), QColor(0, 200, 0));
  }
  // With UseAlpha the fully transparent picture shows only the background.
  v.model.UseAlpha = true;
  v.model.Update();
  EXPECT_EQ(v.At(150, 150), QColor(0xF0, 0xF0, 0xF0));
}

// ---- The thumbnail grid ----

TEST(ThumbnailViewWidgetTest, MirrorsItemsAndHandsDropsToTheTarget) {
  TThumbnailView left("LeftView"), right("RightView");
  // Each item gives a file name, shown as the tooltip, a bitmap, and the text shown under the
  // thumbnail.
  for (int i = 0; i < 3; ++i) left.AddItem({Numbered("mask", i, ".png"), TBitmap32(8, 8, clWhite32), "mask", 8, 8});
  right.ShowText = false;
  right.AddItem({"first.png", TBitmap32(8, 8, clBlack32), "first", 8, 8});
  ThumbnailViewWidget lw(&left), rw(&right);
  EXPECT_EQ(lw.count(), 3);
  EXPECT_EQ(lw.item(0)->text(), "mask");
  EXPECT_EQ(rw.item(0)->text(), "");  // text under the thumbnails off
  // AddItem and DeleteItem on the model reach the widget at once; after item 0 is deleted the
  // first item is mask1.png.
  left.AddItem({"mask3.png", TBitmap32(8, 8, clWhite32), "mask", 8, 8});
  EXPECT_EQ(lw.count(), 4);
  left.DeleteItem(0);
  EXPECT_EQ(lw.count(), 3);
  EXPECT_EQ(lw.item(0)->toolTip(), "mask1.png");

  std::vector<std::pair<TObject*, TObject*>> drops;
  auto drop = [&](ThumbnailViewWidget& target, const ThumbnailViewWidget& source) {
    QMimeData data;
    // The payload names the source widget by its address as text, which lets the target tell a
    // drop from itself apart from a drop from another view.
    data.setData(ThumbnailViewWidget::MimeType, QByteArray::number(quintptr(&source)) + " 1");
    // As a real drag does: the drop follows an accepted enter.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &enter);
    // Qt delivers a drop only after an accepted enter, so a refused enter ends the drop here.
    if (!enter.isAccepted()) return false;
    QDropEvent ev(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &ev);
    return ev.isAccepted();
  };
  // With no OnDragDrop handler the target refuses the drop.
  EXPECT_FALSE(drop(rw, lw));  // no drop handler yet
  right.OnDragDrop = [&](TObject* s, TObject* src) { drops.emplace_back(s, src); };
  EXPECT_TRUE(drop(rw, lw));
  // A drop onto the view it came from is refused; the handler gets the models, target first, then
  // source.
  EXPECT_FALSE(drop(rw, rw));  // not onto itself
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].first, &right);
  EXPECT_EQ(drops[0].second, &left);
  EXPECT_EQ(rw.count(), 1);  // the lists themselves never change by a drop
  EXPECT_EQ(lw.count(), 3);
}

}  // namespace
