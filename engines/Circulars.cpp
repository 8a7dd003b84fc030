// The geometry of the four circular patterns, their previews over the source, their grid lines on a
// mosaic, the circular bars and the size a circular mosaic gets.
#include "engines/Circulars.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"

namespace Circulars {

float CircCenterX = 0.5f, CircCenterY = 0.5f;
int32_t CircAmount = 20, CircAngle = 0, CircDensity = 15, CircBalance = 8;
float CircCenterPxX = 0, CircCenterPxY = 0;
bool AngleBarPreview = false;
TPatternPoints PatternPoints;
int32_t PatternCols = 0, PatternRows = 0;
std::array<TPoint, 7> SegmentPoints{};
std::vector<std::array<TPoint, 5>> SegmentCorners(1);
int32_t SegmentCount = 0;
bool CircSourceHasAlpha = false;

// Restores the same defaults the definitions above start with; SegmentCorners keeps one unused
// entry because corners are stored 1-based.
void ResetState() {
  CircCenterX = CircCenterY = 0.5f;
  CircAmount = 20;
  CircAngle = 0;
  CircDensity = 15;
  CircBalance = 8;
  CircCenterPxX = CircCenterPxY = 0;
  AngleBarPreview = false;
  PatternPoints = TPatternPoints();
  PatternCols = PatternRows = 0;
  SegmentPoints = {};
  SegmentCorners.assign(1, {});
  SegmentCount = 0;
  CircSourceHasAlpha = false;
}

void TPatternPoints::SetSize(int32_t columns, int32_t rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  // The old points are dropped, not kept. Negative sizes become 0, which gives an empty table
  // whose every read falls outside it.
  points_.assign(size_t(columns_) * size_t(rows_), TPoint{});
}

TPoint TPatternPoints::At(int32_t column, int32_t row) const {
  // A read outside the table gives (0, 0) rather than failing, so a corner lookup at a table edge
  // quietly yields the origin.
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return TPoint{};
  // Column-major: with 4 rows, entry (2, 1) sits at index 2 * 4 + 1 = 9.
  return points_[size_t(column) * size_t(rows_) + size_t(row)];
}

void TPatternPoints::Set(int32_t column, int32_t row, TPoint p) {
  // A write outside the table is dropped without notice.
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  points_[size_t(column) * size_t(rows_) + size_t(row)] = p;
}

namespace {

constexpr double kPi = std::numbers::pi;

// Antialiased lines and circles on a bitmap, through a painter over the bitmap's own memory. Our
// points name pixels; the painter's pixel centres lie half a pixel further.
class TLinePen {
 public:
  // If the bitmap gives a null image, the painter is never begun. Active() is then false and every
  // drawing call below does nothing. Only the colour's red, green and blue reach the pen, and a
  // width below 1 is raised to 1.
  TLinePen(TBitmap32& bitmap, int32_t width, TColor32 colour) : image_(bitmap.AsQImage()) {
    if (image_.isNull()) return;
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(RedComponent(colour), GreenComponent(colour), BlueComponent(colour)));
    pen.setWidthF(std::max(width, 1));
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
  }
  bool Active() const { return painter_.isActive(); }
  void Line(double x1, double y1, double x2, double y2) {
    if (Active()) painter_.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
  }
  // The scale is applied before the half-pixel shift. With scale 2, the point (10, 5) becomes (20,
  // 10) and is drawn at (20.5, 10.5).
  void Line(TPoint a, TPoint b, double scale = 1.0) {
    Line(a.X * scale, a.Y * scale, b.X * scale, b.Y * scale);
  }
  void Polyline(const std::vector<TPoint>& points) {
    // A single point or none draws nothing.
    if (!Active() || points.size() < 2) return;
    std::vector<QPointF> q;
    q.reserve(points.size());
    for (const TPoint& p : points) q.emplace_back(p.X + 0.5, p.Y + 0.5);
    painter_.drawPolyline(q.data(), int(q.size()));
  }
  void Circle(double cx, double cy, double r) {
    if (Active()) painter_.drawEllipse(QPointF(cx + 0.5, cy + 0.5), r, r);
  }

