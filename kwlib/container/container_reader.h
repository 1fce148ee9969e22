#pragma once
// Reading members of the own container: a member is a byte region of the
// container file, stored plainly or as a packed stream. This is the part both
// programs' own-container readers share; which packing methods a program
// decodes comes with the decoder factory it passes.
//
// Regions come from the container's catalogue, so they are data: a region
// that does not lie inside the file is refused before anything is read or
// allocated. One file position, one member stream and one decoder state serve
// all members, so one member is read at a time. Damage is recorded on the
// owner's fault record with its offset in the container file.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/packed/packed_stream_format.h"
#include "kwlib/stream/fault.h"
#include "kwlib/stream/stream_kw_file.h"

namespace kwlib::detail {

inline constexpr std::uint32_t kNoMember = 0xFFFFFFFFu;

class ContainerFileReader {
 public:
  ContainerFileReader(packed::DecoderFactory factory, std::uint32_t decoderStep, FaultRecord& faults);
  ~ContainerFileReader();
  ContainerFileReader(const ContainerFileReader&) = delete;
  ContainerFileReader& operator=(const ContainerFileReader&) = delete;

  // With a path the path is set first; opens for reading.
  bool open(const char* path);
  // Opens the stored path "r+b".
  bool openUpdate();
  void close();
  cStdFile* file() { return &m_file; }
  // The container file's size; 0 when closed.
  std::uint32_t fileSize();

  // Records the member and seeks to its start; false when the region is not
  // inside the file.
  bool select(bool packed, std::uint32_t offset, std::uint32_t size);
  void closeMember();
  bool selectedPacked() const { return m_packed != 0; }

  // The packed flag comes from the override when one is given.
  bool readSelected(void* buffer, std::uint32_t n, std::uint32_t* outCount, const std::uint32_t* packedOverride,
                    packed::Fault* fault);
  bool rewindSelected();
  bool seekSelected(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                    const std::uint32_t* packedOverride);
  std::uint32_t tellSelected(std::uint32_t offset, const std::uint32_t* packedOverride);
  // Plain: the recorded size; packed: the total from the stream header (the
  // file position is kept, so a member being read is not disturbed).
  bool selectedSize(std::uint32_t* size);

  // Size 0xFFFFFFFF means up to the file's end. Plain members are read into
  // the freed array with one zero byte after them when asked; packed ones are
  // decoded into it (the flag is not applied).
  bool readMember(bool packed, std::uint32_t offset, std::uint32_t size, cArray* array, bool terminate);
  // Into a file opened for writing, at its current position.
  bool copyMember(bool packed, std::uint32_t offset, std::uint32_t size, cStdFile* destination);

  bool writeRaw(const void* buffer, std::uint32_t n) { return cStdFile_WriteAll(&m_file, buffer, n); }
  bool seekFileEnd();

 private:
  // Resolves size 0xFFFFFFFF and checks that the region lies in the file.
  bool regionInFile(std::uint32_t offset, std::uint32_t* size);
  std::string faultName();
  void recordFault(FaultKind kind, std::uint64_t offset) { m_faults.RecordFault(kind, offset, faultName()); }
  // Takes over a fault that a region stream starting at offset recorded.
  bool adoptFault(const KwStream& region, std::uint32_t offset);
  bool isPacked(const std::uint32_t* packedOverride) const {
    return packedOverride ? *packedOverride != 0 : m_packed != 0;
  }

  packed::DecoderFactory m_factory;
  FaultRecord& m_faults;
  std::uint32_t m_packed = 0;
  cStdFile m_file;
  std::uint32_t m_offset = kNoMember;
  std::uint32_t m_size = kNoMember;
  PackedStreamState m_state;
  KwStreamKwFile m_member;
  bool m_restart = false;
};

}  // namespace kwlib::detail
