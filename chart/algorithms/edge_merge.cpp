/*
 * Joins two edges that meet at a node into one, and answers related questions about edges, lists
 * and features. ch_MergeEdgesAtNode first checks that the node has two different edges used alike,
 * then has ch_MergeTwoEdges write the joined course into the first and take the second out of its
 * lines. Only after that are the second edge and the node deleted. The other functions compare
 * element lists and point runs, find features on an edge that are marked by class or attribute,
 * and give the edges behind a feature's geometry.
 */
#include <algorithm>

#include "chart/algorithms/edge_merging.h"
#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/list_copy.h"
#include "chart/model/plane_math.h"
#include "support/dictionary/dict_handle.h"

namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

constexpr std::uint32_t kUseFlags = 0x60;

// Appends count vertices from first on, forwards or backwards.
void appendRun(_xy_* out, std::int32_t& n, const _xy_* vertices, std::int32_t first, std::int32_t last, bool backwards) {
  // Callers pass 1 and count - 2, so an edge of two vertices gives 1 to 0 and adds nothing.
  if (first > last) return;
  if (!backwards) {
    for (std::int32_t i = first; i <= last; ++i) out[n++] = vertices[i];
  } else {
    // Only the run just added is reversed; points already in out keep their order. With P in out,
    // a backwards run 1 to 3 gives P, v3, v2, v1.
    const std::int32_t start = n;
    for (std::int32_t i = first; i <= last; ++i) out[n++] = vertices[i];
    ReversePoints(last - first + 1, out + start);
  }
}

// The last entry of an edge in a reference list, -1 when none.
std::int32_t lastEntryOf(const ChElementRef* refs, std::int32_t count, std::int32_t edge) {
  for (std::int32_t i = count - 1; i >= 0; --i) {
    if (chRefIndex(refs[i]) == edge) return i;
  }
  return -1;
}

// Takes the removed edge out of one line; the kept edge's entry beside it
// keeps the use flags only where both entries had them.
int dropFromLine(ChTopology* topology, std::int32_t line, std::int32_t kept, std::int32_t removed) {
  const ChLineRecord& record = topology->tables->lines.records[line];
  // A line with a single entry is left alone, as taking it out would empty the line.
  if (record.refCount <= 1) return CH_OK;
  md::ScratchArray<ChElementRef> refs(topology, record.refCount);
  if (!refs.ok()) return CH_BAD_TABLES;
  std::copy(record.refs, record.refs + record.refCount, refs.data());
  const std::int32_t at = lastEntryOf(refs.data(), record.refCount, removed);
  if (at < 0) return CH_BAD_TABLES;
  // The neighbour is the entry before, or the one after when the removed edge comes first. At
  // least two entries exist here, so that one is in range.
  const std::int32_t beside = at > 0 ? at - 1 : at + 1;
  if (chRefIndex(refs[beside]) == kept) {
    // Each bit is cleared where the two entries differ: kept 0x60 beside removed 0x20 becomes
    // 0x20.
    for (const std::uint32_t bit : {0x20u, 0x40u}) {
      if ((refs[beside] & bit) != (refs[at] & bit)) refs[beside] &= ~bit;
    }
  }
  std::copy(refs.data() + at + 1, refs.data() + record.refCount, refs.data() + at);
  return ch_EditLine(topology, line, record.refCount - 1, refs.data());
}

}  // namespace

