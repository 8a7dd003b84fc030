/*
 * Holds a movie camera path in shared globals. Each key point is a row of a text table (frame,
 * horizontal and vertical position in percent, zoom, remark), and ipad counts the rows in use.
 * ValidateKeyPoints checks the cells against mfr and copies them into PathPoints, where rows 1 to
 * 4 hold frame, X, Y and zoom. BuildLinearPath or BuildSmoothPath then fills frames with zoom, X
 * and Y for each movie frame, and CameraWindowAt and SimulatedFramePicture read it for the
 * preview. Every real table change calls the Sync callback, and the path can be saved to or read
 * from an ini file. The file also holds the centred bitmap cuts.
 */
#include "video_engine/CameraPath.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/IniFiles.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoSupport.h"
#include "video_engine/uDynArrUtils.h"
#include "video_engine/uDynObjAlg.h"

namespace CameraPath {

// Row 0 is the header and rows 1 to ipad are key points. Columns run ID, frame, X, Y, zoom,
// remark, as InitPathGrid labels them.
TKeyPointTable KeyPoints;
// Indexed as [column of the table][key point]. FitPathSpline stores the number of samples it
// filled in [1][0].
std::array<std::array<int32_t, MaxKeyPoints + 1>, 5> PathPoints{};
// Key points in use. This stays at least 1 after a reset or after reading a file that has none.
int32_t ipad = 1;
// Last movie frame. Key frames beyond it fail validation, and 0 makes ValidateKeyPoints return 99.
int32_t mfr = 0;
float MovieFrameRate = 0;
int32_t SelectedPathRow = 0, SelectedPathCol = 0;
bool PathChanged = false;
TBitmap32 PathFrameBitmap;
// Three rows (zoom, X, Y), each indexed by frame number from 1; the build functions resize them to
// mfr + 6.
Tvect frames(1, std::vector<float>(1, 0.0f));
// Spline samples in canvas pixels. They are kept between redraws and refitted only when
// PathChanged is set.
Tvect PathSamples;
std::string PathFileName;
std::function<void()> StopMoviePlayer;
std::function<TBitmap32(int32_t fr)> ReadMovieFrame;
// Row of the last validation error and the text of the cell it tested.
int32_t PathErrorRow = 0;
std::string PathErrorValue;

namespace {

constexpr int32_t kDefaultColWidth = 36;
constexpr TColor32 kLime = Color32(0, 255, 0);
constexpr TColor32 kRed = Color32(255, 0, 0);
constexpr TColor32 kSilver = Color32(192, 192, 192);

// Out-of-range reads return a reference to this empty string, so the returned reference is always
// valid.
const std::string kEmpty;

void Log(const std::string& s) { Support::AddLogLine(s); }

// A cell that holds a decimal integer (blanks around it and a sign allowed) of 32 bits.
bool ReadKeyInteger(const std::string& text, int32_t& out) {
  const std::string s = Trim(text);
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  // Rejects an empty cell and a sign that stands alone.
  if (i >= s.size()) return false;
  // Only digits may follow, so "1.5", "1e3" and "0x10" are rejected before conversion.
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  int64_t v;
  // Values such as 3000000000 parse as 64 bits but fail here.
  if (!TryStrToInt(s, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  out = int32_t(v);
  return true;
}

bool ReadKeyFloat(const std::string& text, float& out) {
  double v;
  if (!TryStrToFloat(text, v)) return false;
  out = float(v);
  return true;
}

// Columns 1..4 of a row as [frame, X, Y, zoom]; false when any is not a number.
bool ReadRowFloats(int32_t row, std::vector<float>& point) {
  point.assign(4, 0.0f);
  bool ok = true;
  // The read comes first in each step, so every cell is read even after a failure. A cell that
  // cannot be read keeps its 0.
  for (int32_t c = 0; c < 4; ++c) ok = ReadKeyFloat(KeyPoints.Cell(c + 1, row), point[size_t(c)]) && ok;
  return ok;
}

// A line as the window canvas draws it: from (x0, y0) up to, not including, (x1, y1).
void DrawLine(TBitmap32& bmp, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor32 c) {
  // Bresenham stepping. The loop stops on reaching the end point without drawing it, and equal end
  // points draw nothing.
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    bmp.SetPixelS(x0, y0, c);
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// The outline of the rectangle (x1, y1)..(x2, y2), right and bottom excluded, as the canvas draws it.
void DrawRectangle(TBitmap32& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  // Sorting the corners lets callers pass them in either order.
  bmp.FrameRect(TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}, c);
}

void DrawText(TBitmap32& bmp, int32_t x, int32_t y, const std::string& text, TColor32 c) {
  if (bmp.Empty() || text.empty()) return;
  QImage image = bmp.AsQImage();
  QPainter p(&image);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)));
  // Adding the ascent makes y the top of the text rather than its baseline.
  p.drawText(x, y + p.fontMetrics().ascent(), QString::fromStdString(text));
}

// Box of a key point and, for the selected one, the camera window around it.
void DrawKeyPointMark(TBitmap32& canvas, int32_t row, int32_t x, int32_t y, int32_t zoom, TColor32 box) {
  const int32_t W = canvas.Width(), H = canvas.Height();
  DrawRectangle(canvas, x - 2, y - 2, x + 2, y + 2, box);
  DrawText(canvas, x + 3, y - 5, KeyPoints.Cell(0, row), kLime);
  if (row == SelectedPathRow && zoom != 0) {
    // Half the window size: zoom 200 on an 800-wide canvas gives a = 200, a window half the frame
    // wide.
    const int32_t a = int32_t(Round(double(W) / zoom * 50)), b = int32_t(Round(double(H) / zoom * 50));
    DrawRectangle(canvas, x - a, y - b, x + a - 3, y + b - 3, kRed);
  }
}

// Each redraw starts from the clean movie frame, so older marks never pile up.
void StartCanvas(TBitmap32& canvas) { canvas = PathFrameBitmap; }

// One segment of the spline: a cubic per coordinate (X, Y, zoom).
struct Segment {
  double c[3][4];  // a, b, c2, d
  double Eval(int32_t coord, double t) const {
    const double* k = c[coord];
    // Horner form of k0 + k1 t + k2 t^2 + k3 t^3.
    return k[0] + t * (k[1] + t * (k[2] + t * k[3]));
  }
};

void EvalSample(const Segment& s, double u, std::vector<float>& out) {
  // out needs three elements: X, Y, zoom.
  out[0] = float(s.Eval(0, u));
  out[1] = float(s.Eval(1, u));
  // Between key points the curve can dip below the whole frame; the window never grows past it.
  out[2] = std::max(100.0f, float(s.Eval(2, u)));
}

void FillFrame(int32_t n, float zoom, float x, float y) {
  // Frame numbers outside the built arrays, or arrays not yet built, are ignored.
  if (frames.size() < 3 || n < 0 || size_t(n) >= frames[0].size()) return;
  frames[0][size_t(n)] = zoom;
  frames[1][size_t(n)] = x;
  frames[2][size_t(n)] = y;
}

}  // namespace

