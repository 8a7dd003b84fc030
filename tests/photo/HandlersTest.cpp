// The main window's picture, view and menu handlers: opening a source (and refusing one without a
// trace), the recent sources, the single-cell picture, the preview's crop and circle centre, the
// result view's drag and zoom, the editor toggle, saving, printing, the manual, folders and help.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/SuperMosaic.h"
#include "foundation/Desktop.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "foundation/PrintOptions.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "tests/support/TestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string text;
  ReadFileText(path, text);
  return text;
}

bool IsPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  return in.gcount() == 8 && std::string(head + 1, 3) == "PNG";
}

// A started main window (fresh machine: the backup picture is the only recent source) showing that
// source, with the dialogs recorded and the desktop openers recording instead of opening.
class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    help_ = std::make_unique<TForm4>();
    Form4 = help_.get();
    progress_ = std::make_unique<TForm6>();
    Form6 = progress_.get();
    Desktop::OpenLocalPath = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    Desktop::OpenWebAddress = [this](const std::string& address) {
      opened_.push_back(address);
      return true;
    };
    form_->StartFolder = home_ / "app";
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady) << recorder_->LastText();
    form_->FormActivated = true;
    ASSERT_GE(FileIO::SourceCount, 1);
    SourceFileName = FileIO::SourceFiles[1];
    form_->SourceLoaded = form_->LoadSourcePicture();
    ASSERT_TRUE(form_->SourceLoaded) << SourceFileName;
    recorder_->Messages.clear();
  }
  void TearDown() override {
    FileIO::OnSourceChange = nullptr;
    FileIO::OnProjectOpenOrSave = nullptr;
    form_.reset();
    Form1 = nullptr;
    Form4 = nullptr;
    Form6 = nullptr;
    SetDialogHandler(nullptr);
  }

  std::string Picture(const std::string& name, int w, int h) {
    return TestSupport::WriteUniformPng(home_ / name, w, h, Color32(200, 120, 40));
  }
  void Open(const std::string& file) {
    recorder_->FileAnswers.push_back(file);
    form_->New1->Click();
  }
  std::vector<std::string> RecentSources() const {
    return {FileIO::SourceFiles.begin() + 1, FileIO::SourceFiles.begin() + 1 + FileIO::SourceCount};
  }

  TestSupport::TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm4> help_;
  std::unique_ptr<TForm6> progress_;
  std::vector<std::string> opened_;
};

// ---- Opening a source picture ----

struct RefusedCase {
  const char* name;
  int width, height;  // 0: a file that is no picture
  const char* message;  // the exact text, or "" for a text that names the file and says this:
  const char* says;
};

class RefusedPicture : public Handlers, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPicture, LeavesPictureCaptionRecentListAndSettingsAsTheyWere) {
  const RefusedCase& c = GetParam();
  std::string file = home_ / c.name;
  if (c.width > 0) {
    file = Picture(c.name, c.width, c.height);
  } else {
    std::ofstream(file, std::ios::binary) << "this is no picture";
  }
  const std::string caption = form_->Caption();
  const std::vector<std::string> recent = RecentSources();
  const std::string settings = ReadAll(FileIO::SettingsFileName());
  const std::string source = SourceFileName;
  const int32_t width = SourceBitmap.Width(), height = SourceBitmap.Height();

  Open(file);

