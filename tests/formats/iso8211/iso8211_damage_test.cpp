// Damaged files: each fault refused (or reported and passed over) with its
// code, never read outside the bytes there are.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "formats/iso8211/iso8211.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"

namespace {

using namespace iso8211_test;
using formats_test::MessageCapture;

// A cell of one DR whose FRID field holds two bytes. It is built once and shared, so each case
// damages a copy.
const Bytes& sampleCell() {
  static const Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "x\x1e"}}});
  return bytes;
}

// Characters 0 to 4 of the leader give the record length in decimal. The DDR is the first record,
// so its length is also the offset of the first DR.
std::size_t ddrLength() { return std::stoul(sampleCell().substr(0, 5)); }
// Characters 12 to 16 give the base address of the field area. It counts from the start of the
// record, which for the DDR is the start of the file. Like ddrLength it reads the sound sample, so
// damage already done to a copy does not shift it.
std::size_t fieldAreaStart() { return std::stoul(sampleCell().substr(12, 5)); }

// One fault: damage patches a copy of the file in place, and code is the number expected for it,
// either as the pending error or in a message. The DR tests use the same type.
struct DdrCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  int code;
};

TEST(Iso8211Damage, BrokenDdrsAreRefusedWithTheirCode) {
  const std::vector<DdrCase> cases = {
      {"leader cut short", [](Bytes& b) { b.resize(10); }, 1},
      {"leader identifier not L", [](Bytes& b) { b[6] = 'X'; }, 20},
      {"record length not decimal", [](Bytes& b) { b[2] = 'x'; }, 20},
      {"record length past the data", [](Bytes& b) { b.replace(0, 5, "99999"); }, 2},
      {"body cut short", [](Bytes& b) { b.resize(ddrLength() - 10); }, 2},
      {"tag longer than its slot", [](Bytes& b) { b[23] = '9'; }, 21},
      {"field controls longer than their slot", [](Bytes& b) { b.replace(10, 2, "24"); }, 21},
      {"directory not whole entries", [](Bytes& b) { b[20] = '4'; }, 21},
      {"directory entry past the field area",
       [](Bytes& b) { b.replace(b.find("FSPT") + 7, 4, "9999"); }, 21},
      {"directory without terminator",
       [](Bytes& b) {
         // Starts behind the 24 character leader and runs to the end of the DDR, because a field
         // terminator left in the field area could still pass for the end of the directory.
         for (std::size_t i = 24; i < ddrLength(); ++i) {
           if (b[i] == FT) b[i] = '0';
         }
       },
       21},
      {"no unit terminator in 0000", [](Bytes& b) { b[fieldAreaStart() + 9] = 'x'; }, 10},
  };
  for (const DdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = sampleCell();
    c.damage(bytes);
    // A refused DDR gives its code through the pending error alone, and no message is sent. The
    // tests of reported faults below expect the reverse.
    MessageCapture capture;
    FilePtr file = openBytes(bytes);
    EXPECT_FALSE(file);
    EXPECT_EQ(S57Log_GetError(), c.code);
    EXPECT_TRUE(capture.all().empty());
  }
}

TEST(Iso8211Damage, DdrFaultsThatAreReportedLeaveTheFileOpen) {
  const std::vector<DdrCase> cases = {
      {"0000 field controls", [](Bytes& b) { b[fieldAreaStart() + 1] = '1'; }, 22},
      {"tag pairs cut", [](Bytes& b) { b[fieldAreaStart() + 13] = FT; }, 23},
      {"description without terminators",
       [](Bytes& b) {
         std::size_t at = b.find("Data Set Identification field");
         // The search can start again from the same place, since the terminator found last is now
         // an x and the next one is found instead.
         for (int n = 0; n < 3; ++n) {
           at = b.find_first_of(Bytes{UT, FT}, at);
           b[at] = 'x';
         }
       },
       24},
  };
  for (const DdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = sampleCell();
    c.damage(bytes);
    MessageCapture capture;
    FilePtr file = openBytes(bytes, "damaged.000");
    ASSERT_TRUE(file);
    // One code is expected even where two texts are, as with code 24: the "description ignored"
    // line that follows the report brings no code of its own.
    EXPECT_EQ(capture.codes(), std::vector<int>{c.code});
    EXPECT_EQ(capture.texts()[0].rfind("DAMAGED.000, DDR:  :", 0), 0u);
    EXPECT_EQ(S57Log_GetError(), 0);
    // The fault costs only the description or the tag pairs, and the data record can still be
    // walked.
    EXPECT_EQ(readAllRecords(file.get()).size(), 1u);
    if (c.code == 23) {
      EXPECT_TRUE(file->tagPairs.empty());
    }
    if (c.code == 24) {
      EXPECT_EQ(capture.texts()[1], "   description ignored");
      EXPECT_TRUE(file->fields.empty());
    }
  }
}

