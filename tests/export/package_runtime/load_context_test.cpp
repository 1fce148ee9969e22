/*
 * Checks the load contexts that feed the chart readers, first over plain files and then over
 * members of a zip archive. Each test writes its bytes to a scratch file, opens a context on it
 * and compares the decoded values, the position and the failure code. failureOf runs a call and
 * gives the code it failed with, or 0 when it succeeded. The two sources differ in movement: a
 * file can seek both ways and be skipped past its end, while a zip member only moves forwards and
 * refuses such a skip at once.
 */
#include "export/package_runtime/load_context.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <string>
#include <vector>

#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

using runtime_test::failureOf;
using runtime_test::writeFile;

TEST(LoadContext, VarintsTakeTheirLengthFromTheFirstByte) {
  struct Case {
    std::string bytes;
    std::uint32_t value;
  };
  // The low two bits of the first byte give the number of further bytes, and the little-endian
  // whole shifted right by two is the value. For 05 01 that is one further byte, 0x0105 >> 2 =
  // 0x41; four bytes of FF give the largest value, 0x3FFFFFFF.
  const Case cases[] = {
      {std::string("\x04", 1), 1},
      {std::string("\x05\x01", 2), 0x41},
      {std::string("\x00", 1), 0},
      {std::string("\xFC", 1), 0x3F},
      {std::string("\x02\x00\x01", 3), 0x4000},
      {std::string("\xFF\xFF\xFF\xFF", 4), 0x3FFFFFFF},
  };
  for (const Case& c : cases) {
    // The trailing bytes show that a varint stops at its own length instead of consuming what
    // follows.
    FileLoadContext context(writeFile("varint", c.bytes + "tail").c_str());
    ASSERT_TRUE(context.IsOpen());
    std::uint32_t value = 0;
    EXPECT_EQ(failureOf([&] { value = context.ReadVarint(); }), 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(context.Position(), c.bytes.size());
  }
  // A varint whose further bytes are missing is a short read.
  FileLoadContext cut(writeFile("varint_cut", std::string("\x07\x01", 2)).c_str());
  // The low bits of 07 ask for three further bytes and only one is there.
  EXPECT_EQ(failureOf([&] { cut.ReadVarint(); }), kChartLoadReadFailure);
}

TEST(LoadContext, NationalTextsDecodeToUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  // A leading 0x1B introduces a code byte that selects the decoding. Code 02 means little-endian
  // 16-bit units ended by a zero unit; 'R' and 'r' both select Cyrillic, where 0x80 becomes U+0410
  // and 0xB0, which has no letter, becomes '?'. With another code, such as 07, the two prefix
  // bytes are dropped and the rest is taken byte by byte.
  const Case cases[] = {
      {"plain", std::string("Abc\0", 4), u"Abc"},
      {"empty", std::string("\0", 1), u""},
      {"high bytes as units", std::string("\xE9\xFF\0", 3), u"\u00E9\u00FF"},
      {"wide", std::string("\x1B\x02" "A\0b\0\0\0", 8), u"Ab"},
      {"cyrillic", std::string("\x1B\x52\x80\xF1\0", 5), u"\u0410\u0451"},
      {"cyrillic lower key", std::string("\x1Br\xAF\xE0\xEF\xF0" "a\xB0\0", 9), u"\u043F\u0440\u044F\u0401a?"},
      {"other code", std::string("\x1B\x07xy\0", 5), u"xy"},
      {"escape alone", std::string("\x1B\0", 2), u""},
  };
  for (const Case& c : cases) {
    FileLoadContext context(writeFile("text", c.bytes + "Z").c_str());
    std::size_t length = 99;
    ASSERT_EQ(failureOf([&] { length = context.ReadText(); }), 0) << c.name;
    EXPECT_EQ(std::u16string(context.Text(), length), c.text) << c.name;
    // The terminator is stored after the text, and the next read must start right behind the
    // terminator in the source, at the 'Z'.
    EXPECT_EQ(context.Text()[length], 0) << c.name;
    EXPECT_EQ(context.ReadU8(), 'Z') << c.name;
  }
}

TEST(LoadContext, TextsLongerThanTheBufferEndTheLoad) {
  // The buffer holds kLoadTextUnits units including the terminator, so the longest text that fits
  // is one unit shorter.
  const std::string fits(kLoadTextUnits - 1, 'a');
  FileLoadContext context(writeFile("long_text", fits + std::string(1, '\0')).c_str());
  std::size_t length = 0;
  EXPECT_EQ(failureOf([&] { length = context.ReadText(); }), 0);
  EXPECT_EQ(length, kLoadTextUnits - 1);
  const std::string over(kLoadTextUnits, 'a');
  FileLoadContext longer(writeFile("longer_text", over + std::string(1, '\0')).c_str());
  EXPECT_EQ(failureOf([&] { longer.ReadText(); }), kChartLoadBadFormat);
  // Wide texts are counted in units.
  std::string wide = "\x1B\x02";
  // This makes kLoadTextUnits units from twice as many bytes, one unit more than fits beside the
  // terminator.
  for (std::size_t i = 0; i < kLoadTextUnits; ++i) wide += std::string("a\0", 2);
  FileLoadContext wideText(writeFile("wide_text", wide + std::string(2, '\0')).c_str());
  EXPECT_EQ(failureOf([&] { wideText.ReadText(); }), kChartLoadBadFormat);
  // Unterminated: the source ends.
  FileLoadContext open(writeFile("open_text", "abc").c_str());
  EXPECT_EQ(failureOf([&] { open.ReadText(); }), kChartLoadReadFailure);
}

TEST(LoadContext, PointRunsCodeDifferencesFromThePointBefore) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<LoadPoint> points;  // after the start point (10, 10)
  };
  // In a run's first byte the low two bits give the kind and the rest the count less one. Kind 1
  // holds signed byte differences, 2 signed word differences, 0 absolute 32-bit pairs, and 3
  // leaves its points as they are. So 05 means two byte points: (10, 10) + (1, 2) = (11, 12), then
  // (-1, -2) leads back to (10, 10). In the last case the difference after the gap starts from the
  // untouched (0, 0), not from the start point.
  const Case cases[] = {
      {"bytes", std::string("\x05\x01\x02\xFF\xFE", 5), {{11, 12}, {10, 10}}},
      {"words", std::string("\x02\x00\x01\x00\xFF", 5), {{266, -246}}},
      {"absolute", std::string("\x00\x07\x00\x00\x00\xF9\xFF\xFF\xFF", 9), {{7, -7}}},
      {"mixed runs", std::string("\x01\x05\x05\x00\x64\x00\x00\x00\x01\x00\x00\x00", 12), {{15, 15}, {100, 1}}},
      {"passed over", std::string("\x07\x01\x01\x01", 4), {{0, 0}, {0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // The array needs one element more than the count, because element 0 is the start point that
    // the first difference refers to.
    std::vector<LoadPoint> points(c.points.size() + 1);
    points[0] = {10, 10};
    FileLoadContext context(writeFile("points", c.bytes).c_str());
    ASSERT_EQ(failureOf([&] { context.ReadPointRun(static_cast<std::uint32_t>(c.points.size()), points.data()); }),
              0)
        << c.name;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(points[i + 1].x, c.points[i].x) << c.name << " " << i;
      EXPECT_EQ(points[i + 1].y, c.points[i].y) << c.name << " " << i;
    }
    EXPECT_EQ(context.Remaining(), 0u) << c.name;
  }
  // A run longer than the points still due would write past the array.
  std::vector<LoadPoint> two(3);
  // 09 announces three byte points while only two are due, so the run must be refused before its
  // third point is stored.
  FileLoadContext over(writeFile("points_over", std::string("\x09\x01\x01\x01\x01\x01\x01", 7)).c_str());
  EXPECT_EQ(failureOf([&] { over.ReadPointRun(2, two.data()); }), kChartLoadBadFormat);
}

TEST(LoadContext, FileReadsSkipsAndSeeks) {
  FileLoadContext context(writeFile("fields", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9)).c_str());
  EXPECT_EQ(context.Remaining(), 9u);
  // Fields are little-endian: bytes 01 02 read as 0x0201.
  EXPECT_EQ(context.ReadU16(), 0x0201);
  EXPECT_EQ(context.ReadU24(), 0x050403u);
  context.Skip(1);
  EXPECT_EQ(context.ReadU8(), 7);
  context.SeekTo(1);
  EXPECT_EQ(context.ReadU32(), 0x05040302u);
  EXPECT_EQ(context.Position(), 5u);
  // The first read takes the last four bytes, from position 5 to 9; the second finds none left.
  EXPECT_EQ(failureOf([&] { context.ReadU32(); context.ReadU32(); }), kChartLoadReadFailure);
  EXPECT_EQ(failureOf([&] { context.Require(100); }), kChartLoadReadFailure);

  FileLoadContext missing(runtime_test::scratchPath("no_such_file").c_str());
  EXPECT_FALSE(missing.IsOpen());
  FileLoadContext none(nullptr);
  EXPECT_FALSE(none.IsOpen());
}

