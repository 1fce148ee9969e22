// The import of DCF chart files into the run-time chart: tables, attribute
// values, topology with heights, compaction, dictionary codes, failures.

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <bit>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "export/package_runtime/run_chart.h"
#include "tests/export/package_runtime/cell_counter.h"
#include "tests/export/package_runtime/dcf_image.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"

namespace {

using namespace runtime_test;

constexpr std::uint32_t kEdge = 2, kLine = 4, kArea = 8, kNode = 1;

std::uint32_t ref(std::uint32_t index, std::uint32_t kind) { return index << 8 | kind; }

// Three nodes of a square's corner, a two-vertex edge, a bent edge and a
// long edge; lines and areas as each test needs.
DcfTopology squareTopology() {
  DcfTopology t;
  t.nodes = {{0, 0}, {100, 0}, {100, 100}};
  DcfEdge straight;
  straight.begin = 1;
  straight.end = 2;
  straight.vertices = {{0, 0}, {100, 0}};
  DcfEdge bent;
  bent.begin = 2;
  bent.end = 3;
  bent.vertices = {{100, 0}, {130, 50}, {100, 100}};
  t.edges = {straight, bent};
  t.extent[0] = 100;
  t.extent[1] = 100;
  t.extent[2] = -5;
  t.extent[3] = 0;
  return t;
}

int loadImage(jChart& chart, const DcfImage& image) { return loadBytes(chart, image.bytes()); }

TEST(DcfImport, ReadsFeaturesAttributesAndProjection) {
  for (std::uint16_t version : {1, 2}) {
    std::vector<DcfFeature> features = {
        {1652, 0,
         {byteAttr(1651, 1, 2), u32Attr(1653, 6, 4), u16Attr(1655, 5, 0xFFFE), textAttr(1668, "Main street"),
          stringAttr(1671, "\x01\x03"), numberAttr(1669, 2.5), {10, 10, std::string("\0\0", 2)},
          byteAttr(17, 252, 9)}},
        {1651, 0, {}},
    };
    const std::vector<DcfObject> objects = {{true, ref(1, kEdge), 0}, {false, 0, 0}, {true, ref(2, kEdge | 0x10), 1}};
    jChart chart;
    ASSERT_EQ(loadImage(chart, dcfImage({"S57_3Eng"}, features, objects, squareTopology(), {}, version)), 0)
        << version;
    EXPECT_EQ(chart.State(), ChartState::kImported);
    EXPECT_EQ(chart.DictionaryCode(0), 3u);
    ASSERT_EQ(chart.FeatureCount(), 2u);
    EXPECT_EQ(chart.FeatureClass(0), 1652);
    ASSERT_EQ(chart.FeatureAttrCount(0), 8u);
    EXPECT_EQ(chart.FeatureAttrCount(1), 0u);
    const ChartAttr text = chart.FeatureAttr(0, 3);
    EXPECT_EQ(text.type, 8);
    EXPECT_EQ(chart.TextAt(text.value), u"Main street");
    const ChartAttr bytes = chart.FeatureAttr(0, 4);
    EXPECT_EQ(bytes.type, 102);
    ASSERT_EQ(chart.ByteStringAt(bytes.value).size(), 2u);
    EXPECT_EQ(chart.ByteStringAt(bytes.value)[1], 3);
    const ChartAttr number = chart.FeatureAttr(0, 5);
    EXPECT_EQ(number.type, 21);
    EXPECT_EQ(std::bit_cast<float>(number.value), 2.5f);
    EXPECT_EQ(chart.NumberCount(), 0u);
    EXPECT_EQ(chart.FeatureAttr(0, 6).type, 10);
    EXPECT_EQ(chart.FeatureAttr(0, 2).value, 0xFFFEu);
    EXPECT_EQ(chart.FeatureAttr(0, 7).value, 9u);
    // The pools are shrunk to what they hold.
    EXPECT_EQ(chart.TextUnits(), 12u);
    EXPECT_EQ(chart.ByteStringBytes(), 3u);

    ASSERT_EQ(chart.ReferenceCount(), 4u);
    EXPECT_EQ(chart.Reference(1).featurePlusOne, 1);
    EXPECT_EQ(chart.Reference(1).element, ref(1, kEdge));
    EXPECT_EQ(chart.Reference(2).featurePlusOne, 0);
    EXPECT_EQ(chart.Reference(2).element, 0u);
    EXPECT_EQ(chart.Reference(3).element, ref(2, kEdge | 0x10));
    ASSERT_EQ(chart.EdgeCount(), 3u);
    EXPECT_EQ(chart.EdgeVertexCount(2), 3u);
    EXPECT_EQ(chart.EdgeVertex(2, 0), (ChartPoint{100, 0}));
    EXPECT_EQ(chart.EdgeVertex(2, 1), (ChartPoint{130, 50}));
    EXPECT_EQ(chart.EdgeVertex(2, 2), (ChartPoint{100, 100}));
    EXPECT_EQ(chart.EdgeBox(2), (ChartBox{100, 0, 130, 100}));

    const jGeoMercator* p = chart.Projection();
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->Datum(), "W84");
    EXPECT_EQ(p->MainLat(), 0.8);
    EXPECT_EQ(p->Scale(), 25000);
    EXPECT_EQ(p->PixelSize(), 10);
    EXPECT_EQ(p->CentreLat(), 0.82);
    EXPECT_EQ(p->CentreLon(), -2.1);
    // The extent's corners in order.
    EXPECT_EQ(p->Window(), (std::array<double, 4>{-5, 0, 100, 100}));
  }
}

