/*
 * Reads the container's table directory into eight offset and count pairs and checks them against
 * the file's size. Both entry points share one pass over the pairs: one takes bytes already in
 * memory, the other reads them from a stream and records faults there. A directory that passed is
 * then used to load single tables, and cell records name the member regions.
 */
#include "kwlib/container/container_directory.h"

#include "kwlib/stream/array_stream.h"
#include "platform/bytes/byte_io.h"

namespace kwlib {

using platform::bytes::loadU32le;

namespace {

constexpr std::uint32_t kDirectoryFlagsAt = 88;
constexpr std::uint32_t kDirectoryAlternativeCells = 0x0C;

// Fills the tables; the offset of the first pair whose table does not lie in
// the file, or 0 when all do. A member table kept in the alternative form
// (flags 0x04, 0x08) leaves only its record count in its pair (offset -1).
std::uint32_t fillContainerTables(const std::uint8_t* bytes, std::uint32_t fileSize, ContainerDirectory* directory) {
  const bool alternativeCells = (loadU32le(bytes + kDirectoryFlagsAt) & kDirectoryAlternativeCells) != 0;
  for (std::uint32_t i = 0; i < kContainerTableCount; ++i) {
    const std::uint32_t at = kContainerDirectoryFirstPair + 8 * i;
    const ArrayRef ref{loadU32le(bytes + at), loadU32le(bytes + at + 4)};
    // Summed in 64 bits so that a large offset or count cannot wrap: 10 cells at offset 1000 end
    // at 1000 + 10 * 60 = 1600.
    const std::uint64_t end = std::uint64_t(ref.offset) + std::uint64_t(ref.count) * kContainerItemSize[i];
    const bool placed = !(alternativeCells && i == static_cast<std::uint32_t>(ContainerTable::kCells));
    if (placed && ref.count != 0 && end > fileSize) return at;
    directory->tables[i] = ref;
  }
  // 0 can stand for success because the first pair lies at 24.
  return 0;
}

}  // namespace

bool parseContainerDirectory(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t fileSize,
                             ContainerDirectory* directory) {
  return bytes && length >= kContainerDirectorySize && fillContainerTables(bytes, fileSize, directory) == 0;
}

bool readContainerDirectory(KwStream* stream, ContainerDirectory* directory) {
  std::uint8_t bytes[kContainerDirectorySize];
  const std::uint32_t size = stream->GetSize();
  if (size == kStreamFailure || !stream->Seek(0)) return false;
  if (!KwStream_ReadExact(stream, bytes, sizeof bytes)) {
    stream->RecordStreamFault(FaultKind::kTruncated, 0);
    return false;
  }
  // On a bad pair, the tables before it are already filled, so the directory counts only when true
  // is returned.
  const std::uint32_t badPair = fillContainerTables(bytes, size, directory);
  if (badPair != 0) stream->RecordStreamFault(FaultKind::kBadSize, badPair);
  return badPair == 0;
}

bool loadContainerTable(KwStream* stream, const ContainerDirectory& directory, ContainerTable table, cArray* array) {
  const auto i = static_cast<std::uint32_t>(table);
  if (i >= kContainerTableCount) return false;
  array->itemSize = kContainerItemSize[i];
  return cArray_LoadFromStream(directory.tables[i], array, stream);
}

bool containerCellMember(const std::uint8_t* cellRecord, std::uint32_t fileSize, ContainerMember* member) {
  // The fields are filled even when the result is false.
  member->packed = (loadU32le(cellRecord + 32) & 1) != 0;
  member->offset = loadU32le(cellRecord + 44);
  member->size = loadU32le(cellRecord + 48);
  return member->size != 0 && std::uint64_t(member->offset) + member->size <= fileSize;
}

}  // namespace kwlib
