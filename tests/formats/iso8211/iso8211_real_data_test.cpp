// Real cells: the NOAA cell US5WA22M with its updates, and the same cell as
// GDAL's S-57 writer encodes it. Every record is walked without a message and
// the records per record name (RCNM) equal what GDAL's ogrinfo counted
// (tests/data/s57/record_counts.txt, made by tests/data/make/make_s57_fixtures.sh).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "formats/iso8211/iso8211.h"
#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"

namespace {

using namespace iso8211_test;
using formats_test::MessageCapture;
using Counts = std::map<int, int>;

std::filesystem::path s57Data() { return kwtest::testDataDir() / "s57"; }

std::map<std::string, Counts> expectedCounts() {
  std::ifstream in(s57Data() / "record_counts.txt");
  std::map<std::string, Counts> counts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file;
    int rcnm = 0;
    int records = 0;
    fields >> file >> rcnm >> records;
    counts[file][rcnm] = records;
  }
  return counts;
}

// Records per RCNM, the first byte of each record's first field after 0001.
Counts countRecords(Iso8211File* file) {
  Counts counts;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file, &record)) {
    if (record.entries.size() < 2 || record.entries[1].length < 1) {
      ++counts[-1];
      continue;
    }
    ++counts[record.fieldBytes(record.entries[1])[0]];
  }
  return counts;
}

TEST(Iso8211RealData, EveryRecordIsReadAsGdalReadsIt) {
  const auto expected = expectedCounts();
  ASSERT_EQ(expected.size(), 6u);
  for (const auto& [name, counts] : expected) {
    SCOPED_TRACE(name);
    MessageCapture capture;
    FilePtr file(Iso8211_OpenFile((s57Data() / name).string().c_str()));
    ASSERT_TRUE(file);
    EXPECT_EQ(countRecords(file.get()), counts);
    EXPECT_TRUE(capture.all().empty()) << capture.texts().front();
    EXPECT_EQ(S57Log_GetError(), 0);
  }
}

TEST(Iso8211RealData, MemoryAndFileStreamsReadTheSameRecords) {
  std::ifstream in(s57Data() / "US5WA22M" / "US5WA22M.004", std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FilePtr fromMemory = openBytes(bytes, "US5WA22M.004");
  FilePtr fromFile(Iso8211_OpenFile((s57Data() / "US5WA22M" / "us5wa22m.004").string().c_str()));
  ASSERT_TRUE(fromMemory);
  ASSERT_TRUE(fromFile);  // found whatever the letter case of the name
  EXPECT_EQ(fromFile->name, "US5WA22M.004");
  EXPECT_EQ(readAllRecords(fromMemory.get()), readAllRecords(fromFile.get()));
}

TEST(Iso8211RealData, TheNoaaDdrsMatchTheS57Templates) {
  MessageCapture capture;
  FilePtr cell(Iso8211_OpenFile((s57Data() / "US5WA22M" / "US5WA22M.000").string().c_str()));
  ASSERT_TRUE(cell);
  Iso8211_CheckDdr(cell.get(), ISO8211_CHECK_CELL, 1, 1);
  FilePtr update(Iso8211_OpenFile((s57Data() / "US5WA22M" / "US5WA22M.004").string().c_str()));
  ASSERT_TRUE(update);
  Iso8211_CheckDdr(update.get(), ISO8211_CHECK_UPDATE, 1, 1);
  EXPECT_EQ(capture.texts(), std::vector<std::string>{});
}

}  // namespace
