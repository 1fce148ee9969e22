#pragma once
// The text flag of a deflated member's directory entry (internal attribute
// 1), as minizip gives it to a file it deflates itself: zlib's verdict on
// the literals of the first block it flushes. Members deflated by other
// means still carry the flag a reader of our older packages would see.

#include <cstddef>

namespace kwlib::detail {

// Whether zlib, deflating the bytes as minizip does (raw, default level,
// memory level 8), would take them for text. Mostly decided from the bytes
// alone; where the first block's end matters, zlib is asked. False when zlib
// could not be started (out of memory), *text untouched then.
bool zipDeflateSeesText(const void* data, std::size_t size, bool* text);

}  // namespace kwlib::detail
