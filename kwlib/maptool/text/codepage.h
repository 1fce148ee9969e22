#pragma once
// The map tool's code page conversions. Code page 1251 goes through the
// library's own table, in which every byte that is not a Cyrillic letter maps
// to the character of the same value; other pages go through the system.

#include <cstdint>

#include "kwlib/text/text_conv.h"

namespace kwlib::maptool {

// Converts a zero-terminated text into at most capacity - 1 characters and a
// terminator (0 = the process's ANSI page); a failed system conversion gives "".
void CodePageToWide(std::uint32_t codePage, std::uint32_t capacity, char16_t* output, const char* input);
// Converts at most size - 1 characters to code page 1251 (characters the page
// lacks become "?") and terminates; returns the number of bytes before the
// terminator.
std::uint32_t WideTo1251(std::uint32_t size, char* output, const char16_t* input);
// Length 0 means the text's length; a null text is "". The result stays valid
// until the next conversion through the same converter.
const char16_t* cTextConv_ToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                                 std::uint32_t length);
// UTF-16 to code page 1251.
const char* cTextConv_ToNarrow(cTextConv* converter, const char16_t* text, std::uint32_t length);

}  // namespace kwlib::maptool
