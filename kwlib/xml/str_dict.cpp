/*
 * Keeps texts in a growing character pool and finds them by binary search over a separate index of
 * small entries. A lookup reads an entry's offset, fetches the text from the pool and compares; a
 * miss yields the place where a new entry keeps the order. The narrow and wide functions share the
 * one index, so a dictionary has to stay with one kind. cStrDict_Append skips the search, and
 * cStrDict_SortIndex has to follow before the next lookup.
 */
#include "kwlib/xml/str_dict.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::loadI32le;
using platform::bytes::storeU32le;

constexpr std::uint32_t kEntrySize = 8;

// An entry is eight raw bytes, the text offset first and the value from byte 4, both
// little-endian.
std::int32_t entryOffset(const void* entry) { return loadI32le(entry); }
std::int32_t entryValue(const void* entry) { return loadI32le(static_cast<const std::uint8_t*>(entry) + 4); }

std::uint8_t* entryAt(const cStrDict* dictionary, std::uint32_t i) {
  return static_cast<std::uint8_t*>(dictionary->index.items) + std::size_t(i) * kEntrySize;
}

int compareTexts(const cStrDict* dictionary, const char* first, const char* second) {
  return str_Compare(first, second, dictionary->caseSensitive != 0, nullptr);
}

// The index of the text (found set) or its insertion place.
std::uint32_t searchIndex(const cStrDict* dictionary, const char* text, bool* found) {
  std::uint32_t low = 0, high = dictionary->index.count;
  *found = false;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const char* stored = cStrDict_TextAt(dictionary, entryOffset(entryAt(dictionary, middle)));
    // An entry whose offset is outside the pool counts as smaller than the text, so the search
    // goes on to its right.
    const int order = stored ? compareTexts(dictionary, text, stored) : 1;
    if (order == 0) {
      *found = true;
      return middle;
    }
    if (order < 0) high = middle;
    else low = middle + 1;
  }
  // low equals high here: in a sorted index the entries before it sort below the text and the rest
  // above, so inserting there keeps the order. With "a" and "c" stored, "b" gives 1.
  return low;
}

std::int32_t addNarrow(cStrDict* dictionary, const char* text, std::uint32_t length) {
  std::uint32_t offset = 0;
  // One more character is reserved for the terminator, so a pool holding just "ab" has count 3 and
  // the next text starts at offset 3.
  auto* at = static_cast<char*>(kwlib::detail::arrayAddMany(&dictionary->narrow, length + 1, nullptr, &offset));
  if (!at) return -1;
  std::memcpy(at, text, length);
  at[length] = '\0';
  return static_cast<std::int32_t>(offset);
}

std::int32_t addWide(cStrDict* dictionary, const char16_t* text, std::uint32_t length) {
  std::uint32_t offset = 0;
  auto* at = static_cast<char16_t*>(kwlib::detail::arrayAddMany(&dictionary->wide, length + 1, nullptr, &offset));
  if (!at) return -1;
  std::copy(text, text + length, at);
  at[length] = 0;
  return static_cast<std::int32_t>(offset);
}

int compareWideTexts(const cStrDict* dictionary, const char16_t* first, const char16_t* second) {
  if (dictionary->caseSensitive) return kwlib::detail::compareFolded(first, second, [](char16_t c) { return c; }, nullptr);
  return kwlib::detail::compareFolded(first, second, wchar_ToUpper, nullptr);
}

}  // namespace

void cStrDict_Init(cStrDict* dictionary) {
  cArray_Init(&dictionary->index, 8, 256);
  cArray_Init(&dictionary->wide, 2, 512);
  cArray_Init(&dictionary->narrow, 1, 512);
  dictionary->caseSensitive = 0;
}

void cStrDict_Free(cStrDict* dictionary) {
  cArray_Free(&dictionary->index);
  cArray_Free(&dictionary->wide);
  cArray_Free(&dictionary->narrow);
}

const char16_t* cStrDict_WideTextAt(const cStrDict* dictionary, std::int32_t offset) {
  // Offsets count units, not bytes, so the item size has to be 2 for the pointer step below.
  if (offset < 0 || static_cast<std::uint32_t>(offset) >= dictionary->wide.count || !dictionary->wide.items ||
      dictionary->wide.itemSize != 2)
    return nullptr;
  return static_cast<const char16_t*>(dictionary->wide.items) + offset;
}

