/*
 * Keeps the numbered lists behind the program's menus and combo boxes: recent source pictures,
 * projects, libraries and languages. Each list is a vector of ListSlots names filled from slot 1
 * (languages from slot 0) with a separate count. The recent-source list is read from and written
 * to the Files section of the settings file as keys Source_1, Source_2 and so on, and is rebuilt
 * into the Open1 menu after each change. When no listed source can be shown, it falls back to the
 * backup picture drawn from the program's artwork. The same code also derives the program's
 * folders, counts starts, and reads and saves the settings file around callbacks given by the
 * caller.
 */
#include "foundation/FileLists.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "foundation/Artwork.h"
#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace FileLists {

// The largest number of recent sources kept; LoadSourceHistory sets it to 8 again.
int32_t SourceMax = 8;
std::vector<std::string> SourceFiles(ListSlots);
int32_t SourceCount = 0, SourceIndex = 0;
TNotifyEvent OnSourceChange;
// Language file names from slot 0, so slot k is item k of the language combo box.
std::vector<std::string> LanguageFiles(ListSlots);
int32_t LanguageIndex = 0;

void ResetState() {
  SourceMax = 8;
  SourceFiles.assign(ListSlots, std::string());
  SourceCount = SourceIndex = 0;
  OnSourceChange = nullptr;
  LanguageFiles.assign(ListSlots, std::string());
  LanguageIndex = 0;
}

namespace {
const char* const kFiles = "Files";
std::string SourceKey(int32_t n) { return Format("Source_%d", int(n)); }

// The recent-source menu item k as the sender of OnSourceChange.
void ChooseSource(int32_t k) {
  // Does nothing before the main form exists; otherwise the item is passed to OnSourceChange, or
  // only checked when no handler is set.
  if (Form1 != nullptr) ChooseListItem(Form1->Open1, k, OnSourceChange);
}
}  // namespace

// Example: k = 3 and name "a.jpg" give " 3.  a.jpg"; the width of 2 lines up the captions up to
// 99.
std::string ListCaption(int32_t k, const std::string& name) { return Format("%2d.  %s", int(k), name.c_str()); }

// Clears list, then places names from slot first onwards until LastSlot is filled; any further
// names are dropped with one log line. Returns how many were placed.
int32_t FillSlots(std::vector<std::string>& list, int32_t first, const std::vector<std::string>& names,
                  const char* what) {
  list.assign(ListSlots, std::string());
  int32_t n = 0;
  for (const std::string& name : names) {
    if (first + n > LastSlot) {
      Support::AddLogLine(Format("%s: only the first %d files are listed", what, int(n)));
      break;
    }
    list[size_t(first + n)] = name;
    ++n;
  }
  return n;
}

std::vector<std::string> Entries(const std::vector<std::string>& list, int32_t count) {
  // Only slots 1..count are returned, with count limited to what the vector holds after slot 0.
  count = std::clamp<int32_t>(count, 0, int32_t(list.size()) - 1);
  return std::vector<std::string>(list.begin() + 1, list.begin() + 1 + count);
}

std::vector<std::string> WithoutExtensions(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(Support::FileNameWithoutExt(n));
  return out;
}

void CheckListItem(TMenuItem* parent, int32_t k) {
  for (size_t i = 0; i < parent->Items.size(); ++i) parent->Items[i]->SetChecked(int32_t(i) + 1 == k);
}

// Menu items are named prefix1, prefix2 and so on and are reused when the form already has them,
// so refilling makes no duplicates. Returns the last item it had to make, or nullptr when all of
// them existed.
TMenuItem* FillListMenu(TForm* form, TMenuItem* parent, const char* prefix, TNotifyEvent* handler,
                        const std::vector<std::string>& captions, int32_t checked) {
  if (form == nullptr || parent == nullptr) return nullptr;
  TMenuItem* made = nullptr;
  std::vector<TMenuItem*> items;
  for (size_t i = 0; i < captions.size(); ++i) {
    const std::string name = Format("%s%d", prefix, int(i) + 1);
    TMenuItem* item = form->FindAs<TMenuItem>(name);
    if (item == nullptr) {
      item = form->Make<TMenuItem>(name);
      made = item;
    }
    item->ParentName = parent->Name;
    // The handler is captured by address, so a later change to the event it points at reaches
    // items made earlier.
    item->OnClick = [handler](TObject* sender) {
      if (handler != nullptr && *handler) (*handler)(sender);
    };
    item->SetCaption(captions[i]);
    items.push_back(item);
  }
  // Replacing the list drops items beyond the new captions from the menu; Rebuild then shows the
  // new order.
  parent->Items = std::move(items);
  parent->Rebuild();
  CheckListItem(parent, checked);
  return made;
}

