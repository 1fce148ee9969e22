// The workbench's cell cursor over a kit map: the map's cell cache, frames
// set once per parameter block, the object walk and the part runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/workbench/cell/cell_cursor.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace wb = kwlib::workbench;

// Objects 1 (edge) and 3 (line of two edges) exist; object 2 has no element.
kwtest::KitCell walkCell(std::int32_t offset = 0) {
  kwtest::KitCell kit;
  kwtest::KitEdge a, b;
  // The offset moves one vertex and leaves the rest alone, which gives the fixture two cells with
  // different content but equal parameter blocks.
  a.vertices = {{10 + offset, 20}, {30, 40}};
  b.vertices = {{30, 40}, {50, 60}, {70, 65}};
  kit.edges = {a, b};
  // The low byte 2 marks an edge and the bits above it hold the edge's number, counted from 1:
  // this line joins edges 1 and 2.
  kit.lines = {{{1u << 8 | 2, 2u << 8 | 2}, false}};
  kit.features = {{1652, 0, {{1, 1, 5}}}};
  kit.references = {{1, 1u << 8 | 2}, {1, 0}, {1, 1u << 8 | 4}};
  return kit;
}

// Gives each test a fresh archive with two filled cells and an empty one, an open map and a ready
// cursor. The empty cell is in the archive but not in the catalogue text, and is still loaded by
// name.
class WorkbenchCellCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    kwtest::CatalogText text;
    text.key("#title:", "Kit").extent(1, 1, 0, 2, 0, 0, 0).cell("0100a1.qnm", 1, 1, 0, 2).cell("0100a2.qnm", 1, 1, 0, 2);
    path = (folder.path() / "kit.qnm").string();
    kwtest::KitCell empty;
    ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()},
                                       {"0100a1.qnm", walkCell().bytes()},
                                       {"0100a2.qnm", walkCell(1).bytes()},
                                       {"empty.qnm", empty.bytes()}}));
    ASSERT_EQ(map.Open(path.c_str(), nullptr, nullptr), 1);
    wb::CellCursor_Init(&cursor);
  }
  void TearDown() override { wb::CellCursor_Free(&cursor); }

  // Members are destroyed in reverse order, so the folder outlives the map opened from a file in
  // it.
  kwtest::TempFolder folder;
  std::string path;
  wb::QnmMap map;
  wb::CellCursor cursor;
};

TEST_F(WorkbenchCellCursor, CellCacheAndFrames) {
  wb::KwDataCell* first = nullptr;
  wb::KwDataCell* again = nullptr;
  // The cache reports success as 0 and failure as -1, unlike the cursor calls below, which return
  // 1 and 0.
  EXPECT_EQ(map.CellCache().GetCell("0100a1.qnm", &first), 0);
  EXPECT_EQ(map.CellCache().GetCell("0100A1.QNM", &again), 0);  // one entry in any letter case
  EXPECT_EQ(first, again);
  EXPECT_EQ(map.CellCache().GetCell("missing.qnm", &again), -1);
  EXPECT_EQ(map.CellCache().Count(), 1u);  // a failed cell leaves no entry

  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "0100a1.qnm"), 1);
  EXPECT_EQ(cursor.view.frameScale, 50000);
  cursor.view.frameScale = 0;  // marks whether the frame is set again
  // Loading the cell that is already current must leave the frame alone, so the mark stays 0.
  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "0100a1.qnm"), 1);
  EXPECT_EQ(cursor.view.frameScale, 0);
  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "0100a2.qnm"), 1);  // another cell, an equal block
  EXPECT_EQ(cursor.view.frameScale, 0);
  std::uint8_t block[kwlib::cell::kCellParamsSize];
  EXPECT_EQ(wb::CellCursor_GetParameters(&cursor, block), 1);

  // A failed load leaves the cursor without a cell, not with the previous one, so the calls that
  // need a cell return 0 as well.
  EXPECT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "nothing.qnm"), 0);
  EXPECT_EQ(wb::CellCursor_GetParameters(&cursor, block), 0);
  wb::CellObjectIter iter;
  EXPECT_EQ(wb::CellObjectIter_Open(&cursor, 1, &iter), 0);
}

TEST_F(WorkbenchCellCursor, WalksEveryObjectPartAndRun) {
  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "0100a1.qnm"), 1);
  std::vector<std::uint32_t> objects, runPoints;
  wb::CellObjectIter iter;
  // The walk starts from -1, one step before the first possible object, and each call stores the
  // object it reached for the next call.
  for (std::int32_t object = -1; wb::CellCursor_NextObject(&cursor, &object, &iter);) {
    objects.push_back(iter.object);
    std::int32_t kind = 0;
    std::uint32_t parts = 0;
    ASSERT_EQ(wb::CellObjectIter_GetInfo(&iter, &kind, &parts, nullptr, nullptr), 1);
    std::uint16_t classCode = 0;
    std::uint32_t count = 0;
    const wb::AttributeItem* first = nullptr;
    ASSERT_EQ(wb::CellObjectIter_GetAttributes(&iter, &classCode, &count, &first), 1);
    EXPECT_EQ(first->integer, 5);
    for (std::uint32_t part = 0; part < parts; ++part) {
      // SelectPart prepares the counter for the selected part and NextPart advances it, so it must
      // not be shared between parts.
      std::uint32_t counter = 0;
      ASSERT_EQ(wb::CellObjectIter_SelectPart(&iter, part, nullptr, &counter), 1);
      std::uint32_t edge = 0, flags = 0, points = 0;
      const kwlib::cell::CellPoint* data = nullptr;
      const std::int16_t* heights = nullptr;
      while (wb::CellObjectIter_NextPart(&iter, &counter, &edge, &flags, nullptr, &points, &data, &heights))
        runPoints.push_back(points);
    }
  }
  EXPECT_EQ(objects, (std::vector<std::uint32_t>{1, 3}));  // object 2 has no element
  // Object 1 gives its edge of 2 points; object 3 gives the same edge again and then the one of 3
  // points.
  EXPECT_EQ(runPoints, (std::vector<std::uint32_t>{2, 2, 3}));

  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "empty.qnm"), 1);
  std::int32_t object = -1;
  EXPECT_EQ(wb::CellCursor_NextObject(&cursor, &object, &iter), 0);
}

TEST_F(WorkbenchCellCursor, InfoOfAHiddenObjectStoresItsKind) {
  kwtest::KitCell kit = walkCell();
  kit.features.push_back({1663, 0, {}});
  // The fourth reference becomes object 4 and points to the new second feature and to edge 2.
  kit.references.push_back({2, 2u << 8 | 2});
  const std::string other = (folder.path() / "hidden.qnm").string();
  kwtest::CatalogText text;
  text.key("#title:", "H").extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  ASSERT_TRUE(kwtest::makeZip(other, {{"Catalog", text.text()}, {"c.qnm", kit.bytes()}}));
  wb::QnmMap hidden;
  ASSERT_EQ(hidden.Open(other.c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &hidden, "c.qnm"), 1);
  wb::CellObjectIter iter;
  // Opening the object still succeeds; it is the info call below that returns 0.
  ASSERT_EQ(wb::CellObjectIter_Open(&cursor, 4, &iter), 1);
  // Starts at -1 so that the 0 stored by the refused call can be told from no store at all.
  std::int32_t kind = -1;
  EXPECT_EQ(wb::CellObjectIter_GetInfo(&iter, &kind, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(kind, 0);
}

}  // namespace
