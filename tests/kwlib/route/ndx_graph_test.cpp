/*
 * Tests the road graph jRgNdxDralt: loading a stored image, numbering directed edges, walking the
 * turns of an edge and saving. smallGraph gives an image small enough to trace by hand, and
 * loadGraph hands it to load, which returns false and leaves no edges when it fails. Turns are
 * read through a cursor kept in the graph: turnsBegin places it, turnsNext moves it, and the turn
 * getters and setTurnFlag work on the entry under it. Road ranks, the length limit and passability
 * need a cache given to the constructor; the other tests do without one.
 */
#include "kwlib/route/ndx_graph.h"

#include <gtest/gtest.h>

#include <vector>

#include "kwlib/route/ndx_cache.h"
#include "tests/kwlib/route/route_fixture.h"

namespace {

using RouteBytes = routefixture::Bytes;
using routefixture::StoredGraph;

// Three edge slots; directed index 1 (edge 1 along) has a range of three
// entries from 5, index 5 (edge 2 against) one entry at 8, index 2 a count
// with first index 0.
StoredGraph smallGraph() {
  StoredGraph graph;
  graph.edges = 3;
  graph.turns = 4;
  graph.aux = {0, 11, 12};
  graph.classes = {0, 0, 0, 0, 0, 0};
  // A length sits above the low 8 bits, so 100 << 8 | 7 reads back as 100.
  graph.lengths = {0, 100 << 8 | 7, 250 << 8};
  graph.ranges = {0, 5 << 8 | 3, 0 << 8 | 2, 0, 0, 8 << 8 | 1};
  // The 4 turns fill indexes 5 to 8 behind five leading words, which makes 9 in total. Bit 31 is
  // the flag and the target starts at bit 8: 0x80000502 is a flagged turn to directed edge 5, and
  // its low byte 2 is reported as type 1.
  graph.turnWords = {0, 0, 0, 0x80000300, 3, 0x00000401, 0x80000502, 0x000002FF, 0x00000106};
  return graph;
}

// partTag says whether load should expect the tag in front of the image; it has to agree with how
// the image was written.
bool loadGraph(jRgNdxDralt* graph, const RouteBytes& bytes, const RouteMapIdentity& expected, bool partTag = true) {
  KwIo::CBinStreamReadMemBuf stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return graph->load(&stream, partTag, expected);
}

const RouteMapIdentity kMap{0x1234, 3, 1, 0};

TEST(NdxGraph, StoredGraphsLoadWithTheirTextsWithinTheLimits) {
  struct Case {
    const char* name;
    std::uint16_t text1, text2, text3;
    bool loads;
  } cases[] = {{"three empty texts", 0, 0, 0, true},
               {"texts at their limits", 128, 128, 256, true},
               {"text 1 of 129", 129, 0, 0, false},
               {"text 2 of 129", 0, 129, 0, false},
               {"text 3 of 257", 0, 0, 257, false}};
  for (const Case& c : cases) {
    StoredGraph stored = smallGraph();
    stored.text1 = c.text1;
    stored.text2 = c.text2;
    stored.text3 = c.text3;
    jRgNdxDralt graph;
    EXPECT_EQ(loadGraph(&graph, stored.write(), kMap), c.loads) << c.name;
    EXPECT_EQ(graph.edgeCount(), c.loads ? 3u : 0u) << c.name;
  }
}

TEST(NdxGraph, TheMapVersionAndEdgeCountMustFit) {
  jRgNdxDralt graph;
  StoredGraph stored = smallGraph();
  EXPECT_FALSE(loadGraph(&graph, stored.write(), RouteMapIdentity{0x1234, 4, 1, 0}));
  EXPECT_TRUE(loadGraph(&graph, stored.write(), RouteMapIdentity{0x1234, 3, 7, 0})) << "another sub-version loads";
  // The image holds 3 edges. An expected count of 3 fits, 0 leaves it unchecked, and 4 is refused.
  EXPECT_TRUE(loadGraph(&graph, stored.write(), RouteMapIdentity{0x1234, 3, 1, 3}));
  EXPECT_FALSE(loadGraph(&graph, stored.write(), RouteMapIdentity{0x1234, 3, 1, 4}));
  stored.partTag = false;
  EXPECT_FALSE(loadGraph(&graph, stored.write(), kMap)) << "the tag is expected";
  EXPECT_TRUE(loadGraph(&graph, stored.write(), kMap, false));
  // The block is as large as its counts say; counts beyond the member fail
  // before anything is allocated, and the object stays usable.
  StoredGraph huge = smallGraph();
  // 0x40000000 words of four bytes are 2^32 bytes, which would wrap to 0 in a 32-bit size, so the
  // comparison with the data at hand has to use a wider one.
  huge.turns = 0x40000000;
  EXPECT_FALSE(loadGraph(&graph, huge.write(), kMap));
  // The graph held three edges from the load before. A failed load drops them and does not fall
  // back to the old data.
  EXPECT_EQ(graph.edgeCount(), 0u);
  const RouteBytes good = smallGraph().write();
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(loadGraph(&graph, RouteBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), kMap)) << size;
  EXPECT_TRUE(loadGraph(&graph, good, kMap));
}

