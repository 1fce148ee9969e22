// Loading a search member of a map of the catalogue of maps.

#include "kwlib/map/map_records.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "maptool/search/search_data.h"

bool KwMapCatalog_LoadSearchData(std::int32_t mapIndex, kwlib::maptool::KwMapCatalog* catalog,
                                 std::int32_t memberKind, SearchData* data) {
  if (catalog == nullptr || memberKind < 0) return false;
  const kwlib::maptool::MapEntry* entry = catalog->Entry(mapIndex);
  if (entry == nullptr) return false;
  KwStream* stream = catalog->OpenMemberStream(mapIndex, static_cast<std::uint32_t>(memberKind), true, false, false);
  if (stream == nullptr) return false;
  return SearchData_Load(static_cast<std::uint32_t>(entry->codePage), data, stream, memberKind, mapIndex, true);
}

bool KwMapCatalog_ReadMember(kwlib::maptool::KwMapCatalog* catalog, std::int32_t mapIndex, const char* name,
                             std::string* bytes) {
  kwlib::maptool::QnmMap* map = catalog != nullptr ? catalog->OpenMap(mapIndex) : nullptr;
  kwlib::maptool::MemberLocation location;
  if (map == nullptr || map->reader() == nullptr || !map->FindMember(&location, name)) return false;
  cArray array;
  cArray_Init(&array, 1, 4096);
  std::uint32_t count = 0;
  const bool read = map->reader()->ReadMemberToArray((location.flags & kwlib::catalog::kCellPacked) != 0, name,
                                                     location.offset, location.size, &array, false, &count);
  if (read) bytes->assign(static_cast<const char*>(array.items), array.count);
  cArray_Free(&array);
  return read;
}
