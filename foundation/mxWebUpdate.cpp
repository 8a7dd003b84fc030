/*
 * Implements the update component: it builds the server address, reads the information page while
 * following its redirections, parses the page's META tags into page values, compares versions, and
 * downloads the update file. A downloaded file is started only after its SHA-256 digest matches
 * the page's digest. CheckForAnUpdate and DownloadTheUpdate share the transferring_ guard, so a
 * second call while either one is running returns false at once. Both go through GetInfoFile,
 * which resets values_ before the first read. Abort only sets aborted_, which the HTTP callbacks
 * poll to cut a read or a download short.
 */
#include "foundation/mxWebUpdate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "foundation/Support.h"
#include "platform/Http.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace {

// The prefix must already be lower case, because only the start of s is lowered before comparing.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && LowerCase(s.substr(0, prefix.size())) == prefix;
}

// The text from start to the next double quote within 255 characters; false when there is none.
bool QuotedValue(const std::string& line, size_t start, std::string& value) {
  // When start lies past the end of the line, there is no value. The 255 limit means a quote at
  // 300 with start 10 gives 290 characters, so the result is false.
  if (start > line.size()) return false;
  const size_t end = line.find('"', start);
  if (end == std::string::npos || end - start > 255) return false;
  value = line.substr(start, end - start);
  return true;
}

std::vector<std::string> SplitArguments(const std::string& parameters) {
  std::vector<std::string> arguments;
  // The text is split at spaces, and double quotes group words: -q "a b" gives the two arguments
  // -q and a b.
  for (const QString& a : QProcess::splitCommand(QString::fromStdString(parameters))) arguments.push_back(a.toStdString());
  return arguments;
}

}  // namespace

void TmxProductInfo::SetURL(const std::string& address) {
  // An empty address clears url_, so GetInfoFile reports that no server is set.
  if (address.empty()) {  // no server
    url_.clear();
    return;
  }
  const bool https = StartsWithNoCase(address, "https://"), http = StartsWithNoCase(address, "http://");
  if (Protocol == TmxProtocol::vpHTTP)
    url_ = http || https ? address : "http://" + address;
  else
    url_ = https ? address : "https://" + (http ? address.substr(7) : address);
}

namespace mxWebUpdate {

TmxPageValues ParseInfoPage(const std::string& text, const TmxTagInfo& tags) {
  TmxPageValues v;
  const std::pair<const std::string*, std::string*> fields[] = {
      {&tags.Author, &v.Author},         {&tags.Email, &v.Email},
      {&tags.Changes, &v.Changes},       {&tags.Changes2, &v.Changes2},
      {&tags.Changes3, &v.Changes3},     {&tags.ClientFileName, &v.ClientFileName},
      {&tags.Download, &v.Download},     {&tags.ProductName, &v.ProductName},
      {&tags.Redirection, &v.Redirection}, {&tags.RunParameters, &v.RunParameters},
      {&tags.Version, &v.WebVersion},    {&tags.Digest, &v.Digest}};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The search for "META NAME" is case-sensitive, but the search for "content=" is not. The
    // value after meta + 11 skips past META NAME=" and the value after content + 9 skips past
    // content=".
    const size_t meta = line.find("META NAME");
    if (meta == std::string::npos) continue;
    std::string tag, value;
    if (!QuotedValue(line, meta + 11, tag)) continue;
    const size_t content = LowerCase(line).find("content=");
    if (content == std::string::npos || !QuotedValue(line, content + 9, value)) continue;
    // A tag that matches no configured name is ignored.
    for (const auto& [name, field] : fields)
      if (*name == tag) *field = value;  // a later line wins
  }
  // Downloads go over https (the only plain address kept is a test's own loopback server).
  if (!Http::AddressAllowed(v.Download))
    for (size_t at; (at = v.Download.find("http://")) != std::string::npos;) v.Download.replace(at, 7, "https://");
  return v;
}

namespace {

// Each dot-separated part becomes a number, and an empty, non-numeric or overflowing part becomes
// 0. For example, "1..x.3" gives {1,0,0,3}. A trailing dot adds no part, and an empty string gives
// no parts at all.
std::vector<int64_t> VersionParts(const std::string& version) {
  std::vector<int64_t> parts;
  std::istringstream in(version);
  std::string part;
  while (std::getline(in, part, '.')) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(part.c_str(), &end, 10);
    parts.push_back(part.empty() || *end != '\0' || errno != 0 ? 0 : n);
  }
  return parts;
}

