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

using LanguageFiles::LanguageName;  // the chosen language, kept beside the shared language-file code
using LanguageFiles::TCaptionBinding;
using LanguageFiles::THintBinding;

// The binding tables of the main window.
extern const std::vector<TCaptionBinding> MainCaptions;  // [interface] (and a few [interactive])
extern const std::vector<THintBinding> MainHints;        // [tooltips]

// The built-in English text of the video program in language-file form, lines separated by "\n":
// the shared English text with the video program's own wording where it differs, and the video
// captions, messages, hints and help pages.
const std::string& DefaultLanguageText();

// Captions of the main window (Form1) and its method, resize-quality and path-type lists. No status
// panel is set.
void ApplyInterfaceTexts();

// This program's language: tables of 600, 600, 600 and 100 entries filled from its language file or
// the built-in text above, and the texts above written into its windows.
extern const LanguageFiles::TProgramLanguage Language;

// The help window's pages of the video window: senders by name, and the pages of PageControl1 that
// TabHelpBtn explains. Any other sender (the print window's group boxes too) has no page.
extern const std::vector<TipForm::HelpPage> HelpSenderPages, HelpTabPages;
// Gives the help window the video pages and the video page layout (a fixed font size, the page
// filling the window). The program start calls it once Form4 exists.
void PrepareHelpWindow(TForm4* form);

}  // namespace LanguageIO
