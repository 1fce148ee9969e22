#include <algorithm>
#include <cstring>

#include "formats/raster/bmp_file.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"
#include "platform/dib/dib.h"

namespace {

namespace bytes = platform::bytes;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr int kBmpMaxTableBits = 8;
constexpr std::uint8_t kMonochromeTable[8] = {192, 192, 192, 0, 255, 255, 255, 0};
// Byte runs fill at most 255 pixels from two bytes, so a picture far larger
// than its runs could fill is a lie of the header, not a picture: refused
// before its rows are allocated. Moves and an early end mark may leave a
// small picture mostly blank, which the floor keeps readable.
constexpr std::uint64_t kRunsExpansion = 256;
constexpr std::uint64_t kRunsFloorBytes = 64u << 20;
// And whatever its runs: a run-length picture takes at most 256 MiB of
// pixels, as Qt's readers allow the workbench's other picture formats. The
// ratio alone let a 6.5 MB file of 40000 x 40000 pixels take 1.6 GB; larger
// pictures are refused as too large for memory ("No memory").
constexpr std::uint64_t kRunsLargestBytes = 256u << 20;

bool knownDepth(unsigned bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

RasterPicture* refuse(int message) {
  Pic_ShowError(message);
  return nullptr;
}

// Byte runs, line by line from the file's first line, which is the bottom
// row of a bottom-up picture. Stops at the end mark, the end of the data or
// after the last row.
void decodeRuns(std::span<const std::uint8_t> data, RasterPicture& picture, bool topDown) {
  std::memset(picture.pixels, 0, static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height));
  const std::int64_t stride = picture.stride;
  std::int64_t line = 0;
  std::int64_t x = 0;
  std::size_t at = 0;
  auto row = [&]() -> std::uint8_t* {
    const std::int64_t index = topDown ? line : picture.height - 1 - line;
    return picture.pixels + index * stride;
  };
  while (at + 2 <= data.size() && line < picture.height) {
    const std::uint8_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      const std::int64_t n = std::min<std::int64_t>(count, stride - x);
      if (n > 0) std::memset(row() + x, value, static_cast<std::size_t>(n));
      x += std::max<std::int64_t>(n, 0);
      continue;
    }
    if (value == 0) {  // end of line
      ++line;
      x = 0;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // a move right and up
      if (at + 2 > data.size()) return;
      x = std::min<std::int64_t>(x + data[at], stride);
      line += data[at + 1];
      at += 2;
    } else {  // literal bytes, padded to an even count
      const std::size_t padded = value + (value & 1u);
      if (at + value > data.size()) return;
      const std::int64_t n = std::min<std::int64_t>(value, stride - x);
      if (n > 0) std::memcpy(row() + x, data.data() + at, static_cast<std::size_t>(n));
      x += std::max<std::int64_t>(n, 0);
      at += std::min(padded, data.size() - at);
    }
  }
}

}  // namespace

RasterPicture* Pic_DecodeBmp(std::span<const std::uint8_t> file) {
  if (file.empty()) return refuse(PIC_MSG_NO_MEMORY);
  if (file.size() < 2 || bytes::loadU16le(file.data()) != PIC_BMP_SIGNATURE) return refuse(PIC_MSG_UNSUPPORTED);
  bytes::ByteReader reader(file);
  reader.skip(10);
  const std::uint32_t pixelOffset = reader.u32le();
  platform::dib::InfoHeader info;
  if (!reader.ok() || !platform::dib::readInfoHeader(reader, info)) return refuse(PIC_MSG_READ_ERROR);
  if (info.planes != 1 || !knownDepth(info.bitCount) || info.width <= 0 || info.height == 0 ||
      (info.compression != platform::dib::kCompressionRgb && info.compression != PIC_BMP_COMPRESSION_RUNS)) {
    return refuse(PIC_MSG_UNSUPPORTED);
  }
  const std::uint64_t tableStart = kFileHeaderBytes + std::uint64_t{info.size};
  const std::uint64_t colours = info.bitCount <= kBmpMaxTableBits ? std::uint64_t{1} << info.bitCount : 0;
  // The pixel offset of the file header places the rows; writers that leave
  // it 0 put them right after the colour table.
  const std::uint64_t dataStart = pixelOffset != 0 ? pixelOffset : tableStart + 4 * colours;
  if (tableStart > file.size() || dataStart < tableStart || dataStart > file.size()) return refuse(PIC_MSG_READ_ERROR);

  // A table shorter than 2^bits entries (colours used) leaves the rest black.
  std::vector<std::uint8_t> table(4 * colours, 0);
  const std::uint64_t tableBytes = std::min<std::uint64_t>(4 * colours, (dataStart - tableStart) / 4 * 4);
  if (tableBytes > 0) std::memcpy(table.data(), file.data() + tableStart, static_cast<std::size_t>(tableBytes));
  const bool topDown = info.height < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(info.height) : info.height;
  const std::int64_t stride = Pic_RowBytes(info.width, info.bitCount, 4);
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
  const std::uint64_t dataBytes = file.size() - dataStart;
  if (info.compression == platform::dib::kCompressionRgb && pixelBytes > dataBytes) return refuse(PIC_MSG_READ_ERROR);
  if (info.compression == PIC_BMP_COMPRESSION_RUNS && pixelBytes > std::max(kRunsFloorBytes, kRunsExpansion * dataBytes))
    return refuse(PIC_MSG_READ_ERROR);
  if (info.compression == PIC_BMP_COMPRESSION_RUNS && pixelBytes > kRunsLargestBytes) return refuse(PIC_MSG_NO_MEMORY);
  RasterPicture* picture = Pic_CreatePicture(info.width, static_cast<std::int32_t>(height), info.bitCount,
                                             colours ? table.data() : nullptr, nullptr, 0);
  if (!picture) return nullptr;
  Pic_SetHeaderField(picture, PIC_HEADER_X_PELS, static_cast<std::uint32_t>(info.xPelsPerMeter));
  Pic_SetHeaderField(picture, PIC_HEADER_Y_PELS, static_cast<std::uint32_t>(info.yPelsPerMeter));
  Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_USED, info.clrUsed);
  Pic_SetHeaderField(picture, PIC_HEADER_COLOURS_IMPORTANT, info.clrImportant);
  if (colours == 2) std::memcpy(Pic_ColourTable(picture), kMonochromeTable, sizeof kMonochromeTable);

  const std::span<const std::uint8_t> data = file.subspan(static_cast<std::size_t>(dataStart));
  if (info.compression == PIC_BMP_COMPRESSION_RUNS) {
    decodeRuns(data, *picture, topDown);
  } else {
    const auto rowBytes = static_cast<std::size_t>(picture->stride);
    for (std::int32_t i = 0; i < picture->height; ++i) {
      const std::int32_t row = topDown ? i : picture->height - 1 - i;
      std::memcpy(picture->pixels + static_cast<std::size_t>(row) * rowBytes, data.data() + static_cast<std::size_t>(i) * rowBytes,
                  rowBytes);
    }
  }
  return picture;
}

RasterPicture* Pic_LoadBmpFile(const char* path) {
  const auto file = Pic_ReadFile(path);
  if (!file) return refuse(PIC_MSG_READ_ERROR);
  return Pic_DecodeBmp(*file);
}
