/*
 * Tests jRgNdxDataXi, which packs the lengths and turns supplied by a maker into words and saves
 * and loads them. The data come from make or Build, which ask the maker for each edge and report
 * problems to a Messages sink as lines marked E or W. A directed edge is addressed as edge count
 * plus signed edge, and its word leads to a run of turn words. With a cache, turn weights also
 * depend on edge grades and a length limit. The last part checks that a build on four threads
 * gives the same bytes and messages as one on a single thread.
 */
#include "kwlib/route/ndx_turn_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kwlib/memory/jmem.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "tests/kwlib/route/route_chain.h"
#include "tests/kwlib/route/route_fixture.h"

namespace {

using RouteBytes = routefixture::Bytes;

// A maker answering from tables: lengths per edge, turns per signed edge.
struct TableMaker : jRgNdxDataXiMaker {
  std::uint32_t edges = 1;
  std::map<std::uint32_t, std::uint32_t> lengths;
  std::map<std::int32_t, std::vector<jRgNdxTurnItem>> turnLists;
  std::uint32_t edgeCount() override { return edges; }
  std::uint32_t edgeLength(std::uint32_t edge) override { return lengths.count(edge) ? lengths[edge] : 0; }
  std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override {
    *items = turnLists.count(signedEdge) ? turnLists[signedEdge] : std::vector<jRgNdxTurnItem>{};
    return static_cast<std::uint32_t>(items->size());
  }
  // Edge 1 against its direction is the one closed case, so a test can tell the closed bit of
  // index E - 1 from that of E + 1.
  bool closed(std::int32_t signedEdge) override { return signedEdge == -1; }
  std::uint32_t uTurnFlag(std::int32_t) override { return 1; }
};

struct Messages : jRgNdxReportSink {
  std::vector<std::string> lines;
  void report(const char* text, bool warning) override { lines.push_back((warning ? "W " : "E ") + std::string(text)); }
};

// A cache whose direction bytes give each edge a grade (both directions).
struct GradeMaker : jRgNdxCacheMakerBase {
  std::vector<std::uint8_t> grades;
  std::uint32_t limit = 1;
  std::uint32_t edgeCount() override { return static_cast<std::uint32_t>(grades.size()); }
  std::uint32_t lengthThreshold() override { return limit; }
  double unitScale() override { return 1; }
  void directionRecord(std::uint32_t edge, std::uint8_t* record) override {
    // Grade 4 becomes 4 << 1 | 1 = 9, in the bytes of both directions.
    record[0] = record[1] = static_cast<std::uint8_t>(grades[edge] << 1 | 1);
    record[2] = 0;
  }
  std::uint32_t attributeWord(std::uint32_t) override { return 0; }
  bool edgeTest(std::uint32_t) override { return true; }
  std::uint8_t accessByte(std::uint32_t) override { return 0; }
};

// grades is indexed by edge number, slot 0 included, so its size is the edge count. limit is the
// length below which an edge's turns lose weight; 1 switches that off for the lengths used with it
// here.
std::unique_ptr<jRgNdxCache> gradeCache(std::vector<std::uint8_t> grades, std::uint32_t limit) {
  GradeMaker maker;
  maker.grades = std::move(grades);
  maker.limit = limit;
  jRgNdxCacheExtraMakerNoExtra noExtra;
  return jRgNdxCache::build(maker, noExtra);
}

// A turn word holds the target in its low 21 bits, the type in bits 21 and 22, the flag in bit 23
// and the weight in the top byte.
std::uint32_t weightOf(std::uint32_t turnWord) { return turnWord >> 24; }

TEST(NdxTurnData, OneEdgeSlotMakesNoTurns) {
  // Slot 0 is no real edge, so a maker with one slot yields two empty directed words and is still
  // valid. 0 slots and 0x100000 slots are both refused, and the refusal also clears what the
  // earlier make had stored.
  TableMaker maker;
  jRgNdxDataXi data(nullptr);
  ASSERT_TRUE(data.make(maker, nullptr));
  EXPECT_EQ(data.edgeCount(), 1u);
  EXPECT_EQ(data.turnCount(), 0u);
  EXPECT_EQ(data.dirWord(0), 0u);
  EXPECT_EQ(data.dirWord(1), 0u);
  maker.edges = 0;
  Messages messages;
  EXPECT_FALSE(data.make(maker, &messages));
  EXPECT_EQ(messages.lines, std::vector<std::string>{"E too many edges 0"});
  maker.edges = 0x100000;
  EXPECT_FALSE(data.make(maker, &messages));
  EXPECT_EQ(data.edgeCount(), 0u);
}

TEST(NdxTurnData, LongEdgesScaleTheLengthsAndTheWeightsScaleThemBack) {
  struct Case {
    std::uint32_t longest;
    std::uint8_t scale;
    std::uint32_t stored;
  } cases[] = {{0xFFFFF, 255, 0xFFFFF}, {0x100000, 254, 0xFEFEF}, {0x200000, 127, 0xFEFF0}};
  // Lengths have 20 bits. Up to 0xFFFFF the scale stays at 255; beyond that it is 255 * 0xFFFFF /
  // longest, rounded down. A longest edge of 0x200000 gives 127, and 127 * (0x200000 + 127 / 127)
  // / 255 = 0xFEFF0. For 0x100000 the scale is 254, the rounding term 127 / 254 is 0, and the
  // result is 0xFEFEF.
  for (const Case& c : cases) {
    TableMaker maker;
    maker.edges = 3;
    maker.lengths = {{1, c.longest}, {2, 1000}};
    jRgNdxDataXi data(nullptr);
    ASSERT_TRUE(data.make(maker, nullptr)) << c.longest;
    EXPECT_EQ(data.lengthScale(), c.scale) << c.longest;
    EXPECT_EQ(data.length(1), c.stored) << c.longest;
  }
  TableMaker tooLong;
  tooLong.edges = 3;
  tooLong.lengths = {{2, 0x0FFFFF00}};
  Messages messages;
  jRgNdxDataXi data(nullptr);
  EXPECT_FALSE(data.make(tooLong, &messages));
  EXPECT_EQ(messages.lines, std::vector<std::string>{"E too KW_LONG edge 2"});

  // A short edge weighs less by its length against the cache's limit; with
  // scaled lengths the length is first scaled back by 255/254.
  const auto cache = gradeCache({0, 4, 4, 4}, 0x100000);
  TableMaker scaled;
  scaled.edges = 4;
  scaled.lengths = {{1, 0x80000}, {2, 0x100000}, {3, 10}};
  scaled.turnLists[1] = {{2, 0, 0}};
  jRgNdxDataXi weighted(cache.get());
  ASSERT_TRUE(weighted.make(scaled, nullptr));
  ASSERT_EQ(weighted.lengthScale(), 254);
  // The numbers show why the expected value is recomputed from the stored length: 0x80000 is
  // stored as 522231 and scales back to 524287, one less than it was. The weight is then 524287 *
  // 64 / 0x100000 = 31, where the exact half of the limit would give 32. Equal grades keep the
  // base at 64.
  const std::uint32_t stored = weighted.length(1);
  const std::uint32_t unscaled = stored * 255 / 254;
  EXPECT_EQ(weightOf(weighted.turnWord(weighted.dirWord(4 + 1) >> 10)), unscaled * 64 / 0x100000);
}

TEST(NdxTurnData, EachBuildNamesItsOwnEdgeWhenOneIsTooLong) {
  // Five slots with edges 2 and 3 sharing the greatest length. make names edge 4, the last slot,
  // while Build names edge 2, so the two messages differ in number as well as in wording.
  TableMaker maker;
  maker.edges = 5;
  maker.lengths = {{1, 7}, {2, 0x0FFFFF00}, {3, 0x0FFFFF00}, {4, 9}};
  Messages mapTool, exporter;
  jRgNdxDataXi data(nullptr);
  EXPECT_FALSE(data.make(maker, &mapTool));
  EXPECT_EQ(mapTool.lines, std::vector<std::string>{"E too KW_LONG edge 4"});
  EXPECT_FALSE(data.Build(maker, &exporter));
  EXPECT_EQ(exporter.lines, std::vector<std::string>{"E too long edge 2"}) << "the first of the longest";
  EXPECT_EQ(data.edgeCount(), 0u);
  // Below the limit but past 255 x 0xFFFFF the scale would be 0: refused too.
  maker.lengths[2] = maker.lengths[3] = 0x0FEFFF02;
  EXPECT_FALSE(data.Build(maker, &exporter));
  EXPECT_EQ(exporter.lines.back(), "E too long edge 2");
  // This is exactly 255 * 0xFFFFF, the greatest length that still gives a scale of 1; one more and
  // the division yields 0. It is stored as 0xFFFFF, the top of the 20 bits.
  maker.lengths[2] = maker.lengths[3] = 0x0FEFFF01;
  ASSERT_TRUE(data.Build(maker, &exporter));
  EXPECT_EQ(data.lengthScale(), 1u);
  EXPECT_EQ(data.length(2), 0x0FEFFF01u / 255 + 127u / 255) << "(S x (L + 127 / S)) / 255 with S = 1";
}

TEST(NdxTurnData, AtMostFifteenTurnsAreKeptSortedByTarget) {
  TableMaker maker;
  maker.edges = 30;
  for (std::int32_t k = 0; k < 20; ++k) {
    // Gives twenty distinct targets with alternating sign: 25, -24, 23 and so on to 15, then -9,
    // 8, -7 down to -1. No two are equal, so the sorted order is unambiguous.
    const std::int32_t target = (k % 2 ? -1 : 1) * (20 - k % 20 + (k > 10 ? 0 : 5));
    maker.turnLists[3].push_back({target, static_cast<std::uint8_t>(k & 1), static_cast<std::uint8_t>(k % 4)});
  }
  Messages messages;
  jRgNdxDataXi data(nullptr);
  ASSERT_TRUE(data.make(maker, &messages));
  EXPECT_EQ(messages.lines, std::vector<std::string>{"W too many turns (20 > 15) for edge #3 (direct)"});
  EXPECT_EQ(data.turnCount(), 15u);
  const std::uint32_t word = data.dirWord(30 + 3);
  // The low four bits count the turns, which is where the limit of 15 comes from. Bit 4 is the
  // U-turn flag, bit 5 marks the edge as closed, and the index of the first turn starts at bit 10.
  EXPECT_EQ(word & 15, 15u);
  EXPECT_EQ(word >> 4 & 1, 1u);
  std::vector<std::uint32_t> expected;
  for (const jRgNdxTurnItem& item : maker.turnLists[3]) expected.push_back(static_cast<std::uint32_t>(item.target + 30));
  std::sort(expected.begin(), expected.end());
  // Sorting comes before cutting: the ten negative targets and then 2, 4, 6, 8 and 15 are kept,
  // while 17, 19, 21, 23 and 25 are dropped. Cutting in the maker's order would keep a different
  // set.
  for (std::uint32_t k = 0; k < 15; ++k) EXPECT_EQ(data.turnWord((word >> 10) + k) & 0x1FFFFF, expected[k]) << k;
  // Edge 1 reversed is closed.
  EXPECT_EQ(data.dirWord(30 - 1) >> 5 & 1, 1u);
  EXPECT_EQ(data.dirWord(30 + 1) >> 5 & 1, 0u);
}

TEST(NdxTurnData, WeightsFollowTheGrades) {
  // Edge 1 (grade g1) turns into edges 2 (grade 2) and 3 (grade 6), the second
  // a real turn (type 1).
  struct Case {
    const char* name;
    std::uint8_t ownGrade;
    // With own grade 4 the turn into grade 2 starts at 2 * 64 / 4 = 32 and is raised by 6 / 4 to
    // 48, so the grade of the other turn counts as well. The real turn keeps the base 64 and
    // reaches 96. With own grade 1, 64 * 6 = 384 is capped at 255 to fit the byte. With own grade
    // 7 the real turn stays at 64 because nothing exceeds 7.
    std::uint32_t straight, turning;
  } cases[] = {
      {"own grade between", 4, 2 * 64 / 4 * 6 / 4, 64 * 6 / 4},  // base lo*64/own, then hi/own
      {"own grade lowest", 1, 64 * 6 / 1 > 255 ? 255 : 64 * 6, 255},
      {"own grade highest", 7, 2 * 64 / 7, 64},
      {"grade 0", 0, 64, 64},
  };
  for (const Case& c : cases) {
    const auto cache = gradeCache({0, c.ownGrade, 2, 6}, 1);
    TableMaker maker;
    maker.edges = 4;
    maker.lengths = {{1, 50}, {2, 50}, {3, 50}};
    maker.turnLists[1] = {{2, 0, 0}, {3, 1, 1}};
    jRgNdxDataXi data(cache.get());
    ASSERT_TRUE(data.make(maker, nullptr)) << c.name;
    // Four slots, so 4 + 1 is edge 1 along. Its two turns lie side by side, and edge 2 comes first
    // because turns are sorted by target.
    const std::uint32_t first = data.dirWord(4 + 1) >> 10;
    EXPECT_EQ(weightOf(data.turnWord(first)), c.straight) << c.name;
    EXPECT_EQ(weightOf(data.turnWord(first + 1)), c.turning) << c.name;
    EXPECT_EQ(data.turnWord(first + 1) >> 21 & 3, 1u);
    EXPECT_EQ(data.turnWord(first + 1) >> 23 & 1, 1u);
  }
  TableMaker invalid;
  invalid.edges = 3;
  // Type 4 does not fit the two type bits, so the build is refused and the value is not cut down
  // to 0.
  invalid.turnLists[-2] = {{1, 0, 4}};
  Messages messages;
  jRgNdxDataXi data(nullptr);
  EXPECT_FALSE(data.make(invalid, &messages));
  EXPECT_EQ(messages.lines, std::vector<std::string>{"E invalid turn type 4 for edge &u"});
}

TEST(NdxTurnData, TurnIndexesMustFitTwentyTwoBits) {
  // 2^22 turns would wrap the directed words' first-turn index.
  struct Many : jRgNdxDataXiMaker {
    // Slot 0 is not asked, so 139811 edges in two directions with 15 turns each make 4194330, just
    // over 2^22 = 4194304. One slot fewer would make 4194300 and fit.
    std::uint32_t edgeCount() override { return 139812; }
    std::uint32_t edgeLength(std::uint32_t) override { return 1; }
    std::uint32_t turns(std::int32_t, std::vector<jRgNdxTurnItem>* items) override {
      items->assign(15, jRgNdxTurnItem{1, 0, 0});
      return 15;
    }
    bool closed(std::int32_t) override { return false; }
    std::uint32_t uTurnFlag(std::int32_t) override { return 1; }
  } maker;
  Messages messages;
  jRgNdxDataXi data(nullptr);
  EXPECT_FALSE(data.make(maker, &messages));
  EXPECT_EQ(messages.lines.back(), "E too many turns 4194330");
  EXPECT_EQ(data.edgeCount(), 0u);
}

// The log sink is a plain function pointer and cannot carry a capture, so the lines are collected
// in a global that the test clears before use.
std::vector<std::string> g_routeLog;
void keepRouteLine(const char* line) { g_routeLog.emplace_back(line); }

TEST(NdxTurnData, SaveAndLoadRoundTripAndDamageFails) {
  TableMaker maker;
  maker.edges = 5;
  maker.lengths = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
  maker.turnLists[1] = {{2, 0, 0}, {-3, 1, 2}};
  maker.turnLists[-4] = {{4, 0, 3}};
  jRgNdxDataXi data(nullptr);
  ASSERT_TRUE(data.make(maker, nullptr));
  const RouteMapIdentity identity{0x1234, 3, 1, 5};
  KwIo::CBinStreamUCharVec stream;
  ASSERT_TRUE(data.save(identity, &stream));
  const RouteBytes bytes = stream.bytes();
  // Tag, magic, version byte, 12 bytes of identity, edge and turn counts and the scale byte, then
  // 11 bytes per edge slot and 4 per turn: 28 + 55 + 12 = 95.
  ASSERT_EQ(bytes.size(), 2u + 4 + 1 + 12 + 4 + 4 + 1 + 5 * 11 + 3 * 4);
  EXPECT_EQ(RouteBytes(bytes.begin(), bytes.begin() + 7), (RouteBytes{0xFF, 0x7F, 'N', 'D', 'X', 'I', 2}));
  auto load = [&](const RouteBytes& input, jRgNdxDataXi* into, const RouteMapIdentity& expected) {
    KwIo::CBinStreamReadMemBuf in(input.data(), static_cast<std::uint32_t>(input.size()));
    return into->load(&in, true, expected);
  };
  jRgNdxDataXi loaded(nullptr);
  // Sub-version 0 is accepted although 1 was saved, and an expected edge count of 0 leaves the
  // count unchecked; 6 against the stored 5 fails below.
  ASSERT_TRUE(load(bytes, &loaded, RouteMapIdentity{0x1234, 3, 0, 0}));
  EXPECT_EQ(loaded.turnCount(), 3u);
  for (std::uint32_t x = 0; x < 10; ++x) EXPECT_EQ(loaded.dirWord(x), data.dirWord(x)) << x;
  for (std::uint32_t t = 0; t < 3; ++t) EXPECT_EQ(loaded.turnWord(t), data.turnWord(t)) << t;
  EXPECT_FALSE(load(bytes, &loaded, RouteMapIdentity{0x1234, 3, 0, 6}));
  EXPECT_FALSE(load(bytes, &loaded, RouteMapIdentity{0x1235, 3, 0, 0}));

  // A well-formed head with zero identity, zero edges and zero turns but a valid scale of 255, so
  // the counts are what makes the load fail.
  routefixture::Bytes empty{0xFF, 0x7F, 'N', 'D', 'X', 'I', 2};
  for (int i = 0; i < 12 + 8; ++i) empty.push_back(0);
  empty.push_back(255);
  EXPECT_FALSE(load(empty, &loaded, RouteMapIdentity{0, 0, 0, 0})) << "E = 0 and T = 0";
  RouteBytes zeroScale = bytes;
  // The scale byte follows 2 + 4 + 1 + 12 + 4 + 4 = 27 bytes. Weights divide by the scale, so 0
  // has to be refused.
  zeroScale[27] = 0;
  EXPECT_FALSE(load(zeroScale, &loaded, identity));

  // A short member leaves one line in the log.
  g_routeLog.clear();
  jMem_SetLogSink(&keepRouteLine);
  // With the last byte missing the head is still complete, and the read that fails is the one for
  // the whole block. The 67 in the log line is that block's size, 5 * 11 + 3 * 4.
  EXPECT_FALSE(load(RouteBytes(bytes.begin(), bytes.end() - 1), &loaded, identity));
  // The sink is removed before the loop over shorter prefixes, whose many failures would otherwise
  // land in the global as well.
  jMem_SetLogSink(nullptr);
  EXPECT_EQ(g_routeLog, std::vector<std::string>{"jRgNdxDataXi::load::read (67)"});
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(load(RouteBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)), &loaded, identity)) << size;
  // Uses the same object that has just failed once per prefix, so leftovers of a failed load would
  // show here.
  EXPECT_TRUE(load(bytes, &loaded, identity)) << "a failed load leaves the object usable";
}

