// The super mosaic: the split check, the parts that join into the whole mosaic, cancel and a part
// that cannot be saved.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "foundation/Support.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

// ---- The split ----

struct SplitCase {
  const char* name;
  // The cases set the grid (cells across and down), the cell size in pixels and the SuperSizeBar
  // threshold in megabytes. The expected part counts are the size S over the threshold, rounded
  // up: 391 / 60 = 6.5 gives 7, 391 / 100 = 3.91 gives 4, 508 / 250 = 2.03 gives 3, and 98 / 250
  // gives 1.
  int32_t xcells, ycells, cellsize, threshold;
  bool active;
  // The expected part count is a text because the test compares it with the label's caption.
  const char* parts;  // MinDivLbl
  // h and v are expected in SuperPartsH / SuperPartsV and also in the FineH / FineV spin boxes, so
  // the split and the controls must agree.
  int32_t h, v;
};

class SuperSplit : public EngineFixture, public ::testing::WithParamInterface<SplitCase> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Texts 123 and 124 are the two pieces of the button caption checked below; the check needs
    // both to be set.
    InteractiveTexts[123] = "Super Mosaic activated";
    InteractiveTexts[124] = "Number of parts";
  }
};

TEST_P(SuperSplit, PartsFollowTheSizeInMegabytes) {
  const SplitCase& c = GetParam();
  XCells = c.xcells;
  YCells = c.ycells;
  // With square cells and no multiplier, the mosaic is simply cells × cell size in pixels, which
  // is the basis of the MB figures below.
  CellShape = 1.0f;
  TileMultiplier = 1.0f;
  Form1->CellsizeBar->SetPosition(c.cellsize);
  Form1->SuperSizeBar->SetPosition(c.threshold);
  // The check's result, the label, the globals, the spin boxes and the button must all follow from
  // this one call.
  EXPECT_EQ(SuperMosaic::CheckSuperMosaic(), c.active);
  EXPECT_EQ(Form1->MinDivLbl->Caption(), c.parts);
  EXPECT_EQ(SuperMosaic::SuperPartsH, c.h);
  EXPECT_EQ(SuperMosaic::SuperPartsV, c.v);
  EXPECT_EQ(Form1->FineH->Value(), c.h);
  EXPECT_EQ(Form1->FineV->Value(), c.v);
  EXPECT_EQ(Form1->SuperInfo->Visible(), c.active);
  EXPECT_EQ(Form1->SuperBtn->Visible(), c.active);
  // The button shows image 4 when the split is active and image 2 when it is not.
  EXPECT_EQ(Form1->SuperBtn->ImageIndex, c.active ? 4 : 2);
  // Only an active split has a caption worth checking. It joins text 123, a "\r", text 124 and the
  // counts, such as "2H x 4V".
  if (c.active) {
    EXPECT_EQ(Form1->SuperBtn->Caption(), "Super Mosaic activated\rNumber of parts: " + std::to_string(c.h) + "H x " +
                                              std::to_string(c.v) + "V");
  }
}

