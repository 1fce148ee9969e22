// The coded cell's image: the whole-form and grouped writers, the parser of
// the whole, grouped and indexed forms, loading from a container member and
// loading single groups later.

#include <algorithm>
#include <cstring>
#include <vector>

#include "kwlib/map/map_records.h"
#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/packed_stream.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

namespace image = cell::bcm;
using platform::bytes::loadI32le;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;
using platform::bytes::storeU16le;
using platform::bytes::storeU32le;

// ReadParams fetches no more than this from a member and then checks that the parameters lie
// within the bytes that arrived.
constexpr std::uint32_t kBcmParamsReadBytes = 512;
// zlib and LZMA expand one byte to at most about a thousand: tables that
// would need more than this many bytes per byte of image are damage.
constexpr std::uint64_t kBcmMaxExpansion = 1032;

// The product is formed in 64 bits, because a 32-bit count times an item size can exceed 32 bits.
std::uint64_t bcmTableBytes(const cArray& array) { return std::uint64_t(array.count) * array.itemSize; }

// Packs bytes as one packed stream (one block) into the out array.
bool packBcmBytes(std::uint16_t method, const std::uint8_t* bytes, std::uint32_t length, cArray* out) {
  // The input is attached as a fixed array, so the bytes are packed from where they lie. Whatever
  // out held is freed first, which lets writeGrouped reuse one array for the overview and for one
  // group block after another.
  cArray source;
  cArray_Init(&source, 1, 4);
  cArray_AttachFixed(&source, const_cast<std::uint8_t*>(bytes), length);
  cArray_Free(out);
  KwStreamMemory input(&source), output(out);
  return PackedStream_Write(method, &input, &output, kPackedOneBlock);
}

// Unpacks one packed stream of exactly `length` bytes.
bool unpackBcmBytes(const std::uint8_t* bytes, std::uint32_t length, std::vector<std::uint8_t>& out) {
  cArray source, unpacked;
  cArray_Init(&source, 1, 4);
  cArray_Init(&unpacked, 1, 4096);
  cArray_AttachFixed(&source, const_cast<std::uint8_t*>(bytes), length);
  KwStreamMemory input(&source), output(&unpacked);
  // The stream has to end exactly at the given length; bytes left over after it count as failure,
  // just like a stream that does not decode.
  const bool ok = PackedStream_Read(&input, &output) && input.Tell() == length;
  const auto* data = static_cast<const std::uint8_t*>(unpacked.items);
  // The vector is replaced only on success, so after a failure it still holds what the caller had
  // in it.
  if (ok) out.assign(data, data + unpacked.count);
  cArray_Free(&unpacked);
  return ok;
}

// Grows the array by length bytes and then overwrites the new tail. The old count is kept as the
// write position, and items is read only after the growth because growing may move the storage.
// Nothing to append counts as success.
bool appendBcmBytes(cArray* out, const void* bytes, std::uint32_t length) {
  if (length == 0) return true;
  const std::uint32_t at = out->count;
  if (!cArray_AppendRangeBytes(out, out->count, length, out)) return false;
  std::memcpy(static_cast<std::uint8_t*>(out->items) + at, bytes, length);
  return true;
}

// A descriptor is 8 bytes: the offset from the start of the image, then a count. The count is in
// items, except for the overview of a grouped image, where it is the length of the packed stream
// in bytes.
void putBcmRef(std::uint8_t* header, std::uint32_t at, const ArrayRef& ref) {
  storeU32le(header + at, ref.offset);
  storeU32le(header + at + 4, ref.count);
}

ArrayRef bcmRefAt(const std::uint8_t* header, std::uint32_t at) {
  return {loadU32le(header + at), loadU32le(header + at + 4)};
}

// Attaches a table as a view of the member at the descriptor, after checking
// that it lies inside the member.
bool attachBcmTable(cArray* member, cArray& table, std::uint32_t at, const std::uint8_t* key) {
  const ArrayRef ref = bcmRefAt(static_cast<const std::uint8_t*>(member->items), at);
  // The end is computed in 64 bits, so a huge offset or count cannot wrap round and pass. With
  // offset 100 and 10 parts of 3 bytes, the member must hold at least 130 bytes. The table's item
  // size must be right before the call, since both this check and the view depend on it.
  if (std::uint64_t(ref.offset) + std::uint64_t(ref.count) * table.itemSize > member->count) return false;
  cArray_Free(&table);
  // The view does not own its bytes, so m_member must stay unchanged in place for as long as the
  // table is in use.
  cArray_AttachStored(&table, ref, member->items, key);
  return true;
}

}  // namespace

// --- Writing ---------------------------------------------------------------

