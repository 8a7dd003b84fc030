/*
 * Shared helpers of both programs: status-bar and DPI sizes taken from the main window, colour
 * conversions between packed RGB integers, hex text, HSL and YCbCr, small numeric and text
 * helpers, per-user scratch folders, memory figures from /proc, and loading, converting and
 * resampling of 32-bit pictures. Helpers that read Form1 return a neutral value while Form1 does
 * not exist. Each program name caches its scratch folder together with the temporary folder it was
 * found for. Pictures are read only after MayReadFile accepts the chain of folders above them.
 * ResetState returns the globals and that cache to their starting values.
 */
#include "foundation/Support.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Pictures.h"
#include "platform/Vcl.h"

// Whether the picture last put into SourceBitmap had transparency; only LoadPictureChecked and
// ImageEnViewToBitmap32 set it.
bool SourceHasAlpha = false;
// Available physical memory in MB, refreshed as a side effect of MemoryInUseMB.
int32_t PhysicalMemoryMB = 0;
float PrintDPI = 300.0f;

namespace Support {

namespace {
// The scratch folder found for each program name, with the temporary folder it was found for.
struct TScratchFolder {
  std::string TmpPath, Folder;
};
// A cached entry is reused only while TmpPath still matches the stored one and the folder is still
// private.
std::map<std::string, TScratchFolder> ScratchFolders;
}  // namespace

void ResetState() {
  SourceHasAlpha = false;
  PhysicalMemoryMB = 0;
  PrintDPI = 300.0f;
  ScratchFolders.clear();
}

}  // namespace Support

namespace Support {

namespace {

// Qt works in device-independent pixels, so the window's own scale factor is 1.
constexpr double kMainFormScaleFactor = 1.0;

// Counts code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts as 1.
int32_t Utf8Length(const std::string& s) {
  int32_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A non-hex character throws invalid_argument naming the pair; the value is already 0..255, so
// ClampChannel never changes it.
uint8_t HexPair(const std::string& pair) {
  const int hi = HexDigit(pair[0]), lo = HexDigit(pair[1]);
  if (hi < 0 || lo < 0) throw std::invalid_argument("'" + pair + "' is not a valid hexadecimal value");
  return ClampChannel(hi * 16 + lo);
}

// t is wrapped once into 0..1; the value rises from p to q up to 1/6, stays at q up to 1/2, falls
// back to p by 2/3, and is p after that.
float HueToChannelValue(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0f / 3.0f - t) * 6;
  return p;
}

// The nearest source pixel of each target pixel (pixel centres mapped onto each other).
TBitmap32 StretchNearest(const TBitmap32& src, int32_t width, int32_t height) {
  TBitmap32 dst;
  dst.SetSize(std::max(width, 0), std::max(height, 0));
  if (dst.Empty() || src.Empty()) return dst;
  const int32_t sw = src.Width(), sh = src.Height();
  std::vector<int32_t> xs(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x)
    xs[size_t(x)] = std::min(sw - 1, int32_t((int64_t(2 * x + 1) * sw) / (2 * int64_t(width))));
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = std::min(sh - 1, int32_t((int64_t(2 * y + 1) * sh) / (2 * int64_t(height))));
    const TColor32* s = src.ScanLine(sy);
    TColor32* d = dst.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) d[x] = s[xs[size_t(x)]];
  }
  return dst;
}

}  // namespace

// ---- Flags, switches, scaling ----

bool IsFlagOne(uint8_t flag) { return flag == 1; }
bool IsFlagSet(uint8_t flag) { return flag != 0; }
// A null switch counts as off.
bool SwitchIsOn(const TToggleSwitch* sw) { return sw != nullptr && sw->IsOn(); }

// Only with SWHighDPI on is the value scaled, and since the factor is 1 under Qt, the value comes
// back unchanged either way.
int32_t ScaleForDPI(int32_t value) {
  if (Form1 == nullptr || !SwitchIsOn(Form1->SWHighDPI)) return value;
  return int32_t(Round(value * kMainFormScaleFactor));
}

