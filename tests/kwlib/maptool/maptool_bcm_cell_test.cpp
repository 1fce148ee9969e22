// The map tool's coded cell: the writer against the kit's image, every
// stored form written and parsed back, the reading operations, inline
// objects, indexed and grouped images with groups that fail or load later,
// the object walks, and damaged images.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "kwlib/map/map_records.h"
#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/data_reader.h"
#include "kwlib/packed/scramble.h"
#include "kwlib/workbench/cell/coded_cell.h"
#include "platform/bytes/byte_io.h"
#include "tests/common/test_paths.h"
#include "tests/kwlib/kit/bcm_kit.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"

namespace {

namespace mt = kwlib::maptool;
namespace layout = kwlib::cell::bcm;
using kwlib::cell::AttributeItem;
using kwlib::cell::CellBox;
using kwlib::cell::CellPoint;
using kwtest::KitBcmAttribute;
using kwtest::KitBcmCell;
using kwtest::KitBox;
using BcmBytes = std::vector<std::uint8_t>;

// The filled kit together with the numbers its add calls returned: p for points, l for lines, o
// for objects. Tests look records up through these numbers and take the expected values from the
// same kit, so neither has to be repeated by hand.
struct BcmSample {
  KitBcmCell kit{false};
  std::uint32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  std::uint32_t l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  std::uint32_t o0 = 0, o1 = 0, o2 = 0, o3 = 0;
};

// Every record the kit writes: points, lines with two points, coded points
// (deltas 62, 63, -63 and a large one), stored boxes of both widths and
// heights; objects of kinds 1, 2 and 4 with stored boxes and a triangle
// list; attributes of every type, the scale attributes 133 and 132.
BcmSample bcmSample(bool shortCoordinates) {
  BcmSample s{KitBcmCell(shortCoordinates)};
  KitBcmCell& kit = s.kit;
  // The far coordinate nearly fills the chosen width: 60000 still fits in two bytes, 0x00F00000
  // needs all three bytes of the wide form. A larger value in the short form would no longer fit.
  const std::int32_t far = shortCoordinates ? 60000 : 0x00F00000;
  s.p0 = kit.addPoint({10, 20});
  s.p1 = kit.addPoint({300, 40});
  s.p2 = kit.addPoint({120, far});
  s.p3 = kit.addPoint({far, 5});
  s.l1 = kit.addLine(s.p0, s.p1);
  // The steps from p1 (300, 40) are (62, 0), (63, 63), (-63, -63) and then (8638, 8960), which
  // covers both sides of the small delta limit and the jump beyond it. With its two end points the
  // line has six points, the count that later tests expect.
  s.l2 = kit.addLine(s.p1, s.p2, {{362, 40}, {425, 103}, {362, 40}, {9000, 9000}});
  s.l3 = kit.addLine(s.p2, s.p0, {{100, 800}}, shortCoordinates ? KitBox::kShort : KitBox::kLong);
  // One height for each point of the line: p0, the single point between, and p3.
  s.l4 = kit.addLine(s.p0, s.p3, {{7, 8}}, KitBox::kLong, {10, 20, 30});
  // Each row gives a code, a type, an integer, a number and a text, and a type uses just one of
  // the last three. Code and type are equal here, so a wrong value in a test points straight at
  // its type.
  const std::uint32_t every = kit.addAttributes(1652, {{1, 1, -5, 0, u""},
                                                       {2, 2, 0xDEADBEEF, 0, u""},
                                                       {3, 3, 0, 2.5, u""},
                                                       {4, 4, 0, 0, u"Nord"},
                                                       {6, 6, 0, 0, u"ab"},
                                                       {10, 10, 7, 0, u""},
                                                       {11, 11, 65535, 0, u""},
                                                       {12, 12, -2, 0, u""},
                                                       {13, 13, 200, 0, u""},
                                                       {14, 14, -3, 0, u""}});
  // The two scale attributes share the limit 5000 but work in opposite directions: the object with
  // 133 is selected at query scale 5000 and not at 5001, the one with 132 at 5001 and not at 5000.
  const std::uint32_t fromScale = kit.addAttributes(10, {{133, 1, 5000, 0, u""}});
  const std::uint32_t belowScale = kit.addAttributes(11, {{132, 12, 5000, 0, u""}});
  s.o0 = kit.addPointObject(s.p0, every);
  s.o1 = kit.addPartObject(2, {{s.l1, 1}, {s.l2, 8}}, KitBox::kNone, fromScale);
  // Six corner numbers make two triangles, 0-1-2 and 2-3-0.
  s.o2 = kit.addPartObject(4, {{s.l3, 1}, {s.l4, 0}}, shortCoordinates ? KitBox::kShort : KitBox::kLong, belowScale,
                           {0, 1, 2, 2, 3, 0});
  // The last argument, 0x80, is what makes this object report heights. It shares the attribute
  // list of o0, so two objects refer to one stored list.
  s.o3 = kit.addPartObject(2, {{s.l4, 0}}, KitBox::kLong, every, {}, 0x80);
  kit.params.flags = layout::kFlagTriangles;
  // The bands divide the range between these two y values, so it has to reach from the lowest
  // point to the far one.
  kit.params.extent[1] = kit.mapY(0);
  kit.params.extent[3] = kit.mapY(far);
  // One band holds every object.
  kit.grid.assign(40 * 164, 0);
  // A grid row is 164 bytes, 41 values of four bytes. Row 0 stays zero and so starts at object 0;
  // the first value of each other row becomes 0xFFFFFFFF, which marks a row without objects.
  for (int r = 1; r < 40; ++r) std::memset(kit.grid.data() + r * 164, 0xFF, 4);
  // Overview entries are three-byte little-endian object numbers, so these six bytes list objects
  // 1 and 3.
  kit.overview = {1, 0, 0, 3, 0, 0};
  return s;
}

// Replaces a table's content with raw bytes. The item size must be set beforehand, as the item
// count is the byte count divided by it, and it has to survive cArray_Free. Empty input leaves the
// table freed. A failed ASSERT leaves this helper alone, not the test that called it.
void bcmAssign(cArray& table, const BcmBytes& bytes) {
  ASSERT_EQ(bytes.size() % table.itemSize, 0u);
  cArray_Free(&table);
  if (bytes.empty()) return;
  ASSERT_NE(cArray_Assign(&table, static_cast<std::uint32_t>(bytes.size() / table.itemSize), bytes.data()), nullptr);
}

// Copies a kit into an empty cell, table by table, as the starting point for the writer. Clear
// comes first because tests fill the same cell twice; groups and the grouped flag set by bcmGroups
// are lost and must be made again afterwards.
void bcmFill(mt::CDataCellBcm& cell, const KitBcmCell& kit) {
  cell.Clear();
  cell.params() = kit.params;
  // Must run after the parameters are in place and before the points are assigned, since bcmAssign
  // divides by the size of a point entry.
  cell.SetPointEntrySize();
  std::copy(std::begin(kit.groupGrid), std::end(kit.groupGrid), cell.groupGrid());
  mt::BcmTables& t = cell.tables();
  // The row size depends on the kit: 164 bytes for rows of 41 values, 1028 for rows of 257. It has
  // to be set before the grid bytes are assigned.
  t.grid.itemSize = static_cast<std::uint16_t>(kit.gridRowSize);
  const std::pair<cArray*, const BcmBytes*> pairs[] = {
      {&t.objects, &kit.objects},       {&t.parts, &kit.parts},       {&t.lines, &kit.lines},
      {&t.points, &kit.points},         {&t.geometry, &kit.geometry}, {&t.attributes, &kit.attributes},
      {&t.lineExtras, &kit.lineExtras}, {&t.alphabet, &kit.alphabet}, {&t.textBuffer, &kit.textBuffer},
      {&t.textPool, &kit.textPool},     {&t.grid, &kit.grid},         {&t.overview, &kit.overview},
      {&t.companion, &kit.companion},   {&t.grid257, &kit.grid257}};
  for (const auto& [table, bytes] : pairs) bcmAssign(*table, *bytes);
}

// Copies the items from number from up to the end of the table. A table without storage and one
// with nothing left after from both give an empty vector, so an unused table compares equal
// however it came to be empty. The size_t casts keep the byte offsets from wrapping at 32 bits.
BcmBytes bcmTableBytes(const cArray& table, std::uint32_t from = 0) {
  if (!table.items || from >= table.count) return {};
  const auto* p = static_cast<const std::uint8_t*>(table.items);
  return BcmBytes(p + std::size_t(from) * table.itemSize, p + std::size_t(table.count) * table.itemSize);
}

// Writes the cell into a byte array and returns a copy. With planes set the image has version 4,
// otherwise version 3; the numbers 7 and 8 end up in header bytes 8 and 10. It uses EXPECT because
// ASSERT cannot leave a function that returns a value, so a failed write goes on with whatever
// bytes there are.
BcmBytes bcmWrite(mt::CDataCellBcm& cell, bool planes, const std::uint8_t* key) {
  cArray out;
  cArray_Init(&out, 1, 4096);
  EXPECT_TRUE(cell.WriteCell(planes, &out, 7, 8, key));
  BcmBytes bytes = bcmTableBytes(out);
  cArray_Free(&out);
  return bytes;
}

// Groups of a cell: each group g from 1 holds one of the last objects; group
// 0 holds the other objects and every line, point, part and attribute.
void bcmGroups(mt::CDataCellBcm& cell, std::uint32_t groupCount) {
  mt::BcmTables& t = cell.tables();
  // The flag and the group table belong together: both must be set before the cell is written for
  // the grouped form to come out.
  cell.params().flags |= layout::kFlagGrouped;
  cArray_Free(&t.groups);
  ASSERT_NE(cArray_AssignFilled(&t.groups, groupCount), nullptr);
  // With 4 objects and 3 groups this is 4 - 2 = 2: group 0 takes objects 0 and 1, group 1 object
  // 2, group 2 object 3. There must be at least groupCount - 1 objects, or the unsigned
  // subtraction wraps.
  const std::uint32_t firstAlone = t.objects.count - (groupCount - 1);
  for (std::uint32_t g = 0; g < groupCount; ++g) {
    mt::BcmGroup group;
    // A range is a first item and a count. First 0xFFFFFFFF with count 0 is the empty range, so
    // whatever is not filled in below counts as absent from the group.
    for (auto& range : group.ranges) range[0] = 0xFFFFFFFFu, range[1] = 0;
    if (g == 0) {
      group.ranges[mt::kRangeLines][0] = 1, group.ranges[mt::kRangeLines][1] = t.lines.count - 1;
      const std::pair<mt::BcmRange, const cArray*> whole[] = {{mt::kRangePoints, &t.points},
                                                              {mt::kRangeGeometry, &t.geometry},
                                                              {mt::kRangeLineExtras, &t.lineExtras},
                                                              {mt::kRangeParts, &t.parts},
                                                              {mt::kRangeAttributes, &t.attributes}};
      for (const auto& [range, table] : whole) group.ranges[range][0] = 0, group.ranges[range][1] = table->count;
    }
    // Group 0 gets the leading objects as one range. Each later group gets one object: with
    // firstAlone 2, group 1 starts at 2 + 1 - 1 = 2.
    group.ranges[mt::kRangeObjects][0] = g == 0 ? 0 : firstAlone + g - 1;
    group.ranges[mt::kRangeObjects][1] = g == 0 ? firstAlone : 1;
    ASSERT_TRUE(mt::writeGroup(t.groups, g, group));
  }
}

// Kit and writer build the image independently from the same tables, key and header numbers, and
// the results must agree byte for byte in both coordinate widths.
TEST(MapToolBcmCell, WholeFormIsTheKitImage) {
  for (bool shortCoordinates : {true, false}) {
    const BcmSample s = bcmSample(shortCoordinates);
    const auto key = kwtest::kitBcmKey("N52E013");
    mt::CDataCellBcm cell;
    bcmFill(cell, s.kit);
    const std::string image = s.kit.wholeImage(key.data(), 7, 8);
    EXPECT_EQ(bcmWrite(cell, false, key.data()), BcmBytes(image.begin(), image.end())) << shortCoordinates;
    // Writing leaves the cell's own grid readable.
    EXPECT_EQ(bcmTableBytes(cell.tables().grid), s.kit.grid);
  }
  // A cell that was never filled has nothing to write, and WriteCell reports that by returning
  // false.
  mt::CDataCellBcm empty;
  cArray out;
  cArray_Init(&out, 1, 16);
  EXPECT_FALSE(empty.WriteCell(false, &out, 0, 0, nullptr));
  cArray_Free(&out);
}

// A round trip through the three stored forms in both coordinate widths. The tables read back must
// equal those of the cell that was written, byte for byte, so reader and writer are checked
// against each other here and against the kit in the test before.
TEST(MapToolBcmCell, EveryFormParsesBackToItsTables) {
  enum class Form { kWhole, kPlanes, kGrouped };
  for (bool shortCoordinates : {true, false}) {
    for (Form form : {Form::kWhole, Form::kPlanes, Form::kGrouped}) {
      SCOPED_TRACE(testing::Message() << "short " << shortCoordinates << " form " << int(form));
      const BcmSample s = bcmSample(shortCoordinates);
      const auto key = kwtest::kitBcmKey("N52E013");
      mt::CDataCellBcm written;
      bcmFill(written, s.kit);
      // The groups are added to the filled cell before it is written. With 3 groups, objects 2 and
      // 3 stand alone and everything shared is in group 0.
      if (form == Form::kGrouped) bcmGroups(written, 3);
      const BcmBytes image = bcmWrite(written, form == Form::kPlanes, key.data());
      mt::CDataCellBcm cell;
      // The fourth argument permits grouped images; with false the same call refuses them, as the
      // indexed test shows.
      ASSERT_TRUE(cell.ParseImage(image.data(), static_cast<std::uint32_t>(image.size()), key.data(), true, false));
      EXPECT_EQ(cell.Version(), form == Form::kPlanes ? 4 : 3);
      EXPECT_FALSE(cell.IsIncomplete());
      const mt::BcmTables& a = written.tables();
      const mt::BcmTables& b = cell.tables();
      const std::uint32_t firstLine = form == Form::kGrouped ? 1 : 0;  // line 0 belongs to no group
      // Tables are compared as raw bytes, which also catches a wrong item count or item size that
      // reading single records might hide.
      EXPECT_EQ(bcmTableBytes(b.objects), bcmTableBytes(a.objects));
      EXPECT_EQ(bcmTableBytes(b.parts), bcmTableBytes(a.parts));
      EXPECT_EQ(bcmTableBytes(b.lines, firstLine), bcmTableBytes(a.lines, firstLine));
      EXPECT_EQ(bcmTableBytes(b.points), bcmTableBytes(a.points));
      EXPECT_EQ(bcmTableBytes(b.geometry), bcmTableBytes(a.geometry));
      EXPECT_EQ(bcmTableBytes(b.attributes), bcmTableBytes(a.attributes));
      EXPECT_EQ(bcmTableBytes(b.lineExtras), bcmTableBytes(a.lineExtras));
      EXPECT_EQ(bcmTableBytes(b.alphabet), bcmTableBytes(a.alphabet));
      EXPECT_EQ(bcmTableBytes(b.overview), bcmTableBytes(a.overview));
      if (form != Form::kGrouped) {
        EXPECT_EQ(bcmTableBytes(b.textPool), bcmTableBytes(a.textPool));
        EXPECT_EQ(bcmTableBytes(b.grid), bcmTableBytes(a.grid));
      } else {
        // The writer puts each group's block offset and length into the table of the cell it
        // writes, so the comparison covers these as well as the ranges.
        EXPECT_EQ(bcmTableBytes(b.groups), bcmTableBytes(a.groups));
      }
      const std::uint8_t* header = nullptr;
      ASSERT_TRUE(cell.GetHeader(&header));
      EXPECT_EQ(std::memcmp(header, "SMCB", 4), 0);
      EXPECT_EQ(header[8], 7);
      EXPECT_EQ(header[10], 8);
      // The geometry reads the same in every form.
      CellBox box;
      std::uint32_t count = 0;
      const CellPoint* points = nullptr;
      // Line l2 has the coded deltas, so its last point is right only if every step before it was
      // decoded correctly.
      ASSERT_TRUE(cell.GetLineGeometry(s.l2, &box, &count, &points, nullptr));
      ASSERT_EQ(count, 6u);
      EXPECT_EQ(points[5].y, s.kit.mapY(shortCoordinates ? 60000 : 0x00F00000));
    }
  }
}

TEST(MapToolBcmCell, ReadsObjectsPartsAttributesAndTriangles) {
  const BcmSample s = bcmSample(false);
  const KitBcmCell& kit = s.kit;
  const auto key = kwtest::kitBcmKey("N52E013");
  const std::string image = kit.wholeImage(key.data());
  mt::CDataCellBcm cell;
  // The calls go through the base class, so the test covers the interface that the plain cell
  // shares with the coded one.
  mt::KwDataCell& reader = cell;
  ASSERT_TRUE(cell.ParseImage(reinterpret_cast<const std::uint8_t*>(image.data()),
                              static_cast<std::uint32_t>(image.size()), key.data(), false, false));
  // Gives the expected points of a line: the kit's own coordinates put through its mapping,
  // without use of the cell under test.
  const auto mapped = [&](std::uint32_t line) {
    std::vector<CellPoint> out;
    for (const auto& p : kit.linePoints(line)) out.push_back({kit.mapX(p.x), kit.mapY(p.y)});
    return out;
  };
  // The smallest box around the points. It starts from the first one, so the list must not be
  // empty.
  const auto boxOf = [](const std::vector<CellPoint>& points) {
    CellBox box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const CellPoint& p : points)
      box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    return box;
  };