bool CDataCellBcm::WriteCell(bool bytePlanes, cArray* out, std::uint16_t mapVersion, std::uint16_t mapSubVersion,
                             const std::uint8_t* key) {
  if (!out || out->itemSize != 1) return false;
  // The out array is emptied before the tables are looked at, so a cell without tables also leaves
  // it empty.
  cArray_Empty(out);
  std::uint64_t total = 0;
  for (const cArray* table : {&m_tables.objects, &m_tables.parts, &m_tables.lines, &m_tables.points, &m_tables.geometry,
                              &m_tables.attributes, &m_tables.lineExtras, &m_tables.alphabet, &m_tables.textBuffer,
                              &m_tables.textPool, &m_tables.grid, &m_tables.overview, &m_tables.groups})
    total += bcmTableBytes(*table);
  // The companion list and its 257-row grid are not part of this sum, so a cell that holds nothing
  // else counts as having no tables.
  if (total == 0) return false;
  std::uint8_t header[image::kHeaderSize] = {};
  const bool grouped = m_params.flags & image::kFlagGrouped;
  storeU32le(header, image::kMagic);
  storeU16le(header + image::kAtVersion, bytePlanes ? image::kVersionPlanes : image::kVersionWhole);
  storeU16le(header + image::kAtMapVersion, mapVersion);
  storeU16le(header + image::kAtMapSubVersion, mapSubVersion);
  storeU32le(header + image::kAtHeaderSize, image::kHeaderSize);
  cell::writeCellParams(m_params, header + image::kAtParams);
  for (int i = 0; i < 6; ++i)
    storeU32le(header + image::kAtGroupGrid + 4 * i, static_cast<std::uint32_t>(m_groupGrid[i]));
  // The descriptors in the header are still zero here; the two writers fill them in as the places
  // of the blocks become known. In the grouped form bytePlanes has changed only the version
  // number.
  return grouped ? writeGrouped(out, header, key) : writeWhole(bytePlanes, out, header, key);
}

bool CDataCellBcm::writeWhole(bool bytePlanes, cArray* out, std::uint8_t* header, const std::uint8_t* key) {
  cArray* planeTables[] = {&m_tables.objects,  &m_tables.grid,       &m_tables.parts,      &m_tables.lines,
                           &m_tables.points,   &m_tables.geometry,   &m_tables.attributes, &m_tables.lineExtras,
                           &m_tables.alphabet, &m_tables.textBuffer, &m_tables.textPool,   &m_tables.overview};
  cArray scratch;
  cArray_Init(&scratch, 1, 4096);
  bool ok = true;
  // The tables themselves are turned into byte planes, not copies of them. The call stands to the
  // left of &&, so the loop goes on through the remaining tables after one has failed, and the
  // matching loop at the end covers the same list.
  if (bytePlanes)
    for (cArray* table : planeTables) ok = cArray_ToBytePlanes(table, &scratch) && ok;
  struct Block {
    cArray* table;
    std::uint32_t at;
    bool scrambled;
  };
  // The order of this list is the order of the blocks in the image. Each entry names the header
  // position of its descriptor, so readers find a block through the header and not by its place.
  std::vector<Block> blocks = {{&m_tables.objects, image::kAtObjects, false},
                               {&m_tables.parts, image::kAtParts, false},
                               {&m_tables.lines, image::kAtLines, false},
                               {&m_tables.points, image::kAtPoints, false},
                               {&m_tables.geometry, image::kAtGeometry, false},
                               {&m_tables.attributes, image::kAtAttributes, false},
                               {&m_tables.lineExtras, image::kAtLineExtras, false},
                               {&m_tables.alphabet, image::kAtAlphabet, false},
                               {&m_tables.textBuffer, image::kAtTextBuffer, false},
                               {&m_tables.textPool, image::kAtTextPool, false},
                               {&m_tables.grid, image::kAtGrid, true},
                               {&m_tables.overview, image::kAtOverview, false}};
  // Only the version without byte planes stores these two tables; with planes their descriptors
  // keep the zeros of the fresh header.
  if (!bytePlanes) {
    blocks.push_back({&m_tables.companion, image::kAtCompanion, false});
    blocks.push_back({&m_tables.grid257, image::kAtGrid257, true});
  }
  // This copy of the header only reserves its place at the start of the image. The finished one is
  // copied over it after the loop, when the offsets are known.
  ok = ok && appendBcmBytes(out, header, image::kHeaderSize);
  for (const Block& block : blocks) {
    if (!ok) break;
    ArrayRef ref;
    // The scrambling goes into the image only: the cell's own table stays
    // readable after writing.
    ok = cArray_AppendBlock(block.table, nullptr, out, &ref);
    // With byte planes the grid is scrambled after its bytes were regrouped. Reading therefore has
    // to go the other way round: parseWhole attaches the grid with the key first and undoes the
    // planes afterwards.
    if (ok && block.scrambled && key)
      Xor_Key31(key, static_cast<std::uint8_t*>(out->items) + ref.offset,
                static_cast<std::uint32_t>(bcmTableBytes(*block.table)));
    putBcmRef(header, block.at, ref);
  }
  if (ok) std::memcpy(out->items, header, image::kHeaderSize);
  // This runs even when writing failed, because the cell goes on using these tables and would
  // otherwise be left with its items in plane order.
  if (bytePlanes)
    for (cArray* table : planeTables) ok = cArray_FromBytePlanes(table, &scratch) && ok;
  cArray_Free(&scratch);
  return ok;
}

