/*
 * Builds the main window and holds the global pointer, Form1, through which the rest of the
 * program, the library page among it, reaches its controls. The constructor creates every menu
 * item, page, panel, button, bar, check box, list, view and label, and ties each to its parent by
 * that parent's name rather than by a pointer. Small helpers and lambdas wrap Make, set ParentName
 * and the caption, and return the concrete type, so a call can go on to SetCaption or SetVisible.
 * A parent is created before its children, and menu items and tab sheets join their owner's lists
 * in the order they are made. ResetState only drops the pointer again.
 */
#include "foundation/MainFormBase.h"

#include <utility>

// Stays null until a form is assigned to it; the library page's routines return at once while it
// is null, so they can run without a window.
TMainFormBase* Form1 = nullptr;

namespace MainFormBase {
// Only clears the pointer and does not delete the form, so whatever owns the form must free it.
// After the reset, every library routine that checks Form1 first does nothing.
void ResetState() { Form1 = nullptr; }
}  // namespace MainFormBase

namespace {

// Sets the parent name and hands back the same pointer with its own type, so one expression can
// create a control, place it and keep it as, say, a TScrollBar* for later calls.
template <class T>
T* On(T* c, const char* parent) {
  c->ParentName = parent;
  return c;
}

// Same as On plus a caption. The button, panel, label, menu and page lambdas use it; the other
// lambdas set no caption here.
template <class T>
T* Captioned(T* c, const char* parent, const char* caption) {
  c->ParentName = parent;
  c->SetCaption(caption);
  return c;
}

}  // namespace

