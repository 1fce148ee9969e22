// The POI step over the sample region as the OpenStreetMap import loads it,
// with the program's POI categories: a general container whose every class
// has an entry in the shipped POI dictionary, and any lists beginning with
// their header.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/pois/poi_export.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/search/search_reader.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/kit/poi_step.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/export/search_package_kit.h"
#include "tests/import/common/sample_data.h"

using kwlib::workbench::KwStreamMemory;

namespace {

namespace fs = std::filesystem;

// Every object takes part: the sample is exported at one level.
int sameLevel(const ChFeature*, const DictHandle*) { return 0; }

std::string memberOf(const std::string& package, const std::string& name) {
  for (const zipmembers::RawMember& m : zipmembers::readArchive(package))
    if (m.name == name) return m.content;
  return {};
}

// The UTF-16LE text after the byte-order mark, narrowed (the dictionary is ASCII).
std::string narrowUtf16(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i]);
  return text;
}

class PoiRealData : public export_kit::ExportKit {
 protected:
  void TearDown() override {
    if (chart) Load_CloseChart(chart);
    fs::remove_all(folder);
    ExportKit::TearDown();
  }

  _chart_* chart = nullptr;
  fs::path folder = fs::temp_directory_path() / ("poi_real_" + std::to_string(::getpid()));
};

TEST_F(PoiRealData, SampleRegionContainerCodesAreInTheShippedDictionary) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(LoadOSM(m_job, path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  fs::create_directories(folder / "Liechtenstein.qnm.wrk");
  const std::string package = (folder / "Liechtenstein.qnm").string();
  const std::optional<std::string> poiLines =
      export_kit::runProgramPoiStep(m_job, chart, package, sameLevel, "", "Liechtenstein");
  ASSERT_TRUE(poiLines);
  const std::string& lines = *poiLines;
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  for (const std::string& line : m_record.lines) EXPECT_NE(line.rfind("***", 0), 0u) << line;

  ASSERT_EQ(lines.rfind("#mapPoi:Liechtenstein.poi\n", 0), 0u) << lines;
  // Lists, when the import gave its objects categories.
  for (std::size_t at = lines.find("#*"); at != std::string::npos; at = lines.find("#*", at + 2)) {
    const std::string name = lines.substr(at + 2, lines.find('\n', at) - at - 2);
    const std::string list = memberOf(package, name);
    EXPECT_EQ(list.rfind("1|", 0), 0u) << name;
    EXPECT_NE(list.find("|1252\r\n"), std::string::npos) << name;
  }

  const std::string container = memberOf(package, "Liechtenstein.poi");
  searchkit::LoadedSearch search(container, 0, 1);
  ASSERT_TRUE(search.loaded);
  const kwlib::workbench::SearchReader& reader = search.reader;
  const std::string dictionary =
      narrowUtf16(memberOf((kwtest::binaryDir() / "bin" / "Resources.rsr").string(), "GeneralPOI.xml"));
  ASSERT_FALSE(dictionary.empty());
  EXPECT_GT(reader.words80.size(), 10u);
  for (const std::uint16_t code : reader.words80)
    EXPECT_NE(dictionary.find("<obj code=\"" + std::to_string(code) + "\""), std::string::npos) << code;
}

}  // namespace
