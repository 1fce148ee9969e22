// The address tool on real widgets: a queried set of addresses worked
// through group by group, the view on the group, the ranked streets, Accept
// and Ignore by click, and the tool closing when no address is left.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "editor/address_streets.h"
#include "editor/dialogs/address_tool_dialog.h"
#include "tests/editor/address_plan.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The fixture builds small charts from the bottom up: nodes, an edge, a line, and then a feature
// that refers to the geometry. A test first places its addresses and streets, then builds the
// indexes, and only then opens the dialog, which it works by clicks and by widget object names.
// The range and the auto-ignore setting are reached without a dialog and so outlive one; SetUp
// resets them to keep a test from inheriting the choice of the test before.
class AddressToolTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<UndoListDoc>(); }
  void SetUp() override {
    EditorTest::SetUp();
    plan = addDictionary(kAddressPlanSource);
    ASSERT_NE(plan, nullptr);
    AddressToolDlg::RangeChoice() = 1;
    AddressToolDlg::AutoIgnore() = false;
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t object(std::uint16_t classCode, ChElementRef geometry, std::vector<std::pair<int, const char*>> texts) {
    ChFeature* record = ch_CreateFeature(classCode, chart->featureTable, plan);
    EXPECT_NE(record, nullptr);
    for (const auto& [code, text] : texts)
      EXPECT_EQ(ch_EditSetAttr(record, static_cast<std::int16_t>(code), text, plan, chart->featureTable, 2), 0);
    // A ref that tests false leaves the feature without geometry.
    if (geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    }
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::int32_t street(std::int32_t x, std::int32_t y, std::vector<std::pair<int, const char*>> texts) {
    std::int32_t edge = 0, line = 0;
    // Each street is one straight edge, 500 units long in x from the given point. C++ doesn't fix
    // which of the two node() calls runs first, so nothing may depend on the node numbers.
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, node(x, y), node(x + 500, y), 0, nullptr, nullptr), CH_OK);
    const ChElementRef part = chMakeRef(edge, 0);
    EXPECT_EQ(ch_CreateLine(&chart->topology, &line, 1, &part), CH_OK);
    return object(city_plan::kClassRoad, chMakeRef(line, kChKindLine), texts);
  }
  std::string text(std::int32_t row, int code) {
    const std::uint8_t* value =
        ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), static_cast<std::int16_t>(code), plan, nullptr, nullptr);
    return value ? reinterpret_cast<const char*>(value) : "<absent>";
  }
  // The names come in list order, so comparing them also checks the ranking.
  QStringList candidates(AddressToolDlg& tool) {
    QStringList names;
    for (int i = 0; i < tool.Candidates()->count(); ++i) names << tool.Candidates()->item(i)->text();
    return names;
  }
  DictHandle* plan = nullptr;
};