// Reads Source_1 .. Source_max in order and packs the usable files into slots 1..count, so a gap
// or a vanished file leaves no empty slot. Example: Source_1 missing, Source_2 = a.jpg readable
// and Source_3 unreadable give count 1 with a.jpg in slot 1, and Source_3 is deleted.
int32_t ReadSourceKeys(TIniFile& ini, std::vector<std::string>& files, int32_t max) {
  files.assign(ListSlots, std::string());
  int32_t count = 0;
  for (int32_t n = 1; n <= max; ++n) {
    const std::string key = SourceKey(n);
    if (!ini.ValueExists(kFiles, key)) continue;
    const std::string file = ini.ReadString(kFiles, key, "");
    if (FileExists(file) && Support::MayReadFile(file)) {
      files[size_t(++count)] = file;
    } else {
      // Every copy of the key goes; on a disk that cannot be written the entry is only left out.
      while (ini.ValueExists(kFiles, key) && ini.DeleteKey(kFiles, key)) {
      }
    }
  }
  return count;
}

void WriteSourceKeys(TIniFile& ini, const std::vector<std::string>& files, int32_t count) {
  for (int32_t k = 1; k <= count; ++k) ini.WriteString(kFiles, SourceKey(k), files[size_t(k)]);
  for (const std::string& key : ini.ReadSection(kFiles)) {
    // A key needs more than the seven-letter prefix, and the prefix is compared without regard to
    // case; keys whose rest is not a number are left alone.
    if (key.size() <= 7 || !SameText(key.substr(0, 7), "Source_")) continue;
    int64_t n = 0;
    // Example: count 3 with a Source_5 left from an earlier, longer list removes Source_5.
    if (TryStrToInt(key.substr(7), n) && n > count)
      // Every copy of the key goes; on a disk that cannot be written the entry is only left out.
      while (ini.ValueExists(kFiles, key) && ini.DeleteKey(kFiles, key)) {
      }
  }
}

// Returns the slot of fileName when it is already listed and leaves the list as it is. Otherwise
// fileName takes slot 1, the others move down, the last one drops off once max is reached, and
// every entry equal to backup is removed before 0 is returned. Example: A, B, C with max 3, adding
// D with backup B, gives D, A and count 2.
int32_t AddToHistory(std::vector<std::string>& files, int32_t& count, int32_t max, const std::string& fileName,
                     const std::string& backup) {
  for (int32_t k = 1; k <= count; ++k)
    if (files[size_t(k)] == fileName) return k;
  count = std::min(count + 1, max);
  for (int32_t k = count; k >= 2; --k) files[size_t(k)] = files[size_t(k) - 1];
  files[1] = fileName;
  int32_t kept = 0;
  for (int32_t k = 1; k <= count; ++k)
    if (files[size_t(k)] != backup) files[size_t(++kept)] = files[size_t(k)];
  for (int32_t k = kept + 1; k <= count; ++k) files[size_t(k)].clear();
  count = kept;
  return 0;
}

// Slots 1..index-1 move down one and fileName takes slot 1, so the entry at index is overwritten:
// A, B, C with index 3 and C gives C, A, B. count only changes from 0 to 1.
void MoveToTop(std::vector<std::string>& files, int32_t& count, int32_t index, const std::string& fileName) {
  const int32_t from = std::clamp(index, 1, LastSlot);
  for (int32_t k = from; k >= 2; --k) files[size_t(k)] = files[size_t(k) - 1];
  files[1] = fileName;
  count = std::max(count, 1);
}

TMenuItem* FillSourceMenu() {
  if (Form1 == nullptr) return nullptr;
  std::vector<std::string> captions;
  for (int32_t k = 1; k <= SourceCount; ++k)
    captions.push_back(ListCaption(k, ExtractFileName(SourceFiles[size_t(k)])));
  return FillListMenu(Form1, Form1->Open1, "SourceItem", &OnSourceChange, captions, 1);
}

// When no stored source is usable and a backup is given, the list names at least the backup
// picture, and on a first start that entry is also stored. SourceFileName ends as slot 1, which is
// empty when nothing is listed.
TMenuItem* LoadSourceHistory(TIniFile& ini, const std::string& backup, bool firstStart,
                             const std::function<void()>& noneFound) {
  SourceMax = 8;
  SourceCount = ReadSourceKeys(ini, SourceFiles, SourceMax);
  if (SourceCount == 0) {
    if (noneFound) noneFound();
    // An entry without a file would offer nothing and name nothing.
    if (!backup.empty()) {
      SourceFiles[1] = backup;
      SourceCount = 1;
      if (firstStart) ini.WriteString(kFiles, SourceKey(1), SourceFiles[1]);
    }
  }
  TMenuItem* made = FillSourceMenu();
  SourceIndex = 1;
  SourceFileName = SourceFiles[1];
  return made;
}

