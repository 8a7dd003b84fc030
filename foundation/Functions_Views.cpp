// The small views beside the main window's controls: source and library colours, gray graphs, the
// size read-outs, the source thumbnail, the preview with its cell pattern, the result and zoom views,
// the tool windows around a style change, the shade example and the two mask lists.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"

// Kept by CalculateAndShowSize from xpix and ypix at four bytes a pixel. MosaicSizeText and
// UpdateSizeWarning read it, and ResetState sets it back to zero.
float MosaicSizeMB = 0;
float SourceAspect = 1;
// Set by FitPreviewToSource to the fitted preview size. DrawPatternPreviewLayer draws nothing
// while either value is zero.
int32_t PreviewWidth = 0, PreviewHeight = 0;
TRect CropRect;
float ViewerZoom = 1;
std::string MaskFileName;
std::vector<std::string> MaskViewFiles;
// Chooses what MoveMaskToRightView does: 0 copies the chosen left item to the right list, 1
// deletes the chosen right item, and any other value only refreshes the list and the multi-mask
// box.
int32_t MaskDragState = 0;
int32_t LeftViewIndex = 0, RightViewIndex = 0;
// Read by the density-mask pen: 2 fills up to black borders on a click, 1 strokes with white
// (erase), and any other value strokes with black.
uint8_t MaskBrushMode = 0;

namespace Functions {

// Holds one entry per cell plus one, because UpdateSourceColourMap pre-increments its index and
// cells start at entry 1. Inside each entry, positions 1 to 3 take the three values RGBToHSL
// returns and position 0 stays zero.
std::vector<std::array<float, 4>> CellHSL(1);

const TViewLayer SourceThumbLayer{&TMainFormBase::ImgSource32, 0};
const TViewLayer ZoomFrameLayer{&TMainFormBase::ImgSource32, 1};
const TViewLayer LibPicLayer{&TMainFormBase::LibPic32, 0};
const TViewLayer TexturePreviewLayer{&TMainFormBase::ViewB32, 0};

// Reaches the view through a pointer to a member of the main form, so the result is null until
// Form1 exists.
TImageView* TViewLayer::Owner() const { return Form1 != nullptr ? Form1->*View : nullptr; }

// Checks that the owner exists and the index lies inside its layer list. Layer() relies on this
// having been checked first.
bool TViewLayer::Valid() const {
  const TImageView* v = Owner();
  return v != nullptr && Index >= 0 && int32_t(v->Layers.size()) > Index;
}

// Has no checks of its own: a missing form or an index out of range is not caught here.
TImageView::TLayer& TViewLayer::Layer() const { return Owner()->Layers[size_t(Index)]; }

namespace {

using Support::AddLogLine;

// Design sizes of the views, used while no widget reports the real size (headless, or before the
// window is laid out).
struct TDesignSize {
  const char* name;
  int32_t width, height;
};
// Views are looked up by their Name string. A name missing from this table falls back to 200 x 200
// in ViewDesignSize.
constexpr TDesignSize kDesignSizes[] = {
    {"ImgSrc32", 200, 200},   {"ImgLib32", 200, 200},   {"LibPrev32", 160, 160},  {"ImgGray32", 410, 200},
    {"ImgSource32", 240, 180}, {"PreViewer", 760, 560}, {"Viewer32", 760, 560},   {"ViewL32", 240, 240},
    {"ViewR32", 240, 240},    {"ViewB32", 240, 240},    {"ShadeView", 90, 90},    {"ShapeImg", 105, 105},
    {"HueSat32", 180, 60},    {"SatLum32", 180, 60},    {"LibPic32", 200, 150},   {"ChromaImg", 180, 180},
    {"DensMask", 760, 560},   {"TextureImg", 200, 120}, {"MaskImg32", 90, 90},
};

void ViewDesignSize(const TImageView* view, int32_t& width, int32_t& height) {
  width = height = 200;
  for (const TDesignSize& d : kDesignSizes) {
    if (view->Name == d.name) {
      width = d.width;
      height = d.height;
      return;
    }
  }
}

// Reads the low byte as red, the next as green and the third as blue, and ignores the top byte.
QColor WinColor(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The picture fitted into a box keeping its shape: the box's width with the height reduced, or the
// box's height with the width reduced; never below one pixel.
void FitInto(int32_t pictureW, int32_t pictureH, int32_t boxW, int32_t boxH, int32_t& w, int32_t& h) {
  // Example: a 300 x 400 picture in a 240 x 180 box fails the test (300·180 = 54000 < 400·240 =
  // 96000), so h stays 180 and w = round(180·300/400) = 135. A picture with no size gets the whole
  // box.
  w = std::max(boxW, 1);
  h = std::max(boxH, 1);
  if (pictureW <= 0 || pictureH <= 0) return;
  // The shapes are compared cross-multiplied in double, which avoids dividing and avoids int32
  // overflow on large pictures.
  if (double(pictureW) * h >= double(pictureH) * w)
    h = int32_t(std::max<int64_t>(1, Round(double(w) * pictureH / pictureW)));
  else
    w = int32_t(std::max<int64_t>(1, Round(double(h) * pictureW / pictureH)));
}

// The chart's frame: a filled rectangle outlined with the pen, as the window platform draws one.
void FramedRectangle(TBitmap32& bmp, const TRect& r, uint32_t fill, uint32_t pen) {
  bmp.FillRect(r, WinColorToColor32(fill));
  bmp.FrameRect(r, WinColorToColor32(pen));
}

void VerticalLine(TBitmap32& bmp, int32_t x, int32_t y0, int32_t y1, TColor32 c) {
  // Swapping the ends lets callers pass them in either order. The same holds in HorizontalLine.
  if (y1 < y0) std::swap(y0, y1);
  bmp.FillRect(TRect{x, y0, x + 1, y1}, c);
}

void HorizontalLine(TBitmap32& bmp, int32_t y, int32_t x0, int32_t x1, TColor32 c) {
  if (x1 < x0) std::swap(x0, x1);
  bmp.FillRect(TRect{x0, y, x1, y + 1}, c);
}

// Dots of the colour scatter: each colour at its Cb/Cr place (scaled by its luma), filled with the
// colour and outlined in the chart's grid colour.
void DrawScatterDots(TBitmap32& bmp, const std::vector<TColor32>& colours, int32_t radius) {
  if (bmp.Empty()) return;
  const int32_t w = bmp.Width(), h = bmp.Height();
  QImage image = bmp.AsQImage();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(WinColor(0xC8C8C8), 1));
  for (const TColor32 c : colours) {
    float y = 0, cb = 0, cr = 0;
    Support::ColorToYCbCr(c, y, cb, cr);
    // A colour with zero Cb lands in the middle: with w = 200, x = round(200·0.5) = 100. The row
    // is taken as h - v, so a larger Cr is drawn higher on the chart.
    const int64_t x = Round(w * (2.4 * y * cb + 0.5));
    const int64_t v = Round(h * (2.4 * y * cr + 0.5));
    painter.setBrush(QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)));
    painter.drawEllipse(QRect(int(x - radius), int(h - v - radius), 2 * radius, 2 * radius));
  }
}

