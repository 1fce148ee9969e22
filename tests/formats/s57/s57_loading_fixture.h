#pragma once
// The chart-opening library started and the S-57 edition 3.1 catalogue
// loaded as the dictionary of version 33 that edition 3.1 data sets ask for,
// compiled into a temporary program folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace formats_test {

// The S-57 edition 3.1 catalogue as the dictionary of version 33 that
// edition 3.1 data sets ask for, in a temporary program folder.
class S57Loading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = std::filesystem::temp_directory_path() / ("formats_s57_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(s_folder);
    std::ifstream in(kwtest::s57CatalogueSource(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string edition31 = source;
    edition31.replace(edition31.find("int4 version 3;"), 15, "int4 version 33;");
    // The catalogue as it is (the agency list the cell-name check reads) and
    // as version 33 under a name of its own, so that a version-3 copy loaded
    // earlier in the process is not taken for it.
    writeDictionary(source, "S57_3Eng");
    writeDictionary(edition31, "S57_3Eng33");
    platform::win::setProgramFolderForTesting(s_folder);
  }
  static void TearDownTestSuite() {
    platform::win::setProgramFolderForTesting({});
    std::filesystem::remove_all(s_folder);
  }
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_TRUE(ch_LoadDictionary((s_folder / "S57_3Eng33.dic").c_str()));
  }
  void TearDown() override {
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  static _chart_* emptyChart(const std::string& name) {
    _chart_* chart = Load_OpenChart(name.c_str(), nullptr, 0, nullptr);
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    return chart;
  }
  static void closeLoaded(_chart_* chart) {
    if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    ch_FreeTopology(&chart->topology);
    Load_CloseChart(chart);
  }

  static void writeDictionary(const std::string& source, const char* title) {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(source.c_str(), error);
    ASSERT_TRUE(tree) << error;
    std::snprintf(tree->title, sizeof tree->title, "%s", title);
    std::snprintf(tree->folder, sizeof tree->folder, "%s/", s_folder.c_str());
    ASSERT_EQ(Dict_WriteDic(tree), 0);
    Dict_FreeTree(tree);
  }

  static inline std::filesystem::path s_folder;
};

}  // namespace formats_test
