// A contour's edge list put back into one chain.

#include <new>
#include <vector>

#include "chart/algorithms/area_reassembly.h"
#include "chart/model/element_edit.h"

namespace {

// Reads an edge through a reference with its direction applied: a reversed reference swaps begin
// and end node, so callers compare ends without looking at the stored direction.
struct Chain {
  const ChTopology& topology;

  const ChEdgeRecord& edge(ChElementRef ref) const { return topology.tables->edges.records[chRefIndex(ref)]; }
  std::int32_t start(ChElementRef ref) const {
    return (ref & kChRefReversed) ? edge(ref).endNode : edge(ref).beginNode;
  }
  std::int32_t end(ChElementRef ref) const { return (ref & kChRefReversed) ? edge(ref).beginNode : edge(ref).endNode; }
  // A free end (node 0) meets nothing.
  static bool meet(std::int32_t a, std::int32_t b) { return a != 0 && a == b; }

  bool degenerate(ChElementRef ref) const {
    const ChEdgeRecord& e = edge(ref);
    const bool onePoint = e.box.xmin == e.box.xmax && e.box.ymin == e.box.ymax;
    return (e.flags & kChElemDegenerate) || onePoint;
  }
  // The index is tested before the record is read. Index 0 counts as no edge.
  bool liveEdge(ChElementRef ref) const {
    const std::int32_t index = chRefIndex(ref);
    return index > 0 && index < topology.tables->edges.count && (edge(ref).flags & kChElemLive);
  }
};

void flip(ChElementRef& ref) { ref ^= kChRefReversed; }

// Each edge after the first turned to begin where the previous ends; the
// second may instead meet the first's start, which turns the first.
void orient(const Chain& chain, std::vector<ChElementRef>& refs) {
  for (std::size_t i = 1; i < refs.size(); ++i) {
    const std::int32_t previousEnd = chain.end(refs[i - 1]);
    if (Chain::meet(chain.start(refs[i]), previousEnd)) continue;
    if (Chain::meet(chain.end(refs[i]), previousEnd)) {
      flip(refs[i]);
      continue;
    }
    // Only the second edge may turn the first, because later on the first is already tied to its
    // neighbour. With edges 1→2 and 1→3 the first is flipped, giving 2→1, 1→3; with 1→2 and 3→1
    // both are. A later edge that meets nothing keeps its direction and the gap stays.
    if (i != 1) continue;
    const std::int32_t firstStart = chain.start(refs[0]);
    if (Chain::meet(chain.start(refs[1]), firstStart)) {
      flip(refs[0]);
    } else if (Chain::meet(chain.end(refs[1]), firstStart)) {
      flip(refs[0]);
      flip(refs[1]);
    }
  }
}

}  // namespace

int ReassembleContour(_chart_* chart, std::int32_t line) {
  if (!chart || !chart->topology.tables) return CH_BAD_INDEX;
  const ChLineGroup& lines = chart->topology.tables->lines;
  if (line <= 0 || line >= lines.count || !(lines.records[line].flags & kChElemLive)) return CH_BAD_INDEX;
  const ChLineRecord& record = lines.records[line];
  const Chain chain{chart->topology};
  std::vector<ChElementRef> original;
  std::vector<ChElementRef> refs;
  try {
    original.assign(record.refs, record.refs + record.refCount);
    refs.reserve(original.size());
  } catch (const std::bad_alloc&) {
    return CH_NO_MEMORY;
  }
  // liveEdge has to come first, since degenerate reads the record without checking the index.
  for (const ChElementRef ref : original) {
    if (chain.liveEdge(ref) && !chain.degenerate(ref)) refs.push_back(ref);
  }
  // With no usable edge left the line keeps its old list.
  if (refs.empty()) return CH_EMPTY_LIST;
  orient(chain, refs);
  // The comparison includes the direction bits, so a mere flip counts as a change, while an
  // unchanged list causes no edit.
  if (refs == original) return CH_OK;
  return ch_EditLine(&chart->topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
}
