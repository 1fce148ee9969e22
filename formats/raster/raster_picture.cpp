/*
 * Creates and frees pictures in memory and gives access to their header fields, colour table and
 * single pixels. Pic_CreatePicture stores the size in both the struct and the header, the stride
 * in the struct and the depth in the header, and the pixel functions need the last two to find a
 * pixel. The header accessors check for null and for their range, while the pixel functions leave
 * pointer and position to the caller. Pic_FreePicture releases the pixels, whether they were
 * allocated here or adopted.
 */
#include "formats/raster/raster_picture.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/raster/picture_messages.h"
#include "platform/bytes/byte_io.h"

namespace {

namespace bytes = platform::bytes;

PicBitmapReleaser g_bitmapReleaser = nullptr;

constexpr std::size_t kHeaderWidth = 4;
constexpr std::size_t kHeaderHeight = 8;
constexpr std::size_t kHeaderPlanes = 12;
constexpr std::size_t kHeaderBitCount = 14;
constexpr int kMaxTableBits = 8;

std::size_t tableEntries(int bits) { return bits <= kMaxTableBits ? static_cast<std::size_t>(Pic_ColourCount(bits)) : 0; }

}  // namespace

// The limits keep the shift defined; a depth of 32 gives the same 16777216 as 24.
std::int64_t Pic_ColourCount(int bits) {
  if (bits > 24) bits = 24;
  if (bits < 0) bits = 0;
  return std::int64_t{1} << bits;
}

std::int64_t Pic_RowBytes(std::int64_t width, int bits, int alignment) {
  if (alignment <= 0) alignment = 1;
  // Up to 8 bits the pixels are packed, above that each takes whole bytes: 10 pixels of 1 bit need
  // 2 bytes and 5 pixels of 24 bits need 15, which an alignment of 4 turns into 4 and 16.
  const std::int64_t raw = bits <= 8 ? (width * bits + 7) / 8 : width * (bits / 8 + (bits % 8 != 0 ? 1 : 0));
  return (raw + alignment - 1) / alignment * alignment;
}

RasterPicture* Pic_CreatePicture(std::int32_t width, std::int32_t height, int bits, const std::uint8_t* colourTable,
                                 std::uint8_t* pixelBlock, std::int64_t blockSize) {
  // Negated in 64 bits because -2147483648 has no positive 32-bit counterpart; the limit check
  // below then refuses the 2147483648.
  const std::int64_t w = width < 0 ? -static_cast<std::int64_t>(width) : width;
  const std::int64_t h = height < 0 ? -static_cast<std::int64_t>(height) : height;
  const std::int64_t stride = Pic_RowBytes(w, bits, 4);
  const std::int64_t imageBytes = stride * h;
  if (w > INT32_MAX || h > INT32_MAX || stride > INT32_MAX || imageBytes > PIC_MAX_PIXEL_BYTES) {
    Pic_ShowError(PIC_MSG_NO_MEMORY);
    return nullptr;
  }
  auto* picture = new (std::nothrow) RasterPicture;
  if (!picture) {
    Pic_ShowError(PIC_MSG_NO_MEMORY);
    return nullptr;
  }
  const std::size_t entries = tableEntries(bits);
  // The vector throws when memory runs out; the catch turns that into the same null result as the
  // other failures.
  try {
    picture->header.assign(PIC_INFO_HEADER_BYTES + 4 * entries, 0);
  } catch (const std::bad_alloc&) {
    delete picture;
    Pic_ShowError(PIC_MSG_NO_MEMORY);
    return nullptr;
  }
  // An adopted block is later released with std::free, so it must come from malloc or calloc.
  // Nothing can fail once it is adopted, so a null result leaves the block with the caller; after
  // a success, comparing picture->pixels with the block tells who owns it.
  if (pixelBlock && blockSize >= imageBytes) {
    picture->pixels = pixelBlock;
  } else {
    // Zeroed, so rows a caller leaves unwritten (or their padding) never
    // carry stray heap bytes into a saved file or onto the screen.
    const std::size_t bytes = imageBytes > 0 ? static_cast<std::size_t>(imageBytes) : 1;
    picture->pixels = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (!picture->pixels) {
      delete picture;
      Pic_ShowError(PIC_MSG_NO_MEMORY);
      return nullptr;
    }
  }
  picture->width = static_cast<std::int32_t>(w);
  picture->height = static_cast<std::int32_t>(h);
  picture->stride = static_cast<std::int32_t>(stride);
  std::uint8_t* header = picture->header.data();
  bytes::storeU32le(header, PIC_INFO_HEADER_BYTES);
  bytes::storeU32le(header + kHeaderWidth, static_cast<std::uint32_t>(w));
  bytes::storeU32le(header + kHeaderHeight, static_cast<std::uint32_t>(h));
  bytes::storeU16le(header + kHeaderPlanes, 1);
  bytes::storeU16le(header + kHeaderBitCount, static_cast<std::uint16_t>(bits));
  bytes::storeU32le(header + PIC_HEADER_IMAGE_SIZE, static_cast<std::uint32_t>(imageBytes));
  if (colourTable && entries > 0) std::memcpy(header + PIC_INFO_HEADER_BYTES, colourTable, 4 * entries);
  return picture;
}

