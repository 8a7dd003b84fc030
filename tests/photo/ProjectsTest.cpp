// Project files, the default project, the size estimate, "I feel lucky" and the stress test, on a
// main window of its own in a temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "photo/Projects.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class ProjectsTest : public PhotoHomeFixture {
 protected:
  void SetUp() override {
    PhotoHomeFixture::SetUp();
    LanguageIO::Language.LoadBuiltInTexts();

    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form_->TxtCombo->SetItems({"t_Canvas", "t_Paper", "t_Slate"});
    form_->MskCombo->SetItems({"a_Circle", "b_Star", "o32_Ring", "a_Square"});
    // The window binds these itself; set here so the test does not depend on the order of binding.
    FileIO::OnProjectOpenOrSave = Projects::ProjectOpenOrSave;
    form_->SaveProject1->OnClick = form_->Resettodefault1->OnClick = Projects::ProjectOpenOrSave;
    form_->LuckyBtn->OnClick = Projects::IFeelLucky;
    WorkBitmap = TBitmap32(1200, 800, Color32(90, 120, 200));
  }
  void TearDown() override {
    PhotoHomeFixture::TearDown();
    FileIO::OnProjectOpenOrSave = nullptr;
    FileIO::OnDefaultProjectMissing = nullptr;
    form_.reset();
    Form1 = nullptr;
  }

  // Every value a control holds, by control name, and the two colours.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> out;
    for (const auto& c : form_->Controls()) {
      const std::string& n = c->Name;
      if (auto* bar = dynamic_cast<const TScrollBar*>(c.get()))
        out.push_back(n + Format("=%d max %d", bar->Position(), bar->Max()));
      else if (auto* box = dynamic_cast<const TCheckBox*>(c.get()))
        out.push_back(n + (box->Checked() ? "=1" : "=0"));
      else if (auto* rb = dynamic_cast<const TRadioButton*>(c.get()))
        out.push_back(n + (rb->Checked() ? "=1" : "=0"));
      else if (auto* sw = dynamic_cast<const TToggleSwitch*>(c.get()))
        out.push_back(n + (sw->IsOn() ? "=1" : "=0"));
      else if (auto* combo = dynamic_cast<const TComboBox*>(c.get()))
        out.push_back(n + Format("=%d", combo->ItemIndex()));
      else if (auto* spin = dynamic_cast<const TSpinEdit*>(c.get()))
        out.push_back(n + Format("=%d", spin->Value()));
      else if (auto* shape = dynamic_cast<const TShape*>(c.get()))
        out.push_back(n + Format("=%06X", unsigned(shape->BrushColor())));
    }
    out.push_back(Format("BackColour=%08X", unsigned(form_->BackColour)));
    out.push_back(Format("GridColour=%08X", unsigned(form_->GridColour)));
    return out;
  }

  // Every control of the project format away from both its defaults.
  void SetEveryProjectControl() {
    TForm1* f = form_.get();
    // Filled as a project fills them: the change handlers keep still.
    f->Loading = true;
    f->PaperSizeCombo->SetItemIndex(1);  // A3: room for a larger count and cell size
    f->AmountBar->SetMax(140);
    f->CellsizeBar->SetMax(125);
    f->DistBar->SetMax(10);
    f->CellsizeBar->SetPosition(117);
    f->QBar->SetPosition(3);
    f->DistBar->SetPosition(10);
    f->NestBar->SetPosition(4);
    f->RandomBar->SetPosition(33);
    f->DensityBar->SetPosition(44);
    f->ShapeBar->SetPosition(200);
    f->ShiftBar->SetMax(12);
    f->ShiftBar->SetPosition(10);
    f->FlipBar->SetPosition(7);
    f->CBRandom->SetChecked(true);
    f->AmountBar->SetPosition(120);
    f->ShadeDepthBar->SetPosition(-4);
    f->ColBar->SetPosition(55);
    f->ShadeSizeBar->SetPosition(7);
    f->ResizeQCombo->SetItemIndex(3);
    f->BlendBar->SetPosition(66);
    f->SWShade->SetOn(true);
    f->CBColorize->SetChecked(true);
    f->CBBlend->SetChecked(true);
    f->CBMask->SetChecked(true);
    f->CBOverlay->SetChecked(true);
    f->CBShowGrid->SetChecked(true);
    f->MethodCombo->SetItemIndex(3);
    f->SWVantrell->SetOn(false);
    f->MosBar->SetPosition(50);
    f->CBRandSeq->SetChecked(true);
    f->CBRotMask->SetChecked(true);
    f->CBResizeMask->SetChecked(true);
    f->CBAutoTune->SetChecked(false);
    f->SWSingleCell->SetOn(true);
    f->CBBackCol->SetChecked(false);
    f->AngBar1->SetPosition(-100);
    f->AngBar2->SetPosition(120);
    f->AngBar3->SetPosition(70);
    f->MultBar->SetPosition(80);
    f->TransBar3->SetPosition(40);
    f->CircAmountBar->SetPosition(60);
    f->CircDensityBar->SetPosition(70);
    f->CircBalanceBar->SetPosition(20);
    f->CircAngleBar->SetPosition(-25);
    f->CBAltMaskRot->SetChecked(true);
    f->TxtCombo->SetItemIndex(2);
    f->BackShape->SetBrushColor(0xCC6633);
    f->CBMultiMask->SetChecked(true);
    f->CBRedraw->SetChecked(true);
    f->AccuBar->SetPosition(9);
    f->BlurBar->SetPosition(11);
    f->GridThickSpin->SetValue(7);
    f->GridShape->SetBrushColor(0x80FF00);
    f->MskCombo->SetItemIndex(3);
    f->CBTexture->SetChecked(true);
    f->CBUseLum->SetChecked(false);
    f->BrgtBar->SetPosition(12);
    f->CntrBar->SetPosition(-13);
    f->SatnBar->SetPosition(40);
    f->TextZoomBar->SetPosition(150);
    f->HueBar->SetPosition(200);
    f->LumBar->SetPosition(60);
    f->SatBar->SetPosition(70);
    f->TolBar->SetPosition(9);
    f->FthrBar->SetPosition(6);
    // What a run would derive from the swatches; a loaded project sets both at once.
    f->BackColour = WinColorToColor32(0xCC6633);
    f->GridColour = WinColorToColor32(0x80FF00);
    f->Loading = false;
  }

  // Save project, answering the dialog with fileName.
  bool SaveAs(const std::string& fileName) {
    recorder_->FileAnswers.push_back(fileName);
    return Projects::SaveProjectAs();
  }
  void ChooseListed(int32_t k) {
    ASSERT_GE(k, 1);
    ASSERT_LE(size_t(k), form_->OpenProject1->Items.size());
    form_->OpenProject1->Items[size_t(k) - 1]->Click();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const TMenuItem* item : form_->OpenProject1->Items) out.push_back(item->Caption());
    return out;
  }
  int DamageMessages() const {
    int n = 0;
    for (const auto& m : recorder_->Messages) n += m.text.find("is damaged") != std::string::npos;
    return n;
  }
  std::string DefaultText() const {
    std::string text;
    EXPECT_TRUE(ReadFileText(PrjPath + "/DefaultZel.mpr", text));
    return text;
  }
  void WriteProjectText(const std::string& fileName, const std::string& text) {
    ForceDirectories(ExtractFileDir(fileName));
    ASSERT_TRUE(WriteFileAtomic(fileName, text));
  }

  std::unique_ptr<TForm1> form_;
};