 private:
  // image_ must be declared before painter_: members are destroyed in reverse order, so the
  // painter ends before its image goes.
  QImage image_;
  QPainter painter_;
};

// The arc of radius r from angle a over sweep as `steps` segments, its points rounded.
void AppendArc(std::vector<TPoint>& points, double cx, double cy, double r, double a, double sweep, int32_t steps) {
  // Gives steps + 1 points, both ends included. With sweep pi/2 and 2 steps, the angles are a, a +
  // pi/4 and a + pi/2.
  for (int32_t s = 0; s <= steps; ++s) points.push_back(PolarPoint(cx, cy, r, a + sweep * s / steps));
}

int32_t ArcSteps(double sweep, double radius, double divisor) {
  // About one segment per divisor pixels of arc length, never fewer than 2. Sweep 0.5 at radius
  // 100 with divisor 10 gives 5 steps.
  return std::max<int32_t>(2, int32_t(Round(sweep * radius / divisor)));
}

// Random(100) / 100 as a 32-bit float.
float RandomFraction() { return float(Random(100)) / 100.0f; }

}  // namespace

TPoint PolarPoint(double cx, double cy, double r, double a) {
  // x follows the sine and y the cosine. With r 10, angle 0 gives (cx, cy + 10) and angle pi/2
  // gives (cx + 10, cy).
  return TPoint{int32_t(Round(cx + r * std::sin(a))), int32_t(Round(cy + r * std::cos(a)))};
}

// ---- Rings, bounds and the arc's extreme point ----

void ComputeRings(int32_t width, int32_t height, int32_t& rings, float& ringWidth) {
  const double cx = CircCenterPxX, cy = CircCenterPxY;
  // gx and gy are the largest distances from the centre to a vertical and a horizontal edge. For
  // 400 x 300 centred: gx 200, gy 150, farthest corner 250, ratio 1.25. With CircAmount 20 that
  // gives 20 * 1.2 * 1.25 = 30 rings of 400 / 20 = 20 px.
  const double gx = std::max(cx, width - cx), gy = std::max(cy, height - cy);
  const double g = std::max(gx, gy);
  rings = g > 0 ? int32_t(Round(CircAmount * 1.2 * std::sqrt(gx * gx + gy * gy) / g)) : 0;
  ringWidth = CircAmount > 0 ? float(width) / float(CircAmount) : 0.0f;
}

int32_t RingSegmentCount(int32_t ring, int32_t rings) {
  // Density is rounded down to even: 15 gives 14. A density of 0 or 1 gives d 0, so one segment
  // per ring.
  const int32_t d = CircDensity - CircDensity % 2;
  if (d <= 0) return 1;
  const float s = float(std::min(1.0, 2 * kPi / d));
  // f ramps linearly from s toward CircBalance across the rings. With d 14, balance 8 and 30
  // rings: s = 0.449, ring 1 gets f 0.701, so round(9.8) = 10 segments; ring 30 gets 14 * 8 = 112.
  // While AngleBarPreview is set, f is 1, so every ring gets d segments.
  const float f = AngleBarPreview || rings <= 0 ? 1.0f : s + (float(CircBalance) - s) * float(ring) / float(rings);
  return std::max<int32_t>(1, int32_t(Round(double(d) * double(f))));
}

int32_t SpiralStepsPerSegment(int32_t turn) {
  // CircBalance / turn, clamped to 1..6. With balance 20: turn 1 gives 6, turn 4 gives 5, turn 25
  // gives 1.
  return std::min(6, std::max(1, turn > 0 ? CircBalance / turn : 1));
}

int32_t PointBounds(int32_t kind, int32_t axis) {
  // The caller must have filled SegmentPoints up to point last. An axis other than 1 reads y.
  const int32_t last = kind <= 1 ? 4 : kind <= 3 ? 5 : 6;
  const bool maximum = kind % 2 == 1;
  int32_t v = axis == 1 ? SegmentPoints[1].X : SegmentPoints[1].Y;
  for (int32_t p = 2; p <= last; ++p) {
    const int32_t c = axis == 1 ? SegmentPoints[size_t(p)].X : SegmentPoints[size_t(p)].Y;
    v = maximum ? std::max(v, c) : std::min(v, c);
  }
  return v;
}

