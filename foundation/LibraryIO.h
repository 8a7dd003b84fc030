// The tile library: colour signatures, the library in memory and its files (picture list .lst,
// colour data .dat, preview sheet .jpg in LibPath). Creation and maintenance of libraries live in
// LibraryIO_Create.cpp under the same namespace.
//
// Memory layout of the signatures (the engines' inner loops read these directly):
//   A block is addressed by block column i = 1..3 and block row j = 1..3; its slot number is
//   k = (i - 1) * 3 + j = 1..9 (j fastest, the order of the .dat file's block lines).
//   TileR, TileG, TileB: one flat std::vector<int32_t> each, BlockStride (10) slots per tile, tile 0
//   unused. Tile t's nine blocks are contiguous: Data()[t * BlockStride + k], k = 1..9 (slot
//   t * BlockStride is unused and 0). TileR[t][i][j] reads the same value, and TileR.Tile(t)[k]
//   gives a raw pointer for the inner loops.
//   CellR, CellG, CellB, CellA: the same nine slots of the cell being matched, v[k], k = 1..9;
//   CellR[i][j] reads v[(i - 1) * 3 + j].
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/IniFiles.h"
#include "platform/Vcl.h"

// Library identity, kept by the program's settings and library lists: LibraryName is the picture-list
// file name ("<name>.lst") of the current library, LibraryLists[1..] the known list files and
// LibraryListIndex the current entry. Declared here because both programs' library code reads them.
extern std::string LibraryName;
extern std::vector<std::string> LibraryLists;
extern int32_t LibraryListIndex;
extern int32_t LibraryListCount;  // entries in LibraryLists[1..]
// The checked picture types of the library page as a comma-separated list ("jpg,jpeg,png").
extern std::string FileTypesMask;

namespace LibraryIO {

constexpr int32_t MaxGridSize = 3;
constexpr int32_t BlockStride = 10;  // slots per tile: 0 unused, 1..9 the blocks

// Side of the block grid; the main window sets it to 3.
extern int32_t GridSize;

// Block means of every tile for one channel (see the layout above).
class TTileChannel {
 public:
  class TColumnRef {
   public:
    explicit TColumnRef(int32_t* p) : p_(p) {}
    int32_t* operator[](int32_t i) const { return p_ + (i - 1) * MaxGridSize; }  // then [j]
   private:
    int32_t* p_;
  };
  class TConstColumnRef {
   public:
    explicit TConstColumnRef(const int32_t* p) : p_(p) {}
    const int32_t* operator[](int32_t i) const { return p_ + (i - 1) * MaxGridSize; }
   private:
    const int32_t* p_;
  };

  // Room for tiles 1..tiles, all zero.
  void Reset(int32_t tiles) { data_.assign(size_t(tiles + 1) * BlockStride, 0); }
  int32_t Tiles() const { return data_.empty() ? 0 : int32_t(data_.size() / BlockStride) - 1; }
  TColumnRef operator[](int32_t t) { return TColumnRef(data_.data() + size_t(t) * BlockStride); }
  TConstColumnRef operator[](int32_t t) const { return TConstColumnRef(data_.data() + size_t(t) * BlockStride); }
  int32_t* Tile(int32_t t) { return data_.data() + size_t(t) * BlockStride; }              // [k], k = 1..9
  const int32_t* Tile(int32_t t) const { return data_.data() + size_t(t) * BlockStride; }
  int32_t* Data() { return data_.data(); }
  const int32_t* Data() const { return data_.data(); }

