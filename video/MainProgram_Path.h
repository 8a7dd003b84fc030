// Binds the video main window's camera-path editor, adaptive-grid, density-mask, library-panel and
// frame-size handlers (BindPathEditorHandlers, from the window's creation) and gives their widgets
// what the generic build does not (BuildPathEditorWidgets, after BuildWindow).
#pragma once

class TForm1;

void BindPathEditorHandlers(TForm1& form);
void BuildPathEditorWidgets(TForm1& form);
