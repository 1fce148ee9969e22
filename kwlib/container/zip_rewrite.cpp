#include "kwlib/container/zip_rewrite.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <system_error>
#include <vector>

#include "kwlib/container/detail/zip_end_record.h"
#include "kwlib/container/detail/zip_writing.h"
#include "kwlib/files/member_name.h"
#include "kwlib/files/os_path.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/decode_bound.h"
#include "platform/bytes/byte_io.h"

namespace fs = std::filesystem;

namespace {

constexpr int kZipExactCase = 1;
constexpr int kZipIgnoreCase = 2;
constexpr std::uint64_t kZipMaxCopiedMember = 0x7FFFFFFF;
constexpr std::size_t kZipCopyBytes = 1 << 20;

using kwlib::detail::zipFail;

struct UnzipHandle {
  unzFile file;
  ~UnzipHandle() {
    if (file) unzClose(file);
  }
};

std::string& zipErrorText();

// Opens the archive for reading; null, with zipLastError saying why, when it
// is no zip archive, its end record is cut short or it miscounts the members
// (minizip would take such an archive as whole, and a rewrite would then
// carry the damage on or drop the members the count hides).
unzFile openWholeArchive(const char* archivePath) {
  const std::string path = kwlib::detail::resolveExisting(archivePath).string();
  unzFile archive = unzOpen64(path.c_str());
  kwlib::detail::ZipEndRecord end;
  const bool whole = archive && kwlib::detail::zipReadEndRecord(path, &end);
  if (whole && kwlib::detail::zipDirectoryMatchesEndRecord(path, end)) return archive;
  if (archive) unzClose(archive);
  zipFail(std::string("'") + archivePath + "' is no readable zip archive" +
          (!archive ? "" : whole ? " (its end record miscounts the members)" : " (its end record is cut short)"));
  return nullptr;
}

// minizip's writer keeps the 16-bit member count of the end record for
// archives of 65,535 members or more, which other tools then misread: the
// zip64 end record and its locator carry the true count. They replace the
// end record and any comment after it.
// The central directory the end record names, read from the open file,
// and where each of its entries begins; false when it cannot be read or an
// entry is no directory header.
bool readDirectoryEntries(std::FILE* file, const kwlib::detail::ZipEndRecord& end, std::vector<std::uint8_t>* directory,
                          std::vector<std::size_t>* entryStarts) {
  directory->resize(end.directorySize);
  entryStarts->clear();
  if (std::fseek(file, static_cast<long>(end.directoryOffset), SEEK_SET) != 0 ||
      std::fread(directory->data(), 1, directory->size(), file) != directory->size())
    return false;
  const std::uint8_t* bytes = directory->data();
  for (std::size_t at = 0; at < directory->size();) {
    if (at + 46 > directory->size() || platform::bytes::loadU32le(bytes + at) != 0x02014b50u) return false;
    entryStarts->push_back(at);
    at += 46 + std::size_t(platform::bytes::loadU16le(bytes + at + 28)) + platform::bytes::loadU16le(bytes + at + 30) +
          platform::bytes::loadU16le(bytes + at + 32);
  }
  return true;
}

bool zipAddZip64EndRecordsAt(const std::string& path) {
  kwlib::detail::ZipEndRecord end;
  if (!kwlib::detail::zipReadEndRecord(path, &end)) return false;
  if (end.zip64Locator || end.entries < 0xFFFF) return true;
  std::FILE* file = std::fopen(kwlib::detail::resolveExisting(path.c_str()).c_str(), "r+b");
  if (!file) return false;
  // Count the directory's entries from its start: its own count is capped.
  std::vector<std::uint8_t> directory;
  std::vector<std::size_t> entryStarts;
  bool ok = readDirectoryEntries(file, end, &directory, &entryStarts);
  const std::uint64_t entries = entryStarts.size();
  if (ok) {
    platform::bytes::ByteWriter tail;
    tail.u32le(0x06064b50u);  // zip64 end record
    tail.u64le(44);
    tail.u16le(45);
    tail.u16le(45);
    tail.u32le(0);
    tail.u32le(0);
    tail.u64le(entries);
    tail.u64le(entries);
    tail.u64le(end.directorySize);
    tail.u64le(end.directoryOffset);
    tail.u32le(0x07064b50u);  // its locator
    tail.u32le(0);
    tail.u64le(end.at);
    tail.u32le(1);
    tail.u32le(0x06054b50u);  // the end record, its counts pointing to the zip64 record
    tail.u16le(0);
    tail.u16le(0);
    tail.u16le(0xFFFF);
    tail.u16le(0xFFFF);
    tail.u32le(end.directorySize);
    tail.u32le(end.directoryOffset);
    tail.u16le(0);
    ok = std::fseek(file, static_cast<long>(end.at), SEEK_SET) == 0 &&
         std::fwrite(tail.data().data(), 1, tail.data().size(), file) == tail.data().size() &&
         std::fflush(file) == 0 && ::ftruncate(::fileno(file), static_cast<off_t>(end.at + tail.data().size())) == 0;
  }
  return std::fclose(file) == 0 && ok;
}

// Where the central directory of the archive ends by its end record; 0
// when that cannot be read.
std::uint64_t zipDirectoryEnd(const char* archivePath) {
  kwlib::detail::ZipEndRecord end;
  if (!kwlib::detail::zipReadEndRecord(archivePath, &end)) return 0;
  return std::uint64_t(end.directoryOffset) + end.directorySize;
}

std::string& zipErrorText() {
  static thread_local std::string text;
  return text;
}

// The current member raw (no decompression) into the new archive, streamed
// through a buffer so that no member is held whole.
bool copyCurrentMemberRaw(unzFile from, zipFile to, const char* name, const unz_file_info64& info) {
  if (info.compressed_size > kZipMaxCopiedMember || info.uncompressed_size > kZipMaxCopiedMember)
    return zipFail(std::string("member '") + name + "' is too large to copy");
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK)
    return zipFail(std::string("member '") + name + "' cannot be read");
  zip_fileinfo fileInfo{};
  fileInfo.dosDate = info.dosDate;
  if (zipOpenNewFileInZip2(to, name, &fileInfo, nullptr, 0, nullptr, 0, nullptr, method, level, 1) != ZIP_OK) {
    unzCloseCurrentFile(from);
    return zipFail("the temporary archive cannot be written");
  }
  // No more room than the member needs: an archive of many small members
  // would otherwise clear a whole piece for each.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(info.compressed_size, kZipCopyBytes)));
  std::uint64_t left = info.compressed_size;
  bool ok = true;
  while (ok && left > 0) {
    const unsigned want = static_cast<unsigned>(std::min<std::uint64_t>(left, buffer.size()));
    ok = unzReadCurrentFile(from, buffer.data(), want) == static_cast<int>(want) &&
         zipWriteInFileInZip(to, buffer.data(), want) == ZIP_OK;
    left -= want;
  }
  ok = unzCloseCurrentFile(from) == UNZ_OK && ok;
  ok = zipCloseFileInZipRaw(to, static_cast<uLong>(info.uncompressed_size), info.crc) == ZIP_OK && ok;
  return ok || zipFail(std::string("member '") + name + "' cannot be copied");
}

}  // namespace

