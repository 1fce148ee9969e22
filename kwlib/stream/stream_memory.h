#pragma once
// The memory stream over a byte array that its creator owns (the stream must
// not outlive it). The builds differ only in ReadAll, so each derives its
// KwStreamMemory from this base ("kwlib/workbench/streams.h",
// "kwlib/maptool/streams.h").

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/stream/stream.h"

namespace kwlib {

// What Reset reserves at most; the array grows beyond it as data is written.
inline constexpr std::uint32_t kResetReserveLimit = 16u << 20;

class StreamMemoryBase : public KwStream {
 public:
  // Attaches only to an array of item size 1; otherwise the stream has no
  // array and refuses everything.
  explicit StreamMemoryBase(cArray* array);

  bool IsSeekable() override { return true; }
  std::uint32_t GetSize() override { return m_array ? m_array->count : 0; }
  bool Rewind() override;
  bool Seek(std::uint32_t position) override;
  bool Skip(std::uint32_t n) override;
  std::uint32_t Tell() override { return m_array ? m_position : kStreamFailure; }
  std::int32_t Read(void* buffer, std::uint32_t n) override;
  // In place: a pointer into the array, no copy.
  std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) override;
  // Frees the array's block and reserves n bytes; the array is left empty.
  bool Reset(std::uint32_t n) override;
  bool Write(const void* buffer, std::uint32_t n) override;
  // Grows the array by the bytes that pass its end; the position advances.
  bool MapWrite(std::uint32_t n, std::uint8_t** outAddress) override;
  bool Flush() override { return true; }
  bool WriteBlock(const void*, std::uint32_t, std::uint32_t*, std::uint32_t*) override { return false; }
  void Close() override {}
  bool OpenRead() override { return m_array != nullptr; }
  bool OpenWrite(bool = false) override { return m_array != nullptr; }
  const char16_t* GetWidePath() override { return nullptr; }
  const char* SetName(const char*) override { return nullptr; }
  void SetPath(const char*, bool) override {}

  cArray* array() const { return m_array; }

 protected:
  cArray* m_array = nullptr;  // not owned
  std::uint32_t m_position = 0;
};

}  // namespace kwlib
