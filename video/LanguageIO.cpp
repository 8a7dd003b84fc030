/*
 * Supplies the video program's language data to the shared language code. MainCaptions and
 * MainHints bind numbered entries of the language text to main-window controls by name.
 * DefaultLanguageText merges the shared English text with the video program's own entries, and
 * ApplyInterfaceTexts sets the captions and refills the translated combo boxes. Language bundles
 * these for LanguageFiles, and PrepareHelpWindow hands the help window its control and tab page
 * tables. The tables are constant; the only computed state is the merged default text, built once.
 */
#include "video/LanguageIO.h"

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Texts.h"
#include "platform/Vcl.h"
#include "video_engine/VideoFormBase.h"

namespace LanguageIO {

// Read only by DefaultLanguageText below.
extern const char* const VideoEnglishText;  // DefaultLanguage.cpp

using LanguageFiles::kA;
using LanguageFiles::kI;

// [interface] entry -> main-window caption; a control named twice takes the later entry.
const std::vector<TCaptionBinding> MainCaptions = {
    {kI, 1, "Aboutus1", 0, 0, "", true},
    {kI, 2, "AdaptiveBtn"},
    {kI, 3, "AddLibBtn"},
    {kI, 4, "AnaDirBtn"},
    {kI, 7, "AvailBmpLbl"},
    {kI, 7, "Label38"},
    {kI, 8, "BotGroup", 0, 1},
    {kI, 12, "CBBackCol"},
    {kI, 13, "CBBlend"},
    {kI, 15, "CBColorize"},
    {kI, 18, "CBLibResize"},
    {kI, 27, "CBSmartGrid"},
    {kI, 30, "TabColour", 2, 2},
    {kI, 30, "Colourtuning1", 0, 0, "", true},  // [interactive] 301 is "File": the menu says what the page is
    {kI, 31, "DeleteLibBtn"},
    {kI, 32, "DensityGroup", 0, 1},
    {kI, 34, "EditBtn"},
    {kI, 35, "Exit1", 0, 0, "", true},
    {kI, 36, "ExplorerGroup", 0, 1},
    {kI, 36, "LibraryGroup", 0, 1},
    {kI, 37, "File1", 0, 0, "", true},
    {kI, 40, "FinetuneGroup", 0, 1},
    {kI, 41, "FolderGroup", 0, 1},
    {kI, 42, "Folders1", 0, 0, "", true},
    {kI, 44, "LibResizeGroup", 0, 1},
    {kI, 45, "Manual1", 0, 0, "", true},
    {kI, 46, "HideSelectBtn"},
    {kI, 47, "Label96"},
    {kI, 47, "ZoomLbl"},
    {kI, 48, "Label12"},
    {kI, 51, "Label15"},
    {kI, 53, "Label17"},
    {kI, 54, "Label23"},
    {kI, 55, "Label27"},
    {kI, 56, "Label28"},
    {kI, 57, "Label29"},
    {kI, 58, "Label3"},
    {kI, 59, "Label31"},
    {kI, 60, "Label32"},
    {kI, 60, "LibryBtn", 0, 0, "", true},
    {kI, 60, "New1", 0, 0, "", true},
    {kI, 61, "Label33"},
    {kI, 62, "Label34"},
    {kI, 63, "Label35"},
    {kI, 64, "Label36"},
    {kI, 65, "Label37"},
    {kI, 66, "Label4"},
    {kI, 67, "AmountLbl"},
    {kI, 72, "Label55"},
    {kI, 73, "Label56"},
    {kI, 74, "Label39"},
    {kI, 74, "Label67"},
    {kI, 75, "Label7"},
    {kI, 76, "Label8"},
    {kI, 77, "Label18"},
    {kI, 78, "Label40"},
    {kI, 78, "Label84"},
    {kI, 79, "Label87"},
    {kI, 80, "Label89"},
    {kI, 80, "Label92"},
    {kI, 82, "LangLbl"},
    {kI, 83, "LeftGroup", 0, 1},
    {kI, 84, "MenuDataIntegrity", 0, 0, "", true},
    {kI, 85, "LibMatchGroup", 0, 1},
    {kI, 86, "LibInfoBtn", 0, 0, "", true},
    {kI, 86, "TabOpenLib", 2, 2},
    {kI, 88, "LibResizeLbl"},
    {kI, 91, "Open1", 0, 0, "", true},
    {kI, 94, "MergeLibBtn"},
    {kI, 100, "CellsizeLbl"},
    {kI, 100, "MosSizeLbl"},
    {kI, 104, "NewLibGroup", 0, 1},
    {kI, 108, "OpenProject1", 0, 0, "", true},
    {kI, 109, "Openprojectfolder1", 0, 0, "", true},
    {kI, 110, "Opensavefolder1", 0, 0, "", true},
    {kI, 111, "Opensourcefolder1", 0, 0, "", true},
    {kI, 112, "PatternGroup"},
    {kI, 112, "PatternBtn"},
    {kI, 112, "PatternPanel"},
    {kI, 112, "TabPattern", 2, 2},
    {kI, 113, "PenLbl"},
    {kI, 116, "Projects1", 0, 0, "", true},
    {kI, 117, "Label5"},
    {kI, 117, "QLbl"},
    {kI, 117, "QualityPanel"},
    {kI, 117, "TabQuality", 2, 2},
    {kI, 118, "QualSizeGroup", 0, 1},
    {kI, 127, "CBRedraw"},
    {kI, 128, "RemoveFileBtn"},
    {kI, 129, "ReplaceAllBtn"},
    {kI, 130, "ReplaceOneBtn"},
    {kI, 131, "ResetEditBtn"},
    {kI, 131, "ResetPreBtn"},
    {kI, 132, "Resettodefault1", 0, 0, "", true},
    {kI, 137, "ResizeQLbl"},
    {kI, 138, "RightGroup", 0, 1},
    {kI, 138, "TabResult", 2, 2},
    {kI, 139, "SaveMaskBtn", 0, 0, "", true},
    {kI, 140, "Savemosaic1", 0, 0, "", true},
    {kI, 141, "SaveProject1", 0, 0, "", true},
    {kI, 142, "PrefBtn", 0, 0, "", true},
    {kI, 142, "PrefPanel"},
    {kI, 142, "TabPref", 2, 2},
    {kI, 144, "ShowSelectBtn"},
    {kI, 147, "Smartmask1", 0, 0, "", true},
    {kI, 147, "TabMask", 2, 2},
    {kI, 148, "SmartPanel"},
    {kI, 149, "SmartBtn"},
    {kI, 149, "TabSmart", 2, 2},
    {kI, 150, "SmartLbl"},
    {kI, 156, "CBVidSize"},
    {kI, 156, "QualityBtn"},
    {kI, 157, "Library1", 0, 0, "", true},
    {kI, 157, "Library2", 0, 0, "", true},
    {kI, 157, "TabLib", 2, 2},
    {kI, 161, "TabControls", 2, 2},
    {kI, 164, "TabPreproc", 2, 2},
    {kI, 171, "Tools1", 0, 0, "", true},
    {kI, 174, "UpdateBtn", 0, 0, "", true},
    {kI, 175, "UpdateLbl"},
    {kI, 176, "View1", 0, 0, "", true},
    {kI, 210, "QualityGroup", 0, 1},
    {kI, 211, "GeneralGroup", 0, 1},
    {kI, 213, "StyleLbl"},
    {kI, 214, "HighLbl"},
    {kI, 216, "SpecLbl1"},
    {kI, 220, "ShowFilesBtn"},
    {kI, 221, "Legacyhelp1", 0, 0, "", true},
    {kI, 222, "SaveLbl"},
    {kI, 224, "Label22"},
    {kI, 225, "Label20"},
    {kI, 226, "Label25"},
    {kI, 228, "Label43"},
    {kI, 229, "Label24"},
    {kI, 230, "Label16"},
    {kI, 500, "AccuLbl"},
    {kI, 501, "AnimateBtn"},
    {kI, 501, "AnimatePanel"},
    {kI, 502, "AnimationBtn"},
    {kI, 503, "CBBlendToOrig"},
    {kI, 504, "CBCyclic"},
    {kI, 505, "CBForce"},
    {kI, 506, "CBSaveFrames"},
    {kI, 507, "CBImplode"},
    {kI, 508, "CBLeadIn"},
    {kI, 509, "CBLeadOut"},
    {kI, 512, "CBSmooth"},
    {kI, 513, "CBSyncSize"},
    {kI, 514, "CBVerifyLib"},
    {kI, 515, "CBVidRot"},
    {kI, 516, "CodecLbl"},
    {kI, 517, "CyclesLbl"},
    {kI, 518, "DistLbl"},
    {kI, 519, "ExplSizeLbl"},
    {kI, 520, "FlipLbl"},
    {kI, 521, "FuzzyLbl"},
    {kI, 522, "IntvLbl"},
    {kI, 523, "Label1"},
    {kI, 524, "Label100"},
    {kI, 525, "Label13"},
    {kI, 526, "Label2"},
    {kI, 527, "Label70", 0, 0, ": 60%"},
    {kI, 528, "Label10"},
    {kI, 529, "Label73"},
    {kI, 530, "Label74"},
    {kI, 531, "Label80", 0, 0, ": 0"},
    {kI, 532, "Label81", 0, 0, ": 1"},
    {kI, 533, "LoadLbl"},
    {kI, 534, "ModePanel"},
    {kI, 535, "VantrellGroup"},
    {kI, 536, "Movie1", 0, 0, "", true},
    {kI, 536, "TabMovie", 2, 2},
    {kI, 537, "MovieBtn"},
    {kI, 538, "NestLbl"},
    {kI, 538, "NestLbl2"},
    {kI, 539, "OpenLibGroup", 0, 1},
    {kI, 540, "Openmoviepath1", 0, 0, "", true},
    {kI, 541, "RateLbl"},
    {kI, 542, "RBAnsi"},
    {kI, 543, "RBMetric"},
    {kI, 544, "RBProduction"},
    {kI, 545, "RBQuick"},
    {kI, 546, "Savepath1", 0, 0, "", true},
    {kI, 547, "Label14"},
    {kI, 548, "SmartGroup", 0, 1},
    {kI, 549, "StartBtn"},
    {kI, 550, "TabAnimate", 2, 2},
    {kI, 552, "TabPlayer", 2, 2},
    {kI, 553, "VideoDynamicsGroup"},
    {kI, 554, "VideoGroup", 0, 1},
    {kI, 555, "VideoOutputGroup"},
    {kI, 556, "EncoderGroup", 0, 1},
    {kI, 557, "VideoSizeGroup"},
    {kI, 558, "VideoSizeLbl"},
    {kI, 559, "VidSizLbl"},
    {kI, 560, "VidTimeLbl"},
    {kI, 575, "SimBtn"},
    {kI, 576, "Label155"},
    {kI, 577, "MuteImg"},
    {kI, 578, "TabMovOpt"},
    {kI, 579, "FilmBtn"},
    {kA, 3, "CancelLibBtn"},
    {kA, 51, "ShapeSizLbl"},
    {kA, 302, "DensLbl"},
    {kA, 319, "Label46", 0, 0, " (fps):"},
};

// [tooltips] entry -> main-window hint.
const std::vector<THintBinding> MainHints = {
    {1, "FileListBox"}, {2, "AdaptiveBtn"}, {3, "AddLibBtn"}, {4, "AnaDirBtn"}, {5, "EditBtn"},
    {8, "HideSelectBtn"}, {11, "MaskEraseBtn"}, {12, "MaskFillBtn"}, {13, "MaskPenBtn"},
    {14, "MaskRestartBtn"}, {15, "MaskUndoBtn"}, {16, "MergeLibBtn"}, {19, "PatternBtn"},
    {20, "QualityBtn"}, {25, "RemoveFileBtn"}, {26, "ReplaceAllBtn"}, {27, "ReplaceOneBtn"},
    {28, "ResetEditBtn"}, {29, "ResetPreBtn"}, {31, "ShowSelectBtn"}, {32, "SmartBtn"},
    {34, "StartBtn"}, {37, "ZoomBtn0"}, {38, "ZoomBtn1"}, {39, "ZoomBtn2"}, {44, "CBBackCol"},
    {45, "CBBlend"}, {47, "CBColorize"}, {53, "CBLibResize"}, {64, "GridShpe2"}, {65, "CBRedraw"},
    {72, "CBSmartGrid"}, {76, "CBUseLum"}, {78, "LanguageCombo"}, {79, "LibOneCombo"},
    {80, "LibTwoCombo"}, {81, "MethodCombo"}, {84, "ResizeQCombo"}, {85, "StyleCombo"},
    {87, "NewLibEdit"}, {90, "RBAnsi"}, {94, "RBMetric"}, {100, "GridThck2"}, {102, "JPGQSpin"},
    {105, "SWAutoUpdate"}, {107, "SWHighDPI"}, {108, "SWVantrell"}, {109, "CBVerifyLib"},
    {114, "SWSmart"}, {115, "SWSmartMask"}, {116, "BackShape"}, {126, "AddFrameBtn"},
    {127, "AnimateBtn"}, {128, "AnimationBtn"}, {129, "BitCombo"}, {130, "CancelLibBtn"},
    {131, "CBBorder"}, {132, "CBCyclic"}, {133, "CBForce"}, {134, "CBImplode"}, {135, "CBLeadIn"},
    {136, "CBLeadOut"}, {137, "CBSaveFrames"}, {138, "CBSmooth"}, {139, "CBSyncSize"},
    {140, "CBVidRot"}, {141, "CBVidSize"}, {142, "CBWire"}, {144, "CodecCombo"}, {145, "CycleEdit"},
    {146, "DeleteLibBtn"}, {147, "DelFrameBtn"}, {148, "FileTypesCombo"}, {151, "FPSMovie"},
    {152, "InLen"}, {153, "ManX"}, {154, "ManY"}, {155, "MovieBtn"}, {156, "MuteImg"},
    {157, "OpenLibCombo"}, {158, "OpenVideoBtn"}, {159, "OutLen"}, {160, "PathBox"},
    {161, "PauseBtn"}, {162, "PauseBtn2"}, {163, "PlayBtn"}, {164, "PlayBtn2"},
    {165, "RBAsOriginal"}, {166, "RBManSize"}, {167, "RBPreset"}, {168, "RBProduction"},
    {169, "RBQuick"}, {170, "SimBtn"}, {171, "StopBtn"}, {172, "StopBtn2"}, {173, "SWAutoOpen"},
    {174, "SWExitSave"}, {175, "SWKeep"}, {176, "SWStartImg"}, {177, "SWTestRun"},
    {178, "VideoEdit"}, {179, "VideoSizesCombo"}, {180, "VideoTypeCombo"}, {181, "WarningBtn"},
    {182, "WasteBtn"}, {183, "FirstFrameBar"}, {184, "MovieCountBar"}, {185, "SensBar"},
    {186, "ShowTypeCombo"},
};

const std::string& DefaultLanguageText() {
  // A function-local static builds the merged text once, on the first call; every later call
  // returns that same string.
  static const std::string text = [] {
    LanguageFiles::TLanguageEntries entries = LanguageFiles::ParseLanguageText(LanguageFiles::EnglishText());
    const LanguageFiles::TLanguageEntries own = LanguageFiles::ParseLanguageText(VideoEnglishText);
    // Sections are matched by their position s in the parsed result, not by name. Each own entry
    // overwrites the shared one with the same number, and numbers the shared text lacks are added.
    // Example: [Interface] 6 here replaces the shared [Interface] 6.
    for (size_t s = 0; s < own.size(); ++s)
      for (const auto& [n, value] : own[s]) entries[s][n] = value;
    // The merged entries are formatted back into a single text.
    return LanguageFiles::FormatLanguageText(entries);
  }();
  return text;
}


void ApplyInterfaceTexts() {
  TMainFormBase* form = Form1;
  // With no Form1, nothing is set.
  if (!form) return;
  LanguageFiles::ApplyCaptions(form, MainCaptions);
  // All five matching methods: the grayscale one is lost only while the adaptive grid is on.
  LanguageFiles::RefillMethodCombo(form->MethodCombo);
  LanguageFiles::RefillCombo(form->ResizeQCombo, 133, 136);
  // The dynamic_cast is null when Form1 is not the video window, and PathBox is then left alone.
  if (auto* video = dynamic_cast<TVideoFormBase*>(form)) LanguageFiles::RefillCombo(video->PathBox, 561, 568);
}

// Maps component names of the main window to help page numbers.
const std::vector<TipForm::HelpPage> HelpSenderPages = {
    {"BotGroup", 1},         {"DensityGroup", 3},        {"ExplorerGroup", 4},    {"FinetuneGroup", 6},
    {"FolderGroup", 7},      {"LibraryGroup", 9},        {"LeftGroup", 10},       {"LibMatchGroup", 11},
    {"LibResizeGroup", 12},  {"NewLibGroup", 14},        {"PatternGroup", 15},    {"QualityGroup", 17},
    {"QualSizeGroup", 18},   {"RightGroup", 20},         {"SmartGroup", 21},      {"OpenLibGroup", 34},
    {"EncoderGroup", 35},    {"GeneralGroup", 36},       {"VantrellGroup", 37},   {"FrameMgtGroup", 38},
    {"VidOutGroup", 39},     {"MovOutGroup", 40},        {"VideoDynamicsGroup", 41}, {"VideoGroup", 42},
    {"VideoOutputGroup", 43}, {"VideoSizeGroup", 44},    {"MainHelpBtn", 51},
};

// The tab-sheet counterpart of HelpSenderPages, also handed over by PrepareHelpWindow.
const std::vector<TipForm::HelpPage> HelpTabPages = {
    {"TabMask", 31},  {"TabResult", 45}, {"TabPreproc", 46}, {"TabColour", 47},
    {"TabLib", 48},   {"TabMovie", 49},  {"TabPlayer", 50},
};

void PrepareHelpWindow(TForm4* form) {
  // A null form is ignored; otherwise both tables replace whatever the form held.
  if (form == nullptr) return;
  form->SenderPages = HelpSenderPages;
  form->TabPages = HelpTabPages;
  form->FixedFontPage = true;
}

// Bundles the numbers given here, the default text getter, the hint table and the caption applier
// into one object. FileIO reaches it through LoadBuiltInTexts and ScanLanguages.
const LanguageFiles::TProgramLanguage Language{{600, 600, 600, 100}, DefaultLanguageText, MainHints, ApplyInterfaceTexts};

}  // namespace LanguageIO
