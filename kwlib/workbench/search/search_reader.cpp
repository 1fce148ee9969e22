// The search files as read here (header: kwlib/search/search_header.h):
//
//   array (header offset)   item                      read
//   towns (72)              12 bytes: u32 main mark, u16 flags, u16 area,
//                           u32 name position (2-byte units)
//   bytes (88)              1 byte                    as is
//   town names (96)         UTF-16 units
//   letter table (104)      i32 first word, u32 count
//   2-byte array (80)       version 7 and later
//   word index (112)        9 bytes: u32 record, u16 town and flags, u16
//                           second unit, u8 word offset; 12 bytes from
//                           version 7 (then u8 0, u16 object class)
//   2-byte array (128)      version 6 and later
//   record bytes (136)      i32 latitude, i32 longitude, u32 blob offset (type
//                           4: u16 length, u16 name units), UTF-16 name
//   house blobs (144)       i32 west, south, east, north; u16 crossings; u16
//                           houses; 12 bytes per crossing; per house i32
//                           longitude, i32 latitude, text in code page 1251
//   grid cells (120 / 164)  20-byte cells, or sized cells from version 10
//   groups (176), extra (192)

#include "kwlib/workbench/search/search_reader.h"

#include <algorithm>
#include <cstring>

#include "kwlib/packed/scramble.h"
#include "kwlib/search/search_file.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::workbench {

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint32_t kTownBytes = 12;
constexpr std::uint32_t kLetterBytes = 8;
constexpr std::uint32_t kRecordHead = 12;
constexpr std::uint32_t kBlobHead = 20;
constexpr std::uint32_t kCrossingBytes = 12;
constexpr std::uint32_t kMinRecordBuffer = 256;
// Marks a record buffer that holds no reusable record.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;
// 2147483648 units make 180 degrees, so 1073741824 is 90 degrees.
constexpr double kDegreesPerUnit = 180.0 / 2147483648.0;
constexpr std::uint32_t kGridCellBytesOld = 20;
constexpr std::uint32_t kGridGroupBytes = 20;
constexpr std::uint32_t kExtraItemBytes = 12;

double degreesOf(std::int32_t units) { return units * kDegreesPerUnit; }

// Type 4 records keep a length and a unit count where the others keep the house blob offset, so
// visited marks and house blobs do not apply to them.
bool isType4(const SearchReader* r) { return r->header.kind == kSearchKindObject; }

// Reads count items of itemSize bytes at the offset; the region must lie in
// the member.
bool readRegion(SearchReader* r, std::uint32_t offset, std::uint64_t bytes, std::vector<std::uint8_t>* out) {
  out->clear();
  // Summed in 64 bits, so offset 0xFFFFFFF0 with 0x20 bytes gives 0x100000010 and fails instead of
  // wrapping to 0x10. The test also limits the allocation below to the member's size, whatever
  // count the header claims.
  if (std::uint64_t(offset) + bytes > r->streamSize) return false;
  if (bytes == 0) return true;
  out->resize(static_cast<std::size_t>(bytes));
  return r->stream->Seek(offset) && KwStream_ReadExact(r->stream, out->data(), static_cast<std::uint32_t>(bytes));
}

bool readArray(SearchReader* r, const ArrayRef& ref, std::uint32_t itemSize, std::vector<std::uint8_t>* out) {
  return readRegion(r, ref.offset, std::uint64_t(ref.count) * itemSize, out);
}

// Each value is loaded as two bytes, so Item has to be a 2-byte type.
template <typename Item>
bool readUnits(SearchReader* r, const ArrayRef& ref, std::vector<Item>* out) {
  std::vector<std::uint8_t> bytes;
  if (!readArray(r, ref, sizeof(Item), &bytes)) return false;
  out->resize(ref.count);
  for (std::uint32_t i = 0; i < ref.count; ++i) (*out)[i] = static_cast<Item>(loadU16le(bytes.data() + 2 * i));
  return true;
}

// Byte 9 of a 12-byte entry is passed over; a 9-byte entry leaves objectClass at its default.
SearchWordEntry parseWord(const std::uint8_t* at, std::uint32_t entrySize) {
  SearchWordEntry entry;
  entry.record = loadU32le(at);
  entry.townFlags = loadU16le(at + 4);
  entry.second = loadU16le(at + 6);
  entry.wordOffset = at[8];
  if (entrySize >= 12) entry.objectClass = loadU16le(at + 10);
  return entry;
}

bool readWords(SearchReader* r, std::uint32_t first, std::uint32_t count, std::vector<SearchWordEntry>* out) {
  std::vector<std::uint8_t> bytes;
  // Computed in 64 bits and refused above 32 bits, because readRegion takes a 32-bit offset and a
  // cut value would point at other data.
  const std::uint64_t at = r->header.nameIndex.offset + std::uint64_t(first) * r->wordEntrySize;
  if (at > 0xFFFFFFFFu || !readRegion(r, static_cast<std::uint32_t>(at), std::uint64_t(count) * r->wordEntrySize, &bytes))
    return false;
  out->resize(count);
  for (std::uint32_t i = 0; i < count; ++i) (*out)[i] = parseWord(bytes.data() + std::size_t(i) * r->wordEntrySize, r->wordEntrySize);
  return true;
}

// The word entry at index, through the window when the index is not in memory.
bool wordAt(SearchReader* r, std::uint32_t index, SearchWordEntry* entry, std::uint32_t windowSize) {
  if (index >= r->wordCount) return false;
  // The window covers windowFirst up to windowFirst + size, exclusive. The first test keeps the
  // unsigned subtraction in the second from wrapping.
  if (index < r->windowFirst || index - r->windowFirst >= r->window.size()) {
    // With records in memory the window already holds the whole index, so a miss cannot be cured
    // by reading.
    if (r->recordsInMemory) return false;
    // The new window begins at the requested index, which suits forward scans. For index 990 of
    // 1000 entries and a window of 64, ten entries are read.
    const std::uint32_t count = std::min(windowSize, r->wordCount - index);
    if (!readWords(r, index, count, &r->window)) {
      r->window.clear();
      return false;
    }
    r->windowFirst = index;
  }
  *entry = r->window[index - r->windowFirst];
  return true;
}

