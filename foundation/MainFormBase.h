// The main window's controls as a parameter store. Both programs' main windows derive from
// TMainFormBase, so code shared by both reads its controls through `Form1` without knowing which
// program runs. The constructor only builds the control models (names, ranges, start values,
// captions as created); widgets are made by the derived window's BuildWindow.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Vcl.h"

// The match methods, by their item index in MethodCombo; the engines keep the index as their method.
enum TMatchMethod : int32_t {
  mmRandomTiles = 0,
  mmOptimizedVariety = 1,
  mmUseAllTiles = 2,       // "Force to use all tiles"
  mmFullRandom = 3,        // "Full randomization"
  mmBlackAndWhite = 4,     // "Black and white optimized"
};

class TMainFormBase : public TForm {
 public:
  explicit TMainFormBase(std::string name = "Form1");
  ~TMainFormBase() override = default;

  // ---- State flags of the main window (all false after construction unless noted) ----
  bool FormReady = false;            // fully created; change handlers do nothing before
  bool FormActivated = false;        // the first activation has run
  bool Loading = false;              // controls are being filled; change handlers do nothing
  bool RunInputsLocked = false;      // a run is under way: what it reads may not change
  bool SourceLoaded = false;         // a source picture has been loaded
  bool MosaicReady = false;          // a finished mosaic is shown
  bool SelfTilesActive = false;      // the tiles were cut from the source itself
  bool XMLToolsEnabled = false;
  bool SaveFreqXML = false, UseXMLData = false, ShowMostUsed = false;
  bool SaveFreqCSV = false;
  bool StressTestActive = false;     // the developer stress test runs: engines show no dialogs
  int32_t StressTestRun = 0;         // number of the stress test now running (names its files)
  bool SuperMosaicRun = false;       // a super mosaic runs: the engines record placements, draw only a low-res copy
  bool SmartGridBusy = false;
  bool Busy = false;                 // re-entry guard: previews, circular runs, single-cell tuning
  bool SmartGridGenerating = false;
  bool StoreLayout = true;           // the next colour run stores its tile choice
  bool LogEnabled = false;
  bool DeveloperMode = false;
  bool EscapePressed = false;
  TColor32 BackColour = clBlack32;   // brush of BackShape, alpha 255
  TColor32 GridColour = clBlack32;   // brush of GridShape (or GridShpe2 for the adaptive grid)
  uint32_t StyleFaceColour = 0xF0F0F0;       // window colours of the active style
  uint32_t StyleHighlightColour = 0xD77800;
  int32_t StartClientWidth = 1162, StartClientHeight = 765;
  int32_t ResampleQuality = 1;       // ResizeQCombo index at the last geometry update (0..3)
  bool MaskMode = false;             // CBMask checked at the last geometry update

  // ---- Menu ----
  TMenuItem* MainMenu1;
  TMenuItem *File1, *Open1, *New1, *Savemosaic1, *Printmosaic1, *SaveMaskBtn, *OpenMaskBtn, *Exit1;
  TMenuItem *Library1, *UseLibBtn, *LibryBtn, *Singlepict1, *MenuDataIntegrity;
  TMenuItem *View1, *Colourtuning1, *Smart1, *Librarymgt1;
  TMenuItem *Projects1, *OpenProject1, *SaveProject1, *Resettodefault1;
  TMenuItem *Folders1, *Opensavefolder1, *Openprojectfolder1, *Openmaskfolder1, *Opensourcefolder1;
  TMenuItem *Tools1, *Aboutus1, *Manual1, *SettingBtn, *Legacyhelp1, *UpdateBtn, *XMLBtn;
  TMenuItem* MainHelpBtn;  // the "?" menu

  // ---- Pages ----
  TPageControl* PageControl1;
  TTabSheet *TabPreproc, *TabResult, *TabColour, *TabLib, *TabMask, *TabControls, *TabLog;
  TPageControl* PageControl2;
  TTabSheet *TabQuality, *TabMasks, *TabPattern, *TabSpecial, *TabSmart, *TabSettings, *TabMulti,
      *TabTrans, *TabXML, *TabOpenLib;

  // ---- Panels (the control panels dock into the tool window) ----
  TPanel *Panel4, *Panel5, *Panel7, *Panel8, *Panel9, *Panel12, *Panel14, *Panel19;
  TPanel *EditPanel, *DensMaskPanel, *LibMgtPanel, *LibSelectPanel;
  TPanel *QualityPanel, *MaskPanel, *PatternPanel, *SpecialPanel, *SmartPanel, *MultiPanel,
      *TransPanel, *SettingPanel, *XMLPanel, *FinePanel, *OpenLibPanel;