bool kwlib::detail::zipFail(std::string text) {
  zipErrorText() = std::move(text);
  return false;
}

bool kwlib::detail::zipMarkTextMembers(const std::string& archivePath, const std::vector<bool>& textFlags) {
  if (std::find(textFlags.begin(), textFlags.end(), true) == textFlags.end()) return true;
  ZipEndRecord end;
  if (!zipReadEndRecord(archivePath, &end)) return false;
  std::FILE* file = std::fopen(resolveExisting(archivePath.c_str()).c_str(), "r+b");
  if (!file) return false;
  std::vector<std::uint8_t> directory;
  std::vector<std::size_t> entryStarts;
  bool ok = readDirectoryEntries(file, end, &directory, &entryStarts) && entryStarts.size() >= textFlags.size();
  const std::size_t first = ok ? entryStarts.size() - textFlags.size() : 0;
  for (std::size_t k = 0; ok && k < textFlags.size(); ++k)
    if (textFlags[k]) platform::bytes::storeU16le(directory.data() + entryStarts[first + k] + 36, 1);
  ok = ok && std::fseek(file, static_cast<long>(end.directoryOffset), SEEK_SET) == 0 &&
       std::fwrite(directory.data(), 1, directory.size(), file) == directory.size();
  return std::fclose(file) == 0 && ok;
}

