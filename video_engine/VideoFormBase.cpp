#include "video_engine/VideoFormBase.h"

#include <algorithm>
#include <initializer_list>

TVideoFormBase* VideoForm1 = nullptr;

namespace VideoFormBase {
void ResetState() { VideoForm1 = nullptr; }
}  // namespace VideoFormBase

void InstallVideoForm(TVideoFormBase* form) {
  VideoForm1 = form;
  Form1 = form;
}

namespace {

// The page that is never shown in the video window: shared controls that this program has no use
// for are parked on it, so they keep their values for shared code but take no room.
constexpr const char* kParking = "TabControls";

const std::vector<std::string> kPhotoOnly = {
    // Docking panels and buttons of the photo program's tool window.
    "MaskBtn", "SpecialBtn", "TransBtn", "MultiBtn", "SuperBtn", "WarnImg", "StressBtn", "LuckyBtn",
    "SingleView", "PaperLbl", "TileLbl", "SuperInfo",
    // Quality group: tile size, paper size.
    "Label51", "MultBar", "PaperSizeCombo",
    // Pattern page: the circular layouts, the random tile grid, the row shift.
    "RBSpiral", "RBCircle", "RBRectangular", "RBHexagons", "RBDiamonds", "ShiftBar", "RandomGroup",
    "CircularsGroup",
    // Colour page: texture.
    "TextureGroup", "ImgGray32",
    // Preferences: printing and the photo program's save switches.
    "PrintDPILbl", "DPISpin", "SWSaveStone", "SWSaveRaw", "StoneLbl", "RawDataLbl", "SuperGroup",
    // Pre-process page: the photo program's brightness bar (BrightBar here).
    "BrgtBar",
};

}  // namespace

const std::vector<std::string>& TVideoFormBase::PhotoOnlyControls() { return kPhotoOnly; }

