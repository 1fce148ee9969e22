// CtxSheetDoc's web-map backdrop on the views' thread: the tile list, the
// request that follows every view change, freeing tiles within the pixel
// budget, the cache folder and its names, the "WebMap*1" command, and the
// start, wake-up and stop of the fetch thread.

#include <strings.h>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "platform/win/files.h"
#include "presentation/draw/views.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_view.h"
#include "workspace/web_tile_grid.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheFolderName = "WebMapCache";
constexpr int kBudgetScreens = 4;
// The one question before cached pictures go.
constexpr const char* kClearQuestion = "Cached images will be removed. Continue?";

std::atomic<int> g_nextTileId{1};
std::atomic<bool> g_tileDiagnostics{false};

std::uint32_t nowSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

bool sameNameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool isPngName(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

std::string freeLine(const char* pattern, const WebTile& tile) {
  char line[96];
  std::snprintf(line, sizeof line, pattern, tile.id, tile.zoom, tile.column, tile.row);
  return line;
}

}  // namespace

bool CtxSheetDoc::GetTileDiagnostics() { return g_tileDiagnostics.load(); }

void CtxSheetDoc::SetTileDiagnostics(bool on) { g_tileDiagnostics = on; }

// --- The tile list ---------------------------------------------------------------------------

int CtxSheetDoc::AddTile(std::unique_ptr<WebTile> tile) {
  tile->id = g_nextTileId++;
  tile->time = nowSeconds();
  const int id = tile->id;
  {
    std::lock_guard lock(m_tileLock);
    m_tiles.push_front(std::move(tile));
  }
  PostTileMessage(0, id);
  return id;
}

WebTile* CtxSheetDoc::FindTileById(int id) {
  std::lock_guard lock(m_tileLock);
  for (const auto& tile : m_tiles)
    if (tile->id == id) return tile.get();
  return nullptr;
}

std::unique_ptr<WebTile> CtxSheetDoc::UnlinkTile(int id, bool lock) {
  std::unique_lock guard(m_tileLock, std::defer_lock);
  if (lock) guard.lock();
  const auto at = std::find_if(m_tiles.begin(), m_tiles.end(), [id](const auto& tile) { return tile->id == id; });
  if (at == m_tiles.end()) return nullptr;
  std::unique_ptr<WebTile> tile = std::move(*at);
  m_tiles.erase(at);
  return tile;
}

WebTile* CtxSheetDoc::FindPendingTile(int provider, int zoom, int column, int row) {
  for (const auto& tile : m_tiles)
    if (!tile->HasPicture() && tile->provider == provider && tile->zoom == zoom && tile->column == column &&
        tile->row == row)
      return tile.get();
  return nullptr;
}

int CtxSheetDoc::TouchTile(int provider, int zoom, int column, int row) {
  std::lock_guard lock(m_tileLock);
  for (const auto& tile : m_tiles)
    if (tile->HasPicture() && tile->provider == provider && tile->zoom == zoom && tile->column == column &&
        tile->row == row) {
      tile->state |= WebTile::kWanted;
      tile->time = nowSeconds();
      return 1;
    }
  return 0;
}

// --- Requests and the pixel budget -------------------------------------------------------------

void CtxSheetDoc::RequestTiles() {
  const std::array<double, webmap::kTileScaleCount>& scales = webmap::TileScaleTable();
  const double scale = std::round(GetScale());
  m_tileZoom = 0;
  while (m_tileZoom < m_tileDeepestZoom && m_tileZoom + 1 < webmap::kTileScaleCount &&
         scale < 0.75 * scales[static_cast<std::size_t>(m_tileZoom)])
    ++m_tileZoom;
  m_tileLowestZoom = webmap::kLowestTileZoom;
  // The thread never reads the view or the context: it gets their state here.
  const platform::ui::Rect client = GetViewRect();
  m_tileRequest.width = client.width();
  m_tileRequest.height = client.height();
  if (ZizEdovive* foreground = GetForegroundContext()) m_tileRequest.projection = foreground->projection;
  if (m_tileProvider == 0) return;
  m_tileRequest.servers = webmap::TileServersFromSettings();
  FreeTiles();
  SetTileThreadState(1);
}

void CtxSheetDoc::FreeTiles() {
  const auto elsewhere = [this](const WebTile& tile) {
    return tile.provider != m_tileProvider || tile.zoom != m_tileZoom;
  };
  const auto release = [this](TileList::iterator at, const char* line) {
    if (GetTileDiagnostics()) PrintMessage(freeLine(line, **at));
    return m_tiles.erase(at);
  };
  while (!m_tiles.empty() && elsewhere(*m_tiles.front())) release(m_tiles.begin(), "webmap[%d]: free %d %d:%d");
  if (m_tiles.size() < 2) return;
  std::vector<std::pair<std::uint32_t, int>> ages;
  long long area = 0;
  for (auto at = m_tiles.begin(); at != m_tiles.end();) {
    if (elsewhere(**at)) {
      at = release(at, "webmap[%d]: lvl=%d %d:%d");
      continue;
    }
    ages.emplace_back((*at)->time, (*at)->id);
    area += static_cast<long long>((*at)->width) * (*at)->height;
    ++at;
  }
  const platform::ui::ScreenMetrics screen = platform::ui::screenMetrics();
  const long long budget = static_cast<long long>(screen.widthPixels) * screen.heightPixels * kBudgetScreens;
  std::sort(ages.begin(), ages.end());
  for (const auto& [time, id] : ages) {
    if (area <= budget) break;
    (void)time;
    std::unique_ptr<WebTile> tile = UnlinkTile(id, false);
    if (!tile) continue;
    if (GetTileDiagnostics()) PrintMessage(freeLine("webmap[%d]: free %d %d:%d", *tile));
    area -= static_cast<long long>(tile->width) * tile->height;
  }
}

