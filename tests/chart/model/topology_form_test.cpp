// The stored chart form: golden blocks, round trips, older versions, and
// blocks that must be refused.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/topology_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "chart/model/element_attr_block.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "support/tool/options.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using chart::test::EditFixture;

int collect(void* context, const std::uint8_t* bytes, std::size_t length) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), bytes, bytes + length);
  return 0;
}

Bytes written(ChTopology* topology, int expected = CH_OK) {
  Bytes out;
  EXPECT_EQ(ch_WriteTopology(topology, collect, &out), expected);
  return out;
}

Bytes saved(ChTopology* topology) {
  std::size_t length = 0;
  std::uint8_t* block = ch_SaveTopology(topology, &length);
  if (!block) return {};
  Bytes out(block, block + length);
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return out;
}

// Little-endian builder for hand-assembled blocks.
struct Block {
  Bytes bytes;
  Block& u8(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Block& u16(std::uint32_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Block& u24(std::uint32_t v) { return u16(v & 0xFFFF).u8(v >> 16); }
  Block& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Block& zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  Block& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// The header of a version 3 block.
Block header3(std::uint32_t liveNodes, std::uint32_t nodes, std::uint32_t liveEdges, std::uint32_t edges,
              std::uint32_t liveLines, std::uint32_t lines, std::uint32_t liveAreas, std::uint32_t areas,
              std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
  Block b;
  b.u16(3).u16(0).u32(liveNodes).u32(nodes).u32(liveEdges).u32(edges).u32(liveLines).u32(lines);
  b.u32(liveAreas).u32(areas).u32(0).u32(0);
  b.u32(static_cast<std::uint32_t>(xmin)).u32(static_cast<std::uint32_t>(ymin));
  b.u32(static_cast<std::uint32_t>(xmax)).u32(static_cast<std::uint32_t>(ymax)).u32(0);
  return b;
}

// A loaded topology, released at the end of the test.
struct Loaded {
  ChTopology topology{};
  int status;
  explicit Loaded(const Bytes& block) { status = ch_LoadTopology(&topology, block.data(), block.size(), nullptr, 0); }
  ~Loaded() { ch_FreeTopology(&topology); }
  ChElementTables& t() { return *topology.tables; }
};

class FormTest : public EditFixture {
 protected:
  FormTest() : EditFixture(kChHasCrossRefs | kChHasIdAttrs, 1000, 1000), m_option(Tool_SetOption(kChOptionIdAttrTables, 0)) {}
  ~FormTest() override { Tool_SetOption(kChOptionIdAttrTables, m_option); }

  // A ring of edges round a 3D edge, far and near points, deleted slots
  // between live ones, over the whole plane.
  struct MixedChart {
    std::vector<std::int32_t> nodes, edges;
  };
  MixedChart mixedChart() {
    topo.xmin = topo.ymin = INT32_MIN;
    topo.xmax = topo.ymax = INT32_MAX;
    MixedChart chart;
    std::vector<std::int32_t>& nodes = chart.nodes;
    std::vector<std::int32_t>& edges = chart.edges;
    for (int i = 0; i < 70; ++i) nodes.push_back(node(i * (i % 3 == 0 ? 7 : 300), 999 - i * 13));
    for (int i = 0; i + 1 < 70; ++i) edges.push_back(edge(nodes[i], nodes[i + 1], {{i, i}, {i + 40000, 5}}));
    std::int32_t deep = 0;
    const std::int32_t z[] = {-3276800, -99, 0, 3276699};
    const _xy_ inner[] = {{1, 1}, {2, 2}};
    EXPECT_EQ(ch_CreateEdge(&topo, &deep, nodes[5], nodes[5], 2, inner, z), CH_OK);
    const std::int32_t l1 = line({chMakeRef(edges[0], 0), chMakeRef(edges[1], 0xF0)});
    const std::int32_t l2 = line({chMakeRef(edges[2], 0x10)});
    const std::int32_t l3 = line({chMakeRef(edges[3], 0)});
    area({chMakeRef(l1, 0), chMakeRef(deep, 0x52)});
    area({chMakeRef(l3, 0)});
    EXPECT_EQ(ch_DeleteLine(&topo, l2), CH_OK);
    EXPECT_EQ(ch_DeleteEdge(&topo, edges[2]), CH_OK);
    EXPECT_EQ(ch_DeleteEdge(&topo, edges[30]), CH_OK);
    EXPECT_EQ(ch_DeleteEdge(&topo, edges[31]), CH_OK);
    EXPECT_EQ(ch_DeleteNode(&topo, nodes[31]), CH_OK);
    return chart;
  }

 private:
  int m_option;
};

TEST_F(FormTest, SmallChartMatchesItsGoldenBlock) {
  const std::int32_t n1 = node(10, 20), n2 = node(110, 20);
  const std::int32_t e1 = edge(n1, n2, {{60, 70}});
  const _xy_ soundings[] = {{5, 5}, {6, 7}};
  const std::int32_t depths[] = {12345, -50};
  std::int32_t e2 = 0;
  ASSERT_EQ(ch_CreateEdge3D(&topo, &e2, 2, soundings, depths), CH_OK);
  const std::int32_t l1 = line({chMakeRef(e1, 0x10)});
  area({chMakeRef(l1, 0)});
  Block expected = header3(2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 1000, 1000);
  expected.u8(0x11).u8(0x11);                                  // node flags: live, connected
  expected.u32(10).u32(20).raw({0x01, 100, 0});                // node 1, then node 2 at +100
  expected.u16(0x0011).raw({3 << 2, 1 << 2, 2 << 2});          // edge 1: 3 vertices from node 1 to node 2
  expected.raw({0x01, 50, 50});                                //   its inner point
  expected.u16(0x0021).raw({2 << 2}).u32(5).u32(5);            // edge 2: a 3D point set of 2
  expected.raw({0x01, 1, 2}).raw({90, 123, 101, 0xFF, 0x7F});  //   second point, depths 12345 and -50
  expected.u16(0x0001).raw({1 << 2, 0x10, 1 << 2});            // line 1: one reversed reference to edge 1
  expected.u8(0x01).raw({1 << 2, 0x01, 1 << 2});               // area 1: line 1, a usable ring
  EXPECT_EQ(written(&topo), expected.bytes);
  EXPECT_EQ(saved(&topo), expected.bytes);

  Loaded loaded(expected.bytes);
  ASSERT_EQ(loaded.status, CH_OK);
  ChElementTables& t = loaded.t();
  EXPECT_EQ(t.formVersion, 3);
  EXPECT_EQ(t.edges.records[e1].vertexCount, 3);
  EXPECT_EQ(t.edges.records[e1].vertices[2], (_xy_{110, 20}));
  EXPECT_EQ((ChExtent{10, 20, 110, 70}), t.edges.records[e1].box);
  EXPECT_EQ(chEdgeDepths(t.edges.records[e2])[1], -50);
  EXPECT_EQ((ChExtent{10, 20, 110, 70}), t.lines.records[l1].box);
  EXPECT_EQ(loaded.topology.xmax, 1000);
  EXPECT_EQ(t.presence, 0u);  // lists and identifiers come later
}

TEST_F(FormTest, EmptyChartIsItsHeaderAlone) {
  const Bytes block = written(&topo);
  EXPECT_EQ(block, header3(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 1000).bytes);
  Loaded loaded(block);
  ASSERT_EQ(loaded.status, CH_OK);
  for (const std::int32_t count : {loaded.t().nodes.count, loaded.t().edges.count, loaded.t().lines.count,
                                   loaded.t().areas.count})
    EXPECT_EQ(count, 1);
  EXPECT_EQ(loaded.topology.xmax, 1000);
  // A stored extent of one point is replaced by the fitted one: all of it, for an empty chart.
  Loaded point(header3(0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7).bytes);
  ASSERT_EQ(point.status, CH_OK);
  EXPECT_EQ(point.topology.xmin, INT32_MIN);
  EXPECT_EQ(point.topology.xmax, INT32_MAX);
}

// Every record of two topologies alike.
void expectSameTopology(const ChTopology& a, const ChTopology& b) {
  const ChElementTables& x = *a.tables;
  const ChElementTables& y = *b.tables;
  ASSERT_EQ(x.nodes.count, y.nodes.count);
  ASSERT_EQ(x.edges.count, y.edges.count);
  ASSERT_EQ(x.lines.count, y.lines.count);
  ASSERT_EQ(x.areas.count, y.areas.count);
  EXPECT_EQ(x.nodes.live, y.nodes.live);
  EXPECT_EQ(x.edges.live, y.edges.live);
  for (std::int32_t i = 1; i < x.nodes.count; ++i) {
    EXPECT_EQ(x.nodes.records[i].flags, y.nodes.records[i].flags) << "node " << i;
    EXPECT_EQ(x.nodes.records[i].x, y.nodes.records[i].x) << "node " << i;
    EXPECT_EQ(x.nodes.records[i].y, y.nodes.records[i].y) << "node " << i;
  }
  for (std::int32_t i = 1; i < x.edges.count; ++i) {
    const ChEdgeRecord& p = x.edges.records[i];
    const ChEdgeRecord& q = y.edges.records[i];
    EXPECT_EQ(p.flags, q.flags) << "edge " << i;
    ASSERT_EQ(p.vertexCount, q.vertexCount) << "edge " << i;
    EXPECT_EQ(p.beginNode, q.beginNode) << "edge " << i;
    EXPECT_EQ(p.endNode, q.endNode) << "edge " << i;
    EXPECT_EQ(p.box, q.box) << "edge " << i;
    const std::size_t bytes = static_cast<std::size_t>(p.vertexCount) * ((p.flags & kChEdge3D) ? 12 : 8);
    if (bytes) {
      EXPECT_EQ(std::memcmp(p.vertices, q.vertices, bytes), 0) << "edge " << i;
    }
  }
  for (std::int32_t i = 1; i < x.lines.count; ++i) {
    EXPECT_EQ(x.lines.records[i].flags, y.lines.records[i].flags) << "line " << i;
    ASSERT_EQ(x.lines.records[i].refCount, y.lines.records[i].refCount) << "line " << i;
    for (std::int32_t r = 0; r < x.lines.records[i].refCount; ++r)
      EXPECT_EQ(x.lines.records[i].refs[r], y.lines.records[i].refs[r]);
  }
  for (std::int32_t i = 1; i < x.areas.count; ++i) {
    EXPECT_EQ(x.areas.records[i].flags, y.areas.records[i].flags) << "area " << i;
    ASSERT_EQ(x.areas.records[i].refCount, y.areas.records[i].refCount) << "area " << i;
    for (std::int32_t r = 0; r < x.areas.records[i].refCount; ++r)
      EXPECT_EQ(x.areas.records[i].refs[r], y.areas.records[i].refs[r]);
  }
  EXPECT_EQ(a.xmin, b.xmin);
  EXPECT_EQ(a.ymax, b.ymax);
}

TEST_F(FormTest, SavedChartLoadsIdenticalWithDeletedSlotsInPlace) {
  const MixedChart chart = mixedChart();
  const std::vector<std::int32_t>& nodes = chart.nodes;
  const std::vector<std::int32_t>& edges = chart.edges;
  t().edition = 7;
  topo.flags |= kChTopoGenerateIds | kChTopoReportTouches | kChTopoRingConvention;

  const Bytes block = saved(&topo);
  ASSERT_FALSE(block.empty());
  Loaded loaded(block);
  ASSERT_EQ(loaded.status, CH_OK);
  expectSameTopology(topo, loaded.topology);
  EXPECT_EQ(loaded.t().edition, 7);
  EXPECT_EQ(loaded.topology.flags, kChTopoGenerateIds | kChTopoReportTouches);  // session flags are not stored
  EXPECT_EQ(loaded.t().edges.records[edges[30]].flags, 0);
  EXPECT_EQ(loaded.t().nodes.records[nodes[31]].flags, 0);
  EXPECT_EQ(saved(&loaded.topology), block);  // write, read, write: the same bytes
}

// What a loaded chart holds beyond its records: header fields, capacities,
// identifiers and attribute lists.
void expectSameLoad(const ChTopology& a, const ChTopology& b) {
  expectSameTopology(a, b);
  const ChElementTables& x = *a.tables;
  const ChElementTables& y = *b.tables;
  EXPECT_EQ(x.presence, y.presence);
  EXPECT_EQ(x.modifications, y.modifications);
  EXPECT_EQ(x.edition, y.edition);
  EXPECT_EQ(x.formVersion, y.formVersion);
  EXPECT_EQ(x.lines.live, y.lines.live);
  EXPECT_EQ(x.areas.live, y.areas.live);
  EXPECT_EQ(x.nodes.capacity, y.nodes.capacity);
  EXPECT_EQ(x.edges.capacity, y.edges.capacity);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(std::tie(a.xmin, a.ymin, a.xmax, a.ymax, a.width, a.height),
            std::tie(b.xmin, b.ymin, b.xmax, b.ymax, b.width, b.height));
  for (std::int32_t i = 1; i < x.lines.count; ++i) EXPECT_EQ(x.lines.records[i].box, y.lines.records[i].box) << "line " << i;
  const auto sameIdAttrs = [](const ChIdAttrRecord* p, const ChIdAttrRecord* q, std::int32_t count, const char* what) {
    ASSERT_EQ(p == nullptr, q == nullptr) << what;
    for (std::int32_t i = 1; p && i < count; ++i) {
      EXPECT_EQ(std::memcmp(p[i].id, q[i].id, kChElementIdSize), 0) << what << " " << i;
      EXPECT_EQ(p[i].flag, q[i].flag) << what << " " << i;
      ASSERT_EQ(p[i].attrBytes, q[i].attrBytes) << what << " " << i;
      EXPECT_EQ(p[i].attrCount, q[i].attrCount) << what << " " << i;
      if (p[i].attrBytes) {
        EXPECT_EQ(std::memcmp(p[i].attrs, q[i].attrs, p[i].attrBytes), 0) << what << " " << i;
      }
    }
  };
  sameIdAttrs(x.nodes.idAttrs, y.nodes.idAttrs, x.nodes.count, "node");
  sameIdAttrs(x.edges.idAttrs, y.edges.idAttrs, x.edges.count, "edge");
}

// The direct copy of a topology gives what saving and loading it gives, and
// fails where they fail.
TEST_F(FormTest, CopyIsTheLoadOfTheSavedChart) {
  Tool_SetOption(kChOptionIdAttrTables, 1);
  const MixedChart chart = mixedChart();
  const std::vector<std::int32_t>& nodes = chart.nodes;
  const std::vector<std::int32_t>& edges = chart.edges;
  t().edition = -1;
  topo.flags |= kChTopoGenerateIds | kChTopoAppendOnly | kChTopoRingConvention;
  const auto load = [](ChTopology* source, ChTopology* loaded) {
    const Bytes block = saved(source);
    std::size_t length = 0;
    std::uint8_t* attrs = (source->tables->presence & kChHasIdAttrs) ? ch_SaveElementAttrs(source, &length) : nullptr;
    const int status = block.empty() ? CH_UNSTORABLE
                                     : ch_LoadTopology(loaded, block.data(), block.size(), attrs, length);
    if (attrs) Tool_HeapFree(Tool_ProcessHeap(), attrs);
    return status;
  };
  const auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    ChTopology loaded{}, copied{};
    chart::test::recordedEvents().clear();
    const int status = load(&topo, &loaded);
    const std::vector<chart::test::Event> loadEvents = chart::test::recordedEvents();
    chart::test::recordedEvents().clear();
    EXPECT_EQ(ch_CopyTopology(&copied, &topo), status);
    EXPECT_EQ(chart::test::recordedEvents(), loadEvents);  // the compact attributes' changes
    if (status == CH_OK) {
      expectSameLoad(loaded, copied);
      EXPECT_EQ(saved(&copied), saved(&loaded));
    } else {
      // Released alike: the whole topology, or (a refused attribute block) nothing.
      EXPECT_EQ(copied.tables == nullptr, loaded.tables == nullptr);
      EXPECT_EQ(copied.elementHeap == nullptr, loaded.elementHeap == nullptr);
    }
    ch_FreeTopology(&loaded);
    ch_FreeTopology(&copied);
  };
  // A work chart's identifiers are all zero, while some of its elements
  // carry attributes or a flag bit of their own.
  const std::uint8_t one = 7, eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ch_SetCompactAttr(&topo, kChKindNode, nodes[3], 400, &one), CH_OK);
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindEdge, edges[7], 999, "abc", 3), CH_OK);
  t().nodes.idAttrs[nodes[11]].flag = 0x40;
  compare("zero identifiers");
  // Identifiers and attributes, compact ones among them.
  ch_MakeElementId(&topo, kChKindNode | kChKindEdge, 0);
  ASSERT_EQ(ch_SetCompactAttr(&topo, kChKindEdge, edges[4], 401, eight), CH_OK);
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindEdge, edges[4], 999, "abc", 3), CH_OK);
  compare("mixed chart");
  // A node whose identifier's byte 6 is zero: every identifier goes in the short form.
  t().nodes.idAttrs[nodes[8]].id[6] = 0;
  t().nodes.idAttrs[nodes[8]].id[9] = 0x5A;
  compare("short identifiers");
  // Other attributes out of code order: the reader refuses their block.
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindNode, nodes[9], 700, "x", 1), CH_OK);
  ASSERT_EQ(ch_SetElementAttr(&topo, kChKindNode, nodes[9], 600, "y", 1), CH_OK);
  ChIdAttrRecord& listed = t().nodes.idAttrs[nodes[9]];
  ASSERT_EQ(listed.attrBytes, 10u);
  std::uint8_t swapped[10];
  std::memcpy(swapped, listed.attrs + 5, 5);
  std::memcpy(swapped + 5, listed.attrs, 5);
  std::memcpy(listed.attrs, swapped, 10);
  compare("others out of order");
  std::memcpy(listed.attrs, swapped + 5, 5);
  std::memcpy(listed.attrs + 5, swapped, 5);
  // A one-point extent is fitted to the elements.
  topo.xmin = topo.xmax = topo.ymin = topo.ymax = 5;
  compare("fitted extent");
  // An area ring naming a line slot beyond the table.
  ChAreaRecord& ring = t().areas.records[1];
  const ChElementRef kept = ring.refs[0];
  ring.refs[0] = chMakeRef(t().lines.count, 0);
  compare("reference outside its table");
  ring.refs[0] = kept;
  // A 2D edge without the connected flag.
  t().edges.records[edges[6]].flags &= static_cast<std::uint16_t>(~kChEdgeConnected);
  compare("unstorable edge");
}

