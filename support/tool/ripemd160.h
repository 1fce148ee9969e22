#pragma once
// RIPEMD-160 (Dobbertin, Bosselaers, Preneel): the compression of one
// 64-byte block given as sixteen 32-bit words, the standard final padding,
// and the whole digest of a byte run. Callers that read their blocks in a
// way of their own (the chart engine's digest) feed the compression
// themselves and share the padding.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t TOOL_RIPEMD160_BLOCK = 64;
inline constexpr std::size_t TOOL_RIPEMD160_SIZE = 20;

using ToolRipemd160State = std::array<std::uint32_t, 5>;

// The initial chaining values 0x67452301, 0xEFCDAB89, 0x98BADCFE,
// 0x10325476, 0xC3D2E1F0.
ToolRipemd160State Tool_Ripemd160Init();
// One block into the state.
void Tool_Ripemd160Compress(ToolRipemd160State& state, const std::uint32_t words[16]);
// The finish: the last lengthLow % 64 bytes at rest (taken unsigned), a 1
// bit, zeros and the 64-bit bit count of a total of lengthHigh:lengthLow
// bytes, in one or two compressions.
void Tool_Ripemd160Final(ToolRipemd160State& state, const std::uint8_t* rest, std::uint32_t lengthLow,
                         std::uint32_t lengthHigh);
// The system's own start, which the script digest and the packaged-map
// identifier use: the published words in the order 0xEFCDAB89, 0x98BADCFE,
// 0xC3D2E1F0, 0x67452301, 0x10325476. Stored map identifiers depend on it.
ToolRipemd160State Tool_Ripemd160InitSystemOrder();
// Runs count bytes through a started state: full blocks read as the standard
// reads them (words little-endian from unsigned bytes), then the finish.
void Tool_Ripemd160Digest(ToolRipemd160State& state, const void* bytes, std::size_t count);
// The 20 digest bytes: the five state words, each little-endian.
std::array<std::uint8_t, TOOL_RIPEMD160_SIZE> Tool_Ripemd160Bytes(const ToolRipemd160State& state);
// The standard digest of count bytes.
std::array<std::uint8_t, TOOL_RIPEMD160_SIZE> Tool_Ripemd160(const void* bytes, std::size_t count);
