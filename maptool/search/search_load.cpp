// Loading search members. New layouts (town search from version 8, street
// search from 6) are mapped: the member's image stays in the stream's storage
// and every array is a view onto it, turned back from byte planes. Old
// layouts are read array by array from the stream. Every array reference is
// checked against the image or the stream before it is attached or read.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kwlib/geometry/geometry.h"
#include "kwlib/maptool/kwlib.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

namespace {

// Only this much is read when peeking; the rest of the zeroed header buffer stays 0.
constexpr std::uint32_t kSearchPeekBytes = 168;

// The arrays of a search data with their item sizes at initialisation.
struct SearchArraySlot {
  // A pointer to member lets one table drive initialising, clearing and destroying, so an array
  // added to SearchData needs a row here to be freed with the others.
  cArray SearchData::*array;
  std::uint16_t itemSize;
};
// The two index arrays do not always keep the size given here: the old loaders set the name index
// to 9 bytes, and the mapped second index takes its size from the header.
constexpr SearchArraySlot kSearchArrays[] = {
    {&SearchData::records, 1},     {&SearchData::regions, 12},        {&SearchData::narrowNames, 1},
    {&SearchData::wideNames, 2},   {&SearchData::letters, 8},         {&SearchData::nameIndex, 6},
    {&SearchData::cells, 8},       {&SearchData::words16, 2},         {&SearchData::classCodes, 2},
    {&SearchData::streetPositions, 3}, {&SearchData::alphabet, 2},    {&SearchData::secondIndex, 6},
    {&SearchData::objectCells, 40}, {&SearchData::categoryRuns, 20}, {&SearchData::packedCells2, 40},
    {&SearchData::positionsCopy, 3}, {&SearchData::recordBuffer, 1}, {&SearchData::houseBuffer, 1},
};

// Subtracting from the size instead of adding to the offset avoids a wrap. With size 1000 and
// offset 900, 9 items of 12 bytes need 108 of the 100 bytes left and are refused.
bool refInside(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize, std::uint64_t size) {
  return offset <= size && count * itemSize <= size - offset;
}

// Attaches a stored array of the image (checked against it) and turns it back
// from byte planes. An absent array (count 0) stays empty.
bool attachMapped(SearchData* data, cArray* array, std::uint32_t offset, std::uint32_t count, std::uint16_t itemSize) {
  cArray_Free(array);
  // The item size is set even for an absent array, so that code stepping through it finds the
  // right stride.
  array->itemSize = itemSize;
  if (count == 0) return true;
  // An item size of 0 would make any count pass the range check, so it is refused first.
  if (itemSize == 0 || !refInside(offset, count, itemSize, data->imageSize)) return false;
  cArray_AttachStored(array, ArrayRef{offset, count}, data->image, nullptr);
  cArray scratch;
  cArray_Init(&scratch, 1, 256);
  // The scratch array is needed only for the conversion and is freed whether or not that succeeds.
  const bool ok = cArray_FromBytePlanes(array, &scratch);
  cArray_Free(&scratch);
  return ok;
}

// For arrays whose item size stands in the header. The alphabet is read as 16-bit units, so a
// filled one with another size is refused; for the rest the low 16 bits of the size are used.
bool attachMappedSized(SearchData* data, cArray* array, const ArrayRefSized& ref) {
  if (array == &data->alphabet && ref.count > 0 && ref.itemSize != 2) return false;
  return attachMapped(data, array, ref.offset, ref.count, static_cast<std::uint16_t>(ref.itemSize & 0xFFFF));
}

// Reads a stored array through the stream into an owned array.
bool readStreamed(SearchData* data, cArray* array, const ArrayRef& ref, std::uint16_t itemSize) {
  cArray_Free(array);
  array->itemSize = itemSize;
  if (ref.count == 0) return true;
  const std::uint32_t size = data->stream->GetSize();
  // Checked before allocating, so a wrong count cannot ask for more memory than the stream has
  // bytes. It also keeps the 32-bit byte count of the read below from overflowing.
  if (size == kStreamFailure || !refInside(ref.offset, ref.count, itemSize, size)) return false;
  void* items = cArray_Assign(array, ref.count, nullptr);
  return items != nullptr && data->stream->Seek(ref.offset) &&
         KwStream_ReadExact(data->stream, items, ref.count * std::uint32_t(itemSize));
}

// A buffer sized by a header word; no record or house block can be larger
// than the member (or than 64 KB for unpacked object records), so a larger
// word is cut to that.
bool sizeBuffer(SearchData* data, cArray* buffer, std::uint32_t bytes) {
  const std::uint32_t size = data->stream != nullptr ? data->stream->GetSize() : 0;
  // Without a stream, or when its size cannot be had, only the floor limits the word. In a member
  // of 1,000,000 bytes a word of 5,000,000 gives a buffer of 1,000,000.
  const std::uint32_t limit = std::max<std::uint32_t>(size == kStreamFailure ? 0 : size, kSearchBufferFloor);
  bytes = std::min(bytes, limit);
  cArray_Free(buffer);
  buffer->itemSize = 1;
  // A size of 0 is no error and leaves the buffer empty; a reader of the buffer must check its
  // count, as the walk over old house blocks does.
  return bytes == 0 || cArray_Assign(buffer, bytes, nullptr) != nullptr;
}

// Bit 15 of every region record's flags marks the region as selected.
void selectAllRegions(SearchData* data) {
  auto* bytes = static_cast<std::uint8_t*>(data->regions.items);
  for (std::uint32_t r = 0; r < data->regions.count; ++r) {
    // The flags are the u16 at byte 4 of a 12-byte record, so those of region 2 are at byte 28.
    // The other bits are kept.
    std::uint8_t* flags = bytes + std::size_t(r) * 12 + 4;
    platform::bytes::storeU16le(flags, platform::bytes::loadU16le(flags) | kSearchRegionSelected);
  }
}

// The u32 at byte 8 of a region record counts units of the wide name array, not bytes. An index
// past the array gives an empty name.
std::u16string regionName(const SearchData* data, std::uint32_t region) {
  const auto* record = static_cast<const std::uint8_t*>(data->regions.items) + std::size_t(region) * 12;
  std::u16string name;
  for (std::uint32_t at = platform::bytes::loadU32le(record + 8); at < data->wideNames.count; ++at) {
    const char16_t unit = SearchArray_Unit(&data->wideNames, at);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

// The region indices sorted by their wide names.
bool sortRegions(SearchData* data) {
  // A name must end inside the name array.
  if (data->wideNames.count > 0 && SearchArray_Unit(&data->wideNames, data->wideNames.count - 1) != 0) return false;
  // Upper-cased names compare as the comparison ignoring case does.
  std::vector<std::u16string> names(data->regions.count);
  // The names are built once up front, so that the sort does not convert them again at every
  // comparison.
  for (std::uint32_t r = 0; r < data->regions.count; ++r) names[r] = SearchText_Upper(regionName(data, r));
  data->regionOrder.resize(data->regions.count);
  std::iota(data->regionOrder.begin(), data->regionOrder.end(), 0u);
  // Only the indices are sorted; the region records stay where they are and keep their numbers.
  // Regions with equal names keep their file order.
  std::stable_sort(data->regionOrder.begin(), data->regionOrder.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  return true;
}

// Bounds in map units, cell sizes and the middle latitude's cosine from the
// header's degrees; the north edge must lie north of the south edge.
bool measureFile(SearchData* data) {
  // Written as a negated comparison so that an edge that is not a number fails as well, which a
  // plain "north <= south" would let through.
  if (!(data->header.north > data->header.south)) return false;
  SearchData_MeasureGrid(data);
  return true;
}

// Searches the export writes carry the header's short form (its size at 20
// says so); the fields beyond it stay 0.
bool readHeader(SearchData* data, std::uint32_t bytes) {
  std::uint8_t raw[kSearchHeaderBytes] = {};
  // The length is not known beforehand, so the short form is read first and tells how much is
  // stored. The second read carries on where the first one stopped.
  const std::uint32_t first = std::min(bytes, kSearchHeaderWorkbenchBytes);
  if (!data->stream->Rewind() || !KwStream_ReadExact(data->stream, raw, first)) return false;
  const std::uint32_t size = std::min(bytes, SearchHeader_StoredForm(raw, first));
  if (size > first && !KwStream_ReadExact(data->stream, raw + first, size - first)) return false;
  return SearchHeader_Read(raw, size, &data->header);
}

// The image belongs to the stream's storage, so the stream must live as long as the arrays
// attached to the image.
bool mapImage(SearchData* data) {
  data->image = data->stream->ReadAll(&data->imageSize, false);
  data->mapped = data->image != nullptr;
  return data->mapped;
}

bool failLoad(SearchData* data) {
  // The arrays can be views onto the stream's image, so they are dropped before the stream is
  // deleted. The stream goes too, so a caller must not use it after a failed load.
  SearchData_Clear(data);
  KwStreamPtr_Delete(&data->stream);
  return false;
}

}  // namespace

bool SearchData_SizeBuffer(SearchData* data, cArray* buffer, std::uint32_t bytes) {
  return sizeBuffer(data, buffer, bytes);
}

void SearchData_MeasureGrid(SearchData* data) {
  const SearchHeader& h = data->header;
  std::int32_t south = 0, west = 0, north = 0, east = 0;
  // The conversion takes latitude first but gives longitude first, hence the crossed order of the
  // arguments.
  Geo_DegreesToAngles(h.south, h.west, &west, &south);
  Geo_DegreesToAngles(h.north, h.east, &east, &north);
  data->bounds = IntRect{west, south, east, north};
  std::int64_t eastWest = std::int64_t(east) - west;
  // A file across the 180 degree meridian has its east edge below its west edge. From 170 to -170
  // the difference is -340 degrees, and a full turn added makes it 20.
  if (eastWest < 0) eastWest += std::int64_t(1) << 32;
  const std::int64_t northSouth = std::int64_t(north) - south;
  // A grid without columns or rows gets a cell size of 0 instead of a division by zero, so test
  // the size before dividing by it.
  data->cellWidth = h.columns ? double(eastWest) / h.columns : 0;
  data->cellHeight = h.rows ? double(northSouth) / h.rows : 0;
  // A degree of longitude shrinks with the cosine of the latitude; for a file from 40 to 60
  // degrees north this is cos 50, about 0.643.
  data->cosineMiddle = std::cos((h.north + h.south) / 2 * M_PI / 180);
}

// Must run before any other call on the data: the arrays need a valid state before
// SearchData_Clear frees them, and the stream is set to null here because clearing leaves it
// alone.
void SearchData_Init(SearchData* data) {
  for (const SearchArraySlot& slot : kSearchArrays) cArray_Init(&(data->*slot.array), slot.itemSize, 1024);
  data->header = SearchHeader{};
  data->header.kind = 1;
  data->codePage = kSearchDefaultCodePage;
  data->stream = nullptr;
  SearchData_Clear(data);
}

// Drops everything loaded but keeps the stream, the code page, the map index and the member kind,
// which the callers handle themselves.
void SearchData_Clear(SearchData* data) {
  for (const SearchArraySlot& slot : kSearchArrays) {
    cArray& array = data->*slot.array;
    // The two index arrays keep the item size they have now, such as 9 after an old member; the
    // others go back to the table's size.
    const std::uint16_t itemSize = slot.array == &SearchData::nameIndex || slot.array == &SearchData::secondIndex
                                       ? array.itemSize
                                       : slot.itemSize;
    cArray_Free(&array);
    array.itemSize = itemSize;
  }
  data->currentIndex = nullptr;
  data->loaded = data->ok = data->recordsLoaded = data->mapped = false;
  data->image = nullptr;
  data->imageSize = 0;
  data->regionOrder.clear();
  data->indexOrder.clear();
  data->bounds = IntRect{};
  data->cellWidth = data->cellHeight = 0;
  data->cosineMiddle = 0;
  data->secondObjectTables = false;
  // A cleared search data takes a new member: the in-memory kind is 1 again.
  data->header = SearchHeader{};
  data->header.kind = 1;
  data->query = SearchQuery{};
}

// Clearing comes first because mapped arrays point into the storage of the stream deleted next.
void SearchData_Release(SearchData* data) {
  SearchData_Clear(data);
  KwStreamPtr_Delete(&data->stream);
}

void SearchData_Destroy(SearchData* data) {
  SearchData_Clear(data);
  KwStreamPtr_Delete(&data->stream);
  for (const SearchArraySlot& slot : kSearchArrays) cArray_Free(&(data->*slot.array));
}

// The version from which a member is mapped differs by kind; a kind not named here counts as old.
bool SearchData_IsNewLayout(const SearchData* data) {
  const SearchHeader& h = data->header;
  return (h.kind == kSearchKindTown && h.version >= 8) || (h.kind == kSearchKindStreet && h.version >= 6) ||
         (h.kind == kSearchKindObject && h.version >= 12);
}

// The second index comes one version after the new layout of each kind. A count of 0 means the
// member has none, whatever its version.
bool SearchData_HasSecondIndex(const SearchData* data) {
  const SearchHeader& h = data->header;
  const bool versionHasIt = (h.kind == kSearchKindTown && h.version >= 9) ||
                            (h.kind == kSearchKindStreet && h.version >= 7) ||
                            (h.kind == kSearchKindObject && h.version >= 13);
  return versionHasIt && h.objectTables[kSearchSecondIndexTable].count > 0;
}

// Reads the header without taking over the stream, and rewinds it for the loader that follows.
// False can mean an unreadable header or an old layout; in the second case the header has still
// been stored in the data.
bool SearchData_PeekKind(KwStream* stream, SearchData* data) {
  std::uint8_t raw[kSearchHeaderBytes] = {};
  if (!stream->Rewind() || !KwStream_ReadExact(stream, raw, kSearchPeekBytes) || !stream->Rewind()) return false;
  SearchHeader header;
  if (!SearchHeader_Read(raw, kSearchHeaderBytes, &header)) return false;
  data->header = header;
  return SearchData_IsNewLayout(data);
}

bool SearchData_Finish(SearchData* data, bool objectLayout) {
  // A second call changes nothing, so orders and region selections made since the first one
  // survive.
  if (data->loaded) return true;
  if (objectLayout) data->secondObjectTables = SearchData_HasSecondIndex(data);
  if (data->header.kind == kSearchKindTown || data->header.kind == kSearchKindStreet) {
    data->currentIndex = &data->nameIndex;
    // The order starts as the identity, entry i at place i.
    data->indexOrder.resize(data->nameIndex.count);
    std::iota(data->indexOrder.begin(), data->indexOrder.end(), 0u);
  } else if (data->header.kind == kSearchKindObject) {
    data->currentIndex = &data->nameIndex;
    if (!sizeBuffer(data, &data->recordBuffer, data->header.largestRecord) || !SearchData_LoadObjectTables(data)) return false;
  }
  if (!sortRegions(data)) return false;
  selectAllRegions(data);
  // One bit per item of the record array, rounded up to whole bytes: 1001 items take 126 bytes.
  data->query.visited.assign((std::size_t(data->records.count) + 7) / 8, 0);
  // Set last, so a failure above leaves the data marked as not loaded.
  data->loaded = data->ok = true;
  return true;
}

// The header must already be in the data, as this does not read it. SearchData_Finish is left to
// the caller. The stream belongs to the data from the first lines on, even when false is returned.
bool SearchData_LoadMapped(KwStream* stream, SearchData* data, std::int32_t mapIndex, std::int32_t memberKind) {
  // The same stream may be handed in again and must not be deleted then.
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  const SearchHeader& h = data->header;
  if (h.kind != kSearchKindTown || h.version < 8 || !mapImage(data)) return false;
  // The chain stops at the first array that fails and leaves the earlier ones attached, so after
  // false the data must be cleared; SearchData_Load does that through failLoad.
  const bool arrays = attachMapped(data, &data->regions, h.regions.offset, h.regions.count, 12) &&
                      attachMapped(data, &data->wideNames, h.wideNames.offset, h.wideNames.count, 2) &&
                      attachMapped(data, &data->nameIndex, h.nameIndex.offset, h.nameIndex.count, 6) &&
                      attachMapped(data, &data->records, h.recordArea.offset, h.recordArea.count, 1) &&
                      attachMappedSized(data, &data->alphabet, h.alphabet) &&
                      attachMapped(data, &data->cells, h.cells.offset, h.cells.count, 8) &&
                      (h.version < 9 || attachMappedSized(data, &data->secondIndex, h.objectTables[kSearchSecondIndexTable]));
  // The header's record size is raised to the minimum first and then cut to the member's size
  // inside sizeBuffer.
  if (!arrays || !measureFile(data) ||
      !sizeBuffer(data, &data->recordBuffer, std::max(kSearchRecordBufferMin, h.largestRecord)))
    return false;
  data->recordsLoaded = true;
  data->mapIndex = mapIndex;
  data->memberKind = memberKind;
  return true;
}

// Needs the header in place like the town loader, but finishes the data itself, so no call of
// SearchData_Finish has to follow.
bool SearchData_LoadStreetMapped(KwStream* stream, SearchData* data, std::int32_t mapIndex) {
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  const SearchHeader& h = data->header;
  if (h.kind != kSearchKindStreet || h.version < 6 || !mapImage(data)) return false;
  const bool arrays = attachMapped(data, &data->regions, h.regions.offset, h.regions.count, 12) &&
                      attachMapped(data, &data->wideNames, h.wideNames.offset, h.wideNames.count, 2) &&
                      attachMapped(data, &data->nameIndex, h.nameIndex.offset, h.nameIndex.count, 6) &&
                      attachMapped(data, &data->records, h.recordArea.offset, h.recordArea.count, 1) &&
                      attachMappedSized(data, &data->alphabet, h.alphabet) &&
                      attachMapped(data, &data->streetPositions, h.streetPositions.offset, h.streetPositions.count, 3) &&
                      (h.version < 7 || attachMappedSized(data, &data->secondIndex, h.objectTables[kSearchSecondIndexTable]));
  if (!arrays || !measureFile(data) ||
      !sizeBuffer(data, &data->recordBuffer, std::max(kSearchRecordBufferMin, h.largestRecord)))
    return false;
  data->recordsLoaded = true;
  data->mapIndex = mapIndex;
  data->memberKind = kSearchMemberStreets;
  return SearchData_Finish(data, false);
}

// Takes version 5 only and relies on a header read before.
bool SearchData_LoadStreetOld(SearchData* data, KwStream* stream) {
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  const SearchHeader& h = data->header;
  if (h.kind != kSearchKindStreet || h.version != 5) return false;
  // Replaces the code page given to SearchData_Load; the house texts of this layout are decoded
  // with it.
  data->codePage = kSearchDefaultCodePage;
  data->nameIndex.itemSize = 9;
  // The record and house buffers are only sized here. The house buffer is filled later, for one
  // street at a time, when its houses are started.
  const bool ok = readStreamed(data, &data->regions, h.regions, 12) &&
                  readStreamed(data, &data->narrowNames, h.narrowNames, 1) &&
                  readStreamed(data, &data->wideNames, h.wideNames, 2) &&
                  readStreamed(data, &data->letters, h.letters, 8) &&
                  sizeBuffer(data, &data->recordBuffer, h.largestRecord) && sizeBuffer(data, &data->houseBuffer, h.houseBlockBuffer) &&
                  readStreamed(data, &data->nameIndex, h.nameIndex, 9) &&
                  readStreamed(data, &data->records, h.recordArea, 1);
  if (!ok) return false;
  data->recordsLoaded = true;
  return SearchData_Finish(data, false);
}

// Unlike the other loaders in this group it reads the header itself, unless the data is already
// loaded, and accepts versions 6 and 7 only.
bool SearchData_LoadTownsOld(SearchData* data, KwStream* stream) {
  if (data->stream != stream) {
    KwStreamPtr_Delete(&data->stream);
    data->stream = stream;
  }
  if (!data->loaded && !readHeader(data, kSearchHeaderBytes)) return false;
  const SearchHeader& h = data->header;
  if (h.kind != kSearchKindTown || h.version < 6 || h.version > 7) return false;
  data->nameIndex.itemSize = 9;
  const bool ok = readStreamed(data, &data->regions, h.regions, 12) &&
                  readStreamed(data, &data->narrowNames, h.narrowNames, 1) &&
                  readStreamed(data, &data->wideNames, h.wideNames, 2) &&
                  readStreamed(data, &data->letters, h.letters, 8) &&
                  readStreamed(data, &data->words16, h.words16, 2) &&
                  sizeBuffer(data, &data->recordBuffer, std::max(kSearchRecordBufferMin, h.largestRecord)) &&
                  sizeBuffer(data, &data->houseBuffer, h.houseBlockBuffer) &&
                  readStreamed(data, &data->nameIndex, h.nameIndex, 9) &&
                  readStreamed(data, &data->records, h.recordArea, 1);
  if (!ok) return false;
  data->recordsLoaded = true;
  return SearchData_Finish(data, false);
}

// Takes over the stream in every case: on success the data keeps it, on failure it is deleted and
// the data is left cleared.
bool SearchData_Load(std::uint32_t codePage, SearchData* data, KwStream* stream, std::int32_t memberKind,
                     std::int32_t mapIndex, bool loadRecords) {
  // Clearing before the old stream is deleted matters, as mapped arrays may still point into it.
  // It also sets the kind to 1, which the check below expects.
  SearchData_Clear(data);
  if (data->stream != stream) KwStreamPtr_Delete(&data->stream);
  data->stream = stream;
  data->codePage = codePage == 0 ? kSearchDefaultCodePage : codePage;
  data->mapIndex = data->memberKind = -1;
  if (data->header.kind != 1 || stream == nullptr || !readHeader(data, kSearchHeaderBytes)) return failLoad(data);
  const SearchHeader& h = data->header;
  bool ok = false;
  if (h.version >= 5) {
    switch (h.kind) {
      case kSearchKindTown:
        // Towns below version 8 are refused by the mapped loader and so fail here;
        // SearchData_LoadTownsOld is the way in for versions 6 and 7.
        ok = SearchData_LoadMapped(stream, data, mapIndex, memberKind) && SearchData_Finish(data, false);
        break;
      case kSearchKindStreet:
        // The two loaders accept separate versions: the mapped one turns version 5 down before it
        // reads the image, and the old one turns down a newer member whose mapping failed.
        ok = SearchData_LoadStreetMapped(stream, data, mapIndex) || SearchData_LoadStreetOld(data, stream);
        break;
      case kSearchKindObject:
        ok = SearchData_LoadObjects(data, memberKind, mapIndex, loadRecords);
        break;
      default:
        break;
    }
  }
  return ok || failLoad(data);
}
