// A scroll bar that rests (while a run reads its value) must look so: in the program's own styles it
// is drawn muted, its groove and handle still in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/Vcl.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"

namespace {

// How far a picture stands from the background it is drawn on: the mean channel distance of its
// pixels from that colour.
double Distance(const QImage& image, const QColor& background) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      sum += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
             std::abs(c.blue() - background.blue());
    }
  return sum / (3.0 * image.width() * image.height());
}

TEST(ScrollBarWidget, ADisabledBarIsDrawnMutedButWhole) {
  for (const std::string& name : Styles::StyleNames()) {
    if (name == Styles::SystemStyleName) continue;
    ASSERT_TRUE(Styles::TrySetStyle(name)) << name;
    TScrollBar bar("SensBar", 0, 50, 30);
    std::unique_ptr<QWidget> widget(Widgets::CreateWidget(&bar, nullptr));
    ASSERT_NE(widget, nullptr);
    widget->resize(200, widget->sizeHint().height());
    const QColor background = widget->palette().color(QPalette::Window);
    const double live = Distance(widget->grab().toImage(), background);
    bar.SetEnabled(false);
    ASSERT_FALSE(widget->isEnabled());
    const double resting = Distance(widget->grab().toImage(), background);
    EXPECT_GT(live, 4) << name;
    EXPECT_LT(resting, live * 0.6) << name << ": a resting bar looks like a live one";
    EXPECT_GT(resting, live * 0.2) << name << ": the resting bar is hardly drawn";
  }
  Styles::TrySetStyle(Styles::SystemStyleName);
}

}  // namespace
