// The program start of VantrellZel: the creation handler on a fresh machine and after a failure, the
// visual style chosen by the settings file, the tool window of docked panels, the status bar, the
// first activation, a language chosen while the program runs and leaving the program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Desktop.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Widgets.h"
#include "platform/WidgetsStyles.h"
#include "tests/support/TestSupport.h"
#include "tests/photo/PhotoWindowFixture.h"

// Sizes read as "w x h" in a failure.
void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << " x " << size.height(); }

namespace {

// A "Name: value kB" line of a /proc file, in kB (0 when missing).
int ProcField(const char* file, const char* name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::atoi(line.c_str() + std::strlen(name));
  return 0;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  ReadFileText(path, text);
  return text;
}

// The built-in English text with "XX " in front of every entry: a second language whose every text
// can be told from the English one.
std::string PrefixedLanguage() {
  LanguageFiles::TLanguageEntries entries = LanguageFiles::ParseLanguageText(LanguageFiles::EnglishText());
  for (auto& section : entries)
    for (auto& [key, text] : section) text = "XX " + text;
  return LanguageFiles::FormatLanguageText(entries);
}

// An English caption as the prefixed language shows it: "XX " before the first word of each line.
std::string Prefixed(const std::string& english) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t end = english.find('\r', start);
    const std::string line = english.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t word = line.find_first_not_of(' ');
    out += word == std::string::npos ? line : line.substr(0, word) + "XX " + line.substr(word);
    if (end == std::string::npos) return out;
    out += '\r';
    start = end + 1;
  }
}

class Start : public PhotoWindowFixture {
 protected:
  void SetUp() override {
    PhotoWindowFixture::SetUp();
    Styles::TrySetStyle(Styles::SystemStyleName);
    MakeToolWindow();
  }
  void TearDown() override {
    controlWindow_.reset();
    PhotoWindowFixture::TearDown();
    Styles::TrySetStyle(Styles::SystemStyleName);
  }
  // Starts the window with the built-in English (Default.lan) and puts the prefixed language beside it.
  void StartWithTwoLanguages() {
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    ASSERT_TRUE(form_->SourceLoaded);
    ASSERT_TRUE(LanguageFiles::WriteLanguageFile(LanPath + "/Xx.lan", PrefixedLanguage()));
    FileIO::ScanLanguages();
  }
  // Chooses a language in the preferences as the user does.
  void Choose(const std::string& language) {
    const std::vector<std::string>& items = form_->LanguageCombo->Items();
    const auto item = std::find(items.begin(), items.end(), language);
    ASSERT_NE(item, items.end()) << language;
    form_->LanguageCombo->UserSetItemIndex(int32_t(item - items.begin()));
    ASSERT_EQ(LanguageIO::LanguageName, language);
  }
  // The panels of the control pages that sit in Form3 now.
  std::vector<std::string> PanelsInForm3() const {
    std::vector<std::string> names;
    for (int32_t n = 0; n < TForm1::DockablePanelCount; ++n)
      if (form_->DockablePanel(n)->ParentName == "Form3") names.push_back(form_->DockablePanel(n)->Name);
    return names;
  }

  std::unique_ptr<QWidget> controlWindow_;
};

TEST_F(Start, AFreshMachineStartsIntoAWorkingWindowWithEnglishTexts) {
  ASSERT_FALSE(FileExists(SettingsFile()));
  form_->FormCreate();

  EXPECT_TRUE(form_->FormReady);
  EXPECT_FALSE(form_->FormActivated);
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  // The built-in backup picture stands in for the recent sources, and the start loads it.
  EXPECT_EQ(SourceFileName, FileIO::BackupPictureFile());
  EXPECT_TRUE(form_->SourceLoaded);
  EXPECT_FALSE(SourceBitmap.Empty());

  // Folders under the temporary home, and the default files a fresh machine needs.
  EXPECT_EQ(HomPath, home_ / ".local/share/Orv/Vantrell Zel");
  EXPECT_EQ(DocPath, home_ / "Documents/Orv/Vantrell Zel");
  EXPECT_EQ(LanPath, home_ / "app/Languages");
  for (const std::string& folder : {TmpPath, HomPath + "/Settings", LibPath, TxtPath, PrjPath, MskPath, SmtPath, SrcPath})
    EXPECT_TRUE(DirectoryExists(folder)) << folder;
  EXPECT_EQ(FileIO::SettingsFileName(), SettingsFile());
  for (const std::string& file : {SettingsFile(), LanguageFiles::UserLanguageFolder() + "/Default.lan", LibPath + "/EmergencyLib.lst",
                                  MskPath + "/a_Circle.jpg", TxtPath + "/t_Canvas.jpg", PrjPath + "/DefaultZel.mpr"})
    EXPECT_TRUE(FileExists(file)) << file;
  // The program's own folder may be read-only: nothing is written beside it.
  EXPECT_FALSE(DirectoryExists(LanPath));
  EXPECT_EQ(LanguageFiles::UserLanguageFolder(), HomPath + "/Languages");
  // The default project is written and listed, without a warning on a first start.
  ASSERT_EQ(form_->OpenProject1->Items.size(), 1u);
  EXPECT_EQ(form_->OpenProject1->Items[0]->Caption(), " 1.  DefaultZel");
  EXPECT_EQ(FileIO::ProjectIndex, 1);

  // Captions from the built-in English texts (some differ from the captions the window is made with).
  EXPECT_EQ(Trim(form_->SpecialBtn->Caption()), "Specials");
  EXPECT_EQ(Trim(form_->QualityBtn->Caption()), "Quality");
  EXPECT_EQ(Trim(form_->StartBtn->Caption()), "Start");
  EXPECT_EQ(Trim(form_->File1->Caption()), "File");
  EXPECT_EQ(Trim(form_->TabPreproc->Caption()), "Pre-process");
  EXPECT_EQ(Trim(form_->LanguageCombo->Text()), "Default");

  // The window's first state, with the full feature set.
  EXPECT_EQ(form_->PaperSizeCombo->Items(), (std::vector<std::string>{"A4", "A3", "A2", "A1", "A0", "XXL"}));
  EXPECT_EQ(form_->NestBar->Max(), 5);
  EXPECT_TRUE(form_->SaveProject1->Enabled());
  EXPECT_TRUE(form_->MultiBtn->Enabled());
  EXPECT_EQ(form_->PageControl1->ActivePage(), form_->TabPreproc);
  EXPECT_FALSE(form_->TabControls->TabVisible());
  EXPECT_FALSE(form_->TabLog->TabVisible());
  EXPECT_EQ(form_->StartClientWidth, 1162);
  EXPECT_EQ(form_->StartClientHeight, 765);
  EXPECT_EQ(form_->StyleCombo->Items(), Styles::StyleNames());
  EXPECT_EQ(form_->DensMask->UndoLimit, 10);
  EXPECT_FALSE(form_->EditPanel->Visible());
  EXPECT_EQ(form_->StressTestRun, 0);
  EXPECT_TRUE(form_->StoreLayout);
}

