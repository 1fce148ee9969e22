// Search members and "address" members of any content through the checker:
// the search reader opened for items and for tiles, every item walked with
// its street, buildings, crossings and POI record, every tile's records,
// and the address walk.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kwlib/workbench/streams.h"
#include "qc/search_reader.h"
#include "qc/sections.h"

namespace {

void walkItems(qc::SearchReader& reader) {
  qc::SearchItem item;
  for (bool more = reader.firstItem(&item); more; more = reader.nextItem(&item)) {
    qc::StreetInfo info;
    if (reader.streetInfo(item, &info)) {
      qc::Building building;
      for (int n = 0; n < 512 && (n == 0 ? reader.firstBuilding(&building) : reader.nextBuilding(&building)); ++n) {
      }
      qc::StreetCrossing crossing;
      for (bool x = reader.firstCrossing(&crossing); x; x = reader.nextCrossing(&crossing))
        if (crossing.street >= 0) reader.findItem(static_cast<std::uint32_t>(crossing.street));
    }
    qc::PoiRecord poi;
    reader.poiRecord(item.record, &poi);
  }
  for (std::uint32_t position = 0; position < reader.regionCount(); ++position) {
    const std::uint32_t region = reader.regionInOrder(position);
    reader.regionName(region);
    reader.regionLink(region);
  }
}

void walkTiles(qc::SearchReader& reader) {
  for (std::uint32_t tile = 0; tile < reader.tileCount(); ++tile) {
    reader.tileFrame(tile);
    std::uint32_t position = 0;
    qc::PoiRecord poi;
    for (std::uint32_t k = 0; k < reader.tilePoiCount(tile) && reader.tileUsable(tile); ++k)
      if (!reader.tileRecord(tile, &position, &poi)) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(size), data);
  {
    qc::SearchReader reader;
    if (reader.openStream(new kwlib::workbench::KwStreamMemory(&array))) walkItems(reader);
    if (reader.openTilesStream(new kwlib::workbench::KwStreamMemory(&array))) walkTiles(reader);
  }
  cArray_Free(&array);
  qc::TestContext context("QNM_QC");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qc::CheckAddressBytes(context, bytes, 3);
  qc::CheckAddressBytes(context, bytes, -1);
  return 0;
}
