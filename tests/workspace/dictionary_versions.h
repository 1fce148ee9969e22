#pragma once
// The S-57 catalogue compiled as a dictionary of another version number, for
// the behaviour that depends on a dictionary's version alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"

namespace workspace_test {

// An open handle (the caller closes it with Dict_Close), or null.
inline DictHandle* catalogueOfVersion(int version) {
  std::ifstream in(kwtest::s57CatalogueSource(), std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  source.replace(source.find("int4 version 3;"), 15, "int4 version " + std::to_string(version) + ";");
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(source.c_str(), error);
  EXPECT_TRUE(tree) << error;
  if (!tree) return nullptr;
  std::snprintf(tree->title, sizeof tree->title, "version%d", version);
  return Dict_OpenTree(tree, nullptr);
}

}  // namespace workspace_test
