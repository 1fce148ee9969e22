#pragma once
// The library's 32-bit checksum: reflected, constant 0xEDB88321 (not the common
// 0xEDB88320), no initial or final complement, so the sum of nothing is 0 and
// values differ from the common CRC-32. Stored checksums of containers, cells,
// search files and caches are made with it and must stay so. Stored headers
// record the sum (modulo 2^32) of their arrays' checksums.
//
// Crc32_Update and Crc32_Calc take their arguments in a different order in the
// two builds: see "kwlib/workbench/checksum.h" and "kwlib/maptool/checksum.h".

#include <cstddef>
#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib {

inline constexpr std::uint32_t kCrc32Constant = 0xEDB88321u;

// The checksum continued from state over n bytes.
std::uint32_t crc32Continue(std::uint32_t state, const void* bytes, std::size_t n);

}  // namespace kwlib

// Continues the running value over the count x itemSize bytes of an array.
void Crc32_UpdateArray(const cArray* array, std::uint32_t* running);