const char* ZipMemberNameOf(const char* path) {
  if (!path) return nullptr;
  const char* backslash = std::strrchr(path, '\\');
  if (backslash) return backslash + 1;
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

namespace kwlib {

bool zipSameMemberName(const char* first, const char* second) {
  for (;; ++first, ++second) {
    unsigned char a = static_cast<unsigned char>(*first), b = static_cast<unsigned char>(*second);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
    if (a == 0) return true;
  }
}

std::string zipTemporaryName(const char* archivePath) { return std::string(archivePath) + ".~.zip"; }

bool zipFileDosTime(const fs::path& file, std::uint32_t* dosDate) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return false;
  std::tm local{};
  if (!::localtime_r(&info.st_mtime, &local)) return false;
  const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
  *dosDate = std::uint32_t(year) << 25 | std::uint32_t(local.tm_mon + 1) << 21 | std::uint32_t(local.tm_mday) << 16 |
             std::uint32_t(local.tm_hour) << 11 | std::uint32_t(local.tm_min) << 5 | std::uint32_t(local.tm_sec / 2);
  return true;
}

bool zipAddFileMember(zipFile archive, const fs::path& source, const char* memberName) {
  zip_fileinfo fileInfo{};
  std::uint32_t dosDate = 0;
  if (!zipFileDosTime(source, &dosDate)) return false;
  fileInfo.dosDate = dosDate;
  std::FILE* input = std::fopen(source.c_str(), "rb");
  if (input == nullptr) return false;
  if (zipOpenNewFileInZip2(archive, memberName, &fileInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
    std::fclose(input);
    return false;
  }
  std::vector<char> buffer(kZipTransferBytes);
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
    if (got == 0) break;
    if (zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
      ok = false;
      break;
    }
  }
  ok = !std::ferror(input) && ok;
  std::fclose(input);
  return zipCloseFileInZip(archive) == ZIP_OK && ok;
}

const char* zipLastError() { return zipErrorText().c_str(); }

bool zipMendEndRecords(const std::string& archivePath) {
  return zipAddZip64EndRecordsAt(archivePath) || zipFail("the end records of '" + archivePath + "' cannot be written");
}

bool zipListMembers(const char* archivePath, std::vector<std::string>* names) {
  names->clear();
  zipErrorText().clear();
  if (!archivePath) return zipFail("no archive named");
  UnzipHandle archive{openWholeArchive(archivePath)};
  if (!archive.file) return false;
  return zipWalkMembers(archive.file, archivePath, names);
}

namespace {

using MemberSink = std::function<bool(const char* data, std::size_t size)>;

// The named member's decoded bytes, at most limit of them, handed to the
// sink piece by piece as they arrive, so that memory follows the data and not
// what the headers claim. A member that would deliver more than refuseAbove
// bytes (never more than the decode bound) is refused before anything is
// read. False with the reason in zipLastError.
bool readMemberPieces(unzFile archive, const char* name, std::uint64_t limit, std::uint64_t refuseAbove,
                      const MemberSink& sink) {
  const std::string member = std::string("member '") + (name ? name : "") + "'";
  if (!archive || !name || unzLocateFile(archive, name, kZipIgnoreCase) != UNZ_OK) return zipFail(member + " is missing");
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return zipFail(member + " has a damaged directory entry");
  const std::uint64_t size = std::min<std::uint64_t>(info.uncompressed_size, limit);
  const std::uint64_t bound = std::min<std::uint64_t>(refuseAbove, DecodeBound());
  if (size > bound)
    return zipFail(member + " declares " + std::to_string(info.uncompressed_size) + " bytes, more than the limit of " +
                   std::to_string(bound));
  if (unzOpenCurrentFile(archive) != UNZ_OK) return zipFail(member + " cannot be opened");
  std::vector<char> piece(kZipTransferBytes);
  std::uint64_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    const auto want = static_cast<unsigned>(std::min<std::uint64_t>(size - done, piece.size()));
    const int read = unzReadCurrentFile(archive, piece.data(), want);
    if (read <= 0) {
      ok = zipFail(member + (read == UNZ_CRCERROR ? " fails its CRC-32" : " is damaged") + " at byte " +
                   std::to_string(done));
      break;
    }
    done += static_cast<std::uint64_t>(read);
    if (!sink(piece.data(), static_cast<std::size_t>(read))) ok = zipFail(member + " cannot be stored");
  }
  // Closing checks the CRC-32, which only a whole member can pass.
  const int closed = unzCloseCurrentFile(archive);
  if (ok && size == info.uncompressed_size && closed == UNZ_CRCERROR) return zipFail(member + " fails its CRC-32");
  if (ok && size == info.uncompressed_size && closed != UNZ_OK) return zipFail(member + " is damaged");
  return ok;
}

bool withArchiveName(const char* archivePath, bool ok) {
  if (!ok) zipErrorText() = std::string("'") + archivePath + "': " + zipErrorText();
  return ok;
}

}  // namespace

