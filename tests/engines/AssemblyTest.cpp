// The assembly of the rectangular mosaic: whole runs over a library of flat-colour tile pictures, the
// paste and grid routines, cancel, missing tile pictures and the statistics.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

// Rgb holds its channels as wider integers; they are narrowed to bytes here.
TColor32 ToColor(const Rgb& c) { return Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

// Ten clearly different colours: the library's tiles.
const std::vector<Rgb> kTileColours = {{220, 30, 30},  {30, 200, 40},  {40, 50, 210}, {230, 220, 40}, {30, 200, 200},
                                       {200, 40, 200}, {250, 250, 250}, {20, 20, 20},  {130, 130, 130}, {240, 140, 20}};

// An 8 x 8 grid of 36-pixel cells over a 400 x 400 source painted in 50-pixel squares; the library
// is ten flat-colour PNG pictures in a temporary folder.
class AssemblyRun : public RunFixture {
 protected:
  // Every test below starts from this state: the 8 × 8 grid of 36-pixel cells, the ten flat tiles
  // written as 64 × 48 PNGs, and an unshifted source.
  void SetUp() override {
    RunFixture::SetUp();
    // The engine's progress caption and log lines are matched against these texts, so the cancel
    // and statistics tests depend on them.
    InteractiveTexts[106] = "Creating the mosaic";
    InteractiveTexts[120] = "Library coverage";
    InteractiveTexts[121] = "Percentage flipped pictures";

    Form1->AmountBar->SetPosition(8);
    Form1->CellsizeBar->SetPosition(36);
    Form1->CBRandom->SetChecked(false);
    Form1->QBar->SetPosition(10);
    Form1->DistBar->SetPosition(1);
    Form1->MethodCombo->SetItemIndex(1);
    Form1->CBBackCol->SetChecked(false);  // the scaled source stays under the tiles
    // Tile numbers start at 1, so TileFiles[t] holds the picture of kTileColours[t - 1].
    MakeFlatLibrary(kTileColours);
    for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t)
      LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(
          *home_ / ("tile" + std::to_string(t) + ".png"), 64, 48, ToColor(kTileColours[size_t(t) - 1]));
    // With shift 0 every square has exactly its tile's colour, so the exact-match tests can
    // require whole cells of that colour.
    PaintSource(0);
  }
  // Square (column, row) of the source gets tile colour SquareTile(column, row), moved by `shift`
  // in every channel so that the source and the tile can be told apart.
  static int32_t SquareTile(int32_t column, int32_t row) { return (column * 3 + row * 7) % 10 + 1; }
  // Moves each channel towards the middle. With shift 6, (220, 30, 30) becomes (214, 36, 36). The
  // clamp keeps large shifts inside 0..255.
  static TColor32 SourceColour(int32_t tile, int32_t shift) {
    const Rgb c = kTileColours[size_t(tile) - 1];
    auto ch = [shift](int32_t v) { return uint8_t(std::clamp(v + (v > 127 ? -shift : shift), 0, 255)); };
    return Color32(ch(c.r), ch(c.g), ch(c.b));
  }
  // The 400 × 400 source holds eight columns and eight rows of 50-pixel squares. Square (c, r)
  // covers x from (c - 1) * 50 to c * 50 and the matching rows.
  void PaintSource(int32_t shift) {
    shift_ = shift;
    WorkBitmap = TBitmap32(400, 400, clWhite32);
    for (int32_t c = 1; c <= 8; ++c)
      for (int32_t r = 1; r <= 8; ++r)
        WorkBitmap.FillRect(Rect((c - 1) * 50, (r - 1) * 50, c * 50, r * 50), SourceColour(SquareTile(c, r), shift));
  }
  // Geometry is computed first. The assert stops the test before assembly if the cell count
  // differs from the 64 that every per-cell loop assumes.
  void Run() {
    Engine::SetMosaicGeometry();
    ASSERT_EQ(XCells * YCells, 64);
    Engine::CreateMosaic();
  }
  // Whether every pixel of cell n's rectangle in the result (less `inset` on every side) has colour c.
  bool CellIs(int32_t n, TColor32 c, int32_t inset = 0) const {
    // Cell positions are relative to the picture. CanvasOffset moves them into the result bitmap,
    // which may carry a margin.
    const TBitmap32& result = Form1->Viewer32->Picture;
    const TCellPosition pos = CellPositions[size_t(n)];
    const int32_t o = Engine::CanvasOffset;
    for (int32_t y = pos.Y + o + inset; y < pos.Y + o + CellHeight - inset; ++y)
      for (int32_t x = pos.X + o + inset; x < pos.X + o + CellWidth - inset; ++x)
        if ((result.Pixel(x, y) | 0xFF000000u) != c) return false;
    return true;
  }
  // The scaled source under a cell: its edges may mix with the neighbouring squares.
  bool CellShowsSource(int32_t n, int32_t tile) const { return CellIs(n, SourceColour(tile, shift_), 2); }
  // The tile the source square under cell n matches exactly.
  static int32_t ExpectedTile(int32_t n) { return SquareTile((n - 1) / 8 + 1, (n - 1) % 8 + 1); }

  // Remembered by PaintSource so that CellShowsSource compares against the source actually
  // painted.
  int32_t shift_ = 0;
};

class WholeRun : public AssemblyRun, public ::testing::WithParamInterface<int32_t> {};

