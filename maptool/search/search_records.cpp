// Records and name-index entries of a loaded search member, read with every
// offset and length checked against the records that are there.

#include <algorithm>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/packed/scramble.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// A full circle is 2^32 units, so a signed 32-bit angle covers -180 up to just under 180 degrees:
// 0x40000000 gives 90, 0xC0000000 read as signed gives -90.
constexpr double kDegreesPerAngleUnit = 360.0 / 4294967296.0;

// Object records are left out whatever the header says about the layout, because their name is
// stored in other ways; code that handles them has to test the kind separately.
bool recordsAreNewLayout(const SearchData* data) {
  return SearchData_IsNewLayout(data) && data->header.kind != kSearchKindObject;
}

// Object records below version 12 fail this test and are then read like old-layout records, with a
// zero-terminated UTF-16 name straight after the head.
bool objectRecordsHaveAttributes(const SearchData* data) {
  return data->header.kind == kSearchKindObject && data->header.version >= 12;
}

// Object record of the packed layout: the 12-byte head, two carried bytes at
// 16, u16 attribute count at 18, attributes from 20: u16 code, u16 type and
// data by type. The text of the attribute with the code (type 4: u16 n and n
// UTF-16 units; type 15: u16 n and n alphabet codes, 1-based, 0 ends).
constexpr std::uint32_t kObjectAttributesAt = 20;

// The first attribute that has both the wanted code and a text type decides the result; one with
// the right code but another type is passed over. On false the text may hold the letters decoded
// before a bad one, so the caller clears it.
bool objectAttributeText(const SearchData* data, const std::uint8_t* record, std::uint32_t available,
                         std::uint16_t wanted, std::u16string* text) {
  text->clear();
  // The record's own length word is cut to the bytes that are left, so a damaged length cannot
  // lead the attribute walk past the end of the records.
  const std::uint32_t length = std::min<std::uint32_t>(loadU16le(record + 8), available);
  if (length < kObjectAttributesAt) return false;
  const std::uint32_t count = loadU16le(record + 18);
  std::uint32_t at = kObjectAttributesAt;
  for (std::uint32_t k = 0; k < count; ++k) {
    SearchAttribute attribute;
    // The count word is only an upper limit: an attribute that does not fit in the length ends the
    // search as a failure, even if more were announced.
    if (!SearchAttribute_Next(record, length, &at, &attribute)) return false;
    const bool wide = attribute.type == kSearchAttrWideText;
    if (attribute.code != wanted || (!wide && attribute.type != kSearchAttrAlphabetText)) continue;
    const std::uint32_t n = attribute.count();
    for (std::uint32_t i = 0; i < n; ++i) {
      if (wide) {
        // SearchAttribute_Next has already checked that the count word and two bytes for each unit
        // lie inside the record, so no further test is needed here.
        text->push_back(static_cast<char16_t>(loadU16le(attribute.value + 2 + 2 * i)));
        continue;
      }
      const std::uint8_t letter = attribute.value[2 + i];
      if (letter == 0) break;
      // Codes start at 1 here, so a code equal to the alphabet's size is still valid: with 40
      // letters, code 40 reads unit 39 and code 41 fails. The names read by decodeAlphabetName
      // start at 0, and there 40 already fails.
      if (letter > data->alphabet.count) return false;
      text->push_back(SearchArray_Unit(&data->alphabet, letter - 1u));
    }
    return true;
  }
  return false;
}

// A name of alphabet indices; false when an index lies outside the alphabet.
bool decodeAlphabetName(const SearchData* data, const std::uint8_t* codes, std::uint32_t n, std::u16string* name) {
  name->clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (codes[i] >= data->alphabet.count) return false;
    name->push_back(SearchArray_Unit(&data->alphabet, codes[i]));
  }
  return true;
}

}  // namespace