  ASSERT_EQ(recorder_->Messages.size(), 1u);
  if (*c.message) {
    EXPECT_EQ(recorder_->LastText(), c.message);
  } else {
    EXPECT_NE(recorder_->LastText().find(c.says), std::string::npos) << recorder_->LastText();
    EXPECT_NE(recorder_->LastText().find(file), std::string::npos) << recorder_->LastText();
  }
  EXPECT_EQ(form_->Caption(), caption);
  EXPECT_EQ(RecentSources(), recent);
  EXPECT_EQ(FileIO::SourceIndex, 1);
  EXPECT_EQ(ReadAll(FileIO::SettingsFileName()), settings);
  EXPECT_EQ(SourceFileName, source);
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_EQ(SourceBitmap.Width(), width);
  EXPECT_EQ(SourceBitmap.Height(), height);
  EXPECT_EQ(WorkBitmap.Width(), width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPicture,
    ::testing::Values(
        // Entry 139 keeps its own trailing blank: four blanks before the line break.
        RefusedCase{"huge.png", 6000, 5000,
                    "This source image is too large (117 MB) to process in 32bit.    \r"
                    "Please select a smaller image (< 100 MB).   ", ""},
        RefusedCase{"tiny.png", 15, 40, "", "too small"},
        RefusedCase{"tallStrip.png", 16, 2000, "", "its longer side is more than 100 times its shorter side"},
        RefusedCase{"wideStrip.png", 2000, 16, "", "its longer side is more than 100 times its shorter side"},
        RefusedCase{"broken.png", 0, 0, "", "could not be read"}),
    TestSupport::NameBy<&RefusedCase::name>());

TEST_F(Handlers, APictureJustUnderTheLimitLoadsAndBecomesTheFirstRecentSource) {
  const std::string file = Picture("big.png", 5000, 5000);
  Open(file);

  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_EQ(SourceFileName, file);
  EXPECT_EQ(SourceBitmap.Width(), 5000);
  EXPECT_EQ(SourceBitmap.Height(), 5000);
  EXPECT_EQ(form_->Caption(), "Vantrell Zel - big.png");
  // The backup picture only stood in for an empty list.
  EXPECT_EQ(RecentSources(), std::vector<std::string>{file});
  EXPECT_NE(ReadAll(FileIO::SettingsFileName()).find("Source_1=" + file), std::string::npos);
  EXPECT_EQ(form_->Open1->Items.size(), 1u);
  EXPECT_TRUE(form_->Open1->Items[0]->Checked);
  EXPECT_FLOAT_EQ(SourceAspect, 1.0f);
  EXPECT_EQ(CropRect.Width(), PreviewWidth);
  EXPECT_EQ(form_->Viewer32->Picture.Width(), 5000);
}

TEST_F(Handlers, AnOpenedPictureIsDecodedOnce) {
  const std::string file = Picture("once.png", 300, 200);
  // The history chooses the new entry; by then the file is gone, so a second read would fail.
  FileIO::OnSourceChange = [this, file](TObject* s) {
    std::filesystem::remove(file);
    form_->SourceChange(s);
  };
  Open(file);
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_EQ(SourceFileName, file);
  EXPECT_EQ(SourceBitmap.Width(), 300);
  EXPECT_EQ(SourceBitmap.Height(), 200);
  EXPECT_EQ(FileIO::SourceFiles[1], file);
}

TEST_F(Handlers, ChoosingARecentSourceLoadsItAndMovesItToTheTop) {
  const std::string a = Picture("a.png", 64, 48), b = Picture("b.png", 40, 80);
  Open(a);
  Open(b);
  ASSERT_EQ(RecentSources(), (std::vector<std::string>{b, a}));

  form_->Open1->Items[1]->Click();
  EXPECT_EQ(SourceFileName, a);
  EXPECT_EQ(SourceBitmap.Width(), 64);
  EXPECT_EQ(RecentSources(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(form_->Caption(), "Vantrell Zel - a.png");
  EXPECT_TRUE(form_->Open1->Items[0]->Checked);
  EXPECT_FALSE(form_->Open1->Items[1]->Checked);

  // A recent source that has gone bad since is refused and changes nothing.
  std::ofstream(b, std::ios::binary | std::ios::trunc) << "no longer a picture";
  form_->Open1->Items[1]->Click();
  EXPECT_EQ(SourceFileName, a);
  EXPECT_EQ(SourceBitmap.Width(), 64);
  EXPECT_EQ(RecentSources(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(FileIO::SourceIndex, 1);
  EXPECT_TRUE(form_->Open1->Items[0]->Checked);
}

TEST_F(Handlers, CancellingTheOpenDialogChangesNothing) {
  const std::string source = SourceFileName;
  recorder_->FileAnswers.push_back("");
  form_->New1->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, home_ / "Pictures");
  EXPECT_EQ(SourceFileName, source);
}

// 50 cells of 100 pixels across: a 3 : 1 picture makes 50 x 17 cells (33 MB, 2 parts: 2H x 1V), a 1 : 3
// picture 50 x 150 cells (293 MB, 12 parts: 2H x 6V), against a threshold of 25 MB.
TEST_F(Handlers, OpeningASourceRedoesTheSuperMosaicSplit) {
  Open(Picture("wide.png", 1200, 400));
  form_->AmountBar->SetPosition(50);
  form_->CellsizeBar->SetPosition(100);
  form_->SuperSizeBar->SetPosition(25);
  ASSERT_EQ(SuperMosaic::SuperPartsH, 2);
  ASSERT_EQ(SuperMosaic::SuperPartsV, 1);

  Open(Picture("tall.png", 400, 1200));
  EXPECT_EQ(SuperMosaic::SuperPartsH, 2);
  EXPECT_EQ(SuperMosaic::SuperPartsV, 6);
  EXPECT_EQ(form_->MinDivLbl->Caption(), "12");
  EXPECT_EQ(form_->SuperBtn->Caption(), "Super Mosaic activated\rNumber of parts: 2H x 6V");
  EXPECT_TRUE(form_->SuperInfo->Visible());
}

// The program builds its window before the settings fill the recent sources.
TEST(HandlersWindow, TheRecentSourcesShowUnderFileOpen) {
  TestSupport::TempHome home;
  auto recorder = InstallDialogRecorder();
  auto form = std::make_unique<TForm1>();
  Form1 = form.get();
  form->StartFolder = home / "app";
  form->BuildWindow();
  form->FormCreate();
  QCoreApplication::processEvents();

  auto* menu = qobject_cast<QMenu*>(Widgets::WidgetOf(form->Open1));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), FileIO::SourceCount);
  EXPECT_NE(menu->actions()[0]->text().toStdString().find(ExtractFileName(FileIO::SourceFiles[1])), std::string::npos);
  form.reset();
  Form1 = nullptr;
  SetDialogHandler(nullptr);
}

// ---- Single-cell picture ----

TEST_F(Handlers, TheSingleCellPictureIsChosenAndUncheckedAgain) {
  const std::string file = Picture("single.png", 50, 30);
  recorder_->FileAnswers = {file};
  form_->Singlepict1->Click();
  EXPECT_TRUE(form_->Singlepict1->Checked);
  EXPECT_EQ(Functions::SinglePictureFile, file);
  EXPECT_TRUE(form_->SWSingleCell->Enabled());
  EXPECT_EQ(form_->SingleView->Picture.Width(), 50);

  form_->Singlepict1->Click();  // checked: only unchecks
  EXPECT_FALSE(form_->Singlepict1->Checked);
  EXPECT_EQ(recorder_->FileRequests.size(), 1u);

  recorder_->FileAnswers = {""};
  form_->Singlepict1->Click();  // cancelled
  EXPECT_FALSE(form_->Singlepict1->Checked);
  EXPECT_EQ(recorder_->FileRequests.size(), 2u);
}

// ---- Preview ----

TEST_F(Handlers, AClickOutsideTheCropRemovesItAndReportsTheFullPicture) {
  TImageView* preview = form_->PreViewer;
  ASSERT_GT(PreviewWidth, 20);
  ASSERT_GT(PreviewHeight, 20);
  preview->SetSelection(TRect{2, 2, PreviewWidth / 2, PreviewHeight / 2});
  preview->OnMouseUp(preview, 0, 0, 0);  // the crop is taken
  const float croppedWidth = float(WorkBitmap.Width());
  ASSERT_LT(croppedWidth, float(SourceBitmap.Width()));

  // Inside: the selection stays (the user moves it) and no full picture is reported.
  form_->StatusBar->SetPanelText(2, "");
  preview->OnMouseDown(preview, 4, 4, 0);
  preview->OnMouseUp(preview, 4, 4, 0);
  EXPECT_TRUE(preview->HasSelection());
  EXPECT_EQ(form_->StatusBar->PanelText(2), "");
  EXPECT_FALSE(form_->CropDown);

  // Outside: the selection goes and the whole picture is used.
  preview->OnMouseDown(preview, PreviewWidth - 2, PreviewHeight - 2, 0);
  preview->OnMouseUp(preview, PreviewWidth - 2, PreviewHeight - 2, 0);
  EXPECT_FALSE(preview->HasSelection());
  EXPECT_EQ(form_->StatusBar->PanelText(2), " Full picture");
  EXPECT_EQ(WorkBitmap.Width(), SourceBitmap.Width());
  EXPECT_EQ(CropRect.Width(), PreviewWidth);
}

TEST_F(Handlers, DrawingASelectionReportsItsSizeAndTheTiles) {
  TImageView* preview = form_->PreViewer;
  preview->Selection = TRect{0, 0, 40, 20};
  preview->OnSelectionChanging(preview);
  EXPECT_EQ(form_->StatusBar->PanelText(2), " Select: 40x20");
  EXPECT_FLOAT_EQ(SourceAspect, 0.5f);
  const int32_t rows = int32_t(Round(float(XCells) * 0.5f * CellShape));
  EXPECT_EQ(form_->Label15->Caption(), Format("Tiles: %d x %d = %d", int(XCells), int(rows), int(XCells * rows)));
}

TEST_F(Handlers, AClickWithACircularPatternMovesTheCentre) {
  form_->RBCircle->SetChecked(true);
  TImageView* preview = form_->PreViewer;
  const int32_t w = preview->Picture.Width(), h = preview->Picture.Height();
  preview->OnMouseDown(preview, w / 4, h / 2, 0);
  preview->OnMouseUp(preview, w / 4, h / 2, 0);
  EXPECT_FLOAT_EQ(Circulars::CircCenterX, float(w / 4) / float(w));
  EXPECT_FLOAT_EQ(Circulars::CircCenterY, float(h / 2) / float(h));
  form_->RBRectangular->SetChecked(true);
}

// ---- Labels of the pattern and the adaptive grid ----

struct PatternLabelCase {
  const char* name;
  TRadioButton* TForm1::*pattern;
  const char *angle, *amount, *density, *balance;  // Label48, Label42, Label44, Label46
};

class PatternLabels : public Handlers, public ::testing::WithParamInterface<PatternLabelCase> {};

// Choosing a pattern writes its bars' figures at once, as a moved bar does.
TEST_P(PatternLabels, ChoosingAPatternWritesTheFiguresOfItsBars) {
  const PatternLabelCase& c = GetParam();
  (form_.get()->*c.pattern)->SetChecked(true);
  EXPECT_EQ(form_->Label48->Caption(), c.angle);
  EXPECT_EQ(form_->Label42->Caption(), c.amount);
  EXPECT_EQ(form_->Label44->Caption(), c.density);
  EXPECT_EQ(form_->Label46->Caption(), c.balance);
  form_->RBRectangular->SetChecked(true);
}

// The start positions: amount 20, density 15, balance 8, angle 0; the spiral sets amount 36,
// density 48 and balance 20; hexagons and diamonds give the amount the cell-size range (from 24) and
// the hexagons drop the density to its minimum 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternLabels,
    ::testing::Values(
        PatternLabelCase{"Circle", &TForm1::RBCircle, "Angle: 0", "Amount: 20", "Density: 15", "Balance: 7"},
        PatternLabelCase{"Spiral", &TForm1::RBSpiral, "Shift: 0", "Amount: 36", "Density: 48", "Balance: 19"},
        PatternLabelCase{"Hexagons", &TForm1::RBHexagons, "Orientation: 0", "Amount: 24", "Variety: 10",
                         "Cell size: 8"},
        PatternLabelCase{"Diamonds", &TForm1::RBDiamonds, "Angle: 0", "Amount: 24", "Variety: 15", "Balance: 7"}),
    [](const auto& row) { return std::string(row.param.name); });

// "Ratio library/cells" is greyed while the pattern's cells are fewer than the library's tiles. The
// circles grey it (10 x 2 cells for the 24 tiles of the start's library, on a picture of 400 x 60);
// back on the rectangular grid it follows that grid's cells: XCells x round(XCells x 60 / 400).
struct RatioLabelCase {
  const char* name;
  int32_t across, cells;
  bool enabled;
};
class RatioLabelAfterTheCircles : public Handlers, public ::testing::WithParamInterface<RatioLabelCase> {};

TEST_P(RatioLabelAfterTheCircles, FollowsTheRectangularCells) {
  const RatioLabelCase& c = GetParam();
  Open(Picture("strip.png", 400, 60));
  ASSERT_EQ(LibraryIO::TileCount, 24);
  form_->AmountBar->SetPosition(c.across);
  form_->RBCircle->SetChecked(true);
  form_->CircAmountBar->SetPosition(10);
  ASSERT_LT(XCells * YCells, 24) << XCells << " x " << YCells;
  ASSERT_FALSE(form_->Label7->Enabled());

  form_->RBRectangular->SetChecked(true);
  ASSERT_EQ(XCells * YCells, c.cells) << XCells << " x " << YCells;
  EXPECT_EQ(form_->Label7->Enabled(), c.enabled);
  EXPECT_EQ(form_->Label7->Caption(), Format("Ratio library/cells: %2.1fx", 24.0 / c.cells));
}

INSTANTIATE_TEST_SUITE_P(Cases, RatioLabelAfterTheCircles,
                         ::testing::Values(RatioLabelCase{"FewerCellsThanTiles", 11, 22, false},
                                           RatioLabelCase{"AsManyCellsAsTiles", 12, 24, true},
                                           RatioLabelCase{"MoreCellsThanTiles", 40, 240, true}),
                         TestSupport::NameBy<&RatioLabelCase::name>());

// Switching the adaptive grid on or off writes the amount as a range or as one number at once.
TEST_F(Handlers, SwitchingTheAdaptiveGridWritesTheAmountAndCellSizeRanges) {
  form_->AmountBar->SetPosition(48);
  ASSERT_EQ(form_->AmountLbl->Caption(), "Amount: 48");
  ASSERT_EQ(form_->NestBar->Position(), 3);  // each range spans 2^3
  form_->SWSmart->SetOn(true);
  EXPECT_EQ(form_->AmountLbl->Caption(), "Amount: 6 - 48");
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "Cell size: 36 - 288");
  form_->SWSmart->SetOn(false);
  EXPECT_EQ(form_->AmountLbl->Caption(), "Amount: 48");
  EXPECT_EQ(form_->CellsizeLbl->Caption(), "Cell size: 36");
}