// Runs once for each resample quality from 0 to 3. Flat tiles must come out exactly flat whatever
// the resampling.
TEST_P(WholeRun, EveryCellHoldsExactlyItsTileColour) {
  Form1->ResizeQCombo->SetItemIndex(GetParam());
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_TRUE(CellEditReady);
  const TBitmap32& result = Form1->Viewer32->Picture;
  EXPECT_EQ(result.Width(), xpix + 2 * Engine::CanvasMargin);
  EXPECT_EQ(result.Height(), ypix + 2 * Engine::CanvasMargin);
  // 288 is 8 cells × 36 pixels. Together with the two checks above it pins the picture and its
  // margins to that size.
  EXPECT_EQ(result.Width(), 288);
  EXPECT_EQ(result.Height(), 288);
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 64; ++n) {
    ASSERT_EQ(byCell[size_t(n)], ExpectedTile(n)) << "cell " << n;
    EXPECT_TRUE(CellIs(n, ToColor(kTileColours[size_t(byCell[size_t(n)]) - 1]))) << "cell " << n;
    // After a whole run, candidate row 0 holds the placed tile of every cell, which the cell
    // editor relies on.
    EXPECT_EQ(Candidates[0][n], byCell[size_t(n)]) << "row 0 holds the placed tile";
  }
  EXPECT_TRUE(recorder_->Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(ResampleQualities, WholeRun, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "ResampleQ" + std::to_string(info.param); });

// With the same seed, the result must be identical whether tiles are decoded by 1, 3 or 8 threads
// and whatever the decode budget.
TEST_F(AssemblyRun, TheSameMosaicWhateverTheDecodingThreadsAndTheirMemory) {
  PaintSource(6);
  Form1->CBRandSeq->SetChecked(true);  // random placement order: tiles recur out of their groups
  Form1->CBAlsoRotate->SetChecked(true);
  Form1->CBRotMask->SetChecked(true);  // every placement prepares its tile afresh
  Form1->CBColorize->SetChecked(true);
  Form1->ColBar->SetPosition(30);
  std::vector<TBitmap32> results;
  // A budget of one byte leaves one decoding thread, whatever the machine has.
  const std::pair<int32_t, size_t> cases[] = {{1, 0}, {3, 0}, {8, 0}, {8, 1}};
  for (const auto& [threads, budget] : cases) {
    Engine::AssemblyThreads = threads;
    Engine::TileDecodeBudget = budget;
    // Reset before every run so that the random order, rotation and colourisation draw the same
    // numbers each time.
    RandSeed = 42;
    Run();
    results.push_back(Form1->Viewer32->Picture);
  }
  // The budget is engine-wide state. It is reset before the asserts below, because a failing
  // ASSERT would return early and skip the reset.
  Engine::TileDecodeBudget = 0;
  ASSERT_FALSE(results[0].Empty());
  for (size_t i = 1; i < results.size(); ++i) {
    ASSERT_EQ(results[i].Width(), results[0].Width());
    // A byte-for-byte comparison of the whole pixel buffer, Width × Height pixels long.
    EXPECT_TRUE(std::equal(results[0].Bits(), results[0].Bits() + size_t(results[0].Width()) * results[0].Height(),
                           results[i].Bits()));
  }
}

// Angles of 40 to 60 degrees are set, yet every cell must be fully one flat colour. A turned tile
// would leave its corners to the source.
TEST_F(AssemblyRun, RotationWithTheMaskButNeitherShadeNorMaskModeTurnsNothing) {
  PaintSource(6);
  Form1->CBAlsoRotate->SetChecked(true);
  Form1->CBRotMask->SetChecked(true);
  Form1->AngBar1->SetPosition(40);
  Form1->AngBar2->SetPosition(60);
  Form1->SWShade->SetOn(false);
  Form1->CBMask->SetChecked(false);
  RandSeed = 7;
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  // A turned tile would leave its corners to the source picture.
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 64; ++n)
    EXPECT_TRUE(CellIs(n, ToColor(kTileColours[size_t(byCell[size_t(n)]) - 1]))) << "cell " << n;
}

// Tile 1 is the tile of cell 1, so at least that cell loses its picture. The run must still finish
// without a dialog and log what happened.
TEST_F(AssemblyRun, ADeletedTilePictureLeavesTheSourceInItsCells) {
  PaintSource(6);
  const int32_t missing = ExpectedTile(1);
  ASSERT_TRUE(DeleteFile(LibraryIO::TileFiles[size_t(missing)]));
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_TRUE(recorder_->Messages.empty()) << "no message for a missing tile";
  const auto byCell = TilesByCell();
  int32_t sourceCells = 0;
  for (int32_t n = 1; n <= 64; ++n) {
    const int32_t t = byCell[size_t(n)];
    if (t == missing) {
      // The inset of 2 in CellShowsSource allows for the scaled source mixing with neighbouring
      // squares at the cell's edges.
      EXPECT_TRUE(CellShowsSource(n, t)) << "cell " << n;
      ++sourceCells;
    } else {
      EXPECT_TRUE(CellIs(n, ToColor(kTileColours[size_t(t) - 1]))) << "cell " << n;
    }
  }
  // The count written to the log must match the cells actually left to the source.
  EXPECT_GT(sourceCells, 0);
  EXPECT_TRUE(LogHas("1 tile pictures could not be loaded"));
  EXPECT_TRUE(LogHas(Format("%d cells keep the source", sourceCells)));
}

// The partly assembled mosaic still gets its texture, row by row with messages pumped between.
TEST_F(AssemblyRun, TheTextureOfACancelledMosaicPumpsMessagesRowByRow) {
  const auto [withoutTexture, withTexture] = PumpsAfterCancelBeforeAndAfter(
      [] { UseTexture(*Form1); },
      [] { return Form6->ProgLbl->Caption() == Interactive(106) + "..." && Form6->ProgGauge->Progress() >= 25; },
      [this] { Run(); });
  ASSERT_TRUE(Form1->MosaicReady);
  // The texture pass over a cancelled mosaic must pump messages at least once per picture row.
  EXPECT_GE(withTexture, withoutTexture + uint64_t(Form1->Viewer32->Picture.Height()));
}