// Tries the listed sources in order with show, which reads SourceFileName; the first one that
// works moves to the top.
bool ShowStartSource(const std::function<bool()>& show, const std::string& backup) {
  for (int32_t k = 1; k <= SourceCount; ++k) {
    SourceFileName = SourceFiles[size_t(k)];
    if (!show()) continue;
    if (k > 1) {
      MoveToTop(SourceFiles, SourceCount, k, SourceFileName);
      FillSourceMenu();
    }
    SourceIndex = 1;
    return true;
  }
  // None of them could be shown: the backup picture is written anew and shown.
  if (WriteBackupPicture(backup)) {
    SourceFileName = backup;
    if (show()) {
      int32_t listed = 0;
      for (int32_t k = 1; k <= SourceCount; ++k)
        if (SourceFiles[size_t(k)] == backup) listed = k;
      // The sources that could not be shown stay listed after it: they may be readable again later.
      if (listed == 0) SourceCount = std::min(SourceCount + 1, SourceMax);
      MoveToTop(SourceFiles, SourceCount, listed > 0 ? listed : SourceCount, backup);
      FillSourceMenu();
      SourceIndex = 1;
      return true;
    }
  }
  // Everything failed: SourceFileName points at the first listed source again, or is empty.
  SourceFileName = SourceCount > 0 ? SourceFiles[1] : std::string();
  return false;
}

bool WriteBackupPicture(const std::string& file) {
  if (file.empty()) {
    Support::AddLogLine("No folder for the backup source picture");
    return false;
  }
  TBitmap32 picture;
  if (!Artwork::LoadResourcePicture("Emergency", picture)) {
    Support::AddLogLine("Missing picture resource: Emergency");
    return false;
  }
  // Written as JPEG at quality 90, replacing any file already there.
  if (!Pictures::SavePicture(picture, file, TPictureFormat::Jpeg, 90, TLinkWrite::Replace)) {
    Support::AddLogLine("Cannot write " + file);
    return false;
  }
  return true;
}

TMenuItem* AddSourceToHistory(const std::string& fileName, const std::string& settingsFile,
                              const std::string& backup) {
  if (Form1 == nullptr || fileName.empty()) return nullptr;
  const int32_t listed = AddToHistory(SourceFiles, SourceCount, SourceMax, fileName, backup);
  // An entry that is already listed is only chosen again; the stored keys stay as they are.
  if (listed > 0) {
    ChooseSource(listed);
    return nullptr;
  }
  TMenuItem* made = FillSourceMenu();
  // A new entry changes the list, so the keys are stored in the settings file at once.
  StoreSourceKeys(settingsFile, SourceFiles, SourceCount);
  SourceIndex = 1;
  SourceFileName = SourceFiles[1];
  ChooseSource(1);
  return made;
}

TMenuItem* MoveSourceToTop() {
  // Works only once the main form has been activated.
  if (Form1 == nullptr || !Form1->FormActivated) return nullptr;
  MoveToTop(SourceFiles, SourceCount, SourceIndex, SourceFileName);
  TMenuItem* made = FillSourceMenu();
  SourceIndex = 1;
  return made;
}

TMenuItem* FillProjectMenu(TMainFormBase* f, TNotifyEvent* handler, const std::vector<std::string>& files,
                           int32_t count, int32_t checked) {
  if (f == nullptr) return nullptr;
  std::vector<std::string> captions;
  // A project saved outside the projects folder is listed by its full path.
  for (int32_t k = 1; k <= count; ++k)
    captions.push_back(ListCaption(k, Support::FileNameWithoutExt(ExtractFileName(files[size_t(k)]))));
  return FillListMenu(f, f->OpenProject1, "ProjectItem", handler, captions, checked);
}

// k counts from 1; a k outside the menu's items does nothing.
void ChooseListItem(TMenuItem* parent, int32_t k, const TNotifyEvent& handler) {
  if (parent == nullptr || k < 1 || size_t(k) > parent->Items.size()) return;
  if (handler) handler(parent->Items[size_t(k) - 1]);
  else CheckListItem(parent, k);
}

