// Records and name-index entries of a loaded search member, read with every
// offset and length checked against the records that are there.

#include "kwlib/maptool/kwlib.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr double kDegreesPerAngleUnit = 360.0 / 4294967296.0;

bool recordsAreNewLayout(const SearchData* data) {
  return SearchData_IsNewLayout(data) && data->header.kind != kSearchKindObject;
}

// A name of alphabet indices; false when an index lies outside the alphabet.
bool decodeAlphabetName(const SearchData* data, const std::uint8_t* codes, std::uint32_t n, std::u16string* name) {
  const auto* alphabet = static_cast<const char16_t*>(data->alphabet.items);
  name->clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (codes[i] >= data->alphabet.count) return false;
    name->push_back(alphabet[codes[i]]);
  }
  return true;
}

}  // namespace

std::uint32_t SearchData_IndexItemSize(const SearchData* data) {
  return data->currentIndex != nullptr ? data->currentIndex->itemSize : data->nameIndex.itemSize;
}

bool SearchData_EntryRecord(const SearchData* data, bool plainIndex, std::uint32_t position, std::uint32_t* offset,
                            std::uint32_t* wordPosition, std::uint16_t* word) {
  const cArray* index = plainIndex || data->currentIndex == nullptr ? &data->nameIndex : data->currentIndex;
  if (position >= index->count) return false;
  const auto* entry = static_cast<const std::uint8_t*>(index->items) + std::size_t(position) * index->itemSize;
  switch (index->itemSize) {
    case 6: {  // name reference, region word with the house bits
      const std::uint32_t reference = loadU32le(entry);
      *offset = SearchRef_Offset(reference);
      *wordPosition = SearchRef_WordPosition(reference);
      *word = loadU16le(entry + 4);
      return true;
    }
    case 9: {  // record offset, region, second character, 12 + byte position of the word
      *offset = loadU32le(entry);
      *word = loadU16le(entry + 4);
      const std::uint32_t byte = entry[8] & 0x3F;
      *wordPosition = byte >= kSearchRecordHead ? (byte - kSearchRecordHead) / 2 : 0;
      return true;
    }
    case 12: {  // record position, class code, second character, word byte, 0, category
      *offset = loadU32le(entry);
      *word = loadU16le(entry + 10);
      const std::uint32_t byte = entry[8];
      *wordPosition = byte >= kSearchRecordHead ? (byte - kSearchRecordHead) / 2 : 0;
      return true;
    }
    default:
      return false;
  }
}

const std::uint8_t* SearchData_Record(const SearchData* data, std::uint32_t offset, std::uint32_t* available) {
  if (std::uint64_t(offset) + kSearchRecordHead > data->records.count) return nullptr;
  *available = data->records.count - offset;
  return static_cast<const std::uint8_t*>(data->records.items) + offset;
}

std::u16string SearchData_RecordName(const SearchData* data, std::uint32_t offset) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  std::u16string name;
  if (record == nullptr || available <= kSearchRecordHead) return name;
  if (recordsAreNewLayout(data)) {
    const std::uint32_t length = record[kSearchRecordHead];
    if (kSearchRecordHead + 1 + length > available || !decodeAlphabetName(data, record + 13, length, &name)) name.clear();
    return name;
  }
  // UTF-16, zero-terminated, inside the records.
  for (std::uint32_t at = kSearchRecordHead; at + 1 < available; at += 2) {
    const char16_t c = static_cast<char16_t>(loadU16le(record + at));
    if (c == 0) return name;
    name.push_back(c);
  }
  return std::u16string();
}

bool SearchData_RecordPosition(const SearchData* data, std::uint32_t offset, std::int32_t* latitude,
                               std::int32_t* longitude) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr) return false;
  *latitude = static_cast<std::int32_t>(loadU32le(record));
  *longitude = static_cast<std::int32_t>(loadU32le(record + 4));
  return true;
}

bool SearchData_StreetBox(const SearchData* data, std::uint32_t offset, double* south, double* west, double* north,
                          double* east, std::uint32_t* houseCount) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr || !recordsAreNewLayout(data) || available <= kSearchRecordHead) return false;
  const std::uint32_t box = kSearchRecordHead + 1 + record[kSearchRecordHead];
  if (box + 12 > available) return false;
  const std::uint32_t cornerX = loadU32le(record + box) << 4, cornerY = loadU32le(record + box + 4) << 4;
  const std::uint32_t farX = cornerX + (std::uint32_t(loadU16le(record + box + 8)) << 4);
  const std::uint32_t farY = cornerY + (std::uint32_t(loadU16le(record + box + 10)) << 4);
  *west = static_cast<std::int32_t>(cornerX) * kDegreesPerAngleUnit;
  *south = static_cast<std::int32_t>(cornerY) * kDegreesPerAngleUnit;
  *east = static_cast<std::int32_t>(farX) * kDegreesPerAngleUnit;
  *north = static_cast<std::int32_t>(farY) * kDegreesPerAngleUnit;
  *houseCount = loadU16le(record + 10) & 0x7FFF;
  return true;
}

bool SearchData_TownAttributes(const SearchData* data, std::uint32_t offset, std::uint16_t* word, double* hundredths,
                               double* tenfold, std::uint8_t* bytes) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr || data->header.kind != kSearchKindTown || !recordsAreNewLayout(data) ||
      available <= kSearchRecordHead)
    return false;
  const std::uint32_t after = kSearchRecordHead + 1 + record[kSearchRecordHead];
  if (after + 4 > available) return false;
  *word = loadU16le(record + 8);
  bytes[0] = record[10];
  bytes[1] = record[11];
  const std::uint32_t value = loadU32le(record + after);
  *hundredths = (value & 0xFFFF) * 0.01;
  *tenfold = (value >> 16) * 10.0;
  return true;
}
