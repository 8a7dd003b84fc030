// The language tables of the photo program: reading a language file (or the built-in English
// text) into the four tables of foundation/Texts.h, and writing the texts into the captions and
// hints of the main window, the print window and the web-update window.
#pragma once
#include <string>
#include <vector>

#include "foundation/LanguageFiles.h"

namespace LanguageIO {

using LanguageFiles::LanguageName;  // the chosen language, kept beside the shared language-file code
using LanguageFiles::TCaptionBinding;
using LanguageFiles::THintBinding;

// The binding tables.
extern const std::vector<TCaptionBinding> MainCaptions;    // main window, [interface]
extern const std::vector<THintBinding> MainHints;          // main window, [tooltips]
// Captions this window gives controls that table A leaves out, from the entries holding their texts.
extern const std::vector<TCaptionBinding> WindowCaptions;
using LanguageFiles::PrintCaptions;   // print window (Form2)
using LanguageFiles::PrintHints;      // print window, [tooltips]
using LanguageFiles::UpdateCaptions;  // web-update window (Form5)

// The built-in English text in language-file form, lines separated by "\n".
const std::string& DefaultLanguageText();
// The same text as lines (what the hidden memo of the main window holds).
std::vector<std::string> DefaultLanguageLines();

// Captions of the main window (Form1), its status panels and the method and resize lists, then
// WindowCaptions.
void ApplyInterfaceTexts();

// This program's language: tables of 1..350 entries (1..100 for [information]) filled from its
// language file or the built-in text, and the texts above written into its windows.
extern const LanguageFiles::TProgramLanguage Language;

}  // namespace LanguageIO
