#include "chart/geometry/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "chart/geometry/ring_view.h"

namespace {

using chart::geometry::BoxGrid;
using chart::geometry::detail::extentsOverlap;

// Boxes of three kinds: small ones scattered, long thin ones across the
// extent, and ones that touch a neighbour only at an edge or a corner.
std::vector<BoxGrid::Entry> mixedBoxes(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> place(-5000, 5000), size(0, 120);
  std::vector<BoxGrid::Entry> boxes;
  for (std::int32_t k = 0; k < 400; ++k) {
    const std::int32_t x = place(random), y = place(random);
    boxes.push_back({k, {x, y, x + size(random), y + size(random)}});
  }
  boxes.push_back({400, {-5000, 10, 5000, 12}});
  boxes.push_back({401, {7, -5000, 7, 5000}});
  boxes.push_back({402, {100, 100, 200, 200}});
  boxes.push_back({403, {200, 200, 300, 300}});  // touches 402 at a corner
  boxes.push_back({404, {200, 150, 250, 160}});  // touches 402 along its side
  boxes.push_back({405, {100, 100, 100, 100}});  // a point on 402's corner
  return boxes;
}

// Checks nearness and point candidates of a grid against every box.
void nearBoxesAndCandidates(const BoxGrid& grid, const std::vector<BoxGrid::Entry>& boxes) {
  for (const BoxGrid::Entry& probe : boxes) {
    std::set<std::int32_t> near;
    grid.forEachNear(probe.box, [&](std::int32_t position) { near.insert(position); });
    for (const BoxGrid::Entry& other : boxes) {
      if (extentsOverlap(probe.box, other.box)) {
        EXPECT_TRUE(near.count(other.position)) << probe.position << " " << other.position;
      }
    }
    const _xy_ corner{probe.box.xmax, probe.box.ymin};
    const std::span<const std::int32_t> candidates = grid.candidates(corner);
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
    for (const BoxGrid::Entry& other : boxes) {
      if (chart::geometry::detail::pointInExtent(other.box, corner)) {
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), other.position)) << other.position;
      }
    }
  }
  EXPECT_TRUE(grid.candidates({9000, 9000}).empty());
  std::size_t outside = 0;
  grid.forEachNear({9000, 9000, 9100, 9100}, [&](std::int32_t) { ++outside; });
  EXPECT_EQ(outside, 0u);
}

// The segments' boxes of a closed walk over a narrow band, as a long ring's
// are: many boxes along it, few across, each touching the next at a shared
// vertex, some crossing back over others.
std::vector<BoxGrid::Entry> chainBoxes(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> across(-40, 40), along(0, 60);
  std::vector<_xy_> points{{0, 0}};
  for (const std::int32_t direction : {1, -1}) {
    for (std::int32_t k = 0; k < 300; ++k)
      points.push_back({points.back().x + direction * along(random), points.back().y + across(random)});
  }
  points.push_back(points.front());
  std::vector<BoxGrid::Entry> boxes;
  for (std::size_t k = 0; k + 1 < points.size(); ++k)
    boxes.push_back({static_cast<std::int32_t>(k), chart::geometry::detail::segmentExtent(points[k], points[k + 1])});
  return boxes;
}

const BoxGrid::Layout kLayouts[] = {BoxGrid::Layout::Spread, BoxGrid::Layout::Chain};

// Each pair of overlapping boxes (touching counts) comes exactly once, the
// earlier entry first, and no other pair; with the cells sized either way, a
// layout with many boxes per cell, one of a closed chain and one with one or
// two boxes give the same as a test of every pair.
TEST(BoxGrid, EveryOverlappingPairComesOnce) {
  for (const BoxGrid::Layout layout : kLayouts) {
    for (const unsigned seed : {1u, 2u, 3u}) {
      for (const std::vector<BoxGrid::Entry>& boxes : {mixedBoxes(seed), chainBoxes(seed)}) {
        std::multiset<std::pair<std::int32_t, std::int32_t>> expected, found;
        for (std::size_t a = 0; a < boxes.size(); ++a)
          for (std::size_t b = a + 1; b < boxes.size(); ++b)
            if (extentsOverlap(boxes[a].box, boxes[b].box)) expected.emplace(boxes[a].position, boxes[b].position);
        const BoxGrid grid(boxes, layout);
        grid.forEachOverlappingPair([&](std::int32_t first, std::int32_t second) { found.emplace(first, second); });
        EXPECT_EQ(found, expected) << seed << " " << static_cast<int>(layout) << " " << boxes.size();
      }
    }
    std::size_t pairs = 0;
    const auto count = [&](std::int32_t, std::int32_t) { ++pairs; };
    BoxGrid(std::vector<BoxGrid::Entry>{{7, {0, 0, 1, 1}}}, layout).forEachOverlappingPair(count);
    EXPECT_EQ(pairs, 0u);
    BoxGrid(std::vector<BoxGrid::Entry>{{7, {5, 5, 5, 5}}, {8, {5, 5, 5, 5}}}, layout).forEachOverlappingPair(count);
    EXPECT_EQ(pairs, 1u);
  }
  std::size_t pairs = 0;
  BoxGrid().forEachOverlappingPair([&](std::int32_t, std::int32_t) { ++pairs; });
  EXPECT_EQ(pairs, 0u);
}

// The boxes near a box hold every box that overlaps it, and the candidates
// of a point every box that holds it, in entry order, with the cells sized
// either way.
TEST(BoxGrid, NearBoxesAndPointCandidatesHoldEveryBoxThatMeets) {
  for (const BoxGrid::Layout layout : kLayouts) {
    const std::vector<BoxGrid::Entry> boxes = mixedBoxes(4);
    const BoxGrid grid(boxes, layout);
    nearBoxesAndCandidates(grid, boxes);
  }
}

}  // namespace
