#pragma once
// RIPEMD-160 (ISO/IEC 10118-3) in pieces, because its users differ in how
// they start it and how they read full blocks: the chart fingerprint starts
// from the published initial words, the script digest and the packaged-map
// identifier from the same words in the system's own order, and the
// fingerprint and the identifier sign-extend the bytes of full blocks. Each
// user builds its message words and calls the compression; the start and the
// final padding are shared.

#include <cstddef>
#include <cstdint>
#include <span>

// The five chaining words A to E, in the order in which the compression
// combines them.
struct Ripemd160State {
  std::uint32_t words[5];
};

// The published initial words in the published order (67452301 EFCDAB89
// 98BADCFE 10325476 C3D2E1F0).
void Ripemd160InitStandard(Ripemd160State& state);

// The system's own start: the published words in the order EFCDAB89 98BADCFE
// C3D2E1F0 67452301 10325476 (the standard's second, third, fifth, first and
// fourth). Stored map identifiers depend on this order.
void Ripemd160Init(Ripemd160State& state);

// The compression function: one 64-byte block given as sixteen 32-bit words.
void Ripemd160Compress(Ripemd160State& state, const std::uint32_t block[16]);

// The final padding: totalBytes is the whole message's length in bytes, tail
// its last totalBytes mod 64 bytes (taken unsigned, little-endian into the
// words), lengthHigh the high 32 bits of the length in bytes (0 for messages
// below 4 GiB). Adds the bit 0x80 behind the tail and the length in bits as
// the last two words, compressing once or twice.
void Ripemd160Final(Ripemd160State& state, std::uint32_t totalBytes, std::span<const std::uint8_t> tail,
                    std::uint32_t lengthHigh = 0);

// The sixteen words of a full block read as the standard reads them (each
// word little-endian from four unsigned bytes).
void Ripemd160BlockWords(const std::uint8_t* bytes, std::uint32_t words[16]);

// The whole digest of a message of at most 4 GiB - 1 bytes, with standard
// block reading, from a state already started.
void Ripemd160Digest(Ripemd160State& state, std::span<const std::uint8_t> message);
