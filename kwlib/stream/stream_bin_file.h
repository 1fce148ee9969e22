#pragma once
// The file stream: a cStdFile of its own and one reusable buffer for MapRead
// and MapWrite. The builds differ in what ReadAll reports, so each derives
// its KwStreamBinFile from this base ("kwlib/workbench/streams.h",
// "kwlib/maptool/streams.h").

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/stream.h"

namespace kwlib {

class StreamBinFileBase : public KwStream {
 public:
  // Closed, without a path.
  StreamBinFileBase();
  // Closes the file (completing a safe save) and frees the buffers.
  ~StreamBinFileBase() override;

  bool IsSeekable() override { return true; }
  // kStreamFailure when closed.
  std::uint32_t GetSize() override { return cStdFile_GetSize(&m_file); }
  std::string FaultPath() override { return kwlib::stdFilePathText(&m_file); }
  bool Rewind() override { return cStdFile_Seek(&m_file, 0); }
  bool Seek(std::uint32_t position) override { return cStdFile_Seek(&m_file, position); }
  bool Skip(std::uint32_t n) override;
  std::uint32_t Tell() override { return cStdFile_Tell(&m_file); }
  std::int32_t Read(void* buffer, std::uint32_t n) override;
  // Up to n bytes into the buffer, followed by two zero bytes.
  std::uint8_t* MapRead(std::uint32_t n, std::int32_t* outCount) override;
  bool Reset(std::uint32_t) override { return true; }
  bool Write(const void* buffer, std::uint32_t n) override { return cStdFile_WriteAll(&m_file, buffer, n); }
  bool MapWrite(std::uint32_t n, std::uint8_t** outAddress) override;
  // Writes what the buffer holds.
  bool Flush() override;
  bool WriteBlock(const void* data, std::uint32_t n, std::uint32_t* outPosition,
                  std::uint32_t* checksumSum) override;
  void Close() override { cStdFile_Close(&m_file); }
  bool OpenRead() override { return cStdFile_OpenRead(&m_file, nullptr); }
  // "w+b", with a safe save when asked.
  bool OpenWrite(bool safe = false) override { return cStdFile_OpenWrite(&m_file, nullptr, safe); }
  const char16_t* GetWidePath() override { return cStdFile_GetWidePath(&m_file); }
  // Closes the file, then replaces the name part of the path.
  const char* SetName(const char* name) override;
  void SetPath(const char* path, bool isFolder) override { cStdFile_SetPath(&m_file, path, isFolder); }

  // Reads a stored array: empties it, and unless the count is 0 seeks to the
  // offset and reads count items; with a 32-byte key the bytes are
  // unscrambled. The stored extent is checked against the file first. True
  // when everything was read.
  bool LoadArray(cArray* array, const ArrayRef& descriptor, const std::uint8_t* key32);
  // LoadArray after taking the item size from the descriptor.
  bool LoadArraySized(cArray* array, const ArrayRefSized& descriptor, const std::uint8_t* key32);

  cStdFile* file() { return &m_file; }

 protected:
  // The whole file in the emptied buffer (see cStdFile_ReadAll of each build).
  using ReadAllFunction = bool (*)(cStdFile*, cArray*, bool);
  std::uint8_t* readAllInto(ReadAllFunction readAll, bool terminate, std::uint32_t* outCount);

  cStdFile m_file;
  cArray m_buffer;
};

}  // namespace kwlib
