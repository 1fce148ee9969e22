/*
 * Checks the byte stream that ISO 8211 files are read and written through, in its three kinds:
 * memory block, disk file and measuring sink. Streams are opened, driven through reads, writes and
 * seeks, compared with known bytes and positions, then closed. writeSample ties two kinds
 * together: it runs the same sequence of template, create, two records and close on a file and on
 * the sink, and the sizes must agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "chart/model/detail/feature_rows.h"
#include "formats/iso8211/iso8211.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace {

using namespace iso8211_test;

// A result of 0 means the stream opened. The other values tell the reason and differ by direction:
// a missing memory block gives 2 when reading but 30 when writing, a block of size 4 without data
// 3 or 31.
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
  // The dots mark bytes no write has reached, so a refused write that copied part of its input
  // would show.
  std::memset(data, '.', sizeof data);
  Iso8211Block block{data, 8};
  Iso8211Stream stream;
  ASSERT_EQ(Iso8211_StreamOpenWrite(&block, &stream, ISO8211_STREAM_MEMORY, nullptr), 0);
  EXPECT_EQ(Iso8211_StreamWrite("abcde", &stream, 5), 0);
  // Five of the eight bytes are used, so five more do not fit; the write is refused whole and the
  // position stays at 5. The three bytes written next fill the block exactly.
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
  // Origin 2 counts from the end, 1 from the current position and 0 from the start: 10 - 3 = 7.
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -3, 2), 7);
  EXPECT_EQ(Iso8211_StreamRead(out, &stream, 4), 1);  // only 3 left: nothing copied
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Iso8211_StreamRead(out, &stream, 3), 0);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(Iso8211_StreamAtEnd(&stream), 1);
  // Targets 11 and 10 - 11 = -1 lie outside 0 to 10, so both seeks fail and leave the position at
  // 10.
  EXPECT_EQ(Iso8211_StreamSeek(&stream, 1, 2), -1);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -11, 1), -1);
  EXPECT_EQ(Iso8211_StreamTell(&stream), 10);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, 2, 0), 2);
  EXPECT_EQ(Iso8211_StreamAtEnd(&stream), 0);
  EXPECT_EQ(Iso8211_StreamSize(&stream), 10);
  Iso8211_StreamClose(&stream);
}

// A file is read through a block read ahead: reads that straddle the block's
// end, reads larger than it, seeks back into it and past it, and a read
// running off the file's end must all give the file's bytes.
TEST(Iso8211Stream, FileReadsGiveTheFileBytesAcrossReadAheadBlocks) {
  TempFolder folder;
  const std::string path = folder.file("BYTES.000");
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the file is opened for reading.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Iso8211Stream stream;
  ASSERT_EQ(Iso8211_StreamOpenRead(nullptr, &stream, ISO8211_STREAM_FILE, path.c_str()), 0);
  EXPECT_EQ(Iso8211_StreamSize(&stream), 300000);
  struct Step {
    std::int64_t seekTo;  // -1: read on from where the last read ended
    std::int64_t length;
  };
  // The first four reads run on from each other and end at 24, 65544, 65644 and 205644. The next
  // three seek back to 1000, on to 65530 and on to 299990, where ten bytes reach the end exactly.
  const Step steps[] = {{-1, 24}, {-1, 65520}, {-1, 100}, {-1, 140000}, {1000, 5}, {65530, 12}, {299990, 10}};
  std::string out;
  std::int64_t at = 0;
  for (const Step& step : steps) {
    if (step.seekTo >= 0) at = Iso8211_StreamSeek(&stream, step.seekTo, 0);
    SCOPED_TRACE(testing::Message() << "read " << step.length << " at " << at);
    out.assign(static_cast<std::size_t>(step.length), '\0');
    ASSERT_EQ(Iso8211_StreamRead(out.data(), &stream, step.length), 0);
    EXPECT_EQ(out, bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(step.length)));
    at += step.length;
    EXPECT_EQ(Iso8211_StreamTell(&stream), at);
  }
  EXPECT_EQ(Iso8211_StreamAtEnd(&stream), 1);
  // Past the end: what the file held is delivered, the read fails.
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -4, 2), 299996);
  out.assign(8, '\0');
  // A file stream differs from a memory block here: the four bytes left are copied and the
  // position moves to the end, though the call still returns 1.
  EXPECT_EQ(Iso8211_StreamRead(out.data(), &stream, 8), 1);
  EXPECT_EQ(out.substr(0, 4), bytes.substr(299996));
  EXPECT_EQ(Iso8211_StreamTell(&stream), 300000);
  EXPECT_EQ(Iso8211_StreamSeek(&stream, -300001, 1), -1);
  EXPECT_EQ(Iso8211_StreamTell(&stream), 300000);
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
  // The size starts at -1, so the last check passes only if the sink stores its count in the
  // block. The block offers no data to write to.
  Iso8211Block counter{nullptr, -1};
  EXPECT_EQ(writeSample(ISO8211_STREAM_MEASURE, &counter, "ignored"), written);
  EXPECT_EQ(counter.size, written);
}

}  // namespace
