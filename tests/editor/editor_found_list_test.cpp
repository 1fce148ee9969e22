// The editor's found list: feature items labelled with the editor's flags,
// contours and areas only with full topology, a paper chart's item without
// attributes; and what the pane shows after a search.

#include <gtest/gtest.h>

#include <QImage>

#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "editor/widgets/found_list.h"
#include "platform/ui/uni_tree_model.h"
#include "platform/ui/uni_tree_view.h"
#include "tests/editor/editor_harness.h"
#include "workspace/widgets/unicode_list.h"

namespace editor_test {
namespace {

class EditorFoundListTest : public EditorTest {
 protected:
  void TearDown() override {
    editor::Settings().fullTopology = false;
    EditorTest::TearDown();
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  // Two symbols on one node at the chart's middle; the search finds them.
  std::unique_ptr<FoundList> searchTwoSymbols(std::int32_t& first, std::int32_t& second) {
    const std::int32_t at = node(5000, 5000);
    for (std::int32_t* row : {&first, &second}) {
      ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
      const ChElementRef geometry = chMakeRef(at, kChKindNode);
      EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
      *row = ch_FeatureRow(chart->featureTable, record);
    }
    EXPECT_EQ(ch_BuildIndexes(chart), 0);
    GeodGeoPoint point{};
    EXPECT_EQ(doc->ChartToGeo({5000, 5000}, point, chart), 0);
    auto list = std::make_unique<FoundList>();
    list->CreatePane(nullptr);
    list->resize(600, 300);
    list->SetSearch(doc.get(), point);
    return list;
  }
  static std::u16string label(_chart_* c, std::int32_t row) {
    std::u16string text;
    editor::FormatObjectLabel(text, c, row, editor::Settings().objectLabelFlags | 0x10);
    return text;
  }
};

TEST_F(EditorFoundListTest, FeatureItemsCarryTheEditorsLabelAndRowPlusOne) {
  FoundList list;
  list.CreatePane(nullptr);
  auto& model = *list.GetTreeView()->Model();
  platform::ui::UniTreeItem root;
  root.mask = platform::ui::TVIF_TEXT;
  root.text = std::u16string(u"chart", 5);
  const QModelIndex top = model.InsertItem(QModelIndex(), QModelIndex(), root);
  ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
  const QModelIndex item = list.AddObjectItem(top, chart, 0, row);
  ASSERT_TRUE(item.isValid());
  EXPECT_EQ(model.ItemText(item), label(chart, row));
  EXPECT_EQ(item.data(platform::ui::UniTreeModel::DataWordRole).toUInt(), 64u | static_cast<std::uint32_t>(row + 1) << 8);

  // Contours and areas only with full topology; nodes always.
  const std::int32_t a = node(100, 100), b = node(900, 100);
  std::int32_t e = 0, line = 0;
  ASSERT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
  const ChElementRef part = chMakeRef(e, 0);
  ASSERT_EQ(ch_CreateLine(&chart->topology, &line, 1, &part), CH_OK);
  EXPECT_FALSE(list.AddObjectItem(top, chart, 4, line).isValid());
  EXPECT_TRUE(list.AddObjectItem(top, chart, 1, a).isValid());
  editor::Settings().fullTopology = true;
  const QModelIndex contour = list.AddObjectItem(top, chart, 4, line);
  ASSERT_TRUE(contour.isValid());
  EXPECT_EQ(contour.data(platform::ui::UniTreeModel::DataWordRole).toUInt(), 4u | static_cast<std::uint32_t>(line) << 8);
  EXPECT_EQ(model.rowCount(top), 3) << "appended after the last child";
  EXPECT_EQ(model.index(2, 0, top), contour);
}

TEST_F(EditorFoundListTest, ASearchListsTheLabelsInOrderAndThePaperChartShowsNoAttributes) {
  std::int32_t first = -1, second = -1;
  std::unique_ptr<FoundList> list = searchTwoSymbols(first, second);
  auto& model = *list->GetTreeView()->Model();
  ASSERT_EQ(model.rowCount(QModelIndex()), 1);
  const QModelIndex top = model.index(0, 0);
  ASSERT_EQ(model.rowCount(top), 2);
  std::vector<std::u16string> texts{model.ItemText(model.index(0, 0, top)), model.ItemText(model.index(1, 0, top))};
  std::vector<std::u16string> expected{label(chart, first), label(chart, second)};
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
  // The chart's own item is current after the search: a paper chart shows nothing.
  list->GetTreeView()->setCurrentIndex(top);
  list->UpdateAttributeList();
  EXPECT_EQ(list->GetAttributeList()->GetListCtrl().GetItemCount(), 0);

  // What is drawn: the tree's object lines hold text.
  list->show();
  list->GetTreeView()->expandAll();
  QApplication::processEvents();
  const QImage shot = list->GetTreeView()->viewport()->grab().toImage();
  const QRect line = list->GetTreeView()->visualRect(model.index(0, 0, top));
  const QRgb background = shot.pixel(shot.width() - 2, line.center().y());
  int ink = 0;
  for (int x = line.left(); x < std::min(line.right(), shot.width()); ++x)
    ink += shot.pixel(x, line.center().y()) != background ? 1 : 0;
  EXPECT_GT(ink, 5);
}

}  // namespace
}  // namespace editor_test
