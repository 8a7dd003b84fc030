/*
 * Keeps the state of form controls and notifies on changes: each setter stores a value, calls
 * Changed() and, where a handler is set, fires OnChange or OnClick. "User" methods model input and
 * usually fire the handlers, while plain setters from code often fire none. TImageView turns zoom
 * percent, scroll and view size into offsets between view and picture coordinates, and keeps a
 * bounded undo stack of bitmap copies. TThumbnailView keeps items and a parallel selection vector
 * in step. TForm owns the controls, finds them by name ignoring ASCII case, and links radio
 * buttons of one group through Register.
 */
#include "platform/Vcl.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Pictures.h"

namespace {

// Only A–Z are folded, so any other byte, including each byte of UTF-8 text, must match exactly;
// strings of different byte lengths never match.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Expects lo <= hi, which every caller here keeps by raising max to min first; for example
// ClampInt(120, 0, 100) gives 100.
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds halves to even like the rest of the program, without depending on SysUtils.
int32_t RoundEven(double x) {
  // NaN and both infinities give 0, and finite values beyond int32 saturate; ties go to even, so
  // 2.5 gives 2 and 3.5 gives 4.
  if (!std::isfinite(x)) return 0;
  double r = std::nearbyint(x);
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TControl

TControl::~TControl() {
  // Detach is moved out and cleared before the call, so a callback that reaches back into this
  // control finds it empty and cannot run it a second time.
  if (Detach) {
    auto detach = std::move(Detach);
    Detach = nullptr;
    detach();
  }
}

void TControl::SetCaption(const std::string& c) {
  // An equal value returns early, so setting what is already there calls neither Changed nor any
  // handler; the other setters keep the same rule.
  if (caption_ == c) return;
  caption_ = c;
  Changed();
}

void TControl::SetHint(const std::string& h) {
  if (hint_ == h) return;
  hint_ = h;
  Changed();
}

void TControl::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Changed();
}

void TControl::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Changed();
}

// ---------------------------------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(std::string name, int32_t min, int32_t max, int32_t position)
    : TControl(std::move(name)), min_(min), max_(std::max(min, max)), position_(ClampInt(position, min_, max_)) {}

