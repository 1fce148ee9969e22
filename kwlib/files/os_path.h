#pragma once
// Paths as the stream library's callers give them ("C:\maps\x.kwmap" or
// "maps/x.kwmap", UTF-8 on Linux) turned into file-system paths: separators
// converted, and a name given in another letter case than on disk found.

#include <filesystem>
#include <string>
#include <string_view>

namespace kwlib::detail {

// The existing file or folder the text names (exactly, or case-insensitively
// when the exact name is missing); the text as given when nothing matches.
std::filesystem::path resolveExisting(std::string_view text);
// Where a file of that name is to be written: an existing entry of the name in
// any letter case, else the name inside the (case-insensitively found) folder.
std::filesystem::path resolveForWrite(std::string_view text);

}  // namespace kwlib::detail
