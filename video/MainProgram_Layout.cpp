// The arrangement of the video window: which control stands beside which, and what stretches. The
// binder stacks each container's controls in one column; here every value label goes beside its bar,
// every switch beside the label that names it, and the window fits a 1366 x 768 screen.
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/Widgets.h"
#include "video/MainProgram.h"

namespace {

using Cell = Widgets::TGridCell;

QWidget* W(const TControl* c) { return Widgets::WidgetOf(c); }

void Arrange(const TControl* container, const std::vector<Cell>& cells, const std::vector<int>& stretchRows,
             const std::vector<int>& stretchCols) {
  Widgets::ArrangeGrid(W(container), cells, stretchRows, stretchCols);
}

// A read-out beside a bar keeps one width, so the bar does not jump as the number grows.
void ValueWidth(std::initializer_list<const TControl*> labels, int width) {
  for (const TControl* c : labels)
    if (QWidget* w = W(c)) w->setFixedWidth(width);
}

}  // namespace

void TForm1::ArrangeWindow() {
  // Left: the source thumbnail, the facts of the planned mosaic and the commands; right: the pages.
  if (QWidget* left = W(Panel7)) {
    left->setMinimumWidth(220);
    left->setMaximumWidth(300);
    Widgets::ArrangeGrid(left->parentWidget(), {{Panel7, 0, 0}, {PageControl1, 0, 1}}, {0}, {1});
  }
  Arrange(Panel7,
          {{ImgSource32, 0, 0}, {Label15, 1, 0}, {Label7, 2, 0}, {VideoSizeLbl, 3, 0}, {WarningBtn, 4, 0},
           {Panel9, 5, 0}, {QualityBtn, 6, 0}, {PatternBtn, 7, 0}, {AnimateBtn, 8, 0}, {SmartBtn, 9, 0},
           {FilmBtn, 10, 0}, {TabHelpBtn, 11, 0}, {Panel6, 13, 0}},
          {12}, {0});
  // The thumbnail keeps the source's shape at the column's width; the rest of the column is free.
  if (QWidget* w = W(ImgSource32)) w->setFixedHeight(170);
  Arrange(Panel6, {{SWExitSave, 0, 0}, {SaveLbl, 0, 1}}, {}, {1});
  // The two run commands one under the other, of one width.
  Arrange(Panel9, {{StartBtn, 0, 0}, {AnimStartPanel, 1, 0}}, {}, {0});
  for (const TControl* c : {Panel9, AnimStartPanel})
    if (QWidget* w = W(c); w && w->layout()) w->layout()->setContentsMargins(0, 0, 0, 0);
  // No word wrap here: a wrapping label makes the whole window ask for its preferred height, and
  // the column is wide enough for the longer wordings of other languages.

  // The status bar's texts are sized for about six pixels a character.
  if (QWidget* w = W(StatusBar)) {
    QFont font = w->font();
    if (font.pointSizeF() > 8) font.setPointSizeF(font.pointSizeF() - 1);
    w->setFont(font);
  }

  // The hidden page that carries the control panels must not set the pages' minimum size.
  if (QWidget* w = W(TabControls)) w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  // Pre-process: the preview with its crop selection, the correction bars with their values beside it.
  Arrange(TabPreproc, {{PreViewer, 0, 0}, {Panel12, 0, 1}}, {0}, {0});
  if (QWidget* w = W(Panel12)) w->setFixedWidth(280);
  Arrange(Panel12,
          {{ResetPreBtn, 0, 0, 1, 3}, {BrightBar, 1, 0, 1, 2}, {BrightLbl, 1, 2}, {CntrBar, 2, 0, 1, 2},
           {ContrastLbl, 2, 2}, {SatnBar, 3, 0, 1, 2}, {SaturationLbl, 3, 2}},
          {4}, {1});
  ValueWidth({BrightLbl, ContrastLbl, SaturationLbl}, 32);

  // Mosaic result: zoom row on top, the result view and the tile editor beside it.
  Arrange(TabResult, {{Panel5, 0, 0, 1, 2}, {Viewer32, 1, 0}, {EditPanel, 1, 1}}, {1}, {0});
  FloatCellFrame();
  if (QWidget* w = W(EditPanel)) w->setFixedWidth(190);
  // The editor: its title, the current and the chosen tile side by side, the substitutes below.
  Arrange(EditPanel,
          {{Label3, 0, 0, 1, 2}, {Label31, 1, 0}, {Label32, 1, 1}, {OldImage, 2, 0}, {NewImage, 2, 1},
           {Label87, 3, 0, 1, 2}, {Label33, 4, 0, 1, 2}, {EditImage, 5, 0, 1, 2}, {ReplaceOneBtn, 6, 0, 1, 2},
           {ReplaceAllBtn, 7, 0, 1, 2}, {ResetEditBtn, 8, 0, 1, 2}, {EditHelpBtn, 9, 0, 1, 2}},
          {5}, {0, 1});
  Arrange(Panel5,
          {{ZoomBtn0, 0, 0}, {ZoomBtn1, 0, 1}, {ZoomBtn2, 0, 2}, {ZoomBar, 0, 3}, {ZoomLbl, 0, 4}, {EditBtn, 0, 5}},
          {}, {3});
  ValueWidth({ZoomLbl}, 44);

  // Colour tuning: the controls on the left, the source, result and blend examples beside them, the
  // colour graphs below the examples.
  Arrange(TabColour,
          {{FinetuneGroup, 0, 0, 1, 2}, {ZoomBar3, 1, 0, 1, 2}, {Label28, 2, 0, 1, 2}, {SrcPatch, 3, 0},
           {Label29, 4, 0, 1, 2}, {LibPatch, 5, 0}, {LeftGroup, 0, 2}, {RightGroup, 0, 3}, {BotGroup, 0, 4},
           {ImgSrc32, 1, 2, 6, 1}, {ImgLib32, 1, 3, 6, 1}},
          {0, 6}, {2, 3, 4});
  Arrange(LeftGroup, {{ViewL32, 0, 0}}, {0}, {0});
  Arrange(RightGroup, {{ViewR32, 0, 0}}, {0}, {0});
  Arrange(BotGroup, {{ViewB32, 0, 0}}, {0}, {0});
  for (TShape* patch : {SrcPatch, LibPatch})
    if (QWidget* w = W(patch)) w->setFixedSize(15, 15);
  // Wide enough for the whole caption of CBUseLum, a sentence; the examples beside it take the rest.
  if (QWidget* w = W(FinetuneGroup)) w->setMaximumWidth(480);
  Arrange(FinetuneGroup,
          {{CBColorize, 0, 0, 1, 2}, {ColBar, 1, 0, 1, 2}, {CBUseLum, 2, 0, 1, 2}, {Label89, 3, 0, 1, 2},
           {PreBlurBar, 4, 0, 1, 2}, {CBBlend, 5, 0, 1, 2}, {BlendBar, 6, 0, 1, 2}, {Label92, 7, 0, 1, 2},
           {BlurBar, 8, 0, 1, 2}, {CBBlendToOrig, 9, 0, 1, 2}},
          {}, {1});

  // Library: explorer and folder on the left, the picture selection and creation on the right.
  Arrange(TabLib, {{ExplorerGroup, 0, 0}, {FolderGroup, 1, 0}, {LibMgtPanel, 0, 1, 2, 1}}, {0, 1}, {1});
  if (QWidget* w = W(ExplorerGroup)) w->setMaximumWidth(320);
  if (QWidget* w = W(FolderGroup)) w->setMaximumWidth(320);
  Arrange(LibMgtPanel,
          {{LibraryGroup, 0, 0, 1, 3}, {LibSelectPanel, 1, 0}, {LibResizeGroup, 1, 1}, {NewLibGroup, 1, 2}}, {0},
          {0, 1, 2});

  Arrange(LibraryGroup, {{LibImgFiles, 0, 0}, {LibBrowser, 1, 0}}, {0, 1}, {0});
  Arrange(NewLibGroup,
          {{MergeLibBtn, 0, 0}, {Label23, 1, 0}, {LibOneCombo, 2, 0}, {Label27, 3, 0}, {LibTwoCombo, 4, 0},
           {Label34, 5, 0}, {NewLibEdit, 6, 0}},
          {7}, {0});

  // Player: the picture, its controls below, the test run's frames beside it.
  Arrange(TabPlayer, {{VideoPlayer, 0, 0}, {PlayCtrlPanel, 1, 0}, {TestPanel, 0, 1, 2, 1}}, {0}, {0});
  if (QWidget* w = W(TestPanel)) w->setFixedWidth(240);
  Arrange(PlayCtrlPanel,
          {{PlayBtn2, 0, 0}, {PauseBtn2, 0, 1}, {StopBtn2, 0, 2}, {MuteImg, 0, 3}, {VideoBar, 0, 4},
           {VidTimeLbl, 0, 5}},
          {}, {4});
  Arrange(TestPanel, {{TestView, 0, 0}, {TestBar, 1, 0}}, {0}, {0});

  // Smart mask: the painting view with its tools beside it.
  Arrange(DensMaskPanel,
          {{DensMask, 0, 0, 9, 1}, {PenLbl, 0, 1}, {PenWidthBar, 1, 1}, {MaskPenBtn, 2, 1}, {MaskEraseBtn, 3, 1},
           {MaskFillBtn, 4, 1}, {MaskUndoBtn, 5, 1}, {MaskRestartBtn, 6, 1}},
          {8}, {0});

  // Movie creation: the movie and its commands on top, the path picture beside the key-point table.
  Arrange(TabMovie, {{VideoGroup, 0, 0, 1, 2}, {ButtonsPanel, 1, 0, 1, 2}, {VidBasePanel, 2, 0}, {ControlPanel, 2, 1}},
          {2}, {0});
  Arrange(VideoGroup,
          {{OpenVideoBtn, 0, 0}, {VideoEdit, 0, 1, 1, 3}, {MovieGauge, 1, 0, 1, 4}, {LoadLbl, 2, 0, 1, 4},
           {TimingLbl, 3, 0, 1, 2}, {DurLbl, 3, 2, 1, 2}, {Label73, 4, 0}, {Label77, 4, 1}, {Label74, 4, 2},
           {Label78, 4, 3}, {FollowLbl, 5, 0, 1, 4}},
          {}, {1, 3});
  Arrange(ButtonsPanel,
          {{PlayBtn, 0, 0}, {PauseBtn, 0, 1}, {StopBtn, 0, 2}, {Label10, 0, 3}, {ShowTypeCombo, 0, 4},
           {SimBtn, 0, 5}, {MovieBtn, 0, 6}},
          {}, {4});
  // The movie, its path design and its simulation share one place; the shown one lies on top.
  Arrange(VidBasePanel, {{VideoPanel, 0, 0}, {PathImg, 0, 0}, {Movie32, 0, 0}}, {0}, {0});
  Arrange(VideoPanel, {{VideoScreen, 0, 0}}, {0}, {0});
  for (const TControl* c : {PathImg, Movie32})
    if (QWidget* w = W(c)) w->raise();
  Arrange(ControlPanel, {{AddFrameBtn, 0, 0}, {DelFrameBtn, 0, 1}, {WasteBtn, 0, 2}, {PathGrid, 1, 0, 1, 3}}, {1},
          {0, 1, 2});

  // ---- The control panels of the tool window ----
  Arrange(QualSizeGroup,
          {{AmountLbl, 0, 0, 1, 2}, {AmountBar, 1, 0, 1, 2}, {CellsizeLbl, 2, 0, 1, 2}, {DistLbl, 3, 0, 1, 2},
           {DistBar, 4, 0, 1, 2}, {QLbl, 5, 0, 1, 2}, {QBar, 6, 0, 1, 2}, {FlipLbl, 7, 0, 1, 2},
           {FlipBar, 8, 0, 1, 2}, {Label8, 9, 0, 1, 2}, {MethodCombo, 10, 0, 1, 2}, {CBBackCol, 11, 0},
           {BackShape, 11, 1}},
          {}, {0});
  for (TShape* swatch : {BackShape, GridShpe2})
    if (QWidget* w = W(swatch)) w->setFixedSize(48, 20);

  Arrange(PatternGroup,
          {{ShapeBar, 0, 0, 1, 2}, {ShapeLbl, 0, 2}, {ShapeImg, 1, 0, 1, 3}, {ShapeSizLbl, 2, 0, 1, 3}}, {}, {1});
  ValueWidth({ShapeLbl}, 36);
  Arrange(VantrellGroup,
          {{SWVantrell, 0, 0}, {SpecLbl1, 0, 1}, {MosBar, 1, 0, 1, 2}, {MosSizeLbl, 2, 0, 1, 2},
           {MosNumberLbl, 3, 0, 1, 2}},
          {}, {1});

  // Animation: the output size (manual width x height beside "Manual", the presets beside "Preset"),
  // the mode, then the duration and the tiles' movement.
  Arrange(FPSPanel,
          {{RBAsOriginal, 0, 0, 1, 4}, {RBManSize, 1, 0}, {ManX, 1, 1}, {ManY, 1, 2}, {RBPreset, 2, 0},
           {VideoTypeCombo, 2, 1}, {VideoSizesCombo, 2, 2, 1, 2}, {FPSLbl, 3, 0}, {FPSMovie, 3, 1},
           {VidSizLbl, 4, 0, 1, 4}},
          {}, {1, 2});
  PlaceFrameRatePanel();
  Arrange(ModePanel, {{RBQuick, 0, 0}, {RBProduction, 0, 1}, {SWTestRun, 1, 0}, {Label2, 1, 1}}, {}, {1});
  Arrange(VideoSizeGroup,
          {{Label100, 0, 0, 1, 2}, {VidBar, 1, 0, 1, 2}, {ExplSizeLbl, 2, 0, 1, 2}, {VidExplBar, 3, 0, 1, 2},
           {CBLeadIn, 4, 0}, {InLen, 4, 1}, {CBLeadOut, 5, 0}, {OutLen, 5, 1}, {CBCyclic, 6, 0, 1, 2}},
          {}, {0});
  Arrange(VideoDynamicsGroup,
          {{CBVidRot, 0, 0}, {RotVarBar, 0, 1}, {CBVidSize, 1, 0}, {SizeVarBar, 1, 1}, {CBSyncSize, 2, 0},
           {CBImplode, 2, 1}, {CyclesLbl, 3, 0}, {CycleEdit, 3, 1}, {PathBox, 4, 0, 1, 2}},
          {}, {1});

  Arrange(DensityGroup,
          {{NestLbl2, 0, 0, 1, 2}, {NestBar2, 1, 0, 1, 2}, {FuzzyLbl, 2, 0, 1, 2}, {FuzzyBar, 3, 0, 1, 2},
           {SWSmartMask, 4, 0}, {DensLbl, 4, 1}},
          {}, {1});
  Arrange(SmartGroup,
          {{AdaptiveBtn, 0, 0, 1, 3}, {SWSmart, 1, 0}, {SmartLbl, 1, 1, 1, 2}, {AccuLbl, 2, 0, 1, 3},
           {AccuBar, 3, 0, 1, 3}, {NestLbl, 4, 0, 1, 3}, {NestBar, 5, 0, 1, 3}, {CBRedraw, 6, 0, 1, 3},
           {CBSmartGrid, 7, 0, 1, 2}, {GridShpe2, 7, 2}, {GridThck2, 8, 0, 1, 3}},
          {}, {1});

  Arrange(QualityGroup, {{JPGQSpin, 0, 0, 1, 2}, {ResizeQLbl, 1, 0}, {ResizeQCombo, 1, 1}}, {}, {1});
  Arrange(GeneralGroup,
          {{RBMetric, 0, 0}, {RBAnsi, 0, 1}, {SWStartImg, 1, 0}, {Label16, 1, 1}, {SWHighDPI, 2, 0}, {HighLbl, 2, 1},
           {SWAutoUpdate, 3, 0}, {UpdateLbl, 3, 1}, {StyleLbl, 4, 0}, {StyleCombo, 4, 1}, {LangLbl, 5, 0},
           {LanguageCombo, 5, 1}},
          {}, {1});
  Arrange(EncoderGroup,
          {{SWKeep, 0, 0, 1, 2}, {SWAutoOpen, 1, 0}, {Label13, 1, 1}, {CodecLbl, 2, 0}, {CodecCombo, 2, 1},
           {RateLbl, 3, 0}, {BitCombo, 3, 1}},
          {}, {1});
  // The codec names are the program's own and say what is encoded: each is shown whole, not cut to a
  // list's usual width.
  if (auto* codecs = qobject_cast<QComboBox*>(W(CodecCombo))) {
    int widest = 0;
    for (int i = 0; i < codecs->count(); ++i)
      widest = std::max(widest, codecs->fontMetrics().horizontalAdvance(codecs->itemText(i)));
    codecs->setMinimumWidth(widest + 40);
  }

  // Open and info: the library list, its pictures and its colour scatter, each under its caption, then
  // its facts, each beside its caption.
  Arrange(OpenLibGroup,
          {{Label20, 0, 0, 1, 2}, {Panel14, 1, 0, 1, 2}, {CancelLibBtn, 2, 0}, {DeleteLibBtn, 2, 1},
           {Label22, 3, 0, 1, 2}, {LibPreview, 4, 0, 1, 2}, {Label25, 5, 0, 1, 2}, {LibPrev32, 6, 0, 1, 2},
           {Label38, 7, 0}, {Label41, 7, 1}, {Label39, 8, 0}, {LibMinLbl2, 8, 1}, {Label84, 9, 0},
           {LibMaxLbl2, 9, 1}, {Label43, 10, 0}, {Label45, 10, 1}, {Label24, 11, 0, 1, 2}},
          {4, 6}, {1});
  for (const TControl* view : {LibPrev32, LibPreview})
    if (QWidget* w = W(view)) w->setMinimumHeight(110);

  // Movie options: each range bar below its read-out; the output size moves in here with the panel.
  Arrange(VideoOutputGroup,
          {{Label80, 0, 0, 1, 2}, {MovieCountBar, 1, 0, 1, 2}, {Label81, 2, 0, 1, 2}, {FirstFrameBar, 3, 0, 1, 2},
           {Label70, 4, 0, 1, 2}, {SensBar, 5, 0, 1, 2}, {IntvLbl, 6, 0, 1, 2}, {IntervalBar, 7, 0, 1, 2},
           {CBForce, 8, 0, 1, 2}, {CBSmooth, 9, 0, 1, 2}},
          {}, {0});
  Arrange(FrameMgtGroup, {{Label155, 0, 0, 1, 2}, {CBWire, 1, 0}, {CBBorder, 1, 1}, {CBSaveFrames, 2, 0, 1, 2}},
          {}, {1});
}

void TForm1::PlaceFrameRatePanel() {
  QWidget* fps = W(FPSPanel);
  if (fps == nullptr) return;
  if (FPSPanel->ParentName == MovOutGroup->Name)
    Arrange(MovOutGroup, {{FPSPanel, 0, 0}}, {}, {0});
  else
    Arrange(VidOutGroup, {{FPSPanel, 0, 0}, {ModePanel, 1, 0}}, {}, {0});
  // A widget that changes parent is hidden until shown again.
  fps->setVisible(FPSPanel->Visible());
}
