// What the video engine tests share: a whole run's surroundings with a five-tile library of
// flat-colour pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoLayout.h"

namespace VideoEngineTest {

using EngineTest::Rgb;

// Far apart in every channel, so a cell painted near one of them has it as its clear best tile and
// the second best is always the same one.
const std::vector<Rgb> kColours = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 180, 40}, {120, 120, 120}};

inline TColor32 ToColour(const Rgb& c) { return Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

class VideoMosaicRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->LogEnabled = true;
    form6_ = std::make_unique<TForm6>(true);
    Form6 = form6_.get();
    home_ = std::make_unique<TestSupport::TempHome>();
    InteractiveTexts.assign(400, "");
    InteractiveTexts[344] = "Library coverage";
    InteractiveTexts[345] = "Percentage flipped pictures";

    EngineTest::MakeFlatLibrary(kColours);
    for (int32_t t = 1; t <= 5; ++t)
      LibraryIO::TileFiles[size_t(t)] = TestSupport::WriteUniformPng(
          *home_ / ("tile" + std::to_string(t) + ".png"), 64, 48, ToColour(kColours[size_t(t) - 1]));
    // 8 x 4 cells of 40 x 40 over a 320 x 160 output: more cells than tiles.
    form_->vidw = 320;
    form_->vidh = 160;
    form_->AmountBar->SetPosition(8);
    form_->ShapeBar->SetPosition(100);
    form_->QBar->SetPosition(10);
    form_->FlipBar->SetPosition(0);
    form_->CBBackCol->SetChecked(false);
    form_->CBColorize->SetChecked(false);
    form_->CBBlend->SetChecked(false);
    form_->SWVantrell->SetOn(false);
    PaintSource();
  }
  void TearDown() override {
    Form6 = nullptr;
    InstallVideoForm(nullptr);
  }
  // Column c (1..8) of the source is near the colour of tile SourceTile(c), 10 levels off.
  static int32_t SourceTile(int32_t column) { return (column - 1) % 5 + 1; }
  void PaintSource() {
    WorkBitmap = TBitmap32(320, 160, clWhite32);
    for (int32_t c = 1; c <= 8; ++c) {
      const Rgb k = kColours[size_t(SourceTile(c)) - 1];
      WorkBitmap.FillRect(Rect((c - 1) * 40, 0, c * 40, 160), Color32(uint8_t(k.r + 10), uint8_t(k.g + 10),
                                                                      uint8_t(k.b + 10)));
    }
  }
  void Run(int32_t method, int32_t dist) {
    form_->MethodCombo->SetItemIndex(method);
    form_->DistBar->SetPosition(dist);
    VideoEngine::SetMosaicGeometry();
    ASSERT_EQ(XCells * YCells, 32);
    RandSeed = 4711;
    VideoEngine::CreateMosaic();
  }
  // The centre pixel of cell n in the shown mosaic.
  TColor32 CellCentre(int32_t n) const {
    const TCellPosition pos = CellPositions[size_t(n)];
    return form_->Viewer32->Picture.Pixel(pos.X + CellWidth / 2, pos.Y + CellHeight / 2);
  }
  bool LogHas(const std::string& text) const {
    for (const auto& line : form_->LogBook->Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TVideoFormBase> form_;
  std::unique_ptr<TForm6> form6_;
  std::unique_ptr<TestSupport::TempHome> home_;
};

}  // namespace VideoEngineTest
