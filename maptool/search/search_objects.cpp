// Object searches (".poi"). Versions 10 and 11 are read array by array and
// their records, when scrambled, descrambled with the system's search-record
// key; from version 12 the records come as packed blocks per grid cell, each
// unpacked into the records behind a u32 length word, and the object tables
// (name words, two texts, categories) as packed streams with their per-cell
// chains.
//
// Cell table entry (40 bytes, version 12 and later): the u32 at 36 is the
// offset of the cell's packed block relative to the header's base (224); in
// memory it becomes the position of the block's length word in the records,
// and the words at 12 and 16 are set to -1 and 0.
// Object table entry (14 bytes): u24 record offset in its cell block, byte
// word offset, u16 class code, u16 second character, u16 cell number (at 8),
// u32 region word.

#include <algorithm>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/packed/scramble.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::KwStreamMemory;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;
using platform::bytes::storeU32le;

// Fills a SearchData with the arrays, grid cells and records of an object search, by one of two
// routes chosen from the header's version. The header must be filled beforehand, because offsets,
// counts and flags are taken from it. Both routes read their arrays through readObjectArray, size
// the record buffer, measure the grid and pass through SearchData_Finish before the map index and
// member kind are stored. The object tables are a separate later step, as their chains are sized
// by the cell count that a load leaves behind.
constexpr std::uint32_t kObjectCellBytes = 40;
constexpr std::uint32_t kObjectTableEntry = 14;
constexpr std::uint32_t kObjectCellNumberAt = 8;
constexpr std::uint32_t kSearchKeyBytes = 32;

// Subtracts instead of adding, so no sum can wrap; the offset test comes first and keeps size -
// offset from going below zero. With size 100, offset 90 passes with 10 bytes and fails with 11.
bool objectRefInside(std::uint64_t offset, std::uint64_t bytes, std::uint64_t size) {
  return offset <= size && bytes <= size - offset;
}

// Replaces the array's content with items read from the member. A count of zero succeeds without
// looking at the offset or the stream and leaves an empty array with its item size set. After a
// failed read the array may hold partly filled items, so callers give up the load on false.
bool readObjectArray(SearchData* data, cArray* array, std::uint32_t offset, std::uint32_t count, std::uint16_t itemSize) {
  cArray_Free(array);
  array->itemSize = itemSize;
  if (count == 0) return true;
  const std::uint32_t size = data->stream->GetSize();
  // The product is formed in 64 bits; once it is known to fit the 32-bit stream size, the 32-bit
  // product in the read below can't wrap.
  if (itemSize == 0 || size == kStreamFailure || !objectRefInside(offset, std::uint64_t(count) * itemSize, size))
    return false;
  void* items = cArray_Assign(array, count, nullptr);
  return items != nullptr && data->stream->Seek(offset) &&
         KwStream_ReadExact(data->stream, items, count * std::uint32_t(itemSize));
}

// Unpacks the packed stream stored at [offset, offset + bytes) of the member
// into the target array.
bool unpackStored(SearchData* data, std::uint64_t offset, std::uint64_t bytes, cArray* target) {
  // Bounding offset and bytes by the 32-bit size first makes the narrowing casts below lossless.
  const std::uint32_t size = data->stream->GetSize();
  if (size == kStreamFailure || !objectRefInside(offset, bytes, size)) return false;
  cArray packed;
  cArray_Init(&packed, 1, 1024);
  bool ok = cArray_Assign(&packed, static_cast<std::uint32_t>(bytes), nullptr) != nullptr &&
            data->stream->Seek(static_cast<std::uint32_t>(offset)) &&
            KwStream_ReadExact(data->stream, packed.items, static_cast<std::uint32_t>(bytes));
  if (ok) {
    // The inner scope ends both memory streams, which were given pointers to the arrays, before
    // packed is freed.
    KwStreamMemory source(&packed);
    KwStreamMemory destination(target);
    ok = source.Rewind() && destination.Reset(0) && kwlib::maptool::PackedStream_Read(&source, &destination);
  }
  cArray_Free(&packed);
  return ok;
}

