// The help window: finds the help page of a control in the [information] table, sizes itself to
// the text and shows it as an HTML page. The page is shown by a viewer that runs no scripts.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Vcl.h"

// The page view of the help window: the document written into it and its size.
class TTipBrowser : public TControl {
 public:
  using TControl::TControl;
  std::string Document;      // the HTML page
  bool HasDocument = false;  // a page (even about:blank) has been loaded
  int32_t Width = 0, Height = 0;
  void Refresh() { Changed(); }
};

namespace TipForm {
// A control that has a help page, with the page's [information] entry.
struct HelpPage {
  const char* sender;
  int entry;
};
}  // namespace TipForm

class TForm4 : public TForm {
 public:
  TForm4();

  TTipBrowser* TipWeb;
  TMemo* HidMemo;                  // hidden; only measures how many lines a text wraps to
  TScrollBar* ScrollBarWidSize;    // hidden; its width is the allowance for the page's scroll bar
  int32_t HidMemoWidth = 206;
  int32_t ScrollBarWidth = 17;
  std::string FontName = "Tahoma";
  int32_t FontHeight = 11;         // pixels

  // Number of lines `text` wraps to at `width` pixels in the window's font. Replaceable so the
  // page rules can be checked with known line counts.
  std::function<int32_t(const std::string& text, int32_t width)> WrappedLineCount;

  // The help pages this window knows: senders by name, and (for TabHelpBtn) the pages of
  // PageControl1 by the active one. The photo program's tables until a program sets its own.
  std::vector<TipForm::HelpPage> SenderPages, TabPages;
  // The video program's page: a fixed font size, the client as wide as the page, no allowance for
  // the page's scroll bar.
  bool FixedFontPage = false;

  std::string ShowInformation(TObject* Snd) const;
  void AddTextToWebBrowser(const std::string& info);
  // The help request of a group box or button: caption [interactive] 169, a blank and title; the page
  // of sender; the window ScaleForDPI(24) right of and below the screen point (ox, oy), moved left by
  // its width when it would pass rightLimit; then shown.
  void ShowHelpBeside(TObject* sender, const std::string& title, int32_t ox, int32_t oy, int32_t rightLimit);

  // The page built for a text (also what AddTextToWebBrowser writes into TipWeb).
  static std::string BuildPage(const std::string& info, float scaleFactor, bool fixedFont = false);
};

extern TForm4* Form4;

namespace TipForm {
// No help window (the pointer only; the window belongs to whoever made it).
void ResetState();
// The photo program's controls that have a help page: the pages of the main window's tabs first,
// then those of the group boxes, in the order the help window knows them.
std::vector<HelpPage> HelpPages();
// Greedy word wrap of a text at a width in pixels with the given font (Qt's font metrics when a
// GUI application runs; a fixed average character width otherwise). An empty text has no lines.
int32_t MeasureWrappedLines(const std::string& text, int32_t width, const std::string& fontName,
                            int32_t fontHeight);
}  // namespace TipForm
