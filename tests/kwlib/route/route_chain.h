// The conversion's chain of the route index over a stored cache and route
// graph (routefixture::StoredCache and chainGraph): the cache renumbered
// (objects reversed), the graph loaded over the new cache, the turn data made,
// saved with the map's identity and loaded back; every word checked against a
// computation of its own. Shared by the tests over memory and over a map.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "kwlib/route/ndx_turn_data.h"
#include "tests/kwlib/route/route_fixture.h"

namespace routefixture {

// Six edge slots; from edge 1 along: own entry, then turns to 2 (code 1),
// -3 (code 6, flagged) and -1 (code 255, the U-turn, flag clear).
inline StoredGraph chainGraph() {
  StoredGraph stored;
  stored.edges = 6;
  stored.turns = 4;
  stored.aux.assign(6, 0);
  stored.classes.assign(12, 0);
  stored.lengths = {0, 400 << 8, 600 << 8, 300 << 8, 900 << 8, 50 << 8};
  stored.ranges.assign(12, 0);
  stored.ranges[1] = 5 << 8 | 4;
  stored.turnWords = {0, 0, 0, 0, 0, 1u << 8 | 1, 2u << 8 | 1, 0x80000000u | 9u << 8 | 6, 7u << 8 | 255};
  return stored;
}

// The turn data made from the stored cache and the chain graph and saved
// with the identity (empty when a step fails): a map's loadable router.
inline std::string chainTurnData(const RouteMapIdentity& identity) {
  const Bytes cacheBytes = StoredCache().write(), graphBytes = chainGraph().write();
  KwIo::CBinStreamReadMemBuf cacheStream(cacheBytes.data(), static_cast<std::uint32_t>(cacheBytes.size()));
  const auto cache = jRgNdxCache::load(&cacheStream, identity);
  if (!cache) return "";
  jRgNdxDralt graph(cache.get());
  KwIo::CBinStreamReadMemBuf graphStream(graphBytes.data(), static_cast<std::uint32_t>(graphBytes.size()));
  jRgNdxDataXiMakerCommon maker(graph, *cache);
  jRgNdxDataXi turns(cache.get());
  KwIo::CBinStreamUCharVec out;
  if (!graph.load(&graphStream, true, identity) || !turns.make(maker, nullptr) || !turns.save(identity, &out))
    return "";
  return std::string(out.bytes().begin(), out.bytes().end());
}

inline void checkConversionChain(KwIo::CBinStream* cacheStream, KwIo::CBinStream* graphStream,
                                 const RouteMapIdentity& map) {
  const auto source = jRgNdxCache::load(cacheStream, map);
  ASSERT_NE(source, nullptr);
  jRgNdxObjectTable table({5, 4, 3, 2, 1, 0});
  jRgNdxCacheMakerFeConv cacheMaker(*source, table);
  jRgNdxCacheExtraMakerNoExtra noExtra;
  const auto cache = jRgNdxCache::build(cacheMaker, noExtra);
  ASSERT_NE(cache, nullptr);

  jRgNdxDralt graph(cache.get());
  ASSERT_TRUE(graph.load(graphStream, true, map));
  jRgNdxDataXiMakerCommon maker(graph, *cache);
  jRgNdxDataXi data(cache.get());
  ASSERT_TRUE(data.make(maker, nullptr));
  const RouteMapIdentity identity{0x1234, 3, 1, 6};
  KwIo::CBinStreamUCharVec out;
  ASSERT_TRUE(data.save(identity, &out));
  jRgNdxDataXi loaded(cache.get());
  KwIo::CBinStreamReadMemBuf in(out.bytes().data(), static_cast<std::uint32_t>(out.bytes().size()));
  ASSERT_TRUE(loaded.load(&in, true, identity));

  // Independently: grades of the cache fixture (direct/reversed) per edge.
  const std::uint32_t grades[6][2] = {{0, 0}, {1, 2}, {3, 0}, {0, 4}, {5, 6}, {1, 1}};
  const std::uint32_t limit = 500, own = grades[1][0];
  // Targets (sorted by E + target): -3 -> 3, -1 -> 5, 2 -> 8.
  struct Turn {
    std::int32_t target;
    std::uint32_t type, flag;
  } turns[] = {{-3, 2, 1}, {-1, 3, 0}, {2, 0, 0}};
  std::uint32_t low = own, high = own;
  for (const Turn& t : turns) {
    const std::uint32_t grade = grades[std::abs(t.target)][t.target > 0 ? 0 : 1];
    low = std::min(low, grade);
    high = std::max(high, grade);
  }
  std::uint32_t base = 64;
  if (own > low) base = low * 64 / own;
  if (400 < limit) base = 400 * base / limit;
  EXPECT_EQ(loaded.turnCount(), 3u);
  EXPECT_EQ(loaded.length(1), 400u);
  EXPECT_EQ(loaded.length(5), 50u);
  const std::uint32_t word = loaded.dirWord(6 + 1);
  // Three turns, the U-turn entry's flag (clear), not closed.
  EXPECT_EQ(word, 0u << 10 | 3 | 0u << 4 | 0u << 5);
  for (std::uint32_t k = 0; k < 3; ++k) {
    std::uint32_t weight = turns[k].type != 0 ? 64 : base;
    if (own != 0 && own < high) weight = std::min<std::uint32_t>(255, weight * high / own);
    const std::uint32_t expected = static_cast<std::uint32_t>(6 + turns[k].target) | turns[k].type << 21 |
                                   turns[k].flag << 23 | weight << 24;
    EXPECT_EQ(loaded.turnWord(k), expected) << k;
  }
  // Every other directed word: no turns (starting where the turns stand so
  // far), U-turn flag 1 (no entry), closed from the cache.
  for (std::uint32_t x = 1; x < 12; ++x) {
    if (x == 6 || x == 7) continue;
    const std::int32_t e = static_cast<std::int32_t>(x) - 6;
    const std::uint32_t closed = (cache->directionRecord(std::abs(e))[e > 0 ? 0 : 1] & 1) == 0 ? 1 : 0;
    const std::uint32_t first = x < 7 ? 0 : 3;
    EXPECT_EQ(loaded.dirWord(x), first << 10 | 1u << 4 | closed << 5) << x;
  }
}

}  // namespace routefixture
