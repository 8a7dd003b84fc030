/*
 * Moves the video program's settings, projects and file lists between disk and the controls of the
 * main window. ReadSettings reads the settings file into controls and globals, then scans the
 * folders for recent sources, libraries, projects, languages and camera-path files; it writes the
 * default project from the controls when that project is not listed. SaveSettings writes the
 * settings back. A project travels through ProjectValues: CaptureProjectValues copies controls
 * into the slots, WriteProjectSlots and ReadProjectFile move the slots to and from a file, and
 * ApplyProjectValues sets the controls and fires the window's handlers. The lists, counts, slots,
 * FirstStart flag and handlers live in this namespace and are shared by all these routines; the
 * window sets the handlers, and ResetState returns everything to its start values.
 */
#include "video/FileIO.h"

#include <algorithm>
#include <exception>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video/LanguageIO.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoSupport.h"

namespace FileIO {

// ScanProjectsPass looks for and writes this name, and ApplyProjectValues compares ProjectFileName
// against it case-insensitively.
const char* const DefaultProjectName = "DefaultVideo.mpr";
// RebuildMoviePathMenu creates the menu item with this component name once, then finds it again by
// this name on later rebuilds.
const char* const MoviePathBrowseItem = "MoviePathBrowse";

// Index 0 of both lists is unused and entries sit at 1..count, so a list holds at most ListSlots -
// 1 files; that is the limit the add paths check.
std::vector<std::string> ProjectFiles(ListSlots);
int32_t ProjectCount = 0, ProjectIndex = 0;
std::vector<std::string> MoviePathFiles(ListSlots);
int32_t MoviePathCount = 0;
// Sized one past the slot count so that slots are indexed 1..ProjectSlotCount directly.
std::vector<int32_t> ProjectValues(ProjectSlotCount + 1);
std::string ProjectFileName;
std::string WindowViews = "100";
int32_t Starts = 0;
bool AdminNoticeSeen = false;

// Fire and the menu lambdas test each handler before calling it, so an unset one does nothing.
TNotifyEvent OnProjectOpenOrSave, OnManageMoviePaths;
TNotifyEvent OnMuteSound, OnSelectVideoType, OnSelectVideoSize, OnParamChange, OnActivateSmartGrid;

namespace {

using FileLists::Entries;
using FileLists::FillListMenu;
using FileLists::FillSlots;
using FileLists::ListCaption;
using FileLists::WithoutExtensions;
using Support::AddLogLine;
using Support::FileNameWithoutExt;

const char* const kSettings = "Settings";
const char* const kFiles = "Files";
const char* const kXML = "XML";
const char* const kProject = "Project";

// No settings file existed when this start began: the folders are filled for the first time, so a
// missing default file is the normal course and not worth a dialog.
bool FirstStart = false;

// The texts of the messages that the settings may show before the language file is read.
std::string Text(int n) {
  // When Interactive has no text for n, the built-in English below is used; a number not listed
  // there still gives the empty string.
  std::string t = Interactive(n);
  if (!t.empty()) return t;
  switch (n) {
    case 85: return "There is no tile library in the libraries folder yet.";
    case 347: return "None of the recent source pictures could be found.";
    case 349: return "A backup picture is shown instead.";
    case 350: return "Please open a source picture of your own.";
    case 351: return "The default project was missing; it has been written from the current settings.";
    default: return t;
  }
}

// Slot 7 gives the key "Var7"; reading and writing use the same keys, so each key maps back to the
// same slot.
std::string ProjectKey(int32_t slot) { return Format("Var%d", int(slot)); }

// Check boxes and switches are stored as 1 or 0 in the integer slots; ApplyProjectValues treats
// any non-zero value as on.
int32_t B(bool b) { return b ? 1 : 0; }

// A combo box index from a file, kept inside the list (no item for an empty list).
void SetComboIndex(TComboBox* combo, int32_t index) {
  const int32_t count = int32_t(combo->Items().size());
  // Example: with three items, a stored 9 selects item 2 and a stored -1 selects item 0, so a
  // negative value never clears a non-empty list.
  combo->SetItemIndex(count == 0 ? -1 : std::clamp(index, 0, count - 1));
}

// Most routines here return early when this is null; ScanLibraryLists instead treats null as
// start-up.
TVideoFormBase* Window() { return VideoForm1; }

void Fire(const TNotifyEvent& handler) {
  // Handlers are called with a null sender, so they cannot rely on knowing which control raised
  // them.
  if (handler) handler(nullptr);
}

void ScanProjectsPass(bool mayWriteDefault) {
  // ListProjects fills ProjectFiles and returns the default project's slot, 0 when it is not
  // listed. The default is written only when mayWriteDefault is true; the rescan after a write
  // passes false, so a written file that is still not found does not loop.
  ProjectIndex = FileLists::ListProjects(ProjectFiles, ProjectCount, DefaultProjectName);
  if (ProjectIndex > 0 || !mayWriteDefault) {
    RebuildProjectMenu();
    return;
  }
  // The default project is the state of the controls at this moment of the start.
  CaptureProjectValues();
  if (FirstStart) AddLogLine(std::string("First start: ") + DefaultProjectName + " written");
  else MessageDlg(Text(351), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  // Creates PrjPath when it is missing, so the write below does not fail on an absent folder.
  ForceDirectories(PrjPath);
  if (!WriteProjectSlots(PrjPath + "/" + DefaultProjectName)) {
    AddLogLine("Cannot write " + PrjPath + "/" + DefaultProjectName);
    RebuildProjectMenu();
    return;
  }
  ScanProjectsPass(false);
}

bool ReadProjectFile(const std::string& path) {
  if (!FileExists(path)) return false;
  TIniFile ini(path);
  // Each missing key keeps the slot's current value as its default. A file holding only
  // Var1..Var40 therefore leaves slots 41..60 as they were, and a missing file changes nothing and
  // returns false.
  for (int32_t slot = 1; slot <= ProjectSlotCount; ++slot)
    ProjectValues[size_t(slot)] = ini.ReadInteger(kProject, ProjectKey(slot), ProjectValues[size_t(slot)]);
  // The controls are set from the slots only after all of them are read.
  ApplyProjectValues();
  return true;
}

// A project entry: the name for one in PrjPath, else the full path.
std::string EntryFor(const std::string& fileName) {
  // SameText compares the folder case-insensitively: PrjPath + "/a.mpr" gives "a.mpr", while a
  // file in any other folder keeps its full path. ProjectPath turns the entry back into a path.
  return SameText(ExtractFileDir(fileName), PrjPath) ? ExtractFileName(fileName) : fileName;
}

std::string ProjectPath(const std::string& entry) {
  // An entry without '/' is a bare name in PrjPath; any other entry is already a full path.
  return entry.find('/') == std::string::npos ? PrjPath + "/" + entry : entry;
}

}  // namespace

// ---- Folders ----

void DeriveFolders(const std::string& appPath) { FileLists::DeriveFolders(appPath, {}, "Vantrell Video"); }

std::string SettingsFileName() { return HomPath + "/Settings/VantrellVideo.ini"; }

std::string BackupPictureFile() {
  const std::string own = VideoSupport::PrivateTempFolder();
  return own.empty() ? std::string() : own + "/VantrellPro_Emergency_Picture.jpg";
}

// ---- Settings ----

bool ReadSettings() {
  TVideoFormBase* f = Window();
  if (f == nullptr) return false;
  const std::string fileName = SettingsFileName();
  // The language file is read after the settings; the messages met on the way need texts before that.
  if (Interactive(110).empty()) LanguageIO::Language.LoadBuiltInTexts();
  // The lambda gets the open settings file, and each reader's last argument is the value used when
  // the key is missing. The folder scans run inside the lambda because LoadSourceHistory and
  // ScanLibraryLists read from this same file.
  return FileLists::ReadSettingsFile(fileName, FirstStart, Starts, [&](TIniFile& ini) {
    WindowViews = ini.ReadString(kSettings, "Windows", "100");
    f->ResampleQuality = ini.ReadInteger(kSettings, "ResampleQuality", 1);
    (void)ini.ReadInteger(kSettings, "Codec", 0);  // not applied: the codec comes from the project
    LanguageIO::LanguageName = Trim(ini.ReadString(kSettings, "Language", "English"));
    // A key holding only spaces trims to empty and falls back to English.
    if (LanguageIO::LanguageName.empty()) LanguageIO::LanguageName = "English";
    AdminNoticeSeen = ini.ReadBool(kSettings, "AdminMode", false);
    const bool mute = ini.ReadBool(kSettings, "MuteSound", true);
    f->SWAutoOpen->SetOn(ini.ReadBool(kSettings, "OpenFolder", false));
    f->SWKeep->SetOn(ini.ReadBool(kSettings, "KeepSensitivity", false));
    f->SWAutoUpdate->SetOn(ini.ReadBool(kSettings, "AutoUpdate", false));
    f->CBForce->SetChecked(ini.ReadBool(kSettings, "ConstantSpeed", false));
    f->CBSmooth->SetChecked(ini.ReadBool(kSettings, "SmoothPath", false));
    SetComboIndex(f->ResizeQCombo, ini.ReadInteger(kSettings, "ResizeQuality", 1));
    f->IntervalBar->SetPosition(ini.ReadInteger(kSettings, "DefaultFrameInterval", 50));
    f->SWExitSave->SetOn(ini.ReadBool(kSettings, "SaveAtExit", true));
    f->LogEnabled = ini.ReadBool(kXML, "HasTracer", false);
    f->SWHighDPI->SetOn(ini.ReadBool(kSettings, "UseHighDPI", true));

    // The mute handler inverts the state, so it ends as the key says, shown and passed to the player.
    f->SoundMuted = !mute;
    if (OnMuteSound) OnMuteSound(f->MuteImg);
    else f->SoundMuted = mute;

    // The scans come after the settings above. As a result, ScanProjects may write the default
    // project from controls that already hold the stored settings.
    LoadSourceHistory(ini);
    ScanLibraryLists(ini);
    ScanProjects();
    ScanLanguages();
    ScanMoviePaths();
    f->OpenSourceDlg.initialDir = GetSpecialFolder(TSpecialFolder::MyPictures);
    f->OpenVideoDlg.initialDir = GetSpecialFolder(TSpecialFolder::MyPictures);
  });
}

bool SaveSettings() {
  TVideoFormBase* f = Window();
  if (f == nullptr) return false;
  // The lambda writes into the file that SaveSettingsFile opens. Its result is returned after the
  // log is saved, so a failed log write does not change it.
  const bool saved = FileLists::SaveSettingsFile(SettingsFileName(), [f](TIniFile& ini) {
    ini.WriteString(kSettings, "Windows", WindowViews);
    ini.WriteInteger(kSettings, "ResampleQuality", f->ResampleQuality);
    // The last codec is never kept as the preference.
    const int32_t codec = f->CodecCombo->ItemIndex();
    // Example: with five codecs, indices 0..3 are written and 4 is not; no selection (-1) is not
    // written either.
    if (codec >= 0 && codec < int32_t(f->CodecCombo->Items().size()) - 1) ini.WriteInteger(kSettings, "Codec", codec);
    ini.WriteString(kSettings, "Language", LanguageIO::LanguageName.empty() ? std::string("English") : LanguageIO::LanguageName);
    ini.WriteBool(kSettings, "AdminMode", AdminNoticeSeen);
    ini.WriteBool(kSettings, "MuteSound", f->SoundMuted);
    ini.WriteBool(kSettings, "OpenFolder", f->SWAutoOpen->IsOn());
    ini.WriteBool(kSettings, "KeepSensitivity", f->SWKeep->IsOn());
    ini.WriteBool(kSettings, "AutoUpdate", f->SWAutoUpdate->IsOn());
    ini.WriteBool(kSettings, "ConstantSpeed", f->CBForce->Checked());
    ini.WriteBool(kSettings, "SmoothPath", f->CBSmooth->Checked());
    ini.WriteInteger(kSettings, "ResizeQuality", f->ResizeQCombo->ItemIndex());
    ini.WriteInteger(kSettings, "DefaultFrameInterval", f->IntervalBar->Position());
    ini.WriteBool(kSettings, "UseHighDPI", f->SWHighDPI->IsOn());
  });
  // The log goes to the desktop, never to the root of the file system.
  if (f->LogEnabled && !DeskPath.empty() && DeskPath != "/") {
    TStringList log;
    log.Lines = f->LogBook->Lines();
    if (!log.SaveToFile(DeskPath + "/Logbook.txt")) AddLogLine("Cannot write " + DeskPath + "/Logbook.txt");
  }
  return saved;
}

// ---- Recent sources ----

void LoadSourceHistory(TIniFile& ini) {
  // The callback writes the backup picture and then reports it: on a first start only to the log,
  // otherwise with the three texts in one dialog.
  FileLists::LoadSourceHistory(ini, BackupPictureFile(), FirstStart, [] {
    FileLists::WriteBackupPicture(BackupPictureFile());
    if (FirstStart)
      AddLogLine("First start: the backup source picture written");
    else
      MessageDlg(Text(347) + "\r\n" + Text(349) + "\r\n" + Text(350), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  });
}

void AddSourceToHistory(const std::string& fileName) {
  FileLists::AddSourceToHistory(fileName, SettingsFileName(), BackupPictureFile());
}

void MoveSourceToTop() { FileLists::MoveSourceToTop(); }

// ---- Libraries, projects, languages, camera paths ----

void ScanLibraryLists(TIniFile& ini) {
  TVideoFormBase* f = Window();
  // Start-up means the window is absent or not yet activated. Only then is the stored library name
  // read from the file; later rescans pass an empty name.
  const bool startUp = f == nullptr || !f->FormActivated;
  const std::string stored = startUp ? ini.ReadString(kFiles, "Library", "") : std::string();
  const std::vector<std::string> names = LibraryIO::ListLibraryLists();
  if (names.empty()) {
    // A first start has no library yet: the user has not made one, and nothing has failed.
    if (FirstStart)
      AddLogLine("First start: no tile library yet");
    else
      MessageDlg(Text(85), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    // The count is set to 0 and TakeLibraryLists is not called.
    LibraryListCount = 0;
    return;
  }
  FileLists::TakeLibraryLists(ini, names, stored, startUp, f);
}

void ScanProjects() { ScanProjectsPass(true); }

void RebuildProjectMenu() {
  FileLists::FillProjectMenu(Window(), &OnProjectOpenOrSave, ProjectFiles, ProjectCount, ProjectIndex);
}

void ScanLanguages() {
  FileLists::ScanLanguages(LanguageIO::Language, Window());
}

namespace {
// Projects > Open movie path from the list; item checked (1-based, 0 none).
void RebuildMoviePathMenu(int32_t checked) {
  TVideoFormBase* f = Window();
  if (f == nullptr) return;
  std::vector<std::string> captions;
  for (int32_t k = 1; k <= MoviePathCount; ++k)
    captions.push_back(ListCaption(k, FileNameWithoutExt(MoviePathFiles[size_t(k)])));
  FillListMenu(f, f->Openmoviepath1, "MoviePathItem", &OnManageMoviePaths, captions, checked);
  // Last, a path file from anywhere.
  TMenuItem* browse = f->FindAs<TMenuItem>(MoviePathBrowseItem);
  // The browse item is made once and found by name afterwards, so repeated rebuilds reuse one item
  // and its click handler.
  if (browse == nullptr) {
    browse = f->Make<TMenuItem>(MoviePathBrowseItem);
    browse->SetCaption("Other path file...");
    browse->OnClick = [](TObject* sender) {
      if (OnManageMoviePaths) OnManageMoviePaths(sender);
    };
  }
  // The browse item is attached again on every rebuild, after the listed files, so it stays the
  // last entry of the submenu.
  browse->ParentName = f->Openmoviepath1->Name;
  f->Openmoviepath1->Items.push_back(browse);
  f->Openmoviepath1->Rebuild();
}
}  // namespace

void ScanMoviePaths() {
  // FillSlots fills the list from slot 1 with the .pth files of PrjPath and returns their count;
  // the menu is then rebuilt with nothing checked.
  MoviePathCount = FillSlots(MoviePathFiles, 1, ListFiles(PrjPath, {".pth"}), "Movie paths");
  RebuildMoviePathMenu(0);
}

void LoadOrSaveMoviePath(uint8_t index) {
  // An index above MoviePathCount is ignored.
  if (index > 0) {
    if (index <= MoviePathCount) CameraPath::LoadMoviePath(MoviePathFiles[size_t(index)]);
    return;
  }
  const std::string file = CameraPath::SaveMoviePathAs();
  // An empty result leaves the list and the menu unchanged.
  if (file.empty()) return;
  // Listed by its bare name; saving over a listed file checks it again instead of listing it twice.
  const std::string name = ExtractFileName(file);
  int32_t slot = 0;
  for (int32_t k = 1; k <= MoviePathCount; ++k)
    if (SameText(MoviePathFiles[size_t(k)], name)) slot = k;
  if (slot == 0) {
    // Example: if ListSlots were 10, slots 1..9 would be usable, and at a count of 9 the file is
    // saved but not listed.
    if (MoviePathCount + 1 >= ListSlots) {
      AddLogLine("Movie paths: the list is full; " + file + " is not listed");
      return;
    }
    slot = ++MoviePathCount;
    MoviePathFiles[size_t(slot)] = name;
  }
  RebuildMoviePathMenu(slot);
}

// ---- Projects ----

void CaptureProjectValues() {
  const TVideoFormBase* f = Window();
  if (f == nullptr) return;
  std::vector<int32_t>& v = ProjectValues;
  // Resizing first keeps the fixed indices in range whatever size the vector had.
  v.resize(ProjectSlotCount + 1);
  // Slots not assigned in this routine keep what they held, so a project written from this state
  // carries them over from the last file read.
  v[1] = f->AmountBar->Position();
  v[2] = f->QBar->Position();
  v[3] = f->DistBar->Position();
  v[4] = f->FlipBar->Position();
  v[5] = B(f->SWTestRun->IsOn());
  v[6] = B(f->RBQuick->Checked());
  v[7] = B(f->SWSmart->IsOn());
  v[8] = f->ShapeBar->Position();
  v[9] = B(f->RBProduction->Checked());
  v[10] = f->VidBar->Position();
  v[11] = B(f->CBRedraw->Checked());
  v[12] = f->VidExplBar->Position();
  v[13] = B(f->CBLeadIn->Checked());
  v[14] = B(f->CBLeadOut->Checked());
  v[15] = f->ColBar->Position();
  v[16] = f->InLen->Value();
  v[17] = f->ResizeQCombo->ItemIndex();
  v[18] = f->BlendBar->Position();
  v[19] = f->OutLen->Value();
  v[20] = B(f->CBColorize->Checked());
  v[21] = B(f->CBBlend->Checked());
  v[22] = B(f->CBVidRot->Checked());
  v[23] = B(f->CBVidSize->Checked());
  v[24] = B(f->CBSyncSize->Checked());
  v[25] = f->MethodCombo->ItemIndex();
  v[26] = f->VideoSizesCombo->ItemIndex();
  v[27] = f->VideoTypeCombo->ItemIndex();
  v[28] = B(f->RBAsOriginal->Checked());
  v[29] = f->CodecCombo->ItemIndex();
  v[30] = B(f->CBImplode->Checked());
  v[31] = f->CycleEdit->Value();
  v[32] = f->RotVarBar->Position();
  v[33] = B(f->CBBackCol->Checked());
  v[34] = f->NestBar->Position();
  v[35] = f->AccuBar->Position();
  v[36] = B(f->CBSmooth->Checked());
  v[37] = f->SizeVarBar->Position();
  v[38] = f->FPSMovie->ItemIndex();
  // Colours are stored in the Windows colour form as int32; ApplyProjectValues converts them back
  // with WinColorToColor32.
  v[42] = int32_t(Color32ToWinColor(f->BackColour));
  v[43] = f->BlurBar->Position();
  v[44] = int32_t(Color32ToWinColor(f->GridColour));
  v[45] = B(f->CBCyclic->Checked());
  v[46] = B(f->CBBlendToOrig->Checked());
  v[47] = f->FirstFrameBar->Position();
  v[48] = f->MovieCountBar->Position();
  v[49] = f->SensBar->Position();
  v[50] = B(f->CBSaveFrames->Checked());
  v[52] = f->FPSMovie->ItemIndex();
}

void ApplyProjectValues() {
  TVideoFormBase* f = Window();
  if (f == nullptr) return;
  std::vector<int32_t>& v = ProjectValues;
  v.resize(ProjectSlotCount + 1);
  // Read before any control changes, so the code after the block can tell whether this project
  // switches the adaptive grid off.
  const bool wasSmart = f->SmartGridActive;
  {
    f->Loading = true;
    // Loading stays true while the controls are set, and ScopeExit clears it even when a setter
    // throws. OnSelectVideoType fires inside this block while Loading is still true; the other
    // handlers fire after it.
    ScopeExit loaded([f] { f->Loading = false; });
    f->AmountBar->SetPosition(v[1]);
    f->QBar->SetPosition(v[2]);
    f->DistBar->SetPosition(v[3]);
    f->FlipBar->SetPosition(v[4]);
    f->SWTestRun->SetOn(v[5] != 0);
    f->RBQuick->SetChecked(v[6] != 0);
    f->SWSmart->SetOn(v[7] != 0);
    f->ShapeBar->SetPosition(v[8]);
    f->RBProduction->SetChecked(v[9] != 0);
    f->VidBar->SetPosition(v[10]);
    f->CBRedraw->SetChecked(v[11] != 0);
    f->VidExplBar->SetPosition(v[12]);
    f->CBLeadIn->SetChecked(v[13] != 0);
    f->CBLeadOut->SetChecked(v[14] != 0);
    f->ColBar->SetPosition(v[15]);
    f->InLen->SetValue(v[16]);
    SetComboIndex(f->ResizeQCombo, v[17]);
    f->BlendBar->SetPosition(v[18]);
    f->OutLen->SetValue(v[19]);
    f->CBColorize->SetChecked(v[20] != 0);
    f->CBBlend->SetChecked(v[21] != 0);
    f->CBVidRot->SetChecked(v[22] != 0);
    f->CBVidSize->SetChecked(v[23] != 0);
    f->CBSyncSize->SetChecked(v[24] != 0);
    SetComboIndex(f->MethodCombo, v[25]);
    // Not "As original": the stored preset type and size apply, unless the manual size was chosen.
    if (v[28] != 0) f->RBAsOriginal->SetChecked(true);
    else if (f->RBAsOriginal->Checked()) f->RBPreset->SetChecked(true);
    // The video type first: it fills the size list that slot 26 chooses from.
    SetComboIndex(f->VideoTypeCombo, v[27]);
    Fire(OnSelectVideoType);
    // No size chosen in the file (a default project captured before the list was filled): the
    // type's own preselected size stays.
    if (v[26] >= 0) SetComboIndex(f->VideoSizesCombo, v[26]);
    SetComboIndex(f->CodecCombo, v[29]);
    f->CBImplode->SetChecked(v[30] != 0);
    f->CycleEdit->SetValue(v[31]);
    f->RotVarBar->SetPosition(v[32]);
    f->CBBackCol->SetChecked(v[33] != 0);
    f->NestBar->SetPosition(v[34]);
    f->AccuBar->SetPosition(v[35]);
    // The default project never decides whether the path is smoothed: the settings do.
    if (!SameText(ExtractFileName(ProjectFileName), DefaultProjectName)) f->CBSmooth->SetChecked(v[36] != 0);
    f->SizeVarBar->SetPosition(v[37]);
    SetComboIndex(f->FPSMovie, v[38]);
    f->BackColour = WinColorToColor32(uint32_t(v[42]));
    // The brush takes only the low 24 bits, so a stored 0x01FF8040 paints 0xFF8040.
    f->BackShape->SetBrushColor(uint32_t(v[42]) & 0xFFFFFFu);
    f->BlurBar->SetPosition(v[43]);
    f->GridColour = WinColorToColor32(uint32_t(v[44]));
    f->CBCyclic->SetChecked(v[45] != 0);
    f->CBBlendToOrig->SetChecked(v[46] != 0);
    f->FirstFrameBar->SetPosition(v[47]);
    f->MovieCountBar->SetPosition(v[48]);
    f->SensBar->SetPosition(v[49]);
    f->CBSaveFrames->SetChecked(v[50] != 0);
    SetComboIndex(f->FPSMovie, v[52]);
  }
  // Fired once, after the block, when type, size and all other slots are in place.
  Fire(OnSelectVideoSize);
  if (!f->SWSmart->IsOn() && wasSmart) {
    // The project switches the adaptive grid off: its switch-off resets the amount, which the
    // project holds as well.
    Fire(OnActivateSmartGrid);
    f->Loading = true;
    ScopeExit loaded([f] { f->Loading = false; });
    // The project's amount is set again after the switch-off handler, once more under Loading.
    f->AmountBar->SetPosition(v[1]);
  }
  Fire(OnParamChange);
  // Switching the grid on comes after OnParamChange, so it starts from the parameters just
  // applied.
  if (f->SWSmart->IsOn()) Fire(OnActivateSmartGrid);
}

bool WriteProjectSlots(const std::string& fileName) {
  try {
    TIniFile ini(fileName);
    ini.BeginUpdate();
    // Erasing the section first means no key other than Var1..Var60 survives in it. BeginUpdate
    // and EndUpdate group the writes, and EndUpdate's result is the result returned here.
    ini.EraseSection(kProject);
    for (int32_t slot = 1; slot <= ProjectSlotCount; ++slot)
      ini.WriteInteger(kProject, ProjectKey(slot), ProjectValues[size_t(slot)]);
    return ini.EndUpdate();
  } catch (const std::exception& e) {
    // An exception from the ini file is logged and reported as false, the same as a failed
    // EndUpdate.
    AddLogLine(std::string("Error in writing the project: ") + e.what());
    return false;
  }
}

void LoadProject(int32_t mode) {
  try {
    // Any mode other than 1 or 2 does nothing. Both modes set ProjectFileName before reading, so a
    // missing file leaves slots and controls unchanged but still changes the name.
    if (mode == 1) {
      // With an out-of-range index nothing changes, not even ProjectFileName.
      if (ProjectIndex < 1 || ProjectIndex > ProjectCount) return;
      ProjectFileName = ProjectFiles[size_t(ProjectIndex)];
      ReadProjectFile(ProjectPath(ProjectFileName));
    } else if (mode == 2) {
      ProjectFileName = DefaultProjectName;
      ReadProjectFile(PrjPath + "/" + DefaultProjectName);
    }
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in loading the project: ") + e.what());
  }
}

bool SaveProjectAs() {
  if (Window() == nullptr) return false;
  const std::string fileName = FileLists::AskProjectFileName();
  if (fileName.empty()) return false;
  // The controls are captured only after a name is chosen, so a cancelled dialog writes nothing.
  CaptureProjectValues();
  if (!WriteProjectSlots(fileName)) {
    MessageDlg("The project could not be saved:   \r" + fileName + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
  ProjectFileName = EntryFor(fileName);
  int32_t slot = 0;
  for (int32_t k = 1; k <= ProjectCount; ++k)
    if (SameText(ProjectPath(ProjectFiles[size_t(k)]), fileName)) slot = k;
  if (slot == 0) {
    if (ProjectCount + 1 >= ListSlots) {
      AddLogLine("Projects: the list is full; " + fileName + " is not listed");
      // The result is still true because the file was written; only the menu lacks it.
      return true;
    }
    slot = ++ProjectCount;
    ProjectFiles[size_t(slot)] = ProjectFileName;
  }
  // The saved file becomes ProjectIndex, the current project for the rebuilt menu.
  ProjectIndex = slot;
  RebuildProjectMenu();
  return true;
}

// ---- Windows menu ----

void ApplyWindowViews() {
  // A value shorter than four digits (the default "100") leaves the pages it does not name shown.
  if (WindowViews.size() < 4) WindowViews.append(4 - WindowViews.size(), '1');
  TVideoFormBase* f = Window();
  if (f == nullptr) return;
  TTabSheet* tabs[4] = {f->TabLib, f->TabColour, f->TabMask, f->TabMovie};
  TMenuItem* items[4] = {f->Library2, f->Colourtuning1, f->Smartmask1, f->Movie1};
  // Digit i drives tab i, and each menu item then follows its tab; any character other than '1'
  // hides the page. Example: "100" is padded to "1001", which shows the library and movie pages
  // and hides colour tuning and smart mask.
  for (int i = 0; i < 4; ++i) tabs[i]->SetTabVisible(WindowViews[size_t(i)] == '1');
  for (int i = 0; i < 4; ++i) items[i]->SetChecked(tabs[i]->TabVisible());
}

void StoreWindowViews() {
  TVideoFormBase* f = Window();
  if (f == nullptr) return;
  WindowViews.clear();
  // The digits are rebuilt from the menu checks in the same four-position order, then applied so
  // that the tabs follow the menu.
  for (TMenuItem* item : {f->Library2, f->Colourtuning1, f->Smartmask1, f->Movie1})
    WindowViews += item->Checked ? '1' : '0';
  ApplyWindowViews();
}

void ResetState() {
  // Returns every global here to its start value and clears all handlers, so the window must set
  // them again before they are used.
  ProjectFiles.assign(ListSlots, std::string());
  ProjectCount = ProjectIndex = 0;
  MoviePathFiles.assign(ListSlots, std::string());
  MoviePathCount = 0;
  ProjectValues.assign(ProjectSlotCount + 1, 0);
  ProjectFileName.clear();
  WindowViews = "100";
  Starts = 0;
  AdminNoticeSeen = false;
  OnProjectOpenOrSave = OnManageMoviePaths = nullptr;
  OnMuteSound = OnSelectVideoType = OnSelectVideoSize = OnParamChange = OnActivateSmartGrid = nullptr;
  FirstStart = false;
}

}  // namespace FileIO
