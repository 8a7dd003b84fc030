// The main window of VantrellVideo: the video parameter store plus its Qt window. MainProgram.cpp owns
// the program's start (creation and first activation of the window), the docking of the control
// panels, the run commands, the output-size controls, the source, library and project handlers and
// leaving the program; the other handlers are in the files named below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MainWindowBase.h"
#include "video_engine/VideoFormBase.h"

class QMainWindow;
class QObject;
class TQtAudioOutput;
namespace Video {
class TFFPlayer;
}

class TForm1 : public TVideoFormBase, public TMainWindowBase {
 public:
  TForm1();
  ~TForm1() override;

  // Makes the real window: menu, pages, groups and status bar, every widget named after its
  // control. Only the running program and window tests call it.
  void BuildWindow();
  QMainWindow* Window() const override { return window_.get(); }

  // Windows menu: toggles the clicked item's check mark and keeps the four page digits.
  void ChangeWinView(TObject* Sender);

  // ---- Start and first activation ----
  // Derives the folders, makes the work pictures, reads the settings, texts, library, source picture
  // and default project and prepares the camera path and the video components. Any failure stops it
  // with one error dialog; FormReady stays clear and the settings are then never saved.
  void FormCreate();
  // Runs once, at the first activation of the window.
  void FormActivate();
  // The program's folder as FormCreate derives the paths from it ("": the executable's folder).
  std::string StartFolder;
  // Called with the step number before each step of FormCreate (1..7); a test makes a step fail.
  std::function<void(int32_t step)> StartStepHook;
  // The fixed English text of a failed start.
  static const char* const FatalStartText;

  // ---- Tool window ----
  // Docks the control panel of the sender into Form3 (the seven panels below).
  void ChangeTab(TObject* Sender);
  static constexpr int32_t DockablePanelCount = 7;
  // 0 QualityPanel, 1 PatternPanel, 2 AnimatePanel, 3 SmartPanel, 4 PrefPanel, 5 LibInfoPanel,
  // 6 MoviePanel: the panel in Form3, or the one that was there last.
  uint8_t DockedPanel = 0;
  TPanel* DockablePanel(int32_t number) const;
  TTabSheet* DockablePanelHome(int32_t number) const;
  // The DockedPanel number the sender opens, -1 when none.
  int32_t DockablePanelOf(const TObject* Sender) const;

  // The movie player's picture, filling VideoPanel while the movie itself is shown.
  TImageView* VideoScreen = nullptr;
  void ShowPlayerPicture();

  // ---- Player page: the last encoded result ----
  // Plays the video last written (or, before any, one the user picks) in VideoPlayer.
  void PlayVideo(TObject* Sender);
  void PauseVideo(TObject* Sender);
  // Back to the first frame, paused.
  void StopVideo(TObject* Sender);
  // The user let go of the position bar: the video shows that frame and its time, paused there.
  void VideoBarMouseUp(TObject* Sender);
  Video::TFFPlayer* ResultPlayer() const { return resultPlayer_.get(); }

  // ---- Run commands ----
  // "Create mosaic": the still mosaic that an animation flies in.
  void StartMosaic(TObject* Sender);
  // "Create animation": the fly-in of the shown mosaic, as a test run of pictures or encoded.
  void CreateAnimation(TObject* Sender);
  // "Create movie": the movie mosaic along the camera path.
  void CreateMovie(TObject* Sender);
  // An encoder task is running: the run commands stay disabled until it ends.
  bool EncodingActive() const;
  // A mosaic, an animation, a movie analysis, a simulation or an encoding is under way. The runs
  // pump messages, so a second one would work on the first one's half-built data.
  bool RunActive() const override;
  // Enables "Create mosaic", "Create animation", "Create movie" and "Simulate movie" exactly while no
  // run is active ("Simulate movie" stays enabled during a simulation: it stops it).
  void UpdateRunCommands();
  // "Simulate movie", or its stop while a simulation runs.
  void SimulateMovie(TObject* Sender);
  void CBTestClick(TObject* Sender);
  // The test run sizes its frames to the panel that shows them: hands the panel's size on.
  void TakeTestPanelSize();

  // ---- Output size of the animation page ----
  struct TVideoSize {
    int32_t Width, Height;
  };
  // The presets of VideoTypeCombo item type, in list order.
  static std::vector<TVideoSize> VideoSizePresets(int32_t type);
  void SelectVideoType(TObject* Sender);
  void SelectVideoSize(TObject* Sender);
  // The one way the output size changes: vidw x vidh := width x height, and the last mosaic no
  // longer matches when the size is another one.
  void SetOutputSize(int32_t width, int32_t height);
  void VidBarChange(TObject* Sender);
  void ParamChange(TObject* Sender);