TEST_F(ProjectsTest, SaveAndLoadRestoreEveryControl) {
  SetEveryProjectControl();
  const std::vector<std::string> saved = Snapshot();
  ASSERT_TRUE(SaveAs(PrjPath + "/Mine.mpr"));
  EXPECT_EQ(Captions(), std::vector<std::string>{" 1.  Mine"});

  TIniFile ini(PrjPath + "/Mine.mpr");
  EXPECT_TRUE(ini.SectionExists("project"));
  EXPECT_EQ(ini.ReadSection("project").size(), 68u);  // var1..var70 without var10 and var42
  EXPECT_FALSE(ini.ValueExists("project", "var10"));
  EXPECT_FALSE(ini.ValueExists("project", "var42"));
  EXPECT_EQ(ini.ReadString("project", "var49", ""), "3366CC");  // red, green, blue
  EXPECT_EQ(ini.ReadString("project", "var58", ""), "00FF80");
  EXPECT_EQ(ini.ReadInteger("project", "var7", -1), 10);
  EXPECT_EQ(ini.ReadInteger("project", "var11", -1), 12);

  // The default project changes them all back, the listed one restores them. Its mask on cells that
  // are not square makes the mask group ask whether to square the cells; No keeps the shape and
  // drops the mask.
  Projects::LoadProject(2);
  EXPECT_NE(Snapshot(), saved);
  EXPECT_EQ(form_->ShiftBar->Max(), 6);
  recorder_->Messages.clear();
  recorder_->Answers = {mrNo};
  ChooseListed(1);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, Interactive(99) + "   \r" + Interactive(100) + "   ");
  std::vector<std::string> expected = saved;
  std::replace(expected.begin(), expected.end(), std::string("CBMask=1"), std::string("CBMask=0"));
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_EQ(form_->ShapeBar->Position(), 200);
  EXPECT_EQ(form_->ShiftBar->Position(), 10);
  EXPECT_EQ(FileIO::ProjectIndex, 1);
  EXPECT_TRUE(form_->OpenProject1->Items[0]->Checked);
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: Mine");
  EXPECT_FALSE(form_->Loading);
  EXPECT_EQ(DamageMessages(), 0);
}

TEST_F(ProjectsTest, TheStatusBarNamesTheProjectJustSaved) {
  Projects::LoadProject(2);
  ASSERT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");
  ASSERT_TRUE(SaveAs(PrjPath + "/Garden.mpr"));
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: Garden");
}

