// The video window as a new user meets it: it fits a small screen, every value stands beside the bar
// or box it belongs to, no switch or check box is left unnamed, and the panels open where they say.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QHeaderView>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"
#include "tests/support/TestSupport.h"
#include "tests/video/VideoWindowFixture.h"
#include "tests/video_engine/VideoFixtures.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/Animations.h"
#include "video_engine/Video.h"
#include "foundation/Texts.h"

namespace {

// Shows the full video window the way a user gets it: the main form, plus a separate control
// window built from the tool form that holds the docked panels. Each test gets a window that is
// already created, shown, laid out and activated.
class VideoWindowLayout : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    MakeToolWindow();
    // The control window is built from the tool form made just above, so MakeToolWindow must run
    // first; controls_ is the tool form it leaves behind.
    controlWindow_.reset(BuildControlWindow(controls_.get()));
    form_->BuildWindow();
    form_->FormCreate();
    // The window is shown and the event queue drained before activation, so widgets have real
    // sizes and visibility when the tests measure them.
    form_->Show();
    QApplication::processEvents();
    form_->FormActivate();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The control window's widgets are destroyed before the fixture's own teardown. FileIO's
    // shared state is reset after it, so the next test starts from a clean state.
    controlWindow_.reset();
    VideoWindowFixture::TearDown();
    FileIO::ResetState();
  }
  // Looks in the main window first, then in the control window. A docked panel's widgets live
  // under the control window, so searching only the main window would miss them.
  QWidget* Find(const std::string& name) const {
    QWidget* w = form_->Window()->findChild<QWidget*>(QString::fromStdString(name));
    if (w == nullptr && controlWindow_) w = controlWindow_->findChild<QWidget*>(QString::fromStdString(name));
    return w;
  }
  // The pages a user can reach: every tab of the page control that is not hidden.
  std::vector<TTabSheet*> ShownPages() const {
    std::vector<TTabSheet*> pages;
    for (TTabSheet* t : {form_->TabPreproc, form_->TabResult, form_->TabColour, form_->TabLib, form_->TabPlayer,
                         form_->TabMask, form_->TabMovie}) {
      t->SetTabVisible(true);
      pages.push_back(t);
    }
    return pages;
  }
  // One sender per dockable panel. Passing each to ChangeTab docks that panel in the control
  // window.
  std::vector<TObject*> PanelSenders() const {
    return {form_->QualityBtn, form_->PatternBtn, form_->AnimateBtn, form_->SmartBtn,
            form_->PrefBtn,    form_->LibInfoBtn, form_->FilmBtn};
  }

  std::unique_ptr<QWidget> controlWindow_;
};

TEST_F(VideoWindowLayout, EveryPageFitsA1366By768ScreenWithoutScrolling) {
  // The screen less a task bar and the window's title.
  form_->Window()->resize(1366, 700);
  // The main form's contents sit in this scroll area. If neither of its bars is visible, the
  // active page fits the 1366 x 700 window.
  auto* scroll = form_->Window()->findChild<QScrollArea*>("Form1_Scroll");
  ASSERT_NE(scroll, nullptr);
  for (TTabSheet* page : ShownPages()) {
    SCOPED_TRACE(page->Name);
    form_->PageControl1->SetActivePage(page);
    QApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // The command buttons of the left column are on screen.
    for (const char* name : {"FilmBtn", "AnimationBtn", "TabHelpBtn"}) {
      QWidget* w = Find(name);
      ASSERT_NE(w, nullptr) << name;
      // Maps the widget's bottom-left corner into window coordinates. A y of at most 700 means the
      // button's bottom edge is inside the window's height.
      EXPECT_LE(w->mapTo(form_->Window(), QPoint(0, w->height())).y(), 700) << name;
    }
  }
  // Each control panel fits beside the window without its own scroll bar.
  for (TObject* sender : PanelSenders()) {
    form_->ChangeTab(sender);
    QApplication::processEvents();
    // The Qt widget of whichever panel ChangeTab just docked in the tool window.
    QWidget* panel = Widgets::WidgetOf(controls_->DockedControl());
    ASSERT_NE(panel, nullptr);
    SCOPED_TRACE(panel->objectName().toStdString());
    // The panel's smallest layout height must fit the screen. A taller minimum would force a
    // scroll bar whatever the window size.
    EXPECT_LE(panel->minimumSizeHint().height(), 700);
  }
}

