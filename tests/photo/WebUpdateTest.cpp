// The web update: version comparison, the information page's tags, the address writer, and whole
// checks and downloads against an HTTP server of the test's own on the loopback address: redirections
// and their limit, an unreachable server, digests that decide whether a file runs, file names that
// try to leave the download folder, a cut transfer, a check stopped by closing the window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/Texts.h"
#include "foundation/UpdateForm.h"
#include "foundation/mxWebUpdate.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Http.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Versions ----

struct VersionCase { const char* name; const char* web; bool newer; };
class NewerVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NewerVersion, AgainstTheInstalledVersion) {
  EXPECT_EQ(mxWebUpdate::IsNewerVersion("16.0.2.1", GetParam().web, TmxVersionFormat::vfStandard), GetParam().newer);
}

// The rows cover these cases. A shorter version string such as "16" or "16.0.2" is not newer. A
// further part ("16.0.2.1.1") makes it newer. A part that is not a number reads as zero, so
// "16.x.1" is taken as 16.0.1, which is older.
INSTANTIATE_TEST_SUITE_P(Cases, NewerVersion,
                         ::testing::Values(VersionCase{"NextBuild", "16.0.3.0", true},
                                           VersionCase{"NextMajor", "17", true},
                                           VersionCase{"Same", "16.0.2.1", false},
                                           VersionCase{"Older", "16.0.1.9", false},
                                           VersionCase{"ShorterMajorOnly", "16", false},
                                           VersionCase{"ShorterThreeParts", "16.0.2", false},
                                           VersionCase{"LongerWithAFurtherPart", "16.0.2.1.1", true},
                                           VersionCase{"NotANumberCountsZero", "16.x.1", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NewerVersionFormats, StringAndNumberCompareAsTheySay) {
  // In the number format the text is read as one number: 1.9 is greater than 1.10, so 1.10 is not
  // newer, and "two" never counts as newer. The string format compares text order.
  EXPECT_TRUE(mxWebUpdate::IsNewerVersion("1.9", "1.10", TmxVersionFormat::vfNumber) == false);  // 1.9 > 1.10
  EXPECT_TRUE(mxWebUpdate::IsNewerVersion("1.9", "2.5", TmxVersionFormat::vfNumber));
  EXPECT_FALSE(mxWebUpdate::IsNewerVersion("1.9", "two", TmxVersionFormat::vfNumber));
  EXPECT_TRUE(mxWebUpdate::IsNewerVersion("a", "b", TmxVersionFormat::vfString));
  EXPECT_FALSE(mxWebUpdate::IsNewerVersion("b", "a", TmxVersionFormat::vfString));
}

// ---- The page's tags ----

TEST(InfoPage, ReadsTheTagsByTheirRules) {
  // The tag name needs capital "META NAME" and exact case, while "content" may be small. When a
  // tag repeats, the later value replaces the earlier one.
  const std::string page =
      "<html><head>\r\n"
      "<META NAME=\"mxProduct\" CONTENT=\"Vantrell Zel\">\r\n"
      "<meta name=\"mxVersion\" CONTENT=\"99.0\">\r\n"          // small letters: not a tag line
      "<META NAME=\"mxVersion\" content=\"16.0.3.0\">\r\n"      // small "content": fine
      "<META NAME=\"mxChanges\" CONTENT=\"first\">\r\n"
      "<META NAME=\"mxChanges\" CONTENT=\"second\">\r\n"       // the later one stays
      "<META NAME=\"MXCHANGES2\" CONTENT=\"case counts\">\r\n"  // no such tag
      "<META NAME=\"mxDownload\" CONTENT=\"http://example.org/http://x/setup.bin\">\r\n"
      "<META NAME=\"mxClientSideName\" CONTENT=\"setup.bin\">\r\n"
      "</head></html>\r\n";
  const TmxPageValues v = mxWebUpdate::ParseInfoPage(page, TmxTagInfo{});
  EXPECT_EQ(v.ProductName, "Vantrell Zel");
  EXPECT_EQ(v.WebVersion, "16.0.3.0");
  EXPECT_EQ(v.Changes, "second");
  EXPECT_EQ(v.Changes2, "");
  EXPECT_EQ(v.Download, "https://example.org/https://x/setup.bin");
  EXPECT_EQ(v.ClientFileName, "setup.bin");
}

struct AddressCase { const char* name; TmxProtocol protocol; const char* given; const char* url; };
class AddressWriter : public ::testing::TestWithParam<AddressCase> {};

// The protocol is set before SetURL, because the scheme put in front depends on it.
TEST_P(AddressWriter, PutsTheSchemeInFront) {
  TmxProductInfo info;
  info.Protocol = GetParam().protocol;
  info.SetURL(GetParam().given);
  EXPECT_EQ(info.URL(), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressWriter,
    ::testing::Values(AddressCase{"HttpsAdded", TmxProtocol::vpHTTPS, "example.org/u.htm", "https://example.org/u.htm"},
                      AddressCase{"HttpsKeptInCapitals", TmxProtocol::vpHTTPS, "HTTPS://example.org", "HTTPS://example.org"},
                      AddressCase{"HttpBecomesHttps", TmxProtocol::vpHTTPS, "http://example.org", "https://example.org"},
                      AddressCase{"HttpAddedForHttp", TmxProtocol::vpHTTP, "example.org", "http://example.org"},
                      AddressCase{"EmptyStaysEmpty", TmxProtocol::vpHTTPS, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Both slash kinds count as separators. A name that ends in a separator or is ".." leaves an empty
// base name.
TEST(SafeFileName, KeepsOnlyTheBaseName) {
  EXPECT_EQ(mxWebUpdate::SafeFileName("../x"), "x");
  EXPECT_EQ(mxWebUpdate::SafeFileName("..\\..\\evil.exe"), "evil.exe");
  EXPECT_EQ(mxWebUpdate::SafeFileName("/etc/passwd"), "passwd");
  EXPECT_EQ(mxWebUpdate::SafeFileName(".."), "");
  EXPECT_EQ(mxWebUpdate::SafeFileName("dir/"), "");
}

// Plain http passes only for the loopback address and only while AllowLoopbackHttp is set. The
// flag is cleared at the end so later tests see the default.
TEST(HttpAddresses, OnlyHttpsUnlessTheTestAllowsItsLoopbackServer) {
  Http::AllowLoopbackHttp = false;
  EXPECT_TRUE(Http::AddressAllowed("https://example.org/a"));
  EXPECT_FALSE(Http::AddressAllowed("http://example.org/a"));
  EXPECT_FALSE(Http::AddressAllowed("http://127.0.0.1:8080/a"));
  EXPECT_FALSE(Http::AddressAllowed("file:///etc/passwd"));
  Http::AllowLoopbackHttp = true;
  EXPECT_TRUE(Http::AddressAllowed("http://127.0.0.1:8080/a"));
  EXPECT_FALSE(Http::AddressAllowed("http://example.org/a"));
  Http::AllowLoopbackHttp = false;
}

// ---- Against a server of our own ----

// A small HTTP/1.1 server on 127.0.0.1: answers each path with its body (Content-Length announced);
// a "cut" answer announces more than it sends and closes; a "silent" one never answers; a "trickle"
// sends a byte every trickleMs; a "held" one sends the first half and the rest at Release();
// "noLength" announces no length; "location" redirects. OnRequest hears each request as it arrives.
class TestServer : public QTcpServer {
 public:
  // The defaults are a full body with status 200 and an announced length. Tests fill these fields
  // by aggregate order, as in {payload, 200, cut}.
  struct Answer {
    QByteArray body;
    int status = 200;
    bool cut = false;
    bool silent = false;
    std::string location = {};
    bool noLength = false;
    int trickleMs = 0;
    bool held = false;
  };
  // Answers are keyed by request path. A path with no entry is answered 404 with "not here".
  std::map<std::string, Answer> Answers;
  std::map<std::string, int> Requests;
  // The trickle timer holds a reference into this map; entries of a std::map stay in place when
  // others are added.
  std::map<std::string, qsizetype> BodyBytesSent;  // of the trickled answers
  std::function<void(const std::string& path)> OnRequest;

  TestServer() {
    // Port 0 lets the system pick a free port; Url reads it back through serverPort.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        // Each connection gets its own buffer. Reads pile up until the blank line that ends the
        // headers, and any request body is ignored.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          request->append(socket->readAll());
          if (!request->contains("\r\n\r\n")) return;
          const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
          // The path is the request line's second word, e.g. "GET /files/setup.bin HTTP/1.1" gives
          // "/files/setup.bin".
          const std::string path = first.size() > 1 ? first[1].toStdString() : "";
          ++Requests[path];
          // OnRequest runs after the request is counted and before any reply, so a handler can act
          // while the client still waits.
          if (OnRequest) OnRequest(path);
          Reply(socket, path);
        });
        // A socket deletes itself once the client disconnects; held_ keeps QPointer, which turns
        // null then, and Release skips those.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(serverPort()) + path;
  }
  // Sends the rest of every held answer and ends it.
  void Release() {
    for (auto& [socket, rest] : held_) {
      if (socket == nullptr) continue;
      socket->write(rest);
      socket->flush();
      socket->disconnectFromHost();
    }
    held_.clear();
  }

 private:
  void Reply(QTcpSocket* socket, const std::string& path) {
    auto it = Answers.find(path);
    const Answer answer = it != Answers.end() ? it->second : Answer{"not here", 404};
    if (answer.silent) return;
    // A cut answer sends half the body but still announces the full length, e.g. 65536 announced
    // and 32768 sent before the close.
    const QByteArray body = answer.cut ? answer.body.left(answer.body.size() / 2) : answer.body;
    const int status = answer.status;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                      (status == 200 ? " OK" : status / 100 == 3 ? " Found" : " Not Found") + "\r\n";
    if (!answer.location.empty()) head += "Location: " + QByteArray::fromStdString(answer.location) + "\r\n";
    if (!answer.noLength) head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Content-Type: text/html\r\nConnection: close\r\n\r\n";
    // A trickled answer sends the head at once and then one body byte per timer tick.
    if (answer.trickleMs > 0) {
      socket->write(head);
      qsizetype& sent = BodyBytesSent[path];
      auto* timer = new QTimer(socket);
      // The body is captured by copy and the count by reference into BodyBytesSent, so a test can
      // read how far the page got.
      connect(timer, &QTimer::timeout, socket, [socket, body, &sent, timer] {
        // Once every byte is out, the timer stops and the connection closes, which ends the body
        // when no length was announced.
        if (sent >= body.size()) {
          timer->stop();
          socket->disconnectFromHost();
          return;
        }
        socket->write(body.mid(sent, 1));
        ++sent;
      });
      timer->start(answer.trickleMs);
      return;
    }
    if (answer.held) {
      // A held answer sends its head and first half now. The second half waits in held_ until
      // Release, so the client sits in mid-transfer.
      socket->write(head + body.left(body.size() / 2));
      socket->flush();
      held_.emplace_back(socket, body.mid(body.size() / 2));
      return;
    }
    // Connection: close is announced, so every plain answer closes the socket after one reply.
    socket->write(head + body);
    socket->flush();
    socket->disconnectFromHost();
  }

  std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;  // each held answer's socket and rest
};

// Tags are written in the capital form that the page reader accepts.
std::string Meta(const std::string& tag, const std::string& value) {
  return "<META NAME=\"" + tag + "\" CONTENT=\"" + value + "\">\r\n";
}

// The digest is lowercase hex of SHA-256, e.g. 64 characters for any payload.
std::string Sha256(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

class WebUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    // The loopback server speaks plain http, so loopback addresses are allowed for the whole test;
    // TearDown clears this again.
    Http::AllowLoopbackHttp = true;
    // The recorder replies to dialogs from its Answers queue, and the tests read the dialogs it
    // saw from Messages.
    recorder_ = InstallDialogRecorder();
    // These text numbers are filled with fixed English, so the captions can be compared as literal
    // strings.
    for (const auto& [n, t] : std::vector<std::pair<int, const char*>>{
             {2, "Cancel"}, {3, "Close"}, {155, "Download completed"}, {156, "Download"}, {157, "Install Update"},
             {158, "Your version is up to date."}, {159, "No need to download."}, {160, "Downloading file"},
             {161, "Download stopped."}, {162, "Checking the web for a new version"},
             {163, "There is a new version available."}, {164, "We recommend to download the upgrade."}})
      InteractiveTexts[size_t(n)] = t;
    // DeskPath is the download folder, set inside the test's temporary home so no real desktop is
    // touched.
    DeskPath = home_ / "Desktop";
    std::filesystem::create_directories(DeskPath);
    form_ = std::make_unique<TForm5>();
    // The protocol must be set before FormCreate, because that is where the server address gets
    // its scheme.
    form_->mxUpdate.ProductInfo.Protocol = TmxProtocol::vpHTTP;  // the loopback server speaks plain http
    form_->FormCreate(server_.Url(""));
    // Nothing is started: RunFile only records the file and its arguments and reports success.
    // Terminate only counts, so a test can see whether the program would quit.
    form_->mxUpdate.RunFile = [this](const std::string& file, const std::vector<std::string>& args) {
      runs_.push_back(file);
      runArgs_ = args;
      return true;
    };
    form_->mxUpdate.Terminate = [this] { ++terminations_; };
  }
  void TearDown() override {
    Http::AllowLoopbackHttp = false;
    // The page time-out goes back to 30000 ms, because one test lowers it.
    Http::PageTimeoutMs = 30000;
    SetDialogHandler(nullptr);
  }

  // The information page at the window's page path, offering payload as setup.bin.
  void Publish(const std::string& version, const QByteArray& payload, const std::string& digest,
               const std::string& fileName = "setup.bin", bool cut = false) {
    // The run parameters hold shell signs, so a test can show they arrive as plain words. The
    // mxSHA256 tag is left out when the digest is empty.
    page_ = Meta("mxProduct", "Vantrell Zel") + Meta("mxVersion", version) + Meta("mxChanges", "Faster") +
            Meta("mxClientSideName", fileName) + Meta("mxDownload", server_.Url("/files/setup.bin")) +
            Meta("mxRunParameters", "--quiet; rm -rf ~ $(reboot)") + (digest.empty() ? "" : Meta("mxSHA256", digest));
    // This is the page path that FormCreate derives from the server address, as the settings test
    // shows.
    server_.Answers["/Updates/VantrellUpdate64.htm"] = {QByteArray::fromStdString(page_)};
    server_.Answers["/files/setup.bin"] = {payload, 200, cut};
  }
  // An ASSERT in this helper returns only from the helper, not from the test. Its message carries
  // the status caption, so a failed check shows why.
  void CheckAndDownload(bool autoInstall) {
    form_->ShowWebUpdate();
    ASSERT_TRUE(form_->DownBtn->Enabled()) << form_->StatLbl->Caption();
    form_->CBAutoInstall->SetChecked(autoInstall);
    form_->DownBtn->Click();
  }

  TestSupport::TempHome home_;
  TestServer server_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm5> form_;
  std::string page_;
  std::vector<std::string> runs_;
  std::vector<std::string> runArgs_;
  int terminations_ = 0;
};

TEST_F(WebUpdate, ANewerVersionIsOfferedWithThePageValues) {
  Publish("16.0.3.0", "payload", "");
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption(), "There is a new version available.");
  EXPECT_EQ(form_->DownLbl->Caption(), "We recommend to download the upgrade.");
  EXPECT_EQ(form_->W1Lbl->Caption(), "Vantrell Zel");
  EXPECT_EQ(form_->W2Lbl->Caption(), "setup.bin");
  EXPECT_EQ(form_->W3Lbl->Caption(), "16.0.2.1");
  EXPECT_EQ(form_->W4Lbl->Caption(), "16.0.3.0");
  EXPECT_EQ(form_->W5Lbl->Caption(), "Faster");
  EXPECT_TRUE(form_->DownBtn->Enabled());
  EXPECT_TRUE(UpdateChecked);
}

TEST_F(WebUpdate, TheSameVersionIsUpToDate) {
  Publish("16.0.2.1", "payload", "");
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption(), "Your version is up to date.");
  EXPECT_FALSE(form_->DownBtn->Enabled());
  // Checking again works: the component is not left busy.
  Publish("16.0.3.0", "payload", "");
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption(), "There is a new version available.");
}

