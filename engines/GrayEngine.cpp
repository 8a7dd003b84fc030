#include "engines/GrayEngine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/Reports.h"
#include "engines/SuperPlacements.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace GrayEngine {

std::array<int32_t, 256> SourceHist{}, TileHist{}, LevelQuota{};
int32_t MaxQuota = 0;
float MaxSourceShare = 0, MaxTileShare = 0;
std::vector<int32_t> CellGrayLevels, CellTiles, CellNumbers;

void ResetState() {
  SourceHist.fill(0);
  TileHist.fill(0);
  LevelQuota.fill(0);
  MaxQuota = 0;
  MaxSourceShare = MaxTileShare = 0;
  CellGrayLevels.clear();
  CellTiles.clear();
  CellNumbers.clear();
}

namespace {

using Support::AddLogLine;

// Whether the run flag was set when the run began: only then does Cancel stop the whole pass.
bool FlagAtStart = false;

// Level of the tile at sorted library position j, within the 256 levels the tables hold whatever
// key a library in memory carries.
int32_t SortedLevel(int32_t j) {
  return std::clamp(LibraryIO::LuminanceLevel(LibraryIO::TileKeys[size_t(j)]), 0, 255);
}

// The largest sum of four adjacent levels (groups 0-3, 4-7, ..., 252-255).
int32_t LargestGroup(const std::array<int32_t, 256>& hist) {
  int32_t largest = 0;
  for (int32_t g = 0; g < 64; ++g)
    largest = std::max(largest, hist[size_t(4 * g)] + hist[size_t(4 * g + 1)] + hist[size_t(4 * g + 2)] +
                                    hist[size_t(4 * g + 3)]);
  return largest;
}

// Cell n's column and row (0-based) on the grid.
void CellPlace(int32_t n, int32_t& column, int32_t& row) { Support::IndexToCell(n, YCells, column, row); }

void ShowWarning(int32_t first, int32_t second) {
  MessageDlg(Interactive(first) + "   " + "\r" + Interactive(second) + "   ", TMsgDlgType::mtWarning,
             {TMsgDlgBtn::mbOK});
}

}  // namespace

// ---- Gray source and histograms ----

void BuildGraySource(TBitmap32& gray) {
  // Each cell takes one source pixel; the correction and the gray conversion work at that size.
  gray = WorkBitmap;
  Support::StretchBitmap32(gray, XCells, YCells);
  Functions::AdjustBrightnessContrastSaturation(gray);  // nothing while all three bars are at 0
  const int32_t w = gray.Width(), h = gray.Height();
  for (int32_t y = 0; y < h; ++y) {
    TColor32* p = gray.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = ColorMath::Intensity(p[x]);
      p[x] = Color32(v, v, v, AlphaComponent(p[x]));
    }
  }

  const int32_t cells = XCells * YCells;
  CellGrayLevels.assign(size_t(std::max(cells, 0)) + 1, -1);
  size_t entry = 1;
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* p = gray.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, ++entry)
      CellGrayLevels[entry] = AlphaComponent(p[x]) == 0 ? -1 : int32_t(GreenComponent(p[x]));
  }

  SourceHist.fill(0);
  TileHist.fill(0);
  for (size_t n = 1; n < CellGrayLevels.size(); ++n)
    if (CellGrayLevels[n] >= 0) ++SourceHist[size_t(CellGrayLevels[n])];
  const int32_t tiles = LibraryIO::TileCount;
  for (int32_t j = 1; j <= tiles; ++j) ++TileHist[size_t(SortedLevel(j))];

  MaxSourceShare = cells > 0 ? float(double(LargestGroup(SourceHist)) / cells) : 0.0f;
  MaxTileShare = tiles > 0 ? float(double(LargestGroup(TileHist)) / tiles) : 0.0f;
}

// ---- Quotas and the histogram match ----

