// The circular mosaic: every segment of the pattern is matched on the region of the source under it,
// its tile is cut to the segment's shape and pasted; then the centre disc, colorize, blend, grid
// lines, texture and the anti-alias pass.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace Circulars {

namespace {

using Support::AddLogLine;

constexpr double kPi = std::numbers::pi;
constexpr TColor32 kMaskOutside = clTransparentWhite32;
constexpr TColor32 kMaskInside = clBlack32;

// What one run shares between its segments: scratch bitmaps and lists reused for every segment, and
// the tiles that could not be loaded.
struct TRunScratch {
  TBitmap32 Mask, Tile;
  std::vector<int32_t> Distances, Positions;
  int32_t FailedLoads = 0;
  std::string FirstFailure;
};
TRunScratch Scratch;

// ---- Mask drawing: our own lines and fill, not antialiased ----

void PlotPen(TBitmap32& mask, int32_t x, int32_t y, int32_t pen) {
  if (pen <= 1) {
    mask.SetPixelS(x, y, kMaskInside);
    return;
  }
  for (int32_t dy = 1 - pen; dy <= 0; ++dy)
    for (int32_t dx = 1 - pen; dx <= 0; ++dx) mask.SetPixelS(x + dx, y + dy, kMaskInside);
}

void DrawMaskLine(TBitmap32& mask, TPoint a, TPoint b, int32_t pen) {
  int32_t x = a.X, y = a.Y;
  const int32_t dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  const int32_t sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    PlotPen(mask, x, y, pen);
    if (x == b.X && y == b.Y) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// 4-connected scanline fill of everything that is not the border colour, from (x, y).
bool FloodFillToBorder(TBitmap32& mask, int32_t x, int32_t y) {
  const int32_t w = mask.Width(), h = mask.Height();
  if (x < 0 || y < 0 || x >= w || y >= h || mask.Pixel(x, y) == kMaskInside) return false;
  std::vector<TPoint> stack{{x, y}};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    TColor32* row = mask.ScanLine(p.Y);
    if (row[p.X] == kMaskInside) continue;
    int32_t l = p.X, r = p.X;
    while (l > 0 && row[l - 1] != kMaskInside) --l;
    while (r < w - 1 && row[r + 1] != kMaskInside) ++r;
    for (int32_t i = l; i <= r; ++i) row[i] = kMaskInside;
    for (const int32_t ny : {p.Y - 1, p.Y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const TColor32* next = mask.ScanLine(ny);
      bool open = false;
      for (int32_t i = l; i <= r; ++i) {
        const bool free = next[i] != kMaskInside;
        if (free && !open) stack.push_back({i, ny});
        open = free;
      }
    }
  }
  return true;
}

// The outline, then the fill from the first of the fill points that lies inside the mask and off
// the outline.
void DrawSegmentMask(TBitmap32& mask, int32_t width, int32_t height, const std::vector<TPoint>& outline,
                     int32_t pen, const std::vector<TPoint>& fills) {
  mask.SetSize(width, height);
  mask.Clear(kMaskOutside);
  for (size_t i = 0; i < outline.size(); ++i) DrawMaskLine(mask, outline[i], outline[(i + 1) % outline.size()], pen);
  for (const TPoint& f : fills)
    if (FloodFillToBorder(mask, f.X, f.Y)) break;
}

// ---- One segment ----

struct TSegment {
  std::vector<TPoint> Outline;  // closed polygon, mosaic pixels
  std::vector<TPoint> Fills;    // fill points to try in order, mosaic pixels
  int32_t X0 = 0, Y0 = 0, W = 0, H = 0;
  int32_t Pen = 2;
};

void SetBoundsFromPoints(TSegment& s, int32_t lastPoint) {
  const int32_t kind = lastPoint == 5 ? 2 : 4;
  s.X0 = PointBounds(kind, 1);
  s.Y0 = PointBounds(kind, 2);
  s.W = PointBounds(kind + 1, 1) - s.X0;
  s.H = PointBounds(kind + 1, 2) - s.Y0;
}

// Arcs that turn past more than one axis direction bulge beyond the one extreme point; the
// outline's own points keep them inside the bounds as well.
void WidenBoundsToOutline(TSegment& s) {
  int32_t x1 = s.X0 + s.W, y1 = s.Y0 + s.H;
  for (const TPoint& p : s.Outline) {
    s.X0 = std::min(s.X0, p.X);
    s.Y0 = std::min(s.Y0, p.Y);
    x1 = std::max(x1, p.X);
    y1 = std::max(y1, p.Y);
  }
  s.W = x1 - s.X0;
  s.H = y1 - s.Y0;
}

// The run's caller tells the user once how many tile pictures were missing.
bool LoadTileQuietly(int32_t n, TBitmap32& bitmap) {
  if (LoadCircularTile(n, bitmap)) return true;
  if (!Form1->SWVantrell->IsOn()) Engine::NoteMissingTile(n);
  if (Scratch.FailedLoads++ == 0 && n >= 1 && n < int32_t(LibraryIO::TileFiles.size()))
    Scratch.FirstFailure = LibraryIO::TileFiles[size_t(n)];
  return false;
}

// A segment whose tile is chosen, waiting for its picture. The pictures of a ring, turn or row are
// loaded, cropped and stretched on worker threads; the segments are then pasted one by one in the
// order they were matched, so the mosaic is the same for any number of threads.
struct TPlacement {
  TSegment Segment;
  int32_t Tile = 0;
  bool BackFill = false;    // a transparent part of the source: the background colour instead of a tile
  bool KeepCorners = false;  // rings and spiral keep the corners of what they place
  std::array<TPoint, 5> Corners{};
  TBitmap32 Picture;
  bool Loaded = false;
};
std::vector<TPlacement> Batch;

// Matches the segment and queues it; false when it gets no tile.
bool QueueSegment(const TBitmap32& mosaic, const TBitmap32& source, const TSegment& s, bool keepCorners) {
  if (s.W <= 0 || s.H <= 0) return false;
  CellShape = float(s.W) / float(s.H);
  const int32_t tile = MatchRegionTile(source, s.X0, s.Y0, s.W, s.H);
  if (tile <= 0) return false;
  TPlacement& p = Batch.emplace_back();
  p.Segment = s;
  p.Tile = tile;
  p.BackFill = CircSourceHasAlpha && RegionIsTransparent(mosaic, s.X0, s.Y0, s.W, s.H);
  p.KeepCorners = keepCorners;
  for (size_t c = 1; c <= 4; ++c) p.Corners[c] = SegmentPoints[c];
  return true;
}

void PreparePicture(TPlacement& p) {
  const TSegment& s = p.Segment;
  if (p.BackFill) {
    p.Picture = TBitmap32(s.W, s.H, Form1->BackColour);
  } else if (!LoadCircularTile(p.Tile, p.Picture)) {
    return;
  }
  Functions::CropToCellShape(p.Picture, float(s.W) / float(s.H));
  Support::StretchBitmap32(p.Picture, s.W, s.H);
  p.Loaded = true;
}

int32_t WorkerThreads() {
  if (Engine::AssemblyThreads > 0) return Engine::AssemblyThreads;
  return int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Loads the queued pictures, then cuts and pastes the segments in their order.
void PlaceQueuedSegments(TBitmap32& mosaic) {
  const int32_t count = int32_t(Batch.size());
  const int32_t threads = std::min(WorkerThreads(), count);
  if (threads <= 1) {
    for (TPlacement& p : Batch) PreparePicture(p);
  } else {
    std::atomic<int32_t> next{0};
    auto work = [&] {
      for (int32_t i = next++; i < count; i = next++) {
        try {
          PreparePicture(Batch[size_t(i)]);
        } catch (...) {  // nothing may leave a thread: the segment counts as not loaded
          Batch[size_t(i)].Loaded = false;
        }
      }
    };
    std::vector<std::thread> pool;
    for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }
  std::vector<TPoint> outline, fills;
  for (TPlacement& p : Batch) {
    const TSegment& s = p.Segment;
    if (!p.Loaded) {
      if (!p.BackFill && !Form1->SWVantrell->IsOn()) Engine::NoteMissingTile(p.Tile);
      if (Scratch.FailedLoads++ == 0 && p.Tile < int32_t(LibraryIO::TileFiles.size()))
        Scratch.FirstFailure = LibraryIO::TileFiles[size_t(p.Tile)];
      continue;
    }
    outline.clear();
    fills.clear();
    for (const TPoint& q : s.Outline) outline.push_back({q.X - s.X0, q.Y - s.Y0});
    for (const TPoint& q : s.Fills) fills.push_back({q.X - s.X0, q.Y - s.Y0});
    DrawSegmentMask(Scratch.Mask, s.W, s.H, outline, s.Pen, fills);
    MaskTile(p.Picture, Scratch.Mask);
    PasteMaskedTile(mosaic, p.Picture, Scratch.Mask, s.X0, s.Y0);
    if (p.KeepCorners) {
      for (size_t c = 1; c <= 4; ++c) SegmentPoints[c] = p.Corners[c];
      StoreSegmentCorners();
    }
  }
  Batch.clear();
}

// Ring or spiral segment: inner(a1) -> outer arc (b1 .. b1 + sweep) -> inner(a1 + sweep) -> inner arc back.
void AnnularOutline(TSegment& s, double cx, double cy, double ri, double ro, double a1, double b1, double sweep) {
  s.Outline.clear();
  s.Outline.push_back(PolarPoint(cx, cy, ri, a1));
  const int32_t outerSteps = std::max<int32_t>(2, int32_t(Round(sweep * ro / 2)));
  for (int32_t k = 0; k <= outerSteps; ++k) s.Outline.push_back(PolarPoint(cx, cy, ro, b1 + sweep * k / outerSteps));
  const int32_t innerSteps = std::max<int32_t>(2, int32_t(Round(sweep * ri / 2)));
  for (int32_t k = 0; k < innerSteps; ++k)
    s.Outline.push_back(PolarPoint(cx, cy, ri, a1 + sweep - sweep * k / innerSteps));
}

void StartBuilder(int32_t maximum, int32_t text) {
  SegmentCount = 0;
  SegmentCorners.assign(1, {});
  SetRunProgressMax(maximum);
  SetRunProgressText(Interactive(text) + "...");
}

}  // namespace

// ---- Routines of one segment ----

int32_t MatchRegionTile(const TBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h) {
  using namespace LibraryIO;
  if (x + w > source.Width()) w = source.Width() - x;
  if (y + h > source.Height()) h = source.Height() - y;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  w = std::min(w, source.Width() - x);
  h = std::min(h, source.Height() - y);
  if (w <= 0 || h <= 0 || TileCount <= 0) return 0;
  TBitmap32 region(w, h);
  source.DrawTo(region, 0, 0, Rect(x, y, x + w, y + h));
  ProcessMessages();
  if (!AnalyseBitmapBlocks(region, 0, 1)) return 0;

  TMainFormBase* f = Form1;
  Engine::TopX = f->DistBar->Position();
  const int32_t q = f->QBar->Position();
  const int32_t lo = std::max(0, CellLum - q - 6), hi = std::min(255, CellLum + q + 6);
  int32_t first = LumIndex[size_t(lo)], last = LumIndex[size_t(hi)];
  // An empty or inverted window (no tiles at those levels) lets every tile compete, as a window of
  // one position does.
  if (first >= last || q == 99) {
    first = 1;
    last = TileCount;
  }
  first = std::clamp(first, 1, TileCount);
  last = std::clamp(last, first, TileCount);

  const int32_t count = last - first + 1;
  std::vector<int32_t>& keys = Scratch.Distances;
  std::vector<int32_t>& positions = Scratch.Positions;
  keys.resize(size_t(count) + 1);
  positions.resize(size_t(count) + 1);
  const int32_t g = std::clamp(GridSize, 1, MaxGridSize);
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t p = first + n - 1;
    const int32_t t = TileOrder[size_t(p)];
    const int32_t* tr = TileR.Tile(t);
    const int32_t* tg = TileG.Tile(t);
    const int32_t* tb = TileB.Tile(t);
    int32_t d = 0;
    for (int32_t i = 1; i <= g; ++i) {
      for (int32_t j = 1; j <= g; ++j) {
        const int32_t k = (i - 1) * MaxGridSize + j;
        d += std::abs(tr[k] - CellR.v[k]) + std::abs(tg[k] - CellG.v[k]) + std::abs(tb[k] - CellB.v[k]);
      }
    }
    keys[size_t(n)] = d;
    positions[size_t(n)] = p;
  }
  Support::ShellSortPaired(keys.data(), positions.data(), count);
  const int32_t k = std::max(0, std::min(count - 1, Random(Engine::TopX - 1)));
  const int32_t tile = TileOrder[size_t(positions[size_t(k) + 1])];
  ProcessMessages();
  return tile;
}

bool LoadCircularTile(int32_t n, TBitmap32& bitmap) {
  if (Form1->SWVantrell->IsOn()) {
    if (n < 1 || SelfTileWidth <= 0 || SelfTileHeight <= 0 || SelfTileRows <= 0 || WorkBitmap.Empty()) return false;
    bitmap = TBitmap32();
    bitmap.SetSize(SelfTileWidth, SelfTileHeight);
    Engine::CutSelfTile(bitmap, n);
    return true;
  }
  if (n < 1 || n >= int32_t(LibraryIO::TileFiles.size())) return false;
  // Quiet: a run over thousands of segments must not raise a dialog per unreadable tile.
  return Support::LoadPictureQuiet(LibraryIO::TileFiles[size_t(n)], bitmap) == Support::TPictureLoad::Loaded;
}

bool RegionIsTransparent(const TBitmap32& background, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!CircSourceHasAlpha || background.Empty()) return false;
  // The middle of a segment at the picture's edge may lie outside it: the nearest pixel tells.
  const int32_t px = std::clamp(int32_t(Round(x + w / 2.0)), 0, background.Width() - 1);
  const int32_t py = std::clamp(int32_t(Round(y + h / 2.0)), 0, background.Height() - 1);
  return AlphaComponent(background.Pixel(px, py)) == 0;
}

