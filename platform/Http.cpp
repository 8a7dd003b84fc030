/*
 * Carries out the blocking reads that Http.h declares, one Qt request per address. MakeRequest
 * builds each request with caching off, manual redirection and the stall timeout. GetPage and
 * DownloadToFile loop over hops: each hop makes a fresh reply, runs a local QEventLoop until the
 * reply finishes, and asks NextHop whether to follow a redirection. WatchAbort polls the caller's
 * abort callback on that loop. Failures become text in TResult.Error, and Ok is set only when that
 * text is empty. The three settings are read again on every call.
 */
#include "platform/Http.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace Http {

bool AllowLoopbackHttp = false;
int PageTimeoutMs = 30000;
int StallTimeoutMs = 30000;

namespace {

// Accepts "localhost" in any case, or a literal address that parses as loopback; other host names
// are never resolved.
bool IsLoopbackHost(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

QNetworkRequest MakeRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Redirections are followed here, one hop at a time, so each target is checked before it is asked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Cache-Control", "no-cache");
  // Qt aborts the reply once no bytes move for this many milliseconds.
  request.setTransferTimeout(StallTimeoutMs);
  return request;
}

// The reply's failure, or "" when it ended well with status 200.
std::string ReplyError(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const std::string answered = status.isValid() ? "the server answered " + std::to_string(status.toInt()) + " " +
                                   reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString()
                                               : std::string();
  // Tested before the reply's own error, so a redirection that ends the read reports its status,
  // for example "the server answered 302 Found".
  if (status.isValid() && status.toInt() / 100 == 3) return answered;  // a redirection that was not followed
  if (reply->error() != QNetworkReply::NoError) return reply->errorString().toStdString();
  // Any other status but 200, such as 204 or 404, fails; a reply with no HTTP status and no error
  // counts as success.
  if (status.isValid() && status.toInt() != 200) return answered;
  return {};
}

// The address a redirection answer points at (resolved against the request's), or an empty URL.
QUrl RedirectTarget(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return {};
  switch (status.toInt()) {
    // Only these five codes redirect; 300 or 304 give an empty URL and end as failures through
    // ReplyError.
    case 301: case 302: case 303: case 307: case 308: break;
    default: return {};
  }
  const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
  if (!location.isValid() || location.isEmpty()) return {};
  // A relative Location such as "/next" is resolved against the reply's own URL.
  return reply->url().resolved(location);
}

// Stops the reply when aborted() turns true while the loop waits for data.
void WatchAbort(QEventLoop& loop, QNetworkReply* reply, const std::function<bool()>& aborted, bool& stopped) {
  if (!aborted) return;
  // Parented to the loop, so the timer goes away with the hop's loop.
  auto* timer = new QTimer(&loop);
  QObject::connect(timer, &QTimer::timeout, &loop, [reply, aborted, &stopped] {
    // stopped keeps abort to one call, and a finished reply is left alone.
    if (!stopped && !reply->isFinished() && aborted()) {
      stopped = true;
      reply->abort();
    }
  });
  timer->start(50);
}

// After an answer that redirects: the next address to ask, or false with why not in error.
bool NextHop(QNetworkReply* reply, int hop, QUrl& url, std::string& error) {
  const QUrl target = RedirectTarget(reply);
  if (target.isEmpty()) return false;
  const std::string address = target.toString().toStdString();
  // Checked before the hop count, so a disallowed target reports that reason even past the limit.
  if (!AddressAllowed(address)) {
    error = "the server redirected to an address that is not https: " + address;
    return false;
  }
  // hop counts from 0: with MaxRedirects 3, replies at hops 0 to 2 may redirect, and a fourth
  // redirection at hop 3 fails.
  if (hop >= MaxRedirects) {
    error = "the server redirected more than " + std::to_string(MaxRedirects) + " times";
    return false;
  }
  url = target;
  return true;
}

}  // namespace

bool AddressAllowed(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  return AllowLoopbackHttp && url.scheme() == "http" && IsLoopbackHost(url.host());
}

