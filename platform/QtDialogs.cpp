/*
 * Puts Qt dialogs behind the dialog handler interface. TQtDialogHandler builds each modal dialog
 * on the active window, lifts it above stay-on-top program windows, runs it, and writes the answer
 * back into the caller's reference arguments. Filters in the "label|pattern|label|pattern" form go
 * through FilterPairs and Patterns into Qt name filters, and the same pairs let the file dialog's
 * default suffix follow the chosen type. InstallQtDialogHandler makes the handler current;
 * QtNameFilters and DialogText are also used on their own.
 */
#include "platform/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <map>
#include <vector>

namespace {

QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// Any value outside the listed buttons falls back to Ok.
QMessageBox::StandardButton QtButton(TMsgDlgBtn b) {
  switch (b) {
    case TMsgDlgBtn::mbYes: return QMessageBox::Yes;
    case TMsgDlgBtn::mbNo: return QMessageBox::No;
    case TMsgDlgBtn::mbOK: return QMessageBox::Ok;
    case TMsgDlgBtn::mbCancel: return QMessageBox::Cancel;
    case TMsgDlgBtn::mbAbort: return QMessageBox::Abort;
    case TMsgDlgBtn::mbRetry: return QMessageBox::Retry;
    case TMsgDlgBtn::mbIgnore: return QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

// Custom messages take the application's display name as their title.
QString Title(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
  }
  return QApplication::applicationDisplayName();
}

bool Has(const std::vector<TMsgDlgBtn>& buttons, TMsgDlgBtn b) {
  for (TMsgDlgBtn x : buttons)
    if (x == b) return true;
  return false;
}

// The active window may be null, in which case the dialog opens as a window of its own.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// The programs keep some windows (tool windows, the progress window) above the others. A modal
// dialog must come above those too, or their frames cover its buttons: it joins their layer, where
// the window shown last is on top.
void KeepAboveProgramWindows(QWidget& dialog) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The dialog itself and hidden windows do not count; one visible stay-on-top window is enough.
    if (w != &dialog && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
      return;
    }
  }
}

