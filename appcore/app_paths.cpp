#include "appcore/app_paths.h"

#include <cctype>

#include "platform/win/files.h"

namespace appcore {

std::string GetProgramFolder() {
  std::string folder = platform::win::programFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string MakeAppFilePath(std::string_view name) { return GetProgramFolder() + std::string(name); }

std::string FindAppDataFile(std::string_view name) {
  if (HasFolderPart(name)) return std::string(name);
  if (const auto found = platform::win::findDataFile(name)) return found->string();
  return MakeAppFilePath(name);
}

bool NamesOwnFolder(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\' || name.front() == '.') return true;
  return name.size() > 1 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool HasFolderPart(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ending[i])))
      return false;
  return true;
}

std::string WithoutEnding(std::string_view text, std::string_view ending) {
  return std::string(EndsWithNoCase(text, ending) ? text.substr(0, text.size() - ending.size()) : text);
}

}  // namespace appcore
