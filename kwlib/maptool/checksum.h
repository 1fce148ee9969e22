#pragma once
// The map tool's forms of the checksum and the packed-hours stamp.

#include <cstdint>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"

namespace kwlib::maptool {

// Continues the running value over length bytes, stores it and returns it; a
// zero length returns the value unchanged (a null pointer is then allowed).
std::uint32_t Crc32_Update(std::uint32_t length, std::uint32_t* running, const void* bytes);
// The checksum from 0; the out value (optional) receives it too.
std::uint32_t Crc32_Calc(std::uint32_t length, std::uint32_t* outValue, const void* bytes);
// The current local time's packed hours (32 bits).
std::uint32_t PackedHoursNow();

}  // namespace kwlib::maptool
