/*
 * Turns streets and their house lists into one packed byte block and reads them back. A reader
 * first takes the entry table, then passes its entry count along with one entry to get that
 * street's houses, because list offsets count from the end of the table. Writing goes over the
 * streets twice, first for the table and then for the lists. A separate helper recognises house
 * texts that open a numbered range.
 */
#include "kwlib/search/address_member.h"

#include <cstdlib>

#include "platform/bytes/byte_io.h"

using platform::bytes::ByteReader;
using platform::bytes::ByteWriter;

bool AddressMember_ReadEntries(std::span<const std::uint8_t> member, std::vector<AddressMemberEntry>* entries) {
  entries->clear();
  ByteReader in(member);
  if (in.u16le() != kAddressMemberMagic) return false;
  const std::uint32_t count = in.u32le();
  // The count comes from the data, so the table's end is checked before memory is reserved for it:
  // 3 entries need 6 + 3 * 12 = 42 bytes. On this failure the list stays empty.
  if (!in.ok() || AddressMember_DataStart(count) > member.size()) return false;
  entries->reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    AddressMemberEntry entry;
    entry.key = in.u32le();
    entry.offset = in.u32le();
    entry.size = in.u32le();
    entries->push_back(entry);
  }
  return in.ok();
}

std::uint64_t AddressMember_DataStart(std::uint32_t entryCount) {
  return kAddressMemberHead + std::uint64_t{kAddressMemberEntry} * entryCount;
}

bool AddressMember_ListInside(std::span<const std::uint8_t> member, std::uint32_t entryCount,
                              const AddressMemberEntry& entry) {
  // The 64-bit start makes the whole sum 64-bit, so large 32-bit offsets and sizes cannot wrap
  // round to a small value and pass.
  return AddressMember_DataStart(entryCount) + entry.offset + entry.size <= member.size();
}

std::vector<AddressMemberHouse> AddressMember_Houses(std::span<const std::uint8_t> member, std::uint32_t entryCount,
                                                     const AddressMemberEntry& entry) {
  std::vector<AddressMemberHouse> houses;
  if (!AddressMember_ListInside(member, entryCount, entry)) return houses;
  const auto first = static_cast<std::size_t>(AddressMember_DataStart(entryCount) + entry.offset);
  ByteReader in(member.subspan(first, entry.size));
  // Eight or fewer bytes left at the end cannot form a house and are dropped.
  while (in.remaining() > kAddressHouseHead) {  // a house holds at least its text's 0
    AddressMemberHouse house;
    house.latitude = in.f32le();
    house.longitude = in.f32le();
    while (in.remaining() > 0) {
      const char c = static_cast<char>(in.u8());
      if (c == 0) break;
      house.text.push_back(c);
    }
    houses.push_back(std::move(house));
  }
  return houses;
}

std::vector<std::uint8_t> AddressMember_Bytes(const std::vector<AddressMemberStreet>& streets) {
  ByteWriter out;
  out.u16le(kAddressMemberMagic);
  out.u32le(static_cast<std::uint32_t>(streets.size()));
  // Running start of each street's list: houses "12" and "7" take 11 + 10 = 21 bytes, so the next
  // street's offset is 21.
  std::uint32_t offset = 0;
  for (const AddressMemberStreet& street : streets) {
    std::uint32_t size = 0;
    for (const AddressMemberHouse& house : street.houses) size += AddressMember_HouseSize(house.text);
    out.u32le(street.key);
    out.u32le(offset);
    out.u32le(size);
    offset += size;
  }
  // Must visit streets and houses in the same order as the table pass, and write exactly the bytes
  // AddressMember_HouseSize counted, or the stored offsets point into other lists.
  for (const AddressMemberStreet& street : streets)
    for (const AddressMemberHouse& house : street.houses) {
      out.f32le(house.latitude);
      out.f32le(house.longitude);
      out.bytes(house.text.data(), house.text.size());
      out.u8(0);
    }
  const std::vector<std::byte> bytes = out.take();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return std::vector<std::uint8_t>(data, data + bytes.size());
}

bool AddressMember_IsRange(const std::string& text, std::int32_t* end) {
  // Searching from index 1 guarantees a character before the arrow to test. "12->20" finds it at
  // 3, sees "-" at 2 and yields 20; with no digits after it strtol yields 0.
  const std::size_t arrow = text.size() > 1 ? text.find('>', 1) : std::string::npos;
  if (arrow == std::string::npos || (text[arrow - 1] != '-' && text[arrow - 1] != '=')) return false;
  if (end) *end = static_cast<std::int32_t>(std::strtol(text.c_str() + arrow + 1, nullptr, 10));
  return true;
}