// Panels that are missing count as 0 wide; panel 6 is charged about 6 pixels per character.
// Example: window 1000, panels 0 and 2 to 5 at 100 each, a 10-character panel 6: 1000 - 500 - 60 =
// 440.
int32_t StatusPanelWidth() {
  if (Form1 == nullptr || Form1->StatusBar == nullptr) return 0;
  auto& panels = Form1->StatusBar->Panels();
  auto width = [&panels](size_t i) { return i < panels.size() ? panels[i].Width : 0; };
  const int32_t panel6Chars = panels.size() > 6 ? Utf8Length(panels[6].Text) : 0;
  // The status bar runs along the whole bottom of the window.
  return Form1->Width - width(0) - width(2) - width(3) - width(4) - width(5) -
         ScaleForDPI(int32_t(Round(6.0 * panel6Chars)));
}

// ---- Colours ----

uint32_t ColorToRGBInt(TColor32 c) {
  // Red goes in the low byte, then green, then blue.
  return uint32_t(RedComponent(c)) | (uint32_t(GreenComponent(c)) << 8) | (uint32_t(BlueComponent(c)) << 16);
}

// Red is written first: 0x0080FF gives "FF8000".
std::string ColorToHex(uint32_t c) {
  return Format("%.2X%.2X%.2X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF));
}

// Text that is not exactly six characters gives white 0xFFFFFF; six characters containing a
// non-hex digit throw from HexPair. "FF8000" gives 0x0080FF.
uint32_t HexToColor(const std::string& text) {
  if (text.size() != 6) return 0xFFFFFF;
  const uint8_t r = HexPair(text.substr(0, 2)), g = HexPair(text.substr(2, 2)), b = HexPair(text.substr(4, 2));
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

// h, s and l run from 0 to 1; with s 0 the grey Round(l·255) fills all three bytes. Example: h 0,
// s 1, l 0.5 gives q 1 and p 0, so red 255 and green and blue 0, which is 0x0000FF.
uint32_t HSLToColor(float h, float s, float l) {
  if (s == 0) {
    const uint32_t v = uint32_t(Round(l * 255.0f));
    return v | (v << 8) | (v << 16);
  }
  const float q = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  auto channel = [p, q](float t) { return uint32_t(Round(HueToChannelValue(p, q, t) * 255.0f)) & 0xFF; };
  return channel(h + 1.0f / 3.0f) | (channel(h) << 8) | (channel(h - 1.0f / 3.0f) << 16);
}

void ColorToYCbCr(TColor32 c, float& y, float& cb, float& cr) {
  const float r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
  // These are the full-range BT.601 coefficients, divided by 255 so that y runs 0..1 and cb and cr
  // run about -0.5..0.5.
  y = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
  cb = (-0.168736f * r - 0.331264f * g + 0.5f * b) / 255.0f;
  cr = (0.5f * r - 0.418688f * g - 0.081312f * b) / 255.0f;
}

int32_t ClampToByte(float x) {
  if (x < 0) return 0;
  if (x > 255) return 255;
  return int32_t(Round(x));
}

uint8_t ClampChannel(int32_t i) { return i < 0 ? 0 : i > 255 ? 255 : uint8_t(i); }

// ---- Numbers, texts, files ----

float MeanValue(const double* values, int32_t n) {
  float mean[1];
  MeanValues<1>({values}, n, mean);
  return mean[0];
}

float MeanValue(const std::vector<double>& values, int32_t n) {
  // n is cut to the vector's size, so no element past its end is read.
  return MeanValue(values.data(), std::min<int32_t>(n, int32_t(values.size())));
}

// Values of 50 and above give -1, values below give 1.
int32_t RandomSign() { return Random(100) >= 50 ? -1 : 1; }

// index counts from 1: with length 5, index 1 gives column 0, row 0, and index 7 gives column 1,
// row 1. A length of zero or less gives 0, 0 instead of dividing by zero.
void IndexToCell(int32_t index, int32_t length, int32_t& column, int32_t& row) {
  if (length <= 0) {
    column = row = 0;
    return;
  }
  column = (index - 1) / length;
  row = (index - 1) % length;
}

// Sorts keys[1..count] in ascending order with gaps 1, 4, 13, 40 and so on, leaving element 0
// untouched and moving each companion with its key; equal keys may change order. With count 10 the
// gaps are 4, then 1.
void ShellSortPaired(int32_t* keys, int32_t* companion, int32_t count) {
  int32_t h = 1;
  while (h <= count) h = 3 * h + 1;
  for (int32_t gap = h / 3; gap >= 1; gap /= 3) {
    for (int32_t i = gap + 1; i <= count; ++i) {
      const int32_t key = keys[i], comp = companion[i];
      int32_t j = i;
      while (j > gap && keys[j - gap] > key) {
        keys[j] = keys[j - gap];
        companion[j] = companion[j - gap];
        j -= gap;
      }
      keys[j] = key;
      companion[j] = comp;
    }
  }
}

void ShellSortPaired(std::vector<int32_t>& keys, std::vector<int32_t>& companion, int32_t count) {
  // Index 0 of both vectors is unused, so at most size - 1 entries take part; a count below 1
  // leaves both vectors unchanged.
  count = std::min({count, int32_t(keys.size()) - 1, int32_t(companion.size()) - 1});
  if (count < 1) return;
  ShellSortPaired(keys.data(), companion.data(), count);
}

// Returns the tiles 1-based, ordered by their cells. Tiles {_,7,8,9} with cells {_,3,1,2} give
// {0,8,9,7}. Entries beyond the given ones are padded with tile 0 and cell 0, so they sort to the
// front.
std::vector<int32_t> TilesInCellOrder(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                                      int32_t count) {
  std::vector<int32_t> t(size_t(count) + 1, 0), c(size_t(count) + 1, 0);
  const int32_t given = std::min<int32_t>(count, int32_t(std::min(tiles.size(), cells.size())) - 1);
  for (int32_t k = 1; k <= given; ++k) {
    t[size_t(k)] = tiles[size_t(k)];
    c[size_t(k)] = cells[size_t(k)];
  }
  ShellSortPaired(c, t, count);
  return t;
}

// Variants count from 1 in rows of 25, and only the column matters: the angle runs linearly from
// AngBar1 at column 0 to AngBar2 at column 24. With a1 0 and a2 48, variant 27 (column 1) gets 2.
// Without CBResizeMask, variants above 25 get 0.
int32_t MaskRotationAngle(int32_t variant) {
  if (Form1 == nullptr || !Form1->CBRotMask->Checked()) return 0;
  const int32_t rows = Form1->CBResizeMask->Checked() ? 25 : 1;
  if (variant < 1 || variant > rows * 25) return 0;
  const int32_t column = (variant - 1) % 25;
  const double a1 = Form1->AngBar1->Position(), a2 = Form1->AngBar2->Position();
  return int32_t(Round(a1 + column * (a2 - a1) / 24.0));
}

std::string PaperSizeName() {
  const double dpi = PrintDPI;
  // Millimetres of the xpix x ypix print at PrintDPI; the longer and shorter sides are checked
  // against ever larger A sizes, the last one exceeded winning. 2400 x 3500 at 300 dpi is 203 x
  // 296 mm, which gives "A4".
  const double a = xpix * 25.4 / dpi, b = ypix * 25.4 / dpi;
  const double l = std::max(a, b), s = std::min(a, b);
  std::string name = "A5";
  if (l > 210 || s > 148) name = "A4";
  if (l > 297 || s > 210) name = "A3";
  if (l > 420 || s > 297) name = "A2";
  if (l > 594 || s > 420) name = "A1";
  if (l > 840 || s > 594) name = "A0";
  if (l > 1188 || s > 840) name = "XXL";
  return name;
}

std::string ElapsedTimeText(TDateTime start) { return ElapsedTimeText(start, Now()); }

// The difference in days times 86 400 000 gives milliseconds.
std::string ElapsedTimeText(TDateTime start, TDateTime now) { return DurationText(Round((now - start) * 86400000.0)); }

// Under 10 s one decimal is shown ("9.5 sec"), under 100 s whole seconds ("42 sec"), otherwise
// minutes and seconds: 3 725 000 ms shows "02:05 min".
std::string DurationText(int64_t ms) {
  const float s = float(double(ms) / 1000.0);
  if (s < 10) return Format("%2.1f sec", double(s));
  if (s < 100) return Format("%d sec", int(Round(s)));
  // Minutes and seconds of the difference; hours are not shown.
  const int64_t minutes = (ms / 60000) % 60, seconds = (ms / 1000) % 60;
  return Format("%.2d:%.2d min", int(minutes), int(seconds));
}

// With a GUI application this is the pixel width in the application font; otherwise 7 pixels per
// code point.
int32_t TextWidth(const std::string& text) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    QFontMetrics metrics(QGuiApplication::font());
    return metrics.horizontalAdvance(QString::fromStdString(text));
  }
  return 7 * Utf8Length(text);
}