  CellPoint centre;
  std::uint32_t partCount = 0;
  const CellBox* box = nullptr;
  // Both start as true so that the false expected for the point object shows that the call wrote
  // them.
  bool heights = true, extra = true;
  EXPECT_EQ(reader.GetObjectInfo(s.o0, &partCount, &centre, &box, &heights, &extra), mt::kClassPoint);
  EXPECT_EQ(centre.x, kit.mapX(10));
  EXPECT_EQ(centre.y, kit.mapY(20));
  EXPECT_FALSE(heights);
  EXPECT_FALSE(extra);

  // A line without a stored box: the union of its lines' points.
  auto points = mapped(s.l1);
  const auto second = mapped(s.l2);
  points.insert(points.end(), second.begin(), second.end());
  // Object o1 was added with KitBox::kNone, so its box has to be worked out from the points of
  // both l1 and l2.
  ASSERT_EQ(reader.GetObjectInfo(s.o1, &partCount, &centre, &box, &heights, &extra), mt::kClassLine);
  EXPECT_EQ(partCount, 2u);
  const CellBox expected = boxOf(points);
  EXPECT_EQ(std::tie(box->x0, box->y0, box->x1, box->y1), std::tie(expected.x0, expected.y0, expected.x1, expected.y1));
  // Outputs the caller does not want may be null, in any combination.
  EXPECT_EQ(reader.GetObjectInfo(s.o2, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassArea);
  EXPECT_EQ(reader.GetObjectInfo(s.o3, nullptr, nullptr, nullptr, &heights, nullptr), mt::kClassLine);
  EXPECT_TRUE(heights);
  EXPECT_TRUE(reader.HasHeights(s.o3));
  EXPECT_EQ(reader.GetPartCount(s.o1), 2);
  // There are four objects, 0 to 3, so 99 is out of range: the count is -1 rather than 0, which
  // tells a missing object from one without parts.
  EXPECT_EQ(reader.GetPartCount(99), -1);
  EXPECT_FALSE(reader.ObjectExists(99));

  // Parts in order with their flags and points.
  const struct { std::uint32_t line, type; } partCases[] = {{s.l1, 1}, {s.l2, 8}};
  // The counter is the whole state of the walk. It starts at 0, NextPart moves it on, and the call
  // after the second part returns false.
  std::uint32_t counter = 0;
  for (const auto& c : partCases) {
    std::uint32_t line = 0, reported = 0, type = 0, count = 0, flags = 0;
    const CellPoint* data = nullptr;
    CellBox partBox;
    // The flags given to addPartObject come back as the part's type: 1 for l1 and 8 for l2.
    ASSERT_TRUE(reader.NextPart(s.o1, &counter, &line, &reported, &type, &partBox, &count, &data, &flags));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(reported, c.line);
    EXPECT_EQ(type, c.type);
    const auto want = mapped(c.line);
    ASSERT_EQ(count, want.size());
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(std::tie(data[i].x, data[i].y), std::tie(want[i].x, want[i].y)) << i;
  }
  EXPECT_FALSE(reader.NextPart(s.o1, &counter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

  // Heights and stored boxes of lines.
  std::uint32_t flags = 0, count = 0;
  CellBox lineBox;
  // Bit 0x80 of the line's flags tells that it has heights. The count read here also bounds the
  // height array below, as GetLineHeights returns just a pointer.
  ASSERT_TRUE(reader.GetLineGeometry(s.l4, &lineBox, &count, nullptr, &flags));
  EXPECT_EQ(flags & 0x80, 0x80u);
  const std::int16_t* lineHeights = reader.GetLineHeights(s.l4);
  ASSERT_NE(lineHeights, nullptr);
  EXPECT_EQ(std::vector<std::int16_t>(lineHeights, lineHeights + count), (std::vector<std::int16_t>{10, 20, 30}));
  // A line without heights gives null, so callers must check before they read.
  EXPECT_EQ(reader.GetLineHeights(s.l1), nullptr);
  // The box stored with l3 must agree with the one worked out from its points, since the kit
  // stores it in map terms the reader has to recover.
  const CellBox stored = boxOf(mapped(s.l3));
  ASSERT_TRUE(reader.GetLineGeometry(s.l3, &lineBox, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::tie(lineBox.x0, lineBox.y1), std::tie(stored.x0, stored.y1));
  // Line numbers run from 0, so the line count is the first number that is refused.
  EXPECT_FALSE(reader.GetLineGeometry(kit.lineCount(), nullptr, nullptr, nullptr, nullptr));

  // Attributes of every type.
  std::vector<AttributeItem> items;
  std::uint16_t classCode = 0;
  std::uint32_t attributeCount = 0, offset = 0;
  // Items come back in the order in which they were added, so items[i] is row i of the list in
  // bcmSample.
  ASSERT_TRUE(reader.GetAttributes(s.o0, &classCode, &attributeCount, &items, &offset));
  EXPECT_EQ(classCode, 1652);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0].integer, -5);
  EXPECT_EQ(items[1].kind, kwlib::cell::kAttributeWord);
  EXPECT_EQ(items[1].word, 0xDEADBEEFu);
  EXPECT_EQ(items[2].number, 2.5);
  ASSERT_EQ(items[3].kind, kwlib::cell::kAttributeText);
  // Type 4 is text that ends at a zero, so it can be read from the pointer alone.
  EXPECT_EQ(std::u16string(items[3].text), u"Nord");
  ASSERT_EQ(items[4].kind, kwlib::cell::kAttributeCounted);
  // Type 6 begins with its length, here 2, followed by the characters, so three units are compared
  // by count. The literal is split because a and b are hexadecimal digits and would otherwise
  // become part of the escape.
  EXPECT_EQ(std::u16string(items[4].text, 3), std::u16string(u"\x0002"
                                                             u"ab"));
  // Types 10 to 14 are all read as plain integers. The values check the sign handling: 65535 in
  // type 11 and 200 in type 13 must stay positive, while -2 and -3 in types 12 and 14 must stay
  // negative.
  const std::int32_t integers[] = {7, 65535, -2, 200, -3};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(items[5 + i].kind, kwlib::cell::kAttributeInteger);
    EXPECT_EQ(items[5 + i].integer, integers[i]) << items[5 + i].code;
  }

  // The area's triangle list after its parts.
  EXPECT_EQ(reader.GetTriangleCount(s.o2), 2u);
  EXPECT_EQ(reader.GetTriangleCount(s.o1), 0u);
  const std::uint16_t* triangles = nullptr;
  // The result points at 16-bit corner numbers, three for each triangle, so two triangles allow
  // six reads.
  ASSERT_TRUE(reader.GetTriangles(s.o2, &triangles));
  EXPECT_EQ(std::vector<std::uint16_t>(triangles, triangles + 6), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));

