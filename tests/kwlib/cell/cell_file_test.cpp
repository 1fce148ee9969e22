// The plain cell file reader: every section of a kit cell comes back as
// written, and each kind of damage is refused at its offset.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kwlib/cell/cell_file.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/cell_kit.h"

namespace {

using kwlib::cell::CellHandler;
using kwlib::cell::ExtremeIndices;
using kwtest::KitCell;

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Keeps what the reader hands out, in a form the test can compare.
struct RecordingHandler final : CellHandler {
  kwlib::cell::CellHeader head;
  std::vector<double> numbersSeen;
  std::u16string textsSeen;
  std::string bytesSeen;
  kwlib::cell::CellProjection projectionSeen;
  std::vector<kwtest::KitPoint> nodesSeen;
  std::uint64_t totalVertices = 0;
  std::uint32_t largest = 0;
  std::vector<std::vector<kwtest::KitPoint>> edges;
  std::vector<bool> edgeHeights;
  std::vector<ExtremeIndices> edgeExtremes;
  std::vector<std::vector<std::uint32_t>> lines, areas;
  std::vector<ExtremeIndices> lineExtremes;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> features;
  std::vector<std::string> attributes;
  std::vector<std::pair<std::int32_t, std::uint32_t>> referencesSeen;
  std::vector<std::pair<std::uint32_t, std::vector<std::int16_t>>> heightBlocks;
  std::vector<std::int32_t> gridValues;

  static std::vector<kwtest::KitPoint> points(std::span<const std::uint8_t> bytes) {
    std::vector<kwtest::KitPoint> out;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8)
      out.push_back({platform::bytes::loadI32le(bytes.data() + at), platform::bytes::loadI32le(bytes.data() + at + 4)});
    return out;
  }
  static std::vector<std::uint32_t> words(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> out;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) out.push_back(platform::bytes::loadU32le(bytes.data() + at));
    return out;
  }

  bool header(const kwlib::cell::CellHeader& h) override { head = h; return true; }
  bool numbers(std::span<const std::uint8_t> d, std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i) numbersSeen.push_back(platform::bytes::loadF64le(d.data() + 8 * i));
    return true;
  }
  bool texts(std::span<const std::uint8_t> u, std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i) textsSeen.push_back(platform::bytes::loadU16le(u.data() + 2 * i));
    return true;
  }
  bool byteStrings(std::span<const std::uint8_t> b) override { bytesSeen.assign(b.begin(), b.end()); return true; }
  bool projection(const kwlib::cell::CellProjection& p) override { projectionSeen = p; return true; }
  bool nodes(std::span<const std::uint8_t> p, std::uint32_t) override { nodesSeen = points(p); return true; }
  bool beginEdges(std::uint32_t, std::uint64_t total, std::uint32_t big) override {
    totalVertices = total;
    largest = big;
    return true;
  }
  bool edge(std::uint32_t, std::span<const std::uint8_t> v, std::uint32_t, bool h, const ExtremeIndices& e) override {
    edges.push_back(points(v));
    edgeHeights.push_back(h);
    edgeExtremes.push_back(e);
    return true;
  }
  bool beginLines(std::uint32_t, std::uint64_t) override { return true; }
  bool line(std::uint32_t, std::span<const std::uint8_t> w, std::uint32_t, bool, const ExtremeIndices& e) override {
    lines.push_back(words(w));
    lineExtremes.push_back(e);
    return true;
  }
  bool beginAreas(std::uint32_t) override { return true; }
  bool area(std::uint32_t, std::span<const std::uint8_t> w, std::uint32_t) override { areas.push_back(words(w)); return true; }
  bool beginFeatures(std::uint32_t) override { return true; }
  bool feature(std::uint32_t, std::uint16_t c, std::uint16_t s, std::span<const std::uint8_t> entries) override {
    features.emplace_back(c, s);
    attributes.emplace_back(entries.begin(), entries.end());
    return true;
  }
  bool references(std::span<const std::uint8_t> r, std::uint32_t) override {
    for (std::size_t at = 0; at < r.size(); at += 8)
      referencesSeen.emplace_back(platform::bytes::loadI32le(r.data() + at), platform::bytes::loadU32le(r.data() + at + 4));
    return true;
  }
  bool heights(std::uint32_t edgeNumber, std::span<const std::uint8_t> h, std::uint32_t n) override {
    std::vector<std::int16_t> values;
    for (std::uint32_t i = 0; i < n; ++i) values.push_back(static_cast<std::int16_t>(platform::bytes::loadU16le(h.data() + 2 * i)));
    heightBlocks.emplace_back(edgeNumber, values);
    return true;
  }
  bool grid(const std::int32_t (&values)[6]) override {
    gridValues.assign(values, values + 6);
    return true;
  }
};

