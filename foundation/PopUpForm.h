// The progress and information window: a gauge, a text line and a Cancel button for every long
// run, and the "About us" panel. Runs set `bgo`, drive ProgGauge and ProgLbl directly, pump messages
// and stop when `bgo` has been cleared; only this window clears it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Vcl.h"

// The run flag of every long loop.
extern bool bgo;
// Cancel (or closing the main window) stopped a run since the caller last cleared it. Runs set bgo
// again when they end, so a caller that starts several runs in a row reads this instead.
extern bool RunCancelled;

class TForm6 : public TForm {
 public:
  // videoProgram: the video program's panel is taller and carries FrameLbl.
  explicit TForm6(bool videoProgram = false, std::string productVersion = "16.0.2.1");

  TPanel* ProgPanel;
  TGauge* ProgGauge;
  TLabel* ProgLbl;
  TButton* CancelBtn;
  TLabel* FrameLbl;  // video program only
  TPanel* AboutPanel;
  TImageView* Image1;
  TLabel* Label2;
  TLabel* VersionLbl;
  TLabel* Label4;
  TButton* AboutOkBtn;  // closes the about panel

  static constexpr int32_t PanelWidth = 529;
  static constexpr int32_t VirtualKeyEscape = 27;
  const bool VideoProgram;
  const std::string ProductVersion;

  // Design heights of the panels (the window takes the height of the panel it shows).
  int32_t PanelHeight(const TPanel* pnl) const;
  // Set each time the window is to be centred on the main window; the Qt window centres itself
  // and clears it.
  bool CentreOnMainWindow = false;
  // Set by a run that Escape stops as Cancel does (the making of a library); otherwise Escape only
  // hides the window.
  bool EscapeCancels = false;

  void SetInitialFormSettings();
  void ShowProgPanel(const std::string& cpt1, const std::string& cpt2, int32_t mx, int32_t valu);
  void ShowPanel(TPanel* pnl, const std::string& cpt);
  void ShowProgress(uint16_t prog);
  void ExitForm6(TObject* Sender);
  void FormKeyUp(int32_t key);

  // Bound by the window: repaints it at once (ShowProgPanel asks for it before showing).
  TNotifyEvent OnRepaint;
};

extern TForm6* Form6;

namespace PopUpForm {
// No run, nothing cancelled, no progress window.
void ResetState();
}  // namespace PopUpForm

// A run's progress on Form6's gauge and label; nothing while there is no progress window (the
// engines also run without one, in tests and benchmarks).
void SetRunProgress(int32_t value);
void SetRunProgressMax(int32_t value);
void SetRunProgressText(const std::string& text);
// Between the steps of a long run: pumps pending messages (so the progress window paints and its
// Cancel is seen) and answers whether the run goes on.
bool RunGoesOn();
