// Helpers shared by the test binaries.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace TestSupport {

// A temporary folder that becomes HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR, XDG_CACHE_HOME
// and TMPDIR for the life of the object; the old values come back and the folder is removed at the end.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
  struct Saved { std::string name, value; bool had; };
  Saved saved_[6];
};

// An environment variable set (or, without a value, removed) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Hands path over to another user (nobody, 65534) with the given mode, as that user would have made
// it; "" when done, else why it cannot be done here (only root may give a file away).
std::string GiveToAnotherUser(const std::string& path, unsigned mode);

// A picture filled with one colour.
TBitmap32 Uniform(int w, int h, TColor32 c);
// Writes a uniform PNG and returns its path.
std::string WriteUniformPng(const std::string& path, int w, int h, TColor32 c);
// Writes the bytes as they are (no line-end or encoding changes).
void WriteRaw(const std::string& path, const std::string& content);
// The bytes of a file as they are ("" when it cannot be read).
std::string ReadRaw(const std::string& path);
// A table row's test name from what the row tests: letters and digits stay, every other run of
// characters becomes one '_' ("alpha 128: half way" -> "alpha_128_half_way"); a minus sign before a
// digit reads "Minus".
std::string RowName(const std::string& text);
// A name generator for a table whose rows carry their description in one field:
// INSTANTIATE_TEST_SUITE_P(Cases, Suite, ValuesIn(kCases), TestSupport::NameBy<&Case::what>());
template <auto Field>
struct NameBy {
  template <class Info>
  std::string operator()(const Info& info) const { return RowName(std::string(info.param.*Field)); }
};
// The temporary folder as it was when the test program started, before any TempHome replaced it:
// for what the whole program shares and must outlive every test's own folder.
const std::string& StartTempFolder();

// What a test binary's state looks like at a fresh start: the running test is started again in a
// child process of this binary, which writes `state`'s text to a file of `folder` instead of testing.
// In the child this returns std::nullopt at once: the test then returns without testing.
std::optional<std::string> StateOfAFreshStart(const std::string& folder,
                                              const std::function<std::string(const std::string&)>& state);

// The test of a program's whole reset: in a temporary folder, the state at a fresh start (which must
// hold marker), then change (which sets every module's state) must change it and reset must bring it
// back.
void ExpectResetGivesAFreshStart(const std::function<std::string(const std::string&)>& state,
                                 const std::string& marker, const std::function<void()>& change,
                                 const std::function<void()>& reset);

// Runs a program (args[0], found on PATH) to its end with this process's environment, working folder
// and the extra variables; true when it exits with 0, with its standard output in *out. The program
// is started by a helper process forked when the test program starts, while it has one thread: a
// fork from the threaded test process blinds the thread sanitizer.
bool RunProgram(const std::vector<std::string>& args, std::string* out,
                const std::vector<std::string>& extraEnv = {});
// Forks the helper of RunProgram; the test main calls it first, before any thread exists.
void StartProgramRunner();

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Runs the event loop until done() holds or ms have passed; answers done(). The limit is generous:
// it only ends a wait whose state never comes, and a slow or sanitized build takes what it needs.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000);

// A full disk as the process sees it, for the life of the object: every write that would take a file
// past `bytes` fails (EFBIG), as writes to a full disk fail.
class FullDisk {
 public:
  explicit FullDisk(unsigned long bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  unsigned long savedCur_ = 0, savedMax_ = 0;
  void (*savedHandler_)(int) = nullptr;
};

}  // namespace TestSupport
