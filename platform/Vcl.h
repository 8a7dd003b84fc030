// Control models: plain C++ objects that hold a control's state and fire its handlers by fixed rules
// (below, per control). The model is the master copy; a widget (made by the widget binder,
// platform/Widgets.h) mirrors it and reports user changes back.
//
// Firing rules: setting a scroll bar's position, a spin edit's value, a check box's, radio button's
// or switch's state from code fires its change handler when the value changes; setting a combo box's
// ItemIndex from code does not; values outside the range are clamped; a change made by the user
// through the widget fires the handler once.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

class TObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TObject {
 public:
  virtual ~TObject() = default;
};

// Cursor numbers as the handlers use them (the binder maps them to Qt's shapes).
constexpr int32_t crDefault = 0;
constexpr int32_t crArrow = -2;
constexpr int32_t crCross = -3;
constexpr int32_t crSizeAll = -22;
constexpr int32_t crHourGlass = -11;
constexpr int32_t crHandPoint = -21;

// Keyboard modifiers held during a mouse event (shift-state names).
constexpr uint32_t ssShift = 1, ssAlt = 2, ssCtrl = 4;

// A control: name, caption, hint, visibility, enabled state, tag, parent name.
class TControl : public TObject {
 public:
  explicit TControl(std::string name) : Name(std::move(name)) {}
  ~TControl() override;  // runs Detach, so a bound widget never reaches a dead model
  const std::string Name;
  std::string ParentName;  // the group, panel or page it sits on (for layout)
  int32_t Tag = 0;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);

  // Installed by the widget binder: called after any model change so the widget mirrors it.
  std::function<void()> Sync;
  void* Widget = nullptr;  // the bound QWidget (a QAction or QTimer for menu items and timers), as QObject*
  // Installed by the widget binder: cuts the widget's link to this model when the model goes away.
  std::function<void()> Detach;
  int32_t Cursor = crDefault;  // mouse cursor over the widget (read at the next Sync)

 protected:
  void Changed() { if (Sync) Sync(); }

 private:
  std::string caption_, hint_;
  bool visible_ = true, enabled_ = true;
};

class TScrollBar : public TControl {
 public:
  TScrollBar(std::string name, int32_t min, int32_t max, int32_t position);
  int32_t Position() const { return position_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetPosition(int32_t p);              // clamped; fires OnChange when it changes
  void SetMin(int32_t m);                   // keeps the position inside (firing when it moves)
  void SetMax(int32_t m);
  void SetParams(int32_t position, int32_t min, int32_t max);  // fires once when the position moves
  void UserSetPosition(int32_t p) { SetPosition(p); }  // from the widget
  TNotifyEvent OnChange;
  // The left button was released over the bar, after a drag of its handle or a click beside it; the
  // position is then the one the user chose.
  TNotifyEvent OnMouseUp;
  int32_t SmallChange = 1, LargeChange = 1;  // arrow and page steps of the widget

 private:
  int32_t min_, max_, position_;
};

// Same rules as a scroll bar (the track bar of some pages).
using TTrackBar = TScrollBar;

class TSpinEdit : public TControl {
 public:
  TSpinEdit(std::string name, int32_t min, int32_t max, int32_t value);
  int32_t Value() const { return value_; }
  int32_t MinValue() const { return min_; }
  int32_t MaxValue() const { return max_; }
  void SetValue(int32_t v);  // clamped; fires OnChange when it changes
  void SetMinValue(int32_t m);  // keeps the value inside (firing when it moves)
  void SetMaxValue(int32_t m);
  TNotifyEvent OnChange;

 private:
  int32_t min_, max_, value_;
};

class TCheckBox : public TControl {
 public:
  TCheckBox(std::string name, std::string caption, bool checked);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);  // fires OnClick when it changes
  TNotifyEvent OnClick;

 private:
  bool checked_;
};

// Of the radio buttons with one Group value, at most one is checked: checking one clears the
// others (their handlers do not fire; the checked one's does). 
// OnClick fires when a button becomes checked; unchecking one from code fires nothing.
// An empty group makes a button stand alone.
class TRadioButton : public TControl {
 public:
  TRadioButton(std::string name, std::string caption, bool checked, std::string group);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);
  const std::string& Group() const { return group_; }
  TNotifyEvent OnClick;
  // Set by the form: the other members of the group.
  std::vector<TRadioButton*> Siblings;

 private:
  friend class TForm;
  bool checked_;
  std::string group_;
};

enum class TToggleSwitchState { tssOff, tssOn };