// Rewrites the kept edge to run through the node and over the removed edge, keeping its own
// direction. The removed edge stays live; deleting it is left to the caller.
int ch_MergeTwoEdges(_chart_* chart, std::int32_t node, std::int32_t kept, std::int32_t removed) {
  if (!chart) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  if (!isLiveElement(topology, kChKindEdge, kept) || !isLiveElement(topology, kChKindEdge, removed)) return CH_BAD_INDEX;
  const ChEdgeRecord& b = topology->tables->edges.records[kept];
  const ChEdgeRecord& c = topology->tables->edges.records[removed];
  if ((b.flags | c.flags) & kChEdge3D) return CH_WRONG_KIND;
  if (!isLiveElement(topology, kChKindNode, node) || !b.vertices || !c.vertices) return CH_BAD_TABLES;
  const std::int32_t g = b.vertexCount, f = c.vertexCount;
  const _xy_ at{topology->tables->nodes.records[node].x, topology->tables->nodes.records[node].y};
  // Holds the inner points only, without the first and last vertex of either edge. Edges of 4 and
  // 3 vertices give 2 + 1 + 1 = 4 points, the node itself among them, so g + f is room enough.
  md::ScratchArray<_xy_> inner(topology, g + f);
  if (!inner.ok()) return CH_NO_MEMORY;
  std::int32_t n = 0;
  // -1 stands for the end that gets no new node from this merge.
  std::int32_t newBegin = -1, newEnd = -1;
  // The kept edge ends at the node, so the removed one follows it, turned round if it ends there
  // too. Kept 1→2 and removed 3→2 at node 2 become 1→3.
  if (b.endNode == node && (c.beginNode == node || c.endNode == node)) {
    const bool cForwards = c.beginNode == node;
    appendRun(inner.data(), n, b.vertices, 1, g - 2, false);
    inner[n++] = at;
    appendRun(inner.data(), n, c.vertices, 1, f - 2, !cForwards);
    newEnd = cForwards ? c.endNode : c.beginNode;
  } else if (b.beginNode == node && (c.beginNode == node || c.endNode == node)) {
    const bool cBackwards = c.beginNode == node;
    appendRun(inner.data(), n, c.vertices, 1, f - 2, cBackwards);
    inner[n++] = at;
    appendRun(inner.data(), n, b.vertices, 1, g - 2, false);
    newBegin = cBackwards ? c.endNode : c.beginNode;
  } else {
    return CH_BAD_TABLES;
  }
  const int written = ch_SetEdgeGeometry(topology, kept, newBegin, newEnd, n, inner.data(), nullptr);
  if (written != CH_OK) return written;
  const md::UserSpan span = md::elementUsers(topology, kChKindEdge, removed);
  // The users are copied because the loop edits the very lines that use the edge while walking the
  // list.
  const md::ListCopy users(topology, span.users, span.count);
  if (!users.ok()) return CH_NO_MEMORY;
  for (std::int32_t i = users.count() - 1; i >= 0; --i) {
    if (!(users[i] & kChKindLine)) continue;
    // A line listed more than once is handled once: users 7, 9, 7 are taken from the back, and the
    // first 7 is skipped.
    bool seen = false;
    for (std::int32_t j = users.count() - 1; j > i && !seen; --j) seen = users[j] == users[i];
    if (seen) continue;
    const int dropped = dropFromLine(topology, chRefIndex(users[i]), kept, removed);
    if (dropped != CH_OK) return dropped;
  }
  return CH_OK;
}

namespace {

// The 0x60 bits of the edges' last entries agree in every line holding both,
// and at least one line holds both.
bool sameUseInSharedLines(const ChTopology* topology, std::int32_t e1, std::int32_t e2) {
  const md::UserSpan users = md::elementUsers(topology, kChKindEdge, e1);
  bool shared = false;
  for (std::int32_t i = 0; i < users.count; ++i) {
    const std::int32_t line = chRefIndex(users.users[i]);
    if (!(users.users[i] & kChKindLine) || !isLiveElement(topology, kChKindLine, line)) continue;
    const ChLineRecord& record = topology->tables->lines.records[line];
    const std::int32_t a = lastEntryOf(record.refs, record.refCount, e1);
    const std::int32_t b = lastEntryOf(record.refs, record.refCount, e2);
    if (a < 0 || b < 0) continue;
    shared = true;
    if ((record.refs[a] & kUseFlags) != (record.refs[b] & kUseFlags)) return false;
  }
  return shared;
}

// Without cross-reference lists an edge counts as unused by features.
bool usedByFeatures(const ChTopology* topology, std::int32_t edge) {
  const ChCrossRef* crossRefs = topology->tables->edges.crossRefs;
  return crossRefs && crossRefs[edge].featureUserCount > 0;
}

// Any area entry among the users counts, whether or not that area is live.
bool inAnArea(const ChTopology* topology, std::int32_t edge) {
  const md::UserSpan users = md::elementUsers(topology, kChKindEdge, edge);
  for (std::int32_t i = 0; i < users.count; ++i) {
    if (users.users[i] & kChKindArea) return true;
  }
  return false;
}

}  // namespace

