/*
 * Opens a packaged map by its extension, answers questions about its catalogue values and hands
 * out its members as streams or files. A member is reached in steps: a catalogue field gives a
 * name, the name gives a location, and the location is selected in the reader before anything is
 * read. All methods share the tables and the one reader, so these steps must be repeated for each
 * use. OpenMemberStream builds on the others and chooses between the packed member and a loose
 * copy on disk.
 */
#include "kwlib/maptool/map/qnm_map.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "kwlib/container/package_check.h"
#include "kwlib/map/loose_copy.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "platform/win/files.h"

namespace kwlib::maptool {

using catalog::kNoText;

namespace {

// Fields by the kind GetRecord reports them as.
constexpr std::uint32_t kTextFields[] = {3,  4,  14, 15, 16, 33, 35, 36, 37, 40, 42, 44, 46, 48, 51, 52, 54, 56,
                                         62, 64, 66, 70, 72, 85, 87, 89, 92, 103, 114, 127};
constexpr std::uint32_t kWideFields[] = {117, 118, 119};
// A field in none of the three lists is reported as absent by GetRecord even when it holds a
// value, as with 22, 34 and 91. Field and the special getters still reach those.
constexpr std::uint32_t kNumberFields[] = {1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 17, 18, 19, 20, 21, 23,
                                           27, 28, 30, 31, 32, 41, 43, 45, 47, 49, 53, 55, 57, 59, 61, 63, 65,
                                           67, 68, 71, 73, 83, 84, 86, 88, 90, 93, 94, 112, 113, 115, 126, 128};

template <std::size_t N>
bool listedField(const std::uint32_t (&list)[N], std::uint32_t field) {
  return std::find(std::begin(list), std::end(list), field) != std::end(list);
}

constexpr std::uint32_t kNoLooseCopiesFlag = 0x20;
constexpr std::uint32_t kHeaderFlagsOffset = 88;
constexpr std::uint32_t kConvertedAtOffset = 104;

// Search headers (368 bytes): the u32 at 188, then the u16 at 8 and at 10
// decide which copy is newer.
int compareSearchHeaders(const std::uint8_t* member, const std::uint8_t* loose) {
  using platform::bytes::loadU16le;
  // The result is -1 when the member has the higher number, 1 when the loose copy has, and 0 when
  // all three agree. With 7 in the member and 5 in the loose copy at 188 it is -1, and the words
  // at 8 and 10 are not looked at.
  const std::uint32_t m188 = platform::bytes::loadU32le(member + 188), l188 = platform::bytes::loadU32le(loose + 188);
  if (m188 != l188) return l188 < m188 ? -1 : 1;
  for (std::uint32_t at : {8u, 10u}) {
    const std::uint16_t m = loadU16le(member + at), l = loadU16le(loose + at);
    if (m != l) return l < m ? -1 : 1;
  }
  return 0;
}
constexpr catalog::LooseCopyRule kLooseCopyRule{368, &compareSearchHeaders};

}  // namespace

// Judges containers by name alone and does not open them, so its answer makes sense only after an
// open has failed. The extensions are tested in the same order as in Open.
std::string MapLoadFailure(const char* path) {
  if (!path || !*path) return "no file named";
  if (catalog::pathHasExtension(path, ".kwnet") || catalog::pathHasExtension(path, ".kwweb"))
    return "not a readable cell container";
  if (!catalog::pathHasExtension(path, ".qnm")) return "not a packaged map (\".qnm\")";
  return describePackageFailure(path);
}

QnmMap::QnmMap(KwMapCatalog* owner) : m_owner(owner) { catalog::resetValues(m_tables, kCatalogFields); }

QnmMap::~QnmMap() { Close(); }

bool QnmMap::Open(const char* path, catalog::Box* extent, std::uint32_t* fileSize, int* kind) {
  if (fileSize) *fileSize = 0;
  if (!path) return false;
  if (catalog::pathHasExtension(path, ".kwnet") || catalog::pathHasExtension(path, ".kwweb")) {
    // The kind is set before the open is tried, so it is known even when the open fails. A refused
    // extension leaves it untouched.
    if (kind) *kind = 1;
    int error = 0;
    // The error code is dropped here; a caller that must tell 2 from 4 calls OpenContainer itself.
    return OpenContainer(extent, fileSize, path, &error);
  }
  if (!catalog::pathHasExtension(path, ".qnm")) return false;
  if (kind) *kind = 0;
  return OpenCatalog(extent, path);
}

void QnmMap::Close() {
  catalog::emptyCatalogTables(m_tables);
  if (m_reader) m_reader->Close();
  m_reader.reset();
}

// Unlike Close, this keeps the reader object and the tables, so catalogue values can still be
// asked for afterwards.
void QnmMap::CloseReader() {
  if (m_reader) m_reader->Close();
}

bool QnmMap::GetRecord(std::uint32_t field, CatalogRecord* out) const {
  *out = CatalogRecord{};
  if (field >= kCatalogFields || field >= m_tables.values.count) return false;
  const std::int32_t value = catalog::valueAt(m_tables, field);
  // Field 0 and the font count are answered before the test for -1 because they come from the
  // reader and the font table, not from the stored value. For other fields -1 means absent, so a
  // number of -1 cannot be reported.
  if (field == 0) {
    out->handle = m_reader ? m_reader->GetHandle() : nullptr;
    out->kind = out->handle ? kRecordHandle : kRecordAbsent;
  } else if (field == kFieldFontCount) {
    out->number = static_cast<std::int32_t>(m_tables.fonts.count);
    out->kind = kRecordNumber;
  } else if (value == -1) {
    return false;
  } else if (listedField(kNumberFields, field)) {
    out->number = value;
    out->kind = kRecordNumber;
  } else if (listedField(kTextFields, field)) {
    // A field that holds no name-pool position (a number) is absent.
    out->text = catalog::textStartAt(m_tables, static_cast<std::uint32_t>(value));
    out->kind = out->text ? kRecordText : kRecordAbsent;
  } else if (listedField(kWideFields, field)) {
    out->wide = catalog::wideAt(m_tables, static_cast<std::uint32_t>(value));
    out->kind = out->wide ? kRecordWide : kRecordAbsent;
  }
  return out->kind != kRecordAbsent;
}

// Angles are stored as signed 32-bit fractions of a half circle, 2^31 units to 180 degrees:
// 1073741824 is 90 degrees and -536870912 is -45. Each output may be null.
void QnmMap::GetCentre(double* latitude, double* longitude, std::int32_t* scale) const {
  constexpr double kDegreesPerUnit = 180.0 / 2147483648.0;
  if (latitude) *latitude = Field(kFieldCentreLatitude) * kDegreesPerUnit;
  if (longitude) *longitude = Field(kFieldCentreLongitude) * kDegreesPerUnit;
  if (scale) *scale = Field(kFieldScale);
}

void QnmMap::ClearReservedValues() {
  for (std::uint32_t field : {kFieldReserved22, kFieldReserved91, kFieldReserved34}) catalog::setValue(m_tables, field, 0);
}

std::int32_t QnmMap::GetField34() const { return m_tables.values.count > 34 ? Field(kFieldReserved34) : 0; }

// -1 says the map is not a region map, while 0 is a region map with an empty list. With three
// listed maps, field 83 at 1 gives 3 and at 0 gives -1.
std::int32_t QnmMap::GetChildMapCount() const {
  const std::int32_t region = Field(kFieldRegionMap);
  return region != 0 && region != -1 ? static_cast<std::int32_t>(m_tables.maps.count) : -1;
}

// Looks up twice: the map list gives a position for n, and the name pool gives the text there. The
// region field is not consulted, unlike in GetChildMapCount.
const char* QnmMap::GetChildMapName(std::uint32_t n) const {
  const std::uint32_t offset = catalog::offsetAt(m_tables.maps, n);
  return offset == kNoText ? nullptr : catalog::textAt(m_tables, offset);
}

// This field holds a member number, not a name, so it is checked against the member table
// directly. A result other than -1 is a readable entry whose size is not zero.
std::int32_t QnmMap::Get3DModelsMember() const {
  if (m_tables.values.count <= kField3DModelsMember) return -1;
  const std::int32_t member = Field(kField3DModelsMember);
  catalog::QnmCell cell;
  if (member < 0 || !catalog::readCell(m_tables.cells, static_cast<std::uint32_t>(member), &cell) || cell.memberSize == 0)
    return -1;
  return member;
}

std::uint32_t QnmMap::HeaderFlags() const { return platform::bytes::loadU32le(m_header + kHeaderFlagsOffset); }
std::uint32_t QnmMap::ConvertedAt() const { return platform::bytes::loadU32le(m_header + kConvertedAtOffset); }

bool QnmMap::FindMember(MemberLocation* out, const char* name) {
  *out = MemberLocation{};
  if (!name || !m_reader) return false;
  if (m_fromContainer) {
    catalog::QnmCell cell;
    // A container's own table supplies offset, size and flags. An empty member counts as not
    // found, though its location has been filled in by then.
    if (!catalog::findNamedCell(m_tables, name, &cell, &out->member)) return false;
    out->offset = cell.memberOffset;
    out->size = cell.memberSize;
    out->flags = cell.flags;
    return cell.memberSize != 0;
  }
  // An archive is searched through the reader, and only the size is learned; offset and flags stay
  // 0. The member is closed again at once, so callers must select it themselves before reading.
  if (!m_reader->SelectMember(false, name, 0, 0)) return false;
  const bool known = m_reader->MemberSize(&out->size);
  m_reader->CloseMember();
  return known;
}

bool QnmMap::FindMemberByKind(MemberLocation* out, std::uint32_t kind, const char** name) {
  *out = MemberLocation{};
  if (name) *name = nullptr;
  if (kind >= m_tables.values.count || Field(kind) == -1) return false;
  const char* text = catalog::textAt(m_tables, static_cast<std::uint32_t>(Field(kind)));
  // The name is passed out even when the member is then not found, because OpenMemberStream needs
  // it to look for a loose copy.
  if (name) *name = text;
  return text && FindMember(out, text);
}

bool QnmMap::ExtractMember(const char* name, const char* outputPath) {
  MemberLocation location;
  if (!outputPath || !FindMember(&location, name)) return false;
  cStdFile file;
  cStdFile_Init(&file);
  // A safe save needs an extension for its temporary name; without one the
  // file is written in place and removed again when the copy fails.
  bool ok = cStdFile_OpenWrite(&file, outputPath, true) || cStdFile_OpenWrite(&file, outputPath, false);
  if (ok && !m_reader->CopyMemberToFile((location.flags & catalog::kCellPacked) != 0, name, location.offset,
                                        location.size, &file)) {
    cStdFile_Discard(&file);
    ok = false;
  }
  // Closing counts as part of the copy: if it fails, the extraction is reported as failed.
  ok = ok && cStdFile_Close(&file);
  cStdFile_Free(&file);
  return ok;
}

// Removes only the loose copy in the folder; the member inside the map stays. The error-code form
// of remove does not throw on a file system error, and it gives false both for a file that is not
// there and for one that cannot be deleted.
bool QnmMap::DeleteMemberFile(const char* folder, std::uint32_t kind) {
  if (kind >= m_tables.values.count || Field(kind) == -1) return false;
  std::string path;
  const char* name = catalog::textAt(m_tables, static_cast<std::uint32_t>(Field(kind)));
  if (!catalog::looseCopyPath(folder, name, &path)) return false;
  std::error_code error;
  return std::filesystem::remove(platform::win::pathFromText(path), error);
}

bool QnmMap::OpenMemberBinStream(std::uint32_t kind, KwIo::CBinStream** out) {
  *out = nullptr;
  MemberLocation location;
  const char* name = nullptr;
  if (!FindMemberByKind(&location, kind, &name)) return false;
  // The lookup does not leave the member selected, so it is selected here before the stream is
  // made over the map's own reader.
  if (!m_reader->SelectMember((location.flags & catalog::kCellPacked) != 0, name, location.offset, location.size))
    return false;
  return KwIo::CBinStreamMapData_Create(m_reader.get(), out);
}

KwStream* OpenLooseFile(const std::string& path, bool update) {
  auto* stream = new (std::nothrow) KwStreamBinFile;
  if (!stream) return nullptr;
  cStdFile_SetPath(stream->file(), path.c_str(), false);
  // The path was set on the file just above, which is why both calls pass null for it.
  if (update ? cStdFile_OpenUpdate(stream->file(), nullptr) : cStdFile_OpenRead(stream->file(), nullptr)) return stream;
  delete stream;
  return nullptr;
}

KwStream* QnmMap::openLooseCopy(const std::string& path, bool update) { return OpenLooseFile(path, update); }

// Without checkLoose a member that suits the caller is returned as it is. Otherwise a loose copy
// is tried, compared with the member if checkLoose is set, and written from the member when it is
// missing or loses the comparison. The stream returned belongs to the caller.
KwStream* QnmMap::OpenMemberStream(const char* folder, std::uint32_t kind, bool needSeekable, bool checkLoose,
                                   bool update, bool inMemory) {
  MemberLocation location;
  const char* name = nullptr;
  const bool found = FindMemberByKind(&location, kind, &name);
  std::string loosePath;
  // Must follow the lookup, which fills in the name the path is built from.
  const bool looseAllowed = catalog::looseCopyPath(folder, name, &loosePath);
  if (!found) {
    // The header flag matters only here, where the map lacks the member; for a member that is
    // found it is not consulted.
    const bool allowed = looseAllowed && !(HeaderFlags() & kNoLooseCopiesFlag);
    return allowed ? openLooseCopy(loosePath, update) : nullptr;
  }
  const bool packed = (location.flags & catalog::kCellPacked) != 0;
  KwStream* member = nullptr;
  if (!m_reader->SelectMember(packed, name, location.offset, location.size) ||
      !KwStreamDataReader_Create(m_reader.get(), packed, inMemory, location.offset, location.size, &member))
    return nullptr;
  if (!((needSeekable && !member->IsSeekable()) || checkLoose)) return member;
  if (!looseAllowed) {
    if (member->IsSeekable() || !needSeekable) return member;
    KwStreamPtr_Delete(&member);
    return nullptr;
  }

  KwStream* loose = openLooseCopy(loosePath, update);
  bool extract = loose == nullptr;
  // Without checkLoose an existing loose copy is used with no comparison at all.
  if (loose && checkLoose) {
    const catalog::LooseCopyChoice choice = catalog::chooseLooseCopy(member, loose, kLooseCopyRule);
    if (choice == catalog::LooseCopyChoice::kFailed) {
      KwStreamPtr_Delete(&member);
      KwStreamPtr_Delete(&loose);
      return nullptr;
    }
    extract = choice == catalog::LooseCopyChoice::kMember;
  }
  if (!extract) {
    KwStreamPtr_Delete(&member);
    // The comparison may have read from the stream, so it is set back to its start.
    loose->Rewind();
    return loose;
  }
  // The loose stream is let go before ExtractMember writes to the same path.
  KwStreamPtr_Delete(&loose);
  // The comparison may have moved the member stream as well, so it is usable only if it can go
  // back. A member that cannot seek is therefore extracted even when needSeekable is false.
  if (member->IsSeekable() && member->Rewind()) return member;
  // Deleted before the extraction, which selects the member anew in the reader this stream was
  // using.
  KwStreamPtr_Delete(&member);
  if (!ExtractMember(name, loosePath.c_str())) return nullptr;
  return openLooseCopy(loosePath, update);
}

}  // namespace kwlib::maptool