TEST(DcfImport, DictionaryNamesGiveTheirCodes) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::uint32_t> codes;
  };
  const std::string wideCityPlan = std::string("\x1B\x02", 2) + std::string("c\0i\0t\0y\0_\0p\0l\0a\0n\0", 18) +
                                   std::string(1, '\0');
  const Case cases[] = {
      {{"CITY_PLAN", "myDictionary"}, {64000, 1650}},
      {{"rovaduro", "S57_3ENG1", "s57_3eng", "S57_2Eng"}, {1700, 33, 3, 2}},
      {{wideCityPlan}, {64000}},
      {{"city_plan2", ""}, {1650, 1650}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    jChart chart;
    ASSERT_EQ(loadImage(chart, dcfImage(c.names, {}, {}, {})), 0) << c.names.size();
    for (std::size_t s = 0; s < 4; ++s)
      EXPECT_EQ(chart.DictionaryCode(static_cast<int>(s)), s < c.codes.size() ? c.codes[s] : 0u) << s;
  }
}

TEST(DcfImport, TheLastDirectoryEntryOfATagWins) {
  const std::vector<DcfFeature> features = {{1652, 0, {u32Attr(1653, 6, 7)}}};
  DcfImage image = dcfImage({"cells"}, features, {{true, 0, 0}}, {});
  DcfTable damaged{"Attr", std::string("\x01\x00\x00\x00\x01\x00\x99\x99\x63", 9)};  // type 99: refused
  image.tables.insert(image.tables.begin() + 3, damaged);
  jChart chart;
  ASSERT_EQ(loadImage(chart, image), 0);
  ChartAttr value;
  ASSERT_TRUE(chart.FindAttr(0, 1653, &value));
  EXPECT_EQ(value.value, 7u);
  // With the damaged table last, it is the one read.
  std::swap(image.tables[3], image.tables[4]);
  EXPECT_EQ(loadImage(chart, image), kChartLoadBadFormat);
}

