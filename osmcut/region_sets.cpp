/*
 * Packs (id, region) pairs into 64-bit keys in one vector and answers which regions belong to an
 * id. Additions append and note whether the order was broken; prepareLookups then restores a
 * sorted vector without doubles, which the searches need. find turns an id into a range of
 * positions and leaves the cursor at its end, and the other readers take that range. A range
 * counts positions, so a later sort makes it stale.
 */
#include "osmcut/region_sets.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace osmcut {

namespace {

constexpr std::uint64_t kLargestId = (std::uint64_t{1} << 48) - 1;

}  // namespace

void RegionSets::add(std::uint64_t id, RegionNumber region) {
  if (id > kLargestId) throw std::runtime_error("the id " + std::to_string(id) + " is beyond what the cut holds");
  const std::uint64_t packed = key(id, region);
  if (!keys_.empty()) {
    // A pair repeated at once is dropped here; one that comes back later counts as out of order
    // and goes in prepareLookups.
    if (packed == keys_.back()) return;
    if (packed < keys_.back()) unsorted_ = true;
  }
  keys_.push_back(packed);
}

void RegionSets::prepareLookups() {
  if (!unsorted_) return;  // keys added in order leave the cursor where it points
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  unsorted_ = false;
  cursor_ = 0;
}

// The first key not below the one given: searched behind the cursor when it
// lies there, else galloped forward from it.
std::size_t RegionSets::lowerBound(std::uint64_t packed) const {
  auto first = keys_.begin();
  auto last = keys_.end();
  if (cursor_ > 0 && keys_[cursor_ - 1] >= packed) {
    last = first + static_cast<std::ptrdiff_t>(cursor_);
  } else {
    // With the cursor at 10 and the key at 15, the steps 1, 2, 4, 8 probe 11, 12, 14, 18, and the
    // search covers 10 to 18.
    std::size_t step = 1;
    while (cursor_ + step < keys_.size() && keys_[cursor_ + step] < packed) step *= 2;
    last = first + static_cast<std::ptrdiff_t>(std::min(keys_.size(), cursor_ + step + 1));
    first += static_cast<std::ptrdiff_t>(cursor_);
  }
  return static_cast<std::size_t>(std::lower_bound(first, last, packed) - keys_.begin());
}

RegionSets::Range RegionSets::find(std::uint64_t id) const {
  if (id > kLargestId) return {};
  Range range;
  range.begin = lowerBound(key(id, 0));
  range.end = range.begin;
  while (range.end < keys_.size() && keys_[range.end] >> 16 == id) ++range.end;
  // Written although find is const, so threads must not share one object for lookups.
  cursor_ = range.end;
  return range;
}

void RegionSets::appendRegions(Range range, std::vector<RegionNumber>& regions) const {
  for (std::size_t k = range.begin; k < range.end; ++k) regions.push_back(static_cast<RegionNumber>(keys_[k] & 0xFFFF));
}

bool RegionSets::rangeHolds(Range range, RegionNumber region) const {
  for (std::size_t k = range.begin; k < range.end; ++k)
    if ((keys_[k] & 0xFFFF) == region) return true;
  return false;
}

std::vector<std::pair<std::uint64_t, RegionNumber>> RegionSets::entries() const {
  std::vector<std::pair<std::uint64_t, RegionNumber>> pairs;
  pairs.reserve(keys_.size());
  for (const std::uint64_t packed : keys_) pairs.emplace_back(packed >> 16, static_cast<RegionNumber>(packed & 0xFFFF));
  return pairs;
}

}  // namespace osmcut
