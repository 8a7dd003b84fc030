/*
 * The web update window reads the server address and download cap from the settings and checks the
 * product's update page through mxUpdate. On request it downloads the file and can install it.
 * mxUpdate's callbacks drive the labels: AfterGetInfo shows the page's values, UpdateAvailable
 * enables Download, and BeforeDownload, Download and AfterDownload report progress and the finish.
 * CloseBtn switches between closing the window and cancelling a download, and its OnClick is
 * replaced at each switch. downloading_ allows one download at a time, and cancelled_ tells a
 * cancel apart from a failure.
 */
#include "foundation/UpdateForm.h"

#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

TForm5* Form5 = nullptr;
bool UpdateChecked = false;

namespace UpdateForm {

// Taken from the check box when a download starts and cleared by a cancel. AfterDownload reads it
// together with the box's current state to choose the buttons that follow.
bool InstallAfterDownload = false;

void ResetState() {
  Form5 = nullptr;
  UpdateChecked = false;
  InstallAfterDownload = false;
}

const char* const UpdateServerKey = "UpdateServer";

std::string ReadUpdateServer(const std::string& settingsFile) {
  // A missing settings file or key gives an empty address. FormCreate turns that into an empty
  // URL, which ShowWebUpdate reports as no update server.
  if (!FileExists(settingsFile)) return {};
  return Trim(TIniFile(settingsFile).ReadString("Settings", UpdateServerKey, ""));
}

const char* const MaxDownloadKey = "UpdateMaxDownloadMB";

int32_t ReadMaxDownloadMB(const std::string& settingsFile) {
  if (!FileExists(settingsFile)) return mxWebUpdate::DefaultMaxDownloadMB;
  const int32_t mb = TIniFile(settingsFile).ReadInteger("Settings", MaxDownloadKey, mxWebUpdate::DefaultMaxDownloadMB);
  // A stored value of 0 or below is replaced by the default.
  return mb > 0 ? mb : mxWebUpdate::DefaultMaxDownloadMB;
}

}  // namespace UpdateForm

namespace UpdateForm {

void ShowUpdateWindow(TObject* Sender) {
  Functions::ShowHelperForms("hide");
  // The helper windows come back on every way out, including the early return when there is no
  // window or a transfer is still running.
  ScopeExit showAgain([] { Functions::ShowHelperForms("show"); });
  if (Form5 == nullptr || Form5->mxUpdate.Transferring()) return;
  Form5->PrepareToShow(Sender);
  Form5->Show();
  Form5->ShowWebUpdate();
}

}  // namespace UpdateForm

using UpdateForm::InstallAfterDownload;

