/*
 * Provides string, number, date-time, file and random-number helpers over POSIX and the C++
 * standard library. Numbers are always parsed and printed in the "C" locale through a thread-local
 * switch. A date-time is a double counting days since 1899-12-30, its fraction the time of day;
 * DecodeDateTime and FormatDateTime both read it through SplitDateTime. Files are replaced through
 * TAtomicFile, which writes a hidden temporary beside the target, syncs it and renames it over the
 * target. Random, RandomFloat and Randomize share the global RandSeed.
 */
#include "platform/SysUtils.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A Qt program sets the C library's locale from the environment, so numbers are always
// formatted and parsed in the "C" locale explicitly.
locale_t CLocale() {
  // Made once and never freed. newlocale may fail and return 0, so every user checks the value
  // first.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

class CLocaleScope {
 public:
  // uselocale changes only the calling thread's locale, and the destructor restores the previous
  // one. If no C locale could be made, the scope does nothing.
  CLocaleScope() : old_(CLocale() ? uselocale(CLocale()) : locale_t(0)) {}
  ~CLocaleScope() {
    if (old_) uselocale(old_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Returns -1 for anything that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ToLowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal with optional sign, or hexadecimal written "$1F" or "0x1F" (both forms occur in stored files).
bool ParseInteger(const std::string& text, int64_t& out) {
  const std::string s = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits, such as "-", "$" or "0x", is rejected.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  // A negative number may reach one more than the positive maximum, so "-9223372036854775808"
  // parses.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : ((s[i] >= '0' && s[i] <= '9') ? s[i] - '0' : -1);
    if (d < 0) return false;
    const uint64_t base = hex ? 16 : 10;
    // Overflow is tested before it can happen: v*base+d stays within limit exactly when v <=
    // (limit-d)/base in integer division.
    if (v > (limit - uint64_t(d)) / base) return false;
    v = v * base + uint64_t(d);
  }
  // The magnitude is negated in unsigned arithmetic, so 2^63 becomes the smallest int64_t.
  out = negative ? int64_t(0 - v) : int64_t(v);
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so the leap day falls last, in 400-year eras of 146097 days. Example
  // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as days since 1899-12-30
constexpr int64_t kMSecsPerDay = 86400000;

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Splits a date-time into the day number and the milliseconds of that day, reading
// negative values (the fraction is the time, whatever the sign).
void SplitDateTime(TDateTime t, int64_t& days, int64_t& msec) {
  // Non-finite values and values beyond ±3e6 days are read as 0, which is 1899-12-30 00:00.
  if (!std::isfinite(t) || std::fabs(t) > 3.0e6) t = 0;
  const double whole = std::trunc(t);
  days = int64_t(whole);
  // The time is the fraction's magnitude whatever the sign: -1.25 gives days -1 and 21600000 ms,
  // i.e. 06:00.
  msec = int64_t(std::llround(std::fabs(t - whole) * double(kMSecsPerDay)));
  // Rounding up to a whole day carries into the day number, away from zero.
  if (msec >= kMSecsPerDay) {
    msec -= kMSecsPerDay;
    days += t < 0 ? -1 : 1;
  }
}

bool StartsWithNoCase(const std::string& s, size_t at, const char* what) {
  const size_t n = std::strlen(what);
  if (at + n > s.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (ToLowerAscii(s[at + k]) != ToLowerAscii(what[k])) return false;
  return true;
}

// Pads with zeros to width; a width of 1 means no padding.
void AppendNumber(std::string& out, int64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  out += buf;
}

void AppendDateTime(std::string& out, const std::string& pattern, TDateTime t) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(t, year, month, day, hour, minute, second, msec);
  int64_t days, ms;
  SplitDateTime(t, days, ms);
  const int dow = int(((days % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday; 0 = Sunday

  // A 12-hour clock when the pattern holds an am/pm marker outside quoted text.
  bool twelveHour = false;
  // This first pass only decides the clock. Quoted text is skipped, and an unclosed quote ends the
  // search.
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\'' || c == '"') {
      const size_t close = pattern.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;
    } else if (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p") ||
               StartsWithNoCase(pattern, i, "ampm")) {
      twelveHour = true;
      break;
    }
  }

  // Remembers the last letter token, so that an 'm' after an 'h' can be read as minutes.
  char lastToken = ' ';
  size_t i = 0;
  while (i < pattern.size()) {
    const char starter = pattern[i];
    char token = ToUpperAscii(starter);
    if (token >= 'A' && token <= 'Z') {
      // Non-letters do not reset lastToken, so in "hh:mm" the colon is passed over. In "dd/mm" the
      // 'm' stays the month.
      if (token == 'M' && lastToken == 'H') token = 'N';  // "hh:mm" shows minutes
      lastToken = token;
    }
    // A run counts only repeats of the exact same character, case included.
    size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == starter) ++count;
    switch (token) {
      case 'Y':
        // Up to two 'y' give two digits (2024 gives "24"); the +100 keeps negative years in 0..99.
        if (count <= 2) AppendNumber(out, ((year % 100) + 100) % 100, 2);
        else AppendNumber(out, year, 4);
        i += count;
        break;
      case 'M':
        // Three 'm' give the short month name, four or more the long one.
        if (count == 1) AppendNumber(out, month, 1);
        else if (count == 2) AppendNumber(out, month, 2);
        else if (count == 3) out += kShortMonths[month - 1];
        else out += kLongMonths[month - 1];
        i += count;
        break;
      case 'D':
        // Five 'd' expand to the short date form, six or more to the long form, both by recursion.
        if (count == 1) AppendNumber(out, day, 1);
        else if (count == 2) AppendNumber(out, day, 2);
        else if (count == 3) out += kShortDays[dow];
        else if (count == 4) out += kLongDays[dow];
        else if (count == 5) AppendDateTime(out, "m/d/yyyy", t);
        else AppendDateTime(out, "dddd, mmmm d, yyyy", t);
        i += count;
        break;
      case 'H': {
        int h = hour;
        // On the 12-hour clock, 0 becomes 12 and 13 becomes 1.
        if (twelveHour) {
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, count == 1 ? 1 : 2);
        i += count;
        break;
      }
      case 'N':
        AppendNumber(out, minute, count == 1 ? 1 : 2);
        i += count;
        break;
      case 'S':
        AppendNumber(out, second, count == 1 ? 1 : 2);
        i += count;
        break;
      case 'Z':
        // One 'z' prints the milliseconds unpadded, more pad them to three digits.
        AppendNumber(out, msec, count == 1 ? 1 : 3);
        i += count;
        break;
      case 'T':
        AppendDateTime(out, count == 1 ? "hh:nn" : "hh:nn:ss", t);
        i += count;
        break;
      case 'C':
        // The time is appended only when it is not exactly midnight.
        AppendDateTime(out, "m/d/yyyy", t);
        if (ms != 0) AppendDateTime(out, " hh:nn:ss", t);
        i += count;
        break;
      case 'A':
        if (StartsWithNoCase(pattern, i, "am/pm")) {
          // The pattern's own letters are copied, so their case is kept: "am/pm" at 15:00 gives
          // "pm", "AM/PM" gives "PM".
          out += hour >= 12 ? pattern.substr(i + 3, 2) : pattern.substr(i, 2);
          i += 5;
        } else if (StartsWithNoCase(pattern, i, "a/p")) {
          // One letter of the pattern: "a/p" gives "a" or "p".
          out += hour >= 12 ? pattern[i + 2] : pattern[i];
          i += 3;
        } else if (StartsWithNoCase(pattern, i, "ampm")) {
          out += hour >= 12 ? "PM" : "AM";
          i += 4;
        } else {
          // An 'a' that starts no marker is copied as it stands.
          out += starter;
          ++i;
        }
        break;
      case '\'':
      case '"': {
        const size_t close = pattern.find(starter, i + 1);
        // An unclosed quote makes the rest of the pattern literal text.
        if (close == std::string::npos) {
          out += pattern.substr(i + 1);
          i = pattern.size();
        } else {
          out += pattern.substr(i + 1, close - i - 1);
          i = close + 1;
        }
        break;
      }
      default:
        out += starter;
        ++i;
        break;
    }
  }
}

// A bare file name is taken to be in the current folder.
std::string FolderOf(const std::string& path) {
  const std::string dir = ExtractFileDir(path);
  return dir.empty() ? std::string(".") : dir;
}

// Creates a new, empty temporary file beside target (umask applies); fd < 0 on failure.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  // The process id and a shared atomic counter make names distinct across processes and threads.
  // The leading '.' hides the file.
  static std::atomic<unsigned> counter{0};
  const std::string dir = FolderOf(target);
  const std::string name = ExtractFileName(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = dir + "/." + name + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // O_EXCL refuses an existing file, and only EEXIST leads to another attempt, at most 100 in
    // all. Any other error, such as no write permission, fails at once.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Case-insensitive in ASCII, with ties broken by byte order so the sort is stable across runs: "A"
// sorts before "a".
bool NameLess(const std::string& a, const std::string& b) {
  const std::string la = LowerCase(a), lb = LowerCase(b);
  if (la != lb) return la < lb;
  return a < b;
}

}  // namespace

std::string Format(const char* fmt, ...) {
  // The C locale keeps '.' as the decimal point in %f, %g and %e.
  CLocaleScope cLocale;
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The copy is needed because the first vsnprintf uses up args.
  va_copy(again, args);
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  std::string result;
  if (n < 0) {
    result.clear();
  } else if (size_t(n) < sizeof buf) {
    result.assign(buf, size_t(n));
  } else {
    // One byte extra for the terminator vsnprintf writes, then trimmed back to n.
    result.resize(size_t(n) + 1);
    std::vsnprintf(result.data(), result.size(), fmt, again);
    result.resize(size_t(n));
  }
  va_end(again);
  return result;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

bool TryStrToInt(const std::string& s, int64_t& out) {
  int64_t v;
  if (!ParseInteger(s, v)) return false;
  out = v;
  return true;
}

int64_t StrToIntDef(const std::string& s, int64_t def) {
  int64_t v;
  return ParseInteger(s, v) ? v : def;
}

bool TryStrToFloat(const std::string& text, double& out) {
  const std::string s = Trim(text);
  // An empty or blank string never parses.
  if (s.empty()) return false;
  // Plain decimal notation only: no hexadecimal floats, no "inf" or "nan".
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  if (!CLocale()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = strtod_l(s.c_str(), &end, CLocale());
  // A value too large to represent becomes infinite and is rejected.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloatDef(const std::string& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  // Fifteen significant digits, so 0.1 prints as "0.1" rather than a long tail of digits.
  std::string s = Format("%.15g", v);
  // "1e+20" -> "1E20", "1.5e-05" -> "1.5E-5", the form stored files use.
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      negative = exponent[0] == '-';
      exponent.erase(0, 1);
    }
    // Leading zeros go but one digit always stays: "05" gives "5" and "00" gives "0".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return s;
}

std::string Trim(const std::string& s) {
  // Every byte up to space is trimmed, control characters included; UTF-8 bytes of 0x80 and above
  // are kept.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = ToLowerAscii(c);
  return r;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = ToUpperAscii(c);
  return r;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  // An empty search string returns the input unchanged, instead of looping forever.
  if (from.empty()) return s;
  std::string r;
  r.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    r.append(s, pos, hit - pos);
    r += to;
    pos = hit + from.size();
  }
  r.append(s, pos, std::string::npos);
  return r;
}

std::vector<std::string> SplitString(const std::string& s, char sep) {
  std::vector<std::string> parts;
  // An empty string gives no parts, but separators keep their empty fields: "a," gives {"a", ""}.
  if (s.empty()) return parts;
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(sep, pos);
    if (hit == std::string::npos) {
      parts.push_back(s.substr(pos));
      break;
    }
    parts.push_back(s.substr(pos, hit - pos));
    pos = hit + 1;
  }
  return parts;
}

namespace {
// A continuation byte (10xxxxxx) belongs to the character before it.
bool Utf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Counts lead bytes only, one per character.
size_t Utf8Length(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return !Utf8Continuation(c); }));
}

// Stops on the lead byte of character n+1, so no character is cut in half: "héllo" with n=2 gives
// "hé", 3 bytes.
std::string Utf8Left(const std::string& s, size_t n) {
  size_t end = 0;
  for (size_t chars = 0; end < s.size(); ++end) {
    if (!Utf8Continuation(s[end]) && chars++ == n) break;
  }
  return s.substr(0, end);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // Adding kUnixEpochDays makes 1899-12-30 day 0.
  const double days = double(DaysFromCivil(year, month, day) + kUnixEpochDays);
  const double fraction = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / double(kMSecsPerDay);
  // Before day 0 the time is subtracted, the same reading as SplitDateTime: 1899-12-29 06:00 gives
  // -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  int64_t days, ms;
  SplitDateTime(t, days, ms);
  CivilFromDays(days - kUnixEpochDays, year, month, day);
  // All four parts come from the same milliseconds of the day, which SplitDateTime keeps below
  // 86400000.
  hour = int(ms / 3600000);
  minute = int(ms / 60000 % 60);
  second = int(ms / 1000 % 60);
  msec = int(ms % 1000);
}

TDateTime Now() {
  timespec ts{};
  // Uses local time, with the milliseconds taken from the nanoseconds.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                        int(ts.tv_nsec / 1000000));
}

TDateTime DateTimeFromTimeT(std::time_t t) {
  std::tm tm{};
  // A time localtime_r cannot convert gives 0.
  if (!localtime_r(&t, &tm)) return 0;
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

std::string FormatDateTime(const std::string& pattern, TDateTime t) {
  std::string out;
  AppendDateTime(out, pattern, t);
  return out;
}

uint64_t GetTickCount() {
  using namespace std::chrono;
  // A monotonic clock, so the value only grows and does not follow changes to the wall clock.
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool FileExists(const std::string& path) {
  struct stat st{};
  // stat follows links, and anything but a directory counts as a file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // Errors are ignored; the answer is whether the folder exists afterwards, so an existing one
  // gives true.
  fs::create_directories(path, ec);
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) {
  // Directories are never removed here.
  if (!FileExists(path)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

// The whole file is read into memory. Permission bits come from an existing destination, not from
// the source.
bool CopyFile(const std::string& from, const std::string& to) {
  if (!FileExists(from)) return false;
  std::string content;
  if (!ReadFileText(from, content)) return false;
  return WriteFileAtomic(to, content);
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

std::time_t FileAge(const std::string& path) {
  struct stat st{};
  // Returns 0 when the path cannot be stat'ed.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing '/': "/a/b.txt" gives "/a/", while ExtractFileDir gives "/a".
std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileDir(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ExtractFileExt(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last '/' belongs to a folder. A dot-file's whole name counts as its
  // extension: "/x/.bashrc" gives ".bashrc".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const std::string old = ExtractFileExt(path);
  // With no extension, ext is appended.
  return path.substr(0, path.size() - old.size()) + ext;
}

std::string ExtractFileNameNoExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return (!path.empty() && path.back() == '/') ? path : path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  // The root "/" is kept as it stands.
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::vector<std::string>& exts) {
  std::vector<std::string> wanted;
  // "png" and ".PNG" both become ".png". An empty entry stays empty and matches files with no
  // extension.
  for (const auto& e : exts) wanted.push_back(LowerCase(e.empty() || e[0] == '.' ? e : "." + e));
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end;
  // An error ends the listing silently, leaving what was gathered so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Links to regular files count; entries whose type cannot be read are skipped.
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (!wanted.empty() &&
        std::find(wanted.begin(), wanted.end(), LowerCase(ExtractFileExt(name))) == wanted.end())
      continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

std::vector<std::string> ListFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? std::string(".") : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Links to folders are listed as folders.
    if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

bool IsPlainFileName(const std::string& name) {
  // Rejects names that are hidden or start or end with a blank, and any name holding a control
  // character or a path separator.
  if (name.empty() || name.front() == '.' || name.front() == ' ' || name.back() == ' ') return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

TAtomicFile::TAtomicFile(const std::string& path, TLinkWrite links) {
  // With an empty path no temporary file is made, so the object stays closed.
  if (path.empty()) return;
  target_ = path;
  struct stat lst{};
  const bool link = ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  // If realpath fails, as for a link to nothing, target_ stays the link's path and the rename
  // later replaces the link itself.
  if (link && links == TLinkWrite::Follow) {
    // Replace the file a link points to, not the link itself.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  struct stat old{};
  if (link && links == TLinkWrite::Replace) {
    // The new file takes the link's place with a mode of its own, not the mode of what it named.
    existed_ = false;
  } else {
    existed_ = ::stat(target_.c_str(), &old) == 0;
    // A directory target gets no temporary file, so the object stays closed.
    if (existed_ && S_ISDIR(old.st_mode)) return;
  }
  // mode_ is applied only when existed_ is true.
  mode_ = old.st_mode & 07777;
  // The temporary file sits in the target's folder, so the rename stays within one file system.
  fd_ = CreateTempBeside(target_, temp_);
}

TAtomicFile::~TAtomicFile() {
  // Without a successful Commit the temporary file is removed and the target is left untouched.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool TAtomicFile::Write(const void* data, size_t size) {
  // After one failed write every later write is refused, and Commit discards the file.
  if (fd_ < 0 || failed_) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    // Writes interrupted by a signal are retried, and short writes loop until all is written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    p += n;
    size -= size_t(n);
    written_ += uint64_t(n);
  }
  // A large file goes to the disk while the rest is still being made, so the sync at the end has
  // little left to wait for (a hint: the sync still makes it durable).
  constexpr uint64_t kHandOver = uint64_t(4) << 20;
  // Every 4 MiB written starts writeback of the new range without waiting for it.
  if (written_ - handedToDisk_ >= kHandOver) {
    ::sync_file_range(fd_, off64_t(handedToDisk_), off64_t(written_ - handedToDisk_), SYNC_FILE_RANGE_WRITE);
    handedToDisk_ = written_;
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  // The temporary file was created with 0666 under the umask; a replaced file's permission bits
  // are copied onto it, but its owner is not.
  if (ok && existed_) ::fchmod(fd_, mode_);
  // The data must be on the disk before the name points at it, or a crash leaves an empty file.
  if (ok && ::fsync(fd_) != 0) ok = false;
  // The descriptor is closed and cleared on every path, so the destructor neither closes it again
  // nor unlinks after the rename.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  // rename swaps the name in one step, so readers see either the old file or the complete new one.
  if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temp_.c_str());
  // Syncing the folder makes the rename itself survive a crash.
  if (ok) SyncFolderOf(target_);
  return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& content, TLinkWrite links) {
  TAtomicFile file(path, links);
  return file.IsOpen() && file.Write(content.data(), content.size()) && file.Commit();
}

int64_t DiskFree(const std::string& folder) {
  struct statvfs fs{};
  if (folder.empty() || ::statvfs(folder.c_str(), &fs) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, multiplied by the fragment size.
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

void SyncFolderOf(const std::string& path) {
  const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored; syncing the folder is a best effort.
  if (dirFd < 0) return;
  ::fsync(dirFd);
  ::close(dirFd);
}

bool ReadFileText(const std::string& path, std::string& content) {
  // A directory or a missing path fails before anything is opened.
  if (!FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  // Only bad() counts as failure, so an empty file reads as "".
  if (in.bad()) return false;
  content = buf.str();
  return true;
}

// Starting at 0 gives the same sequence on every run until Randomize is called.
uint32_t RandSeed = 0;

int32_t Random(int32_t n) {
  // Every call advances the generator, so a draw of Random(0) keeps
  // the sequence of the draws after it.
  RandSeed = RandSeed * 134775813u + 1u;
  if (n <= 0) return 0;
  // The seed is scaled into 0..n-1 by its top bits: a seed of 2^31 with n=10 gives 5.
  return int32_t((uint64_t(RandSeed) * uint64_t(n)) >> 32);
}

double RandomFloat() {
  // The same step as Random, a linear congruential update modulo 2^32 through unsigned
  // wrap-around, scaled into [0, 1).
  RandSeed = RandSeed * 134775813u + 1u;
  return double(RandSeed) / 4294967296.0;
}

void Randomize() {
  using namespace std::chrono;
  const uint64_t a = uint64_t(system_clock::now().time_since_epoch().count());
  const uint64_t b = uint64_t(steady_clock::now().time_since_epoch().count());
  // Mixes the wall and monotonic clocks, then folds the 64 bits into the 32-bit seed.
  const uint64_t x = a ^ (b << 17) ^ (b >> 13);
  RandSeed = uint32_t(x ^ (x >> 32));
}
