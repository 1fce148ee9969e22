#include <algorithm>
#include <cstring>

#include "formats/raster/bmp_file.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"

namespace {

namespace bytes = platform::bytes;

constexpr std::size_t kBmpHeadersBytes = 54;
constexpr std::size_t kLongestRun = 255;
constexpr int kRunDepth = 8;

// Byte runs of one row: (count, value) pairs of at most 255, then the end
// of the line, or of the picture for the last row written.
void encodeRow(const std::uint8_t* row, std::size_t length, bool last, std::vector<std::uint8_t>* out,
               std::size_t& size) {
  std::size_t i = 0;
  while (i < length) {
    std::size_t run = 1;
    while (i + run < length && run < kLongestRun && row[i + run] == row[i]) ++run;
    if (out) {
      out->push_back(static_cast<std::uint8_t>(run));
      out->push_back(row[i]);
    }
    size += 2;
    i += run;
  }
  if (out) {
    out->push_back(0);
    out->push_back(last ? 1 : 0);
  }
  size += 2;
}

const std::uint8_t* pictureRow(const RasterPicture& picture, std::int32_t row) {
  return picture.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.stride);
}

}  // namespace

std::vector<std::uint8_t> Pic_EncodeBmp(const RasterPicture* picture, int encodeRuns) {
  if (!picture || picture->header.size() < PIC_INFO_HEADER_BYTES) return {};
  const int bits = Pic_BitCount(picture);
  const std::size_t tableBytes = bits <= 8 ? 4 * static_cast<std::size_t>(Pic_ColourCount(bits)) : 0;
  const std::size_t rowBytes = static_cast<std::size_t>(picture->stride);
  std::size_t imageSize = rowBytes * static_cast<std::size_t>(picture->height);
  // Other readers take byte runs only at 8 bits: other depths are written plain.
  bool encoded = false;
  if (encodeRuns && bits == kRunDepth) {
    std::size_t size = 0;
    for (std::int32_t row = picture->height - 1; row >= 0; --row)
      encodeRow(pictureRow(*picture, row), rowBytes, row == 0, nullptr, size);
    if (size < imageSize) {
      imageSize = size;
      encoded = true;
    }
  }
  const std::size_t fileSize = kBmpHeadersBytes + tableBytes + imageSize;
  std::vector<std::uint8_t> file;
  file.reserve(fileSize);
  file.resize(kBmpHeadersBytes + tableBytes);
  std::uint8_t* head = file.data();
  bytes::storeU16le(head, PIC_BMP_SIGNATURE);
  bytes::storeU32le(head + 2, static_cast<std::uint32_t>(fileSize));
  bytes::storeU32le(head + 10, static_cast<std::uint32_t>(kBmpHeadersBytes + tableBytes));
  std::memcpy(head + 14, picture->header.data(), PIC_INFO_HEADER_BYTES);
  bytes::storeU32le(head + 14 + PIC_HEADER_COMPRESSION,
                    encoded ? PIC_BMP_COMPRESSION_RUNS : Pic_HeaderField(picture, PIC_HEADER_COMPRESSION));
  bytes::storeU32le(head + 14 + PIC_HEADER_IMAGE_SIZE, static_cast<std::uint32_t>(imageSize));
  const std::size_t tableHave = std::min(tableBytes, picture->header.size() - PIC_INFO_HEADER_BYTES);
  if (tableHave) std::memcpy(head + kBmpHeadersBytes, picture->header.data() + PIC_INFO_HEADER_BYTES, tableHave);

  std::size_t ignored = 0;
  for (std::int32_t row = picture->height - 1; row >= 0; --row) {
    const std::uint8_t* source = pictureRow(*picture, row);
    if (encoded) encodeRow(source, rowBytes, row == 0, &file, ignored);
    else file.insert(file.end(), source, source + rowBytes);
  }
  return file;
}

int Pic_SaveBmpFile(const char* path, const RasterPicture* picture, int encodeRuns) {
  if (!path || !picture) return 0;
  const std::vector<std::uint8_t> file = Pic_EncodeBmp(picture, encodeRuns);
  if (file.empty()) return 0;
  return Pic_WriteFile(path, file) ? 1 : 0;
}
