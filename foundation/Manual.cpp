#include "foundation/Manual.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>
#include <QTextDocument>

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "platform/SysUtils.h"

namespace Manual {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A control's caption as a heading: without the padding blanks and accelerator marks of tab captions.
// The help buttons are named as the help window names them.
std::string HeadingOf(const char* sender) {
  if (std::string(sender) == "MainHelpBtn") return Interactive(176);
  if (std::string(sender) == "EditHelpBtn") return Interface(58);
  if (Form1 != nullptr)
    if (TControl* c = Form1->FindControl(sender)) {
      std::string caption = Trim(c->Caption());
      std::string plain;
      for (char ch : caption)
        if (ch != '&') plain += ch;
      if (!plain.empty()) return plain;
    }
  return sender;
}

}  // namespace

bool WriteManual(const std::string& path, const std::string& title, const std::vector<TipForm::HelpPage>& pages) {
  QString html = "<html><body><h1>" + Q(title).toHtmlEscaped() + "</h1>";
  int written = 0;
  for (const TipForm::HelpPage& page : pages) {
    const std::string text = Information(page.entry);
    if (Trim(text).empty()) continue;
    // The help pages are HTML fragments already: they go in as they are shown in the help window.
    html += "<h2>" + Q(HeadingOf(page.sender)).toHtmlEscaped() + "</h2>" + Q(text);
    ++written;
  }
  html += "</body></html>";
  if (written == 0) return false;

  QPdfWriter pdf(Q(path));
  pdf.setTitle(Q(title));
  pdf.setCreator(Q(title));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  QTextDocument doc;
  doc.setHtml(html);
  doc.print(&pdf);
  return FileExists(path) && FileSize(path) > 0;
}

bool InstallManual(const std::string& path, const std::string& title, const std::vector<TipForm::HelpPage>& pages) {
  if (FileExists(path)) return true;
  if (!WriteManual(path, title, pages)) {
    Support::AddLogLine("The manual could not be written: " + path);
    return false;
  }
  return true;
}

}  // namespace Manual
