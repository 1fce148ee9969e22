#pragma once
// Paths as catalogues hold them: names compared without regard to letter
// case, "\" and "/" both separating folders.

#include <string>

namespace s57catalog::detail {

std::string upperCase(std::string text);
// The folder part with its closing separator (empty when there is none).
std::string folderOf(const std::string& path);
std::string fileNameOf(const std::string& path);
// Upper case with "\" for every "/": the form in which FILE and paths meet.
std::string comparablePath(const std::string& path);
// True when the file exists (in any letter case) and can be opened.
bool isReadableFile(const std::string& path);

}  // namespace s57catalog::detail
