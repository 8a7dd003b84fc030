// The small views: size read-outs and warnings, source and library colours, gray graphs, thumbnail,
// preview pattern, result and zoom views, tool windows, the shade example and the mask lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds on the main-window fixture and sets the three texts that the size and tile captions are
// assembled from.
class ViewsTest : public TestSupport::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InterfaceTexts[156] = "Size";
    InterfaceTexts[75] = "Tiles per cell";
    InteractiveTexts[46] = "Tiles";
  }

  // A small library whose tiles are uniform in the given colours.
  static void MakeLibrary(const std::vector<TColor32>& colours) {
    // Tiles are numbered from 1 and each holds a 3 x 3 grid of samples indexed from 1; every
    // sample gets the tile's colour, so each tile's mean is exactly that colour.
    const int32_t n = int32_t(colours.size());
    LibraryIO::TileCount = n;
    LibraryIO::TileR.Reset(n);
    LibraryIO::TileG.Reset(n);
    LibraryIO::TileB.Reset(n);
    for (int32_t t = 1; t <= n; ++t)
      for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) {
          LibraryIO::TileR[t][i][j] = RedComponent(colours[size_t(t - 1)]);
          LibraryIO::TileG[t][i][j] = GreenComponent(colours[size_t(t - 1)]);
          LibraryIO::TileB[t][i][j] = BlueComponent(colours[size_t(t - 1)]);
        }
  }

  // Where the scatter puts a colour in a view of w x h.
  static void ScatterPlace(TColor32 c, int32_t w, int32_t h, int32_t& x, int32_t& y) {
    // Computes the place the tests then check for the dot: Cb and Cr scaled by luma and by 2.4
    // around the centre, y turned so that more Cr lies higher, and gray in the middle; if the
    // scatter's mapping changes, this must change with it.
    float luma = 0, cb = 0, cr = 0;
    Support::ColorToYCbCr(c, luma, cb, cr);
    x = int32_t(Round(w * (2.4 * luma * cb + 0.5)));
    y = h - int32_t(Round(h * (2.4 * luma * cr + 0.5)));
  }
};

// ---- Mosaic size --------------------------------------------------------------------------------

struct SizeCase {
  int32_t xpix, ypix;
  const char* text;
};

class MosaicSizeText : public ViewsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MosaicSizeText, StatusPanelShowsTheSizeInTheRightUnit) {
  xpix = GetParam().xpix;
  ypix = GetParam().ypix;
  Functions::CalculateAndShowSize();
  EXPECT_EQ(Form1->StatusBar->PanelText(3), GetParam().text);
}

// The megabyte figure is xpix x ypix / 256000 (20000 x 15000 gives 1171.875); large sizes are
// shown in GB as MB / 1024 with three figures (1.14 and 13.7), 11.7 MB as a whole number padded to
// three places and 3.9 MB with one decimal.
INSTANTIATE_TEST_SUITE_P(Cases, MosaicSizeText,
                         ::testing::Values(SizeCase{20000, 15000, " Size: 1.14 GB"},   // 1171.9 MB
                                           SizeCase{60000, 60000, " Size: 13.7 GB"},   // 14062.5 MB
                                           SizeCase{2000, 1500, " Size:  12 MB"},      // 11.7 MB
                                           SizeCase{1000, 1000, " Size: 3.9 MB"},      // 3.9 MB
                                           SizeCase{0, 0, " Size: 0.0 MB"}),
    [](const auto& info) { return std::to_string(info.param.xpix) + "x" + std::to_string(info.param.ypix); });

TEST_F(ViewsTest, MosaicSizeIsKeptInMegabytes) {
  xpix = 20000;
  ypix = 15000;
  Functions::CalculateAndShowSize();
  // The unrounded figure stays in MosaicSizeMB, the global that the warning test below sets
  // directly before UpdateSizeWarning.
  EXPECT_NEAR(MosaicSizeMB, 1171.875f, 0.001f);
}

TEST_F(ViewsTest, PrintSizeInCentimetresRoundsAndNamesThePaper) {
  // At 254 dpi 100 pixels make a centimetre: 2540 x 1270 is 25.4 x 12.7 cm, shown in whole
  // centimetres, and a 100-pixel cell is 1.00 cm.
  Form1->DPISpin->SetValue(254);
  Form1->RBMetric->SetChecked(true);
  xpix = 2540;
  ypix = 1270;
  CellWidth = CellHeight = 100;
  Functions::CalculateAndShowSize();
  EXPECT_FLOAT_EQ(PrintDPI, 254.0f);
  EXPECT_EQ(Form1->PaperLbl->Caption(), "25 x 13 cm  (A4)");  // 12.7 rounds to 13
  EXPECT_EQ(Form1->TileLbl->Caption(), "1.00 x 1.00 cm");
}