TForm5::TForm5(bool videoProgram)
    : TForm("Form5"),
      InformationPage(videoProgram ? "/Updates/VantrellUpdateVideo64.htm" : "/Updates/VantrellUpdate64.htm") {
  SetCaption(videoProgram ? "Vantrell Video - Web-Update" : "Vantrell Zel - Web-Update");
  Width = DesignClientWidth;
  Height = DesignClientHeight;
  UpdatePanel = Make<TPanel>("UpdatePanel");
  auto label = [this](const char* name, const char* caption) {
    TLabel* l = Make<TLabel>(name);
    l->ParentName = "UpdatePanel";
    l->SetCaption(caption);
    return l;
  };
  ProdLbl = label("ProdLbl", "Product name:");
  W1Lbl = label("W1Lbl", "");
  FileLbl = label("FileLbl", "Download filename:");
  W2Lbl = label("W2Lbl", "");
  OldLbl = label("OldLbl", "Your version:");
  W3Lbl = label("W3Lbl", "");
  NewLbl = label("NewLbl", "Version on the web:");
  W4Lbl = label("W4Lbl", "");
  ChangeLbl = label("ChangeLbl", "Major changes:");
  W5Lbl = label("W5Lbl", "");
  StatLbl = label("StatLbl", "");
  DownLbl = label("DownLbl", "");
  ProgBar = Make<TGauge>("ProgBar");
  ProgBar->ParentName = "UpdatePanel";
  CBAutoInstall = Make<TCheckBox>("CBAutoInstall", "Close application and install after download completion", false);
  CBAutoInstall->ParentName = "UpdatePanel";
  DownBtn = Make<TButton>("DownBtn");
  DownBtn->SetCaption("Download");
  DownBtn->SetEnabled(false);
  DownBtn->ParentName = "UpdatePanel";
  CloseBtn = Make<TButton>("CloseBtn");
  CloseBtn->SetCaption("Close");
  CloseBtn->ParentName = "UpdatePanel";

  mxUpdate.ProductInfo.Version = videoProgram ? "2.0.2.7" : "16.0.2.1";
  // The photo program also asks for the page content. SetAutoInstall later replaces these options
  // with sets that lack uoGetContent.
  mxUpdate.Options = videoProgram ? TmxUpdateOptions(uoOverwrite) : TmxUpdateOptions(uoOverwrite | uoGetContent);
  mxUpdate.OnAfterGetInfo = [this] { AfterGetInfo(); };
  mxUpdate.OnUpdateAvailable = [this](const std::string& a, const std::string& l, bool& goOn) { UpdateAvailable(a, l, goOn); };
  mxUpdate.OnBeforeDownload = [this](const std::string& f) { BeforeDownload(f); };
  mxUpdate.OnAfterDownload = [this](const std::string& f) { AfterDownload(f); };
  mxUpdate.ConfirmRun = [](const std::string& file) {
    return MessageDlg("Start the downloaded update now?   \r" + file + "   ", TMsgDlgType::mtConfirmation,
                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
  };
  mxUpdate.OnNotVerified = [](const std::string& file) {
    MessageDlg("The update was saved as " + file +
                   "   \rIt was not started: the update page gives no SHA-256 digest that matches it.   ",
               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  };
  CBAutoInstall->OnClick = [this](TObject* s) { SetAutoInstall(s); };
  DownBtn->OnClick = [this](TObject* s) { StartDownload(s); };
  CloseBtn->OnClick = [this](TObject* s) { ExitForm5(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
}

void TForm5::FormCreate(const std::string& serverAddress) {
  std::string server = Trim(serverAddress);
  while (!server.empty() && server.back() == '/') server.pop_back();
  mxUpdate.ProductInfo.SetURL(server.empty() ? std::string() : server + InformationPage);
  for (TLabel* l : {W1Lbl, W2Lbl, W4Lbl, W5Lbl, StatLbl}) l->SetCaption("");
  W3Lbl->SetCaption(mxUpdate.ProductInfo.Version);
}

void TForm5::PrepareToShow(TObject* Sender) {
  // Only the main window's update button resets the panel, size and caption; any other sender
  // keeps the window as it was last shown.
  if (Form1 == nullptr || Sender != Form1->UpdateBtn) return;
  UpdatePanel->SetVisible(true);
  Width = DesignClientWidth;
  Height = DesignClientHeight;
  SetCaption(Interactive(152));
}

void TForm5::ShowWebUpdate() {
  ProgBar->SetProgress(0);
  StatLbl->SetCaption("");
  DownLbl->SetCaption(Interactive(162));
  CloseBtn->SetCaption(Interactive(3));
  // CloseBtn may still point at CancelDownload from an earlier download, so it is wired back to
  // closing here.
  CloseBtn->OnClick = [this](TObject* s) { ExitForm5(s); };
  ProcessMessages();
  // The progress handler is attached only once UpdateAvailable runs, so a plain check reports no
  // download progress.
  mxUpdate.OnDownload = nullptr;
  if (mxUpdate.ProductInfo.URL().empty()) {
    StatLbl->SetCaption("No update server is set.");
    DownLbl->SetCaption("");
    return;
  }
  // Only a failed check that carries error text is shown here; otherwise the callbacks fill the
  // labels.
  if (!mxUpdate.CheckForAnUpdate() && !mxUpdate.LastError().empty()) ShowFailure();
}

void TForm5::ShowFailure() {
  // Never "up to date" when the server could not say so.
  StatLbl->SetCaption(mxUpdate.LastError());
  DownLbl->SetCaption("");
  Support::AddLogLine("Web update: " + mxUpdate.LastError());
}

void TForm5::AfterGetInfo() {
  UpdateChecked = true;
  ProgBar->SetProgress(0);
  StatLbl->SetCaption(Interactive(158));
  DownLbl->SetCaption(Interactive(159));
  const TmxPageValues& v = mxUpdate.Values();
  W1Lbl->SetCaption(v.ProductName);
  W2Lbl->SetCaption(v.ClientFileName);
  W3Lbl->SetCaption(mxUpdate.ProductInfo.Version);
  W4Lbl->SetCaption(v.WebVersion);
  W5Lbl->SetCaption(v.Changes);
}

void TForm5::UpdateAvailable(const std::string&, const std::string&, bool&) {
  UpdateChecked = true;
  StatLbl->SetCaption(Interactive(163));
  DownLbl->SetCaption(Interactive(164));
  mxUpdate.OnDownload = [this](int32_t total, int32_t downloaded) { Download(total, downloaded); };
  // The download reads the page again and comes here: the button stays off while it runs.
  DownBtn->SetEnabled(!downloading_);
}

void TForm5::SetAutoInstall(TObject*) {
  // A checked box adds run and terminate to overwrite; unchecking goes back to overwrite alone.
  mxUpdate.Options = CBAutoInstall->Checked() ? TmxUpdateOptions(uoRunUpdate | uoTerminate | uoOverwrite)
                                              : TmxUpdateOptions(uoOverwrite);
}

void TForm5::StartDownload(TObject*) {
  if (downloading_ || mxUpdate.Transferring()) return;  // one download at a time
  downloading_ = true;
  // downloading_ is cleared on every way out, so a download that fails or is cancelled allows
  // another one.
  ScopeExit done([this] { downloading_ = false; });
  DownBtn->SetEnabled(false);
  InstallAfterDownload = CBAutoInstall->Checked();
  mxUpdate.TargetFolder = DeskPath;
  // Only the base name of the page's file name, inside the download folder.
  const std::string name = mxWebUpdate::SafeFileName(mxUpdate.Values().ClientFileName);
  // An old file of the same name in DeskPath is removed first, so the download does not meet a
  // stale copy.
  if (!name.empty() && FileExists(DeskPath + "/" + name)) DeleteFile(DeskPath + "/" + name);
  CloseBtn->SetCaption(Interactive(2));
  CloseBtn->OnClick = [this](TObject* s) { CancelDownload(s); };
  cancelled_ = false;
  // After success or a user cancel, AfterDownload or CancelDownload has already set the buttons;
  // only a failure restores them here.
  if (mxUpdate.DownloadTheUpdate() || cancelled_) return;
  ShowFailure();
  CloseBtn->SetCaption(Interactive(3));
  CloseBtn->OnClick = [this](TObject* s) { ExitForm5(s); };
  ProgBar->SetProgress(0);
  DownBtn->SetEnabled(true);
}

void TForm5::BeforeDownload(const std::string& fileName) {
  StatLbl->SetCaption("");
  DownLbl->SetCaption(Format("%s: %s", Interactive(160).c_str(), ExtractFileName(fileName).c_str()));
}

void TForm5::Download(int32_t total, int32_t downloaded) {
  // When the total is unknown (negative), the bar's maximum follows the bytes received so far.
  ProgBar->SetMaxValue(total >= 0 ? total : downloaded);
  ProgBar->SetProgress(downloaded);
}

void TForm5::AfterDownload(const std::string&) {
  // A zero bar means nothing arrived or CancelDownload reset it, so no finish is shown.
  if (ProgBar->Progress() == 0) return;
  StatLbl->SetCaption("");
  DownLbl->SetCaption(Interactive(155));
  DownBtn->SetEnabled(true);
  if (InstallAfterDownload && CBAutoInstall->Checked()) {
    DownBtn->SetCaption(Interactive(156));
  } else {
    CloseBtn->SetCaption(Interactive(3));
    CloseBtn->OnClick = [this](TObject* s) { ExitForm5(s); };
    DownBtn->SetCaption(Interactive(157));
    DownBtn->OnClick = [this](TObject* s) { InstallUpdate(s); };
  }
}

void TForm5::CancelDownload(TObject*) {
  cancelled_ = true;
  InstallAfterDownload = false;
  StatLbl->SetCaption("");
  CloseBtn->SetCaption(Interactive(3));
  CloseBtn->OnClick = [this](TObject* s) { ExitForm5(s); };
  DownLbl->SetCaption(Interactive(161));
  DownBtn->SetEnabled(true);
  ProgBar->SetProgress(0);
  mxUpdate.Abort();
}

void TForm5::InstallUpdate(TObject*) {
  // Installing goes through the main window's close query, as if the user were closing it; with no
  // handler set, nothing happens.
  if (Form1 == nullptr || !Form1->OnCloseQuery) return;
  bool canClose = true;
  Form1->OnCloseQuery(Form1, canClose);
}

void TForm5::ExitForm5(TObject*) {
  // A check still waiting for the server ends, so that the next opening can check again.
  mxUpdate.Abort();
  Hide();
}

void TForm5::FormCloseQuery(TObject* Sender, bool& CanClose) {
  CanClose = true;
  ExitForm5(Sender);
}
