#pragma once
// The scratch buffer of the file and member streams: emptied with the
// fresh-block rule before each use and given exactly the room asked for.

#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib::detail {

// Empties the byte array and makes it hold n (uninitialised) bytes; the
// address of the first, or null when the room cannot be had. For n = 0 the
// address may be null although the call succeeded.
std::uint8_t* bufferRoom(cArray* buffer, std::uint32_t n);

}  // namespace kwlib::detail
