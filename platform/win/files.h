#pragma once
// File and folder helpers standing in for the original platform's file calls:
// paths may use '\' or '/', names given in another letter case than on disk are
// still found, and data files named without a folder come from the program's
// own folder (or the installed data folder).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

namespace fs = std::filesystem;

// Replaces every '\' by '/'.
std::string toSlashes(std::string_view path);
// A path from text that may use either separator (UTF-8 text).
fs::path pathFromText(std::string_view text);

// The path of an existing file or folder: the exact name when it exists,
// otherwise each component matched case-insensitively (ASCII and UTF-8 letters
// as far as simple case folding goes). Empty when nothing matches.
std::optional<fs::path> findExisting(std::string_view path);

// What a path that exists is when it is no regular file, in words for a
// message ("a folder", "a named pipe (FIFO)", "a device", "a socket"); ""
// for a regular file and for a path that does not exist (opening it says
// why). Readers ask before they open: opening a named pipe that nobody
// writes blocks for ever.
std::string notARegularFile(const fs::path& path);

// True when name matches a pattern of '*' and '?' (case-insensitive), as the
// directory search of the original platform matches ("*.000", "CATALOG.03?").
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Entries of a folder whose names match the pattern, sorted by name.
struct FoundEntry {
  std::string name;  // file name only
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
};
std::vector<FoundEntry> findFiles(const fs::path& folder, std::string_view pattern);

// The running program and its folder (from /proc/self/exe).
fs::path programPath();
fs::path programFolder();
// The program's name without folder and extension ("Halvern").
std::string programName();

// Where a data file named without a folder is looked up: the program folder,
// then <prefix>/share/<program>. A name with a folder is taken as given
// (separators converted, letter case tolerated). Empty when not found.
std::optional<fs::path> findDataFile(std::string_view name);

// The folder for files a program writes beside itself (logs, caches, added
// tables): the program folder when writable, else $XDG_DATA_HOME/<program>
// (or ~/.local/share/<program>), created on demand.
fs::path writableDataFolder();

// Overrides for tests and embedding; an empty path restores the default.
void setProgramFolderForTesting(const fs::path& folder);
void setInstalledDataFolderForTesting(const fs::path& folder);

}  // namespace platform::win
