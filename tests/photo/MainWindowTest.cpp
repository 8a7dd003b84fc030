// The main window built offscreen: every control has its widget, found by the control's name, and
// the window carries the menu, the pages, the status bar and the running one-second timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QFont>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

#include "foundation/Functions.h"
#include "foundation/PrintOptions.h"
#include "foundation/PrintOptionsWindow.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"
#include "tests/support/TestSupport.h"
#include "tests/photo/PhotoWindowFixture.h"

namespace {

// Every box with a help page shows its icon in the caption line's hot area, clear of the caption, and
// a click on the icon opens the box's help page.
void ExpectHelpIconsThatOpenHelp(const std::vector<TGroupBox*>& groups) {
  ASSERT_FALSE(groups.empty());
  for (TGroupBox* group : groups) {
    SCOPED_TRACE(group->Name);
    auto* box = qobject_cast<QGroupBox*>(Widgets::WidgetOf(group));
    ASSERT_NE(box, nullptr);
    auto* icon = box->findChild<QWidget*>(QString::fromStdString(group->Name + "_HelpIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisibleTo(box));
    EXPECT_TRUE(icon->testAttribute(Qt::WA_TransparentForMouseEvents));  // the box takes the click
    const QRect r = icon->geometry();
    EXPECT_GE(r.left(), 10);
    EXPECT_LE(r.right(), 30);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), 20);
    // The caption's text begins past the icon.
    const QString shown = box->title();
    const QString caption = QString::fromStdString(group->Caption());
    ASSERT_TRUE(shown.endsWith(caption)) << shown.toStdString();
    const QString room = shown.left(shown.size() - caption.size());
    EXPECT_TRUE(room.trimmed().isEmpty());
    EXPECT_GE(box->fontMetrics().horizontalAdvance(room), r.width());

    Form4->Hide();
    const QPoint at = r.center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    EXPECT_TRUE(Form4->Visible());
    EXPECT_EQ(Form4->Caption(), "Information on " + group->Caption());
  }
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form_->BuildWindow();
    form_->Show();
    QApplication::processEvents();
  }
  void TearDown() override {
    form_.reset();
    Form1 = nullptr;
  }
  template <class T>
  T* Find(const char* name) const {
    return form_->Window()->findChild<T*>(QString::fromLatin1(name));
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindow, EveryControlWithAWidgetIsFoundByItsName) {
  QMainWindow* win = form_->Window();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->objectName(), "Form1");
  EXPECT_EQ(win->windowTitle(), "Vantrell Zel");
  int widgets = 0;
  for (const auto& c : form_->Controls()) {
    if (dynamic_cast<TMenuItem*>(c.get()) || dynamic_cast<TTimer*>(c.get())) continue;
    QWidget* w = win->findChild<QWidget*>(QString::fromStdString(c->Name));
    EXPECT_NE(w, nullptr) << c->Name;
    ++widgets;
  }
  EXPECT_GT(widgets, 300);
}

TEST_F(MainWindow, PagesStatusBarMenuAndTimer) {
  auto* pages = Find<QTabWidget>("PageControl1");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->count(), 7);
  EXPECT_EQ(pages->tabText(0).trimmed(), "Pre-process");
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Find<QWidget>("TabControls"))));
  auto* pages2 = Find<QTabWidget>("PageControl2");
  ASSERT_NE(pages2, nullptr);
  EXPECT_EQ(pages2->count(), 10);

  QStatusBar* status = form_->Window()->statusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->objectName(), "StatusBar");
  form_->StatusBar->SetPanelText(6, " 1 May 2024   12:00");
  EXPECT_EQ(Find<QWidget>("StatusBar_Panel6")->property("text").toString(), " 1 May 2024   12:00");

  QMenuBar* bar = form_->Window()->menuBar();
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text().remove('&');
  EXPECT_EQ(titles, QStringList({"File", "Library", "View", "Projects", "Folders", "Tools", "?"}));

  auto* timer = Find<QTimer>("SecTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_TRUE(timer->isActive());
}

