// The widget binder: makes the Qt widget of a control model, keeps it mirroring the model and
// reports the user's changes back to the model.
//
// Binding rules (for every kind):
// - the widget's objectName is the control's Name;
// - the model is the master copy: after any model change (the model calls Sync) the widget is set
//   from the model with its own signals blocked, so code never fires a handler through the widget;
// - a change the user makes on the widget goes to the model, which fires its handler once (a scroll
//   bar, spin edit, check box, radio button, switch, combo box, edit, list, page control, button);
// - Caption, Hint (tool tip), Visible, Enabled and Cursor are mirrored for every kind;
// - the binding ends by itself when either side is destroyed.
//
// Kinds: TScrollBar -> horizontal QScrollBar; TSpinEdit -> QSpinBox; TCheckBox -> QCheckBox;
// TRadioButton -> QRadioButton (exclusivity comes from the model's groups, not from Qt);
// TToggleSwitch -> a painted on/off switch (a checkable QAbstractButton); TComboBox -> QComboBox;
// TListBox -> QListWidget; TStringGrid -> QTableWidget (the fixed row and column are its headers; the
// grid's keys reach OnKeyDown before the selection moves); TLabel -> QLabel; TEdit -> QLineEdit; TButton -> QPushButton (checkable
// while Down); TPanel -> QGroupBox when it has a caption, else QFrame; TPageControl -> QTabWidget
// whose pages are the widgets of its TTabSheets; TStatusBar -> QStatusBar with one QLabel per panel;
// TMemo -> read-only QPlainTextEdit; TGauge -> QProgressBar (a maximum of 0 shows an empty bar, never
// the busy animation); TShape -> a colour swatch; TImageView -> ImageViewWidget; TThumbnailView ->
// ThumbnailViewWidget; TTimer -> a QTimer child of parent (no widget: CreateWidget returns nullptr);
// TMenuItem -> use BuildMenu / BuildMenuBar.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Vcl.h"
#include "platform/WidgetsBinding.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QTimer;
class QWidget;

namespace Widgets {

// Makes and binds the widget of c as a child of parent. nullptr for kinds without a widget (TTimer,
// whose QTimer becomes a child of parent; TMenuItem; TForm).
QWidget* CreateWidget(TControl* c, QWidget* parent);

// The string grid's table (made by CreateWidget).
QWidget* MakeStringGrid(TStringGrid* g, QWidget* parent);

// Turns the bound widget of combo into a list of check boxes: isChecked(i) gives item i's check (read
// again after every sync of the model), choosing item i calls toggle(i). Nothing without a widget.
void MakeCheckableCombo(TComboBox* combo, std::function<bool(int)> isChecked, std::function<void(int)> toggle);

// The QTimer bound to a timer model: fires OnTimer every Interval ms while TimerEnabled.
QTimer* CreateTimer(TTimer* timer, QObject* parent);

// A menu item with sub-items becomes a QMenu, one without an action; both bound to the model
// (Caption, Visible, Enabled, Checked; a click runs UserClick). Items are rebuilt on Rebuild().
QMenu* BuildMenu(TMenuItem* item, QWidget* parent);
QAction* BuildAction(TMenuItem* item, QObject* parent);

// The menu bar of a form: the items of every top-level menu item (a TMenuItem that is no other item's
// sub-item) whose ParentName is "" or the form's name. A top-level item with sub-items whose caption is
// empty is a main menu: its sub-items become the bar's menus.
QMenuBar* BuildMenuBar(TForm* form, QWidget* parent);

// Lays out every control of the form inside parent and binds it. Each control goes into the container
// named by its ParentName (a TPanel, TTabSheet or, for tab sheets, a TPageControl); controls whose
// ParentName is "", the form's name or an unknown name go to parent itself. Each container stacks its
// controls in form rows: a control that does not show its own caption (scroll bar, spin edit, combo box,
// edit, list) gets its Caption as a label on the left when it has one; views, lists, memos, page
// controls and panels stretch. Menu items, status bars and timers are left out (see BuildMainWindow).
// Returns the widget that holds the form's own controls (parent itself).
QWidget* BuildFormContents(TForm* form, QWidget* parent);

// A whole window for a form: a QMainWindow with the menu bar, the contents in a scroll area and the
// form's status bar (the first TStatusBar on the form itself). The window title mirrors Caption, the
// size is Width x Height; Show()/Hide() on the model show and hide it; closing it asks OnCloseQuery
// (when set), then runs OnClose and hides the model. Timers of the form start running.
QMainWindow* BuildMainWindow(TForm* form);

// A control's place in its container's grid.
struct TGridCell {
  TControl* control;
  int row, col, rowSpan = 1, colSpan = 1;
};
// Re-places the listed controls in their container's grid (the binder stacks everything in one
// column); whatever else sits there goes below them across the full width. A control with a caption
// label of its own keeps that label on its left when it spans two or more columns.
void ArrangeGrid(QWidget* container, const std::vector<TGridCell>& cells, const std::vector<int>& stretchRows,
                 const std::vector<int>& stretchCols);

// Group boxes have no mouse events of their own in the control models: this filter hands the left
// presses and the moves of the mouse over the widgets of the boxes that groups() answers (asked at
// each event) to mouseDown and mouseMove, X and Y relative to the box. A box's widget starts tracking
// the mouse when the mouse enters it. Install it on those widgets or on the application.
QObject* MakeGroupMouseFilter(QObject* parent, std::function<std::vector<TGroupBox*>()> groups,
                              std::function<void(TGroupBox*, int32_t X, int32_t Y)> mouseDown,
                              std::function<void(TGroupBox*, int32_t X, int32_t Y)> mouseMove);

// Where a group box with HelpIcon set draws its help icon, in the box's pixels: inside the caption
// line's hot area (10 to 30 across, 0 to 20 down) that the group-box help handlers test.
constexpr int kHelpIconLeft = 12, kHelpIconTop = 1, kHelpIconSize = 16;

// Window colour (R | G << 8 | B << 16) as a Qt style-sheet colour "#rrggbb".
std::string ColorName(uint32_t winColor);

}  // namespace Widgets
