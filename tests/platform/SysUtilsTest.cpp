/*
 * These tests cover the program's runtime helpers: rounding, printf-style and date formatting,
 * number parsing, the shared random generator, path parts and file operations. CommaLocale
 * switches the C library to a locale with a decimal comma, so the formatting and parsing checks
 * can show that output keeps a dot whatever the user's locale. Round and date cases are
 * parameterised tables, and several tests name their cases after their inputs. File tests work
 * inside a TestSupport::TempHome folder. The generator tests set RandSeed themselves before
 * drawing, because the seed is one shared global.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using TestSupport::FolderEntries;
using TestSupport::WriteRaw;

// Switches the C library to a locale whose decimal separator is ',' (as a Qt program does when
// the user's environment asks for one); restores the old locale at the end. When no such locale
// is installed, de_DE.UTF-8 is built with localedef into a private folder that LOCPATH points at,
// so the check runs on a bare build machine too.
class CommaLocale {
 public:
  // Installed locales are tried in order, and the first whose decimal point is a comma wins; only
  // when none is found does it try to build de_DE.UTF-8 itself.
  CommaLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A locale query can return null, so "C" stands in and the destructor always has a name to
    // restore.
    old_ = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"}) {
      if (Use(name)) return;
    }
    // A successful setlocale on a locale with a dot changes the locale, so the old one is put back
    // before building.
    std::setlocale(LC_ALL, old_.c_str());
    localedef_ = FindProgram("localedef");
    if (localedef_.empty()) return;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/commalocale-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed; if it
    // fails, active_ stays false.
    if (!mkdtemp(pattern.data())) return;
    built_ = pattern;
    const std::string target = built_ + "/de_DE.UTF-8";
    // Each early return leaves active_ false; HaveLocaledef then tells the test whether to skip or
    // to fail.
    if (!Run({localedef_, "-i", "de_DE", "-f", "UTF-8", target})) return;
    const char* oldPath = std::getenv("LOCPATH");
    // LOCPATH is remembered as set or unset, so the destructor can restore exactly that state.
    hadLocPath_ = oldPath != nullptr;
    if (oldPath) oldLocPath_ = oldPath;
    setenv("LOCPATH", built_.c_str(), 1);
    locPathSet_ = true;
    Use("de_DE.UTF-8");
  }
  // Teardown runs in reverse: locale first, then LOCPATH (unset again if it had been absent), then
  // the built folder, removed with an error_code so that a cleanup failure cannot throw.
  ~CommaLocale() {
    std::setlocale(LC_ALL, old_.c_str());
    if (locPathSet_) {
      if (hadLocPath_) setenv("LOCPATH", oldLocPath_.c_str(), 1);
      else unsetenv("LOCPATH");
    }
    if (!built_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(built_, ec);
    }
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool Active() const { return active_; }
  // False only when no comma locale is active and no localedef was found, which is the single case
  // in which the test skips.
  bool HaveLocaledef() const { return active_ || !localedef_.empty(); }

 private:
  bool Use(const char* name) {
    // setlocale returns null for an unknown name, and the && keeps a failed switch from counting
    // as active.
    active_ = std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',';
    return active_;
  }
  static std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // System folders go after PATH so that localedef, often in an sbin folder, is found even with
    // a thin or unset PATH; empty entries, as from "::", are skipped.
    std::string dirs = std::string(path ? path : "") + ":/usr/bin:/usr/sbin:/bin:/sbin";
    for (const std::string& dir : SplitString(dirs, ':')) {
      if (dir.empty()) continue;
      const std::string full = dir + "/" + name;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return std::string();
  }
  // Runs the program without a shell, its chatter thrown away; true when it exits with 0.
  static bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers; the strings in args outlive the call, so the
    // pointers stay valid.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened on /dev/null in the child only, so the test's own output is
    // untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path, which FindProgram
    // supplies; the child inherits this process's environment.
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    // A child killed by a signal or exiting non-zero counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string old_, localedef_, built_, oldLocPath_;
  bool active_ = false, hadLocPath_ = false, locPathSet_ = false;
};

// ---- Round and Trunc ----

struct RoundCase { double x; int64_t round, trunc; };
class RoundTable : public ::testing::TestWithParam<RoundCase> {};

// Round sends halves to the even neighbour (2.5 to 2, 3.5 to 4, -1.5 to -2), Trunc cuts toward
// zero (-0.6 gives 0); values past the int64 range saturate to its ends, and NaN gives 0.
TEST_P(RoundTable, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(Round(GetParam().x), GetParam().round) << GetParam().x;
  EXPECT_EQ(Trunc(GetParam().x), GetParam().trunc) << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTable, ::testing::Values(
    RoundCase{0.5, 0, 0}, RoundCase{1.5, 2, 1}, RoundCase{2.5, 2, 2}, RoundCase{3.5, 4, 3},
    RoundCase{-0.5, 0, 0}, RoundCase{-1.5, -2, -1}, RoundCase{-2.5, -2, -2},
    RoundCase{0.49999999999999994, 0, 0}, RoundCase{2.5000001, 3, 2}, RoundCase{-0.6, -1, 0},
    RoundCase{1.4999, 1, 1}, RoundCase{127.5, 128, 127}, RoundCase{128.5, 128, 128},
    RoundCase{10000000000.5, 10000000000, 10000000000}, RoundCase{0.0, 0, 0},
    RoundCase{1e300, INT64_MAX, INT64_MAX}, RoundCase{-1e300, INT64_MIN, INT64_MIN}, RoundCase{NAN, 0, 0}),
    [](const ::testing::TestParamInfo<RoundCase>& info) {
      // Case names come from the input: NaN gets a fixed name, and otherwise the sign becomes a
      // prefix and the magnitude is printed in its shortest exact form, so -1.5 yields "OfMinus"
      // followed by RowName of "1.5".
      const double x = info.param.x;
      if (std::isnan(x)) return std::string("OfNaN");
      char buf[64];
      const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(x)).ptr;  // shortest exact form
      return (std::signbit(x) ? "OfMinus" : "Of") + TestSupport::RowName(std::string(buf, end));
    });

// ---- Format and numbers ----

struct TextCase { std::string got; std::string want; };

TEST(Format, PrintfStyleAsTheProgramWritesIt) {
  const std::string longText(300, 'x');
  // "%4.4d" zero-pads to four digits by precision, and the 300-character argument checks that long
  // output comes back whole.
  const TextCase cases[] = {
      {Format("%8d", 42), "      42"},
      {Format("%2.1f", 3.14159), "3.1"},
      {Format("%2.1f", 0.25), "0.2"},  // the C library rounds the binary value: 0.25 is exact, ties to even
      {Format("%s-%s", "a", std::string("b").c_str()), "a-b"},
      {Format("%d%%", 5), "5%"},
      {Format("%4.4d", 7), "0007"},
      {Format("%s", longText.c_str()), longText},
      {Format("w_frame_%4.4d.jpg", 12), "w_frame_0012.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, DecimalPointStaysADotUnderACommaLocale) {
  CommaLocale comma;
  // Skips only when no comma locale exists and none can be built; having localedef but failing to
  // build is an error, not a skip.
  if (!comma.HaveLocaledef()) GTEST_SKIP() << "no locale with a decimal comma and no localedef to build one";
  ASSERT_TRUE(comma.Active()) << "localedef could not build de_DE.UTF-8 (are the locale sources installed?)";
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale is really in effect
  // Under the comma locale each helper still writes and reads a dot, and month and day names stay
  // English.
  const TextCase cases[] = {
      {Format("%2.1f", 1.5), "1.5"},
      {Format("%.3f", -0.125), "-0.125"},
      {Format("%g", 2.75), "2.75"},
      {FloatToStr(1.5), "1.5"},
      {Format("%.2f", StrToFloatDef("3.25", 0)), "3.25"},
      {FormatDateTime("d mmmm yyyy", EncodeDateTime(2024, 3, 7)), "7 March 2024"},
      {FormatDateTime("ddd dddd dd-mmm-yyyy", EncodeDateTime(2024, 3, 7)), "Thu Thursday 07-Mar-2024"},
      {FormatDateTime("h:nn:ss.zzz am/pm", EncodeDateTime(2024, 3, 7, 14, 5, 9, 45)), "2:05:09.045 pm"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Numbers, IntegersParseDecimalAndHexWithBlanksAround) {
  struct Case { const char* text; int64_t want; };
  // -99 doubles as the failure marker, so no valid case may parse to -99; "$" and "0x" mark hex,
  // blanks around are allowed, and INT64_MAX parses while one more is rejected.
  const Case cases[] = {
      {"42", 42}, {" 42 ", 42}, {"-7", -7}, {"+3", 3}, {"$1F", 31}, {"0x10", 16}, {"$ff", 255},
      {"abc", -99}, {"", -99}, {"12a", -99}, {"1 2", -99}, {"-", -99}, {"$", -99}, {"1.5", -99},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", -99}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToIntDef(c.text, -99), c.want) << '"' << c.text << '"';
    int64_t v = 1234;
    // TryStrToInt must report success exactly for the cases that StrToIntDef did not send to the
    // default.
    EXPECT_EQ(TryStrToInt(c.text, v), c.want != -99) << c.text;
  }
  EXPECT_EQ(IntToStr(-12345), "-12345");
}

TEST(Numbers, FloatsUseADotAndRejectTheRest) {
  struct Case { const char* text; double want; };
  // Only plain decimal and exponent forms parse; a comma, nan, inf, hex floats, trailing junk and
  // out-of-range exponents all give the default -9.
  const Case cases[] = {
      {"1.5", 1.5}, {" 2 ", 2.0}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"1E-2", 0.01},
      {"1,5", -9}, {"nan", -9}, {"inf", -9}, {"0x1p3", -9}, {"", -9}, {"1.5x", -9}, {"1e999", -9},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatDef(c.text, -9), c.want) << '"' << c.text << '"';

  struct Shown { double v; const char* text; };
  // FloatToStr drops a trailing ".0", writes exponents with a capital E and no plus sign or
  // padding, and keeps a 15-digit whole number plain.
  const Shown shown[] = {{1.5, "1.5"}, {2.0, "2"}, {0.1, "0.1"}, {-3.25, "-3.25"}, {0.0001, "0.0001"},
                         {1e20, "1E20"}, {1.5e-5, "1.5E-5"}, {123456789012345.0, "123456789012345"}, {0.0, "0"}};
  for (const auto& s : shown) EXPECT_EQ(FloatToStr(s.v), s.text);
}

TEST(Texts, TrimCaseSplitAndReplace) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  // Only ASCII letters change case; the non-ASCII letter is left as it was.
  EXPECT_EQ(LowerCase("AbC-Ä"), "abc-Ä");
  EXPECT_EQ(UpperCase("aBc"), "ABC");
  EXPECT_TRUE(SameText("Settings", "SETTINGS"));
  EXPECT_FALSE(SameText("Settings", "Setting"));
  EXPECT_EQ(StringReplaceAll("a..b..c", "..", "."), "a.b.c");
  // Replacement does not rescan inserted text, so "aaa" becomes six letters, not an endless loop,
  // and an empty pattern leaves the text unchanged.
  EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
  // Empty fields between and after separators are kept, but an empty input yields no fields at
  // all.
  EXPECT_EQ(SplitString("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitString("a,", ','), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitString("", ',').empty());
}

// ---- Dates ----

struct DateCase { const char* pattern; const char* want; };
class DateTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTable, FixedMomentInEveryPattern) {
  // One moment, 2024-03-07 14:05:09.045, is formatted by every pattern in the table below.
  const TDateTime t = EncodeDateTime(2024, 3, 7, 14, 5, 9, 45);  // a Thursday
  EXPECT_EQ(FormatDateTime(GetParam().pattern, t), GetParam().want) << GetParam().pattern;
}

// "mm" means minutes right after an hour field and month elsewhere; letter case does not matter;
// quoted text is copied literally.
INSTANTIATE_TEST_SUITE_P(Cases, DateTable, ::testing::Values(
    DateCase{"dd-mmm-yyyy, hh:mm", "07-Mar-2024, 14:05"},
    DateCase{"hh:nn:ss", "14:05:09"},
    DateCase{"nn:ss", "05:09"},
    DateCase{"d mmmm yyyy", "7 March 2024"},
    DateCase{"dd/mm/yy", "07/03/24"},
    DateCase{"d-m-yyyy h:mm", "7-3-2024 14:05"},
    DateCase{"mm", "03"},
    DateCase{"hh:nn mm", "14:05 03"},  // "mm" right after "nn" is the month again
    DateCase{"yyyy-mm-dd hh:mm:ss.zzz", "2024-03-07 14:05:09.045"},
    DateCase{"HH:NN DD-MMM-YYYY", "14:05 07-Mar-2024"},
    DateCase{"ddd dddd", "Thu Thursday"},
    DateCase{"h:nn am/pm", "2:05 pm"},
    DateCase{"h:nn A/P", "2:05 P"},
    DateCase{"'Day' d \"of\" mmmm", "Day 7 of March"}),
    TestSupport::NameBy<&DateCase::pattern>());

TEST(Dates, SerialNumbersCountDaysFrom1899_12_30) {
  struct Case { int y, m, d; double serial; };
  // Serial 0 is 1899-12-30, so 1900-01-01 is 2 and 1970-01-01 is 25569; the day before serial 0 is
  // -1.
  const Case cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2000, 2, 29, 36585},
                        {1970, 1, 1, 25569}, {1899, 12, 29, -1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(EncodeDateTime(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m;
  // Before 1899-12-30 the fraction is still the time of day.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 12), -1.5);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.5), "1899-12-29 12:00");
  EXPECT_EQ(FormatDateTime("dd-mmm-yyyy", 0), "30-Dec-1899");
}

TEST(Dates, AMomentJustBeforeMidnightRoundsIntoTheNextDay) {
  // 0.99999999999 days falls about 0.86 microseconds short of midnight; rounding to milliseconds
  // carries into the next day, month and year.
  const TDateTime t = EncodeDateTime(1999, 12, 31) + 0.99999999999;
  EXPECT_EQ(FormatDateTime("dd-mmm-yyyy, hh:nn:ss", t), "01-Jan-2000, 00:00:00");
}

TEST(Dates, DecodeGivesBackWhatWasEncoded) {
  int y, m, d, h, n, s, ms;
  // Milliseconds survive the round trip, so 999 must not decay to 998.
  DecodeDateTime(EncodeDateTime(2038, 1, 19, 3, 14, 7, 999), y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2038, 1, 19, 3, 14, 7, 999}));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // DateTimeFromTimeT must give local time, which is checked against localtime_r down to the
  // second.
  DecodeDateTime(DateTimeFromTimeT(now), y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s}), (std::vector<int>{local.tm_year + 1900, local.tm_mon + 1,
                                                                    local.tm_mday, local.tm_hour, local.tm_min,
                                                                    local.tm_sec}));
}

// ---- The shared generator ----

TEST(Generator, SeedZeroGivesTheKnownDraws) {
  // The seed advances as seed × 134775813 + 1: from 0 it goes to 1, then to 134775814, and the
  // draws fit that new seed scaled by n over 2^32, so 134775814 × 100 / 4294967296 ≈ 3.14 gives 3.
  RandSeed = 0;
  const int32_t first[3] = {Random(100), Random(100), Random(100)};
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 3);
  EXPECT_EQ(first[2], 86);
  RandSeed = 0;
  Random(100);
  EXPECT_EQ(RandSeed, 1u);
  Random(100);
  EXPECT_EQ(RandSeed, 134775814u);
}

TEST(Generator, EmptyRangesGiveZeroAndStillAdvance) {
  // A range of zero or less draws 0 yet still advances the seed one step, the unsigned product
  // wrapping modulo 2^32.
  for (int32_t n : {0, -1, -100, INT32_MIN}) {
    RandSeed = 777;
    EXPECT_EQ(Random(n), 0) << n;
    EXPECT_EQ(RandSeed, 777u * 134775813u + 1u) << n;
  }
  RandSeed = 5;
  // Random(1) has one possible value, 0.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(1), 0);
}

TEST(Generator, DrawsStayInRangeAndCoverIt) {
  RandSeed = 12345;
  std::vector<int> seen(7, 0);
  // With 7000 draws each of the 7 values averages 1000, and 800 leaves room for chance.
  for (int i = 0; i < 7000; ++i) {
    const int32_t r = Random(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    ++seen[size_t(r)];
  }
  for (int count : seen) EXPECT_GT(count, 800);
  // Even the largest range stays below its bound.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(Random(INT32_MAX), INT32_MAX);
}

TEST(Generator, SameSeedRepeatsTheSequenceAndFloatsShareIt) {
  RandSeed = 42;
  std::vector<int32_t> a;
  for (int i = 0; i < 20; ++i) a.push_back(Random(1000));
  RandSeed = 42;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random(1000), a[size_t(i)]);
  RandSeed = 0;
  // RandomFloat steps the same seed: from 0 it yields 1 / 2^32 and then 134775814 / 2^32, the same
  // seeds Random passes through.
  EXPECT_DOUBLE_EQ(RandomFloat(), 1.0 / 4294967296.0);
  EXPECT_DOUBLE_EQ(RandomFloat(), 134775814.0 / 4294967296.0);
  for (int i = 0; i < 1000; ++i) {
    const double f = RandomFloat();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
}

// ---- Paths and files ----

TEST(Paths, PartsOfAPath) {
  // The path keeps its trailing slash while the dir drops it except at the root; an extension is
  // taken only from the last name, a leading dot counts as one, and an empty new extension strips
  // the old one.
  const TextCase cases[] = {
      {ExtractFileName("/a/b.c.jpg"), "b.c.jpg"},
      {ExtractFileName("plain"), "plain"},
      {ExtractFilePath("/a/b.c.jpg"), "/a/"},
      {ExtractFilePath("plain"), ""},
      {ExtractFileDir("/a/b.c.jpg"), "/a"},
      {ExtractFileDir("/x"), "/"},
      {ExtractFileExt("/a/b.c.JPG"), ".JPG"},
      {ExtractFileExt("/a.d/b"), ""},
      {ExtractFileExt("/a/.hidden"), ".hidden"},
      {ChangeFileExt("/a/b.jpg", ".png"), "/a/b.png"},
      {ChangeFileExt("/a.d/b", ".png"), "/a.d/b.png"},
      {ChangeFileExt("/a/b.jpg", ""), "/a/b"},
      {ExtractFileNameNoExt("/a/b.c.jpg"), "b.c"},
      {IncludeTrailingPathDelimiter("/a"), "/a/"},
      {IncludeTrailingPathDelimiter("/a/"), "/a/"},
      {ExcludeTrailingPathDelimiter("/a/"), "/a"},
      {ExcludeTrailingPathDelimiter("/a"), "/a"},
      {ExcludeTrailingPathDelimiter("/"), "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Files, ListingsAreSortedWithoutCaseAndMatchExtensionsWithoutCase) {
  TestSupport::TempHome home;
  const std::string dir = home / "pics";
  // A folder named like a picture must appear among folders, never among files.
  std::filesystem::create_directories(dir + "/e.jpg");
  std::filesystem::create_directories(dir + "/Alpha");
  for (const char* name : {"b.JPG", "a.jpg", "C.png", "d.txt", "noext"}) WriteRaw(dir + "/" + name, "x");

  // Extensions match regardless of case, with or without a leading dot, and results sort
  // regardless of case.
  EXPECT_EQ(ListFiles(dir, {".jpg", ".PNG"}), (std::vector<std::string>{"a.jpg", "b.JPG", "C.png"}));
  EXPECT_EQ(ListFiles(dir, {"jpg"}), (std::vector<std::string>{"a.jpg", "b.JPG"}));
  EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"a.jpg", "b.JPG", "C.png", "d.txt", "noext"}));
  EXPECT_EQ(ListFolders(dir), (std::vector<std::string>{"Alpha", "e.jpg"}));
  EXPECT_TRUE(ListFiles(home / "missing").empty());
  EXPECT_TRUE(ListFolders(home / "missing").empty());
}

TEST(Files, ExistenceSizeCopyRenameDelete) {
  TestSupport::TempHome home;
  const std::string a = home / "a.txt", b = home / "b.txt";
  WriteRaw(a, "hello");
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(FileExists(home.Path()));  // a folder is not a file
  EXPECT_TRUE(DirectoryExists(home.Path()));
  // A missing file gives size -1 and age 0.
  EXPECT_EQ(FileSize(a), 5);
  EXPECT_EQ(FileSize(home / "none"), -1);
  EXPECT_GT(FileAge(a), 0);
  EXPECT_EQ(FileAge(home / "none"), 0);

  WriteRaw(b, "old content");
  // CopyFile overwrites an existing target, and copying from a missing source fails.
  ASSERT_TRUE(CopyFile(a, b));
  std::string text;
  ASSERT_TRUE(ReadFileText(b, text));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(CopyFile(home / "none", b));

  WriteRaw(b, "other");
  ASSERT_TRUE(RenameFile(a, b));  // replaces the target
  EXPECT_FALSE(FileExists(a));
  ASSERT_TRUE(ReadFileText(b, text));
  EXPECT_EQ(text, "hello");

  EXPECT_TRUE(DeleteFile(b));
  // A second delete of the same file fails, and ForceDirectories builds the whole chain of
  // folders.
  EXPECT_FALSE(DeleteFile(b));
  EXPECT_TRUE(ForceDirectories(home / "x/y/z"));
  EXPECT_TRUE(DirectoryExists(home / "x/y/z"));
  EXPECT_FALSE(ReadFileText(home / "none", text));
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNothingBehind) {
  TestSupport::TempHome home;
  const std::string dir = home / "out";
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/settings.ini";
  // The 0640 mode set after the first write must carry over to the file that replaces it.
  ASSERT_TRUE(WriteFileAtomic(target, "first"));
  ::chmod(target.c_str(), 0640);
  struct stat before{};
  ::stat(target.c_str(), &before);

  const std::string big(1 << 20, 'z');
  ASSERT_TRUE(WriteFileAtomic(target, big));
  struct stat after{};
  ::stat(target.c_str(), &after);
  std::string text;
  ASSERT_TRUE(ReadFileText(target, text));
  EXPECT_EQ(text, big);
  EXPECT_NE(before.st_ino, after.st_ino);         // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 0777, 0640u);          // the old file's permissions are kept
  // Only the target is left in the folder, with no scratch files from the write.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"settings.ini"}));

  // A missing folder is not created: the write fails.
  EXPECT_FALSE(WriteFileAtomic(home / "nofolder/file.txt", "x"));
  EXPECT_FALSE(DirectoryExists(home / "nofolder"));

  // Through a link the linked file is replaced and the link stays.
  const std::string link = dir + "/link.ini";
  std::filesystem::create_symlink(target, link);
  // The write goes through the link to the file it names.
  ASSERT_TRUE(WriteFileAtomic(link, "via link"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  ASSERT_TRUE(ReadFileText(target, text));
  EXPECT_EQ(text, "via link");
}

// A scratch file of the program takes the place of a link at its name: the file the link named is
// left as it was, whatever its kind.
TEST(Files, AScratchWriteReplacesALinkAtItsName) {
  TestSupport::TempHome home;
  const std::string theirs = home / "theirs.txt";
  TestSupport::WriteRaw(theirs, "someone else's");
  ::chmod(theirs.c_str(), 0604);
  const std::string scratch = home / "scratch.jpg";
  std::filesystem::create_symlink(theirs, scratch);

  // In Replace mode a regular file takes the link's place, and the file the link named keeps its
  // content.
  ASSERT_TRUE(WriteFileAtomic(scratch, "ours", TLinkWrite::Replace));
  EXPECT_FALSE(std::filesystem::is_symlink(scratch));
  EXPECT_EQ(TestSupport::ReadRaw(scratch), "ours");
  EXPECT_EQ(TestSupport::ReadRaw(theirs), "someone else's");
  struct stat st{};
  ASSERT_EQ(::stat(scratch.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0777, 0604u);  // a mode of its own, not that of the file the link named
}

TEST(Files, AtomicFileInPiecesReplacesOnlyWhenCommitted) {
  TestSupport::TempHome home;
  const std::string dir = home / "out";
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/picture.bmp";
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  {
    // The pieces go somewhere other than the target, which is read back untouched while the file
    // is still open.
    TAtomicFile file(target);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("new ", 4));
    EXPECT_TRUE(file.Write("in pieces", 9));
    std::string text;
    ASSERT_TRUE(ReadFileText(target, text));
    EXPECT_EQ(text, "old") << "the target is untouched until the commit";
  }  // dropped without a commit
  std::string text;
  ASSERT_TRUE(ReadFileText(target, text));
  EXPECT_EQ(text, "old");
  // An uncommitted file is discarded on destruction and leaves no scratch file behind.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"picture.bmp"}));
  {
    TAtomicFile file(target);
    EXPECT_TRUE(file.Write("new ", 4) && file.Write("in pieces", 9));
    // Only Commit puts the written pieces at the target's name.
    EXPECT_TRUE(file.Commit());
  }
  ASSERT_TRUE(ReadFileText(target, text));
  EXPECT_EQ(text, "new in pieces");
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"picture.bmp"}));
  EXPECT_FALSE(TAtomicFile(dir).IsOpen()) << "a folder is never replaced";
}

TEST(Files, DiskFreeOfAFolder) {
  TestSupport::TempHome home;
  // DiskFree is compared with std::filesystem's available space, the space open to unprivileged
  // writes.
  const int64_t free = DiskFree(home.Path());
  const auto space = std::filesystem::space(home.Path());
  ASSERT_GT(free, 0);
  // Other programs write meanwhile: the two readings agree within a few megabytes.
  EXPECT_NEAR(double(free), double(space.available), 64.0 * 1048576);
  // A missing folder or an empty path gives -1.
  EXPECT_EQ(DiskFree(home / "missing"), -1);
  EXPECT_EQ(DiskFree(""), -1);
}

}  // namespace
