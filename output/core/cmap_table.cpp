/*
 * Validates and copies one character map of a font, then looks glyphs up in the copy. Parse checks
 * sizes before it reads and returns an object that keeps no pointer to the font bytes, so the
 * caller may release them. GlyphOf works on the copied arrays alone: four run in parallel with one
 * entry a segment, and the fifth holds the glyph numbers that the range offsets lead to.
 */
#include "output/core/cmap_table.h"

namespace output {

namespace {

constexpr std::uint16_t kWindowsPlatform = 3;
constexpr std::uint16_t kUnicodeBmpEncoding = 1;
constexpr std::uint16_t kSymbolEncoding = 0;
constexpr std::uint16_t kSegmentMappingFormat = 4;
constexpr std::size_t kCmapHeaderBytes = 4;
constexpr std::size_t kEncodingRecordBytes = 8;
constexpr std::size_t kFormat4HeaderBytes = 14;

std::uint16_t cmapU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t cmapU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The caller must have checked that 2 * count bytes lie at p.
std::vector<std::uint16_t> wordsAt(const std::uint8_t* p, std::size_t count) {
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = cmapU16(p + 2 * i);
  return words;
}

}  // namespace

std::optional<Cmap4> Cmap4::Parse(const std::uint8_t* table, std::size_t size) {
  if (!table || size < kCmapHeaderBytes) return std::nullopt;
  const std::size_t records = cmapU16(table + 2);
  if (size < kCmapHeaderBytes + records * kEncodingRecordBytes) return std::nullopt;
  std::optional<std::uint32_t> offset;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint8_t* record = table + kCmapHeaderBytes + i * kEncodingRecordBytes;
    const std::uint16_t encoding = cmapU16(record + 2);
    // There is no break, so a later matching record replaces the offset, whichever of the two
    // encodings it has.
    if (cmapU16(record) == kWindowsPlatform && (encoding == kUnicodeBmpEncoding || encoding == kSymbolEncoding))
      offset = cmapU32(record + 4);
  }
  // The offset is compared with size before it is subtracted, as the unsigned difference would
  // otherwise wrap to a huge length.
  if (!offset || *offset > size || size - *offset < kFormat4HeaderBytes) return std::nullopt;
  const std::uint8_t* sub = table + *offset;
  const std::size_t available = size - *offset;
  if (cmapU16(sub) != kSegmentMappingFormat) return std::nullopt;
  const std::size_t length = cmapU16(sub + 2);
  const std::size_t segments = cmapU16(sub + 6) / 2;
  // End codes, a reserved word, start codes, deltas and range offsets.
  const std::size_t arrays = kFormat4HeaderBytes + 2 * segments * 4 + 2;
  // Two segments need 14 + 16 + 2 = 32 bytes; a length of 40 then leaves 4 glyph numbers.
  if (length < arrays || length > available || segments == 0) return std::nullopt;
  Cmap4 cmap;
  cmap.m_length = length;
  const std::uint8_t* ends = sub + kFormat4HeaderBytes;
  cmap.m_ends = wordsAt(ends, segments);
  cmap.m_starts = wordsAt(ends + 2 * segments + 2, segments);
  cmap.m_deltas = wordsAt(ends + 4 * segments + 2, segments);
  cmap.m_rangeOffsets = wordsAt(ends + 6 * segments + 2, segments);
  cmap.m_glyphIds = wordsAt(sub + arrays, (length - arrays) / 2);
  return cmap;
}

std::uint16_t Cmap4::GlyphOf(char16_t character) const {
  const std::uint16_t code = character;
  for (std::size_t i = 0; i < m_ends.size(); ++i) {
    // Taking the first end that is not below the code relies on ascending ends.
    if (m_ends[i] < code) continue;
    if (code < m_starts[i]) return 0;
    // The sum wraps at 16 bits, which lets a delta lower the code: 65 + 65507 gives glyph 36.
    if (m_rangeOffsets[i] == 0) return static_cast<std::uint16_t>(code + m_deltas[i]);
    // The offset counts from the range offset's own place: segments - i words
    // before the glyph index array starts.
    const std::size_t word = m_rangeOffsets[i] / 2 + (code - m_starts[i]);
    // In the first of two segments an offset of 4 is 2 words, and the array starts 2 words on, so
    // the segment's first character reads entry 0.
    const std::size_t fromArray = m_rangeOffsets.size() - i;
    if (word < fromArray || word - fromArray >= m_glyphIds.size()) return 0;
    const std::uint16_t glyph = m_glyphIds[word - fromArray];
    return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + m_deltas[i]);
  }
  return 0;
}

}  // namespace output
