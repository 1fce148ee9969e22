#pragma once
// The binary subfields of one S-57 field, read in order: b11, b12, b14
// (unsigned, little-endian), b24 (signed 32-bit) and A texts up to a unit or
// field terminator. A read past the field's end fails once and stays failed,
// so a caller reads every subfield of a field and tests ok() once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes/byte_io.h"

namespace formats::s57 {

class FieldReader {
 public:
  FieldReader(const std::uint8_t* bytes, std::size_t length)
      : m_bytes(bytes), m_length(length), m_reader(std::span<const std::uint8_t>(bytes, length)) {}

  std::uint8_t b11() { return m_reader.u8(); }
  std::uint16_t b12() { return m_reader.u16le(); }
  std::uint32_t b14() { return m_reader.u32le(); }
  std::int32_t b24() { return m_reader.i32le(); }
  // A text up to (and past) the next unit or field terminator; fails when
  // neither comes before the field's end.
  std::string text();
  // The next n characters.
  std::string fixed(std::size_t n);

  bool ok() const { return m_reader.ok(); }
  std::size_t position() const { return m_reader.position(); }
  std::size_t remaining() const { return m_reader.remaining(); }
  // True when only the field terminator is left.
  bool atFieldEnd() const;

 private:
  const std::uint8_t* m_bytes;
  std::size_t m_length;
  platform::bytes::ByteReader m_reader;
};

// The value of an attribute field (ATTF bytes or NATF UCS-2 units) from
// `at` to its unit or field terminator, moving `at` past the terminator;
// false when none comes before the field's end.
bool takeTerminatedValue(const std::uint8_t* field, std::size_t length, std::size_t& at, bool wide,
                         std::string& value);

}  // namespace formats::s57
