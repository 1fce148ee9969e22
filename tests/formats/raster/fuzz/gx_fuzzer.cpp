// Arbitrary bytes as a "._gx" georeference: any set-up values.

#include <cstdint>
#include <span>

#include "formats/raster/georeference_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GeodProjection record;
  Pic_DecodeGx(std::span<const std::uint8_t>(data, size), &record);
  return 0;
}
