// Conversion of kit plain cells into coded cells: the main pass's tables,
// the building steps' codes, the grids and overview list, and the round trip
// through the coded cell's writer and reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/bcm_build.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/cell/road_net.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/relief/elevation_surface.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "kwlib/files/time_stamps.h"
#include "kwlib/workbench/cell/coded_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;
namespace layout = kwlib::cell::bcm;
using kwlib::cell::CellPoint;
using kwtest::KitCell;
using kwtest::KitEdge;
using kwtest::KitFeature;

std::unique_ptr<mt::QnmMap> buildMap(const std::string& keys) {
  auto map = std::make_unique<mt::QnmMap>();
  kwtest::CatalogText text;
  text.line("#title:x");
  if (!keys.empty()) text.line(keys);
  text.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  EXPECT_TRUE(map->ReadCatalogText(text.text().c_str(), "/maps/m.qnm", nullptr));
  return map;
}

// A plain cell loaded with the conversion settings (no coordinate bits
// dropped unless asked) and its coded cell.
struct BuiltCell {
  std::unique_ptr<mt::QnmMap> map = buildMap("#scamax:1000000");
  mt::CDataCell plain;
  mt::CDataCellBcm cell;
  mt::BcmBuildContext build;
  std::string bytes;

  bool load(const KitCell& kit, const char* bits = "0", bool firstFlag = false, bool web = false) {
    if (!plain.SetConversionSettings("c.qnm", *map, firstFlag, false, false, bits)) return false;
    bytes = kit.bytes();
    mt::CellLoadRequest request;
    request.webA = request.webB = web;
    if (!plain.LoadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, request)) return false;
    build.cell = &cell;
    build.plain = &plain;
    build.options.mapType = plain.MapType();
    return true;
  }
  bool run(const KitCell& kit, const mt::BcmBuildRequest& request = {}, std::uint32_t boxThreshold = 2) {
    if (!load(kit, "0", request.firstFlag)) return false;
    build.options.boxThreshold = boxThreshold;
    return mt::BuildFromPlain(build, request);
  }
};

KitEdge edgeOf(std::vector<kwtest::KitPoint> vertices) {
  KitEdge edge;
  edge.vertices = std::move(vertices);
  return edge;
}

// A straight edge of n points from (x, y), one unit apart in x.
KitEdge edgeOfLength(std::int32_t x, std::int32_t y, std::uint32_t n) {
  KitEdge edge;
  for (std::uint32_t i = 0; i < n; ++i) edge.vertices.push_back({x + std::int32_t(i), y + std::int32_t(i % 3)});
  return edge;
}

KitCell emptyCell(double size = 100000) {
  KitCell kit;
  kit.window[2] = kit.window[3] = size;
  return kit;
}

std::vector<std::uint8_t> tableBytes(const cArray& table) {
  const auto* p = static_cast<const std::uint8_t*>(table.items);
  return p ? std::vector<std::uint8_t>(p, p + std::size_t(table.count) * table.itemSize) : std::vector<std::uint8_t>{};
}

layout::LineRecord lineRecord(const mt::CDataCellBcm& cell, std::uint32_t line) {
  layout::LineRecord record;
  EXPECT_TRUE(layout::readLine(layout::tableOf(cell.tables().lines), line, &record));
  return record;
}

layout::ObjectRecord objectRecord(const mt::CDataCellBcm& cell, std::uint32_t object) {
  layout::ObjectRecord record;
  EXPECT_TRUE(layout::readObject(layout::tableOf(cell.tables().objects), object, &record));
  return record;
}

TEST(MapToolBcmBuild, LineRecordsByPointCountAndBoxThreshold) {
  KitCell kit = emptyCell();
  kit.edges = {edgeOfLength(10, 10, 2), edgeOfLength(100, 100, 20), edgeOfLength(300, 300, 21),
               edgeOfLength(70000, 500, 21), edgeOfLength(900, 900, 1)};
  BuiltCell built;
  ASSERT_TRUE(built.run(kit, {}, 20));
  const mt::CDataCellBcm& cell = built.cell;
  ASSERT_EQ(cell.tables().lines.count, 6u);
  EXPECT_EQ(tableBytes(cell.tables().lines).size(), 36u);
  const auto lines = tableBytes(cell.tables().lines);
  EXPECT_TRUE(std::all_of(lines.begin(), lines.begin() + 6, [](std::uint8_t b) { return b == 0; }));  // record 0
  struct Case {
    std::uint32_t line;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {1, 0},                                                                   // 2 points: no geometry bytes
      {2, layout::kLineCoded},                                                  // 20 points: no box
      {3, layout::kLineCoded | layout::kLineBox | layout::kLineShortBox},       // 21 points: 16-bit box
      {4, layout::kLineCoded | layout::kLineBox},                               // x beyond 0xFFFF: 24-bit box
  };
  for (const Case& c : cases) EXPECT_EQ(lineRecord(cell, c.line).flags, c.flags) << c.line;
  EXPECT_EQ(lineRecord(cell, 2).end, 0u);  // the 2-point line wrote nothing into the geometry stream
  EXPECT_TRUE(std::all_of(lines.begin() + 30, lines.end(), [](std::uint8_t b) { return b == 0; }));  // one point

  // Decoded back, every line has its points.
  mt::CDataCellBcm& readable = built.cell;
  for (std::uint32_t line = 1; line <= 4; ++line) {
    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    ASSERT_TRUE(readable.GetLineGeometry(line, nullptr, &count, &points, nullptr)) << line;
    ASSERT_EQ(count, kit.edges[line - 1].vertices.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(points[i].x, kit.edges[line - 1].vertices[i].x);
      EXPECT_EQ(points[i].y, kit.edges[line - 1].vertices[i].y);
    }
  }
}

TEST(MapToolBcmBuild, OverlongLineGetsZeroRecord) {
  KitCell kit = emptyCell();
  kit.edges = {edgeOfLength(10, 10, 32766), edgeOfLength(10, 20, 32767)};
  BuiltCell built;
  ASSERT_TRUE(built.run(kit));
  EXPECT_NE(lineRecord(built.cell, 1).flags, 0u);
  const auto lines = tableBytes(built.cell.tables().lines);
  EXPECT_TRUE(std::all_of(lines.begin() + 12, lines.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(MapToolBcmBuild, SharedPointsForLineEndsNotForPointObjects) {
  KitCell kit = emptyCell();
  kit.nodes = {{700, 700}, {700, 700}};
  kit.edges = {edgeOf({{10, 10}, {500, 500}}), edgeOf({{500, 500}, {900, 10}})};
  kit.features = {{1, 0, {}}};
  kit.references = {{1, 1u << 8 | 1}, {1, 2u << 8 | 1}};
  BuiltCell built;
  ASSERT_TRUE(built.run(kit));
  // Three line ends, the shared one once; each point object its own entry.
  EXPECT_EQ(built.cell.tables().points.count, 5u);
  EXPECT_EQ(lineRecord(built.cell, 1).end, lineRecord(built.cell, 2).start);
  const auto a = objectRecord(built.cell, 1), b = objectRecord(built.cell, 2);
  EXPECT_EQ(a.kind, layout::kKindPoint);
  EXPECT_NE(a.reference, b.reference);
  EXPECT_NE(a.reference, lineRecord(built.cell, 1).end);
}

TEST(MapToolBcmBuild, StoredBoxFormsAndPartRecords) {
  KitCell kit = emptyCell(200000);
  kit.edges = {edgeOf({{0, 0}, {0xFFFE, 10}}), edgeOf({{0, 0}, {0xFFFF, 10}}), edgeOf({{5, 5}, {6, 6}}),
               edgeOf({{7, 7}, {8, 8}}), edgeOf({{6, 6}, {7, 7}})};
  kit.lines = {{{1u << 8}, false}, {{2u << 8}, false}, {{3u << 8, 5u << 8 | 0x10}, false}};
  kit.features = {{1, 0, {}}};
  // Line objects on the edge groups; an area of the third group.
  kit.references = {{1, 1u << 8 | 4}, {1, 2u << 8 | 4}, {1, 3u << 8 | 4}, {1, 1u << 8 | 8}};
  kit.areas = {{3u << 8}};
  BuiltCell built;
  ASSERT_TRUE(built.load(kit)) << kwlib::describeFault(built.plain.LastFault()) << built.plain.LastError();
  ASSERT_TRUE(built.run(kit));
  const auto shortBox = objectRecord(built.cell, 1), longBox = objectRecord(built.cell, 2);
  EXPECT_EQ(shortBox.flags & 0x60, 0x60);
  EXPECT_EQ(longBox.flags & 0x60, 0x20);
  EXPECT_EQ(longBox.reference - shortBox.reference, 4u);  // three box records and one part record
  const auto parts = tableBytes(built.cell.tables().parts);
  const auto twoRuns = objectRecord(built.cell, 3);
  EXPECT_EQ(twoRuns.count, 2u);
  const std::size_t second = (twoRuns.reference + 3 + 1) * 3;
  EXPECT_EQ(parts[second], 0xAA);  // line 5 backwards as the part's second run
  EXPECT_EQ(parts[second + 1], 0);
  EXPECT_EQ(parts[second + 2], 0);
  // The area: its part records, then the empty triangle list.
  const auto area = objectRecord(built.cell, 4);
  EXPECT_EQ(area.kind, layout::kKindArea);
  const std::size_t after = (area.reference + 3 + area.count) * 3;
  ASSERT_EQ(parts.size(), after + 3);
  EXPECT_EQ(parts[after], 0xFF);
  EXPECT_EQ(parts[after + 1], 0);
}

TEST(MapToolBcmBuild, CountCode) {
  struct Case {
    std::uint32_t value;
    std::vector<std::uint8_t> bytes;
  };
  for (const Case& c : {Case{100, {0xC8}}, Case{200, {0x91, 0x01}}, Case{127, {0xFE}}, Case{128, {0x01, 0x01}}}) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(mt::bcm::putCountCode(out, c.value));
    EXPECT_EQ(out, c.bytes) << c.value;
    std::vector<std::uint8_t> place(c.bytes.size(), 0);
    EXPECT_TRUE(mt::bcm::rewriteCount(place.data(), static_cast<std::uint32_t>(place.size()), c.value));
    EXPECT_EQ(place, c.bytes);
  }
}

// One point object per attribute; the stored type byte of each record.
TEST(MapToolBcmBuild, PoolAttributeTypes) {
  struct Case {
    std::uint8_t sourceType;
    std::uint32_t value;
    std::uint8_t storedType;
    std::int32_t decoded;
  };
  const Case cases[] = {
      {6, static_cast<std::uint32_t>(-127), 14, -127}, {6, static_cast<std::uint32_t>(-128), 12, -128},
      {6, 40000, 1, 40000},                            {0xFA, 255, 13, 255},
      {0xFA, 256, 11, 256},                            {0xFA, 70000, 10, 70000},
      {5, 0xFFFE, 14, -2},                             {0xFB, 0xFFFE, 11, 0xFFFE},
      {1, 200, 13, 200},                               {4, 0xFE, 14, -2},
      {7, 9, 10, 9},                                   {21, 77, 2, 77},
  };
  KitCell kit = emptyCell();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    kit.nodes.push_back({std::int32_t(i), 0});
    kit.features.push_back({1, 0, {{9, cases[i].sourceType, cases[i].value}}});
    kit.references.push_back({std::int32_t(i + 1), std::uint32_t(i + 1) << 8 | 1});
  }
  BuiltCell built;
  ASSERT_TRUE(built.run(kit));
  const auto stream = tableBytes(built.cell.tables().attributes);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto record = objectRecord(built.cell, static_cast<std::uint32_t>(i + 1));
    EXPECT_EQ(stream[record.attributes + 5], cases[i].storedType) << i;
    std::vector<kwlib::cell::AttributeItem> items;
    ASSERT_TRUE(built.cell.GetAttributes(static_cast<std::uint32_t>(i + 1), nullptr, nullptr, &items, nullptr));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].integer, cases[i].decoded) << i;
  }
}