// A file larger than the pieces it is read in: every read, skip and seek
// gives the file's bytes at its position, across the pieces' borders, back
// into the piece held and out of it, and a read past the end fails.
TEST(LoadContext, FileReadsAcrossThePiecesItIsReadIn) {
  constexpr std::uint64_t kSize = 300000;
  std::string bytes(kSize, '\0');
  // The division term keeps the pattern from repeating every 256 bytes, so data taken from the
  // wrong piece shows up as a mismatch.
  const auto byteAt = [](std::uint64_t at) { return static_cast<std::uint8_t>(at * 7 + at / 251); };
  for (std::uint64_t at = 0; at < kSize; ++at) bytes[at] = static_cast<char>(byteAt(at));
  FileLoadContext context(writeFile("pieces", bytes).c_str());
  ASSERT_TRUE(context.IsOpen());
  enum class Op { Read, Skip, Seek };
  struct Step {
    Op op;
    std::uint64_t amount;  // bytes read or skipped, or the position sought
  };
  // The first three steps end up reading positions 65533 to 65540, across 65536. Later ones go
  // back a little, jump far ahead, return to the start and read 139,999 bytes in one call; the
  // last read ends exactly at 300,000.
  const Step steps[] = {
      {Op::Read, 3},       {Op::Skip, 65530},   {Op::Read, 8},      {Op::Seek, 65000},  {Op::Read, 1000},
      {Op::Skip, 200000},  {Op::Read, 4},       {Op::Seek, 10},     {Op::Read, 1},      {Op::Read, 139999},
      {Op::Read, 2},
      {Op::Seek, 139990},  {Op::Read, 20},      {Op::Skip, 0},      {Op::Seek, 299990}, {Op::Read, 10},
  };
  std::uint64_t at = 0;
  for (const Step& step : steps) {
    if (step.op == Op::Seek) {
      context.SeekTo(step.amount);
      at = step.amount;
    } else if (step.op == Op::Skip) {
      context.Skip(step.amount);
      at += step.amount;
    } else {
      std::vector<std::uint8_t> got(step.amount);
      ASSERT_EQ(failureOf([&] { context.Read(got.size(), got.data()); }), 0) << at;
      for (std::uint64_t k = 0; k < step.amount; ++k) ASSERT_EQ(got[k], byteAt(at + k)) << at + k;
      at += step.amount;
    }
    EXPECT_EQ(context.Position(), at);
  }
  EXPECT_EQ(context.Remaining(), 0u);
  EXPECT_EQ(failureOf([&] { context.ReadU8(); }), kChartLoadReadFailure);
  // Fields read in place and across a piece's end.
  const auto littleEndian = [&](std::uint64_t at, int n) {
    std::uint32_t value = 0;
    // Runs from the highest byte down, so the byte at the lowest position ends up least
    // significant.
    for (int k = n - 1; k >= 0; --k) value = value << 8 | byteAt(at + static_cast<std::uint64_t>(k));
    return value;
  };
  FileLoadContext fields(writeFile("pieces", bytes).c_str());
  // From 65533, 65534 and 65535 the four-byte field spans position 65536, each time split at
  // another byte.
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{65533}, std::uint64_t{65534}, std::uint64_t{65535}}) {
    fields.SeekTo(at);
    EXPECT_EQ(fields.ReadU32(), littleEndian(at, 4)) << at;
    fields.SeekTo(at);
    EXPECT_EQ(fields.ReadU24(), littleEndian(at, 3)) << at;
    EXPECT_EQ(fields.ReadU16(), littleEndian(at + 3, 2)) << at;
    EXPECT_EQ(fields.ReadU8(), byteAt(at + 5)) << at;
    EXPECT_EQ(fields.Position(), at + 6);
  }
  // Skipped past the end: the next read finds nothing.
  FileLoadContext skipped(writeFile("pieces", bytes).c_str());
  skipped.Skip(kSize + 5);
  EXPECT_EQ(failureOf([&] { skipped.ReadU8(); }), kChartLoadReadFailure);
  // The failed read does not spoil the context: seeking back inside the file makes it readable
  // again.
  skipped.SeekTo(kSize - 1);
  EXPECT_EQ(skipped.ReadU8(), byteAt(kSize - 1));
}

