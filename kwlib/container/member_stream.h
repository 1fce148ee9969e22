#pragma once
// The stream over the selected member of a container reader. Both programs'
// readers derive from MemberSource, which gives the stream the member
// operations it needs under one set of names; each program's
// KwStreamDataReader derives from MemberStreamBase ("kwlib/workbench/
// data_reader.h", "kwlib/maptool/data_reader.h").

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/stream/stream.h"

namespace kwlib {

// The reader's fault record holds the damage its members showed, with
// offsets in the container file.
class MemberSource : public FaultRecord {
 public:
  virtual ~MemberSource() = default;
  // The packed flag, when given, overrides the reader's own.
  virtual bool memberRead(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                          const std::uint32_t* packedFlag) = 0;
  virtual bool memberRewind() = 0;
  virtual bool memberSeek(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                          const std::uint32_t* packedFlag) = 0;
  virtual std::uint32_t memberTell(std::uint32_t offset, const std::uint32_t* packedFlag) = 0;
  virtual bool memberSize(std::uint32_t* size) = 0;
};

// A read-only stream over the member the reader has selected. It does not
// own the reader, which must outlive it; the member stays selected when the
// stream is destroyed. A sequential member (every zip member, every packed
// member) can only be read from the start onward.
class MemberStreamBase : public KwStream {
 public:
  MemberStreamBase(MemberSource* reader, bool sequential, std::uint32_t offset, std::uint32_t size);
  ~MemberStreamBase() override;

  bool IsSeekable() override { return m_sequential == 0; }
  // The member's (unpacked) size; 0 on failure.
  std::uint32_t GetSize() override;
  bool Rewind() override { return m_reader->memberRewind(); }
  bool Seek(std::uint32_t position) override;
  bool Skip(std::uint32_t n) override;
  std::uint32_t Tell() override;
  // The count read, 0 on failure.
  std::int32_t Read(void* buffer, std::uint32_t n) override;
  // Reads into the stream's buffer; returns the buffer also when 0 bytes came.
  std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) override;
  bool Reset(std::uint32_t) override { return false; }
  bool Write(const void*, std::uint32_t) override { return false; }
  bool MapWrite(std::uint32_t, std::uint8_t** outAddress) override;
  bool Flush() override { return false; }
  bool WriteBlock(const void*, std::uint32_t, std::uint32_t*, std::uint32_t*) override { return false; }
  void Close() override {}
  bool OpenRead() override { return false; }
  bool OpenWrite(bool = false) override { return false; }
  const char16_t* GetWidePath() override { return nullptr; }
  const char* SetName(const char*) override { return nullptr; }
  void SetPath(const char*, bool) override {}

  bool sequential() const { return m_sequential != 0; }

 protected:
  // Reads the member's size from the current position into the buffer; the
  // buffer only when every byte arrived.
  std::uint8_t* readRest(std::uint32_t* outSize);

  // Takes over the fault the reader recorded (offsets in its file).
  void adoptReaderFault();

  MemberSource* m_reader;  // not owned
  cArray m_buffer;
  std::uint32_t m_sequential;  // its address overrides the reader's packed flag
  std::uint32_t m_offset;
  std::uint32_t m_size;
};

}  // namespace kwlib
