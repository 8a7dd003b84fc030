// The style manager: the styles offered, refusing an unknown one, our own styles' sheet and colours,
// and the way back to the plain system look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"

namespace {

class StyleManager : public ::testing::Test {
 protected:
  void TearDown() override { Styles::TrySetStyle(Styles::SystemStyleName); }
  static QApplication* App() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }
};

TEST_F(StyleManager, OffersSortedStylesWithTheSystemLookAndTheDefault) {
  const std::vector<std::string> names = Styles::StyleNames();
  EXPECT_GE(names.size(), 3u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); }));
  EXPECT_NE(std::find(names.begin(), names.end(), Styles::SystemStyleName), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), Styles::DefaultStyleName), names.end());
  EXPECT_EQ(Styles::CanonicalStyleName("dIaMoNd"), "Diamond");
  EXPECT_EQ(Styles::CanonicalStyleName("NoSuch"), "");
}

TEST_F(StyleManager, AnUnknownStyleIsRefusedAndChangesNothing) {
  ASSERT_TRUE(Styles::TrySetStyle("Emerald"));
  const QString sheet = App()->styleSheet();
  EXPECT_FALSE(Styles::TrySetStyle("NoSuch"));
  EXPECT_FALSE(Styles::TrySetStyle(""));
  EXPECT_EQ(Styles::ActiveStyleName(), "Emerald");
  EXPECT_EQ(App()->styleSheet(), sheet);
}

TEST_F(StyleManager, OwnStylesCarryTheirColoursAndTheSystemLookComesBack) {
  ASSERT_TRUE(Styles::TrySetStyle(Styles::SystemStyleName));
  const QString systemStyle = App()->style()->name();
  const QColor systemWindow = QApplication::palette().color(QPalette::Window);

  for (const std::string& name : Styles::StyleNames()) {
    if (name == Styles::SystemStyleName) continue;
    ASSERT_TRUE(Styles::TrySetStyle(LowerCase(name))) << name;
    EXPECT_EQ(Styles::ActiveStyleName(), name);
    const std::string sheet = Styles::StyleSheetOf(name);
    ASSERT_FALSE(sheet.empty()) << name;
    EXPECT_EQ(sheet.find('@'), std::string::npos) << name;  // every colour filled in
    EXPECT_EQ(App()->styleSheet().toStdString(), sheet);
    // The face colour is the palette's window colour, as a window colour R | G << 8 | B << 16.
    const QColor window = QApplication::palette().color(QPalette::Window);
    const uint32_t face = Styles::FaceColour();
    EXPECT_EQ(face, uint32_t(window.red()) | uint32_t(window.green()) << 8 | uint32_t(window.blue()) << 16) << name;
    EXPECT_NE(Styles::HighlightColour(), face) << name;
  }

  ASSERT_TRUE(Styles::TrySetStyle("WINDOWS"));
  EXPECT_EQ(Styles::ActiveStyleName(), Styles::SystemStyleName);
  EXPECT_TRUE(App()->styleSheet().isEmpty());
  EXPECT_EQ(App()->style()->name(), systemStyle);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), systemWindow);
}

// How near a rendered label's text comes to the style's text colour: the least channel distance of
// any of its pixels.
int NearestTo(QLabel& label, const QColor& ink) {
  const QImage image = label.grab().toImage();
  int nearest = 3 * 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      nearest = std::min(nearest, std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                      std::abs(c.blue() - ink.blue()));
    }
  return nearest;
}

TEST_F(StyleManager, OwnStylesDrawADisabledControlMuted) {
  for (const std::string& name : Styles::StyleNames()) {
    if (name == Styles::SystemStyleName) continue;
    ASSERT_TRUE(Styles::TrySetStyle(name)) << name;
    const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QLabel live("MMMM WWWW"), dead("MMMM WWWW");
    dead.setEnabled(false);
    for (QLabel* l : {&live, &dead}) {
      l->ensurePolished();
      l->resize(l->sizeHint());
    }
    EXPECT_LT(NearestTo(live, ink), 40) << name;  // the text is drawn in the text colour
    EXPECT_GT(NearestTo(dead, ink), 90) << name << ": a disabled label is drawn as a live one";
  }
}

int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A disabled switch must still be read: its track stands out from the window, the knob from the
// track, and the knob sits at the end that tells on from off.
TEST_F(StyleManager, EveryStyleDrawsADisabledSwitchWhole) {
  for (const std::string& name : Styles::StyleNames()) {
    ASSERT_TRUE(Styles::TrySetStyle(name)) << name;
    QImage drawn[2];
    for (bool on : {false, true}) {
      TToggleSwitch sw("SWSmart", on);
      sw.SetEnabled(false);
      std::unique_ptr<QWidget> w(Widgets::CreateWidget(&sw, nullptr));
      ASSERT_NE(w, nullptr);
      w->ensurePolished();
      w->resize(44, 22);
      ASSERT_FALSE(w->isEnabled()) << name;
      drawn[on] = w->grab().toImage();
    }
    // The middle row: the left and right ends of the track, and the window beside the switch.
    const int y = drawn[0].height() / 2;
    const QColor face = drawn[0].pixelColor(drawn[0].width() - 2, y);
    const QColor knob = drawn[0].pixelColor(9, y), offTrack = drawn[0].pixelColor(30, y);
    const QColor onTrack = drawn[1].pixelColor(9, y);
    EXPECT_EQ(drawn[1].pixelColor(30, y), knob) << name << ": the knob moves to the other end when on";
    EXPECT_GT(Distance(offTrack, face), 60) << name << ": the track of a disabled switch that is off is lost";
    EXPECT_GT(Distance(onTrack, face), 60) << name << ": the track of a disabled switch that is on is lost";
    EXPECT_GT(Distance(knob, offTrack), 60) << name << ": the knob is lost on the track when off";
    EXPECT_GT(Distance(knob, onTrack), 60) << name << ": the knob is lost on the track when on";
  }
}

// A tool window takes a group in and gives it back, which polishes the group's widgets anew under
// the style sheet: a colour swatch must still show its own colour.
TEST_F(StyleManager, AColourSwatchKeepsItsColourWhenItsGroupMovesBetweenWindows) {
  for (const std::string& name : Styles::StyleNames()) {
    ASSERT_TRUE(Styles::TrySetStyle(name)) << name;
    TShape shape("BackShape");
    QWidget home, tool;
    auto* group = new QWidget(&home);
    QWidget* w = Widgets::CreateWidget(&shape, group);
    ASSERT_NE(w, nullptr);
    w->resize(24, 24);
    w->ensurePolished();
    shape.SetBrushColor(0xFF0000);  // blue, as a window colour, chosen after the swatch was made
    for (int move = 1; move <= 2; ++move) {
      group->setParent(&tool);
      group->setParent(&home);
      EXPECT_EQ(w->grab().toImage().pixelColor(12, 12).name(), "#0000ff") << name << ", move " << move;
    }
    shape.SetBrushColor(0x00FF00);  // green
    EXPECT_EQ(w->grab().toImage().pixelColor(12, 12).name(), "#00ff00") << name;
  }
}

}  // namespace

