#include "platform/Http.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace Http {

bool AllowLoopbackHttp = false;

namespace {

constexpr int kTransferTimeoutMs = 30000;

bool IsLoopbackHost(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

QNetworkRequest MakeRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Cache-Control", "no-cache");
  request.setTransferTimeout(kTransferTimeoutMs);
  return request;
}

// The reply's failure, or "" when it ended well with status 200.
std::string ReplyError(QNetworkReply* reply) {
  if (reply->error() != QNetworkReply::NoError) return reply->errorString().toStdString();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() != 200)
    return "the server answered " + std::to_string(status.toInt()) + " " +
           reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  return {};
}

// Stops the reply when aborted() turns true while the loop waits for data.
void WatchAbort(QEventLoop& loop, QNetworkReply* reply, const std::function<bool()>& aborted, bool& stopped) {
  if (!aborted) return;
  auto* timer = new QTimer(&loop);
  QObject::connect(timer, &QTimer::timeout, &loop, [reply, aborted, &stopped] {
    if (!stopped && !reply->isFinished() && aborted()) {
      stopped = true;
      reply->abort();
    }
  });
  timer->start(50);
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
  std::unique_ptr<QNetworkReply> reply(manager.get(MakeRequest(QUrl(QString::fromStdString(address)))));
  QEventLoop loop;
  bool enough = false, stopped = false;
  WatchAbort(loop, reply.get(), aborted, stopped);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    const QByteArray part = reply->read(qint64(maxBytes - body.size()));
    body.append(part.constData(), size_t(part.size()));
    if (body.size() >= maxBytes) {
      enough = true;  // the rest of the page is not needed
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (stopped) {
    result.Error = "the read was stopped";
  } else if (!enough) {
    const QByteArray rest = reply->read(qint64(maxBytes - body.size()));
    body.append(rest.constData(), size_t(rest.size()));
    result.Error = ReplyError(reply.get());
  }
  result.Ok = result.Error.empty();
  if (!result.Ok) body.clear();
  return result;
}

TResult DownloadToFile(const std::string& address, const std::string& file,
                       const std::function<void(int64_t, int64_t)>& progress, const std::function<bool()>& aborted) {
  TResult result;
  if (!AddressAllowed(address)) {
    result.Error = "not an https address: " + address;
    return result;
  }
  QSaveFile out(QString::fromStdString(file));
  if (!out.open(QIODevice::WriteOnly)) {
    result.Error = "cannot write " + file + ": " + out.errorString().toStdString();
    return result;
  }
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(manager.get(MakeRequest(QUrl(QString::fromStdString(address)))));
  QEventLoop loop;
  int64_t downloaded = 0;
  bool writeFailed = false, stopped = false;
  auto take = [&] {
    while (reply->bytesAvailable() > 0 && !writeFailed) {
      const QByteArray block = reply->read(1024);
      if (out.write(block) != block.size()) writeFailed = true;
      downloaded += block.size();
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (progress) progress(length.isValid() ? length.toLongLong() : -1, downloaded);
    if (writeFailed || (aborted && aborted())) {
      stopped = true;
      reply->abort();
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
  WatchAbort(loop, reply.get(), aborted, stopped);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (!stopped) take();

  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (writeFailed)
    result.Error = "cannot write " + file + ": " + out.errorString().toStdString();
  else if (stopped)
    result.Error = "the download was stopped";
  else if (std::string e = ReplyError(reply.get()); !e.empty())
    result.Error = e;
  else if (length.isValid() && length.toLongLong() != downloaded)
    result.Error = "the download ended after " + std::to_string(downloaded) + " of " +
                   std::to_string(length.toLongLong()) + " bytes";
  if (!result.Error.empty()) {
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