// ---- Result view ----

struct ZoomCase {
  const char* button;
  float viewerZoom;
  int32_t bar;
  const char* label;
};

class Zoom : public Handlers, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(Zoom, ButtonsSetTheBarTheViewAndTheLabel) {
  const ZoomCase& c = GetParam();
  ViewerZoom = c.viewerZoom;
  form_->FindAs<TButton>(c.button)->Click();
  EXPECT_EQ(form_->ZoomBar->Position(), c.bar);
  EXPECT_DOUBLE_EQ(form_->Viewer32->Zoom, c.bar);
  EXPECT_EQ(form_->ZoomLbl->Caption(), c.label);
  EXPECT_EQ(form_->Viewer32->Cursor, c.bar <= 100 ? crArrow : crHandPoint);
}

INSTANTIATE_TEST_SUITE_P(Cases, Zoom,
                         ::testing::Values(ZoomCase{"ZoomBtn1", 0.3f, 100, "100%"},
                                           ZoomCase{"ZoomBtn2", 0.3f, 200, "200%"},
                                           ZoomCase{"ZoomBtn0", 0.37f, 37, "37%"}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.button); });

TEST_F(Handlers, TheZoomBarZoomsTheResultView) {
  form_->ZoomBar->SetPosition(150);
  EXPECT_DOUBLE_EQ(form_->Viewer32->Zoom, 150);
  EXPECT_EQ(form_->ZoomLbl->Caption(), "150%");
}