// ---- Key-point table ----

TKeyPointTable::TKeyPointTable() { Clear(); }

// SetCell and SetColWidth return early when nothing changes, so this runs, and Sync fires, only
// for real changes.
void TKeyPointTable::Changed() {
  ++revision_;
  if (Sync) Sync();
}

void TKeyPointTable::Clear() {
  rows_.assign(size_t(PathGridRows), {});
  colWidths_.fill(kDefaultColWidth);
  Changed();
}

void TKeyPointTable::SetRowCount(int32_t rows) {
  // The table keeps at least the header and one key point.
  rows = std::max(rows, 2);
  if (rows == RowCount()) return;
  rows_.resize(size_t(rows));
  Changed();
}

const std::string& TKeyPointTable::Cell(int32_t col, int32_t row) const {
  if (col < 0 || col >= PathGridColumns || row < 0 || row >= RowCount()) return kEmpty;
  return rows_[size_t(row)][size_t(col)];
}

void TKeyPointTable::SetCell(int32_t col, int32_t row, const std::string& text) {
  if (col < 0 || col >= PathGridColumns || row < 0 || row >= RowCount()) return;
  if (rows_[size_t(row)][size_t(col)] == text) return;
  rows_[size_t(row)][size_t(col)] = text;
  Changed();
}

void TKeyPointTable::ClearCells(int32_t row, int32_t firstCol, int32_t lastCol) {
  for (int32_t c = firstCol; c <= lastCol; ++c) SetCell(c, row, "");
}

void TKeyPointTable::SetColWidth(int32_t col, int32_t width) {
  if (col < 0 || col >= PathGridColumns || colWidths_[size_t(col)] == width) return;
  colWidths_[size_t(col)] = width;
  Changed();
}

bool CellInteger(int32_t col, int32_t row, int32_t& value) {
  return ReadKeyInteger(KeyPoints.Cell(col, row), value);
}

// Clearing Sync before Clear keeps the Changed call inside Clear from reaching the mirror.
void ResetState() {
  StopMoviePlayer = nullptr;
  ReadMovieFrame = nullptr;
  KeyPoints.Sync = nullptr;
  KeyPoints.Clear();
  for (auto& row : PathPoints) row.fill(0);
  ipad = 1;
  mfr = 0;
  MovieFrameRate = 0;
  SelectedPathRow = SelectedPathCol = 0;
  PathChanged = false;
  PathFrameBitmap = TBitmap32();
  frames.assign(1, std::vector<float>(1, 0.0f));
  PathSamples.clear();
  PathFileName.clear();
  PathErrorRow = 0;
  PathErrorValue.clear();
}

