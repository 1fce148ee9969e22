// Which regions hold an element: a sorted set of (id, region) pairs packed
// in one 64-bit key each (the id above, the region in the low 16 bits), so
// that a country's elements cost 8 bytes a region they lie in. The passes
// add in the input's order, which keeps the keys sorted; lookups that
// follow the input's order cost O(1) through a cursor, others a binary
// search.

#ifndef OSMCUT_REGION_SETS_H
#define OSMCUT_REGION_SETS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace osmcut {

using RegionNumber = std::uint16_t;
// Region numbers fill 16 bits.
constexpr std::size_t kMostRegions = 0xFFFF;

class RegionSets {
 public:
  // The keys of one id, [begin, end) in the sorted keys.
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  static std::uint64_t key(std::uint64_t id, RegionNumber region) { return id << 16 | region; }

  // Throws std::runtime_error for an id beyond 48 bits.
  void add(std::uint64_t id, RegionNumber region);
  // Sorts what came out of order and drops the doubles; cheap when all
  // came in order. Before the lookups that follow additions.
  void prepareLookups();

  Range find(std::uint64_t id) const;
  void appendRegions(Range range, std::vector<RegionNumber>& regions) const;
  bool rangeHolds(Range range, RegionNumber region) const;

  bool empty() const { return keys_.empty(); }
  std::vector<std::pair<std::uint64_t, RegionNumber>> entries() const;

 private:
  std::size_t lowerBound(std::uint64_t key) const;

  std::vector<std::uint64_t> keys_;
  bool unsorted_ = false;
  mutable std::size_t cursor_ = 0;
};

}  // namespace osmcut

#endif  // OSMCUT_REGION_SETS_H
