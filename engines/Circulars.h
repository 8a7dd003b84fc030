// The circular layouts: rings, a spiral, hexagons and diamonds. The geometry of the four patterns,
// their outline over the source preview, their grid lines on a finished mosaic, the ranges of the
// circular bars and the size they give (Circulars.cpp); the mosaic itself, segment by segment, with
// its finishing passes (Circulars_Render.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Support.h"
#include "platform/Bitmap32.h"
#include "platform/Vcl.h"

namespace Circulars {

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// The point table of the spiral, hexagon and diamond previews, [column][row], built in preview
// pixels. Entries never filled read as (0, 0); so do reads outside the table.
class TPatternPoints {
 public:
  void SetSize(int32_t columns, int32_t rows);  // indices 0..columns - 1 and 0..rows - 1, all (0, 0)
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  TPoint At(int32_t column, int32_t row) const;
  void Set(int32_t column, int32_t row, TPoint p);

 private:
  int32_t columns_ = 0, rows_ = 0;
  std::vector<TPoint> points_;
};

// ---- Module state ----
// Centre of the rings and the spiral as fractions of the picture's width and height.
extern float CircCenterX, CircCenterY;
// Copies of the four bars, taken by every preview and used by the mosaic builders.
extern int32_t CircAmount, CircAngle, CircDensity, CircBalance;
// The centre in pixels of the bitmap being drawn (the preview or the mosaic).
extern float CircCenterPxX, CircCenterPxY;
// Set while the preview is redrawn because CircAngleBar moved.
extern bool AngleBarPreview;
extern TPatternPoints PatternPoints;
extern int32_t PatternCols, PatternRows;
// Points 1..6 of the segment being built (index 0 unused).
extern std::array<TPoint, 7> SegmentPoints;
// The four corners of every ring or spiral segment placed, 1-based ([segment][corner 1..4]).
extern std::vector<std::array<TPoint, 5>> SegmentCorners;
extern int32_t SegmentCount;
// The source picture has an alpha channel (taken over when a source is loaded).
extern bool CircSourceHasAlpha;

void ResetState();

// ---- Patterns, previews and sizes ----
// Draws the chosen pattern over the source preview (layer 1 of PreViewer) and shows the size; with
// no sender it is the run's own redraw, which rebuilds the point table. Skipped while Busy is set.
void PreviewCircularPattern(TObject* Sender);
// Ranges and defaults of the circular bars for the chosen pattern.
void InitCircularBars();
// XCells, YCells, xpix, ypix and MosaicSizeMB of a circular mosaic, and their texts.
void ShowCircularSize();
// Number of rings N and ring width w for a picture of width x height around the pixel centre.
void ComputeRings(int32_t width, int32_t height, int32_t& rings, float& ringWidth);
// Segments of ring i of N (the density ramp; 1 for every ring while AngleBarPreview is set).
int32_t RingSegmentCount(int32_t ring, int32_t rings);
// Spiral steps per segment on turn i: large segments near the centre.
int32_t SpiralStepsPerSegment(int32_t turn);
// kind 0/1: minimum/maximum over points 1..4, 2/3 over 1..5, 4/5 over 1..6; axis 1 = x, 2 = y.
int32_t PointBounds(int32_t kind, int32_t axis);
// Point 5 := the point of the outer arc (radius, start angle, sweep) that widens the segment's bounds.
void ArcExtremePoint(float cx, float cy, float radius, float startAngle, float sweep);
// A point at radius r and angle a from (cx, cy): angle 0 points down, angles grow counter-clockwise.
TPoint PolarPoint(double cx, double cy, double r, double a);

// Point tables of the hexagons and diamonds for a preview of width x height (new jitter each time).
void BuildHexagonPoints(int32_t width, int32_t height);
void BuildDiamondPoints(int32_t width, int32_t height);
// Corners 1..6 of hexagon (r, j) and 1..4 (top, right, bottom, left) of diamond (i, j), unscaled.
std::array<TPoint, 6> HexagonCorners(int32_t r, int32_t j);
std::array<TPoint, 4> DiamondCorners(int32_t i, int32_t j);

void DrawRingsPreview(TBitmap32& bitmap);
void DrawSpiralPreview(TBitmap32& bitmap);
void DrawHexagonsPreview(TBitmap32& bitmap);
void DrawDiamondsPreview(TBitmap32& bitmap);
// Grid lines, antialiased (the rings also serve the spiral); betweenRows after every ring, turn or
// row of the pattern, and every segment's lines.
void DrawRingLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour, const Support::TBetweenRows& betweenRows = {});
void DrawSpiralLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour,
                     const Support::TBetweenRows& betweenRows = {});
void DrawHexagonLines(TBitmap32& bitmap, float scale, int32_t penWidth, TColor32 colour,
                      const Support::TBetweenRows& betweenRows = {});
void DrawDiamondLines(TBitmap32& bitmap, int32_t penWidth, TColor32 colour,
                      const Support::TBetweenRows& betweenRows = {});

// ---- The mosaic ----
void CreateCircularMosaic();
void BuildRingsMosaic(TBitmap32& mosaic, const TBitmap32& source);
void BuildSpiralMosaic(TBitmap32& mosaic, const TBitmap32& source);
void BuildHexagonsMosaic(TBitmap32& mosaic, const TBitmap32& source);
void BuildDiamondsMosaic(TBitmap32& mosaic, const TBitmap32& source);
// The tile for the region (x, y, w, h) of the colour source; 0 when the region lies outside it.
int32_t MatchRegionTile(const TBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h);
// Tile n's picture: cut from the source for self-tiles, else loaded from its file.
bool LoadCircularTile(int32_t n, TBitmap32& bitmap);
// The background under the middle of the region is transparent (only for a source with alpha).
bool RegionIsTransparent(const TBitmap32& background, int32_t x, int32_t y, int32_t w, int32_t h);
// Mask of a closed outline (points relative to the mask) filled from fill: $00FFFFFF outside, black
// on the outline and inside. The fill is our own 4-connected fill, so it cannot pass a diagonal step.
void BuildSegmentMask(TBitmap32& mask, int32_t width, int32_t height, const std::vector<TPoint>& outline,
                      int32_t penWidth, TPoint fill);
// Every tile pixel := the per-channel saturated sum of tile and mask pixel (white outside the shape).
void MaskTile(TBitmap32& tile, const TBitmap32& mask);
// The tile's pixels inside the shape (mask pixel not $00FFFFFF) over the mosaic, made opaque.
void PasteMaskedTile(TBitmap32& mosaic, const TBitmap32& tile, const TBitmap32& mask, int32_t x, int32_t y);
void StoreSegmentCorners();
void PlaceCentreDisc(TBitmap32& mosaic, const TBitmap32& source);
void ColorizeCircularMosaic(const TBitmap32& source, TBitmap32& mosaic);
void BlendCircularMosaic(TBitmap32& source, TBitmap32& mosaic);

}  // namespace Circulars
