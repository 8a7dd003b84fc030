// The tile fly-in animation: frame counts, start positions, the paths' ends, the frames the encoder
// gets, the test run's pictures and the animation page's texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/Animations.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace A = Animations;
namespace VO = VideoOutput;

namespace {

// The colour of cell c of the fixture mosaic: every cell its own.
TColor32 CellColour(int32_t c) {
  return Color32(uint8_t(c * 15), uint8_t(255 - c * 13), uint8_t((c * 37) % 256));
}

class AnimationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->LogEnabled = true;
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    InteractiveTexts[304] = "Estimated size";
    InteractiveTexts[357] = "Adding frames";
    TmpPath = home_.Path();
    DeskPath = home_.Path();
    RandSeed = 12345;
  }
  void TearDown() override {
    if (VO::FFEncoder) VO::FreeComponents();
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }

  // A finished rectangular mosaic of xc x yc cells of cw x ch pixels, shown in Viewer32: each cell
  // its own colour with a white top-left pixel, so a tile a pixel off its place shows. Cell c holds
  // tile (c * 7) mod 5 + 1; the output size is the mosaic's.
  void MakeMosaic(int32_t xc = 4, int32_t yc = 4, int32_t cw = 16, int32_t ch = 12) {
    XCells = xc, YCells = yc, CellWidth = cw, CellHeight = ch;
    xpix = xc * cw, ypix = yc * ch;
    CellShape = float(cw) / float(ch);
    CellPositions.assign(size_t(xc * yc) + 1, TCellPosition{});
    LayoutCopy.assign(size_t(xc * yc) + 1, 0);
    mosaic_ = TBitmap32(xpix, ypix, clBlack32);
    for (int32_t col = 0; col < xc; ++col)
      for (int32_t row = 0; row < yc; ++row) {
        const int32_t c = col * yc + row + 1;
        CellPositions[size_t(c)] = TCellPosition{col * cw, row * ch};
        LayoutCopy[size_t(c)] = (c * 7) % 5 + 1;
        mosaic_.FillRect(Rect(col * cw, row * ch, (col + 1) * cw, (row + 1) * ch), CellColour(c));
        mosaic_.SetPixel(col * cw, row * ch, clWhite32);
      }
    form_->Viewer32->Picture = mosaic_;
    form_->vidw = xpix;
    form_->vidh = ypix;
    WorkBitmap = TestSupport::Uniform(xpix, ypix, clWhite32);
  }

  // Settings, explosion ranges and start positions as a run makes them, without the file dialog.
  void PrepareRun(int32_t path, bool implode = true) {
    form_->PathBox->SetItemIndex(path);
    form_->CBImplode->SetChecked(implode);
    A::ReadAnimationSettings();
    A::ExplosionRangeX = int32_t(Round(5.0 * xpix / (30 - form_->VidExplBar->Position())));
    A::ExplosionRangeY = int32_t(Round(5.0 * ypix / (30 - form_->VidExplBar->Position())));
    A::AnimationFPS = 60;
    A::MakeStartPlacements();
    form_->BackColour = clBlack32;
  }

  static int32_t MaxChannelDifference(const TBitmap32& a, const TBitmap32& b) {
    int32_t worst = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x) {
        const TColor32 p = a.Pixel(x, y), q = b.Pixel(x, y);
        for (int shift : {0, 8, 16})
          worst = std::max(worst, std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255)));
      }
    return worst;
  }
  static bool SamePicture(const TBitmap32& a, const TBitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        if ((a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF)) return false;
    return true;
  }
  int32_t LogCount(const std::string& prefix) const {
    int32_t n = 0;
    for (const auto& line : form_->LogBook->Lines())
      if (line.find(prefix) != std::string::npos) ++n;
    return n;
  }

  TestSupport::TempHome home_;
  std::unique_ptr<TVideoFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
  TBitmap32 mosaic_;
};

// ---- Settings and placements ----

TEST_F(AnimationFixture, PlacementsCoverEveryCellGroupedByTile) {
  MakeMosaic();
  form_->RotVarBar->SetPosition(12);
  form_->CycleEdit->SetValue(3);
  A::ReadAnimationSettings();
  EXPECT_EQ(VideoLayout::LayoutInfo.AnimRotation, 120);
  EXPECT_EQ(VideoLayout::LayoutInfo.AnimCycles, 6);
  EXPECT_EQ(A::AnimMosaicWidth, 64);
  EXPECT_EQ(A::AnimMosaicHeight, 48);
  ASSERT_EQ(A::PlacedTiles.size(), 17u);
  std::set<std::pair<int32_t, int32_t>> places;
  for (size_t j = 1; j < A::PlacedTiles.size(); ++j) {
    const A::TPlaced& p = A::PlacedTiles[j];
    if (j > 1) {
      EXPECT_LE(A::PlacedTiles[j - 1].Tile, p.Tile) << "entry " << j;
    }
    const int32_t cell = (p.X / 16) * 4 + p.Y / 12 + 1;
    EXPECT_EQ(LayoutCopy[size_t(cell)], p.Tile) << "entry " << j;
    EXPECT_EQ(p.Width, 16);
    EXPECT_EQ(p.Height, 12);
    places.insert({p.X, p.Y});
  }
  EXPECT_EQ(places.size(), 16u);
}

struct ShapeCase {
  const char* name;
  int32_t cellWidth, cellHeight;
  float shape;
};
class AnimationCellShape : public AnimationFixture, public ::testing::WithParamInterface<ShapeCase> {};

