#pragma once
// Tagged records of the route-index binary streams: a byte 0x00, then fields
// in increasing tag order (tag byte, size, value bytes), then a byte 0xFF.
// A size below 255 is one byte, else 0xFF and a u16 below 0xFFFF, else 0xFF,
// 0xFFFF and a u32. The route index cache's summary flags are the one record
// stored this way.

#include <cstdint>

#include "kwlib/stream/bin_stream.h"

inline constexpr std::uint8_t kTaggedRecordOpen = 0x00;
inline constexpr std::uint8_t kTaggedRecordClose = 0xFF;

class TaggedRecordWriter {
 public:
  explicit TaggedRecordWriter(KwIo::CBinStream* stream);
  // The size is measured by writing the value to a counting stream first. A
  // tag not above the last one written is refused and fails the record and
  // its stream.
  void field(std::uint8_t tag, const void* value, std::uint32_t size);
  void close();
  bool ok() const { return !m_failed; }

 private:
  KwIo::CBinStream* m_stream;
  int m_lastTag = 0;
  bool m_failed = false;
};

// Reads a record whose known fields are the one-byte values of tags
// 1 .. count into values[0 .. count-1]: a missing field keeps its value, an
// unknown field is skipped, a field of size 0 keeps the value. False when the
// record is damaged or its tags do not increase.
bool TaggedRecord_ReadBytes(KwIo::CBinStream* stream, std::uint8_t* values, int count);
