/*
 * Brings paths into the forms in which catalogue entries are compared and opened; folderOf and
 * fileNameOf both cut where Tool_FileNamePart points, so joined they give the path back.
 */
#include "formats/s57catalog/detail/catalog_paths.h"

#include <fstream>

#include "platform/win/files.h"
#include "support/tool/path_utils.h"
#include "support/tool/text_utils.h"

namespace s57catalog::detail {

namespace {
constexpr int kUpperCaseMode = 2;
}

std::string upperCase(std::string text) {
  // Works in place on the by-value copy, leaving the caller's string alone.
  Tool_ChangeCase(text.data(), kUpperCaseMode);
  return text;
}

std::string folderOf(const std::string& path) {
  return path.substr(0, static_cast<std::size_t>(Tool_FileNamePart(path.c_str()) - path.c_str()));
}

std::string fileNameOf(const std::string& path) { return Tool_FileNamePart(path.c_str()); }

std::string comparablePath(const std::string& path) {
  std::string text = upperCase(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

bool isReadableFile(const std::string& path) {
  const auto found = platform::win::findExisting(path);
  // A folder of that name is refused here.
  if (!found || !std::filesystem::is_regular_file(*found)) return false;
  return std::ifstream(*found, std::ios::binary).is_open();
}

}  // namespace s57catalog::detail
