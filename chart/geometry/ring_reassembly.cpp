#include <algorithm>
#include <cstring>

#include "chart/geometry/edge_chains.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"
#include "chart/model/topology_edit.h"

namespace gd = chart::geometry::detail;
namespace md = chart::model::detail;
using chart::model::isLiveElement;

int ch_ReassembleLine(ChTopology* topology, std::int32_t line) {
  if (!isLiveElement(topology, kChKindLine, line)) return CH_BAD_INDEX;
  const ChLineRecord& record = topology->tables->lines.records[line];
  const std::int32_t count = record.refCount;
  if (count <= 0) return CH_OK;
  md::ScratchArray<ChElementRef> refs(topology, count);
  if (!refs.ok()) return CH_NO_MEMORY;
  std::memcpy(refs.data(), record.refs, static_cast<std::size_t>(count) * sizeof(ChElementRef));
  gd::forEachChain(topology, count, refs.data(), [](std::int32_t, std::int32_t) {});
  if (ch_CompareIntLists(count, record.refs, count, refs.data()) != 0) return CH_OK;
  return ch_EditLine(topology, line, count, refs.data());
}

namespace {

constexpr std::uint32_t kRingIdentity = 0xFFFFFF00u | kChKindEdge;

// Where a chain of the area's expanded references stands, and whether an old
// ring took it.
struct AreaChain {
  std::int32_t first;
  std::int32_t length;
  bool used;
};

// The ring of an area, expanded and rotated to start at its smallest edge,
// matches a chain walked either way round.
bool ringMatchesChain(const ChElementRef* ring, std::int32_t ringLength, const ChElementRef* chain,
                      std::int32_t chainLength, ChElementRef* work) {
  if (ringLength != chainLength) return false;
  if (ch_CompareIntLists(ringLength, ring, chainLength, chain) != 0) return true;
  std::memcpy(work, chain, static_cast<std::size_t>(chainLength) * sizeof(ChElementRef));
  ch_ReverseEdgeRefs(chainLength, work);
  ch_RotateMinFirst(chainLength, work);
  return ch_CompareIntLists(ringLength, ring, chainLength, work) == 1;
}

// The ring element a new chain becomes: with the ring-building switch set an
// edge ring for one edge; otherwise a new line (also for one edge, so that
// no geometry is lost when the switch is clear).
int ringFromChain(ChTopology* topology, ChElementRef* chain, std::int32_t length, ChElementRef* ring) {
  if (length == 1 && ch_GetRingBuildMode() != 0) {
    *ring = (chain[0] & 0xFFFFFF00u) | (chain[0] & 0x40u) | kChKindEdge;
    return CH_OK;
  }
  // Only the direction and the caller's 0x40 belong in a line reference, not
  // the inner-ring or check bits of the expanded list.
  for (std::int32_t i = 0; i < length; ++i) chain[i] &= 0xFFFFFF00u | kChRefReversed | 0x40u;
  std::int32_t line = 0;
  const int created = ch_CreateLine(topology, &line, length, chain);
  if (created != CH_OK) return created;
  *ring = chMakeRef(line, 0);
  return CH_OK;
}

// The outer ring first: past open rings, then any closed ring around it.
void orderRings(const ChTopology* topology, ChElementRef* rings, std::int32_t count) {
  if (count <= 1) return;
  for (std::int32_t turns = 0; turns < count && ch_RingIsOpen(topology, rings[0]); ++turns)
    std::rotate(rings, rings + 1, rings + count);
  for (std::int32_t i = 1; i < count; ++i) {
    if (!ch_RingIsOpen(topology, rings[i]) && ch_RingRingPosition(topology, rings[0], rings[i]) == -1)
      std::swap(rings[0], rings[i]);
  }
}

class AreaReassembly {
 public:
  AreaReassembly(ChTopology* topology, std::int32_t area, std::int32_t edgeRefs, std::int32_t rings)
      : m_topology(topology),
        m_area(area),
        m_refs(topology, edgeRefs),
        m_work(topology, edgeRefs),
        m_chains(topology, edgeRefs),
        m_rings(topology, rings + edgeRefs),
        m_doomedLines(topology, rings),
        m_oldRingCount(rings) {}

  bool hasReferenceBuffer() const { return m_refs.ok(); }
  bool hasWorkBlocks() const { return m_work.ok() && m_chains.ok() && m_rings.ok() && m_doomedLines.ok(); }

  int run();

 private:
  void cutChains();
  bool keepsRing(ChElementRef ring, std::int32_t position);
  void dropRing(ChElementRef ring);
  int addNewRings(std::int32_t* count);
  bool ringsChanged(std::int32_t count) const;

