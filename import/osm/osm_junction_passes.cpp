// Passes III and IV of the OpenStreetMap reader: which OSM nodes become
// chart nodes (the junctions where edges end), nodes that share a position,
// the gaps of ways with missing nodes, and the edge count. Both read the
// ways' node lists that pass II recorded, not the file.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "convert/conv_text.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"
#include "platform/win/parallel_jobs.h"

namespace osm_detail {

namespace {

constexpr std::uint32_t kCarriesLineOrArea = 0x04 | 0x08 | 0x40 | 0x80;
constexpr int kJunction = 3;

void pushNd(OsmReader& r, std::uint64_t ref, bool passFive) {
  try {
    if (r.nds.size() == r.nds.capacity()) r.nds.reserve(r.nds.capacity() + 256);
    r.nds.push_back(ref);
  } catch (const std::bad_alloc&) {
    if (passFive)
      r.fatal("way #%llu: too many way nd refs (>%d)", static_cast<unsigned long long>(r.wayId), static_cast<int>(r.nds.size()));
    r.fatal("too many way nd refs (>%d)", static_cast<int>(r.nds.size()));
  }
}

void appendNd(OsmReader& r, const char** attributes, bool passFive) {
  std::uint64_t ref = 0;
  if (ReadRefAttribute(attributes, &ref)) pushNd(r, ref, passFive);
}

// One recorded node list: node table entries, null where the node is missing.
class WayNodes {
 public:
  WayNodes(OsmReader& r, const std::uint32_t* first, std::size_t count) : m_r(r), m_first(first), m_count(count) {}
  std::size_t size() const { return m_count; }
  OsmNodeRecord* operator[](std::size_t i) const {
    return m_first[i] == OsmWayNodeLists::kMissingNode ? nullptr : &m_r.nodes[m_first[i]];
  }
  // The id of the i-th node when it is present, else 0.
  std::uint64_t presentId(std::size_t i) const {
    const OsmNodeRecord* node = (*this)[i];
    return node ? node->id : 0;
  }

