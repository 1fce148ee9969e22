// The tile download library (tile_download.h): Qt's network access, built
// as a module of its own that only the fetch thread opens.

#include "workspace/tile_download.h"

#include <QByteArray>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>

namespace {

constexpr const char* kUserAgent = "imaged";
// A tile is a few ten kilobytes; a body beyond this is no tile.
constexpr qint64 kTileBodyLimitBytes = 4 * 1024 * 1024;
// How often a transfer that receives nothing looks at the thread's state.
constexpr int kAbortCheckMs = 50;

// Errors before any answer of the server: the address did not open.
bool isConnectionError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

int downloadTile(QNetworkAccessManager& manager, const std::string& address, const std::atomic<int>& state,
                 QImage& picture) {
  const QUrl url(QString::fromStdString(address));
  if (address.empty() || !url.isValid() || url.host().isEmpty()) return kTileCannotOpen;
  if (state.load() != kTilePassRunning) return kTileAborted;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QByteArray body;
  bool aborted = false;
  bool tooLarge = false;
  QEventLoop loop;
  QTimer watch;
  const auto stopIfLeft = [&] {
    if (state.load() == kTilePassRunning || aborted) return;
    aborted = true;
    reply->abort();
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    body += reply->read(kTileBodyLimitBytes + 1 - body.size());
    if (body.size() > kTileBodyLimitBytes && !tooLarge) {
      tooLarge = true;
      reply->abort();
    }
    stopIfLeft();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&watch, &QTimer::timeout, &loop, stopIfLeft);
  watch.start(kAbortCheckMs);
  if (!reply->isFinished()) loop.exec();
  watch.stop();
  if (aborted) return kTileAborted;
  if (tooLarge) return kTileTooLarge;
  if (isConnectionError(reply->error())) return body.isEmpty() ? kTileCannotOpen : kTileReadFailed;
  body += reply->read(kTileBodyLimitBytes + 1 - body.size());
  if (body.size() > kTileBodyLimitBytes) return kTileTooLarge;
  return picture.loadFromData(body) ? kTileDownloaded : kTileNotPicture;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* kwTileSessionOpen() {
  auto* manager = new QNetworkAccessManager;
  manager->setProxy(QNetworkProxy::NoProxy);
  return manager;
}

__attribute__((visibility("default"))) void kwTileSessionClose(void* session) {
  delete static_cast<QNetworkAccessManager*>(session);
}

__attribute__((visibility("default"))) int kwTileDownload(void* session, const char* address,
                                                          const std::atomic<int>* state, QImage* picture) {
  if (!session || !address || !state || !picture) return kTileCannotOpen;
  return downloadTile(*static_cast<QNetworkAccessManager*>(session), address, *state, *picture);
}

}  // extern "C"