TLevelMap BuildLevelQuotas() {
  int64_t cells = 0, tiles = 0;
  for (int32_t L = 0; L < 256; ++L) {
    cells += SourceHist[size_t(L)];
    tiles += TileHist[size_t(L)];
  }
  MaxQuota = 2;
  int64_t sum = 0;
  for (int32_t L = 0; L < 256; ++L) {
    const int64_t units = tiles > 0 ? Round(double(int64_t(TileHist[size_t(L)]) * cells) / double(tiles)) : 0;
    LevelQuota[size_t(L)] = int32_t(units);
    sum += units;
    MaxQuota = std::max({MaxQuota, LevelQuota[size_t(L)], SourceHist[size_t(L)]});
  }

  // The rounding leaves the quota short by at most half a unit per level. The units that are missing
  // go to randomly drawn levels below 255 that already hold two or more. Without such a level (a
  // library spread thinly over many levels, or a few cells) the draw would never end: each missing
  // unit then goes to the level of a randomly drawn tile, so the quota still follows the library.
  bool anyHolds = false;
  for (int32_t L = 0; L < 255; ++L) anyHolds = anyHolds || LevelQuota[size_t(L)] >= 2;
  while (sum < cells) {
    if (anyHolds) {
      const int32_t L = Random(255);
      if (LevelQuota[size_t(L)] < 2) continue;
      ++LevelQuota[size_t(L)];
    } else {
      ++LevelQuota[size_t(SortedLevel(Random(int32_t(tiles)) + 1))];
    }
    ++sum;
  }

  // Wide enough for every unit, also those the top-up added beyond MaxQuota.
  TLevelMap map;
  map.Width = MaxQuota + 11;
  for (int32_t L = 0; L < 256; ++L) map.Width = std::max(map.Width, LevelQuota[size_t(L)]);
  map.Levels.assign(size_t(map.Width) * 256, TLevelMap::Empty);
  for (int32_t L = 0; L < 256; ++L)
    std::fill_n(map.Levels.begin() + ptrdiff_t(L) * map.Width, LevelQuota[size_t(L)], int16_t(L));
  return map;
}

void MatchLevelHistogram(TLevelMap& map) {
  const int32_t w = map.Width;
  TLevelMap slots;
  slots.Width = w;
  slots.Levels.assign(size_t(w) * 256, TLevelMap::Empty);

  // The quota's units, darkest first, go to the cells' slots, darkest first; slots left without a
  // unit keep their own level, units without a slot are dropped.
  size_t ux = 0, uy = 0;  // the next unit of the quota map
  auto nextUnit = [&map, w, &ux, &uy](int16_t& level) {
    for (; uy < 256; ++uy, ux = 0) {
      const int16_t* row = map.Levels.data() + uy * size_t(w);
      for (; ux < size_t(w); ++ux)
        if (row[ux] != TLevelMap::Empty) {
          level = row[ux++];
          return true;
        }
    }
    return false;
  };
  bool unitsLeft = true;
  for (int32_t y = 0; y < 256; ++y) {
    int16_t* row = slots.Levels.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < SourceHist[size_t(y)] && x < w; ++x) {
      int16_t level = int16_t(y);
      if (unitsLeft) unitsLeft = nextUnit(level);
      row[x] = unitsLeft ? level : int16_t(y);
    }
  }

  // The jitter moves units up or down by a few levels, so that a level's cells do not all turn out
  // alike. Every entry draws its offset, whether it is swapped or not. With DistBar 1 the range is
  // empty and nothing is swapped.
  TMainFormBase* f = Form1;
  const int32_t variety = f->DistBar->Position();
  if (MaxSourceShare < 0.1f && MaxTileShare < 0.1f) {
    const int32_t range = 2 * variety - 4;
    for (int32_t y = 0; y < 256; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t sign = Support::RandomSign();
        const int32_t d = sign * (Random(range) + 1);
        if (variety < 2 || y + d < 0 || y + d > 255) continue;
        int16_t& a = slots.At(x, y);
        int16_t& b = slots.At(x, y + d);
        if (a != TLevelMap::Empty && b != TLevelMap::Empty) std::swap(a, b);
      }
    }
  }

  LevelQuota = SourceHist;
  map = std::move(slots);
}