 private:
  OsmReader& m_r;
  const std::uint32_t* m_first;
  std::size_t m_count;
};

void markJunctions(OsmWayRecord& way, const WayNodes& list) {
  if (!(way.use & kCarriesLineOrArea)) return;
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    OsmNodeRecord* node = list[i];
    if (!node) continue;
    if (i == 0 || i + 1 == n) {
      BumpNodeUse(*node);
      BumpNodeUse(*node);
      continue;
    }
    const std::uint64_t previous = list.presentId(i - 1);
    const std::uint64_t next = list.presentId(i + 1);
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

void walkGaps(OsmReader& r, OsmWayRecord& way, const WayNodes& list) {
  if ((way.use & 0xFF) == 0) return;
  const std::size_t n = list.size();
  OsmNodeRecord* lastPresent = nullptr;
  bool afterGap = true;
  bool anyPresent = false;
  for (std::size_t i = 0; i < n; ++i) {
    OsmNodeRecord* node = list[i];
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

constexpr std::size_t kLookupBatch = std::size_t{1} << 15;
constexpr std::size_t kLookupChunk = std::size_t{1} << 12;  // ways found a chunk per job
constexpr std::size_t kLookupsHeld = std::size_t{64} << 20;  // bytes of refs handed over and not looked up

// The node table index of the node with this id, or kMissingNode; guess is
// the index after the one found last (a way's next node often follows it).
std::uint32_t nodeIndexOf(const std::vector<OsmNodeRecord>& nodes, std::uint64_t id, std::size_t& guess) {
  if (guess < nodes.size() && nodes[guess].id == id) return static_cast<std::uint32_t>(guess++);
  const auto at = std::lower_bound(nodes.begin(), nodes.end(), id,
                                   [](const OsmNodeRecord& n, std::uint64_t key) { return n.id < key; });
  if (at == nodes.end() || at->id != id) return OsmWayNodeLists::kMissingNode;
  guess = static_cast<std::size_t>(at - nodes.begin()) + 1;
  return static_cast<std::uint32_t>(guess - 1);
}

}  // namespace

// The batches of refs looked up on worker threads, their indices appended
// to the lists' nodeIndices in the order the batches were handed over; with
// no worker (one thread) each batch is looked up as it is handed over.
class OsmRefLookups {
 public:
  explicit OsmRefLookups(OsmReader& r)
      : m_queue(readerThreads(r) - 1, kLookupsHeld, [&r](Batch& batch) { lookUp(r, batch); },
                [&r](Batch& batch) { append(r, batch); }) {}

  void hand(std::vector<std::uint64_t>&& refs) {
    const std::size_t bytes = refs.size() * sizeof(std::uint64_t);
    m_queue.hand(Batch{std::move(refs), {}}, bytes);
  }
  void finish() { m_queue.finish(); }

 private:
  struct Batch {
    std::vector<std::uint64_t> refs;
    std::vector<std::uint32_t> indices;
  };
  // Reads only the nodes' ids, which nothing writes once ways come.
  static void lookUp(const OsmReader& r, Batch& batch) {
    batch.indices.resize(batch.refs.size());
    std::size_t guess = 0;
    for (std::size_t i = 0; i < batch.refs.size(); ++i) batch.indices[i] = nodeIndexOf(r.nodes, batch.refs[i], guess);
    releaseStorage(batch.refs);
  }
  static void append(OsmReader& r, Batch& batch) {
    std::vector<std::uint32_t>& indices = r.wayNodeLists.nodeIndices;
    indices.insert(indices.end(), batch.indices.begin(), batch.indices.end());
    releaseStorage(batch.indices);
  }

  ParallelJobs_OrderedQueue<Batch> m_queue;
};

namespace {

void handPendingRefs(OsmReader& r) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  if (lists.pendingRefs.empty()) return;
  if (!lists.lookups) lists.lookups = std::make_shared<OsmRefLookups>(r);
  std::vector<std::uint64_t> batch;
  batch.swap(lists.pendingRefs);
  lists.pendingRefs.reserve(kLookupBatch);
  lists.lookups->hand(std::move(batch));
}

// The lists' ways in the (sorted) way table, a chunk of lists per job.
void findListedWays(OsmReader& r) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  const std::size_t count = lists.wayIds.size();
  if (lists.wayRows.size() == count) return;
  lists.wayRows.assign(count, OsmWayNodeLists::kMissingNode);
  const unsigned threads = count < 2 * kLookupChunk ? 1 : readerThreads(r);
  ParallelJobs_Run((count + kLookupChunk - 1) / kLookupChunk, threads, [&](std::size_t chunk) {
    const std::size_t end = std::min(count, (chunk + 1) * kLookupChunk);
    for (std::size_t w = chunk * kLookupChunk; w < end; ++w) {
      if (const OsmWayRecord* way = r.findWay(lists.wayIds[w]))
        lists.wayRows[w] = static_cast<std::uint32_t>(way - r.ways.data());
    }
  });
}

// Every recorded list with its way, in file order; false after a fatal error.
template <typename Visit>
bool forEachWayNodeList(OsmReader& r, const char* phase, Visit visit) {
  lookUpPendingRefs(r);
  findListedWays(r);
  const OsmWayNodeLists& lists = r.wayNodeLists;
  for (std::uint64_t i = 0; i < lists.progressSteps; ++i) r.progress.Step();
  // The lists' nodes lie anywhere in the node table: those of the next
  // lists are fetched into the cache while a list is walked.
  constexpr std::size_t kFetchedAhead = 32;
  std::size_t begin = 0, fetched = 0;
  for (std::size_t w = 0; w < lists.wayIds.size(); ++w) {
    for (const std::size_t ahead = std::min(lists.nodeIndices.size(), lists.ends[w] + kFetchedAhead); fetched < ahead;
         ++fetched) {
      if (lists.nodeIndices[fetched] != OsmWayNodeLists::kMissingNode)
        __builtin_prefetch(&r.nodes[lists.nodeIndices[fetched]], 1);
    }
    OsmWayRecord* way = lists.wayRows[w] == OsmWayNodeLists::kMissingNode ? nullptr : &r.ways[lists.wayRows[w]];
    if (!way) {
      r.errorText = ConvFormat("way #%llu: cannot find way (%s)", idText(lists.wayIds[w]), phase);
      return false;
    }
    visit(*way, WayNodes(r, lists.nodeIndices.data() + begin, lists.ends[w] - begin));
    begin = lists.ends[w];
  }
  return true;
}

}  // namespace

void recordWayNodeStep(OsmReader& r, int kind) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  if (lists.closed) return;
  if (kind == kElemRelation) {
    lists.closed = true;
  } else if (kind == kElemNode) {
    ++lists.progressSteps;
  } else if (kind == kElemWay) {
    ++lists.progressSteps;
    r.nds.clear();
  }
}

void recordWayNd(OsmReader& r, const char** attributes) {
  if (!r.wayNodeLists.closed) appendNd(r, attributes, false);
}

void tablesNd(OsmReader& r, std::uint64_t ref) {
  if (!r.wayNodeLists.closed) pushNd(r, ref, false);
}

void geometryNd(OsmReader& r, std::uint64_t ref) { pushNd(r, ref, true); }

void elementTag(OsmReader& r, const char* key, const char* value) { AddTag(key, value, r.tags); }

void recordWayNodeList(OsmReader& r) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  if (lists.closed) return;
  if (r.nodes.size() >= OsmWayNodeLists::kMissingNode) r.fatal("too many nodes (%zu)", r.nodes.size());
  lists.pendingRefs.insert(lists.pendingRefs.end(), r.nds.begin(), r.nds.end());
  lists.listed += r.nds.size();
  lists.wayIds.push_back(r.wayId);
  lists.ends.push_back(lists.listed);
  if (lists.pendingRefs.size() >= kLookupBatch) handPendingRefs(r);
}

