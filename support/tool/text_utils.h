#pragma once
// Tests and edits of plain single-byte texts, decimal number texts and
// hexadecimal texts. Functions that edit change the text in place and return
// it; a null text is returned as null.

#include <cstddef>
#include <cstdint>

// Replaces every oldByte by newByte (a zero oldByte changes nothing).
char* Tool_StrReplaceChar(char* text, char oldByte, char newByte);
// Occurrences of byte (0 for a null text or a zero byte).
int Tool_CountChar(const char* text, char byte);

// 1 when null, empty or only blanks, tabs, CR and LF.
int Tool_IsBlank(const char* text);
// 1 when null or only blanks and the digits 0-9.
int Tool_IsDigitsOrBlanks(const char* text);
// 1 when null, or leading blanks followed only by digits and at most one
// "." (an empty rest counts). Signs and trailing blanks are refused.
int Tool_IsDecimalNumber(const char* text);

inline constexpr int TOOL_TRIM_LEADING = 1;   // blanks, tabs and LF at the start
inline constexpr int TOOL_TRIM_TRAILING = 2;  // tabs, LF and blanks at the end
inline constexpr int TOOL_TRIM_INNER = 4;     // every tab, LF and blank after the first byte
// A blank text becomes empty whatever the flags.
char* Tool_TrimText(char* text, int flags);

// Mode 1 lower case, 2 upper case, 3 swapped case, 4 words capitalised (a
// word starts at the beginning and after white space, a digit, "'", "-",
// ".", ";" or "`"); other modes change nothing. ASCII letters only: the code
// page of a plain text is not known here.
char* Tool_ChangeCase(char* text, int mode);

// Reverses the first count bytes.
void* Tool_ReverseBytes(void* buffer, std::size_t count);

// 1 when the number has leading zeros (not counting a "0." start), 2 when it
// has a "." and ends in "0", else 0 (also for null, empty, one character or a
// text Tool_IsDecimalNumber refuses).
int Tool_CheckNumberZeros(const char* text);
// Writes the number without redundant zeros: leading zeros (a "0." start
// stays), trailing zeros of the fraction, and the point when the whole
// fraction was zeros. "007.10" → "7.1", "000" → "". Returns output.
char* Tool_NormalizeNumberText(const char* number, char* output);

// Value of the hexadecimal digits at the start (either case); 0 when there
// are none; -1 when there are more than 8.
int Tool_ParseHex(const char* text);
// "0x%08x"; a null buffer asks for a new 12-byte zero-filled block of the
// process heap. Returns the buffer (null when allocation fails).
char* Tool_FormatHex32(std::uint32_t value, char* buffer);
// The value of a text that is exactly "0x" and 8 hexadecimal digits; else 0.
std::uint32_t Tool_ParseHex32Text(const char* text);