void MapTargetLevels(const TBitmap32& gray, const TLevelMap& slots, TBitmap32& target) {
  target = gray;
  for (int32_t x = 0; x < gray.Width(); ++x) {
    for (int32_t y = 0; y < gray.Height(); ++y) {
      const TColor32 p = gray.Pixel(x, y);
      if (AlphaComponent(p) == 0) continue;
      const int32_t L = GreenComponent(p);
      const int32_t k = LevelQuota[size_t(L)];
      int32_t level = L;
      if (k > 0 && k - 1 < slots.Width && slots.At(k - 1, L) != TLevelMap::Empty) level = slots.At(k - 1, L);
      target.SetPixel(x, y, ColorMath::Gray32(uint8_t(level)));
      LevelQuota[size_t(L)] = k - 1;
    }
  }
}

// ---- Refinement in 2 x 2 blocks ----

void RefineTargetBlocks(const TBitmap32& gray, TBitmap32& target) {
  const int32_t w = XCells, h = YCells;
  if (w <= 0 || h <= 0 || gray.Width() < w || gray.Height() < h || target.Width() < w || target.Height() < h) return;
  std::vector<int32_t> t(size_t(w) * size_t(h)), s(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      t[size_t(y) * size_t(w) + size_t(x)] = GreenComponent(target.Pixel(x, y));
      s[size_t(y) * size_t(w) + size_t(x)] = GreenComponent(gray.Pixel(x, y));
    }

  // The 24 arrangements of a block's four positions in ascending order (1234, 1243, ..., 4321).
  std::array<std::array<int32_t, 4>, 24> orders{};
  std::array<int32_t, 4> order = {0, 1, 2, 3};
  for (auto& o : orders) {
    o = order;
    std::next_permutation(order.begin(), order.end());
  }

  const int32_t passes = Form1->QBar->Position() + 1;
  for (int32_t p = 1; p <= passes; ++p) {
    for (int32_t x = p % 2; x < w - 1; x += 2) {
      for (int32_t y = p % 2; y < h - 1; y += 2) {
        const size_t pos[4] = {size_t(y) * size_t(w) + size_t(x), size_t(y) * size_t(w) + size_t(x) + 1,
                               size_t(y + 1) * size_t(w) + size_t(x), size_t(y + 1) * size_t(w) + size_t(x) + 1};
        const int32_t tv[4] = {t[pos[0]], t[pos[1]], t[pos[2]], t[pos[3]]};
        const int32_t sv[4] = {s[pos[0]], s[pos[1]], s[pos[2]], s[pos[3]]};
        int32_t best = 10000, bestOrder = 0;
        for (int32_t i = 0; i < 24; ++i) {
          const auto& o = orders[size_t(i)];
          const int32_t cost = std::abs(tv[o[0]] - sv[0]) + std::abs(tv[o[1]] - sv[1]) + std::abs(tv[o[2]] - sv[2]) +
                               std::abs(tv[o[3]] - sv[3]);
          if (cost < best) {
            best = cost;
            bestOrder = i;
          }
        }
        if (bestOrder != 0)
          for (int32_t k = 0; k < 4; ++k) t[pos[k]] = tv[orders[size_t(bestOrder)][size_t(k)]];
      }
    }
  }

  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      target.SetPixel(x, y, ColorMath::Gray32(uint8_t(t[size_t(y) * size_t(w) + size_t(x)])));
}

// ---- Tiles ----