// The low 12 bits are the town number; the bits above carry other flags. Numbers from
// kSearchNoTown up belong to no town and pass, while a number beyond the town table counts as
// disabled.
bool townEnabled(const SearchReader* r, std::uint32_t townFlags) {
  const std::uint32_t town = townFlags & 0xFFF;
  if (town >= kSearchNoTown) return true;
  return town < r->towns.size() && (r->towns[town].flags & kSearchTownEnabled) != 0;
}

// Each call starts at the first byte of the key, so the head and the rest of a record need a call
// each.
void unscramble(SearchReader* r, std::uint8_t* bytes, std::uint32_t n) {
  std::uint8_t key[kBaseKeySize];
  SearchKey_Get(key);
  if (r->header.version >= 8) Xor_Key32(key, bytes, n);
  else Xor_Byte(key, bytes, n);
}

std::uint32_t longestRecord(const SearchReader* r) { return std::max(kMinRecordBuffer, r->header.largestRecord); }

// The record at offset in the record buffer; false when it cannot be read.
bool fetchRecord(SearchReader* r, std::uint32_t offset, bool* visited) {
  *visited = false;
  // A visited record is not remembered in recordBufferOffset, so a hit here may report visited as
  // false.
  if (offset != kNoOffset && offset == r->recordBufferOffset) return true;
  // Forgotten before the buffer is overwritten; otherwise a failed read would leave the old offset
  // standing for wrong bytes.
  r->recordBufferOffset = kNoOffset;
  const std::uint32_t arrayBytes = r->header.recordArea.count;
  if (offset >= arrayBytes) return false;
  // A street record's length is not known beforehand, so the longest possible one is read, cut at
  // the end of the array: offset 900 of 1000 bytes gives 100 bytes at most. The tail may belong to
  // following records.
  const std::uint32_t n = std::min(longestRecord(r), arrayBytes - offset);
  if (n < kRecordHead) return false;
  r->recordBuffer.assign(n + 2, 0);
  if (r->recordsInMemory) {
    std::memcpy(r->recordBuffer.data(), r->records.data() + offset, n);
    // Visited marks are written into the copy in memory, so a record read from the stream is not
    // tested for one.
    if (!isType4(r)) *visited = (loadU32le(r->records.data() + offset + 8) & kSearchVisitedBit) != 0;
  } else {
    if (!r->stream->Seek(r->header.recordArea.offset + offset) || !KwStream_ReadExact(r->stream, r->recordBuffer.data(), n))
      return false;
    if (isType4(r) && (r->header.flags & kSearchFlagScrambled) != 0) {
      unscramble(r, r->recordBuffer.data(), kRecordHead);
      unscramble(r, r->recordBuffer.data() + kRecordHead, n - kRecordHead);
    }
  }
  if (isType4(r) && loadU16le(r->recordBuffer.data() + 8) > longestRecord(r)) return false;
  // The last whole code unit read ends the name whatever the data holds.
  const std::uint32_t units = (n - kRecordHead) / 2;
  // With n = 100 there are 44 units, and bytes 98 and 99 are cleared.
  if (units > 0) {
    r->recordBuffer[kRecordHead + 2 * (units - 1)] = 0;
    r->recordBuffer[kRecordHead + 2 * (units - 1) + 1] = 0;
  }
  r->recordBufferBytes = n;
  // A visited record is fetched again next time, so that its mark is tested again.
  if (!*visited) r->recordBufferOffset = offset;
  return true;
}

// Positions outside the bytes read give 0, which ends the loops over a name.
char16_t unitAt(const SearchReader* r, std::uint32_t byte) {
  return byte + 1 < r->recordBufferBytes ? static_cast<char16_t>(loadU16le(r->recordBuffer.data() + byte)) : 0;
}

// The byte position of the word's first character (separators skipped).
std::uint32_t wordStart(const SearchReader* r, std::uint32_t byte) {
  while (unitAt(r, byte) != 0 && SearchSeparator_Is(unitAt(r, byte))) byte += 2;
  return byte;
}

// -2 unreadable, 2 visited, -1 the text sorts before the word (longer set
// when the text is a prefix of it), 0 equal, 1 the text sorts after it.
int compareWord(SearchReader* r, std::uint32_t index, bool* longer, std::uint32_t windowSize = kSearchWordWindow) {
  *longer = false;
  SearchWordEntry entry;
  bool visited = false;
  if (!wordAt(r, index, &entry, windowSize) || !fetchRecord(r, entry.record, &visited)) return -2;
  if (visited) return 2;
  // The offset counts bytes from the start of the record, so 12 is the first character of the name
  // and a smaller one would point into the head.
  if (entry.wordOffset < kRecordHead) return -2;
  std::uint32_t at = wordStart(r, entry.wordOffset);
  // SetText has already upper-cased the text, so just the word's side is converted. A word that
  // ends early yields 0, which is below any letter: text ABC against the word AB gives 1.
  for (const char16_t t : r->text) {
    const char16_t w = wchar_ToUpper(unitAt(r, at));
    if (t < w) return -1;
    if (t > w) return 1;
    at += 2;
  }
  // The comparison runs to the end of the name, not to the end of the word: text ABC gives 0 for a
  // name ending in ABC, and -1 with longer set for ABCD or for ABC followed by another word.
  if (unitAt(r, at) == 0) return 0;
  *longer = true;
  return -1;
}

// Accepts an equal word and one that merely begins with the text.
bool matches(int comparison, bool longer) { return comparison == 0 || (comparison == -1 && longer); }