void TScrollBar::SetPosition(int32_t p) {
  p = ClampInt(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  Changed();
  // Changed runs before OnChange, so the handler sees the new position; it fires for changes made
  // from code as well as by the user.
  if (OnChange) OnChange(this);
}

// The maximum is raised to at least m and the position is clamped again: range 0..10 at position 8
// after SetMin(20) becomes 20..20 at position 20, and OnChange fires.
void TScrollBar::SetMin(int32_t m) { SetParams(position_, m, std::max(m, max_)); }

// A maximum below the current minimum pulls the minimum down to it, so the range never inverts.
void TScrollBar::SetMax(int32_t m) { SetParams(position_, std::min(min_, m), m); }

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  // An inverted range collapses to the single value min.
  if (max < min) max = min;
  bool rangeChanged = min != min_ || max != max_;
  min_ = min;
  max_ = max;
  int32_t p = ClampInt(position, min_, max_);
  // When only the range changed, Changed runs but OnChange does not, since the position stayed the
  // same.
  if (p == position_) {
    if (rangeChanged) Changed();
    return;
  }
  position_ = p;
  Changed();
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------------
// TSpinEdit

TSpinEdit::TSpinEdit(std::string name, int32_t min, int32_t max, int32_t value)
    : TControl(std::move(name)), min_(min), max_(std::max(min, max)), value_(ClampInt(value, min_, max_)) {}

void TSpinEdit::SetValue(int32_t v) {
  v = ClampInt(v, min_, max_);
  if (v == value_) return;
  value_ = v;
  Changed();
  if (OnChange) OnChange(this);
}

void TSpinEdit::SetMinValue(int32_t m) {
  min_ = m;
  if (max_ < min_) max_ = min_;
  int32_t v = ClampInt(value_, min_, max_);
  Changed();
  // Changed covers the new bounds first, and SetValue then calls Changed again and fires OnChange
  // for the clamped value: value 50 after SetMinValue(60) becomes 60.
  if (v != value_) SetValue(v);
}

void TSpinEdit::SetMaxValue(int32_t m) {
  max_ = m;
  if (min_ > max_) min_ = max_;
  int32_t v = ClampInt(value_, min_, max_);
  Changed();
  if (v != value_) SetValue(v);
}

// ---------------------------------------------------------------------------------------------------
// Check box, radio button, switch

TCheckBox::TCheckBox(std::string name, std::string caption, bool checked) : TControl(std::move(name)), checked_(checked) {
  // The caption goes through SetCaption, so Changed already runs while the box is being built.
  SetCaption(caption);
}

void TCheckBox::SetChecked(bool c) {
  if (c == checked_) return;
  checked_ = c;
  Changed();
  // OnClick fires on every real change, also on one made from code.
  if (OnClick) OnClick(this);
}

TRadioButton::TRadioButton(std::string name, std::string caption, bool checked, std::string group)
    : TControl(std::move(name)), checked_(checked), group_(std::move(group)) {
  SetCaption(caption);
}

void TRadioButton::SetChecked(bool c) {
  if (c == checked_) return;
  checked_ = c;
  Changed();
  // Unchecking touches no sibling and fires no OnClick.
  if (!c) return;
  // Siblings, filled by TForm::Register, are cleared through checked_ directly, so their OnClick
  // never fires; only this button reports the click.
  for (TRadioButton* s : Siblings) {
    if (s && s != this && s->checked_) {
      s->checked_ = false;
      s->Changed();
    }
  }
  if (OnClick) OnClick(this);
}

TToggleSwitch::TToggleSwitch(std::string name, bool on) : TControl(std::move(name)), on_(on) {}

void TToggleSwitch::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  Changed();
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------------------------------
// Combo box, list box, edit

TComboBox::TComboBox(std::string name, std::vector<std::string> items, int32_t itemIndex)
    : TControl(std::move(name)), items_(std::move(items)), itemIndex_(-1) {
  // An index outside the items leaves the box with no selection (-1).
  if (itemIndex >= 0 && itemIndex < Count()) itemIndex_ = itemIndex;
}

// Called from code: unlike UserSetItemIndex below, it never fires OnChange.
void TComboBox::SetItemIndex(int32_t i) {
  if (i < 0 || i >= Count()) i = -1;
  if (i == itemIndex_) return;
  itemIndex_ = i;
  Changed();
}

void TComboBox::UserSetItemIndex(int32_t i) {
  if (i < 0 || i >= Count()) i = -1;
  if (i == itemIndex_) return;
  itemIndex_ = i;
  Changed();
  if (OnChange) OnChange(this);
}

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // An index still in range is kept even though it may now point at different text.
  if (itemIndex_ >= Count()) itemIndex_ = -1;
  Changed();
}

void TComboBox::AddItem(const std::string& s) {
  items_.push_back(s);
  Changed();
}

void TComboBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  Changed();
}

std::string TComboBox::Text() const {
  // No selection gives an empty text.
  if (itemIndex_ < 0 || itemIndex_ >= Count()) return "";
  return items_[size_t(itemIndex_)];
}

// Cells are row-major at row * cols + col, and the grid never drops below one column and one row.
TStringGrid::TStringGrid(std::string name, int32_t colCount, int32_t rowCount)
    : TControl(std::move(name)), cols_(std::max(1, colCount)), rows_(std::max(1, rowCount)),
      cells_(size_t(cols_) * size_t(rows_)) {}

void TStringGrid::SetColCount(int32_t n) {
  n = std::max(1, n);
  if (n == cols_) return;
  // A new column count changes the row stride, so every row is copied into a fresh vector: going
  // from 3 to 2 columns moves cell (1,1) from index 4 to index 3 and drops column 2.
  std::vector<std::string> cells(size_t(n) * size_t(rows_));
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < std::min(n, cols_); ++c)
      cells[size_t(r) * size_t(n) + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
  cells_ = std::move(cells);
  cols_ = n;
  Changed();
}

void TStringGrid::SetRowCount(int32_t n) {
  n = std::max(1, n);
  if (n == rows_) return;
  // Rows are contiguous, so a resize keeps the leading rows and loses the text of dropped ones;
  // Row is pulled back inside.
  cells_.resize(size_t(cols_) * size_t(n));
  rows_ = n;
  if (Row >= rows_) Row = rows_ - 1;
  Changed();
}

const std::string& TStringGrid::Cell(int32_t col, int32_t row) const {
  // A static empty string gives out-of-range reads a reference that stays valid.
  static const std::string empty;
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return empty;
  return cells_[size_t(row) * size_t(cols_) + size_t(col)];
}