TEST_F(MainWindow, TheDatePanelShowsTheWholeDateWithoutWideningTheWindow) {
  QMainWindow* win = form_->Window();
  win->resize(1162, 765);
  QApplication::processEvents();
  auto* date = Find<QLabel>("StatusBar_Panel6");
  ASSERT_NE(date, nullptr);
  // The longest month name and the panels' texts as a start leaves them.
  form_->StatusBar->SetPanelText(0, " 1234 / 23446 MB");
  form_->StatusBar->SetPanelText(6, " 30 September 2025   23:59");
  for (int pass = 0; pass < 2; ++pass) {  // at start (estimated) and at the next tick (as laid out)
    SCOPED_TRACE(pass);
    form_->StatusBar->SetPanelWidth(1, form_->FittedStatusPanelWidth());
    QApplication::processEvents();
    EXPECT_GE(date->width(), date->sizeHint().width());
    EXPECT_EQ(win->width(), 1162);
    EXPECT_GT(form_->StatusBar->Panels()[1].Width, 100);
  }
}

TEST_F(MainWindow, TheProjectPanelShowsTheWholeProjectName) {
  QMainWindow* win = form_->Window();
  win->resize(1162, 765);
  QApplication::processEvents();
  auto* project = Find<QLabel>("StatusBar_Panel5");
  auto* date = Find<QLabel>("StatusBar_Panel6");
  ASSERT_NE(project, nullptr);
  ASSERT_NE(date, nullptr);
  form_->StatusBar->SetPanelText(6, " 30 September 2025   23:59");
  for (const char* text : {"Project: DefaultZel", "Project: A rather longer project name"}) {
    SCOPED_TRACE(text);
    form_->StatusBar->SetPanelText(5, text);
    form_->FitStatusPanelToText(5);
    QApplication::processEvents();
    EXPECT_EQ(project->text(), QString::fromLatin1(text));
    EXPECT_GE(project->width(), project->sizeHint().width());
    // The library panel gives way, so the date still shows whole and the window keeps its width.
    EXPECT_GE(date->width(), date->sizeHint().width());
    EXPECT_EQ(win->width(), 1162);
  }
  // A short name keeps the panel's design width.
  form_->StatusBar->SetPanelText(5, "Project: A");
  form_->FitStatusPanelToText(5);
  EXPECT_EQ(form_->StatusBar->Panels()[5].Width, 120);
}

// What a status panel needs to show its text whole, as the panel itself measures it.
int NeededWidth(QLabel* panel) { return panel->QLabel::sizeHint().width(); }

// The panels are fitted again as soon as the bar is narrower or its font changes (as with another
// visual style), not at the clock's next refit: the date and the project's name stay whole.
TEST_F(MainWindow, ThePanelsAreRefittedWhenTheBarChangesWidthOrFont) {
  QMainWindow* win = form_->Window();
  win->resize(1162, 765);
  form_->StatusBar->SetPanelText(6, " 30 September 2025   23:59");
  form_->StatusBar->SetPanelText(5, "Project: DefaultZel");
  form_->FitStatusPanelToText(5);
  QApplication::processEvents();
  auto* project = Find<QLabel>("StatusBar_Panel5");
  auto* date = Find<QLabel>("StatusBar_Panel6");
  ASSERT_NE(project, nullptr);
  ASSERT_NE(date, nullptr);
  ASSERT_GE(date->width(), NeededWidth(date));

  QWidget* bar = win->statusBar();
  QFont larger = bar->font();
  larger.setPointSizeF(larger.pointSizeF() + 1);
  bar->setFont(larger);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_GE(project->width(), NeededWidth(project)) << "larger font";
  EXPECT_GE(date->width(), NeededWidth(date)) << "larger font";

  win->resize(1080, 765);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_GE(date->width(), NeededWidth(date)) << "narrower window";
  EXPECT_EQ(win->width(), 1080);
}

// The language tables leave the date panel reading "Date" until the clock's next tick: a fit made in
// between still leaves the date room when the tick writes it, without waiting for the next refit.
TEST_F(MainWindow, AFitMadeWhileThePanelReadsDateLeavesTheDateRoom) {
  QMainWindow* win = form_->Window();
  win->resize(1162, 765);
  form_->StatusBar->SetPanelText(6, "Date");
  form_->StatusBar->SetPanelWidth(1, form_->FittedStatusPanelWidth());
  QApplication::processEvents();
  form_->StatusBar->SetPanelText(6, FormatDateTime(" d mmmm yyy   hh:mm", Now()));
  QApplication::processEvents();
  auto* date = Find<QLabel>("StatusBar_Panel6");
  ASSERT_NE(date, nullptr);
  EXPECT_GE(date->width(), NeededWidth(date));
}

