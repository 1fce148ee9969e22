#pragma once
// The small harbour dictionary of the test data (tests/data/app/harbour_target.shm,
// identifier 64900), compiled and listed once for the process.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/app/app_fixture.h"
#include "tests/common/test_paths.h"

namespace app_test {

inline constexpr std::int32_t kHarbour = 64900;

inline DictHandle* harbourDictionary() {
  static DictHandle* dictionary = [] {
    const std::string source = readText((kwtest::testDataDir() / "app" / "harbour_target.shm").string());
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(source.c_str(), error);
    EXPECT_TRUE(tree) << error;
    if (!tree) return static_cast<DictHandle*>(nullptr);
    std::snprintf(tree->title, sizeof tree->title, "%s", "harbour_target");
    DictHandle* opened = Dict_OpenTree(tree, nullptr);
    ch_AddDictionary(opened);
    return opened;
  }();
  return dictionary;
}

}  // namespace app_test
