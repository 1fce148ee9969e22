// Writing imported charts: the reference modes, the priority order, the
// attribute normalisation and the extreme-index blocks the import computes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "export/package_runtime/run_chart.h"
#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"
#include "tests/export/package_runtime/dcf_image.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

using namespace runtime_test;

// The index takes the upper 24 bits and the kind the low byte, so elementRef(3, 2) gives 0x302. A
// kind of 256 or more would spill into the index.
std::uint32_t elementRef(std::uint32_t index, std::uint32_t kind) { return index << 8 | kind; }

// Builds a chain along the x axis: edges + 1 nodes 10 apart, and edge i from node i to node i + 1,
// counted from 1. Edge 2 thus takes nodes[1] and nodes[2] and runs from (10, 0) to (20, 0).
DcfTopology lineTopology(std::size_t edges) {
  DcfTopology t;
  for (std::size_t i = 0; i < edges + 1; ++i) t.nodes.push_back({static_cast<std::int32_t>(i * 10), 0});
  for (std::uint32_t i = 1; i <= edges; ++i) {
    DcfEdge e;
    e.begin = i;
    e.end = i + 1;
    e.vertices = {t.nodes[i - 1], t.nodes[i]};
    t.edges.push_back(e);
  }
  if (edges >= 3) {
    t.lines = {{1, {{0, 1}, {0, 2}}}};
    t.areas = {{1, {{0, 1}, {2, 3}}}};
  }
  return t;
}

// What the written file gives back, read for editing.
void reload(jChart& chart, std::uint32_t flags, jChart& out) {
  // The result goes through out because ASSERT_EQ needs a function returning void. A failed
  // assertion leaves this helper alone; the calling test goes on.
  const std::string bytes = savedBytes(chart, flags);
  ASSERT_EQ(loadBytes(out, bytes, true), 0);
}

// Reference 0 is passed over, and featurePlusOne counts from 1, so taking 1 off gives the index in
// the feature list.
std::vector<int> writtenFeatureOrder(const jChart& written) {
  std::vector<int> order;
  for (std::uint32_t r = 1; r < written.ReferenceCount(); ++r) order.push_back(written.Reference(r).featurePlusOne - 1);
  return order;
}

struct PriorityChart {
  std::vector<DcfFeature> features;
  std::vector<DcfObject> objects;
};

// Slot 1 is the cell dictionary (any unknown name gives 1650).
PriorityChart priorityChart() {
  PriorityChart c;
  c.features = {
      {1652, 1, {u32Attr(1653, 6, 4)}},                       // 0: key (20 + 3) × 10 + 3 = 233 as an edge
      {1651, 1, {}},                                           // 1: no class: (107374182 + 4) × 10 + 6
      {1662, 1, {byteAttr(1653, 1, 1)}},                       // 2: area (5 + 1) × 10 + 1 = 61
      {1652, 1, {byteAttr(133, 1, 1), u32Attr(1653, 6, 0)}},  // 3: hidden, 0x7FFFFFFF
      {1652, 0, {u32Attr(1653, 6, 0)}},                       // 4: another dictionary: not written
      {1654, 1, {u16Attr(1653, 5, 4)}},                       // 5: line (20 + 2) × 10 + 8 = 228
  };
  // Object i belongs to feature i, so an unsorted write gives 0 to 5 in turn and cannot be
  // mistaken for the sorted order. The low byte of the element is its kind: 1 point, 2 edge, 4
  // line, 8 area.
  c.objects = {
      {true, elementRef(1, 2), 0}, {true, elementRef(1, 1), 1}, {true, elementRef(1, 8), 2},
      {true, elementRef(2, 2), 3}, {true, elementRef(3, 2), 4}, {true, elementRef(1, 4), 5},
  };
  return c;
}

// The keys in ascending order are 61, 228, 233, 1073741866 and 2147483647, for features 2, 5, 0, 1
// and 3. Feature 4 loses its reference because it belongs to dictionary slot 0, not to the cell
// dictionary.
TEST(RunChartWriter, PriorityModeOrdersReferencesByKey) {
  const PriorityChart c = priorityChart();
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"S57_3Eng", "cells"}, c.features, c.objects, lineTopology(3)).bytes()), 0);
  ASSERT_EQ(chart.DictionaryCode(1), 1650u);
  jChart written;
  reload(chart, kSavePriorityMode, written);
  // Area (61), line (228), edge (233), the point without class, the hidden one.
  EXPECT_EQ(writtenFeatureOrder(written), (std::vector<int>{2, 5, 0, 1, 3}));
  // Without any 17508, 1653 is dropped from every feature.
  for (std::uint32_t f = 0; f < written.FeatureCount(); ++f) EXPECT_FALSE(written.FindAttr(f, 1653, nullptr)) << f;
  EXPECT_EQ(written.FeatureAttrCount(3), 1u);
  EXPECT_EQ(written.FeatureCount(), 6u);  // every feature is written
  // The third sorted reference is feature 0, whose object pointed at edge 1: sorting has to move
  // the element together with its feature.
  EXPECT_EQ(written.Reference(3).element, elementRef(1, 2));
}

