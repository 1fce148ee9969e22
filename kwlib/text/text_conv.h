#pragma once
// cTextConv: the narrow and the wide array that hold the last input and result
// of a conversion; a returned text stays valid until the next conversion
// through the same converter or cTextConv_Free.
//
// The conversions themselves use each build's own code page 1251 table: see
// "kwlib/workbench/codepage.h" and "kwlib/maptool/text/codepage.h".

#include <cstdint>

#include "kwlib/array/c_array.h"

struct cTextConv {
  cArray narrow;  // item size 1, step 256
  cArray wide;    // item size 2, step 256
};

void cTextConv_Init(cTextConv* converter);
void cTextConv_Free(cTextConv* converter);

namespace kwlib {

// Fills wide (length + 1 units, zeroed) from the narrow text of length bytes.
using WideFill = void (*)(std::uint32_t codePage, const char* text, std::uint32_t length, char16_t* wide);

// The body of both builds' cTextConv_ToWide, which differ only in their 1251
// table: empties both arrays, keeps a narrow copy of the text (length 0
// measures; null is "") and converts it through fill. Null when out of memory.
const char16_t* textConvToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                               std::uint32_t length, WideFill fill);

}  // namespace kwlib
