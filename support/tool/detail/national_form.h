#pragma once
// Recognising the forms of a national text and reading its UTF-16 units,
// which sit in a byte buffer little-endian and possibly unaligned.

#include <cstddef>

#include "support/tool/tool_heap.h"
#include "support/tool/national_text.h"

namespace tool::detail {

// A zeroed block on the process heap: converted texts are handed to callers,
// who free them there.
inline void* newZeroBlock(std::size_t sizeBytes) {
  return Tool_HeapAllocFlags(Tool_ProcessHeap(), sizeBytes, TOOL_HEAP_ZERO_MEMORY);
}

inline unsigned char byteAt(const char* text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

inline bool isWide(const char* text) {
  return byteAt(text, 0) == TOOL_NATIONAL_ESCAPE && byteAt(text, 1) == TOOL_NATIONAL_UTF16;
}
inline bool isDoubleEscape(const char* text) {
  return byteAt(text, 0) == TOOL_NATIONAL_ESCAPE && byteAt(text, 1) == TOOL_NATIONAL_ESCAPE;
}
// A tagged byte text (or a wide one): escape followed by a code byte. A lone
// escape at the end is not a tag, so nothing reads past the terminator.
inline bool hasPrefix(const char* text) {
  return byteAt(text, 0) == TOOL_NATIONAL_ESCAPE && byteAt(text, 1) != 0;
}

inline char16_t readUnit(const char* at) {
  return static_cast<char16_t>(static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[1]) << 8));
}
inline void writeUnit(char* at, char16_t unit) {
  at[0] = static_cast<char>(unit & 0xFF);
  at[1] = static_cast<char>(unit >> 8);
}
// Units before the zero unit of a run of stored units.
inline std::size_t storedUnitCount(const char* units) {
  std::size_t count = 0;
  while (readUnit(units + 2 * count) != 0) ++count;
  return count;
}

inline std::size_t wideLength(const char16_t* text) {
  std::size_t count = 0;
  while (text[count] != 0) ++count;
  return count;
}

}  // namespace tool::detail