// A cell with every section, an edge with heights in the main part and one
// with extension heights, a router grid and every attribute type.
KitCell fullCell() {
  KitCell cell;
  cell.numbers = {1.5, -2.25};
  cell.texts = std::u16string(u"Road\0Town\0", 10);
  cell.byteStrings = std::string("\x03" "abc", 4);
  cell.nodes = {{10, 20}, {30, 40}};
  kwtest::KitEdge straight;
  straight.vertices = {{10, 20}, {20, 25}, {30, 40}};
  kwtest::KitEdge withHeights;
  withHeights.vertices = {{30, 40}, {35, 50}};
  withHeights.mainHeights = {7, 8};
  kwtest::KitEdge extended;
  for (int i = 0; i < 20; ++i) extended.vertices.push_back({100 - i, i * 3});
  for (int i = 0; i < 20; ++i) extended.extensionHeights.push_back(static_cast<std::int16_t>(i - 5));
  cell.edges = {straight, withHeights, extended};
  cell.lines = {{{1u << 8, 2u << 8 | 0x10}, false}, {{3u << 8}, true}};
  cell.areas = {{1u << 8, 2u << 8 | 2}};
  kwtest::KitFeature feature;
  feature.classCode = 1652;
  const std::uint8_t types[] = {1, 252, 4, 5, 251, 6, 7, 9, 250, 21, 3, 8, 2, 102, 10, 14};
  for (std::uint8_t type : types) feature.attributes.push_back({static_cast<std::uint16_t>(100 + type), type, 1});
  kwtest::KitFeature hidden;
  hidden.classCode = 1659;
  cell.features = {feature, hidden};
  cell.references = {{1, 1u << 8 | 2}, {1, 1u << 8 | 4}, {2, 1u << 8 | 8}, {1, 2u << 8 | 1}, {0, 0}};
  cell.grid = true;
  return cell;
}

