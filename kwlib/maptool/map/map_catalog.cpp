/*
 * Holds the list of registered maps and opens or closes them as needed. An entry is found by its
 * path through m_paths, whose stored number is the entry's index; its title and child names are
 * reached by offsets into the shared m_wide buffer. AddMap runs the whole way: it registers the
 * path, opens the map, lets Rebuild drop displaced entries and reload the rest, then opens the map
 * again under its new index. The member methods need a map that ActivateMap has opened; without
 * one they return null, false or -1.
 */
#include "kwlib/maptool/map/map_catalog.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "kwlib/maptool/std_file.h"
#include "kwlib/xml/str_dict.h"
#include "kwlib/maptool/text/codepage.h"

namespace kwlib::maptool {
namespace {

constexpr std::uint32_t kSelectableHeaderFlag = 0x40;
constexpr std::int32_t kDescriptionCodePage = 1251;

std::u16string wideFrom(const char* text, std::int32_t codePage) {
  if (!text) return {};
  // The room is one unit per byte plus the end mark. The text is then cut at the first zero, so
  // "abc" ends with length 3, not 4.
  std::u16string wide(std::strlen(text) + 1, u'\0');
  CodePageToWide(static_cast<std::uint32_t>(codePage), static_cast<std::uint32_t>(wide.size()), wide.data(), text);
  return std::u16string(wide.c_str());
}

// -1 is the mark for a missing field, so a field that really holds -1 reads as absent as well.
std::int32_t fieldOr(const QnmMap& map, std::uint32_t field, std::int32_t absent) {
  const std::int32_t value = map.Field(field);
  return value == -1 ? absent : value;
}

}  // namespace

KwMapCatalog::KwMapCatalog() { cStrDict_Init(&m_paths); }

KwMapCatalog::~KwMapCatalog() {
  m_entries.clear();
  cStrDict_Free(&m_paths);
}

MapEntry* KwMapCatalog::entry(std::int32_t index) {
  return index >= 0 && index < Count() ? &m_entries[static_cast<std::size_t>(index)] : nullptr;
}

const MapEntry* KwMapCatalog::Entry(std::int32_t index) const {
  return index >= 0 && index < Count() ? &m_entries[static_cast<std::size_t>(index)] : nullptr;
}

QnmMap* KwMapCatalog::OpenMap(std::int32_t index) const {
  const MapEntry* e = Entry(index);
  return e ? e->map.get() : nullptr;
}

std::int32_t KwMapCatalog::FindMap(const char* path) const {
  const std::int32_t index = cStrDict_Find(&m_paths, path);
  return Entry(index) ? index : -1;
}

std::int32_t KwMapCatalog::AddMap(const char* path) {
  std::int32_t index = RegisterMap(path);
  if (index < 0) return -1;
  entry(index)->flags |= kMapSelected;
  cStrDict_SortIndex(&m_paths);
  bool changed = false;
  if (!ActivateMap(index, &changed)) return -1;
  Rebuild();
  // Rebuild closed every map and may have dropped an entry: if new entry 1 displaced old entry 0,
  // the new map is now at 0, so it is looked up and opened again. LoadMapInfo also reset its
  // flags, and a map it did not select fails here with -1.
  index = FindMap(path);
  if (!ActivateMap(index, &changed)) return -1;
  entry(index)->map->ClearReservedValues();
  return index;
}

std::int32_t KwMapCatalog::RegisterMap(const char* path) {
  if (!path) return -1;
  if (const std::int32_t known = FindMap(path); known >= 0) return known;
  MapEntry fresh;
  auto map = std::make_unique<QnmMap>(this);
  if (!map->Open(path, nullptr, nullptr, nullptr)) return -1;
  // A missing identity becomes 0, as -1 is the mark for an entry that Rebuild is to drop.
  fresh.uniqueid = fieldOr(*map, kFieldUniqueId, 0);
  fresh.version = static_cast<std::uint16_t>(fieldOr(*map, kFieldVersion, 0));
  fresh.subversion = static_cast<std::uint16_t>(fieldOr(*map, kFieldSubversion, 0));
  fresh.convertedAt = map->ConvertedAt();
  // Of two maps with one identity the greater version key wins, then the
  // later conversion; on a full tie the map added last.
  const std::uint32_t key = std::uint32_t(fresh.version) << 16 | fresh.subversion;
  for (MapEntry& existing : m_entries) {
    if (existing.uniqueid != fresh.uniqueid) continue;
    // The version fills the upper 16 bits: version 2 with subversion 5 gives 0x00020005 and beats
    // version 1 with subversion 900, which gives 0x00010384.
    const std::uint32_t existingKey = std::uint32_t(existing.version) << 16 | existing.subversion;
    if (existingKey > key || (existingKey == key && existing.convertedAt > fresh.convertedAt)) return -1;
    // The displaced entry stays in the list until Rebuild, so no index moves here.
    existing.uniqueid = -1;
    break;
  }
  map.reset();
  const std::int32_t index = Count();
  fresh.path = cStrDict_Append(&m_paths, path, index);
  if (fresh.path < 0) return -1;
  m_entries.push_back(std::move(fresh));
  return index;
}

bool KwMapCatalog::ActivateMap(std::int32_t index, bool* changed) {
  *changed = false;
  MapEntry* e = entry(index);
  if (!e) return false;
  e->flags &= ~kMapReleased;
  if ((e->flags & kMapBroken) || !(e->flags & kMapSelected)) return false;
  // Renewed on an already open map too, which restarts its countdown in ReleaseMap.
  e->keepAlive = kKeepAlive;
  if (e->map) return true;
  // Counts entries, not open maps. Those ranked beyond the first kMaxOpenMaps by keepAlive are
  // released, apart from the map now wanted; at equal keepAlive the earlier entries are kept.
  if (Count() > kMaxOpenMaps) {
    std::vector<std::int32_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return m_entries[static_cast<std::size_t>(a)].keepAlive > m_entries[static_cast<std::size_t>(b)].keepAlive;
    });
    for (std::size_t k = kMaxOpenMaps; k < order.size(); ++k) {
      if (order[k] == index) continue;
      // From 0 the countdown in ReleaseMap falls to -1, which closes the map in one call.
      m_entries[static_cast<std::size_t>(order[k])].keepAlive = 0;
      ReleaseMap(order[k], false);
    }
  }
  auto map = std::make_unique<QnmMap>(this);
  if (!map->Open(GetMapPath(index), nullptr, nullptr, nullptr)) {
    e->flags |= kMapBroken;
    return false;
  }
  e->map = std::move(map);
  const auto differs = [&](std::uint32_t field, std::int32_t stored) {
    const std::int32_t value = e->map->Field(field);
    return value != -1 && value != stored;
  };
  // The file no longer matches its entry. The opened map stays in the entry while the call returns
  // false with changed set.
  if (differs(kFieldVersion, e->version) || differs(kFieldSubversion, e->subversion) ||
      differs(kFieldUniqueId, e->uniqueid)) {
    *changed = true;
    return false;
  }
  return true;
}