TEST_F(Handlers, DraggingScrollsTheResultView) {
  TImageView* view = form_->Viewer32;
  view->Picture = TBitmap32(800, 600, clWhite32);
  view->SetViewSize(200, 150);
  view->SetZoom(100);
  view->SetScroll(100, 100);

  form_->Viewer32MouseDown(view, 0, 120, 90);
  EXPECT_TRUE(form_->MouseDragging);
  EXPECT_EQ(view->Cursor, crSizeAll);
  form_->Viewer32MouseMove(view, 80, 60);
  EXPECT_EQ(view->ScrollX, 140);
  EXPECT_EQ(view->ScrollY, 130);
  form_->Viewer32MouseMove(view, 90, 60);
  EXPECT_EQ(view->ScrollX, 130);
  form_->Viewer32MouseUp(view, 0, 90, 60);
  EXPECT_FALSE(form_->MouseDragging);
  EXPECT_EQ(form_->offX, 130);
  EXPECT_EQ(form_->offY, 130);
  EXPECT_EQ(form_->EditPos.X, 100);

  // Without a press a move scrolls nothing; the right button starts no drag.
  form_->Viewer32MouseMove(view, 0, 0);
  form_->Viewer32MouseDown(view, 1, 50, 50);
  form_->Viewer32MouseMove(view, 10, 10);
  EXPECT_EQ(view->ScrollX, 130);
  EXPECT_FALSE(form_->MouseDragging);
}