TEST(MapToolBcmBuild, RoadClassScalesFilterAndSlash) {
  KitCell kit = emptyCell();
  kit.texts = std::u16string(u"North/South\0", 12);
  kit.nodes = {{1, 1}, {2, 2}, {3, 3}};
  kit.features = {{1, 0, {{17508, 6, 19}, {133, 6, 300000}, {132, 6, 100}, {5000, 6, 1}}},
                  {1, 0, {{17508, 6, 20}, {17537, 6, 0x101}, {133, 6, 700000}, {132, 6, 50}}},
                  {1, 0, {{17508, 6, 7}, {133, 6, 1000}, {20, 8, 0}}}};
  kit.references = {{1, 1u << 8 | 1}, {2, 2u << 8 | 1}, {3, 3u << 8 | 1}};
  {
    BuiltCell built;
    mt::BcmBuildRequest request;
    request.slash = true;
    ASSERT_TRUE(built.run(kit, request));
    std::vector<kwlib::cell::AttributeItem> items;
    ASSERT_TRUE(built.cell.GetAttributes(1, nullptr, nullptr, &items, nullptr));
    EXPECT_EQ(items[0].integer, 16);   // 19 becomes 16
    EXPECT_EQ(items.size(), 4u);       // no filter
    ASSERT_TRUE(built.cell.GetAttributes(2, nullptr, nullptr, &items, nullptr));
    EXPECT_EQ(items[0].integer, 12);   // a road kind of low byte 1
    ASSERT_TRUE(built.cell.GetAttributes(3, nullptr, nullptr, &items, nullptr));
    EXPECT_EQ(std::u16string(items[2].text), u"North");  // the stored text ends before the slash
    EXPECT_EQ(built.cell.params().largestShownScale, 700000);
    EXPECT_EQ(built.cell.params().smallestShownScale, 0);  // one object without 132
  }
  kit.features[2].attributes.pop_back();
  kit.features[2].attributes.push_back({132, 6, 30});
  kit.features[1].attributes.erase(kit.features[1].attributes.begin() + 2);  // no 133
  BuiltCell built;
  ASSERT_TRUE(built.run(kit));
  EXPECT_EQ(built.cell.params().largestShownScale, -1);
  EXPECT_EQ(built.cell.params().smallestShownScale, 30);
}

TEST(MapToolBcmBuild, FilteredAttributesKeepScaleAndRoadCodes) {
  KitCell kit = emptyCell();
  kit.nodes = {{1, 1}};
  kit.features = {{1, 0, {{5000, 6, 1}, {133, 6, 1000}, {17508, 6, 3}, {9, 6, 2}}}};
  kit.references = {{1, 1u << 8 | 1}};
  BuiltCell built;
  ASSERT_TRUE(built.load(kit, "0", true));
  kwlib::cell::bcm::ObjectRecord record;
  built.cell.params() = built.plain.store().params();
  ASSERT_TRUE(mt::BcmBuild_CodeAttributesPool(built.build, 1, true, false, record));
  EXPECT_EQ(built.build.attributes[2], 2);  // 133 and 17508 only
}

TEST(MapToolBcmBuild, TextsCodedByAlphabetUpTo254Characters) {
  for (const std::uint32_t distinct : {254u, 255u}) {
    KitCell kit = emptyCell();
    for (std::uint32_t i = 0; i < distinct; ++i) kit.texts.push_back(static_cast<char16_t>(0x100 + i));
    kit.texts.push_back(0);
    BuiltCell built;
    ASSERT_TRUE(built.run(kit));
    const mt::BcmTables& t = built.cell.tables();
    if (distinct == 254) {
      EXPECT_EQ(t.alphabet.count, 254u);
      EXPECT_EQ(t.textPool.count, 255u);
      EXPECT_EQ(tableBytes(t.textPool).back(), 0xFF);
      EXPECT_EQ(t.textBuffer.count, 0u);
    } else {
      EXPECT_EQ(t.textPool.count, 0u);
      EXPECT_EQ(t.textBuffer.count, 256u);  // the 16-bit texts, end mark included
    }
  }
}

TEST(MapToolBcmBuild, InlineTextsWithoutSuffixAndAlphabetLimit) {
  KitCell kit = emptyCell();
  kit.texts = std::u16string(u"Main street (old)\0", 18);
  kit.nodes = {{1, 1}};
  kit.features = {{1, 0, {{102, 8, 0}, {5000, 6, 1}}}};
  kit.references = {{1, 1u << 8 | 1}};
  BuiltCell built;
  ASSERT_TRUE(built.run(kit));
  built.build.attributes.clear();
  const std::int64_t offset = mt::BcmBuild_CodeAttributesInline(built.build, true, true, 1, nullptr, true);
  ASSERT_EQ(offset, 0);
  const auto& out = built.build.attributes;
  ASSERT_EQ(out[2], 1);  // the filter keeps the name only
  EXPECT_EQ(out[5], 15);
  std::u16string decoded;
  for (std::size_t i = 6; out[i] != 0; ++i) decoded.push_back(built.build.alphabet[out[i] - 1u]);
  EXPECT_EQ(decoded, u"Main street");
  EXPECT_EQ(built.build.nameTable[2], 13u);  // type byte, 11 codes, end
  EXPECT_EQ(built.build.nameBytes.size(), 13u);

  // An alphabet index that does not fit a byte fails the object.
  KitCell wide = emptyCell();
  for (std::uint32_t i = 0; i < 300; ++i) wide.texts.push_back(static_cast<char16_t>(0x100 + i));
  wide.texts.push_back(0);
  wide.nodes = {{1, 1}};
  wide.features = {{1, 0, {{102, 8, 0}}}};
  wide.references = {{1, 1u << 8 | 1}};
  BuiltCell overflow;
  ASSERT_TRUE(overflow.run(wide));
  EXPECT_EQ(mt::BcmBuild_CodeAttributesInline(overflow.build, true, true, 1, nullptr, false), -1);
}

// Objects over 40 bands of y 0 .. 4000: rows hold the first object and the
// running count of the row's objects that end before each band.
TEST(MapToolBcmBuild, Grid40RowsAndObjectOrder) {
  KitCell kit = emptyCell(4000);
  kit.nodes = {{5, 2050}, {5, 50}, {5, 1050}};
  kit.edges = {edgeOf({{0, 60}, {10, 1550}})};
  kit.features = {{1, 0, {{133, 6, 1000}}}};
  kit.references = {{1, 1u << 8 | 1}, {1, 2u << 8 | 1}, {1, 1u << 8 | 2}, {1, 3u << 8 | 1}};
  BuiltCell built;
  mt::BcmBuildRequest request;
  request.firstFlag = true;
  ASSERT_TRUE(built.run(kit, request));
  mt::CDataCellBcm& cell = built.cell;
  ASSERT_EQ(cell.tables().grid.count, 40u);
  EXPECT_EQ(cell.params().gridRows, 40);
  const auto grid = layout::tableOf(cell.tables().grid);
  // Sorted: the void object 0 (bands 0, 0), the point of row 0, the line of
  // rows 0 to 15, then the points of rows 10 and 20.
  EXPECT_EQ(layout::gridValue(grid, 0, 0), 0u);
  EXPECT_EQ(layout::gridValue(grid, 0, 1), 2u);
  EXPECT_EQ(layout::gridValue(grid, 0, 15), 2u);
  EXPECT_EQ(layout::gridValue(grid, 0, 16), 3u);
  EXPECT_EQ(layout::gridValue(grid, 10, 0), 3u);
  EXPECT_EQ(layout::gridValue(grid, 10, 10), 0u);
  EXPECT_EQ(layout::gridValue(grid, 10, 11), 1u);
  EXPECT_EQ(layout::gridValue(grid, 20, 0), 4u);
  EXPECT_EQ(layout::gridValue(grid, 5, 0), layout::kEmptyGridRow);
  EXPECT_EQ(built.build.reorder, (std::vector<std::uint32_t>{0, 4, 1, 2, 3}));
  EXPECT_EQ(objectRecord(cell, 2).kind, layout::kKindLine);
  // The companion index: flag 1, every object listed, texts dropped.
  EXPECT_TRUE(cell.params().flags & layout::kFlag257Rows);
  EXPECT_EQ(cell.tables().companion.count, 5u);
  EXPECT_EQ(cell.tables().grid257.count, 256u);
  EXPECT_EQ(cell.tables().overview.count, 0u);
  EXPECT_EQ(cell.params().overviewScale, -1);
}

