#include "photo/MainProgram.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSizePolicy>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engines/CellEditor.h"
#include "engines/Engine.h"
#include "engines/Circulars.h"
#include "engines/SuperMosaic.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "foundation/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "foundation/PrintOptions.h"
#include "photo/Projects.h"
#include "foundation/UpdateForm.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"

namespace {

using Cell = Widgets::TGridCell;

void Arrange(QWidget* container, const std::vector<Cell>& cells, const std::vector<int>& stretchRows,
             const std::vector<int>& stretchCols) {
  Widgets::ArrangeGrid(container, cells, stretchRows, stretchCols);
}

QWidget* W(const TControl* c) { return Widgets::WidgetOf(c); }

// The width a status panel needs to show text whole: the text in the panel's font and what the
// panel itself adds around a text (frame, margins, the style's padding).
int32_t PanelTextWidth(const QLabel* panel, const QString& text) {
  const QFontMetrics metrics = panel->fontMetrics();
  const int32_t around = panel->QLabel::sizeHint().width() - metrics.horizontalAdvance(panel->text());
  return metrics.horizontalAdvance(text) + std::max(0, around);
}

// Fits the status panels again once the bar has a new width, font or style: the date panel takes
// what the others leave, so it cannot wait for the next refit of the clock.
class StatusBarWatcher : public QObject {
 public:
  StatusBarWatcher(QObject* parent, std::function<void()> refit) : QObject(parent), refit_(std::move(refit)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::Resize || t == QEvent::FontChange || t == QEvent::StyleChange) && !pending_) {
      pending_ = true;  // once the bar is laid out for it
      QTimer::singleShot(0, this, [this] {
        pending_ = false;
        refit_();
      });
    }
    return false;
  }

 private:
  std::function<void()> refit_;
  bool pending_ = false;
};

}  // namespace