// A value read-out, a caption or a switch, and the control it belongs to.
enum class TPlace { Beside, Above, Below };
// One row of the table below: the names of two widgets and how their grid rows must relate.
struct PairCase {
  const char* label;
  const char* control;
  TPlace place;  // where the first stands against the second
};

// Runs the pair check on the fully built window once for each PairCase row.
class VideoWindowPairs : public VideoWindowLayout, public ::testing::WithParamInterface<PairCase> {};

TEST_P(VideoWindowPairs, StandsByTheControlItNames) {
  const PairCase& p = GetParam();
  // Panels have widgets only while docked; open the one that holds the pair.
  for (TObject* sender : PanelSenders()) {
    // Stops as soon as the control exists and is visible inside its own top-level window.
    // Otherwise it docks the next panel and tries again, so a control on a page needs no docking
    // at all.
    if (Find(p.control) != nullptr && Find(p.control)->isVisibleTo(Find(p.control)->window())) break;
    form_->ChangeTab(sender);
    QApplication::processEvents();
  }
  TestSupport::TGridPlaces cells;  // first the label, then its control
  // GridPlaces fails fatally when either widget is missing or outside a grid. The wrapper ends the
  // test at that point, before cells is read.
  ASSERT_NO_FATAL_FAILURE(TestSupport::GridPlaces(Find(p.label), Find(p.control), cells));
  switch (p.place) {
    case TPlace::Beside:
      EXPECT_EQ(cells.FirstRow, cells.SecondRow);
      EXPECT_NE(cells.FirstColumn, cells.SecondColumn);
      break;
    case TPlace::Above:
      // The label sits one grid row above its control. For example, a label in row 3 expects its
      // control in row 4; Below is the reverse.
      EXPECT_EQ(cells.FirstRow + 1, cells.SecondRow);
      break;
    case TPlace::Below:
      EXPECT_EQ(cells.FirstRow, cells.SecondRow + 1);
      break;
  }
}