void StoreSourceKeys(const std::string& settingsFile, const std::vector<std::string>& files, int32_t count) {
  // Write failures and exceptions are only logged; the caller goes on either way.
  try {
    ForceDirectories(ExtractFileDir(settingsFile));
    TIniFile ini(settingsFile);
    ini.BeginUpdate();
    WriteSourceKeys(ini, files, count);
    if (!ini.EndUpdate()) Support::AddLogLine("Cannot write " + settingsFile);
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("Error in storing the recent sources: ") + e.what());
  }
}

int32_t CountStart(TIniFile& ini, const std::string& settingsFile) {
  // Returns the count stored before this start and writes one more, never past the largest
  // int32_t; a negative stored value counts as 0. Example: a stored 4 returns 4 and writes 5.
  const int32_t starts = std::max(ini.ReadInteger("Settings", "Starts", 0), 0);
  const int32_t next = starts < std::numeric_limits<int32_t>::max() ? starts + 1 : starts;
  if (!ini.WriteInteger("Settings", "Starts", next)) Support::AddLogLine("Cannot write " + settingsFile);
  return starts;
}

void DeriveFolders(const std::string& appPath, const std::vector<TOwnFolder>& ownFolders,
                   const std::string& ownLanguages) {
  AppPath = ExcludeTrailingPathDelimiter(appPath);
  TmpPath = GetSpecialFolder(TSpecialFolder::Temp);
  HomPath = GetSpecialFolder(TSpecialFolder::CommonAppData) + "/Orv/Vantrell Zel";
  DocPath = GetSpecialFolder(TSpecialFolder::CommonDocuments) + "/Orv/Vantrell Zel";
  SavPath = GetSpecialFolder(TSpecialFolder::MyPictures);
  DeskPath = GetSpecialFolder(TSpecialFolder::Desktop);
  LanPath = AppPath + "/Languages";
  LanUserPath = ownLanguages.empty() ? std::string() : HomPath + "/Languages/" + ownLanguages;
  LibPath = DocPath + "/Libraries";
  PrjPath = DocPath + "/Projects";
  SrcPath = DocPath + "/Sources";
  // A fresh home may also lack the Pictures folder, where the saved mosaics, reports and layout files go.
  std::vector<std::string> folders = {TmpPath, HomPath + "/Settings", LibPath, PrjPath, SrcPath, SavPath};
  // Each own folder's Path pointer receives its folder under DocPath, and that folder is created
  // with the others.
  for (const TOwnFolder& own : ownFolders) {
    *own.Path = DocPath + "/" + own.Name;
    folders.push_back(*own.Path);
  }
  // Failures are only logged; start-up carries on.
  for (const std::string& folder : folders)
    if (!ForceDirectories(folder)) Support::AddLogLine("Cannot create the folder " + folder);
}

bool ReadSettingsFile(const std::string& settingsFile, bool& firstStart, int32_t& starts,
                      const std::function<void(TIniFile& ini)>& read) {
  bool complete = false;
  try {
    // A missing file makes this a first start; its folder is made so that the settings can be
    // written there later.
    firstStart = !FileExists(settingsFile);
    if (firstStart) {
      if (!ForceDirectories(ExtractFileDir(settingsFile)))
        Support::AddLogLine("Cannot create the folder " + ExtractFileDir(settingsFile));
      Support::AddLogLine("No settings file: starting with the defaults");
    }
    TIniFile ini(settingsFile);
    starts = CountStart(ini, settingsFile);
    read(ini);
    // complete stays false when opening, counting or read throws; when the throw comes before
    // CountStart, starts is not set.
    complete = true;
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("Error in reading the settings: ") + e.what());
  }
  // The first-start flag is true only while read runs; callers see false after the return.
  firstStart = false;
  return complete;
}

// Writes the caller's values first, then the current library and the recent sources, all in one
// update. Any failure shows the warning of ReportSettingsNotSaved and returns false.
bool SaveSettingsFile(const std::string& settingsFile, const std::function<void(TIniFile& ini)>& write) {
  using namespace LibraryIO;
  try {
    ForceDirectories(ExtractFileDir(settingsFile));
    TIniFile ini(settingsFile);
    ini.BeginUpdate();
    write(ini);
    // The library name is written only when LibraryListIndex lies within the list.
    if (LibraryListCount > 0 && LibraryListIndex >= 1 && size_t(LibraryListIndex) < LibraryLists.size())
      ini.WriteString(kFiles, "Library", LibraryLists[size_t(LibraryListIndex)]);
    WriteSourceKeys(ini, SourceFiles, SourceCount);
    if (ini.EndUpdate()) return true;
    Support::AddLogLine("Cannot write " + settingsFile);
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("Error in saving the settings: ") + e.what());
  }
  ReportSettingsNotSaved(settingsFile);
  return false;
}