// Fewer dots are drawn larger: 99 colours give radius 3, 100 to 499 give 2, and 500 or more give
// 1.
int32_t DotRadius(int64_t colours) { return colours < 100 ? 3 : colours < 500 ? 2 : 1; }

void ShowOnView(TImageView* view, TBitmap32&& bmp) {
  if (view == nullptr) return;
  // The bitmap is moved in, so the caller's bitmap must not be used afterwards.
  view->Picture = std::move(bmp);
  view->Update();
}

// The tile's nine block means of one channel, averaged and rounded.
int32_t TileMean(const LibraryIO::TTileChannel& channel, int32_t tile) {
  // GridSize is clamped to 1..MaxGridSize so the fixed array below cannot overflow. Blocks are
  // indexed from 1 to s in both directions, giving s·s values.
  const int32_t s = std::clamp(LibraryIO::GridSize, 1, LibraryIO::MaxGridSize);
  double values[LibraryIO::MaxGridSize * LibraryIO::MaxGridSize];
  int32_t n = 0;
  for (int32_t i = 1; i <= s; ++i)
    for (int32_t j = 1; j <= s; ++j) values[n++] = channel[tile][i][j];
  return int32_t(Round(Support::MeanValue(values, n)));
}

// Tiles whose signatures are in memory (the count may run ahead of the arrays while a list loads).
int32_t TilesWithSignatures() {
  // Taking the smallest of the four counts keeps the tile loops (which run 1..result) inside every
  // channel array.
  return std::min({LibraryIO::TileCount, LibraryIO::TileR.Tiles(), LibraryIO::TileG.Tiles(),
                   LibraryIO::TileB.Tiles()});
}

// The soft drop shadow the picture platform adds under a layer: the layer's alpha blurred by the
// radius, black, drawn at the offset below the layer; the result grows to hold both.
TBitmap32 WithSoftShadow(const TBitmap32& layer, int32_t radius, int32_t offset) {
  radius = std::max(radius, 0);
  const int32_t pad = radius, shift = std::abs(offset);
  // Example: a 54 x 54 layer with radius 4 and offset 3 gives pad 4, shift 3 and a result of 54 +
  // 8 + 3 = 65 pixels a side.
  const int32_t w = layer.Width() + 2 * pad + shift, h = layer.Height() + 2 * pad + shift;
  TBitmap32 shadow(w, h, clTransparent32);
  // A positive offset puts the shadow at pad + offset and the layer at pad, so the shadow falls
  // down and to the right. A negative offset swaps them, so it falls up and to the left.
  const int32_t sx = pad + std::max(offset, 0), sy = pad + std::max(offset, 0);
  for (int32_t y = 0; y < layer.Height(); ++y) {
    const TColor32* s = layer.ScanLine(y);
    TColor32* d = shadow.ScanLine(y + sy) + sx;
    for (int32_t x = 0; x < layer.Width(); ++x) d[x] = s[x] & 0xFF000000u;  // black, the layer's alpha
  }
  // The blur runs before the layer is drawn, so only the shadow softens and the layer stays sharp.
  Bitmap32Ops::GaussianBlur(shadow, radius);
  const int32_t lx = pad + std::max(-offset, 0), ly = pad + std::max(-offset, 0);
  for (int32_t y = 0; y < layer.Height(); ++y) {
    const TColor32* s = layer.ScanLine(y);
    TColor32* d = shadow.ScanLine(y + ly) + lx;
    // Each layer pixel is merged over the blurred shadow pixel below it.
    for (int32_t x = 0; x < layer.Width(); ++x) d[x] = Bitmap32Ops::MergeOver(s[x], d[x]);
  }
  return shadow;
}