// Each case is named label_control, for example BrightLbl_BrightBar, which keeps every row's name
// unique and readable in the output.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoWindowPairs,
    ::testing::Values(
        // Pre-process: each correction's value beside its bar.
        PairCase{"BrightLbl", "BrightBar", TPlace::Beside}, PairCase{"ContrastLbl", "CntrBar", TPlace::Beside},
        PairCase{"SaturationLbl", "SatnBar", TPlace::Beside},
        // Switches and boxes that carry no caption of their own.
        PairCase{"SWExitSave", "SaveLbl", TPlace::Beside}, PairCase{"SWTestRun", "Label2", TPlace::Beside},
        PairCase{"SWAutoOpen", "Label13", TPlace::Beside}, PairCase{"SWStartImg", "Label16", TPlace::Beside},
        PairCase{"SWVantrell", "SpecLbl1", TPlace::Beside}, PairCase{"SWSmartMask", "DensLbl", TPlace::Beside},
        PairCase{"SWSmart", "SmartLbl", TPlace::Beside}, PairCase{"SWHighDPI", "HighLbl", TPlace::Beside},
        PairCase{"SWAutoUpdate", "UpdateLbl", TPlace::Beside}, PairCase{"CBBackCol", "BackShape", TPlace::Beside},
        PairCase{"CBSmartGrid", "GridShpe2", TPlace::Beside},
        // Captions and read-outs of the panels.
        PairCase{"Label8", "MethodCombo", TPlace::Above}, PairCase{"ShapeLbl", "ShapeBar", TPlace::Beside},
        PairCase{"MosSizeLbl", "MosBar", TPlace::Below}, PairCase{"ManX", "RBManSize", TPlace::Beside},
        PairCase{"VideoSizesCombo", "RBPreset", TPlace::Beside}, PairCase{"FPSLbl", "FPSMovie", TPlace::Beside},
        PairCase{"InLen", "CBLeadIn", TPlace::Beside}, PairCase{"OutLen", "CBLeadOut", TPlace::Beside},
        PairCase{"RotVarBar", "CBVidRot", TPlace::Beside}, PairCase{"SizeVarBar", "CBVidSize", TPlace::Beside},
        PairCase{"CyclesLbl", "CycleEdit", TPlace::Beside}, PairCase{"ResizeQLbl", "ResizeQCombo", TPlace::Beside},
        PairCase{"StyleLbl", "StyleCombo", TPlace::Beside}, PairCase{"LangLbl", "LanguageCombo", TPlace::Beside},
        PairCase{"CodecLbl", "CodecCombo", TPlace::Beside}, PairCase{"Label80", "MovieCountBar", TPlace::Above},
        PairCase{"Label81", "FirstFrameBar", TPlace::Above}, PairCase{"Label70", "SensBar", TPlace::Above},
        PairCase{"Label38", "Label41", TPlace::Beside}, PairCase{"Label39", "LibMinLbl2", TPlace::Beside},
        PairCase{"Label84", "LibMaxLbl2", TPlace::Beside}, PairCase{"Label43", "Label45", TPlace::Beside},
        PairCase{"Label73", "Label77", TPlace::Beside}, PairCase{"Label74", "Label78", TPlace::Beside},
        PairCase{"Label10", "ShowTypeCombo", TPlace::Beside}, PairCase{"Label23", "LibOneCombo", TPlace::Above},
        PairCase{"Label27", "LibTwoCombo", TPlace::Above}, PairCase{"Label34", "NewLibEdit", TPlace::Above},
        PairCase{"Label31", "OldImage", TPlace::Above}, PairCase{"Label32", "NewImage", TPlace::Above},
        PairCase{"Label33", "EditImage", TPlace::Above},
        // Open and info: the library's pictures and its colour scatter, each under its own caption.
        PairCase{"Label22", "LibPreview", TPlace::Above}, PairCase{"Label25", "LibPrev32", TPlace::Above}),
    [](const auto& row) { return std::string(row.param.label) + "_" + row.param.control; });

// Every visible switch, check box, radio and push button of a container, and whether a label in the
// same grid row names it when it has no caption of its own.
void ExpectEveryButtonNamed(QWidget* root) {
  // findChildren searches the whole tree under root, so buttons in nested groups are checked too.
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    // Hidden buttons are skipped, and so are buttons whose own text already names them.
    if (!b->isVisibleTo(root) || !b->text().trimmed().isEmpty()) continue;
    // Buttons inside other widgets (spin boxes, scroll bars, tab bars) are theirs, not the user's.
    if (b->objectName().isEmpty()) continue;
    bool named = false;
    int row = -1, column = -1;
    // A button that is not in a grid cell is never marked named, so it fails. For a button in a
    // grid, any visible, non-empty label among the parent's direct children counts if it shares
    // the row, in any column.
    if (TestSupport::GridCell(b, row, column))
      for (QLabel* l : b->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        int r = -2, c = -2;
        if (l->isVisibleTo(root) && !l->text().trimmed().isEmpty() && TestSupport::GridCell(l, r, c) && r == row) named = true;
      }
    EXPECT_TRUE(named) << b->objectName().toStdString() << " has no caption";
  }
}

TEST_F(VideoWindowLayout, NoVisibleButtonOrSwitchIsLeftWithoutACaption) {
  for (TTabSheet* page : ShownPages()) {
    form_->PageControl1->SetActivePage(page);
    QApplication::processEvents();
    SCOPED_TRACE(page->Name);
    ExpectEveryButtonNamed(Find(page->Name));
  }
  // Panel7 is checked on its own, because it is neither one of the seven pages nor one of the
  // docked panels.
  ExpectEveryButtonNamed(Find("Panel7"));
  for (TObject* sender : PanelSenders()) {
    form_->ChangeTab(sender);
    QApplication::processEvents();
    QWidget* panel = Widgets::WidgetOf(controls_->DockedControl());
    ASSERT_NE(panel, nullptr);
    SCOPED_TRACE(panel->objectName().toStdString());
    ExpectEveryButtonNamed(panel);
  }
}

