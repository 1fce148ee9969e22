// Reading a packaged map from the map tool's own cell container (".kwnet",
// ".kwweb"; the layout is "kwlib/container/container_directory.h" with the
// map tool's header words). Everything the header and its tables say is
// checked before it is used: the signature, the header size and the
// version; every table and the alternative member table against the file's
// size; packed tables against their declared size and the decode bound; and
// every stored name and index against the tables it points into.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "kwlib/array/array_ops.h"
#include "kwlib/container/container_directory.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/stream/decode_bound.h"
#include "kwlib/stream/stream_kw_file.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

using platform::bytes::loadU32le;

// Compared byte by byte in file order, so the test does not depend on how a number would be
// loaded; read as a little-endian u32 the same bytes are 0x4B574D50.
constexpr char kOwnContainerMagic[4] = {'P', 'M', 'W', 'K'};
constexpr std::uint32_t kOwnHeaderSizeAt = 20;
constexpr std::uint32_t kOwnPackedPoolSizeAt = 108;
// Two header words: the table's offset at 112 and a second word at 116, whose meaning depends on
// the flags. It is a record count for a plain table and a stored byte length for a packed one.
constexpr std::uint32_t kOwnAltTableAt = 112;
constexpr std::uint32_t kOwnAltRecordSize = 72;
constexpr std::uint32_t kOwnAltTable = 0x04;
constexpr std::uint32_t kOwnAltTablePacked = 0x08;
constexpr std::uint32_t kOwnPoolPacked = 0x10;

// Catalogue fields whose values name texts of the name pool.
constexpr std::uint32_t kOwnContainerTextFields[] = {3,  4,  14, 15, 16, 33, 35, 36, 37, 40, 42, 44, 46, 48, 51, 52,
                                                  54, 56, 62, 64, 66, 70, 72, 85, 87, 89, 92, 103, 114};

// Handed to catalog::tablesAgree to tell it which values are positions in the name pool. The list
// must stay in step with the fields that really hold texts, because a plain number listed here
// would be judged as a pool position.
bool isOwnContainerTextField(std::uint32_t field) {
  return std::find(std::begin(kOwnContainerTextFields), std::end(kOwnContainerTextFields), field) !=
         std::end(kOwnContainerTextFields);
}

// The caller must already have read the full header, since the words at 4 and 20 are loaded
// without a length check. Only versions 2 and 5 are accepted.
bool ownContainerHeaderFits(const std::uint8_t* header) {
  const std::uint16_t version = platform::bytes::loadU16le(header + 4);
  return std::memcmp(header, kOwnContainerMagic, 4) == 0 && loadU32le(header + kOwnHeaderSizeAt) == kContainerHeaderSize &&
         (version == 2 || version == 5);
}

bool ownRegionInFile(std::uint32_t offset, std::uint64_t bytes, std::uint32_t fileSize) {
  // An empty region passes whatever its offset. Otherwise it must start behind the header and end
  // within the file. The sum is 64-bit because it can overflow 32 bits: offset 0xFFFFFFF0 plus
  // 0x20 bytes would wrap to 0x10 and seem to fit.
  return bytes == 0 || (offset >= kContainerHeaderSize && std::uint64_t(offset) + bytes <= fileSize);
}

// The 72-byte member records' first 60 bytes are the member table this
// program uses; the rest is not read.
bool ownTakeAlternativeRecords(const cArray& records, std::uint32_t count, cArray* cells) {
  // The byte count must match exactly, so 3 records need 216 bytes; a longer or shorter result is
  // refused, not cut to fit.
  if (records.count != std::uint64_t(count) * kOwnAltRecordSize) return false;
  // The old storage goes first because the item size is about to change, and items of two sizes
  // cannot share one array.
  cArray_Free(cells);
  cells->itemSize = catalog::kCellSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Source records are 72 bytes apart, but each insert takes one item of the destination's size.
    // Record 2 therefore starts at byte 144, and its bytes 144 to 203 are kept.
    const auto* record = static_cast<const std::uint8_t*>(records.items) + std::size_t(i) * kOwnAltRecordSize;
    if (!cArray_InsertN(cells, cells->count, 1, record)) return false;
  }
  return true;
}

}  // namespace

bool QnmMap::ReadSection(cArray* table, std::uint32_t offset, std::uint32_t count) {
  cArray_Empty(table);
  if (count == 0) return true;
  cStdFile* file = m_reader ? m_reader->GetFile() : nullptr;
  const std::uint64_t bytes = std::uint64_t(count) * table->itemSize;
  // The region is checked before room is made for it, so a count larger than the file can hold
  // does not lead to an allocation. It also keeps the byte count within 32 bits for the cast in
  // the read below.
  if (!file || !ownRegionInFile(offset, bytes, m_reader->GetFileSize())) return false;
  KwStreamKwFile whole(file, 0, 0xFFFFFFFFu);
  void* room = kwlib::detail::arrayAddMany(table, count, nullptr, nullptr);
  if (room && whole.Seek(offset) && KwStream_ReadExact(&whole, room, static_cast<std::uint32_t>(bytes))) return true;
  cArray_Empty(table);
  return false;
}

