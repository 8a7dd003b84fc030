// Windows inside the screen: the fitting rule with the window manager's frame, and windows of every
// kind shown through the application-wide watch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/WidgetsScreen.h"

namespace {

struct FitCase {
  const char* name;
  QPoint framePos;
  QSize client;
  QMargins frame;
  QRect area;
  QRect expected;  // the frame-inclusive rectangle
};

class FitFrame : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitFrame, KeepsTheWholeFrameInsideTheArea) {
  const FitCase& c = GetParam();
  EXPECT_EQ(Widgets::FitFrameInside(c.framePos, c.client, c.frame, c.area), c.expected);
}

// An openbox-like frame: a 22-line title bar and one-line borders on a 1366 x 768 screen.
const QMargins kTitleBar(1, 22, 1, 1);
const QRect kScreen(0, 0, 1366, 768);

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFrame,
    ::testing::Values(
        // The design height of the main window (765) is cut to 768 - 23 client lines and starts at the top.
        FitCase{"MainWindowTallerThanTheScreen", {102, 1}, {1162, 765}, kTitleBar, kScreen, {102, 0, 1164, 768}},
        // A help page placed beside a control near the bottom moves up until its frame fits.
        FitCase{"HelpPageBelowTheBottomEdge", {300, 750}, {350, 100}, kTitleBar, kScreen, {300, 645, 352, 123}},
        FitCase{"PageRightOfTheRightEdge", {1300, 100}, {500, 200}, kTitleBar, kScreen, {864, 100, 502, 223}},
        FitCase{"AboveAndLeftOfTheArea", {-40, -10}, {300, 200}, kTitleBar, kScreen, {0, 0, 302, 223}},
        FitCase{"InsideStaysWhereItIs", {200, 100}, {400, 300}, kTitleBar, kScreen, {200, 100, 402, 323}},
        // A panel at the top of the screen (area from line 30) and no frame at all.
        FitCase{"AreaBelowAPanel", {0, 0}, {800, 900}, QMargins(), QRect(0, 30, 1366, 738), {0, 30, 800, 738}},
        FitCase{"WiderThanTheScreen", {10, 10}, {2000, 100}, kTitleBar, kScreen, {0, 10, 1366, 123}}),
    [](const auto& row) { return std::string(row.param.name); });

QRect Area(const QWidget& w) {
  QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  return screen->availableGeometry();
}

// Windows that their code sizes and places partly off screen open inside it.
TEST(WindowsOnScreen, EveryKindOfWindowOpensInsideTheScreen) {
  Widgets::KeepWindowsOnScreen();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QMargins allowance = Widgets::FrameAllowance();

  QWidget main;
  main.resize(screen.width() + 300, screen.height() + 200);
  main.show();
  QApplication::processEvents();
  EXPECT_TRUE(Area(main).contains(main.frameGeometry())) << "main window";
  EXPECT_LE(main.height() + allowance.top() + allowance.bottom(), screen.height());

  QWidget tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  tool.resize(350, 100);
  tool.move(screen.left() + 100, screen.bottom() - 18);
  tool.show();
  QApplication::processEvents();
  EXPECT_TRUE(Area(tool).contains(tool.frameGeometry())) << "help window";
  EXPECT_EQ(tool.size(), QSize(350, 100));

  QDialog dialog(&main);
  dialog.resize(400, screen.height() * 2);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(Area(dialog).contains(dialog.frameGeometry())) << "dialog";
  EXPECT_LT(dialog.height(), screen.height());
}

// A window already inside keeps its size and place; menus and tool tips are left alone.
TEST(WindowsOnScreen, LeavesFittingWindowsAndPopUpsAlone) {
  Widgets::KeepWindowsOnScreen();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget small(nullptr, Qt::Tool);
  small.resize(200, 100);
  small.move(screen.left() + 50, screen.top() + 60);
  small.show();
  QApplication::processEvents();
  EXPECT_EQ(small.pos(), QPoint(screen.left() + 50, screen.top() + 60));
  EXPECT_EQ(small.size(), QSize(200, 100));

  QWidget popup(nullptr, Qt::Popup);
  popup.resize(100, 50);
  popup.move(screen.right() - 20, screen.top() + 10);
  popup.show();
  QApplication::processEvents();
  EXPECT_GT(popup.frameGeometry().right(), screen.right());  // still across the edge
  popup.hide();
}

}  // namespace
