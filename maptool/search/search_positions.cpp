// Renumbering the street first-position table of a street search in place:
// the table (one entry per street record: the position of the street's first
// name-index entry; 4 bytes before version 6, 3 bytes from version 6, stored
// there as byte planes) is loaded, a second table is filled entry by entry
// from the first in a new order, and the second table is written over the
// first in the member file.

#include <algorithm>
#include <cstring>

#include "kwlib/maptool/kwlib.h"
#include "maptool/search/search_data.h"

namespace {

constexpr std::uint32_t kPositionsPeekBytes = 168;
constexpr std::uint16_t kOldPositionBytes = 4;
constexpr std::uint16_t kNewPositionBytes = 3;

bool positionsInside(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize, std::uint64_t size) {
  return offset <= size && count * itemSize <= size - offset;
}

// Reads the old layout's 4-byte table through the stream.
bool readOldPositions(SearchData* data) {
  const ArrayRef& ref = data->header.streetPositions;
  cArray_Free(&data->streetPositions);
  data->streetPositions.itemSize = kOldPositionBytes;
  if (ref.count == 0) return true;
  const std::uint32_t size = data->stream->GetSize();
  if (size == kStreamFailure || !positionsInside(ref.offset, ref.count, kOldPositionBytes, size)) return false;
  void* items = cArray_Assign(&data->streetPositions, ref.count, nullptr);
  return items != nullptr && data->stream->Seek(ref.offset) &&
         KwStream_ReadExact(data->stream, items, ref.count * std::uint32_t(kOldPositionBytes));
}

// Reads the whole member and copies the 3-byte table out of it, turned back
// from byte planes.
bool readNewPositions(SearchData* data) {
  const ArrayRef& ref = data->header.streetPositions;
  cArray_Free(&data->streetPositions);
  data->streetPositions.itemSize = kNewPositionBytes;
  if (ref.count == 0) return true;
  std::uint32_t size = 0;
  const std::uint8_t* image = data->stream->ReadAll(&size, false);
  if (image == nullptr || !positionsInside(ref.offset, ref.count, kNewPositionBytes, size)) return false;
  if (cArray_Assign(&data->streetPositions, ref.count, image + ref.offset) == nullptr) return false;
  cArray scratch;
  cArray_Init(&scratch, 1, 256);
  const bool ok = cArray_FromBytePlanes(&data->streetPositions, &scratch);
  cArray_Free(&scratch);
  return ok;
}

}  // namespace

bool SearchData_LoadStreetPositions(KwStream* stream, SearchData* data) {
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  std::uint8_t raw[kSearchHeaderBytes] = {};
  if (stream == nullptr || !stream->Rewind() || !KwStream_ReadExact(stream, raw, kPositionsPeekBytes) ||
      !SearchHeader_Read(raw, kSearchHeaderBytes, &data->header))
    return false;
  if (data->header.kind != kSearchKindStreet) return true;
  return SearchData_IsNewLayout(data) ? readNewPositions(data) : readOldPositions(data);
}

std::uint32_t SearchData_PrepareStreetPositions(SearchData* data) {
  if (data->header.kind != kSearchKindStreet || data->stream == nullptr) return 0;
  const bool newLayout = SearchData_IsNewLayout(data);
  const std::uint16_t itemSize = newLayout ? kNewPositionBytes : kOldPositionBytes;
  if (data->streetPositions.count != data->header.streetPositions.count || data->streetPositions.itemSize != itemSize) {
    if (!(newLayout ? readNewPositions(data) : readOldPositions(data))) return 0;
  }
  const std::uint32_t count = data->streetPositions.count;
  cArray_Free(&data->positionsCopy);
  data->positionsCopy.itemSize = itemSize;
  if (count == 0) return 0;
  void* items = cArray_Assign(&data->positionsCopy, count, nullptr);
  if (items == nullptr) return 0;
  std::memset(items, 0xFF, std::size_t(count) * itemSize);
  return count;
}

bool SearchData_CopyStreetPosition(std::uint32_t source, std::uint32_t target, SearchData* data) {
  const cArray& from = data->streetPositions;
  cArray& to = data->positionsCopy;
  if (source >= from.count || target >= to.count) return false;
  const std::uint32_t bytes = std::min<std::uint32_t>(from.itemSize, to.itemSize);
  auto* out = static_cast<std::uint8_t*>(to.items) + std::size_t(target) * to.itemSize;
  std::memset(out, 0, to.itemSize);
  std::memcpy(out, static_cast<const std::uint8_t*>(from.items) + std::size_t(source) * from.itemSize, bytes);
  return true;
}

bool SearchData_WriteStreetPositions(SearchData* data) {
  const ArrayRef& ref = data->header.streetPositions;
  cArray& table = data->positionsCopy;
  if (data->stream == nullptr || table.count == 0 || table.count != ref.count) return false;
  const std::uint32_t bytes = table.count * std::uint32_t(table.itemSize);
  const std::uint32_t size = data->stream->GetSize();
  if (size == kStreamFailure || !positionsInside(ref.offset, table.count, table.itemSize, size)) return false;
  // The stored form is written from a copy, so the table in memory stays in items.
  cArray stored;
  cArray_Init(&stored, table.itemSize, 1024);
  bool ok = cArray_Assign(&stored, table.count, table.items) != nullptr;
  if (ok && SearchData_IsNewLayout(data)) {
    cArray scratch;
    cArray_Init(&scratch, 1, 256);
    ok = cArray_ToBytePlanes(&stored, &scratch);
    cArray_Free(&scratch);
  }
  ok = ok && data->stream->Seek(ref.offset) && data->stream->Write(stored.items, bytes);
  cArray_Free(&stored);
  const std::uint32_t end = data->stream->GetSize();
  return ok && end != kStreamFailure && data->stream->Seek(end);
}
