#pragma once
// KwStreamKwFile: a stream over a byte region of a container file that
// someone else opened and keeps open. It never reads outside the region: a
// region's bytes belong to one member, and a damaged size must not make a
// reader run into the next member. Every operation positions the shared
// file itself, so two region streams of one file must not be interleaved
// without a Seek or Rewind in between.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/stream.h"

class KwStreamKwFile : public KwStream {
 public:
  // No file: every operation answers its failure value.
  KwStreamKwFile();
  // Attaches to the open file and seeks it to start; size 0xFFFFFFFF takes
  // the file's length.
  KwStreamKwFile(cStdFile* file, std::uint32_t start, std::uint32_t size);
  ~KwStreamKwFile() override;

  // False when the file is not open; otherwise attaches without seeking.
  bool Attach(cStdFile* file, std::uint32_t start, std::uint32_t size);

  bool IsSeekable() override { return true; }
  std::uint32_t GetSize() override;
  bool Rewind() override;
  bool Seek(std::uint32_t position) override;
  bool Skip(std::uint32_t n) override;
  std::uint32_t Tell() override;
  std::int32_t Read(void* buffer, std::uint32_t n) override;
  std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) override;
  bool Reset(std::uint32_t) override { return true; }
  bool Write(const void* buffer, std::uint32_t n) override;
  bool MapWrite(std::uint32_t n, std::uint8_t** outAddress) override;
  bool Flush() override;
  std::uint8_t* ReadAll(std::uint32_t*, bool) override { return nullptr; }
  bool WriteBlock(const void*, std::uint32_t, std::uint32_t*, std::uint32_t*) override { return false; }
  void Close() override {}
  bool OpenRead() override { return false; }
  bool OpenWrite(bool = false) override { return false; }
  const char16_t* GetWidePath() override { return nullptr; }
  const char* SetName(const char*) override { return nullptr; }
  void SetPath(const char*, bool) override {}

  std::uint32_t start() const { return m_start; }

 private:
  bool usable() const { return m_file && m_file->fp; }
  // Bytes between the file position and the region's end (0 outside it).
  std::uint32_t bytesLeft();

  cStdFile* m_file = nullptr;  // not owned
  cArray m_buffer;
  std::uint32_t m_start = 0;
  std::uint32_t m_size = 0xFFFFFFFFu;
};
