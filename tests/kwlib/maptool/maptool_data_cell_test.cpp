// The map tool's plain cell: a kit cell through CDataCell, its parts and
// attributes, the shift the conversion settings choose, and the load errors.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kwlib/maptool/cell/data_cell.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

using kwlib::cell::CellBox;
using kwlib::cell::CellPoint;
using kwlib::maptool::CDataCell;
using kwlib::maptool::CellLoadRequest;
using kwtest::KitCell;

// Builds small cells in memory, loads them into CDataCell and compares what its queries return
// with values that can be worked out by hand. load serialises a kit and passes on its bytes;
// sampleCell supplies the edges, composite and attributes that two of the tests share. Conversion
// settings have to be made before the load they are meant for. One cell may be loaded repeatedly,
// and each load decides shift and flags afresh. A refused call leaves its reason in LastError or
// LastFault.
bool load(CDataCell& cell, const KitCell& kit, const CellLoadRequest& request = {}) {
  // The buffer is gone once load returns, yet the tests go on querying the cell, so they rely on
  // it keeping no pointer into these bytes.
  const std::string bytes = kit.bytes();
  return cell.LoadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, request);
}

KitCell sampleCell() {
  KitCell kit;
  kit.nodes = {{10, 20}};
  kwtest::KitEdge a, b;
  a.vertices = {{10, 20}, {200, 30}, {300, 400}};
  b.vertices = {{300, 400}, {350, 500}};
  b.mainHeights = {7, 8};  // with bit 23 the map tool reads 12-byte points
  b.interleavedHeights = true;
  kit.edges = {a, b};
  kit.lines = {{{1u << 8 | 2, 2u << 8 | 2 | 0x10}, false}};
  // The first entry names the part group above, the second edge 1 directly. NextPart therefore
  // gives edges 1 and 2 from the group and then edge 1 again, while GetObjectInfo counts two
  // parts.
  kit.areas = {{1u << 8, 1u << 8 | 2}};
  kwtest::KitFeature road;
  road.classCode = 1652;
  road.attributes = {{132, 6, 5000}, {133, 6, 100000}, {9, 2, 0}};
  // The literal is split because \x would otherwise take a, b and c as further hex digits. The
  // leading 3 is the length, which text + 1 steps over in the attribute check.
  kit.byteStrings = std::string("\x03" "abc", 4);
  kit.features = {road, {1661, 0, {}}};
  // Objects are numbered from 1 in this order. The first value picks the feature, so object 4 is
  // of class 1661 and the others share the road's attributes.
  kit.references = {{1, 1u << 8 | 2}, {1, 1u << 8 | 4}, {1, 1u << 8 | 8}, {2, 1u << 8 | 1}, {1, 1u << 8 | 1}};
  return kit;
}