// Sync is set first, so every width and cell set below is mirrored too. Row 1 becomes frame 1,
// centred at 50/50, zoom 100 (the whole frame), and PathPoints gets the same values.
void InitPathGrid() {
  KeyPoints.Sync = MirrorPathGrid;
  MirrorPathGrid();
  for (int32_t c = 1; c <= 4; ++c) KeyPoints.SetColWidth(c, 54);
  KeyPoints.SetColWidth(5, 286);
  const std::string header[PathGridColumns] = {"ID", Interactive(323), "Hor", "Ver", "Zoom", Interactive(324)};
  for (int32_t c = 0; c < PathGridColumns; ++c) KeyPoints.SetCell(c, 0, header[c]);
  const std::string first[] = {"1", "50", "50", "100", Interactive(325)};
  for (int32_t c = 1; c < PathGridColumns; ++c) KeyPoints.SetCell(c, 1, first[c - 1]);
  for (int32_t r = 1; r < KeyPoints.RowCount(); ++r) KeyPoints.SetCell(0, r, IntToStr(r));
  PathPoints[1][1] = 1;
  PathPoints[2][1] = 50;
  PathPoints[3][1] = 50;
  PathPoints[4][1] = 100;
}

// X and Y are the click position in percent of the view. bx and by are its distance to the nearer
// frame edge as a fraction of the frame size (0 to 0.5 inside). The zoom is 52 divided by the
// smaller fraction: a click at the centre gives m = 0.5 and zoom 104, while m = 0.1 gives 520.
TClickPoint KeyPointFromClick(int32_t x, int32_t y, int32_t viewWidth, int32_t viewHeight, int32_t frameWidth,
                              int32_t frameHeight) {
  TClickPoint p{};
  p.X = viewWidth > 0 ? int32_t(Round(double(x) / viewWidth * 100)) : 50;
  p.Y = viewHeight > 0 ? int32_t(Round(double(y) / viewHeight * 100)) : 50;
  p.bx = frameWidth > 0 ? float(double(std::min(x, frameWidth - x)) / frameWidth) : 0.0f;
  p.by = frameHeight > 0 ? float(double(std::min(y, frameHeight - y)) / frameHeight) : 0.0f;
  const double m = std::min(p.bx, p.by);
  // On or beyond the frame's edge no window fits: the smallest window the path allows.
  p.Zoom = m > 0 ? int32_t(std::min<int64_t>(MaxPathZoom, Round(52 / m))) : MaxPathZoom;
  return p;
}

bool AppendKeyPoint(int32_t frame, const TClickPoint& p) {
  // At MaxKeyPoints nothing is added, and false is returned.
  if (ipad >= MaxKeyPoints) {
    Log(Format("AddPathPoint: at most %d key points", MaxKeyPoints));
    return false;
  }
  ipad = std::max(ipad, 0) + 1;
  // The table always shows at least 10 rows.
  KeyPoints.SetRowCount(std::max(10, ipad + 1));
  KeyPoints.SetCell(0, ipad, IntToStr(ipad));
  // A frame past the movie's last is pulled back to mfr.
  const int32_t values[4] = {std::min(mfr, frame), p.X, p.Y, p.Zoom};
  for (int32_t c = 0; c < 4; ++c) {
    KeyPoints.SetCell(c + 1, ipad, IntToStr(values[c]));
    PathPoints[size_t(c + 1)][size_t(ipad)] = values[c];
  }
  return true;
}

// Mode 0 keeps only the first key point. Mode 1 deletes the selected row by moving later rows up.
// Mode 2 inserts an empty row at the selection by moving rows down. Any other mode does nothing.
void EditKeyPointRows(uint8_t mode) {
  switch (mode) {
    case 0:
      KeyPoints.SetRowCount(PathGridRows);
      for (int32_t r = 2; r <= ipad; ++r) KeyPoints.ClearCells(r, 1, 5);
      for (int32_t r = 1; r < PathGridRows; ++r) KeyPoints.SetCell(0, r, IntToStr(r));
      ipad = 1;
      break;
    case 1: {
      if (ipad < 1) return;
      // Row 0 is the header: a selection there deletes the first key point, never the header.
      for (int32_t r = std::max(1, SelectedPathRow); r <= ipad; ++r)
        for (int32_t c = 1; c <= 5; ++c) KeyPoints.SetCell(c, r, KeyPoints.Cell(c, r + 1));
      KeyPoints.ClearCells(ipad, 1, 5);
      --ipad;
      break;
    }
    case 2: {
      if (ipad >= MaxKeyPoints) {
        Log(Format("EditPathRows: at most %d key points", MaxKeyPoints));
        return;
      }
      ipad = std::max(ipad, 0);
      KeyPoints.SetRowCount(std::max(PathGridRows, ipad + 2));
      KeyPoints.SetCell(0, ipad + 1, IntToStr(ipad + 1));
      // Insertion starts at row 2 at the earliest, so the first key point stays first. Example:
      // with ipad = 3 and row 2 selected, row 3 moves to 4, row 2 moves to 3, row 2 is cleared,
      // and ipad becomes 4.
      const int32_t s = std::max(2, SelectedPathRow);
      for (int32_t r = ipad; r >= s; --r)
        for (int32_t c = 1; c <= 5; ++c) KeyPoints.SetCell(c, r + 1, KeyPoints.Cell(c, r));
      KeyPoints.ClearCells(s, 1, 5);
      ++ipad;
      break;
    }
    default:
      break;
  }
}

// ---- Validation ----

