#include "photo/Projects.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <utility>

#include "foundation/FileLists.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "photo/FileIO.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Projects {

std::string ProjectFileName;
std::string StressPictureFolder;
int64_t StressPixelLimit = 0;
uint32_t StressSeed = 0;

void ResetState() {
  ProjectFileName.clear();
  StressPictureFolder.clear();
  StressPixelLimit = 0;
  StressSeed = 0;
}

namespace {

using Support::AddLogLine;
using Support::FileNameWithoutExt;

const char* const kSection = "project";
const char* const kDefaultProject = "DefaultZel.mpr";
constexpr int32_t kBuiltInKeys = 80;  // the built-in text carries var71..var80 (all 0) that nothing reads
constexpr uint32_t kWhite = 0xFFFFFF;

// ---- The keys of a project file ----

enum class TKind { Bar, BarMax, Check, Radio, Switch, Combo, Spin, Colour };

struct TProjectKey {
  int32_t Number;
  TKind Kind;
  TControl* (*Control)(TMainFormBase* f);
  int32_t Missing;  // value when the key is missing (colours: window colour)
  int32_t BuiltIn;  // value in the built-in default project
};

#define CTL(name) [](TMainFormBase* f) -> TControl* { return f->name; }

// Ascending by number; var10 and var42 are not part of the format. NestBar is stored twice (var4 and
// var53, the later one wins) and ShiftBar as position (var7) and maximum (var11).
const TProjectKey kKeys[] = {
    {1, TKind::Bar, CTL(CellsizeBar), 36, 36},
    {2, TKind::Bar, CTL(QBar), 8, 8},
    {3, TKind::Bar, CTL(DistBar), 6, 6},
    {4, TKind::Bar, CTL(NestBar), 3, 3},
    {5, TKind::Bar, CTL(RandomBar), 20, 20},
    {6, TKind::Bar, CTL(DensityBar), 20, 20},
    {7, TKind::Bar, CTL(ShiftBar), 0, 0},
    {8, TKind::Bar, CTL(ShapeBar), 100, 100},
    {9, TKind::Bar, CTL(FlipBar), 0, 0},
    {11, TKind::BarMax, CTL(ShiftBar), 6, 6},
    {12, TKind::Check, CTL(CBRandom), 0, 0},
    {13, TKind::Bar, CTL(AmountBar), 24, 24},
    {14, TKind::Bar, CTL(ShadeDepthBar), 3, 3},
    {15, TKind::Bar, CTL(ColBar), 30, 0},
    {16, TKind::Bar, CTL(ShadeSizeBar), 2, 2},
    {17, TKind::Combo, CTL(ResizeQCombo), 1, 1},
    {18, TKind::Bar, CTL(BlendBar), 30, 0},
    {19, TKind::Switch, CTL(SWShade), 0, 0},
    {20, TKind::Check, CTL(CBColorize), 1, 0},
    {21, TKind::Check, CTL(CBBlend), 1, 0},
    {22, TKind::Check, CTL(CBMask), 0, 0},
    {23, TKind::Check, CTL(CBOverlay), 0, 0},
    {24, TKind::Check, CTL(CBShowGrid), 0, 0},
    {25, TKind::Combo, CTL(MethodCombo), 1, 0},
    {26, TKind::Switch, CTL(SWVantrell), 0, 0},
    {27, TKind::Bar, CTL(MosBar), 24, 24},
    {28, TKind::Check, CTL(CBRandSeq), 0, 0},
    {29, TKind::Check, CTL(CBRotMask), 0, 0},
    {30, TKind::Check, CTL(CBResizeMask), 0, 0},
    {31, TKind::Check, CTL(CBAutoTune), 1, 1},
    {32, TKind::Switch, CTL(SWSingleCell), 0, 0},
    {33, TKind::Check, CTL(CBBackCol), 1, 1},
    {34, TKind::Radio, CTL(RBRectangular), 1, 1},
    {35, TKind::Radio, CTL(RBSpiral), 0, 0},
    {36, TKind::Radio, CTL(RBCircle), 0, 0},
    {37, TKind::Bar, CTL(AngBar1), -30, -30},
    {38, TKind::Bar, CTL(AngBar2), 30, 30},
    {39, TKind::Bar, CTL(AngBar3), 50, 50},
    {40, TKind::Bar, CTL(MultBar), 50, 50},
    {41, TKind::Bar, CTL(TransBar3), 80, 80},
    {43, TKind::Bar, CTL(CircAmountBar), 20, 20},
    {44, TKind::Bar, CTL(CircDensityBar), 15, 15},
    {45, TKind::Bar, CTL(CircBalanceBar), 8, 8},
    {46, TKind::Bar, CTL(CircAngleBar), 0, 0},
    {47, TKind::Check, CTL(CBAltMaskRot), 0, 0},
    {48, TKind::Combo, CTL(TxtCombo), 1, 0},
    {49, TKind::Colour, CTL(BackShape), int32_t(kWhite), int32_t(kWhite)},
    {50, TKind::Combo, CTL(PaperSizeCombo), 0, 0},
    {51, TKind::Check, CTL(CBMultiMask), 0, 0},
    {52, TKind::Check, CTL(CBRedraw), 0, 0},
    {53, TKind::Bar, CTL(NestBar), 3, 3},
    {54, TKind::Bar, CTL(AccuBar), 6, 6},
    {55, TKind::Switch, CTL(SWSmart), 0, 0},
    {56, TKind::Bar, CTL(BlurBar), 15, 2},
    {57, TKind::Spin, CTL(GridThickSpin), 1, 1},
    {58, TKind::Colour, CTL(GridShape), int32_t(kWhite), int32_t(kWhite)},
    {59, TKind::Combo, CTL(MskCombo), 0, 0},
    {60, TKind::Check, CTL(CBTexture), 0, 0},
    {61, TKind::Check, CTL(CBUseLum), 1, 1},
    {62, TKind::Bar, CTL(BrgtBar), 0, 0},
    {63, TKind::Bar, CTL(CntrBar), 0, 0},
    {64, TKind::Bar, CTL(SatnBar), 0, 0},
    {65, TKind::Bar, CTL(TextZoomBar), 100, 100},
    {66, TKind::Bar, CTL(HueBar), 0, 100},
    {67, TKind::Bar, CTL(LumBar), 0, 20},
    {68, TKind::Bar, CTL(SatBar), 0, 30},
    {69, TKind::Bar, CTL(TolBar), 0, 2},
    {70, TKind::Bar, CTL(FthrBar), 0, 2},
};

#undef CTL

constexpr int32_t kPaperKey = 50;
constexpr int32_t kShiftPositionKey = 7;
constexpr int32_t kShiftMaximumKey = 11;

std::string KeyName(int32_t n) { return Format("var%d", int(n)); }

const TProjectKey* FindKey(int32_t n) {
  for (const TProjectKey& k : kKeys)
    if (k.Number == n) return &k;
  return nullptr;
}

// Sets Loading for the life of the object; it is always released, also when a step throws.
class TLoadingGuard {
 public:
  explicit TLoadingGuard(TMainFormBase* f) : f_(f) { f_->Loading = true; }
  ~TLoadingGuard() { Release(); }
  void Release() {
    if (f_) f_->Loading = false;
    f_ = nullptr;
  }
  TLoadingGuard(const TLoadingGuard&) = delete;
  TLoadingGuard& operator=(const TLoadingGuard&) = delete;

