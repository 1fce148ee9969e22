#pragma once
// The platform's path splitting: drive ("C:"), folder (with its final
// separator), name and extension (from the name's last ".").

#include <string>

namespace kwlib::detail {

struct SplitPath {
  std::string drive;
  std::string folder;
  std::string name;
  std::string extension;
};

SplitPath splitPath(const std::string& path);

}  // namespace kwlib::detail
