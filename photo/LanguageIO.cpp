#include "photo/LanguageIO.h"

#include <exception>

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace LanguageIO {

std::string LanguageName = "English";

namespace {

constexpr TTextSection kI = TTextSection::Interface;
constexpr TTextSection kA = TTextSection::Interactive;

}  // namespace

// Table A: [interface] entry -> main-window caption. A control named twice takes the later entry.
const std::vector<TCaptionBinding> MainCaptions = {
    {kI, 1, "Aboutus1", 0, 0, "", true},
    {kI, 2, "AdaptiveBtn"},
    {kI, 3, "AddLibBtn"},
    {kI, 4, "AnaDirBtn"},
    {kI, 6, "CBAutoTune"},
    {kI, 7, "AvailBmpLbl"},
    {kI, 8, "BotGroup", 2, 1},
    {kI, 9, "CBAlsoRotate"},
    {kI, 10, "CBAltMaskRot"},
    {kI, 11, "CBAntiAlias"},
    {kI, 12, "CBBackCol"},
    {kI, 13, "CBBlend"},
    {kI, 14, "CBChroma"},
    {kI, 15, "CBColorize"},
    {kI, 16, "CBGray"},
    {kI, 18, "CBLibResize"},
    {kI, 19, "CBLowRes"},
    {kI, 20, "CBM24Bit"},
    {kI, 21, "CBM32Bit"},
    {kI, 22, "CBMask"},
    {kI, 23, "CBOverlay"},
    {kI, 24, "CBRandSeq"},
    {kI, 25, "CBVerifyLib"},
    {kI, 26, "CBSelected"},
    {kI, 27, "CBShowGrid"},
    {kI, 27, "CBSmartGrid"},
    {kI, 28, "CBSwap"},
    {kI, 29, "CircularsGroup", 2, 1},
    {kI, 30, "Colourtuning1", 0, 0, "", true},
    {kI, 30, "TabColour", 2, 2},
    {kI, 32, "DensityGroup", 2, 1},
    {kI, 33, "DensLbl"},
    {kI, 34, "EditBtn"},
    {kI, 35, "Exit1", 0, 0, "", true},
    {kI, 36, "ExplorerGroup", 2, 1},
    {kI, 36, "LibraryGroup"},
    {kI, 37, "File1", 0, 0, "", true},
    {kI, 38, "FineGroup", 1, 1},
    {kI, 38, "FinePanel"},
    {kI, 39, "WarningBtn"},
    {kI, 40, "FinetuneGroup", 1, 1},
    {kI, 41, "FolderGroup", 1, 1},
    {kI, 42, "Folders1", 0, 0, "", true},
    {kI, 43, "CBAutoLum"},
    {kI, 44, "LibResizeGroup", 1, 1},
    {kI, 45, "Manual1", 0, 0, "", true},
    {kI, 46, "HideSelectBtn"},
    {kI, 47, "Label10"},
    {kI, 48, "Label12"},
    {kI, 49, "Label13"},
    {kI, 50, "Label14"},
    {kI, 51, "Label15"},
    {kI, 52, "Label16"},
    {kI, 53, "Label17", 0, 0, ": -%"},
    {kI, 54, "Label23"},
    {kI, 55, "Label27"},
    {kI, 56, "Label28"},
    {kI, 57, "Label29"},
    {kI, 58, "Label3"},
    {kI, 59, "Label31"},
    {kI, 60, "Label32"},
    {kI, 61, "Label33"},
    {kI, 62, "Label34"},
    {kI, 63, "Label35"},
    {kI, 64, "Label36"},
    {kI, 65, "Label37"},
    {kI, 66, "Label4"},
    {kI, 67, "Label42"},
    {kI, 68, "Label44"},
    {kI, 69, "Label46"},
    {kI, 70, "Label48"},
    {kI, 71, "Label5"},
    {kI, 72, "Label55"},
    {kI, 73, "Label56"},
    {kI, 74, "Label67"},
    {kI, 75, "Label7"},
    {kI, 76, "Label8"},
    {kI, 77, "Label18"},
    {kI, 77, "Label83"},
    {kI, 78, "Label84"},
    {kI, 78, "Label40"},
    {kI, 79, "Label87"},
    {kI, 80, "Label89"},
    {kI, 80, "Label92"},
    {kI, 81, "Label96"},
    {kI, 82, "LangLbl"},
    {kI, 83, "LeftGroup", 1, 1},
    {kI, 84, "MenuDataIntegrity", 0, 0, "", true},
    {kI, 85, "LibMatchGroup", 1, 1},
    {kI, 86, "UseLibBtn", 0, 0, "", true},
    {kI, 87, "Librarymgt1", 0, 0, "", true},
    {kI, 88, "LibResizeLbl"},
    {kI, 89, "LibryBtn", 0, 0, "", true},
    {kI, 91, "Open1", 0, 0, "", true},
    {kI, 92, "LuckyBtn"},
    {kI, 93, "MaskBtn"},
    {kI, 93, "MaskPanel"},
    {kI, 93, "MasksGroup", 1, 1},
    {kI, 93, "TabMasks", 2, 2},
    {kI, 94, "MergeLibBtn"},
    {kI, 100, "MosSizeLbl"},
    {kI, 101, "MultiOKBtn"},
    {kI, 102, "MultiPanel"},
    {kI, 103, "New1", 0, 0, "", true},
    {kI, 104, "NewLibGroup", 1, 1},
    {kI, 106, "OpenMaskBtn", 0, 0, "", true},
    {kI, 107, "Openmaskfolder1", 0, 0, "", true},
    {kI, 108, "OpenProject1", 0, 0, "", true},
    {kI, 109, "Openprojectfolder1", 0, 0, "", true},
    {kI, 110, "Opensavefolder1", 0, 0, "", true},
    {kI, 111, "Opensourcefolder1", 0, 0, "", true},
    {kI, 112, "PatternGroup", 1, 1},
    {kI, 112, "PatternBtn"},
    {kI, 112, "PatternPanel"},
    {kI, 113, "PenLbl"},
    {kI, 114, "AdvancedGroup", 1, 1},
    {kI, 115, "Printmosaic1", 0, 0, "", true},
    {kI, 116, "Projects1", 0, 0, "", true},
    {kI, 117, "QualityBtn"},
    {kI, 117, "QualityPanel"},
    {kI, 118, "QualSizeGroup", 1, 1},
    {kI, 119, "RandomGroup", 1, 1},
    {kI, 120, "RandTransBtn"},
    {kI, 121, "RawDataLbl"},
    {kI, 122, "RBSpiral"},
    {kI, 123, "RBDiamonds"},
    {kI, 124, "RBHexagons"},
    {kI, 125, "RBRectangular"},
    {kI, 126, "RBCircle"},
    {kI, 127, "CBRedraw"},
    {kI, 128, "RemoveFileBtn"},
    {kI, 129, "ReplaceAllBtn"},
    {kI, 130, "ReplaceOneBtn"},
    {kI, 131, "ResetEditBtn"},
    {kI, 131, "ResetPreBtn"},
    {kI, 132, "Resettodefault1", 0, 0, "", true},
    {kI, 137, "ResizeQLbl"},
    {kI, 138, "RightGroup", 1, 1},
    {kI, 139, "SaveMaskBtn", 0, 0, "", true},
    {kI, 140, "Savemosaic1", 0, 0, "", true},
    {kI, 141, "SaveProject1", 0, 0, "", true},
    {kI, 142, "SettingBtn", 0, 0, "", true},
    {kI, 142, "SettingPanel"},
    {kI, 143, "ShadeLbl"},
    {kI, 144, "ShowSelectBtn"},
    {kI, 145, "SingleLbl"},
    {kI, 146, "Singlepict1", 0, 0, "", true},
    {kI, 147, "Smart1", 0, 0, "", true},
    {kI, 147, "TabMask", 2, 2},
    {kI, 148, "SmartGroup", 1, 1},
    {kI, 148, "SmartPanel"},
    {kI, 149, "SmartBtn"},
    {kI, 149, "TabSmart", 2, 2},
    {kI, 150, "SmartLbl"},
    {kI, 151, "SpecialBtn"},
    {kI, 152, "SpecialPanel"},
    {kI, 153, "StartBtn"},
    {kI, 157, "Library1", 0, 0, "", true},
    {kI, 157, "TabLib", 2, 2},
    {kI, 159, "StoneLbl"},
    {kI, 160, "SuperBtn"},
    {kI, 161, "TabControls"},
    {kI, 162, "TabMulti"},
    {kI, 163, "TabPattern"},
    {kI, 164, "TabPreproc", 2, 2},
    {kI, 165, "TabQuality"},
    {kI, 166, "TabResult", 2, 2},
    {kI, 168, "TabSpecial"},
    {kI, 169, "TabTrans"},
    {kI, 169, "TransPanel"},
    {kI, 170, "TextureGroup", 1, 1},
    {kI, 171, "Tools1", 0, 0, "", true},
    {kI, 172, "TranspGroup", 1, 1},
    {kI, 173, "TxtSizeLbl"},
    {kI, 174, "UpdateBtn", 0, 0, "", true},
    {kI, 175, "UpdateLbl"},
    {kI, 176, "View1", 0, 0, "", true},
    {kI, 177, "CancelLibBtn"},
    {kI, 209, "SuperGroup"},
    {kI, 210, "QualityGroup", 1, 1},
    {kI, 211, "GeneralGroup", 1, 1},
    {kI, 212, "PrintDPILbl"},
    {kI, 213, "StyleLbl"},
    {kI, 214, "HighLbl"},
    {kI, 215, "TabSettings"},
    {kI, 216, "SpecLbl1"},
    {kI, 217, "RandLbl"},
    {kI, 218, "TransBtn"},
    {kI, 220, "QuickBtn"},
    {kI, 221, "Legacyhelp1", 0, 0, "", true},
    {kI, 222, "SaveLbl"},
    {kI, 223, "Label30", 0, 0, ":"},
    {kI, 224, "Label22"},
    {kI, 225, "Label20"},
    {kI, 226, "Label25"},
    {kI, 227, "OpenLibGroup", 1, 1},
    {kI, 227, "OpenLibPanel"},
    {kI, 228, "Label43", 0, 0, ":"},
    {kI, 229, "Label24", 0, 0, ":"},
    {kI, 230, "Label47"},
    {kI, 231, "CBJustAddTexture"},
};

// Table B: [tooltips] entry -> main-window hint.
const std::vector<THintBinding> MainHints = {
    {1, "FileListBox"}, {2, "AdaptiveBtn"}, {3, "AddLibBtn"}, {4, "AnaDirBtn"}, {5, "EditBtn"},
    {6, "FineApplyBtn"}, {7, "FineCancelBtn"}, {8, "HideSelectBtn"}, {9, "LuckyBtn"},
    {10, "MaskBtn"}, {11, "MaskEraseBtn"}, {12, "MaskFillBtn"}, {13, "MaskPenBtn"},
    {14, "MaskRestartBtn"}, {15, "MaskUndoBtn"}, {16, "MergeLibBtn"}, {17, "MultiBtn"},
    {18, "MultiOKBtn"}, {19, "PatternBtn"}, {20, "QualityBtn"}, {21, "RandomizeBtn"},
    {22, "RandTopBtn"}, {23, "RandTransBtn"}, {24, "ReadXMLBtn"}, {25, "RemoveFileBtn"},
    {26, "ReplaceAllBtn"}, {27, "ReplaceOneBtn"}, {28, "ResetEditBtn"}, {29, "ResetPreBtn"},
    {30, "SensBtn"}, {31, "ShowSelectBtn"}, {32, "SmartBtn"}, {33, "SpecialBtn"}, {34, "StartBtn"},
    {35, "SuperBtn"}, {36, "TransBtn"}, {37, "ZoomBtn0"}, {38, "ZoomBtn1"}, {39, "ZoomBtn2"},
    {40, "CBAutoTune"}, {41, "CBAlsoRotate"}, {42, "CBAltMaskRot"}, {43, "CBAntiAlias"},
    {44, "CBBackCol"}, {45, "CBBlend"}, {46, "CBChroma"}, {47, "CBColorize"}, {48, "CBFreqBox"},
    {49, "CBFreqCSV"}, {50, "CBGray"}, {51, "CBHalfRot"}, {53, "CBLibResize"}, {54, "CBLowRes"},
    {55, "CBM24Bit"}, {56, "CBM32Bit"}, {57, "CBMask"}, {58, "CBMultiMask"}, {59, "CBOverlay"},
    {60, "CBQuartRot"}, {61, "CBQuickEdit"}, {62, "CBRandom"}, {63, "CBRandSeq"}, {64, "GridShpe2"},
    {65, "CBRedraw"}, {66, "CBResizeMask"}, {67, "CBRotMask"}, {68, "CBSaveSuperBlend"},
    {69, "CBSelected"}, {70, "CBShowFreq"}, {71, "CBShowGrid"}, {72, "CBSmartGrid"},
    {73, "CBStopAfterXML"}, {74, "CBSwap"}, {75, "CBTexture"}, {76, "CBUseLum"}, {77, "UseXMLBox"},
    {78, "LanguageCombo"}, {79, "LibOneCombo"}, {80, "LibTwoCombo"}, {81, "MethodCombo"},
    {82, "MskCombo"}, {83, "PaperSizeCombo"}, {84, "ResizeQCombo"}, {85, "StyleCombo"},
    {86, "TxtCombo"}, {87, "NewLibEdit"}, {88, "FileTypesCombo"}, {89, "GridShape"}, {90, "RBAnsi"},
    {91, "RBCircle"}, {92, "RBDiamonds"}, {93, "RBHexagons"}, {94, "RBMetric"},
    {95, "RBRectangular"}, {96, "RBSpiral"}, {97, "DPISpin"}, {98, "FineH"}, {99, "FineV"},
    {100, "GridThck2"}, {101, "GridThickSpin"}, {102, "JPGQSpin"}, {103, "ThresholdEdit"},
    {104, "TopXEdit"}, {105, "SWAutoUpdate"}, {107, "SWHighDPI"}, {108, "SWVantrell"},
    {109, "CBVerifyLib"}, {110, "SWSaveRaw"}, {111, "SWSaveStone"}, {112, "SWShade"},
    {113, "SWSingleCell"}, {114, "SWSmart"}, {115, "SWSmartMask"}, {116, "BackShape"},
    {117, "ChromaKey"}, {125, "Label47"},
};

const std::vector<TCaptionBinding> UpdateCaptions = {
    {kA, 3, "CloseBtn"},        {kI, 200, "ProdLbl", 0, 0, ":"}, {kI, 201, "FileLbl", 0, 0, ":"},
    {kI, 202, "OldLbl", 0, 0, ":"}, {kI, 203, "StatLbl"},        {kI, 204, "NewLbl", 0, 0, ":"},
    {kI, 205, "DownLbl"},        {kI, 206, "ChangeLbl", 0, 0, ":"}, {kI, 207, "CBAutoInstall"},
    {kI, 208, "DownBtn"},
};

const std::vector<TCaptionBinding> PrintCaptions = {
    {kI, 190, "CancelBtn"}, {kI, 191, "CenterBox"}, {kI, 192, "FillBox"},
    {kI, 193, "Label2"},    {kI, 194, "Label4"},    {kI, 195, "OKBtn"},
    {kI, 196, "Orient1"},   {kI, 197, "Orient2"},   {kI, 198, "OrientationGroup", 0, 1},
    {kI, 199, "PositionGroup", 0, 1},
};

const std::vector<THintBinding> PrintHints = {
    {118, "HorSpin"}, {119, "VerSpin"},   {120, "ScaleBar"},  {121, "FillBox"},
    {122, "Orient2"}, {123, "CancelBtn"}, {124, "CenterBox"},
};

namespace {

// Table sizes of this program: entries 1..350 (1..100 for [information]), index 0 unused.
constexpr size_t kTextEntries = 350;
constexpr size_t kInformationEntries = 100;
constexpr size_t kMaxValueChars = 2047;

std::vector<std::string>& Table(TTextSection s) {
  switch (s) {
    case TTextSection::Interface: return InterfaceTexts;
    case TTextSection::Interactive: return InteractiveTexts;
    case TTextSection::Tooltips: return TooltipTexts;
    case TTextSection::Information: break;
  }
  return InformationTexts;
}

std::string Text(TTextSection s, int32_t n) {
  const std::vector<std::string>& t = Table(s);
  return n >= 1 && size_t(n) < t.size() ? t[size_t(n)] : std::string();
}

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// A value runs to the end of its line: trailing blanks belong to the text.
std::string TrimLeadingBlanks(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// A key of the form the file uses: a decimal number without sign or leading zeros.
bool ParseEntryNumber(const std::string& key, size_t& n) {
  if (key.empty() || key.size() > 6 || key[0] == '0') return false;
  n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + size_t(c - '0');
  }
  return true;
}

// The first max characters of a UTF-8 text (a character never split).
std::string FirstChars(const std::string& s, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((uint8_t(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == max) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// Length of the well-formed UTF-8 sequence at i (1 for plain ASCII), 0 when the bytes there are none.
size_t Utf8SequenceAt(const std::string& s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  size_t extra;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
  else if ((c & 0xF0) == 0xE0) extra = 2;
  else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
  else return 0;
  if (s.size() - i <= extra) return 0;
  for (size_t k = 1; k <= extra; ++k)
    if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return 0;
  return extra + 1;
}

// A file is read as UTF-8 unless it is clearly in the older single-byte code page: then its
// non-ASCII bytes do not form UTF-8 sequences at all, or far fewer than they break.
bool LooksLikeUtf8(const std::string& s, std::string& repaired) {
  size_t good = 0, bad = 0;
  repaired.clear();
  repaired.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8SequenceAt(s, i);
    if (n == 0) {
      ++bad;
      repaired += "\xEF\xBF\xBD";  // the replacement character
      ++i;
      continue;
    }
    if (n > 1) ++good;
    repaired.append(s, i, n);
    i += n;
  }
  return bad == 0 || good > bad;
}

// Older language files are in the ANSI code page Windows-1252, not UTF-8.
std::string Windows1252ToUtf8(const std::string& s) {
  static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string r;
  r.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    const uint8_t c = uint8_t(ch);
    const uint32_t u = c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
    if (u < 0x80) {
      r += char(u);
    } else if (u < 0x800) {
      r += char(0xC0 | (u >> 6));
      r += char(0x80 | (u & 0x3F));
    } else {
      r += char(0xE0 | (u >> 12));
      r += char(0x80 | ((u >> 6) & 0x3F));
      r += char(0x80 | (u & 0x3F));
    }
  }
  return r;
}

void Log(const std::string& text) { Support::AddLogLine(text); }

TControl* Find(const TForm* form, const char* name) { return form ? form->FindControl(name) : nullptr; }

void SetCaption(const TForm* form, const TCaptionBinding& b) {
  if (TControl* c = Find(form, b.Control))
    c->SetCaption(PadText(Text(b.Section, b.Entry), b.Lead, b.Trail) + b.Suffix);
}

void SetHints(const TForm* form, const std::vector<THintBinding>& bindings) {
  for (const THintBinding& b : bindings)
    if (TControl* c = Find(form, b.Control)) c->SetHint(Text(TTextSection::Tooltips, b.Entry));
}

// Refills a list with [interface] entries, keeping its selected item.
void RefillCombo(TComboBox* combo, int32_t first, int32_t last) {
  if (!combo) return;
  const int32_t index = combo->ItemIndex();
  combo->ClearItems();
  for (int32_t n = first; n <= last; ++n) combo->AddItem(Interface(n));
  combo->SetItemIndex(index < combo->Count() ? index : -1);
}

}  // namespace

std::vector<std::string> DefaultLanguageLines() {
  return SplitString(DefaultLanguageText(), '\n');
}

bool WriteDefaultLanguageFile() {
  ForceDirectories(LanPath);
  TStringList lines;
  lines.Lines = DefaultLanguageLines();
  return lines.SaveToFile(LanPath + "/Default.lan");
}

void ReadLanguageText(const std::string& source) {
  InterfaceTexts.assign(kTextEntries + 1, std::string());
  InteractiveTexts.assign(kTextEntries + 1, std::string());
  TooltipTexts.assign(kTextEntries + 1, std::string());
  InformationTexts.assign(kInformationEntries + 1, std::string());

  std::string text = source;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string repaired;
  text = LooksLikeUtf8(text, repaired) ? repaired : Windows1252ToUtf8(text);

  // Per section: whether it was met already (only its first occurrence counts, as with the
  // platform's INI files) and which entries were set (the first of two equal keys wins).
  const char* names[4] = {"interface", "interactive", "tooltips", "information"};
  bool met[4] = {false, false, false, false};
  std::vector<bool> set[4];
  for (int s = 0; s < 4; ++s) set[s].assign(Table(TTextSection(s)).size(), false);
  int current = -1;  // section being read; -1 for lines outside the four sections

  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      if (close == std::string::npos) close = t.size();
      const std::string name = TrimBlanks(t.substr(1, close - 1));
      current = -1;
      for (int s = 0; s < 4; ++s)
        if (SameText(name, names[s])) {
          if (!met[s]) current = s;
          met[s] = true;
        }
      continue;
    }
    if (current < 0) continue;
    const size_t eq = line.find('=');
    size_t n = 0;
    if (eq == std::string::npos || !ParseEntryNumber(TrimBlanks(line.substr(0, eq)), n)) continue;
    std::vector<std::string>& table = Table(TTextSection(current));
    if (n >= table.size() || set[current][n]) continue;
    set[current][n] = true;
    table[n] = FirstChars(TrimLeadingBlanks(line.substr(eq + 1)), kMaxValueChars);
  }
}

