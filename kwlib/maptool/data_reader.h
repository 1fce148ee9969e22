#pragma once
// The map tool's container member readers: KwDataReader hides whether a
// container is a zip archive (a packaged map, the resource package) or the
// own cell container; member streams (KwStreamDataReader, or
// KwStreamDataReaderMem for members that must be positioned freely) and the
// binary stream KwIo::CBinStreamMapData turn a member into a stream.
// Failures are reported by results only.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/container/container_reader.h"
#include "kwlib/container/member_stream.h"
#include "kwlib/container/zip_reader.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/bin_stream.h"
#include "kwlib/stream/stream.h"
#include "kwlib/stream/stream_memory.h"

namespace kwlib::maptool {

using ZipEntryPos = kwlib::detail::ZipEntryPos;

class KwDataReader : public MemberSource {
 public:
  ~KwDataReader() override = default;

  virtual bool Open(const char* path) = 0;
  virtual bool OpenUpdate() = 0;
  virtual bool Reopen() = 0;
  virtual void Close() = 0;
  virtual std::uint32_t GetFileSize() = 0;
  // The zip reader's narrow path; the own-container reader gives its path
  // through KwDataReaderKwFile::GetWidePath.
  virtual const char* GetPath() = 0;
  virtual bool CopyMemberToFile(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                                cStdFile* output) = 0;
  // The whole member into a byte array (zero flag: two zero bytes after a zip
  // member, one after a stored own-container member). The zip reader puts the
  // unpacked size into the out count and, without an array, only measures.
  virtual bool ReadMemberToArray(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                                 cArray* array, bool zeroFlag, std::uint32_t* outCount) = 0;
  virtual void* GetHandle() = 0;
  virtual bool SelectMember(bool packed, const char* name, std::uint32_t offset, std::uint32_t size) = 0;
  virtual void CloseMember() = 0;
  virtual bool ReadCurrent(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                           const std::uint32_t* packedOverride) = 0;
  virtual bool WriteRaw(const void* buffer, std::uint32_t n) = 0;
  virtual bool RewindMember() = 0;
  virtual bool SeekMember(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                          const std::uint32_t* packedOverride) = 0;
  virtual bool SeekFileEnd() = 0;
  // 0xFFFFFFFF (-1) when the member cannot be positioned.
  virtual std::uint32_t TellMember(std::uint32_t offset, const std::uint32_t* packedOverride) = 0;
  virtual bool MemberSize(std::uint32_t* size) = 0;
  virtual bool FirstEntry(const char** name) = 0;
  virtual bool NextEntry(const char** name) = 0;
  virtual bool GetEntryPos(ZipEntryPos*) { return false; }
  virtual bool SetEntryPos(const ZipEntryPos&) { return false; }
  virtual cStdFile* GetFile() { return nullptr; }
  // Every member read once to its end, its damage recorded as a fault; true
  // when all are intact. A reader that cannot test answers true.
  virtual bool TestMembers() { return true; }

  // The flag member streams consult: always 1 for zip (its members cannot be
  // positioned), the selected member's packed flag for the own container.
  virtual std::uint32_t PackedFlag() = 0;

  // MemberSource
  bool memberRead(void* buffer, std::uint32_t n, std::uint32_t* outCount, const std::uint32_t* packedFlag) override {
    return ReadCurrent(buffer, n, outCount, packedFlag);
  }
  bool memberRewind() override { return RewindMember(); }
  bool memberSeek(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                  const std::uint32_t* packedFlag) override {
    return SeekMember(position, offset, size, packedFlag);
  }
  std::uint32_t memberTell(std::uint32_t offset, const std::uint32_t* packedFlag) override {
    return TellMember(offset, packedFlag);
  }
  bool memberSize(std::uint32_t* size) override { return MemberSize(size); }
};

class KwDataReaderZip final : public KwDataReader {
 public:
  bool Open(const char* path) override { return m_zip.open(path); }
  bool OpenUpdate() override { return false; }
  bool Reopen() override { return m_zip.reopen(); }
  void Close() override { m_zip.close(); }
  std::uint32_t GetFileSize() override { return 0; }
  const char* GetPath() override { return m_zip.path(); }
  bool CopyMemberToFile(bool, const char* name, std::uint32_t, std::uint32_t, cStdFile* output) override {
    return m_zip.copyMember(name, output);
  }
  bool ReadMemberToArray(bool, const char* name, std::uint32_t, std::uint32_t, cArray* array, bool zeroFlag,
                         std::uint32_t* outCount) override {
    return m_zip.readMember(name, array, zeroFlag, outCount);
  }
  void* GetHandle() override { return m_zip.handle(); }
  bool SelectMember(bool, const char* name, std::uint32_t, std::uint32_t) override { return m_zip.select(name); }
  void CloseMember() override { m_zip.closeMember(); }
  bool ReadCurrent(void* buffer, std::uint32_t n, std::uint32_t* outCount, const std::uint32_t*) override {
    return m_zip.readCurrent(buffer, n, outCount);
  }
  bool WriteRaw(const void*, std::uint32_t) override { return false; }
  bool RewindMember() override { return false; }
  bool SeekMember(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint32_t*) override { return false; }
  bool SeekFileEnd() override { return false; }
  std::uint32_t TellMember(std::uint32_t, const std::uint32_t*) override { return 0xFFFFFFFFu; }
  bool MemberSize(std::uint32_t* size) override { return m_zip.currentSize(size); }
  bool FirstEntry(const char** name) override { return m_zip.firstName(name); }
  bool NextEntry(const char** name) override { return m_zip.nextName(name); }
  bool GetEntryPos(ZipEntryPos* out) override { return m_zip.entryPos(out); }
  bool SetEntryPos(const ZipEntryPos& position) override { return m_zip.setEntryPos(position); }
  bool TestMembers() override { return m_zip.testMembers(); }
  std::uint32_t PackedFlag() override { return 1; }

