#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "chart/algorithms/edge_merging.h"
#include "chart/model/attr_list.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/list_copy.h"
#include "platform/win/parallel_jobs.h"
#include "support/dictionary/dict_handle.h"

namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// Line features of these classes are not joined to a continuation that would
// have to be turned round.
bool protectedClass(int classCode) {
  return classCode == 40 || classCode == 94 || classCode == 108 || classCode == 109;
}

std::int32_t startNodeOf(const ChTopology* topology, ChElementRef ref) {
  const ChEdgeRecord& edge = topology->tables->edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.endNode : edge.beginNode;
}

std::int32_t endNodeOf(const ChTopology* topology, ChElementRef ref) {
  const ChEdgeRecord& edge = topology->tables->edges.records[chRefIndex(ref)];
  return (ref & kChRefReversed) ? edge.beginNode : edge.endNode;
}

bool isNodedPointSet(const ChTopology* topology, std::int32_t edge) {
  return (topology->tables->edges.records[edge].flags & (kChEdgeConnected | kChEdge3D)) ==
         (kChEdgeConnected | kChEdge3D);
}

bool inList(const ChElementRef* refs, std::int32_t count, std::int32_t edge) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (chRefIndex(refs[i]) == edge) return true;
  }
  return false;
}

// Every link of f (role and row) is among g's.
bool linksCovered(ChFeatureTable* table, const ChFeature* f, const ChFeature* g) {
  if (f->linkCount != g->linkCount) return false;
  const std::uint32_t* fLinks = ch_GetFeatureLinks(f, table);
  const std::uint32_t* gLinks = ch_GetFeatureLinks(g, table);
  for (std::uint32_t i = 0; i < f->linkCount; ++i) {
    if (!gLinks || std::find(gLinks, gLinks + g->linkCount, fLinks[i]) == gLinks + g->linkCount) return false;
  }
  return true;
}

}  // namespace

namespace {

// ch_FindContinuingFeature with the feature's edge list given: a feature
// whose joins are still being gathered holds more edges than its line.
std::uint32_t findContinuing(_chart_* chart, const ChFeature* feature, const ChElementRef* own, std::int32_t ownCount,
                             std::int32_t node, std::int32_t arrivingEdge, std::uint32_t* buffer) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  const md::UserSpan edges = md::elementUsers(topology, kChKindNode, node);
  const std::int32_t capacity = std::max<std::int32_t>(table->liveCount, 1);
  // Scratch room only when the caller gives none (the joins' search gives one).
  std::optional<md::ScratchArray<std::uint32_t>> ownRows;
  if (!buffer) ownRows.emplace(topology, capacity);
  std::uint32_t* rows = buffer ? buffer : ownRows->data();
  if (!rows) return 0;
  const std::int32_t selfRow = ch_FeatureRow(table, feature);
  std::uint32_t found = 0;
  for (std::int32_t e = edges.count - 1; e >= 0; --e) {
    const auto edge = static_cast<std::int32_t>(edges.users[e]);
    if (edge == arrivingEdge || inList(own, ownCount, edge) || isNodedPointSet(topology, edge)) continue;
    const std::int32_t n = ch_CopyElementFeatures(chart, kChKindEdge, edge, rows, capacity);
    for (std::int32_t i = n - 1; i >= 0; --i) {
      const auto row = static_cast<std::int32_t>(rows[i]);
      if (row == selfRow) continue;
      // Most features met at a node differ in their attributes: that is asked first.
      const ChFeature* other = ch_FeatureAt(table, row);
      if (!ch_SameAttributesExcept(feature, other, 0)) continue;
      std::int32_t count = 0;
      const ChElementRef* list = ch_FeatureEdgeList(other, topology, &count);
      if (!list) continue;
      if (found != 0 || !linksCovered(table, feature, other)) return 0;
      if (startNodeOf(topology, list[0]) == node) found = static_cast<std::uint32_t>(row) << 8 | 1;
      else if (endNodeOf(topology, list[count - 1]) == node) found = static_cast<std::uint32_t>(row) << 8 | 2;
    }
  }
  return found;
}

}  // namespace

std::uint32_t ch_FindContinuingFeature(_chart_* chart, const ChFeature* feature, std::int32_t node,
                                       std::int32_t arrivingEdge, std::uint32_t* buffer) {
  if (!chart || !chart->featureTable || !feature) return 0;
  std::int32_t ownCount = 0;
  const ChElementRef* own = ch_FeatureEdgeList(feature, &chart->topology, &ownCount);
  return findContinuing(chart, feature, own, ownCount, node, arrivingEdge, buffer);
}

