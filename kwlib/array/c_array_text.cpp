// Text appends of the growable array: narrow and UTF-16 texts with their
// terminators (and the padding to whole 4-byte words the stored pools use).

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kwlib/array/array_ops.h"
#include "kwlib/array/c_array.h"

namespace kwlib::detail {

// Appends a text with its NUL and returns the address of the copy, which holds until the array
// next grows. Length 0 means "measure the text"; any other length is taken as given, so such a
// text needs no NUL of its own.
char* arrayAddText(cArray* array, const char* text, std::uint32_t length, std::uint32_t* outIndex, bool pad) {
  if (array->itemSize != 1) return nullptr;
  if (!text) {
    text = "";  // a null text is "", whatever length came with it
    length = 0;
  }
  if (length == 0) length = static_cast<std::uint32_t>(std::strlen(text));
  std::uint64_t total = std::uint64_t(length) + 1;
  // Counts the NUL before rounding: 3 characters take 4 bytes, 4 characters take 8.
  if (pad) total = (total + 3) & ~std::uint64_t(3);
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<char*>(arrayAddMany(array, static_cast<std::uint32_t>(total), nullptr, outIndex));
  if (!copy) return nullptr;
  std::memmove(copy, text, length);
  // Writes the NUL and the padding together; arrayAddMany leaves new room unset when it gets no
  // source.
  std::memset(copy + length, 0, static_cast<std::size_t>(total - length));
  return copy;
}

}  // namespace kwlib::detail

using namespace kwlib::detail;

// Length and outIndex count 16-bit units, not bytes. With pad, 4 units take 6 with the NUL and
// filler, which is 12 bytes, while 3 units take 4.
char16_t* cArray_SetWideText(cArray* array, std::uint32_t length, std::uint32_t* outIndex, const char16_t* text,
                             bool pad) {
  if (array->itemSize != 2) return nullptr;
  if (!text) {
    text = u"";
    length = 0;
  }
  if (length == 0) length = std::char_traits<char16_t>::length(text);
  std::uint64_t total = std::uint64_t(length) + 1;
  // An even length plus the NUL is odd; one more unit ends on a 4-byte word.
  if (pad && length % 2 == 0) ++total;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<char16_t*>(arrayAddMany(array, static_cast<std::uint32_t>(total), nullptr, outIndex));
  if (!copy) return nullptr;
  std::memmove(copy, text, std::size_t(length) * 2);
  std::memset(copy + length, 0, static_cast<std::size_t>(total - length) * 2);
  return copy;
}

void cArray_ReleaseWideText(cArray* array) {
  if (!array) return;
  cArray_Empty(array);
  cArray_Free(array);
}

// Adds the bare units without a NUL and without dropping an earlier one, so the caller looks after
// termination. The result is the start of the array, not of the added part.
void* cArray_CatWStr(cArray* array, const char16_t* text, std::uint32_t length) {
  if (array->itemSize != 2) return nullptr;
  if (!text) return array->items;
  if (length == 0) length = std::char_traits<char16_t>::length(text);
  // An empty text skips the append, so it can neither grow the array nor fail.
  if (length && !arrayAddMany(array, length, text, nullptr)) return nullptr;
  return array->items;
}

void* cArray_CatStr(cArray* array, const char* text) {
  if (array->itemSize != 1) return nullptr;
  if (!text) return array->items;
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  if (length && !arrayAddMany(array, length, text, nullptr)) return nullptr;
  return array->items;
}

// Formats twice, first to measure and then to write. With "ab" and its NUL stored, "%d" of 12
// drops the old NUL and adds 3 bytes, leaving "ab12" and a count of 5.
void* cArray_AppendFormat(cArray* array, const char* format, ...) {
  if (array->itemSize != 1) return nullptr;
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  // The measuring pass uses up its argument list, so the writing pass needs one of its own.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return nullptr;
  }
  if (array->count > 0) --array->count;  // the previous terminator, whatever it holds
  auto* text = static_cast<char*>(arrayAddMany(array, static_cast<std::uint32_t>(length) + 1, nullptr, nullptr));
  if (text) std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, args);
  va_end(args);
  return text ? array->items : nullptr;
}