  // ---- Source, library, project ----
  // Loads SourceFileName into SourceBitmap and the views. A picture that is refused changes nothing
  // and answers false, after telling the user why unless tellUser is false.
  bool LoadSourcePicture(bool tellUser = true);
  // Tells the user that SourceFileName could not be read.
  void ReportUnreadableSource() const;
  void OpenNewSourceFile(TObject* Sender);
  void SourceChange(TObject* Sender);
  void LibraryChange(TObject* Sender);
  void ProjectOpenOrSave(TObject* Sender);

  // ---- Leaving ----
  // Stops a running encoder, saves the settings when "Save settings at exit" is on and ends the
  // message loop.
  void ExitClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender);

  // ---- Views, menus, status bar, video controls, value labels (MainProgram_Handlers.cpp) ----
  // Sets the handlers of the controls below; the constructor calls it.
  void BindWindowHandlers();
  // The switch and the check box that the language tables name only by a hint take it as caption.
  void CaptionsFromHints();
  // The labels that show a value with a text ("Cell size: 24"), written again after a language change
  // (CaptionsFromHints first).
  void RefreshComputedLabels() override;
  // Called at the end of RefreshComputedLabels, for labels that other modules write.
  TNotifyEvent OnTextsChanged;

  void PreViewerMouseUp(TObject* Sender, int32_t Button, int32_t X, int32_t Y);
  void PreViewerSelectionChanging(TObject* Sender);
  void ColorShapeMouseUp(TObject* Sender);
  // Every key pressed while the main window is active; Shift holds ssShift | ssAlt | ssCtrl.
  void FormKeyDown(TObject* Sender, int32_t Key, uint32_t Shift);
  void ManageMoviePaths(TObject* Sender);
  void MosaSizeChange(TObject* Sender);
  void MovieManagement(TObject* Sender);
  void MuteSound(TObject* Sender);
  // EditBtn: opens or closes the tile editor beside the result, only while a mosaic's layout is kept.
  void ShowEditor(TObject* Sender);
  void SaveAnything(TObject* Sender);
  void SaveTheSmartMask(TObject* Sender);
  void SetDateTime(TObject* Sender);
  void SetManualSize(TObject* Sender);
  void ShapeBarChange(TObject* Sender);
  void ShowColorizeBlend(TObject* Sender);
  void ShowMovieType(TObject* Sender);
  void TestBarChange(TObject* Sender);
  void TestViewImageSelect(TObject* Sender, int32_t Index);
  void TakeStyleColours() override;

  static constexpr int32_t VirtualKeyEscape = 27;

 private:
  void BindHandlers();
  void ArrangeWindow();
  // Moves the frame-rate panel's widget into the group its ParentName names.
  void PlaceFrameRatePanel();
  bool mosaicRunning_ = false;     // StartMosaic runs (it pumps messages)
  bool animationRunning_ = false;  // CreateAnimation renders its test run or prepares an encoding
  bool movieStarting_ = false;     // CreateMovie analyses the movie before its encoding
  bool simulating_ = false;        // SimulateMovie runs
  // The working picture when the movie run began: the run makes each frame's camera cut the working
  // picture, and the source shown is given back when it ends.
  std::optional<TBitmap32> movieRunSource_;
  // The grid the shown mosaic was made on; the adaptive grid records its own cells.
  struct TMosaicGrid {
    bool Smart = false;
    int32_t XCells = 0, YCells = 0, CellWidth = 0, CellHeight = 0;
  } mosaicGrid_;
  // The grid has moved since the shown mosaic: its cells no longer lie where the grid puts them.
  bool GridChangedSinceMosaic() const;
  // Marks one run as active for its scope and refreshes the run commands at both ends.
  ScopeExit<std::function<void()>> BeginRun(bool& flag);
  std::unique_ptr<TQtAudioOutput> audio_;  // the player's sound
  std::unique_ptr<Video::TFFPlayer> resultPlayer_;
  int64_t resultFrameTime_ = 40000;  // microseconds per frame of the played result
  void ShowResultButtons(bool playing);
  // Opens file in the result player, playing or paused, and gives the bar its frames; false (told)
  // when it is no video.
  bool OpenResultVideo(const std::string& file, bool paused);
  std::unique_ptr<QMainWindow> window_;
  QObject* windowWatcher_ = nullptr;  // owned by the window
};

// The running main window as the video program's own class (Form1 is always a TForm1 here).
TForm1* MainForm1();

namespace MainProgram {
// The settings file as the program start finds it: <application data>/Orv/Vantrell Zel/Settings/VantrellVideo.ini.
std::string StartSettingsFileName();
}  // namespace MainProgram