namespace {

// ---- Equal edges --------------------------------------------------------------------

// The order of ch_ComparePointRuns up to the first vertex, held beside the
// run: most runs differ there, so sorting rarely reads the vertices (spread
// over the whole chart, a cache miss each). A coordinate's bytes compared from
// the lowest are its byte-swapped value compared as a number.
struct KeyedRun {
  std::uint32_t byteLength, firstX, firstY;
  std::int32_t edge;
  const _xy_* vertices;
  ChPointRun run() const { return {byteLength, edge, vertices}; }
};

std::uint32_t lowByteFirst(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return (v & 0xFF) << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
}

KeyedRun keyedRun(const ChPointRun& run) {
  const bool any = run.byteLength >= 8;
  return {run.byteLength, any ? lowByteFirst(run.vertices[0].x) : 0, any ? lowByteFirst(run.vertices[0].y) : 0,
          run.edge, run.vertices};
}

bool keyedLess(const KeyedRun& a, const KeyedRun& b) {
  if (a.byteLength != b.byteLength) return a.byteLength < b.byteLength;
  if (a.firstX != b.firstX) return a.firstX < b.firstX;
  if (a.firstY != b.firstY) return a.firstY < b.firstY;
  const ChPointRun runA = a.run(), runB = b.run();
  return ch_ComparePointRuns(&runA, &runB) < 0;
}

// A digest of a run's points in walking order (backwards: last to first):
// equal runs have equal digests.
std::uint64_t runDigest(const _xy_* v, std::int32_t n, bool backwards) {
  std::uint64_t digest = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const _xy_ p = v[backwards ? n - 1 - i : i];
    digest ^= std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32 | static_cast<std::uint32_t>(p.y);
    digest *= 0x100000001B3ull;
    digest ^= digest >> 29;
  }
  return digest;
}

// The live connected edges with vertices, last first, each forwards (+e)
// then backwards (-e): the order the runs are sorted in when they tie.
struct RunSlot {
  std::uint64_t digest;
  std::int32_t edge;  // signed: -e for the reversed run
};

// The order the slots are made in: higher edges first, each forwards before backwards.
bool inSlotOrder(std::int32_t a, std::int32_t b) {
  if (std::abs(a) != std::abs(b)) return std::abs(a) > std::abs(b);
  return a > b;
}