// Point streams of every length, from a few points to more than the
// writer's batch holds, written one after another across the batch's ends:
// the block reads back as the chart.
TEST_F(FormTest, PointStreamsOfEveryLengthReadBack) {
  topo.xmin = topo.ymin = INT32_MIN;
  topo.xmax = topo.ymax = INT32_MAX;
  std::int32_t previous = node(0, 0);
  for (int count : {1, 2, 7, 60, 300, 455, 456, 457, 700, 3, 2000, 5}) {
    std::vector<_xy_> inner;
    for (int k = 0; k < count; ++k) inner.push_back({count * 1000 + k * (k % 5 == 0 ? 70000 : 3), k * (k % 2 ? 1 : -200)});
    const std::int32_t next = node(count, -count);
    edge(previous, next, inner);
    previous = next;
  }
  const Bytes block = saved(&topo);
  ASSERT_FALSE(block.empty());
  Loaded loaded(block);
  ASSERT_EQ(loaded.status, CH_OK);
  expectSameTopology(topo, loaded.topology);
  EXPECT_EQ(saved(&loaded.topology), block);
}

TEST_F(FormTest, EdgesTheFormCannotCarryAreRefused) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  edge(a, b);
  // A free end: its vertex would come back from node slot 0.
  const std::int32_t freeEnded = edge(a, 0, {{5, 5}});
  EXPECT_TRUE(written(&topo, CH_UNSTORABLE).empty());
  std::size_t length = 99;
  EXPECT_EQ(ch_SaveTopology(&topo, &length), nullptr);
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(ch_DeleteEdge(&topo, freeEnded), CH_OK);
  EXPECT_FALSE(written(&topo).empty());
  // A 2D edge without the connected flag, as old imports made them.
  const std::int32_t loose = edge(a, b);
  t().edges.records[loose].flags &= static_cast<std::uint16_t>(~kChEdgeConnected);
  EXPECT_TRUE(written(&topo, CH_UNSTORABLE).empty());
  ASSERT_EQ(ch_MakeEdge3D(&topo, loose), CH_OK);  // as a 3D edge every vertex is stored
  EXPECT_FALSE(written(&topo).empty());
  // A depth whose hundreds would collide with the -99..-1 mark.
  chEdgeDepths(t().edges.records[loose])[0] = 32767 * 100;
  EXPECT_TRUE(written(&topo, CH_UNSTORABLE).empty());
}

