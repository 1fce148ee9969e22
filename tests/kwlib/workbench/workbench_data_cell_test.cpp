// The workbench's plain cell: a kit cell read through CDataCell, the three
// point forms, attributes, heights, levels, sorting and the scale walk.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kwlib/cell/plain_cell_store.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwlib::cell::CellPoint;
using kwlib::cell::PointForm;
using kwlib::workbench::AttributeItem;
using kwlib::workbench::CDataCell;
using kwtest::KitCell;

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

int open(CDataCell& cell, const KitCell& kit) {
  const std::string bytes = kit.bytes();
  return cell.OpenBytes(asBytes(bytes));
}

// Nodes, three edges (one with heights in its main part, one with extension
// heights), two lines, an area, a hidden feature and every attribute type.
KitCell sampleCell() {
  KitCell kit;
  kit.numbers = {2.5};
  kit.texts = std::u16string(u"Road\0", 5);
  kit.byteStrings = std::string("\x03" "abc", 4);
  kit.nodes = {{10, 20}, {300, 400}};
  kwtest::KitEdge a, b, c;
  a.vertices = {{10, 20}, {200, 30}, {300, 400}};
  b.vertices = {{300, 400}, {350, 500}};
  b.mainHeights = {7, 8};
  for (int i = 0; i < 20; ++i) c.vertices.push_back({500 - i, 10 * i});
  for (int i = 0; i < 20; ++i) c.extensionHeights.push_back(static_cast<std::int16_t>(i * 7 - 20));
  kit.edges = {a, b, c};
  kit.lines = {{{1u << 8 | 2, 2u << 8 | 2 | 0x10}, false}, {{3u << 8 | 2}, false}};
  kit.areas = {{1u << 8, 3u << 8 | 2}};
  kwtest::KitFeature road;
  road.classCode = 1652;
  road.attributes = {{132, 6, 5000}, {133, 6, 100000}, {1, 1, 200}, {2, 4, 0xFE}, {3, 5, 0xFFFE}, {4, 251, 0xFFFE},
                     {5, 6, 123456}, {6, 21, 0x3FC00000}, {7, 3, 0}, {8, 8, 0}, {9, 2, 0}, {10, 102, 0},
                     {11, 10, 5}, {12, 14, 6}, {13, 3, 9}};
  kwtest::KitFeature hidden;
  hidden.classCode = 1660;
  hidden.attributes = {{1, 1, 1}};
  kit.features = {road, hidden};
  kit.references = {{1, 1u << 8 | 2}, {1, 1u << 8 | 4}, {1, 1u << 8 | 8}, {1, 1u << 8 | 1}, {2, 2u << 8 | 2},
                    {1, 2u << 8 | 4}};
  return kit;
}