void BuildSegmentMask(TBitmap32& mask, int32_t width, int32_t height, const std::vector<TPoint>& outline,
                      int32_t penWidth, TPoint fill) {
  DrawSegmentMask(mask, width, height, outline, penWidth, {fill});
}

void MaskTile(TBitmap32& tile, const TBitmap32& mask) {
  const int32_t w = std::min(tile.Width(), mask.Width()), h = std::min(tile.Height(), mask.Height());
  for (int32_t y = 0; y < h; ++y) {
    TColor32* t = tile.ScanLine(y);
    const TColor32* m = mask.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const TColor32 a = t[x], b = m[x];
      TColor32 sum = 0;
      for (int32_t shift = 0; shift < 32; shift += 8)
        sum |= TColor32(std::min<uint32_t>(((a >> shift) & 255) + ((b >> shift) & 255), 255)) << shift;
      t[x] = sum;
    }
  }
}

void PasteMaskedTile(TBitmap32& mosaic, const TBitmap32& tile, const TBitmap32& mask, int32_t x, int32_t y) {
  const int32_t w = std::min(tile.Width(), mask.Width()), h = std::min(tile.Height(), mask.Height());
  const int32_t x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int32_t x1 = std::min(w, mosaic.Width() - x), y1 = std::min(h, mosaic.Height() - y);
  for (int32_t ty = y0; ty < y1; ++ty) {
    const TColor32* t = tile.ScanLine(ty);
    const TColor32* m = mask.ScanLine(ty);
    TColor32* d = mosaic.ScanLine(y + ty) + x;
    for (int32_t tx = x0; tx < x1; ++tx)
      if (m[tx] != kMaskOutside) d[tx] = Bitmap32Ops::BlendOver(t[tx], d[tx]) | 0xFF000000u;
  }
}