TEST(Iso8211Damage, BrokenRecordsAreReportedAtTheirPlace) {
  // The DR: leader, directory "0001" 3 0 "FRID" 2 3, terminator, fields.
  const std::size_t dr = ddrLength();
  const std::vector<DdrCase> cases = {
      {"leader identifier", [dr](Bytes& b) { b[dr + 6] = 'X'; }, 30},
      {"record length not decimal", [dr](Bytes& b) { b[dr + 1] = '-'; }, 30},
      {"tag longer than its slot", [dr](Bytes& b) { b[dr + 23] = '9'; }, 31},
      {"field past the record", [dr](Bytes& b) { b[dr + 24 + 6 + 4] = '9'; }, 31},
      {"directory not whole entries", [dr](Bytes& b) { b[dr + 21] = '2'; }, 31},
      {"base address inside the directory", [dr](Bytes& b) { b.replace(dr + 12, 5, "00030"); }, 31},
      {"body cut short", [](Bytes& b) { b.resize(b.size() - 2); }, 2},
      {"leader cut short", [dr](Bytes& b) { b.resize(dr + 10); }, 1},
  };
  for (const DdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = sampleCell();
    c.damage(bytes);
    MessageCapture capture;
    FilePtr file = openBytes(bytes, "cell.000");
    ASSERT_TRUE(file);
    Iso8211Record record;
    // No sound record follows the damaged one, so the read gives null. Where one does follow, the
    // tests below expect the record itself back, marked damaged.
    EXPECT_EQ(Iso8211_ReadRecord(file.get(), &record), nullptr);
    EXPECT_EQ(capture.codes(), std::vector<int>{c.code});
    char place[64];
    // The place is the file offset of the record's leader in eight hex digits, and the file name
    // is in capitals though it was opened in small letters.
    std::snprintf(place, sizeof place, "CELL.000, DR starting at hex%08X : ", static_cast<unsigned>(dr));
    EXPECT_EQ(capture.texts()[0].rfind(place, 0), 0u) << capture.texts()[0];
    EXPECT_EQ(S57Log_GetError(), 0);
    EXPECT_TRUE(record.entries.empty());
  }
}

// Opens the damaged bytes as "cell.000" and reads the first record, which
// comes back marked damaged with the one report at its place.
FilePtr readFirstRecordDamaged(Bytes& bytes, const MessageCapture& capture, int code, Iso8211Record& record) {
  FilePtr file = openBytes(bytes, "cell.000");
  // ASSERT macros work only in functions returning void, so a failed open is handed back for the
  // caller to assert on.
  if (!file) return file;
  EXPECT_EQ(Iso8211_ReadRecord(file.get(), &record), &record);
  EXPECT_TRUE(record.damaged);
  EXPECT_EQ(capture.codes(), std::vector<int>{code});
  char place[64];
  std::snprintf(place, sizeof place, "CELL.000, DR starting at hex%08X : ", static_cast<unsigned>(ddrLength()));
  // The checks above do not stop the test, so there may be no text at all here, and indexing an
  // empty list must be avoided.
  const std::string first = capture.texts().empty() ? std::string() : capture.texts()[0];
  EXPECT_EQ(first.rfind(place, 0), 0u) << first;
  return file;
}