TEST(WorkbenchDataCell, KitCellReadsBack) {
  CDataCell cell;
  ASSERT_EQ(open(cell, sampleCell()), 1) << kwlib::describeFault(cell.LastFault());
  EXPECT_EQ(cell.pointForm(), PointForm::kShort);  // a 1000-unit window fits 16 bits
  const auto& params = cell.GetParameters();
  EXPECT_EQ(params.objectCount, 7);
  EXPECT_EQ(params.edgeCount, 4);
  EXPECT_EQ(params.shift, 1);
  EXPECT_EQ(params.largestVertexCount, 20);
  EXPECT_NEAR(params.firstAngle, 0.65 * 180 / 3.14159265358979, 1e-9);
  EXPECT_EQ(params.extent[2], 500);  // 16-bit cells keep their extent in shifted units

  // An edge object: one part, one run, the edge's points in shifted units.
  std::uint32_t parts = 0, flag = 0;
  CellPoint centre;
  const kwlib::cell::CellBox* box = nullptr;
  EXPECT_EQ(cell.GetObjectInfo(1, &parts, &centre, &box, &flag), 2);
  EXPECT_EQ(parts, 1u);
  EXPECT_EQ(box->x0, 5);
  EXPECT_EQ(box->x1, 150);
  std::uint32_t counter = 0, edge = 0, flags = 0, count = 0;
  const CellPoint* points = nullptr;
  kwlib::cell::CellBox runBox;
  ASSERT_EQ(cell.NextRun(1, 0, &counter, &edge, &flags, &runBox, &count, &points), 1);
  EXPECT_EQ(edge, 1u);
  EXPECT_EQ(flags, kwlib::workbench::kRunFirst);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(points[1].x, 100);
  EXPECT_EQ(points[1].y, 15);
  EXPECT_EQ(cell.NextRun(1, 0, &counter, &edge, &flags, &runBox, &count, &points), 0);

  // A line object runs over its edges; the second is used reversed and has
  // its main-part heights passed over.
  counter = 0;
  ASSERT_EQ(cell.NextRun(2, 0, &counter, &edge, &flags, &runBox, &count, &points), 1);
  ASSERT_EQ(cell.NextRun(2, 0, &counter, &edge, &flags, &runBox, &count, &points), 1);
  EXPECT_EQ(edge, 2u);
  EXPECT_EQ(flags, kwlib::workbench::kRunReversed);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(points[1].y, 250);

  // The area: parts are its elements, a line, then an edge.
  EXPECT_EQ(cell.GetObjectInfo(3, &parts, &centre, &box, &flag), 3);
  EXPECT_EQ(parts, 2u);
  counter = 0;
  ASSERT_EQ(cell.NextRun(3, 1, &counter, &edge, &flags, &runBox, &count, &points), 1);
  EXPECT_EQ(edge, 3u);
  EXPECT_EQ(flags, kwlib::workbench::kRunFirst | kwlib::workbench::kRunLaterPart | kwlib::workbench::kRunHeights);
  EXPECT_EQ(cell.GetObjectInfo(4, &parts, &centre, &box, &flag), 1);  // a node
  EXPECT_EQ(centre.x, 5);
  EXPECT_EQ(cell.GetObjectInfo(5, &parts, &centre, &box, &flag), 0);  // class 1660 is hidden
  EXPECT_TRUE(cell.IsObject(5));

  // Heights: negative ones read as 0; the range rounds to multiples of 5.
  const std::int16_t* heights = cell.GetEdgeHeights(3);
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(heights[0], 0);
  EXPECT_EQ(heights[19], 113);
  EXPECT_EQ(params.lowestHeight, 0);
  EXPECT_EQ(params.highestHeight, 115);
  EXPECT_EQ(cell.GetEdgeHeights(1), nullptr);
}