 private:
  TMainFormBase* f_;
};

// ---- The main window's handlers ----
// Form1 is a plain TMainFormBase in tools and tests that only need the controls; the handlers of
// the photo program's window then do not exist and are skipped.

TProjectWindow* Window() { return dynamic_cast<TProjectWindow*>(Form1); }

void ParamChange() {
  if (TProjectWindow* w = Window()) w->ParamChange(Form1);
}
void CircParamChange() {
  if (TProjectWindow* w = Window()) w->CircParamChange(Form1);
}
void SmartBarChange() {
  if (TProjectWindow* w = Window()) w->SmartBarChange();
}
void ActivateSmartGrid() {
  if (TProjectWindow* w = Window()) w->ActivateSmartGrid();
}
void ChangeBrtCtrSat() {
  if (TProjectWindow* w = Window()) w->ChangeBrtCtrSat();
}
void ResetBSCAndCrop() {
  if (TProjectWindow* w = Window()) w->ResetBSCAndCrop();
}
bool LoadSourcePicture() {
  TProjectWindow* w = Window();
  return w != nullptr && w->LoadSourcePicture();
}
void StartMosaicCreation() {
  if (TProjectWindow* w = Window()) w->StartMosaicCreation();
}
// The mask group follows the mask check boxes through their click handler.
void MaskGroupShow() {
  if (Form1 != nullptr && Form1->CBMask->OnClick) Form1->CBMask->OnClick(Form1->CBMask);
}

// ---- Reading values ----

// Collects the keys of a project file that could not be read.
struct TDamage {
  std::vector<std::string> Keys;
  void Add(const std::string& key) { Keys.push_back(key); }
};

int32_t ReadNumber(const TIniFile& ini, int32_t n, int32_t def, TDamage& damage) {
  const std::string key = KeyName(n);
  if (!ini.ValueExists(kSection, key)) return def;
  int64_t v = 0;
  if (TryStrToInt(Trim(ini.ReadString(kSection, key, "")), v) && v >= std::numeric_limits<int32_t>::min() &&
      v <= std::numeric_limits<int32_t>::max())
    return int32_t(v);
  damage.Add(key);
  return def;
}

// A colour text that is not six characters long reads as white; one that is not hexadecimal is damage.
uint32_t ReadColour(const TIniFile& ini, int32_t n, uint32_t def, TDamage& damage) {
  const std::string key = KeyName(n);
  const std::string text = ini.ReadString(kSection, key, Support::ColorToHex(def));
  try {
    return Support::HexToColor(text);
  } catch (const std::exception&) {
    damage.Add(key);
    return kWhite;
  }
}

void ApplyColour(TMainFormBase* f, TShape* swatch, uint32_t colour) {
  swatch->SetBrushColor(colour);
  // The work bitmaps take the colour opaque.
  if (swatch == f->BackShape) f->BackColour = WinColorToColor32(colour);
  else f->GridColour = WinColorToColor32(colour);
}

void ApplyValue(TMainFormBase* f, const TProjectKey& k, int32_t v) {
  TControl* c = k.Control(f);
  switch (k.Kind) {
    case TKind::Bar: static_cast<TScrollBar*>(c)->SetPosition(v); break;
    case TKind::BarMax: {
      auto* bar = static_cast<TScrollBar*>(c);
      // A maximum below the minimum would leave the bar without a range.
      bar->SetMax(std::max(v, bar->Min()));
      break;
    }
    case TKind::Check: static_cast<TCheckBox*>(c)->SetChecked(v != 0); break;
    case TKind::Radio: static_cast<TRadioButton*>(c)->SetChecked(v != 0); break;
    case TKind::Switch: static_cast<TToggleSwitch*>(c)->SetOn(v != 0); break;
    case TKind::Spin: static_cast<TSpinEdit*>(c)->SetValue(v); break;
    case TKind::Combo: {
      auto* combo = static_cast<TComboBox*>(c);
      // An index the list does not hold (fewer masks or textures here) takes the key's default.
      if (v < 0 || v >= combo->Count()) v = std::min(k.Missing, combo->Count() - 1);
      combo->SetItemIndex(v);
      break;
    }
    case TKind::Colour: ApplyColour(f, static_cast<TShape*>(c), uint32_t(v)); break;
  }
}

void ReadKey(const TIniFile& ini, TMainFormBase* f, const TProjectKey& k, TDamage& damage) {
  if (k.Kind == TKind::Colour) {
    ApplyValue(f, k, int32_t(ReadColour(ini, k.Number, uint32_t(k.Missing), damage)));
    return;
  }
  ApplyValue(f, k, ReadNumber(ini, k.Number, k.Missing, damage));
}

std::string WrittenValue(TMainFormBase* f, const TProjectKey& k) {
  TControl* c = k.Control(f);
  switch (k.Kind) {
    case TKind::Bar: return IntToStr(static_cast<TScrollBar*>(c)->Position());
    case TKind::BarMax: return IntToStr(static_cast<TScrollBar*>(c)->Max());
    case TKind::Check: return static_cast<TCheckBox*>(c)->Checked() ? "1" : "0";
    case TKind::Radio: return static_cast<TRadioButton*>(c)->Checked() ? "1" : "0";
    case TKind::Switch: return static_cast<TToggleSwitch*>(c)->IsOn() ? "1" : "0";
    case TKind::Spin: return IntToStr(static_cast<TSpinEdit*>(c)->Value());
    case TKind::Combo: return IntToStr(static_cast<TComboBox*>(c)->ItemIndex());
    case TKind::Colour:
      // The swatch is the colour the user chose; BackColour and GridColour follow it at the next run.
      return Support::ColorToHex(Support::ColorToRGBInt(WinColorToColor32(static_cast<TShape*>(c)->BrushColor())));
  }
  return "0";
}

// ---- Project list ----

std::string WithoutDelimiter(const std::string& path) { return ExcludeTrailingPathDelimiter(path); }

// A list entry is a file name in PrjPath, or a full path for a project kept elsewhere.
std::string EntryPath(const std::string& entry) {
  if (entry.find('/') != std::string::npos) return entry;
  return PrjPath + "/" + entry;
}

std::string Normalised(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  return ec ? std::filesystem::path(path).lexically_normal().string() : p.string();
}

std::string EntryFor(const std::string& fileName) {
  if (Normalised(ExtractFileDir(fileName)) == Normalised(WithoutDelimiter(PrjPath))) return ExtractFileName(fileName);
  return fileName;
}

// The list slot of the project at fileName, 0 when it is not listed.
int32_t ListedSlot(const std::string& fileName) {
  const std::string wanted = Normalised(fileName);
  for (int32_t k = 1; k <= FileIO::ProjectCount; ++k)
    if (Normalised(EntryPath(FileIO::ProjectFiles[size_t(k)])) == wanted) return k;
  return 0;
}

// ---- Randomizer and stress test ----

// One draw for a check box, switch or radio button: Random(2) = 1.
bool Coin() { return Random(2) == 1; }

// An index drawn from 0..drawn-1 for a list that may hold fewer entries.
int32_t ListIndex(int32_t drawn, int32_t count) { return count > 0 ? drawn % count : -1; }

// Sets the random settings shared by the randomizer and the stress test. The stress test logs each
// setting under its own names and draws the cell size and count once, without the size estimate.
class TRandomSettings {
 public:
  TRandomSettings(TMainFormBase* f, bool stress) : f_(f), stress_(stress) {}