void AssignGrayTiles(const TBitmap32& target) {
  const int32_t cells = XCells * YCells;
  const int32_t tiles = LibraryIO::TileCount;
  const int32_t dealtRow = 2 * Form1->DistBar->Position();
  CellTiles.assign(size_t(std::max(cells, 0)) + 1, 0);
  if (cells <= 0 || tiles <= 0) return;

  // The untaken cells of every level in number order: the first cell of a level is always the
  // front of its queue.
  std::array<std::vector<int32_t>, 256> queues;
  for (int32_t n = 1; n <= cells; ++n) {
    int32_t column, row;
    CellPlace(n, column, row);
    const int32_t level = RedComponent(target.Pixel(column, row));
    if (level > 0) queues[size_t(level)].push_back(n);
  }
  std::array<size_t, 256> taken{};
  std::vector<int32_t> dealtFrom(size_t(cells) + 1, 0);  // sorted position of each cell's tile

  const int64_t rounds = Round(double(cells) / double(tiles)) + 2;
  for (int64_t r = 1; r <= rounds; ++r) {
    bool any = false;
    for (int32_t j = 1; j <= tiles; ++j) {
      const int32_t level = SortedLevel(j);
      std::vector<int32_t>& queue = queues[size_t(level)];
      if (level == 0 || taken[size_t(level)] >= queue.size()) continue;
      const int32_t n = queue[taken[size_t(level)]++];
      const int32_t tile = LibraryIO::TileOrder[size_t(j)];
      CellTiles[size_t(n)] = tile;
      Candidates[dealtRow][n] = tile;
      Candidates[0][n] = dealtRow;
      dealtFrom[size_t(n)] = j;
      any = true;
    }
    if (!any) break;  // every level's cells are served: further rounds deal nothing
  }

  // The rows below the dealt one offer the tiles nearest in luminance, nearest first (the replacement
  // of a repeated tile walks up from the dealt row). Tiles of level 0 are never offered.
  for (int32_t n = 1; n <= cells; ++n) {
    const int32_t j = dealtFrom[size_t(n)];
    if (j == 0) continue;
    int32_t row = dealtRow - 1;
    for (int32_t step = 1; row >= 1 && (j - step >= 1 || j + step <= tiles); ++step) {
      for (const int32_t q : {j + step, j - step}) {
        if (row < 1 || q < 1 || q > tiles || SortedLevel(q) == 0) continue;
        Candidates[row--][n] = LibraryIO::TileOrder[size_t(q)];
      }
    }
  }
}

void ReplaceGrayDuplicates() {
  const int32_t rows = 2 * Form1->DistBar->Position();
  for (int32_t pass = 1; pass <= 5; ++pass) {
    int32_t duplicates = 0;
    for (int32_t c = 2; c <= XCells - 1; ++c) {
      for (int32_t r = 2; r <= YCells - 1; ++r) {
        const int32_t n = (c - 1) * YCells + r;
        bool changed = false;
        for (int32_t dc = -1; dc <= 1 && !changed; ++dc) {
          for (int32_t dr = -1; dr <= 1 && !changed; ++dr) {
            if (dc == 0 && dr == 0) continue;
            const int32_t m = (c + dc - 1) * YCells + r + dr;
            if (CellTiles[size_t(m)] != CellTiles[size_t(n)]) continue;
            ++duplicates;
            int32_t row = Candidates[0][n];
            row = row >= 2 ? row - 1 : Random(rows) + 1;
            if (Candidates[row][n] > 0) {
              Candidates[0][n] = row;
              CellTiles[size_t(n)] = Candidates[row][n];
              changed = true;
            }
          }
        }
      }
    }
    if (duplicates == 0) break;
  }
}

// ---- The run ----