  ChTopology* m_topology;
  std::int32_t m_area;
  md::ScratchArray<ChElementRef> m_refs, m_work;
  md::ScratchArray<AreaChain> m_chains;
  md::ScratchArray<ChElementRef> m_rings;  // old rings kept (0 where dropped), then the new list
  md::ScratchArray<std::int32_t> m_doomedLines;
  std::int32_t m_oldRingCount;
  std::int32_t m_refCount = 0;
  std::int32_t m_chainCount = 0;
  std::int32_t m_doomedCount = 0;
};

void AreaReassembly::cutChains() {
  gd::forEachChain(m_topology, m_refCount, m_refs.data(), [&](std::int32_t first, std::int32_t length) {
    m_chains[m_chainCount++] = {first, length, false};
  });
}

// An old ring stays when its edges still form one of the chains.
bool AreaReassembly::keepsRing(ChElementRef ring, std::int32_t position) {
  const bool lineRing = !(ring & kChKindEdge);
  if (lineRing && ch_GetRingBuildMode() != 0) {
    // With edge rings in use, a line of one edge gives way to that edge.
    const std::int32_t line = chRefIndex(ring);
    if (isLiveElement(m_topology, kChKindLine, line) && m_topology->tables->lines.records[line].refCount == 1)
      return false;
  }
  const std::int32_t length = ch_GetRingEdgeRefs(m_topology, m_work.data(), m_area, position);
  if (length <= 0) return false;
  ch_RotateMinFirst(length, m_work.data());
  md::ScratchArray<ChElementRef> reversed(m_topology, length);
  if (!reversed.ok()) return true;
  for (std::int32_t c = 0; c < m_chainCount; ++c) {
    AreaChain& chain = m_chains[c];
    if (chain.used) continue;
    if (ringMatchesChain(m_work.data(), length, m_refs.data() + chain.first, chain.length, reversed.data())) {
      chain.used = true;
      return true;
    }
  }
  return false;
}

void AreaReassembly::dropRing(ChElementRef ring) {
  if (!(ring & kChKindEdge)) m_doomedLines[m_doomedCount++] = chRefIndex(ring);
}

// New rings from the unused chains fill the places of dropped rings in
// order; more are appended; places left over close up.
int AreaReassembly::addNewRings(std::int32_t* count) {
  std::int32_t place = 0;
  std::int32_t total = m_oldRingCount;
  for (std::int32_t c = 0; c < m_chainCount; ++c) {
    const AreaChain& chain = m_chains[c];
    if (chain.used) continue;
    ChElementRef ring = 0;
    const int made = ringFromChain(m_topology, m_refs.data() + chain.first, chain.length, &ring);
    if (made != CH_OK) return made;
    while (place < m_oldRingCount && m_rings[place] != 0) ++place;
    if (place < m_oldRingCount) m_rings[place++] = ring;
    else m_rings[total++] = ring;
  }
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < total; ++i) {
    if (m_rings[i] != 0) m_rings[n++] = m_rings[i];
  }
  *count = n;
  return CH_OK;
}

bool AreaReassembly::ringsChanged(std::int32_t count) const {
  const ChAreaRecord& record = m_topology->tables->areas.records[m_area];
  if (count != record.refCount) return true;
  for (std::int32_t i = 0; i < count; ++i) {
    if ((m_rings[i] & kRingIdentity) != (record.refs[i] & kRingIdentity)) return true;
  }
  return false;
}

int AreaReassembly::run() {
  ch_GetEdgeRefs(m_topology, m_area, -1, m_refs.data(), &m_refCount);
  cutChains();
  const ChAreaRecord& record = m_topology->tables->areas.records[m_area];
  for (std::int32_t i = 0; i < m_oldRingCount; ++i) {
    const ChElementRef ring = record.refs[i];
    if (keepsRing(ring, i)) {
      m_rings[i] = ring;
    } else {
      m_rings[i] = 0;
      dropRing(ring);
    }
  }
  std::int32_t count = 0;
  const int added = addNewRings(&count);
  if (added != CH_OK) return added;
  orderRings(m_topology, m_rings.data(), count);
  if (count > 0 && ringsChanged(count)) {
    const int edited = ch_EditArea(m_topology, m_area, count, m_rings.data());
    if (edited != CH_OK) return edited;
  }
  for (std::int32_t i = m_doomedCount - 1; i >= 0; --i) ch_DeleteElement(m_topology, kChKindLine, m_doomedLines[i], 0);
  return CH_OK;
}

}  // namespace

int ch_ReassembleArea(ChTopology* topology, std::int32_t area) {
  if (!isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  {
    const ChAreaRecord& record = topology->tables->areas.records[area];
    const md::ListCopy rings(topology, record.refs, record.refCount);
    if (!rings.ok()) return CH_NO_MEMORY;
    for (std::int32_t i = 0; i < rings.count(); ++i) {
      if (rings[i] & kChKindEdge) continue;
      const int reassembled = ch_ReassembleLine(topology, chRefIndex(rings[i]));
      if (reassembled != CH_OK) return reassembled;
    }
  }
  const std::int32_t edgeRefs = ch_CountEdgeRefs(topology, kChKindArea, area);
  const std::int32_t ringCount = topology->tables->areas.records[area].refCount;
  if (edgeRefs <= 0) return CH_OK;
  AreaReassembly reassembly(topology, area, edgeRefs, ringCount);
  if (!reassembly.hasReferenceBuffer()) return CH_NO_MEMORY;
  // Without its work blocks the area stays as it is.
  if (!reassembly.hasWorkBlocks()) return CH_OK;
  return reassembly.run();
}

int ch_ReassembleAll(ChTopology* topology) {
  if (!topology || !topology->tables) return CH_OK;
  for (std::int32_t line = topology->tables->lines.count - 1; line >= 1; --line) {
    if (isLiveElement(topology, kChKindLine, line)) ch_ReassembleLine(topology, line);
  }
  for (std::int32_t area = topology->tables->areas.count - 1; area >= 1; --area) {
    if (isLiveElement(topology, kChKindArea, area)) ch_ReassembleArea(topology, area);
  }
  return CH_OK;
}
