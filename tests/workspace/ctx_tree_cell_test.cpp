// The dataset tree of the NOAA cell: its classes and their feature counts
// as GDAL reads them, and every class, feature and topology root expanded.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/dictionary/dict_handle.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/workspace/cell_tree_fixture.h"

namespace {

using namespace cell_tree_test;

using CellTreeContents = CellTree;

TEST_F(CellTreeContents, ClassesAndTheirFeaturesMatchTheCell) {
  const QModelIndex dictionary = dictionaryItem();
  const DictHandle* catalogue = ch_ChartDictionary(m_chart->featureTable, 0);
  std::map<std::string, int> counts;
  for (int c = 0; c < children(dictionary); ++c) {
    const QPersistentModelIndex cls = child(dictionary, c);
    const std::uint32_t code = IndexOf(tree.ItemData(cls));
    tree.ExpandItem(cls);
    counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(static_cast<int>(code), catalogue), catalogue)] = children(cls);
    // Every feature expands; its children are rebuilt from the chart.
    for (int f = 0; f < children(cls); ++f) {
      const QModelIndex feature = child(cls, f);
      ASSERT_EQ(TagOf(tree.ItemData(feature)), kFeature);
      EXPECT_EQ(tree.ExpandItem(feature), 1);
    }
    tree.CollapseItem(cls);
  }
  EXPECT_EQ(counts, noaa_test::classCounts("feature_counts.txt"));
  for (std::uint32_t tag : {kNodes, kEdges, kContours, kAreas}) EXPECT_EQ(tree.ExpandItem(tree.FindChildItem(tag, 0, {})), 1);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
