/*
 * Thin forwards to the shared checksum and time-stamp code; a null buffer counts as zero bytes,
 * whatever length comes with it.
 */
#include "kwlib/workbench/checksum.h"

namespace kwlib::workbench {

std::uint32_t Crc32_Update(std::uint32_t* state, const void* bytes, std::uint32_t n) {
  *state = crc32Continue(*state, bytes, bytes ? n : 0);
  return *state;
}

std::uint32_t Crc32_Calc(const void* bytes, std::uint32_t n) { return crc32Continue(0, bytes, bytes ? n : 0); }

std::uint16_t PackedHoursNow() { return static_cast<std::uint16_t>(packedHoursNow()); }

}  // namespace kwlib::workbench