void ArcExtremePoint(float cx, float cy, float radius, float startAngle, float sweep) {
  double d = double(startAngle) + double(sweep) / 2.0;
  // The point starts at the middle of the sweep. Each axis direction pi/2, pi, 3pi/2 and 2pi lying
  // strictly inside the sweep replaces it, so the last such axis wins. Start 1.0 with sweep 1.0
  // takes pi/2, the point (cx + r, cy). Angles outside 0..2pi never match an axis.
  for (int32_t m = 1; m <= 4; ++m) {
    const double axis = m * kPi / 2.0;
    if (axis > startAngle && axis < double(startAngle) + double(sweep)) d = axis;
  }
  SegmentPoints[5] = PolarPoint(cx, cy, radius, d);
}

// ---- Point tables ----

void BuildHexagonPoints(int32_t width, int32_t height) {
  const float c = float(CircAngle) / 50.0f;
  // e is never below 0.75 (at c = -1) and is 1 at angle 0. Columns shrink and rows grow with it.
  const float e = 0.25f * c * c + 0.5f * c + 1.0f;
  const double aspect = double(height) / double(width);
  const int32_t rows = int32_t(Round(double(e) * 2.25 * aspect * (CircAmount + 4)));
  const int32_t columns = int32_t(Round((CircAmount + 4) / double(e)));
  const double dx = double(e) * width / CircAmount;
  const double dy = rows > 2 ? 1.5 * height / (rows - 2) : 1.5 * height;
  // Density 15 gives 0.028, so points move by at most about 2.8% of dx and dy. The sign is drawn
  // separately.
  const double jitter = (CircDensity - 10) / 180.0;
  PatternPoints.SetSize(columns + 1, rows + 1);
  double shift = 0;
  for (int32_t i = 1; i <= rows; ++i) {
    const int32_t q = i % 4;
    const double ox = (q == 2 || q == 3) ? dx / 2 : 0;
    const double oy = q == 1 ? dy / 2 : q == 0 ? -dy / 2 : 0;
    // shift grows by dy every four rows. With dy 1, rows 1 to 8 get y -0.5, 0, 1, 1.5, 2.5, 3, 4,
    // 4.5: gaps of 0.5 and 1 alternate, and each group of four advances 3.
    if (q == 1) shift = (i - 1) * dy / 4;
    const double y = (i - 2) * dy + oy - shift;
    for (int32_t j = 1; j <= columns; ++j) {
      const float rx = RandomFraction(), ry = RandomFraction();
      const int32_t sx = Support::RandomSign(), sy = Support::RandomSign();
      PatternPoints.Set(j, i, TPoint{int32_t(Round((j - 2) * dx + ox + jitter * rx * dx * sx)),
                                     int32_t(Round(y + jitter * ry * dy * sy))});
    }
    // Column 0 closes the leftmost hexagons of the rows that lean left; it takes the regular
    // position (no draws, so the draws of the table stay as they are).
    PatternPoints.Set(0, i, TPoint{int32_t(Round(-2 * dx + ox)), int32_t(Round(y))});
  }
  PatternCols = columns;
  PatternRows = rows;
}

std::array<TPoint, 6> HexagonCorners(int32_t r, int32_t j) {
  // The draw loop passes odd r only. r % 4 == 1 gives t = -1, so the hexagon closes through column
  // j - 1, which is why column 0 is filled. r % 4 == 3 gives t = +1.
  const int32_t t = r % 4 > 1 ? 1 : -1;
  const TPatternPoints& p = PatternPoints;
  return {p.At(j, r), p.At(j, r + 1), p.At(j, r + 2), p.At(j, r + 3), p.At(j + t, r + 2), p.At(j + t, r + 1)};
}

void BuildDiamondPoints(int32_t width, int32_t height) {
  PatternCols = CircAmount;
  // c full diamond rows. With CircAmount 20 on 400 x 300, c is 15 and there are 31 point rows. The
  // table reaches PatternCols + 2 and PatternRows + 2 because corner reads go one column and two
  // rows further.
  const int32_t c = int32_t(Round(double(CircAmount) * height / width));
  PatternRows = 2 * c + 1;
  PatternPoints.SetSize(CircAmount + 3, 2 * c + 4);
  const float jitter = float(CircDensity - 10) / 180.0f;
  for (int32_t i = 1; i <= PatternCols + 2; ++i) {
    for (int32_t j = 1; j <= PatternRows + 2; ++j) {
      float jx = jitter * RandomFraction();
      jx *= float(Support::RandomSign());
      float jy = jitter * RandomFraction();
      jy *= float(Support::RandomSign());
      // Odd rows sit half a cell further right. With 20 px cells, column 1 lies at x 10 in row 1
      // and at x 0 in row 2.
      const double cx = (j % 2 == 1) ? i - 0.5 + jx : i - 1 + jx;
      PatternPoints.Set(i, j, TPoint{int32_t(Round(cx * width / PatternCols)),
                                     int32_t(Round((j - 1 + jy) * double(height) / PatternRows))});
    }
  }
}

