// The workbench's coded cell over kit images: version and table checks,
// objects, runs, edges, heights, attributes and value lists, the text work
// room, over-long edges, the spatial scan over both grids and the overview
// list, the cell cache of coded maps, and the triangulation work area.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kwlib/workbench/cell/cell_cursor.h"
#include "kwlib/workbench/cell/coded_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/bcm_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace wb = kwlib::workbench;
namespace exact = kwlib::exact;
using kwlib::cell::AttributeItem;
using kwlib::cell::CellBox;
using kwlib::cell::CellPoint;
using kwtest::KitBcmCell;
using kwtest::KitBox;

// codedImage builds its key from the same stem, N52E013, so the two must change together.
constexpr const char* kCodedName = "N52E013.bcm";

// Carries the kit along with the numbers it gave out: plain to odd are edges, point to area are
// objects. The tests use these names and need not count the order of the add calls.
struct CodedSample {
  KitBcmCell kit{false};
  std::uint32_t plain = 0, coded = 0, boxed = 0, heights = 0, odd = 0;
  std::uint32_t point = 0, line = 0, area = 0;
};

// One cell with an example of each case the readers must handle: edges with and without coded
// points, with a box, with heights and with a long point count, and a point, a line and an area
// object that share one attribute set.
CodedSample codedSample() {
  CodedSample s;
  KitBcmCell& kit = s.kit;
  const std::uint32_t a = kit.addPoint({10, 20}), b = kit.addPoint({300, 40}), c = kit.addPoint({120, 900});
  s.plain = kit.addLine(a, b);
  s.coded = kit.addLine(b, c, {{362, 40}, {425, 103}});
  s.boxed = kit.addLine(c, a, {{100, 800}}, KitBox::kShort);
  // Three heights serve three points: the two ends and the one between them.
  s.heights = kit.addLine(a, c, {{7, 8}}, KitBox::kNone, {10, 20, 30});
  std::vector<kwtest::KitBcmPoint> many;
  for (int i = 0; i < 131; ++i) many.push_back({20 + i, 30});
  s.odd = kit.addLine(a, b, many);  // count code 263: the odd byte 7, then 1
  // The items cover negative and large integers, a fraction and two forms of text, and are checked
  // in this order after reading.
  const std::uint32_t every = kit.addAttributes(1652, {{1, 1, -5, 0, u""},
                                                       {3, 3, 0, 2.5, u""},
                                                       {4, 4, 0, 0, u"Nord"},
                                                       {6, 6, 0, 0, u"ab"},
                                                       {11, 11, 65535, 0, u""},
                                                       {14, 14, -3, 0, u""}});
  s.point = kit.addPointObject(a, every, 0x80);
  // Each pair is an edge and its flags; both come back from NextRun in this order.
  s.line = kit.addPartObject(2, {{s.plain, 1}, {s.coded, 8}}, KitBox::kNone, every);
  // The last argument is the value list: six numbers that read back as two entries of three.
  s.area = kit.addPartObject(4, {{s.boxed, 1}, {s.heights, 0}}, KitBox::kLong, every, {0, 1, 2, 2, 3, 0});
  kit.params.flags = 0x02;  // objects carry value lists
  // Must be at least 133, the point count of the longest edge with its two ends; otherwise reading
  // that edge's points throws.
  kit.params.largestVertexCount = 200;
  kit.params.gridRows = 40;
  kit.params.extent[1] = kit.mapY(0);
  kit.params.extent[3] = kit.mapY(1000);
  // The 40 rows here must agree with gridRows above, since a differing count makes the scan ignore
  // the rows.
  kit.grid.assign(40 * 164, 0);
  for (int r = 1; r < 40; ++r) std::memset(kit.grid.data() + r * 164, 0xFF, 4);
  return s;
}

