// The NOAA updates held after their base cell, written back as update files
// and read again against the base cell: every held record comes back with
// the same values.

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
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

namespace fs = std::filesystem;
using formats_test::S57Loading;

void writeCatalogueOf(const iso8211_test::TempFolder& folder, int last) {
  S57Catalog* catalog = S57Cat_CreateExchangeSet31(folder.file("CATALOG.031").c_str());
  ASSERT_TRUE(catalog);
  const double bounds[4] = {0.82, -2.14, 0.83, -2.13};
  ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.000").c_str(), S57CAT_FILE_CELL, nullptr, bounds), 0);
  for (int n = 1; n <= last; ++n) {
    ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.00" + std::to_string(n)).c_str(), S57CAT_FILE_DATA, nullptr, nullptr), 0);
  }
  ASSERT_EQ(S57Cat_Write(catalog), 0);
  S57Cat_Free(catalog);
}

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
    if (a.attrs[i].size) EXPECT_EQ(std::memcmp(a.attrs[i].data, b.attrs[i].data, a.attrs[i].size), 0) << a.attrs[i].code;
  }
  EXPECT_EQ(a.pointerInstruction, b.pointerInstruction);
  EXPECT_EQ(a.pointerFirst, b.pointerFirst);
  ASSERT_EQ(a.pointerCount, b.pointerCount);
  for (std::uint16_t i = 0; a.pointers && i < a.pointerCount; ++i) {
    EXPECT_EQ(a.pointers[i].name.kind, b.pointers[i].name.kind);
    EXPECT_EQ(a.pointers[i].name.number, b.pointers[i].name.number);
    EXPECT_EQ(a.pointers[i].flags, b.pointers[i].flags);
  }
  EXPECT_EQ(a.linkInstruction, b.linkInstruction);
  EXPECT_EQ(a.linkFirst, b.linkFirst);
  ASSERT_EQ(a.linkCount, b.linkCount);
  for (std::uint16_t i = 0; a.links && i < a.linkCount; ++i) {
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
    if (a.depths) EXPECT_EQ(a.depths[i], b.depths[i]);
  }
}

TEST_F(S57Loading, TheNoaaUpdatesWrittenBackReadTheSame) {
  iso8211_test::TempFolder original;
  iso8211_test::TempFolder written;
  for (int n = 0; n <= 4; ++n) {
    const std::string name = "US5WA22M.00" + std::to_string(n);
    fs::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, original.file(name));
  }
  fs::copy_file(original.file("US5WA22M.000"), written.file("US5WA22M.000"));
  writeCatalogueOf(original, 4);
  _chart_* chart = emptyChart(original.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(original.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(S57_ExportUpdateFile(chart, written.file("US5WA22M.000").c_str(), n), 0) << n;
    EXPECT_TRUE(fs::exists(written.file("US5WA22M.00" + std::to_string(n))));
  }
  EXPECT_EQ(S57_ExportUpdateFile(chart, written.file("US5WA22M.000").c_str(), 5), 1);  // no such update
  writeCatalogueOf(written, 4);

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
      return r->kind == 64 ? s->kind == 64 && s->recordNumber == r->recordNumber
                           : s->kind == r->kind && s->recordName.number == r->recordName.number &&
                                 s->recordName.kind == r->recordName.kind;
    };
    for (ChUpdateRecord* r = ch_NextHeldUpdateRecord(a, nullptr); r; r = ch_NextHeldUpdateRecord(a, r)) {
      int before = 0;
      for (ChUpdateRecord* p = ch_NextHeldUpdateRecord(a, nullptr); p != r; p = ch_NextHeldUpdateRecord(a, p)) {
        if (sameName(r, p)) ++before;
      }
      const ChUpdateRecord* match = nullptr;
      for (ChUpdateRecord* s = ch_NextHeldUpdateRecord(b, nullptr); s && !match; s = ch_NextHeldUpdateRecord(b, s)) {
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
