// Control models: plain C++ objects that hold a control's state and fire its handlers with the
// original platform's rules. The model is the master copy; a widget (made by the widget binder,
// platform/Widgets.h) mirrors it and reports user changes back.
//
// Firing rules: setting a scroll bar's position, a spin edit's value, a check box's, radio button's
// or switch's state from code fires its change handler when the value changes; setting a combo box's
// ItemIndex from code does not; values outside the range are clamped; a change made by the user
// through the widget fires the handler once.
#pragma once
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

// A control: name, caption, hint, visibility, enabled state, tag, parent name.
class TControl : public TObject {
 public:
  explicit TControl(std::string name) : Name(std::move(name)) {}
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
  void* Widget = nullptr;  // the bound QWidget, if any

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
  void SetParams(int32_t position, int32_t min, int32_t max);
  void UserSetPosition(int32_t p) { SetPosition(p); }  // from the widget
  TNotifyEvent OnChange;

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
  void SetMinValue(int32_t m);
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
  TNotifyEvent OnClick;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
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
};
using TSpeedButton = TButton;

// Containers: panels, group boxes, tab sheets.
class TPanel : public TControl {
 public:
  using TControl::TControl;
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

 private:
  std::vector<std::string> lines_;
};

// A timer: in the running program a QTimer fires OnTimer every Interval ms while Enabled;
// headless it never fires on its own.
class TTimer : public TControl {
 public:
  using TControl::TControl;
  int32_t Interval = 1000;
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
  void Click() { if (OnClick && Enabled()) OnClick(this); }
  void Rebuild() { Changed(); }  // after Items changed
};

// A picture view: a bitmap with zoom, scrolling, a selection rectangle and overlay layers.
// All pixel work happens in TBitmap32; the view only shows it.
class TImageView : public TControl {
 public:
  using TControl::TControl;
  TBitmap32 Picture;              // what is shown
  double Zoom = 100;              // percent
  bool FitToWindow = true;        // fit the picture into the view (Zoom is then derived)
  TRect Selection;                // in picture pixels; empty = none
  bool SelectionEnabled = false;  // the user may draw a selection
  struct TLayer { TBitmap32 Bitmap; int32_t X = 0, Y = 0; bool Visible = true; double Angle = 0; };
  std::vector<TLayer> Layers;     // drawn over the picture, in order
  int32_t ViewWidth = 0, ViewHeight = 0;  // client size in pixels (0 when headless)
  int32_t ScrollX = 0, ScrollY = 0;
  uint32_t BackgroundColor = 0xF0F0F0;    // window colour

  void Update() { Changed(); }  // after Picture, Layers or Selection changed
  // Mouse events in picture coordinates: (x, y, button 0 left / 1 right / 2 middle, shift flags)
  std::function<void(TObject*, int32_t, int32_t, int32_t)> OnMouseDown, OnMouseMove, OnMouseUp;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnZoomChange;
};

// A form: owns its controls and finds them by name.
class TForm : public TControl {
 public:
  explicit TForm(std::string name) : TControl(std::move(name)) {}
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
  TControl* FindControl(const std::string& name) const;
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }

  // In the running program: shows/hides the bound window; headless: just the flag.
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  int32_t Left = 0, Top = 0, Width = 800, Height = 600;

 private:
  void Register(TControl* c);
  std::vector<std::unique_ptr<TControl>> controls_;
};

// Pumps the Qt event loop when a QCoreApplication exists; does nothing otherwise.
void ProcessMessages();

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
