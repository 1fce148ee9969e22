// The NOAA updates held after their base cell, written back as update files
// and read again against the base cell: every held record comes back with
// the same values.

#include "chart/model/detail/feature_rows.h"
#include "formats/s57export/update_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

namespace fs = std::filesystem;
using formats_test::S57Loading;

// Every field is compared in turn, and the counts are checked with ASSERT so that a difference
// ends this function before a loop indexes past the shorter array. Such a failure returns only
// from here; the caller goes on with its next record.
void expectSameRecord(const ChUpdateRecord& a, const ChUpdateRecord& b) {
  EXPECT_EQ(a.instruction, b.instruction);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.recordNumber, b.recordNumber);
  EXPECT_EQ(a.recordName.kind, b.recordName.kind);
  EXPECT_EQ(a.recordName.number, b.recordName.number);
  EXPECT_EQ(a.primitive, b.primitive);
  EXPECT_EQ(a.group, b.group);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.classCode, b.classCode);
  EXPECT_TRUE(a.featureId == b.featureId);
  ASSERT_EQ(a.attrCount, b.attrCount);
  for (std::uint16_t i = 0; i < a.attrCount; ++i) {
    EXPECT_EQ(a.attrs[i].code, b.attrs[i].code);
    ASSERT_EQ(a.attrs[i].size, b.attrs[i].size) << a.attrs[i].code;
    // memcmp needs valid pointers even for a length of zero, so an attribute without a value is
    // compared by code and size alone.
    if (a.attrs[i].size) {
      EXPECT_EQ(std::memcmp(a.attrs[i].data, b.attrs[i].data, a.attrs[i].size), 0) << a.attrs[i].code;
    }
  }
  EXPECT_EQ(a.pointerInstruction, b.pointerInstruction);
  EXPECT_EQ(a.pointerFirst, b.pointerFirst);
  ASSERT_EQ(a.pointerCount, b.pointerCount);
  // The count is compared whether or not there is an array; the elements only where the first
  // record holds one.
  for (std::uint16_t i = 0; a.pointers && i < a.pointerCount; ++i) {
    EXPECT_EQ(a.pointers[i].name.kind, b.pointers[i].name.kind);
    EXPECT_EQ(a.pointers[i].name.number, b.pointers[i].name.number);
    EXPECT_EQ(a.pointers[i].flags, b.pointers[i].flags);
  }
  EXPECT_EQ(a.linkInstruction, b.linkInstruction);
  EXPECT_EQ(a.linkFirst, b.linkFirst);
  ASSERT_EQ(a.linkTotal, b.linkTotal);
  for (std::uint16_t i = 0; a.links && i < a.linkTotal; ++i) {
    EXPECT_EQ(a.links[i].role, b.links[i].role);
    EXPECT_TRUE(a.links[i].id == b.links[i].id);
  }
  EXPECT_EQ(a.nodeFlags, b.nodeFlags);
  EXPECT_EQ(a.firstSlot.number, b.firstSlot.number);
  EXPECT_EQ(a.secondSlot.number, b.secondSlot.number);
  EXPECT_EQ(a.coordInstruction, b.coordInstruction);
  EXPECT_EQ(a.coordFirst, b.coordFirst);
  ASSERT_EQ(a.coordCount, b.coordCount);
  for (std::uint16_t i = 0; a.coords && i < a.coordCount; ++i) {
    EXPECT_EQ(a.coords[i], b.coords[i]);
    // Depths run parallel to the coordinates under the same index, and are looked at only where
    // the first record has them.
    if (a.depths) {
      EXPECT_EQ(a.depths[i], b.depths[i]);
    }
  }
}