// Indexed by tool-window number 2 to 6; entries 0 and 1 are not used. ShowHelperForms fills it on
// "hide" and reads it on "show".
bool HelperWasShowing[7] = {};

}  // namespace

// ---- Tool windows ----------------------------------------------------------------------------------

namespace {
// Indexed like HelperWasShowing. An entry takes precedence over the Form4/Form6 fallback in
// ToolWindow.
TForm* RegisteredToolWindows[7] = {};
}

// Returns every global of this file, and the hooks and dialog requests listed, to their start
// values. Both window tables are cleared, so no registration or hidden-window record outlives it.
void ResetState() {
  MosaicSizeMB = 0;
  SourceAspect = 1;
  PreviewWidth = PreviewHeight = 0;
  CropRect = TRect();
  ViewerZoom = 1;
  MaskFileName.clear();
  MaskViewFiles.clear();
  MaskDragState = 0;
  LeftViewIndex = RightViewIndex = 0;
  MaskBrushMode = 0;
  SinglePictureFile.clear();
  SingleCellOriginal = TBitmap32();
  CellHSL.assign(1, std::array<float, 4>{});
  VirtualImageList40 = VirtualImageList24 = VirtualImageList30 = TImageListSize();
  ParamChangeEvent = CircParamChangeEvent = nullptr;
  InitCircularBarsHook = nullptr;
  PanelResizedHook = nullptr;
  ShowMosaicSizeHook = nullptr;
  SaveMosaicDlg = TFileDialogRequest();
  std::fill(std::begin(RegisteredToolWindows), std::end(RegisteredToolWindows), nullptr);
  std::fill(std::begin(HelperWasShowing), std::end(HelperWasShowing), false);
}

void RegisterToolWindow(int32_t number, TForm* form) {
  // Numbers outside 2 to 6 are ignored without notice.
  if (number >= 2 && number <= 6) RegisteredToolWindows[number] = form;
}

TForm* ToolWindow(int32_t number) {
  if (number < 2 || number > 6) return nullptr;
  if (RegisteredToolWindows[number] != nullptr) return RegisteredToolWindows[number];
  // Only windows 4 and 6 have a fallback. Windows 2, 3 and 5 are null until they are registered.
  if (number == 4) return Form4;
  if (number == 6) return Form6;
  return nullptr;
}

void ShowHelperForms(const std::string& command) {
  if (command == "hide") {
    for (int32_t n = 2; n <= 6; ++n) {
      TForm* f = ToolWindow(n);
      // The hidden state is recorded for every window, so a later "show" brings back only the
      // windows that were visible. Any other command does nothing.
      HelperWasShowing[n] = f != nullptr && f->Visible();
      if (HelperWasShowing[n]) f->Hide();
    }
  } else if (command == "show") {
    for (int32_t n = 2; n <= 6; ++n) {
      TForm* f = ToolWindow(n);
      // "show" leaves the records as they are, so a second "show" reopens the same windows again.
      if (f != nullptr && HelperWasShowing[n]) f->Show();
    }
  }
}

void ViewClientSize(const TImageView* view, int32_t& width, int32_t& height) {
  width = height = 0;
  if (view == nullptr) return;
  // The reported size is used only when both sides are positive. Otherwise the design size
  // applies, and a null view gives 0 x 0.
  if (view->ViewWidth > 0 && view->ViewHeight > 0) {
    width = view->ViewWidth;
    height = view->ViewHeight;
    return;
  }
  ViewDesignSize(view, width, height);
}

// ---- Colour views ----------------------------------------------------------------------------------

void UpdateSourceColourMap() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  CellColourBitmap = WorkBitmap;
  // Resampling the work picture to XCells x YCells gives one pixel per cell, which the loops below
  // read as the cell colours.
  Support::ResampleBitmap32(CellColourBitmap, XCells, YCells, 2);

  const int32_t cols = CellColourBitmap.Width(), rows = CellColourBitmap.Height();
  CellHSL.assign(size_t(cols) * size_t(rows) + 1, std::array<float, 4>{});
  size_t n = 0;
  // Columns form the outer loop, so cell (j, k) sits at entry j·rows + k + 1. With 3 rows, cell
  // (1, 0) is entry 4.
  for (int32_t j = 0; j < cols; ++j) {
    for (int32_t k = 0; k < rows; ++k) {
      std::array<float, 4>& e = CellHSL[++n];
      ColorMath::RGBToHSL(CellColourBitmap.Pixel(j, k), e[1], e[2], e[3]);
    }
  }

  // Black-and-white mosaics show gray histograms; every other method shows the colour scatter.
  if (f->MethodCombo->ItemIndex() == mmBlackAndWhite)
    DrawGrayHistograms();
  else
    DrawSourceColourScatter(f->ImgSrc32);
}

