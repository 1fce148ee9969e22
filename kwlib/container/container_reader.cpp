/*
 * Reads members of a container file, whose regions are checked against the file's length first.
 * One way selects a member and reads it piece by piece, sharing the file position, the member
 * stream and the decoder state between calls; the other reads or copies a whole region in one
 * call. A selection must come before the selected reads, and opening or closing the file drops it.
 * Faults met in a region's own stream are passed on to the owner's record with the region's
 * offset.
 */
#include "kwlib/container/container_reader.h"

#include <algorithm>

#include "kwlib/array/array_ops.h"
#include "kwlib/container/detail/member_copy.h"
#include "kwlib/stream/stream_memory.h"

namespace kwlib::detail {
namespace {


// The destination of a packed member decoded into an array.
class ArrayDestination final : public StreamMemoryBase {
 public:
  using StreamMemoryBase::StreamMemoryBase;
  // The destination is only written to, so there is nothing to hand back.
  std::uint8_t* ReadAll(std::uint32_t*, bool) override { return nullptr; }
};

}  // namespace

ContainerFileReader::ContainerFileReader(packed::DecoderFactory factory, std::uint32_t decoderStep,
                                         FaultRecord& faults)
    : m_factory(factory), m_faults(faults) {
  cStdFile_Init(&m_file);
  packed::initState(&m_state, decoderStep);
}

ContainerFileReader::~ContainerFileReader() {
  packed::freeState(&m_state);
  cStdFile_Free(&m_file);
}

bool ContainerFileReader::open(const char* path) {
  // Drops the selection first, since its offset and decoder state belong to the file opened
  // before.
  closeMember();
  return cStdFile_OpenRead(&m_file, path);
}

bool ContainerFileReader::openUpdate() {
  closeMember();
  return cStdFile_OpenUpdate(&m_file, nullptr);
}

void ContainerFileReader::close() {
  closeMember();
  cStdFile_Close(&m_file);
}

std::uint32_t ContainerFileReader::fileSize() {
  const std::uint32_t size = cStdFile_GetSize(&m_file);
  return size == kStdFileFailure ? 0 : size;
}

bool ContainerFileReader::regionInFile(std::uint32_t offset, std::uint32_t* size) {
  const std::uint32_t length = cStdFile_GetSize(&m_file);
  if (length == kStdFileFailure) return false;
  // The offset is tested before the subtraction, which therefore cannot wrap: in a file of 1000
  // bytes, offset 900 with an open size gives 100, and offset 1000 gives 0.
  if (offset <= length && *size == kNoMember) *size = length - offset;
  if (offset <= length && std::uint64_t(offset) + *size <= length) return true;
  recordFault(FaultKind::kBadSize, offset);
  return false;
}

std::string ContainerFileReader::faultName() { return stdFilePathText(&m_file); }

// The result is false in every case, so callers can return it directly or put it after || as their
// failure value.
bool ContainerFileReader::adoptFault(const KwStream& region, std::uint32_t offset) {
  m_faults.AdoptFault(region.LastFault(), offset, faultName());
  return false;
}

bool ContainerFileReader::select(bool packed, std::uint32_t offset, std::uint32_t size) {
  // Clearing first means that a refused region leaves no member selected, rather than the former
  // one.
  closeMember();
  if (!regionInFile(offset, &size)) return false;
  m_packed = packed ? 1 : 0;
  m_offset = offset;
  m_size = size;
  // The decoder is not started here; the first packed read does that.
  m_restart = true;
  return cStdFile_Seek(&m_file, offset);
}

void ContainerFileReader::closeMember() {
  m_offset = m_size = kNoMember;
  m_packed = 0;
  m_restart = false;
  packed::freeState(&m_state);
  // The block becomes an empty byte array again but keeps its step.
  cArray_Init(&m_state.block, 1, m_state.block.step);
}

bool ContainerFileReader::readSelected(void* buffer, std::uint32_t n, std::uint32_t* outCount,
                                       const std::uint32_t* packedOverride, packed::Fault* fault) {
  if (outCount) *outCount = 0;
  if (fault) *fault = packed::Fault::kNone;
  if (m_offset == kNoMember || !m_file.fp) return false;
  if (isPacked(packedOverride)) {
    // The flag is cleared only once the header was read, so after a failed start the next call
    // begins again at the member's first byte.
    if (m_restart) {
      packed::StreamHeader header;
      m_member.ClearFault();
      if (!m_member.Attach(&m_file, m_offset, m_size) ||
          !packed::beginReading(&m_state, &m_member, m_factory, &header)) {
        if (fault) *fault = packed::Fault::kFormat;
        return adoptFault(m_member, m_offset);
      }
      m_restart = false;
    }
    packed::Fault local = packed::Fault::kNone;
    const std::int32_t count = packed::readNext(&m_state, &m_member, buffer, n, &local);
    if (fault) *fault = local;
    // A negative count is a decoder failure; 0 is passed on as a successful read of no bytes.
    if (count < 0) return adoptFault(m_member, m_offset);
    if (outCount) *outCount = static_cast<std::uint32_t>(count);
    return true;
  }
  // Plain reads go on from the file's own position, so whatever moves it between two calls changes
  // what is read next.
  const std::uint32_t position = cStdFile_Tell(&m_file);
  const std::uint64_t end = std::uint64_t(m_offset) + m_size;
  if (position == kStdFileFailure || position < m_offset) return false;
  // Cuts the request at the member's end: for offset 100, size 50, position 130 and n 40, the end
  // is 150 and 20 bytes are read. At or past the end the count is 0 and the call succeeds.
  const std::uint32_t count = position >= end ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(n, end - position));
  if (outCount) *outCount = count;
  if (count == 0 || cStdFile_ReadExact(&m_file, buffer, count)) return true;
  recordFault(FaultKind::kTruncated, position);
  return false;
}

