#pragma once
// The character-to-glyph table of a font (its "cmap" table, big-endian) as
// the shaping of right-to-left texts reads it: the format 4 subtable of the
// last Windows record (platform 3, encoding 1 or 0). Font files are outside
// input: every count, offset and length is checked against the table, and a
// damaged table gives no subtable.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace output {

class Cmap4 {
 public:
  // The subtable of a whole cmap table; nothing when there is no usable one.
  static std::optional<Cmap4> Parse(const std::uint8_t* table, std::size_t size);
  // The glyph of a character; 0 when the font has none.
  std::uint16_t GlyphOf(char16_t character) const;
  // Bytes of the subtable as the font gives them.
  std::size_t length() const { return m_length; }

 private:
  std::size_t m_length = 0;
  std::vector<std::uint16_t> m_ends, m_starts, m_deltas, m_rangeOffsets;
  std::vector<std::uint16_t> m_glyphIds;  // the glyph index array
};

}  // namespace output
