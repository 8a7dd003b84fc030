/*
 * Holds the tables that map language-file entries to main-window controls, the built-in English
 * text, and the Language object tying the table sizes, that text, MainHints and
 * ApplyInterfaceTexts together. ApplyInterfaceTexts walks MainCaptions in two passes split at the
 * first row numbered 209 or more. It applies the earlier rows, then the status panels and the
 * method and resize lists, then the remaining rows and WindowCaptions. The split relies on the
 * rows below 209 coming first. When WarningBtn is still blank at the end, its caption comes from
 * the English text.
 */
#include "photo/LanguageIO.h"

#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace LanguageIO {

using LanguageFiles::kA;
using LanguageFiles::kI;

// Table A: [interface] entry -> main-window caption. A control named twice takes the later entry.
const std::vector<TCaptionBinding> MainCaptions = {
    {kI, 1, "Aboutus1", 0, 0, "", true},
    {kI, 2, "AdaptiveBtn"},
    {kI, 3, "AddLibBtn"},
    {kI, 4, "AnaDirBtn"},
    {kI, 6, "CBAutoTune"},
    {kI, 7, "AvailBmpLbl"},
    {kI, 8, "BotGroup", 2, 1},
    {kI, 9, "CBAlsoRotate"},
    {kI, 10, "CBAltMaskRot"},
    {kI, 11, "CBAntiAlias"},
    {kI, 12, "CBBackCol"},
    {kI, 13, "CBBlend"},
    {kI, 14, "CBChroma"},
    {kI, 15, "CBColorize"},
    {kI, 16, "CBGray"},
    {kI, 18, "CBLibResize"},
    {kI, 19, "CBLowRes"},
    {kI, 20, "CBM24Bit"},
    {kI, 21, "CBM32Bit"},
    {kI, 22, "CBMask"},
    {kI, 23, "CBOverlay"},
    {kI, 24, "CBRandSeq"},
    {kI, 25, "CBVerifyLib"},
    {kI, 26, "CBSelected"},
    {kI, 27, "CBShowGrid"},
    {kI, 27, "CBSmartGrid"},
    {kI, 28, "CBSwap"},
    {kI, 29, "CircularsGroup", 2, 1},
    {kI, 30, "Colourtuning1", 0, 0, "", true},
    {kI, 30, "TabColour", 2, 2},
    {kI, 32, "DensityGroup", 2, 1},
    {kI, 33, "DensLbl"},
    {kI, 34, "EditBtn"},
    {kI, 35, "Exit1", 0, 0, "", true},
    {kI, 36, "ExplorerGroup", 2, 1},
    {kI, 36, "LibraryGroup"},
    {kI, 37, "File1", 0, 0, "", true},
    {kI, 38, "FineGroup", 1, 1},
    {kI, 38, "FinePanel"},
    {kI, 39, "WarningBtn"},
    {kI, 40, "FinetuneGroup", 1, 1},
    {kI, 41, "FolderGroup", 1, 1},
    {kI, 42, "Folders1", 0, 0, "", true},
    {kI, 43, "CBAutoLum"},
    {kI, 44, "LibResizeGroup", 1, 1},
    {kI, 45, "Manual1", 0, 0, "", true},
    {kI, 46, "HideSelectBtn"},
    {kI, 47, "Label10"},
    {kI, 48, "Label12"},
    {kI, 49, "Label13"},
    {kI, 50, "Label14"},
    {kI, 51, "Label15"},
    {kI, 52, "Label16"},
    {kI, 53, "Label17", 0, 0, ": -%"},
    {kI, 54, "Label23"},
    {kI, 55, "Label27"},
    {kI, 56, "Label28"},
    {kI, 57, "Label29"},
    {kI, 58, "Label3"},
    {kI, 59, "Label31"},
    {kI, 60, "Label32"},
    {kI, 61, "Label33"},
    {kI, 62, "Label34"},
    {kI, 63, "Label35"},
    {kI, 64, "Label36"},
    {kI, 65, "Label37"},
    {kI, 66, "Label4"},
    {kI, 67, "Label42"},
    {kI, 68, "Label44"},
    {kI, 69, "Label46"},
    {kI, 70, "Label48"},
    {kI, 71, "Label5"},
    {kI, 72, "Label55"},
    {kI, 73, "Label56"},
    {kI, 74, "Label67"},
    {kI, 75, "Label7"},
    {kI, 76, "Label8"},
    {kI, 77, "Label18"},
    {kI, 77, "Label83"},
    {kI, 78, "Label84"},
    {kI, 78, "Label40"},
    {kI, 79, "Label87"},
    {kI, 80, "Label89"},
    {kI, 80, "Label92"},
    {kI, 81, "Label96"},
    {kI, 82, "LangLbl"},
    {kI, 83, "LeftGroup", 1, 1},
    {kI, 84, "MenuDataIntegrity", 0, 0, "", true},
    {kI, 85, "LibMatchGroup", 1, 1},
    {kI, 86, "UseLibBtn", 0, 0, "", true},
    {kI, 87, "Librarymgt1", 0, 0, "", true},
    {kI, 88, "LibResizeLbl"},
    {kI, 89, "LibryBtn", 0, 0, "", true},
    {kI, 91, "Open1", 0, 0, "", true},
    {kI, 92, "LuckyBtn"},
    {kI, 93, "MaskBtn"},
    {kI, 93, "MaskPanel"},
    {kI, 93, "MasksGroup", 1, 1},
    {kI, 93, "TabMasks", 2, 2},
    {kI, 94, "MergeLibBtn"},
    {kI, 100, "MosSizeLbl"},
    {kI, 101, "MultiOKBtn"},
    {kI, 102, "MultiPanel"},
    {kI, 103, "New1", 0, 0, "", true},
    {kI, 104, "NewLibGroup", 1, 1},
    {kI, 106, "OpenMaskBtn", 0, 0, "", true},
    {kI, 107, "Openmaskfolder1", 0, 0, "", true},
    {kI, 108, "OpenProject1", 0, 0, "", true},
    {kI, 109, "Openprojectfolder1", 0, 0, "", true},
    {kI, 110, "Opensavefolder1", 0, 0, "", true},
    {kI, 111, "Opensourcefolder1", 0, 0, "", true},
    {kI, 112, "PatternGroup", 1, 1},
    {kI, 112, "PatternBtn"},
    {kI, 112, "PatternPanel"},
    {kI, 113, "PenLbl"},
    {kI, 114, "AdvancedGroup", 1, 1},
    {kI, 115, "Printmosaic1", 0, 0, "", true},
    {kI, 116, "Projects1", 0, 0, "", true},
    {kI, 117, "QualityBtn"},
    {kI, 117, "QualityPanel"},
    {kI, 118, "QualSizeGroup", 1, 1},
    {kI, 119, "RandomGroup", 1, 1},
    {kI, 120, "RandTransBtn"},
    {kI, 121, "RawDataLbl"},
    {kI, 122, "RBSpiral"},
    {kI, 123, "RBDiamonds"},
    {kI, 124, "RBHexagons"},
    {kI, 125, "RBRectangular"},
    {kI, 126, "RBCircle"},
    {kI, 127, "CBRedraw"},
    {kI, 128, "RemoveFileBtn"},
    {kI, 129, "ReplaceAllBtn"},
    {kI, 130, "ReplaceOneBtn"},
    {kI, 131, "ResetEditBtn"},
    {kI, 131, "ResetPreBtn"},
    {kI, 132, "Resettodefault1", 0, 0, "", true},
    {kI, 137, "ResizeQLbl"},
    {kI, 138, "RightGroup", 1, 1},
    {kI, 139, "SaveMaskBtn", 0, 0, "", true},
    {kI, 140, "Savemosaic1", 0, 0, "", true},
    {kI, 141, "SaveProject1", 0, 0, "", true},
    {kI, 142, "SettingBtn", 0, 0, "", true},
    {kI, 142, "SettingPanel"},
    {kI, 143, "ShadeLbl"},
    {kI, 144, "ShowSelectBtn"},
    {kI, 145, "SingleLbl"},
    {kI, 146, "Singlepict1", 0, 0, "", true},
    {kI, 147, "Smart1", 0, 0, "", true},
    {kI, 147, "TabMask", 2, 2},
    {kI, 148, "SmartGroup", 1, 1},
    {kI, 148, "SmartPanel"},
    {kI, 149, "SmartBtn"},
    {kI, 149, "TabSmart", 2, 2},
    {kI, 150, "SmartLbl"},
    {kI, 151, "SpecialBtn"},
    {kI, 152, "SpecialPanel"},
    {kI, 153, "StartBtn"},
    {kI, 157, "Library1", 0, 0, "", true},
    {kI, 157, "TabLib", 2, 2},
    {kI, 159, "StoneLbl"},
    {kI, 160, "SuperBtn"},
    {kI, 161, "TabControls"},
    {kI, 162, "TabMulti"},
    {kI, 163, "TabPattern"},
    {kI, 164, "TabPreproc", 2, 2},
    {kI, 165, "TabQuality"},
    {kI, 166, "TabResult", 2, 2},
    {kI, 168, "TabSpecial"},
    {kI, 169, "TabTrans"},
    {kI, 169, "TransPanel"},
    {kI, 170, "TextureGroup", 1, 1},
    {kI, 171, "Tools1", 0, 0, "", true},
    {kI, 172, "TranspGroup", 1, 1},
    {kI, 173, "TxtSizeLbl"},
    {kI, 174, "UpdateBtn", 0, 0, "", true},
    {kI, 175, "UpdateLbl"},
    {kI, 176, "View1", 0, 0, "", true},
    {kI, 177, "CancelLibBtn"},
    {kI, 209, "SuperGroup"},
    {kI, 210, "QualityGroup", 1, 1},
    {kI, 211, "GeneralGroup", 1, 1},
    {kI, 212, "PrintDPILbl"},
    {kI, 213, "StyleLbl"},
    {kI, 214, "HighLbl"},
    {kI, 215, "TabSettings"},
    {kI, 216, "SpecLbl1"},
    {kI, 217, "RandLbl"},
    {kI, 218, "TransBtn"},
    {kI, 220, "QuickBtn"},
    {kI, 221, "Legacyhelp1", 0, 0, "", true},
    {kI, 222, "SaveLbl"},
    {kI, 223, "Label30", 0, 0, ":"},
    {kI, 224, "Label22"},
    {kI, 225, "Label20"},
    {kI, 226, "Label25"},
    {kI, 227, "OpenLibGroup", 1, 1},
    {kI, 227, "OpenLibPanel"},
    {kI, 228, "Label43", 0, 0, ":"},
    {kI, 229, "Label24", 0, 0, ":"},
    {kI, 230, "Label47"},
    {kI, 231, "CBJustAddTexture"},
};