TVideoFormBase::TVideoFormBase() : TMainFormBase("Form1") {
  SetCaption("Vantrell Video");

  auto on = [](auto* c, const char* parent) {
    c->ParentName = parent;
    return c;
  };
  auto captioned = [](auto* c, const char* parent, const char* caption) {
    c->ParentName = parent;
    c->SetCaption(caption);
    return c;
  };
  auto bar = [&](const char* n, const char* parent, int32_t mn, int32_t mx, int32_t pos) {
    return on(Make<TScrollBar>(n, mn, mx, pos), parent);
  };
  auto spin = [&](const char* n, const char* parent, int32_t mn, int32_t mx, int32_t v) {
    return on(Make<TSpinEdit>(n, mn, mx, v), parent);
  };
  auto check = [&](const char* n, const char* parent, const char* caption, bool checked) {
    return on(Make<TCheckBox>(n, caption, checked), parent);
  };
  auto radio = [&](const char* n, const char* parent, const char* caption, bool checked,
                   const char* group) { return on(Make<TRadioButton>(n, caption, checked, group), parent); };
  auto toggle = [&](const char* n, const char* parent, bool state) {
    return on(Make<TToggleSwitch>(n, state), parent);
  };
  auto combo = [&](const char* n, const char* parent, std::vector<std::string> items, int32_t index) {
    return on(Make<TComboBox>(n, std::move(items), index), parent);
  };
  auto button = [&](const char* n, const char* parent, const char* caption) {
    return captioned(Make<TButton>(n), parent, caption);
  };
  auto panel = [&](const char* n, const char* parent, const char* caption) {
    return captioned(Make<TPanel>(n), parent, caption);
  };
  auto label = [&](const char* n, const char* parent, const char* caption) {
    return captioned(Make<TLabel>(n), parent, caption);
  };
  auto view = [&](const char* n, const char* parent) { return on(Make<TImageView>(n), parent); };
  auto page = [&](TPageControl* pc, const char* n, const char* caption) {
    auto* t = captioned(Make<TTabSheet>(n), pc->Name.c_str(), caption);
    pc->Pages.push_back(t);
    return t;
  };
  auto menu = [&](TMenuItem* owner, const char* n, const char* caption) {
    auto* m = captioned(Make<TMenuItem>(n), owner->Name.c_str(), caption);
    owner->Items.push_back(m);
    return m;
  };
  // Takes a shared menu item out of its menu: it stays a member but shows nowhere.
  auto unlist = [](TMenuItem* owner, TMenuItem* item) {
    owner->Items.erase(std::remove(owner->Items.begin(), owner->Items.end(), item), owner->Items.end());
    item->ParentName = kParking;
  };

  // ---- Menu ----
  unlist(File1, Printmosaic1);
  unlist(File1, OpenMaskBtn);
  unlist(Library1, Singlepict1);
  unlist(Library1, UseLibBtn);
  LibryBtn->SetCaption("New");
  LibInfoBtn = menu(Library1, "LibInfoBtn", "Open and info");
  // Library: "Open and info", "New", "Check library integrity".
  Library1->Items = {LibInfoBtn, LibryBtn, MenuDataIntegrity};
  Openmoviepath1 = menu(Projects1, "Openmoviepath1", "Open movie path");  // the .pth files go under it
  Savepath1 = menu(Projects1, "Savepath1", "Save movie path");
  Projects1->Items = {OpenProject1, SaveProject1, Openmoviepath1, Savepath1, Resettodefault1};
  View1->SetCaption("Windows");
  unlist(View1, Smart1);
  unlist(View1, Librarymgt1);
  Library2 = menu(View1, "Library2", "Library");
  Smartmask1 = menu(View1, "Smartmask1", "Smart mask");
  Movie1 = menu(View1, "Movie1", "Movie creation");
  View1->Items = {Library2, Colourtuning1, Smartmask1, Movie1};
  unlist(Folders1, Openmaskfolder1);
  unlist(Tools1, SettingBtn);
  unlist(Tools1, XMLBtn);
  PrefBtn = menu(Tools1, "PrefBtn", "Preferences");
  Legacyhelp1->SetCaption("Online help (Legacy)");
  Tools1->Items = {Manual1, Aboutus1, PrefBtn, UpdateBtn, Legacyhelp1};
  MainHelpBtn->SetCaption(" ? ");

  // ---- Pages ----
  TabPlayer = page(PageControl1, "TabPlayer", "  Player ");
  TabMovie = page(PageControl1, "TabMovie", "  Movie creation  ");
  PageControl1->Pages = {TabPreproc, TabResult, TabColour, TabControls, TabLib,
                         TabPlayer, TabMask, TabMovie, TabLog};
  TabAnimate = page(PageControl2, "TabAnimate", "  Animation  ");
  TabPref = page(PageControl2, "TabPref", " Preferences ");
  TabMovOpt = page(PageControl2, "TabMovOpt", " Movie options ");
  TabQuality->SetCaption(" Quality ");
  TabPattern->SetCaption(" Pattern ");
  TabSmart->SetCaption("  Smart  ");
  TabOpenLib->SetCaption(" Open and Info ");
  // The photo program's own pages stay on the hidden page control, parked.
  for (TTabSheet* t : {TabMasks, TabSpecial, TabSettings, TabMulti, TabTrans, TabXML}) {
    PageControl2->Pages.erase(std::remove(PageControl2->Pages.begin(), PageControl2->Pages.end(), t),
                              PageControl2->Pages.end());
    t->ParentName = kParking;
  }
  PageControl2->Pages = {TabQuality, TabPattern, TabAnimate, TabSmart, TabPref, TabOpenLib, TabMovOpt};

  // ---- Docking panels and groups ----
  AnimatePanel = panel("AnimatePanel", "TabAnimate", "Animation");
  PrefPanel = panel("PrefPanel", "TabPref", "Preferences");
  LibInfoPanel = panel("LibInfoPanel", "TabOpenLib", "Open and info");
  MoviePanel = panel("MoviePanel", "TabMovOpt", "Movie options");
  OpenLibPanel->ParentName = kParking;
  OpenLibGroup->ParentName = "LibInfoPanel";
  VantrellGroup = panel("VantrellGroup", "PatternPanel", "Vantrell");
  VidOutGroup = panel("VidOutGroup", "AnimatePanel", "Video output size");
  VideoSizeGroup = panel("VideoSizeGroup", "AnimatePanel", " Video size and duration");
  VideoDynamicsGroup = panel("VideoDynamicsGroup", "AnimatePanel", " Tile dynamics");
  QualityGroup->ParentName = "PrefPanel";
  QualityGroup->SetCaption(" Quality settings");
  EncoderGroup = panel("EncoderGroup", "PrefPanel", "Video encoder");
  GeneralGroup->ParentName = "PrefPanel";
  GeneralGroup->SetCaption(" General settings");
  VideoOutputGroup = panel("VideoOutputGroup", "MoviePanel", " Mosaic video output options");
  MovOutGroup = panel("MovOutGroup", "MoviePanel", "Video output size");
  FrameMgtGroup = panel("FrameMgtGroup", "MoviePanel", "Frame management");
  FPSPanel = panel("FPSPanel", "VidOutGroup", "");
  ModePanel = panel("ModePanel", "VidOutGroup", "");
  AnimStartPanel = panel("AnimStartPanel", "Panel9", "");
  Panel6 = panel("Panel6", "Panel7", "");
  SWExitSave->ParentName = "Panel6";
  VideoGroup = panel("VideoGroup", "TabMovie", "Movie");
  ButtonsPanel = panel("ButtonsPanel", "TabMovie", "");
  VidBasePanel = panel("VidBasePanel", "TabMovie", "");
  VideoPanel = panel("VideoPanel", "VidBasePanel", "");
  ControlPanel = panel("ControlPanel", "TabMovie", "");
  PlayCtrlPanel = panel("PlayCtrlPanel", "TabPlayer", "");
  TestPanel = panel("TestPanel", "TabPlayer", "");
  for (const std::string& name : kPhotoOnly) FindControl(name)->ParentName = kParking;
  MosBar->ParentName = "VantrellGroup";
  SWVantrell->ParentName = "VantrellGroup";

  // ---- Command buttons ----
  StartBtn->SetCaption("Create mosaic");
  AnimationBtn = button("AnimationBtn", "AnimStartPanel", "Create animation");
  CancelLibBtn->SetCaption("Close");
  QualityBtn->SetCaption("Size");
  PatternBtn->SetCaption("Pattern");
  AnimateBtn = button("AnimateBtn", "Panel7", "Animation");
  SmartBtn->SetCaption("Smart");
  FilmBtn = button("FilmBtn", "Panel7", "Movie");
  WarningBtn->SetCaption("Warning: ");
  OpenVideoBtn = button("OpenVideoBtn", "VideoGroup", "Open");
  PlayBtn = button("PlayBtn", "ButtonsPanel", "Play");
  PauseBtn = button("PauseBtn", "ButtonsPanel", "Pause");
  StopBtn = button("StopBtn", "ButtonsPanel", "Stop");
  SimBtn = button("SimBtn", "ButtonsPanel", "Simulate movie");
  MovieBtn = button("MovieBtn", "ButtonsPanel", "Create movie");
  AddFrameBtn = button("AddFrameBtn", "ControlPanel", "Add");
  DelFrameBtn = button("DelFrameBtn", "ControlPanel", "Delete");
  WasteBtn = button("WasteBtn", "ControlPanel", "Clear");
  PlayBtn2 = button("PlayBtn2", "PlayCtrlPanel", "Play");
  PauseBtn2 = button("PauseBtn2", "PlayCtrlPanel", "Pause");
  StopBtn2 = button("StopBtn2", "PlayCtrlPanel", "Stop");
  MuteImg = button("MuteImg", "PlayCtrlPanel", "Sound");
  ShowFilesBtn = button("ShowFilesBtn", "LibSelectPanel", "Show files");

  // ---- Value controls: range and value at creation ----
  BrightBar = bar("BrightBar", "Panel12", -50, 50, 0);
  BrightBar->SetCaption("Brightness");
  FlipBar->SetParams(4, 0, 100);  // mirrors more often than the photo program's 0..20 from 0
  // A frame size outside 16..8192 cannot be encoded; the edits start at their smallest value.
  ManX = spin("ManX", "FPSPanel", 16, 8192, 16);
  ManY = spin("ManY", "FPSPanel", 16, 8192, 16);
  Label100 = label("Label100", "VideoSizeGroup", "");
  VidBar = bar("VidBar", "VideoSizeGroup", 3, 60, 5);
  ExplSizeLbl = label("ExplSizeLbl", "VideoSizeGroup", "");
  VidExplBar = bar("VidExplBar", "VideoSizeGroup", 5, 29, 14);
  OutLen = spin("OutLen", "VideoSizeGroup", 0, 5, 0);
  InLen = spin("InLen", "VideoSizeGroup", 0, 5, 0);
  SizeVarBar = bar("SizeVarBar", "VideoDynamicsGroup", 0, 30, 2);
  RotVarBar = bar("RotVarBar", "VideoDynamicsGroup", 3, 72, 9);
  CyclesLbl = label("CyclesLbl", "VideoDynamicsGroup", "Cycles");
  CycleEdit = spin("CycleEdit", "VideoDynamicsGroup", 1, 6, 2);
  FrameLbl = label("FrameLbl", "VideoOutputGroup", "");
  MovieCountBar = bar("MovieCountBar", "VideoOutputGroup", 1, 100, 100);
  FirstFrameBar = bar("FirstFrameBar", "VideoOutputGroup", 1, 50, 1);
  SensBar = bar("SensBar", "VideoOutputGroup", 0, 50, 30);
  IntvLbl = label("IntvLbl", "VideoOutputGroup", "");
  IntervalBar = bar("IntervalBar", "VideoOutputGroup", 10, 250, 24);
  TestBar = bar("TestBar", "TestPanel", 0, 100, 0);
  VideoBar = bar("VideoBar", "PlayCtrlPanel", 0, 100, 0);

  // ---- Switches, check boxes and radio buttons ----
  CBBlendToOrig = check("CBBlendToOrig", "FinetuneGroup", "Dynamically blend to original", false);
  RBQuick = radio("RBQuick", "ModePanel", "Quick view", true, "AnimationMode");
  RBProduction = radio("RBProduction", "ModePanel", "Production", false, "AnimationMode");
  SWTestRun = toggle("SWTestRun", "ModePanel", false);
  RBAsOriginal = radio("RBAsOriginal", "FPSPanel", "As original", true, "FrameSize");
  RBManSize = radio("RBManSize", "FPSPanel", "Manual", false, "FrameSize");
  RBPreset = radio("RBPreset", "FPSPanel", "Preset", false, "FrameSize");
  CBLeadIn = check("CBLeadIn", "VideoSizeGroup", "Lead in", true);
  CBLeadOut = check("CBLeadOut", "VideoSizeGroup", "Lead out", true);
  CBCyclic = check("CBCyclic", "VideoSizeGroup", "Cyclic animation", false);
  CBVidRot = check("CBVidRot", "VideoDynamicsGroup", "Rotation", false);
  CBVidSize = check("CBVidSize", "VideoDynamicsGroup", "Size", false);
  CBSyncSize = check("CBSyncSize", "VideoDynamicsGroup", "Synchronize", true);
  CBImplode = check("CBImplode", "VideoDynamicsGroup", "Implode", true);
  SWKeep = toggle("SWKeep", "EncoderGroup", false);
  SWAutoOpen = toggle("SWAutoOpen", "EncoderGroup", false);
  CBForce = check("CBForce", "VideoOutputGroup", "Force constant path speed", true);
  CBSmooth = check("CBSmooth", "VideoOutputGroup", "Smooth the movie path", true);
  CBWire = check("CBWire", "FrameMgtGroup", "Add wire pattern", false);
  CBBorder = check("CBBorder", "FrameMgtGroup", "Add frame border", false);
  CBSaveFrames = check("CBSaveFrames", "FrameMgtGroup", "Also save each frame on disk", false);

  // ---- Combo boxes, edits, grid ----
  FPSLbl = label("FPSLbl", "FPSPanel", "FPS");
  FPSMovie = combo("FPSMovie", "FPSPanel", {"24", "25", "29.97", "30", "60"}, 4);
  VideoTypeCombo = combo("VideoTypeCombo", "FPSPanel", {"4:3", "16:9", "16:10", "HD"}, 1);
  VideoSizesCombo = combo("VideoSizesCombo", "FPSPanel", {}, -1);
  VidSizLbl = label("VidSizLbl", "FPSPanel", "");
  PathBox = combo("PathBox", "VideoDynamicsGroup",
                  {"Linear", "Spiral", "Wave", "Curve", "Big Bang", "Rain", "None", "Vibrate "}, 4);
  CodecLbl = label("CodecLbl", "EncoderGroup", "Codec");
  CodecCombo = combo("CodecCombo", "EncoderGroup",
                     {"MPEG-4 AVC part 10 (H264) RGB", "MPEG-4 Video (XVID) Planar 4:2:0 YUV",
                      "Apple ProRes (AP4H) Planar 4:4:4 YUV", "Flash Screen Video (FSV1) RGB24"},
                     0);
  RateLbl = label("RateLbl", "EncoderGroup", "Bit rate");
  BitCombo = combo("BitCombo", "EncoderGroup",
                   {"auto", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000",
                    "5500", "6000"},
                   -1);
  ShowTypeCombo = combo("ShowTypeCombo", "ButtonsPanel", {"Original video", "Path design", "Simulation"}, 0);
  VideoEdit = on(Make<TEdit>("VideoEdit"), "VideoGroup");
  HidMemo = on(Make<TMemo>("HidMemo"), kParking);
  HidMemo->SetVisible(false);
  PathGrid = on(Make<TStringGrid>("PathGrid", 6, 11), "ControlPanel");
  PathGrid->DefaultColWidth = 36;
  PathGrid->DefaultRowHeight = 20;
  PathGrid->FitColumnsToWidth = true;  // the remarks column is read whole beside the path picture

  // ---- Views, gauges and labels of the movie and player pages ----
  PathImg = view("PathImg", "VidBasePanel");
  Movie32 = view("Movie32", "VidBasePanel");
  Movie32->SetVisible(false);
  VideoPlayer = view("VideoPlayer", "TabPlayer");
  TestView = on(Make<TThumbnailView>("TestView"), "TestPanel");
  MovieGauge = on(Make<TGauge>("MovieGauge"), "VideoGroup");
  LoadLbl = label("LoadLbl", "VideoGroup", "You first need to open a valid video file");
  TimingLbl = label("TimingLbl", "VideoGroup", "");
  DurLbl = label("DurLbl", "VideoGroup", "");
  FollowLbl = label("FollowLbl", "VideoGroup", "");
  VidTimeLbl = label("VidTimeLbl", "PlayCtrlPanel", "");
  VideoSizeLbl = label("VideoSizeLbl", "Panel7", "");
  ShapeSizLbl = label("ShapeSizLbl", "PatternGroup", "");
  Label38 = label("Label38", "VideoOutputGroup", "");
  Label39 = label("Label39", "VideoOutputGroup", "");
  Label70 = label("Label70", "VideoSizeGroup", "");
  Label73 = label("Label73", "VideoSizeGroup", "");
  Label74 = label("Label74", "VideoDynamicsGroup", "");
  Label77 = label("Label77", "VideoDynamicsGroup", "");
  Label78 = label("Label78", "VideoDynamicsGroup", "");
  Label80 = label("Label80", "MovOutGroup", "");
  Label81 = label("Label81", "MovOutGroup", "");
  Label155 = label("Label155", "FrameMgtGroup", "");

  // ---- Labels of the shared base: each beside what it names in this window ----
  struct Move {
    TControl* label;
    const char* parent;
  };
  for (const Move& m : {
           Move{Label2, "ModePanel"},          // "Only create a test run": SWTestRun
           Move{Label13, "EncoderGroup"},      // "Open folder after movie creation": SWAutoOpen
           Move{Label10, "ButtonsPanel"},      // "Type of output": ShowTypeCombo
           Move{Label16, "GeneralGroup"},      // "Start with last used image": SWStartImg
           Move{SpecLbl1, "VantrellGroup"},    // "Apply the Vantrell tool": SWVantrell
           Move{MosSizeLbl, "VantrellGroup"},  // the size of the pieces cut from the source
           Move{MosNumberLbl, "VantrellGroup"},
           Move{SaveLbl, "Panel6"},            // "Save settings at exit": SWExitSave
           Move{Label3, "EditPanel"},          // "Tile Editor", and "Old" and "New" over its two tiles
           Move{Label31, "EditPanel"},
           Move{Label32, "EditPanel"},
           Move{Label38, "OpenLibGroup"},      // "Available bitmaps": Label41
           Move{Label39, "OpenLibGroup"},      // "Smallest image": LibMinLbl2
           Move{Label84, "OpenLibGroup"},      // "Largest image": LibMaxLbl2
           Move{Label70, "VideoOutputGroup"},  // the sensitivity, frame count and first frame
           Move{Label80, "VideoOutputGroup"},
           Move{Label81, "VideoOutputGroup"},
           Move{Label73, "VideoGroup"},        // the opened movie's frames and frame size
           Move{Label74, "VideoGroup"},
           Move{Label77, "VideoGroup"},
           Move{Label78, "VideoGroup"},
           Move{Label23, "NewLibGroup"},       // "First library", "Second library", "New library name"
           Move{Label27, "NewLibGroup"},
           Move{Label34, "NewLibGroup"},
       })
    m.label->ParentName = m.parent;
  // The tile file's name shows only while Shift is held over the result.
  Label87->SetVisible(false);
  // The library-match group holds nothing here: no empty frame in the size panel.
  LibMatchGroup->SetVisible(false);
  // Labels that name nothing this window shows.
  for (TControl* c : std::initializer_list<TControl*>{Label1, Label4, Label14, Label35, Label36,
                                                      Label47, Label83, Label96, FrameLbl, Panel4, QuickBtn,
                                                      CellsizeBar})
    c->ParentName = kParking;
}
