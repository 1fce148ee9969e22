// The run-time chart file: what the writer stores (size word, mask, masked
// fields, extreme-index blocks, extension blocks) and how both readers and
// the stream library's cell reader take it back.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "export/route_index/error_log.h"
#include "export/package_runtime/chart_memory.h"
#include "export/package_runtime/run_chart.h"
#include "kwlib/cell/cell_file.h"
#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"
#include "tests/export/package_runtime/data_cell_check.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/kwlib/kit/cell_kit.h"

namespace {

using platform::bytes::loadLe;
using runtime_test::loadBytes;
using runtime_test::savedBytes;

// Reads n bytes from a place, least significant first, with n up to 4. The result is
// zero-extended, so a 3-byte count can be combined with the mask directly.
std::uint32_t le(const std::string& bytes, std::size_t at, int n) {
  return static_cast<std::uint32_t>(loadLe(bytes.data() + at, static_cast<std::size_t>(n)));
}

// A cell with something in every section: pools, nodes, edges (one with
// heights in the main part, one with heights in the extension block), a
// flagged line, an area, features of two slots with 132 and 133 not in
// front, references of every kind, and the router grid.
kwtest::KitCell richCell() {
  kwtest::KitCell cell;
  cell.dictionary[0] = 64000;
  cell.dictionary[1] = 1650;
  cell.numbers = {1.5, -2.25};
  // The length is given because a literal with zeros in it would otherwise end at the first one.
  // Side starts at unit 5, which is where TextAt looks for it.
  cell.texts = std::u16string(u"Main\0Side\0", 10);
  // Two strings, each with its length in front: 2, then 1 and 5; 1, then 7. The second starts at
  // byte 3.
  cell.byteStrings = std::string("\x02\x01\x05\x01\x07", 5);
  cell.nodes = {{10, 20}, {-30, 40}};
  kwtest::KitEdge plain;
  plain.vertices = {{0, 0}, {100, 5}, {50, -20}, {100, 5}};
  kwtest::KitEdge main;
  main.vertices = {{7, 7}, {8, 9}, {6, 10}};
  // 70000 needs more than 16 bits: it stays whole when read from the main part and is cut once the
  // writer moves it to the extension block.
  main.mainHeights = {-3, 1200, 70000};
  kwtest::KitEdge extended;
  extended.vertices = {{1, 1}, {2, 2}};
  extended.extensionHeights = {-5, 300};
  cell.edges = {plain, main, extended};
  kwtest::KitLine line;
  // An element word is the element's number shifted left by 8, with flags and kind in the low
  // byte. The first names edge 1, the second edge 3 with bit 0x10 set, which routerCell uses for
  // an edge given as negative.
  line.words = {1u << 8, 3u << 8 | 0x10};
  line.flag = true;
  kwtest::KitLine single;
  single.words = {2u << 8};
  cell.lines = {line, single};
  cell.areas = {{1u << 8, 3u << 8 | 2}};
  cell.features = {
      {1652, 1, {{1651, 1, 2}, {133, 1, 4}, {1653, 6, 12}, {132, 6, 200000}}},
      {1651, 0, {{1668, 8, 5}, {117, 21, std::bit_cast<std::uint32_t>(45.5f)}}},
      {1653, 1, {}},
  };
  // Each pair is a feature number plus one and an element word, with kind 1 for a node, 2 for an
  // edge, 4 for a line and 8 for an area. Feature 0 is referenced twice, and the last pair has
  // neither feature nor element.
  cell.references = {{1, 1u << 8 | 4}, {2, 2u << 8 | 1}, {3, 1u << 8 | 8}, {1, 2u << 8 | 2 | 0x10}, {0, 0}};
  cell.grid = true;
  cell.window[0] = cell.window[1] = -100;  // the extent holds every point
  return cell;
}

struct Contents {
  std::vector<std::int64_t> values;
  bool operator==(const Contents&) const = default;
};

// Everything a reader can ask of a chart, flattened (heights optional: the
// one-block reader does not read the extension block).
Contents contentsOf(const jChart& c, bool heights) {
  Contents out;
  // Every value becomes a 64-bit integer, and doubles go in by their bits, so equality means the
  // same bits and not nearly the same number.
  auto add = [&](std::int64_t v) { out.values.push_back(v); };
  // Edges, lines and attributes put their count ahead of their items, so the same items divided
  // differently give a different list. Of the text and byte pools only the sizes are taken.
  for (int s = 0; s < 4; ++s) add(c.DictionaryCode(s));
  add(c.NumberCount());
  for (std::uint32_t i = 0; i < c.NumberCount(); ++i) add(std::bit_cast<std::int64_t>(c.Number(i)));
  add(c.TextUnits());
  add(c.ByteStringBytes());
  add(c.NodeCount());
  // Nodes, edges, lines, areas and references are walked from 1 because slot 0 names no element,
  // although the counts include it; features and numbers start at 0.
  for (std::uint32_t i = 1; i < c.NodeCount(); ++i) add(c.Node(i).x), add(c.Node(i).y);
  add(c.EdgeCount());
  for (std::uint32_t e = 1; e < c.EdgeCount(); ++e) {
    add(c.EdgeVertexCount(e));
    for (std::uint32_t v = 0; v < c.EdgeVertexCount(e); ++v) {
      add(c.EdgeVertex(e, v).x), add(c.EdgeVertex(e, v).y);
      if (heights) add(c.EdgeHeight(e, v));
    }
    const ChartBox b = c.EdgeBox(e);
    add(b.x0), add(b.y0), add(b.x1), add(b.y1);
  }
  add(c.LineCount());
  for (std::uint32_t l = 1; l < c.LineCount(); ++l) {
    add(c.LineElementCount(l)), add(c.LineFlag(l));
    for (std::uint32_t k = 0; k < c.LineElementCount(l); ++k) add(c.LineElement(l, k));
    const ChartBox b = c.LineBox(l);
    add(b.x0), add(b.y0), add(b.x1), add(b.y1);
  }
  add(c.AreaCount());
  for (std::uint32_t a = 1; a < c.AreaCount(); ++a)
    for (std::uint32_t k = 0; k < c.AreaElementCount(a); ++k) add(c.AreaElement(a, k));
  add(c.FeatureCount());
  for (std::uint32_t f = 0; f < c.FeatureCount(); ++f) {
    add(c.FeatureClass(f)), add(c.FeatureSlot(f)), add(c.FeatureAttrCount(f));
    for (std::uint32_t n = 0; n < c.FeatureAttrCount(f); ++n) {
      const ChartAttr a = c.FeatureAttr(f, n);
      add(a.code), add(a.type), add(a.value);
    }
  }
  add(c.ReferenceCount());
  for (std::uint32_t r = 1; r < c.ReferenceCount(); ++r) add(c.Reference(r).featurePlusOne), add(c.Reference(r).element);
  const jGeoMercator* p = c.Projection();
  if (p) {
    add(std::bit_cast<std::int64_t>(p->CentreLat())), add(std::bit_cast<std::int64_t>(p->Scale()));
    add(std::bit_cast<std::int64_t>(p->MainLat())), add(std::bit_cast<std::int64_t>(p->PixelSize()));
    for (double w : p->Window()) add(std::bit_cast<std::int64_t>(w));
  }
  return out;
}

TEST(RunChartFile, KitCellLoadsForEditAndWritesBackStably) {
  const kwtest::KitCell kit = richCell();
  jChart chart;
  ASSERT_EQ(loadBytes(chart, kit.bytes(), true), 0);
  EXPECT_EQ(chart.State(), ChartState::kEditable);
  EXPECT_EQ(chart.DictionaryCode(1), 1650u);
  EXPECT_EQ(chart.Number(1), -2.25);
  EXPECT_EQ(chart.TextAt(5), u"Side");
  ASSERT_EQ(chart.ByteStringAt(3).size(), 1u);
  EXPECT_EQ(chart.ByteStringAt(3)[0], 7);
  EXPECT_EQ(chart.Node(0), (ChartPoint{0, 0}));
  EXPECT_EQ(chart.Node(2), (ChartPoint{-30, 40}));
  EXPECT_EQ(chart.EdgeVertex(1, 2), (ChartPoint{50, -20}));
  EXPECT_EQ(chart.EdgeBox(1), (ChartBox{0, -20, 100, 5}));
  // Heights of the main part as stored, of the extension block as signed 16 bits.
  EXPECT_TRUE(chart.EdgeHasHeights(2));
  EXPECT_EQ(chart.EdgeHeight(2, 2), 70000);
  EXPECT_TRUE(chart.EdgeHasHeights(3));
  EXPECT_EQ(chart.EdgeHeight(3, 0), -5);
  EXPECT_EQ(chart.EdgeHeight(3, 1), 300);
  EXPECT_EQ(chart.EdgeBox(3), (ChartBox{1, 1, 2, 2}));
  EXPECT_TRUE(chart.LineFlag(1));
  EXPECT_EQ(chart.LineElement(1, 1), 3u << 8 | 0x10);
  // The line joins edges 1 and 3. Edge 3 runs from (1, 1) to (2, 2), inside the box of edge 1, so
  // that box is the line's too.
  EXPECT_EQ(chart.LineBox(1), (ChartBox{0, -20, 100, 5}));
  EXPECT_EQ(chart.AreaElement(1, 1), 3u << 8 | 2);
  EXPECT_EQ(chart.FeatureSlot(0), 1);
  EXPECT_EQ(chart.Reference(4).element, 2u << 8 | 0x12);

  const std::string first = savedBytes(chart, 0);
  jChart again;
  ASSERT_EQ(loadBytes(again, first, true), 0);
  // Only the number of values is compared, because the writer reorders attributes and the two
  // lists therefore differ in order.
  EXPECT_EQ(contentsOf(again, true).values.size(), contentsOf(chart, true).values.size());
  // 132 and 133 went to the front of the first feature.
  EXPECT_EQ(again.FeatureAttr(0, 0).code, 132);
  EXPECT_EQ(again.FeatureAttr(0, 1).code, 133);
  EXPECT_EQ(again.FeatureAttr(0, 2).code, 1651);
  // Once the attributes are in the writer's order a further save changes nothing, so the second
  // file equals the first byte for byte.
  EXPECT_EQ(savedBytes(again, 0), first);
}

TEST(RunChartFile, OneBlockAndEditableReadersAgree) {
  jChart edit;
  ASSERT_EQ(loadBytes(edit, richCell().bytes(), true), 0);
  const std::string bytes = savedBytes(edit, 0);
  jChart block, reread;
  ASSERT_EQ(loadBytes(block, bytes), 0);
  ASSERT_EQ(loadBytes(reread, bytes, true), 0);
  EXPECT_EQ(block.State(), ChartState::kOneBlock);
  // Both charts come from the saved bytes and not from edit, so what the writer changed is changed
  // in both. Heights are left out of the comparison because the two readers differ there.
  EXPECT_EQ(contentsOf(block, false), contentsOf(reread, false));
  // The writer puts every height into the extension block, which the one
  // block leaves out.
  EXPECT_TRUE(reread.EdgeHasHeights(2));
  EXPECT_EQ(reread.EdgeHeight(2, 1), 1200);
  EXPECT_FALSE(block.EdgeHasHeights(2));
  EXPECT_FALSE(block.EdgeHasHeights(3));
  // A one-block chart writes a file that reads back the same.
  jChart copy;
  ASSERT_EQ(loadBytes(copy, savedBytes(block, 0), true), 0);
  EXPECT_EQ(contentsOf(copy, false), contentsOf(block, false));
}

// What the stream library's cell reader (the reader of packaged-map cells)
// hands out of the written file.
struct CellCollector : kwlib::cell::CellHandler {
  std::uint32_t mask = 0, nodeCount = 0, edgeCount = 0, lineCount = 0, areaCount = 0, featureCount = 0,
                referenceCount = 0;
  std::vector<std::uint32_t> vertexCounts;
  std::vector<std::vector<std::uint32_t>> edgeExtremes;
  std::vector<std::int16_t> heightValues;
  std::int32_t gridValues[6] = {};
  bool header(const kwlib::cell::CellHeader& h) override {
    mask = h.mask;
    return true;
  }
  bool numbers(std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool texts(std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool byteStrings(std::span<const std::uint8_t>) override { return true; }
  bool projection(const kwlib::cell::CellProjection&) override { return true; }
  bool nodes(std::span<const std::uint8_t>, std::uint32_t count) override {
    nodeCount = count;
    return true;
  }
  bool beginEdges(std::uint32_t count, std::uint64_t, std::uint32_t) override {
    edgeCount = count;
    return true;
  }
  bool edge(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t n, bool,
            const kwlib::cell::ExtremeIndices& e) override {
    vertexCounts.push_back(n);
    edgeExtremes.push_back({e.index[0], e.index[1], e.index[2], e.index[3]});
    return true;
  }
  bool beginLines(std::uint32_t count, std::uint64_t) override {
    lineCount = count;
    return true;
  }
  bool line(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t, bool,
            const kwlib::cell::ExtremeIndices&) override {
    return true;
  }
  bool beginAreas(std::uint32_t count) override {
    areaCount = count;
    return true;
  }
  bool area(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t) override { return true; }
  bool beginFeatures(std::uint32_t count) override {
    featureCount = count;
    return true;
  }
  bool feature(std::uint32_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override { return true; }
  bool references(std::span<const std::uint8_t>, std::uint32_t count) override {
    referenceCount = count;
    return true;
  }
  bool heights(std::uint32_t, std::span<const std::uint8_t> h, std::uint32_t n) override {
    // The heights of all edges land in one list, two bytes each, and the cast brings back the
    // sign.
    for (std::uint32_t i = 0; i < n; ++i) heightValues.push_back(static_cast<std::int16_t>(loadLe(h.data() + 2 * i, 2)));
    return true;
  }
  bool grid(const std::int32_t (&values)[6]) override {
    std::copy(values, values + 6, gridValues);
    return true;
  }
};

TEST(RunChartFile, TheCellReaderReadsWhatTheWriterWrites) {
  jChart chart;
  ASSERT_EQ(loadBytes(chart, richCell().bytes(), true), 0);
  const std::int32_t grid[6] = {4, 3, -10, -20, 1000, 2000};
  const std::string bytes = savedBytes(chart, 1, nullptr, grid);
  CellCollector cell;
  kwlib::StreamFault fault;
  ASSERT_TRUE(kwlib::cell::readCellFile(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, cell, &fault));
  EXPECT_EQ(cell.mask, chart.DataSize());
  EXPECT_EQ(cell.nodeCount, chart.NodeCount());
  EXPECT_EQ(cell.edgeCount, chart.EdgeCount());
  EXPECT_EQ(cell.lineCount, chart.LineCount());
  EXPECT_EQ(cell.areaCount, chart.AreaCount());
  EXPECT_EQ(cell.featureCount, chart.FeatureCount());
  EXPECT_EQ(cell.referenceCount, chart.ReferenceCount());
  EXPECT_EQ(cell.vertexCounts, (std::vector<std::uint32_t>{4, 3, 2}));
  // Both edges with heights go to the extension block; flag 1 writes
  // negative heights as 0, and 70000 keeps its low 16 bits.
  EXPECT_EQ(cell.heightValues, (std::vector<std::int16_t>{0, 1200, static_cast<std::int16_t>(70000 & 0xFFFF), 0, 300}));
  EXPECT_EQ(std::vector<std::int32_t>(cell.gridValues, cell.gridValues + 6), std::vector<std::int32_t>(grid, grid + 6));
}

TEST(RunChartFile, TheWorkbenchCellReadsTheWrittenObjects) {
  jChart chart;
  ASSERT_EQ(loadBytes(chart, richCell().bytes(), true), 0);
  const std::string bytes = savedBytes(chart, 0);
  jChart written;
  ASSERT_EQ(loadBytes(written, bytes, true), 0);
  runtime_test::expectCellReadsChart(bytes, written);
}

TEST(RunChartFile, SmallChartsWriteTheMagicCopyAndMaskEveryCount) {
  jChart chart;
  ASSERT_EQ(loadBytes(chart, richCell().bytes(), true), 0);
  const std::string bytes = savedBytes(chart, 0);
  const std::uint32_t size = static_cast<std::uint32_t>(chart.DataSize());
  ASSERT_LT(size, 0xFFFFFFu);
  EXPECT_EQ(le(bytes, 0, 4), 0x01006274u);
  EXPECT_EQ(le(bytes, 4, 4), 0x01006274u);
  EXPECT_EQ(le(bytes, 40, 2), 337u);
  EXPECT_EQ(le(bytes, 42, 2), 2u);  // heights: extension blocks follow
  EXPECT_EQ(le(bytes, 44, 4), 64000u);
  // The 3 bytes at 60 hold the mask combined by XOR with a fixed key, and the counts after it are
  // XORed with the mask, so the same operation undoes each step.
  const std::uint32_t mask = le(bytes, 60, 3) ^ kwlib::kCellFileKey;
  EXPECT_EQ(mask, size);
  EXPECT_EQ(le(bytes, 63, 3) ^ mask, 2u);  // numbers
  // Each section starts where the last one ended: the numbers at 66 take 2 * 8 bytes, so the texts
  // begin at 82; their 4-byte count and 10 units of 2 bytes put the byte strings at 106.
  const std::size_t textAt = 66 + 16;
  EXPECT_EQ(le(bytes, textAt, 4) ^ mask, 10u);
  EXPECT_EQ(bytes[textAt + 3], 0);  // the top byte of a masked u32 stays
  const std::size_t stringsAt = textAt + 4 + 20;
  EXPECT_EQ(le(bytes, stringsAt, 3) ^ mask, 5u);
  const std::size_t datumAt = stringsAt + 3 + 5;
  EXPECT_EQ(le(bytes, datumAt, 4) ^ mask, 0x57343857u);
  // The masked double is handled as two 32-bit halves, low half first. The mask has 24 bits, so
  // the top byte of each half stays as it was; offset 13 from the datum is the top byte of the
  // high half.
  const std::uint64_t latitude = std::bit_cast<std::uint64_t>(0.96);
  EXPECT_EQ(le(bytes, datumAt + 6, 4) ^ mask, static_cast<std::uint32_t>(latitude));
  EXPECT_EQ(le(bytes, datumAt + 10, 4) ^ mask, static_cast<std::uint32_t>(latitude >> 32));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[datumAt + 13]), static_cast<std::uint8_t>(latitude >> 56));
}

TEST(RunChartFile, EmptyPoolsStoreTheMaskAndNoData) {
  kwtest::KitCell kit;
  kit.nodes = {{1, 2}};
  jChart chart;
  ASSERT_EQ(loadBytes(chart, kit.bytes(), true), 0);
  const std::string bytes = savedBytes(chart, 0);
  const std::uint32_t mask = le(bytes, 60, 3) ^ kwlib::kCellFileKey;
  EXPECT_EQ(mask, chart.DataSize());
  // A zero count XORed with the mask gives the mask, so an empty pool shows up as the mask itself:
  // 3 bytes for the numbers, 4 for the texts and 3 for the byte strings. The next section then
  // starts at 73.
  EXPECT_EQ(le(bytes, 63, 3), mask);
  EXPECT_EQ(le(bytes, 66, 4), mask);
  EXPECT_EQ(le(bytes, 70, 3), mask);
  // Without heights and grid: sub-version 1, and the file ends with the references.
  EXPECT_EQ(le(bytes, 42, 2), 1u);
  const std::size_t nodeCountAt = 73 + 6 + 24 + 1 + 16 + 32;
  // One node gives a count of 2, since slot 0 is counted but takes no bytes: just 8 bytes of node
  // data follow. In the same way the reference count of 1 at the end means an empty list.
  EXPECT_EQ(le(bytes, nodeCountAt, 3) ^ mask, 2u);
  const std::size_t end = nodeCountAt + 3 + 8 + 3 * 4 + 3;  // nodes, edge/line/area/feature counts, references
  EXPECT_EQ(bytes.size(), end);
  EXPECT_EQ(le(bytes, end - 3, 3) ^ mask, 1u);
}

TEST(RunChartFile, GridAloneMakesSubversionTwo) {
  kwtest::KitCell kit;
  jChart chart;
  ASSERT_EQ(loadBytes(chart, kit.bytes(), true), 0);
  const std::int32_t grid[6] = {2, 1, 0, 0, 50, 60};
  const std::string withGrid = savedBytes(chart, 0, nullptr, grid);
  // With 0 as its first value this is written as no grid, although the other five are set.
  const std::int32_t noColumns[6] = {0, 5, 1, 1, 2, 2};
  const std::string noGrid = savedBytes(chart, 0, nullptr, noColumns);
  EXPECT_EQ(le(withGrid, 42, 2), 2u);
  // The block section is appended, so the file without a grid ends where the section starts. Its
  // 34 bytes are 2 for the block count, 8 for a header with the length 24, and 24 for the six
  // values; the values start 10 bytes in, and 16 bytes further on is the fifth, 50.
  EXPECT_EQ(withGrid.size(), noGrid.size() + 2 + 8 + 24);
  EXPECT_EQ(le(withGrid, noGrid.size(), 2), 1u);
  EXPECT_EQ(le(withGrid, noGrid.size() + 2, 4), 24u);
  EXPECT_EQ(le(withGrid, noGrid.size() + 6, 4), 2u);
  EXPECT_EQ(le(withGrid, noGrid.size() + 10 + 16, 4), 50u);
  EXPECT_EQ(le(noGrid, 42, 2), 1u);
}

// A chart of exactly 0x1000000 bytes: the size word holds the size and the
// mask saturates; the one-block reader takes its block size from the word.
TEST(RunChartFile, LargeChartsWriteTheirSizeAndSaturateTheMask) {
  kwtest::KitCell kit;
  jChart probe;
  ASSERT_EQ(loadBytes(probe, kit.bytes(), true), 0);
  const std::uint64_t base = probe.DataSize();
  // The empty chart's size is taken off the target, whole 8-byte numbers fill what they can, and
  // the byte strings take the 0 to 7 bytes left. The exact size matters: 0x1000000 is the first
  // that needs 25 bits.
  const std::uint64_t room = 0x1000000 - base;
  kit.numbers.assign(room / 8, 0.5);
  kit.byteStrings = std::string(room % 8, '\0');
  jChart chart;
  ASSERT_EQ(loadBytes(chart, kit.bytes(), true), 0);
  ASSERT_EQ(chart.DataSize(), 0x1000000u);
  std::string bytes = savedBytes(chart, 0);
  EXPECT_EQ(le(bytes, 4, 4), 0x1000000u);
  EXPECT_EQ(le(bytes, 60, 3) ^ kwlib::kCellFileKey, 0xFFFFFFu);
  EXPECT_EQ(le(bytes, 63, 3) ^ 0xFFFFFF, room / 8);

  jChart block;
  ASSERT_EQ(loadBytes(block, bytes), 0);
  EXPECT_EQ(block.NumberCount(), room / 8);
  // The magic copy in the size word gives the block 0x1800000 bytes.
  std::string magic = bytes;
  magic.replace(4, 4, std::string("\x74\x62\x00\x01", 4));
  EXPECT_EQ(loadBytes(block, magic), 0);
  // A block too small for the arrays is a bad format.
  std::string small = bytes;
  // The four bytes read as 0x800000, about half of what the numbers alone need.
  small.replace(4, 4, std::string("\x00\x00\x80\x00", 4));
  EXPECT_EQ(loadBytes(block, small), kChartLoadBadFormat);
  // block held a loaded chart before; the failed load must leave nothing of it.
  EXPECT_EQ(block.State(), ChartState::kEmpty);
}

TEST(RunChartFile, UnknownVersionsAreRefused) {
  const std::string good = kwtest::KitCell().bytes();
  struct Case {
    const char* name;
    std::size_t at;
    std::string bytes;
    int load, edit;
  };
  // Each row overwrites as many bytes as it lists. The version is at 40 and the sub-version at 42;
  // 0x0152 is 338, one above the 337 the writer stores. The projection kind is at 152 - 49 = 103:
  // with empty pools the node count starts at 152, and the kind byte, 16 bytes and 32 bytes come
  // just before it.
  const Case cases[] = {
      {"version 338", 40, std::string("\x52\x01", 2), kChartLoadBadFormat, kChartLoadBadFormat},
      {"version 1.4", 40, std::string("\x01\x00\x04\x00", 4), kChartLoadBadFormat, kChartLoadBadFormat},
      {"version 1.3 without the chart-file identifier", 40, std::string("\x01\x00\x03\x00", 4), kChartLoadBadFormat,
       kChartLoadBadFormat},
      {"version 2.0 without identifier", 40, std::string("\x02\x00\x00\x00", 4), kChartLoadBadFormat,
       kChartLoadBadFormat},
      {"magic", 0, "tc", kChartLoadBadFormat, kChartLoadBadFormat},
      {"table-store version", 2, std::string("\x01\x01", 2), kChartLoadBadFormat, kChartLoadBadFormat},
      {"projection kind 2", 152 - 49, std::string("\x02", 1), kChartLoadUnsupported, kChartLoadUnsupported},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    jChart chart;
    EXPECT_EQ(loadBytes(chart, bytes), c.load) << c.name;
    EXPECT_EQ(loadBytes(chart, bytes, true), c.edit) << c.name;
  }
  jChart chart;
  EXPECT_EQ(chart.Load(runtime_test::scratchPath("missing.chart").c_str()), kChartLoadCannotOpen);
  EXPECT_EQ(chart.LoadForEdit(runtime_test::scratchPath("missing.chart").c_str()), kChartLoadCannotOpen);
}

// Every truncation of a file ends the load with a short read (or, cut
// inside the header, a bad format); the chart is freed in every state.
TEST(RunChartFile, EveryTruncationFailsCleanly) {
  jChart edit;
  ASSERT_EQ(loadBytes(edit, richCell().bytes(), true), 0);
  const std::string bytes = savedBytes(edit, 0);
  // The tail that the one-block reader doesn't need is 2 + 8 + 8 + 11 + 9 = 38 bytes, where an
  // edge takes 5 bytes and 2 for each height. Its cuts within those 38 bytes succeed, while the
  // editable reader fails on each of them.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    for (bool editable : {false, true}) {
      jChart chart;
      const int code = loadBytes(chart, bytes.substr(0, n), editable);
      // The one block ignores the extension blocks: the heights of edges
      // 2 and 3 with the block count and header.
      if (!editable && n >= bytes.size() - (2 + 8 + 8 + (5 + 2 * 3) + (5 + 2 * 2))) {
        EXPECT_EQ(code, 0) << n;
        continue;
      }
      EXPECT_TRUE(code == kChartLoadReadFailure || code == kChartLoadBadFormat) << n << " " << editable << " " << code;
      chart.Free();
      EXPECT_EQ(chart.State(), ChartState::kEmpty);
      EXPECT_EQ(chart.NodeCount(), 0u);
    }
  }
}