// Point objects with their 133 values; the overview list needs a largest
// scale of 500 000 and more than 9 999 objects.
KitCell overviewCell(std::uint32_t objects, std::uint32_t small133) {
  KitCell kit = emptyCell(100000);
  kit.features = {{1, 0, {{133, 6, 2000000}}}, {1, 0, {{133, 6, small133}}}};
  for (std::uint32_t i = 0; i < objects; ++i) {
    kit.nodes.push_back({std::int32_t(i % 1000), std::int32_t(i / 1000)});
    kit.references.push_back({i % 2 ? 2 : 1, (i + 1) << 8 | 1});
  }
  return kit;
}

TEST(MapToolBcmBuild, OverviewList) {
  {
    BuiltCell built;
    ASSERT_TRUE(built.run(overviewCell(9998, 100)));  // 9 999 objects with the void one
    EXPECT_TRUE(mt::BuildOverviewList(built.build, false, false, 1500000));
    EXPECT_EQ(built.cell.tables().overview.count, 0u);
    EXPECT_EQ(built.cell.params().overviewScale, -1);
  }
  BuiltCell built;
  ASSERT_TRUE(built.run(overviewCell(9999, 100)));
  ASSERT_EQ(built.build.options.mapType, 1);
  EXPECT_TRUE(mt::BuildOverviewList(built.build, false, false, 1500000));
  EXPECT_EQ(built.cell.params().overviewScale, 2000000);  // type 1 maps 1 500 000 to 2 000 000
  const auto list = layout::tableOf(built.cell.tables().overview);
  ASSERT_EQ(list.count, 5000u);  // the objects whose 133 reaches half the overview scale
  EXPECT_EQ(list.item(0)[0], 1);
  EXPECT_EQ(list.item(1)[0], 3);
  EXPECT_TRUE(mt::BuildOverviewList(built.build, false, true, 1500000));  // skipped
  EXPECT_EQ(built.cell.tables().overview.count, 0u);
}

// A kit cell through the whole conversion, the writer and the reader: the
// same objects, attributes and points, at the cell's shift.
TEST(MapToolBcmBuild, ConvertWriteAndReadBack) {
  KitCell kit = emptyCell(50000);
  kit.texts = std::u16string(u"Elm road\0", 9);
  kit.nodes = {{1001, 2003}};
  kwtest::KitEdge a = edgeOf({{10, 21}, {2001, 3005}, {4003, 4007}});
  a.mainHeights = {5, 6, 7};
  a.interleavedHeights = true;
  kit.edges = {a, edgeOf({{4003, 4007}, {9001, 9001}})};
  kit.lines = {{{1u << 8, 2u << 8}, false}};
  kit.areas = {{1u << 8}};
  kit.features = {{1652, 0, {{133, 6, 700000}, {20, 8, 0}, {21, 1, 4}}}, {10, 0, {{132, 6, 3}}}};
  kit.references = {{1, 1u << 8 | 4}, {2, 1u << 8 | 1}, {2, 1u << 8 | 8}};

  BuiltCell built;
  mt::BcmConvertRequest request;
  request.cellName = "c.qnm";
  request.map = built.map.get();
  const std::string bytes = kit.bytes();
  request.bytes = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  request.firstFlag = false;
  request.bitsRemove = "2";
  ASSERT_TRUE(mt::ConvertFromQnm(request, built.plain, built.cell, built.build));
  cArray image;
  cArray_Init(&image, 1, 4096);
  ASSERT_TRUE(built.cell.WriteCell(false, &image, 1, 2, nullptr));
  mt::CDataCellBcm read;
  ASSERT_TRUE(read.ParseImage(static_cast<const std::uint8_t*>(image.items), image.count, nullptr, true, false));
  cArray_Free(&image);
  const std::int32_t shift = read.params().shift;
  EXPECT_EQ(shift, 2);
  const auto at = [&](std::int32_t v) { return v & ~((1 << shift) - 1); };

  EXPECT_EQ(read.params().objectCount, 4);
  CellPoint centre;
  EXPECT_EQ(read.GetObjectInfo(2, nullptr, &centre, nullptr, nullptr, nullptr), mt::kClassPoint);
  EXPECT_EQ(centre.x, at(1001));
  EXPECT_EQ(centre.y, at(2003));
  std::uint32_t parts = 0;
  bool heights = false;
  EXPECT_EQ(read.GetObjectInfo(1, &parts, nullptr, nullptr, &heights, nullptr), mt::kClassLine);
  EXPECT_EQ(parts, 2u);
  EXPECT_EQ(read.GetObjectInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), mt::kClassArea);
  EXPECT_FALSE(read.ObjectExists(0));

  std::vector<CellPoint> points;
  std::uint32_t counter = 0, count = 0;
  const CellPoint* run = nullptr;
  while (read.NextPart(1, &counter, nullptr, nullptr, nullptr, nullptr, &count, &run, nullptr))
    points.insert(points.end(), run, run + count);
  const std::vector<std::pair<int, int>> expected = {{10, 21}, {2001, 3005}, {4003, 4007}, {4003, 4007}, {9001, 9001}};
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, at(expected[i].first)) << i;
    EXPECT_EQ(points[i].y, at(expected[i].second)) << i;
  }

  std::uint16_t classCode = 0;
  std::vector<kwlib::cell::AttributeItem> items;
  ASSERT_TRUE(read.GetAttributes(1, &classCode, nullptr, &items, nullptr));
  EXPECT_EQ(classCode, 1652);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].integer, 700000);
  EXPECT_EQ(std::u16string(items[1].text), u"Elm road");
  EXPECT_EQ(items[2].integer, 4);
  EXPECT_EQ(read.params().largestShownScale, -1);  // objects 2 and 3 have no 133
}

TEST(MapToolBcmBuild, InlinePathOfAnEmptyCellAndUndefinedMapFailing) {
  KitCell kit = emptyCell();
  BuiltCell built;
  mt::BcmBuildRequest request;
  request.alternative = true;
  EXPECT_TRUE(built.run(kit, request));
  EXPECT_EQ(built.cell.tables().objects.count, 0u);

  mt::CDataCell plain;
  mt::CDataCellBcm cell;
  mt::BcmBuildContext build;
  const auto undefined = buildMap("#scamax:20000000");
  mt::BcmConvertRequest convert;
  convert.cellName = "c.qnm";
  convert.map = undefined.get();
  const std::string bytes = kit.bytes();
  convert.bytes = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  EXPECT_FALSE(mt::ConvertFromQnm(convert, plain, cell, build));
  EXPECT_EQ(plain.LastError(), mt::kCellErrorMapType);
}

}  // namespace

namespace {

// Writes the map as a cell container (beside it, or in the folder) with
// the options' cell converter; the container's path.
bool writeContainer(mt::QnmMap& map, const char* folder, const mt::ContainerWriteOptions& options,
                    std::string* path, bool* allCells, std::string* messages) {
  cStdFile file;
  cStdFile_Init(&file);
  bool ok = mt::CreateContainerFile(folder, &file, map, options.net, options.web);
  *path = ok && cStdFile_GetPath(&file) ? cStdFile_GetPath(&file) : "";
  ok = ok && mt::WriteContainer(map, options, &file, allCells, messages) && mt::WriteContainerChecksum(&file);
  cStdFile_Close(&file);
  cStdFile_Free(&file);
  return ok;
}

// A kit map's cell converted while its container is written: the workbench
// opens the container, and its coded-cell reader sees the objects the map
// tool's reader sees.
TEST(MapToolBcmBuild, ContainerCellsReadAlikeInBothPrograms) {
  kwlib::setClockForTesting([] { return std::time_t(1700000000); });
  KitCell kit = emptyCell(50000);
  kit.texts = std::u16string(u"Elm road\0", 9);
  kit.nodes = {{1001, 2003}};
  kit.edges = {edgeOf({{10, 21}, {2001, 3005}, {4003, 4007}}), edgeOf({{4003, 4007}, {9001, 9001}})};
  kit.lines = {{{1u << 8, 2u << 8}, false}};
  kit.features = {{1652, 0, {{133, 6, 700000}, {20, 8, 0}}}, {10, 0, {{132, 6, 3}}}};
  kit.references = {{1, 1u << 8 | 4}, {2, 1u << 8 | 1}};
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.line("#title:x").line("#scamax:1000000").extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("a.qnm", 56, 37, 55, 38);
  const std::string qnm = (folder.path() / "Kit.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(qnm, {{"Catalog", text.text()}, {"a.qnm", kit.bytes()}}));

  mt::QnmMap map;
  ASSERT_TRUE(map.Open(qnm.c_str(), nullptr, nullptr, nullptr));
  mt::BcmConvertRequest settings;
  settings.map = &map;
  settings.load.net = false;
  mt::ContainerWriteOptions options;
  options.convertCell = mt::MakeBcmCellConverter(settings);
  std::string path, messages;
  bool allCells = false;
  ASSERT_TRUE(writeContainer(map, nullptr, options, &path, &allCells, &messages)) << messages;
  EXPECT_TRUE(allCells);
  kwlib::setClockForTesting({});

  kwlib::workbench::QnmMap wb;
  int kind = 0;
  kwlib::workbench::QnmExtent extent;
  ASSERT_EQ(wb.Open(path.c_str(), &kind, &extent), 1);
  const std::string image = (folder.path() / "a.out").string();
  ASSERT_EQ(wb.ExtractMember("a.bcm", platform::win::utf8ToUtf16(image).c_str()), 1);
  const std::string bytes = kwtest::readFile(image);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

  kwlib::workbench::CDataCellBcm wbCell;
  ASSERT_EQ(wbCell.OpenBytes(span, "a.bcm"), 1);
  mt::CDataCellBcm mtCell;
  std::uint8_t key[layout::kKeySize];
  mt::CDataCellBcm::MemberKey("a.bcm", key);
  ASSERT_TRUE(mtCell.ParseImage(span.data(), static_cast<std::uint32_t>(span.size()), key, true, false));
  ASSERT_EQ(wbCell.GetParameters().objectCount, mtCell.params().objectCount);
  for (std::uint32_t o = 0; o < static_cast<std::uint32_t>(mtCell.params().objectCount); ++o) {
    CellPoint a, b;
    const kwlib::cell::CellBox* boxA = nullptr;
    const kwlib::cell::CellBox* boxB = nullptr;
    const int kindA = mtCell.GetObjectInfo(o, nullptr, &a, &boxA, nullptr, nullptr);
    const int kindB = wbCell.GetObjectInfo(o, nullptr, &b, &boxB, nullptr);
    EXPECT_EQ(kindA != mt::kClassNone, kindB != 0) << o;
    if (kindA == mt::kClassNone) continue;
    EXPECT_EQ(a.x, b.x) << o;
    EXPECT_EQ(a.y, b.y) << o;
    std::uint16_t classA = 0, classB = 0;
    std::uint32_t countA = 0, countB = 0;
    std::vector<kwlib::cell::AttributeItem> items, wbItems;
    ASSERT_TRUE(mtCell.GetAttributes(o, &classA, &countA, &items, nullptr));
    EXPECT_GT(wbCell.GetAttributes(o, &classB, &countB, &wbItems), 0);
    ASSERT_EQ(items.size(), wbItems.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].code, wbItems[k].code);
      EXPECT_EQ(items[k].integer, wbItems[k].integer);
    }
    EXPECT_EQ(classA, classB);
    EXPECT_EQ(countA, countB);
  }
}

}  // namespace