int Pic_FreePicture(RasterPicture* picture) {
  if (!picture) return 0;
  if (picture->gdiBitmap && g_bitmapReleaser) g_bitmapReleaser(picture->gdiBitmap);
  std::free(picture->pixels);
  delete picture;
  return 0;
}

void Pic_SetBitmapReleaser(PicBitmapReleaser releaser) { g_bitmapReleaser = releaser; }

int Pic_BitCount(const RasterPicture* picture) {
  return picture && picture->header.size() >= PIC_INFO_HEADER_BYTES ? bytes::loadU16le(picture->header.data() + kHeaderBitCount)
                                                                    : 0;
}

// A header longer than 40 bytes is the sign that a table follows; at 24 bits it is exactly 40.
const std::uint8_t* Pic_ColourTable(const RasterPicture* picture) {
  return picture && picture->header.size() > PIC_INFO_HEADER_BYTES ? picture->header.data() + PIC_INFO_HEADER_BYTES : nullptr;
}

std::uint8_t* Pic_ColourTable(RasterPicture* picture) {
  return picture && picture->header.size() > PIC_INFO_HEADER_BYTES ? picture->header.data() + PIC_INFO_HEADER_BYTES : nullptr;
}

std::uint32_t Pic_HeaderField(const RasterPicture* picture, std::size_t offset) {
  // The last field that fits starts at 36, as 36 + 4 = 40.
  if (!picture || offset + 4 > PIC_INFO_HEADER_BYTES || picture->header.size() < PIC_INFO_HEADER_BYTES) return 0;
  return bytes::loadU32le(picture->header.data() + offset);
}

void Pic_SetHeaderField(RasterPicture* picture, std::size_t offset, std::uint32_t value) {
  if (!picture || offset + 4 > PIC_INFO_HEADER_BYTES || picture->header.size() < PIC_INFO_HEADER_BYTES) return;
  bytes::storeU32le(picture->header.data() + offset, value);
}

std::uint32_t Pic_GetPixel(const RasterPicture* picture, std::int32_t x, std::int32_t y) {
  const std::uint8_t* row = picture->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->stride);
  switch (Pic_BitCount(picture)) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 7 - 2 = 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 1;
    case 4: return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return bytes::loadU16le(row + 2 * static_cast<std::size_t>(x));
    case 24: return static_cast<std::uint32_t>(bytes::loadLe(row + 3 * static_cast<std::size_t>(x), 3));
    case 32: return bytes::loadU32le(row + 4 * static_cast<std::size_t>(x));
    default: return 0;
  }
}

void Pic_SetPixel(RasterPicture* picture, std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* row = picture->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->stride);
  switch (Pic_BitCount(picture)) {
    case 1: {
      // For x = 10 the mask is 0x80 >> 2 = 0x20; just that bit changes, so the seven neighbours in
      // the byte are kept.
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      if (value != 0) row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~bit);
      else row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | bit);
      break;
    }
    case 4: {
      std::uint8_t& byte = row[x >> 1];
      byte = x & 1 ? static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F))
                   : static_cast<std::uint8_t>((byte & 0x0F) | (value & 0x0F) << 4);
      break;
    }
    case 8: row[x] = static_cast<std::uint8_t>(value); break;
    case 16: bytes::storeU16le(row + 2 * static_cast<std::size_t>(x), static_cast<std::uint16_t>(value)); break;
    case 24: bytes::storeLe(row + 3 * static_cast<std::size_t>(x), value, 3); break;
    case 32: bytes::storeU32le(row + 4 * static_cast<std::size_t>(x), value); break;
    default: break;
  }
}

void Pic_RgbTriplesToQuads(const std::uint8_t* triples, std::size_t count, std::uint8_t* quads) {
  for (std::size_t i = 0; i < count; ++i) {
    // The triple 10, 20, 30 becomes 30, 20, 10, 0. The two buffers must not overlap, because
    // quads[4 * i] is written before triples[3 * i] is read.
    quads[4 * i] = triples[3 * i + 2];
    quads[4 * i + 1] = triples[3 * i + 1];
    quads[4 * i + 2] = triples[3 * i];
    quads[4 * i + 3] = 0;
  }
}
