// Reading update files with their checks, parsing them into held updates,
// and the accessors of held updates, on the fixtures of tests/data/chart/updates.

#include "chart/model/detail/feature_rows.h"
#include "chart/updates/update_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "chart/model/dataset_params.h"
#include "tests/chart/feature_fixture.h"
#include "tests/common/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An empty name gives the folder itself with a trailing separator, which is the form the tests
// pass where ch_ReadUpdateFiles expects a folder.
fs::path fixture(const std::string& name) { return kwtest::testDataDir() / "chart" / "updates" / name; }

// Reads byte by byte through stream iterators, where the empty braces stand for the end of the
// stream. A path that can't be opened gives an empty vector, not an error.
Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What one reading gave.
struct Reading {
  // Owned by the Reading and given back to the process heap by the destructor, so it must hold
  // null or a live block from that heap whenever a Reading goes out of scope.
  std::uint8_t* buffer = nullptr;
  std::size_t size = 0;
  std::int32_t count = 0;
  // Starts at -1, so a call that never sets it can't pass for one that reported 0.
  int error = -1;
  ~Reading() {
    if (buffer) Tool_HeapFree(Tool_ProcessHeap(), buffer);
  }
  // Update number of the update starting at offset, stored low byte first in its third and fourth
  // bytes: 04 00 gives 4. Needs a buffer that isn't null and holds at least four bytes from offset
  // on.
  std::uint16_t numberAt(std::size_t offset) const { return static_cast<std::uint16_t>(buffer[offset + 2] | buffer[offset + 3] << 8); }
};

class UpdateFilesTest : public chart::test::FeatureFixture {
 protected:
  // Sets the number of the last update the chart already has, as text; the next one expected is
  // one higher, so "3" makes 4 the next. The parameters are created on first use, since the table
  // may come without them.
  void setUpdateNumber(const char* updn) {
    if (!table->datasetParams) table->datasetParams = chart::model::newDatasetParams();
    table->datasetParams->updn = Tool_HeapStrDup(Tool_ProcessHeap(), updn);
  }
  // Passes null as the earlier buffer, so the file is read on its own and not added to others. The
  // result overwrites reading.buffer without freeing it, so call this on a fresh Reading.
  void read(const std::string& name, Reading& reading) {
    reading.buffer = ch_ReadUpdateFile(fixture(name).c_str(), nullptr, &reading.size, &reading.count, &reading.error);
  }
};

TEST_F(UpdateFilesTest, ChartFilesAreReadFromItsNextNumber) {
  setUpdateNumber("3");
  Reading reading;
  reading.buffer = ch_ReadUpdateFiles(chart, fixture("").c_str(), &reading.count, &reading.error, &reading.size);
  // The chart is named "fixture": no files of that name.
  EXPECT_EQ(reading.buffer, nullptr);
  EXPECT_EQ(reading.count, 0);

  // The name carries a folder of its own, written with backslashes. The files are still found in
  // the folder passed in, so just the last part, X, counts here.
  chart->name = Tool_HeapStrDup(chart->heap, "C:\\charts\\X");
  reading.buffer = ch_ReadUpdateFiles(chart, fixture("").c_str(), &reading.count, &reading.error, &reading.size);
  ASSERT_NE(reading.buffer, nullptr);
  EXPECT_EQ(reading.error, 0);
  EXPECT_EQ(reading.count, 4);
  // Updates 4 and 5 from X.upd, 6 and 7 from the numbered files; 8 is missing, so 9 is never read.
  std::size_t at = 0;
  for (std::uint16_t number = 4; number <= 7; ++number) {
    ASSERT_LT(at, reading.size);
    EXPECT_EQ(reading.numberAt(at), number);
    // Payload length, low byte first at offset 12 of the update. The fixed part before the payload
    // is 28 bytes, so an update at 0 with a payload of 20 bytes ends at 48, where the next one
    // starts.
    const std::uint32_t payload = reading.buffer[at + 12] | reading.buffer[at + 13] << 8;
    at += 28 + payload;
  }
  // The steps must land exactly on the end: the updates lie back to back, with nothing between or
  // after them.
  EXPECT_EQ(at, reading.size);
}

TEST_F(UpdateFilesTest, WithoutFolderTheChartNameIsTheBase) {
  chart->name = Tool_HeapStrDup(chart->heap, fixture("X").c_str());
  // With 5 as the last update the next is 6, and the two updates of X.upd move the search on to 6
  // + 2 = 8.
  setUpdateNumber("5");
  Reading reading;
  reading.buffer = ch_ReadUpdateFiles(chart, nullptr, &reading.count, &reading.error, &reading.size);
  ASSERT_NE(reading.buffer, nullptr);
  // X.upd gives 2 updates, so the numbered files are looked for from 8 on.
  EXPECT_EQ(reading.count, 2);
  // X.upd is read whole even though update 4 is not above the chart's number; comparing the first
  // number with the next expected one is left to ch_ParseUpdates.
  EXPECT_EQ(reading.numberAt(0), 4);
}

