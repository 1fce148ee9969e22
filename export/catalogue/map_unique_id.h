#pragma once
// The 32-bit identifier of a packaged map ("#uniqueid:" of its catalogue),
// derived from a name of the map when the chart description gives none. The
// value is stored in maps and must never change: RIPEMD-160's compression
// started from the system's own word order, full blocks read from
// sign-extended bytes, and the five result words folded into one.

#include <cstdint>

#include "support/tool/ripemd160.h"

// Sets the five chaining words to the system's initial values.
void UidHash_Init(ToolRipemd160State& state);
// Processes the last length % 64 bytes at rest (taken unsigned) and the
// padding with the bit count of lengthHigh:length bytes.
void UidHash_Final(std::uint32_t length, const std::uint8_t* rest, ToolRipemd160State& state,
                   std::uint32_t lengthHigh);
// The identifier of a zero-terminated byte text (the empty text included).
std::uint32_t MapUniqueId(const char* text);