// Maps every edge that has the vertices of another (either way round) onto
// the first of its kind: +k same direction, -k reversed; 0 kept.
bool mapEqualEdges(ChTopology* topology, std::vector<std::int32_t>& map, std::vector<_xy_>& reversed,
                   unsigned threads) {
  const ChEdgeGroup& edges = topology->tables->edges;
  // Only runs whose digest another run shares can be equal to one: the rest
  // need neither a reversed copy nor a place in the sort.
  std::vector<RunSlot> slots;
  // Sized once: grown by doubling, the old and the new array would be held
  // together at the router's size.
  slots.reserve(2 * static_cast<std::size_t>(edges.count));
  for (std::int32_t e = edges.count - 1; e >= 1; --e) {
    const ChEdgeRecord& r = edges.records[e];
    if (!(r.flags & kChElemLive) || !(r.flags & kChEdgeConnected) || !r.vertices) continue;
    slots.push_back({0, e});
    slots.push_back({0, -e});
  }
  // Each slot's digest is its own: worked out on the threads.
  const std::size_t jobs = std::max<std::size_t>(1, std::min<std::size_t>(slots.size() / 4096, std::size_t{threads} * 4));
  ParallelJobs_Run(jobs, threads, [&](std::size_t job) {
    const std::size_t end = slots.size() * (job + 1) / jobs;
    for (std::size_t k = slots.size() * job / jobs; k < end; ++k) {
      const ChEdgeRecord& r = edges.records[std::abs(slots[k].edge)];
      slots[k].digest = runDigest(r.vertices, r.vertexCount, slots[k].edge < 0);
    }
  });
  // The slots themselves are sorted, not a copy of their digests: at the
  // router's size another array of them is megabytes of fresh pages. In
  // place: a merge of sorted slices would want a buffer of half the array
  // beside it.
  std::sort(slots.begin(), slots.end(), [](const RunSlot& a, const RunSlot& b) { return a.digest < b.digest; });
  std::vector<std::int32_t> shared;  // signed edges, as in the slots
  for (std::size_t k = 0; k < slots.size();) {
    std::size_t end = k + 1;
    while (end < slots.size() && slots[end].digest == slots[k].digest) ++end;
    for (std::size_t i = k; end - k > 1 && i < end; ++i) shared.push_back(slots[i].edge);
    k = end;
  }
  std::sort(shared.begin(), shared.end(), inSlotOrder);
  std::size_t total = 0;
  for (const std::int32_t edge : shared) {
    if (edge < 0) total += static_cast<std::size_t>(edges.records[-edge].vertexCount);
  }
  reversed.resize(total);
  std::vector<KeyedRun> runs;
  runs.reserve(shared.size());
  std::size_t used = 0;
  for (const std::int32_t edge : shared) {
    const ChEdgeRecord& r = edges.records[std::abs(edge)];
    const auto bytes = static_cast<std::uint32_t>(r.vertexCount) * 8u;
    if (edge > 0) {
      runs.push_back(keyedRun({bytes, edge, r.vertices}));
      continue;
    }
    _xy_* back = reversed.data() + used;
    std::reverse_copy(r.vertices, r.vertices + r.vertexCount, back);
    used += static_cast<std::size_t>(r.vertexCount);
    runs.push_back(keyedRun({bytes, edge, back}));
  }
  std::stable_sort(runs.begin(), runs.end(), keyedLess);
  bool any = false;
  for (std::size_t leader = 0; leader < runs.size();) {
    std::size_t next = leader + 1;
    const ChPointRun leading = runs[leader].run();
    while (next < runs.size()) {
      const ChPointRun candidate = runs[next].run();
      if (ch_ComparePointRuns(&leading, &candidate) != 0) break;
      ++next;
    }
    for (std::size_t i = leader + 1; i < next; ++i) {
      std::int32_t a = runs[leader].edge;
      if (map[static_cast<std::size_t>(std::abs(a))] != 0) {
        const std::int32_t target = map[static_cast<std::size_t>(std::abs(a))];
        a = a < 0 ? -target : target;
      }
      const std::int32_t b = runs[i].edge;
      if (a == -b || std::abs(a) == std::abs(b)) continue;
      map[static_cast<std::size_t>(std::abs(b))] = b > 0 ? a : -a;
      any = true;
    }
    leader = next;
  }
  return any;
}

// A reference to a mapped edge turned to its target (0x10 toggled for a reversed mapping).
bool redirect(const std::vector<std::int32_t>& map, ChElementRef& ref) {
  const std::int32_t index = chRefIndex(ref);
  if (index <= 0 || static_cast<std::size_t>(index) >= map.size() || map[static_cast<std::size_t>(index)] == 0)
    return false;
  const std::int32_t target = map[static_cast<std::size_t>(index)];
  ref = chMakeRef(std::abs(target), chRefBits(ref) ^ (target < 0 ? kChRefReversed : 0u));
  return true;
}

int redirectToEqualEdges(_chart_* chart, const std::vector<std::int32_t>& map) {
  ChTopology* topology = &chart->topology;
  ChElementTables* t = topology->tables;
  std::vector<ChElementRef> refs;
  for (std::int32_t l = t->lines.count - 1; l >= 1; --l) {
    if (!isLiveElement(topology, kChKindLine, l)) continue;
    const ChLineRecord& line = t->lines.records[l];
    refs.assign(line.refs, line.refs + line.refCount);
    bool changed = false;
    for (ChElementRef& ref : refs) changed = redirect(map, ref) || changed;
    if (!changed) continue;
    const int edited = ch_EditLine(topology, l, static_cast<std::int32_t>(refs.size()), refs.data());
    if (edited != CH_OK) return edited;
  }
  for (std::int32_t a = t->areas.count - 1; a >= 1; --a) {
    if (!isLiveElement(topology, kChKindArea, a)) continue;
    const ChAreaRecord& area = t->areas.records[a];
    refs.assign(area.refs, area.refs + area.refCount);
    bool changed = false;
    for (ChElementRef& ref : refs) {
      if (ref & kChKindEdge) changed = redirect(map, ref) || changed;
    }
    if (!changed) continue;
    const int edited = ch_EditArea(topology, a, static_cast<std::int32_t>(refs.size()), refs.data());
    if (edited != CH_OK) return edited;
  }
  ChFeatureTable* table = chart->featureTable;
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    ChFeature* record = ch_FeatureAt(table, row);
    if (!record || !(record->flags & kChFeatureLive) || !ch_FeatureHasGeometry(record)) continue;
    ChElementRef ref = record->geomRef;
    if (chart::model::tableKind(ref) != kChKindEdge) continue;
    const std::int32_t target = map[static_cast<std::size_t>(chRefIndex(ref))];
    if (target == 0) continue;
    const ChElementRef moved = chMakeRef(std::abs(target), chRefBits(ref));
    ch_UnlinkFeatureGeometry(record, nullptr, chart);
    const int attached = ch_SetFeatureGeometry(record, 1, &moved, chart);
    if (attached != 0) return attached;
  }
  for (std::int32_t e = static_cast<std::int32_t>(map.size()) - 1; e >= 1; --e) {
    if (map[static_cast<std::size_t>(e)] == 0) continue;
    const int deleted = ch_DeleteEdge(topology, e);
    if (deleted != CH_OK) return deleted;
  }
  return CH_OK;
}

