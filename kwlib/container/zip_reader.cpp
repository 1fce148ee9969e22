#include "kwlib/container/zip_reader.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/container/detail/member_copy.h"
#include "kwlib/container/detail/zip_end_record.h"
#include "kwlib/files/os_path.h"
#include "kwlib/stream/decode_bound.h"
#include "platform/win/files.h"

namespace kwlib::detail {
namespace {

constexpr int kIgnoreAsciiCase = 2;  // minizip's case-insensitive comparison
constexpr std::uint32_t kNameRoom = 261;
// minizip's look-up refuses names this long, and compares only this many
// bytes of a directory entry's name.
constexpr std::size_t kLocateNameLimit = 256;
// Deflate cannot expand one byte to more than 1032 (258-byte matches coded
// in two bits); a little more is allowed for block overhead.
constexpr std::uint64_t kDeflateMaxExpansion = 1032;
constexpr std::uint64_t kMaxMemberSize = 0x7FFFFFFF;

unzFile asUnz(void* handle) { return static_cast<unzFile>(handle); }

// A name as minizip's case-ignoring comparison sees it: ASCII letters in one case.
std::string asciiLower(const char* name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return lower;
}

// Map members are coded data that deflate packs a few times at most: the
// sparsest members of real packages, nearly empty search tables, pack about
// 80 to 1, while deflate packs zeros 1032 to 1. A large member inflating to
// more than this many times its packed size holds no map content: reading it
// would only take memory (a 2 MB package whose search inflates to 1 GiB), so
// it is refused before anything is read.
constexpr std::uint64_t kProportionFloor = std::uint64_t(16) << 20;
constexpr std::uint64_t kMaxPlausibleExpansion = 100;

bool outOfProportion(const unz_file_info64& info) {
  return info.compression_method != 0 && info.uncompressed_size > kProportionFloor &&
         info.uncompressed_size > info.compressed_size * kMaxPlausibleExpansion;
}

bool plausibleSize(const unz_file_info64& info) {
  if (info.uncompressed_size > kMaxMemberSize) return false;
  if (info.compression_method == 0) return info.uncompressed_size == info.compressed_size;
  return info.uncompressed_size <= info.compressed_size * kDeflateMaxExpansion + kDeflateMaxExpansion;
}

}  // namespace

ZipArchiveReader::ZipArchiveReader(FaultRecord& faults) : m_faults(faults) {
  cArray_Init(&m_path, 1, 256);
  cArray_Init(&m_names, 1, 256);
}

ZipArchiveReader::~ZipArchiveReader() {
  close();
  cArray_Free(&m_path);
  cArray_Free(&m_names);
}

const char* ZipArchiveReader::path() const {
  return m_path.count ? static_cast<const char*>(m_path.items) : nullptr;
}

void ZipArchiveReader::close() {
  if (m_handle && !m_lost) {
    if (m_memberOpen) unzCloseCurrentFile(asUnz(m_handle));
    unzClose(asUnz(m_handle));
  }
  m_handle = nullptr;
  m_lost = false;
  m_memberOpen = false;
  m_entries = {};
}

bool ZipArchiveReader::open(const char* path) {
  close();
  if (!path) return false;
  cArray_Empty(&m_path);
  arrayAddText(&m_path, path, static_cast<std::uint32_t>(std::strlen(path)), nullptr, false);
  return reopen();
}

bool ZipArchiveReader::reopen() {
  close();
  const char* stored = path();
  if (!stored) return false;
  const std::string resolved = resolveExisting(stored);
  // Opening a named pipe blocks until someone writes it.
  if (!platform::win::notARegularFile(resolved).empty()) return false;
  m_handle = unzOpen64(resolved.c_str());
  // minizip takes an end record cut short for an archive without members.
  ZipEndRecord end;
  if (m_handle && !zipReadEndRecord(resolved, &end)) {
    unzClose(asUnz(m_handle));
    m_handle = nullptr;
    std::error_code error;
    m_faults.RecordFault(FaultKind::kTruncated, std::filesystem::file_size(resolved, error), stored);
    return false;
  }
  // An end record that miscounts the directory would hide members.
  if (m_handle && !zipDirectoryMatchesEndRecord(resolved, end)) {
    unzClose(asUnz(m_handle));
    m_handle = nullptr;
    m_faults.RecordFault(FaultKind::kBadSize, end.at, stored);
    return false;
  }
  if (!m_handle && std::filesystem::is_regular_file(resolved)) recordRefusal(resolved);
  if (m_handle && !namesAreUnique()) {
    unzClose(asUnz(m_handle));
    m_handle = nullptr;
    m_entries = {};
    return false;
  }
  return m_handle != nullptr;
}

void ZipArchiveReader::recordRefusal(const std::string& resolved) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(resolved, error);
  char start[4] = {};
  std::FILE* file = std::fopen(resolved.c_str(), "rbe");
  const bool read = file && std::fread(start, 1, sizeof start, file) == sizeof start;
  if (file) std::fclose(file);
  // A file that begins as a zip archive does but has no end record was cut
  // short where it ends; anything else is no zip archive.
  const bool zipStart = read && std::memcmp(start, "PK\x03\x04", sizeof start) == 0;
  if (!error && (size == 0 || zipStart)) m_faults.RecordFault(FaultKind::kTruncated, size, path());
  else m_faults.RecordFault(FaultKind::kBadMagic, 0, path());
}