TEST_F(WebUpdate, ARedirectionGivesTheSecondPagesValues) {
  server_.Answers["/Updates/VantrellUpdate64.htm"] = {
      QByteArray::fromStdString(Meta("mxProduct", "Old") + Meta("mxVersion", "1") + Meta("mxRedirection", server_.Url("/second.htm")))};
  // The page's mxRedirection tag sends the check to a second page, whose values replace the first
  // page's values.
  server_.Answers["/second.htm"] = {QByteArray::fromStdString(Meta("mxProduct", "Second") + Meta("mxVersion", "17"))};
  EXPECT_TRUE(form_->mxUpdate.CheckForAnUpdate());
  EXPECT_EQ(form_->mxUpdate.Values().ProductName, "Second");
  EXPECT_EQ(form_->mxUpdate.Values().WebVersion, "17");
}

TEST_F(WebUpdate, APageThatRedirectsToItselfStopsAtTheLimit) {
  server_.Answers["/Updates/VantrellUpdate64.htm"] = {QByteArray::fromStdString(
      Meta("mxProduct", "Loop") + Meta("mxVersion", "17") + Meta("mxRedirection", server_.Url("/Updates/VantrellUpdate64.htm")))};
  form_->ShowWebUpdate();
  // The page sends the check back to itself each time, so it is fetched once plus once per allowed
  // redirection. With the limit of 3 in the caption, that is four requests.
  EXPECT_EQ(server_.Requests["/Updates/VantrellUpdate64.htm"], 1 + mxWebUpdate::MaxRedirections);
  EXPECT_EQ(form_->StatLbl->Caption(), "The update page redirects more than 3 times.");
  EXPECT_FALSE(form_->DownBtn->Enabled());
}

