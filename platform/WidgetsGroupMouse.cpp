/*
 * Hands left presses and mouse moves over group boxes' widgets to callbacks. At each event the
 * filter asks for the current group list and matches the watched object against each group's bound
 * widget. It passes the event position, which is relative to that widget. Events on child widgets
 * inside a box do not match.
 */
#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

#include <utility>

#include "platform/Widgets.h"

namespace Widgets {

namespace {

class GroupMouseFilter : public QObject {
 public:
  using Handler = std::function<void(TGroupBox*, int32_t, int32_t)>;
  GroupMouseFilter(QObject* parent, std::function<std::vector<TGroupBox*>()> groups, Handler down, Handler move)
      : QObject(parent), groups_(std::move(groups)), down_(std::move(down)), move_(std::move(move)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Any other event returns before the group list is asked for, keeping the frequent events
    // cheap.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::Enter) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only the first group whose widget is the watched one is served; the break ends the search.
    for (TGroupBox* group : groups_()) {
      if (WidgetOf(group) != widget) continue;
      if (type == QEvent::Enter) {
        widget->setMouseTracking(true);  // the cursor follows the help icon without a button down
      } else {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is in the watched widget's own pixels, rounded to whole pixels, which is
        // what the help-icon hot area expects.
        const QPoint p = mouse->position().toPoint();
        if (type == QEvent::MouseMove)
          move_(group, p.x(), p.y());
        else if (mouse->button() == Qt::LeftButton)
          down_(group, p.x(), p.y());
      }
      break;
    }
    // Events are never consumed, so the box still gets them.
    return false;
  }

 private:
  std::function<std::vector<TGroupBox*>()> groups_;
  Handler down_, move_;
};

}  // namespace

QObject* MakeGroupMouseFilter(QObject* parent, std::function<std::vector<TGroupBox*>()> groups,
                              std::function<void(TGroupBox*, int32_t, int32_t)> mouseDown,
                              std::function<void(TGroupBox*, int32_t, int32_t)> mouseMove) {
  return new GroupMouseFilter(parent, std::move(groups), std::move(mouseDown), std::move(mouseMove));
}

}  // namespace Widgets
