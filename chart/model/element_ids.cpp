/*
 * Keeps the ten-byte identifiers of nodes and edges: builds their tables, generates values, and
 * stores, reads and searches them. Loading or copying a chart asks the option that applies to the
 * thread, drops the old tables, allocates zeroed ones and fills them from a stored block, from
 * another chart or by generation. A generated identifier sits in a per-thread buffer, so it must
 * be copied before the same thread generates again. Searches and bulk generation test the presence
 * bit before they touch a table and skip slot 0, which lets a search return 0 for no match.
 */
#include "chart/model/element_ids.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "chart/model/element_attr_block.h"
#include "chart/model/element_tables.h"
#include "support/tool/options.h"

namespace {

// Process-wide generator state. The counter and the buffer handed back are
// safe for charts edited on several threads at once (the export writes its
// cells so); the clock and the record name are set by tests only.
std::time_t systemClock() { return std::time(nullptr); }
// Neither this pointer nor the record name is atomic or per thread, so change them only while no
// other thread generates identifiers.
chart::model::IdClock g_clock = systemClock;
thread_local std::uint8_t g_idBuffer[kChElementIdSize];
std::atomic<std::uint32_t> g_idCounter{0};
std::uint8_t g_nodeRecordName = kChRecordIsolatedNode;
thread_local bool g_noIdTables = false;

// (day of the year x 1000 + hour x 60 + minute) x 10000 of the current UTC
// time, in 32-bit arithmetic; the day of the year counts from 1.
std::uint32_t timeBase() {
  const std::time_t now = g_clock();
  std::tm utc{};
  gmtime_r(&now, &utc);
  const auto day = static_cast<std::uint32_t>(utc.tm_yday + 1);
  const auto minutes = static_cast<std::uint32_t>(utc.tm_hour * 60 + utc.tm_min);
  // The largest base, day 366 at 23:59, is (366000 + 1439) x 10000 = 3674390000 and still fits 32
  // bits.
  return (day * 1000u + minutes) * 10000u;
}

// Fills the buffer: record name, record number time base + count + counter.
const std::uint8_t* generate(std::uint8_t recordName, std::int32_t count) {
  const std::uint32_t counter = ++g_idCounter;
  // With a count of 4 and the counter raised to 7, the number is the time base + 11. The counter
  // moves on each call, so identifiers made in a row differ even while the minute and the count
  // stay the same.
  const std::uint32_t number = timeBase() + static_cast<std::uint32_t>(count) + counter;
  std::memset(g_idBuffer, 0, sizeof(g_idBuffer));
  g_idBuffer[0] = recordName;
  // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01 in bytes
  // 1-4. Bytes 5-9 stay zero from the memset.
  for (int i = 0; i < 4; ++i) g_idBuffer[1 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  return g_idBuffer;
}

// The order of the tests decides for masks with several bits. The 3D test must precede the edge
// test, or a mask with both bits would get an edge record name. The 3D branch also takes the node
// count and a fixed record name, which setNodeRecordName does not change.
const std::uint8_t* generateFor(const ChTopology* topology, std::uint32_t kindMask) {
  const ChElementTables* t = topology ? topology->tables : nullptr;
  const std::int32_t nodeCount = t ? t->nodes.count : 0;
  const std::int32_t edgeCount = t ? t->edges.count : 0;
  if (kindMask & kChKindNode) return generate(g_nodeRecordName, nodeCount);
  if (kindMask & kChRef3D) return generate(kChRecordIsolatedNode, nodeCount);
  if (kindMask & kChKindEdge) return generate(kChRecordEdge, edgeCount);
  return nullptr;
}

// Bulk generation, from the last element to the first.
void generateAll(ChTopology* topology, std::uint32_t kindMask) {
  ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !(t->presence & kChHasIdAttrs)) return;
  if (kindMask & kChKindNode) {
    // With a count of 4 and every node live, node 3 is served first and node 1 last, so node 1
    // gets the highest counter value. Dead slots use up no counter value.
    for (std::int32_t i = t->nodes.count - 1; i >= 1; --i) {
      if (t->nodes.records[i].flags & kChNodeLive)
        std::memcpy(t->nodes.idAttrs[i].id, generateFor(topology, kChKindNode), kChElementIdSize);
    }
  }
  if (kindMask & kChKindEdge) {
    for (std::int32_t i = t->edges.count - 1; i >= 1; --i) {
      const std::uint16_t flags = t->edges.records[i].flags;
      // A live edge that is neither connected nor 3D is passed over by both loops and keeps the
      // bytes it has. One that is both is written twice, raises the counter twice and keeps the
      // second identifier.
      if ((flags & kChElemLive) && (flags & kChEdgeConnected))
        std::memcpy(t->edges.idAttrs[i].id, generateFor(topology, kChKindEdge), kChElementIdSize);
    }
    // 3D point sets carry node record names; a connected 3D edge ends up with one too.
    for (std::int32_t i = t->edges.count - 1; i >= 1; --i) {
      const std::uint16_t flags = t->edges.records[i].flags;
      if ((flags & kChElemLive) && (flags & kChEdge3D))
        std::memcpy(t->edges.idAttrs[i].id, generateFor(topology, kChKind3DEdge), kChElementIdSize);
    }
  }
}

// Must succeed before idRecord is called. The kind is folded to its table first, so the edge
// variants pass as edges, while lines and areas are refused because they have no identifier
// record.
int checkIdTarget(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (!topology || !topology->tables || !(topology->tables->presence & kChHasIdAttrs)) return CH_BAD_TABLES;
  const std::uint32_t table = chart::model::tableKind(kind);
  if (table != kChKindNode && table != kChKindEdge) return CH_WRONG_KIND;
  return chart::model::checkElementIndex(topology, table, index);
}

// Does no checks of its own: any kind that is not a node is taken as an edge, and the index is
// used as it comes.
ChIdAttrRecord& idRecord(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  ChElementTables* t = topology->tables;
  return chart::model::tableKind(kind) == kChKindNode ? t->nodes.idAttrs[index] : t->edges.idAttrs[index];
}

// The lowest live record of a table whose identifier matches in the leading bytes.
template <class Record>
std::int32_t findById(const Record* records, const ChIdAttrRecord* idAttrs, std::int32_t count, std::uint16_t liveBit,
                      const std::uint8_t* identifier, std::size_t compareBytes) {
  if (!idAttrs || !identifier) return 0;
  // The upper limit keeps memcmp inside the ten bytes of a stored identifier.
  if (compareBytes == 0 || compareBytes > kChElementIdSize) compareBytes = kChElementIdSize;
  // The identifiers first, and by their second byte (the low byte of the
  // record number) before a whole compare: that rules out nearly every
  // element without a call or a look at the element records.
  const std::size_t probe = compareBytes > 1 ? 1 : 0;
  // When only one byte is compared the probe is byte 0, since byte 1 may then differ in a valid
  // match.
  for (std::int32_t i = 1; i < count; ++i) {
    if (idAttrs[i].id[probe] != identifier[probe]) continue;
    if (std::memcmp(idAttrs[i].id, identifier, compareBytes) == 0 && (records[i].flags & liveBit)) return i;
  }
  return 0;
}

std::int32_t findNode(const ChTopology* topology, const std::uint8_t* identifier, std::size_t compareBytes) {
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !(t->presence & kChHasIdAttrs)) return 0;
  return findById(t->nodes.records, t->nodes.idAttrs, t->nodes.count, kChNodeLive, identifier, compareBytes);
}