// 100 x 100 cells of 100 pixels: 10,000 x 10,000 pixels, S = round(10 x 9.765625 x 4) = 391 MB.
// 114 x 114 cells of 100: round(11.4 x 11.1328125 x 4) = 508 MB. 50-pixel cells: round(5 x 4.8828 x 4) = 98 MB.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuperSplit,
    ::testing::Values(
        SplitCase{.name = "SevenIsPrimeSoEight", .xcells = 100, .ycells = 100, .cellsize = 100, .threshold = 60,
                  .active = true, .parts = "8", .h = 2, .v = 4},
        SplitCase{.name = "TwoPartsTieGoesToTheFirst", .xcells = 100, .ycells = 100, .cellsize = 100,
                  .threshold = 250, .active = true, .parts = "2", .h = 1, .v = 2},
        SplitCase{.name = "FourPartsSquare", .xcells = 100, .ycells = 100, .cellsize = 100, .threshold = 100,
                  .active = true, .parts = "4", .h = 2, .v = 2},
        SplitCase{.name = "FourPartsTwiceAsWide", .xcells = 100, .ycells = 50, .cellsize = 100, .threshold = 60,
                  .active = true, .parts = "4", .h = 2, .v = 2},
        SplitCase{.name = "FiveIsPrimeSoSix", .xcells = 100, .ycells = 100, .cellsize = 100, .threshold = 80,
                  .active = true, .parts = "6", .h = 2, .v = 3},
        SplitCase{.name = "ThreeIsNotListed", .xcells = 114, .ycells = 114, .cellsize = 100, .threshold = 250,
                  .active = true, .parts = "3", .h = 1, .v = 3},
        SplitCase{.name = "OnePartIsNoSuperMosaic", .xcells = 100, .ycells = 100, .cellsize = 50, .threshold = 250,
                  .active = false, .parts = "1", .h = 1, .v = 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the 46 primes up to 199, the table leaves out 2 and 3, which gives 44. The loop reaches 210
// so that a count of 44 also shows nothing in 200..210 is listed.
TEST(SuperPrimes, TheTableHoldsThePrimesFromFiveTo199) {
  int32_t listed = 0;
  for (int32_t n = 0; n <= 210; ++n) listed += SuperMosaic::IsListedPrime(n) ? 1 : 0;
  EXPECT_EQ(listed, 44);
  EXPECT_FALSE(SuperMosaic::IsListedPrime(2));
  EXPECT_FALSE(SuperMosaic::IsListedPrime(3));
  EXPECT_TRUE(SuperMosaic::IsListedPrime(5));
  EXPECT_TRUE(SuperMosaic::IsListedPrime(199));
  EXPECT_FALSE(SuperMosaic::IsListedPrime(201));
}

// ---- A part's blend window ----

struct BlendWindowCase {
  // name becomes the test's name, and both suites below use the same case type.
  const char* name;
  int32_t quality, blur;
  TRect window;  // of a 1000 x 750 mosaic
  // When true, MakeWindow builds the window with MakeBlurredUnderlay and quality is unused. When
  // false, it uses Make with both quality and blur.
  bool blurredUnderlay = false;  // the adaptive grid's draft: blurred after the stretch
};
// There is no engine fixture here: the window works only on the bitmaps handed to it, plus the
// cell size set in the test.
class BlendWindowCells : public ::testing::TestWithParam<BlendWindowCase> {};

// Each channel varies on its own, so a shifted or mirrored read would show up. The largest values,
// 238 red and 178 + 54 = 232 blue, stay within a byte.
TBitmap32 BlendTestSource() {
  TBitmap32 source(120, 90, clWhite32);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x)
      source.SetPixel(x, y, Color32(uint8_t(x * 2), uint8_t((x * y) % 251), uint8_t(y * 2 + (x % 7) * 9)));
  return source;
}

void MakeWindow(Engine::TBlendWindow& window, const TBitmap32& source, const BlendWindowCase& c) {
  if (c.blurredUnderlay)
    window.MakeBlurredUnderlay(source, 1000, 750, c.window, uint8_t(c.blur));
  else
    window.Make(source, 1000, 750, c.window, c.quality, uint8_t(c.blur));
}

// Read cell by cell, the window gives what the whole window drawn at once gives, also for cells that
// reach past it.
TEST_P(BlendWindowCells, EqualTheWindowDrawnWhole) {
  // A window of a 1000 x 750 mosaic is built from the small source, and then cells read one by one
  // are compared with cuts from the whole drawn window.
  const BlendWindowCase& c = GetParam();
  const TBitmap32 source = BlendTestSource();
  Engine::TBlendWindow window;
  MakeWindow(window, source, c);
  TBitmap32 whole;
  window.DrawAll(whole);
  ASSERT_EQ(whole.Width(), c.window.Width());
  // Cells of 37 x 29 divide neither window side, so some cells end partway, past the window.
  CellWidth = 37;
  CellHeight = 29;
  const int32_t w = c.window.Width(), h = c.window.Height();
  // The offsets place cells wholly or partly before the window (-50, -40), at its start, inside
  // it, and reaching 5 or 3 pixels past its far edges.
  for (const int32_t x : {-50, -10, 0, 13, w - 20, w + 5})
    for (const int32_t y : {-40, 0, 17, h - 10, h + 3}) {
      TBitmap32 cell, expected;
      window.Copy(cell, x, y);
      // CopyBlendRect cuts the same rectangle from the window drawn whole, which serves as the
      // reference, edge handling included.
      Engine::CopyBlendRect(whole, expected, x, y);
      ASSERT_EQ(cell.Width(), CellWidth);
      // The comparison is byte by byte over CellWidth × CellHeight pixels, alpha included.
      EXPECT_TRUE(std::equal(cell.Bits(), cell.Bits() + size_t(CellWidth) * CellHeight, expected.Bits()))
          << "cell at " << x << "," << y;
    }
}

// The adaptive grid's draft window is the window of the source stretched to the whole mosaic and
// blurred there.
class BlurredUnderlayWindow : public ::testing::TestWithParam<BlendWindowCase> {};

// The reference is built the long way: the whole 120 x 90 source stretched to 1000 x 750, blurred
// there, and then the window's rectangle read from it.
TEST_P(BlurredUnderlayWindow, IsTheWindowOfTheWholeUnderlayBlurred) {
  const BlendWindowCase& c = GetParam();
  const TBitmap32 source = BlendTestSource();
  Engine::TBlendWindow window;
  MakeWindow(window, source, c);
  TBitmap32 drawn;
  window.DrawAll(drawn);
  TBitmap32 whole(1000, 750, clWhite32);
  source.StretchDrawTo(whole, whole.BoundsRect());
  // Blurring after the stretch means pixels near a window edge take in colour from outside the
  // window. An exact match therefore shows that the window took in enough border.
  Support::GaussianBlur32(whole, uint8_t(c.blur));
  ASSERT_EQ(drawn.Width(), c.window.Width());
  ASSERT_EQ(drawn.Height(), c.window.Height());
  int32_t different = 0;
  for (int32_t y = 0; y < drawn.Height(); ++y)
    for (int32_t x = 0; x < drawn.Width(); ++x)
      if (drawn.Pixel(x, y) != whole.Pixel(c.window.Left + x, c.window.Top + y)) ++different;
  EXPECT_EQ(different, 0);
}

// These cases are shared: they run both in the cell-by-cell suite and in the comparison with the
// whole blurred underlay. They cover a window inside the mosaic, one at the origin and one at the
// far corner, with blurs of 6, 12 and 9.
const BlendWindowCase kBlurredUnderlays[] = {
    {"BlurredUnderlayInside", 0, 6, Rect(300, 200, 520, 410), true},
    {"BlurredUnderlayAtTheCorner", 0, 12, Rect(0, 0, 180, 150), true},
    {"BlurredUnderlayAtTheFarEdges", 0, 9, Rect(820, 600, 1000, 750), true}};

// The first three cases use Make with linear (2) and draft (0) quality, the last of them with blur
// 8 at the far edges. The underlay cases follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendWindowCells,
    ::testing::Values(BlendWindowCase{"LinearInside", 2, 3, Rect(300, 200, 520, 410)},
                      BlendWindowCase{"DraftAtTheCorner", 0, 0, Rect(0, 0, 180, 150)},
                      BlendWindowCase{"WideBlurAtTheFarEdges", 1, 8, Rect(820, 600, 1000, 750)}, kBlurredUnderlays[0],
                      kBlurredUnderlays[1], kBlurredUnderlays[2]),
    [](const auto& info) { return std::string(info.param.name); });
