// File names of image and external-object features.

#include "output/engine/object_paths.h"

#include "platform/win/files.h"

namespace output {

namespace {
bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

// The separator stays on the result so that a name can be appended straight away: "maps/a.x" gives
// "maps/", while "a.x" gives an empty string, which leaves the appended name relative.
std::string FolderOfPath(std::string_view base) {
  const std::size_t last = base.find_last_of("\\/");
  return last == std::string_view::npos ? std::string() : std::string(base.substr(0, last + 1));
}

std::string ResolveImagePath(std::string_view base, std::string_view name,
                             const std::function<bool(const std::string&)>& exists) {
  const std::size_t last = name.find_last_of("\\/");
  // A bare name is settled here without asking exists, so the result may name a file that is not
  // there.
  if (last == std::string_view::npos) return FolderOfPath(base).append(name);
  const std::string given(name);
  if (exists(given)) return given;
  return FolderOfPath(base).append(name.substr(last + 1));
}

std::string ResolveExtObjectPath(std::string_view base, std::string_view name) {
  // The size is tested before each index, so an empty name is not absolute and yields just the
  // base's folder.
  const bool absolute = (!name.empty() && isPathSeparator(name[0])) || (name.size() > 1 && name[1] == ':');
  return absolute ? std::string(name) : FolderOfPath(base).append(name);
}

bool ObjectFileExists(const std::string& path) {
  const auto found = platform::win::findExisting(path);
  return found && std::filesystem::is_regular_file(*found);
}

}  // namespace output
