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
#include "chart/model/feature_stored_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "platform/bytes/byte_io.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/path_utils.h"

namespace formats::dcf {

namespace {

using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;
using chart::model::FeatureRows;
using chart::model::FeatureTableFiller;
using chart::model::StoredAttrBlock;
using chart::model::StoredFeatureRow;
using platform::bytes::ByteReader;
using platform::bytes::BytePutter;
using platform::bytes::ByteWriter;

constexpr std::size_t kHeaderBlockSize = 26;
constexpr std::size_t kObjbEntrySize = 3;
// Block 3 is stored as offset 21, and readObjects divides by the same step to get 3 back.
constexpr std::uint32_t kBlockOffsetStep = 7;
constexpr std::size_t kNarrowRowSize = 18;
constexpr std::size_t kWideRowSize = 23;
constexpr std::size_t kOlderRowSize = 22;
constexpr std::size_t kIdSize = 10;
constexpr std::size_t kPartIndexSize = 8;
// Serves as the bound for both the row count and the byte size of an attribute list, since each
// goes into a u16 in the narrow form.
constexpr std::uint32_t kNarrowLimit = 65535;
constexpr std::uint32_t kNarrowMostValues = 255;
constexpr std::uint32_t kNarrowMostLinks = 255;
constexpr std::uint32_t kNarrowListOverhead = 3;  // L = list size − 3
constexpr char kDefaultTableName[] = "Feature Base";
constexpr char kOlderTableName[] = "LB Quellbarn";

// Copies the bytes out, because the writer is a local of the caller and ends with it.
StreamBytes bytesOf(ByteWriter& writer) {
  const auto& data = writer.data();
  return StreamBytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                     reinterpret_cast<const std::uint8_t*>(data.data()) + data.size());
}

// A row that is not live gives 0, which is also the offset of block 0. The reader therefore has to
// look at the live flag before it takes the offset as a block.
std::uint32_t blockOffset(const StoredFeatureRow& row) {
  if (!row.isLive() || row.attrBlock < 0) return 0;
  return static_cast<std::uint32_t>(row.attrBlock) * kBlockOffsetStep;
}

}  // namespace

// Splits data of any length over buffer fills. A full buffer is handed on only when another byte
// needs room: with a 4096-byte buffer, 5000 bytes cause one drain of 4096 and leave 904 waiting.
// Whoever puts the last bytes must call drain, or that rest is lost. The buffer must have room for
// at least one byte, as the loop advances only by copying.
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

// With nothing gathered the sink is not called, so a stream without bytes causes no write and an
// extra drain does no harm.
void StreamPutter::drain() {
  if (m_used != 0) m_drain(StreamView(m_buffer.data(), m_used));
  m_used = 0;
}