  void Draw() {
    TMainFormBase* f = f_;
    Box(f->CBBackCol, "BackgroundBox");
    Box(f->CBShowGrid, "GridBox");
    Box(f->CBRandSeq, "RandSeqBox");
    if (Box(f->CBTexture, "TxtBox")) {
      const int32_t texture = ListIndex(Random(12), f->TxtCombo->Count());
      f->TxtCombo->SetItemIndex(texture);
      Value("TxtCombo", f->TxtCombo->ItemIndex());
      Bar(f->TextZoomBar, Random(181) + 20, "TextZoomBar");
      Bar(f->TransBar3, Random(50) + 50, "TransBar3");
    }

    const bool colorize = Box(f->CBColorize, "ColBox");
    const bool blend = Box(f->CBBlend, "BlendBox");
    if (colorize) {
      Box(f->CBUseLum, "LumBox");
      Bar(f->ColBar, Random(101), "ColBar");
      Bar(f->PreBlurBar, Random(11) + 1, "PreBlurBar");
    }
    if (blend) {
      Bar(f->BlurBar, Random(21), "BlurBar");
      Bar(f->BlendBar, Random(101), "BlendBar");
    }

    if (Random(10) < 3) {
      Bar(f->BrgtBar, Random(101) - 50, "BrgtBar");
      Bar(f->CntrBar, Random(101) - 50, "CntrBar");
      Bar(f->SatnBar, Random(201) - 100, "SatnBar");
    } else {
      ResetBSCAndCrop();
    }
    if (stress_) {
      Bar(f->CellsizeBar, Random(77) + 24, "CellsizeBar");
      Bar(f->AmountBar, Random(97) + 4, "AmountBar");
    }

    Bar(f->DistBar, Random(8) + 1, "DistBar");
    Bar(f->FlipBar, Random(21), "FlipBar");
    Bar(f->QBar, Random(9) + 2, "QBar");
    // The grayscale method works with the plain tile size.
    if (stress_ && f->MethodCombo->ItemIndex() >= mmBlackAndWhite) Bar(f->MultBar, 50, "MultBar");
    else Bar(f->MultBar, Random(f->MultBar->Max() / 2) + 25, "MultBar");
    if (Box(f->CBRandom, "RandBox")) {
      Bar(f->DensityBar, Random(f->DensityBar->Max() / 2), "DensityBar");
      Bar(f->RandomBar, Random(f->RandomBar->Max() / 2), "RandomBar");
    }

    if (Switch(f->SWShade, "ShadBox")) {
      Bar(f->ShadeDepthBar, Random(21) - 10, "ShadeDepthBar");
      Bar(f->ShadeSizeBar, Random(11), "ShadeSizeBar");
    }
    Bar(f->ShiftBar, Random(7), "ShiftBar");
    if (Random(100) < 20) Bar(f->ShapeBar, Random(376) + 25, "ShapeBar");

    if (!stress_) ChooseSize();

    DrawMask();
  }