TEST_F(Handlers, TheEditorOpensOnlyAfterAColourMosaicAndTogglesItsPanel) {
  form_->EditBtn->Click();
  EXPECT_FALSE(form_->EditPanel->Visible());

  CellEditReady = true;
  form_->EditBtn->Click();
  EXPECT_TRUE(form_->EditPanel->Visible());
  EXPECT_EQ(form_->EditBtn->Caption(), "Stop edit");
  EXPECT_EQ(form_->ZoomBar->Position(), 100);
  form_->EditBtn->Click();
  EXPECT_FALSE(form_->EditPanel->Visible());
  EXPECT_EQ(form_->EditBtn->Caption(), "Edit");
  EXPECT_FALSE(form_->EditPosImg->Visible());
}

// ---- Saving and printing ----

TEST_F(Handlers, SavingWithThePngTypeWritesAPngUnderThatExtension) {
  form_->Viewer32->Picture = TBitmap32(40, 30, Color32(10, 200, 30));
  form_->Savemosaic1->Click();  // no mosaic shown yet: nothing is asked
  EXPECT_TRUE(recorder_->FileRequests.empty());

  form_->MosaicReady = true;
  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers = {SavPath + "/out.jpg"};
  recorder_->FilterIndexAnswers = {3};
  form_->Savemosaic1->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, SavPath);
  EXPECT_TRUE(IsPngFile(SavPath + "/out.png"));
  EXPECT_FALSE(FileExists(SavPath + "/out.jpg"));
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
}

