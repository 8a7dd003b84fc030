/*
 * Builds Qt widgets, menus, timers and main windows for a form's model controls and keeps each in
 * step with its model. Each maker creates a widget and hands BindControl a sync lambda that copies
 * model state into it, usually under a QSignalBlocker so the copy does not echo back. User signals
 * are wired to model setters, each guarded by the returned link. BuildContents creates containers
 * before their children by recursing on parent names and places every widget in a two-column grid
 * row. BuildMainWindow adds the menu bar, scrolling contents, status bar and close handling, and
 * ArrangeGrid later re-places a container's widgets by explicit cells.
 */
#include "platform/Widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/ImageViewWidget.h"

namespace Widgets {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Texts use "\r" (and "\r\n") as line breaks.
QString DisplayText(const std::string& s) {
  // The pair "\r\n" is replaced before a lone '\r', so "a\r\nb" gives one break ("a\nb"), not two
  // ("a\n\nb").
  QString t = Q(s);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

// The cast keeps bytes above 127 from reaching std::tolower as negative values. The result keys
// the case-insensitive name lookups in BuildContents and TopMenuItems.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& ch : r) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return r;
}

// A label that never widens its window: a one-line plain text longer than the room its layout can
// give is cut with an ellipsis. It still asks for its whole text when there is room. Word-wrapped,
// rich and multi-line texts keep QLabel's own sizing.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Lowers the minimum only when the text can be elided, and never raises it above QLabel's own. A
  // layout can then squeeze the label down to ShortestWidth.
  QSize minimumSizeHint() const override {
    QSize s = QLabel::minimumSizeHint();
    if (Elides()) s.setWidth(std::min(s.width(), ShortestWidth()));
    return s;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The area QLabel draws its text in: the contents rect inset by margin() on every side.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Text that fits, or that cannot be elided, is painted by QLabel unchanged.
    if (!Elides() || fontMetrics().horizontalAdvance(text()) <= room.width()) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // visualAlignment mirrors left and right alignment for right-to-left layouts, as QLabel does.
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                          foregroundRole());
  }
  // Eliding applies only to one-line plain text without a pixmap; in any other case QLabel's
  // sizing and painting stand.
  bool Elides() const {
    return !wordWrap() && textFormat() != Qt::RichText && !text().contains('\n') && !Qt::mightBeRichText(text()) &&
           pixmap().isNull();
  }
  // Wide enough for "Www" plus an ellipsis and the label's margins, so a cut label still shows a
  // few characters.
  int ShortestWidth() const {
    const QMargins m = contentsMargins();
    return fontMetrics().horizontalAdvance(QStringLiteral("Www\u2026")) + m.left() + m.right() + 2 * margin();
  }
};

// A status-bar panel: as wide as its model says while the bar has room, narrower (its text cut) when
// the window is; the last panel takes the rest and is never cut.
class StatusPanelLabel : public ElidingLabel {
 public:
  using ElidingLabel::ElidingLabel;
  // Set by MakeStatusBar: the panel's model width for every panel but the last, which keeps -1.
  int PanelWidth = -1;  // -1: the last panel
  // A fixed panel asks for exactly its model width, whatever its text's length.
  QSize sizeHint() const override {
    QSize s = ElidingLabel::sizeHint();
    if (PanelWidth >= 0) s.setWidth(PanelWidth);
    return s;
  }
  // The last panel keeps QLabel's full-text minimum, so it is never cut. Others may shrink to the
  // smaller of the eliding minimum and their width: a PanelWidth of 120 with an eliding minimum of
  // 45 gives 45, and a PanelWidth of 30 gives 30.
  QSize minimumSizeHint() const override {
    if (PanelWidth < 0) return QLabel::minimumSizeHint();
    QSize s = ElidingLabel::minimumSizeHint();
    s.setWidth(std::min(s.width(), PanelWidth));
    return s;
  }
};

// A combo box whose longest item does not set the width of its window: beyond some 24 characters
// the current item is cut and the list shows the items in full.
class BoundedComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  QSize sizeHint() const override { return Bounded(QComboBox::sizeHint()); }
  QSize minimumSizeHint() const override { return Bounded(QComboBox::minimumSizeHint()); }

 private:
  // The cap is 24 average characters plus 40 pixels. With an average character width of 7 that is
  // 7 * 24 + 40 = 208 pixels, whatever the items' length.
  QSize Bounded(QSize s) const {
    s.setWidth(std::min(s.width(), fontMetrics().averageCharWidth() * 24 + 40));
    return s;
  }
};