std::int32_t findEdge(const ChTopology* topology, const std::uint8_t* identifier, std::size_t compareBytes) {
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !(t->presence & kChHasIdAttrs)) return 0;
  return findById(t->edges.records, t->edges.idAttrs, t->edges.count, kChElemLive, identifier, compareBytes);
}

// Record name and record number: the part of an identifier lookups compare.
constexpr std::size_t kIdKeyBytes = 5;

// Fresh zero-filled identifier/attribute and side tables at the current capacities.
int makeIdAttrTables(ChTopology* topology) {
  ChElementTables* t = topology->tables;
  ToolHeap* heap = topology->elementHeap;
  // Sized by capacity, not count, so slots the element tables have yet to use are covered too.
  auto* nodeIds = static_cast<ChIdAttrRecord*>(Tool_HeapCalloc(heap, t->nodes.capacity, sizeof(ChIdAttrRecord)));
  auto* edgeIds = static_cast<ChIdAttrRecord*>(Tool_HeapCalloc(heap, t->edges.capacity, sizeof(ChIdAttrRecord)));
  auto* lineSide = static_cast<ChSideRecord*>(Tool_HeapCalloc(heap, t->lines.capacity, sizeof(ChSideRecord)));
  auto* areaSide = static_cast<ChSideRecord*>(Tool_HeapCalloc(heap, t->areas.capacity, sizeof(ChSideRecord)));
  // All four blocks are had before any pointer is stored; on failure those obtained are released
  // and the tables block is left as it was.
  if (!nodeIds || !edgeIds || !lineSide || !areaSide) {
    for (void* block : {static_cast<void*>(nodeIds), static_cast<void*>(edgeIds), static_cast<void*>(lineSide),
                        static_cast<void*>(areaSide)}) {
      if (block) Tool_HeapFree(heap, block);
    }
    return CH_NO_MEMORY;
  }
  // The old pointers are overwritten without being freed, so callers drop the previous tables
  // first.
  t->nodes.idAttrs = nodeIds;
  t->edges.idAttrs = edgeIds;
  t->lines.side = lineSide;
  t->areas.side = areaSide;
  t->presence |= kChHasIdAttrs;
  return CH_OK;
}

}  // namespace