// Several tests pass a temporary image that is gone after the statement and then go on reading the
// cell, so the cell must not need these bytes once opened.
bool openCoded(wb::CDataCellBcm& cell, const std::string& image, const char* name = kCodedName) {
  return cell.OpenBytes({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, name) == 1;
}

std::string codedImage(const KitBcmCell& kit) { return kit.wholeImage(kwtest::kitBcmKey("N52E013").data()); }

TEST(WorkbenchCodedCell, OpensVersionThreeImagesWhoseTablesFit) {
  const CodedSample s = codedSample();
  std::string image = codedImage(s.kit);
  wb::CDataCellBcm cell;
  ASSERT_TRUE(openCoded(cell, image));
  EXPECT_EQ(cell.GetParameters().objectCount, 3);
  const void* extra = nullptr;
  ASSERT_EQ(cell.GetExtraParameters(&extra), 1);
  // The extra parameters are the image's first block, byte for byte.
  EXPECT_EQ(std::memcmp(extra, image.data(), wb::kCodedExtraBlockSize), 0);
  EXPECT_EQ(cell.NextScanObject(), -1);  // no scan begun
  // Byte 4 holds the version: 4 is refused, 3 is accepted. Using the same cell object also shows
  // that a refused image does not keep it from opening a good one.
  image[4] = 4;
  EXPECT_FALSE(openCoded(cell, image));
  image[4] = 3;
  EXPECT_TRUE(openCoded(cell, image));
  image[0] = 'X';
  EXPECT_FALSE(openCoded(cell, image));
  image[0] = 'S';
  // Every table must lie inside the member.
  std::size_t lastEnd = wb::kCodedExtraBlockSize;
  // Each pair is the header position of a table's offset, with its entry count four bytes later,
  // and the size of one entry in bytes.
  const std::pair<std::size_t, std::size_t> pairs[] = {{144, 9}, {152, 164}, {160, 3}, {168, 6}, {176, 6}, {184, 1},
                                                       {192, 1}, {200, 2},   {208, 2}, {224, 1}, {232, 3}, {244, 3}};
  // A table ends at its offset plus count times entry size; 40 entries of 164 bytes, for example,
  // reach 6560 bytes past the offset. The largest end is the shortest length that may open.
  for (const auto& [at, size] : pairs)
    lastEnd = std::max<std::size_t>(lastEnd, platform::bytes::loadU32le(image.data() + at) +
                                                 std::size_t(platform::bytes::loadU32le(image.data() + at + 4)) * size);
  // Tries each possible cut of the image. Bytes after the last table may be missing, but one byte
  // less than lastEnd must be refused.
  for (std::size_t n = 0; n <= image.size(); ++n) EXPECT_EQ(openCoded(cell, image.substr(0, n)), n >= lastEnd) << n;
  // Without a name the same complete image is refused.
  EXPECT_FALSE(openCoded(cell, image, nullptr));
}

TEST(WorkbenchCodedCell, ObjectsRunsEdgesAndValueLists) {
  const CodedSample s = codedSample();
  const KitBcmCell& kit = s.kit;
  wb::CDataCellBcm cell;
  // Reads through the base class, as users of the cell cache do, so the coded cell's overrides are
  // what is tested.
  wb::KwDataCell& reader = cell;
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  // The kinds reported are 1, 2 and 3, although the area was added to the kit as 4. The flag is 1
  // for the point, which was added with 0x80.
  const struct {
    std::uint32_t object;
    int kind;
    std::uint32_t flag;
  } kinds[] = {{s.point, 1, 1}, {s.line, 2, 0}, {s.area, 3, 0}};
  for (const auto& k : kinds) {
    // The flag starts at 9, a value outside the expected ones, so a 0 counts only if it was really
    // stored.
    std::uint32_t parts = 0, flag = 9;
    CellPoint centre;
    EXPECT_EQ(reader.GetObjectInfo(k.object, &parts, &centre, nullptr, &flag), k.kind) << k.object;
    EXPECT_EQ(parts, 1u);
    EXPECT_EQ(flag, k.flag);
    EXPECT_TRUE(reader.IsObject(k.object));
  }
  // The sample has objects 0 to 2, so 3 is the first number out of range.
  EXPECT_FALSE(reader.IsObject(3));

  // Runs: the component's edge and flags, then the edge's points.
  CellBox box;
  ASSERT_EQ(reader.SelectPart(s.line, 0, &box), 1);
  // A counter of 0 starts at the first component and NextRun moves it on; the third call finds the
  // two components used up and returns 0.
  std::uint32_t counter = 0, edge = 0, flags = 0, count = 0;
  const CellPoint* points = nullptr;
  ASSERT_EQ(reader.NextRun(s.line, 0, &counter, &edge, &flags, nullptr, &count, &points), 1);
  EXPECT_EQ(edge, s.plain);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(count, 2u);  // an edge without coded points
  EXPECT_EQ(points[1].x, kit.mapX(300));
  ASSERT_EQ(reader.NextRun(s.line, 0, &counter, &edge, &flags, nullptr, &count, &points), 1);
  EXPECT_EQ(flags, 8u);
  // Two coded points between two ends make 4, so index 2 is the second coded point, at y 103.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(points[2].y, kit.mapY(103));
  EXPECT_EQ(reader.NextRun(s.line, 0, &counter, &edge, &flags, nullptr, &count, &points), 0);

  ASSERT_EQ(reader.GetEdge(s.odd, nullptr, &count, &points, nullptr), 1);
  // 131 coded points and the two ends. Index 0 is the start, so index 131 is the last coded point,
  // with x = 20 + 130 = 150.
  EXPECT_EQ(count, 133u);
  EXPECT_EQ(points[131].x, kit.mapX(150));
  flags = 0;
  ASSERT_EQ(reader.GetEdge(s.heights, nullptr, &count, nullptr, &flags), 1);
  EXPECT_EQ(flags, wb::kCodedEdgeHeights);
  const std::int16_t* heights = reader.GetEdgeHeights(s.heights);
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(std::vector<std::int16_t>(heights, heights + 3), (std::vector<std::int16_t>{10, 20, 30}));
  // An edge stored without heights gives null, so a caller must test the pointer before reading.
  EXPECT_EQ(reader.GetEdgeHeights(s.plain), nullptr);
  // Edges count from 0, which makes lineCount the first invalid number.
  EXPECT_EQ(reader.GetEdge(kit.lineCount(), nullptr, &count, nullptr, nullptr), 0);

  std::vector<AttributeItem> items;
  std::uint16_t classCode = 0;
  ASSERT_EQ(reader.GetAttributes(s.area, &classCode, &count, &items), 1);
  EXPECT_EQ(classCode, 1652);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].integer, -5);
  EXPECT_EQ(items[1].number, 2.5);
  EXPECT_EQ(std::u16string(items[2].text), u"Nord");
  // This form of text starts with its length, 2 for ab, and not with its first character.
  EXPECT_EQ(items[3].text[0], 2);
  EXPECT_EQ(items[4].integer, 65535);
  EXPECT_EQ(items[5].integer, -3);

  // Of the objects asked here, the area was given a list and the line was not, which reads as a
  // count of 0.
  EXPECT_EQ(reader.GetValueListCount(s.area), 2u);
  EXPECT_EQ(reader.GetValueListCount(s.line), 0u);
  const void* values = nullptr;
  ASSERT_EQ(reader.GetValueList(s.area, &values), 1);
  const auto* numbers = static_cast<const std::uint16_t*>(values);
  EXPECT_EQ(std::vector<std::uint16_t>(numbers, numbers + 6), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));

  // The constant operations of the coded cell.
  std::uint32_t position = 0, value = 0;
  EXPECT_EQ(reader.GetEdgeLevelScale(1, &value), 0);
  EXPECT_EQ(reader.SortByAttribute(1, {}), 0);
  EXPECT_EQ(reader.NextSorted(&position), -1);
  EXPECT_GT(reader.GetMemorySize(), 0u);
}