// Damage inside a record read whole: the record comes back marked damaged,
// the damage reported at its place, and the record after it reads as usual.
TEST(Iso8211Damage, DamageInsideARecordIsReportedAndTheNextRecordReads) {
  const Bytes twoRecords = writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "ab\x1e"}}, {{"FRID", "cd\x1e"}}});
  const std::size_t dr = ddrLength();
  // The first DR's fields: "0001" (3 bytes), then FRID "ab" and its terminator.
  const std::size_t fields = dr + std::stoul(twoRecords.substr(dr + 12, 5));
  // In the field area 0001 takes bytes 0 to 2 and FRID bytes 3 to 5, so the offsets 5 and 2 hit
  // the terminator of each. Lengths and directory stay sound, which is why the next record is
  // found without a search.
  const std::vector<DdrCase> cases = {
      {"field terminator turned unit terminator", [fields](Bytes& b) { b[fields + 5] = '\x1f'; }, 31},
      {"record identifier without its terminator", [fields](Bytes& b) { b[fields + 2] = 'x'; }, 31},
  };
  for (const DdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = twoRecords;
    c.damage(bytes);
    MessageCapture capture;
    Iso8211Record record;
    FilePtr file = readFirstRecordDamaged(bytes, capture, c.code, record);
    ASSERT_TRUE(file);
    // The same record object is used again, so this read must also take back the damaged mark.
    ASSERT_EQ(Iso8211_ReadRecord(file.get(), &record), &record);
    EXPECT_FALSE(record.damaged);
    const Iso8211DirEntry* frid = Iso8211_FindField("FRID", &record);
    ASSERT_TRUE(frid);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(record.fieldBytes(*frid)), 3), "cd\x1e");
    EXPECT_FALSE(file->readFailed);
  }
}

// A record whose length or directory went wrong loses its own fields only:
// reading goes on with the next record that reads whole and sound, and the
// report names the damaged record's place and where reading went on.
TEST(Iso8211Damage, ARecordThatCannotBeReadIsPassedOverToTheNextLeader) {
  const Bytes threeRecords =
      writeTemplateFile(ISO8211_TEMPLATE_CELL, {{{"FRID", "ab\x1e"}}, {{"FRID", "cd\x1e"}}, {{"FRID", "ef\x1e"}}});
  const std::size_t dr = ddrLength();
  // The offset where reading has to go on, taken from the sound bytes, because two of the cases
  // falsify this very length.
  const std::size_t second = dr + std::stoul(threeRecords.substr(dr, 5));
  // Lowers the first DR's length and pads it to five digits again. That record has 43 bytes: 24 of
  // leader, 13 of directory and 6 of fields. Short by 2 gives 00041, which cuts into FRID; short
  // by 7 gives 00036, which ends before the field area at 37.
  const auto shortBy = [dr](std::size_t bytes) {
    return [dr, bytes](Bytes& b) {
      const std::string length = std::to_string(std::stoul(b.substr(dr, 5)) - bytes);
      b.replace(dr, 5, std::string(5 - length.size(), '0') + length);
    };
  };
  const std::vector<DdrCase> cases = {
      {"length 2 bytes short", shortBy(2), 31},
      {"length 7 bytes short", shortBy(7), 31},
      {"leader identifier", [dr](Bytes& b) { b[dr + 6] = 'X'; }, 30},
      {"directory not whole entries", [dr](Bytes& b) { b[dr + 21] = '2'; }, 31},
  };
  for (const DdrCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = threeRecords;
    c.damage(bytes);
    MessageCapture capture;
    Iso8211Record record;
    FilePtr file = readFirstRecordDamaged(bytes, capture, c.code, record);
    ASSERT_TRUE(file);
    EXPECT_TRUE(record.entries.empty());
    // The record keeps the offset of the damaged leader, not that of the place where reading goes
    // on.
    EXPECT_EQ(record.fileOffset, static_cast<std::int64_t>(dr));
    ASSERT_EQ(capture.texts().size(), 2u);
    char resumed[64];
    std::snprintf(resumed, sizeof resumed, "reading goes on with the record at hex%08X", static_cast<unsigned>(second));
    EXPECT_NE(capture.texts()[1].find(resumed), std::string::npos) << capture.texts()[1];
    for (const char* expected : {"cd\x1e", "ef\x1e"}) {
      ASSERT_EQ(Iso8211_ReadRecord(file.get(), &record), &record);
      EXPECT_FALSE(record.damaged);
      const Iso8211DirEntry* frid = Iso8211_FindField("FRID", &record);
      ASSERT_TRUE(frid);
      EXPECT_EQ(Bytes(reinterpret_cast<const char*>(record.fieldBytes(*frid)), 3), expected);
    }
    // The end of the file also gives null, and readFailed tells it from a failure: the damage
    // passed over earlier must not have set it.
    EXPECT_EQ(Iso8211_ReadRecord(file.get(), &record), nullptr);
    EXPECT_FALSE(file->readFailed);
  }
}

}  // namespace
