// The Qt windows of the progress window (Form6) and the help window (Form4). The models live in
// foundation/ so the engines can drive them; these windows only mirror them.
#pragma once

class QWidget;
class TForm4;
class TForm6;

// Moves a top-level window so that it is centred on the main window (when that has a window).
void CentreOnMainWindow(QWidget* win);

// A stay-on-top tool window for the progress and about panels: centred on the main window when
// shown, Escape (released) hides it without cancelling, closing it hides the model.
QWidget* BuildProgressWindow(TForm6* form);

// A stay-on-top window whose page is shown by a rich-text viewer that runs no scripts and follows
// no links; it takes the size the model computed for the page.
QWidget* BuildHelpWindow(TForm4* form);