bool zipReadMember(void* handle, const char* name, std::size_t limit, std::string* out, std::uint64_t refuseAbove) {
  zipErrorText().clear();
  out->clear();
  const bool ok = readMemberPieces(static_cast<unzFile>(handle), name, limit, refuseAbove,
                                   [&](const char* data, std::size_t size) {
                                     out->append(data, size);
                                     return true;
                                   });
  if (!ok) out->clear();
  return ok;
}

bool zipReadMemberOf(const char* archivePath, const char* name, std::uint64_t maxBytes, std::string* out) {
  out->clear();
  zipErrorText().clear();
  if (!archivePath) return zipFail("no archive named");
  UnzipHandle archive{openWholeArchive(archivePath)};
  if (!archive.file) return false;
  std::string text;
  const bool ok = readMemberPieces(archive.file, name, UINT64_MAX, maxBytes, [&](const char* data, std::size_t size) {
    text.append(data, size);
    return true;
  });
  if (ok) *out = std::move(text);
  return withArchiveName(archivePath, ok);
}

bool zipExtractMemberOf(const char* archivePath, const char* name, const char* targetPath) {
  zipErrorText().clear();
  if (!archivePath || !targetPath) return zipFail("no archive named");
  UnzipHandle archive{openWholeArchive(archivePath)};
  if (!archive.file) return false;
  // A safe save keeps an older file of the name until the member is whole;
  // a name without an extension, which it cannot take, is written in place
  // and removed again when the member fails.
  cStdFile file;
  cStdFile_Init(&file);
  bool ok = cStdFile_OpenWrite(&file, targetPath, true) || cStdFile_OpenWrite(&file, targetPath, false);
  if (!ok) {
    cStdFile_Free(&file);
    return zipFail(std::string("'") + targetPath + "' cannot be created");
  }
  ok = withArchiveName(archivePath,
                       readMemberPieces(archive.file, name, UINT64_MAX, UINT64_MAX, [&](const char* data, std::size_t size) {
                         return cStdFile_WriteAll(&file, data, size);
                       }));
  if (ok && !cStdFile_Close(&file)) ok = zipFail(std::string("'") + targetPath + "' cannot be written");
  if (!ok) cStdFile_Discard(&file);
  cStdFile_Free(&file);
  return ok;
}

