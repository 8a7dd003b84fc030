// Where the window's labels stand: each beside the control it names, in the panel or page that holds
// that control, and no visible check box or button without a caption. Every control panel is docked
// into the tool window and every page is shown, as the user opens them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ControlForm.h"
#include "foundation/Functions.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "photo/Projects.h"
#include "platform/IniFiles.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"
#include "tests/support/TestSupport.h"

namespace {

// How the user brings a control into view: the button or menu item that docks its panel, or the
// page of the main window that shows it.
enum class Opener { Quality, Masks, Pattern, Special, Smart, Trans, Multi, Settings, Xml, Fine, OpenLib,
                     Preproc, Result, Editor, Colour, Library, LeftColumn };

const char* OpenerName(Opener o) {
  static const char* const names[] = {"Quality", "Masks",   "Pattern", "Special", "Smart",  "Trans",
                                      "Multi",   "Settings", "Xml",    "Fine",    "OpenLib", "Preproc",
                                      "Result",  "Editor",  "Colour",  "Library", "LeftColumn"};
  return names[int(o)];
}

const Opener kEveryPlace[] = {Opener::Quality, Opener::Masks,   Opener::Pattern, Opener::Special, Opener::Smart,
                              Opener::Trans,   Opener::Multi,   Opener::Settings, Opener::Xml,    Opener::Fine,
                              Opener::OpenLib, Opener::Preproc, Opener::Result,  Opener::Editor,  Opener::Colour,
                              Opener::Library, Opener::LeftColumn};

class PanelLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    Styles::TrySetStyle(Styles::SystemStyleName);
    recorder_ = InstallDialogRecorder();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    controls_ = std::make_unique<TForm3>();
    Form3 = controls_.get();
    Functions::RegisterToolWindow(3, Form3);
    LanguageIO::Language.LoadBuiltInTexts();
    LanguageIO::ApplyInterfaceTexts();
    form_->BuildWindow();
    controlWindow_.reset(BuildControlWindow(controls_.get()));
    form_->Show();
    form_->SourceLoaded = true;  // before a picture only the preferences open
    form_->XMLToolsEnabled = true;
    QApplication::processEvents();
  }
  void TearDown() override {
    controlWindow_.reset();
    Functions::RegisterToolWindow(3, nullptr);
    Form3 = nullptr;
    controls_.reset();
    form_.reset();
    Form1 = nullptr;
    SetDialogHandler(nullptr);
  }

  // Brings the place into view and returns the widget that holds it.
  QWidget* Open(Opener o) {
    TForm1& f = *form_;
    TObject* sender = nullptr;
    TTabSheet* page = nullptr;
    TControl* holder = nullptr;
    switch (o) {
      case Opener::Quality: sender = f.QualityBtn; holder = f.QualityPanel; break;
      case Opener::Masks: sender = f.MaskBtn; holder = f.MaskPanel; break;
      case Opener::Pattern: sender = f.PatternBtn; holder = f.PatternPanel; break;
      case Opener::Special: sender = f.SpecialBtn; holder = f.SpecialPanel; break;
      case Opener::Smart: sender = f.SmartBtn; holder = f.SmartPanel; break;
      case Opener::Trans: sender = f.TransBtn; holder = f.TransPanel; break;
      case Opener::Multi: sender = f.MultiBtn; holder = f.MultiPanel; break;
      case Opener::Settings: sender = f.SettingBtn; holder = f.SettingPanel; break;
      case Opener::Xml: sender = f.XMLBtn; holder = f.XMLPanel; break;
      case Opener::Fine: sender = f.SuperBtn; holder = f.FinePanel; break;
      case Opener::OpenLib: sender = f.UseLibBtn; holder = f.OpenLibPanel; break;
      case Opener::Preproc: page = f.TabPreproc; break;
      case Opener::Result: page = f.TabResult; holder = f.Panel5; break;
      case Opener::Editor:
        page = f.TabResult;
        holder = f.EditPanel;
        f.EditPanel->SetVisible(true);
        break;
      case Opener::Colour: page = f.TabColour; break;
      case Opener::Library:
        page = f.TabLib;
        f.TabLib->SetTabVisible(true);
        break;
      case Opener::LeftColumn: holder = f.Panel7; break;
    }
    if (sender) f.ChangeTab(sender);
    if (page) f.PageControl1->SetActivePage(page);
    QApplication::processEvents();
    return Widgets::WidgetOf(holder ? holder : page);
  }

  QWidget* Widget(const char* name) const {
    TControl* c = form_->FindControl(name);
    return c ? Widgets::WidgetOf(c) : nullptr;
  }

  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TForm3> controls_;
  std::unique_ptr<QWidget> controlWindow_;
};