// The four object tables of the chosen set, unpacked, cut to whole items of
// the size at header offset 280 and turned back from byte planes.
bool loadObjectTables(SearchData* data) {
  // The header keeps both table sets in one array, the second starting at kSearchSecondIndexTable.
  // The item size comes from entry 0 whichever set is chosen.
  const int first = data->secondObjectTables ? kSearchSecondIndexTable : 0;
  const std::uint32_t itemSize = data->header.objectTables[0].itemSize & 0xFFFF;
  for (int k = 0; k < 4; ++k) {
    const ArrayRefSized& ref = data->header.objectTables[first + k];
    data->objectTables[k].clear();
    // For these tables count is the packed length in bytes, not a number of items; zero leaves the
    // table empty without an error.
    if (ref.count == 0) continue;
    if (itemSize == 0) return false;
    cArray bytes;
    cArray_Init(&bytes, 1, 4096);
    bool ok = unpackStored(data, ref.offset, ref.count, &bytes);
    if (ok) {
      // Bytes that don't fill a whole item are dropped before the array is relabelled from bytes
      // to items: 100 unpacked bytes at item size 14 are cut to 98 and become 7 items. The item
      // size and count must be in place before the planes are turned back.
      bytes.count -= bytes.count % itemSize;
      const std::uint32_t items = bytes.count / itemSize;
      bytes.itemSize = static_cast<std::uint16_t>(itemSize);
      bytes.count = items;
      cArray scratch;
      cArray_Init(&scratch, 1, 256);
      ok = cArray_FromBytePlanes(&bytes, &scratch);
      cArray_Free(&scratch);
      const auto* raw = static_cast<const std::uint8_t*>(bytes.items);
      if (ok) data->objectTables[k].assign(raw, raw + std::size_t(items) * itemSize);
    }
    cArray_Free(&bytes);
    if (!ok) return false;
  }
  return true;
}

// Per cell the first and last entry of the name table, per entry the next of
// its cell, in table order.
bool chainObjectCells(SearchData* data) {
  const std::vector<std::uint8_t>& names = data->objectTables[0];
  const std::uint32_t cells = data->objectCells.count;
  if (names.empty() || cells == 0) return false;
  const std::uint32_t entrySize = data->header.objectTables[0].itemSize & 0xFFFF;
  // Entries may be longer than the 14 known bytes, since the walk steps by entrySize; shorter ones
  // are refused, which keeps the read of bytes 8 and 9 inside the entry.
  if (entrySize < kObjectTableEntry) return false;
  const std::uint32_t entries = static_cast<std::uint32_t>(names.size() / entrySize);
  // In cellFirst and cellLast -1 marks a cell without entries, in entryNext the end of a chain.
  data->cellFirst.assign(cells, -1);
  data->cellLast.assign(cells, -1);
  data->entryNext.assign(entries, -1);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint32_t cell = loadU16le(names.data() + std::size_t(e) * entrySize + kObjectCellNumberAt);
    if (cell >= cells) return false;
    // Appends the entry to its cell's chain. If entries 0, 1 and 2 lie in cells 5, 7 and 5,
    // cellFirst[5] is 0, entryNext[0] becomes 2 and cellLast[5] ends as 2, while entry 1 is both
    // first and last of cell 7.
    if (data->cellLast[cell] >= 0) data->entryNext[data->cellLast[cell]] = static_cast<std::int32_t>(e);
    else data->cellFirst[cell] = static_cast<std::int32_t>(e);
    data->cellLast[cell] = static_cast<std::int32_t>(e);
  }
  return true;
}

