/*
 * Tests how a jRgNdxCache is loaded from bytes, built from a maker, saved and queried, and then
 * the bit sets and the tagged record writer on their own. Byte images come from StoredCache, whose
 * fields a test alters before write(); loadBytes feeds them to load with the identity the caller
 * expects, and saved turns a cache back into bytes. Built caches take their edges from one maker
 * and their extra records from a second. A refused load or build is a null pointer, so tests check
 * the pointer before reading fields.
 */
#include "chart/model/detail/feature_rows.h"
#include "kwlib/route/ndx_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kwlib/memory/jmem.h"
#include "kwlib/route/route_bits.h"
#include "kwlib/route/tagged_record.h"
#include "tests/kwlib/route/route_fixture.h"

namespace {

using RouteBytes = routefixture::Bytes;
using routefixture::StoredCache;

// The default count of 0 goes with the StoredCache images. A cache that a test builds, saves and
// loads again passes its real edge count to both calls.
RouteMapIdentity mapIdentity(std::uint32_t edges = 0) { return RouteMapIdentity{0x1234, 3, 1, edges}; }

// The stream ends with this call and the bytes are often a temporary, yet the tests go on reading
// the cache afterwards, so load has to leave it owning its data.
std::unique_ptr<jRgNdxCache> loadBytes(const RouteBytes& bytes, const RouteMapIdentity& expected = mapIdentity()) {
  KwIo::CBinStreamReadMemBuf stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return jRgNdxCache::load(&stream, expected);
}

// A failed save is recorded but does not stop the helper; the caller then compares whatever was
// written up to that point.
RouteBytes saved(const jRgNdxCache& cache, const RouteMapIdentity& identity) {
  KwIo::CBinStreamUCharVec stream;
  EXPECT_TRUE(jRgNdxCache::save(cache, identity, &stream));
  return stream.bytes();
}

TEST(NdxCache, AStoredCacheLoadsWithItsArraysResolvedWordsAndAccess) {
  const auto cache = loadBytes(StoredCache().write());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->edgeCount, 6u);
  EXPECT_EQ(cache->lengthLimit, 500u);
  EXPECT_EQ(cache->formatVersion, 8u);
  EXPECT_EQ(cache->extraCount, 2u);
  EXPECT_EQ(cache->extraSize, 3u);
  EXPECT_EQ(cache->unitScale, 2.5);
  EXPECT_EQ(cache->selectedKind, kNdxCacheNoKind);
  // Edge 4 keeps its word in an extra record, which resolvedWord follows. In 0x05100004 the low 19
  // bits are object number 4, 0x00100000 is marker 2 and the top byte is road type 5.
  std::uint32_t word = 0;
  ASSERT_TRUE(cache->resolvedWord(4, &word));
  EXPECT_EQ(word, 0x05100004u);
  ASSERT_TRUE(cache->resolvedWord(2, &word));
  EXPECT_EQ(word, 0x0C080002u);
  // The six edges are numbered 0 to 5, so 6 is the first one outside and the call reports false.
  EXPECT_FALSE(cache->resolvedWord(6, &word));
  const std::uint8_t access[6] = {0, 0x02, 0x02, 0x08, 0, 0x08};
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(cache->accessByte(i), access[i]) << i;
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(cache->restrictBits.test(i), i == 2 || i == 5) << i;
  // Stored flags are taken as stored.
  EXPECT_EQ(std::vector<int>(cache->summaryFlags, cache->summaryFlags + 5), (std::vector<int>{0, 1, 0, 1, 1}));
}