TEST_F(AssemblyRun, CancelStopsTheAssemblyAndTheNextRunIsWhole) {
  PaintSource(6);
  bool cancelled = false;
  // The gauge's Sync hook runs on each progress update. The first update at 25 or more, during the
  // assembly phase, presses Cancel just once.
  Form6->ProgGauge->Sync = [&] {
    if (!cancelled && Form6->ProgLbl->Caption() == Interactive(106) + "..." && Form6->ProgGauge->Progress() >= 25) {
      cancelled = true;
      Form6->ExitForm6(nullptr);  // the Cancel button
    }
  };
  Run();
  ASSERT_TRUE(cancelled);
  // Cancel clears bgo, the flag the assembly loop runs under. The second run below needs it set
  // again.
  EXPECT_FALSE(bgo);
  EXPECT_TRUE(Form1->MosaicReady) << "the partly assembled mosaic is shown";
  EXPECT_FALSE(CellEditReady) << "row 0 still holds candidate rows for the cells not placed";
  const auto byCell = TilesByCell();
  int32_t placed = 0, source = 0;
  for (int32_t n = 1; n <= 64; ++n) {
    const int32_t t = byCell[size_t(n)];
    if (CellIs(n, ToColor(kTileColours[size_t(t) - 1]))) ++placed;
    else if (CellShowsSource(n, t)) ++source;
  }
  // The test expects exactly 25 placed cells; the other 39 keep the scaled source.
  EXPECT_EQ(placed, 25);
  EXPECT_EQ(source, 64 - 25);

  // The hook is removed so that the second run is not cancelled.
  Form6->ProgGauge->Sync = nullptr;
  bgo = true;  // as the next Start sets it
  Run();
  EXPECT_TRUE(CellEditReady);
  const auto again = TilesByCell();
  for (int32_t n = 1; n <= 64; ++n) EXPECT_TRUE(CellIs(n, ToColor(kTileColours[size_t(again[size_t(n)]) - 1])));
}

// With the stop option the run writes the layout files and shows the source, so every cell shows
// its own square and cell editing stays off.
TEST_F(AssemblyRun, StopAfterLayoutFilesShowsTheSourceAndWritesTheFiles) {
  PaintSource(6);
  Form1->SaveFreqXML = true;
  Form1->CBStopAfterXML->SetChecked(true);
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_FALSE(CellEditReady);
  EXPECT_TRUE(FileExists(SavPath + "/MosaicDetails.xml"));
  EXPECT_TRUE(FileExists(SavPath + "/MosaicDetails_Ex.xml"));
  EXPECT_TRUE(FileExists(SavPath + "/Picture_Locations.csv"));
  for (int32_t n = 1; n <= 64; ++n) EXPECT_TRUE(CellShowsSource(n, ExpectedTile(n))) << "cell " << n;
}

// The missing tile's cell is painted with the background colour instead of the source, because
// CBBackCol is on.
TEST_F(AssemblyRun, BackgroundColourShowsWhereNoTileIsPlaced) {
  PaintSource(6);
  Form1->CBBackCol->SetChecked(true);
  // In window order 0x00FF00 is green, which the check below expects as Color32(0, 255, 0).
  Form1->BackShape->SetBrushColor(0x00FF00);  // window colour: green
  const int32_t missing = ExpectedTile(1);
  ASSERT_TRUE(DeleteFile(LibraryIO::TileFiles[size_t(missing)]));
  Run();
  EXPECT_TRUE(CellIs(1, Color32(0, 255, 0)));
}

