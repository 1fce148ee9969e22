#pragma once
// NationalText: the one text form the libraries store and exchange.
//
//   plain          bytes ended by a zero byte, the first byte not 27
//   tagged bytes   27, a code byte (not 2, not 27), bytes ended by a zero byte
//   wide           27, 2, UTF-16LE units (possibly unaligned) ended by a zero unit
//   double escape  27, 27, one byte, UTF-16LE units ended by a zero unit
//                  (only the length functions know this form)
//
// Code bytes: 2 UTF-16; 'u' UTF-8; 'R'/'r' DOS Cyrillic; 'l' DOS Cyrillic with
// Latvian letters; 'e'/'s' the Western table; 10 the Cyrillic-Baltic table;
// any other code reads as Latin-1. Bytes below 128 always stand for themselves.
//
// Functions that take an output pointer write into it; a null output asks for
// a new zero-filled block of the process heap that the caller frees with
// Tool_HeapFree(Tool_ProcessHeap(), block). Wide (UTF-16) results are host
// char16_t arrays ended by a zero unit.

#include <cstddef>

inline constexpr unsigned char TOOL_NATIONAL_ESCAPE = 27;
inline constexpr unsigned char TOOL_NATIONAL_UTF16 = 2;
inline constexpr unsigned char TOOL_NATIONAL_UTF8 = 'u';
inline constexpr unsigned char TOOL_NATIONAL_DOS_CYRILLIC = 'r';
inline constexpr unsigned char TOOL_NATIONAL_DOS_LATVIAN = 'l';
inline constexpr unsigned char TOOL_NATIONAL_WESTERN = 'e';
inline constexpr unsigned char TOOL_NATIONAL_CYRILLIC_BALTIC = 10;

// UTF-16 of a national text, or null when allocation or UTF-8 decoding fails
// (or the text is null). Untagged text reads as DOS Cyrillic when
// untaggedIsDos is set, else as Windows-1252. A new block holds twice the
// text's size plus 5 bytes.
char16_t* Tool_NationalToWide(const char* text, char16_t* output, int untaggedIsDos);

// The national form of a UTF-16 text, tagged with the code that
// Tool_ChooseNationalCode picks ('r' becomes 10 when allowCode10 is set).
// Characters the chosen byte form cannot hold are stored as '.'. A caller's
// buffer must hold twice the units plus 6 bytes. Null for a null text or when
// allocation fails.
char* Tool_WideToNational(const char16_t* text, char* output, int allowCode10);

// 2 (UTF-16), 'r' (Russian only), 'e' (Western only) or 0 (nothing above
// U+00BF that needs a tag).
int Tool_ChooseNationalCode(const char16_t* text);

// Windows single-byte text without prefix: DOS Cyrillic (plain and 'r') to
// Windows-1251, Western to Windows-1252, other codes copied. The wide form is
// refused: the output becomes empty and the result is null.
char* Tool_NationalToAnsi(const char* text, char* output);

// In place: DOS Cyrillic letters to their Windows-1251 bytes.
char* Tool_DosCyrillicToAnsi(char* text);

// Bytes without the terminator (0 for null or empty); the size adds the
// terminator (1 byte, 2 for the wide and double-escape forms; 0 for null).
std::size_t Tool_NationalTextLength(const char* text);
std::size_t Tool_NationalTextSize(const char* text);
// The first byte (unit) after the terminator, for walking lists of texts
// stored one after another. Null for null.
const char* Tool_NextNationalText(const char* text);
const char16_t* Tool_NextWideString(const char16_t* text);

// Copies the whole text, terminator included. Returns destination.
char* Tool_CopyNationalText(char* destination, const char* source);
// Appends source to destination, keeping destination's form: a wide
// destination gets the source's characters as units, a tagged destination
// drops the source's prefix when it is the same, an empty destination becomes
// a copy of the source. Returns destination.
char* Tool_AppendNationalText(char* destination, const char* source);
// A copy on the process heap; null for null.
char* Tool_NationalTextDup(const char* text);

// Position of the first match of pattern (without its prefix) in text:
// in bytes for a byte text, in UTF-16 units (prefix unit included) for a wide
// text and wide pattern. No match gives the text's length plus 1; a null text
// gives 1.
std::size_t Tool_FindNationalText(const char* text, const char* pattern);

// 1 when every character after the prefix is a tab, a line feed or 32-127.
int Tool_IsPlainText(const char* text);

// "|" and every CR LF, LF CR, lone CR or lone LF become CR LF. A new block
// holds twice the length plus 1 bytes. Null for null.
char* Tool_BarsToLineBreaks(const char* text, char* output);
// Every CR LF, LF CR, lone CR or lone LF becomes "|". A new block has the
// size of the source. Null for null.
char* Tool_LineBreaksToBars(const char* text, char* output);
