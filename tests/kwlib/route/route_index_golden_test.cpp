// The three route-index builders fed by hand-written makers (the answers in
// tests/data/route/grid_routes.txt) write the golden files that
// tests/data/make/make_route_index_golden.py writes from the layouts; what
// they write loads back through the readers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_turn_data.h"
#include "kwlib/route/yard_graph.h"
#include "tests/common/test_paths.h"

namespace {

using GoldenBytes = std::vector<std::uint8_t>;

// One edge line of the text. GridCacheMaker answers from record, word, along and mask,
// GridTurnMaker from length and the two closed flags, so one line feeds two of the builders.
struct EdgeAnswers {
  std::uint32_t length = 0;
  std::uint8_t record[3] = {};
  std::uint32_t word = 0;
  bool along = false;
  std::uint8_t mask = 0;
  bool closedForward = false, closedBackward = false;
};

// One yword line: the fields after the class index are all entries. Their count is not in the
// text; directionWord() takes it from the vector's size.
struct YardWordAnswer {
  std::uint32_t flags = 0, classIndex = 0;
  std::vector<std::uint32_t> entries;
};

// Everything the makers answer from. They keep only a reference to it, so it must outlive them.
// The turns and yardWords keys carry the direction in their sign (+2 along edge 2, -2 against it),
// while the other maps use the plain edge number. The maps are ordered, which lets the slot counts
// be read from the last key.
struct GridAnswers {
  RouteMapIdentity identity, yardIdentity;
  std::uint32_t shortEdge = 0;
  double scale = 0;
  std::map<std::uint32_t, EdgeAnswers> edges;
  std::map<std::int32_t, std::vector<jRgNdxTurnItem>> turns;
  std::vector<std::uint8_t> yardClasses;
  std::map<std::uint32_t, std::uint32_t> yardLengths;
  std::map<std::int32_t, YardWordAnswer> yardWords;
};

// Base 0 takes decimal, 0x hex and, with a leading zero, octal: "010" is 8. Going through 64 bits
// keeps words with the top bit set, such as 0x80000001, from overflowing before they are narrowed.
std::uint32_t numberOf(const std::string& text) { return static_cast<std::uint32_t>(std::stoll(text, nullptr, 0)); }

// The edge count stays 0 here, since it is known only once the edges are read; withEdges() fills
// it in.
RouteMapIdentity identityFrom(std::istringstream& fields) {
  std::string id, version, subVersion;
  fields >> id >> version >> subVersion;
  return RouteMapIdentity{numberOf(id), static_cast<std::uint16_t>(numberOf(version)),
                          static_cast<std::uint16_t>(numberOf(subVersion)), 0};
}

// Reads the text line by line, the first word choosing where the fields go. A file that cannot be
// opened only records a failure and gives empty answers, so a caller has to check them before it
// calls slotsOf().
GridAnswers readAnswers() {
  std::ifstream file(kwtest::testDataDir() / "route" / "grid_routes.txt");
  EXPECT_TRUE(file.good());
  GridAnswers answers;
  for (std::string line; std::getline(file, line);) {
    // Without a '#', find() gives npos and substr() keeps the whole line.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string kind;
    if (!(fields >> kind)) continue;
    std::vector<std::string> rest;
    if (kind == "identity") {
      answers.identity = identityFrom(fields);
      continue;
    }
    if (kind == "yidentity") {
      answers.yardIdentity = identityFrom(fields);
      continue;
    }
    for (std::string value; fields >> value;) rest.push_back(value);
    if (kind == "short") answers.shortEdge = numberOf(rest[0]);
    if (kind == "scale") answers.scale = std::stod(rest[0]);
    // A second line for the same edge overwrites the first, whereas turn lines for the same signed
    // edge add up in file order.
    if (kind == "edge") {
      EdgeAnswers& edge = answers.edges[numberOf(rest[0])];
      edge.length = numberOf(rest[1]);
      for (int k = 0; k < 3; ++k) edge.record[k] = static_cast<std::uint8_t>(numberOf(rest[2 + k]));
      edge.word = numberOf(rest[5]);
      edge.along = numberOf(rest[6]) != 0;
      edge.mask = static_cast<std::uint8_t>(numberOf(rest[7]));
      edge.closedForward = numberOf(rest[8]) != 0;
      edge.closedBackward = numberOf(rest[9]) != 0;
    }
    // The last two fields change places on their way into the item. Signed edges go through
    // stoi(), which reads decimal only, unlike numberOf().
    if (kind == "turn")
      answers.turns[std::stoi(rest[0])].push_back({std::stoi(rest[1]), static_cast<std::uint8_t>(numberOf(rest[3])),
                                                   static_cast<std::uint8_t>(numberOf(rest[2]))});
    if (kind == "yclasses")
      for (const std::string& value : rest) answers.yardClasses.push_back(static_cast<std::uint8_t>(numberOf(value)));
    if (kind == "yedge") answers.yardLengths[numberOf(rest[0])] = numberOf(rest[1]);
    if (kind == "yword") {
      YardWordAnswer& word = answers.yardWords[std::stoi(rest[0])];
      word.flags = numberOf(rest[1]);
      word.classIndex = numberOf(rest[2]);
      for (std::size_t k = 3; k < rest.size(); ++k) word.entries.push_back(numberOf(rest[k]));
    }
  }
  return answers;
}

// Edge numbers index the slots directly, so slot 0 counts too: a highest edge of 7 gives 8 slots.
// The map must not be empty.
std::uint32_t slotsOf(const std::map<std::uint32_t, EdgeAnswers>& edges) { return edges.rbegin()->first + 1; }

// Hands the builder the answers unchanged. Lookups use at(), so asking for an edge the text does
// not describe throws and fails the test instead of passing a zero into the file.
struct GridCacheMaker : jRgNdxCacheMakerBase {
  explicit GridCacheMaker(const GridAnswers& answers) : a(answers) {}
  const GridAnswers& a;
  std::uint32_t edgeCount() override { return slotsOf(a.edges); }
  std::uint32_t lengthThreshold() override { return a.shortEdge; }
  double unitScale() override { return a.scale; }
  void directionRecord(std::uint32_t edge, std::uint8_t* record) override {
    for (int k = 0; k < 3; ++k) record[k] = a.edges.at(edge).record[k];
  }
  std::uint32_t attributeWord(std::uint32_t edge) override { return a.edges.at(edge).word; }
  bool edgeTest(std::uint32_t edge) override { return a.edges.at(edge).along; }
  std::uint8_t accessByte(std::uint32_t edge) override { return a.edges.at(edge).mask; }
};

struct GridTurnMaker : jRgNdxDataXiMaker {
  explicit GridTurnMaker(const GridAnswers& answers) : a(answers) {}
  const GridAnswers& a;
  std::uint32_t edgeCount() override { return slotsOf(a.edges); }
  std::uint32_t edgeLength(std::uint32_t edge) override { return a.edges.at(edge).length; }
  // The vector is replaced, never appended to, so items left from an earlier edge cannot leak in.
  // An edge without turn lines gives an empty list and 0.
  std::uint32_t turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) override {
    const auto found = a.turns.find(signedEdge);
    *items = found == a.turns.end() ? std::vector<jRgNdxTurnItem>{} : found->second;
    return static_cast<std::uint32_t>(items->size());
  }
  // The sign picks the flag: -2 reads closedBackward of edge 2.
  bool closed(std::int32_t signedEdge) override {
    const EdgeAnswers& edge = a.edges.at(static_cast<std::uint32_t>(std::abs(signedEdge)));
    return signedEdge > 0 ? edge.closedForward : edge.closedBackward;
  }
  std::uint32_t uTurnFlag(std::int32_t) override { return 1; }
};