// The number in the file's suffix is compared with the first update number inside, and a mismatch
// gives an error code of its own, distinct from the short-file and checksum ones.
TEST_F(UpdateFilesTest, NumberedFileMustStartWithItsNumber) {
  Reading reading;
  read("X.upd.009", reading);
  EXPECT_EQ(reading.buffer, nullptr);
  EXPECT_EQ(reading.error, kChUpdateErrNumber);
  Reading zero;
  zero.buffer = ch_ReadUpdateFile((fixture("") / "X.upd.000").c_str(), nullptr, &zero.size, &zero.count, &zero.error);
  EXPECT_EQ(zero.error, kChUpdateErrNumber);
  Reading six;
  read("X.upd.006", six);
  ASSERT_NE(six.buffer, nullptr);
  EXPECT_EQ(six.count, 1);
}

TEST_F(UpdateFilesTest, DamagedFilesAreRefusedAndDropWhatWasRead) {
  struct Case {
    const char* file;
    int error;
  };
  // Two cases give no buffer and yet error 0, so a caller has to test the buffer: the error code
  // alone doesn't tell whether something was read.
  const Case cases[] = {
      {"damaged_crc.upd", kChUpdateErrCrc},
      {"empty_count.upd", 0},
      {"header_short.upd", 0},
      {"byte_count_below_12.upd", kChUpdateErrShort},
      {"byte_count_past_end.upd", kChUpdateErrShort},
      {"payload_past_end.upd", kChUpdateErrShort},
      {"instruction_past_payload.upd", kChUpdateErrShort},
      {"fields_past_instruction.upd", kChUpdateErrShort},
      {"no_such_file.upd", ENOENT},
  };
  for (const Case& c : cases) {
    // What was read before goes too.
    Reading reading;
    read("X.upd", reading);
    ASSERT_NE(reading.buffer, nullptr);
    // The earlier buffer is handed over with its size and count. On failure null comes back over
    // the sole pointer to it, so the destructor doesn't free the block a second time.
    reading.buffer = ch_ReadUpdateFile(fixture(c.file).c_str(), reading.buffer, &reading.size, &reading.count,
                                       &reading.error);
    EXPECT_EQ(reading.buffer, nullptr) << c.file;
    EXPECT_EQ(reading.error, c.error) << c.file;
  }
}

TEST_F(UpdateFilesTest, EveryTruncationIsRefused) {
  const Bytes whole = fileBytes(fixture("every_instruction.upd"));
  const fs::path scratch = kwtest::scratchPath("truncated_update.upd");
  // Runs from an empty file up to one byte short of the whole; the full length is left out because
  // that file is valid.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the read below. Opening it also empties the file, so nothing of the previous cut remains.
    std::ofstream(scratch, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
    Reading reading;
    reading.buffer = ch_ReadUpdateFile(scratch.c_str(), nullptr, &reading.size, &reading.count, &reading.error);
    EXPECT_EQ(reading.buffer, nullptr) << cut;
  }
  fs::remove(scratch);
}

