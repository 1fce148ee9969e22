// Comparisons of narrow texts (folded with the code page 1251 table) and of
// wide texts (the program's own or the system's upper-casing).

#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"

using namespace kwlib::detail;

namespace {

// The cast comes first because a plain char may be signed; without it, letters from 0x80 up would
// reach the fold as negative values.
unsigned char foldNarrow(char c) { return char_FoldCase(static_cast<unsigned char>(c)); }
unsigned char exactNarrow(char c) { return static_cast<unsigned char>(c); }

// Consulted by wstr_CompareWord for units of the text, and only where the pattern holds a blank.
bool isWordGap(char16_t c) {
  return c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'[' || c == u']';
}

// Moves past a "/..." alternative: up to (not including) a blank, "(" or "^".
const char16_t* skipAlternate(const char16_t* p) {
  // The inner loop passes "/" itself and stops only at the end, a blank, "(" or "^", so one round
  // is enough: "/abc(x" leaves "(x".
  while (*p == u'/')
    while (*p && *p != u' ' && *p != u'(' && *p != u'^') ++p;
  return p;
}

}  // namespace

// Null texts count as empty, and a text that is a prefix of the other sorts first: "abcd" against
// "abc" gives 1 with index 3.
int str_Compare(const char* first, const char* second, bool caseSensitive, std::uint32_t* outIndex) {
  return caseSensitive ? compareFolded(first, second, exactNarrow, outIndex)
                       : compareFolded(first, second, foldNarrow, outIndex);
}