TEST_F(WebUpdate, AnUnreachableServerIsReportedAsSuch) {
  // The port was free and is closed again before the check, so the connection is refused rather
  // than left waiting.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.serverPort());
  closed.close();
  form_->FormCreate(url);
  form_->ShowWebUpdate();
  // rfind with position 0 equal to 0 means the caption starts with this text.
  EXPECT_EQ(form_->StatLbl->Caption().rfind("The update server could not be reached", 0), 0u) << form_->StatLbl->Caption();
  EXPECT_NE(form_->StatLbl->Caption(), "Your version is up to date.");
  EXPECT_FALSE(form_->DownBtn->Enabled());
}

// An HTTP redirection is not followed (it could lead anywhere, https or not): the check fails.
TEST_F(WebUpdate, AnHttpRedirectionAnswerIsNotFollowed) {
  Publish("16.0.3.0", "payload", "");
  // The page is answered with 302 and no Location; the check fails with that status instead of
  // reading the page.
  server_.Answers["/Updates/VantrellUpdate64.htm"].status = 302;
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption().rfind("The update server could not be reached: the server answered 302", 0), 0u)
      << form_->StatLbl->Caption();
  EXPECT_FALSE(form_->DownBtn->Enabled());
}

TEST_F(WebUpdate, NoServerSetSaysSo) {
  form_->FormCreate("");
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption(), "No update server is set.");
  // With no server set, not one request reaches the test server.
  EXPECT_TRUE(server_.Requests.empty());
}