// Mean colour of each block of a grid laid over the picture.
std::vector<TColor32> BlockMeans(const TBitmap32& picture, int32_t across, int32_t down) {
  std::vector<TColor32> means;
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx) {
      const int32_t x0 = bx * picture.Width() / across, x1 = (bx + 1) * picture.Width() / across;
      const int32_t y0 = by * picture.Height() / down, y1 = (by + 1) * picture.Height() / down;
      int64_t r = 0, g = 0, b = 0, n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++n) {
          const TColor32 c = picture.Pixel(x, y);
          r += RedComponent(c);
          g += GreenComponent(c);
          b += BlueComponent(c);
        }
      n = std::max<int64_t>(n, 1);
      means.push_back(Color32(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)));
    }
  return means;
}

double Brightness(TColor32 c) { return (RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3.0; }

// No two starts draw the same "random" tiles: the start seeds the shared generator from the clock
// before anything else.
TEST_F(Start, TheStartSeedsTheSharedGenerator) {
  RandSeed = 12345;
  uint32_t seen = 12345;
  form_->StartStepHook = [&seen](int32_t step) {
    if (step == 1) seen = RandSeed;
  };
  form_->FormCreate();
  EXPECT_NE(seen, 12345u);
}

TEST_F(Start, TheStartInstallsAManualThatTheManualCommandOpens) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  const std::string manual = HomPath + "/VantrellZel_Manual.pdf";
  ASSERT_TRUE(FileExists(manual));
  std::ifstream in(manual, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Thirty-odd help pages do not fit on one page.
  const std::regex page("/Type\\s*/Page[^s]");
  EXPECT_GE(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 2);

  std::vector<std::string> opened;
  const auto keep = Desktop::OpenLocalPath;
  Desktop::OpenLocalPath = [&opened](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  recorder_->Messages.clear();
  form_->Manual1->Click();
  Desktop::OpenLocalPath = keep;
  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  EXPECT_EQ(opened, std::vector<std::string>{manual});
}

TEST_F(Start, AFreshMachineMakesARecognisableFirstMosaicFromItsDefaultTextures) {
  TForm6 progress;
  Form6 = &progress;
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady) << recorder_->LastText();
  ASSERT_TRUE(form_->SourceLoaded);

  // A set of textures, the canvas first (the projects' default texture), all in the emergency library.
  ASSERT_GE(FileIO::TextureCount, 16);
  EXPECT_EQ(FileIO::TextureFiles[1], "t_Canvas.jpg");
  EXPECT_EQ(form_->TxtCombo->Text(), "t_Canvas");
  // A few mask shapes, the circle first (the projects' default mask).
  EXPECT_GE(FileIO::MaskCount, 6);
  EXPECT_EQ(FileIO::MaskFiles[1], "a_Circle.jpg");
  EXPECT_EQ(form_->MskCombo->Text(), "a_Circle");
  EXPECT_EQ(LibraryName, "EmergencyLib.lst");
  ASSERT_EQ(LibraryIO::TileCount, FileIO::TextureCount);
  // From near black to near white, and each of red, green and blue the strongest in several.
  int32_t lowest = 25500, highest = 0, strongest[3] = {0, 0, 0};
  for (int32_t t = 1; t <= LibraryIO::TileCount; ++t) {
    lowest = std::min(lowest, LibraryIO::TileKeys[size_t(t)]);
    highest = std::max(highest, LibraryIO::TileKeys[size_t(t)]);
    const int32_t r = LibraryIO::TileR[t][2][2], g = LibraryIO::TileG[t][2][2], b = LibraryIO::TileB[t][2][2];
    if (r > g + 20 && r > b + 20) ++strongest[0];
    if (g > r + 20 && g > b + 20) ++strongest[1];
    if (b > r + 20 && b > g + 20) ++strongest[2];
  }
  EXPECT_LT(lowest, 5000);
  EXPECT_GT(highest, 22000);
  for (int32_t channel = 0; channel < 3; ++channel) EXPECT_GE(strongest[channel], 2) << channel;

  // The first mosaic, of the backup picture with the default project: its blocks follow the
  // picture's in brightness and lie near them in colour. "Stop after lay-out creation" belongs to the
  // hidden XML tools, so it is clear and the tiles are placed (not the scaled source shown).
  EXPECT_FALSE(form_->CBStopAfterXML->Checked());
  RandSeed = 2;  // the draws among near candidates repeat from run to run
  form_->StartMosaicCreation();
  Form6 = nullptr;
  ASSERT_TRUE(form_->MosaicReady) << recorder_->LastText();
  EXPECT_TRUE(CellEditReady);  // set only when every cell got its tile
  const std::vector<TColor32> source = BlockMeans(SourceBitmap, 12, 9);
  const std::vector<TColor32> mosaic = BlockMeans(form_->Viewer32->Picture, 12, 9);
  ASSERT_EQ(source.size(), mosaic.size());
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, distance = 0;
  const double n = double(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    const double x = Brightness(source[i]), y = Brightness(mosaic[i]);
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    distance += (std::abs(RedComponent(source[i]) - RedComponent(mosaic[i])) +
                 std::abs(GreenComponent(source[i]) - GreenComponent(mosaic[i])) +
                 std::abs(BlueComponent(source[i]) - BlueComponent(mosaic[i]))) / 3.0;
  }
  const double correlation = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  EXPECT_GT(correlation, 0.9);
  EXPECT_LT(distance / n, 30.0);
}

// A step of the start that fails stops the start with one fixed error message; the window stays
// unready, and neither Exit nor closing may save its half-read settings over the user's file.
struct StartFailure {
  int32_t step;           // the start step that throws
  bool whileReadingSettings;  // instead, a control's change handler throws while the settings are read
};

class FailedStart : public Start, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(FailedStart, ShowsOneErrorAndNeverSavesTheSettings) {
  WriteSettings("[Settings]\r\nSupersizeThreshold=300\r\nJPEGQuality=7\r\nSaveAtExit=1\r\nLanguage=English\r\n");
  const StartFailure failure = GetParam();
  if (failure.whileReadingSettings) {
    // The reader stops between SupersizeThreshold and JPEGQuality: half the settings are in.
    form_->SuperSizeBar->OnChange = [](TObject*) { throw std::runtime_error("handler failed"); };
  } else {
    form_->StartStepHook = [failing = failure.step](int32_t step) {
      if (step == failing) throw std::runtime_error("disk gone");
    };
  }
  form_->FormCreate();

  EXPECT_FALSE(form_->FormReady);
  // (The settings reader may have reported missing default files before.)
  ASSERT_FALSE(recorder_->Messages.empty());
  const TDialogRecorder::Message& last = recorder_->Messages.back();
  EXPECT_EQ(last.text, TForm1::FatalStartText);
  EXPECT_EQ(last.type, TMsgDlgType::mtError);
  EXPECT_EQ(last.buttons, std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbOK});
  EXPECT_EQ(std::count_if(recorder_->Messages.begin(), recorder_->Messages.end(),
                          [](const TDialogRecorder::Message& m) { return m.text == TForm1::FatalStartText; }),
            1);

  const std::string before = ReadAll(SettingsFile());
  form_->SWExitSave->SetOn(true);
  form_->JPGQSpin->SetValue(3);
  bool canClose = false;
  form_->FormCloseQuery(form_.get(), canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(ReadAll(SettingsFile()), before);
  EXPECT_EXIT(form_->ExitClick(form_->Exit1), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(SettingsFile()), before);
}

// Before the folders, right after the settings, at the library, at the default project, last step;
// and the settings reader stopped halfway.
INSTANTIATE_TEST_SUITE_P(Steps, FailedStart,
                         ::testing::Values(StartFailure{1, false}, StartFailure{5, false}, StartFailure{13, false},
                                           StartFailure{14, false}, StartFailure{18, false}, StartFailure{20, false},
                                           StartFailure{13, true}),
    [](const auto& info) {
      return "Step" + std::to_string(info.param.step) + (info.param.whileReadingSettings ? "_WhileReadingSettings" : "");
    });

TEST_F(Start, ExitWithSaveAtExitOffLeavesTheSettingsFileUnchanged) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  form_->SWExitSave->SetOn(false);
  FileIO::SaveSettings();  // the file as the user left it: "Save settings at exit" off
  const std::string before = ReadAll(SettingsFile());
  ASSERT_NE(before.find("SaveAtExit=0"), std::string::npos);

  form_->JPGQSpin->SetValue(4);
  EXPECT_EXIT(form_->ExitClick(form_->Exit1), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(SettingsFile()), before);
  bool canClose = false;
  form_->FormCloseQuery(form_.get(), canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(ReadAll(SettingsFile()), before);
}

TEST_F(Start, ExitWithSaveAtExitOnHasTheWholeFileWrittenBeforeTheProcessEnds) {
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  form_->SWExitSave->SetOn(true);
  form_->JPGQSpin->SetValue(4);
  form_->SuperSizeBar->SetPosition(300);
  EXPECT_EXIT(form_->ExitClick(form_->Exit1), ::testing::ExitedWithCode(0), "");
  TIniFile ini(SettingsFile());
  EXPECT_EQ(ini.ReadInteger("Settings", "JPEGQuality", 0), 4);
  EXPECT_EQ(ini.ReadInteger("Settings", "SupersizeThreshold", 0), 300);
  EXPECT_TRUE(ini.ReadBool("Settings", "SaveAtExit", false));
  EXPECT_EQ(ini.ReadString("Files", "Source_1", ""), FileIO::SourceFiles[1]);
}

// ---- Visual style of the program start ----

struct StyleCase {
  const char* settings;   // the [Settings] lines; nullptr: no settings file
  const char* active;     // the style afterwards
  const char* inFile;     // VisualStyle in the file afterwards ("" none)
};

class StartStyle : public Start, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StartStyle, FollowsTheSettingsFile) {
  const StyleCase& c = GetParam();
  if (c.settings) WriteSettings(std::string("[Settings]\r\n") + c.settings);
  // As the program runs it: the creation handler, then the style.
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  MainProgram::ApplyStartStyle(SettingsFile());