// Loads the cell with its four updates, exports each one into a second folder, loads that folder
// into a second chart and pairs up the held records of the two. Both charts stay open until the
// end because the comparison reads records from both.
TEST_F(S57Loading, TheNoaaUpdatesWrittenBackReadTheSame) {
  iso8211_test::TempFolder original;
  iso8211_test::TempFolder written;
  noaa_test::copyCell(original);
  // Only the base cell is copied, so both loads start from the same data and the updates found
  // beside the copy are those the export wrote.
  fs::copy_file(original.file("US5WA22M.000"), written.file("US5WA22M.000"));
  _chart_* chart = emptyChart(original.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(original.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  for (int n = 1; n <= 4; ++n) {
    // The exporter is given the path of the base cell and the update number, and makes the file
    // name from them: number 3 goes to US5WA22M.003.
    EXPECT_EQ(S57_ExportUpdateFile(chart, written.file("US5WA22M.000").c_str(), n), 0) << n;
    EXPECT_TRUE(fs::exists(written.file("US5WA22M.00" + std::to_string(n))));
  }
  EXPECT_EQ(S57_ExportUpdateFile(chart, written.file("US5WA22M.000").c_str(), 5), 1);  // no such update
  noaa_test::writeCatalogue(written, 4);

  _chart_* again = emptyChart(written.file("US5WA22M.000"));
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(written.file("US5WA22M.000").c_str(), &again, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(again), 4);
  for (std::uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ChUpdateFile* a = ch_FindUpdate(chart, n);
    ChUpdateFile* b = ch_FindUpdate(again, n);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->recordCount, b->recordCount);
    EXPECT_EQ(a->edition, b->edition);
    EXPECT_EQ(a->issueDate, b->issueDate);
    // Written by kind and category, each kind in stored order: compare the
    // k-th record of a name with the k-th of that name read back.
    auto sameName = [](const ChUpdateRecord* r, const ChUpdateRecord* s) {
      // Records of kind 64 are identified by recordNumber, all others by the kind and number of
      // recordName. A record of kind 64 therefore never matches one of another kind.
      return r->kind == 64 ? s->kind == 64 && s->recordNumber == r->recordNumber
                           : s->kind == r->kind && s->recordName.number == r->recordName.number &&
                                 s->recordName.kind == r->recordName.kind;
    };
    for (ChUpdateRecord* r = ch_NextHeldUpdateRecord(a, nullptr); r; r = ch_NextHeldUpdateRecord(a, r)) {
      // Counts the records of the same name held ahead of r. Two records of one name get different
      // counts, so they are never paired with the same record read back. The walk ends at r
      // itself, which lies in the same chain.
      int before = 0;
      for (ChUpdateRecord* p = ch_NextHeldUpdateRecord(a, nullptr); p != r; p = ch_NextHeldUpdateRecord(a, p)) {
        if (sameName(r, p)) ++before;
      }
      const ChUpdateRecord* match = nullptr;
      for (ChUpdateRecord* s = ch_NextHeldUpdateRecord(b, nullptr); s && !match; s = ch_NextHeldUpdateRecord(b, s)) {
        // The decrement runs only when the names agree, so it skips the earlier namesakes. With
        // before at 2, the first two see 2 and 1 and are passed over, the third sees 0 and becomes
        // the match, which also ends the loop.
        if (sameName(r, s) && before-- == 0) match = s;
      }
      ASSERT_TRUE(match) << int{r->kind} << " " << r->recordNumber << " " << r->recordName.number;
      SCOPED_TRACE(r->kind == 64 ? r->recordNumber : r->recordName.number);
      expectSameRecord(*r, *match);
    }
  }
  closeLoaded(again);
  closeLoaded(chart);
}

}  // namespace

namespace {

// The fields of the written update's records, in order: tag lists and the
// DSID's EDTN.
struct WrittenUpdate {
  // One inner list per record, in file order.
  std::vector<std::vector<std::string>> tags;
  std::string edition;
};

// Reads a file at the ISO 8211 level, without the cell loader, so that tests can check the exact
// fields. If fields is given, it receives the tag and raw bytes of each listed field, run together
// over all records. A file that can't be opened gives an empty result, which then fails the
// caller's comparison.
WrittenUpdate readWritten(const std::string& path, std::vector<std::pair<std::string, std::string>>* fields = nullptr) {
  WrittenUpdate out;
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.c_str()));
  if (!file) return out;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file.get(), &record)) {
    std::vector<std::string> tags;
    // Starts at 1 to leave the record's first directory entry out of the lists.
    for (std::size_t i = 1; i < record.entries.size(); ++i) {
      const Iso8211DirEntry& entry = record.entries[i];
      tags.push_back(entry.tag);
      // Built from pointer and length because the binary fields contain zero bytes. The
      // terminators stay in the string.
      const std::string bytes(reinterpret_cast<const char*>(record.fieldBytes(entry)), static_cast<std::size_t>(entry.length));
      if (fields) fields->push_back({entry.tag, bytes});
      // The fixed subfields take 1 + 4 + 1 + 1 = 7 bytes, so the search for the end of DSNM starts
      // there. With a DSNM of 12 characters its terminator is at 19; an edition "41" then fills 20
      // and 21, its terminator is at 22, and the length is 22 - 19 - 1 = 2.
      if (entry.tag == "DSID") {
        // RCNM, RCID, EXPP, INTU, then DSNM and EDTN texts.
        const std::size_t dsnmEnd = bytes.find('\x1f', 7);
        const std::size_t edtnEnd = bytes.find('\x1f', dsnmEnd + 1);
        out.edition = bytes.substr(dsnmEnd + 1, edtnEnd - dsnmEnd - 1);
      }
    }
    out.tags.push_back(tags);
  }
  return out;
}