class TToggleSwitch : public TControl {
 public:
  TToggleSwitch(std::string name, bool on);
  TToggleSwitchState State() const { return on_ ? TToggleSwitchState::tssOn : TToggleSwitchState::tssOff; }
  bool IsOn() const { return on_; }
  void SetState(TToggleSwitchState s) { SetOn(s == TToggleSwitchState::tssOn); }
  void SetOn(bool on);  // fires OnClick when it changes
  TNotifyEvent OnClick;

 private:
  bool on_;
};

class TComboBox : public TControl {
 public:
  TComboBox(std::string name, std::vector<std::string> items, int32_t itemIndex);
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t i);  // -1 .. Count-1 (others clamp to -1); never fires
  void UserSetItemIndex(int32_t i);  // from the widget: fires OnChange
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);  // keeps the index when still valid, else -1
  void AddItem(const std::string& s);
  void ClearItems();
  int32_t Count() const { return int32_t(items_.size()); }
  std::string Text() const;  // the selected item's text, "" for -1
  TNotifyEvent OnChange;

 private:
  std::vector<std::string> items_;
  int32_t itemIndex_;
};

// List box: items and a selection (and multi-selection).
class TListBox : public TControl {
 public:
  explicit TListBox(std::string name) : TControl(std::move(name)) {}
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
  std::vector<bool> Selected;
  void Refresh() { Changed(); }
  void UserSetItemIndex(int32_t i);  // from the widget: selects item i (-1 none) and fires OnClick
  TNotifyEvent OnClick;
};

// String grid: ColCount x RowCount cells of text, the first FixedRows rows and FixedCols columns
// fixed (headers). Growing keeps the texts that still fit; shrinking drops the others. Setting a
// cell from code fires nothing; the widget reports the user's edits through UserSetCell.
class TStringGrid : public TControl {
 public:
  TStringGrid(std::string name, int32_t colCount, int32_t rowCount);
  int32_t ColCount() const { return cols_; }
  int32_t RowCount() const { return rows_; }
  void SetColCount(int32_t n);  // at least 1
  void SetRowCount(int32_t n);  // at least 1
  // "" outside the grid; a write outside the grid does nothing.
  const std::string& Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, const std::string& text);
  int32_t FixedRows = 1, FixedCols = 1;
  int32_t DefaultColWidth = 64, DefaultRowHeight = 24;
  std::vector<int32_t> ColWidths;  // per column; 0 or missing: DefaultColWidth
  // The table's columns fit its width, whatever the window's size: each column but the last as wide as
  // its texts, the last one the rest (ColWidths are not used then). Nothing scrolls sideways.
  bool FitColumnsToWidth = false;
  int32_t Col = 1, Row = 1;        // the selected cell
  void Refresh() { Changed(); }
  // From the widget: the user typed text into a cell (fires OnSetEditText) or selected one.
  void UserSetCell(int32_t col, int32_t row, const std::string& text);
  void UserSelectCell(int32_t col, int32_t row);
  std::function<void(TObject* Sender, int32_t col, int32_t row, const std::string& text)> OnSetEditText;
  std::function<void(TObject* Sender, int32_t col, int32_t row, bool& canSelect)> OnSelectCell;
  // From the widget: a key pressed in the grid (virtual-key codes: 13 Enter, 37..40
  // the arrows), before the grid moves its selection.
  void UserKeyDown(uint16_t key) { if (OnKeyDown) OnKeyDown(this, key); }
  std::function<void(TObject* Sender, uint16_t& key)> OnKeyDown;

 private:
  int32_t cols_, rows_;
  std::vector<std::string> cells_;  // row-major
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  // Text colour as a window colour (R | G << 8 | B << 16); the style's colour until set.
  bool HasFontColor() const { return hasFontColor_; }
  uint32_t FontColor() const { return fontColor_; }
  void SetFontColor(uint32_t c) { fontColor_ = c; hasFontColor_ = true; Changed(); }

 private:
  uint32_t fontColor_ = 0;
  bool hasFontColor_ = false;
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  const std::string& Text() const { return text_; }
  void SetText(const std::string& t);  // fires OnChange when it changes
  TNotifyEvent OnChange;

 private:
  std::string text_;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
  TNotifyEvent OnClick;
  void Click() { if (OnClick && Enabled()) OnClick(this); }
  bool Down = false;  // speed buttons that stay pressed
  bool WordWrap = false;  // the caption breaks into lines to fit the button's width (set before the widget is made)
  void SetDown(bool d) { Down = d; Changed(); }
  int32_t ImageIndex = -1;  // the picture of the window's image list that the button shows; -1 none
  void SetImageIndex(int32_t i) { ImageIndex = i; Changed(); }
};
using TSpeedButton = TButton;

