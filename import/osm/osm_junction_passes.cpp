// Passes III and IV of the OpenStreetMap reader: which OSM nodes become
// chart nodes (the junctions where edges end), nodes that share a position,
// the gaps of ways with missing nodes, and the edge count.

#include <algorithm>
#include <numeric>

#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"

namespace osm_detail {

namespace {

constexpr std::uint32_t kCarriesLineOrArea = 0x04 | 0x08 | 0x40 | 0x80;
constexpr int kJunction = 3;

void appendNd(OsmReader& r, const char** attributes, bool passFive) {
  std::uint64_t ref = 0;
  if (!ReadRefAttribute(attributes, &ref)) return;
  try {
    if (r.nds.size() == r.nds.capacity()) r.nds.reserve(r.nds.capacity() + 256);
    r.nds.push_back(ref);
  } catch (const std::bad_alloc&) {
    if (passFive)
      r.fatal("way #%llu: too many way nd refs (>%d)", static_cast<unsigned long long>(r.wayId), static_cast<int>(r.nds.size()));
    r.fatal("too many way nd refs (>%d)", static_cast<int>(r.nds.size()));
  }
}

void markJunctions(OsmReader& r, OsmWayRecord& way) {
  if (!(way.use & kCarriesLineOrArea)) return;
  const std::size_t n = r.nds.size();
  for (std::size_t i = 0; i < n; ++i) {
    OsmNodeRecord* node = r.findNode(r.nds[i]);
    if (!node) {
      r.nds[i] = 0;
      continue;
    }
    if (i == 0 || i + 1 == n) {
      BumpNodeUse(*node);
      BumpNodeUse(*node);
      continue;
    }
    const std::uint64_t previous = r.nds[i - 1];
    const std::uint64_t next = r.findNode(r.nds[i + 1]) ? r.nds[i + 1] : 0;
    switch (OsmNodeUse(*node)) {
      case 0:
        node->link = previous;
        node->next = next;
        BumpNodeUse(*node);
        break;
      case 1:
        // The same segment shared by two ways makes no junction.
        if (!SameNeighbours(*node, previous, next) && next != 0) BumpNodeUse(*node);
        break;
      default: BumpNodeUse(*node); break;
    }
  }
}

void walkGaps(OsmReader& r, OsmWayRecord& way) {
  if ((way.use & 0xFF) == 0) return;
  const std::size_t n = r.nds.size();
  OsmNodeRecord* lastPresent = nullptr;
  bool afterGap = true;
  bool anyPresent = false;
  for (std::size_t i = 0; i < n; ++i) {
    OsmNodeRecord* node = r.findNode(r.nds[i]);
    if (!node) {
      way.object |= kOsmWayBroken;
      if (lastPresent) {
        BumpNodeUse(*lastPresent);
        BumpNodeUse(*lastPresent);
      }
      lastPresent = nullptr;
      afterGap = true;
      continue;
    }
    if (afterGap && (way.object & kOsmWayBroken)) {
      BumpNodeUse(*node);
      BumpNodeUse(*node);
    }
    afterGap = false;
    anyPresent = true;
    if ((i == 0 || i + 1 == n) && OsmNodeUse(*node) == kJunction) ++r.edgeEstimate;
    lastPresent = node;
  }
  if (anyPresent) ++r.edgeEstimate;
}

void wayStart(OsmReader& r, const char** attributes) {
  r.progress.Step();
  r.nds.clear();
  r.wayId = ReadIdAttribute(attributes);
}

OsmWayRecord& wayOf(OsmReader& r, const char* phase) {
  OsmWayRecord* way = r.findWay(r.wayId);
  if (!way) r.fatal("way #%llu: cannot find way (%s)", static_cast<unsigned long long>(r.wayId), phase);
  return *way;
}

}  // namespace

void junctionsStart(OsmReader& r, const char* name, const char** attributes) {
  switch (r.pushElement(name)) {
    case kElemNode: r.progress.Step(); break;
    case kElemWay: wayStart(r, attributes); break;
    case kElemNd:
      if (r.parentKind() == kElemNd && r.depth >= 2 && r.stack[r.depth - 2] == kElemWay) appendNd(r, attributes, false);
      break;
    case kElemRelation: r.endPass();
    default: break;
  }
}

void junctionsEnd(OsmReader& r, const char*) {
  const int kind = r.parentKind();
  r.popElement();
  if (kind == kElemWay) markJunctions(r, wayOf(r, "phase 3"));
}

void gapsEnd(OsmReader& r, const char*) {
  const int kind = r.parentKind();
  r.popElement();
  if (kind == kElemWay) walkGaps(r, wayOf(r, "phase 4"));
}

void linkTwinNodes(OsmReader& r) {
  for (OsmNodeRecord& node : r.nodes) node.link = node.next = 0;
  std::vector<std::uint32_t> order(r.nodes.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = CompareNodePositions(r.nodes[a], r.nodes[b]);
    return c != 0 ? c < 0 : a < b;
  });
  for (std::size_t i = 1, first = 0; i < order.size(); ++i) {
    if (CompareNodePositions(r.nodes[order[i]], r.nodes[order[first]]) == 0) {
      r.nodes[order[i]].next = order[first] + 1ull;
    } else {
      first = i;
    }
  }
}

// Pass V reads nds with the same helper.
void appendWayNd(OsmReader& r, const char** attributes) { appendNd(r, attributes, true); }

}  // namespace osm_detail
