// Arbitrary bytes as a tiled chart: the first 490 as its ".sts" file, the
// next 64 as its ".pl4" file, the rest as its ".cm4" tiles.

#include <algorithm>
#include <cstdint>
#include <span>

#include "formats/raster/cm4_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> all(data, size);
  const std::size_t sts = std::min(size, PIC_STS_BYTES);
  const std::size_t pl4 = std::min(size - sts, PIC_PL4_BYTES);
  Pic_FreePicture(Pic_DecodeCm4(all.first(sts), all.subspan(sts, pl4), all.subspan(sts + pl4)));
  return 0;
}
