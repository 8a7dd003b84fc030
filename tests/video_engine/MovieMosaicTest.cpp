// The movie mosaic: the change test per cell, the analysis of a movie into tiles per frame, the
// camera window and the frames it renders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <string>

#include "engines/Engine.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace MM = MovieMosaic;
namespace VI = VideoInput;
namespace VO = VideoOutput;

namespace {

// ---- Numbers ----

struct DistanceCase {
  const char* name;
  float a, b, distance;
};
class CircularDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(CircularDistanceTest, IsTheShorterWayRoundTheCircle) {
  const DistanceCase c = GetParam();
  EXPECT_NEAR(MM::CircularDistance(c.a, c.b), c.distance, 1e-6f);
  EXPECT_NEAR(MM::CircularDistance(c.b, c.a), c.distance, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CircularDistanceTest,
                         ::testing::Values(DistanceCase{"HueAcrossZero", 0.98f, 0.02f, 0.04f},
                                           DistanceCase{"LightnessAcrossTheEnds", 0.01f, 0.99f, 0.02f},
                                           DistanceCase{"Inside", 0.3f, 0.5f, 0.2f},
                                           DistanceCase{"HalfWayIsTheFarthest", 0.0f, 0.5f, 0.5f},
                                           DistanceCase{"Same", 0.7f, 0.7f, 0.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MovieMosaicNumbers, ThresholdFromTheSensitivity) {
  EXPECT_NEAR(MM::ChangeThreshold(30), 0.095f, 1e-6f);
  EXPECT_NEAR(MM::ChangeThreshold(0), 0.245f, 1e-6f);
  EXPECT_LT(MM::ChangeThreshold(50), 0.0f);  // every cell changes
}

TEST(MovieMosaicNumbers, CounterToTimeTextInMicroseconds) {
  EXPECT_EQ(MM::CounterToTimeText(83456789), "01:23,456");
  EXPECT_EQ(MM::CounterToTimeText(999), "00:00,000");
}

// ---- Fixture: a video window, a flat-colour library and the progress window ----

class MovieMosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->LogEnabled = true;
    form_->FormActivated = true;
    form_->vidw = 64;
    form_->vidh = 48;
    form_->AmountBar->SetPosition(4);  // 4 x 3 cells of 16 x 16
    form_->ShapeBar->SetPosition(100);
    form_->DistBar->SetPosition(1);    // two candidates per cell
    form_->MethodCombo->SetItemIndex(0);
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    form6_ = std::make_unique<TForm6>(true);
    Form6 = form6_.get();
    saved_ = {TmpPath, DeskPath, WorkBitmap, bgo, RandSeed};
    CameraPath::ResetState();
    VI::ResetState();
    VO::ResetState();
    MM::ResetState();
    VideoLayout::ResetState();
    // Tiles 1, 2 red; 3, 4 blue; 5, 6 green.
    EngineTest::MakeFlatLibrary({{200, 40, 40}, {190, 50, 50}, {40, 40, 200}, {50, 50, 190}, {40, 200, 40},
                                 {50, 190, 50}});
    RandSeed = 12345;
    bgo = true;
  }
  void TearDown() override {
    if (VI::FFDecoder) VI::FreeComponents();
    if (VO::FFEncoder) VO::FreeComponents();
    VI::ResetState();
    VO::ResetState();
    MM::ResetState();
    Form6 = nullptr;
    TmpPath = saved_.tmp;
    DeskPath = saved_.desk;
    WorkBitmap = saved_.work;
    bgo = saved_.bgo;
    RandSeed = saved_.seed;
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }
  // The grid and the run's settings as InitiateDecoding takes them.
  void Geometry(int32_t sensitivity) {
    form_->SensBar->SetPosition(sensitivity);
    VideoEngine::SetMosaicGeometry();
    VideoLayout::StoreMosaicLayoutInfo(xpix, ypix, ColorizePct, BlendPct);
    MM::wid0 = CellWidth;
    MM::hgt0 = CellHeight;
  }
  static void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Opens the movie in the player and the decoder as the open command does.
  void Open(const std::string& file) {
    VI::CreateComponents();
    recorder_->FileAnswers.push_back(file);
    VI::OpenMovie(nullptr);
    Pump(150);
  }

  std::unique_ptr<TVideoFormBase> form_;
  std::unique_ptr<TForm6> form6_;
  std::shared_ptr<TDialogRecorder> recorder_;
  struct Saved {
    std::string tmp, desk;
    TBitmap32 work;
    bool bgo;
    uint32_t seed;
  } saved_;
};

// ---- The change test per cell ----

struct ChangeCase {
  const char* name;
  TColor32 before, after;
  int32_t sensitivity;
  bool changed;
};
class DetectChangedCellsTest : public MovieMosaicTest, public ::testing::WithParamInterface<ChangeCase> {};

// Every cell of a uniform picture in frame 1, then the same cells in another colour in frame 2.
TEST_P(DetectChangedCellsTest, ComparesWithTheColourOfTheLastChange) {
  const ChangeCase c = GetParam();
  Geometry(c.sensitivity);
  WorkBitmap = TBitmap32(64, 48, c.before);
  MM::DetectChangedCells(1);
  for (int32_t n = 1; n <= 12; ++n) ASSERT_EQ(MM::CellUnchanged[size_t(n)], 0) << "the first frame matches every cell";
  WorkBitmap = TBitmap32(64, 48, c.after);
  MM::DetectChangedCells(2);
  for (int32_t n = 1; n <= 12; ++n) EXPECT_EQ(MM::CellUnchanged[size_t(n)], c.changed ? 0 : 1) << "cell " << n;
}

// Hues 0.98 and 0.02 at full saturation and half lightness: (255, 0, 31) and (255, 31, 0).
// (3, 3, 3) and (252, 252, 252): gray, lightness 0.012 and 0.988, 0.024 apart round the circle.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectChangedCellsTest,
    ::testing::Values(ChangeCase{"SameColourKeeps", Color32(90, 120, 30), Color32(90, 120, 30), 30, false},
                      ChangeCase{"HueAcrossZeroIsClose", Color32(255, 0, 31), Color32(255, 31, 0), 30, false},
                      ChangeCase{"HueAcrossZeroAtHighSensitivity", Color32(255, 0, 31), Color32(255, 31, 0), 45,
                                 true},
                      ChangeCase{"BlackToWhiteWrapsRound", Color32(3, 3, 3), Color32(252, 252, 252), 30, false},
                      ChangeCase{"RedToGreen", Color32(200, 40, 40), Color32(40, 200, 40), 30, true},
                      ChangeCase{"MaximumSensitivityChangesEveryCell", Color32(90, 120, 30), Color32(90, 120, 30),
                                 50, true},
                      // Lightness 0.5 -> 0.25 of a gray: 0.25 apart, just past the threshold of 0.
                      ChangeCase{"ZeroSensitivityPastTheThreshold", Color32(128, 128, 128), Color32(64, 64, 64), 0,
                                 true},
                      // Lightness 0.5 -> 0.3: 0.2 apart, within 0.245.
                      ChangeCase{"ZeroSensitivityWithin", Color32(128, 128, 128), Color32(77, 77, 77), 0, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A slow drift is measured from the colour of the last change, so it adds up until it counts.
TEST_F(MovieMosaicTest, ASlowDriftAddsUpUntilTheCellChanges) {
  Geometry(30);  // threshold 0.095 on lightness
  const int levels[] = {128, 140, 152, 164};  // lightness 0.502, 0.549, 0.596, 0.643
  const int expected[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    WorkBitmap = TBitmap32(64, 48, Color32(uint8_t(levels[i]), uint8_t(levels[i]), uint8_t(levels[i])));
    MM::DetectChangedCells(i + 1);
    EXPECT_EQ(MM::CellUnchanged[1], expected[i]) << "frame " << i + 1;
  }
}

// ---- The analysis of a movie ----

// 64 x 48, 15 frames: the left half stays red; the right half is blue and turns green from movie
// frame 6 on.
bool MakeHalfStaticMovieFile(const std::string& path) {
  bool ok = false;
  VideoFixtures::RunTool(
      "ffmpeg",
      {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=0.6", "-vf",
       "format=rgb24,geq=r='if(lt(X,32),200,40)':g='if(lt(X,32),40,if(lt(N,6),40,200))':"
       "b='if(lt(X,32),40,if(lt(N,6),200,40))',format=yuv444p",
       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "5", QString::fromStdString(path)},
      &ok);
  return ok;
}

// Made once per test program, in a folder of its own; "" when it could not be made.
const std::string& HalfStaticMovie() {
  static QTemporaryDir dir;
  static const std::string path = [] {
    const std::string p = dir.path().toStdString() + "/half.mp4";
    return MakeHalfStaticMovieFile(p) ? p : std::string();
  }();
  return path;
}

struct MethodCase {
  const char* name;
  int32_t method;
  bool matchesColours;  // the method keeps the best-matching tiles (no whole-library shuffle)
};
class MovieAnalysisTest : public MovieMosaicTest, public ::testing::WithParamInterface<MethodCase> {};

// Analysed frame i is movie frame i + 1 (ReadAndDrawFrame(1) shows the frame after frame 1), so the
// right half changes colour in analysed frame 5.
TEST_P(MovieAnalysisTest, StaticCellsKeepTheirTilesAndChangedOnesChangeExactlyThen) {
  const MethodCase c = GetParam();
  const std::string movie = HalfStaticMovie();
  ASSERT_FALSE(movie.empty());
  Open(movie);
  ASSERT_EQ(CameraPath::mfr, 15);
  form_->MethodCombo->SetItemIndex(c.method);
  Geometry(30);
  ASSERT_EQ(XCells * YCells, 12);
  MM::AnalyzeMovieColours(1, 11);
  ASSERT_EQ(MM::AnalysedFrames, 10);
  ASSERT_EQ(MM::FrameTiles.size(), 11u);
  const std::vector<int32_t>& first = MM::FrameTiles[1];
  for (int32_t i = 1; i <= 10; ++i) {
    const std::vector<int32_t>& row = MM::FrameTiles[size_t(i)];
    for (int32_t n = 1; n <= 12; ++n) {
      const int32_t t = row[size_t(n)];
      ASSERT_GE(t, 1) << "frame " << i << " cell " << n;
      ASSERT_LE(t, 6) << "frame " << i << " cell " << n;
      const bool left = n <= 6;  // columns 1 and 2
      if (left || i < 5) {
        EXPECT_EQ(t, first[size_t(n)]) << "frame " << i << " cell " << n;
        if (c.matchesColours) {
          EXPECT_TRUE(left ? t <= 2 : (t == 3 || t == 4)) << "frame " << i << " cell " << n;
        }
      } else {
        EXPECT_EQ(t, MM::FrameTiles[5][size_t(n)]) << "frame " << i << " cell " << n;
        if (c.matchesColours) {
          EXPECT_TRUE(t == 5 || t == 6) << "frame " << i << " cell " << n;
        }
      }
    }
  }
  EXPECT_EQ(MM::FrameTiles[0], std::vector<int32_t>(13, 0));
}

INSTANTIATE_TEST_SUITE_P(Methods, MovieAnalysisTest,
                         ::testing::Values(MethodCase{"NoOptimiser", 0, true},
                                           MethodCase{"NeighbourDuplicates", 1, true},
                                           MethodCase{"SpreadDuplicates", 2, true},
                                           MethodCase{"UseAllTiles", 3, false},
                                           MethodCase{"FullRandomizationStaysInTheLibrary", 4, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Cancelling in the progress window stops the analysis: the frames after it have no tiles.
TEST_F(MovieMosaicTest, ACancelledAnalysisLeavesTheRemainingFramesWithoutTiles) {
  const std::string movie = HalfStaticMovie();
  ASSERT_FALSE(movie.empty());
  Open(movie);
  Geometry(30);
  form6_->ProgGauge->Sync = [] {
    if (Form6->ProgGauge->Progress() == 4) bgo = false;  // as the Cancel button does
  };
  MM::AnalyzeMovieColours(1, 11);
  EXPECT_EQ(MM::AnalysedFrames, 4);
  for (int32_t n = 1; n <= 12; ++n) {
    EXPECT_NE(MM::FrameTiles[4][size_t(n)], 0);
    EXPECT_EQ(MM::FrameTiles[5][size_t(n)], 0);
    EXPECT_EQ(MM::FrameTiles[10][size_t(n)], 0);
  }
}

// A cell with nothing in it (all transparent) gets no tile.
TEST_F(MovieMosaicTest, AnEmptyCellGetsNoTile) {
  Geometry(30);
  MM::FrameTiles.assign(2, std::vector<int32_t>(13, 0));
  MM::CellUnchanged.assign(13, 0);
  VideoFunctions::BuildCellPositions();
  WorkBitmap = TBitmap32(64, 48, Color32(200, 40, 40));
  WorkBitmap.FillRect(Rect(0, 0, 16, 16), 0x00000000);  // cell 1
  Engine::PrepareLibrarySignatures();
  MM::ChooseFrameTiles(1);
  EXPECT_EQ(MM::FrameTiles[1][1], 0);
  for (int32_t n = 2; n <= 12; ++n) EXPECT_TRUE(MM::FrameTiles[1][size_t(n)] == 1 || MM::FrameTiles[1][size_t(n)] == 2);
}

}  // namespace