TEST(MapToolDataCell, KitCellPartsAndAttributes) {
  CDataCell cell;
  ASSERT_TRUE(load(cell, sampleCell())) << kwlib::describeFault(cell.LastFault());
  EXPECT_EQ(cell.GetParams()->shift, 1);
  EXPECT_EQ(cell.GetParams()->shortCoordinates, 1);
  EXPECT_EQ(cell.GetPartCount(1), -1);
  // A start value other than null, so that the check after the call shows GetHeader clearing the
  // pointer even when it returns false.
  const std::uint8_t* header = reinterpret_cast<const std::uint8_t*>(1);
  EXPECT_FALSE(cell.GetHeader(&header));
  EXPECT_EQ(header, nullptr);

  std::uint32_t parts = 0;
  CellPoint centre;
  const CellBox* box = nullptr;
  bool heights = false;
  EXPECT_EQ(cell.GetObjectInfo(2, &parts, &centre, &box, &heights, nullptr), kwlib::maptool::kClassLine);
  EXPECT_FALSE(heights);  // heights in 12-byte points are not kept
  EXPECT_EQ(cell.GetObjectInfo(3, &parts, &centre, &box, &heights, nullptr), kwlib::maptool::kClassArea);
  EXPECT_EQ(parts, 2u);
  EXPECT_EQ(cell.GetObjectInfo(4, &parts, &centre, &box, &heights, nullptr), kwlib::maptool::kClassNone);  // 1661: void

  // The composite: its part group's edges, then the edge entry.
  std::vector<std::uint32_t> edges, types;
  std::uint32_t counter = 0, line = 0, reported = 0, type = 0, count = 0, flags = 0;
  const CellPoint* points = nullptr;
  CellBox partBox;
  while (cell.NextPart(3, &counter, &line, &reported, &type, &partBox, &count, &points, &flags)) {
    edges.push_back(line);
    types.push_back(type);
  }
  EXPECT_EQ(edges, (std::vector<std::uint32_t>{1, 2, 1}));
  EXPECT_EQ(types, (std::vector<std::uint32_t>{1, 0x8, 3}));
  std::uint32_t lineFlags = 0;
  ASSERT_TRUE(cell.GetLineGeometry(2, nullptr, &count, &points, &lineFlags));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(points[1].x, 175);  // 12-byte points: x 350 >> 1
  EXPECT_EQ(points[1].y, 250);

  std::uint16_t classCode = 0;
  std::uint32_t attributeCount = 0, offset = 0;
  std::vector<kwlib::cell::AttributeItem> items;
  ASSERT_TRUE(cell.GetAttributes(1, &classCode, &attributeCount, &items, &offset));
  EXPECT_EQ(classCode, 1652);
  EXPECT_EQ(items[2].kind, kwlib::cell::kAttributeCounted);
  EXPECT_EQ(std::u16string(items[2].text + 1, 3), u"abc");

  // The query walks by scale only: the window is not tested.
  cell.SetQueryWindow({100000, 100000, 100001, 100001});
  cell.SetQueryScale(6000);
  EXPECT_EQ(cell.NextSelected(), 1);
  cell.SetQueryWindow({0, 0, 0, 0});
  // One above the road's 100000, so objects 1 to 3 are passed over; 6000 lay between the road's
  // 5000 and 100000 and selected object 1.
  cell.SetQueryScale(100001);
  EXPECT_EQ(cell.NextSelected(), 4);  // void objects have no attributes to test
}

// Texts sort by wstr_CompareSkippingAlternates of (b, a), which gives the
// sign of a minus b: ascending by unit value; objects without the attribute
// come last and end the walk.
TEST(MapToolDataCell, SortingAndReadParams) {
  KitCell kit;
  kit.nodes = {{1, 1}, {2, 2}, {3, 3}};
  // The length is given because the text holds zeros. Alpha starts at unit 0, beta at 6 and Gamma
  // at 11, and the features below point there.
  kit.texts = std::u16string(u"Alpha\0beta\0Gamma\0", 17);
  kit.features = {{1, 0, {{20, 8, 0}}}, {1, 0, {{20, 8, 11}}}, {1, 0, {{21, 1, 1}}}, {1, 0, {{20, 8, 6}}}};
  kit.references = {{1, 1u << 8 | 1}, {2, 2u << 8 | 1}, {3, 3u << 8 | 1}, {4, 1u << 8 | 1}};
  CDataCell cell;
  ASSERT_TRUE(load(cell, kit));
  ASSERT_TRUE(cell.SortByAttribute(20));
  std::uint32_t position = 0;
  std::vector<std::int32_t> order;
  for (std::int32_t o; (o = cell.NextSorted(&position)) >= 0;) order.push_back(o);
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 4}));  // Alpha, Gamma, beta

  kwlib::cell::CellParams params;
  const std::string bytes = kit.bytes();
  kwtest::TempFolder folder;
  const std::string path = (folder.path() / "m.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(path, {{"c.qnm", bytes}}));
  kwlib::maptool::KwDataReaderZip reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  CellLoadRequest request;
  request.name = "c.qnm";
  request.reader = &reader;
  ASSERT_TRUE(cell.ReadParams(request, &params));
  // One more than the four references. The counts go to the caller's params, while the cell itself
  // ends up empty and needs a new load before further queries.
  EXPECT_EQ(params.objectCount, 5);
  EXPECT_EQ(cell.GetParams()->objectCount, 0);
  EXPECT_FALSE(cell.ObjectExists(1));
}