bool CDataCellBcm::writeGrouped(cArray* out, std::uint8_t* header, const std::uint8_t* key) {
  // Only the counts of these tables go into the header, as their items are spread over the group
  // blocks. parseGrouped needs the counts to create the tables at full size before it unpacks a
  // group.
  const std::pair<const cArray*, std::uint32_t> counts[] = {
      {&m_tables.objects, image::kAtObjects},      {&m_tables.parts, image::kAtParts},
      {&m_tables.lines, image::kAtLines},          {&m_tables.points, image::kAtPoints},
      {&m_tables.geometry, image::kAtGeometry},    {&m_tables.attributes, image::kAtAttributes},
      {&m_tables.lineExtras, image::kAtLineExtras}};
  for (const auto& [table, at] : counts) storeU32le(header + at + 4, table->count);
  // The item count has a field of its own because the overview's descriptor holds the packed
  // length instead.
  storeU32le(header + image::kAtGroupOverviewCount, m_tables.overview.count);
  if (!appendBcmBytes(out, header, image::kHeaderSize)) return false;

  cArray packed;
  cArray_Init(&packed, 1, 4096);
  bool ok = true;
  if (m_tables.overview.count > 0) {
    ok = packBcmBytes(packed::kMethodLzma, static_cast<const std::uint8_t*>(m_tables.overview.items),
                      static_cast<std::uint32_t>(bcmTableBytes(m_tables.overview)), &packed);
    // The offset is taken before the stream is appended, so out->count is the place where the
    // stream will start.
    putBcmRef(header, image::kAtOverview, {out->count, packed.count});
    ok = ok && appendBcmBytes(out, packed.items, packed.count);
  } else {
    putBcmRef(header, image::kAtOverview, {out->count, 0});
  }
  ArrayRef alphabet, groups;
  // The group table is appended now to fix its place ahead of the blocks, although its block
  // offsets are not yet known. The loop below updates the records in memory, and the table,
  // unchanged in size, is copied over this block at the end.
  ok = ok && cArray_AppendBlock(&m_tables.alphabet, nullptr, out, &alphabet) &&
       cArray_AppendBlock(&m_tables.groups, nullptr, out, &groups);
  putBcmRef(header, image::kAtAlphabet, alphabet);
  putBcmRef(header, image::kAtGroupTable, groups);
  storeU32le(header + image::kAtGroupBlocks, out->count);

  // The order must match BcmRange, as r indexes both this list and the group's ranges. Points and
  // geometry appear twice because a group has two separate ranges in each of those tables.
  const cArray* rangeTables[kRangeCount] = {&m_tables.lines,      &m_tables.points,  &m_tables.geometry,
                                            &m_tables.lineExtras, &m_tables.objects, &m_tables.parts,
                                            &m_tables.attributes, &m_tables.points,  &m_tables.geometry};
  std::vector<std::uint8_t> scratch;
  BcmGroup group;
  for (std::uint32_t g = 0; ok && readGroup(m_tables.groups, g, &group); ++g) {
    // A group that holds nothing gets no block, and its record is stored just as it stands.
    if (isEmptyGroup(group)) continue;
    scratch.clear();
    for (std::uint32_t r = 0; ok && r < kRangeCount; ++r) {
      const cArray& table = *rangeTables[r];
      const std::uint32_t first = group.ranges[r][0], n = group.ranges[r][1];
      if (n == 0) continue;
      // A range must lie wholly inside its table before bytes are copied from it. With first 90
      // and 20 items in a table of 100, the sum is 110 and writing fails.
      ok = std::uint64_t(first) + n <= table.count;
      if (!ok) break;
      const auto* from = static_cast<const std::uint8_t*>(table.items) + std::size_t(first) * table.itemSize;
      scratch.insert(scratch.end(), from, from + std::size_t(n) * table.itemSize);
    }
    ok = ok && packBcmBytes(packed::kMethodZlib, scratch.data(), static_cast<std::uint32_t>(scratch.size()), &packed);
    if (!ok) break;
    // The scrambling is applied to the packed bytes, so a reader must undo it before unpacking.
    // The same function serves both directions.
    bcm::scrambleGroupTail(static_cast<std::uint8_t*>(packed.items), packed.count, key);
    // Offset and length are set just before the block is appended, so they describe exactly that
    // block. Assigning the whole length field also drops a not-loaded bit the record may have had.
    // The change is made in the cell's own group table, which afterwards describes the image just
    // written.
    group.blockOffset = out->count;
    group.blockLength = packed.count;
    ok = writeGroup(m_tables.groups, g, group) && appendBcmBytes(out, packed.items, packed.count);
  }
  cArray_Free(&packed);
  if (!ok) return false;
  std::memcpy(static_cast<std::uint8_t*>(out->items) + groups.offset, m_tables.groups.items,
              static_cast<std::size_t>(bcmTableBytes(m_tables.groups)));
  std::memcpy(out->items, header, image::kHeaderSize);
  return true;
}

