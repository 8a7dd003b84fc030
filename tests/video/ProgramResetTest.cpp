// The program reset gives back the state of a fresh start: a fresh run of this test program writes
// what it starts with, and this run compares it with what it has after changing the state of the
// video modules and resetting. The settings go through the settings writer, so whatever it writes
// is compared too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

#include "foundation/Desktop.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/PathEditor.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/VideoPanels.h"
#include "video_engine/VideoSmartGrid.h"

namespace {


// What the modules hold, one value a line, then the settings file the settings writer makes of it.
std::string State(const std::string& home) {
  std::ostringstream s;
  // Each line starts with its module's name, so a difference between the fresh and the reset text
  // shows which module kept a value. The two form pointers print as 0 or 1 for set or empty.
  s << "shared " << HomPath << "|" << SourceFileName << " " << XCells << " " << CellShape << " "
    << LibraryIO::TileCount << " " << LibraryName << " " << (Form1 == nullptr) << (VideoForm1 == nullptr) << "\n";
  s << "engine " << VideoEngine::MatchMethod << " " << VideoEngine::TopX << " " << VideoEngine::BrightnessTolerance
    << " " << VideoEngine::CellFlipped.size() << " " << VideoEngine::CellTiles.size() << "\n";
  // Bitmaps and containers are printed by width or size, and handlers and owned objects through
  // bool(), that is, only whether one is present.
  s << "input " << VideoInput::moviefile << " " << VideoInput::wmov << " " << VideoInput::FFrames << " "
    << VideoInput::FIsBytes << " " << VideoInput::PlayerStopped << " " << VideoInput::FrameBitmap.Width() << " "
    << VideoInput::PlayerPanelBounds.Right << " " << bool(VideoInput::FFDecoder) << bool(VideoInput::ReadVideoDataEx)
    << "\n";
  s << "output " << VideoOutput::nframe << " " << VideoOutput::FrameCounter << " " << VideoOutput::LeadInFrames << " "
    << VideoOutput::bmosa << " " << VideoOutput::FrameFolder << " " << VideoOutput::SaveVideoFile << " "
    << VideoOutput::LastVideoFile << " " << VideoOutput::SaveVideoDlg.fileName << " " << bool(VideoOutput::FFEncoder) << "\n";
  // The single cell PathPoints[1][1] stands for the whole point table.
  s << "path " << CameraPath::ipad << " " << CameraPath::mfr << " " << CameraPath::MovieFrameRate << " "
    << CameraPath::SelectedPathRow << " " << CameraPath::PathChanged << " " << CameraPath::PathPoints[1][1] << " "
    << CameraPath::frames.size() << " " << CameraPath::PathSamples.size() << " " << CameraPath::PathFileName << " "
    << CameraPath::KeyPoints.RowCount() << " " << PathEditor::FollowLeft << "\n";
  s << "movie " << MovieMosaic::FrameTiles.size() << " " << MovieMosaic::wid0 << " " << MovieMosaic::FirstAnalysedFrame
    << " " << MovieMosaic::AnalysedFrames << " " << bool(MovieMosaic::LoadSourcePicture) << "\n";
  s << "animation " << Animations::PlacedTiles.size() << " " << Animations::AnimMosaicWidth << " "
    << Animations::AnimationFPS << " " << Animations::ExplosionRangeX << " " << Animations::AnimationCanvas.Width()
    << " " << bool(Animations::SmartMosaic2xRenderer) << " " << Animations::TestPanelWidth << " "
    << bool(Animations::PlaceTestView) << "\n";
  s << "grid " << VideoSmartGrid::SmartLevelGrid.size() << " " << VideoSmartGrid::SmartLeafCount << " "
    << bool(VideoPanels::BuildSmartGrid) << " " << VideoLayout::LayoutInfo.Variety << "\n";
  // FileIO::SourceFiles is not printed here; it reaches the comparison only through what the
  // settings writer makes of it.
  s << "files " << FileIO::SourceMax << " " << FileIO::SourceCount << " " << FileIO::ProjectIndex << " "
    << FileIO::MoviePathCount << " " << LanguageIO::LanguageName << " " << FileIO::ProjectValues.size() << " "
    << FileIO::ProjectFileName << " " << FileIO::WindowViews << " " << FileIO::Starts << " "
    << FileIO::AdminNoticeSeen << " " << bool(FileIO::OnMuteSound) << " " << bool(Desktop::OpenLocalPath) << "\n";

  // The settings as the writer makes them from the state above and a new window.
  FileIO::DeriveFolders(home + "/app");
  std::filesystem::remove(FileIO::SettingsFileName());  // keys of an earlier call would stay
  // A new window on each call, so the settings the writer takes from window controls are those of
  // a fresh window whatever the test's own window holds.
  auto form = std::make_unique<TVideoFormBase>();
  InstallVideoForm(form.get());
  FileIO::SaveSettings();
  // Uninstalled before the form is destroyed at the end of this function, so the global never
  // points at a freed window.
  InstallVideoForm(nullptr);
  // The file is appended as it is, so every key the writer derives from module state is compared
  // too.
  s << "settings\n" << TestSupport::ReadRaw(FileIO::SettingsFileName());
  return s.str();
}

// Every value of State changed from its start.
void ChangeEveryModule(TVideoFormBase& window) {
  // Installing the window also flips the VideoForm1 == nullptr flag that State prints.
  InstallVideoForm(&window);
  HomPath = SourceFileName = LibraryName = "/elsewhere";
  XCells = 7;
  CellShape = 2;
  LibraryIO::TileCount = 3;
  VideoEngine::MatchMethod = VideoEngine::vmUseAllTiles;
  VideoEngine::TopX = VideoEngine::BrightnessTolerance = 3;
  VideoEngine::CellFlipped.assign(3, 1);
  VideoEngine::CellTiles.assign(3, 1);
  VideoInput::moviefile = "/elsewhere/film.mp4";
  VideoInput::wmov = VideoInput::FFrames = 9;
  VideoInput::FIsBytes = VideoInput::PlayerStopped = true;
  VideoInput::FrameBitmap = TBitmap32(3, 2);
  VideoInput::PlayerPanelBounds = TRect{0, 0, 5, 5};
  // Non-empty owners flip the bool() flags that State prints for the decoder and the encoder.
  VideoInput::FFDecoder = std::make_unique<Video::TFFDecoder>();
  VideoInput::ReadVideoDataEx = [] { return true; };
  VideoOutput::nframe = VideoOutput::FrameCounter = VideoOutput::LeadInFrames = 4;
  VideoOutput::bmosa = true;
  VideoOutput::FrameFolder = VideoOutput::SaveVideoFile = VideoOutput::SaveVideoDlg.fileName = "/elsewhere/out";
  VideoOutput::LastVideoFile = "/elsewhere/out.mp4";
  VideoOutput::FFEncoder = std::make_unique<Video::TFFEncoder>();
  CameraPath::ipad = CameraPath::mfr = CameraPath::SelectedPathRow = 5;
  CameraPath::MovieFrameRate = 25;
  CameraPath::PathChanged = true;
  CameraPath::PathPoints[1][1] = 8;
  // Only the sizes count here, because State prints sizes, so default elements are enough.
  CameraPath::frames.assign(3, {});
  CameraPath::PathSamples.assign(3, {});
  CameraPath::PathFileName = "walk.pth";
  CameraPath::KeyPoints.SetRowCount(6);
  PathEditor::FollowLeft = 4;
  MovieMosaic::FrameTiles.assign(3, {});
  MovieMosaic::wid0 = MovieMosaic::FirstAnalysedFrame = MovieMosaic::AnalysedFrames = 6;
  MovieMosaic::LoadSourcePicture = [] { return true; };
  Animations::PlacedTiles.resize(4);
  Animations::AnimMosaicWidth = Animations::ExplosionRangeX = Animations::TestPanelWidth = 7;
  Animations::AnimationFPS = 30;
  Animations::AnimationCanvas = TBitmap32(2, 2);
  // Cleared where the other handlers are set. Going by this function's aim of changing every
  // value, this one holds a renderer at the start, so the reset has to install one again. The same
  // holds for BuildSmartGrid and OpenLocalPath.
  Animations::SmartMosaic2xRenderer = nullptr;
  Animations::PlaceTestView = [](const Animations::TTestViewPlace&) {};
  VideoSmartGrid::SmartLevelGrid.resize(3);
  VideoSmartGrid::SmartLeafCount = 9;
  VideoPanels::BuildSmartGrid = nullptr;
  VideoLayout::LayoutInfo.Variety = 7;
  FileIO::SourceMax = 2;
  FileIO::SourceCount = FileIO::ProjectIndex = FileIO::MoviePathCount = 1;
  FileIO::SourceFiles.assign(3, "/elsewhere/source.jpg");
  LanguageIO::LanguageName = "Deutsch";
  FileIO::ProjectValues.assign(5, 1);
  FileIO::ProjectFileName = "Mine.mpr";
  FileIO::WindowViews = "0110";
  FileIO::Starts = 40;
  FileIO::AdminNoticeSeen = true;
  FileIO::OnMuteSound = [](TObject*) {};
  Desktop::OpenLocalPath = nullptr;
}

TEST(ProgramReset, GivesTheStateOfAFreshStart) {
  // Made only in the test itself: the child that records the fresh start makes no window.
  std::unique_ptr<TVideoFormBase> window;
  // The window is made only when the change runs, so a run that only records the fresh start
  // creates no window.
  const auto change = [&] {
    window = std::make_unique<TVideoFormBase>();
    ChangeEveryModule(*window);
  };
  // The helper gets the state recorder, the settings section name, the change and the reset. As
  // the file's opening comment says, the state after the change and ResetProgramState is compared
  // with what a fresh run records.
  TestSupport::ExpectResetGivesAFreshStart(State, "[Settings]", change, MainProgram::ResetProgramState);
}

}  // namespace