TEST(CellFile, EverySectionReadsBackAsWritten) {
  const KitCell cell = fullCell();
  const std::string bytes = cell.bytes();
  RecordingHandler seen;
  kwlib::StreamFault fault;
  ASSERT_TRUE(kwlib::cell::readCellFile(asBytes(bytes), seen, &fault)) << kwlib::describeFault(fault);
  EXPECT_EQ(seen.head.subversion, 2);
  EXPECT_EQ(seen.head.mask, cell.mask());
  EXPECT_EQ(seen.head.dictionary[0], 1650u);
  EXPECT_EQ(seen.numbersSeen, cell.numbers);
  EXPECT_EQ(seen.textsSeen, cell.texts);
  EXPECT_EQ(seen.bytesSeen, cell.byteStrings);
  EXPECT_DOUBLE_EQ(seen.projectionSeen.centreLatitude, 0.96);
  EXPECT_DOUBLE_EQ(seen.projectionSeen.scale, 50000);
  EXPECT_EQ(seen.projectionSeen.kind, 1);
  EXPECT_DOUBLE_EQ(seen.projectionSeen.window[2], 1000);
  EXPECT_EQ(std::memcmp(seen.projectionSeen.datum, "W84W", 4), 0);
  ASSERT_EQ(seen.nodesSeen.size(), 2u);
  EXPECT_EQ(seen.nodesSeen[1].y, 40);
  EXPECT_EQ(seen.totalVertices, 25u);
  EXPECT_EQ(seen.largest, 20u);
  ASSERT_EQ(seen.edges.size(), 3u);
  EXPECT_EQ(seen.edges[1][1].y, 50);
  EXPECT_EQ(seen.edges[1].size(), 3u);  // 24 bytes: two vertices, then the two i32 heights
  EXPECT_EQ(seen.edgeHeights, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(seen.edgeExtremes[0].stored);
  EXPECT_FALSE(seen.edgeExtremes[1].stored);  // two vertices: no block
  EXPECT_EQ(seen.edgeExtremes[2].index[0], 19u);  // smallest x is the last vertex
  EXPECT_EQ(seen.edgeExtremes[2].index[2], 0u);
  EXPECT_EQ(seen.lines[0], (std::vector<std::uint32_t>{1u << 8, 2u << 8 | 0x10}));
  EXPECT_TRUE(seen.lineExtremes[0].stored);
  EXPECT_EQ(seen.areas[0][1], 2u << 8 | 2);
  ASSERT_EQ(seen.features.size(), 2u);
  EXPECT_EQ(seen.features[0].first, 1652);
  EXPECT_EQ(seen.features[0].second & 0x3FFF, 16);
  EXPECT_EQ(seen.attributes[0].size(), 16u * 7);
  ASSERT_EQ(seen.referencesSeen.size(), 5u);
  EXPECT_EQ(seen.referencesSeen[2].second, 1u << 8 | 8);
  ASSERT_EQ(seen.heightBlocks.size(), 1u);
  EXPECT_EQ(seen.heightBlocks[0].first, 3u);
  EXPECT_EQ(seen.heightBlocks[0].second[0], -5);
  EXPECT_EQ(seen.gridValues, (std::vector<std::int32_t>{4, 3, 0, 0, 1000, 1000}));
}

TEST(CellFile, ExtremeBlockSizes) {
  const struct {
    std::uint32_t n;
    bool edge;
    std::uint32_t size;
  } cases[] = {{2, true, 0}, {3, true, 2}, {1, false, 0}, {2, false, 2}, {15, true, 2},
               {16, true, 4}, {255, true, 4}, {256, true, 8}, {300, true, 8}, {65535, true, 8}, {65536, true, 16}};
  for (const auto& c : cases) EXPECT_EQ(kwlib::cell::extremeBlockSize(c.n, c.edge), c.size) << c.n << " " << c.edge;
}

// Every prefix of a cell is refused without reading past it.
TEST(CellFile, EveryTruncationIsRefused) {
  const std::string bytes = fullCell().bytes();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::string prefix = bytes.substr(0, size);
    RecordingHandler seen;
    kwlib::StreamFault fault;
    EXPECT_FALSE(kwlib::cell::readCellFile(asBytes(prefix), seen, &fault)) << size;
    EXPECT_NE(fault.kind, kwlib::FaultKind::kNone) << size;
  }
}

TEST(CellFile, DamageIsRefused) {
  using kwlib::FaultKind;
  const struct {
    const char* name;
    void (*damage)(KitCell&);
    FaultKind kind;
  } cases[] = {
      {"version 338", [](KitCell& c) { c.version = 338; }, FaultKind::kBadValue},
      {"line names a missing edge", [](KitCell& c) { c.lines[0].words[0] = 9u << 8 | 2; }, FaultKind::kBadValue},
      {"area names a missing line", [](KitCell& c) { c.areas[0][0] = 7u << 8; }, FaultKind::kBadValue},
      {"reference to a missing feature", [](KitCell& c) { c.references[0].featurePlusOne = 3; }, FaultKind::kBadValue},
      {"reference to a missing node", [](KitCell& c) { c.references[3].element = 9u << 8 | 1; }, FaultKind::kBadValue},
      {"reference of no kind", [](KitCell& c) { c.references[3].element = 1u << 8 | 3; }, FaultKind::kBadValue},
      {"heights for another vertex count", [](KitCell& c) { c.edges[2].extensionHeights.pop_back(); }, FaultKind::kBadValue},
      {"line of 4096 elements",
       [](KitCell& c) { c.lines[0].words.assign(4096, 1u << 8); }, FaultKind::kBadSize},
  };
  for (const auto& c : cases) {
    KitCell cell = fullCell();
    c.damage(cell);
    RecordingHandler seen;
    kwlib::StreamFault fault;
    EXPECT_FALSE(kwlib::cell::readCellFile(asBytes(cell.bytes()), seen, &fault)) << c.name;
    EXPECT_EQ(fault.kind, c.kind) << c.name << ": " << kwlib::describeFault(fault);
  }
  std::string bytes = fullCell().bytes();
  bytes[0] = 'x';
  RecordingHandler seen;
  kwlib::StreamFault fault;
  EXPECT_FALSE(kwlib::cell::readCellFile(asBytes(bytes), seen, &fault));
  EXPECT_EQ(fault.kind, FaultKind::kBadMagic);
}

}  // namespace
