/*
 * Serialises the attribute lists of live nodes and edges into one block, handed piece by piece to
 * a caller's callback. A header with the live counts comes first, then one compact entry per live
 * node and edge, then the full entries of attributes that have no compact form. Each list is
 * summarised once in each of the two passes, so the tables must not change during the write. The
 * first non-zero callback result stops further output and becomes the return value.
 */
#include <cstring>

#include "chart/model/detail/attr_block_layout.h"
#include "chart/model/detail/attr_entries.h"
#include "chart/model/detail/block_save.h"
#include "chart/model/detail/byte_io.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/element_attrs.h"

namespace detail = chart::model::detail;

namespace {

using detail::kHas400;
using detail::kHas401;
using detail::kHas402;
using detail::kHasOthers;

// What an element's attribute list holds in stored terms.
struct AttrSummary {
  std::uint8_t bits = 0;
  // These point into the record's own list, so they last only while that list is unchanged.
  const std::uint8_t* data401 = nullptr;
  const std::uint8_t* data400 = nullptr;
  const std::uint8_t* data402 = nullptr;
  std::uint16_t otherCount = 0;
  std::uint32_t otherBytes = 0;
};

template <class Visit>
void forEachEntry(const ChIdAttrRecord& record, Visit&& visit) {
  if (!record.attrs) return;
  for (const std::uint8_t* p = record.attrs; p < record.attrs + record.attrBytes; p += detail::entryBytes(p))
    visit(p);
}

AttrSummary summarise(const ChIdAttrRecord& record) {
  AttrSummary summary;
  forEachEntry(record, [&](const std::uint8_t* entry) {
    // Code and length together decide the form: an entry whose pair yields no bit is stored in
    // full, even if its code is a compact one.
    const std::uint8_t bit = detail::compactAttrBit(detail::entryCode(entry), detail::entryLength(entry));
    summary.bits |= bit;
    if (bit == kHas401) summary.data401 = detail::entryData(entry);
    else if (bit == kHas400) summary.data400 = detail::entryData(entry);
    else if (bit == kHas402) summary.data402 = detail::entryData(entry);
    // Leaves the lambda for this entry only; the walk goes on.
    if (bit != 0) return;
    summary.bits |= kHasOthers;
    ++summary.otherCount;
    // Counts whole entries, code and length words included, because they are later written
    // unaltered.
    summary.otherBytes += detail::entryBytes(entry);
  });
  return summary;
}

// Writes pieces until the first non-zero result, which it keeps.
class Pieces {
 public:
  Pieces(ChBlockWriter writer, void* context) : m_writer(writer), m_context(context) {}
  int status() const { return m_status; }
  void put(const void* bytes, std::size_t length) {
    // After a failure every later call does nothing, so callers can keep putting and read status()
    // once at the end.
    if (m_status == 0 && length > 0) m_status = m_writer(m_context, static_cast<const std::uint8_t*>(bytes), length);
  }

 private:
  ChBlockWriter m_writer;
  void* m_context;
  int m_status = 0;
};

template <class Record>
bool isLive(const Record& record, std::uint16_t liveBit) {
  return record.flags & liveBit;
}

// Sections 1 and 2: identifier, element byte and compact data of each live element.
template <class Group>
void writeEntries(Pieces& out, const Group& group, std::uint16_t liveBit, std::size_t idBytes) {
  // Slot 0 is never written; elements start at index 1.
  for (std::int32_t i = 1; i < group.count; ++i) {
    if (!isLive(group.records[i], liveBit)) continue;
    const ChIdAttrRecord& record = group.idAttrs[i];
    const AttrSummary summary = summarise(record);
    // Sized for the largest case: long identifier, element byte, then 8, 1 and 1 bytes of compact
    // data.
    std::uint8_t entry[detail::kLongIdBytes + 1 + 8 + 1 + 1];
    detail::BytePutter put(entry);
    put.bytes(record.id, idBytes);
    // The flag byte is 0 in normal use; bits it might carry over from a load
    // must not announce data the block does not hold.
    put.u8(static_cast<std::uint8_t>((record.flag & ~detail::kElementAttrBits) | summary.bits));
    // The order is 401, 400, 402, not ascending codes. An element with 401 and 402 takes idBytes +
    // 1 + 8 + 1 bytes.
    if (summary.data401) put.bytes(summary.data401, 8);
    if (summary.data400) put.u8(*summary.data400);
    if (summary.data402) put.u8(*summary.data402);
    out.put(entry, put.written());
  }
}

// Sections 3 and 4: the other attributes of each element that has some.
template <class Group>
void writeOthers(Pieces& out, const Group& group, std::uint16_t liveBit) {
  for (std::int32_t i = 1; i < group.count; ++i) {
    // Must skip the same elements as writeEntries, since these sections name no element and are
    // matched by order and the kHasOthers bit.
    if (!isLive(group.records[i], liveBit)) continue;
    const ChIdAttrRecord& record = group.idAttrs[i];
    const AttrSummary summary = summarise(record);
    if (!(summary.bits & kHasOthers)) continue;
    std::uint8_t head[6];
    detail::BytePutter put(head);
    // Two entries with 3 and 5 data bytes give count 2 and size 7 + 9 = 16.
    put.u16le(summary.otherCount);
    put.u32le(summary.otherBytes);
    out.put(head, sizeof(head));
    forEachEntry(record, [&](const std::uint8_t* entry) {
      if (detail::compactAttrBit(detail::entryCode(entry), detail::entryLength(entry)) == 0) out.put(entry, detail::entryBytes(entry));
    });
  }
}

// A single live element with a zero seventh identifier byte makes the whole block use short
// identifiers; with no live elements the answer is true.
template <class Group>
bool allLong(const Group& group, std::uint16_t liveBit) {
  for (std::int32_t i = 1; i < group.count; ++i) {
    if (isLive(group.records[i], liveBit) && group.idAttrs[i].id[6] == 0) return false;
  }
  return true;
}

}  // namespace

int ch_WriteElementAttrs(ChTopology* topology, ChBlockWriter writer, void* context) {
  if (!topology || !topology->tables || !writer) return CH_BAD_TABLES;
  const ChElementTables& t = *topology->tables;
  if (!(t.presence & kChHasIdAttrs) || !t.nodes.idAttrs || !t.edges.idAttrs) return CH_BAD_TABLES;
  const bool longIds = allLong(t.nodes, kChNodeLive) && allLong(t.edges, kChElemLive);
  std::uint8_t header[detail::kAttrBlockHeaderBytes];
  detail::BytePutter put(header);
  put.u32le(detail::kAttrBlockVersion);
  // The counts come from the tables' live fields, not from the loops below, so they must equal the
  // number of records carrying the live bit.
  put.i32le(t.nodes.live);
  put.i32le(t.edges.live);
  put.u32le(longIds ? 1 : 0);
  put.zeros(detail::kAttrBlockHeaderBytes - put.written());
  Pieces out(writer, context);
  out.put(header, sizeof(header));
  const std::size_t idBytes = longIds ? detail::kLongIdBytes : detail::kShortIdBytes;
  writeEntries(out, t.nodes, kChNodeLive, idBytes);
  writeEntries(out, t.edges, kChElemLive, idBytes);
  writeOthers(out, t.nodes, kChNodeLive);
  writeOthers(out, t.edges, kChElemLive);
  return out.status();
}

std::uint8_t* ch_SaveElementAttrs(ChTopology* topology, std::size_t* length) {
  return detail::saveBlock(topology, ch_WriteElementAttrs, length);
}
