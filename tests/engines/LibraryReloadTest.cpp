// A library just made and the same library read back from its files: the same tiles in memory and,
// from the same position of the random generator, the same mosaic from every engine. The making
// itself draws only the two numbers its data file holds.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "foundation/LibraryIO.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

// Blocks that differ from picture to picture, so tiles have their own signatures and keys.
TBitmap32 Pattern(int32_t w, int32_t h, int32_t seed) {
  TBitmap32 bmp(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      bmp.SetPixel(x, y, Color32(uint8_t((x * 3 + seed * 37) % 256), uint8_t((y * 5 + seed * 61) % 256),
                                 uint8_t((x + y + seed * 17) % 256)));
  return bmp;
}

// Everything of the library in memory that a run reads.
struct TLibraryState {
  int32_t count = 0;
  std::vector<std::string> files;
  std::vector<int32_t> r, g, b, keys, order, lum;
  bool operator==(const TLibraryState&) const = default;

  static TLibraryState Now() {
    using namespace LibraryIO;
    auto channel = [](const TTileChannel& c) {
      return std::vector<int32_t>(c.Data(), c.Data() + size_t(c.Tiles() + 1) * BlockStride);
    };
    return TLibraryState{TileCount, TileFiles, channel(TileR), channel(TileG), channel(TileB),
                         TileKeys,  TileOrder, LumIndex};
  }
};

// 24 pictures of many sizes as PNG and JPEG, one of them listed twice (two equal keys), over a
// 400 x 300 source of colour ramps.
class LibraryReloadFixture : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    LibPath = *home_ / "Libraries";
    ASSERT_TRUE(ForceDirectories(LibPath));
    ASSERT_TRUE(ForceDirectories(*home_ / "pics"));
    for (int32_t k = 0; k < 24; ++k) {
      const bool jpeg = k % 2 == 1;
      const std::string file = *home_ / Format("pics/p%02d.%s", int(k), jpeg ? "jpg" : "png");
      ASSERT_TRUE(Pictures::SavePicture(Pattern(60 + k * 7, 50 + (k * 13) % 40, k), file,
                                        jpeg ? TPictureFormat::Jpeg : TPictureFormat::Png, 90));
      pictures_.Add(file);
    }
    pictures_.Add(pictures_[3]);

    WorkBitmap = TBitmap32(400, 300);
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x)
        WorkBitmap.SetPixel(x, y, Color32(uint8_t(x * 255 / 400), uint8_t(y * 255 / 300), uint8_t((x + y) % 256)));
    Form1->AmountBar->SetPosition(12);
    Form1->CellsizeBar->SetPosition(20);
    Form1->CBRandom->SetChecked(false);
    Form1->DistBar->SetPosition(3);  // several candidates: the draws decide
  }

  TStringList pictures_;
};

struct ReloadCase {
  const char* name;
  int32_t method;
  bool adaptive;
};

class LibraryReload : public LibraryReloadFixture, public ::testing::WithParamInterface<ReloadCase> {
 protected:
  TBitmap32 Run() {
    Form1->MethodCombo->SetItemIndex(GetParam().method);
    Form1->SWSmart->SetOn(GetParam().adaptive);
    RandSeed = 42;
    Engine::SetMosaicGeometry();
    if (GetParam().adaptive)
      SmartGrid::CreateSmartMosaic();
    else if (GetParam().method == mmBlackAndWhite)
      GrayEngine::CreateGrayScaleMosaic();
    else
      Engine::CreateMosaic();
    EXPECT_TRUE(Form1->MosaicReady);
    return Form1->Viewer32->Picture;
  }
};

TEST_P(LibraryReload, TheLibraryJustMadeAndItsFilesGiveTheSameMosaic) {
  ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures("Fresh", pictures_, nullptr));
  LibraryName = "Fresh.lst";
  const TLibraryState made = TLibraryState::Now();
  ASSERT_EQ(made.count, 25);
  const TBitmap32 fromMade = Run();
  ASSERT_FALSE(fromMade.Empty());

  ASSERT_TRUE(LibraryIO::LibraryInit());
  ASSERT_TRUE(LibraryIO::LoadLibraryData());
  EXPECT_TRUE(TLibraryState::Now() == made) << "the files hold the library as it was made";
  const TBitmap32 fromFiles = Run();
  ASSERT_EQ(fromFiles.Width(), fromMade.Width());
  ASSERT_EQ(fromFiles.Height(), fromMade.Height());
  EXPECT_TRUE(std::equal(fromMade.Bits(), fromMade.Bits() + size_t(fromMade.Width()) * fromMade.Height(),
                         fromFiles.Bits()));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, LibraryReload,
    ::testing::Values(ReloadCase{.name = "RandomTiles", .method = 0, .adaptive = false},
                      ReloadCase{.name = "OptimizedVariety", .method = 1, .adaptive = false},
                      ReloadCase{.name = "FullRandomization", .method = 3, .adaptive = false},
                      ReloadCase{.name = "AdaptiveGrid", .method = 1, .adaptive = true},
                      ReloadCase{.name = "BlackAndWhite", .method = mmBlackAndWhite, .adaptive = false}),
    TestSupport::NameBy<&ReloadCase::name>());

// The generator moves on by the data file's two numbers and nothing else, so a run after the making
// starts two draws further on than the same run after a start that only loads the library.
TEST_F(LibraryReloadFixture, MakingALibraryDrawsOnlyTheTwoNumbersOfItsDataFile) {
  RandSeed = 42;
  Random(255);
  Random(255);
  const uint32_t afterTwoDraws = RandSeed;
  RandSeed = 42;
  ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures("Fresh", pictures_, nullptr));
  EXPECT_EQ(RandSeed, afterTwoDraws);

  LibraryName = "Fresh.lst";
  RandSeed = 42;
  ASSERT_TRUE(LibraryIO::LibraryInit());
  ASSERT_TRUE(LibraryIO::LoadLibraryData());
  EXPECT_EQ(RandSeed, 42u) << "loading a library with its preview draws nothing";
}

}  // namespace