// Each text ends at its own terminator or at its first character from endSet, so "ab,x" and "ab;y"
// are equal under ",;". With a null endSet only the terminator ends a text.
int str_CompareUpTo(const char* first, const char* second, bool caseSensitive, const char* endSet) {
  if (!first) first = "";
  if (!second) second = "";
  auto ended = [&](char c) { return c == 0 || inSet(endSet, c); };
  for (std::uint32_t i = 0;; ++i) {
    const bool endA = ended(first[i]), endB = ended(second[i]);
    // The ends are tested before the characters, so the ending characters themselves are not
    // compared and the shorter part sorts first.
    if (endB) return endA ? 0 : 1;
    if (endA) return -1;
    const unsigned char a = caseSensitive ? exactNarrow(first[i]) : foldNarrow(first[i]);
    const unsigned char b = caseSensitive ? exactNarrow(second[i]) : foldNarrow(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
}

int str_CompareField(const char* first, const char* second, const char* delimiters) {
  return str_CompareUpTo(first, second, false, delimiters);
}

// Despite the name, case is ignored only when caseSensitive is false. An empty text gives null
// even for an empty pattern, because it is tested first.
char* str_FindNoCase(const char* text, const char* pattern, bool caseSensitive) {
  if (!text || !*text) return nullptr;
  if (!pattern || !*pattern) return const_cast<char*>(text);
  auto same = [&](char a, char b) { return caseSensitive ? a == b : foldNarrow(a) == foldNarrow(b); };
  for (; *text; ++text) {
    std::uint32_t i = 0;
    while (pattern[i] && text[i] && same(text[i], pattern[i])) ++i;
    if (!pattern[i]) return const_cast<char*>(text);
  }
  return nullptr;
}

// The prefix is the first argument here but the second in wstr_HasPrefixNoCase. A null prefix
// matches even a null text.
bool str_HasPrefixNoCase(const char* prefix, const char* text) {
  if (!prefix) return true;
  if (!text) return false;
  for (std::uint32_t i = 0; prefix[i]; ++i)
    if (!text[i] || foldNarrow(text[i]) != foldNarrow(prefix[i])) return false;
  return true;
}

bool wstr_HasPrefixNoCase(const char16_t* text, const char16_t* prefix) {
  if (!prefix) return true;
  if (!text) return false;
  for (std::uint32_t i = 0; prefix[i]; ++i)
    if (!text[i] || wchar_ToUpper(text[i]) != wchar_ToUpper(prefix[i])) return false;
  return true;
}

// Skips units of skipSet in the first text only; the second is compared as it stands. With "-"
// skipped, "a-b" equals "ab" and outIndex ends at 2.
int wstr_CompareSkipping(const char16_t* first, const char16_t* second, const char16_t* skipSet,
                         std::uint32_t* outIndex) {
  if (!first) first = u"";
  if (!second) second = u"";
  std::uint32_t i = 0, j = 0;
  for (;;) {
    while (first[i] && inSet(skipSet, first[i])) ++i;
    // Stored on each round, so whichever return follows leaves the position reached in the second
    // text. Skipping has already run by then, so trailing skipped units still compare equal.
    if (outIndex) *outIndex = j;
    if (!second[j]) return first[i] ? 1 : 0;
    if (!first[i]) return -1;
    const char16_t a = wchar_ToUpperSys(first[i]), b = wchar_ToUpperSys(second[j]);
    if (a != b) return a < b ? -1 : 1;
    ++i;
    ++j;
  }
}

// Compares exact units up to a tab, line break or terminator, whichever comes first in each text:
// "ab\tx" equals "ab\r\n".
int wstr_CompareLine(const char16_t* first, const char16_t* second) {
  if (!first) first = u"";
  if (!second) second = u"";
  auto ended = [](char16_t c) { return c == 0 || c == u'\t' || c == u'\r' || c == u'\n'; };
  for (std::uint32_t i = 0;; ++i) {
    const bool endA = ended(first[i]), endB = ended(second[i]);
    if (endA || endB) return endA && endB ? 0 : endA ? -1 : 1;
    if (first[i] != second[i]) return first[i] < second[i] ? -1 : 1;
  }
}

// Returns 0 when the pattern is a prefix of the text. Pattern "x ra" against "x-ray 2" gives 0
// with outWholeWord 0, while "x ray" gives 1. outWholeWord is written only on a match, so a caller
// must not read it after another result.
int wstr_CompareWord(const char16_t* text, const char16_t* pattern, int* outWholeWord) {
  if (!text) text = u"";
  if (!pattern) pattern = u"";
  std::uint32_t i = 0;
  for (; pattern[i]; ++i) {
    if (!text[i]) return -1;
    const char16_t p = wchar_ToUpper(pattern[i]), t = wchar_ToUpper(text[i]);
    // The gap rule works one way: a blank in the pattern accepts "-" in the text, but "-" in the
    // pattern does not accept a blank.
    if (p == t || (p == u' ' && isWordGap(text[i]))) continue;
    return t < p ? -1 : 1;
  }
  if (outWholeWord) *outWholeWord = (text[i] == 0 || text[i] == u' ') ? 1 : 0;
  return 0;
}

// The sign runs opposite to the other comparisons here: 1 means the first text has the smaller
// unit at the difference.
int wstr_CompareSkippingAlternates(const char16_t* first, const char16_t* second) {
  if (!first) first = u"";
  if (!second) second = u"";
  // When both texts begin with "/", nothing is skipped for the whole comparison and "/" is matched
  // like other units.
  const bool plain = first[0] == u'/' && second[0] == u'/';
  for (;;) {
    // Equal units other than "/" need no skipping: pass them at once.
    while (*first == *second && *first != 0 && *first != u'/') {
      ++first;
      ++second;
    }
    // For "a/b c" and "a c", the first moves from "/b c" to " c" here, the units agree again and
    // the result is 0.
    if (!plain) {
      first = skipAlternate(first);
      second = skipAlternate(second);
    }
    const int difference = int(*second) - int(*first);
    if (difference != 0) return difference < 0 ? -1 : 1;
    // The units are equal at this point, so one terminator test covers both texts.
    if (!*first) return 0;
    ++first;
    ++second;
  }
}