namespace {

using Support::AddLogLine;

// Design client sizes (96 dots per inch) of the control panels, by DockedPanel number: what Form3
// takes before the panels have widgets, and the least width it gives a panel's widget.
constexpr int32_t kPanelDesignSize[TForm1::DockablePanelCount][2] = {
    {380, 350}, {380, 330}, {400, 420}, {380, 300}, {400, 330}, {560, 480},
    {380, 330}, {400, 420}, {380, 260}, {380, 170}, {400, 300}};

[[noreturn]] void TerminateProgram() {
  // Ends the process at once, as the platform's own termination does: no window is closed and no
  // destructor runs. The settings were written (and renamed into place) before this point.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

const char* const TForm1::FatalStartText = ProgramStart::FatalStartText;

// Status panels: 0 memory, 1 library, 2 cell, 3 and 4 facts of the run, 5 spare, 6 date and time.
static constexpr int32_t kStatusPanelWidths[] = {150, 320, 170, 170, 170, 120, 220};

TForm1::TForm1()
    : TMainFormBase("Form1"),
      TMainWindowBase(*this, {.ShowFilesButton = QuickBtn,
                              .LibraryViewItem = Librarymgt1,
                              .ShowMosaicSize = [] { Functions::CalculateAndShowSize(); },
                              .MergeQuestion = nullptr,
                              .SyncViewerZoom = [] { Functions::SyncViewerZoom(); },
                              .ShowCellUnderCursor =
                                  [](int32_t x, int32_t y) {
                                    if (CellEditReady) Functions::ShowCellUnderCursor(x, y);
                                  },
                              .ShowCellPosition = [](int32_t x, int32_t y) { Functions::ShowCellPosition(x, y); },
                              .SettingsFile = FileIO::SettingsFileName,
                              .HelpGroups =
                                  [this] {
                                    return std::vector<TGroupBox*>{
                                        BotGroup,       CircularsGroup, DensityGroup,  ExplorerGroup,
                                        FineGroup,      FinetuneGroup,  FolderGroup,   GeneralGroup,
                                        LibraryGroup,   LeftGroup,      LibMatchGroup, LibResizeGroup,
                                        MasksGroup,     NewLibGroup,    PatternGroup,  AdvancedGroup,
                                        QualityGroup,   QualSizeGroup,  RandomGroup,   RightGroup,
                                        SmartGroup,     SuperGroup,     TextureGroup,  TranspGroup};
                                  },
                              .ManualFile = "VantrellZel_Manual.pdf",
                              .Language = &LanguageIO::Language,
                              .BrightnessBar = BrgtBar,
                              .UnadjustedPreview = &PreviewBitmap,
                              .ApplySourceCrop = [] { Functions::ApplySourceCrop(); },
                              // Everything a run reads besides the two pictures: the control panels, the
                              // colour-tuning and library pages, the crop on the preview, and the menu
                              // commands that load a source, a library, a mask or a project.
                              .RunInputContainers = {"QualityPanel", "MaskPanel", "PatternPanel",
                                                     "SpecialPanel", "SmartPanel", "MultiPanel", "TransPanel",
                                                     "SettingPanel", "XMLPanel", "FinePanel", "OpenLibPanel",
                                                     "Panel12", "FinetuneGroup", "TextureGroup", "ExplorerGroup",
                                                     "FolderGroup", "LibMgtPanel", "DensMaskPanel", "EditPanel"},
                              .RunInputControls = {StartBtn, EditBtn, PreViewer, Open1, New1, OpenMaskBtn,
                                                   Savemosaic1, Printmosaic1, UseLibBtn, LibryBtn, Singlepict1,
                                                   MenuDataIntegrity, OpenProject1, Resettodefault1,
                                                   SaveProject1}}) {
  for (int32_t i = 0; i < 7; ++i) StatusBar->SetPanelWidth(i, kStatusPanelWidths[i]);
  // An empty box until a single-cell picture is chosen.
  SingleView->SetVisible(false);
  // The box uses the layout of a file that has been read: nothing to use before the first read.
  UseXMLBox->SetEnabled(false);
  PlaceLabels();
  // A group box that holds no control is only an empty frame in the panel.
  for (TPanel* group : {LibMatchGroup}) {
    bool empty = true;
    for (const auto& c : Controls())
      if (c->ParentName == group->Name) empty = false;
    if (empty) group->SetVisible(false);
  }
  BindHandlers();
  WireRunHandlers();
  BindViewAndMenuHandlers();
  BindMaskAndTextureHandlers();
  BindLibraryHandlers();
  BindMenuHandlers();
  // A deleted library's lists are rebuilt from the settings file.
  LibraryIO::RescanLibraryLists = [] {
    TIniFile ini(FileIO::SettingsFileName());
    FileIO::ScanLibraryLists(ini);
  };
}

void TForm1::PlaceLabels() {
  // The shared controls are made with a container each program may not use the same way; here every
  // label goes where the control it names stands in this window.
  struct THome {
    TControl* control;
    TControl* container;
  };
  const THome homes[] = {
      // The tile editor: its title and the captions of the current and the chosen tile.
      {Label3, EditPanel}, {Label31, EditPanel}, {Label32, EditPanel},
      // The self-tiles of the Vantrell tool: their size and their number, beside their size bar.
      {MosSizeLbl, AdvancedGroup}, {Label4, AdvancedGroup}, {MosNumberLbl, AdvancedGroup},
      // The result page: zoom bar, library coverage and time of the last run.
      {Label10, Panel5}, {Label17, Panel5}, {RenderLbl, Panel5},
      {Label12, QualityGroup},
      {Label13, Panel8},
      {Label14, LibSelectPanel}, {Label40, LibSelectPanel},
      {Label16, Panel7},
      {Label23, NewLibGroup}, {Label27, NewLibGroup}, {Label34, NewLibGroup},
      {Label30, FineGroup}, {MinDivLbl, FineGroup},
      {Label35, Panel12}, {Label36, Panel12}, {Label37, Panel12},
      {Label55, LibResizeGroup}, {Label56, LibResizeGroup},
      {Label67, OpenLibGroup}, {Label84, OpenLibGroup},
      {Label96, TabColour},
      {Label47, GeneralGroup},
      // The multiple-mask panel opens from the box that turns multiple masks on, and names it.
      {MultiBtn, MasksGroup},
  };
  for (const THome& h : homes) h.control->ParentName = h.container->Name;
  // A label now names these controls; a caption of their own would say it twice and stay English.
  for (TControl* c : std::initializer_list<TControl*>{BrgtBar, CntrBar, SatnBar, ZoomBar3, LibRatioBar, MosBar,
                                                      GridThickSpin, GridThck2, JPGQSpin})
    c->SetCaption("");
  // The size warning is a sentence: it breaks into lines rather than widen or overflow the column.
  WarningBtn->WordWrap = true;
  // Shown only while the Shift key is held over the result.
  Label87->SetVisible(false);
  // The legend swatches belong to the gray-level graphs only, in the colours of their lines.
  SrcPatch->SetVisible(false);
  LibPatch->SetVisible(false);
  SrcPatch->SetBrushColor(0x2E2E2E);
  LibPatch->SetBrushColor(0x6C6C6C);
}

TForm1::~TForm1() {
  // The window goes first, while the models it mirrors still exist.
  window_.reset();
}

void TForm1::BuildWindow() {
  if (window_) return;
  window_.reset(Widgets::BuildMainWindow(this));
  ArrangeWindow();
  BuildLibraryWidgets();
  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->move(area.x() + std::max(0, (area.width() - window_->width()) / 2),
                  area.y() + std::max(0, (area.height() - window_->height()) / 2));
    Left = window_->x();
    Top = window_->y();
  }
  if (QWidget* bar = W(StatusBar))
    bar->installEventFilter(new StatusBarWatcher(bar, [this] { FitStatusPanelToText(5); }));
  windowWatcher_ = ProgramStart::WatchMainWindow(
      window_.get(), [this] { FormActivate(); },
      [this](int32_t key, uint32_t) { FormKeyDown(this, key); });
  // A move to a screen of another scale.
  if (QWindow* handle = (window_->winId(), window_->windowHandle()))
    QObject::connect(handle, &QWindow::screenChanged, windowWatcher_, [this](QScreen* screen) {
      if (screen) StyledFormChangeScale(screen->devicePixelRatio());
    });
}

void TForm1::BindHandlers() {
  const TNotifyEvent changeTab = [this](TObject* sender) { ChangeTab(sender); };
  for (TButton* b : {QualityBtn, MaskBtn, PatternBtn, SpecialBtn, SmartBtn, TransBtn, MultiBtn, SuperBtn, WarnImg,
                     WarningBtn})
    b->OnClick = changeTab;
  for (TMenuItem* m : {SettingBtn, XMLBtn, UseLibBtn}) m->OnClick = changeTab;
  SecTimer->OnTimer = [this](TObject* sender) { SetDateTime(sender); };
  for (TMenuItem* m : {Colourtuning1, Smart1, Librarymgt1}) m->OnClick = [this](TObject* sender) { ChangeWinView(sender); };
  Exit1->OnClick = [this](TObject* sender) { ExitClick(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  // A docked panel that shows other groups (the pattern panel per pattern) refits the tool window, so
  // no spare room is left for its views to grow into. The hook outlives this window.
  Functions::PanelResizedHook = [](TControl* panel) {
    auto* f = dynamic_cast<TForm1*>(Form1);
    if (f == nullptr || Form3 == nullptr || Form3->DockedControl() != panel) return;
    int32_t width = 0, height = 0;
    f->DockablePanelSize(f->DockedPanel, width, height);
    Form3->SetClientSize(width, height);
  };
}

void TForm1::ArrangeWindow() {
  // Left: the source thumbnail, the facts of the planned mosaic and the command buttons; right: pages.
  if (QWidget* left = W(Panel7)) {
    left->setMinimumWidth(210);
    left->setMaximumWidth(260);
    Arrange(left->parentWidget(), {{Panel7, 0, 0}, {PageControl1, 0, 1}}, {0}, {1});
  }
  // The warning sign of a library smaller than the mosaic sits right of the ratio it is about.
  Arrange(W(Panel7),
          {{Label16, 0, 0, 1, 2}, {ImgSource32, 1, 0, 1, 2}, {PaperLbl, 2, 0, 1, 2}, {TileLbl, 3, 0, 1, 2},
           {Label7, 4, 0}, {WarnImg, 4, 1}, {Label15, 5, 0, 1, 2}, {WarningBtn, 7, 0, 1, 2}, {Panel9, 8, 0, 1, 2},
           {QualityBtn, 9, 0, 1, 2}, {MaskBtn, 10, 0, 1, 2}, {PatternBtn, 11, 0, 1, 2}, {SpecialBtn, 12, 0, 1, 2},
           {SmartBtn, 13, 0, 1, 2}, {TransBtn, 14, 0, 1, 2}, {SuperBtn, 15, 0, 1, 2}, {SingleView, 16, 0, 1, 2},
           {TabHelpBtn, 17, 0, 1, 2}, {Panel4, 18, 0, 1, 2}},
          {1, 16}, {0});
  Arrange(W(Panel4), {{SWExitSave, 0, 0}, {SaveLbl, 0, 1}}, {}, {1});
  if (QWidget* w = W(ImgSource32)) w->setMinimumHeight(140);
  if (auto* sign = qobject_cast<QPushButton*>(W(WarnImg))) {
    sign->setIcon(sign->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    sign->setFixedSize(28, 24);
    sign->setFlat(true);
  }
  if (QWidget* w = W(SingleView)) w->setMinimumHeight(90);

  // The last status panel (date and time) takes what the others leave and is cut short rather than
  // widen the window: panel 1's width is computed from the window's width.
  // Its texts are sized for about six pixels a character, so the bar uses a slightly smaller font.
  if (QWidget* w = W(StatusBar)) {
    QFont font = w->font();
    if (font.pointSizeF() > 8) font.setPointSizeF(font.pointSizeF() - 1);
    w->setFont(font);
    if (auto* last = w->findChild<QLabel*>(QString::fromStdString(StatusBar->Name + "_Panel6")))
      last->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  // The hidden page that carries the control panels must not set the pages' minimum size.
  if (QWidget* w = W(TabControls)) w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  // Pre-process: the preview with its crop selection, the correction bars beside it.
  Arrange(W(TabPreproc), {{PreViewer, 0, 0}, {Panel12, 0, 1}}, {0}, {0});
  if (QWidget* w = W(Panel12)) w->setFixedWidth(260);
  // Each correction's name with its value beside it, the bar below.
  Arrange(W(Panel12),
          {{ResetPreBtn, 0, 0, 1, 2}, {Label35, 1, 0}, {BrightLbl, 1, 1}, {BrgtBar, 2, 0, 1, 2}, {Label36, 3, 0},
           {ContrastLbl, 3, 1}, {CntrBar, 4, 0, 1, 2}, {Label37, 5, 0}, {SaturationLbl, 5, 1}, {SatnBar, 6, 0, 1, 2}},
          {7}, {1});

  // Mosaic result: zoom row on top, the result view and the tile editor beside it.
  Arrange(W(TabResult), {{Panel5, 0, 0, 1, 2}, {Viewer32, 1, 0}, {EditPanel, 1, 1}}, {1}, {0});
  FloatCellFrame();
  if (QWidget* w = W(EditPanel)) w->setFixedWidth(190);
  Arrange(W(Panel5),
          {{ZoomBtn0, 0, 0}, {ZoomBtn1, 0, 1}, {ZoomBtn2, 0, 2}, {Label10, 0, 3}, {ZoomBar, 0, 4}, {ZoomLbl, 0, 5},
           {EditBtn, 0, 6}, {Label17, 0, 7}, {RenderLbl, 0, 8}},
          {}, {4});
  // The editor: its title, the current and the chosen tile side by side, the substitutes below.
  Arrange(W(EditPanel),
          {{Label3, 0, 0, 1, 2}, {Label31, 1, 0}, {Label32, 1, 1}, {OldImage, 2, 0}, {NewImage, 2, 1},
           {Label87, 3, 0, 1, 2}, {Label33, 4, 0, 1, 2}, {EditImage, 5, 0, 1, 2}, {ReplaceOneBtn, 6, 0, 1, 2},
           {ReplaceAllBtn, 7, 0, 1, 2}, {ResetEditBtn, 8, 0, 1, 2}, {EditHelpBtn, 9, 0, 1, 2}},
          {5}, {0, 1});

  // Colour tuning: the controls on the left, the source, result and blend examples (each in its
  // captioned group) and the colour graphs on the right.
  // The two colour graphs under the source and the result; the gray-level graph takes the place of
  // both. Each graph's name stands above it, with the swatch of its line in the gray-level graph.
  Arrange(W(TabColour),
          {{FinetuneGroup, 0, 0, 1, 2}, {TextureGroup, 1, 0, 1, 2}, {Label96, 2, 0, 1, 2},
           {ZoomBar3, 3, 0, 1, 2}, {LeftGroup, 0, 2, 2, 1}, {RightGroup, 0, 3, 2, 1}, {BotGroup, 0, 4, 2, 1}, {ImgSrc32, 3, 2},
           {ImgLib32, 3, 3}, {ImgGray32, 3, 2, 1, 2}},
          {0, 1, 3}, {2, 3, 4});
  if (auto* grid = qobject_cast<QGridLayout*>(W(TabColour)->layout())) {
    grid->setAlignment(W(ZoomBar3), Qt::AlignTop);  // the graphs' row is tall
    int column = 2;
    for (const auto& [label, patch] : {std::pair<TLabel*, TShape*>{Label28, SrcPatch}, {Label29, LibPatch}}) {
      auto* legend = new QWidget(W(TabColour));
      legend->setObjectName(QString::fromStdString(label->Name + "_Legend"));
      auto* row = new QHBoxLayout(legend);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      row->addWidget(W(label));
      row->addWidget(W(patch));
      row->addStretch(1);
      grid->addWidget(legend, 2, column++);
    }
  }
  // The box that softens the source before colorizing stands with the softening's bar.
  Arrange(W(FinetuneGroup),
          {{CBColorize, 0, 0, 1, 2}, {ColBar, 1, 0, 1, 2}, {CBUseLum, 2, 0}, {Label89, 2, 1}, {PreBlurBar, 3, 0, 1, 2},
           {CBBlend, 4, 0, 1, 2}, {BlendBar, 5, 0, 1, 2}, {Label92, 6, 0, 1, 2}, {BlurBar, 7, 0, 1, 2}},
          {8}, {1});
  // The box that lays the texture on stands with the texture's name.
  Arrange(W(TextureGroup),
          {{CBTexture, 0, 0}, {TxtCombo, 0, 1}, {TxtTransLbl, 1, 0, 1, 2}, {TransBar3, 2, 0, 1, 2},
           {TxtSizeLbl, 3, 0, 1, 2}, {TextZoomBar, 4, 0, 1, 2}, {CBJustAddTexture, 5, 0, 1, 2},
           {TextureImg, 6, 0, 1, 2}},
          {6}, {1});
  Arrange(W(LeftGroup), {{ViewL32, 0, 0}}, {0}, {0});
  Arrange(W(RightGroup), {{ViewR32, 0, 0}}, {0}, {0});
  Arrange(W(BotGroup), {{ViewB32, 0, 0}}, {0}, {0});
  for (TShape* patch : {SrcPatch, LibPatch})
    if (QWidget* w = W(patch)) w->setFixedSize(15, 15);
  for (TShape* swatch : {BackShape, GridShape, GridShpe2, ChromaKey})
    if (QWidget* w = W(swatch)) w->setFixedSize(48, 20);
  if (QWidget* w = W(FinetuneGroup)) w->setMaximumWidth(300);
  if (QWidget* w = W(TextureGroup)) w->setMaximumWidth(300);

  // Library: explorer and folder on the left, the picture selection and creation on the right.
  Arrange(W(TabLib), {{ExplorerGroup, 0, 0}, {FolderGroup, 1, 0}, {LibMgtPanel, 0, 1, 2, 1}}, {0, 1},
          {1});
  if (QWidget* w = W(ExplorerGroup)) w->setMaximumWidth(320);
  if (QWidget* w = W(FolderGroup)) w->setMaximumWidth(320);
  Arrange(W(LibMgtPanel),
          {{LibraryGroup, 0, 0, 1, 3}, {LibSelectPanel, 1, 0}, {LibResizeGroup, 1, 1}, {NewLibGroup, 1, 2}}, {0},
          {0, 1, 2});
  // The buttons stand in one column: the box keeps to the width of its widest button and leaves the
  // resize box room for its captions, in the height the page has below the buttons anyway.
  Arrange(W(LibSelectPanel),
          {{AvailBmpLbl, 0, 0}, {Label6, 0, 1}, {Label14, 1, 0}, {LibMinLbl, 1, 1}, {Label40, 2, 0}, {LibMaxLbl, 2, 1},
           {LibCountBar, 3, 0, 1, 2}, {LibBar, 4, 0, 1, 2}, {HideSelectBtn, 5, 0, 1, 2}, {ShowSelectBtn, 6, 0, 1, 2},
           {RemoveFileBtn, 7, 0, 1, 2}, {QuickBtn, 8, 0, 1, 2}, {AnaDirBtn, 9, 0, 1, 2}, {AddLibBtn, 10, 0, 1, 2}},
          {11}, {1});
  // The narrowest of the three boxes: the copies' size has a line of its own.
  Arrange(W(LibResizeGroup),
          {{CBLibResize, 0, 0, 1, 2}, {Label55, 1, 0, 1, 2}, {LibResizeBar, 2, 0, 1, 2}, {LibResizeLbl, 3, 0, 1, 2},
           {Label26, 4, 0, 1, 2}, {Label56, 5, 0, 1, 2}, {LibRatioBar, 6, 0, 1, 2}, {LibPic32, 7, 0, 1, 2}},
          {7}, {1});
  Arrange(W(NewLibGroup),
          {{Label23, 0, 0}, {LibOneCombo, 1, 0}, {Label27, 2, 0}, {LibTwoCombo, 3, 0}, {Label34, 4, 0},
           {NewLibEdit, 5, 0}, {MergeLibBtn, 6, 0}},
          {7}, {0});

  // Smart mask: the painting view with its tools beside it.
  Arrange(W(DensMaskPanel),
          {{DensMask, 0, 0, 9, 1}, {PenLbl, 0, 1}, {PenWidthBar, 1, 1}, {MaskPenBtn, 2, 1}, {MaskEraseBtn, 3, 1},
           {MaskFillBtn, 4, 1}, {MaskUndoBtn, 5, 1}, {MaskRestartBtn, 6, 1}},
          {8}, {0});

  // Each switch and each check box without a caption of its own beside the label that names it, and
  // each colour swatch beside the box it belongs to.
  Arrange(W(GeneralGroup),
          {{PrintDPILbl, 0, 0}, {DPISpin, 0, 1}, {RBMetric, 1, 0}, {RBAnsi, 1, 1}, {SWSaveStone, 2, 0},
           {StoneLbl, 2, 1}, {SWSaveRaw, 3, 0}, {RawDataLbl, 3, 1}, {SWStartImg, 4, 0}, {Label47, 4, 1},
           {SWHighDPI, 5, 0}, {HighLbl, 5, 1}, {SWAutoUpdate, 6, 0}, {UpdateLbl, 6, 1}, {StyleLbl, 7, 0},
           {StyleCombo, 7, 1}, {LangLbl, 8, 0}, {LanguageCombo, 8, 1}},
          {}, {1});
  // The Vantrell tool's switch with the size and the number of the tiles it cuts from the source.
  Arrange(W(AdvancedGroup),
          {{LuckyBtn, 0, 0, 1, 3}, {SWVantrell, 1, 0}, {SpecLbl1, 1, 1, 1, 2}, {MosSizeLbl, 2, 0, 1, 3},
           {MosBar, 3, 0, 1, 3}, {Label4, 4, 0, 1, 2}, {MosNumberLbl, 4, 2}, {SWSingleCell, 5, 0},
           {SingleLbl, 5, 1, 1, 2}, {SWShade, 6, 0}, {ShadeLbl, 6, 1, 1, 2}, {CBAutoTune, 7, 0, 1, 3},
           {CBAutoLum, 8, 0, 1, 3}, {Label2, 9, 0, 1, 3}, {ShadeSizeBar, 10, 0, 1, 3}, {Label1, 11, 0, 1, 3},
           {ShadeDepthBar, 12, 0, 1, 3}, {ShadeView, 13, 0, 1, 3}},
          {}, {2});
  // Three columns, so a spin edit's caption does not widen the column of the switches; the swatches
  // and spin edits keep to the narrow last one.
  Arrange(W(SmartGroup),
          {{AdaptiveBtn, 0, 0, 1, 3}, {SWSmart, 1, 0}, {SmartLbl, 1, 1, 1, 2}, {AccuLbl, 2, 0, 1, 3},
           {AccuBar, 3, 0, 1, 3}, {NestLbl, 4, 0, 1, 3}, {NestBar, 5, 0, 1, 3}, {CBRedraw, 6, 0, 1, 3},
           {CBSmartGrid, 7, 0, 1, 2}, {GridShpe2, 7, 2}, {Label83, 8, 1}, {GridThck2, 8, 2}},
          {}, {1});
  Arrange(W(DensityGroup),
          {{NestLbl2, 0, 0, 1, 2}, {NestBar2, 1, 0, 1, 2}, {FuzzyLbl, 2, 0, 1, 2}, {FuzzyBar, 3, 0, 1, 2},
           {SWSmartMask, 4, 0}, {DensLbl, 4, 1}},
          {}, {1});
  // The shape example is a picture of fixed size: shown at 1:1, it never takes the panel's spare room.
  if (QWidget* w = W(ShapeImg)) {
    w->setFixedSize(Support::ScaleForDPI(105), Support::ScaleForDPI(105));
    if (QLayout* layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr)
      layout->setAlignment(w, Qt::AlignHCenter);
  }
  Arrange(W(RandomGroup),
          {{CBRandom, 0, 0}, {RandLbl, 0, 1, 1, 2}, {AmountRLbl, 1, 0, 1, 3}, {DensityBar, 2, 0, 1, 3},
           {RandomLbl, 3, 0, 1, 3}, {RandomBar, 4, 0, 1, 3}, {CBRandSeq, 5, 0, 1, 3}, {CBShowGrid, 6, 0, 1, 2},
           {GridShape, 6, 2}, {Label18, 7, 1}, {GridThickSpin, 7, 2}, {CBAntiAlias, 8, 0, 1, 3}},
          {}, {1});
  // The resize box with its size bar, the rotation box with its two angle bars.
  Arrange(W(MasksGroup),
          {{MskCombo, 0, 0, 1, 2}, {MaskImg32, 1, 0, 1, 2}, {CBMask, 2, 0, 1, 2}, {CBOverlay, 3, 0, 1, 2},
           {CBMultiMask, 4, 0}, {MultiBtn, 4, 1}, {CBResizeMask, 5, 0}, {AngLbl3, 5, 1}, {AngBar3, 6, 1}, {CBRotMask, 7, 0},
           {AngLbl1, 7, 1}, {AngBar1, 8, 1}, {AngLbl2, 9, 1}, {AngBar2, 10, 1}, {CBAlsoRotate, 11, 1},
           {CBAltMaskRot, 12, 0, 1, 2}, {CBQuartRot, 13, 1}, {CBHalfRot, 14, 1}},
          {}, {1});
  Arrange(W(QualSizeGroup),
          {{AmountLbl, 0, 0, 1, 2}, {AmountBar, 1, 0, 1, 2}, {CellsizeLbl, 2, 0, 1, 2}, {CellsizeBar, 3, 0, 1, 2},
           {DistLbl, 4, 0, 1, 2}, {DistBar, 5, 0, 1, 2}, {QLbl, 6, 0, 1, 2}, {QBar, 7, 0, 1, 2},
           {Label51, 8, 0, 1, 2}, {MultBar, 9, 0, 1, 2}, {FlipLbl, 10, 0, 1, 2}, {FlipBar, 11, 0, 1, 2},
           {Label8, 12, 0, 1, 2}, {MethodCombo, 13, 0, 1, 2}, {PaperSizeCombo, 14, 0, 1, 2}, {CBBackCol, 15, 0},
           {BackShape, 15, 1}},
          {}, {0});

  // Preferences: each value with its name.
  Arrange(W(QualityGroup), {{ResizeQLbl, 0, 0}, {ResizeQCombo, 0, 1}, {Label12, 1, 0}, {JPGQSpin, 1, 1}}, {}, {1});
  Arrange(W(FineGroup),
          {{Label30, 0, 0}, {MinDivLbl, 0, 1}, {FineH, 1, 0, 1, 2}, {FineV, 2, 0, 1, 2}, {FineApplyBtn, 3, 0},
           {FineCancelBtn, 3, 1}},
          {}, {1});
  Arrange(W(Panel8), {{Label13, 0, 0}, {ChromaKey, 0, 1}, {CBSelected, 1, 0, 1, 2}}, {}, {1});
  // The library's facts, each beside its name, and its two pictures under theirs.
  Arrange(W(OpenLibGroup),
          {{Label20, 0, 0, 1, 2}, {Panel14, 1, 0, 1, 2}, {Label24, 2, 0, 1, 2}, {Label43, 3, 0}, {Label45, 3, 1},
           {Label67, 4, 0}, {LibMinLbl2, 4, 1}, {Label84, 5, 0}, {LibMaxLbl2, 5, 1}, {Label22, 6, 0}, {Label41, 6, 1},
           {LibPreview, 7, 0, 1, 2}, {Label25, 8, 0, 1, 2}, {LibPrev32, 9, 0, 1, 2}, {CancelLibBtn, 10, 0},
           {DeleteLibBtn, 10, 1}},
          {7, 9}, {1});

  // Multiple masks: the two mask lists side by side.
  Arrange(W(MultiPanel), {{Panel19, 0, 0, 1, 2}, {LeftView, 1, 0}, {RightView, 1, 1}, {MultiOKBtn, 2, 1}},
          {1}, {0, 1});
}

// ---- Start ----

void TForm1::FormCreate() {
  int32_t step = 0;
  auto next = [this, &step](int32_t n) {
    step = n;
    if (StartStepHook) StartStepHook(n);
  };
  try {
    // Seeded once at start, as the video program does, so no two starts draw the same tiles.
    Randomize();
    next(1);
    FormReady = false;
    FormActivated = false;
    Loading = false;
    SelfTilesActive = false;
    MosaicReady = false;
    XMLToolsEnabled = false;
    SaveFreqXML = false;
    UseXMLData = false;
    ShowMostUsed = false;
    SourceLoaded = false;
    SmartGridGenerating = false;
    SmartGridBusy = false;
    StoreLayout = true;
    LibraryIO::GridSize = 3;
    StressTestRun = 0;

    next(2);  // the settings module keeps its own lists

    next(3);
    StartClientWidth = Width;
    StartClientHeight = Height;
    // The full feature set from the start: every paper size and the commands of the larger editions.
    PaperSizeCombo->SetItems({"A4", "A3", "A2", "A1", "A0", "XXL"});
    NestBar->SetMax(5);
    for (TControl* c : std::initializer_list<TControl*>{NewLibGroup, SaveProject1, SaveMaskBtn, SWSmartMask, MultiBtn})
      c->SetEnabled(true);

    next(4);
    TabControls->SetTabVisible(false);
    PageControl1->SetActivePage(TabPreproc);

    next(5);
    FileIO::DeriveFolders(StartFolder.empty() ? ApplicationFolder() : StartFolder);

    next(6);
    for (TBitmap32* bitmap : {&SourceBitmap, &WorkBitmap, &CellColourBitmap, &SingleCellBitmap, &PreviewBitmap, &ChromaBitmap})
      *bitmap = TBitmap32();

    next(7);
    StyleCombo->SetItems(Styles::StyleNames());

    next(8);
    StyleFaceColour = Styles::FaceColour();
    StyleHighlightColour = Styles::HighlightColour();

    next(9);
    SetDateTime(this);
    FitStatusPanelToText(5);
    StatusBar->SetPanelWidth(1, FittedStatusPanelWidth());

    next(10);  // LibMgtPanel fills its page through the window's layout
    InitLibraryPage();

    next(11);
    DensMask->Cursor = Functions::crMaskPen;
    DensMask->UndoLimit = 10;

    next(12);
    EditPanel->SetVisible(false);  // the cell editor opens beside the result when asked for

    next(13);
    // Texts first: the settings reader's messages need them before the language file is read.
    LanguageIO::Language.LoadBuiltInTexts();
    // A half-read start must not look complete: its exit would save the half-read values.
    if (!FileIO::ReadSettings()) throw std::runtime_error("the settings could not be read");
    LanguageIO::Language.LoadLanguageFile();
    LanguageIO::ApplyInterfaceTexts();
    LanguageIO::Language.ApplyMainHints();
    Functions::CreateViewLayers();
    // The manual is written from the help pages, so it needs the texts; a start goes on without it.
    InstallManual("Vantrell Zel", TipForm::HelpPages());

    next(14);
    if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();

    next(15);
    Functions::SetMaskFileName(FileIO::MaskFiles, FileIO::MaskIndex);
    Functions::ApplyFormLayout();

    next(16);
    if (SWStartImg->IsOn()) {
      // A recent source that cannot be read is named, and the next one that can (or the backup
      // picture) is shown instead of no picture at all.
      SourceLoaded = FileIO::ShowStartSource([this] { return ShowSourcePicture(); }, FileIO::BackupPictureFile());
      if (SourceLoaded) Functions::CalculateAndShowSize();
    }

    next(17);
    TabLog->SetTabVisible(LogEnabled);

    next(18);
    Projects::LoadProject(2);

    next(19);
    Functions::DrawShapePreview();
    Functions::ScaleImageLists();
    Circulars::InitCircularBars();
    ParamChange(this);
    MultiTypeSelect(this);
    SetChromaKey(RandTransBtn);

    next(20);
    FormReady = true;
    ProcessMessages();
  } catch (const std::exception& e) {
    AddLogLine(Format("Start failed in step %d: %s", int(step), e.what()));
    MessageDlg(FatalStartText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    ProcessMessages();
  } catch (...) {
    AddLogLine(Format("Start failed in step %d", int(step)));
    MessageDlg(FatalStartText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    ProcessMessages();
  }
}

void TForm1::FormActivate() {
  if (FormActivated) return;

  Functions::SetButtonCursors();
  ChangeTexture(this);
  LanguageFiles::ApplyDialogTexts(Form5, Form2);
  LanguageFiles::ApplyPrintHints(Form2);

  XMLBtn->SetVisible(XMLToolsEnabled);
  MskCombo->SetItemIndex(0);

  // The substitute grid of the cell editor: three thumbnails of ScaleForDPI(136) div 3 across.
  const int32_t thumb = Support::ScaleForDPI(136) / 3;
  TBitmap32& grid = EditImage->Picture;
  if (grid.Empty()) grid = TBitmap32(3 * thumb, 2 * thumb, WinColorToColor32(StyleFaceColour));
  Functions::DrawGrayText(grid, 12, 35, Interface(321));
  EditImage->Update();

  if (Form6) Form6->Label2->SetCaption("Vantrell Zel (64 bit)");

  FormActivated = true;

  const std::string active = Styles::ActiveStyleName();
  int32_t index = -1;
  for (int32_t i = 0; i < StyleCombo->Count(); ++i)
    if (StyleCombo->Items()[size_t(i)] == active) index = i;
  StyleCombo->SetItemIndex(index);

  if (DeveloperMode) {
    // Beside the Start button, above it.
    StressBtn->ParentName = Panel9->Name;
    StressBtn->SetVisible(true);
    StressBtn->OnClick = [this](TObject* sender) { StressTest(sender); };
  }

  // The bar was fitted before the window had its shown width: fit the date panel to it now.
  ProcessMessages();
  StatusBar->SetPanelWidth(1, FittedStatusPanelWidth());
}

// ---- Tool window ----

TPanel* TForm1::DockablePanel(int32_t number) const {
  TPanel* const panels[DockablePanelCount] = {QualityPanel, MaskPanel, PatternPanel, SpecialPanel,
                                              SmartPanel,   MultiPanel, TransPanel, SettingPanel,
                                              XMLPanel,     FinePanel,  OpenLibPanel};
  return number >= 0 && number < DockablePanelCount ? panels[number] : nullptr;
}

TTabSheet* TForm1::DockablePanelHome(int32_t number) const {
  TTabSheet* const homes[DockablePanelCount] = {TabQuality, TabMasks,    TabPattern,  TabSpecial,
                                                TabSmart,   TabMulti,    TabTrans,    TabSettings,
                                                TabSettings, TabSettings, TabOpenLib};
  return number >= 0 && number < DockablePanelCount ? homes[number] : nullptr;
}

int32_t TForm1::DockablePanelOf(const TObject* Sender) const {
  if (Sender == nullptr) return -1;
  // The size warning (WarnImg, WarningBtn) opens the size panel, where the mosaic can be made smaller.
  const std::pair<const TObject*, int32_t> senders[] = {
      {QualityBtn, 0}, {WarnImg, 0},    {WarningBtn, 0}, {MaskBtn, 1},    {PatternBtn, 2}, {SpecialBtn, 3},
      {SmartBtn, 4},   {MultiBtn, 5},   {TransBtn, 6},   {SettingBtn, 7}, {XMLBtn, 8},     {SuperBtn, 9},
      {UseLibBtn, 10}};
  for (const auto& [sender, number] : senders)
    if (sender == Sender) return number;
  return -1;
}

void TForm1::DockablePanelSize(int32_t number, int32_t& width, int32_t& height) const {
  width = height = 0;
  if (number < 0 || number >= DockablePanelCount) return;
  TForm3::PanelClientSize(DockablePanel(number), kPanelDesignSize[number][0], kPanelDesignSize[number][1], width,
                          height);
}

void TForm1::ChangeTab(TObject* Sender) {
  if (!SourceLoaded && Sender != SettingBtn) return;  // before a picture only the Preferences open
  if (Sender == XMLBtn && !XMLToolsEnabled) return;
  if (Form3 == nullptr) return;

  Form3->Undock();  // the docked panel goes back to its home page
  const int32_t number = DockablePanelOf(Sender);
  if (number >= 0) {
    int32_t width = 0, height = 0;
    DockablePanelSize(number, width, height);
    Form3->DockPanel(DockablePanel(number), DockablePanelHome(number), width, height);
    DockedPanel = uint8_t(number);
  }
  Form3->ShowBeside(*this);
}

// ---- Status bar ----

namespace {

std::string DateTimeText(TDateTime t) { return FormatDateTime(" d mmmm yyy   hh:mm", t); }

}  // namespace

void TForm1::SetDateTime(TObject*) {
  const TDateTime now = Now();
  StatusBar->SetPanelText(6, DateTimeText(now));
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDateTime(now, year, month, day, hour, minute, second, msec);
  if (minute % 2 == 0) StatusBar->SetPanelWidth(1, FittedStatusPanelWidth());
  if (second % 3 == 0) EscapePressed = false;
  const int32_t inUse = Support::MemoryInUseMB();  // refreshes PhysicalMemoryMB
  StatusBar->SetPanelText(0, Format(" %d / %d MB", int(inUse), int(PhysicalMemoryMB)));
  ProcessMessages();
}

void TForm1::FitStatusPanelToText(int32_t i) {
  QWidget* bar = W(StatusBar);
  const auto& panels = StatusBar->Panels();
  if (bar == nullptr || i < 0 || i + 1 >= int32_t(panels.size())) return;
  auto* label = bar->findChild<QLabel*>(QString::fromStdString(StatusBar->Name + "_Panel" + std::to_string(i)));
  if (label == nullptr) return;
  // A long library or project name is cut rather than pushing the date off the bar.
  const int32_t needed = PanelTextWidth(label, QString::fromStdString(panels[size_t(i)].Text)) + 4;
  StatusBar->SetPanelWidth(i, std::clamp(needed, kStatusPanelWidths[i], 2 * kStatusPanelWidths[i]));
  // Panel 1 is fitted from the labels' laid-out widths: lay the bar out with the new width first.
  if (bar->layout()) bar->layout()->activate();
  StatusBar->SetPanelWidth(1, FittedStatusPanelWidth());
}

int32_t TForm1::FittedStatusPanelWidth() const {
  QWidget* bar = W(StatusBar);
  const auto& panels = StatusBar->Panels();
  auto* date = bar && panels.size() == 7 ? bar->findChild<QLabel*>(QString::fromStdString(StatusBar->Name + "_Panel6")) : nullptr;
  if (date == nullptr) return Support::StatusPanelWidth();
  // Six pixels a character is too little for most fonts here: measure the text as the panel shows it.
  // The panel may still read its caption ("Date", as the language tables leave it) while the clock's
  // next tick writes the date, and panel 1 is fitted again only at the next even minute: room is made
  // for the date as the clock writes it.
  const int32_t needed = std::max(PanelTextWidth(date, QString::fromStdString(panels[6].Text)),
                                  PanelTextWidth(date, QString::fromStdString(DateTimeText(Now())))) + 4;
  // What the bar spends besides its panels (margins, spacing): measured once it is laid out.
  int32_t overhead = 6 * int32_t(panels.size()) + 6;
  int32_t barWidth = Width;
  if (bar->isVisible() && bar->width() > 0) {
    int32_t shown = 0;
    for (size_t i = 0; i < panels.size(); ++i)
      if (auto* l = bar->findChild<QLabel*>(QString::fromStdString(StatusBar->Name + "_Panel" + std::to_string(i))))
        shown += l->width();
    barWidth = bar->width();
    overhead = std::max(0, barWidth - shown);
  }
  int32_t others = 0;
  for (size_t i : {0u, 2u, 3u, 4u, 5u}) others += panels[i].Width;
  return std::max(0, barWidth - overhead - others - needed);
}

// ---- Style, language, view menu ----

void TForm1::TakeStyleColours() {
  MaskImg32->BackgroundColor = StyleFaceColour;
  MaskImg32->Update();
  // The shadow example draws the mask in the style's highlight colour: shown from the start, not
  // only once a shadow bar moves.
  Functions::UpdateShadePreview();
  for (TThumbnailView* view : {LeftView, RightView}) {
    view->BackgroundColor = StyleFaceColour;
    view->Update();
  }
}

void TForm1::TakeStartStyleColours() {
  StyleFaceColour = Styles::FaceColour();
  StyleHighlightColour = Styles::HighlightColour();
  Functions::ApplyFormLayout();
  TakeStyleColours();
}

void TForm1::RefreshComputedLabels() {
  // The captions just written are the bare words of labels that show values: write those again from
  // the routines that compute them.
  if (!FormReady) return;
  Functions::UpdateParamLabels();
  const bool rectangular = RBRectangular->Checked();
  if (!rectangular) {
    Functions::ShowCircularsCaption();
    Functions::UpdateCircularLabels();
  }
  if (SourceLoaded) {
    Functions::CalculateAndShowSize();
    if (!rectangular) Circulars::ShowCircularSize();
    MosaSizeChange();
    if (PreViewer->HasSelection()) ShowSelectionSize();
  }
  if (rectangular && SuperBtn->Visible()) SuperMosaic::ShowSuperParts();
  Engine::ShowLibraryCoverage();
  ShowEditButtonCaption();
  ShowFinetuneCancelCaption();
  Functions::ShowEditorCaptions();
  LibraryIO::ShowLibraryStatus();
  Projects::ShowProjectStatus();
  SetDateTime(this);  // pumps messages, so the bar is laid out with its new texts
  // The panels' texts changed their widths: panel 1 takes what the others leave now.
  StatusBar->SetPanelWidth(1, FittedStatusPanelWidth());
  if (Form3 != nullptr && Form3->DockedControl() != nullptr) Form3->SetCaption(Form3->DockedControl()->Caption());
}

void TForm1::ChangeWinView(TObject* Sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(Sender)) item->SetChecked(!item->Checked);
  FileIO::StoreWindowViews();
}

void TForm1::StyledFormChangeScale(double scale) { AddLogLine(Format("GUI scale factor: %f", scale)); }

// ---- Leaving, keys, developer tools ----

void TForm1::ExitClick(TObject*) {
  // Settings are saved only from a window that started completely: after a failed start the
  // controls may hold half-read values, and the user's file must keep what it had.
  if (FormReady && SWExitSave->IsOn()) FileIO::SaveSettings();
  TerminateProgram();
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  if (FormReady && SWExitSave->IsOn()) FileIO::SaveSettings();
  CanClose = true;
}

void TForm1::FormKeyDown(TObject*, int32_t& Key) {
  if (Key == VirtualKeyEscape) EscapePressed = true;
}

void TForm1::StressTest(TObject*) {
  if (bgo) {
    bgo = false;  // stops a running series
    return;
  }
  Projects::RunStressTest(1);
}

// ---- Program start ----

TForm1* MainForm1() { return static_cast<TForm1*>(Form1); }

namespace MainProgram {

std::string StartSettingsFileName() { return ProgramStart::StartSettingsFileName("VantrellZel.ini"); }

}  // namespace MainProgram
