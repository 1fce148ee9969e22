/*
 * Finds the ends of variable-length texts inside S-57 fields. The class method reads through the
 * shared byte reader and marks it failed when no terminator comes, while the free function works
 * on a plain position and leaves it unmoved on failure.
 */
#include "formats/s57/field_reader.h"

#include "formats/iso8211/iso8211.h"

namespace formats::s57 {

std::string FieldReader::text() {
  if (!ok()) return {};
  const std::size_t start = m_reader.position();
  std::size_t end = start;
  while (end < m_length && m_bytes[end] != ISO8211_UNIT_TERMINATOR && m_bytes[end] != ISO8211_FIELD_TERMINATOR) ++end;
  if (end == m_length) {
    m_reader.fail();
    return {};
  }
  // Skips the text and its terminator; an empty text still moves by one.
  m_reader.skip(end + 1 - start);
  return std::string(reinterpret_cast<const char*>(m_bytes + start), end - start);
}

std::string FieldReader::fixed(std::size_t n) {
  const std::uint8_t* bytes = m_reader.bytes(n);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), n) : std::string();
}

bool FieldReader::atFieldEnd() const {
  return ok() && m_reader.remaining() == 1 && m_bytes[m_reader.position()] == ISO8211_FIELD_TERMINATOR;
}

bool takeTerminatedValue(const std::uint8_t* field, std::size_t length, std::size_t& at, bool wide,
                         std::string& value) {
  const std::size_t unit = wide ? 2 : 1;
  // Steps by whole units, so a terminator value in half of a wide character does not end the text.
  for (std::size_t end = at; end + unit <= length; end += unit) {
    const unsigned code = wide ? (field[end] | field[end + 1] << 8) : field[end];
    if (code != ISO8211_UNIT_TERMINATOR && code != ISO8211_FIELD_TERMINATOR) continue;
    value.assign(reinterpret_cast<const char*>(field + at), end - at);
    at = end + unit;
    return true;
  }
  return false;
}

}  // namespace formats::s57
