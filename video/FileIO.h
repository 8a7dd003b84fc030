// The video program's settings file HomPath + "/Settings/VantrellVideo.ini", its projects (60 integer
// slots between the .mpr file and the controls, with the default project DefaultVideo.mpr), the
// lists the main window offers (recent sources, libraries, projects, languages, camera-path files)
// and the four Windows menu views. Works on the controls of VideoForm1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/FileLists.h"
#include "platform/Vcl.h"

class TIniFile;

namespace FileIO {

using FileLists::ListSlots;
constexpr int32_t ProjectSlotCount = 60;
extern const char* const DefaultProjectName;  // "DefaultVideo.mpr"
// The last item of Projects > Open movie path: a path file chosen in a file dialog.
extern const char* const MoviePathBrowseItem;

// Recent sources (kept beside the list code, which both programs share).
using FileLists::SourceCount;
using FileLists::SourceFiles;
using FileLists::SourceIndex;
using FileLists::SourceMax;
// Projects and camera-path files of PrjPath: slots 1..count, file names.
extern std::vector<std::string> ProjectFiles;
extern int32_t ProjectCount, ProjectIndex;  // ProjectIndex 0: the default project is not listed
extern std::vector<std::string> MoviePathFiles;
extern int32_t MoviePathCount;
// The language files live beside the list code (LanguageFiles, LanguageIndex in foundation/FileLists.h).

// The project slots 1..60 (index 0 unused) and the project last loaded or saved (a file name in
// PrjPath, or a full path for one kept elsewhere).
extern std::vector<int32_t> ProjectValues;
extern std::string ProjectFileName;

// One digit per Windows menu entry: library, colour tuning, smart mask, movie creation.
extern std::string WindowViews;
extern int32_t Starts;  // the start counter as read (the file then holds Starts + 1)
extern bool AdminNoticeSeen;

// Handlers of the main window that these routines call or give to the menu items they make; the
// window sets them. Unset ones are skipped.
using FileLists::OnSourceChange;
using FileLists::ShowStartSource;
extern TNotifyEvent OnProjectOpenOrSave, OnManageMoviePaths;
extern TNotifyEvent OnMuteSound, OnSelectVideoType, OnSelectVideoSize, OnParamChange, OnActivateSmartGrid;

// Derives the folder paths (AppPath from appPath, the others from the special folders) and creates
// the temporary, settings and document folders that are missing.
void DeriveFolders(const std::string& appPath);

std::string SettingsFileName();   // HomPath + "/Settings/VantrellVideo.ini"
// The program's folder for its scratch files (VideoSupport::PrivateTempFolder) +
// "/VantrellPro_Emergency_Picture.jpg"; "" when no folder can be used.
std::string BackupPictureFile();

// Reads the settings into the controls and variables, counts the start and scans the folders
// (writing DefaultVideo.mpr from the controls when the projects folder has none). A missing settings
// file reads as the defaults. False when the reading stopped halfway (the error is logged).
bool ReadSettings();
// Writes the settings that have a writer, the library and the recent sources, and the log as
// DeskPath + "/Logbook.txt" while the log is on. False (and the user told) when the file cannot be
// written.
bool SaveSettings();

void LoadSourceHistory(TIniFile& ini);
void AddSourceToHistory(const std::string& fileName);
void MoveSourceToTop();
void ScanLibraryLists(TIniFile& ini);
void ScanProjects();
void RebuildProjectMenu();
void ScanLanguages();
void ScanMoviePaths();
// The movie-path menu: 0 asks for a file, writes the camera path's key points to it and lists it
// (checked) under Projects > Open movie path; n loads listed file n from the projects folder.
void LoadOrSaveMoviePath(uint8_t index);

// Controls -> slots and slots -> controls.
void CaptureProjectValues();
void ApplyProjectValues();
// Writes the 60 slots as [Project] Var1..Var60, the file written whole. False when it failed.
bool WriteProjectSlots(const std::string& fileName);
// Mode 1: the listed project ProjectIndex; mode 2: DefaultVideo.mpr when it exists (never written).
void LoadProject(int32_t mode);
// Asks for the file (in PrjPath), writes the controls into it and lists it under Projects.
bool SaveProjectAs();

void ApplyWindowViews();
void StoreWindowViews();

void ResetState();

}  // namespace FileIO