// ValuesIn takes the shared array, so both suites run the same three underlay cases.
INSTANTIATE_TEST_SUITE_P(Cases, BlurredUnderlayWindow, ::testing::ValuesIn(kBlurredUnderlays),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The run ----

TColor32 ToColor(const Rgb& c) { return Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

// Colour 8 (index 7) is the grey {90, 90, 90}. Its picture is the one the background cases delete.
const std::vector<Rgb> kTileColours = {{220, 30, 30},  {30, 200, 40},  {40, 50, 210}, {230, 220, 40}, {30, 200, 200},
                                       {200, 40, 200}, {250, 250, 250}, {90, 90, 90},  {130, 130, 130}, {240, 140, 20}};

// method is the MethodCombo index, where 4 takes the grayscale engine in WholeMosaic. smart turns
// on the adaptive grid with 3 levels.
struct EngineCase {
  const char* name;
  int32_t method;
  bool smart = false;
  int32_t density = 0;  // with CBRandom: more cells than the picture size counts
  // "Apply background colour" on, and the picture of the grey tile gone: cells that get no tile.
  bool background = false;
};

// The value is laid out as 0xBBGGRR, so the low byte is red.
constexpr uint32_t kBackground = 0xC800FF;  // window colour: red 255, green 0, blue 200

// An 8 x 8 grid of 36-pixel cells (288 x 288 pixels) over a 400 x 400 source painted in 50-pixel
// squares of the tiles' colours; the library is ten flat-colour PNG pictures.
class SuperRun : public RunFixture, public ::testing::WithParamInterface<EngineCase> {
 protected:
  // The run settings are kept low (an 8 x 8 grid, 36-pixel cells) so each run is quick and every
  // pixel can be compared.
  void SetUp() override {
    RunFixture::SetUp();
    // The part files take their names from this file's base name, as in Holiday_Super_i_j.bmp.
    SourceFileName = "/somewhere/Holiday.jpg";
    InteractiveTexts[134] = "Super mosaic is not supported (too large to create).";
    InteractiveTexts[136] = "The super-mosaic has been saved in";
    Form1->AmountBar->SetPosition(8);
    Form1->CellsizeBar->SetPosition(36);
    // Random density only counts when CBRandom is on, so it is switched on exactly in the density
    // cases.
    Form1->CBRandom->SetChecked(GetParam().density > 0);
    if (GetParam().density > 0) Form1->DensityBar->SetPosition(GetParam().density);
    Form1->QBar->SetPosition(10);
    Form1->DistBar->SetPosition(1);
    Form1->MethodCombo->SetItemIndex(GetParam().method);
    if (GetParam().smart) {
      Form1->SWSmart->SetOn(true);
      Form1->NestBar->SetPosition(3);
    }
    Form1->CBBackCol->SetChecked(GetParam().background);
    Form1->BackShape->SetBrushColor(kBackground);
    // The low-resolution copy is off by default. Only the whole-pass cancel cases turn it on.
    Form1->CBLowRes->SetChecked(false);
    Form1->RBRectangular->SetChecked(true);
    MakeFlatLibrary(kTileColours);
    // The tiles are 64 x 48 PNGs, each filled with its colour from kTileColours.
    for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t)
      LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(
          *home_ / ("tile" + std::to_string(t) + ".png"), 64, 48, ToColor(kTileColours[size_t(t) - 1]));
    // With "Apply background colour" on and the grey picture gone, cells that would get the grey
    // tile get the background colour instead.
    if (GetParam().background) {
      ASSERT_TRUE(DeleteFile(LibraryIO::TileFiles[8]));
    }
    // The 8 x 8 squares of 50 pixels take colour (3c + 7r) mod 10. For example, c = 1 and r = 1
    // gives 10 mod 10 = 0, the red tile.
    WorkBitmap = TBitmap32(400, 400, clWhite32);
    for (int32_t c = 1; c <= 8; ++c)
      for (int32_t r = 1; r <= 8; ++r)
        WorkBitmap.FillRect(Rect((c - 1) * 50, (r - 1) * 50, c * 50, r * 50),
                            ToColor(kTileColours[size_t((c * 3 + r * 7) % 10)]));
  }
  // The mosaic made at once, as Start makes it without a super mosaic.
  TBitmap32 WholeMosaic() {
    // The same seed as RunSuper, so the whole mosaic and the super run place the same tiles.
    RandSeed = 7;
    Engine::SetMosaicGeometry();
    // The adaptive run leaves the finest level's geometry behind, so SetMosaicGeometry runs again
    // to put back the 8 x 8 geometry that RunSuper starts from.
    if (GetParam().smart) {
      SmartGrid::SetSmartValues();
      SmartGrid::CreateSmartMosaic();
      Engine::SetMosaicGeometry();
    } else if (GetParam().method == 4) {
      GrayEngine::CreateGrayScaleMosaic();
    } else {
      Engine::CreateMosaic();
    }
    return Form1->Viewer32->Picture;
  }
  // This mirrors WholeMosaic's seed and geometry, then fixes the split to h × v parts before the
  // rectangular run.
  void RunSuper(int32_t h, int32_t v) {
    RandSeed = 7;
    Engine::SetMosaicGeometry();
    SuperMosaic::SuperPartsH = h;
    SuperMosaic::SuperPartsV = v;
    SuperMosaic::CreateRectangularMosaic();
  }
  std::string PartFile(int32_t i, int32_t j) const {
    return SavPath + "/Holiday_Super_" + std::to_string(i) + "_" + std::to_string(j) + ".bmp";
  }
};

// Each saved part must match, pixel for pixel, the matching region of the mosaic made in one go.
TEST_P(SuperRun, TheParts2x2JoinIntoTheMosaicMadeAtOnce) {
  const TBitmap32 whole = WholeMosaic();
  // The adaptive grid: 4 x 8 x 36 / 2; with the density the grayscale grid has 13 x 13 cells.
  const int32_t side = GetParam().smart ? 576 : GetParam().density > 0 ? 13 * 36 : 288;
  ASSERT_EQ(whole.Width(), side);
  ASSERT_EQ(whole.Height(), side);
  // The background check shows that the background cases really leave cells without a tile, so the
  // part comparison also covers the background colour.
  if (GetParam().background && !GetParam().smart) {
    // The mosaic made at once shows the colour where no tile went (the adaptive grid has none).
    const TColor32 background = Color32(255, 0, 200);
    ASSERT_NE(std::count(whole.Bits(), whole.Bits() + size_t(side) * side, background), 0);
  }
  // Only the super run's own messages are counted after this point.
  recorder_->Messages.clear();

  RunSuper(2, 2);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(), "The super-mosaic has been saved in:\r" + SavPath + "   ");
  EXPECT_FALSE(Form1->SuperMosaicRun);
  // After the run, the mode flag is off, the candidate table is gone, the run flag is set, and the
  // cell size bar is back at 36 with minimum 24.
  EXPECT_FALSE(CellEditReady) << "the candidate table is gone";
  EXPECT_TRUE(bgo);
  EXPECT_EQ(Form1->CellsizeBar->Position(), 36);
  EXPECT_EQ(Form1->CellsizeBar->Min(), 24);

  // Part (i, j) starts at ((i - 1) side / 2, (j - 1) side / 2) and reaches two cells (72 pixels) into
  // the next.
  const int32_t half = side / 2;
  // For side 288, half is 144: the first part spans 144 + 72 = 216, and the second spans the other
  // 144.
  const int32_t widths[] = {half + 72, half};
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) {
      TBitmap32 part;
      ASSERT_TRUE(Pictures::LoadPicture(PartFile(i, j), part)) << PartFile(i, j);
      ASSERT_EQ(part.Width(), widths[i - 1]);
      ASSERT_EQ(part.Height(), widths[j - 1]);
      int32_t different = 0;
      for (int32_t y = 0; y < part.Height(); ++y)
        for (int32_t x = 0; x < part.Width(); ++x)
          if ((part.Pixel(x, y) | 0xFF000000u) != (whole.Pixel(x + (i - 1) * half, y + (j - 1) * half) | 0xFF000000u))
            ++different;
      EXPECT_EQ(different, 0) << "part " << i << "," << j;
    }
}