TEST_F(FormTest, WriterErrorStopsTheWrite) {
  node(1, 1);
  int calls = 0;
  auto failing = [](void* context, const std::uint8_t*, std::size_t) {
    ++*static_cast<int*>(context);
    return 42;
  };
  EXPECT_EQ(ch_WriteTopology(&topo, failing, &calls), 42);
  EXPECT_EQ(calls, 1);
}

// Version 2: an 88-byte header, counts with slot 0, the old bit layouts, and
// the extent always fitted.
TEST(OlderForms, Version2BlockLoads) {
  Block b;
  b.u16(2).u16(0);
  b.u32(2).u32(3).u32(2).u32(3).u32(1).u32(2).u32(1).u32(2).u32(5);  // counts and edition 5
  b.zeros(64 - b.bytes.size());
  b.u32(0).u32(0).u32(100).u32(100).u32(900).u32(900);  // a stored extent that is replaced
  b.u8(0x11).u8(0x11).u32(10).u32(20).raw({0x01, 100, 0});  // nodes (10,20) and (110,20)
  b.u8(0x11).u24(3).u24(1).u24(2).raw({0x01, 50, 50});     // 2D edge, 3 vertices
  b.u8(0x21).u24(2).u32(5).u32(5).raw({0x01, 1, 2});       // 3D edge
  b.u16(0xFFFE).u8(0xFF);                                   // depth -2 hundreds - 1 = -201
  b.u16(0x0001).u8(0x01);                                   // depth 100 + 1
  b.u16(0x1F1).u24(1).u8(0x03).u24(1);                      // line: old flags, one reference
  b.u8(0x11).u24(1).u8(0x1F).u24(1);                        // area: old flags, one ring
  ChTopology topology{};
  ASSERT_EQ(ch_LoadTopology(&topology, b.bytes.data(), b.bytes.size(), nullptr, 0), CH_OK);
  const ChElementTables& t = *topology.tables;
  EXPECT_EQ(t.formVersion, 2);
  EXPECT_EQ(t.edition, 5);
  EXPECT_EQ(t.modifications, 1u);
  EXPECT_EQ(t.edges.records[1].vertices[1], (_xy_{60, 70}));
  EXPECT_EQ(t.edges.records[1].vertices[2], (_xy_{110, 20}));
  EXPECT_EQ(chEdgeDepths(t.edges.records[2])[0], -201);
  EXPECT_EQ(chEdgeDepths(t.edges.records[2])[1], 101);
  EXPECT_EQ(t.lines.records[1].flags, 0x0F03);                // 1, 0x10, 0x20, 0x40, 0x80, 0x100 mapped
  EXPECT_EQ(t.lines.records[1].refs[0], chMakeRef(1, 0x50));  // reversed and 0x40
  EXPECT_EQ(t.areas.records[1].flags, 0x03);
  EXPECT_EQ(t.areas.records[1].refs[0], chMakeRef(1, 0xAD));  // 1, 0x20, 4, 8, 0x80
  EXPECT_EQ(topology.xmin, 5);                                // fitted, not the stored 100
  EXPECT_EQ(topology.xmax, 111);
  ch_FreeTopology(&topology);
}