void ReportSettingsNotSaved(const std::string& settingsFile) {
  MessageDlg("The settings could not be saved in " + settingsFile + "." + "   \r" +
                 "The changes made in this session will not be there at the next start." + "   ",
             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

std::string AskProjectFileName() {
  TFileDialogRequest dialog;
  dialog.save = true;
  dialog.filter = "Vantrell project files (*.mpr)|*.mpr|All files (*.*)|*.*";
  dialog.initialDir = PrjPath;
  dialog.defaultExt = "mpr";
  // Returns empty when the dialog is cancelled or gives no name; a name without an extension gets
  // .mpr.
  if (!PromptForFile(dialog) || dialog.fileName.empty()) return "";
  std::string fileName = dialog.fileName;
  if (ExtractFileExt(fileName).empty()) fileName += ".mpr";
  return fileName;
}

// Returns the slot whose name equals defaultName without regard to case (the last one when several
// match), or 0 when none does.
int32_t ListProjects(std::vector<std::string>& files, int32_t& count, const std::string& defaultName) {
  count = FillSlots(files, 1, ListFiles(PrjPath, {".mpr"}), "Projects");
  int32_t index = 0;
  for (int32_t k = 1; k <= count; ++k)
    if (SameText(files[size_t(k)], defaultName)) index = k;
  return index;
}

void TakeLibraryLists(TIniFile& ini, const std::vector<std::string>& names, const std::string& stored, bool startUp,
                      TMainFormBase* f) {
  LibraryListCount = FillSlots(LibraryLists, 1, names, "Libraries");
  if (startUp && stored.empty() && LibraryListCount > 0) ini.WriteString(kFiles, "Library", LibraryLists[1]);
  // The stored library is swapped into slot 1 so that it becomes the current one; at start-up with
  // nothing stored, the first library found is written as the stored one.
  if (!stored.empty()) {
    int32_t found = 0;
    for (int32_t k = 1; k <= LibraryListCount; ++k)
      if (LibraryLists[size_t(k)] == stored) found = k;
    if (found > 1) std::swap(LibraryLists[1], LibraryLists[size_t(found)]);
  }
  LibraryListIndex = 1;
  LibraryName = LibraryLists[1];
  if (f == nullptr) return;
  const std::vector<std::string> shown = WithoutExtensions(Entries(LibraryLists, LibraryListCount));
  f->LibOneCombo->SetItems(shown);
  f->LibTwoCombo->SetItems(shown);
  f->OpenLibCombo->SetItems(shown);
  f->OpenLibCombo->SetItemIndex(0);
  // Combo indices count from 0 while slots count from 1: the second combo takes the second library
  // when there are two or more.
  if (LibraryListCount > 0) {
    f->LibOneCombo->SetItemIndex(0);
    f->LibTwoCombo->SetItemIndex(LibraryListCount >= 2 ? 1 : 0);
    LibraryIO::ShowLibraryDetails(LibraryLists[1]);
  }
}

void ScanLanguages(const ::LanguageFiles::TProgramLanguage& language, TMainFormBase* f) {
  std::vector<std::string>& files = LanguageFiles;
  std::vector<std::string> names = ::LanguageFiles::ListLanguageFiles();
  // Without language files the built-in English is written, so that a file always exists. A program
  // with a languages folder of its own keeps its built-in English there whatever the shared folder holds.
  const std::string own = ::LanguageFiles::UserLanguageFolder() + "/Default.lan";
  if (names.empty() || (!LanUserPath.empty() && !FileExists(own))) {
    if (language.WriteDefaultLanguageFile())
      names = ::LanguageFiles::ListLanguageFiles();
    else
      Support::AddLogLine("Cannot write " + own);
    // Even when writing fails, the list names the default file, so the combo box never stays
    // empty.
    if (names.empty()) names = {"Default.lan"};
  }
  // Languages fill from slot 0, so the combo index equals the slot. The language matching
  // LanguageName is chosen, otherwise the first one.
  int32_t count = FillSlots(files, 0, names, "Languages");
  int32_t index = 0;
  if (f != nullptr) f->LanguageCombo->ClearItems();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Support::FileNameWithoutExt(files[size_t(i)]);
    if (f != nullptr) f->LanguageCombo->AddItem(name);
    if (name == ::LanguageFiles::LanguageName) index = i;
  }
  if (f != nullptr) f->LanguageCombo->SetItemIndex(index);
  LanguageIndex = index;
}

}  // namespace FileLists