  form_->TakeStartStyleColours();

  EXPECT_EQ(Styles::ActiveStyleName(), c.active);
  EXPECT_EQ(form_->StyleFaceColour, Styles::FaceColour());
  EXPECT_EQ(form_->StyleHighlightColour, Styles::HighlightColour());
  EXPECT_EQ(form_->PreViewer->BackgroundColor, Styles::FaceColour());
  EXPECT_EQ(TIniFile(SettingsFile()).ReadString("Settings", "VisualStyle", ""), c.inFile);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The plain system look carries no style sheet; our own styles do.
  EXPECT_EQ(app->styleSheet().isEmpty(), std::string(c.active) == Styles::SystemStyleName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartStyle,
    ::testing::Values(StyleCase{nullptr, "Diamond", ""},
                      StyleCase{"VisualStyle=NoSuch\r\n", "Diamond", "Diamond"},
                      StyleCase{"UseVisualStyles=1\r\nVisualStyle=WINDOWS\r\n", "Windows", "WINDOWS"},
                      StyleCase{"VisualStyle=windows\r\n", "Windows", "windows"},
                      StyleCase{"VisualStyle=Carbon\r\n", "Carbon", "Carbon"},
                      StyleCase{"UseVisualStyles=0\r\nVisualStyle=Carbon\r\n", "Diamond", "Carbon"}),
    [](const auto& info) {
      const auto& c = info.param;
      return c.settings == nullptr ? std::string("NoSettingsFile") : TestSupport::RowName(c.settings);
    });

TEST_F(Start, HighDpiChoiceIsReadBeforeTheApplication) {
  EXPECT_FALSE(MainProgram::ReadStartOptions(SettingsFile()).SettingsExist);
  EXPECT_TRUE(MainProgram::ReadStartOptions(SettingsFile()).UseHighDPI);
  WriteSettings("[Settings]\r\nUseHighDPI=0\r\n");
  const MainProgram::TStartOptions options = MainProgram::ReadStartOptions(SettingsFile());
  EXPECT_TRUE(options.SettingsExist);
  EXPECT_FALSE(options.UseHighDPI);
}

TEST_F(Start, StyleChangeAfterActivationIsAppliedAndWritten) {
  form_->FormCreate();
  form_->StyleCombo->SetItemIndex(0);
  form_->SetVisualStyle(form_->StyleCombo);  // before the first activation: nothing
  EXPECT_EQ(Styles::ActiveStyleName(), Styles::SystemStyleName);

  form_->FormActivate();
  EXPECT_EQ(form_->StyleCombo->Text(), Styles::SystemStyleName);  // the active style is selected
  controls_->Show();
  form_->StyleCombo->UserSetItemIndex(0);  // "Carbon", as the user picks it
  EXPECT_EQ(Styles::ActiveStyleName(), "Carbon");
  EXPECT_EQ(form_->StyleFaceColour, Styles::FaceColour());
  EXPECT_EQ(form_->PreViewer->BackgroundColor, Styles::FaceColour());
  EXPECT_EQ(form_->LeftView->BackgroundColor, Styles::FaceColour());
  EXPECT_FALSE(controls_->Visible());  // the tool windows are hidden by a style change
  EXPECT_EQ(TIniFile(SettingsFile()).ReadString("Settings", "VisualStyle", ""), "Carbon");
}

// ---- Tool window ----

TEST_F(Start, DockingTwoPanelsInTurnLeavesOnePanelWhoseCaptionAndSizeFollow) {
  form_->SourceLoaded = true;
  form_->QualityBtn->Click();
  EXPECT_EQ(PanelsInForm3(), std::vector<std::string>{"QualityPanel"});
  EXPECT_TRUE(controls_->Visible());
  EXPECT_EQ(controls_->Caption(), form_->QualityPanel->Caption());
  int32_t w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  form_->DockablePanelSize(0, w0, h0);
  form_->DockablePanelSize(1, w1, h1);
  ASSERT_NE(std::make_pair(w0, h0), std::make_pair(w1, h1));
  EXPECT_EQ(controls_->Width, w0);
  EXPECT_EQ(controls_->Height, h0);
  // Placed at the right of the main window, halfway down, the first time it shows.
  EXPECT_EQ(controls_->Left, form_->Left + form_->Width - w0 - 20);
  EXPECT_EQ(controls_->Top, form_->Top + (form_->Height - h0) / 2);

  controls_->Left = 40;  // the user moves it
  controls_->Top = 30;
  form_->MaskBtn->Click();
  EXPECT_EQ(PanelsInForm3(), std::vector<std::string>{"MaskPanel"});
  EXPECT_EQ(form_->QualityPanel->ParentName, "TabQuality");
  EXPECT_EQ(controls_->DockedControl(), form_->MaskPanel);
  EXPECT_EQ(form_->DockedPanel, 1);
  EXPECT_EQ(controls_->Caption(), form_->MaskPanel->Caption());
  EXPECT_EQ(controls_->Width, w1);
  EXPECT_EQ(controls_->Height, h1);
  EXPECT_EQ(controls_->Left, 40);  // an open tool window keeps its place
  EXPECT_EQ(controls_->Top, 30);
}

TEST_F(Start, DockingMovesThePanelWidgetsIntoTheToolWindowAndBack) {
  form_->BuildWindow();
  controlWindow_.reset(BuildControlWindow(controls_.get()));
  form_->Show();
  QApplication::processEvents();
  QWidget* quality = Widgets::WidgetOf(form_->QualityPanel);
  QWidget* mask = Widgets::WidgetOf(form_->MaskPanel);
  QWidget* qualityHome = Widgets::WidgetOf(form_->TabQuality);
  ASSERT_TRUE(quality && mask && qualityHome);

  form_->SourceLoaded = true;
  form_->QualityBtn->Click();
  QApplication::processEvents();
  EXPECT_EQ(quality->window(), controlWindow_.get());
  EXPECT_TRUE(controlWindow_->isVisible());

  form_->MaskBtn->Click();
  QApplication::processEvents();
  EXPECT_EQ(mask->window(), controlWindow_.get());
  EXPECT_TRUE(qualityHome->isAncestorOf(quality));
  EXPECT_EQ(controlWindow_->windowTitle().toStdString(), form_->MaskPanel->Caption());
  EXPECT_EQ(controlWindow_->width(), controls_->Width);
  EXPECT_EQ(controlWindow_->height(), controls_->Height);
  // The panel's widget gets the room it asks for.
  EXPECT_GE(controlWindow_->width(), mask->minimumSizeHint().width());
  EXPECT_GE(controlWindow_->height(), mask->minimumSizeHint().height());
  int docked = 0;
  for (int32_t n = 0; n < TForm1::DockablePanelCount; ++n)
    if (Widgets::WidgetOf(form_->DockablePanel(n))->window() == controlWindow_.get()) ++docked;
  EXPECT_EQ(docked, 1);

  // Closing the tool window hides it; the panel stays docked.
  controlWindow_->close();
  EXPECT_FALSE(controls_->Visible());
  EXPECT_EQ(controls_->DockedControl(), form_->MaskPanel);
}

TEST_F(Start, TheToolWindowStaysOnTheScreenAndATallPanelScrolls) {
  form_->BuildWindow();
  controlWindow_.reset(BuildControlWindow(controls_.get()));
  form_->Show();
  QApplication::processEvents();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  form_->SourceLoaded = true;
  form_->QualityBtn->Click();
  QApplication::processEvents();
  // The user moves the window down to the bottom of the screen; the next panel is taller.
  controlWindow_->move(area.left() + 10, area.bottom() - controlWindow_->frameGeometry().height() + 1);
  QApplication::processEvents();
  const int left = controlWindow_->frameGeometry().left();
  form_->PatternBtn->Click();
  QApplication::processEvents();
  EXPECT_TRUE(area.contains(controlWindow_->frameGeometry())) << controlWindow_->frameGeometry().y();
  EXPECT_EQ(controlWindow_->frameGeometry().left(), left);  // only as far as needed

  // Squeezed below what the panel needs, it scrolls in the window instead of being cut off.
  controls_->SetClientSize(controls_->Width, 120);
  QApplication::processEvents();
  QWidget* pattern = Widgets::WidgetOf(form_->PatternPanel);
  EXPECT_EQ(pattern->window(), controlWindow_.get());
  auto* scroll = controlWindow_->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->widget(), pattern);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_GE(pattern->height(), pattern->minimumSizeHint().height());