// The whole trimmed text must parse as a number, so "1.5a" fails.
bool ReadNumber(const std::string& s, double& n) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  n = std::strtod(t.c_str(), &end);
  return *end == '\0';
}

}  // namespace

// vfString compares the texts character by character, so "9" counts as newer than "10". With
// vfNumber, an unreadable version on either side means not newer.
bool IsNewerVersion(const std::string& installed, const std::string& web, TmxVersionFormat format) {
  switch (format) {
    case TmxVersionFormat::vfString: return web > installed;
    case TmxVersionFormat::vfNumber: {
      double i = 0, n = 0;
      return ReadNumber(installed, i) && ReadNumber(web, n) && i < n;
    }
    case TmxVersionFormat::vfStandard: break;
  }
  // Missing parts count 0, so "1.2" and "1.2.0" are equal (not newer), while "1.2" against "1.10"
  // compares 2 with 10 and is newer.
  const std::vector<int64_t> i = VersionParts(installed), n = VersionParts(web);
  for (size_t k = 0; k < std::max(i.size(), n.size()); ++k) {
    const int64_t a = k < i.size() ? i[k] : 0, b = k < n.size() ? n[k] : 0;
    if (a != b) return a < b;
  }
  return false;
}

// The path is cut at the last slash of either kind, so "../x/setup.exe" gives "setup.exe", while
// "dir/" or ".." gives "".
std::string SafeFileName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = Trim(slash == std::string::npos ? name : name.substr(slash + 1));
  if (base == "." || base == ".." || base.find('\0') != std::string::npos) return {};
  return base;
}

std::string FileDigest(const std::string& file) {
  QFile f(QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // The hash reads the file to its end, and a failed read returns "" so the digest can never
  // match.
  if (!hash.addData(&f)) return {};
  return hash.result().toHex().toStdString();
}

}  // namespace mxWebUpdate

using namespace mxWebUpdate;

TmxWebUpdate::TmxWebUpdate() {
  RunFile = [](const std::string& file, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(file), args);
  };
  Terminate = [] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
  };
}

// The counter allows a first page plus MaxRedirections further pages. With 3, a redirection on the
// fourth page fails the read and clears every value.
bool TmxWebUpdate::GetInfoFile() {
  values_ = TmxPageValues{};
  std::string address = ProductInfo.URL();
  for (int32_t redirections = 0;; ++redirections) {
    if (address.empty()) {
      lastError_ = "No update server is set.";
      return false;
    }
    std::string page;
    const Http::TResult read = Http::GetPage(address, InfoPageBytes, page, [this] { return aborted_; });
    if (!read.Ok) {
      lastError_ = "The update server could not be reached: " + read.Error;
      return false;
    }
    // The text is cut at the first NUL, so tags that come after it are never parsed.
    if (const size_t zero = page.find('\0'); zero != std::string::npos) page.resize(zero);
    // With uoGetContent, Content holds the last page read, which can be a redirecting page if the
    // read stops there.
    if (Options & uoGetContent) ProductInfo.Content = page;
    values_ = ParseInfoPage(page, TagInfo);
    if (values_.Redirection.empty()) return true;
    if (redirections == MaxRedirections) {
      values_ = TmxPageValues{};
      lastError_ = Format("The update page redirects more than %d times.", MaxRedirections);
      return false;
    }
    address = values_.Redirection;
  }
}

bool TmxWebUpdate::IsNewer() {
  const bool newer = IsNewerVersion(ProductInfo.Version, values_.WebVersion, ProductInfo.VersionFormat);
  if (!newer) Fire(OnNoUpdateFound);
  return newer;
}

// On a true result busy_ stays set while the update is shown, and it is cleared on every false
// return. The ScopeExit clears transferring_ on every path.
bool TmxWebUpdate::CheckForAnUpdate() {
  if (transferring_) return false;
  transferring_ = true;
  ScopeExit done([this] { transferring_ = false; });
  busy_ = true;
  aborted_ = false;
  lastError_.clear();
  Fire(OnBeforeGetInfo);
  downloadResult_ = GetInfoFile();
  Fire(OnAfterGetInfo);
  if (values_.ProductName.empty() || values_.WebVersion.empty()) {
    // A read error keeps its own message, and only a page that was read without error gets the
    // missing-tags message.
    if (downloadResult_) lastError_ = "The update page names no product or no version.";
    Fire(OnDownloadError);
    downloadResult_ = false;
  }
  if (!downloadResult_) {
    busy_ = false;
    return false;
  }
  if (IsNewer()) {
    bool goOn = true;
    if (OnUpdateAvailable) OnUpdateAvailable(ProductInfo.Version, values_.WebVersion, goOn);
    if (goOn) {
      Fire(OnBeforeShowInfo);
      return true;
    }
  }
  busy_ = false;
  return false;
}

