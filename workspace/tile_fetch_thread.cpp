// The fetch thread of a document's web-map backdrop: it waits for a request,
// lays out the tiles that cover the view, takes each from the cache folder
// or downloads it, and tells the first sheet view of every tile. It reads
// only what the views' thread copied for it under the tile lock, and it
// holds that lock only for short steps, never during a transfer.

#include <dlfcn.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/win/files.h"
#include "platform/win/library_calls.h"
#include "support/geodesy/projection_ops.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/tile_download.h"
#include "workspace/web_tile_grid.h"

namespace {

// The download library's calls, found once for the process: beside the
// program, else where the build made it. All null when it did not open, and
// every tile then fails to open.
struct DownloadCalls {
  TileSessionOpenCall open = nullptr;
  TileSessionCloseCall close = nullptr;
  TileDownloadCall download = nullptr;
};

const DownloadCalls& downloadCalls() {
  static const DownloadCalls calls = [] {
    const std::string besideProgram = (platform::win::programFolder() / kTileDownloadLibrary).string();
    void* library = nullptr;
    for (const std::string& path : {besideProgram, std::string(KW_TILE_DOWNLOAD_BUILT)})
      if ((library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    DownloadCalls found;
    if (!library || !platform::win::findLibraryCall(library, kTileSessionOpenName, found.open) ||
        !platform::win::findLibraryCall(library, kTileSessionCloseName, found.close) ||
        !platform::win::findLibraryCall(library, kTileDownloadName, found.download))
      return DownloadCalls{};
    return found;
  }();
  return calls;
}

// The network session of one pass, opened at its first download: a pass that
// finds every tile in the cache opens no network library.
class DownloadSession {
 public:
  DownloadSession() = default;
  ~DownloadSession() {
    if (m_handle) downloadCalls().close(m_handle);
  }
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  int download(const std::string& address, const std::atomic<int>& state, QImage& picture) {
    const DownloadCalls& calls = downloadCalls();
    if (!m_handle && calls.open) m_handle = calls.open();
    return m_handle ? calls.download(m_handle, address.c_str(), &state, &picture) : kTileCannotOpen;
  }

 private:
  void* m_handle = nullptr;
};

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
    PostTileMessage(before == kTilePassRunning ? 3 : before, 0);
    platform::win::waitForSingle(&m_tileSemaphore, platform::win::kInfinite);
    const int state = m_tileState.load();
    PostTileMessage(state, 0);
    if (state == -1) return;
    // Only a request still standing starts a pass: a stop or exit written
    // meanwhile wins.
    int requested = 1;
    if (m_tileState.compare_exchange_strong(requested, kTilePassRunning)) RunTilePass();
  }
}

void CtxSheetDoc::RunTilePass() {
  const auto going = [this] { return m_tileState.load() == kTilePassRunning; };
  DownloadSession session;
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
      const int result = session.download(*address, m_tileState, picture);
      if (result == kTileAborted) return;
      {
        std::lock_guard lock(m_tileLock);
        WebTile* tile = FindTileById(id);
        if (!tile) continue;
        if (result == kTileCannotOpen) {
          tile->state = WebTile::kConnectError;
        } else if (result != kTileDownloaded) {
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