  // ---- Group boxes ----
  TGroupBox *QualSizeGroup, *LibMatchGroup, *MasksGroup, *PatternGroup, *RandomGroup,
      *CircularsGroup, *AdvancedGroup, *DensityGroup, *SmartGroup, *QualityGroup, *SuperGroup,
      *GeneralGroup, *TranspGroup, *XMLGroup, *FineGroup, *OpenLibGroup;
  TGroupBox *FinetuneGroup, *TextureGroup, *LibResizeGroup, *NewLibGroup, *FolderGroup,
      *ExplorerGroup, *LibraryGroup, *BotGroup, *LeftGroup, *RightGroup;

  // ---- Command buttons ----
  TButton *StartBtn, *QualityBtn, *MaskBtn, *PatternBtn, *SpecialBtn, *SmartBtn, *TransBtn,
      *MultiBtn, *SuperBtn, *WarnImg, *WarningBtn;
  TButton *ResetPreBtn, *ReplaceAllBtn, *ReplaceOneBtn, *ResetEditBtn;
  TButton *ZoomBtn0, *ZoomBtn1, *ZoomBtn2, *EditBtn;
  TButton *HideSelectBtn, *RemoveFileBtn, *AnaDirBtn, *AddLibBtn, *ShowSelectBtn, *QuickBtn,
      *MergeLibBtn;
  TButton *MaskEraseBtn, *MaskFillBtn, *MaskPenBtn, *MaskRestartBtn, *MaskUndoBtn;
  TButton *LuckyBtn, *AdaptiveBtn, *MultiOKBtn, *RandTransBtn;
  TButton *ReadXMLBtn, *RandomizeBtn, *RandTopBtn, *SensBtn, *FineApplyBtn, *FineCancelBtn;
  TButton *CancelLibBtn, *DeleteLibBtn, *StressBtn;
  TButton *EditHelpBtn, *TabHelpBtn;

  // ---- Scroll bars and spin edits ----
  TScrollBar *BrgtBar, *CntrBar, *SatnBar;                     // Panel12
  TScrollBar* ZoomBar;                                          // Panel5
  TScrollBar *ColBar, *PreBlurBar, *BlendBar, *BlurBar;         // FinetuneGroup
  TScrollBar *TransBar3, *TextZoomBar, *ZoomBar3;
  TScrollBar *LibResizeBar, *LibRatioBar;                       // LibResizeGroup
  TScrollBar* PenWidthBar;                                      // DensMaskPanel
  TScrollBar *AmountBar, *CellsizeBar, *DistBar, *QBar, *MultBar, *FlipBar;  // QualSizeGroup
  TScrollBar *AngBar3, *AngBar2, *AngBar1;                      // MasksGroup
  TScrollBar *ShapeBar, *ShiftBar;                              // PatternGroup
  TScrollBar *DensityBar, *RandomBar;                           // RandomGroup
  TSpinEdit* GridThickSpin;
  TScrollBar *CircAmountBar, *CircBalanceBar, *CircAngleBar, *CircDensityBar;  // CircularsGroup
  TScrollBar *MosBar, *ShadeSizeBar, *ShadeDepthBar;            // AdvancedGroup
  TScrollBar *NestBar2, *FuzzyBar;                              // DensityGroup
  TScrollBar *AccuBar, *NestBar;                                // SmartGroup
  TSpinEdit* GridThck2;
  TSpinEdit* JPGQSpin;                                          // QualityGroup
  TScrollBar* SuperSizeBar;                                     // SuperGroup
  TSpinEdit* DPISpin;                                           // GeneralGroup
  TScrollBar *LumBar, *FthrBar, *HueBar, *SatBar, *TolBar;      // TranspGroup
  TSpinEdit *ThresholdEdit, *TopXEdit;                          // XMLGroup
  TSpinEdit *FineH, *FineV;                                     // FineGroup