// This relies on the cell size bar changing twice, with the second change at the end of the whole
// pass. Clearing bgo there acts as Cancel before any part is written.
TEST_P(SuperRun, CancelStopsBeforeTheNextPartAndNothingIsSaidSaved) {
  // The run puts the cell size back after its whole pass; Cancel comes right then.
  int32_t changes = 0;
  // The handler counts changes by reference and stays in place only for this one run.
  Form1->CellsizeBar->OnChange = [&changes](TObject*) {
    if (++changes == 2) bgo = false;
  };
  RunSuper(2, 2);
  Form1->CellsizeBar->OnChange = nullptr;
  // A cancelled run shows no message, not even the saved message.
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) EXPECT_FALSE(FileExists(PartFile(i, j)));
  EXPECT_TRUE(bgo) << "the run flag is set again at the end";
  EXPECT_FALSE(Form1->SuperMosaicRun);
}

TEST_P(SuperRun, APartThatCannotBeSavedEndsThePartsWithItsCauseAlone) {
  // The folder does not exist, so the first part's save fails at once.
  SavPath = *home_ / "missing/folder";
  RunSuper(2, 1);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  const std::string text = recorder_->LastText();
  // The message names the failing part and file with the system's reason, then the count written,
  // 0 of 2, and the folder.
  EXPECT_EQ(text, "Part 1 / 2 could not be written: " + PartFile(1, 1) + ": No such file or directory   \r0 / 2 -> " +
                      SavPath + "   ");
  EXPECT_FALSE(Form1->SuperMosaicRun);
}

