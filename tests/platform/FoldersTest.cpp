/*
 * Checks that GetSpecialFolder builds each folder kind's path from an environment variable, a
 * user-dirs.dirs file or a default under HOME, and that ApplicationFolder matches Qt's program
 * folder. Each table case runs inside a temporary HOME with an EnvGuard, so its setUp lambda can
 * change variables and write config files that vanish after the case. Expected paths use "~" for
 * that temporary HOME, and the test body expands it before comparing. Separate tests check that
 * HOME is read again at every call and that trailing slashes are dropped.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Sets or clears environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Restores in reverse order of saving, so a variable saved twice ends at its first saved value.
  // Example: Set("X","a") then Set("X","b") saves the original value and then "a". Going backwards
  // puts back "a" and then the original.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
  }
  // The overwrite flag 1 makes setenv replace a value that is already set.
  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Clear(const char* name) {
    Save(name);
    unsetenv(name);
  }

 private:
  // Presence is kept apart from the value because an unset variable and one set to "" differ.
  // had=false makes the destructor unset the variable instead of setting it to empty.
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, v ? v : "", v != nullptr});
  }
  struct Saved { std::string name, value; bool had; };
  std::vector<Saved> saved_;
};

// Creates the folder and its parents, then writes the text in binary mode so the CR LF line ends
// given in lines reach the file unchanged.
void WriteUserDirs(const std::string& configFolder, const std::string& lines) {
  std::filesystem::create_directories(configFolder);
  std::ofstream(configFolder + "/user-dirs.dirs", std::ios::binary) << lines;
}

// The commented-out PICTURES line must be skipped. The later PICTURES line is absolute with a
// trailing slash, and the cases expect it back as "/srv/bilder" without the slash.
const char kUserDirs[] =
    "# written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
    "#XDG_PICTURES_DIR=\"$HOME/Commented\"\n"
    "XDG_PICTURES_DIR=\"/srv/bilder/\"\n";

// what names the case for gtest and failure messages; setUp receives the guard and the temporary
// home path.
struct FolderCase {
  const char* what;
  TSpecialFolder folder;
  std::function<void(EnvGuard&, const std::string& home)> setUp;
  std::string want;  // "~" stands for the temporary HOME
};

// Lets gtest print a failing case by its description instead of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }

const FolderCase kCases[] = {
    {"app data from XDG_DATA_HOME", TSpecialFolder::CommonAppData,
     [](EnvGuard& e, const std::string& h) { e.Set("XDG_DATA_HOME", h + "/data/"); }, "~/data"},
    {"app data by default", TSpecialFolder::CommonAppData, [](EnvGuard& e, const std::string&) { e.Clear("XDG_DATA_HOME"); },
     "~/.local/share"},
    {"app data ignores a relative XDG_DATA_HOME", TSpecialFolder::CommonAppData,
     [](EnvGuard& e, const std::string&) { e.Set("XDG_DATA_HOME", "relative/data"); }, "~/.local/share"},
    {"documents from XDG_DOCUMENTS_DIR", TSpecialFolder::CommonDocuments,
     [](EnvGuard& e, const std::string& h) { e.Set("XDG_DOCUMENTS_DIR", h + "/Docs"); }, "~/Docs"},
    {"documents from user-dirs.dirs", TSpecialFolder::CommonDocuments,
     [](EnvGuard& e, const std::string& h) {
       e.Clear("XDG_DOCUMENTS_DIR");
       WriteUserDirs(h + "/.config", kUserDirs);
     }, "~/Dokumente"},
    {"user-dirs.dirs under XDG_CONFIG_HOME", TSpecialFolder::CommonDocuments,
     [](EnvGuard& e, const std::string& h) {
       e.Clear("XDG_DOCUMENTS_DIR");
       // Both files get written, but the expected "~/Papers" proves the one under XDG_CONFIG_HOME
       // wins. That file's CR LF line end must not end up in the path.
       e.Set("XDG_CONFIG_HOME", h + "/elsewhere");
       WriteUserDirs(h + "/.config", kUserDirs);
       WriteUserDirs(h + "/elsewhere", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\r\n");
     }, "~/Papers"},
    {"documents by default", TSpecialFolder::CommonDocuments, [](EnvGuard& e, const std::string&) { e.Clear("XDG_DOCUMENTS_DIR"); },
     "~/Documents"},
    {"pictures by default", TSpecialFolder::MyPictures, [](EnvGuard& e, const std::string&) { e.Clear("XDG_PICTURES_DIR"); },
     "~/Pictures"},
    {"pictures from user-dirs.dirs, absolute", TSpecialFolder::MyPictures,
     [](EnvGuard& e, const std::string& h) {
       e.Clear("XDG_PICTURES_DIR");
       WriteUserDirs(h + "/.config", kUserDirs);
     }, "/srv/bilder"},
    {"desktop by default", TSpecialFolder::Desktop, [](EnvGuard& e, const std::string&) { e.Clear("XDG_DESKTOP_DIR"); },
     "~/Desktop"},
    {"desktop from user-dirs.dirs", TSpecialFolder::Desktop,
     [](EnvGuard& e, const std::string& h) {
       e.Clear("XDG_DESKTOP_DIR");
       WriteUserDirs(h + "/.config", kUserDirs);
     }, "~/Schreibtisch"},
    {"temp from TMPDIR", TSpecialFolder::Temp, [](EnvGuard& e, const std::string& h) { e.Set("TMPDIR", h + "/t/"); }, "~/t"},
    {"temp by default", TSpecialFolder::Temp, [](EnvGuard& e, const std::string&) { e.Clear("TMPDIR"); }, "/tmp"},
    {"home", TSpecialFolder::Home, [](EnvGuard&, const std::string&) {}, "~"},
};

class SpecialFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SpecialFolders, Mapping) {
  TestSupport::TempHome home;
  EnvGuard env;
  // Cleared in every case so values from the real session cannot leak into cases that expect a
  // default or the file's entry.
  for (const char* name : {"XDG_PICTURES_DIR", "XDG_DESKTOP_DIR"}) env.Clear(name);
  GetParam().setUp(env, home.Path());
  std::string want = GetParam().want;
  // Expands a leading "~". Example: home /tmp/x and want "~/data" give "/tmp/x/data", even though
  // setUp set XDG_DATA_HOME with a trailing slash.
  if (!want.empty() && want[0] == '~') want = home.Path() + want.substr(1);
  EXPECT_EQ(GetSpecialFolder(GetParam().folder), want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFolders, ::testing::ValuesIn(kCases), TestSupport::NameBy<&FolderCase::what>());

// HOME changes between iterations while nothing else is reset, so every result must be computed
// from HOME at call time rather than cached.
TEST(Folders, EverythingFollowsHomeAtCallTime) {
  TestSupport::TempHome home;
  EnvGuard env;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR", "XDG_DESKTOP_DIR"})
    env.Clear(name);
  for (const std::string sub : {"one", "two/"}) {
    env.Set("HOME", home / sub);
    // "two/" also checks that a trailing slash in HOME is dropped: HOME=home/two/ must yield
    // home/two.
    const std::string h = home / (sub.back() == '/' ? sub.substr(0, sub.size() - 1) : sub);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Home), h);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonAppData), h + "/.local/share");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonDocuments), h + "/Documents");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::MyPictures), h + "/Pictures");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Desktop), h + "/Desktop");
  }
}

TEST(Folders, ApplicationFolderIsTheProgramsFolder) {
  const std::string folder = ApplicationFolder();
  EXPECT_EQ(folder, QCoreApplication::applicationDirPath().toStdString());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The folder comes back without a trailing slash, unlike a HOME given with one.
  EXPECT_NE(folder.back(), '/');
}

}  // namespace
