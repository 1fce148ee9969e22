// PNG textures of the models as 16-bit images (libpng's simplified reader).

#include <png.h>

#include <algorithm>

#include "kwlib/maptool/kwlib.h"
#include "maptool/models/model_parser.h"

using kwlib::maptool::Crc32_Calc;
using kwlib::maptool::cStdFile_ReadAll;

namespace models {
namespace {

// Larger pictures are refused before their pixels are allocated: a device
// texture is far smaller, and the header alone could ask for gigabytes.
constexpr std::uint64_t kTextureMostPixels = 4096u * 4096u;
constexpr std::uint64_t kTextureMostFileBytes = 64u << 20;

// Packs RGBA pixels as 16-bit ones and fills the format, average colour and
// checksum.
void packTexturePixels(const std::vector<std::uint8_t>& rgba, ModelTexture* t) {
  // Any bytes left over after the last whole group of four are ignored, as the count is rounded
  // down.
  const std::size_t pixels = rgba.size() / 4;
  bool anyClear = false;
  // One pixel with alpha under 128 moves the whole image to 1555, where green gives up a bit to
  // the alpha flag; without one, green keeps 6 bits.
  for (std::size_t i = 0; i < pixels && !anyClear; ++i) anyClear = rgba[4 * i + 3] < 128;
  t->format = anyClear ? kTextureFormat1555 : kTextureFormat565;
  const unsigned greenBits = anyClear ? 5 : 6;
  std::uint64_t sum[3] = {};
  t->image.resize(pixels * 2);
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned r = rgba[4 * i] >> 3, g = rgba[4 * i + 1] >> (8 - greenBits), b = rgba[4 * i + 2] >> 3;
    // Pure red has r = 31: opaque in 1555 it becomes 0x8000 | 0x7C00 = 0xFC00, in 565 it becomes
    // 0xF800. The low byte is stored first.
    const unsigned pixel = anyClear ? (rgba[4 * i + 3] >= 128 ? 0x8000u : 0u) | r << 10 | g << 5 | b
                                    : r << 11 | g << 5 | b;
    t->image[2 * i] = static_cast<std::uint8_t>(pixel);
    t->image[2 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
    sum[0] += r, sum[1] += g, sum[2] += b;
  }
  const double greenMax = (1u << greenBits) - 1;
  const double maxima[3] = {31, greenMax, 31};
  t->averageColour = 0;
  for (int c = 0; c < 3; ++c) {
    // The sums hold the reduced channel values, so they are scaled by 31 or 63, not 255. A mean
    // red of 15.5 gives 0.5, stored as 127; red ends up in bits 16 to 23.
    const double mean = pixels ? double(sum[c]) / double(pixels) / maxima[c] : 0;
    t->averageColour = t->averageColour << 8 | static_cast<std::uint32_t>(std::min(1.0, mean) * 255);
  }
  // The checksum covers the packed 16-bit pixels, so it has to come after the loop that fills
  // them.
  t->checksum = Crc32_Calc(static_cast<std::uint32_t>(t->image.size()), nullptr, t->image.data());
}

}  // namespace

bool DecodeModelTexture(const std::uint8_t* bytes, std::size_t size, ModelTexture* texture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!bytes || !png_image_begin_read_from_memory(&image, bytes, size)) return false;
  // Only 8-bit true-colour files, as the device loader takes them.
  const bool trueColour = (image.format & PNG_FORMAT_FLAG_COLOR) && !(image.format & PNG_FORMAT_FLAG_COLORMAP) &&
                          !(image.format & PNG_FORMAT_FLAG_LINEAR);
  // The product is taken in 64 bits and checked before the RGBA buffer is allocated, which keeps
  // that buffer at 64 MiB or less.
  if (!trueColour || image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
      std::uint64_t(image.width) * image.height > kTextureMostPixels) {
    png_image_free(&image);
    return false;
  }
  // Changing the format after the header is read makes libpng convert to RGBA, with alpha 255 for
  // opaque files. PNG_IMAGE_SIZE depends on it, so it must be set first.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // The texture is first touched here, so a refused or broken picture leaves it as it was.
  texture->width = image.width;
  texture->height = image.height;
  packTexturePixels(rgba, texture);
  return true;
}

bool LoadModelTexture(const std::string& path, ModelTexture* texture) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  cArray bytes;
  cArray_Init(&bytes, 1, 65536);
  // A failed open is turned into the same value as a failed size query, so one test below covers
  // both.
  const std::uint32_t size = cStdFile_OpenRead(&file) ? cStdFile_GetSize(&file) : kStdFileFailure;
  bool loaded = false;
  if (size != kStdFileFailure && size <= kTextureMostFileBytes && cStdFile_ReadAll(&file, &bytes, false))
    loaded = DecodeModelTexture(static_cast<const std::uint8_t*>(bytes.items), bytes.count, texture);
  cArray_Free(&bytes);
  cStdFile_Free(&file);
  if (loaded) texture->path = path;
  return loaded;
}

}  // namespace models