TEST(RunChartFile, DamagedIndicesAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(kwtest::KitCell&);
  };
  const Case cases[] = {
      {"line word past the edges", [](kwtest::KitCell& c) { c.lines[0].words[0] = 9u << 8; }},
      {"line word naming edge 0", [](kwtest::KitCell& c) { c.lines[0].words[0] = 0; }},
      {"area word past the lines", [](kwtest::KitCell& c) { c.areas[0][0] = 7u << 8; }},
      {"area edge past the edges", [](kwtest::KitCell& c) { c.areas[0][0] = 7u << 8 | 2; }},
      {"reference past the features", [](kwtest::KitCell& c) { c.references[0].featurePlusOne = 4; }},
      {"negative feature", [](kwtest::KitCell& c) { c.references[0].featurePlusOne = -1; }},
      {"reference to a missing node", [](kwtest::KitCell& c) { c.references[1].element = 3u << 8 | 1; }},
      {"reference to a missing area", [](kwtest::KitCell& c) { c.references[2].element = 2u << 8 | 8; }},
      {"reference of no kind", [](kwtest::KitCell& c) { c.references[2].element = 1u << 8; }},
  };
  for (const Case& c : cases) {
    kwtest::KitCell cell = richCell();
    c.damage(cell);
    jChart chart;
    EXPECT_EQ(loadBytes(chart, cell.bytes()), kChartLoadBadFormat) << c.name;
    EXPECT_EQ(loadBytes(chart, cell.bytes(), true), kChartLoadBadFormat) << c.name;
  }
  // An extreme index past its list.
  jChart edit;
  ASSERT_EQ(loadBytes(edit, richCell().bytes(), true), 0);
  std::string bytes = savedBytes(edit, 0);
  const std::size_t mask = le(bytes, 60, 3) ^ kwlib::kCellFileKey;
  // The place of the first edge depends on the sections before it, so they are walked in order: 16
  // bytes of numbers, then the texts and byte strings by their own counts, then 6 + 24 + 1 + 16 +
  // 32 fixed bytes up to the node count.
  std::size_t at = 63 + 3 + 16;
  at += 4 + 2 * (le(bytes, at, 4) ^ mask);
  at += 3 + ((le(bytes, at, 3) ^ mask) & 0xFFFFFF) + 6 + 24 + 1 + 16 + 32;
  at += 3 + 8 * (((le(bytes, at, 3) ^ mask) & 0xFFFFFF) - 1) + 3;  // the first edge: 4 vertices
  // After the edge's 3-byte vertex count and 4 * 8 bytes of vertices come the extreme indices.
  // Valid ones are 0 to 3, so 4 is the first past the end.
  bytes[at + 3 + 32] = static_cast<char>(0x4F);  // smallest x at index 4
  EXPECT_EQ(loadBytes(edit, bytes), kChartLoadBadFormat);
  EXPECT_EQ(loadBytes(edit, bytes, true), kChartLoadBadFormat);
}