void DrawColourChartBackground(TBitmap32& bitmap, int32_t width, int32_t height) {
  bitmap.SetSize(std::max(width, 0), std::max(height, 0));
  bitmap.Clear(clWhite32);
  FramedRectangle(bitmap, TRect{0, 0, width, height}, 0xF0F0F0, 0x969696);
  const TColor32 grid = WinColorToColor32(0xC8C8C8);
  // Lines fall at quarters of each side. With width 200 they are at x = 50, 100, 150 and 200, the
  // last one on the right edge.
  for (int32_t i = 1; i <= 4; ++i) {
    const int32_t x = int32_t(Round(i * width / 4.0));
    const int32_t y = int32_t(Round(i * height / 4.0));
    VerticalLine(bitmap, x, 0, height, grid);
    HorizontalLine(bitmap, y, 0, width, grid);
  }
}

void DrawSourceColourScatter(TImageView* view) {
  if (view == nullptr) return;
  int32_t w = 0, h = 0;
  ViewClientSize(view, w, h);
  std::vector<TColor32> colours;
  colours.reserve(size_t(CellColourBitmap.Width()) * size_t(CellColourBitmap.Height()));
  // Every cell colour goes into the list row by row, including cells whose alpha is zero.
  for (int32_t y = 0; y < CellColourBitmap.Height(); ++y) {
    const TColor32* row = CellColourBitmap.ScanLine(y);
    colours.insert(colours.end(), row, row + CellColourBitmap.Width());
  }
  TBitmap32 bmp;
  DrawColourChartBackground(bmp, w, h);
  DrawScatterDots(bmp, colours, DotRadius(int64_t(colours.size())));
  ShowOnView(view, std::move(bmp));
}

void DrawLibraryColourScatter(TImageView* view, TImageView* preview) {
  const int32_t tiles = TilesWithSignatures();
  std::vector<TColor32> colours;
  colours.reserve(size_t(std::max(tiles, 0)));
  // Tile indices run from 1, matching the one-based signature arrays. A colour is built from the
  // rounded means of the red, green and blue blocks, each clamped to 0..255.
  for (int32_t t = 1; t <= tiles; ++t) {
    colours.push_back(Color32(uint8_t(std::clamp(TileMean(LibraryIO::TileR, t), 0, 255)),
                              uint8_t(std::clamp(TileMean(LibraryIO::TileG, t), 0, 255)),
                              uint8_t(std::clamp(TileMean(LibraryIO::TileB, t), 0, 255))));
  }
  // The radius follows TileCount rather than the number of tiles actually listed. Both views share
  // one colour list.
  const int32_t radius = DotRadius(LibraryIO::TileCount);
  for (TImageView* v : {view, preview}) {
    if (v == nullptr) continue;
    int32_t w = 0, h = 0;
    ViewClientSize(v, w, h);
    TBitmap32 bmp;
    DrawColourChartBackground(bmp, w, h);
    DrawScatterDots(bmp, colours, radius);
    ShowOnView(v, std::move(bmp));
  }
}

void DrawGrayHistograms() {
  TMainFormBase* f = Form1;
  if (f == nullptr || !f->FormReady) return;

  int32_t libraryLevels[256] = {}, sourceLevels[256] = {};
  const int32_t tiles = TilesWithSignatures();
  // Library levels come from the red channel's mean only. Source levels count only cells with
  // non-zero alpha, again by red.
  for (int32_t t = 1; t <= tiles; ++t) ++libraryLevels[std::clamp(TileMean(LibraryIO::TileR, t), 0, 255)];
  for (int32_t y = 0; y < CellColourBitmap.Height(); ++y) {
    const TColor32* row = CellColourBitmap.ScanLine(y);
    for (int32_t x = 0; x < CellColourBitmap.Width(); ++x)
      if (AlphaComponent(row[x]) != 0) ++sourceLevels[RedComponent(row[x])];
  }
  // 50 bins of five levels; levels 250..255 are left out.
  int32_t libraryBins[50] = {}, sourceBins[50] = {};
  int32_t libraryTop = 0, sourceTop = 0;
  for (int32_t k = 0; k < 50; ++k) {
    // Bin k adds levels 5k to 5k+4; level 12, for example, falls in bin 2.
    for (int32_t l = 5 * k; l <= 5 * k + 4; ++l) {
      libraryBins[k] += libraryLevels[l];
      sourceBins[k] += sourceLevels[l];
    }
    libraryTop = std::max(libraryTop, libraryBins[k]);
    sourceTop = std::max(sourceTop, sourceBins[k]);
  }

  // Gray mode swaps the two colour charts for the single gray graph and the two colour patches.
  f->ImgSrc32->SetVisible(false);
  f->ImgLib32->SetVisible(false);
  f->ImgGray32->SetVisible(true);
  f->SrcPatch->SetVisible(true);
  f->LibPatch->SetVisible(true);

  int32_t w = 0, h = 0;
  ViewClientSize(f->ImgGray32, w, h);
  TBitmap32 bmp(w, h, clWhite32);
  FramedRectangle(bmp, TRect{0, 0, w, h}, 0xF0F0F0, 0x969696);
  const TColor32 grid = WinColorToColor32(0xC8C8C8);
  for (int32_t i = 1; i <= 4; ++i) {
    // This chart is split into fifths: with w = 410 the lines are at x = 82, 164, 246 and 328.
    VerticalLine(bmp, int32_t(Round(i * w / 5.0)), 0, h, grid);
    HorizontalLine(bmp, int32_t(Round(i * h / 5.0)), 0, w, grid);
  }
  {
    QImage image = bmp.AsQImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // An empty histogram (no tiles, or every cell transparent) lies flat on the bottom line.
    auto graph = [w, h](const int32_t* bins, int32_t top) {
      QPolygon line;
      for (int32_t k = 0; k < 50; ++k) {
        const double share = top > 0 ? double(bins[k]) / top : 0.0;
        // Each bin is scaled to the highest bin, so the tallest reaches the top edge. Points sit
        // at k·w/50, which puts the last one at 49/50 of the width.
        line << QPoint(int(Round(k * w / 50.0)), int(Round(h - h * share)));
      }
      return line;
    };
    // The library graph is drawn first and the source graph second, so the source line lies on top
    // where they cross.
    painter.setPen(QPen(WinColor(0x6C6C6C), 2));
    painter.drawPolyline(graph(libraryBins, libraryTop));
    painter.setPen(QPen(WinColor(0x2E2E2E), 2));
    painter.drawPolyline(graph(sourceBins, sourceTop));
  }
  ShowOnView(f->ImgGray32, std::move(bmp));
  // The label takes the same colour as the library line drawn above.
  f->Label29->SetFontColor(0x6C6C6C);
}