TEST(NdxCache, ARenumberedCacheKeepsEverythingButTheObjectNumbers) {
  const auto source = loadBytes(StoredCache().write());
  ASSERT_NE(source, nullptr);
  // Old object numbers 0 .. 4 map to 100 + n; 5 lies beyond the table.
  jRgNdxObjectTable table({100, 101, 102, 103, 104});
  jRgNdxCacheMakerFeConv maker(*source, table);
  // No extra records are supplied, so the source's 2 extras of size 3 come out as 0 and 0, and
  // each rebuilt word must be complete without one.
  jRgNdxCacheExtraMakerNoExtra noExtra;
  const auto rebuilt = jRgNdxCache::build(maker, noExtra);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->formatVersion, 8u);
  EXPECT_EQ(rebuilt->edgeCount, 6u);
  EXPECT_EQ(rebuilt->lengthLimit, 500u);
  EXPECT_EQ(rebuilt->unitScale, 2.5);
  EXPECT_EQ(rebuilt->extraCount, 0u);
  EXPECT_EQ(rebuilt->extraSize, 0u);
  // Edge 1 goes from number 1 to 101, which is 0x65. Edge 4 had its word in an extra record, so
  // the rebuilt word now carries type 5 and marker 2 itself, with number 104 = 0x68. Edge 5 has no
  // table entry and gets 0x7FFFF, the 19 number bits all set, while its type 9 stays. Slot 0
  // remains 0 and is not mapped to 100.
  const std::uint32_t words[6] = {0, 0x05000065, 0x0C080066, 0x00100067, 0x05100068, 0x0907FFFF};
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rebuilt->storedWord(i), words[i]) << i;
    for (int b = 0; b < 3; ++b) EXPECT_EQ(rebuilt->directionRecord(i)[b], source->directionRecord(i)[b]) << i;
    EXPECT_EQ(rebuilt->restrictBits.test(i), source->restrictBits.test(i)) << i;
    EXPECT_EQ(rebuilt->accessByte(i), source->accessByte(i)) << i;
  }
  // Computed flags: paid road (edge 1), road type 12 (edge 2), marker 2
  // (edges 3, 4), no transit (edge 3), road type 5 (edges 1, 4).
  EXPECT_EQ(std::vector<int>(rebuilt->summaryFlags, rebuilt->summaryFlags + 5), (std::vector<int>{1, 1, 1, 1, 1}));

  // Five one-byte flags take an opening 0, five groups of tag, size 1 and value, and a closing
  // 0xFF: 1 + 5 * 3 + 1 = 17 bytes at the end of the file.
  const RouteBytes bytes = saved(*rebuilt, mapIdentity(6));
  const RouteBytes tail(bytes.end() - 17, bytes.end());
  EXPECT_EQ(tail, (RouteBytes{0, 1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1, 5, 1, 1, 0xFF}));
  const auto again = loadBytes(bytes, mapIdentity(6));
  ASSERT_NE(again, nullptr);
  // Saving the reloaded cache must give identical bytes, which catches a field that save writes
  // but load drops or changes.
  EXPECT_EQ(saved(*again, mapIdentity(6)), bytes);
}