  // The grid lines' width: at most an eighth of the smaller cell side (cells as the last estimate
  // left them).
  void DrawGridWidth(const char* logName) {
    TMainFormBase* f = f_;
    if (!f->CBShowGrid->Checked()) return;
    const int32_t limit = int32_t(Round(std::min(CellWidth, CellHeight) / 8.0));
    f->GridThickSpin->SetValue(std::min(limit, Random(12) + 1));
    Value(logName, f->GridThickSpin->Value());
  }

 private:
  // Cell size and count until the work picture is small enough. Some sources (a very narrow, tall
  // picture) never get there: after LuckyTries draws the smallest size and count are taken.
  // The change handlers run once for the choice, not for every draw.
  void ChooseSize() {
    TMainFormBase* f = f_;
    bool found = false;
    {
      TLoadingGuard loading(f);
      for (int32_t t = 0; t < LuckyTries && !found; ++t) {
        f->CellsizeBar->SetPosition(Random(77) + 24);
        f->AmountBar->SetPosition(Random(97) + 4);
        found = EstimateMosaicSize() <= LuckyMaxSizeMB;
      }
      if (!found) {
        f->CellsizeBar->SetPosition(f->CellsizeBar->Min());
        f->AmountBar->SetPosition(f->AmountBar->Min());
        AddLogLine(Format("I feel lucky: no cell size within %d draws keeps the mosaic under %.0f MB",
                          int(LuckyTries), double(LuckyMaxSizeMB)));
      }
      EstimateMosaicSize();
    }
    if (f->RBRectangular->Checked()) ParamChange();
    else CircParamChange();
  }

