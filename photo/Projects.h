// Project files (.mpr in PrjPath): the main window's mosaic settings, the built-in default project
// DefaultZel.mpr, the randomizer and the stress test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;
class TObject;

namespace Projects {

// The steps of the photo program's main window that loading a project, the randomizer and the
// stress test run; the window implements them. A plain TMainFormBase as Form1 (tools, tests that
// need only the controls) has none, and those steps are skipped.
class TProjectWindow {
 public:
  virtual void ParamChange(TObject* Sender) = 0;
  virtual void CircParamChange(TObject* Sender) = 0;
  virtual void SmartBarChange() = 0;
  virtual void ActivateSmartGrid() = 0;
  virtual void ChangeBrtCtrSat() = 0;
  virtual void ResetBSCAndCrop() = 0;
  virtual bool LoadSourcePicture() = 0;
  virtual bool StartMosaicCreation() = 0;
  virtual void FitStatusPanelToText(int32_t i) = 0;

 protected:
  ~TProjectWindow() = default;
};

// The project last loaded or saved: a file name in PrjPath, or a full path for a project kept
// elsewhere.
extern std::string ProjectFileName;
// Where the stress test takes its .jpg pictures from; "" means SrcPath.
extern std::string StressPictureFolder;
// The most pixels a stress test's mosaic may have: a draw past it is recorded, and its log says so,
// but no mosaic is made. 0: no limit.
extern int64_t StressPixelLimit;
// The seed of a stress series' draws: run n draws from StressSeed + n, so a recorded run can be drawn
// again. 0: each run seeds from the clock. Either way the run's log book records its seed.
extern uint32_t StressSeed;
// No project loaded, the stress test's pictures from SrcPath, no limit, seeds from the clock.
void ResetState();

constexpr int32_t StressRunCount = 250;
// Random cell sizes and counts that "I feel lucky" tries before it settles for the smallest ones.
constexpr int32_t LuckyTries = 1000;
// The randomizer keeps the work picture at most this large (MB).
constexpr float LuckyMaxSizeMB = 40.0f;

// The built-in default project, line by line ("[Project]", "Var1=36" .. "Var80=0").
const std::vector<std::string>& DefaultProjectLines();

// Writes the current controls into the open project file (keys var1..var70 of section "project").
void WriteProjectFile(TIniFile& ini);
// Reads the open project file into the controls and refreshes the window. Missing keys take their
// defaults; a damaged value (a number or colour that cannot be read) takes its default too and the
// user is told once. Answers whether the file was read without damage.
bool ReadProjectFile(TIniFile& ini);
// The whole project file at fileName, written fresh (no keys of an older file survive).
bool WriteProject(const std::string& fileName);

// Save project: asks for the file (in PrjPath), writes it and lists it under Projects > Open project.
bool SaveProjectAs();
// Mode 1 loads the listed project at FileIO::ProjectIndex; mode 2 writes PrjPath + "/DefaultZel.mpr"
// from the built-in default project (overwriting any edited copy) and loads it.
void LoadProject(int32_t mode);
// Status panel 5: [interactive] 175 and the name of the current project.
void ShowProjectStatus();
// Projects > Save project, Projects > Reset to default and the listed projects.
void ProjectOpenOrSave(TObject* Sender);

// The work picture's size in MB for the current controls on a rectangular run; writes the shared
// geometry (CellShape, TileMultiplier, CellWidth, CellHeight, RandomDensity, XCells, YCells, xpix,
// ypix) as a side effect.
float EstimateMosaicSize();
// "I feel lucky": the default project with random settings whose work picture stays within
// LuckyMaxSizeMB (or, when no draw gets there, the smallest cell size and count).
void RandomizeSettings();
// LuckyBtn's handler.
void IFeelLucky(TObject* Sender);

// The developer stress test: a series of mosaics with random settings from the .jpg pictures of
// StressPictureFolder, each recorded under DeskPath + "/temp" as test_NN.mpr, .bmp and .txt:
// tests run .. lastRun (run 1 and the default last run: the whole series).
void RunStressTest(int32_t run, int32_t lastRun = StressRunCount);

}  // namespace Projects