// Save smart mask never offers the mosaic's file: Enter in the dialog would write the mask over it.
TEST_F(Handlers, SaveSmartMaskOffersANameOfItsOwn) {
  form_->Viewer32->Picture = TBitmap32(40, 30, Color32(10, 200, 30));
  form_->MosaicReady = true;
  ASSERT_TRUE(ForceDirectories(SavPath));
  recorder_->FileAnswers = {SavPath + "/mosaic.jpg"};
  form_->Savemosaic1->Click();
  ASSERT_TRUE(FileExists(SavPath + "/mosaic.jpg"));
  const std::string mosaic = TestSupport::ReadRaw(SavPath + "/mosaic.jpg");
  Functions::DensityMaskPicture() = TBitmap32(20, 20, clWhite32);

  recorder_->FileAnswers = {""};  // the user looks at the offer and cancels
  form_->SaveMaskBtn->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 2u);
  EXPECT_EQ(recorder_->FileRequests[1].fileName, SavPath + "/SmartMask.jpg");

  TestSupport::WriteRaw(SavPath + "/SmartMask.jpg", "taken");
  recorder_->FileAnswers = {SavPath + "/SmartMask 2.jpg"};
  form_->SaveMaskBtn->Click();
  EXPECT_EQ(recorder_->FileRequests[2].fileName, SavPath + "/SmartMask 2.jpg");
  EXPECT_TRUE(FileExists(SavPath + "/SmartMask 2.jpg"));
  EXPECT_EQ(TestSupport::ReadRaw(SavPath + "/mosaic.jpg"), mosaic);

  // The next mosaic save offers the mosaic's name again.
  recorder_->FileAnswers = {""};
  form_->Savemosaic1->Click();
  EXPECT_EQ(recorder_->FileRequests.back().fileName, SavPath + "/mosaic.jpg");
}

TEST_F(Handlers, OpeningANewSourceEndsTheShownMosaic) {
  form_->MosaicReady = true;
  Open(Picture("next.png", 64, 64));
  EXPECT_FALSE(form_->MosaicReady);
  form_->Savemosaic1->Click();
  EXPECT_EQ(recorder_->FileRequests.size(), 1u);  // only the open dialog
}

// What the last run wrote on the result page (library coverage, time) and in the status bar belongs
// to its source: a new source shows none of it; a picture that is refused keeps it with its mosaic.
enum class NewSource { FileNew, RecentSource, Refused };
struct RunResultsCase {
  const char* name;
  NewSource way;
};
class RunResultsAfterANewSource : public Handlers, public ::testing::WithParamInterface<RunResultsCase> {};

