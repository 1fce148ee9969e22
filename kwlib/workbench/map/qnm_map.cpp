/*
 * Opens a packaged map and serves its values, members and cells. The path's extension picks the
 * zip route or the own-container route; the latter fills the tables here, and m_openKind then
 * decides how FindMember resolves a name: through the archive when 0, through the cell records
 * when 1. Reading, extracting and streaming a member each start with FindMember and pass its
 * offset, size and flags to the reader in m_reader. A stream may instead come from a loose copy
 * beside the map, which can be compared with the member and refreshed from it.
 */
#include "kwlib/workbench/map/qnm_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "kwlib/container/container_directory.h"
#include "kwlib/map/loose_copy.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/stream_kw_file.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/cell/coded_cell.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/std_file.h"
#include "kwlib/workbench/streams.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"

namespace kwlib::workbench {

using catalog::kNoText;

namespace {

// Slots by the kind GetValue reports; every other slot below 95 is an integer.
constexpr std::uint32_t kTextSlots[] = {3,  4,  14, 15, 16, 33, 35, 36, 40, 42, 44, 46, 48, 52,
                                        54, 56, 58, 60, 62, 64, 66, 70, 72, 85, 87, 89, 92};
// GetValue refuses these whatever the value table holds. Slot 34 is among them, which is why
// GetSlot34 in the header reads the table directly.
constexpr std::uint32_t kHiddenSlots[] = {22, 25, 27, 29, 34, 37, 38, 39, 50, 51, 68, 69, 74,
                                          75, 76, 77, 78, 79, 80, 81, 82, 91, 94};

bool listed(const std::uint32_t* begin, const std::uint32_t* end, std::uint32_t slot) {
  return std::find(begin, end, slot) != end;
}
bool isTextSlot(std::uint32_t slot) { return listed(std::begin(kTextSlots), std::end(kTextSlots), slot); }
bool isHiddenSlot(std::uint32_t slot) { return listed(std::begin(kHiddenSlots), std::end(kHiddenSlots), slot); }

// Header flags of the own container that mark tables this reader cannot read:
// the 72-byte member table (0x04, 0x08) and the packed name pool (0x10).
constexpr std::uint32_t kHeaderFlagsOffset = 88;
// The mask is 0x1C; one set bit is enough for OpenKwFile to refuse the file before it loads a
// table.
constexpr std::uint32_t kUnreadableTables = 0x04 | 0x08 | 0x10;


// -1 local older, 1 local newer, 0 equal: the u16 at 6, 8 and 10 of the
// first 216 bytes, in turn.
int compareLooseHeaders(const std::uint8_t* member, const std::uint8_t* local) {
  // The first field that differs decides: a local 5, 9, 0 is newer than a member's 5, 8, 7
  // although its last field is smaller.
  for (std::uint32_t at : {6u, 8u, 10u}) {
    const std::uint16_t m = platform::bytes::loadU16le(member + at), l = platform::bytes::loadU16le(local + at);
    if (l != m) return l < m ? -1 : 1;
  }
  return 0;
}
constexpr catalog::LooseCopyRule kLooseCopyRule{216, &compareLooseHeaders};

}  // namespace

QnmMap::QnmMap() { catalog::resetValues(m_tables, kQnmValueSlots); }

// The cells were opened through the reader, so they are released before Close drops it. Close by
// itself does not clear the cell cache.
QnmMap::~QnmMap() {
  m_cellCache.Clear();
  Close();
}

std::int32_t QnmCellCache::GetCell(const char* name, KwDataCell** cell) { return getCell(name, nullptr, cell); }

std::int32_t QnmCellCache::GetCellFrom(const char* name, std::span<const std::uint8_t> bytes, KwDataCell** cell) {
  return getCell(name, &bytes, cell);
}

// Looks for a cached cell, then finds the member and opens it. A null bytes pointer means the
// caller supplied nothing, which an empty span could not express.
std::int32_t QnmCellCache::getCell(const char* name, const std::span<const std::uint8_t>* bytes, KwDataCell** cell) {
  *cell = nullptr;
  // Tested before the search, so a closed cache withholds the cells it already holds as well.
  if (m_closed || !name) return -1;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].cell && str_Compare(m_entries[i].name.c_str(), name, false, nullptr) == 0) {
      *cell = m_entries[i].cell.get();
      return static_cast<std::int32_t>(i);
    }
  }
  std::uint32_t offset = 0, size = 0, flags = 0;
  // In a zip FindMember leaves offset and flags alone, so the zeros set above are what Open
  // receives: offset 0 and not packed.
  if (!m_map.FindMember(name, &offset, &size, &flags)) return -1;
  std::unique_ptr<KwDataCell> opened;
  const bool coded = m_map.HasCodedCells();
  if (!coded && bytes) {
    // What Open does once it has read the member.
    auto plain = std::make_unique<CDataCell>();
    if (!plain->OpenBytes(*bytes)) return -1;
    opened = std::move(plain);
  } else {
    if (coded) opened = std::make_unique<CDataCellBcm>();
    else opened = std::make_unique<CDataCell>();
    if (!opened->Open((flags & catalog::kCellPacked) != 0, name, offset, size, m_map.reader())) return -1;
  }
  // An entry is taken once the open has succeeded. An empty place is reused first, which keeps the
  // indices of the other entries; insert returns a fresh iterator because the vector may move.
  auto free = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.cell; });
  if (free == m_entries.end()) free = m_entries.insert(m_entries.end(), Entry{});
  free->cell = std::move(opened);
  free->name = std::string(name).substr(0, 260);
  *cell = free->cell.get();
  return static_cast<std::int32_t>(free - m_entries.begin());
}

