/*
 * Keeps a list of map files addressed by index, with their values, names and cached cells.
 * Registering a file opens it just long enough to copy its values; acquiring it opens it again and
 * compares version and id with them. Releasing counts down and closes the map at the end of the
 * count. The entries share one name table, one wide text store and one cell cache, which
 * MapSet_Init prepares.
 */
#include "kwlib/workbench/map/map_set.h"

#include <algorithm>
#include <cstring>

#include "kwlib/files/std_file.h"
#include "kwlib/workbench/codepage.h"

namespace kwlib::workbench {
namespace {

constexpr std::int32_t kDefaultCodePage = 1251;

// Null for an index outside the list. The pointer goes into a vector, so it must not be kept
// across a MapSet_Register, which may move the entries.
MapSetEntry* entryAt(MapSet* set, std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(set->entries.size()) ? &set->entries[std::size_t(index)]
                                                                              : nullptr;
}

std::int32_t valueOr(const QnmMap& map, std::uint32_t slot, std::int32_t absent) {
  QnmValue value;
  return map.GetValue(slot, &value) && value.kind == kValueInteger ? value.integer : absent;
}

// Compares with both edges of the other extent, so swapped edges do no harm: 12 to 15 widened by
// west 20, east 10 becomes 10 to 20.
void widenExtent(QnmExtent& extent, const QnmExtent& other) {
  extent.west = std::min({extent.west, other.west, other.east});
  extent.south = std::min({extent.south, other.south, other.north});
  extent.east = std::max({extent.east, other.west, other.east});
  extent.north = std::max({extent.north, other.south, other.north});
}

}  // namespace

void MapSet_Init(MapSet* set) {
  set->entries.clear();
  set->entries.reserve(100);
  cNameTable_Init(&set->paths, 256, 512);
  set->wide.clear();
  set->cellCache = CellCache{};
  set->readBuffer = CellReadBuffer{};
  set->extent = QnmExtent{};
  set->folder.clear();
}

void MapSet_Clear(MapSet* set) {
  // Goes first, because dropping cached cells writes to the maps, which must still be there.
  CellCache_Release(set, -1);
  set->readBuffer.bytes.clear();
  for (MapSetEntry& entry : set->entries) {
    if (entry.map) entry.map->Close();
    entry.map.reset();
  }
  set->entries.clear();
  cNameTable_Free(&set->paths);
  set->wide.clear();
}

void MapSet_Destroy(MapSet* set) {
  MapSet_Clear(set);
  set->cellCache.entries.clear();
  set->readBuffer.bytes.shrink_to_fit();
}

// Returns the entry's index, or -1 when the file cannot be opened or the set already holds the
// same or a newer edition. The new entry has no open map yet; MapSet_Acquire supplies it.
std::int32_t MapSet_Register(MapSet* set, const char* path) {
  if (!path) return -1;
  MapSetEntry entry;
  const std::int32_t offset = cNameTable_Add(&set->paths, path, -1);
  if (offset < 0) return -1;
  entry.path = static_cast<std::uint32_t>(offset);
  auto map = std::make_unique<QnmMap>();
  int kind = 0;
  if (!map->Open(path, &kind, &entry.extent)) return -1;
  widenExtent(set->extent, entry.extent);
  entry.flags = kSetMade;
  if (kind == 1) entry.flags |= kSetOwnContainer;
  if (map->GetSlot34() != 0 && map->GetSlot34() != -1) entry.flags |= kSetSlot34;
  QnmValue value;
  if (map->GetValue(85, &value)) entry.flags |= kSetSubRouter;
  if (valueOr(*map, kSlotRegionMap, -1) == 1 && map->GetRegionMapCount() == 0) entry.flags |= kSetRegionWithoutMaps;
  entry.version = static_cast<std::uint16_t>(valueOr(*map, kSlotVersion, 0));
  entry.subversion = static_cast<std::uint16_t>(valueOr(*map, kSlotSubversion, 0));
  entry.uniqueId = valueOr(*map, kSlotUniqueId, 0);
  entry.scaMax = valueOr(*map, kSlotScaMax, -1);
  entry.scale = valueOr(*map, kSlotScale, -1);
  if (map->GetValue(33, &value) && value.kind == kValueText) {
    const std::int32_t codePage = valueOr(*map, kSlotCodePage, kDefaultCodePage);
    std::u16string wide(2 * std::strlen(value.text) + 1, u'\0');
    CodePageToWideZ(static_cast<std::uint32_t>(codePage), value.text, wide.data(), static_cast<std::int32_t>(wide.size()));
    entry.wide[0] = static_cast<std::int32_t>(set->wide.size());
    const std::u16string text(wide.c_str());
    set->wide.insert(set->wide.end(), text.begin(), text.end());
    set->wide.push_back(u'\0');
  }
  // Editions of one map (equal unique id) keep the newest.
  std::int32_t freeSlot = -1;
  // The version takes the high 16 bits, so 3.2 gives 196610 and beats 2.9 with 131081.
  const std::uint32_t edition = std::uint32_t(entry.version) << 16 | entry.subversion;
  for (std::size_t i = 0; i < set->entries.size(); ++i) {
    MapSetEntry& existing = set->entries[i];
    if (existing.flags & kSetFreeSlot) {
      freeSlot = static_cast<std::int32_t>(i);
      continue;
    }
    if (existing.uniqueId != entry.uniqueId) continue;
    if ((std::uint32_t(existing.version) << 16 | existing.subversion) < edition) {
      // The older entry keeps its place, so indices already handed out stay valid; it only stops
      // answering to this id.
      existing.uniqueId = -1;
      break;
    }
    map->Close();
    return -1;
  }
  map->Close();
  if (freeSlot >= 0) {
    set->entries[std::size_t(freeSlot)] = std::move(entry);
    return freeSlot;
  }
  set->entries.push_back(std::move(entry));
  return static_cast<std::int32_t>(set->entries.size() - 1);
}

std::int32_t MapSet_AddMap(MapSet* set, const char* path) {
  const std::int32_t index = MapSet_Register(set, path);
  if (index < 0) return -1;
  MapSetEntry* entry = entryAt(set, index);
  if (entry->flags & kSetFreeSlot) entry->flags &= ~kSetEnabled;
  else entry->flags |= kSetEnabled;
  // Entries refer to their names by offset, and MapSet_Acquire looks the name up after this, so
  // sorting must leave the offsets valid.
  cNameTable_Sort(&set->paths);
  int changed = 0;
  return MapSet_Acquire(set, index, &changed) ? index : -1;
}

// Returns 1 with the map open. An unknown, disabled or unreadable map gives 0, and so does a newly
// opened file whose version, subversion or id differs from the entry; only that case sets changed.
int MapSet_Acquire(MapSet* set, std::int32_t index, int* changed) {
  if (changed) *changed = 0;
  MapSetEntry* entry = entryAt(set, index);
  if (!entry) return 0;
  entry->flags &= ~kSetReleased;
  // Set afresh, not added to: two acquires in a row do not call for twice the releases.
  entry->useCount = kSetUseCount;
  if (!(entry->flags & kSetEnabled)) return 0;
  if (entry->map) return 1;
  auto map = std::make_unique<QnmMap>();
  int kind = 0;
  QnmExtent extent;
  if (!map->Open(cNameTable_GetName(&set->paths, entry->path), &kind, &extent)) return 0;
  const auto differs = [&](std::uint32_t slot, std::int32_t stored) {
    const std::int32_t value = valueOr(*map, slot, -1);
    return value != -1 && value != stored;
  };
  const bool differ = differs(kSlotVersion, entry->version) || differs(kSlotSubversion, entry->subversion) ||
                      differs(kSlotUniqueId, entry->uniqueId);
  entry->map = std::move(map);
  if (differ) {
    if (changed) *changed = 1;
    return 0;
  }
  if (kind == 1) entry->flags |= kSetOwnContainer;
  entry->extent = extent;
  return 1;
}

void MapSet_Release(MapSet* set, std::int32_t index, bool force) {
  MapSetEntry* entry = entryAt(set, index);
  if (!entry) return;
  entry->flags |= kSetReleased;
  if (!entry->map) return;
  entry->map->CellCache().Clear();
  if (force) entry->useCount = 0;
  // With a count of 3, the first two releases leave 2 and 1 and keep the map open; the third
  // closes it.
  if (--entry->useCount > 0) return;
  entry->useCount = 0;
  // Must precede Close and reset, since dropping this map's cells reaches the map through its
  // entry.
  CellCache_Release(set, index);
  entry->map->Close();
  entry->map.reset();
}

QnmMap* MapSet_GetMap(MapSet* set, std::int32_t index) {
  MapSetEntry* entry = entryAt(set, index);
  return entry && (entry->flags & kSetEnabled) ? entry->map.get() : nullptr;
}

int MapSet_GetValue(MapSet* set, std::int32_t index, std::uint32_t slot, QnmValue* value) {
  MapSetEntry* entry = entryAt(set, index);
  return entry && entry->map && entry->map->GetValue(slot, value) ? 1 : 0;
}

const char* MapSet_GetFileName(MapSet* set, std::int32_t index) {
  MapSetEntry* entry = entryAt(set, index);
  return entry ? cNameTable_GetName(&set->paths, entry->path) : nullptr;
}

// The result lives in the set and is overwritten by the next call; MapSet_OpenMember therefore
// takes a copy.
const char* MapSet_GetFolder(MapSet* set, std::int32_t index) {
  const char* path = MapSet_GetFileName(set, index);
  if (!path) return nullptr;
  cStdFile file;
  cStdFile_InitPath(&file, path, false);
  const char* folder = cStdFile_GetFolder(&file);
  set->folder = folder ? folder : "";
  cStdFile_Free(&file);
  return set->folder.c_str();
}

// Needs a map that is already open; it does not open one itself.
KwStream* MapSet_OpenMember(MapSet* set, std::int32_t index, std::uint32_t slot, bool localOnError, bool compare,
                            bool write) {
  MapSetEntry* entry = entryAt(set, index);
  if (!entry || !entry->map) return nullptr;
  const std::string folder = MapSet_GetFolder(set, index);
  KwStream* stream = entry->map->OpenMemberStream(folder.c_str(), slot, localOnError, compare, write);
  if (!stream) return nullptr;
  stream->Rewind();
  stream->m_mapIdentity = entry->uniqueId;
  stream->m_mapIndex = index;
  return stream;
}

void MapSet_DropCell(MapSet* set, std::int32_t index, std::int32_t cell, std::int32_t value) {
  MapSetEntry* entry = entryAt(set, index);
  if (!entry || cell == -1 || !entry->map) return;
  entry->map->SetCellCacheSlot(static_cast<std::uint32_t>(cell), value);
}

// Null when the map gave no date text. The pointer goes into the shared store and may become
// invalid with the next MapSet_Register.
const char16_t* MapSet_GetIssueDate(MapSet* set, std::int32_t index) {
  MapSetEntry* entry = entryAt(set, index);
  return entry && entry->wide[0] >= 0 ? set->wide.data() + entry->wide[0] : nullptr;
}

// Empties the cells of one map, or of the whole cache for -1. The memory in use is summed anew
// from the objects that stay: with 100 bytes for map 0 and 40 for map 1, releasing map 1 leaves
// 100.
void CellCache_Release(MapSet* set, std::int32_t mapIndex) {
  CellCache& cache = set->cellCache;
  cache.inUse = 0;
  for (CellCache::Entry& entry : cache.entries) {
    if (mapIndex != -1 && entry.map != mapIndex) {
      if (entry.object) cache.inUse += entry.object->GetMemorySize();
      continue;
    }
    if (entry.object) MapSet_DropCell(set, entry.map, entry.cell, -1);
    entry.object.reset();
    entry.map = entry.cell = -1;
  }
  if (mapIndex == -1) {
    cache.entries.clear();
    cache.counter = 0;
  }
}

}  // namespace kwlib::workbench
