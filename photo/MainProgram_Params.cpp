// The change handlers of the parameter controls: they keep the labels, the pattern preview, the size
// read-out, the super-mosaic split and the size warning up to date while the user moves the
// controls, and leave the mosaic work to the engines. Also the binding of these handlers.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/ControlForm.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

using Support::AddLogLine;

// ---- Geometry, pattern and size ----

void TForm1::ParamChange(TObject* Sender) {
  if (!FormReady || Loading) return;
  Functions::UpdateParamLabels();
  // During a run the geometry belongs to the engine.
  if (!SourceLoaded || ParamChangeBusy || runActive_) return;
  ParamChangeBusy = true;
  ScopeExit release([this] { ParamChangeBusy = false; });
  try {
    if (!SWSmart->IsOn())
      Functions::DrawPatternPreviewLayer();
    else if (CBRedraw->Checked() && !SmartGridGenerating)
      SmartGrid::BuildSmartGrid();
    if (Sender == TransBar3 && Functions::TexturePreviewLayer.Valid()) {
      Functions::TexturePreviewLayer->MasterAlpha = uint8_t(Round(255 - TransBar3->Position() * 2.55));
      ViewB32->Update();
    }
    if (SWSmart->IsOn() && PageControl1->ActivePage() == TabResult) PageControl1->SetActivePage(TabPreproc);
    if (Sender == ShadeSizeBar || Sender == ShadeDepthBar) Functions::UpdateShadePreview();
    Engine::SetMosaicGeometry();
    Functions::UpdateSourceColourMap();
    Functions::CalculateAndShowSize();
    SuperMosaic::CheckSuperMosaic();
    Functions::UpdateSizeWarning();
  } catch (const std::exception& e) {
    AddLogLine(std::string("ParamChange: ") + e.what());
  }
}

void TForm1::CircParamChange(TObject* Sender) {
  if (Loading) return;
  Functions::UpdateCircularLabels();
  Circulars::PreviewCircularPattern(Sender);
  SuperMosaic::CheckSuperMosaic();
  Functions::UpdateSizeWarning();
  PageControl1->SetActivePage(TabPreproc);
}

void TForm1::SelectPattern(TObject* Sender) {
  Functions::UpdatePatternPanel();
  // The bars of the chosen pattern need not move, so their labels are written here.
  Functions::UpdateCircularLabels();
  Circulars::CircCenterX = Circulars::CircCenterY = 0.5f;  // the circular layouts are centred again
  if (RBRectangular->Checked()) {
    Functions::DrawPatternPreviewLayer();
    // The circular layout left its own cell count, size and split in the read-outs.
    ParamChange(Sender);
  } else {
    Circulars::PreviewCircularPattern(Sender);
  }
  PageControl1->SetActivePage(TabPreproc);
}

void TForm1::ShapeBarChange() {
  Functions::DrawShapePreview();
  Functions::DrawPatternPreviewLayer();
}

void TForm1::ShapePatternReset() {
  ShiftBar->SetPosition(0);
  ShapeBar->SetPosition(100);  // square cells, no shift
}

void TForm1::PaperSizeComboChange() { Functions::UpdateAmountLimits(); }

void TForm1::MosaSizeChange() {
  SelfTileWidth = SelfTileHeight = MosBar->Position();
  SelfTileCols = SelfTileWidth > 0 ? SourceWidth / SelfTileWidth : 0;
  SelfTileRows = SelfTileHeight > 0 ? SourceHeight / SelfTileHeight : 0;
  MosSizeLbl->SetCaption(Format("%s: %d", Interface(100).c_str(), int(MosBar->Position())));
  MosNumberLbl->SetCaption(Format("%d x %d (=%d)", int(SelfTileCols), int(SelfTileRows), int(SelfTileCols * SelfTileRows)));
}

void TForm1::MethodComboChange() {
  if (MethodCombo->ItemIndex() == mmBlackAndWhite) {
    Functions::DrawGrayHistograms();  // the gray-level graphs replace the colour views
    return;
  }
  ImgLib32->SetVisible(true);
  ImgSrc32->SetVisible(true);
  Label29->SetFontColor(0x000000);
  ImgGray32->SetVisible(false);
  SrcPatch->SetVisible(false);
  LibPatch->SetVisible(false);
}

// ---- Adaptive grid ----