// The full-disk limit lives only in this block, so the checks afterwards run without it.
TEST_P(SuperRun, AFullDiskNamesThePartAndTheSystemsReasonAlone) {
  {
    // The first part of a 2 x 1 split is 216 x 288 pixels, which is more than 100,000 bytes
    // allows.
    TestSupport::FullDisk full(100000);  // the first part (216 x 288 pixels) needs about 250 kB
    RunSuper(2, 1);
  }
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  const std::string text = recorder_->LastText();
  EXPECT_EQ(text, "Part 1 / 2 could not be written: " + PartFile(1, 1) + ": File too large   \r0 / 2 -> " +
                      SavPath + "   ");
  // No partly written file is left, and the second part is never made.
  EXPECT_FALSE(FileExists(PartFile(1, 1)));
  EXPECT_FALSE(FileExists(PartFile(2, 1)));
}

// Cancel pressed while the whole pass assembles (the low-resolution copy is being drawn).
TEST_P(SuperRun, CancelInTheWholePassWritesNoPartAndKeepsTheFinishedLowResCopy) {
  Form1->CBLowRes->SetChecked(true);
  InteractiveTexts[106] = "Assembling the mosaic";
  InteractiveTexts[60] = "Assembling the level";
  RunSuper(2, 2);
  const std::string lowRes = SavPath + "/Mosaic_LowRes_Full.bmp";
  std::string finished;
  ASSERT_TRUE(ReadFileText(lowRes, finished));
  recorder_->Messages.clear();
  // The second run finds the first run's parts and asks whether to replace them. The queued Yes
  // lets it go on.
  recorder_->Answers.push_back(mrYes);  // the earlier set may be replaced
  Form6->ProgGauge->SetProgress(0);     // as Start opens the progress window

  bool cancelled = false;
  // Sync runs on progress updates. The cancelled flag makes Cancel click once only, the first time
  // an "Assembling..." caption shows at 25% or more.
  Form6->ProgGauge->Sync = [&] {
    const std::string& caption = Form6->ProgLbl->Caption();
    const bool assembling = caption.rfind("Assembling", 0) == 0;
    if (!cancelled && assembling && Form6->ProgGauge->Progress() >= 25) {
      cancelled = true;
      Form6->CancelBtn->Click();
    }
  };
  RunSuper(2, 2);
  Form6->ProgGauge->Sync = nullptr;

  ASSERT_TRUE(cancelled);
  std::string now;
  ASSERT_TRUE(ReadFileText(lowRes, now));
  EXPECT_TRUE(now == finished) << "the finished low-resolution copy was written over";
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) EXPECT_FALSE(FileExists(PartFile(i, j)));
  EXPECT_FALSE(Form1->MosaicReady);
  // After the cancel, the 400-pixel source is shown rather than a 288-pixel mosaic.
  EXPECT_EQ(Form1->Viewer32->Picture.Width(), 400) << "the view shows the source, not a half-made mosaic";
  // The one message left is the replace question that was answered Yes.
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_TRUE(bgo);
}

// Parts run with j inside i, so part 2 of 4 is (1, 2). Cancelling there keeps (1, 1) and writes
// nothing from (1, 2) on.
TEST_P(SuperRun, CancelInAPartWritesNeitherThatPartNorTheRest) {
  InteractiveTexts[114] = "Rendering part";
  bool cancelled = false;
  Form6->ProgGauge->Sync = [&] {
    const std::string& caption = Form6->ProgLbl->Caption();
    if (!cancelled && caption.rfind("Rendering part...  2 / 4", 0) == 0 && Form6->ProgGauge->Progress() >= 25) {
      cancelled = true;
      Form6->CancelBtn->Click();
    }
  };
  RunSuper(2, 2);
  Form6->ProgGauge->Sync = nullptr;
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(FileExists(PartFile(1, 1)));
  EXPECT_FALSE(FileExists(PartFile(1, 2))) << "the interrupted part is half made";
  EXPECT_FALSE(FileExists(PartFile(2, 1)));
  EXPECT_FALSE(FileExists(PartFile(2, 2)));
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // RunCancelled is set, yet bgo is restored for the next run.
  EXPECT_TRUE(RunCancelled);
  EXPECT_TRUE(bgo);
}