TEST_F(ViewsTest, PrintSizeInInchesHasTwoDecimals) {
  Form1->DPISpin->SetValue(254);
  Form1->RBAnsi->SetChecked(true);
  xpix = 2540;
  ypix = 1270;
  CellWidth = 127;
  CellHeight = 254;
  // In inches 2540 and 1270 pixels at 254 dpi are 10.00 and 5.00; the tile is cell size x
  // TileMultiplier / dpi, so 127 x 2 / 254 = 1.00 and 254 x 2 / 254 = 2.00.
  TileMultiplier = 2.0f;
  Functions::CalculateAndShowSize();
  EXPECT_EQ(Form1->PaperLbl->Caption(), "10.00\" x 5.00\"  (A4)");
  EXPECT_EQ(Form1->TileLbl->Caption(), "1.00\" x 2.00\"");
}

struct TileRatioCase {
  int32_t tiles;
  int32_t method;
  bool warned;
};

class TooFewTiles : public ViewsTest, public ::testing::WithParamInterface<TileRatioCase> {};

// 80 x 60 is 4800 cells. With 100 tiles every method except 2 shows the sign; with 10000 tiles
// method 1 does not and method 2 does, so method 2 warns when there are more tiles than cells.
TEST_P(TooFewTiles, SignShowsUnlessTheMethodWantsMoreCellsThanTiles) {
  LibraryIO::TileCount = GetParam().tiles;
  XCells = 80;
  YCells = 60;
  Form1->MethodCombo->SetItemIndex(GetParam().method);
  // The sign starts in the opposite state, so a call that left it alone would fail the row.
  Form1->WarnImg->SetVisible(!GetParam().warned);
  Functions::CalculateAndShowSize();
  EXPECT_EQ(Form1->WarnImg->Visible(), GetParam().warned) << GetParam().tiles << " tiles, method " << GetParam().method;
}

INSTANTIATE_TEST_SUITE_P(Cases, TooFewTiles,
                         ::testing::Values(TileRatioCase{100, 0, true}, TileRatioCase{100, 1, true},
                                           TileRatioCase{100, 2, false},  // "Force to use all tiles"
                                           TileRatioCase{100, 3, true}, TileRatioCase{100, 4, true},
                                           TileRatioCase{10000, 1, false}, TileRatioCase{10000, 2, true}),
    [](const auto& info) {
      return std::to_string(info.param.tiles) + "Tiles_Method" + std::to_string(info.param.method);
    });

TEST_F(ViewsTest, TileRatioAndGridLabels) {
  LibraryIO::TileCount = 100;
  XCells = 80;
  YCells = 60;
  SourceAspect = 0.75f;
  Functions::CalculateAndShowSize();
  // 100 tiles over 4800 cells is about 0.02, shown with one decimal as 0.0x.
  EXPECT_EQ(Form1->Label7->Caption(), "Tiles per cell: 0.0x");
  EXPECT_EQ(Form1->Label15->Caption(), "Tiles: 80 x 60 = 4800");
}

TEST_F(ViewsTest, NoCellsLeavesTheRatioAloneAndShowsNoSign) {
  LibraryIO::TileCount = 100;
  // XCells and YCells are not set in this test; the caption must keep its old text and the sign
  // must be hidden.
  Form1->Label7->SetCaption("before");
  Form1->WarnImg->SetVisible(true);
  Functions::CalculateAndShowSize();
  EXPECT_EQ(Form1->Label7->Caption(), "before");
  EXPECT_FALSE(Form1->WarnImg->Visible());
}

struct WarningCase {
  float mb;
  bool colorize;
  int32_t startImage;
  bool due;
};

class LargeMosaicWarning : public ViewsTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(LargeMosaicWarning, ButtonAndStartImageFollowTheSize) {
  MosaicSizeMB = GetParam().mb;
  Form1->CBColorize->SetChecked(GetParam().colorize);
  Form1->StartBtn->SetImageIndex(GetParam().startImage);
  Functions::UpdateSizeWarning();
  EXPECT_EQ(Form1->WarningBtn->Visible(), GetParam().due);
  EXPECT_EQ(Form1->StartBtn->ImageIndex, GetParam().due ? 3 : 2);
}

// The warning is due above 400 MB, or above 300 MB with colorize checked, and then the start
// button shows image 3, otherwise 2; a start image of 4 keeps the warning off even at 900 MB and
// still ends at 2.
INSTANTIATE_TEST_SUITE_P(Cases, LargeMosaicWarning,
                         ::testing::Values(WarningCase{401, false, 2, true}, WarningCase{399, false, 2, false},
                                           WarningCase{301, true, 2, true}, WarningCase{299, true, 3, false},
                                           WarningCase{900, false, 4, false}),
    [](const auto& info) {
      const auto& c = info.param;
      return std::to_string(int(c.mb)) + "MB" + (c.colorize ? "_Colorize" : "") + "_StartImage" + std::to_string(c.startImage);
    });