namespace {

mt::BcmBuildRequest routeRequest(bool areaFilter = false) {
  mt::BcmBuildRequest request;
  request.alternative = true;
  request.firstFlag = true;
  request.areaFilter = areaFilter;
  return request;
}

// Route cells: lines of more points than the box threshold are thinned,
// none with the area filter; their count code keeps the width first chosen.
TEST(MapToolBcmBuildRoutes, LinesThinnedAboveTheBoxThreshold) {
  KitCell kit = emptyCell(100000);
  const auto straight = [](std::int32_t y, std::uint32_t n) {
    KitEdge edge;
    for (std::uint32_t i = 0; i < n; ++i) edge.vertices.push_back({std::int32_t(100 + 8 * i), y});
    return edge;
  };
  kit.edges = {straight(100, 20), straight(200, 21), straight(300, 200)};
  kit.features = {{1652, 0, {{17508, 6, 16}}}};
  kit.references = {{1, 1u << 8 | 2}, {1, 2u << 8 | 2}, {1, 3u << 8 | 2}};
  for (const bool areaFilter : {false, true}) {
    BuiltCell built;
    ASSERT_TRUE(built.load(kit, "2", true));
    built.build.options.boxThreshold = 20;
    ASSERT_TRUE(mt::BuildFromPlain(built.build, routeRequest(areaFilter)));
    std::vector<std::uint32_t> counts;
    for (std::uint32_t line = 1; line <= 3; ++line) {
      std::uint32_t count = 0;
      ASSERT_TRUE(built.cell.GetLineGeometry(line, nullptr, &count, nullptr, nullptr));
      counts.push_back(count);
    }
    EXPECT_EQ(counts[0], 20u);
    if (areaFilter) {
      EXPECT_EQ(counts[1], 21u);
      EXPECT_EQ(counts[2], 200u);
    } else {
      EXPECT_LT(counts[1], 21u);
      EXPECT_LT(counts[2], 200u);
      EXPECT_GE(counts[2], 2u);
    }
    // The 256-band grid and the inline attributes of a route cell.
    EXPECT_TRUE(built.cell.params().flags & layout::kFlag257Rows);
    EXPECT_EQ(built.cell.tables().grid.count, 256u);
    EXPECT_EQ(built.cell.params().overviewScale, -1);  // "Ogl=" 1 skips the overview list
  }
}

TEST(MapToolBcmBuildRoutes, AreasAndUndefinedMapsFailTheCell) {
  KitCell kit = emptyCell();
  kit.edges = {edgeOf({{0, 0}, {10, 0}, {10, 10}, {0, 0}})};
  kit.lines = {{{1u << 8}, false}};
  kit.features = {{1, 0, {}}};
  kit.references = {{1, 1u << 8 | 2}};
  {
    BuiltCell built;
    ASSERT_TRUE(built.load(kit, "0", true));
    EXPECT_TRUE(mt::BuildFromPlain(built.build, routeRequest()));
    built.build.options.mapType = 0;
    EXPECT_FALSE(mt::BuildFromPlain(built.build, routeRequest()));
  }
  kit.references.push_back({1, 1u << 8 | 4});
  kit.areas = {{1u << 8}};
  kit.references.back().element = 1u << 8 | 8;
  BuiltCell built;
  ASSERT_TRUE(built.load(kit, "0", true));
  EXPECT_FALSE(mt::BuildFromPlain(built.build, routeRequest()));
  mt::BcmBuildRequest inlinePath = routeRequest();
  inlinePath.firstFlag = false;  // the inline builder takes areas
  EXPECT_TRUE(mt::BuildFromPlain(built.build, inlinePath));
  EXPECT_EQ(objectRecord(built.cell, 1).kind, layout::kKindInlineArea);
}

TEST(MapToolBcmBuildRoutes, GroupsOverviewRoadsAndRoadExponents) {
  const std::int32_t grid[6] = {4, 2, 0, 0, 400, 200};
  struct GroupCase {
    kwlib::cell::CellBox box;
    std::uint32_t column, row;
  };
  for (const GroupCase& c : {GroupCase{{0, 0, 10, 10}, 0, 0}, GroupCase{{150, 150, 170, 170}, 1, 1},
                             GroupCase{{390, 0, 900, 10}, 3, 0}, GroupCase{{-50, -50, -10, -10}, 0, 0}}) {
    std::uint32_t column = 9, row = 9;
    mt::BcmBuild_GroupCell(grid, c.box, &column, &row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
  }

  KitCell kit = emptyCell();
  kit.nodes = {{1, 1}, {2, 2}, {3, 3}};
  kit.features = {{1, 0, {{17508, 6, 10}}}, {1, 0, {{17508, 6, 19}}}, {1, 0, {}}};
  kit.references = {{1, 1u << 8 | 1}, {2, 2u << 8 | 1}, {3, 3u << 8 | 1}};
  BuiltCell built;
  ASSERT_TRUE(built.load(kit));
  struct RoadCase {
    std::int32_t set;
    int expected[3];
  };
  for (const RoadCase& c : {RoadCase{1, {1, 1, 0}}, RoadCase{2, {0, 1, 0}}, RoadCase{3, {0, 0, 0}}, RoadCase{4, {0, 1, 0}}}) {
    built.build.options.overviewRoadSet = c.set;
    for (std::uint32_t o = 1; o <= 3; ++o)
      EXPECT_EQ(mt::BcmBuild_IsOverviewRoad(built.build, o, false), c.expected[o - 1]) << c.set << " " << o;
  }
  built.build.options.mapType = 2;
  EXPECT_EQ(mt::BcmBuild_IsOverviewRoad(built.build, 3, true), 1);  // every object of an OSM country map

  mt::BcmConversionOptions options;
  options.mapType = 1;
  options.overviewGenType = 1;
  std::uint32_t tolerance = 0, mask = 0;
  mt::BcmBuild_RoadExponents(options, 2, 400000, &tolerance, &mask);
  EXPECT_EQ(tolerance, 511u);
  EXPECT_EQ(mask, 255u);
  options.overviewGenType = 7;  // limited to 3
  options.mapType = 3;
  mt::BcmBuild_RoadExponents(options, 2, 400000, &tolerance, &mask);
  EXPECT_EQ(options.overviewGenType, 3);
  EXPECT_EQ(tolerance, (1u << 9) - 1);
  EXPECT_EQ(mask, (1u << 8) - 1);
}

}  // namespace

namespace {

// A route cell of roads (edge vertices, road class) with every road in the
// overview list; the network builder works on it.
struct RoadCell {
  BuiltCell built;
  mt::RoadNetBuilder net;

