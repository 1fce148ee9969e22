#pragma once
// KwIo::CBinStream: the binary streams of the route-index code. Reads and
// writes are all-or-nothing and the first failure sticks: a failed stream
// refuses all further data operations, so a writer can issue a long series of
// writes and test the outcome once. A counting stream measures how many bytes
// a table will take with the same code that later writes it.
//
// Both programs use this one family; the workbench calls IsOk by its name
// IsOpen. A read that runs past the data records a truncation at the offset
// where the read began (LastFault).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kwlib/stream/fault.h"

namespace KwIo {

class CBinStream : public kwlib::FaultRecord {
 public:
  CBinStream() = default;
  CBinStream(const CBinStream&) = delete;
  CBinStream& operator=(const CBinStream&) = delete;
  virtual ~CBinStream() = default;

  virtual bool Write(const void*, std::uint32_t) { return false; }
  // All n bytes or failure; a null buffer skips n bytes.
  virtual bool Read(void*, std::uint32_t) { return false; }
  // As Read without moving.
  virtual bool Peek(void*, std::uint32_t) { return false; }
  virtual bool Seek(std::uint32_t) { return false; }
  // Positions of 4 GiB and more are not supported.
  virtual bool Seek64(std::uint32_t low, std::uint32_t high) { return high == 0 && Seek(low); }
  virtual bool Tell(std::uint32_t*) { return false; }
  virtual bool Tell64(std::uint64_t* out);
  virtual bool GetSize(std::uint32_t*) { return false; }
  virtual bool GetSize64(std::uint64_t* out);
  virtual void Flush() {}
  virtual void Close() {}
  virtual bool IsOk() { return true; }
  bool IsOpen() { return IsOk(); }

  bool failed() const { return m_error != 0; }
  // A writer that finds its own data inconsistent (a record it cannot
  // encode) fails the stream, so the caller's one final test catches it.
  void SetFailed() { m_error = 1; }

 protected:
  std::uint32_t m_error = 0;  // set by the first failed write, read or peek
};

// Error flag clear and IsOk.
bool IsGood(CBinStream* stream);

// Reads over a caller's memory block (not owned).
class CBinStreamReadMemBuf : public CBinStream {
 public:
  CBinStreamReadMemBuf(const void* base, std::uint32_t size) : m_base(static_cast<const std::uint8_t*>(base)), m_size(size) {}
  // A failed Peek moves to the end and clears the ok flag.
  bool Read(void* buffer, std::uint32_t n) override;
  bool Peek(void* buffer, std::uint32_t n) override;
  // Positions below the size only.
  bool Seek(std::uint32_t position) override;
  bool Tell(std::uint32_t* out) override;
  bool GetSize(std::uint32_t* out) override;
  bool IsOk() override { return m_ok; }
  const std::uint8_t* GetBase() const { return m_base; }
  const std::uint8_t* GetCurrent() const { return m_base + m_position; }

 private:
  const std::uint8_t* m_base;
  std::uint32_t m_size;
  std::uint32_t m_position = 0;
  bool m_ok = true;
};

// Owns a growable byte vector.
class CBinStreamUCharVec : public CBinStream {
 public:
  bool Write(const void* data, std::uint32_t n) override;
  bool Read(void* buffer, std::uint32_t n) override;
  bool Peek(void* buffer, std::uint32_t n) override;
  // Any position.
  bool Seek(std::uint32_t position) override;
  bool Tell(std::uint32_t* out) override;
  bool GetSize(std::uint32_t* out) override;
  bool IsOk() override { return m_ok; }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::uint32_t m_position = 0;
  bool m_ok = true;
};

// A file opened "wb" (write) or "rb" by the constructor and owned by the
// stream. An open failure leaves it closed: IsOk is false and every data
// operation answers false without setting the error flag.
class CBinStreamFile : public CBinStream {
 public:
  // The value is kept for the caller; no operation reads it.
  CBinStreamFile(const char* path, bool write, std::uint32_t value = 0);
  ~CBinStreamFile() override;

  bool Write(const void* data, std::uint32_t n) override;
  bool Read(void* buffer, std::uint32_t n) override;
  bool Peek(void* buffer, std::uint32_t n) override;
  bool Seek(std::uint32_t position) override;
  bool Tell(std::uint32_t* out) override;
  // Seeks to the end and back (to 0 when the position could not be taken);
  // a size that cannot be taken is 0. True when the stream is usable.
  bool GetSize(std::uint32_t* out) override;
  void Flush() override;
  void Close() override;
  bool IsOk() override { return m_file != nullptr; }

  const std::string& path() const { return m_path; }
  std::uint32_t value() const { return m_value; }

 private:
  bool usable() { return m_error == 0 && m_file; }

  std::FILE* m_file = nullptr;
  bool m_owned = true;
  std::string m_path;
  std::uint32_t m_value;
};

// Counts the bytes written without keeping them.
class CBinStreamSize : public CBinStream {
 public:
  bool Write(const void* data, std::uint32_t n) override;
  // Positions below the size only.
  bool Seek(std::uint32_t position) override;
  bool Tell(std::uint32_t* out) override;
  bool GetSize(std::uint32_t* out) override;

 private:
  std::uint32_t m_size = 0;  // the highest position reached
  std::uint32_t m_position = 0;
};

// Holders of a stream for the code that consumes or produces one.
class CBinStreamSource {
 public:
  virtual ~CBinStreamSource() = default;
  virtual CBinStream* GetStream() = 0;
};
class CBinStreamDestination {
 public:
  virtual ~CBinStreamDestination() = default;
  virtual CBinStream* GetStream() = 0;
};

// The 12-byte record at the head of every route-index part: u32, u16, u16,
// u32 (the map's unique identifier, version, sub-version and edge count).
struct Record12 {
  std::uint32_t first = 0;
  std::uint16_t second = 0;
  std::uint16_t third = 0;
  std::uint32_t fourth = 0;
};
// Reads the four fields in order; failures stay in the stream's state.
CBinStream& ReadRecord12(CBinStream& stream, Record12* record);

}  // namespace KwIo

template <typename Holder>
class TBinStreamHolder : public Holder {
 public:
  explicit TBinStreamHolder(KwIo::CBinStream* stream) : m_stream(stream) {}
  KwIo::CBinStream* GetStream() override { return m_stream; }

 private:
  KwIo::CBinStream* m_stream;  // not owned
};
using TBinStreamSource = TBinStreamHolder<KwIo::CBinStreamSource>;
using TBinStreamDestination = TBinStreamHolder<KwIo::CBinStreamDestination>;

// A count in one byte (below 255), in three (255 and a u16, below 65535) or
// in seven (255, 65535 and a u32); failures stay in the stream's state.
void BinStream_WriteCount(KwIo::CBinStream* stream, std::uint32_t value);
// Writes the 8 bytes at data.
KwIo::CBinStream* BinStream_Write8(KwIo::CBinStream* stream, const void* data);