TEST(DcfImport, HeightRecordsOfThreeDimensionalEdges) {
  DcfTopology t;
  DcfEdge soundings;
  soundings.flags = 0x21;
  soundings.vertices = {{5, 5}, {6, 9}, {2, 8}, {4, 4}};
  soundings.heightRecords = std::string("\x05\x10\x00" "\x05\xFF\x7F" "\x04\xFF" "\x03\x9C\xFF", 11);
  t.edges = {soundings};
  jChart chart;
  ASSERT_EQ(loadImage(chart, dcfImage({"cells"}, {{1655, 0, {}}}, {{true, ref(1, kEdge | 0x20), 0}}, t)), 0);
  ASSERT_TRUE(chart.EdgeHasHeights(1));
  ASSERT_EQ(chart.EdgeVertexCount(1), 4u);
  EXPECT_EQ(chart.EdgeHeight(1, 0), 1602);
  EXPECT_EQ(chart.EdgeHeight(1, 1), -2);
  EXPECT_EQ(chart.EdgeHeight(1, 2), 25502);
  EXPECT_EQ(chart.EdgeHeight(1, 3), -100 * 100 - 1);  // h = -100 (0xFF9C), r = 1
  EXPECT_EQ(chart.EdgeVertex(1, 2), (ChartPoint{2, 8}));
  EXPECT_EQ(chart.EdgeBox(1), (ChartBox{2, 4, 6, 9}));
}

// Lines and areas collapse onto their only element, the rest is numbered in
// order of first use and what no feature uses goes.
TEST(DcfImport, CompactionKeepsWhatFeaturesUse) {
  DcfTopology t = squareTopology();
  DcfEdge third;
  third.begin = 3;
  third.end = 1;
  third.vertices = {{100, 100}, {0, 0}};
  t.edges.push_back(third);
  t.lines = {
      {1, {{0, 1}}},                 // 1: one edge
      {1, {{0, 2}, {0x10, 3}}},      // 2: two edges
      {0x201, {{0x10, 3}, {0, 1}}},  // 3: two edges, flagged
      {1, {{0, 2}, {0, 1}}},         // 4: used by nothing
  };
  t.areas = {
      {1, {{0, 1}, {0, 2}}},     // 1: lines 1 and 2
      {1, {{0, 1}}},             // 2: one line of one edge
      {1, {{0, 3}}},             // 3: one line of two edges
      {1, {{0, 3}, {2, 2}}},     // 4: the flagged line and an edge
      {1, {{0, 4}, {0, 2}}},     // 5: used by nothing, yet its lines stay
  };
  const std::vector<DcfFeature> features = {{1652, 0, {}}, {1653, 0, {}}, {1653, 0, {}}, {1653, 0, {}}};
  const std::vector<DcfObject> objects = {
      {true, ref(1, kLine), 0}, {true, ref(1, kArea), 1}, {true, ref(2, kArea), 2},
      {true, ref(3, kArea), 3}, {true, ref(2, kLine | 0x10), 0}, {true, ref(4, kArea), 3},
  };
  jChart chart;
  ASSERT_EQ(loadImage(chart, dcfImage({"cells"}, features, objects, t)), 0);
  EXPECT_EQ(chart.NodeCount(), 0u);  // no point features
  EXPECT_EQ(chart.EdgeCount(), 4u);  // edges stay
  // A one-edge line used by a feature and by an area: both take the edge.
  EXPECT_EQ(chart.Reference(1).element, ref(1, kEdge));
  EXPECT_EQ(chart.Reference(2).element, ref(1, kArea));
  // An area of one line of one edge ends as an edge reference with kinds 8 and 2.
  EXPECT_EQ(chart.Reference(3).element, ref(1, kArea | kEdge));
  // An area of one line of two edges: the line, with the direction of its
  // first element; lines are numbered by first use in the references.
  EXPECT_EQ(chart.Reference(4).element, ref(1, kArea | kLine | 0x10));
  EXPECT_EQ(chart.Reference(5).element, ref(2, kLine | 0x10));
  EXPECT_EQ(chart.Reference(6).element, ref(2, kArea));

  // Every area marks its lines before the references decide which areas
  // stay, so line 4 of the unused area 5 is kept (numbered after the others).
  ASSERT_EQ(chart.LineCount(), 4u);
  EXPECT_EQ(chart.LineElement(3, 0), 2u << 8);
  EXPECT_TRUE(chart.LineFlag(1));
  ASSERT_EQ(chart.LineElementCount(1), 2u);
  EXPECT_EQ(chart.LineElement(1, 0), 3u << 8 | 0x10);
  EXPECT_EQ(chart.LineElement(1, 1), 1u << 8);
  EXPECT_FALSE(chart.LineFlag(2));
  EXPECT_EQ(chart.LineElement(2, 1), 3u << 8 | 0x10);

  ASSERT_EQ(chart.AreaCount(), 3u);
  ASSERT_EQ(chart.AreaElementCount(1), 2u);
  EXPECT_EQ(chart.AreaElement(1, 0), ref(1, kEdge));
  EXPECT_EQ(chart.AreaElement(1, 1), 2u << 8);
  // Of several elements, one taken over from a flagged line carries 0x80.
  ASSERT_EQ(chart.AreaElementCount(2), 2u);
  EXPECT_EQ(chart.AreaElement(2, 0), 1u << 8 | 0x10 | 0x80);
  EXPECT_EQ(chart.AreaElement(2, 1), ref(2, kEdge));

  // The cell reader of packaged maps takes the collapsed references.
  CellCounter cell;
  kwlib::StreamFault fault;
  EXPECT_TRUE(readsAsCell(savedBytes(chart, kSaveAllReferences), &cell, &fault)) << static_cast<int>(fault.kind);
  EXPECT_EQ(cell.referenceCount, 7u);
}

