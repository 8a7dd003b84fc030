// The movie mosaic: the change test per cell, the analysis of a movie into tiles per frame, the
// camera window and the frames it renders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <array>
#include <fstream>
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
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoEngineState.h"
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
    ResetVideoEngineState();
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
    // Tiles 1, 2 red; 3, 4 blue; 5, 6 green.
    EngineTest::MakeFlatLibrary({{200, 40, 40}, {190, 50, 50}, {40, 40, 200}, {50, 50, 190}, {40, 200, 40},
                                 {50, 190, 50}});
    RandSeed = 12345;
    bgo = true;
  }
  void TearDown() override {
    if (VI::FFDecoder) VI::FreeComponents();
    if (VO::FFEncoder) VO::FreeComponents();
    Form6 = nullptr;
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
  // Opens the movie in the player and the decoder as the open command does.
  void Open(const std::string& file) {
    VI::CreateComponents();
    VideoFixtures::OpenMovieAndWait(*recorder_, file);
  }

  std::unique_ptr<TVideoFormBase> form_;
  std::unique_ptr<TForm6> form6_;
  std::shared_ptr<TDialogRecorder> recorder_;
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

// 64 x 48, 110 frames: the left half stays red; the right half is blue and turns green from movie
// frame 6 on.
bool MakeHalfStaticMovieFile(const std::string& path) {
  bool ok = false;
  VideoFixtures::RunTool(
      "ffmpeg",
      {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=4.4", "-vf",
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

// Analysed frame i is movie frame i (frame 1 is the first picture), so the right half changes colour
// in analysed frame 7.
TEST_P(MovieAnalysisTest, StaticCellsKeepTheirTilesAndChangedOnesChangeExactlyThen) {
  const MethodCase c = GetParam();
  const std::string movie = HalfStaticMovie();
  ASSERT_FALSE(movie.empty());
  Open(movie);
  ASSERT_EQ(CameraPath::mfr, 110);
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
      if (left || i < 7) {
        EXPECT_EQ(t, first[size_t(n)]) << "frame " << i << " cell " << n;
        if (c.matchesColours) {
          EXPECT_TRUE(left ? t <= 2 : (t == 3 || t == 4)) << "frame " << i << " cell " << n;
        }
      } else {
        EXPECT_EQ(t, MM::FrameTiles[7][size_t(n)]) << "frame " << i << " cell " << n;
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

// Inner cells (not on the grid's edge) whose tile equals the tile of one of their eight neighbours.
int InnerCellsWithAnEqualNeighbour(const std::vector<int32_t>& tiles) {
  auto tile = [&](int32_t c, int32_t r) { return tiles[size_t((c - 1) * YCells + r)]; };
  int count = 0;
  for (int32_t c = 2; c < XCells; ++c)
    for (int32_t r = 2; r < YCells; ++r) {
      bool equal = false;
      for (int32_t u = c - 1; u <= c + 1; ++u)
        for (int32_t w = r - 1; w <= r + 1; ++w) equal |= (u != c || w != r) && tile(u, w) == tile(c, r);
      count += equal ? 1 : 0;
    }
  return count;
}

// A 12 x 9 grid over a gray picture and eight gray tiles near it, with the neighbour optimiser. From
// the second frame on, a third of the cells (a fixed pseudo-random choice per frame) turn lighter or
// darker again, past the change threshold; the others keep their tiles. The changed cells see the
// tiles of the unchanged ones, so equal neighbours do not pile up frame after frame: every frame
// has no more of them than the first, which is matched whole like a still mosaic.
TEST_F(MovieMosaicTest, UnchangedCellsStillCountAsNeighbours) {
  EngineTest::MakeFlatLibrary({{108, 108, 108}, {114, 114, 114}, {120, 120, 120}, {126, 126, 126},
                               {144, 144, 144}, {150, 150, 150}, {156, 156, 156}, {162, 162, 162}});
  form_->vidw = 192;
  form_->vidh = 144;
  form_->AmountBar->SetPosition(12);
  form_->DistBar->SetPosition(4);        // eight candidates per cell
  form_->MethodCombo->SetItemIndex(1);   // neighbour duplicates
  Geometry(30);
  ASSERT_EQ(XCells, 12);
  ASSERT_EQ(YCells, 9);
  const int32_t cells = 108, frames = 40;
  MM::FrameTiles.assign(size_t(frames) + 1, std::vector<int32_t>(size_t(cells) + 1, 0));
  VideoFunctions::BuildCellPositions();
  Engine::PrepareLibrarySignatures();
  std::vector<bool> light(size_t(cells) + 1, false);
  uint32_t seed = 7;
  std::vector<int> counts;
  for (int32_t i = 1; i <= frames; ++i) {
    if (i > 1)
      for (int32_t n = 1; n <= cells; ++n) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 3 == 0) {
          light[size_t(n)] = !light[size_t(n)];
        }
      }
    TBitmap32 picture(192, 144, clBlack32);
    for (int32_t n = 1; n <= cells; ++n) {
      const uint8_t v = light[size_t(n)] ? 153 : 117;  // lightness 0.6 and 0.46
      const int32_t x = (n - 1) / 9 * 16, y = (n - 1) % 9 * 16;
      picture.FillRect(Rect(x, y, x + 16, y + 16), Color32(v, v, v));
    }
    WorkBitmap = picture;
    MM::DetectChangedCells(i);
    MM::ChooseFrameTiles(i);
    int unchanged = 0;
    for (int32_t n = 1; n <= cells; ++n) unchanged += MM::CellUnchanged[size_t(n)];
    if (i > 1) {
      ASSERT_GT(unchanged, cells / 3) << "frame " << i;
      ASSERT_LT(unchanged, cells) << "frame " << i;
    }
    counts.push_back(InnerCellsWithAnEqualNeighbour(MM::FrameTiles[size_t(i)]));
  }
  std::string all;
  for (int c : counts) all += std::to_string(c) + " ";
  for (int i = 1; i < frames; ++i) EXPECT_LE(counts[size_t(i)], counts[0]) << "frame " << i + 1 << ": " << all;
}

// The analysis reads, cuts, compares and describes the frames ahead on another thread; it chooses
// the tiles that comparing and choosing each frame in turn here chooses. The movie is wider than the
// output (a plain centre cut) or as wide (no cut), and every frame changes somewhere.
struct AheadCase {
  const char* name;
  int32_t movieWidth;
  int32_t method;
};
class MovieAnalysisAheadTest : public MovieMosaicTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(MovieAnalysisAheadTest, ChoosesWhatAnalysingFrameByFrameChooses) {
  const AheadCase c = GetParam();
  QTemporaryDir dir;
  const std::string movie = dir.path().toStdString() + "/moving.mp4";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i",
                          QString("testsrc2=s=%1x48:r=25:d=0.64").arg(c.movieWidth), "-c:v", "libx264", "-preset",
                          "ultrafast", "-qp", "0", QString::fromStdString(movie)},
                         &made);
  ASSERT_TRUE(made);
  Open(movie);
  ASSERT_EQ(CameraPath::mfr, 16);
  form_->MethodCombo->SetItemIndex(c.method);
  form_->AmountBar->SetPosition(8);
  Geometry(48);  // the most sensitive: small changes count
  const int32_t cells = XCells * YCells, count = 14;
  ASSERT_GE(cells, 24);
  RandSeed = 4242;
  MM::AnalyzeMovieColours(1, count + 1);
  ASSERT_EQ(MM::AnalysedFrames, count);
  const std::vector<std::vector<int32_t>> ahead = MM::FrameTiles;

  RandSeed = 4242;
  MM::FrameTiles.assign(size_t(count) + 1, std::vector<int32_t>(size_t(cells) + 1, 0));
  MM::CellUnchanged.assign(size_t(cells) + 1, 0);
  int32_t changes = 0;
  for (int32_t i = 1; i <= count; ++i) {
    VI::ReadAndDrawFrame(i);
    WorkBitmap = VI::FrameBitmap;
    MM::DetectChangedCells(i);
    MM::ChooseFrameTiles(i);
    for (int32_t n = 1; n <= cells && i > 1; ++n) changes += MM::CellUnchanged[size_t(n)] == 0;
  }
  EXPECT_GT(changes, count);  // the frames do change, so later frames are described anew
  for (int32_t i = 1; i <= count; ++i) EXPECT_EQ(ahead[size_t(i)], MM::FrameTiles[size_t(i)]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Cuts, MovieAnalysisAheadTest,
                         ::testing::Values(AheadCase{"CentreCutBestTiles", 80, 0}, AheadCase{"NoCutBestTiles", 64, 0},
                                           AheadCase{"CentreCutNeighbourDuplicates", 80, 1}),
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

// ---- The camera window and the rendered frame ----

// The camera path: every frame of the movie at the given zoom and centre.
void SteadyCamera(float zoom, float x, float y) {
  CameraPath::frames.assign(3, std::vector<float>(20, 0.0f));
  for (size_t k = 1; k < 20; ++k) {
    CameraPath::frames[0][k] = zoom;
    CameraPath::frames[1][k] = x;
    CameraPath::frames[2][k] = y;
  }
}

struct Probe {
  int32_t x, y;
  TColor32 colour;
};
struct WindowCase {
  const char* name;
  float zoom, x, y;
  Probe probes[4];
};
class CameraWindowTest : public MovieMosaicTest, public ::testing::WithParamInterface<WindowCase> {};

// A black frame of 64 x 48 with four coloured quarters around its centre (16..48 x 12..36).
TBitmap32 QuarteredFrame() {
  TBitmap32 b(64, 48, clBlack32);
  b.FillRect(Rect(16, 12, 32, 24), Color32(255, 0, 0));
  b.FillRect(Rect(32, 12, 48, 24), Color32(0, 255, 0));
  b.FillRect(Rect(16, 24, 32, 36), Color32(0, 0, 255));
  b.FillRect(Rect(32, 24, 48, 36), Color32(255, 255, 255));
  return b;
}

TEST_P(CameraWindowTest, CutsTheWindowAndBringsItBackToTheFrameSize) {
  const WindowCase c = GetParam();
  SteadyCamera(c.zoom, c.x, c.y);
  TBitmap32 frame = QuarteredFrame();
  MM::CropToCameraWindow(frame, 1);
  ASSERT_EQ(frame.Width(), 64);
  ASSERT_EQ(frame.Height(), 48);
  for (const Probe& p : c.probes)
    EXPECT_LE(VideoFixtures::ColourDistance(frame.Pixel(p.x, p.y), p.colour), 2) << p.x << "," << p.y;
}

const TColor32 kRed = Color32(255, 0, 0), kGreen = Color32(0, 255, 0), kBlue = Color32(0, 0, 255),
               kWhite = Color32(255, 255, 255), kBlack = Color32(0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Windows, CameraWindowTest,
    ::testing::Values(
        WindowCase{"WholeFrameAtZoom100", 100, 50, 50, {{4, 4, kBlack}, {20, 14, kRed}, {44, 34, kWhite}, {60, 44, kBlack}}},
        // The central half in each direction: the quarters fill the picture.
        WindowCase{"CentralHalfAtZoom200", 200, 50, 50, {{4, 4, kRed}, {60, 4, kGreen}, {4, 44, kBlue}, {60, 44, kWhite}}},
        // The top-left quarter of the frame: only the red quarter's corner reaches into it.
        WindowCase{"TopLeftQuarter", 200, 25, 25, {{4, 4, kBlack}, {40, 30, kRed}, {60, 44, kRed}, {20, 40, kBlack}}},
        // A window reaching past the left edge shows black there.
        WindowCase{"PastTheLeftEdge", 200, 10, 50, {{2, 24, kBlack}, {60, 4, kRed}, {60, 44, kBlue}, {30, 24, kBlack}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Twelve tile pictures of 32 x 32, tile t in colour TileColour(t), and the analysed frame 1 giving
// cell n tile n.
class RenderFrameTest : public MovieMosaicTest {
 protected:
  void SetUp() override {
    MovieMosaicTest::SetUp();
    EngineTest::SizeLibrary(12);
    for (int32_t t = 1; t <= 12; ++t) {
      const std::string file = home_ / ("tile" + std::to_string(t) + ".png");
      ASSERT_TRUE(Pictures::SavePicture(TBitmap32(32, 32, TileColour(t)), file, TPictureFormat::Png));
      LibraryIO::TileFiles[size_t(t)] = file;
    }
    Geometry(30);
    MM::FrameTiles.assign(2, std::vector<int32_t>(13, 0));
    for (int32_t n = 1; n <= 12; ++n) MM::FrameTiles[1][size_t(n)] = n;
  }
  static TColor32 TileColour(int32_t t) { return Color32(uint8_t(20 * t), uint8_t(250 - 20 * t), uint8_t(100 + 10 * t)); }
  // The colour the rendered frame shows at (x, y) is that of tile t.
  static bool Shows(const TBitmap32& b, int32_t x, int32_t y, TColor32 c) {
    return VideoFixtures::ColourDistance(b.Pixel(x, y), c) <= 2;
  }
  TestSupport::TempHome home_;
};

TEST_F(RenderFrameTest, AtZoom100EveryCellShowsItsTile) {
  SteadyCamera(100, 50, 50);
  TBitmap32 frame(64, 48, Color32(128, 128, 128));
  MM::RenderMosaicFrame(frame, 1);
  ASSERT_EQ(frame.Width(), 64);
  ASSERT_EQ(frame.Height(), 48);
  for (int32_t col = 1, n = 1; col <= 4; ++col)
    for (int32_t row = 1; row <= 3; ++row, ++n)
      EXPECT_TRUE(Shows(frame, (col - 1) * 16 + 8, (row - 1) * 16 + 8, TileColour(n))) << "cell " << n;
}

// Zoom 200 at the centre: cells of 32 x 32 in a mosaic of 128 x 96 seen from (32, 24): columns 2
// and 3, the lower quarter of row 1, row 2 and the upper quarter of row 3.
TEST_F(RenderFrameTest, AtZoom200TheCentralHalfOfTheZoomedMosaic) {
  SteadyCamera(200, 50, 50);
  TBitmap32 frame(64, 48, Color32(128, 128, 128));
  MM::RenderMosaicFrame(frame, 1);
  EXPECT_TRUE(Shows(frame, 16, 4, TileColour(4)));    // column 2, row 1
  EXPECT_TRUE(Shows(frame, 16, 24, TileColour(5)));   // column 2, row 2
  EXPECT_TRUE(Shows(frame, 48, 24, TileColour(8)));   // column 3, row 2
  EXPECT_TRUE(Shows(frame, 48, 44, TileColour(9)));   // column 3, row 3
}

// A cell without a tile and a tile whose picture cannot be loaded show the background: the frame,
// or the background colour when the run clears it.
TEST_F(RenderFrameTest, CellsWithoutATileShowTheBackground) {
  SteadyCamera(100, 50, 50);
  MM::FrameTiles[1][1] = 0;
  LibraryIO::TileFiles[2] = home_ / "missing.png";
  for (bool clear : {false, true}) {
    VideoLayout::LayoutInfo.ClearBackground = clear;
    form_->BackColour = Color32(10, 20, 30);
    const TColor32 background = clear ? Color32(10, 20, 30) : Color32(128, 128, 128);
    TBitmap32 frame(64, 48, Color32(128, 128, 128));
    MM::RenderMosaicFrame(frame, 1);
    EXPECT_TRUE(Shows(frame, 8, 8, background)) << clear;
    EXPECT_TRUE(Shows(frame, 8, 24, background)) << clear;
    EXPECT_TRUE(Shows(frame, 8, 40, TileColour(3))) << clear;
  }
}

// With the run's blend at 100 every cell shows the movie frame instead of its tile.
TEST_F(RenderFrameTest, TheRunsBlendTakesTheFrameItself) {
  SteadyCamera(100, 50, 50);
  VideoLayout::LayoutInfo.Blend = true;
  VideoLayout::LayoutInfo.PreBlur = 0;
  BlendPct = 100;
  TBitmap32 frame(64, 48, Color32(128, 128, 128));
  MM::RenderMosaicFrame(frame, 1);
  EXPECT_TRUE(Shows(frame, 8, 8, Color32(128, 128, 128)));
  EXPECT_TRUE(Shows(frame, 56, 40, Color32(128, 128, 128)));
  VideoLayout::LayoutInfo.Blend = false;
}

// Tiles of many times the frame's size (a deep zoom) are drawn only where the frame shows them,
// straight from the tile's picture: the pixels are those of the tile made whole and pasted.
struct DeepZoomCase {
  const char* name;
  float zoom, x, y;
  int32_t quality;
};
class DeepZoomTest : public RenderFrameTest, public ::testing::WithParamInterface<DeepZoomCase> {
 protected:
  // Tiles with a pattern of their own, so that a pixel taken from the wrong place shows.
  void PatternedTiles(int32_t size) {
    for (int32_t t = 1; t <= 12; ++t) {
      TBitmap32 tile(size, size);
      for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
          tile.SetPixel(x, y, Color32(uint8_t(x * 7 + t * 20), uint8_t(y * 5 + x * x), uint8_t((x ^ y) * 3 + t)));
      ASSERT_TRUE(Pictures::SavePicture(tile, LibraryIO::TileFiles[size_t(t)], TPictureFormat::Png));
    }
  }
  TBitmap32 Render(int64_t largestWholeTile) {
    MM::LargestWholeTile = largestWholeTile;
    TBitmap32 frame(form_->vidw, form_->vidh, Color32(128, 128, 128));
    MM::RenderMosaicFrame(frame, 1);
    return frame;
  }
};

TEST_P(DeepZoomTest, DrawsTheSamePixelsAsTheWholeTiles) {
  const DeepZoomCase c = GetParam();
  PatternedTiles(32);
  form_->ResampleQuality = c.quality;
  SteadyCamera(c.zoom, c.x, c.y);
  const TBitmap32 whole = Render(INT64_MAX), windowed = Render(0);
  ASSERT_EQ(windowed.Width(), 64);
  ASSERT_EQ(windowed.Height(), 48);
  EXPECT_TRUE(VideoFixtures::Pixels(windowed) == VideoFixtures::Pixels(whole));
  // The tiles really are in the picture: it is no flat background.
  EXPECT_NE(windowed.Pixel(5, 5), windowed.Pixel(40, 30));
}

INSTANTIATE_TEST_SUITE_P(Cameras, DeepZoomTest,
                         ::testing::Values(DeepZoomCase{"CentreLinear", 500, 50, 50, 2},
                                           DeepZoomCase{"AcrossACellCornerLanczos", 700, 25, 33, 3},
                                           DeepZoomCase{"NearTheEdgeBox", 300, 10, 90, 1},
                                           DeepZoomCase{"DeepDraft", 2000, 62, 41, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// At the deepest zoom a path allows, a 256 x 192 frame of 64-pixel cells would make tiles of
// 6,400 x 6,400 (164 MB each); the frame is drawn in a few megabytes.
TEST_F(DeepZoomTest, TheDeepestZoomDrawsInLittleMemory) {
  form_->vidw = 256;
  form_->vidh = 192;
  Geometry(30);
  ASSERT_EQ(CellWidth, 64);
  MM::wid0 = CellWidth;
  MM::hgt0 = CellHeight;
  PatternedTiles(32);
  SteadyCamera(float(CameraPath::MaxPathZoom), 50, 50);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = PeakKilobytes();
  ASSERT_GT(before, 0);
  const TBitmap32 frame = Render(MM::DefaultLargestWholeTile);
  EXPECT_LT(PeakKilobytes() - before, 48 * 1024);
  ASSERT_EQ(frame.Width(), 256);
  EXPECT_NE(frame.Pixel(10, 10), frame.Pixel(200, 150));
}

// ---- The encoded movie ----

class MovieEncodingTest : public MovieMosaicTest {
 protected:
  void SetUp() override {
    MovieMosaicTest::SetUp();
    TmpPath = home_.Path();
    DeskPath = home_.Path();
    InteractiveTexts[388] = "Nothing to process";
    VO::CreateComponents();
    VO::FFFIA->OnReadFrameCanvas = VO::FIAReadFrameCanvas;
    form_->PathImg->Picture = TBitmap32(64, 48);
  }
  // The movie opened, two key points (the second at the range's last frame) and a range of count
  // frames from frame 1.
  void Prepare(int32_t count) {
    const std::string movie = HalfStaticMovie();
    ASSERT_FALSE(movie.empty());
    Open(movie);
    const std::string last = std::to_string(std::max(count, 2));
    const char* rows[2][4] = {{"1", "50", "50", "100"}, {last.c_str(), "50", "50", "100"}};
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
    CameraPath::ipad = 2;
    form_->FirstFrameBar->SetPosition(1);
    form_->MovieCountBar->SetMax(109);
    form_->MovieCountBar->SetPosition(count);
  }
  bool WaitForStatus(const std::string& text, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (form_->StatusBar->PanelText(1) != text && t.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return form_->StatusBar->PanelText(1) == text;
  }
  TestSupport::TempHome home_;
};

struct CodecCase {
  const char* name;
  int32_t codec;
  const char* file;
  const char* probedCodec;
};
class MovieCodecTest : public MovieEncodingTest, public ::testing::WithParamInterface<CodecCase> {};

// 70 x 50 is encoded as 64 x 48, with the codec's extension whatever the name chosen, one output
// frame per analysed frame.
TEST_P(MovieCodecTest, WritesEveryAnalysedFrameAtTheSizeRoundedTo16) {
  const CodecCase c = GetParam();
  Prepare(10);
  form_->vidw = 70;
  form_->vidh = 50;
  form_->CodecCombo->SetItemIndex(c.codec);
  recorder_->FileAnswers.push_back(home_ / "film.avi");
  VO::StartDecoding(nullptr);
  ASSERT_EQ(VO::nframe, 10);
  EXPECT_EQ(form_->vidw, 64);
  EXPECT_EQ(form_->vidh, 48);
  ASSERT_TRUE(WaitForStatus("Video completed")) << recorder_->LastText();
  EXPECT_FALSE(VO::bmosa);
  auto facts = VideoFixtures::Probe(home_ / c.file);
  EXPECT_EQ(facts["codec_name"], c.probedCodec);
  EXPECT_EQ(facts["width"], "64");
  EXPECT_EQ(facts["height"], "48");
  EXPECT_EQ(facts["nb_read_frames"], "10");
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieCodecTest,
                         ::testing::Values(CodecCase{"H264", 0, "film.mp4", "h264"},
                                           CodecCase{"Xvid", 1, "film.avi", "mpeg4"},
                                           CodecCase{"ProRes", 2, "film.mov", "prores"},
                                           CodecCase{"FlashScreenVideo", 3, "film.flv", "flashsv"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The progress window is titled for the analysis only while the movie is analysed.
TEST_F(MovieEncodingTest, TheProgressTitleLeavesTheAnalysisWhenTheFramesAreMade) {
  InteractiveTexts[165] = "Progress";
  InteractiveTexts[391] = "Analyzing the movie";
  Prepare(10);
  form_->CodecCombo->SetItemIndex(0);
  std::vector<std::string> titles;
  form6_->ProgGauge->Sync = [&] {
    if (titles.empty() || titles.back() != Form6->Caption()) titles.push_back(Form6->Caption());
  };
  recorder_->FileAnswers.push_back(home_ / "titled.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_TRUE(WaitForStatus("Video completed")) << recorder_->LastText();
  EXPECT_EQ(titles, (std::vector<std::string>{"Analyzing the movie", "Progress"}));
}

// Cancel during the encoding: the run ends, says so, and the shortened video is not written: the
// file of that name keeps what it had, and no temporary file is left.
TEST_F(MovieEncodingTest, CancellingAfter10Of100FramesKeepsThePreviousFile) {
  Prepare(100);
  form_->CodecCombo->SetItemIndex(0);
  TestSupport::WriteRaw(home_ / "long.mp4", "the previous video");
  recorder_->FileAnswers.push_back(home_ / "long.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_EQ(VO::nframe, 100);
  form6_->ProgGauge->Sync = [] {
    if (Form6->ProgGauge->Progress() == 10) bgo = false;  // as the Cancel button does
  };
  ASSERT_TRUE(WaitForStatus("Video cancelled"));
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(form6_->Visible());
  EXPECT_EQ(TestSupport::ReadRaw(home_ / "long.mp4"), "the previous video");
  EXPECT_FALSE(FileExists(home_ / "long.mp4.part"));
}

// Cancel during the analysis: no encoding starts, no file appears, and the status says so.
TEST_F(MovieEncodingTest, CancellingTheAnalysisMakesNoVideo) {
  Prepare(100);
  form_->CodecCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / "none.mp4");
  form6_->ProgGauge->Sync = [] {
    if (Form6->ProgGauge->Progress() == 3) bgo = false;  // the analysis' gauge counts its frames
  };
  VO::StartDecoding(nullptr);
  EXPECT_EQ(MM::AnalysedFrames, 3);
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(bgo);
  TestSupport::PumpUntil([&] { return form_->StatusBar->PanelText(1) == "Video cancelled"; });
  EXPECT_EQ(form_->StatusBar->PanelText(1), "Video cancelled");
  EXPECT_FALSE(FileExists(home_ / "none.mp4"));
  EXPECT_FALSE(FileExists(home_ / "none.mp4.part"));
}

// Closing the program while a video is made asks first: No lets the encoding go on, Yes stops it
// and the video made so far is not kept. No message is pumped before the answers, so no frame after
// the first can reach the encoder, and the encoding cannot have ended by then.
TEST_F(MovieEncodingTest, ClosingDuringAnEncodingAsksFirst) {
  Prepare(100);
  form_->CodecCombo->SetItemIndex(0);
  TestSupport::WriteRaw(home_ / "long.mp4", "the previous video");
  recorder_->FileAnswers.push_back(home_ / "long.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_TRUE(VO::FFEncoder->Running());
  const size_t asked = recorder_->Messages.size();
  recorder_->Answers.push_back(mrNo);
  EXPECT_FALSE(VO::ConfirmStopRun());
  ASSERT_EQ(recorder_->Messages.size(), asked + 1);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtConfirmation);
  EXPECT_TRUE(VO::FFEncoder->Running());
  recorder_->Answers.push_back(mrYes);
  EXPECT_TRUE(VO::ConfirmStopRun());
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(VO::RunActive());
  EXPECT_EQ(TestSupport::ReadRaw(home_ / "long.mp4"), "the previous video");
  EXPECT_FALSE(FileExists(home_ / "long.mp4.part"));
  // With nothing running, nothing is asked.
  EXPECT_TRUE(VO::ConfirmStopRun());
  EXPECT_EQ(recorder_->Messages.size(), asked + 2);
}

// A dialog that runs something while it is open, before it answers.
struct TAnsweringLater : TDialogRecorder {
  std::function<void()> WhileOpen;
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    if (WhileOpen) WhileOpen();
    return TDialogRecorder::MessageDlg(text, type, buttons);
  }
};

// The question stays open while every frame is handed over and the encoder finishes the file:
// Yes then keeps the previous file, unless the new video had already replaced it before the answer.
TEST_F(MovieEncodingTest, YesKeepsThePreviousFileUnlessTheVideoWasDoneBeforeTheAnswer) {
  Prepare(20);
  form_->CodecCombo->SetItemIndex(0);
  TestSupport::WriteRaw(home_ / "short.mp4", "the previous video");
  recorder_->FileAnswers.push_back(home_ / "short.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_TRUE(VO::FFEncoder->Running()) << recorder_->LastText();
  auto dialog = std::make_shared<TAnsweringLater>();
  bool doneBeforeTheAnswer = false;
  dialog->WhileOpen = [&] {
    QElapsedTimer t;
    t.start();
    while (VO::FrameCounter <= VO::nframe && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();  // the request that ends the input
    doneBeforeTheAnswer = TestSupport::ReadRaw(home_ / "short.mp4") != "the previous video";
  };
  dialog->Answers.push_back(mrYes);
  SetDialogHandler(dialog);
  EXPECT_TRUE(VO::ConfirmStopRun());
  ASSERT_EQ(dialog->Messages.size(), 1u);
  ASSERT_GT(VO::FrameCounter, VO::nframe);
  EXPECT_FALSE(VO::FFEncoder->Running());
  if (!doneBeforeTheAnswer) {
    EXPECT_EQ(TestSupport::ReadRaw(home_ / "short.mp4"), "the previous video");
  }
  EXPECT_FALSE(FileExists(home_ / "short.mp4.part"));
}

// The range asked for reaches past the movie's 110 frames: the analysis ends at its last frame, 110,
// and takes every frame from the first on.
TEST_F(MovieEncodingTest, TheAnalysedRangeEndsAtTheMoviesLastFrame) {
  Prepare(109);
  form_->MovieCountBar->SetMax(120);
  form_->MovieCountBar->SetPosition(120);
  recorder_->FileAnswers.push_back("");  // Cancel: only the set-up runs
  VO::StartDecoding(nullptr);
  bool logged = false;
  for (const std::string& line : form_->LogBook->Lines())
    logged |= line.find("final sizes: nframe=110,frb=1,fre=111,") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(VO::bmosa);
}

// A range that starts at movie frame 10: output frame n shows movie frame 9 + n, the picture with
// colour 8 + n of the colour movie (each of its frames has a colour of its own). The
// tile pictures cannot be loaded, so every cell shows the frame itself.
TEST_F(MovieEncodingTest, OutputFramesFollowTheMovieFromTheFirstAnalysedFrame) {
  const VideoFixtures::ColourMovie& colours = VideoFixtures::SharedColourMovie();
  ASSERT_EQ(colours.Frames.size(), 50u);
  Open(colours.Path);
  const char* rows[2][4] = {{"1", "50", "50", "100"}, {"14", "50", "50", "100"}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
  CameraPath::ipad = 2;
  form_->FirstFrameBar->SetPosition(10);
  form_->MovieCountBar->SetPosition(5);
  form_->CodecCombo->SetItemIndex(2);  // ProRes: colours kept closely
  form_->CBBackCol->SetChecked(false);  // the frame stays under the tiles
  recorder_->FileAnswers.push_back(home_ / "range.mov");
  VO::StartDecoding(nullptr);
  ASSERT_EQ(VO::nframe, 5);
  ASSERT_TRUE(WaitForStatus("Video completed"));
  Video::TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(home_ / "range.mov"));
  TBitmap32 picture;
  for (int32_t n = 1; n <= 5; ++n) {
    ASSERT_TRUE(dec.Decode()) << "frame " << n;
    ASSERT_TRUE(dec.CopyToBitmap(picture));
    EXPECT_LE(VideoFixtures::ColourDistance(picture.Pixel(32, 24), VideoFixtures::FrameColour(8 + n)), 12)
        << "output frame " << n;
  }
}

// The frame slider follows the key point touched last, so the path can run past the frames set to be
// encoded (here to frame 80 of a run of 20): before the run the user is told and may encode up to
// the path's last key point. A path within the run asks nothing.
struct ReachCase {
  const char* name;
  const char* lastKey;
  int answer;      // to the question; 0: no question
  int32_t frames;  // encoded
};
class PathReachTest : public MovieEncodingTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(PathReachTest, OffersToEncodeUpToThePathsLastKeyPoint) {
  const ReachCase c = GetParam();
  Prepare(20);
  CameraPath::KeyPoints.SetCell(1, 2, c.lastKey);
  if (c.answer != 0) recorder_->Answers.push_back(c.answer);
  recorder_->FileAnswers.push_back("");  // Cancel in the file dialog: only the set-up runs
  VO::StartDecoding(nullptr);
  if (c.answer != 0) {
    ASSERT_EQ(recorder_->Messages.size(), 1u);
    EXPECT_EQ(recorder_->Messages[0].text,
              "The camera path runs to frame 80, but only frames 1 to 20 are set to be encoded.   \r"
              "Encode up to frame 80?   ");
    EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtConfirmation);
  } else {
    EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  }
  EXPECT_EQ(form_->MovieCountBar->Position(), c.frames);
  const std::string sizes = "final sizes: nframe=" + std::to_string(c.frames) + ",frb=1,fre=" + std::to_string(c.frames + 1) + ",";
  bool logged = false;
  for (const std::string& line : form_->LogBook->Lines()) logged |= line.find(sizes) != std::string::npos;
  EXPECT_TRUE(logged) << sizes;
  ASSERT_EQ(recorder_->FileRequests.size(), 2u);  // the movie, then the output file
}

INSTANTIATE_TEST_SUITE_P(Cases, PathReachTest,
                         ::testing::Values(ReachCase{"YesEncodesToTheLastKeyPoint", "80", mrYes, 80},
                                           ReachCase{"NoKeepsTheFramesSet", "80", mrNo, 20},
                                           ReachCase{"APathWithinTheRunAsksNothing", "20", 0, 20}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MovieEncodingTest, NeedsTwoKeyPointsAndAMovie) {
  VO::StartDecoding(nullptr);
  EXPECT_EQ(recorder_->LastText(), "Nothing to process   ");
  EXPECT_TRUE(recorder_->FileRequests.empty());
  EXPECT_FALSE(bgo && VO::bmosa);
}

// No to the question about a very large video, or Cancel in the file dialog: the run ends and the
// next one is not refused.
TEST_F(MovieEncodingTest, ARunThatIsNotStartedDoesNotBlockTheNextOne) {
  Prepare(2);
  form_->vidw = 2560;
  form_->vidh = 1440;
  form_->CodecCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / "big.mp4");
  recorder_->Answers.push_back(mrNo);
  VO::StartDecoding(nullptr);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtConfirmation);
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(form6_->Visible());
  EXPECT_FALSE(VO::FFEncoder->Running());

  recorder_->FileAnswers.push_back("");  // Cancel
  VO::StartDecoding(nullptr);
  size_t saveRequests = 0;
  for (const TFileDialogRequest& r : recorder_->FileRequests) saveRequests += r.save ? 1 : 0;
  EXPECT_EQ(saveRequests, 2u);  // asked again: not refused
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(bgo);
}

// An animation of 10 frames with 3 lead-in and 2 lead-out frames draws frames 1 and 3..8 anew; the
// 11th request ends the input and the file holds 10 frames.
TEST_F(MovieEncodingTest, AnAnimationRendersTheFirstFrameAndTheFlyIn) {
  Animations::AnimationCanvas = TBitmap32(64, 48);
  Animations::AnimationBackground = TBitmap32(64, 48, Color32(40, 80, 120));
  form_->AnimationMode = true;
  VO::nframe = 10;
  VO::LeadInFrames = 3;
  VO::LeadOutFrames = 2;
  VO::SaveVideoFile = home_ / "anim.mp4";
  bgo = true;
  VO::InitiateFFDecoder();
  ASSERT_TRUE(WaitForStatus("Video completed"));
  // The renderer logs "frame <output frame>/<nframe> real ..." for every frame it draws.
  std::vector<int32_t> rendered;
  bool ended = false;
  for (const std::string& line : form_->LogBook->Lines()) {
    const size_t at = line.find("frame ");
    if (at != std::string::npos && line.find("/10 real") != std::string::npos)
      rendered.push_back(std::atoi(line.c_str() + at + 6));
    ended |= line.find("encoding completed: 11 of 10") != std::string::npos;
  }
  EXPECT_EQ(rendered, (std::vector<int32_t>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(VideoFixtures::Probe(home_ / "anim.mp4")["nb_read_frames"], "10");
}

TEST_F(MovieEncodingTest, AnEncoderThatCannotStartEndsTheRun) {
  bgo = true;
  form6_->ShowProgPanel("", "", 1, 0);
  VO::SaveVideoFile = "/no/such/folder/film.mp4";
  VO::nframe = 3;
  VO::InitiateFFDecoder();
  EXPECT_EQ(recorder_->LastText(),
            "Warning: the movie could not be rendered (video codec now activated)   \r"
            "Cannot write in the folder /no/such/folder: No such file or directory   ");
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(form6_->Visible());
}

// Cells too small to have a colour signature would give a movie of the background alone: the run
// is refused with a message before the output file is asked for.
struct TinyCase {
  const char* name;
  int32_t width, height, amount;
};
class TinyCellsTest : public MovieEncodingTest, public ::testing::WithParamInterface<TinyCase> {};

TEST_P(TinyCellsTest, AreRefusedWithAMessage) {
  Prepare(10);
  InteractiveTexts[394] = "The output size is too small.";
  form_->vidw = GetParam().width;
  form_->vidh = GetParam().height;
  form_->AmountBar->SetPosition(GetParam().amount);
  form_->CodecCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / "tiny.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, "The output size is too small.   ");
  EXPECT_EQ(recorder_->FileAnswers.size(), 1u);  // no output file was asked for
  EXPECT_FALSE(bgo);
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(FileExists(home_ / "tiny.mp4"));
}

// No library loaded (a new user's first start): no video of the background alone.
TEST_F(MovieEncodingTest, AnEmptyLibraryIsRefusedWithAMessage) {
  Prepare(10);
  LibraryIO::TileCount = 0;
  form_->CodecCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / "empty.mp4");
  VO::StartDecoding(nullptr);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, "The current library holds no tiles.   ");
  EXPECT_FALSE(VO::bmosa);
  EXPECT_FALSE(VO::FFEncoder->Running());
  EXPECT_FALSE(FileExists(home_ / "empty.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyCellsTest,
                         ::testing::Values(TinyCase{"CellsOf3PixelsIn64x48", 64, 48, 24},  // 24 x 18 cells
                                           TinyCase{"CellsOf4PixelsIn64x48", 64, 48, 16},
                                           TinyCase{"OutputNarrowerThan16", 15, 48, 4}),
                         [](const auto& row) { return std::string(row.param.name); });

// The file written carries the codec's extension, and that is the name the dialog settles on: a file
// of that name is replaced only when the user says so (No offers the dialog again; here it is then
// cancelled).
struct ReplaceCase {
  const char* name;
  const char* chosen;
  int answer;     // to the question, when asked
  bool asked, accepted;
  const char* written;  // SaveVideoFile afterwards, when accepted
};
class OutputFileTest : public MovieEncodingTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(OutputFileTest, AsksBeforeTheExtensionMakesItAnotherExistingFile) {
  const ReplaceCase c = GetParam();
  ASSERT_TRUE(WriteFileAtomic(home_ / "film.mp4", "keep"));
  form_->CodecCombo->SetItemIndex(0);
  recorder_->FileAnswers.push_back(home_ / c.chosen);
  recorder_->Answers.push_back(c.answer);
  EXPECT_EQ(VO::SelectOutputFile(), c.accepted);
  EXPECT_EQ(recorder_->FileRequests.back().initialDir, home_.Path());
  EXPECT_EQ(recorder_->Messages.size(), c.asked ? 1u : 0u);
  if (c.asked) {
    EXPECT_NE(recorder_->LastText().find("film.mp4"), std::string::npos) << recorder_->LastText();
  }
  if (c.accepted) {
    EXPECT_EQ(VO::SaveVideoFile, home_ / c.written);
    EXPECT_EQ(VO::OutputFileName(VO::SaveVideoFile), VO::SaveVideoFile);
  }
  EXPECT_EQ(TestSupport::ReadRaw(home_ / "film.mp4"), "keep");  // nothing is written yet
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputFileTest,
    ::testing::Values(ReplaceCase{"OtherExtensionKept", "film.avi", mrNo, true, false, ""},
                      ReplaceCase{"OtherExtensionReplaced", "film.avi", mrYes, true, true, "film.mp4"},
                      ReplaceCase{"NewName", "other.avi", mrNo, false, true, "other.mp4"},
                      ReplaceCase{"TheSameNameAskedOnce", "film.mp4", mrNo, true, false, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The dialog offers the chosen codec's own file type and the name with its extension; a name typed
// with another extension comes back as the file that will be written ("b.mov" is "b.mp4" for H.264).
struct CodecTypeCase {
  const char* name;
  int32_t codec;
  const char* type;
  const char* offered;  // the last name, with the codec's extension
  const char* written;  // for "b.mov" typed
};
class OutputFileType : public MovieEncodingTest, public ::testing::WithParamInterface<CodecTypeCase> {};

TEST_P(OutputFileType, IsTheCodecsOwnAndNamesTheFileWritten) {
  const CodecTypeCase c = GetParam();
  form_->CodecCombo->SetItemIndex(c.codec);
  VO::SaveVideoFile = home_ / "film.mp4";
  recorder_->FileAnswers.push_back(home_ / "b.mov");
  ASSERT_TRUE(VO::SelectOutputFile());
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  const TFileDialogRequest& asked = recorder_->FileRequests[0];
  EXPECT_EQ(asked.filter, c.type);
  EXPECT_EQ(asked.fileName, home_ / c.offered);
  EXPECT_EQ(VO::SaveVideoFile, home_ / c.written);
  EXPECT_EQ(VO::OutputFileName(VO::SaveVideoFile), VO::SaveVideoFile);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, OutputFileType,
    ::testing::Values(CodecTypeCase{"H264", 0, "X.264 video (*.mp4)|*.mp4", "film.mp4", "b.mp4"},
                      CodecTypeCase{"Xvid", 1, "Video (*.avi)|*.avi", "film.avi", "b.avi"},
                      CodecTypeCase{"ProRes", 2, "QuickTime video (*.mov)|*.mov", "film.mov", "b.mov"},
                      CodecTypeCase{"FlashScreenVideo", 3, "Flash video (*.flv)|*.flv", "film.flv", "b.flv"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MovieEncodingTest, WithoutADesktopFolderTheSaveDialogOpensInThePicturesFolder) {
  const std::string desk = DeskPath, sav = SavPath;
  DeskPath = home_ / "Desktop";  // a fresh account has none
  SavPath = home_ / "Pictures";
  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers.push_back("");
  EXPECT_FALSE(VO::SelectOutputFile());
  ASSERT_FALSE(recorder_->FileRequests.empty());
  EXPECT_EQ(recorder_->FileRequests.back().initialDir, SavPath);
  DeskPath = desk;
  SavPath = sav;
}

// ---- The opened movie ----

struct RateCase {
  const char* name;
  float rate;
  int32_t item;  // FPSMovie's item afterwards (it starts at 4, "60")
  const char* shown;  // the movie's rate as its label shows it
};
class ReadVideoDataTest : public MovieMosaicTest, public ::testing::WithParamInterface<RateCase> {};

// The movie's facts go to the range bars and labels, its rate preselects the output rate, and its
// first frame is saved and becomes the source picture.
TEST_P(ReadVideoDataTest, PreparesTheControlsAndTheFirstFrame) {
  const RateCase c = GetParam();
  TestSupport::TempHome home;
  TmpPath = home.Path();
  InteractiveTexts[320] = "First frame";
  InteractiveTexts[321] = "Nr. of frames";
  InteractiveTexts[322] = "Sensitivity";
  CameraPath::mfr = 200;
  CameraPath::MovieFrameRate = c.rate;
  VI::wmov = 64;
  VI::hmov = 48;
  VI::FrameBitmap = TBitmap32(64, 48, Color32(30, 60, 90));
  int sourceLoads = 0;
  MM::LoadSourcePicture = [&sourceLoads] { return ++sourceLoads > 0; };
  ScopeExit unbind([] { MM::LoadSourcePicture = nullptr; });
  form_->FirstFrameBar->SetPosition(20);
  ASSERT_TRUE(MM::ReadVideoDataEx());
  EXPECT_EQ(form_->FPSMovie->ItemIndex(), c.item);
  EXPECT_EQ(form_->FPSLbl->Caption(), c.shown);
  EXPECT_EQ(form_->FirstFrameBar->Max(), 180);
  EXPECT_EQ(form_->MovieCountBar->Max(), 181);  // frames 20 to 200, both included
  EXPECT_EQ(form_->MovieCountBar->Position(), 181);
  EXPECT_EQ(form_->Label77->Caption(), "200");
  EXPECT_EQ(form_->Label78->Caption(), "64 x 48");
  EXPECT_EQ(form_->Label81->Caption(), "First frame: 20");
  EXPECT_EQ(form_->Label80->Caption(), "Nr. of frames: 181");
  EXPECT_EQ(form_->Label70->Caption(), "Sensitivity: 60%");
  EXPECT_EQ(SourceFileName, home / ("vantrell-video-" + std::to_string(geteuid()) + "/First_Movie_Frame.jpg"));
  EXPECT_TRUE(FileExists(SourceFileName));
  EXPECT_EQ(sourceLoads, 1);
  EXPECT_EQ(form_->MovieGauge->MaxValue(), 200);
  EXPECT_TRUE(recorder_->Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, ReadVideoDataTest,
                         ::testing::Values(RateCase{"Rate24", 24.0f, 0, "24.00"}, RateCase{"Rate25", 25.0f, 1, "25.00"},
                                           RateCase{"Rate2997", 29.97f, 2, "29.97"},
                                           RateCase{"Rate30", 30.0f, 2, "30.00"}, RateCase{"Rate60", 60.0f, 4, "60.00"},
                                           RateCase{"Rate50KeepsTheChoice", 50.0f, 4, "50.00"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The temporary folder is shared by the users of the machine: something of another user at the
// first frame's name there (here a folder in the way) does not keep this user from opening a movie.
// The first frame is kept in the program's own folder, which no one else may enter.
TEST_F(MovieMosaicTest, TheFirstFrameIsKeptInTheProgramsOwnTemporaryFolder) {
  TestSupport::TempHome home;
  TmpPath = home.Path();
  ASSERT_TRUE(ForceDirectories(home / "First_Movie_Frame.jpg"));
  const std::string movie = HalfStaticMovie();
  ASSERT_FALSE(movie.empty());
  VI::ReadVideoDataEx = MM::ReadVideoDataEx;
  ScopeExit unbind([] { VI::ReadVideoDataEx = nullptr; });
  Open(movie);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(CameraPath::mfr, 110);
  const std::string own = home / ("vantrell-video-" + std::to_string(geteuid()));
  EXPECT_EQ(SourceFileName, own + "/First_Movie_Frame.jpg");
  EXPECT_TRUE(FileExists(SourceFileName));
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  TmpPath.clear();
}

TEST_F(MovieMosaicTest, AMovieWithoutFramesCannotBeRead) {
  InteractiveTexts[366] = "The selected movie file cannot be read, or is not a valid movie format.";
  CameraPath::mfr = 0;
  EXPECT_FALSE(MM::ReadVideoDataEx());
  EXPECT_EQ(recorder_->LastText(), "The selected movie file cannot be read, or is not a valid movie format.");
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtError);
}

}  // namespace
