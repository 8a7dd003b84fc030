// Small helpers that every module calls: the log, flag and switch tests, DPI scaling, colour
// conversions, picture loading with a size test, picture transfers, resampling, rotation and blur,
// sorting, index arithmetic, paper sizes, time and memory texts. The helpers keep no state of their
// own; they read a few main-window controls (Form1) and the shared values below.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

class TToggleSwitch;
class TLabel;
class TImageView;

// The source picture (SourceBitmap) carries an alpha channel. Written only when a picture lands in
// SourceBitmap, so loading a tile, a mask or a texture never changes what is known of the source.
extern bool SourceHasAlpha;
// Available physical memory in MB, refreshed by Support::MemoryInUseMB.
extern int32_t PhysicalMemoryMB;
// Print density in dots per inch (settings key DPI, control DPISpin).
extern float PrintDPI;

namespace Support {

// What a pass over a whole picture calls after each row (or band of rows); empty: nothing. The
// finishing passes of a run give ProcessMessages, so that on a large mosaic the window redraws and a
// Cancel is answered while they work, as it is between the placements.
using TBetweenRows = std::function<void()>;

// The values above as at program start.
void ResetState();

// ---- Flags, switches, scaling ----
bool IsFlagOne(uint8_t flag);
bool IsFlagSet(uint8_t flag);
bool SwitchIsOn(const TToggleSwitch* sw);
// value x the main window's scale factor (device-independent pixels: 1) while SWHighDPI is on.
int32_t ScaleForDPI(int32_t value);
// Width left for status panel 1 after panels 0 and 2..6.
int32_t StatusPanelWidth();

// ---- Colours (window colour = R | G << 8 | B << 16) ----
uint32_t ColorToRGBInt(TColor32 c);
std::string ColorToHex(uint32_t c);       // "FF8000" for orange
// Inverse of ColorToHex; a text whose length is not 6 gives $FFFFFF. A pair that is not hexadecimal
// throws std::invalid_argument.
uint32_t HexToColor(const std::string& text);
uint32_t HSLToColor(float h, float s, float l);
void ColorToYCbCr(TColor32 c, float& y, float& cb, float& cr);
int32_t ClampToByte(float x);
uint8_t ClampChannel(int32_t i);

// ---- Numbers, texts, files ----
// Sum of values[k] / n over the first n values, each term in double, accumulated in a 32-bit float.
float MeanValue(const double* values, int32_t n);
float MeanValue(const std::vector<double>& values, int32_t n);
// MeanValue of each of N arrays of n values, into means: the same sums, kept side by side so that
// none waits for another.
template <int N>
void MeanValues(const double* const (&values)[N], int32_t n, float (&means)[N]) {
  float sums[N] = {};  // single precision on purpose: results depend on it
  for (int32_t k = 0; k < n; ++k)
    for (int i = 0; i < N; ++i) sums[i] = float(double(sums[i]) + values[i][k] / n);
  for (int i = 0; i < N; ++i) means[i] = sums[i];
}
int32_t RandomSign();  // -1 or +1 from one draw of Random(100)
// Column and row (both 0-based) of a 1-based index numbered column by column, length per column.
void IndexToCell(int32_t index, int32_t length, int32_t& column, int32_t& row);
// Shell sort of keys[1..count] ascending, companion[] moving along (gaps 1, 4, 13, ...). The order of
// equal keys is the sort's own (not stable); callers' results depend on it.
void ShellSortPaired(int32_t* keys, int32_t* companion, int32_t count);
void ShellSortPaired(std::vector<int32_t>& keys, std::vector<int32_t>& companion, int32_t count);
// The tiles of cells 1..count (1-based), from paired placement lists given in any order: the
// placements sorted by cell number, so that entry k is the tile of cell k.
std::vector<int32_t> TilesInCellOrder(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                                      int32_t count);
// Rotation angle in degrees of mask variant n (1-based), from CBRotMask, CBResizeMask, AngBar1, AngBar2.
int32_t MaskRotationAngle(int32_t variant);
// "A5" .. "A0" or "XXL": the smallest class holding xpix x ypix at PrintDPI.
std::string PaperSizeName();
// "9.5 sec", "42 sec" or "02:03 min" for the time since start.
std::string ElapsedTimeText(TDateTime start);
std::string ElapsedTimeText(TDateTime start, TDateTime now);
// The same text for a duration in milliseconds.
std::string DurationText(int64_t milliseconds);
// The path shortened with "..." after its first separator so that it fits 85 % of width; sets the
// label's hint to the full path when it had to be shortened.
std::string FitPathToLabel(const std::string& path, TLabel* label, int32_t width);
// Width in pixels of a text in the application's font (an estimate when no GUI application runs).
int32_t TextWidth(const std::string& text);
std::string FileNameWithoutExt(const std::string& name);

// Windows shell folder numbers understood by GetSpecialFolder.
constexpr int32_t CSIDL_DESKTOP = 0x0000;
constexpr int32_t CSIDL_PERSONAL = 0x0005;
constexpr int32_t CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int32_t CSIDL_APPDATA = 0x001A;
constexpr int32_t CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int32_t CSIDL_COMMON_APPDATA = 0x0023;
constexpr int32_t CSIDL_MYPICTURES = 0x0027;
constexpr int32_t CSIDL_PROFILE = 0x0028;
constexpr int32_t CSIDL_COMMON_DOCUMENTS = 0x002E;
// The folder of a shell folder number; "" for a number it does not know.
std::string GetSpecialFolder(int32_t csidl);
// Appends "hh:nn:ss " + text to LogBook while the log is on (Form1->LogEnabled).
void AddLogLine(const std::string& text);

// ---- The programs' scratch folders ----
// The folder of this program's scratch files (the backup picture, a movie's first frame, the test
// run's frames); name is "vantrell-zel" or "vantrell-video". It is TmpPath + "/" + name + "-<user id>"
// when that is a private folder of this user. When it is not (another user's, a link, a file, or a
// folder of ours that stood open to others, so that anyone may have put things in it), a folder no
// one else can have made: an earlier TmpPath + "/" + name + "-<user id>-XXXXXX" of ours, or a new one.
// When nothing can be made in the temporary folder, name + "-<user id>" in the user's runtime folder,
// else in the user's cache folder. Found once and kept while it stays private; "" only when no folder
// at all can be used.
std::string PrivateTempFolder(const std::string& name);
// A real folder (not a link) of this user that no one else may enter or change.
bool IsPrivateFolder(const std::string& folder);
// Makes folder for this user alone, or takes the private folder of ours found there; false when
// anything else is there. A folder of ours open to others is not taken: it may hold what they put in.
bool MakeOwnFolder(const std::string& folder);
// Whether file may be read. A file under a scratch folder of the programs (a folder named
// vantrell-<program>-<user id>, with or without a suffix) only when each folder from there down is
// private now and the file is a plain file of this user: a path kept from earlier may name what
// another user has put there since. Any other file may be read.
bool MayReadFile(const std::string& file);

// ---- Memory ----
uint64_t ProcessWorkingSet();  // resident size of this process in bytes; 0 when unknown
int32_t MemoryInUseMB();       // also refreshes PhysicalMemoryMB
// Lets the allocator keep the large buffers of decoded pictures for the next picture instead of
// handing their pages back to the system and faulting them in again, which costs more than the
// decoding itself. Call once at program start; later calls do nothing.
void KeepPictureBuffers();

// ---- Pictures ----
// Loads a picture with a size test: false (silently) for a missing or unreadable file, or one that
// MayReadFile refuses; false with a warning when its estimated size exceeds 100 MB; false when a
// side is under 16 pixels (the bitmap then holds the picture all the same). A picture with an alpha
// channel arrives merged over white with its alpha kept; hasAlpha (when given) tells whether it had
// one. Loading into SourceBitmap sets SourceHasAlpha.
bool LoadPictureChecked(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha = nullptr);
// The same load and size test without the warning and the log, safe on any thread: Loaded is what
// LoadPictureChecked answers true for; TooSmall leaves the picture in the bitmap all the same.
// estimatedMB gets the size estimate that the test compares with 100, error an exception's text.
enum class TPictureLoad { Loaded, Unreadable, TooLarge, TooSmall };
TPictureLoad LoadPictureQuiet(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha = nullptr,
                              int64_t* estimatedMB = nullptr, std::string* error = nullptr);
// The one size-tested load beneath the others: as LoadPictureQuiet, but the picture's colours stay as
// stored (no merge over white). Every picture the programs read goes through it.
TPictureLoad LoadPictureLimited(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha = nullptr,
                                int64_t* estimatedMB = nullptr, std::string* error = nullptr);
// LoadPictureLimited for pictures with no smallest size (masks, textures, sheets): true for Loaded
// and TooSmall.
bool LoadPictureAnySize(const std::string& fileName, TBitmap32& bitmap, bool* hasAlpha = nullptr);
// The warning LoadPictureChecked shows for a picture refused as too large.
void WarnPictureTooLarge(int64_t estimatedMB);
// A source picture whose sides differ more than this makes no mosaic: a strip of 16 x 500,000 pixels
// asks for hundreds of thousands of cell rows (or none at all across), and its views for gigabytes.
constexpr int32_t MaxSourceSideRatio = 100;
// True when a source picture of width x height has no side more than MaxSourceSideRatio times the other.
bool SourceSidesWithin(int64_t width, int64_t height);
// False, after the size warning naming the file, for a source picture of width x height whose longer
// side is more than MaxSourceSideRatio times its shorter.
bool SourceSidesFit(int64_t width, int64_t height, const std::string& fileName);
// Merges the colours of pixels that are not opaque over white, keeping their alpha.
void MergeOverWhiteKeepAlpha(TBitmap32& bitmap);
// The view's picture into the bitmap. A picture with transparency is merged over white and keeps its
// alpha; answers whether it had transparency. Writes SourceHasAlpha only when bitmap is SourceBitmap.
bool ImageEnViewToBitmap32(const TImageView& view, TBitmap32& bitmap);
// The bitmap into the view's picture; its alpha goes along when keepAlpha is set (by default when the
// source picture has one), otherwise the view's picture is opaque.
void Bitmap32ToImageEnView(const TBitmap32& bitmap, TImageView& view, bool keepAlpha = SourceHasAlpha);
// The bitmap, opaque, into layer `layer` of the view (0 = the picture, n = Layers[n - 1]; a missing
// layer is added).
void Bitmap32ToImageEnLayer(const TBitmap32& bitmap, TImageView& view, int32_t layer);
// quality 0 draft, 1 box, 2 linear, 3 Lanczos.
void ResampleBitmap32(TBitmap32& bitmap, int32_t width, int32_t height, int32_t quality);
// The same picture made in bands of target rows, with betweenRows after each band.
void ResampleBitmap32(TBitmap32& bitmap, int32_t width, int32_t height, int32_t quality,
                      const TBetweenRows& betweenRows);
// The resampler that ResampleBitmap32 uses for a quality (0 draft, 1 box, 2 linear, 3 Lanczos).
TResamplerKind ResamplerOfQuality(int32_t quality);
// Nearest-neighbour stretch to the new size.
void StretchBitmap32(TBitmap32& bitmap, int32_t width, int32_t height);
void StretchBitmap32Copy(TBitmap32& bitmap, int32_t width, int32_t height);
// Rotation about the centre (counter-clockwise positive), size kept, uncovered corners $00FFFFFF.
void RotateBitmap32(TBitmap32& bitmap, float angle);
void GaussianBlur32(TBitmap32& bitmap, uint8_t radius);
// Blur on a white margin of 8 x radius so that the edges stay light; alpha kept.
void BlurWithBorder(TBitmap32& bitmap, uint8_t radius);
void BlurBitmap(TBitmap32& bitmap, uint8_t radius);

}  // namespace Support