// Containers: panels, group boxes, tab sheets.
class TPanel : public TControl {
 public:
  using TControl::TControl;
  // A group box whose caption line opens its help page: the icon sits at the caption's left end.
  bool HelpIcon = false;
};
using TGroupBox = TPanel;

class TTabSheet : public TControl {
 public:
  using TControl::TControl;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v) { tabVisible_ = v; Changed(); }

 private:
  bool tabVisible_ = true;
};

class TPageControl : public TControl {
 public:
  using TControl::TControl;
  std::vector<TTabSheet*> Pages;
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);  // fires OnChange
  int32_t ActivePageIndex() const;
  TNotifyEvent OnChange;

 private:
  TTabSheet* active_ = nullptr;
};

class TStatusBar : public TControl {
 public:
  TStatusBar(std::string name, int32_t panelCount);
  struct TStatusPanel { std::string Text; int32_t Width = 100; };
  std::vector<TStatusPanel>& Panels() { return panels_; }
  const std::string& PanelText(int32_t i) const { return panels_.at(size_t(i)).Text; }
  void SetPanelText(int32_t i, const std::string& t);
  void SetPanelWidth(int32_t i, int32_t w);

 private:
  std::vector<TStatusPanel> panels_;
};

class TMemo : public TControl {
 public:
  using TControl::TControl;
  const std::vector<std::string>& Lines() const { return lines_; }
  void AddLine(const std::string& s);
  void ClearLines();
  void SetLines(std::vector<std::string> lines);
  // Counts every change other than an appended line, so a widget can append instead of rebuilding.
  uint64_t Revision() const { return revision_; }

 private:
  std::vector<std::string> lines_;
  uint64_t revision_ = 0;
};

// A timer: in the running program a QTimer fires OnTimer every Interval ms while Enabled;
// headless it never fires on its own.
class TTimer : public TControl {
 public:
  using TControl::TControl;
  int32_t Interval = 1000;
  void SetInterval(int32_t ms) { Interval = ms; Changed(); }
  bool TimerEnabled() const { return timerEnabled_; }
  void SetTimerEnabled(bool e) { timerEnabled_ = e; Changed(); }
  TNotifyEvent OnTimer;
  void Tick() { if (OnTimer) OnTimer(this); }

 private:
  bool timerEnabled_ = true;
};

// A gauge or progress bar; values are clamped to the range; a maximum of 0 shows an empty bar.
class TGauge : public TControl {
 public:
  using TControl::TControl;
  int32_t MinValue() const { return min_; }
  int32_t MaxValue() const { return max_; }
  int32_t Progress() const { return progress_; }
  void SetMaxValue(int32_t m);
  void SetMinValue(int32_t m);
  void SetProgress(int32_t p);

 private:
  int32_t min_ = 0, max_ = 100, progress_ = 0;
};
using TProgressBar = TGauge;

// A coloured swatch.
class TShape : public TControl {
 public:
  using TControl::TControl;
  uint32_t BrushColor() const { return color_; }  // window colour R | G << 8 | B << 16
  void SetBrushColor(uint32_t c) { color_ = c; Changed(); }
  // The left button was released over the swatch.
  TNotifyEvent OnMouseUp;

 private:
  uint32_t color_ = 0xFFFFFF;
};

// A menu item; a menu is an item with sub-items.
class TMenuItem : public TControl {
 public:
  using TControl::TControl;
  std::vector<TMenuItem*> Items;
  TNotifyEvent OnClick;
  bool Checked = false;
  bool AutoCheck = false;  // a click toggles Checked before OnClick
  void SetChecked(bool c) { Checked = c; Changed(); }
  void Click() { if (OnClick && Enabled()) OnClick(this); }
  void UserClick();  // from the widget: AutoCheck toggle, then Click
  void Rebuild() { Changed(); }  // after Items changed
};

