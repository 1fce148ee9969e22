// Lengths, finders and in-place edits of narrow and wide texts.

#include <cstring>

#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"

using namespace kwlib::detail;

namespace {

template <typename Char>
Char* findChar(const Char* text, Char c) {
  if (!text) return nullptr;
  for (; *text; ++text)
    if (*text == c) return const_cast<Char*>(text);
  // The loop has stopped on the terminator, so a search for 0 returns the end of the text rather
  // than null.
  return c == 0 ? const_cast<Char*>(text) : nullptr;
}

template <typename Char>
Char* find(const Char* text, const Char* sub) {
  if (!text) return nullptr;
  // An empty sub matches at the start even when the text is empty, unlike str_FindNoCase.
  if (!sub || !*sub) return const_cast<Char*>(text);
  for (; *text; ++text) {
    std::uint32_t i = 0;
    while (sub[i] && text[i] == sub[i]) ++i;
    if (!sub[i]) return const_cast<Char*>(text);
  }
  return nullptr;
}

// Finds the start of the next field behind a run of delimiters. With ", " as the set, "ab, cd"
// returns "cd" and index 2, where the run starts. If no field follows, the result is null and the
// index is the text length: "ab," gives 3.
template <typename Char>
Char* afterDelims(const Char* delimiters, const Char* text, std::uint32_t* outIndex, const Char** outDelimiter) {
  if (!text) {
    if (outIndex) *outIndex = 0;
    return nullptr;
  }
  std::uint32_t i = 0;
  while (text[i] && !inSet(delimiters, text[i])) ++i;
  if (!text[i]) {
    if (outIndex) *outIndex = i;
    return nullptr;
  }
  const std::uint32_t runStart = i;
  // The search needs no end test, since inSet has just found this character in the set. The
  // pointer is into the caller's delimiters and is set even when only delimiters follow; without a
  // delimiter in the text it stays untouched.
  if (outDelimiter) {
    const Char* d = delimiters;
    while (*d != text[i]) ++d;
    *outDelimiter = d;
  }
  while (text[i] && inSet(delimiters, text[i])) ++i;
  if (!text[i]) {
    if (outIndex) *outIndex = i;
    return nullptr;
  }
  if (outIndex) *outIndex = runStart;
  return const_cast<Char*>(text + i);
}

}  // namespace

std::uint32_t str_Len(const char* text) { return textLength(text); }
std::uint32_t wstr_Len(const char16_t* text) { return textLength(text); }

char* str_FindChar(const char* text, int character) { return findChar(text, static_cast<char>(character)); }
char16_t* wstr_FindChar(const char16_t* text, char16_t character) { return findChar(text, character); }
char16_t* wstr_FindLastChar(const char16_t* text, char16_t character) { return findLast(text, character); }
char* str_Find(const char* text, const char* sub) { return find(text, sub); }
char16_t* wstr_Find(const char16_t* text, const char16_t* sub) { return find(text, sub); }

char16_t* wstr_FindAnyOf(const char16_t* text, const char16_t* set) {
  if (!text || !set || !*set) return nullptr;
  for (; *text; ++text)
    if (inSet(set, *text)) return const_cast<char16_t*>(text);
  return nullptr;
}

// Without a separator the result is null, not the end of the text.
char* str_FindNameSeparator(const char* text) {
  if (!text) return nullptr;
  for (; *text; ++text)
    if (*text == '^' || *text == '(' || *text == ',') return const_cast<char*>(text);
  return nullptr;
}

// Bytes are tested singly, in no fixed order, so a repeated or partial mark is passed too. The
// unsigned cast matters: a signed char would never equal 0xEF.
char* str_SkipUtf8Bom(const char* text) {
  if (!text) return nullptr;
  auto byte = [&] { return static_cast<unsigned char>(*text); };
  while (byte() == 0xEF || byte() == 0xBB || byte() == 0xBF) ++text;
  return const_cast<char*>(text);
}

// The match is case-sensitive and confined to the current line. The key holds no line break, so an
// attempt cannot run across one.
char16_t* wstr_FindSpeedKey(const char16_t* line) {
  if (!line) return nullptr;
  static constexpr char16_t kKey[] = u"Speed";
  for (; *line && *line != u'\r' && *line != u'\n'; ++line) {
    std::uint32_t i = 0;
    while (kKey[i] && line[i] == kKey[i]) ++i;
    if (!kKey[i]) return const_cast<char16_t*>(line);
  }
  return nullptr;
}

char* str_AfterDelims(const char* delimiters, const char* text, std::uint32_t* outIndex, const char** outDelimiter) {
  return afterDelims(delimiters, text, outIndex, outDelimiter);
}

char16_t* wstr_AfterDelims(const char16_t* delimiters, const char16_t* text, std::uint32_t* outIndex,
                           const char16_t** outDelimiter) {
  return afterDelims(delimiters, text, outIndex, outDelimiter);
}

// Compacts in place: out never gets ahead of in, so no unit is overwritten before it is read.
char16_t* wstr_RemoveChars(char16_t* text, const char16_t* set) {
  if (!text) return text;
  char16_t* out = text;
  for (const char16_t* in = text; *in; ++in)
    if (!inSet(set, *in)) *out++ = *in;
  *out = 0;
  return text;
}

char16_t* wstr_StripCaretSlash(char16_t* text) { return wstr_RemoveChars(text, u"^/"); }

// Returns the trimmed end and writes no terminator: "ab  " with n 4 gives text + 2. The first unit
// stays even if blank, so three blanks give text + 1.
char16_t* wstr_TrimRight(char16_t* text, std::uint32_t n) {
  if (!text) return text;
  while (n > 1 && (text[n - 1] == u' ' || text[n - 1] == u'\t')) --n;
  return text + n;
}

void wstr_ToUpperInPlace(char16_t* text) {
  if (!text)
    return;
  for (; *text; ++text) *text = wchar_ToUpper(*text);
}

// The destination needs room for 261 characters, the terminator included; longer paths are cut.
void str_CopyPath(const char* source, char* destination) { copyMax(destination, source, 261); }

// Copies n units without looking for a terminator, so the source must have that many and the
// destination n + 1. memmove allows the two to overlap. A null source leaves the first n units as
// they were.
void wstr_CopyN(const char16_t* source, char16_t* destination, std::uint32_t n) {
  if (!destination) return;
  if (source) std::memmove(destination, source, std::size_t(n) * sizeof(char16_t));
  destination[n] = 0;
}
