// Feature-table streams of a DCF file (all numbers little-endian):
//
// "Hdr"   26-byte header block: 12-byte name, header byte, name-set flag,
//         i32 live features, i32 dictionaries n, flags byte, reserved byte,
//         i16 word; then n dictionary file titles, each zero-terminated.
// "Objb"  3 bytes per attribute block: u16 class code, u8 dictionary index.
// "Objs"  per row, form (1, 3), 18 bytes: u16 row, u32 flags, u8 byte after
//         the flags, u8 links, u16 version, u32 geometry, u32 block offset;
//         form (2, 0), 23 bytes: u32 flags, u8, u32 links, u16 version,
//         u32 geometry, u32 block offset, u32 reserved. The block offset is
//         the block's index × 7 (live rows only).
// "Attr"  per block, form (1, 3): u16 L (0: no list), u8 value count, L − 3
//         value bytes (the list has L + 3 bytes); form (2, 0): the list as
//         held (u32 size, u16 count, values), or u32 0.
// "ObID"  10 bytes per row: u16 agency, u32 number, u16 subdivision, u16.
// "Ob2O"  per row with links, its link words (u32; form A = 1, B ≤ 1: u8
//         role, u32 row).
// "RCID"  u32 record id per row.
// Older forms: "Obj" 22 bytes per row (4 unread, u16 class (0: empty row),
// u8 dictionary index, u8 byte after the flags, u32 geometry kind and group
// byte, 6 unread, u8 links, 1 unread, u16 version), row i on block i;
// "Ob2M" the geometry of the rows with a geometry kind (B ≤ 1: u8 kind bits,
// u32 index; B = 2: u32 reference); "AHep" attribute lists as held, indexed
// per row by "AtrA", "AtrB", "AtrC", "AtrS" (u16 length, u16 unread, u32
// offset), joined in that order.

#include "formats/dcf/feature_streams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "platform/bytes/byte_io.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/path_utils.h"

namespace formats::dcf {

namespace {

using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;
using platform::bytes::ByteReader;
using platform::bytes::BytePutter;
using platform::bytes::ByteWriter;

constexpr std::size_t kHeaderBlockSize = 26;
constexpr std::size_t kObjbEntrySize = 3;
constexpr std::uint32_t kBlockOffsetStep = 7;
constexpr std::size_t kNarrowRowSize = 18;
constexpr std::size_t kWideRowSize = 23;
constexpr std::size_t kOlderRowSize = 22;
constexpr std::size_t kIdSize = 10;
constexpr std::size_t kPartIndexSize = 8;
constexpr std::uint32_t kNarrowLimit = 65535;
constexpr std::uint32_t kNarrowMostValues = 255;
constexpr std::uint32_t kNarrowMostLinks = 255;
constexpr std::uint32_t kNarrowListOverhead = 3;  // L = list size − 3
constexpr char kDefaultTableName[] = "Feature Base";
constexpr char kOlderTableName[] = "LB Quellbarn";

bool isLive(const ChFeature& record) { return (record.flags & kChFeatureLive) != 0; }

StreamBytes bytesOf(ByteWriter& writer) {
  const auto& data = writer.data();
  return StreamBytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                     reinterpret_cast<const std::uint8_t*>(data.data()) + data.size());
}

std::uint32_t blockOffset(const ChFeatureTable& table, const ChFeature& record) {
  if (!isLive(record) || !record.block) return 0;
  return static_cast<std::uint32_t>(record.block - table.blocks) * kBlockOffsetStep;
}

template <typename T>
T* zeroedArray(ToolHeap* heap, std::size_t count) {
  if (count == 0) return nullptr;
  return static_cast<T*>(Tool_HeapAllocFlags(heap, count * sizeof(T), TOOL_HEAP_ZERO_MEMORY));
}

}  // namespace

void StreamPutter::bytes(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    if (m_used == m_buffer.size()) drain();
    const std::size_t part = std::min(size, m_buffer.size() - m_used);
    std::memcpy(m_buffer.data() + m_used, data, part);
    m_used += part;
    data += part;
    size -= part;
  }
}

void StreamPutter::drain() {
  if (m_used != 0) m_drain(StreamView(m_buffer.data(), m_used));
  m_used = 0;
}

