#pragma once
// Narrow (single-byte, as a rule code page 1251) and wide (UTF-16) text
// functions of the stream library, so that parsing of catalogues, keys, lists
// and names never depends on the C library's locale. Free functions over
// zero-terminated text; none allocates. A null text counts as "" unless noted.
// Like the C library's strchr, the finders take const text and return a
// position inside it.
//
// The functions whose arguments or behaviour differ between the workbench and
// the map tool (str_CopyMax, wstr_CopyMax, str_FindLastChar, wstr_SkipAnyOf,
// wstr_InsertChar, str_HasPrefix, wstr_HasPrefix, wstr_Compare, str_ToDouble,
// mem_Copy and the number readers built on str_ToDouble) are declared by
// "kwlib/workbench/text.h" and "kwlib/maptool/text/text.h".

#include <cstdarg>
#include <cstdint>

// --- Lengths and finders --------------------------------------------------------
std::uint32_t str_Len(const char* text);
std::uint32_t wstr_Len(const char16_t* text);
char* str_FindChar(const char* text, int character);
char16_t* wstr_FindChar(const char16_t* text, char16_t character);
char16_t* wstr_FindLastChar(const char16_t* text, char16_t character);
// First occurrence of sub (case-sensitive); null for a null text.
char* str_Find(const char* text, const char* sub);
char16_t* wstr_Find(const char16_t* text, const char16_t* sub);
// First character of the text that is in the set; null for an empty text or set.
char16_t* wstr_FindAnyOf(const char16_t* text, const char16_t* set);
// First of "^", "(", ",".
char* str_FindNameSeparator(const char* text);
// Skips every leading byte that is 0xEF, 0xBB or 0xBF.
char* str_SkipUtf8Bom(const char* text);
// First "Speed" before the end of the line (terminator, CR or LF).
char16_t* wstr_FindSpeedKey(const char16_t* line);
// After the first run of delimiter characters: the text after the run, the
// run's position and the set character that matched first. Null (and the
// text's length as index) when there is no run or the run ends the text.
char* str_AfterDelims(const char* delimiters, const char* text, std::uint32_t* outIndex, const char** outDelimiter);
char16_t* wstr_AfterDelims(const char16_t* delimiters, const char16_t* text, std::uint32_t* outIndex,
                           const char16_t** outDelimiter);

// --- Editing in place ------------------------------------------------------------
char16_t* wstr_RemoveChars(char16_t* text, const char16_t* set);
char16_t* wstr_StripCaretSlash(char16_t* text);
// Just past the last character among the first n that is neither blank nor
// tab; the first character is always kept.
char16_t* wstr_TrimRight(char16_t* text, std::uint32_t n);
void wstr_ToUpperInPlace(char16_t* text);
// Copies at most 260 characters and a terminator.
void str_CopyPath(const char* source, char* destination);
// Copies exactly n characters and a terminator.
void wstr_CopyN(const char16_t* source, char16_t* destination, std::uint32_t n);

// --- Comparison ----------------------------------------------------------------------
// -1, 0 or 1; bytes as unsigned values, folded with char_FoldCase unless
// caseSensitive; a text that ends first sorts first; out index = first
// difference (or the second text's end).
int str_Compare(const char* first, const char* second, bool caseSensitive, std::uint32_t* outIndex);
// str_Compare where a character of the end set ends a text as its NUL does.
int str_CompareUpTo(const char* first, const char* second, bool caseSensitive, const char* endSet);
// Compares up to the first character of the set in each, folded.
int str_CompareField(const char* first, const char* second, const char* delimiters);
// First occurrence of the pattern, folded unless caseSensitive; an empty
// pattern matches at the start of a non-empty text.
char* str_FindNoCase(const char* text, const char* pattern, bool caseSensitive);
// str_HasPrefix with both sides folded; a null prefix is true.
bool str_HasPrefixNoCase(const char* prefix, const char* text);
// Prefix test with wchar_ToUpper folding.
bool wstr_HasPrefixNoCase(const char16_t* text, const char16_t* prefix);
// Upper-cased (system) comparison skipping units of the first text in the set.
int wstr_CompareSkipping(const char16_t* first, const char16_t* second, const char16_t* skipSet,
                         std::uint32_t* outIndex);
// Case-sensitive comparison up to the first tab, CR, LF or end.
int wstr_CompareLine(const char16_t* first, const char16_t* second);
// Pattern against the start of the text, both upper-cased; a blank in the
// pattern also matches "-", ".", "(", ")", "[" and "]". After a match the out
// flag tells whether the text ends or goes on with a blank there.
int wstr_CompareWord(const char16_t* text, const char16_t* pattern, int* outWholeWord);
// Compares two names skipping every "/..." alternative up to a blank, "(" or
// "^" (plainly when both begin with "/"); the sign of second minus first.
int wstr_CompareSkippingAlternates(const char16_t* first, const char16_t* second);

// --- Case ----------------------------------------------------------------------------
// Upper-case folding of code page 1251 (Latin and Cyrillic letters).
unsigned char char_FoldCase(unsigned char byte);
// The program's own case tables (stable across platforms; search keys rely on them).
char16_t wchar_ToUpper(char16_t character);
char16_t wchar_ToLower(char16_t character);
// The system's case mapping (Unicode simple mapping) and its lower-casing of
// one character in the process's ANSI code page.
char16_t wchar_ToUpperSys(char16_t character);
char16_t* wstr_ToUpperSys(char16_t* text);
char char_ToLowerSys(char character);

// --- Numbers ---------------------------------------------------------------------------
// Signed decimal integer: blanks skipped while nothing was read, "-" before any
// non-zero value sets the sign, and a blank, tab or "-" after a non-zero value
// ends the number.
std::int32_t str_ToInt(const char* text, const char** end = nullptr);
// The wide form ends at a blank, tab or "-" after any digit.
std::int32_t wstr_ToInt(const char16_t* text, const char16_t** end = nullptr);
// Blanks skipped; "0x" required when the text begins with "0"; hex digits.
std::uint32_t wstr_ParseHex(const char16_t* text);
// Blanks skipped; "0b" required; binary digits.
std::uint32_t wstr_ParseBinary(const char16_t* text);
// Digits of an unsigned value in a base (2 to 36; letters for digits above 9)
// and a NUL; out count = digits. Another base writes "".
char16_t* wstr_FromUIntBase(std::uint32_t value, std::uint32_t base, char16_t* destination, std::uint32_t* outCount);
// Decimal digits and a terminator; returns the length.
std::uint32_t wstr_FromUInt(std::uint32_t value, char16_t* buffer, std::uint32_t* outLength);
// "-" when negative, the integer part, ".", up to six fraction digits cut after
// the last non-zero one (3.0 gives "3."); returns the length.
std::uint32_t wstr_FromDouble(double value, std::uint32_t* outLength, char16_t* buffer);
// Formatted wide output, C library conversions, with the wide-string meaning of
// the original platform: %s takes a char16_t text, %S a narrow one, %c a
// char16_t unit. At most capacity units including the terminator are written;
// returns the length written (cut to fit).
std::uint32_t wstr_Printf(char16_t* buffer, std::uint32_t capacity, const char16_t* format, ...);
// wstr_Printf over an argument list.
std::uint32_t wstr_VPrintf(char16_t* buffer, std::uint32_t capacity, const char16_t* format, std::va_list args);
