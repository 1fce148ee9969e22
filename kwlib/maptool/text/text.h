#pragma once
// The map tool's forms of the text functions whose arguments or behaviour
// differ from the workbench's. Its number reader takes "." or "," as the
// decimal separator and knows no "+" and no exponent.

#include <cstdint>

#include "kwlib/text/text.h"

namespace kwlib::maptool {

// Copies at most size - 1 characters and a terminator; returns the first
// character not copied.
char* str_CopyMax(const char* source, char* destination, std::uint32_t size);
// Copies whole characters while one and the terminator fit into sizeBytes.
void wstr_CopyMax(const char16_t* source, std::uint32_t sizeBytes, char16_t* destination);
char* str_FindLastChar(int character, const char* text);
// The first character not in the set (the terminator when all are).
char16_t* wstr_SkipAnyOf(const char16_t* text, const char16_t* set);
// Inserts the character before position index (index <= length; else nothing).
char16_t* wstr_InsertChar(std::uint32_t index, char16_t* text, char16_t character);
// Case-sensitive prefix test; a null or empty prefix is true, a null text
// false; on success the out length receives the prefix length.
bool str_HasPrefix(const char* prefix, std::uint32_t* outLength, const char* text);
bool wstr_HasPrefix(const char16_t* prefix, std::uint32_t* outLength, const char16_t* text);
// -1, 0 or 1, with the program's own upper-casing (wchar_ToUpper) unless caseSensitive.
int wstr_Compare(const char16_t* first, const char16_t* second, bool caseSensitive);
// Decimal number: blanks skipped before the first digit, sign or separator and
// ending the number after; "-" anywhere makes it negative; "." or "," starts
// the fraction; characters outside 9..57 or not listed end it ("1e5" reads 1,
// "+3" reads 0).
double str_ToDouble(const char* text, const char** end = nullptr);
double wstr_ToDouble(const char16_t* text, const char16_t** end = nullptr);
// str_ToDouble degrees as a 32-bit angle (2^32 units = 360 degrees), truncated.
std::int32_t str_ToAngle(const char* text);
std::int32_t wstr_ToAngle(const char16_t* text);
void mem_Copy(const void* source, std::uint32_t n, void* destination);

}  // namespace kwlib::maptool