TEST(DcfImport, PointFeaturesKeepTheirNodesInOrderOfUse) {
  const std::vector<DcfObject> objects = {
      {true, ref(3, kNode), 0}, {true, ref(1, kNode), 0}, {true, ref(3, kNode), 0}, {true, ref(1, kEdge), 0}};
  jChart chart;
  ASSERT_EQ(loadImage(chart, dcfImage({"cells"}, {{1651, 0, {}}}, objects, squareTopology())), 0);
  ASSERT_EQ(chart.NodeCount(), 3u);
  EXPECT_EQ(chart.Node(0), (ChartPoint{0x7FFFFFFF, 0x7FFFFFFF}));
  EXPECT_EQ(chart.Node(1), (ChartPoint{100, 100}));
  EXPECT_EQ(chart.Node(2), (ChartPoint{0, 0}));
  EXPECT_EQ(chart.Reference(1).element, ref(1, kNode));
  EXPECT_EQ(chart.Reference(2).element, ref(2, kNode));
  EXPECT_EQ(chart.Reference(3).element, ref(1, kNode));
  // The written file gives node 0 as (0, 0).
  const std::string bytes = savedBytes(chart, 0);
  jChart read;
  ASSERT_EQ(loadBytes(read, bytes), 0);
  EXPECT_EQ(read.Node(0), (ChartPoint{0, 0}));
  EXPECT_EQ(read.Node(1), (ChartPoint{100, 100}));
}

