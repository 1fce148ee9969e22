#include "script/core/disk_path.h"

#include "platform/win/files.h"

namespace script::detail {

std::filesystem::path diskPath(std::string_view name) {
  if (auto found = platform::win::findExisting(name)) return *found;
  const std::filesystem::path given = platform::win::pathFromText(name);
  if (given.has_parent_path())
    if (auto folder = platform::win::findExisting(given.parent_path().string())) return *folder / given.filename();
  return given;
}

}  // namespace script::detail