void LoadBuiltInTexts() { ReadLanguageText(DefaultLanguageText()); }

void LoadLanguageFile() {
  if (!IsPlainFileName(LanguageName)) LanguageName = "English";  // never a file outside the folder
  std::string fileName = LanPath + "/" + LanguageName + ".lan";
  Log(fileName);
  try {
    if (!FileExists(fileName)) {
      // The named language is gone (or this is a fresh machine where only Default.lan was
      // written): take the file the language list selects then, its first entry.
      const std::vector<std::string> files = ListFiles(LanPath, {".lan"});
      if (files.empty()) {
        Log("Language file not found: " + fileName + "; the built-in English texts are used");
        LoadBuiltInTexts();
        return;
      }
      const std::string chosen = LanPath + "/" + files.front();
      Log("Language file not found: " + fileName + "; " + chosen + " is used instead");
      fileName = chosen;
      LanguageName = ExtractFileNameNoExt(files.front());
    }
    std::string content;
    if (!ReadFileText(fileName, content)) {
      Log("Language file could not be read: " + fileName);
      content.clear();
    }
    ReadLanguageText(content);
  } catch (const std::exception& e) {
    Log(std::string("Error in LoadLanguageFile: ") + e.what());
  }
}

void ApplyInterfaceTexts() {
  TMainFormBase* form = Form1;
  if (!form) return;
  size_t i = 0;
  for (; i < MainCaptions.size() && MainCaptions[i].Entry < 209; ++i) SetCaption(form, MainCaptions[i]);

  if (TStatusBar* bar = form->StatusBar) {
    const int32_t panels[5][2] = {{1, 154}, {2, 155}, {3, 156}, {4, 157}, {6, 158}};
    for (const auto& p : panels)
      if (size_t(p[0]) < bar->Panels().size()) bar->SetPanelText(p[0], Interface(p[1]));
  }

  // The adaptive grid takes the grayscale method out of the list; a language change must not put
  // it back, so the list keeps as many methods as it offered.
  if (TComboBox* methods = form->MethodCombo) {
    const bool withGray = methods->Count() != 4;
    RefillCombo(methods, 95, withGray ? 99 : 98);
  }
  RefillCombo(form->ResizeQCombo, 133, 136);

  for (; i < MainCaptions.size(); ++i) SetCaption(form, MainCaptions[i]);
}

void ApplyMainHints() { SetHints(Form1, MainHints); }

void ApplyDialogTexts(TForm* updateForm, TForm* printForm) {
  for (const TCaptionBinding& b : UpdateCaptions) SetCaption(updateForm, b);
  for (const TCaptionBinding& b : PrintCaptions) SetCaption(printForm, b);
}

void ApplyPrintHints(TForm* printForm) { SetHints(printForm, PrintHints); }

std::string PadText(const std::string& source, uint8_t n, uint8_t m) {
  return std::string(n, ' ') + source + std::string(m, ' ');
}

}  // namespace LanguageIO