  // Back home the panel leaves the scroll area.
  form_->QualityBtn->Click();
  QApplication::processEvents();
  EXPECT_TRUE(Widgets::WidgetOf(form_->TabPattern)->isAncestorOf(pattern));
}

// Choosing each pattern and going back leaves the shape example as it was; the tool window takes the
// height of the groups each pattern shows, as a fresh docking of the panel would.
TEST_F(Start, ThePatternPanelKeepsItsShapeExampleThroughEveryPattern) {
  EXPECT_FALSE(form_->CircularsGroup->Visible());  // the rectangular pattern at creation
  EXPECT_TRUE(form_->RandomGroup->Visible());
  form_->BuildWindow();
  controlWindow_.reset(BuildControlWindow(controls_.get()));
  form_->Show();
  form_->SourceLoaded = true;
  form_->PatternBtn->Click();
  QApplication::processEvents();
  QWidget* shape = Widgets::WidgetOf(form_->ShapeImg);
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->window(), controlWindow_.get());
  EXPECT_EQ(shape->size(), QSize(105, 105));
  const int32_t rectangularHeight = controls_->Height;
  auto choose = [](TRadioButton* rb) {
    auto* button = qobject_cast<QAbstractButton*>(Widgets::WidgetOf(rb));
    ASSERT_NE(button, nullptr);
    button->click();
    QApplication::processEvents();
  };

  for (TRadioButton* rb : {form_->RBSpiral, form_->RBCircle, form_->RBHexagons, form_->RBDiamonds}) {
    SCOPED_TRACE(rb->Name);
    // Room to spare, as a window left taller by an earlier state would have.
    controls_->SetClientSize(controls_->Width, 2000);
    QApplication::processEvents();
    EXPECT_EQ(shape->size(), QSize(105, 105));

    choose(rb);
    ASSERT_TRUE(form_->CircularsGroup->Visible());
    EXPECT_EQ(shape->size(), QSize(105, 105));
    const int32_t height = controls_->Height;
    EXPECT_LT(height, 2000);
    controls_->Hide();
    form_->PatternBtn->Click();
    QApplication::processEvents();
    EXPECT_EQ(controls_->Height, height);

    choose(form_->RBRectangular);
    EXPECT_FALSE(form_->CircularsGroup->Visible());
    EXPECT_EQ(shape->size(), QSize(105, 105));
    EXPECT_EQ(controls_->Height, rectangularHeight);
  }
}