bool zipWalkMembers(void* handle, const char* archivePath, std::vector<std::string>* names) {
  auto* archive = static_cast<unzFile>(handle);
  unz_global_info64 global;
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK)
    return zipFail(std::string("'") + archivePath + "' has no readable member directory");
  std::vector<char> name(0x10000);  // the format's names have 16-bit lengths
  // An archive of 65,535 members or more written without zip64 records
  // counts only 65,535 in its end record: it is read up to the end of its
  // directory, where minizip reports an error rather than the end.
  const bool countCapped = global.number_entry == 0xFFFF;
  std::uint64_t entryEnd = 0;
  for (int code = unzGoToFirstFile(archive); code != UNZ_END_OF_LIST_OF_FILE; code = unzGoToNextFile(archive)) {
    if (code != UNZ_OK && countCapped && names->size() >= 0xFFFF && entryEnd == zipDirectoryEnd(archivePath)) break;
    if (code != UNZ_OK) return zipFail(std::string("'") + archivePath + "' has a damaged member directory");
    const std::uint64_t entryAt = unzGetOffset64(archive);
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      return zipFail(std::string("'") + archivePath + "' has a damaged member directory");
    const std::string text(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
    entryEnd = entryAt + 46 + info.size_filename + info.size_file_extra + info.size_file_comment;
    // A name that would leave the folder it is unpacked into is never
    // written into an archive again.
    if (!MemberName_IsSafe(text.c_str()) || text.size() != std::strlen(text.c_str()))
      return zipFail("unsafe member name '" + text.substr(0, std::strlen(text.c_str())) + "' in '" + archivePath + "'");
    names->push_back(text);
  }
  return true;
}

