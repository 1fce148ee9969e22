// The pool-mode attribute coder, its records read back with the coded
// cells' attribute decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/bcm_attribute_coder.h"

namespace {

namespace bcm = kwlib::maptool::bcm;
namespace records = kwlib::cell::bcm;

// Builds the coder's input: 7 bytes per entry, with a two-byte code, a type byte and a four-byte
// value, low byte first. For example, add(17508, 1, 19) appends 64 44 01 13 00 00 00 in hex. The
// count is passed to the coder beside the bytes, so both must grow together.
struct Entries {
  std::vector<std::uint8_t> bytes;
  std::uint32_t count = 0;
  Entries& add(std::uint16_t code, std::uint8_t type, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(code));
    bytes.push_back(static_cast<std::uint8_t>(code >> 8));
    bytes.push_back(type);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    ++count;
    return *this;
  }
};

// Holds the source tables, the coded text pool and the output stream that one coder call works on,
// and decodes the result with the reader used for coded cells. A test therefore checks the round
// trip and not only the stored bytes.
class BcmAttributeCoder : public ::testing::Test {
 protected:
  BcmAttributeCoder() {
    // The explicit length of 11 keeps the zero units inside the literal; without it the string
    // would end after "Main/old".
    wide = std::u16string(u"Main/old\0x\0", 11);
    std::vector<char16_t> alphabet16;
    bcm::codeTextPool(wide, alphabet16, pool);
    // The decoder reads the alphabet as two-byte records, low byte first, so each character is
    // split here and the row count in decode is half the byte count.
    for (char16_t c : alphabet16) {
      alphabet.push_back(static_cast<std::uint8_t>(c));
      alphabet.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    source = {numbers, wide, strings};
  }
  // The record at the offset, decoded.
  std::vector<kwlib::cell::AttributeItem> decode(std::uint32_t offset, std::uint16_t* classCode) {
    records::TableBytes streamTable{stream.data(), static_cast<std::uint32_t>(stream.size()), 1};
    records::TextTables texts{{alphabet.data(), static_cast<std::uint32_t>(alphabet.size() / 2), 2},
                              {pool.data(), static_cast<std::uint32_t>(pool.size()), 1}};
    std::vector<kwlib::cell::AttributeItem> items;
    std::vector<char16_t> work;
    std::uint32_t count = 0;
    records::AttributeRules rules;
    EXPECT_TRUE(records::decodeAttributes(streamTable, offset, texts, rules, classCode, &count, &items, work));
    decodedTexts.clear();
    // Counted texts come as their length unit and the units.
    for (const auto& item : items)
      decodedTexts.push_back(!item.text ? u""
                             : item.kind == kwlib::cell::kAttributeCounted ? std::u16string(item.text + 1, item.text[0])
                                                                           : std::u16string(item.text));
    return items;
  }

  std::vector<double> numbers{2.5};
  std::u16string wide;
  std::vector<std::uint8_t> strings{3, 'a', 'b', 'c'};
  // With one byte already present the first record must start at 1, so an offset wrongly returned
  // as 0 would show.
  std::vector<std::uint8_t> pool, alphabet, stream{0xEE};  // the stream does not start empty
  std::vector<std::u16string> decodedTexts;
  bcm::AttributeSource source;
  bcm::ScaleRange scales;
};

TEST_F(BcmAttributeCoder, EverySourceTypeIsStoredAndReadsBack) {
  Entries e;
  // These entries walk the edges of the value types: -127 against -128, and 255 against 256. The
  // last entries index the source tables instead of carrying a value: type 3 picks number 0, type
  // 2 the counted string at byte 0, and type 8 the wide text at unit 0.
  e.add(1, 6, static_cast<std::uint32_t>(-127)).add(2, 6, static_cast<std::uint32_t>(-128)).add(3, 6, 40000);
  e.add(4, 0xFA, 255).add(5, 0xFA, 256).add(6, 1, 200).add(7, 4, 0xFE).add(8, 5, 0xFFFE).add(9, 0xFB, 0xFFFE);
  e.add(10, 7, 123456).add(11, 21, 0xDEADBEEF).add(12, 3, 0).add(13, 2, 0).add(14, 8, 0);
  const auto offset = bcm::codeAttributesPool(source, 77, e.bytes, e.count, {}, scales, stream, pool);
  ASSERT_TRUE(offset.has_value());
  EXPECT_EQ(*offset, 1u);
  // The first two type bytes lie 5 and 9 bytes into the record, so an item of type 14 takes four
  // bytes in all.
  EXPECT_EQ(stream[1 + 5], 14);   // -127: type 14
  EXPECT_EQ(stream[1 + 9], 12);  // -128: type 12
  std::uint16_t classCode = 0;
  const auto items = decode(*offset, &classCode);
  EXPECT_EQ(classCode, 77);
  ASSERT_EQ(items.size(), 14u);
  // Types 4 and 5 are read as signed, so 0xFE and 0xFFFE both come back as -2, while type 0xFB
  // keeps 0xFFFE as 65534.
  const std::int32_t integers[] = {-127, -128, 40000, 255, 256, 200, -2, -2, 0xFFFE, 123456};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(items[i].integer, integers[i]) << i;
  EXPECT_EQ(items[10].word, 0xDEADBEEFu);
  EXPECT_EQ(items[11].number, 2.5);
  EXPECT_EQ(decodedTexts[12], u"abc");
  EXPECT_EQ(decodedTexts[13], u"Main/old");
}

TEST_F(BcmAttributeCoder, FilterRoadClassSlashAndScales) {
  Entries e;
  // With the filter on, the road class 17508 and the scale limits 133 and 132 survive. The limits
  // also feed the scale range: 133 its largest value and 132 its smallest.
  e.add(1, 1, 5).add(17508, 1, 19).add(133, 0xFA, 500000).add(132, 0xFA, 1000).add(14, 8, 0);
  const auto offset = bcm::codeAttributesPool(source, 9, e.bytes, e.count, {true, true}, scales, stream, pool);
  ASSERT_TRUE(offset.has_value());
  std::uint16_t classCode = 0;
  auto items = decode(*offset, &classCode);
  ASSERT_EQ(items.size(), 3u);  // code 1 and the text are not kept
  EXPECT_EQ(items[0].code, 17508);
  EXPECT_EQ(items[0].integer, 16);  // low byte 19
  EXPECT_EQ(scales.smallest, 1000u);
  EXPECT_EQ(scales.largest, 500000u);
  EXPECT_NE(pool[4], 0xFF);  // a text that is not kept is not cut

  Entries crossing;
  // Value 19 alone was stored as 16 above; beside this 17537 entry it becomes 12. The options are
  // empty here, so the road-class change does not depend on the filter.
  crossing.add(17508, 1, 19).add(17537, 1, 0x101);
  // The range is the one filled by the first call, 1000 to 500000. An object without limits opens
  // it fully on both sides. The pool can be empty because no entry refers to a text.
  const auto second = bcm::codeAttributesPool(source, 9, crossing.bytes, crossing.count, {}, scales, stream, {});
  ASSERT_TRUE(second.has_value());
  items = decode(*second, &classCode);
  EXPECT_EQ(items[0].integer, 12);
  EXPECT_EQ(scales.largest, 0xFFFFFFFFu);  // an object without 133
  EXPECT_EQ(scales.smallest, 0u);          // nor 132
}

TEST_F(BcmAttributeCoder, ASlashEndsTheStoredText) {
  Entries e;
  e.add(14, 8, 0);
  const auto offset = bcm::codeAttributesPool(source, 9, e.bytes, e.count, {false, true}, scales, stream, pool);
  ASSERT_TRUE(offset.has_value());
  // The pool holds one byte per text unit, so index 4 is the place of the slash in "Main/old". The
  // coder writes the end byte there, in the pool itself, which shortens the text for every reader
  // of that offset.
  EXPECT_EQ(pool[4], 0xFF);
  std::uint16_t classCode = 0;
  decode(*offset, &classCode);
  EXPECT_EQ(decodedTexts[0], u"Main");
}

TEST_F(BcmAttributeCoder, ObjectsThatCannotBeCodedFail) {
  const std::size_t before = stream.size();
  // In turn: number 5 of a table with one number, string byte 9 of four, text unit 99 of eleven,
  // and a type the coder does not know.
  const Entries cases[] = {Entries().add(1, 3, 5), Entries().add(1, 2, 9), Entries().add(1, 8, 99), Entries().add(1, 77, 0)};
  for (const Entries& e : cases)
    EXPECT_FALSE(bcm::codeAttributesPool(source, 1, e.bytes, e.count, {}, scales, stream, pool).has_value());
  Entries many;
  // 256 entries are one more than a single byte can count.
  for (int i = 0; i < 256; ++i) many.add(1, 1, 1);
  EXPECT_FALSE(bcm::codeAttributesPool(source, 1, many.bytes, many.count, {}, scales, stream, pool).has_value());
  // A refused object must leave no partial record behind, or the offsets of later records would no
  // longer match the stream's contents.
  EXPECT_EQ(stream.size(), before);
}

}  // namespace