struct GridYardTraits : jRgYardGraphMakerTraits {
  explicit GridYardTraits(const GridAnswers& answers) : a(answers) {}
  const GridAnswers& a;
  std::uint32_t edgeCount() override { return a.yardLengths.rbegin()->first + 1; }
  std::uint32_t edgeLength(std::uint32_t edge) override { return a.yardLengths.at(edge); }
  // The entries go straight into the caller's array, which must have room for them, and the count
  // travels in bits 24-26, so at most 7 fit before it would run into the class index at bit 27.
  // Flags 1 with two entries and class 3 give 0xDAFFFFFD.
  std::uint32_t directionWord(std::int32_t signedEdge, std::uint32_t* entries) override {
    const auto found = a.yardWords.find(signedEdge);
    // A direction without a yword line has no flags, class or entries, and the caller's array is
    // left untouched.
    if (found == a.yardWords.end()) return 0;
    const YardWordAnswer& word = found->second;
    for (std::size_t k = 0; k < word.entries.size(); ++k) entries[k] = word.entries[k];
    // Bits the builder must drop ride along: 2-23 are its own, 30-31 unused.
    return word.flags | 0xC0FFFFFC | static_cast<std::uint32_t>(word.entries.size()) << 24 | word.classIndex << 27;
  }
  std::vector<std::uint8_t> classValues() override { return a.yardClasses; }
};