void StoreSegmentCorners() {
  ++SegmentCount;
  std::array<TPoint, 5> corners{};
  for (size_t c = 1; c <= 4; ++c) corners[c] = SegmentPoints[c];
  if (int32_t(SegmentCorners.size()) <= SegmentCount) SegmentCorners.resize(size_t(SegmentCount) + 1);
  SegmentCorners[size_t(SegmentCount)] = corners;
}

// ---- The four builders ----

void BuildRingsMosaic(TBitmap32& mosaic, const TBitmap32& source) {
  int32_t rings = 0;
  float w = 0;
  ComputeRings(mosaic.Width(), mosaic.Height(), rings, w);
  StartBuilder(rings, 107);
  const double cx = CircCenterPxX, cy = CircCenterPxY;
  const int32_t width = mosaic.Width(), height = mosaic.Height();
  TSegment s;
  for (int32_t i = 1; i <= rings; ++i) {
    SetRunProgress(i);
    ProcessMessages();
    if (!bgo) continue;
    const int32_t n = RingSegmentCount(i, rings);
    const double sigma = 2 * kPi / n, a0 = sigma / 2;
    const double ri = (i - 0.5) * w, ro = (i + 0.5) * w;
    for (int32_t k = 1; k <= n; ++k) {
      const double a = a0 + k * sigma;
      SegmentPoints[1] = PolarPoint(cx, cy, ri, a);
      SegmentPoints[2] = PolarPoint(cx, cy, ro, a);
      SegmentPoints[3] = PolarPoint(cx, cy, ro, a + sigma);
      SegmentPoints[4] = PolarPoint(cx, cy, ri, a + sigma);
      ArcExtremePoint(float(cx), float(cy), float(ro), float(a), float(sigma));
      AnnularOutline(s, cx, cy, ri, ro, a, a, sigma);
      SetBoundsFromPoints(s, 5);
      WidenBoundsToOutline(s);
      if (s.X0 + s.W < 0 || s.Y0 + s.H < 0 || s.X0 > width || s.Y0 > height || s.W <= 0 || s.H <= 0) continue;
      s.Fills = {TPoint{s.X0 + s.W / 2, s.Y0 + s.H / 2}};
      s.Pen = 2;
      QueueSegment(mosaic, source, s, true);
    }
    PlaceQueuedSegments(mosaic);
  }
  if (bgo) PlaceCentreDisc(mosaic, source);
  Form1->MosaicReady = true;
}

