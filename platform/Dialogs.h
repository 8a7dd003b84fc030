// Modal message and file dialogs through one replaceable handler: the program shows Qt dialogs,
// tests install a recorder that keeps every message and answers from a script.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct TFileDialogRequest {
  bool save = false;
  std::string title;
  std::string filter;       // "JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png" as pairs of text and pattern
  std::string initialDir;
  std::string fileName;     // proposed name
  std::string defaultExt;   // without the dot
  int filterIndex = 1;      // 1-based
  // Save dialogs whose chosen type decides the file's extension (the caller writes that file): the
  // name is offered, returned and asked about with the chosen type's extension.
  bool typeSetsExtension = false;
};

class TDialogHandler {
 public:
  virtual ~TDialogHandler() = default;
  // "\r" in text is a line break.
  virtual int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) = 0;
  // On OK fills fileName and filterIndex and answers true.
  virtual bool FileDialog(TFileDialogRequest& request) = 0;
  virtual bool SelectFolder(const std::string& title, std::string& folder) = 0;
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // The colour dialog, opened on colour (0xRRGGBB); on OK fills colour and answers true.
  virtual bool ColorDialog(uint32_t& colour) = 0;
};

// Until a handler is set (and after setting nullptr) a headless default answers like the
// recorder's defaults and writes each message to stderr, so nothing ever waits for a user.
void SetDialogHandler(std::shared_ptr<TDialogHandler> handler);
TDialogHandler& DialogHandler();

// The modal result a button gives (mbYes -> mrYes, mbOK -> mrOk, ...).
int ModalResultOf(TMsgDlgBtn button);

int MessageDlg(const std::string& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons);
inline int ShowMessageDlg(const std::string& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons) {
  return MessageDlg(text, type, buttons);
}
void ShowMessage(const std::string& text);
// With typeSetsExtension, the name comes back with the chosen type's extension, and a file of that
// name that exists is replaced only when the user says Yes to replacing it (No shows the dialog again).
bool PromptForFile(TFileDialogRequest& request);
// fileName with the extension of the filter's type at filterIndex (1-based); unchanged for a type
// without one extension ("*.*") and for an empty name.
std::string NameWithTypeExtension(const std::string& fileName, const std::string& filter, int filterIndex);
// True when no file of this name exists or the user answers Yes to replacing it.
bool ConfirmReplace(const std::string& fileName);
bool SelectDirectory(const std::string& title, std::string& folder);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
bool ColorDialog(uint32_t& colour);

// Counts the milliseconds of a piece of work: it stands still while a modal dialog of this layer waits
// for the user, so a run's time leaves out the answering. Ticks is its time source (GetTickCount;
// tests set their own).
class TWorkClock {
 public:
  TWorkClock();
  ~TWorkClock();
  TWorkClock(const TWorkClock&) = delete;
  TWorkClock& operator=(const TWorkClock&) = delete;

  std::function<uint64_t()> Ticks;
  void Start();
  void Stop();                // keeps the time at this moment until the next Start
  int64_t ElapsedMs() const;  // since Start, up to now or to Stop, without the dialogs' time
  bool Running() const { return running_; }
  void DialogOpened();        // from the dialogs: nested dialogs count once
  void DialogClosed();

 private:
  uint64_t Now() const;
  bool running_ = false;
  uint64_t start_ = 0, stop_ = 0, waited_ = 0, openedAt_ = 0;
  int openDialogs_ = 0;
};

// For tests: records every message; answers from queues (default: the first button, or false).
class TDialogRecorder : public TDialogHandler {
 public:
  struct Message { std::string text; TMsgDlgType type; std::vector<TMsgDlgBtn> buttons; };
  std::vector<Message> Messages;
  std::deque<int> Answers;                 // for MessageDlg
  std::deque<std::string> FileAnswers;     // for FileDialog/SelectFolder; "" means Cancel
  std::deque<int> FilterIndexAnswers;      // for FileDialog, used by answers that are not Cancel
  std::deque<std::string> InputAnswers;    // for InputQuery; "\x1b" means Cancel
  std::vector<TFileDialogRequest> FileRequests;  // each as asked, before the answer
  std::vector<std::string> FolderTitles;         // the title of each SelectFolder
  struct Input { std::string caption, prompt, value; };
  std::vector<Input> InputRequests;              // each InputQuery with the value it offered
  std::deque<int64_t> ColorAnswers;              // for ColorDialog: 0xRRGGBB, or -1 for Cancel
  std::vector<uint32_t> ColorRequests;           // the colour each ColorDialog opened on

  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override;
  bool FileDialog(TFileDialogRequest& request) override;
  bool SelectFolder(const std::string& title, std::string& folder) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool ColorDialog(uint32_t& colour) override;
  std::string LastText() const { return Messages.empty() ? std::string() : Messages.back().text; }
};
// Installs a fresh recorder and returns it.
std::shared_ptr<TDialogRecorder> InstallDialogRecorder();