bool loadObjectsStreamed(SearchData* data, std::int32_t memberKind, std::int32_t mapIndex, bool loadRecords) {
  const SearchHeader& h = data->header;
  const bool arrays = readObjectArray(data, &data->regions, h.regions.offset, h.regions.count, 12) &&
                      readObjectArray(data, &data->narrowNames, h.narrowNames.offset, h.narrowNames.count, 1) &&
                      readObjectArray(data, &data->wideNames, h.wideNames.offset, h.wideNames.count, 2) &&
                      readObjectArray(data, &data->letters, h.letters.offset, h.letters.count, 8) &&
                      readObjectArray(data, &data->words16, h.words16.offset, h.words16.count, 2) &&
                      readObjectArray(data, &data->classCodes, h.classCodes.offset, h.classCodes.count, 2) &&
                      readObjectArray(data, &data->nameIndex, h.nameIndex.offset, h.nameIndex.count, 12) &&
                      readObjectArray(data, &data->objectCells, h.objectCells.offset, h.objectCells.count,
                                      static_cast<std::uint16_t>(h.objectCells.itemSize & 0xFFFF));
  if (!arrays) return false;
  if (!SearchData_SizeBuffer(data, &data->recordBuffer, h.largestRecord)) return false;
  if (loadRecords) {
    if (!readObjectArray(data, &data->records, h.recordArea.offset, h.recordArea.count, 1)) return false;
    // The flag is cleared in the loaded header so that it describes the records in memory; another
    // pass would XOR plain bytes with the key. When the records aren't loaded the flag stays set.
    if (h.flags & kSearchFlagScrambled) {
      if (!SearchData_DescrambleRecords(static_cast<std::uint8_t*>(data->records.items), data->records.count))
        return false;
      data->header.flags &= ~kSearchFlagScrambled;
    }
    data->recordsLoaded = true;
  }
  SearchData_MeasureGrid(data);
  if (!SearchData_Finish(data, true)) return false;
  data->mapIndex = mapIndex;
  data->memberKind = memberKind;
  return true;
}

}  // namespace

// Walks the records from the start, since a record's length can be read only after its head is
// descrambled. The key starts again at its first byte for the head and for the body, so body bytes
// 0 and 32 both use key[0]. An empty area succeeds; on false the bytes up to the bad record's head
// are already changed.
bool SearchData_DescrambleRecords(std::uint8_t* records, std::uint32_t size) {
  std::uint8_t key[kSearchKeyBytes];
  SearchKey_Get(key);
  std::uint32_t at = 0;
  while (at < size) {
    if (size - at < kSearchRecordHead) return false;
    std::uint8_t* record = records + at;
    for (std::uint32_t j = 0; j < kSearchRecordHead; ++j) record[j] ^= key[j];
    const std::uint32_t length = loadU16le(record + 8);
    // A length below the head size would make the body length wrap, and a length past the area
    // would run over the buffer. The test also guarantees that the walk moves forward.
    if (length < kSearchRecordHead || length > size - at) return false;
    for (std::uint32_t i = 0; i < length - kSearchRecordHead; ++i) record[kSearchRecordHead + i] ^= key[i % kSearchKeyBytes];
    at += length;
  }
  return true;
}