std::array<TPoint, 4> DiamondCorners(int32_t i, int32_t j) {
  const TPatternPoints& p = PatternPoints;
  // Here i is the row and j the column, swapped from the build loop. For odd i, the top lies at
  // cell x j - 0.5, the left at j - 1 and the right at j.
  if (i % 2 == 1) return {p.At(j, i), p.At(j + 1, i + 1), p.At(j, i + 2), p.At(j, i + 1)};
  return {p.At(j + 1, i), p.At(j + 1, i + 1), p.At(j + 1, i + 2), p.At(j, i + 1)};
}

// ---- Previews ----

void DrawRingsPreview(TBitmap32& bitmap) {
  int32_t rings = 0;
  float w = 0;
  ComputeRings(bitmap.Width(), bitmap.Height(), rings, w);
  const double cx = CircCenterPxX, cy = CircCenterPxY;
  TLinePen pen(bitmap, 1, clBlack32);
  std::vector<TPoint> arc;
  for (int32_t i = 1; i <= rings; ++i) {
    const int32_t n = RingSegmentCount(i, rings);
    const double sigma = 2 * kPi / n;
    double a0;
    // CircAngle 50 turns each ring by a quarter segment, odd rings backwards and even rings
    // forwards, so moving the bar shows the stagger without the random offsets.
    if (AngleBarPreview)
      a0 = (i % 2 == 1 ? -1.0 : 1.0) * CircAngle / 200.0 * sigma;
    else
      a0 = Random(200) / 100.0 * sigma;
    // A ring's outer radius equals the next ring's inner radius, so those arcs are drawn by both
    // rings.
    const double ri = (i - 0.5) * w, ro = (i + 0.5) * w;
    for (int32_t k = 1; k <= n; ++k) {
      const double a = a0 + k * sigma;
      pen.Line(PolarPoint(cx, cy, ri, a), PolarPoint(cx, cy, ro, a));
      arc.clear();
      AppendArc(arc, cx, cy, ro, a, sigma, ArcSteps(sigma, ro, 10));
      pen.Polyline(arc);
      arc.clear();
      AppendArc(arc, cx, cy, ri, a, sigma, ArcSteps(sigma, ri, 10));
      pen.Polyline(arc);
    }
  }
}

void DrawSpiralPreview(TBitmap32& bitmap) {
  int32_t turns = 0;
  float w = 0;
  ComputeRings(bitmap.Width(), bitmap.Height(), turns, w);
  const int32_t steps = std::max(CircDensity, 1);
  const double delta = 2 * kPi / steps;
  // Radians per pixel of radius: CircAngle 50 at r 100 turns the turn's start by 50 / (5000 pi) *
  // 100 ≈ 0.32.
  const double twist = CircAngle / (5000 * kPi);
  const double cx = CircCenterPxX, cy = CircCenterPxY;
  // The points are kept so that DrawSpiralLines can later scale them onto the mosaic. Row steps +
  // 1 repeats row 1 a full circle later.
  PatternPoints.SetSize(turns + 2, steps + 2);
  PatternCols = turns;
  PatternRows = steps + 1;
  TLinePen pen(bitmap, 1, clBlack32);
  std::vector<TPoint> line;
  for (int32_t i = 1; i <= turns; ++i) {
    const double r = (i - 0.5) * w;
    line.clear();
    for (int32_t j = 1; j <= steps + 1; ++j) {
      // The radius is fixed within one turn, so each turn is a closed polygon. Only its starting
      // angle grows with r, which makes the joins between turns lean.
      const TPoint p = PolarPoint(cx, cy, r, twist * r + (j - 1) * delta);
      PatternPoints.Set(i, j, p);
      line.push_back(p);
    }
    pen.Polyline(line);
  }
  for (int32_t i = 1; i < turns; ++i) {
    const int32_t k = SpiralStepsPerSegment(i);
    for (int32_t j = 1; j <= steps; ++j)
      if (j == 1 || j % k == 0) pen.Line(PatternPoints.At(i, j), PatternPoints.At(i + 1, j));
  }
}

