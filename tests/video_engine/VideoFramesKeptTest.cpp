// The pixels of a short movie run and of a short fly-in animation, frame by frame, as the program
// has always drawn them, on one thread or many: the renderers may get faster, their frames may not
// change. A deliberate change of the pictures needs new figures; a failure prints them as they are now.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Parallel.h"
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
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"

namespace A = Animations;
namespace MM = MovieMosaic;
namespace VI = VideoInput;
namespace VO = VideoOutput;

namespace {

// FNV-1a over the colour bytes (the alpha byte never reaches the encoder).
uint64_t PictureHash(const TBitmap32& b) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](uint32_t v) {
    for (int k = 0; k < 4; ++k) {
      h ^= (v >> (8 * k)) & 255;
      h *= 1099511628211ull;
    }
  };
  add(uint32_t(b.Width()));
  add(uint32_t(b.Height()));
  for (int32_t y = 0; y < b.Height(); ++y) {
    const TColor32* row = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x) add(row[x] & 0xFFFFFFu);
  }
  return h;
}

uint64_t TableHash(const std::vector<std::vector<int32_t>>& table) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& row : table)
    for (int32_t v : row) {
      h ^= uint64_t(uint32_t(v));
      h *= 1099511628211ull;
    }
  return h;
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

std::string Listing(const std::vector<std::string>& values) {
  std::string s = "{";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? ", \"" : "\"") + values[i] + "\"";
  return s + "}";
}

// Six tile pictures of 60 x 45 (cut to the cell shape and resampled by the renderers), each a
// colour with a diagonal pattern and a frame, so that every resampling shows in the pixels; the
// signatures are the six colours.
const std::vector<EngineTest::Rgb> kTileColours = {{220, 40, 40}, {40, 200, 60}, {50, 60, 210},
                                                   {230, 220, 50}, {30, 30, 30}, {235, 235, 235}};

void MakePatternLibrary(const std::string& folder) {
  EngineTest::MakeFlatLibrary(kTileColours);
  for (int32_t t = 1; t <= int32_t(kTileColours.size()); ++t) {
    const EngineTest::Rgb c = kTileColours[size_t(t) - 1];
    TBitmap32 picture(60, 45);
    for (int32_t y = 0; y < 45; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        const int32_t shade = ((x + 2 * y + 7 * t) % 11) * 9 - 45;
        const bool edge = x < 3 || y < 3 || x >= 57 || y >= 42;
        auto level = [&](int32_t v) { return uint8_t(std::clamp(edge ? 255 - v : v + shade, 0, 255)); };
        picture.SetPixel(x, y, Color32(level(c.r), level(c.g), level(c.b)));
      }
    const std::string file = folder + "/tile" + std::to_string(t) + ".png";
    Pictures::SavePicture(picture, file, TPictureFormat::Png);
    LibraryIO::TileFiles[size_t(t)] = file;
  }
}

// A 192 x 112 movie of 1.2 s at 25 frames per second with moving parts, lossless.
bool MakeTestMovie(const std::string& path) {
  bool ok = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=192x112:rate=25:duration=1.2",
                          "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-g", "10",
                          QString::fromStdString(path)},
                         &ok);
  return ok;
}

class VideoFramesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoEngineState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    form_->FormActivated = true;
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
    form6_ = std::make_unique<TForm6>(true);
    Form6 = form6_.get();
    TmpPath = home_.Path();
    DeskPath = home_.Path();
    MakePatternLibrary(home_.Path());
    RandSeed = 20261214;
    bgo = true;
  }
  void TearDown() override {
    Parallel::Threads = 0;
    if (VI::FFDecoder) VI::FreeComponents();
    if (VO::FFEncoder) VO::FreeComponents();
    Form6 = nullptr;
    InstallVideoForm(nullptr);
    SetDialogHandler(nullptr);
  }
  // Opens the 30-frame test movie with a 192 x 112 output and a path that zooms in off the centre
  // and back out a little.
  void OpenMovieOnAZoomPath() {
    const std::string movie = home_ / "moving.mp4";
    ASSERT_TRUE(MakeTestMovie(movie));
    VI::CreateComponents();
    VO::CreateComponents();
    recorder_->FileAnswers.push_back(movie);
    VI::OpenMovie(nullptr);
    QCoreApplication::sendPostedEvents();  // the player's report that the movie is open
    ASSERT_EQ(CameraPath::mfr, 30);
    form_->vidw = 192;
    form_->vidh = 112;
    form_->PathImg->Picture = TBitmap32(192, 112);
    const char* rows[3][4] = {{"1", "50", "50", "100"}, {"7", "40", "56", "170"}, {"14", "55", "45", "120"}};
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t k = 0; k < 4; ++k) CameraPath::KeyPoints.SetCell(k + 1, r + 1, rows[r][k]);
    CameraPath::ipad = 3;
  }

  TestSupport::TempHome home_;
  std::unique_ptr<TVideoFormBase> form_;
  std::unique_ptr<TForm6> form6_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

// ---- A movie run ----

struct MovieRunCase {
  const char* name;
  int32_t threads;     // 0: as many as the machine has
  int32_t quality;     // ResizeQCombo
  bool backColour, colorize, blend;
  const char* tiles;   // FrameTiles of the analysis
  std::vector<std::string> frames;  // what the encoder received, frame by frame
};
class MovieFramesKept : public VideoFramesFixture, public ::testing::WithParamInterface<MovieRunCase> {};

