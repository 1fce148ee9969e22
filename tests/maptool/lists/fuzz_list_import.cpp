// Any bytes as one town list of each kind and as a POI list, then the sorted
// word index.

#include <cstddef>
#include <cstdint>
#include <string>

#include "maptool/lists/list_import.h"
#include "maptool/lists/list_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool wide : {true, false}) {
    ListImportContext context;
    ListImport_AddTownText(&context, wide, "Moscow_1", bytes);
    SortWordIndex(&context);
  }
  ListImportContext pois;
  AddRegionAnsi(&pois, "Region", 6, false);
  ListImport_AddPoiText(&pois, 0, bytes);
  SortWordIndex(&pois);
  return 0;
}