void BuildSpiralMosaic(TBitmap32& mosaic, const TBitmap32& source) {
  int32_t turns = 0;
  float w = 0;
  ComputeRings(mosaic.Width(), mosaic.Height(), turns, w);
  StartBuilder(turns, 109);
  const double cx = CircCenterPxX, cy = CircCenterPxY;
  const int32_t width = mosaic.Width(), height = mosaic.Height();
  const int32_t steps = std::max(CircDensity, 1);
  const double delta = 2 * kPi / steps;
  const double twist = CircAngle / (5000 * kPi);
  const double turnShift = twist * w;  // the outer edge is the inner one turned by this
  TSegment s;
  for (int32_t i = 1; i <= turns - 1; ++i) {
    SetRunProgress(i);
    ProcessMessages();
    if (!bgo) continue;
    const double r = (i - 0.5) * w, ro = r + w;
    const int32_t per = SpiralStepsPerSegment(i);
    double open = twist * r;
    for (int32_t j = 2; j <= steps + 1; ++j) {
      if (j % per != 0 && j != steps + 1) continue;
      const double close = twist * r + (j - 1) * delta;
      const double sweep = close - open;
      SegmentPoints[1] = PolarPoint(cx, cy, r, open);
      SegmentPoints[2] = PolarPoint(cx, cy, ro, open + turnShift);
      SegmentPoints[3] = PolarPoint(cx, cy, ro, close + turnShift);
      SegmentPoints[4] = PolarPoint(cx, cy, r, close);
      ArcExtremePoint(float(cx), float(cy), float(ro), float(open + turnShift), float(sweep));
      AnnularOutline(s, cx, cy, r, ro, open, open + turnShift, sweep);
      SetBoundsFromPoints(s, 5);
      WidenBoundsToOutline(s);
      const double middle = open + sweep / 2 + turnShift;
      open = close;
      // A segment without height or width has no shape to fill (and its proportions no meaning).
      if (s.X0 < -2 * s.W || s.Y0 < -2 * s.H || s.X0 > width + s.W || s.Y0 > height + s.H || s.W <= 0 || s.H <= 0)
        continue;
      // From 2 pixels inside the middle of the outer arc, further in while that lies on the outline.
      s.Fills.clear();
      for (int32_t inset = 2; inset < int32_t(w); ++inset) s.Fills.push_back(PolarPoint(cx, cy, ro - inset, middle));
      s.Pen = 2;
      QueueSegment(mosaic, source, s, true);
    }
    PlaceQueuedSegments(mosaic);
  }
  if (bgo) PlaceCentreDisc(mosaic, source);
  Form1->MosaicReady = true;
}

