/*
 * Runs a narrow-to-wide conversion in two arrays owned by the converter: the input is copied into
 * one, room is made in the other, and the caller's fill function writes the result there.
 * cTextConv_Init must run first, as each conversion reuses both arrays.
 */
#include "kwlib/text/text_conv.h"

#include <cstring>

#include "kwlib/array/array_ops.h"

void cTextConv_Init(cTextConv* converter) {
  cArray_Init(&converter->narrow, 1, 256);
  cArray_Init(&converter->wide, 2, 256);
}

void cTextConv_Free(cTextConv* converter) {
  cArray_Free(&converter->narrow);
  cArray_Free(&converter->wide);
}

namespace kwlib {

const char16_t* textConvToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                               std::uint32_t length, WideFill fill) {
  cArray_Empty(&converter->narrow);
  cArray_Empty(&converter->wide);
  // The length is dropped along with a null text, so nothing past the empty literal is read.
  if (!text) {
    text = "";
    length = 0;
  }
  if (length == 0) length = static_cast<std::uint32_t>(std::strlen(text));
  const char* copy = detail::arrayAddText(&converter->narrow, text, length, nullptr, false);
  auto* wide = static_cast<char16_t*>(detail::arrayAddMany(&converter->wide, length + 1, nullptr, nullptr));
  if (!copy || !wide) return nullptr;
  // Zero first: a system conversion of an explicit length writes no NUL.
  std::memset(wide, 0, (std::size_t(length) + 1) * sizeof(char16_t));
  fill(codePage, copy, length, wide);
  return wide;
}

}  // namespace kwlib