// The four texts hold 16 characters, and a terminator or count for each brings them to at least 20
// units. A largest text of 64 gives room for 80, but 1 gives only 17, so the whole call fails.
// With 0 the call succeeds and the text pointers are null.
TEST(WorkbenchCodedCell, TextsMustFitTheTextWork) {
  const struct {
    std::int32_t largestText;
    bool opens;
    bool textNull;
  } cases[] = {{64, true, false}, {1, false, false}, {0, true, true}};
  for (const auto& c : cases) {
    KitBcmCell kit(true);
    const std::uint32_t a = kit.addPoint({1, 2});
    const std::uint32_t texts = kit.addAttributes(
        7, {{4, 4, 0, 0, u"abcd"}, {4, 4, 0, 0, u"efgh"}, {4, 4, 0, 0, u"ijkl"}, {6, 6, 0, 0, u"mnop"}});
    kit.addPointObject(a, texts);
    // Has to be set before codedImage writes the parameters into the image.
    kit.params.largestText = c.largestText;  // room: largest + 16 units
    wb::CDataCellBcm cell;
    ASSERT_TRUE(openCoded(cell, codedImage(kit)));
    std::vector<AttributeItem> items;
    EXPECT_EQ(cell.GetAttributes(0, nullptr, nullptr, &items) == 1, c.opens) << c.largestText;
    if (c.opens) {
      ASSERT_EQ(items.size(), 4u);
      // A successful call is no promise of text: the pointers have to be tested as well.
      EXPECT_EQ(items[0].text == nullptr, c.textNull);
      EXPECT_EQ(items[3].text == nullptr, c.textNull);
      if (!c.textNull) {
        EXPECT_EQ(std::u16string(items[2].text), u"ijkl");
      }
    }
  }
}