TEST(RunChartWriter, RoadTypesKeepTheRoadClass) {
  PriorityChart c = priorityChart();
  // The 17508 goes on feature 1, which has no 1653 itself, while the checks look at features 0 and
  // 3. One such attribute keeps 1653 on other features as well.
  c.features[1].attributes.push_back(u32Attr(17508, 6, 3));
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"S57_3Eng", "cells"}, c.features, c.objects, lineTopology(3)).bytes()), 0);
  jChart written;
  reload(chart, 0, written);
  ASSERT_TRUE(written.FindAttr(0, 1653, nullptr));
  EXPECT_EQ(written.FeatureAttrCount(3), 2u);
  EXPECT_EQ(writtenFeatureOrder(written), (std::vector<int>{2, 5, 0, 1, 3}));
}

TEST(RunChartWriter, AllReferencesModeWritesEveryReferenceInOrder) {
  const PriorityChart c = priorityChart();
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool router;
    bool all;
  };
  // The flags come before the chart: the priority flag beats both the other flag and a router, and
  // without flags the router decides.
  const Case cases[] = {
      {"flag 4", kSaveAllReferences, false, true},
      {"flag 2 wins over 4", kSaveAllReferences | kSavePriorityMode, true, false},
      {"a router chart", 0, true, true},
      {"no router", 0, false, false},
  };
  for (const Case& k : cases) {
    // The features are copied so that the 1651 added for one case does not pile up in the next.
    std::vector<DcfFeature> features = c.features;
    // A road with a direction and a class of 0 to 128 makes a router.
    if (k.router) features[0].attributes.push_back(byteAttr(1651, 1, 2));
    else features[0].attributes.push_back(byteAttr(1651, 1, 4));
    jChart chart;
    ASSERT_EQ(loadBytes(chart, dcfImage({"S57_3Eng", "cells"}, features, c.objects, lineTopology(3)).bytes()), 0);
    jChart written;
    reload(chart, k.flags, written);
    if (k.all) {
      EXPECT_EQ(writtenFeatureOrder(written), (std::vector<int>{0, 1, 2, 3, 4, 5})) << k.name;
      EXPECT_TRUE(written.FindAttr(0, 1653, nullptr)) << k.name;
    } else {
      EXPECT_EQ(writtenFeatureOrder(written), (std::vector<int>{2, 5, 0, 1, 3})) << k.name;
    }
  }
}

// The two effects of the priority flag part ways here. Without the cell dictionary nothing is
// sorted or left out, but 1653 is still dropped.
TEST(RunChartWriter, WithoutTheCellDictionaryEveryReferenceIsWritten) {
  const PriorityChart c = priorityChart();
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"S57_3Eng", "city_plan"}, c.features, c.objects, lineTopology(3)).bytes()), 0);
  jChart written;
  reload(chart, kSavePriorityMode, written);
  EXPECT_EQ(writtenFeatureOrder(written), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(written.FindAttr(0, 1653, nullptr));
}

TEST(RunChartWriter, ScaleAttributesGoFirst) {
  // 133 stands before 132 in the input, and both follow another attribute. They must come out in
  // front as 132, 133, while 1651 and 17 keep their order.
  const std::vector<DcfFeature> features = {
      {1652, 0, {byteAttr(1651, 1, 1), u32Attr(133, 6, 5000), byteAttr(17, 1, 1), u32Attr(132, 6, 90000)}}};
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"cells"}, features, {{true, elementRef(1, 2), 0}}, lineTopology(1)).bytes()), 0);
  jChart written;
  reload(chart, kSaveAllReferences, written);
  const std::uint16_t expected[] = {132, 133, 1651, 17};
  ASSERT_EQ(written.FeatureAttrCount(0), 4u);
  for (std::uint32_t n = 0; n < 4; ++n) EXPECT_EQ(written.FeatureAttr(0, n).code, expected[n]) << n;
}

