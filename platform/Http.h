// Synchronous HTTPS reads over Qt Network for the web update: a page into memory, a file to disk in
// blocks with progress, an abort point and a size limit. The caller's thread runs a local event loop
// while waiting. Only https addresses are read; a redirection is followed (at most MaxRedirects) only
// to another address that is allowed, so a download host's https hops work and nothing leaves https.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace Http {

// For tests only: also allows plain http to the loopback address (the test's own server).
extern bool AllowLoopbackHttp;

// A page read that has not ended after PageTimeoutMs fails, however slowly its bytes trickle in; a
// transfer that receives nothing for StallTimeoutMs fails. Both 30 s; tests shorten them.
extern int PageTimeoutMs;
extern int StallTimeoutMs;
constexpr int MaxRedirects = 3;

// An https address with a host (or, with AllowLoopbackHttp, an http address of 127.0.0.1, ::1 or localhost).
bool AddressAllowed(const std::string& address);

struct TResult {
  bool Ok = false;
  std::string Error;  // why it failed, for the log and the user
};

// The first maxBytes of the page (read from the server, never from a cache). aborted() is asked while
// waiting; when it answers true the read stops as failed.
TResult GetPage(const std::string& address, size_t maxBytes, std::string& body,
                const std::function<bool()>& aborted = {});

// The whole answer into file, replacing it only when every byte arrived (the length the server announced,
// when it announced one): a failed, cut, aborted or too large transfer leaves no file behind.
// progress(total, downloaded) follows each block (total -1 when unknown); aborted() is asked after each
// block and while waiting. maxBytes > 0 stops an answer that announces or sends more than that.
TResult DownloadToFile(const std::string& address, const std::string& file,
                       const std::function<void(int64_t total, int64_t downloaded)>& progress,
                       const std::function<bool()>& aborted, int64_t maxBytes = 0);

}  // namespace Http