  bool build(const std::vector<std::pair<std::vector<kwtest::KitPoint>, std::uint32_t>>& roads) {
    KitCell kit = emptyCell(100000);
    for (std::size_t r = 0; r < roads.size(); ++r) {
      KitEdge edge;
      edge.vertices = roads[r].first;
      kit.edges.push_back(edge);
      kit.features.push_back({1652, 0, {{17508, 6, roads[r].second}}});
      kit.references.push_back({std::int32_t(r + 1), std::uint32_t(r + 1) << 8 | 2});
    }
    if (!built.load(kit, "0", true) || !mt::BuildFromPlain(built.build, routeRequest(true))) return false;
    std::vector<std::uint8_t> list;
    for (std::uint32_t o = 0; o < built.cell.tables().objects.count; ++o)
      if (objectRecord(built.cell, o).kind == layout::kKindLine)
        for (unsigned b = 0; b < 3; ++b) list.push_back(static_cast<std::uint8_t>(o >> (8 * b)));
    cArray_Assign(&built.cell.tables().overview, static_cast<std::uint32_t>(list.size() / 3), list.data());
    built.cell.params().overviewScale = 400000;
    return net.Collect(built.cell, 0, 0, {});
  }
};

TEST(MapToolRoadNetwork, DeadEndsMergesAndJunctions) {
  {
    RoadCell lone;
    ASSERT_TRUE(lone.build({{{{0, 0}, {5000, 10}}, 16}}));
    ASSERT_EQ(lone.net.liveEdges(), 1u);
    EXPECT_TRUE(lone.net.DropDeadEnds(1));
    EXPECT_EQ(lone.net.liveEdges(), 0u);  // a road between two dead ends
  }
  {
    RoadCell through;
    ASSERT_TRUE(through.build({{{{0, 0}, {1000, 10}}, 9}, {{{1000, 10}, {2000, 0}}, 16}}));
    EXPECT_TRUE(through.net.MergeThroughNodes());
    EXPECT_EQ(through.net.liveEdges(), 1u);
    for (const auto& road : through.net.roads()) EXPECT_EQ(road.roadClass, 16);  // rank 300 against 290
    EXPECT_TRUE(through.built.cell.params().flags & layout::kFlagSimplifiedNetwork);
  }
  RoadCell junction;
  ASSERT_TRUE(junction.build({{{{0, 0}, {1000, 10}}, 9}, {{{1000, 10}, {2000, 0}}, 16}, {{{1000, 10}, {1000, 900}}, 10}}));
  EXPECT_TRUE(junction.net.MergeThroughNodes());
  EXPECT_EQ(junction.net.liveEdges(), 3u);  // three roads meet: no merge
}

// A road of inner + 2 points zigzagging along y.
std::vector<kwtest::KitPoint> zigzagRoad(std::int32_t y, std::uint32_t inner) {
  std::vector<kwtest::KitPoint> points;
  for (std::uint32_t i = 0; i < inner + 2; ++i) points.push_back({std::int32_t(100 * i), y + std::int32_t(i % 2) * 40});
  return points;
}

TEST(MapToolRoadNetwork, WrittenEdgesAndExtraRoadObjects) {
  const auto zigzag = zigzagRoad;
  RoadCell cell;
  ASSERT_TRUE(cell.build({{zigzag(1000, 11), 16}, {zigzag(5000, 10), 19}}));
  const std::uint32_t objects = cell.built.cell.tables().objects.count;
  const std::uint32_t lines = cell.built.cell.tables().lines.count;
  ASSERT_TRUE(cell.net.Rebuild());
  ASSERT_TRUE(cell.net.Write({}, {}));
  mt::CDataCellBcm& bcm = cell.built.cell;
  ASSERT_EQ(bcm.tables().objects.count, objects + 2);
  ASSERT_EQ(bcm.tables().lines.count, lines + 2);
  std::vector<std::uint32_t> boxed;
  for (std::uint32_t line = lines; line < lines + 2; ++line) {
    const auto record = lineRecord(bcm, line);
    std::uint32_t count = 0;
    ASSERT_TRUE(bcm.GetLineGeometry(line, nullptr, &count, nullptr, nullptr));
    boxed.push_back((record.flags & layout::kLineBox ? 1000 : 0) + count);
  }
  std::sort(boxed.begin(), boxed.end());
  EXPECT_EQ(boxed, (std::vector<std::uint32_t>{12, 1013}));  // 11 intermediate points store a box
  // The extra objects: one part each, the road class as attribute.
  for (std::uint32_t o = objects; o < objects + 2; ++o) {
    const auto record = objectRecord(bcm, o);
    EXPECT_EQ(record.kind, layout::kKindLine);
    EXPECT_EQ(record.count, 1u);
    std::uint16_t classCode = 0;
    std::vector<kwlib::cell::AttributeItem> items;
    ASSERT_TRUE(bcm.GetAttributes(o, &classCode, nullptr, &items, nullptr));
    EXPECT_EQ(classCode, 1652);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, 17508);
  }
}

// A large cell: its own geometry already fills the stream past 2^24 bytes
// (filled here, not stored). The network's lines take the far form and read
// back whole, with a box and without.
TEST(MapToolRoadNetwork, TheNetworkOfALargeCellLiesFarIntoTheGeometry) {
  const std::vector<kwtest::KitPoint> boxed = zigzagRoad(1000, 11), plain = zigzagRoad(5000, 10);
  RoadCell cell;
  ASSERT_TRUE(cell.build({{boxed, 16}, {plain, 19}}));
  mt::CDataCellBcm& bcm = cell.built.cell;
  cArray& geometry = bcm.tables().geometry;
  const std::vector<std::uint8_t> filler(layout::kFarGeometry - geometry.count + 7, 0);
  ASSERT_NE(cArray_InsertN(&geometry, geometry.count, static_cast<std::uint32_t>(filler.size()), filler.data()), nullptr);
  const std::uint32_t lines = bcm.tables().lines.count;
  ASSERT_TRUE(cell.net.Rebuild());
  ASSERT_TRUE(cell.net.Write({}, {}));
  ASSERT_EQ(bcm.tables().lines.count, lines + 2);
  std::vector<std::vector<kwtest::KitPoint>> read;
  for (std::uint32_t line = lines; line < lines + 2; ++line) {
    EXPECT_EQ(lineRecord(bcm, line).flags, layout::kLineCoded | layout::kLineShortBox) << "the far form";
    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    ASSERT_TRUE(bcm.GetLineGeometry(line, nullptr, &count, &points, nullptr));
    std::vector<kwtest::KitPoint> each;
    for (std::uint32_t i = 0; i < count; ++i) each.push_back({points[i].x, points[i].y});
    if (!each.empty() && each.front().x > each.back().x) std::reverse(each.begin(), each.end());
    read.push_back(each);
  }
  const auto same = [](const std::vector<kwtest::KitPoint>& a, const std::vector<kwtest::KitPoint>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y; });
  };
  EXPECT_TRUE((same(read[0], boxed) && same(read[1], plain)) || (same(read[0], plain) && same(read[1], boxed)));
}

// A road class without a merging rank (21) stops the merging where it meets
// it; the network is still written. A class that cannot be written (25)
// leaves the cell without a network and without the flag announcing one.
TEST(MapToolRoadNetwork, AClassWithoutARankStopsOnlyTheMerging) {
  RoadCell cell;
  ASSERT_TRUE(cell.build({{{{0, 0}, {1000, 10}}, 9}, {{{1000, 10}, {2000, 0}}, 21}, {{{2000, 0}, {3000, 10}}, 16}}));
  EXPECT_TRUE(cell.net.MergeThroughNodes());
  EXPECT_EQ(cell.net.liveEdges(), 2u);  // joined at the first node, not at the second
  const std::uint32_t objects = cell.built.cell.tables().objects.count;
  ASSERT_TRUE(cell.net.Rebuild());
  ASSERT_TRUE(cell.net.Write({}, {}));
  EXPECT_GT(cell.built.cell.tables().objects.count, objects);

  // A square with both diagonals: every corner a junction of three roads.
  RoadCell unwritable;
  const kwtest::KitPoint a{0, 0}, b{5000, 0}, c{5000, 5000}, d{0, 5000};
  ASSERT_TRUE(unwritable.build({{{a, b}, 10}, {{b, c}, 10}, {{c, d}, 10}, {{d, a}, 10}, {{a, c}, 25}, {{b, d}, 10}}));
  const std::uint32_t flags = unwritable.built.cell.params().flags;
  const std::uint32_t before = unwritable.built.cell.tables().objects.count;
  EXPECT_FALSE(mt::BcmBuild_RoadNetwork(unwritable.built.build, false));
  EXPECT_EQ(unwritable.built.cell.params().flags, flags);
  EXPECT_EQ(unwritable.built.cell.tables().objects.count, before);
}

}  // namespace

namespace {

// A web route cell stored in groups: lines and objects fall into the groups
// of their box centres, kept contiguous; the grouped image reads back whole.
TEST(MapToolBcmBuildRoutes, GroupedRouteCell) {
  KitCell kit = emptyCell(1000);
  kit.grid = true;
  const std::int32_t grid[6] = {2, 2, 0, 0, 1000, 1000};
  std::copy(std::begin(grid), std::end(grid), kit.gridValues);
  kit.edges = {edgeOf({{10, 10}, {100, 100}, {200, 50}}),     // group 0
               edgeOf({{600, 100}, {900, 200}}),               // group 1
               edgeOf({{100, 600}, {200, 900}}),               // group 2
               edgeOf({{700, 700}, {800, 900}})};              // group 3
  kit.nodes = {{50, 60}, {950, 950}};
  kit.texts = std::u16string(u"Elm\0", 4);
  kit.features = {{1652, 0, {{17508, 6, 16}, {102, 8, 0}}}};
  for (std::uint32_t e = 1; e <= 4; ++e) kit.references.push_back({1, e << 8 | 2});
  kit.references.push_back({1, 1u << 8 | 1});  // a point in group 0, after the line of group 3
  kit.references.push_back({1, 2u << 8 | 1});  // a point in group 3
  BuiltCell built;
  ASSERT_TRUE(built.load(kit, "0", true, true));
  ASSERT_TRUE(built.plain.GetParams()->flags & layout::kFlagGrouped);
  ASSERT_TRUE(mt::BuildFromPlain(built.build, routeRequest()));
  mt::CDataCellBcm& cell = built.cell;
  ASSERT_EQ(cell.tables().groups.count, 5u);
  struct Expected {
    std::uint32_t group, firstLine, lines, firstObject, objects;
  };
  // Object 0 has no attributes and takes the cell's box (group 3 of 2 x 2).
  for (const Expected& e : {Expected{0, 1, 1, 0xFFFFFFFFu, 0}, Expected{1, 2, 1, 0xFFFFFFFFu, 0},
                            Expected{2, 3, 1, 0xFFFFFFFFu, 0}, Expected{3, 4, 1, 0, 7}}) {
    mt::BcmGroup group;
    ASSERT_TRUE(mt::readGroup(cell.tables().groups, e.group, &group));
    EXPECT_EQ(group.ranges[mt::kRangeLines][0], e.firstLine) << e.group;
    EXPECT_EQ(group.ranges[mt::kRangeLines][1], e.lines) << e.group;
    EXPECT_EQ(group.ranges[mt::kRangeObjects][0], e.firstObject) << e.group;
    EXPECT_EQ(group.ranges[mt::kRangeObjects][1], e.objects) << e.group;
  }
  mt::BcmGroup last;
  ASSERT_TRUE(mt::readGroup(cell.tables().groups, 4, &last));
  EXPECT_TRUE(mt::isEmptyGroup(last));

  std::vector<CellPoint> centres;
  for (std::uint32_t o = 0; o < 7; ++o) {
    CellPoint c;
    centres.push_back(cell.GetObjectInfo(o, nullptr, &c, nullptr, nullptr, nullptr) == mt::kClassNone ? CellPoint{-1, -1} : c);
  }
  cArray image;
  cArray_Init(&image, 1, 4096);
  ASSERT_TRUE(cell.WriteCell(false, &image, 0, 0, nullptr));
  mt::CDataCellBcm read;
  ASSERT_TRUE(read.ParseImage(static_cast<const std::uint8_t*>(image.items), image.count, nullptr, true, false));
  cArray_Free(&image);
  for (std::uint32_t o = 0; o < 7; ++o) {
    CellPoint c;
    const CellPoint got =
        read.GetObjectInfo(o, nullptr, &c, nullptr, nullptr, nullptr) == mt::kClassNone ? CellPoint{-1, -1} : c;
    EXPECT_EQ(got.x, centres[o].x) << o;
    EXPECT_EQ(got.y, centres[o].y) << o;
  }
}

}  // namespace

