// The file lists that both programs keep between their settings file and their menus: numbered
// slots 1..count of file names, the menu items that offer them, and the recent-source list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Vcl.h"

class TIniFile;
class TMainFormBase;
namespace LanguageFiles {
struct TProgramLanguage;
}

namespace FileLists {

constexpr int32_t ListSlots = 251;  // slots 0..250 of every list
constexpr int32_t LastSlot = ListSlots - 1;

// "%2d.  %s": the caption of list entry k.
std::string ListCaption(int32_t k, const std::string& name);
// Copies names into slots first.. of list (at most up to the last slot; the rest is logged as
// left out with what); answers how many were taken.
int32_t FillSlots(std::vector<std::string>& list, int32_t first, const std::vector<std::string>& names,
                  const char* what);
// Slots 1..count of a list as a plain vector.
std::vector<std::string> Entries(const std::vector<std::string>& list, int32_t count);
std::vector<std::string> WithoutExtensions(const std::vector<std::string>& names);

// Makes parent's sub-items one per caption, named prefix + number (made once on the form and reused,
// so the form's controls do not grow each time a list changes); a click runs *handler as it is at
// that moment. Item checked (1-based, 0 none) is checked, the others cleared. Answers the last item
// newly made, or nullptr.
TMenuItem* FillListMenu(TForm* form, TMenuItem* parent, const char* prefix, TNotifyEvent* handler,
                        const std::vector<std::string>& captions, int32_t checked);
// Radio behaviour: item k (1-based) checked, the others cleared.
void CheckListItem(TMenuItem* parent, int32_t k);

// ---- Recent sources ----
// The running program's list: slots 1..SourceCount, full paths, slot 1 the current source
// (SourceFileName); at most SourceMax (8).
extern int32_t SourceMax;
extern std::vector<std::string> SourceFiles;
extern int32_t SourceCount, SourceIndex;
// The click handler of the recent-source menu items (the main window's SourceChange).
extern TNotifyEvent OnSourceChange;
// Empty lists, no handler.
void ResetState();

// Reads the list from ini's [Files] Source_ keys. With none left, noneFound runs (it writes the
// backup picture and tells the user) and backup stands in as the only entry, kept in ini at once on a
// first start: a first run that is killed rather than closed never saves its settings. Then File >
// Open is made again and entry 1 becomes the current source. Answers the last menu item newly made.
// Without a backup picture ("": no folder for it) the list stays empty.
TMenuItem* LoadSourceHistory(TIniFile& ini, const std::string& backup, bool firstStart,
                             const std::function<void()>& noneFound);
// The source picture of the program start: the recent sources are tried in order with show, which
// loads SourceFileName or tells the user, naming the file, why it cannot; the first one shown becomes
// entry 1, the others keep their order after it. When none can be shown, the backup picture is
// written again and shown as entry 1. Answers whether a picture is shown; when none is, SourceFileName
// is entry 1 ("" for an empty list).
bool ShowStartSource(const std::function<bool()>& show, const std::string& backup);
// Writes the built-in backup source picture as file, in place of anything there (a link included: the
// file lies among the program's scratch files). False, logged, when it cannot.
bool WriteBackupPicture(const std::string& file);
// fileName, chosen in the open dialog, goes on top of the list (and into settingsFile at once), and
// its menu item is chosen; a file listed already only has its item chosen. Answers the last menu
// item newly made.
TMenuItem* AddSourceToHistory(const std::string& fileName, const std::string& settingsFile,
                              const std::string& backup);
// Puts SourceFileName at the top after the user chose entry SourceIndex; nothing before the first
// activation of the main window (the settings file is written at exit). Answers the last menu item
// newly made.
TMenuItem* MoveSourceToTop();

// The list primitives, on slots 1..count of files.
// Reads [Files] "Source_1".."Source_<max>" into files, dropping (and deleting the keys of) files that
// no longer exist or may not be read (Support::MayReadFile); answers the count.
int32_t ReadSourceKeys(TIniFile& ini, std::vector<std::string>& files, int32_t max);
// Writes Source_1..Source_count and deletes the Source_ keys above the count: a stale key would bring
// back a file that is listed under another number already.
void WriteSourceKeys(TIniFile& ini, const std::vector<std::string>& files, int32_t count);
// Puts fileName on top, the others moving down (the last falls off at max), and drops the backup
// picture, which only stood in for an empty list. Answers the slot when fileName was listed already
// (the list is then unchanged), else 0.
int32_t AddToHistory(std::vector<std::string>& files, int32_t& count, int32_t max, const std::string& fileName,
                     const std::string& backup);
// Moves entry index up to slot 1 as fileName (the entries above it move down one).
void MoveToTop(std::vector<std::string>& files, int32_t& count, int32_t index, const std::string& fileName);

// ---- The menus and lists that both main windows keep ----
// File > Open of the main window: one radio item per recent source (its file name with extension),
// item 1 checked. Answers the last item newly made, or nullptr.
TMenuItem* FillSourceMenu();
// Projects > Open project of f: one radio item per project (its name without folder and extension),
// item checked (1-based, 0 none) checked. Answers the last item newly made, or nullptr.
TMenuItem* FillProjectMenu(TMainFormBase* f, TNotifyEvent* handler, const std::vector<std::string>& files,
                           int32_t count, int32_t checked);
// Menu item k (1-based) of parent as the sender of handler; without a handler the item is only checked.
void ChooseListItem(TMenuItem* parent, int32_t k, const TNotifyEvent& handler);
// Writes the recent sources into the settings file at once (made when missing); a failure is logged.
void StoreSourceKeys(const std::string& settingsFile, const std::vector<std::string>& files, int32_t count);

// ---- Folders ----
// A document folder of the program's own: its path and its name under DocPath.
struct TOwnFolder {
  std::string* Path;
  const char* Name;
};
// Derives the folder paths of foundation/Globals.h from the special folders and the program's folder
// (AppPath, TmpPath, HomPath, DocPath, SavPath, DeskPath, LanPath under appPath, LibPath, PrjPath,
// SrcPath and the own folders under DocPath) and creates the temporary, settings and document folders
// that are missing: no installer prepares them on this platform. A program whose built-in texts
// differ from the other's names its own languages folder under the shared one (LanUserPath), so the
// two never read each other's Default.lan.
void DeriveFolders(const std::string& appPath, const std::vector<TOwnFolder>& ownFolders,
                   const std::string& ownLanguages = "");

// ---- The settings file ----
// Reads [Settings] Starts (a negative or unreadable count reads as 0) and writes the count of this
// start, which stops at the largest number the file can hold rather than wrapping to a negative one.
// A failed write is logged. Answers the count read.
int32_t CountStart(TIniFile& ini, const std::string& settingsFile);
// Reads settingsFile with read, after counting this start into starts (CountStart). firstStart is set
// while read runs: the file was missing, so the folders are being filled for the first time (its
// folder is made). False when the reading stopped halfway (the error is logged).
bool ReadSettingsFile(const std::string& settingsFile, bool& firstStart, int32_t& starts,
                      const std::function<void(TIniFile& ini)>& read);
// Writes settingsFile whole (its folder made when missing): the keys write puts in, then [Files]
// Library (the current library) and the recent sources. False, logged and the user told, when it
// cannot be written.
bool SaveSettingsFile(const std::string& settingsFile, const std::function<void(TIniFile& ini)>& write);
// Tells the user that the settings could not be saved in settingsFile: otherwise the session's changes
// would be lost without a word.
void ReportSettingsNotSaved(const std::string& settingsFile);

// Asks for the file to save a project in (starting in PrjPath); "" when the user cancels. A name
// without extension gets ".mpr".
std::string AskProjectFileName();
// The .mpr files of PrjPath into files from slot 1; answers the slot of defaultName (any case), 0 when
// it is not there.
int32_t ListProjects(std::vector<std::string>& files, int32_t& count, const std::string& defaultName);

// Takes names (the .lst files of LibPath) into LibraryLists from slot 1 and moves stored (the last used
// library, "" for none) to slot 1 when it is listed; entry 1 becomes the current library, and the three
// library combo boxes of f (when given) show the entries without extension, the first two chosen. At
// start-up without a stored library, entry 1 is kept in the settings file as [Files] Library.
void TakeLibraryLists(TIniFile& ini, const std::vector<std::string>& names, const std::string& stored, bool startUp,
                      TMainFormBase* f);

// ---- Languages ----
// The language files: slots 0..n-1; LanguageIndex is LanguageCombo's index.
extern std::vector<std::string> LanguageFiles;
extern int32_t LanguageIndex;
// The .lan files of both language folders into LanguageFiles from slot 0; without any, the program's
// built-in text is written as "Default.lan", which becomes the only entry. The language combo box of
// f (when given) lists them without extension, the chosen language (LanguageName) selected, and
// LanguageIndex is its slot (0 when no file has that name).
void ScanLanguages(const ::LanguageFiles::TProgramLanguage& language, TMainFormBase* f);

}  // namespace FileLists