// ---- Size read-outs --------------------------------------------------------------------------------

std::string MosaicSizeText() { return MosaicSizeText(Interface(156)); }

std::string MosaicSizeText(const std::string& label) {
  const double mb = MosaicSizeMB;
  // Example: 12000 MB shows as "11.7 GB", 1500 MB as "1.46 GB", 50 MB as "50 MB" and 7.5 MB as
  // "7.5 MB". Exactly 10 MB still takes the one-decimal form.
  if (mb > 10000) return Format(" %s: %3.1f GB", label.c_str(), mb / 1024);
  if (mb > 1000) return Format(" %s: %3.2f GB", label.c_str(), mb / 1024);
  if (mb > 10) return Format(" %s: %3.0f MB", label.c_str(), mb);
  return Format(" %s: %3.1f MB", label.c_str(), mb);
}

void ShowLibraryRatio() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  const int64_t cells = int64_t(XCells) * YCells;
  // Greyed while there are fewer cells than tiles; every pattern sets it from its own cells, so the
  // state of the pattern shown before does not stay.
  f->Label7->SetEnabled(!(cells < LibraryIO::TileCount));
  // With zero cells the caption keeps its old text, which avoids dividing by zero. Example: 1200
  // tiles on 400 cells reads "3.0x".
  if (cells != 0)
    f->Label7->SetCaption(
        Format("%s: %2.1fx", Interface(75).c_str(), double(LibraryIO::TileCount) / double(cells)));
}

void ShowPrintSize(int32_t cellWidth, int32_t cellHeight, float multiplier) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  // PrintDPI is stored before the check, so a zero value is kept while the labels keep their old
  // text.
  PrintDPI = float(f->DPISpin->Value());
  if (PrintDPI <= 0) return;
  const double dpi = PrintDPI;
  const std::string paper = Support::PaperSizeName();
  if (f->RBMetric->Checked()) {
    // Example: 6000 pixels at 300 dpi gives round(6000·2.54/300) = round(50.8) = 51 cm, or 20.00"
    // in inches.
    f->PaperLbl->SetCaption(
        Format("%d x %d cm  (%s)", int(Round(xpix * 2.54 / dpi)), int(Round(ypix * 2.54 / dpi)), paper.c_str()));
    f->TileLbl->SetCaption(
        Format("%.2f x %.2f cm", cellWidth * 2.54 * multiplier / dpi, cellHeight * 2.54 * multiplier / dpi));
  } else {
    f->PaperLbl->SetCaption(Format("%.2f\" x %.2f\"  (%s)", xpix / dpi, ypix / dpi, paper.c_str()));
    f->TileLbl->SetCaption(Format("%.2f\" x %.2f\"", cellWidth * multiplier / dpi, cellHeight * multiplier / dpi));
  }
}

void CalculateAndShowSize() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  try {
    PrintDPI = float(f->DPISpin->Value());
    // Example: 6000 x 4000 pixels gives 6·3.90625·4 = 93.75, shown as "94 MB".
    MosaicSizeMB = float(xpix / 1000.0 * ypix / 1024.0 * 4.0);

    f->StatusBar->SetPanelText(3, MosaicSizeText());

    const int64_t cells = int64_t(XCells) * YCells;
    const int32_t tiles = LibraryIO::TileCount;
    ShowLibraryRatio();

    // The row count is derived from XCells, the source aspect and the cell shape, not from YCells.
    // Example: 40 columns, aspect 0.75 and shape 1 give 30 rows, shown as "40 x 30 = 1200".
    const int64_t rows = Round(double(XCells) * SourceAspect * CellShape);
    f->Label15->SetCaption(Format("%s: %d x %d = %lld", Interactive(46).c_str(), XCells, int(rows),
                                  static_cast<long long>(XCells * rows)));

    // Too few tiles for the cells (or, when every tile must be used, too many). Without cells there
    // is nothing to warn about.
    if (cells > 0) {
      const double ratio = double(tiles) / double(cells);
      const bool useAll = f->MethodCombo->ItemIndex() == mmUseAllTiles;
      // With use-all-tiles the warning shows when tiles are not fewer than cells; otherwise it
      // shows when tiles are not more than cells. Equal counts (ratio 1) warn in both modes.
      f->WarnImg->SetVisible(useAll ? !(ratio < 1) : !(ratio > 1));
    } else {
      f->WarnImg->SetVisible(false);
    }

    ShowPrintSize(CellWidth, CellHeight, TileMultiplier);
  } catch (const std::exception& e) {
    // After a throw the steps that remain are skipped, so their labels keep their old text.
    AddLogLine(std::string("CalculateAndShowSize: ") + e.what());
  }
}

