#include "video/MainProgram.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QSizePolicy>
#include <QWidget>

#include <exception>
#include <stdexcept>
#include <utility>

#include "engines/Engine.h"
#include "foundation/ControlForm.h"
#include "foundation/FileLists.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/PrintOptions.h"
#include "foundation/ProgramStart.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/UpdateForm.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"
#include "video/AudioOutput.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/MainProgram_Path.h"
#include "video_engine/Video.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/PathEditor.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoCellEditor.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/VideoPanels.h"
#include "video_engine/VideoSmartGrid.h"
#include "video_engine/VideoSupport.h"
#include "video_engine/uMatTypes.h"

namespace {

using Support::AddLogLine;

// Design client sizes (96 dots per inch) of the control panels, by DockedPanel number.
constexpr int32_t kPanelDesignSize[TForm1::DockablePanelCount][2] = {
    {380, 350}, {380, 330}, {420, 420}, {400, 330}, {400, 420}, {400, 300}, {420, 400}};

// The 1-based place of a menu item among its menu's items, 0 when the sender is none of them.
int32_t ItemNumber(const TForm& form, TObject* sender, TMenuItem** item) {
  *item = dynamic_cast<TMenuItem*>(sender);
  if (*item == nullptr) return 0;
  for (const auto& c : form.Controls())
    if (auto* menu = dynamic_cast<TMenuItem*>(c.get()))
      for (size_t i = 0; i < menu->Items.size(); ++i)
        if (menu->Items[i] == *item) return int32_t(i) + 1;
  return 0;
}

}  // namespace

const char* const TForm1::FatalStartText = ProgramStart::FatalStartText;

TForm1::TForm1()
    : TMainWindowBase(*this, {.ShowFilesButton = ShowFilesBtn,
                              .LibraryViewItem = Library2,
                              .ResizeResetsRatio = true,
                              .LogSelectedPictures = true,
                              .ShowMosaicSize = [] { VideoFunctions::CalculateAndShowSize(); },
                              .MergeQuestion =
                                  [](const std::string& name) {
                                    return Interactive(316) + " (\"" + name + "\") " + Interactive(341);
                                  },
                              .SyncViewerZoom = [] { VideoFunctions::SyncViewerZoom(); },
                              .ShowCellUnderCursor = [](int32_t x,
                                                        int32_t y) { VideoCellEditor::ShowCellUnderCursor(x, y); },
                              .ShowCellPosition = nullptr,
                              .SettingsFile = FileIO::SettingsFileName,
                              // The groups that have a help page.
                              .HelpGroups =
                                  [this] {
                                    std::vector<TGroupBox*> groups;
                                    for (const TipForm::HelpPage& page : LanguageIO::HelpSenderPages)
                                      if (auto* group = dynamic_cast<TGroupBox*>(FindControl(page.sender)))
                                        groups.push_back(group);
                                    return groups;
                                  },
                              .TrimHelpTitle = true,
                              .ManualFile = "VantrellVideo_Manual.pdf",
                              .Language = &LanguageIO::Language,
                              .BrightnessBar = BrightBar,
                              .UnadjustedPreview = &SourceBitmap,
                              .ApplySourceCrop = [] { VideoFunctions::ApplySourceCrop(); },
                              // What a mosaic, an animation, a movie or a simulation reads: the control
                              // panels, the pre-process and colour pages, the library page, the smart
                              // mask, the editor, the movie and its camera path, and the menu commands
                              // that load a source, a project or a movie path or check the library.
                              .RunInputContainers = {"QualityPanel", "PatternPanel", "AnimatePanel", "SmartPanel",
                                                     "PrefPanel", "LibInfoPanel", "MoviePanel", "Panel12",
                                                     "FinetuneGroup", "LibMgtPanel", "DensMaskPanel", "EditPanel",
                                                     "VideoGroup", "ControlPanel"},
                              .RunInputControls = {EditBtn, PreViewer, Open1, New1, Savemosaic1, MenuDataIntegrity,
                                                   OpenProject1, Resettodefault1, Openmoviepath1}}) {
  // Status panels: 0 memory, 1 spare, 2 crop, 3 size, 4 library, 5 spare, 6 date and time.
  constexpr int32_t kStatusPanelWidths[] = {150, 320, 150, 120, 170, 100, 180};
  for (int32_t i = 0; i < 7; ++i) StatusBar->SetPanelWidth(i, kStatusPanelWidths[i]);
  VideoScreen = Make<TImageView>("VideoScreen");
  VideoScreen->ParentName = VideoPanel->Name;
  VideoScreen->BackgroundColor = 0x000000;
  BindHandlers();
  BindWindowHandlers();
  PlayBtn2->OnClick = [this](TObject* sender) { PlayVideo(sender); };
  PauseBtn2->OnClick = [this](TObject* sender) { PauseVideo(sender); };
  StopBtn2->OnClick = [this](TObject* sender) { StopVideo(sender); };
  VideoBar->OnMouseUp = [this](TObject* sender) { VideoBarMouseUp(sender); };
  PauseBtn2->SetVisible(false);
  // An encoding ends on its own: what it locked comes back at once.
  VideoOutput::RunEnded = [this] { UpdateRunCommands(); };
  BindPathEditorHandlers(*this);
  BindLibraryHandlers();
}

