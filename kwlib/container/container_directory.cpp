#include "kwlib/container/container_directory.h"

#include "kwlib/stream/array_stream.h"
#include "platform/bytes/byte_io.h"

namespace kwlib {

using platform::bytes::loadU32le;

bool parseContainerDirectory(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t fileSize,
                             ContainerDirectory* directory) {
  if (!bytes || length < kContainerDirectorySize) return false;
  for (std::uint32_t i = 0; i < kContainerTableCount; ++i) {
    const std::uint8_t* pair = bytes + kContainerDirectoryFirstPair + 8 * i;
    const ArrayRef ref{loadU32le(pair), loadU32le(pair + 4)};
    const std::uint64_t end = std::uint64_t(ref.offset) + std::uint64_t(ref.count) * kContainerItemSize[i];
    if (ref.count != 0 && end > fileSize) return false;
    directory->tables[i] = ref;
  }
  return true;
}

bool readContainerDirectory(KwStream* stream, ContainerDirectory* directory) {
  std::uint8_t bytes[kContainerDirectorySize];
  const std::uint32_t size = stream->GetSize();
  if (size == kStreamFailure || !stream->Seek(0) || !KwStream_ReadExact(stream, bytes, sizeof bytes)) return false;
  return parseContainerDirectory(bytes, sizeof bytes, size, directory);
}

bool loadContainerTable(KwStream* stream, const ContainerDirectory& directory, ContainerTable table, cArray* array) {
  const auto i = static_cast<std::uint32_t>(table);
  if (i >= kContainerTableCount) return false;
  array->itemSize = kContainerItemSize[i];
  return cArray_LoadFromStream(directory.tables[i], array, stream);
}

bool containerCellMember(const std::uint8_t* cellRecord, std::uint32_t fileSize, ContainerMember* member) {
  member->packed = (loadU32le(cellRecord + 32) & 1) != 0;
  member->offset = loadU32le(cellRecord + 44);
  member->size = loadU32le(cellRecord + 48);
  return member->size != 0 && std::uint64_t(member->offset) + member->size <= fileSize;
}

}  // namespace kwlib