// Reads one attribute at *at and moves *at to the one after it. On false *at stays where it was,
// but the code and type in out may already have been overwritten.
bool SearchAttribute_Next(const std::uint8_t* record, std::uint32_t length, std::uint32_t* at, SearchAttribute* out) {
  // Comparing by subtraction, after the test that *at is within the length, keeps a large *at from
  // wrapping round and passing. It also guarantees that length - from below cannot go negative.
  if (*at > length || length - *at < 4) return false;
  out->code = loadU16le(record + *at);
  out->type = loadU16le(record + *at + 2);
  const std::uint32_t from = *at + 4;
  // A type without a case of its own keeps size 0, so the next attribute is expected directly
  // after this one's four-byte head.
  std::uint32_t size = 0;
  switch (out->type) {
    case 1:
    case 2:
      size = 4;
      break;
    case 3:
      size = 8;
      break;
    case kSearchAttrWideText:
    case kSearchAttrWordList:
      if (length - from < 2) return false;
      // The size includes the count word itself: five units take 2 + 2 * 5 = 12 bytes, while five
      // one-byte codes in the case below take 2 + 5 = 7.
      size = 2 + 2 * std::uint32_t(loadU16le(record + from));
      break;
    case 5:
    case kSearchAttrAlphabetText:
      if (length - from < 2) return false;
      size = 2 + std::uint32_t(loadU16le(record + from));
      break;
    default:
      break;
  }
  if (size > length - from) return false;
  out->value = record + from;
  out->size = size;
  *at = from + size;
  return true;
}

// This is the index that SearchData_EntryRecord reads when plainIndex is false: the current one if
// set, otherwise the name index.
std::uint32_t SearchData_IndexItemSize(const SearchData* data) {
  return data->currentIndex != nullptr ? data->currentIndex->itemSize : data->nameIndex.itemSize;
}

// Finds the record behind an index entry. The item size alone selects the entry format, so a 6, 9
// or 12 byte index needs no other marker; for other sizes, or a position past the end, the outputs
// are left untouched.
bool SearchData_EntryRecord(const SearchData* data, bool plainIndex, std::uint32_t position, std::uint32_t* offset,
                            std::uint32_t* wordPosition, std::uint16_t* word) {
  const cArray* index = plainIndex || data->currentIndex == nullptr ? &data->nameIndex : data->currentIndex;
  if (position >= index->count) return false;
  // The product is taken as size_t so that a high position times the item size does not wrap at 32
  // bits on a 64-bit build.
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
      // Only the low six bits hold the position. A value of 18 means byte 18 of the record, six
      // bytes into the UTF-16 name, hence word position (18 - 12) / 2 = 3. Values below 12 give 0
      // instead of wrapping.
      const std::uint32_t byte = entry[8] & 0x3F;
      *wordPosition = byte >= kSearchRecordHead ? (byte - kSearchRecordHead) / 2 : 0;
      return true;
    }
    case 12: {  // record position, class code, second character, word byte, 0, category
      // Records with a wide name at 12 give the word's byte offset in the
      // record; the packed layout's records give its character position.
      *offset = loadU32le(entry);
      *word = loadU16le(entry + 10);
      const std::uint32_t byte = entry[8];
      if (objectRecordsHaveAttributes(data)) *wordPosition = byte;
      else *wordPosition = byte >= kSearchRecordHead ? (byte - kSearchRecordHead) / 2 : 0;
      return true;
    }
    default:
      return false;
  }
}

// Returns a pointer into the loaded records, not a copy, with at least a full head readable behind
// it. When the records are not loaded their count is 0 and the result is null.
const std::uint8_t* SearchData_Record(const SearchData* data, std::uint32_t offset, std::uint32_t* available) {
  // The sum is made in 64 bits; in 32 bits an offset close to 2^32 would wrap to a small number
  // and pass.
  if (std::uint64_t(offset) + kSearchRecordHead > data->records.count) return nullptr;
  *available = data->records.count - offset;
  return static_cast<const std::uint8_t*>(data->records.items) + offset;
}

// An empty result stands both for a record without a name and for one that cannot be read, so
// callers that care must check the record themselves.
std::u16string SearchData_RecordName(const SearchData* data, std::uint32_t offset) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  std::u16string name;
  if (record == nullptr || available <= kSearchRecordHead) return name;
  if (objectRecordsHaveAttributes(data)) {
    if (!objectAttributeText(data, record, available, kSearchObjectNameCode, &name)) name.clear();
    return name;
  }
  if (recordsAreNewLayout(data)) {
    // The byte at 12 counts the letters and the codes follow from 13: a name of five letters needs
    // 12 + 1 + 5 = 18 bytes.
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
  // A name whose terminator is missing is dropped as a whole, not returned cut off at the end of
  // the records.
  return std::u16string();
}

// Gives the first two words of the head as they are stored, without scaling to degrees. Nothing is
// written to the outputs on false.
bool SearchData_RecordPosition(const SearchData* data, std::uint32_t offset, std::int32_t* latitude,
                               std::int32_t* longitude) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr) return false;
  *latitude = static_cast<std::int32_t>(loadU32le(record));
  *longitude = static_cast<std::int32_t>(loadU32le(record + 4));
  return true;
}