TEST_F(ProjectsTest, PatternButtonsAndAdaptiveGridRoundTrip) {
  struct Case {
    TRadioButton* TForm1::*pattern;
    bool smart;
  };
  const Case cases[] = {{&TForm1::RBSpiral, false}, {&TForm1::RBCircle, false}, {&TForm1::RBRectangular, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE((form_.get()->*c.pattern)->Name);
    Projects::LoadProject(2);
    (form_.get()->*c.pattern)->SetChecked(true);
    form_->SWSmart->SetOn(c.smart);
    form_->AccuBar->SetPosition(3);
    ASSERT_TRUE(SaveAs(PrjPath + "/Pattern.mpr"));
    Projects::LoadProject(2);
    ASSERT_TRUE(form_->RBRectangular->Checked());
    ChooseListed(FileIO::ProjectIndex);
    EXPECT_TRUE((form_.get()->*c.pattern)->Checked());
    EXPECT_EQ(form_->RBRectangular->Checked() + form_->RBSpiral->Checked() + form_->RBCircle->Checked(), 1);
    EXPECT_EQ(form_->SWSmart->IsOn(), c.smart);
    EXPECT_EQ(form_->AccuBar->Position(), 3);
  }
}

TEST_F(ProjectsTest, OpeningAProjectGivesTheSameControlsWhateverCameBefore) {
  // The adaptive grid switches the paper size to its own; the amount's range must follow it.
  form_->PaperSizeCombo->SetItems({"A4", "A3", "A2", "A1", "A0", "XXL"});  // as the started window has them
  const std::string file = PrjPath + "/Smart.mpr";
  WriteProjectText(file, "[project]\r\nvar50=0\r\nvar55=1\r\nvar13=40\r\n");
  auto open = [&file] {
    TIniFile ini(file);
    Projects::ReadProjectFile(ini);
  };
  open();
  const std::vector<std::string> fresh = Snapshot();
  EXPECT_EQ(form_->PaperSizeCombo->ItemIndex(), 3);
  EXPECT_EQ(form_->AmountBar->Max(), 320);

  // Another state before the same file: a large paper and amount, the grid off.
  Projects::LoadProject(2);
  form_->PaperSizeCombo->SetItemIndex(5);
  form_->PaperSizeComboChange();
  form_->AmountBar->SetPosition(form_->AmountBar->Max());
  open();
  EXPECT_EQ(Snapshot(), fresh);

  // Saved and opened again: nothing moves.
  ASSERT_TRUE(SaveAs(PrjPath + "/Again.mpr"));
  Projects::LoadProject(2);
  ChooseListed(FileIO::ProjectIndex);
  EXPECT_EQ(Snapshot(), fresh);
}

TEST_F(ProjectsTest, HexagonProjectClearsTheStoredButtonsOnly) {
  Projects::LoadProject(2);
  form_->RBHexagons->SetChecked(true);
  ASSERT_TRUE(SaveAs(PrjPath + "/Hex.mpr"));
  TIniFile ini(PrjPath + "/Hex.mpr");
  EXPECT_EQ(ini.ReadInteger("project", "var34", -1), 0);
  EXPECT_EQ(ini.ReadInteger("project", "var35", -1), 0);
  EXPECT_EQ(ini.ReadInteger("project", "var36", -1), 0);

  form_->RBSpiral->SetChecked(true);
  ChooseListed(FileIO::ProjectIndex);
  EXPECT_FALSE(form_->RBRectangular->Checked());
  EXPECT_FALSE(form_->RBSpiral->Checked());
  EXPECT_FALSE(form_->RBCircle->Checked());
  EXPECT_FALSE(form_->RBHexagons->Checked());  // not part of the format: it keeps its state
}

// A key that is missing takes the value of the format's table, the built-in project its own.
TEST_F(ProjectsTest, MissingKeysTakeTheirDefaultsAndTheBuiltInProjectItsOwn) {
  Projects::LoadProject(2);
  WriteProjectText(PrjPath + "/Sparse.mpr", "[Project]\r\nVar1=40\r\n");
  FileIO::ScanProjects();
  ASSERT_EQ(FileIO::ProjectCount, 2);
  ASSERT_EQ(FileIO::ProjectFiles[2], "Sparse.mpr");

  struct Case {
    const char* control;
    int32_t missing, builtIn;
  };
  const Case cases[] = {{"CBColorize", 1, 0}, {"CBBlend", 1, 0},       {"ColBar", 30, 0},    {"BlendBar", 30, 0},
                        {"MethodCombo", 1, 0}, {"TxtCombo", 1, 0},     {"BlurBar", 15, 2},   {"HueBar", 0, 100},
                        {"LumBar", 0, 20},     {"TolBar", 0, 2},       {"CellsizeBar", 40, 36}};
  auto value = [this](const char* name) -> int32_t {
    TControl* c = form_->FindControl(name);
    if (auto* box = dynamic_cast<TCheckBox*>(c)) return box->Checked();
    if (auto* bar = dynamic_cast<TScrollBar*>(c)) return bar->Position();
    if (auto* combo = dynamic_cast<TComboBox*>(c)) return combo->ItemIndex();
    ADD_FAILURE() << name;
    return -99;
  };
  ChooseListed(2);
  for (const Case& c : cases) EXPECT_EQ(value(c.control), c.missing) << c.control;
  EXPECT_EQ(form_->BackShape->BrushColor(), 0xFFFFFFu);
  EXPECT_EQ(form_->BackColour, 0xFFFFFFFFu);
  Projects::LoadProject(2);
  for (const Case& c : cases) EXPECT_EQ(value(c.control), c.builtIn) << c.control;
  EXPECT_TRUE(recorder_->Messages.empty());
}

TEST_F(ProjectsTest, ShortColourTextReadsAsWhite) {
  Projects::LoadProject(2);
  WriteProjectText(PrjPath + "/Short.mpr", "[project]\r\nvar49=FF00\r\nvar58=0000FF0\r\n");
  FileIO::ScanProjects();
  form_->BackShape->SetBrushColor(0x123456);
  ChooseListed(2);
  EXPECT_EQ(form_->BackShape->BrushColor(), 0xFFFFFFu);
  EXPECT_EQ(form_->GridShape->BrushColor(), 0xFFFFFFu);
  EXPECT_TRUE(recorder_->Messages.empty());
}

// A damaged project ends its load cleanly: the rest is read, the damaged value takes its default, the
// user is told, and the change handlers act again afterwards.
TEST_F(ProjectsTest, DamagedProjectEndsTheLoadCleanly) {
  struct Case {
    const char* line;
    const char* key;
  };
  const Case cases[] = {{"var49=XYZ123", "var49"}, {"var13=abc", "var13"}, {"var13=12abc", "var13"},
                        {"var25=", "var25"},       {"var20=yes", "var20"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    recorder_->Messages.clear();
    Projects::LoadProject(2);
    WriteProjectText(PrjPath + "/Damaged.mpr", std::string("[project]\r\nvar2=5\r\n") + c.line + "\r\nvar64=-20\r\n");
    FileIO::ScanProjects();
    form_->BackShape->SetBrushColor(0x123456);
    FileIO::ProjectIndex = 1;  // Damaged.mpr sorts before DefaultZel.mpr
    ASSERT_EQ(FileIO::ProjectFiles[1], "Damaged.mpr");
    ChooseListed(1);

    EXPECT_FALSE(form_->Loading);
    ASSERT_EQ(recorder_->Messages.size(), 1u);
    EXPECT_NE(recorder_->Messages[0].text.find("Damaged.mpr"), std::string::npos);
    EXPECT_NE(recorder_->Messages[0].text.find(c.key), std::string::npos);
    EXPECT_EQ(form_->QBar->Position(), 5);      // before the damaged key
    EXPECT_EQ(form_->SatnBar->Position(), -20);  // after it
    EXPECT_EQ(form_->AmountBar->Position(), 24);
    EXPECT_EQ(form_->MethodCombo->ItemIndex(), 1);
    EXPECT_EQ(form_->BackShape->BrushColor(), 0xFFFFFFu);
    EXPECT_TRUE(form_->CBColorize->Checked());
    EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: Damaged");

    // A change handler that honours Loading acts again.
    int acted = 0;
    form_->QBar->OnChange = [this, &acted](TObject*) {
      if (!form_->Loading) ++acted;
    };
    form_->QBar->SetPosition(9);
    EXPECT_EQ(acted, 1);
    form_->QBar->OnChange = nullptr;

    // And the next project loads normally.
    recorder_->Messages.clear();
    Projects::LoadProject(2);
    EXPECT_TRUE(recorder_->Messages.empty());
    EXPECT_EQ(form_->QBar->Position(), 8);
    EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");
  }
}

TEST_F(ProjectsTest, ProjectSavedElsewhereOpensFromItsEntry) {
  Projects::LoadProject(2);
  FileIO::ScanProjects();
  ASSERT_EQ(FileIO::ProjectCount, 1);
  form_->QBar->SetPosition(4);
  form_->ShapeBar->SetPosition(150);
  const std::string outside = home_ / "elsewhere/Outside.mpr";
  ForceDirectories(ExtractFileDir(outside));
  ASSERT_TRUE(SaveAs(outside));
  EXPECT_TRUE(FileExists(outside));
  EXPECT_EQ(Captions(), (std::vector<std::string>{" 1.  DefaultZel", " 2.  Outside"}));
  EXPECT_EQ(FileIO::ProjectIndex, 2);
  EXPECT_TRUE(form_->OpenProject1->Items[1]->Checked);

  ChooseListed(1);
  EXPECT_EQ(form_->QBar->Position(), 8);
  ChooseListed(2);
  EXPECT_EQ(form_->QBar->Position(), 4);
  EXPECT_EQ(form_->ShapeBar->Position(), 150);
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: Outside");
  EXPECT_TRUE(form_->OpenProject1->Items[1]->Checked);
  EXPECT_FALSE(form_->OpenProject1->Items[0]->Checked);
}

TEST_F(ProjectsTest, SavingOverAProjectKeepsOneEntry) {
  Projects::LoadProject(2);
  WriteProjectText(PrjPath + "/Alpha.mpr", "[project]\r\nvar2=3\r\n");
  FileIO::ScanProjects();
  ASSERT_EQ(Captions(), (std::vector<std::string>{" 1.  Alpha", " 2.  DefaultZel"}));
  const std::string outside = home_ / "elsewhere/Beta.mpr";
  ForceDirectories(ExtractFileDir(outside));

  struct Case {
    std::string file;
    int32_t slot;
    size_t listed;
  };
  const Case cases[] = {{PrjPath + "/Alpha.mpr", 1, 2},
                        {outside, 3, 3},
                        {outside, 3, 3},
                        {PrjPath + "/../Projects/Alpha.mpr", 1, 3}};
  const std::vector<std::string> all = {" 1.  Alpha", " 2.  DefaultZel", " 3.  Beta"};
  int32_t q = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    form_->QBar->SetPosition(++q);
    ASSERT_TRUE(SaveAs(c.file));
    EXPECT_EQ(Captions(), std::vector<std::string>(all.begin(), all.begin() + long(c.listed)));
    EXPECT_EQ(FileIO::ProjectIndex, c.slot);
    Projects::LoadProject(2);
    ChooseListed(c.slot);
    EXPECT_EQ(form_->QBar->Position(), q);
  }
  EXPECT_EQ(FileIO::ProjectCount, 3);
}

TEST_F(ProjectsTest, DefaultProjectIsRewrittenByResetAndAtEveryStart) {
  ASSERT_FALSE(FileExists(PrjPath + "/DefaultZel.mpr"));
  Projects::LoadProject(2);
  const std::string builtIn = DefaultText();
  EXPECT_EQ(builtIn.substr(0, 40), "[Project]\r\nVar1=36\r\nVar2=8\r\nVar3=6\r\nVar4");
  EXPECT_NE(builtIn.find("\r\nVar10=0\r\n"), std::string::npos);
  EXPECT_NE(builtIn.find("\r\nVar49=FFFFFF\r\n"), std::string::npos);
  EXPECT_NE(builtIn.find("\r\nVar66=100\r\nVar67=20\r\nVar68=30\r\n"), std::string::npos);
  EXPECT_EQ(builtIn.substr(builtIn.size() - 18), "Var79=0\r\nVar80=0\r\n");
  EXPECT_EQ(std::count(builtIn.begin(), builtIn.end(), '\n'), 81);
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");

  const std::string edited = "[Project]\r\nVar1=99\r\nVar2=3\r\n";
  // Reset to default.
  WriteProjectText(PrjPath + "/DefaultZel.mpr", edited);
  form_->StatusBar->SetPanelText(5, "");
  form_->Resettodefault1->Click();
  EXPECT_EQ(DefaultText(), builtIn);
  EXPECT_EQ(form_->CellsizeBar->Position(), 36);
  EXPECT_EQ(form_->QBar->Position(), 8);
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");

  // The program start.
  WriteProjectText(PrjPath + "/DefaultZel.mpr", edited);
  form_ = std::make_unique<TForm1>();
  Form1 = form_.get();
  form_->StartFolder = home_ / "app";
  form_->FormCreate();
  EXPECT_TRUE(form_->FormReady);
  EXPECT_EQ(DefaultText(), builtIn);
  EXPECT_EQ(form_->CellsizeBar->Position(), 36);
  EXPECT_EQ(form_->QBar->Position(), 8);
  EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");

  // After the start every paper size can be chosen, so a project on the largest keeps it.
  form_->PaperSizeCombo->SetItemIndex(5);
  ASSERT_TRUE(Projects::WriteProject(PrjPath + "/Poster.mpr"));
  form_->PaperSizeCombo->SetItemIndex(0);
  TIniFile poster(PrjPath + "/Poster.mpr");
  Projects::ReadProjectFile(poster);
  EXPECT_EQ(form_->PaperSizeCombo->Text(), "XXL");
}

// The size estimate writes the geometry of a rectangular run.
struct EstimateCase {
  const char* name;
  void (*set)(TForm1* f);
  int32_t xCells, yCells, xPix, yPix;
  float megabytes;
};
class EstimateTest : public ProjectsTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateTest, WorkPictureSize) {
  Projects::LoadProject(2);
  GetParam().set(form_.get());
  EXPECT_FLOAT_EQ(Projects::EstimateMosaicSize(), GetParam().megabytes);
  EXPECT_EQ(XCells, GetParam().xCells);
  EXPECT_EQ(YCells, GetParam().yCells);
  EXPECT_EQ(xpix, GetParam().xPix);
  EXPECT_EQ(ypix, GetParam().yPix);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    ::testing::Values(
        EstimateCase{"Defaults", [](TForm1*) {}, 24, 16, 864, 576, 1.944f},
        EstimateCase{"LargerCells", [](TForm1* f) { f->CellsizeBar->SetPosition(50); }, 24, 16, 1200, 800, 3.75f},
        // e = 1.6: 38 x 25 cells, 38 * 36 / 1.6 = 855, 25 * 36 / 1.6 = 562.5 rounds to even.
        EstimateCase{"RandomPlacement", [](TForm1* f) { f->CBRandom->SetChecked(true); }, 38, 25, 855, 562,
                     0.855f * 562.0f / 1024.0f * 4.0f},
        // 75 x 0.54f = 40.5000016 gives 41-pixel cells; 24 x 41 / 0.54f = 1822.2, 16 x 41 / 0.54f = 1214.8.
        EstimateCase{"FloatMultiplier",
                     [](TForm1* f) {
                       f->CellsizeBar->SetPosition(75);
                       f->MultBar->SetPosition(27);
                     },
                     24, 16, 1822, 1215, 1.822f * 1215.0f / 1024.0f * 4.0f},
        // Wide cells: 36 x 18 pixels, twice the rows.
        EstimateCase{"WideCells", [](TForm1* f) { f->ShapeBar->SetPosition(200); }, 24, 32, 864, 576, 1.944f},
        // Adaptive grid: 2^3 = 8, n = 48 div 8 = 6, 6 * 8 * 36 / 2 = 864.
        EstimateCase{"AdaptiveGrid",
                     [](TForm1* f) {
                       f->SWSmart->SetOn(true);
                       f->AmountBar->SetPosition(24);
                     },
                     24, 16, 864, 576, 1.944f},
        // A source without pixels gives an empty picture, not a division by zero.
        EstimateCase{"NoSource", [](TForm1*) { WorkBitmap = TBitmap32(); }, 24, 0, 864, 0, 0.0f}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) { return std::string(info.param.name); });

