#include "kwlib/text/text_conv.h"

void cTextConv_Init(cTextConv* converter) {
  cArray_Init(&converter->narrow, 1, 256);
  cArray_Init(&converter->wide, 2, 256);
}

void cTextConv_Free(cTextConv* converter) {
  cArray_Free(&converter->narrow);
  cArray_Free(&converter->wide);
}
