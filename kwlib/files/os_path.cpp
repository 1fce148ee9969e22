#include "kwlib/files/os_path.h"

#include "platform/win/files.h"

namespace kwlib::detail {

namespace win = platform::win;

std::filesystem::path resolveExisting(std::string_view text) {
  if (auto found = win::findExisting(text)) return *found;
  return win::pathFromText(text);
}

std::filesystem::path resolveForWrite(std::string_view text) {
  const std::filesystem::path given = win::pathFromText(text);
  if (auto found = win::findExisting(text)) return *found;
  if (given.has_parent_path() && !given.filename().empty())
    if (auto folder = win::findExisting(given.parent_path().string())) return *folder / given.filename();
  return given;
}

}  // namespace kwlib::detail
