// Arbitrary bytes as a BSB/KAP file: the header, the row index and the rows.
// The reader prints its warnings: run with -close_fd_mask=2.

#include <cstdint>
#include <vector>

#include "formats/raster/kap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pic_FreePicture(Pic_DecodeKap(std::vector<std::uint8_t>(data, data + size)));
  return 0;
}