void DrawHexagonsPreview(TBitmap32& bitmap) {
  BuildHexagonPoints(bitmap.Width(), bitmap.Height());
  DrawHexagonLines(bitmap, 1.0f, 1, clBlack32);
}

void DrawDiamondsPreview(TBitmap32& bitmap) {
  BuildDiamondPoints(bitmap.Width(), bitmap.Height());
  DrawDiamondLines(bitmap, 1, clBlack32);
}

// ---- Grid lines ----

void DrawRingLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour, const Support::TBetweenRows& betweenRows) {
  int32_t rings = 0;
  float w = 0;
  ComputeRings(bitmap.Width(), bitmap.Height(), rings, w);
  TLinePen pen(bitmap, penWidth, colour);
  // These circles are the borders between rings, at the inner radius of each ring from the first
  // to the last but one.
  for (int32_t i = 1; i < rings; ++i) {
    pen.Circle(CircCenterPxX, CircCenterPxY, (i - 0.5) * w);
    if (betweenRows) betweenRows();
  }
  // The corners are stored in mosaic pixels by the builders, so they need no scale. Corners 1–2
  // and 3–4 are a segment's two radial edges.
  const int32_t stored = std::min<int32_t>(SegmentCount, int32_t(SegmentCorners.size()) - 1);
  for (int32_t s = 1; s <= stored; ++s) {
    const auto& c = SegmentCorners[size_t(s)];
    pen.Line(c[1], c[2]);
    pen.Line(c[3], c[4]);
    if (betweenRows) betweenRows();
  }
}

void DrawSpiralLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour, const Support::TBetweenRows& betweenRows) {
  // The scale divides by PreviewWidth.
  if (PreviewWidth <= 0) return;
  int32_t turns = 0;
  float w = 0;
  ComputeRings(bitmap.Width(), bitmap.Height(), turns, w);
  // The table holds the preview's turns; a mosaic whose rounding gives one more has no points there.
  turns = std::min(turns, PatternCols);
  const double scale = double(bitmap.Width()) / PreviewWidth;
  TLinePen pen(bitmap, penWidth, colour);
  for (int32_t i = 1; i < turns; ++i) {
    for (int32_t j = 1; j <= CircDensity + 1; ++j) pen.Line(PatternPoints.At(i, j), PatternPoints.At(i + 1, j), scale);
    if (betweenRows) betweenRows();
  }
}

void DrawHexagonLines(TBitmap32& bitmap, float scale, int32_t penWidth, TColor32 colour,
                      const Support::TBetweenRows& betweenRows) {
  TLinePen pen(bitmap, penWidth, colour);
  // Each hexagon spans rows r..r + 3. The next band starts two rows lower and shares two of them,
  // and the bound keeps r + 3 within the table. Shared edges are drawn twice.
  for (int32_t r = 1; r < PatternRows - 2; r += 2) {
    for (int32_t j = 1; j <= PatternCols - 1; ++j) {
      const auto c = HexagonCorners(r, j);
      for (size_t e = 0; e < 6; ++e) pen.Line(c[e], c[(e + 1) % 6], scale);
    }
    if (betweenRows) betweenRows();
  }
}

void DrawDiamondLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour, const Support::TBetweenRows& betweenRows) {
  if (PreviewWidth <= 0) return;
  const double scale = double(bitmap.Width()) / PreviewWidth;
  TLinePen pen(bitmap, penWidth, colour);
  // Corner reads reach row i + 2 and column j + 1, which the table made by BuildDiamondPoints
  // still holds.
  for (int32_t i = 1; i <= PatternRows - 1; ++i) {
    for (int32_t j = 1; j <= PatternCols; ++j) {
      const auto c = DiamondCorners(i, j);
      for (size_t e = 0; e < 4; ++e) pen.Line(c[e], c[(e + 1) % 4], scale);
    }
    if (betweenRows) betweenRows();
  }
}

// ---- Bars, size and the preview ----