// At the design width panel 1 shows every text a run leaves in it.
TEST_F(MainWindow, TheRunsLastWordsShowWholeInPanelOne) {
  LanguageIO::Language.LoadBuiltInTexts();
  ASSERT_TRUE(Styles::TrySetStyle(Styles::DefaultStyleName));  // as the program starts
  ScopeExit plain([] { Styles::TrySetStyle(Styles::SystemStyleName); });
  QMainWindow* win = form_->Window();
  win->resize(1162, 765);
  form_->StatusBar->SetPanelText(6, " 30 September 2025   23:59");
  form_->StatusBar->SetPanelWidth(1, form_->FittedStatusPanelWidth());
  QApplication::processEvents();
  auto* panel = Find<QLabel>("StatusBar_Panel1");
  ASSERT_NE(panel, nullptr);
  for (const std::string& text : {" " + Interface(154), " " + Interactive(131), " " + Interactive(102) + "...",
                                  std::string(" Super mosaic cancelled.")}) {
    form_->StatusBar->SetPanelText(1, text);
    QApplication::processEvents();
    EXPECT_GE(panel->width(), NeededWidth(panel)) << text;
  }
}

// Each control and the container it has to lie in.
struct PlaceCase {
  const char* control;
  const char* container;
};

TEST_F(MainWindow, GroupsHoldWhatTheirCaptionsName) {
  LanguageIO::Language.LoadBuiltInTexts();
  LanguageIO::ApplyInterfaceTexts();
  EXPECT_EQ(Trim(form_->LeftGroup->Caption()), "Source picture");
  EXPECT_EQ(Trim(form_->RightGroup->Caption()), "Mosaic result");
  EXPECT_EQ(Trim(form_->BotGroup->Caption()), "Blend and colorize result");

  const PlaceCase cases[] = {{"ViewL32", "LeftGroup"},    {"ViewR32", "RightGroup"},     {"ViewB32", "BotGroup"},
                             {"LeftGroup", "TabColour"},  {"RightGroup", "TabColour"},   {"BotGroup", "TabColour"},
                             {"LeftView", "MultiPanel"},  {"RightView", "MultiPanel"},   {"AddLibBtn", "LibMgtPanel"},
                             {"AnaDirBtn", "LibMgtPanel"}, {"LibCountBar", "LibMgtPanel"}};
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* w = Find<QWidget>(c.control);
    QWidget* container = Find<QWidget>(c.container);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->isAncestorOf(w));
  }
  // The mask lists and the library creation are no longer inside the example groups.
  for (const char* group : {"LeftGroup", "RightGroup", "BotGroup"})
    for (const char* other : {"LeftView", "RightView", "LibSelectPanel"})
      EXPECT_FALSE(Find<QWidget>(group)->isAncestorOf(Find<QWidget>(other))) << group << " " << other;
}

TEST_F(MainWindow, TheSingleCellViewShowsOnlyWithItsPicture) {
  TestSupport::TempHome home;
  auto recorder = InstallDialogRecorder();
  const std::string savedSingle = Functions::SinglePictureFile;
  QWidget* view = Find<QWidget>("SingleView");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isVisible());  // no empty box in the left column

  recorder->FileAnswers = {""};  // cancelled: still nothing to show
  form_->SelectSinglePicture(form_->Singlepict1);
  EXPECT_FALSE(view->isVisible());

  recorder->FileAnswers = {TestSupport::WriteUniformPng(home / "single.png", 40, 40, Color32(10, 200, 30))};
  form_->SelectSinglePicture(form_->Singlepict1);
  QApplication::processEvents();
  EXPECT_TRUE(view->isVisible());
  SetDialogHandler(nullptr);
  Functions::SinglePictureFile = savedSingle;
}

TEST_F(MainWindow, ALeftClickOnTheAdaptiveGridSwatchSetsItsColour) {
  auto recorder = InstallDialogRecorder();
  recorder->ColorAnswers = {0x00FF00, 0x0000FF};
  QWidget* swatch = Find<QWidget>("GridShpe2");
  ASSERT_NE(swatch, nullptr);
  auto release = [swatch](Qt::MouseButton button) {
    const QPointF at(3, 3);
    QMouseEvent event(QEvent::MouseButtonRelease, at, swatch->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(swatch, &event);
  };
  release(Qt::RightButton);  // only the left button opens the dialog
  EXPECT_TRUE(recorder->ColorRequests.empty());
  release(Qt::LeftButton);
  EXPECT_EQ(recorder->ColorRequests.size(), 1u);
  EXPECT_EQ(form_->GridShpe2->BrushColor(), 0x00FF00u);  // green is green either way round
  QApplication::processEvents();
  EXPECT_EQ(swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2).name(), "#00ff00");
  release(Qt::LeftButton);
  EXPECT_EQ(form_->GridShpe2->BrushColor(), 0xFF0000u);  // blue as a window colour
  SetDialogHandler(nullptr);
}

