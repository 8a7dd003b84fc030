// The video program's main window as a parameter store. TVideoFormBase carries every shared control
// of TMainFormBase (so foundation code reads them through `Form1` as in the photo program) and adds
// the video-only controls, pages and menu items. The video engine reads them through `VideoForm1`;
// the window class of the video program derives from it and makes the widgets.
//
// The constructor only builds the control models (names, kinds, ranges, start values, captions as
// created); it binds no handlers and reads no files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MainFormBase.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

class TVideoFormBase : public TMainFormBase {
 public:
  TVideoFormBase();
  ~TVideoFormBase() override = default;

  // ---- State of the video main window ----
  bool SoundMuted = true;               // player sound muted
  bool WireFrameOn = false, CameraBorderOn = false;  // camera-path preview choices
  bool SizeChangedSinceMosaic = false;  // output size or cell shape changed after the last mosaic
  bool SmartGridActive = false;         // the adaptive grid is switched on
  bool AnimationMode = false;           // the frame callback renders the tile animation
  bool PathDragging = false;            // a click on PathImg adds a key point
  int32_t vidw = 0, vidh = 0;           // output video size
  TDateTime RunStartTime = 0;           // start of the last run (0: none yet)
  uint32_t StyleTextColour = 0x000000;  // window colour of the active style's button text
  std::string ProgramTitle = "Vantrell Video";
  // The picture and movie open dialogs; the settings point them at the Pictures folder.
  TFileDialogRequest OpenSourceDlg, OpenVideoDlg;

  // ---- Menu items of the video program (the shared ones are in TMainFormBase) ----
  TMenuItem *LibInfoBtn;                            // Library > Open and info
  TMenuItem *Openmoviepath1, *Savepath1;            // Projects > Open movie path / Save movie path
  TMenuItem *Library2, *Smartmask1, *Movie1;        // Windows > Library / Smart mask / Movie creation
  TMenuItem* PrefBtn;                               // Tools > Preferences

  // ---- Pages ----
  TTabSheet *TabPlayer, *TabMovie;                                // PageControl1
  TTabSheet *TabAnimate, *TabPref, *TabMovOpt;                    // PageControl2

  // ---- Panels and groups ----
  TPanel *AnimatePanel, *PrefPanel, *LibInfoPanel, *MoviePanel;   // docked into the tool window
  TGroupBox *VantrellGroup, *VidOutGroup, *VideoSizeGroup, *VideoDynamicsGroup, *EncoderGroup,
      *VideoOutputGroup, *MovOutGroup, *FrameMgtGroup, *VideoGroup;
  TPanel *FPSPanel, *ModePanel, *ButtonsPanel, *PlayCtrlPanel, *TestPanel, *Panel6;
  TPanel *AnimStartPanel, *VidBasePanel, *VideoPanel, *ControlPanel;

  // ---- Command buttons ----
  TButton *AnimationBtn, *MovieBtn, *SimBtn;
  TButton *OpenVideoBtn, *PlayBtn, *PauseBtn, *StopBtn;
  TButton *PlayBtn2, *PauseBtn2, *StopBtn2, *MuteImg;
  TButton *AddFrameBtn, *DelFrameBtn, *WasteBtn;
  TButton *AnimateBtn, *FilmBtn, *ShowFilesBtn;

  // ---- Scroll bars, track bar and spin edits ----
  TScrollBar* BrightBar;                                          // Panel12
  TSpinEdit *ManX, *ManY;                                         // FPSPanel: 16..8192
  TScrollBar *VidBar, *VidExplBar;                                // VideoSizeGroup
  TSpinEdit *OutLen, *InLen;                                      // VideoSizeGroup
  TScrollBar *SizeVarBar, *RotVarBar;                             // VideoDynamicsGroup
  TSpinEdit* CycleEdit;                                           // VideoDynamicsGroup
  TScrollBar *MovieCountBar, *FirstFrameBar, *SensBar, *IntervalBar;  // VideoOutputGroup
  TScrollBar* TestBar;                                            // TestPanel
  TTrackBar* VideoBar;                                            // PlayCtrlPanel

  // ---- Check boxes, radio buttons, switches ----
  TCheckBox* CBBlendToOrig;
  TRadioButton *RBQuick, *RBProduction;
  TToggleSwitch* SWTestRun;
  TRadioButton *RBAsOriginal, *RBManSize, *RBPreset;
  TCheckBox *CBLeadIn, *CBLeadOut, *CBCyclic;
  TCheckBox *CBVidRot, *CBVidSize, *CBSyncSize, *CBImplode;
  TToggleSwitch *SWKeep, *SWAutoOpen;
  TCheckBox *CBForce, *CBSmooth, *CBWire, *CBBorder, *CBSaveFrames;

  // ---- Combo boxes, edits, grid ----
  TComboBox *FPSMovie, *VideoSizesCombo, *VideoTypeCombo, *PathBox, *CodecCombo, *BitCombo,
      *ShowTypeCombo;
  TEdit* VideoEdit;       // the opened movie's file name
  TMemo* HidMemo;         // hidden scratch memo
  TStringGrid* PathGrid;  // the camera path's key points

  // ---- Views and gauges ----
  TImageView *PathImg, *Movie32, *VideoPlayer;
  TThumbnailView* TestView;  // the test run's frames
  TGauge* MovieGauge;        // position in the opened movie

  // ---- Labels ----
  TLabel *Label100, *ExplSizeLbl, *VideoSizeLbl, *CodecLbl, *CyclesLbl, *DurLbl, *FPSLbl,
      *FollowLbl, *FrameLbl, *IntvLbl, *LoadLbl, *RateLbl, *ShapeSizLbl, *TimingLbl, *VidSizLbl,
      *VidTimeLbl;
  TLabel *Label38, *Label39, *Label70, *Label73, *Label74, *Label77, *Label78, *Label80, *Label81,
      *Label155;

  // ---- Controls of the shared base that the video window does not show ----
  // They stay members (shared code may name them) but sit on no page, menu or panel of this window.
  static const std::vector<std::string>& PhotoOnlyControls();
};

// The running video main window (nullptr until one is made). While it exists, Form1 points to the
// same object.
extern TVideoFormBase* VideoForm1;

namespace VideoFormBase {
// No running video window (the pointer only; Form1 is the foundation's to clear).
void ResetState();
}  // namespace VideoFormBase

// Makes form the running main window for both the shared code (Form1) and the video engine
// (VideoForm1); nullptr clears both.
void InstallVideoForm(TVideoFormBase* form);
