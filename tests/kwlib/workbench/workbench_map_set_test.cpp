// The workbench's map set: editions of one map, enabled and released
// entries, members as streams, and the cell cursor reaching cells by slot.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/workbench/cell/cell_cursor.h"
#include "kwlib/workbench/map/map_set.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace wb = kwlib::workbench;

// Runs a map set against small packages written to a temporary folder. A test writes its
// catalogues with writeMap, adds the files and uses the returned entry index to reach the entry's
// map, values, member streams and cells. The set has to be initialised before the first add and
// destroyed after its last use; TearDown does the latter before the fixture's own members go, so
// the folder object outlives the set's contents. Slot 40 holds the name given by "#coverage:" and
// slot 56 the one given by "#roads:".
class WorkbenchMapSet : public ::testing::Test {
 protected:
  void SetUp() override { wb::MapSet_Init(&set); }
  void TearDown() override { wb::MapSet_Destroy(&set); }

  // Splits keys at each semicolon into catalogue lines, so a value cannot hold a semicolon itself:
  // "#uniqueid:7;#version:2" gives two lines. Returns the full path of the package.
  std::string writeMap(const std::string& name, const std::string& keys) {
    kwtest::CatalogText text;
    for (std::size_t at = 0; at < keys.size();) {
      const std::size_t end = keys.find(';', at);
      text.line(keys.substr(at, end - at));
      // Without the npos case, end + 1 would wrap to 0 and the loop would start over for ever.
      at = end == std::string::npos ? keys.size() : end + 1;
    }
    text.extent(56, 37, 55, 38, 0, 0, 0).cell("0100a1.qnm", 56, 37, 55, 38);
    kwtest::KitCell cell;
    cell.nodes = {{1, 2}};
    cell.features = {{1, 0, {}}};
    cell.references = {{1, 1u << 8 | 1}};
    const std::string file = (folder.path() / name).string();
    EXPECT_TRUE(kwtest::makeZip(file, {{"Catalog", text.text()}, {"0100a1.qnm", cell.bytes()}, {"roads.sdt", "streets"}}));
    return file;
  }

  kwtest::TempFolder folder;
  wb::MapSet set;
};

TEST_F(WorkbenchMapSet, EditionsOfOneMap) {
  EXPECT_EQ(set.extent.west, 2147483647);  // the empty combined extent
  EXPECT_EQ(set.extent.north, static_cast<std::int32_t>(0x80000000u));
  const std::string v2 = writeMap("v2.qnm", "#uniqueid:7;#version:2");
  const std::string v1 = writeMap("v1.qnm", "#uniqueid:7;#version:1");
  const std::string v3 = writeMap("v3.qnm", "#uniqueid:7;#version:3");
  const std::int32_t second = wb::MapSet_AddMap(&set, v2.c_str());
  ASSERT_EQ(second, 0);
  // 37 degrees is 441427194 units after truncation, at 2^30 units for 90 degrees.
  EXPECT_EQ(set.extent.west, static_cast<std::int32_t>(37.0 * 1073741824.0 / 90.0));  // the extent merged
  EXPECT_EQ(wb::MapSet_AddMap(&set, v1.c_str()), -1);  // an older edition
  EXPECT_EQ(wb::MapSet_AddMap(&set, v2.c_str()), -1);  // the same file again
  const std::int32_t third = wb::MapSet_AddMap(&set, v3.c_str());
  EXPECT_EQ(third, 1);
  // The replaced entry keeps its place in the array, which is why the newer edition came in at
  // index 1 and not at 0.
  EXPECT_EQ(set.entries[0].uniqueId, -1);  // replaced by the newer edition

  const std::string plainA = writeMap("a.qnm", "#title:a;#version:1");
  const std::string plainB = writeMap("b.qnm", "#title:b;#version:1");
  ASSERT_GE(wb::MapSet_AddMap(&set, plainA.c_str()), 0);
  EXPECT_EQ(wb::MapSet_AddMap(&set, plainB.c_str()), -1);  // no unique ids: one map, same edition
  EXPECT_EQ(wb::MapSet_AddMap(&set, (folder.path() / "none.qnm").string().c_str()), -1);
}

