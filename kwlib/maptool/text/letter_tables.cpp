#include "kwlib/maptool/text/letter_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/files/std_file.h"
#include "kwlib/maptool/array.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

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

int compareUnits(const void* a, const void* b) {
  return int(*static_cast<const char16_t*>(a)) - int(*static_cast<const char16_t*>(b));
}

int compareUnitKey(const void* key, const void* item) {
  const char16_t k = *static_cast<const char16_t*>(key), i = *static_cast<const char16_t*>(item);
  return k < i ? -1 : k > i ? 1 : 0;
}

int compareEqByLetter(const void* a, const void* b) {
  return int(static_cast<const EqLetter*>(a)->letter) - int(static_cast<const EqLetter*>(b)->letter);
}

int compareEqKey(const void* key, const void* item) {
  const char16_t k = *static_cast<const char16_t*>(key), letter = static_cast<const EqLetter*>(item)->letter;
  return k < letter ? -1 : k > letter ? 1 : 0;
}

void addSorted(cArray* set, const char16_t* text) {
  if (!text) return;
  kwlib::maptool::cArray_AddN(set, wstr_Len(text) + 1, text, nullptr);
  kwlib::maptool::cArray_Sort(set, set->count, compareUnits);
}

bool inSet(const cArray* set, char16_t c) {
  bool found = false;
  cArray_BinarySearch(set, compareUnitKey, &c, &found);
  return found;
}

const EqLetter* findEq(char16_t c) {
  bool found = false;
  const std::uint32_t index = cArray_BinarySearch(&tables().equivalences, compareEqKey, &c, &found);
  return found ? static_cast<const EqLetter*>(cArray_GetAt(&tables().equivalences, index, nullptr)) : nullptr;
}

// The sorted units of an existing ".lett" file after its byte-order mark.
std::vector<char16_t> readLettFile(cStdFile* file) {
  std::vector<char16_t> units;
  cArray bytes;
  if (kwlib::maptool::cStdFile_ReadAll(file, &bytes, false)) {
    const auto* data = static_cast<const std::uint8_t*>(bytes.items);
    for (std::uint32_t i = 2; i + 1 < bytes.count; i += 2)
      units.push_back(platform::bytes::loadU16le(data + i));
  }
  cArray_Free(&bytes);
  std::sort(units.begin(), units.end());
  return units;
}

}  // namespace

void LetterTables_Init() { tables().free(); }
void LetterTables_Free() { tables().free(); }
void LetterTables_AddBase(const char16_t* text) { addSorted(&tables().base, text); }
void LetterTables_AddSkip(const char16_t* text) { addSorted(&tables().skip, text); }

void LetterTables_AddEqGroup(const char16_t* text) {
  if (!text || !*text) return;
  kwlib::maptool::cArray_Add(&tables().representatives, text, nullptr);
  for (const char16_t* p = text + 1; *p; ++p) {
    const EqLetter record{text[0], *p};
    kwlib::maptool::cArray_Add(&tables().equivalences, &record, nullptr);
  }
}

void LetterTables_SortEq() { kwlib::maptool::cArray_Sort(&tables().equivalences, tables().equivalences.count, compareEqByLetter); }

bool LetterTables_IsSkipped(char16_t letter) { return inSet(&tables().skip, letter); }

bool LetterTables_Lookup(char16_t* letter) {
  const EqLetter* found = findEq(*letter);
  if (found) *letter = found->representative;
  return found != nullptr;
}

bool wstr_MapLetters(char16_t* text, bool upper) {
  if (!text) return false;
  bool replaced = false;
  for (; *text; ++text) {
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

std::uint32_t wstr_FilterLetters(std::uint32_t n, const char16_t* source, char16_t* output) {
  if (!source) return 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n && source[i]; ++i)
    if (!inSet(&tables().base, source[i]) && !inSet(&tables().skip, source[i])) output[kept++] = source[i];
  return kept;
}

void LetterTables_GetRepresentatives(char16_t* buffer) {
  const cArray& representatives = tables().representatives;
  const std::uint32_t n = std::min<std::uint32_t>(representatives.count, 511);
  if (n) std::memcpy(buffer, representatives.items, n * sizeof(char16_t));
  buffer[n] = 0;
}

void LettFile_Write(const char* mapName, const char* folder, const char16_t* text, std::uint32_t length) {
  if (!text || length == 0 || !folder) return;
  cStdFile file;
  cStdFile_InitPath(&file, folder, true);
  cStdFile_SetName(&file, mapName);
  kwlib::maptool::cStdFile_SetExt(&file, ".lett");
  std::vector<char16_t> letters = readLettFile(&file);

  std::vector<char16_t> kept(length);
  kept.resize(wstr_FilterLetters(length, text, kept.data()));
  for (char16_t c : kept) {
    c = wchar_ToUpper(c);
    if (findEq(c)) continue;
    const auto at = std::lower_bound(letters.begin(), letters.end(), c);
    if (at == letters.end() || *at != c) letters.insert(at, c);
  }
  if (!letters.empty() && cStdFile_OpenWrite(&file, nullptr, false)) {
    platform::bytes::ByteWriter bytes;
    bytes.u16le(0xFEFF);  // byte-order mark
    for (char16_t c : letters) bytes.u16le(c);
    cStdFile_WriteAll(&file, bytes.data().data(), static_cast<std::uint32_t>(bytes.data().size()));
  }
  cStdFile_Free(&file);
}