int16_t ValidateKeyPoints(int32_t viewWidth, int32_t viewHeight) {
  Log(Format("ipad=%d mfr=%d", ipad, mfr));
  if (ipad == 1) return 0;
  if (mfr == 0) return 99;
  int16_t err = 0;
  PathErrorRow = 0;
  PathErrorValue.clear();
  const int32_t W = viewWidth, H = viewHeight;
  // The column whose value each code tests: 1 frame, 2 X, 3 Y, 4 zoom.
  auto testedColumn = [](int16_t code) {
    switch (code) {
      case 2: case 4: return 2;
      case 3: case 5: return 3;
      case 11: case 12: return 4;
      default: return 1;
    }
  };
  auto fail = [&](int32_t row, int16_t code, int32_t text) {
    KeyPoints.SetCell(5, row, Interactive(text));
    err = code;
    PathErrorRow = row;
    PathErrorValue = KeyPoints.Cell(testedColumn(code), row);
    Log(Format("Err=%d", err));
  };
  for (int32_t i = 1; i <= std::min(ipad, MaxKeyPoints); ++i) {
    int32_t v[4];
    bool numbers = true;
    for (int32_t c = 0; c < 4; ++c) numbers = CellInteger(c + 1, i, v[c]) && numbers;
    if (!numbers) {
      KeyPoints.SetCell(5, i, Interactive(383));
      err = 13;
      PathErrorRow = i;
      // The columns are scanned downward, so the leftmost bad cell is assigned last and wins.
      for (int32_t c = 4; c >= 1; --c)  // the first cell that is no number
        if (!CellInteger(c, i, v[c - 1])) PathErrorValue = KeyPoints.Cell(c, i);
      continue;
    }
    for (int32_t c = 0; c < 4; ++c) PathPoints[size_t(c + 1)][size_t(i)] = v[c];
    const int32_t frame = v[0], X = v[1], Y = v[2];
    int32_t zoom = v[3];
    KeyPoints.SetCell(5, i, "");
    if (frame < 0) fail(i, 1, 371);
    if (err == 0 && X < 0) fail(i, 2, 372);
    if (err == 0 && Y < 0) fail(i, 3, 373);
    if (err == 0 && X > 100) fail(i, 4, 374);
    if (err == 0 && Y > 100) fail(i, 5, 375);
    if (err == 0) {
      for (int32_t j = 1; j <= ipad; ++j) {
        int32_t other;
        if (j != i && CellInteger(1, j, other) && other == frame) {
          fail(i, 6, 376);
          break;
        }
      }
    }
    if (err == 0 && i > 1 && PathPoints[1][size_t(i - 1)] >= frame) fail(i, 7, 377);
    if (err == 0 && frame > mfr) fail(i, 9, 379);
    // The first key point's frame is reset to 1 in the cell and in PathPoints. The error is then
    // reported against row 1 with the cell's old text.
    if (err == 0 && PathPoints[1][1] != 1) {
      const std::string first = KeyPoints.Cell(1, 1);
      KeyPoints.SetCell(1, 1, "1");
      PathPoints[1][1] = 1;
      fail(i, 10, 380);
      PathErrorRow = 1;
      PathErrorValue = first;
    }
    if (err == 0 && zoom < 100) fail(i, 11, 381);
    // A deeper zoom draws tiles of gigabytes and shows less than one cell.
    if (err == 0 && zoom > MaxPathZoom) fail(i, 12, 393);

    // The widest window centred on the point that stays inside the frame.
    const float m = float(X / 100.0 * W), u = float(Y / 100.0 * H);
    const float o = float(2 * std::min(double(m), W - double(m)));
    const float vv = float(2 * std::min(double(u), H - double(u)));
    if (err == 0 && W > 0 && H > 0) {
      double need = std::max(W / double(o), H / double(vv)) * 100;
      // A point on the frame's edge leaves no room (a zero width): the smallest window allowed.
      if (!(need <= MaxPathZoom)) need = MaxPathZoom;
      if (need > zoom) {
        const int32_t old = zoom;
        zoom = int32_t(Round(need));
        const std::string text = Format("%d", zoom);
        KeyPoints.SetCell(4, i, text);
        PathPoints[4][size_t(i)] = zoom;
        KeyPoints.SetCell(5, i, Format("%s %d->%s)", Interactive(384).c_str(), old, text.c_str()));
      }
    }
    Log(Format("%d %d  %d %d %d %d %f %f", W, H, frame, X, Y, zoom, double(o), double(vv)));
  }
  return err;
}

// ---- Camera path ----