TEST_F(WorkbenchMapSet, EntriesValuesAndMembers) {
  const std::string path = writeMap("m.qnm", "#uniqueid:5;#issueDate:\xC4\xE5\xEA;#roads:roads.sdt");
  const std::int32_t index = wb::MapSet_AddMap(&set, path.c_str());
  ASSERT_EQ(index, 0);
  EXPECT_EQ(std::u16string(wb::MapSet_GetIssueDate(&set, index)), u"Дек");  // as 1251 without "#codepage:"
  EXPECT_EQ(std::string(wb::MapSet_GetFileName(&set, index)), path);
  EXPECT_EQ(std::string(wb::MapSet_GetFolder(&set, index)), folder.text() + "/");

  KwStream* stream = wb::MapSet_OpenMember(&set, index, 56, false, false, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->m_mapIndex, 0);
  EXPECT_EQ(stream->m_mapIdentity, 5);
  // Zeroed and one byte longer than the seven read, so the text stays terminated for the
  // comparison.
  char text[8] = {};
  EXPECT_EQ(stream->Read(text, 7), 7);
  EXPECT_EQ(std::string(text), "streets");
  KwStreamPtr_Delete(&stream);

  // A release without force keeps the map open (use count 99) but empties its cell cache.
  wb::KwDataCell* cell = nullptr;
  // Puts a cell into the cache first, so that the count of 0 after the release shows the cache was
  // emptied. The cell pointer is not used after that.
  ASSERT_EQ(wb::MapSet_GetMap(&set, index)->CellCache().GetCell("0100a1.qnm", &cell), 0);
  wb::MapSet_Release(&set, index, false);
  ASSERT_NE(wb::MapSet_GetMap(&set, index), nullptr);
  EXPECT_EQ(set.entries[0].useCount, 99);
  EXPECT_EQ(wb::MapSet_GetMap(&set, index)->CellCache().Count(), 0u);
  // A disabled entry yields no map, but its values still answer.
  set.entries[0].flags &= ~wb::kSetEnabled;
  EXPECT_EQ(wb::MapSet_GetMap(&set, index), nullptr);
  wb::QnmValue value;
  EXPECT_EQ(wb::MapSet_GetValue(&set, index, wb::kSlotUniqueId, &value), 1);
  set.entries[0].flags |= wb::kSetEnabled;
  // Forced, the release drops the map although the entry is enabled again, and its values go with
  // it. The acquire below then succeeds on the same index.
  wb::MapSet_Release(&set, index, true);
  EXPECT_EQ(set.entries[0].map, nullptr);
  EXPECT_EQ(wb::MapSet_GetValue(&set, index, wb::kSlotUniqueId, &value), 0);
  // Starts at a value the call is not expected to give, so the 0 checked below must have been
  // written by it.
  int changed = -1;
  EXPECT_EQ(wb::MapSet_Acquire(&set, index, &changed), 1);
  EXPECT_EQ(changed, 0);
}

TEST_F(WorkbenchMapSet, CursorLoadsCellsBySlot) {
  const std::string path = writeMap("c.qnm", "#uniqueid:9;#coverage:0100a1.qnm");
  const std::int32_t index = wb::MapSet_AddMap(&set, path.c_str());
  ASSERT_EQ(index, 0);
  wb::CellCursor cursor;
  wb::CellCursor_Init(&cursor);
  ASSERT_EQ(wb::CellCursor_LoadSlotCell(&cursor, &set, index, 40), 1);
  EXPECT_EQ(cursor.mapIndex, 0);
  EXPECT_EQ(cursor.slot, 40);
  // Slot 3 is the title, which this catalogue does not give.
  EXPECT_EQ(wb::CellCursor_LoadSlotCell(&cursor, &set, index, 3), 0);  // an absent slot
  wb::CellCursor_Free(&cursor);
}

}  // namespace