// The text fits when it takes at most 85% of width, and then the hint is cleared. Otherwise the
// hint holds the full path and whole folders after the first '/' give way to "...".
// "/home/u/pics/x.png" tries "/.../u/pics/x.png", then "/.../pics/x.png", then "/.../x.png". It
// stops at the first candidate that fits, after 9 tries, or when no '/' is left, so the result may
// still be too wide.
std::string FitPathToLabel(const std::string& path, TLabel* label, int32_t width) {
  const double room = 0.85 * width;
  if (TextWidth(path) <= room) {
    if (label != nullptr) label->SetHint("");
    return path;
  }
  if (label != nullptr) label->SetHint(path);
  const size_t first = path.find('/');
  if (first == std::string::npos) return path;
  std::string candidate = path;
  size_t previous = first;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    const size_t next = path.find('/', previous + 1);
    if (next == std::string::npos) break;  // nothing further to cut away
    candidate = path.substr(0, first + 1) + "..." + path.substr(next);
    const int32_t measured = TextWidth(candidate);
    AddLogLine(Format("%s %d %d %s", path.c_str(), int(first + 1), int(next + 1), candidate.c_str()));
    previous = next;
    if (room > measured) break;
  }
  return candidate;
}

std::string FileNameWithoutExt(const std::string& name) {
  const std::string ext = ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size());
}