TResult GetPage(const std::string& address, size_t maxBytes, std::string& body,
                const std::function<bool()>& aborted) {
  body.clear();
  TResult result;
  if (!AddressAllowed(address)) {
    result.Error = "not an https address: " + address;
    return result;
  }
  QNetworkAccessManager manager;
  // A server that trickles its page would hold the check for as long as it likes: one deadline for
  // the whole read, redirections included.
  QElapsedTimer clock;
  clock.start();
  QUrl url(QString::fromStdString(address));
  for (int hop = 0;; ++hop) {
    // A redirection's body is discarded before the next hop.
    body.clear();
    std::unique_ptr<QNetworkReply> reply(manager.get(MakeRequest(url)));
    QEventLoop loop;
    bool enough = false, stopped = false, late = false;
    WatchAbort(loop, reply.get(), aborted, stopped);
    QTimer deadline;
    deadline.setSingleShot(true);
    // Aborting makes the reply finish, which quits the loop; a reply that finished already is not
    // marked late.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
      if (reply->isFinished()) return;
      late = true;
      reply->abort();
    });
    // What is left of the one budget: with 30000 ms and 12000 ms spent on earlier hops, 18000 ms;
    // spent or negative time gives 0, so the timer fires at once.
    deadline.start(int(std::max<qint64>(0, PageTimeoutMs - clock.elapsed())));
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
      // Reads no more than the room left, so body never grows past maxBytes; with maxBytes 0 the
      // first data ends the read with an empty body.
      const QByteArray part = reply->read(qint64(maxBytes - body.size()));
      body.append(part.constData(), size_t(part.size()));
      if (body.size() >= maxBytes) {
        enough = true;  // the rest of the page is not needed
        // The abort's cancel error is never read, because the enough branch below skips
        // ReplyError: a cut page counts as success.
        reply->abort();
      }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that already finished would never signal the loop to quit again.
    if (!reply->isFinished()) loop.exec();
    if (stopped) {
      result.Error = "the read was stopped";
    } else if (late) {
      // Rounded up to whole seconds: 1500 ms shows as "2 s".
      result.Error = "no complete page arrived within " + std::to_string((PageTimeoutMs + 999) / 1000) + " s";
    } else if (NextHop(reply.get(), hop, url, result.Error)) {
      continue;
    } else if (result.Error.empty() && !enough) {
      // Takes the bytes still buffered when finished arrived without a last readyRead.
      const QByteArray rest = reply->read(qint64(maxBytes - body.size()));
      body.append(rest.constData(), size_t(rest.size()));
      result.Error = ReplyError(reply.get());
    }
    break;
  }
  result.Ok = result.Error.empty();
  if (!result.Ok) body.clear();
  return result;
}

TResult DownloadToFile(const std::string& address, const std::string& file,
                       const std::function<void(int64_t, int64_t)>& progress, const std::function<bool()>& aborted,
                       int64_t maxBytes) {
  TResult result;
  if (!AddressAllowed(address)) {
    result.Error = "not an https address: " + address;
    return result;
  }
  // QSaveFile writes beside the target and replaces it only on commit; cancelWriting drops what
  // was written.
  QSaveFile out(QString::fromStdString(file));
  if (!out.open(QIODevice::WriteOnly)) {
    result.Error = "cannot write " + file + ": " + out.errorString().toStdString();
    return result;
  }
  QNetworkAccessManager manager;
  QUrl url(QString::fromStdString(address));
  std::unique_ptr<QNetworkReply> reply;
  int64_t downloaded = 0;
  bool writeFailed = false, stopped = false, tooLarge = false;
  for (int hop = 0;; ++hop) {
    // reset deletes the previous hop's reply before the next request.
    reply.reset(manager.get(MakeRequest(url)));
    QEventLoop loop;
    auto take = [&] {
      // The body of a redirection is not the file.
      if (!RedirectTarget(reply.get()).isEmpty()) {
        // Drained so the redirection's page never reaches the file.
        reply->readAll();
        return;
      }
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      // Neither an announced length nor a stream without one may fill the disk.
      if (maxBytes > 0 && length.isValid() && length.toLongLong() > maxBytes) tooLarge = true;
      while (reply->bytesAvailable() > 0 && !writeFailed && !tooLarge) {
        // Reads at most one byte past the limit: with maxBytes 1000 and 990 written, up to 11
        // bytes are read, 1001 exceeds 1000 and tooLarge is set.
        const QByteArray block = reply->read(maxBytes > 0 ? std::min<int64_t>(1024, maxBytes + 1 - downloaded) : 1024);
        if (out.write(block) != block.size()) writeFailed = true;
        downloaded += block.size();
        if (maxBytes > 0 && downloaded > maxBytes) tooLarge = true;
      }
      // Reported after each batch of blocks; total is -1 when no Content-Length came.
      if (progress) progress(length.isValid() ? length.toLongLong() : -1, downloaded);
      // The abort makes the reply finish, which ends the loop for this hop.
      if (writeFailed || tooLarge || (aborted && aborted())) {
        stopped = true;
        reply->abort();
      }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    WatchAbort(loop, reply.get(), aborted, stopped);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    // Takes data that arrived with the finish but not through readyRead; skipped once stopped.
    if (!stopped) take();
    // A stopped transfer never follows a redirection.
    if (!stopped && NextHop(reply.get(), hop, url, result.Error)) continue;
    break;
  }

  // The length announced by the last hop's reply, the one whose body went to the file.
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  // An error set already is a redirection that was not followed.
  if (result.Error.empty()) {
    // The own flags are checked first, because the abort they cause would otherwise show only as a
    // cancel error.
    if (writeFailed)
      result.Error = "cannot write " + file + ": " + out.errorString().toStdString();
    else if (tooLarge)
      result.Error = "the file is larger than " + std::to_string(maxBytes / (1024 * 1024)) +
                     " MB, the limit set for downloads";
    else if (stopped)
      result.Error = "the download was stopped";
    else if (std::string e = ReplyError(reply.get()); !e.empty())
      result.Error = e;
    else if (length.isValid() && length.toLongLong() != downloaded)
      result.Error = "the download ended after " + std::to_string(downloaded) + " of " +
                     std::to_string(length.toLongLong()) + " bytes";
  }
  if (!result.Error.empty()) {
    // On any error the file is not replaced, and whatever was there before stays.
    out.cancelWriting();
    return result;
  }
  if (!out.commit()) {
    result.Error = "cannot write " + file + ": " + out.errorString().toStdString();
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace Http