TEST_F(VideoWindowLayout, LabelsOfThePhotoWindowThatNameNothingHereAreNotShown) {
  // "Number of cells", "Colour", "New library name", "Zoom", "Largest image" in the smart panel ...
  for (const char* name : {"Label1", "Label4", "Label14", "Label35", "Label36", "Label96",
                           "CellsizeBar", "LibMatchGroup", "QuickBtn"}) {
    QWidget* w = Find(name);
    // A widget that does not exist counts as not shown, so only widgets that exist must be hidden.
    if (w != nullptr) {
      EXPECT_FALSE(w->isVisibleTo(form_->Window())) << name;
    }
  }
  form_->ChangeTab(form_->SmartBtn);
  QApplication::processEvents();
  // Label84 must not sit inside the smart panel's widget once that panel is docked.
  EXPECT_FALSE(Widgets::WidgetOf(form_->SmartPanel)->isAncestorOf(Find("Label84")));
}

TEST_F(VideoWindowLayout, TheTileFileNameShowsOnlyWhileShiftIsHeldOverTheResult) {
  form_->PageControl1->SetActivePage(form_->TabResult);
  form_->EditPanel->SetVisible(true);
  QApplication::processEvents();
  EXPECT_FALSE(form_->Label87->Visible());
  // Simulates the Shift key for the viewer's next mouse move. Calling the move handler directly
  // then takes the Shift path without a real input event.
  form_->Viewer32->MouseShiftState = ssShift;
  form_->Viewer32MouseMove(form_->Viewer32, 5, 5);
  EXPECT_TRUE(form_->Label87->Visible());
}

TEST_F(VideoWindowLayout, TheFrameRateControlsMoveOnScreenWithTheMoviePanel) {
  form_->ChangeTab(form_->FilmBtn);
  QApplication::processEvents();
  QWidget* fps = Find("FPSPanel");
  ASSERT_NE(fps, nullptr);
  // The frame-rate panel is moved in the Qt widget tree, not only in the ParentName recorded on
  // the form. It must be visible under whichever group holds it.
  EXPECT_TRUE(Find("MovOutGroup")->isAncestorOf(fps));
  EXPECT_TRUE(fps->isVisibleTo(Find("MovOutGroup")));
  form_->ChangeTab(form_->AnimateBtn);
  QApplication::processEvents();
  EXPECT_TRUE(Find("VidOutGroup")->isAncestorOf(fps));
  EXPECT_TRUE(fps->isVisibleTo(Find("VidOutGroup")));
}

// The codec names and the caption of the brightness check box are shown whole on a 1366 x 768 screen.
TEST_F(VideoWindowLayout, TheCodecNamesAndTheBrightnessCheckBoxAreShownWhole) {
  form_->Window()->resize(1366, 700);
  form_->TabColour->SetTabVisible(true);
  form_->PageControl1->SetActivePage(form_->TabColour);
  QApplication::processEvents();
  auto* lum = qobject_cast<QAbstractButton*>(Find("CBUseLum"));
  ASSERT_NE(lum, nullptr);
  ASSERT_FALSE(lum->text().isEmpty());
  // A check box at least as wide as its size hint draws its whole caption.
  EXPECT_GE(lum->width(), lum->sizeHint().width()) << lum->text().toStdString();
  QWidget* group = Find("FinetuneGroup");
  // The right end of the caption's natural width, in the group's coordinates, must lie within the
  // group, so the group does not clip it.
  EXPECT_LE(lum->mapTo(group, QPoint(lum->sizeHint().width(), 0)).x(), group->width());

  form_->ChangeTab(form_->PrefBtn);
  QApplication::processEvents();
  auto* codecs = qobject_cast<QComboBox*>(Find("CodecCombo"));
  ASSERT_NE(codecs, nullptr);
  ASSERT_EQ(codecs->count(), 4);
  // Builds the style option the combo box draws with. This gives the text field's rectangle, which
  // is the combo's width minus the frame and the drop-down arrow.
  QStyleOptionComboBox option;
  option.initFrom(codecs);
  option.frame = true;
  option.subControls = QStyle::SC_All;
  const QRect field = codecs->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, codecs);
  // Each codec name's pixel width, in the combo's font, must fit that text field.
  for (int i = 0; i < codecs->count(); ++i)
    EXPECT_LE(codecs->fontMetrics().horizontalAdvance(codecs->itemText(i)), field.width())
        << codecs->itemText(i).toStdString();
  // The tool window shows the whole list box.
  QWidget* tool = codecs->window();
  // The combo box's right edge, in the tool window's coordinates, must lie within the tool
  // window's width.
  EXPECT_LE(codecs->mapTo(tool, QPoint(codecs->width(), 0)).x(), tool->width());
}