void UpdateSizeWarning() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  const bool finishing = f->CBColorize->Checked() || f->CBBlend->Checked();
  // Example: 350 MB with blend checked is due and sets image 3. While the start button shows image
  // 4, due is false and the button is set to image 2.
  const bool due = (MosaicSizeMB > 400 || (MosaicSizeMB > 300 && finishing)) && f->StartBtn->ImageIndex != 4;
  f->WarningBtn->SetVisible(due);
  f->StartBtn->SetImageIndex(due ? 3 : 2);
}

// ---- Thumbnail, preview and pattern ------------------------------------------------------------------

void FillCheckerboard(TImageView* view) {
  if (view == nullptr) return;
  TBitmap32& bmp = view->Picture;
  for (int32_t y = 0; y < bmp.Height(); y += 12) {
    for (int32_t x = 0; x < bmp.Width(); x += 12) {
      // Squares are 12 pixels wide and alternate; the top-left square takes the first value.
      const bool even = ((x / 12) + (y / 12)) % 2 == 0;
      bmp.FillRect(TRect{x, y, x + 12, y + 12}, even ? 0xFFB0B0B0u : 0xFFFFFFFFu);
    }
  }
}

void ShowSourceThumbnail() {
  TMainFormBase* f = Form1;
  if (f == nullptr || SourceBitmap.Empty()) return;
  TImageView* thumb = f->ImgSource32;
  int32_t vw = 0, vh = 0, w = 0, h = 0;
  ViewClientSize(thumb, vw, vh);
  FitInto(SourceBitmap.Width(), SourceBitmap.Height(), vw, vh, w, h);
  thumb->Picture.SetSize(w, h);
  FillCheckerboard(thumb);
  // The blend mode goes with this draw only: transparent parts of the source show the checkerboard.
  SourceBitmap.StretchDrawTo(thumb->Picture, TRect{0, 0, w, h}, TResamplerKind::Draft, TDrawMode::dmBlend);
  if (SourceThumbLayer.Valid()) {
    // The overlay layer is resized with the thumbnail and cleared to transparent, so earlier marks
    // on it do not stay.
    SourceThumbLayer->Bitmap.SetSize(w, h);
    SourceThumbLayer->Bitmap.Clear(clTransparentWhite32);
  }
  thumb->Update();
}

void FitPreviewToSource() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  TImageView* preview = f->PreViewer;
  // An empty preview takes the source picture. If both are empty, nothing changes.
  if (preview->Picture.Empty()) preview->Picture = SourceBitmap;
  if (preview->Picture.Empty()) return;
  const int32_t sw = SourceBitmap.Empty() ? preview->Picture.Width() : SourceBitmap.Width();
  const int32_t sh = SourceBitmap.Empty() ? preview->Picture.Height() : SourceBitmap.Height();
  int32_t vw = 0, vh = 0, w = 0, h = 0;
  ViewClientSize(preview, vw, vh);
  FitInto(sw, sh, vw, vh, w, h);
  // The picture already in the view is resampled, while the target shape comes from the source
  // when there is one. PreviewBitmap and the stored size follow that result.
  preview->Picture = Bitmap32Ops::Resample(preview->Picture, w, h, TResamplerKind::Linear);
  PreviewBitmap = preview->Picture;
  PreviewWidth = w;
  PreviewHeight = h;
  preview->Update();
}

void DrawPatternPreviewLayer() { DrawPatternPreviewLayer(0, true); }