void BuildLinearPath() {
  frames.assign(3, std::vector<float>(size_t(std::max(mfr, 0)) + 6, 0.0f));
  if (ipad <= 1) {
    for (int32_t n = 1; n <= mfr + 1; ++n) FillFrame(n, float(PathPoints[4][1]), float(PathPoints[2][1]), float(PathPoints[3][1]));
    return;
  }
  const int32_t last = std::min(ipad, MaxKeyPoints);
  const int32_t top = int32_t(frames[0].size()) - 1;
  int32_t n = 1;
  for (int32_t k = 1; k < last; ++k) {
    const int64_t f0 = PathPoints[1][size_t(k)], f1 = PathPoints[1][size_t(k + 1)];
    // Two key points on the same frame are skipped, which avoids a division by zero.
    if (f1 == f0) continue;
    // n runs on across segments, while l restarts at 0 at each key frame.
    for (int64_t l = 0; n < f1 && n <= top; ++l, ++n) {
      float v[3];
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t row = c == 0 ? 4 : c + 1;  // zoom, X, Y
        const int64_t a = PathPoints[size_t(row)][size_t(k)], b = PathPoints[size_t(row)][size_t(k + 1)];
        v[c] = float(double(a) + double((b - a) * l) / double(f1 - f0));
      }
      FillFrame(n, v[0], v[1], v[2]);
    }
  }
  const float z = float(PathPoints[4][size_t(last)]), x = float(PathPoints[2][size_t(last)]),
              y = float(PathPoints[3][size_t(last)]);
  for (int32_t f = std::max(1, PathPoints[1][size_t(last)]); f <= std::min(mfr, top); ++f) FillFrame(f, z, x, y);
  // This also sets the last key frame when it lies past mfr but still inside the arrays.
  if (PathPoints[1][size_t(last)] >= 1) FillFrame(PathPoints[1][size_t(last)], z, x, y);
}

void BuildSmoothPath(bool constantSpeed) {
  frames.assign(3, std::vector<float>(size_t(std::max(mfr, 0)) + 6, 0.0f));
  if (ipad <= 1) {
    // One key point is held for every frame; it never reaches the spline.
    std::vector<float> p;
    // ReadRowFloats is preferred; PathPoints serves only when the row cannot be read.
    if (ipad < 1 || !ReadRowFloats(1, p))
      p = {float(PathPoints[1][1]), float(PathPoints[2][1]), float(PathPoints[3][1]), float(PathPoints[4][1])};
    for (int32_t n = 1; n <= mfr + 1; ++n) FillFrame(n, p[3], p[1], p[2]);
    return;
  }
  const int32_t n = std::min(ipad, MaxKeyPoints);
  Tvect points(size_t(n) + 1);
  // A cell that cannot be read counts as 0, because its read result is not checked here.
  for (int32_t k = 1; k <= n; ++k) ReadRowFloats(k, points[size_t(k)]);
  const Tvect samples = FitPathSpline(points, n, mfr, true, constantSpeed);
  for (int32_t f = 1; f <= mfr; ++f) {
    const std::vector<float>& s = samples[size_t(f)];
    // Samples are ordered X, Y, zoom, while frames is ordered zoom, X, Y.
    FillFrame(f, s[2], s[0], s[1]);
  }
}

