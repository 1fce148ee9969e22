#pragma once
// The program folder and names placed in it. The workbench takes data files
// named without a folder from the program folder, then from the installed
// data folder; these helpers return strings (no shared static buffer).

#include <string>
#include <string_view>

namespace appcore {

// The running program's folder with a trailing separator.
std::string GetProgramFolder();
// The program folder followed by the name, unchanged.
std::string MakeAppFilePath(std::string_view name);
// A data file named without a folder: the program folder's file when it
// exists, else the installed data folder's, else the program folder's path.
std::string FindAppDataFile(std::string_view name);

// True for a name that gives its own folder: absolute ('/' or '\' first, or a
// drive letter and ':'), or explicitly relative ("./x", "../x").
bool NamesOwnFolder(std::string_view name);
// True when the name holds a folder separator.
bool HasFolderPart(std::string_view name);

// Case-insensitive test of the name's last characters.
bool EndsWithNoCase(std::string_view text, std::string_view ending);
// The text without the ending when it ends with it (case-insensitive).
std::string WithoutEnding(std::string_view text, std::string_view ending);

}  // namespace appcore