TEST(NdxGraph, DirectedNumbering) {
  StoredGraph stored;
  stored.edges = 10;
  stored.aux.assign(10, 0);
  stored.classes.assign(20, 0);
  stored.lengths.assign(10, 0);
  stored.ranges.assign(20, 0);
  stored.turnWords.assign(5, 0);
  jRgNdxDralt graph;
  ASSERT_TRUE(loadGraph(&graph, stored.write(), kMap));
  // The ten indexes along come first and the ten against follow, so -3 becomes 10 + 3 = 13, and 13
  // leads back to edge 3 with a minus sign.
  EXPECT_EQ(graph.toDirected(-3), 13u);
  EXPECT_EQ(graph.toDirected(3), 3u);
  EXPECT_EQ(graph.toSigned(13), -3);
  EXPECT_EQ(graph.toEdge(13), 3u);
  EXPECT_EQ(graph.toSigned(3), 3);
  EXPECT_EQ(graph.toEdge(3), 3u);
}

TEST(NdxGraph, TurnIterationTypesAndLengths) {
  jRgNdxDralt graph;
  ASSERT_TRUE(loadGraph(&graph, smallGraph().write(), kMap));
  EXPECT_EQ(graph.edgeLength(1), 100u);
  EXPECT_EQ(graph.edgeLength(2), 250u);
  EXPECT_EQ(graph.edgeLength(3), 0u);
  // withOwn decides whether the first entry of a range is visited, and skip passes over further
  // ones. Of the range 5, 6, 7, the arguments false and 1 leave just 7; the single entry of
  // directed index 5 appears only with withOwn.
  auto visit = [&](std::uint32_t directed, bool withOwn, std::uint32_t skip) {
    std::vector<std::uint32_t> indexes;
    for (bool more = graph.turnsBegin(directed, withOwn, skip); more; more = graph.turnsNext())
      indexes.push_back(graph.turnIndex());
    return indexes;
  };
  EXPECT_EQ(visit(1, false, 0), (std::vector<std::uint32_t>{6, 7}));
  EXPECT_EQ(visit(1, true, 0), (std::vector<std::uint32_t>{5, 6, 7}));
  EXPECT_EQ(visit(1, false, 1), (std::vector<std::uint32_t>{7}));
  EXPECT_TRUE(visit(2, true, 0).empty()) << "first index 0: no entries whatever the count";
  EXPECT_TRUE(visit(5, false, 0).empty());
  EXPECT_EQ(visit(5, true, 0), (std::vector<std::uint32_t>{8}));
  EXPECT_TRUE(visit(99, true, 0).empty());

  struct Entry {
    std::uint32_t index, target, type;
    bool flag;
  } entries[] = {{5, 4, 0, false}, {6, 5, 1, true}, {7, 2, 3, false}, {8, 1, 2, false}};
  ASSERT_TRUE(graph.turnsBegin(1, true, 0));
  for (const Entry& entry : entries) {
    // The range of directed index 1 ends at 7, so the cursor must be placed anew, on the range of
    // index 5, to reach entry 8.
    if (entry.index == 8) {
      ASSERT_TRUE(graph.turnsBegin(5, true, 0));
    }
    EXPECT_EQ(graph.turnIndex(), entry.index);
    EXPECT_EQ(graph.turnTarget(), entry.target) << entry.index;
    EXPECT_EQ(graph.turnType(), entry.type) << entry.index;
    EXPECT_EQ(graph.turnFlag(), entry.flag) << entry.index;
    graph.turnsNext();
  }
  ASSERT_TRUE(graph.turnsBegin(1, true, 0));
  // The flag is changed in the stored word itself: bit 31 turns 0x00000401 into 0x80000401 and
  // back, leaving target and type alone.
  graph.setTurnFlag(true);
  EXPECT_TRUE(graph.turnFlag());
  EXPECT_EQ(graph.turnWord(5), 0x80000401u);
  graph.setTurnFlag(false);
  EXPECT_EQ(graph.turnWord(5), 0x00000401u);
}