// The page is read again here, but the version is not compared, so a download runs even when the
// page names no newer version.
bool TmxWebUpdate::DownloadTheUpdate() {
  if (transferring_) return false;
  transferring_ = true;
  ScopeExit done([this] {
    transferring_ = false;
    busy_ = false;
  });
  aborted_ = false;
  lastError_.clear();
  downloadResult_ = false;
  localFile_.clear();
  // The first message is kept, so passing lastError_ from GetInfoFile leaves the server's own
  // reason in place.
  auto fail = [this](const std::string& why) {
    if (lastError_.empty()) lastError_ = why;
    Fire(OnDownloadError);
    return false;
  };

  Fire(OnBeforeGetInfo);
  const bool pageRead = GetInfoFile();
  Fire(OnAfterGetInfo);
  if (!pageRead) return fail(lastError_);
  bool goOn = true;
  if (OnUpdateAvailable) OnUpdateAvailable(ProductInfo.Version, values_.WebVersion, goOn);
  if (values_.Download.empty()) return fail("The update page names no download.");

  // Without the target folder the file goes to a folder of this user's own in the temporary folder,
  // never into the shared one, where a link at its name could send it anywhere.
  const std::string folder = DirectoryExists(TargetFolder) ? TargetFolder : Support::PrivateTempFolder("vantrell-update");
  if (folder.empty()) return fail("There is no folder to download the update into.");
  std::string name = SafeFileName(values_.ClientFileName);
  if (OnGetClientFileName) {
    OnGetClientFileName(name);
    // The name is reduced again after the handler, so a handler cannot put a path back into it.
    name = SafeFileName(name);
  }
  if (name.empty()) return fail("The update page names no usable file name.");
  localFile_ = folder + "/" + name;
  // With uoOverwrite an existing file is replaced without asking; otherwise the handler must set
  // overwrite, or the call fails.
  if (FileExists(localFile_) && !(Options & uoOverwrite)) {
    bool overwrite = false;
    if (OnClientFileExists) OnClientFileExists(localFile_, overwrite);
    if (!overwrite) return fail("The file " + localFile_ + " exists already.");
  }

  if (OnBeforeDownload) OnBeforeDownload(localFile_);
  const Http::TResult got = Http::DownloadToFile(
      values_.Download, localFile_,
      [this](int64_t total, int64_t downloaded) {
        // The counts are capped for the int32 handler, so a file over 2 GiB shows both values at
        // INT32_MAX.
        if (OnDownload) OnDownload(int32_t(std::min<int64_t>(total, INT32_MAX)), int32_t(std::min<int64_t>(downloaded, INT32_MAX)));
      },
      [this] { return aborted_; }, int64_t(std::max(MaxDownloadMB, 0)) * 1024 * 1024);
  if (!got.Ok) return fail("The download failed: " + got.Error);
  // The result stays true even when the file is later not verified or not started.
  downloadResult_ = true;
  if (OnAfterDownload) OnAfterDownload(localFile_);

  if (Options & uoRunUpdate) {
    // The page's digest is trimmed and lowered to match FileDigest's lower-case hex, so an empty
    // digest never matches.
    const std::string digest = LowerCase(Trim(values_.Digest));
    if (digest.empty() || digest != FileDigest(localFile_)) {
      if (OnNotVerified) OnNotVerified(localFile_);
    } else if (ConfirmRun && ConfirmRun(localFile_)) {
      std::error_code ec;
      // The owner's execute bit is added, and a failure is swallowed in ec so that the start is
      // still attempted.
      std::filesystem::permissions(localFile_, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, ec);
      if (!RunFile || !RunFile(localFile_, SplitArguments(values_.RunParameters))) Fire(OnCannotExecute);
      if ((Options & uoTerminate) && Terminate) Terminate();
    }
  }
  // True means the file was downloaded, whether or not it was run.
  return true;
}