// Version 1: whole tables with slot 0, then vertex and reference data.
TEST(OlderForms, Version1BlockLoads) {
  Block b;
  b.u16(1).u16(0).u32(2).u32(3).u32(1).u32(2).u32(1).u32(2).u32(0).u32(1);
  b.zeros(60 - b.bytes.size());
  b.zeros(10);                                               // node slot 0
  b.u8(0x11).u8(0).u32(0).u32(0);
  b.u8(0x11).u8(0).u32(30).u32(40);
  b.zeros(34);                                               // edge slot 0
  b.u16(0x0031).zeros(16).u32(0xFF000001).u32(2).u32(2).u32(0);  // only 24 bits of begin count
  b.u32(0).u32(0).u32(30).u32(40).u32(7).u32(0xFFFFFFF9);    // vertices, then depths 7 and -7
  b.zeros(26);                                               // line slot 0
  b.u16(0x0011).zeros(16).u32(1).u32(0);
  b.u8(0x01).u32(1);                                         // reversed reference to edge 1
  b.zeros(10);                                               // area slot 0
  ChTopology topology{};
  ASSERT_EQ(ch_LoadTopology(&topology, b.bytes.data(), b.bytes.size(), nullptr, 0), CH_OK);
  const ChElementTables& t = *topology.tables;
  EXPECT_EQ(t.formVersion, 1);
  EXPECT_EQ(t.edition, 0);
  EXPECT_EQ(t.edges.records[1].beginNode, 1);
  EXPECT_EQ(t.edges.records[1].vertices[1], (_xy_{30, 40}));
  EXPECT_EQ(chEdgeDepths(t.edges.records[1])[1], -7);
  EXPECT_EQ(t.lines.records[1].flags, kChElemLive | kChElemChecked);
  EXPECT_EQ(t.lines.records[1].refs[0], chMakeRef(1, 0x10));
  EXPECT_EQ(topology.xmax, 31);
  ch_FreeTopology(&topology);
}

