// Opening, closing, reading and writing of a cStdFile, with the safe save.

#include "kwlib/files/std_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kwlib/files/detail/path_split.h"
#include "kwlib/files/os_path.h"
#include "kwlib/files/std_file_ops.h"
#include "kwlib/text/wide_format.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/file_lock.h"
#include "platform/win/files.h"

using namespace kwlib::detail;
namespace win = platform::win;

namespace kwlib::detail {

bool writeBytes(cStdFile* file, const void* bytes, std::size_t n) {
  if (!file->fp) return false;
  if (n == 0 || std::fwrite(bytes, 1, n, file->fp) == n) return true;
  file->error = errno ? errno : EIO;
  return false;
}

}  // namespace kwlib::detail

namespace {

constexpr std::size_t kPathLimit = 260;

// Temporary name of a safe save, from the folder, title and extension of the
// path ("C:\maps\x.kwmap" gives "C:\maps\x._kwmap"). Empty when the path has no
// extension or the limits of the platform's 260-character paths are passed.
std::string safeSaveName(const std::string& path) {
  const std::size_t dot = extensionStart(path, ExtensionRule::kMapTool, false);
  if (dot == kNoPosition) return {};
  const std::string folder = folderOf(path);
  const std::string title = titleOf(path, ExtensionRule::kMapTool);
  const std::string extension = path.substr(dot);
  if (folder.size() >= 255) return {};
  if (folder.size() + title.size() + 6 > kPathLimit) return {};
  if (folder.size() + title.size() + extension.size() + 4 > kPathLimit) return {};
  return folder + title + "._" + extension.substr(1);
}

bool openStream(cStdFile* file, const char* mode, bool forWriting) {
  if (!hasPath(file)) return false;
  const std::string text = pathUtf8(file);
  const std::filesystem::path path = forWriting ? resolveForWrite(text) : resolveExisting(text);
  file->fp = std::fopen(path.c_str(), mode);
  if (!file->fp) file->error = errno;
  return file->fp != nullptr;
}

// The temporary file of the safe save of the path; empty when it has none.
std::filesystem::path safeSavePath(const std::string& path) {
  const std::string temporary = safeSaveName(path);
  if (temporary.empty()) return {};
  return resolveForWrite(path).parent_path() / win::pathFromText(temporary).filename();
}

// Records the cause of a failure unless an earlier one is known.
bool failWith(cStdFile* file, int cause) {
  if (file->error == 0) file->error = cause ? cause : EIO;
  return false;
}

}  // namespace

void cStdFile_Init(cStdFile* file) {
  *file = cStdFile{};
  cArray_Init(&file->path, 1, 256);
  cArray_Init(&file->scratch, 1, 256);
}

void cStdFile_InitPath(cStdFile* file, const char* path, bool isFolder) {
  cStdFile_Init(file);
  cStdFile_SetPath(file, path, isFolder);
}

void cStdFile_InitWidePath(cStdFile* file, const char16_t* path) {
  cStdFile_Init(file);
  cStdFile_SetWidePath(file, path);
}

void cStdFile_Free(cStdFile* file) {
  cStdFile_Close(file);
  cArray_Free(&file->path);
  cArray_Free(&file->scratch);
}

bool cStdFile_Close(cStdFile* file) {
  if (!file->safeSave) {
    if (!file->fp) return true;
    const bool closed = std::fclose(file->fp) == 0;
    file->fp = nullptr;
    return closed || failWith(file, errno);
  }
  file->safeSave = 0;
  const std::string path = pathUtf8(file);
  const std::filesystem::path temporary = safeSavePath(path);
  // A safe save must be on disk before it replaces the old file. The
  // original deleted the old file and then moved the new one in, which lost
  // the old file whenever the move failed: rename() replaces it in one step.
  // The move comes before the close, while the temporary file is still
  // locked, so no other writer can take it over in between.
  bool ok = file->fp != nullptr && !temporary.empty();
  if (ok && (std::fflush(file->fp) != 0 || ::fsync(::fileno(file->fp)) != 0)) ok = failWith(file, errno);
  if (ok && std::rename(temporary.c_str(), resolveForWrite(path).c_str()) != 0) ok = failWith(file, errno);
  std::error_code ignored;
  if (!ok && !temporary.empty()) std::filesystem::remove(temporary, ignored);
  if (file->fp && std::fclose(file->fp) != 0 && ok) ok = failWith(file, errno);
  file->fp = nullptr;
  return ok;
}

bool cStdFile_Flush(cStdFile* file) {
  if (!file->fp) return false;
  return std::fflush(file->fp) == 0 || failWith(file, errno);
}