void TStringGrid::SetCell(int32_t col, int32_t row, const std::string& text) {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
  cells_[size_t(row) * size_t(cols_) + size_t(col)] = text;
  Changed();
}

// The text is stored and reported to OnSetEditText without a call to Changed.
void TStringGrid::UserSetCell(int32_t col, int32_t row, const std::string& text) {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
  cells_[size_t(row) * size_t(cols_) + size_t(col)] = text;
  if (OnSetEditText) OnSetEditText(this, col, row, text);
}

// OnSelectCell may set canSelect to false, and Col and Row then stay unchanged.
void TStringGrid::UserSelectCell(int32_t col, int32_t row) {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  if (!canSelect) return;
  Col = col;
  Row = row;
  Changed();
}

// Single selection: Selected is rebuilt to the item count with one mark at most, and OnClick fires
// even when the index did not change.
void TListBox::UserSetItemIndex(int32_t i) {
  if (i < 0 || i >= int32_t(Items.size())) i = -1;
  ItemIndex = i;
  Selected.assign(Items.size(), false);
  if (i >= 0) Selected[size_t(i)] = true;
  Changed();
  if (OnClick) OnClick(this);
}

void TEdit::SetText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  Changed();
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------------
// Pages, status bar, memo, gauge, menu

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page == active_) return;
  active_ = page;
  Changed();
  if (OnChange) OnChange(this);
}

// Gives -1 when the active page is null or is not in Pages.
int32_t TPageControl::ActivePageIndex() const {
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i] == active_) return int32_t(i);
  return -1;
}

// A negative panel count gives no panels.
TStatusBar::TStatusBar(std::string name, int32_t panelCount)
    : TControl(std::move(name)), panels_(size_t(std::max(0, panelCount))) {}

void TStatusBar::SetPanelText(int32_t i, const std::string& t) {
  if (i < 0 || i >= int32_t(panels_.size()) || panels_[size_t(i)].Text == t) return;
  panels_[size_t(i)].Text = t;
  Changed();
}

void TStatusBar::SetPanelWidth(int32_t i, int32_t w) {
  if (i < 0 || i >= int32_t(panels_.size()) || panels_[size_t(i)].Width == w) return;
  panels_[size_t(i)].Width = w;
  Changed();
}

// Appending leaves revision_ as it is; only ClearLines and SetLines, which replace the lines,
// raise it.
void TMemo::AddLine(const std::string& s) {
  lines_.push_back(s);
  Changed();
}

void TMemo::ClearLines() {
  lines_.clear();
  ++revision_;
  Changed();
}

void TMemo::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  ++revision_;
  Changed();
}

// The gauge clamps its progress to the new range and fires no handler.
void TGauge::SetMaxValue(int32_t m) {
  max_ = m;
  if (min_ > max_) min_ = max_;
  progress_ = ClampInt(progress_, min_, max_);
  Changed();
}

void TGauge::SetMinValue(int32_t m) {
  min_ = m;
  if (max_ < min_) max_ = min_;
  progress_ = ClampInt(progress_, min_, max_);
  Changed();
}

void TGauge::SetProgress(int32_t p) {
  p = ClampInt(p, min_, max_);
  if (p == progress_) return;
  progress_ = p;
  Changed();
}

// A disabled item ignores clicks; with AutoCheck, Checked flips before Click so the handler sees
// the new state.
void TMenuItem::UserClick() {
  if (!Enabled()) return;
  if (AutoCheck) {
    Checked = !Checked;
    Changed();
  }
  Click();
}

// ---------------------------------------------------------------------------------------------------
// TImageView

double TImageView::Scale() const {
  // Zoom is a percent: 150 gives 1.5, while zero, negative, NaN or infinite zoom gives 1.0.
  if (!(Zoom > 0) || !std::isfinite(Zoom)) return 1.0;
  return Zoom / 100.0;
}

// The smaller of the two ratios makes the whole picture fit: 2000x1000 in an 800x600 view gives
// min(0.4, 0.6) * 100 = 40; FitShrinkOnly keeps small pictures at 100 at most.
double TImageView::FitZoom() const {
  if (Picture.Empty() || ViewWidth <= 0 || ViewHeight <= 0) return 100.0;
  double z = std::min(double(ViewWidth) / Picture.Width(), double(ViewHeight) / Picture.Height()) * 100.0;
  if (FitShrinkOnly) z = std::min(z, 100.0);
  return std::clamp(z, MinZoom, MaxZoom);
}

