#pragma once
// Whole files written in one step: the bytes written and closed, or nothing.

#include <cstddef>
#include <string>

namespace kwlib::maptool {

// False when the file cannot be created, a write is short or the close fails;
// the cause (an errno) then goes to *error when given. A path with an
// extension is written as a safe save (kwlib/files/std_file.h): a failure
// leaves an older file of the name as it was and no new one. Without an
// extension the file is written in place and removed when it fails.
bool StdFile_WriteWhole(const std::string& path, const void* bytes, std::size_t size, int* error = nullptr);

}  // namespace kwlib::maptool