namespace {

// Inline cells: the geographic frame of a kit cell as the builders' view
// turns it, relief models and elevation surfaces laid over it, and the cell
// built by the inline builder.
struct InlineCell {
  KitCell kit = emptyCell(1000);
  BuiltCell built;
  mt::MapView view;

  InlineCell() {
    mt::MapView_Init(&view);
    kit.features = {{1652, 0, {{133, 6, 700000}}}, {20, 0, {{21, 6, 7}}}};
  }
  // Adds an edge and an object on it (kind 9 a point on node n, 2 a line,
  // 10 an area); the new object's number.
  std::uint32_t add(std::vector<kwtest::KitPoint> points, std::uint32_t kind, std::int32_t feature = 1) {
    kit.edges.push_back(edgeOf(std::move(points)));
    kit.references.push_back({feature, std::uint32_t(kit.edges.size()) << 8 | kind});
    return std::uint32_t(kit.references.size());
  }
  std::uint32_t addPoint(std::int32_t x, std::int32_t y) {
    kit.nodes.push_back({x, y});
    kit.references.push_back({2, std::uint32_t(kit.nodes.size()) << 8 | 1});
    return std::uint32_t(kit.references.size());
  }
  std::uint32_t addSquare(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t feature = 1) {
    return add({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, 10, feature);
  }
  bool load() {
    if (!built.load(kit)) return false;
    mt::MapView_SetCellFrame(&view, *built.plain.GetParams());
    return true;
  }
  ReliefPoint geo(std::int32_t x, std::int32_t y, float z = 0) const {
    mt::IntPoint32 g;
    mt::MapView_DeviceToGeoPoint(&view, {x, y}, &g);
    return {g.x, g.y, z};
  }
  // A relief model over the right half of the cell: its outline (the first
  // height line) at 100 m and a height line at 300 m down its middle.
  bool reliefOverRightHalf(KwHeightAnalyzer& relief) const {
    const std::vector<ReliefPoint> outline = {geo(500, 0, 100), geo(1000, 0, 100), geo(1000, 1000, 100),
                                              geo(500, 1000, 100), geo(500, 0, 100)};
    const std::vector<ReliefPoint> ridge = {geo(750, 100, 300), geo(750, 900, 300)};
    for (const auto* line : {&outline, &ridge}) {
      if (!relief.startHeightLine(static_cast<std::uint32_t>(line->size()))) return false;
      for (const ReliefPoint& p : *line)
        if (!relief.addHeightLinePoint(p.x, p.y, p.z)) return false;
    }
    return relief.build();
  }
  // Builds the loaded cell.
  bool run(bool detail = true, bool areasOnly = false, KwHeightAnalyzer* relief = nullptr,
           KwElevationTools* surface = nullptr, std::int32_t extra = 0) {
    built.build.options.levelOfDetail = detail ? 1 : 0;
    built.build.options.extra = extra;
    built.build.relief = relief;
    built.build.surface = surface;
    mt::BcmBuildRequest request;
    request.alternative = true;
    request.secondFlag = areasOnly;
    return mt::BuildFromPlain(built.build, request);
  }
  mt::CDataCellBcm& cell() { return built.cell; }
  std::uint32_t objects() const { return built.cell.tables().objects.count; }
};

// The decoded points of an inline object.
std::vector<CellPoint> inlinePoints(mt::CDataCellBcm& cell, std::uint32_t object) {
  mt::InlineGeometry shape;
  EXPECT_TRUE(cell.GetInlineGeometry(object, &shape)) << object;
  return std::vector<CellPoint>(shape.points, shape.points + shape.count);
}

// Points, lines and areas inline; without the level-of-detail switch areas
// keep their rings only, with it they are triangulated; the areas-only
// switch leaves points and lines out.
TEST(MapToolBcmBuildInline, ObjectsByKindAndSwitches) {
  InlineCell in;
  in.addPoint(300, 400);
  in.add({{10, 10}, {200, 50}, {300, 20}}, 2);
  in.addSquare(100, 100, 200, 200);
  ASSERT_TRUE(in.load());

  ASSERT_TRUE(in.run(false));
  ASSERT_EQ(in.objects(), 3u);
  EXPECT_EQ(objectRecord(in.cell(), 0).kind, layout::kKindInlinePoint);
  CellPoint centre;
  EXPECT_EQ(in.cell().GetObjectInfo(0, nullptr, &centre, nullptr, nullptr, nullptr), mt::kClassPoint);
  EXPECT_EQ(centre.x, 300);
  EXPECT_EQ(centre.y, 400);
  const auto line = objectRecord(in.cell(), 1);
  EXPECT_EQ(line.kind, layout::kKindInlineLine);
  EXPECT_EQ(line.count, 3u);
  EXPECT_EQ(inlinePoints(in.cell(), 1).size(), 3u);
  const auto area = objectRecord(in.cell(), 2);
  EXPECT_EQ(area.kind, layout::kKindInlineArea);
  EXPECT_EQ(area.count, 0u);  // no triangles
  const auto geometry = tableBytes(in.cell().tables().geometry);
  ASSERT_GE(geometry.size(), area.reference + 5u);
  EXPECT_EQ(geometry[area.reference + 3] | geometry[area.reference + 4] << 8, 5);  // point count
  EXPECT_FALSE(in.cell().params().flags & layout::kFlagTriangles);
  std::uint16_t classCode = 0;
  std::vector<kwlib::cell::AttributeItem> items;
  ASSERT_TRUE(in.cell().GetAttributes(2, &classCode, nullptr, &items, nullptr));
  EXPECT_EQ(classCode, 1652);

  ASSERT_TRUE(in.run(true));
  ASSERT_EQ(in.objects(), 3u);
  const auto triangulated = objectRecord(in.cell(), 2);
  EXPECT_EQ(triangulated.count, 2u);
  EXPECT_FALSE(triangulated.flags & layout::kObjectHeights);
  EXPECT_TRUE(in.cell().params().flags & layout::kFlagTriangles);
  EXPECT_FALSE(in.cell().params().flags & 0x200u);
  const std::uint16_t* corners = nullptr;
  ASSERT_TRUE(in.cell().GetTriangles(2, &corners));
  for (int i = 0; i < 6; ++i) EXPECT_LT(corners[i], 5u) << i;
  EXPECT_EQ(in.cell().params().edgeCount, 0);

  ASSERT_TRUE(in.run(true, true));
  ASSERT_EQ(in.objects(), 1u);
  EXPECT_EQ(objectRecord(in.cell(), 0).kind, layout::kKindInlineArea);
}

}  // namespace

namespace {

// Ring thinning: a point between the last two kept ones on a vertical run
// is dropped; one beyond the older of them replaces the newer.
TEST(MapToolBcmBuildInline, RingThinningAlongVerticalRuns) {
  struct Case {
    const char* name;
    std::vector<kwtest::KitPoint> ring;
    std::vector<kwtest::KitPoint> kept;
  } cases[] = {
      {"0, 10, 5 keeps 0 and 10",
       {{500, 500}, {500, 600}, {500, 550}, {600, 550}, {600, 500}, {500, 500}},
       {{500, 500}, {500, 600}, {600, 550}, {600, 500}, {500, 500}}},
      {"0, 10, -5 keeps 0 and -5",
       {{500, 500}, {500, 600}, {500, 450}, {600, 450}, {600, 500}, {500, 500}},
       {{500, 500}, {500, 450}, {600, 450}, {600, 500}, {500, 500}}},
      {"a repeated point goes", {{100, 100}, {200, 100}, {200, 100}, {200, 200}, {100, 100}},
       {{100, 100}, {200, 100}, {200, 200}, {100, 100}}},
  };
  for (const Case& c : cases) {
    InlineCell in;
    in.add(c.ring, 10);
    ASSERT_TRUE(in.load());
    ASSERT_TRUE(in.run(false)) << c.name;
    ASSERT_EQ(in.objects(), 1u) << c.name;
    std::vector<CellPoint> points = inlinePoints(in.cell(), 0);
    // The outline may have been turned round for the triangulation.
    if (points.size() == c.kept.size() && (points[1].x != c.kept[1].x || points[1].y != c.kept[1].y))
      std::reverse(points.begin(), points.end());
    ASSERT_EQ(points.size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].x, c.kept[i].x) << c.name << " " << i;
      EXPECT_EQ(points[i].y, c.kept[i].y) << c.name << " " << i;
    }
  }
  // A ring that thins to three points leaves an area without rings: kept
  // with no points without the level-of-detail switch, dropped with it.
  InlineCell thin;
  thin.add({{100, 100}, {200, 100}, {200, 200}, {200, 150}}, 10);
  ASSERT_TRUE(thin.load());
  ASSERT_TRUE(thin.run(false));
  ASSERT_EQ(thin.objects(), 1u);
  const auto geometry = tableBytes(thin.cell().tables().geometry);
  const auto record = objectRecord(thin.cell(), 0);
  EXPECT_EQ(geometry[record.reference + 3] | geometry[record.reference + 4] << 8, 0);
  ASSERT_TRUE(thin.run(true));
  EXPECT_EQ(thin.objects(), 0u);
}

