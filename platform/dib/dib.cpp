#include "platform/dib/dib.h"

#include <bit>
#include <limits>

namespace platform::dib {

namespace {

bool refuseDib(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

bool isKnownDepth(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A colour mask's value at 8 bits: shifted down to its lowest bit, then
// widened or narrowed to 8 bits (5-bit channels are scaled by 8).
std::uint8_t maskedChannel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t channel = (value & mask) >> shift;
  if (bits >= 8) return static_cast<std::uint8_t>(channel >> (bits - 8));
  return static_cast<std::uint8_t>(channel << (8 - bits));
}

std::uint32_t packRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

}  // namespace

bool readInfoHeader(platform::bytes::ByteReader& reader, InfoHeader& header) {
  header.size = reader.u32le();
  header.width = reader.i32le();
  header.height = reader.i32le();
  header.planes = reader.u16le();
  header.bitCount = reader.u16le();
  header.compression = reader.u32le();
  header.sizeImage = reader.u32le();
  header.xPelsPerMeter = reader.i32le();
  header.yPelsPerMeter = reader.i32le();
  header.clrUsed = reader.u32le();
  header.clrImportant = reader.u32le();
  return reader.ok() && header.size >= kInfoHeaderSize;
}

void writeInfoHeader(platform::bytes::ByteWriter& writer, const InfoHeader& header) {
  writer.u32le(header.size);
  writer.i32le(header.width);
  writer.i32le(header.height);
  writer.u16le(header.planes);
  writer.u16le(header.bitCount);
  writer.u32le(header.compression);
  writer.u32le(header.sizeImage);
  writer.i32le(header.xPelsPerMeter);
  writer.i32le(header.yPelsPerMeter);
  writer.u32le(header.clrUsed);
  writer.u32le(header.clrImportant);
}

std::uint64_t rowStride(std::int64_t width, unsigned bitCount) {
  if (width <= 0 || bitCount == 0 || width > std::numeric_limits<std::int32_t>::max()) return 0;
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
  return (bits + 31) / 32 * 4;
}

std::uint32_t colourTableEntries(const InfoHeader& header) {
  if (header.bitCount <= 8) return header.clrUsed ? header.clrUsed : 1u << header.bitCount;
  return header.clrUsed;
}

std::optional<Layout> checkLayout(const InfoHeader& header, std::uint64_t pixelBytesGiven, std::string* why) {
  if (header.width <= 0) return refuseDib(why, "width is not positive"), std::nullopt;
  if (header.height == 0 || header.height == std::numeric_limits<std::int32_t>::min()) {
    return refuseDib(why, "height is zero or out of range"), std::nullopt;
  }
  if (header.planes != 1) return refuseDib(why, "plane count is not 1"), std::nullopt;
  if (!isKnownDepth(header.bitCount)) return refuseDib(why, "unsupported bits per pixel"), std::nullopt;
  const bool bitFields = header.compression == kCompressionBitFields;
  if (header.compression != kCompressionRgb && !bitFields) {
    return refuseDib(why, "unsupported compression"), std::nullopt;
  }
  if (bitFields && header.bitCount != 16 && header.bitCount != 32) {
    return refuseDib(why, "bit fields need 16 or 32 bits per pixel"), std::nullopt;
  }
  const std::uint32_t entries = colourTableEntries(header);
  if (entries > 256 || (header.bitCount <= 8 && entries > (1u << header.bitCount))) {
    return refuseDib(why, "colour table too large"), std::nullopt;
  }
  Layout layout;
  layout.width = header.width;
  layout.topDown = header.height < 0;
  layout.height = layout.topDown ? -header.height : header.height;
  layout.bitCount = header.bitCount;
  layout.stride = rowStride(header.width, header.bitCount);
  layout.tableEntries = entries;
  layout.pixelBytes = layout.stride * static_cast<std::uint64_t>(layout.height);
  if (layout.stride == 0 || layout.pixelBytes > kMaxPixelBytes) {
    return refuseDib(why, "image too large"), std::nullopt;
  }
  if (layout.pixelBytes > pixelBytesGiven) {
    return refuseDib(why, "pixel rows exceed the bytes given"), std::nullopt;
  }
  return layout;
}

std::optional<DibView> DibView::fromParts(const InfoHeader& header, std::span<const Quad> colours,
                                          std::span<const std::byte> pixels, std::string* why) {
  auto layout = checkLayout(header, pixels.size(), why);
  if (!layout) return std::nullopt;
  DibView view;
  view.m_header = header;
  view.m_layout = *layout;
  view.m_pixels = {reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size()};
  const bool bitFields = header.compression == kCompressionBitFields;
  // Separately held masks travel as the first three table entries, as the
  // packed form stores them right after the header.
  std::size_t first = 0;
  if (bitFields) {
    if (colours.size() < 3) return refuseDib(why, "colour masks missing"), std::nullopt;
    for (int i = 0; i < 3; ++i) {
      const Quad& q = colours[static_cast<std::size_t>(i)];
      view.m_masks[i] = q.blue | q.green << 8 | q.red << 16 | static_cast<std::uint32_t>(q.reserved) << 24;
    }
    first = 3;
  }
  if (colours.size() - first < layout->tableEntries && header.bitCount <= 8) {
    return refuseDib(why, "colour table shorter than the header says"), std::nullopt;
  }
  const std::size_t taken = std::min<std::size_t>(layout->tableEntries, colours.size() - first);
  view.m_colours.assign(colours.begin() + static_cast<std::ptrdiff_t>(first),
                        colours.begin() + static_cast<std::ptrdiff_t>(first + taken));
  if (!bitFields) view.setDefaultMasks();
  return view;
}

std::optional<DibView> DibView::fromPacked(std::span<const std::byte> block, std::string* why) {
  platform::bytes::ByteReader reader(block);
  InfoHeader header;
  if (!readInfoHeader(reader, header)) return refuseDib(why, "header truncated or too small"), std::nullopt;
  if (header.size > block.size()) return refuseDib(why, "header size beyond the block"), std::nullopt;
  const bool bitFields = header.compression == kCompressionBitFields;
  std::vector<Quad> table;
  // Headers of 52 bytes and more carry the masks inside; the 40-byte header
  // is followed by them.
  if (bitFields) {
    reader.seek(kInfoHeaderSize);
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t mask = reader.u32le();
      table.push_back({static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8),
                       static_cast<std::uint8_t>(mask >> 16), static_cast<std::uint8_t>(mask >> 24)});
    }
    if (header.size >= 52) reader.seek(header.size);
  } else {
    reader.seek(header.size);
  }
  const std::uint32_t entries = colourTableEntries(header);
  if (entries > 256) return refuseDib(why, "colour table too large"), std::nullopt;
  for (std::uint32_t i = 0; i < entries; ++i) {
    Quad q;
    q.blue = reader.u8();
    q.green = reader.u8();
    q.red = reader.u8();
    q.reserved = reader.u8();
    table.push_back(q);
  }
  if (!reader.ok()) return refuseDib(why, "colour table truncated"), std::nullopt;
  return fromParts(header, table, block.subspan(reader.position()), why);
}