// Every scroll bar, spin edit and list inside its range.
void ExpectValidSettings(const TForm1& f) {
  for (const auto& c : f.Controls()) {
    if (auto* bar = dynamic_cast<const TScrollBar*>(c.get())) {
      EXPECT_GE(bar->Position(), bar->Min()) << c->Name;
      EXPECT_LE(bar->Position(), bar->Max()) << c->Name;
    } else if (auto* spin = dynamic_cast<const TSpinEdit*>(c.get())) {
      EXPECT_GE(spin->Value(), spin->MinValue()) << c->Name;
      EXPECT_LE(spin->Value(), spin->MaxValue()) << c->Name;
    } else if (auto* combo = dynamic_cast<const TComboBox*>(c.get())) {
      EXPECT_LT(combo->ItemIndex(), std::max(combo->Count(), 1)) << c->Name;
    }
  }
}

TEST_F(ProjectsTest, IFeelLuckyKeepsTheMosaicWithinFortyMegabytes) {
  std::vector<int32_t> sizes;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    RandSeed = seed * 7919u;
    form_->LuckyBtn->Click();
    EXPECT_FALSE(form_->Loading);
    EXPECT_LE(Projects::EstimateMosaicSize(), 40.0f);
    EXPECT_EQ(form_->StatusBar->PanelText(5), "Project: DefaultZel");
    if (form_->CBShowGrid->Checked()) {
      const int32_t eighth = int32_t(Round(std::min(CellWidth, CellHeight) / 8.0));
      EXPECT_LE(form_->GridThickSpin->Value(), std::max<int32_t>(1, eighth));
    }
    if (form_->CBMask->Checked()) {
      EXPECT_EQ(form_->ShapeBar->Position(), 100);
      EXPECT_EQ(form_->CBOverlay->Checked(), form_->MskCombo->Text() == "o32_Ring");
    }
    ExpectValidSettings(*form_);
    sizes.push_back(form_->CellsizeBar->Position() * 1000 + form_->AmountBar->Position());
  }
  // The draws differ from seed to seed.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_GT(std::unique(sizes.begin(), sizes.end()) - sizes.begin(), 20);
}