void KwMapCatalog::ReleaseMap(std::int32_t index, bool force) {
  MapEntry* e = entry(index);
  if (!e) return;
  e->flags |= kMapReleased;
  if (!e->map) return;
  if (force) e->keepAlive = 0;
  // A countdown, not a reference count: from 3, two calls leave 2 and 1 and the third closes the
  // map. force sets it to 0 first and so closes at once.
  if (--e->keepAlive > 0) return;
  e->keepAlive = 0;
  e->map->Close();
  e->map.reset();
}

void KwMapCatalog::Rebuild() {
  for (MapEntry& e : m_entries) e.map.reset();
  m_children.clear();
  m_wide.clear();
  // The paths are copied out because the dictionary that holds their text is freed before it is
  // filled again.
  std::vector<std::string> paths;
  std::vector<MapEntry> kept;
  for (MapEntry& e : m_entries) {
    if (e.uniqueid == -1) continue;
    const char* text = cStrDict_TextAt(&m_paths, e.path);
    if (!text) break;
    paths.emplace_back(text);
    kept.push_back(std::move(e));
  }
  m_entries = std::move(kept);
  cStrDict_Free(&m_paths);
  cStrDict_Init(&m_paths);
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    m_entries[i].path = cStrDict_Append(&m_paths, paths[i].c_str(), static_cast<std::int32_t>(i));
  cStrDict_SortIndex(&m_paths);
  for (std::int32_t i = 0; i < Count(); ++i) LoadMapInfo(i);
}

std::int32_t KwMapCatalog::appendWide(const std::u16string& text) {
  // An offset is returned because a pointer would break when the vector grows. After "ab" at 0,
  // which takes 3 units with its zero, the next text starts at 3.
  const auto position = static_cast<std::int32_t>(m_wide.size());
  m_wide.insert(m_wide.end(), text.begin(), text.end());
  m_wide.push_back(u'\0');
  return position;
}

