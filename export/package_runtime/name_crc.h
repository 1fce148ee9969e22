#pragma once
// Identifiers the workbench derives from names and buffers: the standard
// CRC-32 (zlib's; not the stream library's own checksum) of a buffer, and of a
// name's 64-byte hash buffer (the first 64 characters, ASCII letters
// upper-cased, zero-padded), so names that differ in letter case or only after
// their 64th character share a value.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kNameHashBytes = 64;

std::uint32_t Crc32Buffer(const void* data, std::size_t length);
std::uint32_t NameCrc32(const char* name);