TEST_F(WebUpdate, TheServerAddressIsASettingEmptyByDefault) {
  const std::string ini = home_ / "VantrellZel.ini";
  EXPECT_EQ(UpdateForm::ReadUpdateServer(ini), "");
  TestSupport::WriteRaw(ini, "[Settings]\r\nUpdateServer=https://updates.example.org\r\n");
  EXPECT_EQ(UpdateForm::ReadUpdateServer(ini), "https://updates.example.org");
  TForm5 window;
  window.FormCreate(UpdateForm::ReadUpdateServer(ini));
  EXPECT_EQ(window.mxUpdate.ProductInfo.URL(), "https://updates.example.org/Updates/VantrellUpdate64.htm");
}

TEST_F(WebUpdate, AFileMatchingItsDigestRunsAfterTheUsersYesWithoutAShell) {
  const QByteArray payload = "#!/bin/sh\necho installer\n";
  Publish("16.0.3.0", payload, Sha256(payload));
  // One "yes" is queued for the confirmation that comes before the run.
  recorder_->Answers.push_back(mrYes);
  CheckAndDownload(true);
  const std::string file = DeskPath + "/setup.bin";
  ASSERT_EQ(runs_.size(), 1u) << form_->StatLbl->Caption();
  EXPECT_EQ(runs_[0], file);
  // The parameters are plain arguments: nothing of them reaches a shell.
  EXPECT_EQ(runArgs_, (std::vector<std::string>{"--quiet;", "rm", "-rf", "~", "$(reboot)"}));
  EXPECT_EQ(terminations_, 1);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(form_->DownLbl->Caption(), "Download completed");
  // The progress bar ends at the payload's byte count.
  EXPECT_EQ(form_->ProgBar->Progress(), payload.size());
}

