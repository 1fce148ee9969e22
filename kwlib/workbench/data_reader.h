#pragma once
// The workbench's container readers: KwDataReader hides whether a packaged
// map is a zip archive (KwDataReaderZip) or the own container
// (KwDataReaderKwFile). Members are addressed by four values: a packed flag,
// a name, a byte offset and a byte size; the zip reader uses only the name,
// the own-container reader only the flag, offset and size. Failures are
// reported by results only.

#include <cstdint>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/container/container_reader.h"
#include "kwlib/container/member_stream.h"
#include "kwlib/container/zip_reader.h"
#include "kwlib/files/std_file.h"
#include "kwlib/stream/stream.h"

namespace kwlib::workbench {

class KwDataReader : public MemberSource {
 public:
  ~KwDataReader() override = default;

  virtual bool Open(const char* path) = 0;
  // The archive handle after reopening, or null.
  virtual void* Reopen() = 0;
  virtual void Close() = 0;
  virtual const char* GetPath() = 0;
  // The member into a file opened for writing.
  virtual bool CopyMember(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                          cStdFile* destination) = 0;
  // The whole member into a byte array; with terminate zero bytes follow it
  // (two for a zip member, one for a plain own-container member).
  virtual bool ReadMember(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, cArray* array,
                          bool terminate) = 0;
  virtual void* GetArchiveHandle() = 0;
  virtual bool SelectMember(bool packed, const char* name, std::uint32_t offset, std::uint32_t size) = 0;
  virtual void CloseMember() = 0;
  // Up to n bytes of the selected member. The packed flag, when given,
  // overrides the reader's own.
  virtual bool ReadSelected(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                            const std::uint32_t* packedFlag) = 0;
  virtual bool RewindSelected() = 0;
  virtual bool SeekSelected(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                            const std::uint32_t* packedFlag) = 0;
  // 0xFFFFFFFF (-1) when the member cannot be positioned.
  virtual std::uint32_t TellSelected(std::uint32_t offset, const std::uint32_t* packedFlag) = 0;
  virtual bool GetSelectedSize(std::uint32_t* size) = 0;
  // Member names in the zip directory's order; the own container lists none.
  virtual bool GetFirstName(const char** name) = 0;
  virtual bool GetNextName(const char** name) = 0;

  // Selects the member and creates a stream over it (the caller owns the
  // stream; the reader must outlive it).
  bool OpenMemberStream(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                        KwStream** outStream);

  // MemberSource
  bool memberRead(void* buffer, std::uint32_t n, std::uint32_t* outCount, const std::uint32_t* packedFlag) override {
    return ReadSelected(buffer, n, outCount, packedFlag);
  }
  bool memberRewind() override { return RewindSelected(); }
  bool memberSeek(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                  const std::uint32_t* packedFlag) override {
    return SeekSelected(position, offset, size, packedFlag);
  }
  std::uint32_t memberTell(std::uint32_t offset, const std::uint32_t* packedFlag) override {
    return TellSelected(offset, packedFlag);
  }
  bool memberSize(std::uint32_t* size) override { return GetSelectedSize(size); }

 protected:
  // Zip: always (members can only be read from the start onward); own
  // container: the selected member is packed.
  virtual bool sequential() = 0;
};

class KwDataReaderZip final : public KwDataReader {
 public:
  bool Open(const char* path) override { return m_zip.open(path); }
  void* Reopen() override { return m_zip.reopen() ? m_zip.handle() : nullptr; }
  void Close() override { m_zip.close(); }
  const char* GetPath() override { return m_zip.path(); }
  bool CopyMember(bool, const char* name, std::uint32_t, std::uint32_t, cStdFile* destination) override {
    return m_zip.copyMember(name, destination);
  }
  bool ReadMember(bool, const char* name, std::uint32_t, std::uint32_t, cArray* array, bool terminate) override {
    return array && m_zip.readMember(name, array, terminate, nullptr);
  }
  // ReadMember without keeping the member: its pieces pass through the room.
  bool TestMember(const char* name, std::vector<std::uint8_t>& room) { return m_zip.testMember(name, room); }
  void* GetArchiveHandle() override { return m_zip.handle(); }
  bool SelectMember(bool, const char* name, std::uint32_t, std::uint32_t) override { return m_zip.select(name); }
  void CloseMember() override { m_zip.closeMember(); }
  bool ReadSelected(void* buffer, std::uint32_t n, std::uint32_t* outCount, const std::uint32_t*) override {
    return m_zip.readCurrent(buffer, n, outCount);
  }
  bool RewindSelected() override { return false; }
  bool SeekSelected(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint32_t*) override { return false; }
  std::uint32_t TellSelected(std::uint32_t, const std::uint32_t*) override { return 0xFFFFFFFFu; }
  bool GetSelectedSize(std::uint32_t* size) override { return m_zip.currentSize(size); }
  bool GetFirstName(const char** name) override { return m_zip.firstName(name); }
  bool GetNextName(const char** name) override { return m_zip.nextName(name); }

 protected:
  bool sequential() override { return true; }

 private:
  detail::ZipArchiveReader m_zip{*this};
};

class KwDataReaderKwFile final : public KwDataReader {
 public:
  KwDataReaderKwFile();

  bool Open(const char* path) override { return m_file.open(path); }
  void* Reopen() override { return nullptr; }
  void Close() override { m_file.close(); }
  const char* GetPath() override;
  bool CopyMember(bool packed, const char*, std::uint32_t offset, std::uint32_t size,
                  cStdFile* destination) override {
    return m_file.copyMember(packed, offset, size, destination);
  }
  bool ReadMember(bool packed, const char*, std::uint32_t offset, std::uint32_t size, cArray* array,
                  bool terminate) override {
    return m_file.readMember(packed, offset, size, array, terminate);
  }
  void* GetArchiveHandle() override { return nullptr; }
  bool SelectMember(bool packed, const char*, std::uint32_t offset, std::uint32_t size) override {
    return m_file.select(packed, offset, size);
  }
  void CloseMember() override { m_file.closeMember(); }
  bool ReadSelected(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                    const std::uint32_t* packedFlag) override {
    return m_file.readSelected(buffer, n, outCount, packedFlag, nullptr);
  }
  bool RewindSelected() override { return m_file.rewindSelected(); }
  bool SeekSelected(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                    const std::uint32_t* packedFlag) override {
    return m_file.seekSelected(position, offset, size, packedFlag);
  }
  std::uint32_t TellSelected(std::uint32_t offset, const std::uint32_t* packedFlag) override {
    return m_file.tellSelected(offset, packedFlag);
  }
  bool GetSelectedSize(std::uint32_t* size) override;
  bool GetFirstName(const char**) override { return false; }
  bool GetNextName(const char**) override { return false; }

  cStdFile* file() { return m_file.file(); }

 protected:
  bool sequential() override { return m_file.selectedPacked(); }

 private:
  detail::ContainerFileReader m_file;
};

// The stream over a reader's selected member (see MemberStreamBase); ReadAll
// is not offered.
class KwStreamDataReader final : public MemberStreamBase {
 public:
  using MemberStreamBase::MemberStreamBase;
  std::uint8_t* ReadAll(std::uint32_t* outSize, bool) override {
    if (outSize) *outSize = 0;
    return nullptr;
  }
};

}  // namespace kwlib::workbench
