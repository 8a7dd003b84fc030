// The tool window Form3 ("Controls and Settings"): a small window on top of the main window into
// which one control panel of the main window at a time is docked. The panels bring their own
// controls; docking moves a panel (and its widget) here, returning it puts it back on its home page.
#pragma once
#include <cstdint>

#include "platform/Vcl.h"

class QWidget;

class TForm3 : public TForm {
 public:
  TForm3();

  static constexpr int32_t DesignClientWidth = 623, DesignClientHeight = 350;

  // The panel docked at (0, 0), nullptr when none.
  TControl* DockedControl() const { return docked_; }
  // Where the docked panel goes back to.
  TControl* DockedHome() const { return home_; }
  // Takes panel in (its ParentName becomes the form's name); a panel docked before goes home first.
  void Dock(TControl* panel, TControl* home);
  // Returns the docked panel to its home (its ParentName becomes the home's name again).
  void Undock();
  // Width and Height are the client size; the window follows them.
  void SetClientSize(int32_t width, int32_t height);

  // Docks panel with its caption as the window's caption and width x height as the client size.
  void DockPanel(TPanel* panel, TControl* home, int32_t width, int32_t height);
  // Shows the window when it is hidden, its right edge 20 pixels inside owner's and its middle at
  // owner's; a window already shown keeps the place the user gave it.
  void ShowBeside(const TForm& owner);
  // The client size a panel needs here: its widget's preferred size, at least designWidth wide and
  // at most most of the screen (with room for a scroll bar when it has to scroll), or the design
  // size (96 dots per inch, scaled) before there are widgets.
  static void PanelClientSize(const TControl* panel, int32_t designWidth, int32_t designHeight, int32_t& width,
                              int32_t& height);

 private:
  TControl* docked_ = nullptr;
  TControl* home_ = nullptr;
};

extern TForm3* Form3;

namespace ControlForm {
// No control panel window (the pointer only).
void ResetState();
}  // namespace ControlForm

// The Qt window of Form3: a fixed-size tool window on top (system menu only) that holds the widget of
// the docked panel and gives it back to its home container when the panel leaves. Closing it hides
// the model; the panel stays docked.
QWidget* BuildControlWindow(TForm3* form);
