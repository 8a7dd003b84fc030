/*
 * Holds the state that long runs share with the progress window: the run flag bgo, the sticky
 * RunCancelled flag and Form6, which is null where no window exists, so each progress helper
 * checks it first. TForm6 builds the progress and about panels once, hidden; ShowProgPanel or
 * ShowPanel shows one, sizes the window to it and marks it for centring. A run calls RunGoesOn
 * between steps, and Cancel, Escape while EscapeCancels is set, or a click on the about picture
 * each go through ExitForm6, which clears bgo so the loop ends at its next check.
 */
#include "foundation/PopUpForm.h"

#include "foundation/Artwork.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"

bool bgo = false;
bool RunCancelled = false;
TForm6* Form6 = nullptr;

namespace PopUpForm {

// Used between runs so that a new run starts with no flag set and no progress window.
void ResetState() {
  bgo = false;
  RunCancelled = false;
  Form6 = nullptr;
}

}  // namespace PopUpForm

void SetRunProgress(int32_t value) {
  if (Form6) Form6->ProgGauge->SetProgress(value);
}
void SetRunProgressMax(int32_t value) {
  if (Form6) Form6->ProgGauge->SetMaxValue(value);
}
void SetRunProgressText(const std::string& text) {
  if (Form6) Form6->ProgLbl->SetCaption(text);
}
// Messages are pumped before bgo is read: a Cancel click waiting in the queue runs ExitForm6
// there, so this same call already answers false.
bool RunGoesOn() {
  ProcessMessages();
  return bgo;
}

TForm6::TForm6(bool videoProgram, std::string productVersion)
    : TForm("Form6"), VideoProgram(videoProgram), ProductVersion(std::move(productVersion)) {
  SetCaption("Information");
  Width = 538;
  Height = videoProgram ? 340 : 313;

  ProgPanel = Make<TPanel>("ProgPanel");
  ProgPanel->ParentName = "";
  ProgGauge = Make<TGauge>("ProgGauge");
  ProgGauge->ParentName = "ProgPanel";
  ProgGauge->SetMinValue(0);
  ProgGauge->SetMaxValue(100);
  ProgGauge->SetProgress(0);
  ProgLbl = Make<TLabel>("ProgLbl");
  ProgLbl->ParentName = "ProgPanel";
  ProgLbl->SetCaption("Press \"Cancel\" to stop the process");
  FrameLbl = Make<TLabel>("FrameLbl");
  FrameLbl->ParentName = "ProgPanel";
  FrameLbl->SetCaption("Adding frames to the movie: 0 / 0");
  FrameLbl->SetVisible(videoProgram);
  CancelBtn = Make<TButton>("CancelBtn");
  CancelBtn->ParentName = "ProgPanel";
  CancelBtn->SetCaption("Cancel");
  CancelBtn->OnClick = [this](TObject* s) { ExitForm6(s); };

  AboutPanel = Make<TPanel>("AboutPanel");
  AboutPanel->ParentName = "";
  Image1 = Make<TImageView>("Image1");
  Image1->ParentName = "AboutPanel";
  // A click on the about picture goes the same way as Cancel, so it also stops a run that is going
  // on.
  Image1->OnMouseDown = [this](TObject* s, int32_t, int32_t, int32_t) { ExitForm6(s); };
  Image1->Picture = Artwork::AboutPicture(videoProgram);
  Label2 = Make<TLabel>("Label2");
  Label2->ParentName = "AboutPanel";
  Label2->SetCaption(videoProgram ? "Vantrell Video" : "Vantrell Zel");
  VersionLbl = Make<TLabel>("VersionLbl");
  VersionLbl->ParentName = "AboutPanel";
  Label4 = Make<TLabel>("Label4");
  Label4->ParentName = "AboutPanel";
  AboutOkBtn = Make<TButton>("AboutOkBtn");
  AboutOkBtn->ParentName = "AboutPanel";
  AboutOkBtn->SetCaption("OK");
  // Only hides: a run that is going on behind the about panel keeps going.
  AboutOkBtn->OnClick = [this](TObject*) { Hide(); };

  SetVisible(false);
  SetInitialFormSettings();
}

// Any other panel, null included, gives 0, so ShowPanel(nullptr) shows a window of no height with
// both panels hidden.
int32_t TForm6::PanelHeight(const TPanel* pnl) const {
  if (pnl == ProgPanel) return VideoProgram ? 116 : 89;
  if (pnl == AboutPanel) return 119;
  return 0;
}

void TForm6::SetInitialFormSettings() {
  ProgPanel->SetVisible(false);
  AboutPanel->SetVisible(false);
  Label4->SetCaption("Free software for making photo and video mosaics");
  VersionLbl->SetCaption("Version " + ProductVersion);
}

void TForm6::ShowProgPanel(const std::string& cpt1, const std::string& cpt2, int32_t mx, int32_t valu) {
  SetCaption(cpt1);
  ProgLbl->SetCaption(cpt2);
  // A new run counts its own frames; the last run's count would stand beside an empty gauge.
  FrameLbl->SetCaption("");
  AboutPanel->SetVisible(false);
  ProgPanel->SetVisible(true);
  ProgGauge->SetMaxValue(mx);
  ProgGauge->SetProgress(valu);
  Width = PanelWidth;
  Height = PanelHeight(ProgPanel);
  CentreOnMainWindow = true;
  Show();
  Changed();
  // Painted now: the run's first steps may be long before it pumps messages.
  if (!VideoProgram && OnRepaint) OnRepaint(this);
}

// Both panels are hidden first so that only pnl is visible afterwards, whichever was shown before.
void TForm6::ShowPanel(TPanel* pnl, const std::string& cpt) {
  SetCaption(cpt);
  ProgPanel->SetVisible(false);
  AboutPanel->SetVisible(false);
  Width = PanelWidth;
  Height = PanelHeight(pnl);
  if (pnl) pnl->SetVisible(true);
  CentreOnMainWindow = true;
  Show();
  Changed();
}

// The call does not read bgo, so the run still has to check RunGoesOn or bgo itself.
void TForm6::ShowProgress(uint16_t prog) {
  ProgLbl->SetCaption(Format("%s (%d", Interactive(58).c_str(), int(prog)) + "%)");
  ProcessMessages();
}

// The flags are cleared before messages are pumped, so anything handled during ProcessMessages
// already sees the run stopped; RunCancelled stays set until a caller clears it.
void TForm6::ExitForm6(TObject*) {
  bgo = false;
  RunCancelled = true;
  ProcessMessages();
  Hide();
}

void TForm6::FormKeyUp(int32_t key) {
  if (key != VirtualKeyEscape) return;
  if (EscapeCancels)
    ExitForm6(this);
  else
    Hide();  // the run goes on
}
