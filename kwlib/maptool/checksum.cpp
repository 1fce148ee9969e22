/*
 * Continues a running checksum or takes one from zero, both through the same shared routine, and
 * passes on the packed-hours stamp.
 */
#include "kwlib/maptool/checksum.h"

namespace kwlib::maptool {

std::uint32_t Crc32_Update(std::uint32_t length, std::uint32_t* running, const void* bytes) {
  if (length == 0 || !bytes) return *running;
  *running = crc32Continue(*running, bytes, length);
  return *running;
}

std::uint32_t Crc32_Calc(std::uint32_t length, std::uint32_t* outValue, const void* bytes) {
  // A null pointer counts as zero bytes, whatever the length.
  const std::uint32_t value = crc32Continue(0, bytes, bytes ? length : 0);
  if (outValue) *outValue = value;
  return value;
}

std::uint32_t PackedHoursNow() { return packedHoursNow(); }

}  // namespace kwlib::maptool
