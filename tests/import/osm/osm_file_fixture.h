#pragma once
// Small OpenStreetMap files written for one test and loaded as a user
// loads them.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "import/osm/osm_load.h"
#include "tests/import/common/import_fixture.h"

namespace osm_test {

// Load options with every kind of object the tests look at loaded.
inline constexpr std::uint32_t kAllLoaded = 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;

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
    return LoadOSM(m_job, m_path.c_str(), &m_chart, scale, nullptr, bounds, options, 0, &m_tuning);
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
  OsmLoadTuning m_tuning;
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

// Appended piece by piece: GCC 12 warns wrongly (array bounds) about the
// same text built as one chain of + when it is inlined into long tests.
inline std::string tag(const std::string& k, const std::string& v) {
  std::string text = "<tag k=\"";
  text.append(k).append("\" v=\"").append(v).append("\"/>");
  return text;
}

inline std::string way(std::uint64_t id, const std::vector<std::uint64_t>& nds, const std::string& tags = "") {
  std::string text = "<way id=\"" + std::to_string(id) + "\">";
  for (const std::uint64_t nd : nds) text += "<nd ref=\"" + std::to_string(nd) + "\"/>";
  return text + tags + "</way>\n";
}

// Every object's class and stored attribute bytes, in table order.
inline std::vector<std::string> objectAttributes(_chart_* chart) {
  std::vector<std::string> out;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    std::string text = std::to_string(ch_GetFeatureCode(f));
    const std::uint8_t* cursor = ch_FirstRecordAttrValue(f);
    for (int i = 0; i < ch_GetFeatureAttrCount(f) && cursor; ++i) {
      std::int16_t code = 0;
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      std::uint8_t type = 0;
      const std::uint8_t* value = cursor;
      cursor = ch_ReadAttrValue(cursor, &code, &data, &length, &type);
      // The value's whole stored bytes, up to the next value.
      if (cursor) text += " " + std::to_string(code) + "=" + std::string(value, cursor);
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace osm_test