TEST(WorkbenchCodedCell, AnOverlongEdgeRaisesAndTheCellStaysUsable) {
  CodedSample s = codedSample();
  // Below the 4 points of the coded edge but above the 2 of the plain one, so one edge throws and
  // the other still reads.
  s.kit.params.largestVertexCount = 3;
  wb::CDataCellBcm cell;
  ASSERT_TRUE(openCoded(cell, codedImage(s.kit)));
  std::uint32_t count = 0;
  const CellPoint* points = nullptr;
  // The limit applies when the points are asked for; the next call passes null for them and gets
  // the count.
  EXPECT_THROW(cell.GetEdge(s.coded, nullptr, &count, &points, nullptr), wb::CodedCellError);
  EXPECT_EQ(cell.GetEdge(s.coded, nullptr, &count, nullptr, nullptr), 1);  // its count alone reads
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(cell.GetEdge(s.plain, nullptr, &count, &points, nullptr), 1);
  // Starting the counter at 1 skips the plain first component and goes straight to the over-long
  // edge.
  std::uint32_t counter = 1, edge = 0, flags = 0;
  EXPECT_THROW(cell.NextRun(s.line, 0, &counter, &edge, &flags, nullptr, &count, &points), wb::CodedCellError);
  try {
    cell.GetEdge(s.odd, nullptr, &count, &points, nullptr);
    // Reached only if no exception came, which would otherwise pass unnoticed in this form; the
    // catch is needed to look at the error's code.
    ADD_FAILURE();
  } catch (const wb::CodedCellError& error) {
    EXPECT_EQ(error.code(), 0);
  }
}

// Collects the objects of one scan over a box given as x0, y0, x1, y1. The limit of 100 ends the
// loop if a faulty scan keeps returning objects.
std::vector<std::int32_t> codedScan(wb::KwDataCell& cell, const std::int32_t (&box)[4]) {
  cell.BeginScan(box);
  std::vector<std::int32_t> out;
  for (std::int32_t o = cell.NextScanObject(); o >= 0 && out.size() < 100; o = cell.NextScanObject()) out.push_back(o);
  return out;
}