void lookUpPendingRefs(OsmReader& r) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  handPendingRefs(r);
  if (!lists.lookups) return;
  lists.lookups->finish();
  lists.lookups.reset();
  releaseStorage(lists.pendingRefs);
}

bool markAllJunctions(OsmReader& r) {
  return forEachWayNodeList(r, "phase 3", [](OsmWayRecord& way, const WayNodes& list) { markJunctions(way, list); });
}

bool walkAllGaps(OsmReader& r) {
  const bool walked =
      forEachWayNodeList(r, "phase 4", [&r](OsmWayRecord& way, const WayNodes& list) { walkGaps(r, way, list); });
  // The lists stay for the geometry pass: it meets the ways in the same
  // order and need not look their nodes up again.
  return walked;
}

const std::uint32_t* recordedWayNodes(OsmReader& r, OsmWayRecord** way) {
  OsmWayNodeLists& lists = r.wayNodeLists;
  const std::size_t w = lists.geometryWay;
  if (w >= lists.wayIds.size() || lists.wayIds[w] != r.wayId) return nullptr;
  ++lists.geometryWay;
  if (way && w < lists.wayRows.size() && lists.wayRows[w] != OsmWayNodeLists::kMissingNode)
    *way = &r.ways[lists.wayRows[w]];
  const std::size_t begin = w == 0 ? 0 : lists.ends[w - 1];
  if (lists.ends[w] - begin != r.nds.size()) return nullptr;
  return lists.nodeIndices.data() + begin;
}

namespace {

constexpr std::size_t kTwinSortSlices = 8;
constexpr std::size_t kTwinSortParallelFrom = 65536;  // fewer nodes sort faster than threads start
constexpr std::size_t kTwinFillChunk = std::size_t{1} << 16;

std::uint64_t positionKey(const OsmNodeRecord& node) {
  const auto ordered = [](std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; };
  return static_cast<std::uint64_t>(ordered(OsmNodeX(node))) << 32 | ordered(OsmNodeY(node));
}

unsigned twinThreads(const OsmReader& r) { return r.nodes.size() < kTwinSortParallelFrom ? 1 : readerThreads(r); }

}  // namespace

// A node's position as one number in the order of CompareNodePositions
// (x, then y, both signed), with its index to break ties; 12 bytes, not 16:
// a key per node, and the merges' buffer, are the load's largest blocks
// while they live.
struct __attribute__((packed, aligned(4))) OsmTwinOrder::PlacedNode {
  std::uint64_t position;
  std::uint32_t index;
  bool operator<(const PlacedNode& other) const {
    return position != other.position ? position < other.position : index < other.index;
  }
};
static_assert(sizeof(OsmTwinOrder::PlacedNode) == 12);

