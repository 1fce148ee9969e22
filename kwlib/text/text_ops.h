#pragma once
// Small templates shared by the narrow and wide text functions and by the two
// builds' forms of the functions whose arguments differ.

#include <cstdint>

namespace kwlib::detail {

template <typename Char>
std::uint32_t textLength(const Char* text) {
  if (!text) return 0;
  std::uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

template <typename Char>
bool inSet(const Char* set, Char c) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Copies at most size - 1 characters and a terminator; returns the first
// character not copied.
template <typename Char>
const Char* copyMax(Char* destination, const Char* source, std::uint32_t size) {
  if (!destination || !source || size == 0) return source;
  std::uint32_t i = 0;
  for (; i + 1 < size && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
  return source + i;
}

// Last occurrence of a character, or null.
template <typename Char>
Char* findLast(const Char* text, Char c) {
  if (!text) return nullptr;
  const Char* last = nullptr;
  for (; *text; ++text)
    if (*text == c) last = text;
  return const_cast<Char*>(last);
}

// First character of the text that is not in the set (or its terminator).
template <typename Char>
Char* skipAnyOf(const Char* text, const Char* set) {
  if (!text) return nullptr;
  while (*text && inSet(set, *text)) ++text;
  return const_cast<Char*>(text);
}

// Inserts a character before position index (index <= length).
template <typename Char>
Char* insertChar(Char* text, std::uint32_t index, Char c) {
  if (!text) return text;
  const std::uint32_t length = textLength(text);
  if (index > length) return text;
  for (std::uint32_t i = length + 1; i > index; --i) text[i] = text[i - 1];
  text[index] = c;
  return text;
}

// Compares two texts unit by unit after folding each; -1/0/1 with the index of
// the first difference (or of the second text's end).
template <typename Char, typename Fold>
int compareFolded(const Char* first, const Char* second, Fold fold, std::uint32_t* outIndex) {
  static const Char empty[1] = {0};
  if (!first) first = empty;
  if (!second) second = empty;
  std::uint32_t i = 0;
  for (;; ++i) {
    const auto a = fold(first[i]);
    const auto b = fold(second[i]);
    if (!second[i]) {
      if (outIndex) *outIndex = i;
      return first[i] ? 1 : 0;
    }
    if (!first[i] || a != b) {
      if (outIndex) *outIndex = i;
      return !first[i] || a < b ? -1 : 1;
    }
  }
}

// A decimal number: blanks skipped before the first digit, sign or separator
// and ending the number after; "-" anywhere makes it negative; "." or ","
// starts the fraction; characters outside 9..57 or not listed end it.
template <typename Char>
double decimalNumber(const Char* text, const Char** end) {
  double integer = 0, fraction = 0, divisor = 1;
  bool negative = false, inFraction = false, started = false;
  static const Char empty[1] = {0};
  const Char* p = text ? text : empty;
  for (;; ++p) {
    const Char c = *p;
    if (c < 9 || c > 57) break;
    if (c == ' ' || c == '\t') {
      if (started) break;
      continue;
    }
    started = true;
    if (c == '-') negative = true;
    else if (c == '.' || c == ',') inFraction = true;
    else if (c >= '0' && c <= '9') {
      if (inFraction) {
        fraction = fraction * 10 + (c - '0');
        divisor *= 10;
      } else {
        integer = integer * 10 + (c - '0');
      }
    } else {
      break;
    }
  }
  if (end) *end = text ? p : nullptr;
  const double value = integer + fraction / divisor;
  return negative ? -value : value;
}

}  // namespace kwlib::detail
