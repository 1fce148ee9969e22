/*
 * Copies text into caller-supplied buffers, cutting what does not fit and ending the cut text with
 * a zero.
 */
#include "support/dictionary/detail/text_out.h"

#include <algorithm>
#include <cstring>

namespace dictionary::detail {

void copyCut(char* buffer, std::size_t size, std::string_view text) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void copyWideCut(char* buffer, std::size_t size, const void* source, std::size_t bytes, std::size_t unitStart) {
  if (!buffer || size == 0) return;
  if (bytes <= size) {
    std::memcpy(buffer, source, bytes);
    return;
  }
  if (size < unitStart + 2) {
    std::memset(buffer, 0, size);
    return;
  }
  // With size 10 and unitStart 1, the 7 spare bytes round down to 6, so kept is 7 and the zero
  // unit fills bytes 7 and 8.
  const std::size_t kept = unitStart + (size - unitStart - 2) / 2 * 2;
  std::memcpy(buffer, source, kept);
  buffer[kept] = 0;
  buffer[kept + 1] = 0;
}

}  // namespace dictionary::detail
