/*
 * The help window maps a sending control's name to an [information] entry, then sizes itself to
 * that text and writes it into its viewer as an HTML page. ShowHelpBeside drives the steps: it
 * sets the caption, ShowInformation finds the text, AddTextToWebBrowser measures and sizes the
 * window and fills it through BuildPage, and finally the window is placed and shown. The lookup
 * tables are copied from the fixed tables at construction and can be replaced afterwards. The line
 * count goes through the replaceable WrappedLineCount, which by default is MeasureWrappedLines
 * with the window's font.
 */
#include "foundation/TipForm.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cmath>

#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"

TForm4* Form4 = nullptr;

namespace {

// The help page's help-table entries for the main window's group boxes and the print window's.
struct PageEntry { const char* sender; int32_t entry; };
// Senders are matched by exact control name. Entries 27..31 belong to the tab table below, so the
// two tables together cover entries 1 to 33, each once.
constexpr PageEntry kGroupPages[] = {
    {"BotGroup", 1},        {"CircularsGroup", 2},  {"DensityGroup", 3},    {"ExplorerGroup", 4},
    {"FineGroup", 5},       {"FinetuneGroup", 6},   {"FolderGroup", 7},     {"GeneralGroup", 8},
    {"LibraryGroup", 9},    {"LeftGroup", 10},      {"LibMatchGroup", 11},  {"LibResizeGroup", 12},
    {"MasksGroup", 13},     {"NewLibGroup", 14},    {"PatternGroup", 15},   {"AdvancedGroup", 16},
    {"QualityGroup", 17},   {"QualSizeGroup", 18},  {"RandomGroup", 19},    {"RightGroup", 20},
    {"SmartGroup", 21},     {"SuperGroup", 22},     {"TextureGroup", 23},   {"TranspGroup", 24},
    {"OrientationGroup", 25}, {"PositionGroup", 26}, {"MainHelpBtn", 32},   {"EditHelpBtn", 33},
};
constexpr PageEntry kTabPages[] = {
    {"TabPreproc", 27}, {"TabResult", 28}, {"TabColour", 29}, {"TabLib", 30}, {"TabMask", 31}};

}  // namespace

namespace TipForm {

void ResetState() { Form4 = nullptr; }

std::vector<HelpPage> HelpPages() {
  std::vector<HelpPage> pages;
  for (const auto& p : kTabPages) pages.push_back({p.sender, p.entry});
  for (const auto& p : kGroupPages) pages.push_back({p.sender, p.entry});
  return pages;
}

int32_t MeasureWrappedLines(const std::string& text, int32_t width, const std::string& fontName,
                            int32_t fontHeight) {
  if (text.empty()) return 0;
  // A memo wraps inside its borders and margins.
  const int32_t avail = std::max(1, width - 8);
  std::function<int32_t(const QString&)> advance;
  QFont font(QString::fromStdString(fontName));
  font.setPixelSize(std::max(1, fontHeight));
  // Without a GUI application no font metrics can be made, so each character counts as half the
  // font height, rounded up: height 11 gives 6 pixels.
  const bool haveGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (haveGui) {
    auto fm = std::make_shared<QFontMetrics>(font);
    advance = [fm](const QString& s) { return int32_t(fm->horizontalAdvance(s)); };
  } else {
    const int32_t avgChar = std::max(1, (fontHeight + 1) / 2);
    advance = [avgChar](const QString& s) { return int32_t(s.size()) * avgChar; };
  }

  int32_t lines = 0;
  const QString all = QString::fromStdString(text);
  // CR LF and lone CR both become LF, so each hard break starts a newly counted line; an empty
  // paragraph still counts as one line.
  const QStringList paragraphs = QString(all).replace("\r\n", "\n").replace('\r', '\n').split('\n');
  for (const QString& para : paragraphs) {
    ++lines;
    int32_t used = 0;
    const QStringList words = para.split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
      const int32_t bare = advance(words[i]);
      // Every word except the last is followed by a space width, so the fit test includes the
      // space after the previous word.
      if (used > 0 && used + bare > avail) {
        ++lines;
        used = 0;
      }
      if (used == 0 && bare > avail) {
        // A word wider than the line breaks inside itself.
        lines += (bare - 1) / avail;
        used = bare % avail;
      } else {
        used += bare;
      }
      if (i + 1 < words.size()) used += advance(QStringLiteral(" "));
    }
  }
  return lines;
}

}  // namespace TipForm