// A picture view: a bitmap with zoom, scrolling, a selection rectangle and overlay layers.
// All pixel work happens in TBitmap32; the view only shows it.
//
// Geometry: the picture is drawn at Scale() = Zoom / 100. When the scaled picture is smaller than the
// view it is centred; otherwise it starts at -ScrollX, -ScrollY. The mapping helpers below hold for an
// empty view, an empty picture and any zoom (a zoom that is not positive counts as 100).
class TImageView : public TControl {
 public:
  using TControl::TControl;
  TBitmap32 Picture;              // what is shown
  double Zoom = 100;              // percent
  bool FitToWindow = true;        // fit the picture into the view (Zoom is then derived)
  bool FitShrinkOnly = false;     // with FitToWindow: never enlarge a picture smaller than the view
  TRect Selection;                // in picture pixels; empty = none
  bool SelectionEnabled = false;  // the user may draw a selection
  double SelectionAspect = -1;    // height / width a drawn selection keeps; <= 0 free
  bool MouseWheelZoom = true;     // the wheel zooms about the mouse
  bool MousePan = false;          // a left drag scrolls the picture (when no selection is drawn)
  bool UseAlpha = false;          // show the picture's alpha over the background; off: drawn opaque
  int32_t MouseViewX = 0, MouseViewY = 0;  // view pixel of the last mouse event, set before its handler
  uint32_t MouseShiftState = 0;            // ssShift | ssAlt | ssCtrl held at the last mouse event
  // A view that floats over the view beneath it (a frame over a picture) instead of taking a place in
  // the layout: its widget sits at (FloatLeft, FloatTop) of that view's pixels, sized FloatWidth x
  // FloatHeight, shows only the picture's non-transparent pixels and lets the mouse through.
  bool Floating = false;
  int32_t FloatLeft = 0, FloatTop = 0, FloatWidth = 0, FloatHeight = 0;
  enum class TLayerOp { Normal, Multiply };  // Multiply: white leaves the picture as it is
  struct TLayer {
    TBitmap32 Bitmap; int32_t X = 0, Y = 0; bool Visible = true; double Angle = 0;
    uint8_t MasterAlpha = 255;    // whole-layer opacity
    bool Scaled = true;           // X, Y, size in picture pixels (zooms with the view); else view pixels
    TLayerOp Op = TLayerOp::Normal;
  };
  std::vector<TLayer> Layers;     // drawn over the picture, in order
  int32_t ViewWidth = 0, ViewHeight = 0;  // client size in pixels (0 when headless)
  int32_t ScrollX = 0, ScrollY = 0;
  uint32_t BackgroundColor = 0xF0F0F0;    // window colour

  void Update();  // after Picture, Layers or Selection changed: refits, clamps the scroll, redraws
  uint64_t Revision() const { return revision_; }  // counts Update calls (the widget's cache key)
  // Mouse events in picture coordinates: (x, y, button 0 left / 1 right / 2 middle, shift flags)
  std::function<void(TObject*, int32_t, int32_t, int32_t)> OnMouseDown, OnMouseMove, OnMouseUp;
  TNotifyEvent OnSelectionChange;    // a selection was set from code or finished by the user
  TNotifyEvent OnSelectionChanging;  // the user is drawing or moving the selection
  TNotifyEvent OnZoomChange;
  TNotifyEvent OnDblClick;            // a double click of the left button (after its press)

  static constexpr double MinZoom = 1, MaxZoom = 3200;
  double Scale() const;             // Zoom / 100 (1 for a zoom that is not positive)
  double FitZoom() const;           // zoom that fits the picture in the view; 100 when either is empty
  int32_t ScaledWidth() const;      // the picture's size on screen
  int32_t ScaledHeight() const;
  int32_t MaxScrollX() const;       // 0 when the picture fits
  int32_t MaxScrollY() const;
  int32_t OffsetX() const;          // the picture's left edge in view pixels
  int32_t OffsetY() const;
  // View pixel -> picture position (fractional) and back.
  void ViewToPicture(double vx, double vy, double& px, double& py) const;
  void PictureToView(double px, double py, double& vx, double& vy) const;
  // The picture pixel under a view pixel (floor of the mapped position; may lie outside the picture).
  void ViewToPicturePixel(int32_t vx, int32_t vy, int32_t& px, int32_t& py) const;

  void SetZoom(double zoom);  // clamped to MinZoom..MaxZoom; FitToWindow off; fires OnZoomChange when it changes
  void ZoomAt(double zoom, double vx, double vy);  // the same, keeping the picture point under (vx, vy) in place
  void SetFitToWindow(bool fit);  // fires OnZoomChange when the zoom changes
  void SetViewSize(int32_t width, int32_t height);  // from the widget on resize
  void SetScroll(int32_t x, int32_t y);  // clamped to 0..MaxScroll
  bool HasSelection() const { return !Selection.IsEmpty(); }
  // Normalised and clipped to the picture; an empty result removes it. Fires OnSelectionChange on a change.
  void SetSelection(const TRect& r);
  void ClearSelection() { SetSelection(TRect{}); }

