// The language tables of the photo program: reading a language file (or the built-in English
// text) into the four tables of foundation/Texts.h, and writing the texts into the captions and
// hints of the main window, the print window and the web-update window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TForm;

namespace LanguageIO {

// The chosen language: the language file's name without ".lan" (settings key Language).
// The settings reader and the language selector set it; LoadLanguageFile may replace it by the
// file it fell back to, so that the selector, the texts and the saved setting agree.
extern std::string LanguageName;

enum class TTextSection { Interface, Interactive, Tooltips, Information };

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

// The binding tables.
extern const std::vector<TCaptionBinding> MainCaptions;    // main window, [interface]
extern const std::vector<THintBinding> MainHints;          // main window, [tooltips]
extern const std::vector<TCaptionBinding> UpdateCaptions;  // web-update window (Form5)
extern const std::vector<TCaptionBinding> PrintCaptions;   // print window (Form2)
extern const std::vector<THintBinding> PrintHints;         // print window, [tooltips]

// The built-in English text in language-file form, lines separated by "\n".
const char* DefaultLanguageText();
// The same text as lines (what the hidden memo of the main window holds).
std::vector<std::string> DefaultLanguageLines();
// Writes the built-in text as LanPath + "/Default.lan" (creating the folder). False on failure.
bool WriteDefaultLanguageFile();

// Fills the four tables from a language text (INI rules: section and key names without regard
// to case, blanks around names and values ignored, the first of two equal keys wins, keys outside
// a table are ignored, a value is cut to 2047 characters). Every entry is overwritten.
void ReadLanguageText(const std::string& text);
// Fills the tables from the built-in English text (at start-up, before anything can show text).
void LoadBuiltInTexts();
// Reads LanPath + "/" + LanguageName + ".lan" into the tables. When that file is missing, the
// first language file of the folder is used, or the built-in text when there is none; either
// fallback is logged.
void LoadLanguageFile();

// Captions of the main window (Form1), its status panels and the method and resize lists.
void ApplyInterfaceTexts();
// Hints of the main window.
void ApplyMainHints();
// Captions of the web-update window and the print window (either may be null).
void ApplyDialogTexts(TForm* updateForm, TForm* printForm);
// Hints of the print window (may be null).
void ApplyPrintHints(TForm* printForm);

// source with n blanks in front and m blanks behind.
std::string PadText(const std::string& source, uint8_t n, uint8_t m);

}  // namespace LanguageIO