OsmTwinOrder::OsmTwinOrder(const OsmReader& r, bool aside) : m_count(r.nodes.size()) {
  const unsigned threads = twinThreads(r);
  // Left uninitialised: the jobs below write every key, each its own range
  // (and so the pages of the range are first touched on their threads).
  m_order.reset(new PlacedNode[m_count]);
  const auto takeKeys = [this, &r, threads] {
    ParallelJobs_Run((m_count + kTwinFillChunk - 1) / kTwinFillChunk, threads, [&](std::size_t chunk) {
      const std::size_t end = std::min(m_count, (chunk + 1) * kTwinFillChunk);
      for (std::size_t i = chunk * kTwinFillChunk; i < end; ++i) m_order[i] = {positionKey(r.nodes[i]), static_cast<std::uint32_t>(i)};
    });
  };
  // Keys are unique (the index breaks ties): the order is the same whatever
  // the slices, and whichever thread sorts.
  const auto sort = [this, threads] {
    ParallelJobs_Sort(m_order.get(), m_order.get() + m_count, kTwinSortSlices, threads, std::less<PlacedNode>());
  };
  if (aside) {
    try {
      m_sorting = std::thread([this, takeKeys, sort] {
        try {
          takeKeys();
          keysTaken();
          sort();
        } catch (...) {
          m_failure = std::current_exception();
          keysTaken();
        }
      });
      return;
    } catch (const std::system_error&) {
      // no thread to spare: sorted here
    }
  }
  takeKeys();
  keysTaken();
  sort();
}

OsmTwinOrder::~OsmTwinOrder() {
  if (m_sorting.joinable()) m_sorting.join();
}

void OsmTwinOrder::keysTaken() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_keysTaken = true;
  }
  m_keysChanged.notify_all();
}

void OsmTwinOrder::waitForKeys() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_keysChanged.wait(lock, [this] { return m_keysTaken; });
}

const OsmTwinOrder::PlacedNode* OsmTwinOrder::sorted() {
  if (m_sorting.joinable()) m_sorting.join();
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  return m_order.get();
}

void startTwinOrder(OsmReader& r) {
  if (twinThreads(r) > 1) r.twinOrder = std::make_shared<OsmTwinOrder>(r, true);
}

void twinPositionsTaken(OsmReader& r) {
  if (r.twinOrder) r.twinOrder->waitForKeys();
}

void linkTwinNodes(OsmReader& r) {
  const std::size_t count = r.nodes.size();
  const unsigned threads = twinThreads(r);
  std::shared_ptr<OsmTwinOrder> twins = std::move(r.twinOrder);
  if (!twins || twins->count() != count) twins = std::make_shared<OsmTwinOrder>(r, false);
  const OsmTwinOrder::PlacedNode* order = twins->sorted();
  ParallelJobs_Run((count + kTwinFillChunk - 1) / kTwinFillChunk, threads, [&](std::size_t chunk) {
    const std::size_t end = std::min(count, (chunk + 1) * kTwinFillChunk);
    for (std::size_t i = chunk * kTwinFillChunk; i < end; ++i) r.nodes[i].link = r.nodes[i].next = 0;
  });
  // Each node after the first of its position links to that first one. A
  // job takes the groups that begin in its range (finishing the last one
  // past its end), so every node is written by one job.
  ParallelJobs_Run((count + kTwinFillChunk - 1) / kTwinFillChunk, threads, [&](std::size_t chunk) {
    const std::size_t end = std::min(count, (chunk + 1) * kTwinFillChunk);
    std::size_t i = chunk * kTwinFillChunk;
    while (i > 0 && i < end && order[i].position == order[i - 1].position) ++i;
    while (i < end) {
      const std::size_t first = i;
      for (++i; i < count && order[i].position == order[first].position; ++i)
        r.nodes[order[i].index].next = order[first].index + 1ull;
    }
  });
}

// Pass V reads nds with the same helper.
void appendWayNd(OsmReader& r, const char** attributes) { appendNd(r, attributes, true); }

}  // namespace osm_detail
