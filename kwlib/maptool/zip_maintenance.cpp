#include "kwlib/maptool/zip_maintenance.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kwlib/files/detail/os_path.h"
#include "kwlib/files/member_name.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTransferSize = 16384;
constexpr int kExactCase = 1;
constexpr int kIgnoreAsciiCase = 2;
constexpr std::uint64_t kMaxCopiedMember = 0x7FFFFFFF;

fs::path existingPath(const char* text) { return kwlib::detail::resolveExisting(text); }
fs::path writePath(const std::string& text) { return kwlib::detail::resolveForWrite(text); }
std::string temporaryName(const char* archivePath) { return std::string(archivePath) + ".~.zip"; }

bool sameIgnoringAsciiCase(const char* first, const char* second) {
  for (;; ++first, ++second) {
    unsigned char a = static_cast<unsigned char>(*first), b = static_cast<unsigned char>(*second);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
    if (a == 0) return true;
  }
}

// The file's last-write time, local, in the zip format's DOS form.
bool dosTimeOf(const fs::path& file, uLong* dosDate) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return false;
  std::tm local{};
  if (!::localtime_r(&info.st_mtime, &local)) return false;
  const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
  *dosDate = uLong(year) << 25 | uLong(local.tm_mon + 1) << 21 | uLong(local.tm_mday) << 16 |
             uLong(local.tm_hour) << 11 | uLong(local.tm_min) << 5 | uLong(local.tm_sec / 2);
  return true;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

struct UnzCloser {
  unzFile file;
  ~UnzCloser() {
    if (file) unzClose(file);
  }
};

// Copies one member raw (no decompression) from the archive to the new one.
bool copyMemberRaw(unzFile from, zipFile to, const char* name) {
  if (unzLocateFile(from, name, kExactCase) != UNZ_OK) return false;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(from, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.compressed_size > kMaxCopiedMember || info.uncompressed_size > kMaxCopiedMember) return false;
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK) return false;
  std::vector<std::uint8_t> bytes;
  bool ok = true;
  try {
    bytes.resize(static_cast<std::size_t>(info.compressed_size));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok && !bytes.empty())
    ok = unzReadCurrentFile(from, bytes.data(), static_cast<unsigned>(bytes.size())) ==
         static_cast<int>(bytes.size());
  ok = unzCloseCurrentFile(from) == UNZ_OK && ok;
  if (!ok) return false;
  zip_fileinfo fileInfo{};
  fileInfo.dosDate = info.dosDate;
  if (zipOpenNewFileInZip2(to, name, &fileInfo, nullptr, 0, nullptr, 0, nullptr, method, level, 1) != ZIP_OK)
    return false;
  ok = bytes.empty() || zipWriteInFileInZip(to, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
  return zipCloseFileInZipRaw(to, static_cast<uLong>(info.uncompressed_size), info.crc) == ZIP_OK && ok;
}

}  // namespace