TEST_F(Start, BeforeAPictureIsLoadedOnlyThePreferencesPanelDocks) {
  WriteSettings("[Settings]\r\nStartWithImage=0\r\n");
  form_->FormCreate();
  ASSERT_TRUE(form_->FormReady);
  ASSERT_FALSE(form_->SourceLoaded);
  for (TButton* b : {form_->QualityBtn, form_->MaskBtn, form_->PatternBtn, form_->SpecialBtn, form_->SmartBtn,
                     form_->TransBtn, form_->MultiBtn, form_->SuperBtn, form_->WarningBtn})
    b->Click();
  form_->UseLibBtn->Click();
  EXPECT_FALSE(controls_->Visible());
  EXPECT_TRUE(PanelsInForm3().empty());

  form_->SettingBtn->Click();
  EXPECT_EQ(PanelsInForm3(), std::vector<std::string>{"SettingPanel"});
  EXPECT_TRUE(controls_->Visible());
  EXPECT_EQ(form_->DockedPanel, 7);
}

TEST_F(Start, TheXmlPanelNeedsTheXmlTools) {
  form_->SourceLoaded = true;
  form_->MaskBtn->Click();
  form_->XMLBtn->Click();
  EXPECT_EQ(PanelsInForm3(), std::vector<std::string>{"MaskPanel"});
  form_->XMLToolsEnabled = true;
  form_->XMLBtn->Click();
  EXPECT_EQ(PanelsInForm3(), std::vector<std::string>{"XMLPanel"});
  EXPECT_EQ(form_->MaskPanel->ParentName, "TabMasks");
}

