// Feature-table deltas: encoding the difference of two tables and applying
// it to a copy of the newer one. The layout is in feature_delta.h.

#include "chart/model/feature_delta.h"

#include <algorithm>
#include <cstring>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_table_copy.h"
#include "chart/model/held_updates.h"
#include "platform/bytes/byte_io.h"

using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;

namespace {

enum DeltaOp : std::uint32_t {
  kGrowBlocks = 1,
  kShrinkBlocks = 2,
  kSetBlock = 3,
  kGrowRows = 4,
  kFreeRows = 5,
  kSetRow = 6,
  kCounters = 7,
};

constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
constexpr std::size_t kIdBytes = kChFeatureIdBytes;
constexpr std::size_t kImageWords = 11;

std::size_t padded(std::size_t count) { return (count + 3) & ~std::size_t{3}; }

// ---- Encoding ------------------------------------------------------------------

bool writeBlock(DeltaWriter& out, const ChAttrBlock& block) {
  const std::uint32_t size = block.list ? attrListSize(block.list) : 0;
  return out.word(block.classCode) && out.word(block.dictIndex) && out.word(size) &&
         (size == 0 || out.bytes(block.list, size));
}

void idBytes(const ChFeatureId& id, std::uint8_t bytes[kIdBytes]) {
  std::memcpy(bytes, ch_FeatureIdBytes(id).data(), kIdBytes);
}

bool writeImage(DeltaWriter& out, const ChFeatureTable& table, std::int32_t row) {
  const ChFeature& record = table.records[row];
  std::uint8_t id[kIdBytes];
  idBytes(table.ids[row], id);
  const std::uint32_t block =
      record.block ? static_cast<std::uint32_t>(record.block - table.blocks) : kNoBlock;
  const std::uint32_t* links = table.linkLists ? table.linkLists[row] : nullptr;
  const std::uint32_t linkCount = links ? record.linkCount : 0;
  bool ok = out.word(block) && out.bytes(id, kIdBytes) && out.word(table.userValues ? table.userValues[row] : 0) &&
            out.word(record.flags) && out.word(record.geomRef) && out.word(record.reserved4) &&
            out.word(record.version) && out.word(record.reserved19) && out.word(linkCount);
  for (std::uint32_t i = 0; ok && i < linkCount; ++i) ok = out.word(links[i]);
  return ok;
}

bool isBlank(const ChFeatureTable& table, std::int32_t row) {
  const ChFeature& record = table.records[row];
  return !(record.flags & kChFeatureLive) && !ch_FeatureIdIsSet(&table.ids[row]) &&
         (!table.userValues || table.userValues[row] == 0);
}

bool encodeBlocks(DeltaWriter& out, const ChFeatureTable& older, const ChFeatureTable& newer) {
  bool ok = true;
  if (older.blockCount > newer.blockCount) {
    ok = out.word(kGrowBlocks) && out.word(static_cast<std::uint32_t>(newer.blockCount)) &&
         out.word(static_cast<std::uint32_t>(older.blockCount - newer.blockCount));
    for (std::int32_t i = newer.blockCount; ok && i < older.blockCount; ++i) ok = writeBlock(out, older.blocks[i]);
  } else if (older.blockCount < newer.blockCount) {
    ok = out.word(kShrinkBlocks) && out.word(static_cast<std::uint32_t>(older.blockCount));
  }
  const std::int32_t common = std::min(older.blockCount, newer.blockCount);
  for (std::int32_t i = 0; ok && i < common; ++i) {
    if (chart::model::sameAttrBlock(older, newer, i)) continue;
    ok = out.word(kSetBlock) && out.word(static_cast<std::uint32_t>(i)) && writeBlock(out, older.blocks[i]);
  }
  return ok;
}

bool encodeRows(DeltaWriter& out, const ChFeatureTable& older, const ChFeatureTable& newer) {
  bool ok = true;
  if (older.rowCount > newer.rowCount) {
    ok = out.word(kGrowRows) && out.word(static_cast<std::uint32_t>(newer.rowCount)) &&
         out.word(static_cast<std::uint32_t>(older.rowCount - newer.rowCount));
    for (std::int32_t row = newer.rowCount; ok && row < older.rowCount; ++row) ok = writeImage(out, older, row);
  } else if (older.rowCount < newer.rowCount) {
    ok = out.word(kFreeRows) && out.word(static_cast<std::uint32_t>(older.rowCount)) &&
         out.word(static_cast<std::uint32_t>(newer.rowCount - older.rowCount));
  }
  const std::int32_t common = std::min(older.rowCount, newer.rowCount);
  for (std::int32_t row = 0; ok && row < common; ++row) {
    if (chart::model::sameFeatureRow(older, newer, row)) continue;
    // A row free and blank in the older table needs no image; a free row
    // that kept its user value or identifier does, or Undo would lose them.
    if (isBlank(older, row)) {
      ok = out.word(kFreeRows) && out.word(static_cast<std::uint32_t>(row)) && out.word(1);
    } else {
      ok = out.word(kSetRow) && out.word(static_cast<std::uint32_t>(row)) && writeImage(out, older, row);
    }
  }
  return ok;
}

bool sameHeldUpdates(const ChFeatureTable& a, const ChFeatureTable& b) {
  if (a.heldUpdateCount != b.heldUpdateCount) return false;
  for (std::int32_t i = 0; i < a.heldUpdateCount; ++i) {
    const ChUpdateFile& x = a.heldUpdates[i];
    const ChUpdateFile& y = b.heldUpdates[i];
    if (x.number != y.number || x.edition != y.edition || x.issueDate != y.issueDate ||
        x.recordCount != y.recordCount || x.payloadCrc != y.payloadCrc || x.origin != y.origin) {
      return false;
    }
  }
  return true;
}

// What the delta cannot carry must be equal already.
bool encodable(const ChFeatureTable& older, const ChFeatureTable& newer) {
  return chart::model::datasetParamsEqual(older.datasetParams, newer.datasetParams) &&
         chart::model::sameTableHeader(older, newer) && chart::model::sameDictionaries(older, newer) &&
         sameHeldUpdates(older, newer) && chart::model::sameNamedBlocks(older, newer);
}

// ---- Applying -------------------------------------------------------------------

using platform::bytes::ByteReader;

class DeltaApplier {
 public:
  DeltaApplier(ChFeatureTable& table, std::span<const std::uint8_t> delta) : m_table(table), m_in(delta) {}