// Pass street records only: the layout and the size are tested here, but not the kind. The house
// count is the low 15 bits of the word at 10, with the top bit masked off.
bool SearchData_StreetBox(const SearchData* data, std::uint32_t offset, double* south, double* west, double* north,
                          double* east, std::uint32_t* houseCount) {
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr || !recordsAreNewLayout(data) || available <= kSearchRecordHead) return false;
  // The box has no fixed place, since it follows the name: after five letters it begins at 12 + 1
  // + 5 = 18 and ends at 30.
  const std::uint32_t box = kSearchRecordHead + 1 + record[kSearchRecordHead];
  if (box + 12 > available) return false;
  // Corners are stored in steps of 16 angle units. The shift drops the upper four bits and puts
  // bit 27 in the sign position, so 0x0FFFFFFF becomes 0xFFFFFFF0, which the signed cast below
  // reads as -16.
  const std::uint32_t cornerX = loadU32le(record + box) << 4, cornerY = loadU32le(record + box + 4) << 4;
  // The extents are 16-bit counts of the same steps, so a box spans at most 65535 * 16 units,
  // about 0.088 degrees. Unsigned addition lets a box that crosses the 180th meridian wrap,
  // leaving east smaller than west.
  const std::uint32_t farX = cornerX + (std::uint32_t(loadU16le(record + box + 8)) << 4);
  const std::uint32_t farY = cornerY + (std::uint32_t(loadU16le(record + box + 10)) << 4);
  *west = static_cast<std::int32_t>(cornerX) * kDegreesPerAngleUnit;
  *south = static_cast<std::int32_t>(cornerY) * kDegreesPerAngleUnit;
  *east = static_cast<std::int32_t>(farX) * kDegreesPerAngleUnit;
  *north = static_cast<std::int32_t>(farY) * kDegreesPerAngleUnit;
  *houseCount = loadU16le(record + 10) & 0x7FFF;
  return true;
}

// Needs a new-layout town record, and bytes must have room for two values. The results come partly
// from the head (the word at 8, the bytes at 10 and 11) and partly from the word that follows the
// name.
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
  // Two numbers share this word: 0x000300FA has 250 in its low half, giving 2.5, and 3 in its high
  // half, giving 30.
  const std::uint32_t value = loadU32le(record + after);
  *hundredths = (value & 0xFFFF) * 0.01;
  *tenfold = (value >> 16) * 10.0;
  return true;
}

// Turns an index position into a record offset carrying the kSearchRecordRef flag, by which
// SearchData_GetRecord tells the two apart. An offset that already has that bit set is refused, as
// it could not be told from a flagged one.
std::uint32_t SearchData_EntryToRecordRef(std::uint32_t position, const SearchData* data, bool plainIndex) {
  std::uint32_t offset = 0, wordPosition = 0;
  std::uint16_t word = 0;
  if (!SearchData_EntryRecord(data, plainIndex, position, &offset, &wordPosition, &word) || (offset & kSearchRecordRef))
    return kSearchNoRecord;
  return offset | kSearchRecordRef;
}

namespace {

void recordHead(const std::uint8_t* record, std::uint32_t head[3]) {
  for (int k = 0; k < 3; ++k) head[k] = loadU32le(record + 4 * k);
}

// Bytes of the record at an offset: the length word of new-layout and object
// records, else the head and the zero-terminated wide name.
std::uint32_t recordBytes(const SearchData* data, const std::uint8_t* record, std::uint32_t available) {
  // New town records hold the street count where street records hold their
  // length: the name and two words follow the head.
  if (recordsAreNewLayout(data) && data->header.kind == kSearchKindTown && available > kSearchRecordHead)
    return std::min<std::uint32_t>(kSearchRecordHead + 1 + record[kSearchRecordHead] + 4, available);
  // Raising the length to at least a head ensures that a walk moves forward even when the stored
  // length is 0; the upper limit keeps it within the records.
  if (recordsAreNewLayout(data) || data->header.kind == kSearchKindObject)
    return std::min<std::uint32_t>(std::max<std::uint32_t>(loadU16le(record + 8), kSearchRecordHead), available);
  // Steps over the name by whole units and then adds the terminator: two letters give 12 + 4 + 2 =
  // 18 bytes. Without a terminator the result is held to the bytes available.
  std::uint32_t at = kSearchRecordHead;
  while (at + 1 < available && loadU16le(record + at) != 0) at += 2;
  return std::min(at + 2, available);
}

}  // namespace

