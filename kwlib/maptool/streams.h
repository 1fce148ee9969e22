#pragma once
// The map tool's memory, file and fixed-block streams. The memory and file
// streams differ from the workbench's only in ReadAll.

#include <cstdint>

#include "kwlib/stream/stream_bin_file.h"
#include "kwlib/stream/stream_kw_file.h"
#include "kwlib/stream/stream_memory.h"

namespace kwlib::maptool {

class KwStreamMemory final : public StreamMemoryBase {
 public:
  explicit KwStreamMemory(cArray* array) : StreamMemoryBase(array) {}
  // The array's bytes; null with terminate (the array has no room for zeros).
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool terminate) override;
};

class KwStreamBinFile final : public StreamBinFileBase {
 public:
  // The whole file in the buffer (two zero bytes after it with terminate);
  // the size reported is the file's length.
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool terminate) override;
};

// A stream over a caller's fixed memory block (not owned). It cannot grow:
// Write is refused, Prepare accepts only the block's size, and MapWrite hands
// out the block at the position without moving it, so the block takes the
// output of a packed stream that has one block only.
class KwStreamBuff final : public KwStream {
 public:
  KwStreamBuff(void* block, std::uint32_t size) : m_block(static_cast<std::uint8_t*>(block)), m_size(block ? size : 0) {}

  bool IsSeekable() override { return true; }
  std::uint32_t GetSize() override { return m_size; }
  bool Rewind() override;
  // Positions below the size only.
  bool Seek(std::uint32_t position) override;
  bool Skip(std::uint32_t n) override;
  std::uint32_t Tell() override { return m_position; }
  std::int32_t Read(void* buffer, std::uint32_t n) override;
  std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) override;
  bool Reset(std::uint32_t total) override { return m_size != 0 && total == m_size; }
  bool Write(const void*, std::uint32_t) override { return false; }
  bool MapWrite(std::uint32_t n, std::uint8_t** outAddress) override;
  bool Flush() override { return true; }
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool) override;
  bool WriteBlock(const void*, std::uint32_t, std::uint32_t*, std::uint32_t*) override { return false; }
  void Close() override {}
  bool OpenRead() override { return m_size != 0; }
  bool OpenWrite(bool = false) override { return false; }
  const char16_t* GetWidePath() override { return nullptr; }
  const char* SetName(const char*) override { return nullptr; }
  void SetPath(const char*, bool) override {}

 private:
  std::uint8_t* m_block;
  std::uint32_t m_size;
  std::uint32_t m_position = 0;
};

}  // namespace kwlib::maptool
