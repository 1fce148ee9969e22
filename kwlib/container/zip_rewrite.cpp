#include "kwlib/container/zip_rewrite.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <vector>

#include "kwlib/files/detail/os_path.h"

namespace fs = std::filesystem;

namespace {

constexpr int kZipExactCase = 1;
constexpr std::uint64_t kZipMaxCopiedMember = 0x7FFFFFFF;

struct UnzipHandle {
  unzFile file;
  ~UnzipHandle() {
    if (file) unzClose(file);
  }
};

// One member raw (no decompression) from the archive into the new one.
bool copyZipMemberRaw(unzFile from, zipFile to, const char* name) {
  if (unzLocateFile(from, name, kZipExactCase) != UNZ_OK) return false;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(from, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.compressed_size > kZipMaxCopiedMember || info.uncompressed_size > kZipMaxCopiedMember) return false;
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
    ok = unzReadCurrentFile(from, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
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

int zipCopyKeptMembers(const char* const* dropNames, std::uint32_t count, const char* archivePath) {
  if (!archivePath || (count && !dropNames)) return -1;
  UnzipHandle archive{unzOpen64(detail::resolveExisting(archivePath).c_str())};
  if (!archive.file) return -1;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(archive.file, &global) != UNZ_OK) return -1;
  std::vector<std::string> kept;
  char name[kZipMaxMemberName + 2];
  for (std::uint64_t i = 0; i < global.number_entry; ++i) {
    if ((i == 0 ? unzGoToFirstFile(archive.file) : unzGoToNextFile(archive.file)) != UNZ_OK) return -1;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive.file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return -1;
    // A name that does not fit the table's 64-byte entries fails the rewrite.
    if (info.size_filename > kZipMaxMemberName) return -1;
    name[info.size_filename] = 0;
    kept.emplace_back(name);
  }
  // Each drop name removes at most one member: the last of its name.
  for (std::uint32_t k = 0; k < count; ++k) {
    const char* drop = ZipMemberNameOf(dropNames[k]);
    for (std::size_t i = kept.size(); drop && i-- > 0;) {
      if (zipSameMemberName(kept[i].c_str(), drop)) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  zipFile output = zipOpen64(detail::resolveForWrite(zipTemporaryName(archivePath)).c_str(), APPEND_STATUS_CREATE);
  if (!output) return -1;
  bool ok = true;
  for (const std::string& member : kept)
    if (!(ok = copyZipMemberRaw(archive.file, output, member.c_str()))) break;
  ok = zipClose(output, nullptr) == ZIP_OK && ok;
  return ok ? static_cast<int>(kept.size()) : -1;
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