// ---- Colour views -------------------------------------------------------------------------------

TEST_F(ViewsTest, SourceColourMapHoldsOnePixelAndOneHslEntryPerCell) {
  // Red on the left half, blue on the right; with 4 x 3 cells each cell covers 10 x 10 pixels of a
  // single colour.
  WorkBitmap = TBitmap32(40, 30, Color32(255, 0, 0));
  WorkBitmap.FillRect(TRect{20, 0, 40, 30}, Color32(0, 0, 255));
  XCells = 4;
  YCells = 3;
  Functions::UpdateSourceColourMap();
  ASSERT_EQ(CellColourBitmap.Width(), 4);
  ASSERT_EQ(CellColourBitmap.Height(), 3);
  // One HSL triple per cell, indexed from 1, plus an unused slot 0: 12 cells give 13 entries.
  // Cells count down each column, so cell n lies in column (n - 1) / 3, row (n - 1) % 3.
  ASSERT_EQ(Functions::CellHSL.size(), 13u);
  // Column by column: cell 1 is the top-left (red), cell 12 the bottom-right (blue).
  EXPECT_FLOAT_EQ(Functions::CellHSL[1][1], 0.0f);
  // Red has hue 0, saturation 1 and lightness 0.5; blue's hue is 2/3.
  EXPECT_FLOAT_EQ(Functions::CellHSL[1][2], 1.0f);
  EXPECT_FLOAT_EQ(Functions::CellHSL[1][3], 0.5f);
  EXPECT_NEAR(Functions::CellHSL[12][1], 2.0f / 3.0f, 1e-6);
  EXPECT_NEAR(Functions::CellHSL[3][1], 0.0f, 1e-6);  // column 0, row 2: still red

  // The scatter shows a red dot where red belongs.
  const TBitmap32& chart = Form1->ImgSrc32->Picture;
  ASSERT_FALSE(chart.Empty());
  int32_t x = 0, y = 0;
  ScatterPlace(Color32(255, 0, 0), chart.Width(), chart.Height(), x, y);
  EXPECT_EQ(chart.Pixel(x, y), Color32(255, 0, 0));
  ScatterPlace(Color32(0, 0, 255), chart.Width(), chart.Height(), x, y);
  EXPECT_EQ(chart.Pixel(x, y), Color32(0, 0, 255));
  // Away from the dots the chart shows its fill colour, and at (0, 0) the frame colour.
  EXPECT_EQ(chart.Pixel(1, 1), WinColorToColor32(0xF0F0F0));
  EXPECT_EQ(chart.Pixel(0, 0), WinColorToColor32(0x969696));
}

TEST_F(ViewsTest, ChartBackgroundHasFrameFillAndQuarterLines) {
  TBitmap32 bmp;
  // For 100 x 80 the quarter lines lie at x = 25 and 75 and at y = 20 and 60; (75, 60) lies on two
  // of them and (10, 10) on none.
  Functions::DrawColourChartBackground(bmp, 100, 80);
  ASSERT_EQ(bmp.Width(), 100);
  EXPECT_EQ(bmp.Pixel(0, 30), WinColorToColor32(0x969696));
  EXPECT_EQ(bmp.Pixel(10, 10), WinColorToColor32(0xF0F0F0));
  EXPECT_EQ(bmp.Pixel(25, 10), WinColorToColor32(0xC8C8C8));
  EXPECT_EQ(bmp.Pixel(10, 20), WinColorToColor32(0xC8C8C8));
  EXPECT_EQ(bmp.Pixel(75, 60), WinColorToColor32(0xC8C8C8));
}

TEST_F(ViewsTest, LibraryScatterPlacesEachTileMeanInBothViews) {
  MakeLibrary({Color32(0, 200, 0), Color32(200, 100, 50)});
  // The same tile means are drawn into both views, so both are checked with the same places.
  Functions::DrawLibraryColourScatter(Form1->ImgLib32, Form1->LibPrev32);
  for (const TImageView* v : {Form1->ImgLib32, Form1->LibPrev32}) {
    const TBitmap32& chart = v->Picture;
    ASSERT_FALSE(chart.Empty()) << v->Name;
    int32_t x = 0, y = 0;
    ScatterPlace(Color32(0, 200, 0), chart.Width(), chart.Height(), x, y);
    EXPECT_EQ(chart.Pixel(x, y), Color32(0, 200, 0)) << v->Name;
    ScatterPlace(Color32(200, 100, 50), chart.Width(), chart.Height(), x, y);
    EXPECT_EQ(chart.Pixel(x, y), Color32(200, 100, 50)) << v->Name;
  }
}