TEST_F(Start, EverySenderDocksItsPanelAndTheLastGoesHome) {
  const std::vector<std::tuple<TObject*, int32_t, const char*>> cases = {
      {form_->QualityBtn, 0, "TabQuality"}, {form_->MaskBtn, 1, "TabMasks"},      {form_->PatternBtn, 2, "TabPattern"},
      {form_->SpecialBtn, 3, "TabSpecial"}, {form_->SmartBtn, 4, "TabSmart"},     {form_->MultiBtn, 5, "TabMulti"},
      {form_->TransBtn, 6, "TabTrans"},     {form_->SettingBtn, 7, "TabSettings"}, {form_->XMLBtn, 8, "TabSettings"},
      {form_->SuperBtn, 9, "TabSettings"},  {form_->UseLibBtn, 10, "TabOpenLib"},  {form_->WarnImg, 0, "TabQuality"},
      {form_->WarningBtn, 0, "TabQuality"}};
  form_->SourceLoaded = true;
  form_->XMLToolsEnabled = true;
  TPanel* previous = nullptr;
  std::string previousHome;
  for (const auto& [sender, number, home] : cases) {
    form_->ChangeTab(sender);
    TPanel* panel = form_->DockablePanel(number);
    EXPECT_EQ(form_->DockedPanel, number);
    EXPECT_EQ(controls_->DockedControl(), panel);
    EXPECT_EQ(PanelsInForm3().size(), 1u);
    EXPECT_EQ(form_->DockablePanelHome(number)->Name, home);
    if (previous && previous != panel) {
      EXPECT_EQ(previous->ParentName, previousHome);
    }
    previous = panel;
    previousHome = home;
  }
}

// ---- Status bar, keys, view menu, first activation, developer button ----

TEST_F(Start, StatusBarShowsDateAndMemoryOfProcessAndSystem) {
  form_->SetDateTime(form_->SecTimer);
  const std::string memory = form_->StatusBar->PanelText(0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(memory, m, std::regex(R"( (\d+) / (\d+) MB)"))) << memory;
  const int inUse = std::stoi(m[1]), physical = std::stoi(m[2]);
  EXPECT_EQ(physical, PhysicalMemoryMB);
  // The process's resident memory and the system's available memory, as /proc tells them.
  const int residentMB = ProcField("/proc/self/status", "VmRSS:") / 1024;
  const int availableMB = ProcField("/proc/meminfo", "MemAvailable:") / 1024;
  ASSERT_GT(residentMB, 0);
  ASSERT_GT(availableMB, 0);
  EXPECT_NEAR(inUse, residentMB, 32);
  EXPECT_NEAR(physical, availableMB, std::max(256, availableMB / 20));
  EXPECT_TRUE(std::regex_match(form_->StatusBar->PanelText(6),
                               std::regex(R"( \d{1,2} [A-Z][a-z]+ \d{4}   \d{2}:\d{2})")))
      << form_->StatusBar->PanelText(6);
  // The timer runs it every second.
  form_->StatusBar->SetPanelText(0, "");
  form_->SecTimer->Tick();
  EXPECT_FALSE(form_->StatusBar->PanelText(0).empty());
}

TEST_F(Start, EscapeIsRememberedAndKeysPassUnchanged) {
  for (int32_t key : {13, 65, 32}) {
    int32_t k = key;
    form_->FormKeyDown(form_.get(), k);
    EXPECT_EQ(k, key);
  }
  EXPECT_FALSE(form_->EscapePressed);
  int32_t escape = TForm1::VirtualKeyEscape;
  form_->FormKeyDown(form_.get(), escape);
  EXPECT_EQ(escape, TForm1::VirtualKeyEscape);
  EXPECT_TRUE(form_->EscapePressed);
}

TEST_F(Start, ViewMenuTogglesItsPage) {
  form_->FormCreate();
  ASSERT_FALSE(form_->TabLib->TabVisible());
  form_->Librarymgt1->Click();
  EXPECT_TRUE(form_->Librarymgt1->Checked);
  EXPECT_TRUE(form_->TabLib->TabVisible());
  EXPECT_EQ(FileIO::WindowViews, "101");
  form_->Librarymgt1->Click();
  EXPECT_FALSE(form_->TabLib->TabVisible());
}

TEST_F(Start, ChoosingALanguageAppliesItsTextsWithoutWritingTheSettings) {
  form_->FormCreate();
  ASSERT_TRUE(ForceDirectories(LanPath));
  ASSERT_TRUE(WriteFileAtomic(LanPath + "/Test.lan", "[Interface]\r\n153=Begin\r\n"));
  FileIO::ScanLanguages();
  const std::vector<std::string>& items = form_->LanguageCombo->Items();
  const auto test = std::find(items.begin(), items.end(), "Test");
  ASSERT_NE(test, items.end());
  const std::string settings = ReadAll(SettingsFile());

  form_->LanguageCombo->UserSetItemIndex(int32_t(test - items.begin()));
  EXPECT_EQ(Trim(form_->StartBtn->Caption()), "Begin");
  EXPECT_EQ(LanguageIO::LanguageName, "Test");
  EXPECT_EQ(FileLists::LanguageIndex, int32_t(test - items.begin()));
  EXPECT_EQ(ReadAll(SettingsFile()), settings);  // saved with the other settings, at exit
}

struct ValueLabel {
  const char* control;
  const char* english;  // with the bars at the positions the test sets
};