// Builds updates by hand on a loaded chart and checks the raw fields of the files written, without
// loading them again.
TEST_F(S57Loading, WholeUpdatesAndSingleRecordsWritten) {
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);  // edition 40
  iso8211_test::TempFolder folder;
  // Only a name for the exporter to build on: the base cell itself is not copied into this folder.
  const std::string base = folder.file("US5WA22M.000");

  struct Case {
    const char* what;
    std::uint8_t instruction;
    std::vector<std::vector<std::string>> tags;
    const char* edition;
  };
  // Both instructions concern the whole cell, so the file holds a lone DSID record. The new
  // edition is one above the loaded 40; the cancellation is written as edition 0.
  const Case cases[] = {
      {"a cancellation", 4, {{"DSID"}}, "0"},
      {"a new edition", 5, {{"DSID"}}, "41"},
  };
  std::uint16_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChUpdateFile* update = ch_NewHeldUpdate(chart);
    ASSERT_TRUE(update);
    // Set before a record is added, since ch_AddUpdateRecord is told the number and not the
    // update.
    update->number = number;
    ChUpdateRecord* record = ch_AddUpdateRecord(chart, number);
    ASSERT_TRUE(record);
    record->instruction = c.instruction;
    ASSERT_EQ(S57_ExportUpdateFile(chart, base.c_str(), number), 0);
    const WrittenUpdate written = readWritten(folder.file("US5WA22M.00" + std::to_string(number)));
    EXPECT_EQ(written.tags, c.tags);
    EXPECT_EQ(written.edition, c.edition);
    ++number;
  }

  // A modify of an edge that replaces its end node, and a feature whose attribute is deleted.
  ChUpdateFile* update = ch_NewHeldUpdate(chart);
  update->number = number;
  ChUpdateRecord* edge = ch_AddUpdateRecord(chart, number);
  // Instruction 3 is a modify. The record name 130 is an edge and 120 below a connected node, as
  // S-57 numbers them.
  edge->instruction = 3;
  edge->kind = 2;
  edge->recordName = ChRecordName{130, 77};
  edge->version = 2;
  edge->nodeFlags = 2;  // the second slot, the end node
  edge->secondSlot = ChRecordName{120, 5};
  ChUpdateRecord* feature = ch_AddUpdateRecord(chart, number);
  feature->instruction = 3;
  feature->kind = 64;
  feature->dictionaryId = 33;
  feature->recordNumber = 1;
  feature->primitive = 1;
  feature->group = 2;
  feature->classCode = 75;  // LIGHTS, a geo object
  feature->version = 2;
  // A null value of size 0 holds the deletion of the attribute, which is different from not
  // mentioning it.
  ASSERT_EQ(ch_UpdateRecordSetAttr(feature, 116, nullptr, 0, chart->featureTable), 0);  // OBJNAM deleted
  ASSERT_EQ(S57_ExportUpdateFile(chart, base.c_str(), number), 0);
  std::vector<std::pair<std::string, std::string>> fields;
  const WrittenUpdate written = readWritten(folder.file("US5WA22M.00" + std::to_string(number)), &fields);
  // With records to carry, DSSI joins DSID. The pointer control field VRPC comes ahead of the
  // pointers it governs.
  EXPECT_EQ(written.tags, (std::vector<std::vector<std::string>>{
                              {"DSID", "DSSI"}, {"VRID", "VRPC", "VRPT"}, {"FRID", "FOID", "ATTF"}}));
  // The tag lists checked above make sure that each of these fields is present, so no check below
  // is passed over unnoticed.
  for (const auto& [tag, bytes] : fields) {
    if (tag == "VRPC") {
      // Instruction 3, then the index 2 and the count 1 as 16-bit little-endian numbers, then the
      // field terminator. The index is 2 because the end node is the edge's second pointer. The
      // explicit length keeps the zero bytes in the string.
      EXPECT_EQ(bytes, std::string("\x03\x02\x00\x01\x00\x1e", 6));
    }
    if (tag == "VRPT") {
      // A pointer takes 9 bytes: a name of 1 + 4, then ORNT, USAG, TOPI and MASK with one each.
      // That puts TOPI at offset 7.
      EXPECT_EQ(bytes.size(), 10u);  // one pointer and the terminator
      EXPECT_EQ(bytes[0], '\x78');   // RCNM 120
      EXPECT_EQ(bytes[7], '\x02');   // TOPI: the end node
    }
    if (tag == "ATTF") {
      // 0x74 is attribute 116 in little-endian order, 0x7f is the delete mark in place of a value,
      // and 0x1f and 0x1e end the value and the field.
      EXPECT_EQ(bytes, std::string("\x74\x00\x7f\x1f\x1e", 5));
    }
  }
  closeLoaded(chart);
}

}  // namespace