int32_t TImageView::ScaledWidth() const { return RoundEven(Picture.Width() * Scale()); }
int32_t TImageView::ScaledHeight() const { return RoundEven(Picture.Height() * Scale()); }
// How far the scaled picture reaches past the view; 0 when it fits.
int32_t TImageView::MaxScrollX() const { return std::max(0, ScaledWidth() - std::max(0, ViewWidth)); }
int32_t TImageView::MaxScrollY() const { return std::max(0, ScaledHeight() - std::max(0, ViewHeight)); }

// A picture narrower than the view is centred (view 800, scaled 600 gives 100); a wider one is
// shifted left by the clamped scroll (ScrollX 300 gives -300).
int32_t TImageView::OffsetX() const {
  int32_t sw = ScaledWidth();
  if (sw <= ViewWidth) return (ViewWidth - sw) / 2;
  return -ClampInt(ScrollX, 0, MaxScrollX());
}

int32_t TImageView::OffsetY() const {
  int32_t sh = ScaledHeight();
  if (sh <= ViewHeight) return (ViewHeight - sh) / 2;
  return -ClampInt(ScrollY, 0, MaxScrollY());
}

// The exact inverse of PictureToView; both use the current scale and offsets.
void TImageView::ViewToPicture(double vx, double vy, double& px, double& py) const {
  double s = Scale();
  px = (vx - OffsetX()) / s;
  py = (vy - OffsetY()) / s;
}

void TImageView::PictureToView(double px, double py, double& vx, double& vy) const {
  double s = Scale();
  vx = px * s + OffsetX();
  vy = py * s + OffsetY();
}

void TImageView::ViewToPicturePixel(int32_t vx, int32_t vy, int32_t& px, int32_t& py) const {
  double fx, fy;
  // The centre of the view pixel, so a pixel on a zoomed picture maps to the picture pixel it shows.
  ViewToPicture(vx + 0.5, vy + 0.5, fx, fy);
  // The value is clamped before the int32 conversion so huge coordinates stay in range; at 200%
  // with offset 0, view pixel 5 maps to 5.5 / 2 = 2.75, which is picture pixel 2.
  px = int32_t(std::floor(std::clamp(fx, -2.0e9, 2.0e9)));
  py = int32_t(std::floor(std::clamp(fy, -2.0e9, 2.0e9)));
}

void TImageView::ClampScroll() {
  ScrollX = ClampInt(ScrollX, 0, MaxScrollX());
  ScrollY = ClampInt(ScrollY, 0, MaxScrollY());
}

// The zoom is only recomputed in fit mode with a picture and a view size; the scroll is clamped in
// every case, and OnZoomChange fires only for a different zoom.
void TImageView::Refit() {
  if (FitToWindow && !Picture.Empty() && ViewWidth > 0 && ViewHeight > 0) {
    double z = FitZoom();
    if (z != Zoom) {
      Zoom = z;
      if (OnZoomChange) OnZoomChange(this);
    }
  }
  ClampScroll();
}

// Refit runs after the revision bump, because the picture may now have another size.
void TImageView::Update() {
  ++revision_;
  Refit();
  Changed();
}

void TImageView::SetZoom(double zoom) {
  // A non-finite zoom is ignored and the fit mode stays as it was.
  if (!std::isfinite(zoom)) return;
  zoom = std::clamp(zoom, MinZoom, MaxZoom);
  FitToWindow = false;
  // An unchanged zoom still calls Changed, because FitToWindow may just have been turned off.
  if (zoom == Zoom) {
    Changed();
    return;
  }
  Zoom = zoom;
  ClampScroll();
  Changed();
  if (OnZoomChange) OnZoomChange(this);
}

void TImageView::ZoomAt(double zoom, double vx, double vy) {
  if (!std::isfinite(zoom)) return;
  double px, py;
  // The picture point is taken before Zoom changes, because ViewToPicture uses the old scale and
  // offsets.
  ViewToPicture(vx, vy, px, py);
  zoom = std::clamp(zoom, MinZoom, MaxZoom);
  FitToWindow = false;
  bool changed = zoom != Zoom;
  Zoom = zoom;
  double s = Scale();
  // Scroll so that picture point (px, py) lands on (vx, vy) again where the picture is larger than the view.
  ScrollX = RoundEven(px * s - vx);
  ScrollY = RoundEven(py * s - vy);
  ClampScroll();
  Changed();
  if (changed && OnZoomChange) OnZoomChange(this);
}

