#pragma once
// The workbench's forms of the text functions whose arguments or behaviour
// differ from the map tool's. Its number reader knows no "," and no exponent.

#include <cstdint>

#include "kwlib/text/text.h"

namespace kwlib::workbench {

// Copies at most size - 1 bytes and always writes the NUL.
void str_CopyMax(char* destination, const char* source, std::uint32_t size);
// Copies as many units as fit into sizeBytes together with the NUL unit.
void wstr_CopyMax(char16_t* destination, const char16_t* source, std::uint32_t sizeBytes);
char* str_FindLastChar(const char* text, int character);
// The first character of the text that is not in the set (or its NUL).
char16_t* wstr_SkipAnyOf(const char16_t* set, const char16_t* text);
// Inserts a character at index (index <= length), moving the rest up.
char16_t* wstr_InsertChar(char16_t* text, std::uint32_t index, char16_t character);
// True when the text begins with the prefix (out length = prefix length); on a
// mismatch at position i false with out length i + 1; when the text ends
// first, false with its length.
bool str_HasPrefix(const char* text, const char* prefix, std::uint32_t* outLength);
// True when the text begins with the non-empty prefix, upper-cased by the
// system unless caseSensitive.
bool wstr_HasPrefix(const char16_t* text, const char16_t* prefix, bool caseSensitive);
// -1, 0 or 1 with the system's upper-casing unless caseSensitive; out index =
// first difference.
int wstr_Compare(const char16_t* first, const char16_t* second, bool caseSensitive, std::uint32_t* outIndex);
// Decimal number: blanks skipped while nothing was read, "-" anywhere makes it
// negative ("1-2" reads -12), "." starts the fraction; any other character
// ends it (no "+", no "," and no exponent).
double str_ToDouble(const char* text, const char** end);
// str_ToDouble degrees as a 32-bit coordinate (2^32 units = 360 degrees),
// truncated toward zero.
std::int32_t str_ToCoord(const char* text, const char** end);
void mem_Copy(void* destination, const void* source, std::uint32_t n);

}  // namespace kwlib::workbench