TEST_F(ViewsTest, GrayGraphsReplaceTheColourViewsOnlyOnceTheWindowIsReady) {
  MakeLibrary({Color32(10, 10, 10), Color32(120, 120, 120), Color32(240, 240, 240)});
  CellColourBitmap = TBitmap32(4, 3, Color32(128, 128, 128));
  // Before FormReady is set the call draws nothing and leaves the colour views showing.
  Functions::DrawGrayHistograms();
  EXPECT_TRUE(Form1->ImgGray32->Picture.Empty());
  EXPECT_TRUE(Form1->ImgSrc32->Visible());

  Form1->FormReady = true;
  Functions::DrawGrayHistograms();
  EXPECT_FALSE(Form1->ImgSrc32->Visible());
  EXPECT_FALSE(Form1->ImgLib32->Visible());
  EXPECT_TRUE(Form1->ImgGray32->Visible());
  EXPECT_TRUE(Form1->SrcPatch->Visible());
  EXPECT_TRUE(Form1->LibPatch->Visible());
  EXPECT_EQ(Form1->Label29->FontColor(), 0x6C6C6Cu);
  const TBitmap32& graph = Form1->ImgGray32->Picture;
  ASSERT_FALSE(graph.Empty());
  // The source's single bin (levels 125..129, bin 25) peaks at the top of the graph.
  const int32_t x = int32_t(Round(25 * graph.Width() / 50.0));
  bool peak = false;
  // The tallest bar reaches the top, so its colour is looked for in the top three rows.
  for (int32_t y = 0; y < 3; ++y) peak = peak || graph.Pixel(x, y) == WinColorToColor32(0x2E2E2E);
  EXPECT_TRUE(peak);
}

TEST_F(ViewsTest, GrayGraphsOfAnEmptySourceLieFlat) {
  Form1->FormReady = true;
  // With every cell transparent no bar rises: just below the middle the graph shows only its fill
  // colour.
  CellColourBitmap = TBitmap32(4, 3, clTransparent32);
  Functions::DrawGrayHistograms();
  const TBitmap32& graph = Form1->ImgGray32->Picture;
  ASSERT_FALSE(graph.Empty());
  EXPECT_EQ(graph.Pixel(graph.Width() / 2, graph.Height() / 2 + 3), WinColorToColor32(0xF0F0F0));
}

// ---- Thumbnail, preview and pattern ---------------------------------------------------------------

TEST_F(ViewsTest, ThumbnailKeepsTheShapeAndShowsTheCheckerboardThroughTransparency) {
  // A 100 x 50 blue source whose left half is transparent, for the checkerboard to show through.
  SourceBitmap = TBitmap32(100, 50, Color32(0, 0, 255));
  SourceBitmap.FillRect(TRect{0, 0, 50, 50}, clTransparent32);
  Form1->ImgSource32->SetViewSize(240, 180);
  Functions::CreateViewLayers();
  Functions::ShowSourceThumbnail();
  const TBitmap32& thumb = Form1->ImgSource32->Picture;
  ASSERT_EQ(thumb.Width(), 240);
  // In a 240 x 180 view the 2:1 source is scaled to the full width, 240 x 120.
  ASSERT_EQ(thumb.Height(), 120);
  // On the transparent side the checkerboard changes between columns 5 and 17 and between rows 5
  // and 17, gray and white.
  EXPECT_EQ(thumb.Pixel(5, 5), 0xFFB0B0B0u);
  EXPECT_EQ(thumb.Pixel(17, 5), 0xFFFFFFFFu);
  EXPECT_EQ(thumb.Pixel(17, 17), 0xFFB0B0B0u);
  EXPECT_EQ(thumb.Pixel(200, 60), Color32(0, 0, 255));
  // The layer made by CreateViewLayers is sized to the thumbnail as well.
  EXPECT_EQ(Functions::SourceThumbLayer->Bitmap.Width(), 240);
  EXPECT_EQ(Functions::SourceThumbLayer->Bitmap.Height(), 120);
}

TEST_F(ViewsTest, PreviewFitsTheSourceIntoTheView) {
  SourceBitmap = TBitmap32(100, 50, Color32(10, 20, 30));
  Form1->PreViewer->Picture = SourceBitmap;
  Form1->PreViewer->SetViewSize(600, 400);
  // 100 x 50 in 600 x 400 is bounded by the width: a factor of 6 gives 600 x 300, stored in
  // PreviewWidth, PreviewHeight and the preview bitmap.
  Functions::FitPreviewToSource();
  EXPECT_EQ(PreviewWidth, 600);
  EXPECT_EQ(PreviewHeight, 300);
  EXPECT_EQ(PreviewBitmap.Width(), 600);
  EXPECT_EQ(Form1->PreViewer->Picture.Height(), 300);
}