  EXPECT_FALSE(reader.IsMarked(s.o1));
  // A mark is kept apart from the object's class: after marking, GetObjectInfo still reports the
  // same class as before.
  reader.MarkObject(s.o1);
  EXPECT_TRUE(reader.IsMarked(s.o1));
  EXPECT_EQ(reader.GetObjectInfo(s.o1, nullptr, nullptr, nullptr, nullptr, nullptr), mt::kClassLine);

  // A line longer than the largest part reads as an empty line.
  cell.params().largestVertexCount = 5;
  // Line l2 has 6 points and the limit is now 5. The call still succeeds, and count, left at 3 by
  // l4, must be overwritten with 0.
  ASSERT_TRUE(reader.GetLineGeometry(s.l2, nullptr, &count, nullptr, nullptr));
  EXPECT_EQ(count, 0u);
}

// Inline objects keep their shape in the geometry stream instead of in lines and parts. The kit
// has no call for them, so the test lays out the bytes by hand and then reads them from the cell
// as built and from all three stored forms.
TEST(MapToolBcmCell, InlineObjectsAndTheirCornerLists) {
  for (bool shortCoordinates : {true, false}) {
    SCOPED_TRACE(shortCoordinates);
    KitBcmCell kit(shortCoordinates);
    for (int i = 0; i < 3; ++i) kit.addPoint({i, i});
    mt::CDataCellBcm cell;
    // The loop at the end declares its own cell, which is in scope within its own initialiser, so
    // the outer one needs a second name there.
    mt::CDataCellBcm& source0 = cell;
    kit.params.flags = layout::kFlagTriangles;
    bcmFill(cell, kit);
    mt::BcmTables& t = cell.tables();
    const std::uint32_t width = shortCoordinates ? 2 : 3;
    BcmBytes geometry;
    // Appends one coordinate uncoded, low byte first, in two or three bytes according to the
    // cell's width.
    const auto putWhole = [&](std::int32_t v) {
      for (std::uint32_t i = 0; i < width; ++i) geometry.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Kind 9: a point in the geometry stream.
    const std::uint32_t pointAt = 0;
    // An object's reference is a byte offset into the geometry, so each start is noted before its
    // bytes are added.
    putWhole(500);
    putWhole(600);
    // Kind 10: two parts of an inline line.
    const std::uint32_t lineAt = static_cast<std::uint32_t>(geometry.size());
    // The five points are split by the part counts 3 and 2, which must add up to the number of
    // points.
    std::vector<CellPoint> shape = {{10, 10}, {13, 8}, {200, 9}, {40, 40}, {41, 41}};
    std::vector<std::uint32_t> parts = {3, 2};
    ASSERT_EQ(mt::bcm::putInlineShape(geometry, shape, parts, shortCoordinates, false), 5u);
    // Kind 12: an area with a 16-bit box, its corner list start, its points
    // and heights with normals; its corners are 2-byte units of the point
    // table's storage.
    const std::uint32_t areaAt = static_cast<std::uint32_t>(geometry.size());
    // Four 16-bit values whose high bytes are zero. The box has this width even when the cell's
    // coordinates take three bytes.
    for (std::int32_t v : {0, 0, 4, 4}) geometry.push_back(static_cast<std::uint8_t>(v)), geometry.push_back(0);
    const std::uint32_t unitsBefore = t.points.count * t.points.itemSize / 2;
    // The start counts whole triangles, that is three 2-byte corners, so it is rounded up to clear
    // the real points. In the wide form 3 points of 6 bytes are 9 units, giving (9 + 2) / 3 = 3,
    // and the list begins at byte 3 * 6 = 18.
    const std::uint32_t start = (unitsBefore + 2) / 3;
    for (int i = 0; i < 3; ++i) geometry.push_back(static_cast<std::uint8_t>(start >> (8 * i)));
    // The area stores its point count in front of its points, because the count in its object
    // record is the number of triangles. The inline line has its 5 in the record instead.
    geometry.push_back(4), geometry.push_back(0);
    std::vector<CellPoint> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    std::vector<std::uint32_t> one = {4};
    mt::bcm::putInlineShape(geometry, square, one, shortCoordinates, false);
    // After the leading value come four heights, 1 to 4, one for each point, and then the number
    // of normals, 6. Eighteen bytes follow, three for each normal, which is why normals[17] is the
    // last one.
    for (std::uint16_t v : {0x7FFF, 1, 2, 3, 4, 6})
      geometry.push_back(static_cast<std::uint8_t>(v)), geometry.push_back(static_cast<std::uint8_t>(v >> 8));
    for (int i = 0; i < 18; ++i) geometry.push_back(static_cast<std::uint8_t>(i));
    bcmAssign(t.geometry, geometry);
    // Corner units: pad to the list start, then two triangles.
    BcmBytes storage = bcmTableBytes(t.points);
    // Fills the gap between the last point and the rounded list start with zeros; in the wide form
    // the points end exactly there and nothing is added.
    storage.resize(std::size_t(start) * 3 * 2, 0);
    for (std::uint16_t corner : {0, 1, 2, 2, 3, 0})
      storage.push_back(static_cast<std::uint8_t>(corner)), storage.push_back(0);
    while (storage.size() % t.points.itemSize) storage.push_back(0);
    // The storage was padded to whole point entries because bcmAssign refuses anything else. In
    // the wide form 18 + 12 = 30 bytes make 5 entries, although just 3 of them are points.
    bcmAssign(t.points, storage);
    BcmBytes objects;
    // Builds one 9-byte object record: the flags with the kind, a 16-bit count, a three-byte
    // geometry offset, and three bytes left at 0xFF.
    const auto addObject = [&](std::uint8_t flags, std::uint16_t count, std::uint32_t reference) {
      const std::uint8_t record[9] = {flags,
                                      static_cast<std::uint8_t>(count),
                                      static_cast<std::uint8_t>(count >> 8),
                                      static_cast<std::uint8_t>(reference),
                                      static_cast<std::uint8_t>(reference >> 8),
                                      static_cast<std::uint8_t>(reference >> 16),
                                      0xFF,
                                      0xFF,
                                      0xFF};
      objects.insert(objects.end(), record, record + 9);
    };
    addObject(9, 1, pointAt);
    addObject(10, 5, lineAt);
    addObject(12 | 0x20 | 0x40 | 0x80, 2, areaAt);
    bcmAssign(t.objects, objects);
    // The records were put into the table directly, so the parameters have to be brought into line
    // by hand. The largest part count must be at least 2, or the two-part line could not be read.
    cell.params().objectCount = 3;
    cell.params().largestPartCount = 2;

    // As built, and written and parsed back in every form.
    const auto key = kwtest::kitBcmKey("N52E013");
    std::vector<std::unique_ptr<mt::CDataCellBcm>> forms;
    for (int form = 0; form < 3; ++form) {  // whole, byte planes, grouped
      // Grouping changes the cell itself, so it comes last, after the whole and the byte-plane
      // forms are written. One group holds everything.
      if (form == 2) bcmGroups(cell, 1);
      const BcmBytes image = bcmWrite(cell, form == 1, key.data());
      forms.push_back(std::make_unique<mt::CDataCellBcm>());
      ASSERT_TRUE(
          forms.back()->ParseImage(image.data(), static_cast<std::uint32_t>(image.size()), key.data(), true, false));
      EXPECT_EQ(bcmTableBytes(forms.back()->tables().objects), bcmTableBytes(t.objects)) << form;
      // The corner list lives in the point table's storage, so this comparison shows that it
      // survives too, including the padding.
      EXPECT_EQ(bcmTableBytes(forms.back()->tables().points), bcmTableBytes(t.points)) << form;
      EXPECT_EQ(bcmTableBytes(forms.back()->tables().geometry), bcmTableBytes(t.geometry)) << form;
    }
    // The null entry stands for the cell as built, so it goes through the same checks as the
    // parsed ones. It comes last because those checks end by spoiling the cell.
    forms.push_back(nullptr);
    for (auto& parsed : forms) {
      SCOPED_TRACE(parsed ? "parsed" : "as built");
      mt::CDataCellBcm& cell = parsed ? *parsed : source0;
      CellPoint centre;
      ASSERT_EQ(cell.GetObjectInfo(0, nullptr, &centre, nullptr, nullptr, nullptr), mt::kClassPoint);
      EXPECT_EQ(centre.x, kit.mapX(500));
      const CellBox* box = nullptr;
      ASSERT_EQ(cell.GetObjectInfo(1, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassInlineLine);
      EXPECT_EQ(box->x0, kit.mapX(10));
      EXPECT_EQ(box->x1, kit.mapX(200));
      mt::InlineGeometry line;
      ASSERT_TRUE(cell.GetInlineGeometry(1, &line));
      // All five points come in one run, and partCounts tells where to split it: points 0 to 2
      // belong to the first part, 3 and 4 to the second.
      ASSERT_EQ(line.count, 5u);
      ASSERT_EQ(line.partCount, 2u);
      EXPECT_EQ(line.partCounts[0], 3u);
      EXPECT_EQ(line.points[2].x, kit.mapX(200));
      EXPECT_EQ(line.points[4].y, kit.mapY(41));
      EXPECT_EQ(line.heights, nullptr);

      ASSERT_EQ(cell.GetObjectInfo(2, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassInlineArea);
      EXPECT_EQ(box->x1, kit.mapX(4));
      mt::InlineGeometry area;
      ASSERT_TRUE(cell.GetInlineGeometry(2, &area));
      ASSERT_EQ(area.count, 4u);
      ASSERT_EQ(area.heightCount, 4u);
      EXPECT_EQ(area.heights[3], 4);
      ASSERT_EQ(area.normalCount, 6u);
      EXPECT_EQ(area.normals[17], 17);
      EXPECT_EQ(cell.GetTriangleCount(2), 2u);
      const std::uint16_t* corners = nullptr;
      ASSERT_TRUE(cell.GetTriangles(2, &corners));
      EXPECT_EQ(std::vector<std::uint16_t>(corners, corners + 6), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
      // A new part beyond the cell's largest part count fails the read.
      cell.params().largestPartCount = 1;
      EXPECT_FALSE(cell.GetInlineGeometry(1, &line));  // the area was decoded last: the line is read again
      // A corner list that would pass the point table's end is refused.
      cell.tables().points.count = start * 3 * 2 / cell.tables().points.itemSize;
      EXPECT_FALSE(cell.GetTriangles(2, &corners));
    }
  }
}

// An indexed image: the header, the tables raw at their descriptors, the
// alphabet and a one-group table; with flag 0x80 the tables are scrambled.
std::string bcmIndexedImage(const KitBcmCell& kit, bool scrambled, const std::uint8_t* key) {
  // Without a key the kit leaves the tables as they are, which is what the indexed form needs
  // before its own scrambling is applied.
  std::string image = kit.wholeImage(nullptr);
  const auto u32At = [&](std::size_t at) { return platform::bytes::loadU32le(image.data() + at); };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(v >> (8 * i));
  };
  kwlib::cell::CellParams params = kit.params;
  params.flags |= layout::kFlagGrouped | layout::kFlagIndexed | (scrambled ? layout::kFlagIndexedScrambled : 0);
  std::uint8_t block[kwlib::cell::kCellParamsSize];
  kwlib::cell::writeCellParams(params, block);
  // The parameter block starts at byte 24, and the new flags must be stored there before the image
  // is read.
  std::memcpy(image.data() + 24, block, sizeof block);
  const std::uint32_t groupAt = static_cast<std::uint32_t>(image.size());
  std::string group(80, '\0');
  // Two words for the block offset and length, both 0 as the tables lie raw in the image, then
  // nine pairs of first item and count. Counts are in items, hence the divisions by 2 and 3. The
  // last two ranges are empty.
  const std::uint32_t words[20] = {0,           0,
                                   1,           kit.lineCount() - 1,
                                   0,           kit.pointCount(),
                                   0,           static_cast<std::uint32_t>(kit.geometry.size()),
                                   0,           static_cast<std::uint32_t>(kit.lineExtras.size() / 2),
                                   0,           kit.objectCount(),
                                   0,           static_cast<std::uint32_t>(kit.parts.size() / 3),
                                   0,           static_cast<std::uint32_t>(kit.attributes.size()),
                                   0xFFFFFFFFu, 0,
                                   0xFFFFFFFFu, 0};
  for (int i = 0; i < 20; ++i)
    for (int b = 0; b < 4; ++b) group[4 * i + b] = static_cast<char>(words[i] >> (8 * b));
  image += group;
  // The header holds the group table's offset at 292 and the number of groups at 296.
  put32(292, groupAt);
  put32(296, 1);
  if (scrambled) {
    // The scrambled stretch runs from the start of the first table to the end of the one described
    // at 200, whose items take two bytes. Both offsets are read before any byte changes.
    const std::uint32_t from = u32At(144), to = u32At(200) + 2 * u32At(204);
    // The key position counts from the start of the stretch and repeats after 31 bytes, so byte 31
    // takes key[0] again and the key's last byte is not used.
    for (std::uint32_t i = from; i < to; ++i) image[i] = static_cast<char>(image[i] ^ key[(i - from) % 31]);
  }
  return image;
}

TEST(MapToolBcmCell, IndexedImagesPlainAndScrambled) {
  const BcmSample s = bcmSample(false);
  const auto key = kwtest::kitBcmKey("N52E013");
  for (bool scrambled : {false, true}) {
    const std::string image = bcmIndexedImage(s.kit, scrambled, key.data());
    const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
    const auto size = static_cast<std::uint32_t>(image.size());
    mt::CDataCellBcm cell;
    // LoadImage takes no key, so it can read the plain image but has to refuse the scrambled one.
    EXPECT_EQ(cell.LoadImage(data, size), !scrambled) << scrambled;
    ASSERT_TRUE(cell.ParseImage(data, size, key.data(), true, false)) << scrambled;
    EXPECT_FALSE(cell.ParseImage(data, size, key.data(), false, false)) << "grouped forms refused";
    // Parsing again shows that a refused image does not leave the cell unusable.
    ASSERT_TRUE(cell.ParseImage(data, size, key.data(), true, false));
    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    ASSERT_TRUE(cell.GetLineGeometry(s.l2, nullptr, &count, &points, nullptr));
    ASSERT_EQ(count, 6u);
    // The first point after p1 is the first coded one, 300 + 62 = 362.
    EXPECT_EQ(points[1].x, s.kit.mapX(362));
    std::vector<AttributeItem> items;
    ASSERT_TRUE(cell.GetAttributes(s.o1, nullptr, nullptr, &items, nullptr));
    EXPECT_EQ(items[0].code, 133);
  }
}

TEST(MapToolBcmCell, MemberKeysMakeTheGrid) {
  const BcmSample s = bcmSample(true);
  std::uint8_t ab[32], abOther[32], cd[32], dotted[32], kit[32];
  // The key comes from the name before its last dot, so AB.bcm and AB.x both use AB and must give
  // the same key, while AB.x.bcm uses AB.x. The kit's function is given that shortened name
  // directly.
  mt::CDataCellBcm::MemberKey("AB.bcm", ab);
  mt::CDataCellBcm::MemberKey("AB.x", abOther);
  mt::CDataCellBcm::MemberKey("CD.bcm", cd);
  mt::CDataCellBcm::MemberKey("AB.x.bcm", dotted);  // the name before its last '.'
  const auto kitKey = kwtest::kitBcmKey("AB.x");
  std::memcpy(kit, kitKey.data(), 32);
  EXPECT_EQ(std::memcmp(ab, abOther, 32), 0);
  EXPECT_NE(std::memcmp(ab, cd, 32), 0);
  EXPECT_EQ(std::memcmp(dotted, kit, 32), 0);
  const std::string image = s.kit.wholeImage(ab);
  const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  const auto size = static_cast<std::uint32_t>(image.size());
  const struct {
    const std::uint8_t* key;
    bool sameGrid;
  } cases[] = {{ab, true}, {abOther, true}, {cd, false}};
  for (const auto& c : cases) {
    mt::CDataCellBcm cell;
    // A wrong key does not make parsing fail; it shows just in the grid, which comes out
    // different. Success therefore says nothing about whether the key was right.
    ASSERT_TRUE(cell.ParseImage(data, size, c.key, true, false));
    EXPECT_EQ(bcmTableBytes(cell.tables().grid) == s.kit.grid, c.sameGrid);
  }
}

// The first 312 bytes and each table's end must lie inside the image: every
// shorter image is refused, never read past its end.
TEST(MapToolBcmCell, TruncatedAndDamagedImages) {
  const BcmSample s = bcmSample(false);
  const std::string image = s.kit.wholeImage(nullptr);
  std::size_t lastEnd = 312;
  // Each pair is the header position of a table's descriptor and the table's item size. A
  // descriptor is an offset followed by a count, four bytes each.
  const std::pair<std::size_t, std::size_t> descriptors[] = {{144, 9}, {152, 164}, {160, 3}, {168, 6},
                                                             {176, 6}, {184, 1},   {192, 1}, {200, 2},
                                                             {208, 2}, {216, 2},   {224, 1}, {232, 3}};
  for (const auto& [at, size] : descriptors) {
    const std::uint32_t offset = platform::bytes::loadU32le(image.data() + at);
    const std::uint32_t count = platform::bytes::loadU32le(image.data() + at + 4);
    // The furthest table end decides the shortest image that can be accepted. If nothing lies
    // after the tables this is the whole image, otherwise a few shorter lengths pass as well.
    lastEnd = std::max<std::size_t>(lastEnd, offset + std::size_t(count) * size);
  }
  for (std::size_t n = 0; n <= image.size(); ++n) {
    mt::CDataCellBcm cell;
    EXPECT_EQ(cell.LoadImage(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::uint32_t>(n)),
              n >= lastEnd)
        << n;
  }
  // Version 2 and a wrong magic are refused; every damaged byte leaves every
  // operation inside the image.
  std::string old = image;
  // Byte 4 holds the version.
  old[4] = 2;
  mt::CDataCellBcm cell;
  EXPECT_FALSE(
      cell.LoadImage(reinterpret_cast<const std::uint8_t*>(old.data()), static_cast<std::uint32_t>(old.size())));
  // The damage starts at the parameter block, one byte at a time, with zero, a large value with
  // the top bit clear, and all bits set. These turn counts and offsets into empty, very large and
  // out-of-range ones. An image that is refused is a good outcome and is skipped.
  for (std::size_t at = 24; at < image.size(); ++at) {
    for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
      std::string damaged = image;
      damaged[at] = static_cast<char>(value);
      if (!cell.LoadImage(reinterpret_cast<const std::uint8_t*>(damaged.data()),
                          static_cast<std::uint32_t>(damaged.size())))
        continue;
      std::vector<AttributeItem> items;
      // The sample has four objects, so 4 and 5 also try numbers past the end.
      for (std::uint32_t o = 0; o < 6; ++o) {
        cell.GetObjectInfo(o, nullptr, nullptr, nullptr, nullptr, nullptr);
        cell.GetAttributes(o, nullptr, nullptr, &items, nullptr);
        const std::uint16_t* triangles = nullptr;
        cell.GetTriangles(o, &triangles);
        std::uint32_t counter = 0, count = 0;
        const CellPoint* points = nullptr;
        // The limit on the counter keeps a damaged part count from making the loop run for a very
        // long time.
        while (cell.NextPart(o, &counter, nullptr, nullptr, nullptr, nullptr, &count, &points, nullptr) &&
               counter < 8) {
        }
      }
      for (std::uint32_t l = 0; l < 7; ++l) cell.GetLineHeights(l);
      cell.SetQueryWindow({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
      // Bounded for the same reason: a damaged grid may make the walk long, and 16 steps are
      // enough to use it.
      for (int i = 0; i < 16 && cell.NextSelected() >= 0; ++i) {
      }
    }
  }
}

// Runs a whole object walk and returns the object numbers in the order given. Scale -1 selects
// without regard to scale. A negative number ends the walk, and the limit of 100 turns a walk that
// does not end into a failed comparison instead of a hang.
std::vector<std::int32_t> bcmWalk(mt::KwDataCell& cell, const CellBox& window, std::int32_t scale) {
  cell.SetQueryScale(scale);
  cell.SetQueryWindow(window);
  std::vector<std::int32_t> out;
  for (std::int32_t o = cell.NextSelected(); o >= 0 && out.size() < 100; o = cell.NextSelected()) out.push_back(o);
  return out;
}

constexpr CellBox kBcmEverywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

TEST(MapToolBcmCell, ScaleAttributesSelectThroughEitherCellKind) {
  // The plain cell: a kit cell with the same scale attributes.
  kwtest::KitCell plainKit;
  kwtest::KitEdge edge;
  edge.vertices = {{10, 20}, {30, 40}};
  plainKit.edges = {edge};
  // The three features carry attribute 133, attribute 132 and none, in that order; the plain cell
  // numbers them from 1.
  plainKit.features = {{1652, 0, {{133, 6, 5000}}}, {1652, 0, {{132, 6, 5000}}}, {1652, 0, {}}};
  plainKit.references = {{1, 1u << 8 | 2}, {2, 1u << 8 | 2}, {3, 1u << 8 | 2}};
  mt::CDataCell plain;
  const std::string plainBytes = plainKit.bytes();
  ASSERT_TRUE(plain.LoadBytes({reinterpret_cast<const std::uint8_t*>(plainBytes.data()), plainBytes.size()}, {}));
  const BcmSample s = bcmSample(false);
  const std::string image = s.kit.wholeImage(nullptr);
  mt::CDataCellBcm coded;
  ASSERT_TRUE(
      coded.LoadImage(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::uint32_t>(image.size())));
  // Both kinds of cell are walked through the base class with the same scales. At 5000 the object
  // with 133 is given, at 5001 the one with 132, and objects without either attribute are given at
  // both.
  const struct {
    mt::KwDataCell* cell;
    std::int32_t scale;
    std::vector<std::int32_t> objects;
  } cases[] = {{&plain, 5000, {1, 3}},
               {&plain, 5001, {2, 3}},
               {&coded, -1, {0, 1, 2, 3}},
               {&coded, 5000, {0, 1, 3}},
               {&coded, 5001, {0, 2, 3}}};
  for (const auto& c : cases) EXPECT_EQ(bcmWalk(*c.cell, kBcmEverywhere, c.scale), c.objects) << c.scale;
  // The window: a point on its border is given; one outside it is not.
  const std::int32_t x = s.kit.mapX(10), y = s.kit.mapY(20);
  // The window's lower corner lies exactly on the point of object 0, which has to come first.
  EXPECT_EQ(bcmWalk(coded, {x, y, x + 1, y + 1}, -1).front(), 0);
  // One unit further right the point is outside. Other objects may still cross this window, so the
  // test just requires that object 0 does not come first.
  const auto beside = bcmWalk(coded, {x + 1, y, x + 2, y + 1}, -1);
  EXPECT_TRUE(beside.empty() || beside.front() != 0);
}

// Keeps the kit beside its image, so a test can map coordinates with it and also change it and
// build a new image.
struct BcmBandCell {
  KitBcmCell kit{false};
  std::string image;
};

BcmBandCell bcmBandCell() {
  BcmBandCell b{kwtest::kitBcmBandCell(), {}};
  b.image = b.kit.wholeImage(nullptr);
  return b;
}

TEST(MapToolBcmCell, BandWalksAndTheOverviewList) {
  BcmBandCell b = bcmBandCell();
  const KitBcmCell& kit = b.kit;
  mt::CDataCellBcm cell;
  ASSERT_TRUE(cell.LoadImage(reinterpret_cast<const std::uint8_t*>(b.image.data()),
                             static_cast<std::uint32_t>(b.image.size())));
  const std::int32_t x0 = INT32_MIN, x1 = INT32_MAX;
  // The windows are unlimited in x, so the y range and the bands alone decide the result.
  const struct {
    std::int32_t y0, y1;
    std::vector<std::int32_t> objects;
  } cases[] = {
      {kit.mapY(1000), kit.mapY(2100), {1, 2, 3}},  // the line from row 0 reaches in; the point of row 0 is passed over
      {kit.mapY(1600), kit.mapY(2100), {3}},        // the line ends before the first row
      {kit.mapY(0), kit.mapY(100), {0, 1}},
      {kit.mapY(2050), kit.mapY(2060), {3}},  // a point on the border is given
  };
  for (const auto& c : cases) EXPECT_EQ(bcmWalk(cell, {x0, c.y0, x1, c.y1}, -1), c.objects) << c.y0;
  // A window above all the objects gives an empty walk.
  EXPECT_EQ(bcmWalk(cell, {x0, kit.mapY(3000), x1, kit.mapY(4000)}, -1), std::vector<std::int32_t>{});

  // With an overview scale below the query scale the overview list is walked
  // in its order; an entry beyond the objects ends it.
  b.kit.params.overviewScale = 1000;
  // The entries are 3, 1, 9 and 2. There is no object 9, so the list ends there and object 2 is
  // not given although it exists.
  b.kit.overview = {3, 0, 0, 1, 0, 0, 9, 0, 0, 2, 0, 0};
  const std::string listed = b.kit.wholeImage(nullptr);
  ASSERT_TRUE(
      cell.LoadImage(reinterpret_cast<const std::uint8_t*>(listed.data()), static_cast<std::uint32_t>(listed.size())));
  // Scale 2000 is above the overview scale of 1000 and uses the list; 1000 itself is not above it
  // and gives the normal walk in object order.
  EXPECT_EQ(bcmWalk(cell, kBcmEverywhere, 2000), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(bcmWalk(cell, kBcmEverywhere, 1000), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(MapToolBcmCell, TwoHundredFiftySixBandsJumpPastObjectsRightOfTheWindow) {
  // Row 0 holds a line right of the window and a point that both end in
  // row 0, then a line reaching up; with 257-value rows (version 4) the
  // failed line lets the bcmWalk pass over the point.
  KitBcmCell kit(false);
  // With 256 bands over 25600 units each band is 100 units high, so the line from y 30 to 350 ends
  // in band 3 while the other two objects stay in band 0.
  kit.params.extent[1] = kit.mapY(0);
  kit.params.extent[3] = kit.mapY(25600);
  const std::uint32_t none = kit.addAttributes(1, {});
  // The order in which the two points are added is not fixed by the language, so their numbers may
  // differ between compilers. Each line still gets the right ends, and no test value depends on
  // the numbers.
  const std::uint32_t right = kit.addLine(kit.addPoint({5000, 10}), kit.addPoint({5100, 20}));
  const std::uint32_t up = kit.addLine(kit.addPoint({10, 30}), kit.addPoint({20, 350}));
  kit.addPartObject(2, {{right, 0}}, KitBox::kNone, none);
  kit.addPointObject(kit.addPoint({50, 40}), none);
  kit.addPartObject(2, {{up, 0}}, KitBox::kNone, none);
  // Object 0 starts at x 5000, right of the window, while object 1 at (50, 40) lies within it.
  const CellBox window{kit.mapX(0), kit.mapY(0), kit.mapX(1000), kit.mapY(300)};
  for (bool rows257 : {false, true}) {
    const std::uint32_t values = rows257 ? 257 : 41;
    kit.gridRowSize = values * 4;
    // There is one row fewer than there are values in a row: 40 rows of 41 or 256 rows of 257. All
    // rows start out empty, and row 0 is filled below.
    kit.grid.assign(std::size_t(values - 1) * values * 4, 0xFF);
    for (std::uint32_t k = 0; k < values; ++k) {
      // Value 0 is the row's first object. Values 1 to 3 name object 2, the first to reach those
      // bands, and from 4 on the value is 3, one past the last object.
      const std::uint32_t v = k == 0 ? 0 : k <= 3 ? 2 : 3;
      for (int i = 0; i < 4; ++i) kit.grid[4 * k + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    kit.params.flags = rows257 ? layout::kFlag257Rows : 0;
    mt::CDataCellBcm source;
    bcmFill(source, kit);
    const BcmBytes image = bcmWrite(source, rows257, nullptr);  // 257-value rows need version 4
    mt::CDataCellBcm cell;
    ASSERT_TRUE(cell.LoadImage(image.data(), static_cast<std::uint32_t>(image.size())));
    // With 257 values the failed object 0 moves the walk on to object 2 and object 1 is not tried;
    // with 41 values each object is tried in turn.
    const std::vector<std::int32_t> expected = rows257 ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{1, 2};
    EXPECT_EQ(bcmWalk(cell, window, -1), expected);
  }
}

TEST(MapToolBcmCell, GroupedWalksAndOverviewOfExtraObjects) {
  BcmBandCell b = bcmBandCell();
  KitBcmCell& kit = b.kit;
  // The table still holds four objects. Lowering the count to 3 is what makes object 3 an extra
  // one.
  kit.params.objectCount = 3;  // object 3 is an extra object
  kit.params.overviewScale = 10000;
  kit.params.largestShownScale = 50000;
  kit.params.smallestShownScale = 100;
  // Two groups side by side over x 0 .. 2000 (map coordinates).
  kit.groupGrid[0] = 2, kit.groupGrid[1] = 1, kit.groupGrid[2] = 0, kit.groupGrid[3] = 0;
  // Two columns and one row over 2000 units make each group 1000 wide, so a window from x 1500
  // meets group 1 alone.
  kit.groupGrid[4] = 2000, kit.groupGrid[5] = 2000;
  mt::CDataCellBcm source;
  bcmFill(source, kit);
  bcmGroups(source, 2);  // group 0: objects 0 .. 2, group 1: object 3
  const BcmBytes image = bcmWrite(source, false, nullptr);
  mt::CDataCellBcm cell;
  ASSERT_TRUE(cell.LoadImage(image.data(), static_cast<std::uint32_t>(image.size())));
  // The scale 4999 lies just under half of the overview scale 10000 and still gives the normal
  // walk; 60000 is beyond the largest shown scale, so nothing is given.
  const struct {
    CellBox window;
    std::int32_t scale;
    bool overviewSwitch;
    std::vector<std::int32_t> objects;
  } cases[] = {
      {{0, 0, 2000, 2000}, -1, false, {0, 1, 2, 3}},
      {{1500, 0, 2000, 2000}, -1, false, {3}},  // the group stands for the window
      {{0, 0, 200, 200}, 60000, false, {}},     // outside the cell's scale range
      {{0, 0, 2000, 2000}, 4999, false, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    cell.SetOverviewSwitch(c.overviewSwitch);
    EXPECT_EQ(bcmWalk(cell, c.window, c.scale), c.objects) << c.window.x0 << " " << c.scale;
    // The counter counts the objects given and starts again for each walk.
    EXPECT_EQ(cell.GetWalkCounter(), c.objects.size());
  }
  // Without an overview list the switch empties the bcmWalk; with one, and a
  // query scale from half the overview scale, the extra objects are walked.
  cell.SetOverviewSwitch(true);
  EXPECT_EQ(bcmWalk(cell, {0, 0, 2000, 2000}, -1), std::vector<std::int32_t>{});
  kit.overview = {0, 0, 0};
  // Filling copies the kit's parameters, which lack the grouped flag, so bcmGroups has to be
  // called again before writing.
  bcmFill(source, kit);
  bcmGroups(source, 2);
  const BcmBytes listed = bcmWrite(source, false, nullptr);
  ASSERT_TRUE(cell.LoadImage(listed.data(), static_cast<std::uint32_t>(listed.size())));
  // 5000 is exactly half of 10000, the first scale at which the extra object replaces the normal
  // ones.
  EXPECT_EQ(bcmWalk(cell, kBcmEverywhere, 5000), std::vector<std::int32_t>{3});
  cell.SetOverviewSwitch(true);
  // With the switch on, the extra object is walked even though no query scale is set.
  EXPECT_EQ(bcmWalk(cell, kBcmEverywhere, -1), std::vector<std::int32_t>{3});
}

// Collects copies of the reported runs, so they can be checked after the report has finished.
struct BcmRunLog final : mt::KwGroupLoader {
  std::vector<mt::GroupRun> runs;
  void ReportRun(const mt::GroupRun& run) override { runs.push_back(run); }
};

TEST(MapToolBcmCell, GroupsThatFailToUnpackAreReportedAgain) {
  const BcmSample s = bcmSample(false);
  mt::CDataCellBcm source;
  bcmFill(source, s.kit);
  bcmGroups(source, 4);  // objects 1, 2, 3 in groups 1, 2, 3
  const auto key = kwtest::kitBcmKey("N52E013");
  const BcmBytes image = bcmWrite(source, false, key.data());
  // Group 2 is followed by a loaded group and group 3 is the last, which gives the two different
  // end codes. Group 0 is left alone because it holds the tables that all objects share.
  for (std::uint32_t broken : {2u, 3u}) {
    mt::BcmGroup group;
    // Read after writing, since the block offsets are not known until the image has been laid out.
    ASSERT_TRUE(mt::readGroup(source.tables().groups, broken, &group));
    BcmBytes damaged = image;
    for (std::uint32_t i = 12; i < 20; ++i) damaged[group.blockOffset + i] ^= 0x5A;
    mt::CDataCellBcm cell;
    // One bad block does not fail the whole image: the cell opens, calls itself incomplete, and
    // lacks just the object of the broken group.
    ASSERT_TRUE(cell.ParseImage(damaged.data(), static_cast<std::uint32_t>(damaged.size()), key.data(), true, false));
    EXPECT_TRUE(cell.IsIncomplete());
    for (std::uint32_t o = 0; o < 4; ++o) EXPECT_EQ(cell.ObjectExists(o), o != broken) << o;
    BcmRunLog log;
    EXPECT_EQ(cell.ReportGroupsToLoad(&log), group.blockLength);
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].firstGroup, broken);
    EXPECT_EQ(log.runs[0].groupCount, 1u);
    EXPECT_EQ(log.runs[0].blockOffset, group.blockOffset);
    EXPECT_EQ(log.runs[0].code, broken == 3 ? mt::kRunCut : mt::kRunEndsAtLoaded);
  }
  // Runs grow while their total is at most 200000 bytes.
  mt::CDataCellBcm cell;
  ASSERT_TRUE(cell.ParseImage(image.data(), static_cast<std::uint32_t>(image.size()), key.data(), true, false));
  cArray& groups = cell.tables().groups;
  cArray_Free(&groups);
  ASSERT_NE(cArray_AssignFilled(&groups, 6), nullptr);
  // The top bit of a length marks a group that is not loaded, and the rest is its size. Groups 3
  // and 4 lack the bit and so interrupt the runs.
  const std::uint32_t lengths[] = {150000 | 0x80000000u, 60000 | 0x80000000u, 10000 | 0x80000000u, 5, 0,
                                   7 | 0x80000000u};
  for (std::uint32_t g = 0; g < 6; ++g) {
    mt::BcmGroup group;
    group.blockOffset = 1000 * g;
    group.blockLength = lengths[g];
    ASSERT_TRUE(mt::writeGroup(groups, g, group));
  }
  BcmRunLog log;
  // The run at group 0 has 150000 bytes, still within the limit, so it takes the next 60000 and is
  // cut at 210000. Group 2 starts a new run that ends at loaded group 3, and group 5 ends with the
  // table. The total is 210000 + 10000 + 7 = 220007.
  EXPECT_EQ(cell.ReportGroupsToLoad(&log), 220007u);
  const struct {
    std::uint32_t first, count, bytes;
    std::int32_t code;
  } runs[] = {{0, 2, 210000, mt::kRunCut}, {2, 1, 10000, mt::kRunEndsAtLoaded}, {5, 1, 7, mt::kRunCut}};
  ASSERT_EQ(log.runs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log.runs[i].firstGroup, runs[i].first) << i;
    EXPECT_EQ(log.runs[i].groupCount, runs[i].count) << i;
    EXPECT_EQ(log.runs[i].bytes, runs[i].bytes) << i;
    EXPECT_EQ(log.runs[i].code, runs[i].code) << i;
    EXPECT_EQ(log.runs[i].blockOffset, 1000 * runs[i].first) << i;
  }
}

TEST(MapToolBcmCell, GroupsLoadLaterFromTheContainer) {
  const BcmSample s = bcmSample(false);
  mt::CDataCellBcm source;
  bcmFill(source, s.kit);
  bcmGroups(source, 4);
  const auto key = kwtest::kitBcmKey("N52E013");
  BcmBytes image = bcmWrite(source, false, key.data());
  // The stored group table marks group 2 as not loaded; its block is there.
  const std::uint32_t groupTable = platform::bytes::loadU32le(image.data() + 292);
  // A group entry takes 80 bytes and its second word is the block length, so byte 7 of the entry
  // carries the top bit that means not loaded.
  image[groupTable + 2 * 80 + 7] |= 0x80;
  mt::BcmGroup group2;
  ASSERT_TRUE(mt::readGroup(source.tables().groups, 2, &group2));

  kwtest::TempFolder folder;
  kwtest::KwmapTables tables;
  tables.members.assign(image.begin(), image.end());
  const std::string path = folder.write("cells.kwmap", tables.bytes()).string();
  mt::KwDataReaderKwFile reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  cArray records;
  cArray_Init(&records, kwlib::catalog::kCellSize, 4);
  kwlib::catalog::QnmCell record;
  // The cell changes this record in the table, so later checks read it again; the local variable
  // is a copy.
  record.flags = 0x3000;
  ASSERT_TRUE(kwlib::catalog::appendCell(records, record));

  mt::CellLoadRequest request;
  request.packed = false;
  // The key is derived from this name: without its extension it is the N52E013 that the image was
  // written with.
  request.name = "N52E013.bcm";
  request.offset = tables.memberBase();
  request.size = static_cast<std::uint32_t>(image.size());
  // LoadGroups takes no reader, so the cell goes back to this one. It has to stay open until the
  // last group is loaded.
  request.reader = &reader;
  request.cellTable = &records;
  request.cellIndex = 0;
  // These values are handed through unchanged to the reported runs, where the test finds the third
  // again.
  request.loaderValues[0] = 11, request.loaderValues[1] = 12, request.loaderValues[2] = 13;
  mt::CDataCellBcm cell;
  ASSERT_TRUE(cell.Load(request)) << kwlib::describeFault(cell.LastFault());
  EXPECT_TRUE(cell.IsIncomplete());
  EXPECT_FALSE(cell.ObjectExists(2));
  // The map record is a pointer into the caller's table, here to its first item, not a copy.
  EXPECT_EQ(cell.GetMapRecord(), records.items);
  BcmRunLog log;
  EXPECT_EQ(cell.ReportGroupsToLoad(&log), group2.blockLength);
  ASSERT_EQ(log.runs.size(), 1u);
  EXPECT_EQ(log.runs[0].loaderValues[2], 13);
  ASSERT_TRUE(kwlib::catalog::readCell(records, 0, &record));
  EXPECT_EQ(record.flags, 0x3000u);
  // After the report the record holds the number of bytes still to be loaded, while its flags are
  // as they were.
  EXPECT_EQ(record.reserved52, group2.blockLength);

  // Loads one group starting at group 2. Afterwards the object exists, its triangles can be read,
  // and the record's flag bits under 0x7000 are cleared.
  cell.LoadGroups(2, 1);
  EXPECT_FALSE(cell.IsIncomplete());
  EXPECT_TRUE(cell.ObjectExists(2));
  EXPECT_EQ(cell.GetTriangleCount(s.o2), 2u);
  ASSERT_TRUE(kwlib::catalog::readCell(records, 0, &record));
  EXPECT_EQ(record.flags & 0x7000u, 0u);

  // The parameters alone, from the member's first bytes.
  kwlib::cell::CellParams params;
  mt::CDataCellBcm other;
  // The parameters go to the caller's structure alone; the cell's own stay at zero, so this call
  // does not open the cell.
  ASSERT_TRUE(other.ReadParams(request, &params));
  EXPECT_EQ(params.objectCount, s.kit.params.objectCount);
  EXPECT_EQ(other.GetParams()->objectCount, 0);
  cArray_Free(&records);
}

// What the map tool writes in the whole form of version 3, the workbench's
// coded cell reads with the same objects, points and attributes.
TEST(MapToolBcmCell, TheWorkbenchReadsWhatTheMapToolWrites) {
  const BcmSample s = bcmSample(false);
  mt::CDataCellBcm written;
  bcmFill(written, s.kit);
  std::uint8_t key[32];
  mt::CDataCellBcm::MemberKey("N52E013.bcm", key);
  const BcmBytes image = bcmWrite(written, false, key);
  mt::CDataCellBcm mapTool;
  ASSERT_TRUE(mapTool.ParseImage(image.data(), static_cast<std::uint32_t>(image.size()), key, false, false));
  kwlib::workbench::CDataCellBcm workbench;
  // The workbench is given the member name instead of a key and has to derive the same key from
  // it.
  ASSERT_EQ(workbench.OpenBytes(image, "N52E013.bcm"), 1);
  for (std::uint32_t o = 0; o < s.kit.objectCount(); ++o) {
    SCOPED_TRACE(o);
    CellPoint centreA, centreB;
    const CellBox* boxA = nullptr;
    const CellBox* boxB = nullptr;
    const int kind = mapTool.GetObjectInfo(o, nullptr, &centreA, &boxA, nullptr, nullptr);
    ASSERT_EQ(workbench.GetObjectInfo(o, nullptr, &centreB, &boxB, nullptr), kind);
    EXPECT_EQ(std::tie(centreA.x, centreA.y), std::tie(centreB.x, centreB.y));
    // A point object has no parts to walk, so its centre, compared above, is enough.
    if (kind != mt::kClassPoint) {
      EXPECT_EQ(std::tie(boxA->x0, boxA->y0, boxA->x1, boxA->y1), std::tie(boxB->x0, boxB->y0, boxB->x1, boxB->y1));
      std::uint32_t counterA = 0, counterB = 0;
      for (;;) {
        std::uint32_t lineA = 0, lineB = 0, typeA = 0, flagsA = 0, flagsB = 0, countA = 0, countB = 0;
        const CellPoint* pointsA = nullptr;
        const CellPoint* pointsB = nullptr;
        const bool a = mapTool.NextPart(o, &counterA, &lineA, nullptr, &typeA, nullptr, &countA, &pointsA, &flagsA);
        const bool b = workbench.NextRun(o, 0, &counterB, &lineB, &flagsB, nullptr, &countB, &pointsB) == 1;
        // Both walks must end at the same part. Comparing the results before leaving the loop
        // catches a cell that gives one part too few or too many.
        ASSERT_EQ(a, b);
        if (!a) break;
        EXPECT_EQ(lineA, lineB);
        // The map tool returns the part type and the line flags separately, the workbench returns
        // them combined in one value.
        EXPECT_EQ(typeA | flagsA, flagsB);
        ASSERT_EQ(countA, countB);
        for (std::uint32_t i = 0; i < countA; ++i)
          EXPECT_EQ(std::tie(pointsA[i].x, pointsA[i].y), std::tie(pointsB[i].x, pointsB[i].y)) << i;
      }
    }
    std::vector<AttributeItem> itemsA, itemsB;
    ASSERT_TRUE(mapTool.GetAttributes(o, nullptr, nullptr, &itemsA, nullptr));
    ASSERT_EQ(workbench.GetAttributes(o, nullptr, nullptr, &itemsB), 1);
    ASSERT_EQ(itemsA.size(), itemsB.size());
    for (std::size_t i = 0; i < itemsA.size(); ++i) {
      const AttributeItem& a = itemsA[i];
      const AttributeItem& b = itemsB[i];
      EXPECT_EQ(std::tie(a.code, a.kind, a.integer, a.word, a.number),
                std::tie(b.code, b.kind, b.integer, b.word, b.number));
      // The text pointers lead into each cell's own storage, so the characters are compared, not
      // the addresses. This is limited to the kind that ends with a zero.
      if (a.kind == kwlib::cell::kAttributeText) {
        EXPECT_EQ(std::u16string(a.text), std::u16string(b.text));
      }
    }
  }
}

// Images the fuzzer found (tests/data/bcm): each is read through both
// programs' coded cells and every reading operation, quickly and within the
// image.
TEST(MapToolBcmCell, FuzzFoundImages) {
  const auto folder = kwtest::testDataDir() / "bcm";
  std::size_t images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".bcm") continue;
    ++images;
    const std::string image = kwtest::readFile(entry.path());
    const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
    const auto size = static_cast<std::uint32_t>(image.size());
    std::uint8_t key[32];
    mt::CDataCellBcm::MemberKey("fuzz.bcm", key);
    mt::CDataCellBcm cell;
    // Each image is read both with a key and without one. The casts give both entries the same
    // type, which the braced list needs for its element type to be deduced.
    for (const std::uint8_t* withKey :
         {static_cast<const std::uint8_t*>(key), static_cast<const std::uint8_t*>(nullptr)}) {
      // A refused image is a valid result; just those that open go on to the reading calls.
      if (!cell.ParseImage(data, size, withKey, true, false)) continue;
      std::vector<AttributeItem> items;
      // The loop runs to 64 whatever the image's object count, so it also tries numbers past the
      // end.
      for (std::uint32_t o = 0; o < 64; ++o) {
        cell.GetObjectInfo(o, nullptr, nullptr, nullptr, nullptr, nullptr);
        cell.GetAttributes(o, nullptr, nullptr, &items, nullptr);
        mt::InlineGeometry shape;
        cell.GetInlineGeometry(o, &shape);
      }
      cell.SetQueryWindow(kBcmEverywhere);
      // The limit keeps an image with a damaged grid from making the test run long.
      for (int i = 0; i < 256 && cell.NextSelected() >= 0; ++i) {
      }
    }
    kwlib::workbench::CDataCellBcm workbench;
    if (workbench.OpenBytes({data, image.size()}, "fuzz.bcm")) {
      std::vector<AttributeItem> items;
      for (std::uint32_t o = 0; o < 64; ++o) workbench.GetAttributes(o, nullptr, nullptr, &items);
    }
  }
  // Without this check the test would pass on a folder with no images in it.
  EXPECT_GE(images, 3u);
}

}  // namespace