TEST_F(ProjectsTest, IFeelLuckyEndsOnASourceThatNoDrawFits) {
  WorkBitmap = TBitmap32(20, 30000, Color32(200, 200, 200));
  for (uint32_t seed : {3u, 77u}) {
    SCOPED_TRACE(seed);
    RandSeed = seed;
    Projects::RandomizeSettings();
    EXPECT_FALSE(form_->Loading);
    EXPECT_EQ(form_->CellsizeBar->Position(), form_->CellsizeBar->Min());
    EXPECT_EQ(form_->AmountBar->Position(), form_->AmountBar->Min());
    const float mb = Projects::EstimateMosaicSize();
    EXPECT_TRUE(std::isfinite(mb));
    EXPECT_GT(xpix, 0);
    EXPECT_GT(ypix, 0);
    ExpectValidSettings(*form_);
  }
}

TEST_F(ProjectsTest, StressTestRecordsEachRun) {
  const std::string pictures = home_ / "stress";
  // Both pictures are far taller than the fixture's working source (1200 x 800), so a mosaic made
  // without loading its picture shows at once.
  TestSupport::WriteUniformPng(pictures + "/a.jpg", 60, 150, Color32(200, 60, 40));
  TestSupport::WriteUniformPng(pictures + "/b.jpg", 50, 150, Color32(40, 160, 90));
  Projects::StressPictureFolder = pictures;
  // The draws stay as they are, but a draw past 25 megapixels (up to 390 were seen, gigabytes and most
  // of a minute) is recorded without its mosaic, so the test stays lean on any machine.
  Projects::StressPixelLimit = 25'000'000;
  // A fixed seed, so a failing run can be drawn again. With it run 1 draws four cells across, enlarged
  // tiles and the widest shade: a margin of 64 pixels round a mosaic of 210 x 524 (2.5 : 1) makes a
  // picture of only 1.93 : 1.
  Projects::StressSeed = 6096;
  SCOPED_TRACE(Format("stress seed %u", unsigned(Projects::StressSeed)));
  FileIO::ReadSettings();  // a library to make mosaics from (the emergency library at first start)
  form_->LogEnabled = true;
  ForceDirectories(DeskPath + "/temp");
  // A test whose picture exists already is skipped: a series resumes where it stopped.
  TestSupport::WriteUniformPng(DeskPath + "/temp/test_02.bmp", 8, 8, Color32(0, 0, 0));

  Projects::RunStressTest(1, 3);
  // The last test's picture is the window's source now.
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_EQ(ExtractFileDir(SourceFileName), pictures);
  EXPECT_EQ(SourceBitmap.Height(), 150);
  EXPECT_TRUE(SourceBitmap.Width() == 60 || SourceBitmap.Width() == 50) << SourceBitmap.Width();
  EXPECT_FALSE(form_->StressTestActive);
  EXPECT_FALSE(form_->Loading);
  EXPECT_EQ(form_->StressBtn->Caption(), "Stress test");
  for (int run : {1, 3}) {
    SCOPED_TRACE(run);
    const std::string base = DeskPath + Format("/temp/test_%2.2d", run);
    TIniFile project(base + ".mpr");
    EXPECT_TRUE(project.ValueExists("project", "var1"));
    EXPECT_EQ(project.ReadInteger("project", "var34", -1), 1);  // always the rectangular pattern
    std::string log;
    EXPECT_TRUE(ReadFileText(base + ".txt", log));
    // The log book goes on from the runs before: this run's part starts at its seed.
    const size_t start = log.find(Format("Stress test %d: seed %u", run, unsigned(Projects::StressSeed + run)));
    ASSERT_NE(start, std::string::npos) << log;
    const size_t large = log.find("ERROR in mosaic creation: the mosaic of ", start);
    if (large != std::string::npos) {
      int w = 0, h = 0;
      ASSERT_EQ(std::sscanf(log.c_str() + large, "ERROR in mosaic creation: the mosaic of %d x %d", &w, &h), 2);
      EXPECT_GT(int64_t(w) * h, Projects::StressPixelLimit);
      EXPECT_FALSE(FileExists(base + ".bmp"));
      continue;
    }
    // A draw may make a picture of a gigabyte. Where the temporary folder cannot hold it, the test must
    // say so, and be right.
    const size_t full = log.find("not enough free space for " + base + ".bmp", start);
    if (full != std::string::npos) {
      const size_t needed = log.find(": ", full);
      ASSERT_NE(needed, std::string::npos);
      EXPECT_LT(DiskFree(DeskPath + "/temp") >> 20, std::atoll(log.c_str() + needed + 2)) << log.substr(full, 200);
      EXPECT_FALSE(FileExists(base + ".bmp"));
      continue;
    }
    // Every picture the test saves can be read again, however large the draw made it.
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Pictures::ReadPictureSize(base + ".bmp", w, h));
    EXPECT_GT(int64_t(w) * h, 64);
    const size_t made = log.find("The mosaic of ", start);
    ASSERT_NE(made, std::string::npos) << log;
    char name[64] = {};
    int mw = 0, mh = 0, across = 0, rows = 0, cellW = 0, cellH = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + made, "The mosaic of %63[^:]: %d x %d pixels, %d x %d cells of %d x %d", name,
                          &mw, &mh, &across, &rows, &cellW, &cellH),
              7)
        << log.substr(made, 200);
    ASSERT_TRUE(mw > 0 && mh > 0 && rows > 0 && cellH > 0) << log.substr(made, 200);
    // The picture is the mosaic with the canvas margin, the same on every side.
    EXPECT_GE(w, mw);
    EXPECT_EQ(w - mw, h - mh) << w << " x " << h << " round " << mw << " x " << mh;
    // The mosaic has the shape of its test picture (2.5 or 3 times as tall as wide), give or take half a
    // row of the drawn cells, half a pixel on each cell's height (cells are whole pixels) and half a pixel
    // on each side of the mosaic.
    const std::string picture(name);
    ASSERT_TRUE(picture == "a.jpg" || picture == "b.jpg") << picture;
    const double shape = picture == "a.jpg" ? 150.0 / 60 : 150.0 / 50;
    const double halfRow = 0.5 * mh / rows / mw;
    const double tolerance = halfRow + shape * 0.5 / (cellH - 0.5) + (1 + shape) * 0.5 / mw;
    EXPECT_NEAR(double(mh) / mw, shape, tolerance)
        << mw << " x " << mh << ", " << across << " x " << rows << " cells of " << cellW << " x " << cellH;
  }
  EXPECT_FALSE(FileExists(DeskPath + "/temp/test_02.mpr"));
}