TEST_F(Start, AfterALanguageSwitchAndBackLabelsKeepTheirValues) {
  StartWithTwoLanguages();
  TForm1& f = *form_;
  f.AmountBar->SetPosition(30);
  f.CellsizeBar->SetPosition(40);
  f.DistBar->SetPosition(5);
  f.QBar->SetPosition(7);
  f.MultBar->SetPosition(75);
  f.FlipBar->SetPosition(4);
  f.DensityBar->SetPosition(35);
  f.TolBar->SetPosition(9);
  f.MosBar->SetPosition(30);
  f.BlendBar->SetPosition(40);
  f.SuperSizeBar->SetPosition(300);
  f.ShadeSizeBar->SetPosition(4);
  const ValueLabel labels[] = {
      {.control = "AmountLbl", .english = "Amount: 30"},
      {.control = "CellsizeLbl", .english = "Cell size: 40"},
      {.control = "DistLbl", .english = "Variety: 5"},
      {.control = "QLbl", .english = "Quality: 7"},
      {.control = "Label51", .english = "Tilesize multiplier: 1.50"},
      {.control = "FlipLbl", .english = "Degree of flip: 20%"},
      {.control = "AmountRLbl", .english = "Density: 35"},
      {.control = "ChromaLbl5", .english = "Hue tolerance: 9"},
      {.control = "MosSizeLbl", .english = "Cell size: 30"},
      {.control = "CBBlend", .english = "Blend: 40%"},
      {.control = "Label5", .english = "Threshold for super: 300 MB"},
      {.control = "Label2", .english = "Size: 4"},
  };
  for (const ValueLabel& l : labels) ASSERT_EQ(f.FindControl(l.control)->Caption(), l.english) << l.control;
  // Labels and panels whose numbers come from the picture and the library: as the start showed them.
  std::vector<std::string> computed;
  for (const char* name : {"Label7", "Label15"}) computed.push_back(f.FindControl(name)->Caption());
  const std::string size = f.StatusBar->PanelText(3);
  ASSERT_NE(size.find_first_of("0123456789"), std::string::npos) << size;
  ASSERT_NE(computed[1].find_first_of("0123456789"), std::string::npos) << computed[1];
  ASSERT_EQ(f.StatusBar->PanelText(4), " Library: EmergencyLib");
  ASSERT_EQ(f.StatusBar->PanelText(5), "Project: DefaultZel");

  Choose("Xx");
  for (const ValueLabel& l : labels)
    EXPECT_EQ(f.FindControl(l.control)->Caption(), Prefixed(l.english)) << l.control;
  EXPECT_EQ(f.Label7->Caption(), Prefixed(computed[0]));
  EXPECT_EQ(f.Label15->Caption(), Prefixed(computed[1]));
  EXPECT_EQ(f.StatusBar->PanelText(3), Prefixed(size));
  EXPECT_EQ(f.StatusBar->PanelText(4), " XX Library: EmergencyLib");
  EXPECT_EQ(f.StatusBar->PanelText(5), "XX Project: DefaultZel");

  Choose("Default");
  for (const ValueLabel& l : labels) EXPECT_EQ(f.FindControl(l.control)->Caption(), l.english) << l.control;
  EXPECT_EQ(f.Label7->Caption(), computed[0]);
  EXPECT_EQ(f.Label15->Caption(), computed[1]);
  EXPECT_EQ(f.StatusBar->PanelText(3), size);
  EXPECT_EQ(f.StatusBar->PanelText(4), " Library: EmergencyLib");
  EXPECT_EQ(f.StatusBar->PanelText(5), "Project: DefaultZel");
}

TEST_F(Start, AfterALanguageSwitchCaptionsThatFollowTheStateKeepIt) {
  StartWithTwoLanguages();
  TForm1& f = *form_;
  // A crop selection, an open cell editor and a mosaic large enough to be made in parts.
  f.PreViewer->Selection = TRect{10, 10, 110, 60};
  f.PreViewerSelectionChanging(f.PreViewer);
  ASSERT_EQ(f.StatusBar->PanelText(2), " Select: 100x50");
  CellEditReady = true;
  ScopeExit editorOff([] { CellEditReady = false; });
  f.EditBtn->Click();
  ASSERT_EQ(f.EditBtn->Caption(), "Stop edit");
  f.SuperSizeBar->SetPosition(25);
  f.AmountBar->SetPosition(100);
  f.CellsizeBar->SetPosition(100);
  ASSERT_TRUE(f.SuperBtn->Visible());
  const std::string parts = f.SuperBtn->Caption();
  ASSERT_EQ(parts.rfind("Super Mosaic activated\rNumber of parts: ", 0), 0u) << parts;
  f.FineApplyBtn->Click();  // the split as proposed
  ASSERT_EQ(f.FineCancelBtn->Caption(), "Close");
  // A run that placed 6 of the 24 tiles of the start's library.
  ASSERT_EQ(LibraryIO::TileCount, 24);
  Engine::LogMosaicStatistics({0, 1, 2, 3, 4, 5, 6}, std::vector<int32_t>(7, 0));
  ASSERT_EQ(f.Label17->Caption(), "Library coverage: 25%");

  Choose("Xx");
  EXPECT_EQ(f.StatusBar->PanelText(2), " XX Select: 100x50");
  EXPECT_EQ(f.EditBtn->Caption(), "XX Stop edit");
  EXPECT_EQ(f.SuperBtn->Caption(), Prefixed(parts));
  EXPECT_EQ(f.FineCancelBtn->Caption(), "XX Close");
  EXPECT_EQ(f.Label17->Caption(), "XX Library coverage: 25%");

  Choose("Default");
  EXPECT_EQ(f.StatusBar->PanelText(2), " Select: 100x50");
  EXPECT_EQ(f.EditBtn->Caption(), "Stop edit");
  EXPECT_EQ(f.SuperBtn->Caption(), parts);
  EXPECT_EQ(f.FineCancelBtn->Caption(), "Close");
  EXPECT_EQ(f.Label17->Caption(), "Library coverage: 25%");
  f.EditBtn->Click();
  EXPECT_EQ(f.EditBtn->Caption(), "Edit");
  f.FineCancelBtn->Click();
  EXPECT_EQ(f.FineCancelBtn->Caption(), "Cancel");
}

TEST_F(Start, AfterALanguageSwitchCircularPatternLabelsKeepTheirValues) {
  StartWithTwoLanguages();
  TForm1& f = *form_;
  f.RBCircle->SetChecked(true);
  f.CircAmountBar->SetPosition(30);
  f.CircDensityBar->SetPosition(40);
  ASSERT_EQ(f.CircularsGroup->Caption(), "Circle");
  ASSERT_EQ(f.Label42->Caption(), "Amount: 30");
  ASSERT_EQ(f.Label44->Caption(), "Density: 40");
  const std::string cells = f.Label15->Caption(), size = f.StatusBar->PanelText(3), super = f.SuperBtn->Caption();

  Choose("Xx");
  EXPECT_EQ(f.CircularsGroup->Caption(), "XX Circle");
  EXPECT_EQ(f.Label42->Caption(), "XX Amount: 30");
  EXPECT_EQ(f.Label44->Caption(), "XX Density: 40");
  EXPECT_EQ(f.Label15->Caption(), Prefixed(cells));
  EXPECT_EQ(f.StatusBar->PanelText(3), Prefixed(size));
  EXPECT_EQ(f.SuperBtn->Caption(), Prefixed(super));

  Choose("Default");
  EXPECT_EQ(f.CircularsGroup->Caption(), "Circle");
  EXPECT_EQ(f.Label42->Caption(), "Amount: 30");
  EXPECT_EQ(f.Label15->Caption(), cells);
  EXPECT_EQ(f.StatusBar->PanelText(3), size);
}