TEST_F(UpdateFilesTest, ParsesEveryKindAndInstruction) {
  setUpdateNumber("0");
  Reading reading;
  read("every_instruction.upd", reading);
  ASSERT_NE(reading.buffer, nullptr) << reading.error;
  // The last argument is the number the first update must have: 1 here, as the chart stands at 0.
  ASSERT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 1), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 1);
  ChUpdateFile* update = ch_FindUpdate(chart, 1);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->form, 2);
  EXPECT_EQ(update->edition, 0x1234ABCDu);
  EXPECT_EQ(update->issueDate, 20240315u);
  EXPECT_EQ(update->reserved, 0x55AAu);
  EXPECT_EQ(update->origin, kChUpdateOriginFile);
  EXPECT_EQ(update->chart, chart);
  ASSERT_EQ(update->recordCount, 13u);

  // Records are counted from 1, not 0.
  const ChUpdateRecord* node = ch_UpdateRecord(update, 1);
  EXPECT_EQ(node->instruction, 1);
  EXPECT_EQ(node->kind, 1);
  EXPECT_EQ(node->recordName.kind, 110);
  EXPECT_EQ(node->recordName.number, 1u);
  EXPECT_EQ(node->version, 1);
  ASSERT_EQ(node->attrCount, 1);
  EXPECT_EQ(node->attrs[0].code, 400);
  EXPECT_EQ(node->attrs[0].size, 1);
  EXPECT_EQ(node->attrs[0].data[0], 7);
  EXPECT_EQ(node->coordInstruction, 1);
  ASSERT_EQ(node->coordCount, 1);  // exactly one vertex
  EXPECT_EQ(node->coords[0], (_xy_{100, -200}));
  EXPECT_EQ(ch_UpdateRecord(update, 2)->coordCount, 0);
  EXPECT_EQ(ch_UpdateRecord(update, 2)->coords, nullptr);
  EXPECT_EQ(ch_UpdateRecord(update, 4)->instruction, 2);  // a delete ends after its version
  EXPECT_EQ(ch_UpdateRecord(update, 4)->version, 2);

  const ChUpdateRecord* edge = ch_UpdateRecord(update, 5);
  EXPECT_EQ(edge->kind, 2);
  EXPECT_EQ(edge->attrCount, 2);
  EXPECT_EQ(edge->nodeFlags, 7);
  EXPECT_EQ(edge->firstSlot.number, 11u);
  EXPECT_EQ(edge->secondSlot.kind, 120);
  EXPECT_EQ(edge->coordCount, 3);
  EXPECT_EQ(edge->coords[2], (_xy_{10, 10}));
  // Deleting vertices names a range, first and count, and brings no coordinates: coordCount is 2
  // while coords is null. Code that loops over coordCount must look at coordInstruction or coords
  // first.
  const ChUpdateRecord* vertexDelete = ch_UpdateRecord(update, 6);
  EXPECT_EQ(vertexDelete->coordInstruction, 2);
  EXPECT_EQ(vertexDelete->coordFirst, 1);
  EXPECT_EQ(vertexDelete->coordCount, 2);
  EXPECT_EQ(vertexDelete->coords, nullptr);

  // Depths sit in an array beside coords with the same index, so the second point is (3, 4) with
  // depth -25.
  const ChUpdateRecord* threeD = ch_UpdateRecord(update, 8);
  EXPECT_EQ(threeD->kind, 34);
  ASSERT_EQ(threeD->coordCount, 2);
  EXPECT_EQ(threeD->coords[1], (_xy_{3, 4}));
  EXPECT_EQ(threeD->depths[0], 150);
  EXPECT_EQ(threeD->depths[1], -25);

  const ChUpdateRecord* object = ch_UpdateRecord(update, 10);
  EXPECT_EQ(object->kind, 64);
  EXPECT_EQ(object->dictionaryId, 3);
  EXPECT_EQ(object->recordNumber, 77u);
  EXPECT_EQ(object->featureId, (ChFeatureId{550, 123456789, 42, 9}));
  EXPECT_EQ(object->primitive, 3);
  EXPECT_EQ(object->group, 2);
  EXPECT_EQ(object->classCode, 42);
  EXPECT_EQ(object->pointerInstruction, 1);
  EXPECT_EQ(object->pointerCount, 2);  // the count comes before the index
  EXPECT_EQ(object->pointerFirst, 1);
  EXPECT_EQ(object->pointers[1].name.number, 13u);
  EXPECT_EQ(object->pointers[1].flags, 0x12);
  EXPECT_EQ(object->linkInstruction, 1);
  ASSERT_EQ(object->linkTotal, 1);
  EXPECT_EQ(object->links[0].role, 2);
  EXPECT_EQ(object->links[0].id.number, 987654321u);
  // As with vertices, a pointer instruction of 2 leaves the pointer array null. An attribute can
  // also come without bytes and is then kept with size 0.
  const ChUpdateRecord* modify = ch_UpdateRecord(update, 11);
  EXPECT_EQ(modify->attrs[0].size, 0);
  EXPECT_EQ(modify->pointerInstruction, 2);
  EXPECT_EQ(modify->pointers, nullptr);
  EXPECT_EQ(modify->linkInstruction, 0);
  EXPECT_EQ(ch_UpdateRecord(update, 12)->classCode, 12);
  const ChUpdateRecord* message = ch_UpdateRecord(update, 13);
  EXPECT_EQ(message->kind, 0);
  EXPECT_EQ(message->instruction, 5);

  int walked = 0;
  // Null starts the walk at the first record, and null comes back after the last.
  for (ChUpdateRecord* r = ch_NextHeldUpdateRecord(update, nullptr); r; r = ch_NextHeldUpdateRecord(update, r)) ++walked;
  EXPECT_EQ(walked, 13);
  EXPECT_EQ(ch_UpdateRecord(update, 0), nullptr);
  EXPECT_EQ(ch_UpdateRecord(update, 14), nullptr);
}

