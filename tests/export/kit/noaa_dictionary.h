#pragma once
// The S-57 dictionary the NOAA test cell asks for (the edition 3.1
// catalogue, version 33): the test dictionary source compiled with that
// version into a folder, as "S57_3Eng.dic".

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"

namespace export_kit {

inline void writeNoaaDictionary(const std::filesystem::path& folder) {
  std::ifstream in(kwtest::s57CatalogueSource(), std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t version = source.find("int4 version 3;");
  ASSERT_NE(version, std::string::npos);
  source.replace(version, 15, "int4 version 33;");
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(source.c_str(), error);
  ASSERT_TRUE(tree) << error;
  std::snprintf(tree->title, sizeof tree->title, "S57_3Eng");
  std::snprintf(tree->folder, sizeof tree->folder, "%s/", folder.c_str());
  ASSERT_EQ(Dict_WriteDic(tree), 0);
  Dict_FreeTree(tree);
}

}  // namespace export_kit
