/*
 * Reads, checks, writes and shows a tile library: a list file of picture paths in LibPath, a
 * ".dat" file of colour data beside it, and a ".jpg" preview sheet. LibraryInit reads the list,
 * resets every tile array to the new picture count and marks the data missing. LoadLibraryData
 * then parses the .dat against that count, and only when the whole file fits does it move keys,
 * sorted order, luminance index and block colours into the shared arrays. The signature routines
 * average a picture over a GridSize x GridSize grid of 1-based blocks and derive a luminance key
 * from the green means. RebuildLibraryPreview draws the thumbnails and always rewrites the .dat
 * afterwards.
 */
#include "foundation/LibraryIO.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

std::string LibraryName;
std::vector<std::string> LibraryLists(1);
int32_t LibraryListIndex = 0;
int32_t LibraryListCount = 0;

namespace LibraryIO {

int32_t GridSize = 3;

int32_t TileCount = 0;
bool LibraryDataMissing = false;
// The tile arrays are 1-based: index 0 is unused, and ResetLibraryArrays sizes them to the picture
// count + 1.
std::vector<std::string> TileFiles(1);
TTileChannel TileR, TileG, TileB;
std::vector<int32_t> TileKeys(1), TileOrder(1);
std::vector<int32_t> LumIndex(256, 1);
TPictureSize LargestPicture, SmallestPicture;

TCellBlocks CellR, CellG, CellB, CellA;
int32_t CellMeanR = 0, CellMeanG = 0, CellMeanB = 0, CellMeanA = 0;
int32_t CellLum = 0;

std::function<void()> RedrawLibraryViews;

namespace {

using Support::AddLogLine;

const char* const kHeader16 = "Vantrell Library 16";
const char* const kHeader12 = "Vantrell Library 12";
// Day number of 30 December 1899 counted from 1 January of year 1 (that day being 1).
constexpr int32_t kDateDelta = 693594;
constexpr int32_t kMSecsPerDay = 86400000;
// Design width of the library group on which the folder label sits.
constexpr int32_t kOpenLibGroupWidth = 590;
// The samples of one block: at most 9 x 9 for any block size (the step is at least an eighth).
constexpr int32_t kMaxSamples = 128;

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Every S x S loop takes its S from here, which keeps block indices inside the block arrays
// whatever GridSize holds.
int32_t ClampedGridSize() { return std::clamp(GridSize, 1, MaxGridSize); }

// The R, G, B and alpha means of block (i, j) from at most 9 x 9 samples of the block's rectangle;
// pixels right of S x bw and below S x bh never count. Touches no shared state.
void BlockMeans(const TBitmap32& bitmap, int32_t i, int32_t j, int32_t bw, int32_t bh, int32_t sx, int32_t sy,
                float& mr, float& mg, float& mb, float& ma) {
  const int32_t W = bitmap.Width(), H = bitmap.Height();
  double rs[kMaxSamples], gs[kMaxSamples], bs[kMaxSamples], as[kMaxSamples];
  // Block (i, j) is 1-based, starting at x0 = (i-1) x bw; the right and lower bounds are clipped
  // to the picture.
  const int32_t x0 = (i - 1) * bw, y0 = (j - 1) * bh;
  const int32_t x1 = std::min(i * bw, W), y1 = std::min(j * bh, H);
  int32_t n = 0;
  // Sampling stops at the block's size, at the picture's edge and at kMaxSamples. An empty block
  // gives n = 0, and callers reject any mean that is not finite.
  for (int32_t y = 0; y <= bh - 1 && y0 + y < y1; y += sy) {
    const TColor32* row = bitmap.ScanLine(y0 + y);
    for (int32_t x = 0; x <= bw - 1 && x0 + x < x1 && n < kMaxSamples; x += sx) {
      const TColor32 c = row[x0 + x];
      rs[n] = RedComponent(c);
      gs[n] = GreenComponent(c);
      bs[n] = BlueComponent(c);
      as[n] = AlphaComponent(c);
      ++n;
    }
  }
  float means[4];
  Support::MeanValues<4>({rs, gs, bs, as}, n, means);
  mr = means[0];
  mg = means[1];
  mb = means[2];
  ma = means[3];
}

// Block size and sampling steps of a picture for S x S blocks.
void BlockGeometry(const TBitmap32& bitmap, int32_t S, int32_t& bw, int32_t& bh, int32_t& sx, int32_t& sy) {
  // The width less S, divided into S parts: a picture 300 wide with S = 3 gives bw = Round(297 /
  // 3) = 99.
  bw = int32_t(Round(double(bitmap.Width() - S) / S));
  bh = int32_t(Round(double(bitmap.Height() - S) / S));
  // About eight samples per block side: bw 99 gives sx = Round(12.875) = 13, so the samples lie at
  // x offsets 0, 13, ..., 91.
  sx = int32_t(Round(bw / 8.0 + 0.5));
  sy = int32_t(Round(bh / 8.0 + 0.5));
  // A tiny block could round the step to 0, which would never advance the sampling loops.
  if (sx <= 0) sx = 1;
  if (sy <= 0) sy = 1;
}

// Field k (0-based) of a line of fixed-width fields; blanks around the number are allowed.
bool ReadField(const std::string& line, int32_t k, int32_t width, int32_t& value) {
  // Field k starts at k x width: with width 8, field 1 is characters 8..15. Reading fails past the
  // end of the line, on a non-number or on a value outside int32.
  const size_t start = size_t(k) * size_t(width);
  if (start >= line.size()) return false;
  int64_t v = 0;
  if (!TryStrToInt(Trim(line.substr(start, size_t(width))), v)) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

void SetCaption(TLabel* label, const std::string& text) {
  if (label != nullptr) label->SetCaption(text);
}

void SetPanel(int32_t panel, const std::string& text) {
  if (Form1 != nullptr && Form1->StatusBar != nullptr) Form1->StatusBar->SetPanelText(panel, text);
}

void ShowMissingPictures() {
  MessageDlg(Interactive(178) + "\r" + Interactive(179) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

// The folder of a tile picture without anything after a last dot in the folder's own name.
std::string TileFolderText(const std::string& file) {
  std::string folder = ExcludeTrailingPathDelimiter(ExtractFileDir(file));
  const size_t slash = folder.find_last_of('/');
  const size_t dot = folder.find_last_of('.');
  // Only a dot inside the last folder name is cut, because the dot must lie after the last slash:
  // "/pics/set.old" becomes "/pics/set", and "/a.b/pics" stays as it is.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) folder.erase(dot);
  return folder;
}

std::string ListFileDate(const std::string& listFile) {
  return FormatDateTime("dd-mmm-yyyy, hh:mm", DateTimeFromTimeT(FileAge(listFile)));
}

}  // namespace

// Sizes every tile array to tiles + 1 zeros and points every luminance level at position 1, so
// nothing of an earlier library stays.
void ResetLibraryArrays(int32_t tiles) {
  LibraryDataMissing = false;
  TileCount = tiles;
  TileFiles.assign(size_t(tiles + 1), std::string());
  TileKeys.assign(size_t(tiles + 1), 0);
  TileOrder.assign(size_t(tiles + 1), 0);
  TileR.Reset(tiles);
  TileG.Reset(tiles);
  TileB.Reset(tiles);
  LumIndex.assign(256, 1);
}

bool ParseLibraryData(const TStringList& lines, int32_t tiles, TLibraryData& data, std::string& reason) {
  const std::string first = lines.Count() > 0 ? Trim(lines[0]) : std::string();
  const bool h16 = first == kHeader16, h12 = first == kHeader12, none = !h16 && !h12;
  const int32_t width = none ? 5 : 8;
  const int32_t firstTile = h16 ? 6 : h12 ? 1 : 0;
  AddLogLine(Format("b8=%s b12=%s b16=%s n=%d idx=%d", BoolText(none), BoolText(h12), BoolText(h16), int(width),
                    int(firstTile)));

  const int32_t S = ClampedGridSize();
  // Header lines + one row per tile + 256 level rows + S x S block rows per tile: the 16 header
  // with 10 tiles and S = 3 needs 6 + 10 + 256 + 90 = 362 lines.
  const int64_t needed = int64_t(firstTile) + tiles + 256 + int64_t(tiles) * S * S;
  if (lines.Count() < needed) {
    reason = Format("%d lines where %lld are needed", lines.Count(), static_cast<long long>(needed));
    return false;
  }
  // Non-blank lines past the needed count would mean the data describes more pictures than the
  // list holds.
  for (int64_t n = needed; n < lines.Count(); ++n) {
    if (!Trim(lines[int(n)]).empty()) {
      reason = Format("more rows than the %d pictures of the list", int(tiles));
      return false;
    }
  }
  // Takes the 0-based line index and reports the 1-based line number.
  auto bad = [&reason](int64_t lineIndex) {
    reason = Format("line %lld is damaged", static_cast<long long>(lineIndex + 1));
    return false;
  };

  if (h16) {
    int32_t count = 0;
    if (!ReadField(lines[1], 0, 8, count)) return bad(1);
    if (count != tiles) {
      reason = Format("it describes %d pictures, the list holds %d", int(count), int(tiles));
      return false;
    }
    if (!ReadField(lines[2], 0, 8, data.largest.Width) || !ReadField(lines[2], 1, 8, data.largest.Height))
      return bad(2);
    if (!ReadField(lines[3], 0, 8, data.smallest.Width) || !ReadField(lines[3], 1, 8, data.smallest.Height))
      return bad(3);
    if (data.largest.Width < 0 || data.largest.Height < 0) return bad(2);
    if (data.smallest.Width < 0 || data.smallest.Height < 0) return bad(3);
    data.hasSizes = true;
    int32_t day = 0, ms = 0;
    if (ReadField(lines[5], 0, 8, day) && ReadField(lines[5], 1, 8, ms) && day > 0 && ms >= 0 && ms < kMSecsPerDay) {
      data.hasStamp = true;
      data.stamp = double(day - kDateDelta) + double(ms) / kMSecsPerDay;
    }
  }

  data.keys.assign(size_t(tiles + 1), 0);
  data.order.assign(size_t(tiles + 1), 0);
  int64_t n = firstTile;
  // The sorted order names every picture exactly once, by rising key: anything else would match
  // cells against colours that belong to other pictures.
  std::vector<char> listed(size_t(tiles + 1), 0);
  for (int32_t p = 1; p <= tiles; ++p, ++n) {
    if (!ReadField(lines[int(n)], 0, width, data.keys[size_t(p)]) ||
        !ReadField(lines[int(n)], 1, width, data.order[size_t(p)]))
      return bad(n);
    const int32_t t = data.order[size_t(p)];
    if (t < 1 || t > tiles) {
      reason = Format("line %lld names picture %d of %d", static_cast<long long>(n + 1), int(t), int(tiles));
      return false;
    }
    if (listed[size_t(t)]) {
      reason = Format("line %lld names picture %d a second time", static_cast<long long>(n + 1), int(t));
      return false;
    }
    listed[size_t(t)] = 1;
    // The engines index their 256-level tables with key / 100.
    if (data.keys[size_t(p)] < 0 || data.keys[size_t(p)] > MaxLuminanceKey) {
      reason = Format("line %lld holds the key %d, outside 0..%d", static_cast<long long>(n + 1),
                      int(data.keys[size_t(p)]), int(MaxLuminanceKey));
      return false;
    }
    if (p > 1 && data.keys[size_t(p)] < data.keys[size_t(p - 1)]) {
      reason = Format("line %lld is out of order", static_cast<long long>(n + 1));
      return false;
    }
  }
  data.lum.assign(256, 1);
  // At least 1, so that the all-1 level index of an empty library still passes.
  const int32_t maxPosition = std::max(tiles, 1);
  for (int32_t level = 0; level < 256; ++level, ++n) {
    int32_t v = 0;
    if (!ReadField(lines[int(n)], 0, width, v)) return bad(n);
    // Each level names a sorted position 1..tiles, the first tile in or above that level.
    if (v < 1 || v > maxPosition) {
      reason = Format("line %lld points at position %d of %d", static_cast<long long>(n + 1), int(v), int(tiles));
      return false;
    }
    data.lum[size_t(level)] = v;
  }
  data.r.Reset(tiles);
  data.g.Reset(tiles);
  data.b.Reset(tiles);
  for (int32_t t = 1; t <= tiles; ++t) {
    for (int32_t i = 1; i <= S; ++i) {
      for (int32_t j = 1; j <= S; ++j, ++n) {
        const std::string& line = lines[int(n)];
        if (!ReadField(line, 0, 5, data.r[t][i][j]) || !ReadField(line, 1, 5, data.g[t][i][j]) ||
            !ReadField(line, 2, 5, data.b[t][i][j]))
          return bad(n);
        // Block colours must lie within 0..255 like pixel components.
        for (const auto v : {data.r[t][i][j], data.g[t][i][j], data.b[t][i][j]})
          if (v < 0 || v > 255) return bad(n);
      }
    }
  }
  return true;
}

void ShowPreviewSheet(TBitmap32 sheet) {
  if (Form1 == nullptr || Form1->LibPreview == nullptr) return;
  Form1->LibPreview->Picture = std::move(sheet);
  Form1->LibPreview->Update();
}

namespace {

void LoadPreviewPicture(const std::string& file) {
  TBitmap32 sheet;
  if (Support::LoadPictureAnySize(file, sheet)) ShowPreviewSheet(std::move(sheet));
}

}  // namespace

// ---- Signatures ----

bool AnalyseBitmapBlocks(const TBitmap32& bitmap, int32_t index, int32_t mode) {
  // Mode 0 writes the signature of tile index into the shared tile arrays and needs the index
  // inside every one of them. Any other mode describes a cell into the Cell globals instead.
  const int32_t S = ClampedGridSize();
  if (mode == 0 && (index < 1 || index > TileR.Tiles() || index > TileG.Tiles() || index > TileB.Tiles() ||
                    size_t(index) >= TileKeys.size()))
    return false;
  // Zeroed first, so a failed cell description leaves zeros rather than the previous cell's means.
  CellMeanR = CellMeanG = CellMeanB = CellMeanA = CellLum = 0;
  try {
    if (mode != 0) {
      TCellDescription cell;
      if (!DescribeCellBlocks(bitmap, cell)) return false;
      CellR = cell.R;
      CellG = cell.G;
      CellB = cell.B;
      CellA = cell.A;
      CellMeanR = cell.MeanR;
      CellMeanG = cell.MeanG;
      CellMeanB = cell.MeanB;
      CellMeanA = cell.MeanA;
      CellLum = CellMeanG;
      return true;
    }
    int32_t bw = 0, bh = 0, sx = 1, sy = 1;
    BlockGeometry(bitmap, S, bw, bh, sx, sy);
    int64_t keySum = 0;
    for (int32_t i = 1; i <= S; ++i) {
      for (int32_t j = 1; j <= S; ++j) {
        float mr = 0, mg = 0, mb = 0, ma = 0;
        BlockMeans(bitmap, i, j, bw, bh, sx, sy, mr, mg, mb, ma);
        if (!std::isfinite(mr) || !std::isfinite(mg) || !std::isfinite(mb) || !std::isfinite(ma)) return false;
        TileR[index][i][j] = int32_t(Round(mr));
        TileG[index][i][j] = int32_t(Round(mg));
        TileB[index][i][j] = int32_t(Round(mb));
        // Each block adds 100 x its green mean. After division by S x S, all greens of 120.4 with
        // S = 3 give key 12040, which is luminance level 120.
        keySum += Round(double(mg) * 100.0);
      }
    }
    TileKeys[size_t(index)] = int32_t(Round(keySum / (double(S) * S)));
  } catch (const std::exception& e) {
    AddLogLine(Format("AnalyseBitmapBlocks: %s", e.what()));
    return false;
  }
  return true;
}

bool DescribeCellBlocks(const TBitmap32& bitmap, TCellDescription& cell) {
  const int32_t S = ClampedGridSize();
  int32_t bw = 0, bh = 0, sx = 1, sy = 1;
  BlockGeometry(bitmap, S, bw, bh, sx, sy);
  cell = TCellDescription{};
  int64_t sumR = 0, sumG = 0, sumB = 0, sumA = 0;
  for (int32_t i = 1; i <= S; ++i) {
    for (int32_t j = 1; j <= S; ++j) {
      float mr = 0, mg = 0, mb = 0, ma = 0;
      BlockMeans(bitmap, i, j, bw, bh, sx, sy, mr, mg, mb, ma);
      if (!std::isfinite(mr) || !std::isfinite(mg) || !std::isfinite(mb) || !std::isfinite(ma)) return false;
      // The rounded value is stored and then added to the sum, so the means are means of the
      // stored block values.
      sumR += cell.R[i][j] = int32_t(Round(mr));
      sumG += cell.G[i][j] = int32_t(Round(mg));
      sumB += cell.B[i][j] = int32_t(Round(mb));
      sumA += cell.A[i][j] = int32_t(Round(ma));
    }
  }
  const double blocks = double(S) * S;
  cell.MeanR = int32_t(Round(sumR / blocks));
  cell.MeanG = int32_t(Round(sumG / blocks));
  cell.MeanB = int32_t(Round(sumB / blocks));
  cell.MeanA = int32_t(Round(sumA / blocks));
  return true;
}

bool ComputeTileSignature(const TBitmap32& bitmap, TTileSignature& signature) {
  const int32_t S = ClampedGridSize();
  int32_t bw = 0, bh = 0, sx = 1, sy = 1;
  BlockGeometry(bitmap, S, bw, bh, sx, sy);
  signature = TTileSignature();
  int64_t keySum = 0;
  for (int32_t i = 1; i <= S; ++i) {
    for (int32_t j = 1; j <= S; ++j) {
      float mr = 0, mg = 0, mb = 0, ma = 0;
      BlockMeans(bitmap, i, j, bw, bh, sx, sy, mr, mg, mb, ma);
      if (!std::isfinite(mr) || !std::isfinite(mg) || !std::isfinite(mb) || !std::isfinite(ma)) return false;
      // Flat index with rows MaxGridSize apart, starting at 1: block (2, 1) lands at MaxGridSize +
      // 1.
      const int32_t k = (i - 1) * MaxGridSize + j;
      signature.R[k] = int32_t(Round(mr));
      signature.G[k] = int32_t(Round(mg));
      signature.B[k] = int32_t(Round(mb));
      keySum += Round(double(mg) * 100.0);
    }
  }
  signature.Key = int32_t(Round(keySum / (double(S) * S)));
  return true;
}

bool StoreTileSignature(int32_t index, const TTileSignature& signature) {
  if (index < 1 || index > TileR.Tiles() || index > TileG.Tiles() || index > TileB.Tiles() ||
      size_t(index) >= TileKeys.size())
    return false;
  // Copies the full flat block arrays into the tile's storage and sets the key, with the same
  // index checks as mode 0 above.
  std::copy_n(signature.R, BlockStride, TileR.Tile(index));
  std::copy_n(signature.G, BlockStride, TileG.Tile(index));
  std::copy_n(signature.B, BlockStride, TileB.Tile(index));
  TileKeys[size_t(index)] = signature.Key;
  CellMeanR = CellMeanG = CellMeanB = CellMeanA = CellLum = 0;
  return true;
}

// Key / 100 rounded: 12040 gives 120.4, which becomes level 120.
int32_t LuminanceLevel(int32_t key) { return int32_t(Round(key / 100.0)); }

void SortTilesByLuminance() {
  const int32_t n = std::min(TileCount, int32_t(TileKeys.size()) - 1);
  TileOrder.assign(TileKeys.size(), 0);
  for (int32_t t = 1; t <= n; ++t) TileOrder[size_t(t)] = t;
  // Keys and tile numbers are passed together, so TileOrder[p] stays with the key at position p.
  // BuildLumIndex then reads TileKeys by position.
  if (n >= 1) Support::ShellSortPaired(TileKeys.data(), TileOrder.data(), n);
  BuildLumIndex(n);
}

// LumIndex[level] becomes the first sorted position whose key falls in that level, with 1 standing
// for "no tile yet". Level 255 is preset to brightEnd.
void BuildLumIndex(int32_t count, int32_t brightEnd) {
  LumIndex.assign(256, 1);
  LumIndex[255] = brightEnd;
  count = std::min(count, int32_t(TileKeys.size()) - 1);
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t level = std::clamp(LuminanceLevel(TileKeys[size_t(p)]), 0, 255);
    // Positions are taken in rising order, so the lowest one in a level wins; one at position 1
    // leaves the entry 1, which is then filled as empty below.
    if (LumIndex[size_t(level)] == 1) LumIndex[size_t(level)] = p;
  }
  // Levels without tiles take the middle between the level below (perhaps filled a step before)
  // and the next level that has tiles; above the brightest tiles that falls off towards 1.
  for (int32_t level = 2; level <= 255; ++level) {
    if (LumIndex[size_t(level)] != 1) continue;
    int32_t upper = 1;
    for (int32_t m = level + 1; m <= 255; ++m) {
      if (LumIndex[size_t(m)] != 1) {
        upper = LumIndex[size_t(m)];
        break;
      }
    }
    // Level 10 empty, level 9 at 4 and the next filled level at 8 gives Round(6) = 6. Levels 0 and
    // 1 are never filled this way.
    LumIndex[size_t(level)] = int32_t(Round((LumIndex[size_t(level - 1)] + upper) / 2.0));
  }
}

// ---- Library files ----

std::string UnusableLibraryText() {
  return "The library \"" + ChangeFileExt(LibraryName, "") + "\" cannot be used: its colour data is missing or " +
         "does not fit its pictures." + "   \r" + "Please repair the library or make it again." + "   ";
}

namespace {

// Until the colour data is read, the page tells what to do instead of the folder of another library.
void MarkDataMissing() {
  LibraryDataMissing = true;
  if (Form1 == nullptr) return;
  SetCaption(Form1->Label41, IntToStr(TileCount));
  SetCaption(Form1->Label24, "No colour data: please repair the library or make it again.");
}

}  // namespace

void ShowLibraryStatus() {
  SetPanel(4, std::string(" ").append(Interface(157)).append(": ").append(ChangeFileExt(LibraryName, "")));
}

// Returns false when the list cannot be read, or, with verification on, when a listed picture is
// missing; those pictures are then dropped and the user is warned. In every case the data stays
// marked missing until LoadLibraryData succeeds.
bool LibraryInit() {
  const std::string name = ChangeFileExt(LibraryName, "");
  ShowLibraryStatus();
  const std::string listFile = LibPath + "/" + LibraryName;
  TStringList list;
  if (LibraryName.empty() || !list.LoadFromFile(listFile)) {
    ResetLibraryArrays(0);
    MarkDataMissing();
    AddLogLine(Format("libraryinit: %s cannot be read", listFile.c_str()));
    return false;
  }
  const int32_t lines = list.Count();
  std::vector<std::string> kept;
  kept.reserve(size_t(lines));
  bool valid = true;
  if (Form1 != nullptr && Form1->CBVerifyLib != nullptr && Form1->CBVerifyLib->Checked()) {
    for (const std::string& file : list.Lines) {
      if (FileExists(file))
        kept.push_back(file);
      else
        valid = false;
    }
    if (!valid) ShowMissingPictures();
  } else {
    kept = list.Lines;
  }
  // Every array starts empty, so nothing of the previous library survives into this one.
  ResetLibraryArrays(int32_t(kept.size()));
  // TileFiles is 1-based, so list line k goes to TileFiles[k + 1].
  for (size_t k = 0; k < kept.size(); ++k) TileFiles[k + 1] = kept[k];
  MarkDataMissing();
  AddLogLine(Format("libraryinit: %s %d/%d valid: %s", LibraryName.c_str(), int(lines), int(TileCount),
                    BoolText(valid)));
  return valid;
}

bool LoadLibraryData() {
  const std::string name = ChangeFileExt(LibraryName, "");
  const std::string datFile = LibPath + "/" + name + ".dat";
  const std::string listFile = LibPath + "/" + LibraryName;
  const std::string sheetFile = LibPath + "/" + name + ".jpg";
  // No .dat gives false without a message; only data that fails the checks is reported to the
  // user.
  if (LibraryName.empty() || !FileExists(datFile)) return false;

  TLibraryData data;
  std::string reason;
  TStringList lines;
  bool fits = lines.LoadFromFile(datFile);
  if (!fits) reason = "it cannot be read";
  try {
    // The data is checked against TileCount, so LibraryInit must have read this library's list
    // first.
    if (fits) fits = ParseLibraryData(lines, TileCount, data, reason);
  } catch (const std::exception& e) {
    fits = false;
    reason = e.what();
  }
  if (!fits) {
    // Reading shifted rows would give every tile another picture's colours, and the preview rebuild
    // would then write them back: refuse the file as it is.
    AddLogLine(Format("loadlibrarydata: %s refused: %s", datFile.c_str(), reason.c_str()));
    MessageDlg("The colour data of the library \"" + name + "\" does not fit its picture list (" + reason +
                   ")." + "   \r" + "Please repair the library or select another one." + "   ",
               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }

  if (Form1 != nullptr) {
    SetCaption(Form1->Label41, IntToStr(TileCount));
    // An empty library has no first picture whose folder could be shown.
    const std::string folder = TileCount >= 1 ? TileFolderText(TileFiles[1]) : std::string();
    SetCaption(Form1->Label24, Support::FitPathToLabel(Interface(229) + ": " + folder, Form1->Label24,
                                                       Support::ScaleForDPI(kOpenLibGroupWidth)));
    SetCaption(Form1->Label45, ListFileDate(listFile));
    if (data.hasSizes) {
      SetCaption(Form1->LibMinLbl2, Format("%d x %d", int(data.smallest.Width), int(data.smallest.Height)));
      SetCaption(Form1->LibMaxLbl2, Format("%d x %d", int(data.largest.Width), int(data.largest.Height)));
      if (data.hasStamp) SetCaption(Form1->Label45, FormatDateTime("dd-mmm-yyyy, hh:mm", data.stamp));
    } else {
      SetCaption(Form1->LibMinLbl2, "--");
      SetCaption(Form1->LibMaxLbl2, "--");
    }
  }

  // The shared arrays change only here, after every check has passed; a refused file leaves the
  // arrays LibraryInit reset.
  TileKeys = std::move(data.keys);
  TileOrder = std::move(data.order);
  LumIndex = std::move(data.lum);
  TileR = std::move(data.r);
  TileG = std::move(data.g);
  TileB = std::move(data.b);
  LibraryDataMissing = false;

  if (RedrawLibraryViews) RedrawLibraryViews();

  // An existing sheet is shown as it is; otherwise it is rebuilt and shown only when the rebuild
  // saved it.
  if (FileExists(sheetFile)) {
    LoadPreviewPicture(sheetFile);
  } else if (RebuildLibraryPreview(listFile)) {
    LoadPreviewPicture(sheetFile);
  }
  return true;
}

// Shows a list entry's facts without loading it: the number of non-blank lines and the folder of
// the first of them. A .dat with the 16 header replaces the count and adds the picture sizes and
// the date; the loaded arrays are left untouched.
void ShowLibraryDetails(const std::string& entry) {
  if (Form1 == nullptr || entry.empty()) return;
  const std::string name = ChangeFileExt(entry, "");
  const std::string listFile = LibPath + "/" + entry;
  TStringList list;
  list.LoadFromFile(listFile);
  int32_t count = 0;
  std::string first;
  for (const std::string& line : list.Lines)
    if (!Trim(line).empty() && count++ == 0) first = line;
  TStringList head;
  TLibraryData facts;
  if (head.LoadFromFile(LibPath + "/" + name + ".dat") && head.Count() >= 6 && Trim(head[0]) == kHeader16) {
    int32_t tiles = 0, day = 0, ms = 0;
    if (ReadField(head[1], 0, 8, tiles)) count = tiles;
    facts.hasSizes = ReadField(head[2], 0, 8, facts.largest.Width) && ReadField(head[2], 1, 8, facts.largest.Height) &&
                     ReadField(head[3], 0, 8, facts.smallest.Width) && ReadField(head[3], 1, 8, facts.smallest.Height);
    if (ReadField(head[5], 0, 8, day) && ReadField(head[5], 1, 8, ms) && day > 0 && ms >= 0 && ms < kMSecsPerDay) {
      facts.hasStamp = true;
      facts.stamp = double(day - kDateDelta) + double(ms) / kMSecsPerDay;
    }
  }
  SetCaption(Form1->Label41, IntToStr(count));
  SetCaption(Form1->Label24, Support::FitPathToLabel(Interface(229) + ": " + (count >= 1 ? TileFolderText(first) : ""),
                                                     Form1->Label24, Support::ScaleForDPI(kOpenLibGroupWidth)));
  SetCaption(Form1->Label45, facts.hasStamp ? FormatDateTime("dd-mmm-yyyy, hh:mm", facts.stamp) : ListFileDate(listFile));
  SetCaption(Form1->LibMinLbl2,
             facts.hasSizes ? Format("%d x %d", int(facts.smallest.Width), int(facts.smallest.Height)) : "--");
  SetCaption(Form1->LibMaxLbl2,
             facts.hasSizes ? Format("%d x %d", int(facts.largest.Width), int(facts.largest.Height)) : "--");
}

bool WriteLibraryData(const std::string& name) {
  const int32_t S = ClampedGridSize();
  // Writes only the positions that every array holds, whatever TileCount says.
  const int32_t n = std::min({TileCount, int32_t(TileKeys.size()) - 1, int32_t(TileOrder.size()) - 1});
  TStringList out;
  out.Add(kHeader16);
  out.Add(Format("%8d", int(TileCount)));
  out.Add(Format("%8d%8d", int(LargestPicture.Width), int(LargestPicture.Height)));
  out.Add(Format("%8d%8d", int(SmallestPicture.Width), int(SmallestPicture.Height)));
  const int32_t draw1 = Random(255);
  const int32_t draw2 = Random(255);
  out.Add(Format("%8d%8d", int(draw1), int(draw2)));
  // The inverse of the stamp reading in ParseLibraryData: Now 1.5 gives stamp 129600000, written
  // as day 1 + 693594 = 693595 and ms 43200000.
  const int64_t stamp = Round(Now() * kMSecsPerDay);
  out.Add(Format("%8d%8d", int(stamp / kMSecsPerDay + kDateDelta), int(stamp % kMSecsPerDay)));
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t key = TileKeys[size_t(p)], tile = TileOrder[size_t(p)];
    // Only the first two fields, key and tile, are read back by ParseLibraryData.
    out.Add(Format("%8d%8d%8d", int(key), int(tile), int(Round(key / 10.0 + tile))));
  }
  for (int32_t level = 0; level < 256; ++level)
    out.Add(Format("%8d", int(size_t(level) < LumIndex.size() ? LumIndex[size_t(level)] : 1)));
  const int32_t tiles = std::min({n, TileR.Tiles(), TileG.Tiles(), TileB.Tiles()});
  for (int32_t t = 1; t <= tiles; ++t) {
    for (int32_t i = 1; i <= S; ++i) {
      for (int32_t j = 1; j <= S; ++j) {
        const int32_t r = TileR[t][i][j], g = TileG[t][i][j], b = TileB[t][i][j];
        // Five 5-wide fields; ParseLibraryData reads back the first three (R, G, B).
        out.Add(Format("%5d%5d%5d%5d%5d", int(r), int(g), int(b), int(Round((r + g) / 2.0)),
                       int(Round((r + g + b) / 3.0))));
      }
    }
  }
  const std::string file = LibPath + "/" + name + ".dat";
  if (!out.SaveToFile(file)) {
    AddLogLine(Format("writelibrarydata: %s cannot be written", file.c_str()));
    return false;
  }
  return true;
}

TPreviewLayout PreviewLayout(int32_t n) {
  TPreviewLayout layout;
  if (n < 1) return layout;
  // Rows come from Round(sqrt(3n / 4)), columns from n / rows, and the thumbnails share a 480 x
  // 360 sheet: n = 12 gives 3 rows and 4 columns of 120 x 120.
  layout.Rows = std::max<int32_t>(1, int32_t(Round(std::sqrt(3.0 * n / 4.0))));
  layout.Columns = n / layout.Rows;
  layout.ThumbWidth = int32_t(Round(480.0 / layout.Columns));
  layout.ThumbHeight = int32_t(Round(360.0 / layout.Rows));
  return layout;
}

bool RebuildLibraryPreview(const std::string& listFile) {
  const int32_t n = std::min(TileCount, int32_t(TileFiles.size()) - 1);
  const std::string name = ChangeFileExt(ExtractFileName(listFile), "");
  if (n < 1) {
    AddLogLine(Format("%s %d: no pictures for a preview", listFile.c_str(), int(n)));
    return false;
  }
  const TPreviewLayout layout = PreviewLayout(n);
  AddLogLine(Format("%s %d %d %d %d %d", listFile.c_str(), int(n), int(layout.Rows), int(layout.Columns),
                    int(layout.ThumbWidth), int(layout.ThumbHeight)));
  SetPanel(1, Interactive(181));
  // Lets the status panel show its text before the long loop starts.
  ProcessMessages();
  TGauge* bar = Form1 != nullptr ? Form1->LibBar : nullptr;

  bool saved = false, missing = false, failed = false;
  try {
    TBitmap32 sheet(layout.Columns * layout.ThumbWidth, layout.Rows * layout.ThumbHeight, clWhite32);
    if (bar != nullptr) {
      bar->SetMaxValue(n);
      bar->SetVisible(true);
    }
    // The high start lets the first picture read set SmallestPicture; both sizes go into the .dat
    // header written afterwards.
    int64_t largestArea = 0, smallestArea = 100000000;
    for (int32_t k = 1; k <= n; ++k) {
      ProcessMessages();
      const std::string& file = TileFiles[size_t(k)];
      if (!FileExists(file)) {
        missing = true;  // its place stays white
        continue;
      }
      TBitmap32 picture;
      // An unreadable picture ends the loop through the catch below, so the sheet is not saved,
      // though the .dat is still written.
      if (!Support::LoadPictureAnySize(file, picture)) throw std::runtime_error("cannot read " + file);
      const int64_t area = int64_t(picture.Width()) * picture.Height();
      if (area > largestArea) {
        largestArea = area;
        LargestPicture = {picture.Width(), picture.Height()};
      }
      if (area < smallestArea) {
        smallestArea = area;
        SmallestPicture = {picture.Width(), picture.Height()};
      }
      Support::StretchBitmap32(picture, layout.ThumbWidth, layout.ThumbHeight);
      // Thumbnails fill column by column: with 3 rows, picture 5 lands in column 1, row 1.
      const int32_t column = (k - 1) / layout.Rows, row = (k - 1) % layout.Rows;
      picture.DrawTo(sheet, column * layout.ThumbWidth, row * layout.ThumbHeight, TDrawMode::dmBlend);
      if (bar != nullptr) bar->SetProgress(k);
    }
    saved = Pictures::SavePicture(sheet, LibPath + "/" + name + ".jpg", TPictureFormat::Jpeg, 80);
    if (!saved) failed = true;
  } catch (const std::exception& e) {
    AddLogLine(Format("rebuildlibrarypreview: %s", e.what()));
    failed = true;
  }
  // The .dat is rewritten after every attempt, failed or not, with the picture sizes found so far.
  WriteLibraryData(name);
  SetPanel(1, Interface(154));
  if (Form1 != nullptr) {
    SetCaption(Form1->LibMinLbl2, Format("%d x %d", int(SmallestPicture.Width), int(SmallestPicture.Height)));
    SetCaption(Form1->LibMaxLbl2, Format("%d x %d", int(LargestPicture.Width), int(LargestPicture.Height)));
  }
  if (bar != nullptr) bar->SetVisible(false);
  if (failed) return false;
  // The missing-picture warning comes only when nothing failed; the result is whether the sheet
  // was saved.
  if (missing) ShowMissingPictures();
  return saved;
}

}  // namespace LibraryIO