// The first entry of [first, first + count) whose word is not below the text.
std::int64_t findFirst(SearchReader* r, std::uint32_t first, std::uint32_t count) {
  // A binary search over a half-open range; it relies on entries sorted by upper-cased word.
  // letterOf has clamped count, so the sum cannot wrap. For AA, AB, ABC, B and the text AB it
  // tests entries 2, 1 and 0 and ends with low = 1.
  std::uint32_t low = first, high = first + count;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    bool longer = false;
    const int c = compareWord(r, middle, &longer);
    // One unreadable record ends the search, since there is no telling which half to go on with.
    if (c == -2) return -1;
    // A visited record has no known place in the order. SetText clears the marks before it
    // searches, so that they do not steer the halving.
    if (c == 1 || c == 2) low = middle + 1;
    else high = middle;
  }
  if (low >= first + count) return -1;
  bool longer = false;
  // low is merely the first entry not below the text, so it still has to be compared: it may begin
  // with something else.
  const int c = compareWord(r, low, &longer);
  return matches(c, longer) ? std::int64_t(low) : -1;
}

// The word against the text, upper-cased, passing over the numero sign in
// the word: -1 below, 1 above and not starting with the text, 0 when it
// starts with it (*follower then holds the upper-cased next character).
int compareSkippingNumero(const std::u16string& word, const std::u16string& text, char16_t* follower) {
  // The word ABC against the text AB gives 0 and the follower C. A word that runs out before the
  // text counts as 0 there and so as below it.
  std::size_t i = 0;
  for (const char16_t t : text) {
    while (i < word.size() && word[i] == u'\u2116') ++i;
    const char16_t w = i < word.size() ? wchar_ToUpper(word[i]) : 0;
    if (w != t) return w < t ? -1 : 1;
    ++i;
  }
  while (i < word.size() && word[i] == u'\u2116') ++i;
  *follower = i < word.size() ? wchar_ToUpper(word[i]) : 0;
  return 0;
}

// Drops a letter equal to the one before it, not one seen earlier: B, B, C, B becomes B, C, B.
void appendLetter(std::u16string* letters, char16_t letter) {
  if (letter != 0 && (letters->empty() || letters->back() != letter)) letters->push_back(letter);
}

// The table is indexed by the code unit itself, and a negative first entry means no words. The
// count is cut to the index: first 90 and count 20 with 100 words gives 10. Callers can therefore
// add first and count freely.
bool letterOf(const SearchReader* r, char16_t letter, std::uint32_t* first, std::uint32_t* count) {
  if (letter >= r->letterFirst.size() || r->letterFirst[letter] < 0) return false;
  *first = static_cast<std::uint32_t>(r->letterFirst[letter]);
  *count = r->letterCount[letter];
  if (*first >= r->wordCount) return false;
  *count = std::min(*count, r->wordCount - *first);
  return *count > 0;
}

// Collects the characters that could follow the text. Without a text it offers letters of the
// table, after one letter the second units from the word index, and after more it has to read the
// records.
void nextLetters(SearchReader* r, std::u16string* letters) {
  letters->clear();
  if (r->header.kind == kSearchKindAddressSystem) return;
  SearchWordEntry entry;
  if (r->text.empty()) {
    // A letter is offered as soon as one of its words belongs to an enabled town; the scan of that
    // letter stops there. Unit 0 is left out because it ends a text.
    for (std::uint32_t c = 1; c < r->letterFirst.size(); ++c) {
      std::uint32_t first = 0, count = 0;
      if (!letterOf(r, static_cast<char16_t>(c), &first, &count)) continue;
      for (std::uint32_t k = 0; k < count; ++k) {
        if (!wordAt(r, first + k, &entry, kSearchLetterWindow)) break;
        if (townEnabled(r, entry.townFlags)) {
          letters->push_back(static_cast<char16_t>(c));
          break;
        }
      }
    }
    return;
  }
  std::uint32_t first = 0, count = 0;
  if (!letterOf(r, r->text[0], &first, &count)) return;
  if (r->text.size() == 1) {
    // Too many words for one letter means no suggestions instead of a long scan.
    if (count > kSearchNextLetterLimit) return;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (!wordAt(r, first + k, &entry, kSearchLetterWindow)) return;
      if (townEnabled(r, entry.townFlags)) appendLetter(letters, wchar_ToUpper(entry.second));
    }
    return;
  }
  // Gathered apart from the result, so that each early return below leaves the caller's letters
  // empty instead of incomplete.
  std::u16string found;
  std::uint32_t counted = 0;
  const std::uint32_t start = r->current >= 0 ? static_cast<std::uint32_t>(r->current) : first;
  for (std::uint32_t index = start; index < first + count; ++index) {
    if (!wordAt(r, index, &entry, kSearchLetterWindow)) return;
    // The second unit in the index rules out entries without fetching their records.
    if (!townEnabled(r, entry.townFlags) || wchar_ToUpper(entry.second) < r->text[1]) continue;
    bool visited = false;
    if (!fetchRecord(r, entry.record, &visited)) return;
    if (visited) continue;
    // Counts records that were really looked at; going past the limit by more than one gives up
    // without suggestions.
    if (++counted > kSearchNextLetterLimit + 1) return;
    if (entry.wordOffset < kRecordHead) return;
    const std::uint32_t at = wordStart(r, entry.wordOffset);
    std::u16string word;
    for (std::uint32_t b = at; unitAt(r, b) != 0; b += 2) word.push_back(unitAt(r, b));
    // A word no longer than the text cannot have a next character.
    if (word.size() <= r->text.size()) continue;
    char16_t follower = 0;
    const int c = compareSkippingNumero(word, r->text, &follower);
    if (c < 0) continue;
    // The words are sorted, so once one lies above the text the rest need no look.
    if (c > 0) break;
    appendLetter(&found, follower);
  }
  *letters = found;
}