  void DrawMask() {
    TMainFormBase* f = f_;
    if (f->ShapeBar->Position() == 100) Box(f->CBMask, "MaskBox");
    if (!f->CBMask->Checked()) return;
    const int32_t mask = ListIndex(Random(70), f->MskCombo->Count());
    f->MskCombo->SetItemIndex(mask);
    const std::string name = f->MskCombo->Text();
    if (stress_) AddLogLine("MskCombo=" + name);
    f->CBOverlay->SetChecked(!name.empty() && (name[0] == 'o' || name[0] == 'O'));
    Checked("OverBox", f->CBOverlay->Checked());
    const bool resize = Box(f->CBResizeMask, "ResMaskBox");
    if (Box(f->CBRotMask, "RotMaskBox")) {
      Bar(f->AngBar1, Random(361) - 180, "AngBar1");
      Bar(f->AngBar2, Random(361) - 180, "AngBar2");
      Box(f->CBAlsoRotate, "AlsoBox");
    }
    if (resize) Bar(f->AngBar3, Random(81) + 20, "AngBar3");
    if (Box(f->CBAltMaskRot, "AltBox")) {
      const bool quarter = Coin();
      if (quarter) f->CBQuartRot->SetChecked(true);
      else f->CBHalfRot->SetChecked(true);
      Checked("QuartBox", f->CBQuartRot->Checked());
      Checked("HalfBox", f->CBHalfRot->Checked());
    }
  }

  void Checked(const char* name, bool checked) {
    if (stress_ && checked) AddLogLine(Format("%s=%s", name, "True"));
  }
  void Value(const char* name, int32_t v) {
    if (stress_) AddLogLine(Format("%s=%d", name, int(v)));
  }
  bool Box(TCheckBox* box, const char* name) {
    box->SetChecked(Coin());
    Checked(name, box->Checked());
    return box->Checked();
  }
  bool Switch(TToggleSwitch* sw, const char* name) {
    sw->SetOn(Coin());
    Checked(name, sw->IsOn());
    return sw->IsOn();
  }
  void Bar(TScrollBar* bar, int32_t v, const char* name) {
    bar->SetPosition(v);
    Value(name, bar->Position());
  }