bool ContainerFileReader::rewindSelected() {
  if (m_offset == kNoMember) return false;
  if (m_packed) {
    // Nothing is sought here; the next packed read attaches the stream anew and starts the decoder
    // over.
    m_restart = true;
    return true;
  }
  return cStdFile_Seek(&m_file, m_offset);
}

bool ContainerFileReader::seekSelected(std::uint32_t position, std::uint32_t offset, std::uint32_t size,
                                       const std::uint32_t* packedOverride) {
  // A packed member cannot be sought by position. A position equal to the size is allowed and puts
  // the next plain read at the end.
  if (isPacked(packedOverride) || position > size) return false;
  return cStdFile_Seek(&m_file, offset + position);
}

std::uint32_t ContainerFileReader::tellSelected(std::uint32_t offset, const std::uint32_t* packedOverride) {
  if (isPacked(packedOverride)) return kStdFileFailure;
  const std::uint32_t position = cStdFile_Tell(&m_file);
  if (position == kStdFileFailure || position < offset) return kStdFileFailure;
  return position - offset;
}

bool ContainerFileReader::selectedSize(std::uint32_t* size) {
  if (m_offset == kNoMember) return false;
  if (!m_packed) {
    *size = m_size;
    return true;
  }
  const std::uint32_t position = cStdFile_Tell(&m_file);
  // A separate stream reads the header, leaving the member stream and decoder state untouched;
  // only the shared file position moves, and it is put back below.
  KwStreamKwFile header(&m_file, m_offset, m_size);
  packed::StreamHeader parsed;
  const bool ok = packed::readStreamHeader(&header, m_factory, &parsed);
  if (!ok) adoptFault(header, m_offset);
  if (position != kStdFileFailure) cStdFile_Seek(&m_file, position);
  *size = ok ? parsed.total : kStdFileFailure;
  return ok;
}

bool ContainerFileReader::readMember(bool packed, std::uint32_t offset, std::uint32_t size, cArray* array,
                                     bool terminate) {
  // The region is checked before the array is touched, so a refused call leaves its contents
  // alone. The file position is not restored afterwards: a selected plain member needs a rewind or
  // seek before its next read.
  if (!array || array->itemSize != 1 || !regionInFile(offset, &size)) return false;
  if (packed) {
    KwStreamKwFile source(&m_file, offset, size);
    ArrayDestination destination(array);
    return packed::decodeStream(&source, &destination, m_factory) || adoptFault(source, offset);
  }
  cArray_Free(array);
  if (!cStdFile_Seek(&m_file, offset)) return false;
  const std::uint32_t items = size + (terminate ? 1 : 0);
  auto* data = static_cast<std::uint8_t*>(arrayAddMany(array, items, nullptr, nullptr));
  // A null pointer is a failure only when items were asked for; an empty member without terminator
  // needs none.
  if (!data && items) return false;
  if (size && !cStdFile_ReadExact(&m_file, data, size)) {
    recordFault(FaultKind::kTruncated, offset);
    return false;
  }
  if (terminate) data[size] = 0;
  return true;
}

bool ContainerFileReader::copyMember(bool packed, std::uint32_t offset, std::uint32_t size,
                                     cStdFile* destination) {
  if (!destination || !destination->fp || !regionInFile(offset, &size)) return false;
  KwStreamKwFile source(&m_file, offset, size);
  KwStreamKwFile output;
  output.Attach(destination, cStdFile_Tell(destination), 0xFFFFFFFFu);
  if (packed) return packed::decodeStream(&source, &output, m_factory) || adoptFault(source, offset);
  for (;;) {
    std::int32_t count = 0;
    const std::uint8_t* bytes = source.MapRead(kMemberCopyPiece, &count);
    // The loop ends here: a count of 0 means the region is used up and the copy is complete,
    // anything else is a failure.
    if (!bytes || count <= 0) return count == 0;
    if (!output.Write(bytes, static_cast<std::uint32_t>(count))) return false;
  }
}

bool ContainerFileReader::seekFileEnd() {
  const std::uint32_t size = cStdFile_GetSize(&m_file);
  return size != kStdFileFailure && cStdFile_Seek(&m_file, size);
}

}  // namespace kwlib::detail