// --- The command ---------------------------------------------------------------------------------

std::string CtxSheetDoc::WebMapCommand(const std::string& text) {
  const int before = m_tileProvider;
  const std::string previous(webmap::ProviderName(before));
  if (text == "getstate") return previous;
  constexpr std::string_view kClearSuffix = " clear";
  int selected = before;
  if (text == "clear") {
    ClearTileCache(0);
  } else if (text == "debug output") {
    SetTileDiagnostics(!GetTileDiagnostics());
  } else if (const int provider = webmap::ProviderNumber(text)) {
    selected = provider == before ? 0 : provider;
    m_tileDeepestZoom = webmap::ProviderByNumber(provider)->deepestZoom;
  } else if (const int cleared = text.ends_with(kClearSuffix)
                                     ? webmap::ProviderNumber(std::string_view(text).substr(0, text.size() - kClearSuffix.size()))
                                     : 0) {
    ClearTileCache(cleared);
  } else {
    selected = 0;
  }
  {
    std::lock_guard lock(m_tileLock);
    m_tileProvider = selected;
    if (selected != 0) RequestTiles();
  }
  if (selected == 0) SetTileThreadState(0);
  UpdateViews(selected != before ? 1 : 0);
  return previous;
}

// --- The cache -------------------------------------------------------------------------------------

int CtxSheetDoc::GetTileCacheDir(std::string& folder) {
  std::lock_guard lock(m_tileLock);
  if (m_tileCacheDir.empty()) {
    const fs::path path = platform::win::writableDataFolder() / kCacheFolderName;
    std::error_code error;
    fs::create_directories(path, error);
    if (!fs::is_directory(path, error)) {
      folder = path.string();
      return 0;
    }
    m_tileCacheDir = path.string();
  }
  folder = m_tileCacheDir;
  return 1;
}

void CtxSheetDoc::ScanTileCache() {
  std::string folder;
  if (!GetTileCacheDir(folder)) {
    PrintMessage("***** cannot create folder " + folder);
    return;
  }
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && isPngName(it->path().filename().string()))
      names.push_back(it->path().filename().string());
  std::lock_guard lock(m_tileLock);
  m_cachedTiles = std::move(names);
}

bool CtxSheetDoc::IsTileCached(const std::string& name) const {
  return std::any_of(m_cachedTiles.rbegin(), m_cachedTiles.rend(),
                     [&name](const std::string& cached) { return sameNameNoCase(cached, name); });
}

void CtxSheetDoc::ForgetCachedTile(const std::string& name) {
  const auto at = std::find_if(m_cachedTiles.rbegin(), m_cachedTiles.rend(),
                               [&name](const std::string& cached) { return sameNameNoCase(cached, name); });
  if (at != m_cachedTiles.rend()) m_cachedTiles.erase(std::next(at).base());
}

void CtxSheetDoc::ClearTileCache(int provider) {
  if (m_cachedTiles.empty()) ScanTileCache();
  if (m_cachedTiles.empty()) return;
  namespace ui = platform::ui;
  if (ui::messageBox(kClearQuestion, {}, ui::kOkCancel | ui::kIconWarning) != ui::kIdOk) return;
  // The underscore keeps provider 1 from taking the names of 10 to 13.
  const std::string prefix = std::to_string(provider) + "_";
  std::string folder;
  GetTileCacheDir(folder);
  std::lock_guard lock(m_tileLock);
  for (std::size_t i = m_cachedTiles.size(); i-- > 0;) {
    const std::string& name = m_cachedTiles[i];
    if (provider != 0 && !name.starts_with(prefix)) continue;
    std::error_code error;
    fs::remove(fs::path(folder) / name, error);
    m_cachedTiles.erase(m_cachedTiles.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// --- The thread's state and messages ---------------------------------------------------------------

void CtxSheetDoc::SetTileThreadState(int state) {
  if (state == 1 && m_cachedTiles.empty()) ScanTileCache();
  m_tileState = state;
  if (state == 1 && !m_tileThread) StartTileThread();
  m_tileSemaphore.release();
}

int CtxSheetDoc::SnapshotTileRequest(TileRequest& request) {
  std::lock_guard lock(m_tileLock);
  if (m_tileZoom < m_tileLowestZoom) return 1;
  request = m_tileRequest;
  request.provider = m_tileProvider;
  request.zoom = m_tileZoom;
  request.scale = webmap::TileScaleTable()[static_cast<std::size_t>(m_tileZoom)];
  return 0;
}

void CtxSheetDoc::PostTileMessage(std::intptr_t wparam, std::intptr_t lparam) {
  // The view is looked up when the message arrives, on its own thread: the
  // fetch thread never holds a view that might go away.
  QMetaObject::invokeMethod(
      m_tileRelay.get(),
      [this, wparam, lparam] {
        if (SheetView* view = GetSheetView()) view->OnTileMessage(wparam, lparam);
      },
      Qt::QueuedConnection);
}

void CtxSheetDoc::StartTileThread() {
  m_tileThread.reset(QThread::create([this] { TileThreadProc(); }));
  m_tileThread->start(QThread::LowPriority);
}

// Every transfer of the thread gives up within a fraction of a second once
// the state leaves "running", so the join is short and nothing the thread
// uses is freed under it.
void CtxSheetDoc::StopTileThread() {
  m_tileState = -1;
  m_tileSemaphore.release();
  if (m_tileThread) {
    m_tileThread->wait();
    m_tileThread.reset();
  }
  std::lock_guard lock(m_tileLock);
  m_tileProvider = 0;
  m_tiles.clear();
}
