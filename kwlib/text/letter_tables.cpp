/*
 * Keeps process-wide letter arrays that are filled text by text and then binary-searched. The base
 * and skip sets are sorted at each addition, but equivalence records are only appended, so
 * LetterTables_SortEq must run after the last group and before lookups. Functions that change the
 * arrays also raise the generation number, by which caches notice that they are stale.
 */
#include "kwlib/text/letter_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/text/text.h"

namespace {

// In-memory equivalence record; the tables are never stored as such.
struct EqLetter {
  char16_t representative;
  char16_t letter;
};

struct LetterTables {
  cArray base{.itemSize = 2, .step = 64};
  cArray skip{.itemSize = 2, .step = 64};
  cArray equivalences{.itemSize = sizeof(EqLetter), .step = 128};
  cArray representatives{.itemSize = 2, .step = 64};
  ~LetterTables() { free(); }
  void free() {
    for (cArray* array : {&base, &skip, &equivalences, &representatives}) cArray_Free(array);
  }
};

LetterTables& tables() {
  static LetterTables instance;
  return instance;
}

// The counter is unsigned and can wrap, so compare generations for equality, not for order.
std::uint32_t& tablesGeneration() {
  static std::uint32_t changes = 0;
  return changes;
}

// Must give the same order as the sort in addSorted, or the binary search misses letters.
int compareUnitKey(const void* key, const void* item) {
  const char16_t k = *static_cast<const char16_t*>(key), i = *static_cast<const char16_t*>(item);
  return k < i ? -1 : k > i ? 1 : 0;
}

// The key is a bare character while the item is a whole record, so the two pointers are read
// differently.
int compareEqKey(const void* key, const void* item) {
  const char16_t k = *static_cast<const char16_t*>(key), letter = static_cast<const EqLetter*>(item)->letter;
  return k < letter ? -1 : k > letter ? 1 : 0;
}

// The + 1 stores the terminator too, and duplicates stay: adding "AB" and then "A" leaves 0, 0, A,
// A, B.
void addSorted(cArray* set, const char16_t* text) {
  if (!text || !cArray_InsertN(set, set->count, wstr_Len(text) + 1, text)) return;
  auto* units = static_cast<char16_t*>(set->items);
  std::sort(units, units + set->count);
}

bool inSet(const cArray* set, char16_t c) {
  bool found = false;
  cArray_BinarySearch(set, compareUnitKey, &c, &found);
  return found;
}

// The result points into the array, so it must not be kept across a change of the tables.
const EqLetter* findEq(char16_t c) {
  bool found = false;
  const std::uint32_t index = cArray_BinarySearch(&tables().equivalences, compareEqKey, &c, &found);
  return found ? static_cast<const EqLetter*>(cArray_GetAt(&tables().equivalences, index, nullptr)) : nullptr;
}

}  // namespace

void LetterTables_Init() {
  ++tablesGeneration();
  tables().free();
}
void LetterTables_Free() {
  ++tablesGeneration();
  tables().free();
}
void LetterTables_AddBase(const char16_t* text) {
  ++tablesGeneration();
  addSorted(&tables().base, text);
}
void LetterTables_AddSkip(const char16_t* text) {
  ++tablesGeneration();
  addSorted(&tables().skip, text);
}
std::uint32_t LetterTables_Generation() { return tablesGeneration(); }

// "ABC" adds A to the representatives and the records (A, B) and (A, C). A gets no record of its
// own, so looking it up reports no replacement. A one-letter text adds only a representative.
void LetterTables_AddEqGroup(const char16_t* text) {
  if (!text || !*text) return;
  ++tablesGeneration();
  cArray_InsertN(&tables().representatives, tables().representatives.count, 1, text);
  for (const char16_t* p = text + 1; *p; ++p) {
    const EqLetter record{text[0], *p};
    cArray_InsertN(&tables().equivalences, tables().equivalences.count, 1, &record);
  }
}

void LetterTables_SortEq() {
  ++tablesGeneration();
  auto* records = static_cast<EqLetter*>(tables().equivalences.items);
  // The stable sort keeps records of the same letter in the order their groups were added.
  if (records)
    std::stable_sort(records, records + tables().equivalences.count,
                     [](const EqLetter& a, const EqLetter& b) { return a.letter < b.letter; });
}

// The letter is looked up as passed, so upper-casing is up to the caller.
bool LetterTables_IsGroupLetter(char16_t letter) { return findEq(letter) != nullptr; }

bool LetterTables_IsSkipped(char16_t letter) { return inSet(&tables().skip, letter); }

// Makes a single step: the representative found is not looked up again.
bool LetterTables_Lookup(char16_t* letter) {
  const EqLetter* found = findEq(*letter);
  if (found) *letter = found->representative;
  return found != nullptr;
}

bool wstr_MapLetters(char16_t* text, bool upper) {
  if (!text) return false;
  bool replaced = false;
  for (; *text; ++text) {
    // Upper-casing comes before the lookup, so with upper set a group's letters are found only if
    // stored in upper case. A mere change of case does not count as a replacement in the result.
    char16_t c = upper ? wchar_ToUpper(*text) : *text;
    if (LetterTables_Lookup(&c)) replaced = true;
    if (upper || c != *text) *text = c;
  }
  return replaced;
}

bool wstr_HasMappedLetter(std::uint32_t n, const char16_t* text) {
  if (!text) return false;
  for (std::uint32_t i = 0; i < n && text[i]; ++i)
    if (findEq(wchar_ToUpper(text[i]))) return true;
  return false;
}

// The write index never passes the read index, so output may be the source itself; otherwise it
// needs room for as many units as are examined.
std::uint32_t wstr_FilterLetters(std::uint32_t n, const char16_t* source, char16_t* output) {
  if (!source) return 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n && source[i]; ++i)
    if (!inSet(&tables().base, source[i]) && !inSet(&tables().skip, source[i])) output[kept++] = source[i];
  return kept;
}

void LetterTables_GetRepresentatives(char16_t* buffer) {
  const cArray& representatives = tables().representatives;
  // With the terminator, the caller's buffer must hold up to 512 units.
  const std::uint32_t n = std::min<std::uint32_t>(representatives.count, 511);
  if (n) std::memcpy(buffer, representatives.items, n * sizeof(char16_t));
  buffer[n] = 0;
}


std::u16string LetterTables_BaseLetters() {
  const cArray& base = tables().base;
  const auto* units = static_cast<const char16_t*>(base.items);
  // The count is passed explicitly because the stored terminators sort to the front, where a
  // zero-terminated copy would stop at once.
  return units ? std::u16string(units, base.count) : std::u16string();
}

std::u16string LetterTables_EqLetters() {
  const cArray& equivalences = tables().equivalences;
  const auto* records = static_cast<const EqLetter*>(equivalences.items);
  std::u16string letters;
  for (std::uint32_t i = 0; records && i < equivalences.count; ++i) letters.push_back(records[i].letter);
  return letters;
}
