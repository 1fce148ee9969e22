// The parameters an S-57 base cell is written with: usage band, agency,
// product texts, coordinate factor and lexical levels.

#include "formats/s57export/cell_params.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/options.h"
#include "support/tool/tool_heap.h"
#include "support/tool/tool_library.h"
#include "tests/formats/option_scope.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace {

using formats_test::OptionScope;

constexpr int kOptionUsageBand = 10;
constexpr int kOptionDefaultAgency = 3;
// Radians in one degree.
constexpr double kRadian = 0.017453292519943295;


// Usage rules, the last tried first: anything gives 5, "GB####" 2, "US#1" 3.
const char* const kRules = R"(
int4 version 3;
int4 +115131503 { 5 2 3 };
string +1658930696 { "" "GB####" "US#1" };
idcode ListOfAllObjects { };
idcode ListOfAllAttributes { };
)";
// The same dictionary without usage rules, so that the name's digit, the band already set and the
// option decide.
const char* const kNoRules = R"(
int4 version 3;
idcode ListOfAllObjects { };
idcode ListOfAllAttributes { };
)";

TEST(S57CellParams, UsageBandFromOptionNameAndRules) {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  dictionary_test::Handle rules = dictionary_test::open(kRules);
  dictionary_test::Handle none = dictionary_test::open(kNoRules);
  struct Case {
    const char* what;
    const char* dsnm;
    std::uint8_t current;
    int option;
    const DictHandle* dictionary;
    std::uint8_t band;
  };
  // A current band of 0 means unset. A matching rule goes before a digit in the name: US51ABCD has
  // 5 third, but "US#1" matches its first four characters and gives 3. "GB####" needs six
  // characters, so GB12 falls through to the empty pattern and gets 5, not the option's 3.
  const Case cases[] = {
      {"the option's band for an unset one", "XXABCDEF", 0, 3, none.get(), 3},
      {"band 4 without the option", "XXABCDEF", 0, 0, none.get(), 4},
      {"a band set that differs from the option stays", "XXABCDEF", 6, 3, none.get(), 6},
      {"a digit third", "XX2BCDEF", 6, 3, none.get(), 2},
      {"the last matching rule", "US51ABCD", 0, 3, rules.get(), 3},
      {"'#' matches any character", "GB123456", 0, 3, rules.get(), 2},
      {"a pattern longer than the name is passed over", "GB12", 0, 3, rules.get(), 5},
      {"the empty pattern matches every name", "FR000000", 0, 3, rules.get(), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionScope option(kOptionUsageBand, c.option);
    EXPECT_EQ(S57_UsageBand(c.dsnm, c.current, c.dictionary), c.band);
  }
  Tool_ReleaseLibrary();
}

// Opens a chart for the tests to fill in by hand. The tool library starts before the loader and
// stops after it, and the chart is closed while both still run.
class S57CellParamsChart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    m_chart = Load_OpenChart("US5WA22M.000", nullptr, 0, nullptr);
    ASSERT_TRUE(m_chart);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the chart may not have been opened.
    if (m_chart) Load_CloseChart(m_chart);
    Load_Exit();
    Tool_ReleaseLibrary();
  }
  // Takes degrees; geoBounds holds radians in the order north, west, south, east.
  void setBounds(double north, double west, double south, double east) {
    m_chart->projection->geoBounds = {north * kRadian, west * kRadian, south * kRadian, east * kRadian};
  }
  _chart_* m_chart = nullptr;
};

