// Passes III and IV of the OpenStreetMap reader: which OSM nodes become
// chart nodes (the junctions where edges end), nodes that share a position,
// the gaps of ways with missing nodes, and the edge count. Both read the
// ways' node lists that pass II recorded, not the file.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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
  // The i-th node as its table index + 1 when it is present, else 0 (as
  // is one of id 0): the ids are unique once ways come, so two entries
  // name one node exactly when their ids are equal.
  std::uint32_t presentNode(std::size_t i) const {
    const OsmNodeRecord* node = (*this)[i];
    return node && node->id != 0 ? m_first[i] + 1 : 0;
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
    const std::uint32_t previous = list.presentNode(i - 1);
    const std::uint32_t next = list.presentNode(i + 1);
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

// The node table index of the node with this id, or kMissingNode.
std::uint32_t nodeIndexOf(const OsmNodeTable& nodes, std::uint64_t id, std::size_t& guess) {
  const std::size_t at = nodeIndexNear(nodes, id, guess);
  return at == nodes.size() ? OsmWayNodeLists::kMissingNode : static_cast<std::uint32_t>(at);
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
  // Every index is in: the lists stay through pass V without room to grow.
  r.wayNodeLists.nodeIndices.shrink_to_fit();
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

void prefetchNextWayNodes(const OsmReader& r) {
  constexpr std::size_t kMostPrefetched = 256;  // a long way's first stretch: the rest arrives while it is cut
  const OsmWayNodeLists& lists = r.wayNodeLists;
  const std::size_t w = lists.geometryWay;
  if (w >= lists.ends.size()) return;
  const std::size_t begin = w == 0 ? 0 : lists.ends[w - 1];
  const std::size_t end = std::min(lists.ends[w], begin + kMostPrefetched);
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t index = lists.nodeIndices[i];
    if (index < r.nodes.size()) __builtin_prefetch(&r.nodes[index]);
  }
  if (w < lists.wayRows.size() && lists.wayRows[w] < r.ways.size()) __builtin_prefetch(&r.ways[lists.wayRows[w]]);
}

namespace {

constexpr std::size_t kTwinBucketBits = 12;
constexpr std::size_t kTwinBuckets = std::size_t{1} << kTwinBucketBits;
constexpr std::size_t kTwinBucketsPerJob = 64;
constexpr std::size_t kTwinParallelFrom = 65536;  // fewer nodes link faster than threads start
constexpr std::size_t kTwinFillChunk = std::size_t{1} << 16;

// A node's position as one number in the order of CompareNodePositions
// (x, then y, both signed), with its index to break ties.
struct PlacedNode {
  std::uint64_t position;
  std::uint32_t index;
  bool operator<(const PlacedNode& other) const {
    return position != other.position ? position < other.position : index < other.index;
  }
};

std::uint64_t positionKey(const OsmNodeRecord& node) {
  const auto ordered = [](std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; };
  return static_cast<std::uint64_t>(ordered(OsmNodeX(node))) << 32 | ordered(OsmNodeY(node));
}

// Nodes at one position always fall into one bucket; the multiplier spreads
// nearby positions over all of them.
std::size_t twinBucket(std::uint64_t position) {
  return static_cast<std::size_t>((position * 0x9E3779B97F4A7C15ull) >> (64 - kTwinBucketBits));
}

}  // namespace

// A sorted copy of the whole table would cost 16 bytes per node (and as
// much again to merge it) at the import's busiest moment. Instead the nodes'
// indices are put in order of a position bucket (4 bytes a node: a counting
// sort, each range of nodes counting and placing its own), and a job then
// sorts just the nodes of its buckets. Every node at one position meets the
// others in the same bucket, so the links are the same whatever the threads.
void linkTwinNodes(OsmReader& r) {
  const std::size_t count = r.nodes.size();
  const unsigned threads = count < kTwinParallelFrom ? 1 : readerThreads(r);
  const std::size_t chunks = (count + kTwinFillChunk - 1) / kTwinFillChunk;
  std::vector<std::uint32_t> places(chunks * kTwinBuckets, 0);  // per range and bucket: its count, then its place
  const auto forEachRange = [&](auto visit) {
    ParallelJobs_Run(chunks, threads, [&](std::size_t chunk) {
      std::uint32_t* perBucket = places.data() + chunk * kTwinBuckets;
      const std::size_t end = std::min(count, (chunk + 1) * kTwinFillChunk);
      for (std::size_t i = chunk * kTwinFillChunk; i < end; ++i) visit(i, perBucket[twinBucket(positionKey(r.nodes[i]))]);
    });
  };
  forEachRange([&](std::size_t i, std::uint32_t& counted) {
    r.nodes[i].link = r.nodes[i].next = 0;
    ++counted;
  });
  std::vector<std::uint32_t> bucketEnds(kTwinBuckets);
  std::uint32_t placed = 0;
  for (std::size_t b = 0; b < kTwinBuckets; ++b) {
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      const std::uint32_t counted = places[chunk * kTwinBuckets + b];
      places[chunk * kTwinBuckets + b] = placed;
      placed += counted;
    }
    bucketEnds[b] = placed;
  }
  const std::unique_ptr<std::uint32_t[]> members(new std::uint32_t[count]);
  forEachRange([&](std::size_t i, std::uint32_t& place) { members[place++] = static_cast<std::uint32_t>(i); });
  // Each node after the first of its position links to that first one.
  ParallelJobs_Run(kTwinBuckets / kTwinBucketsPerJob, threads, [&](std::size_t job) {
    std::vector<PlacedNode> bucket;
    for (std::size_t b = job * kTwinBucketsPerJob; b < (job + 1) * kTwinBucketsPerJob; ++b) {
      bucket.clear();
      for (std::uint32_t k = b == 0 ? 0 : bucketEnds[b - 1]; k < bucketEnds[b]; ++k)
        bucket.push_back({positionKey(r.nodes[members[k]]), members[k]});
      std::sort(bucket.begin(), bucket.end());
      for (std::size_t i = 0; i < bucket.size();) {
        const std::size_t first = i;
        for (++i; i < bucket.size() && bucket[i].position == bucket[first].position; ++i)
          r.nodes[bucket[i].index].next = bucket[first].index + 1;
      }
    }
  });
}

// Pass V reads nds with the same helper.
void appendWayNd(OsmReader& r, const char** attributes) { appendNd(r, attributes, true); }

}  // namespace osm_detail