  // Undo steps of the picture (a painted mask): SaveUndo keeps a copy, at most UndoLimit of them.
  // They keep the current layer's bitmap: 0 the picture, n Layers[n - 1] (the picture while that
  // layer does not exist).
  int32_t UndoLimit = 0;
  int32_t CurrentLayer = 0;
  TBitmap32& CurrentBitmap();
  void SaveUndo();
  bool Undo();            // restores the last saved copy and drops it; false when none is left
  void DropLastUndo();
  void ClearUndo();
  int32_t UndoCount() const { return int32_t(undo_.size()); }

 private:
  void ClampScroll();
  void Refit();
  uint64_t revision_ = 0;
  std::vector<TBitmap32> undo_;
};

// A grid of picture thumbnails (a list of picture files). Selecting from code never fires; a click
// by the user fires OnImageSelect (with the index) and OnClick, once.
class TThumbnailView : public TControl {
 public:
  using TControl::TControl;
  struct TThumbItem {
    std::string FileName;
    TBitmap32 Thumbnail;      // fits ThumbWidth x ThumbHeight
    std::string Caption;      // shown under the thumbnail when ShowText
    int32_t PictureWidth = 0, PictureHeight = 0;  // of the file
  };
  int32_t ThumbWidth = 96, ThumbHeight = 96;
  bool ShowText = true;
  bool MultiSelect = false;
  uint32_t BackgroundColor = 0xF0F0F0;  // window colour

  int32_t Count() const { return int32_t(items_.size()); }
  const TThumbItem& Item(int32_t i) const { return items_.at(size_t(i)); }
  const std::vector<TThumbItem>& Items() const { return items_; }
  std::vector<std::string> FileNames() const;
  // Reads the picture (scaled down while decoding) and appends it; false, and nothing added, when it
  // cannot be read. The caption defaults to the file's name.
  bool AddFile(const std::string& fileName);
  bool AddFile(const std::string& fileName, const std::string& caption);
  void AddItem(TThumbItem item);
  void DeleteItem(int32_t i);  // out of range: nothing
  void DeleteSelected();
  void Clear();

  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t i);  // -1 .. Count-1 (others -1); selects that one only; never fires
  bool Selected(int32_t i) const;
  void SetSelected(int32_t i, bool s);
  std::vector<int32_t> SelectedIndices() const;
  void UserSelect(int32_t i);                                  // from the widget: a click on item i
  void UserSetSelection(const std::vector<int32_t>& indices);  // from the widget (multi-selection)
  void Update() { ++revision_; Changed(); }  // after ThumbWidth/ThumbHeight/ShowText changed
  uint64_t Revision() const { return revision_; }  // counts every change but appends

  TNotifyEvent OnClick;
  std::function<void(TObject* Sender, int32_t index)> OnImageSelect;
  std::function<void(TObject*, int32_t, int32_t, int32_t)> OnMouseDown;  // view pixels, button
  // A thumbnail of Source (another view) was dropped here; the view accepts drops while it is set.
  std::function<void(TObject* Sender, TObject* Source)> OnDragDrop;

 private:
  std::vector<TThumbItem> items_;
  std::vector<bool> selected_;
  int32_t itemIndex_ = -1;
  uint64_t revision_ = 0;
};

// A form: owns its controls and finds them by name.
class TForm : public TControl {
 public:
  // Hidden until Show(): a form is built first and shown when ready.
  explicit TForm(std::string name) : TControl(std::move(name)) { SetVisible(false); }
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  template <class T, class... Args>
  T* Make(Args&&... args) {
    auto p = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = p.get();
    controls_.push_back(std::move(p));
    Register(raw);
    return raw;
  }
  TControl* FindControl(const std::string& name) const;  // without regard to case; nullptr if none
  template <class T>
  T* FindAs(const std::string& name) const { return dynamic_cast<T*>(FindControl(name)); }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  // The controls whose ParentName is parentName (without regard to case), in creation order;
  // "" gives those that sit on the form itself.
  std::vector<TControl*> ChildrenOf(const std::string& parentName) const;

  // In the running program: shows/hides the bound window; headless: just the flag.
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  int32_t Left = 0, Top = 0, Width = 800, Height = 600;
  // The user closes the window: OnCloseQuery may refuse (canClose = false); then OnClose runs and the
  // form is hidden.
  std::function<void(TObject* Sender, bool& canClose)> OnCloseQuery;
  TNotifyEvent OnClose;

 private:
  void Register(TControl* c);
  std::vector<std::unique_ptr<TControl>> controls_;
};

// Pumps the Qt event loop when a QCoreApplication exists; does nothing otherwise.
void ProcessMessages();
// How many times ProcessMessages has been called, with or without an event loop: the tests count
// the pumps of a run with it.
extern std::atomic<uint64_t> MessagePumps;

// Runs a function when leaving the scope (for guards that must be released on every path).
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};