// Several CSIDL numbers share one folder; any number not listed gives "".
std::string GetSpecialFolder(int32_t csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return ::GetSpecialFolder(TSpecialFolder::Desktop);
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return ::GetSpecialFolder(TSpecialFolder::CommonDocuments);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return ::GetSpecialFolder(TSpecialFolder::CommonAppData);
    case CSIDL_MYPICTURES: return ::GetSpecialFolder(TSpecialFolder::MyPictures);
    case CSIDL_PROFILE: return ::GetSpecialFolder(TSpecialFolder::Home);
    default: return std::string();
  }
}

void AddLogLine(const std::string& text) {
  // Nothing is logged before Form1 exists, while logging is off, or without a log book.
  if (Form1 == nullptr || !Form1->LogEnabled || Form1->LogBook == nullptr) return;
  Form1->LogBook->AddLine(FormatDateTime("hh:nn:ss", Now()) + " " + text);
}

// ---- The programs' scratch folders ----

namespace {

// A folder in which only this user may make, remove or rename entries: a folder of ours made there
// cannot be taken or swapped by anyone else.
bool OnlyOursMayChange(const std::string& folder) {
  struct stat st{};
  // lstat means a symbolic link is never taken for the folder; group and others may read but must
  // not write (0022).
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0022) == 0;
}

// An earlier folder of ours named prefix + six characters in tmp, or a new one made with a name that
// no one can have taken before (mkdtemp); "" when none can be made.
std::string UniqueFolder(const std::string& tmp, const std::string& prefix) {
  // A leftover folder is reused only if its name is the prefix plus exactly six characters, as
  // mkdtemp makes them, and it is private.
  for (const std::string& name : ListFolders(tmp))
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        IsPrivateFolder(tmp + "/" + name))
      return tmp + "/" + name;
  std::string folder = tmp + "/" + prefix + "XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, hence data() on the string; the folder it made is
  // checked again.
  if (::mkdtemp(folder.data()) == nullptr || !IsPrivateFolder(folder)) return "";
  return folder;
}