// Every refusal before the merge returns CH_IN_USE with nothing changed. The first user of the
// node is the edge that survives.
int ch_MergeEdgesAtNode(_chart_* chart, std::int32_t node) {
  if (!chart) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  const md::UserSpan edges = md::elementUsers(topology, kChKindNode, node);
  // A third edge would lose its junction, and two equal entries mean there is no second edge to
  // join.
  if (edges.count != 2 || edges.users[0] == edges.users[1]) return CH_IN_USE;
  const auto e1 = static_cast<std::int32_t>(edges.users[0]), e2 = static_cast<std::int32_t>(edges.users[1]);
  if (usedByFeatures(topology, e1) || usedByFeatures(topology, e2)) return CH_IN_USE;
  if (md::elementUsers(topology, kChKindEdge, e1).count != md::elementUsers(topology, kChKindEdge, e2).count)
    return CH_IN_USE;
  if (inAnArea(topology, e1) || inAnArea(topology, e2) || !sameUseInSharedLines(topology, e1, e2)) return CH_IN_USE;
  const int merged = ch_MergeTwoEdges(chart, node, e1, e2);
  if (merged != CH_OK) return merged;
  const int deleted = ch_DeleteEdge(topology, e2);
  if (deleted != CH_OK) return deleted;
  // The node goes last, when the kept edge runs through it as a plain vertex and the other edge is
  // gone.
  return ch_DeleteNode(topology, node);
}

// Returns 0 for equal lists and 1 otherwise. The mask leaves out bits 4 to 7, which include the
// use flags 0x20 and 0x40, so entries differing only there are equal; the order of entries
// matters.
int ch_SameElementList(const ChElementRef* list, std::int32_t count, std::int32_t otherCount,
                       const ChElementRef* otherList) {
  if (count != otherCount) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    if ((list[i] & 0xFFFFFF0Fu) != (otherList[i] & 0xFFFFFF0Fu)) return 1;
  }
  return 0;
}

// The shorter run comes first; runs of equal length are ordered by their stored bytes, x before y
// in each point, not by coordinate value.
int ch_ComparePointRuns(const ChPointRun* first, const ChPointRun* second) {
  if (first->byteLength != second->byteLength) return first->byteLength < second->byteLength ? -1 : 1;
  const std::uint32_t vertices = first->byteLength / 8;
  for (std::uint32_t i = 0; i < vertices; ++i) {
    for (const bool isX : {true, false}) {
      const auto a = static_cast<std::uint32_t>(isX ? first->vertices[i].x : first->vertices[i].y);
      const auto b = static_cast<std::uint32_t>(isX ? second->vertices[i].x : second->vertices[i].y);
      // Equal runs share long prefixes: only a differing coordinate is taken apart.
      if (a == b) continue;
      // Stored little-endian: the low byte comes first.
      for (int shift = 0; shift < 32; shift += 8) {
        // The first differing byte decides, so 256 (00 01 00 00) sorts before 1 (01 00 00 00).
        const std::uint32_t byteA = (a >> shift) & 0xFF, byteB = (b >> shift) & 0xFF;
        if (byteA != byteB) return byteA < byteB ? -1 : 1;
      }
    }
  }
  return 0;
}