bool ZipArchiveReader::namesAreUnique() {
  unz64_file_pos here;
  // An archive without members has no current entry.
  if (unzGetFilePos64(asUnz(m_handle), &here) != UNZ_OK) return true;
  indexNames(ZipEntryPos{here.pos_in_zip_directory, here.num_of_file});
  if (m_entries.duplicate.empty()) return true;
  m_memberName = m_entries.duplicate;
  recordMemberFault(FaultKind::kDuplicateName, m_entries.duplicateAt);
  return false;
}

std::string ZipArchiveReader::memberFaultName() const {
  const char* archive = path();
  return std::string(archive ? archive : "") + ":" + m_memberName;
}

bool ZipArchiveReader::ensureOpen() { return handle() || reopen(); }

void ZipArchiveReader::dropAfter(int code) {
  if (code != UNZ_ERRNO) return;
  close();
  m_lost = path() != nullptr;  // reopened by the next use
  m_handle = nullptr;
}

bool ZipArchiveReader::locate(const char* name) {
  if (!name || !ensureOpen()) return false;
  closeMember();
  m_memberName = name;
  int code = locateCode(name);
  if (code == UNZ_ERRNO) {
    if (!reopen()) return false;
    code = locateCode(name);
  }
  if (code != UNZ_OK) dropAfter(code);
  return code == UNZ_OK;
}

int ZipArchiveReader::locateCode(const char* name) {
  unzFile zip = asUnz(m_handle);
  unz64_file_pos here;
  // What minizip refuses (a name too long, no current entry to come back
  // to) gets minizip's own answer.
  if (std::strlen(name) >= kLocateNameLimit || unzGetFilePos64(zip, &here) != UNZ_OK)
    return unzLocateFile(zip, name, kIgnoreAsciiCase);
  if (m_entries.state == NameIndex::kUnread) indexNames(ZipEntryPos{here.pos_in_zip_directory, here.num_of_file});
  // The current entry could not be found again: the archive changed.
  if (m_entries.state == NameIndex::kLost) return UNZ_ERRNO;
  // A directory that cannot be walked whole is searched by minizip, which
  // finds what comes before the damage.
  if (m_entries.state == NameIndex::kUnreadable) return unzLocateFile(zip, name, kIgnoreAsciiCase);
  const auto found = m_entries.places.find(asciiLower(name));
  // Not found, the current entry stays, as minizip leaves it.
  if (found == m_entries.places.end()) return UNZ_END_OF_LIST_OF_FILE;
  const unz64_file_pos at{found->second.directoryOffset, found->second.entryNumber};
  return unzGoToFilePos64(zip, &at);
}

