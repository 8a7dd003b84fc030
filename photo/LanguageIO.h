// The language tables of the photo program: reading a language file (or the built-in English
// text) into the four tables of foundation/Texts.h, and writing the texts into the captions and
// hints of the main window, the print window and the web-update window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LanguageFiles.h"

class TForm;

namespace LanguageIO {

// The chosen language (kept beside the language-file code, which both programs share).
using LanguageFiles::LanguageName;

using LanguageFiles::TCaptionBinding;
using LanguageFiles::THintBinding;
using LanguageFiles::TTextSection;

// The binding tables.
extern const std::vector<TCaptionBinding> MainCaptions;    // main window, [interface]
extern const std::vector<THintBinding> MainHints;          // main window, [tooltips]
// Captions this window gives controls that table A leaves out, from the entries holding their texts.
extern const std::vector<TCaptionBinding> WindowCaptions;
using LanguageFiles::PrintCaptions;   // print window (Form2)
using LanguageFiles::PrintHints;      // print window, [tooltips]
using LanguageFiles::UpdateCaptions;  // web-update window (Form5)

// The built-in English text in language-file form, lines separated by "\n".
const char* DefaultLanguageText();
// The same text as lines (what the hidden memo of the main window holds).
std::vector<std::string> DefaultLanguageLines();
// Writes the built-in text as Default.lan in the user's languages folder (creating it). False on failure.
bool WriteDefaultLanguageFile();

// Fills the four tables (1..350, 1..100 for [information]) from a language text with the rules of
// LanguageFiles::ParseLanguageText; keys outside a table are ignored, every entry is overwritten.
void ReadLanguageText(const std::string& text);
// Fills the tables from the built-in English text (at start-up, before anything can show text).
void LoadBuiltInTexts();
// Reads LanPath + "/" + LanguageName + ".lan" into the tables. When that file is missing, the
// first language file of the folder is used, or the built-in text when there is none; either
// fallback is logged.
void LoadLanguageFile();

// Captions of the main window (Form1), its status panels and the method and resize lists, then
// WindowCaptions.
void ApplyInterfaceTexts();
// Hints of the main window.
void ApplyMainHints();
// Captions of the web-update window and the print window (either may be null); hints of the print
// window.
using LanguageFiles::ApplyDialogTexts;
using LanguageFiles::ApplyPrintHints;
using LanguageFiles::PadText;

}  // namespace LanguageIO
