/*
 * Reads and writes the program's ini settings and keeps the main window's file lists in shared
 * globals, each filled from slot 1 with its count beside it. ReadSettings loads the values into
 * Form1's controls through FileLists::ReadSettingsFile. Inside the same callback it installs
 * default pictures on a first start and then runs the scans in a fixed order: source history,
 * library lists, masks, textures, projects, languages and window views. A scan that finds nothing
 * writes a default file from a built-in resource, then logs it on a first start or shows an error
 * dialog. SaveSettings writes the kept values back, and ResetState returns the globals to their
 * state before reading.
 */
#include "photo/FileIO.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/Artwork.h"
#include "foundation/FileLists.h"
#include "photo/LanguageIO.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace FileIO {

// Each list holds ListSlots entries; the scans fill names from slot 1, so each count is also the
// last slot in use.
std::vector<std::string> MaskFiles(ListSlots);
int32_t MaskCount = 0, MaskIndex = 0;
std::vector<std::string> TextureFiles(ListSlots);
int32_t TextureCount = 0, TextureIndex = 0;
std::vector<std::string> ProjectFiles(ListSlots);
int32_t ProjectCount = 0, ProjectIndex = 0;

// One digit per View page; "100" shows only the colour tuning page. ApplyWindowViews reads just
// the first three characters, so a longer value read from the file keeps its extra digits unused.
std::string WindowViews = "100";
// Set only through RememberMade, so a routine that makes no item leaves the earlier one here.
TMenuItem* LastMenuItem = nullptr;
int32_t Starts = 0;
bool AdminNoticeSeen = false;

TNotifyEvent OnProjectOpenOrSave;
std::function<void()> OnDefaultProjectMissing;

namespace {

using FileLists::Entries;
using FileLists::FillSlots;
using FileLists::WithoutExtensions;
using Support::AddLogLine;

// Section names of the settings file: the developer switches and XML options are under kXML, the
// stored library name under kFiles, the rest under kSettings.
const char* const kSettings = "Settings";
const char* const kFiles = "Files";
const char* const kXML = "XML";

// No settings file existed when this start began: the folders are being filled for the first time,
// so writing the default files is the normal course and not a broken installation.
bool FirstStart = false;

}  // namespace

// The handlers are cleared too, so the main window has to set OnProjectOpenOrSave and
// OnDefaultProjectMissing again before the next ReadSettings.
void ResetState() {
  for (std::vector<std::string>* list : {&MaskFiles, &TextureFiles, &ProjectFiles})
    list->assign(ListSlots, std::string());
  MaskCount = MaskIndex = 0;
  TextureCount = TextureIndex = 0;
  ProjectCount = ProjectIndex = 0;
  WindowViews = "100";
  LastMenuItem = nullptr;
  Starts = 0;
  AdminNoticeSeen = false;
  OnProjectOpenOrSave = nullptr;
  OnDefaultProjectMissing = nullptr;
  FirstStart = false;
}