TEST(RunChartWriter, ImportedAttributesAreNormalised) {
  struct Case {
    const char* name;
    DcfAttr given;
    std::uint16_t code;
    std::uint8_t type;
    std::uint32_t value;
  };
  // Orientations become (360 − angle) × 10: 90 gives 2700, 400 gives −400, and 45.25 gives 3147.5,
  // rounded to 3148. A text colour moves to code 16560 with its bytes turned round, so #FF8000
  // becomes 0x0080FF; a colour that is no text keeps code 1656.
  const Case cases[] = {
      {"orientation", numberAttr(117, 90), 117, 6, 2700},
      {"orientation past north", numberAttr(1672, 400), 1672, 6, static_cast<std::uint32_t>(-400)},
      {"orientation with a rounded half", numberAttr(1673, 45.25), 1673, 6, 3148},
      {"1666 byte 2", byteAttr(1666, 1, 2), 1666, 6, 2},
      {"1666 byte 4", byteAttr(1666, 1, 4), 1666, 6, 6},
      {"1666 other", byteAttr(1666, 1, 7), 1666, 6, 0},
      {"1667 byte 3", byteAttr(1667, 1, 3), 1667, 6, 8},
      {"1667 byte 4", byteAttr(1667, 1, 4), 1667, 6, 24},
      {"1669 hundredths", numberAttr(1669, 2.5), 1669, 6, 250},
      {"1671 bit set", stringAttr(1671, "\x01\x03\x08\x09\x05"), 1671, 6, 0x35},
      {"1676 bit set", stringAttr(1676, "\x01\x03\x05"), 1676, 6, 0x82},
      {"1674 stays a float", numberAttr(1674, 1.5), 1674, 21, std::bit_cast<std::uint32_t>(1.5f)},
      {"colour", textAttr(1656, "#FF8000"), 16560, 6, 0x0080FF},
      {"colour in lower case", textAttr(1656, "#12abcd"), 16560, 6, 0xCDAB12},
      {"colour without digits", textAttr(1656, "#"), 16560, 6, 0},
      {"colour by name", textAttr(1656, "red"), 16560, 6, 0},
      {"colour that is no text", u32Attr(1656, 6, 77), 1656, 6, 77},
      {"1666 of another type", u16Attr(1666, 5, 3), 1666, 5, 3},
      {"other codes", byteAttr(1665, 1, 3), 1665, 1, 3},
  };
  std::vector<DcfFeature> features;
  // One feature per case with a single attribute, so the case index is also the feature index.
  for (const Case& c : cases) features.push_back({1651, 0, {c.given}});
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"cells"}, features, {}, {}).bytes()), 0);
  jChart written;
  reload(chart, kSaveAllReferences, written);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ChartAttr a = written.FeatureAttr(static_cast<std::uint32_t>(i), 0);
    EXPECT_EQ(a.code, cases[i].code) << cases[i].name;
    EXPECT_EQ(a.type, cases[i].type) << cases[i].name;
    EXPECT_EQ(a.value, cases[i].value) << cases[i].name;
    // The chart in memory was normalised too, and a second write changes nothing.
    EXPECT_EQ(chart.FeatureAttr(static_cast<std::uint32_t>(i), 0).code, cases[i].code) << cases[i].name;
  }
  jChart again;
  reload(chart, kSaveAllReferences, again);
  EXPECT_EQ(savedBytes(chart, kSaveAllReferences), savedBytes(chart, kSaveAllReferences));
}

