// A street of too many objects split into streets of at most the limit:
// objects linked by shared ends stay together, groups are packed in the
// order of their first objects, and a group over the limit is cut along a
// walk through it, so that each chunk is connected.

#include "kwlib/search/street_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using Ends = std::vector<std::vector<StreetEnd>>;
using Streets = std::vector<std::vector<std::uint32_t>>;

std::vector<StreetEnd> segment(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  return {{x0, y0}, {x1, y1}};
}

TEST(StreetSplit, GroupsStayWholeAndLargeOnesAreCutAlongTheirWalk) {
  struct Case {
    const char* label;
    Ends ends;
    std::size_t limit;
    Streets streets;
  } cases[] = {
      {"two chains, their objects interleaved in the street's order",
       {segment(0, 0, 1, 0), segment(0, 9, 1, 9), segment(1, 0, 2, 0), segment(1, 9, 2, 9), segment(2, 0, 3, 0),
        segment(2, 9, 3, 9)},
       4,
       {{0, 2, 4}, {1, 3, 5}}},
      {"groups packed in order while they fit",
       {segment(0, 0, 1, 0), segment(1, 0, 2, 0), segment(0, 5, 1, 5), segment(1, 5, 2, 5), segment(0, 9, 1, 9),
        segment(1, 9, 2, 9)},
       4,
       {{0, 1, 2, 3}, {4, 5}}},
      // Along the chain the objects come 0, 3, 1, 4, 2.
      {"a chain over the limit cut into connected chunks",
       {segment(0, 0, 1, 0), segment(2, 0, 3, 0), segment(4, 0, 5, 0), segment(1, 0, 2, 0), segment(3, 0, 4, 0)},
       2,
       {{0, 3}, {1, 4}, {2}}},
      {"a chain ends where the next begins, reversed",
       {segment(0, 0, 1, 0), segment(2, 0, 1, 0), segment(2, 0, 3, 0)},
       2,
       {{0, 1}, {2}}},
      {"many objects at one junction",
       {segment(0, 0, 1, 0), segment(0, 0, 0, 1), segment(-1, 0, 0, 0), segment(0, -1, 0, 0), segment(0, 0, 1, 1)},
       3,
       {{0, 1, 2}, {3, 4}}},
      {"the last chunk of a cut group takes the next group",
       {segment(0, 0, 1, 0), segment(1, 0, 2, 0), segment(2, 0, 3, 0), segment(0, 9, 1, 9)},
       2,
       {{0, 1}, {2, 3}}},
      {"an object without ends stands alone", {{}, segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, 2, {{0}, {1, 2}}},
      {"a street within the limit stays one", {segment(0, 0, 1, 0), segment(5, 5, 6, 6)}, 2, {{0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLargeStreet(c.ends, c.limit), c.streets) << c.label;
}

// About a thousand clusters (stars of about seven objects around a point),
// their objects interleaved in the street's order: no cluster is cut, every
// object is in one street, none over the limit.
TEST(StreetSplit, ManySmallClustersPackedWithoutCuttingOne) {
  constexpr std::size_t kLimit = 2560, kClusters = 1000, kPerCluster = 7;
  Ends ends;
  std::vector<std::size_t> clusterOf;
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (std::size_t c = 0; c < kClusters * kPerCluster; ++c) {
    const std::size_t cluster = next() % kClusters;  // clusters interleave in the street's order
    const auto x = static_cast<std::int32_t>(cluster * 100), y = static_cast<std::int32_t>(cluster % 37);
    ends.push_back(segment(x, y, x + static_cast<std::int32_t>(next() % 50) + 1, y + 1));
    clusterOf.push_back(cluster);
  }
  const Streets streets = SplitLargeStreet(ends, kLimit);
  std::vector<int> seen(ends.size(), 0);
  std::map<std::size_t, std::set<std::size_t>> streetsOfCluster;
  for (std::size_t s = 0; s < streets.size(); ++s) {
    EXPECT_LE(streets[s].size(), kLimit);
    EXPECT_TRUE(std::is_sorted(streets[s].begin(), streets[s].end()));
    for (const std::uint32_t k : streets[s]) {
      ++seen[k];
      streetsOfCluster[clusterOf[k]].insert(s);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(ends.size()));
  for (const auto& [cluster, inStreets] : streetsOfCluster) EXPECT_EQ(inStreets.size(), 1u) << "cluster " << cluster;
  EXPECT_EQ(streets.size(), 3u) << "7000 objects, whole clusters in streets of 2560 at most";
}

}  // namespace