TEST(WorkbenchDataCell, AttributeKinds) {
  CDataCell cell;
  ASSERT_EQ(open(cell, sampleCell()), 1);
  std::uint16_t classCode = 0;
  std::uint32_t count = 0;
  std::vector<AttributeItem> items;
  ASSERT_EQ(cell.GetAttributes(1, &classCode, &count, &items), 1);
  EXPECT_EQ(classCode, 1652);
  ASSERT_EQ(count, 15u);
  const struct {
    std::size_t index;
    std::int32_t kind;
    std::int32_t integer;
  } cases[] = {{2, 1, 200}, {3, 1, -2}, {4, 1, -2}, {5, 1, 65534}, {6, 1, 123456}, {10, 6, 0}, {12, 0, 0}, {13, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(items[c.index].kind, c.kind) << c.index;
    if (c.kind == 1) {
      EXPECT_EQ(items[c.index].integer, c.integer) << c.index;
    }
  }
  EXPECT_EQ(items[7].kind, kwlib::workbench::kAttributeWord);
  EXPECT_EQ(items[7].word, 0x3FC00000u);
  EXPECT_EQ(items[8].kind, kwlib::workbench::kAttributeNumber);
  EXPECT_DOUBLE_EQ(items[8].number, 2.5);
  EXPECT_DOUBLE_EQ(items[14].number, 0.0);  // an index outside the numbers
  EXPECT_EQ(std::u16string(items[9].text), u"Road");
  // "abc" as kind 6: the length 3, then the three bytes widened; both
  // copies of one call stay valid together.
  for (std::size_t index : {10u, 11u}) {
    ASSERT_EQ(items[index].kind, kwlib::workbench::kAttributeCounted);
    EXPECT_EQ(items[index].text[0], 3);
    EXPECT_EQ(std::u16string(items[index].text + 1, 3), u"abc");
  }
}

TEST(WorkbenchDataCell, LevelsSortingAndTheScaleWalk) {
  CDataCell cell;
  ASSERT_EQ(open(cell, sampleCell()), 1);
  // The levels are worked out at the first question: a box handed out
  // before it stays as it was.
  const kwlib::cell::CellBox* box = nullptr;
  ASSERT_EQ(cell.GetObjectInfo(1, nullptr, nullptr, &box, nullptr), 2);
  const kwlib::cell::CellBox before = *box;
  // Extent 145 + 185 over size 1000 at scale 50000: 16500, above 2500: level 7.
  std::uint32_t value = 0;
  ASSERT_EQ(cell.GetEdgeLevelScale(1, &value), 1);
  EXPECT_EQ(value, 4294967295u);
  EXPECT_EQ(cell.GetEdgeLevelScale(9, &value), 0);
  EXPECT_EQ(box->x0, before.x0);
  EXPECT_EQ(box->y0, before.y0);
  EXPECT_EQ(box->x1, before.x1);
  EXPECT_EQ(box->y1, before.y1);

  // The sort's walk shows every object whose attributes it read, in order,
  // with what GetAttributes gives.
  std::vector<std::uint32_t> shown;
  ASSERT_EQ(cell.SortByAttribute(8, [&](std::uint32_t object, const std::vector<AttributeItem>& items) {
    shown.push_back(object);
    std::vector<AttributeItem> asked;
    ASSERT_EQ(cell.GetAttributes(object, nullptr, nullptr, &asked), 1);
    ASSERT_EQ(items.size(), asked.size()) << object;
    for (std::size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].code, asked[k].code);
      EXPECT_EQ(items[k].kind, asked[k].kind);
      EXPECT_EQ(items[k].integer, asked[k].integer);
    }
  }), 1);
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 2, 3, 4, 6}));  // object 5's feature is hidden
  std::uint32_t position = 0;
  std::vector<std::int32_t> order;
  for (std::int32_t o; (o = cell.NextSorted(&position)) >= 0;) order.push_back(o);
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 6}));  // objects without it come last, as -1

  // 132 = 5000 must be below the threshold, 133 = 100000 not below it;
  // object 5 (attribute 1 first) passes at once.
  const std::int32_t range[4] = {0, 0, 0, 0};
  const struct {
    std::uint32_t threshold;
    std::int32_t first;
  } walks[] = {{100001, 5}, {100000, 1}, {6000, 1}, {5000, 5}, {0xFFFFFFFFu, 5}};
  for (const auto& walk : walks) {
    cell.BeginScan(range);
    cell.SetScaleThreshold(walk.threshold);
    EXPECT_EQ(cell.NextScanObject(), walk.first) << walk.threshold;
  }
}