// The production render crops to a whole-number shape; narrow cells must not round to nothing.
TEST_P(AnimationCellShape, WholeNumberShapeNeverZero) {
  MakeMosaic(2, 2, GetParam().cellWidth, GetParam().cellHeight);
  A::ReadAnimationSettings();
  EXPECT_FLOAT_EQ(CellShape, GetParam().shape);
}
INSTANTIATE_TEST_SUITE_P(Cells, AnimationCellShape,
                         ::testing::Values(ShapeCase{"Square", 16, 16, 1.0f},
                                           ShapeCase{"HalfAgainAsWideRoundsToEven", 30, 12, 2.0f},
                                           ShapeCase{"SlightlyWide", 16, 12, 1.0f},
                                           ShapeCase{"NarrowKeepsItsShape", 5, 12, 5.0f / 12.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Frame counts ----

struct CountCase {
  const char* name;
  int32_t fps, seconds, inLen, outLen;
  bool leadIn, leadOut;
  int32_t nframe, leadInFrames, leadOutFrames;
};
class AnimationFrameCounts : public AnimationFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(AnimationFrameCounts, LeadInFlyInAndLeadOut) {
  const CountCase& c = GetParam();
  MakeMosaic();
  form_->FPSMovie->SetItemIndex(c.fps);
  form_->VidBar->SetPosition(c.seconds);
  form_->InLen->SetValue(c.inLen);
  form_->OutLen->SetValue(c.outLen);
  form_->CBLeadIn->SetChecked(c.leadIn);
  form_->CBLeadOut->SetChecked(c.leadOut);
  recorder_->FileAnswers.push_back(home_ / "fly.mp4");
  ASSERT_TRUE(A::InitAnimation()) << recorder_->LastText();
  EXPECT_TRUE(bgo);
  EXPECT_EQ(VO::nframe, c.nframe);
  EXPECT_EQ(VO::LeadInFrames, c.leadInFrames);
  EXPECT_EQ(VO::LeadOutFrames, c.leadOutFrames);
  EXPECT_EQ(VO::SaveVideoFile, home_ / "fly.mp4");
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, DeskPath);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}
INSTANTIATE_TEST_SUITE_P(
    Rates, AnimationFrameCounts,
    ::testing::Values(
        CountCase{.name = "Sixty5sWithOneSecondLeads", .fps = 4, .seconds = 5, .inLen = 1, .outLen = 1,
                  .leadIn = true, .leadOut = true, .nframe = 486, .leadInFrames = 78, .leadOutFrames = 108},
        CountCase{.name = "Thirty5sNoLeads", .fps = 3, .seconds = 5, .inLen = 1, .outLen = 1, .leadIn = false,
                  .leadOut = false, .nframe = 150, .leadInFrames = 0, .leadOutFrames = 0},
        // 29.97 x 3 = 89.91 -> 90; 0.3 x 29.97 = 8.991 -> 9; 0.8 x 29.97 = 23.976 -> 24.
        CountCase{.name = "NtscZeroLengthLeads", .fps = 2, .seconds = 3, .inLen = 0, .outLen = 0, .leadIn = true,
                  .leadOut = true, .nframe = 123, .leadInFrames = 9, .leadOutFrames = 24}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AnimationFixture, CancellingTheSaveDialogStartsNothing) {
  MakeMosaic();
  recorder_->FileAnswers.push_back("");
  bgo = false;
  EXPECT_FALSE(A::InitAnimation());
  EXPECT_FALSE(bgo);
  EXPECT_EQ(VO::nframe, 0);
  EXPECT_TRUE(recorder_->Messages.empty());
}

struct RangeCase {
  const char* name;
  int32_t bar, rangeX, rangeY;
};
class AnimationExplosion : public AnimationFixture, public ::testing::WithParamInterface<RangeCase> {};

// 64 x 48: at 29 up to five picture widths; at 5 a fifth (12.8 -> 13, 9.6 -> 10).
TEST_P(AnimationExplosion, RangeFromTheBar) {
  MakeMosaic();
  form_->VidExplBar->SetPosition(GetParam().bar);
  recorder_->FileAnswers.push_back(home_ / "fly.mp4");
  ASSERT_TRUE(A::InitAnimation());
  EXPECT_EQ(A::ExplosionRangeX, GetParam().rangeX);
  EXPECT_EQ(A::ExplosionRangeY, GetParam().rangeY);
}
INSTANTIATE_TEST_SUITE_P(Bars, AnimationExplosion,
                         ::testing::Values(RangeCase{"Widest", 29, 320, 240}, RangeCase{"Narrowest", 5, 13, 10}),
                         [](const auto& row) { return std::string(row.param.name); });

// "As original": the source's size rounded down to 16 is what the encoder's canvas gets; the frames
// fill it exactly although the mosaic is a few pixels off.
TEST_F(AnimationFixture, AsOriginalFramesFillTheEncoderCanvas) {
  MakeMosaic(5, 5, 20, 12);  // 100 x 60
  form_->RBAsOriginal->SetChecked(true);
  form_->vidw = 101;
  form_->vidh = 61;
  recorder_->FileAnswers.push_back(home_ / "fly.mp4");
  ASSERT_TRUE(A::InitAnimation());
  EXPECT_EQ(form_->vidw, 96);
  EXPECT_EQ(form_->vidh, 48);
  A::RenderAnimationFrame(1);
  EXPECT_EQ(VideoInput::FrameBitmap.Width(), 96);
  EXPECT_EQ(VideoInput::FrameBitmap.Height(), 48);
}

// ---- Start positions ----

TEST_F(AnimationFixture, StartPositionsByPath) {
  MakeMosaic();
  for (int32_t path : {A::apBigBang, A::apRain, A::apNone, A::apVibrate}) {
    PrepareRun(path);
    for (size_t i = 1; i < A::PlacedTiles.size(); ++i) {
      const A::TPlaced &P = A::PlacedTiles[i], &S = A::StartPlacements[i];
      EXPECT_EQ(S.Width, P.Width);
      EXPECT_EQ(S.Height, P.Height);
      switch (path) {
        case A::apBigBang:  // within a cell of the picture's centre (32, 24)
          EXPECT_LE(std::abs(S.X - 32), 16) << i;
          EXPECT_LE(std::abs(S.Y - 24), 12) << i;
          break;
        case A::apRain:  // above the picture, at most two cells across from its place
          EXPECT_LT(S.Y, 0) << i;
          EXPECT_LE(std::abs(S.X - P.X), 2 * 16) << i;
          break;
        case A::apNone:
          EXPECT_EQ(S.X, P.X);
          EXPECT_EQ(S.Y, P.Y);
          break;
        case A::apVibrate:  // a quarter cell beside the place, with a phase angle
          EXPECT_EQ(std::abs(S.X - P.X), 4) << i;
          EXPECT_EQ(std::abs(S.Y - P.Y), 3) << i;
          EXPECT_LT(S.Value, 360);
          break;
      }
    }
  }
}

// The draws come in a fixed order per tile, so one seed repeats the layout; Rand is below 255.
TEST_F(AnimationFixture, OneSeedRepeatsTheStartPositions) {
  MakeMosaic();
  RandSeed = 777;
  PrepareRun(A::apLinear);
  const std::vector<A::TPlaced> first = A::StartPlacements;
  RandSeed = 777;
  A::MakeStartPlacements();
  bool moved = false;
  for (size_t i = 1; i < first.size(); ++i) {
    EXPECT_EQ(first[i].X, A::StartPlacements[i].X);
    EXPECT_EQ(first[i].Y, A::StartPlacements[i].Y);
    EXPECT_EQ(first[i].Rand, A::StartPlacements[i].Rand);
    EXPECT_LE(std::abs(first[i].X - A::PlacedTiles[i].X), A::ExplosionRangeX);
    moved = moved || first[i].X != A::PlacedTiles[i].X;
  }
  EXPECT_TRUE(moved);
}

// ---- Paths and frames ----

// Path "None": tiles never move, every frame is the mosaic.
TEST_F(AnimationFixture, PathNoneGivesIdenticalFrames) {
  MakeMosaic();
  PrepareRun(A::apNone);
  TBitmap32 canvas;
  for (int32_t t : {0, 7, 100, 199, 200}) {
    A::DrawAnimationStep(canvas, mosaic_, t, 200);
    EXPECT_TRUE(SamePicture(canvas, mosaic_)) << "t = " << t;
  }
}

struct EndCase {
  const char* name;
  int32_t path;
};
class AnimationPathEnds : public AnimationFixture, public ::testing::WithParamInterface<EndCase> {};

// Implode without Cyclic: the last fly-in frame shows every tile unrotated at its final place, and
// earlier frames do not.
TEST_P(AnimationPathEnds, LastFrameIsTheMosaic) {
  MakeMosaic();
  form_->CBVidRot->SetChecked(true);
  PrepareRun(GetParam().path);
  TBitmap32 canvas;
  A::DrawAnimationStep(canvas, mosaic_, 100, 200);
  EXPECT_FALSE(SamePicture(canvas, mosaic_));
  A::DrawAnimationStep(canvas, mosaic_, 200, 200);
  EXPECT_TRUE(SamePicture(canvas, mosaic_));
}
INSTANTIATE_TEST_SUITE_P(Paths, AnimationPathEnds,
                         ::testing::Values(EndCase{"Linear", A::apLinear}, EndCase{"Spiral", A::apSpiral},
                                           EndCase{"Curve", A::apCurve}, EndCase{"BigBang", A::apBigBang}),
                         [](const auto& row) { return std::string(row.param.name); });

// The wave ends A = Round(max range / 10) below the place; rain and vibration within a few pixels.
TEST_F(AnimationFixture, WaveRainAndVibrationEndNearThePlace) {
  MakeMosaic();
  form_->VidExplBar->SetPosition(20);  // ranges 32 x 24: A = 3
  for (int32_t path : {A::apWave, A::apRain, A::apVibrate}) {
    PrepareRun(path);
    for (size_t i = 1; i < A::PlacedTiles.size(); ++i) {
      int32_t dx = 0, dy = 0;
      if (path == A::apWave) {
        A::WavePathOffset(int32_t(i), 200, 200, dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 3);
      } else if (path == A::apRain) {
        A::RainPathOffset(int32_t(i), 200, 200, dx, dy);
        EXPECT_LE(std::abs(dx) + std::abs(dy), 3) << i;
      } else {
        A::VibratePathOffset(int32_t(i), 200, 200, dx, dy);
        EXPECT_LE(std::abs(dx) + std::abs(dy), 1) << i;
      }
    }
  }
}

// Cyclic without Implode: out to the start position at half time and back at the end; with Implode
// the tile reaches its place at half time and goes back out the same way, never jumping.
TEST_F(AnimationFixture, CyclicLineGoesOutAndComesBack) {
  MakeMosaic();
  form_->CBCyclic->SetChecked(true);
  PrepareRun(A::apLinear, false);
  const int32_t i = 5;
  const int32_t sx = A::StartPlacements[i].X - A::PlacedTiles[i].X;
  const int32_t sy = A::StartPlacements[i].Y - A::PlacedTiles[i].Y;
  int32_t dx = 0, dy = 0;
  A::LinearPathOffset(i, 0, 200, dx, dy);
  EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 0));
  A::LinearPathOffset(i, 100, 200, dx, dy);
  EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(sx, sy));
  A::LinearPathOffset(i, 200, 200, dx, dy);
  EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 0));

  PrepareRun(A::apLinear, true);
  const int32_t ix = A::StartPlacements[i].X - A::PlacedTiles[i].X;
  A::LinearPathOffset(i, 0, 200, dx, dy);
  EXPECT_EQ(dx, ix);
  A::LinearPathOffset(i, 100, 200, dx, dy);
  EXPECT_EQ(dx, 0);
  A::LinearPathOffset(i, 101, 200, dx, dy);
  EXPECT_LE(std::abs(dx), std::abs(ix) / 50 + 1);
  A::LinearPathOffset(i, 200, 200, dx, dy);
  EXPECT_EQ(dx, ix);
}

