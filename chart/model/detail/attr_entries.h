#pragma once
// Packed attribute entries: {u16 code, u16 data length, data}, little-endian,
// read and written through the shared byte helpers.

#include <cstdint>

#include "platform/bytes/byte_io.h"

namespace chart::model::detail {

inline constexpr std::uint32_t kAttrEntryHead = 4;

inline std::uint16_t readU16(const std::uint8_t* p) { return platform::bytes::loadU16le(p); }
inline void writeU16(std::uint8_t* p, std::uint16_t value) { platform::bytes::storeU16le(p, value); }

inline std::uint16_t entryCode(const std::uint8_t* entry) { return readU16(entry); }
inline std::uint16_t entryLength(const std::uint8_t* entry) { return readU16(entry + 2); }
inline std::uint32_t entryBytes(const std::uint8_t* entry) { return kAttrEntryHead + entryLength(entry); }
inline const std::uint8_t* entryData(const std::uint8_t* entry) { return entry + kAttrEntryHead; }

}  // namespace chart::model::detail
