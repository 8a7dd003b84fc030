// The settings file HomPath + "/Settings/VantrellZel.ini" and the lists of files the main window
// offers: recent source pictures (File > Open), tile libraries (the three library combo boxes),
// masks, textures, projects (Projects > Open project) and language files. A folder that holds none
// of its files gets a default file, so a fresh machine starts into a working window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FileLists.h"
#include "platform/Vcl.h"

class TIniFile;

namespace FileIO {

using FileLists::ListSlots;  // slots 0..250 of every list

// Recent sources (kept beside the list code, which both programs share).
using FileLists::SourceCount;
using FileLists::SourceFiles;
using FileLists::SourceIndex;
using FileLists::SourceMax;
// Library lists live beside the library code (LibraryLists, LibraryListIndex, LibraryListCount and
// LibraryName in foundation/LibraryIO.h).
// Masks (sorted without regard to case), textures and projects: slots 1..count, file names.
extern std::vector<std::string> MaskFiles;
extern int32_t MaskCount, MaskIndex;
extern std::vector<std::string> TextureFiles;
extern int32_t TextureCount, TextureIndex;
extern std::vector<std::string> ProjectFiles;  // a project saved elsewhere: its full path
extern int32_t ProjectCount, ProjectIndex;  // ProjectIndex 0: no default project listed
// The language files live beside the list code (LanguageFiles, LanguageIndex in foundation/FileLists.h).

// One digit per View menu entry: colour tuning, smart mask, library management ("1" shows the page).
extern std::string WindowViews;
extern TMenuItem* LastMenuItem;  // the menu item a list routine made last
extern int32_t Starts;           // the start counter as read (the file then holds Starts + 1)
extern bool AdminNoticeSeen;

// Click handlers of the menu items made here: the recent-source choice (SourceChange) and the project
// choice (ProjectOpenOrSave). The main window sets them before ReadSettings.
using FileLists::OnSourceChange;
using FileLists::ShowStartSource;
extern TNotifyEvent OnProjectOpenOrSave;
// Writes PrjPath + "/DefaultZel.mpr" from the built-in default project and loads it into the controls
// (the projects module's LoadProject(2)); ScanProjects runs it when the folder lacks that file. The
// main window sets it before ReadSettings; unset, the list is built without a default project.
extern std::function<void()> OnDefaultProjectMissing;

// Empty lists, the default window views, no handlers: the state before the settings are read.
void ResetState();

// Derives the folder paths of foundation/Globals.h from the special folders and the program's
// folder (TmpPath, HomPath, DocPath, SavPath, DeskPath, LanPath under appPath, LibPath, TxtPath,
// PrjPath, MskPath, SmtPath, SrcPath) and creates the temporary, settings and document folders
// that are missing. The program start calls it once, before ReadSettings.
void DeriveFolders();
void DeriveFolders(const std::string& appPath);

std::string SettingsFileName();     // HomPath + "/Settings/VantrellZel.ini"
// The program's folder for its scratch files (Support::PrivateTempFolder with "vantrell-zel") +
// "/VantrellZel_Backup_Picture.jpg"; "" when no folder can be used.
std::string BackupPictureFile();

// Reads the settings into the controls and variables, counts the start and scans the folders.
// A missing settings folder or file is made; the start goes on with the defaults. False when the
// reading stopped halfway (the error is logged): the controls then hold part of the settings, and
// the start must not count as complete.
bool ReadSettings();
// Writes the settings kept at exit (the file and folder are made when missing).
bool SaveSettings();  // false (and the user told) when the file cannot be written

void LoadSourceHistory(TIniFile& ini);
// fileName: the picture the user chose in the source open dialog.
void AddSourceToHistory(const std::string& fileName);
// Puts SourceFileName at the top (after the user chose entry SourceIndex); nothing before the first
// activation of the main window. The settings file is written at exit.
void MoveSourceToTop();

void ScanLibraryLists(TIniFile& ini);
// Writes LibPath + "/EmergencyLib.lst" listing the textures, with its colour data and preview.
void WriteEmergencyLibrary();
void ScanMasks();
void ScanTextures();
void ScanProjects();
// Rebuilds Projects > Open project from ProjectFiles[1..ProjectCount], checking ProjectIndex.
void RebuildProjectMenu();
void ScanLanguages();

void ApplyWindowViews();
void StoreWindowViews();

}  // namespace FileIO