// Pulsing all the way down (size variation 30, half-wave trough) leaves a one-pixel tile at the
// cell's corner: the cell shows the background, nothing breaks.
TEST_F(AnimationFixture, TileShrunkToNothingKeepsOnePixel) {
  MakeMosaic();
  form_->CBVidSize->SetChecked(true);
  form_->SizeVarBar->SetPosition(30);
  form_->CycleEdit->SetValue(1);
  PrepareRun(A::apNone);
  TBitmap32 canvas;
  A::DrawAnimationStep(canvas, mosaic_, 50, 200);  // sin(0.75 x 2 pi) = -1: size 0 %
  ASSERT_EQ(canvas.Width(), 64);
  EXPECT_EQ(canvas.Pixel(8, 6), clBlack32);
  EXPECT_NE(canvas.Pixel(0, 0), clBlack32);
}

// Quick view, linear implode with a lead-in: the last fly-in frame is the mosaic, here drawn at
// 64 x 48 and resampled to the 128 x 96 output.
TEST_F(AnimationFixture, LastFlyInFrameIsTheMosaicAtOutputSize) {
  MakeMosaic();
  form_->RBAsOriginal->SetChecked(false);
  form_->RBPreset->SetChecked(true);
  form_->vidw = 128;
  form_->vidh = 96;
  form_->PathBox->SetItemIndex(A::apLinear);
  form_->VidBar->SetPosition(3);
  form_->FPSMovie->SetItemIndex(0);
  form_->ResizeQCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / "fly.mp4");
  ASSERT_TRUE(A::InitAnimation());
  A::RenderAnimationFrame(1);
  const TBitmap32 start = VideoInput::FrameBitmap;
  A::RenderAnimationFrame(VO::nframe - VO::LeadOutFrames);
  const TBitmap32& last = VideoInput::FrameBitmap;
  ASSERT_EQ(last.Width(), 128);
  ASSERT_EQ(last.Height(), 96);
  const TBitmap32 expected = Bitmap32Ops::Resample(mosaic_, 128, 96, TResamplerKind::Draft);
  EXPECT_LE(MaxChannelDifference(last, expected), 2);
  EXPECT_GT(MaxChannelDifference(start, expected), 100);
}