StreamBytes collectStream(const std::function<void(StreamPutter&)>& put) {
  StreamBytes bytes;
  std::array<std::uint8_t, 4096> buffer;
  StreamPutter out(buffer, [&](StreamView part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
  put(out);
  out.drain();
  return bytes;
}

bool StreamTaker::refill() {
  m_left -= m_part.size();
  m_part = {};
  m_at = 0;
  const std::size_t want = std::min(m_buffer.size(), m_left);
  const std::size_t got = m_refill && want != 0 ? m_refill(m_buffer.first(want)) : 0;
  if (got == 0 || got > want) return false;
  m_part = StreamView(m_buffer.data(), got);
  return true;
}

bool StreamTaker::take(std::uint8_t* out, std::size_t count) {
  if (!m_ok || count > remaining()) return m_ok = false;
  while (count > 0) {
    if (m_at == m_part.size() && !refill()) return m_ok = false;
    const std::size_t part = std::min(count, m_part.size() - m_at);
    std::memcpy(out, m_part.data() + m_at, part);
    m_at += part;
    out += part;
    count -= part;
  }
  return true;
}

std::uint8_t StreamTaker::u8() {
  std::uint8_t value = 0;
  take(&value, 1);
  return value;
}

std::uint16_t StreamTaker::u16le() {
  std::uint8_t bytes[2] = {};
  take(bytes, sizeof bytes);
  return platform::bytes::loadU16le(bytes);
}

std::uint32_t StreamTaker::u32le() {
  std::uint8_t bytes[4] = {};
  take(bytes, sizeof bytes);
  return platform::bytes::loadU32le(bytes);
}

bool allocateFeatureArrays(ChFeatureTable& table, std::size_t rows, std::size_t blocks) {
  ToolHeap* heap = table.heap;
  table.blocks = zeroedArray<ChAttrBlock>(heap, blocks);
  table.records = zeroedArray<ChFeature>(heap, rows);
  table.ids = zeroedArray<ChFeatureId>(heap, rows);
  table.userValues = zeroedArray<std::uint32_t>(heap, rows);
  chart::model::forgetLargestUserValue(&table);
  table.linkLists = zeroedArray<std::uint32_t*>(heap, rows);
  if ((blocks && !table.blocks) || (rows && (!table.records || !table.ids || !table.userValues || !table.linkLists))) {
    return false;
  }
  table.rowCount = static_cast<std::int32_t>(rows);
  table.blockCount = static_cast<std::int32_t>(blocks);
  return true;
}

namespace {

// A list of size bytes on the table heap, header set.
ChAttrList* newList(ChFeatureTable& table, std::uint32_t size, std::uint16_t count) {
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(table.heap, size));
  if (list) chart::model::detail::setAttrListHeader(list, size, count);
  return list;
}

std::uint8_t* listValues(ChAttrList* list) {
  return chart::model::detail::attrListBytes(list) + kAttrListHeaderBytes;
}

// The lengths are checked against the bytes left before a list is made, so
// a damaged length cannot ask for gigabytes.
StreamResult readNarrowAttr(StreamTaker& in, ChFeatureTable& table, ChAttrBlock& block) {
  const std::uint16_t l = in.u16le();
  if (!in.ok()) return StreamResult::kDamaged;
  if (l == 0) return StreamResult::kOk;
  if (l < kNarrowListOverhead || l - kNarrowListOverhead + 1u > in.remaining()) return StreamResult::kDamaged;
  const std::uint8_t count = in.u8();
  block.list = newList(table, l + kNarrowListOverhead, count);
  if (!block.list) return StreamResult::kNoMemory;
  return in.take(listValues(block.list), l - kNarrowListOverhead) ? StreamResult::kOk : StreamResult::kDamaged;
}

StreamResult readWideAttr(StreamTaker& in, ChFeatureTable& table, ChAttrBlock& block) {
  const std::uint32_t size = in.u32le();
  if (!in.ok()) return StreamResult::kDamaged;
  if (size == 0) return StreamResult::kOk;
  if (size < kAttrListHeaderBytes || size - 4u > in.remaining()) return StreamResult::kDamaged;
  const std::uint16_t count = in.u16le();
  block.list = newList(table, size, count);
  if (!block.list) return StreamResult::kNoMemory;
  return in.take(listValues(block.list), size - kAttrListHeaderBytes) ? StreamResult::kOk : StreamResult::kDamaged;
}

// The part of an older row in one index stream, joined onto the block's list.
StreamResult joinOlderPart(StreamView index, StreamView heap, std::size_t row, ChFeatureTable& table,
                           ChAttrBlock& block) {
  if (index.size() < (row + 1) * kPartIndexSize) return StreamResult::kOk;
  ByteReader entry(index.subspan(row * kPartIndexSize, kPartIndexSize));
  const std::uint16_t length = entry.u16le();
  entry.skip(2);
  const std::uint32_t offset = entry.u32le();
  if (length == 0) return StreamResult::kOk;
  if (length < kAttrListHeaderBytes || offset > heap.size() || length > heap.size() - offset) {
    return StreamResult::kDamaged;
  }
  ByteReader part(heap.subspan(offset, length));
  if (part.u32le() != length) return StreamResult::kDamaged;
  const std::uint16_t count = part.u16le();
  const std::uint8_t* values = part.bytes(length - kAttrListHeaderBytes);
  const std::uint32_t oldSize = block.list ? attrListSize(block.list) : kAttrListHeaderBytes;
  const std::uint16_t oldCount = block.list ? attrListCount(block.list) : 0;
  ChAttrList* joined = newList(table, oldSize + length - kAttrListHeaderBytes, static_cast<std::uint16_t>(oldCount + count));
  if (!joined) return StreamResult::kNoMemory;
  if (block.list) std::memcpy(listValues(joined), listValues(block.list), oldSize - kAttrListHeaderBytes);
  std::memcpy(listValues(joined) + (oldSize - kAttrListHeaderBytes), values, length - kAttrListHeaderBytes);
  if (block.list) Tool_HeapFree(table.heap, block.list);
  block.list = joined;
  return StreamResult::kOk;
}

}  // namespace

RecordForm chooseRecordForm(const ChFeatureTable& table) {
  if (static_cast<std::uint32_t>(table.rowCount) >= kNarrowLimit) return kWideForm;
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    const ChFeature& record = table.records[row];
    if (!isLive(record)) continue;
    if (record.linkCount > kNarrowMostLinks) return kWideForm;
    const ChAttrList* list = record.block ? record.block->list : nullptr;
    if (list && (attrListSize(list) >= kNarrowLimit || attrListCount(list) >= kNarrowMostValues)) return kWideForm;
  }
  return kNarrowForm;
}