// Extreme-index blocks: none for two vertices, 2 bytes for 3, 8 bytes for
// 300; ties keep the first index.
TEST(RunChartWriter, ExtremeIndexBlocksBySize) {
  DcfTopology t;
  t.nodes = {{0, 0}, {10, 0}, {20, 5}, {0, 40}};
  DcfEdge two{0x11, 1, 2, {{0, 0}, {10, 0}}, {}, 0xFFFFFFFF};
  DcfEdge three{0x11, 2, 1, {{10, 0}, {10, 0}, {0, 0}}, {}, 0xFFFFFFFF};  // smallest x at 2; tie of largest x at 0
  DcfEdge many{0x11, 3, 4, {}, {}, 0xFFFFFFFF};
  // Vertices 1 to 298 are (20 + i % 17, 5 + i). The largest x, 36, comes first at 16 and again at
  // 33, so a search that kept the last match would be noticed.
  many.vertices.push_back({20, 5});
  for (int i = 1; i < 299; ++i) many.vertices.push_back({20 + (i % 17), 5 + i});
  many.vertices.push_back({0, 40});
  t.edges = {two, three, many};
  const std::vector<DcfObject> objects = {
      {true, elementRef(1, 2), 0}, {true, elementRef(2, 2), 0}, {true, elementRef(3, 2), 0}};
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"cells"}, {{1652, 0, {}}}, objects, t).bytes()), 0);
  const std::string bytes = savedBytes(chart, kSaveAllReferences);
  // No pools, no point features: nodes at 152, edges at 155.
  const auto le = [&](std::size_t at, int n) {
    return static_cast<std::uint32_t>(platform::bytes::loadLe(bytes.data() + at, static_cast<std::size_t>(n)));
  };
  // The group counts are stored xored with a mask, which bytes 60 to 62 yield once the cell file
  // key is taken out. The vertex counts below are read plain.
  const std::uint32_t mask = le(60, 3) ^ kwlib::kCellFileKey;
  ASSERT_EQ(le(152, 3) ^ mask, 0u);
  ASSERT_EQ(le(155, 3) ^ mask, 4u);
  std::size_t at = 158;
  EXPECT_EQ(le(at, 3), 2u);
  // Three bytes of count and two vertices of 8 bytes; the next edge follows at 177 with no index
  // block between.
  at += 3 + 16;
  EXPECT_EQ(le(at, 3), 3u);
  at += 3 + 24;
  // With three vertices two indices share a byte, the first in the upper half: smallest x and y,
  // then largest x and y. Vertices 2 and 0 give 0x20.
  EXPECT_EQ(le(at, 1), 2u * 16 + 0);  // smallest x: vertex 2; smallest y: vertex 0 (all 0, first wins)
  EXPECT_EQ(le(at + 1, 1), 0u * 16 + 0);
  at += 2;
  EXPECT_EQ(le(at, 3), 300u);
  // 300 vertices take 2400 bytes. An index of 299 does not fit half a byte, so the block now holds
  // four two-byte values in the same order.
  at += 3 + 2400;
  EXPECT_EQ(le(at, 2), 299u);  // smallest x (0, 40)
  EXPECT_EQ(le(at + 2, 2), 0u);
  EXPECT_EQ(le(at + 4, 2), 16u);  // 20 + 16, the first of its kind
  EXPECT_EQ(le(at + 6, 2), 298u);
  EXPECT_EQ(le(at + 8, 3) ^ mask, 0u);  // the line count follows: no lines are used
  // The editable reader gives the same boxes.
  jChart read;
  ASSERT_EQ(loadBytes(read, bytes, true), 0);
  EXPECT_EQ(read.EdgeBox(3), (ChartBox{0, 5, 36, 303}));
  EXPECT_EQ(read.EdgeBox(3), chart.EdgeBox(3));
  EXPECT_EQ(read.EdgeBox(1), (ChartBox{0, 0, 10, 0}));
}

TEST(RunChartWriter, ShortWritesGiveThree) {
  jChart chart;
  ASSERT_EQ(loadBytes(chart, dcfImage({"cells"}, {{1652, 0, {}}}, {}, lineTopology(2)).bytes()), 0);
  // Writing to /dev/full fails for lack of space. Buffered output may hide that for a while, yet
  // the 3 is expected from Save itself, before fclose.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(chart.Save(full, 0), 3);
  std::fclose(full);
  EXPECT_EQ(chart.Save(nullptr, 0), 3);
}

// The angle is the change of direction at the middle point, positive for a left turn: east, then
// north, gives π/2.
TEST(RunChartWriter, TurnAngles) {
  EXPECT_NEAR(TurnAngle({0, 0}, {1, 0}, {1, 1}), std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR(TurnAngle({0, 0}, {1, 0}, {1, -1}), -std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(TurnAngle({0, 0}, {5, 5}, {10, 10}), 0.0);
  // A turn back is ±π; across the negative x axis the difference is brought into range.
  EXPECT_NEAR(std::fabs(TurnAngle({0, 0}, {1, 0}, {0, 0})), std::numbers::pi, 1e-6);
  // The directions are (−10, 1) at 3.042 rad and (−10, −2) at −2.944 rad. Their difference,
  // −5.986, lies below −π, so 2π is added and a left turn of 0.297 remains.
  const double a = TurnAngle({0, 0}, {-10, 1}, {-20, -1});
  EXPECT_NEAR(a, std::atan2(-2, -10) - std::atan2(1, -10) + 2 * std::numbers::pi, 2e-6);
  // The single-precision arctangent stays within 1e-6 rad of atan2.
  double worst = 0;
  for (int y = -200; y <= 200; y += 3)
    for (int x = -200; x <= 200; x += 7) {
      if (x == 0) continue;
      worst = std::max(worst, std::fabs(double{RuntimeAtan2(static_cast<float>(y), static_cast<float>(x))} -
                                        std::atan2(y, x)));
    }
  EXPECT_LT(worst, 1e-6);
  // For x = 0 the sign of y decides between −π/2 and π/2, and the origin gives π/2, where
  // std::atan2 would give 0.
  EXPECT_EQ(RuntimeAtan2(-3, 0), -1.5707964f);
  EXPECT_EQ(RuntimeAtan2(0, 0), 1.5707964f);
}

}  // namespace