TEST_F(AddressToolTest, GroupsAreAcceptedAndIgnoredUntilTheSetIsEmpty) {
  // All three addresses hang on one node, which gives the group a box without extent and leads to
  // the fixed scale checked below.
  const std::int32_t at = node(2000, 2000);
  std::vector<std::int32_t> group;
  for (int i = 0; i < 3; ++i)
    group.push_back(
        object(city_plan::kClassAddressPoint, chMakeRef(at, kChKindNode), {{60030, "Landstr"}, {61063, "Vaduz"}}));
  // The ampersand is there for the label, which must show it doubled while the attribute keeps a
  // single one.
  const std::int32_t single =
      object(city_plan::kClassAddressPoint, chMakeRef(node(8000, 8000), kChKindNode), {{60030, "Au & Co"}});
  const std::int32_t main = street(2500, 2500, {{60010, "Landstrasse"}, {61063, "Vaduz"}, {61062, "Mitte"}});
  street(3000, 2500, {{60010, "Kirchstrasse"}});
  street(3000, 3000, {{60010, "Bahnhof"}});
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  doc->AddRemoveQueried(0, {group[0], group[1], group[2], single});
  doc->SetActiveQuerySet(1);

  // The tool is opened on the second address and must still gather all three of the same name.
  AddressToolDlg tool(doc.get(), group[1]);
  tool.show();
  EXPECT_EQ(tool.objectName(), "727");
  EXPECT_EQ(tool.CurrentName(), "Landstr (Vaduz)");
  EXPECT_EQ(tool.Addresses()->title(), "3 addresses");
  EXPECT_NEAR(doc->GetScale(), 20000, 1e-6) << "a group at one point is shown at 1:20000";
  EXPECT_EQ(doc->GetSelectionCount(), 3) << "the group is highlighted";
  // In score order: "Landstrasse" shares all of "Landstr", "Kirchstrasse" its "str"; "Bahnhof" nothing.
  ASSERT_EQ(candidates(tool), (QStringList{"Landstrasse (Vaduz Mitte)", "Kirchstrasse"}));
  auto* accept = tool.findChild<QPushButton*>("1");
  EXPECT_FALSE(accept->isEnabled());
  // Item rectangles are in viewport coordinates, so the click has to go to the viewport and not to
  // the list widget.
  const QRect line = tool.Candidates()->visualItemRect(tool.Candidates()->item(0));
  QTest::mouseClick(tool.Candidates()->viewport(), Qt::LeftButton, {}, line.center());
  EXPECT_TRUE(accept->isEnabled());
  // The count is taken just before Accept, since all attribute changes on the three addresses
  // together must make a single undo step.
  const std::size_t undoBefore = doc->UndoCount();
  QTest::mouseClick(accept, Qt::LeftButton);
  for (const std::int32_t row : group) {
    EXPECT_EQ(text(row, 60030), "Landstrasse");
    EXPECT_EQ(text(row, 61063), "Vaduz");
    EXPECT_EQ(text(row, 61062), "Mitte");
  }
  EXPECT_EQ(doc->UndoCount(), undoBefore + 1);
  // Accepted rows leave the queried set, and the tool moves to what remains in it.
  EXPECT_EQ(doc->QueriedRows(0), std::vector<std::int32_t>{single});
  EXPECT_EQ(tool.CurrentRow(), single);
  EXPECT_EQ(tool.Addresses()->title(), "1 address");
  EXPECT_EQ(tool.findChild<QLabel*>("729")->text(), "Au && Co");
  EXPECT_TRUE(tool.isVisible()) << "modeless, still open";
  (void)main;

  // Button 731 ignores the group. This was the last one, so the set runs empty and the tool hides,
  // with the address text untouched.
  QTest::mouseClick(tool.findChild<QPushButton*>("731"), Qt::LeftButton);
  EXPECT_FALSE(tool.isVisible()) << "no address left";
  EXPECT_EQ(text(single, 60030), "Au & Co");
}

TEST_F(AddressToolTest, WithoutAnActiveSetTheToolClosesAfterTheFirstIgnore) {
  const std::int32_t a =
      object(city_plan::kClassAddressPoint, chMakeRef(node(2000, 2000), kChKindNode), {{60030, "Landstr"}});
  street(2500, 2500, {{60010, "Landstrasse"}});
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // No query set was filled or made active, so the tool has just the address it was opened with
  // and nothing to move on to.
  AddressToolDlg tool(doc.get(), a);
  tool.show();
  EXPECT_EQ(tool.Addresses()->title(), "1 address");
  QTest::mouseClick(tool.findChild<QPushButton*>("731"), Qt::LeftButton);
  EXPECT_FALSE(tool.isVisible());
}

TEST_F(AddressToolTest, EverywhereDisablesTheAllStreetsBox) {
  const std::int32_t a =
      object(city_plan::kClassAddressPoint, chMakeRef(node(2000, 2000), kChKindNode), {{60030, "Landstr"}});
  // "Bahnhof" shares no run of three characters with "Landstr", so it can appear only while the
  // all-streets box counts.
  street(2500, 2500, {{60010, "Bahnhof"}});
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  AddressToolDlg tool(doc.get(), a);
  auto* all = tool.findChild<QCheckBox*>("734");
  ASSERT_NE(all, nullptr);
  all->setChecked(true);
  // The list is refreshed by hand after the box is checked by code.
  tool.UpdateCandidates();
  EXPECT_EQ(candidates(tool), QStringList{"Bahnhof"}) << "all streets in range count";
  // Index 4 is the "everywhere" range. SetUp chose 1, so this is a real change of index, and it
  // must refresh the list without a call to UpdateCandidates.
  tool.findChild<QComboBox*>("733")->setCurrentIndex(4);
  EXPECT_FALSE(all->isEnabled());
  EXPECT_TRUE(candidates(tool).isEmpty()) << "everywhere ignores the all-streets box";
}

}  // namespace
}  // namespace editor_test
