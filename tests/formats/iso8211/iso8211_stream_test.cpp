#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "formats/iso8211/iso8211.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace {

using namespace iso8211_test;

TEST(Iso8211Stream, OpeningChecksKindAndBlock) {
  char data[4] = {};
  Iso8211Block block{data, 4};
  Iso8211Block nullData{nullptr, 4};
  Iso8211Block emptyBlock{nullptr, 0};
  struct Case {
    const char* name;
    bool write;
    Iso8211Block* block;
    int kind;
    int result;
  };
  const Case cases[] = {
      {"read: measuring sink refused", false, &block, ISO8211_STREAM_MEASURE, 1},
      {"read: memory without block", false, nullptr, ISO8211_STREAM_MEMORY, 2},
      {"read: memory block without data", false, &nullData, ISO8211_STREAM_MEMORY, 3},
      {"read: empty memory block", false, &emptyBlock, ISO8211_STREAM_MEMORY, 0},
      {"read: unknown kind", false, &block, 7, 4},
      {"read: missing file", false, nullptr, ISO8211_STREAM_FILE, -1},
      {"write: sink without counter", true, nullptr, ISO8211_STREAM_MEASURE, 2},
      {"write: memory without block", true, nullptr, ISO8211_STREAM_MEMORY, 30},
      {"write: memory block without data", true, &nullData, ISO8211_STREAM_MEMORY, 31},
      {"write: unknown kind", true, &block, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Iso8211Stream stream;
    const char* path = "/nonexistent/folder/file.000";
    const int result = c.write ? Iso8211_StreamOpenWrite(c.block, &stream, c.kind, path)
                               : Iso8211_StreamOpenRead(c.block, &stream, c.kind, path);
    EXPECT_EQ(result, c.result);
    if (result == 0) Iso8211_StreamClose(&stream);
  }
}

TEST(Iso8211Stream, MemoryBlockRefusesWholeWritesPastItsEnd) {
  char data[8];
  std::memset(data, '.', sizeof data);
  Iso8211Block block{data, 8};
  Iso8211Stream stream;
  ASSERT_EQ(Iso8211_StreamOpenWrite(&block, &stream, ISO8211_STREAM_MEMORY, nullptr), 0);
  EXPECT_EQ(Iso8211_StreamWrite("abcde", &stream, 5), 0);
  EXPECT_EQ(Iso8211_StreamWrite("fghij", &stream, 5), 1);
  EXPECT_EQ(std::string(data, 8), "abcde...");
  EXPECT_EQ(Iso8211_StreamTell(&stream), 5);
  EXPECT_EQ(Iso8211_StreamWrite("fgh", &stream, 3), 0);
  EXPECT_EQ(std::string(data, 8), "abcdefgh");
  Iso8211_StreamClose(&stream);
}

TEST(Iso8211Stream, MemoryReadsAndSeeksStayInsideTheBlock) {
  char data[] = "0123456789";
  Iso8211Block block{data, 10};
  Iso8211Stream stream;
  ASSERT_EQ(Iso8211_StreamOpenRead(&block, &stream, ISO8211_STREAM_MEMORY, nullptr), 0);
  char out[8] = {};
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -3, 2), 7);
  EXPECT_EQ(Iso8211_StreamRead(out, &stream, 4), 1);  // only 3 left: nothing copied
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Iso8211_StreamRead(out, &stream, 3), 0);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(Iso8211_StreamAtEnd(&stream), 1);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, 1, 2), -1);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -11, 1), -1);
  EXPECT_EQ(Iso8211_StreamTell(&stream), 10);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, 2, 0), 2);
  EXPECT_EQ(Iso8211_StreamAtEnd(&stream), 0);
  EXPECT_EQ(Iso8211_StreamSize(&stream), 10);
  Iso8211_StreamClose(&stream);
}

// Writes a catalogue DDR and two records through a stream of the kind.
std::int64_t writeSample(int kind, Iso8211Block* block, const std::string& path) {
  Iso8211File file;
  Iso8211_SetDdrTemplate(nullptr, ISO8211_TEMPLATE_CATALOG, &file);
  if (Iso8211_Create(&file, path.c_str(), kind, block) != 0) return -1;
  Iso8211Record record;
  for (const char* text : {"CD0000000001A", "CD0000000002BCDEF"}) {
    Iso8211_StartRecordText(&file, &record);
    Iso8211_AddField(&record, "CATD", static_cast<std::int64_t>(std::strlen(text)), text);
    Iso8211_WriteRecord(&file, &record);
  }
  const std::int64_t size = Iso8211_StreamSize(&file.stream);
  Iso8211_StreamClose(&file.stream);
  return size;
}

TEST(Iso8211Stream, MeasuringSinkCountsWhatAFileWriteProduces) {
  TempFolder folder;
  const std::string path = folder.file("CATALOG.031");
  const std::int64_t written = writeSample(ISO8211_STREAM_FILE, nullptr, path);
  ASSERT_GT(written, 0);
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), written);
  Iso8211Block counter{nullptr, -1};
  EXPECT_EQ(writeSample(ISO8211_STREAM_MEASURE, &counter, "ignored"), written);
  EXPECT_EQ(counter.size, written);
}

}  // namespace
