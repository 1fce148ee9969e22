#pragma once
// The engine's checksums: its CRC-32 variant (polynomial word 0xEDB88321,
// bitwise, no table) over update payloads, a digest of RIPEMD-160 and that
// CRC, and the chart fingerprint, which charts of the workbench's own format
// store as their edition. Every byte that enters them is a stored contract.

#include <cstddef>
#include <cstdint>

#include "support/tool/ripemd160.h"

struct _chart_;

inline constexpr std::uint32_t kChCrcPolynomial = 0xEDB88321;

// Builds the polynomial word from its exponents (0, 1, 2, 4, 5, 7, 8, 10, 11,
// 12, 16, 22, 23, 26, 31); run before ch_Crc32Byte.
void ch_Crc32Init();
// One byte into the register, lowest bit first.
std::uint32_t ch_Crc32Byte(std::uint32_t crc, std::uint8_t byte);
// The CRC of an update's payload: head is the 28-byte update head (its
// payload length at byte 12), payload that many bytes; started at 0 and
// complemented.
std::uint32_t ch_UpdateRecordCrc(const std::uint8_t* head, const std::uint8_t* payload);

// The standard compression and finish of RIPEMD-160 (the state words as the
// tool library keeps them).
void ch_Ripemd160Compress(ToolRipemd160State& state, const std::uint32_t words[16]);
void ch_Ripemd160Final(ToolRipemd160State& state, const std::uint8_t* rest, std::uint32_t lengthLow,
                       std::uint32_t lengthHigh);
// RIPEMD-160 of the bytes, each full block read with every byte
// sign-extended before the word is formed (the remaining bytes taken
// unsigned), then the engine's CRC-32 of the 20 digest bytes, complemented.
std::uint32_t ch_DigestCrc(const std::uint8_t* bytes, std::size_t length);

// Status of a fingerprint, apart from its value.
inline constexpr int kChFingerprintOk = 0;
inline constexpr int kChFingerprintNoTopology = 1;  // the topology could not be serialised
inline constexpr int kChFingerprintNoMemory = 2;

// The fingerprint of the chart's topology (its stored edition left out),
// the attribute values of its live features and its dataset parameters.
// On failure the value is 0 (no topology) or 1 (no memory), as stored
// charts have always had it; the status, when asked, tells failure apart
// from a fingerprint of that value.
std::uint32_t ch_ChartFingerprint(_chart_* chart, int* status = nullptr);

// Copies the four doubles of the projection record's geographic bounds:
// 0; 4001 null chart; 10003 null output.
int ch_GetGeoBounds(const _chart_* chart, double* out);