TEST_F(Start, AfterALanguageSwitchTheToolWindowTitleFollowsItsPanel) {
  StartWithTwoLanguages();
  form_->QualityBtn->Click();
  ASSERT_EQ(controls_->Caption(), "Quality");

  Choose("Xx");
  EXPECT_EQ(controls_->Caption(), "XX Quality");
  form_->MaskBtn->Click();
  EXPECT_EQ(controls_->Caption(), "XX Masks");
  // Closed by the user, the window keeps its panel; it shows the panel's title when it opens again.
  controls_->Hide();
  Choose("Default");
  EXPECT_EQ(controls_->Caption(), "Masks");
}

TEST_F(Start, ASecondLanguageFileCaptionsTheWindowStatusBarAndToolWindow) {
  StartWithTwoLanguages();
  form_->QualityBtn->Click();
  Choose("Xx");

  // Labels that show only values, and the file names that the recent-source and project menus list.
  const std::set<std::string> values = {"ZoomLbl",  "PaperLbl", "TileLbl",    "MosNumberLbl",  "ShapeLbl",
                                        "BrightLbl", "ContrastLbl", "SaturationLbl", "Label26", "LibMinLbl2",
                                        "LibMaxLbl2", "Label41", "Label45",    "LibMinLbl",     "LibMaxLbl",
                                        "Label6",   "MinDivLbl", "RenderLbl"};
  // Captions that no entry of the language tables holds: symbols, the hidden XML tools and developer
  // button, and the few controls the tables never named.
  const std::set<std::string> untranslated = {
      "MainHelpBtn", "TabHelpBtn",   "EditHelpBtn",  "WarnImg",          "ZoomBtn0",       "ZoomBtn1",
      "ZoomBtn2",    "XMLBtn",       "XMLPanel",     "XMLGroup",         "TabXML",         "ReadXMLBtn",
      "RandomizeBtn", "RandTopBtn",  "SensBtn",      "ThresholdEdit",    "TopXEdit",       "UseXMLBox",
      "CBFreqBox",   "CBFreqCSV",    "CBShowFreq",   "CBSaveSuperBlend", "CBStopAfterXML", "CBQuickEdit",
      "StressBtn",   "TabLog",       "TabOpenLib",   "MaskEraseBtn",     "MaskFillBtn",    "MaskPenBtn",
      "MaskRestartBtn", "MaskUndoBtn", "FineApplyBtn", "FineH",          "FineV",          "ShapeBar",
      "CBQuartRot",  "CBHalfRot",    "RBAnsi",       "RBMetric"};
  for (const auto& control : form_->Controls()) {
    const std::string& name = control->Name;
    const std::string& caption = control->Caption();
    if (caption.empty() || values.count(name) || untranslated.count(name)) continue;
    if (name.rfind("SourceItem", 0) == 0 || name.rfind("ProjectItem", 0) == 0) continue;
    EXPECT_NE(caption.find("XX "), std::string::npos)
        << name << " shows \"" << caption << "\", not a text of the language file";
  }
  for (int32_t panel = 1; panel <= 5; ++panel)
    EXPECT_EQ(form_->StatusBar->PanelText(panel).find("XX "), size_t(panel >= 3 && panel <= 4 ? 1 : 0)) << panel;
  EXPECT_EQ(controls_->Caption(), "XX Quality");
  EXPECT_EQ(form_->MethodCombo->Items().front(), "XX Random tiles");
}

TEST_F(Start, FirstActivationRunsOnce) {
  form_->FormCreate();
  form_->XMLToolsEnabled = true;
  form_->DeveloperMode = true;
  TForm6 progress;
  Form6 = &progress;
  form_->FormActivate();
  Form6 = nullptr;
  EXPECT_EQ(progress.Label2->Caption(), "Vantrell Zel (64 bit)");
  EXPECT_TRUE(form_->FormActivated);
  EXPECT_TRUE(form_->XMLBtn->Visible());
  EXPECT_EQ(form_->MskCombo->ItemIndex(), 0);
  EXPECT_TRUE(form_->StressBtn->Visible());
  EXPECT_FALSE(form_->EditImage->Picture.Empty());

  // Switching to another program and back activates the window again: nothing runs a second time.
  form_->XMLToolsEnabled = false;
  form_->StyleCombo->SetItemIndex(-1);
  form_->FormActivate();
  EXPECT_TRUE(form_->XMLBtn->Visible());
  EXPECT_EQ(form_->StyleCombo->ItemIndex(), -1);
}

TEST_F(Start, TheShownWindowFitsItsDatePanelToItsOwnWidth) {
  form_->BuildWindow();
  form_->FormCreate();
  // A window manager may give the window another width than the one the start fitted the bar to.
  form_->Show();
  form_->Window()->resize(form_->Window()->width() - 40, form_->Window()->height());
  form_->StatusBar->SetPanelText(6, " 30 September 2025   23:59");
  QApplication::processEvents();
  form_->FormActivate();
  QApplication::processEvents();
  auto* date = form_->Window()->findChild<QLabel*>("StatusBar_Panel6");
  ASSERT_NE(date, nullptr);
  EXPECT_GE(date->width(), date->sizeHint().width());
}

TEST_F(Start, StressButtonStopsARunningSeries) {
  form_->DeveloperMode = true;
  form_->FormActivate();
  bgo = true;
  form_->StressBtn->Click();
  EXPECT_FALSE(bgo);
}

}  // namespace