// All ten tiles share one colour, so any difference between painted cells can only come from blend
// and colorize reading the source.
TEST_F(AssemblyRun, DisplacedCellsWithBlendAndColorizeStayOnTheCanvas) {
  // Random displacement pushes cells past the picture's edges; their blend-source rectangles too.
  // Every tile has one colour and the source is four flat quarters, so a cell whose (edge-clamped)
  // blend-source rectangle lies in one quarter paints one flat colour fixed by that quarter.
  const Rgb tileRgb = {40, 160, 90};
  MakeFlatLibrary(std::vector<Rgb>(10, tileRgb));
  for (int32_t t = 1; t <= 10; ++t)
    LibraryIO::TileFiles[size_t(t)] =
        TestSupport::WriteUniformPng(*home_ / ("same" + std::to_string(t) + ".png"), 64, 48, ToColor(tileRgb));
  const TColor32 tileColour = ToColor(tileRgb);
  // Top-left, top-right, bottom-left, bottom-right.
  const TColor32 quarter[4] = {Color32(230, 40, 40), Color32(40, 40, 230), Color32(240, 230, 40),
                               Color32(200, 60, 220)};
  WorkBitmap = TBitmap32(400, 400, quarter[0]);
  WorkBitmap.FillRect(Rect(200, 0, 400, 200), quarter[1]);
  WorkBitmap.FillRect(Rect(0, 200, 200, 400), quarter[2]);
  WorkBitmap.FillRect(Rect(200, 200, 400, 400), quarter[3]);
  Form1->CBRandom->SetChecked(true);
  Form1->RandomBar->SetPosition(100);
  Form1->DensityBar->SetPosition(0);

  struct Case { int32_t blend, colorize; };
  // The three cases are: neither effect, a full blend with half colorize, and a partial blend with
  // half colorize.
  const Case cases[] = {{0, 0}, {100, 50}, {40, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Format("blend %d, colorize %d", c.blend, c.colorize));
    Form1->CBBlend->SetChecked(c.blend > 0);
    Form1->BlendBar->SetPosition(c.blend);
    Form1->CBColorize->SetChecked(c.colorize > 0);
    Form1->ColBar->SetPosition(c.colorize);
    RandSeed = 11;
    Engine::SetMosaicGeometry();
    Engine::CreateMosaic();
    ASSERT_TRUE(Form1->MosaicReady);
    EXPECT_TRUE(CellEditReady);
    const TBitmap32& result = Form1->Viewer32->Picture;
    const int32_t o = Engine::CanvasOffset, W = xpix + 2 * Engine::CanvasMargin, H = ypix + 2 * Engine::CanvasMargin;
    ASSERT_EQ(result.Width(), W);
    ASSERT_EQ(result.Height(), H);

    // The quarter of a picture coordinate pair, or -1 near the middle where the blur mixes them.
    auto side = [](int32_t from, int32_t to, int32_t size) {  // clamped [from, to)
      // Clamps the span to the picture, then gives 0 when the span ends at least 8 pixels before
      // the middle and 1 when it starts at least 8 pixels past it. For a size of 288, a span
      // ending at 136 gives 0, one starting at 152 gives 1, and one crossing 144 gives -1.
      from = std::clamp(from, 0, size);
      to = std::clamp(to, 0, size);
      if (to <= size / 2 - 8) return 0;
      if (from >= size / 2 + 8) return 1;
      return -1;
    };
    // Per canvas pixel: 0 not covered, 1 covered by one-quarter cells only, 2 covered by a mixed cell.
    std::vector<uint8_t> cover(size_t(W) * size_t(H), 0);
    // Marks every canvas pixel a cell covers, clipped to the canvas. A cell whose span may mix two
    // quarters marks its pixels 2.
    for (int32_t n = 1; n <= XCells * YCells; ++n) {
      const TCellPosition p = CellPositions[size_t(n)];
      const bool pure = side(p.X, p.X + CellWidth, xpix) >= 0 && side(p.Y, p.Y + CellHeight, ypix) >= 0;
      for (int32_t y = std::max(p.Y + o, 0); y < std::min(p.Y + o + CellHeight, H); ++y)
        for (int32_t x = std::max(p.X + o, 0); x < std::min(p.X + o + CellWidth, W); ++x) {
          uint8_t& k = cover[size_t(y) * size_t(W) + size_t(x)];
          // Taking the maximum lets one mixed cell exclude a pixel that pure cells also cover,
          // since its colour there cannot be predicted.
          k = std::max<uint8_t>(k, pure ? 1 : 2);
        }
    }

    // Zero means not seen yet. A real colour can never be 0 because every read pixel is forced to
    // alpha 0xFF.
    TColor32 painted[4] = {0, 0, 0, 0};  // the flat colour of each quarter's cells, as first seen
    int32_t outsideChecked[4] = {0, 0, 0, 0};  // left, top, right, bottom of the picture
    int32_t wrong = 0, spilled = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int32_t px = x - o, py = y - o;
        const bool inside = px >= 0 && px < xpix && py >= 0 && py < ypix;
        const uint8_t k = cover[size_t(y) * size_t(W) + size_t(x)];
        const TColor32 got = result.Pixel(x, y) | 0xFF000000u;
        if (k == 0) {
          // Canvas pixels outside the picture that no cell covers must stay at the canvas's white.
          if (!inside && got != clWhite32) ++spilled;  // nothing may be painted off the cells
          continue;
        }
        // Without blend or colorize, every covered pixel must be the tile colour, mixed or not.
        if (c.blend == 0 && c.colorize == 0) {
          if (got != tileColour) ++wrong;
        }
        if (k != 1) continue;
        // Only pixels covered by pure cells get here, so both sides are 0 or 1. q is 0 to 3 in the
        // order of quarter[]: x side plus twice the y side.
        const int32_t q = side(px, px + 1, xpix) + 2 * side(py, py + 1, ypix);
        if (painted[q] == 0) painted[q] = got;
        if (got != painted[q]) ++wrong;
        // Pixels past the picture edge are counted to show that displaced cells there were
        // actually checked.
        if (px < 0) ++outsideChecked[0];
        if (py < 0) ++outsideChecked[1];
        if (px >= xpix) ++outsideChecked[2];
        if (py >= ypix) ++outsideChecked[3];
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(spilled, 0);
    // Without cells pushed past all four edges, the edge clamping of the blend source would go
    // untested.
    for (int32_t e = 0; e < 4; ++e) EXPECT_GT(outsideChecked[e], 0) << "edge " << e << " needs cells past it";
    // Blend 100 reproduces the source quarter. A partial blend with colorize must differ from the
    // tile, from the quarter and from every other quarter's result.
    for (int32_t q = 0; q < 4; ++q) {
      if (c.blend == 0 && c.colorize == 0) {
        EXPECT_EQ(painted[q], tileColour);
      } else if (c.blend == 100) {
        EXPECT_EQ(painted[q], quarter[q]) << "a full blend shows the source under the cell";
      } else {
        EXPECT_NE(painted[q], tileColour) << "quarter " << q;
        EXPECT_NE(painted[q], quarter[q]) << "quarter " << q;
        for (int32_t r = 0; r < q; ++r) EXPECT_NE(painted[q], painted[r]) << "quarters " << r << ", " << q;
      }
    }
  }
}

// The engine routine is called directly with 64 cells, each holding a different tile, so every
// tile ties as most used.
TEST_F(AssemblyRun, MostUsedMarksGoOnEveryCellWhenEveryTileIsUsedOnce) {
  PaintSource(6);
  Form1->ShowMostUsed = true;
  // Every cell gets a different tile: 64 tiles, each used once, so every tile counts as most used.
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < 64; ++i) colours.push_back({(i * 37) % 256, (i * 91) % 256, (i * 53) % 256});
  MakeFlatLibrary(colours);
  // Index 0 is unused; entries 1 to 64 give cell k tile k.
  std::vector<int32_t> tiles(65), cells(65);
  for (int32_t k = 1; k <= 64; ++k) {
    tiles[size_t(k)] = k;
    cells[size_t(k)] = k;
  }
  Engine::SetMosaicGeometry();
  Functions::BuildCellPositions();
  TBitmap32 canvas(xpix, ypix, clWhite32);
  Engine::MarkMostUsedTiles(canvas, tiles, cells, 0);
  for (int32_t n = 1; n <= 64; ++n) {
    const TCellPosition p = CellPositions[size_t(n)];
    // The mark changes the pixel 5 pixels into each cell but leaves the pixel at (1, 1) untouched.
    EXPECT_NE(canvas.Pixel(p.X + 5, p.Y + 5), clWhite32) << "cell " << n;
    EXPECT_EQ(canvas.Pixel(p.X + 1, p.Y + 1), clWhite32);
  }
}

