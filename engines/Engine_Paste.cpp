// The drawing routines that every engine shares: the shade under a tile, the tile through its mask,
// the grid lines around a cell, the tiles cut from the source picture, the texture overlay and the
// marks on the most used tiles.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"

namespace Engine {

namespace {

using Bitmap32Ops::BlendOver;
using Bitmap32Ops::Intensity;
using Bitmap32Ops::Modulate;

// The part of rect that lies on the canvas and on a picture of w x h whose corner sits at rect's.
TRect PasteArea(const TBitmap32& canvas, const TRect& rect, int32_t w, int32_t h) {
  TRect r = rect;
  r.Right = std::min(r.Right, r.Left + w);
  r.Bottom = std::min(r.Bottom, r.Top + h);
  return IntersectRect(r, canvas.BoundsRect());
}

void HorizontalRun(TBitmap32& canvas, int32_t y, int32_t x0, int32_t x1, TColor32 c) {  // x0..x1 inclusive
  if (y < 0 || y >= canvas.Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, canvas.Width() - 1);
  if (x0 > x1) return;
  std::fill(canvas.ScanLine(y) + x0, canvas.ScanLine(y) + x1 + 1, c);
}

void VerticalRun(TBitmap32& canvas, int32_t x, int32_t y0, int32_t y1, TColor32 c) {  // y0..y1 inclusive
  if (x < 0 || x >= canvas.Width()) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, canvas.Height() - 1);
  for (int32_t y = y0; y <= y1; ++y) canvas.ScanLine(y)[x] = c;
}

}  // namespace

void PasteShade(TBitmap32& canvas, const TBitmap32& shade, const TRect& rect) {
  if (Form1 == nullptr || !Form1->SWShade->IsOn() || shade.Empty()) return;
  const TRect a = PasteArea(canvas, rect, shade.Width(), shade.Height());
  if (a.IsEmpty()) return;
  const int32_t n = a.Width();
  for (int32_t y = a.Top; y < a.Bottom; ++y) {
    TColor32* c = canvas.ScanLine(y) + a.Left;
    const TColor32* s = shade.ScanLine(y - rect.Top) + (a.Left - rect.Left);
    for (int32_t x = 0; x < n; ++x) c[x] = Modulate(s[x], c[x]);
  }
}

void CopyOpaquePixels(TBitmap32& canvas, const TBitmap32& tile, const TRect& rect) {
  if (tile.Empty()) return;
  const TRect a = PasteArea(canvas, rect, tile.Width(), tile.Height());
  if (a.IsEmpty()) return;
  const int32_t n = a.Width();
  const int32_t tx0 = a.Left - rect.Left;
  for (int32_t y = a.Top; y < a.Bottom; ++y) {
    TColor32* c = canvas.ScanLine(y) + a.Left;
    const TColor32* t = tile.ScanLine(y - rect.Top) + tx0;
    for (int32_t x = 0; x < n; ++x)
      if (t[x] >> 24) c[x] = t[x];
  }
}

void PasteTile(TBitmap32& canvas, TBitmap32& tile, const TBitmap32& mask, const TRect& rect) {
  const bool maskMode = Form1 != nullptr && Form1->MaskMode;
  const bool overlay = OverlayMode;
  if (tile.Empty()) return;
  if (!maskMode) {
    CopyOpaquePixels(canvas, tile, rect);
    return;
  }

  if (!overlay) {
    // The tile's alpha from the mask's intensity, where the two overlap.
    const int32_t w = std::min(tile.Width(), mask.Width()), h = std::min(tile.Height(), mask.Height());
    for (int32_t y = 0; y < h; ++y) {
      TColor32* t = tile.ScanLine(y);
      const TColor32* m = mask.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) t[x] = (t[x] & 0x00FFFFFFu) | (Intensity(m[x]) << 24);
    }
  }

  const TRect a = PasteArea(canvas, rect, tile.Width(), tile.Height());
  if (a.IsEmpty()) return;
  const int32_t n = a.Width();
  const int32_t tx0 = a.Left - rect.Left;
  for (int32_t y = a.Top; y < a.Bottom; ++y) {
    TColor32* c = canvas.ScanLine(y) + a.Left;
    const int32_t ty = y - rect.Top;
    TColor32* t = tile.ScanLine(ty) + tx0;
    if (!overlay) {
      for (int32_t x = 0; x < n; ++x) {
        const TColor32 f = t[x];
        c[x] = BlendOver(f, c[x]);
      }
    } else {
      // Overlay masks colour the tile: the mask modulates it before it is blended on. A tile pixel
      // beyond the mask meets a transparent black mask pixel.
      const bool maskRow = ty < mask.Height();
      const TColor32* m = maskRow ? mask.ScanLine(ty) : nullptr;
      for (int32_t x = 0; x < n; ++x) {
        if ((t[x] >> 24) == 0) continue;
        const int32_t mx = tx0 + x;
        const TColor32 mp = (maskRow && mx < mask.Width()) ? m[mx] : 0u;
        const TColor32 f = Modulate(mp, t[x]);
        t[x] = f;
        c[x] = BlendOver(f, c[x]);
      }
    }
  }
}