// Objects of more than 100 points store their box before their geometry.
TEST(MapToolBcmBuildInline, StoredBoxAboveOneHundredPoints) {
  InlineCell in;
  for (std::uint32_t n : {100u, 101u}) {
    std::vector<kwtest::KitPoint> points;
    for (std::uint32_t i = 0; i < n; ++i) points.push_back({std::int32_t(5 * i), std::int32_t(100 + (i % 2) * 9)});
    in.add(points, 2);
  }
  ASSERT_TRUE(in.load());
  ASSERT_TRUE(in.run());
  ASSERT_EQ(in.objects(), 2u);
  EXPECT_EQ(objectRecord(in.cell(), 0).flags & 0x60, 0);
  EXPECT_EQ(objectRecord(in.cell(), 1).flags & 0x60, 0x60);
  const kwlib::cell::CellBox* box = nullptr;
  ASSERT_EQ(in.cell().GetObjectInfo(1, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassInlineLine);
  EXPECT_EQ(box->x0, 0);
  EXPECT_EQ(box->y0, 100);
  EXPECT_EQ(box->x1, 500);
  EXPECT_EQ(box->y1, 109);
  EXPECT_EQ(inlinePoints(in.cell(), 1).size(), 101u);
}

// An area over the relief model's box becomes its part outside the relief
// outline and its part inside, both with the source's attributes; only the
// inside part has heights.
TEST(MapToolBcmBuildInline, AreasCutByTheReliefOutline) {
  InlineCell in;
  in.addSquare(100, 100, 900, 900);
  ASSERT_TRUE(in.load());
  KwHeightAnalyzer relief;
  ASSERT_TRUE(in.reliefOverRightHalf(relief));
  ASSERT_TRUE(in.run(true, false, &relief));
  ASSERT_EQ(in.objects(), 2u);
  const auto outside = objectRecord(in.cell(), 0), inside = objectRecord(in.cell(), 1);
  EXPECT_EQ(outside.attributes, inside.attributes);
  EXPECT_FALSE(outside.flags & layout::kObjectHeights);
  EXPECT_TRUE(inside.flags & layout::kObjectHeights);
  EXPECT_TRUE(in.cell().params().flags & 0x200u);
  const kwlib::cell::CellBox* box = nullptr;
  ASSERT_NE(in.cell().GetObjectInfo(0, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassNone);
  EXPECT_NEAR(box->x1, 500, 1);  // the outline comes through the view within one unit
  ASSERT_NE(in.cell().GetObjectInfo(1, nullptr, nullptr, &box, nullptr, nullptr), mt::kClassNone);
  EXPECT_NEAR(box->x0, 500, 1);
  mt::InlineGeometry shape;
  ASSERT_TRUE(in.cell().GetInlineGeometry(1, &shape));
  ASSERT_NE(shape.heights, nullptr);
  for (std::uint32_t i = 0; i < shape.count; ++i) {
    // Between the 100 m outline and the 300 m line, in tenths, also on the
    // outline, which comes through the view within a unit.
    EXPECT_GE(shape.heights[i], 990) << i;
    EXPECT_LE(shape.heights[i], 3010) << i;
  }
  EXPECT_EQ(shape.normalCount, 3 * in.cell().GetTriangleCount(1));

  // Without the level-of-detail switch nothing is cut.
  ASSERT_TRUE(in.run(false, false, &relief));
  EXPECT_EQ(in.objects(), 1u);
}

// Areas wait for a point or a line to be clipped: A before the line, B
// after the last object; A is coded once, and B, registered later, does not
// cut it.
TEST(MapToolBcmBuildInline, PendingAreasClippedBeforePointsAndLines) {
  InlineCell in;
  in.addSquare(100, 100, 900, 500);
  in.add({{10, 950}, {300, 960}}, 2);
  in.addSquare(300, 300, 700, 800);
  ASSERT_TRUE(in.load());
  KwHeightAnalyzer relief;
  ASSERT_TRUE(in.reliefOverRightHalf(relief));
  ASSERT_TRUE(in.run(true, false, &relief));
  std::vector<std::uint32_t> kinds;
  for (std::uint32_t o = 0; o < in.objects(); ++o) kinds.push_back(objectRecord(in.cell(), o).kind);
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{12, 12, 10, 12, 12}));
  // A's inside part is whole: a rectangle of four corners and the closing point.
  const std::vector<CellPoint> inside = inlinePoints(in.cell(), 1);
  const kwlib::cell::CellBox box = kwlib::cell::boxOfPoints(inside);
  EXPECT_NEAR(box.x0, 500, 1);
  EXPECT_EQ(box.y0, 100);
  EXPECT_EQ(box.x1, 900);
  EXPECT_EQ(box.y1, 500);
  EXPECT_EQ(objectRecord(in.cell(), 1).count, 2u);
}

}  // namespace

namespace {

// Per corner of an inline area: its position and its three normal bytes.
std::vector<std::pair<CellPoint, std::array<std::uint8_t, 3>>> cornerNormals(mt::CDataCellBcm& cell,
                                                                            std::uint32_t object) {
  std::vector<std::pair<CellPoint, std::array<std::uint8_t, 3>>> out;
  const std::uint32_t triangles = cell.GetTriangleCount(object);
  const std::uint16_t* corners = nullptr;
  mt::InlineGeometry shape;
  if (!cell.GetTriangles(object, &corners) || !cell.GetInlineGeometry(object, &shape) ||
      shape.normalCount != 3 * triangles)
    return out;
  const std::vector<std::uint16_t> numbers(corners, corners + 3 * triangles);
  for (std::uint32_t k = 0; k < 3 * triangles; ++k) {
    if (numbers[k] >= shape.count) return {};
    out.push_back({shape.points[numbers[k]],
                   {shape.normals[3 * k], shape.normals[3 * k + 1], shape.normals[3 * k + 2]}});
  }
  return out;
}

// Two areas with heights that share an edge: their corners at one place
// carry one normal. Height points of the elevation surface join the inside
// parts, and cells of large scale hand their triangles to the surface. The
// cell reads back alike from the whole image and from byte planes.
TEST(MapToolBcmBuildInline, SmoothNormalsHeightPointsAndReadBack) {
  InlineCell in;
  in.addSquare(600, 100, 900, 500);
  in.addSquare(600, 500, 900, 900, 2);
  ASSERT_TRUE(in.load());
  KwHeightAnalyzer relief;
  ASSERT_TRUE(in.reliefOverRightHalf(relief));
  KwElevationTools surface;
  ASSERT_TRUE(surface.prepare(-1));
  ReliefVector<ReliefPoint> spots;
  spots.push_back(in.geo(700, 300, 250.5f));
  spots.push_back(in.geo(50, 50, 10));  // outside both areas
  surface.setSpots(spots);
  ASSERT_TRUE(in.run(true, false, &relief, &surface, 0x80000));
  ASSERT_EQ(in.objects(), 2u);

  std::map<std::pair<std::int32_t, std::int32_t>, std::array<std::uint8_t, 3>> byPlace;
  std::size_t shared = 0, corners = 0;
  for (std::uint32_t o = 0; o < 2; ++o) {
    const auto normals = cornerNormals(in.cell(), o);
    ASSERT_FALSE(normals.empty()) << o;
    corners += normals.size();
    for (const auto& [point, bytes] : normals) {
      const auto [it, added] = byPlace.insert({{point.x, point.y}, bytes});
      if (!added) {
        EXPECT_EQ(it->second, bytes) << point.x << "," << point.y;
        if (point.y == 500) ++shared;
      }
      EXPECT_GT(static_cast<std::int8_t>(bytes[2]), 0);  // turned upwards
    }
  }
  EXPECT_GT(shared, 0u);
  // The spot at (700, 300) is a point of the first area, with its height.
  mt::InlineGeometry shape;
  ASSERT_TRUE(in.cell().GetInlineGeometry(0, &shape));
  ASSERT_GE(shape.partCount, 2u);
  EXPECT_EQ(shape.partCounts[shape.partCount - 1], 1u);
  EXPECT_NEAR(shape.points[shape.count - 1].x, 700, 1);
  EXPECT_NEAR(shape.points[shape.count - 1].y, 300, 1);
  EXPECT_EQ(shape.heights[shape.count - 1], 2505);
  EXPECT_EQ(surface.triangles().size(), corners / 3);

  for (const bool planes : {false, true}) {
    cArray image;
    cArray_Init(&image, 1, 4096);
    ASSERT_TRUE(in.cell().WriteCell(planes, &image, 1, 2, nullptr));
    mt::CDataCellBcm read;
    ASSERT_TRUE(read.ParseImage(static_cast<const std::uint8_t*>(image.items), image.count, nullptr, true, false));
    cArray_Free(&image);
    for (std::uint32_t o = 0; o < 2; ++o) {
      EXPECT_EQ(read.GetTriangleCount(o), in.cell().GetTriangleCount(o)) << planes;
      const auto a = cornerNormals(in.cell(), o), b = cornerNormals(read, o);
      ASSERT_EQ(a.size(), b.size()) << planes;
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].first.x, b[k].first.x);
        EXPECT_EQ(a[k].first.y, b[k].first.y);
        EXPECT_EQ(a[k].second, b[k].second);
      }
      mt::InlineGeometry built, back;
      ASSERT_TRUE(in.cell().GetInlineGeometry(o, &built));
      const std::vector<std::int16_t> heights(built.heights, built.heights + built.heightCount);
      ASSERT_TRUE(read.GetInlineGeometry(o, &back));
      EXPECT_EQ(std::vector<std::int16_t>(back.heights, back.heights + back.heightCount), heights) << planes;
    }
  }
}

}  // namespace

namespace {

// Route lines over an elevation surface of two triangles on the square
// (0, 0)-(500, 500) of the cell, corner heights 10, 20, 40 and 30 m.
struct DrapedRoutes {
  InlineCell in;
  KwElevationTools surface;