// The mask is white in its left half and black in its right half, so each cell shows its tile on
// the left and the source on the right.
TEST_F(AssemblyRun, TheMaskLetsTheSourceShowWhereItIsBlack) {
  PaintSource(6);
  TBitmap32 mask(64, 64, clWhite32);
  mask.FillRect(Rect(32, 0, 64, 64), clBlack32);
  MaskFileName = *home_ / "half.png";
  ASSERT_TRUE(Pictures::SavePicture(mask, MaskFileName, TPictureFormat::Png));
  Form1->CBMask->SetChecked(true);
  Form1->CBOverlay->SetChecked(false);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  const TBitmap32& result = Form1->Viewer32->Picture;
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 64; ++n) {
    const TCellPosition p = CellPositions[size_t(n)];
    const int32_t t = byCell[size_t(n)];
    // Each 36-pixel cell is sampled at x + 4 in the white half and x + 30 in the black half, 3
    // rows in from top and bottom.
    for (int32_t y = p.Y + 3; y < p.Y + CellHeight - 3; ++y) {
      EXPECT_EQ(result.Pixel(p.X + 4, y) | 0xFF000000u, ToColor(kTileColours[size_t(t) - 1])) << "cell " << n;
      EXPECT_EQ(result.Pixel(p.X + 30, y) | 0xFF000000u, SourceColour(t, 6)) << "cell " << n;
    }
  }
  // The mask is scaled to the cell's width before use.
  EXPECT_EQ(LayoutInfo.MaskBitmap.Width(), CellWidth);
}

// 50-pixel tiles in 8 columns and rows cut the 400 × 400 source exactly into its squares, so every
// cell gets its own square's unshifted colour.
TEST_F(AssemblyRun, TilesCutFromTheSourceFillTheirCells) {
  SelfTileWidth = SelfTileHeight = 50;
  SelfTileCols = SelfTileRows = 8;
  Functions::CreateSelfTileLibrary();
  Form1->SWVantrell->SetOn(true);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  for (int32_t n = 1; n <= 64; ++n) EXPECT_TRUE(CellIs(n, SourceColour(ExpectedTile(n), 0))) << "cell " << n;
}

// The tile sheet of "Save stone mosaic data" never costs a run its result: self-tiles have no
// files to read, and a library picture may have gone missing.
TEST_F(AssemblyRun, TheTileSheetKeepsTheResultOfSelfTileRunsAndOfRunsWithAMissingPicture) {
  // The stone data switch writes the tile sheet, which reads each placed tile's picture.
  Form1->SWSaveStone->SetOn(true);
  struct Case {
    const char* name;
    bool selfTiles;
  };
  for (const Case& c : {Case{"self-tiles", true}, Case{"missing picture", false}}) {
    SCOPED_TRACE(c.name);
    MakeFlatLibrary(kTileColours);
    for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t)
      LibraryIO::TileFiles[size_t(t)] = *home_ / ("tile" + std::to_string(t) + ".png");
    // Removed before the run so that the existence check below proves this run wrote the sheet.
    DeleteFile(SavPath + "/TileDetails.jpg");
    if (c.selfTiles) {
      SelfTileWidth = SelfTileHeight = 50;
      SelfTileCols = SelfTileRows = 8;
      Functions::CreateSelfTileLibrary();
    } else {
      Form1->SelfTilesActive = false;
      // Self-tiles are switched off so that the sheet reads library files, one of which is now
      // missing.
      DeleteFile(LibraryIO::TileFiles[1]);
    }
    Form1->SWVantrell->SetOn(c.selfTiles);
    Form1->MosaicReady = false;
    Run();
    EXPECT_TRUE(Form1->MosaicReady);
    EXPECT_FALSE(Form1->Viewer32->Picture.Empty());
    EXPECT_TRUE(FileExists(SavPath + "/TileDetails.jpg"));
    EXPECT_TRUE(FileExists(SavPath + "/Mosaic_Layout.jpg"));
    if (c.selfTiles) {
      for (int32_t n = 1; n <= 64; ++n) EXPECT_TRUE(CellIs(n, SourceColour(ExpectedTile(n), 0))) << "cell " << n;
      EXPECT_FALSE(LogHas("cannot be read")) << "the sheet cuts self-tiles from the source";
    }
  }
  // Only the missing-picture case can log this line, and neither case may lose its result over it.
  EXPECT_TRUE(LogHas("the picture of tile 1"));
}

TEST_F(AssemblyRun, ReportsAreWrittenWhileTheirSwitchesAreOn) {
  Form1->SWSaveStone->SetOn(true);
  Form1->SWSaveRaw->SetOn(true);
  Form1->SaveFreqCSV = true;
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  for (const char* file : {"/TileDetails.csv", "/TileDetails.jpg", "/Mosaic_Layout.jpg", "/MosaicFrequencies.csv",
                           "/Picture_Locations.csv"})
    EXPECT_TRUE(FileExists(SavPath + file)) << file;
  // SaveFreqXML is not set, so the XML layout file must not appear.
  EXPECT_FALSE(FileExists(SavPath + "/MosaicDetails.xml"));
}

