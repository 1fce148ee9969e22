#pragma once
// The workbench's forms of the checksum and the packed-hours stamp.

#include <cstdint>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"

namespace kwlib::workbench {

// Continues the state over n bytes; returns it and keeps it in *state.
std::uint32_t Crc32_Update(std::uint32_t* state, const void* bytes, std::uint32_t n);
// The checksum from state 0.
std::uint32_t Crc32_Calc(const void* bytes, std::uint32_t n);
// The current local time's packed hours, reduced to 16 bits for the 16-bit
// fields that store it.
std::uint16_t PackedHoursNow();

}  // namespace kwlib::workbench