int zipCopyKeptMembers(const char* const* dropNames, std::uint32_t count, const char* archivePath) {
  zipErrorText().clear();
  if (!archivePath || (count && !dropNames)) {
    zipFail("no archive named");
    return -1;
  }
  UnzipHandle archive{openWholeArchive(archivePath)};
  if (!archive.file) {
    return -1;
  }
  std::vector<std::string> names;
  if (!zipWalkMembers(archive.file, archivePath, &names)) return -1;
  // A name that does not fit the table's 64-byte entries fails the rewrite.
  for (const std::string& name : names) {
    if (name.size() > kZipMaxMemberName) {
      zipFail("member name '" + name + "' of '" + archivePath + "' is longer than " + std::to_string(kZipMaxMemberName) +
              " bytes");
      return -1;
    }
  }
  // Each drop name removes at most one member: the last of its name.
  std::vector<bool> kept(names.size(), true);
  for (std::uint32_t k = 0; k < count; ++k) {
    const char* drop = ZipMemberNameOf(dropNames[k]);
    for (std::size_t i = names.size(); drop && i-- > 0;) {
      if (kept[i] && zipSameMemberName(names[i].c_str(), drop)) {
        kept[i] = false;
        break;
      }
    }
  }
  // A temporary archive left by an interrupted run is no one's: it is
  // written anew.
  zipFile output = zipOpen64(detail::resolveForWrite(zipTemporaryName(archivePath)).c_str(), APPEND_STATUS_CREATE);
  if (!output) {
    zipFail("the temporary archive cannot be created");
    return -1;
  }
  // One walk in directory order: no member is searched for.
  bool ok = true;
  int written = 0;
  for (std::size_t i = 0; ok && i < names.size(); ++i) {
    unz_file_info64 info;
    ok = (i == 0 ? unzGoToFirstFile(archive.file) : unzGoToNextFile(archive.file)) == UNZ_OK &&
         unzGetCurrentFileInfo64(archive.file, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (!ok) zipFail(std::string("'") + archivePath + "' has a damaged member directory");
    if (ok && kept[i]) {
      ok = copyCurrentMemberRaw(archive.file, output, names[i].c_str(), info);
      written += ok ? 1 : 0;
    }
  }
  ok = zipClose(output, nullptr) == ZIP_OK && ok;
  ok = ok && zipMendEndRecords(zipTemporaryName(archivePath));
  return ok ? written : -1;
}

namespace {

// The members of the existing archive that the files replace (a name twice
// in the archive is dropped twice) and how many members stay.
bool membersToDrop(const char* archivePath, const std::vector<std::string>& newNames, std::vector<std::string>* drops,
                   std::uint64_t* kept) {
  std::vector<std::string> existing;
  if (!zipListMembers(archivePath, &existing)) return false;
  for (const std::string& member : existing)
    for (const std::string& name : newNames)
      if (zipSameMemberName(member.c_str(), name.c_str())) {
        drops->push_back(name);
        break;
      }
  *kept = existing.size() - drops->size();
  return true;
}

// Every file as a new member of the archive at the path, appended to what
// it holds or into a new archive.
bool addFilesAt(const std::string& archivePath, bool append, std::uint32_t count, const char* const* filePaths) {
  zipFile archive = zipOpen64(detail::resolveForWrite(archivePath).c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
  if (!archive) return zipFail("the temporary archive cannot be written");
  bool ok = true;
  for (std::uint32_t k = 0; ok && k < count; ++k) {
    const fs::path source = detail::resolveExisting(filePaths[k]);
    std::error_code error;
    ok = !source.empty() && fs::is_regular_file(source, error) &&
         zipAddFileMember(archive, source, ZipMemberNameOf(filePaths[k]));
    if (!ok) zipFail(std::string("'") + filePaths[k] + "' cannot be added");
  }
  if (zipClose(archive, nullptr) != ZIP_OK && ok) ok = zipFail("the temporary archive cannot be written");
  return ok;
}

}  // namespace

bool zipReplaceMembers(const char* archivePath, std::uint32_t count, const char* const* filePaths) {
  zipErrorText().clear();
  if (!archivePath || (count > 0 && !filePaths)) return zipFail("no archive named");
  std::vector<std::string> newNames;
  for (std::uint32_t k = 0; k < count; ++k) {
    const char* name = filePaths[k] ? ZipMemberNameOf(filePaths[k]) : nullptr;
    if (!name || !MemberName_IsSafe(name)) return zipFail(std::string("unsafe member name '") + (name ? name : "") + "'");
    newNames.emplace_back(name);
  }
  const std::string temporaryName = zipTemporaryName(archivePath);
  const fs::path temporary = detail::resolveForWrite(temporaryName);
  // A temporary archive left behind by an interrupted run is no one's.
  zipRemoveQuietly(temporary);
  const fs::path target = detail::resolveExisting(archivePath);
  std::error_code error;
  bool append = false;
  if (!target.empty() && fs::exists(target, error)) {
    std::vector<std::string> drops;
    std::uint64_t kept = 0;
    if (!membersToDrop(archivePath, newNames, &drops, &kept)) return false;
    std::vector<const char*> dropNames;
    for (const std::string& name : drops) dropNames.push_back(name.c_str());
    // Nothing replaced: the archive is copied whole, whatever its names.
    const bool copied =
        drops.empty()
            ? fs::copy_file(target, temporary, fs::copy_options::overwrite_existing, error) ||
                  zipFail("the temporary archive cannot be written")
            : zipCopyKeptMembers(dropNames.data(), static_cast<std::uint32_t>(dropNames.size()), archivePath) ==
                  static_cast<std::int64_t>(kept);
    if (!copied) {
      zipRemoveQuietly(temporary);
      return false;
    }
    append = kept > 0;
  }
  if (!addFilesAt(temporaryName, append, count, filePaths) || !zipMendEndRecords(temporaryName)) {
    zipRemoveQuietly(temporary);
    return false;
  }
  // One rename replaces the old archive, so it is never missing.
  const fs::path destination = target.empty() ? detail::resolveForWrite(archivePath) : target;
  return zipMoveIntoPlace(temporary, destination) ||
         zipFail(std::string("'") + archivePath + "' cannot be replaced");
}

bool zipMoveIntoPlace(const fs::path& temporary, const fs::path& archive) {
  if (std::rename(temporary.c_str(), archive.c_str()) == 0) return true;
  zipRemoveQuietly(temporary);
  return false;
}

void zipRemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace kwlib
