#pragma once
// Members are copied into files in pieces of this size: large enough for
// few calls, small enough that a member of any size needs no whole buffer.

#include <cstdint>

namespace kwlib::detail {
inline constexpr std::uint32_t kMemberCopyPiece = 0x100000;
}  // namespace kwlib::detail
