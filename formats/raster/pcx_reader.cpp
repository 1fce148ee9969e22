/*
 * Turns a PCX file held in memory into a RasterPicture; a second entry point reads the file from a
 * path first. The 128-byte header is checked before the picture is made, then the rows are
 * unpacked with one read position that runs on from row to row and ends where the 256-colour table
 * is looked for. A refusal after the picture exists frees it first, so a null result leaves
 * nothing to free.
 */
#include <cmath>
#include <cstring>

#include "formats/raster/pcx_file.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"

namespace {

namespace bytes = platform::bytes;

constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kPcxHeaderPalette = 16;
constexpr std::uint8_t kRunMark = 0xC0;
constexpr std::uint8_t kMonochromeQuads[8] = {192, 192, 192, 0, 255, 255, 255, 0};

RasterPicture* refusePcx(int message) {
  Pic_ShowError(message);
  return nullptr;
}

// A metre is 10000 tenths of a millimetre and an inch 254, so 300 dpi gives 3000000 / 254 = 11811
// after rounding.
std::uint32_t pelsPerMetre(std::uint16_t dpi) { return static_cast<std::uint32_t>(std::lround(dpi * 10000.0 / 254.0)); }

}  // namespace

bool Pic_PcxDecodeRow(std::span<const std::uint8_t> data, std::size_t& at, std::uint8_t* row, std::size_t stride,
                      std::size_t bytesPerLine) {
  std::size_t made = 0;
  while (made < bytesPerLine) {
    if (at >= data.size()) return false;
    std::uint8_t byte = data[at++];
    std::size_t count = 1;
    if (byte >= kRunMark) {
      // The low six bits give 0 to 63 copies: C5 07 makes five bytes of 07, and C0 uses up two
      // bytes of data and makes none. A single pixel byte of 192 or more has to be stored as a
      // run, such as C1 C8.
      count = byte & 0x3F;
      if (at >= data.size()) return false;
      byte = data[at++];
    }
    for (std::size_t i = 0; i < count; ++i, ++made) {
      // Bytes past the stride are counted but not stored, since bytesPerLine comes from the file
      // and the stride from the picture's width. A run that goes beyond bytesPerLine ends with its
      // row; the surplus is not carried into the next one.
      if (made < stride) row[made] = byte;
    }
  }
  return true;
}

RasterPicture* Pic_DecodePcx(std::span<const std::uint8_t> file) {
  if (file.empty()) return refusePcx(PIC_MSG_NO_MEMORY);
  if (file.size() < kPcxHeaderBytes) return refusePcx(PIC_MSG_READ_ERROR);
  const std::uint8_t* head = file.data();
  if (head[65] != 1) return refusePcx(PIC_MSG_TOO_MANY_COLOURS);
  const int bits = static_cast<std::int8_t>(head[3]);
  // Both corners are inclusive, hence the + 1: Xmin 0 and Xmax 639 give 640.
  const std::int64_t width = std::int64_t{static_cast<std::int16_t>(bytes::loadU16le(head + 8))} -
                             static_cast<std::int16_t>(bytes::loadU16le(head + 4)) + 1;
  const std::int64_t height = std::int64_t{static_cast<std::int16_t>(bytes::loadU16le(head + 10))} -
                              static_cast<std::int16_t>(bytes::loadU16le(head + 6)) + 1;
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8)) {
    return refusePcx(PIC_MSG_UNSUPPORTED);
  }
  RasterPicture* picture =
      Pic_CreatePicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), bits, nullptr, nullptr, 0);
  // Pic_CreatePicture has shown its own message by now.
  if (!picture) return nullptr;
  picture->sourceKind = PIC_SOURCE_PCX;
  const std::size_t bytesPerLine = bytes::loadU16le(head + 66);
  const auto stride = static_cast<std::size_t>(picture->stride);
  std::memset(picture->pixels, 0, stride * static_cast<std::size_t>(picture->height));
  std::size_t at = kPcxHeaderBytes;
  for (std::int32_t row = 0; row < picture->height; ++row) {
    if (!Pic_PcxDecodeRow(file, at, picture->pixels + static_cast<std::size_t>(row) * stride, stride, bytesPerLine)) {
      Pic_FreePicture(picture);
      return refusePcx(PIC_MSG_READ_ERROR);
    }
  }

  const std::int64_t colours = bits <= 8 ? Pic_ColourCount(bits) : 0;
  std::uint8_t* table = Pic_ColourTable(picture);
  // The row decoder never moves at beyond file.size(), so the subtraction below cannot wrap.
  if (colours == 256) {
    // The marker byte after the rows, then 256 triples.
    if (file.size() - at < 1 + 3 * 256) {
      Pic_FreePicture(picture);
      return refusePcx(PIC_MSG_READ_ERROR);
    }
    Pic_RgbTriplesToQuads(file.data() + at + 1, 256, table);
  } else if (colours == 2) {
    std::memcpy(table, kMonochromeQuads, sizeof kMonochromeQuads);
  } else if (colours > 0) {
    // Four and sixteen colours take the header's map.
    Pic_RgbTriplesToQuads(head + kPcxHeaderPalette, static_cast<std::size_t>(colours), table);
  }
  if (colours > 0) {
    Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_USED, static_cast<std::uint32_t>(colours));
    Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_IMPORTANT, static_cast<std::uint32_t>(colours));
  }
  Pic_SetHeaderField(picture, PIC_HEADER_X_PELS, pelsPerMetre(bytes::loadU16le(head + 12)));
  Pic_SetHeaderField(picture, PIC_HEADER_Y_PELS, pelsPerMetre(bytes::loadU16le(head + 14)));
  return picture;
}

RasterPicture* Pic_LoadPcxFile(const char* path) {
  const auto file = Pic_ReadFile(path);
  if (!file) return refusePcx(PIC_MSG_READ_ERROR);
  return Pic_DecodePcx(*file);
}