// Unwritable reports do not fail the run. They are collected into one warning that names every
// file.
TEST_F(AssemblyRun, ReportsThatCannotBeWrittenKeepTheMosaicAndAreNamed) {
  Form1->SWSaveStone->SetOn(true);
  Form1->SWSaveRaw->SetOn(true);
  SavPath = home_->Path() + "/no/such/folder";
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_FALSE(Form1->Viewer32->Picture.Empty());
  EXPECT_TRUE(Engine::RunFailure.empty());
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  for (const char* file : {"/TileDetails.csv", "/TileDetails.jpg", "/Mosaic_Layout.jpg", "/MosaicFrequencies.csv",
                           "/Picture_Locations.csv"})
    EXPECT_NE(recorder_->Messages[0].text.find(SavPath + file), std::string::npos) << file;
}

// Stone data and the CSV copy both write MosaicFrequencies.csv: the warning still names it once.
TEST_F(AssemblyRun, AReportWrittenTwiceInARunIsNamedOnceWhenItCannotBeWritten) {
  Form1->SWSaveStone->SetOn(true);
  Form1->SaveFreqCSV = true;
  SavPath = home_->Path() + "/no/such/folder";
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  const std::string& text = recorder_->Messages[0].text;
  for (const char* file : {"/TileDetails.csv", "/TileDetails.jpg", "/Mosaic_Layout.jpg", "/MosaicFrequencies.csv"}) {
    // Each file name is followed by three spaces and a carriage return in the warning. The second
    // search starts after the first match, so a repeat is caught.
    const std::string line = SavPath + file + "   \r";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << file;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << file << " named twice in: " << text;
  }
}

// Unlike the reports, an unwritable layout file ends the run with no picture.
TEST_F(AssemblyRun, ALayoutFileThatCannotBeWrittenEndsTheRunWithoutResult) {
  Form1->SaveFreqXML = true;
  SavPath = home_->Path() + "/no/such/folder";
  Run();
  EXPECT_FALSE(Form1->MosaicReady);
  EXPECT_TRUE(Form1->Viewer32->Picture.Empty());
  EXPECT_TRUE(LogHas("cannot write"));
}

TEST_F(AssemblyRun, MultipleMasksWithShadeAndTurningVariantsMakeAWholeRun) {
  // Mask a is black around a white centre square; mask b is all white. The two are added to
  // RightView as the multiple masks.
  TBitmap32 round(40, 40, clBlack32);
  round.FillRect(Rect(8, 8, 32, 32), clWhite32);
  const std::string a = *home_ / "a.png", b = *home_ / "b.png";
  ASSERT_TRUE(Pictures::SavePicture(round, a, TPictureFormat::Png));
  ASSERT_TRUE(Pictures::SavePicture(TBitmap32(40, 40, clWhite32), b, TPictureFormat::Png));
  ASSERT_TRUE(Form1->RightView->AddFile(a));
  ASSERT_TRUE(Form1->RightView->AddFile(b));
  Form1->CBMultiMask->SetChecked(true);
  Form1->SWShade->SetOn(true);
  Form1->CBRotMask->SetChecked(true);
  Form1->CBAlsoRotate->SetChecked(true);
  Form1->CBAltMaskRot->SetChecked(true);
  RandSeed = 1;
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_TRUE(CellEditReady);
  EXPECT_TRUE(Form1->MaskMode);
  EXPECT_EQ(LayoutInfo.MaskBitmap.Width(), CellWidth);
  // The shade bitmap is 4 * ShadeSize wider on each side than the cell.
  EXPECT_EQ(LayoutInfo.ShadeBitmap.Width(), CellWidth + 8 * ShadeSize);
  EXPECT_EQ(Form1->Viewer32->Picture.Width(), xpix + 2 * Engine::CanvasMargin);
}

// A whole super-mosaic pass shows no picture. Only with the low-resolution option does it draw and
// save the full low-resolution copy.
TEST_F(AssemblyRun, ASuperMosaicPassDrawsOnlyForItsLowResolutionCopy) {
  PaintSource(6);
  Form1->SuperMosaicRun = true;
  Form1->CBLowRes->SetChecked(false);
  Run();
  EXPECT_TRUE(Form1->Viewer32->Picture.Empty()) << "the whole pass only records";
  EXPECT_FALSE(FileExists(SavPath + "/Mosaic_LowRes_Full.bmp"));

  Form1->CBLowRes->SetChecked(true);
  Run();
  EXPECT_TRUE(FileExists(SavPath + "/Mosaic_LowRes_Full.bmp"));
  ASSERT_FALSE(Form1->Viewer32->Picture.Empty());
  const auto byCell = TilesByCell();
  for (int32_t n = 1; n <= 64; ++n) EXPECT_TRUE(CellIs(n, ToColor(kTileColours[size_t(byCell[size_t(n)]) - 1])));
}

TEST_F(AssemblyRun, AShadedMosaicIsSavedAsOpaqueAsItIsShown) {
  Form1->SWShade->SetOn(true);
  Form1->ShadeSizeBar->SetPosition(2);
  Form1->ShadeDepthBar->SetPosition(5);
  Run();
  ASSERT_TRUE(Form1->MosaicReady);
  // The shade lowers the canvas alpha, so the save must produce an opaque file rather than keep
  // that alpha.
  ASSERT_TRUE(Form1->Viewer32->Picture.HasTransparency()) << "the shade lowers the canvas alpha";
  SourceHasAlpha = false;
  Functions::SaveMosaicDlg.fileName = *home_ / "shaded.png";
  Functions::SaveMosaicDlg.filterIndex = 3;
  ASSERT_TRUE(Functions::SaveMosaicImage());
  TBitmap32 saved;
  bool hasAlpha = true;
  ASSERT_TRUE(Pictures::LoadPicture(*home_ / "shaded.png", saved, &hasAlpha));
  // The loaded file must carry no alpha at all, and its colours must equal the shown pixels with
  // alpha forced opaque. Every 7th pixel is compared.
  EXPECT_FALSE(hasAlpha);
  const TBitmap32& shown = Form1->Viewer32->Picture;
  ASSERT_EQ(saved.Width(), shown.Width());
  for (int32_t y = 0; y < shown.Height(); y += 7)
    for (int32_t x = 0; x < shown.Width(); x += 7)
      ASSERT_EQ(saved.Pixel(x, y), shown.Pixel(x, y) | 0xFF000000u) << x << "," << y;
}