TEST(WorkbenchCodedCell, ScansRowsFromTheFirstRow) {
  KitBcmCell kit = kwtest::kitBcmBandCell();
  wb::CDataCellBcm cell;
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  // The full range in x leaves the decision to the rows alone.
  const std::int32_t x0 = INT32_MIN, x1 = INT32_MAX;
  const struct {
    std::int32_t y0, y1;
    std::vector<std::int32_t> objects;
  } cases[] = {
      {kit.mapY(1000), kit.mapY(2100), {1, 2, 3}},  // the line from row 0 reaches into the box
      {kit.mapY(1600), kit.mapY(2100), {3}},       {kit.mapY(0), kit.mapY(100), {0, 1}},
      {kit.mapY(2050), kit.mapY(2060), {}},  // a point on the border is not given
      {kit.mapY(2049), kit.mapY(2060), {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(codedScan(cell, {x0, c.y0, x1, c.y1}), c.objects) << c.y0;

  // A threshold outside the cell's scale range empties the scan.
  kit.params.largestShownScale = 50000;
  kit.params.smallestShownScale = 10;
  // The image is a snapshot of the kit, so changed parameters need a new image and a new open.
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  cell.SetScaleThreshold(60000);
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), std::vector<std::int32_t>{});
  cell.SetScaleThreshold(5);
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), std::vector<std::int32_t>{});
  // 100 lies between 10 and 50000, and setting it is enough to bring the objects back without
  // opening the cell again.
  cell.SetScaleThreshold(100);
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), (std::vector<std::int32_t>{0, 1, 2, 3}));

  // A grid whose row count is not the cell's: one run over all objects,
  // each given once.
  kit.params.gridRows = 39;
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), (std::vector<std::int32_t>{0, 1, 2, 3}));

  // Above the overview scale the overview list is walked from where the
  // last walk stopped: a second scan gives nothing until the threshold is
  // set again.
  kit.params.gridRows = 40;
  kit.params.overviewScale = 1000;
  // Three bytes per object, low byte first: objects 3 and 1, which the scan gives in this order
  // and not sorted.
  kit.overview = {3, 0, 0, 1, 0, 0};
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  // 2000 is above the overview scale of 1000 and still inside the shown range of 10 to 50000, so
  // the list is used and the scan is not emptied.
  cell.SetScaleThreshold(2000);
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), std::vector<std::int32_t>{});
  cell.SetScaleThreshold(2000);
  EXPECT_EQ(codedScan(cell, {x0, INT32_MIN, x1, INT32_MAX}), (std::vector<std::int32_t>{3, 1}));
}

