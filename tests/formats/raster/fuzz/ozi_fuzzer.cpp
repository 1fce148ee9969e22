// Arbitrary bytes as an OziExplorer ".map" file.

#include <cstdint>
#include <vector>

#include "formats/raster/ozi_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char name[PIC_OZI_NAME_CHARS];
  OziPoints points;
  Pic_ParseOziMap(name, &points, std::vector<std::uint8_t>(data, data + size));
  return 0;
}
