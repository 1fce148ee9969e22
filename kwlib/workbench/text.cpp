/*
 * Adapts the shared kwlib::detail routines to fixed signatures for narrow and UTF-16 text, and
 * adds prefix tests and a number reader of its own. The copy, search and insert functions forward
 * at once; the wide comparing ones choose between plain units and wchar_ToUpperSys by
 * caseSensitive. str_ToCoord builds on str_ToDouble and passes its end pointer through.
 */
#include "kwlib/workbench/text.h"

#include "kwlib/array/array_ops.h"
#include "kwlib/geometry/geometry.h"
#include "kwlib/text/text_ops.h"

namespace kwlib::workbench {

void str_CopyMax(char* destination, const char* source, std::uint32_t size) {
  detail::copyMax(destination, source, size);
}

void wstr_CopyMax(char16_t* destination, const char16_t* source, std::uint32_t sizeBytes) {
  // The shared routine gets its room in units, not bytes; an odd size rounds down, so 7 bytes give
  // room for 2 characters and the NUL.
  detail::copyMax(destination, source, sizeBytes / 2);
}

char* str_FindLastChar(const char* text, int character) {
  return detail::findLast(text, static_cast<char>(character));
}

char16_t* wstr_SkipAnyOf(const char16_t* set, const char16_t* text) { return detail::skipAnyOf(text, set); }

char16_t* wstr_InsertChar(char16_t* text, std::uint32_t index, char16_t character) {
  return detail::insertChar(text, index, character);
}

bool str_HasPrefix(const char* text, const char* prefix, std::uint32_t* outLength) {
  if (!text) return false;
  if (!prefix) prefix = "";
  std::uint32_t i = 0;
  for (; prefix[i]; ++i) {
    if (!text[i]) {
      // The length alone does not tell the two failures apart: against the prefix "abc", both "ab"
      // (ended) and "ax" (differs) give 2.
      if (outLength) *outLength = i;
      return false;
    }
    if (text[i] != prefix[i]) {
      if (outLength) *outLength = i + 1;
      return false;
    }
  }
  if (outLength) *outLength = i;
  return true;
}

bool wstr_HasPrefix(const char16_t* text, const char16_t* prefix, bool caseSensitive) {
  // An empty prefix matches nothing here, while str_HasPrefix accepts it.
  if (!text || !prefix || !*prefix) return false;
  for (std::uint32_t i = 0; prefix[i]; ++i) {
    if (!text[i]) return false;
    const bool same =
        caseSensitive ? text[i] == prefix[i] : wchar_ToUpperSys(text[i]) == wchar_ToUpperSys(prefix[i]);
    if (!same) return false;
  }
  return true;
}

int wstr_Compare(const char16_t* first, const char16_t* second, bool caseSensitive, std::uint32_t* outIndex) {
  if (caseSensitive) return detail::compareFolded(first, second, [](char16_t c) { return c; }, outIndex);
  return detail::compareFolded(first, second, wchar_ToUpperSys, outIndex);
}

double str_ToDouble(const char* text, const char** end) {
  double integer = 0, fraction = 0, divisor = 1, multiplier = 1, sign = 1;
  bool inFraction = false;
  const char* p = text ? text : "";
  for (;; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t') {
      if (integer == 0 && fraction == 0) continue;
      break;
    }
    if (c == '-') {
      sign = -1;
      continue;
    }
    if (c == '.') {
      inFraction = true;
      multiplier = 10;
      continue;
    }
    if (c < '0' || c > '9') break;
    double& accumulator = inFraction ? fraction : integer;
    accumulator = accumulator * 10 + (c - '0');
    divisor *= multiplier;
  }
  if (end) *end = text ? p : nullptr;
  // Both parts are gathered as whole numbers and divided once: "12.34" gives integer 12, fraction
  // 34 and divisor 100, so (1200 + 34) / 100.
  return (integer * divisor + fraction) / divisor * sign;
}

std::int32_t str_ToCoord(const char* text, const char** end) {
  return degreesToAngle(str_ToDouble(text, end));
}

void mem_Copy(void* destination, const void* source, std::uint32_t n) {
  detail::copyBytes(destination, source, n);
}

}  // namespace kwlib::workbench