  bool run() {
    while (m_in.ok() && m_in.remaining() > 0) {
      if (!step(m_in.u32le())) return false;
    }
    return m_in.ok();
  }
  bool geometryChanged() const { return m_geometryChanged; }

 private:
  bool step(std::uint32_t op) {
    switch (op) {
      case kGrowBlocks: return growBlocks();
      case kShrinkBlocks: return resizeBlocks(static_cast<std::int32_t>(m_in.u32le()), true);
      case kSetBlock: return setBlockAt(m_in.u32le());
      case kGrowRows: return growRows();
      case kFreeRows: return freeRows();
      case kSetRow: {
        const std::uint32_t row = m_in.u32le();
        return m_in.ok() && row < static_cast<std::uint32_t>(m_table.rowCount) && setRow(static_cast<std::int32_t>(row));
      }
      case kCounters: return counters();
      default: return false;
    }
  }

  // A count read from the stream, checked against the words it needs.
  bool countFits(std::uint32_t first, std::uint32_t count, std::size_t minimumBytesEach) {
    const std::uint64_t end = std::uint64_t{first} + count;
    return m_in.ok() && end <= 0x7FFFFFFF && std::uint64_t{count} * minimumBytesEach <= m_in.remaining();
  }

  // Moves the blocks into an array of count blocks (zero-filled beyond the
  // old ones), pointing every row at the same block; rows on a dropped block
  // lose it until their own operation sets them.
  bool resizeBlocks(std::int32_t count, bool shrinkOnly) {
    if (!m_in.ok() || count < 0 || (shrinkOnly && count > m_table.blockCount)) return false;
    ChAttrBlock* fresh = nullptr;
    if (count > 0) {
      fresh = static_cast<ChAttrBlock*>(Tool_HeapCalloc(m_table.heap, static_cast<std::size_t>(count), sizeof(ChAttrBlock)));
      if (!fresh) return false;
    }
    const std::int32_t kept = std::min(count, m_table.blockCount);
    if (kept > 0) std::memcpy(fresh, m_table.blocks, static_cast<std::size_t>(kept) * sizeof(ChAttrBlock));
    for (std::int32_t i = kept; i < m_table.blockCount; ++i) freeList(m_table.blocks[i]);
    for (std::int32_t row = 0; row < m_table.rowCount; ++row) {
      ChFeature& record = m_table.records[row];
      if (!record.block) continue;
      const std::int64_t index = record.block - m_table.blocks;
      record.block = index < kept ? fresh + index : nullptr;
    }
    if (m_table.blocks) Tool_HeapFree(m_table.heap, m_table.blocks);
    m_table.blocks = fresh;
    m_table.blockCount = count;
    m_table.freeBlockHint = std::min(m_table.freeBlockHint, count);
    return true;
  }

  void freeList(ChAttrBlock& block) {
    if (block.list) Tool_HeapFree(m_table.heap, block.list);
    block.list = nullptr;
  }

