// Arbitrary bytes as a BMP file: a picture that decodes writes back to a
// file that decodes to the same pixels.

#include <cstdint>
#include <cstring>
#include <span>

#include "formats/raster/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RasterPicture* picture = Pic_DecodeBmp(std::span<const std::uint8_t>(data, size));
  if (!picture) return 0;
  RasterPicture* again = Pic_DecodeBmp(Pic_EncodeBmp(picture, 1));
  const std::size_t bytes = static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(picture->height);
  if (!again || std::memcmp(again->pixels, picture->pixels, bytes) != 0) __builtin_trap();
  Pic_FreePicture(again);
  Pic_FreePicture(picture);
  return 0;
}
