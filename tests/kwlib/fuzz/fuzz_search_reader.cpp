// Search members of any content through the workbench's search reader: both
// loads, searches of a few texts with their next letters, and the house walk
// of every street found.

#include <cstddef>
#include <cstdint>

#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/search/search_reader.h"

using kwlib::workbench::KwStreamMemory;

namespace {

void walkSearches(kwlib::workbench::SearchReader* reader) {
  for (const char16_t* text : {u"", u"a", u"ab", u"abc", u"\u0431\u0443\u043B"}) {
    std::u16string letters;
    if (!kwlib::workbench::SearchReader_SetText(reader, text, &letters)) continue;
    kwlib::workbench::SearchHit hit;
    for (int n = 0; n < 64 && kwlib::workbench::SearchReader_Next(reader, &hit); ++n) {
      if (!kwlib::workbench::SearchReader_SelectHouses(reader, hit.word)) continue;
      double lat = 0, lon = 0;
      std::u16string house;
      for (int h = 0; h < 256 && kwlib::workbench::SearchReader_NextHouse(reader, &lat, &lon, &house); ++h) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  cArray array;
  cArray_Init(&array, 1, 4);
  cArray_Assign(&array, static_cast<std::uint32_t>(size), data);
  kwlib::workbench::SearchReader reader;
  kwlib::workbench::SearchReader_Init(&reader);
  for (const int inMemory : {0, 1})
    if (kwlib::workbench::SearchReader_LoadStreets(&reader, new KwStreamMemory(&array), 0, 0, inMemory))
      walkSearches(&reader);
  kwlib::workbench::SearchReader_LoadGrid(&reader, new KwStreamMemory(&array), 0, 0);
  kwlib::workbench::SearchReader_Destroy(&reader);
  cArray_Free(&array);
  return 0;
}