std::string FindScratchFolder(const std::string& name) {
  // The user id keeps users apart: uid 1000 gives name + "-1000".
  const std::string own = name + "-" + std::to_string(::geteuid());
  if (!TmpPath.empty()) {
    // The temporary folder is shared by every user of the machine: the fixed name may have been
    // taken by someone else, or be a folder of ours that stood open to others.
    const std::string fixed = TmpPath + "/" + own;
    // Order of tries: the fixed name, a unique name in the temporary folder, then the runtime
    // folder and the cache folder.
    if (MakeOwnFolder(fixed)) return fixed;
    AddLogLine("Cannot use the temporary folder " + fixed);
    const std::string unique = UniqueFolder(TmpPath, own + "-");
    if (!unique.empty()) return unique;
  }
  // Nothing can be made in the temporary folder (read-only or missing): the user's own folders.
  for (const TSpecialFolder base : {TSpecialFolder::Runtime, TSpecialFolder::Cache}) {
    const std::string parent = ::GetSpecialFolder(base);
    if (parent.empty()) continue;
    // Only the cache folder is created when missing; a missing runtime folder is skipped.
    if (base == TSpecialFolder::Cache) ForceDirectories(parent);
    // The parent must belong to this user and be closed to writes by others; otherwise a folder
    // made in it could be swapped.
    if (OnlyOursMayChange(parent) && MakeOwnFolder(parent + "/" + own)) return parent + "/" + own;
  }
  AddLogLine("No folder for the scratch files of " + name);
  return "";
}

// The name of a scratch folder of the programs: vantrell-<program>-<user id>, perhaps followed by
// "-" and a suffix of letters and digits.
bool IsScratchFolderName(const std::string& name) {
  const std::string prefix = "vantrell-";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto alnum = [&](char c) { return lower(c) || digit(c) || (c >= 'A' && c <= 'Z'); };
  const auto skip = [&name](size_t i, const auto& kind) {
    while (i < name.size() && kind(name[i])) ++i;
    return i;
  };
  // "vantrell-zel-1000" and "vantrell-zel-1000-Ab3" pass; "vantrell-Zel-1000" fails because the
  // program part must be lowercase, and "vantrell-zel-1000-" fails because the suffix is empty.
  size_t i = skip(prefix.size(), lower);
  if (i == prefix.size() || i == name.size() || name[i] != '-') return false;
  const size_t digits = i + 1;
  i = skip(digits, digit);
  if (i == digits) return false;
  if (i == name.size()) return true;
  return name[i] == '-' && i + 1 < name.size() && skip(i + 1, alnum) == name.size();
}

}  // namespace

bool IsPrivateFolder(const std::string& folder) {
  struct stat st{};
  // Stricter than OnlyOursMayChange: group and others get no permission at all (0077). An empty
  // path is refused.
  return !folder.empty() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0077) == 0;
}

bool MakeOwnFolder(const std::string& folder) {
  // A folder that already exists is accepted only if it passes IsPrivateFolder; umask can only
  // narrow mkdir's 0700.
  if (folder.empty() || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return false;
  return IsPrivateFolder(folder);
}

// An empty name gives "". A failed search removes the cached entry, so the next call searches
// again.
std::string PrivateTempFolder(const std::string& name) {
  if (name.empty()) return "";
  const auto found = ScratchFolders.find(name);
  if (found != ScratchFolders.end() && found->second.TmpPath == TmpPath && IsPrivateFolder(found->second.Folder))
    return found->second.Folder;
  const std::string folder = FindScratchFolder(name);
  if (folder.empty()) ScratchFolders.erase(name);
  else ScratchFolders[name] = TScratchFolder{TmpPath, folder};
  return folder;
}

// Only a file under a folder with a scratch-folder name is checked: every folder from the file's
// own up to that one must be private, and the file must be a regular file (not a link) owned by
// this user. A file under no such folder is allowed.
bool MayReadFile(const std::string& file) {
  std::vector<std::string> below;  // the folders from the file's own up to the scratch folder
  for (std::string folder = ExtractFileDir(file); !folder.empty() && folder != "/"; folder = ExtractFileDir(folder)) {
    below.push_back(folder);
    if (!IsScratchFolderName(ExtractFileName(folder))) continue;
    for (const std::string& f : below)
      if (!IsPrivateFolder(f)) return false;
    struct stat st{};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  }
  return true;
}

// ---- Memory ----

void KeepPictureBuffers() {
#ifdef __GLIBC__
  // A function-local static is initialised once, so the settings are made only on the first call.
  static const bool done = [] {
    // Buffers up to 32 MB (a 2800 x 2800 picture) come from the heap, and up to 256 MB of freed heap
    // stay with the process.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    return true;
  }();
  (void)done;
#endif
}

uint64_t ProcessWorkingSet() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  // The second field of statm is the count of resident pages; an unreadable file gives 0.
  if (!(statm >> size >> resident)) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * uint64_t(page) : 0;
}