TEST_P(RunResultsAfterANewSource, GoWithTheirSource) {
  const std::string first = Picture("first.png", 120, 80), next = Picture("next.png", 64, 64);
  Open(next);
  Open(first);
  ASSERT_EQ(RecentSources(), (std::vector<std::string>{first, next}));
  form_->StartBtn->Click();
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  const std::string coverage = form_->Label17->Caption(), time = form_->RenderLbl->Caption(),
                    status = form_->StatusBar->PanelText(1);
  ASSERT_EQ(coverage.rfind("Library coverage: ", 0), 0u) << coverage;
  ASSERT_NE(coverage, "Library coverage: -%");
  ASSERT_NE(time.find("sec"), std::string::npos) << time;
  ASSERT_EQ(status, " Ready");

  switch (GetParam().way) {
    case NewSource::FileNew: Open(next); break;
    case NewSource::RecentSource: form_->Open1->Items[1]->Click(); break;
    case NewSource::Refused:
      std::ofstream(next, std::ios::binary | std::ios::trunc) << "no longer a picture";
      Open(next);
      break;
  }

  if (GetParam().way != NewSource::Refused) {
    ASSERT_EQ(SourceFileName, next);
    EXPECT_EQ(form_->Label17->Caption(), "Library coverage: -%");
    EXPECT_EQ(form_->RenderLbl->Caption(), "");
    EXPECT_EQ(form_->StatusBar->PanelText(1), "");
    // Nor do the texts of another language bring the figure back.
    Engine::ShowLibraryCoverage();
    EXPECT_EQ(form_->Label17->Caption(), "Library coverage: -%");
  } else {
    ASSERT_EQ(SourceFileName, first);
    EXPECT_EQ(form_->Label17->Caption(), coverage);
    EXPECT_EQ(form_->RenderLbl->Caption(), time);
    EXPECT_EQ(form_->StatusBar->PanelText(1), status);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunResultsAfterANewSource,
                         ::testing::Values(RunResultsCase{"FileNew", NewSource::FileNew},
                                           RunResultsCase{"RecentSource", NewSource::RecentSource},
                                           RunResultsCase{"RefusedPicture", NewSource::Refused}),
                         TestSupport::NameBy<&RunResultsCase::name>());

TEST_F(Handlers, PrintMosaicHandsTheShownMosaicToThePrintWindow) {
  TForm2 print;
  Form2 = &print;
  form_->Printmosaic1->Click();
  EXPECT_FALSE(print.Visible());  // no mosaic shown yet
  form_->MosaicReady = true;
  form_->Viewer32->Picture = TBitmap32(640, 480, Color32(10, 20, 30));
  form_->Printmosaic1->Click();
  EXPECT_TRUE(print.Visible());
  EXPECT_EQ(print.Preview->PictureWidth, 640);
  EXPECT_EQ(print.Preview->PictureHeight, 480);
  EXPECT_TRUE(print.Lport && print.Lland);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  Form2 = nullptr;
}

// ---- Manual, folders, online help ----

TEST_F(Handlers, AMissingManualGivesItsWarning) {
  // The start installed one: take it away.
  std::filesystem::remove(HomPath + "/VantrellZel_Manual.pdf");
  form_->Manual1->Click();
  EXPECT_EQ(recorder_->LastText(), "Warning: the Manual could not be found. Please reinstall the application.   ");
  EXPECT_TRUE(opened_.empty());

  const std::string manual = HomPath + "/VantrellZel_Manual.pdf";
  std::ofstream(manual) << "%PDF-1.4";
  recorder_->Messages.clear();
  form_->Manual1->Click();
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_EQ(opened_, std::vector<std::string>{manual});

  // The desktop could not open it: the same warning.
  Desktop::OpenLocalPath = [](const std::string&) { return false; };
  form_->Manual1->Click();
  EXPECT_EQ(recorder_->Messages.size(), 1u);
}

// With the manual in place but no program to open PDF files, the message says so and where the file
// is, instead of asking to reinstall.
TEST_F(Handlers, AManualWithoutAViewerSaysWhereItIs) {
  const std::string manual = HomPath + "/VantrellZel_Manual.pdf";
  std::ofstream(manual) << "%PDF-1.4";
  Desktop::OpenLocalPath = [](const std::string&) { return false; };
  form_->Manual1->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages.back().type, TMsgDlgType::mtWarning);
  EXPECT_EQ(recorder_->LastText(),
            "No program to open the Manual (a PDF file) was found.   \rThe Manual is here: " + manual + "   ");
}

TEST_F(Handlers, TheFolderItemsOpenTheirFolders) {
  const std::pair<TMenuItem*, std::string> cases[] = {{form_->Opensavefolder1, SavPath},
                                                      {form_->Openprojectfolder1, PrjPath},
                                                      {form_->Openmaskfolder1, MskPath},
                                                      {form_->Opensourcefolder1, SrcPath}};
  for (const auto& [item, folder] : cases) {
    opened_.clear();
    item->Click();
    EXPECT_EQ(opened_, std::vector<std::string>{folder}) << item->Name;
  }
  EXPECT_TRUE(recorder_->Messages.empty());
  opened_.clear();
  form_->Legacyhelp1->Click();
  EXPECT_EQ(opened_, std::vector<std::string>{Desktop::OnlineHelpAddress});

  // Without a file manager the user is still told where the folder is.
  Desktop::OpenLocalPath = [](const std::string&) { return false; };
  form_->Openmaskfolder1->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_NE(recorder_->LastText().find(MskPath), std::string::npos);
}

