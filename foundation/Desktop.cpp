/*
 * Opens local paths and web addresses through the desktop's own handlers, reached through two
 * replaceable function objects; ResetState puts the desktop openers back after a test has swapped
 * them.
 */
#include "foundation/Desktop.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Desktop {

const char* const OnlineHelpAddress = "https://www.vantrell.com/help/";

namespace {
// The path becomes a file URL, so spaces and other characters in it need no quoting.
bool OpenWithDesktop(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
bool BrowseWithDesktop(const std::string& address) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}
}  // namespace

std::function<bool(const std::string& path)> OpenLocalPath = OpenWithDesktop;
std::function<bool(const std::string& address)> OpenWebAddress = BrowseWithDesktop;

void ResetState() {
  OpenLocalPath = OpenWithDesktop;
  OpenWebAddress = BrowseWithDesktop;
}

}  // namespace Desktop
