// A chart taken out of the process-wide change callbacks: its own changes
// reach no callback while the changes of every other chart are heard as
// before, and it is heard again once it is observed again.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "tests/chart/feature_fixture.h"

namespace {

std::vector<const ChFeatureTable*> g_heardTables;
std::vector<const ChTopology*> g_heardTopologies;

void hearFeature(ChFeatureTable* table, std::int32_t, std::uint32_t) { g_heardTables.push_back(table); }
void hearElement(ChTopology* topology, std::uint32_t, std::int32_t, int) { g_heardTopologies.push_back(topology); }

class ChartObservers : public chart::test::FeatureFixture {
 protected:
  ChartObservers() {
    m_previousFeature = ch_SetFeatureCallback(hearFeature);
    m_previousElement = ch_SetTopologyCallback(hearElement);
    EXPECT_EQ(ch_InitEmptyTopology(&m_other, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK);
  }
  ~ChartObservers() override {
    ch_SetFeatureCallback(m_previousFeature);
    ch_SetTopologyCallback(m_previousElement);
    ch_FreeTopology(&m_other);
  }

  // A change of each kind the callbacks hear: a feature created, an attribute
  // of it removed (a change of a stored record), the feature deleted, and a
  // node created.
  void changeChart() {
    g_heardTables.clear();
    g_heardTopologies.clear();
    const std::int32_t row = feature(chart::test::kBuoy, {{116, 8, chart::test::text("pier")}});
    EXPECT_EQ(ch_EditDeleteAttr(at(row), 116, dictionary, table), 0);
    EXPECT_EQ(ch_DeleteFeature(chart, row), 0);
    std::int32_t node = -1;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &node, _xy_{10, 20}), CH_OK);
  }

  ChTopology m_other{};
  ChFeatureCallback m_previousFeature = nullptr;
  ChTopologyCallback m_previousElement = nullptr;
};

TEST_F(ChartObservers, AnUnobservedChartIsHeardByNoCallbackWhileOtherChartsAre) {
  changeChart();
  EXPECT_GE(g_heardTables.size(), 3u) << "created, attribute removed, deleting";
  EXPECT_EQ(g_heardTopologies, std::vector<const ChTopology*>{&chart->topology});
  EXPECT_TRUE(chart::model::elementChangesWatched(&chart->topology));

  EXPECT_TRUE(ch_SetChartObserved(chart, false)) << "a chart is heard from its creation";
  changeChart();
  EXPECT_TRUE(g_heardTables.empty());
  EXPECT_TRUE(g_heardTopologies.empty());
  EXPECT_FALSE(chart::model::elementChangesWatched(&chart->topology));
  // The callbacks stay installed: another chart is heard meanwhile.
  std::int32_t node = -1;
  ASSERT_EQ(ch_CreateNode(&m_other, &node, _xy_{1, 2}), CH_OK);
  EXPECT_EQ(g_heardTopologies, std::vector<const ChTopology*>{&m_other});
  EXPECT_TRUE(chart::model::elementChangesWatched(&m_other));

  EXPECT_FALSE(ch_SetChartObserved(chart, true));
  changeChart();
  EXPECT_FALSE(g_heardTables.empty());
  for (const ChFeatureTable* heard : g_heardTables) EXPECT_EQ(heard, table);
  EXPECT_EQ(g_heardTopologies, std::vector<const ChTopology*>{&chart->topology});
  EXPECT_TRUE(ch_SetChartObserved(nullptr, false)) << "a null chart is left alone";
}

}  // namespace
