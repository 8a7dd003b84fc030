#include "foundation/ControlForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "foundation/Support.h"
#include "platform/Widgets.h"
#include "platform/WidgetsScreen.h"

TForm3* Form3 = nullptr;

namespace ControlForm {
void ResetState() { Form3 = nullptr; }
}  // namespace ControlForm

TForm3::TForm3() : TForm("Form3") {
  SetCaption("Controls and Settings");
  Width = DesignClientWidth;
  Height = DesignClientHeight;
}

void TForm3::Dock(TControl* panel, TControl* home) {
  if (docked_ && docked_ != panel) Undock();
  docked_ = panel;
  home_ = home;
  if (panel) panel->ParentName = Name;
  Changed();
}

void TForm3::Undock() {
  if (!docked_) return;
  if (home_) docked_->ParentName = home_->Name;
  docked_ = nullptr;
  home_ = nullptr;
  Changed();
}

void TForm3::SetClientSize(int32_t width, int32_t height) {
  Width = width;
  Height = height;
  Changed();
}

void TForm3::DockPanel(TPanel* panel, TControl* home, int32_t width, int32_t height) {
  Dock(panel, home);
  SetCaption(panel ? panel->Caption() : std::string());
  SetClientSize(width, height);
}

void TForm3::ShowBeside(const TForm& owner) {
  if (Visible()) return;
  Left = owner.Left + owner.Width - Width - Support::ScaleForDPI(20);
  Top = owner.Top + (owner.Height - Height) / 2;
  Show();
}

void TForm3::PanelClientSize(const TControl* panel, int32_t designWidth, int32_t designHeight, int32_t& width,
                             int32_t& height) {
  width = height = 0;
  if (panel == nullptr) return;
  if (QWidget* w = Widgets::WidgetOf(panel)) {
    // On its hidden home page a panel is neither polished nor laid out, so its size hint may still be
    // that of an earlier state: bring its layouts up to date, innermost first.
    w->ensurePolished();
    const QList<QWidget*> inner = w->findChildren<QWidget*>();
    for (auto it = inner.crbegin(); it != inner.crend(); ++it)
      if (QLayout* layout = (*it)->layout()) layout->activate();
    if (QLayout* layout = w->layout()) layout->activate();
    QSize size = w->sizeHint().expandedTo(w->minimumSizeHint());
    size.setWidth(std::max(size.width(), Support::ScaleForDPI(designWidth)));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize most = screen->availableGeometry().size() * 0.9;
      // Taller than that, the panel scrolls: room for the scroll bar beside it.
      if (size.height() > most.height()) size.rwidth() += w->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
      size = size.boundedTo(most);
    }
    width = size.width();
    height = size.height();
    return;
  }
  width = Support::ScaleForDPI(designWidth);
  height = Support::ScaleForDPI(designHeight);
}

namespace {

// Where a docked widget came from, so it goes back to the same cell of its home's grid.
struct THomeSlot {
  QPointer<QWidget> widget;
  QPointer<QWidget> container;
  int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
  bool hidden = false;  // hidden on purpose before it moved (a new parent hides any widget)
  bool autoFill = false;  // the scroll area fills the background of what it holds
};

class ControlWindow : public QWidget {
 public:
  explicit ControlWindow(TForm3* form)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
        form_(form) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    // A panel taller than the screen allows scrolls instead of being cut off.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    grid_->addWidget(scroll_, 0, 0);
  }
  ~ControlWindow() override { ReturnHome(); }
  void Unbind() { form_ = nullptr; }

  void Sync() {
    if (!form_) return;
    setWindowTitle(QString::fromStdString(form_->Caption()));
    setFixedSize(std::max(1, form_->Width), std::max(1, form_->Height));
    SyncDocked();
    if (form_->Visible() && !isVisible()) {
      move(form_->Left, form_->Top);
      show();
      KeepOnScreen();
    } else if (!form_->Visible() && isVisible()) {
      hide();
    } else if (isVisible()) {
      KeepOnScreen();  // a taller panel in the window where it stands
    }
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (form_) form_->Hide();
    e->accept();
  }
  void moveEvent(QMoveEvent* e) override {
    // The user may move the window; it keeps that place while it stays open.
    if (form_ && isVisible()) {
      form_->Left = e->pos().x();
      form_->Top = e->pos().y();
    }
    QWidget::moveEvent(e);
  }

 private:
  void SyncDocked() {
    TControl* model = form_->DockedControl();
    QWidget* wanted = Widgets::WidgetOf(model);
    if (wanted == slot_.widget) return;
    ReturnHome();
    if (wanted) TakeIn(wanted);
  }

  // The window keeps its place unless a part of it would leave the screen; then it moves just enough,
  // and a panel taller than the screen scrolls.
  void KeepOnScreen() { Widgets::FitOnScreen(this); }

  void TakeIn(QWidget* w) {
    slot_ = THomeSlot{};
    slot_.widget = w;
    slot_.container = w->parentWidget();
    slot_.hidden = w->isHidden();
    if (slot_.container) {
      if (auto* home = qobject_cast<QGridLayout*>(slot_.container->layout())) {
        const int index = home->indexOf(w);
        if (index >= 0) home->getItemPosition(index, &slot_.row, &slot_.column, &slot_.rowSpan, &slot_.columnSpan);
      }
      if (QLayout* layout = slot_.container->layout()) layout->removeWidget(w);
    }
    slot_.autoFill = w->autoFillBackground();
    scroll_->setWidget(w);
    w->setVisible(!slot_.hidden);
  }

  void ReturnHome() {
    QWidget* w = slot_.widget;
    if (w) {
      if (scroll_->widget() == w) scroll_->takeWidget();
      w->setAutoFillBackground(slot_.autoFill);
      if (slot_.container) {
        w->setParent(slot_.container);
        auto* home = qobject_cast<QGridLayout*>(slot_.container->layout());
        if (home && slot_.row >= 0) home->addWidget(w, slot_.row, slot_.column, slot_.rowSpan, slot_.columnSpan);
        else if (slot_.container->layout()) slot_.container->layout()->addWidget(w);
      }
      w->setVisible(!slot_.hidden);
    }
    slot_ = THomeSlot{};
  }

  TForm3* form_;
  QGridLayout* grid_;
  QScrollArea* scroll_;
  THomeSlot slot_;
};

}  // namespace

QWidget* BuildControlWindow(TForm3* form) {
  auto* win = new ControlWindow(form);
  Widgets::BindControl(form, win, [win] { win->Sync(); }, [win] { win->Unbind(); });
  return win;
}
