/*
 * Every modal prompt goes through one shared handler. The free functions take a counted reference
 * to the current handler, hold a TModalWait for the call so each registered work clock stops
 * counting, and then forward the request. Until SetDialogHandler installs another handler, a
 * headless one logs each request to stderr and answers with the first button or cancels.
 * TDialogRecorder logs each request and pops queued answers, falling back to the same defaults
 * when they run out. TWorkClock subtracts the time that dialogs stood open from its elapsed time.
 */
#include "platform/Dialogs.h"

#include <algorithm>
#include <cstdio>

#include "platform/SysUtils.h"

namespace {

// The first button is the default answer: {mbYes, mbNo} gives mrYes, and an empty list gives mrOk.
int DefaultAnswer(const std::vector<TMsgDlgBtn>& buttons) {
  return buttons.empty() ? mrOk : ModalResultOf(buttons.front());
}

const char* TypeName(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: break;
  }
  return "Message";
}

// Each run of line breaks becomes one space, and none is added at the start or after an existing
// space: "a\r\nb" gives "a b", and "\nx" gives "x".
std::string OneLine(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!r.empty() && r.back() != ' ') r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

// Before the program installs its Qt dialogs (and in programs without windows): never waits,
// answers as the recorder does by default, and leaves a trace on stderr.
class THeadlessDialogs : public TDialogHandler {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    std::fprintf(stderr, "[%s] %s\n", TypeName(type), OneLine(text).c_str());
    return DefaultAnswer(buttons);
  }
  bool FileDialog(TFileDialogRequest& request) override {
    std::fprintf(stderr, "[File dialog] %s: cancelled (no dialogs available)\n", request.title.c_str());
    return false;
  }
  bool SelectFolder(const std::string& title, std::string&) override {
    std::fprintf(stderr, "[Folder dialog] %s: cancelled (no dialogs available)\n", title.c_str());
    return false;
  }
  bool InputQuery(const std::string& caption, const std::string&, std::string&) override {
    std::fprintf(stderr, "[Input] %s: cancelled (no dialogs available)\n", caption.c_str());
    return false;
  }
  bool ColorDialog(uint32_t&) override {
    std::fprintf(stderr, "[Colour dialog] cancelled (no dialogs available)\n");
    return false;
  }
};

// The handler is a function-local static, so it exists on first use. It is never null, because
// SetDialogHandler substitutes a headless handler for null.
std::shared_ptr<TDialogHandler>& CurrentHandler() {
  static std::shared_ptr<TDialogHandler> handler = std::make_shared<THeadlessDialogs>();
  return handler;
}

// Each clock adds its pointer here on construction and removes it in its destructor. The list owns
// none of them.
std::vector<TWorkClock*>& WorkClocks() {
  static std::vector<TWorkClock*> clocks;
  return clocks;
}

// Held while a dialog waits for the user: the work clocks stand still.
class TModalWait {
 public:
  // Dialogs can nest, for example ConfirmReplace's question inside PromptForFile. Each clock
  // counts the openings, so only the outermost pair marks the start and end of the wait.
  TModalWait() {
    for (TWorkClock* clock : WorkClocks()) clock->DialogOpened();
  }
  ~TModalWait() {
    for (TWorkClock* clock : WorkClocks()) clock->DialogClosed();
  }
  TModalWait(const TModalWait&) = delete;
  TModalWait& operator=(const TModalWait&) = delete;
};

}  // namespace

int ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
  }
  return mrNone;
}

void SetDialogHandler(std::shared_ptr<TDialogHandler> handler) {
  // A null handler restores the headless default rather than leaving no handler.
  CurrentHandler() = handler ? std::move(handler) : std::make_shared<THeadlessDialogs>();
}

TDialogHandler& DialogHandler() { return *CurrentHandler(); }

int MessageDlg(const std::string& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons) {
  // Held for the call, so a handler that replaces itself stays alive until it returns.
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  return handler->MessageDlg(text, type, std::vector<TMsgDlgBtn>(buttons));
}

void ShowMessage(const std::string& text) {
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  handler->MessageDlg(text, TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK});
}

bool PromptForFile(TFileDialogRequest& request) {
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  // Open dialogs, and saves whose file type does not fix the extension, go straight to the
  // handler.
  if (!request.save || !request.typeSetsExtension) return handler->FileDialog(request);
  // The file written is the typed name with the chosen type's extension: that is the name offered,
  // and the one asked about before an existing file is replaced.
  request.fileName = NameWithTypeExtension(request.fileName, request.filter, request.filterIndex);
  // The dialog repeats until a name is confirmed or the user cancels. Declining the replace
  // question shows the dialog again, offering the adjusted name.
  for (;;) {
    if (!handler->FileDialog(request)) return false;
    request.fileName = NameWithTypeExtension(request.fileName, request.filter, request.filterIndex);
    if (ConfirmReplace(request.fileName)) return true;
  }
}

std::string NameWithTypeExtension(const std::string& fileName, const std::string& filter, int filterIndex) {
  if (fileName.empty() || filterIndex < 1) return fileName;
  // The pattern of the pair at filterIndex: "text|pattern|text|pattern".
  size_t start = 0;
  // Pattern k follows bar 2k-1. For "Text|*.txt|Bitmap|*.bmp;*.dib" and index 2, three bars are
  // passed, which leaves "*.bmp;*.dib"; the next step cuts that at ';' to "*.bmp".
  for (int bars = 0; bars < 2 * filterIndex - 1; ++bars) {
    start = filter.find('|', start);
    if (start == std::string::npos) return fileName;
    ++start;
  }
  std::string pattern = filter.substr(start, filter.find('|', start) - start);
  pattern = pattern.substr(0, pattern.find(';'));
  // Only a plain "*.ext" pattern sets the extension, while "*.*", "*" or a wildcard after the dot
  // leave the name alone. ChangeFileExt receives the extension with its dot, as in ".bmp".
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 || pattern.find_first_of("*?", 2) != std::string::npos)
    return fileName;
  return ChangeFileExt(fileName, pattern.substr(1));
}