void BuildHexagonsMosaic(TBitmap32& mosaic, const TBitmap32& source) {
  StartBuilder(PatternRows, 108);
  const double scale = PreviewWidth > 0 ? double(mosaic.Width()) / PreviewWidth : 1.0;
  const int32_t width = mosaic.Width(), height = mosaic.Height();
  TSegment s;
  for (int32_t r = 1; r < PatternRows - 2; r += 2) {
    SetRunProgress(r);
    ProcessMessages();
    if (!bgo) break;
    for (int32_t j = 1; j <= PatternCols - 1; ++j) {
      ++SegmentCount;
      ProcessMessages();
      const auto corners = HexagonCorners(r, j);
      s.Outline.clear();
      for (size_t c = 0; c < 6; ++c) {
        SegmentPoints[c + 1] = TPoint{int32_t(Round(corners[c].X * scale)), int32_t(Round(corners[c].Y * scale))};
        s.Outline.push_back(SegmentPoints[c + 1]);
      }
      SetBoundsFromPoints(s, 6);
      if (s.X0 > width || s.Y0 > height || s.X0 + s.W < 0 || s.Y0 + s.H < 0 || s.X0 < -2 * CellWidth ||
          s.Y0 < -2 * CellWidth || s.W <= 0 || s.H <= 0)
        continue;
      s.Fills = {TPoint{s.X0 + s.W / 2, s.Y0 + s.H / 2}};
      s.Pen = 2;
      QueueSegment(mosaic, source, s, false);
    }
    PlaceQueuedSegments(mosaic);
  }
  Form1->MosaicReady = true;
}