void ZipArchiveReader::indexNames(const ZipEntryPos& here) {
  unzFile zip = asUnz(m_handle);
  int code = unzGoToFirstFile(zip);
  while (code == UNZ_OK) {
    char name[kLocateNameLimit + 1] = {};
    unz64_file_pos at;
    unz_file_info64 info;
    code = unzGetFilePos64(zip, &at);
    if (code == UNZ_OK) code = unzGetCurrentFileInfo64(zip, &info, name, kLocateNameLimit, nullptr, 0, nullptr, 0);
    if (code != UNZ_OK) break;
    const bool added =
        m_entries.places.try_emplace(asciiLower(name), ZipEntryPos{at.pos_in_zip_directory, at.num_of_file}).second;
    // A name given twice (letter case aside, as look-ups ignore it): only
    // the first member could ever be read. Names cut to the room here may
    // differ beyond it.
    if (!added && info.size_filename < kLocateNameLimit && m_entries.duplicate.empty()) {
      m_entries.duplicate = name;
      m_entries.duplicateAt = at.pos_in_zip_directory;
    }
    code = unzGoToNextFile(zip);
  }
  const unz64_file_pos back{here.directoryOffset, here.entryNumber};
  if (unzGoToFilePos64(zip, &back) != UNZ_OK) {
    m_entries.state = NameIndex::kLost;
    m_entries.places.clear();
  } else if (code != UNZ_END_OF_LIST_OF_FILE) {
    m_entries.state = NameIndex::kUnreadable;
    m_entries.places.clear();
  } else {
    m_entries.state = NameIndex::kIndexed;
  }
}

bool ZipArchiveReader::openCurrent() {
  unz_file_info64 info;
  int code = unzGetCurrentFileInfo64(asUnz(m_handle), &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (code == UNZ_OK && !acceptableSize(info)) return false;
  if (code == UNZ_OK) code = unzOpenCurrentFile(asUnz(m_handle));
  // minizip refuses a local header whose sizes, CRC-32 or method differ
  // from the directory's, and says no more.
  if (code == UNZ_BADZIPFILE) recordMemberFault(FaultKind::kHeaderMismatch, unzGetOffset64(asUnz(m_handle)));
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  m_memberOpen = true;
  return true;
}

bool ZipArchiveReader::acceptableSize(const unz_file_info64_s& info) {
  if (!plausibleSize(info)) {
    recordMemberFault(FaultKind::kBadSize, unzGetOffset64(asUnz(m_handle)));
    return false;
  }
  if (outOfProportion(info)) {
    m_faults.RecordOutOfProportion(unzGetOffset64(asUnz(m_handle)), memberFaultName(), info.uncompressed_size,
                                   info.compressed_size);
    return false;
  }
  return true;
}

bool ZipArchiveReader::select(const char* name) { return locate(name) && openCurrent(); }

void ZipArchiveReader::closeMember() {
  if (m_memberOpen && handle()) unzCloseCurrentFile(asUnz(m_handle));
  m_memberOpen = false;
}

bool ZipArchiveReader::readCurrent(void* buffer, std::uint32_t n, std::uint32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!m_memberOpen || !handle()) return false;
  if (n > kMaxMemberSize) n = kMaxMemberSize;
  const std::int64_t reached = unztell64(asUnz(m_handle));
  const int count = unzReadCurrentFile(asUnz(m_handle), buffer, n);
  if (count < 0) {
    recordMemberFault(count == UNZ_CRCERROR ? FaultKind::kBadChecksum : FaultKind::kReadError,
                      reached < 0 ? 0 : static_cast<std::uint64_t>(reached));
    dropAfter(count);
    return false;
  }
  if (outCount) *outCount = static_cast<std::uint32_t>(count);
  return true;
}