// Returns this process's resident memory in MB. As a side effect it sets PhysicalMemoryMB from
// MemAvailable (in kB) or, when that line is missing or 0, from sysconf's available pages.
int32_t MemoryInUseMB() {
  uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      // 13 is the length of "MemAvailable:".
      std::istringstream fields(line.substr(13));
      uint64_t kb = 0;
      if (fields >> kb) available = kb * 1024;
      break;
    }
  }
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) available = uint64_t(pages) * uint64_t(page);
  }
  PhysicalMemoryMB = int32_t(Round(double(available) / 1048576.0));
  return int32_t(Round(double(ProcessWorkingSet()) / 1048576.0));
}

// ---- Pictures ----

void MergeOverWhiteKeepAlpha(TBitmap32& bmp) {
  const size_t n = size_t(bmp.Width()) * size_t(bmp.Height());
  TColor32* p = bmp.Bits();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = AlphaComponent(p[i]);
    if (a == 255) continue;
    auto mix = [a](uint32_t c) { return uint8_t((c * a + 255u * (255u - a) + 127u) / 255u); };
    p[i] = Color32(mix(RedComponent(p[i])), mix(GreenComponent(p[i])), mix(BlueComponent(p[i])), uint8_t(a));
  }
}

// A missing file gives Unreadable with no error text, and MayReadFile refusing gives Unreadable
// with one. The bitmap changes only on success. Pictures under 16 pixels on a side still land but
// give TooSmall.
TPictureLoad LoadPictureLimited(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha, int64_t* estimatedMB,
                                std::string* error) {
  if (hasAlpha != nullptr) *hasAlpha = false;
  if (!FileExists(fileName)) return TPictureLoad::Unreadable;
  if (!MayReadFile(fileName)) {
    if (error != nullptr) *error = "not a file of this user in a folder of its own";
    return TPictureLoad::Unreadable;
  }
  try {
    // The size is checked from the header the loader reads anyway, before anything is decoded.
    bool sized = false;
    int64_t estimateMB = 0;
    const auto gate = [&](int32_t w, int32_t h) {
      sized = true;
      // About width x height x 4 bytes in MB: 5000 x 5000 gives 98 and passes, while 6000 x 5000
      // gives 117 and makes TooLarge.
      estimateMB = Round(double(w) * 4 / 1000 * h / 1024);
      if (estimatedMB != nullptr) *estimatedMB = estimateMB;
      return estimateMB <= 100;
    };
    TBitmap32 picture;
    bool alpha = false;
    if (!Pictures::LoadPicture(fileName, picture, &alpha, gate))
      return sized && estimateMB > 100 ? TPictureLoad::TooLarge : TPictureLoad::Unreadable;
    bitmap = std::move(picture);
    if (hasAlpha != nullptr) *hasAlpha = alpha;
    return bitmap.Width() >= 16 && bitmap.Height() >= 16 ? TPictureLoad::Loaded : TPictureLoad::TooSmall;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return TPictureLoad::Unreadable;
  }
}

// Small pictures are accepted, but the 100 MB limit still applies; transparency is not merged.
bool LoadPictureAnySize(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha) {
  const TPictureLoad result = LoadPictureLimited(fileName, bitmap, hasAlpha);
  return result == TPictureLoad::Loaded || result == TPictureLoad::TooSmall;
}

TPictureLoad LoadPictureQuiet(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha, int64_t* estimatedMB,
                              std::string* error) {
  bool alpha = false;
  const TPictureLoad result = LoadPictureLimited(fileName, bitmap, &alpha, estimatedMB, error);
  // TooSmall pictures are merged too; hasAlpha still reports the transparency the file had.
  if (alpha && (result == TPictureLoad::Loaded || result == TPictureLoad::TooSmall)) MergeOverWhiteKeepAlpha(bitmap);
  if (hasAlpha != nullptr) *hasAlpha = alpha;
  return result;
}

