// Building, sharing and closing views.

#include <cmath>
#include <memory>
#include <new>
#include <numbers>

#include "formats/registry/load_library.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_fonts.h"
#include "presentation/draw/detail/view_charts.h"
#include "presentation/draw/palettes.h"
#include "presentation/draw/views.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/object_store.h"

namespace {

// Starting size for the heap of a view that gets none from its opener.
constexpr std::size_t kViewHeapInitialBytes = 10240;
constexpr int kExclusiveEntry = 1;

double radiansOf(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The default world: -179 to 179 degrees of longitude, 80 degrees either side.
std::array<double, 4> defaultWorldLimits() {
  // The order is west, north, east, south, in radians: -179 degrees becomes about -3.124 and 80
  // degrees about 1.396.
  return {radiansOf(-179), radiansOf(80), radiansOf(179), radiansOf(-80)};
}

// A view's parts that need a heap, and releases them.
void releaseViewParts(ZizEdovive& view) {
  if (view.palette) platform::gdi::DeleteObject(view.palette);
  view.palette = nullptr;
  if (view.handlers) Tool_ChainDestroy(view.handlers);
  view.handlers = nullptr;
  if (view.displayGroups) Load_DestroyDisplayGroupTable(view.displayGroups);
  view.displayGroups = nullptr;
  // The heap goes last because the handler chain and the group table were created on it. A heap
  // lent by the opener is only forgotten here, not destroyed.
  if (view.ownsHeap && view.heap) Tool_HeapDestroy(view.heap);
  view.heap = nullptr;
}

std::unique_ptr<ZizEdovive> buildView(const char* name, ToolHeap* heap, const GeodProjection* projection,
                                      const double* worldLimits, double scale, const GeodGeoPoint* centre) {
  auto view = std::make_unique<ZizEdovive>();
  // Noted before a heap is substituted, since this flag later tells releaseViewParts whether
  // destroying the heap is the view's business.
  view->ownsHeap = heap == nullptr;
  view->heap = heap ? heap : Tool_HeapCreate(kViewHeapInitialBytes, 0);
  if (!view->heap) return nullptr;
  view->name = name;
  view->projection = projection ? *projection : Load_DefaultProjection();
  view->projectionFuncs = Load_CreateProjectionFuncs(view->heap, &view->projection);
  // The chain is only created once the projection functions exist, so the single test of handlers
  // below covers both failures.
  view->handlers = view->projectionFuncs ? Tool_ChainCreate(view->heap) : nullptr;
  if (!view->handlers) {
    releaseViewParts(*view);
    return nullptr;
  }
  // A scale of 1.0 or less, such as 0, leaves the projection with the scale it came with.
  if (scale > 1.0) Geod_SetScale(scale, &view->projection);
  if (centre) Geod_SetCentre(*centre, &view->projection);
  // Read back after the scale and centre are set, so view->centre agrees with the projection
  // whether or not the opener gave a centre.
  Geod_GetCentre(&view->centre, view->projection);
  if (worldLimits)
    std::copy(worldLimits, worldLimits + 4, view->worldLimits.begin());
  else
    view->worldLimits = defaultWorldLimits();
  view->palette = Draw_CreateDefaultPalette(view->heap);
  view->displayGroups = Load_CreateDisplayGroupTable(view->heap, 0);
  view->depthZones.assign(DRAW_DEFAULT_ZONES.begin(), DRAW_DEFAULT_ZONES.end());
  // This points into the view's own depthZones, so it has to be taken after the assign, and again
  // after anything that moves that storage.
  view->depthSettings.zones = view->depthZones.data();
  view->presentationTables = Draw_GetGlobalTables();
  // Initialised last: the failure returns above have no lock to close, while a caller that drops a
  // finished view must close it.
  RwLock_Init(&view->lock);
  return view;
}

ZizEdovive* viewOf(ToolRegEntry* entry) { return static_cast<ZizEdovive*>(Tool_RegGetData(entry, nullptr)); }

// The entry of the name locked, registering a view built from the rest
// first when there is none.
ToolRegEntry* lockOrRegisterView(ToolRegFolder* folder, const char* name, ToolHeap* heap,
                                 const GeodProjection* projection, const double* worldLimits, double scale,
                                 const GeodGeoPoint* centre) {
  // A view already registered is shared as it stands; the heap, projection, limits, scale and
  // centre passed in are then ignored.
  if (ToolRegEntry* entry = Tool_RegLockEntry(folder, name, kExclusiveEntry)) return entry;
  std::unique_ptr<ZizEdovive> view = buildView(name, heap, projection, worldLimits, scale, centre);
  if (!view) return nullptr;
  // Registered by pointer: the entry holds the view from here on.
  if (Tool_RegAdd(folder, name, DRAW_VIEW_ENTRY_TYPE, view.get(), 0) != 0) {
    RwLock_Close(&view->lock);
    releaseViewParts(*view);
    return nullptr;
  }
  view.release();
  return Tool_RegLockEntry(folder, name, kExclusiveEntry);
}

}  // namespace

// Each successful open adds one to useCount and needs its own Draw_CloseView. The folder stays
// exclusively locked from look-up to count, so two openers of one name cannot both build a view.
ZizEdovive* Draw_OpenView(const char* name, ToolHeap* heap, const GeodProjection* projection,
                          const double* worldLimits, double scale, const GeodGeoPoint* centre) {
  if (!name) name = DRAW_GLOBAL_VIEW_NAME;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kLoadViewFolder, kExclusiveEntry);
  if (!folder) return nullptr;
  ZizEdovive* view = nullptr;
  try {
    if (ToolRegEntry* entry = lockOrRegisterView(folder, name, heap, projection, worldLimits, scale, centre)) {
      view = viewOf(entry);
      ++view->useCount;
      Tool_RegUnlockEntry(entry, kExclusiveEntry);
    }
  } catch (const std::bad_alloc&) {
    // Caught here so that control still reaches the folder's unlock; running out of memory then
    // looks to the caller like any other failed open, a null view.
    view = nullptr;
  }
  Tool_RegUnlockFolder(folder, kExclusiveEntry);
  return view;
}

// The folder is taken before the view's lock, so no opener can take up a view
// that its last close is destroying.
int Draw_CloseView(ZizEdovive* view) {
  if (!view || !view->heap) return DRAW_ERR_NULL;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kLoadViewFolder, kExclusiveEntry);
  RwLock_LockWrite(&view->lock, RWLOCK_INFINITE);
  // With two openers the first close takes the count from 2 to 1 and returns here; the second
  // takes it to 0 and goes on to destroy the view.
  if (--view->useCount > 0) {
    RwLock_UnlockWrite(&view->lock);
    if (folder) Tool_RegUnlockFolder(folder, kExclusiveEntry);
    return DRAW_OK;
  }
  // Done while view->displayGroups still exists, because releasing a chart unlinks its groups from
  // that table.
  for (auto& entry : view->charts) draw::detail::releaseViewChart(*view, *entry);
  view->charts.clear();
  RwLock_UnlockWrite(&view->lock);
  RwLock_Close(&view->lock);
  // Copied because the registry entry is removed by name after the view, and the name in it, are
  // gone.
  const std::string name = view->name;
  releaseViewParts(*view);
  delete view;
  // By now the view is destroyed, so this error reports only that its registry entry could not be
  // removed.
  if (!folder) return DRAW_ERR_NO_FOLDER;
  const int removed = Tool_RegRemove(folder, name.c_str());
  Tool_RegUnlockFolder(folder, kExclusiveEntry);
  return removed == 0 ? DRAW_OK : DRAW_ERR_NOT_IN_VIEW;
}