void TForm1::SmartBarChange() {
  if (Loading) return;
  if (PageControl1->ActivePage() == TabResult) PageControl1->SetActivePage(TabPreproc);
  if (!SWSmart->IsOn()) {
    AmountBar->SetMin(4);
    PaperSizeCombo->SetItemIndex(0);
    AmountBar->SetPosition(36);
  } else if (CBRedraw->Checked()) {
    SmartGrid::BuildSmartGrid();
  }
  Functions::UpdateParamLabels();
  SuperMosaic::CheckSuperMosaic();
}

void TForm1::ActivateSmartGrid() {
  if (Loading) return;
  const bool smart = SWSmart->IsOn();
  if (smart) {
    PaperSizeCombo->SetItemIndex(3);
    MultBar->SetPosition(50);
    SmartGrid::ResetSmartControls();
    MethodCombo->SetItemIndex(mmRandomTiles);
    if (MethodCombo->Count() > mmBlackAndWhite) {
      std::vector<std::string> items = MethodCombo->Items();
      items.erase(items.begin() + mmBlackAndWhite);
      MethodCombo->SetItems(std::move(items));
    }
  } else {
    AmountBar->SetMin(4);
    PaperSizeCombo->SetItemIndex(0);
    AmountBar->SetPosition(36);
    SourceWidth = SourceBitmap.Width();
    SourceHeight = SourceBitmap.Height();
    // Back once: the list never carries the gray method twice.
    if (MethodCombo->Count() == mmBlackAndWhite) MethodCombo->AddItem(Interface(99));
    Functions::ApplySourceCrop();
  }
  Functions::UpdateParamLabels();
  for (TControl* c : std::initializer_list<TControl*>{MaskBtn, SpecialBtn, PatternBtn, MultBar}) c->SetEnabled(!smart);
  Label51->SetEnabled(MultBar->Enabled());
  CBResizeMask->SetChecked(false);
  CBRotMask->SetChecked(false);
}

void TForm1::GenerateSmartGrid() {
  if (Loading || SmartGridGenerating) return;
  SmartGridGenerating = true;
  ScopeExit release([this] { SmartGridGenerating = false; });
  try {
    SWSmart->SetOn(true);
    ShapeBar->SetPosition(100);
    // Whole cells over the working source. The size comes from the working source itself (a crop
    // leaves SourceWidth in preview pixels), and a source smaller than one cell is left as it is.
    Engine::SetMosaicGeometry();
    const int32_t cols = CellWidth > 0 ? SourceWidth / CellWidth : 0;
    const int32_t rows = CellHeight > 0 ? SourceHeight / CellHeight : 0;
    if (cols >= 1 && rows >= 1) Support::StretchBitmap32(WorkBitmap, cols * CellWidth, rows * CellHeight);
    SourceWidth = WorkBitmap.Width();
    SourceHeight = WorkBitmap.Height();
    if (CBMask->Checked() || CBOverlay->Checked()) MultBar->SetPosition(50);
    if ((int64_t(1) << (NestBar->Position() + 1)) > AmountBar->Position())
      SmartGrid::ShowNotEnoughTiles();
    else
      SmartGrid::BuildSmartGrid();
    SuperMosaic::CheckSuperMosaic();
  } catch (const std::exception& e) {
    AddLogLine(std::string("GenerateSmartGrid: ") + e.what());
  }
}

void TForm1::SWSmartChangeState(TObject* Sender) {
  if (Sender == SWSmartMask) SWSmart->SetOn(SWSmartMask->IsOn());
  const bool off = !SWSmart->IsOn();
  // Generating the grid fitted the working source to whole cells: leaving adaptive mode gives the
  // source (or its crop) back as it was.
  if (off && Sender == SWSmart && SourceLoaded && !Loading) {
    Functions::ApplySourceCrop();
    // The grid's figures and its pattern give way to those of the plain grid.
    if (RBRectangular->Checked()) ParamChange(Sender);
  }
  // The amount and cell size read as ranges in adaptive mode, as single figures outside it.
  if (FormReady && !Loading) Functions::UpdateParamLabels();
  PatternBtn->SetEnabled(off);
  MaskBtn->SetEnabled(off);
  EditBtn->SetEnabled(off);
}

// ---- Special modes ----