// A point of interest with its sub-kinds (a list of 16-bit values, which the
// run-time chart cannot hold): the list is left out, the values around it
// and the point's node stay, in both record versions, and the chart saves.
TEST(DcfImport, ListsOfSixteenBitValuesAreLeftOut) {
  const std::string subKinds("\x03\x00\x05\x00\x06\x00\x07\x01", 8);
  for (std::uint16_t version : {1, 2}) {
    const std::vector<DcfFeature> features = {
        {18032, 0, {u16Attr(61068, 5, 7), {20000, 22, subKinds}, textAttr(17501, "Laundry")}},
        {18020, 0, {{20000, 22, std::string("\x00\x00", 2)}}},
    };
    const std::vector<DcfObject> objects = {{true, ref(2, kNode), 0}, {true, ref(1, kNode), 1}};
    jChart chart;
    ASSERT_EQ(loadImage(chart, dcfImage({"cells"}, features, objects, squareTopology(), {}, version)), 0) << version;
    ASSERT_EQ(chart.FeatureAttrCount(0), 2u);
    EXPECT_EQ(chart.FeatureAttr(0, 0).code, 61068);
    EXPECT_EQ(chart.FeatureAttr(0, 1).code, 17501);
    EXPECT_EQ(chart.TextAt(chart.FeatureAttr(0, 1).value), u"Laundry");
    EXPECT_EQ(chart.FeatureAttrCount(1), 0u);
    ASSERT_EQ(chart.NodeCount(), 3u);
    EXPECT_EQ(chart.Node(1), (ChartPoint{100, 0}));
    jChart read;
    ASSERT_EQ(loadBytes(read, savedBytes(chart, 0)), 0);
    EXPECT_EQ(read.FeatureAttrCount(0), 2u);
  }
}

TEST(DcfImport, EqualByteStringsShareOneEntry) {
  const std::vector<DcfFeature> features = {
      {1652, 0, {stringAttr(1671, "\x01\x02"), stringAttr(1676, "\x03")}},
      {1652, 0, {stringAttr(1671, "\x01\x02"), stringAttr(1676, "")}},
  };
  jChart chart;
  ASSERT_EQ(loadImage(chart, dcfImage({"cells"}, features, {}, {})), 0);
  EXPECT_EQ(chart.FeatureAttr(0, 0).value, chart.FeatureAttr(1, 0).value);
  EXPECT_NE(chart.FeatureAttr(0, 1).value, chart.FeatureAttr(0, 0).value);
  EXPECT_EQ(chart.ByteStringBytes(), 3u + 2u + 1u);
  EXPECT_TRUE(chart.ByteStringAt(chart.FeatureAttr(1, 1).value).empty());
}

TEST(DcfImport, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    int code;
    void (*damage)(std::vector<std::string>& names, std::vector<DcfFeature>& features,
                   std::vector<DcfObject>& objects, DcfTopology& topology, DcfProjection& projection);
  };
  using N = std::vector<std::string>;
  using F = std::vector<DcfFeature>;
  using O = std::vector<DcfObject>;
  const Case cases[] = {
      {"unknown attribute type", kChartLoadBadFormat,
       [](N&, F& f, O&, DcfTopology&, DcfProjection&) { f[0].attributes.push_back({1, 11, "\x01"}); }},
      {"list of 16-bit values past the end", kChartLoadReadFailure,
       [](N&, F& f, O&, DcfTopology&, DcfProjection&) { f[0].attributes.push_back({1, 22, "\xFF\x7F"}); }},
      {"projection not Mercator", kChartLoadUnsupported,
       [](N&, F&, O&, DcfTopology&, DcfProjection& p) { p.code = 0x5364; }},
      {"five dictionaries", kChartLoadBadFormat,
       [](N& n, F&, O&, DcfTopology&, DcfProjection&) { n.assign(5, "cells"); }},
      {"dictionary name of 256 characters", kChartLoadBadFormat,
       [](N& n, F&, O&, DcfTopology&, DcfProjection&) { n[0] = std::string(256, 'd'); }},
      {"dictionary index 4", kChartLoadBadFormat,
       [](N&, F& f, O&, DcfTopology&, DcfProjection&) { f[0].dictionary = 4; }},
      {"edge node past the nodes", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.edges[1].end = 4; }},
      {"plain edge of one vertex", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.edges[0].vertices.resize(1); }},
      {"vertex count beyond 23 bits", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.edges[0].storedCount = 0x800000; }},
      {"line edge past the edges", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.lines = {{1, {{0, 3}}}}; }},
      {"line naming edge 0", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.lines = {{1, {{0, 0}}}}; }},
      {"area line past the lines", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.areas = {{1, {{0, 1}}}}; }},
      {"area edge past the edges", kChartLoadBadFormat,
       [](N&, F&, O&, DcfTopology& t, DcfProjection&) { t.areas = {{1, {{2, 5}}}}; }},
      {"object of a missing feature", kChartLoadBadFormat,
       [](N&, F&, O& o, DcfTopology&, DcfProjection&) { o[0].feature = 1; }},
      {"object on a missing edge", kChartLoadBadFormat,
       [](N&, F&, O& o, DcfTopology&, DcfProjection&) { o[0].element = ref(3, kEdge); }},
      {"object on a missing node", kChartLoadBadFormat,
       [](N&, F&, O& o, DcfTopology&, DcfProjection&) { o[0].element = ref(4, kNode); }},
  };
  for (const Case& c : cases) {
    N names = {"cells"};
    F features = {{1652, 0, {byteAttr(1651, 1, 1)}}};
    O objects = {{true, ref(1, kEdge), 0}};
    DcfTopology topology = squareTopology();
    DcfProjection projection;
    c.damage(names, features, objects, topology, projection);
    jChart chart;
    EXPECT_EQ(loadImage(chart, dcfImage(names, features, objects, topology, projection)), c.code) << c.name;
    chart.Free();
  }
}

