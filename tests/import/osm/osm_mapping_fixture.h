/*
 * Runs one element's tags through MakeElementObjects twice with the same OsmMapping, first without
 * and then with creation, and compares the two entry lists position by position. An entry packs a
 * kind with a value: the dry run's value is a class code, the creating run's is a row of the
 * chart's feature table. The rows handed back in Made are what the typed readers take, and these
 * look the attribute up in m_chart, so a test calls run first and reads afterwards.
 */
#pragma once
// A working 'city_plan' chart and the tag mapping over it: one element's
// tags run dry and creating, the two runs checked against each other, and
// the made objects read back.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/work_chart.h"
#include "import/osm/osm_tag_list.h"
#include "import/osm/tag_mapping.h"
#include "platform/win/codepage.h"
#include "tests/import/common/import_fixture.h"

namespace osm_test {

using Tags = std::vector<std::pair<std::string, std::string>>;

// One object the creating run made.
struct Made {
  std::int32_t row = -1;
  int objectClass = 0;
  std::uint32_t kind = 0;
};

inline constexpr std::uint32_t kAllFamilies = 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;

class MappingTest : public import_test::WorkChartImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    openWorkChart(47.2, 9.5, 47, 10000, 0, 0, 0, "mapping.dcf");
  }

  // Dry run, then creating run; both must decide alike. Returns the
  // creating run's objects; the dry result to *dryResult.
  std::vector<Made> run(int kind, const Tags& tags, std::uint32_t options = kAllFamilies, const char* language = nullptr,
                        int* dryCount = nullptr) {
    OsmTagList list;
    for (const auto& [k, v] : tags) list.Add(k, v);
    OsmMapping mapping(m_job, list, options);
    mapping.chart = m_chart;
    mapping.dictionary = m_dictionary;
    // Left null, the mapping keeps the rules it was constructed with; a test that wants others
    // sets m_rules before calling run.
    if (m_rules) mapping.rules = m_rules;
    // With "de" the keys become "name:de" and "addr:street:de"; null leaves both as the mapping
    // has them.
    if (language) {
      mapping.nameKey = std::string("name:") + language;
      mapping.streetKey = std::string("addr:street:") + language;
    }
    const char* element = kind == kOsmKindNode ? "node" : (kind == kOsmKindWay ? "way" : "relation");
    std::vector<std::uint32_t> dry, made;
    const int dryResult = MakeElementObjects(mapping, kind, dry, element, 123, false);
    if (dryCount) *dryCount = dryResult;
    MakeElementObjects(mapping, kind, made, element, 123, true);
    EXPECT_EQ(mapping.fatalText, "");
    std::vector<Made> objects;
    for (std::uint32_t entry : made) {
      Made object;
      object.row = static_cast<std::int32_t>(osmEntryValue(entry));
      object.kind = osmEntryKind(entry);
      // The creating run's entry carries no class, so it is fetched from the made feature for the
      // comparison below.
      object.objectClass = ch_GetFeatureCode(ch_FeatureAt(m_chart->featureTable, object.row));
      objects.push_back(object);
    }
    EXPECT_EQ(dry.size(), objects.size()) << "dry and creating runs differ";
    // Stops at the shorter list, since a size mismatch above is only recorded and does not end the
    // function.
    for (std::size_t i = 0; i < dry.size() && i < objects.size(); ++i) {
      // A restriction's code stands for its marker class.
      const std::uint32_t dryClass = osmEntryValue(dry[i]);
      const int expected = (dryClass & kOsmRestrictionMark) ? 1666 : static_cast<int>(dryClass);
      EXPECT_EQ(expected, objects[i].objectClass) << "entry " << i;
      EXPECT_EQ(osmEntryKind(dry[i]), objects[i].kind) << "entry " << i;
    }
    return objects;
  }

  // Other rules than the reader's own, when set.
  const OsmTagRules* m_rules = nullptr;

  const std::uint8_t* value(std::int32_t row, int code, std::uint8_t* type = nullptr) const {
    std::uint8_t t = 0;
    const std::uint8_t* data = ch_FindAttrValue(ch_GetRowAttrList(row, m_chart->featureTable), static_cast<std::int16_t>(code), &t);
    if (type) *type = t;
    return data;
  }
  bool has(std::int32_t row, int code) const { return value(row, code) != nullptr; }
  std::optional<std::int64_t> integer(std::int32_t row, int code) const {
    std::uint8_t type = 0;
    const std::uint8_t* d = value(row, code, &type);
    if (!d) return std::nullopt;
    // The stored type sets the width: one unsigned byte, two bytes low byte first with sign, or
    // four for every other type. Bytes FE FF under type 5 give -2, while FE under type 1 gives
    // 254.
    switch (type) {
      case 1: case 4: return d[0];
      case 5: case 14: return static_cast<std::int16_t>(d[0] | (d[1] << 8));
      default: return static_cast<std::int32_t>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<std::uint32_t>(d[3]) << 24));
    }
  }
  // The type is not checked: the attribute must hold eight bytes of a double. They are copied out
  // because the pointer need not be aligned for one.
  std::optional<double> real(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    if (!d) return std::nullopt;
    double v = 0;
    std::memcpy(&v, d, sizeof v);
    return v;
  }
  // The first byte is the length: 2, 7, 9 gives {7, 9}. A missing attribute and one of length zero
  // both come back empty; has() tells them apart.
  std::vector<int> bytes(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    if (!d) return {};
    return std::vector<int>(d + 1, d + 1 + d[0]);
  }
  // Any text attribute as UTF-8.
  std::optional<std::string> text(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    if (!d) return std::nullopt;
    return platform::win::utf16ToUtf8(ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252));
  }
  static std::vector<int> classes(const std::vector<Made>& objects) {
    std::vector<int> out;
    for (const Made& m : objects) out.push_back(m.objectClass);
    return out;
  }

};

}  // namespace osm_test
