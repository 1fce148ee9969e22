#pragma once
// Where a store's bytes live: a file or a memory block. Reads and writes
// transfer the whole count at an absolute offset.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tablestore::detail {

class Backing {
 public:
  virtual ~Backing() = default;
  // 0, 4023 (positioning failed), 4024 (short read) or a system error code.
  virtual int read(std::uint32_t offset, std::byte* out, std::uint32_t count) = 0;
  // 0, 4023, 4022 (short or failed write) or a system error code.
  virtual int write(std::uint32_t offset, const std::byte* in, std::uint32_t count) = 0;
  // 0 or 4022.
  virtual int close() = 0;
  // Bytes that can be read; loads check entries against it before allocating.
  virtual std::uint64_t readableLength() const = 0;
  // Bytes the store occupies (the highest byte written, or the readable length).
  virtual std::uint64_t usedLength() const = 0;
};

// Null with errno set when the file cannot be opened. exactName: no search by
// letter case.
std::unique_ptr<Backing> openFileBacking(const std::string& fileName, bool writable, bool mayCreate, bool exactName);
std::unique_ptr<Backing> makeMemoryBacking(void* block, std::uint32_t length, bool writable);

}  // namespace tablestore::detail