// What Cancel interrupts is thrown away: the whole pass's picture and the part being made get no
// texture, and so no more pumps than without one.
class SuperCancelLeavesNothingToFinish : public SuperRun {
 protected:
  // The three captions the cancel points wait for must be set, because `when` matches on their
  // starting text.
  void SetUp() override {
    SuperRun::SetUp();
    InteractiveTexts[60] = "Assembling the level";
    InteractiveTexts[106] = "Assembling the mosaic";
    InteractiveTexts[114] = "Rendering part";
  }
  // The pumps from the Cancel to the end of a super mosaic run without and with a texture.
  std::pair<uint64_t, uint64_t> PumpsWithoutAndWithTexture(const std::function<bool()>& when) {
    return PumpsAfterCancelBeforeAndAfter([] { UseTexture(*Form1); }, when, [this] {
      // Every run after the first finds the earlier set, so each one queues a Yes to the replace
      // question.
      recorder_->Answers.push_back(mrYes);  // an earlier set may be replaced
      Form6->ProgGauge->SetProgress(0);     // as Start opens the progress window
      RunSuper(2, 2);
    });
  }
};

TEST_P(SuperCancelLeavesNothingToFinish, InTheWholePass) {
  // Without the low-resolution copy, the whole pass draws no tiles and there would be nothing to
  // cancel.
  Form1->CBLowRes->SetChecked(true);  // the whole pass draws its tiles
  const auto [without, with] = PumpsWithoutAndWithTexture([] {
    return Form6->ProgLbl->Caption().rfind("Assembling", 0) == 0 && Form6->ProgGauge->Progress() >= 25;
  });
  // Equal pump counts mean no texture was laid row by row on the picture that Cancel dropped.
  EXPECT_EQ(with, without);
  EXPECT_FALSE(FileExists(PartFile(1, 1)));
}

// Cancel in part 2 of 4 keeps part (1, 1) and leaves (1, 2) unwritten, with or without a texture.
TEST_P(SuperCancelLeavesNothingToFinish, InAPart) {
  const auto [without, with] = PumpsWithoutAndWithTexture([] {
    return Form6->ProgLbl->Caption().rfind("Rendering part...  2 / 4", 0) == 0 && Form6->ProgGauge->Progress() >= 25;
  });
  EXPECT_EQ(with, without);
  EXPECT_TRUE(FileExists(PartFile(1, 1)));
  EXPECT_FALSE(FileExists(PartFile(1, 2)));
}

