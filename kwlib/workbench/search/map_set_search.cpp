/*
 * Opens the member named by a slot and loads it into a search reader, as a grid for kind 0 and as
 * streets otherwise.
 */
#include "kwlib/workbench/map/map_set.h"
#include "kwlib/workbench/search/search_reader.h"

namespace kwlib::workbench {

int MapSet_OpenSearch(MapSet* set, std::int32_t index, std::uint32_t slot, SearchReader* reader, int kind,
                      bool recordsInMemory) {
  KwStream* stream = MapSet_OpenMember(set, index, slot, true, true, false);
  if (stream == nullptr) return 0;
  const auto member = static_cast<std::int32_t>(slot);
  // The reader owns the stream from here on, even when loading fails.
  if (kind != 0) return SearchReader_LoadStreets(reader, stream, member, index, recordsInMemory ? 1 : 0);
  return SearchReader_LoadGrid(reader, stream, member, index);
}

}  // namespace kwlib::workbench