// The table shows where each field enters the format: access bytes with version 5, the scale with
// version 6 (0.1 stands in before that), and stored summary flags with version 8. Versions 4 to 7
// derive the flags from the edges, which gives five ones where the version 8 image stores 0, 1, 0,
// 1, 1.
TEST(NdxCache, OlderFormatsFillTheFieldsTheyLack) {
  struct Case {
    std::uint32_t version;
    double scale;
    std::vector<int> flags;
  } cases[] = {{4, 0.1, {1, 1, 1, 1, 1}}, {5, 0.1, {1, 1, 1, 1, 1}}, {6, 2.5, {1, 1, 1, 1, 1}}, {7, 2.5, {1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    StoredCache stored;
    stored.formatVersion = c.version;
    const auto cache = loadBytes(stored.write());
    ASSERT_NE(cache, nullptr) << c.version;
    EXPECT_EQ(cache->unitScale, c.scale) << c.version;
    EXPECT_EQ(std::vector<int>(cache->summaryFlags, cache->summaryFlags + 5), c.flags) << c.version;
    EXPECT_EQ(cache->accessByte(1), c.version < 5 ? 0 : 2) << c.version;
  }
  // Version 6 computes its flags from the edges: without paid roads flag 1 is 0.
  StoredCache plain;
  plain.formatVersion = 7;
  // The direction data take three bytes per edge, so index 5 is the third byte of edge 1 (1 * 3 +
  // 2). Clearing it removes the paid road behind the first flag.
  plain.dir[5] = 0;
  const auto cache = loadBytes(plain.write());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->summaryFlags[0], 0);
}

TEST(NdxCache, SummaryFlagBlocksReadTheKnownTags) {
  struct Case {
    const char* name;
    RouteBytes block;
    // The opening 0, rising tags and the closing 0xFF are each required; a block that breaks one
    // of these fails the whole load, not just the summary.
    bool loads;
    // A flag is 1 until its tag replaces it, so tags 1 and 2 alone give 0, 0, 1, 1, 1. Size 0
    // leaves the 1 in place, and tag 6 is stepped over by its size of 2. The bytes 2, 0xFF, 3, 0,
    // 1, 2, 3 use the longer size form: 0xFF, then the size 3 in two bytes, low byte first, then
    // three value bytes; the second flag ends as 1.
    std::vector<int> flags;
  } cases[] = {
      {"all five", {0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 1, 0, 5, 1, 0, 0xFF}, true, {0, 0, 0, 0, 0}},
      {"tags 1 and 2 only", {0, 1, 1, 0, 2, 1, 0, 0xFF}, true, {0, 0, 1, 1, 1}},
      {"tag 6 skipped", {0, 1, 1, 0, 5, 1, 0, 6, 2, 7, 7, 0xFF}, true, {0, 1, 1, 1, 0}},
      {"an unknown tag between", {0, 1, 1, 0, 2, 0xFF, 3, 0, 1, 2, 3, 0xFF}, true, {0, 1, 1, 1, 1}},
      {"size 0 keeps the default", {0, 1, 0, 2, 1, 0, 0xFF}, true, {1, 0, 1, 1, 1}},
      {"tags not increasing", {0, 2, 1, 0, 1, 1, 0, 0xFF}, false, {}},
      {"no opening byte", {1, 1, 1, 0, 0xFF}, false, {}},
      {"no closing byte", {0, 1, 1, 0}, false, {}},
  };
  for (const Case& c : cases) {
    StoredCache stored;
    stored.summary = c.block;
    const auto cache = loadBytes(stored.write());
    ASSERT_EQ(cache != nullptr, c.loads) << c.name;
    if (cache) {
      EXPECT_EQ(std::vector<int>(cache->summaryFlags, cache->summaryFlags + 5), c.flags) << c.name;
    }
  }
}

TEST(NdxCache, DamagedOrForeignCachesFail) {
  auto with = [](auto change) {
    StoredCache stored;
    change(stored);
    return stored.write();
  };
  struct Case {
    const char* name;
    RouteBytes bytes;
    // The map and version cases leave the image intact and vary the identity given to load; the
    // others alter the image itself. An edge count of 0xFFFFFF, at three direction bytes and a
    // four-byte word per edge, would need over 100 million bytes that the image does not hold.
    RouteMapIdentity expected;
  } cases[] = {
      {"another magic", with([](StoredCache& s) { s.magic = 0x4141434F; }), mapIdentity()},
      {"another outer format", with([](StoredCache& s) { s.outerFormat = 5; }), mapIdentity()},
      {"another map", StoredCache().write(), RouteMapIdentity{0x1235, 3, 1, 0}},
      {"another version", StoredCache().write(), RouteMapIdentity{0x1234, 4, 1, 0}},
      {"another edge count", with([](StoredCache& s) { s.identity.edgeCount = 6; }), mapIdentity(7)},
      {"no edges", with([](StoredCache& s) { s.edges = 0; }), mapIdentity()},
      {"too many edges", with([](StoredCache& s) { s.edges = 0x1000000; }), mapIdentity()},
      {"no length limit", with([](StoredCache& s) { s.lengthLimit = 0; }), mapIdentity()},
      {"length limit too large", with([](StoredCache& s) { s.lengthLimit = 0x10000000; }), mapIdentity()},
      {"scale too small", with([](StoredCache& s) { s.scale = 0.00009; }), mapIdentity()},
      {"scale too large", with([](StoredCache& s) { s.scale = 10001; }), mapIdentity()},
      {"edge count beyond the member", with([](StoredCache& s) { s.edges = 0xFFFFFF; }), mapIdentity()},
  };
  for (const Case& c : cases) EXPECT_EQ(loadBytes(c.bytes, c.expected), nullptr) << c.name;
  // The sub-version is never compared; a stored edge count of 0 accepts any.
  EXPECT_NE(loadBytes(StoredCache().write(), RouteMapIdentity{0x1234, 3, 9, 6}), nullptr);
  EXPECT_NE(loadBytes(StoredCache().write(), RouteMapIdentity{0x1234, 3, 1, 77}), nullptr);
  // Each proper prefix must fail, from no bytes up to one short of the end. Whichever field the
  // data stops in, load has to notice instead of returning a half-filled cache.
  const RouteBytes good = StoredCache().write();
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_EQ(loadBytes(RouteBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))), nullptr) << size;
}