namespace {

// A null result from a list routine leaves the previously remembered item in place.
void RememberMade(TMenuItem* made) {
  if (made != nullptr) LastMenuItem = made;
}

// On a first start the default file is the expected outcome and is only logged. On any later
// start, interactive texts 110 to 112 form an error dialog, which is why ReadSettings loads the
// built-in texts before scanning.
void ShowInstallFilesMissing(const std::string& what) {
  if (FirstStart) {
    AddLogLine("First start: " + what + " written");
    return;
  }
  MessageDlg(Interactive(110) + "   \r" + Interactive(111) + "   \r" + Interactive(112) + "   ", TMsgDlgType::mtError,
             {TMsgDlgBtn::mbOK});
}

// Loads the built-in picture, creates the target folder and writes the picture as a JPEG at
// quality 90; each failure is logged and returns false.
bool SaveResourcePicture(const std::string& resource, const std::string& fileName) {
  TBitmap32 picture;
  if (!Artwork::LoadResourcePicture(resource, picture)) {
    AddLogLine("Missing picture resource: " + resource);
    return false;
  }
  ForceDirectories(ExtractFileDir(fileName));
  if (!Pictures::SavePicture(picture, fileName, TPictureFormat::Jpeg, 90)) {
    AddLogLine("Cannot write " + fileName);
    return false;
  }
  return true;
}

// Case-insensitive prefix and extension test. The length check comes first, so substr never starts
// past the end and the two parts cannot overlap: with "a_" and ".jpg", "a_.jpg" (6 characters)
// passes, while "a.jpg" (5) is rejected at once.
bool MatchesPattern(const std::string& name, const std::string& prefix, const std::string& ext) {
  return name.size() >= prefix.size() + ext.size() && SameText(name.substr(0, prefix.size()), prefix) &&
         SameText(name.substr(name.size() - ext.size()), ext);
}

// The colour data and preview of a new list, so that the list is a library the engines can use.
void AnalyseEmergencyLibrary(const std::string& listFile, const std::vector<std::string>& files) {
  using namespace LibraryIO;
  // The tile tables are 1-based, hence n + 1 slots with slot 0 unused, and tile t takes files[t -
  // 1]. A picture that fails to load or analyse is logged, and the loop goes on with the next one.
  const int32_t n = int32_t(files.size());
  TileCount = n;
  TileFiles.assign(size_t(n) + 1, std::string());
  TileKeys.assign(size_t(n) + 1, 0);
  TileOrder.assign(size_t(n) + 1, 0);
  TileR.Reset(n);
  TileG.Reset(n);
  TileB.Reset(n);
  LumIndex.assign(256, 1);
  for (int32_t t = 1; t <= n; ++t) {
    TileFiles[size_t(t)] = files[size_t(t) - 1];
    TBitmap32 picture;
    if (!Support::LoadPictureAnySize(TileFiles[size_t(t)], picture) || !AnalyseBitmapBlocks(picture, t, 0))
      AddLogLine("Emergency library: cannot analyse " + TileFiles[size_t(t)]);
  }
  SortTilesByLuminance();
  // The preview rebuild measures the pictures and writes the colour data with them.
  if (n < 1 || !RebuildLibraryPreview(listFile)) {
    if (n < 1) WriteLibraryData(ChangeFileExt(ExtractFileName(listFile), ""));
    AddLogLine("Emergency library: no preview for " + listFile);
  }
}

// A new installation's pictures, written once into a folder that holds none of its kind: the
// default textures (the emergency library is made of them, so they decide what the first mosaic
// looks like) and the default tile masks.
void InstallDefaultPictures(const std::string& folder, const std::vector<std::string>& kinds,
                            const std::vector<Artwork::TDefaultTexture>& pictures, const char* what) {
  // Any existing file of the given kinds stops the install, so defaults are never written into a
  // filled folder. The log counts only the pictures actually written.
  if (!ListFiles(folder, kinds).empty()) return;
  int32_t written = 0;
  for (const Artwork::TDefaultTexture& picture : pictures)
    if (SaveResourcePicture(picture.Resource, folder + "/" + picture.FileName)) ++written;
  AddLogLine(Format("First start: %d default %s written", int(written), what));
}

// ListProjects gives the slot of DefaultZel.mpr, or 0 when it is not listed. If it is missing, the
// handler writes it and the function calls itself once with mayWriteDefault false. A handler that
// fails to produce the file therefore cannot cause a loop, and that second pass builds the menu
// with whatever it finds.
void ScanProjectsPass(bool mayWriteDefault) {
  ProjectIndex = FileLists::ListProjects(ProjectFiles, ProjectCount, "DefaultZel.mpr");

  // A listed default, a second pass or a missing handler all lead straight to building the menu,
  // with no write attempted.
  if (ProjectIndex > 0 || !mayWriteDefault || !OnDefaultProjectMissing) {
    RebuildProjectMenu();
    return;
  }
  ForceDirectories(PrjPath);
  OnDefaultProjectMissing();
  if (FirstStart) AddLogLine("First start: DefaultZel.mpr written");
  else MessageDlg(Interactive(113) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  ScanProjectsPass(false);
}

}  // namespace

// ---- Folders ----

void DeriveFolders() { DeriveFolders(ApplicationFolder()); }

// FileLists::DeriveFolders fills the shared folder paths and, from this list, the three folders of
// this program: TxtPath, MskPath and SmtPath with their folder names.
void DeriveFolders(const std::string& appPath) {
  FileLists::DeriveFolders(appPath, {{&TxtPath, "Textures"}, {&MskPath, "Masks"}, {&SmtPath, "Smart masks"}});
}

std::string SettingsFileName() { return HomPath + "/Settings/VantrellZel.ini"; }

// Empty when no private temp folder is available, so callers get "" rather than a path at the
// root.
std::string BackupPictureFile() {
  const std::string own = Support::PrivateTempFolder("vantrell-zel");
  return own.empty() ? std::string() : own + "/VantrellZel_Backup_Picture.jpg";
}

// ---- Settings ----

bool ReadSettings() {
  const std::string fileName = SettingsFileName();
  AddLogLine("Z: " + fileName);
  // Without a main window nothing is read, and the caller gets false as an incomplete start.
  if (Form1 == nullptr) return false;
  TMainFormBase* f = Form1;
  // The language file is read after the settings; the messages met on the way need texts before that.
  if (Interactive(110).empty()) LanguageIO::Language.LoadBuiltInTexts();
  // The callback runs with the open file, and its order matters: controls first, then default
  // pictures, then the scans. That way the scans see the pictures just written, and the combos are
  // indexed only after they are filled.
  return FileLists::ReadSettingsFile(fileName, FirstStart, Starts, [&](TIniFile& ini) {
    // Stored as a whole number (SaveSettings writes it rounded) and kept as a float in PrintDPI.
    PrintDPI = float(ini.ReadInteger(kSettings, "DPI", 300));
    // The default "100000" has six digits; only the first three are used, so a missing key shows
    // only the colour tuning page.
    WindowViews = ini.ReadString(kSettings, "Windows", "100000");
    f->ResampleQuality = ini.ReadInteger(kSettings, "ResampleQuality", 1);
    LanguageIO::LanguageName = Trim(ini.ReadString(kSettings, "Language", "English"));
    // A language is a file of the languages folder, named without a path.
    if (!IsPlainFileName(LanguageIO::LanguageName)) LanguageIO::LanguageName = "English";
    AdminNoticeSeen = ini.ReadBool(kSettings, "AdminSet", false);
    f->SWSaveStone->SetOn(ini.ReadBool(kSettings, "SaveStoneData", false));
    f->SuperSizeBar->SetPosition(ini.ReadInteger(kSettings, "SupersizeThreshold", 250));
    // Read as a float and rounded, so a stored "85.6" shows as 86.
    f->JPGQSpin->SetValue(int32_t(Round(ini.ReadFloat(kSettings, "JPEGQuality", 10))));
    f->SWAutoUpdate->SetOn(ini.ReadBool(kSettings, "AutoUpdate", true));
    f->CBLowRes->SetChecked(ini.ReadBool(kSettings, "LowResSuperMosaic", true));
    f->SWSaveRaw->SetOn(ini.ReadBool(kSettings, "SaveFreqencyData", false));
    f->SWExitSave->SetOn(ini.ReadBool(kSettings, "SaveAtExit", true));
    f->SWStartImg->SetOn(ini.ReadBool(kSettings, "StartWithImage", true));

    f->LogEnabled = ini.ReadBool(kXML, "HasTracer", false);
    f->XMLToolsEnabled = ini.ReadBool(kXML, "Quabbendrixel", false);
    f->DeveloperMode = ini.ReadBool(kXML, "Vorstenkappelijn", false);
    // The XML options are read only when the tools are enabled; otherwise those controls and flags
    // keep their current values.
    if (f->XMLToolsEnabled) {
      f->CBFreqBox->SetChecked(ini.ReadBool(kXML, "FrequencyXML", false));
      f->CBFreqCSV->SetChecked(ini.ReadBool(kXML, "FrequencyCSV", false));
      f->CBShowFreq->SetChecked(ini.ReadBool(kXML, "PlotExtremes", false));
      f->CBQuickEdit->SetChecked(ini.ReadBool(kXML, "QuickEdit", false));
      f->ThresholdEdit->SetValue(ini.ReadInteger(kXML, "RepeatThreshold", 4));
      f->CBSaveSuperBlend->SetChecked(ini.ReadBool(kXML, "SaveBlendBitmap", true));
      f->CBStopAfterXML->SetChecked(ini.ReadBool(kXML, "CBStopAfterXML", true));
      // The flags copy the boxes after they were set. UseXMLBox has no key, so UseXMLData takes
      // whatever that box already shows.
      f->SaveFreqXML = f->CBFreqBox->Checked();
      f->SaveFreqCSV = f->CBFreqCSV->Checked();
      f->UseXMLData = f->UseXMLBox->Checked();
      f->ShowMostUsed = f->CBShowFreq->Checked();
    }
    // One key drives both radio buttons, so exactly one of metric and ANSI ends up checked.
    const bool metric = ini.ReadBool(kSettings, "Metric", true);
    f->RBMetric->SetChecked(metric);
    f->RBAnsi->SetChecked(!metric);
    f->SWHighDPI->SetOn(ini.ReadBool(kSettings, "UseHighDPI", true));

    f->DPISpin->SetValue(int32_t(Round(PrintDPI)));

    // This runs before the scans; otherwise ScanTextures and ScanMasks would each meet an empty
    // folder and write only their single fallback picture.
    if (FirstStart) {
      InstallDefaultPictures(TxtPath, {".jpg"}, Artwork::DefaultTextures(), "textures");
      InstallDefaultPictures(MskPath, {".jpg", ".png", ".bmp"}, Artwork::DefaultMasks(), "masks");
    }
    LoadSourceHistory(ini);
    ScanLibraryLists(ini);
    ScanMasks();
    ScanTextures();
    ScanProjects();
    ScanLanguages();
    ApplyWindowViews();

    // The combos count from 0 and the indices from 1, so MaskIndex 1 selects combo item 0.
    f->MskCombo->SetItemIndex(MaskIndex - 1);
    f->TxtCombo->SetItemIndex(TextureIndex - 1);
  });
}

bool SaveSettings() {
  if (Form1 == nullptr) return false;
  TMainFormBase* f = Form1;
  // Only kSettings keys are written here; the XML options and the stored library name are not
  // touched.
  return FileLists::SaveSettingsFile(SettingsFileName(), [f](TIniFile& ini) {
    ini.WriteString(kSettings, "Windows", WindowViews);
    ini.WriteInteger(kSettings, "ResampleQuality", f->ResampleQuality);
    // An empty language would make the next start look for ".lan".
    std::string language = LanguageIO::LanguageName;
    // An empty name falls back to the language combo's text, then to "English".
    if (language.empty()) language = f->LanguageCombo->Text();
    if (language.empty()) language = "English";
    ini.WriteString(kSettings, "Language", language);
    ini.WriteBool(kSettings, "AdminSet", AdminNoticeSeen);
    // Whole dots per inch: the reader takes the key as an integer.
    ini.WriteString(kSettings, "DPI", IntToStr(Round(PrintDPI)));
    ini.WriteBool(kSettings, "SaveStoneData", f->SWSaveStone->IsOn());
    ini.WriteInteger(kSettings, "SupersizeThreshold", f->SuperSizeBar->Position());
    ini.WriteInteger(kSettings, "JPEGQuality", f->JPGQSpin->Value());
    ini.WriteBool(kSettings, "AutoUpdate", f->SWAutoUpdate->IsOn());
    ini.WriteBool(kSettings, "LowResSuperMosaic", f->CBLowRes->Checked());
    ini.WriteBool(kSettings, "SaveFreqencyData", f->SWSaveRaw->IsOn());
    ini.WriteBool(kSettings, "SaveAtExit", f->SWExitSave->IsOn());
    ini.WriteBool(kSettings, "StartWithImage", f->SWStartImg->IsOn());
    ini.WriteBool(kSettings, "UseHighDPI", f->SWHighDPI->IsOn());
    ini.WriteBool(kSettings, "Metric", f->RBMetric->Checked());
  });
}

// ---- Recent sources ----

void LoadSourceHistory(TIniFile& ini) {
  // The callback given to FileLists writes the backup source picture and reports it like any
  // missing installation file.
  RememberMade(FileLists::LoadSourceHistory(ini, BackupPictureFile(), FirstStart, [] {
    FileLists::WriteBackupPicture(BackupPictureFile());
    ShowInstallFilesMissing("the backup source picture");
  }));
}

void AddSourceToHistory(const std::string& fileName) {
  RememberMade(FileLists::AddSourceToHistory(fileName, SettingsFileName(), BackupPictureFile()));
}

void MoveSourceToTop() { RememberMade(FileLists::MoveSourceToTop()); }

// ---- Libraries ----

void ScanLibraryLists(TIniFile& ini) {
  // Before the main window's first activation, the library name comes from the file; afterwards,
  // LibraryName in memory is used.
  const bool startUp = Form1 == nullptr || !Form1->FormActivated;
  // Later (after a library was deleted) the library in memory stays current while it is listed.
  const std::string stored = startUp ? ini.ReadString(kFiles, "Library", "") : LibraryName;

  std::vector<std::string> names = LibraryIO::ListLibraryLists();
  // With no list at all, the emergency library is written and the folder is listed again, so
  // TakeLibraryLists receives that list when writing succeeded.
  if (names.empty()) {
    WriteEmergencyLibrary();
    names = LibraryIO::ListLibraryLists();
  }
  FileLists::TakeLibraryLists(ini, names, stored, startUp, Form1);
}

void WriteEmergencyLibrary() {
  // At start-up the textures are scanned after the libraries; the list needs them now.
  if (TextureCount < 1 || Form1 == nullptr || !Form1->FormActivated) ScanTextures();
  std::vector<std::string> files;
  // Full paths of slots 1..TextureCount, one per line of the list file.
  for (int32_t k = 1; k <= TextureCount; ++k) files.push_back(TxtPath + "/" + TextureFiles[size_t(k)]);
  const std::string listFile = LibPath + "/EmergencyLib.lst";
  ForceDirectories(LibPath);
  TStringList list;
  list.Lines = files;
  // The analysis runs only after the list file is written, so a failed write leaves no colour data
  // without a list.
  if (!list.SaveToFile(listFile)) {
    AddLogLine("Cannot write " + listFile);
    return;
  }
  AnalyseEmergencyLibrary(listFile, files);
}

// ---- Masks, textures, projects, languages ----

void ScanMasks() {
  // Patterns are tried in a fixed order and the result is then sorted case-insensitively;
  // stable_sort keeps that order only among names that are equal once lowered. A name can match at
  // most one pattern, so none is listed twice.
  const std::vector<std::string> all = ListFiles(MskPath);
  std::vector<std::string> found;
  const std::pair<const char*, const char*> patterns[] = {{"o32_", ".png"}, {"o32_", ".bmp"}, {"a_", ".jpg"}, {"b_", ".jpg"}};
  for (const auto& [prefix, ext] : patterns)
    for (const std::string& name : all)
      if (MatchesPattern(name, prefix, ext)) found.push_back(name);
  std::stable_sort(found.begin(), found.end(),
                   [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  // FillSlots places the found names from slot 1 under the label "Masks", and its result becomes
  // the count.
  MaskCount = FillSlots(MaskFiles, 1, found, "Masks");
  MaskIndex = 1;
  // An empty folder gets a_Circle.jpg, and the list then holds that single name.
  if (MaskCount == 0) {
    SaveResourcePicture("aMask", MskPath + "/a_Circle.jpg");
    ShowInstallFilesMissing("the default mask");
    MaskFiles[1] = "a_Circle.jpg";
    MaskCount = 1;
  }
  if (Form1 == nullptr) return;
  Form1->MskCombo->SetItems(WithoutExtensions(Entries(MaskFiles, MaskCount)));
  // Item 0 is slot 1, matching MaskIndex.
  Form1->MskCombo->SetItemIndex(0);
}

void ScanTextures() {
  if (Form1 != nullptr) Form1->TxtCombo->ClearItems();
  // Only .jpg files count as textures; an empty folder gets t_Canvas.jpg as its single entry.
  TextureCount = FillSlots(TextureFiles, 1, ListFiles(TxtPath, {".jpg"}), "Textures");
  TextureIndex = 1;
  if (TextureCount == 0) {
    SaveResourcePicture("tMask", TxtPath + "/t_Canvas.jpg");
    ShowInstallFilesMissing("the default texture");
    TextureFiles[1] = "t_Canvas.jpg";
    TextureCount = 1;
  }
  if (Form1 != nullptr) Form1->TxtCombo->SetItems(WithoutExtensions(Entries(TextureFiles, TextureCount)));
}

void ScanProjects() { ScanProjectsPass(true); }

void RebuildProjectMenu() {
  RememberMade(FileLists::FillProjectMenu(Form1, &OnProjectOpenOrSave, ProjectFiles, ProjectCount, ProjectIndex));
}

void ScanLanguages() {
  FileLists::ScanLanguages(LanguageIO::Language, Form1);
}

// ---- View menu ----

void ApplyWindowViews() {
  // A value shorter than three digits is reset to "100" before indexing, so the reads of positions
  // 0 to 2 stay in range.
  if (WindowViews.size() < 3) WindowViews = "100";
  if (Form1 == nullptr) return;
  Form1->TabColour->SetTabVisible(WindowViews[0] == '1');
  Form1->TabMask->SetTabVisible(WindowViews[1] == '1');
  Form1->TabLib->SetTabVisible(WindowViews[2] == '1');
  // The View menu checks copy the tabs' visibility, keeping the menu and the pages in step.
  Form1->Colourtuning1->SetChecked(Form1->TabColour->TabVisible());
  Form1->Smart1->SetChecked(Form1->TabMask->TabVisible());
  Form1->Librarymgt1->SetChecked(Form1->TabLib->TabVisible());
}

void StoreWindowViews() {
  if (Form1 == nullptr) return;
  // Rebuilt from the View menu checks: colour and library checked with smart unchecked gives
  // "101". Any extra digits read from the file are dropped here.
  WindowViews = std::string(Form1->Colourtuning1->Checked ? "1" : "0") + (Form1->Smart1->Checked ? "1" : "0") +
                (Form1->Librarymgt1->Checked ? "1" : "0");
  ApplyWindowViews();
}

}  // namespace FileIO