  bool prepareSurface() {
    const ReliefPoint a = in.geo(0, 0, 10), b = in.geo(500, 0, 20), c = in.geo(500, 500, 40), d = in.geo(0, 500, 30);
    if (!surface.prepare(-1) || !surface.addTrianglePoints(a, b, c) || !surface.addTrianglePoints(a, c, d))
      return false;
    surface.buildIndex();
    return true;
  }
  // The plane's height at a cell point, lifted as draping lifts it.
  float heightAt(std::int32_t x, std::int32_t y) const {
    const ReliefPoint g = in.geo(x, y);
    return surface.heightAt(surface.locate(g.x, g.y), g.x, g.y) + kDrapeLift;
  }
  bool run(bool grouped) {
    if (!in.built.load(in.kit, "0", true, grouped)) return false;
    mt::MapView_SetCellFrame(&in.view, *in.built.plain.GetParams());
    if (!prepareSurface()) return false;
    in.built.build.surface = &surface;
    return mt::BuildFromPlain(in.built.build, routeRequest(true));
  }
  // The first word of a line's line-extras record and its heights.
  std::uint32_t extrasWord(std::uint32_t line) const {
    const auto record = lineRecord(in.built.cell, line);
    const auto extras = tableBytes(in.built.cell.tables().lineExtras);
    const std::size_t at = 2 * std::size_t(record.start);
    return at + 4 <= extras.size() ? platform::bytes::loadU32le(&extras[at]) : 0;
  }
};

// A draped line keeps its end points, gains the crossing of the surface's
// diagonal and stores its heights x 10 without bit 31; a line with heights
// of its own off the surface keeps them, marked with bit 31. Grouped cells
// store (height + 1) x 10.
TEST(MapToolBcmBuildRoutes, LinesDrapedOverTheElevationSurface) {
  for (const bool grouped : {false, true}) {
    DrapedRoutes routes;
    KitCell& kit = routes.in.kit;
    kit.features = {{1652, 0, {{17508, 6, 16}}}};
    if (grouped) {
      kit.grid = true;
      const std::int32_t grid[6] = {1, 1, 0, 0, 1000, 1000};
      std::copy(std::begin(grid), std::end(grid), kit.gridValues);
    }
    routes.in.add({{100, 400}, {400, 100}}, 2);
    KitEdge own = edgeOf({{600, 600}, {900, 700}, {950, 900}});
    own.extensionHeights = {5, 6, 7};
    kit.edges.push_back(own);
    kit.references.push_back({1, 2u << 8 | 2});
    ASSERT_TRUE(routes.run(grouped)) << grouped;
    mt::CDataCellBcm& cell = routes.in.built.cell;

    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    ASSERT_TRUE(cell.GetLineGeometry(1, nullptr, &count, &points, nullptr));
    ASSERT_EQ(count, 3u) << grouped;
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[0].y, 400);
    EXPECT_NEAR(points[1].x, 250, 2);
    EXPECT_NEAR(points[1].y, 250, 2);
    EXPECT_EQ(points[2].x, 400);
    EXPECT_EQ(points[2].y, 100);
    EXPECT_TRUE(lineRecord(cell, 1).flags & layout::kLineHeights);
    EXPECT_EQ(routes.extrasWord(1) & 0x80000000u, 0u);
    const std::int16_t* heights = cell.GetLineHeights(1);
    ASSERT_NE(heights, nullptr);
    const float plus = grouped ? 1.0f : 0.0f;
    EXPECT_EQ(heights[0], std::int16_t(std::trunc((routes.heightAt(100, 400) + plus) * 10.0)));
    EXPECT_EQ(heights[2], std::int16_t(std::trunc((routes.heightAt(400, 100) + plus) * 10.0)));

    EXPECT_EQ(routes.extrasWord(2) & 0x80000000u, 0x80000000u);
    heights = cell.GetLineHeights(2);
    ASSERT_NE(heights, nullptr);
    EXPECT_EQ(std::vector<std::int16_t>(heights, heights + 3), (std::vector<std::int16_t>{5, 6, 7}));
  }
}

// A line that draping would make longer than a line record holds is stored
// as it came, without heights.
TEST(MapToolBcmBuildRoutes, OverlongDrapedLineKeepsItsOwnPoints) {
  DrapedRoutes routes;
  routes.in.kit.features = {{1652, 0, {{17508, 6, 16}}}};
  std::vector<kwtest::KitPoint> zigzag;
  for (std::int32_t i = 0; i < 20000; ++i) {
    const std::int32_t t = 10 + i / 50;
    zigzag.push_back(i % 2 ? kwtest::KitPoint{t + 2, t} : kwtest::KitPoint{t, t + 2});
  }
  routes.in.add(zigzag, 2);
  ASSERT_TRUE(routes.run(false));
  std::uint32_t count = 0;
  ASSERT_TRUE(routes.in.built.cell.GetLineGeometry(1, nullptr, &count, nullptr, nullptr));
  EXPECT_EQ(count, 20000u);
  EXPECT_FALSE(lineRecord(routes.in.built.cell, 1).flags & layout::kLineHeights);
}

}  // namespace

namespace {

// A kit map written as a ".kwweb" container with its cell converted by the
// inline builder: the member read back through the map tool's reader holds
// the triangulated areas the builder made.
TEST(MapToolBcmBuildInline, WebContainerCellReadsBack) {
  kwlib::setClockForTesting([] { return std::time_t(1700000000); });
  InlineCell in;
  in.kit = emptyCell(50000);
  in.kit.features = {{1652, 0, {{133, 6, 700000}}}};
  in.kit.grid = true;
  const std::int32_t grid[6] = {1, 1, 0, 0, 50000, 50000};
  std::copy(std::begin(grid), std::end(grid), in.kit.gridValues);
  in.addSquare(1000, 1000, 9000, 9000);
  in.add({{1000, 1000}, {20000, 1000}, {20000, 20000}, {1000, 1000}}, 10);
  kwtest::TempFolder folder;
  kwtest::CatalogText text;
  text.line("#title:x").line("#scamax:1000000").extent(56, 37, 55, 38, 55.5, 37.5, 50000).cell("a.qnm", 56, 37, 55, 38);
  const std::string qnm = (folder.path() / "Kit.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(qnm, {{"Catalog", text.text()}, {"a.qnm", in.kit.bytes()}}));

  mt::QnmMap map;
  ASSERT_TRUE(map.Open(qnm.c_str(), nullptr, nullptr, nullptr));
  mt::BcmConvertRequest settings;
  settings.map = &map;
  settings.load.net = settings.load.webA = settings.load.webB = true;
  settings.firstFlag = false;
  settings.alternative = true;
  settings.countsMap = &map;
  std::int32_t lastError = 0;
  mt::ContainerWriteOptions options;
  options.net = options.web = true;
  options.convertCell = mt::MakeBcmCellConverter(settings, &lastError);
  std::string path, messages;
  bool allCells = false;
  const bool written = writeContainer(map, folder.text().c_str(), options, &path, &allCells, &messages);
  kwlib::setClockForTesting({});
  ASSERT_TRUE(written) << messages;
  EXPECT_TRUE(allCells) << messages << lastError;
  EXPECT_NE(path.find(".kwweb"), std::string::npos);

  mt::QnmMap back;
  int error = -1;
  ASSERT_TRUE(back.OpenContainer(nullptr, nullptr, path.c_str(), &error)) << error;
  mt::MemberLocation location;
  ASSERT_TRUE(back.FindMember(&location, "a.bcm"));
  cArray bytes;
  cArray_Init(&bytes, 1, 256);
  ASSERT_TRUE(back.reader()->ReadMemberToArray((location.flags & kwlib::catalog::kCellPacked) != 0, "a.bcm",
                                               location.offset, location.size, &bytes, false, nullptr));
  std::uint8_t key[layout::kKeySize];
  mt::CDataCellBcm::MemberKey("a.bcm", key);
  mt::CDataCellBcm cell;
  ASSERT_TRUE(cell.ParseImage(static_cast<const std::uint8_t*>(bytes.items), bytes.count, key, true, false));
  cArray_Free(&bytes);
  ASSERT_EQ(cell.params().objectCount, 2);
  EXPECT_TRUE(cell.params().flags & layout::kFlagTriangles);
  for (std::uint32_t o = 0; o < 2; ++o) {
    EXPECT_EQ(objectRecord(cell, o).kind, layout::kKindInlineArea) << o;
    const std::uint32_t triangles = cell.GetTriangleCount(o);
    EXPECT_EQ(triangles, o == 0 ? 2u : 1u);
    const std::uint16_t* corners = nullptr;
    ASSERT_TRUE(cell.GetTriangles(o, &corners));
    const std::vector<CellPoint> points = inlinePoints(cell, o);
    for (std::uint32_t k = 0; k < 3 * triangles; ++k) EXPECT_LT(corners[k], points.size());
  }
  EXPECT_EQ(map.Field(30), 2);  // the object count of the cell last converted
}

}  // namespace

namespace {

// An inline line counts its points in 16 bits: a line object of more
// points (three runs of 30 000) fails the cell rather than wrap.
TEST(MapToolBcmBuildInline, LineOfMorePointsThanItsCountHoldsFailsTheCell) {
  InlineCell in;
  in.kit = emptyCell(100000);
  in.kit.features = {{1652, 0, {}}};
  for (std::int32_t run = 0; run < 3; ++run) {
    std::vector<kwtest::KitPoint> points;
    for (std::int32_t i = 0; i < 30000; ++i) points.push_back({i, 1000 * run + (i % 2)});
    in.kit.edges.push_back(edgeOf(points));
  }
  in.kit.lines = {{{1u << 8, 2u << 8, 3u << 8}, false}};
  in.kit.references = {{1, 1u << 8 | 4}};
  ASSERT_TRUE(in.load());
  EXPECT_FALSE(in.run());
  in.kit.lines = {{{1u << 8, 2u << 8}, false}};
  ASSERT_TRUE(in.load());
  ASSERT_TRUE(in.run());
  EXPECT_EQ(objectRecord(in.cell(), 0).count, 60000u);
}

}  // namespace