// A rectangle in the coordinates of the widget that holds both.
QRect In(QWidget* w, QWidget* common) { return QRect(w->mapTo(common, QPoint(0, 0)), w->size()); }

// ---- Each label beside the control it names ----

// How the label stands to its control: before it (on its left in the same row, or just above it), or,
// for a box without a caption of its own, right of the box in the same row.
enum class Side { Before, RightOfBox };

struct BesideCase {
  const char* label;
  const char* control;
  Opener opener;
  Side side = Side::Before;
};

class LabelBeside : public PanelLabels, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(LabelBeside, TheLabelStandsBesideTheControlItNames) {
  const BesideCase& c = GetParam();
  QWidget* place = Open(c.opener);
  QWidget* label = Widget(c.label);
  QWidget* control = Widget(c.control);
  ASSERT_NE(place, nullptr);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(label->isVisible()) << "the label is not shown where its control is";
  ASSERT_TRUE(control->isVisible());
  EXPECT_TRUE(place->isAncestorOf(label));
  ASSERT_EQ(label->parentWidget(), control->parentWidget()) << "the label stands in another group";

  QWidget* common = label->parentWidget();
  const QRect l = In(label, common), k = In(control, common);
  EXPECT_TRUE(QRect(QPoint(0, 0), common->size()).contains(l)) << "the label reaches out of its group";
  const bool sameRow = std::abs(l.center().y() - k.center().y()) <= std::max(l.height(), k.height()) / 2;
  if (c.side == Side::RightOfBox) {
    EXPECT_TRUE(sameRow);
    EXPECT_GE(l.left(), k.right());
    EXPECT_LE(l.left() - k.right(), 40);
  } else {
    const bool leftInRow = sameRow && l.right() <= k.left() && k.left() - l.right() <= 200;
    const bool justAbove = l.bottom() <= k.top() && k.top() - l.bottom() <= 12 && l.left() < k.right() &&
                           k.left() < l.right() + 200;
    EXPECT_TRUE(leftInRow || justAbove) << "label at " << l.x() << "," << l.y() << " control at " << k.x() << ","
                                        << k.y();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, LabelBeside,
    ::testing::Values(
        // The captions of the tile editor's two tiles and its substitutes.
        BesideCase{.label = "Label31", .control = "OldImage", .opener = Opener::Editor},
        BesideCase{.label = "Label32", .control = "NewImage", .opener = Opener::Editor},
        BesideCase{.label = "Label33", .control = "EditImage", .opener = Opener::Editor},
        // The number of self-tiles with their size bar, in the Vantrell tool's panel.
        BesideCase{.label = "MosSizeLbl", .control = "MosBar", .opener = Opener::Special},
        BesideCase{.label = "Label4", .control = "MosNumberLbl", .opener = Opener::Special},
        BesideCase{.label = "Label10", .control = "ZoomBar", .opener = Opener::Result},
        BesideCase{.label = "Label96", .control = "ZoomBar3", .opener = Opener::Colour},
        BesideCase{.label = "Label12", .control = "JPGQSpin", .opener = Opener::Settings},
        BesideCase{.label = "Label13", .control = "ChromaKey", .opener = Opener::Trans},
        BesideCase{.label = "Label14", .control = "LibMinLbl", .opener = Opener::Library},
        BesideCase{.label = "Label40", .control = "LibMaxLbl", .opener = Opener::Library},
        BesideCase{.label = "Label16", .control = "ImgSource32", .opener = Opener::LeftColumn},
        BesideCase{.label = "Label23", .control = "LibOneCombo", .opener = Opener::Library},
        BesideCase{.label = "Label27", .control = "LibTwoCombo", .opener = Opener::Library},
        BesideCase{.label = "Label34", .control = "NewLibEdit", .opener = Opener::Library},
        BesideCase{.label = "Label30", .control = "MinDivLbl", .opener = Opener::Fine},
        BesideCase{.label = "Label35", .control = "BrgtBar", .opener = Opener::Preproc},
        BesideCase{.label = "Label36", .control = "CntrBar", .opener = Opener::Preproc},
        BesideCase{.label = "Label37", .control = "SatnBar", .opener = Opener::Preproc},
        BesideCase{.label = "Label55", .control = "LibResizeBar", .opener = Opener::Library},
        BesideCase{.label = "Label56", .control = "LibRatioBar", .opener = Opener::Library},
        BesideCase{.label = "Label67", .control = "LibMinLbl2", .opener = Opener::OpenLib},
        BesideCase{.label = "Label84", .control = "LibMaxLbl2", .opener = Opener::OpenLib},
        BesideCase{.label = "Label18", .control = "GridThickSpin", .opener = Opener::Pattern},
        BesideCase{.label = "Label83", .control = "GridThck2", .opener = Opener::Smart},
        BesideCase{.label = "Label8", .control = "MethodCombo", .opener = Opener::Quality},
        BesideCase{.label = "Label47", .control = "SWStartImg", .opener = Opener::Settings, .side = Side::RightOfBox},
        // Boxes whose name is a label or a button beside them.
        BesideCase{.label = "Label89", .control = "CBUseLum", .opener = Opener::Colour, .side = Side::RightOfBox},
        BesideCase{.label = "TxtCombo", .control = "CBTexture", .opener = Opener::Colour, .side = Side::RightOfBox},
        BesideCase{.label = "MultiBtn", .control = "CBMultiMask", .opener = Opener::Masks, .side = Side::RightOfBox},
        BesideCase{.label = "AngLbl3", .control = "CBResizeMask", .opener = Opener::Masks, .side = Side::RightOfBox},
        BesideCase{.label = "AngLbl1", .control = "CBRotMask", .opener = Opener::Masks, .side = Side::RightOfBox},
        BesideCase{.label = "RandLbl", .control = "CBRandom", .opener = Opener::Pattern, .side = Side::RightOfBox},
        BesideCase{.label = "SaveLbl", .control = "SWExitSave", .opener = Opener::LeftColumn,
                   .side = Side::RightOfBox}),
    [](const auto& row) { return std::string(row.param.label) + "_" + row.param.control; });

// ---- Captions shown whole ----

class ShownWhole : public PanelLabels, public ::testing::WithParamInterface<const char*> {};

// Each caption of the library page shows its whole text in the window as it opens, and the page fits
// the window without a scroll bar.
TEST_P(ShownWhole, TheLabelShowsItsWholeTextAndThePageFitsTheWindow) {
  // The widest figures the resize box can show.
  form_->LibResizeBar->SetPosition(500);
  form_->LibRatioBar->SetPosition(50);
  LibraryIO::UpdateResizeLabel();
  ASSERT_EQ(form_->Label26->Caption(), "= 500 x 1000");
  QWidget* place = Open(Opener::Library);
  ASSERT_NE(place, nullptr);
  auto* label = qobject_cast<QLabel*>(Widget(GetParam()));
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(label->isVisible());
  ASSERT_FALSE(label->text().isEmpty());
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
      << "\"" << label->text().toStdString() << "\" is cut off";
  auto* scroll = form_->Window()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Window, ShownWhole,
    ::testing::Values("Label55", "LibResizeLbl", "Label26", "Label56", "AvailBmpLbl", "Label14", "Label40", "Label23",
                      "Label27", "Label34"),
    [](const auto& row) { return std::string(row.param); });

// ---- What each panel must not show ----

struct StrayCase {
  Opener opener;
  std::vector<const char*> texts;  // captions that belong elsewhere
};

class NoStrays : public PanelLabels, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(NoStrays, APanelShowsNoLabelOfAnotherPlace) {
  QWidget* place = Open(GetParam().opener);
  ASSERT_NE(place, nullptr);
  for (QLabel* label : place->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    for (const char* text : GetParam().texts) EXPECT_NE(label->text().trimmed(), QString(text)) << label->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, NoStrays,
    ::testing::Values(StrayCase{Opener::Quality, {"Tile Editor", "Number of cells"}},
                      StrayCase{Opener::Masks, {"Zoom", "JPEG Quality", "Chroma key"}},
                      StrayCase{Opener::Pattern,
                                {"Size range", "Proof image", "First library", "Second library",
                                 "Minimum required divisions:", "Old", "Library coverage: -%"}},
                      StrayCase{Opener::Colour, {"New", "New library name", "Brightness", "Contrast"}},
                      StrayCase{Opener::Smart, {"Largest image"}}, StrayCase{Opener::Trans, {"Largest image"}},
                      StrayCase{Opener::Settings, {"Zoom"}}),
    [](const auto& row) { return std::string(OpenerName(row.param.opener)); });

// ---- Every place: labels inside their group, boxes and buttons with a caption ----

class EveryPlace : public PanelLabels, public ::testing::WithParamInterface<Opener> {};

// The caption that names a box: its own, or a label or button with text right beside it in its row.
bool NamedBeside(QAbstractButton* box) {
  const QRect b = box->geometry();
  for (QWidget* other : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == box || !other->isVisible()) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(other)) text = l->text();
    else if (auto* btn = qobject_cast<QAbstractButton*>(other)) text = btn->text();
    else if (other->inherits("QComboBox")) text = "list";
    if (text.trimmed().isEmpty()) continue;
    const QRect o = other->geometry();
    if (std::abs(o.center().y() - b.center().y()) <= std::max(o.height(), b.height()) / 2 && o.left() >= b.right() &&
        o.left() - b.right() <= 40)
      return true;
  }
  return false;
}

