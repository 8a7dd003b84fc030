// Start: the checks before a run, the progress window, the engines in their order and the clean-up.
// One run at a time: while a run pumps messages, Start and the controls it reads are disabled, and a
// run that makes no mosaic says so instead of ending as "Ready".
#include <QApplication>
#include <QCursor>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

using Support::AddLogLine;

namespace {

// Disables Start and the controls a run reads (the window's traits name them) for as long as it
// lives, and gives every control back the state it had, on every path out of the run.
class TRunLock {
 public:
  explicit TRunLock(TForm1& f) : f_(f) { f_.LockRunInputs(); }
  ~TRunLock() { f_.UnlockRunInputs(); }
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

  // The state c takes when the lock ends (a run that enables a control does it through here).
  void RestoreAs(TControl* c, bool enabled) { f_.RestoreAfterRun(c, enabled); }

 private:
  TForm1& f_;
};

// A text of the status bar's panel 1, which starts with a blank.
std::string StatusText(const std::string& text) {
  std::string s(" ");
  s += text;
  return s;
}

// Why a run that should have made a mosaic made none.
std::string NoMosaicReason() {
  if (GridOversized) return Format("The grid of %d x %d cells is too large.", XCells, YCells);
  if (!Engine::RunFailure.empty()) return Engine::RunFailure;
  if (XCells * YCells <= 0) return "The grid has no cells.";
  if (LibraryIO::TileCount <= 0) return "The current library holds no tiles.";
  return "";
}

}  // namespace

void TForm1::ClearLastRunResults() {
  StatusBar->SetPanelText(1, "");
  // Only the colour and grayscale engines count the library's coverage: no earlier run's figure may
  // stand beside another engine's mosaic or beside a new source.
  Engine::LibraryCoverage = -1;
  for (const LanguageIO::TCaptionBinding& b : LanguageIO::MainCaptions)
    if (std::string(b.Control) == "Label17") LanguageFiles::ApplyCaption(this, b);
  RenderLbl->SetCaption("");
}

void TForm1::OfferLibraryCheckForMissingTiles() {
  const int32_t missing = Engine::MissingTileCount();
  if (missing <= 0) return;
  AddLogLine(Format("StartMosaicCreation: %d tile pictures could not be loaded", int(missing)));
  if (StressTestActive) return;
  // The cells of those tiles show the background: say so once, and offer the check that finds
  // the pictures and can drop them from the library.
  const std::string text =
      Format("%d tile pictures used by this mosaic could not be found or read.", int(missing)) + "   \r" +
      Interface(84) + "?   ";
  if (MessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes)
    LibraryIO::CheckLibraryIntegrity();
}

bool TForm1::StopRunningRun() {
  if (!runActive_) return false;
  bgo = false;
  RunCancelled = true;
  if (Form6) Form6->Hide();
  AddLogLine("The running mosaic is stopped");
  return true;
}