void InitCircularBars() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  auto setRange = [](TScrollBar* bar, int32_t lo, int32_t hi) {
    // The position is clamped into the new range before it is set.
    bar->SetParams(std::clamp(bar->Position(), lo, hi), lo, hi);
  };
  setRange(f->CircBalanceBar, 1, 36);
  setRange(f->CircAmountBar, 10, 100);
  if (f->RBSpiral->Checked() || f->RBHexagons->Checked() || f->RBDiamonds->Checked()) {
    setRange(f->CircBalanceBar, f->AmountBar->Min(), f->AmountBar->Max());
    setRange(f->CircAmountBar, f->CellsizeBar->Min(), f->CellsizeBar->Max());
  }
  if (f->RBSpiral->Checked()) {
    f->CircAmountBar->SetPosition(36);
    f->CircDensityBar->SetPosition(48);
    f->CircBalanceBar->SetPosition(20);
  }
  const bool diamonds = f->RBDiamonds->Checked();
  f->Label48->SetVisible(!diamonds);
  // The diamond geometry never reads CircAngle.
  f->CircAngleBar->SetVisible(!diamonds);
}

void ShowCircularSize() {
  TMainFormBase* f = Form1;
  if (f == nullptr || PreviewWidth <= 0) return;
  const double aspect = double(PreviewHeight) / double(PreviewWidth);
  // Ten per cent more cells are planned because the run's anti-alias pass shrinks the mosaic by
  // 1.1.
  XCells = f->CBAntiAlias->Checked() ? int32_t(Round(CircAmount * double(1.1f))) : CircAmount;
  YCells = int32_t(Round(aspect * XCells));
  xpix = XCells * f->CellsizeBar->Position();
  ypix = int32_t(Round(aspect * xpix));
  // Four bytes per pixel. For 2200 x 1650 this is 2.2 * 1.611 * 4 ≈ 14.2.
  MosaicSizeMB = float(xpix / 1000.0 * ypix / 1024.0 * 4.0);
  f->StatusBar->SetPanelText(3, Functions::MosaicSizeText());
  f->Label15->SetCaption(Format("%s: %d x %d = %d", Interactive(46).c_str(), XCells, YCells, XCells * YCells));
  // The ratio and the print sizes describe this pattern's cells, not those the rectangular grid left.
  Functions::ShowLibraryRatio();
  Functions::ShowPrintSize(f->CellsizeBar->Position(), f->CellsizeBar->Position(), 1.0f);
  f->SuperBtn->SetCaption(Interactive(134) + "\r" + Interactive(135));
  const bool tooLarge = MosaicSizeMB > f->SuperSizeBar->Position();
  f->StartBtn->SetImageIndex(tooLarge ? 3 : 2);
  f->SuperBtn->SetVisible(tooLarge);
}

void PreviewCircularPattern(TObject* Sender) {
  TMainFormBase* f = Form1;
  if (f == nullptr || f->Busy) return;
  f->Busy = true;
  // Busy also blocks reentry from message pumping. ScopeExit clears it on every return, including
  // the early one below.
  ScopeExit release([f] { f->Busy = false; });
  if (PreviewWidth <= 0 || PreviewHeight <= 0) return;

  TBitmap32 bitmap(PreviewWidth, PreviewHeight, clWhite32);
  // A null sender (the run's own call) clears the flag, so the run's preview gets random ring
  // offsets and the density ramp.
  AngleBarPreview = Sender != nullptr && Sender == f->CircAngleBar;
  // The preview draws in preview pixels; the run sets the centre again for the mosaic.
  CircCenterPxX = CircCenterX * float(PreviewWidth);
  CircCenterPxY = CircCenterY * float(PreviewHeight);
  CircAmount = f->CircAmountBar->Position();
  CircAngle = f->CircAngleBar->Position();
  CircDensity = f->CircDensityBar->Position();
  CircBalance = f->CircBalanceBar->Position();
  if (f->RBCircle->Checked())
    DrawRingsPreview(bitmap);
  else if (f->RBSpiral->Checked())
    DrawSpiralPreview(bitmap);
  else if (f->RBHexagons->Checked())
    DrawHexagonsPreview(bitmap);
  else if (f->RBDiamonds->Checked())
    DrawDiamondsPreview(bitmap);
  // This must follow the drawing, because ShowCircularSize reads the CircAmount just copied from
  // the bar.
  ShowCircularSize();

  TImageView* preview = f->PreViewer;
  if (preview->Layers.empty()) preview->Layers.resize(1);
  // The local bitmap is moved, not copied, and is left empty.
  preview->Layers[0].Bitmap = std::move(bitmap);
  preview->Layers[0].X = 0;
  preview->Layers[0].Y = 0;
  preview->CurrentLayer = 1;
  preview->Update();
}

}  // namespace Circulars