void WarnPictureTooLarge(int64_t estimatedMB) {
  MessageDlg(Interactive(138) + Format(" (%d MB) ", int(estimatedMB)) + Interactive(139) + "   \r" + Interactive(140) +
                 "   ",
             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

bool SourceSidesWithin(int64_t width, int64_t height) {
  // A zero side fails unless both sides are zero.
  return std::max(width, height) <= MaxSourceSideRatio * std::min(width, height);
}

bool SourceSidesFit(int64_t width, int64_t height, const std::string& fileName) {
  if (SourceSidesWithin(width, height)) return true;
  MessageDlg(Interactive(138) + Format(" (%d x %d pixels): ", int(width), int(height)) +
                 Format("its longer side is more than %d times its shorter side.", int(MaxSourceSideRatio)) + "   \r" +
                 fileName + "   ",
             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  return false;
}

bool LoadPictureChecked(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha) {
  bool alpha = false;
  int64_t estimateMB = 0;
  std::string error;
  const TPictureLoad result = LoadPictureQuiet(fileName, bitmap, &alpha, &estimateMB, &error);
  if (hasAlpha != nullptr) *hasAlpha = alpha;
  if (result == TPictureLoad::TooLarge) WarnPictureTooLarge(estimateMB);
  if (!error.empty()) AddLogLine(Format("LoadPictureChecked: %s: %s", fileName.c_str(), error.c_str()));
  // A picture too small to use still lands in the bitmap, as the source loader expects.
  if ((result == TPictureLoad::Loaded || result == TPictureLoad::TooSmall) && &bitmap == &SourceBitmap)
    SourceHasAlpha = alpha;
  // Only Loaded counts as success, so a TooSmall picture gives false even though it is in the
  // bitmap.
  return result == TPictureLoad::Loaded;
}

bool ImageEnViewToBitmap32(const TImageView& view, TBitmap32& bitmap) {
  const bool alpha = view.Picture.HasTransparency();
  TBitmap32 copy = view.Picture;
  if (alpha) MergeOverWhiteKeepAlpha(copy);
  bitmap = std::move(copy);
  if (&bitmap == &SourceBitmap) SourceHasAlpha = alpha;
  // Returns whether the view's picture had transparency; such pixels are merged over white in the
  // copy.
  return alpha;
}

void Bitmap32ToImageEnView(const TBitmap32& bitmap, TImageView& view, bool keepAlpha) {
  view.Picture = bitmap;
  // Without keepAlpha, every pixel is made fully opaque.
  if (!keepAlpha) view.Picture.ResetAlpha(255);
  view.Update();
}

void Bitmap32ToImageEnLayer(const TBitmap32& bitmap, TImageView& view, int32_t layer) {
  TBitmap32 opaque = bitmap;
  opaque.ResetAlpha(255);
  // A layer of zero or less replaces the main picture; layer n fills entry n-1, and the list grows
  // as needed.
  if (layer <= 0) {
    view.Picture = std::move(opaque);
  } else {
    if (int32_t(view.Layers.size()) < layer) view.Layers.resize(size_t(layer));
    view.Layers[size_t(layer - 1)].Bitmap = std::move(opaque);
  }
  view.Update();
}

TResamplerKind ResamplerOfQuality(int32_t quality) {
  static constexpr TResamplerKind kinds[] = {TResamplerKind::Draft, TResamplerKind::Box, TResamplerKind::Linear,
                                             TResamplerKind::Lanczos};
  // quality is clamped, so -1 gives Draft and 7 gives Lanczos.
  return kinds[std::clamp(quality, 0, 3)];
}

void ResampleBitmap32(TBitmap32& bitmap, int32_t width, int32_t height, int32_t quality) {
  bitmap = Bitmap32Ops::Resample(bitmap, width, height, ResamplerOfQuality(quality));
}

void ResampleBitmap32(TBitmap32& bitmap, int32_t width, int32_t height, int32_t quality,
                      const TBetweenRows& betweenRows) {
  // Without a callback, with an empty picture or with a non-positive target size, the picture is
  // resampled in one go.
  if (!betweenRows || bitmap.Empty() || width <= 0 || height <= 0) {
    ResampleBitmap32(bitmap, width, height, quality);
    return;
  }
  // A band is tall enough for the resampler to share it out among its threads. Every target row is
  // made from the same taps in whatever band it falls, so the picture is the one made in one go.
  constexpr int32_t kBandRows = 64;
  TBitmap32 result, band;
  result.Reshape(width, height);
  for (int32_t top = 0; top < height; top += kBandRows) {
    const int32_t rows = std::min(kBandRows, height - top);
    band.Reshape(width, rows);
    // Drawing the whole target rectangle shifted up by top puts rows top..top+rows-1 into the band
    // and clips the rest; height 150 gives bands of 64, 64 and 22 rows.
    bitmap.StretchDrawTo(band, Rect(0, -top, width, height - top), ResamplerOfQuality(quality));
    for (int32_t y = 0; y < rows; ++y)
      std::copy(band.ScanLine(y), band.ScanLine(y) + width, result.ScanLine(top + y));
    // Runs once after each band, three times for a height of 150.
    betweenRows();
  }
  bitmap = std::move(result);
}

void StretchBitmap32(TBitmap32& bitmap, int32_t width, int32_t height) {
  bitmap = StretchNearest(bitmap, width, height);
}

void StretchBitmap32Copy(TBitmap32& bitmap, int32_t width, int32_t height) {
  const TBitmap32 copy = bitmap;
  TBitmap32 result = StretchNearest(copy, width, height);
  bitmap = std::move(result);
}

// Turns the picture about its centre within the same size; target pixels that no source covers
// stay transparent white. Each target pixel is traced back into the copy and sampled bilinearly
// from four neighbours.
void RotateBitmap32(TBitmap32& bitmap, float angle) {
  const TBitmap32 copy = bitmap;
  const int32_t w = copy.Width(), h = copy.Height();
  bitmap.Clear(clTransparentWhite32);
  if (copy.Empty()) return;
  const double rad = double(angle) * std::numbers::pi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const double cx = w / 2.0, cy = h / 2.0;
  // Pixels outside the copy count as transparent, so the edges fade out; colours are weighted by
  // alpha so that a transparent neighbour does not darken them.
  auto sample = [&copy, w, h](int32_t x, int32_t y) -> TColor32 {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0u : copy.Pixel(x, y);
  };
  for (int32_t y = 0; y < h; ++y) {
    TColor32* d = bitmap.ScanLine(y);
    const double dy = y + 0.5 - cy;
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x + 0.5 - cx;
      const double sx = dx * c - dy * s + cx - 0.5;  // inverse of a counter-clockwise turn (y down)
      const double sy = dx * s + dy * c + cy - 0.5;
      // Beyond these bounds none of the four neighbours lies inside the picture.
      if (sx <= -1 || sy <= -1 || sx >= w || sy >= h) continue;
      const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const TColor32 p[4] = {sample(x0, y0), sample(x0 + 1, y0), sample(x0, y0 + 1), sample(x0 + 1, y0 + 1)};
      const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      double a = 0, r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        const double wa = wt[k] * AlphaComponent(p[k]);
        a += wa;
        r += wa * RedComponent(p[k]);
        g += wa * GreenComponent(p[k]);
        b += wa * BlueComponent(p[k]);
      }
      // All four neighbours transparent: the target pixel keeps the transparent white from Clear.
      if (a <= 0) continue;
      d[x] = Color32(uint8_t(ClampToByte(float(r / a))), uint8_t(ClampToByte(float(g / a))),
                     uint8_t(ClampToByte(float(b / a))), uint8_t(ClampToByte(float(a))));
    }
  }
}

void GaussianBlur32(TBitmap32& bitmap, uint8_t radius) { Bitmap32Ops::GaussianBlur(bitmap, radius); }

void BlurWithBorder(TBitmap32& bitmap, uint8_t radius) {
  if (bitmap.Empty()) return;
  // The picture sits on a white border of 8·radius pixels (24 for radius 3), so near the edges the
  // blur mixes in white; ResetAlpha makes the whole work area opaque first.
  const int32_t border = 8 * radius, w = bitmap.Width(), h = bitmap.Height();
  TBitmap32 work(w + 2 * border, h + 2 * border, clWhite32);
  bitmap.DrawTo(work, border, border);
  work.ResetAlpha(255);
  Bitmap32Ops::GaussianBlur(work, radius);
  // The blurred colours come back; the alpha stays the picture's own.
  for (int32_t y = 0; y < h; ++y) {
    TColor32* d = bitmap.ScanLine(y);
    const TColor32* s = work.ScanLine(y + border) + border;
    for (int32_t x = 0; x < w; ++x) d[x] = (s[x] & 0x00FFFFFFu) | (d[x] & 0xFF000000u);
  }
}

// Blurs with the white border and keeps the picture's alpha.
void BlurBitmap(TBitmap32& bitmap, uint8_t radius) { BlurWithBorder(bitmap, radius); }

}  // namespace Support