  TMainFormBase* f_;
  bool stress_;
};

std::string StressFile(int32_t run, const char* ext) {
  return Format("%s/temp/test_%2.2d.%s", DeskPath.c_str(), int(run), ext);
}

void SaveLogBook(int32_t run) {
  TStringList log;
  log.Lines = Form1->LogBook->Lines();
  if (!log.SaveToFile(StressFile(run, "txt"))) AddLogLine("Cannot write " + StressFile(run, "txt"));
}

// A draw can make a mosaic of a gigabyte and more as BMP: the free space is checked first, so that a
// full folder is reported as such rather than as a failed write.
void SaveStressPicture(const TBitmap32& picture, const std::string& file) {
  const int64_t needed = Pictures::EncodedBmpSize(picture.Width(), picture.Height());
  const int64_t free = DiskFree(ExtractFileDir(file));
  if (free >= 0 && needed > free)
    throw std::runtime_error(Format("not enough free space for %s (%d x %d): %lld MB needed, %lld MB free",
                                    file.c_str(), int(picture.Width()), int(picture.Height()),
                                    (long long)((needed + (1 << 20) - 1) >> 20), (long long)(free >> 20)));
  if (!Pictures::SavePicture(picture, file, TPictureFormat::Bmp)) throw std::runtime_error("cannot write " + file);
}

// The mosaic a run will make from the current controls, in pixels across and down. Worked out here
// rather than read from xpix and ypix: the change handler that keeps those up to date does nothing
// until the window is ready. The grayscale engine sets MultBar to 50 and makes its picture hold every
// cell of its grid, so with the random density it is that much larger than the estimate.
std::pair<int64_t, int64_t> MosaicToBeMade(const TMainFormBase& f) {
  TGridControls controls = GridControlsOf(f, WorkBitmap.Width(), WorkBitmap.Height());
  const bool gray = f.MethodCombo->ItemIndex() == mmBlackAndWhite;
  if (gray) controls.Mult = 50;
  const TGridGeometry grid = GridGeometry(controls);
  if (gray) return {int64_t(grid.XCells) * grid.CellWidth, int64_t(grid.YCells) * grid.CellHeight};
  return {grid.xpix, grid.ypix};
}

// One test of the series; answers false when it failed (the series then stops).
bool RunOneTest(int32_t run, int32_t lastRun, const std::string& folder, const std::vector<std::string>& pictures) {
  TMainFormBase* f = Form1;
  if (StressSeed != 0) RandSeed = StressSeed + uint32_t(run);
  else Randomize();
  AddLogLine(Format("Stress test %d: seed %u", int(run), unsigned(RandSeed)));
  f->StressTestRun = run;
  const int32_t picture = Random(int32_t(pictures.size()));
  if (!bgo) return true;
  if (FileExists(StressFile(run, "bmp"))) return true;  // done before the series was interrupted
  SourceFileName = folder + "/" + (pictures.empty() ? std::string() : pictures[size_t(picture)]);
  if (pictures.empty() || !FileExists(SourceFileName)) return true;
  FileIO::MoveSourceToTop();
  f->SourceLoaded = LoadSourcePicture();

  AddLogLine(Format("rnd=%d flag=%d", 1, 1));
  f->StressBtn->SetCaption(Format("Test %d/%d", int(run), int(lastRun)));
  LoadProject(2);
  ProcessMessages();
  f->RBRectangular->SetChecked(true);
  for (TRadioButton* rb : {f->RBSpiral, f->RBCircle, f->RBHexagons, f->RBDiamonds}) rb->SetChecked(false);
  Functions::UpdatePatternPanel();
  ProcessMessages();

  bool failed = false;
  TRandomSettings settings(f, true);
  try {
    const TRadioButton* patterns[] = {f->RBRectangular, f->RBSpiral, f->RBCircle, f->RBHexagons, f->RBDiamonds};
    for (int32_t i = 0; i < 5; ++i)
      if (patterns[i]->Checked()) AddLogLine(Format("Radio%d=%s", int(i + 1), "True"));
    int32_t method = Random(5);
    if (method == mmUseAllTiles) method = mmOptimizedVariety;
    f->MethodCombo->SetItemIndex(method);
    AddLogLine(Format("MethodBox=%d", int(f->MethodCombo->ItemIndex())));
    settings.Draw();
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in parameter setting: ") + e.what());
    failed = true;
  }
  if (!failed) {
    try {
      settings.DrawGridWidth("GridThick");
      f->ResizeQCombo->SetItemIndex(Random(4));
      f->JPGQSpin->SetValue(Random(12) + 1);
      AddLogLine("[Settings]");
      AddLogLine(Format("ResizeQBox=%d", int(f->ResizeQCombo->ItemIndex())));
      AddLogLine(Format("JPGQEdit=%d", int(f->JPGQSpin->Value())));
      f->Loading = false;
    } catch (const std::exception& e) {
      AddLogLine(std::string("Error in settings completion: ") + e.what());
      failed = true;
    }
  }
  if (!failed) {
    try {
      ChangeBrtCtrSat();
      ParamChange();
      if (!WriteProject(StressFile(run, "mpr"))) throw std::runtime_error("cannot write " + StressFile(run, "mpr"));
      ProcessMessages();
    } catch (const std::exception& e) {
      AddLogLine(std::string("Error in config creation: ") + e.what());
      failed = true;
    }
  }
  if (!failed) {
    try {
      const auto [width, height] = MosaicToBeMade(*f);
      if (StressPixelLimit > 0 && width * height > StressPixelLimit)
        throw std::runtime_error(Format("the mosaic of %lld x %lld is larger than the limit of %lld pixels",
                                        static_cast<long long>(width), static_cast<long long>(height),
                                        static_cast<long long>(StressPixelLimit)));
      StartMosaicCreation();
      // The picture adds the canvas margin (enlarged tiles, shades, displacement) to the mosaic.
      AddLogLine(Format("The mosaic of %s: %d x %d pixels, %d x %d cells of %d x %d",
                        ExtractFileName(SourceFileName).c_str(), int(xpix), int(ypix), int(XCells), int(YCells),
                        int(CellWidth), int(CellHeight)));
      SaveStressPicture(f->Viewer32->Picture, StressFile(run, "bmp"));
      if (!bgo) {
        // Stopped from outside the run: the developer wants the program ended.
        AddLogLine("Stress test stopped");
        if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
      }
    } catch (const std::exception& e) {
      AddLogLine(std::string("ERROR in mosaic creation: ") + e.what());
      SaveLogBook(run);
    }
  }

  if (failed) AddLogLine(Format("Error was found for test %d", int(run)));
  SaveLogBook(run);
  f->StressBtn->SetCaption("Stress test");
  if (failed) bgo = false;
  return !failed;
}

}  // namespace