TForm1::~TForm1() {
  resultPlayer_.reset();
  if (audio_ && VideoInput::FFPlayer) VideoInput::FFPlayer->SetAudioOutput(nullptr);
  // The modules must not call back into a window that is gone.
  for (TNotifyEvent* hook : {&FileIO::OnSourceChange, &FileIO::OnProjectOpenOrSave, &FileIO::OnSelectVideoType,
                             &FileIO::OnSelectVideoSize, &FileIO::OnParamChange, &FileIO::OnActivateSmartGrid,
                             &FileIO::OnManageMoviePaths, &FileIO::OnMuteSound})
    *hook = nullptr;
  LibraryIO::RescanLibraryLists = nullptr;
  VideoOutput::RunEnded = nullptr;
  VideoInput::SelectVideoType = nullptr;
  VideoInput::ReadVideoDataEx = nullptr;
  MovieMosaic::LoadSourcePicture = nullptr;
  // The window goes first, while the models it mirrors still exist.
  window_.reset();
}

void TForm1::BuildWindow() {
  if (window_) return;
  window_.reset(Widgets::BuildMainWindow(this));
  ArrangeWindow();
  BuildPathEditorWidgets(*this);
  BuildLibraryWidgets();
  windowWatcher_ = ProgramStart::WatchMainWindow(
      window_.get(), [this] { FormActivate(); },
      [this](int32_t key, uint32_t shift) { FormKeyDown(this, key, shift); });
}

