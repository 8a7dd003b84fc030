// The Start button and the parameter handlers: the checks and refusals before a run, one run at a
// time, a run that makes no mosaic and says so, the read-outs of the self-tile grid and the
// super-mosaic split, and the whole road from a started window with a settings file, a source picture
// and a small library to a finished mosaic, with Cancel from the progress window.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "foundation/PopUpFormWindow.h"
#include "photo/ProgramState.h"
#include "photo/Projects.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::TempHome;

// The four regions of the source picture, top-left, top-right, bottom-left, bottom-right.
const TColor32 kRegions[4] = {Color32(200, 40, 40), Color32(40, 170, 60), Color32(50, 70, 210),
                              Color32(230, 210, 40)};

// A picture in four equal quarters of the region colours.
TBitmap32 Quarters(int32_t w, int32_t h) {
  // Paints the whole picture in the first colour, then the other three quarters over it. With odd
  // sizes the right and bottom quarters take the extra column or row: w = 5 splits at x = 2 into
  // widths 2 and 3.
  TBitmap32 picture(w, h, kRegions[0]);
  picture.FillRect(Rect(w / 2, 0, w, h / 2), kRegions[1]);
  picture.FillRect(Rect(0, h / 2, w / 2, h), kRegions[2]);
  picture.FillRect(Rect(w / 2, h / 2, w, h), kRegions[3]);
  return picture;
}

// Moves every channel by d and clamps it to 0..255, so a shade never wraps. With d = 12 the yellow
// region's red 230 becomes 242; with d = -12 its blue 40 becomes 28.
TColor32 Shade(TColor32 c, int32_t d) {
  auto ch = [d](uint8_t v) { return uint8_t(std::clamp(int32_t(v) + d, 0, 255)); };
  return Color32(ch(RedComponent(c)), ch(GreenComponent(c)), ch(BlueComponent(c)));
}

// Uniform tiles: four shades of every region colour (none of them the region's own, so a placed tile
// tells itself from the source under it) and a few colours the source does not have.
std::vector<TColor32> TileColours() {
  // Gives 20 colours in a fixed order: the 16 shades, four per region in kRegions order, then the
  // four colours the source lacks. MakeLibrary numbers the tile files in this same order.
  std::vector<TColor32> colours;
  for (TColor32 c : kRegions)
    for (int32_t d : {-12, -6, 6, 12}) colours.push_back(Shade(c, d));
  // None of these four colours lies within 16 of any region colour, so a cell that takes one of
  // them fails ExpectCellsNearTheirRegions.
  for (TColor32 c : {clWhite32, clBlack32, Color32(128, 128, 128), Color32(0, 200, 200)}) colours.push_back(c);
  return colours;
}

// Writes the tiles as PNG pictures and makes them the library `name` (files in LibPath, and in memory).
void MakeLibrary(const std::string& folder, const std::string& name, const std::vector<TColor32>& colours) {
  // Each colour becomes a 40 x 40 flat PNG named tile00.png, tile01.png and so on inside folder.
  // The returned paths, in that order, form the list handed to the analysis.
  TStringList list;
  for (size_t i = 0; i < colours.size(); ++i)
    list.Add(TestSupport::WriteUniformPng(folder + Format("/tile%02d.png", int(i)), 40, 40, colours[i]));
  // An ASSERT in a void helper only leaves the helper, so a failed analysis is reported while the
  // calling test carries on with whatever library state remains.
  ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures(name, list, nullptr));
  // Selects the new library by its list-file name, the same "name.lst" form that the settings file
  // in DispatchWindow writes under Library=.
  LibraryName = name + ".lst";
}

// True when red, green and blue each differ by at most tolerance. A tile shaded by ±12 from its
// region passes at 16, while any other region colour fails by far more.
bool Near(TColor32 a, TColor32 b, int32_t tolerance) {
  return std::abs(RedComponent(a) - RedComponent(b)) <= tolerance &&
         std::abs(GreenComponent(a) - GreenComponent(b)) <= tolerance &&
         std::abs(BlueComponent(a) - BlueComponent(b)) <= tolerance;
}

// Every cell of the result, sampled at its centre, lies near the colour of the region under it.
void ExpectCellsNearTheirRegions(const TBitmap32& result, int32_t sourceW, int32_t sourceH) {
  // An empty result would make the scaling divisions below meaningless, so the check stops there
  // at once.
  ASSERT_FALSE(result.Empty());
  int32_t checked = 0;
  // Cells are numbered from 1 to XCells * YCells. CellPositions holds each cell's top-left corner
  // in result pixels, so its centre is that corner plus half a cell.
  for (int32_t n = 1; n <= XCells * YCells; ++n) {
    const int32_t cx = CellPositions[size_t(n)].X + CellWidth / 2, cy = CellPositions[size_t(n)].Y + CellHeight / 2;
    // The source point under the cell centre; cells astride a border are left out.
    const double sx = double(cx) * sourceW / result.Width(), sy = double(cy) * sourceH / result.Height();
    // bx and by are one cell's width and height in source pixels. Example: a result 1152 wide over
    // a 480 source with 72-pixel cells gives bx = 30, so centres with sx between 210 and 270 are
    // skipped.
    const double bx = double(CellWidth) * sourceW / result.Width(), by = double(CellHeight) * sourceH / result.Height();
    if (std::abs(sx - sourceW / 2.0) < bx || std::abs(sy - sourceH / 2.0) < by) continue;
    // The index adds 1 for the right half and 2 for the bottom half, which matches the order of
    // kRegions. A centre at source point (300, 250) of a 480 x 320 picture gives 1 + 2 = 3, the
    // yellow quarter.
    const int32_t region = (sx >= sourceW / 2.0 ? 1 : 0) + (sy >= sourceH / 2.0 ? 2 : 0);
    EXPECT_TRUE(Near(result.Pixel(cx, cy), kRegions[region], 16))
        << "cell " << n << " at " << cx << "," << cy << " shows " << std::hex << result.Pixel(cx, cy);
    // TileColours holds no region colour exactly, so an exact match means the cell shows the
    // source under it and no placed tile.
    EXPECT_NE(result.Pixel(cx, cy), kRegions[region]) << "cell " << n << " shows the source, not a tile";
    ++checked;
  }
  // The border rule may skip many cells. Requiring more than a third of all cells to be compared
  // keeps the check from passing on an almost empty sample.
  EXPECT_GT(checked, XCells * YCells / 3);
}

// Runs action at the first message pump of what happens next (a run pumps messages while it works).
void AtFirstPump(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// ---- The handlers on the models, without a window ----

class Dispatch : public PhotoHomeFixture {
 protected:
  // Builds both forms without any window. Form1 and Form6 point at the fixture's objects for
  // handlers that reach the forms through those globals. The progress form's repaint hook only
  // counts, so a test can tell whether a run showed its progress window.
  void SetUp() override {
    PhotoHomeFixture::SetUp();
    LanguageIO::Language.LoadBuiltInTexts();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    progress_ = std::make_unique<TForm6>();
    Form6 = progress_.get();
    progress_->OnRepaint = [this](TObject*) { ++progressShown_; };
    // With FormReady on, the parameter handlers act at once.
    // ParamChangeFollowsTheBarsOnlyWhenTheWindowIsReady turns it off to show the difference.
    form_->FormReady = true;
    // bgo starts every test true; the tests below expect it to be true again after each run,
    // finished or cancelled.
    bgo = true;
  }
  void TearDown() override {
    // The globals are cleared before the objects they point at are destroyed, so nothing reached
    // through Form6 or Form1 outlives its form.
    Form6 = nullptr;
    progress_.reset();
    Form1 = nullptr;
    form_.reset();
    PhotoHomeFixture::TearDown();
  }
  // Acts as if a picture had been loaded: the source and the working copy both become the picture,
  // and SetMosaicGeometry recomputes XCells, YCells and the cell sizes from it.
  void LoadSource(const TBitmap32& picture) {
    SourceBitmap = picture;
    WorkBitmap = picture;
    form_->SourceLoaded = true;
    Engine::SetMosaicGeometry();
  }
  // Panel 1 of the status bar carries the run's status, always with a leading space, such as "
  // Ready".
  std::string Status() const { return form_->StatusBar->PanelText(1); }
  // A 480 x 480 source over the quads library, at a size that makes it a super mosaic.
  void LoadSuperMosaic(bool lowRes) {
    MakeLibrary(home_ / "tiles", "Quads", TileColours());
    LoadSource(Quarters(480, 480));
    form_->CBLowRes->SetChecked(lowRes);
    // Together with CBLowRes, these three positions decide the super-mosaic size and its split;
    // ACancelledSuperMosaic... spells out what they give for the 480 x 480 source.
    form_->SuperSizeBar->SetPosition(25);
    form_->CellsizeBar->SetPosition(72);
    form_->AmountBar->SetPosition(40);
  }

  // form_ and progress_ own the two forms for one test; the globals Form1 and Form6 only borrow
  // them.
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm6> progress_;
  int32_t progressShown_ = 0;
};

TEST_F(Dispatch, StartWithoutAPictureDoesNothing) {
  // A usable library is in place, so only the missing source can be why Start does nothing.
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  form_->StatusBar->SetPanelText(1, " before");
  form_->RenderLbl->SetCaption("before");
  // With no source loaded, Start must leave everything alone: no message, no progress repaint, the
  // status and render label as set above, and the page still on preprocessing.
  form_->StartBtn->Click();
  // Even a warning message would count as a reaction, so the recorder must stay empty.
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_EQ(progressShown_, 0);
  EXPECT_EQ(Status(), " before");
  EXPECT_EQ(form_->RenderLbl->Caption(), "before");
  EXPECT_FALSE(form_->MosaicReady);
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabPreproc);
}

// A4: 50 cells across at most, 200 with stone mosaic data.
TEST_F(Dispatch, TheStoneSwitchRewritesTheCellSizeLabelAndTheAmountLimit) {
  // The cell-size bar is moved first, so both label captions below carry the same figure, 56, with
  // and without the unit.
  form_->CellsizeBar->SetPosition(56);
  form_->SWSaveStone->SetOn(true);
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "Cell size: 56 mm");
  // Stone mode raises the amount limit from 50 to 200, as the heading comment states, and
  // switching it off lowers the limit again.
  EXPECT_EQ(form_->AmountBar->Max(), 200);
  form_->SWSaveStone->SetOn(false);
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "Cell size: 56");
  EXPECT_EQ(form_->AmountBar->Max(), 50);
}

// One refusal: which switches are on, whether the circle pattern is chosen, and the exact warning
// text, trailing spaces included.
struct RefusalCase {
  const char* name;
  bool selfTiles, singleCell, circle;
  const char* text;
};
class StartRefusal : public Dispatch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartRefusal, SaysWhyAndChangesNothing) {
  const RefusalCase& c = GetParam();
  // The source and the library are both valid, so the switch combination alone causes the refusal.
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  recorder_->Answers = {mrNo, mrNo, mrNo};  // no single-cell picture chosen now
  if (c.circle) form_->RBCircle->SetChecked(true);
  form_->SWVantrell->SetOn(c.selfTiles);
  form_->SWSingleCell->SetOn(c.singleCell);
  // Switching Single Cell on can itself speak (its offer is answered No above), so the list is
  // cleared to count only what Start says.
  recorder_->Messages.clear();
  form_->StatusBar->SetPanelText(1, " before");

  form_->StartBtn->Click();
  // Exactly one warning, and nothing the run would change has changed. Start stays enabled, so the
  // user can correct the switches and try again.
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, c.text);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_EQ(progressShown_, 0);
  EXPECT_EQ(Status(), " before");
  EXPECT_FALSE(form_->MosaicReady);
  EXPECT_FALSE(form_->SelfTilesActive);
  EXPECT_TRUE(form_->StartBtn->Enabled());
}