  bool growBlocks() {
    const std::uint32_t first = m_in.u32le();
    const std::uint32_t count = m_in.u32le();
    if (!countFits(first, count, 12)) return false;
    const auto end = static_cast<std::int32_t>(first + count);
    if (end > m_table.blockCount && !resizeBlocks(end, false)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!readBlock(m_table.blocks[first + i])) return false;
    }
    return true;
  }

  bool setBlockAt(std::uint32_t index) {
    if (!m_in.ok() || index >= static_cast<std::uint32_t>(m_table.blockCount)) return false;
    return readBlock(m_table.blocks[index]);
  }

  bool readBlock(ChAttrBlock& block) {
    const std::uint32_t classCode = m_in.u32le();
    const std::uint32_t dictIndex = m_in.u32le();
    const std::uint32_t size = m_in.u32le();
    if (!m_in.ok() || classCode > 0xFFFF || dictIndex > 0xFF) return false;
    ChAttrList* list = nullptr;
    if (size > 0) {
      const std::uint8_t* bytes = m_in.bytes(padded(size));
      if (!bytes || size < kAttrListHeaderBytes) return false;
      list = static_cast<ChAttrList*>(Tool_HeapMemDup(m_table.heap, bytes, size));
      if (!list) return false;
      if (attrListSize(list) != size) {
        Tool_HeapFree(m_table.heap, list);
        return false;
      }
    }
    freeList(block);
    block.classCode = static_cast<std::uint16_t>(classCode);
    block.dictIndex = static_cast<std::uint8_t>(dictIndex);
    block.list = list;
    if (classCode == 0) {
      const auto index = static_cast<std::int32_t>(&block - m_table.blocks);
      m_table.freeBlockHint = std::min(m_table.freeBlockHint, index);
    }
    return true;
  }

  bool growRows() {
    const std::uint32_t first = m_in.u32le();
    const std::uint32_t count = m_in.u32le();
    if (!countFits(first, count, kImageWords * 4)) return false;
    const auto end = static_cast<std::int32_t>(first + count);
    if (end > m_table.rowCount && !resizeRows(end)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!setRow(static_cast<std::int32_t>(first + i))) return false;
    }
    return true;
  }

  bool resizeRows(std::int32_t rows) {
    using chart::model::detail::resizeZeroed;
    ToolHeap* heap = m_table.heap;
    if (!resizeZeroed(heap, m_table.records, rows) || !resizeZeroed(heap, m_table.ids, rows) ||
        !resizeZeroed(heap, m_table.linkLists, rows) ||
        (m_table.userValues && !resizeZeroed(heap, m_table.userValues, rows))) {
      return false;
    }
    // The block pointers did not move; only the arrays indexed by row did.
    m_table.rowCount = rows;
    return true;
  }

  bool freeRows() {
    const std::uint32_t first = m_in.u32le();
    const std::uint32_t count = m_in.u32le();
    if (!m_in.ok() || std::uint64_t{first} + count > static_cast<std::uint64_t>(m_table.rowCount)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto row = static_cast<std::int32_t>(first + i);
      ChFeature& record = m_table.records[row];
      if ((record.flags & kChFeatureLive) && chRefBits(record.geomRef) != 0) m_geometryChanged = true;
      clearRow(row);
    }
    if (count > 0) m_table.freeRowHint = std::min(m_table.freeRowHint, static_cast<std::int32_t>(first));
    return true;
  }

  // A deleted row is all zero.
  void clearRow(std::int32_t row) {
    m_table.records[row] = ChFeature{};
    m_table.ids[row] = ChFeatureId{};
    if (m_table.userValues) m_table.userValues[row] = 0;
    chart::model::forgetLargestUserValue(&m_table);
    if (m_table.linkLists && m_table.linkLists[row]) {
      Tool_HeapFree(m_table.heap, m_table.linkLists[row]);
      m_table.linkLists[row] = nullptr;
    }
  }

  bool setRow(std::int32_t row) {
    const std::uint32_t block = m_in.u32le();
    std::array<char, kIdBytes> id{};
    const std::uint8_t* idWords = m_in.bytes(padded(kIdBytes));
    const std::uint32_t userValue = m_in.u32le();
    ChFeature record{};
    record.flags = m_in.u32le();
    record.geomRef = m_in.u32le();
    const std::uint32_t reserved4 = m_in.u32le();
    const std::uint32_t version = m_in.u32le();
    record.reserved19 = m_in.u32le();
    const std::uint32_t linkCount = m_in.u32le();
    if (!m_in.ok() || !idWords || reserved4 > 0xFF || version > 0xFFFF || std::uint64_t{linkCount} * 4 > m_in.remaining()) {
      return false;
    }
    if (block != kNoBlock && block >= static_cast<std::uint32_t>(m_table.blockCount)) return false;
    std::memcpy(id.data(), idWords, kIdBytes);
    record.reserved4 = static_cast<std::uint8_t>(reserved4);
    record.version = static_cast<std::uint16_t>(version);
    record.linkCount = linkCount;
    record.block = block == kNoBlock ? nullptr : m_table.blocks + block;

    std::uint32_t* links = nullptr;
    if (linkCount > 0) {
      links = static_cast<std::uint32_t*>(Tool_HeapAlloc(m_table.heap, std::size_t{linkCount} * 4));
      if (!links) return false;
      for (std::uint32_t i = 0; i < linkCount; ++i) links[i] = m_in.u32le();
    }
    using chart::model::detail::resizeZeroed;
    if ((userValue != 0 && !m_table.userValues && !resizeZeroed(m_table.heap, m_table.userValues, m_table.rowCount)) ||
        (!m_table.linkLists && !resizeZeroed(m_table.heap, m_table.linkLists, m_table.rowCount))) {
      if (links) Tool_HeapFree(m_table.heap, links);
      return false;
    }
    if (m_table.records[row].geomRef != record.geomRef) m_geometryChanged = true;
    clearRow(row);
    m_table.records[row] = record;
    m_table.ids[row] = ch_FeatureIdFromBytes(id);
    if (m_table.userValues) m_table.userValues[row] = userValue;
    m_table.linkLists[row] = links;
    if (!(record.flags & kChFeatureLive)) m_table.freeRowHint = std::min(m_table.freeRowHint, row);
    return true;
  }

  bool counters() {
    const std::uint32_t changeCounter = m_in.u32le();
    const std::uint32_t liveCount = m_in.u32le();
    const std::uint32_t dictionaryCount = m_in.u32le();
    // The dictionaries themselves are never in a delta: a count beyond the
    // handles the table holds would name dictionaries it does not have.
    if (!m_in.ok() || liveCount > static_cast<std::uint32_t>(m_table.rowCount) ||
        dictionaryCount > static_cast<std::uint32_t>(m_table.dictionaryCount)) {
      return false;
    }
    m_table.changeCounter = changeCounter;
    m_table.liveCount = static_cast<std::int32_t>(liveCount);
    m_table.dictionaryCount = static_cast<std::int32_t>(dictionaryCount);
    return true;
  }

  ChFeatureTable& m_table;
  ByteReader m_in;
  bool m_geometryChanged = false;
};

}  // namespace