TEST(OlderForms, UnknownVersionsAreRefused) {
  for (const std::uint16_t version : {0, 4, 0xFFFF}) {
    Block b = header3(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1);
    b.bytes[0] = static_cast<std::uint8_t>(version);
    b.bytes[1] = static_cast<std::uint8_t>(version >> 8);
    b.zeros(64);
    ChTopology topology{};
    EXPECT_EQ(ch_LoadTopology(&topology, b.bytes.data(), b.bytes.size(), nullptr, 0), CH_BAD_TABLES);
    EXPECT_EQ(topology.tables, nullptr);
    EXPECT_EQ(topology.elementHeap, nullptr);  // released again
  }
}

class DamagedForm : public FormTest {
 protected:
  // The golden block of a small chart with every kind of element.
  Bytes goodBlock() {
    const std::int32_t n1 = node(10, 20), n2 = node(110, 20);
    const std::int32_t e1 = edge(n1, n2, {{60, 70}, {80, 90}});
    const _xy_ soundings[] = {{5, 5}, {6, 7}};
    const std::int32_t depths[] = {12345, -50};
    std::int32_t e2 = 0;
    EXPECT_EQ(ch_CreateEdge3D(&topo, &e2, 2, soundings, depths), CH_OK);
    const std::int32_t l1 = line({chMakeRef(e1, 0x10)});
    area({chMakeRef(l1, 0), chMakeRef(e2, 2)});
    return written(&topo);
  }
};