void BuildDiamondsMosaic(TBitmap32& mosaic, const TBitmap32& source) {
  const double scale = PreviewWidth > 0 ? double(mosaic.Width()) / PreviewWidth : 1.0;
  PatternCols = CircAmount;
  PatternRows = xpix > 0 ? int32_t(Round(double(CircAmount) * ypix / xpix)) * 2 + 1 : 1;
  StartBuilder(PatternRows, 118);
  ProcessMessages();
  const int32_t width = mosaic.Width(), height = mosaic.Height();
  TSegment s;
  for (int32_t i = 1; i <= PatternRows; ++i) {
    for (int32_t j = 1; j <= PatternCols; ++j) {
      if (!bgo || j + 1 > PatternCols || i + 2 > PatternRows) continue;
      const auto c = DiamondCorners(i, j);  // top, right, bottom, left
      s.Outline.clear();
      for (size_t k = 0; k < 4; ++k) {
        SegmentPoints[k + 1] = TPoint{int32_t(Round(c[k].X * scale)), int32_t(Round(c[k].Y * scale))};
        s.Outline.push_back(SegmentPoints[k + 1]);
      }
      s.X0 = SegmentPoints[4].X;
      s.Y0 = SegmentPoints[1].Y;
      s.W = SegmentPoints[2].X - s.X0;
      s.H = SegmentPoints[3].Y - s.Y0;
      // A diamond of the first row or column whose corner the jitter moved past the edge still
      // reaches into the picture: left out, it would leave a hole there.
      if (s.X0 + s.W <= 0 || s.Y0 + s.H <= 0 || s.X0 > width + CellWidth - s.W || s.Y0 > height + CellWidth - s.H ||
          s.W <= 0 || s.H <= 0)
        continue;
      s.Fills = {TPoint{s.X0 + s.W / 2, s.Y0 + s.H / 2}};
      s.Pen = 1;
      QueueSegment(mosaic, source, s, false);
    }
    PlaceQueuedSegments(mosaic);
    SetRunProgress(i);
    ProcessMessages();
  }
  Form1->MosaicReady = true;
}

