// The video adaptive grid: a run on a source whose left half shows detail at the finest cells and
// whose right half is calm, the tiles it records for the animation, and the mosaic drawn again at
// twice its size.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engines/SmartGrid.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "platform/Bitmap32.h"
#include "tests/video_engine/VideoEngineTestSupport.h"
#include "video_engine/Animations.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoSmartGrid.h"

namespace {

using namespace VideoEngineTest;

class VideoSmartRun : public VideoMosaicRun {
 protected:
  void SetUp() override {
    VideoMosaicRun::SetUp();
    // Two levels over 320 x 160: level 2 is 4 x 2 cells of 80, level 1 8 x 4 cells of 40.
    form_->NestBar->SetPosition(2);
    form_->MethodCombo->SetItemIndex(1);
    form_->DistBar->SetPosition(1);
    // Left half: every 40-pixel cell red above, green below, so each finest cell shows detail and
    // its group of four stays split. Right half: calm blue, covered by the 80-pixel cells.
    for (int32_t y = 0; y < 160; y += 40) {
      WorkBitmap.FillRect(Rect(0, y, 160, y + 20), Color32(210, 40, 40));
      WorkBitmap.FillRect(Rect(0, y + 20, 160, y + 40), Color32(40, 210, 40));
    }
    WorkBitmap.FillRect(Rect(160, 0, 320, 160), Color32(40, 40, 210));
    VideoEngine::SetMosaicGeometry();
    RandSeed = 17;
  }
};

TEST_F(VideoSmartRun, RecordsOneEntryPerLeafThatGotATile) {
  VideoSmartGrid::CreateSmartMosaic();
  const TBitmap32& shown = form_->Viewer32->Picture;
  ASSERT_EQ(shown.Width(), 320);
  ASSERT_EQ(shown.Height(), 160);
  EXPECT_EQ(Animations::AnimMosaicWidth, 320);
  EXPECT_EQ(Animations::AnimMosaicHeight, 160);
  EXPECT_TRUE(form_->MosaicReady);

  // 16 finest cells on the left half, 4 large ones on the right.
  const auto& placed = Animations::PlacedTiles;
  ASSERT_EQ(placed.size(), 21u);
  EXPECT_EQ(placed[0].Tile, 0) << "entry 0 is never used";
  EXPECT_EQ(VideoSmartGrid::SmartLeafCount, 20);
  std::map<int32_t, int32_t> bySize;
  for (size_t i = 1; i < placed.size(); ++i) {
    const Animations::TPlaced& p = placed[i];
    ++bySize[p.Width];
    EXPECT_EQ(p.Width, p.Height);
    ASSERT_GE(p.Tile, 1);
    ASSERT_LE(p.Tile, 5);
    if (p.Width == 80) {
      EXPECT_GE(p.X, 160) << "the large cells lie on the calm half";
    }
    if (p.Width == 40) {
      EXPECT_LT(p.X, 160);
    }
    EXPECT_EQ(shown.Pixel(p.X + p.Width / 2, p.Y + p.Height / 2), ToColour(kColours[size_t(p.Tile) - 1]))
        << "entry " << i << " at " << p.X << "," << p.Y;
  }
  EXPECT_EQ(bySize[40], 16);
  EXPECT_EQ(bySize[80], 4);
  ASSERT_EQ(VideoSmartGrid::SmartLevelGrid.size(), 3u);
  EXPECT_EQ(VideoSmartGrid::SmartLevelGrid[2].Xcell, 4);
  EXPECT_EQ(VideoSmartGrid::SmartLevelGrid[2].Ycell, 2);
  EXPECT_EQ(VideoSmartGrid::SmartLevelGrid[1].Xcell, 8);
  EXPECT_EQ(VideoSmartGrid::SmartLevelGrid[1].Ycell, 4);
}

TEST_F(VideoSmartRun, RendersTwiceTheShownSizeWithEveryTileDoubled) {
  VideoSmartGrid::CreateSmartMosaic();
  ASSERT_EQ(Animations::PlacedTiles.size(), 21u);
  const int32_t cellWidth = CellWidth;
  TBitmap32 big;
  VideoSmartGrid::RenderSmartMosaic2x(big);
  ASSERT_EQ(big.Width(), 640);
  ASSERT_EQ(big.Height(), 320);
  EXPECT_EQ(CellWidth, cellWidth) << "the shown mosaic's geometry is kept";
  for (size_t i = 1; i < Animations::PlacedTiles.size(); ++i) {
    const Animations::TPlaced& p = Animations::PlacedTiles[i];
    const TColor32 c = ToColour(kColours[size_t(p.Tile) - 1]);
    EXPECT_EQ(big.Pixel(2 * p.X, 2 * p.Y), c) << "entry " << i;
    EXPECT_EQ(big.Pixel(2 * p.X + 2 * p.Width - 1, 2 * p.Y + 2 * p.Height - 1), c) << "entry " << i;
  }
}

TEST_F(VideoSmartRun, RenderedBlendFollowsTheLayoutRecord) {
  VideoSmartGrid::CreateSmartMosaic();
  VideoLayout::LayoutInfo.Blend = true;
  VideoLayout::LayoutInfo.Blur = 0;
  BlendPct = 100;
  form_->ResampleQuality = 0;
  TBitmap32 big;
  VideoSmartGrid::RenderSmartMosaic2x(big);
  // At full strength the doubled picture is the source stretched to it.
  EXPECT_EQ(big.Pixel(10, 10), Color32(210, 40, 40));
  EXPECT_EQ(big.Pixel(10, 50), Color32(40, 210, 40));
  EXPECT_EQ(big.Pixel(600, 300), Color32(40, 40, 210));
}

TEST_F(VideoSmartRun, NotEnoughTilesForTheLevels) {
  form_->NestBar->SetPosition(3);  // 2^4 = 16 cells needed across, 8 given
  form_->AmountBar->SetPosition(8);
  VideoSmartGrid::SmartLeafCount = -1;
  VideoSmartGrid::GenerateSmartGrid();
  EXPECT_EQ(VideoSmartGrid::SmartLeafCount, -1) << "no grid is built";
  form_->NestBar->SetPosition(2);
  VideoSmartGrid::GenerateSmartGrid();
  EXPECT_EQ(VideoSmartGrid::SmartLeafCount, 20);
}

}  // namespace
