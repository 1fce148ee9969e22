// The fetch thread of a document's web-map backdrop: it waits for a request,
// lays out the tiles that cover the view, takes each from the cache folder
// or downloads it, and tells the first sheet view of every tile. It reads
// only what the views' thread copied for it under the tile lock, and it
// holds that lock only for short steps, never during a transfer.

#include <QByteArray>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/geodesy/projection_ops.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/web_tile_grid.h"

namespace {

// Results of a download.
constexpr int kDownloaded = 0;
constexpr int kAborted = 1;
constexpr int kCannotOpen = -3;
constexpr int kReadFailed = -5;
constexpr int kTooLarge = -6;
constexpr int kNotPicture = -7;

constexpr const char* kUserAgent = "imaged";
// A tile is a few ten kilobytes; a body beyond this is no tile.
constexpr qint64 kTileBodyLimitBytes = 4 * 1024 * 1024;
// How often a transfer that receives nothing looks at the thread's state.
constexpr int kAbortCheckMs = 50;
constexpr int kRunning = 2;

// Errors before any answer of the server: the address did not open.
bool isConnectionError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Fetches the address into the picture: 0, 1 when the state left
// "running", or the negative code of the failure.
int DownloadTile(QNetworkAccessManager& manager, const std::string& address, const std::atomic<int>& state,
                 QImage& picture) {
  const QUrl url(QString::fromStdString(address));
  if (address.empty() || !url.isValid() || url.host().isEmpty()) return kCannotOpen;
  if (state.load() != kRunning) return kAborted;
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
    if (state.load() == kRunning || aborted) return;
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
  if (aborted) return kAborted;
  if (tooLarge) return kTooLarge;
  if (isConnectionError(reply->error())) return body.isEmpty() ? kCannotOpen : kReadFailed;
  body += reply->read(kTileBodyLimitBytes + 1 - body.size());
  if (body.size() > kTileBodyLimitBytes) return kTooLarge;
  return picture.loadFromData(body) ? kDownloaded : kNotPicture;
}

std::string cacheName(int provider, int zoom, int column, int row) {
  char name[64];
  std::snprintf(name, sizeof name, "%d_%d_%d_%d.png", provider, zoom, column, row);
  return name;
}

struct TileRange {
  int firstColumn = 0;
  int lastColumn = 0;
  int firstRow = 0;
  int lastRow = 0;
};

// The tiles under the view's upper-left pixel and lower-right corner.
std::optional<TileRange> viewTiles(const CtxSheetDoc::TileRequest& request) {
  GeodGeoPoint upperLeft;
  GeodGeoPoint lowerRight;
  if (Geod_PlaneToGeo({0, 0}, &upperLeft, request.projection) != 0 ||
      Geod_PlaneToGeo({static_cast<double>(request.width), static_cast<double>(request.height)}, &lowerRight,
                      request.projection) != 0)
    return std::nullopt;
  int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (!webmap::GeoToTile(upperLeft, c0, r0, request.provider, request.zoom) ||
      !webmap::GeoToTile(lowerRight, c1, r1, request.provider, request.zoom))
    return std::nullopt;
  return TileRange{std::min(c0, c1), std::max(c0, c1), std::min(r0, r1), std::max(r0, r1)};
}

}  // namespace

void CtxSheetDoc::TileThreadProc() {
  for (;;) {
    const int before = m_tileState.load();
    PostTileMessage(before == kRunning ? 3 : before, 0);
    platform::win::waitForSingle(&m_tileSemaphore, platform::win::kInfinite);
    const int state = m_tileState.load();
    PostTileMessage(state, 0);
    if (state == -1) return;
    // Only a request still standing starts a pass: a stop or exit written
    // meanwhile wins.
    int requested = 1;
    if (m_tileState.compare_exchange_strong(requested, kRunning)) RunTilePass();
  }
}

void CtxSheetDoc::RunTilePass() {
  const auto going = [this] { return m_tileState.load() == kRunning; };
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  TileRequest request;
  if (SnapshotTileRequest(request)) return;
  const std::optional<TileRange> range = viewTiles(request);
  if (!range) return;
  const int provider = request.provider;
  const int zoom = request.zoom;
  std::string folder;
  const bool caching = GetTileCacheDir(folder) != 0;

  // First the records, so that the view shows every tile's place at once.
  for (int row = range->firstRow; row <= range->lastRow; ++row)
    for (int column = range->firstColumn; column <= range->lastColumn; ++column) {
      if (TouchTile(provider, zoom, column, row)) continue;
      if (!going()) return;
      auto tile = std::make_unique<WebTile>();
      tile->provider = provider;
      tile->zoom = zoom;
      tile->column = column;
      tile->row = row;
      webmap::TileFootprint footprint;
      if (!webmap::TileToGeo(column, row, request.projection, footprint, provider, zoom, request.scale)) continue;
      tile->northWest = footprint.northWest;
      tile->southEast = footprint.southEast;
      tile->width = footprint.width;
      tile->height = footprint.height;
      AddTile(std::move(tile));
    }

  for (int row = range->firstRow; row <= range->lastRow; ++row)
    for (int column = range->firstColumn; column <= range->lastColumn; ++column) {
      int id = 0;
      {
        std::lock_guard lock(m_tileLock);
        if (!going()) return;
        const WebTile* tile = FindPendingTile(provider, zoom, column, row);
        if (!tile) continue;
        id = tile->id;
      }
      const std::optional<std::string> address = webmap::TileAddress(request.servers, provider, zoom, column, row);
      if (!address) continue;
      const std::string name = cacheName(provider, zoom, column, row);
      const std::string path = folder + "/" + name;
      if (caching) {
        std::unique_lock lock(m_tileLock);
        if (IsTileCached(name)) {
          QImage cached;
          if (!cached.load(QString::fromStdString(path))) {
            ForgetCachedTile(name);
          } else {
            if (!going()) return;
            if (WebTile* tile = FindTileById(id)) {
              tile->picture = std::move(cached);
              tile->state = WebTile::kFromCache;
            }
            lock.unlock();
            PostTileMessage(0, id);
            continue;
          }
        }
      }
      QImage picture;
      const int result = DownloadTile(manager, *address, m_tileState, picture);
      if (result == kAborted) return;
      {
        std::lock_guard lock(m_tileLock);
        WebTile* tile = FindTileById(id);
        if (!tile) continue;
        if (result == kCannotOpen) {
          tile->state = WebTile::kConnectError;
        } else if (result != kDownloaded) {
          tile->state = WebTile::kLoadError;
        } else {
          tile->picture = std::move(picture);
          tile->state = WebTile::kLoaded;
          // A tile that cannot be saved is shown all the same and fetched again next time.
          if (caching && tile->picture.save(QString::fromStdString(path), "PNG") && !IsTileCached(name))
            m_cachedTiles.push_back(name);
        }
      }
      PostTileMessage(0, id);
    }
}
