/*
 * Loads a script's bytes from the path it was named by, and makes the key with which
 * CompileInclude recognises a file it has already compiled.
 */
#include "script/core/source_file.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/win/files.h"

namespace script::detail {

namespace fs = std::filesystem;

std::optional<SourceFile> readSourceFile(std::string_view pathText) {
  if (pathText.empty()) return std::nullopt;
  const std::optional<fs::path> existing = platform::win::findExisting(pathText);
  if (!existing) return std::nullopt;
  std::error_code error;
  // A failed status query also answers false here, so error needs no test of its own.
  if (!fs::is_regular_file(*existing, error)) return std::nullopt;
  // Binary mode keeps the bytes as stored; CompileInclude takes out carriage returns itself.
  std::ifstream in(*existing, std::ios::binary);
  if (!in) return std::nullopt;
  SourceFile file{*existing, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  if (in.bad()) return std::nullopt;
  return file;
}

std::optional<std::int64_t> fileModificationTime(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::string includedFileKey(const fs::path& found) {
  std::error_code error;
  fs::path full = fs::absolute(found, error);
  if (error) full = found;
  // Dots are resolved in the text alone, without following links: C:/S/lib/../A.d becomes
  // C:\S\A.d, and the loop below makes it c:\s\a.d.
  std::string key = full.lexically_normal().string();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace script::detail
