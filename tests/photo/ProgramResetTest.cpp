// The program reset gives back the state of a fresh start: a fresh run of this test program writes
// what it starts with, and this run compares it with what it has after changing the state of every
// module and resetting. The settings go through the settings writer, so whatever it writes is
// compared too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/Reports.h"
#include "engines/SuperMosaic.h"
#include "foundation/Desktop.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/PrintOptions.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/UpdateForm.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "photo/Projects.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// What the modules hold, one value a line, then the settings file the settings writer makes of it.
std::string State(const std::string& home) {
  // Each module group gets its own line in one string, so a single string comparison checks
  // everything, and a mismatch points to the group whose line differs.
  std::ostringstream s;
  s << "paths " << AppPath << "|" << HomPath << "|" << LibPath << "|" << SourceFileName << "\n";
  s << "work " << WorkBitmap.Width() << "x" << WorkBitmap.Height() << " source " << SourceBitmap.Width() << "\n";
  // Besides the three table sizes, one looked-up interface text is printed, so a table refilled to
  // its old size with other texts still shows up.
  s << "texts " << InterfaceTexts.size() << " " << InteractiveTexts.size() << " " << InformationTexts.size() << " "
    << Interface(5) << "\n";
  s << "geometry " << CellShape << " " << TileMultiplier << " " << XCells << "x" << YCells << " " << xpix << " "
    << CellWidth << " " << BlendPct << " " << ShadeSize << " " << OverlayMode << " " << CellPositions.size() << " "
    << GridOversized << " " << SelfTileCols << "\n";
  // Callbacks such as CommitRename are cast to bool, so only whether each one is set is compared;
  // function targets themselves cannot be printed or compared.
  s << "library " << LibraryName << "|" << LibraryLists.size() << " " << LibraryListCount << " "
    << LibraryIO::TileCount << " " << LibraryIO::GridSize << " " << LibraryIO::TileFiles.size() << " "
    << LibraryIO::LumIndex.size() << " " << LibraryIO::LumIndex[0] << " " << FileTypesMask << " "
    << LibraryIO::FileListMask << " " << LibraryIO::FileTypeChecked[1] << " " << LibraryIO::LibraryThreads << " "
    << bool(LibraryIO::CommitRename) << bool(LibraryIO::RedrawLibraryViews) << bool(LibraryIO::RescanLibraryLists)
    << " " << LibraryIO::LibraryDataMissing << " " << LibraryIO::CellMeanA << "\n";
  s << "layout " << CandidateCount << " " << LayoutCopy.size() << " " << LayoutCopyXCells << " " << CellEditReady
    << " " << LayoutInfo.ResampleQuality << " " << LayoutInfo.SelectedCell << " " << Candidates.ColCount() << "\n";
  s << "helpers " << SourceAspect << " " << ViewerZoom << " " << MosaicSizeMB << " " << PreviewWidth << " "
    << CropRect.Right << " " << MaskViewFiles.size() << " " << int(MaskBrushMode) << " " << MaskFileName << " "
    << Functions::SinglePictureFile << " " << Functions::CellHSL.size() << " " << bool(Functions::ParamChangeEvent)
    << bool(Functions::InitCircularBarsHook) << bool(Functions::ShowMosaicSizeHook) << " " << Functions::SaveMosaicDlg.fileName << "\n";
  // The window pointers are printed only as null or not null, because their addresses differ from
  // run to run.
  s << "support " << SourceHasAlpha << " " << PrintDPI << " " << bgo << " " << RunCancelled << " " << RandSeed << " "
    << (Form1 == nullptr) << (Form6 == nullptr) << "\n";
  s << "engine " << Engine::MatchMethod << " " << Engine::Variety << " " << Engine::TopX << " "
    << Engine::BlendBlurRadius << " " << Engine::CanvasMargin << " " << Engine::MosaicCanvas.Width() << " "
    << Engine::CellTiles.size() << " " << Engine::XMLLayout.size() << " " << Engine::RunFailure << " "
    << Engine::RunSwitches.MirrorAllowance << " " << Engine::RunSwitches.Shade << " " << Engine::AssemblyThreads
    << " " << Engine::CellSignatures.size() << "\n";
  // Only histogram bucket 7 is printed, and it is the same bucket that ChangeEveryModule sets to
  // 3.
  s << "gray " << GrayEngine::MaxQuota << " " << GrayEngine::SourceHist[7] << " " << GrayEngine::MaxSourceShare << " "
    << GrayEngine::CellTiles.size() << "\n";
  s << "circulars " << Circulars::CircAmount << " " << Circulars::CircDensity << " " << Circulars::CircBalance << " "
    << Circulars::CircCenterX << " " << Circulars::SegmentCount << " " << Circulars::SegmentCorners.size() << "\n";
  s << "super " << SuperMosaic::SuperPartsH << "x" << SuperMosaic::SuperPartsV << " " << SuperMosaic::Placements.size()
    << " " << Reports::TileHSL.size() << "\n";
  s << "print " << PrintOptions::PrintMargin << " " << int(PrintOptions::PagesAcross) << " "
    << PrintOptions::PreviewFitScale << " " << PrintOptions::OutlineLineColour << " " << UpdateChecked << " "
    << UpdateForm::InstallAfterDownload << "\n";
  s << "files " << FileIO::SourceMax << " " << FileIO::SourceCount << " " << FileIO::SourceFiles.size() << " "
    << FileIO::MaskCount << " " << FileIO::TextureIndex << " " << FileIO::ProjectIndex << " "
    << FileLists::LanguageFiles.size() << " " << FileIO::WindowViews << " " << FileIO::Starts << " "
    << FileIO::AdminNoticeSeen << " " << bool(FileIO::OnSourceChange) << "\n";
  // The last line of module state; everything after this comes from the settings writer.
  s << "program " << LanguageIO::LanguageName << " " << Projects::ProjectFileName << " "
    << Projects::StressPictureFolder << " " << Projects::StressPixelLimit << " " << Projects::StressSeed << " "
    << bool(Desktop::OpenLocalPath) << "\n";

  // The settings as the writer makes them from the state above and a new window.
  FileIO::DeriveFolders(home + "/app");
  std::filesystem::remove(FileIO::SettingsFileName());  // keys of an earlier call would stay
  // The settings are written from a freshly made window rather than the changed one, so the file
  // differs between runs only through module state.
  auto form = std::make_unique<TForm1>();
  Form1 = form.get();
  const bool saved = FileIO::SaveSettings();
  // Form1 goes back to null before returning, so no global keeps pointing at the window that
  // `form` destroys when the function ends.
  Form1 = nullptr;
  // The saved flag is printed as 1 or 0 on its own line, followed by the file's text; the test
  // passes "settings 1" to the comparison helper.
  s << "settings " << saved << "\n" << TestSupport::ReadRaw(FileIO::SettingsFileName());
  return s.str();
}

