// What both programs hand to the desktop: opening a file or folder with its own handler (a folder
// window, the PDF viewer) and a web address in the browser. Replaceable, so tests record instead of
// opening.
#pragma once
#include <functional>
#include <string>

namespace Desktop {

// The maker's online help page.
extern const char* const OnlineHelpAddress;
// Opens a file or folder with the desktop's own handler; false when nothing could open it.
extern std::function<bool(const std::string& path)> OpenLocalPath;
// Opens a web address in the desktop's browser; false when nothing could open it.
extern std::function<bool(const std::string& address)> OpenWebAddress;
// The desktop's own openers back.
void ResetState();

}  // namespace Desktop