// The last lambda turns each row's name into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefusal,
    ::testing::Values(
        RefusalCase{"BothSpecialSwitches", true, true, false,
                    "You cannot have two special actions active the same time (Vantrell and Single Cell).   "},
        RefusalCase{"BothSpecialSwitchesOnCircles", true, true, true,
                    "You cannot have two special actions active the same time (Vantrell and Single Cell).   "},
        RefusalCase{"SingleCellOnCircles", false, true, true,
                    "The single-cell mode only works with the rectangular pattern.   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, EitherSpecialSwitchWarnsWhenTheOtherIsOn) {
  // An existing single picture means turning Single Cell on does not ask for one, so the only
  // message possible is the conflict warning.
  Functions::SinglePictureFile = TestSupport::WriteUniformPng(home_ / "single.png", 32, 32, clWhite32);
  form_->SWVantrell->SetOn(true);
  EXPECT_TRUE(recorder_->Messages.empty());
  // Edit is disabled while a special switch is on and comes back only once both switches are off
  // again.
  EXPECT_FALSE(form_->EditBtn->Enabled());
  form_->SWSingleCell->SetOn(true);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->LastText(),
            "You cannot have two special actions active the same time (Vantrell and Single Cell).   ");
  form_->SWVantrell->SetOn(false);
  form_->SWSingleCell->SetOn(false);
  EXPECT_TRUE(form_->EditBtn->Enabled());
}

TEST_F(Dispatch, SingleCellWithoutItsPictureOffersToChooseOne) {
  // The single picture points at a file that does not exist, which makes the switch offer to
  // choose one.
  Functions::SinglePictureFile = home_ / "missing.png";
  // No declines the offer, so the file dialog must never open.
  recorder_->Answers = {mrNo};
  form_->SWSingleCell->SetOn(true);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text,
            "You first need to select the image which will serve as the single image.   \r"
            "Would you like to do this now?   ");
  // The offer is a Yes/No question in exactly this order of buttons.
  EXPECT_EQ(recorder_->Messages[0].buttons, (std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
  EXPECT_FALSE(form_->EditBtn->Enabled());
}

TEST_F(Dispatch, SingleCellWithoutItsPictureCanChooseOneAtOnce) {
  Functions::SinglePictureFile = home_ / "missing.png";
  const std::string picture = TestSupport::WriteUniformPng(home_ / "single.png", 32, 32, clWhite32);
  // Yes makes the handler open the file dialog. FileAnswers supplies the path the dialog returns;
  // that path becomes the single picture and ticks the menu item.
  recorder_->Answers = {mrYes};
  recorder_->FileAnswers = {picture};
  form_->SWSingleCell->SetOn(true);
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(Functions::SinglePictureFile, picture);
  EXPECT_TRUE(form_->Singlepict1->Checked);
}

TEST_F(Dispatch, LoadingAProjectWithBothSpecialSwitchesOnAsksNothing) {
  Functions::SinglePictureFile = home_ / "missing.png";
  const std::string project = home_ / "special.mpr";
  // A minimal project in INI form whose two keys turn both special switches on, while the single
  // picture is missing.
  ASSERT_TRUE(WriteFileAtomic(project, "[Project]\r\nVar26=1\r\nVar32=1\r\n"));
  TIniFile ini(project);
  // Reading a project must not ask anything: neither the conflict warning nor the single-picture
  // offer appears. Loading is false again afterwards.
  EXPECT_TRUE(Projects::ReadProjectFile(ini));
  EXPECT_TRUE(form_->SWVantrell->IsOn());
  EXPECT_TRUE(form_->SWSingleCell->IsOn());
  EXPECT_FALSE(form_->Loading);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(recorder_->FileRequests.empty());
}

TEST_F(Dispatch, StartClosesTheOpenCellEditor) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // The editor is hidden first, so only the Edit click below can show it.
  form_->EditPanel->SetVisible(false);
  form_->StartBtn->Click();
  // Only a finished colour run sets CellEditReady, and Edit relies on it to open the editor.
  ASSERT_TRUE(CellEditReady);
  form_->EditBtn->Click();
  ASSERT_TRUE(form_->EditPanel->Visible());
  // A second Start with the editor open closes it, puts the Edit caption back and still makes a
  // new mosaic.
  form_->StartBtn->Click();
  EXPECT_FALSE(form_->EditPanel->Visible());
  EXPECT_EQ(form_->EditBtn->Caption(), "Edit");
  EXPECT_TRUE(form_->MosaicReady);
}

TEST_F(Dispatch, TheBlackAndWhiteMethodMakesAMosaicOfTheLibrarysTiles) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // Index 4 is the black and white method; AdaptiveModeTakesTheGrayMethodAway checks that this
  // item reads "Black and white optimized".
  form_->MethodCombo->SetItemIndex(4);
  form_->StartBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_FALSE(CellEditReady) << "the cell editor works on colour runs only";
  const TBitmap32& result = form_->Viewer32->Picture;
  // The gray result has exactly the grid's size, xpix by ypix, with no margin around it.
  ASSERT_EQ(result.Width(), xpix);
  ASSERT_EQ(result.Height(), ypix);
  // Every cell with a tile shows that flat tile's colour at its centre; only the black tile's level
  // (0) goes without one.
  int32_t tiled = 0;
  for (int32_t n = 1; n <= XCells * YCells; ++n) {
    // GrayEngine::CellTiles[n] is the tile index placed in cell n; 0 means the cell got no tile.
    const int32_t t = GrayEngine::CellTiles[size_t(n)];
    if (t == 0) continue;
    ++tiled;
    // Cell numbers run down each column. With YCells = 16, cell 17 is column 1, row 0.
    const int32_t column = (n - 1) / YCells, row = (n - 1) % YCells;
    // The tiles are flat, so one sample of the library's colour data, entry [1][1], stands for the
    // colour of the whole tile.
    const TColor32 c = Color32(uint8_t(LibraryIO::TileR[t][1][1]), uint8_t(LibraryIO::TileG[t][1][1]),
                               uint8_t(LibraryIO::TileB[t][1][1]));
    EXPECT_EQ(result.Pixel(column * CellWidth + CellWidth / 2, row * CellHeight + CellHeight / 2), c) << "cell " << n;
  }
  // Only the black tile's level goes untiled, so at least three quarters of the cells must carry a
  // tile.
  EXPECT_GT(tiled, XCells * YCells * 3 / 4);
}

TEST_F(Dispatch, JustTheTextureLaysItOverTheShownResultWithoutARun) {
  LoadSource(Quarters(240, 160));
  // The result view holds a flat picture and no mosaic, which shows that the texture is laid over
  // whatever is shown.
  form_->Viewer32->Picture = TBitmap32(120, 80, Color32(10, 20, 30));
  form_->TextureImg->Picture = TBitmap32(16, 16, clWhite32);
  form_->CBTexture->SetChecked(true);
  // With both texture boxes ticked, Start only overlays the texture and turns to the result page:
  // no progress window and no run.
  form_->CBJustAddTexture->SetChecked(true);
  form_->StartBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_EQ(progressShown_, 0);
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabResult);
  // TransBar3 at 80: the white texture covers the picture at a fifth of its strength.
  EXPECT_TRUE(Near(form_->Viewer32->Picture.Pixel(60, 40), Color32(59, 67, 75), 2))
      << std::hex << form_->Viewer32->Picture.Pixel(60, 40);
}

TEST_F(Dispatch, DuringARunStartAndTheControlsItReadsAreDisabled) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // With the log on, each run writes its "StartMosaicCreation" steps to the log book, which the
  // loop below counts.
  form_->LogEnabled = true;
  // A control disabled before the run must stay disabled after it: the run's re-enabling does not
  // switch on every control.
  form_->CBOverlay->SetEnabled(false);  // disabled before the run: stays so after it
  bool seen = false, startEnabled = true, amountEnabled = true, openEnabled = true, runActive = false;
  // The lambda runs at the run's first pump, so it sees the controls as the run set them and tries
  // two ways of starting a second run.
  AtFirstPump([&] {
    seen = true;
    runActive = form_->RunActive();
    startEnabled = form_->StartBtn->Enabled();
    amountEnabled = form_->AmountBar->Enabled();
    openEnabled = form_->Open1->Enabled();
    form_->StartBtn->Click();           // a click on the disabled button does nothing
    form_->StartMosaicCreation();        // nor does a call while the run is under way
  });
  // Click returns only after the run, so the lambda has already run and its flags hold what it
  // saw.
  form_->StartBtn->Click();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(runActive);
  EXPECT_FALSE(startEnabled);
  EXPECT_FALSE(amountEnabled);
  EXPECT_FALSE(openEnabled);

  // Exactly one "StartMosaicCreation 1" line proves that neither the nested click nor the direct
  // call began a second run.
  int32_t starts = 0;
  for (const std::string& line : form_->LogBook->Lines())
    if (line.find("StartMosaicCreation 1") != std::string::npos) ++starts;
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(form_->RunActive());
  EXPECT_TRUE(form_->StartBtn->Enabled());
  EXPECT_TRUE(form_->AmountBar->Enabled());
  EXPECT_TRUE(form_->Open1->Enabled());
  EXPECT_FALSE(form_->CBOverlay->Enabled());
  EXPECT_TRUE(form_->CBJustAddTexture->Enabled());
}

TEST_F(Dispatch, ClosingTheWindowStopsTheRunFirst) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  bool flagDuringClose = true, canClose = true;
  AtFirstPump([&] {
    // The close query arrives while the run is still going: it clears bgo, the run's go flag, and
    // still lets the window close.
    form_->OnCloseQuery(form_.get(), canClose);
    flagDuringClose = bgo;
  });
  form_->StartBtn->Click();
  EXPECT_FALSE(flagDuringClose);
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(progress_->Visible());
  // The run stopped before its cells were all placed, so the cell editor has nothing to work on.
  EXPECT_FALSE(CellEditReady);  // the assembly stopped before the cells were placed
  EXPECT_TRUE(bgo);             // set again for the next run
  // After the run there is nothing left to stop, so a second stop request reports false.
  EXPECT_FALSE(form_->StopRunningRun());  // nothing runs any more
}

// Two tile pictures moved away after the library was made: their cells show the background, and
// after the run the user is told how many were missing and offered the library check.
struct MissingTilesCase {
  const char* name;
  int check;  // the answer to the offer
};
class MissingTiles : public Dispatch, public ::testing::WithParamInterface<MissingTilesCase> {};