 private:
  std::vector<int32_t> data_;
};

// The nine block means of the cell being matched for one channel.
struct TCellBlocks {
  int32_t v[BlockStride] = {};  // v[k], k = 1..9
  int32_t* operator[](int32_t i) { return v + (i - 1) * MaxGridSize; }  // then [j]
  const int32_t* operator[](int32_t i) const { return v + (i - 1) * MaxGridSize; }
};

struct TPictureSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// ---- The library in memory (1-based, index 0 unused) ----
extern int32_t TileCount;
extern std::vector<std::string> TileFiles;  // full path of each tile picture
extern TTileChannel TileR, TileG, TileB;    // block means 0..255
// Before the luminance sort TileKeys[t] is tile t's key; after it the keys ascending, with
// TileOrder[p] the tile at sorted position p.
extern std::vector<int32_t> TileKeys, TileOrder;
// LumIndex[L], L = 0..255: first sorted position of luminance level L (gaps filled, see
// SortTilesByLuminance).
extern std::vector<int32_t> LumIndex;
// Largest and smallest picture by area of the last measured picture set.
extern TPictureSize LargestPicture, SmallestPicture;

// ---- The cell being matched (written by AnalyseBitmapBlocks in mode 1) ----
extern TCellBlocks CellR, CellG, CellB, CellA;
extern int32_t CellMeanR, CellMeanG, CellMeanB, CellMeanA;  // CellMeanA 0: an empty cell
extern int32_t CellLum;                                     // = CellMeanG

// Redraws the library views (colour scatter or gray graphs) after a load; set by the views' module.
extern std::function<void()> RedrawLibraryViews;

// Signature of a picture: mode 0 stores it as tile `index` (blocks and TileKeys[index]), mode 1 in
// the cell arrays. False only when a mean could not be computed; nothing more is stored then.
// The library state at program start: no library, no lists, the page's default file types, the
// hooks unset and the rename the real one.
void ResetState();

bool AnalyseBitmapBlocks(const TBitmap32& bitmap, int32_t index, int32_t mode);

// The mode-1 signature of a picture without touching any shared state, so worker threads can
// describe cells: what AnalyseBitmapBlocks(picture, 0, 1) leaves in CellR, CellG, CellB, CellA and
// the cell means. False when a mean could not be computed.
struct TCellDescription {
  TCellBlocks R, G, B, A;
  int32_t MeanR = 0, MeanG = 0, MeanB = 0, MeanA = 0;
};
bool DescribeCellBlocks(const TBitmap32& bitmap, TCellDescription& cell);

// The mode-0 signature of a picture without touching any shared state, so worker threads can compute
// it: R, G, B [k] as TileR.Tile(t)[k] (k = (i - 1) * 3 + j, slot 0 and unused blocks 0) and the key.
// StoreTileSignature(t, s) then leaves exactly what AnalyseBitmapBlocks(picture, t, 0) leaves.
struct TTileSignature {
  int32_t R[BlockStride] = {}, G[BlockStride] = {}, B[BlockStride] = {};
  int32_t Key = 0;
};
bool ComputeTileSignature(const TBitmap32& bitmap, TTileSignature& signature);
bool StoreTileSignature(int32_t index, const TTileSignature& signature);

// Luminance keys run 0..25500 (mean green x 100), so levels 0..255.
constexpr int32_t MaxLuminanceKey = 25500;
// Luminance level of a key: key / 100 rounded (halves to even).
int32_t LuminanceLevel(int32_t key);
// After all tiles 1..TileCount are analysed (TileKeys[t] = key of tile t): sorts the keys with their
// tile numbers into TileKeys and TileOrder and builds LumIndex.
void SortTilesByLuminance();
// LumIndex from the sorted TileKeys[1..count]. Level 255 starts at brightEnd: a library leaves it at
// position 1 unless it has tiles there; the self-tile library passes its last position, so that
// missing bright levels lean towards the brightest tiles.
void BuildLumIndex(int32_t count, int32_t brightEnd = 1);

// Reads the picture list LibPath/LibraryName; false when pictures were missing (CBVerifyLib checked)
// or the list cannot be read. Every signature array is sized afresh for the new list and zeroed.
// Status panel 4: [interface] 157 and the current library's name.
void ShowLibraryStatus();
bool LibraryInit();
// Reads LibPath/<name>.dat into the arrays, shows the library's facts and loads or rebuilds the
// preview. A .dat that does not fit the picture list is refused with a message and nothing is read
// or rewritten; answers whether the signatures were loaded.
bool LoadLibraryData();
// Writes LibPath/<name>.dat (header 16) from the arrays in memory.
bool WriteLibraryData(const std::string& name);
// The "Open and info" facts (pictures, folder, date, smallest and largest picture) of the library of
// the list entry (a .lst file name), read from its files: they describe the library the list names,
// whichever library is in memory.
void ShowLibraryDetails(const std::string& entry);
// Builds the preview sheet from TileFiles, measures the pictures, rewrites the .dat and updates the
// size labels; true when the sheet was saved.
bool RebuildLibraryPreview(const std::string& listFile);
// Shows a library's preview sheet under "The images in the library".
void ShowPreviewSheet(TBitmap32 sheet);

// Sizes every array of the library in memory for `tiles` tiles, all empty and zero (LumIndex all 1),
// and clears LibraryDataMissing: whoever resets the arrays fills them.
void ResetLibraryArrays(int32_t tiles);

// Set by LibraryInit, cleared when LoadLibraryData has read the colour data: the library in memory
// lists its pictures but has no colour data (the data was refused or is missing, or pictures were
// dropped on loading), so no run may use it.
extern bool LibraryDataMissing;
// Why the current library cannot be used and what to do, as the user is told.
std::string UnusableLibraryText();

// The colour data of a .dat file, kept apart until the whole file has been checked.
struct TLibraryData {
  std::vector<int32_t> keys, order, lum;  // sorted keys and their tiles [1..n], LumIndex [0..255]
  TTileChannel r, g, b;
  bool hasSizes = false;                  // header 16: the largest and smallest picture
  TPictureSize largest, smallest;
  bool hasStamp = false;
  double stamp = 0;                       // TDateTime of line 6
};
// Reads the lines of a .dat file (any of its three forms) for a library of `tiles` pictures; false,
// with `reason` saying what does not fit, when the rows do not match the count or a field is damaged.
bool ParseLibraryData(const TStringList& lines, int32_t tiles, TLibraryData& data, std::string& reason);

// Rows, columns and thumbnail size of the preview sheet for n pictures (n >= 1).
struct TPreviewLayout {
  int32_t Rows = 0, Columns = 0, ThumbWidth = 0, ThumbHeight = 0;
};
TPreviewLayout PreviewLayout(int32_t n);

// ---- Creation and maintenance (LibraryIO_Create.cpp) ----

// Threads that decode and analyse pictures: 0 uses every core, 1 works one picture at a time on the
// calling thread. The results, their order and the files written are the same for every value.
extern int32_t LibraryThreads;

// Runs work(i) for i = 0..count-1 on LibraryThreads threads, a few pictures ahead of the caller at
// most, and done(i) on the calling thread in ascending order as soon as work(i) has finished. work
// must touch no shared state. When done answers false no further work starts; work under way
// finishes and gets no done.
void RunInPictureOrder(int32_t count, const std::function<void(int32_t)>& work,
                       const std::function<bool(int32_t)>& done);

// A name that may become the files LibPath/<name>.lst, .dat and .jpg: not empty, at most 200 bytes,
// no '/' or '\\' or control character, no blank at either end, not starting with a dot.
bool IsPlainLibraryName(const std::string& name);
// An entry of LibraryLists: a plain name followed by ".lst" (any case).
bool IsLibraryListEntry(const std::string& entry);

// Finishes what a commit of a library's files left when the program stopped in its middle: with the
// new set complete (staged as ".<name>.new.*", partly in place, or the old one already set aside as
// ".<name>.old.*") it is put in place; otherwise the staged files are dropped and the old set stays.
void RecoverLibraryCommits();
// The library lists in LibPath, after RecoverLibraryCommits: the ".lst" files with a plain name only
// (hidden files are never libraries), in folder order.
std::vector<std::string> ListLibraryLists();

// Rebuilds LibraryLists and the three library choice boxes from LibPath after a library was deleted
// (the program's list routine with its own settings file); set by the program.
extern std::function<void()> RescanLibraryLists;

// Makes a new library from the pictures of LibImgFiles (asks the name, offers resized copies).
// The rename that puts a new library's files in place; replaceable so a failing disk can be simulated.
extern std::function<bool(const std::string&, const std::string&)> CommitRename;
void CreateLibrary();
// Writes the resized and centre-cropped copies of the list's pictures into folder as JPEG files and
// replaces the list's contents by their paths. A copy whose file exists already is left as it is and
// not listed. The progress window's Cancel skips the remaining pictures; the copies made are kept.
void ResizeLibraryPictures(const std::string& folder, TStringList& list);
// The rectangle (right and bottom exclusive) that a centre crop of a width x height picture to the
// ratio width / height = ratio keeps.
TRect AspectCropRect(int32_t width, int32_t height, float ratio);
// Centre-crops the view's picture to CellShape.
void CropViewToAspect(TImageView& view);
// Turns a list of pictures into the library in memory and its files LibPath/<name>.lst, .dat and .jpg;
// pictures that cannot be read are left out. The files of that name are replaced only once all three
// new ones are written. False, with no file changed and the library in memory as it was, for an empty
// list, when no picture could be read or when the files could not be written.
bool AnalyseLibraryPictures(const std::string& name, const TStringList& list, TGauge* bar);
// Lists the current library's missing or damaged pictures and offers RepairLibrary.
void CheckLibraryIntegrity();
// Rebuilds the current library without the listed pictures; the old .dat and .lst are kept as
// <name>_dat.err and <name>_lst.err.
void RepairLibrary(const TStringList& missing);
// Deletes the files of the library chosen in OpenLibCombo (never its pictures).
void DeleteLibrary();
// Merges the libraries chosen in LibOneCombo and LibTwoCombo into the one named by NewLibEdit. Checks
// the name and the sources itself and asks before it replaces an existing library.
void MergeLibraries();
// The same, with the question asked before an existing library is replaced built from its name.
void MergeLibraries(const std::function<std::string(const std::string& name)>& replaceQuestion);
// Puts the lines of a picture list into TileFiles[offset + 1..]; the number of lines, -1 when the file
// cannot be read.
int32_t ReadLibraryListAt(int32_t offset, const std::string& listFile);
// Puts the colour data of a library of `count` pictures at tiles offset + 1..offset + count: its
// sorted keys with their tile numbers raised by offset into TileKeys and TileOrder, its block means
// into TileR, TileG, TileB. False, with nothing stored, when the file does not fit (reason says why).
bool ReadLibraryDataAt(int32_t offset, int32_t count, const std::string& dataFile, std::string* reason = nullptr);
// Appends a library to LibraryLists and the three choice boxes and makes it the current entry (a name
// that is listed already is only made current).
void AddLibraryToLists(const std::string& name);

// ---- The library page (LibraryIO_Page.cpp) ----

// The folder whose pictures the page offers (the folder selected in FileListView).
extern std::string LibraryFolder;
// FileListBox's file mask, "*.jpg;*.jpeg" for the file types jpg,jpeg.
extern std::string FileListMask;
// The six file types of FileTypesCombo and whether each is checked.
constexpr int32_t FileTypeCount = 6;
extern const char* const FileTypeLists[FileTypeCount];  // "jpg,jpeg", "png", "bmp", "gif", "tiff", "ico"
extern std::vector<bool> FileTypeChecked;

// Fills FileTypesCombo, sets the thumbnail views and the shape preview up and shows folder.
void InitLibraryPage(const std::string& folder);
// Shows a folder: LibTreeView lists the folders from the root down to it and its subfolders,
// FileListView its subfolders, FileListBox its files that match FileListMask.
void ShowLibraryFolder(const std::string& folder);
// The folder of an item of LibTreeView or FileListView; "" for no item.
std::string LibraryTreeFolder(int32_t item);
std::string LibraryListFolder(int32_t item);
// FileTypesMask and FileListMask from FileTypeChecked (jpg,jpeg when none is checked, which checks
// it again), FileListBox refilled, then UpdateImageCount.
void SetImageFileTypes();
// Appends the thumbnails of the files to the view, decoded on all cores, in the files' order; answers
// the files that cannot be read (cut off or damaged ones too).
std::vector<std::string> AddThumbnails(TThumbnailView& view, const std::vector<std::string>& files);
// Called once a scan has handed over every picture, with the files that cannot be read.
using TScanDone = std::function<void(const std::vector<std::string>& unreadable)>;
// The same for a folder's worth of pictures. While the event loop runs, the pictures are decoded off
// its thread and join the view a few at a time from its turns, so the window answers meanwhile; bar
// (when given) shows how far it got. Without a running loop it returns with the view filled. A new
// scan of a view replaces the one under way.
void ScanThumbnails(TThumbnailView& view, const std::vector<std::string>& files, TGauge* bar = nullptr,
                    TScanDone done = {});
// The pictures of the page's folder that cannot be read, as the last scan of LibImgFiles found them.
extern std::vector<std::string> UnreadablePictures;
bool ThumbnailScanRunning(const TThumbnailView& view);
// Lets a scan of the view end before the caller reads the view (pumping messages meanwhile).
void FinishThumbnailScan(const TThumbnailView& view);
// Stops every scan; the thumbnails added so far stay.
void StopThumbnailScans();

void ShowSelectedImagesInfo();
// logPictures: also logs "libmaxcount=<n>" and "<index> <width> <height> <file>" per kept picture.
void ShowSelectedImagesInfo(bool logPictures);
void ShowImageListView();
void ShowShellView();
void DeleteSelectedImages();
void UpdateImageCount();
void UpdateResizeLabel();
void ToggleLibraryPanels();

}  // namespace LibraryIO
