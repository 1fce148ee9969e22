#pragma once
// Small Polish map files written for one test and loaded as a user loads
// them, with a scheme compiled from text, and readers of the charts made.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chart/model/feature_links.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "import/polish/polish_load.h"
#include "tests/import/polish/polish_fixture.h"

namespace polish_test {

class PolishFileTest : public import_test::FileImportTest {
 protected:
  PolishFileTest() : FileImportTest("mp") {}
  void SetUp() override {
    FileImportTest::SetUp();
    ASSERT_NE(cityPlan(), nullptr);
  }
  void TearDown() override {
    closeCharts();
    FileImportTest::TearDown();
  }
  // Loads the text as a file with the scheme; the result of LoadPolishMap.
  int load(const std::string& text, const std::string& scheme, std::uint32_t flags = 0,
           const std::string& name = "test.mp") {
    closeCharts();
    m_log.lines.clear();
    m_log.records.clear();
    m_scheme = compileScheme(scheme);
    m_path = write(name, text);
    m_count = LoadPolishMap(m_job, m_path.c_str(), m_charts, m_scheme ? &m_scheme->root : nullptr, 10000, flags,
                            m_secondPassLine);
    return m_count;
  }
  void closeCharts() {
    for (_chart_*& chart : m_charts) {
      if (chart) Load_CloseChart(chart);
      chart = nullptr;
    }
    m_count = 0;
  }

  ChFeatureTable* table(int slot = 0) { return m_charts[slot]->featureTable; }
  ChFeature* feature(std::int32_t row, int slot = 0) { return ch_FeatureAt(table(slot), row); }
  // The live rows of a class.
  std::vector<std::int32_t> rowsOf(std::int32_t objectClass, int slot = 0) {
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < table(slot)->rowCount; ++row)
      if (!ch_IsRowFree(table(slot), row) && ch_GetFeatureCode(feature(row, slot)) == objectClass) rows.push_back(row);
    return rows;
  }
  std::optional<std::u16string> text(std::int32_t row, std::int32_t code, int slot = 0) {
    return ConvObjAttrWide(feature(row, slot), code, 1252);
  }
  std::optional<double> number(std::int32_t row, std::int32_t code, int slot = 0) {
    return ConvNumberAttr(feature(row, slot), code);
  }
  std::uint32_t geometryKind(std::int32_t row, int slot = 0) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(feature(row, slot));
    return ref ? (chRefBits(*ref) & 0x0F) : 0;
  }
  std::int32_t geometryIndex(std::int32_t row, int slot = 0) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(feature(row, slot));
    return ref ? chRefIndex(*ref) : 0;
  }
  // Lines printed that start with the prefix.
  std::vector<std::string> printed(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : m_log.lines)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

  std::string m_path;
  SchemeTree m_scheme;
  _chart_* m_charts[kPolishChartSlots] = {};
  int m_count = 0;
  std::function<void(std::int32_t lineNumber)> m_secondPassLine;
};

// A header with levels 0 to 2 (bit counts 24, 22, 20) and the given extra lines.
inline std::string header(const std::string& extra = "") {
  return "[IMG ID]\nID=77\nName=Test\nCodepage=1252\nLevels=3\nLevel0=24\nLevel1=22\nLevel2=20\n" + extra +
         "[END-IMG ID]\n\n";
}

}  // namespace polish_test