TEST_F(VideoWindowLayout, TheMemoryPanelShowsItsWholeText) {
  form_->Window()->resize(1366, 700);
  // A sample read-out with five- and six-digit numbers, so the label has to grow to fit it.
  form_->StatusBar->SetPanelText(0, " 12345 / 65536 MB");
  QApplication::processEvents();
  auto* memory = form_->Window()->findChild<QLabel*>("StatusBar_Panel0");
  ASSERT_NE(memory, nullptr);
  EXPECT_GE(memory->width(), memory->sizeHint().width());
}

TEST_F(VideoWindowLayout, TheSizePanelsReadOutsCarryTheirNumbersFromTheStart) {
  // Written before the first move of a bar.
  EXPECT_EQ(form_->MosSizeLbl->Caption(), "Cell size: 24");
  EXPECT_EQ(form_->Label81->Caption(), "First frame: 1");
  EXPECT_EQ(form_->Label80->Caption(), "Nr. of frames: " + std::to_string(form_->MovieCountBar->Position()));
  // The sensitivity read-out shows twice the bar position as a percentage. For example, position
  // 10 reads "Sensitivity: 20%".
  EXPECT_EQ(form_->Label70->Caption(), "Sensitivity: " + std::to_string(2 * form_->SensBar->Position()) + "%");
}