namespace {

// Reuses the fixture for the mode that writes texts into the attribute stream itself. No text pool
// takes part in decoding, and a character is stored as its alphabet index plus one, which leaves 0
// free as the end byte.
class BcmInlineCoder : public BcmAttributeCoder {
 protected:
  BcmInlineCoder() {
    // Again an explicit length: 17 units and a zero, then "Zed" from unit 18 and its zero, 22 in
    // all.
    wide = std::u16string(u"Main street (old)\0Zed\0", 22);
    // The source is built anew because the base constructor made it from the earlier text.
    source = {numbers, wide, strings};
    inlineAlphabet = {u' ', u'(', u')', u'M', u'a', u'd', u'e', u'i', u'l', u'n', u'o', u'r', u's', u't'};
    // The base constructor filled this with the pool's alphabet, which would give the inline codes
    // wrong characters.
    alphabet.clear();
    for (char16_t c : inlineAlphabet) {
      alphabet.push_back(static_cast<std::uint8_t>(c));
      alphabet.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  }
  std::vector<kwlib::cell::AttributeItem> decodeInline(std::uint32_t offset) {
    records::TableBytes streamTable{stream.data(), static_cast<std::uint32_t>(stream.size()), 1};
    // The second table stays empty, so a text can only come from the stream.
    records::TextTables texts{{alphabet.data(), static_cast<std::uint32_t>(alphabet.size() / 2), 2}, {}};
    std::vector<kwlib::cell::AttributeItem> items;
    std::vector<char16_t> work;
    std::uint32_t count = 0;
    std::uint16_t classCode = 0;
    records::AttributeRules rules;
    // Inline texts carry type 15, which the decoder is told here to accept.
    rules.typeFifteen = true;
    EXPECT_TRUE(records::decodeAttributes(streamTable, offset, texts, rules, &classCode, &count, &items, work));
    decodedTexts.clear();
    for (const auto& item : items) decodedTexts.push_back(item.text ? std::u16string(item.text) : u"");
    return items;
  }
  std::vector<char16_t> inlineAlphabet;
};

TEST_F(BcmInlineCoder, TextsAreCodedInlineWithoutTheirBracketedSuffix) {
  Entries e;
  e.add(102, 8, 0).add(17508, 1, 19);
  // One byte in front again, so that the name's offset must come back as 1.
  std::vector<std::uint8_t> names{0x55};
  bcm::InlineName name;
  const auto offset =
      bcm::codeAttributesInline(source, 4, e.bytes, e.count, {}, inlineAlphabet, scales, stream, &names, &name);
  ASSERT_TRUE(offset.has_value());
  const auto items = decodeInline(*offset);
  ASSERT_EQ(items.size(), 2u);
  // The bracketed part goes together with the space before it: 17 characters shrink to 11.
  EXPECT_EQ(decodedTexts[0], u"Main street");
  EXPECT_EQ(items[1].integer, 19);  // no road-class change in this mode
  EXPECT_EQ(name.offset, 1u);
  EXPECT_EQ(name.bytes, 1u + 11u + 1u);  // type byte, the characters, the end byte
  EXPECT_EQ(names[1], 15);
}

TEST_F(BcmInlineCoder, FilterWriteTextAndTheRegionMapRule) {
  Entries e;
  e.add(102, 8, 0).add(17508, 1, 10).add(133, 0xFA, 300000).add(7, 1, 1);
  bcm::InlineCoderOptions options;
  options.filter = true;
  // Under this rule the object's largest scale of 300000 is replaced by the map's 2000000, both in
  // the stored item and in the range.
  options.regionMap = true;
  options.mapLargestScale = 2000000;
  auto offset = bcm::codeAttributesInline(source, 4, e.bytes, e.count, options, inlineAlphabet, scales, stream, nullptr,
                                          nullptr);
  ASSERT_TRUE(offset.has_value());
  auto items = decodeInline(*offset);
  ASSERT_EQ(items.size(), 2u);  // the text is not written, code 7 not kept
  EXPECT_EQ(items[1].code, 133);
  EXPECT_EQ(items[1].integer, 2000000);
  EXPECT_EQ(scales.largest, 2000000u);
  options.writeText = true;
  // With the text now written, the limit moves from index 1 to index 2.
  options.overviewRoadSet = 2;
  offset = bcm::codeAttributesInline(source, 4, e.bytes, e.count, options, inlineAlphabet, scales, stream, nullptr,
                                     nullptr);
  ASSERT_TRUE(offset.has_value());
  items = decodeInline(*offset);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].integer, 300000);  // road set 2: kept as it is
}

