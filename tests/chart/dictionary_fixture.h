#pragma once
// Test helper: the S-57 edition 3 dictionary fixture compiled into a scratch
// folder as "S57_3Eng.dic", which is also made the program folder so that
// lookups of the program's data files find it. Every dictionary still listed
// is closed at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"

namespace chart::test {

class S57Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chart_dict_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    std::filesystem::create_directory(m_folder / "empty");
    const std::string source = (kwtest::s57CatalogueSource()).string();
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileFile(source.c_str(), error);
    ASSERT_NE(tree, nullptr) << error;
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", m_folder.c_str());
    std::snprintf(tree->title, sizeof tree->title, "%s", "S57_3Eng");
    ASSERT_EQ(Dict_WriteDic(tree), 0);
    Dict_FreeTree(tree);
    platform::win::setProgramFolderForTesting(m_folder);
  }

  void TearDown() override {
    ch_UnloadAllDictionaries(nullptr);
    platform::win::setProgramFolderForTesting({});
    std::filesystem::remove_all(m_folder);
  }

  const std::filesystem::path& folder() const { return m_folder; }
  std::string dicPath() const { return (m_folder / "S57_3Eng.dic").string(); }

 private:
  std::filesystem::path m_folder;
};

}  // namespace chart::test