TEST_P(EveryPlace, NoBoxOrButtonWithoutACaptionAndNoLabelOutsideItsGroup) {
  QWidget* place = Open(GetParam());
  ASSERT_NE(place, nullptr);
  int seen = 0;
  for (const auto& c : form_->Controls()) {
    QWidget* w = Widgets::WidgetOf(c.get());
    if (w == nullptr || !w->isVisible() || !place->isAncestorOf(w)) continue;
    ++seen;
    SCOPED_TRACE(c->Name);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      // A switch is a box too; the colour swatches and view buttons have pictures, not captions.
      if (!button->icon().isNull()) continue;
      if (button->text().trimmed().isEmpty()) {
        EXPECT_TRUE(NamedBeside(button)) << "nothing names it";
      }
    }
    auto* label = qobject_cast<QLabel*>(w);
    if (label && !label->text().isEmpty()) {
      QWidget* group = label->parentWidget();
      EXPECT_TRUE(QRect(QPoint(0, 0), group->size()).contains(label->geometry()))
          << "outside " << group->objectName().toStdString();
    }
  }
  EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, EveryPlace, ::testing::ValuesIn(kEveryPlace),
                         [](const auto& row) { return std::string(OpenerName(row.param)); });

// ---- Labels and signs that belong to a state ----