TEST_F(BcmInlineCoder, CharactersOutsideTheAlphabetOrAByteFailNeverWrap) {
  Entries missing;
  missing.add(102, 8, 18);  // "Zed": no Z in the alphabet
  EXPECT_FALSE(bcm::codeAttributesInline(source, 4, missing.bytes, missing.count, {}, inlineAlphabet, scales, stream,
                                         nullptr, nullptr)
                   .has_value());
  // A character at alphabet index 255 would code as 256: refused, never 0.
  std::vector<char16_t> large;
  // 300 characters from 0x1000 on, so 0x10FF has index 255 and 0x10FE index 254, one on each side
  // of the limit.
  for (int i = 0; i < 300; ++i) large.push_back(static_cast<char16_t>(0x1000 + i));
  const std::u16string highText(u"\x10FF\0", 2);
  const bcm::AttributeSource highSource{numbers, highText, strings};
  Entries high;
  high.add(102, 8, 0);
  EXPECT_FALSE(bcm::codeAttributesInline(highSource, 4, high.bytes, high.count, {}, large, scales, stream, nullptr,
                                         nullptr)
                   .has_value());
  const std::u16string lowText(u"\x10FE\0", 2);  // index 254: codes as 255
  const bcm::AttributeSource lowSource{numbers, lowText, strings};
  EXPECT_TRUE(bcm::codeAttributesInline(lowSource, 4, high.bytes, high.count, {}, large, scales, stream, nullptr,
                                        nullptr)
                  .has_value());
}

}  // namespace