TEST(WorkbenchCodedCell, ScansTheWideGridThroughItsObjectList) {
  // Row 0 lists a line right of the box and a point that both end in row
  // 0, then a line reaching up; the failed line lets the walk pass over
  // the point. The list gives the objects in its own order.
  KitBcmCell kit(false);
  kit.params.extent[1] = kit.mapY(0);
  // 256 rows over 25600 units make each row 100 units high, so the first line, from y 30 to 350,
  // runs from row 0 to row 3.
  kit.params.extent[3] = kit.mapY(25600);
  kit.params.flags = 0x01;
  const std::uint32_t none = kit.addAttributes(1, {});
  const std::uint32_t up = kit.addLine(kit.addPoint({10, 30}), kit.addPoint({20, 350}));
  const std::uint32_t right = kit.addLine(kit.addPoint({5000, 10}), kit.addPoint({5100, 20}));
  kit.addPartObject(2, {{up, 0}}, KitBox::kNone, none);     // 0
  kit.addPointObject(kit.addPoint({50, 40}), none);         // 1
  kit.addPartObject(2, {{right, 0}}, KitBox::kNone, none);  // 2
  // Three bytes per object, low byte first: 2, 1, 0.
  kit.companion = {2, 0, 0, 1, 0, 0, 0, 0, 0};
  kit.grid257.assign(std::size_t(256) * 1028, 0xFF);
  // Fills row 0 alone. Entries k and k + 1 bound the part of the object list that ends in row k: 0
  // and 2 for k = 0 give objects 2 and 1, equal values for k = 1 and 2 give none, and 2 and 3 for
  // k = 3 give object 0.
  for (std::uint32_t k = 0; k < 257; ++k) {
    const std::uint32_t v = k == 0 ? 0 : k <= 3 ? 2 : 3;
    for (int i = 0; i < 4; ++i) kit.grid257[4 * k + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  wb::CDataCellBcm cell;
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  // Object 2 begins at x 5000, outside this box; widening the box to 6000 below brings it in, and
  // the point after it too.
  EXPECT_EQ(codedScan(cell, {kit.mapX(0), kit.mapY(0), kit.mapX(1000), kit.mapY(300)}), std::vector<std::int32_t>{0});
  EXPECT_EQ(codedScan(cell, {kit.mapX(0), kit.mapY(0), kit.mapX(6000), kit.mapY(300)}),
            (std::vector<std::int32_t>{2, 1, 0}));
  // Without rows the scan is empty.
  kit.grid257.clear();
  ASSERT_TRUE(openCoded(cell, codedImage(kit)));
  EXPECT_EQ(codedScan(cell, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), std::vector<std::int32_t>{});
}

TEST(WorkbenchCodedCell, CodedMapsGiveCodedCellsThroughTheCacheAndCursor) {
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.key("#title:", "Coded").key("#verFormat:", "1").extent(1, 1, 0, 2, 0, 0, 0).cell("N52E013.bcm", 1, 1, 0, 2);
  CodedSample s = codedSample();
  // Lets the plain edge through and makes the coded one too long, for the exception at the end of
  // the test.
  s.kit.params.largestVertexCount = 3;
  const std::string path = (folder.path() / "coded.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"Catalog", text.text()}, {"N52E013.bcm", codedImage(s.kit)}}));
  wb::QnmMap map;
  ASSERT_EQ(map.Open(path.c_str(), nullptr, nullptr), 1);
  wb::KwDataCell* cell = nullptr;
  ASSERT_EQ(map.CellCache().GetCell("N52E013.bcm", &cell), 0);
  // The cache hands out base class pointers; the cast shows that the cell behind this one is the
  // coded kind.
  EXPECT_NE(dynamic_cast<wb::CDataCellBcm*>(cell), nullptr);

  wb::CellCursor cursor;
  wb::CellCursor_Init(&cursor);
  ASSERT_EQ(wb::CellCursor_LoadCell(&cursor, &map, "N52E013.bcm"), 1);
  std::vector<std::int32_t> objects;
  // Coded objects count from 0, so the walk has to start from -1 to include the first.
  std::int32_t object = -1;
  wb::CellObjectIter iter;
  while (wb::CellCursor_NextObject(&cursor, &object, &iter)) objects.push_back(object);
  EXPECT_EQ(objects, (std::vector<std::int32_t>{0, 1, 2}));
  // The over-long edge's exception passes through the iterator.
  ASSERT_EQ(wb::CellObjectIter_Open(&cursor, s.line, &iter), 1);
  std::uint32_t state = 0, counter = 0, edge = 0, flags = 0, count = 0;
  ASSERT_EQ(wb::CellObjectIter_SelectPart(&iter, 0, nullptr, &state), 1);
  const CellPoint* points = nullptr;
  // The first run is the plain edge with 2 points, within the limit of 3; the second is the coded
  // edge with 4.
  ASSERT_EQ(wb::CellObjectIter_NextPart(&iter, &counter, &edge, &flags, nullptr, &count, &points, nullptr), 1);
  EXPECT_THROW(wb::CellObjectIter_NextPart(&iter, &counter, &edge, &flags, nullptr, &count, &points, nullptr),
               wb::CodedCellError);
  // Frees the cursor while the map it loaded the cell from still exists.
  wb::CellCursor_Free(&cursor);
}

TEST(WorkbenchTriangulationArea, ExactPredicates) {
  // Their difference is 0xFFFFFFE0, already too large for a signed 32-bit integer, so coordinates
  // must be widened before they are subtracted.
  constexpr std::int32_t kHigh = 0x7FFFFFF0, kLow = -0x7FFFFFF0;
  const struct {
    exact::Point a, b, c, d;
    int keep;
  } quads[] = {
      // The quadrilateral a, b, c, d clockwise; the edge b-d stays (1) unless c
      // lies inside the circle through a, b and d.
      {{0, 0}, {0, 10}, {10, 10}, {10, 0}, 1},  // on the circle
      {{0, 0}, {0, 10}, {20, 5}, {10, 0}, 1},   // outside
      {{0, 0}, {0, 10}, {6, 6}, {10, 0}, 0},    // inside
      {{0, 0}, {0, 10}, {9, 9}, {10, 0}, 0},
      {{0, 5}, {5, 10}, {6, 5}, {5, 0}, 0},  // both angles at b-d obtuse
      {{0, 5}, {5, 6}, {10, 5}, {5, 4}, 1},  // both sharp
      // Coordinates near 2^31: the products need more than 64 bits.
      {{kLow, kLow}, {kLow, kHigh}, {kHigh - 1, kHigh - 1}, {kHigh, kLow}, 0},
      {{kLow, kLow}, {kLow, kHigh}, {kHigh, kHigh}, {kHigh, kLow}, 1},
      {{kLow, kLow}, {kLow, kHigh}, {kHigh - 2, kHigh + 1}, {kHigh, kLow}, 0},
      {{kLow, kLow}, {kLow, kHigh}, {kHigh, kHigh + 1}, {kHigh, kLow}, 1},
  };
  // In the first four cases the circle through a, b and d has its centre at (5, 5) and a squared
  // radius of 50. For c = (6, 6) the squared distance is 2, inside, so the result is 0; for (20,
  // 5) it is 225, outside, and for (10, 10) exactly 50, which both give 1.
  for (const auto& q : quads) EXPECT_EQ(exact::inCircle(q.a, q.b, q.c, q.d), q.keep) << q.c.x << "," << q.c.y;

  const exact::Point a{0, 0}, b{10, 0}, c{0, 10};
  // The edges b-c, c-a and a-b weigh 1, 2 and 4. A point on an edge takes the weight off the high
  // digit, and a point beyond it takes it off both digits. So (0, 0), on c-a and a-b, gives 0x77 -
  // 0x20 - 0x40 = 0x17, and (20, 20), beyond b-c, gives 0x66.
  const struct {
    exact::Point p;
    int code;
  } points[] = {{{2, 2}, 0x77},
                {{5, 5}, 0x77 - 0x10},
                {{0, 5}, 0x77 - 2 * 0x10},
                {{-1, 5}, 0x77 - 2 * 0x11},
                {{0, 0}, 0x77 - 2 * 0x10 - 4 * 0x10},
                {{20, 20}, 0x77 - 0x11}};
  for (const auto& p : points) EXPECT_EQ(wb::locatePointInTriangle(a, b, c, p.p), p.code) << p.p.x << "," << p.p.y;
  // The result is the sign of the cross product: kHigh * kLow - 1 * kLow is negative, a clockwise
  // turn.
  EXPECT_EQ(exact::orientPoint({0, 0}, {kHigh, 1}, {kLow, kLow}), -1);
  // Each vector is given by its two ends. Parallel directions give 0, and turning the second from
  // (1, 1) to (1, 2) makes the sign positive.
  EXPECT_EQ(exact::orientVectors({kLow, kLow}, {kHigh, kHigh}, {0, 0}, {1, 1}), 0);
  EXPECT_EQ(exact::orientVectors({kLow, kLow}, {kHigh, kHigh}, {0, 0}, {1, 2}), 1);
}

TEST(WorkbenchTriangulationArea, PoolsAndFreeLists) {
  // The work area is usable without opening an image first.
  wb::CDataCellBcm cell;
  wb::TriangulationArea& area = cell.triangulation();
  std::vector<wb::TriangleRecord*> triangles;
  // One record more than a block holds, which forces the second block.
  for (std::uint32_t i = 0; i < wb::kTrianglePoolBlock + 1; ++i) triangles.push_back(area.NewTriangle());
  EXPECT_EQ(area.TriangleBlocks(), 2u);
  wb::TriangleRecord* t = triangles[0];
  wb::TriangleRecord* n = triangles[1];
  for (auto*& edge : t->edges) edge = area.NewEdge();
  // The link is set from both sides, in slot 0 here and slot 2 there, so the deletion has to
  // search the neighbour's slots for the way back.
  t->neighbours[0] = n;
  n->neighbours[2] = t;
  wb::TriangleEdge* firstEdge = t->edges[0];
  area.DeleteTriangle(t);
  // Without this the neighbour would still point to a record that the next NewTriangle hands out
  // again.
  EXPECT_EQ(n->neighbours[2], nullptr);
  EXPECT_EQ(area.NewTriangle(), t);  // the freed record comes back first
  // Deleting the triangle also gave back its three edges. The order in which they return is left
  // open, so the check accepts the first one in any of the three places.
  wb::TriangleEdge* reused[3] = {area.NewEdge(), area.NewEdge(), area.NewEdge()};
  EXPECT_TRUE(reused[0] == firstEdge || reused[1] == firstEdge || reused[2] == firstEdge);
  // The three new edges did not need another block.
  EXPECT_EQ(area.EdgeBlocks(), 1u);
  ASSERT_NE(area.Scratch(), nullptr);
  // Writes the last byte to show that the scratch memory has its full size.
  area.Scratch()[wb::kTriangleScratchBytes - 1] = 1;
}

}  // namespace