const char* ZipMemberNameOf(const char* path) {
  if (!path) return nullptr;
  const char* backslash = std::strrchr(path, '\\');
  if (backslash) return backslash + 1;
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int ZipAddFile(bool append, const char* const* filePaths, const char* archivePath) {
  if (!filePaths || !filePaths[0] || !archivePath) return 0;
  const char* memberName = ZipMemberNameOf(filePaths[0]);
  if (!MemberName_IsSafe(memberName)) return 0;
  std::vector<char> buffer(kTransferSize);
  zipFile archive = zipOpen64(writePath(archivePath).c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
  if (!archive) return 0;
  const fs::path source = existingPath(filePaths[0]);
  zip_fileinfo fileInfo{};
  std::FILE* input = nullptr;
  if (!dosTimeOf(source, &fileInfo.dosDate) || !(input = std::fopen(source.c_str(), "rb"))) {
    zipClose(archive, nullptr);
    return 0;
  }
  if (zipOpenNewFileInZip2(archive, memberName, &fileInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
    std::fclose(input);
    zipClose(archive, nullptr);
    return 0;
  }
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
  ok = zipCloseFileInZip(archive) == ZIP_OK && ok;
  ok = zipClose(archive, nullptr) == ZIP_OK && ok;
  return ok ? 1 : 0;
}

int ZipCopyOtherMembers(const char* const* names, const char* archivePath, std::uint32_t count) {
  if (!archivePath || (count && !names)) return -1;
  UnzCloser archive{unzOpen64(existingPath(archivePath).c_str())};
  if (!archive.file) return -1;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(archive.file, &global) != UNZ_OK) return -1;

  std::vector<std::string> table;
  char name[kZipMaxMemberName + 2];
  for (std::uint64_t i = 0; i < global.number_entry; ++i) {
    if ((i == 0 ? unzGoToFirstFile(archive.file) : unzGoToNextFile(archive.file)) != UNZ_OK) return -1;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive.file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return -1;
    // A name that does not fit the table's 64-byte entries fails the rewrite.
    if (info.size_filename > kZipMaxMemberName) return -1;
    name[info.size_filename] = 0;
    table.emplace_back(name);
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const char* strike = ZipMemberNameOf(names[k]);
    for (std::size_t i = table.size(); strike && i-- > 0;) {
      if (sameIgnoringAsciiCase(table[i].c_str(), strike)) {
        table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }

  const std::string temporary = temporaryName(archivePath);
  zipFile output = zipOpen64(writePath(temporary).c_str(), APPEND_STATUS_CREATE);
  if (!output) return -1;
  bool ok = true;
  for (const std::string& member : table) {
    if (!(ok = copyMemberRaw(archive.file, output, member.c_str()))) break;
  }
  ok = zipClose(output, nullptr) == ZIP_OK && ok;
  return ok ? static_cast<int>(table.size()) : -1;
}

int ZipReplaceFile(const char* archivePath, const char* const* filePaths) {
  if (!archivePath || !filePaths || !filePaths[0]) return 0;
  const char* memberName = ZipMemberNameOf(filePaths[0]);
  if (!MemberName_IsSafe(memberName)) return 0;
  const std::string temporary = temporaryName(archivePath);
  const fs::path target = existingPath(archivePath);
  const fs::path staging = writePath(temporary);

  std::error_code error;
  if (!fs::exists(target, error)) {
    // Even a new archive is written under the temporary name first, so that
    // a failed add leaves no half-written archive behind.
    if (ZipAddFile(false, filePaths, temporary.c_str()) != 1) {
      removeQuietly(staging);
      return 0;
    }
    if (std::rename(staging.c_str(), writePath(archivePath).c_str()) != 0) {
      removeQuietly(staging);
      return 0;
    }
    return 1;
  }

  std::uint64_t members = 0;
  bool found = false;
  {
    UnzCloser archive{unzOpen64(target.c_str())};
    unz_global_info64 global;
    if (!archive.file || unzGetGlobalInfo64(archive.file, &global) != UNZ_OK) return 0;
    members = global.number_entry;
    found = unzLocateFile(archive.file, memberName, kIgnoreAsciiCase) == UNZ_OK;
  }
  const std::uint64_t kept = members - (found ? 1 : 0);
  if (found) {
    const char* const drop[] = {memberName};
    if (ZipCopyOtherMembers(drop, archivePath, 1) != static_cast<int>(kept)) {
      removeQuietly(staging);
      return 0;
    }
  } else if (!fs::copy_file(target, staging, fs::copy_options::none, error)) {
    // An existing file of the temporary name is not overwritten.
    return 0;
  }
  if (ZipAddFile(kept > 0, filePaths, temporary.c_str()) != 1) {
    removeQuietly(staging);
    return 0;
  }
  // One rename replaces the old archive: it is never missing, and a failure
  // here leaves it unchanged.
  if (std::rename(staging.c_str(), target.c_str()) != 0) {
    removeQuietly(staging);
    return 0;
  }
  return 1;
}