// ---- Shadow example ----

// The example shows the chosen mask with its shadow once the style's colours are taken at start, and
// the next mask when another is chosen, before any shadow bar moves.
TEST_F(Handlers, TheShadowExampleShowsTheChosenMaskBeforeAShadowBarMoves) {
  ASSERT_GE(form_->MskCombo->Count(), 2);
  form_->TakeStartStyleColours();
  ASSERT_FALSE(form_->ShadeView->Layers.empty());
  const TBitmap32 first = form_->ShadeView->Layers[0].Bitmap;
  ASSERT_FALSE(first.Empty());
  std::set<TColor32> colours;
  for (int32_t y = 0; y < first.Height(); ++y)
    for (int32_t x = 0; x < first.Width(); ++x) colours.insert(first.Pixel(x, y));
  EXPECT_GT(colours.size(), 2u);  // the mask and its soft shadow

  form_->MskCombo->SetItemIndex(1);
  form_->ChangeMask(form_->MskCombo);
  const TBitmap32& second = form_->ShadeView->Layers[0].Bitmap;
  bool differ = second.Width() != first.Width() || second.Height() != first.Height();
  for (int32_t y = 0; y < first.Height() && !differ; ++y)
    for (int32_t x = 0; x < first.Width() && !differ; ++x) differ = second.Pixel(x, y) != first.Pixel(x, y);
  EXPECT_TRUE(differ);
}

// ---- Help windows ----

TEST_F(Handlers, TheCaptionLineOfAGroupOpensItsHelp) {
  TGroupBox* group = form_->QualSizeGroup;
  form_->GroupBoxMouseDown(group, 200, 25);  // below the caption line
  EXPECT_FALSE(Form4->Visible());
  form_->GroupBoxMouseDown(group, 200, 19);
  EXPECT_TRUE(Form4->Visible());
  EXPECT_EQ(Form4->Caption(), "Information on " + group->Caption());
  EXPECT_NE(Form4->TipWeb->Document.find(Information(18)), std::string::npos);
}

TEST_F(Handlers, TheHandAppearsOnlyOverTheHelpIcon) {
  TGroupBox* group = form_->MasksGroup;
  const struct { int32_t x, y, cursor; } cases[] = {
      {10, 0, crHandPoint}, {30, 20, crHandPoint}, {20, 10, crHandPoint}, {9, 10, crDefault}, {31, 10, crDefault},
      {20, 21, crDefault}};
  for (const auto& c : cases) {
    form_->GroupBoxMouseMove(group, c.x, c.y);
    EXPECT_EQ(group->Cursor, c.cursor) << c.x << "," << c.y;
  }
}

TEST_F(Handlers, TheHelpButtonsNameTheirPageOrTheEditor) {
  form_->PageControl1->SetActivePage(form_->TabResult);
  form_->TabHelpBtn->Click();
  const std::string page = form_->TabResult->Caption();
  EXPECT_EQ(Form4->Caption(), "Information on " + page.substr(2, page.size() - 4));
  form_->EditHelpBtn->Click();
  EXPECT_EQ(Form4->Caption(), "Information on Tile Editor");
  form_->MainHelpBtn->Click();
  EXPECT_EQ(Form4->Caption(), "Information on Main interface");
  EXPECT_TRUE(Form4->Visible());
}

TEST_F(Handlers, AboutUsShowsTheAboutPanel) {
  form_->Aboutus1->Click();
  EXPECT_TRUE(Form6->Visible());
  EXPECT_TRUE(Form6->AboutPanel->Visible());
  EXPECT_EQ(Form6->Caption(), "About us");
}

TEST_F(Handlers, TheAboutPanelsOkButtonClosesIt) {
  form_->Aboutus1->Click();
  ASSERT_TRUE(Form6->Visible());
  EXPECT_EQ(Form6->AboutOkBtn->Caption(), "OK");
  EXPECT_TRUE(Form6->AboutOkBtn->Visible());
  bgo = true;  // a run behind the panel is not cancelled by OK
  Form6->AboutOkBtn->Click();
  EXPECT_FALSE(Form6->Visible());
  EXPECT_TRUE(bgo);
  bgo = false;
}

}  // namespace