// The delete button of the open-library panel, the button that opens the multiple-mask panel, the
// shift bar of the pattern panel and the fine-tuning panel's cancel button (which reads "Close" after
// a split was applied).
const std::vector<TCaptionBinding> WindowCaptions = {
    {kI, 31, "DeleteLibBtn"},
    {kI, 102, "MultiBtn"},
    {kA, 49, "ShiftBar"},
    {kA, 2, "FineCancelBtn"},
};

// Table B: [tooltips] entry -> main-window hint.
const std::vector<THintBinding> MainHints = {
    {1, "FileListBox"}, {2, "AdaptiveBtn"}, {3, "AddLibBtn"}, {4, "AnaDirBtn"}, {5, "EditBtn"},
    {6, "FineApplyBtn"}, {7, "FineCancelBtn"}, {8, "HideSelectBtn"}, {9, "LuckyBtn"},
    {10, "MaskBtn"}, {11, "MaskEraseBtn"}, {12, "MaskFillBtn"}, {13, "MaskPenBtn"},
    {14, "MaskRestartBtn"}, {15, "MaskUndoBtn"}, {16, "MergeLibBtn"}, {17, "MultiBtn"},
    {18, "MultiOKBtn"}, {19, "PatternBtn"}, {20, "QualityBtn"}, {21, "RandomizeBtn"},
    {22, "RandTopBtn"}, {23, "RandTransBtn"}, {24, "ReadXMLBtn"}, {25, "RemoveFileBtn"},
    {26, "ReplaceAllBtn"}, {27, "ReplaceOneBtn"}, {28, "ResetEditBtn"}, {29, "ResetPreBtn"},
    {30, "SensBtn"}, {31, "ShowSelectBtn"}, {32, "SmartBtn"}, {33, "SpecialBtn"}, {34, "StartBtn"},
    {35, "SuperBtn"}, {36, "TransBtn"}, {37, "ZoomBtn0"}, {38, "ZoomBtn1"}, {39, "ZoomBtn2"},
    {40, "CBAutoTune"}, {41, "CBAlsoRotate"}, {42, "CBAltMaskRot"}, {43, "CBAntiAlias"},
    {44, "CBBackCol"}, {45, "CBBlend"}, {46, "CBChroma"}, {47, "CBColorize"}, {48, "CBFreqBox"},
    {49, "CBFreqCSV"}, {50, "CBGray"}, {51, "CBHalfRot"}, {53, "CBLibResize"}, {54, "CBLowRes"},
    {55, "CBM24Bit"}, {56, "CBM32Bit"}, {57, "CBMask"}, {58, "CBMultiMask"}, {59, "CBOverlay"},
    {60, "CBQuartRot"}, {61, "CBQuickEdit"}, {62, "CBRandom"}, {63, "CBRandSeq"}, {64, "GridShpe2"},
    {65, "CBRedraw"}, {66, "CBResizeMask"}, {67, "CBRotMask"}, {68, "CBSaveSuperBlend"},
    {69, "CBSelected"}, {70, "CBShowFreq"}, {71, "CBShowGrid"}, {72, "CBSmartGrid"},
    {73, "CBStopAfterXML"}, {74, "CBSwap"}, {75, "CBTexture"}, {76, "CBUseLum"}, {77, "UseXMLBox"},
    {78, "LanguageCombo"}, {79, "LibOneCombo"}, {80, "LibTwoCombo"}, {81, "MethodCombo"},
    {82, "MskCombo"}, {83, "PaperSizeCombo"}, {84, "ResizeQCombo"}, {85, "StyleCombo"},
    {86, "TxtCombo"}, {87, "NewLibEdit"}, {88, "FileTypesCombo"}, {89, "GridShape"}, {90, "RBAnsi"},
    {91, "RBCircle"}, {92, "RBDiamonds"}, {93, "RBHexagons"}, {94, "RBMetric"},
    {95, "RBRectangular"}, {96, "RBSpiral"}, {97, "DPISpin"}, {98, "FineH"}, {99, "FineV"},
    {100, "GridThck2"}, {101, "GridThickSpin"}, {102, "JPGQSpin"}, {103, "ThresholdEdit"},
    {104, "TopXEdit"}, {105, "SWAutoUpdate"}, {107, "SWHighDPI"}, {108, "SWVantrell"},
    {109, "CBVerifyLib"}, {110, "SWSaveRaw"}, {111, "SWSaveStone"}, {112, "SWShade"},
    {113, "SWSingleCell"}, {114, "SWSmart"}, {115, "SWSmartMask"}, {116, "BackShape"},
    {117, "ChromaKey"}, {125, "Label47"},
};