TEST(NdxGraph, RoadRanksAndPassabilityComeFromTheCache) {
  const std::uint32_t ranks[22] = {0, 12, 11, 11, 9, 8, 5, 4, 3, 14, 12, 10, 7, 6, 2, 1, 15, 10, 13, 14, 12, 0};
  for (std::uint32_t type = 0; type < 22; ++type) EXPECT_EQ(NdxGraph_RoadRank(type), ranks[type]) << type;
  // Types past the 22 entries of the table have rank 0.
  EXPECT_EQ(NdxGraph_RoadRank(31), 0u);
  const RouteBytes cacheBytes = routefixture::StoredCache().write();
  KwIo::CBinStreamReadMemBuf cacheStream(cacheBytes.data(), static_cast<std::uint32_t>(cacheBytes.size()));
  const auto cache = jRgNdxCache::load(&cacheStream, kMap);
  ASSERT_NE(cache, nullptr);
  // The graph works with the cache through this pointer, so the cache must outlive it. Ranks
  // follow the cache's six edges, which is why edge 4 has one although the graph stores three
  // slots.
  jRgNdxDralt graph(cache.get());
  ASSERT_TRUE(loadGraph(&graph, smallGraph().write(), kMap));
  EXPECT_EQ(graph.lengthLimit(), 500u);
  EXPECT_EQ(graph.roadRank(1), 8u);   // road type 5
  EXPECT_EQ(graph.roadRank(2), 7u);   // road type 12
  EXPECT_EQ(graph.roadRank(4), 8u);   // through its extra record
  EXPECT_EQ(graph.roadRank(9), 0u);   // beyond the cache
  EXPECT_TRUE(graph.isPassable(2));   // edge 2 along
  // With three slots, index 5 is 5 - 3 = edge 2 against, the direction in which the stored cache
  // closes it.
  EXPECT_FALSE(graph.isPassable(5));  // edge 2 against
}

TEST(NdxGraph, SaveWritesTagThreeEmptyTextsAndTheBlock) {
  jRgNdxDralt graph;
  ASSERT_TRUE(loadGraph(&graph, smallGraph().write(), kMap));
  KwIo::CBinStreamUCharVec stream;
  ASSERT_TRUE(graph.save(&stream, RouteMapIdentity{0x1234, 3, 9, 3}));
  StoredGraph expected = smallGraph();
  // Save writes the sub-version it is given, 9, and not the one the image was loaded with.
  expected.subVersion = 9;
  RouteBytes bytes = stream.bytes();
  RouteBytes written = expected.write();
  // The unchecked fields are written as 0.
  for (int i = 0; i < 6; ++i) written[12 + i] = 0;
  EXPECT_EQ(bytes, written);
}

}  // namespace