// The grayscale engine lays no texture.
INSTANTIATE_TEST_SUITE_P(Engines, SuperCancelLeavesNothingToFinish,
                         ::testing::Values(EngineCase{.name = "Colour", .method = 1},
                                           EngineCase{.name = "Adaptive", .method = 1, .smart = true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of the seven cases runs every SuperRun test: colour, grayscale, random density and
// adaptive, plus the three background variants.
INSTANTIATE_TEST_SUITE_P(Engines, SuperRun,
                         ::testing::Values(EngineCase{.name = "Colour", .method = 1},
                                           EngineCase{.name = "Grayscale", .method = 4},
                                           EngineCase{.name = "GrayscaleRandomDensity", .method = 4, .density = 20},
                                           EngineCase{.name = "Adaptive", .method = 1, .smart = true},
                                           EngineCase{.name = "ColourBackground", .method = 1, .background = true},
                                           EngineCase{.name = "GrayscaleBackground", .method = 4, .background = true},
                                           EngineCase{.name = "AdaptiveBackground", .method = 1, .smart = true,
                                                      .background = true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The parts in the output folder belong to one run: a new run asks before it replaces an earlier set
// and then replaces it whole.
class SuperSet : public SuperRun {};

// The first run leaves four parts. The second asks for a 1 x 2 split, which would leave (2, 1) and
// (2, 2) behind unless the whole earlier set is removed.
TEST_P(SuperSet, ANewRunAsksAndThenReplacesTheEarlierSetWhole) {
  RunSuper(2, 2);
  const std::string other = SavPath + "/Other_Super_1_1.bmp";
  // A part of another source in the same folder must survive a replace, because only this source's
  // set counts.
  TestSupport::WriteUniformPng(other, 8, 8, clBlack32);
  std::string earlier;
  ASSERT_TRUE(ReadFileText(PartFile(2, 2), earlier));

  // No: the earlier set stays as it is and nothing is made.
  recorder_->Messages.clear();
  recorder_->Answers.push_back(mrNo);
  // Answering No cancels the run before anything is written.
  RunSuper(1, 2);
  ASSERT_EQ(recorder_->Messages.size(), 1u) << recorder_->LastText();
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtConfirmation);
  // The question names the folder, the source's base name and how many of its files exist, here 4.
  EXPECT_EQ(recorder_->Messages[0].text, "The folder " + SavPath +
                                             " already holds parts of a super mosaic of \"Holiday\" (4 files).   \r"
                                             "Replace them with the parts of this mosaic?   ");
  EXPECT_TRUE(RunCancelled);
  std::string kept;
  ASSERT_TRUE(ReadFileText(PartFile(2, 2), kept));
  EXPECT_TRUE(kept == earlier);
  TBitmap32 part;
  ASSERT_TRUE(Pictures::LoadPicture(PartFile(1, 2), part));
  // 216 is the width of part 1 of a 2 x 2 split, so the earlier part is untouched.
  EXPECT_EQ(part.Width(), 144 + 72) << "part 1, 2 is still the earlier run's";

  // Yes: the whole earlier set goes, the new one takes its place.
  recorder_->Messages.clear();
  recorder_->Answers.push_back(mrYes);
  RunSuper(1, 2);
  // The two messages are the replace question, answered Yes, and the saved message.
  ASSERT_EQ(recorder_->Messages.size(), 2u);
  EXPECT_EQ(recorder_->Messages[1].text, "The super-mosaic has been saved in:\r" + SavPath + "   ");
  EXPECT_TRUE(FileExists(PartFile(1, 1)));
  EXPECT_TRUE(FileExists(PartFile(1, 2)));
  EXPECT_FALSE(FileExists(PartFile(2, 1)));
  EXPECT_FALSE(FileExists(PartFile(2, 2)));
  ASSERT_TRUE(Pictures::LoadPicture(PartFile(1, 2), part));
  // With one horizontal part, part (1, 2) spans the whole 288-pixel width.
  EXPECT_EQ(part.Width(), 288);
  EXPECT_TRUE(FileExists(other)) << "another source's set is not touched";
}

INSTANTIATE_TEST_SUITE_P(Colour, SuperSet, ::testing::Values(EngineCase{.name = "Colour", .method = 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---- Joins without seams ----

struct SeamCase {
  const char* name;
  int32_t method;
  bool smart;
  // The cases run each engine at draft and linear resize quality.
  int32_t quality;  // ResizeQCombo: 0 draft (the blend source stretched), 2 linear
};

// Textured tiles (stripes and a gradient over each tile's colour) on a source of smooth gradients,
// with colorize, blend, a wide blur and a texture over the mosaic: what each part blends toward comes
// from far beyond its edge.
class SuperSeams : public RunFixture, public ::testing::WithParamInterface<SeamCase> {
 protected:
  // Colorize, blend 40 and blur 12 make each pixel depend on the source around it. A part
  // therefore matches the one-part mosaic only if it reads its underlay from beyond its own edges.
  void SetUp() override {
    RunFixture::SetUp();
    const SeamCase& c = GetParam();
    SourceFileName = "/somewhere/Holiday.jpg";
    InteractiveTexts[136] = "The super-mosaic has been saved in";
    Form1->AmountBar->SetPosition(8);
    Form1->CellsizeBar->SetPosition(36);
    Form1->CBRandom->SetChecked(false);
    Form1->QBar->SetPosition(10);
    Form1->DistBar->SetPosition(2);
    Form1->MethodCombo->SetItemIndex(c.method);
    if (c.smart) {
      Form1->SWSmart->SetOn(true);
      Form1->NestBar->SetPosition(3);
    }
    Form1->CBBackCol->SetChecked(false);
    Form1->CBLowRes->SetChecked(false);
    Form1->RBRectangular->SetChecked(true);
    Form1->ResizeQCombo->SetItemIndex(c.quality);
    Form1->ResampleQuality = c.quality;
    Form1->CBColorize->SetChecked(true);
    Form1->ColBar->SetPosition(60);
    Form1->CBBlend->SetChecked(true);
    Form1->BlendBar->SetPosition(40);
    Form1->BlurBar->SetPosition(12);
    Form1->CBTexture->SetChecked(true);
    // A 23 x 17 texture, whose sides divide neither the 36-pixel cell nor the part widths, would
    // show any shift in where each part lays it.
    TBitmap32 texture(23, 17, clWhite32);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) texture.SetPixel(x, y, Color32(uint8_t(x * 11), uint8_t(y * 15), 90));
    Form1->TextureImg->Picture = texture;
    Form1->TransBar3->SetPosition(60);

    MakeFlatLibrary(kTileColours);
    // Each tile gets diagonal stripes of ±30 six pixels wide and a sideways gradient of (x − 32) /
    // 2, from −16 to +15, clamped to 0..255. A misplaced tile or a wrong resample therefore shows.
    for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t) {
      const Rgb c0 = kTileColours[size_t(t) - 1];
      TBitmap32 tile(64, 48, clWhite32);
      for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
          const int32_t stripe = ((x + y) / 6) % 2 == 0 ? 30 : -30;
          auto ch = [&](int32_t v) { return uint8_t(std::clamp(v + stripe + (x - 32) / 2, 0, 255)); };
          tile.SetPixel(x, y, Color32(ch(c0.r), ch(c0.g), ch(c0.b)));
        }
      const std::string file = *home_ / ("tile" + std::to_string(t) + ".png");
      ASSERT_TRUE(Pictures::SavePicture(tile, file, TPictureFormat::Png));
      LibraryIO::TileFiles[size_t(t)] = file;
    }
    WorkBitmap = TBitmap32(400, 400, clWhite32);
    // Red rises with x and green with y, while blue follows a sine along x + 2y. No two nearby
    // regions are alike.
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 400; ++x)
        WorkBitmap.SetPixel(x, y, Color32(uint8_t(x * 255 / 399), uint8_t(y * 255 / 399),
                                          uint8_t(128 + 120 * std::sin((x + 2 * y) / 40.0))));
  }
  void RunSuper(int32_t h, int32_t v) {
    RandSeed = 7;
    Engine::SetMosaicGeometry();
    SuperMosaic::SuperPartsH = h;
    SuperMosaic::SuperPartsV = v;
    SuperMosaic::CreateRectangularMosaic();
  }
  std::string PartFile(int32_t i, int32_t j) const {
    return SavPath + "/Holiday_Super_" + std::to_string(i) + "_" + std::to_string(j) + ".bmp";
  }
};

// This returns the largest difference between the two colours in any of red, green and blue,
// ignoring alpha.
int32_t ChannelDifference(TColor32 a, TColor32 b) {
  return std::max({std::abs(int32_t(RedComponent(a)) - int32_t(RedComponent(b))),
                   std::abs(int32_t(GreenComponent(a)) - int32_t(GreenComponent(b))),
                   std::abs(int32_t(BlueComponent(a)) - int32_t(BlueComponent(b)))});
}

TEST_P(SuperSeams, ThePartsJoinedEqualTheSamePlacementsRenderedAtOnce) {
  RunSuper(2, 2);
  ASSERT_EQ(recorder_->LastText(), "The super-mosaic has been saved in:\r" + SavPath + "   ");
  TBitmap32 parts[2][2];
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) ASSERT_TRUE(Pictures::LoadPicture(PartFile(i, j), parts[i - 1][j - 1]));

  // The same placements as one part: the whole pass repeats itself with the same seed.
  recorder_->Messages.clear();
  recorder_->Answers.push_back(mrYes);
  // A 1 x 1 split with the same seed renders the same placements as one part, and that part is the
  // reference. The Yes answers the replace question for the earlier set.
  RunSuper(1, 1);
  TBitmap32 once;
  ASSERT_TRUE(Pictures::LoadPicture(PartFile(1, 1), once));
  // half0 and half1 round half the size the same way the parts must be split. The second part's
  // size is the remainder.
  const int32_t half0 = int32_t(Round(once.Width() / 2.0)), half1 = int32_t(Round(once.Height() / 2.0));

  // VANTRELL_SEAM_PICTURES=folder keeps the joined parts and the mosaic at once for a look.
  TBitmap32 joined(once.Width(), once.Height(), clWhite32);
  int32_t worst = 0;
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) {
      const TBitmap32& part = parts[i - 1][j - 1];
      const int32_t left = (i - 1) * half0, top = (j - 1) * half1;
      // The first part reaches 72 pixels (two cells) into the second, and the overlap must match
      // the reference as well.
      ASSERT_EQ(part.Width(), i == 1 ? half0 + 72 : once.Width() - half0) << i << "," << j;
      ASSERT_EQ(part.Height(), j == 1 ? half1 + 72 : once.Height() - half1) << i << "," << j;
      part.DrawTo(joined, left, top);
      for (int32_t y = 0; y < part.Height(); ++y)
        for (int32_t x = 0; x < part.Width(); ++x)
          worst = std::max(worst, ChannelDifference(part.Pixel(x, y), once.Pixel(left + x, top + y)));
    }
  // When the variable is set, it names a folder where both pictures are saved as PNG for a look by
  // eye.
  if (const char* folder = std::getenv("VANTRELL_SEAM_PICTURES")) {
    Pictures::SavePicture(joined, std::string(folder) + "/" + GetParam().name + "_joined.png", TPictureFormat::Png);
    Pictures::SavePicture(once, std::string(folder) + "/" + GetParam().name + "_once.png", TPictureFormat::Png);
  }
  // A channel may differ by up to 2 levels, which leaves room for small rounding in the blend,
  // blur and resample across parts.
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SuperSeams,
    ::testing::Values(SeamCase{.name = "ColourLinear", .method = 1, .smart = false, .quality = 2},
                      SeamCase{.name = "ColourDraft", .method = 1, .smart = false, .quality = 0},
                      SeamCase{.name = "GrayscaleLinear", .method = 4, .smart = false, .quality = 2},
                      SeamCase{.name = "GrayscaleDraft", .method = 4, .smart = false, .quality = 0},
                      SeamCase{.name = "AdaptiveLinear", .method = 1, .smart = true, .quality = 2},
                      SeamCase{.name = "AdaptiveDraft", .method = 1, .smart = true, .quality = 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
