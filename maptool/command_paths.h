#pragma once
// Paths the commands derive from their keys' values ("\" or "/" separators).

#include <string>

namespace maptool {

// The folder part of a path with its separator ("" without one).
std::string PathFolder(const std::string& path);
// The path with the extension of its last component replaced by the given
// one (which carries its dot), or appended when it has none.
std::string PathWithExtension(const std::string& path, const char* extension);

}  // namespace maptool