// A painted on/off switch: a rounded track with a knob, the caption beside it.
class SwitchButton : public QAbstractButton {
 public:
  // Checkable, so a click toggles isChecked() and emits toggled, which MakeSwitch forwards to the
  // model.
  explicit SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  // 44 pixels hold the 38-wide track starting at x = 1 and the gap before the caption, which is
  // drawn from x = 46. The height is at least 22 so the 18-high track fits with room.
  QSize sizeHint() const override {
    int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 8;
    return QSize(44 + textWidth, std::max(22, fontMetrics().height() + 4));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 38×18 track centred vertically; a corner radius of 9, half its height, makes its ends
    // semicircles.
    QRectF track(1, (height() - 18) / 2.0, 38, 18);
    QColor on = palette().color(QPalette::Active, QPalette::Highlight);
    QColor off = palette().color(QPalette::Active, QPalette::Mid);
    if (!isEnabled()) {
      // Muted, but the track and the state must still be read: the accent half-way to the window.
      const QColor face = palette().color(QPalette::Active, QPalette::Window);
      // Each channel is the mean of accent and window. For example, (0, 120, 215) over (240, 240,
      // 240) gives (120, 180, 227).
      on = QColor((on.red() + face.red()) / 2, (on.green() + face.green()) / 2, (on.blue() + face.blue()) / 2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : off);
    p.drawRoundedRect(track, 9, 9);
    p.setBrush(palette().color(QPalette::Active, QPalette::Base));
    // A 14-pixel knob inset 2 pixels. When checked its left edge is 39 - 16 = 23, so its right
    // edge at 37 sits 2 pixels inside the track's end at 39; when unchecked it starts at 3.
    double knobX = isChecked() ? track.right() - 16 : track.left() + 2;
    p.drawEllipse(QRectF(knobX, track.top() + 2, 14, 14));
    if (!text().isEmpty()) {
      // The caption follows the enabled state, while the track uses Active colours in both states.
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      p.drawText(QRect(46, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
  }
};

// A colour swatch (TShape): its colour, outlined. It paints the colour itself: a style sheet polishes
// a moved widget anew and gives it back the palette it had before, which would show a stale colour.
class Swatch : public QFrame {
 public:
  // The Box frame is drawn by QFrame::paintEvent over the fill, giving the outline.
  explicit Swatch(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setMinimumSize(16, 16);
  }
  QSize sizeHint() const override { return QSize(24, 24); }
  // Called by mouseReleaseEvent; MakeShape sets it to forward to the model's OnMouseUp.
  std::function<void()> Released;
  void SetColour(const QColor& colour) {
    colour_ = colour;
    update();
  }

 protected:
  // The inner scope ends this painter before QFrame::paintEvent opens its own on the same widget,
  // since Qt allows one active painter per device.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(this);
      p.fillRect(rect(), colour_);
    }
    QFrame::paintEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    // Fires only for a left-button release inside the swatch, so pressing and dragging off it does
    // not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && Released) Released();
  }

 private:
  QColor colour_ = Qt::white;
};

// A push button whose caption breaks into lines at its blanks to fit the button's width
// (TButton::WordWrap), so a long sentence neither widens its column nor is cut off.
class WrapButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // caption_ keeps the unbroken caption; text() holds the wrapped copy that Rewrap derives from
  // it.
  void SetCaption(const QString& caption) {
    caption_ = caption;
    Rewrap();
  }
  // The button may shrink down to its widest word plus margins. With words 40, 72 and 55 pixels
  // wide that is 72 + 2 * 8 = 88, unless QPushButton's minimum is already smaller.
  QSize minimumSizeHint() const override {
    QSize s = QPushButton::minimumSizeHint();
    int widest = 0;
    for (const QString& word : caption_.split(' ', Qt::SkipEmptyParts))
      widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    s.setWidth(std::min(s.width(), widest + 2 * kMargin));
    return s;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    Rewrap();
  }

 private:
  static constexpr int kMargin = 8;
  // Greedy wrapping over blank-separated words. A word goes on the current line while the line
  // still fits in room, which is at least 1. A word wider than room still gets a line of its own,
  // because an empty line always takes the next word.
  void Rewrap() {
    const int room = std::max(1, width() - 2 * kMargin);
    QStringList lines;
    QString line;
    for (const QString& word : caption_.split(' ', Qt::SkipEmptyParts)) {
      const QString longer = line.isEmpty() ? word : line + ' ' + word;
      if (!line.isEmpty() && fontMetrics().horizontalAdvance(longer) > room) {
        lines << line;
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.isEmpty()) lines << line;
    const QString wrapped = lines.join('\n');
    // Runs on every resize; setting the text and asking for a new geometry only when the lines
    // differ keeps a resize from re-laying out an unchanged caption.
    if (wrapped != text()) {
      setText(wrapped);
      updateGeometry();
    }
  }
  QString caption_;
};

// Closing a form's window asks the model first.
class FormCloseFilter : public QObject {
 public:
  // The filter keeps the link to reach the model's form on each event.
  FormCloseFilter(ModelLink link, QObject* parent) : QObject(parent), link_(std::move(link)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Passes every event on unchanged while the link is unset or does not lead to a TForm.
    auto* form = link_ && *link_ ? dynamic_cast<TForm*>(*link_) : nullptr;
    if (!form) return QObject::eventFilter(watched, event);
    // OnCloseQuery can veto by clearing canClose. Ignoring the event and returning true keeps the
    // window open and stops the close.
    if (event->type() == QEvent::Close) {
      bool canClose = true;
      if (form->OnCloseQuery) form->OnCloseQuery(form, canClose);
      if (!canClose) {
        event->ignore();
        return true;
      }
      // The link is checked again before OnClose and before Hide, since the query or close handler
      // may end it.
      if (*link_ && form->OnClose) form->OnClose(form);
      if (*link_) form->Hide();
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
      // Only a visible window's geometry is copied into the form's Left, Top, Width and Height, so
      // showing and hiding do not record an unshown window's place.
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isVisible()) {
        form->Left = w->x();
        form->Top = w->y();
        form->Width = w->width();
        form->Height = w->height();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  ModelLink link_;
};

// Kinds that do not show their own caption get it as a label beside them.
bool WantsSideLabel(const TControl* c) {
  // PlaceInRow puts the caption of these kinds in a QLabel in column 0, with the control in column
  // 1.
  return dynamic_cast<const TScrollBar*>(c) || dynamic_cast<const TSpinEdit*>(c) || dynamic_cast<const TComboBox*>(c) ||
         dynamic_cast<const TEdit*>(c) || dynamic_cast<const TListBox*>(c) || dynamic_cast<const TGauge*>(c);
}

// Only these kinds can parent other controls in BuildContents, and only these are descended into
// by ContainsStretch.
bool IsContainer(const TControl* c) {
  return dynamic_cast<const TPanel*>(c) || dynamic_cast<const TTabSheet*>(c) || dynamic_cast<const TPageControl*>(c);
}

// Tells the model when the left button is let go, once the bar has taken the position it leads to.
class ScrollBarWidget : public QScrollBar {
 public:
  // The bar is always horizontal; model_ is the model that the release reports to.
  ScrollBarWidget(TScrollBar* model, QWidget* parent) : QScrollBar(Qt::Horizontal, parent), model_(model) {}
  ModelLink Link;

 protected:
  // A disabled bar is drawn by the style as a live one but for its arrows: it is muted under a wash of
  // the window's colour, its groove and handle still showing where it stands.
  void paintEvent(QPaintEvent* e) override {
    // 150 of 255 alpha lets the groove and handle show through the wash.
    QScrollBar::paintEvent(e);
    if (isEnabled()) return;
    QPainter painter(this);
    QColor wash = palette().color(QPalette::Window);
    wash.setAlpha(150);
    painter.fillRect(rect(), wash);
  }
  // After the base handler, value() is where the user let go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QScrollBar::mouseReleaseEvent(e);
    if (!Link || !*Link) return;
    // The place the user let go of wins over a position code set meanwhile (a playing video's).
    model_->UserSetPosition(value());
    // The link is checked again after UserSetPosition, which may run model code.
    if (*Link && e->button() == Qt::LeftButton && model_->OnMouseUp) model_->OnMouseUp(model_);
  }

 private:
  TScrollBar* model_;
};

QWidget* MakeScrollBar(TScrollBar* sb, QWidget* parent) {
  auto* w = new ScrollBarWidget(sb, parent);
  // Under the blocker, range and value changes emit no valueChanged back into the model. Steps are
  // clamped to at least 1, since a 0 step would make the arrows and page clicks do nothing.
  auto link = BindControl(sb, w, [sb, w] {
    QSignalBlocker block(w);
    w->setRange(sb->Min(), sb->Max());
    // A handle the user drags stays under the mouse; its release hands the place to the model.
    if (!w->isSliderDown()) w->setValue(sb->Position());
    w->setSingleStep(std::max(1, sb->SmallChange));
    w->setPageStep(std::max(1, sb->LargeChange));
    ApplyCommon(sb, w);
  });
  // Each change the user makes, by arrow, page click or drag, reaches the model while the link
  // stands.
  QObject::connect(w, &QScrollBar::valueChanged, w, [link, sb](int v) {
    if (*link) sb->UserSetPosition(v);
  });
  // Lets mouseReleaseEvent check the same link as the sync and signal handlers.
  w->Link = link;
  return w;
}

QWidget* MakeSpinEdit(TSpinEdit* se, QWidget* parent) {
  auto* w = new QSpinBox(parent);
  auto link = BindControl(se, w, [se, w] {
    QSignalBlocker block(w);
    // The range is set before the value because setValue clamps to the current range: a new value
    // beyond the old maximum would otherwise be cut.
    w->setRange(se->MinValue(), se->MaxValue());
    w->setValue(se->Value());
    ApplyCommon(se, w);
  });
  QObject::connect(w, &QSpinBox::valueChanged, w, [link, se](int v) {
    if (*link) se->SetValue(v);
  });
  return w;
}

QWidget* MakeCheckBox(TCheckBox* cb, QWidget* parent) {
  auto* w = new QCheckBox(parent);
  auto link = BindControl(cb, w, [cb, w] {
    QSignalBlocker block(w);
    w->setText(DisplayText(cb->Caption()));
    w->setChecked(cb->Checked());
    ApplyCommon(cb, w);
  });
  QObject::connect(w, &QCheckBox::toggled, w, [link, cb](bool on) {
    if (*link) cb->SetChecked(on);
  });
  return w;
}

QWidget* MakeRadioButton(TRadioButton* rb, QWidget* parent) {
  auto* w = new QRadioButton(parent);
  // With Qt's exclusivity off, a click on a checked button unchecks it, which the toggled handler
  // below undoes.
  w->setAutoExclusive(false);  // the model's groups decide, not the Qt parent
  auto sync = [rb, w] {
    QSignalBlocker block(w);
    w->setText(DisplayText(rb->Caption()));
    w->setChecked(rb->Checked());
    ApplyCommon(rb, w);
  };
  auto link = BindControl(rb, w, sync);
  QObject::connect(w, &QRadioButton::toggled, w, [link, rb, sync](bool on) {
    if (!*link) return;
    if (on) rb->SetChecked(true);
    else sync();  // a click on the checked button leaves it checked
  });
  return w;
}

QWidget* MakeSwitch(TToggleSwitch* ts, QWidget* parent) {
  auto* w = new SwitchButton(parent);
  auto link = BindControl(ts, w, [ts, w] {
    QSignalBlocker block(w);
    w->setText(DisplayText(ts->Caption()));
    w->setChecked(ts->IsOn());
    // The switch paints from isChecked(), so it is repainted after every sync.
    w->update();
    ApplyCommon(ts, w);
  });
  QObject::connect(w, &QAbstractButton::toggled, w, [link, ts](bool on) {
    if (*link) ts->SetOn(on);
  });
  return w;
}

QWidget* MakeComboBox(TComboBox* cb, QWidget* parent) {
  auto* w = new BoundedComboBox(parent);
  // The popup list shows items in full while Bounded caps the closed box's width.
  w->view()->setTextElideMode(Qt::ElideNone);
  w->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto link = BindControl(cb, w, [cb, w] {
    QSignalBlocker block(w);
    // Items are compared one by one, and the list is rebuilt only when they differ, so a sync that
    // just moves the index leaves the items alone.
    bool same = w->count() == cb->Count();
    for (int i = 0; same && i < cb->Count(); ++i) same = w->itemText(i) == Q(cb->Items()[size_t(i)]);
    if (!same) {
      w->clear();
      for (const auto& s : cb->Items()) w->addItem(Q(s));
    }
    // An ItemIndex of -1 shows no current item.
    w->setCurrentIndex(cb->ItemIndex());
    ApplyCommon(cb, w);
  });
  QObject::connect(w, &QComboBox::currentIndexChanged, w, [link, cb](int i) {
    if (*link) cb->UserSetItemIndex(i);
  });
  return w;
}

QWidget* MakeListBox(TListBox* lb, QWidget* parent) {
  auto* w = new QListWidget(parent);
  auto link = BindControl(lb, w, [lb, w] {
    QSignalBlocker block(w);
    bool same = w->count() == int(lb->Items.size());
    for (int i = 0; same && i < w->count(); ++i) same = w->item(i)->text() == Q(lb->Items[size_t(i)]);
    if (!same) {
      w->clear();
      for (const auto& s : lb->Items) w->addItem(Q(s));
    }
    // An ItemIndex outside the rows shows no current row.
    w->setCurrentRow(lb->ItemIndex >= 0 && lb->ItemIndex < w->count() ? lb->ItemIndex : -1);
    for (int i = 0; i < w->count(); ++i) {
      // A row is selected when its Selected flag is set or it is the item index. Rows beyond the
      // end of Selected count as unselected unless current.
      bool sel = (size_t(i) < lb->Selected.size() && lb->Selected[size_t(i)]) || i == lb->ItemIndex;
      w->item(i)->setSelected(sel);
    }
    ApplyCommon(lb, w);
  });
  QObject::connect(w, &QListWidget::currentRowChanged, w, [link, lb, w](int row) {
    // row is -1 when the list is cleared or has no current row; that is not passed to the model.
    if (!*link || row < 0) return;
    lb->UserSetItemIndex(row);
    // The handler may refill the list under the pointer, and the click then goes on to select the row
    // the pointer is on: once it is done, the list shows the model's choice again.
    QTimer::singleShot(0, w, [link, lb] {
      if (*link && lb->Sync) lb->Sync();
    });
  });
  return w;
}

QWidget* MakeLabel(TLabel* lb, QWidget* parent) {
  auto* w = new ElidingLabel(parent);
  w->setWordWrap(false);
  BindControl(lb, w, [lb, w] {
    w->setText(DisplayText(lb->Caption()));
    // A font colour is applied only when the model has one.
    if (lb->HasFontColor()) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, WinColor(lb->FontColor()));
      w->setPalette(pal);
    }
    ApplyCommon(lb, w);
  });
  return w;
}

QWidget* MakeEdit(TEdit* ed, QWidget* parent) {
  auto* w = new QLineEdit(parent);
  auto link = BindControl(ed, w, [ed, w] {
    QSignalBlocker block(w);
    // Setting only on a difference keeps the cursor and undo history, which QLineEdit::setText
    // resets, while the user types.
    if (w->text() != Q(ed->Text())) w->setText(Q(ed->Text()));
    ApplyCommon(ed, w);
  });
  QObject::connect(w, &QLineEdit::textChanged, w, [link, ed](const QString& t) {
    if (*link) ed->SetText(t.toStdString());
  });
  return w;
}

QWidget* MakeButton(TButton* bt, QWidget* parent) {
  // The kind of button is chosen once from WordWrap at creation.
  auto* wrapping = bt->WordWrap ? new WrapButton(parent) : nullptr;
  QPushButton* w = wrapping ? wrapping : new QPushButton(parent);
  auto sync = [bt, w, wrapping] {
    QSignalBlocker block(w);
    if (wrapping) wrapping->SetCaption(DisplayText(bt->Caption()));
    else w->setText(DisplayText(bt->Caption()));
    // A Down button becomes checkable and stays so, so later syncs keep its checked state equal to
    // Down.
    if (bt->Down) w->setCheckable(true);
    if (w->isCheckable()) w->setChecked(bt->Down);
    ApplyCommon(bt, w);
  };
  auto link = BindControl(bt, w, sync);
  QObject::connect(w, &QPushButton::clicked, w, [link, bt, sync] {
    if (!*link) return;
    bt->Click();
    // Qt toggles a checkable button on click, so the sync restores the model's Down state.
    if (*link) sync();  // the pressed state is the model's, not the click's
  });
  return w;
}

// The help icon of a group box's caption line: a "?" in a disc of the style's highlight colour. The
// box takes the mouse, so its handlers see a click on the icon as one on the caption.
class GroupHelpIcon : public QWidget {
 public:
  explicit GroupHelpIcon(QWidget* parent) : QWidget(parent) {
    // Transparent to the mouse so clicks reach the group box beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(kHelpIconLeft, kHelpIconTop, kHelpIconSize, kHelpIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor disc = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
    QFont f = font();
    f.setBold(true);
    // The "?" is three quarters of the icon's height, in bold.
    f.setPixelSize(height() * 3 / 4);
    p.setFont(f);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
  }
};

// Blanks before the caption that keep its text clear of the icon.
QString HelpIconRoom(const QWidget* box) {
  // The count is rounded up. For an icon size of 16 and a 4-pixel blank, (16 + 4 + 4 - 1) / 4 = 5
  // blanks, 20 pixels, enough for the icon and a 4-pixel gap.
  const int blank = std::max(1, box->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  return QString((kHelpIconSize + 4 + blank - 1) / blank, QLatin1Char(' '));
}

QWidget* MakePanel(TPanel* pn, QWidget* parent) {
  QWidget* w;
  // Whether the panel becomes a group box or a plain frame is decided once from its caption at
  // creation.
  if (!pn->Caption().empty()) {
    auto* g = new QGroupBox(parent);
    BindControl(pn, g, [pn, g] {
      // The icon is found by object name, created the first time HelpIcon is set, and later hidden
      // rather than deleted. raise() keeps it above the box's other children.
      auto* icon = g->findChild<GroupHelpIcon*>(Q(pn->Name + "_HelpIcon"), Qt::FindDirectChildrenOnly);
      if (pn->HelpIcon && icon == nullptr) {
        icon = new GroupHelpIcon(g);
        icon->setObjectName(Q(pn->Name + "_HelpIcon"));
      }
      if (icon) {
        icon->setVisible(pn->HelpIcon);
        icon->raise();
      }
      g->setTitle(pn->HelpIcon ? HelpIconRoom(g) + DisplayText(pn->Caption()) : DisplayText(pn->Caption()));
      ApplyCommon(pn, g);
    });
    w = g;
  } else {
    auto* f = new QFrame(parent);
    BindControl(pn, f, [pn, f] { ApplyCommon(pn, f); });
    w = f;
  }
  return w;
}

QWidget* MakeTabSheet(TTabSheet* ts, QWidget* parent) {
  auto* w = new QWidget(parent);
  // A QPointer, so a sync after the tab widget is gone skips the tab calls.
  QPointer<QTabWidget> tabs = qobject_cast<QTabWidget*>(parent);
  if (tabs) tabs->addTab(w, DisplayText(ts->Caption()));
  BindControl(ts, w, [ts, w, tabs] {
    if (tabs) {
      int i = tabs->indexOf(w);
      if (i >= 0) {
        QSignalBlocker block(tabs.data());
        tabs->setTabText(i, DisplayText(ts->Caption()));
        // A tab shows only when both TabVisible and Visible are set; on a tab widget the sheet's
        // state is set through its tab, not through ApplyCommon.
        tabs->setTabVisible(i, ts->TabVisible() && ts->Visible());
        tabs->setTabEnabled(i, ts->Enabled());
        tabs->setTabToolTip(i, Q(ts->Hint()));
      }
      w->setEnabled(ts->Enabled());
      w->setCursor(CursorShape(ts->Cursor));
    } else {
      ApplyCommon(ts, w);
    }
  });
  return w;
}

QWidget* MakePageControl(TPageControl* pc, QWidget* parent) {
  auto* w = new QTabWidget(parent);
  auto link = BindControl(pc, w, [pc, w] {
    QSignalBlocker block(w);
    if (TTabSheet* page = pc->ActivePage()) {
      // indexOf gives -1 when the active page's widget is not a tab here, and then the current tab
      // stays.
      int i = w->indexOf(WidgetOf(page));
      if (i >= 0) w->setCurrentIndex(i);
    }
    ApplyCommon(pc, w);
  });
  QObject::connect(w, &QTabWidget::currentChanged, w, [link, pc, w](int i) {
    if (!*link || i < 0) return;
    QWidget* page = w->widget(i);
    // The current tab's widget is matched back to its sheet; a widget with no sheet leaves the
    // model's active page unchanged.
    for (TTabSheet* sheet : pc->Pages)
      if (WidgetOf(sheet) == page) {
        pc->SetActivePage(sheet);
        return;
      }
  });
  return w;
}

QWidget* MakeStatusBar(TStatusBar* sb, QWidget* parent) {
  auto* w = new QStatusBar(parent);
  w->setSizeGripEnabled(false);
  // Shared so the panel list lives as long as the sync lambda that rebuilds and updates it.
  auto labels = std::make_shared<std::vector<StatusPanelLabel*>>();
  BindControl(sb, w, [sb, w, labels] {
    auto& panels = sb->Panels();
    // Labels are deleted and made again only when the panel count changes; otherwise the existing
    // ones are updated in place.
    if (labels->size() != panels.size()) {
      for (QLabel* l : *labels) {
        w->removeWidget(l);
        delete l;
      }
      labels->clear();
      for (size_t i = 0; i < panels.size(); ++i) {
        auto* l = new StatusPanelLabel(w);
        l->setObjectName(Q(sb->Name + "_Panel" + std::to_string(i)));
        l->setFrameShape(QFrame::StyledPanel);
        w->addWidget(l, i + 1 == panels.size() ? 1 : 0);  // the last panel takes the rest
        labels->push_back(l);
      }
    }
    for (size_t i = 0; i < panels.size(); ++i) {
      StatusPanelLabel* l = (*labels)[i];
      l->setText(DisplayText(panels[i].Text));
      // Fixed panels get their model width, with negative widths clamped to 0; the last gets -1.
      // updateGeometry runs only when the width changes.
      const int width = i + 1 < panels.size() ? std::max(0, panels[i].Width) : -1;
      if (l->PanelWidth != width) {
        l->PanelWidth = width;
        l->updateGeometry();
      }
    }
    ApplyCommon(sb, w);
  });
  return w;
}

QWidget* MakeMemo(TMemo* memo, QWidget* parent) {
  auto* w = new QPlainTextEdit(parent);
  w->setReadOnly(true);
  w->setLineWrapMode(QPlainTextEdit::NoWrap);
  // revision starts at all ones and count at 0, so a first sync normally sets the whole text.
  struct Shown { uint64_t revision = ~uint64_t(0); size_t count = 0; };
  auto shown = std::make_shared<Shown>();
  BindControl(memo, w, [memo, w, shown] {
    const auto& lines = memo->Lines();
    if (shown->revision == memo->Revision() && lines.size() >= shown->count) {
      // Only appended lines: a log grows without redrawing all of it.
      for (size_t i = shown->count; i < lines.size(); ++i) w->appendPlainText(DisplayText(lines[i]));
    } else {
      QStringList all;
      for (const auto& l : lines) all << DisplayText(l);
      w->setPlainText(all.join('\n'));
    }
    shown->revision = memo->Revision();
    shown->count = lines.size();
    ApplyCommon(memo, w);
  });
  return w;
}

QWidget* MakeGauge(TGauge* g, QWidget* parent) {
  auto* w = new QProgressBar(parent);
  BindControl(g, w, [g, w] {
    // The model's range and progress are shown only when the maximum is above the minimum.
    if (g->MaxValue() > g->MinValue()) {
      w->setRange(g->MinValue(), g->MaxValue());
      w->setValue(g->Progress());
    } else {
      // Qt shows a busy animation for an empty range; an empty range must show an empty bar.
      w->setRange(0, 1);
      w->setValue(0);
    }
    ApplyCommon(g, w);
  });
  return w;
}

QWidget* MakeShape(TShape* s, QWidget* parent) {
  auto* w = new Swatch(parent);
  auto link = BindControl(s, w, [s, w] {
    w->SetColour(WinColor(s->BrushColor()));
    ApplyCommon(s, w);
  });
  // Fires on a left-button release inside the swatch, while the link stands.
  w->Released = [link, s] {
    if (*link && s->OnMouseUp) s->OnMouseUp(s);
  };
  return w;
}

void FillMenu(QMenu* menu, TMenuItem* item) {
  // clear() also deletes the actions the menu owns, so every build starts from nothing.
  menu->clear();
  for (TMenuItem* sub : item->Items) {
    if (!sub) continue;
    if (!sub->Items.empty()) {
      menu->addMenu(BuildMenu(sub, menu));
    } else if (sub->Caption() == "-") {
      menu->addSeparator();
    } else {
      menu->addAction(BuildAction(sub, menu));
      // A list filled at run time (recent files) gives an empty item its sub-items after the menu
      // was built: the menu is filled again, so that item becomes a submenu.
      QPointer<QMenu> owner(menu);
      // The item's own sync runs first. The refill is deferred so that the clearing of this menu,
      // with this item's action, does not happen inside the item's own sync.
      sub->Sync = [sub, owner, item, leafSync = std::move(sub->Sync)] {
        if (leafSync) leafSync();
        if (sub->Items.empty() || !owner) return;
        QTimer::singleShot(0, owner, [owner, item] {
          if (owner) FillMenu(owner, item);
        });
      };
    }
  }
}

// Fills the bar with the items of the top-level menu items.
void FillMenuBar(QMenuBar* bar, const std::vector<TMenuItem*>& tops) {
  // A top item with sub-items but no caption is the main menu: its children go straight onto the
  // bar. Other tops become menus or actions of their own.
  bar->clear();
  for (TMenuItem* top : tops) {
    if (!top->Items.empty() && top->Caption().empty()) {
      for (TMenuItem* sub : top->Items) {
        if (!sub) continue;
        if (!sub->Items.empty()) bar->addMenu(BuildMenu(sub, bar));
        else bar->addAction(BuildAction(sub, bar));
      }
    } else if (!top->Items.empty()) {
      bar->addMenu(BuildMenu(top, bar));
    } else {
      bar->addAction(BuildAction(top, bar));
    }
  }
}

bool ContainsStretch(const TForm* form, const TControl* c, int depth = 0) {
  // These kinds take extra height themselves. A container does when any control inside it does,
  // searched to a depth of 32 so a cycle of parent names ends.
  if (dynamic_cast<const TImageView*>(c) || dynamic_cast<const TThumbnailView*>(c) || dynamic_cast<const TMemo*>(c) ||
      dynamic_cast<const TListBox*>(c) || dynamic_cast<const TStringGrid*>(c))
    return true;
  if (!IsContainer(c) || depth > 32) return false;
  for (const TControl* child : form->ChildrenOf(c->Name))
    if (child != c && ContainsStretch(form, child, depth + 1)) return true;
  return false;
}

// nextRow holds the next free grid row of each container; stretched holds the containers that
// already have a stretching row.
struct LayoutState {
  std::map<QWidget*, int> nextRow;
  std::set<QWidget*> stretched;
};

// Makes the container's grid on first use; column 1 stretches so controls take the width while
// captions in column 0 keep theirs.
QGridLayout* GridOf(QWidget* container) {
  if (auto* g = qobject_cast<QGridLayout*>(container->layout())) return g;
  auto* g = new QGridLayout(container);
  g->setContentsMargins(6, 6, 6, 6);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(4);
  g->setColumnStretch(1, 1);
  return g;
}

void PlaceInRow(LayoutState& st, QWidget* container, TControl* c, QWidget* w, bool stretch) {
  QGridLayout* grid = GridOf(container);
  // Rows are handed out in the order controls are made, one per control.
  int row = st.nextRow[container]++;
  if (WantsSideLabel(c) && !c->Caption().empty()) {
    auto* label = new QLabel(DisplayText(c->Caption()), container);
    label->setObjectName(Q(c->Name + "_Caption"));
    label->setBuddy(w);
    grid->addWidget(label, row, 0);
    grid->addWidget(w, row, 1);
    // The caption label is hidden only if the control is hidden when it is built.
    if (!c->Visible()) label->hide();
  } else {
    grid->addWidget(w, row, 0, 1, 2);
  }
  if (stretch) {
    // A control that contains a stretching kind gets the extra height of its container, which is
    // marked so no filler row is added later.
    grid->setRowStretch(row, 1);
    st.stretched.insert(container);
  }
}

QWidget* BuildContents(TForm* form, QWidget* root, const TControl* skip) {
  std::map<std::string, TControl*> byName;
  // Names are keyed in lower case, so parent names match regardless of case; emplace keeps the
  // first of two controls with the same name.
  for (const auto& c : form->Controls()) byName.emplace(Lower(c->Name), c.get());
  std::map<const TControl*, QWidget*> made;
  LayoutState st;
  std::set<const TControl*> inProgress;

  // Makes c (and, first, the containers it sits in); returns its widget.
  std::function<QWidget*(TControl*)> make = [&](TControl* c) -> QWidget* {
    if (auto it = made.find(c); it != made.end()) return it->second;
    // A control met again while its own parents are still being made breaks the cycle: this call
    // returns nullptr, and the child falls back to the root.
    if (!inProgress.insert(c).second) return nullptr;  // a cycle of parent names
    QWidget* container = root;
    TControl* parentModel = nullptr;
    // A parent counts only if it is found, is not the control itself, and is a container; anything
    // else leaves the control on the root.
    if (auto it = byName.find(Lower(c->ParentName)); it != byName.end() && it->second != c && IsContainer(it->second)) {
      parentModel = it->second;
      if (QWidget* pw = make(parentModel)) container = pw;
      else parentModel = nullptr;
    }
    QWidget* w = nullptr;
    auto* pageControl = dynamic_cast<TPageControl*>(parentModel);
    auto* sheet = dynamic_cast<TTabSheet*>(c);
    if (pageControl && sheet) {
      if (std::find(pageControl->Pages.begin(), pageControl->Pages.end(), sheet) == pageControl->Pages.end())
        pageControl->Pages.push_back(sheet);
      // The container here is the page control's QTabWidget, which MakeTabSheet adds the sheet to
      // as a tab.
      w = CreateWidget(c, container);  // adds itself as a tab
      GridOf(w);
      if (pageControl->Sync) pageControl->Sync();  // the model's active page may be this one
      if (!pageControl->ActivePage() && !pageControl->Pages.empty()) {
        // The first page shows at start; making it the model's active page fires nothing.
        auto handler = std::move(pageControl->OnChange);
        pageControl->OnChange = nullptr;
        pageControl->SetActivePage(pageControl->Pages.front());
        pageControl->OnChange = std::move(handler);
      }
    } else {
      // Any non-sheet child of a page control is placed on the root instead.
      if (pageControl) {  // only tab sheets sit on a page control; anything else goes to the form
        container = root;
      }
      w = CreateWidget(c, container);
      if (w) {
        // Kinds that make no widget, such as timers, get no row. Their nullptr is still recorded,
        // so they are not made again.
        PlaceInRow(st, container, c, w, ContainsStretch(form, c));
        // Panels and sheets get a grid of their own up front, for the children placed into them
        // later.
        if (dynamic_cast<TPanel*>(c) || dynamic_cast<TTabSheet*>(c)) GridOf(w);
      }
    }
    inProgress.erase(c);
    made[c] = w;
    return w;
  };

  for (const auto& up : form->Controls()) {
    TControl* c = up.get();
    // skip is the status bar that BuildMainWindow puts on the window. Menu items and forms are
    // left to the menu and window builders, and timers are made here with no widget or row.
    if (c == skip || dynamic_cast<TMenuItem*>(c) || dynamic_cast<TForm*>(c)) continue;
    if (auto* t = dynamic_cast<TTimer*>(c)) {
      CreateTimer(t, root);
      continue;
    }
    make(c);
  }
  // Containers whose rows do not stretch keep their controls at the top.
  for (auto& [container, rows] : st.nextRow) {
    if (st.stretched.count(container)) continue;
    // The empty row just past the last control takes the extra height, so the rows above stay at
    // their natural size.
    if (auto* grid = qobject_cast<QGridLayout*>(container->layout())) grid->setRowStretch(rows, 1);
  }
  return root;
}

std::vector<TMenuItem*> TopMenuItems(TForm* form) {
  // Every item listed as a sub-item of some menu item, so it is not taken for a top.
  std::set<const TMenuItem*> owned;
  for (const auto& c : form->Controls())
    if (auto* m = dynamic_cast<TMenuItem*>(c.get()))
      for (TMenuItem* sub : m->Items) owned.insert(sub);
  std::vector<TMenuItem*> tops;
  for (const auto& c : form->Controls()) {
    auto* m = dynamic_cast<TMenuItem*>(c.get());
    if (!m || owned.count(m)) continue;
    // A top is an unlisted menu item with no parent or with the form as parent (case-insensitive),
    // in the order of the form's controls.
    if (m->ParentName.empty() || Lower(m->ParentName) == Lower(form->Name)) tops.push_back(m);
  }
  return tops;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

QTimer* CreateTimer(TTimer* timer, QObject* parent) {
  auto* t = new QTimer(parent);
  auto link = BindControl(timer, t, [timer, t] {
    // An interval of at least 1 ms. The timer runs only when both TimerEnabled and Enabled are
    // set; start() is called only on an idle timer because it restarts a running countdown.
    t->setInterval(std::max(1, timer->Interval));
    bool run = timer->TimerEnabled() && timer->Enabled();
    if (run && !t->isActive()) t->start();
    if (!run && t->isActive()) t->stop();
  });
  QObject::connect(t, &QTimer::timeout, t, [link, timer] {
    if (*link) timer->Tick();
  });
  return t;
}

QAction* BuildAction(TMenuItem* item, QObject* parent) {
  auto* a = new QAction(parent);
  auto link = BindControl(item, a, [item, a] {
    QSignalBlocker block(a);
    a->setText(DisplayText(item->Caption()));
    a->setToolTip(Q(item->Hint()));
    a->setEnabled(item->Enabled());
    a->setVisible(item->Visible());
    // An item that is already checked is made checkable so its check mark shows even without
    // AutoCheck.
    a->setCheckable(item->AutoCheck || item->Checked);
    a->setChecked(item->Checked);
  });
  QObject::connect(a, &QAction::triggered, a, [link, item, a] {
    if (!*link) return;
    item->UserClick();
    if (*link) {
      QSignalBlocker block(a);
      // Qt toggles a checkable action on trigger, so the check mark is reset to the model's
      // Checked after the click.
      a->setChecked(item->Checked);
    }
  });
  return a;
}

QMenu* BuildMenu(TMenuItem* item, QWidget* parent) {
  auto* m = new QMenu(parent);
  auto shown = std::make_shared<std::vector<TMenuItem*>>();
  BindControl(item, m, [item, m, shown] {
    m->setTitle(DisplayText(item->Caption()));
    m->menuAction()->setVisible(item->Visible());
    m->setEnabled(item->Enabled());
    // The menu is refilled only when the list of item pointers differs from the one last shown.
    if (*shown != item->Items) {
      FillMenu(m, item);
      *shown = item->Items;
    }
  });
  return m;
}

QMenuBar* BuildMenuBar(TForm* form, QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  std::vector<TMenuItem*> tops = TopMenuItems(form);
  FillMenuBar(bar, tops);
  // A single main menu item owns the bar, so Rebuild() on it refreshes the bar.
  if (tops.size() == 1 && tops[0]->Caption().empty() && !tops[0]->Items.empty()) {
    TMenuItem* main = tops[0];
    auto shown = std::make_shared<std::vector<TMenuItem*>>(main->Items);
    BindControl(main, bar, [main, bar, shown] {
      if (*shown != main->Items) {
        FillMenuBar(bar, {main});
        *shown = main->Items;
      }
    });
  }
  return bar;
}

QWidget* CreateWidget(TControl* c, QWidget* parent) {
  // The first matching cast decides, so the order picks the maker for a control that matches more
  // than one kind. Timers are made but return no widget, as do unknown kinds.
  if (!c) return nullptr;
  if (auto* x = dynamic_cast<TScrollBar*>(c)) return MakeScrollBar(x, parent);
  if (auto* x = dynamic_cast<TSpinEdit*>(c)) return MakeSpinEdit(x, parent);
  if (auto* x = dynamic_cast<TCheckBox*>(c)) return MakeCheckBox(x, parent);
  if (auto* x = dynamic_cast<TRadioButton*>(c)) return MakeRadioButton(x, parent);
  if (auto* x = dynamic_cast<TToggleSwitch*>(c)) return MakeSwitch(x, parent);
  if (auto* x = dynamic_cast<TComboBox*>(c)) return MakeComboBox(x, parent);
  if (auto* x = dynamic_cast<TListBox*>(c)) return MakeListBox(x, parent);
  if (auto* x = dynamic_cast<TStringGrid*>(c)) return MakeStringGrid(x, parent);
  if (auto* x = dynamic_cast<TLabel*>(c)) return MakeLabel(x, parent);
  if (auto* x = dynamic_cast<TEdit*>(c)) return MakeEdit(x, parent);
  if (auto* x = dynamic_cast<TButton*>(c)) return MakeButton(x, parent);
  if (auto* x = dynamic_cast<TPanel*>(c)) return MakePanel(x, parent);
  if (auto* x = dynamic_cast<TTabSheet*>(c)) return MakeTabSheet(x, parent);
  if (auto* x = dynamic_cast<TPageControl*>(c)) return MakePageControl(x, parent);
  if (auto* x = dynamic_cast<TStatusBar*>(c)) return MakeStatusBar(x, parent);
  if (auto* x = dynamic_cast<TMemo*>(c)) return MakeMemo(x, parent);
  if (auto* x = dynamic_cast<TGauge*>(c)) return MakeGauge(x, parent);
  if (auto* x = dynamic_cast<TShape*>(c)) return MakeShape(x, parent);
  if (auto* x = dynamic_cast<TImageView*>(c)) return new ImageViewWidget(x, parent);
  if (auto* x = dynamic_cast<TThumbnailView*>(c)) return new ThumbnailViewWidget(x, parent);
  if (auto* x = dynamic_cast<TTimer*>(c)) {
    CreateTimer(x, parent);
    return nullptr;
  }
  return nullptr;
}

// No control is skipped, so a status bar here becomes an ordinary row.
QWidget* BuildFormContents(TForm* form, QWidget* parent) { return BuildContents(form, parent, nullptr); }

QMainWindow* BuildMainWindow(TForm* form) {
  auto* win = new QMainWindow;
  TStatusBar* status = nullptr;
  // The status bar is looked for first among controls with no parent, then among the form's own
  // children; the first found is used.
  for (TControl* c : form->ChildrenOf(""))
    if ((status = dynamic_cast<TStatusBar*>(c))) break;
  if (!status)
    for (TControl* c : form->ChildrenOf(form->Name))
      if ((status = dynamic_cast<TStatusBar*>(c))) break;

  win->setMenuBar(BuildMenuBar(form, win));
  auto* scroll = new QScrollArea(win);
  scroll->setObjectName(Q(form->Name + "_Scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* contents = new QWidget;
  contents->setObjectName(Q(form->Name + "_Contents"));
  BuildContents(form, contents, status);
  scroll->setWidget(contents);
  win->setCentralWidget(scroll);
  if (status) win->setStatusBar(static_cast<QStatusBar*>(CreateWidget(status, win)));
  // The model's size is used only when both sides are positive, and its position only when it is
  // not (0, 0).
  if (form->Width > 0 && form->Height > 0) win->resize(form->Width, form->Height);
  if (form->Left != 0 || form->Top != 0) win->move(form->Left, form->Top);

  auto link = BindControl(form, win, [form, win] {
    win->setWindowTitle(DisplayText(form->Caption()));
    win->setEnabled(form->Enabled());
    // setVisible is called only on a difference, so a sync does not show or hide a window that
    // already matches.
    if (form->Visible() != win->isVisible()) win->setVisible(form->Visible());
  });
  // The filter is parented to the window and shares its binding's link.
  win->installEventFilter(new FormCloseFilter(link, win));
  return win;
}

// QColor::name gives the colour as "#rrggbb".
std::string ColorName(uint32_t winColor) { return WinColor(winColor).name().toStdString(); }

void ArrangeGrid(QWidget* container, const std::vector<TGridCell>& cells, const std::vector<int>& stretchRows,
             const std::vector<int>& stretchCols) {
  if (!container) return;
  auto* grid = qobject_cast<QGridLayout*>(container->layout());
  if (!grid) grid = new QGridLayout(container);

  // A control that the binder gave a caption label of its own keeps that label on its left when it
  // spans two or more columns.
  auto captionOf = [container](const TGridCell& c) -> QWidget* {
    // Only a cell spanning two or more columns keeps the caption label; for a narrower cell the
    // caption is treated like any other unlisted widget.
    if (c.colSpan < 2) return nullptr;
    return container->findChild<QLabel*>(QString::fromStdString(c.control->Name + "_Caption"),
                                         Qt::FindDirectChildrenOnly);
  };
  std::vector<QWidget*> listed;
  for (const TGridCell& c : cells) {
    if (QWidget* w = WidgetOf(c.control)) listed.push_back(w);
    if (QWidget* caption = captionOf(c)) listed.push_back(caption);
  }
  std::vector<QWidget*> rest;
  // Walks backwards because removeWidget shifts later items down. Front insertion keeps the
  // unlisted widgets in their old order.
  for (int i = grid->count() - 1; i >= 0; --i) {
    QLayoutItem* item = grid->itemAt(i);
    QWidget* w = item ? item->widget() : nullptr;
    if (!w) continue;
    grid->removeWidget(w);
    if (std::find(listed.begin(), listed.end(), w) == listed.end()) rest.insert(rest.begin(), w);
  }
  // QGridLayout keeps its row and column counts after widgets leave, so every old stretch is
  // cleared before the new ones are set.
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);

  int lastRow = 0, columns = 1;
  for (const TGridCell& c : cells) {
    QWidget* w = WidgetOf(c.control);
    if (!w) continue;
    if (QWidget* caption = captionOf(c)) {
      grid->addWidget(caption, c.row, c.col);
      // The caption takes the cell's first column and the control the rest: a cell at column 0
      // spanning 3 puts the label in 0 and the control in 1 and 2.
      grid->addWidget(w, c.row, c.col + 1, c.rowSpan, c.colSpan - 1);
    } else {
      grid->addWidget(w, c.row, c.col, c.rowSpan, c.colSpan);
    }
    // For cells ending at rows 1 and 4, lastRow is 4, so leftover widgets fill rows 4, 5 and on,
    // each spanning all used columns.
    lastRow = std::max(lastRow, c.row + c.rowSpan);
    columns = std::max(columns, c.col + c.colSpan);
  }
  for (QWidget* w : rest) grid->addWidget(w, lastRow++, 0, 1, columns);
  for (int r : stretchRows) grid->setRowStretch(r, 1);
  for (int c : stretchCols) grid->setColumnStretch(c, 1);
}


}  // namespace Widgets
