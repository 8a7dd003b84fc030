// The layout file a run writes reads back: the controls return to the grid the layout was made for
// and a run from it places the same tiles.
#include <memory>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "foundation/Geometry.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

const std::vector<Rgb> kColours = {{220, 30, 30},  {30, 200, 40},   {40, 50, 210}, {230, 220, 40},  {30, 200, 200},
                                   {200, 40, 200}, {250, 250, 250}, {90, 90, 90},  {130, 130, 130}, {240, 140, 20}};

struct ReadBackCase {
  const char* name;
  int32_t method;
  int32_t density;  // 0: random placement off
  int32_t shape = 100;
  int32_t amount = 30;
  int32_t xcells, ycells;  // the grid the run makes over a 400 x 300 source
};

class LayoutReadBack : public RunFixture, public ::testing::WithParamInterface<ReadBackCase> {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    const ReadBackCase& c = GetParam();
    Form1->AmountBar->SetPosition(c.amount);
    Form1->CellsizeBar->SetPosition(24);
    Form1->ShapeBar->SetPosition(c.shape);
    Form1->CBRandom->SetChecked(c.density > 0);
    if (c.density > 0) Form1->DensityBar->SetPosition(c.density);
    Form1->QBar->SetPosition(10);
    Form1->DistBar->SetPosition(2);
    Form1->MethodCombo->SetItemIndex(c.method);
    Form1->CBBlend->SetChecked(false);
    Form1->CBColorize->SetChecked(false);
    Form1->SaveFreqXML = true;
    MakeFlatLibrary(kColours);
    for (int32_t t = 1; t <= int32_t(kColours.size()); ++t) {
      const Rgb k = kColours[size_t(t) - 1];
      LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(
          *home_ / ("tile" + std::to_string(t) + ".png"), 20, 20, Color32(uint8_t(k.r), uint8_t(k.g), uint8_t(k.b)));
    }
    WorkBitmap = TBitmap32(400, 300, clWhite32);
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x)
        WorkBitmap.SetPixel(x, y, Color32(uint8_t(x * 255 / 399), uint8_t(y * 255 / 299), uint8_t((x + y) % 256)));
    SourceBitmap = WorkBitmap;
  }
  void Run() {
    RandSeed = 11;
    Engine::SetMosaicGeometry();
    if (Form1->MethodCombo->ItemIndex() == 4)
      GrayEngine::CreateGrayScaleMosaic();
    else
      Engine::CreateMosaic();
  }
  std::vector<int32_t> TilesInFile(int32_t cells) const {
    const TIniFile ini(SavPath + "/MosaicDetails.xml");
    std::vector<int32_t> tiles(size_t(cells) + 1, 0);
    for (int32_t n = 1; n <= cells; ++n) tiles[size_t(n)] = ini.ReadInteger("Mosaic", IntToStr(n), -1);
    return tiles;
  }
};

TEST_P(LayoutReadBack, TheControlsReturnToItsGridAndARunFromItPlacesItsTiles) {
  const ReadBackCase& c = GetParam();
  Run();
  ASSERT_EQ(XCells, c.xcells);
  ASSERT_EQ(YCells, c.ycells);
  const int32_t cells = c.xcells * c.ycells;
  const std::vector<int32_t> written = TilesInFile(cells);
  ASSERT_GE(written[size_t(cells)], 0) << "the layout holds every cell";
  recorder_->Messages.clear();

  // Other settings in between: the layout brings its own grid back.
  Form1->AmountBar->SetPosition(12);
  ASSERT_TRUE(Engine::ReadMosaicDetails()) << recorder_->LastText();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(Form1->AmountBar->Position(), c.amount);
  EXPECT_EQ(Form1->ShapeBar->Position(), c.shape);
  EXPECT_EQ(Engine::XMLLayout, written);
  Engine::SetMosaicGeometry();
  EXPECT_EQ(XCells, c.xcells);
  EXPECT_EQ(YCells, c.ycells);

  // A colour run from the layout places its tiles, whatever its own draws would give.
  Form1->MethodCombo->SetItemIndex(1);
  Form1->UseXMLData = true;
  RandSeed = 4321;
  Engine::SetMosaicGeometry();
  Engine::CreateMosaic();
  ASSERT_EQ(XCells * YCells, cells);
  std::vector<int32_t> placed = TilesByCell();
  placed[0] = written[0];  // there is no cell 0
  EXPECT_EQ(placed, written);
}

// With random placement (density 40, G = 2.2) the amount bar at 30 gives 66 cells across, and the file
// holds the 66; at density 100 (G = 4) it gives 120, more than the bar reaches.
INSTANTIATE_TEST_SUITE_P(
    Runs, LayoutReadBack,
    ::testing::Values(
        ReadBackCase{.name = "ColourPlain", .method = 1, .density = 0, .xcells = 30, .ycells = 22},
        ReadBackCase{.name = "RandomTilesRandomPlacement", .method = 0, .density = 40, .xcells = 66, .ycells = 50},
        ReadBackCase{.name = "VarietyRandomPlacement", .method = 1, .density = 40, .xcells = 66, .ycells = 50},
        ReadBackCase{.name = "AllTilesRandomPlacement", .method = 2, .density = 40, .xcells = 66, .ycells = 50},
        ReadBackCase{.name = "FullRandomRandomPlacement", .method = 3, .density = 40, .xcells = 66, .ycells = 50},
        ReadBackCase{.name = "WideCellsRandomPlacement", .method = 1, .density = 40, .shape = 133, .xcells = 66,
                     .ycells = 66},
        ReadBackCase{.name = "GrayscalePlain", .method = 4, .density = 0, .xcells = 30, .ycells = 22},
        ReadBackCase{.name = "GrayscaleRandomPlacement", .method = 4, .density = 40, .xcells = 66, .ycells = 50},
        ReadBackCase{.name = "DensityHundredPastTheBarsEnd", .method = 1, .density = 100, .xcells = 120,
                     .ycells = 90}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
