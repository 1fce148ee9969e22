#pragma once
// cTextConv: the narrow and the wide array that hold the last input and result
// of a conversion; a returned text stays valid until the next conversion
// through the same converter or cTextConv_Free.
//
// The conversions themselves use each build's own code page 1251 table: see
// "kwlib/workbench/codepage.h" and "kwlib/maptool/codepage.h".

#include "kwlib/array/c_array.h"

struct cTextConv {
  cArray narrow;  // item size 1, step 256
  cArray wide;    // item size 2, step 256
};

void cTextConv_Init(cTextConv* converter);
void cTextConv_Free(cTextConv* converter);