TEST(DcfImport, HeaderAndTableFaults) {
  const DcfImage good = dcfImage({"cells"}, {{1652, 0, {}}}, {{true, ref(1, kEdge), 0}}, squareTopology());
  jChart chart;
  ASSERT_EQ(loadImage(chart, good), 0);
  DcfImage other = good;
  other.identifier = "tVarn Chart Format";
  EXPECT_EQ(loadImage(chart, other), 0);
  other.identifier = "ornvale_filE";
  EXPECT_EQ(loadImage(chart, other), kChartLoadBadFormat);
  DcfImage missing = good;
  missing.tables.erase(missing.tables.begin() + 4);  // no "Metr"
  EXPECT_EQ(loadImage(chart, missing), kChartLoadBadFormat);
  DcfImage oldTopology = good;
  oldTopology.tables[4].bytes[0] = 2;
  EXPECT_EQ(loadImage(chart, oldTopology), kChartLoadBadFormat);
  // Every truncation before the last field read is a short read.
  const std::string bytes = good.bytes();
  const std::size_t lastField = bytes.size() - 464 + 400;
  for (std::size_t n = 0; n < lastField; n += 7) {
    const int code = loadBytes(chart, bytes.substr(0, n));
    EXPECT_EQ(code, kChartLoadReadFailure) << n;
  }
}

// A zip member reads forwards only: tables out of order cannot be imported
// from it, while the same file on disk can.
TEST(DcfImport, TablesOutOfOrderFailOnlyInAZipMember) {
  DcfImage image = dcfImage({"cells"}, {{1652, 0, {}}}, {{true, ref(1, kEdge), 0}}, squareTopology());
  std::swap(image.tables[0], image.tables[5]);  // "Core" first, "Hdr" last
  const std::string path = scratchPath("tables.zip");
  const DcfImage ordered = dcfImage({"cells"}, {{1652, 0, {}}}, {{true, ref(1, kEdge), 0}}, squareTopology());
  ASSERT_TRUE(zipmembers::writeArchive(path, {{"Shuffled", image.bytes()}, {"Ordered", ordered.bytes()}}));
  unzFile zip = unzOpen(path.c_str());
  ASSERT_TRUE(zip);
  jChart chart;
  EXPECT_EQ(chart.LoadMember(zip, "shuffled"), kChartLoadBadFormat);
  EXPECT_EQ(chart.LoadMember(zip, "Ordered"), 0);
  EXPECT_EQ(chart.State(), ChartState::kImported);
  EXPECT_EQ(chart.LoadMember(zip, "Absent"), kChartLoadCannotOpen);
  unzClose(zip);
  EXPECT_EQ(loadImage(chart, image), 0);
}

}  // namespace
