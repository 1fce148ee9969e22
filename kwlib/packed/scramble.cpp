/*
 * Applies repeating XOR keys to caller-owned buffers in place and hands out the fixed base value.
 * XOR is its own inverse, so the same call with the same key both scrambles and restores.
 */
#include "kwlib/packed/scramble.h"

#include <cstring>

namespace kwlib {
const std::uint8_t kSystemBaseKey[kBaseKeySize] = {
    0x91, 0xBB, 0x5F, 0x27, 0x4C, 0x88, 0x33, 0xE3, 0xA1, 0xA9, 0x3D, 0xC7, 0x1F, 0x5E, 0x7B, 0xDE,
    0x56, 0x87, 0xC1, 0x1B, 0x76, 0xA9, 0xA0, 0x42, 0x60, 0xC4, 0xC1, 0xC1, 0xB4, 0xDE, 0xC2, 0xD9};
}  // namespace kwlib

void SearchKey_Get(std::uint8_t* buffer) { std::memcpy(buffer, kwlib::kSystemBaseKey, kwlib::kBaseKeySize); }

void Xor_Key32(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) buffer[i] ^= key[i % 32];
}

void Xor_Key31(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n) {
  // The cycle is 31 bytes long: byte 31 of the buffer meets key[0] again, and a key's 32nd byte
  // has no effect.
  for (std::uint32_t i = 0; i < n; ++i) buffer[i] ^= key[i % 31];
}

void Xor_Byte(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) buffer[i] ^= key[0];
}

void Xor_Cycle31(std::uint8_t* block, std::uint32_t length, const std::uint8_t* key) { Xor_Key31(key, block, length); }

void Xor_Head32(std::uint8_t* buffer, const std::uint8_t* key, std::uint32_t keyLength) {
  // An empty key would make the modulo below divide by zero.
  if (keyLength == 0) return;
  for (std::uint32_t i = 0; i < 32; ++i) buffer[i] ^= key[i % keyLength];
}

void Xor_Head32Word(std::uint8_t* buffer, std::uint32_t value) {
  // For 0x11223344 the bytes 0 to 3 are combined with 0x44, 0x33, 0x22 and 0x11, then the pattern
  // repeats.
  for (std::uint32_t i = 0; i < 32; ++i) buffer[i] ^= static_cast<std::uint8_t>(value >> (8 * (i % 4)));
}

void KeyBlock_MixText(std::uint8_t* block, std::uint32_t n, const std::uint8_t* text) {
  if (n == 0) return;
  // A text shorter than 32 bytes repeats; of a longer one only the first 32 bytes count.
  for (std::uint32_t i = 0; i < 32; ++i) block[i] ^= text[i % n];
}