// The conversion's chain over stored parts held in memory.
TEST(NdxTurnData, TheConversionChainMatchesAnIndependentComputation) {
  const RouteBytes cacheBytes = routefixture::StoredCache().write();
  const RouteBytes graphBytes = routefixture::chainGraph().write();
  KwIo::CBinStreamReadMemBuf cacheStream(cacheBytes.data(), static_cast<std::uint32_t>(cacheBytes.size()));
  KwIo::CBinStreamReadMemBuf graphStream(graphBytes.data(), static_cast<std::uint32_t>(graphBytes.size()));
  // The comparison itself is done by checkConversionChain; this test supplies the cache and graph
  // as memory streams, under the identity both were stored with.
  routefixture::checkConversionChain(&cacheStream, &graphStream, RouteMapIdentity{0x1234, 3, 1, 0});
}

// A maker that lets four threads ask it: its answers come from vectors
// filled before the build, one slot per edge and per signed edge.
struct SharedTableMaker : jRgNdxDataXiMaker {
  std::uint32_t edges = 1;
  std::vector<std::uint32_t> lengths;                           // by edge
  std::vector<std::vector<jRgNdxTurnItem>> turnLists;          // by edges + signed edge
  std::vector<std::int32_t> countShift;                         // by edges + signed edge: turnCount differs by it
  unsigned threads = 1;
  std::uint32_t edgeCount() override { return edges; }
  // at() on a filled vector just reads, so several threads can ask at once, and an edge out of
  // range throws instead of adding an entry.
  std::uint32_t edgeLength(std::uint32_t edge) override { return lengths.at(edge); }
  std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override {
    *items = turnLists.at(std::size_t(std::int64_t(edges) + signedEdge));
    return static_cast<std::uint32_t>(items->size());
  }
  std::uint32_t turnCount(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override {
    // The shift lets the announced count differ from the turns delivered later. A shift of -1
    // needs at least one turn in the list, or the unsigned result would wrap to a huge count.
    const std::int64_t shift = countShift.at(std::size_t(std::int64_t(edges) + signedEdge));
    return static_cast<std::uint32_t>(turns(signedEdge, items) + shift);
  }
  bool closed(std::int32_t signedEdge) override { return (signedEdge & 3) == 1; }
  std::uint32_t uTurnFlag(std::int32_t signedEdge) override { return signedEdge < 0 ? 1 : 0; }
  // The build asks the maker how many threads it may use, so the same data can be built serially
  // or in parallel by changing this one field.
  unsigned prepareThreads() override { return threads; }
};

// 9,000 edges (the builder hands them out in ranges of a few thousand) with
// 0 to 18 turns each in a scrambled order, and lengths long enough to scale.
SharedTableMaker manyEdges() {
  SharedTableMaker maker;
  maker.edges = 9000;
  maker.lengths.resize(maker.edges);
  // Two entries per edge; edges + signed edge runs from 1 to 17999, and entry 0 stays unused.
  maker.turnLists.resize(2 * std::size_t(maker.edges));
  maker.countShift.assign(2 * std::size_t(maker.edges), 0);
  std::uint32_t seed = 12345;
  // The low bits of such a generator repeat after short periods, so the lowest eight are dropped.
  // The fixed seed gives the same table on each run.
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (std::uint32_t e = 1; e < maker.edges; ++e) {
    // One edge of 0x200000 exceeds the 20-bit range and brings the scale for the whole table down
    // to 127; the others stay below 5000.
    maker.lengths[e] = e == 7777 ? 0x200000 : next() % 5000;
    for (const std::int32_t signedEdge : {std::int32_t(e), -std::int32_t(e)}) {
      auto& items = maker.turnLists[std::size_t(std::int64_t(maker.edges) + signedEdge)];
      // Multiples of 997 get 18 turns, three over the limit, which spreads the warnings over the
      // edge ranges. Other edges get 0 to 4, so empty runs occur too.
      const std::uint32_t count = e % 997 == 0 ? 18 : next() % 5;
      for (std::uint32_t k = 0; k < count; ++k) {
        const auto target = static_cast<std::int32_t>(next() % (maker.edges - 1) + 1);
        items.push_back({next() % 2 ? target : -target, static_cast<std::uint8_t>(next() % 2),
                         static_cast<std::uint8_t>(next() % 4)});
      }
    }
  }
  return maker;
}

struct BuiltTurnData {
  bool made = false;
  RouteBytes bytes;
  std::vector<std::string> messages;
};

// The maker is taken by value because the thread count is set on it; the caller's table stays
// unchanged for the next run.
BuiltTurnData buildOn(SharedTableMaker maker, unsigned threads, const jRgNdxCache* cache) {
  maker.threads = threads;
  BuiltTurnData built;
  Messages messages;
  jRgNdxDataXi data(cache);
  built.made = data.Build(maker, &messages);
  built.messages = messages.lines;
  KwIo::CBinStreamUCharVec stream;
  // A failed build leaves bytes empty, so two failed runs compare equal here and are told apart by
  // their messages.
  if (built.made && data.save(RouteMapIdentity{1, 2, 3, maker.edges}, &stream)) built.bytes = stream.bytes();
  return built;
}

TEST(NdxTurnData, FourThreadsBuildWhatOneBuildsAndReportTheSame) {
  std::vector<std::uint8_t> grades(9000);
  // Grades run from 0 to 6, so the weights go through the case of grade 0 as well as through
  // raised and lowered ones.
  for (std::size_t e = 0; e < grades.size(); ++e) grades[e] = static_cast<std::uint8_t>(e % 7);
  const auto cache = gradeCache(grades, 40);
  ASSERT_NE(cache, nullptr);
  const SharedTableMaker plain = manyEdges();
  // Makers whose counts disagree with their turns: one more counted (the
  // serial run leaves a turn word unused) or one fewer (it runs out of turn
  // words: an internal error); and a turn type out of range late in the edges.
  SharedTableMaker overcounted = plain, undercounted = plain, badType = plain;
  // Index 9000 - 8600 is edge 8600 against its direction, near the end of the table, and each
  // index below is built the same way.
  overcounted.countShift[9000 - 8600] = 1;
  // The extra turn makes sure the list is not empty before one is taken off its count.
  undercounted.turnLists[9000 - 4100].push_back({5, 0, 3});
  undercounted.countShift[9000 - 4100] = -1;
  // Edge 8900 is in the last stretch of the 9000, so with four threads other ranges may be
  // finished or still running when its bad type turns up; the outcome must match the serial run
  // all the same.
  badType.turnLists[9000 + 8900] = {{5, 0, 4}};
  const struct {
    const char* name;
    // A reference, so the large tables are not copied once more; the makers above live until the
    // end of the test.
    const SharedTableMaker& maker;
    bool made;
  } cases[] = {{"plain", plain, true},
               {"overcounted", overcounted, true},
               {"undercounted", undercounted, false},
               {"bad type", badType, false}};
  for (const auto& c : cases) {
    const BuiltTurnData one = buildOn(c.maker, 1, cache.get());
    const BuiltTurnData four = buildOn(c.maker, 4, cache.get());
    EXPECT_EQ(one.made, c.made) << c.name;
    EXPECT_EQ(four.made, one.made) << c.name;
    // Messages are compared with their order, so warnings from different ranges must come out in
    // edge order, not in the order in which threads finish.
    EXPECT_EQ(four.messages, one.messages) << c.name;
    EXPECT_TRUE(four.bytes == one.bytes) << c.name;
  }
  // The plain data warn about the edges of 18 turns, and are scaled.
  const BuiltTurnData plainOne = buildOn(plain, 1, cache.get());
  // Guards the access to the scale byte at offset 27.
  ASSERT_GT(plainOne.bytes.size(), 27u);
  EXPECT_NE(plainOne.bytes[27], kNdxUnscaledLengths);
  EXPECT_EQ(plainOne.messages.front(), "W too many turns (18 > 15) for edge #997 (direct)");
  EXPECT_EQ(buildOn(undercounted, 4, cache.get()).messages.back(), "E internal error");
  EXPECT_EQ(buildOn(badType, 4, cache.get()).messages.back(), "E invalid turn type 4 for edge &u");
}

}  // namespace
