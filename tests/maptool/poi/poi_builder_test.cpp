#include "maptool/poi/poi_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/test_support.h"
#include "tests/maptool/program_runner.h"

namespace {

using maptooltest::Result;
using maptooltest::runMapTool;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

std::int32_t angleOf(double degrees) { return static_cast<std::int32_t>(degrees * 11930464.711111112); }

std::u16string nameAt(const std::vector<std::uint8_t>& records, std::uint32_t offset) {
  std::u16string name;
  for (std::size_t at = offset + 12; loadU16le(records.data() + at) != 0; at += 2) name.push_back(loadU16le(records.data() + at));
  return name;
}

TEST(PoiBuilder, PoisAreRefusedAsThePartSays) {
  PoiSearchBuilder builder;
  PoiSearch_Reset(&builder);
  EXPECT_EQ(PoiSearch_AddCategory(u"Food", &builder), 0);
  EXPECT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, std::u16string(kPoiMaxName, u'a'), 1, 1));
  EXPECT_FALSE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, std::u16string(kPoiMaxName + 1, u'a'), 1, 1));
  EXPECT_FALSE(PoiSearch_AddPoi(&builder, 1, kPoiClassPlain, u"x", 1, 1)) << "no such category";
  for (std::uint32_t k = 1; k < kPoiMaxCategories - 1; ++k) ASSERT_GE(PoiSearch_AddCategory(u"c", &builder), 0);
  EXPECT_EQ(PoiSearch_AddCategory(u"one too many", &builder), -1);
}

TEST(PoiBuilder, TheGridOrdersRecordsIntoCellsAndRuns) {
  PoiSearchBuilder builder;
  PoiSearch_Reset(&builder);
  PoiSearch_AddCategory(u"Food", &builder);
  PoiSearch_AddCategory(u"Fuel", &builder);
  // North-east corner first, then the south-west corner twice (fuel, food), and a middle point.
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, u"Cafe Nord", angleOf(60), angleOf(20)));
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 1, kPoiClassMarked, u"Tank Sued", angleOf(50), angleOf(10)));
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, u"(Bar) Sued", angleOf(50), angleOf(10)));
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, u"Mitte", angleOf(55), angleOf(15)));
  ASSERT_TRUE(PoiSearch_Build(&builder));
  EXPECT_EQ(builder.header.columns, 40);
  EXPECT_EQ(builder.header.rows, 40) << "the rows the Part left at 0";
  EXPECT_EQ(PoiSearch_CellOf(&builder, angleOf(50), angleOf(10)), 0u);
  EXPECT_EQ(PoiSearch_CellOf(&builder, angleOf(60), angleOf(20)), 40u * 40u - 1) << "the far edge moves one down";
  std::vector<std::u16string> order;
  for (const PoiEntry& p : builder.pois) order.push_back(nameAt(builder.records, p.recordOffset));
  // Cell 0 first (class 18000 before 18059), the last cell last.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"(Bar) Sued", u"Tank Sued", u"Mitte", u"Cafe Nord"}));
  // Cell 0: two POIs in two runs (food, fuel).
  EXPECT_EQ(loadU32le(builder.cells.data() + 8), 2u);
  EXPECT_EQ(loadU32le(builder.cells.data() + 16), 2u);
  EXPECT_EQ(builder.runs.size(), 4u * 20u);
  EXPECT_EQ(loadU32le(builder.runs.data() + 20), 1u) << "the second run's category";
  // Words sorted ignoring case and leading delimiters; the letter table by first letter.
  std::vector<std::u16string> words;
  for (std::size_t at = 0; at < builder.nameIndex.size(); at += 12) {
    const std::u16string name = nameAt(builder.records, loadU32le(builder.nameIndex.data() + at));
    words.push_back(name.substr((builder.nameIndex[at + 8] - 12u) / 2));
  }
  EXPECT_EQ(words, (std::vector<std::u16string>{u"Bar) Sued", u"Cafe Nord", u"Mitte", u"Nord", u"Sued", u"Sued",
                                                u"Tank Sued"}));
  EXPECT_EQ(loadU16le(builder.nameIndex.data() + 6), u'a') << "the word's second character";
  EXPECT_EQ(loadU32le(builder.letters.data() + 8 * u'S'), 4u);
  EXPECT_EQ(loadU32le(builder.letters.data() + 8 * u'S' + 4), 2u);
  EXPECT_EQ(builder.letters.size(), 8u * (u'T' + 1));
}

