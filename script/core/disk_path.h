#pragma once
// Where a file name from a script lies on disk.

#include <filesystem>
#include <string_view>

namespace script::detail {

// The name as given when it exists, else the same name in another letter case,
// else (for a new file) the given name inside its folder as found on disk,
// else the name with its separators converted.
std::filesystem::path diskPath(std::string_view name);

}  // namespace script::detail
