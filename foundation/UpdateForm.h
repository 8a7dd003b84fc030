// The web-update window Form5: tells whether a newer version is published and downloads it.
#pragma once
#include <string>

#include "foundation/mxWebUpdate.h"
#include "platform/Vcl.h"

// A check has run (set by the window's handlers; read by the program start's update check).
extern bool UpdateChecked;

namespace UpdateForm {
// No check run, no window (the pointer only).
void ResetState();
// CBAutoInstall as it was when the download started.
extern bool InstallAfterDownload;
// The settings key of the update server's address (scheme and host), empty by default.
extern const char* const UpdateServerKey;
// The update server's address from the settings file; "" when none is set.
std::string ReadUpdateServer(const std::string& settingsFile);
// The settings key of the largest download in MB, and its value (the default when absent or not above 0).
extern const char* const MaxDownloadKey;
int32_t ReadMaxDownloadMB(const std::string& settingsFile);
}  // namespace UpdateForm

class TForm5 : public TForm {
 public:
  // videoProgram: the video program's information page and installed version.
  explicit TForm5(bool videoProgram = false);

  static constexpr int32_t DesignClientWidth = 537, DesignClientHeight = 361;

  TPanel* UpdatePanel;
  TLabel *ProdLbl, *W1Lbl, *FileLbl, *W2Lbl, *OldLbl, *W3Lbl, *NewLbl, *W4Lbl, *ChangeLbl, *W5Lbl;
  TLabel *StatLbl, *DownLbl;
  TGauge* ProgBar;
  TButton *DownBtn, *CloseBtn;
  TCheckBox* CBAutoInstall;
  TmxWebUpdate mxUpdate;
  const std::string InformationPage;

  // serverAddress: the update server (scheme and host); "" leaves the window without one.
  void FormCreate(const std::string& serverAddress);
  void PrepareToShow(TObject* Sender);
  void ShowWebUpdate();
  void AfterGetInfo();
  void UpdateAvailable(const std::string& actual, const std::string& latest, bool& goOn);
  void SetAutoInstall(TObject* Sender);
  void StartDownload(TObject* Sender);
  void BeforeDownload(const std::string& fileName);
  void Download(int32_t total, int32_t downloaded);
  void AfterDownload(const std::string& fileName);
  void CancelDownload(TObject* Sender);
  void InstallUpdate(TObject* Sender);
  void ExitForm5(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

 private:
  void ShowFailure();
  bool cancelled_ = false;
  bool downloading_ = false;
};

extern TForm5* Form5;

namespace UpdateForm {
// The "Web update" menu command of either program: the other tool windows step aside while Form5
// looks for an update, and come back after.
void ShowUpdateWindow(TObject* Sender);
}  // namespace UpdateForm