void TImageView::SetFitToWindow(bool fit) {
  FitToWindow = fit;
  Refit();
  Changed();
}

// Only Refit runs here, which may fire OnZoomChange; Changed is not called.
void TImageView::SetViewSize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == ViewWidth && height == ViewHeight) return;
  ViewWidth = width;
  ViewHeight = height;
  Refit();
}

// Changed runs only when the clamped scroll really moved.
void TImageView::SetScroll(int32_t x, int32_t y) {
  int32_t ox = ScrollX, oy = ScrollY;
  ScrollX = x;
  ScrollY = y;
  ClampScroll();
  if (ScrollX != ox || ScrollY != oy) Changed();
}

void TImageView::SetSelection(const TRect& r) {
  // Corners are put in order, clipped to the picture bounds, and any empty result becomes TRect{},
  // so every empty selection compares equal and OnSelectionChange fires only for a real change.
  TRect n{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
  n = IntersectRect(n, Picture.BoundsRect());
  if (n.IsEmpty()) n = TRect{};
  if (n == Selection) return;
  Selection = n;
  Changed();
  if (OnSelectionChange) OnSelectionChange(this);
}

TBitmap32& TImageView::CurrentBitmap() {
  // CurrentLayer counts layers from 1; 0 or a number past the last layer means the picture itself.
  if (CurrentLayer >= 1 && size_t(CurrentLayer) <= Layers.size()) return Layers[size_t(CurrentLayer) - 1].Bitmap;
  return Picture;
}

// A limit of zero or less stores nothing and keeps earlier snapshots; otherwise the oldest ones
// go, so with a limit of 3 a fourth copy drops the first.
void TImageView::SaveUndo() {
  if (UndoLimit <= 0) return;
  undo_.push_back(CurrentBitmap());
  while (int32_t(undo_.size()) > UndoLimit) undo_.erase(undo_.begin());
}

bool TImageView::Undo() {
  if (undo_.empty()) return false;
  // The snapshot is written into whichever bitmap is current now, since the stack records no
  // layer.
  CurrentBitmap() = std::move(undo_.back());
  undo_.pop_back();
  Update();
  return true;
}

void TImageView::DropLastUndo() {
  // Removes the newest snapshot without restoring it.
  if (!undo_.empty()) undo_.pop_back();
}

void TImageView::ClearUndo() { undo_.clear(); }

// ---------------------------------------------------------------------------------------------------
// TThumbnailView

std::vector<std::string> TThumbnailView::FileNames() const {
  std::vector<std::string> names;
  names.reserve(items_.size());
  for (const auto& it : items_) names.push_back(it.FileName);
  return names;
}

// The caption is the part after the last '/', or the whole name when there is none.
bool TThumbnailView::AddFile(const std::string& fileName) {
  std::string caption = fileName;
  size_t slash = caption.find_last_of('/');
  if (slash != std::string::npos) caption = caption.substr(slash + 1);
  return AddFile(fileName, caption);
}

bool TThumbnailView::AddFile(const std::string& fileName, const std::string& caption) {
  TThumbItem item;
  // When the thumbnail cannot be loaded nothing is added and false is returned.
  if (!Pictures::LoadThumbnail(fileName, ThumbWidth, ThumbHeight, item.Thumbnail, item.PictureWidth,
                               item.PictureHeight))
    return false;
  item.FileName = fileName;
  item.Caption = caption;
  AddItem(std::move(item));
  return true;
}

void TThumbnailView::AddItem(TThumbItem item) {
  // items_ and selected_ always grow and shrink together, so index i means the same item in both.
  items_.push_back(std::move(item));
  selected_.push_back(false);
  Changed();
}

void TThumbnailView::DeleteItem(int32_t i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
  selected_.erase(selected_.begin() + i);
  // The current index follows its item: deleting item 2 turns index 5 into 4, and deleting the
  // current item leaves none.
  if (itemIndex_ == i) itemIndex_ = -1;
  else if (itemIndex_ > i) --itemIndex_;
  ++revision_;
  Changed();
}

void TThumbnailView::DeleteSelected() {
  bool any = false;
  // Walking down from the end means each erase only shifts items already visited.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (!selected_[size_t(i)]) continue;
    items_.erase(items_.begin() + i);
    selected_.erase(selected_.begin() + i);
    if (itemIndex_ == i) itemIndex_ = -1;
    else if (itemIndex_ > i) --itemIndex_;
    any = true;
  }
  if (!any) return;
  ++revision_;
  Changed();
}

