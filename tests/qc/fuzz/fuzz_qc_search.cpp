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

// Feeds arbitrary bytes to the search reader and the address check, looking only for misbehaviour,
// since no result is compared. The same input is opened once for items and once for tiles, and a
// walk runs only if its opening succeeded. Street numbers found in crossings are fed back into the
// item lookup, so links taken from the data are followed too.
void walkItems(qc::SearchReader& reader) {
  qc::SearchItem item;
  for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
    qc::StreetInfo info;
    if (SearchReader_StreetInfo(reader, item, &info)) {
      qc::Building building;
      // The first round starts the building list and later ones continue it; 512 rounds bound the
      // time spent on one street.
      for (int n = 0; n < 512 && (n == 0 ? SearchReader_FirstBuilding(reader, &building)
                                         : SearchReader_NextBuilding(reader, &building));
           ++n) {
      }
      qc::StreetCrossing crossing;
      for (bool x = SearchReader_FirstCross(reader, &crossing); x; x = SearchReader_NextCross(reader, &crossing))
        if (crossing.street >= 0) SearchReader_FindItem(reader, static_cast<std::uint32_t>(crossing.street));
    }
    qc::PoiRecord poi;
    SearchReader_PoiAttributes(reader, item.record, &poi);
  }
  for (std::uint32_t position = 0; position < reader.regionCount(); ++position) {
    std::uint32_t region = 0;
    SearchReader_RegionName(reader, position, &region);
    reader.regionLink(region);
  }
}

// The position is carried from item to item within a tile and starts again at 0 for the next one.
// Usability is asked before each item, so a tile that becomes unusable midway is left.
void walkTiles(qc::SearchReader& reader) {
  for (std::uint32_t tile = 0; tile < reader.tileCount(); ++tile) {
    SearchReader_TileFrame(reader, tile);
    std::uint32_t position = 0;
    qc::PoiRecord poi;
    for (std::uint32_t k = 0; k < reader.tilePoiCount(tile) && reader.tileUsable(tile); ++k)
      if (!SearchReader_TileItem(reader, tile, &position, &poi)) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(size), data);
  {
    // The inner scope ends the reader before cArray_Free releases the array its streams were built
    // on.
    qc::SearchReader reader;
    if (SearchReader_Open(reader, new kwlib::workbench::KwStreamMemory(&array))) walkItems(reader);
    if (SearchReader_OpenTiles(reader, new kwlib::workbench::KwStreamMemory(&array))) walkTiles(reader);
  }
  cArray_Free(&array);
  qc::TestContext context("QNM_QC");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qc::CheckAddressBytes(context, bytes, 3);
  qc::CheckAddressBytes(context, bytes, -1);
  return 0;
}