// The stress test's pixel limit holds for the mosaic the engine makes. Each row is a seed whose first
// run draws the case; the sizes are those the engines made from these draws with no limit.
struct StressLimitCase {
  const char* name;
  uint32_t seed;
  bool windowReady;  // a window not yet ready keeps its change handlers still
  int32_t method;
  bool made;  // false: the draw is recorded without its mosaic
  int32_t width, height;
};
class StressLimitTest : public ProjectsTest, public ::testing::WithParamInterface<StressLimitCase> {};

TEST_P(StressLimitTest, TheMosaicMadeStaysWithinTheLimit) {
  const StressLimitCase& row = GetParam();
  const std::string pictures = home_ / "stress";
  TestSupport::WriteUniformPng(pictures + "/a.jpg", 60, 150, Color32(200, 60, 40));
  TestSupport::WriteUniformPng(pictures + "/b.jpg", 50, 150, Color32(40, 160, 90));
  Projects::StressPictureFolder = pictures;
  Projects::StressPixelLimit = 2'000'000;
  Projects::StressSeed = row.seed;
  FileIO::ReadSettings();
  form_->LogEnabled = true;
  form_->FormReady = row.windowReady;
  ForceDirectories(DeskPath + "/temp");

  Projects::RunStressTest(1, 1);
  const std::string base = DeskPath + "/temp/test_01";
  std::string log;
  ASSERT_TRUE(ReadFileText(base + ".txt", log));
  // The seed still draws its case: the method and the random displacement with its density.
  const size_t start = log.find(Format("Stress test 1: seed %u", unsigned(row.seed + 1)));
  ASSERT_NE(start, std::string::npos) << log;
  ASSERT_NE(log.find(Format("MethodBox=%d", int(row.method)), start), std::string::npos) << log;
  ASSERT_NE(log.find("RandBox=True", start), std::string::npos) << log;

  const size_t refused = log.find("ERROR in mosaic creation: the mosaic of ", start);
  const size_t made = log.find("The mosaic of ", start);
  int w = 0, h = 0;
  if (row.made) {
    ASSERT_EQ(refused, std::string::npos) << log.substr(refused, 200);
    ASSERT_NE(made, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find(": ", made), ": %d x %d pixels", &w, &h), 2) << log.substr(made, 200);
    EXPECT_TRUE(FileExists(base + ".bmp"));
  } else {
    ASSERT_NE(refused, std::string::npos) << (made == std::string::npos ? log : log.substr(made, 200));
    ASSERT_EQ(std::sscanf(log.c_str() + refused, "ERROR in mosaic creation: the mosaic of %d x %d", &w, &h), 2);
    EXPECT_EQ(made, std::string::npos);
    EXPECT_FALSE(FileExists(base + ".bmp"));
  }
  EXPECT_EQ(w, row.width);
  EXPECT_EQ(h, row.height);
  EXPECT_EQ(int64_t(w) * h > Projects::StressPixelLimit, !row.made);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StressLimitTest,
    ::testing::Values(
        // The grayscale engine holds the density's extra cells at full size: 6.6 megapixels from a draw
        // whose colour-engine size is within the limit.
        StressLimitCase{.name = "GrayWithDensityPastTheLimit", .seed = 147, .windowReady = true,
                        .method = mmBlackAndWhite, .made = false, .width = 1479, .height = 4437},
        StressLimitCase{.name = "GrayWithDensityWithinTheLimit", .seed = 528, .windowReady = true,
                        .method = mmBlackAndWhite, .made = true, .width = 760, .height = 2280},
        // Before the window is ready the change handler leaves the last run's geometry in place.
        StressLimitCase{.name = "ColourBeforeTheWindowIsReady", .seed = 33, .windowReady = false,
                        .method = mmOptimizedVariety, .made = false, .width = 3444, .height = 8611}),
    [](const ::testing::TestParamInfo<StressLimitCase>& info) { return std::string(info.param.name); });

}  // namespace