// points[k] is [frame, X, Y, zoom] for k = 1 to n. Each returned sample is {X, Y, zoom}; X and Y
// are scaled to view pixels unless unscaled is set, and zoom is never scaled. The sample count is
// left in PathPoints[1][0].
Tvect FitPathSpline(const Tvect& points, int32_t n, int32_t frameCount, bool unscaled, bool constantSpeed,
                    int32_t viewWidth, int32_t viewHeight) {
  frameCount = std::max(frameCount, 0);
  Tvect samples(size_t(frameCount) + 3, std::vector<float>(3, 0.0f));
  const int32_t top = frameCount + 2;
  if (n < 2) {
    // With no key point, every sample stays zero.
    if (n == 1)
      for (auto& s : samples) s = {points[1][1], points[1][2], std::max(100.0f, points[1][3])};
    PathPoints[1][0] = frameCount;
    return samples;
  }

  // Tangents of the natural cubic spline: M D = rhs, M tridiagonal [2 1; 1 4 1; ...; 1 2].
  auto M = std::make_shared<uDynArrays::TFArr2D>(n, n);
  for (int32_t r = 1; r <= n; ++r) {
    M->SetValue(r, r, (r == 1 || r == n) ? 2 : 4);
    if (r > 1) M->SetValue(r, r - 1, 1);
    if (r < n) M->SetValue(r, r + 1, 1);
  }
  // The matrix depends only on n, so it is inverted once and reused for all three coordinates.
  const auto Minv = uDynObjAlg::PseudoInverse(M, uMatTypes::MaxInt, 4.9406564584124654e-324, 0);
  std::vector<Segment> seg(static_cast<size_t>(n));  // 1..n-1
  const double scale[3] = {unscaled ? 1.0 : viewWidth / 100.0, unscaled ? 1.0 : viewHeight / 100.0, 1.0};
  auto rhs = std::make_shared<uDynArrays::TFArr1D>(n);
  auto D = std::make_shared<uDynArrays::TFArr1D>(n);
  for (int32_t coord = 0; coord < 3; ++coord) {
    auto c = [&](int32_t k) { return double(points[size_t(k)][size_t(coord + 1)]); };
    rhs->SetValue(1, 3 * (c(2) - c(1)));
    for (int32_t r = 2; r < n; ++r) rhs->SetValue(r, 3 * (c(r + 1) - c(r - 1)));
    rhs->SetValue(n, 3 * (c(n) - c(n - 1)));
    uDynArrUtils::MulVec(Minv, rhs, D);
    const double s = scale[coord];
    // Hermite form: at t = 0 the curve is c(k) with slope Dk, and at t = 1 it is c(k+1) with slope
    // Dk1; the four coefficients sum to c(k+1).
    for (int32_t k = 1; k < n; ++k) {
      const double Dk = D->GetValue(k), Dk1 = D->GetValue(k + 1);
      double* q = seg[size_t(k)].c[coord];
      q[0] = s * c(k);
      q[1] = s * Dk;
      q[2] = s * (3 * (c(k + 1) - c(k)) - 2 * Dk - Dk1);
      q[3] = s * (2 * (c(k) - c(k + 1)) + Dk + Dk1);
    }
  }

  // Segment lengths along the X-Y curve.
  std::vector<float> L(size_t(n), 0.0f);
  float T = 0;
  bool measurable = true;
  for (int32_t k = 1; k < n; ++k) {
    const Segment& sg = seg[size_t(k)];
    for (int32_t j = 1; j <= 25; ++j) {
      const double t0 = (j - 1) / 25.0, t1 = j / 25.0;
      const double dx = sg.Eval(0, t1) - sg.Eval(0, t0), dy = sg.Eval(1, t1) - sg.Eval(1, t0);
      L[size_t(k)] += float(std::sqrt(dx * dx + dy * dy));
    }
    T += L[size_t(k)];
    // Key points that differ only in zoom make a segment of no length, which equal arc-length steps
    // cannot pass through.
    if (!(L[size_t(k)] > 0) || !std::isfinite(L[size_t(k)])) measurable = false;
  }
  // B is the frame of the last key point; a value of 0 falls back to the whole movie.
  int32_t B = int32_t(Round(points[size_t(n)][0]));
  if (B == 0) B = frameCount;

  int32_t m = 0;
  if (constantSpeed && measurable && B > 1 && T > 0 && std::isfinite(T)) {
    // Frames 1 to B take the whole curve: B - 1 equal steps of arc length, so the first and the
    // last key frame hold their key points.
    const double step = double(T) / (B - 1);
    double cum = 0;
    int32_t k = 1;
    for (m = 1; m <= B && m <= top; ++m) {
      const double s = step * (m - 1);
      // At most one segment is advanced per frame, and k never passes the last segment.
      if ((s - cum) / L[size_t(k)] > 1 && k < n - 1) {
        ++k;
        cum += L[size_t(k - 1)];
      }
      if (m == B) {
        EvalSample(seg[size_t(n - 1)], 1.0, samples[size_t(m)]);
      } else {
        EvalSample(seg[size_t(k)], (s - cum) / L[size_t(k)], samples[size_t(m)]);
      }
    }
    // The loop leaves m one past the last sample written.
    --m;
  } else {
    // Segment k covers frames E to F - 1, and the last segment also takes F. Example: E = 1 and F
    // = 11 give u = 0, 0.1, ..., 0.9.
    for (int32_t k = 1; k < n; ++k) {
      const int32_t E = int32_t(Round(points[size_t(k)][0])), F = int32_t(Round(points[size_t(k + 1)][0]));
      if (F <= E) continue;
      const int32_t end = (k == n - 1) ? F : F - 1;
      for (int32_t i = E; i <= end; ++i) {
        ++m;
        if (m <= frameCount) EvalSample(seg[size_t(k)], double(i - E) / (F - E), samples[size_t(m)]);
      }
    }
    if (m == 0) {
      ++m;
      EvalSample(seg[1], 0, samples[1]);
    }
  }
  PathPoints[1][0] = m;
  // Frames after the last key frame repeat the last sample, so the camera holds still.
  if (B < frameCount) {
    const int32_t from = std::min(m, top);
    for (int32_t f = from + 1; f <= frameCount; ++f) samples[size_t(f)] = samples[size_t(from)];
  }
  return samples;
}

// ---- Drawing ----

void RedrawLinearPath(TBitmap32& canvas) {
  StartCanvas(canvas);
  const int32_t W = canvas.Width(), H = canvas.Height();
  bool started = false;
  int32_t px = 0, py = 0;
  for (int32_t i = 1; i <= ipad; ++i) {
    int32_t v[4];
    bool numbers = true;
    for (int32_t c = 0; c < 4; ++c) numbers = CellInteger(c + 1, i, v[c]) && numbers;
    if (!numbers) continue;
    const int32_t x = int32_t(Round(double(W) * v[1] / 100)), y = int32_t(Round(double(H) * v[2] / 100));
    if (started) DrawLine(canvas, px, py, x, y, kLime);
    started = true;
    px = x;
    py = y;
    Log(Format("RedrawLinearPath: %d/%d at %d,%d", i, ipad, x, y));
    DrawKeyPointMark(canvas, i, x, y, v[3], kLime);
  }
}

