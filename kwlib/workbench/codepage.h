#pragma once
// The workbench's code page conversions. Code page 1251 goes through the
// library's own table, in which the bytes 0x80-0xBF that are not Cyrillic
// letters become their sign-extended values 0xFF80-0xFFBF (texts converted so
// are stored and compared that way); other pages go through the system.

#include <cstdint>

#include "kwlib/text/text_conv.h"

namespace kwlib::workbench {

// The MultiByteToWideChar flag that makes invalid input an error.
inline constexpr std::uint32_t kErrorInvalidChars = 0x8;

// Converts length bytes (measured when negative) into at most size units.
// 1251: at most size - 1 bytes and a NUL unit. Other pages (0 = the process's
// ANSI page): the whole conversion must fit, a negative length converts the NUL
// too and an explicit one writes none; on failure the destination becomes "".
void CodePageToWide(std::uint32_t codePage, std::uint32_t flags, const char* text, std::int32_t length,
                    char16_t* destination, std::int32_t size);
void CodePageToWideSimple(std::uint32_t codePage, const char* text, std::int32_t length, char16_t* destination,
                          std::int32_t size);
char16_t* CodePageToWideZ(std::uint32_t codePage, const char* text, char16_t* destination, std::int32_t size);

// Empties both arrays, keeps a narrow copy of the text (length 0 measures; null
// is "") and converts it; the wide text stays valid until the next call.
const char16_t* cTextConv_ToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                                 std::uint32_t length);
// The same calling form for texts that are already UTF-16 (length in units, 0
// measures to the NUL unit): an aligned copy of the text, unchanged.
const char16_t* cTextConv_PassThrough(cTextConv* converter, std::uint32_t codePage, const char* text,
                                      std::uint32_t length);
using cTextConvFunction = const char16_t* (*)(cTextConv*, std::uint32_t, const char*, std::uint32_t);

}  // namespace kwlib::workbench
