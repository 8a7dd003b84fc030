#include "foundation/PopUpFormWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>
#include <memory>

#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/TipForm.h"
#include "foundation/UpdateForm.h"
#include "platform/Widgets.h"
#include "platform/WidgetsScreen.h"

namespace {

// How long a newly shown progress window may take to be mapped before it is painted anyway.
constexpr qint64 kExposeWaitMs = 1000;

// A top-level window for a form model: closing it hides the model; a released Escape anywhere in it
// goes to keyUp (the window previews the keys of its controls).
class FormWindow : public QWidget {
 public:
  FormWindow(TForm* form, std::function<void(int)> keyUp)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), keyUp_(std::move(keyUp)) {
    setObjectName(QString::fromStdString(form->Name));
  }
  void SetLink(Widgets::ModelLink link) { modelLink_ = std::move(link); }
  void WatchChildren() {
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease && HandleKey(static_cast<QKeyEvent*>(e))) return true;
    return QWidget::eventFilter(obj, e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!HandleKey(e)) QWidget::keyReleaseEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (modelLink_ && *modelLink_) {
      auto* form = static_cast<TForm*>(*modelLink_);
      bool canClose = true;
      if (form->OnCloseQuery) form->OnCloseQuery(form, canClose);
      if (!canClose) {
        e->ignore();
        return;
      }
      form->Hide();
    }
    e->accept();
  }

 private:
  bool HandleKey(QKeyEvent* e) {
    if (e->isAutoRepeat() || !modelLink_ || !*modelLink_) return false;
    if (e->key() == Qt::Key_Escape && keyUp_) {
      keyUp_(TForm6::VirtualKeyEscape);
      return true;
    }
    return false;
  }
  std::function<void(int)> keyUp_;
  Widgets::ModelLink modelLink_;
};

}  // namespace

void CentreOnMainWindow(QWidget* win) {
  QWidget* main = Form1 ? Widgets::WidgetOf(Form1) : nullptr;
  if (!main) return;
  const QRect g = main->frameGeometry();
  win->move(g.center() - QPoint(win->width() / 2, win->height() / 2));
}

Widgets::ModelLink BindCentredWindow(TForm* form, QWidget* win, bool fixedSize) {
  return Widgets::BindControl(form, win, [form, win, fixedSize] {
    win->setWindowTitle(QString::fromStdString(form->Caption()));
    if (!form->Visible()) {
      win->hide();
      return;
    }
    if (fixedSize)
      win->setFixedSize(form->Width, form->Height);
    else
      win->resize(form->Width, form->Height);
    if (!win->isVisible()) {
      CentreOnMainWindow(win);
      win->show();
    }
  });
}

QWidget* BuildProgressWindow(TForm6* form) {
  auto* win = new FormWindow(form, [form](int key) { form->FormKeyUp(key); });
  Widgets::BuildFormContents(form, win);
  win->WatchChildren();
  QPointer<QWidget> guard(win);
  form->OnRepaint = [guard](TObject*) {
    // A window just shown can be painted only once the window system has mapped it; until then a
    // run that does not pump messages yet would leave it blank.
    QElapsedTimer waited;
    waited.start();
    while (guard && guard->isVisible() && !(guard->windowHandle() && guard->windowHandle()->isExposed()) &&
           waited.elapsed() < kExposeWaitMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (guard && guard->isVisible()) guard->repaint();
  };
  win->SetLink(Widgets::BindControl(form, win, [form, win] {
    win->setWindowTitle(QString::fromStdString(form->Caption()));
    if (form->Visible()) {
      win->resize(form->Width, form->Height);
      if (form->CentreOnMainWindow) {
        CentreOnMainWindow(win);
        form->CentreOnMainWindow = false;
      }
      win->show();
    } else {
      win->hide();
    }
  }));
  return win;
}

QWidget* BuildHelpWindow(TForm4* form) {
  // Escape closes a help page as its close box does.
  auto* win = new FormWindow(form, [form](int) { form->Hide(); });
  auto* grid = new QGridLayout(win);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QTextBrowser(win);
  // Help pages are our own fragments: show them, never follow a link out of the window.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  grid->addWidget(browser, 0, 0);
  auto shown = std::make_shared<std::string>();
  TTipBrowser* tip = form->TipWeb;
  Widgets::BindControl(tip, browser, [tip, browser, shown] {
    if (*shown != tip->Document) {
      *shown = tip->Document;
      browser->setHtml(QString::fromStdString(tip->Document));
    }
    Widgets::ApplyCommon(tip, browser);
  });
  win->SetLink(Widgets::BindControl(form, win, [form, win] {
    win->setWindowTitle(QString::fromStdString(form->Caption()));
    win->resize(form->Width, form->Height);
    if (form->Left != 0 || form->Top != 0) win->move(form->Left, form->Top);
    const bool opening = form->Visible() && !win->isVisible();
    win->setVisible(form->Visible());
    // Beside a control near the screen's edge the page would open partly off screen.
    if (win->isVisible()) Widgets::FitOnScreen(win);
    // The page the user asked for takes the keys, so Escape closes it at once.
    if (opening) win->activateWindow();
  }));
  win->WatchChildren();
  return win;
}

QWidget* BuildUpdateWindow(TForm5* form) {
  auto* win = new FormWindow(form, {});
  auto* grid = new QGridLayout(win);
  auto add = [win](TControl* c) { return Widgets::CreateWidget(c, win); };
  const std::pair<TLabel*, TLabel*> rows[] = {{form->ProdLbl, form->W1Lbl},
                                              {form->FileLbl, form->W2Lbl},
                                              {form->OldLbl, form->W3Lbl},
                                              {form->NewLbl, form->W4Lbl},
                                              {form->ChangeLbl, form->W5Lbl}};
  int row = 0;
  for (const auto& [caption, value] : rows) {
    grid->addWidget(add(caption), row, 0, Qt::AlignTop);
    QWidget* v = add(value);
    if (auto* label = qobject_cast<QLabel*>(v)) {
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    grid->addWidget(v, row++, 1, 1, 2);
  }
  grid->setRowMinimumHeight(row - 1, 61);  // the changes may take a few lines
  grid->addWidget(add(form->StatLbl), row++, 0, 1, 3);
  grid->addWidget(add(form->DownLbl), row++, 0, 1, 3);
  grid->addWidget(add(form->ProgBar), row++, 0, 1, 3);
  grid->addWidget(add(form->CBAutoInstall), row++, 0, 1, 3);
  grid->addWidget(add(form->DownBtn), row, 1);
  grid->addWidget(add(form->CloseBtn), row, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  win->SetLink(BindCentredWindow(form, win, false));
  return win;
}
