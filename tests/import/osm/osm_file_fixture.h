#pragma once
// Small OpenStreetMap files written for one test and loaded as a user
// loads them.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "import/osm/osm_load.h"
#include "tests/import/common/import_fixture.h"

namespace osm_test {

class OsmFileTest : public import_test::FileImportTest {
 protected:
  OsmFileTest() : FileImportTest("osm") {}
  void TearDown() override {
    closeChart();
    FileImportTest::TearDown();
  }
  // Loads the text as a file; the result of LoadOSM.
  int load(const std::string& text, std::uint32_t options = kOsmDefaultOptions, const double* bounds = nullptr,
           const std::string& name = "test.osm", double scale = 100000) {
    closeChart();
    m_log.lines.clear();
    m_log.records.clear();
    m_path = write(name, text);
    return LoadOSM(m_job, m_path.c_str(), &m_chart, scale, nullptr, bounds, options, 0);
  }
  void closeChart() {
    if (m_chart) Load_CloseChart(m_chart);
    m_chart = nullptr;
  }
  // The "*****" line of the load, or empty.
  std::string fatalLine() const {
    for (const auto& line : m_log.lines)
      if (line.rfind("***** ", 0) == 0) return line;
    return {};
  }

  std::string m_path;
  _chart_* m_chart = nullptr;
};

// A file of the given body inside <osm>.
inline std::string osmFile(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

inline std::string node(std::uint64_t id, double lat, double lon, const std::string& tags = "") {
  std::string text = "<node id=\"" + std::to_string(id) + "\" lat=\"" + std::to_string(lat) + "\" lon=\"" +
                     std::to_string(lon) + "\"";
  return tags.empty() ? text + "/>\n" : text + ">" + tags + "</node>\n";
}

inline std::string tag(const std::string& k, const std::string& v) { return "<tag k=\"" + k + "\" v=\"" + v + "\"/>"; }

inline std::string way(std::uint64_t id, const std::vector<std::uint64_t>& nds, const std::string& tags = "") {
  std::string text = "<way id=\"" + std::to_string(id) + "\">";
  for (const std::uint64_t nd : nds) text += "<nd ref=\"" + std::to_string(nd) + "\"/>";
  return text + tags + "</way>\n";
}

}  // namespace osm_test