// Destroys the cells, so pointers handed out earlier dangle and indices start again from 0.
void QnmCellCache::Clear() { m_entries.clear(); }

// A map whose format slot is missing or holds -1 counts as having plain cells, because GetValue
// then reports nothing.
bool QnmMap::HasCodedCells() const {
  QnmValue format;
  return GetValue(kSlotVerFormat, &format) && format.integer == 1;
}

// The kind is stored before the open is tried, so it names the format even when the open fails;
// for any other extension it stays untouched.
int QnmMap::Open(const char* path, int* kind, QnmExtent* extent) {
  if (!path) return 0;
  if (catalog::pathHasExtension(path, ".qnm")) {
    if (kind) *kind = 0;
    return OpenZip(path, extent);
  }
  if (catalog::pathHasExtension(path, ".kwmap")) {
    if (kind) *kind = 1;
    return OpenKwFile(path, extent);
  }
  return 0;
}

// Kind 0 is also the zip kind, so a closed map is recognised by its null m_reader, which
// FindMember tests first.
void QnmMap::Close() {
  catalog::emptyCatalogTables(m_tables);
  if (m_reader) m_reader->Close();
  m_reader.reset();
  m_openKind = 0;
}

void QnmMap::CloseReader() {
  if (m_reader) m_reader->Close();
}

// The reader moves into m_reader before it is opened, so it is still there to hand over its fault
// when the open fails.
bool QnmMap::openReader(std::unique_ptr<KwDataReader> reader, const char* path) {
  m_reader = std::move(reader);
  if (m_reader->Open(path)) return true;
  AdoptFault(m_reader->LastFault(), 0, path);
  return false;
}

// Works in a fixed order: reader, directory, header flags, eight tables, agreement check. The
// extent and m_openKind are written after all of that has succeeded, so a failure leaves the
// extent as the caller passed it.
int QnmMap::OpenKwFile(const char* path, QnmExtent* extent) {
  Close();
  ClearFault();
  auto reader = std::make_unique<KwDataReaderKwFile>();
  // Ownership goes to m_reader in the next step; this plain pointer keeps access to the concrete
  // type and its file.
  KwDataReaderKwFile* file = reader.get();
  if (!path || !openReader(std::move(reader), path)) return 0;
  KwStreamKwFile whole(file->file(), 0, 0xFFFFFFFFu);
  whole.SetFaultName(path);
  ContainerDirectory directory;
  std::uint8_t flagBytes[4];
  if (!readContainerDirectory(&whole, &directory) || !whole.Seek(kHeaderFlagsOffset) ||
      !KwStream_ReadExact(&whole, flagBytes, sizeof flagBytes)) {
    AdoptFault(whole.LastFault(), 0, path);
    return 0;
  }
  // Returns 0 without recording a fault, unlike the read errors above.
  if (platform::bytes::loadU32le(flagBytes) & kUnreadableTables) return 0;
  const struct {
    ContainerTable table;
    cArray* array;
  } loads[] = {{ContainerTable::kLayers, &m_tables.layers},     {ContainerTable::kCellGroups, &m_tables.groups},
               {ContainerTable::kCells, &m_tables.cells},       {ContainerTable::kNameIndex, &m_tables.nameIndex},
               {ContainerTable::kTextPool, &m_tables.texts},    {ContainerTable::kWidePool, &m_tables.wide},
               {ContainerTable::kValueTable, &m_tables.values}, {ContainerTable::kMapList, &m_tables.maps}};
  for (const auto& load : loads) {
    if (!loadContainerTable(&whole, directory, load.table, load.array)) return 0;
  }
  // isTextSlot gives the check the same split into text and integer slots that GetValue uses.
  if (m_tables.values.count == 0 || !catalog::tablesAgree(m_tables, &isTextSlot)) return 0;
  if (extent) {
    *extent = {catalog::valueAt(m_tables, kSlotWest), catalog::valueAt(m_tables, kSlotSouth),
               catalog::valueAt(m_tables, kSlotEast), catalog::valueAt(m_tables, kSlotNorth)};
  }
  m_openKind = 1;
  return 1;
}