// An edge's level is the levels of the objects that use it together: a
// short edge alone (level 2), the same edge also in a long line (2 | 5),
// the line's other edge (5 only).
TEST(WorkbenchDataCell, EdgeLevelsJoinTheLevelsOfTheObjectsUsingThem) {
  KitCell kit;
  kit.scale = 1000;  // the box sum in window units is the value compared
  kwtest::KitEdge shortEdge, longEdge, apart;
  shortEdge.vertices = {{0, 0}, {250, 0}};
  longEdge.vertices = {{250, 0}, {250, 700}};
  apart.vertices = {{600, 600}, {600, 850}};
  kit.edges = {shortEdge, longEdge, apart};
  kit.lines = {{{1u << 8 | 2, 2u << 8 | 2}, false}};
  kwtest::KitFeature road;
  road.classCode = 1652;
  road.attributes = {{1, 1, 1}};
  kit.features = {road};
  kit.references = {{1, 1u << 8 | 2}, {1, 1u << 8 | 4}, {1, 3u << 8 | 2}};
  CDataCell cell;
  ASSERT_EQ(open(cell, kit), 1) << kwlib::describeFault(cell.LastFault());
  const struct {
    std::uint32_t edge, scale;
  } cases[] = {{1, kwlib::cell::kSizeClassTable[2 | 5]}, {2, kwlib::cell::kSizeClassTable[5]},
               {3, kwlib::cell::kSizeClassTable[2]}};
  for (const auto& c : cases) {
    std::uint32_t value = 0;
    ASSERT_EQ(cell.GetEdgeLevelScale(c.edge, &value), 1) << c.edge;
    EXPECT_EQ(value, c.scale) << c.edge;
  }
  // Opened again, the cell's levels are the new cell's.
  kit.references = {{1, 3u << 8 | 2}};
  ASSERT_EQ(open(cell, kit), 1);
  std::uint32_t value = 0;
  ASSERT_EQ(cell.GetEdgeLevelScale(1, &value), 1);
  EXPECT_EQ(value, kwlib::cell::kSizeClassTable[0]);
}

// The sorted order: by text, objects of one text in object order, the last
// of an object's values counting; by a value that is no text, object order;
// objects without it left out.
TEST(WorkbenchDataCell, SortedObjectsByTextOrInObjectOrder) {
  KitCell kit;
  kit.texts = std::u16string(u"b\0a\0ab\0", 7);
  kit.nodes = {{10, 20}};
  const auto feature = [](std::vector<kwtest::KitAttribute> attributes) {
    kwtest::KitFeature f;
    f.classCode = 1652;
    f.attributes = std::move(attributes);
    return f;
  };
  constexpr std::uint32_t b = 0, a = 2, ab = 4;
  kit.features = {feature({{50, 8, b}, {52, 1, 9}}), feature({{50, 8, a}, {52, 1, 3}}),
                  feature({{51, 1, 1}, {52, 1, 5}}), feature({{50, 8, b}, {52, 1, 1}, {50, 8, ab}}),
                  feature({{50, 8, b}})};
  for (std::int32_t f = 1; f <= 5; ++f) kit.references.push_back({f, 1u << 8 | 1});
  CDataCell cell;
  ASSERT_EQ(open(cell, kit), 1) << kwlib::describeFault(cell.LastFault());
  const struct {
    std::uint16_t code;
    std::vector<std::int32_t> order;
  } cases[] = {{50, {2, 4, 1, 5}}, {52, {1, 2, 3, 4}}, {51, {3}}, {53, {}}};
  for (const auto& c : cases) {
    ASSERT_EQ(cell.SortByAttribute(c.code, {}), 1);
    std::uint32_t position = 0;
    std::vector<std::int32_t> order;
    for (std::int32_t o; (o = cell.NextSorted(&position)) >= 0;) order.push_back(o);
    EXPECT_EQ(order, c.order) << c.code;
  }
}

TEST(WorkbenchDataCell, PointFormsBySizeAndExtent) {
  const auto edgeOf = [](std::size_t n, std::int32_t step) {
    kwtest::KitEdge edge;
    for (std::size_t i = 0; i < n; ++i) edge.vertices.push_back({static_cast<std::int32_t>(i) * step + 7, 13});
    return edge;
  };
  const struct {
    const char* name;
    std::size_t vertices;
    double width;
    PointForm form;
  } cases[] = {{"small extent", 10, 1000, PointForm::kShort},
               {"49999 vertices", 49999, 67108864, PointForm::kPlain},
               {"50000 vertices", 50000, 67108864, PointForm::kCoded}};
  for (const auto& c : cases) {
    KitCell kit;
    kit.window[2] = c.width;
    kit.window[3] = c.width;
    kit.edges = {edgeOf(c.vertices, c.width > 1000 ? 1000 : 1)};
    kit.features = {{1, 0, {}}};
    kit.references = {{1, 1u << 8 | 2}};
    CDataCell cell;
    ASSERT_EQ(open(cell, kit), 1) << c.name;
    EXPECT_EQ(cell.pointForm(), c.form) << c.name;
    if (c.form == PointForm::kShort) continue;
    const std::int32_t mask = cell.GetParameters().mask;
    EXPECT_EQ(cell.GetParameters().shift, 3) << c.name;
    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    ASSERT_EQ(cell.GetEdge(1, nullptr, &count, &points, nullptr), 1);
    ASSERT_EQ(count, c.vertices);
    for (std::size_t i = 0; i < count; i += 997) {
      EXPECT_EQ(points[i].x, kit.edges[0].vertices[i].x & mask) << c.name << " " << i;
      EXPECT_EQ(points[i].y, 13 & mask) << c.name;
    }
  }
}