void RedrawSmoothPath(TBitmap32& canvas, bool constantSpeed) {
  // The Busy flag keeps a redraw from starting inside another, and the ScopeExit clears it on
  // every return.
  bool* busy = Form1 ? &Form1->Busy : nullptr;
  if (busy && *busy) return;
  if (busy) *busy = true;
  ScopeExit release([busy] {
    if (busy) *busy = false;
  });
  StartCanvas(canvas);
  const int32_t W = canvas.Width(), H = canvas.Height();
  const int32_t n = std::min(ipad, MaxKeyPoints);
  Tvect points(size_t(std::max(n, 0)) + 1);
  bool lastRead = false;
  for (int32_t k = 1; k <= n; ++k) lastRead = ReadRowFloats(k, points[size_t(k)]);
  // Refitting needs the last row to parse; otherwise the cached samples are drawn again.
  if (lastRead && PathChanged) PathSamples = FitPathSpline(points, n, mfr, false, constantSpeed, W, H);
  // This keeps the index within PathSamples even when the stored count is from another fit.
  const int32_t count = std::min<int64_t>(PathPoints[1][0], int64_t(PathSamples.size()) - 1);
  for (int32_t k = 2; k <= count; ++k)
    DrawLine(canvas, int32_t(Round(PathSamples[size_t(k - 1)][0])), int32_t(Round(PathSamples[size_t(k - 1)][1])),
             int32_t(Round(PathSamples[size_t(k)][0])), int32_t(Round(PathSamples[size_t(k)][1])), kLime);
  for (int32_t i = 1; i <= n; ++i) {
    int32_t zoom, X, Y;
    if (!CellInteger(4, i, zoom) || !CellInteger(2, i, X) || !CellInteger(3, i, Y))
      continue;
    const int32_t x = int32_t(Round(double(W) * X / 100)), y = int32_t(Round(double(H) * Y / 100));
    DrawKeyPointMark(canvas, i, x, y, zoom, i == SelectedPathRow ? kRed : kLime);
  }
}

// ---- Frame preview ----

bool CameraWindowAt(int32_t n, int32_t width, int32_t height, TCameraWindow& cam) {
  if (n <= 0 || frames.size() < 3 || size_t(n) >= frames[0].size()) return false;
  cam.Zoom = frames[0][size_t(n)];
  cam.X = frames[1][size_t(n)];
  cam.Y = frames[2][size_t(n)];
  if (cam.Zoom == 0) return false;
  const double Z = cam.Zoom;
  cam.Left = int32_t(Round(width * (cam.X / 100.0 - 50 / Z) * Z / 100));
  cam.Top = int32_t(Round(height * (cam.Y / 100.0 - 50 / Z) * Z / 100));
  return true;
}

TBitmap32 SimulatedFramePicture(const TBitmap32& frame, const TCameraWindow& cam, bool wire, int32_t xCells,
                                int32_t yCells, bool border) {
  // Results are drawn at the size of the path picture when there is one, so they line up with the
  // path canvas.
  const int32_t W = PathFrameBitmap.Empty() ? frame.Width() : PathFrameBitmap.Width();
  const int32_t H = PathFrameBitmap.Empty() ? frame.Height() : PathFrameBitmap.Height();
  TBitmap32 pic = Bitmap32Ops::Resample(frame, W, H, TResamplerKind::Linear);
  if (wire) {
    for (int32_t i = 0; i < xCells; ++i) {
      const int32_t x = int32_t(Round(double(i) * W / xCells));
      DrawLine(pic, x, 0, x, H, kSilver);
    }
    for (int32_t j = 0; j < yCells; ++j) {
      const int32_t y = int32_t(Round(double(j) * H / yCells));
      DrawLine(pic, 0, y, W, y, kSilver);
    }
  }
  if (border && cam.Zoom != 0) {
    const double Z = cam.Zoom;
    // Left and Top are scaled back to frame size: 500 at zoom 200 becomes 250, and the window on a
    // 1000-wide frame spans 250 to 750.
    const int32_t x0 = int32_t(Round(cam.Left * 100 / Z)), y0 = int32_t(Round(cam.Top * 100 / Z));
    DrawRectangle(pic, x0, y0, x0 + int32_t(Round(W * 100 / Z)), y0 + int32_t(Round(H * 100 / Z)), kLime);
    const int32_t cx = int32_t(Round(W * cam.X / 100.0)), cy = int32_t(Round(H * cam.Y / 100.0));
    DrawLine(pic, cx - 4, cy, cx + 4, cy, kLime);
    DrawLine(pic, cx, cy - 4, cx, cy + 4, kLime);
  }
  return pic;
}

std::string FrameTimeText(int32_t n, float frameRate) {
  // No frame rate, no time: the frame number cannot be turned into seconds.
  if (Round(frameRate) < 1) return "";
  // Frames count from 1: the first picture is at 00:00,000. The label shows decoded frames and the
  // player's position in this same format.
  const int64_t k = std::max<int64_t>(n, 1) - 1;
  // Example: frame 26 at 25 fps gives k = 25, which is 1,000,000 counter units.
  return VideoSupport::CounterToTimeText(Round(double(k) * 1000000.0 / double(frameRate)));
}

// ---- Path files ----

namespace {
// One section per table column. Each key adds a three-digit key-point number, for example X007.
const char* const kSections[5] = {"Frames", "X-shift", "Y-shift", "Zoom", "Remarks"};
const char* const kKeys[5] = {"Frame%3.3d", "X%3.3d", "Y%3.3d", "Zoom%3.3d", "Remark%3.3d"};
}  // namespace

