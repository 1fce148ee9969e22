#pragma once
// The S-57 object catalogue compiled for a benchmark: edition 3.1 cells ask
// for the dictionary of version 33.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"

namespace bench {

// The catalogue compiled as the dictionary of version 33 that edition 3.1
// cells ask for, into the folder; its path, or empty.
inline std::string compileCatalogue(const std::string& source, const std::filesystem::path& folder) {
  std::ifstream in(source, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = text.find("int4 version 3;");
  if (at == std::string::npos) return {};
  text.replace(at, 15, "int4 version 33;");
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text.c_str(), error);
  if (!tree) {
    std::cerr << "catalogue: " << error << "\n";
    return {};
  }
  std::snprintf(tree->title, sizeof tree->title, "%s", "S57_3Eng33");
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", folder.c_str());
  const int written = Dict_WriteDic(tree);
  Dict_FreeTree(tree);
  return written == 0 ? (folder / "S57_3Eng33.dic").string() : std::string();
}

}  // namespace bench