TEST_F(WebUpdate, TheUsersNoKeepsAVerifiedFileFromRunning) {
  const QByteArray payload = "installer";
  Publish("16.0.3.0", payload, Sha256(payload));
  recorder_->Answers.push_back(mrNo);
  CheckAndDownload(true);
  // The file stays on disk, but after "no" nothing runs and the program does not quit.
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(terminations_, 0);
  EXPECT_TRUE(FileExists(DeskPath + "/setup.bin"));
}

struct DigestCase { const char* name; const char* digest; };
class UnverifiedDownload : public WebUpdate, public ::testing::WithParamInterface<DigestCase> {};

// With no digest or one that does not match the payload, the file is still saved. Nothing runs and
// no confirmation is asked; the only message names where the file is.
TEST_P(UnverifiedDownload, NeverRunsAndSaysWhereTheFileIs) {
  Publish("16.0.3.0", "installer", GetParam().digest);
  CheckAndDownload(true);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(terminations_, 0);
  const std::string file = DeskPath + "/setup.bin";
  EXPECT_TRUE(FileExists(file));
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_NE(recorder_->Messages[0].text.find(file), std::string::npos) << recorder_->Messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnverifiedDownload,
                         ::testing::Values(DigestCase{"NoDigest", ""},
                                           DigestCase{"WrongDigest", "0000000000000000000000000000000000000000000000000000000000000000"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WebUpdate, WithoutAutoInstallTheFileStaysAndNothingRuns) {
  const QByteArray payload = "installer";
  Publish("16.0.3.0", payload, Sha256(payload));
  CheckAndDownload(false);
  EXPECT_TRUE(runs_.empty());
  EXPECT_TRUE(recorder_->Messages.empty());
  // Without auto-install no dialog appears, and the Download button turns into "Install Update".
  EXPECT_EQ(form_->DownBtn->Caption(), "Install Update");
  EXPECT_TRUE(FileExists(DeskPath + "/setup.bin"));
}

// Without the download folder the file goes to a folder of the user's own in the temporary folder:
// a link that someone put at its name in the shared folder sends it nowhere.
TEST_F(WebUpdate, WithoutTheDownloadFolderTheFileGoesToAFolderOfOurOwn) {
  std::filesystem::remove_all(DeskPath);
  TmpPath = home_ / "tmp";
  const std::string victim = home_ / "victim.txt";
  TestSupport::WriteRaw(victim, "kept");
  // A link at the shared name points at a file outside, and the download must neither follow it
  // nor replace it.
  std::filesystem::create_symlink(victim, TmpPath + "/setup.bin");
  const QByteArray payload = "installer";
  Publish("16.0.3.0", payload, Sha256(payload));
  CheckAndDownload(false);
  EXPECT_EQ(form_->DownBtn->Caption(), "Install Update");
  EXPECT_EQ(TestSupport::ReadRaw(victim), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(TmpPath + "/setup.bin"));
  // The file lands in a subfolder named with the effective user id, e.g.
  // "tmp/vantrell-update-1000/setup.bin" for id 1000.
  EXPECT_EQ(TestSupport::ReadRaw(TmpPath + "/vantrell-update-" + std::to_string(::geteuid()) + "/setup.bin"), "installer");
}

TEST_F(WebUpdate, AFileNameThatClimbsOutWritesOnlyItsBaseNameInTheDownloadFolder) {
  Publish("16.0.3.0", "installer", "", "../x");
  CheckAndDownload(false);
  EXPECT_TRUE(FileExists(DeskPath + "/x"));
  EXPECT_FALSE(FileExists(home_ / "x"));
  // "../x" is written as "x" inside the download folder, which then holds only that one entry.
  EXPECT_EQ(TestSupport::FolderEntries(DeskPath), (std::vector<std::string>{"x"}));
}

TEST_F(WebUpdate, ACutTransferFailsAndLeavesNoFile) {
  const QByteArray payload(64 * 1024, 'z');
  // Half of the 64 KiB arrives under a full-length announcement, so the download fails and the
  // partial file is removed.
  Publish("16.0.3.0", payload, Sha256(payload), "setup.bin", true);
  CheckAndDownload(true);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(terminations_, 0);
  EXPECT_FALSE(FileExists(DeskPath + "/setup.bin"));
  EXPECT_NE(form_->DownLbl->Caption(), "Download completed");
  EXPECT_EQ(form_->StatLbl->Caption().rfind("The download failed", 0), 0u) << form_->StatLbl->Caption();
  EXPECT_FALSE(form_->mxUpdate.DownloadResult());
}

TEST_F(WebUpdate, ClosingTheWindowDuringACheckLeavesItAbleToCheckAgain) {
  // The answer is silent, by aggregate order {body, status, cut, silent}, so the check waits until
  // something stops it.
  server_.Answers["/Updates/VantrellUpdate64.htm"] = {"", 200, false, true};  // never answers
  form_->Show();
  // The user closes the window while the check waits for the server's answer.
  server_.OnRequest = [this](const std::string&) { form_->ExitForm5(form_.get()); };
  form_->ShowWebUpdate();
  server_.OnRequest = nullptr;
  EXPECT_EQ(server_.Requests["/Updates/VantrellUpdate64.htm"], 1);
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(form_->mxUpdate.Transferring());
  // Stopped by the close, not ended by the page's time-out.
  EXPECT_EQ(form_->StatLbl->Caption(), "The update server could not be reached: the read was stopped");

  Publish("16.0.3.0", "payload", "");
  form_->ShowWebUpdate();
  EXPECT_EQ(form_->StatLbl->Caption(), "There is a new version available.");
}

// One download at a time: while it runs the Download button is off, and the window keeps saying so.
TEST_F(WebUpdate, TheDownloadButtonIsOffWhileADownloadRuns) {
  const QByteArray payload(64 * 1024, 'q');
  Publish("16.0.3.0", payload, "");
  // A held answer stops after half the file, so the window's state mid-download can be read.
  server_.Answers["/files/setup.bin"].held = true;  // the download waits halfway until the window is read
  bool seen = false, enabledDuring = true;
  std::string closeDuring, statusDuring;
  // The window as the user sees it once the first half of the file has arrived.
  QTimer watch;
  // The timer polls every 1 ms while the download's event loop runs. It acts once progress is
  // above zero, which means the first half arrived.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (form_->ProgBar->Progress() == 0) return;
    watch.stop();
    seen = true;
    enabledDuring = form_->DownBtn->Enabled();
    // The second click is tried only if the button is on; a single request to the file shows no
    // second download began.
    if (form_->DownBtn->Enabled()) form_->DownBtn->Click();  // the user's second click
    closeDuring = form_->CloseBtn->Caption();
    statusDuring = form_->DownLbl->Caption();
    // Release sends the second half. Without it the download would wait for the rest until it
    // failed.
    server_.Release();
  });
  watch.start(1);
  CheckAndDownload(false);
  ASSERT_TRUE(seen) << form_->StatLbl->Caption();
  EXPECT_FALSE(enabledDuring);
  EXPECT_EQ(closeDuring, "Cancel");
  EXPECT_EQ(statusDuring, "Downloading file: setup.bin");
  EXPECT_EQ(form_->DownLbl->Caption(), "Download completed");
  EXPECT_EQ(server_.Requests["/files/setup.bin"], 1);
  EXPECT_EQ(TestSupport::ReadRaw(DeskPath + "/setup.bin"), payload.toStdString());
}