void PlaceCentreDisc(TBitmap32& mosaic, const TBitmap32& source) {
  int32_t rings = 0;
  float w = 0;
  ComputeRings(mosaic.Width(), mosaic.Height(), rings, w);
  const double rho = w / 2.0;
  const int32_t size = int32_t(Round(2 * rho));
  if (size <= 0) return;
  const int32_t n = std::max<int32_t>(3, int32_t(Round(rho * kPi)));
  std::vector<TPoint> outline;
  for (int32_t k = 0; k < n; ++k) outline.push_back(PolarPoint(rho, rho, rho, 2 * kPi * k / n));
  BuildSegmentMask(Scratch.Mask, size, size, outline, 2, TPoint{int32_t(Round(rho)), int32_t(Round(rho))});
  CellShape = 1;
  const int32_t x = int32_t(Round(CircCenterPxX - rho)), y = int32_t(Round(CircCenterPxY - rho));
  const int32_t tile = MatchRegionTile(source, x, y, size, size);
  if (tile <= 0 || !LoadTileQuietly(tile, Scratch.Tile)) return;
  Functions::CropToCellShape(Scratch.Tile);
  Support::StretchBitmap32(Scratch.Tile, size, size);
  MaskTile(Scratch.Tile, Scratch.Mask);
  PasteMaskedTile(mosaic, Scratch.Tile, Scratch.Mask, x, y);
}

// ---- Finishing passes ----

void ColorizeCircularMosaic(const TBitmap32& source, TBitmap32& mosaic) {
  const int32_t width = std::min(mosaic.Width(), source.Width()), height = std::min(mosaic.Height(), source.Height());
  if (width <= 0 || height <= 0) return;
  // A picture much wider than high still gets one row of blocks.
  const int32_t rows = std::max<int32_t>(1, int32_t(Round(double(height) / width * 5)));
  for (int32_t i = 1; i <= 5; ++i) {
    for (int32_t j = 1; j <= rows; ++j) {
      const int32_t x0 = int32_t(Round((i - 1) * double(width) / 5));
      const int32_t x1 = std::min<int32_t>(width, int32_t(Round(i * double(width) / 5)));
      const int32_t y0 = int32_t(Round((j - 1) * double(height) / rows));
      const int32_t y1 = std::min<int32_t>(height, int32_t(Round(j * double(height) / rows)));
      if (x1 <= x0 || y1 <= y0) continue;
      const TRect block = Rect(x0, y0, x1, y1);
      TBitmap32 part(block.Width(), block.Height()), tile(block.Width(), block.Height());
      source.DrawTo(part, 0, 0, block);
      mosaic.DrawTo(tile, 0, 0, block);
      Functions::ColorizeTile(part, tile, true, true, false, ProcessMessages);
      tile.DrawTo(mosaic, x0, y0);
    }
  }
}

void BlendCircularMosaic(TBitmap32& source, TBitmap32& mosaic) { Functions::BlendTile(source, mosaic, ProcessMessages); }

// ---- The run ----

