// The member "address": entries and house lists read with every offset and
// size checked (in 64 bits), houses cut off at the list's end, ranges, and
// the bytes the writer lays out read back.

#include "kwlib/search/address_member.h"

#include <gtest/gtest.h>

#include "platform/bytes/byte_io.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Head and entries {key, offset, size}, then the list bytes as given.
Bytes member(std::uint16_t magic, const std::vector<AddressMemberEntry>& entries, const Bytes& lists) {
  // The head takes 2 + 4 bytes and an entry 12. List offsets count from the first byte after the
  // entries, so the same offset stays valid whatever the number of entries.
  platform::bytes::ByteWriter out;
  out.u16le(magic);
  out.u32le(static_cast<std::uint32_t>(entries.size()));
  for (const AddressMemberEntry& e : entries) {
    out.u32le(e.key);
    out.u32le(e.offset);
    out.u32le(e.size);
  }
  Bytes bytes;
  for (const std::byte b : out.data()) bytes.push_back(static_cast<std::uint8_t>(b));
  bytes.insert(bytes.end(), lists.begin(), lists.end());
  return bytes;
}

// Two 4-byte floats, the text and a zero byte, so "12a" makes 8 + 3 + 1 = 12 bytes. Without the
// terminator the house can only be the last of its list, since the next position would be read as
// text.
Bytes house(float lat, float lon, const std::string& text, bool terminated = true) {
  platform::bytes::ByteWriter out;
  out.f32le(lat);
  out.f32le(lon);
  out.bytes(text.data(), text.size());
  if (terminated) out.u8(0);
  Bytes bytes;
  for (const std::byte b : out.data()) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

// The large values are chosen so that 32-bit sums would wrap into the valid range: 0xFFFFFFF8 + 12
// gives 4 and 4 + 0xFFFFFFFC gives 0, both within the 12 list bytes. The 17-byte case is one short
// of the 6 + 12 that a single entry needs.
TEST(AddressMember, EntriesAndListsAreCheckedAgainstTheMember) {
  const Bytes lists = house(0.5f, 0.25f, "12a");  // 12 bytes
  struct Case {
    const char* label;
    Bytes bytes;
    bool entries;
    bool inside;
  } cases[] = {
      {"whole", member(880, {{3, 0, 12}}, lists), true, true},
      {"wrong magic", member(881, {{3, 0, 12}}, lists), false, false},
      {"entries beyond the end", [] { Bytes b = member(880, {{3, 0, 12}}, {}); b.resize(17); return b; }(), false,
       false},
      {"list one byte too long", member(880, {{3, 0, 13}}, lists), true, false},
      {"offset near 2^32", member(880, {{3, 0xFFFFFFF8u, 12}}, lists), true, false},
      {"size near 2^32", member(880, {{3, 4, 0xFFFFFFFCu}}, lists), true, false},
  };
  for (const Case& c : cases) {
    std::vector<AddressMemberEntry> entries;
    EXPECT_EQ(AddressMember_ReadEntries(c.bytes, &entries), c.entries) << c.label;
    // After a refusal there may be no entry to look at, so entries[0] must not be touched.
    if (!c.entries) continue;
    ASSERT_EQ(entries.size(), 1u) << c.label;
    // The 1 is the number of entries, from which the start of the list area follows.
    EXPECT_EQ(AddressMember_ListInside(c.bytes, 1, entries[0]), c.inside) << c.label;
    // A list that doesn't lie inside the member gives no houses at all, not the ones that would
    // still fit.
    EXPECT_EQ(AddressMember_Houses(c.bytes, 1, entries[0]).size(), c.inside ? 1u : 0u) << c.label;
  }
  // A count that would put the entries far beyond the member.
  Bytes huge = member(880, {}, {});
  // 0x40000000 entries of 12 bytes are 3 * 2^32 bytes, which is 0 in 32 bits. The end would then
  // seem to be at byte 6, exactly the size of this member.
  platform::bytes::storeU32le(huge.data() + 2, 0x40000000);
  std::vector<AddressMemberEntry> entries;
  EXPECT_FALSE(AddressMember_ReadEntries(huge, &entries));
}

TEST(AddressMember, HousesCutOffAtTheListsEnd) {
  // One entry spans all the parts, so they are read as a single list.
  const auto housesOf = [](const std::vector<Bytes>& parts) {
    Bytes lists;
    for (const Bytes& part : parts) lists.insert(lists.end(), part.begin(), part.end());
    const Bytes bytes = member(880, {{1, 0, static_cast<std::uint32_t>(lists.size())}}, lists);
    std::vector<AddressMemberEntry> entries;
    EXPECT_TRUE(AddressMember_ReadEntries(bytes, &entries));
    std::vector<std::string> texts;
    // ASSERT macros can't be used in a lambda that returns a value, so at() throws if reading gave
    // no entry.
    for (const AddressMemberHouse& h : AddressMember_Houses(bytes, 1, entries.at(0))) texts.push_back(h.text);
    return texts;
  };
  EXPECT_EQ(housesOf({house(0.5f, 0.25f, "1"), house(0.5f, 0.25f, "17", false)}),
            (std::vector<std::string>{"1", "17"}))
      << "a text cut off by the end is kept up to there";
  EXPECT_EQ(housesOf({house(0.5f, 0.25f, "1"), house(0.1f, 0.1f, "", false)}), std::vector<std::string>{"1"})
      << "a position without a text byte is no house";
  // Five bytes are less than the eight of a position, so the rest of the list is dropped and the
  // first house stays.
  EXPECT_EQ(housesOf({house(0.5f, 0.25f, "1"), Bytes(5, 0)}), std::vector<std::string>{"1"});
}

// A street without houses still gets its entry, with size 0 and the offset where the next list
// starts. The sizes are 23, 0 and 8 + 3 = 11, so the whole member has 6 + 36 + 23 + 11 = 76 bytes.
TEST(AddressMember, TheWrittenLayoutReadsBack) {
  const std::vector<AddressMemberStreet> streets = {
      {2, {{0.9f, 0.1f, "1->9"}, {0.9f, 0.1f, "9"}}},
      {7, {}},
      {8, {{-0.5f, 2.5f, "4b"}}},
  };
  const Bytes bytes = AddressMember_Bytes(streets);
  std::vector<AddressMemberEntry> entries;
  ASSERT_TRUE(AddressMember_ReadEntries(bytes, &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].size, 8u + 5 + 8 + 2);
  EXPECT_EQ(entries[1].offset, entries[0].size);
  EXPECT_EQ(entries[1].size, 0u);
  EXPECT_EQ(entries[2].offset, entries[0].size);
  EXPECT_EQ(bytes.size(), 6u + 3 * 12 + entries[0].size + entries[2].size);
  for (std::size_t k = 0; k < streets.size(); ++k) {
    EXPECT_EQ(entries[k].key, streets[k].key);
    const std::vector<AddressMemberHouse> houses = AddressMember_Houses(bytes, 3, entries[k]);
    ASSERT_EQ(houses.size(), streets[k].houses.size());
    for (std::size_t h = 0; h < houses.size(); ++h) {
      EXPECT_EQ(houses[h].text, streets[k].houses[h].text);
      // Exact comparison works because the values are float literals and are stored as 32-bit
      // floats.
      EXPECT_EQ(houses[h].latitude, streets[k].houses[h].latitude);
      EXPECT_EQ(houses[h].longitude, streets[k].houses[h].longitude);
    }
  }
}

// What counts is a '>' directly after '-' or '=': "->9" needs no start number, while "1-2>4" fails
// because a digit stands before the '>'. The end is read past blanks and up to the first
// non-digit, so " 7a" gives 7, and "x" gives 0 though the text is still a range.
TEST(AddressMember, RangesAreANumberAnArrowAndItsEnd) {
  struct Case {
    const char* text;
    bool range;
    std::int32_t end;
  } cases[] = {{"1->9", true, 9},  {"2=>16", true, 16}, {"1>9", false, 0},  {"->9", true, 9},
               {">9", false, 0},   {"12", false, 0},    {"3-> 7a", true, 7}, {"5->x", true, 0},
               {"1-2>4", false, 0}};
  for (const Case& c : cases) {
    // Starts at 0 because a refused text is expected to leave 0 here.
    std::int32_t end = 0;
    EXPECT_EQ(AddressMember_IsRange(c.text, &end), c.range) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

}  // namespace