// --- Parsing -----------------------------------------------------------------

bool CDataCellBcm::ParseImage(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* key,
                              bool mayLoadGrouped, bool refuseWhole) {
  // The cell needs a copy of its own: the tables of whole and indexed images become views over it,
  // and group blocks are descrambled in place.
  Clear();
  if (!data || !cArray_Assign(&m_member, length, data)) return false;
  return parseMember(key, mayLoadGrouped, refuseWhole);
}

bool CDataCellBcm::LoadImage(const std::uint8_t* data, std::uint32_t length) {
  return ParseImage(data, length, nullptr, true, false);
}

bool CDataCellBcm::parseMember(const std::uint8_t* key, bool mayLoadGrouped, bool refuseWhole) {
  const auto* bytes = static_cast<const std::uint8_t*>(m_member.items);
  // The length is tested before the magic number and the version are read, so a short member never
  // leads to a read past its end.
  if (!bytes || m_member.count < image::kHeaderSize || loadU32le(bytes) != image::kMagic ||
      loadU16le(bytes + image::kAtVersion) < image::kVersionWhole) {
    RecordFault(FaultKind::kBadMagic, 0, "");
    return false;
  }
  std::memcpy(m_header, bytes, image::kHeaderSize);
  m_version = loadU16le(bytes + image::kAtVersion);
  cell::readCellParams(bytes + image::kAtParams, &m_params);
  for (int i = 0; i < 6; ++i) m_groupGrid[i] = loadI32le(bytes + image::kAtGroupGrid + 4 * i);
  // The key is kept beyond this call because LoadGroup needs it again when groups are fetched
  // later, and parseIndexed takes it from here.
  if (key) {
    std::memcpy(m_key, key, image::kKeySize);
    m_hasKey = true;
  }
  // This must follow the reading of the parameters, whose flag decides between 4 and 6 bytes per
  // point, and come before parsing, where the entry size enters the size checks and the views.
  SetPointEntrySize();
  // Shifting a 32-bit value by a negative amount or by 32 or more is undefined in C++, so such a
  // cell is refused before its tables are touched.
  bool ok = m_params.shift >= 0 && m_params.shift < 32;
  if (ok && (m_params.flags & image::kFlagGrouped))
    ok = mayLoadGrouped && parseGrouped(key);
  else if (ok)
    ok = !refuseWhole && parseWhole(key);
  if (!ok) {
    // Steps that know the cause have already recorded it. A bad shift or a form the caller does
    // not allow records nothing, and gets this general fault so that a failed parse does not end
    // without one.
    if (LastFault().kind == FaultKind::kNone) RecordFault(FaultKind::kBadValue, 0, "");
    freeTables();
    m_hasHeader = false;
    return false;
  }
  m_hasHeader = true;
  finishParse();
  return true;
}

bool CDataCellBcm::parseWhole(const std::uint8_t* key) {
  // The row size has to be set before the views are attached. Version 3 keeps the smaller rows in
  // this table even when the flag is set.
  m_tables.grid.itemSize = (m_params.flags & image::kFlag257Rows) && m_version >= image::kVersionPlanes
                               ? image::kGridRow257
                               : image::kGridRow41;
  const std::pair<cArray*, std::uint32_t> views[] = {
      {&m_tables.objects, image::kAtObjects},       {&m_tables.grid, image::kAtGrid},
      {&m_tables.parts, image::kAtParts},           {&m_tables.lines, image::kAtLines},
      {&m_tables.points, image::kAtPoints},         {&m_tables.geometry, image::kAtGeometry},
      {&m_tables.attributes, image::kAtAttributes}, {&m_tables.lineExtras, image::kAtLineExtras},
      {&m_tables.alphabet, image::kAtAlphabet},     {&m_tables.textBuffer, image::kAtTextBuffer},
      {&m_tables.textPool, image::kAtTextPool},     {&m_tables.overview, image::kAtOverview}};
  for (const auto& [table, at] : views) {
    // The key goes to the grid alone, since that is the only one of these tables that writeWhole
    // scrambles.
    if (!attachBcmTable(&m_member, *table, at, table == &m_tables.grid ? key : nullptr))
      return refuse(FaultKind::kBadSize, at);
  }
  // Here the stored bytes are still in plane order, so the tables cannot be read item by item
  // until this loop has run. A failure records no fault of its own; parseMember adds the general
  // one.
  if (m_version >= image::kVersionPlanes) {
    cArray scratch;
    cArray_Init(&scratch, 1, 4096);
    bool ok = true;
    for (const auto& view : views) ok = cArray_FromBytePlanes(view.first, &scratch) && ok;
    cArray_Free(&scratch);
    return ok;
  }
  return true;
}

