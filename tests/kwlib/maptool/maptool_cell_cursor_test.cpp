// The map tool's cell cursor over a kit map through the catalogue of maps,
// and the union of longitude rectangles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwlib/geometry/geometry.h"
#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "tests/kwlib/kit/bcm_kit.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;

// One edge of three vertices and one feature with the attribute value 5. The tests below rely on
// object 2 being the one with an element, and on object 1 having none.
kwtest::KitCell cursorCell() {
  kwtest::KitCell kit;
  kwtest::KitEdge a;
  a.vertices = {{10, 20}, {30, 40}, {50, 45}};
  kit.edges = {a};
  kit.features = {{1652, 0, {{1, 1, 5}}}};
  kit.references = {{1, 0}, {1, 1u << 8 | 2}};
  return kit;
}

TEST(MapToolCellCursor, WalksACellOfACatalogueMap) {
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.key("#uniqueid:", "3").extent(1, 1, 0, 2, 0, 0, 0);
  // The three cells hold the same bytes and differ only in the last number of their catalogue
  // lines, so differences between the cases below come from that number and not from the cell
  // data.
  text.cell("full.qnm", 1, 1, 0, 2, {0, 0, 0, 0}).cell("part.qnm", 1, 1, 0, 2, {0, 0, 0, 0x1000});
  text.cell("late.qnm", 1, 1, 0, 2, {0, 0, 0, 0x4000});
  const std::string path = (folder.path() / "m.qnm").string();
  const std::string cell = cursorCell().bytes();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()}, {"full.qnm", cell}, {"part.qnm", cell}, {"late.qnm", cell}}));
  mt::KwMapCatalog catalogue;
  const std::int32_t index = catalogue.AddMap(path.c_str());
  ASSERT_EQ(index, 0);
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  // With 0 the cell is complete and gives its object. With 0x1000 it is incomplete and gives none,
  // and with 0x4000 it is incomplete but still gives object 2.
  const struct {
    std::int32_t cell;
    std::uint32_t complete;
    std::vector<std::int32_t> objects;
  } cases[] = {{0, 1, {2}}, {1, 0, {}}, {2, 0, {2}}};
  for (const auto& c : cases) {
    // One cursor is loaded again for each cell without being freed in between, so a load has to
    // replace what the previous one left.
    ASSERT_TRUE(mt::CellCursor_LoadMap(&catalogue, index, &cursor, c.cell)) << c.cell;
    EXPECT_EQ(cursor.complete, c.complete) << c.cell;
    std::vector<std::int32_t> objects;
    mt::CellObjectIter iter;
    // A default iterator stands before the first object. Next fills a second iterator, which the
    // loop step copies back as the new position, so the body has to read next and not iter.
    for (mt::CellObjectIter next; mt::CellObjectIter_Next(&iter, &cursor, &next); iter = next) objects.push_back(next.object);
    EXPECT_EQ(objects, c.objects) << c.cell;
  }
  mt::CellObjectIter iter;
  // The cursor still holds the last cell of the loop, late.qnm, so object 2 can be opened directly
  // without another load.
  ASSERT_TRUE(mt::CellObjectIter_Open(&cursor, &iter, 2));
  std::uint16_t classCode = 0;
  std::uint32_t count = 0;
  const kwlib::cell::AttributeItem* first = nullptr;
  ASSERT_TRUE(mt::CellObjectIter_GetAttributes(&iter, &classCode, &count, &first));
  EXPECT_EQ(first->integer, 5);
  kwlib::cell::CellBox box;
  // The part is selected before it is read, and the box filled here is passed on to ReadPart.
  ASSERT_TRUE(mt::CellObjectIter_SelectPart(&iter, 0, &box));
  std::uint32_t counter = 0, line = 0, reported = 0, type = 0, points = 0, flags = 0;
  const kwlib::cell::CellPoint* data = nullptr;
  ASSERT_TRUE(mt::CellObjectIter_ReadPart(&iter, &counter, &line, &reported, &type, &box, &points, &data, &flags));
  // The three vertices of the kit's only edge.
  EXPECT_EQ(points, 3u);
  EXPECT_FALSE(mt::CellObjectIter_Open(&cursor, &iter, 1));  // object 1 has no element
  // The catalogue holds a single map, at index 0, so index 5 names none.
  EXPECT_FALSE(mt::CellCursor_LoadMap(&catalogue, 5, &cursor, 0));

  mt::QnmMap unopened;  // no format value
  EXPECT_FALSE(mt::CellCursor_OpenCell(&cursor, 0, &unopened, 0));
  mt::CellCursor_Free(&cursor);
}