TEST_F(DamagedForm, EveryTruncationIsRefused) {
  const Bytes block = goodBlock();
  for (std::size_t length = 0; length < block.size(); ++length) {
    const Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
    Loaded loaded(cut);
    EXPECT_EQ(loaded.status, CH_BAD_TABLES) << "length " << length;
  }
}

TEST_F(DamagedForm, DamageNamedByItsFault) {
  const Bytes good = goodBlock();
  // Offsets in the golden block: header 64, node flags 66, node 1 74, node stream 77,
  // edge 1 flags 77..78, its count 79, ends 80 and 81, its stream 82..86.
  const struct {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  } cases[] = {
      {"node count beyond the block", 9, 0x10},
      {"node count beyond any table", 11, 0x7F},
      {"live count that disagrees", 4, 3},
      {"mode 3 group", 74, 0x03},
      {"group longer than its points", 74, 0x05},
      {"vertex count beyond the block", 79, 0xFF},
      {"end node beyond the table", 81, 3 << 2},
      {"edge stream group too long", 82, 0x09},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    bad[c.offset] = c.value;
    Loaded loaded(bad);
    EXPECT_EQ(loaded.status, CH_BAD_TABLES);
  }
  // A reference to an edge slot that does not exist: the last byte is the
  // area's second ring index (edge 2, varcount 8).
  Bytes dangling = good;
  dangling.back() = 3 << 2;
  EXPECT_EQ(Loaded(dangling).status, CH_BAD_TABLES);
  dangling.back() = 0;
  EXPECT_EQ(Loaded(dangling).status, CH_BAD_TABLES);
  EXPECT_EQ(Loaded(good).status, CH_OK);
}

}  // namespace