TForm4::TForm4() : TForm("Form4") {
  SetCaption("Help and Information");
  Width = 345;
  Height = 140;
  TipWeb = Make<TTipBrowser>("TipWeb");
  TipWeb->ParentName = "";
  TipWeb->Width = Width;
  TipWeb->Height = Height;
  HidMemo = Make<TMemo>("HidMemo");
  HidMemo->ParentName = "";
  HidMemo->SetVisible(false);
  ScrollBarWidSize = Make<TScrollBar>("ScrollBarWidSize", 0, 100, 0);
  ScrollBarWidSize->ParentName = "";
  ScrollBarWidSize->SetVisible(false);
  // The window keeps its own copies, starting as the photo program's tables; a program may
  // overwrite them after construction.
  for (const auto& p : kTabPages) TabPages.push_back({p.sender, p.entry});
  for (const auto& p : kGroupPages) SenderPages.push_back({p.sender, p.entry});
  // FontName and FontHeight are read at each call, so changes made after construction take effect.
  WrappedLineCount = [this](const std::string& text, int32_t width) {
    return TipForm::MeasureWrappedLines(text, width, FontName, FontHeight);
  };
  SetVisible(false);
}

std::string TForm4::ShowInformation(TObject* Snd) const {
  auto* c = dynamic_cast<TControl*>(Snd);
  if (!c) return "";
  // TabHelpBtn has no page of its own; it takes the page of PageControl1's active tab, found by
  // that tab's name.
  if (c->Name == "TabHelpBtn") {
    if (!Form1 || !Form1->PageControl1->ActivePage()) return "";
    const std::string& page = Form1->PageControl1->ActivePage()->Name;
    for (const auto& p : TabPages)
      if (page == p.sender) return Information(p.entry);
    return "";
  }
  for (const auto& p : SenderPages)
    if (c->Name == p.sender) return Information(p.entry);
  return "";
}

std::string TForm4::BuildPage(const std::string& info, float scaleFactor, bool fixedFont) {
  // The em size is 0.8 times the square root of the scale factor: a factor of 1 gives "0.800".
  const std::string fontSize = Format("%3.3f", std::sqrt(double(scaleFactor)) * 0.8);
  const std::string hex = Support::ColorToHex(0xFAFAFA);
  const std::string lines[] = {
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title></title>",
      "</head><body bgColor=#" + hex + ">",
      fixedFont ? std::string("<div><font color=#000000 size=2 face=\"Trebuchet MS,Helvetica,sans-serif\">")
                : "<div style=\"font-family: Segoe UI, Helvetica, sans-serif; font-size: " + fontSize + "em\">",
      info,
      "</font></div></body></html>"};
  std::string page;
  for (const auto& l : lines) page += l + "\r\n";
  return page;
}

void TForm4::AddTextToWebBrowser(const std::string& info) {
  const size_t length = QString::fromStdString(info).size();
  // Page width steps with the character count: up to 350 characters gives 350 pixels, 351..650
  // gives 500, and more gives 650, before DPI scaling.
  const int32_t pageWidth = length > 650 ? 650 : (length > 350 ? 500 : 350);
  const float lineHeight = std::fabs(float(FontHeight) * 2.1f);

  HidMemo->ClearLines();
  HidMemo->AddLine(info);
  HidMemoWidth = Support::ScaleForDPI(pageWidth);
  const int32_t extraLines = info.find("<ul>") != std::string::npos ? 4 : 2;
  const int32_t wrapped = WrappedLineCount ? WrappedLineCount(info, HidMemoWidth) : 0;

  // Trace: 5 wrapped lines plus 2 extra at 2.1 x 11 = 23.1 pixels each gives round(161.7) = 162,
  // kept at no less than 100 and then scaled. A text containing <ul> gets 4 extra lines instead of
  // 2.
  Height = Support::ScaleForDPI(std::max(int32_t(Round(float(wrapped + extraLines) * lineHeight)), 100));
  if (FixedFontPage) {
    // The page fills the client area, which is as wide as the page.
    Width = Support::ScaleForDPI(pageWidth);
    TipWeb->Width = Width;
  } else {
    Width = HidMemoWidth;
    // The viewer is ScrollBarWidth wider than the measured text width, as an allowance for its
    // scroll bar; the fixed-font page gets no allowance.
    TipWeb->Width = HidMemoWidth + ScrollBarWidth;
  }
  TipWeb->Height = Height;
  TipWeb->Refresh();

  if (!TipWeb->HasDocument) TipWeb->HasDocument = true;  // about:blank
  // Qt scales whole windows, so the main window's own scale factor is 1.
  TipWeb->Document = BuildPage(info, 1.0f, FixedFontPage);
  TipWeb->Refresh();
  Changed();
}

void TForm4::ShowHelpBeside(TObject* sender, const std::string& title, int32_t ox, int32_t oy, int32_t rightLimit) {
  SetCaption(Interactive(169) + " " + title);
  AddTextToWebBrowser(ShowInformation(sender));
  // The offsets are scaled once; the screen point already is in screen pixels.
  int32_t x = ox + Support::ScaleForDPI(24);
  if (x + Width > rightLimit) x -= Width;
  Left = x;
  Top = oy + Support::ScaleForDPI(24);
  Changed();
  Show();
}