bool CDataCellBcm::parseGrouped(const std::uint8_t* key) {
  auto* bytes = static_cast<std::uint8_t*>(m_member.items);
  const std::uint32_t length = m_member.count;
  // The parameters are 64 bits wide so that the sum of two 32-bit fields cannot wrap. Offset
  // 0xFFFFFFF0 plus 0x20 would give 0x10 in 32 bits and seem to fit.
  const auto inside = [length](std::uint64_t offset, std::uint64_t n) { return offset + n <= length; };
  // Group table, raw or packed.
  const ArrayRef groupRef = bcmRefAt(bytes, image::kAtGroupTable);
  // This is the size of the table once unpacked. When the table is stored packed, the length of
  // its stream comes from a separate header field, and the unpacked size must match this one
  // exactly.
  const std::uint64_t groupBytes = std::uint64_t(groupRef.count) * image::kGroupSize;
  std::vector<std::uint8_t> unpacked;
  if (m_params.flags & image::kFlagGroupTablePacked) {
    const std::uint32_t packedLength = loadU32le(bytes + image::kAtGroupTablePacked);
    if (!inside(groupRef.offset, packedLength) || !unpackBcmBytes(bytes + groupRef.offset, packedLength, unpacked) ||
        unpacked.size() != groupBytes || !cArray_Assign(&m_tables.groups, groupRef.count, unpacked.data()))
      return refuse(FaultKind::kUndecodable, image::kAtGroupTable);
  } else if (!inside(groupRef.offset, groupBytes) ||
             (groupRef.count && !cArray_Assign(&m_tables.groups, groupRef.count, bytes + groupRef.offset))) {
    return refuse(FaultKind::kBadSize, image::kAtGroupTable);
  }
  // Overview list, packed.
  const std::uint32_t overviewCount = loadU32le(bytes + image::kAtGroupOverviewCount);
  // A count of zero means that there is no packed stream, which agrees with writeGrouped, so
  // nothing is unpacked.
  if (overviewCount != 0) {
    const ArrayRef packedRef = bcmRefAt(bytes, image::kAtOverview);
    if (!inside(packedRef.offset, packedRef.count) ||
        !unpackBcmBytes(bytes + packedRef.offset, packedRef.count, unpacked) ||
        unpacked.size() != std::uint64_t(overviewCount) * image::kOverviewSize ||
        !cArray_Assign(&m_tables.overview, overviewCount, unpacked.data()))
      return refuse(FaultKind::kUndecodable, image::kAtOverview);
  }
  const ArrayRef alphabetRef = bcmRefAt(bytes, image::kAtAlphabet);
  if (!inside(alphabetRef.offset, std::uint64_t(alphabetRef.count) * 2) ||
      (alphabetRef.count && !cArray_Assign(&m_tables.alphabet, alphabetRef.count, bytes + alphabetRef.offset)))
    return refuse(FaultKind::kBadSize, image::kAtAlphabet);
  if (m_params.flags & image::kFlagIndexed) return parseIndexed();

  cArray* filled[] = {&m_tables.objects,  &m_tables.parts,      &m_tables.lines,     &m_tables.points,
                      &m_tables.geometry, &m_tables.attributes, &m_tables.lineExtras};
  const std::uint32_t countAt[] = {image::kAtObjects,  image::kAtParts,      image::kAtLines,     image::kAtPoints,
                                   image::kAtGeometry, image::kAtAttributes, image::kAtLineExtras};
  std::uint64_t wanted = 0;
  for (int i = 0; i < 7; ++i) wanted += std::uint64_t(loadU32le(bytes + countAt[i] + 4)) * filled[i]->itemSize;
  // The counts come from the image and are tested before memory is reserved for them. An image of
  // 1,000 bytes may ask for at most 1,032,000 bytes of tables.
  if (wanted > std::uint64_t(length) * kBcmMaxExpansion) return refuse(FaultKind::kBadValue, image::kAtObjects);
  for (int i = 0; i < 7; ++i) {
    const std::uint32_t n = loadU32le(bytes + countAt[i] + 4);
    // The tables get their full size at once because group ranges are absolute item indexes. A
    // group can then be written, now or later, without moving the items of the others.
    if (n && !cArray_AssignFilled(filled[i], n)) return refuse(FaultKind::kBadSize, countAt[i]);
  }
  BcmGroup group;
  for (std::uint32_t g = 0; readGroup(m_tables.groups, g, &group); ++g) {
    const std::uint32_t blockLength = group.blockLength & image::kGroupLengthBits;
    // A block length of zero means there is nothing to unpack, and a set not-loaded bit means that
    // the bytes in the image are not to be used yet.
    if (blockLength == 0 || (group.blockLength & image::kGroupNotLoaded)) continue;
    bool loaded = inside(group.blockOffset, blockLength);
    if (loaded) {
      std::uint8_t* block = bytes + group.blockOffset;
      // This changes the cell's copy of the image. The function is its own inverse, so running it
      // twice over one block would scramble it again.
      bcm::scrambleGroupTail(block, blockLength, key);
      loaded = unpackGroupBlock(block, blockLength, group);
    }
    if (!loaded) {
      // A damaged or cut-off group does not fail the whole parse. It is marked as not loaded, so
      // ReportGroupsToLoad lists it and LoadGroup can read it afresh from the file.
      group.blockLength |= image::kGroupNotLoaded;
      writeGroup(m_tables.groups, g, group);
    }
  }
  return true;
}

