/*
 * Checks that ISO 8211 records written into memory read back with the same fields, in the plain
 * form and in rarer ones such as binary leaders, reused directories and records too long for their
 * length field. The file tests mostly build bytes with writeTemplateFile, patch them where needed,
 * open them with openBytes and walk them with readAllRecords. The writer puts a 0001 counter field
 * first, so a record's own fields start at index 1. An open file works on the caller's bytes,
 * which must outlive it and stay in place. The remaining tests try field lookup, field adding and
 * subfield cutting without a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "formats/iso8211/iso8211.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"

namespace {

using namespace iso8211_test;
using formats_test::MessageCapture;

// The 0001 field of a cell record: the counter in two bytes, low byte first, then the field
// terminator. Record 1 gives 01 00 1E and record 300 would give 2C 01 1E.
Bytes binaryCounter(int n) { return Bytes{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), FT}; }

// One record is read again and again (as the readers do): each holds its own
// directory, whether the record before it had more fields or fewer.
TEST(Iso8211Record, RecordsReadBackWithTheirFieldsAndCounter) {
  // The records have 2, 2, 3, 1 and 2 fields, so the reused record has to grow and to shrink.
  // Lengths are given wherever the bytes hold zeros, at which a plain literal would end.
  const std::vector<RecordFields> written = {
      {{"DSID", Bytes("\x0a\x01\x00\x00\x00", 5) + "name" + UT + FT}, {"DSSI", Bytes("\x02\x01\x02", 3) + FT}},
      {{"VRID", Bytes("\x6e\x05\x00\x00\x00\x01\x00\x01", 8) + FT}, {"SG2D", Bytes(8, '\x7f') + FT}},
      {{"FRID", Bytes("\x64\x01\x00\x00\x00", 5) + FT}, {"FOID", Bytes("\x26\x02", 2) + FT}, {"ATTF", Bytes("x") + FT}},
      {{"VRID", Bytes("\x6e\x05", 2) + FT}},
      {{"VRID", Bytes("\x82\x07", 2) + FT}, {"SG2D", Bytes(8, '\x01') + FT}},
  };
  MessageCapture capture;
  Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CELL, written);
  FilePtr file = openBytes(bytes);
  ASSERT_TRUE(file);
  const std::vector<RecordFields> read = readAllRecords(file.get());
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t r = 0; r < written.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(read[r].size(), written[r].size() + 1);
    // The counter starts at 1, one more than the index of the record.
    EXPECT_EQ(read[r][0], Field("0001", binaryCounter(static_cast<int>(r + 1))));
    for (std::size_t f = 0; f < written[r].size(); ++f) EXPECT_EQ(read[r][f + 1], written[r][f]);
  }
  EXPECT_TRUE(capture.all().empty());
  // Rewinding starts the walk again.
  Iso8211_Rewind(file.get());
  EXPECT_EQ(readAllRecords(file.get()).size(), written.size());
}

TEST(Iso8211Record, TextCounterAndFindField) {
  Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CATALOG, {{{"CATD", "CD0000000001x\x1e"}}, {{"CATD", "CD2\x1e"}}});
  FilePtr file = openBytes(bytes);
  ASSERT_TRUE(file);
  Iso8211Record record;
  ASSERT_TRUE(Iso8211_ReadRecord(file.get(), &record));
  ASSERT_TRUE(Iso8211_ReadRecord(file.get(), &record));
  const Iso8211DirEntry* id = Iso8211_FindField("0001", &record);
  ASSERT_TRUE(id);
  // The catalogue template counts in text: five digits and the field terminator, six bytes in all.
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(record.fieldBytes(*id)), 6), "00002\x1e");
  EXPECT_EQ(Iso8211_FindField("CA", &record), &record.entries[1]);
  EXPECT_EQ(Iso8211_FindField("CATX", &record), nullptr);
  // The DR leader carries the entry map of its own directory.
  EXPECT_EQ(record.leaderId, 'D');
  // One digit each is enough for this record, whose fields are 6 and 4 bytes long. The record
  // before it has a CATD of 14 bytes and needs two digits for lengths, so these values must come
  // from the second leader.
  EXPECT_EQ(record.sizeFieldLength, 1);
  EXPECT_EQ(record.sizeFieldPosition, 1);
  EXPECT_EQ(record.sizeFieldTag, 4);
}

// A field is found by the beginning of its tag: the first entry whose tag
// starts with the characters asked for, tags of four characters (the
// readers' own) as well as shorter and longer ones.
TEST(Iso8211Record, FindFieldTakesTheFirstTagThatBeginsWithTheOneAskedFor) {
  std::vector<Iso8211DirEntry> entries;
  // The order matters: FRIDX stands before FRID and FOID before FO, so a search that preferred the
  // exact tag would give other results. All entries are in before the tests take pointers to them.
  for (const char* tag : {"0001", "FRI", "FRIDX", "FRID", "FOID", "FO"}) entries.push_back({tag, 1, 0});
  const struct {
    const char* tag;
    int found;  // index into entries, -1 for none
  } cases[] = {
      {"FRID", 2}, {"FRIDX", 2}, {"FRI", 1}, {"FOID", 4}, {"FO", 4}, {"F", 1},
      {"0001", 0}, {"FRIX", -1}, {"ATTF", -1}, {"FOIDX", -1}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const Iso8211DirEntry* found = Iso8211_FindField(c.tag, entries.data(), entries.size());
    EXPECT_EQ(found, c.found < 0 ? nullptr : &entries[static_cast<std::size_t>(c.found)]);
  }
  // The first two entries are 0001 and FRI, and a tag shorter than the one asked for does not
  // match.
  EXPECT_EQ(Iso8211_FindField("FRID", entries.data(), 2), nullptr) << "only the entries counted are looked at";
  EXPECT_EQ(Iso8211_FindField("FRID", entries.data() + 3, 1), &entries[3]);
  EXPECT_EQ(Iso8211_FindField("FRID", nullptr, 0), nullptr);
}

// A tag is the one asked for only when it has exactly its four characters.
TEST(Iso8211Record, IsTagTakesTheWholeTagOnly) {
  // The last case takes the literal's closing zero as a fifth character, so it prints much like
  // FRID but must not match.
  const struct {
    std::string tag;
    bool same;
  } cases[] = {
      {"FRID", true},  {"FRI", false}, {"FRIDX", false},               {"FRIE", false},
      {"ERID", false}, {"frid", false}, {"", false}, {std::string("FRID", 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8211_IsTag(c.tag, "FRID"), c.same) << testing::PrintToString(c.tag);
}

TEST(Iso8211Record, AddingToAFieldMovesTheFieldsBehindIt) {
  Iso8211Record record;
  Iso8211_AddField(&record, "AAAA", 2, "a1");
  Iso8211_AddField(&record, "BBBB", 3, "b1\x1e");
  // The second AAAA extends the first entry instead of adding a third. AAAA grows from 2 to 5
  // bytes, BBBB moves from position 2 to 5, and the field area is 8 bytes long.
  Iso8211_AddField(&record, "AAAA", 3, "a2\x1e");
  ASSERT_EQ(record.entries.size(), 2u);
  EXPECT_EQ(record.entries[0].length, 5);
  EXPECT_EQ(record.entries[1].position, 5);
  EXPECT_EQ(record.fieldAreaLength, 8);
  // Compares one byte more than the field area holds: a zero is expected behind the last field.
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(record.fieldArea()), 9), Bytes("a1a2\x1e" "b1\x1e", 8) + '\0');
}

TEST(Iso8211Record, LongRecordsAreWrittenWithLengthZeroAndFoundByTheirDirectory) {
  // With its terminator the field has 120001 bytes, more than the five digits of a record length
  // can say.
  const Bytes big = Bytes(120000, 'z') + FT;
  Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"SG2D", big}}, {{"SG2D", "after\x1e"}}});
  FilePtr file = openBytes(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(file->ddrLength), 5), "00000");
  MessageCapture capture;
  const std::vector<RecordFields> read = readAllRecords(file.get());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0][1].second, big);
  // Reading the second record proves that the end of the first was worked out from its directory,
  // as its leader gives no length.
  EXPECT_EQ(read[1][1].second, "after\x1e");
  EXPECT_TRUE(capture.all().empty());
}

TEST(Iso8211Record, RecordsAfterAnRLeaderReuseTheDirectory) {
  Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"SG2D", "12345678\x1e"}}});
  FilePtr probe = openBytes(bytes);
  ASSERT_TRUE(probe);
  const auto dr = static_cast<std::size_t>(probe->ddrLength);
  // The probe served only to find the first DR. It is closed before the bytes change, since
  // appending can move them and leave an open file with a stale pointer.
  probe.reset();
  bytes[dr + 6] = 'R';
  const std::size_t fieldArea = bytes.size() - 12;  // 0001 (3 bytes) and SG2D (9 bytes)
  // Behind an R leader come bare field areas, without leader or directory. Two are added, a copy
  // of the first and one with counter 2, and both have to keep the lengths 3 and 9 that the
  // directory gives.
  bytes += bytes.substr(fieldArea) + Bytes("\x02\x00\x1e", 3) + "abcdefgh\x1e";
  FilePtr file = openBytes(bytes);
  ASSERT_TRUE(file);
  const std::vector<RecordFields> read = readAllRecords(file.get());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1], read[0]);
  EXPECT_EQ(read[2][1], Field("SG2D", "abcdefgh\x1e"));
}

// Rewrites every leader of a character-form file into the binary form.
Bytes withBinaryLeaders(Bytes bytes, bool reversed) {
  std::size_t at = 0;
  while (at + ISO8211_LEADER_SIZE <= bytes.size()) {
    // Both numbers are read before their digits are overwritten, and the length then leads to the
    // next leader. A record written with length 0 would not move the walk on, so such files cannot
    // be given here.
    const auto length = static_cast<std::uint32_t>(std::stoul(bytes.substr(at, 5)));
    const auto base = static_cast<std::uint32_t>(std::stoul(bytes.substr(at + 12, 5)));
    for (int i = 0; i < 4; ++i) {
      // Each number takes four bytes where five digits stood. A length of 43 becomes 2B 00 00 00,
      // or 00 00 00 2B when reversed.
      const int shift = 8 * (reversed ? 3 - i : i);
      bytes[at + i] = static_cast<char>(length >> shift);
      bytes[at + 12 + i] = static_cast<char>(base >> shift);
    }
    // Only the first leader carries the mark for the byte order, in the fifth byte that the binary
    // length leaves free. The reader has to apply it to the later leaders too.
    if (at == 0) bytes[4] = reversed ? 'B' : 'b';
    at += length;
  }
  return bytes;
}

TEST(Iso8211Record, BinaryLeadersAreReadInBothByteOrders) {
  const Bytes plain = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "frid\x1e"}}, {{"FOID", "foid\x1e"}}});
  for (bool reversed : {false, true}) {
    Bytes bytes = withBinaryLeaders(plain, reversed);
    FilePtr file = openBytes(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flags, reversed ? (ISO8211_BINARY_LEADERS | ISO8211_REVERSED_LEADERS) : ISO8211_BINARY_LEADERS);
    const std::vector<RecordFields> read = readAllRecords(file.get());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1][1], Field("FOID", "foid\x1e"));
  }
}

TEST(Iso8211Record, CaretPaddingEndsTheFileQuietly) {
  const Bytes plain = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "x\x1e"}}});
  // Padding shorter than a leader, exactly one leader long, and longer than several leaders.
  for (std::size_t padding : {5u, 24u, 300u}) {
    Bytes bytes = plain + Bytes(padding, '^');
    MessageCapture capture;
    FilePtr file = openBytes(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllRecords(file.get()).size(), 1u);
    EXPECT_TRUE(capture.all().empty()) << padding;
  }
}

TEST(Iso8211Record, TheCounterAdvancesWhenAWriteFails) {
  // The block has room for the DDR but not for a record with a field of 500 bytes.
  std::vector<char> block(400);
  Iso8211Block descriptor{block.data(), static_cast<std::int32_t>(block.size())};
  Iso8211File file;
  Iso8211_SetDdrTemplate(nullptr, ISO8211_TEMPLATE_CATALOG, &file);
  ASSERT_EQ(Iso8211_Create(&file, "CATALOG.031", ISO8211_STREAM_MEMORY, &descriptor), 0);
  const std::int64_t afterDdr = file.stream.position;
  Iso8211Record record;
  Iso8211_StartRecordText(&file, &record);
  Iso8211_AddField(&record, "CATD", 500, Bytes(500, 'c').data());
  MessageCapture capture;
  EXPECT_EQ(Iso8211_WriteRecord(&file, &record), 2);
  EXPECT_EQ(S57Log_GetError(), 2);
  // The first record was number 1, so the failed write has used up its number.
  EXPECT_EQ(file.recordCounter, 2);
  EXPECT_EQ(file.stream.position, afterDdr);  // nothing of the record was written
  // The file is a local object and not one from Iso8211_Open, so only its stream is closed.
  Iso8211_StreamClose(&file.stream);
}

TEST(Iso8211Subfields, CutAtTheEarlierTerminator) {
  struct Case {
    const char* text;
    std::vector<std::string> subfields;
  };
  // Either terminator ends a subfield, whichever comes first, and text without one gives no
  // subfield at all. The literals are split because a hex escape would otherwise take in the
  // letters d, e and c behind it.
  const Case cases[] = {
      {"abc\x1f" "de\x1e", {"abc", "de"}},
      {"ab\x1e" "cd\x1f", {"ab", "cd"}},
      {"\x1f\x1f" "x\x1e", {"", "", "x"}},
      {"no terminator", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // Each subfield comes back as a C string inside the text, its terminator replaced by a zero,
    // so the cutting needs a copy that may be written to.
    std::string text = c.text;
    char* cursor = text.data();
    std::vector<std::string> got;
    while (char* subfield = Iso8211_NextSubfield(&cursor)) got.emplace_back(subfield);
    EXPECT_EQ(got, c.subfields) << c.text;
  }
  std::u16string wide = u"ab\x1f" u"c\x1e";
  char16_t* cursor = wide.data();
  EXPECT_EQ(std::u16string(Iso8211_NextSubfieldWide(&cursor)), u"ab");
  EXPECT_EQ(std::u16string(Iso8211_NextSubfieldWide(&cursor)), u"c");
  EXPECT_EQ(Iso8211_NextSubfieldWide(&cursor), nullptr);
}

TEST(Iso8211Subfields, ConvertNumbers) {
  // Leading blanks are skipped and leading zeros do not mean octal, which would give 34.
  EXPECT_EQ(Iso8211_TextToInt(" 00042"), 42);
  EXPECT_EQ(Iso8211_TextToInt("-7"), -7);
  EXPECT_FLOAT_EQ(Iso8211_TextToFloat("2.5"), 2.5f);
  EXPECT_NEAR(Iso8211_TextDegToRad("180"), M_PI, 1e-12);
  EXPECT_NEAR(Iso8211_TextDegToRad("-45.5"), -45.5 * M_PI / 180, 1e-15);
  // Text that is no number gives 0, so a caller cannot tell it from a true zero by the result.
  EXPECT_EQ(Iso8211_TextDegToRad(""), 0.0);
  EXPECT_EQ(Iso8211_TextDegToRad("east"), 0.0);
}

}  // namespace