// For a text slot the stored number is a reference into the text pool, for others it is the value
// itself: 40 in slot 3 yields the text found at 40, while 40 in slot 7 yields the integer 40. The
// loaded table may be shorter than 95 slots, hence both limits.
bool QnmMap::GetValue(std::uint32_t slot, QnmValue* out) const {
  *out = QnmValue{};
  if (slot >= m_tables.values.count || slot >= kQnmValueSlots || isHiddenSlot(slot)) return false;
  // The archive handle comes from the reader and not from the table, so it is answered before the
  // stored value is looked at, and just for a zip.
  if (slot == kSlotArchive) {
    out->archive = m_reader && m_openKind == 0 ? m_reader->GetArchiveHandle() : nullptr;
    out->kind = out->archive ? kValueArchive : kValueAbsent;
    return out->kind != kValueAbsent;
  }
  const std::int32_t value = catalog::valueAt(m_tables, slot);
  // -1 marks an empty slot, so an integer of -1 cannot be reported.
  if (value == -1) return false;
  if (isTextSlot(slot)) {
    out->text = catalog::textAt(m_tables, static_cast<std::uint32_t>(value));
    out->kind = out->text ? kValueText : kValueAbsent;
  } else {
    out->integer = value;
    out->kind = kValueInteger;
  }
  return out->kind != kValueAbsent;
}

std::int32_t QnmMap::GetCentre(double* longitude, double* latitude, std::int32_t* scale) const {
  // 1073741824 units make 90 degrees, so a stored -536870912 is -45 degrees.
  constexpr double kDegreesPerUnit = 90.0 / 1073741824.0;
  if (longitude) *longitude = catalog::valueAt(m_tables, kSlotCentreLongitude) * kDegreesPerUnit;
  if (latitude) *latitude = catalog::valueAt(m_tables, kSlotCentreLatitude) * kDegreesPerUnit;
  const std::int32_t value = catalog::valueAt(m_tables, kSlotScale);
  if (scale) *scale = value;
  return value;
}

// Slot 83 acts as a switch: 0 or -1 gives -1, anything else gives the length of the map list,
// which may be 0.
std::int32_t QnmMap::GetRegionMapCount() const {
  const std::int32_t region = catalog::valueAt(m_tables, kSlotRegionMap);
  return region != 0 && region != -1 ? static_cast<std::int32_t>(m_tables.maps.count) : -1;
}

// The whole record is read and written back, so its other fields keep their values; if the cell
// cannot be read, nothing is written.
void QnmMap::SetCellCacheSlot(std::uint32_t cell, std::int32_t value) {
  catalog::QnmCell record;
  if (!catalog::readCell(m_tables.cells, cell, &record)) return;
  record.cacheSlot = value;
  catalog::writeCell(m_tables.cells, cell, record);
}

bool QnmMap::FindMember(const char* name, std::uint32_t* offset, std::uint32_t* size, std::uint32_t* flags) {
  if (!name || !m_reader) return false;
  if (m_openKind == 0) {
    // The member is selected merely to learn its size and closed again at once.
    if (!m_reader->SelectMember(false, name, 0, 0)) return false;
    std::uint32_t memberSize = 0;
    const bool known = m_reader->GetSelectedSize(&memberSize);
    m_reader->CloseMember();
    if (known && size) *size = memberSize;
    return known;
  }
  catalog::QnmCell cell;
  if (!catalog::findNamedCell(m_tables, name, &cell, nullptr)) return false;
  if (offset) *offset = cell.memberOffset;
  if (size) *size = cell.memberSize;
  if (flags) *flags = cell.flags;
  // In the own container the outputs are filled even when the size is 0 and the result is false.
  return cell.memberSize != 0;
}

// The name is stored even when no such member exists; OpenMemberStream needs it then to look for a
// loose copy.
bool QnmMap::FindSlotMember(std::uint32_t slot, const char** name, std::uint32_t* offset, std::uint32_t* size,
                            std::uint32_t* flags) {
  QnmValue value;
  const char* text = GetValue(slot, &value) && value.kind == kValueText ? value.text : nullptr;
  if (name) *name = text;
  return text && FindMember(text, offset, size, flags);
}