bool CDataCellBcm::unpackGroupBlock(std::uint8_t* block, std::uint32_t length, const BcmGroup& group) {
  std::vector<std::uint8_t> unpacked;
  return unpackBcmBytes(block, length, unpacked) && copyGroupRanges(unpacked, group);
}

bool CDataCellBcm::copyGroupRanges(const std::vector<std::uint8_t>& bytes, const BcmGroup& group) {
  cArray* tables[kRangeCount] = {&m_tables.lines,      &m_tables.points,  &m_tables.geometry,
                                 &m_tables.lineExtras, &m_tables.objects, &m_tables.parts,
                                 &m_tables.attributes, &m_tables.points,  &m_tables.geometry};
  // The unpacked size must equal the sum of the ranges before a table is changed. Two lines of 6
  // bytes and three points of 4 bytes, for example, need exactly 24 bytes.
  std::uint64_t expected = 0;
  for (std::uint32_t r = 0; r < kRangeCount; ++r) expected += std::uint64_t(group.ranges[r][1]) * tables[r]->itemSize;
  if (expected != bytes.size()) return false;
  std::size_t at = 0;
  for (std::uint32_t r = 0; r < kRangeCount; ++r) {
    const std::uint32_t n = group.ranges[r][1];
    if (n == 0) continue;
    if (!cArray_WriteAt(tables[r], group.ranges[r][0], n, bytes.data() + at)) return false;
    at += std::size_t(n) * tables[r]->itemSize;
  }
  // The cached box and inline geometry may belong to an object whose items have just been
  // replaced, so both are dropped.
  m_boxObject = m_inlineObject = -1;
  return true;
}

bool CDataCellBcm::parseIndexed() {
  auto* bytes = static_cast<std::uint8_t*>(m_member.items);
  if (m_params.flags & image::kFlagIndexedScrambled) {
    if (!m_hasKey) return refuse(FaultKind::kBadValue, image::kAtObjects);
    // The scrambled area is one stretch from the start of the objects to the end of the line
    // extras, which are 2 bytes each. With line extras at 900 and a count of 50 it ends at 1000.
    // It is descrambled in a single pass, which is why the views below are attached without a key.
    const std::uint64_t from = loadU32le(bytes + image::kAtObjects);
    const std::uint64_t to =
        loadU32le(bytes + image::kAtLineExtras) + 2 * std::uint64_t(loadU32le(bytes + image::kAtLineExtras + 4));
    if (from > to || to > m_member.count) return refuse(FaultKind::kBadSize, image::kAtObjects);
    Xor_Key31(m_key, bytes + from, static_cast<std::uint32_t>(to - from));
  }
  const std::pair<cArray*, std::uint32_t> views[] = {
      {&m_tables.objects, image::kAtObjects},      {&m_tables.parts, image::kAtParts},
      {&m_tables.lines, image::kAtLines},          {&m_tables.points, image::kAtPoints},
      {&m_tables.geometry, image::kAtGeometry},    {&m_tables.attributes, image::kAtAttributes},
      {&m_tables.lineExtras, image::kAtLineExtras}};
  for (const auto& [table, at] : views)
    if (!attachBcmTable(&m_member, *table, at, nullptr)) return refuse(FaultKind::kBadSize, at);
  return true;
}

void CDataCellBcm::sumMemorySize() {
  m_memorySize = 0;
  for (const cArray* table : {&m_tables.objects, &m_tables.parts, &m_tables.lines, &m_tables.points, &m_tables.geometry,
                              &m_tables.attributes, &m_tables.lineExtras, &m_tables.alphabet, &m_tables.textBuffer,
                              &m_tables.textPool, &m_tables.grid, &m_tables.overview, &m_tables.groups})
    m_memorySize += bcmTableBytes(*table);
}

void CDataCellBcm::FinishBuild() {
  sumMemorySize();
  m_boxObject = m_inlineObject = -1;
  m_walkPrepared = true;
  m_walk = WalkKind::kNone;
}