// The creation order matters in two ways. Menu items and tab sheets are appended to their owner's
// Items or Pages as they are made, so the call order is the order shown. A child names its parent
// by string, so each parent is made first under exactly that name. Panel7 then Panel9 shows the
// pattern.
TMainFormBase::TMainFormBase(std::string name) : TForm(std::move(name)) {
  SetCaption("Vantrell Zel");
  Width = 1162;
  Height = 765;

  // Make receives the name and then min, max and position in that order; for LibResizeBar below
  // that is 48, 500 and 150, a range of 48 to 500 with the thumb at 150.
  auto bar = [this](const char* n, const char* parent, int32_t mn, int32_t mx, int32_t pos) {
    return On(Make<TScrollBar>(n, mn, mx, pos), parent);
  };
  // Like bar, but for a spin edit: min, max and the value shown at creation, e.g. DPISpin at
  // 75..300 starting at its maximum, 300.
  auto spin = [this](const char* n, const char* parent, int32_t mn, int32_t mx, int32_t v) {
    return On(Make<TSpinEdit>(n, mn, mx, v), parent);
  };
  auto check = [this](const char* n, const char* parent, const char* caption, bool checked) {
    return On(Make<TCheckBox>(n, caption, checked), parent);
  };
  // The group string is what binds radio buttons together. In each group created below,
  // MaskRotation, Pattern and Units, exactly one button starts checked: CBQuartRot, RBRectangular
  // and RBMetric.
  auto radio = [this](const char* n, const char* parent, const char* caption, bool checked,
                      const char* group) {
    return On(Make<TRadioButton>(n, caption, checked, group), parent);
  };
  auto toggle = [this](const char* n, const char* parent, bool on) {
    return On(Make<TToggleSwitch>(n, on), parent);
  };
  auto combo = [this](const char* n, const char* parent, std::vector<std::string> items,
                      int32_t index) { return On(Make<TComboBox>(n, std::move(items), index), parent); };
  auto button = [this](const char* n, const char* parent, const char* caption) {
    return Captioned(Make<TButton>(n), parent, caption);
  };
  auto panel = [this](const char* n, const char* parent, const char* caption) {
    return Captioned(Make<TPanel>(n), parent, caption);
  };
  auto label = [this](const char* n, const char* parent, const char* caption) {
    return Captioned(Make<TLabel>(n), parent, caption);
  };
  auto view = [this](const char* n, const char* parent) { return On(Make<TImageView>(n), parent); };
  auto thumbs = [this](const char* n, const char* parent) { return On(Make<TThumbnailView>(n), parent); };
  auto shape = [this](const char* n, const char* parent, uint32_t colour) {
    auto* s = On(Make<TShape>(n), parent);
    s->SetBrushColor(colour);
    return s;
  };
  // A null owner gives an empty parent name and nothing to append to; only MainMenu1 is made that
  // way. Any other item uses its owner's Name as its parent and is pushed onto the owner's Items,
  // so submenus list in creation order.
  auto menu = [this](TMenuItem* owner, const char* n, const char* caption) {
    auto* m = Captioned(Make<TMenuItem>(n), owner ? owner->Name.c_str() : "", caption);
    if (owner) owner->Items.push_back(m);
    return m;
  };
  // Appends the sheet to the page control's Pages and parents it by the control's Name, so the
  // tabs appear in the order of these calls.
  auto page = [this](TPageControl* pc, const char* n, const char* caption) {
    auto* t = Captioned(Make<TTabSheet>(n), pc->Name.c_str(), caption);
    pc->Pages.push_back(t);
    return t;
  };

  // ---- Menu (captions as created; the language tables replace them) ----
  MainMenu1 = menu(nullptr, "MainMenu1", "");
  File1 = menu(MainMenu1, "File1", "File");
  Open1 = menu(File1, "Open1", "Open");  // the recent sources are added under it
  New1 = menu(File1, "New1", "New");
  Savemosaic1 = menu(File1, "Savemosaic1", "Save mosaic");
  Printmosaic1 = menu(File1, "Printmosaic1", "Print mosaic");
  SaveMaskBtn = menu(File1, "SaveMaskBtn", "Save smart mask");
  OpenMaskBtn = menu(File1, "OpenMaskBtn", "Open smart mask");
  Exit1 = menu(File1, "Exit1", "Exit");
  Library1 = menu(MainMenu1, "Library1", "Library");
  UseLibBtn = menu(Library1, "UseLibBtn", "Open");
  LibryBtn = menu(Library1, "LibryBtn", "New");
  Singlepict1 = menu(Library1, "Singlepict1", "Single cell picture");
  MenuDataIntegrity = menu(Library1, "MenuDataIntegrity", "Check library integrity");
  View1 = menu(MainMenu1, "View1", "View");
  Colourtuning1 = menu(View1, "Colourtuning1", "Colour tuning");
  Smart1 = menu(View1, "Smart1", "Smart mask");
  Librarymgt1 = menu(View1, "Librarymgt1", "Library management");
  Projects1 = menu(MainMenu1, "Projects1", "Projects");
  OpenProject1 = menu(Projects1, "OpenProject1", "Open project");  // the projects are added under it
  SaveProject1 = menu(Projects1, "SaveProject1", "Save project");
  Resettodefault1 = menu(Projects1, "Resettodefault1", "Reset to default");
  Folders1 = menu(MainMenu1, "Folders1", "Folders");
  Opensavefolder1 = menu(Folders1, "Opensavefolder1", "Open save folder");
  Openprojectfolder1 = menu(Folders1, "Openprojectfolder1", "Open project folder");
  Openmaskfolder1 = menu(Folders1, "Openmaskfolder1", "Open mask folder");
  Opensourcefolder1 = menu(Folders1, "Opensourcefolder1", "Open source folder");
  Tools1 = menu(MainMenu1, "Tools1", "Tools");
  Aboutus1 = menu(Tools1, "Aboutus1", "About us");
  Manual1 = menu(Tools1, "Manual1", "Manual");
  SettingBtn = menu(Tools1, "SettingBtn", "Preferences");
  Legacyhelp1 = menu(Tools1, "Legacyhelp1", "Online help (legacy)");
  UpdateBtn = menu(Tools1, "UpdateBtn", "Web update");
  XMLBtn = menu(Tools1, "XMLBtn", "XML features");
  XMLBtn->SetVisible(false);  // shown only when the XML tools are on
  MainHelpBtn = menu(MainMenu1, "MainHelpBtn", "?");

  // ---- Left column: source thumbnail, command buttons, size facts ----
  Panel7 = panel("Panel7", "", "");
  // Panel7 is a top-level container with an empty parent; Panel9 holds StartBtn and Panel4 holds
  // SWExitSave and SaveLbl.
  Panel9 = panel("Panel9", "Panel7", "");
  Panel4 = panel("Panel4", "Panel7", "");

  // ---- Page control 1 ----
  PageControl1 = On(Make<TPageControl>("PageControl1"), "");
  TabPreproc = page(PageControl1, "TabPreproc", "   Pre-process   ");
  TabResult = page(PageControl1, "TabResult", "   Mosaic result   ");
  TabColour = page(PageControl1, "TabColour", "  Colour tuning  ");
  TabLib = page(PageControl1, "TabLib", "  Library  ");
  TabMask = page(PageControl1, "TabMask", "  Smart mask  ");
  TabControls = page(PageControl1, "TabControls", "Controls");
  // TabControls carries PageControl2 and its control groups, which is made with TabControls as its
  // parent below; its tab stays hidden.
  TabControls->SetTabVisible(false);
  TabLog = page(PageControl1, "TabLog", " Log and data  ");
  TabLog->SetTabVisible(false);  // shown only while the log is on
  // The active page is set only after all sheets are added, because TabPreproc must already be in
  // Pages when it is chosen.
  PageControl1->SetActivePage(TabPreproc);

  // ---- Page control 2: one panel per control group, docked into the tool window on demand ----
  PageControl2 = On(Make<TPageControl>("PageControl2"), "TabControls");
  TabQuality = page(PageControl2, "TabQuality", "Quality");
  TabMasks = page(PageControl2, "TabMasks", "Masks");
  TabPattern = page(PageControl2, "TabPattern", "Pattern");
  TabSpecial = page(PageControl2, "TabSpecial", "Special");
  TabSmart = page(PageControl2, "TabSmart", "Smart");
  TabSettings = page(PageControl2, "TabSettings", "Preferences");
  TabMulti = page(PageControl2, "TabMulti", "Multiple masks");
  TabTrans = page(PageControl2, "TabTrans", "Transparency");
  TabXML = page(PageControl2, "TabXML", "XML");
  TabOpenLib = page(PageControl2, "TabOpenLib", "Open library");
  PageControl2->SetActivePage(TabQuality);

  // One panel per sheet of PageControl2, each parented by the sheet's name. TabXML is the one
  // sheet that gets two, XMLPanel and FinePanel.
  QualityPanel = panel("QualityPanel", "TabQuality", "Size");
  MaskPanel = panel("MaskPanel", "TabMasks", "Masks");
  PatternPanel = panel("PatternPanel", "TabPattern", "Pattern");
  SpecialPanel = panel("SpecialPanel", "TabSpecial", "Advanced");
  SmartPanel = panel("SmartPanel", "TabSmart", "Smart");
  MultiPanel = panel("MultiPanel", "TabMulti", "Multiple masks");
  TransPanel = panel("TransPanel", "TabTrans", "Transparency");
  SettingPanel = panel("SettingPanel", "TabSettings", "Preferences");
  XMLPanel = panel("XMLPanel", "TabXML", "XML features");
  FinePanel = panel("FinePanel", "TabXML", "Finetune divisions");
  OpenLibPanel = panel("OpenLibPanel", "TabOpenLib", "Open library");

  // The groups inside those panels; their captions are the titles shown on the groups.
  QualSizeGroup = panel("QualSizeGroup", "QualityPanel", "Quality and size");
  LibMatchGroup = panel("LibMatchGroup", "QualityPanel", "Library match");
  MasksGroup = panel("MasksGroup", "MaskPanel", "Masks");
  PatternGroup = panel("PatternGroup", "PatternPanel", "Pattern");
  RandomGroup = panel("RandomGroup", "PatternPanel", "Tile grid");
  CircularsGroup = panel("CircularsGroup", "PatternPanel", "Circulars");
  CircularsGroup->SetVisible(false);  // the rectangular pattern is chosen at creation
  AdvancedGroup = panel("AdvancedGroup", "SpecialPanel", "Miscellaneous options");
  DensityGroup = panel("DensityGroup", "SmartPanel", "Smart pattern masks");
  SmartGroup = panel("SmartGroup", "SmartPanel", "Adaptive patterns");
  QualityGroup = panel("QualityGroup", "SettingPanel", "Quality settings");
  SuperGroup = panel("SuperGroup", "SettingPanel", "Super mosaic");
  GeneralGroup = panel("GeneralGroup", "SettingPanel", "General settings");
  TranspGroup = panel("TranspGroup", "TransPanel", "Transparency settings");
  XMLGroup = panel("XMLGroup", "XMLPanel", "Finetune controls");
  FineGroup = panel("FineGroup", "FinePanel", "Finetune divisions");
  OpenLibGroup = panel("OpenLibGroup", "OpenLibPanel", "Available libraries");
  Panel14 = panel("Panel14", "OpenLibGroup", "");
  Panel8 = panel("Panel8", "TranspGroup", "");
  Panel19 = panel("Panel19", "MultiPanel", "");

  // ---- Pages of page control 1 ----
  Panel12 = panel("Panel12", "TabPreproc", "");
  Panel5 = panel("Panel5", "TabResult", "");
  EditPanel = panel("EditPanel", "TabResult", "");
  FinetuneGroup = panel("FinetuneGroup", "TabColour", "Finetune");
  TextureGroup = panel("TextureGroup", "TabColour", "Texture");
  // The three example views of the colour tuning.
  LeftGroup = panel("LeftGroup", "TabColour", "Source picture");
  RightGroup = panel("RightGroup", "TabColour", "Mosaic result");
  BotGroup = panel("BotGroup", "TabColour", "Blend and colorize result");
  // The library sheet: ExplorerGroup holds the folder tree and subfolder list, FolderGroup the
  // file type choice and the file list, and LibMgtPanel the library, merge, resize and selection
  // groups.
  ExplorerGroup = panel("ExplorerGroup", "TabLib", "Explorer");
  FolderGroup = panel("FolderGroup", "TabLib", "Folder");
  // ToggleLibraryPanels on the library page switches the visibility of this panel and of
  // LibSelectPanel, which is created as its child four lines below.
  LibMgtPanel = panel("LibMgtPanel", "TabLib", "");
  LibraryGroup = panel("LibraryGroup", "LibMgtPanel", "Library");
  NewLibGroup = panel("NewLibGroup", "LibMgtPanel", "Merge libraries");
  LibResizeGroup = panel("LibResizeGroup", "LibMgtPanel", "Resize");
  LibSelectPanel = panel("LibSelectPanel", "LibMgtPanel", "");
  DensMaskPanel = panel("DensMaskPanel", "TabMask", "");

  // ---- Command buttons ----
  StartBtn = button("StartBtn", "Panel9", "Start");
  StressBtn = button("StressBtn", "Panel9", "Stress test");
  StressBtn->SetVisible(false);  // developer mode only
  QualityBtn = button("QualityBtn", "Panel7", "Size");
  MaskBtn = button("MaskBtn", "Panel7", "Masks");
  PatternBtn = button("PatternBtn", "Panel7", "Pattern");
  SpecialBtn = button("SpecialBtn", "Panel7", "Advanced");
  SmartBtn = button("SmartBtn", "Panel7", "Smart");
  TransBtn = button("TransBtn", "Panel7", "Transparency");
  MultiBtn = button("MultiBtn", "Panel7", "Multiple masks");
  SuperBtn = button("SuperBtn", "Panel7", "Super Mosaic activated");
  SuperBtn->SetVisible(false);
  WarnImg = button("WarnImg", "Panel7", "!");
  WarnImg->SetVisible(false);
  WarningBtn = button("WarningBtn", "Panel7", "Your mosaic dimensions may be too big to handle");
  WarningBtn->SetVisible(false);
  TabHelpBtn = button("TabHelpBtn", "Panel7", "?");
  ResetPreBtn = button("ResetPreBtn", "Panel12", "Reset");
  ReplaceAllBtn = button("ReplaceAllBtn", "EditPanel", "Replace all");
  ReplaceOneBtn = button("ReplaceOneBtn", "EditPanel", "Replace one");
  ResetEditBtn = button("ResetEditBtn", "EditPanel", "Reset");
  EditHelpBtn = button("EditHelpBtn", "EditPanel", "?");
  ZoomBtn0 = button("ZoomBtn0", "Panel5", "Fit");
  ZoomBtn1 = button("ZoomBtn1", "Panel5", "100%");
  ZoomBtn2 = button("ZoomBtn2", "Panel5", "200%");
  EditBtn = button("EditBtn", "Panel5", "Editor");
  // The selection buttons of a new library. ShowShellView disables RemoveFileBtn, while
  // UpdateImageCount and ToggleLibraryPanels enable it. UpdateImageCount also sets AddLibBtn's
  // image index to 4 when the folder has at most 100 files and to 2 otherwise.
  HideSelectBtn = button("HideSelectBtn", "LibSelectPanel", "Hide selection");
  RemoveFileBtn = button("RemoveFileBtn", "LibSelectPanel", "Remove");
  AnaDirBtn = button("AnaDirBtn", "LibSelectPanel", "Analyse folder");
  AddLibBtn = button("AddLibBtn", "LibSelectPanel", "Create library");
  ShowSelectBtn = button("ShowSelectBtn", "LibSelectPanel", "Show selection");
  QuickBtn = button("QuickBtn", "LibSelectPanel", "Quick");
  MergeLibBtn = button("MergeLibBtn", "NewLibGroup", "Merge Library");
  MaskEraseBtn = button("MaskEraseBtn", "DensMaskPanel", "Eraser");
  MaskFillBtn = button("MaskFillBtn", "DensMaskPanel", "Fill");
  MaskPenBtn = button("MaskPenBtn", "DensMaskPanel", "Pen");
  MaskRestartBtn = button("MaskRestartBtn", "DensMaskPanel", "Restart");
  MaskUndoBtn = button("MaskUndoBtn", "DensMaskPanel", "Undo");
  LuckyBtn = button("LuckyBtn", "AdvancedGroup", "I feel lucky");
  AdaptiveBtn = button("AdaptiveBtn", "SmartGroup", "Generate pattern");
  MultiOKBtn = button("MultiOKBtn", "MultiPanel", "OK");
  RandTransBtn = button("RandTransBtn", "TranspGroup", "New example");
  ReadXMLBtn = button("ReadXMLBtn", "XMLGroup", "Read XML");
  RandomizeBtn = button("RandomizeBtn", "XMLGroup", "Randomize");
  RandTopBtn = button("RandTopBtn", "XMLGroup", "Random top");
  SensBtn = button("SensBtn", "XMLGroup", "Sensitivity");
  FineApplyBtn = button("FineApplyBtn", "FineGroup", "Apply");
  FineCancelBtn = button("FineCancelBtn", "FineGroup", "Cancel");
  CancelLibBtn = button("CancelLibBtn", "OpenLibGroup", "Cancel");
  DeleteLibBtn = button("DeleteLibBtn", "OpenLibGroup", "Delete");

  // ---- Scroll bars and spin edits: range and value at creation ----
  // A bar's value label is made just before it, so the window shows it above the bar; bars whose
  // label shows only a number carry their name as a caption beside them.
  BrightLbl = label("BrightLbl", "Panel12", "0");
  // Brightness and contrast run from -50 to 50 and saturation from -100 to 100. All three start at
  // 0, which is why their value labels are created showing "0".
  BrgtBar = bar("BrgtBar", "Panel12", -50, 50, 0);
  BrgtBar->SetCaption("Brightness");
  ContrastLbl = label("ContrastLbl", "Panel12", "0");
  CntrBar = bar("CntrBar", "Panel12", -50, 50, 0);
  CntrBar->SetCaption("Contrast");
  SaturationLbl = label("SaturationLbl", "Panel12", "0");
  SatnBar = bar("SatnBar", "Panel12", -100, 100, 0);
  SatnBar->SetCaption("Saturation");
  // The zoom bar starts at 20, matching the "20%" that ZoomLbl is created with further down.
  ZoomBar = bar("ZoomBar", "Panel5", 5, 200, 20);
  CBColorize = check("CBColorize", "FinetuneGroup", "Colorize: 20%", false);
  ColBar = bar("ColBar", "FinetuneGroup", 0, 100, 0);
  Label89 = label("Label89", "FinetuneGroup", "Blur");
  PreBlurBar = bar("PreBlurBar", "FinetuneGroup", 1, 11, 6);
  CBBlend = check("CBBlend", "FinetuneGroup", "Blend: 20%", false);
  BlendBar = bar("BlendBar", "FinetuneGroup", 0, 100, 0);
  Label92 = label("Label92", "FinetuneGroup", "Blur");
  BlurBar = bar("BlurBar", "FinetuneGroup", 0, 20, 2);
  TxtTransLbl = label("TxtTransLbl", "TextureGroup", "Transparency");
  TransBar3 = bar("TransBar3", "TextureGroup", 0, 100, 80);
  TxtSizeLbl = label("TxtSizeLbl", "TextureGroup", "Texture size");
  // It belongs with the texture view; the texture group holds it so that it stays beside the view.
  TextZoomBar = bar("TextZoomBar", "TextureGroup", 20, 200, 50);
  ZoomBar3 = bar("ZoomBar3", "TabColour", 20, 200, 100);
  ZoomBar3->SetCaption("Zoom");
  // LibResizeBar gives the tile width s and LibRatioBar the shape, read by UpdateResizeLabel as r
  // = position/100 and c = r*r - 1.5r + 1, with height h = round(s/c). At the creation values, s =
  // 150 and r = 0, so c = 1 and h = 150, which is the "= 150 x 150" given to Label26.
  LibResizeLbl = label("LibResizeLbl", "LibResizeGroup", "Tile size");
  LibResizeBar = bar("LibResizeBar", "LibResizeGroup", 48, 500, 150);
  Label26 = label("Label26", "LibResizeGroup", "= 150 x 150");
  // Worked ends of the shape range with s = 150. At -50, r = -0.5, c = 0.25 + 0.75 + 1 = 2 and h =
  // 75, and since c > 1 the preview bands its top and bottom. At 50, r = 0.5, c = 0.25 - 0.75 + 1
  // = 0.5 and h = 300, so the preview bands its left and right.
  LibRatioBar = bar("LibRatioBar", "LibResizeGroup", -50, 50, 0);
  LibRatioBar->SetCaption("Shape");
  PenLbl = label("PenLbl", "DensMaskPanel", "Pen width");
  PenWidthBar = bar("PenWidthBar", "DensMaskPanel", 1, 10, 4);
  AmountLbl = label("AmountLbl", "QualSizeGroup", "Amount");
  AmountBar = bar("AmountBar", "QualSizeGroup", 4, 100, 24);
  CellsizeLbl = label("CellsizeLbl", "QualSizeGroup", "Cell size");
  CellsizeBar = bar("CellsizeBar", "QualSizeGroup", 24, 100, 36);
  DistLbl = label("DistLbl", "QualSizeGroup", "Variety");
  DistBar = bar("DistBar", "QualSizeGroup", 1, 9, 6);
  QLbl = label("QLbl", "QualSizeGroup", "Quality");
  QBar = bar("QBar", "QualSizeGroup", 2, 10, 8);
  Label51 = label("Label51", "QualSizeGroup", "Tile size");
  MultBar = bar("MultBar", "QualSizeGroup", 25, 100, 50);
  FlipLbl = label("FlipLbl", "QualSizeGroup", "Mirror");
  FlipBar = bar("FlipBar", "QualSizeGroup", 0, 20, 0);
  AngLbl3 = label("AngLbl3", "MasksGroup", "Size");
  AngBar3 = bar("AngBar3", "MasksGroup", 20, 100, 50);
  AngLbl2 = label("AngLbl2", "MasksGroup", "Angle");
  AngBar2 = bar("AngBar2", "MasksGroup", -180, 180, 30);
  AngLbl1 = label("AngLbl1", "MasksGroup", "Angle");
  AngBar1 = bar("AngBar1", "MasksGroup", -180, 180, -30);
  ShapeLbl = label("ShapeLbl", "PatternGroup", "1.00");
  ShapeBar = bar("ShapeBar", "PatternGroup", 25, 400, 100);
  ShapeBar->SetCaption("Shape");
  ShiftBar = bar("ShiftBar", "PatternGroup", 0, 8, 0);
  ShiftBar->SetCaption("Shift");
  AmountRLbl = label("AmountRLbl", "RandomGroup", "Density");
  DensityBar = bar("DensityBar", "RandomGroup", 0, 100, 20);
  RandomLbl = label("RandomLbl", "RandomGroup", "Randomness");
  RandomBar = bar("RandomBar", "RandomGroup", 0, 100, 20);
  // A spin edit's caption is set after creation because the spin lambda, unlike label or button,
  // takes none.
  GridThickSpin = spin("GridThickSpin", "RandomGroup", 1, 25, 1);
  GridThickSpin->SetCaption("Grid width");
  Label42 = label("Label42", "CircularsGroup", "Amount");
  CircAmountBar = bar("CircAmountBar", "CircularsGroup", 10, 100, 20);
  Label46 = label("Label46", "CircularsGroup", "Balance");
  CircBalanceBar = bar("CircBalanceBar", "CircularsGroup", 1, 36, 8);
  Label48 = label("Label48", "CircularsGroup", "Angle");
  CircAngleBar = bar("CircAngleBar", "CircularsGroup", -50, 50, 0);
  Label44 = label("Label44", "CircularsGroup", "Density");
  CircDensityBar = bar("CircDensityBar", "CircularsGroup", 10, 100, 15);
  MosBar = bar("MosBar", "AdvancedGroup", 8, 144, 24);
  MosBar->SetCaption("Cells");
  Label2 = label("Label2", "AdvancedGroup", "Shade size");
  ShadeSizeBar = bar("ShadeSizeBar", "AdvancedGroup", 0, 10, 2);
  Label1 = label("Label1", "AdvancedGroup", "Shade depth");
  ShadeDepthBar = bar("ShadeDepthBar", "AdvancedGroup", -10, 10, 3);
  NestLbl2 = label("NestLbl2", "DensityGroup", "Levels");
  NestBar2 = bar("NestBar2", "DensityGroup", 2, 4, 3);
  FuzzyLbl = label("FuzzyLbl", "DensityGroup", "Fuzziness");
  FuzzyBar = bar("FuzzyBar", "DensityGroup", 0, 10, 3);
  AccuLbl = label("AccuLbl", "SmartGroup", "Accuracy");
  AccuBar = bar("AccuBar", "SmartGroup", 1, 10, 6);
  NestLbl = label("NestLbl", "SmartGroup", "Levels");
  NestBar = bar("NestBar", "SmartGroup", 2, 5, 3);
  GridThck2 = spin("GridThck2", "SmartGroup", 1, 25, 1);
  GridThck2->SetCaption("Grid width");
  JPGQSpin = spin("JPGQSpin", "QualityGroup", 1, 12, 10);
  JPGQSpin->SetCaption("JPEG quality");
  Label5 = label("Label5", "SuperGroup", "Size");
  SuperSizeBar = bar("SuperSizeBar", "SuperGroup", 25, 400, 250);
  PrintDPILbl = label("PrintDPILbl", "GeneralGroup", "Print DPI");
  DPISpin = spin("DPISpin", "GeneralGroup", 75, 300, 300);
  ChromaLbl1 = label("ChromaLbl1", "TranspGroup", "Luminance");
  LumBar = bar("LumBar", "TranspGroup", 0, 100, 20);
  ChromaLbl3 = label("ChromaLbl3", "TranspGroup", "Feather");
  FthrBar = bar("FthrBar", "TranspGroup", 0, 10, 2);
  ChromaLbl4 = label("ChromaLbl4", "TranspGroup", "Hue");
  HueBar = bar("HueBar", "TranspGroup", 0, 360, 100);
  ChromaLbl2 = label("ChromaLbl2", "TranspGroup", "Saturation");
  SatBar = bar("SatBar", "TranspGroup", 0, 100, 30);
  ChromaLbl5 = label("ChromaLbl5", "TranspGroup", "Tolerance");
  TolBar = bar("TolBar", "TranspGroup", 0, 100, 2);
  ThresholdEdit = spin("ThresholdEdit", "XMLGroup", 2, 15, 4);
  ThresholdEdit->SetCaption("Threshold");
  TopXEdit = spin("TopXEdit", "XMLGroup", 2, 25, 4);
  TopXEdit->SetCaption("Top");
  FineH = spin("FineH", "FineGroup", 1, 25, 10);
  FineH->SetCaption("Horizontal");
  FineV = spin("FineV", "FineGroup", 1, 25, 10);
  FineV->SetCaption("Vertical");

  // ---- Check boxes, radio buttons, switches ----
  CBUseLum = check("CBUseLum", "FinetuneGroup", "", true);
  CBTexture = check("CBTexture", "TextureGroup", "", false);
  CBJustAddTexture = check("CBJustAddTexture", "TextureGroup", "Do not recreate", false);
  CBLibResize = check("CBLibResize", "LibResizeGroup", "Resize pictures", false);
  CBBackCol = check("CBBackCol", "QualSizeGroup", "Apply background colour", true);
  CBAlsoRotate = check("CBAlsoRotate", "MasksGroup", "Rotate tile", false);
  CBOverlay = check("CBOverlay", "MasksGroup", "Overlay", false);
  CBMask = check("CBMask", "MasksGroup", "Mask", false);
  CBRotMask = check("CBRotMask", "MasksGroup", "", false);
  CBResizeMask = check("CBResizeMask", "MasksGroup", "", false);
  CBAltMaskRot = check("CBAltMaskRot", "MasksGroup", "Alternate mask rotation", false);
  // CBQuartRot and CBHalfRot form the MaskRotation group, so checking one clears the other.
  CBQuartRot = radio("CBQuartRot", "MasksGroup", "1/4", true, "MaskRotation");
  CBHalfRot = radio("CBHalfRot", "MasksGroup", "1/2", false, "MaskRotation");
  CBMultiMask = check("CBMultiMask", "MasksGroup", "", false);
  // Five pattern buttons share the Pattern group, and RBRectangular starts checked. That matches
  // CircularsGroup being hidden above.
  RBSpiral = radio("RBSpiral", "PatternGroup", "Spiral", false, "Pattern");
  RBCircle = radio("RBCircle", "PatternGroup", "Circle", false, "Pattern");
  RBRectangular = radio("RBRectangular", "PatternGroup", "Rectangular", true, "Pattern");
  RBHexagons = radio("RBHexagons", "PatternGroup", "Hexagons", false, "Pattern");
  RBDiamonds = radio("RBDiamonds", "PatternGroup", "Diamonds", false, "Pattern");
  CBRandom = check("CBRandom", "RandomGroup", "", false);
  CBRandSeq = check("CBRandSeq", "RandomGroup", "Random placement sequence", false);
  CBShowGrid = check("CBShowGrid", "RandomGroup", "Grid", false);
  CBAntiAlias = check("CBAntiAlias", "RandomGroup", "Apply a post anti-alias to the final mosaic", false);
  SWVantrell = toggle("SWVantrell", "AdvancedGroup", false);
  SWSingleCell = toggle("SWSingleCell", "AdvancedGroup", false);
  CBAutoTune = check("CBAutoTune", "AdvancedGroup", "Automatic tuning", true);
  SWShade = toggle("SWShade", "AdvancedGroup", false);
  CBAutoLum = check("CBAutoLum", "AdvancedGroup", "Automatic luminance", true);
  SWSmartMask = toggle("SWSmartMask", "DensityGroup", false);
  CBRedraw = check("CBRedraw", "SmartGroup", "Live redraw", false);
  CBSmartGrid = check("CBSmartGrid", "SmartGroup", "Grid", false);
  SWSmart = toggle("SWSmart", "SmartGroup", false);
  CBLowRes = check("CBLowRes", "SuperGroup", "Create LowRes mosaic for 'Super'", true);
  // RBAnsi and RBMetric share the Units group, with Metric checked at creation.
  RBAnsi = radio("RBAnsi", "GeneralGroup", "ANSI", false, "Units");
  RBMetric = radio("RBMetric", "GeneralGroup", "Metric", true, "Units");
  SWAutoUpdate = toggle("SWAutoUpdate", "GeneralGroup", false);
  SWSaveStone = toggle("SWSaveStone", "GeneralGroup", false);
  SWSaveRaw = toggle("SWSaveRaw", "GeneralGroup", false);
  SWStartImg = toggle("SWStartImg", "GeneralGroup", true);
  SWHighDPI = toggle("SWHighDPI", "GeneralGroup", true);
  CBM24Bit = check("CBM24Bit", "Panel19", "Alpha", false);
  CBM32Bit = check("CBM32Bit", "Panel19", "32 Bit", true);
  CBSwap = check("CBSwap", "TranspGroup", "Invert grayscale", false);
  CBGray = check("CBGray", "TranspGroup", "Apply as grayscale", false);
  CBChroma = check("CBChroma", "TranspGroup", "Apply transparency", false);
  CBSelected = check("CBSelected", "Panel8", "Selected colour", false);
  UseXMLBox = check("UseXMLBox", "XMLGroup", "Use the XML data", false);
  CBFreqBox = check("CBFreqBox", "XMLGroup", "Save frequency as XML", false);
  CBFreqCSV = check("CBFreqCSV", "XMLGroup", "Save frequency as CSV", false);
  CBShowFreq = check("CBShowFreq", "XMLGroup", "Show most used in mosaic", false);
  CBSaveSuperBlend = check("CBSaveSuperBlend", "XMLGroup", "Save the blend (super) source", false);
  CBStopAfterXML = check("CBStopAfterXML", "XMLGroup", "Stop after lay-out creation", false);
  CBQuickEdit = check("CBQuickEdit", "XMLGroup", "Quick", false);
  CBVerifyLib = check("CBVerifyLib", "Panel14", "Verify content", false);
  SWExitSave = toggle("SWExitSave", "Panel4", true);

  // ---- Combo boxes, lists, edits ----
  TxtCombo = combo("TxtCombo", "TextureGroup", {"t_Canvas"}, -1);
  // Starts empty at index 0. InitLibraryPage fills it with the six file type captions and selects
  // the first one again.
  FileTypesCombo = combo("FileTypesCombo", "FolderGroup", {}, 0);
  LibOneCombo = combo("LibOneCombo", "NewLibGroup", {}, -1);
  LibTwoCombo = combo("LibTwoCombo", "NewLibGroup", {}, -1);
  // Index 1 selects "Optimized variety" at creation; ResizeQCombo likewise starts on its second
  // item, "Normal".
  MethodCombo = combo("MethodCombo", "QualSizeGroup",
                      {"Random tiles", "Optimized variety", "Force to use all tiles",
                       "Full randomization", "Black and white optimized"},
                      1);
  PaperSizeCombo = combo("PaperSizeCombo", "QualSizeGroup", {"A4", "A3"}, 0);
  MskCombo = combo("MskCombo", "MasksGroup", {"Masks"}, 0);
  ResizeQCombo = combo("ResizeQCombo", "QualityGroup", {"Draft", "Normal", "Smooth", "Sharp"}, 1);
  StyleCombo = combo("StyleCombo", "GeneralGroup", {}, -1);
  LanguageCombo = combo("LanguageCombo", "GeneralGroup", {"English"}, 0);
  OpenLibCombo = combo("OpenLibCombo", "Panel14", {}, -1);
  // ShowLibraryFolder fills LibTreeView with indented captions, one per folder from the root down
  // plus the current folder's subfolders. It fills FileListView with those subfolders, and
  // FillFileListBox fills FileListBox with the names of the folder's pictures. LibraryTreeFolder
  // and LibraryListFolder map an item index back to its folder path.
  LibTreeView = On(Make<TListBox>("LibTreeView"), "ExplorerGroup");
  FileListView = On(Make<TListBox>("FileListView"), "ExplorerGroup");
  FileListBox = On(Make<TListBox>("FileListBox"), "FolderGroup");
  NewLibEdit = On(Make<TEdit>("NewLibEdit"), "NewLibGroup");
  NewLibEdit->SetText("MyMergedLibrary");

  // ---- Status bar, timer, log, swatches ----
  StatusBar = On(Make<TStatusBar>("StatusBar", 7), "");
  SecTimer = On(Make<TTimer>("SecTimer"), "");
  SecTimer->Interval = 1000;
  // The log memo sits on TabLog, whose tab is hidden unless the log is on.
  LogBook = On(Make<TMemo>("LogBook"), "TabLog");
  // The swatches take their brush colour at creation: black for the background and grid, 0x00FF00
  // for the chroma key, and white for the source and library patches.
  BackShape = shape("BackShape", "QualSizeGroup", 0x000000);
  GridShape = shape("GridShape", "RandomGroup", 0x000000);
  GridShpe2 = shape("GridShpe2", "SmartGroup", 0x000000);
  ChromaKey = shape("ChromaKey", "Panel8", 0x00FF00);
  SrcPatch = shape("SrcPatch", "TabColour", 0xFFFFFF);
  LibPatch = shape("LibPatch", "TabColour", 0xFFFFFF);

  // ---- Picture views ----
  PreViewer = view("PreViewer", "TabPreproc");
  // Picture views. Each is parented to the sheet or group that shows it, and some start hidden
  // until their mode is used.
  PreViewer->SelectionEnabled = true;  // the crop selection
  Viewer32 = view("Viewer32", "TabResult");
  Viewer32->FitToWindow = false;
  EditPosImg = view("EditPosImg", "TabResult");
  EditPosImg->SetVisible(false);
  OldImage = view("OldImage", "EditPanel");
  NewImage = view("NewImage", "EditPanel");
  EditImage = view("EditImage", "EditPanel");
  ViewL32 = view("ViewL32", "LeftGroup");
  ViewR32 = view("ViewR32", "RightGroup");
  ViewB32 = view("ViewB32", "BotGroup");
  ImgSrc32 = view("ImgSrc32", "TabColour");
  ImgLib32 = view("ImgLib32", "TabColour");
  ImgGray32 = view("ImgGray32", "TabColour");
  ImgGray32->SetVisible(false);
  TextureImg = view("TextureImg", "TextureGroup");
  ImgSource32 = view("ImgSource32", "Panel7");
  SingleView = view("SingleView", "Panel7");
  LibPrev32 = view("LibPrev32", "OpenLibGroup");
  LibPreview = view("LibPreview", "OpenLibGroup");
  ShadeView = view("ShadeView", "AdvancedGroup");
  ShapeImg = view("ShapeImg", "PatternGroup");
  MaskImg32 = view("MaskImg32", "MasksGroup");
  // The two thumbnail views of the multiple masks panel use the same view type as the library
  // page's thumbnail lists.
  LeftView = thumbs("LeftView", "MultiPanel");
  RightView = thumbs("RightView", "MultiPanel");
  ChromaImg = view("ChromaImg", "TranspGroup");
  HueSat32 = view("HueSat32", "TranspGroup");
  SatLum32 = view("SatLum32", "TranspGroup");
  DensMask = view("DensMask", "DensMaskPanel");
  // LibImgFiles and LibBrowser share LibraryGroup, and only one of them is meant to be visible.
  // LibBrowser starts hidden, and ShowImageListView and ShowShellView swap the two.
  // UpdateImageCount fills LibImgFiles with thumbnails of the folder's pictures in the background,
  // and ShowShellView fills LibBrowser.
  LibImgFiles = thumbs("LibImgFiles", "LibraryGroup");
  LibBrowser = thumbs("LibBrowser", "LibraryGroup");
  LibBrowser->SetVisible(false);
  // The shape preview drawn by UpdateResizeLabel. While the view has no size yet, it draws a 150
  // by 150 picture instead.
  LibPic32 = view("LibPic32", "LibResizeGroup");
  // The progress bar of the library page. A thumbnail scan sets its maximum to the file count,
  // ShowSelectedImagesInfo sets it to the number of thumbnails, and both reset it to 0 and disable
  // it when done. LibBar, made next, starts hidden.
  LibCountBar = On(Make<TGauge>("LibCountBar"), "LibSelectPanel");
  LibBar = On(Make<TGauge>("LibBar"), "LibSelectPanel");
  LibBar->SetVisible(false);

  // ---- Labels (texts as created; the language tables and the label routines replace them) ----
  ZoomLbl = label("ZoomLbl", "Panel5", "20%");
  PaperLbl = label("PaperLbl", "Panel7", "");
  TileLbl = label("TileLbl", "Panel7", "");
  MosSizeLbl = label("MosSizeLbl", "Panel7", "Mosaic size");
  MosNumberLbl = label("MosNumberLbl", "Panel7", "");
  MinDivLbl = label("MinDivLbl", "SuperGroup", "");
  RenderLbl = label("RenderLbl", "SuperGroup", "");
  SuperInfo = label("SuperInfo", "Panel7", "");
  SuperInfo->SetVisible(false);
  Label7 = label("Label7", "Panel7", "");
  Label15 = label("Label15", "Panel7", "");
  // Its hint, shared with Label6, lists the pictures that could not be read;
  // NameUnreadablePictures sets it after each folder scan.
  AvailBmpLbl = label("AvailBmpLbl", "LibSelectPanel", "Available pictures");
  // ShowSelectedImagesInfo writes the smallest and largest picture sizes here as "width x height"
  // and enables both labels.
  LibMinLbl = label("LibMinLbl", "LibSelectPanel", "");
  LibMaxLbl = label("LibMaxLbl", "LibSelectPanel", "");
  LibMinLbl2 = label("LibMinLbl2", "OpenLibGroup", "--");
  LibMaxLbl2 = label("LibMaxLbl2", "OpenLibGroup", "--");
  DensLbl = label("DensLbl", "DensityGroup", "");
  HighLbl = label("HighLbl", "GeneralGroup", "");
  LangLbl = label("LangLbl", "GeneralGroup", "Language");
  RandLbl = label("RandLbl", "RandomGroup", "");
  RawDataLbl = label("RawDataLbl", "GeneralGroup", "");
  ResizeQLbl = label("ResizeQLbl", "QualityGroup", "Resize quality");
  SaveLbl = label("SaveLbl", "Panel4", "");
  ShadeLbl = label("ShadeLbl", "AdvancedGroup", "");
  SingleLbl = label("SingleLbl", "AdvancedGroup", "");
  SmartLbl = label("SmartLbl", "SmartGroup", "");
  SpecLbl1 = label("SpecLbl1", "AdvancedGroup", "");
  StoneLbl = label("StoneLbl", "GeneralGroup", "");
  StyleLbl = label("StyleLbl", "GeneralGroup", "Style");
  UpdateLbl = label("UpdateLbl", "GeneralGroup", "");
  // Numbered labels: captions and value texts of the groups.
  Label3 = label("Label3", "QualSizeGroup", "");
  Label4 = label("Label4", "QualSizeGroup", "");
  // ShowPictureCounts writes "thumbnails (files)" here. UpdateImageCount disables it, together
  // with AvailBmpLbl, when both counts are below one.
  Label6 = label("Label6", "LibSelectPanel", "");
  Label8 = label("Label8", "QualSizeGroup", "");
  Label10 = label("Label10", "MasksGroup", "");
  Label12 = label("Label12", "MasksGroup", "");
  Label13 = label("Label13", "MasksGroup", "");
  Label14 = label("Label14", "PatternGroup", "");
  Label16 = label("Label16", "PatternGroup", "");
  Label17 = label("Label17", "RandomGroup", "");
  Label18 = label("Label18", "RandomGroup", "");
  Label20 = label("Label20", "OpenLibGroup", "");
  Label22 = label("Label22", "OpenLibGroup", "");
  Label23 = label("Label23", "CircularsGroup", "");
  Label24 = label("Label24", "OpenLibGroup", "");
  Label25 = label("Label25", "OpenLibGroup", "");
  Label27 = label("Label27", "CircularsGroup", "");
  Label28 = label("Label28", "TabColour", "");
  Label29 = label("Label29", "TabColour", "");
  Label30 = label("Label30", "CircularsGroup", "");
  Label31 = label("Label31", "CircularsGroup", "");
  Label32 = label("Label32", "FinetuneGroup", "");
  Label33 = label("Label33", "EditPanel", "");
  Label34 = label("Label34", "FinetuneGroup", "");
  Label35 = label("Label35", "FinetuneGroup", "");
  Label36 = label("Label36", "FinetuneGroup", "");
  Label37 = label("Label37", "TranspGroup", "");
  Label40 = label("Label40", "TranspGroup", "");
  Label41 = label("Label41", "OpenLibGroup", "");
  Label43 = label("Label43", "OpenLibGroup", "");
  Label45 = label("Label45", "OpenLibGroup", "");
  Label47 = label("Label47", "OpenLibGroup", "");
  Label55 = label("Label55", "XMLGroup", "");
  Label56 = label("Label56", "XMLGroup", "");
  Label67 = label("Label67", "FineGroup", "");
  Label83 = label("Label83", "SmartGroup", "");
  Label84 = label("Label84", "SmartGroup", "");
  Label87 = label("Label87", "EditPanel", "");
  Label96 = label("Label96", "QualityGroup", "");
}