void DrawCellGrid(TBitmap32& canvas, const TRect& rect) {
  TMainFormBase* f = Form1;
  if (f == nullptr || canvas.Empty()) return;
  const bool smart = f->SWSmart->IsOn();
  if (smart ? !f->CBSmartGrid->Checked() : !f->CBShowGrid->Checked()) return;
  int32_t n = std::clamp(smart ? f->GridThck2->Value() : f->GridThickSpin->Value(), 1, 25);
  // A thick grid on a small picture would cover it: at most a quarter of the smaller side.
  const int32_t side = std::min(canvas.Width(), canvas.Height());
  if (4 * n > side) n = side / 4;
  const TColor32 c = f->GridColour;
  const int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  // Four lines per ring, each without its end point: top and left on the cell's first row and
  // column, right and bottom on the first column and row past the cell.
  for (int32_t k = 0; k < n; ++k) {
    HorizontalRun(canvas, t + k, l + k, r - k - 1, c);
    VerticalRun(canvas, r - k, t + k, b - k - 1, c);
    HorizontalRun(canvas, b - k, l + k + 1, r - k, c);
    VerticalRun(canvas, l + k, t + k + 1, b - k, c);
  }
}

void CutSelfTile(TBitmap32& tile, int32_t n) {
  if (SelfTileRows <= 0 || SelfTileWidth <= 0 || SelfTileHeight <= 0 || WorkBitmap.Empty()) return;
  int32_t column = 0, row = 0;
  Support::IndexToCell(n, SelfTileRows, column, row);
  if (tile.Empty()) tile.SetSize(SelfTileWidth, SelfTileHeight);
  const TRect piece = IntersectRect(
      Rect(column * SelfTileWidth, row * SelfTileHeight, (column + 1) * SelfTileWidth, (row + 1) * SelfTileHeight),
      WorkBitmap.BoundsRect());
  if (piece.IsEmpty()) return;
  TBitmap32 part(piece.Width(), piece.Height(), clBlack32);
  WorkBitmap.DrawTo(part, 0, 0, piece);
  part.StretchDrawTo(tile, tile.BoundsRect(), TResamplerKind::Nearest);
}

bool SelfTilePicture(int32_t n, TBitmap32& picture) {
  if (SelfTileWidth <= 0 || SelfTileHeight <= 0 || WorkBitmap.Empty()) return false;
  picture.SetSize(SelfTileWidth, SelfTileHeight);
  CutSelfTile(picture, n);
  return true;
}

void ApplyTexture(TBitmap32& bitmap) { ApplyTexture(bitmap, 0, 0); }

