// Language files as both programs read them: an INI text with the sections [interface],
// [interactive], [tooltips] and [information], one "number=text" line per entry. This module reads a
// file into the four tables of foundation/Texts.h at the sizes a program asks for, binds entries to
// the captions and hints of named controls, and carries the built-in English text both programs
// start from. Each program's own LanguageIO module holds its binding tables and apply routines.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TComboBox;
class TForm;

namespace LanguageFiles {

enum class TTextSection { Interface, Interactive, Tooltips, Information };
// The sections as the binding tables name them.
inline constexpr TTextSection kI = TTextSection::Interface;
inline constexpr TTextSection kA = TTextSection::Interactive;

// One caption: the control named Control gets entry Entry of Section, padded with Lead blanks in
// front and Trail blanks behind, followed by Suffix. Menu marks menu items (for readers only).
struct TCaptionBinding {
  TTextSection Section;
  int32_t Entry;
  const char* Control;
  uint8_t Lead = 0, Trail = 0;
  const char* Suffix = "";
  bool Menu = false;
};

// One hint: the control named Control gets [tooltips] entry Entry as its hint.
struct THintBinding {
  int32_t Entry;
  const char* Control;
};

// The last entry of each table (entries run from 1; index 0 is unused).
struct TTableSizes {
  size_t Interface, Interactive, Tooltips, Information;
};

// The entries of a language text per section (in TTextSection order), each key with its first
// value. Keys are the positive decimal numbers of the file, unbounded.
using TLanguageEntries = std::array<std::map<int32_t, std::string>, 4>;

// Reads a language text with the file rules: an optional byte-order mark; UTF-8, or the older
// single-byte code page when the bytes are clearly not UTF-8; section and key names without regard
// to case; only the first occurrence of a section and of a key counts; a key is a decimal number
// without sign or leading zeros; a value runs to the end of its line and is cut to 2047 characters.
TLanguageEntries ParseLanguageText(const std::string& text);
// The entries as a language text: the sections "Interface", "Interactive", "tooltips" and
// "information", keys rising, lines separated by "\n".
std::string FormatLanguageText(const TLanguageEntries& entries);

// The chosen language: the language file's name without ".lan" (settings key Language). The settings
// reader and the language selector set it; LoadLanguageFile may replace it by the file it fell back
// to, so that the selector, the texts and the saved setting agree.
extern std::string LanguageName;
// English chosen.
void ResetState();

// Fills the four tables from a language text at the given sizes; keys beyond a table are ignored
// and every entry is overwritten, so no text of an earlier language survives.
void ReadLanguageText(const std::string& text, const TTableSizes& sizes);
// Language files come from the ones shipped beside the program (LanPath, which may be read-only), the
// user's languages folder of this program (LanUserPath), where its built-in English is written, and
// the user's folder both programs share (HomPath + "/Languages"; the same as the program's own when
// LanUserPath is empty). The shared folder's Default.lan counts only for a program without a folder
// of its own.
std::string UserLanguageFolder();
// The .lan file names of these folders, sorted without regard to case; a name in several counts once.
std::vector<std::string> ListLanguageFiles();
// The full path of a language file name: the first of the folders above that holds it, else the
// user's.
std::string LanguageFilePath(const std::string& fileName);

// Reads the language file languageName + ".lan" into the tables (the full path is logged). When that
// file is missing, the first language file listed is used and languageName becomes its name; with
// no language file at all the built-in text is read. Either fallback is logged. A file that cannot
// be read or holds no entry at all gives the built-in text too, and the user is told which file it
// was. A name that is not a plain file name becomes "English" first.
void LoadLanguageFile(std::string& languageName, const TTableSizes& sizes, const std::string& builtInText);
// Writes a language text as a file (CR LF line ends, no byte-order mark); false on failure.
bool WriteLanguageFile(const std::string& fileName, const std::string& text);
// Writes a program's built-in text as Default.lan in the user's languages folder (creating it), as
// the program beside it may be read-only. False on failure.
bool WriteDefaultLanguageFile(const std::string& builtInText);

// Entry n of a section's table; "" outside the table.
std::string Text(TTextSection section, int32_t n);
// source with n blanks in front and m blanks behind.
std::string PadText(const std::string& source, uint8_t n, uint8_t m);

// Writes the bound captions and hints into the controls of form that carry the named controls
// (form may be null: nothing happens; a name the form does not carry is skipped).
void ApplyCaption(const TForm* form, const TCaptionBinding& binding);
void ApplyCaptions(const TForm* form, const std::vector<TCaptionBinding>& bindings);
void ApplyHints(const TForm* form, const std::vector<THintBinding>& bindings);
// Refills a list with the [interface] entries first..last, keeping its selected item.
void RefillCombo(TComboBox* combo, int32_t first, int32_t last);
// Refills the matching-method list with [interface] 95 to 99: five methods, or the four colour
// methods while the list holds four (the adaptive grid has taken the grayscale method out).
void RefillMethodCombo(TComboBox* methods);

// The web-update window's and the print window's captions and hints: the same in both programs.
extern const std::vector<TCaptionBinding> UpdateCaptions;  // web-update window (Form5)
extern const std::vector<TCaptionBinding> PrintCaptions;   // print window (Form2)
extern const std::vector<THintBinding> PrintHints;         // print window, [tooltips]
// Captions of the web-update and the print window (either may be null).
void ApplyDialogTexts(TForm* updateForm, TForm* printForm);
// Hints of the print window (may be null).
void ApplyPrintHints(TForm* printForm);

// The built-in English text both programs start from, lines separated by "\n".
const char* EnglishText();

// One program's language: the sizes of its tables, its built-in English text and the texts it writes
// into its main window. Each program's LanguageIO module defines its own (LanguageIO::Language).
struct TProgramLanguage {
  TTableSizes Sizes;
  const std::string& (*BuiltInText)();             // lines separated by "\n"
  const std::vector<THintBinding>& MainHints;      // main window, [tooltips]
  void (*ApplyInterfaceTexts)();                   // captions and lists of the main window (Form1)

  // Writes the built-in text as Default.lan in the user's languages folder. False on failure.
  bool WriteDefaultLanguageFile() const;
  // Fills the tables from a language text (the file rules of ParseLanguageText).
  void ReadLanguageText(const std::string& text) const;
  // Fills the tables from the built-in text (before anything can show text).
  void LoadBuiltInTexts() const;
  // Reads LanguageName's file into the tables, with the fallbacks of LoadLanguageFile above.
  void LoadLanguageFile() const;
  // Hints of the main window.
  void ApplyMainHints() const;
  // The texts just read into every window: the main window's captions and hints, the captions of the
  // web-update and the print window and the print window's hints (either window may be null).
  void ApplyWindowTexts(TForm* updateForm, TForm* printForm) const;
};

}  // namespace LanguageFiles