bool QnmMap::ReadMemberBytes(const char* name, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  std::uint32_t offset = 0, size = 0, flags = 0;
  if (!FindMember(name, &offset, &size, &flags)) return false;
  cArray array;
  cArray_InitBytes(&array);
  const bool read = m_reader->ReadMember((flags & catalog::kCellPacked) != 0, name, offset, size, &array, false);
  if (read) {
    const auto* data = static_cast<const std::uint8_t*>(array.items);
    bytes->assign(data, data + array.count);
  }
  cArray_Free(&array);
  return read;
}

int QnmMap::ExtractMember(const char* name, const char16_t* path) {
  std::uint32_t offset = 0, size = 0, flags = 0;
  if (!path || !FindMember(name, &offset, &size, &flags)) return 0;
  cStdFile file;
  cStdFile_Init(&file);
  // A safe save needs an extension for its temporary name; a name without one
  // is written in place and removed again when the copy fails.
  bool ok = cStdFile_OpenWriteWide(&file, path, true) || cStdFile_OpenWriteWide(&file, path, false);
  if (ok && !m_reader->CopyMember((flags & catalog::kCellPacked) != 0, name, offset, size, &file)) {
    cStdFile_Discard(&file);
    ok = false;
  }
  // After a discard the close is skipped. A close that fails also makes the extraction fail, and
  // the file object is freed in every case.
  ok = ok && cStdFile_Close(&file);
  cStdFile_Free(&file);
  return ok ? 1 : 0;
}

// The caller owns the returned stream; null means it could not be created or the file could not be
// opened.
KwStream* QnmMap::openLooseFile(const std::string& path, bool write) {
  auto* stream = new (std::nothrow) KwStreamBinFile;
  if (!stream) return nullptr;
  cStdFile_SetPath(stream->file(), path.c_str(), false);
  const bool opened = write ? cStdFile_OpenUpdate(stream->file(), nullptr) : cStdFile_OpenRead(stream->file(), nullptr);
  if (opened) return stream;
  delete stream;
  return nullptr;
}

// A member stream is "usable" when it can be positioned and reports no fault;
// the callers that ask for loose copies need positioning (search data).
KwStream* QnmMap::OpenMemberStream(const char* folder, std::uint32_t slot, bool localOnError, bool compare,
                                   bool write) {
  const char* name = nullptr;
  std::uint32_t offset = 0, size = 0, flags = 0;
  const bool found = FindSlotMember(slot, &name, &offset, &size, &flags);
  std::string path;
  const bool looseAllowed = catalog::looseCopyPath(folder ? folder : "", name, &path);
  // Without a member the loose copy is the one source left.
  if (!found) return looseAllowed ? openLooseFile(path, write) : nullptr;
  KwStream* member = nullptr;
  if (!m_reader->OpenMemberStream((flags & catalog::kCellPacked) != 0, name, offset, size, &member)) return nullptr;
  const bool usable = member->IsSeekable() && !member->HasFault();
  // With compare set, an allowed loose copy is looked at in every case. Without it the member is
  // returned when it is usable or when localOnError is off.
  if (((usable || !localOnError) && !compare) || !looseAllowed) return member;

  KwStream* local = openLooseFile(path, write);
  // A missing local copy counts as one to replace. With compare off, a local copy that opens is
  // taken without a look at its contents.
  bool replace = local == nullptr;
  if (local && compare) {
    const catalog::LooseCopyChoice choice = catalog::chooseLooseCopy(member, local, kLooseCopyRule);
    if (choice == catalog::LooseCopyChoice::kFailed) {
      KwStreamPtr_Delete(&member);
      KwStreamPtr_Delete(&local);
      return nullptr;
    }
    replace = choice == catalog::LooseCopyChoice::kMember;
  }
  if (!replace) {
    // Choosing may have moved the read position, so the stream that is returned is rewound first.
    KwStreamPtr_Delete(&member);
    local->Rewind();
    return local;
  }
  // Replace the local copy: a usable member stream is returned as it is;
  // otherwise the member is extracted and the fresh copy opened.
  KwStreamPtr_Delete(&local);
  // Nothing is written to disk on this path. Should the rewind fail, the member is extracted like
  // an unusable one.
  if (usable && member->Rewind()) return member;
  KwStreamPtr_Delete(&member);
  const std::u16string widePath = platform::win::utf8ToUtf16(path);
  if (!ExtractMember(name, widePath.c_str())) return nullptr;
  return openLooseFile(path, write);
}

}  // namespace kwlib::workbench
