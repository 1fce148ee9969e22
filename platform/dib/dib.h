#pragma once
// Device-independent bitmaps in their stored layout: the 40-byte information
// header, an optional colour table (or three colour masks) and the pixel rows,
// each padded to a multiple of 4 bytes, bottom-up unless the height is
// negative. Raster files, clipboard-style packed blocks and the device layer
// all hand such blocks around, so the checks live here once and need no
// toolkit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace platform::dib {

inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kCompressionRgb = 0;        // plain rows
inline constexpr std::uint32_t kCompressionBitFields = 3;  // 16 or 32 bits with three colour masks
// Pixel blocks above this size are refused rather than trusted.
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 31;

// Field layout of the information header (all little-endian):
//   0 u32 header size (40)      4 i32 width            8 i32 height (< 0: top-down)
//  12 u16 planes (1)           14 u16 bits per pixel  16 u32 compression
//  20 u32 image size           24 i32 x pixels/metre  28 i32 y pixels/metre
//  32 u32 colours used         36 u32 colours important
struct InfoHeader {
  std::uint32_t size = kInfoHeaderSize;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kCompressionRgb;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

// One colour-table entry as stored: blue, green, red, 0.
struct Quad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
};

// Reads the 40 header bytes; false when fewer are there or the size field is
// below 40 (larger headers of later versions are read by their first 40 bytes).
bool readInfoHeader(platform::bytes::ByteReader& reader, InfoHeader& header);
void writeInfoHeader(platform::bytes::ByteWriter& writer, const InfoHeader& header);

// Bytes of one row of the given width and depth, padded to 4; 0 on overflow.
std::uint64_t rowStride(std::int64_t width, unsigned bitCount);

// Entries the colour table holds after a header: the colours used (or 2^bits)
// for up to 8 bits, the three masks for bit fields, none otherwise.
std::uint32_t colourTableEntries(const InfoHeader& header);

// What a header says about its pixel block, once checked.
struct Layout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // rows, always positive
  bool topDown = false;
  unsigned bitCount = 0;
  std::uint64_t stride = 0;
  std::uint64_t pixelBytes = 0;  // stride × height
  std::uint32_t tableEntries = 0;
};

// Checks a header against the pixel bytes given: a positive width, a non-zero
// height, one plane, a depth of 1, 4, 8, 16, 24 or 32 bits, plain or
// bit-field compression (bit fields only at 16 and 32 bits), a colour table of
// at most 256 entries and rows that fit the bytes given. On refusal `why`
// names the field at fault.
std::optional<Layout> checkLayout(const InfoHeader& header, std::uint64_t pixelBytesGiven,
                                  std::string* why = nullptr);

// A checked bitmap over borrowed pixel bytes: reads pixels by position.
class DibView {
 public:
  // Header, colour table (or masks) and pixels held apart, as raster pictures
  // keep them.
  static std::optional<DibView> fromParts(const InfoHeader& header, std::span<const Quad> colours,
                                          std::span<const std::byte> pixels, std::string* why = nullptr);
  // One packed block: header, colour table or masks, then the pixel rows.
  static std::optional<DibView> fromPacked(std::span<const std::byte> block, std::string* why = nullptr);

  const InfoHeader& header() const { return m_header; }
  const Layout& layout() const { return m_layout; }
  std::int32_t width() const { return m_layout.width; }
  std::int32_t height() const { return m_layout.height; }
  const std::vector<Quad>& colours() const { return m_colours; }

  // The colour of pixel (x, y) counted from the top-left corner as 0x00RRGGBB.
  // Indices beyond the colour table give black; positions must be inside.
  std::uint32_t rgbAt(std::int32_t x, std::int32_t y) const;
  // The raw pixel value (index, packed word or BGR bytes) at (x, y).
  std::uint32_t rawAt(std::int32_t x, std::int32_t y) const;

 private:
  DibView() = default;
  void setDefaultMasks();
  const std::uint8_t* rowFromTop(std::int32_t y) const;

  InfoHeader m_header;
  Layout m_layout;
  std::vector<Quad> m_colours;
  std::span<const std::uint8_t> m_pixels;
  std::uint32_t m_masks[3] = {0, 0, 0};
};

}  // namespace platform::dib