TEST_F(ViewsTest, PatternLayerDrawsTheCellGridOverThePreview) {
  PreviewWidth = PreviewHeight = 100;
  Functions::CreateViewLayers();
  XCells = 4;
  // Only XCells is set; with a 100 x 100 preview the rows come out at the same spacing as the
  // columns, 99 / 4 = 24.75.
  Functions::DrawPatternPreviewLayer();
  const TBitmap32& layer = Form1->PreViewer->Layers[0].Bitmap;
  ASSERT_EQ(layer.Width(), 100);
  // Column lines at 0, 24.75, 49.5, 74.25 and 99, rounded; four rows of the same height.
  for (int32_t x : {0, 25, 50, 74, 99}) EXPECT_EQ(layer.Pixel(x, 10), clBlack32) << x;
  for (int32_t x : {12, 37, 62, 87}) EXPECT_EQ(layer.Pixel(x, 10), clWhite32) << x;
  for (int32_t y : {0, 25, 50, 74, 99}) EXPECT_EQ(layer.Pixel(10, y), clBlack32) << y;
}

TEST_F(ViewsTest, PatternShiftMovesEvenColumnsOfTallCellsDown) {
  PreviewWidth = PreviewHeight = 100;
  Functions::CreateViewLayers();
  XCells = 4;
  Form1->ShiftBar->SetMax(8);
  Form1->ShiftBar->SetPosition(8);  // half a cell
  // A shift of 8 out of 8 is half a cell: 24.75 / 2 rounds to 12, so in column 0 the row line at
  // 25 moves to 37, while column 1 keeps it at 25.
  Functions::DrawPatternPreviewLayer();
  const TBitmap32& layer = Form1->PreViewer->Layers[0].Bitmap;
  // Column 0 (even) has its row lines 12 pixels lower, column 1 (odd) keeps them.
  EXPECT_EQ(layer.Pixel(10, 37), clBlack32);
  EXPECT_EQ(layer.Pixel(10, 25), clWhite32);
  EXPECT_EQ(layer.Pixel(37, 25), clBlack32);
  EXPECT_EQ(layer.Pixel(37, 37), clWhite32);
}

TEST_F(ViewsTest, PatternLayerSurvivesAFlatSelectionAndNoCells) {
  PreviewWidth = PreviewHeight = 50;
  Functions::CreateViewLayers();
  Form1->PreViewer->Picture = TBitmap32(50, 50, clWhite32);
  struct Case { TRect selection; int32_t xcells; bool lines; };
  // Each row sets a selection and a cell count that leave nothing, or very little, to divide.
  const Case cases[] = {
      {TRect{10, 10, 11, 40}, 4, false},  // one pixel wide: no width to divide
      {TRect{10, 10, 40, 11}, 4, false},  // one pixel high: no rows
      {TRect{}, 0, false},                // no cells
      {TRect{}, -3, false},
      {TRect{10, 10, 12, 40}, 4, true},   // two pixels wide: very many rows, all inside the selection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Format("selection %d,%d-%d,%d, %d cells", c.selection.Left, c.selection.Top, c.selection.Right,
                        c.selection.Bottom, c.xcells));
    // A full grid first, so a layer left as it was would show.
    Form1->PreViewer->ClearSelection();
    // A full grid is drawn first; if the second draw left the layer as it was, its black lines
    // would be counted below.
    XCells = 4;
    Functions::DrawPatternPreviewLayer();
    Form1->PreViewer->SetSelection(c.selection);
    XCells = c.xcells;
    Functions::DrawPatternPreviewLayer();
    const auto& layer = Form1->PreViewer->Layers[0];
    ASSERT_EQ(layer.Bitmap.Width(), 50);
    ASSERT_EQ(layer.Bitmap.Height(), 50);
    // The layer keeps the preview's full size at the origin, whatever the selection.
    EXPECT_EQ(layer.X, 0);
    EXPECT_EQ(layer.Y, 0);
    int32_t black = 0, outside = 0, other = 0;
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 50; ++x) {
        const TColor32 p = layer.Bitmap.Pixel(x, y);
        if (p == clWhite32) continue;
        // Any colour other than white and black counts as other; every pixel that is not white is
        // also counted in black.
        if (p != clBlack32) ++other;
        ++black;
        // Right and Bottom lie just outside the selection.
        if (x < c.selection.Left || x >= c.selection.Right || y < c.selection.Top || y >= c.selection.Bottom)
          ++outside;
      }
    EXPECT_EQ(other, 0) << "only white and the black lines";
    if (c.lines) {
      EXPECT_GT(black, 0);
      EXPECT_EQ(outside, 0) << "the grid stays inside the selection";
    } else {
      EXPECT_EQ(black, 0) << "nothing to draw leaves the layer white";
    }
  }
}

// ---- Result and zoom ------------------------------------------------------------------------------