namespace {

// The two dictionary constants are compared with the dictionary's version, not with its index in
// the feature table.
constexpr std::int32_t kProtectingDictionary = 1650;
constexpr std::int16_t kProtectingAttr = 1651;
constexpr std::int32_t kProtectingAttrValue = 4;
constexpr std::int32_t kProtectedClassDictionary = 64003;
constexpr std::uint16_t kProtectedClass = 1666;

// Null when the feature's dictionary index lies outside the table's list.
const DictHandle* featureDictionary(const ChFeatureTable* table, const ChFeature* record) {
  const int index = ch_GetFeatureDictIndex(record);
  return index >= 0 && index < table->dictionaryCount ? table->dictionaries[index] : nullptr;
}

// Which test applies depends on the dictionary version: in one the feature's class code alone
// decides, in the other an attribute must hold the marking value. Features of other dictionaries
// never count.
bool keepsCourse(const ChFeatureTable* table, const ChFeature* record) {
  const DictHandle* dictionary = featureDictionary(table, record);
  if (!dictionary) return false;
  const std::int32_t version = Dict_GetVersion(dictionary);
  if (version == kProtectedClassDictionary) return ch_GetFeatureCode(record) == kProtectedClass;
  if (version != kProtectingDictionary) return false;
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), kProtectingAttr, &type);
  // Only a value of four bytes can hold the 32-bit mark; a shorter one ends
  // the list or runs into the next value.
  if (!data || chart::model::attrDataLength(type, data) < 4) return false;
  // The value is put together low byte first, so 04 00 00 00 reads as 4. The top byte is made
  // unsigned before the shift to keep it out of the sign bit of an int.
  const std::int32_t value = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                       static_cast<std::uint32_t>(data[3]) << 24);
  return value == kProtectingAttrValue;
}

}  // namespace

// Returns 1 at the first feature on the edge that keepsCourse accepts. A buffer passed in must
// have room for as many rows as the table has live features, and at least one, since that capacity
// is handed on with it.
int ch_EdgeHasProtectedFeature(_chart_* chart, std::int32_t edge, std::uint32_t* buffer) {
  if (!chart || !chart->featureTable) return 0;
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t capacity = std::max<std::int32_t>(table->liveCount, 1);
  md::ScratchArray<std::uint32_t> own(&chart->topology, buffer ? 1 : capacity);
  std::uint32_t* rows = buffer ? buffer : own.data();
  if (!rows) return 0;
  const std::int32_t n = ch_CopyElementFeatures(chart, kChKindEdge, edge, rows, capacity);
  for (std::int32_t i = 0; i < n; ++i) {
    const ChFeature* record = ch_FeatureAt(table, static_cast<std::int32_t>(rows[i]));
    if (record && keepsCourse(table, record)) return 1;
  }
  return 0;
}

// The list returned is not a copy: it belongs to the line record or the feature, and must not be
// freed or used after either changes. count is zeroed first, so a null result comes with 0.
const ChElementRef* ch_FeatureEdgeList(const ChFeature* feature, const ChTopology* topology, std::int32_t* count) {
  if (count) *count = 0;
  if (!feature || !ch_FeatureHasGeometry(feature)) return nullptr;
  const ChElementRef& ref = feature->geomRef;
  const std::int32_t index = chRefIndex(ref);
  switch (chart::model::tableKind(ref)) {
    case kChKindLine: {
      if (!isLiveElement(topology, kChKindLine, index)) return nullptr;
      const ChLineRecord& line = topology->tables->lines.records[index];
      if (line.refCount <= 0) return nullptr;
      if (count) *count = line.refCount;
      return line.refs;
    }
    case kChKindEdge:
      if (!isLiveElement(topology, kChKindEdge, index) || (topology->tables->edges.records[index].flags & kChEdge3D))
        return nullptr;
      if (count) *count = 1;
      // A feature on a single edge has its own geometry reference serve as a list of one,
      // direction bits included.
      return &feature->geomRef;
    default: return nullptr;
  }
}