void DibView::setDefaultMasks() {
  if (m_layout.bitCount == 16) {
    m_masks[0] = 0x7C00;
    m_masks[1] = 0x03E0;
    m_masks[2] = 0x001F;
  } else if (m_layout.bitCount == 32) {
    m_masks[0] = 0xFF0000;
    m_masks[1] = 0x00FF00;
    m_masks[2] = 0x0000FF;
  }
}

const std::uint8_t* DibView::rowFromTop(std::int32_t y) const {
  const std::int64_t stored = m_layout.topDown ? y : m_layout.height - 1 - y;
  return m_pixels.data() + static_cast<std::uint64_t>(stored) * m_layout.stride;
}

std::uint32_t DibView::rawAt(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* row = rowFromTop(y);
  const auto ux = static_cast<std::uint64_t>(x);
  switch (m_layout.bitCount) {
    case 1:
      return (row[ux / 8] >> (7 - ux % 8)) & 1;
    case 4:
      return (row[ux / 2] >> (ux % 2 ? 0 : 4)) & 0xF;
    case 8:
      return row[ux];
    case 16:
      return row[ux * 2] | row[ux * 2 + 1] << 8;
    case 24:
      return row[ux * 3] | row[ux * 3 + 1] << 8 | row[ux * 3 + 2] << 16;
    default:
      return row[ux * 4] | row[ux * 4 + 1] << 8 | row[ux * 4 + 2] << 16 |
             static_cast<std::uint32_t>(row[ux * 4 + 3]) << 24;
  }
}

std::uint32_t DibView::rgbAt(std::int32_t x, std::int32_t y) const {
  const std::uint32_t raw = rawAt(x, y);
  if (m_layout.bitCount <= 8) {
    if (raw >= m_colours.size()) return 0;
    const Quad& q = m_colours[raw];
    return packRgb(q.red, q.green, q.blue);
  }
  if (m_layout.bitCount == 24) return raw & 0xFFFFFF;
  return packRgb(maskedChannel(raw, m_masks[0]), maskedChannel(raw, m_masks[1]), maskedChannel(raw, m_masks[2]));
}

}  // namespace platform::dib