bool DeltaWriter::makeRoom(std::size_t more) {
  if (m_failed) return false;
  const std::size_t needed = m_data.size() + more;
  if (needed > kMaxBytes) {
    m_failed = true;
    m_data = {};
    return false;
  }
  if (needed > m_data.capacity()) {
    m_data.reserve(std::min(kMaxBytes, (needed + kGrowthBytes - 1) / kGrowthBytes * kGrowthBytes));
  }
  return true;
}

bool DeltaWriter::word(std::uint32_t value) {
  if (!makeRoom(4)) return false;
  for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return true;
}

bool DeltaWriter::bytes(const void* data, std::size_t count) {
  if (!makeRoom(padded(count))) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_data.insert(m_data.end(), p, p + count);
  m_data.resize(m_data.size() + padded(count) - count, 0);
  return true;
}

bool EncodeFeatureDelta(const ChFeatureTable* older, const ChFeatureTable* newer, std::vector<std::uint8_t>* delta) {
  if (delta) delta->clear();
  if (!older || !newer || !delta || !encodable(*older, *newer)) return false;
  DeltaWriter out;
  if (!encodeBlocks(out, *older, *newer) || !encodeRows(out, *older, *newer)) return false;
  if (out.size() > 0 &&
      !(out.word(kCounters) && out.word(older->changeCounter) && out.word(static_cast<std::uint32_t>(older->liveCount)) &&
        out.word(static_cast<std::uint32_t>(older->dictionaryCount)))) {
    return false;
  }
  *delta = out.take();
  return true;
}

ChFeatureTable* ApplyFeatureDelta(const ChFeatureTable* current, std::span<const std::uint8_t> delta,
                                  bool* geometryChanged) {
  if (geometryChanged) *geometryChanged = false;
  if (!current || delta.size() % 4 != 0) return nullptr;
  ChFeatureTable* copy = CopyFeatureTable(current);
  if (!copy) return nullptr;
  DeltaApplier applier(*copy, delta);
  if (!applier.run()) {
    ch_DestroyFeatureTable(copy);
    return nullptr;
  }
  if (geometryChanged) *geometryChanged = applier.geometryChanged();
  return copy;
}