void TForm1::SWVantrellSingleDoubleState() {
  if (Loading) return;  // a project or layout file sets the switches: no questions then
  if (SWSingleCell->IsOn() && SWVantrell->IsOn())
    MessageDlg(Interactive(183) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  if (SWSingleCell->IsOn() && !FileExists(Functions::SinglePictureFile)) {
    const int answer = MessageDlg(Interactive(184) + "   \r" + Interactive(185) + "   ", TMsgDlgType::mtWarning,
                                  {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    if (answer == mrYes) SelectSinglePicture(Singlepict1);
  }
  EditBtn->SetEnabled(!SWSingleCell->IsOn() && !SWVantrell->IsOn());
}

// ---- Colour tuning and the pre-process page ----

void TForm1::ShowColorizeBlend(TObject* Sender) {
  Functions::UpdateParamLabels();
  if (!SourceLoaded) return;
  if (Sender == ZoomBar3) {
    for (TImageView* view : {ViewL32, ViewR32, ViewB32}) view->SetZoom(ZoomBar3->Position());
    return;
  }
  Functions::UpdateBlendPreviews();
}

// ---- Super mosaic and XML panels ----

void TForm1::ApplyFinetune(TObject* Sender) {
  if (Sender == FineCancelBtn) {
    if (Form3) Form3->Hide();
    FinetuneApplied = false;
    ShowFinetuneCancelCaption();
    return;
  }
  if (Sender != FineApplyBtn) return;
  int64_t minimum = 0;
  if (!TryStrToInt(MinDivLbl->Caption(), minimum)) {
    FinetuneApplied = false;
    ShowFinetuneCancelCaption();
    return;
  }
  if (minimum > int64_t(FineH->Value()) * FineV->Value()) {
    MessageDlg(Interactive(36) + "   \r" + Interactive(37) + " " + IntToStr(minimum) + " " + Interactive(38) + "   ",
               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  SuperMosaic::SuperPartsH = FineH->Value();
  SuperMosaic::SuperPartsV = FineV->Value();
  FinetuneApplied = true;
  ShowFinetuneCancelCaption();
  SuperMosaic::ShowSuperParts();
}

void TForm1::ShowFinetuneCancelCaption() { FineCancelBtn->SetCaption(Interactive(FinetuneApplied ? 3 : 2)); }

void TForm1::XMLActions(TObject* Sender) {
  if (!FormReady) return;
  // The tools read the finished mosaic and the series starts runs of its own: never while a run works.
  if (!runActive_) {
    if (Sender == ReadXMLBtn && Engine::ReadMosaicDetails()) {
      ParamChange(ReadXMLBtn);
      ShowColorizeBlend(ReadXMLBtn);
    }
    if (Sender == RandomizeBtn) Engine::RandomizeRepeatedTile();
    if (Sender == SensBtn)
      Engine::RunBlendColorizeSensitivity([this] { return StartMosaicCreation() && !RunCancelled; });
    if (Sender == RandTopBtn) Engine::RandomizeTopTiles();
  }
  if (Sender == CBFreqBox) SaveFreqXML = CBFreqBox->Checked();
  if (Sender == CBFreqCSV) SaveFreqCSV = CBFreqCSV->Checked();
  if (Sender == UseXMLBox) UseXMLData = UseXMLBox->Checked();
  if (Sender == CBShowFreq) ShowMostUsed = CBShowFreq->Checked();

  try {
    const std::string fileName = FileIO::SettingsFileName();
    ForceDirectories(ExtractFileDir(fileName));
    TIniFile ini(fileName);
    ini.BeginUpdate();
    ini.WriteInteger("XML", "RepeatThreshold", ThresholdEdit->Value());
    ini.WriteBool("XML", "PlotExtremes", CBShowFreq->Checked());
    ini.WriteBool("XML", "SaveBlendBitmap", CBSaveSuperBlend->Checked());
    ini.WriteBool("XML", "QuickEdit", CBQuickEdit->Checked());
    ini.WriteBool("XML", "FrequencyXML", CBFreqBox->Checked());
    ini.WriteBool("XML", "FrequencyCSV", CBFreqCSV->Checked());
    ini.WriteBool("XML", "CBStopAfterXML", CBStopAfterXML->Checked());
    if (!ini.EndUpdate()) AddLogLine("Cannot write " + fileName);
  } catch (const std::exception& e) {
    AddLogLine(std::string("XMLActions: ") + e.what());
  }
}

// ---- Binding ----

void TForm1::WireRunHandlers() {
  StartBtn->OnClick = [this](TObject*) { StartMosaicCreation(); };

  const TNotifyEvent paramChange = [this](TObject* s) { ParamChange(s); };
  for (TScrollBar* bar : {TransBar3, PenWidthBar, AmountBar, CellsizeBar, DistBar, QBar, MultBar, FlipBar, AngBar1,
                          AngBar2, AngBar3, DensityBar, RandomBar, ShadeSizeBar, ShadeDepthBar, SuperSizeBar})
    bar->OnChange = paramChange;
  RBAnsi->OnClick = RBMetric->OnClick = paramChange;
  // Random placement adds cells, so the size and the super-mosaic split follow it.
  CBRandom->OnClick = paramChange;
  DPISpin->OnChange = paramChange;
  // Stone mosaic data counts the cells in millimetres and allows more of them: the cell-size label
  // and the amount limit follow the switch.
  SWSaveStone->OnClick = [this](TObject* s) {
    if (!FormReady || Loading) return;
    Functions::UpdateAmountLimits();
    ParamChange(s);
  };
  // The pattern panel switches CellsizeBar between the two handlers. They outlive this window, and
  // Form1 may be a plain parameter store in tools and tests: they act only on a photo main window.
  Functions::ParamChangeEvent = [](TObject* s) {
    if (auto* f = dynamic_cast<TForm1*>(Form1)) f->ParamChange(s);
  };
  Functions::CircParamChangeEvent = [](TObject* s) {
    if (auto* f = dynamic_cast<TForm1*>(Form1)) f->CircParamChange(s);
  };
  Functions::InitCircularBarsHook = Circulars::InitCircularBars;

  for (TScrollBar* bar : {CircAmountBar, CircBalanceBar, CircAngleBar, CircDensityBar})
    bar->OnChange = [this](TObject* s) { CircParamChange(s); };
  for (TScrollBar* bar : {NestBar, NestBar2, FuzzyBar, AccuBar}) bar->OnChange = [this](TObject*) { SmartBarChange(); };
  AdaptiveBtn->OnClick = [this](TObject*) { GenerateSmartGrid(); };
  CBRedraw->OnClick = [this](TObject*) { GenerateSmartGrid(); };
  SWSmart->OnClick = SWSmartMask->OnClick = [this](TObject* s) { SWSmartChangeState(s); };
  SWVantrell->OnClick = SWSingleCell->OnClick = [this](TObject*) { SWVantrellSingleDoubleState(); };
  MethodCombo->OnChange = [this](TObject*) { MethodComboChange(); };
  MosBar->OnChange = [this](TObject*) { MosaSizeChange(); };
  for (TRadioButton* rb : {RBRectangular, RBSpiral, RBCircle, RBHexagons, RBDiamonds})
    rb->OnClick = [this](TObject* s) { SelectPattern(s); };
  ShapeBar->OnChange = ShiftBar->OnChange = [this](TObject*) { ShapeBarChange(); };
  ShapeImg->OnDblClick = [this](TObject*) { ShapePatternReset(); };

  const TNotifyEvent colorizeBlend = [this](TObject* s) { ShowColorizeBlend(s); };
  for (TScrollBar* bar : {ColBar, PreBlurBar, BlendBar, BlurBar, ZoomBar3}) bar->OnChange = colorizeBlend;
  for (TCheckBox* box : {CBBlend, CBColorize, CBUseLum}) box->OnClick = colorizeBlend;
  PaperSizeCombo->OnChange = [this](TObject*) { PaperSizeComboChange(); };
  FineApplyBtn->OnClick = FineCancelBtn->OnClick = [this](TObject* s) { ApplyFinetune(s); };

  const TNotifyEvent xmlActions = [this](TObject* s) { XMLActions(s); };
  for (TButton* button : {ReadXMLBtn, RandomizeBtn, RandTopBtn, SensBtn}) button->OnClick = xmlActions;
  for (TCheckBox* box : {UseXMLBox, CBFreqBox, CBFreqCSV, CBShowFreq, CBSaveSuperBlend, CBQuickEdit})
    box->OnClick = xmlActions;

  // Closing the window stops a running mosaic first, then asks whatever else closing asks.
  OnCloseQuery = [this, closeQuery = OnCloseQuery](TObject* s, bool& canClose) {
    StopRunningRun();
    if (closeQuery) closeQuery(s, canClose);
  };
}