TEST_F(VideoWindowLayout, TheOpenedMovieIsShownOnTheMoviePage) {
  const std::string movie = home_ / "colours.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(movie));
  form_->PageControl1->SetActivePage(form_->TabMovie);
  recorder_->FileAnswers.push_back(movie);
  form_->OpenVideoBtn->Click();
  // Opening the movie finishes on the event loop, so events are pumped until the first frame has
  // been drawn.
  TestSupport::PumpUntil([&] { return form_->VideoScreen->Picture.Width() > 0; });
  // The first frame stands in the movie's place, not an empty panel.
  EXPECT_EQ(form_->VideoScreen->Picture.Width(), 320);
  EXPECT_EQ(form_->VideoScreen->Picture.Height(), 240);
  const TColor32 first = VideoFixtures::FrameColour(0);
  const TColor32 shown = form_->VideoScreen->Picture.Pixel(160, 120);
  // Allows 12 levels of difference per channel between the decoded centre pixel and the colour the
  // fixture gives frame 0.
  EXPECT_NEAR(int(RedComponent(shown)), int(RedComponent(first)), 12);
  EXPECT_NEAR(int(GreenComponent(shown)), int(GreenComponent(first)), 12);
  QWidget* screen = Find("VideoScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisibleTo(form_->Window()));
  EXPECT_GT(screen->height(), 100);
}

TEST_F(VideoWindowLayout, ThePlayerPagePlaysTheVideoWrittenLast) {
  const std::string written = home_ / "result.mp4";
  ASSERT_TRUE(VideoFixtures::CachedColourMovie(written));
  // Makes the fixture movie the last written video. Play should then open it without asking for a
  // file.
  VideoOutput::SaveVideoFile = written;
  form_->CodecCombo->SetItemIndex(0);  // .mp4
  form_->PageControl1->SetActivePage(form_->TabPlayer);
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_FALSE(form_->PauseBtn2->Visible());
  form_->PlayBtn2->Click();
  TestSupport::PumpUntil([&] { return form_->VideoBar->Position() > 0; });
  EXPECT_TRUE(recorder_->FileRequests.empty());  // the written file, not a question
  EXPECT_EQ(form_->VideoPlayer->Picture.Width(), 320);
  EXPECT_EQ(form_->VideoPlayer->Picture.Height(), 240);
  EXPECT_FALSE(form_->PlayBtn2->Visible());
  EXPECT_TRUE(form_->PauseBtn2->Visible());
  EXPECT_EQ(form_->VideoBar->Max(), 50);  // 2 s at 25 frames per second
  EXPECT_GT(form_->VideoBar->Position(), 0);
  // rfind at position 0 returning 0 is a prefix test: the time read-out starts with the text
  // Interactive(318) followed by ": ".
  EXPECT_EQ(form_->VidTimeLbl->Caption().rfind(Interactive(318) + ": ", 0), 0u);

  form_->StopBtn2->Click();
  // Stopping takes effect on the event loop. The wait ends only when the Play button is back, the
  // player is paused and the bar has returned to 0.
  TestSupport::PumpUntil([&] {
    return form_->PlayBtn2->Visible() && form_->ResultPlayer()->State() == Video::TPlayerState::psPause &&
           form_->VideoBar->Position() == 0;
  });
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_EQ(form_->ResultPlayer()->State(), Video::TPlayerState::psPause);
  EXPECT_EQ(form_->VideoBar->Position(), 0);
  // SaveVideoFile is shared program state, so it is cleared to keep later tests from playing this
  // file.
  VideoOutput::SaveVideoFile.clear();
}

TEST_F(VideoWindowLayout, BeforeAnyVideoIsWrittenPlayAsksWhichOneToPlay) {
  // An empty file answer means the dialog was cancelled: one request is made and no player is
  // created.
  recorder_->FileAnswers.push_back("");  // cancelled
  form_->PlayBtn2->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_TRUE(form_->PlayBtn2->Visible());
  EXPECT_EQ(form_->ResultPlayer(), nullptr);

  const std::string broken = home_ / "broken.mp4";
  TestSupport::WriteRaw(broken, "not a movie");
  recorder_->FileAnswers.push_back(broken);
  form_->PlayBtn2->Click();
  // A file that exists but does not decode is reported with the text Interactive(366) followed by
  // three spaces.
  EXPECT_EQ(recorder_->LastText(), Interactive(366) + "   ");
}

TEST_F(VideoWindowLayout, TheEditorsHintStaysWithinItsPicture) {
  // The hint is written at (12, 35): a text wider than the picture goes on below, not past its edge.
  const TBitmap32& grid = form_->EditImage->Picture;
  ASSERT_FALSE(grid.Empty());
  // The top-right pixel is taken as the picture's background colour. Any other colour counts as
  // ink.
  const TColor32 face = grid.Pixel(grid.Width() - 1, 0);
  // Looks for ink between x = 12 and the right edge in rows top to bottom - 1, clipped to the
  // picture's height.
  auto inkInRows = [&](int top, int bottom) {
    for (int y = top; y < std::min(bottom, int(grid.Height())); ++y)
      for (int x = 12; x < grid.Width(); ++x)
        if (grid.Pixel(x, y) != face) return true;
    return false;
  };
  const int line = QFontMetrics(QApplication::font()).height();
  EXPECT_TRUE(inkInRows(35, 35 + line));
  // Ink in the second text line, one font height below the first, shows that the hint wrapped
  // instead of being cut off.
  EXPECT_TRUE(inkInRows(35 + line, 35 + 2 * line)) << "the hint was cut at the picture's edge";
}

TEST_F(VideoWindowLayout, TheTestRunsFramesFillThePanelThatShowsThem) {
  form_->Window()->resize(1366, 700);
  QApplication::processEvents();
  // Copies the test panel's current size into Animations' shared width and height, which
  // FitTestView reads.
  form_->TakeTestPanelSize();
  QWidget* panel = Find("TestPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Animations::TestPanelWidth, panel->width());
  EXPECT_EQ(Animations::TestPanelHeight, panel->height());
  // An 800 x 600 mosaic's frames as large as the panel allows, never a row of dots.
  const Animations::TTestViewPlace place = Animations::FitTestView(800, 600, Animations::TestPanelWidth,
                                                                   Animations::TestPanelHeight);
  // An 800 x 600 mosaic is wide enough to be limited by width. It fills the panel less 20 pixels
  // and must still be at least 150 pixels tall.
  EXPECT_EQ(place.Width, panel->width() - 20);
  EXPECT_GE(place.Height, 150);
  // Resets the shared sizes so a later test does not inherit this panel's size.
  Animations::TestPanelWidth = Animations::TestPanelHeight = 0;
}

TEST_F(VideoWindowLayout, TheWindowsMenuChecksExactlyThePagesThatAreShown) {
  auto* pages = form_->Window()->findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(pages, nullptr);
  const std::pair<TMenuItem*, const char*> items[] = {{form_->Library2, "TabLib"},
                                                      {form_->Colourtuning1, "TabColour"},
                                                      {form_->Smartmask1, "TabMask"},
                                                      {form_->Movie1, "TabMovie"}};
  // The first round checks the menu right after start. The second round checks it after the user
  // toggles the colour page through its menu item.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [item, page] : items) {
      SCOPED_TRACE(page);
      // Each menu item's check mark must match whether its page's tab is visible. indexOf finds
      // the tab from the page widget.
      EXPECT_EQ(item->Checked, pages->isTabVisible(pages->indexOf(Find(page))));
    }
    form_->Colourtuning1->UserClick();  // and after the user changes one
    QApplication::processEvents();
  }
}