TEST_F(MainWindow, TheLibraryWarningSignSitsBesideTheRatio) {
  QWidget* sign = Find<QWidget>("WarnImg");
  QWidget* ratio = Find<QWidget>("Label7");
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(ratio, nullptr);
  EXPECT_FALSE(sign->isVisible());  // hidden until the size read-out finds too few tiles
  form_->WarnImg->SetVisible(true);
  QApplication::processEvents();
  ASSERT_TRUE(sign->isVisible());
  const QRect s = sign->geometry(), r = ratio->geometry();
  EXPECT_GE(s.left(), r.right());
  EXPECT_LT(std::abs(s.center().y() - r.center().y()), s.height());
}

TEST_F(MainWindow, SwitchesAndBoxesWithoutCaptionsSitBesideTheirLabels) {
  const PlaceCase pairs[] = {{"SWStartImg", "Label47"},    {"SWVantrell", "SpecLbl1"}, {"SWSingleCell", "SingleLbl"},
                             {"SWShade", "ShadeLbl"},      {"SWSmart", "SmartLbl"},    {"SWSmartMask", "DensLbl"},
                             {"CBRandom", "RandLbl"},      {"CBResizeMask", "AngLbl3"}, {"CBRotMask", "AngLbl1"},
                             {"CBBackCol", "BackShape"},   {"CBShowGrid", "GridShape"}, {"CBSmartGrid", "GridShpe2"},
                             {"SWSaveStone", "StoneLbl"}};
  for (const PlaceCase& p : pairs) {
    SCOPED_TRACE(p.control);
    TestSupport::TGridPlaces cells;  // first the control, then its label
    ASSERT_NO_FATAL_FAILURE(TestSupport::GridPlaces(Find<QWidget>(p.control), Find<QWidget>(p.container), cells));
    EXPECT_EQ(cells.SecondRow, cells.FirstRow);
    EXPECT_GT(cells.SecondColumn, cells.FirstColumn);
  }
  // A group box with nothing in it is not shown as an empty frame.
  EXPECT_FALSE(form_->LibMatchGroup->Visible());
  EXPECT_TRUE(form_->QualSizeGroup->Visible());
}

TEST_F(MainWindow, WidgetsMirrorTheModelAndReportTheUser) {
  auto* shape = Find<QScrollBar>("ShapeBar");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->minimum(), 25);
  EXPECT_EQ(shape->maximum(), 400);
  EXPECT_EQ(shape->value(), 100);
  shape->setValue(150);  // as the user drags it
  EXPECT_EQ(form_->ShapeBar->Position(), 150);

  auto* dpi = Find<QSpinBox>("DPISpin");
  ASSERT_NE(dpi, nullptr);
  EXPECT_EQ(dpi->value(), 300);
  form_->DPISpin->SetValue(150);
  EXPECT_EQ(dpi->value(), 150);

  auto* method = Find<QComboBox>("MethodCombo");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->count(), 5);
  EXPECT_EQ(method->currentIndex(), 1);
}

TEST_F(MainWindow, MainForm1IsTheRunningWindow) {
  EXPECT_EQ(MainForm1(), form_.get());
  EXPECT_EQ(Form1->ShapeBar, form_->ShapeBar);
}

TEST_F(MainWindow, GroupCaptionsCarryTheHelpIconThatOpensTheirHelp) {
  LanguageIO::Language.LoadBuiltInTexts();
  TForm4 help;
  Form4 = &help;
  ScopeExit restore([] { Form4 = nullptr; });
  ExpectHelpIconsThatOpenHelp(form_->HelpGroups());

  // The print window's two boxes do the same.
  TForm2 print;
  std::unique_ptr<QWidget> printWindow(BuildPrintWindow(&print));
  ExpectHelpIconsThatOpenHelp({print.OrientationGroup, print.PositionGroup});
}

}  // namespace
