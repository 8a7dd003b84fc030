// The binding that every widget kind shares, the binder's own kinds and the picture views alike: it
// ties a Qt object to its control model (see Widgets.h for the rules) and mirrors the properties that
// every control has.
#pragma once
#include <QColor>
#include <functional>
#include <memory>

#include "platform/Vcl.h"

class QObject;
class QWidget;

namespace Widgets {

// A binding's hold on its model: *link is the model, or nullptr once the model is gone.
using ModelLink = std::shared_ptr<TControl*>;

// The low-level binding used by every kind (and by custom widgets): sets obj's objectName to c's Name,
// stores obj in c->Widget, installs c->Sync (calling sync while the model lives) and c->Detach (which
// clears the link and calls onModelGone), ends the binding when obj is destroyed, replaces any earlier
// binding of c, and calls sync once. Handlers that forward user changes check the returned link.
ModelLink BindControl(TControl* c, QObject* obj, std::function<void()> sync, std::function<void()> onModelGone = {});

// Mirrors Enabled, Hint, Visible and Cursor of c onto w (the part of Sync that every kind shares).
// Visible is not applied to a window that is not shown yet, so binding never pops up a window.
void ApplyCommon(const TControl* c, QWidget* w);

// The widget bound to c, or nullptr.
QWidget* WidgetOf(const TControl* c);

// The Qt cursor of a control's Cursor value.
Qt::CursorShape CursorShape(int32_t cursor);
// A window colour (R | G << 8 | B << 16).
QColor WinColor(uint32_t c);

}  // namespace Widgets