// 12 frames along a camera path that zooms in off the centre and back out a little.
TEST_P(MovieFramesKept, EveryEncodedFrameAsBefore) {
  const MovieRunCase c = GetParam();
  Parallel::Threads = c.threads;
  ASSERT_NO_FATAL_FAILURE(OpenMovieOnAZoomPath());
  form_->CBSmooth->SetChecked(false);
  form_->AmountBar->SetPosition(8);  // 8 x 5 cells of 24 x 22
  form_->ShapeBar->SetPosition(100);
  form_->DistBar->SetPosition(2);
  form_->QBar->SetPosition(10);
  form_->MethodCombo->SetItemIndex(0);
  form_->SensBar->SetPosition(40);
  form_->ResizeQCombo->SetItemIndex(c.quality);
  form_->ResampleQuality = c.quality;
  form_->CBBackCol->SetChecked(c.backColour);
  form_->BackShape->SetBrushColor(0x305070);
  form_->CBColorize->SetChecked(c.colorize);
  form_->ColBar->SetPosition(40);
  form_->CBBlend->SetChecked(c.blend);
  form_->BlendBar->SetPosition(30);
  form_->SWVantrell->SetOn(false);
  form_->CodecCombo->SetItemIndex(2);
  form_->FPSMovie->SetItemIndex(1);
  form_->FirstFrameBar->SetPosition(1);
  form_->MovieCountBar->SetMax(30);
  form_->MovieCountBar->SetPosition(12);

  std::vector<std::string> frames;
  VO::FFFIA->OnReadFrameCanvas = [&frames](TObject* sender, TBitmap32& canvas, const Video::TFrameInfo& info) {
    const int32_t answer = VO::FIAReadFrameCanvas(sender, canvas, info);
    if (answer == 0) frames.push_back(Hex(PictureHash(canvas)));
    return answer;
  };
  recorder_->FileAnswers.push_back(home_ / "run.mov");
  recorder_->Answers.push_back(mrNo);  // keep the 12 frames set, not the path's reach
  VO::StartDecoding(nullptr);
  ASSERT_EQ(VO::nframe, 12);
  QElapsedTimer t;
  t.start();
  while (form_->StatusBar->PanelText(1) != "Video completed" && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed");

  EXPECT_EQ(Hex(TableHash(MM::FrameTiles)), c.tiles);
  EXPECT_EQ(frames, c.frames) << "now: \"" << Hex(TableHash(MM::FrameTiles)) << "\", " << Listing(frames);
}

const std::vector<std::string> kPlainFrames = {
    "4206c181a3c94bd9", "ce0881ed65389b4a", "8fbfcdcba889e666", "4709dc0a4a9dd77a", "87933a99f2d0f9c4", "12672f00241b0f17",
    "0e84d8a00d044c3f", "91981161a869d8c7", "36e62f6c1f2ea3ab", "ea8da63f4892e846", "acd299fb5ac2ea4a", "788ec067e8ece478"};
const std::vector<std::string> kColouredFrames = {
    "089b63b771dc1cb2", "444ead480d54172e", "767001d16e1a2833", "8cd9c1e29042eafe", "127669c9d9494602", "a0dc98bc900f42b4",
    "b81d46f6d7f3d66d", "2e4d0e0d166cb040", "b1a11d86ae1573f6", "0eb31e1e175a492e", "0ac690cbcc734a69", "e2edab037ae98ca5"};
const char* const kMovieTiles = "8fc403977d54f5cd";

INSTANTIATE_TEST_SUITE_P(
    Runs, MovieFramesKept,
    ::testing::Values(
        MovieRunCase{.name = "TilesOverTheFrameLinear", .threads = 0, .quality = 2, .backColour = false,
                     .colorize = false, .blend = false, .tiles = kMovieTiles, .frames = kPlainFrames},
        MovieRunCase{.name = "TilesOverTheFrameLinearOnOneThread", .threads = 1, .quality = 2, .backColour = false,
                     .colorize = false, .blend = false, .tiles = kMovieTiles, .frames = kPlainFrames},
        MovieRunCase{.name = "BackColourLanczosColorizeAndBlend", .threads = 0, .quality = 3, .backColour = true,
                     .colorize = true, .blend = true, .tiles = kMovieTiles, .frames = kColouredFrames},
        MovieRunCase{.name = "BackColourLanczosColorizeAndBlendOnThreeThreads", .threads = 3, .quality = 3,
                     .backColour = true, .colorize = true, .blend = true, .tiles = kMovieTiles,
                     .frames = kColouredFrames}),
    TestSupport::NameBy<&MovieRunCase::name>());

// Where the tiles leave the background visible (a tile picture with transparent pixels, a tile
// file that is gone, the strip the mosaic leaves at the canvas's edge), every encoded frame is the
// frame drawn the plain way: the camera-cut movie frame as the background of the whole canvas, the
// tiles over it.
struct ShowingBackgroundCase {
  const char* name;
  int32_t threads;
  bool backColour;
};
class BackgroundShowsAsDrawnWhole : public VideoFramesFixture,
                                    public ::testing::WithParamInterface<ShowingBackgroundCase> {};

TEST_P(BackgroundShowsAsDrawnWhole, EveryEncodedFrameAsThePlainDrawing) {
  const ShowingBackgroundCase c = GetParam();
  Parallel::Threads = c.threads;
  // Tile 2 shows only in its lower right part; tile 5 cannot be loaded.
  TBitmap32 holed;
  ASSERT_TRUE(Pictures::LoadPicture(LibraryIO::TileFiles[2], holed));
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) holed.SetPixel(x, y, holed.Pixel(x, y) & 0x00FFFFFFu);
  ASSERT_TRUE(Pictures::SavePicture(holed, LibraryIO::TileFiles[2], TPictureFormat::Png));
  ASSERT_TRUE(DeleteFile(LibraryIO::TileFiles[5]));
  ASSERT_NO_FATAL_FAILURE(OpenMovieOnAZoomPath());
  form_->AmountBar->SetPosition(7);  // 7 x 4 cells of 27 x 28: the canvas runs past the mosaic
  form_->ShapeBar->SetPosition(100);
  form_->DistBar->SetPosition(3);
  form_->QBar->SetPosition(10);
  form_->MethodCombo->SetItemIndex(0);
  form_->SensBar->SetPosition(40);
  form_->ResizeQCombo->SetItemIndex(2);
  form_->ResampleQuality = 2;
  form_->CBBackCol->SetChecked(c.backColour);
  form_->BackShape->SetBrushColor(0x305070);
  form_->SWVantrell->SetOn(false);
  form_->CodecCombo->SetItemIndex(2);
  form_->FPSMovie->SetItemIndex(1);
  form_->FirstFrameBar->SetPosition(1);
  form_->MovieCountBar->SetMax(30);
  form_->MovieCountBar->SetPosition(12);

  int32_t frames = 0, alike = 0;
  VO::FFFIA->OnReadFrameCanvas = [&](TObject* sender, TBitmap32& canvas, const Video::TFrameInfo& info) {
    const int32_t n = std::max(VO::FrameCounter, 1);
    const int32_t answer = VO::FIAReadFrameCanvas(sender, canvas, info);
    if (answer == 0) {
      TBitmap32 plain = VI::FrameBitmap;  // the movie frame this output frame was drawn from
      MM::CropToCameraWindow(plain, n);
      MM::RenderMosaicFrame(plain, n);
      ++frames;
      if (PictureHash(plain) == PictureHash(canvas)) ++alike;
    }
    return answer;
  };
  recorder_->FileAnswers.push_back(home_ / "run.mov");
  recorder_->Answers.push_back(mrNo);
  VO::StartDecoding(nullptr);
  ASSERT_EQ(VO::nframe, 12);
  QElapsedTimer t;
  t.start();
  while (form_->StatusBar->PanelText(1) != "Video completed" && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(form_->StatusBar->PanelText(1), "Video completed");
  // The run used both odd tiles.
  bool holedShown = false, goneShown = false;
  for (size_t i = 1; i < MM::FrameTiles.size(); ++i)
    for (int32_t tile : MM::FrameTiles[i]) holedShown |= tile == 2, goneShown |= tile == 5;
  EXPECT_TRUE(holedShown && goneShown);
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(alike, frames);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BackgroundShowsAsDrawnWhole,
    ::testing::Values(ShowingBackgroundCase{.name = "TheMovieFrameOnThreeThreads", .threads = 3, .backColour = false},
                      ShowingBackgroundCase{.name = "TheMovieFrameOnOneThread", .threads = 1, .backColour = false},
                      ShowingBackgroundCase{.name = "TheBackColourOnAllThreads", .threads = 0, .backColour = true}),
    TestSupport::NameBy<&ShowingBackgroundCase::name>());

// ---- A fly-in animation ----

struct AnimationCase {
  const char* name;
  int32_t threads;
  bool production;
  int32_t path;
  bool blendToOriginal;
  std::vector<std::string> frames;  // frames 1, 4, 8, 12 and 16 of 16
};
class AnimationFramesKept : public VideoFramesFixture, public ::testing::WithParamInterface<AnimationCase> {};

// The mosaic of 8 x 5 cells of 24 x 22 whose cells hold the six pattern tiles, turning and pulsing
// on their way in; the production render loads the tile pictures again at twice the size.
TEST_P(AnimationFramesKept, EveryDrawnFrameAsBefore) {
  const AnimationCase c = GetParam();
  Parallel::Threads = c.threads;
  XCells = 8, YCells = 5, CellWidth = 24, CellHeight = 22;
  xpix = XCells * CellWidth, ypix = YCells * CellHeight;
  const int32_t cells = XCells * YCells;
  CellPositions.assign(size_t(cells) + 1, TCellPosition{});
  LayoutCopy.assign(size_t(cells) + 1, 0);
  VideoEngine::CellFlipped.assign(size_t(cells) + 1, 0);
  TBitmap32 mosaic(xpix, ypix, clBlack32);
  for (int32_t n = 1; n <= cells; ++n) {
    CellPositions[size_t(n)] = TCellPosition{(n - 1) / YCells * CellWidth, (n - 1) % YCells * CellHeight};
    LayoutCopy[size_t(n)] = (n * 5) % 6 + 1;
    VideoEngine::CellFlipped[size_t(n)] = n % 7 == 0 ? 1 : 0;
    TBitmap32 tile;
    ASSERT_TRUE(Pictures::LoadPicture(LibraryIO::TileFiles[size_t(LayoutCopy[size_t(n)])], tile));
    Bitmap32Ops::Resample(tile, CellWidth, CellHeight, TResamplerKind::Linear)
        .DrawTo(mosaic, CellPositions[size_t(n)].X, CellPositions[size_t(n)].Y);
  }
  form_->Viewer32->Picture = mosaic;
  form_->vidw = xpix;
  form_->vidh = ypix;
  WorkBitmap = TBitmap32(xpix, ypix);
  for (int32_t y = 0; y < ypix; ++y)
    for (int32_t x = 0; x < xpix; ++x) WorkBitmap.SetPixel(x, y, Color32(uint8_t(x), uint8_t(2 * y), 90));

  form_->PathBox->SetItemIndex(c.path);
  form_->CBImplode->SetChecked(true);
  form_->CBVidRot->SetChecked(true);
  form_->CBVidSize->SetChecked(true);
  form_->RBQuick->SetChecked(!c.production);
  form_->RBProduction->SetChecked(c.production);
  form_->CBBlendToOrig->SetChecked(c.blendToOriginal);
  form_->BlurBar->SetPosition(3);
  form_->BlendBar->SetPosition(40);
  form_->ResizeQCombo->SetItemIndex(2);
  form_->ResampleQuality = 2;
  form_->BackColour = Color32(20, 30, 40);
  A::ReadAnimationSettings();
  A::ExplosionRangeX = int32_t(Round(5.0 * xpix / 16));
  A::ExplosionRangeY = int32_t(Round(5.0 * ypix / 16));
  A::AnimationFPS = 25;
  A::MakeStartPlacements();
  VO::nframe = 16;
  VO::LeadInFrames = VO::LeadOutFrames = 0;
  A::AnimationCanvas.SetSize(xpix, ypix);
  if (c.production)
    A::RenderMosaic2x(A::AnimationBackground);
  else
    A::AnimationBackground = mosaic;
  A::AnimationBackground.ResetAlpha(255);

  std::vector<std::string> frames;
  for (int32_t n = 1; n <= 16; ++n) {
    A::RenderAnimationFrame(n);  // in order: the blend toward the original accumulates
    if (n == 1 || n % 4 == 0) frames.push_back(Hex(PictureHash(VI::FrameBitmap)));
  }
  EXPECT_EQ(frames, c.frames) << "now: " << Listing(frames);
}

const std::vector<std::string> kQuickFrames = {"00cf7df81f002d1b", "704cdd10a0d37a58", "567bc5866b99666d",
                                               "20ebdda18c6d29f6", "2ab08f665081519d"};
const std::vector<std::string> kProductionFrames = {"196448e22fad6c74", "0c866f34bca00ed6", "962b07d58556a106",
                                                    "69d8ec859d2aa57d", "24efabd364d5819b"};

INSTANTIATE_TEST_SUITE_P(
    Runs, AnimationFramesKept,
    ::testing::Values(
        AnimationCase{.name = "QuickBigBang", .threads = 0, .production = false, .path = A::apBigBang,
                      .blendToOriginal = false, .frames = kQuickFrames},
        AnimationCase{.name = "QuickBigBangOnOneThread", .threads = 1, .production = false, .path = A::apBigBang,
                      .blendToOriginal = false, .frames = kQuickFrames},
        AnimationCase{.name = "ProductionSpiralBlendingToTheOriginal", .threads = 0, .production = true,
                      .path = A::apSpiral, .blendToOriginal = true, .frames = kProductionFrames},
        AnimationCase{.name = "ProductionSpiralBlendingToTheOriginalOnTwoThreads", .threads = 2, .production = true,
                      .path = A::apSpiral, .blendToOriginal = true, .frames = kProductionFrames}),
    TestSupport::NameBy<&AnimationCase::name>());

}  // namespace

