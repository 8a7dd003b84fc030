#include "tests/support/TestSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/Pictures.h"

namespace TestSupport {

namespace {
const char* const kVars[5] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR"};

// Taken when the program is loaded, before any test runs.
const std::string kStartTempFolder = std::filesystem::temp_directory_path().string();
}

const std::string& StartTempFolder() { return kStartTempFolder; }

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
  QProcess fresh;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kMarker, QString::fromStdString(file));
  fresh.setProcessEnvironment(env);
  fresh.start(QCoreApplication::applicationFilePath(),
              {QString::fromStdString(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name())});
  EXPECT_TRUE(fresh.waitForFinished(60000));
  EXPECT_EQ(fresh.exitCode(), 0) << fresh.readAllStandardOutput().toStdString();
  return ReadRaw(file);
}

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

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrell-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  for (int i = 0; i < 5; ++i) {
    const char* v = std::getenv(kVars[i]);
    saved_[i] = {kVars[i], v ? v : "", v != nullptr};
  }
  std::filesystem::create_directories(path_ + "/tmp");
  setenv("HOME", path_.c_str(), 1);
  setenv("XDG_DATA_HOME", (path_ + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (path_ + "/Documents").c_str(), 1);
  setenv("TMPDIR", (path_ + "/tmp").c_str(), 1);
}

TempHome::~TempHome() {
  for (auto& s : saved_) {
    if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
    else unsetenv(s.name.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TBitmap32 Uniform(int w, int h, TColor32 c) { return TBitmap32(w, h, c); }

std::string WriteUniformPng(const std::string& path, int w, int h, TColor32 c) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!Pictures::SavePicture(Uniform(w, h, c), path, TPictureFormat::Png))
    throw std::runtime_error("cannot write " + path);
  return path;
}

void WriteRaw(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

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