std::int32_t cStrDict_FindOrAddWide(cStrDict* dictionary, const char16_t* text, std::uint32_t length) {
  if (!text && length) return -1;
  // The copy supplies the terminator that the comparison needs, and the caller's buffer is not
  // read again once the pool grows.
  const std::u16string copy(text ? text : u"", length);
  std::uint32_t low = 0, high = dictionary->index.count;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const char16_t* stored = cStrDict_WideTextAt(dictionary, entryOffset(entryAt(dictionary, middle)));
    const int order = stored ? compareWideTexts(dictionary, copy.c_str(), stored) : 1;
    if (order == 0) {
      storeU32le(entryAt(dictionary, middle) + 4, 0xFFFFFFFFu);
      return entryOffset(entryAt(dictionary, middle));
    }
    if (order < 0) high = middle;
    else low = middle + 1;
  }
  const std::int32_t offset = addWide(dictionary, copy.c_str(), length);
  if (offset < 0) return -1;
  std::uint8_t entry[kEntrySize];
  storeU32le(entry, static_cast<std::uint32_t>(offset));
  storeU32le(entry + 4, 0xFFFFFFFFu);
  // When the insertion fails the text stays in the pool without an entry, and the caller gets -1.
  return cArray_InsertN(&dictionary->index, low, 1, entry) ? offset : -1;
}

const char* cStrDict_TextAt(const cStrDict* dictionary, std::int32_t offset) {
  if (offset < 0 || static_cast<std::uint32_t>(offset) >= dictionary->narrow.count || !dictionary->narrow.items)
    return nullptr;
  return static_cast<const char*>(dictionary->narrow.items) + offset;
}

std::int32_t cStrDict_FindOrAdd(cStrDict* dictionary, const char* text, std::uint32_t length, std::int32_t value) {
  const std::string copy(text, length);
  bool found = false;
  const std::uint32_t place = searchIndex(dictionary, copy.c_str(), &found);
  if (found) {
    // The entry takes the new value but keeps its offset, so an offset handed out earlier still
    // names the text.
    storeU32le(entryAt(dictionary, place) + 4, static_cast<std::uint32_t>(value));
    return entryOffset(entryAt(dictionary, place));
  }
  const std::int32_t offset = addNarrow(dictionary, copy.c_str(), length);
  if (offset < 0) return -1;
  std::uint8_t entry[kEntrySize];
  storeU32le(entry, static_cast<std::uint32_t>(offset));
  storeU32le(entry + 4, static_cast<std::uint32_t>(value));
  return cArray_InsertN(&dictionary->index, place, 1, entry) ? offset : -1;
}

std::int32_t cStrDict_FindOrAddZ(const char* text, cStrDict* dictionary, std::int32_t value) {
  return text ? cStrDict_FindOrAdd(dictionary, text, static_cast<std::uint32_t>(std::strlen(text)), value) : -1;
}

// Equal texts are not noticed here, so a duplicate gets its own copy and its own entry.
std::int32_t cStrDict_Append(cStrDict* dictionary, const char* text, std::int32_t value) {
  if (!text) return -1;
  const std::int32_t offset = addNarrow(dictionary, text, static_cast<std::uint32_t>(std::strlen(text)));
  if (offset < 0) return -1;
  auto* entry = static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(&dictionary->index, 1, nullptr, nullptr));
  if (!entry) return -1;
  storeU32le(entry, static_cast<std::uint32_t>(offset));
  storeU32le(entry + 4, static_cast<std::uint32_t>(value));
  return offset;
}

int cStrDict_CompareEntries(const cStrDict* dictionary, const void* first, const void* second) {
  const char* a = cStrDict_TextAt(dictionary, entryOffset(first));
  const char* b = cStrDict_TextAt(dictionary, entryOffset(second));
  // A text missing from the pool counts as empty, so such entries sort to the front together with
  // real empty texts.
  return compareTexts(dictionary, a ? a : "", b ? b : "");
}

void cStrDict_SortIndex(cStrDict* dictionary) {
  const std::uint32_t n = dictionary->index.count;
  // The entries are sorted in a copy and written back; the pool is not touched, so the offsets
  // stay valid. The sort is stable: equal texts keep the order they had before.
  std::vector<std::array<std::uint8_t, kEntrySize>> entries(n);
  for (std::uint32_t i = 0; i < n; ++i) std::memcpy(entries[i].data(), entryAt(dictionary, i), kEntrySize);
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return cStrDict_CompareEntries(dictionary, a.data(), b.data()) < 0;
  });
  for (std::uint32_t i = 0; i < n; ++i) std::memcpy(entryAt(dictionary, i), entries[i].data(), kEntrySize);
}

std::int32_t cStrDict_Find(const cStrDict* dictionary, const char* text) {
  bool found = false;
  if (!text) return -1;
  const std::uint32_t place = searchIndex(dictionary, text, &found);
  // A stored value of -1 cannot be told from a missing text.
  return found ? entryValue(entryAt(dictionary, place)) : -1;
}
