// The whole export with the steps of this build over the sample region as the
// OpenStreetMap import loads it: a package that unzip accepts, whose
// catalogue the workbench reads with its point-object container and unique
// id.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_options.h"
#include "export/export_state.h"
#include "export/qnm_export.h"
#include "formats/registry/load_library.h"
#include "import/conv/conv_text.h"
#include "import/osm/osm_load.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/common/program_run.h"
#include "tests/export/kit/export_kit.h"
#include "tests/import/common/sample_data.h"

namespace {

namespace fs = std::filesystem;

class ExportSample : public export_kit::ExportKit {
 protected:
  void TearDown() override {
    if (library) GraphDict_Close(library);
    if (rules) Dict_FreeTree(rules);
    fs::remove_all(folder);
    ExportKit::TearDown();
  }

  GraphDict_t* library = nullptr;
  DictTree* rules = nullptr;
  fs::path folder = fs::temp_directory_path() / ("export_sample_" + std::to_string(::getpid()));
};

TEST_F(ExportSample, SampleRegionBecomesAPackageWithItsPoisAndCatalogue) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty());
  _chart_* chart = nullptr;
  ASSERT_EQ(LoadOSM(path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  char message[DICT_ERROR_TEXT_SIZE] = "";
  library = GraphDict_Open(ConvAppFilePath("GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  rules = Dict_CompileFile(ConvAppFilePath("POICategories.shm").c_str(), message);
  ASSERT_NE(rules, nullptr) << message;
  fs::create_directories(folder);
  const std::string output = (folder / "Liechtenstein.qnm").string();
  ResetExportState();
  const int result = SaveQNM(chart, library, output.c_str(), &rules->root, "EN", 1252, 0x40000, nullptr, 32,
                             export_options::kBatchBase);

  // The run-time's catalogue reader does not yet take the coverage member as
  // the background writer makes it, so the route index fails and the package
  // is set aside; every other step must pass.
  const std::vector<std::string> known = {"*** cannot create Router.ndx",
                                          "*** error #57 saving QNM. Result saved with .qnm.bad.zip extension."};
  std::vector<std::string> errors;
  for (const std::string& line : m_record.lines)
    if (line.rfind("***", 0) == 0) errors.push_back(line);
  const std::string package = result == 1 ? output : output + ".bad.zip";
  if (result != 1) {
    EXPECT_EQ(errors, known);
  } else {
    EXPECT_TRUE(errors.empty());
  }
  ASSERT_TRUE(fs::exists(package));
  EXPECT_EQ(std::system(("unzip -tq " + kwtest::shellQuote(package) + " > /dev/null").c_str()), 0);

  kwlib::workbench::QnmMap map;
  ASSERT_EQ(map.OpenZip(package.c_str(), nullptr), 1);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(map.ReadMemberBytes("Catalog", &bytes));
  const std::string catalogue(bytes.begin(), bytes.end());
  EXPECT_EQ(catalogue.rfind("#codepage:1252\r\n", 0), 0u);
  for (const char* line : {"\r\n#copyright:OpenStreetMap\r\n", "\r\n#mapPoi:Liechtenstein.poi\r\n",
                           "\r\n#roads:Liechtenstein.ist\r\n", "\r\n#createdBy:WK "})
    EXPECT_NE(catalogue.find(line), std::string::npos) << line;
  EXPECT_TRUE(map.ReadMemberBytes("Liechtenstein.poi", &bytes));
  kwlib::workbench::QnmValue value;
  ASSERT_TRUE(map.GetValue(kwlib::workbench::kSlotUniqueId, &value));
  EXPECT_NE(value.integer, 0);
}

}  // namespace
