// The POIs of a loaded object search of the packed layout, walked cell block
// by cell block (each a u32 length and the block's records).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

namespace poitest {

using Poi = std::tuple<std::u16string, std::int32_t, std::int32_t, std::uint16_t>;  // name, lat, lon, category

// The byte offset of every record in the records.
inline std::vector<std::uint32_t> packedPoiOffsets(const SearchData* data) {
  using platform::bytes::loadU16le;
  using platform::bytes::loadU32le;
  std::vector<std::uint32_t> offsets;
  const auto* records = static_cast<const std::uint8_t*>(data->records.items);
  for (std::uint32_t at = 0; at + 4 <= data->records.count;) {
    const std::uint32_t block = loadU32le(records + at);
    std::uint32_t offset = at + 4;
    at += 4 + block;
    for (std::uint16_t length = 1; offset + 12 <= at && length != 0; offset += length) {
      offsets.push_back(offset);
      length = loadU16le(records + offset + 8);
    }
  }
  return offsets;
}

// Sorted; the category is the record's own (the u16 at 14).
inline std::vector<Poi> packedPois(SearchData* data) {
  std::vector<Poi> pois;
  const auto* records = static_cast<const std::uint8_t*>(data->records.items);
  for (std::uint32_t offset : packedPoiOffsets(data)) {
    const std::uint8_t* r = records + offset;
    pois.emplace_back(SearchData_RecordName(data, offset), static_cast<std::int32_t>(platform::bytes::loadU32le(r)),
                      static_cast<std::int32_t>(platform::bytes::loadU32le(r + 4)), platform::bytes::loadU16le(r + 14));
  }
  std::sort(pois.begin(), pois.end());
  return pois;
}

}  // namespace poitest
