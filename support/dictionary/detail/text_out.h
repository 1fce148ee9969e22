#pragma once
// Copies into callers' fixed buffers, cut to fit and always terminated.

#include <cstddef>
#include <string_view>

namespace dictionary::detail {

// Writes text into buffer (at most size - 1 bytes and a NUL); nothing when
// buffer is null or size is 0.
void copyCut(char* buffer, std::size_t size, std::string_view text);

// Copies a stored UTF-16 text of bytes bytes (its zero unit included) whose
// units begin at unitStart (after a prefix). When it does not fit, whole
// units are kept and a zero unit ends the copy.
void copyWideCut(char* buffer, std::size_t size, const void* source, std::size_t bytes, std::size_t unitStart = 0);

}  // namespace dictionary::detail