// Every value of State changed from its start.
void ChangeEveryModule(TMainFormBase& window, TForm6& progress) {
  // Chained assignments set several globals to one value; for example, all three paths become
  // "/elsewhere", so the paths line reads
  // "/elsewhere|/elsewhere|/elsewhere|/elsewhere/picture.jpg".
  AppPath = HomPath = LibPath = "/elsewhere";
  SourceFileName = "/elsewhere/picture.jpg";
  // Both bitmaps become 7 x 5, so the work line reads "work 7x5 source 7".
  WorkBitmap = SourceBitmap = TBitmap32(7, 5);
  InterfaceTexts.assign(601, "text");
  InteractiveTexts.assign(601, "text");
  InformationTexts.assign(5, "page");
  CellShape = 1.5f;
  TileMultiplier = 0.5f;
  XCells = YCells = 9;
  // `xpix`, CellWidth, BlendPct, ShadeSize and SelfTileCols all become 3 through one chained
  // assignment.
  xpix = CellWidth = BlendPct = ShadeSize = SelfTileCols = 3;
  OverlayMode = GridOversized = true;
  CellPositions.assign(10, TCellPosition{1, 2});
  LibraryName = "Other.lst";
  LibraryLists.assign(4, "Other.lst");
  // LibraryListIndex is changed here together with the count, although State does not print it.
  LibraryListCount = LibraryListIndex = 3;
  LibraryIO::TileCount = 4;
  LibraryIO::GridSize = 5;
  LibraryIO::TileFiles.assign(5, "/elsewhere/tile.jpg");
  LibraryIO::LumIndex.assign(3, 9);
  FileTypesMask = "png";
  LibraryIO::FileListMask = "*.png";
  // Six entries, with only index 1 true; State prints only `FileTypeChecked[1]`.
  LibraryIO::FileTypeChecked = {false, true, false, false, false, false};
  LibraryIO::LibraryThreads = 3;
  // Since State records only whether each callback is set, CommitRename is cleared while the two
  // library callbacks receive empty lambdas that do nothing.
  LibraryIO::CommitRename = nullptr;
  LibraryIO::RedrawLibraryViews = LibraryIO::RescanLibraryLists = [] {};
  LibraryIO::LibraryDataMissing = true;
  LibraryIO::CellMeanA = 200;
  CandidateCount = 30;
  LayoutCopy.assign(6, 1);
  LayoutCopyXCells = 5;
  CellEditReady = true;
  LayoutInfo.ResampleQuality = 3;
  LayoutInfo.SelectedCell = 2;
  Candidates.SetSize(3, 6);
  SourceAspect = ViewerZoom = MosaicSizeMB = 2;
  PreviewWidth = 50;
  CropRect = TRect{1, 1, 9, 9};
  MaskViewFiles.assign(2, "mask.jpg");
  MaskBrushMode = 2;
  MaskFileName = Functions::SinglePictureFile = "/elsewhere/mask.png";
  Functions::CellHSL.assign(8, {});
  // Empty lambdas that match each hook's signature make the hooks count as set without doing
  // anything when called.
  Functions::ParamChangeEvent = [](TObject*) {};
  Functions::InitCircularBarsHook = [] {};
  Functions::ShowMosaicSizeHook = [] {};
  Functions::SaveMosaicDlg.fileName = "/elsewhere/mosaic.jpg";
  SourceHasAlpha = bgo = RunCancelled = true;
  PrintDPI = 150;
  RandSeed = 99;
  // The globals point at windows the caller owns, and State sees only that they are not null.
  Form1 = &window;
  Form6 = &progress;
  Engine::MatchMethod = 0;
  Engine::Variety = 2;
  Engine::TopX = 30;
  Engine::BlendBlurRadius = 9;
  Engine::CanvasMargin = 4;
  Engine::MosaicCanvas = TBitmap32(3, 3);
  Engine::CellTiles.assign(4, 1);
  Engine::XMLLayout.assign(4, 1);
  Engine::RunFailure = "failed";
  Engine::RunSwitches.MirrorAllowance = 1.5f;
  Engine::RunSwitches.Shade = true;
  Engine::AssemblyThreads = 2;
  // `resize` fills the vector with default-constructed entries; only its size reaches State.
  Engine::CellSignatures.resize(3);
  GrayEngine::MaxQuota = 8;
  GrayEngine::SourceHist[7] = 3;
  GrayEngine::MaxSourceShare = 0.5f;
  GrayEngine::CellTiles.assign(3, 2);
  Circulars::CircAmount = Circulars::CircDensity = Circulars::CircBalance = 3;
  Circulars::CircCenterX = 0.1f;
  Circulars::SegmentCount = 4;
  // As with CellSignatures, only the count of corners is compared, so default entries are enough.
  Circulars::SegmentCorners.resize(5);
  SuperMosaic::SuperPartsH = SuperMosaic::SuperPartsV = 3;
  SuperMosaic::Placements.resize(4);
  Reports::TileHSL.resize(4);
  PrintOptions::PrintMargin = 9;
  PrintOptions::PagesAcross = 3;
  PrintOptions::PreviewFitScale = 0.25f;
  PrintOptions::OutlineLineColour = clWhite32;
  UpdateChecked = UpdateForm::InstallAfterDownload = true;
  FileIO::SourceMax = 3;
  FileIO::SourceCount = 2;
  FileIO::SourceFiles.assign(3, "/elsewhere/source.jpg");
  FileIO::MaskCount = FileIO::TextureIndex = FileIO::ProjectIndex = 2;
  // Two entries change the language file count that State prints in its files line.
  FileLists::LanguageFiles.assign(2, "Deutsch.lan");
  FileIO::WindowViews = "011";
  FileIO::Starts = 12;
  FileIO::AdminNoticeSeen = true;
  FileIO::OnSourceChange = [](TObject*) {};
  LanguageIO::LanguageName = "Deutsch";
  Projects::ProjectFileName = "Mine.mpr";
  Projects::StressPictureFolder = "/elsewhere";
  Projects::StressPixelLimit = 1000;
  Projects::StressSeed = 77;
  // Clearing this callback flips the last flag of State's program line.
  Desktop::OpenLocalPath = nullptr;
}

TEST(ProgramReset, GivesTheStateOfAFreshStart) {
  // Made only in the test itself: the child that records the fresh start makes no window.
  std::unique_ptr<TMainFormBase> window;
  // Both windows are declared outside the lambda and captured by reference, so they outlive
  // ChangeEveryModule and stay alive while the reset runs with Form1 and Form6 pointing at them.
  std::unique_ptr<TForm6> progress;
  const auto change = [&] {
    window = std::make_unique<TMainFormBase>();
    progress = std::make_unique<TForm6>();
    ChangeEveryModule(*window, *progress);
  };
  // State is passed as a function, together with the change and MainProgram::ResetProgramState, so
  // the helper can call it both on the recorded fresh start and on the state after changing and
  // resetting.
  TestSupport::ExpectResetGivesAFreshStart(State, "settings 1", change, MainProgram::ResetProgramState);
}

}  // namespace