TEST(PoiBuilder, ScramblingTwiceScramblesOnce) {
  PoiSearchBuilder builder;
  PoiSearch_Reset(&builder);
  PoiSearch_AddCategory(u"Food", &builder);
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, u"A name longer than the thirty-two key bytes", 1, 2));
  ASSERT_TRUE(PoiSearch_AddPoi(&builder, 0, kPoiClassPlain, u"B", 3, 4));
  const std::vector<std::uint8_t> plain = builder.records;
  PoiSearch_Scramble(&builder);
  const std::vector<std::uint8_t> once = builder.records;
  EXPECT_NE(once, plain);
  PoiSearch_Scramble(&builder);
  EXPECT_EQ(builder.records, once);
  // The key as the readers use it: head bytes with key bytes 0-11, the body with i mod 32.
  std::uint8_t key[32];
  SearchKey_Get(key);
  EXPECT_EQ(once[0], plain[0] ^ key[0]);
  EXPECT_EQ(once[12 + 40], plain[12 + 40] ^ key[40 % 32]);
  ASSERT_TRUE(PoiSearch_Descramble(&builder));
  EXPECT_EQ(builder.records, plain);
  EXPECT_TRUE(PoiSearch_Descramble(&builder)) << "nothing to do";
  EXPECT_EQ(builder.records, plain);
  PoiSearch_Scramble(&builder);
  builder.records.resize(builder.records.size() - 1);
  EXPECT_FALSE(PoiSearch_Descramble(&builder)) << "a record reaching past the end";
}

// ---------------------------------------------------------------- the command

struct Stored {
  std::vector<std::uint8_t> bytes;
  std::uint32_t u32(std::size_t at) const { return loadU32le(bytes.data() + at); }
  // The array of a header reference: offset and count at `at`.
  std::vector<std::uint8_t> array(std::size_t at, std::uint32_t itemSize) const {
    const std::uint32_t offset = u32(at), count = u32(at + 4);
    return std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + std::size_t(count) * itemSize);
  }
};