namespace chart::model {

std::time_t idClockNow() { return g_clock(); }

IdClock setIdClock(IdClock clock) {
  const IdClock previous = g_clock;
  g_clock = clock ? clock : systemClock;
  return previous;
}

std::uint8_t setNodeRecordName(std::uint8_t recordName) {
  const std::uint8_t previous = g_nodeRecordName;
  g_nodeRecordName = recordName;
  return previous;
}

std::uint32_t idGeneratorCounter() { return g_idCounter; }

// Saving the earlier value makes scopes nest: an inner one saves true and puts true back, so
// tables stay off until the outermost ends. The flag is per thread, so a scope must end on the
// thread that began it.
NoElementIdTablesScope::NoElementIdTablesScope() : m_previous(std::exchange(g_noIdTables, true)) {}
NoElementIdTablesScope::~NoElementIdTablesScope() { g_noIdTables = m_previous; }

int idAttrTablesOption() { return g_noIdTables ? 0 : Tool_GetOption(kChOptionIdAttrTables); }

}  // namespace chart::model

int ch_SetElementId(ChTopology* topology, std::uint32_t kind, std::int32_t index, const std::uint8_t* identifier) {
  const int status = checkIdTarget(topology, kind, index);
  if (status != CH_OK) return status;
  if (!identifier) return CH_BAD_INDEX;
  std::memcpy(idRecord(topology, kind, index).id, identifier, kChElementIdSize);
  // The event carries the low byte of the caller's kind, not the folded table kind, so 34 is
  // reported as 34 and not as 2.
  chart::model::notifyElementChange(topology, kind & 0xFFu, index, 0);
  return CH_OK;
}

