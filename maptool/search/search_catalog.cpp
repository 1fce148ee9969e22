// Loading a search member of a map of the catalogue of maps.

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