TEST(LoadContext, FilesAreFoundInAnotherLetterCaseAndWithBackslashes) {
  writeFile("MixedCase.bin", "x");
  const std::string lower = runtime_test::scratchPath("mixedcase.bin");
  EXPECT_TRUE(FileLoadContext(lower.c_str()).IsOpen());
  // The same path is tried with every slash turned into a backslash, so separators and letter case
  // have to be resolved together.
  std::string backslashed = lower;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_TRUE(FileLoadContext(backslashed.c_str()).IsOpen());
}

// Opens an archive with two members for each test and closes it afterwards. The fixture owns the
// handle; the contexts made in the tests only borrow it and end before TearDown runs.
class ZipLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string data;
    // Byte i holds i * 7 modulo 256, so an expected value follows from the position alone: at 700
    // it is 4900 mod 256 = 36.
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    m_data = data;
    m_path = runtime_test::scratchPath("members.zip");
    ASSERT_TRUE(zipmembers::writeArchive(m_path, {{"Router", data}, {"Other", "abc"}}));
    m_zip = unzOpen(m_path.c_str());
    ASSERT_TRUE(m_zip);
  }
  void TearDown() override { unzClose(m_zip); }

  std::string m_path, m_data;
  unzFile m_zip = nullptr;
};

TEST_F(ZipLoad, MembersReadForwardsOnly) {
  ZipLoadContext context(m_zip, "router");  // found without regard to case
  ASSERT_TRUE(context.IsOpen());
  EXPECT_EQ(context.Remaining(), 1000u);
  std::uint8_t head[3];
  context.Read(3, head);
  EXPECT_EQ(head[2], static_cast<std::uint8_t>(14));
  // A later position reads and discards the bytes in between.
  context.SeekTo(700);
  EXPECT_EQ(context.ReadU8(), static_cast<std::uint8_t>(700 * 7));
  // After the read at 700 the position is 701, and 257 more makes 958.
  context.Skip(257);
  EXPECT_EQ(context.Position(), 958u);
  EXPECT_EQ(context.ReadU8(), static_cast<std::uint8_t>(958 * 7));
  // An earlier one is a bad format: the member cannot go back.
  EXPECT_EQ(failureOf([&] { context.SeekTo(10); }), kChartLoadBadFormat);
  // Position 959 leaves 41 bytes, so skipping 100 fails at once.
  EXPECT_EQ(failureOf([&] { context.Skip(100); }), kChartLoadReadFailure);
}

TEST_F(ZipLoad, MissingMembersLeaveTheContextClosed) {
  EXPECT_FALSE(ZipLoadContext(m_zip, "Absent").IsOpen());
  EXPECT_FALSE(ZipLoadContext(nullptr, "Router").IsOpen());
  EXPECT_FALSE(ZipLoadContext(m_zip, nullptr).IsOpen());
  // The archive stays usable after a context ends.
  { ZipLoadContext first(m_zip, "Other"); }
  // A minizip handle has one current member at a time, so the first context has to be finished
  // with it before the same member is opened again from its beginning.
  ZipLoadContext second(m_zip, "Other");
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(second.ReadU8(), 'a');
}

}  // namespace