void ApplyTexture(TBitmap32& bitmap, int32_t originX, int32_t originY, const Support::TBetweenRows& betweenRows) {
  TMainFormBase* f = Form1;
  if (f == nullptr || !f->CBTexture->Checked() || bitmap.Empty()) return;
  TBitmap32 texture;
  Support::ImageEnViewToBitmap32(*f->TextureImg, texture);
  if (texture.Empty()) return;
  const double zoom = double(f->TextZoomBar->Position()) / double(std::max(f->TextZoomBar->Min(), 1));
  const uint8_t master = uint8_t(std::clamp<int64_t>(Round(255.0 - f->TransBar3->Position() * 2.55), 0, 255));
  const int32_t tw = int32_t(std::max<int64_t>(1, Round(texture.Width() * zoom)));
  const int32_t th = int32_t(std::max<int64_t>(1, Round(texture.Height() * zoom)));
  Support::StretchBitmap32(texture, tw, th);
  // The repeat that covers column 0 and row 0 starts this far before them.
  const int32_t phaseX = ((-originX) % tw + tw) % tw, phaseY = ((-originY) % th + th) % th;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    TColor32* d = bitmap.ScanLine(y);
    const TColor32* s = texture.ScanLine((y + phaseY) % th);
    for (int32_t x0 = -phaseX; x0 < bitmap.Width(); x0 += tw) {
      const int32_t from = std::max(0, -x0), to = std::min(tw, bitmap.Width() - x0);
      for (int32_t x = from; x < to; ++x) {
        d[x0 + x] = Bitmap32Ops::BlendOverMaster(s[x], d[x0 + x], master);
      }
    }
    if (betweenRows) betweenRows();
  }
}

void ApplyTextureToView() {
  if (Form1 == nullptr) return;
  TBitmap32 copy = Form1->Viewer32->Picture;
  ApplyTexture(copy);
  Form1->Viewer32->Picture = std::move(copy);
  Form1->Viewer32->Update();
}

void MarkMostUsedTiles(TBitmap32& canvas, const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                       int32_t offset, const Support::TBetweenRows& betweenTiles) {
  const int32_t entries = int32_t(std::min(tiles.size(), cells.size())) - 1;
  if (entries < 1 || canvas.Empty()) return;
  int32_t highest = 0;
  for (int32_t k = 1; k <= entries; ++k) highest = std::max(highest, tiles[size_t(k)]);
  if (highest < 1) return;
  // The entries of every tile, in list order.
  std::vector<int32_t> uses(size_t(highest) + 2, 0);
  for (int32_t k = 1; k <= entries; ++k)
    if (tiles[size_t(k)] > 0) ++uses[size_t(tiles[size_t(k)])];
  std::vector<int32_t> start(size_t(highest) + 2, 0);
  for (int32_t t = 1; t <= highest; ++t) start[size_t(t) + 1] = start[size_t(t)] + uses[size_t(t)];
  std::vector<int32_t> byTile(size_t(start[size_t(highest) + 1]));
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (int32_t k = 1; k <= entries; ++k)
    if (tiles[size_t(k)] > 0) byTile[size_t(fill[size_t(tiles[size_t(k)])]++)] = k;
  const int32_t maxUse = *std::max_element(uses.begin() + 1, uses.end());

  // The numbers need fonts, which only a GUI application has; without one the squares still mark.
  const bool text = qGuiApp != nullptr;
  QImage image;
  QPainter painter;
  if (text) {
    image = canvas.AsQImage();
    painter.begin(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
  }
  const int32_t ascent = text ? QFontMetrics(painter.font()).ascent() : 0;
  for (int32_t t = 1; t <= highest; ++t) {
    if (!(uses[size_t(t)] > maxUse / 4.0)) continue;
    const int32_t r = Random(255);
    const int32_t g = Random(255);
    const int32_t b = Random(255);
    const TColor32 colour = Color32(uint8_t(r), uint8_t(g), uint8_t(b));
    for (int32_t i = start[size_t(t)]; i < start[size_t(t) + 1]; ++i) {
      const int32_t cell = cells[size_t(byTile[size_t(i)])];
      if (cell < 1 || size_t(cell) >= CellPositions.size()) continue;
      const int32_t x = CellPositions[size_t(cell)].X + offset, y = CellPositions[size_t(cell)].Y + offset;
      if (text) {
        painter.fillRect(x + 2, y + 2, 8, 8, QColor(r, g, b));
        painter.setPen(QColor(r, g, b));
        painter.drawText(x + 10, y + 10 + ascent, QString::number(t));
      } else {
        canvas.FillRect(Rect(x + 2, y + 2, x + 10, y + 10), colour);
      }
    }
    if (betweenTiles) betweenTiles();
  }
  if (text) painter.end();
}

}  // namespace Engine
