/*
 * Empties the caller's array and appends n bytes in one step, so earlier contents are lost.
 */
#include "kwlib/stream/stream_buffer.h"

#include "kwlib/array/array_ops.h"

namespace kwlib::detail {

std::uint8_t* bufferRoom(cArray* buffer, std::uint32_t n) {
  cArray_Empty(buffer);
  return static_cast<std::uint8_t*>(arrayAddMany(buffer, n, nullptr, nullptr));
}

}  // namespace kwlib::detail