bool PlaceGrayCells(TBitmap32& mosaic, const TBitmap32& blendSource, const std::vector<int32_t>& tiles, bool drawn,
                    int32_t shiftX, int32_t shiftY, bool part, int32_t blendX, int32_t blendY,
                    const Engine::TBlendWindow* blendWindow) {
  TMainFormBase* f = Form1;
  const bool colorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blendOn = f->CBBlend->Checked() && BlendPct > 0;
  const int32_t cells = std::min(XCells * YCells, int32_t(tiles.size()) - 1);
  const TRect bounds = mosaic.BoundsRect();
  auto cellRect = [&](int32_t pos) {
    int32_t column, row;
    CellPlace(pos, column, row);
    return Rect(column * CellWidth - shiftX, row * CellHeight - shiftY, (column + 1) * CellWidth - shiftX,
                (row + 1) * CellHeight - shiftY);
  };
  // A part leaves out the cells that cannot reach it.
  auto wanted = [&](int32_t pos) {
    return drawn && tiles[size_t(pos)] > 0 && (!part || !IntersectRect(cellRect(pos), bounds).IsEmpty());
  };
  // The prepared tile of every cell, decoded ahead on worker threads (each tile once, kept while
  // it has cells left). A super mosaic's whole pass draws nothing, so it prepares nothing either.
  std::vector<int32_t> planned;
  for (int32_t pos = 1; pos <= cells; ++pos)
    if (wanted(pos)) planned.push_back(tiles[size_t(pos)]);
  Engine::TTileSource source;
  source.Plan(planned, true, Engine::AssemblyThreadCount(), true, CellWidth, CellHeight, f->ResampleQuality);
  TBitmap32 tile, work;
  int32_t skipped = 0;
  bool ok = true;
  const int32_t every = part ? 25 : 50;
  for (int32_t pos = 1; pos <= cells; ++pos) {
    if (!bgo && (part || FlagAtStart)) break;  // Cancel: the cells placed so far are shown
    try {
      const int32_t t = tiles[size_t(pos)];
      if (f->SuperMosaicRun && !part) SuperPlacements::StorePlacement(pos, pos, t, 0, 0, 0);
      if (wanted(pos)) {
        const TRect rect = cellRect(pos);
        bool resampled = true;
        if (!source.Fetch(t, tile, resampled)) {
          ++skipped;  // the cell keeps what the mosaic shows there
        } else {
          if (colorizeOn || blendOn) {
            if (blendWindow)
              blendWindow->Copy(work, rect.Left - blendX, rect.Top - blendY);
            else
              Engine::CopyBlendRect(blendSource, work, rect.Left - blendX, rect.Top - blendY);
            if (colorizeOn) Functions::ColorizeTileGray(work, tile, blendOn);
            if (blendOn) Functions::BlendTile(work, tile);
          } else {
            std::swap(work, tile);
          }
          Engine::PasteTile(mosaic, work, work, rect);
          Engine::DrawCellGrid(mosaic, rect);
        }
      }
    } catch (const std::exception& e) {
      AddLogLine(std::string("CreateGrayScaleMosaic: placement failed: ") + e.what());
      if (part) throw;  // the super mosaic ends its part loop with its own message
      ok = false;
      break;
    }
    if (pos % every == 0) {
      SetRunProgress(pos);
      ProcessMessages();
    }
  }
  source.Stop();
  if (skipped > 0) AddLogLine(Format("CreateGrayScaleMosaic: %d cells keep the source (no tile picture)", skipped));
  return ok;
}

