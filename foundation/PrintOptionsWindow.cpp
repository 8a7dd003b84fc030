/*
 * Builds the Qt window for the print form: a fixed-size panel holding the page outline and the
 * preview, both painted from the form's models, with the group boxes, labels, spin edits and
 * buttons made from the form's controls stacked on the right. The outline and preview widgets are
 * bound to their models, so an update moves them to the model's Left, Top, Width and Height and
 * repaints them. The window copies its palette's button colours into the form and sends group-box
 * mouse events to the form's handlers. It also supplies the form's ScreenOrigin and
 * MainWindowRight callbacks.
 */
#include "foundation/PrintOptionsWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/MainFormBase.h"
#include "foundation/PopUpFormWindow.h"
#include "foundation/PrintOptions.h"
#include "platform/Widgets.h"

namespace {

// Window colours keep red in the low byte, green in the next and blue in the third; for example
// 0xF0F0F0 gives (240, 240, 240).
QColor WinColor(uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

// The image points at the bitmap's own pixels with no copy, 4 bytes per pixel per row, so it is
// only valid while that bitmap is alive and unchanged. Each paint event builds it and draws it at
// once.
QImage ImageOf(const TBitmap32& b) {
  return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), qsizetype(b.Width()) * 4,
                QImage::Format_ARGB32);
}

// PageOutline: its colour and the visible outline layer, centred.
class OutlineWidget : public QWidget {
 public:
  OutlineWidget(TForm2* form, QWidget* parent) : QWidget(parent), form_(form) {}

 protected:
  // The box colour goes down first. Then each of Lport and Lland that exists, is visible and is
  // not empty is drawn centred. A layer larger than the widget gets negative offsets and is
  // clipped equally on both sides.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), WinColor(form_->PageOutline->Color));
    for (const TRotLayer* layer : {form_->Lport.get(), form_->Lland.get()}) {
      if (layer == nullptr || !layer->Visible || layer->Bitmap.Empty()) continue;
      const QImage image = ImageOf(layer->Bitmap);
      p.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
    }
  }

 private:
  TForm2* form_;
};

// Preview: the mosaic at the preview's scale and place, over the box colour.
class PreviewWidget : public QWidget {
 public:
  PreviewWidget(TPreviewImage* model, QWidget* parent) : QWidget(parent), model_(model) {}

 protected:
  // PictureRect places the picture at its scale, top-left or centred, in box pixels. The bitmap
  // may be a reduced copy, so it is stretched into that rectangle with smoothing.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), WinColor(model_->Color));
    const TRect r = model_->PictureRect();
    if (r.IsEmpty() || model_->Bitmap.Empty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), ImageOf(model_->Bitmap));
  }

 private:
  TPreviewImage* model_;
};

class PrintWindow : public QWidget {
 public:
  explicit PrintWindow(TForm2* form)
      : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), form_(form) {
    setObjectName(QString::fromStdString(form->Name));
  }
  void SetLink(Widgets::ModelLink link) { link_ = std::move(link); }

 protected:
  // Closing from the title bar counts as Cancel, but only while the link is set and reports true.
  // The close is accepted in every case.
  void closeEvent(QCloseEvent* e) override {
    if (link_ && *link_) form_->CancelPrinting(form_);
    e->accept();
  }

 private:
  TForm2* form_;
  Widgets::ModelLink link_;
};

}  // namespace

