// Arbitrary bytes as a BSB/KAP file: the header, the row index and the rows.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/raster/kap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stderr) != nullptr;  // the printed warnings
  (void)quiet;
  Pic_FreePicture(Pic_DecodeKap(std::vector<std::uint8_t>(data, data + size)));
  return 0;
}
