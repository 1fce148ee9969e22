#pragma once
// A copy of an OpenStreetMap file with its top-level elements in the order
// the load's passes read: first anything that is not a node, way or relation
// (the bounds), then the nodes, the ways and the relations, each kind by
// ascending id. Files written by some tools come as nodes, relations, ways,
// or with ids in any order; the passes that keep the tables small read
// each kind once, in one run, so such a file is read through this copy.

#include <cstdint>
#include <cstdio>
#include <string>

namespace osm_detail {

// Rank of a top-level element kind in the load's order (nodes 0, ways 1,
// relations 2).
inline constexpr int kOrderRanks = 3;

// Where pass I found the first element out of order: what came after what,
// in words for the log ("way 12 after relation 7").
struct OsmElementOrder {
  std::uint32_t ranksSeen = 0;  // bit per rank
  std::uint64_t firstIds[kOrderRanks] = {};
  std::uint64_t lastIds[kOrderRanks] = {};
  std::string disorder;  // empty while in order

  // Notes an element; false (and disorder set) when it breaks the order.
  bool note(int rank, std::uint64_t id);
};

// Copies source (open) to target (open for writing, left open), ordered as
// above: the text before the first top-level element and after the last
// stays as it is, every element keeps its bytes. Elements of the same kind
// and id keep their file order (the load reports them as duplicates). False
// with the reason in error.
bool WriteOrderedOsmCopy(std::FILE* source, std::FILE* target, std::string& error);

}  // namespace osm_detail
