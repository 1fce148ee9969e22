#pragma once
// The stored form of a chart's data-set parameter record: the DCF stream
// "DSPM" and the older "Pasp" it replaced. The record is 184 bytes whose ten
// text fields hold, in the stream, the offset of their text (0 when absent);
// the texts follow the record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formats::dcf {

inline constexpr std::size_t kParamsRecordSize = 184;
inline constexpr std::size_t kParamsTextCount = 10;

// The text fields by record offset, in the order their texts follow the
// record in the stream.
inline constexpr std::array<std::size_t, kParamsTextCount> kParamsTextOffsets = {6, 10, 14, 33, 37, 42, 106, 132, 156, 128};

// The record as stored: its bytes with zero text slots, and the texts.
struct StoredParams {
  std::array<std::uint8_t, kParamsRecordSize> bytes{};
  std::array<std::optional<std::string>, kParamsTextCount> texts;  // in kParamsTextOffsets order
};

// The "DSPM" stream of a record.
std::vector<std::uint8_t> writeParamsStream(const StoredParams& params);
// Reads a "DSPM" stream (the 184-byte form, or the older 160-byte one whose
// u32 at offset 160 is not 0). False when the stream is shorter than the
// record or a text offset points outside it or to an unterminated text.
bool readParamsStream(std::span<const std::uint8_t> stream, StoredParams& params);
// Reads a "Pasp" stream (168 bytes, or the older 144-byte form whose u32 at
// offset 144 is not 0), moving its fields into the 184-byte layout.
bool readPaspStream(std::span<const std::uint8_t> stream, StoredParams& params);

}  // namespace formats::dcf
