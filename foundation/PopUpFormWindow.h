// The Qt windows of the progress window (Form6), the help window (Form4) and the web-update window
// (Form5). The models of the first two live in foundation/ so the engines can drive them; these
// windows only mirror the models.
#pragma once

#include "platform/Widgets.h"

class QWidget;
class TForm;
class TForm4;
class TForm5;
class TForm6;

// Moves a top-level window so that it is centred on the main window (when that has a window).
void CentreOnMainWindow(QWidget* win);

// Binds a top-level window to its form: the title mirrors the caption; Show() sizes the window to the
// form (fixed when fixedSize) and, when it was hidden, centres it on the main window; Hide() hides it.
Widgets::ModelLink BindCentredWindow(TForm* form, QWidget* win, bool fixedSize);

// A stay-on-top tool window for the progress and about panels: centred on the main window when
// shown, Escape (released) hides it without cancelling, closing it hides the model.
QWidget* BuildProgressWindow(TForm6* form);

// A stay-on-top window whose page is shown by a rich-text viewer that runs no scripts and follows
// no links; it takes the size the model computed for the page.
QWidget* BuildHelpWindow(TForm4* form);

// A stay-on-top window with the web-update panel, centred on the main window when shown; closing it
// runs the form's close query (which stops a check still waiting for the server).
QWidget* BuildUpdateWindow(TForm5* form);
