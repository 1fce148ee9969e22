#pragma once
// KwStream: the byte stream through which the library reads and writes files,
// regions of a container file, memory and container members. Readers of
// packaged maps, cells and search data and the packed-stream codec see only
// this interface; the class behind it decides whether seeking works and where
// the bytes come from. Operations a kind of stream cannot do answer false, 0,
// kStreamFailure or null; nothing is printed and nothing is thrown.
//
// The workbench and the map tool share the interface. The map tool's names
// CanSeek and Prepare are the same operations as IsSeekable and Reset.
// Addresses handed out (MapRead, MapWrite, ReadAll) point into storage of the
// stream and stay valid until the next operation on the same stream.
//
// A stream that refuses damaged input keeps the reason (LastFault): its kind,
// the offset in the stream and the stream's name.

#include <cstdint>
#include <string>

#include "kwlib/stream/fault.h"

// Positions and sizes are 32-bit; 0xFFFFFFFF answers "no position" or "no size".
inline constexpr std::uint32_t kStreamFailure = 0xFFFFFFFFu;

class KwStream : public kwlib::FaultRecord {
 public:
  KwStream() = default;
  KwStream(const KwStream&) = delete;
  KwStream& operator=(const KwStream&) = delete;
  virtual ~KwStream() = default;

  // True when Seek and Tell work at any position.
  virtual bool IsSeekable() = 0;
  bool CanSeek() { return IsSeekable(); }
  virtual std::uint32_t GetSize() = 0;
  virtual bool Rewind() = 0;
  // Absolute position from the start.
  virtual bool Seek(std::uint32_t position) = 0;
  // Moves forward by n bytes.
  virtual bool Skip(std::uint32_t n) = 0;
  virtual std::uint32_t Tell() = 0;
  // Copies up to n bytes; the count (0 at the end), or -1 on an unusable stream.
  virtual std::int32_t Read(void* buffer, std::uint32_t n) = 0;
  // Up to n bytes in storage of the stream; null when nothing was read.
  virtual std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) = 0;
  // The stream is about to receive n bytes.
  virtual bool Reset(std::uint32_t n) = 0;
  bool Prepare(std::uint32_t total) { return Reset(total); }
  virtual bool Write(const void* buffer, std::uint32_t n) = 0;
  // Room for n bytes; Flush completes the write.
  virtual bool MapWrite(std::uint32_t n, std::uint8_t** outAddress) = 0;
  virtual bool Flush() = 0;
  // The whole content in storage of the stream; null when not supported.
  virtual std::uint8_t* ReadAll(std::uint32_t* outSize, bool terminate) = 0;
  // Adds the block's checksum to the sum (when given), records the position
  // the block goes to and writes it; false when not supported.
  virtual bool WriteBlock(const void* data, std::uint32_t n, std::uint32_t* outPosition,
                          std::uint32_t* checksumSum) = 0;
  virtual void Close() = 0;
  virtual bool OpenRead() = 0;
  // With safe, a file stream writes under a temporary name that replaces the
  // file when it is closed.
  virtual bool OpenWrite(bool safe = false) = 0;
  virtual const char16_t* GetWidePath() = 0;
  virtual const char* SetName(const char* name) = 0;
  virtual void SetPath(const char* path, bool isFolder) = 0;

  // The name faults are reported under: the one set by SetFaultName, else
  // the stream's path.
  std::string FaultName() { return m_faultName.empty() ? FaultPath() : m_faultName; }
  void SetFaultName(std::string name) { m_faultName = std::move(name); }
  // Records a fault at an offset of this stream under its name.
  void RecordStreamFault(kwlib::FaultKind kind, std::uint64_t offset) { RecordFault(kind, offset, FaultName()); }
  void RecordStreamOverBound(std::uint64_t offset, std::uint64_t size, std::uint64_t bound) {
    RecordOverBound(offset, FaultName(), size, bound);
  }

  // The map identity word: -1 unless the catalogue of maps set it to the map's
  // "#uniqueid:" on a stream it handed out.
  std::int32_t m_mapIdentity = -1;
  // The map's index in the map set that handed the stream out, or -1.
  std::int32_t m_mapIndex = -1;

 protected:
  // The stream's own path in UTF-8 ("" when it has none).
  virtual std::string FaultPath();

 private:
  std::string m_faultName;
};

// True when Read returned exactly n.
bool KwStream_ReadExact(KwStream* stream, void* buffer, std::uint32_t n);
// Deletes the stream through its virtual destructor and sets the pointer to null.
void KwStreamPtr_Delete(KwStream** stream);