// Takes over the stream: a different one already held is deleted, and the new one stays in data
// even when the load then fails.
bool SearchData_LoadPacked(KwStream* stream, SearchData* data, std::int32_t memberKind, std::int32_t mapIndex,
                           bool loadRecords) {
  // SearchData_LoadObjects passes data->stream itself; without this test the stream would be
  // deleted just before it is read.
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  const SearchHeader& h = data->header;
  if (h.kind != kSearchKindObject || h.version < 12) return false;
  // The loop below works at fixed offsets up to byte 39 of each cell entry, so the entry size must
  // match exactly, and the grid needs one entry per cell.
  if ((h.alphabet.count > 0 && h.alphabet.itemSize != 2) || h.packedCells.count != std::uint32_t(h.columns) * h.rows ||
      (h.packedCells.count > 0 && h.packedCells.itemSize != kObjectCellBytes))
    return false;
  // The packed cell table goes into objectCells, the same array the older layout fills, so later
  // code finds the cells in one place.
  const bool arrays =
      readObjectArray(data, &data->words16, h.words16.offset, h.words16.count, 2) &&
      readObjectArray(data, &data->alphabet, h.alphabet.offset, h.alphabet.count,
                      static_cast<std::uint16_t>(h.alphabet.itemSize & 0xFFFF)) &&
      readObjectArray(data, &data->objectCells, h.packedCells.offset, h.packedCells.count, kObjectCellBytes) &&
      readObjectArray(data, &data->packedCells2, h.packedCells2.offset, h.packedCells2.count,
                      static_cast<std::uint16_t>(h.packedCells2.itemSize & 0xFFFF)) &&
      readObjectArray(data, &data->regions, h.regions.offset, h.regions.count, 12) &&
      readObjectArray(data, &data->narrowNames, h.narrowNames.offset, h.narrowNames.count, 1) &&
      readObjectArray(data, &data->wideNames, h.wideNames.offset, h.wideNames.count, 2) &&
      readObjectArray(data, &data->letters, h.letters.offset, h.letters.count, 8) &&
      readObjectArray(data, &data->classCodes, h.classCodes.offset, h.classCodes.count, 2) &&
      readObjectArray(data, &data->nameIndex, h.nameIndex.offset, h.nameIndex.count, 12);
  if (!arrays) return false;
  auto* cells = static_cast<std::uint8_t*>(data->objectCells.items);
  cArray_Free(&data->records);
  data->records.itemSize = 1;
  // All cell blocks are read once; each cell's packed stream is unpacked from
  // its place among them.
  cArray blocks;
  cArray_Init(&blocks, 1, 4096);
  bool ok = !loadRecords || h.packedLength == 0 ||
            (objectRefInside(h.packedBase, h.packedLength, data->stream->GetSize()) &&
             cArray_Assign(&blocks, h.packedLength, nullptr) != nullptr && data->stream->Seek(h.packedBase) &&
             KwStream_ReadExact(data->stream, blocks.items, h.packedLength));
  for (std::uint32_t c = 0; ok && c < data->objectCells.count; ++c) {
    std::uint8_t* cell = cells + std::size_t(c) * kObjectCellBytes;
    // Both words are reset even when the records stay unloaded; the word at 36 then keeps its
    // stored offset.
    storeU32le(cell + 12, 0xFFFFFFFFu);
    storeU32le(cell + 16, 0);
    if (!loadRecords) continue;
    const std::uint32_t relative = loadU32le(cell + 36);
    if (relative >= blocks.count) {
      ok = false;
      break;
    }
    cArray view, block;
    cArray_Init(&view, 1, 1);
    // The block's own packed length isn't known here, so the view runs to the end of all blocks
    // and the unpacker has to find the end. The view borrows the bytes of blocks and is not freed.
    cArray_AttachFixed(&view, static_cast<std::uint8_t*>(blocks.items) + relative, blocks.count - relative);
    cArray_Init(&block, 1, 4096);
    {
      KwStreamMemory source(&view);
      KwStreamMemory destination(&block);
      ok = source.Rewind() && destination.Reset(0) && kwlib::maptool::PackedStream_Read(&source, &destination);
    }
    std::uint32_t at = 0;
    ok = ok && cArray_Reserve(&data->records, block.count + 4, &at) != nullptr;
    if (ok) {
      // The address is taken after the reserve, which may move the storage; for the same reason
      // cells keep offsets, not pointers.
      auto* out = static_cast<std::uint8_t*>(data->records.items) + at;
      // Blocks of 100 and 60 bytes put 0 and then 104 into their cells' words at 36 and leave
      // records.count at 168. An empty block still takes its 4-byte length word.
      storeU32le(out, block.count);
      if (block.count) std::copy_n(static_cast<const std::uint8_t*>(block.items), block.count, out + 4);
      data->records.count += block.count + 4;
      storeU32le(cell + 36, at);
    }
    cArray_Free(&block);
  }
  cArray_Free(&blocks);
  if (!ok) return false;
  data->recordsLoaded = loadRecords;
  if (!SearchData_SizeBuffer(data, &data->recordBuffer, h.largestRecord)) return false;
  SearchData_MeasureGrid(data);
  if (!SearchData_Finish(data, true)) return false;
  data->mapIndex = mapIndex;
  data->memberKind = memberKind;
  return true;
}

// Versions below 10 are refused before anything is read.
bool SearchData_LoadObjects(SearchData* data, std::int32_t memberKind, std::int32_t mapIndex, bool loadRecords) {
  const std::uint16_t version = data->header.version;
  if (version >= 12) return SearchData_LoadPacked(data->stream, data, memberKind, mapIndex, loadRecords);
  if (version >= 10) return loadObjectsStreamed(data, memberKind, mapIndex, loadRecords);
  return false;
}

// The chains are built from the freshly unpacked name table, so the order matters. An absent name
// table passes the first step as empty and fails in the second.
bool SearchData_LoadObjectTables(SearchData* data) { return loadObjectTables(data) && chainObjectCells(data); }
