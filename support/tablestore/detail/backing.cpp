/*
 * Carries a store's bytes to and from a POSIX file descriptor or a caller's memory block, behind
 * one interface. The file kind seeks and then loops until the full count has moved; the memory
 * kind checks the range and copies. Without a block, the memory kind merely tracks how far writes
 * reach, so the same writes can be run once to learn the size from usedLength. Seek and transfer
 * are separate steps on one file position, so calls on a file backing must not overlap.
 */
#include "support/tablestore/detail/backing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win/files.h"
#include "support/tool/tool_errors.h"

namespace tablestore::detail {
namespace {

// Owns the descriptor from construction on; -1 marks it as closed.
class FileBacking final : public Backing {
 public:
  explicit FileBacking(int fd) : m_fd(fd) {}
  ~FileBacking() override {
    if (m_fd >= 0) ::close(m_fd);
  }

  int read(std::uint32_t offset, std::byte* out, std::uint32_t count) override {
    if (::lseek(m_fd, offset, SEEK_SET) < 0) return TOOL_ERR_SEEK;
    while (count > 0) {
      const ssize_t got = ::read(m_fd, out, count);
      // A signal arrived before any byte moved, so the same request is simply repeated.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno;
      // End of file before the count is met: 10 bytes asked for at offset 95 of a 100-byte file
      // yield 5, then 0. Those 5 are already in out.
      if (got == 0) return TOOL_ERR_READ;
      out += got;
      count -= static_cast<std::uint32_t>(got);
    }
    return TOOL_OK;
  }

  int write(std::uint32_t offset, const std::byte* in, std::uint32_t count) override {
    if (::lseek(m_fd, offset, SEEK_SET) < 0) return TOOL_ERR_SEEK;
    while (count > 0) {
      const ssize_t put = ::write(m_fd, in, count);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return TOOL_ERR_WRITE;
      in += put;
      count -= static_cast<std::uint32_t>(put);
    }
    return TOOL_OK;
  }

  int close() override {
    // Cleared before closing, so the destructor cannot close the number again, even after a
    // failure, when it may belong to another file.
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? TOOL_OK : TOOL_ERR_WRITE;
  }

  std::uint64_t readableLength() const override {
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
  std::uint64_t usedLength() const override { return readableLength(); }

 private:
  int m_fd;
};

// Borrows the block, which must outlive this object.
class MemoryBacking final : public Backing {
 public:
  MemoryBacking(std::byte* block, std::uint32_t length, bool writable)
      : m_block(block), m_length(length), m_writable(writable) {}

  int read(std::uint32_t offset, std::byte* out, std::uint32_t count) override {
    // Summed in 64 bits: in 32, offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass.
    if (!m_block || std::uint64_t{offset} + count > m_length) return TOOL_ERR_READ;
    std::memcpy(out, m_block + offset, count);
    return TOOL_OK;
  }

  // Without a block only the length the writes would need is recorded.
  int write(std::uint32_t offset, const std::byte* in, std::uint32_t count) override {
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (m_block) {
      if (end > m_length) return TOOL_ERR_WRITE;
      std::memcpy(m_block + offset, in, count);
    }
    // Keeps the highest end, so rewriting the header after the streams does not shrink the length.
    m_written = std::max(m_written, end);
    return TOOL_OK;
  }

  int close() override { return TOOL_OK; }
  std::uint64_t readableLength() const override { return m_block ? m_length : 0; }
  std::uint64_t usedLength() const override { return m_writable ? m_written : m_length; }

 private:
  std::byte* m_block;
  std::uint32_t m_length;
  bool m_writable;
  std::uint64_t m_written = 0;
};

}  // namespace

std::unique_ptr<Backing> openFileBacking(const std::string& fileName, bool writable, bool mayCreate, bool exactName) {
  // A name given as on Windows is found whatever its letter case; a file to be
  // created is made under the name as given.
  const auto existing = exactName ? std::nullopt : platform::win::findExisting(fileName);
  const std::filesystem::path path = existing ? *existing : platform::win::pathFromText(fileName);
  int flags = O_CLOEXEC | (writable ? O_RDWR : O_RDONLY);
  // There is no O_TRUNC, so an existing file keeps its contents.
  if (writable && mayCreate) flags |= O_CREAT;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<FileBacking>(fd);
}

std::unique_ptr<Backing> makeMemoryBacking(void* block, std::uint32_t length, bool writable) {
  return std::make_unique<MemoryBacking>(static_cast<std::byte*>(block), length, writable);
}

}  // namespace tablestore::detail