// A house entry at the byte position of the blob: position and text.
bool readHouse(SearchReader* r, std::uint32_t* position, std::int32_t* lon, std::int32_t* lat, std::string* text) {
  const std::uint32_t at = *position;
  // Nine bytes are the least an entry can take: two 4-byte coordinates and the zero that ends the
  // text.
  if (std::uint64_t(at) + 9 > r->blobBytes) return false;
  *lon = static_cast<std::int32_t>(loadU32le(r->blobBuffer.data() + at));
  *lat = static_cast<std::int32_t>(loadU32le(r->blobBuffer.data() + at + 4));
  std::uint32_t end = at + 8;
  while (end < r->blobBytes && r->blobBuffer[end] != 0) ++end;
  if (end >= r->blobBytes) return false;
  // For an entry at 20 whose zero is at 31, the text is the three bytes from 28 and the next entry
  // starts at 32. The position moves on success alone, which lets NextHouse look ahead.
  text->assign(reinterpret_cast<const char*>(r->blobBuffer.data() + at + 8), end - at - 8);
  *position = end + 1;
  return true;
}

std::u16string wideOf(const std::string& text) {
  // Code page 1251 has one byte per character, so one unit per byte plus the final zero is enough.
  std::vector<char16_t> wide(text.size() + 1, 0);
  CodePageToWide(1251, 0, text.c_str(), static_cast<std::int32_t>(text.size()), wide.data(),
                 static_cast<std::int32_t>(wide.size()));
  return std::u16string(wide.data());
}

// Optional blanks and tabs, an optional minus and decimal digits; *digits
// tells whether any digit was read.
std::int64_t leadingNumber(const char* text, bool* digits = nullptr) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (negative) ++text;
  std::int64_t value = 0;
  bool any = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Wraps in 32 bits through unsigned arithmetic, since signed overflow would be undefined:
    // 4294967297 becomes 1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 10u + static_cast<std::uint32_t>(*text - '0'));
    any = true;
  }
  if (digits) *digits = any;
  return negative ? -value : value;
}