bool SearchData_GetEntry(const SearchData* data, std::uint32_t position, std::uint32_t head[3], std::u16string* name) {
  const std::uint32_t reference = SearchData_EntryToRecordRef(position, data, false);
  std::uint32_t available = 0;
  const std::uint8_t* record =
      reference == kSearchNoRecord ? nullptr : SearchData_Record(data, reference & ~kSearchRecordRef, &available);
  if (record == nullptr) return false;
  recordHead(record, head);
  *name = SearchData_RecordName(data, reference & ~kSearchRecordRef);
  return true;
}

// Also serves to walk the records one after the other. The cursor comes back as a plain offset, so
// it must be combined with kSearchRecordRef before being passed in again; otherwise it would be
// taken as an index position.
bool SearchData_GetRecord(const SearchData* data, std::uint32_t head[3], std::uint32_t* cursor,
                          std::uint32_t referenceOrPosition, std::u16string* name) {
  const std::uint32_t reference = (referenceOrPosition & kSearchRecordRef)
                                      ? referenceOrPosition
                                      : SearchData_EntryToRecordRef(referenceOrPosition, data, false);
  if (reference == kSearchNoRecord) return false;
  const std::uint32_t offset = reference & ~kSearchRecordRef;
  std::uint32_t available = 0;
  const std::uint8_t* record = SearchData_Record(data, offset, &available);
  if (record == nullptr) return false;
  recordHead(record, head);
  *name = SearchData_RecordName(data, offset);
  *cursor = offset + recordBytes(data, record, available);
  return true;
}

// Fills the one shared recordBuffer, so the returned pointer holds good only until the next call.
// The byte count is how much was copied, which may run on into following records, not the length
// of this record.
const std::uint8_t* SearchData_ReadRecord(SearchData* data, std::uint32_t offset, std::uint32_t* bytes) {
  cArray& buffer = data->recordBuffer;
  if (buffer.count < kSearchRecordHead) return nullptr;
  auto* out = static_cast<std::uint8_t*>(buffer.items);
  std::uint32_t copied = 0;
  if (data->records.count > 0) {
    std::uint32_t available = 0;
    const std::uint8_t* record = SearchData_Record(data, offset, &available);
    if (record == nullptr) return nullptr;
    copied = std::min(available, buffer.count);
    std::copy_n(record, copied, out);
  } else {
    // Streamed: a buffer's worth from the records' place in the member.
    const ArrayRef& records = data->header.recordArea;
    // A missing stream is given the same value as a failed size query, so one test covers both.
    const std::uint32_t size = data->stream != nullptr ? data->stream->GetSize() : kStreamFailure;
    if (size == kStreamFailure || offset >= records.count) return nullptr;
    const std::uint64_t at = std::uint64_t(records.offset) + offset;
    if (at + kSearchRecordHead > size) return nullptr;
    // Near the end of the stream less than a buffer is read; the check above has made sure that at
    // least the head is there.
    copied = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.count, size - at));
    if (!data->stream->Seek(static_cast<std::uint32_t>(at)) || !KwStream_ReadExact(data->stream, out, copied))
      return nullptr;
    if (data->header.kind == kSearchKindObject && (data->header.flags & kSearchFlagScrambled)) {
      std::uint8_t key[32];
      SearchKey_Get(key);
      // The head has to be unscrambled first, because the length that says how far the body goes
      // is itself scrambled.
      for (std::uint32_t j = 0; j < kSearchRecordHead; ++j) out[j] ^= key[j];
      const std::uint32_t length = loadU16le(out + 8);
      // The length must fit both the buffer and the bytes read, and must cover the head, or the
      // subtraction in the loop below would wrap.
      if (length > buffer.count || length < kSearchRecordHead || length > copied) return nullptr;
      // The key starts over at its first byte for the body: record byte 12 uses key[0], and so
      // does byte 44. Bytes beyond this record stay scrambled.
      for (std::uint32_t i = 0; i < length - kSearchRecordHead; ++i) out[kSearchRecordHead + i] ^= key[i % 32];
    }
  }
  // An object record that is longer than the buffer is refused, not handed out cut short; this
  // also covers records copied from memory.
  if (data->header.kind == kSearchKindObject && loadU16le(out + 8) > buffer.count) return nullptr;
  out[buffer.count - 1] = 0;
  *bytes = copied;
  return out;
}