void DrawPatternPreviewLayer(int32_t layer, bool shifted) {
  TMainFormBase* f = Form1;
  if (f == nullptr || PreviewWidth <= 0 || PreviewHeight <= 0) return;
  TBitmap32 bmp(PreviewWidth, PreviewHeight, clWhite32);

  int32_t x0 = 0, y0 = 0, x1 = PreviewWidth - 1, y1 = PreviewHeight - 1;
  if (f->PreViewer->HasSelection()) {
    const TRect& s = f->PreViewer->Selection;
    x0 = s.Left;
    y0 = s.Top;
    x1 = s.Right - 1;
    y1 = s.Bottom - 1;
  }

  // A flat area or no cells leaves the layer white.
  const float spanX = float(x1 - x0), spanY = float(y1 - y0);
  // Example: a 400 x 300 preview with 20 columns and shape 1 gives spans of 399 and 299 and rows =
  // round(299·20/399) = 15.
  const int32_t rows = (spanX > 0 && XCells > 0) ? int32_t(Round(spanY * XCells / spanX * CellShape)) : 0;
  if (rows > 0 && spanY > 0) {
    const float g = spanY / float(rows);
    const float h = spanX / float(XCells);
    const int32_t shiftMax = shifted ? f->ShiftBar->Max() : 0;
    // t runs from 0 to half a cell: the shift bar at its maximum moves lines by half a cell, and
    // shifted = false keeps them straight.
    const float t = shiftMax > 0 ? float(f->ShiftBar->Position()) / float(shiftMax) / 2.0f : 0.0f;
    const bool wide = CellShape > 1;
    const int32_t shiftX = wide ? int32_t(Round(h * t)) : 0;
    const int32_t shiftY = wide ? 0 : int32_t(Round(g * t));
    const TColor32 black = clBlack32;

    // Vertical lines, row by row: even rows move right when the cells are wide.
    for (int32_t c = 0; c <= XCells; ++c) {
      for (int32_t r = 0; r < rows; ++r) {
        // With wide cells, vertical lines in even rows move right by shiftX, which staggers the
        // cells like bricks.
        const int32_t x = int32_t(Round(x0 + c * h)) + (r % 2 == 0 ? shiftX : 0);
        const int32_t ya = int32_t(Round(y0 + r * g));
        // Segment ends are clipped to the area's bottom, and segments that start past the area are
        // skipped.
        const int32_t yb = std::min(int32_t(Round(y0 + (r + 1) * g)), y1);
        if (x > x1 || ya > y1) continue;
        VerticalLine(bmp, x, ya, yb + 1, black);
      }
    }
    // Horizontal lines, column by column: even columns move down when the cells are tall.
    for (int32_t r = 0; r <= rows; ++r) {
      for (int32_t c = 0; c < XCells; ++c) {
        // With cells that are not wide, horizontal lines in even columns move down by shiftY
        // instead.
        const int32_t y = int32_t(Round(y0 + r * g)) + (c % 2 == 0 ? shiftY : 0);
        const int32_t xa = int32_t(Round(x0 + c * h));
        const int32_t xb = std::min(int32_t(Round(x0 + (c + 1) * h)), x1);
        if (y > y1 || xa > x1) continue;
        HorizontalLine(bmp, y, xa, xb + 1, black);
      }
    }
  }

  // An index out of range throws the drawn bitmap away, but the view is still refreshed.
  if (layer >= 0 && size_t(layer) < f->PreViewer->Layers.size()) {
    f->PreViewer->Layers[size_t(layer)].Bitmap = std::move(bmp);
    f->PreViewer->Layers[size_t(layer)].X = 0;
    f->PreViewer->Layers[size_t(layer)].Y = 0;
  }
  f->PreViewer->Update();
}

// ---- Result and zoom ---------------------------------------------------------------------------------

void ShowResultViews(int32_t mode) {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  // Mode 0 scales the work picture into the left view. Any other mode scales the result to the
  // left picture's size so the right view matches it.
  if (mode == 0) {
    if (WorkBitmap.Empty()) return;
    int32_t vw = 0, vh = 0;
    ViewClientSize(f->ViewL32, vw, vh);
    const int32_t sw = WorkBitmap.Width(), sh = WorkBitmap.Height();
    // A long strip at twice the view's height would be a copy of hundreds of megabytes: its long
    // side stays within kMostViews views, and the copy keeps the picture's shape.
    constexpr int32_t kMostViews = 8;
    int32_t w, h;
    if (sw > sh) {  // landscape pictures take the view's height
      h = 2 * vh;
      w = int32_t(std::max<int64_t>(1, Round(double(sw) * h / sh)));
      // Example: 240 x 240 views and a 10000 x 1000 picture give h = 480 and w = 4800. That
      // exceeds 8·240 = 1920, so w becomes 1920 and h = 192.
      if (w > kMostViews * vw) {
        w = kMostViews * vw;
        h = int32_t(std::max<int64_t>(1, Round(double(sh) * w / sw)));
      }
    } else {
      w = 2 * vw;
      h = int32_t(std::max<int64_t>(1, Round(double(sh) * w / sw)));
      if (h > kMostViews * vh) {
        h = kMostViews * vh;
        w = int32_t(std::max<int64_t>(1, Round(double(sw) * h / sh)));
      }
    }
    TBitmap32 copy = WorkBitmap;
    Support::ResampleBitmap32(copy, w, h, 2);
    Support::Bitmap32ToImageEnView(copy, *f->ViewL32);
  } else {
    const TBitmap32& result = f->Viewer32->Picture;
    const TBitmap32& left = f->ViewL32->Picture;
    if (result.Empty() || left.Empty()) return;
    TBitmap32 copy = result;
    Support::ResampleBitmap32(copy, left.Width(), left.Height(), 0);
    Support::Bitmap32ToImageEnView(copy, *f->ViewR32);
  }
}

void UpdateZoomLabel() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  TImageView* viewer = f->Viewer32;
  int32_t vw = 0, vh = 0;
  ViewClientSize(viewer, vw, vh);
  const int32_t pw = viewer->Picture.Width(), ph = viewer->Picture.Height();
  // Without a picture any scale shows all of it.
  double scale = 1.0;
  // The picture fits into 98 % of the view. Example: a 2000 x 1000 picture in 760 x 560 gives
  // min(0.372, 0.549), shown as 37 %.
  if (pw > 0 && ph > 0) scale = std::min(vw * 0.98 / pw, vh * 0.98 / ph);
  // The scale is clamped to the view's zoom limits, so the bar, the label and ViewerZoom never go
  // beyond them.
  scale = std::clamp(scale, TImageView::MinZoom / 100.0, TImageView::MaxZoom / 100.0);
  viewer->SetZoom(scale * 100.0);
  const int32_t percent = int32_t(Round(scale * 100.0));
  f->ZoomBar->SetPosition(percent);
  f->ZoomLbl->SetCaption(Format("%d%%", percent));
  ViewerZoom = float(scale);
  viewer->Update();
}