TEST(WorkbenchDataCell, StoredBoxesFrom101Vertices) {
  for (std::size_t n : {100u, 101u}) {
    KitCell kit;
    kwtest::KitEdge edge;
    for (std::size_t i = 0; i < n; ++i) edge.vertices.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(n - i)});
    kit.edges = {edge};
    CDataCell cell;
    ASSERT_EQ(open(cell, kit), 1);
    EXPECT_EQ(cell.store().edge(1)->box != kwlib::cell::kNoBox, n == 101) << n;
    kwlib::cell::CellBox box;
    ASSERT_EQ(cell.GetEdge(1, &box, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(box.x1, static_cast<std::int32_t>(n - 1) / 2);
  }
}

// ReadEdge answers as GetEdge does, edge for edge (those out of range too),
// in every point form and with and without a stored box, but into the
// caller's buffer: the points GetEdge handed out before stay as they were.
TEST(WorkbenchDataCell, ReadEdgeAnswersAsGetEdgeWithoutTouchingTheCell) {
  const auto coordinates = [](const CellPoint* points, std::size_t count) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(points[i].x, points[i].y);
    return pairs;
  };
  const auto edgeOf = [](std::size_t n, std::int32_t step) {
    kwtest::KitEdge edge;
    for (std::size_t i = 0; i < n; ++i)
      edge.vertices.push_back({static_cast<std::int32_t>(i) * step + 7, static_cast<std::int32_t>((i * 37) % 500)});
    return edge;
  };
  const auto wide = [&](std::size_t vertices) {
    KitCell kit;
    kit.window[2] = kit.window[3] = 67108864;
    kit.edges = {edgeOf(vertices, 1000), edgeOf(3, 5000), edgeOf(101, 700)};
    return kit;
  };
  KitCell shortForm = sampleCell();
  shortForm.edges.push_back(edgeOf(101, 1));
  const struct {
    const char* name;
    KitCell kit;
    PointForm form;
  } cases[] = {{"short points, heights, a stored box", shortForm, PointForm::kShort},
               {"plain points", wide(2000), PointForm::kPlain},
               {"coded points", wide(50000), PointForm::kCoded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDataCell cell;
    ASSERT_EQ(open(cell, c.kit), 1);
    ASSERT_EQ(cell.pointForm(), c.form);
    const auto edges = static_cast<std::uint32_t>(cell.GetParameters().edgeCount);
    std::uint32_t handedCount = 0;
    const CellPoint* handed = nullptr;
    ASSERT_EQ(cell.GetEdge(1, nullptr, &handedCount, &handed, nullptr), 1);
    const auto handedBefore = coordinates(handed, handedCount);
    for (std::uint32_t e = 0; e <= edges; ++e) {
      kwlib::cell::CellBox box{}, expectedBox{};
      std::vector<CellPoint> points;
      std::uint32_t flags = 0, expectedFlags = 0;
      const int read = cell.ReadEdge(e, &box, points, &flags);
      ASSERT_EQ(coordinates(handed, handedCount), handedBefore) << "after edge " << e;
      std::uint32_t count = 0;
      const CellPoint* expected = nullptr;
      ASSERT_EQ(read, cell.GetEdge(e, &expectedBox, &count, &expected, &expectedFlags)) << e;
      if (read) EXPECT_EQ(coordinates(points.data(), points.size()), coordinates(expected, count)) << e;
      // GetEdge hands out the cell's own points: edge 1's again for the next round.
      ASSERT_EQ(cell.GetEdge(1, nullptr, &handedCount, &handed, nullptr), 1);
      if (!read) continue;
      EXPECT_EQ(std::tie(box.x0, box.y0, box.x1, box.y1),
                std::tie(expectedBox.x0, expectedBox.y0, expectedBox.x1, expectedBox.y1))
          << e;
      EXPECT_EQ(flags, expectedFlags) << e;
    }
  }
}

