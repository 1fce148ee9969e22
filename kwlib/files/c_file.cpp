#include "kwlib/files/c_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "kwlib/files/os_path.h"

using kwlib::detail::resolveExisting;
using kwlib::detail::resolveForWrite;

namespace {

constexpr std::uint32_t kFailure = 0xFFFFFFFFu;

std::uint32_t clampSize(off_t size) {
  return size < 0 || size >= off_t(kFailure) ? kFailure : static_cast<std::uint32_t>(size);
}

}  // namespace

cFile::cFile(const char* path, bool isFolder) {
  if (path) SetText(path);
  if (isFolder) AddSlash();
}

cFile::~cFile() { Close(); }

void cFile::SetPath(const char* path) {
  Close();
  SetText(path);
}

bool cFile::OpenWith(int flags, bool forWriting) {
  Close();
  if (Text()[0] == 0) return false;
  const std::filesystem::path path = forWriting ? resolveForWrite(Text()) : resolveExisting(Text());
  m_handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  return m_handle >= 0;
}

bool cFile::OpenRead() { return OpenWith(O_RDONLY, false); }
bool cFile::OpenReadWrite() { return OpenWith(O_RDWR, false); }
bool cFile::Create() { return OpenWith(O_RDWR | O_CREAT | O_TRUNC, true); }

void cFile::Close() {
  if (m_handle >= 0) ::close(m_handle);
  m_handle = -1;
}

bool cFile::Read(void* buffer, std::uint32_t n) {
  if (m_handle < 0) return false;
  auto* at = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(m_handle, at + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

bool cFile::Write(std::uint32_t n, const void* buffer) {
  if (m_handle < 0) return false;
  const auto* at = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(m_handle, at + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::uint32_t>(put);
  }
  return true;
}

bool cFile::Seek(std::uint32_t offset) {
  return m_handle >= 0 && ::lseek(m_handle, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::uint32_t cFile::SeekEnd() { return m_handle >= 0 ? clampSize(::lseek(m_handle, 0, SEEK_END)) : kFailure; }

std::uint32_t cFile::Tell() { return m_handle >= 0 ? clampSize(::lseek(m_handle, 0, SEEK_CUR)) : kFailure; }

std::uint32_t cFile::GetSize() {
  struct stat info {};
  if (m_handle >= 0) return ::fstat(m_handle, &info) == 0 ? clampSize(info.st_size) : 0;
  if (Text()[0] == 0 || ::stat(resolveExisting(Text()).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
  return clampSize(info.st_size);
}

bool cFile::Delete() {
  Close();
  if (Text()[0] == 0) return false;
  const std::filesystem::path path = resolveExisting(Text());
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  ::chmod(path.c_str(), info.st_mode | S_IWUSR);  // as clearing the read-only attribute
  return ::unlink(path.c_str()) == 0;
}

bool cFile::MoveTo(const char* newPath) {
  Close();
  if (!newPath || !*newPath || Text()[0] == 0) return false;
  const std::filesystem::path from = resolveExisting(Text());
  const std::filesystem::path to = resolveForWrite(newPath);
  // A move never replaces an existing file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    std::error_code ec;
    if (std::filesystem::exists(to, ec) || ::rename(from.c_str(), to.c_str()) != 0) return false;
  }
  SetText(newPath);
  return true;
}

bool cFile::FindNextFile(cPath& search, cFile& output) {
  output.Close();
  while (search.FindStep()) {
    if (!search.SearchMatches(search.m_findData)) continue;
    output.SetText(search.JoinFound(search.m_findData.name).c_str());
    return true;
  }
  return false;
}