std::u16string decimal(std::int64_t value) {
  const std::string text = std::to_string(static_cast<std::int32_t>(value));
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// Guards the street loader; loadGrid has its own version test. Version 5 is enough for streets and
// address systems, towns need 6 and objects 10.
bool SearchReader_AcceptsHeader(const SearchHeader& h) {
  if (h.version < 5) return false;
  switch (h.kind) {
    case kSearchKindTown: return h.version >= 6;
    case kSearchKindStreet:
    case kSearchKindAddressSystem: return true;
    case kSearchKindObject: return h.version >= 10;
    default: return false;
  }
}

// Overwrites the stream pointer without deleting the stream, so it is meant for a reader that
// holds none; a used reader goes through SearchReader_Reset.
void SearchReader_Init(SearchReader* reader) {
  *reader = SearchReader{};
  SearchReader_Reset(reader);
}

void SearchReader_Destroy(SearchReader* reader) {
  SearchReader_Reset(reader);
  *reader = SearchReader{};
}

void SearchReader_Reset(SearchReader* reader) {
  // The reader owns its stream, and the assignment below would lose the pointer.
  KwStreamPtr_Delete(&reader->stream);
  *reader = SearchReader{};
}

namespace {

bool readHeader(SearchReader* r, KwStream* stream) {
  // Stored before the first test, so that the caller's reset deletes the stream on every failure.
  r->stream = stream;
  if (stream == nullptr || !stream->Rewind()) return false;
  const std::uint32_t size = stream->GetSize();
  // An unknown size becomes 0, which makes readRegion refuse every region that is not empty.
  r->streamSize = size == kStreamFailure ? 0 : size;
  std::uint8_t bytes[kSearchHeaderWorkbenchBytes];
  return KwStream_ReadExact(stream, bytes, sizeof bytes) && SearchHeader_Read(bytes, sizeof bytes, &r->header);
}

bool readTownsAndLetters(SearchReader* r) {
  const SearchHeader& h = r->header;
  std::vector<std::uint8_t> bytes;
  if (!readArray(r, h.regions, kTownBytes, &bytes)) return false;
  r->towns.resize(h.regions.count);
  for (std::uint32_t i = 0; i < h.regions.count; ++i) {
    const std::uint8_t* at = bytes.data() + std::size_t(i) * kTownBytes;
    // The enabled bit is switched on for each town regardless of the file, so a fresh reader
    // searches all towns.
    r->towns[i] = SearchTownRecord{loadU32le(at), static_cast<std::uint16_t>(loadU16le(at + 4) | kSearchTownEnabled),
                                   loadU16le(at + 6), loadU32le(at + 8)};
  }
  if (!readArray(r, h.narrowNames, 1, &r->bytes88) || !readUnits(r, h.wideNames, &r->townNames)) return false;
  if (!readArray(r, h.letters, kLetterBytes, &bytes)) return false;
  r->letterFirst.resize(h.letters.count);
  r->letterCount.resize(h.letters.count);
  for (std::uint32_t i = 0; i < h.letters.count; ++i) {
    r->letterFirst[i] = static_cast<std::int32_t>(loadU32le(bytes.data() + std::size_t(i) * kLetterBytes));
    r->letterCount[i] = loadU32le(bytes.data() + std::size_t(i) * kLetterBytes + 4);
  }
  if (h.version >= 6 && !readUnits(r, h.words16, &r->words128)) return false;
  if (h.version >= 7 && !readUnits(r, h.classCodes, &r->words80)) return false;
  // Has to be set before the checks below and before readWords, which both multiply by it.
  r->wordEntrySize = h.version >= 7 ? 12 : 9;
  r->wordCount = h.nameIndex.count;
  // The arrays read later on demand must lie in the member as well.
  const auto inside = [r](const ArrayRef& ref, std::uint64_t itemSize) {
    return std::uint64_t(ref.offset) + ref.count * itemSize <= r->streamSize;
  };
  // Because the record area ends within the member, fetchRecord can add its offset and a record
  // offset in 32 bits without wrapping.
  return inside(h.nameIndex, r->wordEntrySize) && inside(h.recordArea, 1) && inside(h.houseBlocks, 1);
}

// Sorts town numbers and leaves the towns in place, because word entries refer to a town by its
// position.
void buildTownOrder(SearchReader* r) {
  r->townOrder.resize(r->towns.size());
  for (std::uint32_t i = 0; i < r->townOrder.size(); ++i) r->townOrder[i] = i;
  std::stable_sort(r->townOrder.begin(), r->townOrder.end(), [r](std::uint32_t a, std::uint32_t b) {
    const char16_t* x = SearchReader_TownName(r, a);
    const char16_t* y = SearchReader_TownName(r, b);
    for (; x && y && *x && *y; ++x, ++y) {
      const char16_t p = wchar_ToUpper(*x), q = wchar_ToUpper(*y);
      if (p != q) return p < q;
    }
    // Reached when one name has ended: the shorter name comes first, and a missing name counts as
    // empty. Equal names keep the file's order through the stable sort.
    return (x ? *x : 0) == 0 && (y ? *y : 0) != 0;
  });
}

// Scrambled type-4 records are cleared in memory, record by record, each
// head and rest from key byte 0.
bool unscrambleRecords(SearchReader* r) {
  std::uint32_t at = 0;
  const auto size = static_cast<std::uint32_t>(r->records.size());
  while (at < size) {
    if (size - at < kRecordHead) return false;
    // The head is cleared in a copy first, just to learn the length; the record itself stays
    // unchanged until that length has been checked.
    std::uint8_t head[kRecordHead];
    std::memcpy(head, r->records.data() + at, kRecordHead);
    unscramble(r, head, kRecordHead);
    const std::uint32_t length = loadU16le(head + 8);
    // The length includes the head, so 40 means 12 bytes of head and 28 of rest. Below 12 the
    // subtraction further down would wrap, and a length of 0 would not advance the loop.
    if (length < kRecordHead || length > size - at) return false;
    unscramble(r, r->records.data() + at, kRecordHead);
    unscramble(r, r->records.data() + at + kRecordHead, length - kRecordHead);
    at += length;
  }
  // Keeps the header in step with the records as they are now held.
  r->header.flags &= ~kSearchFlagScrambled;
  return true;
}

bool readGridCells(SearchReader* r) {
  const SearchHeader& h = r->header;
  if (h.version >= 10) {
    const std::uint32_t size = h.objectCells.itemSize & 0xFFFF;
    // Twelve bytes keep the first word apart from the last two, which loadGrid overwrites.
    if (size < 12 || !readArray(r, ArrayRef{h.objectCells.offset, h.objectCells.count}, size, &r->gridCells))
      return false;
    r->gridCellSize = size;
  } else {
    if (!readArray(r, h.cells, kGridCellBytesOld, &r->gridCells)) return false;
    r->gridCellSize = kGridCellBytesOld;
  }
  return true;
}

// Each word's cell: the non-empty cell whose record range holds its record.
void indexWordCells(SearchReader* r) {
  struct Range {
    std::uint64_t begin, end;
    std::int32_t cell;
  };
  std::vector<Range> ranges;
  const std::size_t cells = r->gridCells.size() / std::max(1u, r->gridCellSize);
  for (std::size_t c = 0; c < cells; ++c) {
    const std::uint8_t* cell = r->gridCells.data() + c * r->gridCellSize;
    const std::uint64_t begin = loadU32le(cell), length = loadU32le(cell + 4);
    // An empty cell can hold no record and could share its begin with the next cell, hiding it
    // from the search below.
    if (length > 0) ranges.push_back(Range{begin, begin + length, static_cast<std::int32_t>(c)});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  r->wordCells.assign(r->wordCount, -1);
  // Relies on the window holding the index from entry 0, as loadStreets arranges before the call.
  for (std::uint32_t w = 0; w < r->wordCount && w < r->window.size(); ++w) {
    const std::uint64_t record = r->window[w].record;
    // Finds the first range that begins after the record; the one before it is the sole candidate.
    // With ranges 0 to 100 and 150 to 200, record 150 falls in the second, while record 120 lies
    // past the end of the first and stays at -1.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), record,
                                  [](std::uint64_t value, const Range& range) { return value < range.begin; });
    if (after != ranges.begin() && record < std::prev(after)->end) r->wordCells[w] = std::prev(after)->cell;
  }
}

int loadStreets(SearchReader* r, std::int32_t member, std::int32_t mapIndex, int recordsInMemory) {
  if (!SearchReader_AcceptsHeader(r->header) || !readTownsAndLetters(r)) return 0;
  buildTownOrder(r);
  // The buffers never need more than the arrays they read from hold.
  r->recordBuffer.assign(std::min(longestRecord(r), r->header.recordArea.count) + 2, 0);
  const std::uint32_t blobLimit = std::min(r->header.houseBlockBuffer, r->header.houseBlocks.count);
  // A buffer left empty means there are no house blobs, and SelectStreet then returns 0.
  if (blobLimit != 0) r->blobBuffer.assign(blobLimit, 0);
  r->recordsInMemory = recordsInMemory != 0;
  // Type 4 needs the whole index for a moment even when records stay in the stream, because
  // indexWordCells goes through every word.
  if (r->recordsInMemory || isType4(r)) {
    if (!readWords(r, 0, r->wordCount, &r->window)) return 0;
    r->windowFirst = 0;
  }
  if (r->recordsInMemory) {
    if (!readArray(r, r->header.recordArea, 1, &r->records)) return 0;
    // Records left in the stream stay scrambled there; fetchRecord clears each one as it reads it.
    if (isType4(r) && (r->header.flags & kSearchFlagScrambled) != 0 && !unscrambleRecords(r)) return 0;
  }
  if (isType4(r)) {
    if (!readGridCells(r)) return 0;
    indexWordCells(r);
    // The complete index is dropped again, and wordAt then reads windows on demand.
    if (!r->recordsInMemory) r->window.clear();
  }
  r->member = member;
  r->mapIndex = mapIndex;
  // Set last: SetText, WordHit and SelectStreet refuse a reader without it.
  r->loaded = true;
  return 1;
}

int loadGrid(SearchReader* r, std::int32_t member, std::int32_t mapIndex) {
  const SearchHeader& h = r->header;
  if (h.version < 7 || !readUnits(r, h.words16, &r->words128) || !readGridCells(r)) return 0;
  // One cell per column and row is required. readGridCells has set a size of at least 12, so the
  // division is sound.
  if (r->gridCells.size() / r->gridCellSize != std::uint64_t(h.columns) * h.rows) return 0;
  if (h.version >= 10) {
    if (!readArray(r, ArrayRef{h.categoryRuns.offset, h.categoryRuns.count}, kGridGroupBytes, &r->gridGroups))
      return 0;
    if (h.version >= 11 &&
        !readArray(r, ArrayRef{h.extraItems.offset, h.extraItems.count}, kExtraItemBytes, &r->gridExtra))
      return 0;
  }
  // The cells' last two words are the reader's own, -1 and 0.
  for (std::size_t at = 0; at + r->gridCellSize <= r->gridCells.size(); at += r->gridCellSize) {
    std::uint8_t* cell = r->gridCells.data() + at;
    r->gridFirstMax = std::max(r->gridFirstMax, loadU32le(cell));
    // In a 20-byte cell these are bytes 12 to 15 and 16 to 19; what the file held there is lost.
    platform::bytes::storeU32le(cell + r->gridCellSize - 8, 0xFFFFFFFF);
    platform::bytes::storeU32le(cell + r->gridCellSize - 4, 0);
  }
  r->member = member;
  r->mapIndex = mapIndex;
  r->loaded = true;
  return 1;
}

// The hit of a word entry whose record is in the record buffer.
void fillHit(const SearchReader* r, const SearchWordEntry& entry, std::uint32_t index, SearchHit* hit) {
  hit->name.clear();
  for (std::uint32_t b = kRecordHead; unitAt(r, b) != 0; b += 2) hit->name.push_back(unitAt(r, b));
  // Turns a byte offset in the record into a character index in the name: 18 becomes (18 - 12) / 2
  // = 3.
  hit->wordOffset = entry.wordOffset >= kRecordHead ? (entry.wordOffset - kRecordHead) / 2 : 0;
  hit->latitude = degreesOf(static_cast<std::int32_t>(loadU32le(r->recordBuffer.data())));
  hit->longitude = degreesOf(static_cast<std::int32_t>(loadU32le(r->recordBuffer.data() + 4)));
  // A value of 0x8005 is town 5 with manyHouses set.
  hit->town = entry.townFlags & 0xFFF;
  hit->manyHouses = (entry.townFlags & 0x8000) != 0;
  hit->fewHouses = (entry.townFlags & 0x4000) != 0;
  hit->word = static_cast<std::int32_t>(index);
  hit->recordOffset = entry.record;
  // The visited mark shares this word with the blob offset and has to be masked out.
  hit->blob = isType4(r) ? 0 : loadU32le(r->recordBuffer.data() + 8) & ~kSearchVisitedBit;
}

}  // namespace

// Takes over the stream: it is deleted on failure, or later by a reset. It must not be the stream
// the reader already holds, because the first step deletes that one.
int SearchReader_LoadStreets(SearchReader* reader, KwStream* stream, std::int32_t member, std::int32_t mapIndex,
                             int recordsInMemory) {
  SearchReader_Reset(reader);
  if (readHeader(reader, stream) && loadStreets(reader, member, mapIndex, recordsInMemory)) return 1;
  SearchReader_Reset(reader);
  return 0;
}

int SearchReader_LoadGrid(SearchReader* reader, KwStream* stream, std::int32_t member, std::int32_t mapIndex) {
  SearchReader_Reset(reader);
  if (readHeader(reader, stream) && loadGrid(reader, member, mapIndex)) return 1;
  SearchReader_Reset(reader);
  return 0;
}

std::uint32_t SearchReader_TownCount(const SearchReader* reader) {
  return static_cast<std::uint32_t>(reader->towns.size());
}

const char16_t* SearchReader_TownName(const SearchReader* reader, std::uint32_t index) {
  // Lets a caller pass the town and flags of a word entry as they are.
  index &= 0xFFF;
  if (index >= reader->towns.size()) return nullptr;
  const std::uint32_t at = reader->towns[index].namePosition;
  if (at >= reader->townNames.size()) return nullptr;
  // The name must end inside the text.
  if (std::find(reader->townNames.begin() + at, reader->townNames.end(), u'\0') == reader->townNames.end())
    return nullptr;
  // Points into the reader's own text, so it is valid until the reader is reset or loaded again.
  return reader->townNames.data() + at;
}

// SetText and Next test the bit as they go, so a change affects hits still to come; letters
// already returned are not updated.
void SearchReader_EnableTowns(SearchReader* reader, bool on) {
  for (SearchTownRecord& town : reader->towns)
    town.flags = static_cast<std::uint16_t>(on ? town.flags | kSearchTownEnabled : town.flags & ~kSearchTownEnabled);
}

// Finds the first candidate and the possible next letters, after which SearchReader_Next fetches
// the hits. A null text repeats the search with the former text, for example after towns were
// switched.
int SearchReader_SetText(SearchReader* reader, const char16_t* text, std::u16string* letters) {
  SearchReader* r = reader;
  letters->clear();
  // Cleared before any test, so that after a return of 0 Next finds nothing left from an earlier
  // search.
  r->current = -1;
  r->found = false;
  if (!r->loaded) return 0;
  if (text != nullptr) {
    r->text = text;
    for (char16_t& c : r->text) c = wchar_ToUpper(c);
  }
  // A file without a town table passes; one whose towns are all disabled cannot give a hit.
  if (!r->towns.empty() &&
      std::none_of(r->towns.begin(), r->towns.end(), [](const SearchTownRecord& t) { return t.flags & kSearchTownEnabled; }))
    return 0;
  // A new search starts without visited marks, so records marked during the last one can be found
  // again.
  if (r->recordsInMemory && !isType4(r)) {
    for (const SearchWordEntry& entry : r->window)
      if (std::uint64_t(entry.record) + kRecordHead <= r->records.size())
        platform::bytes::storeU32le(r->records.data() + entry.record + 8,
                                    loadU32le(r->records.data() + entry.record + 8) & ~kSearchVisitedBit);
  }
  r->recordBufferOffset = kNoOffset;
  std::uint32_t first = 0, count = 0;
  SearchWordEntry entry;
  if (r->text.empty()) {
    // Without a text the search starts at the smallest first entry in the letter table, whichever
    // letter owns it.
    std::int64_t smallest = -1;
    for (std::size_t c = 0; c < r->letterFirst.size(); ++c)
      if (r->letterFirst[c] >= 0 && (smallest < 0 || r->letterFirst[c] < smallest)) smallest = r->letterFirst[c];
    if (smallest >= 0 && smallest < r->wordCount) r->current = smallest;
  } else if (letterOf(r, r->text[0], &first, &count)) {
    r->letterFirstIndex = first;
    r->letterEntries = count;
    if (r->text.size() == 1) {
      // The town is not tested here; Next skips entries of disabled towns.
      r->current = first;
    } else if (r->text.size() == 2) {
      // Two characters can be decided from the index alone, so no record is read.
      for (std::uint32_t k = 0; k < count && r->current < 0; ++k) {
        if (!wordAt(r, first + k, &entry, kSearchWordWindow)) break;
        if (wchar_ToUpper(entry.second) == r->text[1] && townEnabled(r, entry.townFlags)) r->current = first + k;
      }
    } else {
      // From three characters on the records have to be read, and halving the range keeps their
      // number small.
      r->current = findFirst(r, first, count);
    }
  }
  if (r->current < 0) return 0;
  r->found = true;
  // Has to follow the search, because nextLetters starts its scan at current.
  nextLetters(r, letters);
  return 1;
}

int SearchReader_Next(SearchReader* reader, SearchHit* hit) {
  SearchReader* r = reader;
  if (!r->found || r->current < 0) return 0;
  SearchWordEntry entry;
  for (; r->current < r->wordCount; ++r->current) {
    const auto index = static_cast<std::uint32_t>(r->current);
    if (!wordAt(r, index, &entry, kSearchWordWindow)) break;
    // Tested before the comparison, which saves fetching the record.
    if (!townEnabled(r, entry.townFlags)) continue;
    bool longer = false;
    const int c = compareWord(r, index, &longer);
    // A word still below the text may be followed by matches, and a visited record is passed over;
    // neither ends the search.
    if (c == 1 || c == 2) continue;
    // A word above the text ends the search because the index is sorted; an unreadable record ends
    // it too.
    if (!matches(c, longer)) break;
    fillHit(r, entry, index, hit);
    // The return bypasses the loop's own increment, and without this step the next call would
    // report the same word.
    ++r->current;
    return 1;
  }
  r->found = false;
  return 0;
}

// The mark is set in the record and not in the word entry, so other words of the same name that
// share the record are passed over as well.
void SearchReader_MarkVisited(SearchReader* reader, std::int32_t word) {
  SearchWordEntry entry;
  if (!reader->recordsInMemory || isType4(reader) || word < 0 ||
      !wordAt(reader, static_cast<std::uint32_t>(word), &entry, kSearchWordWindow) ||
      std::uint64_t(entry.record) + kRecordHead > reader->records.size())
    return;
  std::uint8_t* blob = reader->records.data() + entry.record + 8;
  platform::bytes::storeU32le(blob, loadU32le(blob) | kSearchVisitedBit);
  // The buffer may hold this record as unvisited, and fetchRecord would then answer from it.
  reader->recordBufferOffset = kNoOffset;
}

std::int32_t SearchReader_WordCell(const SearchReader* reader, std::int32_t word) {
  // The table is filled for type 4 files alone, so other files get -1 for each word.
  if (word < 0 || static_cast<std::size_t>(word) >= reader->wordCells.size()) return -1;
  return reader->wordCells[static_cast<std::size_t>(word)];
}

bool SearchReader_Word(SearchReader* reader, std::uint32_t index, SearchWordEntry* entry) {
  return reader->loaded && wordAt(reader, index, entry, kSearchWordWindow);
}

// Fetches a hit by its index and ignores disabled towns and visited marks.
int SearchReader_WordHit(SearchReader* reader, std::uint32_t word, SearchHit* hit) {
  SearchWordEntry entry;
  bool visited = false;
  if (!reader->loaded || !wordAt(reader, word, &entry, kSearchWordWindow) ||
      !fetchRecord(reader, entry.record, &visited))
    return 0;
  fillHit(reader, entry, word, hit);
  return 1;
}

int SearchReader_SelectStreet(SearchReader* reader, std::int32_t word, SearchStreetBlob* street) {
  SearchReader* r = reader;
  // Drops the previous street first, so a failure leaves no houses or crossings of it to be read.
  r->houseCount = r->houseNext = r->crossingCount = r->blobBytes = 0;
  r->rangeActive = false;
  SearchWordEntry entry;
  bool visited = false;
  if (!r->loaded || isType4(r) || word < 0 || r->blobBuffer.empty() ||
      !wordAt(r, static_cast<std::uint32_t>(word), &entry, kSearchWordWindow) || !fetchRecord(r, entry.record, &visited))
    return 0;
  const std::uint32_t blob = loadU32le(r->recordBuffer.data() + 8) & ~kSearchVisitedBit;
  const ArrayRef& blobs = r->header.houseBlocks;
  if (blob >= blobs.count) return 0;
  // The blob's own length is not recorded, so as much as fits is read: with a buffer of 4096 and
  // blob 9000 of 10000 bytes, that is 1000.
  const std::uint32_t n = std::min(static_cast<std::uint32_t>(r->blobBuffer.size()), blobs.count - blob);
  if (n < kBlobHead || std::uint64_t(blobs.offset) + blob + n > r->streamSize ||
      !r->stream->Seek(blobs.offset + blob) || !KwStream_ReadExact(r->stream, r->blobBuffer.data(), n))
    return 0;
  r->blobBytes = n;
  const std::uint8_t* head = r->blobBuffer.data();
  *street = SearchStreetBlob{static_cast<std::int32_t>(loadU32le(head)), static_cast<std::int32_t>(loadU32le(head + 4)),
                             static_cast<std::int32_t>(loadU32le(head + 8)),
                             static_cast<std::int32_t>(loadU32le(head + 12)), loadU16le(head + 16), loadU16le(head + 18)};
  r->crossingCount = street->crossings;
  r->houseCount = street->houses;
  // Houses follow the crossings, so three crossings put the first house at 20 + 36 = 56. If that
  // lies beyond the bytes read, the street has no houses to offer.
  r->housePosition = kBlobHead + street->crossings * kCrossingBytes;
  if (r->housePosition > n) r->houseCount = 0;
  return 1;
}

int SearchReader_Crossing(const SearchReader* reader, std::uint32_t k, std::uint32_t* word, std::int32_t* latitude,
                          std::int32_t* longitude) {
  const std::uint64_t at = kBlobHead + std::uint64_t(k) * kCrossingBytes;
  // The count comes from the file, so each crossing is also checked against the bytes read:
  // crossing 2 starts at 44 and needs 56.
  if (k >= reader->crossingCount || at + kCrossingBytes > reader->blobBytes) return 0;
  const std::uint8_t* crossing = reader->blobBuffer.data() + at;
  *word = loadU32le(crossing);
  *latitude = static_cast<std::int32_t>(loadU32le(crossing + 4));
  *longitude = static_cast<std::int32_t>(loadU32le(crossing + 8));
  return 1;
}

int SearchReader_SelectHouses(SearchReader* reader, std::int32_t word) {
  SearchStreetBlob street;
  return SearchReader_SelectStreet(reader, word, &street) && reader->houseCount > 0 ? 1 : 0;
}

int SearchReader_NextHouse(SearchReader* reader, double* latitude, double* longitude, std::u16string* text) {
  SearchReader* r = reader;
  if (r->rangeActive) {
    // A range runs in steps of two. The entry 1->9 followed by 9 first gives 1 when it is read,
    // then 3, 5, 7 and 9 from here.
    r->rangeNumber += 2;
    // Numbers compare as signed values: a range with a negative end is no
    // range of millions of houses.
    if (r->rangeNumber <= r->rangeEnd) {
      const double step = double(static_cast<std::uint32_t>(r->rangeNumber - r->rangeStart));
      // The span is two more than the difference: for 1 to 9 it is 10, so house 3 lies at 0.2 of
      // the way and house 9 at 0.8.
      const double span = double(static_cast<std::uint32_t>(r->rangeEnd - r->rangeStart + 2));
      *latitude = r->rangeLat0 + (r->rangeLat1 - r->rangeLat0) * step / span;
      *longitude = r->rangeLon0 + (r->rangeLon1 - r->rangeLon0) * step / span;
      *text = decimal(r->rangeNumber);
      return 1;
    }
    // For 1 to 4 the numbers are 1 and 3; the step to 5 ends the range, and as 3 is not 4 the end
    // entry is reported too. For 1 to 9 the last number was the end, so control goes on to the
    // next stored entry.
    r->rangeActive = false;
    // A range that never reaches its end number (an end below the start, or
    // of the other parity) still reports its end entry where it stands.
    if (r->rangeNumber - 2 != r->rangeEnd) {
      *latitude = r->rangeLat1;
      *longitude = r->rangeLon1;
      *text = r->rangeEndText;
      return 1;
    }
  }
  if (r->houseNext >= r->houseCount) return 0;
  std::int32_t lon = 0, lat = 0;
  std::string stored;
  if (!readHouse(r, &r->housePosition, &lon, &lat, &stored)) {
    // Entries have no fixed length, so after a damaged one the next cannot be found and the list
    // ends.
    r->houseCount = 0;
    return 0;
  }
  ++r->houseNext;
  *latitude = degreesOf(lat);
  *longitude = degreesOf(lon);
  const std::size_t arrow = stored.find("->");
  if (r->houseNext < r->houseCount && arrow != std::string::npos) {
    const std::int64_t start = leadingNumber(stored.c_str());
    const std::int64_t end = leadingNumber(stored.c_str() + arrow + 2);
    // Reads ahead on a copy, so that a following entry which is not the range's end is still there
    // for the next call.
    std::uint32_t peek = r->housePosition;
    std::int32_t endLon = 0, endLat = 0;
    std::string endText;
    // The next entry must carry the end number. Otherwise the stored text, arrow included, is
    // returned as a single house.
    if (start != end && readHouse(r, &peek, &endLon, &endLat, &endText) && leadingNumber(endText.c_str()) == end) {
      r->housePosition = peek;
      // The end entry is used up together with the start, so the count has to cover both.
      ++r->houseNext;
      r->rangeActive = true;
      r->rangeStart = r->rangeNumber = start;
      r->rangeEnd = end;
      r->rangeLat0 = *latitude;
      r->rangeLon0 = *longitude;
      r->rangeLat1 = degreesOf(endLat);
      r->rangeLon1 = degreesOf(endLon);
      r->rangeEndText = wideOf(endText);
      *text = decimal(start);
      return 1;
    }
  }
  *text = wideOf(stored);
  return 1;
}

}  // namespace kwlib::workbench
