#pragma once
// The rows or elements one key of a load's index was seen on, lowest first.
// Nearly every key has one, which is kept without a list of its own.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace formats::s57::detail {

struct LowestFirst {
  std::int32_t first = -1;  // -1: none yet
  std::vector<std::int32_t> more;  // above first, ascending

  void add(std::int32_t index) {
    if (first < 0 || index == first) {
      first = index;
      return;
    }
    if (index < first) std::swap(index, first);
    const auto at = std::lower_bound(more.begin(), more.end(), index);
    if (at == more.end() || *at != index) more.insert(at, index);
  }

  // The lowest index that passes, or -1.
  template <class Test>
  std::int32_t lowest(Test&& passes) const {
    if (first < 0) return -1;
    if (passes(first)) return first;
    for (const std::int32_t index : more) {
      if (passes(index)) return index;
    }
    return -1;
  }
};

}  // namespace formats::s57::detail
