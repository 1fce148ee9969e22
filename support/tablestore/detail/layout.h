#pragma once
// Stored layout of a table store (little-endian; offsets from the start of
// the file or block):
//
//   offset  size  field
//   0       2     magic 0x6274 (the text "tb")
//   2       2     version 0x0100
//   4       82    title block: the creator's record (first 4 bytes its length), zero-filled
//   86      4     next free offset: where the next moved stream goes (508 in a new store)
//   90      2     reserved, 0
//   92      416   main directory: 26 entries of 16 bytes
//   508     ...   stream data, each stream one contiguous run
//
// Directory entry (16 bytes): key (0 = free), offset, size (a trailing check
// value included), flags. Main entry 25 describes the overflow directory, a
// stream of further entries grown 25 at a time up to 4096.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bytes/byte_io.h"

namespace tablestore::detail {

inline constexpr std::uint32_t kHeaderSize = 508;
inline constexpr std::uint16_t kMagic = 0x6274;
inline constexpr std::uint16_t kVersion = 0x0100;
inline constexpr std::size_t kMagicAt = 0;
inline constexpr std::size_t kVersionAt = 2;
inline constexpr std::size_t kTitleAt = 4;
inline constexpr std::size_t kNextFreeAt = 86;
inline constexpr std::size_t kReservedAt = 90;
inline constexpr std::size_t kDirectoryAt = 92;

inline constexpr std::size_t kEntrySize = 16;
inline constexpr std::size_t kMainEntries = 26;
inline constexpr std::size_t kOverflowEntryIndex = 25;
inline constexpr std::size_t kOverflowGrowth = 25;
inline constexpr std::size_t kMaxOverflowEntries = 4096;

// Entry flags. Changed, grown and open live only while the store is open.
inline constexpr std::uint32_t kEntryInUse = 0x01;
inline constexpr std::uint32_t kEntryChanged = 0x02;
inline constexpr std::uint32_t kEntryGrown = 0x04;
inline constexpr std::uint32_t kEntryOpen = 0x08;
inline constexpr std::uint32_t kEntryOverflowDirectory = 0x10;
inline constexpr std::uint32_t kEntryCheckValue = 0x20;
inline constexpr std::uint32_t kEntryNotLoaded = 0x40;
inline constexpr std::uint32_t kEntryTransient = kEntryChanged | kEntryGrown | kEntryOpen;

inline constexpr std::uint32_t kCheckValueSize = 4;
// Streams stay addressable by the signed 32-bit positions of TbStream_Seek,
// with room for a check value.
inline constexpr std::uint32_t kMaxStreamSize = 0x7FFFFFFFu - kCheckValueSize;

// The key of the long name with 1-based list index: index * 256, plus 1 when
// that product, as a signed number, lies above 0x53595200, so that no name
// key equals the overflow directory's key.
inline std::uint32_t longNameKeyOf(std::uint32_t index) {
  std::uint32_t key = index << 8;
  if (static_cast<std::int32_t>(key) > 0x53595200) key += 1;
  return key;
}

struct DirEntry {
  std::uint32_t key = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

inline std::uint16_t get2(const std::byte* p) { return platform::bytes::loadU16le(p); }
inline std::uint32_t get4(const std::byte* p) { return platform::bytes::loadU32le(p); }
inline void put2(std::byte* p, std::uint16_t v) { platform::bytes::storeU16le(p, v); }
inline void put4(std::byte* p, std::uint32_t v) { platform::bytes::storeU32le(p, v); }

inline DirEntry readEntry(const std::byte* p) { return {get4(p), get4(p + 4), get4(p + 8), get4(p + 12)}; }
inline void writeEntry(std::byte* p, const DirEntry& e) {
  put4(p, e.key);
  put4(p + 4, e.offset);
  put4(p + 8, e.size);
  put4(p + 12, e.flags & ~kEntryTransient);
}

}  // namespace tablestore::detail