// Run 3 of the stress test keeps its result as test_03.bmp in a temp folder the run creates.
TEST_F(AssemblyRun, TheStressTestKeepsEachResultAsABitmap) {
  Form1->StressTestActive = true;
  Form1->StressTestRun = 3;
  ASSERT_FALSE(DirectoryExists(DeskPath + "/temp")) << "the run makes the folder itself";
  Run();
  EXPECT_TRUE(Form1->MosaicReady);
  EXPECT_FALSE(LogHas("cannot write"));
  // The result view takes the canvas, so the engine's own copy is empty afterwards.
  EXPECT_TRUE(Engine::MosaicCanvas.Empty()) << "the result view took the canvas";
  TBitmap32 kept;
  ASSERT_TRUE(Pictures::LoadPicture(DeskPath + "/temp/test_03.bmp", kept));
  EXPECT_EQ(kept.Width(), Form1->Viewer32->Picture.Width());
  EXPECT_EQ(kept.Pixel(10, 10), Form1->Viewer32->Picture.Pixel(10, 10));
}

// ---- Statistics ----

TEST_F(AssemblyRun, LibraryCoverageAndMirroredShare) {
  // This gives 2 × 3 = 6 cells; index 0 of both vectors is unused.
  XCells = 2;
  YCells = 3;
  const std::vector<int32_t> tiles = {0, 1, 2, 3, 4, 1, 2};  // 4 of the 10 tiles
  const std::vector<int32_t> flipped = {0, 1, 0, 0, 1, 0, 0};
  Engine::LogMosaicStatistics(tiles, flipped);
  // The tiles used are {1, 2, 3, 4}, which is 4 of the 10 library tiles, giving 40%. The two
  // flipped cells out of 6 give 33.3% below.
  EXPECT_EQ(Form1->Label17->Caption(), "Library coverage: 40%");
  EXPECT_TRUE(LogHas("Library coverage: 40%"));
  EXPECT_TRUE(LogHas("Percentage flipped pictures: 33.3%"));
}

// ---- Mask variants ----

TEST(PickMaskVariant, OnlyTransformedVariantsAreDrawnAndASingleEntryGivesThePlainMask) {
  // One entry means only the plain mask, so variant 0 is returned while a random number is still
  // drawn. Zero entries also give 0.
  RandSeed = 5;
  EXPECT_EQ(Engine::PickMaskVariant(1), 0);
  EXPECT_NE(RandSeed, 5u) << "the empty draw still advances the generator";
  EXPECT_EQ(Engine::PickMaskVariant(0), 0);
  std::vector<int32_t> seen(27, 0);
  // With 26 entries, 5000 draws must land only on 1 to 25 and reach each of them. The plain mask
  // is never drawn while transformed variants exist.
  for (int32_t i = 0; i < 5000; ++i) {
    const int32_t v = Engine::PickMaskVariant(26);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 25);
    ++seen[size_t(v)];
  }
  for (int32_t v = 1; v <= 25; ++v) EXPECT_GT(seen[size_t(v)], 0) << "variant " << v;
}

// ---- Paste routines ----

struct PasteCase {
  const char* name;
  bool maskMode, overlay;
  TColor32 tile, mask, canvas, expected;
};

class Paste : public EngineFixture, public ::testing::WithParamInterface<PasteCase> {};

// Each case pastes a 2 × 2 tile at (1, 1) to (3, 3) on a 4 × 4 canvas and checks both pasted
// corners and two pixels outside.
TEST_P(Paste, OnePixelThroughTheMask) {
  const PasteCase& c = GetParam();
  Form1->MaskMode = c.maskMode;
  OverlayMode = c.overlay;
  TBitmap32 canvas(4, 4, c.canvas), tile(2, 2, c.tile), mask(2, 2, c.mask);
  Engine::PasteTile(canvas, tile, mask, Rect(1, 1, 3, 3));
  EXPECT_EQ(canvas.Pixel(1, 1), c.expected);
  EXPECT_EQ(canvas.Pixel(2, 2), c.expected);
  EXPECT_EQ(canvas.Pixel(0, 0), c.canvas) << "outside the rectangle";
  EXPECT_EQ(canvas.Pixel(3, 3), c.canvas);
  // OverlayMode is global. EXPECT failures do not return, so this reset always runs before the
  // next case.
  OverlayMode = false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Paste,
    ::testing::Values(
        PasteCase{"PlainCopy", false, false, 0xFF102030u, 0xFF000000u, 0xFFFFFFFFu, 0xFF102030u},
        PasteCase{"PlainSkipsTransparent", false, false, 0x00102030u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        PasteCase{"MaskWhitePastes", true, false, 0xFF102030u, 0xFFFFFFFFu, 0xFF000000u, 0xFF102030u},
        PasteCase{"MaskBlackKeepsCanvas", true, false, 0xFF102030u, 0xFF000000u, 0xFF405060u, 0xFF405060u},
        // Intensity of (128, 128, 128) is 128: (16 * 128 + 255 * 127 + 127) / 255 = 135 for red.
        PasteCase{"MaskGrayBlends", true, false, 0xFF102030u, 0xFF808080u, 0xFFFFFFFFu, 0xFF878F97u},
        // Overlay: the mask (128, 255, 0) modulates the tile to (100, 199, 0) with alpha 254, which is
        // then blended on the white canvas.
        PasteCase{"OverlayModulates", true, true, 0xFFC8C8C8u, 0xFF80FF00u, 0xFFFFFFFFu, 0xFF65C701u},
        PasteCase{"OverlaySkipsTransparentTile", true, true, 0x00C8C8C8u, 0xFFFFFFFFu, 0xFF123456u, 0xFF123456u}),
    [](const auto& info) { return std::string(info.param.name); });

// The rectangle from (-3, 7) to (3, 13) overlaps the 10 × 10 canvas only in x 0..2 and y 7..9, so
// exactly 9 pixels turn black.
TEST_F(EngineFixture, PasteTileIsClippedToTheCanvas) {
  Form1->MaskMode = false;
  TBitmap32 canvas(10, 10, clWhite32), tile(6, 6, clBlack32), mask(6, 6, clWhite32);
  Engine::PasteTile(canvas, tile, mask, Rect(-3, 7, 3, 13));
  int32_t black = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) black += canvas.Pixel(x, y) == clBlack32;
  EXPECT_EQ(black, 3 * 3);
  EXPECT_EQ(canvas.Pixel(2, 9), clBlack32);
}

