#pragma once
// XOR scramblers of the coded cells and the search data, and the file key
// of the plain cells. The keys belong to the
// callers, except the system's 32-byte base value, which is one fixed value for
// every program of the system: the coded-cell keys are built from it and the
// records of object searches are scrambled with it as it stands.

#include <cstdint>

namespace kwlib {
inline constexpr std::uint32_t kBaseKeySize = 32;
// The system's base value (any fixed value serves; writers and readers share it).
extern const std::uint8_t kSystemBaseKey[kBaseKeySize];
// The 24-bit file key of plain cells (run-time chart files): the key field of
// a cell holds its mask XOR this value. Any fixed value serves; the export's
// writer and both programs' readers share it.
inline constexpr std::uint32_t kCellFileKey = 0x5A3C96;
}  // namespace kwlib

// Copies the base value into the caller's 32-byte buffer.
void SearchKey_Get(std::uint8_t* buffer);
// byte i ^= key[i mod 32] / key[i mod 31] / key[0], for i < n.
void Xor_Key32(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n);
void Xor_Key31(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n);
void Xor_Byte(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n);
// The map tool's name of Xor_Key31.
void Xor_Cycle31(std::uint8_t* block, std::uint32_t length, const std::uint8_t* key);
// Bytes 0 to 31 ^= key[i mod keyLength] (nothing for an empty key).
void Xor_Head32(std::uint8_t* buffer, const std::uint8_t* key, std::uint32_t keyLength);
// Bytes 0 to 31 ^= byte (i mod 4) of the value, least significant first.
void Xor_Head32Word(std::uint8_t* buffer, std::uint32_t value);
// Byte i of a 32-byte block ^= text[i mod n], for i < 32 (nothing for n = 0).
void KeyBlock_MixText(std::uint8_t* block, std::uint32_t n, const std::uint8_t* text);