TEST(NdxCache, StoredSetsOfAnotherSizeAreSkipped) {
  StoredCache stored;
  // This many bits occupy (0xFFFFFF + 7) / 8 = 0x200000 bytes, the amount assigned to bits, so the
  // image stays consistent although the set itself is refused.
  stored.bitCount = 0xFFFFFF;  // a set the resize refuses
  stored.bits.assign(0x200000, 0xFF);
  stored.rows = 255;  // a matrix the resize refuses: the bytes are skipped
  stored.matrix.assign(255, 0xFF);
  // Eight columns fit in one byte per row, so 255 rows take the 255 bytes assigned to the matrix.
  stored.columns = 8;
  const auto cache = loadBytes(stored.write());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->restrictBits.bitCount(), 0u);
  EXPECT_FALSE(cache->restrictBits.test(2));
  EXPECT_EQ(cache->accessByte(1), 0);
  // The image stores 0 here, while a default or a flag computed from these edges would be 1.
  // Reading 0 shows that load stood at the right position after stepping over both sets.
  EXPECT_EQ(cache->summaryFlags[2], 0);
}

TEST(NdxCache, WithoutAccessMaskNoMatrixIsStored) {
  StoredCache stored;
  stored.accessMask = 0;
  const auto cache = loadBytes(stored.write());
  ASSERT_NE(cache, nullptr);
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(cache->accessByte(i), 0);
  // Each edge takes 7 bytes, three for direction and four for its word. The 14 + 3 belong to the
  // extras: the sum for the cache built without extras further down lacks them.
  const RouteBytes bytes = saved(*cache, mapIdentity());
  // scale, mask 0, bit count 6, one byte of bits, then directly the flags.
  EXPECT_EQ(bytes.size(), 38u + 6 * 7 + 14 + 3 + 8 + 4 + 4 + 1 + 17);
}

TEST(NdxCache, PassabilityFollowsOverridesClosedEdgesAndDirectionBytes) {
  auto cache = loadBytes(StoredCache().write());
  ASSERT_NE(cache, nullptr);
  struct Case {
    // The sign is the direction of travel: edge 2 is open along and closed against, edge 3 the
    // reverse. 0 names no edge, and 6 lies just past the six slots.
    std::int32_t edge;
    bool passable;
  } plain[] = {{1, true}, {-1, true}, {2, true}, {-2, false}, {3, false}, {-3, true}, {0, false}, {6, false}, {-6, false}};
  for (const Case& c : plain) EXPECT_EQ(cache->isPassable(c.edge), c.passable) << c.edge;
  // Bit 1 closes edge 1 both ways, although its direction bytes alone let both through.
  cache->closedEdges.resize(6);
  cache->closedEdges.set(1);
  EXPECT_FALSE(cache->isPassable(1));
  EXPECT_FALSE(cache->isPassable(-1));
  // An override decides instead of the closed set: barred only for the selected kind.
  cache->overrideEdges.resize(6);
  cache->overrideEdges.set(1);
  // The set bit marks edge 1 as overridden and this word supplies its mask, so the two are filled
  // together. The top byte 0x04 replaces the stored access byte 0x02. Kind 2 tests 1 << 2 = 4 and
  // is barred; kind 0 tests 1 and passes, even with the closed bit still set.
  cache->overrides = {0x04000001};  // edge 1, trucks barred
  EXPECT_TRUE(cache->isPassable(1)) << "no kind selected";
  EXPECT_EQ(cache->accessByte(1), 0x04);
  cache->selectedKind = 2;
  EXPECT_FALSE(cache->isPassable(1));
  cache->selectedKind = 0;
  EXPECT_TRUE(cache->isPassable(-1));
}