TEST(RunChartFile, FailedAllocationsGiveFourAndAreLogged) {
  jChart edit;
  ASSERT_EQ(loadBytes(edit, richCell().bytes(), true), 0);
  const std::string bytes = savedBytes(edit, 0);
  // pass is the number of requests let through before one fails, so the failure moves on by one
  // request each time. The loop ends at the first load that succeeds, when the load makes no more
  // requests than pass lets through.
  for (int pass = 0; pass < 12; ++pass) {
    jChart chart;
    jChartMem_FailRequests(pass, 1);
    const int code = loadBytes(chart, bytes, true);
    jChartMem_FailRequests(0, 0);
    if (code == 0) break;
    EXPECT_EQ(code, kChartLoadNoMemory) << pass;
    chart.Free();
  }
  jChart block;
  jChartMem_FailRequests(1, 1);  // the text buffer passes, the block fails
  EXPECT_EQ(loadBytes(block, bytes), kChartLoadNoMemory);
  jChartMem_FailRequests(0, 1);  // the text buffer
  EXPECT_EQ(loadBytes(block, bytes), kChartLoadNoMemory);
  jChartMem_FailRequests(0, 0);

  // Each failure leaves its line in the error log.
  const std::string before = runtime_test::readFile(ErrorLog_Path().string());
  jChartMem_FailRequests(0, 1);
  EXPECT_EQ(jChartMem_Calloc(3, 7, "C:\\src\\jChart.cpp", 77), nullptr);
  const std::string after = runtime_test::readFile(ErrorLog_Path().string());
  ASSERT_GT(after.size(), before.size());
  const std::string line = after.substr(before.size());
  EXPECT_NE(line.find(" -- no 21 bytes in jChart.cpp at 77\n"), std::string::npos) << line;
  EXPECT_EQ(line[4], '-');
  // A request for no bytes returns null too, but it is no failure and adds no line.
  EXPECT_EQ(jChartMem_Calloc(0, 7, "x", 1), nullptr);
  EXPECT_EQ(runtime_test::readFile(ErrorLog_Path().string()), after);
}

}  // namespace