// Binary mode keeps line-end bytes as they are. A missing file reads as empty, which then shows up
// as a mismatch.
GoldenBytes goldenFile(const char* name) {
  std::ifstream file(kwtest::testDataDir() / "route" / name, std::ios::binary);
  return GoldenBytes(std::istreambuf_iterator<char>(file), {});
}

RouteMapIdentity withEdges(RouteMapIdentity identity, std::uint32_t edges) {
  identity.edgeCount = edges;
  return identity;
}

TEST(RouteIndexGolden, TheBuildersWriteTheLayoutsByteForByte) {
  const GridAnswers answers = readAnswers();
  // Must come before slotsOf(), which reads the last element of the map.
  ASSERT_EQ(answers.edges.size(), 7u);
  const std::uint32_t e = slotsOf(answers.edges);
  const RouteMapIdentity identity = withEdges(answers.identity, e);

  GridCacheMaker cacheMaker(answers);
  jRgNdxCacheExtraMakerNoExtra noExtra(e);
  const auto cache = jRgNdxCache::build(cacheMaker, noExtra);
  ASSERT_NE(cache, nullptr);
  KwIo::CBinStreamUCharVec nch;
  ASSERT_TRUE(jRgNdxCache::save(*cache, identity, &nch));
  EXPECT_EQ(nch.bytes(), goldenFile("grid.nch"));

  jRgNdxDataXi turnData(cache.get());
  GridTurnMaker turnMaker(answers);
  ASSERT_TRUE(turnData.Build(turnMaker, nullptr));
  KwIo::CBinStreamUCharVec nxi;
  ASSERT_TRUE(turnData.save(identity, &nxi));
  EXPECT_EQ(nxi.bytes(), goldenFile("grid.nxi"));
  // A fixed 28 bytes, 11 for each edge slot and 4 for each turn; 18 turns take 72 bytes.
  EXPECT_EQ(nxi.bytes().size(), 28u + 11 * e + 4 * turnData.turnCount());

  GridYardTraits yardTraits(answers);
  const std::uint32_t n = yardTraits.edgeCount();
  const auto yard = jRgYardGraph::Create(yardTraits, withEdges(answers.yardIdentity, n));
  ASSERT_NE(yard, nullptr);
  KwIo::CBinStreamUCharVec nxy;
  ASSERT_TRUE(yard->Write(&nxy));
  EXPECT_EQ(nxy.bytes(), goldenFile("sub.nxy"));
  const GoldenBytes& y = nxy.bytes();
  // Fatal on purpose: the checksum below reads 10 * n + 4 * entryCount() bytes from offset 27 and
  // would run past the end of a shorter buffer. The checksum leaves out the first 27 and the last
  // 14 bytes.
  ASSERT_EQ(y.size(), 27u + 10 * n + 4 * yard->entryCount() + 14);
  EXPECT_EQ(yard->dataCrc(), crc32(0, y.data() + 27, 10 * n + 4 * yard->entryCount()));
  EXPECT_EQ(yard->word(n), 0u);
  EXPECT_EQ(yard->divisor(), 2u);
}

