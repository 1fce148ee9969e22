#pragma once
// The member "address" of a packaged map: per street (keyed by the street's
// road object in the information router cell) its house numbers with their
// positions. The export writes it; the address search builds its house blobs
// from it.
//
//   0   u16 880
//   2   u32 number of streets n
//   6   n entries of 12 bytes: u32 street key, u32 offset of the street's
//       house list counted from the first byte after the entries, u32 size
//       of the list in bytes; in increasing key order
//   ..  house lists: f32 latitude, f32 longitude (radians), the house-number
//       text in the map's single-byte code page with its terminating 0
//
// A house text made of a number A, "->" (or "=>") and a number B opens a
// numbered range that the next house, numbered B, closes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint16_t kAddressMemberMagic = 880;
inline constexpr std::uint32_t kAddressMemberHead = 6;
inline constexpr std::uint32_t kAddressMemberEntry = 12;
inline constexpr std::uint32_t kAddressHouseHead = 8;

struct AddressMemberEntry {
  std::uint32_t key = 0;
  std::uint32_t offset = 0;  // from the first byte after the entries
  std::uint32_t size = 0;
};

struct AddressMemberHouse {
  float latitude = 0, longitude = 0;  // radians
  std::string text;
};

struct AddressMemberStreet {
  std::uint32_t key = 0;
  std::vector<AddressMemberHouse> houses;
};

// The entries of a member: false when the magic is wrong or the entries do
// not lie inside the member. Entries whose lists lie outside are kept; ask
// AddressMember_ListInside.
bool AddressMember_ReadEntries(std::span<const std::uint8_t> member, std::vector<AddressMemberEntry>* entries);
// The first byte after the entries.
std::uint64_t AddressMember_DataStart(std::uint32_t entryCount);
// The entry's house list lies inside the member (computed in 64 bits).
bool AddressMember_ListInside(std::span<const std::uint8_t> member, std::uint32_t entryCount,
                              const AddressMemberEntry& entry);
// The houses of an entry whose list lies inside. A house needs its position
// and at least one text byte; a text cut off by the end of the list is kept
// up to there.
std::vector<AddressMemberHouse> AddressMember_Houses(std::span<const std::uint8_t> member, std::uint32_t entryCount,
                                                     const AddressMemberEntry& entry);

// The member's bytes: the streets in the order given (the caller sorts them
// by key), each house as its two floats and its text with the 0.
std::vector<std::uint8_t> AddressMember_Bytes(const std::vector<AddressMemberStreet>& streets);
// The size of a house in a list: 8 bytes and the text with its 0.
inline std::uint32_t AddressMember_HouseSize(const std::string& text) {
  return kAddressHouseHead + static_cast<std::uint32_t>(text.size()) + 1;
}

// True when the text, from its second character on, holds a ">" whose first
// occurrence follows "-" or "="; B (the number after that ">") in *end.
bool AddressMember_IsRange(const std::string& text, std::int32_t* end);