// The size classes of an object's extent at a scale: 100, 200, 300, 500,
// 800, 1200, 2500, then everything else.
TEST(WorkbenchDataCell, SizeClassesFollowTheTable) {
  kwlib::cell::CellParams params;
  params.size = 1000;
  params.scale = 1000;  // the box sum is the value compared
  const struct {
    std::int32_t sum;
    std::uint32_t level;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {299, 2}, {499, 3}, {799, 4}, {1199, 5}, {2499, 6}, {2500, 7}, {2000000000, 7}};
  for (const auto& c : cases) EXPECT_EQ(kwlib::cell::sizeClassOf({0, 0, c.sum, 0}, params), c.level) << c.sum;
  params.size = 0;
  EXPECT_EQ(kwlib::cell::sizeClassOf({0, 0, 1, 0}, params), 7u);
}

TEST(WorkbenchDataCell, ReadParametersLeavesTheCellEmpty) {
  kwtest::TempFolder folder;
  const std::string path = (folder.path() / "map.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"0100a1.qnm", sampleCell().bytes()}}));
  kwlib::workbench::KwDataReaderZip reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  CDataCell cell;
  std::uint8_t block[kwlib::cell::kCellParamsSize] = {};
  ASSERT_EQ(cell.ReadParameters(false, "0100a1.qnm", 0, 0, &reader, block), 1);
  kwlib::cell::CellParams params;
  kwlib::cell::readCellParams(block, &params);
  EXPECT_EQ(params.objectCount, 7);
  EXPECT_EQ(params.scale, 50000);
  EXPECT_EQ(cell.GetParameters().objectCount, 0);  // the cell was cleared
  EXPECT_FALSE(cell.IsObject(1));
  EXPECT_EQ(cell.Open(false, "missing.qnm", 0, 0, &reader), 0);
  ASSERT_EQ(cell.Open(false, "0100A1.QNM", 0, 0, &reader), 1);
  EXPECT_GT(cell.GetMemorySize(), 0u);
}

TEST(WorkbenchDataCell, CodedStepSizes) {
  const struct {
    std::int32_t step;
    std::size_t bytes;
  } cases[] = {{62, 1}, {-62, 1}, {63, 2}, {8190, 2}, {-8190, 2}, {8191, 4}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    kwlib::cell::encodeCodedPoints({{10000, 10000}, {10000 + c.step, 10000}}, out);
    EXPECT_EQ(out.size(), 6 + c.bytes + 1) << c.step;  // first vertex, x step, y step of 0
    std::vector<CellPoint> back;
    ASSERT_TRUE(kwlib::cell::decodeCodedPoints(out, 2, back));
    EXPECT_EQ(back[1].x, 10000 + c.step) << c.step;
  }
}

TEST(WorkbenchDataCell, DamagedCellsFailToLoad) {
  KitCell versioned = sampleCell();
  versioned.version = 336;
  CDataCell cell;
  EXPECT_EQ(open(cell, versioned), 0);
  KitCell notMercator = sampleCell();
  notMercator.projectionKind = 2;
  EXPECT_EQ(open(cell, notMercator), 0);
  KitCell tooMany = sampleCell();
  tooMany.features[0].attributes.resize(256);
  EXPECT_EQ(open(cell, tooMany), 0);
  const std::string bytes = sampleCell().bytes();
  for (std::size_t size = 0; size < bytes.size(); size += 3) {
    const std::string prefix = bytes.substr(0, size);
    EXPECT_EQ(cell.OpenBytes(asBytes(prefix)), 0) << size;
  }
}

}  // namespace