bool ZipArchiveReader::currentSize(std::uint32_t* size) {
  if (!m_memberOpen || !handle()) return false;
  unz_file_info64 info;
  const int code = unzGetCurrentFileInfo64(asUnz(m_handle), &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  if (!acceptableSize(info)) return false;
  if (info.uncompressed_size > DecodeBound()) {
    m_faults.RecordOverBound(unzGetOffset64(asUnz(m_handle)), memberFaultName(), info.uncompressed_size, DecodeBound());
    return false;
  }
  *size = static_cast<std::uint32_t>(info.uncompressed_size);
  return true;
}

bool ZipArchiveReader::readMember(const char* name, cArray* array, bool terminate, std::uint32_t* outSize) {
  if (outSize) *outSize = 0;
  if (array) cArray_Empty(array);
  std::uint32_t size = 0;
  if (!select(name) || !currentSize(&size)) {
    closeMember();
    return false;
  }
  if (outSize) *outSize = size;
  if (!array) {
    closeMember();
    return true;
  }
  // Room is made as the data arrives, piece by piece: a size the headers
  // claim falsely reserves no more than the member delivers.
  bool ok = readSelectedWhole(size, [array](std::uint32_t piece) {
    return static_cast<std::uint8_t*>(arrayAddMany(array, piece, nullptr, nullptr));
  });
  if (ok && terminate) ok = arrayAddMany(array, 2, "\0\0", nullptr) != nullptr;
  // A failed read leaves nothing behind in the caller's array.
  if (!ok) cArray_Free(array);
  return ok;
}

bool ZipArchiveReader::testMember(const char* name, std::vector<std::uint8_t>& room) {
  std::uint32_t size = 0;
  if (!select(name) || !currentSize(&size)) {
    closeMember();
    return false;
  }
  room.resize(std::min(size, kMemberCopyPiece));
  return readSelectedWhole(size, [&room](std::uint32_t) { return room.data(); });
}

bool ZipArchiveReader::readSelectedWhole(std::uint32_t size, const std::function<std::uint8_t*(std::uint32_t)>& room) {
  bool ok = true;
  for (std::uint32_t done = 0; ok && done < size;) {
    const std::uint32_t piece = std::min(size - done, kMemberCopyPiece);
    std::uint8_t* data = room(piece);
    std::uint32_t got = 0;
    const bool read = data && readCurrent(data, piece, &got);
    // Data that ends before the size the headers give is damage too.
    if (read && got != piece) recordMemberFault(FaultKind::kBadSize, done + got);
    ok = read && got == piece;
    done += piece;
  }
  // Closing checks the CRC-32 once all data was read.
  const int closed = m_memberOpen && handle() ? unzCloseCurrentFile(asUnz(m_handle)) : UNZ_OK;
  m_memberOpen = false;
  if (ok && closed == UNZ_CRCERROR) recordMemberFault(FaultKind::kBadChecksum, size);
  return ok && closed == UNZ_OK;
}

bool ZipArchiveReader::copyMember(const char* name, cStdFile* destination) {
  if (!select(name)) return false;
  cArray work;
  cArray_Init(&work, 1, 4);
  auto* piece = static_cast<std::uint8_t*>(arrayAddMany(&work, kMemberCopyPiece, nullptr, nullptr));
  bool ok = piece != nullptr;
  while (ok) {
    std::uint32_t got = 0;
    ok = readCurrent(piece, kMemberCopyPiece, &got);
    if (!ok || got == 0) break;
    ok = cStdFile_WriteAll(destination, piece, got);
  }
  cArray_Free(&work);
  const std::int64_t reached = handle() ? unztell64(asUnz(m_handle)) : 0;
  const int closed = m_memberOpen && handle() ? unzCloseCurrentFile(asUnz(m_handle)) : UNZ_OK;
  m_memberOpen = false;
  if (ok && closed == UNZ_CRCERROR) recordMemberFault(FaultKind::kBadChecksum, reached < 0 ? 0 : reached);
  return ok && closed == UNZ_OK;
}

bool ZipArchiveReader::testMembers() {
  std::vector<std::string> names;
  const char* name = nullptr;
  for (bool more = firstName(&name); more && name; more = nextName(&name)) names.emplace_back(name);
  std::vector<std::uint8_t> piece(kMemberCopyPiece);
  bool intact = true;
  for (const std::string& member : names) {
    std::uint32_t size = 0;
    const StreamFault before = m_faults.LastFault();
    if (!select(member.c_str())) {
      // A refusal that said why (sizes, a local header) keeps its reason.
      const StreamFault& after = m_faults.LastFault();
      if (after.kind == before.kind && after.offset == before.offset && after.name == before.name)
        recordMemberFault(FaultKind::kReadError, 0);
      intact = false;
      continue;
    }
    if (!currentSize(&size)) {  // the fault is recorded
      closeMember();
      intact = false;
      continue;
    }
    std::uint64_t total = 0;
    std::uint32_t got = 0;
    bool read = true;
    while ((read = readCurrent(piece.data(), kMemberCopyPiece, &got)) && got > 0) total += got;
    if (read && total != size) recordMemberFault(FaultKind::kBadSize, total);
    // Closing checks the CRC-32 once all data was read.
    const int closed = m_memberOpen && handle() ? unzCloseCurrentFile(asUnz(m_handle)) : UNZ_OK;
    m_memberOpen = false;
    if (read && total == size && closed == UNZ_CRCERROR) recordMemberFault(FaultKind::kBadChecksum, total);
    intact = intact && read && total == size && closed == UNZ_OK;
  }
  return intact;
}

bool ZipArchiveReader::currentName(const char** outName) {
  cArray_Empty(&m_names);
  auto* room = static_cast<char*>(arrayAddMany(&m_names, kNameRoom, nullptr, nullptr));
  if (!room) return false;
  unz_file_info64 info;
  int code = unzGetCurrentFileInfo64(asUnz(m_handle), &info, room, kNameRoom, nullptr, 0, nullptr, 0);
  if (code == UNZ_OK && info.size_filename >= kNameRoom) {
    // Longer names get room of their own rather than being cut.
    cArray_Empty(&m_names);
    room = static_cast<char*>(
        arrayAddMany(&m_names, static_cast<std::uint32_t>(info.size_filename) + 1, nullptr, nullptr));
    if (!room) return false;
    code = unzGetCurrentFileInfo64(asUnz(m_handle), &info, room, static_cast<uLong>(info.size_filename) + 1,
                                   nullptr, 0, nullptr, 0);
  }
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  room[info.size_filename] = 0;
  if (outName) *outName = room;
  return true;
}

bool ZipArchiveReader::firstName(const char** outName) {
  if (!ensureOpen()) return false;
  closeMember();
  const int code = unzGoToFirstFile(asUnz(m_handle));
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  return currentName(outName);
}

bool ZipArchiveReader::nextName(const char** outName) {
  if (!handle()) return false;
  closeMember();
  const int code = unzGoToNextFile(asUnz(m_handle));
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  return currentName(outName);
}

bool ZipArchiveReader::entryPos(ZipEntryPos* out) {
  if (!handle()) return false;
  unz64_file_pos position;
  if (unzGetFilePos64(asUnz(m_handle), &position) != UNZ_OK) return false;
  out->directoryOffset = position.pos_in_zip_directory;
  out->entryNumber = position.num_of_file;
  return true;
}

bool ZipArchiveReader::setEntryPos(const ZipEntryPos& position) {
  if (!ensureOpen()) return false;
  closeMember();
  unz64_file_pos at{position.directoryOffset, position.entryNumber};
  const int code = unzGoToFilePos64(asUnz(m_handle), &at);
  if (code != UNZ_OK) {
    dropAfter(code);
    return false;
  }
  return currentName(nullptr);
}

}  // namespace kwlib::detail