// ---- The frames the encoder gets ----

// nframe 10, lead-in 3, lead-out 2: the encoder's callback has frames 1 and 3..8 rendered, the
// others repeat the picture, and the fly-in ends on the mosaic.
TEST_F(AnimationFixture, HoldFramesRepeatTheLastPicture) {
  MakeMosaic();
  PrepareRun(A::apLinear);
  A::AnimationCanvas.SetSize(xpix, ypix);
  A::AnimationBackground = mosaic_;
  VO::nframe = 10;
  VO::LeadInFrames = 3;
  VO::LeadOutFrames = 2;
  form_->AnimationMode = true;
  bgo = true;
  std::vector<int32_t> rendered;
  TBitmap32 canvas(xpix, ypix);
  VO::FrameCounter = 0;
  for (int32_t n = 1; n <= 10; ++n) {
    const int32_t before = LogCount("real ");
    ASSERT_EQ(VO::FIAReadFrameCanvas(nullptr, canvas, Video::TFrameInfo{}), 0);
    if (LogCount("real ") > before) rendered.push_back(n);
    EXPECT_TRUE(SamePicture(canvas, VideoInput::FrameBitmap)) << n;
  }
  EXPECT_EQ(VO::FIAReadFrameCanvas(nullptr, canvas, Video::TFrameInfo{}), -1);
  EXPECT_EQ(rendered, (std::vector<int32_t>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(SamePicture(canvas, mosaic_));
}

// 60 fps, 5 s, one-second lead-in and lead-out: 486 frames in the file.
TEST_F(AnimationFixture, EncodedAnimationHasEveryFrame) {
  MakeMosaic();
  VO::CreateComponents();
  VO::FFFIA->OnReadFrameCanvas = VO::FIAReadFrameCanvas;
  form_->CodecCombo->SetItemIndex(1);
  form_->FPSMovie->SetItemIndex(4);
  form_->VidBar->SetPosition(5);
  form_->InLen->SetValue(1);
  form_->OutLen->SetValue(1);
  form_->CBLeadIn->SetChecked(true);
  form_->CBLeadOut->SetChecked(true);
  recorder_->FileAnswers.push_back(home_ / "fly.mp4");
  ASSERT_TRUE(A::StartAnimationEncoding());
  EXPECT_TRUE(form_->AnimationMode);
  QElapsedTimer timer;
  timer.start();
  while (form_->StatusBar->PanelText(1) != "Video completed" && timer.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed") << recorder_->LastText();
  VO::FreeComponents();
  auto facts = VideoFixtures::Probe(home_ / "fly.avi");
  EXPECT_EQ(facts["nb_read_frames"], "486");
  EXPECT_EQ(facts["width"], "64");
  EXPECT_EQ(facts["height"], "48");
}

// A finished run, test run or encoded, keeps none of the pictures it drew from (background, canvas,
// the tiles cut from it): what stays is at most the last frame shown and the frame buffer.
struct FinishedRunCase {
  const char* name;
  bool encoded;
};
class AnimationFinishedRun : public AnimationFixture, public ::testing::WithParamInterface<FinishedRunCase> {};

TEST_P(AnimationFinishedRun, HoldsNoneOfItsPictures) {
  MakeMosaic(16, 12, 40, 30);
  form_->VidBar->SetPosition(2);
  form_->PathBox->SetItemIndex(A::apLinear);
  form_->CodecCombo->SetItemIndex(1);
  form_->FPSMovie->SetItemIndex(0);
  VO::CreateComponents();
  VO::FFFIA->OnReadFrameCanvas = VO::FIAReadFrameCanvas;
  const size_t frame = size_t(xpix) * size_t(ypix) * sizeof(TColor32);
  const size_t before = PixelBytesInUse();
  if (GetParam().encoded) {
    recorder_->FileAnswers.push_back(home_ / "fly.avi");
    ASSERT_TRUE(A::StartAnimationEncoding());
    QElapsedTimer timer;
    timer.start();
    while (form_->StatusBar->PanelText(1) != "Video completed" && timer.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed") << recorder_->LastText();
  } else {
    A::RenderTestAnimation();
    ASSERT_GT(form_->TestView->Count(), 0);
  }
  EXPECT_TRUE(A::AnimationBackground.Empty());
  EXPECT_TRUE(A::AnimationCanvas.Empty());
  EXPECT_LE(PixelBytesInUse(), before + 2 * frame);
}
INSTANTIATE_TEST_SUITE_P(Runs, AnimationFinishedRun,
                         ::testing::Values(FinishedRunCase{"TestRun", false}, FinishedRunCase{"Encoded", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Drawing helpers ----

// A tile's scaled picture is kept from frame to frame and shared by the next tile of the same number
// whose cell holds the same pixels; a background changed in place, even in one pixel of one cell,
// gives the frame that background draws from scratch.
TEST_F(AnimationFixture, KeptTilePicturesFollowTheBackground) {
  MakeMosaic();
  TBitmap32 background = mosaic_;  // cells of one tile number alike: their pictures are shared
  for (int32_t c = 1; c <= 16; ++c) {
    const TCellPosition& p = CellPositions[size_t(c)];
    background.FillRect(Rect(p.X, p.Y, p.X + 16, p.Y + 12), CellColour(LayoutCopy[size_t(c)]));
    background.SetPixel(p.X + 5, p.Y + 4, clWhite32);
  }
  // Cell 6 holds tile 3 as cell 1 does: one pixel more tells it apart.
  TBitmap32 changed = background;
  const TCellPosition& sixth = CellPositions[6];
  changed.SetPixel(sixth.X + 9, sixth.Y + 6, Color32(250, 10, 10));
  form_->CBVidSize->SetChecked(true);
  form_->SizeVarBar->SetPosition(20);
  form_->CBVidRot->SetChecked(true);
  PrepareRun(A::apNone);
  form_->ResampleQuality = 2;
  TBitmap32 fresh, canvas;
  A::DrawAnimationStep(fresh, changed, 70, 200);
  A::DrawAnimationStep(canvas, background, 70, 200);
  EXPECT_FALSE(SamePicture(canvas, fresh));
  background.SetPixel(sixth.X + 9, sixth.Y + 6, Color32(250, 10, 10));  // in place: now equal to changed
  A::DrawAnimationStep(canvas, background, 70, 200);
  EXPECT_TRUE(SamePicture(canvas, fresh));
}

// A run's frames are each the frame drawn from its background as it then is: while the blend toward
// the original writes it, while nothing does (the kept pictures hold without comparing it), when the
// blend starts writing again, and in a second run from a new background in the same memory.
TEST_F(AnimationFixture, RunFramesFollowWritesToTheBackground) {
  MakeMosaic();
  form_->CBVidSize->SetChecked(true);
  form_->SizeVarBar->SetPosition(20);
  form_->CBVidRot->SetChecked(true);
  form_->BlurBar->SetPosition(0);
  form_->BlendBar->SetPosition(40);
  PrepareRun(A::apSpiral);
  form_->ResampleQuality = 2;
  VideoLayout::LayoutInfo.AnimLeadIn = false;
  VideoLayout::LayoutInfo.AnimProduction = false;
  VO::nframe = 12;
  VO::LeadInFrames = VO::LeadOutFrames = 0;
  const int32_t R = A::FlyInFrames();
  const auto blendsAt = [](int32_t n) { return n <= 3 || n >= 8; };
  TBitmap32 second = mosaic_;
  second.SetPixel(CellPositions[6].X + 9, CellPositions[6].Y + 6, Color32(250, 10, 10));
  for (const TBitmap32* start : {&mosaic_, &second}) {
    A::AnimationCanvas.SetSize(xpix, ypix);
    A::AnimationBackground = *start;
    A::AnimationBackground.ResetAlpha(255);
    std::vector<TBitmap32> frames;
    for (int32_t n = 1; n <= VO::nframe; ++n) {
      VideoLayout::LayoutInfo.Blend = blendsAt(n);
      A::RenderAnimationFrame(n);
      frames.push_back(VideoInput::FrameBitmap);
    }
    // The same frames drawn each from a copy of the background, compared in full.
    A::AnimationBackground = *start;
    A::AnimationBackground.ResetAlpha(255);
    for (int32_t n = 1; n <= VO::nframe; ++n) {
      if (blendsAt(n)) A::BlendBackgroundToOriginal(n, R);
      const TBitmap32 copy = A::AnimationBackground;
      TBitmap32 expected;
      A::DrawAnimationStep(expected, copy, 20 * n, 20 * R);
      expected.ResetAlpha(255);
      EXPECT_TRUE(SamePicture(frames[size_t(n - 1)], expected)) << (start == &second) << " frame " << n;
    }
  }
  VideoLayout::LayoutInfo.Blend = false;
}

// Straight tiles crowding at a big bang's start, drawn as each cell's picture pasted over the frame one
// after the other; also when the picture has a see-through pixel (nothing of it hides anything).
TEST_F(AnimationFixture, CrowdedTilesAsPastedOneAfterTheOther) {
  MakeMosaic(6, 5, 12, 10);
  PrepareRun(A::apBigBang);
  form_->BackColour = Color32(20, 30, 40);
  for (const bool seeThrough : {false, true}) {
    TBitmap32 background = mosaic_;
    background.ResetAlpha(255);
    if (seeThrough) background.SetPixel(13, 11, Color32(200, 0, 0, 100));
    for (const int32_t t : {0, 60, 140}) {
      TBitmap32 canvas;
      A::DrawAnimationStep(canvas, background, t, 200);
      TBitmap32 expected(xpix, ypix, form_->BackColour);
      for (int32_t i = 1; i < int32_t(A::PlacedTiles.size()); ++i) {
        const A::TPlaced& P = A::PlacedTiles[size_t(i)];
        TBitmap32 cell(P.Width, P.Height);
        background.DrawTo(cell, 0, 0, Rect(P.X, P.Y, P.X + P.Width, P.Y + P.Height));
        int32_t dx = 0, dy = 0;
        A::LinearPathOffset(i, t, 200, dx, dy);
        A::PasteTileAlpha(expected, cell, Rect(P.X + dx, P.Y + dy, P.X + dx + P.Width, P.Y + dy + P.Height));
      }
      ASSERT_EQ(canvas.Width(), xpix);
      for (int32_t y = 0; y < ypix; ++y)
        for (int32_t x = 0; x < xpix; ++x)
          ASSERT_EQ(canvas.Pixel(x, y), expected.Pixel(x, y)) << seeThrough << " t " << t << ": " << x << "," << y;
    }
  }
}

// Turned, pulsing tiles over each other: the vector code draws the plain code's frames.
TEST_F(AnimationFixture, VectorPassesDrawThePlainFrames) {
  MakeMosaic(6, 5, 24, 20);
  form_->CBVidSize->SetChecked(true);
  form_->CBVidRot->SetChecked(true);
  form_->RotVarBar->SetPosition(40);
  PrepareRun(A::apBigBang);
  form_->ResampleQuality = 3;
  ScopeExit restore([] { Bitmap32Ops::VectorPasses = true; });
  for (const int32_t t : {0, 45, 130, 199}) {
    TBitmap32 plain, vector;
    Bitmap32Ops::VectorPasses = false;
    A::DrawAnimationStepFine(plain, mosaic_, t, 200);
    Bitmap32Ops::VectorPasses = true;
    A::DrawAnimationStepFine(vector, mosaic_, t, 200);
    ASSERT_EQ(plain.Width(), xpix);
    for (int32_t y = 0; y < plain.Height(); ++y)
      for (int32_t x = 0; x < plain.Width(); ++x) ASSERT_EQ(vector.Pixel(x, y), plain.Pixel(x, y)) << t << ": " << x << "," << y;
  }
}

TEST_F(AnimationFixture, PasteTileAlphaBlendsInsideTheCanvasOnly) {
  MakeMosaic();
  TBitmap32 canvas(8, 8, Color32(0, 0, 0));
  TBitmap32 tile(4, 4, Color32(200, 100, 0, 255));
  tile.SetPixel(1, 1, 0x00FFFFFFu);                     // transparent: left alone
  tile.SetPixel(2, 2, Color32(200, 100, 0, 128));       // half: blended
  A::PasteTileAlpha(canvas, tile, Rect(6, 6, 10, 10));  // reaches past the corner
  EXPECT_EQ(canvas.Pixel(6, 6), Color32(200, 100, 0));
  EXPECT_EQ(canvas.Pixel(7, 7), Color32(0, 0, 0));
  EXPECT_EQ(canvas.Pixel(5, 5), Color32(0, 0, 0));
  A::PasteTileAlpha(canvas, tile, Rect(0, 0, 4, 4));
  EXPECT_EQ(canvas.Pixel(2, 2), Color32(100, 50, 0));  // 200 x 128 / 255 = 100.4
  EXPECT_EQ(canvas.Pixel(3, 3), Color32(200, 100, 0));
}

struct TurnCase {
  const char* name;
  int32_t w, h;
  float angle;
  int32_t side;
};
class AnimationRotateTile : public AnimationFixture, public ::testing::WithParamInterface<TurnCase> {};

// The turned tile sits on a square that holds it; outside the tile all is transparent.
TEST_P(AnimationRotateTile, OnATransparentSquare) {
  const TurnCase& c = GetParam();
  MakeMosaic();
  TBitmap32 tile(c.w, c.h, Color32(10, 200, 30));
  A::RotateTile(tile, c.angle);
  ASSERT_EQ(tile.Width(), c.side);
  ASSERT_EQ(tile.Height(), c.side);
  EXPECT_EQ(tile.Pixel(c.side / 2, c.side / 2) & 0xFFFFFF, Color32(10, 200, 30) & 0xFFFFFF);
  EXPECT_GE(tile.Pixel(c.side / 2, c.side / 2) >> 24, 250u);
  EXPECT_EQ(tile.Pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(tile.Pixel(c.side - 1, c.side - 1) >> 24, 0u);
}
INSTANTIATE_TEST_SUITE_P(Angles, AnimationRotateTile,
                         ::testing::Values(TurnCase{"QuarterTurnOfAWideTile", 20, 10, 90.0f, 20},
                                           // 20 x 0.7071 x 2 = 28.28
                                           TurnCase{"EighthTurnOfASquare", 20, 20, 45.0f, 28},
                                           // 16 cos 30 + 12 sin 30 = 19.86; 16 sin 30 + 12 cos 30 = 18.39
                                           TurnCase{"ThirtyBackwards", 16, 12, -30.0f, 20}),
                         [](const auto& row) { return std::string(row.param.name); });

// Half a turn puts the right half on the left.
TEST_F(AnimationFixture, HalfTurnSwapsTheHalves) {
  MakeMosaic();
  TBitmap32 tile(20, 10, Color32(255, 0, 0));
  tile.FillRect(Rect(10, 0, 20, 10), Color32(0, 0, 255));
  A::RotateTile(tile, 180.0f);
  ASSERT_EQ(tile.Width(), 20);
  EXPECT_EQ(tile.Pixel(4, 10), Color32(0, 0, 255));
  EXPECT_EQ(tile.Pixel(15, 10), Color32(255, 0, 0));
  EXPECT_EQ(tile.Pixel(10, 2) >> 24, 0u);  // above the turned tile
}

// Frame 9 of 10 with the bar at 50: weight Round(0.45 x 2.55 x (50 x 8 / 9 + 50)) = Round(108.4) = 108
// of 255; before the first frame it is 0.
TEST_F(AnimationFixture, BlendTowardTheOriginal) {
  MakeMosaic();
  form_->BlurBar->SetPosition(0);
  form_->BlendBar->SetPosition(50);
  A::AnimationBackground = TestSupport::Uniform(64, 48, Color32(0, 0, 0));
  A::BlendBackgroundToOriginal(0, 10);
  EXPECT_EQ(A::AnimationBackground.Pixel(5, 5), Color32(0, 0, 0));
  A::BlendBackgroundToOriginal(9, 10);
  EXPECT_EQ(A::AnimationBackground.Pixel(5, 5), Color32(108, 108, 108));
  // Frame 5: Round(0.25 x 2.55 x (50 x 4 / 9 + 50)) = Round(46.04) = 46, blended on top of what the
  // earlier frame left: 108 + 147 x 46 / 255 = 134.5 (rounded in the blend to 135).
  A::BlendBackgroundToOriginal(5, 10);
  EXPECT_EQ(A::AnimationBackground.Pixel(5, 5), Color32(135, 135, 135));
}

// The production background: every tile picture at twice the cell, mirrored where the cell says,
// a tile that cannot be loaded leaves its cell in the background colour.
TEST_F(AnimationFixture, ProductionBackgroundAtTwiceTheSize) {
  MakeMosaic(2, 2, 8, 8);
  TBitmap32 halves(16, 16, Color32(255, 0, 0));
  halves.FillRect(Rect(8, 0, 16, 16), Color32(0, 0, 255));
  Pictures::SavePicture(halves, home_ / "t1.png", TPictureFormat::Png);
  TestSupport::WriteUniformPng(home_ / "t2.png", 16, 16, Color32(0, 255, 0));
  LibraryIO::TileFiles = {"", home_ / "t1.png", home_ / "t2.png", home_ / "missing.png"};
  LibraryIO::TileCount = 3;
  LayoutCopy = {0, 1, 2, 1, 3};  // cells 1..4 column by column
  VideoEngine::CellFlipped = {0, 0, 0, 1, 0};
  form_->BackShape->SetBrushColor(0x808080);
  form_->BackColour = Color32(128, 128, 128);
  form_->ResizeQCombo->SetItemIndex(0);
  A::ReadAnimationSettings();
  TBitmap32 big;
  A::RenderMosaic2x(big);
  ASSERT_EQ(big.Width(), 32);
  ASSERT_EQ(big.Height(), 32);
  EXPECT_EQ(big.Pixel(2, 8) & 0xFFFFFF, 0xFF0000u);    // cell 1 (0, 0): red left half
  EXPECT_EQ(big.Pixel(13, 8) & 0xFFFFFF, 0x0000FFu);   // blue right half
  EXPECT_EQ(big.Pixel(8, 24) & 0xFFFFFF, 0x00FF00u);   // cell 2 (0, 8): green
  EXPECT_EQ(big.Pixel(18, 8) & 0xFFFFFF, 0x0000FFu);   // cell 3 (8, 0) mirrored: blue left
  EXPECT_EQ(big.Pixel(29, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(big.Pixel(24, 24) & 0xFFFFFF, 0x808080u);  // cell 4: no picture

  // With the run's blend at 100 the background is the source, at this size too.
  WorkBitmap = TestSupport::Uniform(16, 16, Color32(255, 255, 255));
  VideoLayout::LayoutInfo.Blend = true;
  VideoLayout::LayoutInfo.Blur = 0;
  BlendPct = 100;
  A::RenderMosaic2x(big);
  EXPECT_EQ(big.Pixel(2, 8) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(big.Pixel(29, 8) & 0xFFFFFF, 0xFFFFFFu);
}

// ---- The test run ----

TEST_F(AnimationFixture, TestRunWritesItsFramesInAFolderOfItsOwn) {
  MakeMosaic();
  form_->VidBar->SetPosition(5);
  form_->PathBox->SetItemIndex(A::apLinear);
  A::TestPanelWidth = 600;
  A::TestPanelHeight = 400;
  TestSupport::WriteRaw(home_ / "other_program.txt", "kept");
  // The program's own folder as an earlier run left it: no one else may enter it.
  const std::string own = home_ / ("vantrell-video-" + std::to_string(geteuid()));
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  const std::string folder = own + "/frames";
  ForceDirectories(folder);
  TestSupport::WriteRaw(folder + "/w_frame_0099.jpg", "stale");
  A::RenderTestAnimation();
  std::vector<std::string> expected;
  for (int i = 0; i <= 20; ++i) expected.push_back(Format("w_frame_%4.4d.jpg", i));
  EXPECT_EQ(TestSupport::FolderEntries(folder), expected);
  EXPECT_TRUE(FileExists(home_ / "other_program.txt"));
  EXPECT_EQ(form_->TestView->Count(), 21);
  EXPECT_EQ(form_->TestBar->Max(), 20);
  EXPECT_EQ(form_->VideoBar->Max(), 20);
  EXPECT_EQ(form_->TestView->ItemIndex(), 0);
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabPlayer);
  // The last picture is the finished mosaic (JPEG, so nearly: compared in the middle of each cell).
  TBitmap32 last;
  ASSERT_TRUE(Pictures::LoadPicture(folder + "/w_frame_0020.jpg", last));
  for (int32_t x = 8; x < 64; x += 16)
    for (int32_t y = 6; y < 48; y += 12)
      for (int shift : {0, 8, 16})
        EXPECT_LE(std::abs(int32_t((last.Pixel(x, y) >> shift) & 255) - int32_t((mosaic_.Pixel(x, y) >> shift) & 255)),
                  12)
            << x << "," << y;
  A::TestPanelWidth = A::TestPanelHeight = 0;
}

TEST_F(AnimationFixture, TestRunStopsWhenCancelled) {
  MakeMosaic();
  form_->VidBar->SetPosition(5);
  int32_t pictures = 0;
  form_->VideoPlayer->Sync = [&] {
    if (++pictures == 3) bgo = false;  // the progress window's Cancel
  };
  A::RenderTestAnimation();
  const std::string folder = home_ / ("vantrell-video-" + std::to_string(geteuid()) + "/frames");
  EXPECT_EQ(TestSupport::FolderEntries(folder).size(), 3u);
  form_->VideoPlayer->Sync = nullptr;
}

struct FitCase {
  const char* name;
  int32_t w, h, panelW, panelH;
  int32_t left, top, width, height;
};
class AnimationFitTestView : public AnimationFixture, public ::testing::WithParamInterface<FitCase> {};

TEST_P(AnimationFitTestView, CentredTenAboveTheMiddle) {
  const FitCase& c = GetParam();
  const A::TTestViewPlace p = A::FitTestView(c.w, c.h, c.panelW, c.panelH);
  EXPECT_EQ(p.Left, c.left);
  EXPECT_EQ(p.Top, c.top);
  EXPECT_EQ(p.Width, c.width);
  EXPECT_EQ(p.Height, c.height);
  EXPECT_EQ(p.BarTop, c.top + c.height);
  EXPECT_EQ(form_->TestView->ThumbWidth, c.width);
}
INSTANTIATE_TEST_SUITE_P(
    Panels, AnimationFitTestView,
    ::testing::Values(
        // 580 x 340 panel room; 16:9 is wider than the panel: height 360 / 640 x 580 = 326.25.
        FitCase{.name = "WideInWide", .w = 640, .h = 360, .panelW = 600, .panelH = 400, .left = 10, .top = 27,
                .width = 580, .height = 326},
        // A square leaves 140 at the side; narrower than the panel: width = 340.
        FitCase{.name = "Square", .w = 100, .h = 100, .panelW = 600, .panelH = 400, .left = 130, .top = 20,
                .width = 340, .height = 340},
        // 3:4 upright: width 3 / 4 x 340 = 255.
        FitCase{.name = "Upright", .w = 300, .h = 400, .panelW = 600, .panelH = 400, .left = 172, .top = 20,
                .width = 255, .height = 340}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Texts of the animation page ----

struct EstimateCase {
  const char* name;
  int32_t vidw, vidh, fps, seconds;
  bool leadIn, leadOut;
  const char* text;
};
class AnimationSizeEstimate : public AnimationFixture, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(AnimationSizeEstimate, MegabytesOfTheRawFrames) {
  const EstimateCase& c = GetParam();
  form_->vidw = c.vidw;
  form_->vidh = c.vidh;
  form_->FPSMovie->SetItemIndex(c.fps);
  form_->VidBar->SetPosition(c.seconds);
  form_->InLen->SetValue(1);
  form_->OutLen->SetValue(1);
  form_->CBLeadIn->SetChecked(c.leadIn);
  form_->CBLeadOut->SetChecked(c.leadOut);
  A::ShowEstimatedVideoSize();
  EXPECT_EQ(form_->VidSizLbl->Caption(), c.text);
}
INSTANTIATE_TEST_SUITE_P(
    Sizes, AnimationSizeEstimate,
    ::testing::Values(
        // 1.875 x 1.0546875 x 3 x 150 = 889.9 -> 890; 890 / 75 = 11.9.
        EstimateCase{"FullHd30fps5s", 1920, 1080, 3, 5, false, false, "Estimated size: 12 - 890 MB"},
        // x (300 + 78 + 108) = 2883.25 -> 2883; / 75 = 38.4.
        EstimateCase{"FullHd60fpsWithLeads", 1920, 1080, 4, 5, true, true, "Estimated size: 38 - 2883 MB"},
        // 0.625 x 0.3515625 x 3 x 72 = 47.46 -> 47; / 75 = 0.63, two places wide.
        EstimateCase{"Small24fps3s", 640, 360, 0, 3, false, false, "Estimated size:  1 - 47 MB"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CropCase {
  const char* name;
  int32_t pictureW, pictureH, vidw, vidh;
  bool asOriginal;
  TRect selection;
};
class AnimationCropSelection : public AnimationFixture, public ::testing::WithParamInterface<CropCase> {};

TEST_P(AnimationCropSelection, LargestCentredRectangleOfTheOutputAspect) {
  const CropCase& c = GetParam();
  form_->FormActivated = true;
  form_->PreViewer->Picture = TBitmap32(c.pictureW, c.pictureH);
  form_->PreViewer->SetSelection(TRect{1, 1, 5, 5});
  form_->vidw = c.vidw;
  form_->vidh = c.vidh;
  form_->RBAsOriginal->SetChecked(c.asOriginal);
  if (!c.asOriginal) form_->RBPreset->SetChecked(true);
  A::ShowVideoCropSelection();
  const TRect s = form_->PreViewer->Selection;
  EXPECT_EQ(std::vector<int32_t>({s.Left, s.Top, s.Right, s.Bottom}),
            std::vector<int32_t>({c.selection.Left, c.selection.Top, c.selection.Right, c.selection.Bottom}));
}
INSTANTIATE_TEST_SUITE_P(
    Pictures, AnimationCropSelection,
    ::testing::Values(
        // 16:9 on 4:3: full width, top (300 - 225) / 2 = 37.5 -> 38, bottom 262.5 -> 262 (halves to even).
        CropCase{.name = "WideOutputOnAnOlderPicture", .pictureW = 400, .pictureH = 300, .vidw = 1920,
                 .vidh = 1080, .asOriginal = true, .selection = TRect{0, 38, 400, 262}},
        // 4:3 on 8:3: full height, left (800 - 400) / 2 = 200.
        CropCase{.name = "OlderOutputOnAPanorama", .pictureW = 800, .pictureH = 300, .vidw = 640, .vidh = 480,
                 .asOriginal = true, .selection = TRect{200, 0, 600, 300}},
        CropCase{.name = "PresetSizeRemovesTheSelection", .pictureW = 400, .pictureH = 300, .vidw = 1920,
                 .vidh = 1080, .asOriginal = false, .selection = TRect{}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AnimationFixture, CropSelectionWaitsForTheFirstActivation) {
  form_->PreViewer->Picture = TBitmap32(400, 300);
  form_->vidw = 1920;
  form_->vidh = 1080;
  A::ShowVideoCropSelection();
  EXPECT_FALSE(form_->PreViewer->HasSelection());
}

struct MediaTimeCase {
  const char* name;
  int64_t position;
  const char* text;
};
class AnimationMediaTime : public ::testing::TestWithParam<MediaTimeCase> {};

TEST_P(AnimationMediaTime, MinutesSecondsHundredths) {
  EXPECT_EQ(A::FormatMediaTime(GetParam().position), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Times, AnimationMediaTime,
                         ::testing::Values(MediaTimeCase{"Zero", 0, "00.00,00"},
                                           MediaTimeCase{"TwoMinutes", 1234500000, "02.03,45"},
                                           // past 2^31 units (214.7 s)
                                           MediaTimeCase{"FiveMinutes", 3000000000LL, "05.00,00"},
                                           MediaTimeCase{"LastHundredthOfAnHour", 35999900000LL, "59.59,99"},
                                           MediaTimeCase{"AnHour", 36000000000LL, "60.00,00"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