void CDataCellBcm::finishParse() {
  // The sum is taken before the text buffer is dropped, so the size stored for that buffer is
  // still part of it.
  sumMemorySize();
  // The stored text buffer is scratch: decoded texts go into an empty owned
  // buffer with room for the cell's largest text (no more than the cell's
  // texts can fill: the size field is only a hint).
  cArray_Free(&m_tables.textBuffer);
  m_textWork.clear();
  const std::uint64_t textBound = bcmTableBytes(m_tables.textPool) + bcmTableBytes(m_tables.attributes) + 16;
  if (m_params.largestText > 0)
    m_textWork.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(m_params.largestText) + 16, textBound)));
  // The subtraction is signed and 64 bits wide. A table of 120 objects with 100 in the parameters
  // gives 20 extra ones, while a table of 90 gives zero instead of a huge wrapped count.
  const auto objects = static_cast<std::int64_t>(m_tables.objects.count) - m_params.objectCount;
  const auto lines = static_cast<std::int64_t>(m_tables.lines.count) - m_params.edgeCount;
  m_extraObjects = objects > 0 ? static_cast<std::uint32_t>(objects) : 0;
  m_extraLines = lines > 0 ? static_cast<std::uint32_t>(lines) : 0;
  m_pointWork.reserve(m_params.largestVertexCount);
  m_partCounts.reserve(m_params.largestPartCount);
  if (!IsIncomplete()) markRecordComplete();
}

void CDataCellBcm::markRecordComplete() {
  catalog::QnmCell record;
  if (!m_recordTable || !catalog::readCell(*m_recordTable, m_recordIndex, &record)) return;
  // Clears bits 12 to 14 and leaves the other flags of the record as they were.
  record.flags &= ~0x7000u;
  catalog::writeCell(*m_recordTable, m_recordIndex, record);
}

// --- Loading from a container ----------------------------------------------------

bool CDataCellBcm::Load(const CellLoadRequest& request) {
  Clear();
  ClearFault();
  if (!request.reader || !request.name) return false;
  std::uint32_t count = 0;
  if (!request.reader->ReadMemberToArray(request.packed, request.name, request.offset, request.size, &m_member, false,
                                         &count)) {
    AdoptFault(request.reader->LastFault(), 0, request.name);
    return false;
  }
  // These fields must be set before parsing, because finishParse already updates the cell's map
  // record through m_recordTable when no group is missing.
  m_reader = request.reader;
  m_memberOffset = request.offset;
  m_memberPacked = request.packed;
  std::copy(std::begin(request.loaderValues), std::end(request.loaderValues), m_loaderValues);
  m_recordTable = request.cellTable;
  m_recordIndex = request.cellIndex;
  std::uint8_t key[image::kKeySize];
  MemberKey(request.name, key);
  if (parseMember(key, true, false)) return true;
  // The fault is copied before the cell is cleared and then recorded again with the member's name,
  // which the parsing steps leave empty.
  const StreamFault fault = LastFault();
  Clear();
  AdoptFault(fault, 0, request.name);
  return false;
}

bool CDataCellBcm::ReadParams(const CellLoadRequest& request, CellParams* out) {
  if (!request.reader || !request.name ||
      !request.reader->SelectMember(request.packed, request.name, request.offset, request.size))
    return false;
  std::uint8_t head[kBcmParamsReadBytes];
  std::uint32_t count = 0;
  const bool read = request.reader->ReadCurrent(head, kBcmParamsReadBytes, &count, nullptr);
  request.reader->CloseMember();
  // A short member may deliver fewer bytes than asked for, so the test is on what arrived. Unlike
  // parseMember, this accepts any version number.
  if (!read || count < image::kAtParams + cell::kCellParamsSize || loadU32le(head) != image::kMagic) return false;
  if (out) cell::readCellParams(head + image::kAtParams, out);
  return true;
}

bool CDataCellBcm::LoadGroup(std::uint32_t g) {
  BcmGroup group;
  // Group offsets count from the start of the member and are added to its place in the file. That
  // works only for a member stored unpacked, so groups of a packed member are not loaded this way.
  cStdFile* file = m_reader && !m_memberPacked ? m_reader->GetFile() : nullptr;
  if (!file || !readGroup(m_tables.groups, g, &group)) return false;
  bool ok = false;
  if (m_params.flags & image::kFlagIndexed) {
    ok = readIndexedGroup(group);
  } else {
    const std::uint32_t length = group.blockLength & image::kGroupLengthBits;
    std::vector<std::uint8_t> block(length);
    ok = length != 0 && cStdFile_Seek(file, m_memberOffset + group.blockOffset) &&
         cStdFile_ReadExact(file, block.data(), length);
    if (ok) {
      // The block was read from the file into a buffer of its own, so it is still scrambled even
      // if parseGrouped has already worked on the copy in m_member.
      bcm::scrambleGroupTail(block.data(), length, m_hasKey ? m_key : nullptr);
      ok = unpackGroupBlock(block.data(), length, group);
    }
  }
  if (!ok) return false;
  // The not-loaded bit is cleared only once the ranges have arrived; a group that fails keeps its
  // record unchanged and can be tried again.
  group.blockLength &= image::kGroupLengthBits;
  return writeGroup(m_tables.groups, g, group);
}