// Works in stages: header, directory, member table, name pool, the remaining tables, then a
// cross-check of them all. Failures up to the header give error 2, later ones error 4. The extent,
// the path and the container mark are set only after every stage has passed.
bool QnmMap::OpenContainer(catalog::Box* extent, std::uint32_t* fileSize, const char* path, int* error) {
  const auto fail = [&](int code) {
    if (error) *error = code;
    return false;
  };
  if (fileSize) *fileSize = 0;
  Close();
  ClearFault();
  m_fromContainer = false;
  // Clears the words of a map opened earlier with this object, so that a file that cannot be
  // opened leaves HeaderFlags and ConvertedAt at zero.
  std::memset(m_header, 0, sizeof m_header);
  auto reader = std::make_unique<KwDataReaderKwFile>();
  if (!path || !reader->Open(path)) return fail(2);
  // The plain pointer stays valid after the move below, which hands over ownership but leaves the
  // reader object where it is.
  KwDataReaderKwFile* file = reader.get();
  m_reader = std::move(reader);
  const std::uint32_t size = file->GetFileSize();
  KwStreamKwFile whole(file->GetFile(), 0, 0xFFFFFFFFu);
  whole.SetFaultName(path);
  if (size < kContainerHeaderSize || !whole.Seek(0) || !KwStream_ReadExact(&whole, m_header, kContainerHeaderSize) ||
      !ownContainerHeaderFits(m_header)) {
    RecordFault(FaultKind::kBadMagic, 0, path);
    m_reader.reset();
    return fail(2);
  }
  ContainerDirectory directory;
  if (!parseContainerDirectory(m_header, kContainerHeaderSize, size, &directory)) {
    RecordFault(FaultKind::kBadSize, kContainerDirectoryFirstPair, path);
    return fail(4);
  }
  const std::uint32_t flags = HeaderFlags();
  // The member table: 60-byte records, or the alternative 72-byte ones.
  bool ok = true;
  if (flags & (kOwnAltTable | kOwnAltTablePacked)) {
    const std::uint32_t altOffset = loadU32le(m_header + kOwnAltTableAt), altCount = loadU32le(m_header + kOwnAltTableAt + 4);
    // In the packed form the word at 116 is the stored length, so the record count comes from the
    // directory instead. In the plain form a word of 5 means 5 records and 360 stored bytes. If
    // both flags are set, the packed reading wins.
    const std::uint32_t records = (flags & kOwnAltTablePacked) ? directory.tables[2].count : altCount;
    const std::uint64_t stored = (flags & kOwnAltTablePacked) ? altCount : std::uint64_t(altCount) * kOwnAltRecordSize;
    ok = ownRegionInFile(altOffset, stored, size) && std::uint64_t(records) * kOwnAltRecordSize <= DecodeBound();
    cArray bytes;
    cArray_Init(&bytes, 1, 4096);
    // With nothing stored the read is skipped and the array stays empty, which the next step
    // accepts only for a record count of 0.
    ok = ok && (stored == 0 ||
                m_reader->ReadMemberToArray((flags & kOwnAltTablePacked) != 0, nullptr, altOffset,
                                            static_cast<std::uint32_t>(stored), &bytes, false, nullptr));
    ok = ok && ownTakeAlternativeRecords(bytes, records, &m_tables.cells);
    // Failures are carried in ok and not returned at once, so this release is reached on every
    // path.
    cArray_Free(&bytes);
  } else {
    ok = loadContainerTable(&whole, directory, ContainerTable::kCells, &m_tables.cells);
  }
  // The name pool: plain, or packed with its unpacked size at 108.
  if (ok && (flags & kOwnPoolPacked)) {
    const ArrayRef& pool = directory.tables[static_cast<std::uint32_t>(ContainerTable::kTextPool)];
    const std::uint32_t unpacked = loadU32le(m_header + kOwnPackedPoolSizeAt);
    cArray_Free(&m_tables.texts);
    m_tables.texts.itemSize = 1;
    // For a packed pool the directory's count is the stored length. The declared size is held to
    // the decode bound before decoding, and the result must match it exactly: 4096 declared and
    // 4000 decoded is a failure. An empty pool must declare 0.
    ok = unpacked <= DecodeBound() &&
         (pool.count == 0 ? unpacked == 0
                          : m_reader->ReadMemberToArray(true, nullptr, pool.offset, pool.count, &m_tables.texts, false,
                                                        nullptr) &&
                                m_tables.texts.count == unpacked);
  } else if (ok) {
    ok = loadContainerTable(&whole, directory, ContainerTable::kTextPool, &m_tables.texts);
  }
  const struct {
    ContainerTable table;
    cArray* array;
  } loads[] = {{ContainerTable::kLayers, &m_tables.layers},         {ContainerTable::kCellGroups, &m_tables.groups},
               {ContainerTable::kNameIndex, &m_tables.nameIndex}, {ContainerTable::kValueTable, &m_tables.values},
               {ContainerTable::kWidePool, &m_tables.wide},         {ContainerTable::kMapList, &m_tables.maps}};
  for (const auto& load : loads) ok = ok && loadContainerTable(&whole, directory, load.table, load.array);
  // The order matters: tablesAgree runs only when every table has loaded and there is at least one
  // value.
  if (!ok || m_tables.values.count == 0 || !catalog::tablesAgree(m_tables, &isOwnContainerTextField)) {
    // A fault met by the stream says more than a general one, so it is taken first; kBadValue is
    // recorded only when there is none.
    AdoptFault(whole.LastFault(), 0, path);
    if (!HasFault()) RecordFault(FaultKind::kBadValue, 0, path);
    return fail(4);
  }
  if (fileSize) *fileSize = size;
  if (extent)
    *extent = {Field(kFieldWest), Field(kFieldSouth), Field(kFieldEast), Field(kFieldNorth)};
  m_fromContainer = true;
  m_path = path;
  if (error) *error = 0;
  return true;
}

}  // namespace kwlib::maptool
