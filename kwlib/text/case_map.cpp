// Case mapping: the code page 1251 fold table, the program's own UTF-16 case
// tables, and the system's case mapping.

#include <clocale>
#include <cwctype>
#include <mutex>
#include <unordered_map>
#include <array>
#include <memory>

#include <locale.h>

#include "kwlib/text/text.h"
#include "platform/win/case_map.h"
#include "platform/win/codepage.h"

namespace {

// Entry = the byte's upper-case form in code page 1251, or 0x20 for "no folding".
constexpr std::array<unsigned char, 256> makeFoldTable() {
  std::array<unsigned char, 256> t{};
  // 0x20 can serve as the marker because no letter has the blank as its upper-case form.
  for (auto& entry : t) entry = 0x20;
  for (int c = 0x41; c <= 0x5A; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 0x61; c <= 0x7A; ++c) t[c] = static_cast<unsigned char>(c - 0x20);
  // Letters outside the regular rows are set one by one: a capital maps to itself and its small
  // form to the same value, as 0x81 and 0x83 both give 0x81.
  t[0x80] = 0x80, t[0x81] = 0x81, t[0x83] = 0x81, t[0x8A] = 0x8A;
  for (int c = 0x8C; c <= 0x8F; ++c) t[c] = static_cast<unsigned char>(c);
  t[0x90] = 0x80, t[0x9A] = 0x8A;
  for (int c = 0x9C; c <= 0x9F; ++c) t[c] = static_cast<unsigned char>(c - 0x10);
  t[0xA1] = 0xA1, t[0xA2] = 0xA1, t[0xA3] = 0xA3, t[0xA5] = 0xA5, t[0xA8] = 0xA8, t[0xAA] = 0xAA, t[0xAF] = 0xAF;
  // 0xB8 folds to 0xA8, so ё stays distinct from е here, whereas wchar_ToUpper joins them.
  t[0xB2] = 0xB2, t[0xB3] = 0xB2, t[0xB4] = 0xA5, t[0xB8] = 0xA8, t[0xBA] = 0xAA, t[0xBC] = 0xA3;
  t[0xBD] = 0xBD, t[0xBE] = 0xBD, t[0xBF] = 0xAF;
  for (int c = 0xC0; c <= 0xDF; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<unsigned char>(c - 0x20);
  return t;
}
constexpr auto kFold1251 = makeFoldTable();

// Describes a stretch where the two cases alternate, so the skipped code points are the partners.
// Both ends need the same parity, otherwise last itself would not match.
struct Run {
  char16_t first, last;  // every second code point from first to last
};

// Lower-case letters that upper-case to the code point below them.
constexpr Run kUpperMinusOneRuns[] = {
    {0x0101, 0x0137}, {0x013A, 0x0148}, {0x014B, 0x0177}, {0x017A, 0x017E}, {0x0181, 0x0185}, {0x018C, 0x018E},
    {0x01A1, 0x01A5}, {0x01B4, 0x01BA}, {0x01CE, 0x01DC}, {0x01DF, 0x01EF}, {0x01F9, 0x021F}, {0x0225, 0x0233},
    {0x03D9, 0x03E3}, {0x1E0D, 0x1E11}, {0x1E25, 0x1E29}, {0x1E47, 0x1E49}, {0x1E6D, 0x1E6F}, {0x1E91, 0x1E95},
    {0x1EA1, 0x1EF9}};
// The same minus-one rule for letters that stand alone rather than in an alternating stretch.
constexpr char16_t kUpperMinusOne[] = {0x0188, 0x0192, 0x0199, 0x019E, 0x01A8, 0x01B0, 0x01BD,
                                       0x01F5, 0x049B, 0x04AF, 0x04B7, 0x04D9, 0x04E9, 0x1E37,
                                       0x1E3F, 0x1E55, 0x1E5B, 0x1E5F, 0x1E63};
// Source first, result second, for letters whose partner is not the code point below.
constexpr char16_t kUpperPairs[][2] = {{0x019A, 0x0197}, {0x01AE, 0x01AC}, {0x01DD, 0x018F}, {0x0254, 0x0186},
                                       {0x0259, 0x018F}, {0x025B, 0x0190}, {0x0263, 0x0194}};

// Capitals whose small form is the next code point. These tables are separate from the upper-case
// ones, so a change there has to be considered here too.
constexpr Run kLowerPlusOneRuns[] = {
    {0x0100, 0x0136}, {0x0139, 0x0147}, {0x014A, 0x0176}, {0x0179, 0x017D}, {0x0180, 0x0184}, {0x01A0, 0x01A4},
    {0x01B3, 0x01B9}, {0x01CD, 0x01DB}, {0x01DE, 0x01EE}, {0x01F8, 0x021E}, {0x0224, 0x0232}, {0x03D8, 0x03E2},
    {0x1E0C, 0x1E10}, {0x1E24, 0x1E28}, {0x1E46, 0x1E48}, {0x1E6C, 0x1E6E}, {0x1E90, 0x1E96}, {0x1EA0, 0x1EF8}};
constexpr char16_t kLowerPlusOne[] = {0x0187, 0x018B, 0x018E, 0x0191, 0x0198, 0x019D, 0x01A7,
                                      0x01AF, 0x01BC, 0x01F4, 0x049A, 0x04AE, 0x04B6, 0x04D8,
                                      0x04E8, 0x1E36, 0x1E3E, 0x1E54, 0x1E5A, 0x1E5E, 0x1E62};
// Not a full inverse of kUpperPairs: 0x01DD and 0x0259 both upper-case to 0x018F, which can go
// back only to 0x01DD.
constexpr char16_t kLowerPairs[][2] = {{0x0186, 0x0254}, {0x018F, 0x01DD}, {0x0190, 0x025B},
                                       {0x0194, 0x0263}, {0x0197, 0x019A}, {0x01AC, 0x01AE}};

// The parity test picks one case: in the run from 0x0101, 0x0103 is 2 away and matches, while
// 0x0104 is 3 away and does not.
template <std::size_t N>
bool inRuns(const Run (&runs)[N], char16_t c) {
  for (const Run& run : runs)
    if (c >= run.first && c <= run.last && (c - run.first) % 2 == 0) return true;
  return false;
}

template <std::size_t N>
bool inList(const char16_t (&list)[N], char16_t c) {
  for (char16_t entry : list)
    if (entry == c) return true;
  return false;
}

// Writes out only on a match, so a caller must test the result before reading it.
template <std::size_t N>
bool mapPair(const char16_t (&pairs)[N][2], char16_t c, char16_t& out) {
  for (const auto& pair : pairs)
    if (pair[0] == c) {
      out = pair[1];
      return true;
    }
  return false;
}

}  // namespace

// For example 0x61 gives 0x41, while 0x5B finds the marker 0x20 and comes back unchanged.
unsigned char char_FoldCase(unsigned char byte) {
  if (byte < 0x41) return byte;
  const unsigned char entry = kFold1251[byte];
  return entry == 0x20 ? byte : entry;
}

namespace {

char16_t upperByRules(char16_t c) {
  if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFF)) return c - 32;
  // The single capital sharp s, not two letters, keeps the mapping one unit to one unit, so text
  // can be converted in place.
  if (c == 0xDF) return 0x1E9E;
  if ((c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x44F)) return c - 32;
  // Small е (0x435) reaches 0x415 through the range above, so all four forms compare equal;
  // lower-casing the result gives 0x435, not ё.
  if (c == 0x451 || c == 0x401) return 0x415;  // Ё and ё fold to Е
  if (c == 0x450 || (c >= 0x452 && c <= 0x45F)) return c - 80;
  if (inRuns(kUpperMinusOneRuns, c) || inList(kUpperMinusOne, c)) return c - 1;
  char16_t mapped;
  return mapPair(kUpperPairs, c, mapped) ? mapped : c;
}