TEST_P(MissingTiles, AreCountedOnceAndTheLibraryCheckIsOffered) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  form_->DistBar->SetPosition(1);  // the best tile of every cell, so both runs choose alike
  form_->BackShape->SetBrushColor(0xFF00FF);
  // The same seed before both runs, together with DistBar at 1, makes the second run choose the
  // same tile for every cell, so tileOfCell stays valid for it.
  RandSeed = 11;
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady);
  ASSERT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();

  const int32_t cells = XCells * YCells;
  // Candidates[0][n] is the tile chosen for cell n. Slot 0 is left unused so that index and cell
  // number agree.
  std::vector<int32_t> tileOfCell(size_t(cells) + 1, 0);
  for (int32_t n = 1; n <= cells; ++n) tileOfCell[size_t(n)] = Candidates[0][n];
  // Sorting and then std::unique leave each used tile index once. Deleting the two lowest still
  // leaves at least one used tile on disk, since three or more are used.
  std::vector<int32_t> used(tileOfCell.begin() + 1, tileOfCell.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  ASSERT_GE(used.size(), 3u);
  const int32_t goneA = used[0], goneB = used[1];
  // TileFiles maps a tile index to the path of its picture on disk.
  const std::string fileA = LibraryIO::TileFiles[size_t(goneA)], fileB = LibraryIO::TileFiles[size_t(goneB)];
  ASSERT_TRUE(DeleteFile(fileA));
  ASSERT_TRUE(DeleteFile(fileB));

  recorder_->Answers = {GetParam().check, mrNo};  // the check's own offer to repair: not now
  RandSeed = 11;
  form_->StartBtn->Click();
  EXPECT_TRUE(form_->MosaicReady);
  ASSERT_GE(recorder_->Messages.size(), 1u);
  const auto& offer = recorder_->Messages[0];
  EXPECT_EQ(offer.text, "2 tile pictures used by this mosaic could not be found or read.   \r"
                        "Check library integrity?   ");
  EXPECT_EQ(offer.type, TMsgDlgType::mtWarning);
  EXPECT_EQ(offer.buttons, (std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
  // On Yes the check's report is the second message; it begins with interactive text 79 and names
  // both deleted files. On No the offer is the only message.
  if (GetParam().check == mrYes) {
    ASSERT_EQ(recorder_->Messages.size(), 2u);
    const std::string& listed = recorder_->Messages[1].text;
    EXPECT_EQ(listed.rfind(Interactive(79), 0), 0u) << listed;
    EXPECT_NE(listed.find(fileA), std::string::npos);
    EXPECT_NE(listed.find(fileB), std::string::npos);
  } else {
    EXPECT_EQ(recorder_->Messages.size(), 1u);
  }
  // Neither answer removes or rewrites the library: its list file is still there.
  EXPECT_TRUE(FileExists(LibPath + "/Quads.lst")) << "the library is left as it is";

  // With "Apply background colour" on, the cells of the missing tiles show that colour.
  const TBitmap32& result = form_->Viewer32->Picture;
  int32_t background = 0;
  for (int32_t n = 1; n <= cells; ++n) {
    // Cell positions are shifted by Engine::CanvasOffset before sampling, matching where the cells
    // lie in the shown picture.
    const TColor32 centre = result.Pixel(CellPositions[size_t(n)].X + Engine::CanvasOffset + CellWidth / 2,
                                         CellPositions[size_t(n)].Y + Engine::CanvasOffset + CellHeight / 2);
    const bool gone = tileOfCell[size_t(n)] == goneA || tileOfCell[size_t(n)] == goneB;
    // A cell shows the magenta background exactly when its tile was deleted, so the two sides of
    // this comparison must agree.
    EXPECT_EQ(centre == Color32(255, 0, 255), gone) << "cell " << n << " tile " << tileOfCell[size_t(n)];
    if (gone) ++background;
  }
  EXPECT_GT(background, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingTiles,
                         ::testing::Values(MissingTilesCase{.name = "CheckNow", .check = mrYes},
                                           MissingTilesCase{.name = "NotNow", .check = mrNo}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, ARunWithEveryTilePictureInPlaceSaysNothingOfMissingTiles) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  form_->StartBtn->Click();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // With every picture present the missing-tile counter is zero as well as silent.
  EXPECT_EQ(Engine::MissingTileCount(), 0);
}

// Cancel pressed in each phase of a rectangular run: the run stops in that phase, no later phase
// begins, and the window is left ready for the next run. Before the assembly nothing is shown as a
// result; during it the cells placed so far are shown.
struct CancelPhaseCase {
  const char* name;
  int text;             // the interactive text the progress label shows in that phase
  int32_t atProgress;   // the gauge value at which Cancel is pressed
  bool assembled;       // the phase is the assembly
};
class CancelInPhase : public Dispatch, public ::testing::WithParamInterface<CancelPhaseCase> {};

// Each row cancels one phase of a rectangular run at a chosen gauge value and then checks that the
// next run still works from start to end.
TEST_P(CancelInPhase, StopsThereAndLeavesTheWindowReady) {
  const CancelPhaseCase& c = GetParam();
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  form_->AmountBar->SetPosition(40);
  // In these phases the progress label shows the interactive text followed by "...", and nothing
  // else.
  const std::string phase = Interactive(c.text) + "...";
  std::vector<std::string> captions;
  bool cancelled = false;
  // Records every caption as it is set, so the last entry shows the phase the run ended in.
  progress_->ProgLbl->Sync = [&] { captions.push_back(progress_->ProgLbl->Caption()); };
  // Runs on every gauge update. The flag lets Cancel be pressed only once, at the first update
  // inside the phase that reaches the threshold.
  progress_->ProgGauge->Sync = [&] {
    if (!cancelled && progress_->ProgLbl->Caption() == phase && progress_->ProgGauge->Progress() >= c.atProgress) {
      cancelled = true;
      progress_->CancelBtn->Click();
    }
  };
  form_->StartBtn->Click();
  // The hooks capture locals of this test, so they are removed before the second run.
  progress_->ProgGauge->Sync = nullptr;
  progress_->ProgLbl->Sync = nullptr;

  ASSERT_TRUE(cancelled);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.back(), phase) << "no later phase began";
  EXPECT_TRUE(RunCancelled);
  EXPECT_TRUE(bgo) << "set again for the next run";
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_FALSE(progress_->Visible());
  EXPECT_FALSE(form_->RunActive());
  EXPECT_TRUE(form_->StartBtn->Enabled());
  EXPECT_TRUE(form_->AmountBar->Enabled());
  // Even a cancelled run leaves the status at " Ready", not at a failure text.
  EXPECT_EQ(Status(), " Ready");
  EXPECT_FALSE(CellEditReady);
  // Only a cancel during the assembly leaves a result shown; earlier phases show the source again,
  // 240 x 160.
  EXPECT_EQ(form_->MosaicReady, c.assembled);
  if (!c.assembled) {
    EXPECT_EQ(form_->Viewer32->Picture.Width(), 240) << "the result view shows the source again";
    EXPECT_EQ(form_->Viewer32->Picture.Height(), 160);
  }

  // The second run must run to the end: no message, a mosaic, the cell editor ready, and
  // RunCancelled cleared.
  form_->StartBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(CellEditReady);
  EXPECT_FALSE(RunCancelled);
}

// The thresholds differ by phase: the assembly waits until 25 so that some cells are placed before
// Cancel.
INSTANTIATE_TEST_SUITE_P(
    Phases, CancelInPhase,
    ::testing::Values(CancelPhaseCase{.name = "Canvas", .text = 182, .atProgress = 2, .assembled = false},
                      CancelPhaseCase{.name = "Analysis", .text = 105, .atProgress = 1, .assembled = false},
                      CancelPhaseCase{.name = "Optimising", .text = 119, .atProgress = 1, .assembled = false},
                      CancelPhaseCase{.name = "Assembly", .text = 106, .atProgress = 25, .assembled = true}),
    [](const auto& row) { return std::string(row.param.name); });

// The same for the grayscale engine and the adaptive grid, which ran to their end before.
enum class OtherEngine { Gray, Adaptive };
struct OtherCancelCase {
  const char* name;
  OtherEngine engine;
  int text;            // the progress label in that phase starts with this interactive text
  int32_t atProgress;
  bool assembled;
};
class CancelOtherEngine : public Dispatch, public ::testing::WithParamInterface<OtherCancelCase> {};

TEST_P(CancelOtherEngine, StopsInThatPhase) {
  const OtherCancelCase& c = GetParam();
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  if (c.engine == OtherEngine::Gray) {
    LoadSource(Quarters(240, 160));
    form_->AmountBar->SetPosition(40);
    form_->MethodCombo->SetItemIndex(4);
  } else {
    // The same 1200 x 800 source, 300 x 200 preview and amount 24 as in
    // AdaptiveGridFromPatternToSavedMosaic, large enough for a grid with finer levels.
    LoadSource(Quarters(1200, 800));
    PreviewWidth = 300;
    PreviewHeight = 200;
    Functions::CreateViewLayers();
    form_->AmountBar->SetPosition(24);
    // AdaptiveBtn computes the grid and turns SWSmart on; the ASSERT makes sure the run below is
    // an adaptive one.
    form_->AdaptiveBtn->Click();
    ASSERT_TRUE(form_->SWSmart->IsOn());
  }
  const std::string phase = Interactive(c.text);
  // The adaptive labels start with the interactive text and carry more after it, so the match is a
  // prefix test.
  auto inPhase = [&phase](const std::string& caption) { return caption.rfind(phase, 0) == 0; };
  std::vector<std::string> captions;
  int32_t highest = 0;
  bool cancelled = false;
  progress_->ProgLbl->Sync = [&] { captions.push_back(progress_->ProgLbl->Caption()); };
  progress_->ProgGauge->Sync = [&] {
    // After Cancel, highest keeps the largest gauge value still reported, which measures how far
    // the work ran on.
    if (cancelled) highest = std::max(highest, progress_->ProgGauge->Progress());
    if (!cancelled && inPhase(progress_->ProgLbl->Caption()) && progress_->ProgGauge->Progress() >= c.atProgress) {
      cancelled = true;
      highest = progress_->ProgGauge->Progress();
      progress_->CancelBtn->Click();
    }
  };
  form_->StartBtn->Click();
  progress_->ProgGauge->Sync = nullptr;
  progress_->ProgLbl->Sync = nullptr;

  ASSERT_TRUE(cancelled);
  ASSERT_FALSE(captions.empty());
  EXPECT_TRUE(inPhase(captions.back())) << "a later phase began: " << captions.back();
  // Placements may finish their current step, but the gauge may rise at most 50 above the value at
  // which Cancel was pressed.
  EXPECT_LE(highest, c.atProgress + 50) << "the placements stopped soon after Cancel";
  EXPECT_EQ(form_->MosaicReady, c.assembled);
  EXPECT_TRUE(bgo);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_FALSE(progress_->Visible());
  EXPECT_TRUE(form_->StartBtn->Enabled());
  EXPECT_EQ(Status(), " Ready");

  form_->StartBtn->Click();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelOtherEngine,
    ::testing::Values(
        OtherCancelCase{.name = "GrayAssembly", .engine = OtherEngine::Gray, .text = 106, .atProgress = 50,
                        .assembled = true},
        OtherCancelCase{.name = "AdaptiveFirstLevelMatching", .engine = OtherEngine::Adaptive, .text = 59,
                        .atProgress = 1, .assembled = false},
        OtherCancelCase{.name = "AdaptiveFirstLevelAssembly", .engine = OtherEngine::Adaptive, .text = 60,
                        .atProgress = 25, .assembled = true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, CancelAsTheProgressWindowAppearsBeginsNoEngine) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // A first full run leaves a mosaic on show, so the test can see that the next Start gives it up.
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady);
  form_->LogEnabled = true;
  // Cancel is now pressed at the progress window's first repaint, before any engine has begun.
  progress_->OnRepaint = [this](TObject*) { progress_->CancelBtn->Click(); };
  form_->StartBtn->Click();
  EXPECT_TRUE(RunCancelled);
  EXPECT_TRUE(bgo);
  EXPECT_FALSE(form_->MosaicReady) << "Start gave up the last result; no new one is shown";
  EXPECT_FALSE(CellEditReady);
  EXPECT_EQ(form_->Viewer32->Picture.Width(), 240);
  // Neither the third start step nor the optimisation engine ever wrote to the log, so the run
  // stopped before either.
  for (const std::string& line : form_->LogBook->Lines()) {
    EXPECT_EQ(line.find("StartMosaicCreation 3"), std::string::npos) << line;
    EXPECT_EQ(line.find("Optimization engine"), std::string::npos) << line;
  }
  EXPECT_TRUE(form_->StartBtn->Enabled());
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// Three ways of damaging the library: its data file deleted, its data file replaced by two short
// lines, or one tile picture deleted while loading verifies the pictures.
enum class Damage { DataMissing, DataShort, PictureGone };
struct UnusableCase {
  const char* name;
  Damage damage;
};
class UnusableLibrary : public Dispatch, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableLibrary, StartRefusesItByName) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  switch (GetParam().damage) {
    case Damage::DataMissing: ASSERT_TRUE(DeleteFile(LibPath + "/Quads.dat")); break;
    case Damage::DataShort: TestSupport::WriteRaw(LibPath + "/Quads.dat", "1\r\n2\r\n"); break;
    case Damage::PictureGone:
      form_->CBVerifyLib->SetChecked(true);
      ASSERT_TRUE(DeleteFile(home_ / "tiles/tile00.png"));
      break;
  }
  // Mirrors how the program loads a library: the data is read only when the library initialises.
  if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();  // as the program loads a library
  // Tiles are still counted, so the refusal is about the colour data and not about an empty
  // library.
  ASSERT_GT(LibraryIO::TileCount, 0);
  EXPECT_EQ(form_->Label24->Caption(), "No colour data: please repair the library or make it again.");
  // Loading may already have said something, so the list is cleared to count only what Start says.
  recorder_->Messages.clear();

  form_->StartBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text,
            "The library \"Quads\" cannot be used: its colour data is missing or does not fit its pictures.   \r"
            "Please repair the library or make it again.   ");
  EXPECT_EQ(progressShown_, 0);
  EXPECT_FALSE(form_->MosaicReady);
  EXPECT_TRUE(form_->StartBtn->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableLibrary,
                         ::testing::Values(UnusableCase{"DataFileMissing", Damage::DataMissing},
                                           UnusableCase{"DataFileRefused", Damage::DataShort},
                                           UnusableCase{"PictureDroppedOnLoading", Damage::PictureGone}),
                         [](const auto& info) { return std::string(info.param.name); });

// One grid that is too large: the method index, whether the adaptive grid is on, and the size text
// the refusal must name.
struct OversizeCase {
  const char* name;
  int32_t method;
  bool smart;
  const char* grid;
};
class OversizedGrid : public Dispatch, public ::testing::WithParamInterface<OversizeCase> {};

// A 16 x 500000 picture passes the picture checks. Its grid is refused before any per-cell list is
// made: 400 x 12 500 000 cells would wrap in 32 bits, and the adaptive grid's finest level has
// 200 x 6 250 000.
TEST_P(OversizedGrid, StartRefusesItBeforeMakingAnything) {
  const OversizeCase& c = GetParam();
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // Amount 100, density 100 and random placement push the cell count as high as the controls
  // allow.
  form_->AmountBar->SetPosition(100);
  ASSERT_EQ(form_->AmountBar->Position(), 100);
  form_->DensityBar->SetPosition(100);
  form_->CBRandom->SetChecked(true);
  form_->MethodCombo->SetItemIndex(c.method);
  form_->SWSmart->SetOn(c.smart);
  // The tall picture is loaded after the bars are set, so the geometry computed from it uses these
  // settings.
  LoadSource(TBitmap32(16, 500000, clWhite32));
  // The per-cell lists are emptied first, so anything Start made would show up as a non-empty
  // list.
  Engine::CellTiles.clear();
  GrayEngine::CellTiles.clear();
  CellPositions.clear();
  recorder_->Messages.clear();

  form_->StartBtn->Click();
  EXPECT_TRUE(Engine::CellTiles.empty());
  EXPECT_TRUE(GrayEngine::CellTiles.empty());
  EXPECT_TRUE(CellPositions.empty());
  EXPECT_FALSE(form_->MosaicReady);
  // Worked: 400 x 12 500 000 = 5 000 000 000 cells, above 2^32 = 4 294 967 296.
  ASSERT_EQ(recorder_->Messages.size(), 2u) << recorder_->LastText();
  EXPECT_EQ(recorder_->Messages[0].text, Interactive(128) + "   \r" + Interactive(129) + "   ");
  EXPECT_EQ(recorder_->Messages[1].text,
            Interactive(131) + "   \rThe grid of " + c.grid + " cells is too large.   ");
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedGrid,
                         ::testing::Values(OversizeCase{"ColourMatching", 1, false, "400 x 12500000"},
                                           OversizeCase{"Grayscale", 4, false, "400 x 12500000"},
                                           OversizeCase{"AdaptiveGrid", 1, true, "200 x 6250000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A super mosaic (40 x 40 cells of 72 pixels: 32 MB, two parts at a threshold of 25 MB) cancelled while
// its whole pass draws the low-resolution copy: nothing half made is shown or written, and the status
// says so.
TEST_F(Dispatch, ACancelledSuperMosaicShowsAndWritesNothingHalfMadeAndSaysSo) {
  // The low-resolution copy is on, so the whole pass draws the copy that a cancel must not leave
  // on disk.
  LoadSuperMosaic(true);
  ASSERT_TRUE(form_->SuperInfo->Visible());
  // The output folder exists, so an empty folder afterwards is due to the cancel and not to a
  // failed write.
  ASSERT_TRUE(ForceDirectories(SavPath));
  const std::string phase = Interactive(106) + "...";
  bool cancelled = false;
  progress_->ProgGauge->Sync = [&] {
    // Cancel at gauge 25 or above of the assembly phase, once.
    if (!cancelled && progress_->ProgLbl->Caption() == phase && progress_->ProgGauge->Progress() >= 25) {
      cancelled = true;
      progress_->CancelBtn->Click();
    }
  };
  form_->StartBtn->Click();
  progress_->ProgGauge->Sync = nullptr;

  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(Status(), " Super mosaic cancelled.");
  EXPECT_FALSE(form_->MosaicReady);
  // The half-made result is not shown: the view holds the 480-pixel source again.
  EXPECT_EQ(form_->Viewer32->Picture.Width(), 480) << "the result view shows the source again";
  EXPECT_FALSE(FileExists(SavPath + "/Mosaic_LowRes_Full.bmp"));
  // Not just the low-resolution file: no .bmp file at all may be left in the folder.
  EXPECT_TRUE(ListFiles(SavPath, {".bmp"}).empty());
  EXPECT_TRUE(bgo);
  EXPECT_TRUE(form_->StartBtn->Enabled());
}

// Records, with every message, whether the progress window was still showing under it.
class TProgressWatchingRecorder : public TDialogRecorder {
 public:
  // One entry per message, in the order the messages came.
  std::vector<bool> OverProgress;
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    // Checks Form6 for null first, so messages shown with no progress form record false.
    OverProgress.push_back(Form6 != nullptr && Form6->Visible());
    return TDialogRecorder::MessageDlg(text, type, buttons);
  }
};

struct SuperEndCase {
  const char* name;
  bool folderBlocked;  // the output folder lies under a file: no part can be written
  const char* status;
  const char* message;  // how the one closing message begins
};
class SuperMosaicEnd : public Dispatch, public ::testing::WithParamInterface<SuperEndCase> {};

// Each row ends a super-mosaic run one way and expects exactly one closing message, shown only
// after the progress window has gone.
TEST_P(SuperMosaicEnd, SaysSoInTheStatusAndInOneMessageOverNoProgressWindow) {
  const SuperEndCase& c = GetParam();
  // The watching recorder replaces the fixture's one, both as the dialog handler and as recorder_,
  // so the helpers read the same list.
  auto recorder = std::make_shared<TProgressWatchingRecorder>();
  SetDialogHandler(recorder);
  recorder_ = recorder;
  LoadSuperMosaic(false);
  ASSERT_TRUE(form_->SuperInfo->Visible());
  if (c.folderBlocked) {
    // A plain file named blocked makes blocked/out impossible to create, so no part can be
    // written.
    TestSupport::WriteRaw(home_ / "blocked", "a file");
    SavPath = home_ / "blocked/out";
  } else {
    ASSERT_TRUE(ForceDirectories(SavPath));
  }
  form_->StartBtn->Click();

  // The status carries the row's text behind the usual leading space.
  EXPECT_EQ(Status(), std::string(" ") + c.status);
  ASSERT_EQ(recorder->Messages.size(), 1u) << recorder->LastText();
  EXPECT_EQ(recorder->LastText().rfind(c.message, 0), 0u) << recorder->LastText();
  // The closing message must not sit over a progress window that is still showing.
  EXPECT_FALSE(recorder->OverProgress[0]);
  EXPECT_TRUE(form_->StartBtn->Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuperMosaicEnd,
    ::testing::Values(SuperEndCase{"AllPartsSaved", false, "Ready", "The super-mosaic has been saved in:"},
                      SuperEndCase{"NoPartWritten", true, "Mosaic creation is aborted.", "Part 1 / "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The run's time ----

// Answers every message as the recorder does, after the user has looked at it for 77 seconds of the
// test's clock, which stands still otherwise.
class TSlowReader : public TDialogRecorder {
 public:
  // Starts at a nonzero tick so that a difference of zero cannot come from an unset clock.
  uint64_t Clock = 1000000;
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    // Each message costs 77 000 ticks, the 77 seconds of the comment above; nothing else moves the
    // clock.
    Clock += 77000;
    return TDialogRecorder::MessageDlg(text, type, buttons);
  }
};

enum class TimedRun { Super, AdaptiveSuper, GraySuper, RectangularWithAReportWarning, GrayWithAReportWarning };

struct RunTimeCase {
  const char* name;
  TimedRun run;
};
class RunTime : public Dispatch, public ::testing::WithParamInterface<RunTimeCase> {};

// The time shown is the work's: a message during or at the end of the run does not count.
TEST_P(RunTime, LeavesOutTheTimeAMessageWaitsForTheUser) {
  auto reader = std::make_shared<TSlowReader>();
  SetDialogHandler(reader);
  recorder_ = reader;
  // The run's clock reads the reader's clock, so time passes only while a message waits.
  form_->RunClock.Ticks = [&reader] { return reader->Clock; };
  const TimedRun run = GetParam().run;
  // The three super runs share one setup; the gray and adaptive ones then change the method or the
  // grid.
  if (run == TimedRun::Super || run == TimedRun::AdaptiveSuper || run == TimedRun::GraySuper) {
    LoadSuperMosaic(false);
    ASSERT_TRUE(ForceDirectories(SavPath));
    if (run == TimedRun::GraySuper) form_->MethodCombo->SetItemIndex(4);
    if (run == TimedRun::AdaptiveSuper) {
      // After switching the adaptive grid on, geometry and the super-mosaic check are computed
      // again, so the split follows the adaptive grid.
      form_->SWSmart->SetOn(true);
      Engine::SetMosaicGeometry();
      SuperMosaic::CheckSuperMosaic();
    }
    ASSERT_TRUE(form_->SuperInfo->Visible());
  } else {
    MakeLibrary(home_ / "tiles", "Quads", TileColours());
    LoadSource(Quarters(240, 160));
    form_->AmountBar->SetPosition(20);
    if (run == TimedRun::GrayWithAReportWarning) form_->MethodCombo->SetItemIndex(4);
    // The frequency report cannot be written: the output folder lies under a file.
    TestSupport::WriteRaw(home_ / "blocked", "a file");
    SavPath = home_ / "blocked/out";
    // With the frequency report on and its folder blocked, a rectangular or gray run ends with a
    // warning message.
    form_->SaveFreqCSV = true;
  }
  form_->StartBtn->Click();

  // A run that showed no message would prove nothing about leaving message time out.
  ASSERT_FALSE(reader->Messages.empty()) << "the run showed no message";
  // Super runs may end without a shown mosaic, so only the other runs must have one.
  EXPECT_TRUE(form_->MosaicReady || run == TimedRun::Super || run == TimedRun::AdaptiveSuper ||
              run == TimedRun::GraySuper);
  // "0.0 sec" means every 77-second wait was left out of the time shown.
  EXPECT_EQ(form_->RenderLbl->Caption(), "0.0 sec") << reader->LastText();
  SetDialogHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTime,
    ::testing::Values(RunTimeCase{"SuperMosaicClosingMessage", TimedRun::Super},
                      RunTimeCase{"AdaptiveSuperMosaicClosingMessage", TimedRun::AdaptiveSuper},
                      RunTimeCase{"GraySuperMosaicClosingMessage", TimedRun::GraySuper},
                      RunTimeCase{"RectangularReportWarning", TimedRun::RectangularWithAReportWarning},
                      RunTimeCase{"GrayReportWarning", TimedRun::GrayWithAReportWarning}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, TilesCutFromTheSourceNeedNoUsableLibrary) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // The data file is deleted and the library reloaded, so it can no longer be used for a library
  // run.
  ASSERT_TRUE(DeleteFile(LibPath + "/Quads.dat"));
  if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();
  // MosBar sets the self-tile cell size, so the run cuts its tiles from the source.
  form_->MosBar->SetPosition(30);
  form_->SWVantrell->SetOn(true);
  form_->StartBtn->Click();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();

  form_->SWVantrell->SetOn(false);  // back to the library, which still has no colour data
  form_->StartBtn->Click();
  // Back on the library, the run ends without a mosaic: the status shows interactive text 131 and
  // a message names the library.
  EXPECT_EQ(Status(), std::string(" ").append(Interactive(131)));  // the run ends without a mosaic
  EXPECT_NE(recorder_->LastText().find("The library \"Quads\" cannot be used"), std::string::npos)
      << recorder_->LastText();
}

TEST_F(Dispatch, ARunWithTilesCutFromTheSourceIsFollowedByALibraryRun) {
  LoadSource(Quarters(240, 160));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // The library's tile count is remembered so the second run can show that the library's tiles are
  // back in place.
  const int32_t libraryTiles = LibraryIO::TileCount;
  form_->MosBar->SetPosition(30);  // 8 x 5 pieces of the source
  form_->SWVantrell->SetOn(true);
  form_->StartBtn->Click();
  EXPECT_TRUE(form_->SelfTilesActive);
  // MosBar 30 on 240 x 160 cuts 8 x 5 = 40 pieces, which replace the library's tiles for the run.
  EXPECT_EQ(LibraryIO::TileCount, 40);
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_EQ(Status(), " Ready");

  form_->SWVantrell->SetOn(false);
  form_->StartBtn->Click();
  EXPECT_EQ(LibraryIO::TileCount, libraryTiles);
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_EQ(Status(), " Ready");
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// One failing run: the source size, whether a library is made, and the reason the closing message
// must give.
struct FailureCase {
  const char* name;
  int32_t sourceW, sourceH;
  bool library;
  const char* reason;
};
class FailedRun : public Dispatch, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRun, EndsWithAFailureStatusAndAMessage) {
  const FailureCase& c = GetParam();
  LoadSource(Quarters(c.sourceW, c.sourceH));
  // Without MakeLibrary the library holds no tiles, which is the EmptyLibrary row.
  if (c.library) MakeLibrary(home_ / "tiles", "Quads", TileColours());
  form_->StartBtn->Click();
  // The failure comes after the run has begun: the progress window was shown once and is gone
  // again.
  EXPECT_EQ(progressShown_, 1);
  EXPECT_FALSE(progress_->Visible());
  EXPECT_FALSE(form_->MosaicReady);
  EXPECT_EQ(Status(), " Mosaic creation is aborted.");
  ASSERT_FALSE(recorder_->Messages.empty());
  // The closing message is the aborted text followed by the row's reason, each line padded with
  // three spaces.
  EXPECT_EQ(recorder_->LastText(), std::string("Mosaic creation is aborted.   \r") + c.reason + "   ");
  EXPECT_TRUE(form_->StartBtn->Enabled());
  EXPECT_TRUE(bgo);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRun,
                         ::testing::Values(FailureCase{"EmptyLibrary", 240, 160, false,
                                                       "The current library holds no tiles."},
                                           FailureCase{"NoRows", 2000, 16, true, "The grid has no cells."}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Read-outs and parameter handlers ----

struct SelfTileCase {
  // The self-tile cell size set on MosBar, and the grid text the number label must show for a 1200
  // x 800 source.
  int32_t mosBar;
  const char* numbers;
};
class SelfTileGrid : public Dispatch, public ::testing::WithParamInterface<SelfTileCase> {};

TEST_P(SelfTileGrid, MosBarShowsTheCellSizeAndTheGrid) {
  LoadSource(TBitmap32(1200, 800, clWhite32));
  // The bar is first moved to another value, so the second SetPosition is a change for every row.
  form_->MosBar->SetPosition(GetParam().mosBar == 24 ? 25 : 24);
  form_->MosBar->SetPosition(GetParam().mosBar);
  // Worked: 1200 / 24 = 50 and 800 / 24 = 33.3 give 50 x 33; 1200 / 144 = 8.3 and 800 / 144 = 5.6
  // give 8 x 5. Partial cells are dropped.
  EXPECT_EQ(form_->MosNumberLbl->Caption(), GetParam().numbers);
  EXPECT_EQ(form_->MosSizeLbl->Caption(), "Cell size: " + std::to_string(GetParam().mosBar));
  EXPECT_EQ(SelfTileWidth, GetParam().mosBar);
  EXPECT_EQ(SelfTileHeight, GetParam().mosBar);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelfTileGrid,
                         ::testing::Values(SelfTileCase{24, "50 x 33 (=1650)"}, SelfTileCase{144, "8 x 5 (=40)"},
                                           SelfTileCase{8, "150 x 100 (=15000)"}),
    [](const auto& info) { return "MosBar" + std::to_string(info.param.mosBar); });

TEST_F(Dispatch, FinetuneRefusesTooFewPartsAndAppliesEnough) {
  // Starts from a single part each way, so a refused apply visibly leaves 1 x 1.
  SuperMosaic::SuperPartsH = SuperMosaic::SuperPartsV = 1;
  form_->MinDivLbl->SetCaption("6");
  // 2 x 2 = 4 parts, fewer than the minimum 6 shown in MinDivLbl.
  form_->FineH->SetValue(2);
  form_->FineV->SetValue(2);
  form_->FineApplyBtn->Click();
  EXPECT_EQ(recorder_->LastText(), "Not enough divisions.   \rYou should at least have 6 divisions.   ");
  EXPECT_EQ(SuperMosaic::SuperPartsH, 1);
  EXPECT_EQ(SuperMosaic::SuperPartsV, 1);

  // 3 x 2 = 6 meets the minimum: it is applied without a second message.
  form_->FineH->SetValue(3);
  form_->FineApplyBtn->Click();
  EXPECT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(SuperMosaic::SuperPartsH, 3);
  EXPECT_EQ(SuperMosaic::SuperPartsV, 2);
  // After a successful apply the cancel button reads "Close", and the super-mosaic button shows
  // the new split.
  EXPECT_EQ(form_->FineCancelBtn->Caption(), "Close");
  EXPECT_EQ(form_->SuperBtn->Caption(), "Super Mosaic activated\rNumber of parts: 3H x 2V");

  // A tools window is shown through Form3 so the test can see Close hide it; the global is cleared
  // before the window goes out of scope.
  TForm3 tools;
  Form3 = &tools;
  tools.Show();
  form_->FineCancelBtn->Click();
  EXPECT_EQ(form_->FineCancelBtn->Caption(), "Cancel");
  EXPECT_FALSE(tools.Visible());
  Form3 = nullptr;

  // A minimum that is not a number applies nothing.
  form_->FineCancelBtn->SetCaption("Close");
  // An empty minimum cannot be read as a number: nothing is applied, no message is given, and the
  // cancel caption returns to "Cancel".
  form_->MinDivLbl->SetCaption("");
  form_->FineH->SetValue(5);
  form_->FineApplyBtn->Click();
  EXPECT_EQ(SuperMosaic::SuperPartsH, 3);
  EXPECT_EQ(form_->FineCancelBtn->Caption(), "Cancel");
  EXPECT_EQ(recorder_->Messages.size(), 1u);
}

TEST_F(Dispatch, ParamChangeFollowsTheBarsOnlyWhenTheWindowIsReady) {
  LoadSource(Quarters(240, 160));
  // With the window not ready, moving the bar changes nothing: XCells keeps the value LoadSource
  // computed.
  form_->FormReady = false;
  form_->AmountBar->SetPosition(40);
  EXPECT_EQ(XCells, 24);

  form_->FormReady = true;
  // Ready again: the grid follows the bar, and the amount label shows the new value.
  form_->AmountBar->SetPosition(50);
  EXPECT_EQ(XCells, 50);
  EXPECT_EQ(form_->AmountLbl->Caption().find("50") != std::string::npos, true);

  // A nested call while one runs only updates the labels.
  form_->ParamChangeBusy = true;
  // While ParamChangeBusy is set, the grid keeps 50 and only the label follows to 60.
  form_->AmountBar->SetPosition(60);
  EXPECT_EQ(XCells, 50);
  EXPECT_NE(form_->AmountLbl->Caption().find("60"), std::string::npos);
  form_->ParamChangeBusy = false;
}

// A TransBar3 position and the master alpha the texture preview layer must get for it.
struct TextureAlphaCase {
  int32_t position;
  uint8_t alpha;
};
class TextureLayerAlpha : public Dispatch, public ::testing::WithParamInterface<TextureAlphaCase> {};

TEST_P(TextureLayerAlpha, FollowsTransBar3) {
  LoadSource(Quarters(240, 160));
  // CreateViewLayers makes the texture preview layer that the bar's handler writes to.
  Functions::CreateViewLayers();
  ASSERT_TRUE(Functions::TexturePreviewLayer.Valid());
  // The bar is first moved to another value, so every row's position is a change.
  form_->TransBar3->SetPosition(GetParam().position == 50 ? 51 : 50);
  form_->TransBar3->SetPosition(GetParam().position);
  EXPECT_EQ(Functions::TexturePreviewLayer->MasterAlpha, GetParam().alpha);
}

// The rows fit 255 x (100 - position) / 100 rounded: 80 gives 51, 50 gives 127.5, rounded to 128.
INSTANTIATE_TEST_SUITE_P(Cases, TextureLayerAlpha,
                         ::testing::Values(TextureAlphaCase{100, 0}, TextureAlphaCase{0, 255},
                                           TextureAlphaCase{50, 128}, TextureAlphaCase{80, 51}),
    [](const auto& info) { return "Transparency" + std::to_string(info.param.position); });

TEST_F(Dispatch, BrightnessPreviewStartsEachTimeFromTheUnadjustedPreview) {
  LoadSource(Quarters(240, 160));
  // A flat preview of gray 100, so a brightness change shows in any pixel.
  PreviewBitmap = TBitmap32(20, 20, Color32(100, 100, 100));
  form_->BrgtBar->SetPosition(10);
  const TColor32 once = form_->PreViewer->Picture.Pixel(5, 5);
  EXPECT_GT(RedComponent(once), 100);
  // The label shows twice the bar's position; the contrast label below does the same, while
  // saturation is shown as it stands.
  EXPECT_EQ(form_->BrightLbl->Caption(), "20");
  // Back at 0 the preview is exactly the unadjusted picture again.
  form_->BrgtBar->SetPosition(0);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), Color32(100, 100, 100));
  // Setting 10 again gives the same pixel as the first time, so each adjustment starts from the
  // unadjusted preview and adjustments never pile up.
  form_->BrgtBar->SetPosition(10);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), once);

  form_->CntrBar->SetPosition(-7);
  form_->SatnBar->SetPosition(33);
  EXPECT_EQ(form_->ContrastLbl->Caption(), "-14");
  EXPECT_EQ(form_->SaturationLbl->Caption(), "33");

  // Reset puts all three bars to 0 and the preview back to the unadjusted picture.
  form_->ResetPreBtn->Click();
  EXPECT_EQ(form_->BrgtBar->Position(), 0);
  EXPECT_EQ(form_->CntrBar->Position(), 0);
  EXPECT_EQ(form_->SatnBar->Position(), 0);
  EXPECT_EQ(form_->PreViewer->Picture.Pixel(5, 5), Color32(100, 100, 100));
}

TEST_F(Dispatch, GenerateSmartGridKeepsTheWorkingSourceAtFullSize) {
  LoadSource(TBitmap32(1200, 800, clWhite32));
  // A non-square shape is set so the test can see the adaptive grid reset it to 100.
  form_->ShapeBar->SetPosition(150);
  SourceWidth = 300;  // a crop leaves the size in preview pixels
  SourceHeight = 200;
  // The working source is rebuilt from the full 1200 x 800 source and not from the 300 x 200
  // recorded by the crop.
  form_->AdaptiveBtn->Click();
  EXPECT_TRUE(form_->SWSmart->IsOn());
  EXPECT_EQ(form_->ShapeBar->Position(), 100);
  EXPECT_FALSE(form_->SmartGridGenerating);
  // Whole square cells of CellsizeBar (36) over the full working source.
  EXPECT_EQ(WorkBitmap.Width(), 33 * 36);
  // Worked: 1200 / 36 = 33.3 and 800 / 36 = 22.2 round down to 33 and 22 whole cells, 1188 x 792.
  EXPECT_EQ(WorkBitmap.Height(), 22 * 36);
  EXPECT_EQ(SourceWidth, WorkBitmap.Width());
  EXPECT_EQ(SourceHeight, WorkBitmap.Height());
  EXPECT_TRUE(recorder_->Messages.empty());
}

// Generate pattern shows the grid over the preview, Start makes the adaptive mosaic, Save writes it;
// a later grid from a parameter change leaves the finished mosaic in place.
TEST_F(Dispatch, AdaptiveGridFromPatternToSavedMosaic) {
  LoadSource(Quarters(1200, 800));
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  PreviewWidth = 300;
  PreviewHeight = 200;
  Functions::CreateViewLayers();
  // Amount 24 sets the base grid's columns across the source.
  form_->AmountBar->SetPosition(24);
  form_->DistBar->SetPosition(1);  // a pool of the two best tiles
  form_->AdaptiveBtn->Click();
  ASSERT_TRUE(form_->SWSmart->IsOn());
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // The grid: black outlines on a white layer of the preview's size.
  const TBitmap32& layer = form_->PreViewer->Layers[0].Bitmap;
  ASSERT_EQ(layer.Width(), 300);
  ASSERT_EQ(layer.Height(), 200);
  int32_t dark = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) dark += RedComponent(layer.Pixel(x, y)) < 128 ? 1 : 0;
  // More than one dark line's worth of pixels, but under a quarter of the layer: outlines and not
  // a filled area.
  EXPECT_GT(dark, 300);
  EXPECT_LT(dark, 300 * 200 / 4);
  // The quarters' borders cross base cells, so some are split below the top level.
  int32_t finer = 0;
  // Levels 1 and 2 of SmartGridFlags mark base cells split further; a nonzero sum means the
  // quarters' borders caused splits.
  for (int32_t c = 1; c <= 48; ++c)
    for (int32_t r = 1; r <= 32; ++r) finer += SmartGrid::SmartGridFlags(c, r, 1) + SmartGrid::SmartGridFlags(c, r, 2);
  EXPECT_GT(finer, 0);

  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  const TBitmap32 mosaic = form_->Viewer32->Picture;
  // 864 = 24 x 36 and 576 = 16 x 36: the base grid in cells of 36 pixels.
  EXPECT_EQ(mosaic.Width(), 864);
  EXPECT_EQ(mosaic.Height(), 576);
  // Far from the borders the base tiles show shades of their quarter's colour, never the source.
  for (const auto& [x, y, region] : {std::tuple{40, 40, 0}, std::tuple{820, 40, 1}, std::tuple{40, 530, 2},
                                     std::tuple{820, 530, 3}}) {
    EXPECT_TRUE(Near(mosaic.Pixel(x, y), kRegions[region], 16)) << x << "," << y;
    EXPECT_NE(mosaic.Pixel(x, y), kRegions[region]) << x << "," << y;
  }

  // With live redraw on, changing the cell size computes a new grid, which must leave the finished
  // mosaic on show.
  form_->CBRedraw->SetChecked(true);  // live redraw
  form_->CellsizeBar->SetPosition(40);
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_EQ(form_->Viewer32->Picture.Width(), 864) << "the grid did not replace the shown mosaic";

  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers = {SavPath + "/adaptive.png"};
  // The save dialog is answered with a .png name and filter index 3.
  recorder_->FilterIndexAnswers = {3};
  form_->Savemosaic1->Click();
  TBitmap32 saved;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/adaptive.png", saved));
  EXPECT_EQ(saved.Width(), 864);
  // Setting the top byte of both pixels compares only the other three channels, whatever alpha the
  // PNG round trip gives back.
  EXPECT_EQ(saved.Pixel(40, 40) | 0xFF000000u, mosaic.Pixel(40, 40) | 0xFF000000u);
}

TEST_F(Dispatch, LeavingAdaptiveModeGivesTheSourceBack) {
  LoadSource(Quarters(250, 170));
  // A thumbnail is present as after loading a source, and the preview has the source's own size.
  form_->ImgSource32->Picture = TBitmap32(125, 85, clWhite32);  // the thumbnail of a loaded source
  PreviewWidth = 250;
  PreviewHeight = 170;
  form_->AdaptiveBtn->Click();
  // Worked: 250 / 36 = 6.9 and 170 / 36 = 4.7 give 6 x 4 whole cells, 216 x 144.
  EXPECT_EQ(WorkBitmap.Width(), 216);  // whole cells of 36
  EXPECT_EQ(WorkBitmap.Height(), 144);
  // Leaving adaptive mode gives back the whole source, down to its bottom-right yellow pixel.
  form_->SWSmart->SetOn(false);
  EXPECT_EQ(WorkBitmap.Width(), 250);
  EXPECT_EQ(WorkBitmap.Height(), 170);
  EXPECT_EQ(WorkBitmap.Pixel(249, 169), kRegions[3]);
}

// The size read-outs describe the grid the controls give now, also after a change that leaves the
// scroll bars where they were. Source 240 x 160, amount 24, cell size 36, 300 dpi, metric.
struct FigureCase {
  // before sets up a state, change makes the change under test; tiles and cellSize are the
  // captions the read-outs must show afterwards.
  const char* name;
  std::function<void(TForm1&)> before, change;
  const char* tiles;     // Label15, or nullptr when the row does not look at it
  const char* cellSize;  // TileLbl
};
class Figures : public Dispatch, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(Figures, FollowTheStateTheyDescribe) {
  LoadSource(Quarters(240, 160));
  PreviewWidth = 240;
  PreviewHeight = 160;
  // The aspect of the 240 x 160 source, which the read-outs use for the rows.
  SourceAspect = 160.0f / 240.0f;
  form_->AmountBar->SetPosition(24);
  GetParam().before(*form_);
  GetParam().change(*form_);
  if (GetParam().tiles != nullptr) {
    EXPECT_EQ(form_->Label15->Caption(), GetParam().tiles);
  }
  EXPECT_EQ(form_->TileLbl->Caption(), GetParam().cellSize);
}

// Worked: a 36-pixel cell at 300 dpi is 0.12 inch, 0.305 cm, shown as 0.30. Amount 24 over a 240 x
// 160 source leaves 16 rows, 384 tiles.
INSTANTIATE_TEST_SUITE_P(
    Changes, Figures,
    ::testing::Values(
        // Random placement with density 20 makes 1.6 times the cells across: 80 x 53.
        FigureCase{.name = "RandomPlacementSwitchedOff",
                   .before = [](TForm1& f) { f.CBRandom->SetChecked(true); f.AmountBar->SetPosition(50); },
                   .change = [](TForm1& f) { f.CBRandom->SetChecked(false); },
                   .tiles = "Tiles: 50 x 33 = 1650", .cellSize = "0.30 x 0.30 cm"},
        FigureCase{.name = "RectangularPatternAfterCircles",
                   .before = [](TForm1& f) { f.RBCircle->SetChecked(true); },
                   .change = [](TForm1& f) { f.RBRectangular->SetChecked(true); },
                   .tiles = "Tiles: 24 x 16 = 384", .cellSize = "0.30 x 0.30 cm"},
        // A circle's cell is the cell-size bar's width: 60 px at 300 dpi is 0.508 cm.
        FigureCase{.name = "CellSizeOfCircles",
                   .before = [](TForm1& f) { f.RBCircle->SetChecked(true); },
                   .change = [](TForm1& f) { f.CellsizeBar->SetPosition(60); },
                   .tiles = nullptr, .cellSize = "0.51 x 0.51 cm"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, TooFewTilesForTheLevelsShowsTheTextsInsteadOfAGrid) {
  LoadSource(Quarters(1200, 800));
  PreviewWidth = 300;
  PreviewHeight = 200;
  Functions::CreateViewLayers();
  // Amount 12 is below 16, the count the comment gives for the levels, so no grid can be made.
  form_->AmountBar->SetPosition(12);  // 2^(3 + 1) = 16 > 12
  // The flags are cleared first, so zero columns afterwards proves that no grid was computed.
  SmartGrid::SmartGridFlags.Clear();
  form_->AdaptiveBtn->Click();
  EXPECT_EQ(SmartGrid::SmartGridFlags.Columns(), 0) << "no grid was computed";
  const TBitmap32& layer = form_->PreViewer->Layers[0].Bitmap;
  int32_t dark = 0;
  for (int32_t y = 0; y < layer.Height(); ++y)
    for (int32_t x = 0; x < layer.Width(); ++x) dark += RedComponent(layer.Pixel(x, y)) < 128 ? 1 : 0;
  // In place of grid lines the preview layer carries written texts, which leave some dark pixels.
  EXPECT_GT(dark, 20) << "the texts are written on the preview";
}

TEST_F(Dispatch, GenerateSmartGridLeavesASourceSmallerThanOneCell) {
  LoadSource(TBitmap32(20, 30, clWhite32));
  // A 20 x 30 source is smaller than one 36-pixel cell, so the working source keeps its size and
  // is not cut to zero.
  form_->AdaptiveBtn->Click();
  EXPECT_EQ(WorkBitmap.Width(), 20);
  EXPECT_EQ(WorkBitmap.Height(), 30);
  EXPECT_EQ(SourceWidth, 20);
}

TEST_F(Dispatch, AdaptiveModeTakesTheGrayMethodAwayAndGivesItBackOnce) {
  LoadSource(Quarters(240, 160));
  const int32_t methods = form_->MethodCombo->Count();
  // Five methods before adaptive mode, the fifth being the gray one.
  ASSERT_EQ(methods, 5);
  // Ticked before, so the test can see adaptive mode clear it.
  form_->CBRotMask->SetChecked(true);
  form_->SWSmart->SetOn(true);
  // The first activation removes the gray method, selects method 0, sets MultBar to 50 and
  // disables the rectangular-only tools.
  form_->ActivateSmartGrid();
  EXPECT_EQ(form_->MethodCombo->Count(), 4);
  EXPECT_EQ(form_->MethodCombo->ItemIndex(), 0);
  EXPECT_EQ(form_->MultBar->Position(), 50);
  for (TControl* c : std::vector<TControl*>{form_->MaskBtn, form_->SpecialBtn, form_->PatternBtn, form_->MultBar,
                                           form_->Label51})
    EXPECT_FALSE(c->Enabled()) << c->Name;
  EXPECT_FALSE(form_->CBRotMask->Checked());
  // A second activation must not remove another item.
  form_->ActivateSmartGrid();
  EXPECT_EQ(form_->MethodCombo->Count(), 4);

  form_->SWSmart->SetOn(false);
  // Two deactivations in a row add the gray method back only once, as the fifth item.
  form_->ActivateSmartGrid();
  form_->ActivateSmartGrid();
  ASSERT_EQ(form_->MethodCombo->Count(), 5);
  EXPECT_EQ(form_->MethodCombo->Items()[4], "Black and white optimized");
  // Leaving adaptive mode also resets the amount bar to 36 with a minimum of 4.
  EXPECT_EQ(form_->AmountBar->Position(), 36);
  EXPECT_EQ(form_->AmountBar->Min(), 4);
  for (TControl* c : std::vector<TControl*>{form_->MaskBtn, form_->SpecialBtn, form_->PatternBtn, form_->MultBar,
                                           form_->Label51})
    EXPECT_TRUE(c->Enabled()) << c->Name;
}

TEST_F(Dispatch, SmartSwitchesEnableTheRectangularTools) {
  // The smart-mask switch turns SWSmart on with it, and off again with it.
  form_->SWSmartMask->SetOn(true);
  EXPECT_TRUE(form_->SWSmart->IsOn());
  EXPECT_FALSE(form_->PatternBtn->Enabled());
  EXPECT_FALSE(form_->MaskBtn->Enabled());
  EXPECT_FALSE(form_->EditBtn->Enabled());
  form_->SWSmartMask->SetOn(false);
  EXPECT_FALSE(form_->SWSmart->IsOn());
  EXPECT_TRUE(form_->PatternBtn->Enabled());
  EXPECT_TRUE(form_->EditBtn->Enabled());
}

TEST_F(Dispatch, ChoosingAColourMethodShowsTheColourViews) {
  form_->ImgGray32->SetVisible(true);
  form_->ImgSrc32->SetVisible(false);
  // UserSetItemIndex acts as a user's choice, so the method handler runs and switches the views.
  form_->MethodCombo->UserSetItemIndex(0);
  EXPECT_FALSE(form_->ImgGray32->Visible());
  EXPECT_TRUE(form_->ImgSrc32->Visible());
  EXPECT_TRUE(form_->ImgLib32->Visible());
  EXPECT_FALSE(form_->SrcPatch->Visible());
  EXPECT_FALSE(form_->LibPatch->Visible());
  EXPECT_TRUE(form_->Label29->HasFontColor());
  // Label29 gets an explicit font colour, and its value is 0.
  EXPECT_EQ(form_->Label29->FontColor(), 0u);
}

TEST_F(Dispatch, ACircularPatternMakesACircularMosaic) {
  LoadSource(Quarters(240, 160));
  // The preview size is set by hand, as loading the source would set it.
  PreviewWidth = 240;  // as loading the source fits it into the preview
  PreviewHeight = 160;
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  // Hexagons belong to the circular engine; anti-aliasing adds its extra drawing step to the run.
  form_->RBHexagons->SetChecked(true);
  form_->CBAntiAlias->SetChecked(true);
  form_->CircAmountBar->SetPosition(30);
  recorder_->Messages.clear();
  form_->StartBtn->Click();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->MosaicReady);
  // Busy is cleared again after the circular run.
  EXPECT_FALSE(form_->Busy);
  EXPECT_GT(progressShown_, 0);
  // 30 x 1.1 = 33 cells of 36 pixels: 1188 x 792, shrunk by 1.1 to 1080 x 720.
  EXPECT_EQ(form_->Viewer32->Picture.Width(), 1080);
  EXPECT_EQ(form_->Viewer32->Picture.Height(), 720);
  EXPECT_EQ(Status(), std::string(" ").append(Interface(154)));
}

// Only the colour and grayscale engines count the library's coverage: a run of another engine after a
// colour run shows the label without a figure, not the colour run's.
struct CoverageCase {
  const char* name;
  std::function<void(TForm1&)> choose;  // the engine of the second run
};
class CoverageAfterAColourRun : public Dispatch, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CoverageAfterAColourRun, IsNotShownForARunThatCountsNone) {
  // A 480 x 320 source over a 240 x 160 preview, the size for which the adaptive row can also
  // build a grid.
  LoadSource(Quarters(480, 320));
  PreviewWidth = 240;
  PreviewHeight = 160;
  MakeLibrary(home_ / "tiles", "Quads", TileColours());
  Functions::CreateViewLayers();
  form_->AmountBar->SetPosition(24);
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  // A colour run always shows a coverage figure, so the label differs from the "-%" form.
  const std::string colourRun = form_->Label17->Caption();
  ASSERT_EQ(colourRun.rfind("Library coverage: ", 0), 0u) << colourRun;
  ASSERT_NE(colourRun, "Library coverage: -%");

  GetParam().choose(*form_);
  recorder_->Messages.clear();
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  // The second run counts no coverage, so the label must not keep the colour run's figure.
  EXPECT_EQ(form_->Label17->Caption(), "Library coverage: -%");
}

INSTANTIATE_TEST_SUITE_P(
    Engines, CoverageAfterAColourRun,
    ::testing::Values(CoverageCase{"Circles", [](TForm1& f) { f.RBCircle->SetChecked(true); }},
                      CoverageCase{"AdaptiveGrid", [](TForm1& f) {
                                     // The adaptive row takes the two best tiles of every cell and
                                     // builds the grid before Start.
                                     f.DistBar->SetPosition(1);
                                     f.AdaptiveBtn->Click();
                                     ASSERT_TRUE(f.SWSmart->IsOn());
                                   }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dispatch, ChoosingAPatternCentresTheCircles) {
  LoadSource(Quarters(240, 160));
  // The circle centre is moved away from the middle so that the reset is visible.
  Circulars::CircCenterX = 0.2f;
  Circulars::CircCenterY = 0.7f;
  // The result page is shown first, so the test can see the pattern choice return to
  // preprocessing.
  form_->PageControl1->SetActivePage(form_->TabResult);
  form_->RBSpiral->SetChecked(true);
  EXPECT_FLOAT_EQ(Circulars::CircCenterX, 0.5f);
  EXPECT_FLOAT_EQ(Circulars::CircCenterY, 0.5f);
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabPreproc);
}

TEST_F(Dispatch, ShapePatternResetGivesSquareCellsWithoutShift) {
  form_->ShapeBar->SetPosition(180);
  form_->ShiftBar->SetPosition(3);
  form_->ShapePatternReset();
  EXPECT_EQ(form_->ShapeBar->Position(), 100);
  EXPECT_EQ(form_->ShiftBar->Position(), 0);
}

TEST_F(Dispatch, XMLPanelKeepsItsSwitchesAndWritesThem) {
  // Each XML control writes its own key to the settings file at once; the file is read back below.
  form_->ThresholdEdit->SetValue(7);
  form_->CBFreqBox->SetChecked(true);
  EXPECT_TRUE(form_->SaveFreqXML);
  form_->CBShowFreq->SetChecked(true);
  EXPECT_TRUE(form_->ShowMostUsed);
  TIniFile ini(FileIO::SettingsFileName());
  EXPECT_TRUE(ini.ReadBool("XML", "FrequencyXML", false));
  EXPECT_TRUE(ini.ReadBool("XML", "PlotExtremes", false));
  EXPECT_EQ(ini.ReadInteger("XML", "RepeatThreshold", 0), 7);
  // The CSV box was never ticked, so its key holds the string "0".
  EXPECT_EQ(ini.ReadString("XML", "FrequencyCSV", "?"), "0");

  // Before the window is ready nothing is kept or written.
  form_->FormReady = false;
  // While the window is not ready, ticking changes neither the flag nor the file.
  form_->CBFreqCSV->SetChecked(true);
  EXPECT_FALSE(form_->SaveFreqCSV);
  EXPECT_EQ(TIniFile(FileIO::SettingsFileName()).ReadString("XML", "FrequencyCSV", "?"), "0");
}

// ---- The whole road through the window ----

class DispatchWindow : public PhotoHomeFixture {
 protected:
  void SetUp() override {
    PhotoHomeFixture::SetUp();

    // What the machine holds before the program starts: a source picture, a small library and a
    // settings file that names both.
    sourceFile_ = SrcPath + "/Quarters.png";
    // The source is written as a real PNG in SrcPath, so the program's start loads it from disk.
    ASSERT_TRUE(Pictures::SavePicture(Quarters(kSourceW, kSourceH), sourceFile_, TPictureFormat::Png));
    MakeLibrary(home_ / "tiles", "Quads", TileColours());
    // Only on disk: the start loads it.
    LibraryIO::ResetLibraryArrays(0);
    LibraryName.clear();
    // The settings file makes the start open the source with StartWithImage, write nothing at
    // exit, and load the library Quads.lst.
    ASSERT_TRUE(WriteFileAtomic(FileIO::SettingsFileName(),
                                "[Settings]\r\nStartWithImage=1\r\nSaveAtExit=0\r\n[Files]\r\nLibrary=Quads.lst\r\n"
                                "Source_1=" + sourceFile_ + "\r\n"));

    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    progress_ = std::make_unique<TForm6>();
    Form6 = progress_.get();
    // BuildWindow creates the Qt widgets, and progressWindow_ owns the progress window's widget
    // for the test's lifetime.
    form_->BuildWindow();
    progressWindow_.reset(BuildProgressWindow(progress_.get()));
    StartMainWindow();
    form_->Show();
    // Pending events are handled, so the window is shown and its widgets are live before any test
    // step.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The progress widget goes first, then the globals, then the forms they pointed at.
    progressWindow_.reset();
    Form6 = nullptr;
    progress_.reset();
    Form1 = nullptr;
    form_.reset();
    PhotoHomeFixture::TearDown();
  }

  // The program's own start: settings, texts, the library and the last source picture.
  void StartMainWindow() {
    // The program folder lies in the temporary home, so everything the start reads stays inside
    // it.
    form_->StartFolder = home_ / "app";
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady) << recorder_->LastText();
    ASSERT_EQ(LibraryName, "Quads.lst");
    // The start loaded all 20 tiles that MakeLibrary wrote.
    ASSERT_EQ(LibraryIO::TileCount, int32_t(TileColours().size()));
    ASSERT_EQ(SourceFileName, sourceFile_);
    ASSERT_TRUE(form_->SourceLoaded);
    // What the start said (a fresh machine gets its default project back) is not the run's business.
    recorder_->Messages.clear();
  }

  QPushButton* Button(QWidget* window, const char* name) const {
    // Finds a push button by its object name; the result is nullptr when no button has that name.
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Clicks the real Qt button, so the run starts the way a user's click starts it.
  void ClickStart() { Button(form_->Window(), "StartBtn")->click(); }

  static constexpr int32_t kSourceW = 480, kSourceH = 320;
  std::string sourceFile_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm6> progress_;
  std::unique_ptr<QWidget> progressWindow_;
};

TEST_F(DispatchWindow, StartMakesTheMosaicOfTheGrid) {
  ASSERT_NE(Button(form_->Window(), "StartBtn"), nullptr);
  // UserSetPosition acts as the user moving the bar, so the handlers follow it.
  form_->DistBar->UserSetPosition(1);  // the best tile of every cell
  form_->AmountBar->UserSetPosition(16);
  ASSERT_EQ(XCells, 16);

  ClickStart();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(CellEditReady);
  EXPECT_EQ(form_->StatusBar->PanelText(1), " Ready");
  EXPECT_FALSE(progress_->Visible());
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabResult);
  EXPECT_FALSE(form_->RenderLbl->Caption().empty());
  // With no canvas margin the result is exactly the grid: 16 cells across of CellWidth.
  ASSERT_EQ(Engine::CanvasMargin, 0);
  EXPECT_EQ(form_->Viewer32->Picture.Width(), xpix);
  EXPECT_EQ(form_->Viewer32->Picture.Height(), ypix);
  EXPECT_EQ(xpix, 16 * CellWidth);
  ExpectCellsNearTheirRegions(form_->Viewer32->Picture, kSourceW, kSourceH);
  EXPECT_TRUE(Button(form_->Window(), "StartBtn")->isEnabled());
}

TEST_F(DispatchWindow, CancelStopsTheRunAndTheNextRunWorks) {
  form_->DistBar->UserSetPosition(1);
  form_->AmountBar->UserSetPosition(16);
  // The real Cancel button of the progress window, clicked by the test below.
  QPushButton* cancel = Button(progressWindow_.get(), "CancelBtn");
  ASSERT_NE(cancel, nullptr);
  bool shownDuringRun = false, startEnabledDuringRun = true;
  // At the first pump the progress window shows, Start is disabled, and Cancel is clicked.
  AtFirstPump([&] {
    shownDuringRun = progressWindow_->isVisible();
    startEnabledDuringRun = Button(form_->Window(), "StartBtn")->isEnabled();
    cancel->click();
  });
  ClickStart();
  EXPECT_TRUE(shownDuringRun);
  EXPECT_FALSE(startEnabledDuringRun);
  EXPECT_FALSE(progressWindow_->isVisible());
  EXPECT_TRUE(bgo);
  // The cancelled run did not place every cell, so the cell editor stays unavailable.
  EXPECT_FALSE(CellEditReady);  // the cells were not all placed
  EXPECT_EQ(form_->StatusBar->PanelText(1), " Ready");
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();

  // The next run after a cancel must run in full and match the regions.
  ClickStart();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_TRUE(CellEditReady);
  EXPECT_EQ(form_->StatusBar->PanelText(1), " Ready");
  ExpectCellsNearTheirRegions(form_->Viewer32->Picture, kSourceW, kSourceH);
}

// A click on Start that reaches the window while the run works between its pumps waits in the queue;
// it is handled while Start is still disabled, so it starts no second run after the first.
TEST_F(DispatchWindow, AClickQueuedDuringTheRunStartsNothingAfterIt) {
  form_->AmountBar->UserSetPosition(16);
  // The click comes after the run's last pump: as its clean-up says "Ready".
  const int32_t starts = TestSupport::HandlerRunsWithAClickQueuedAtTheEnd(form_->StartBtn, form_->StatusBar, [this] {
    return form_->RunActive() && form_->StatusBar->PanelText(1) == " Ready";
  });
  // The queued click is handled while Start is still disabled, so only one run ever began.
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(form_->MosaicReady);
  EXPECT_FALSE(form_->RunActive());
  EXPECT_TRUE(Button(form_->Window(), "StartBtn")->isEnabled());
}

TEST_F(DispatchWindow, DoubleClickOnTheShapeExampleGivesSquareCells) {
  form_->ShapeBar->UserSetPosition(180);
  form_->ShiftBar->UserSetPosition(3);
  // The shape example is a scroll area; the double click goes to its viewport, where mouse events
  // arrive.
  auto* shape = form_->Window()->findChild<QAbstractScrollArea*>("ShapeImg");
  ASSERT_NE(shape, nullptr);
  // The event carries both the local point (4, 4) and its global position; sendEvent delivers it
  // at once.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), shape->viewport()->mapToGlobal(QPointF(4, 4)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shape->viewport(), &click);
  EXPECT_EQ(form_->ShapeBar->Position(), 100);
  EXPECT_EQ(form_->ShiftBar->Position(), 0);
}

TEST_F(DispatchWindow, TheBlackAndWhiteMethodFromTheComboToASavedPicture) {
  form_->AmountBar->UserSetPosition(16);
  auto* method = form_->Window()->findChild<QComboBox*>("MethodCombo");
  ASSERT_NE(method, nullptr);
  // The real combo box is changed and its signal handled, so the form's method follows as a user's
  // choice would make it.
  method->setCurrentIndex(4);
  QApplication::processEvents();
  ASSERT_EQ(form_->MethodCombo->ItemIndex(), 4);
  // Choosing the gray method swaps the colour views for the gray graphs.
  EXPECT_TRUE(form_->ImgGray32->Visible()) << "the gray graphs take the colour views' place";

  ClickStart();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  ASSERT_TRUE(form_->MosaicReady);
  EXPECT_EQ(form_->StatusBar->PanelText(1), " Ready");
  EXPECT_FALSE(progress_->Visible());
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabResult);
  ASSERT_EQ(form_->Viewer32->Picture.Width(), xpix);
  ASSERT_EQ(form_->Viewer32->Picture.Height(), ypix);
  EXPECT_EQ(xpix, 16 * CellWidth);

  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers = {SavPath + "/gray.png"};
  recorder_->FilterIndexAnswers = {3};
  // The save dialog answers come from the recorder: the path and filter index 3.
  form_->Savemosaic1->Click();
  TBitmap32 saved;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/gray.png", saved));
  EXPECT_EQ(saved.Width(), xpix);
  EXPECT_EQ(saved.Height(), ypix);
}

// ---- The gray switches, set in the window, as the saved picture shows them ----

class GraySwitches : public DispatchWindow {
 protected:
  // Start from the window, then save the shown mosaic as the user does (PNG).
  TBitmap32 StartAndSave(const std::string& name) {
    // A run from the Start button, then the shown mosaic saved under name and loaded back, so the
    // test compares what the saved file holds.
    ClickStart();
    EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
    EXPECT_TRUE(form_->MosaicReady);
    // EXPECT instead of ASSERT lets the helper still return a picture; a failed load returns an
    // empty one.
    EXPECT_TRUE(ForceDirectories(SavPath));
    recorder_->FileAnswers = {SavPath + "/" + name};
    recorder_->FilterIndexAnswers = {3};
    form_->Savemosaic1->Click();
    TBitmap32 saved;
    EXPECT_TRUE(Pictures::LoadPicture(SavPath + "/" + name, saved)) << name;
    return saved;
  }
  void Tick(const char* name) {
    // Finds the real check box by its object name and clicks it, which toggles it as a user would.
    auto* box = form_->Window()->findChild<QCheckBox*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    box->click();
    QApplication::processEvents();
  }
  // The centre pixel of every cell with the quarter of the source under it; cells astride a border
  // are left out.
  std::vector<std::pair<int32_t, TColor32>> CellCentres(const TBitmap32& picture) const {
    // Cells run down the columns as in the gray engine; the centre's fraction of the picture picks
    // its quarter.
    std::vector<std::pair<int32_t, TColor32>> centres;
    for (int32_t n = 1; n <= XCells * YCells; ++n) {
      const int32_t column = (n - 1) / YCells, row = (n - 1) % YCells;
      const int32_t cx = column * CellWidth + CellWidth / 2, cy = row * CellHeight + CellHeight / 2;
      const double fx = double(cx) / picture.Width(), fy = double(cy) / picture.Height();
      // Drops centres within one cell of the middle: with XCells 16, fx between 0.4375 and 0.5625.
      if (std::abs(fx - 0.5) * XCells < 1.0 || std::abs(fy - 0.5) * YCells < 1.0) continue;
      // The quarter index adds 1 for the right half and 2 for the bottom half, the order of
      // kRegions.
      centres.emplace_back((fx >= 0.5 ? 1 : 0) + (fy >= 0.5 ? 2 : 0), picture.Pixel(cx, cy));
    }
    return centres;
  }
  // Same size and the same width x height pixels, compared as raw bits.
  static bool Same(const TBitmap32& a, const TBitmap32& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
  }
};

// "Black and white optimized" deals the library's tiles out by brightness: the bright quarter gets the
// bright tiles, the dark ones the dark tiles, whatever their hue. The tiles are pasted as they are, so
// a library of coloured pictures gives a coloured mosaic.
TEST_F(GraySwitches, BlackAndWhiteOptimizedDealsTheTilesByBrightnessAndKeepsTheirColours) {
  form_->DistBar->UserSetPosition(1);
  form_->AmountBar->UserSetPosition(16);
  // Colorize and blend are off, so each tile is pasted as it is and keeps its own colour.
  form_->CBColorize->SetChecked(false);
  form_->CBBlend->SetChecked(false);
  // The colour run comes first, so the gray run can be shown to give a different picture.
  const TBitmap32 colour = StartAndSave("colour.png");
  auto* method = form_->Window()->findChild<QComboBox*>("MethodCombo");
  ASSERT_NE(method, nullptr);
  method->setCurrentIndex(4);
  QApplication::processEvents();
  const TBitmap32 gray = StartAndSave("gray.png");
  EXPECT_FALSE(Same(colour, gray));

  // Per-quarter sums of intensity and their counts, plus the summed saturation of all cells.
  double lum[4] = {}, saturation = 0;
  int32_t count[4] = {}, cells = 0;
  for (const auto& [quarter, c] : CellCentres(gray)) {
    lum[quarter] += ColorMath::Intensity(c);
    ++count[quarter];
    const int32_t hi = std::max({RedComponent(c), GreenComponent(c), BlueComponent(c)});
    const int32_t lo = std::min({RedComponent(c), GreenComponent(c), BlueComponent(c)});
    // Saturation is (max - min) / max; a black pixel counts 0.
    saturation += hi > 0 ? double(hi - lo) / hi : 0.0;
    ++cells;
  }
  ASSERT_GT(cells, 0);
  // Every quarter must have kept cells, or the averages below would divide by zero.
  for (int32_t q = 0; q < 4; ++q) ASSERT_GT(count[q], 0) << q;
  // The yellow quarter (gray level 200) is far brighter than the red and the blue one (78, 76).
  EXPECT_GT(lum[3] / count[3], lum[0] / count[0] + 60);
  EXPECT_GT(lum[3] / count[3], lum[2] / count[2] + 60);
  // An average saturation above 0.3 shows coloured tiles, not gray ones.
  EXPECT_GT(saturation / cells, 0.3) << "the tiles keep their colours";
}

// "Apply as grayscale" belongs to the transparency key: without "Apply transparency" it changes
// nothing; with it, the key takes every tile pixel whose blue lies above the lightness bar (20 %: 51),
// so the blue quarter's tiles are cut away and their cells show the source.
TEST_F(GraySwitches, ApplyAsGrayscaleChangesTheTransparencyKeyOnly) {
  form_->DistBar->UserSetPosition(1);
  form_->AmountBar->UserSetPosition(16);
  // The background colour is off, so a cut-away tile shows the source and not a fill colour.
  form_->CBBackCol->SetChecked(false);
  form_->CBColorize->SetChecked(false);
  form_->CBBlend->SetChecked(false);
  // The test starts from chroma and gray both off and the lightness bar at 20.
  ASSERT_FALSE(form_->CBChroma->Checked());
  ASSERT_FALSE(form_->CBGray->Checked());
  ASSERT_EQ(form_->LumBar->Position(), 20);
  const TBitmap32 plain = StartAndSave("plain.png");
  // Gray alone must give a picture equal to the plain one, byte for byte.
  Tick("CBGray");
  ASSERT_TRUE(form_->CBGray->Checked());
  const TBitmap32 grayAlone = StartAndSave("grayalone.png");
  EXPECT_TRUE(Same(plain, grayAlone)) << "without transparency the switch has nothing to act on";

  // Gray is off again and chroma on; the keyed run is the comparison for gray with chroma.
  Tick("CBGray");
  Tick("CBChroma");
  ASSERT_TRUE(form_->CBChroma->Checked());
  const TBitmap32 keyed = StartAndSave("keyed.png");
  Tick("CBGray");
  const TBitmap32 grayKeyed = StartAndSave("graykeyed.png");
  EXPECT_FALSE(Same(keyed, grayKeyed));
  int32_t blue = 0;
  // Quarter 2 is the blue one; with the gray key its cells show the blue source.
  for (const auto& [quarter, c] : CellCentres(grayKeyed)) {
    if (quarter != 2) continue;
    EXPECT_EQ(c, kRegions[2]) << "a blue tile is cut away and the source shows";
    ++blue;
  }
  EXPECT_GT(blue, 0);
  // In the plain run a tile covers every blue cell, so the source shows there only because of the
  // key.
  for (const auto& [quarter, c] : CellCentres(plain)) {
    if (quarter == 2) {
      EXPECT_NE(c, kRegions[2]) << "a tile covers the cell";
    }
  }
}

TEST_F(DispatchWindow, AdaptiveGridFromTheButtonsToASavedPicture) {
  form_->DistBar->UserSetPosition(1);
  form_->AmountBar->UserSetPosition(24);
  // The real Generate pattern button builds the adaptive grid.
  QPushButton* generate = Button(form_->Window(), "AdaptiveBtn");
  ASSERT_NE(generate, nullptr);
  generate->click();
  QApplication::processEvents();
  ASSERT_TRUE(form_->SWSmart->IsOn());
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // The preview's pattern layer holds the grid: outlines on white.
  const TBitmap32& layer = form_->PreViewer->Layers[0].Bitmap;
  // The pattern layer is as wide as the preview.
  ASSERT_EQ(layer.Width(), PreviewWidth);
  int32_t dark = 0;
  for (int32_t y = 0; y < layer.Height(); ++y)
    for (int32_t x = 0; x < layer.Width(); ++x) dark += RedComponent(layer.Pixel(x, y)) < 128 ? 1 : 0;
  // More dark pixels than one row of the layer: grid lines were drawn.
  EXPECT_GT(dark, layer.Width());

  // A Start from the window must make the adaptive mosaic at the grid's size.
  ClickStart();
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  ASSERT_TRUE(form_->MosaicReady);
  EXPECT_EQ(form_->StatusBar->PanelText(1), " Ready");
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabResult);
  EXPECT_EQ(form_->Viewer32->Picture.Width(), xpix);
  EXPECT_EQ(form_->Viewer32->Picture.Height(), ypix);

  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers = {SavPath + "/adaptive.png"};
  recorder_->FilterIndexAnswers = {3};
  form_->Savemosaic1->Click();
  TBitmap32 saved;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/adaptive.png", saved));
  EXPECT_EQ(saved.Width(), xpix);
  EXPECT_EQ(saved.Height(), ypix);
}

}  // namespace