void cStdFile_Discard(cStdFile* file) {
  // Nothing is being written: an existing file of the name is not this
  // stream's to remove.
  if (!file->fp) {
    file->safeSave = 0;
    return;
  }
  const std::string path = pathUtf8(file);
  std::error_code ignored;
  // The temporary file goes while it is still locked (see cStdFile_Close).
  if (file->safeSave && !path.empty()) {
    const std::filesystem::path temporary = safeSavePath(path);
    if (!temporary.empty()) std::filesystem::remove(temporary, ignored);
  }
  std::fclose(file->fp);
  file->fp = nullptr;
  if (!file->safeSave && !path.empty()) std::filesystem::remove(resolveForWrite(path), ignored);
  file->safeSave = 0;
}

std::string kwlib::stdFileWritingPath(const cStdFile* file) {
  const std::string path = pathUtf8(file);
  if (path.empty()) return path;
  return file->safeSave ? safeSavePath(path).string() : win::toSlashes(path);
}

std::string kwlib::stdFileErrorText(const cStdFile* file) {
  return file->error ? std::strerror(file->error) : std::string();
}

bool cStdFile_OpenRead(cStdFile* file, const char* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openStream(file, "rb", false);
}

bool cStdFile_OpenReadWide(cStdFile* file, const char16_t* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetWidePath(file, path);
  return openStream(file, "rb", false);
}

namespace {

bool openWrite(cStdFile* file, bool safe) {
  file->error = 0;
  file->leftoverReplaced = 0;
  if (!safe) return openStream(file, "w+b", true);
  const std::filesystem::path temporary = safeSavePath(pathUtf8(file));
  if (temporary.empty()) return failWith(file, ENAMETOOLONG);
  // Locked before it is emptied: a temporary file that another process is
  // writing is left alone.
  const win::LockedFile locked = win::openLocked(temporary, false);
  if (locked.fd < 0) return failWith(file, locked.error);
  if (::ftruncate(locked.fd, 0) != 0 && errno != EINVAL) {
    failWith(file, errno);
    ::close(locked.fd);
    return false;
  }
  file->fp = ::fdopen(locked.fd, "w+b");
  if (!file->fp) {
    failWith(file, errno);
    ::close(locked.fd);
    return false;
  }
  file->safeSave = 1;
  file->leftoverReplaced = locked.existed ? 1 : 0;
  return true;
}

}  // namespace

bool cStdFile_OpenWrite(cStdFile* file, const char* path, bool safe) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openWrite(file, safe);
}

bool cStdFile_OpenWriteW(cStdFile* file, const char16_t* path, bool safe) {
  cStdFile_Close(file);
  if (path) cStdFile_SetWidePath(file, path);
  return openWrite(file, safe);
}

bool cStdFile_OpenWriteWide(cStdFile* file, const char16_t* path, bool safe) {
  return cStdFile_OpenWriteW(file, path, safe);
}

bool cStdFile_OpenUpdate(cStdFile* file, const char* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openStream(file, "r+b", false);
}

bool cStdFile_OpenAppend(cStdFile* file) {
  cStdFile_Close(file);
  return openStream(file, "a+b", true);
}

std::uint32_t cStdFile_GetSize(cStdFile* file) {
  if (!file->fp) return kStdFileFailure;
  const off_t position = ::ftello(file->fp);
  if (position < 0 || ::fseeko(file->fp, 0, SEEK_END) != 0) return kStdFileFailure;
  const off_t size = ::ftello(file->fp);
  ::fseeko(file->fp, position, SEEK_SET);
  return size < 0 || size >= off_t(kStdFileFailure) ? kStdFileFailure : static_cast<std::uint32_t>(size);
}

std::uint32_t cStdFile_Tell(cStdFile* file) {
  if (!file->fp) return kStdFileFailure;
  const off_t position = ::ftello(file->fp);
  return position < 0 || position >= off_t(kStdFileFailure) ? kStdFileFailure : static_cast<std::uint32_t>(position);
}

bool cStdFile_Seek(cStdFile* file, std::uint32_t offset) {
  return file->fp && ::fseeko(file->fp, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::uint32_t cStdFile_Read(cStdFile* file, void* buffer, std::uint32_t n) {
  if (!file->fp || n == 0) return 0;
  return static_cast<std::uint32_t>(std::fread(buffer, 1, n, file->fp));
}

bool cStdFile_ReadExact(cStdFile* file, void* buffer, std::uint32_t n) {
  return file->fp && cStdFile_Read(file, buffer, n) == n;
}

bool cStdFile_WriteAll(cStdFile* file, const void* buffer, std::uint32_t n) { return writeBytes(file, buffer, n); }

bool cStdFile_Printf(cStdFile* file, const char* format, ...) {
  if (!file->fp) return false;
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file->fp, format, args);
  va_end(args);
  return written > 0;
}

bool cStdFile_WPrintf(cStdFile* file, const char16_t* format, ...) {
  if (!file->fp) return false;
  std::va_list args;
  va_start(args, format);
  const std::u16string text = formatWide(format, args);
  va_end(args);
  platform::bytes::ByteWriter bytes;
  for (char16_t unit : text) bytes.u16le(unit);
  return !text.empty() && writeBytes(file, bytes.data().data(), bytes.data().size());
}