  // ---- Check boxes, radio buttons, switches ----
  TCheckBox *CBBlend, *CBColorize, *CBUseLum, *CBTexture, *CBJustAddTexture, *CBLibResize,
      *CBBackCol, *CBAlsoRotate, *CBOverlay, *CBMask, *CBRotMask, *CBResizeMask, *CBAltMaskRot;
  TRadioButton *CBQuartRot, *CBHalfRot;
  TCheckBox* CBMultiMask;
  TRadioButton *RBSpiral, *RBCircle, *RBRectangular, *RBHexagons, *RBDiamonds;
  TCheckBox *CBRandom, *CBRandSeq, *CBShowGrid, *CBAntiAlias;
  TToggleSwitch *SWVantrell, *SWSingleCell;
  TCheckBox* CBAutoTune;
  TToggleSwitch* SWShade;
  TCheckBox* CBAutoLum;
  TToggleSwitch* SWSmartMask;
  TCheckBox *CBRedraw, *CBSmartGrid;
  TToggleSwitch* SWSmart;
  TCheckBox* CBLowRes;
  TRadioButton *RBAnsi, *RBMetric;
  TToggleSwitch *SWAutoUpdate, *SWSaveStone, *SWSaveRaw, *SWStartImg, *SWHighDPI;
  TCheckBox *CBM24Bit, *CBM32Bit, *CBSwap, *CBGray, *CBChroma, *CBSelected;
  TCheckBox *UseXMLBox, *CBFreqBox, *CBFreqCSV, *CBShowFreq, *CBSaveSuperBlend, *CBStopAfterXML,
      *CBQuickEdit;
  TCheckBox* CBVerifyLib;
  TToggleSwitch* SWExitSave;

  // ---- Combo boxes, lists, edits ----
  TComboBox *TxtCombo, *FileTypesCombo, *LibOneCombo, *LibTwoCombo, *MethodCombo, *PaperSizeCombo,
      *MskCombo, *ResizeQCombo, *StyleCombo, *LanguageCombo, *OpenLibCombo;
  TListBox *FileListBox, *FileListView, *LibTreeView;
  TEdit* NewLibEdit;

  // ---- Status bar, timer, log, swatches ----
  TStatusBar* StatusBar;  // panels 0..6
  TTimer* SecTimer;       // one second
  TMemo* LogBook;
  TShape *BackShape, *GridShape, *GridShpe2, *ChromaKey, *SrcPatch, *LibPatch;

  // ---- Picture views ----
  TImageView *PreViewer, *Viewer32, *ViewL32, *ViewR32, *ViewB32;
  TImageView *ImgSrc32, *ImgLib32, *LibPrev32, *ImgGray32, *ImgSource32;
  TImageView *ShadeView, *SingleView, *MaskImg32, *DensMask;
  TImageView *LibPic32, *LibPreview;
  TThumbnailView *LeftView, *RightView;  // the available and the chosen masks
  TThumbnailView *LibImgFiles;           // pictures chosen for a new library
  TThumbnailView *LibBrowser;            // the folder's pictures
  TImageView *ChromaImg, *TextureImg, *ShapeImg;
  TImageView *HueSat32, *SatLum32;        // the chroma-key colour ranges
  TImageView *EditPosImg, *OldImage, *NewImage, *EditImage;
  TGauge *LibCountBar, *LibBar;

  // ---- Labels ----
  TLabel *ZoomLbl, *PaperLbl, *TileLbl, *MosSizeLbl, *MosNumberLbl, *MinDivLbl, *RenderLbl;
  TLabel* SuperInfo;  // the super-mosaic indicator: shown while a super mosaic is set up
  TLabel *BrightLbl, *ContrastLbl, *SaturationLbl;
  TLabel *AmountLbl, *AmountRLbl, *CellsizeLbl, *DistLbl, *QLbl, *FlipLbl;
  TLabel *AngLbl1, *AngLbl2, *AngLbl3, *ShapeLbl, *RandomLbl, *AccuLbl, *FuzzyLbl, *NestLbl,
      *NestLbl2, *PenLbl, *TxtSizeLbl, *TxtTransLbl;
  TLabel *ChromaLbl1, *ChromaLbl2, *ChromaLbl3, *ChromaLbl4, *ChromaLbl5;
  TLabel *AvailBmpLbl, *LibMinLbl, *LibMaxLbl, *LibMinLbl2, *LibMaxLbl2, *LibResizeLbl;
  TLabel *DensLbl, *HighLbl, *LangLbl, *PrintDPILbl, *RandLbl, *RawDataLbl, *ResizeQLbl, *SaveLbl,
      *ShadeLbl, *SingleLbl, *SmartLbl, *SpecLbl1, *StoneLbl, *StyleLbl, *UpdateLbl;
  TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label10,
      *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18, *Label20, *Label22,
      *Label23, *Label24, *Label25, *Label26, *Label27, *Label28, *Label29, *Label30, *Label31,
      *Label32, *Label33, *Label34, *Label35, *Label36, *Label37, *Label40, *Label41, *Label42,
      *Label43, *Label44, *Label45, *Label46, *Label47, *Label48, *Label51, *Label55, *Label56,
      *Label67, *Label83, *Label84, *Label87, *Label89, *Label92, *Label96;
};

// The running main window (nullptr until a main window is made).
extern TMainFormBase* Form1;

namespace MainFormBase {
// No running main window (the pointer only; the window belongs to whoever made it).
void ResetState();
}  // namespace MainFormBase