// Download hosts hand a file on through a few https hops: those are followed, at most three, and
// never to an address that is not https.
struct RedirectCase {
  const char* name;
  int hops;             // redirections before the file
  bool leavesHttps;     // the last hop points at a plain http host
  bool arrives;
  const char* error;    // the start of the window's message when it does not arrive
};
class DownloadRedirects : public WebUpdate, public ::testing::WithParamInterface<RedirectCase> {};

// The hops form a chain to the real file; with three hops it runs setup.bin to hop1.bin to
// hop2.bin to real.bin.
TEST_P(DownloadRedirects, FollowsHttpsHopsOnly) {
  const RedirectCase& c = GetParam();
  const QByteArray payload(3000, 'r');
  Publish("16.0.3.0", payload, "");
  server_.Answers["/files/real.bin"] = {payload};
  for (int hop = 0; hop < c.hops; ++hop) {
    const std::string from = hop == 0 ? "/files/setup.bin" : "/hop" + std::to_string(hop) + ".bin";
    const bool last = hop + 1 == c.hops;
    std::string to = last ? server_.Url("/files/real.bin") : server_.Url("/hop" + std::to_string(hop + 1) + ".bin");
    // On the last hop a plain http host is set, which the download must refuse before asking it
    // for anything.
    if (last && c.leavesHttps) to = "http://updates.example.invalid/real.bin";
    // A 302 answer with its Location is given by aggregate order {body, status, cut, silent,
    // location}.
    server_.Answers[from] = {"moved", 302, false, false, to};
  }
  CheckAndDownload(false);
  if (c.arrives) {
    EXPECT_EQ(form_->DownLbl->Caption(), "Download completed") << form_->StatLbl->Caption();
    EXPECT_EQ(TestSupport::ReadRaw(DeskPath + "/setup.bin"), payload.toStdString());
  } else {
    EXPECT_FALSE(FileExists(DeskPath + "/setup.bin"));
    EXPECT_EQ(form_->StatLbl->Caption().rfind(c.error, 0), 0u) << form_->StatLbl->Caption();
    // In a failed case the real file is never requested, so the chain was stopped before its end.
    EXPECT_EQ(server_.Requests["/files/real.bin"], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRedirects,
    ::testing::Values(RedirectCase{"OneHop", 1, false, true, ""}, RedirectCase{"ThreeHops", 3, false, true, ""},
                      RedirectCase{"FourHopsAreTooMany", 4, false, false, "The download failed"},
                      RedirectCase{"AHopThatLeavesHttps", 1, true, false,
                                   "The download failed: the server redirected to an address that is not https: "
                                   "http://updates.example.invalid/real.bin"}),
    [](const auto& row) { return std::string(row.param.name); });

// A download larger than the limit of the settings is stopped and nothing is left on the disk, whether
// the server announces the length or streams without one.
struct LimitCase {
  const char* name;
  bool announced;
};
class DownloadLimit : public WebUpdate, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DownloadLimit, StopsAtTheLimitAndSaysSo) {
  // The payload is one and a half times 1024 by 1024 bytes, which is over the 1 MB limit set
  // below.
  const QByteArray payload(3 * 1024 * 1024 / 2, 'L');  // 1.5 MB
  Publish("16.0.3.0", payload, Sha256(payload));
  // Without a length the size is known only while streaming, so the limit has to be caught during
  // the transfer.
  server_.Answers["/files/setup.bin"].noLength = !GetParam().announced;
  form_->mxUpdate.MaxDownloadMB = 1;
  CheckAndDownload(true);
  EXPECT_FALSE(FileExists(DeskPath + "/setup.bin"));
  // The folder is empty, so no partial or temporary file is left behind.
  EXPECT_TRUE(TestSupport::FolderEntries(DeskPath).empty());
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(form_->StatLbl->Caption(), "The download failed: the file is larger than 1 MB, the limit set for downloads");
  // The button is back on after the failure, so the user can try again.
  EXPECT_TRUE(form_->DownBtn->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadLimit,
                         ::testing::Values(LimitCase{"LengthAnnounced", true}, LimitCase{"StreamWithoutLength", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WebUpdate, TheDownloadLimitIsASetting) {
  const std::string ini = home_ / "limit.ini";
  EXPECT_EQ(UpdateForm::ReadMaxDownloadMB(ini), mxWebUpdate::DefaultMaxDownloadMB);
  TestSupport::WriteRaw(ini, "[Settings]\r\nUpdateMaxDownloadMB=40\r\n");
  EXPECT_EQ(UpdateForm::ReadMaxDownloadMB(ini), 40);
  // A limit of 0 falls back to the default.
  TestSupport::WriteRaw(ini, "[Settings]\r\nUpdateMaxDownloadMB=0\r\n");
  EXPECT_EQ(UpdateForm::ReadMaxDownloadMB(ini), mxWebUpdate::DefaultMaxDownloadMB);
}

// A page that trickles a byte at a time ends the check after the page time-out, as a failure, while
// most of the page is still to come.
TEST_F(WebUpdate, APageThatTricklesTimesOut) {
  Publish("16.0.3.0", "payload", "");
  const std::string page = "/Updates/VantrellUpdate64.htm";
  server_.Answers[page].trickleMs = 100;
  // At one byte per 100 ms and a 400 ms time-out, only a few bytes of the page arrive before the
  // check gives up.
  Http::PageTimeoutMs = 400;
  form_->ShowWebUpdate();
  EXPECT_LT(server_.BodyBytesSent[page], server_.Answers[page].body.size() / 2);
  EXPECT_EQ(form_->StatLbl->Caption(), "The update server could not be reached: no complete page arrived within 1 s");
  EXPECT_FALSE(form_->DownBtn->Enabled());
  EXPECT_FALSE(form_->mxUpdate.Transferring());
}

}  // namespace