// "*.jpg;*.JPEG" -> {"*.jpg", "*.JPEG"}; "*.*" means every file, also those without a dot.
QStringList Patterns(const std::string& pattern) {
  QStringList list;
  // SkipEmptyParts and the emptiness check after trimming both matter: ";;" and "; ;" each give no
  // pattern.
  for (const QString& p : ToQ(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (t.isEmpty()) continue;
    list << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
  }
  // An empty or blank pattern means every file.
  if (list.isEmpty()) list << QStringLiteral("*");
  return list;
}

// The extension a filter stands for ("*.png" -> "png"), empty for a mixed or open filter.
QString FilterSuffix(const std::string& pattern) {
  const QStringList p = Patterns(pattern);
  const QString first = p.first();
  // "*" yields nothing here, and so does "*.png;*.jpg"? No: only the first pattern is read, so
  // that gives "png".
  if (!first.startsWith(QLatin1String("*.")) || first.size() < 3) return QString();
  const QString ext = first.mid(2);
  // Wildcards inside the extension reject it, e.g. "*.tar.*" gives "tar.*" and so returns empty.
  if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?'))) return QString();
  return ext;
}

std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // An empty filter gives no pairs, which leaves the file dialog without name filters.
  if (filter.empty()) return pairs;
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    const size_t bar = filter.find('|', pos);
    parts.push_back(filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  // Parts alternate label and pattern. A trailing label with no pattern gets "*", so "A|*.a|B"
  // gives {A, *.a} and {B, *}.
  for (size_t i = 0; i < parts.size(); i += 2)
    pairs.emplace_back(parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string("*"));
  return pairs;
}

class TQtDialogHandler : public TDialogHandler {
 public:
  // Each button added is mapped to its modal result, so the answer comes from the button that was
  // clicked rather than from exec's return value.
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    QMessageBox box(DialogParent());
    box.setWindowTitle(Title(type));
    box.setIcon(QtIcon(type));
    box.setTextFormat(Qt::PlainText);
    box.setText(DialogText(text));
    // An empty button list still shows an OK button, so the box can always be closed.
    std::vector<TMsgDlgBtn> shown = buttons.empty() ? std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbOK} : buttons;
    std::map<QAbstractButton*, int> results;
    QAbstractButton* first = nullptr;
    for (TMsgDlgBtn b : shown) {
      QAbstractButton* button = box.addButton(QtButton(b));
      // A button that Qt cannot add is skipped and has no result.
      if (!button) continue;
      results[button] = ModalResultOf(b);
      if (!first) first = button;
    }
    // The first button shown becomes the default, answering Enter.
    if (auto* push = qobject_cast<QPushButton*>(first)) box.setDefaultButton(push);
    // Escape and the close box answer Cancel when offered, else No, else OK.
    TMsgDlgBtn escape = TMsgDlgBtn::mbOK;
    bool hasEscape = true;
    if (Has(shown, TMsgDlgBtn::mbCancel)) escape = TMsgDlgBtn::mbCancel;
    else if (Has(shown, TMsgDlgBtn::mbNo)) escape = TMsgDlgBtn::mbNo;
    else if (!Has(shown, TMsgDlgBtn::mbOK)) hasEscape = false;
    // With Yes/Retry and no Cancel, No or OK there is no escape button, and closing the box picks
    // none.
    if (hasEscape) box.setEscapeButton(box.button(QtButton(escape)));
    KeepAboveProgramWindows(box);
    box.exec();
    const auto hit = results.find(box.clickedButton());
    if (hit != results.end()) return hit->second;
    // A box closed without a click answers with the escape button's result, or with mrCancel when
    // there was none.
    return hasEscape ? ModalResultOf(escape) : int(mrCancel);
  }

  bool FileDialog(TFileDialogRequest& request) override {
    QFileDialog dialog(DialogParent(), ToQ(request.title), ToQ(request.initialDir));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const auto pairs = FilterPairs(request.filter);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      // filterIndex is 1-based; zero or any index out of range selects the first filter.
      const int index = (request.filterIndex >= 1 && request.filterIndex <= filters.size()) ? request.filterIndex : 1;
      dialog.selectNameFilter(filters[index - 1]);
    }
    // A name typed without extension gets the chosen type's.
    const QString defaultExt = ToQ(request.defaultExt);
    // A suffix is added only when the request has a default extension. The chosen filter's own
    // extension then wins: with "PNG|*.png|All|*.*" and default "txt", PNG gives "png" and All
    // gives "txt".
    auto suffixFor = [&](int index) {
      if (defaultExt.isEmpty()) return QString();
      if (index >= 0 && size_t(index) < pairs.size()) {
        const QString own = FilterSuffix(pairs[size_t(index)].second);
        if (!own.isEmpty()) return own;
      }
      return defaultExt;
    };
    // The initial suffix follows the filter selected just above; indexOf gives -1 when nothing
    // matched, which falls back to the default extension.
    dialog.setDefaultSuffix(suffixFor(int(filters.indexOf(dialog.selectedNameFilter()))));
    // The lambda captures locals by reference; this is sound because the dialog and its signals
    // end before this method returns.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
      const int index = int(filters.indexOf(chosen));
      dialog.setDefaultSuffix(suffixFor(index));
      // The typed name takes the chosen type's extension, so the name shown is the file written.
      if (!request.typeSetsExtension) return;
      // "fileNameEdit" is the line edit of Qt's own dialog. When it is not found nothing is
      // renamed, and an empty name is left alone.
      if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && !edit->text().isEmpty())
        edit->setText(ToQ(NameWithTypeExtension(edit->text().toStdString(), request.filter, index + 1)));
    });
    // The question about replacing a file is asked of the name with the type's extension, after the dialog.
    if (request.typeSetsExtension) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.fileName.empty()) dialog.selectFile(ToQ(request.fileName));
    KeepAboveProgramWindows(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    request.fileName = chosen.first().toStdString();
    // The chosen filter is written back as a 1-based index; an unknown filter leaves the caller's
    // index unchanged.
    const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0) request.filterIndex = int(index) + 1;
    return true;
  }

  bool SelectFolder(const std::string& title, std::string& folder) override {
    QFileDialog dialog(DialogParent(), ToQ(title), ToQ(folder));
    dialog.setFileMode(QFileDialog::Directory);
    // The folder argument is both the starting folder and the answer, and it changes only on
    // acceptance.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    KeepAboveProgramWindows(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    folder = dialog.selectedFiles().first().toStdString();
    return true;
  }

  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(ToQ(caption));
    dialog.setLabelText(ToQ(prompt));
    dialog.setTextValue(ToQ(value));
    // The dialog's layout fits its short prompt, and the window manager would cut a longer title to
    // fit that width: the name field takes the title's width, so the whole title shows.
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    if (auto* edit = dialog.findChild<QLineEdit*>())
      edit->setMinimumWidth(title.horizontalAdvance(dialog.windowTitle()) + 6 * title.height());
    KeepAboveProgramWindows(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue().toStdString();
    return true;
  }
  bool ColorDialog(uint32_t& colour) override {
    // The colour is read as QRgb's 0xRRGGBB, and the top byte is masked off both on the way in and
    // on the way out.
    QColorDialog dialog(QColor::fromRgb(QRgb(colour & 0xFFFFFFu)), DialogParent());
    KeepAboveProgramWindows(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;  // cancelled
    const QColor chosen = dialog.selectedColor();
    // An invalid colour counts as a cancel, and the caller's value stays unchanged.
    if (!chosen.isValid()) return false;
    colour = uint32_t(chosen.rgb()) & 0xFFFFFFu;
    return true;
  }
};

}  // namespace

// Replaces whatever handler was current.
void InstallQtDialogHandler() { SetDialogHandler(std::make_shared<TQtDialogHandler>()); }

// The label's own parenthesised part is dropped and rebuilt from the pattern part: "PNG
// (*.png;*.jpeg)" with "*.png;*.jpeg" becomes "PNG (*.png *.jpeg)". An empty label leaves only the
// patterns.
QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  for (const auto& [text, pattern] : FilterPairs(filter)) {
    // Qt reads a filter's patterns from the parentheses at its end, blank-separated.
    QString label = ToQ(text).trimmed();
    if (label.endsWith(QLatin1Char(')'))) {
      const qsizetype open = label.lastIndexOf(QLatin1Char('('));
      // A ')' with no '(' before it is kept as part of the label.
      if (open >= 0) label = label.left(open).trimmed();
    }
    const QString patterns = Patterns(pattern).join(QLatin1Char(' '));
    filters << (label.isEmpty() ? patterns : label + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

QString DialogText(const std::string& text) {
  QString t = ToQ(text);
  // "\r\n" is replaced first; the other order would turn it into two line breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}
