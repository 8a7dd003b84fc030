// Numbers, texts, dates, files and the one shared random generator, independent of the user's locale.
#pragma once
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

// Rounds to the nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
// Inline: the pixel loops call it. NaN gives 0, values beyond 64 bits the nearest limit.
inline int64_t Round(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);  // the default rounding mode: ties to even
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}
inline int64_t Trunc(double x) {  // toward zero
  if (std::isnan(x)) return 0;
  const double r = std::trunc(x);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

// printf-style formatting ("%8d", "%2.1f", "%s" with const char* or std::string via .c_str()),
// always with '.' as the decimal separator.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToStr(int64_t v);
int64_t StrToIntDef(const std::string& s, int64_t def);   // surrounding blanks allowed; else def
bool TryStrToInt(const std::string& s, int64_t& out);
double StrToFloatDef(const std::string& s, double def);   // '.' decimal separator
bool TryStrToFloat(const std::string& s, double& out);
std::string FloatToStr(double v);                          // shortest form with '.', like "1.5", "2"

std::string Trim(const std::string& s);
std::string LowerCase(const std::string& s);  // ASCII
std::string UpperCase(const std::string& s);
bool SameText(const std::string& a, const std::string& b);  // ASCII case-insensitive
std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to);
std::vector<std::string> SplitString(const std::string& s, char sep);  // "" gives no parts
// Length in characters and the first n characters of UTF-8 text; a character is never cut in two.
size_t Utf8Length(const std::string& s);
std::string Utf8Left(const std::string& s, size_t n);

// Date and time as days since 1899-12-30 with the fraction of the day (local time).
using TDateTime = double;
TDateTime Now();
TDateTime DateTimeFromTimeT(std::time_t t);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// Patterns: dd d mmmm mmm mm m yyyy yy hh h nn ss (also dddd ddd zzz z am/pm a/p, 'quoted' text),
// letters in any case; "mm" after "hh"/"h" means minutes. Month and day names are English, whatever
// the locale.
std::string FormatDateTime(const std::string& pattern, TDateTime t);
uint64_t GetTickCount();  // milliseconds, monotonic

// Files and paths ('/' separators).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);  // replaces an existing target
bool CopyFile(const std::string& from, const std::string& to);
int64_t FileSize(const std::string& path);  // -1 when missing
std::time_t FileAge(const std::string& path);  // modification time, 0 when missing
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with the trailing '/'
std::string ExtractFileDir(const std::string& path);   // without it
std::string ExtractFileExt(const std::string& path);   // with the dot, as written
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string ExtractFileNameNoExt(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// Files of a folder (names only) whose extension is one of exts (".jpg", any case; empty = all),
// sorted by name without regard to case.
std::vector<std::string> ListFiles(const std::string& folder, const std::vector<std::string>& exts = {});
std::vector<std::string> ListFolders(const std::string& folder);
// A name that stays inside the folder it is joined to: not empty, no '/' or '\\' or control
// character, no blank at either end, not starting with a dot.
bool IsPlainFileName(const std::string& name);
// What a write does with a link at the name it writes: a user's document saved through a link
// updates the file the link points to (Follow); the program's own scratch files replace the link
// itself (Replace), so a link planted at their name never sends them anywhere else.
enum class TLinkWrite { Follow, Replace };
// Writes the whole content to a temporary file beside path, syncs it and renames it over path:
// a failure at any step leaves the old file as it was.
bool WriteFileAtomic(const std::string& path, const std::string& content, TLinkWrite links = TLinkWrite::Follow);
// A file written in pieces under a temporary name beside its target; Commit syncs it and renames it
// over the target only when every write succeeded. Without a successful Commit the temporary file is
// removed and the old target stays as it was.
class TAtomicFile {
 public:
  explicit TAtomicFile(const std::string& path, TLinkWrite links = TLinkWrite::Follow);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  bool Write(const void* data, size_t size);  // false once any write failed
  bool Commit();

 private:
  std::string target_, temp_;
  int fd_ = -1;
  bool existed_ = false, failed_ = false;
  unsigned mode_ = 0;
  uint64_t written_ = 0, handedToDisk_ = 0;  // bytes written, and how many of them are on their way
};
void SyncFolderOf(const std::string& path);  // makes renames in path's folder durable
// Bytes that an unprivileged user may still write on the file system holding folder; -1 when unknown.
int64_t DiskFree(const std::string& folder);
bool ReadFileText(const std::string& path, std::string& content);

// The one shared generator: RandSeed := RandSeed * 134775813 + 1 (mod 2^32), result (RandSeed * n) >> 32.
extern uint32_t RandSeed;
int32_t Random(int32_t n);  // 0 .. n-1; 0 for n <= 0
double RandomFloat();       // [0, 1)
void Randomize();           // seeds from the clock