void TForm1::BindHandlers() {
  const TNotifyEvent changeTab = [this](TObject* sender) { ChangeTab(sender); };
  for (TButton* b : {QualityBtn, PatternBtn, AnimateBtn, SmartBtn, FilmBtn, WarningBtn}) b->OnClick = changeTab;
  for (TMenuItem* m : {PrefBtn, LibInfoBtn}) m->OnClick = changeTab;
  for (TMenuItem* m : {Library2, Colourtuning1, Smartmask1, Movie1})
    m->OnClick = [this](TObject* sender) { ChangeWinView(sender); };
  VideoTypeCombo->OnChange = [this](TObject* sender) { SelectVideoType(sender); };
  VideoSizesCombo->OnChange = [this](TObject* sender) { SelectVideoSize(sender); };
  const TNotifyEvent paramChange = [this](TObject* sender) { ParamChange(sender); };
  for (TScrollBar* b : {AmountBar, DistBar, QBar, FlipBar, IntervalBar, PenWidthBar}) b->OnChange = paramChange;
  for (TRadioButton* r : {RBAnsi, RBMetric}) r->OnClick = paramChange;
  const TNotifyEvent vidBar = [this](TObject* sender) { VidBarChange(sender); };
  for (TScrollBar* b : {VidBar, VidExplBar, SizeVarBar, RotVarBar, VideoBar}) b->OnChange = vidBar;
  for (TSpinEdit* e : {InLen, OutLen}) e->OnChange = vidBar;
  for (TCheckBox* c : {CBLeadIn, CBLeadOut, CBCyclic}) c->OnClick = vidBar;
  for (TRadioButton* r : {RBQuick, RBProduction}) r->OnClick = [this](TObject* sender) { CBTestClick(sender); };
  New1->OnClick = [this](TObject* sender) { OpenNewSourceFile(sender); };
  const TNotifyEvent project = [this](TObject* sender) { ProjectOpenOrSave(sender); };
  for (TMenuItem* m : {SaveProject1, Resettodefault1}) m->OnClick = project;
  Exit1->OnClick = [this](TObject* sender) { ExitClick(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  OnClose = [this](TObject* sender) { FormClose(sender); };

  StartBtn->OnClick = [this](TObject* sender) { StartMosaic(sender); };
  AnimationBtn->OnClick = [this](TObject* sender) { CreateAnimation(sender); };
  MovieBtn->OnClick = [this](TObject* sender) { CreateMovie(sender); };
  // The movie input's buttons.
  OpenVideoBtn->OnClick = VideoInput::OpenMovie;
  PlayBtn->OnClick = VideoInput::PlayMovie;
  PauseBtn->OnClick = VideoInput::PauseMovie;
  StopBtn->OnClick = VideoInput::StopMovie;
  SimBtn->OnClick = [this](TObject* sender) { SimulateMovie(sender); };

  UpdateBtn->OnClick = [this](TObject*) { UpdateForm::ShowUpdateWindow(UpdateBtn); };
  // The captions a language change writes are followed by the value labels of the animation page.
  OnTextsChanged = [this](TObject* sender) { VidBarChange(sender); };

  // The lists of the settings module call back into the window.
  FileIO::OnSourceChange = [this](TObject* sender) { SourceChange(sender); };
  FileIO::OnProjectOpenOrSave = project;
  FileIO::OnSelectVideoType = [this](TObject* sender) { SelectVideoType(sender); };
  FileIO::OnSelectVideoSize = [this](TObject* sender) { SelectVideoSize(sender); };
  FileIO::OnParamChange = paramChange;
  LibraryIO::RescanLibraryLists = [] {
    TIniFile ini(FileIO::SettingsFileName());
    FileIO::ScanLibraryLists(ini);
  };
  // Opening a movie offers the presets again, analyses it and makes its first frame the source.
  VideoInput::SelectVideoType = [this] { SelectVideoType(this); };
  VideoInput::ReadVideoDataEx = MovieMosaic::ReadVideoDataEx;
  MovieMosaic::ConnectEncoder();
  VideoOutput::DrawAnimationFrame = Animations::DrawAnimationOutputFrame;
  MovieMosaic::LoadSourcePicture = [this] { return LoadSourcePicture(false); };
}

// ---- Start ----

void TForm1::FormCreate() {
  int32_t step = 0;
  auto next = [this, &step](int32_t n) {
    step = n;
    if (StartStepHook) StartStepHook(n);
  };
  // The numeric modules seed the shared generator at start, so no two starts draw the same tiles.
  uMatTypes::Initialize();
  FormReady = false;
  FormActivated = false;
  XMLToolsEnabled = false;
  WireFrameOn = false;
  CameraBorderOn = false;
  SoundMuted = true;
  LibraryIO::GridSize = 3;
  CameraPath::ipad = 1;
  try {
    next(1);
    TabControls->SetTabVisible(false);
    PageControl1->SetActivePage(TabPreproc);

    next(2);
    FileIO::DeriveFolders(StartFolder.empty() ? ApplicationFolder() : StartFolder);

    next(3);
    for (TBitmap32* bitmap : {&SourceBitmap, &WorkBitmap, &CellColourBitmap, &VideoInput::FrameBitmap,
                              &CameraPath::PathFrameBitmap})
      *bitmap = TBitmap32();

    next(4);
    StyleCombo->SetItems(Styles::StyleNames());
    StyleFaceColour = Styles::FaceColour();
    StyleTextColour = Styles::TextColour();
    SetDateTime(this);
    StatusBar->SetPanelWidth(1, Support::StatusPanelWidth());

    next(5);
    // A half-read start must not look complete: its exit would save the half-read values.
    if (!FileIO::ReadSettings()) throw std::runtime_error("the settings could not be read");
    LanguageIO::Language.LoadLanguageFile();
    LanguageIO::ApplyInterfaceTexts();
    // The manual is written from the help pages, so it needs the texts.
    std::vector<TipForm::HelpPage> helpPages = LanguageIO::HelpTabPages;
    helpPages.insert(helpPages.end(), LanguageIO::HelpSenderPages.begin(), LanguageIO::HelpSenderPages.end());
    InstallManual("Vantrell Video", helpPages);
    Functions::CreateViewLayers();
    if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();
    Functions::ApplyFormLayout();
    // A recent source that cannot be read is named, and the next one that can (or the backup picture)
    // is shown instead.
    SourceLoaded = FileIO::ShowStartSource([this] { return LoadSourcePicture(); }, FileIO::BackupPictureFile());
    FileIO::LoadProject(2);

    next(6);
    CameraPath::InitPathGrid();
    DensMask->Cursor = Functions::crMaskPen;
    DensMask->UndoLimit = 10;
    EditPanel->SetVisible(false);  // the cell editor opens beside the result when asked for
    SelectImageFileTypes();
    // The library page opens on the user's Pictures folder.
    InitLibraryPage();
    VideoFunctions::DrawShapePreview();
    ParamChange(this);
    FileIO::ApplyWindowViews();
    // The video components: decoder, player, logger, encoder and its frame input.
    VideoInput::CreateComponents();
    VideoOutput::CreateComponents();
    VideoInput::FFPlayer->OnPicture = [this](TObject*) { ShowPlayerPicture(); };
    VideoOutput::FFFIA->OnReadFrameCanvas = VideoOutput::FIAReadFrameCanvas;
    if (QCoreApplication::instance() != nullptr && VideoInput::FFPlayer) {
      audio_ = std::make_unique<TQtAudioOutput>();
      VideoInput::FFPlayer->SetAudioOutput(audio_.get());
    }
    Functions::ScaleImageLists();

    next(7);
    FormReady = true;
  } catch (const std::exception& e) {
    AddLogLine(Format("Start failed in step %d: %s", int(step), e.what()));
    MessageDlg(FatalStartText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  } catch (...) {
    AddLogLine(Format("Start failed in step %d", int(step)));
    MessageDlg(FatalStartText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

void TForm1::FormActivate() {
  if (FormActivated) return;
  Functions::SetButtonCursors();
  LanguageIO::Language.ApplyMainHints();
  LanguageFiles::ApplyPrintHints(Form2);
  LanguageFiles::ApplyDialogTexts(Form5, Form2);
  TabLog->SetTabVisible(LogEnabled);

  // The substitute grid of the cell editor, with its hint until a mosaic is made.
  const int32_t thumb = Support::ScaleForDPI(136) / 3;
  TBitmap32& grid = EditImage->Picture;
  if (grid.Empty()) grid = TBitmap32(3 * thumb, 2 * thumb, WinColorToColor32(StyleFaceColour));
  Functions::DrawGrayText(grid, 12, 35, Interactive(352));
  EditImage->Update();

  if (Form6 != nullptr) Form6->Label2->SetCaption("Vantrell Video (64 bit)");
  // The movie bars wait for a movie.
  for (TScrollBar* b : {SensBar, FirstFrameBar, MovieCountBar, IntervalBar}) b->SetEnabled(false);

  FormActivated = true;
  SelectVideoType(this);
  VidBarChange(this);
  RefreshComputedLabels();
  const std::string active = Styles::ActiveStyleName();
  int32_t index = -1;
  for (int32_t i = 0; i < StyleCombo->Count(); ++i)
    if (StyleCombo->Items()[size_t(i)] == active) index = i;
  StyleCombo->SetItemIndex(index);
}

// ---- Tool window ----

TPanel* TForm1::DockablePanel(int32_t number) const {
  TPanel* const panels[DockablePanelCount] = {QualityPanel, PatternPanel, AnimatePanel, SmartPanel,
                                              PrefPanel,    LibInfoPanel, MoviePanel};
  return number >= 0 && number < DockablePanelCount ? panels[number] : nullptr;
}

TTabSheet* TForm1::DockablePanelHome(int32_t number) const {
  TTabSheet* const homes[DockablePanelCount] = {TabQuality, TabPattern, TabAnimate, TabSmart,
                                                TabPref,    TabOpenLib, TabMovOpt};
  return number >= 0 && number < DockablePanelCount ? homes[number] : nullptr;
}

int32_t TForm1::DockablePanelOf(const TObject* Sender) const {
  if (Sender == nullptr) return -1;
  // The size warning opens the size panel, where the mosaic can be made smaller.
  const std::pair<const TObject*, int32_t> senders[] = {
      {QualityBtn, 0}, {WarningBtn, 0}, {PatternBtn, 1}, {AnimateBtn, 2}, {SmartBtn, 3},
      {PrefBtn, 4},    {LibInfoBtn, 5}, {FilmBtn, 6}};
  for (const auto& [sender, number] : senders)
    if (sender == Sender) return number;
  return -1;
}

void TForm1::ChangeTab(TObject* Sender) {
  if (Form3 == nullptr) return;
  const int32_t previous = DockedPanel;
  Form3->Undock();  // the docked panel goes back to its home page
  const int32_t number = DockablePanelOf(Sender);
  if (number >= 0) {
    int32_t width = 0, height = 0;
    TForm3::PanelClientSize(DockablePanel(number), kPanelDesignSize[number][0], kPanelDesignSize[number][1], width,
                            height);
    Form3->DockPanel(DockablePanel(number), DockablePanelHome(number), width, height);
    DockedPanel = uint8_t(number);
  }
  // The frame-rate controls belong to whichever output panel is open; opening the movie panel
  // again keeps them there.
  if (DockedPanel == 6 || previous == 6) {
    FPSPanel->ParentName = DockedPanel == 6 ? MovOutGroup->Name : VidOutGroup->Name;
    PlaceFrameRatePanel();
  }
  Form3->ShowBeside(*this);
}

void TForm1::ShowPlayerPicture() {
  if (!VideoInput::FFPlayer) return;
  VideoScreen->Picture = VideoInput::FFPlayer->Picture;
  VideoScreen->Update();
}

// ---- Run commands ----

bool TForm1::EncodingActive() const { return VideoOutput::FFEncoder && VideoOutput::FFEncoder->Running(); }

bool TForm1::RunActive() const {
  return mosaicRunning_ || animationRunning_ || movieStarting_ || simulating_ || VideoInput::SimulationRunning ||
         EncodingActive();
}

void TForm1::UpdateRunCommands() {
  // The run buttons rest while a run is active; the simulation's button stays to stop it.
  auto showRunButtons = [this] {
    const bool idle = !RunActive();
    for (TButton* b : {StartBtn, AnimationBtn, MovieBtn})
      if (b->Enabled() != idle) b->SetEnabled(idle);
    const bool simulation = idle || simulating_;
    if (SimBtn->Enabled() != simulation) SimBtn->SetEnabled(simulation);
  };
  if (RunActive()) {
    showRunButtons();
    LockRunInputs();
    return;
  }
  if (RunInputsLocked) {
    // The input queued during the run is handled first, with the run buttons still resting; a call
    // made from that handling leaves the buttons to this one.
    if (!UnlockRunInputs()) return;
    // The movie run made each frame's camera cut the working picture; the window shows the source.
    if (movieRunSource_) {
      WorkBitmap = std::move(*movieRunSource_);
      movieRunSource_.reset();
    }
  }
  showRunButtons();
}

ScopeExit<std::function<void()>> TForm1::BeginRun(bool& flag) {
  flag = true;
  UpdateRunCommands();
  return ScopeExit<std::function<void()>>([this, &flag] {
    flag = false;
    UpdateRunCommands();
  });
}

void TForm1::SimulateMovie(TObject* Sender) {
  if (VideoInput::SimulationRunning) {
    VideoInput::StopSimulation(Sender);
    return;
  }
  if (RunActive()) return;
  {
    const auto run = BeginRun(simulating_);
    VideoInput::SimulateFrames(Sender);
  }
  // The simulation hands the button back to itself when it ends.
  SimBtn->OnClick = [this](TObject* sender) { SimulateMovie(sender); };
}

void TForm1::CBTestClick(TObject*) {}

void TForm1::TakeTestPanelSize() {
  if (QWidget* panel = Widgets::WidgetOf(TestPanel)) {
    // The player page may never have been shown: lay it out at the pages' size first.
    if (QWidget* page = Widgets::WidgetOf(TabPlayer)) {
      if (QWidget* stack = page->parentWidget()) page->resize(stack->size());
      if (page->layout()) page->layout()->activate();
    }
    Animations::TestPanelWidth = panel->width();
    Animations::TestPanelHeight = panel->height();
  }
}

void TForm1::StartMosaic(TObject*) {
  if (RunActive()) return;  // one run at a time
  if (SourceBitmap.Empty()) {
    // No picture could be read: a mosaic of nothing is no mosaic.
    ReportUnreadableSource();
    return;
  }
  const auto run = BeginRun(mosaicRunning_);
  // Only the colour engine counts the library's coverage: Label17 goes back to its caption without a
  // figure, so an adaptive mosaic does not show the figure of the colour mosaic before it.
  Engine::LibraryCoverage = -1;
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::MainCaptions)
    if (std::string(b.Control) == "Label17") LanguageFiles::ApplyCaption(this, b);
  VideoEngine::SetMosaicGeometry();
  CellEditReady = false;
  RunStartTime = Now();
  // Tiles cut from the source last time: the real library comes back first.
  if (SelfTilesActive && !SWVantrell->IsOn() && LibraryIO::LibraryInit()) {
    LibraryIO::LoadLibraryData();
    SelfTilesActive = false;
  }
  if (SWVantrell->IsOn()) Functions::CreateSelfTileLibrary();
  if (SWSmart->IsOn())
    VideoSmartGrid::CreateSmartMosaic();
  else
    VideoEngine::CreateMosaic();
  // The engines showed the time left while they worked; with the mosaic done it says nothing more.
  StatusBar->SetPanelText(1, "");
  VideoFunctions::UpdateZoomLabel();
  RenderLbl->SetCaption(VideoSupport::ElapsedTimeText(int64_t(Round((Now() - RunStartTime) * 86400000.0))));
  PageControl1->SetActivePage(TabResult);
  SizeChangedSinceMosaic = false;
  // The fly-in takes the grid from the globals and the cells from this mosaic: they must agree.
  // The adaptive grid keeps each tile's place and size with the tile.
  mosaicGrid_ = {SmartGridActive, XCells, YCells, CellWidth, CellHeight};
}

bool TForm1::GridChangedSinceMosaic() const {
  // Switching the adaptive grid on or off changes where the fly-in takes its tiles from.
  if (mosaicGrid_.Smart != SmartGridActive) return true;
  return !mosaicGrid_.Smart && (mosaicGrid_.XCells != XCells || mosaicGrid_.YCells != YCells ||
                                mosaicGrid_.CellWidth != CellWidth || mosaicGrid_.CellHeight != CellHeight);
}

void TForm1::CreateAnimation(TObject*) {
  if (RunActive()) return;  // one run at a time
  const auto run = BeginRun(animationRunning_);
  RunStartTime = Now();
  if (!MosaicReady) {
    MessageDlg(Interactive(388) + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (SizeChangedSinceMosaic || GridChangedSinceMosaic()) {
    MessageDlg(Interactive(389) + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (SWTestRun->IsOn()) {
    TakeTestPanelSize();
    Animations::RenderTestAnimation();
    RenderLbl->SetCaption(VideoSupport::ElapsedTimeText(int64_t(Round((Now() - RunStartTime) * 86400000.0))));
    if (SWAutoOpen->IsOn()) Opensavefolder1->Click();
    return;
  }
  Animations::StartAnimationEncoding();
}

void TForm1::CreateMovie(TObject* Sender) {
  if (RunActive()) return;
  // The movie run's own refusal speaks of a missing mosaic; the user is told what is missing.
  if (CameraPath::mfr <= 0 || VideoInput::FFrames <= 0) {
    MessageDlg(Interface(533) + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (CameraPath::ipad <= 1) {
    // Clicks add key points only while the movie view shows the path.
    MessageDlg("The camera path needs at least two key points: choose \"Path design\" as the type of output, "
               "then click on the movie frame where the camera should look.   ",
               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  const auto run = BeginRun(movieStarting_);
  movieRunSource_ = WorkBitmap;
  VideoOutput::StartDecoding(Sender);
}

// ---- Output size ----

std::vector<TForm1::TVideoSize> TForm1::VideoSizePresets(int32_t type) {
  auto byRule = [](std::initializer_list<int32_t> widths, int32_t num, int32_t den) {
    std::vector<TVideoSize> sizes;
    for (int32_t w : widths) sizes.push_back({w, int32_t(Round(double(w) * num / den))});
    return sizes;
  };
  switch (type) {
    case 0:
      return byRule({320, 400, 480, 528, 576, 640, 800, 1024, 1152, 1280, 1400, 1600}, 3, 4);
    case 1:
      return byRule({320, 576, 640, 768, 960, 1024, 1152, 1280, 1360, 1600, 1920, 2048, 2560}, 9, 16);
    case 2:
      return byRule({1280, 1440, 1680, 1920, 2560}, 10, 16);
    case 3:
      return {{1360, 768}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {4096, 2160}};
    default:
      return {};
  }
}

void TForm1::SetOutputSize(int32_t width, int32_t height) {
  if (width != vidw || height != vidh) SizeChangedSinceMosaic = true;
  vidw = width;
  vidh = height;
}

void TForm1::SelectVideoType(TObject*) {
  const std::vector<TVideoSize> presets = VideoSizePresets(VideoTypeCombo->ItemIndex());
  VideoSizesCombo->ClearItems();
  for (const TVideoSize& s : presets) VideoSizesCombo->AddItem(Format("%d x %d", int(s.Width), int(s.Height)));
  VideoSizesCombo->SetItemIndex(VideoSizesCombo->Count() / 3);
  // The chosen type's size is the one the output takes.
  SelectVideoSize(VideoTypeCombo);
}

void TForm1::SelectVideoSize(TObject*) {
  if (RBPreset->Checked()) {
    const std::vector<TVideoSize> presets = VideoSizePresets(VideoTypeCombo->ItemIndex());
    const int32_t i = VideoSizesCombo->ItemIndex();
    if (i >= 0 && i < int32_t(presets.size())) {
      SetOutputSize(presets[size_t(i)].Width, presets[size_t(i)].Height);
      AddLogLine(Format("Preset: %d %d", int(vidw), int(vidh)));
    }
  }
  if (RBAsOriginal->Checked() && !SourceBitmap.Empty()) {
    SetOutputSize(SourceBitmap.Width(), SourceBitmap.Height());
    AddLogLine(Format("Original: %d %d", int(vidw), int(vidh)));
  }
  if (!RBManSize->Checked()) {
    // A picture larger than a typed size may be is still shown as the size it gives.
    if (vidw > ManX->MaxValue()) ManX->SetMaxValue(vidw);
    if (vidh > ManY->MaxValue()) ManY->SetMaxValue(vidh);
    ManX->SetValue(vidw);
    ManY->SetValue(vidh);
    AddLogLine(Format("Manual: %d %d", int(vidw), int(vidh)));
  }
  Animations::ShowVideoCropSelection();
  Animations::ShowEstimatedVideoSize();
  VideoFunctions::DrawPatternPreviewLayer();
  if (vidw > 0 && vidh > 0) {
    VideoEngine::SetMosaicGeometry();
    VideoFunctions::CalculateAndShowSize();
  }
  if (!VideoInput::moviefile.empty() && FileExists(VideoInput::moviefile)) {
    CameraPath::LoadFirstMovieFrame();
    CameraPath::RedrawPath();
  }
}

void TForm1::VidBarChange(TObject*) {
  Label100->SetCaption(Format("%s: %d", Interactive(313).c_str(), int(VidBar->Position())));
  ExplSizeLbl->SetCaption(Format("%s: %d", Interactive(310).c_str(), int(VidExplBar->Position() - 4)));
  CBVidRot->SetCaption(Format("%s: %d", Interactive(305).c_str(), int(RotVarBar->Position())));
  CBVidSize->SetCaption(Format("%s: %d", Interactive(306).c_str(), int(SizeVarBar->Position())));
  Animations::ShowEstimatedVideoSize();
}

void TForm1::ParamChange(TObject*) {
  if (!FormReady) return;
  VideoFunctions::UpdateParamLabels();
  if (SmartGridActive) {
    VideoPanels::SmartBarChange();
    return;
  }
  if (vidw <= 0 || vidh <= 0) return;
  VideoEngine::SetMosaicGeometry();
  VideoFunctions::CalculateAndShowSize();
  VideoFunctions::DrawPatternPreviewLayer();
}

// ---- Source picture ----

bool TForm1::LoadSourcePicture(bool tellUser) {
  TBitmap32 picture;
  int64_t estimateMB = 0;
  std::string error;
  const Support::TPictureLoad load = Support::LoadPictureQuiet(SourceFileName, picture, nullptr, &estimateMB, &error);
  if (load != Support::TPictureLoad::Loaded) {
    AddLogLine("The source picture could not be loaded: " + SourceFileName + (error.empty() ? "" : ": " + error));
    if (!tellUser) return false;
    if (load == Support::TPictureLoad::TooLarge) Support::WarnPictureTooLarge(estimateMB);
    else ReportUnreadableSource();
    return false;
  }
  const bool sidesFit = tellUser ? Support::SourceSidesFit(picture.Width(), picture.Height(), SourceFileName)
                                 : Support::SourceSidesWithin(picture.Width(), picture.Height());
  if (!sidesFit) {
    AddLogLine(Format("The source picture's sides differ too much: %d x %d", int(picture.Width()), int(picture.Height())));
    return false;
  }
  try {
    SourceBitmap = std::move(picture);
    PreViewer->ClearSelection();
    Support::Bitmap32ToImageEnView(SourceBitmap, *PreViewer);
    PreviewWidth = SourceBitmap.Width();
    PreviewHeight = SourceBitmap.Height();
    SelectVideoSize(this);  // the "As original" size follows the new picture

    WorkBitmap = SourceBitmap;
    SourceAspect = float(SourceBitmap.Height()) / float(SourceBitmap.Width());
    Functions::ShowSourceThumbnail();
    CropRect = TRect{0, 0, WorkBitmap.Width(), WorkBitmap.Height()};
    SetCaption(ProgramTitle + " - " + ExtractFileName(SourceFileName));
    // File > Open ticks the recent source shown, and none while the source is a movie's first frame.
    int32_t listed = 0;
    for (int32_t k = 1; k <= FileIO::SourceCount && listed == 0; ++k)
      if (FileIO::SourceFiles[size_t(k)] == SourceFileName) listed = k;
    FileLists::CheckListItem(Open1, listed);

    if (Functions::ZoomFrameLayer.Valid()) Functions::ZoomFrameLayer->Bitmap.SetSize(PreviewWidth, PreviewHeight);
    Viewer32->Picture = WorkBitmap;
    Viewer32->Update();
    // The density mask is painted on layer 1 over a copy of the preview.
    Functions::FitDensityMaskToPreview();
    DensMask->Update();

    VideoFunctions::UpdateZoomLabel();
    if (vidw > 0 && vidh > 0) VideoEngine::SetMosaicGeometry();
    Functions::ShowResultViews(0);
    Functions::UpdateSourceColourMap();
    VideoFunctions::DrawPatternPreviewLayer();
    return true;
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in LoadSourcePicture: ") + e.what());
    return false;
  }
}

void TForm1::ReportUnreadableSource() const {
  // With no picture named there is nothing to tell: no folder could even hold the backup picture.
  if (SourceFileName.empty()) {
    AddLogLine("No source picture");
    return;
  }
  MessageDlg("The picture could not be read:   \r" + SourceFileName + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void TForm1::OpenNewSourceFile(TObject*) {
  if (RunInputsLocked) return;  // a run reads the source
  OpenSourceDlg.save = false;
  if (!PromptForFile(OpenSourceDlg) || OpenSourceDlg.fileName.empty()) return;
  // A picture that cannot be used never becomes the recent source: every later start would load it.
  TBitmap32 probe;
  if (!Support::LoadPictureChecked(OpenSourceDlg.fileName, probe)) {
    MessageDlg("The picture could not be used:   \r" + OpenSourceDlg.fileName + "   ", TMsgDlgType::mtWarning,
               {TMsgDlgBtn::mbOK});
    return;
  }
  if (!Support::SourceSidesFit(probe.Width(), probe.Height(), OpenSourceDlg.fileName)) return;
  OpenSourceDlg.initialDir = ExtractFileDir(OpenSourceDlg.fileName);
  // The history chooses the new entry through SourceChange, which loads it.
  FileIO::AddSourceToHistory(OpenSourceDlg.fileName);
}

void TForm1::SourceChange(TObject* Sender) {
  if (RunInputsLocked) return;
  TMenuItem* item = nullptr;
  const int32_t index = ItemNumber(*this, Sender, &item);
  if (index < 1 || index > FileIO::SourceCount) return;
  FileIO::SourceIndex = index;
  item->SetChecked(true);
  SourceFileName = FileIO::SourceFiles[size_t(index)];
  FileIO::MoveSourceToTop();
  SourceLoaded = LoadSourcePicture();
}

// ---- Library, project, language ----

void TForm1::LibraryChange(TObject* Sender) {
  if (RunInputsLocked) return;  // a run reads the library's arrays
  // After a self-tile run the chosen item is ignored: the current library comes back.
  if (!SelfTilesActive) {
    TMenuItem* item = nullptr;
    const int32_t index = ItemNumber(*this, Sender, &item);
    {
      if (index >= 1 && index <= LibraryListCount) {
        LibraryListIndex = index;
        item->SetChecked(true);
      }
    }
  }
  if (LibraryListIndex >= 1 && size_t(LibraryListIndex) < LibraryLists.size())
    LibraryName = LibraryLists[size_t(LibraryListIndex)];
  if (LibraryIO::LibraryInit()) {
    LibraryIO::LoadLibraryData();
    SelfTilesActive = false;  // the real library is current again
  }
}


void TForm1::ProjectOpenOrSave(TObject* Sender) {
  if (Sender == SaveProject1) {
    FileIO::SaveProjectAs();
    return;
  }
  // A project sets the controls a run reads.
  if (RunInputsLocked) return;
  if (Sender == Resettodefault1) {
    FileIO::LoadProject(2);
    return;
  }
  TMenuItem* item = nullptr;
  const int32_t index = ItemNumber(*this, Sender, &item);
  if (index < 1) return;
  FileIO::ProjectIndex = index;
  item->SetChecked(true);
  FileIO::LoadProject(1);
}

void TForm1::ChangeWinView(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  item->SetChecked(!item->Checked);
  FileIO::StoreWindowViews();
}

// ---- Leaving ----

void TForm1::ExitClick(TObject*) {
  if (!VideoOutput::ConfirmStopRun()) return;
  VideoOutput::FFMPEGClose();
  // Settings are saved only from a window that started completely: after a failed start the
  // controls may hold half-read values, and the user's file must keep what it had.
  if (FormReady && SWExitSave->IsOn()) FileIO::SaveSettings();
  if (QCoreApplication* app = QCoreApplication::instance()) app->quit();
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  if (!VideoOutput::ConfirmStopRun()) {
    CanClose = false;
    return;
  }
  VideoOutput::FFMPEGClose();
  if (FormReady && SWExitSave->IsOn()) FileIO::SaveSettings();
  CanClose = true;
}

void TForm1::FormClose(TObject*) {
  VideoOutput::FFMPEGClose();
  if (FormReady && SWExitSave->IsOn()) FileIO::SaveSettings();
}

// ---- Program start ----

TForm1* MainForm1() { return static_cast<TForm1*>(VideoForm1); }

namespace MainProgram {

std::string StartSettingsFileName() { return ProgramStart::StartSettingsFileName("VantrellVideo.ini"); }

}  // namespace MainProgram