// ---- Joining line features ---------------------------------------------------------------

bool directionMattersInDictionary(const ChFeatureTable* table, const ChFeature* record) {
  const int index = ch_GetFeatureDictIndex(record);
  if (index < 0 || index >= table->dictionaryCount) return false;
  const std::int32_t version = Dict_GetVersion(table->dictionaries[index]);
  return version == 2 || std::abs(version) % 10 == 3;
}

struct Join {
  std::vector<ChElementRef> chain;
  std::int32_t other = -1;
};

void appendList(std::vector<ChElementRef>& chain, const ChElementRef* refs, std::int32_t count, bool reversed) {
  const std::size_t start = chain.size();
  chain.insert(chain.end(), refs, refs + count);
  if (reversed) ch_ReverseEdgeRefs(count, chain.data() + start);
}

// What the feature, holding the edges of own, joins with at its start or
// end; false when it is done.
bool findJoin(_chart_* chart, std::int32_t row, const std::vector<ChElementRef>& ownChain, int directionFixed,
              std::uint32_t* buffer, Join& join) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  const ChFeature* f = ch_FeatureAt(table, row);
  const ChElementRef* own = ownChain.data();
  const auto count = static_cast<std::int32_t>(ownChain.size());
  if (count == 0) return false;
  const bool protectedF = protectedClass(ch_GetFeatureCode(f));
  auto listOf = [&](std::int32_t other, std::int32_t* n) {
    return ch_FeatureEdgeList(ch_FeatureAt(table, other), topology, n);
  };
  if (isNodedPointSet(topology, chRefIndex(own[0]))) return false;
  const std::uint32_t atStart =
      findContinuing(chart, f, own, count, startNodeOf(topology, own[0]), chRefIndex(own[0]), buffer);
  if (atStart != 0) {
    const auto other = static_cast<std::int32_t>(atStart >> 8);
    std::int32_t n = 0;
    const ChElementRef* refs = listOf(other, &n);
    if ((atStart & 0xFF) == 2) {
      appendList(join.chain, refs, n, false);
      appendList(join.chain, own, count, false);
      join.other = other;
      return true;
    }
    if (!directionFixed) {
      if (protectedF && directionMattersInDictionary(table, f)) return false;
      appendList(join.chain, refs, n, true);
      appendList(join.chain, own, count, false);
      join.other = other;
      return true;
    }
  }
  const ChElementRef last = own[count - 1];
  if (isNodedPointSet(topology, chRefIndex(last))) return false;
  const std::uint32_t atEnd =
      findContinuing(chart, f, own, count, endNodeOf(topology, last), chRefIndex(last), buffer);
  if (atEnd == 0) return false;
  const auto other = static_cast<std::int32_t>(atEnd >> 8);
  std::int32_t n = 0;
  const ChElementRef* refs = listOf(other, &n);
  const bool starts = (atEnd & 0xFF) == 1;
  if (!starts && (directionFixed || protectedF)) return false;
  appendList(join.chain, own, count, false);
  appendList(join.chain, refs, n, !starts);
  join.other = other;
  return true;
}

