#pragma once
// Script files on disk: found by a name that may use '\' or '/' and another
// letter case than the file on disk, read whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace script::detail {

struct SourceFile {
  std::filesystem::path found;  // where the file is on disk
  std::string bytes;
};

// The file named by pathText, or nothing when it cannot be found or read (a
// folder cannot be read either).
std::optional<SourceFile> readSourceFile(std::string_view pathText);

// Modification time of a file as a 64-bit count (nanoseconds of the file
// clock), or nothing when the file's status cannot be read.
std::optional<std::int64_t> fileModificationTime(const std::filesystem::path& path);

// The same file named twice gives the same key: the absolute, normalised path
// with ASCII letters folded to lower case.
std::string includedFileKey(const std::filesystem::path& found);

}  // namespace script::detail