StreamBytes writeHdr(const ChFeatureTable& table) {
  ByteWriter out;
  out.bytes(table.title, kChTableTitleSize);
  out.u8(table.headerByte);
  out.u8(table.titleGiven);
  out.i32le(table.liveCount);
  out.i32le(table.dictionaryCount);
  out.u8(table.headerFlagsByte);
  out.u8(table.headerReservedByte);
  out.i16le(table.headerWord);
  for (std::int32_t i = 0; i < table.dictionaryCount; ++i) {
    const char* title = Dict_GetFileTitle(ch_ChartDictionary(&table, i));
    out.bytes(title, std::strlen(title) + 1);
  }
  return bytesOf(out);
}

void putObjb(const ChFeatureTable& table, StreamPutter& out) {
  const auto blocks = static_cast<std::size_t>(std::max(table.blockCount, 0));
  for (std::size_t i = 0; i < blocks; ++i) {
    out.record(kObjbEntrySize, [&](BytePutter& entry) {
      entry.u16le(table.blocks[i].classCode);
      entry.u8(table.blocks[i].dictIndex);
    });
  }
}

void putObjs(const ChFeatureTable& table, RecordForm form, StreamPutter& out) {
  const auto rows = static_cast<std::size_t>(std::max(table.rowCount, 0));
  for (std::size_t row = 0; row < rows; ++row) {
    const ChFeature& record = table.records[row];
    if (form == kNarrowForm) {
      out.record(kNarrowRowSize, [&](BytePutter& put) {
        put.u16le(static_cast<std::uint16_t>(row));
        put.u32le(record.flags);
        put.u8(record.reserved4);
        put.u8(static_cast<std::uint8_t>(record.linkCount));
        put.u16le(record.version);
        put.u32le(record.geomRef);
        put.u32le(blockOffset(table, record));
      });
    } else {
      out.record(kWideRowSize, [&](BytePutter& put) {
        put.u32le(record.flags);
        put.u8(record.reserved4);
        put.u32le(record.linkCount);
        put.u16le(record.version);
        put.u32le(record.geomRef);
        put.u32le(blockOffset(table, record));
        put.u32le(record.reserved19);
      });
    }
  }
}