// ---- Shade example and mask lists ---------------------------------------------------------------------

void UpdateShadePreview() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  TImageView* view = f->ShadeView;
  // The example lives on a picture of the view's design size, which the view fits into whatever room
  // the layout gives it; sizing it from the laid-out width instead would overflow that picture.
  if (view->Picture.Empty()) {
    int32_t vw = 0, vh = 0;
    ViewDesignSize(view, vw, vh);
    view->Picture = TBitmap32(vw, vh, clWhite32);
  }
  // The example is always drawn on layer 0, so there must be at least one layer.
  if (view->Layers.empty()) view->Layers.emplace_back();

  TBitmap32 mask;
  // Without a readable mask file, layer 0 keeps whatever it showed before.
  if (!MaskFileName.empty() && FileExists(MaskFileName) && Support::LoadPictureAnySize(MaskFileName, mask) &&
      !mask.Empty()) {
    Bitmap32Ops::IntensityToAlpha(mask, mask);  // the mask is its own alpha
    ColorMath::InvertColors(mask);
    const TColor32 highlight = WinColorToColor32(f->StyleHighlightColour) & 0x00FFFFFFu;
    for (int32_t y = 0; y < mask.Height(); ++y) {
      TColor32* p = mask.ScanLine(y);
      for (int32_t x = 0; x < mask.Width(); ++x)
        if (RedComponent(p[x]) <= 200 && GreenComponent(p[x]) <= 200 && BlueComponent(p[x]) <= 200)
          p[x] = (p[x] & 0xFF000000u) | highlight;
    }
    // Example: a 90-pixel picture gives a 54-pixel mask. With radius 4 and offset 3 the shaded
    // bitmap is 65 pixels, placed at x = (90 − 65)/2 = 12.
    const int32_t side = int32_t(std::max<int64_t>(1, Round(0.6 * view->Picture.Width())));
    mask = Bitmap32Ops::Resample(mask, side, side, TResamplerKind::Nearest);
    TBitmap32 shaded = WithSoftShadow(mask, f->ShadeSizeBar->Position(), f->ShadeDepthBar->Position());
    TImageView::TLayer& layer = view->Layers[0];
    layer.X = (view->Picture.Width() - shaded.Width()) / 2;
    layer.Y = (view->Picture.Height() - shaded.Height()) / 2;
    layer.Bitmap = std::move(shaded);
  }
  view->Update();
}

void ListMaskFiles() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  f->LeftView->Clear();
  f->RightView->Clear();
  const std::vector<std::string> exts =
      f->CBM24Bit->Checked() ? std::vector<std::string>{".jpg"} : std::vector<std::string>{".bmp", ".png"};
  for (const std::string& name : ListFiles(MskPath, exts)) f->LeftView->AddFile(MskPath + "/" + name);
  f->LeftView->ShowText = false;
  f->RightView->ShowText = false;
  MaskViewFiles.clear();
  // The first mask found starts the right list and MaskViewFiles. With no files, both stay empty.
  if (f->LeftView->Count() > 0) {
    f->RightView->AddItem(f->LeftView->Item(0));
    MaskViewFiles.push_back(f->LeftView->Item(0).FileName);
  }
  f->LeftView->Update();
  f->RightView->Update();
}

void MoveMaskToRightView() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return;
  TThumbnailView* left = f->LeftView;
  TThumbnailView* right = f->RightView;
  if (MaskDragState == 0) {
    if (LeftViewIndex >= 0 && LeftViewIndex < left->Count()) right->AddItem(left->Item(LeftViewIndex));
  } else if (MaskDragState == 1) {
    // Removing is refused while one mask or none remains, which leaves the list and the check box
    // as they are.
    if (right->Count() <= 1) return;  // the last mask stays
    right->DeleteItem(RightViewIndex);
  }
  MaskViewFiles = right->FileNames();
  // Several masks can be chosen only from two items up; a single mask clears that choice.
  f->CBMultiMask->SetEnabled(right->Count() >= 2);
  if (right->Count() == 1) f->CBMultiMask->SetChecked(false);
}

void DrawGrayText(TBitmap32& bitmap, int32_t x, int32_t y, const std::string& text) {
  // A hint longer than the picture is wide goes on over more lines instead of being cut off.
  if (text.empty() || bitmap.Empty() || !QGuiApplication::instance()) return;
  QImage image = bitmap.AsQImage();
  QPainter painter(&image);
  painter.setPen(QColor(128, 128, 128));
  // The text box runs from (x, y) to the bitmap's right and bottom. Its sides are kept at least 1
  // when x or y lies past the picture.
  painter.drawText(QRect(x, y, std::max(1, bitmap.Width() - x), std::max(1, bitmap.Height() - y)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(text));
}

}  // namespace Functions
