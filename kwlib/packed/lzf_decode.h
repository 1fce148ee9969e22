#pragma once
// The LZF block decoder: runs of 1 to 32 literal bytes and back-references of
// 3 to 264 bytes at distances of 1 to 8192. Every control byte, length and
// distance is checked against the input and the output, so damaged input is a
// failure and never a read or write outside the two blocks.

#include <cstdint>

// Decodes the input into at most size bytes; the number written, or 0 on any
// error (a run or reference past the input's end or the output's size, a
// distance before the output's start).
std::uint32_t Lzf_Decode(const void* input, std::uint32_t length, void* output, std::uint32_t size);

namespace kwlib {
// The most output bytes one input byte of an LZF block can decode to: a
// three-byte reference yields 264 bytes.
inline constexpr std::uint32_t kLzfMaxExpansion = 88;
}  // namespace kwlib