void putAttr(const ChFeatureTable& table, RecordForm form, StreamPutter& out) {
  constexpr std::size_t kNarrowHead = 3;
  const auto blocks = static_cast<std::size_t>(std::max(table.blockCount, 0));
  for (std::size_t i = 0; i < blocks; ++i) {
    const ChAttrList* list = table.blocks[i].list;
    const std::uint32_t listSize = list ? attrListSize(list) : 0;
    const std::uint8_t* bytes = list ? chart::model::detail::attrListBytes(list) : nullptr;
    if (form == kNarrowForm) {
      out.record(kNarrowHead, [&](BytePutter& head) {
        head.u16le(static_cast<std::uint16_t>(list ? listSize - kNarrowListOverhead : 0));
        if (list) head.u8(static_cast<std::uint8_t>(attrListCount(list)));
      });
      if (list) out.bytes(bytes + kAttrListHeaderBytes, listSize - kAttrListHeaderBytes);
    } else if (list) {
      out.bytes(bytes, listSize);
    } else {
      out.record(4, [](BytePutter& none) { none.u32le(0); });
    }
  }
}

void putObID(const ChFeatureTable& table, StreamPutter& out) {
  const auto rows = table.ids ? static_cast<std::size_t>(std::max(table.rowCount, 0)) : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const ChFeatureId& id = table.ids[row];
    out.record(kIdSize, [&](BytePutter& put) {
      put.u16le(id.agency);
      put.u32le(id.number);
      put.u16le(id.subdivision);
      put.u16le(id.extra);
    });
  }
}

void putOb2O(const ChFeatureTable& table, StreamPutter& out) {
  const auto rows = table.linkLists ? static_cast<std::size_t>(std::max(table.rowCount, 0)) : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint32_t* links = table.linkLists[row];
    if (!links) continue;
    for (std::uint32_t i = 0; i < table.records[row].linkCount; ++i) {
      out.record(4, [&](BytePutter& put) { put.u32le(links[i]); });
    }
  }
}

void putRcid(const ChFeatureTable& table, StreamPutter& out) {
  const auto rows = table.userValues ? static_cast<std::size_t>(std::max(table.rowCount, 0)) : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    out.record(4, [&](BytePutter& put) { put.u32le(table.userValues[row]); });
  }
}

StreamResult readHdr(StreamView stream, ChFeatureTable& table) {
  ByteReader in(stream);
  char name[kChTableTitleSize];
  in.bytes(name, sizeof name);
  table.headerByte = in.u8();
  table.titleGiven = in.u8();
  table.liveCount = in.i32le();
  const std::int32_t dictionaries = in.i32le();
  table.headerFlagsByte = in.u8();
  table.headerReservedByte = in.u8();
  table.headerWord = in.i16le();
  if (!in.ok() || dictionaries < 0) return StreamResult::kDamaged;
  const bool unnamed = table.headerByte == 0 && table.titleGiven == 0;
  if (unnamed) table.titleGiven = 1;
  if (unnamed || std::memcmp(name, kOlderTableName, kChTableTitleSize) == 0) {
    std::memset(table.title, 0, kChTableTitleSize);
    std::memcpy(table.title, kDefaultTableName, std::strlen(kDefaultTableName));
  } else {
    std::memcpy(table.title, name, kChTableTitleSize);
  }
  for (std::int32_t i = 0; i < dictionaries; ++i) {
    const StreamView rest = stream.subspan(in.position());
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (end == rest.end()) return StreamResult::kDamaged;
    const std::string title(rest.begin(), end);
    in.skip(title.size() + 1);
    DictHandle* dictionary = ch_LoadDictionary(Tool_ModuleFilePath(title.c_str()));
    if (!dictionary) return StreamResult::kNoDictionary;
    ch_AddChartDictionary(&table, dictionary);
  }
  return StreamResult::kOk;
}

StreamResult readObjects(StreamTaker objb, StreamTaker objs, StreamTaker attr, RecordForm form, ChFeatureTable& table) {
  const std::size_t rowSize = form == kNarrowForm ? kNarrowRowSize : kWideRowSize;
  const std::size_t blocks = objb.remaining() / kObjbEntrySize;
  const std::size_t rows = objs.remaining() / rowSize;
  if (!allocateFeatureArrays(table, rows, blocks)) return StreamResult::kNoMemory;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (!objb.record(kObjbEntrySize, [&](ByteReader& in) {
          table.blocks[i].classCode = in.u16le();
          table.blocks[i].dictIndex = in.u8();
        })) {
      return StreamResult::kDamaged;
    }
  }
  for (std::size_t row = 0; row < rows; ++row) {
    ChFeature& record = table.records[row];
    std::uint32_t offset = 0;
    if (!objs.record(rowSize, [&](ByteReader& in) {
          if (form == kNarrowForm) in.skip(2);
          record.flags = in.u32le();
          record.reserved4 = in.u8();
          record.linkCount = form == kNarrowForm ? in.u8() : in.u32le();
          record.version = in.u16le();
          record.geomRef = in.u32le();
          offset = in.u32le();
          if (form != kNarrowForm) record.reserved19 = in.u32le();
        })) {
      return StreamResult::kDamaged;
    }
    if (!isLive(record)) continue;
    if (offset % kBlockOffsetStep != 0 || offset / kBlockOffsetStep >= blocks) return StreamResult::kDamaged;
    record.block = &table.blocks[offset / kBlockOffsetStep];
  }
  if (attr.empty()) return StreamResult::kOk;
  for (std::size_t i = 0; i < blocks; ++i) {
    const StreamResult result = form == kNarrowForm ? readNarrowAttr(attr, table, table.blocks[i])
                                                    : readWideAttr(attr, table, table.blocks[i]);
    if (result != StreamResult::kOk) return result;
  }
  return StreamResult::kOk;
}