// With the shade off, PasteShade leaves the canvas untouched. With it on, the canvas is multiplied
// by the shade, including its alpha.
TEST_F(EngineFixture, PasteShadeDarkensOnlyWhileTheShadeIsOn) {
  TBitmap32 canvas(6, 6, 0xFFC8C8C8u), shade(4, 4, 0xFF808080u);
  Form1->SWShade->SetOn(false);
  Engine::PasteShade(canvas, shade, Rect(1, 1, 5, 5));
  EXPECT_EQ(canvas.Pixel(2, 2), 0xFFC8C8C8u);
  Form1->SWShade->SetOn(true);
  Engine::PasteShade(canvas, shade, Rect(1, 1, 5, 5));
  // (128 * 200 + 128) >> 8 = 100 per colour channel, (255 * 255 + 128) >> 8 = 254 for alpha.
  EXPECT_EQ(canvas.Pixel(2, 2), 0xFE646464u);
  EXPECT_EQ(canvas.Pixel(0, 0), 0xFFC8C8C8u);
}

// ---- Grid lines ----

struct GridCase {
  const char* name;
  int32_t width, height, spin;
  bool smart;
  int32_t expected;  // rings drawn
};

class Grid : public EngineFixture, public ::testing::WithParamInterface<GridCase> {};

// The number of rings drawn is the spin value, capped at a quarter of the smaller side. At 80 × 60
// a spin of 25 gives 60 / 4 = 15; at 400 × 300 it stays 25.
TEST_P(Grid, ThicknessIsAtMostAQuarterOfTheSmallerSide) {
  const GridCase& c = GetParam();
  Form1->SWSmart->SetOn(c.smart);
  (c.smart ? Form1->CBSmartGrid : Form1->CBShowGrid)->SetChecked(true);
  (c.smart ? Form1->GridThck2 : Form1->GridThickSpin)->SetValue(c.spin);
  Form1->GridColour = 0xFF0000FFu;
  TBitmap32 canvas(c.width, c.height, clWhite32);
  Engine::DrawCellGrid(canvas, canvas.BoundsRect());
  // The rings are sampled at the middle of the top and left edges, away from the corners.
  const int32_t mx = c.width / 2, my = c.height / 2;
  for (int32_t k = 0; k < c.expected; ++k) {
    EXPECT_EQ(canvas.Pixel(mx, k), 0xFF0000FFu) << "top ring " << k;
    EXPECT_EQ(canvas.Pixel(k, my), 0xFF0000FFu) << "left ring " << k;
  }
  EXPECT_EQ(canvas.Pixel(mx, c.expected), clWhite32);
  EXPECT_EQ(canvas.Pixel(c.expected, my), clWhite32);
  // Right and bottom lines lie on the first column and row past the rectangle: off this canvas,
  // so the ring k = 0 leaves the last column; ring k = 1 paints width - 1.
  if (c.expected >= 2) {
    EXPECT_EQ(canvas.Pixel(c.width - 1, my), 0xFF0000FFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Grid,
                         ::testing::Values(GridCase{"Narrow80", 80, 60, 25, false, 15},
                                           GridCase{"Narrow99", 99, 99, 25, false, 24},
                                           GridCase{"Wide", 400, 300, 25, false, 25},
                                           GridCase{"Thin", 80, 60, 3, false, 3},
                                           GridCase{"AdaptiveGrid", 80, 60, 25, true, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

// With both the plain and the adaptive grid off, nothing is drawn.
TEST_F(EngineFixture, NoGridWhileItIsSwitchedOff) {
  Form1->CBShowGrid->SetChecked(false);
  Form1->SWSmart->SetOn(false);
  TBitmap32 canvas(40, 40, clWhite32);
  Engine::DrawCellGrid(canvas, Rect(5, 5, 20, 20));
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(canvas.Pixel(x, y), clWhite32);
}

// With thickness 1, the lines lie on the cell's left and top edges and on the first column and row
// past it (x = 20, y = 20). The inside and x = 21 stay white.
TEST_F(EngineFixture, GridLinesRunAroundTheCellAndPastItsRightAndBottom) {
  Form1->CBShowGrid->SetChecked(true);
  Form1->GridThickSpin->SetValue(1);
  Form1->GridColour = clBlack32;
  TBitmap32 canvas(40, 40, clWhite32);
  Engine::DrawCellGrid(canvas, Rect(5, 5, 20, 20));
  EXPECT_EQ(canvas.Pixel(5, 5), clBlack32);
  EXPECT_EQ(canvas.Pixel(19, 5), clBlack32);
  EXPECT_EQ(canvas.Pixel(20, 12), clBlack32);
  EXPECT_EQ(canvas.Pixel(12, 20), clBlack32);
  EXPECT_EQ(canvas.Pixel(20, 20), clBlack32);
  EXPECT_EQ(canvas.Pixel(12, 12), clWhite32);
  EXPECT_EQ(canvas.Pixel(21, 12), clWhite32);
}

}  // namespace