// The rules above for every unit, built once: search builders upper-case
// every character of every name and house number.
const std::array<char16_t, 0x10000>& upperTable() {
  // A local static is built on first use, and the language makes concurrent first calls wait for
  // it. The 128 KiB array is made on the heap to keep it off the stack.
  static const auto table = [] {
    auto units = std::make_unique<std::array<char16_t, 0x10000>>();
    // The counter is wider than char16_t, which would wrap to 0 before reaching 0x10000.
    for (std::uint32_t u = 0; u < units->size(); ++u) (*units)[u] = upperByRules(static_cast<char16_t>(u));
    return units;
  }();
  return *table;
}

}  // namespace

// A char16_t index cannot pass the table's end, so no range check is needed.
char16_t wchar_ToUpper(char16_t c) { return upperTable()[c]; }

// Runs through the rules on each call instead of using a prepared table. The first rule that fits
// wins, and a unit that fits none is returned as it is.
char16_t wchar_ToLower(char16_t c) {
  if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDF) || (c >= 0x391 && c <= 0x3A9) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x1E9E) return 0xDF;
  if (inRuns(kLowerPlusOneRuns, c) || inList(kLowerPlusOne, c)) return c + 1;
  char16_t mapped;
  return mapPair(kLowerPairs, c, mapped) ? mapped : c;
}

char16_t wchar_ToUpperSys(char16_t c) { return platform::win::upperCaseUnit(c); }

char16_t* wstr_ToUpperSys(char16_t* text) {
  if (text)
    for (char16_t* p = text; *p; ++p) *p = wchar_ToUpperSys(*p);
  return text;
}

char char_ToLowerSys(char character) {
  // One table per ANSI page, built through the page's Unicode mapping.
  static std::mutex lock;
  static std::unordered_map<std::uint32_t, std::array<char, 256>> tables;
  const std::uint32_t page = platform::win::ansiCodePage();
  // Held through the final read as well, so another thread's insertion cannot disturb the map
  // while found is in use.
  std::lock_guard guard(lock);
  auto found = tables.find(page);
  if (found == tables.end()) {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
      table[b] = static_cast<char>(b);
      // ASCII is mapped directly; only bytes from 0x80 up take the way through Unicode.
      if (b < 0x80) {
        table[b] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        continue;
      }
      try {
        const auto decoded = platform::win::decode(std::string(1, static_cast<char>(b)), page, {true});
        // The byte keeps its identity entry unless decoding gives exactly one unit and encoding
        // the lower-case unit gives exactly one byte.
        if (decoded.text.size() != 1) continue;
        const std::u16string lower(1, platform::win::lowerCaseUnit(decoded.text[0]));
        const auto encoded = platform::win::encode(lower, page, {true});
        if (encoded.bytes.size() == 1) table[b] = encoded.bytes[0];
      } catch (const platform::win::CodePageError&) {
        // A byte that is not a character of the page stays as it is.
      }
    }
    found = tables.emplace(page, table).first;
  }
  // Where char is signed, bytes from 0x80 up would otherwise be negative indexes.
  return found->second[static_cast<unsigned char>(character)];
}