void CreateGrayScaleMosaic() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  AddLogLine("CreateGrayScaleMosaic");

  f->MultBar->SetPosition(50);
  const uint8_t blur = uint8_t(std::clamp(f->BlurBar->Position(), 0, 255));
  f->ResampleQuality = f->ResizeQCombo->ItemIndex();
  f->Viewer32->Picture = TBitmap32();
  f->Viewer32->Update();

  Engine::SetMosaicGeometry();
  if (Engine::RefuseOversizedGrid("CreateGrayScaleMosaic")) return;
  FlagAtStart = bgo;
  // Cancel before the assembly: no mosaic.
  auto stopped = [](const char* phase) {
    if (!FlagAtStart || RunGoesOn()) return false;
    AddLogLine(std::string("CreateGrayScaleMosaic: cancelled while ") + phase);
    Engine::AbandonRun();
    return true;
  };
  // The gray grid is plain: with the random displacement's density (CBRandom) it has more cells
  // than the mosaic picture holds at their size, so the picture is made to hold the whole grid
  // (without the density the two agree).
  xpix = XCells * CellWidth;
  ypix = YCells * CellHeight;
  const bool colorizeOn = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blendOn = f->CBBlend->Checked() && BlendPct > 0;
  const bool tilesDrawn = !f->SuperMosaicRun || f->CBLowRes->Checked();
  const int32_t quality = f->ResampleQuality;
  const int32_t cells = XCells * YCells;
  const int32_t tiles = LibraryIO::TileCount;
  if (cells <= 0 || tiles <= 0 || WorkBitmap.Empty()) {
    AddLogLine("CreateGrayScaleMosaic: no cells or no tiles");
    return;
  }

  CellGrayLevels.assign(size_t(cells) + 1, -1);
  SuperPlacements::Placements.assign(size_t(cells) + 1, SuperPlacements::TPlaced{});
  CellTiles.assign(size_t(cells) + 1, 0);
  CellNumbers.assign(size_t(cells) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) CellNumbers[size_t(n)] = n;
  // Every cell gets the rows it deals from, filled by this run only: the rows a colour run left
  // behind never reach the replacement of repeats.
  const int32_t dealtRow = 2 * f->DistBar->Position();
  std::vector<int32_t> lengths(size_t(cells) + 1, dealtRow);
  lengths[0] = 0;
  Candidates.SetShape(std::max(tiles, dealtRow) + 1, lengths);

  // The levels and the tiles, from the source as it was given (not a correction an earlier run
  // left in WorkBitmap).
  Engine::RestoreUncorrectedWork();
  {
    TBitmap32 gray, target;
    BuildGraySource(gray);
    if (stopped("reading the gray levels")) return;
    TLevelMap map = BuildLevelQuotas();
    MatchLevelHistogram(map);
    if (stopped("matching the level histograms")) return;
    MapTargetLevels(gray, map, target);
    RefineTargetBlocks(gray, target);
    if (stopped("refining the target levels")) return;
    AssignGrayTiles(target);
    if (stopped("handing out the tiles")) return;
    ReplaceGrayDuplicates();
    if (stopped("replacing repeats")) return;
  }

  Engine::CorrectWorkingSource();

  TBitmap32 mosaic, blendSource;
  try {
    mosaic.SetSize(xpix, ypix);
    mosaic.Clear(clWhite32);
    WorkBitmap.StretchDrawTo(mosaic, mosaic.BoundsRect());
    if (colorizeOn || blendOn) Engine::MakeBlendSource(blendSource, quality, blur, false);
  } catch (const std::exception& e) {
    AddLogLine(std::string("CreateGrayScaleMosaic: ") + e.what());
    ShowWarning(128, 129);
    return;
  }
  if (stopped("preparing the mosaic")) return;

  const bool stopAfterReports = f->CBStopAfterXML->Checked();
  auto startAssembly = [&] {
    f->SWSaveStone->SetOn(false);
    SetRunProgressMax(cells);
    SetRunProgressText(Interactive(106) + "...");
    if (f->CBBackCol->Checked()) mosaic.Clear(f->BackColour);
  };
  try {
    if (f->SWSaveRaw->IsOn() || f->SaveFreqXML) Reports::SavePictureLocations(CellTiles, CellNumbers);
    if (f->SaveFreqXML && !f->UseXMLData) {
      Engine::WriteMosaicDetails(CellTiles, CellNumbers);
      Engine::WriteMosaicDetailsXml(CellTiles, CellNumbers);
    }
    if (f->SaveFreqCSV) Reports::SaveFrequencyReport(CellTiles);
  } catch (const std::exception& e) {
    AddLogLine(std::string("CreateGrayScaleMosaic: ") + e.what());
    Engine::RunFailure = e.what();
    Reports::ForgetUnwrittenReports();
    if (!stopAfterReports) {
      startAssembly();
      return;
    }
    // A report that failed skips the result; only the views are brought up to date.
    if (MosaicSizeMB < 100) {
      Functions::ShowResultViews(1);
      Functions::UpdateBlendPreviews();
    }
    if (!f->SuperMosaicRun && Form6) Form6->Hide();
    return;
  }
  Reports::WarnUnwrittenReports();

  bool failed = false;
  if (!stopAfterReports) {
    startAssembly();
    if (!PlaceGrayCells(mosaic, blendSource, CellTiles, tilesDrawn, 0, 0, false)) {
      ShowWarning(130, 132);
      f->MosaicReady = false;
      failed = true;
    }
  }

  // The coverage label speaks of the library of this run, as after the colour engines (no tile is
  // mirrored here).
  Engine::LogMosaicStatistics(CellTiles, {});
  if (!failed) Engine::ShowFinishedMosaic(mosaic, "CreateGrayScaleMosaic");

  if (MosaicSizeMB < 100) {
    Functions::ShowResultViews(1);
    Functions::UpdateBlendPreviews();
  }
  if (!f->SuperMosaicRun && Form6) Form6->Hide();
}

}  // namespace GrayEngine
