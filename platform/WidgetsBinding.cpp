/*
 * Implements the binding shared by every widget kind. BindControl ties a Qt object to a control
 * model through a shared link cell. Whichever side goes first clears that cell, so the survivor
 * stops reaching it. The other helpers turn model properties into Qt terms for each kind's sync.
 */
#include "platform/WidgetsBinding.h"

#include <QWidget>

namespace Widgets {

ModelLink BindControl(TControl* c, QObject* obj, std::function<void()> sync, std::function<void()> onModelGone) {
  // The old Detach is taken out and cleared before it runs, so the old binding's link is nulled
  // first and its destroyed handler leaves the new binding's Sync, Detach and Widget alone.
  if (c->Detach) {  // an earlier binding lets go of the model
    auto detach = std::move(c->Detach);
    c->Detach = nullptr;
    detach();
  }
  auto link = std::make_shared<TControl*>(c);
  obj->setObjectName(QString::fromStdString(c->Name));
  c->Widget = static_cast<void*>(obj);
  // Sync is guarded by the link, so after Detach it does nothing even if a caller still holds a
  // copy.
  c->Sync = [link, sync] {
    if (*link) sync();
  };
  c->Detach = [link, onModelGone] {
    *link = nullptr;
    if (onModelGone) onModelGone();
  };
  QObject::connect(obj, &QObject::destroyed, [link, obj] {
    TControl* m = *link;
    *link = nullptr;
    // The model is cleared only if it still points at this object. A model since bound to another
    // object keeps that binding.
    if (m && m->Widget == static_cast<void*>(obj)) {
      m->Sync = nullptr;
      m->Detach = nullptr;
      m->Widget = nullptr;
    }
  });
  // The first sync sets the new widget from the model before any user change can be forwarded.
  sync();
  return link;
}

void ApplyCommon(const TControl* c, QWidget* w) {
  w->setEnabled(c->Enabled());
  w->setToolTip(QString::fromStdString(c->Hint()));
  if (c->Cursor == crDefault) w->unsetCursor();
  else w->setCursor(CursorShape(c->Cursor));
  // A hidden model always hides the widget. A window is never shown here, only through the model's
  // own show.
  if (!c->Visible()) w->setVisible(false);
  else if (!w->isWindow()) w->setVisible(true);
}

QWidget* WidgetOf(const TControl* c) {
  if (!c || !c->Widget) return nullptr;
  return qobject_cast<QWidget*>(static_cast<QObject*>(c->Widget));
}

Qt::CursorShape CursorShape(int32_t cursor) {
  switch (cursor) {
    case crDefault:
    case crArrow: return Qt::ArrowCursor;
    case crCross: return Qt::CrossCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::CrossCursor;  // the painting platform's brush cursors
  }
}

// The red channel comes from the low byte, so 0x0000FF gives pure red (255, 0, 0).
QColor WinColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace Widgets
