#include "video/MainProgram.h"

#include <QMainWindow>

#include "platform/Widgets.h"
#include "video/FileIO.h"
#include "video/MainProgram_Path.h"

TForm1::TForm1() {
  for (TMenuItem* m : {Library2, Colourtuning1, Smartmask1, Movie1})
    m->OnClick = [this](TObject* sender) { ChangeWinView(sender); };
  BindWindowHandlers();
  BindPathEditorHandlers(*this);
}

TForm1::~TForm1() = default;

void TForm1::BuildWindow() {
  if (window_) return;
  window_.reset(Widgets::BuildMainWindow(this));
  BuildPathEditorWidgets(*this);
}

void TForm1::ChangeWinView(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  item->SetChecked(!item->Checked);
  FileIO::StoreWindowViews();
}