// A refused text fails the test, but the map is returned all the same, so callers can dereference
// the result. An empty keys string adds no line.
std::unique_ptr<kwlib::maptool::QnmMap> mapWith(const std::string& keys) {
  auto map = std::make_unique<kwlib::maptool::QnmMap>();
  kwtest::CatalogText text;
  text.line("#title:x");
  if (!keys.empty()) text.line(keys);
  text.extent(1, 1, 0, 2, 0, 0, 0).cell("c.qnm", 1, 1, 0, 2);
  EXPECT_TRUE(map->ReadCatalogText(text.text().c_str(), "/maps/m.qnm", nullptr));
  return map;
}

TEST(MapToolDataCell, ConversionShiftAndErrors) {
  KitCell kit = sampleCell();
  kit.scale = 100;  // J = 100 / 1000 = 0.1
  {
    const auto map = mapWith("#scamax:100000");
    CDataCell cell;
    ASSERT_TRUE(cell.SetConversionSettings("0100a1.qnm", *map, false, false, false, nullptr));
    CellLoadRequest request;
    request.net = true;
    ASSERT_TRUE(load(cell, kit, request));
    EXPECT_EQ(cell.GetParams()->shift, 3);  // 0.1 doubles twice to reach 0.3, plus 1
    EXPECT_EQ(cell.GetParams()->shortCoordinates, 0);
    request.net = false;  // L halves to 0.15: one doubling
    // The settings made above still hold; the request alone has changed. From 0.1 one doubling
    // gives 0.2, which passes 0.15, and the added 1 makes the shift 2.
    ASSERT_TRUE(load(cell, kit, request));
    EXPECT_EQ(cell.GetParams()->shift, 2);
  }
  {
    const auto map = mapWith("#scamax:100000");
    CDataCell cell;
    ASSERT_TRUE(cell.SetConversionSettings("@InfRouter.qnm", *map, false, false, false, "5"));
    ASSERT_TRUE(load(cell, kit));
    EXPECT_EQ(cell.GetParams()->shift, 0);  // '@' cells keep every bit
  }
  {
    CDataCell cell;
    EXPECT_FALSE(cell.SetConversionSettings("c.qnm", *mapWith("#scamax:20000000"), false, false, false, nullptr));
    EXPECT_EQ(cell.LastError(), kwlib::maptool::kCellErrorMapType);
  }
  {
    CDataCell cell;
    ASSERT_TRUE(cell.SetConversionSettings("c.qnm", *mapWith("#scamax:100000"), true, false, true, nullptr));
    EXPECT_FALSE(load(cell, kit));  // OSM cells must have scale 100000 and size 1000000
    EXPECT_EQ(cell.LastError(), kwlib::maptool::kCellErrorScale);
  }
  {
    CDataCell cell;
    CellLoadRequest web;
    web.webA = web.webB = true;
    EXPECT_FALSE(load(cell, kit, web));
    EXPECT_EQ(cell.LastError(), kwlib::maptool::kCellErrorNoGrid);
    KitCell gridded = kit;
    gridded.grid = true;
    ASSERT_TRUE(load(cell, gridded, web));
    EXPECT_EQ(cell.GetParams()->flags, 0x4u);
    // The same bytes without the web request: 0x4 is gone and 0x10 set, so the flags follow the
    // request of the latest load and do not add up to 0x14.
    ASSERT_TRUE(load(cell, gridded));
    EXPECT_EQ(cell.GetParams()->flags, 0x10u);
  }
}

}  // namespace