bool CDataCellBcm::readIndexedGroup(const BcmGroup& group) {
  // The reader is used here without a test, so the caller must have made sure that it has a file,
  // as LoadGroup does.
  cStdFile* file = m_reader->GetFile();
  auto* memberBytes = static_cast<const std::uint8_t*>(m_member.items);
  const std::pair<cArray*, std::uint32_t> tables[kRangeCount] = {
      {&m_tables.lines, image::kAtLines},           {&m_tables.points, image::kAtPoints},
      {&m_tables.geometry, image::kAtGeometry},     {&m_tables.lineExtras, image::kAtLineExtras},
      {&m_tables.objects, image::kAtObjects},       {&m_tables.parts, image::kAtParts},
      {&m_tables.attributes, image::kAtAttributes}, {&m_tables.points, image::kAtPoints},
      {&m_tables.geometry, image::kAtGeometry}};
  const std::uint32_t scrambledFrom = loadU32le(memberBytes + image::kAtObjects);
  for (std::uint32_t r = 0; r < kRangeCount; ++r) {
    cArray& table = *tables[r].first;
    const std::uint32_t first = group.ranges[r][0], n = group.ranges[r][1];
    if (n == 0) continue;
    if (std::uint64_t(first) + n > table.count) return false;
    // The table's offset in the member plus the bytes before the first item. With points at 5000,
    // entries of 4 bytes and first 10, the range starts at 5040.
    const std::uint64_t inMember = loadU32le(memberBytes + tables[r].second) + std::uint64_t(first) * table.itemSize;
    const std::uint64_t length = std::uint64_t(n) * table.itemSize;
    // The target lies in the view over m_member, so the bytes read from the file take their place
    // in the cell's copy of the image.
    auto* target = static_cast<std::uint8_t*>(table.items) + std::size_t(first) * table.itemSize;
    if (inMember + length > m_member.count || inMember + m_memberOffset > 0xFFFFFFFFu ||
        !cStdFile_Seek(file, static_cast<std::uint32_t>(m_memberOffset + inMember)) ||
        !cStdFile_ReadExact(file, target, static_cast<std::uint32_t>(length)))
      return false;
    // The key repeats every 31 bytes, counted from the start of the objects and not from the start
    // of the range. A range 100 bytes into the area therefore begins with key byte 7, since 100 %
    // 31 is 7.
    if ((m_params.flags & image::kFlagIndexedScrambled) && m_hasKey && inMember >= scrambledFrom)
      for (std::uint64_t i = 0; i < length; ++i) target[i] ^= m_key[(inMember - scrambledFrom + i) % 31];
  }
  m_boxObject = m_inlineObject = -1;
  return true;
}

void CDataCellBcm::LoadGroups(std::uint32_t first, std::uint32_t count) {
  // The counter is 64 bits wide so that first plus count cannot wrap, and groups past the end of
  // the table are ignored. The result of a single load is not looked at; the test after the loop
  // decides whether the cell is complete.
  for (std::uint64_t g = first; g < std::uint64_t(first) + count && g < m_tables.groups.count; ++g)
    LoadGroup(static_cast<std::uint32_t>(g));
  if (!IsIncomplete()) markRecordComplete();
}

std::uint64_t CDataCellBcm::ReportGroupsToLoad(KwGroupLoader* loader) {
  // A group counts as missing when it has a block and its not-loaded bit is set; groups without a
  // block are never reported.
  const auto needsLoading = [this](std::uint32_t g, BcmGroup* group) {
    return readGroup(m_tables.groups, g, group) && (group->blockLength & image::kGroupLengthBits) != 0 &&
           (group->blockLength & image::kGroupNotLoaded);
  };
  std::uint64_t total = 0;
  const std::uint32_t n = m_tables.groups.count;
  BcmGroup group;
  for (std::uint32_t g = 0; g < n;) {
    if (!needsLoading(g, &group)) {
      ++g;
      continue;
    }
    GroupRun run;
    std::copy(std::begin(m_loaderValues), std::end(m_loaderValues), run.loaderValues);
    run.firstGroup = g;
    run.blockOffset = group.blockOffset;
    // The size is tested before the next group is added, so a run may pass the limit by its last
    // group. Were the limit 100 and each group 60 bytes, a run would take two groups and 120
    // bytes.
    while (g < n && run.bytes <= kRunMaxBytes && needsLoading(g, &group)) {
      run.bytes += group.blockLength & image::kGroupLengthBits;
      ++run.groupCount;
      ++g;
    }
    // A run that stops at a group needing no load gets the first code. One stopped by the size
    // limit, or by the end of the table, gets kRunCut.
    run.code = g < n && !needsLoading(g, &group) ? kRunEndsAtLoaded : kRunCut;
    if (loader) loader->ReportRun(run);
    total += run.bytes;
  }
  catalog::QnmCell record;
  if (m_recordTable && catalog::readCell(*m_recordTable, m_recordIndex, &record)) {
    // The record's field has 32 bits, so a larger total is stored as the highest value instead of
    // wrapping. This is done without a loader too, so a call with null still updates the record.
    record.reserved52 = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
    catalog::writeCell(*m_recordTable, m_recordIndex, record);
  }
  return total;
}

}  // namespace kwlib::maptool
