// The boxes that hold a location, found in O(1): a grid of cells over the
// boxes' envelope lists the boxes that reach into each cell, and only those
// are tested. A box holds the locations on its edges (a location on an edge
// two boxes share lies in both).

#ifndef OSMCUT_BOX_INDEX_H
#define OSMCUT_BOX_INDEX_H

#include <osmium/osm/box.hpp>
#include <osmium/osm/location.hpp>

#include <cstdint>
#include <vector>

#include "osmcut/region_sets.h"

namespace osmcut {

class BoxIndex {
 public:
  explicit BoxIndex(std::vector<osmium::Box> boxes);

  // Sets holding to the numbers of the boxes that hold the location, in
  // ascending order.
  void boxesHolding(osmium::Location location, std::vector<RegionNumber>& holding) const;

 private:
  std::size_t column(std::int32_t x) const;
  std::size_t row(std::int32_t y) const;

  std::vector<osmium::Box> boxes_;
  osmium::Box envelope_;
  std::size_t side_ = 1;  // cells a row and a column
  std::vector<std::vector<RegionNumber>> cells_;
};

}  // namespace osmcut

#endif  // OSMCUT_BOX_INDEX_H