TEST_F(UpdateFilesTest, UnknownKindIsSteppedOverByItsLength) {
  setUpdateNumber("0");
  Reading reading;
  read("unknown_kind.upd", reading);
  ASSERT_NE(reading.buffer, nullptr) << reading.error;
  ASSERT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 1), 0);
  ChUpdateFile* update = ch_FindUpdate(chart, 1);
  // The record of unknown kind is held and counted like the others, not dropped, so code going
  // through records must expect kinds it doesn't know. The right name on record 2 shows the step
  // over record 1 ended at the correct byte.
  ASSERT_EQ(update->recordCount, 2u);
  EXPECT_EQ(ch_UpdateRecord(update, 1)->kind, 7);
  EXPECT_EQ(ch_UpdateRecord(update, 2)->recordName.number, 2u);
}

TEST_F(UpdateFilesTest, ParsingChecksTheSequence) {
  setUpdateNumber("3");
  chart->name = Tool_HeapStrDup(chart->heap, "X");
  Reading reading;
  reading.buffer = ch_ReadUpdateFiles(chart, fixture("").c_str(), &reading.count, &reading.error, &reading.size);
  ASSERT_NE(reading.buffer, nullptr);
  // The results differ: -1 is a failure, here for a first number of 0, and 1 means the first
  // number isn't the next one expected. The buffer stays with the Reading in either case and after
  // success, which is why it can be parsed again below.
  EXPECT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 0), -1);
  EXPECT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 5), 1);  // 4 is next
  EXPECT_EQ(ch_UpdateCount(chart), 0);
  ASSERT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 4), 0);
  EXPECT_EQ(ch_UpdateCount(chart), 4);
  // Held updates count towards the next number: the chart stands at 3 and holds 4 to 7, which
  // gives 8.
  EXPECT_EQ(ch_NextUpdateNumber(table), 8u);
  // Parsing them again: the first number is no longer the next one, nothing changes.
  EXPECT_EQ(ch_ParseUpdates(chart, reading.count, reading.buffer, reading.size, 4), 1);
  EXPECT_EQ(ch_UpdateCount(chart), 4);
}

// Each call can start at 4 again because the failure before it left nothing held; a leftover
// update 4 would make 5 the next number and the result 1 instead of -1.
TEST_F(UpdateFilesTest, ParsingFailuresDropTheHeldUpdates) {
  setUpdateNumber("3");
  Reading reading;
  read("X.upd", reading);
  ASSERT_NE(reading.buffer, nullptr);
  // Updates 4 and 5 taken as starting at 4, then the same bytes claimed as 3 updates.
  EXPECT_EQ(ch_ParseUpdates(chart, 3, reading.buffer, reading.size, 4), -1);
  EXPECT_EQ(ch_UpdateCount(chart), 0);
  // A buffer cut inside a payload.
  EXPECT_EQ(ch_ParseUpdates(chart, 2, reading.buffer, reading.size - 3, 4), -1);
  EXPECT_EQ(ch_UpdateCount(chart), 0);
  // A form other than 2.
  reading.buffer[0] = 3;
  EXPECT_EQ(ch_ParseUpdates(chart, 2, reading.buffer, reading.size, 4), -1);
  EXPECT_EQ(ch_UpdateCount(chart), 0);
}

TEST_F(UpdateFilesTest, HeldUpdatesBuiltDirectly) {
  ChUpdateFile* held = ch_NewHeldUpdate(chart);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->form, 2);
  // The number has to be set before records are added, because ch_AddUpdateRecord finds the update
  // by number; 10, which no held update has, gives null below.
  held->number = 9;
  ChUpdateRecord* record = ch_AddUpdateRecord(chart, 9);
  ASSERT_NE(record, nullptr);
  record->kind = 64;
  EXPECT_EQ(ch_AddUpdateRecord(chart, 10), nullptr);
  EXPECT_EQ(ch_FindUpdate(chart, 9)->recordCount, 1u);
  EXPECT_EQ(ch_NextHeldUpdateRecord(ch_FindUpdate(chart, 9), nullptr)->kind, 64);
  EXPECT_EQ(ch_UpdateCount(nullptr), 0);
  // As long as the fixed part of an update, with form 1 in the first byte and zeros in the rest.
  const std::uint8_t badForm[28] = {1};
  EXPECT_EQ(ch_StartHeldUpdate(chart, badForm), nullptr);
}

}  // namespace