int ch_GetElementId(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t* out) {
  if (!out) return CH_BAD_INDEX;
  const int status = checkIdTarget(topology, kind, index);
  if (status != CH_OK) {
    std::memset(out, 0, kChElementIdSize);
    return status;
  }
  std::memcpy(out, idRecord(topology, kind, index).id, kChElementIdSize);
  return CH_OK;
}

// Identifiers that differ only in bytes 5-9 count as equal here; the lowest live index wins.
std::int32_t ch_FindNodeById(const ChTopology* topology, const std::uint8_t* identifier) {
  return findNode(topology, identifier, kIdKeyBytes);
}

std::int32_t ch_FindEdgeById(const ChTopology* topology, const std::uint8_t* identifier) {
  return findEdge(topology, identifier, kIdKeyBytes);
}

ChIdAttrRecord* ch_FindNodeIdRecord(const ChTopology* topology, const std::uint8_t* identifier,
                                    std::size_t compareBytes) {
  const std::int32_t index = findNode(topology, identifier, compareBytes);
  // A non-zero index means findNode has already seen the topology and its tables, so they need no
  // second test.
  return index ? &topology->tables->nodes.idAttrs[index] : nullptr;
}

ChIdAttrRecord* ch_FindEdgeIdRecord(const ChTopology* topology, const std::uint8_t* identifier,
                                    std::size_t compareBytes) {
  const std::int32_t index = findEdge(topology, identifier, compareBytes);
  return index ? &topology->tables->edges.idAttrs[index] : nullptr;
}

std::int32_t chart::model::findElementByIdBytes(const ChTopology* topology, std::uint32_t kind,
                                                const std::uint8_t* identifier, std::size_t compareBytes) {
  // The kind is compared as given, without tableKind, so 18 and 34 find nothing although
  // ch_SetElementId accepts them.
  if (kind == kChKindNode) return findNode(topology, identifier, compareBytes);
  if (kind == kChKindEdge) return findEdge(topology, identifier, compareBytes);
  return 0;
}

const std::uint8_t* ch_MakeElementId(ChTopology* topology, std::uint32_t kindMask, std::int32_t index) {
  // Only zero or non-zero matters; the index does not enter the identifier.
  if (index != 0) return generateFor(topology, kindMask);
  generateAll(topology, kindMask);
  return nullptr;
}

int ch_LoadElementAttrs(ChTopology* topology, const std::uint8_t* block, std::size_t blockLength) {
  if (!topology || !topology->tables) return CH_BAD_TABLES;
  const int option = chart::model::idAttrTablesOption();
  if (option == 0 || (option == 1 && !block)) return CH_OK;
  // The old tables are gone before the new ones are allocated, so CH_NO_MEMORY leaves the chart
  // without any.
  ch_DropIndexTables(topology, kChHasIdAttrs);
  const int made = makeIdAttrTables(topology);
  if (made != CH_OK) return made;
  if (block) return ch_ReadElementAttrs(block, blockLength, topology);
  // Has to follow makeIdAttrTables, because bulk generation returns at once while the presence bit
  // is unset.
  ch_MakeElementId(topology, kChKindNode | kChKindEdge, 0);
  return CH_OK;
}

int ch_CopyElementAttrs(ChTopology* topology, const ChTopology* source, const chart::model::LeftOut* leftOut) {
  // In this fallback leftOut has no effect: option 2 generates identifiers for the whole chart and
  // option 1 changes nothing.
  if (!source || !source->tables || !(source->tables->presence & kChHasIdAttrs))
    return ch_LoadElementAttrs(topology, nullptr, 0);
  if (!topology || !topology->tables) return CH_BAD_TABLES;
  if (chart::model::idAttrTablesOption() == 0) return CH_OK;
  // source must be another topology than the target, because the target's tables are dropped
  // before source's are read.
  ch_DropIndexTables(topology, kChHasIdAttrs);
  const int made = makeIdAttrTables(topology);
  if (made != CH_OK) return made;
  return ch_ReadElementAttrsOf(source, topology, leftOut);
}