 private:
  kwlib::detail::ZipArchiveReader m_zip{*this};
};

class KwDataReaderKwFile final : public KwDataReader {
 public:
  KwDataReaderKwFile();

  // With a path the path is set first; opens for reading.
  bool Open(const char* path) override { return m_file.open(path); }
  bool OpenWide(const char16_t* path);
  bool OpenUpdate() override { return m_file.openUpdate(); }
  bool Reopen() override { return false; }
  void Close() override { m_file.close(); }
  std::uint32_t GetFileSize() override { return m_file.fileSize(); }
  const char* GetPath() override { return nullptr; }
  // The container's path when it is wide, else null.
  const char16_t* GetWidePath() { return cStdFile_GetWidePath(m_file.file()); }
  bool CopyMemberToFile(bool packed, const char*, std::uint32_t offset, std::uint32_t size,
                        cStdFile* output) override {
    return m_file.copyMember(packed, offset, size, output);
  }
  // The out count is left at 0: callers take the size from the array.
  bool ReadMemberToArray(bool packed, const char*, std::uint32_t offset, std::uint32_t size, cArray* array,
                         bool zeroFlag, std::uint32_t* outCount) override {
    if (outCount) *outCount = 0;
    return m_file.readMember(packed, offset, size, array, zeroFlag);
  }
  void* GetHandle() override { return nullptr; }
  bool SelectMember(bool packed, const char*, std::uint32_t offset, std::uint32_t size) override {
    return m_file.select(packed, offset, size);
  }
  void CloseMember() override { m_file.closeMember(); }
  bool ReadCurrent(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                   const std::uint32_t* packedOverride) override {
    return m_file.readSelected(buffer, n, outCount, packedOverride, nullptr);
  }
  bool WriteRaw(const void* buffer, std::uint32_t n) override { return m_file.writeRaw(buffer, n); }
  bool RewindMember() override { return m_file.rewindSelected(); }
  bool SeekMember(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                  const std::uint32_t* packedOverride) override {
    return m_file.seekSelected(position, offset, size, packedOverride);
  }
  bool SeekFileEnd() override { return m_file.seekFileEnd(); }
  std::uint32_t TellMember(std::uint32_t offset, const std::uint32_t* packedOverride) override {
    return m_file.tellSelected(offset, packedOverride);
  }
  bool MemberSize(std::uint32_t* size) override;
  bool FirstEntry(const char**) override { return false; }
  bool NextEntry(const char**) override { return false; }
  cStdFile* GetFile() override { return m_file.file(); }
  std::uint32_t PackedFlag() override { return m_file.selectedPacked() ? 1 : 0; }

 private:
  kwlib::detail::ContainerFileReader m_file;
};

// The stream over a reader's selected member (see MemberStreamBase). ReadAll
// reads the member's size from the current position.
class KwStreamDataReader final : public MemberStreamBase {
 public:
  using MemberStreamBase::MemberStreamBase;
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool) override { return readRest(outSize); }
};

// A whole member read into memory: from then on a memory stream that can be
// positioned freely.
class KwStreamDataReaderMem final : public StreamMemoryBase {
 public:
  KwStreamDataReaderMem(KwDataReader* reader, bool packed, std::uint32_t offset, std::uint32_t size);
  ~KwStreamDataReaderMem() override;
  // Reads the whole member into the array (freed again unless every byte came).
  bool OpenRead() override;
  void Close() override;
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool terminate) override;
  // The last OpenRead read the whole member.
  bool loaded() const { return m_loaded; }

 private:
  KwDataReader* m_reader;  // not owned
  cArray m_bytes;
  KwStreamDataReader m_member;
  bool m_loaded = false;
};

// Creates a memory copy (inMemory) or a member stream over the selected
// member; the stream is packed when the argument or the reader's flag is set.
// The caller deletes it (KwStreamPtr_Delete).
bool KwStreamDataReader_Create(KwDataReader* reader, bool packed, bool inMemory, std::uint32_t offset,
                               std::uint32_t size, KwStream** outStream);

}  // namespace kwlib::maptool
namespace KwIo {

// A binary stream over a reader's selected member: Read is true when exactly
// n bytes came; GetSize is the member's size; the member is closed when the
// stream is destroyed.
class CBinStreamMapData final : public CBinStream {
 public:
  explicit CBinStreamMapData(kwlib::maptool::KwDataReader* reader) : m_reader(reader) {}
  ~CBinStreamMapData() override { m_reader->CloseMember(); }
  bool Read(void* buffer, std::uint32_t n) override;
  bool GetSize(std::uint32_t* out) override { return m_reader->MemberSize(out); }

 private:
  kwlib::maptool::KwDataReader* m_reader;  // not owned
};

bool CBinStreamMapData_Create(kwlib::maptool::KwDataReader* reader, CBinStream** outStream);

}  // namespace KwIo
