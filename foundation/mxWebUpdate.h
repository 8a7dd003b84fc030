// The update component: reads the maker's information page, compares the version it names with the
// installed one and downloads the update file.
//
// Made safe for a program that runs what it downloads: addresses are https only (the page's http
// download address becomes https), at most MaxRedirections page redirections are followed, the file
// name from the page is reduced to its base name inside the download folder, a failed or cut transfer
// is a failure that leaves no file, and a downloaded file is run only when the page names its SHA-256
// digest (tag "mxSHA256"), the file matches it and the user agrees; its parameters are passed as
// arguments, never through a shell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TmxVersionFormat { vfStandard, vfString, vfNumber };
enum class TmxProtocol { vpHTTP, vpHTTPS };

// Update options, a set of flags.
enum TmxUpdateOption : uint32_t { uoRunUpdate = 1, uoTerminate = 2, uoOverwrite = 4, uoGetContent = 8 };
using TmxUpdateOptions = uint32_t;

struct TmxProductInfo {
  std::string Version;   // the installed version
  TmxVersionFormat VersionFormat = TmxVersionFormat::vfStandard;
  TmxProtocol Protocol = TmxProtocol::vpHTTPS;
  std::string Content;   // the page text, kept with uoGetContent
  const std::string& URL() const { return url_; }
  // Puts "http://" or "https://" (by Protocol) in front when the address lacks it; with vpHTTPS an
  // "http://" address becomes "https://". An empty address stays empty (no server).
  void SetURL(const std::string& address);

 private:
  std::string url_;
};

struct TmxTagInfo {
  std::string Author = "mxAuthor", Email = "mxEmail", Changes = "mxChanges", Changes2 = "mxChanges2",
              Changes3 = "mxChanges3", ClientFileName = "mxClientSideName", Download = "mxDownload",
              ProductName = "mxProduct", Redirection = "mxRedirection", RunParameters = "mxRunParameters",
              Version = "mxVersion", Digest = "mxSHA256";
};

// The values of one information page.
struct TmxPageValues {
  std::string ProductName, ClientFileName, WebVersion, Author, Email, Changes, Changes2, Changes3, Download,
      Redirection, RunParameters, Digest;
};

namespace mxWebUpdate {
// Size of the part of the page that carries the tags.
constexpr size_t InfoPageBytes = 4096;
constexpr int32_t MaxRedirections = 3;
// The largest update file a download writes, unless the settings say otherwise.
constexpr int32_t DefaultMaxDownloadMB = 500;

// The tags of a page's text (the part that carries them) by the rules of the information page.
TmxPageValues ParseInfoPage(const std::string& text, const TmxTagInfo& tags);
// Whether web is newer than installed. vfStandard compares the dot-separated parts as numbers
// (a part that is no number counts 0, a missing part counts 0).
bool IsNewerVersion(const std::string& installed, const std::string& web, TmxVersionFormat format);
// The base name of a file name from the page; "" when nothing usable is left.
std::string SafeFileName(const std::string& name);
// Lower-case hexadecimal SHA-256 of a file; "" when it cannot be read.
std::string FileDigest(const std::string& file);
}  // namespace mxWebUpdate

class TmxWebUpdate {
 public:
  TmxProductInfo ProductInfo;
  TmxTagInfo TagInfo;
  std::string TargetFolder;
  TmxUpdateOptions Options = uoRunUpdate | uoTerminate;
  // A download that announces or sends more than this is stopped (0: no limit).
  int32_t MaxDownloadMB = mxWebUpdate::DefaultMaxDownloadMB;

  std::function<void()> OnBeforeGetInfo, OnAfterGetInfo, OnNoUpdateFound, OnBeforeShowInfo, OnDownloadError,
      OnCannotExecute;
  std::function<void(const std::string& actual, const std::string& latest, bool& goOn)> OnUpdateAvailable;
  std::function<void(std::string& fileName)> OnGetClientFileName;
  std::function<void(const std::string& fileName, bool& overwrite)> OnClientFileExists;
  std::function<void(const std::string& fileName)> OnBeforeDownload, OnAfterDownload;
  std::function<void(int32_t total, int32_t downloaded)> OnDownload;

  // How a verified file is started (arguments, no shell) and how the program ends; replaceable for tests.
  std::function<bool(const std::string& file, const std::vector<std::string>& arguments)> RunFile;
  std::function<void()> Terminate;
  // Asked before a verified file is started; false keeps it from running.
  std::function<bool(const std::string& file)> ConfirmRun;
  // Told where a downloaded file is when it is not started because its digest is missing or wrong.
  std::function<void(const std::string& file)> OnNotVerified;

  TmxWebUpdate();

  bool CheckForAnUpdate();
  bool DownloadTheUpdate();
  void Abort() { aborted_ = true; }

  const TmxPageValues& Values() const { return values_; }
  bool Busy() const { return busy_; }
  bool Transferring() const { return transferring_; }
  const std::string& LocalFileName() const { return localFile_; }
  // Why the last check or download failed ("" when it did not).
  const std::string& LastError() const { return lastError_; }
  bool DownloadResult() const { return downloadResult_; }

 private:
  bool GetInfoFile();
  bool IsNewer();
  void Fire(const std::function<void()>& event) { if (event) event(); }

  TmxPageValues values_;
  bool busy_ = false, transferring_ = false, aborted_ = false, downloadResult_ = false;
  std::string localFile_, lastError_;
};