TEST_F(PanelLabels, TheSizeWarningShowsItsTextOnlyWhileTheMosaicIsTooLarge) {
  QWidget* column = Open(Opener::LeftColumn);
  auto* warning = qobject_cast<QAbstractButton*>(Widget("WarningBtn"));
  ASSERT_NE(warning, nullptr);
  EXPECT_FALSE(warning->isVisible());
  MosaicSizeMB = 450;  // above the 400 MB the warning is due at
  Functions::UpdateSizeWarning();
  QApplication::processEvents();
  ASSERT_TRUE(warning->isVisible());
  // The whole sentence, broken into lines that fit the button in the left column.
  EXPECT_EQ(warning->text().replace('\n', ' ').toStdString(), "Your mosaic dimensions may be too big to handle");
  for (const QString& line : warning->text().split('\n'))
    EXPECT_LE(warning->fontMetrics().horizontalAdvance(line), warning->width()) << line.toStdString();
  EXPECT_TRUE(QRect(QPoint(0, 0), column->size()).contains(In(warning, column)));
  // A language file made before the warning had a text keeps the English sentence on the button.
  InterfaceTexts[39].clear();
  LanguageIO::ApplyInterfaceTexts();
  QApplication::processEvents();
  EXPECT_EQ(warning->text().replace('\n', ' ').toStdString(), "Your mosaic dimensions may be too big to handle");
  MosaicSizeMB = 100;
  Functions::UpdateSizeWarning();
  QApplication::processEvents();
  EXPECT_FALSE(warning->isVisible());
}