// A map whose catalogue says "#verFormat:" 1 has coded cells; a whole coded
// cell is complete, so loading it clears its record's incompleteness.
TEST(MapToolCellCursor, CodedMapsGiveCodedCells) {
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.key("#uniqueid:", "4").key("#verFormat:", "1").extent(1, 1, 0, 2, 0, 0, 0);
  // The same 0x1000 leaves part.qnm incomplete and without objects in the test above, where the
  // cell is not coded.
  text.cell("N52E013.bcm", 1, 1, 0, 2, {0, 0, 0, 0x1000});
  kwtest::KitBcmCell kit(true);
  // Both objects share this one attribute set. Despite the variable's name it is not empty: it
  // holds the value 5.
  const std::uint32_t none = kit.addAttributes(1652, {{1, 1, 5, 0, u""}});
  kit.addPointObject(kit.addPoint({1, 2}), none);
  // The end points are entries of the point table, and only the vertex between them, (4, 9), is
  // stored with the line.
  const std::uint32_t line = kit.addLine(kit.addPoint({3, 4}), kit.addPoint({5, 6}), {{4, 9}});
  kit.addPartObject(2, {{line, 1}}, kwtest::KitBox::kNone, none);
  const std::string path = (folder.path() / "coded.qnm").string();
  // The key is made from the cell's name without its extension, the same name the member has in
  // the archive.
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()},
                                     {"N52E013.bcm", kit.wholeImage(kwtest::kitBcmKey("N52E013").data())}}));
  mt::KwMapCatalog catalogue;
  const std::int32_t index = catalogue.AddMap(path.c_str());
  ASSERT_EQ(index, 0);
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  ASSERT_TRUE(mt::CellCursor_LoadMap(&catalogue, index, &cursor, 0));
  // The cursor holds its cell through a base pointer, so the cast is what tells that the coded
  // reader was chosen.
  EXPECT_NE(dynamic_cast<mt::CDataCellBcm*>(cursor.cell.get()), nullptr);
  EXPECT_EQ(cursor.complete, 1u);
  std::vector<std::int32_t> objects;
  mt::CellObjectIter iter;
  for (mt::CellObjectIter next; mt::CellObjectIter_Next(&iter, &cursor, &next); iter = next) objects.push_back(next.object);
  // Numbers follow the order in which the kit added the objects: the point object is 0, the one
  // built from the line is 1.
  EXPECT_EQ(objects, (std::vector<std::int32_t>{0, 1}));
  ASSERT_TRUE(mt::CellObjectIter_Open(&cursor, &iter, 1));
  std::uint32_t counter = 0, lineNumber = 0, reported = 0, type = 0, points = 0, flags = 0;
  const kwlib::cell::CellPoint* data = nullptr;
  kwlib::cell::CellBox box;
  ASSERT_TRUE(mt::CellObjectIter_SelectPart(&iter, 0, &box));
  ASSERT_TRUE(mt::CellObjectIter_ReadPart(&iter, &counter, &lineNumber, &reported, &type, &box, &points, &data, &flags));
  // The part has to lead back to the number addLine returned, not to its place within the object.
  EXPECT_EQ(lineNumber, line);
  // Two end points from the point table and one stored vertex make three.
  EXPECT_EQ(points, 3u);
  // Index 1 is the vertex between the ends. Its stored y of 9 comes out in map units, so the
  // expected value goes through the kit's own conversion.
  EXPECT_EQ(data[1].y, kit.mapY(9));
  mt::CellCursor_Free(&cursor);
}