// The other feature of a join goes at once (as every later search must see
// it gone); its line when it had one is noted for deletion.
void dropJoined(_chart_* chart, std::int32_t other, std::vector<std::int32_t>& lines) {
  const ChFeature* record = ch_FeatureAt(chart->featureTable, other);
  const ChElementRef ref = record->geomRef;
  const bool hadLine = ch_FeatureHasGeometry(record) && chart::model::tableKind(ref) == kChKindLine;
  ch_DeleteFeature(chart, other);
  if (hadLine) lines.push_back(chRefIndex(ref));
}

// The feature takes one new line over its whole joined chain; its old line
// and those of the features it took in go.
int applyChain(_chart_* chart, std::int32_t row, const std::vector<ChElementRef>& chain,
               const std::vector<std::int32_t>& joinedLines) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  std::int32_t line = 0;
  const int created = ch_CreateLine(topology, &line, static_cast<std::int32_t>(chain.size()), chain.data());
  if (created != CH_OK) return created;
  ChFeature* f = ch_FeatureAt(table, row);
  const ChElementRef oldRef = f->geomRef;
  const bool hadLine = chart::model::tableKind(oldRef) == kChKindLine;
  ch_UnlinkFeatureGeometry(f, nullptr, chart);
  const ChElementRef ref = chMakeRef(line, kChKindLine);
  const int attached = ch_SetFeatureGeometry(f, 1, &ref, chart);
  if (attached != 0) return attached;
  if (hadLine) ch_DeleteLine(topology, chRefIndex(oldRef));
  for (const std::int32_t joined : joinedLines) ch_DeleteLine(topology, joined);
  return CH_OK;
}

// Whether a feature may join another: some other feature on an edge at
// either end of its edge list has its attributes. A feature that may not
// finds no join in joinLineFeatures either: joins only put a feature on the
// edges of one with its attributes, so a feature of other attributes never
// comes to its ends.
constexpr std::int32_t kMayJoinRows = 256;

bool mayJoin(_chart_* chart, const ChFeature* feature, std::uint32_t* buffer) {
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  std::int32_t count = 0;
  const ChElementRef* own = ch_FeatureEdgeList(feature, topology, &count);
  if (!own || count == 0) return false;
  const std::int32_t selfRow = ch_FeatureRow(table, feature);
  for (const std::int32_t node : {startNodeOf(topology, own[0]), endNodeOf(topology, own[count - 1])}) {
    const md::UserSpan edges = md::elementUsers(topology, kChKindNode, node);
    for (std::int32_t e = 0; e < edges.count; ++e) {
      const std::int32_t n =
          ch_CopyElementFeatures(chart, kChKindEdge, static_cast<std::int32_t>(edges.users[e]), buffer, kMayJoinRows);
      // An edge of more users than the buffer holds is not searched: the feature may join.
      if (n >= kMayJoinRows) return true;
      for (std::int32_t i = 0; i < n; ++i) {
        const auto row = static_cast<std::int32_t>(buffer[i]);
        if (row != selfRow && ch_SameAttributesExcept(feature, ch_FeatureAt(table, row), 0)) return true;
      }
    }
  }
  return false;
}

// mayJoin for every row, on the threads; empty with one thread (every row
// may join then).
std::vector<char> rowsThatMayJoin(_chart_* chart, const std::vector<std::int32_t>& rows, unsigned threads) {
  if (threads < 2 || rows.empty()) return {};
  std::vector<char> may(rows.size(), 0);
  const std::size_t jobs = std::min<std::size_t>(rows.size(), std::size_t{threads} * 4);
  ParallelJobs_Run(jobs, threads, [&](std::size_t job) {
    std::vector<std::uint32_t> buffer(kMayJoinRows);
    const std::size_t end = rows.size() * (job + 1) / jobs;
    for (std::size_t k = rows.size() * job / jobs; k < end; ++k)
      may[k] = mayJoin(chart, ch_FeatureAt(chart->featureTable, rows[k]), buffer.data()) ? 1 : 0;
  });
  return may;
}