TEST_F(ViewsTest, ResultViewsShowTheSourceAtTwiceTheViewAndTheResultBeside) {
  WorkBitmap = TBitmap32(300, 100, Color32(50, 60, 70));
  Form1->ViewL32->SetViewSize(120, 90);
  // The 300 x 100 source is landscape, so the left picture gets twice the view's height, 180, and
  // a width of 300 x 180 / 100 = 540.
  Functions::ShowResultViews(0);
  EXPECT_EQ(Form1->ViewL32->Picture.Height(), 180);  // landscape: twice the view's height
  EXPECT_EQ(Form1->ViewL32->Picture.Width(), 540);

  Form1->Viewer32->Picture = TBitmap32(3000, 1000, Color32(1, 2, 3));
  // The right view shows the viewer's picture at the same 540 x 180, because 3000 x 1000 has the
  // same shape.
  Functions::ShowResultViews(1);
  EXPECT_EQ(Form1->ViewR32->Picture.Width(), 540);
  EXPECT_EQ(Form1->ViewR32->Picture.Height(), 180);
  EXPECT_EQ(Form1->ViewR32->Picture.Pixel(10, 10), Color32(1, 2, 3));
}

// The left view holds the source at twice the view's height (landscape) or width (portrait), but
// never a strip longer than eight views: 16,384 x 164 would otherwise be 47,961 x 480 pixels.
struct ResultViewCase {
  const char* name;
  int32_t sw, sh;  // the working source
  int32_t w, h;    // the left view's picture in a 240 x 240 view
};
class ResultViewBound : public ViewsTest, public ::testing::WithParamInterface<ResultViewCase> {};
TEST_P(ResultViewBound, KeepsTheShapeWithinEightViews) {
  const ResultViewCase c = GetParam();
  WorkBitmap = TBitmap32(c.sw, c.sh, Color32(50, 60, 70));
  Form1->ViewL32->SetViewSize(240, 240);
  Functions::ShowResultViews(0);
  EXPECT_EQ(Form1->ViewL32->Picture.Width(), c.w);
  EXPECT_EQ(Form1->ViewL32->Picture.Height(), c.h);
}
// In a 240 x 240 view 1600 x 900 gives 480 high and 1600 x 480 / 900 = 853 wide; 1600 x 400 meets
// the bound of 8 x 240 = 1920 exactly; 16384 x 164 is cut to 1920 wide and 164 x 1920 / 16384 =
// 19.2, so 19 high; a source 1 pixel high stays 1 high.
INSTANTIATE_TEST_SUITE_P(Shapes, ResultViewBound,
                         ::testing::Values(ResultViewCase{"Landscape", 1600, 900, 853, 480},
                                           ResultViewCase{"Portrait", 900, 1600, 480, 853},
                                           ResultViewCase{"LandscapeAtTheBound", 1600, 400, 1920, 480},
                                           ResultViewCase{"WideStrip", 16384, 164, 1920, 19},
                                           ResultViewCase{"TallStrip", 164, 16384, 19, 1920},
                                           ResultViewCase{"OnePixelHigh", 5000, 1, 1920, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ViewsTest, ZoomFitsTheWholeMosaic) {
  Form1->Viewer32->Picture = TBitmap32(1000, 500, clWhite32);
  Form1->Viewer32->SetViewSize(500, 400);
  Functions::UpdateZoomLabel();
  // 1000 x 500 in a 500 x 400 view fits at 49%, just under the 50% the width alone allows; the
  // bar, the caption, ViewerZoom and the viewer's scale all take that value.
  EXPECT_EQ(Form1->ZoomBar->Position(), 49);
  EXPECT_EQ(Form1->ZoomLbl->Caption(), "49%");
  EXPECT_NEAR(ViewerZoom, 0.49f, 1e-6);
  EXPECT_NEAR(Form1->Viewer32->Scale(), 0.49, 1e-9);
}

TEST_F(ViewsTest, ZoomOfAnEmptyResultIsWholeSize) {
  // With no result picture the zoom stays at 100%.
  Functions::UpdateZoomLabel();
  EXPECT_EQ(Form1->ZoomLbl->Caption(), "100%");
  EXPECT_FLOAT_EQ(ViewerZoom, 1.0f);
}

// ---- Tool windows --------------------------------------------------------------------------------

TEST_F(ViewsTest, HelperFormsComeBackOnlyIfTheyWereShowing) {
  TForm6 progress;
  TForm4 help;
  TForm print("Form2");
  // Tool windows are registered under numbers, and ShowHelperForms acts on the registered ones.
  Functions::RegisterToolWindow(6, &progress);
  Functions::RegisterToolWindow(4, &help);
  Functions::RegisterToolWindow(2, &print);

  Functions::ShowHelperForms("show");  // nothing remembered yet
  EXPECT_FALSE(progress.Visible());
  EXPECT_FALSE(help.Visible());

  help.Show();
  // hide hides the windows that are showing and remembers them; a command other than hide or show
  // changes nothing.
  Functions::ShowHelperForms("hide");
  EXPECT_FALSE(help.Visible());
  Functions::ShowHelperForms("other");
  EXPECT_FALSE(help.Visible());
  // show brings back only the help window, the one that was showing at hide.
  Functions::ShowHelperForms("show");
  EXPECT_TRUE(help.Visible());
  EXPECT_FALSE(progress.Visible());
  EXPECT_FALSE(print.Visible());

  // The windows are locals, so their registrations are cleared before the windows are destroyed.
  for (int32_t n : {2, 4, 6}) Functions::RegisterToolWindow(n, nullptr);
}

// ---- Shade example and mask lists -----------------------------------------------------------------

TEST_F(ViewsTest, ShadeExampleShowsTheMaskInTheHighlightColourWithItsShadow) {
  TestSupport::TempHome home;
  // A 40 x 40 black mask with a white 20 x 20 square in the middle.
  TBitmap32 mask(40, 40, clBlack32);
  mask.FillRect(TRect{10, 10, 30, 30}, clWhite32);
  MaskFileName = home / "a_Square.png";
  ASSERT_TRUE(Pictures::SavePicture(mask, MaskFileName, TPictureFormat::Png));
  Form1->StyleHighlightColour = 0x0000FF;  // red as a window colour
  Form1->ShadeSizeBar->SetPosition(2);
  Form1->ShadeDepthBar->SetPosition(3);
  Functions::UpdateShadePreview();
  ASSERT_EQ(Form1->ShadeView->Layers.size(), 1u);
  const TBitmap32& layer = Form1->ShadeView->Layers[0].Bitmap;
  // side is 54; the layer adds the blur of 2 on each side and the offset of 3, so 54 + 4 + 3 = 61.
  const int32_t side = int32_t(Round(0.6 * 90));  // design width of the view
  ASSERT_EQ(layer.Width(), side + 2 * 2 + 3);
  // The square's middle is opaque highlight colour; the corner outside it is clear.
  EXPECT_EQ(layer.Pixel(2 + side / 2, 2 + side / 2), Color32(255, 0, 0));
  EXPECT_EQ(AlphaComponent(layer.Pixel(0, 0)), 0);
  // Just right of and below the square (which ends at column and row 42) lies its shadow, 3 pixels
  // further: dark and partly opaque.
  const TColor32 shade = layer.Pixel(44, 44);
  EXPECT_GT(AlphaComponent(shade), 0);
  EXPECT_LT(RedComponent(shade), 64);
  // Clears the global mask file so later tests start without one.
  MaskFileName.clear();
}

// The view's room on screen, before the first example and before each later mask change.
struct ShadeRoomCase {
  const char* name;
  int32_t startWidth, startHeight;  // 0: not laid out yet
  int32_t laterWidth, laterHeight;
};

class ShadeExampleRoom : public ViewsTest, public ::testing::WithParamInterface<ShadeRoomCase> {};

// The first example is drawn in the room the row gives, then the room changes and three more mask
// changes follow: heart, circle, heart.
TEST_P(ShadeExampleRoom, EveryMaskChangeDrawsTheSameSmallCentredExample) {
  TestSupport::TempHome home;
  const std::string masks[] = {home / "a_Circle.png", home / "a_Heart.png"};
  TBitmap32 circle(120, 120, clBlack32), heart(80, 80, clBlack32);
  circle.FillRect(TRect{20, 20, 100, 100}, clWhite32);
  heart.FillRect(TRect{10, 30, 70, 70}, clWhite32);
  ASSERT_TRUE(Pictures::SavePicture(circle, masks[0], TPictureFormat::Png));
  ASSERT_TRUE(Pictures::SavePicture(heart, masks[1], TPictureFormat::Png));
  Form1->ShadeSizeBar->SetPosition(2);
  Form1->ShadeDepthBar->SetPosition(3);
  TImageView* view = Form1->ShadeView;
  // A start width of 0 means the view has no size set before the first example.
  if (GetParam().startWidth > 0) view->SetViewSize(GetParam().startWidth, GetParam().startHeight);
  MaskFileName = masks[0];
  Functions::UpdateShadePreview();
  view->SetViewSize(GetParam().laterWidth, GetParam().laterHeight);
  for (int change = 1; change <= 3; ++change) {
    MaskFileName = masks[change % 2];
    Functions::UpdateShadePreview();
    ASSERT_EQ(view->Layers.size(), 1u);
    const TImageView::TLayer& layer = view->Layers[0];
    // A square of 0.6 x the 90 pixels of the example's picture, with 2 pixels of blur round it and
    // 3 of offset, in the middle of that picture.
    ASSERT_EQ(view->Picture.Width(), 90) << "change " << change;
    ASSERT_EQ(view->Picture.Height(), 90) << "change " << change;
    EXPECT_EQ(layer.Bitmap.Width(), 54 + 2 * 2 + 3) << "change " << change;
    EXPECT_EQ(layer.Bitmap.Height(), 54 + 2 * 2 + 3) << "change " << change;
    // The 61 x 61 layer is centred on the 90 x 90 picture: (90 - 61) / 2 = 14.5, which comes out
    // at 14.
    EXPECT_EQ(layer.X, 14) << "change " << change;
    EXPECT_EQ(layer.Y, 14) << "change " << change;
  }
  MaskFileName.clear();
}

// The narrowest room, 60 x 200, is narrower than the 90-pixel picture, yet the example keeps its
// size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadeExampleRoom,
    ::testing::Values(ShadeRoomCase{.name = "LaidOutAfterTheFirstExample", .startWidth = 0, .startHeight = 0,
                                    .laterWidth = 336, .laterHeight = 180},
                      ShadeRoomCase{.name = "LaidOutBeforeTheFirstExample", .startWidth = 336, .startHeight = 180,
                                    .laterWidth = 336, .laterHeight = 180},
                      ShadeRoomCase{.name = "NarrowerThanItsDesign", .startWidth = 0, .startHeight = 0,
                                    .laterWidth = 60, .laterHeight = 200}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ViewsTest, MaskListsMoveMasksAndKeepTheLastOne) {
  TestSupport::TempHome home;
  // Masks are listed from MskPath; four files in three formats are written there, named so their
  // order is known.
  MskPath = home / "Masks";
  for (const char* name : {"c_three.bmp", "a_one.jpg", "b_two.png", "d_four.png"}) {
    const std::string path = MskPath + "/" + name;
    std::filesystem::create_directories(MskPath);
    ASSERT_TRUE(Pictures::SavePicture(TBitmap32(20, 20, clWhite32), path,
                                      ExtractFileExt(path) == ".jpg" ? TPictureFormat::Jpeg
                                      : ExtractFileExt(path) == ".bmp" ? TPictureFormat::Bmp
                                                                        : TPictureFormat::Png));
  }
  // With the box unchecked the .jpg file is left out: the left view lists the other three by name
  // from b_two.png, and the right view and MaskViewFiles hold b_two.png alone.
  Functions::ListMaskFiles();
  ASSERT_EQ(Form1->LeftView->Count(), 3);
  EXPECT_EQ(ExtractFileName(Form1->LeftView->Item(0).FileName), "b_two.png");
  ASSERT_EQ(Form1->RightView->Count(), 1);
  EXPECT_FALSE(Form1->LeftView->ShowText);
  EXPECT_FALSE(Form1->RightView->ShowText);
  ASSERT_EQ(MaskViewFiles.size(), 1u);
  EXPECT_EQ(ExtractFileName(MaskViewFiles[0]), "b_two.png");

  // Checked, the box turns the list to the .jpg file alone; it is unchecked and the list redone
  // before the moves.
  Form1->CBM24Bit->SetChecked(true);
  Functions::ListMaskFiles();
  ASSERT_EQ(Form1->LeftView->Count(), 1);
  EXPECT_EQ(ExtractFileName(Form1->LeftView->Item(0).FileName), "a_one.jpg");
  Form1->CBM24Bit->SetChecked(false);
  Functions::ListMaskFiles();

  MaskDragState = 0;
  // Drag state 0 with LeftViewIndex 2 moves the third left entry, d_four.png, to the right; with
  // two masks on the right the multi-mask box is enabled.
  LeftViewIndex = 2;
  Functions::MoveMaskToRightView();
  ASSERT_EQ(Form1->RightView->Count(), 2);
  EXPECT_EQ(ExtractFileName(Form1->RightView->Item(1).FileName), "d_four.png");
  EXPECT_TRUE(Form1->CBMultiMask->Enabled());
  ASSERT_EQ(MaskViewFiles.size(), 2u);

  Form1->CBMultiMask->SetChecked(true);
  // Drag state 1 takes RightViewIndex 0, b_two.png, off the right; with one mask left the
  // multi-mask box is unchecked and disabled.
  MaskDragState = 1;
  RightViewIndex = 0;
  Functions::MoveMaskToRightView();
  ASSERT_EQ(Form1->RightView->Count(), 1);
  EXPECT_EQ(ExtractFileName(Form1->RightView->Item(0).FileName), "d_four.png");
  EXPECT_FALSE(Form1->CBMultiMask->Enabled());
  EXPECT_FALSE(Form1->CBMultiMask->Checked());

  Functions::MoveMaskToRightView();  // the last one stays
  EXPECT_EQ(Form1->RightView->Count(), 1);
  // Clears the global mask folder for later tests.
  MskPath.clear();
}

}  // namespace
