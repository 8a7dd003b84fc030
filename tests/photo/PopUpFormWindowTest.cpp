// The progress and help windows offscreen: a run of 100 steps in which the user presses Cancel or
// Escape through the real widgets while the run pumps messages, and the help page in its viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "foundation/PopUpFormWindow.h"
#include "photo/ProgramState.h"

namespace {

class ProgressWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TForm6>();
    window_.reset(BuildProgressWindow(form_.get()));
  }
  void TearDown() override {
    window_.reset();
    form_.reset();
  }

  // A run that pumps messages per step; at step `at` the user's action is queued as an event,
  // so it is handled inside the run's own message pumping, as in the program.
  int Run(int at, const std::function<void()>& userAction, bool* shownAfter) {
    bgo = true;
    form_->ShowProgPanel("Creating mosaic", "Press 'Cancel' to stop the process", 100, 0);
    int done = 0;
    for (int i = 1; i <= 100; ++i) {
      if (!bgo) break;
      form_->ProgGauge->SetProgress(i);
      ++done;
      if (i == at) QTimer::singleShot(0, userAction);
      ProcessMessages();
      if (i == at) *shownAfter = window_->isVisible();
    }
    form_->Hide();
    return done;
  }

  std::unique_ptr<TForm6> form_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(ProgressWindowGui, CancelButtonStopsTheRunAtStepTen) {
  auto* cancel = window_->findChild<QPushButton*>("CancelBtn");
  ASSERT_NE(cancel, nullptr);
  bool shown = true;
  const int done = Run(10, [cancel] { cancel->click(); }, &shown);
  EXPECT_EQ(done, 10);
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(shown);
}

TEST_F(ProgressWindowGui, EscapeHidesTheWindowAndAllStepsRun) {
  QWidget* win = window_.get();
  bool shown = true;
  const int done = Run(10, [win] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QWidget* target = win->findChild<QPushButton*>("CancelBtn");
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }, &shown);
  EXPECT_EQ(done, 100);
  EXPECT_TRUE(bgo);
  EXPECT_FALSE(shown);
  EXPECT_EQ(form_->ProgGauge->Progress(), 100);
}

TEST_F(ProgressWindowGui, ProgressTextAndGaugeAreShown) {
  const std::string saved = InteractiveTexts[58];
  InteractiveTexts[58] = "Busy";
  form_->ShowProgPanel("Run", "start", 200, 0);
  form_->ProgGauge->SetProgress(90);
  form_->ShowProgress(45);
  InteractiveTexts[58] = saved;
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->windowTitle(), "Run");
  EXPECT_EQ(window_->findChild<QWidget*>("ProgLbl")->property("text").toString(), "Busy (45%)");
  auto* bar = window_->findChild<QProgressBar*>("ProgGauge");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 90);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

TEST_F(ProgressWindowGui, ShowProgPanelPaintsTheWindowBeforeTheRunGoesOn) {
  PaintCounter counter;
  QWidget* label = window_->findChild<QWidget*>("ProgLbl");
  QWidget* cancel = window_->findChild<QPushButton*>("CancelBtn");
  ASSERT_NE(label, nullptr);
  label->installEventFilter(&counter);
  cancel->installEventFilter(&counter);
  // No message pump after this call: a run's first step may be long.
  form_->ShowProgPanel("Progress", "Press 'Cancel' to stop the process", 100, 0);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_GE(counter.Paints, 2) << "the label and the Cancel button are painted at once";
  form_->Hide();
}

TEST_F(ProgressWindowGui, GaugeWithMaximumZeroIsAnEmptyBarNotABusyOne) {
  form_->ShowProgPanel("Run", "start", 0, 0);
  auto* bar = window_->findChild<QProgressBar*>("ProgGauge");
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->maximum(), bar->minimum());  // an empty range would animate
  EXPECT_EQ(bar->value(), bar->minimum());
}

TEST(HelpWindowGui, ShowsThePageAndTakesItsSize) {
  TForm4 form;
  std::unique_ptr<QWidget> window(BuildHelpWindow(&form));
  form.AddTextToWebBrowser("<p>Choose the <i>size</i> of the mosaic.</p><script>x()</script>");
  form.Show();
  QApplication::processEvents();
  auto* browser = window->findChild<QTextBrowser*>("TipWeb");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("Choose the size of the mosaic."));
  EXPECT_FALSE(browser->openLinks());
  EXPECT_EQ(window->width(), 350);
  EXPECT_EQ(window->height(), 100);
  form.Hide();
  EXPECT_FALSE(window->isVisible());
}

TEST(HelpWindowGui, EscapeClosesThePage) {
  TForm4 form;
  std::unique_ptr<QWidget> window(BuildHelpWindow(&form));
  form.AddTextToWebBrowser("<p>Choose the size of the mosaic.</p>");
  form.Show();
  QApplication::processEvents();
  auto* browser = window->findChild<QTextBrowser*>("TipWeb");
  ASSERT_NE(browser, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(browser, &press);
  QApplication::sendEvent(browser, &release);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(window->isVisible());
}

// The page of a control near the bottom edge is placed below it, off the screen; it opens inside, and
// a second page asked for while it is open moves it inside again.
TEST(HelpWindowGui, PageBesideAControlNearTheEdgeOpensOnScreen) {
  TForm4 form;
  std::unique_ptr<QWidget> window(BuildHelpWindow(&form));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  form.AddTextToWebBrowser("<p>Choose the size of the mosaic.</p>");
  form.Left = area.left() + 100;
  form.Top = area.bottom() - 18;
  form.Show();
  QApplication::processEvents();
  EXPECT_TRUE(area.contains(window->frameGeometry())) << "first page";
  EXPECT_EQ(form.Top, area.bottom() - 18);  // the model keeps the place its caller computed

  form.AddTextToWebBrowser("<p>Another page.</p>");
  form.Left = area.right() - 20;
  form.Top = area.top() + 40;
  form.Show();
  QApplication::processEvents();
  EXPECT_TRUE(area.contains(window->frameGeometry())) << "second page";
}

}  // namespace
