#pragma once
// Whole files written in one step: created or truncated, the bytes, closed.

#include <cstddef>
#include <string>

namespace kwlib::maptool {

// False when the file cannot be created, a write is short or the close fails.
bool StdFile_WriteWhole(const std::string& path, const void* bytes, std::size_t size);

}  // namespace kwlib::maptool