bool TForm1::StartMosaicCreation() {
  if (runActive_) return false;  // Start again while the running one pumps messages
  if (!SourceLoaded) return false;

  if (CBJustAddTexture->Checked() && CBTexture->Checked()) {
    Engine::ApplyTextureToView();
    PageControl1->SetActivePage(TabResult);
    return false;
  }

  RunClock.Start();
  Engine::SetMosaicGeometry();
  if (SWSingleCell->IsOn() && SWVantrell->IsOn()) {
    MessageDlg(Interactive(183) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
  if (SWSingleCell->IsOn() && !RBRectangular->Checked()) {
    MessageDlg(Interactive(186) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }

  // Tiles without colour data would all match as black; the self-tiles need no library.
  if (!SWVantrell->IsOn() && !SelfTilesActive && LibraryIO::LibraryDataMissing) {
    AddLogLine("StartMosaicCreation: refused, the library has no colour data");
    MessageDlg(LibraryIO::UnusableLibraryText(), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }

  const int32_t cells = GridOversized ? 0 : XCells * YCells;  // such a grid is refused by its engine
  if (!MosaicReady) LastCellCount = cells;
  if (LastCellCount != cells) StoreLayout = true;  // the grid changed: store the new tile choice

  runActive_ = true;
  RunCancelled = false;
  bgo = true;  // before the progress window shows: a Cancel pressed from then on is kept
  Engine::RunFailure.clear();
  Engine::ClearMissingTiles();
  ClearLastRunResults();
  ScopeExit endRun([this] { runActive_ = false; });
  std::string failure;  // set when the run made no mosaic; its reason may stay empty
  bool failed = false;
  bool superCancelled = false;  // a super mosaic's parts stop where Cancel came: the status says so
  bool partFailed = false;      // a super mosaic's part could not be made; its message said which
  {
    TRunLock lock(*this);
    TBusyCursor cursor;
    ScopeExit cleanUp([&] {
      if (Form6) Form6->Hide();
      StatusBar->SetPanelText(1, StatusText(failed || partFailed ? Interactive(131)
                                            : superCancelled ? std::string("Super mosaic cancelled.")
                                                             : Interface(154)));
      RunClock.Stop();
      RenderLbl->SetCaption(Support::DurationText(RunClock.ElapsedMs()));
    });
    try {
      StatusBar->SetPanelText(1, StatusText(Interactive(102) + "..."));
      if (Form6) Form6->ShowProgPanel(Interactive(165), Interactive(58), cells, 0);
      if (EditPanel->Visible()) ShowEditor(EditBtn);  // the cell editor is open while its panel shows
      AddLogLine(Format("StartMosaicCreation 1 %d %d", int(SuperMosaic::SuperPartsH), int(SuperMosaic::SuperPartsV)));
      cursor.Set();

      if (SelfTilesActive && !SWVantrell->IsOn()) {
        // The last run cut its tiles from the source; this one uses the current library again.
        try {
          if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();
          Functions::CalculateAndShowSize();
          AddLogLine(Format("StartMosaicCreation 2 %d %d", int(SuperMosaic::SuperPartsH), int(SuperMosaic::SuperPartsV)));
        } catch (const std::exception& e) {
          if (DeveloperMode) AddLogLine(std::string("Error at start: ") + e.what());
        }
        if (LibraryIO::LibraryDataMissing) throw std::runtime_error(LibraryIO::UnusableLibraryText());
      }

      if (!RunGoesOn()) {
        // Cancelled while the progress window appeared: no engine begins.
        AddLogLine("StartMosaicCreation: cancelled before the mosaic was begun");
        CellEditReady = false;
        Engine::AbandonRun();
        bgo = true;
      } else if (SuperInfo->Visible()) {
        MosaicReady = false;
        SuperMosaic::CreateRectangularMosaic();
        superCancelled = RunCancelled;
        partFailed = !Engine::RunFailure.empty();
        failed = !MosaicReady && !RunCancelled;  // a cancelled run is no failure
      } else {
        CellEditReady = false;
        const int32_t method = MethodCombo->ItemIndex();
        AddLogLine(Format("StartMosaicCreation 3 %d", int(method)));
        // The result of this run replaces the shown one; an engine that ends without a result leaves
        // this clear, and the user is told.
        MosaicReady = false;
        if (SWVantrell->IsOn()) Functions::CreateSelfTileLibrary();
        if (SWSmart->IsOn()) SmartGrid::CreateSmartMosaic();
        if (!RBRectangular->Checked()) Circulars::CreateCircularMosaic();
        if (method == mmBlackAndWhite) GrayEngine::CreateGrayScaleMosaic();
        if (RBRectangular->Checked() && !SWSmart->IsOn() && method < mmBlackAndWhite) Engine::CreateMosaic();
        lock.RestoreAs(CBJustAddTexture, true);
        if (bgo) Functions::UpdateZoomLabel();
        bgo = true;
        failed = !MosaicReady && !RunCancelled;  // a cancelled run is no failure
      }
      if (failed) failure = NoMosaicReason();
    } catch (const std::exception& e) {
      if (DeveloperMode) AddLogLine(std::string("Error at start: ") + e.what());
      failed = true;
      failure = e.what();
    } catch (...) {
      failed = true;
    }
  }
  runActive_ = false;

  StoreLayout = true;
  LastCellCount = GridOversized ? 0 : XCells * YCells;
  PageControl1->SetActivePage(TabResult);

  if (failed) {
    AddLogLine("StartMosaicCreation: no mosaic was made" + (failure.empty() ? std::string() : ": " + failure));
    if (!StressTestActive) {
      std::string text = Interactive(131) + "   ";
      if (!failure.empty()) text += "\r" + failure + "   ";
      MessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    }
  }
  OfferLibraryCheckForMissingTiles();
  return !failed;
}