// Reads the map through a short-lived QnmMap of its own, so the entry's map stays closed. The
// index must be valid, as the entry is not checked for null.
void KwMapCatalog::LoadMapInfo(std::int32_t index) {
  MapEntry* e = entry(index);
  e->flags = 0;
  QnmMap map(this);
  if (!map.Open(GetMapPath(index), nullptr, nullptr, nullptr)) {
    e->flags = kMapBroken;
    return;
  }
  e->childCount = map.GetChildMapCount();
  if (e->childCount != -1) {
    e->firstChild = static_cast<std::int32_t>(m_children.size());
    for (std::int32_t n = 0; n < e->childCount; ++n)
      m_children.push_back(appendWide(wideFrom(map.GetChildMapName(static_cast<std::uint32_t>(n)), kDescriptionCodePage)));
  }
  if (e->childCount == 0 && map.Field(kFieldRegionMap) == 1) e->flags |= kMapRegionWithoutChildren;
  e->flags |= kMapDescribed;
  if (map.Field(kFieldVersion) != -1) e->version = static_cast<std::uint16_t>(map.Field(kFieldVersion));
  if (map.Field(kFieldSubversion) != -1) e->subversion = static_cast<std::uint16_t>(map.Field(kFieldSubversion));
  if (map.Field(kFieldUniqueId) != -1) e->uniqueid = map.Field(kFieldUniqueId);
  e->codePage = fieldOr(map, kFieldCodePage, kDescriptionCodePage);
  e->convertedAt = map.ConvertedAt();
  CatalogRecord record;
  // The wide title is taken as it is; the narrow one needs the map's code page, which is why that
  // is set above.
  if (map.GetRecord(kFieldWideLocTitle, &record)) {
    e->title = appendWide(record.wide);
  } else if (map.GetRecord(kFieldLocTitle, &record)) {
    e->title = appendWide(wideFrom(record.text, e->codePage));
  }
  if (map.Field(kFieldGeneralMap) == 1) e->flags |= kMapGeneral;
  if (!(map.HeaderFlags() & kSelectableHeaderFlag)) e->flags |= kMapSelected;
  map.CloseReader();
}

bool KwMapCatalog::GetMemberInfo(std::int32_t index, CatalogRecord* out, std::uint32_t field) const {
  const QnmMap* map = OpenMap(index);
  return map && map->GetRecord(field, out);
}

std::int32_t KwMapCatalog::GetChildMapCount(std::int32_t index) const {
  const QnmMap* map = OpenMap(index);
  return map ? map->GetChildMapCount() : -1;
}

const char16_t* KwMapCatalog::GetChildMapName(std::int32_t index, std::int32_t n) const {
  const MapEntry* e = Entry(index);
  if (!e || e->firstChild < 0 || n < 0 || n >= e->childCount) return nullptr;
  const std::size_t at = static_cast<std::size_t>(e->firstChild + n);
  // Points into m_wide, so the result holds only until a text is appended or Rebuild runs.
  return at < m_children.size() ? m_wide.data() + m_children[at] : nullptr;
}

const char* KwMapCatalog::GetMapPath(std::int32_t index) const {
  const MapEntry* e = Entry(index);
  return e ? cStrDict_TextAt(&m_paths, e->path) : nullptr;
}

const char16_t* KwMapCatalog::GetMapTitle(std::int32_t index) const {
  const MapEntry* e = Entry(index);
  return e && e->title >= 0 ? m_wide.data() + e->title : nullptr;
}

const char* KwMapCatalog::GetMapFolder(std::int32_t index) {
  const char* path = GetMapPath(index);
  if (!path) return nullptr;
  cStdFile file;
  cStdFile_InitPath(&file, path, false);
  const char* folder = cStdFile_GetFolder(&file);
  // Copied because the file object is freed below; the returned pointer lasts until the next call.
  m_folder = folder ? folder : "";
  cStdFile_Free(&file);
  return m_folder.c_str();
}

std::string KwMapCatalog::LooseFolder(std::int32_t index) {
  if (m_looseFolder.empty()) {
    const char* folder = GetMapFolder(index);
    return folder ? folder : "";
  }
  // A set folder gets a slash when it has no separator at its end, so "loose" becomes "loose/" and
  // names can be added directly.
  const char last = m_looseFolder.back();
  return last == '/' || last == '\\' ? m_looseFolder : m_looseFolder + '/';
}

KwStream* KwMapCatalog::OpenMemberStream(std::int32_t index, std::uint32_t kind, bool needSeekable, bool checkLoose,
                                         bool update) {
  QnmMap* map = OpenMap(index);
  if (!map) return nullptr;
  const std::string folder = LooseFolder(index);
  KwStream* stream = map->OpenMemberStream(folder.c_str(), kind, needSeekable, checkLoose, update, false);
  if (stream) {
    // Hands the stream over at its start, marked with the identity of its map.
    stream->Rewind();
    stream->m_mapIdentity = Entry(index)->uniqueid;
  }
  return stream;
}

bool KwMapCatalog::OpenMemberBinStream(std::int32_t index, std::uint32_t kind, KwIo::CBinStream** out) {
  QnmMap* map = OpenMap(index);
  return map && map->OpenMemberBinStream(kind, out);
}

bool KwMapCatalog::DeleteMemberFile(std::int32_t index, std::uint32_t kind) {
  QnmMap* map = OpenMap(index);
  if (!map) return false;
  const std::string folder = LooseFolder(index);
  return map->DeleteMemberFile(folder.c_str(), kind);
}

}  // namespace kwlib::maptool
