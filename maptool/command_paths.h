#pragma once
// Paths the commands derive from their keys' values ("\" or "/" separators)
// and the side files (logs) they write there.

#include <string>

namespace maptool {

// The folder part of a path with its separator ("" without one).
std::string PathFolder(const std::string& path);
// The path with the extension of its last component replaced by the given
// one (which carries its dot), or appended when it has none.
std::string PathWithExtension(const std::string& path, const char* extension);
// Writes the bytes as the whole file (created or replaced); false on failure.
bool WriteCommandFile(const std::string& path, const std::string& bytes);
// UTF-16LE text as the whole file, after the byte-order mark when asked (an
// empty text without one gives an empty file).
bool WriteWideTextFile(const std::string& path, const std::u16string& text, bool byteOrderMark = true);

}  // namespace maptool
