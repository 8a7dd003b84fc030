#include "foundation/LanguageFiles.h"

#include <algorithm>
#include <exception>

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace LanguageFiles {

std::string LanguageName = "English";

void ResetState() { LanguageName = "English"; }

namespace {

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
bool ParseEntryNumber(const std::string& key, int32_t& n) {
  if (key.empty() || key.size() > 6 || key[0] == '0') return false;
  n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + int32_t(c - '0');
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

}  // namespace

// Table C: the web-update window and the print window.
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

TLanguageEntries ParseLanguageText(const std::string& source) {
  TLanguageEntries entries;
  std::string text = source;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string repaired;
  text = LooksLikeUtf8(text, repaired) ? repaired : Windows1252ToUtf8(text);

  // Only the first occurrence of a section counts, as with the platform's INI files.
  const char* names[4] = {"interface", "interactive", "tooltips", "information"};
  bool met[4] = {false, false, false, false};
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
    int32_t n = 0;
    if (eq == std::string::npos || !ParseEntryNumber(TrimBlanks(line.substr(0, eq)), n)) continue;
    // emplace keeps the first of two equal keys
    entries[size_t(current)].emplace(n, FirstChars(TrimLeadingBlanks(line.substr(eq + 1)), kMaxValueChars));
  }
  return entries;
}

std::string FormatLanguageText(const TLanguageEntries& entries) {
  const char* names[4] = {"Interface", "Interactive", "tooltips", "information"};
  std::string text;
  for (size_t s = 0; s < 4; ++s) {
    if (s > 0) text += "\n";
    text += '[';
    text += names[s];
    text += "]\n";
    for (const auto& [n, value] : entries[s]) text += std::to_string(n) + "=" + value + "\n";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void ReadLanguageText(const std::string& source, const TTableSizes& sizes) {
  const size_t last[4] = {sizes.Interface, sizes.Interactive, sizes.Tooltips, sizes.Information};
  const TLanguageEntries entries = ParseLanguageText(source);
  for (size_t s = 0; s < 4; ++s) {
    std::vector<std::string>& table = Table(TTextSection(s));
    table.assign(last[s] + 1, std::string());
    for (const auto& [n, value] : entries[s])
      if (size_t(n) <= last[s]) table[size_t(n)] = value;
  }
}

namespace {

std::string SharedLanguageFolder() { return HomPath.empty() ? std::string() : HomPath + "/Languages"; }

// The folders language files are read from, in the order a name is looked up: shipped, the program's
// own, the shared one. In the shared folder a program with a folder of its own does not take
// Default.lan: that is the other program's built-in English, which lacks this program's texts.
struct TLanguageFolder {
  std::string Path;
  bool TakesDefault;
};

std::vector<TLanguageFolder> LanguageFolders() {
  std::vector<TLanguageFolder> folders = {{LanPath, true}};
  const std::string own = UserLanguageFolder(), shared = SharedLanguageFolder();
  for (const TLanguageFolder& f : {TLanguageFolder{own, true}, TLanguageFolder{shared, SameText(own, shared)}})
    if (!f.Path.empty() && std::none_of(folders.begin(), folders.end(), [&](const TLanguageFolder& g) { return SameText(g.Path, f.Path); }))
      folders.push_back(f);
  return folders;
}

bool Takes(const TLanguageFolder& folder, const std::string& fileName) {
  return folder.TakesDefault || !SameText(fileName, "Default.lan");
}

}  // namespace

std::string UserLanguageFolder() { return !LanUserPath.empty() ? LanUserPath : SharedLanguageFolder(); }

std::vector<std::string> ListLanguageFiles() {
  std::vector<std::string> names;
  for (const TLanguageFolder& folder : LanguageFolders())
    for (const std::string& name : ListFiles(folder.Path, {".lan"}))
      if (Takes(folder, name) &&
          std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); }))
        names.push_back(name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  return names;
}

std::string LanguageFilePath(const std::string& fileName) {
  for (const TLanguageFolder& folder : LanguageFolders())
    if (Takes(folder, fileName) && FileExists(folder.Path + "/" + fileName)) return folder.Path + "/" + fileName;
  const std::string user = UserLanguageFolder();
  return (user.empty() ? LanPath : user) + "/" + fileName;
}

void LoadLanguageFile(std::string& languageName, const TTableSizes& sizes, const std::string& builtInText) {
  if (!IsPlainFileName(languageName)) languageName = "English";  // never a file outside the folder
  std::string fileName = LanguageFilePath(languageName + ".lan");
  Log(fileName);
  try {
    if (!FileExists(fileName)) {
      // The named language is gone (or this is a fresh machine where only Default.lan was
      // written): take the file the language list selects then, its first entry.
      const std::vector<std::string> files = ListLanguageFiles();
      if (files.empty()) {
        Log("Language file not found: " + fileName + "; the built-in English texts are used");
        ReadLanguageText(builtInText, sizes);
        return;
      }
      const std::string chosen = LanguageFilePath(files.front());
      Log("Language file not found: " + fileName + "; " + chosen + " is used instead");
      fileName = chosen;
      languageName = ExtractFileNameNoExt(files.front());
    }
    std::string content;
    const bool read = ReadFileText(fileName, content);
    const TLanguageEntries entries = read ? ParseLanguageText(content) : TLanguageEntries{};
    if (std::all_of(entries.begin(), entries.end(), [](const auto& section) { return section.empty(); })) {
      // Not a language text at all: every caption would go blank.
      Log("Language file could not be read: " + fileName + "; the built-in English texts are used");
      ReadLanguageText(builtInText, sizes);
      MessageDlg("The language file could not be read:   \r" + fileName + "   \rThe built-in English texts are used.   ",
                 TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      return;
    }
    ReadLanguageText(content, sizes);
  } catch (const std::exception& e) {
    Log(std::string("Error in LoadLanguageFile: ") + e.what());
  }
}

bool WriteLanguageFile(const std::string& fileName, const std::string& text) {
  ForceDirectories(ExtractFileDir(fileName));
  TStringList lines;
  lines.Lines = SplitString(text, '\n');
  return lines.SaveToFile(fileName);
}

bool WriteDefaultLanguageFile(const std::string& builtInText) {
  const std::string folder = UserLanguageFolder();
  return !folder.empty() && WriteLanguageFile(folder + "/Default.lan", builtInText);
}

std::string Text(TTextSection s, int32_t n) {
  const std::vector<std::string>& t = Table(s);
  return n >= 1 && size_t(n) < t.size() ? t[size_t(n)] : std::string();
}

std::string PadText(const std::string& source, uint8_t n, uint8_t m) {
  return std::string(n, ' ') + source + std::string(m, ' ');
}

void ApplyCaption(const TForm* form, const TCaptionBinding& b) {
  if (TControl* c = Find(form, b.Control))
    c->SetCaption(PadText(Text(b.Section, b.Entry), b.Lead, b.Trail) + b.Suffix);
}

void ApplyCaptions(const TForm* form, const std::vector<TCaptionBinding>& bindings) {
  for (const TCaptionBinding& b : bindings) ApplyCaption(form, b);
}

void ApplyHints(const TForm* form, const std::vector<THintBinding>& bindings) {
  for (const THintBinding& b : bindings)
    if (TControl* c = Find(form, b.Control)) c->SetHint(Text(TTextSection::Tooltips, b.Entry));
}

void RefillCombo(TComboBox* combo, int32_t first, int32_t last) {
  if (!combo) return;
  const int32_t index = combo->ItemIndex();
  combo->ClearItems();
  for (int32_t n = first; n <= last; ++n) combo->AddItem(Interface(n));
  combo->SetItemIndex(index < combo->Count() ? index : -1);
}

void RefillMethodCombo(TComboBox* methods) {
  if (!methods) return;
  // A language change must not put the grayscale method back while the adaptive grid is on.
  RefillCombo(methods, 95, methods->Count() == 4 ? 98 : 99);
}

void ApplyDialogTexts(TForm* updateForm, TForm* printForm) {
  ApplyCaptions(updateForm, UpdateCaptions);
  ApplyCaptions(printForm, PrintCaptions);
}

void ApplyPrintHints(TForm* printForm) { ApplyHints(printForm, PrintHints); }

bool TProgramLanguage::WriteDefaultLanguageFile() const {
  return LanguageFiles::WriteDefaultLanguageFile(BuiltInText());
}

void TProgramLanguage::ReadLanguageText(const std::string& text) const { LanguageFiles::ReadLanguageText(text, Sizes); }

void TProgramLanguage::LoadBuiltInTexts() const { ReadLanguageText(BuiltInText()); }

void TProgramLanguage::LoadLanguageFile() const { LanguageFiles::LoadLanguageFile(LanguageName, Sizes, BuiltInText()); }

void TProgramLanguage::ApplyMainHints() const { ApplyHints(Form1, MainHints); }

void TProgramLanguage::ApplyWindowTexts(TForm* updateForm, TForm* printForm) const {
  if (ApplyInterfaceTexts) ApplyInterfaceTexts();
  ApplyMainHints();
  ApplyDialogTexts(updateForm, printForm);
  ApplyPrintHints(printForm);
}

}  // namespace LanguageFiles
