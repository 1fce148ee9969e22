#pragma once
// A street of one name with more road objects than one street of a search
// file takes (the per-street group its readers rely on) becomes several
// streets of that name instead of failing the search: a common road name
// over a region without town boundaries is valid data. Objects that share a
// run end stay together; the connected groups are packed into streets of at
// most the limit in the order of their first objects, and a group over the
// limit is cut into consecutive chunks of a walk through it.

#include <cstddef>
#include <cstdint>
#include <vector>

struct StreetEnd {
  std::int32_t x = 0, y = 0;
};

// ends[k]: the run ends of the street's object k (objects in the street's
// order). The streets as positions k in increasing order, none of more than
// limit objects, every object in exactly one; the streets in the order of
// their first objects' groups. Deterministic for one input.
std::vector<std::vector<std::uint32_t>> SplitLargeStreet(const std::vector<std::vector<StreetEnd>>& ends,
                                                         std::size_t limit);