TEST(PoiCommand, PoiWritesVersionTenFromTheLists) {
  kwtest::TempFolder folder;
  folder.write("in/x.Food.txt", "\xEF\xBB\xBF" "1|Food|1251|a|b|1001\r\n# comment\r\n\xCA\xE0\xF4\xE5|55.5|37.25\r\nBar|55,75|37,5\r\nbad line\r\n");
  folder.write("in/x.Fuel.txt", "2|Fuel|1252\nTank \xC9|56.5|38.5\n");
  folder.write("in/x.Other.txt", "3|Other|1251\r\nIgnored|55|37\r\n");
  folder.write("in/y.Food.txt", "1|Food|1251\r\nElsewhere|55|37\r\n");
  const std::string out = (folder.path() / "x.poi").string();
  const Result result = runMapTool({"Type=Poi", "InFolder=" + (folder.path() / "in").string(), "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  Stored file;
  const std::string bytes = kwtest::readFile(out);
  file.bytes.assign(bytes.begin(), bytes.end());
  ASSERT_GE(file.bytes.size(), 368u);
  EXPECT_EQ(std::string(bytes, 0, 4), "ESWK");
  EXPECT_EQ(loadU16le(file.bytes.data() + 4), 10);
  EXPECT_EQ(file.u32(20), 368u);
  EXPECT_EQ(file.u32(24), 4u);
  EXPECT_EQ(file.u32(68) & 1, 1u) << "scrambled";
  // Categories: one per list, the third without POIs; their wide names.
  EXPECT_EQ(file.u32(76), 3u);
  const std::vector<std::uint8_t> wide = file.array(96, 2);
  std::u16string names;
  for (std::size_t k = 0; k + 1 < wide.size(); k += 2) names.push_back(loadU16le(wide.data() + k));
  EXPECT_EQ(names, std::u16string(u"Food") + u'\0' + u"Fuel" + u'\0' + u"Other" + u'\0');
  // The topic text and the class codes.
  const std::vector<std::uint8_t> topic = file.array(128, 2);
  std::u16string topicText;
  for (std::size_t k = 0; k + 1 < topic.size(); k += 2) topicText.push_back(loadU16le(topic.data() + k));
  EXPECT_EQ(topicText, std::u16string(u"topic:") + u'\0' + u"GeneralPoi" + u'\0' + u'\0');
  const std::vector<std::uint8_t> codes = file.array(80, 2);
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(loadU16le(codes.data()), 18000);
  EXPECT_EQ(loadU16le(codes.data() + 2), 18059);
  // Records, descrambled here: every POI with its name, class and category.
  std::vector<std::uint8_t> records = file.array(136, 1);
  std::uint8_t key[32];
  SearchKey_Get(key);
  std::set<std::u16string> pois;
  for (std::size_t at = 0; at + 12 <= records.size();) {
    for (std::size_t j = 0; j < 12; ++j) records[at + j] ^= key[j];
    const std::uint32_t length = loadU16le(records.data() + at + 8);
    ASSERT_GE(length, 12u);
    for (std::size_t i = 0; i + 12 < length; ++i) records[at + 12 + i] ^= key[i % 32];
    const std::u16string name = nameAt(records, static_cast<std::uint32_t>(at));
    const std::uint32_t tail = static_cast<std::uint32_t>(at + 12 + 2 * (name.size() + 1));
    const std::uint16_t classCode = loadU16le(records.data() + tail + 4), category = loadU16le(records.data() + tail + 6);
    pois.insert(name + u"/" + std::u16string(1, char16_t(u'0' + category)) + (classCode == 18059 ? u"m" : u""));
    if (name == u"Bar") {
      EXPECT_EQ(static_cast<std::int32_t>(loadU32le(records.data() + at)), angleOf(55.75)) << "a comma fraction";
      EXPECT_EQ(static_cast<std::int32_t>(loadU32le(records.data() + at + 4)), angleOf(37.5));
    }
    at += length;
  }
  EXPECT_EQ(pois, (std::set<std::u16string>{u"\u041A\u0430\u0444\u0435/0m", u"Bar/0m", u"Tank \u00C9/1"}));
  EXPECT_EQ(file.u32(164 + 4), 1600u) << "40 x 40 cells";
  EXPECT_EQ(file.u32(164 + 8), 40u);
}

TEST(PoiCommand, ListsReadOnSeveralThreadsGiveTheSameFile) {
  kwtest::TempFolder folder;
  for (int list = 0; list < 12; ++list) {
    std::string text = list % 5 == 4 ? "3|Other|1251\r\n" : "1|L|1251|a|b|" + std::to_string(list % 2 ? 1001 : 0) + "\r\n";
    for (int p = 0; p < 200 + 37 * list; ++p)
      text.append("Poi ").append(std::to_string(p * 7919 % 1000)).append(p % 3 ? "|55." : "|55,")
          .append(std::to_string(p % 89)).append("|37.").append(std::to_string(p % 97)).append("\r\n");
    folder.write("in/x.List" + std::to_string(list) + ".txt", text);
  }
  std::string first;
  for (unsigned threads : {1u, 3u, 4u}) {
    SCOPED_TRACE(threads);
    const std::string out = (folder.path() / ("out" + std::to_string(threads)) / "x.poi").string();
    std::filesystem::create_directories(folder.path() / ("out" + std::to_string(threads)));
    PoiSearchBuilder builder;
    builder.threads = threads;
    ASSERT_TRUE(BuildPoiSearch(&builder, (folder.path() / "in").string().c_str(), out.c_str()));
    EXPECT_EQ(builder.categories.size(), 12u * 12) << "every list a category";
    std::string bytes = kwtest::readFile(out);
    ASSERT_GE(bytes.size(), 368u);
    bytes.replace(6, 2, 2, '\0').replace(188, 4, 4, '\0');  // the time stamps
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << "the file differs from the one-thread file";
    }
  }
}

TEST(PoiCommand, AFailureLeavesAnEmptyLog) {
  kwtest::TempFolder folder;
  folder.write("in/x.Long.txt", "1|Long|1251\r\n" + std::string(1100, 'a') + "|55|37\r\n");
  const std::string out = (folder.path() / "x.poi").string();
  Result result = runMapTool({"Type=Poi", "InFolder=" + (folder.path() / "in").string(), "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Failure to create file " + out);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "x.log"));
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "x.log"), 0u);
  result = runMapTool({"Type=Poi", "OutFile=" + out});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'InFolder=' keyword in command line\r\n");
}

}  // namespace