bool WriteMoviePath(const std::string& fileName) {
  TIniFile ini(fileName);
  ini.BeginUpdate();
  // The file holds this path only: keys of a longer path saved there before go.
  ini.EraseSection("Set");
  // Entries of both sections are written for key points 1 to ipad, for columns 1 to 5.
  for (const char* s : kSections) ini.EraseSection(s);
  ini.WriteInteger("Set", "Points", ipad);
  for (int32_t k = 1; k <= ipad; ++k)
    for (int32_t c = 0; c < 5; ++c) ini.WriteString(kSections[c], Format(kKeys[c], k), KeyPoints.Cell(c + 1, k));
  return ini.EndUpdate();
}

bool ReadMoviePath(const std::string& fileName) {
  // A missing file returns false and leaves the table as it was.
  if (!FileExists(fileName)) return false;
  TIniFile ini(fileName);
  // Row 1 is never cleared here, so a file with no points leaves its old contents.
  for (int32_t r = 2; r <= ipad; ++r) KeyPoints.ClearCells(r, 1, 5);
  // The count comes from a file: never more key points than the table holds, never fewer than none.
  ipad = std::clamp(ini.ReadInteger("Set", "Points", 0), 0, MaxKeyPoints);
  KeyPoints.SetRowCount(std::max(KeyPoints.RowCount(), ipad + 1));
  for (int32_t k = 1; k <= ipad; ++k) {
    KeyPoints.SetCell(0, k, IntToStr(k));
    for (int32_t c = 0; c < 5; ++c) KeyPoints.SetCell(c + 1, k, ini.ReadString(kSections[c], Format(kKeys[c], k), ""));
  }
  if (ipad == 0) ipad = 1;
  return true;
}

// ---- Pictures ----

TBitmap32 CenterCropped(const TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TBitmap32 out;
  CenterCropInto(bitmap, x0, y0, x1, y1, out);
  return out;
}

namespace {

// Where the centre cut of w x h takes its pixels from: [left, left + sw) x [top, top + sh) of the
// picture, squeezed into w x h when the halves round apart.
struct TCentreCut {
  int32_t left, top, sw, sh;
};
// Example: W = 1000 and w = 499 give left = Round(250.5) = 250 and a right edge of Round(749.5) =
// 750 (halves rounded to even), so sw = 500 is one pixel wider than the target.
TCentreCut CentreCutOf(int32_t W, int32_t H, int32_t w, int32_t h) {
  const int32_t left = int32_t(Round((W - w) / 2.0)), top = int32_t(Round((H - h) / 2.0));
  return TCentreCut{left, top, int32_t(Round((W + w) / 2.0)) - left, int32_t(Round((H + h) / 2.0)) - top};
}

}  // namespace

// True only when the cut is exactly w x h and lies inside the picture; part then holds that
// rectangle.
bool PlainCenterCut(const TBitmap32& bitmap, int32_t w, int32_t h, TRect& part) {
  const int32_t W = bitmap.Width(), H = bitmap.Height();
  if (w <= 0 || h <= 0) return false;
  const TCentreCut c = CentreCutOf(W, H, w, h);
  if (c.sw != w || c.sh != h || c.left < 0 || c.left + w > W || c.top < 0 || c.top + h > H) return false;
  part = Rect(c.left, c.top, c.left + w, c.top + h);
  return true;
}

void CenterCropInto(const TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TBitmap32& out) {
  // Negative sizes give an empty result.
  const int32_t w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);
  const int32_t W = bitmap.Width(), H = bitmap.Height();
  const auto [left, top, sw, sh] = CentreCutOf(W, H, w, h);
  out.Reshape(w, h);
  // Black where no source pixel lands; a plain cut inside the picture writes every pixel.
  if (!(sw == w && left >= 0 && left + w <= W && top >= 0 && top + sh <= H)) out.Clear(clBlack32);
  // Halves rounded to even can make the source a pixel wider than the target: it is then squeezed.
  std::vector<int32_t> xs(static_cast<size_t>(w));
  // Maps each target column to a source column. Example: W = 100 and w = 200 give left = -50, so
  // columns whose source is outside 0 to 99 stay black.
  for (int32_t x = 0; x < w; ++x) xs[size_t(x)] = left + int32_t(int64_t(x) * sw / w);
  // Rows are split into bands of 64 for Parallel::ForBands; each row writes only its own target
  // line.
  Parallel::ForBands(h, 64, [&](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
      const int32_t sy = top + int32_t(int64_t(y) * sh / h);
      // A row with no source stays black from the Clear above.
      if (sy < 0 || sy >= H) continue;
      const TColor32* src = bitmap.ScanLine(sy);
      TColor32* dst = out.ScanLine(y);
      if (sw == w && left >= 0 && left + w <= W) {  // a plain cut
        std::copy_n(src + left, w, dst);
        continue;
      }
      for (int32_t x = 0; x < w; ++x)
        if (xs[size_t(x)] >= 0 && xs[size_t(x)] < W) dst[x] = src[xs[size_t(x)]];
    }
  });
}

void CenterCropBitmap32(TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The cut is made into a separate bitmap, because reshaping the source before it is read would
  // destroy the pixels being copied.
  bitmap = CenterCropped(bitmap, x0, y0, x1, y1);
}

}  // namespace CameraPath