void TThumbnailView::Clear() {
  items_.clear();
  selected_.clear();
  itemIndex_ = -1;
  ++revision_;
  Changed();
}

// From code: exactly this item ends up selected (or none), and no handler fires.
void TThumbnailView::SetItemIndex(int32_t i) {
  if (i < 0 || i >= Count()) i = -1;
  itemIndex_ = i;
  std::fill(selected_.begin(), selected_.end(), false);
  if (i >= 0) selected_[size_t(i)] = true;
  Changed();
}

bool TThumbnailView::Selected(int32_t i) const {
  return i >= 0 && i < Count() && selected_[size_t(i)];
}

void TThumbnailView::SetSelected(int32_t i, bool s) {
  if (i < 0 || i >= Count() || selected_[size_t(i)] == s) return;
  selected_[size_t(i)] = s;
  // The first item selected becomes current when none is; unselecting the current item leaves no
  // current item rather than picking another.
  if (s && itemIndex_ < 0) itemIndex_ = i;
  if (!s && itemIndex_ == i) itemIndex_ = -1;
  Changed();
}

std::vector<int32_t> TThumbnailView::SelectedIndices() const {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < Count(); ++i)
    if (selected_[size_t(i)]) out.push_back(i);
  return out;
}

void TThumbnailView::UserSelect(int32_t i) {
  if (i < 0 || i >= Count()) return;
  itemIndex_ = i;
  // Without MultiSelect a click clears every other mark; with it, earlier marks stay, and
  // OnImageSelect fires before OnClick.
  if (!MultiSelect) std::fill(selected_.begin(), selected_.end(), false);
  selected_[size_t(i)] = true;
  Changed();
  if (OnImageSelect) OnImageSelect(this, i);
  if (OnClick) OnClick(this);
}

void TThumbnailView::UserSetSelection(const std::vector<int32_t>& indices) {
  std::fill(selected_.begin(), selected_.end(), false);
  for (int32_t i : indices)
    if (i >= 0 && i < Count()) selected_[size_t(i)] = true;
  // Out-of-range indices are ignored; the current item stays if still selected, else the lowest
  // selected one takes its place, and no handler fires.
  if (itemIndex_ >= 0 && !selected_[size_t(itemIndex_)]) itemIndex_ = -1;
  if (itemIndex_ < 0) {
    for (int32_t i = 0; i < Count(); ++i)
      if (selected_[size_t(i)]) { itemIndex_ = i; break; }
  }
  Changed();
}

// ---------------------------------------------------------------------------------------------------
// TForm

TForm::~TForm() {
  // Controls go in reverse order of creation so a container outlives what sits on it.
  while (!controls_.empty()) controls_.pop_back();
}

TControl* TForm::FindControl(const std::string& name) const {
  // The first control in creation order whose name matches ignoring ASCII case, or nullptr.
  for (const auto& c : controls_)
    if (SameName(c->Name, name)) return c.get();
  return nullptr;
}

std::vector<TControl*> TForm::ChildrenOf(const std::string& parentName) const {
  std::vector<TControl*> out;
  // An empty parentName matches every control with an empty ParentName.
  for (const auto& c : controls_)
    if (SameName(c->ParentName, parentName)) out.push_back(c.get());
  return out;
}

void TForm::Register(TControl* c) {
  auto* rb = dynamic_cast<TRadioButton*>(c);
  // Only radio buttons with a non-empty group are linked; each is linked both ways to every other
  // member by raw pointer to a control in controls_.
  if (!rb || rb->group_.empty()) return;
  for (const auto& other : controls_) {
    auto* o = dynamic_cast<TRadioButton*>(other.get());
    if (!o || o == rb || o->group_ != rb->group_) continue;
    o->Siblings.push_back(rb);
    rb->Siblings.push_back(o);
    // A group starts with at most one checked button: the newest checked one wins.
    if (rb->checked_ && o->checked_) {
      // An older checked button is unchecked silently, with no OnClick.
      o->checked_ = false;
      o->Changed();
    }
  }
}

// ---------------------------------------------------------------------------------------------------

std::atomic<uint64_t> MessagePumps{0};

void ProcessMessages() {
  // The counter rises on every call, even when no application exists to process events.
  MessagePumps.fetch_add(1, std::memory_order_relaxed);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