TEST_F(VideoWindowLayout, TheTwoRunCommandsStandOneUnderTheOtherAtOneWidth) {
  QWidget* mosaic = Find("StartBtn");
  QWidget* animation = Find("AnimationBtn");
  ASSERT_NE(mosaic, nullptr);
  ASSERT_NE(animation, nullptr);
  const QRect m(mosaic->mapTo(form_->Window(), QPoint(0, 0)), mosaic->size());
  const QRect a(animation->mapTo(form_->Window(), QPoint(0, 0)), animation->size());
  // Both run buttons share their left edge and width. The animation button's top lies below the
  // last pixel row of the mosaic button, so they do not overlap.
  EXPECT_EQ(m.left(), a.left());
  EXPECT_EQ(m.width(), a.width());
  EXPECT_GT(a.top(), m.bottom());
}

// The key-point table on the movie page shows every column whole, without scrolling sideways, in a
// window as wide as a 1,366 pixel screen and in the narrower window the program opens at.
TEST_F(VideoWindowLayout, ThePathTablesColumnsFitItsWidth) {
  auto* table = qobject_cast<QTableWidget*>(Find("PathGrid"));
  ASSERT_NE(table, nullptr);
  form_->PageControl1->SetActivePage(form_->TabMovie);
  // Checks the wide window and the narrower width the program opens at.
  for (int width : {1366, 1100}) {
    SCOPED_TRACE(width);
    form_->Window()->resize(width, 700);
    QApplication::processEvents();
    ASSERT_GT(table->viewport()->width(), 0);
    // A horizontal scroll range of 0 means the columns need no sideways scrolling.
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    const QFontMetrics metrics(table->font());
    for (int c = 0; c < table->columnCount(); ++c) {
      // The widest text in a column is the larger of its header and every filled cell, measured in
      // the table's font. Empty cells are skipped.
      int widest = metrics.horizontalAdvance(table->horizontalHeaderItem(c)->text());
      for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* item = table->item(r, c))
          widest = std::max(widest, metrics.horizontalAdvance(item->text()));
      EXPECT_GE(table->columnWidth(c), widest) << table->horizontalHeaderItem(c)->text().toStdString();
    }
  }
}

}  // namespace
