#include <cstring>
#include <vector>

#include "chart/model/detail/attr_block_layout.h"
#include "chart/model/detail/attr_entries.h"
#include "chart/model/detail/byte_io.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/element_attrs.h"
#include "chart/model/left_out.h"

// The block is read twice: the first pass checks every length, count and
// entry against the block without touching the topology, so a damaged block
// changes nothing; the second pass fills the tables.

namespace detail = chart::model::detail;
using detail::ByteReader;

namespace {

using detail::kHas400;
using detail::kHas401;
using detail::kHas402;
using detail::kHasOthers;

std::size_t compactBytes(std::uint8_t elementByte) {
  return ((elementByte & kHas401) ? 8 : 0) + ((elementByte & kHas400) ? 1 : 0) + ((elementByte & kHas402) ? 1 : 0);
}

std::int32_t liveRecords(const ChElementTables& t, std::uint32_t kind) {
  std::int32_t live = 0;
  if (kind == kChKindNode) {
    for (std::int32_t i = 1; i < t.nodes.count; ++i) live += (t.nodes.records[i].flags & kChNodeLive) ? 1 : 0;
  } else {
    for (std::int32_t i = 1; i < t.edges.count; ++i) live += (t.edges.records[i].flags & kChElemLive) ? 1 : 0;
  }
  return live;
}

// One list of other attributes: count and size must describe exactly the
// entries that follow, sorted by code without repeats.
bool checkOthers(ByteReader& in) {
  const std::uint16_t count = in.u16le();
  const std::uint32_t size = in.u32le();
  const std::uint8_t* entries = in.bytes(size);
  if (!in.ok()) return false;
  std::uint32_t offset = 0;
  std::uint32_t seen = 0;
  std::int32_t previousCode = -1;
  while (offset < size) {
    if (size - offset < detail::kAttrEntryHead) return false;
    const std::uint8_t* entry = entries + offset;
    if (detail::entryBytes(entry) > size - offset) return false;
    if (static_cast<std::int32_t>(detail::entryCode(entry)) <= previousCode) return false;
    previousCode = detail::entryCode(entry);
    offset += detail::entryBytes(entry);
    ++seen;
  }
  return seen == count;
}

// Pass 1: the whole block fits the topology.
bool checkBlock(ByteReader& in, std::size_t idBytes, std::int32_t nodes, std::int32_t edges) {
  std::int32_t withOthers = 0;
  for (std::int32_t i = 0; i < nodes + edges && in.ok(); ++i) {
    in.skip(idBytes);
    const std::uint8_t elementByte = in.u8();
    in.skip(compactBytes(elementByte));
    if (elementByte & kHasOthers) ++withOthers;
  }
  for (std::int32_t i = 0; i < withOthers && in.ok(); ++i) {
    if (!checkOthers(in)) return false;
  }
  return in.ok();
}

bool allZero(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Pass 2, sections 1 and 2: identifiers and element bytes.
template <class Group>
void readIdentifiers(ByteReader& in, Group& group, std::uint16_t liveBit, std::size_t idBytes) {
  for (std::int32_t i = 1; i < group.count; ++i) {
    if (!(group.records[i].flags & liveBit)) continue;
    ChIdAttrRecord& record = group.idAttrs[i];
    const std::uint8_t* id = in.bytes(idBytes);
    if (!id) return;  // not reached: the first pass checked the block
    const std::uint8_t flag = in.u8();
    in.skip(compactBytes(flag));
    // Zero over zero stays unwritten (see entryIsZero): a saved work chart's
    // identifiers are all zero, and its fresh table's pages stay untouched.
    if (flag == 0 && record.flag == 0 && allZero(id, idBytes) && allZero(record.id, idBytes)) continue;
    std::memcpy(record.id, id, idBytes);  // the short form leaves bytes 7-9 as they are
    record.flag = flag;
  }
}

// Pass 2, sections 3 and 4 together with the compact attributes: for each
// element in slot order its other attributes become its list, then each
// compact attribute is set (400, 401, 402) and its bit cleared. compact walks
// sections 1 and 2 again for the compact data.
template <class Group>
int readAttributes(ChTopology* topology, ByteReader& others, ByteReader& compact, Group& group, std::uint32_t kind,
                   std::uint16_t liveBit, std::size_t idBytes) {
  for (std::int32_t i = 1; i < group.count; ++i) {
    if (!(group.records[i].flags & liveBit)) continue;
    ChIdAttrRecord& record = group.idAttrs[i];
    compact.skip(idBytes);
    compact.u8();
    const std::uint8_t* data401 = (record.flag & kHas401) ? compact.bytes(8) : nullptr;
    const std::uint8_t* data400 = (record.flag & kHas400) ? compact.bytes(1) : nullptr;
    const std::uint8_t* data402 = (record.flag & kHas402) ? compact.bytes(1) : nullptr;
    if (record.flag & kHasOthers) {
      record.flag &= static_cast<std::uint8_t>(~kHasOthers);
      const std::uint16_t count = others.u16le();
      const std::uint32_t size = others.u32le();
      const std::uint8_t* entries = others.bytes(size);
      if (size > 0) {
        auto* list = static_cast<std::uint8_t*>(Tool_HeapAlloc(topology->elementHeap, size));
        if (!list) return CH_NO_MEMORY;
        std::memcpy(list, entries, size);
        if (record.attrs) Tool_HeapFree(topology->elementHeap, record.attrs);
        record.attrs = list;
        record.attrCount = count;
        record.attrBytes = size;
      }
    }
    const struct {
      std::uint8_t bit;
      std::uint16_t code;
      const std::uint8_t* data;
      std::size_t length;
    } compacts[] = {{kHas400, kChCompactAttr400, data400, 1},
                    {kHas401, kChCompactAttr401, data401, 8},
                    {kHas402, kChCompactAttr402, data402, 1}};
    for (const auto& c : compacts) {
      if (!(record.flag & c.bit)) continue;
      record.flag &= static_cast<std::uint8_t>(~c.bit);
      const int status = ch_SetElementAttr(topology, kind, i, c.code, c.data, c.length);
      if (status != CH_OK) return status;
    }
  }
  return CH_OK;
}

}  // namespace

int ch_ReadElementAttrs(const std::uint8_t* block, std::size_t blockLength, ChTopology* topology) {
  if (!topology || !topology->tables || !block) return CH_BAD_TABLES;
  ChElementTables& t = *topology->tables;
  if (!(t.presence & kChHasIdAttrs) || !t.nodes.idAttrs || !t.edges.idAttrs) return CH_BAD_TABLES;
  ByteReader in({block, blockLength});
  const std::uint32_t version = in.u32le();
  const std::uint32_t liveNodes = in.u32le();
  const std::uint32_t liveEdges = in.u32le();
  const std::uint32_t form = in.u32le();
  if (!in.seek(detail::kAttrBlockHeaderBytes) || version != detail::kAttrBlockVersion || form > 1)
    return CH_BAD_TABLES;
  const std::int32_t nodes = liveRecords(t, kChKindNode);
  const std::int32_t edges = liveRecords(t, kChKindEdge);
  if (liveNodes != static_cast<std::uint32_t>(t.nodes.live) || liveEdges != static_cast<std::uint32_t>(t.edges.live) ||
      nodes != t.nodes.live || edges != t.edges.live)
    return CH_BAD_TABLES;
  const std::size_t idBytes = form == 1 ? detail::kLongIdBytes : detail::kShortIdBytes;
  if (!checkBlock(in, idBytes, nodes, edges)) return CH_BAD_TABLES;

  ByteReader sections({block, blockLength});
  sections.seek(detail::kAttrBlockHeaderBytes);
  readIdentifiers(sections, t.nodes, kChNodeLive, idBytes);
  readIdentifiers(sections, t.edges, kChElemLive, idBytes);
  ByteReader compact({block, blockLength});
  compact.seek(detail::kAttrBlockHeaderBytes);
  int status = readAttributes(topology, sections, compact, t.nodes, kChKindNode, kChNodeLive, idBytes);
  if (status == CH_OK) status = readAttributes(topology, sections, compact, t.edges, kChKindEdge, kChElemLive, idBytes);
  return status;
}

namespace {

// An element's attributes as its block entry carries them: the compact ones'
// data (the last of a repeated code, as the writer keeps it) and the others.
struct StoredAttrs {
  std::uint8_t bits = 0;
  const std::uint8_t* compact[3] = {};  // 400, 401, 402
  std::uint16_t otherCount = 0;
  std::uint32_t otherBytes = 0;
  bool othersInOrder = true;
};

StoredAttrs storedAttrs(const ChIdAttrRecord& record) {
  StoredAttrs stored;
  std::int32_t previousCode = -1;
  for (const std::uint8_t* p = record.attrs; p && p < record.attrs + record.attrBytes; p += detail::entryBytes(p)) {
    const std::uint8_t bit = detail::compactAttrBit(detail::entryCode(p), detail::entryLength(p));
    stored.bits |= bit;
    if (bit != 0) {
      stored.compact[bit == kHas400 ? 0 : bit == kHas401 ? 1 : 2] = detail::entryData(p);
      continue;
    }
    stored.bits |= kHasOthers;
    ++stored.otherCount;
    stored.otherBytes += detail::entryBytes(p);
    stored.othersInOrder = stored.othersInOrder && static_cast<std::int32_t>(detail::entryCode(p)) > previousCode;
    previousCode = detail::entryCode(p);
  }
  return stored;
}

// The reader's checks of the block the source would be stored as, in one walk
// of a group of both tables (their slot counts agree): the target's live rows
// number as many as its count says, and every list's other attributes are in
// code order; longIds cleared when an identifier would go in the short form.
template <class Group>
bool storableAttrs(const Group& from, const Group& to, std::uint16_t liveBit, bool& longIds) {
  std::int32_t targetLive = 0;
  for (std::int32_t i = 1; i < from.count; ++i) {
    targetLive += (to.records[i].flags & liveBit) ? 1 : 0;
    if (!(from.records[i].flags & liveBit)) continue;
    const ChIdAttrRecord& record = from.idAttrs[i];
    if (!storedAttrs(record).othersInOrder) return false;
    longIds = longIds && record.id[6] != 0;
  }
  return targetLive == to.live;
}

// The entries of one element taken from the source's list, as readAttributes
// would take them from its block entry.
int copyAttributes(ChTopology* topology, const ChIdAttrRecord& source, const StoredAttrs& stored,
                   ChIdAttrRecord& record, std::uint32_t kind, std::int32_t index) {
  static constexpr std::uint8_t kCompactBits[] = {kHas400, kHas401, kHas402};
  static constexpr std::uint16_t kCompactCodes[] = {kChCompactAttr400, kChCompactAttr401, kChCompactAttr402};
  static constexpr std::size_t kCompactLengths[] = {1, 8, 1};
  if (record.flag & kHasOthers) {
    record.flag &= static_cast<std::uint8_t>(~kHasOthers);
    auto* list = static_cast<std::uint8_t*>(Tool_HeapAlloc(topology->elementHeap, stored.otherBytes));
    if (!list) return CH_NO_MEMORY;
    std::uint8_t* at = list;
    for (const std::uint8_t* p = source.attrs; p < source.attrs + source.attrBytes; p += detail::entryBytes(p)) {
      if (detail::compactAttrBit(detail::entryCode(p), detail::entryLength(p)) != 0) continue;
      std::memcpy(at, p, detail::entryBytes(p));
      at += detail::entryBytes(p);
    }
    if (record.attrs) Tool_HeapFree(topology->elementHeap, record.attrs);
    record.attrs = list;
    record.attrCount = stored.otherCount;
    record.attrBytes = stored.otherBytes;
  }
  for (int c = 0; c < 3; ++c) {
    if (!(record.flag & kCompactBits[c])) continue;
    record.flag &= static_cast<std::uint8_t>(~kCompactBits[c]);
    const int status = ch_SetElementAttr(topology, kind, index, kCompactCodes[c], stored.compact[c], kCompactLengths[c]);
    if (status != CH_OK) return status;
  }
  return CH_OK;
}

// Identifiers and entries of a group's live elements, each element's source
// list read once (the reader takes the identifier section, then the
// attribute sections; no element's entries depend on another's identifier).
// The tables written to are fresh, all zero: an element whose identifier and
// flag are zero (it then has no entries either) is left unwritten, as the
// reader leaves zero over zero, without its record being read. A work
// chart's identifiers are all zero, and reading its fresh table would fault
// every page of it in for nothing.
template <class Group>
int copyElements(ChTopology* topology, const Group& from, Group& to, std::uint32_t kind, std::uint16_t liveBit,
                 std::size_t idBytes, const std::vector<std::uint8_t>* leftOut) {
  for (std::int32_t i = 1; i < to.count; ++i) {
    if (!(to.records[i].flags & liveBit)) continue;
    if (leftOut && chart::model::LeftOut::has(*leftOut, i)) continue;
    const ChIdAttrRecord& source = from.idAttrs[i];
    const StoredAttrs stored = storedAttrs(source);
    const auto flag = static_cast<std::uint8_t>((source.flag & ~detail::kElementAttrBits) | stored.bits);
    if (flag == 0 && allZero(source.id, idBytes)) continue;
    ChIdAttrRecord& record = to.idAttrs[i];
    std::memcpy(record.id, source.id, idBytes);
    record.flag = flag;
    if (stored.bits == 0) continue;
    const int status = copyAttributes(topology, source, stored, record, kind, i);
    if (status != CH_OK) return status;
  }
  return CH_OK;
}

}  // namespace

int ch_ReadElementAttrsOf(const ChTopology* source, ChTopology* topology, const chart::model::LeftOut* leftOut) {
  if (!source || !source->tables || !topology || !topology->tables) return CH_BAD_TABLES;
  const ChElementTables& s = *source->tables;
  ChElementTables& t = *topology->tables;
  if (!(s.presence & kChHasIdAttrs) || !s.nodes.idAttrs || !s.edges.idAttrs) return CH_BAD_TABLES;
  if (!(t.presence & kChHasIdAttrs) || !t.nodes.idAttrs || !t.edges.idAttrs) return CH_BAD_TABLES;
  if (s.nodes.count != t.nodes.count || s.edges.count != t.edges.count || s.nodes.live != t.nodes.live ||
      s.edges.live != t.edges.live)
    return CH_BAD_TABLES;
  bool longIds = true;
  if (!storableAttrs(s.nodes, t.nodes, kChNodeLive, longIds) || !storableAttrs(s.edges, t.edges, kChElemLive, longIds))
    return CH_BAD_TABLES;
  const std::size_t idBytes = longIds ? detail::kLongIdBytes : detail::kShortIdBytes;
  const int status =
      copyElements(topology, s.nodes, t.nodes, kChKindNode, kChNodeLive, idBytes, leftOut ? &leftOut->nodes : nullptr);
  return status == CH_OK
             ? copyElements(topology, s.edges, t.edges, kChKindEdge, kChElemLive, idBytes, leftOut ? &leftOut->edges : nullptr)
             : status;
}
