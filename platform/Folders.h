// The Windows special folders mapped to the Linux user's folders (they follow HOME and XDG_*).
#pragma once
#include <string>

enum class TSpecialFolder {
  CommonAppData,    // $XDG_DATA_HOME, default ~/.local/share
  CommonDocuments,  // XDG documents folder, default ~/Documents
  MyPictures,       // ~/Pictures
  Desktop,          // ~/Desktop
  Temp,             // $TMPDIR or /tmp
  Home,             // $HOME
  Runtime,          // $XDG_RUNTIME_DIR, the user's own runtime folder; "" when it is not set
  Cache,            // $XDG_CACHE_HOME, default ~/.cache
};
// Without a trailing '/'.
std::string GetSpecialFolder(TSpecialFolder folder);
// The folder of the running program (for resources and the manual).
std::string ApplicationFolder();
