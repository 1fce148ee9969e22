/*
 * Builds small cmap tables in memory and checks that output::Cmap4 picks a usable format 4
 * subtable, maps characters to glyphs and refuses damaged input. cmapTable writes the tables
 * through CmapBuilder from platform and encoding pairs, segments and glyph ids, with kSegments and
 * kGlyphIds as the shared sample. The damage test shortens the stated size or patches single bytes
 * at fixed positions. Those positions hold only for a table with one record, whose subtable starts
 * at byte 12, so a change to the layout in cmapTable must be carried over to them.
 */
#include "output/core/cmap_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Appends numbers high byte first, the byte order of font files: u16(0x0102) adds 01 and then 02.
class CmapBuilder {
 public:
  void u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  std::vector<std::uint8_t> bytes;
};

// One segment's values side by side for easy writing. In the table they are split into four
// parallel arrays.
struct Segment {
  std::uint16_t start, end, delta, rangeOffset;
};

// A cmap table: a Unicode record first, then the records given, all pointing
// at one format 4 subtable of the segments and glyph index array.
std::vector<std::uint8_t> cmapTable(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& records,
                                    const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyphIds) {
  CmapBuilder b;
  b.u16(0);
  b.u16(static_cast<std::uint16_t>(records.size()));
  // The subtable follows the four-byte header and eight bytes per record: 12 for one record, 20
  // for two.
  const std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(records.size());
  for (const auto& [platform, encoding] : records) {
    b.u16(platform);
    b.u16(encoding);
    b.u32(offset);
  }
  const auto n = static_cast<std::uint16_t>(segments.size());
  b.u16(4);
  // The length counts 14 bytes of head, four 2-byte entries per segment, the padding word and the
  // glyph ids. The sample with three segments and two ids gives 14 + 24 + 2 + 4 = 44.
  b.u16(static_cast<std::uint16_t>(14 + 8 * n + 2 + 2 * glyphIds.size()));
  b.u16(0);
  // The format stores twice the number of segments, here 6 for three.
  b.u16(static_cast<std::uint16_t>(2 * n));
  // These three words are the format's hints for a binary search. They are left at 0, so a lookup
  // that relied on them would fail these tests.
  b.u16(0);
  b.u16(0);
  b.u16(0);
  for (const Segment& s : segments) b.u16(s.end);
  // The format wants a padding word between the end codes and the start codes.
  b.u16(0);
  for (const Segment& s : segments) b.u16(s.start);
  for (const Segment& s : segments) b.u16(s.delta);
  for (const Segment& s : segments) b.u16(s.rangeOffset);
  for (const std::uint16_t g : glyphIds) b.u16(g);
  return b.bytes;
}

// 'A'..'C' by delta (glyphs 1-3); U+0627..U+0628 through the glyph index
// array (glyphs 40, 0); the closing segment.
const std::vector<Segment> kSegments = {{0x41, 0x43, static_cast<std::uint16_t>(-0x40), 0},
                                        {0x627, 0x628, 0, 4},
                                        {0xFFFF, 0xFFFF, 1, 0}};
// A range offset counts bytes from its own place in the array. The second of three entries has 4
// bytes up to the end of the array, so its offset 4 lands on the first id here: U+0627 gives 40
// and U+0628 the 0 after it.
const std::vector<std::uint16_t> kGlyphIds = {40, 0};

// The Windows record stands second, so the parser has to look past the first one. Characters next
// to a segment, such as '@' and 'D', give glyph 0, and U+FFFF with delta 1 wraps round to 0.
TEST(Cmap4, GlyphsByDeltaAndByTheGlyphIndexArray) {
  const auto table = cmapTable({{0, 3}, {3, 1}}, kSegments, kGlyphIds);
  const auto cmap = output::Cmap4::Parse(table.data(), table.size());
  ASSERT_TRUE(cmap);
  const struct {
    char16_t character;
    std::uint16_t glyph;
  } cases[] = {{u'A', 1}, {u'C', 3}, {u'D', 0}, {u'@', 0}, {u'\u0627', 40}, {u'\u0628', 0}, {u'\u0626', 0},
               {u'\uFFFF', 0}};
  for (const auto& c : cases) EXPECT_EQ(cmap->GlyphOf(c.character), c.glyph) << int(c.character);
}

TEST(Cmap4, DamagedOrForeignTablesGiveNoSubtable) {
  const auto good = cmapTable({{3, 1}}, kSegments, kGlyphIds);
  // The size of the other table can be used because both have one record and the same segments and
  // ids.
  EXPECT_FALSE(output::Cmap4::Parse(cmapTable({{1, 0}}, kSegments, kGlyphIds).data(), good.size()))
      << "no Windows record";
  // Only the stated size shrinks while the bytes behind it stay in place, so the refusal has to
  // come from checking the size.
  const auto cut = [&](std::size_t size) { return output::Cmap4::Parse(good.data(), size).has_value(); };
  EXPECT_FALSE(cut(3));
  EXPECT_FALSE(cut(10));            // records cut
  EXPECT_FALSE(cut(good.size() - 1));  // subtable shorter than its length
  auto wrongFormat = good;
  // Byte 13 is the low byte of the subtable's format word, which turns format 4 into 6.
  wrongFormat[13] = 6;
  EXPECT_FALSE(output::Cmap4::Parse(wrongFormat.data(), wrongFormat.size()));
  auto farOffset = good;
  // Byte 11 is the low byte of the record's offset. 0xF0 moves the subtable to byte 240, far
  // beyond the 56 bytes of the table.
  farOffset[11] = 0xF0;
  EXPECT_FALSE(output::Cmap4::Parse(farOffset.data(), farOffset.size()));
  auto manySegments = good;
  manySegments[12 + 6] = 0x7F;  // segment count beyond the length
  EXPECT_FALSE(output::Cmap4::Parse(manySegments.data(), manySegments.size()));
  // A range offset pointing past the glyph index array reads no glyph.
  std::vector<Segment> wild = kSegments;
  // The table still parses, since range offsets are checked per lookup. The lookup must give glyph
  // 0 and not read 400 bytes on.
  wild[1].rangeOffset = 400;
  const auto table = cmapTable({{3, 1}}, wild, kGlyphIds);
  const auto cmap = output::Cmap4::Parse(table.data(), table.size());
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->GlyphOf(u'\u0627'), 0);
  EXPECT_FALSE(output::Cmap4::Parse(nullptr, 100));
}

}  // namespace