StreamResult readOlderObjects(StreamView obj, const OlderAttributeStreams& attributes, StreamView ob2m,
                              RecordForm form, ChFeatureTable& table) {
  const std::size_t rows = obj.size() / kOlderRowSize;
  if (!allocateFeatureArrays(table, rows, rows)) return StreamResult::kNoMemory;
  ByteReader geometry(ob2m);
  for (std::size_t row = 0; row < rows; ++row) {
    ByteReader in(obj.subspan(row * kOlderRowSize, kOlderRowSize));
    in.skip(4);
    ChAttrBlock& block = table.blocks[row];
    block.classCode = in.u16le();
    block.dictIndex = in.u8();
    ChFeature& record = table.records[row];
    record.reserved4 = in.u8();
    const std::uint32_t kindAndGroup = in.u32le();
    in.skip(6);
    record.linkCount = in.u8();
    in.skip(1);
    record.version = in.u16le();
    if (block.classCode == 0) continue;
    record.flags = (kindAndGroup & (kChFeatureGeomKindMask | kChFeatureGroupMask)) | kChFeatureLive;
    record.block = &block;
    if ((record.flags & kChFeatureGeomKindMask) != 0) {
      if (form.b <= 1) {
        const std::uint8_t kind = geometry.u8();
        record.geomRef = chMakeRef(static_cast<std::int32_t>(geometry.u32le()), kind);
      } else {
        record.geomRef = geometry.u32le();
      }
      if (!ob2m.empty() && !geometry.ok()) return StreamResult::kDamaged;
    }
    for (const StreamView& index : attributes.parts) {
      const StreamResult result = joinOlderPart(index, attributes.heap, row, table, block);
      if (result != StreamResult::kOk) return result;
    }
  }
  return StreamResult::kOk;
}

StreamResult readOb2O(StreamTaker stream, RecordForm form, ChFeatureTable& table) {
  if (stream.empty()) return StreamResult::kOk;
  const bool fiveBytes = form.a == 1 && form.b <= 1;
  const std::size_t linkSize = fiveBytes ? 5 : 4;
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    const std::uint32_t count = table.records[row].linkCount;
    if (count == 0) continue;
    if (count > stream.remaining() / linkSize) return StreamResult::kDamaged;
    auto* links = zeroedArray<std::uint32_t>(table.heap, count);
    if (!links) return StreamResult::kNoMemory;
    for (std::uint32_t i = 0; i < count; ++i) {
      stream.record(linkSize, [&](ByteReader& in) {
        if (fiveBytes) {
          const std::uint8_t role = in.u8();
          links[i] = in.u32le() << 8 | role;
        } else {
          links[i] = in.u32le();
        }
      });
      // A link names a row of this table.
      if (static_cast<std::int32_t>(links[i] >> 8) >= table.rowCount) return StreamResult::kDamaged;
    }
    table.linkLists[row] = links;
  }
  return StreamResult::kOk;
}

StreamResult readObID(StreamTaker stream, ChFeatureTable& table) {
  for (std::int32_t row = 0; row < table.rowCount && stream.remaining() >= kIdSize; ++row) {
    ChFeatureId& id = table.ids[row];
    stream.record(kIdSize, [&](ByteReader& in) {
      id.agency = in.u16le();
      id.number = in.u32le();
      id.subdivision = in.u16le();
      id.extra = in.u16le();
    });
  }
  return StreamResult::kOk;
}

StreamResult readRcid(StreamTaker stream, ChFeatureTable& table) {
  for (std::int32_t row = 0; row < table.rowCount && stream.remaining() >= 4; ++row) {
    stream.record(4, [&](ByteReader& in) { table.userValues[row] = in.u32le(); });
  }
  chart::model::forgetLargestUserValue(&table);
  return StreamResult::kOk;
}

}  // namespace formats::dcf