void CreateCircularMosaic() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  PreviewCircularPattern(nullptr);  // takes the bars and rebuilds the point table for this run
  Engine::CorrectWorkingSource();
  f->Busy = true;
  ScopeExit release([f] { f->Busy = false; });
  Scratch.FailedLoads = 0;
  Scratch.FirstFailure.clear();
  Batch.clear();
  if (xpix <= 0 || ypix <= 0 || WorkBitmap.Empty() || PreviewWidth <= 0) {
    AddLogLine("CreateCircularMosaic: no source or no size to work on");
    return;
  }

  f->ResampleQuality = f->ResizeQCombo->ItemIndex();
  const bool colorize = f->CBColorize->Checked() && ColorizePct > 0;
  const bool blend = f->CBBlend->Checked() && BlendPct > 0;
  f->BackColour = WinColorToColor32(f->BackShape->BrushColor());
  f->GridColour = WinColorToColor32(f->GridShape->BrushColor());

  TBitmap32 source;
  Engine::MakeBlendSource(source, f->ResampleQuality, uint8_t(std::clamp(f->BlurBar->Position(), 0, 255)), false);
  TBitmap32 mosaic;
  if (f->CBBackCol->Checked()) {
    mosaic = WorkBitmap;
    Support::ResampleBitmap32(mosaic, xpix, ypix, 2);  // the source shows between the segments
  } else {
    mosaic = TBitmap32(xpix, ypix, f->BackColour);
  }

  CircCenterPxX = CircCenterX * float(xpix);
  CircCenterPxY = CircCenterY * float(ypix);
  if (f->RBCircle->Checked())
    BuildRingsMosaic(mosaic, source);
  else if (f->RBSpiral->Checked())
    BuildSpiralMosaic(mosaic, source);
  else if (f->RBHexagons->Checked())
    BuildHexagonsMosaic(mosaic, source);
  else if (f->RBDiamonds->Checked())
    BuildDiamondsMosaic(mosaic, source);
  if (Scratch.FailedLoads > 0)
    AddLogLine(Format("CreateCircularMosaic: %d tile pictures could not be loaded (first: \"%s\")",
                      Scratch.FailedLoads, Scratch.FirstFailure.c_str()));

  // The finishing passes work on the whole mosaic, also after a Cancel (what was placed is shown
  // finished); they pump messages row by row as the placements do.
  if (colorize) ColorizeCircularMosaic(source, mosaic);
  if (blend) BlendCircularMosaic(source, mosaic);
  source = TBitmap32();

  if (f->CBShowGrid->Checked()) {
    const int32_t pen = f->GridThickSpin->Value();
    if (f->RBSpiral->Checked()) {
      DrawSpiralLines(mosaic, pen, f->GridColour, ProcessMessages);
      DrawRingLines(mosaic, pen, f->GridColour, ProcessMessages);
    } else if (f->RBCircle->Checked()) {
      DrawRingLines(mosaic, pen, f->GridColour, ProcessMessages);
    } else if (f->RBHexagons->Checked()) {
      DrawHexagonLines(mosaic, float(double(mosaic.Width()) / PreviewWidth), pen, f->GridColour, ProcessMessages);
    } else if (f->RBDiamonds->Checked()) {
      DrawDiamondLines(mosaic, pen, f->GridColour, ProcessMessages);
    }
  }

  Engine::ApplyTexture(mosaic, 0, 0, ProcessMessages);
  if (f->CBAntiAlias->Checked())
    Support::ResampleBitmap32(mosaic, int32_t(Round(xpix / 1.1)), int32_t(Round(ypix / 1.1)), 2, ProcessMessages);
  if (f->StressTestActive) {
    const std::string file = DeskPath + Format("/temp/test_%2.2d.bmp", f->StressTestRun);
    ForceDirectories(ExtractFileDir(file));
    if (!Pictures::SavePicture(mosaic, file, TPictureFormat::Bmp))
      AddLogLine("CreateCircularMosaic: cannot write " + file);
  }
  f->Viewer32->Picture = std::move(mosaic);
  f->Viewer32->Update();
  if (MosaicSizeMB < 100) {
    Functions::ShowResultViews(1);
    Functions::UpdateBlendPreviews();
  }
}

}  // namespace Circulars