// Starts from the golden files, not from the builders' output, so the readers are tested
// independently of the first test.
TEST(RouteIndexGolden, WhatTheBuildersWriteLoadsBackThroughTheReaders) {
  const GridAnswers answers = readAnswers();
  const std::uint32_t e = slotsOf(answers.edges);
  const RouteMapIdentity identity = withEdges(answers.identity, e);
  const GoldenBytes nch = goldenFile("grid.nch"), nxi = goldenFile("grid.nxi");

  KwIo::CBinStreamReadMemBuf cacheStream(nch.data(), static_cast<std::uint32_t>(nch.size()));
  const auto cache = jRgNdxCache::load(&cacheStream, identity);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->edgeCount, e);
  EXPECT_EQ(cache->lengthLimit, answers.shortEdge);
  EXPECT_EQ(cache->unitScale, answers.scale);
  EXPECT_EQ(cache->accessMask, 0x0Fu);
  // The matrix has one row for each bit set in the mask: 0x0F gives four.
  EXPECT_EQ(cache->accessMatrix.rows(), 4u);
  for (const auto& [edge, expected] : answers.edges) {
    SCOPED_TRACE(edge);
    EXPECT_EQ(cache->directionRecord(edge)[0], expected.record[0]);
    EXPECT_EQ(cache->directionRecord(edge)[2], expected.record[2]);
    EXPECT_EQ(cache->storedWord(edge), expected.word);
    // The stored bit is the opposite of the maker's edgeTest() answer.
    EXPECT_EQ(cache->restrictBits.test(edge), !expected.along);
    EXPECT_EQ(cache->accessByte(edge), expected.mask);
    // Speed() drops the low bit of the direction's own byte, byte 0 along and byte 1 against: a
    // byte of 5 gives 2.
    EXPECT_EQ(cache->Speed(std::int32_t(edge)), expected.record[0] >> 1u);
    EXPECT_EQ(cache->Speed(-std::int32_t(edge)), expected.record[1] >> 1u);
  }
  // Flags 1 to 5: a paid road (2), a bad road of type 15 (3), marker 2 (2),
  // no transit (6), road type 5 (4).
  EXPECT_EQ(std::vector<std::uint8_t>(cache->summaryFlags, cache->summaryFlags + 5),
            (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));

  KwIo::CBinStreamReadMemBuf turnStream(nxi.data(), static_cast<std::uint32_t>(nxi.size()));
  jRgNdxDataXi turnData(cache.get());
  ASSERT_TRUE(turnData.load(&turnStream, true, identity));
  EXPECT_EQ(turnData.edgeCount(), e);
  EXPECT_EQ(turnData.turnCount(), 18u);
  EXPECT_EQ(turnData.lengthScale(), 255u);
  // Directed words sit at e + signed edge. Index 0 would be edge -e and index e edge 0, and
  // neither exists, so both words are empty.
  EXPECT_EQ(turnData.dirWord(0), 0u);
  EXPECT_EQ(turnData.dirWord(e), 0u);
  for (const auto& [edge, expected] : answers.edges) EXPECT_EQ(turnData.length(edge), expected.length);
  // +1 leads to +2 and, forbidden, to +6, sorted by target.
  const std::uint32_t forward1 = turnData.dirWord(e + 1);
  // The low four bits count the turns, bit 5 marks a closed direction, and the bits from 10 up
  // give the index of the first turn; the others follow it directly.
  EXPECT_EQ(forward1 & 15, 2u);
  EXPECT_EQ(forward1 >> 5 & 1, 0u);
  const std::uint32_t first = turnData.turnWord(forward1 >> 10), second = turnData.turnWord((forward1 >> 10) + 1);
  // The low 21 bits hold the target plus e, which keeps targets against an edge non-negative: with
  // 8 slots, +2 is stored as 10 and -2 as 6.
  EXPECT_EQ(first & 0x1FFFFF, e + 2);
  EXPECT_EQ(second & 0x1FFFFF, e + 6);
  // Bit 23 is the forbidden flag, and the two bits below it hold the turn's type.
  EXPECT_EQ(second >> 23 & 1, 1u);
  EXPECT_EQ(second >> 21 & 3, 1u);
  EXPECT_EQ(turnData.dirWord(e - 2) >> 5 & 1, 1u) << "-2 travels against a one-way";
  EXPECT_EQ(turnData.dirWord(e + 4) >> 5 & 1, 1u) << "+4 runs against its one-way road";
}

}  // namespace