// Built once on first use by a function-local static and returned by reference, so every caller
// shares one string.
const std::string& DefaultLanguageText() {
  static const std::string text = LanguageFiles::EnglishText();
  return text;
}

// The same text split at '\n'; each call builds a new vector.
std::vector<std::string> DefaultLanguageLines() { return SplitString(DefaultLanguageText(), '\n'); }

// Table sizes of this program: entries 1..350 (1..100 for [information]), index 0 unused.
const LanguageFiles::TProgramLanguage Language{{350, 350, 350, 100}, DefaultLanguageText, MainHints, ApplyInterfaceTexts};

// Writes the current language's texts into Form1; with no main window nothing changes.
void ApplyInterfaceTexts() {
  TMainFormBase* form = Form1;
  if (!form) return;
  // One index serves both loops: the first stops at the first row numbered 209 or above, and the
  // second resumes from that row, so each row of MainCaptions is applied exactly once.
  size_t i = 0;
  for (; i < MainCaptions.size() && MainCaptions[i].Entry < 209; ++i)
    LanguageFiles::ApplyCaption(form, MainCaptions[i]);

  // A form without a status bar skips the panel texts but still gets its lists and the remaining
  // captions.
  if (TStatusBar* bar = form->StatusBar) {
    // Pairs of status panel and interface entry: panels 1 to 4 get entries 154 to 157 and panel 6
    // gets 158, while panels 0 and 5 are left as they are. A panel beyond the bar's count is
    // skipped, so a bar with five panels never receives entry 158.
    const int32_t panels[5][2] = {{1, 154}, {2, 155}, {3, 156}, {4, 157}, {6, 158}};
    for (const auto& p : panels)
      if (size_t(p[0]) < bar->Panels().size()) bar->SetPanelText(p[0], Interface(p[1]));
  }

  // The method list is refilled in the new language before the remaining captions are applied.
  LanguageFiles::RefillMethodCombo(form->MethodCombo);
  // Filled from interface entries 133 to 136, the range table A leaves out between 132 and 137.
  LanguageFiles::RefillCombo(form->ResizeQCombo, 133, 136);

  // Rows from entry 209 on, applied after the lists were refilled.
  for (; i < MainCaptions.size(); ++i) LanguageFiles::ApplyCaption(form, MainCaptions[i]);
  // Then the four controls table A leaves out; ShiftBar and FineCancelBtn take their texts from kA
  // entries rather than interface entries.
  LanguageFiles::ApplyCaptions(form, WindowCaptions);

  // A language file written before the large-mosaic warning had its text would show a blank button.
  if (form->WarningBtn->Caption().empty()) {
    // The whole English text is parsed only when the button ended up blank, and only to fill this
    // one caption.
    const auto english = LanguageFiles::ParseLanguageText(DefaultLanguageText());
    // The parsed result is indexed by section; its interface section maps entry numbers to caption
    // texts.
    const auto& captions = english[size_t(LanguageFiles::TTextSection::Interface)];
    // Entry 39 is WarningBtn's row in table A; if the English text lacks it too, the caption stays
    // empty.
    if (auto it = captions.find(39); it != captions.end()) form->WarningBtn->SetCaption(it->second);
  }
}

}  // namespace LanguageIO
