// The language tables of the video program: its language file read into the four tables of
// foundation/Texts.h at the video program's sizes (600, 600, 600 and 100 entries), its built-in
// English text, and the texts written into the captions and hints of its main window, the print
// window and the web-update window. The chosen language is LanguageName.
#pragma once
#include <string>
#include <vector>

#include "foundation/LanguageFiles.h"
#include "foundation/TipForm.h"

namespace LanguageIO {

// The chosen language (kept beside the language-file code, which both programs share).
using LanguageFiles::LanguageName;

using LanguageFiles::TCaptionBinding;
using LanguageFiles::THintBinding;
using LanguageFiles::TTextSection;

// The table sizes of this program.
inline constexpr LanguageFiles::TTableSizes TableSizes{600, 600, 600, 100};

// The binding tables of the main window.
extern const std::vector<TCaptionBinding> MainCaptions;  // [interface] (and a few [interactive])
extern const std::vector<THintBinding> MainHints;        // [tooltips]

// The built-in English text of the video program in language-file form, lines separated by "\n":
// the shared English text with the video program's own wording where it differs, and the video
// captions, messages, hints and help pages.
const std::string& DefaultLanguageText();
// Writes it as Default.lan in the user's languages folder (creating it). False on failure.
bool WriteDefaultLanguageFile();
// Fills the tables from a language text (the file rules of LanguageFiles::ParseLanguageText).
void ReadLanguageText(const std::string& text);
// Fills the tables from the built-in English text (before anything can show text).
void LoadBuiltInTexts();
// Reads LanPath + "/" + LanguageName + ".lan" into the tables, with the fallbacks of
// LanguageFiles::LoadLanguageFile.
void LoadLanguageFile();

// Captions of the main window (Form1) and its method, resize-quality and path-type lists. No status
// panel is set.
void ApplyInterfaceTexts();
// Hints of the main window.
void ApplyMainHints();
// Captions of the web-update window and the print window (either may be null); hints of the print
// window.
using LanguageFiles::ApplyDialogTexts;
using LanguageFiles::ApplyPrintHints;
using LanguageFiles::PadText;

// The help window's pages of the video window: senders by name, and the pages of PageControl1 that
// TabHelpBtn explains. Any other sender (the print window's group boxes too) has no page.
extern const std::vector<TipForm::HelpPage> HelpSenderPages, HelpTabPages;
// Gives the help window the video pages and the video page layout (a fixed font size, the page
// filling the window). The program start calls it once Form4 exists.
void PrepareHelpWindow(TForm4* form);

}  // namespace LanguageIO
