// Arbitrary bytes as a PCX file.

#include <cstdint>
#include <span>

#include "formats/raster/pcx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pic_FreePicture(Pic_DecodePcx(std::span<const std::uint8_t>(data, size)));
  return 0;
}
