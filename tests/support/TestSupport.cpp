/*
 * Helpers for the tests: environment, files, event waiting and child programs. External programs
 * run through a helper process that StartProgramRunner forks while the test process still has one
 * thread. RunProgram sends that helper the arguments, environment and working folder over a Unix
 * socket pair as length-prefixed strings, and reads back a 64-bit exit flag and the program's
 * standard output; runnerMutex keeps each exchange whole. TempHome, ScopedEnv and FullDisk change
 * process-wide state (environment variables, the file size limit, the SIGXFSZ handler) in their
 * constructors, and their destructors put back the saved values. StateOfAFreshStart uses
 * RunProgram to rerun the current test in a copy of this binary and reads back what that copy
 * wrote.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/Pictures.h"

namespace TestSupport {

namespace {
// The six variables that TempHome replaces; saved_ has one slot per entry in this order, and the
// loops over both use the count 6.
const char* const kVars[6] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME",
                              "TMPDIR"};

// Taken when the program is loaded, before any test runs.
const std::string kStartTempFolder = std::filesystem::temp_directory_path().string();
}

// The value was read at static initialisation, so a TempHome that later points TMPDIR elsewhere
// does not change what this returns.
const std::string& StartTempFolder() { return kStartTempFolder; }

namespace {
// The program runner's end of the socket in the test process, -1 before it is started.
int runnerSocket = -1;
// Held while starting the helper and through each whole request and answer, so two threads neither
// fork two helpers nor interleave their messages on the one socket.
std::mutex runnerMutex;

// write may take fewer bytes than asked, so the loop sends the rest: 10 bytes taken as 4 and then
// 6 return true. A call cut short by a signal (EINTR) is retried; any other error, or a write of
// zero bytes, gives false.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}
// A read of 0 means the other end closed, so a message cut off midway gives false rather than a
// partial value.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}
// Frame: the length as 8 bytes in host byte order, then the bytes, so "abc" goes out as 3 and then
// a, b, c. Both ends are processes on this machine, so their byte order agrees.
bool WriteString(int fd, const std::string& s) {
  const uint64_t size = s.size();
  return WriteAll(fd, &size, sizeof size) && WriteAll(fd, s.data(), s.size());
}
// The string is sized from the received length before its bytes are read into it; a length of 0
// reads nothing and succeeds.
bool ReadString(int fd, std::string& s) {
  uint64_t size = 0;
  if (!ReadAll(fd, &size, sizeof size)) return false;
  s.resize(size);
  return ReadAll(fd, s.data(), s.size());
}
// A count, then each string framed by WriteString: {"ffmpeg", "-y"} goes out as 2, 6, "ffmpeg", 2,
// "-y".
bool WriteList(int fd, const std::vector<std::string>& list) {
  const uint64_t count = list.size();
  if (!WriteAll(fd, &count, sizeof count)) return false;
  for (const auto& s : list)
    if (!WriteString(fd, s)) return false;
  return true;
}
bool ReadList(int fd, std::vector<std::string>& list) {
  uint64_t count = 0;
  if (!ReadAll(fd, &count, sizeof count)) return false;
  list.assign(count, std::string());
  for (auto& s : list)
    if (!ReadString(fd, s)) return false;
  return true;
}
// An argv-style array: pointers into the strings of list, ended by nullptr. The pointers hold only
// while list lives and its strings stay unchanged, so the caller keeps list alive up to exec.
std::vector<char*> Pointers(std::vector<std::string>& list) {
  std::vector<char*> p;
  for (auto& s : list) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The helper: for each request (arguments, environment, working folder) it runs the program with no
// input, collects its standard output and answers whether it exited with 0. It ends when the test
// process closes its end.
[[noreturn]] void ServePrograms(int fd) {
  for (;;) {
    std::vector<std::string> args, env;
    std::string folder;
    // A failed read means the test process closed its end or sent a cut message. In that case, and
    // for an empty argument list, the helper ends with _exit, which skips atexit handlers and the
    // static destructors of this forked copy.
    if (!ReadList(fd, args) || !ReadList(fd, env) || !ReadString(fd, folder) || args.empty()) _exit(0);
    int out[2];
    bool ok = pipe(out) == 0;
    // When pipe fails there is no fork: pid stays -1, nothing is read, and the answer below is
    // false with empty text.
    const pid_t pid = ok ? fork() : -1;
    // In the child: standard input comes from /dev/null, so a program waiting for input gets
    // end-of-file. Standard output goes into the pipe. The spare pipe ends and the socket are
    // closed, so the program keeps none of the helper's descriptors.
    if (pid == 0) {
      const int none = open("/dev/null", O_RDONLY);
      dup2(none, 0);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      close(fd);
      // A failed chdir or exec exits with 127; only 0 counts as success, so the test process sees
      // false.
      if (chdir(folder.c_str()) != 0) _exit(127);
      std::vector<char*> argv = Pointers(args), envp = Pointers(env);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    std::string text;
    if (ok) {
      // The parent drops its copy of the write end so that read returns 0 once the child, the last
      // writer, exits; without this the loop would block forever.
      close(out[1]);
      char buffer[65536];
      // Reads until end-of-file. A signal causes a retry; any other error stops the loop and keeps
      // what was read so far.
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, size_t(n));
      }
      close(out[0]);
    }
    int status = 0;
    // True only when the child was forked, reaped and exited normally with 0; a program killed by
    // a signal counts as failure.
    ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const uint64_t answer = ok ? 1 : 0;
    // Answer 1 or 0, then the output. If the test process is gone, the write fails and the helper
    // ends.
    if (!WriteAll(fd, &answer, sizeof answer) || !WriteString(fd, text)) _exit(0);
  }
}
}  // namespace

// Starts the helper at most once: a later call finds runnerSocket set and returns. If socketpair
// or fork fails, runnerSocket stays -1 and every RunProgram answers false. SOCK_CLOEXEC keeps both
// ends out of any program that is later exec'd.
void StartProgramRunner() {
  std::lock_guard lock(runnerMutex);
  if (runnerSocket >= 0) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = fork();
  // ServePrograms never returns, so the child never reaches the parent's code below.
  if (pid == 0) {
    close(ends[0]);
    ServePrograms(ends[1]);
  }
  // The test process keeps only ends[0]. With the helper's end closed here, a read on ends[0] gets
  // end-of-file if the helper dies, instead of waiting forever.
  close(ends[1]);
  if (pid < 0) close(ends[0]);
  else runnerSocket = ends[0];
}

// The environment sent is this process's environ at call time followed by extraEnv, so variables
// set by TempHome or ScopedEnv reach the program. *out is set even when the answer is false.
bool RunProgram(const std::vector<std::string>& args, std::string* out, const std::vector<std::string>& extraEnv) {
  StartProgramRunner();  // the test main has started it; this is for a program without that main
  std::lock_guard lock(runnerMutex);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const std::string folder = std::filesystem::current_path().string();
  uint64_t answer = 0;
  std::string text;
  // Each step runs only if the one before it succeeded; with no helper (runnerSocket -1), nothing
  // is sent.
  const bool sent = runnerSocket >= 0 && WriteList(runnerSocket, args) && WriteList(runnerSocket, env) &&
                    WriteString(runnerSocket, folder) && ReadAll(runnerSocket, &answer, sizeof answer) &&
                    ReadString(runnerSocket, text);
  if (out != nullptr) *out = text;
  return sent && answer == 1;
}

// The environment marker decides the role. In the rerun copy, the marker holds the file path;
// state is called with that file's folder, the parent's folder, and its text is written there. In
// the parent, the copy runs only this test, e.g. "--gtest_filter=Reset.Whole", with the marker set
// to folder/fresh-state.txt. The file's text is then returned, and ReadRaw gives "" when the copy
// wrote nothing.
std::optional<std::string> StateOfAFreshStart(const std::string& folder,
                                              const std::function<std::string(const std::string&)>& state) {
  static const char* const kMarker = "VANTRELL_FRESH_STATE_FILE";
  if (const char* out = std::getenv(kMarker)) {
    // The fresh run: nothing has touched the state before this test.
    WriteRaw(out, state(std::filesystem::path(out).parent_path().string()));
    return std::nullopt;
  }
  const std::string file = (std::filesystem::path(folder) / "fresh-state.txt").string();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string output;
  EXPECT_TRUE(RunProgram({QCoreApplication::applicationFilePath().toStdString(),
                          std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                         &output, {std::string(kMarker) + "=" + file}))
      << output;
  return ReadRaw(file);
}

// In the rerun copy, StateOfAFreshStart returns nullopt and this returns without testing. In the
// parent, state is called with the same folder the copy used, so any path text in it matches.
// atStart must hold marker, change must make the state differ, and reset must make it equal again.
void ExpectResetGivesAFreshStart(const std::function<std::string(const std::string&)>& state,
                                 const std::string& marker, const std::function<void()>& change,
                                 const std::function<void()>& reset) {
  TempHome home;
  const std::optional<std::string> fresh = StateOfAFreshStart(home.Path(), state);
  if (!fresh) return;
  const std::string& atStart = *fresh;
  ASSERT_NE(atStart.find(marker), std::string::npos) << atStart;
  change();
  EXPECT_NE(state(home.Path()), atStart);
  reset();
  EXPECT_EQ(state(home.Path()), atStart);
}

// temp_directory_path is read before TMPDIR is replaced, so a second TempHome made while one lives
// is created inside the first one's tmp folder. mkdtemp replaces XXXXXX with a unique name and
// creates the folder; on failure the constructor throws before any variable is changed.
TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrell-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  for (int i = 0; i < 6; ++i) {
    const char* v = std::getenv(kVars[i]);
    // had tells an unset variable apart from an empty one, so the destructor removes the variable
    // rather than leaving it set to "".
    saved_[i] = {kVars[i], v ? v : "", v != nullptr};
  }
  std::filesystem::create_directories(path_ + "/tmp");
  setenv("HOME", path_.c_str(), 1);
  setenv("XDG_DATA_HOME", (path_ + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (path_ + "/Documents").c_str(), 1);
  setenv("XDG_CACHE_HOME", (path_ + "/.cache").c_str(), 1);
  setenv("TMPDIR", (path_ + "/tmp").c_str(), 1);
}

// remove_all with an error code, so a folder that cannot be removed does not throw from the
// destructor.
TempHome::~TempHome() {
  for (auto& s : saved_) {
    if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
    else unsetenv(s.name.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Saves and restores one variable as TempHome does; a nullopt value removes it for the scope.
ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : name_(name) {
  const char* v = std::getenv(name.c_str());
  had_ = v != nullptr;
  if (had_) old_ = v;
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
}

// When path is a symbolic link, lchown changes the link itself. Without the privilege to give
// files away the call fails, and the message carries the system's reason; success returns "".
std::string GiveToAnotherUser(const std::string& path, unsigned mode) {
  constexpr uid_t kNobody = 65534;
  if (::lchown(path.c_str(), kNobody, kNobody) != 0)
    return "only root can make a file of another user here: " + std::string(std::strerror(errno));
  // chown clears the set-id bits, so the mode is set after it.
  if (::chmod(path.c_str(), mode) != 0) return "cannot set the mode of " + path;
  return "";
}

TBitmap32 Uniform(int w, int h, TColor32 c) { return TBitmap32(w, h, c); }

// Parent folders are created first. A failed save throws, so the test stops there instead of going
// on with a missing file.
std::string WriteUniformPng(const std::string& path, int w, int h, TColor32 c) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!Pictures::SavePicture(Uniform(w, h, c), path, TPictureFormat::Png))
    throw std::runtime_error("cannot write " + path);
  return path;
}

// Binary mode keeps "\r\n" and every other byte unchanged; a file that cannot be opened is left
// unwritten and no error is raised.
void WriteRaw(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Each pass handles events for at most 5 ms and then asks done() again. The final call catches a
// condition met during the last pass; with ms 0, only done() is asked.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Sorted so that comparisons do not depend on the order the file system lists entries; the
// iterator throws when folder is missing.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise the
// soft limit back without privilege.
FullDisk::FullDisk(unsigned long bytes) {
  rlimit current{};
  getrlimit(RLIMIT_FSIZE, &current);
  savedCur_ = current.rlim_cur;
  savedMax_ = current.rlim_max;
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the failed write returns an error, not a signal
  current.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &current);
}

FullDisk::~FullDisk() {
  const rlimit saved{savedCur_, savedMax_};
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler_);
}

// Example: in "x -5, y", 'x' stays and the space adds '_'. The '-' before '5' adds "Minus" with no
// second '_', '5' stays, ", " adds a single '_', and 'y' stays, giving "x_Minus5_y". Trailing '_'
// are dropped, and text with no letter or digit gives "empty".
std::string RowName(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      if (!out.empty() && out.back() != '_') out += '_';
      out += "Minus";
    } else if (std::isalnum(c)) out += char(c);
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "empty" : out;
}

}  // namespace TestSupport