TEST(NdxCache, BuildRefusesScalesOutOfRangeAndNumbersTheAccessRows) {
  struct Maker : jRgNdxCacheMakerBase {
    double scale = 1;
    std::uint32_t edgeCount() override { return 4; }
    std::uint32_t lengthThreshold() override { return 10; }
    double unitScale() override { return scale; }
    void directionRecord(std::uint32_t edge, std::uint8_t* record) override {
      record[0] = static_cast<std::uint8_t>(edge * 2 + 1);
      record[1] = 0;
      record[2] = 0;
    }
    std::uint32_t attributeWord(std::uint32_t edge) override { return 0x80000000u | edge; }
    // The build stores the opposite of this answer: false for edge 3 sets bit 3 in restrictBits.
    bool edgeTest(std::uint32_t edge) override { return edge != 3; }
    // The masks 0x10 and 0x11 combine to an access mask of 0x11, so two kinds occur, 0 and 4, and
    // the matrix gets two rows. Rows are packed without gaps, which puts kind 4 in row 1. Reading
    // edge 3 gathers its bits from both rows back into 0x11.
    std::uint8_t accessByte(std::uint32_t edge) override { return edge == 1 ? 0x10 : edge == 3 ? 0x11 : 0; }
  };
  Maker maker;
  jRgNdxCacheExtraMakerNoExtra noExtra;
  // NaN compares false with both bounds, so it gets past a check that merely rejects values below
  // or above them and needs its own case.
  for (double scale : {0.00009, 10000.5, std::nan("")}) {
    maker.scale = scale;
    EXPECT_EQ(jRgNdxCache::build(maker, noExtra), nullptr) << scale;
  }
  maker.scale = 1;
  // An extra maker with nothing overridden makes the build fail; a maker that wants no extras has
  // to say so, as NoExtra does.
  jRgNdxCacheExtraMakerBase failing;
  EXPECT_EQ(jRgNdxCache::build(maker, failing), nullptr);
  const auto cache = jRgNdxCache::build(maker, noExtra);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->storedWord(2), 2u) << "bit 31 is cleared";
  EXPECT_TRUE(cache->restrictBits.test(3));
  EXPECT_EQ(cache->accessMask, 0x11u);
  EXPECT_EQ(cache->accessMatrix.rows(), 2u);
  EXPECT_TRUE(cache->accessMatrix.test(1, 1)) << "kind 4 has row 1";
  EXPECT_EQ(cache->accessByte(3), 0x11);
  EXPECT_EQ(cache->accessByte(2), 0);
}

// A maker whose edges carry nothing that sets a summary flag.
struct PlainEdgesMaker : jRgNdxCacheMakerBase {
  std::uint32_t edgeCount() override { return 3; }
  std::uint32_t lengthThreshold() override { return 10; }
  double unitScale() override { return 0.5; }
  void directionRecord(std::uint32_t, std::uint8_t* record) override {
    record[0] = record[1] = 3;
    record[2] = 0x40;  // a bad road of type 9 sets nothing
  }
  // Type 9 and marker 1 keep clear of the types 5 and 12 and the marker 2 that would each set a
  // flag.
  std::uint32_t attributeWord(std::uint32_t edge) override { return 9u << 24 | 1u << 19 | edge; }
  bool edgeTest(std::uint32_t) override { return true; }
  std::uint8_t accessByte(std::uint32_t) override { return 0; }
};

TEST(NdxCache, ACacheWithoutFlaggedEdgesEndsInTheSeventeenByteSummary) {
  PlainEdgesMaker maker;
  jRgNdxCacheExtraMakerNoExtra noExtra(3);
  const auto cache = jRgNdxCache::build(maker, noExtra);
  ASSERT_NE(cache, nullptr);
  const RouteBytes bytes = saved(*cache, mapIdentity(3));
  // Checked with ASSERT because end() - 17 on a shorter vector would be undefined.
  ASSERT_GE(bytes.size(), 17u);
  EXPECT_EQ(RouteBytes(bytes.end() - 17, bytes.end()),
            (RouteBytes{0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 1, 0, 5, 1, 0, 0xFF}));
  // No class mask: the bit array of 3 bits closes the file before the summary.
  EXPECT_EQ(bytes.size(), 38u + 7 * 3 + 8 + 4 + 4 + 1 + 17);
}

TEST(NdxCache, TheNoExtraMakerFailsTheBuildWhenItsItemRoomCannotBeHad) {
  PlainEdgesMaker maker;
  jRgNdxCacheExtraMakerNoExtra noExtra(3);
  // The records and the words are served, the item room is not.
  jMem_FailRequests(2, 1);
  EXPECT_EQ(jRgNdxCache::build(maker, noExtra), nullptr);
  // Ends the forced failures. The second build uses the same two makers, so it also shows that the
  // failed one left them usable.
  jMem_FailRequests(0, 0);
  EXPECT_NE(jRgNdxCache::build(maker, noExtra), nullptr);
}