QWidget* BuildPrintWindow(TForm2* form) {
  auto* win = new PrintWindow(form);
  // Packs the palette's button colour into the same red-low layout that WinColor reads back.
  form->ButtonFaceColour = uint32_t(win->palette().color(QPalette::Button).red()) |
                           uint32_t(win->palette().color(QPalette::Button).green()) << 8 |
                           uint32_t(win->palette().color(QPalette::Button).blue()) << 16;
  const QColor text = win->palette().color(QPalette::ButtonText);
  form->ButtonTextColour = uint32_t(text.red()) | uint32_t(text.green()) << 8 | uint32_t(text.blue()) << 16;

  auto* row = new QHBoxLayout(win);
  row->setContentsMargins(0, 0, 6, 6);

  auto* panel = new QFrame(win);
  panel->setFixedSize(TForm2::Panel1Width, TForm2::Panel1Height);
  // The panel is fixed at the design size, so the outline and preview can be placed by the models'
  // absolute coordinates.
  Widgets::BindControl(form->Panel1, panel, [form, panel] { Widgets::ApplyCommon(form->Panel1, panel); });
  auto* outline = new OutlineWidget(form, panel);
  Widgets::BindControl(form->PageOutline, outline, [form, outline] {
    const TPreviewImage* m = form->PageOutline;
    outline->setGeometry(m->Left, m->Top, m->Width, m->Height);
    outline->update();
  });
  auto* preview = new PreviewWidget(form->Preview, panel);
  Widgets::BindControl(form->Preview, preview, [form, preview] {
    const TPreviewImage* m = form->Preview;
    preview->setGeometry(m->Left, m->Top, m->Width, m->Height);
    preview->update();
  });
  row->addWidget(panel, 0, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  row->addLayout(right, 1);
  // The cast relies on CreateWidget making a QGroupBox for a TGroupBox model.
  auto* orientation = static_cast<QGroupBox*>(Widgets::CreateWidget(form->OrientationGroup, win));
  auto* orientationRows = new QVBoxLayout(orientation);
  for (TControl* c : {static_cast<TControl*>(form->Orient1), static_cast<TControl*>(form->Orient2)})
    orientationRows->addWidget(Widgets::CreateWidget(c, orientation));
  right->addWidget(orientation);

  auto* position = static_cast<QGroupBox*>(Widgets::CreateWidget(form->PositionGroup, win));
  auto* grid = new QGridLayout(position);
  // The two radio buttons span both columns. Label3 sits right-aligned beside Label2, and each
  // spin edit sits beside its label.
  grid->addWidget(Widgets::CreateWidget(form->CenterBox, position), 0, 0, 1, 2);
  grid->addWidget(Widgets::CreateWidget(form->FillBox, position), 1, 0, 1, 2);
  grid->addWidget(Widgets::CreateWidget(form->Label2, position), 2, 0);
  grid->addWidget(Widgets::CreateWidget(form->Label3, position), 2, 1, Qt::AlignRight);
  grid->addWidget(Widgets::CreateWidget(form->ScaleBar, position), 3, 0, 1, 2);
  grid->addWidget(Widgets::CreateWidget(form->Label4, position), 4, 0);
  grid->addWidget(Widgets::CreateWidget(form->HorSpin, position), 4, 1);
  grid->addWidget(Widgets::CreateWidget(form->Label5, position), 5, 0);
  grid->addWidget(Widgets::CreateWidget(form->VerSpin, position), 5, 1);
  right->addWidget(position);
  right->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Widgets::CreateWidget(form->OKBtn, win));
  buttons->addWidget(Widgets::CreateWidget(form->CancelBtn, win));
  right->addLayout(buttons);

  QObject* filter = Widgets::MakeGroupMouseFilter(
      win, [form] { return std::vector<TGroupBox*>{form->OrientationGroup, form->PositionGroup}; },
      [form](TGroupBox* group, int32_t x, int32_t y) { form->GroupBoxMouseDown(group, x, y); },
      [form](TGroupBox* group, int32_t x, int32_t y) { form->GroupBoxMouseMove(group, x, y); });
  for (TGroupBox* group : {form->OrientationGroup, form->PositionGroup}) {
    QWidget* w = Widgets::WidgetOf(group);
    // Without mouse tracking, the group box would only receive move events while a button is held.
    w->setMouseTracking(true);  // the cursor follows the help icon without a button down
    w->installEventFilter(filter);
  }
  // Gives (0, 0) when the control has no widget yet.
  form->ScreenOrigin = [](const TControl* control, int32_t& x, int32_t& y) {
    x = y = 0;
    if (QWidget* w = Widgets::WidgetOf(control)) {
      const QPoint p = w->mapToGlobal(QPoint(0, 0));
      x = p.x();
      y = p.y();
    }
  };
  // Gives 0 when Form1 is null or has no widget. The frame geometry includes the window border.
  form->MainWindowRight = [] {
    QWidget* main = Form1 ? Widgets::WidgetOf(Form1) : nullptr;
    return main ? main->frameGeometry().right() : 0;
  };

  // The returned link is what closeEvent checks before it calls CancelPrinting.
  win->SetLink(BindCentredWindow(form, win, true));
  return win;
}
