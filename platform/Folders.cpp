/*
 * Resolves the user's standard folders from the environment each time they are asked for, keeping
 * no state between calls. GetSpecialFolder picks one rule per folder: an absolute environment
 * variable wins, otherwise a default under the home folder. The document, picture and desktop
 * folders go through UserFolder, which also reads user-dirs.dirs in the config folder before
 * falling back to a fixed name under home. HOME itself falls back to the password database, then
 * to "/". ApplicationFolder reads the running executable's link under /proc and falls back to the
 * working directory.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Keeps a lone "/" so the root stays a path; "/home/u//" becomes "/home/u".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Read at every call: tests and the user may change HOME while the program runs.
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    // getpwuid_r stores the entry's strings in buf; if the lookup fails, home stays empty.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  return home.empty() ? std::string(1, '/') : WithoutTrailingSlash(home);
}

std::string ConfigFolder() {
  const std::string config = Env("XDG_CONFIG_HOME");
  // Only an absolute value counts; a relative XDG_CONFIG_HOME is ignored.
  if (!config.empty() && config[0] == '/') return WithoutTrailingSlash(config);
  return HomeFolder() + "/.config";
}

// A user folder: the environment variable, else its line in user-dirs.dirs, else ~/<fallback>.
// The file's lines read XDG_DOCUMENTS_DIR="$HOME/Documents" or name an absolute path.
std::string UserFolder(const char* variable, const char* fallback) {
  const std::string home = HomeFolder();
  const std::string fromEnv = Env(variable);
  // A relative or empty variable is ignored and the file is consulted instead.
  if (!fromEnv.empty() && fromEnv[0] == '/') return WithoutTrailingSlash(fromEnv);

  TStringList lines;
  if (lines.LoadFromFile(ConfigFolder() + "/user-dirs.dirs")) {
    for (const std::string& raw : lines.Lines) {
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == '#') continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos || Trim(line.substr(0, eq)) != variable) continue;
      std::string value = Trim(line.substr(eq + 1));
      // Quotes are removed only when both ends have one: "\"$HOME/Docs\"" becomes $HOME/Docs.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // Only a leading $HOME is expanded, so $HOME/Docs becomes <home>/Docs; any other variable
      // stays as written and fails the absolute-path test below.
      if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
      // The first matching line whose value ends up absolute wins; a matching line with a relative
      // value lets the scan go on.
      if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
    }
  }
  return home + "/" + fallback;
}

}  // namespace

std::string GetSpecialFolder(TSpecialFolder folder) {
  switch (folder) {
    case TSpecialFolder::CommonAppData: {
      const std::string data = Env("XDG_DATA_HOME");
      if (!data.empty() && data[0] == '/') return WithoutTrailingSlash(data);
      return HomeFolder() + "/.local/share";
    }
    case TSpecialFolder::CommonDocuments:
      return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case TSpecialFolder::MyPictures:
      return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case TSpecialFolder::Desktop:
      return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case TSpecialFolder::Temp: {
      const std::string tmp = Env("TMPDIR");
      if (!tmp.empty() && tmp[0] == '/') return WithoutTrailingSlash(tmp);
      return "/tmp";
    }
    case TSpecialFolder::Home:
      return HomeFolder();
    case TSpecialFolder::Runtime: {
      const std::string runtime = Env("XDG_RUNTIME_DIR");
      // Runtime has no default folder: unset or relative gives "".
      return !runtime.empty() && runtime[0] == '/' ? WithoutTrailingSlash(runtime) : std::string();
    }
    case TSpecialFolder::Cache: {
      const std::string cache = Env("XDG_CACHE_HOME");
      if (!cache.empty() && cache[0] == '/') return WithoutTrailingSlash(cache);
      return HomeFolder() + "/.cache";
    }
  }
  // Reached only for a value outside the enumerators.
  return HomeFolder();
}

std::string ApplicationFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    // readlink adds no terminator and fills the whole buffer when the path is too long, so a count
    // equal to the size means possibly cut: the buffer is doubled and read again.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) break;
    if (size_t(n) < buf.size()) return ExtractFileDir(std::string(buf.data(), size_t(n)));
    buf.resize(buf.size() * 2);
  }
  std::vector<char> cwd(4096);
  // Without the /proc link the working directory is used, then ".".
  if (getcwd(cwd.data(), cwd.size())) return WithoutTrailingSlash(cwd.data());
  return ".";
}