TEST_F(PanelLabels, StateLabelsStayHiddenOutsideTheirState) {
  Open(Opener::Colour);
  // The legend swatches of the gray-level graphs, the tile file of the editor (Shift held) and the
  // editor's title (editor open).
  for (const char* name : {"SrcPatch", "LibPatch"}) EXPECT_FALSE(Widget(name)->isVisible()) << name;
  form_->FormReady = true;
  form_->MethodCombo->SetItemIndex(mmBlackAndWhite);
  form_->MethodComboChange();
  QApplication::processEvents();
  for (const char* name : {"SrcPatch", "LibPatch"}) EXPECT_TRUE(Widget(name)->isVisible()) << name;
  // Each swatch right beside its name, in the colour of its line in the graph.
  const struct { const char* label; const char* patch; QColor line; } legends[] = {
      {"Label28", "SrcPatch", QColor(0x2E, 0x2E, 0x2E)}, {"Label29", "LibPatch", QColor(0x6C, 0x6C, 0x6C)}};
  for (const auto& legend : legends) {
    SCOPED_TRACE(legend.patch);
    QWidget* label = Widget(legend.label);
    QWidget* patch = Widget(legend.patch);
    ASSERT_EQ(label->parentWidget(), patch->parentWidget());
    EXPECT_GE(patch->geometry().left(), label->geometry().right());
    EXPECT_LE(patch->geometry().left() - label->geometry().right(), 20);
    EXPECT_LT(std::abs(patch->geometry().center().y() - label->geometry().center().y()), label->height());
    EXPECT_EQ(patch->grab().toImage().pixelColor(patch->width() / 2, patch->height() / 2), legend.line);
  }
  form_->MethodCombo->SetItemIndex(mmOptimizedVariety);
  form_->MethodComboChange();
  QApplication::processEvents();
  for (const char* name : {"SrcPatch", "LibPatch"}) EXPECT_FALSE(Widget(name)->isVisible()) << name;

  form_->EditPanel->SetVisible(false);  // as the start leaves it
  Open(Opener::Result);
  EXPECT_FALSE(form_->Label87->Visible());
  EXPECT_FALSE(Widget("Label3")->isVisible());
  Open(Opener::Editor);
  EXPECT_TRUE(Widget("Label3")->isVisible());
  EXPECT_EQ(qobject_cast<QLabel*>(Widget("Label3"))->text().toStdString(), "Tile Editor");
}

// ---- Colour swatches ----

// Each opening of a control panel takes it into the tool window anew, which polishes its widgets again
// under the style sheet; the swatch must keep showing the colour in effect.
TEST_F(PanelLabels, TheBackgroundSwatchShowsTheColourInEffectWhenTheQualityPanelIsOpenedAgain) {
  ASSERT_TRUE(Styles::TrySetStyle(Styles::DefaultStyleName));
  QApplication::processEvents();
  auto swatchColour = [this] {
    QWidget* swatch = Widget("BackShape");
    return swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2).name().toStdString();
  };
  Open(Opener::Quality);
  recorder_->ColorAnswers = {0x0000FF};  // blue
  form_->ColorShapeMouseUp(form_->BackShape);
  QApplication::processEvents();
  EXPECT_EQ(swatchColour(), "#0000ff");
  for (Opener other : {Opener::Masks, Opener::Smart}) {
    Open(other);
    Open(Opener::Quality);
    EXPECT_EQ(swatchColour(), "#0000ff") << "after " << OpenerName(other);
  }
  // A project read sets the colour in effect and the swatch with it.
  TestSupport::TempHome home;
  TIniFile project(home / "Green.mpr");
  project.WriteString("Project", "Var49", "00FF00");
  Projects::ReadProjectFile(project);
  Open(Opener::Masks);
  Open(Opener::Quality);
  EXPECT_EQ(swatchColour(), "#00ff00");
  EXPECT_EQ(form_->BackColour & 0xFFFFFFu, 0x00FF00u);
  Styles::TrySetStyle(Styles::SystemStyleName);
}

}  // namespace