bool ConfirmReplace(const std::string& fileName) {
  if (!FileExists(fileName)) return true;
  // The '\r' breaks the message in two; the headless handler prints it as a space.
  return MessageDlg(ExtractFileName(fileName) + " already exists.\rDo you want to replace it?", TMsgDlgType::mtWarning,
                    {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
}

bool SelectDirectory(const std::string& title, std::string& folder) {
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  return handler->SelectFolder(title, folder);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  return handler->InputQuery(caption, prompt, value);
}

// Answers are used in call order, one per message. When none are left, the first button's result
// is returned, the same answer the headless handler gives.
int TDialogRecorder::MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) {
  Messages.push_back(Message{text, type, buttons});
  if (Answers.empty()) return DefaultAnswer(buttons);
  const int answer = Answers.front();
  Answers.pop_front();
  return answer;
}

bool TDialogRecorder::FileDialog(TFileDialogRequest& request) {
  FileRequests.push_back(request);
  // FileAnswers serves file and folder dialogs alike, in call order, and an empty string means
  // cancel. The request is stored before it is changed, so FileRequests shows what was offered.
  if (FileAnswers.empty()) return false;
  const std::string answer = FileAnswers.front();
  FileAnswers.pop_front();
  if (answer.empty()) return false;
  request.fileName = answer;
  if (!FilterIndexAnswers.empty()) {  // else the proposed filter stays chosen
    request.filterIndex = FilterIndexAnswers.front();
    FilterIndexAnswers.pop_front();
  }
  return true;
}

bool TDialogRecorder::SelectFolder(const std::string& title, std::string& folder) {
  FolderTitles.push_back(title);
  if (FileAnswers.empty()) return false;
  const std::string answer = FileAnswers.front();
  FileAnswers.pop_front();
  if (answer.empty()) return false;
  folder = answer;
  return true;
}

bool TDialogRecorder::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  InputRequests.push_back(Input{caption, prompt, value});
  if (InputAnswers.empty()) return false;
  const std::string answer = InputAnswers.front();
  InputAnswers.pop_front();
  // A lone escape character stands for cancelling; any other string, the empty one included, is
  // accepted as the value.
  if (answer == "\x1b") return false;
  value = answer;
  return true;
}

bool ColorDialog(uint32_t& colour) {
  const std::shared_ptr<TDialogHandler> handler = CurrentHandler();
  TModalWait wait;
  return handler->ColorDialog(colour);
}

bool TDialogRecorder::ColorDialog(uint32_t& colour) {
  ColorRequests.push_back(colour);
  if (ColorAnswers.empty()) return false;
  const int64_t answer = ColorAnswers.front();
  ColorAnswers.pop_front();
  if (answer < 0) return false;
  // A negative answer cancels. Otherwise only the low 24 bits are kept, so any alpha byte is
  // dropped.
  colour = uint32_t(answer) & 0xFFFFFFu;
  return true;
}

std::shared_ptr<TDialogRecorder> InstallDialogRecorder() {
  auto recorder = std::make_shared<TDialogRecorder>();
  SetDialogHandler(recorder);
  return recorder;
}

// ---- Work clock ----

TWorkClock::TWorkClock() : Ticks(GetTickCount) { WorkClocks().push_back(this); }

TWorkClock::~TWorkClock() {
  std::vector<TWorkClock*>& clocks = WorkClocks();
  clocks.erase(std::remove(clocks.begin(), clocks.end(), this), clocks.end());
}

// Ticks can be replaced to drive the clock; when it is empty, the clock falls back to
// GetTickCount.
uint64_t TWorkClock::Now() const { return Ticks ? Ticks() : GetTickCount(); }

// Restarting discards earlier waits. openDialogs_ is kept, so a dialog that is already open still
// stops the count.
void TWorkClock::Start() {
  running_ = true;
  start_ = Now();
  waited_ = 0;
  // A clock started under an open dialog counts from the moment that dialog closes.
  openedAt_ = start_;
}

void TWorkClock::Stop() {
  if (!running_) return;
  stop_ = Now();
  // Time under a dialog that is still open at the stop counts as waiting, so it is not reported as
  // work.
  if (openDialogs_ > 0) waited_ += stop_ - openedAt_;
  running_ = false;
}

int64_t TWorkClock::ElapsedMs() const {
  const uint64_t end = running_ ? Now() : stop_;
  uint64_t waited = waited_;
  if (running_ && openDialogs_ > 0) waited += end - openedAt_;
  // The result is clamped at zero, so it can never be negative or wrapped. Example: started at
  // 1000, a dialog open from 1500 to 1800, read at 2000: 2000 - 1000 - 300 = 700 ms.
  return end >= start_ + waited ? int64_t(end - start_ - waited) : 0;
}

void TWorkClock::DialogOpened() {
  // Only the first of nested openings records the time.
  if (openDialogs_++ == 0) openedAt_ = Now();
}

void TWorkClock::DialogClosed() {
  if (openDialogs_ == 0) return;
  // An unmatched close is ignored. The wait is added only while the clock is running, because Stop
  // has already counted the time up to the stop.
  if (--openDialogs_ == 0 && running_) waited_ += Now() - openedAt_;
}