int joinLineFeatures(_chart_* chart, int directionFixed, unsigned threads) {
  ChFeatureTable* table = chart->featureTable;
  if (!table) return CH_OK;
  std::vector<std::int32_t> rows;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature* record = ch_FeatureAt(table, row);
    if (!record || !(record->flags & kChFeatureLive) || !ch_FeatureHasGeometry(record)) continue;
    const std::uint32_t kind = chart::model::tableKind(record->geomRef);
    if (kind == kChKindEdge || kind == kChKindLine) rows.push_back(row);
  }
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(std::max<std::int32_t>(table->liveCount, 1)));
  ch_BuildUseCountBlock(table);
  const std::vector<char> may = rowsThatMayJoin(chart, rows, threads);
  int result = CH_OK;
  // Each feature gathers its whole chain of joins before it takes one line
  // over it: taking a new line at every join made a street of n pieces cost
  // n² reference updates.
  for (std::size_t head = 0; head < rows.size() && result == CH_OK; ++head) {
    const ChFeature* record = ch_FeatureAt(table, rows[head]);
    if (!record || !(record->flags & kChFeatureLive) || (!may.empty() && !may[head])) continue;
    std::int32_t count = 0;
    const ChElementRef* own = ch_FeatureEdgeList(record, &chart->topology, &count);
    if (!own) continue;
    std::vector<ChElementRef> chain(own, own + count);
    std::vector<std::int32_t> joinedLines;
    bool joined = false;
    for (Join join; findJoin(chart, rows[head], chain, directionFixed, buffer.data(), join); join = Join{}) {
      dropJoined(chart, join.other, joinedLines);
      chain = std::move(join.chain);
      joined = true;
    }
    if (joined) result = applyChain(chart, rows[head], chain, joinedLines);
  }
  ch_DropUseCountBlock(table);
  return result;
}

// ---- Tidying --------------------------------------------------------------------------------

// Two distinct edges at the node, unused by features, of equal attributes
// and containers, neither carrying a feature that keeps its course.
bool nodeJoinsTwoEdges(_chart_* chart, std::int32_t node, std::uint32_t* buffer) {
  ChTopology* topology = &chart->topology;
  const ChElementTables* t = topology->tables;
  const md::UserSpan edges = md::elementUsers(topology, kChKindNode, node);
  if (edges.count != 2 || edges.users[0] == edges.users[1]) return false;
  const auto e1 = static_cast<std::int32_t>(edges.users[0]), e2 = static_cast<std::int32_t>(edges.users[1]);
  if (t->edges.crossRefs[e1].featureUserCount > 0 || t->edges.crossRefs[e2].featureUserCount > 0) return false;
  const md::UserSpan users1 = md::elementUsers(topology, kChKindEdge, e1);
  const md::UserSpan users2 = md::elementUsers(topology, kChKindEdge, e2);
  if (ch_SameElementList(users1.users, users1.count, users2.count, users2.users) != 0) return false;
  if (t->edges.idAttrs && ch_CompareElementAttrs(kChKindEdge, &t->edges.idAttrs[e1], kChKindEdge, &t->edges.idAttrs[e2]) != 0)
    return false;
  return !ch_EdgeHasProtectedFeature(chart, e1, buffer) && !ch_EdgeHasProtectedFeature(chart, e2, buffer);
}

void tidyLinesAndNodes(_chart_* chart) {
  ChTopology* topology = &chart->topology;
  for (std::int32_t l = topology->tables->lines.count - 1; l >= 1; --l) {
    if (isLiveElement(topology, kChKindLine, l)) ch_DeleteLine(topology, l);
  }
  const std::int32_t capacity = chart->featureTable ? std::max<std::int32_t>(chart->featureTable->liveCount, 1) : 1;
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(capacity));
  for (std::int32_t node = topology->tables->nodes.count - 1; node >= 1; --node) {
    if (isLiveElement(topology, kChKindNode, node) && nodeJoinsTwoEdges(chart, node, buffer.data()))
      ch_MergeEdgesAtNode(chart, node);
  }
}

}  // namespace

int ch_MergeEqualEdges(_chart_* chart, int directionFixed, int tidyUp, unsigned threads) try {
  if (!chart) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  if (!topology->tables || !(topology->tables->presence & kChHasCrossRefs)) return CH_BAD_TABLES;
  std::vector<std::int32_t> map(static_cast<std::size_t>(topology->tables->edges.count), 0);
  std::vector<_xy_> reversed;
  if (mapEqualEdges(topology, map, reversed, std::max(threads, 1u))) {
    const int redirected = redirectToEqualEdges(chart, map);
    if (redirected != CH_OK) return redirected;
  }
  const int joined = joinLineFeatures(chart, directionFixed, threads);
  if (joined != CH_OK) return joined;
  if (tidyUp) tidyLinesAndNodes(chart);
  return CH_OK;
} catch (const std::bad_alloc&) {
  return CH_NO_MEMORY;
}