void ShowProjectStatus() {
  if (Form1 == nullptr) return;
  Form1->StatusBar->SetPanelText(5, Interactive(175) + ": " + FileNameWithoutExt(ExtractFileName(ProjectFileName)));
  if (TProjectWindow* w = Window()) w->FitStatusPanelToText(5);
}

// ---- Project files ----

const std::vector<std::string>& DefaultProjectLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out{"[Project]"};
    for (int32_t n = 1; n <= kBuiltInKeys; ++n) {
      const TProjectKey* k = FindKey(n);
      std::string value = "0";
      if (k != nullptr)
        value = k->Kind == TKind::Colour ? Support::ColorToHex(uint32_t(k->BuiltIn)) : IntToStr(k->BuiltIn);
      out.push_back(Format("Var%d=%s", int(n), value.c_str()));
    }
    return out;
  }();
  return lines;
}

void WriteProjectFile(TIniFile& ini) {
  if (Form1 == nullptr) return;
  ini.BeginUpdate();
  for (const TProjectKey& k : kKeys) ini.WriteString(kSection, KeyName(k.Number), WrittenValue(Form1, k));
  if (!ini.EndUpdate()) throw std::runtime_error("cannot write " + ini.FileName());
}

bool WriteProject(const std::string& fileName) {
  // Written beside the target and renamed over it, so an older file is replaced whole or not at all.
  const std::string temporary = fileName + ".new";
  try {
    DeleteFile(temporary);
    {
      TIniFile ini(temporary);
      WriteProjectFile(ini);
    }
    if (!RenameFile(temporary, fileName)) throw std::runtime_error("cannot replace " + fileName);
    return true;
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in writing the project: ") + e.what());
    DeleteFile(temporary);
    return false;
  }
}

bool ReadProjectFile(TIniFile& ini) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return false;
  TDamage damage;
  {
    TLoadingGuard loading(f);
    AddLogLine("read config");
    try {
      // The ranges of AmountBar, DistBar and CellsizeBar depend on the paper size.
      ReadKey(ini, f, *FindKey(kPaperKey), damage);
      Functions::UpdateAmountLimits();
      for (const TProjectKey& k : kKeys) {
        if (k.Number == kPaperKey || k.Number == kShiftPositionKey) continue;
        ReadKey(ini, f, k, damage);
        // The shift is clamped to a maximum that follows the shape: both come first.
        if (k.Number == kShiftMaximumKey) ReadKey(ini, f, *FindKey(kShiftPositionKey), damage);
      }
    } catch (const std::exception& e) {
      damage.Add(e.what());
    }
  }

  try {
    if (f->RBRectangular->Checked()) ParamChange();
    else CircParamChange();
    if (f->SWSmart->IsOn()) {
      ActivateSmartGrid();
      SmartBarChange();
    } else {
      Functions::DrawPatternPreviewLayer();
    }
    // The mask boxes were set while their handler waited: the options they bring follow them now.
    Functions::ShowMaskOptions();
    // The adaptive grid sets its own paper size; the ranges follow the paper size now in use, so the
    // opened project does not depend on what the window showed before.
    Functions::UpdateAmountLimits();
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in applying the project: ") + e.what());
  }

  if (damage.Keys.empty()) return true;
  std::string keys;
  for (const std::string& k : damage.Keys) keys += (keys.empty() ? "" : ", ") + k;
  AddLogLine("Damaged project " + ini.FileName() + ": " + keys);
  MessageDlg("The project file " + ExtractFileName(ini.FileName()) + " is damaged (" + keys + ").   \r" +
                 "These settings were given their default values.   ",
             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  return false;
}