TEST(RouteBits, ResizingClearsAndRespectsTheLimits) {
  RouteBitSet set;
  ASSERT_TRUE(set.resize(20));
  set.set(19);
  EXPECT_TRUE(set.test(19));
  const std::uint8_t* block = set.bytes();
  // 20 bits need three bytes and 9 need two, so the existing block is large enough to stay.
  ASSERT_TRUE(set.resize(9));
  EXPECT_EQ(set.bytes(), block) << "a block large enough is kept";
  EXPECT_FALSE(set.test(8));
  EXPECT_FALSE(set.resize(kRouteBitLimit));
  EXPECT_EQ(set.bitCount(), 9u) << "a request at the limit is ignored";
  // Size 0 is a valid request, unlike one at the limit: it succeeds and leaves no block.
  EXPECT_TRUE(set.resize(0));
  EXPECT_EQ(set.bytes(), nullptr);
  RouteBitMatrix matrix;
  ASSERT_TRUE(matrix.resize(3, 10));
  matrix.set(2, 9);
  EXPECT_TRUE(matrix.test(2, 9));
  EXPECT_FALSE(matrix.resize(255, 10));
  EXPECT_TRUE(matrix.test(2, 9)) << "an ignored request keeps the matrix";
  // Asking for the size the matrix already has still clears it.
  ASSERT_TRUE(matrix.resize(3, 10));
  EXPECT_FALSE(matrix.test(2, 9));
  EXPECT_TRUE(matrix.resize(0, 0));
  EXPECT_TRUE(matrix.empty());
}

TEST(TaggedRecord, TheWriterMeasuresSizesAndRefusesTagsOutOfOrder) {
  KwIo::CBinStreamUCharVec stream;
  TaggedRecordWriter writer(&stream);
  const std::uint8_t one = 1;
  const std::vector<std::uint8_t> large(300, 7);
  writer.field(1, &one, 1);
  writer.field(4, large.data(), 300);
  writer.close();
  EXPECT_TRUE(writer.ok());
  const RouteBytes& bytes = stream.bytes();
  // 300 is 0x012C, too large for one size byte, so it is written as 0xFF, 0x2C, 0x01. Tags may
  // leave gaps, as from 1 to 4, as long as they rise.
  EXPECT_EQ(RouteBytes(bytes.begin(), bytes.begin() + 8), (RouteBytes{0, 1, 1, 1, 4, 0xFF, 0x2C, 0x01}));
  EXPECT_EQ(bytes.size(), 8u + 300 + 1);
  // A new writer starts its own record and its own tag order, so tag 2 is fine after the earlier
  // 4. The repeat is refused because an equal tag does not rise.
  TaggedRecordWriter late(&stream);
  late.field(2, &one, 1);
  late.field(2, &one, 1);
  EXPECT_FALSE(late.ok());
}

TEST(TaggedRecord, SizeFormsAndAnOutOfOrderTagFailTheStream) {
  struct Case {
    std::uint32_t size;
    // 254 is the last size in one byte because 0xFF announces a two-byte size, and 0xFFFE the last
    // in two because 0xFFFF announces a four-byte one. 255 and 0xFFFF therefore move up to the
    // next form.
    RouteBytes head;  // tag and size bytes
  } cases[] = {
      {0, {3, 0}},
      {254, {3, 254}},
      {255, {3, 0xFF, 0xFF, 0x00}},
      {0xFFFE, {3, 0xFF, 0xFE, 0xFF}},
      {0xFFFF, {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x10000, {3, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    KwIo::CBinStreamUCharVec stream;
    TaggedRecordWriter writer(&stream);
    const std::vector<std::uint8_t> value(c.size, 0x5A);
    writer.field(3, value.data(), c.size);
    writer.close();
    EXPECT_TRUE(writer.ok() && KwIo::IsGood(&stream)) << c.size;
    const RouteBytes& bytes = stream.bytes();
    // The two single bytes are the opening 0 and the closing 0xFF.
    ASSERT_EQ(bytes.size(), 1 + c.head.size() + c.size + 1) << c.size;
    EXPECT_EQ(RouteBytes(bytes.begin() + 1, bytes.begin() + 1 + static_cast<std::ptrdiff_t>(c.head.size())), c.head)
        << c.size;
  }
  const std::uint8_t one = 1;
  // 0xFF is greater than 2 but is the closing byte of a record, so it cannot serve as a tag.
  for (std::uint8_t second : {std::uint8_t(2), std::uint8_t(1), std::uint8_t(0xFF)}) {
    KwIo::CBinStreamUCharVec stream;
    TaggedRecordWriter writer(&stream);
    writer.field(2, &one, 1);
    writer.field(second, &one, 1);
    EXPECT_FALSE(writer.ok()) << int(second);
    EXPECT_FALSE(KwIo::IsGood(&stream)) << "the stream fails with the record, tag " << int(second);
  }
}

}  // namespace
