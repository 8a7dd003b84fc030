#include "platform/WidgetsScreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace Widgets {

namespace {

// Until a shown window reports its frame: a title bar and thin borders, as most window managers draw.
QMargins gFrameAllowance(4, 30, 4, 4);

bool Frameless(const QWidget* win) {
  return win->windowType() == Qt::SplashScreen || (win->windowFlags() & Qt::FramelessWindowHint);
}

// Only real windows: menus, combo lists, tool tips and child widgets place themselves.
bool Watched(const QWidget* win) {
  if (!win->isWindow()) return false;
  switch (win->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
    case Qt::SplashScreen: return true;
    default: return false;
  }
}

// The frame is known once the window system has mapped the window (a window manager reparents it
// before that); until then only an allowance can be used.
bool FrameKnown(const QWidget* win) {
  const QWindow* handle = win->windowHandle();
  return win->isVisible() && handle != nullptr && handle->isExposed();
}

QMargins FrameOf(const QWidget* win) {
  if (Frameless(win)) return {};
  if (!FrameKnown(win)) return gFrameAllowance;
  const QRect f = win->frameGeometry(), g = win->geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QScreen* ScreenOf(const QWidget* win) {
  if (QScreen* s = QGuiApplication::screenAt(win->frameGeometry().center())) return s;
  if (QScreen* s = win->screen()) return s;
  return QGuiApplication::primaryScreen();
}

class ScreenKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
        if (obj->isWidgetType()) {
          auto* w = static_cast<QWidget*>(obj);
          if (Watched(w)) {
            FitOnScreen(w);
            Remember(w);
          }
        }
        break;
      case QEvent::Expose:
      case QEvent::Move:
      case QEvent::Resize:
        if (!pending_.empty()) CheckPending(obj);
        break;
      default: break;
    }
    return false;
  }

 private:
  void Remember(QWidget* w) {
    if (std::find(pending_.begin(), pending_.end(), w) == pending_.end()) pending_.emplace_back(w);
  }

  // Once a shown window is mapped its real frame is known: fit it once more with that frame, and keep
  // the frame as the allowance for the next windows.
  void CheckPending(QObject* obj) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      QWidget* w = *it;
      if (w == nullptr || !w->isVisible()) {
        it = pending_.erase(it);
        continue;
      }
      if ((obj == w || obj == w->windowHandle()) && FrameKnown(w)) {
        const QMargins frame = FrameOf(w);
        if (!frame.isNull() && !Frameless(w)) gFrameAllowance = frame;
        it = pending_.erase(it);
        FitOnScreen(w);
        return;
      }
      ++it;
    }
  }

  std::vector<QPointer<QWidget>> pending_;
};

}  // namespace

QRect FitFrameInside(const QPoint& framePos, const QSize& client, const QMargins& frame, const QRect& area) {
  const int frameW = frame.left() + frame.right(), frameH = frame.top() + frame.bottom();
  const QSize fitted(std::clamp(area.width() - frameW, 1, std::max(1, client.width())),
                     std::clamp(area.height() - frameH, 1, std::max(1, client.height())));
  QRect r(framePos, QSize(fitted.width() + frameW, fitted.height() + frameH));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

QMargins FrameAllowance() { return gFrameAllowance; }

void FitOnScreen(QWidget* win) {
  if (win == nullptr || !win->isWindow()) return;
  QScreen* screen = ScreenOf(win);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameOf(win);
  // Before the window is mapped its position is its frame's (what move() set).
  const QPoint framePos = FrameKnown(win) ? win->frameGeometry().topLeft() : win->pos();
  const QRect r = FitFrameInside(framePos, win->size(), frame, area);
  const QSize client = r.size().shrunkBy(frame);
  if (client != win->size()) {
    // A window whose contents ask for more than the screen has gets the screen's size all the same.
    const QSize minimum = win->minimumSize();
    if (minimum.width() > client.width() || minimum.height() > client.height())
      win->setMinimumSize(minimum.boundedTo(client));
    win->resize(client);
  }
  // An unplaced window is left to the window manager's placement when it already fits.
  if (r.topLeft() != framePos) win->move(r.topLeft());
}

void KeepWindowsOnScreen() {
  static QPointer<ScreenKeeper> keeper;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || keeper) return;
  keeper = new ScreenKeeper(app);
  app->installEventFilter(keeper);
}

}  // namespace Widgets
