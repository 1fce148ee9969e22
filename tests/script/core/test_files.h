#pragma once
// Files of the script tests: whole files read as stored, and the golden
// files of a data folder, one test per file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace script_test {

// The bytes of a file as one string; nullopt when it cannot be opened.
inline std::optional<std::string> readAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The names (without extension) of the regular files in folder whose
// extension is extension (".d"), sorted so the tests run in a fixed order.
inline std::vector<std::string> stemsWithExtension(const std::filesystem::path& folder, std::string_view extension) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace script_test