bool SaveProjectAs() {
  if (Form1 == nullptr) return false;
  const std::string fileName = FileLists::AskProjectFileName();
  if (fileName.empty()) return false;

  const std::string before = ProjectFileName;
  ProjectFileName = fileName;
  if (!WriteProject(fileName)) {
    ProjectFileName = before;
    MessageDlg("The project could not be saved:   \r" + fileName + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
  // The saved project is the one in use now.
  ShowProjectStatus();
  // Saving over a listed project keeps its entry.
  int32_t slot = ListedSlot(fileName);
  if (slot == 0) {
    if (FileIO::ProjectCount + 1 >= FileIO::ListSlots) {
      AddLogLine("Projects: the list is full; " + fileName + " is not listed");
      return true;
    }
    slot = ++FileIO::ProjectCount;
    FileIO::ProjectFiles[size_t(slot)] = EntryFor(fileName);
  }
  FileIO::ProjectIndex = slot;
  FileIO::RebuildProjectMenu();
  return true;
}

void LoadProject(int32_t mode) {
  if (Form1 == nullptr) return;
  try {
    if (mode == 1) {
      if (FileIO::ProjectIndex < 1 || FileIO::ProjectIndex > FileIO::ProjectCount) return;
      ProjectFileName = FileIO::ProjectFiles[size_t(FileIO::ProjectIndex)];
      const std::string fileName = EntryPath(ProjectFileName);
      if (!FileExists(fileName)) return;
      TIniFile ini(fileName);
      ReadProjectFile(ini);
    } else if (mode == 2) {
      ProjectFileName = kDefaultProject;
      const std::string fileName = PrjPath + "/" + kDefaultProject;
      ForceDirectories(PrjPath);
      TStringList text;
      text.Lines = DefaultProjectLines();
      if (!text.SaveToFile(fileName)) AddLogLine("Cannot write " + fileName);
      TIniFile ini(fileName);
      ReadProjectFile(ini);
    } else {
      return;
    }
    ShowProjectStatus();
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in loading the project: ") + e.what());
  }
}

void ProjectOpenOrSave(TObject* Sender) {
  TMainFormBase* f = Form1;
  if (f == nullptr || Sender == nullptr) return;
  try {
    if (Sender == f->SaveProject1) {
      SaveProjectAs();
    } else if (Sender == f->Resettodefault1) {
      LoadProject(2);
    } else {
      const std::vector<TMenuItem*>& items = f->OpenProject1->Items;
      const auto it = std::find(items.begin(), items.end(), Sender);
      if (it == items.end()) return;
      FileIO::ProjectIndex = int32_t(it - items.begin()) + 1;
      for (TMenuItem* item : items) item->SetChecked(item == *it);
      LoadProject(1);
      MaskGroupShow();
    }
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in the project menu: ") + e.what());
  }
}

// ---- Size estimate, randomizer ----

float EstimateMosaicSize() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return 0;
  // An empty working source gives an empty estimate.
  const TGridGeometry grid = GridGeometry(GridControlsOf(*f, WorkBitmap.Width(), WorkBitmap.Height()));
  ApplyGridGeometry(grid);
  TileMultiplier = grid.TileMultiplier;
  RandomDensity = grid.RandomDensity;
  return float(xpix) / 1000.0f * float(ypix) / 1024.0f * 4.0f;
}

void RandomizeSettings() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  {
    TLoadingGuard loading(f);
    bgo = true;
    // The default project clears Loading again and leaves the rectangular pattern, the adaptive grid
    // off and the first method, so the change handlers follow each setting below.
    LoadProject(2);
    TRandomSettings settings(f, false);
    settings.Draw();
    settings.DrawGridWidth("GridThick");
  }
  ChangeBrtCtrSat();
  ProcessMessages();
}

void IFeelLucky(TObject*) {
  try {
    RandomizeSettings();
  } catch (const std::exception& e) {
    AddLogLine(std::string("Error in I feel lucky: ") + e.what());
  }
}

// ---- Stress test ----

void RunStressTest(int32_t run, int32_t lastRun) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  f->StressTestActive = true;
  ScopeExit active([f] { f->StressTestActive = false; });
  TLoadingGuard loading(f);
  bgo = true;

  const std::string folder = WithoutDelimiter(StressPictureFolder.empty() ? SrcPath : StressPictureFolder);
  std::vector<std::string> pictures = ListFiles(folder, {".jpg"});
  if (pictures.size() > 255) {
    AddLogLine(Format("Stress test: only the first 255 of %d pictures are used", int(pictures.size())));
    pictures.resize(255);
  }
  for (size_t i = 0; i < pictures.size(); ++i) AddLogLine(Format("image %d: %s", int(i), pictures[i].c_str()));
  if (!ForceDirectories(DeskPath + "/temp")) AddLogLine("Cannot create the folder " + DeskPath + "/temp");

  for (int32_t i = std::max(run, 1); i <= lastRun; ++i) {
    try {
      RunOneTest(i, lastRun, folder, pictures);
    } catch (const std::exception& e) {
      // Loading a picture or the default project failed outside the guarded steps.
      AddLogLine(Format("Error was found for test %d: %s", int(i), e.what()));
      f->StressBtn->SetCaption("Stress test");
      bgo = false;
    }
  }
}

}  // namespace Projects
