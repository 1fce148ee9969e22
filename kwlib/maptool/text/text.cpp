/*
 * Adapts the map tool's argument orders, size units and defaults to the shared text routines in
 * kwlib::detail. Only the prefix test has its own loop here, one template for both character
 * widths; the angle readers chain the number reader with the conversion from degrees.
 */
#include "kwlib/maptool/text/text.h"

#include "kwlib/array/array_ops.h"
#include "kwlib/geometry/geometry.h"
#include "kwlib/text/text_ops.h"

namespace kwlib::maptool {
namespace {

template <typename Char>
bool hasPrefix(const Char* prefix, std::uint32_t* outLength, const Char* text) {
  // Tested before the text, so an empty prefix matches even a null text.
  if (!prefix || !*prefix) {
    if (outLength) *outLength = 0;
    return true;
  }
  if (!text) return false;
  std::uint32_t i = 0;
  // A text shorter than the prefix ends the loop by itself, since its terminator differs from the
  // prefix's next character: "ab" against "a" fails at index 1.
  for (; prefix[i]; ++i)
    if (text[i] != prefix[i]) return false;
  if (outLength) *outLength = i;
  return true;
}

}  // namespace

char* str_CopyMax(const char* source, char* destination, std::uint32_t size) {
  return const_cast<char*>(detail::copyMax(destination, source, size));
}

void wstr_CopyMax(const char16_t* source, std::uint32_t sizeBytes, char16_t* destination) {
  // The size arrives in bytes and an odd one is rounded down: 7 bytes make 3 units, room for two
  // characters and the terminator.
  detail::copyMax(destination, source, sizeBytes / 2);
}

char* str_FindLastChar(int character, const char* text) {
  return detail::findLast(text, static_cast<char>(character));
}

char16_t* wstr_SkipAnyOf(const char16_t* text, const char16_t* set) { return detail::skipAnyOf(text, set); }

char16_t* wstr_InsertChar(std::uint32_t index, char16_t* text, char16_t character) {
  return detail::insertChar(text, index, character);
}

bool str_HasPrefix(const char* prefix, std::uint32_t* outLength, const char* text) {
  return hasPrefix(prefix, outLength, text);
}

bool wstr_HasPrefix(const char16_t* prefix, std::uint32_t* outLength, const char16_t* text) {
  return hasPrefix(prefix, outLength, text);
}

int wstr_Compare(const char16_t* first, const char16_t* second, bool caseSensitive) {
  // An identity fold makes the shared comparison case-sensitive.
  if (caseSensitive) return detail::compareFolded(first, second, [](char16_t c) { return c; }, nullptr);
  return detail::compareFolded(first, second, wchar_ToUpper, nullptr);
}

double str_ToDouble(const char* text, const char** end) { return detail::decimalNumber(text, end); }
double wstr_ToDouble(const char16_t* text, const char16_t** end) { return detail::decimalNumber(text, end); }
// For example "12,5" reads as 12.5 degrees and gives 149130808 units, the fraction being dropped.
std::int32_t str_ToAngle(const char* text) { return degreesToAngle(str_ToDouble(text)); }
std::int32_t wstr_ToAngle(const char16_t* text) { return degreesToAngle(wstr_ToDouble(text)); }

void mem_Copy(const void* source, std::uint32_t n, void* destination) {
  detail::copyBytes(destination, source, n);
}

}  // namespace kwlib::maptool