StreamBytes collectStream(const std::function<void(StreamPutter&)>& put) {
  StreamBytes bytes;
  std::array<std::uint8_t, 4096> buffer;
  StreamPutter out(buffer, [&](StreamView part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
  put(out);
  // Without this last drain the final part, up to 4096 bytes, would be missing from the result.
  out.drain();
  return bytes;
}

// Replaces the used-up part by the next one. m_left still counts the bytes of the current part, so
// they come off first and what remains bounds the next request. A stream of 150000 bytes read
// through a 65536-byte buffer arrives as 65536, 65536 and 18928. Call it only when the current
// part is fully taken, since unread bytes would be dropped.
bool StreamTaker::refill() {
  m_left -= m_part.size();
  m_part = {};
  m_at = 0;
  const std::size_t want = std::min(m_buffer.size(), m_left);
  const std::size_t got = m_refill && want != 0 ? m_refill(m_buffer.first(want)) : 0;
  // Getting fewer bytes than wanted is accepted, and take asks again. Nothing at all, or more than
  // the buffer part offered, counts as a failed read.
  if (got == 0 || got > want) return false;
  m_part = StreamView(m_buffer.data(), got);
  return true;
}

// Copies count bytes, across as many parts as it takes. Failure sticks: after one failed take all
// later ones fail too, so a reader may do several reads and ask ok() once. A request for more than
// is left is refused before a byte is copied, while a failed refill can leave out partly filled.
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

// The number readers give 0 when the request exceeds what is left. As 0 is also a valid value,
// callers that must tell the two apart ask ok() afterwards.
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

namespace {

std::uint8_t* listValues(ChAttrList* list) {
  return chart::model::detail::attrListBytes(list) + kAttrListHeaderBytes;
}

// The lengths are checked against the bytes left before a list is made, so
// a damaged length cannot ask for gigabytes.
StreamResult readNarrowAttr(StreamTaker& in, FeatureTableFiller& fill, std::int32_t block) {
  // L counts the value bytes plus 3, and the list in memory has a 6-byte header before the values.
  // L = 8 therefore means 5 value bytes and a list of 8 + 3 = 11 bytes.
  const std::uint16_t l = in.u16le();
  if (!in.ok()) return StreamResult::kDamaged;
  if (l == 0) return StreamResult::kOk;
  // The extra 1 is the count byte, which is still unread here. For L = 8, at least 6 bytes must be
  // left. Testing L against 3 first keeps the subtraction from going below zero.
  if (l < kNarrowListOverhead || l - kNarrowListOverhead + 1u > in.remaining()) return StreamResult::kDamaged;
  const std::uint8_t count = in.u8();
  ChAttrList* list = fill.newAttrList(l + kNarrowListOverhead, count);
  if (!list) return StreamResult::kNoMemory;
  // The block gets the list before its values are read, so a failed read below leaves no loose
  // list to release.
  fill.replaceAttrList(block, list);
  return in.take(listValues(list), l - kNarrowListOverhead) ? StreamResult::kOk : StreamResult::kDamaged;
}

StreamResult readWideAttr(StreamTaker& in, FeatureTableFiller& fill, std::int32_t block) {
  const std::uint32_t size = in.u32le();
  if (!in.ok()) return StreamResult::kDamaged;
  if (size == 0) return StreamResult::kOk;
  // The size includes its own four bytes, which are already read, so size - 4 must still follow. A
  // size of 11 needs 7 more: 2 for the count and 5 for the values.
  if (size < kAttrListHeaderBytes || size - 4u > in.remaining()) return StreamResult::kDamaged;
  const std::uint16_t count = in.u16le();
  ChAttrList* list = fill.newAttrList(size, count);
  if (!list) return StreamResult::kNoMemory;
  fill.replaceAttrList(block, list);
  return in.take(listValues(list), size - kAttrListHeaderBytes) ? StreamResult::kOk : StreamResult::kDamaged;
}

// The part of an older row in one index stream, joined onto the block's list.
StreamResult joinOlderPart(StreamView index, StreamView heap, std::size_t row, FeatureTableFiller& fill) {
  // An index stream that is missing or ends before this row means the row has no such part, which
  // is no damage. Row 2 needs an index of at least 24 bytes.
  if (index.size() < (row + 1) * kPartIndexSize) return StreamResult::kOk;
  ByteReader entry(index.subspan(row * kPartIndexSize, kPartIndexSize));
  const std::uint16_t length = entry.u16le();
  entry.skip(2);
  const std::uint32_t offset = entry.u32le();
  if (length == 0) return StreamResult::kOk;
  // The offset is compared with the heap size before it is subtracted from it, so the difference
  // cannot wrap around to a huge number.
  if (length < kAttrListHeaderBytes || offset > heap.size() || length > heap.size() - offset) {
    return StreamResult::kDamaged;
  }
  ByteReader part(heap.subspan(offset, length));
  // The heap entry repeats its length in its own header, and a mismatch shows that the index
  // points to the wrong place.
  if (part.u32le() != length) return StreamResult::kDamaged;
  const std::uint16_t count = part.u16le();
  const std::uint8_t* values = part.bytes(length - kAttrListHeaderBytes);
  const auto block = static_cast<std::int32_t>(row);
  ChAttrList* old = fill.attrList(block);
  // Without an earlier part the size stands at the bare header, so the new values land right
  // behind it and nothing old is copied.
  const std::uint32_t oldSize = old ? attrListSize(old) : kAttrListHeaderBytes;
  const std::uint16_t oldCount = old ? attrListCount(old) : 0;
  // Both sizes include a header but the joined list has one, so one is taken off. Lists of 11 and
  // 10 bytes, with 5 and 4 value bytes, join into 15.
  ChAttrList* joined = fill.newAttrList(oldSize + length - kAttrListHeaderBytes, static_cast<std::uint16_t>(oldCount + count));
  if (!joined) return StreamResult::kNoMemory;
  if (old) std::memcpy(listValues(joined), listValues(old), oldSize - kAttrListHeaderBytes);
  std::memcpy(listValues(joined) + (oldSize - kAttrListHeaderBytes), values, length - kAttrListHeaderBytes);
  // This comes after the copying, since the old values are read from the list the block held until
  // now.
  fill.replaceAttrList(block, joined);
  return StreamResult::kOk;
}

}  // namespace

// One form holds for the whole file, so a single row or list beyond the narrow limits makes it
// wide. 65534 rows still fit, 65535 do not. A live row may have 255 links, but a list must stay
// below 65535 bytes and 255 values.
RecordForm chooseRecordForm(const ChFeatureTable& table) {
  const FeatureRows rows(&table);
  if (static_cast<std::uint32_t>(rows.rowCount()) >= kNarrowLimit) return kWideForm;
  for (const std::int32_t row : rows.liveRows()) {
    const chart::model::FeatureRow record = rows[row];
    if (record.linkCount() > kNarrowMostLinks) return kWideForm;
    const ChAttrList* list = record.attributes();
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
  // Class entries name their dictionary by index, so the titles go out in index order, the order
  // in which readHdr adds them again.
  for (std::int32_t i = 0; i < table.dictionaryCount; ++i) {
    const char* title = Dict_GetFileTitle(ch_ChartDictionary(&table, i));
    // The added byte is the terminating zero, which readHdr searches for to find where a title
    // ends.
    out.bytes(title, std::strlen(title) + 1);
  }
  return bytesOf(out);
}

// No block count is stored. readObjects derives it from the stream length, so each block needs its
// entry, and the position of an entry is its block number.
void putObjb(const ChFeatureTable& table, StreamPutter& out) {
  const std::int32_t blocks = FeatureRows(&table).blockCount();
  for (std::int32_t i = 0; i < blocks; ++i) {
    const StoredAttrBlock block = chart::model::storedAttrBlock(&table, i);
    out.record(kObjbEntrySize, [&](BytePutter& entry) {
      entry.u16le(block.classCode);
      entry.u8(block.dictIndex);
    });
  }
}

// The rows go out in table order without gaps, because the reader numbers them by position, even
// in the narrow form that carries a row number.
void putObjs(const ChFeatureTable& table, RecordForm form, StreamPutter& out) {
  const std::int32_t rows = FeatureRows(&table).rowCount();
  for (std::int32_t row = 0; row < rows; ++row) {
    const StoredFeatureRow record = chart::model::storedFeatureRow(&table, row);
    if (form == kNarrowForm) {
      out.record(kNarrowRowSize, [&](BytePutter& put) {
        put.u16le(static_cast<std::uint16_t>(row));
        put.u32le(record.flagWord);
        put.u8(record.reservedByte);
        // The count fits one byte for live rows, as chooseRecordForm takes the wide form when one
        // of them has more than 255 links.
        put.u8(static_cast<std::uint8_t>(record.linkEntries));
        put.u16le(record.version);
        put.u32le(record.geometry);
        put.u32le(blockOffset(record));
      });
    } else {
      out.record(kWideRowSize, [&](BytePutter& put) {
        put.u32le(record.flagWord);
        put.u8(record.reservedByte);
        put.u32le(record.linkEntries);
        put.u16le(record.version);
        put.u32le(record.geometry);
        put.u32le(blockOffset(record));
        put.u32le(record.reservedWord);
      });
    }
  }
}

// Entries vary in length and carry no block number, so the order must match putObjb exactly. A
// block without a list still writes its zero, or the lists after it would move to the wrong
// blocks.
void putAttr(const ChFeatureTable& table, RecordForm form, StreamPutter& out) {
  constexpr std::size_t kNarrowHead = 3;
  const FeatureRows rows(&table);
  for (std::int32_t i = 0; i < rows.blockCount(); ++i) {
    const ChAttrList* list = rows.blockAttributes(i);
    const std::uint32_t listSize = list ? attrListSize(list) : 0;
    const std::uint8_t* bytes = list ? chart::model::detail::attrListBytes(list) : nullptr;
    if (form == kNarrowForm) {
      // The head has up to 3 bytes. Without a list just the u16 zero is put, and readNarrowAttr
      // reads no count after it.
      out.record(kNarrowHead, [&](BytePutter& head) {
        // A list of 11 bytes gives L = 8, which the reader turns back into 11.
        head.u16le(static_cast<std::uint16_t>(list ? listSize - kNarrowListOverhead : 0));
        if (list) head.u8(static_cast<std::uint8_t>(attrListCount(list)));
      });
      if (list) out.bytes(bytes + kAttrListHeaderBytes, listSize - kAttrListHeaderBytes);
    } else if (list) {
      // The list already begins with its size and count, the same fields readWideAttr expects, so
      // it is written as it stands.
      out.bytes(bytes, listSize);
    } else {
      out.record(4, [](BytePutter& none) { none.u32le(0); });
    }
  }
}

void putObID(const ChFeatureTable& table, StreamPutter& out) {
  const FeatureRows rows(&table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    const ChFeatureId* slot = rows.id(row);
    // The first row without an identifier ends the stream, since an identifier after a gap would
    // be read back for an earlier row.
    if (!slot) break;
    const ChFeatureId& id = *slot;
    out.record(kIdSize, [&](BytePutter& put) {
      put.u16le(id.agency);
      put.u32le(id.number);
      put.u16le(id.subdivision);
      put.u16le(id.extra);
    });
  }
}

// Neither row numbers nor counts are written here. readOb2O cuts the stream up by the link counts
// of the rows, so these must agree with the links put.
void putOb2O(const ChFeatureTable& table, StreamPutter& out) {
  const FeatureRows rows(&table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    for (const std::uint32_t link : rows.links(row)) {
      out.record(4, [&](BytePutter& put) { put.u32le(link); });
    }
  }
}

void putRcid(const ChFeatureTable& table, StreamPutter& out) {
  const FeatureRows rows(&table);
  if (!rows.hasUserValues()) return;
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    out.record(4, [&](BytePutter& put) { put.u32le(rows.userValue(row)); });
  }
}

// Fills the header fields directly in the table before the check below, so after a failure the
// table may hold values of a damaged header. It also loads the dictionaries the class entries
// refer to.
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
  // A header whose byte and name-set flag are both zero is taken as having no name, and gets the
  // default one, marked as given.
  const bool unnamed = table.headerByte == 0 && table.titleGiven == 0;
  if (unnamed) table.titleGiven = 1;
  // The older default name is replaced by the current one. Both are 12 characters and fill the
  // title with no terminating zero, so it is compared and copied by size, not as a C string.
  if (unnamed || std::memcmp(name, kOlderTableName, kChTableTitleSize) == 0) {
    std::memset(table.title, 0, kChTableTitleSize);
    std::memcpy(table.title, kDefaultTableName, std::strlen(kDefaultTableName));
  } else {
    std::memcpy(table.title, name, kChTableTitleSize);
  }
  for (std::int32_t i = 0; i < dictionaries; ++i) {
    const StreamView rest = stream.subspan(in.position());
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    // A title without its zero would run past the stream, so it counts as damage.
    if (end == rest.end()) return StreamResult::kDamaged;
    const std::string title(rest.begin(), end);
    in.skip(title.size() + 1);
    DictHandle* dictionary = ch_LoadDictionary(Tool_ModuleFilePath(title.c_str()));
    // The load stops at the first dictionary that is not found, and the ones added before stay.
    // readFeatureTable gives up on this when word A is 1, but goes on reading when it is 2 and
    // returns the code at the end.
    if (!dictionary) return StreamResult::kNoDictionary;
    ch_AddChartDictionary(&table, dictionary);
  }
  return StreamResult::kOk;
}

// Blocks are filled before rows, and lists last. The numbers of blocks and rows come from the
// stream lengths, and leftover bytes are ignored: 10 bytes of class entries make 3 blocks.
StreamResult readObjects(StreamTaker objb, StreamTaker objs, StreamTaker attr, RecordForm form, ChFeatureTable& table) {
  const std::size_t rowSize = form == kNarrowForm ? kNarrowRowSize : kWideRowSize;
  const std::size_t blocks = objb.remaining() / kObjbEntrySize;
  const std::size_t rows = objs.remaining() / rowSize;
  FeatureTableFiller fill(&table);
  if (!fill.allocate(rows, blocks)) return StreamResult::kNoMemory;
  for (std::size_t i = 0; i < blocks; ++i) {
    StoredAttrBlock block;
    if (!objb.record(kObjbEntrySize, [&](ByteReader& in) {
          block.classCode = in.u16le();
          block.dictIndex = in.u8();
        })) {
      return StreamResult::kDamaged;
    }
    fill.setAttrBlock(static_cast<std::int32_t>(i), block);
  }
  for (std::size_t row = 0; row < rows; ++row) {
    StoredFeatureRow record;
    std::uint32_t offset = 0;
    if (!objs.record(rowSize, [&](ByteReader& in) {
          // The stored row number is passed over, as the position in the stream decides the row.
          if (form == kNarrowForm) in.skip(2);
          record.flagWord = in.u32le();
          record.reservedByte = in.u8();
          record.linkEntries = form == kNarrowForm ? in.u8() : in.u32le();
          record.version = in.u16le();
          record.geometry = in.u32le();
          offset = in.u32le();
          if (form != kNarrowForm) record.reservedWord = in.u32le();
        })) {
      return StreamResult::kDamaged;
    }
    if (record.isLive()) {
      // Offset 21 is block 3, while 22 lies between blocks and is damage. The offset of a row that
      // is not live is not checked, and no block is set for it.
      if (offset % kBlockOffsetStep != 0 || offset / kBlockOffsetStep >= blocks) return StreamResult::kDamaged;
      record.attrBlock = static_cast<std::int32_t>(offset / kBlockOffsetStep);
    }
    fill.setRow(static_cast<std::int32_t>(row), record);
  }
  // A missing or empty attribute stream leaves the blocks without lists and is no error.
  if (attr.empty()) return StreamResult::kOk;
  for (std::size_t i = 0; i < blocks; ++i) {
    const auto block = static_cast<std::int32_t>(i);
    // The taker is shared by all blocks, and each call must stop exactly at the end of its entry
    // for the next one to start right.
    const StreamResult result =
        form == kNarrowForm ? readNarrowAttr(attr, fill, block) : readWideAttr(attr, fill, block);
    if (result != StreamResult::kOk) return result;
  }
  return StreamResult::kOk;
}

StreamResult readOlderObjects(StreamView obj, const OlderAttributeStreams& attributes, StreamView ob2m,
                              RecordForm form, ChFeatureTable& table) {
  const std::size_t rows = obj.size() / kOlderRowSize;
  FeatureTableFiller fill(&table);
  // Each row has a block of its own with the same number, so there are as many blocks as rows.
  if (!fill.allocate(rows, rows)) return StreamResult::kNoMemory;
  // One reader runs through the whole loop, because geometry entries exist just for live rows with
  // a geometry kind and can be matched to them only by reading in row order.
  ByteReader geometry(ob2m);
  for (std::size_t row = 0; row < rows; ++row) {
    ByteReader in(obj.subspan(row * kOlderRowSize, kOlderRowSize));
    in.skip(4);
    StoredAttrBlock block;
    block.classCode = in.u16le();
    block.dictIndex = in.u8();
    const auto number = static_cast<std::int32_t>(row);
    fill.setAttrBlock(number, block);
    StoredFeatureRow record;
    record.reservedByte = in.u8();
    const std::uint32_t kindAndGroup = in.u32le();
    in.skip(6);
    record.linkEntries = in.u8();
    in.skip(1);
    record.version = in.u16le();
    // An empty row keeps its link count and version, and stays free.
    if (block.classCode == 0) {
      // Leaving here, before the geometry is read, keeps the geometry reader in step, as an empty
      // row has no entry there.
      fill.setRow(number, record);
      continue;
    }
    record.flagWord = StoredFeatureRow::liveFlagsOf(kindAndGroup);
    record.attrBlock = number;
    if (record.hasGeometry()) {
      if (form.b <= 1) {
        // The kind byte stands before the index in the stream. Reading it in a statement of its
        // own fixes that order, which two reads among the arguments of one call would not.
        const std::uint8_t kind = geometry.u8();
        record.geometry = chMakeRef(static_cast<std::int32_t>(geometry.u32le()), kind);
      } else {
        record.geometry = geometry.u32le();
      }
    }
    fill.setRow(number, record);
    // A file without the geometry stream is still read, but a stream that is there and ends too
    // early is damage.
    if (record.hasGeometry() && !ob2m.empty() && !geometry.ok()) return StreamResult::kDamaged;
    // The parts are joined in the order of the array, which fixes the order of the values in the
    // finished list.
    for (const StreamView& index : attributes.parts) {
      const StreamResult result = joinOlderPart(index, attributes.heap, row, fill);
      if (result != StreamResult::kOk) return result;
    }
  }
  return StreamResult::kOk;
}

// Needs the rows already filled by readObjects or readOlderObjects, since the number of links to
// take for a row comes from its link count.
StreamResult readOb2O(StreamTaker stream, RecordForm form, ChFeatureTable& table) {
  if (stream.empty()) return StreamResult::kOk;
  const bool fiveBytes = form.a == 1 && form.b <= 1;
  const std::size_t linkSize = fiveBytes ? 5 : 4;
  const FeatureRows rows(&table);
  FeatureTableFiller fill(&table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    const std::uint32_t count = rows[row].linkCount();
    if (count == 0) continue;
    // Dividing the bytes left avoids a product that could overflow, and testing before the array
    // is made keeps a damaged count from asking for a huge one.
    if (count > stream.remaining() / linkSize) return StreamResult::kDamaged;
    std::uint32_t* links = fill.newLinkArray(count);
    if (!links) return StreamResult::kNoMemory;
    for (std::uint32_t i = 0; i < count; ++i) {
      stream.record(linkSize, [&](ByteReader& in) {
        if (fiveBytes) {
          const std::uint8_t role = in.u8();
          // The separate role and row become one link word with the row above the low 8 bits: row
          // 5 with role 2 gives 5 × 256 + 2 = 1282.
          links[i] = in.u32le() << 8 | role;
        } else {
          links[i] = in.u32le();
        }
      });
      // A link names a row of this table.
      if (static_cast<std::int32_t>(links[i] >> 8) >= rows.rowCount()) return StreamResult::kDamaged;
    }
    fill.setLinks(row, links);
  }
  return StreamResult::kOk;
}

StreamResult readObID(StreamTaker stream, ChFeatureTable& table) {
  const std::int32_t rows = FeatureRows(&table).rowCount();
  FeatureTableFiller fill(&table);
  // A stream shorter than the table is accepted: 25 bytes set the identifiers of two rows, and the
  // other rows are not touched. Entries beyond the last row are ignored.
  for (std::int32_t row = 0; row < rows && stream.remaining() >= kIdSize; ++row) {
    ChFeatureId id{};
    stream.record(kIdSize, [&](ByteReader& in) {
      id.agency = in.u16le();
      id.number = in.u32le();
      id.subdivision = in.u16le();
      id.extra = in.u16le();
    });
    fill.setId(row, id);
  }
  return StreamResult::kOk;
}

StreamResult readRcid(StreamTaker stream, ChFeatureTable& table) {
  const std::int32_t rows = FeatureRows(&table).rowCount();
  FeatureTableFiller fill(&table);
  // As with the identifiers, reading ends at the last row or the last whole value, whichever comes
  // first.
  for (std::int32_t row = 0; row < rows && stream.remaining() >= 4; ++row) {
    stream.record(4, [&](ByteReader& in) { fill.setUserValue(row, in.u32le()); });
  }
  fill.userValuesSet();
  return StreamResult::kOk;
}

}  // namespace formats::dcf