TEST(MapToolCellCursor, TheInfRouterCellIsTheMemberWithoutItsPrefix) {
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  // The catalogue lists the cell with the prefix "@*&", while the archive below has it as plain
  // "router.qnm". A lookup by the full listed name would find nothing.
  text.key("#uniqueid:", "3").extent(1, 1, 0, 2, 0, 0, 0).cell("@*&router.qnm", 1, 1, 0, 2, {0, 0, 0, 0});
  const std::string path = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()}, {"router.qnm", cursorCell().bytes()}}));
  mt::KwMapCatalog catalogue;
  const std::int32_t index = catalogue.AddMap(path.c_str());
  ASSERT_EQ(index, 0);
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  // The cell number is not written out here but read from the opened map's field, the way the
  // catalogue itself points to this cell.
  EXPECT_TRUE(mt::CellCursor_LoadMap(&catalogue, index, &cursor, catalogue.OpenMap(index)->Field(mt::kFieldInfRouterMember)));
  mt::CellCursor_Free(&cursor);
}

TEST(LonRect, UnionOnTheCircle) {
  // 2^32 / 360, rounded down. The whole int32 range is one turn, so adding past 180 degrees wraps
  // round to -180.
  const std::int32_t d = 11930464;  // one degree
  // A rectangle whose minX is greater than its maxX runs east across 180 degrees: {170, -170} is
  // 20 degrees wide, not 340. Joined with {160, 175} it gives {160, -170}. In the last case the
  // two ranges together close the circle, so the result is the full int32 range. Disjoint ranges
  // also take in the gap between them.
  const struct {
    const char* name;
    IntRect a, b, expected;
  } cases[] = {
      {"empty b takes a", {1, 1, 5, 5}, {0, 0, 0, 0}, {1, 1, 5, 5}},
      {"disjoint ranges", {10 * d, 0, 20 * d, 5}, {30 * d, 1, 40 * d, 6}, {10 * d, 0, 40 * d, 6}},
      {"a inside b", {12 * d, 0, 15 * d, 5}, {10 * d, 0, 20 * d, 5}, {10 * d, 0, 20 * d, 5}},
      {"b inside a", {10 * d, 0, 20 * d, 5}, {12 * d, 0, 15 * d, 5}, {10 * d, 0, 20 * d, 5}},
      {"a overlaps b's east end", {15 * d, 0, 25 * d, 5}, {10 * d, 0, 20 * d, 5}, {10 * d, 0, 25 * d, 5}},
      {"a overlaps b's west end", {5 * d, 0, 15 * d, 5}, {10 * d, 0, 20 * d, 5}, {5 * d, 0, 20 * d, 5}},
      {"across 180 degrees", {170 * d, 0, -170 * d, 5}, {160 * d, 0, 175 * d, 5}, {160 * d, 0, -170 * d, 5}},
      {"each holds both ends of the other", {100 * d, 0, -100 * d, 5}, {-120 * d, 0, 120 * d, 5},
       {INT32_MIN, 0, INT32_MAX, 5}},
  };
  for (const auto& c : cases) {
    // The union is written into its second argument, so each case works on a copy and the table
    // stays constant.
    IntRect b = c.b;
    LonRect_Union(&c.a, &b);
    EXPECT_EQ(b.minX, c.expected.minX) << c.name;
    EXPECT_EQ(b.maxX, c.expected.maxX) << c.name;
    EXPECT_EQ(b.minY, c.expected.minY) << c.name;
    EXPECT_EQ(b.maxY, c.expected.maxY) << c.name;
  }
}

}  // namespace