TEST_F(S57CellParamsChart, CoordinateFactor) {
  struct Case {
    const char* what;
    bool geographic;
    double latFactor, latDivisor, lonFactor, lonDivisor;
    double scale, unitsPerMm;
    double bound;  // degrees of the outer bounds
    std::uint32_t comf;
  };
  // The halving keeps 180 degrees times the factor within a signed 32-bit coordinate: 12,500,000
  // would give 2.25e9, above 2,147,483,647, while 6,250,000 gives 1.125e9. In the geographic rows
  // the larger quotient times 100 is the factor: 1000/10 gives 10000, 5000/10 gives 50000.
  const Case cases[] = {
      // One unit of 1/100 mm at 1:13,000,000 is about 0.0012° of latitude: 2^-9, k = -2, 10^4.
      {"a projected chart by its scale", false, 0, 0, 0, 0, 13000000, 100, 10, 10000},
      // At 1:10,000 the unit is about 9e-7°: 2^-20, k = -6, 10^8, halved while 180° does not fit.
      {"halved until the bounds fit", false, 0, 0, 0, 0, 10000, 100, 180, 6250000},
      {"a geographic set-up by its factors", true, 1000, 10, 500, 10, 50000, 1, 10, 10000},
      {"the larger of the two quotients", true, 100, 10, 5000, 10, 50000, 1, 10, 50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one chart, so each branch sets the projection values its result depends on.
    if (c.geographic) {
      ASSERT_EQ(Geod_InitNoProjection(0, 0, c.latFactor, c.latDivisor, c.lonFactor, c.lonDivisor, c.scale, 1, "W84",
                                      m_chart->projection),
                0);
    } else {
      m_chart->projection->code = 0;
      m_chart->projection->scale = c.scale;
      m_chart->projection->unitsPerMm = c.unitsPerMm;
    }
    // Latitudes get half the bound, so that 180 means the whole globe: 90 degrees north and south,
    // 180 west and east.
    setBounds(c.bound * 0.5, -c.bound, -c.bound * 0.5, c.bound);
    EXPECT_EQ(S57_CoordinateFactor(m_chart), c.comf);
  }
}

// Prepares the same parameters twice, first as edition 3.0 and then as 3.1, to show which values
// are derived again and which are kept.
TEST_F(S57CellParamsChart, PreparedValues) {
  m_chart->featureTable = ch_CreateFeatureTable();
  ASSERT_TRUE(m_chart->featureTable);
  ChDatasetParams* params = chart::model::newDatasetParams();
  params->dsnm = Tool_HeapStrDup(Tool_ProcessHeap(), "ZZ5WA22M");
  params->comf = 10;
  // Copies four characters without a zero byte, which is why the check further down builds its
  // string with an explicit length.
  std::memcpy(params->sted.data(), "03.0", 4);
  // The fraction shows that the scale is cut, not rounded: cscl becomes 22000, not 22001.
  m_chart->projection->scale = 22000.7;
  m_chart->projection->unitsPerMm = 100;
  m_chart->projection->code = 0;
  setBounds(48, -123, 47, -122);
  {
    OptionScope agency(kOptionDefaultAgency, 550);
    S57_PrepareCellParams(m_chart, params, nullptr);
  }
  EXPECT_EQ(params->expp, 1);
  EXPECT_EQ(params->intu, 5);       // the name's third character
  EXPECT_EQ(params->agen, 550);     // "ZZ" is no agency: the option's
  EXPECT_STREQ(params->pred, "1.0");  // no dictionary 33, edition 3.0
  EXPECT_STREQ(params->psdn, "");
  EXPECT_STREQ(params->updn, "0");
  EXPECT_STREQ(params->comt, "");
  EXPECT_EQ(params->cscl, 22000u);
  EXPECT_EQ(params->somf, 10u);
  EXPECT_NE(params->comf, 10u);  // recomputed
  EXPECT_EQ(params->aall, 0);    // no text attributes: levels of a plain chart
  // With edition 3.1 the product edition changes from 1.0 to 2.0, although pred was already filled
  // by the first call.
  std::memcpy(params->sted.data(), "03.1", 4);
  params->comf = 1000;
  S57_PrepareCellParams(m_chart, params, nullptr);
  EXPECT_STREQ(params->pred, "2.0");
  EXPECT_EQ(std::string(params->sted.data(), 4), "03.1");
  EXPECT_EQ(params->comf, 1000u);  // kept
  // The parameters were not attached to the table, so they are freed on their own. The table's
  // pointer is cleared because TearDown still closes the chart, which must not hold a destroyed
  // table.
  chart::model::freeDatasetParams(params);
  ch_DestroyFeatureTable(m_chart->featureTable);
  m_chart->featureTable = nullptr;
}

}  // namespace
