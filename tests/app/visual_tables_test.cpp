// Visual tables: a new table's name, descriptor and creation; rules with
// their circles, names, stored queries and labels, through a file and back;
// loading, choosing and applying tables to charts and objects, from the
// document and from scripts; the paper-chart texts' display forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/work_chart.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"
#include "tests/app/app_fixture.h"
#include "tests/app/harbour_dictionary.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/kit/export_kit.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

namespace ui = platform::ui;
using editor::DraskQuery;
using editor::DraskQueryItem;
using script_test::ansiText;
using script_test::num;
using script_test::outcomeOf;

// Attribute code of the text that the rules in these tests match on. The city plan and harbour
// objects both carry it, so one query helper serves both charts.
constexpr std::int16_t kInform = 102;

// Gives each test a fresh document in which message boxes are recorded instead of shown. The
// static helpers build chart geometry and objects, and the remaining ones fill a rule table or
// read records back, so a test can set up a chart, describe rules for it and compare what applying
// them produced.
class VisualTables : public app_test::AppTest {
 protected:
  // The base set-up runs first because the settings used here belong to it. The presenter is
  // swapped last and the earlier one kept, so that TearDown can put it back; the replacement
  // answers OK at once, which lets a test run through a warning and check its text afterwards.
  void SetUp() override {
    AppTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    document = std::make_unique<TorvaneDoc>();
    document->SetConsole([](const std::string&) {});
    ASSERT_EQ(document->OnNewDocument(), 1);
    document->ScriptHost().SetErrorMode(1);
    m_previousBox = ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return ui::kIdOk;
    });
  }
  // Undoes SetUp in reverse. The presenter goes back first because the installed lambda holds this
  // fixture, and the document is closed and destroyed before the base class takes its own
  // environment down.
  void TearDown() override {
    ui::setMessageBoxPresenter(m_previousBox);
    document->OnCloseDocument();
    document.reset();
    AppTest::TearDown();
  }
  // Makes a city plan chart, hands it to the document and activates it. The activation matters: a
  // table created afterwards takes its target dictionary from the active chart, so tests call this
  // before CreateVisualTable.
  _chart_* plan(const std::string& name) {
    _chart_* chart = app_test::makeBuildableChart(m_folder.file(name), app_test::kCityPlan);
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    document->SetActiveChart(chart);
    return chart;
  }
  static DictHandle* city() { return ch_DictionaryById(app_test::kCityPlan); }
  static DictHandle* paper() { return ch_DictionaryById(paper_chart::kDictionaryId); }

  // Objects of the city plan with their INFORM text.
  static std::int32_t object(_chart_* chart, std::uint16_t classCode, ChElementRef geometry, const char* inform) {
    // The new record is turned into a row number at once, and the record is looked up again by
    // that row after the text is set. This way nothing here depends on the first pointer surviving
    // an edit of the table. A null text leaves the attribute unset.
    ChFeature* record = ch_CreateFeature(classCode, chart->featureTable, city());
    const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
    if (inform) SetFeatureText(chart, row, kInform, inform);
    ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, row), 1, &geometry, chart);
    return row;
  }
  static ChElementRef node(_chart_* chart, std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, _xy_{x, y}), 0);
    return chMakeRef(index, kChKindNode);
  }
  // Makes its own two end nodes, so two edges built here share no node even when their coordinates
  // meet. The edge has no points between its ends.
  static ChElementRef edge(_chart_* chart, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    std::int32_t index = 0;
    const std::int32_t a = chRefIndex(node(chart, x0, y0)), b = chRefIndex(node(chart, x1, y1));
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &index, a, b, 0, nullptr, nullptr), 0);
    return chMakeRef(index, kChKindEdge);
  }
  static ChElementRef line(_chart_* chart, ChElementRef edgeRef) {
    std::int32_t index = 0;
    // The same edge index is wrapped again with tag 0, the form in which a line lists its member
    // edges, instead of the edge kind that came in with the reference.
    const ChElementRef ref = chMakeRef(chRefIndex(edgeRef), 0);
    EXPECT_EQ(ch_CreateLine(&chart->topology, &index, 1, &ref), 0);
    return chMakeRef(index, kChKindLine);
  }
  static ChElementRef square(_chart_* chart, std::int32_t x, std::int32_t y, std::int32_t side) {
    std::int32_t start = chRefIndex(node(chart, x, y)), index = 0;
    const _xy_ corners[3] = {{x + side, y}, {x + side, y + side}, {x, y + side}};
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &index, start, start, 3, corners, nullptr), 0);
    const ChElementRef ring = line(chart, chMakeRef(index, kChKindEdge));
    ch_SetLineClosed(&chart->topology, chRefIndex(ring), 0);
    std::int32_t area = 0;
    const ChElementRef lineRef = chMakeRef(chRefIndex(ring), 0);
    EXPECT_EQ(ch_CreateArea(&chart->topology, &area, 1, &lineRef), 0);
    return chMakeRef(area, kChKindArea);
  }
  // A square area whose ring entry is its closed edge itself.
  static ChElementRef edgeSquare(_chart_* chart, std::int32_t x, std::int32_t y, std::int32_t side) {
    std::int32_t start = chRefIndex(node(chart, x, y)), edge = 0, area = 0;
    // The ring starts and ends at one node, so the edge needs just the other three corners as
    // inner points. For x = y = 5000 and side = 1000 these are (6000, 5000), (6000, 6000) and
    // (5000, 6000), with the node at (5000, 5000) as the fourth corner.
    const _xy_ corners[3] = {{x + side, y}, {x + side, y + side}, {x, y + side}};
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, start, start, 3, corners, nullptr), 0);
    ch_SetEdgeClosed(&chart->topology, edge, 0);
    // Tag 2 goes with the edge's own index here, so the area is made without a line object between
    // it and its edge. Applying a line primitive to such an area therefore has to make a line of
    // its own, which the line counts in the applying tests rely on.
    const ChElementRef ring = chMakeRef(edge, 2);
    EXPECT_EQ(ch_CreateArea(&chart->topology, &area, 1, &ring), 0);
    return chMakeRef(area, kChKindArea);
  }
  // A rule's query: INFORM equal to the text.
  static void matchInform(DraskQuery& query, const std::u16string& text) {
    // The item is built for the dictionary slot the query already has, so the attribute code is
    // read in the right dictionary. Assigning the whole list replaces earlier conditions,
    // including those of a rule that was matched before.
    DraskQueryItem item(query.DictionarySlot());
    item.SetAttribute(kInform);
    item.SetText(text);
    query.items = {item};
  }
  // A primitive of the class in the table, attached to the rule with the kind.
  static std::int32_t primitive(RuleContainer& rules, int rule, std::uint16_t classCode, int kind) {
    // The record is made in the rule table, not in a chart, and with the paper-chart dictionary.
    // Its geometry comes from AttachPrimitive, which is why none is passed in. The row returned
    // stays usable for setting the primitive's texts and sizes afterwards.
    ChFeature* record = ch_CreateFeature(classCode, rules.Table()->featureTable, paper());
    const std::int32_t row = ch_FeatureRow(rules.Table()->featureTable, record);
    EXPECT_EQ(rules.AttachPrimitive(rule, row, kind), 1);
    return row;
  }
  // Lists the records whose dictionary is the paper-chart one. In a chart with objects of another
  // dictionary this separates the primitives from the objects they present; in a rule table it
  // also takes in the rules and labels, so callers there still filter by class.
  static std::vector<std::int32_t> paperRows(_chart_* chart) {
    std::vector<std::int32_t> rows;
    ChFeatureTable* table = chart->featureTable;
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
      if (Dict_GetVersion(ch_ChartDictionary(table, ch_GetFeatureDictIndex(record))) == paper_chart::kDictionaryId)
        rows.push_back(ch_FeatureRow(table, record));
    return rows;
  }
  // Copies the value out with memcpy because attribute data is a plain byte pointer with no
  // promise of alignment for a double. The type is not checked, so the code passed must belong to
  // a real-valued attribute. An absent attribute gives an empty result, which differs from a
  // stored zero.
  static std::optional<double> realValue(_chart_* chart, std::int32_t row, std::int16_t code) {
    ChFeature* record = ch_FeatureAt(chart->featureTable, row);
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_GetFeatureAttr(record, code, paper(), &type, nullptr);
    if (!data) return std::nullopt;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
  }

  std::unique_ptr<TorvaneDoc> document;
  // Texts of the message boxes in the order they were raised. A test that cares about later boxes
  // alone clears it first.
  std::vector<std::string> boxes;

 private:
  // The presenter that was in place before SetUp, put back by TearDown.
  ui::MessageBoxPresenter m_previousBox;
};

// The next number is one above the highest found, not the first gap: 03 and 02 give 04. The folder
// and letter case are ignored, but the name must begin with the prefix, so MyVisualTable07 does
// not count. Two digits are a minimum width, and 99 is followed by 100.
TEST_F(VisualTables, NewTablesAreNumberedAfterTheHighestOpenOne) {
  const struct {
    std::vector<std::string> open;
    const char* expected;
  } cases[] = {
      {{}, "VisualTable01.vis.dcf"},
      {{"VisualTable09.vis.dcf"}, "VisualTable10.vis.dcf"},
      {{"/maps/visualtable03.vis.dcf", "/maps/VisualTable02.vis.dcf", "plain.dcf"}, "VisualTable04.vis.dcf"},
      {{"VISUALTABLE99.vis.dcf"}, "VisualTable100.vis.dcf"},
      {{"MyVisualTable07.vis.dcf"}, "VisualTable01.vis.dcf"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextVisualTableName(c.open), c.expected);
}

TEST_F(VisualTables, ANewTableDescribesItsTargetDictionaryAndIsListed) {
  plan("plan.dcf");
  _chart_* first = document->CreateVisualTable();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "VisualTable01.vis.dcf");
  std::string file;
  EXPECT_EQ(document->GetVisualTableDictionary(first, &file), app_test::kCityPlan);
  EXPECT_EQ(file, "city_plan.dic");
  // Collects the rows of a table just created and not yet opened by a RuleContainer. At this stage
  // it holds the descriptor alone; the first rule appears when a container is built on it.
  const std::vector<std::int32_t> descriptors = [&] {
    std::vector<std::int32_t> rows;
    for (ChFeature* r = ch_NextFeature(first->featureTable, nullptr); r; r = ch_NextFeature(first->featureTable, r))
      rows.push_back(ch_FeatureRow(first->featureTable, r));
    return rows;
  }();
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(FeatureText(first, descriptors[0], kVisAttrName), "Dictionary <City plan> :64003");
  EXPECT_EQ(first->featureTable->dictionaryCount, 1);
  EXPECT_GT(first->topology.xmax - first->topology.xmin, 5000) << "the two nodes give it an extent";
  _chart_* second = document->CreateVisualTable();
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->name, "VisualTable02.vis.dcf");
  EXPECT_EQ(document->VisualTables(), (std::vector<_chart_*>{first, second}));
  // A result of 0 is how a plain chart is told from a visual table. The file name is optional, so
  // null may be passed for it.
  EXPECT_EQ(document->GetVisualTableDictionary(document->GetActiveChart(), nullptr), 0) << "a plain chart";
  EXPECT_TRUE(boxes.empty());

  // The loader of new tables: 0 for the two queries, 10027 for what it does not know.
  UserLoaderRecord record = VisualTableLoaderRecord("probe");
  int status = 0;
  EXPECT_EQ(UserLoaderFromRecord(first, &record, -1, 0, &status), 0);
  EXPECT_EQ(UserLoaderFromRecord(first, &record, -2, 0, &status), 0);
  EXPECT_EQ(UserLoaderFromRecord(first, &record, 1003, 0, &status), 10027);
}

// The active chart here is a paper-chart sheet, which offers no dictionary a table could target.
// Creation must then fail as a whole: a null result, a message to the user and no half-made table
// left in the list.
TEST_F(VisualTables, WithoutATargetDictionaryNoTableIsMade) {
  _chart_* sheet = app_test::makeWorkChart(m_folder.file("sheet.pc.dcf"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(document->AddChart(sheet, nullptr), 1);
  document->SetActiveChart(sheet);
  EXPECT_EQ(document->CreateVisualTable(), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Target dictionary is not found\n\nLoad it manually or load target dataset");
  EXPECT_TRUE(document->VisualTables().empty());
}

// The circle has radius 500 and one point a degree, the first at 60°. A point is the centre minus
// the radius times cosine and sine: at 60° x is 2500 - 250 = 2250 and y is 2500 - 433.01 =
// 2066.99, cut to 2066. Index 120 is 60 + 120 = 180°, where the cosine is -1 and x becomes -2500 +
// 500 = -2000.
TEST_F(VisualTables, RuleCirclesAreTruncatedTowardZero) {
  const std::vector<_xy_> points = RuleCirclePoints(2500, 2500);
  ASSERT_EQ(points.size(), 360u);
  EXPECT_EQ(points.front().x, 2250);  // 60°
  EXPECT_EQ(points.front().y, 2066);
  EXPECT_EQ(points.back().x, 2242);  // 419° = 59°
  EXPECT_EQ(points.back().y, 2071);
  const std::vector<_xy_> west = RuleCirclePoints(-2500, -2500);
  EXPECT_EQ(west.front().y, -2933) << "toward zero, not down";
  EXPECT_EQ(west[120].x, -2000);  // 180°
}

TEST_F(VisualTables, RulesTakeFreeGridCellsAndTheirNames) {
  plan("plan.dcf");
  _chart_* table = document->CreateVisualTable();
  RuleContainer rules(document.get(), table, nullptr);
  ASSERT_TRUE(rules.IsUsable());
  ASSERT_EQ(rules.Queries().size(), 1u) << "an empty table gets its first rule";
  const int second = rules.NewQuery();
  EXPECT_EQ(rules.Queries()[0]->name, "Rule #000");
  EXPECT_EQ(rules.Queries()[1]->name, "Rule #001");
  EXPECT_EQ(RuleOrder(table, rules.RuleRow(0)), 1) << "one above the descriptor, whose order is its row 0";
  EXPECT_EQ(RuleOrder(table, rules.RuleRow(second)), 2);
  _xy_ centre{};
  // The label point is computed from the circle's geometry, whose points were cut to whole units,
  // so the centre is compared with a tolerance of 1 here and below.
  ASSERT_TRUE(ElementLabelPoint(table, ch_FeatureAt(table->featureTable, rules.RuleRow(second))->geomRef, &centre));
  EXPECT_NEAR(centre.x, 5000, 1);
  EXPECT_NEAR(centre.y, 2500, 1);
  const int copy = rules.CopyQuery(0);
  EXPECT_EQ(rules.Queries()[static_cast<std::size_t>(copy)]->name, "Copy of Rule #000");

  // A narrow table has one column.
  _chart_* narrow = document->CreateVisualTable();
  // The width is set before the container is built because building it already places the first
  // rule. With xmax at 4999 a second column at x = 5000 would fall outside, so the second rule
  // goes to the next row at (2500, 5000), where the wide table put it at (5000, 2500).
  narrow->topology.xmin = 0;
  narrow->topology.xmax = 4999;
  RuleContainer column(document.get(), narrow, nullptr);
  column.NewQuery();
  ASSERT_TRUE(ElementLabelPoint(narrow, ch_FeatureAt(narrow->featureTable, column.RuleRow(1))->geomRef, &centre));
  EXPECT_NEAR(centre.x, 2500, 1);
  EXPECT_NEAR(centre.y, 5000, 1);
  EXPECT_EQ(column.Queries()[1]->name, "Rule #001");
}

TEST_F(VisualTables, SavedRulesComeBackFromTheFile) {
  plan("plan.dcf");
  _chart_* table = document->CreateVisualTable();
  const std::string path = m_folder.file("roads.vis.dcf");
  std::vector<std::vector<std::uint8_t>> stored;
  {
    // The container lives in its own scope so that it is gone before the table is written. What
    // reaches the file is then what SaveRules put into the table's records, not anything still
    // held in the container.
    RuleContainer rules(document.get(), table, nullptr);
    rules.NewQuery();
    matchInform(*rules.Queries()[0], u"road");
    // The second text contains a letter outside ASCII, so the round trip also shows that query
    // texts are kept as wide characters.
    matchInform(*rules.Queries()[1], u"stop \u05E9");
    rules.SaveRules();
    for (int k = 0; k < 2; ++k) {
      const std::optional<std::string> text = FeatureText(table, rules.RuleRow(k), kVisAttrInform);
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, EncodeRuleQuery(*rules.Queries()[static_cast<std::size_t>(k)]));
      // The stored text is the mark 0001 followed by the query's bytes as hexadecimal pairs, so a
      // byte of value 31 reads 1f.
      EXPECT_EQ(text->substr(0, 4), "0001");
      EXPECT_EQ(text->find_first_not_of("0123456789abcdef"), std::string::npos) << "two lower-case digits a byte";
      stored.emplace_back();
      // Keeps the serialized bytes for comparison after loading. Comparing bytes covers the whole
      // query, where comparing a text or a name would cover one member.
      rules.Queries()[static_cast<std::size_t>(k)]->Serialize(stored.back());
    }
    // The label on the circle's first node.
    const ChFeature* rule = ch_FeatureAt(table->featureTable, rules.RuleRow(0));
    std::int32_t label = -1;
    // No text primitive has been attached to a rule, so a record of the text class can only be a
    // rule's label, and the first one found belongs to the first rule.
    for (std::int32_t row : paperRows(table))
      if (ch_GetFeatureCode(ch_FeatureAt(table->featureTable, row)) == kVisTextClass) {
        label = row;
        break;
      }
    ASSERT_GE(label, 0);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(FeatureText(table, label, kVisAttrLabel), "Rule #000");
    EXPECT_EQ(FeatureText(table, label, kVisAttrColour), "#000000");
    EXPECT_EQ(FeatureText(table, label, kVisAttrFont), "Arial");
    EXPECT_EQ(realValue(table, label, kVisAttrFontSize), 12.0);
    EXPECT_EQ(realValue(table, label, kVisAttrValue), -300.0);
    EXPECT_EQ(FeatureInt(table, label, kVisAttrJustH), 2);
    EXPECT_EQ(FeatureInt(table, label, kVisAttrJustV), 4);
  }
  ASSERT_EQ(Load_SaveChartDcf(table, path.c_str()), 0);

  // A second document has no state in common with the rules edited above, so what it finds must
  // come from the file.
  auto other = std::make_unique<TorvaneDoc>();
  ASSERT_EQ(other->OnNewDocument(), 1);
  _chart_* loaded = other->LoadVisualTable(path);
  ASSERT_NE(loaded, nullptr);
  RuleContainer again(other.get(), loaded, nullptr);
  ASSERT_EQ(again.Queries().size(), 2u);
  for (int k = 0; k < 2; ++k) {
    std::vector<std::uint8_t> bytes;
    again.Queries()[static_cast<std::size_t>(k)]->Serialize(bytes);
    EXPECT_EQ(bytes, stored[static_cast<std::size_t>(k)]);
  }
  EXPECT_EQ(again.Queries()[1]->items[0].GetText(), u"stop \u05E9");
  other->OnCloseDocument();
}

// One query is used for the whole loop, so a damaged text that changed its name would also show in
// the cases after it. The cases are, in order: empty, the mark alone, another mark, half a byte
// missing at the end, a whole byte missing, two characters that are no hexadecimal digits, and a
// cut after four bytes. The intact text at the end shows that the query can still be filled.
TEST_F(VisualTables, DamagedRuleTextsLeaveTheQueryAlone) {
  DraskQuery query;
  query.name = "kept";
  DraskQuery sample;
  sample.name = "Rule #000";
  const std::string good = EncodeRuleQuery(sample);
  const std::string damaged[] = {"", "0001", "0002" + good.substr(4), good.substr(0, good.size() - 1),
                                 good.substr(0, good.size() - 2), "0001zz" + good.substr(6),
                                 good.substr(0, 12)};
  for (const std::string& text : damaged) {
    EXPECT_FALSE(DecodeRuleQuery(text, query)) << text;
    EXPECT_EQ(query.name, "kept");
  }
  EXPECT_TRUE(DecodeRuleQuery(good, query));
  EXPECT_EQ(query.name, "Rule #000");
}

TEST_F(VisualTables, DeletingARuleTakesItsCircleLabelAndPrimitivesAndTheLastStays) {
  plan("plan.dcf");
  _chart_* table = document->CreateVisualTable();
  RuleContainer rules(document.get(), table, nullptr);
  // DeleteQuery takes no index and works on the current rule, so the index has to be set before
  // each call. With one rule left it returns 0 and changes nothing, which keeps a table from
  // ending up without rules.
  rules.SetCurrentIndex(0);
  EXPECT_EQ(rules.DeleteQuery(), 0) << "the last rule stays";
  EXPECT_EQ(rules.Queries().size(), 1u);
  const int second = rules.NewQuery();
  primitive(rules, second, kVisSymbolClass, kChKindNode);
  primitive(rules, second, kVisLineClass, kChKindLine);
  rules.SaveRules();
  // The counts are taken after SaveRules so that the rule's label is already among them. Taken
  // earlier, the expected difference of four records would depend on when the label is made.
  const std::int32_t features = ch_FeatureCount(table->featureTable);
  const std::int32_t nodes = table->topology.tables->nodes.live;
  const std::int32_t areas = table->topology.tables->areas.live;
  rules.SetCurrentIndex(second);
  EXPECT_EQ(rules.DeleteQuery(), 1);
  EXPECT_EQ(ch_FeatureCount(table->featureTable), features - 4) << "rule, label and two primitives";
  EXPECT_EQ(table->topology.tables->areas.live, areas - 1);
  EXPECT_EQ(table->topology.tables->nodes.live, nodes - 2) << "the circle's node and the centre node";
  EXPECT_EQ(rules.Queries().size(), 1u);
}

// The kind passed to AttachPrimitive decides what happens: the present kind returns 0, another
// kind gives the primitive new geometry, and kind 0 detaches and deletes it. For an area the
// primitive refers to the rule's own circle instead of a copy.
TEST_F(VisualTables, AttachingAPrimitiveGivesItTheRuleCirclesGeometry) {
  plan("plan.dcf");
  _chart_* table = document->CreateVisualTable();
  RuleContainer rules(document.get(), table, nullptr);
  const std::int32_t symbol = primitive(rules, 0, kVisSymbolClass, kChKindNode);
  EXPECT_EQ(rules.AttachPrimitive(0, symbol, kChKindNode), 0) << "the same kind changes nothing";
  EXPECT_EQ(rules.AttachPrimitive(0, symbol, kChKindArea), 1);
  EXPECT_EQ(ch_FeatureAt(table->featureTable, symbol)->geomRef,
            ch_FeatureAt(table->featureTable, rules.RuleRow(0))->geomRef);
  EXPECT_EQ(LinkedRows(table, rules.RuleRow(0), kVisPrimitiveRole), (std::vector<std::int32_t>{symbol}));
  EXPECT_EQ(rules.AttachPrimitive(0, symbol, 0), 1);
  EXPECT_TRUE(ch_IsRowFree(table->featureTable, symbol));
  EXPECT_TRUE(LinkedRows(table, rules.RuleRow(0), kVisPrimitiveRole).empty());
  // The deleted primitive shared this area with the rule. Deleting a primitive must therefore
  // leave geometry alone that another record still uses, and bit 1 of the record's flags shows
  // that the area is still there.
  EXPECT_NE(table->topology.tables->areas.records[chRefIndex(ch_FeatureAt(table->featureTable, rules.RuleRow(0))->geomRef)]
                .flags & 1,
            0)
      << "the rule keeps its circle";
}

TEST_F(VisualTables, LoadingRefusesOpenTablesAndReportsWhatIsMissing) {
  _chart_* chart = plan("plan.dcf");
  _chart_* table = document->CreateVisualTable();
  const std::string path = m_folder.file("saved.vis.dcf");
  ASSERT_EQ(Load_SaveChartDcf(table, path.c_str()), 0);
  const std::string plainPath = m_folder.file("plain.vis.dcf");
  // The city plan chart itself is saved under a table's file name. It has no descriptor, so the
  // name alone must not make it a table.
  ASSERT_EQ(Load_SaveChartDcf(chart, plainPath.c_str()), 0);

  ui::setFileDialogPresenter([&](const ui::FileDialogRequest& request) {
    EXPECT_EQ(request.filter, "Visual Table  (*.vis.dcf)|*.vis.dcf||");
    return ui::FileDialogAnswer{ui::kFileDialogOk, {path}, 1};
  });
  document->OnLoadVisualTable();
  // The dialog presenter is global and its lambda refers to locals of this test, so it is removed
  // as soon as the command has run.
  ui::setFileDialogPresenter({});
  EXPECT_EQ(settings().readString("Settings", "RecentVisTblPath", ""), m_folder.path().string());
  ASSERT_EQ(document->VisualTables().size(), 2u);
  EXPECT_EQ(document->GetVisualTableDictionary(document->VisualTables()[1], nullptr), app_test::kCityPlan);
  EXPECT_EQ(document->LoadVisualTable(path), nullptr);
  EXPECT_EQ(document->LoadVisualTable(m_folder.file("missing.vis.dcf")), nullptr);
  EXPECT_NE(document->OpenChartFile(plainPath), nullptr) << "a table file without a descriptor opens as a plain chart";
  EXPECT_TRUE(document->HasChartFile(plainPath));
  EXPECT_EQ(document->LoadVisualTable(plainPath), nullptr);
  // The whole list is compared, which also shows that the successful load through the dialog and
  // the opening of the plain chart raised no box.
  EXPECT_EQ(boxes, (std::vector<std::string>{path + " is already loaded", "Cannot load " + m_folder.file("missing.vis.dcf"),
                                             plainPath + " is already loaded as plain chart"}));
  EXPECT_EQ(document->VisualTables().size(), 2u);

  // A table of a dictionary nobody has stays open with a warning.
  boxes.clear();
  // No container has been built on this table, so the loop meets the descriptor and no rules. It
  // makes the table name a dictionary that cannot be found, and the result is saved under a new
  // path because the first file is already open.
  for (ChFeature* r = ch_NextFeature(table->featureTable, nullptr); r; r = ch_NextFeature(table->featureTable, r)) {
    SetFeatureText(table, ch_FeatureRow(table->featureTable, r), kVisAttrName, "Dictionary <Gone> :99999");
    SetFeatureText(table, ch_FeatureRow(table->featureTable, r), kVisAttrInform, "gone.dic");
  }
  const std::string gonePath = m_folder.file("gone.vis.dcf");
  ASSERT_EQ(Load_SaveChartDcf(table, gonePath.c_str()), 0);
  EXPECT_NE(document->OpenChartFile(gonePath), nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot find dictionary gone.dic"}));
  EXPECT_EQ(document->VisualTables().size(), 3u);
  EXPECT_EQ(document->OpenChartFile(gonePath), document->VisualTables()[2]) << "opened again: the same table";
  EXPECT_EQ(document->VisualTables().size(), 3u);
  // A table without its dictionary can be opened and listed but not edited: the call returns 0 and
  // names the missing file.
  EXPECT_EQ(document->EditVisualTable(document->VisualTables()[2]), 0);
  EXPECT_EQ(boxes.back(), "gone.dic is not found");
}

TEST_F(VisualTables, ATableIsChosenAmongThoseTheActiveChartCanTake) {
  EXPECT_EQ(document->SelectVisualTable(-1, true), nullptr) << "no active chart";
  plan("plan.dcf");
  _chart_* first = document->CreateVisualTable();
  std::vector<std::string> asked;
  // The answer is an index into the list offered, and the chooser reads it by reference, so later
  // lines can change it. With two tables index 1 is the older one, because the list begins with
  // the last opened; -1 stands for a cancelled choice.
  int answer = 1;
  document->SetListChooser([&](const std::string& caption, const std::string& items) {
    asked.push_back(caption + ": " + items);
    return answer;
  });
  EXPECT_EQ(document->SelectVisualTable(-1, true), first);
  EXPECT_TRUE(asked.empty()) << "one table is taken without asking";
  _chart_* second = document->CreateVisualTable();
  EXPECT_EQ(document->SelectVisualTable(-1, false), second) << "the last opened comes first";
  EXPECT_EQ(document->SelectVisualTable(-1, true), first);
  EXPECT_EQ(asked, (std::vector<std::string>{"Select Visual Table: VisualTable02.vis.dcf on city_plan.dic|"
                                             "VisualTable01.vis.dcf on city_plan.dic"}));
  answer = -1;
  EXPECT_EQ(document->SelectVisualTable(-1, true), nullptr);
  // A dictionary number other than -1 limits the choice to tables of that dictionary. No table has
  // 12345, so the result is null without a question, and answer stays at -1 without playing a
  // part.
  EXPECT_EQ(document->SelectVisualTable(12345, true), nullptr);
  EXPECT_EQ(document->SelectVisualTable(app_test::kCityPlan, false), second);
}

// Adds a chart with a stop on a node, a road on a line and a park on an area, and a table of three
// rules. Two rules match the stop and compete by order, one matches the park with four primitives,
// and none matches the road, so one application covers choice, copying and the case of no match.
class ApplyingTables : public VisualTables {
 protected:
  void SetUp() override {
    VisualTables::SetUp();
    chart = plan("plan.dcf");
    stop = object(chart, 502, node(chart, 1000, 1000), "stop");
    road = object(chart, 501, line(chart, edge(chart, 2000, 2000, 3000, 2000)), "road");
    park = object(chart, 1, edgeSquare(chart, 5000, 5000, 1000), "park");
    // A list value begins with its number of entries: 2, then the entries 1 and 3.
    const std::uint8_t access[] = {2, 1, 3};
    ASSERT_EQ(SetFeatureValue(chart, park, 17509, access), 0);
    table = document->CreateVisualTable();
    RuleContainer rules(document.get(), table, nullptr);
    // Two rules for stops: the one sorted first presents them.
    matchInform(*rules.Queries()[0], u"stop");
    primitive(rules, 0, kVisSymbolClass, kChKindNode);
    rules.NewQuery();
    matchInform(*rules.Queries()[1], u"stop");
    stopText = primitive(rules, 1, kVisTextClass, kChKindNode);
    // A label that begins with a percent sign names an attribute of the object. When the rule is
    // applied the object's value takes its place, so the stop's text becomes "stop".
    SetFeatureText(table, stopText, kVisAttrLabel, "%INFORM");
    // New rules are numbered upwards from 1, so order 0 moves this later rule ahead of the first
    // one. Without it the first rule would win and the stop would get a symbol instead of a text.
    const std::int32_t order = 0;
    SetFeatureValue(table, rules.RuleRow(1), kVisAttrOrder, &order);
    rules.NewQuery();
    matchInform(*rules.Queries()[2], u"park");
    primitive(rules, 2, kVisLineClass, kChKindLine);
    const std::int32_t listText = primitive(rules, 2, kVisTextClass, kChKindNode);
    SetFeatureText(table, listText, kVisAttrLabel, "%ACCRST");
    const std::int32_t sized = primitive(rules, 2, kVisSymbolClass, kChKindNode);
    // A negative size is a percentage of the chart's scale figure rather than a fixed size: 50 %
    // of 10000 gives 5000 in the applied symbol.
    const std::int32_t size = -50;
    SetFeatureValue(table, sized, kVisAttrSize, &size);
    // The park has no value for this label. The font is set here and not on the list text, so that
    // the test can tell the two text primitives apart after they are copied.
    const std::int32_t missing = primitive(rules, 2, kVisTextClass, kChKindNode);
    SetFeatureText(table, missing, kVisAttrLabel, "%OBJNAM");
    SetFeatureText(table, missing, kVisAttrFont, "Arial");
    // The container is local to SetUp, and applying works from the table alone. Queries not
    // written back here would be lost before a test starts.
    rules.SaveRules();
  }
  std::vector<std::int32_t> primitivesOf(std::int32_t row) { return LinkedRows(chart, row, kVisPrimitiveRole); }
  int classOf(std::int32_t row) { return ch_GetFeatureCode(ch_FeatureAt(chart->featureTable, row)); }

  _chart_* chart = nullptr;
  _chart_* table = nullptr;
  std::int32_t stop = -1, road = -1, park = -1, stopText = -1;
};

TEST_F(ApplyingTables, TheFirstRuleInOrderPresentsEachObject) {
  const std::uint32_t flags = chart->featureTable->flags;
  ASSERT_EQ(document->ApplyVisualTable(chart, table), 1);
  const std::vector<std::int32_t> onStop = primitivesOf(stop);
  ASSERT_EQ(onStop.size(), 1u) << "only the rule sorted first";
  EXPECT_EQ(classOf(onStop[0]), kVisTextClass);
  EXPECT_EQ(FeatureText(chart, onStop[0], kVisAttrLabel), "stop");
  EXPECT_EQ(ch_FeatureAt(chart->featureTable, onStop[0])->geomRef, ch_FeatureAt(chart->featureTable, stop)->geomRef);
  EXPECT_TRUE(primitivesOf(road).empty());

  const std::vector<std::int32_t> onPark = primitivesOf(park);
  // One line, the list text, the sized symbol and the text without a value. The last is still
  // made; it merely has no label.
  ASSERT_EQ(onPark.size(), 4u);
  int lines = 0;
  for (std::int32_t row : onPark) {
    if (classOf(row) == kVisLineClass) ++lines;
    if (classOf(row) == kVisSymbolClass) {
      EXPECT_EQ(FeatureInt(chart, row, kVisAttrSize), 5000) << "-50 % of 1:10000";
    }
    if (classOf(row) == kVisTextClass && FeatureText(chart, row, kVisAttrFont)) {
      EXPECT_FALSE(FeatureText(chart, row, kVisAttrLabel)) << "the park has no OBJNAM";
    } else if (classOf(row) == kVisTextClass) {
      // The city plan names no values of its lists: two unnamed entries joined.
      EXPECT_EQ(FeatureText(chart, row, kVisAttrLabel), "; ");
    }
  }
  EXPECT_EQ(lines, 1) << "one line per ring";

  // Applying a second time must replace the first result, not add to it. Records are counted for
  // the primitives and live lines for the geometry, since a line left behind after its primitive
  // is deleted would not show in the record count.
  const std::size_t firstSet = paperRows(chart).size();
  const std::int32_t lineCount = chart->topology.tables->lines.live;
  ASSERT_EQ(document->ApplyVisualTable(chart, table), 1);
  EXPECT_EQ(paperRows(chart).size(), firstSet) << "the earlier primitives went first";
  EXPECT_EQ(chart->topology.tables->lines.live, lineCount) << "with the lines made for them";
  EXPECT_EQ(primitivesOf(stop).size(), 1u);
  EXPECT_EQ(chart->featureTable->flags, flags) << "the bulk mark is taken away again";
}

TEST_F(ApplyingTables, AChartWithoutTheTargetDictionaryIsLeftAlone) {
  _chart_* sheet = app_test::makeWorkChart(m_folder.file("sheet.pc.dcf"));
  ASSERT_NE(sheet, nullptr);
  // An unchanged counter shows that the chart was refused before anything was edited. The sheet
  // was not added to the document, so this test closes it itself.
  const std::uint32_t counter = sheet->featureTable->changeCounter;
  EXPECT_EQ(document->ApplyVisualTable(sheet, table), 0);
  EXPECT_EQ(sheet->featureTable->changeCounter, counter);
  Load_CloseChart(sheet);
}

TEST_F(ApplyingTables, OneObjectGetsItsPrimitivesAgainButAnEdgeNone) {
  ASSERT_EQ(document->ApplyVisualTableToObject(park, chart, table), 1);
  const std::int32_t lineCount = chart->topology.tables->lines.live;
  ASSERT_EQ(document->ApplyVisualTableToObject(park, chart, table), 1);
  EXPECT_EQ(chart->topology.tables->lines.live, lineCount) << "the ring's line went with its old primitive";

  ASSERT_EQ(document->ApplyVisualTableToObject(stop, chart, table), 1);
  ASSERT_EQ(primitivesOf(stop).size(), 1u);
  const std::int32_t first = primitivesOf(stop)[0];
  ASSERT_EQ(document->ApplyVisualTableToObject(stop, chart, table), 1);
  ASSERT_EQ(primitivesOf(stop).size(), 1u);
  // The new primitive may land in the row the old one left free, so either a free row or the same
  // row in use is right. What matters is that the stop has one primitive and not two.
  EXPECT_TRUE(ch_IsRowFree(chart->featureTable, first) || primitivesOf(stop)[0] == first);
  // The text matches the stop rules, but this object lies on an edge instead of a node. The call
  // still reports 1, and the object stays without primitives.
  const std::int32_t onEdge = object(chart, 502, edge(chart, 7000, 7000, 7100, 7000), "stop");
  ASSERT_EQ(document->ApplyVisualTableToObject(onEdge, chart, table), 1);
  EXPECT_TRUE(primitivesOf(onEdge).empty());
}

// The table's name is compared without regard to case, and an unknown name gives 0. Visualization
// uses other results: 0 when a table was applied, -1 when the handle names no chart or the choice
// was cancelled. With a second table open a choice is needed, and no chooser has been set.
TEST_F(ApplyingTables, ScriptsApplyTablesByNameOrByChoice) {
  ApplicationProc& host = document->ScriptHost();
  const int handle = static_cast<int>(DatasetHandleOf(chart));
  EXPECT_EQ(outcomeOf(host, "chApplyVisTable*2", {num(handle), ansiText("visualtable01.VIS.dcf")}), "int 1");
  EXPECT_EQ(primitivesOf(stop).size(), 1u);
  EXPECT_EQ(outcomeOf(host, "chApplyVisTable*2", {num(handle), ansiText("nothing.vis.dcf")}), "int 0");
  EXPECT_EQ(outcomeOf(host, "Visualization*1", {num(handle)}), "int 0") << "one table: no question";
  EXPECT_EQ(outcomeOf(host, "Visualization*1", {num(0)}), "int -1");
  document->CreateVisualTable();
  EXPECT_EQ(outcomeOf(host, "Visualization*1", {num(handle)}), "int -1") << "unattended, the choice is cancelled";
}

TEST_F(VisualTables, ObjectValuesFillThePrimitivesTexts) {
  DictHandle* harbour = app_test::harbourDictionary();
  ASSERT_NE(harbour, nullptr);
  _chart_* chart = app_test::makeBuildableChart(m_folder.file("harbour.dcf"), 64900);
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(document->AddChart(chart, nullptr), 1);
  document->SetActiveChart(chart);
  // Builds a buoy whose optional values can be left out. Colours are stored as a count followed by
  // the entries, so {1, 3} becomes the bytes 2, 1, 3. An empty list or a null height leaves that
  // attribute unset instead of storing an empty value.
  const auto buoy = [&](std::int32_t x, const std::vector<std::uint8_t>& colours, const double* height) {
    ChFeature* record = ch_CreateFeature(1, chart->featureTable, harbour);
    const std::int32_t row = ch_FeatureRow(chart->featureTable, record);
    SetFeatureText(chart, row, kInform, "buoy");
    if (!colours.empty()) {
      std::vector<std::uint8_t> value{static_cast<std::uint8_t>(colours.size())};
      value.insert(value.end(), colours.begin(), colours.end());
      EXPECT_EQ(SetFeatureValue(chart, row, 75, value.data()), 0);
    }
    if (height) {
      EXPECT_EQ(SetFeatureValue(chart, row, 95, height), 0);
    }
    const ChElementRef at = node(chart, x, 100);
    ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, row), 1, &at, chart);
    return row;
  };
  const double tall = 12.5;
  const std::int32_t twoColours = buoy(1000, {1, 3}, &tall);
  const std::int32_t oneColour = buoy(2000, {4}, nullptr);
  const std::int32_t plain = buoy(3000, {}, nullptr);

  _chart_* table = document->CreateVisualTable();
  ASSERT_NE(table, nullptr);
  std::string file;
  EXPECT_EQ(document->GetVisualTableDictionary(table, &file), 64900);
  EXPECT_EQ(file, "harbour_target.dic");
  std::int32_t colourText = -1, heightText = -1;
  {
    RuleContainer rules(document.get(), table, nullptr);
    matchInform(*rules.Queries()[0], u"buoy");
    colourText = primitive(rules, 0, kVisTextClass, kChKindNode);
    SetFeatureText(table, colourText, kVisAttrLabel, "%COLOUR");
    heightText = primitive(rules, 0, kVisTextClass, kChKindNode);
    SetFeatureText(table, heightText, kVisAttrLabel, "%HEIGHT");
    SetFeatureText(table, heightText, kVisAttrFont, "Arial");  // tells the two apart
    rules.SaveRules();
  }
  ASSERT_EQ(document->ApplyVisualTable(chart, table), 1);
  // Sorts a buoy's copied texts into colour and height by whether they have a font, which was set
  // on the height text alone. The result "(none)" covers both a text that was not copied and one
  // copied without a label.
  const auto labelsOf = [&](std::int32_t row) {
    std::string colour = "(none)", height = "(none)";
    for (std::int32_t copy : LinkedRows(chart, row, kVisPrimitiveRole)) {
      const std::string text = FeatureText(chart, copy, kVisAttrLabel).value_or("(none)");
      (FeatureText(chart, copy, kVisAttrFont) ? height : colour) = text;
    }
    return std::make_pair(colour, height);
  };
  EXPECT_EQ(labelsOf(twoColours), std::make_pair(std::string("white; red"), std::string("12.500000")))
      << "value names joined; a number as the dictionary formats it";
  EXPECT_EQ(labelsOf(oneColour).first, "green") << "one entry: the dictionary's formatting";
  EXPECT_EQ(labelsOf(oneColour).second, "(none)") << "no height: the text is not copied";
  EXPECT_EQ(labelsOf(plain).first, "(none)");
}

// BulkCreateFeature takes a class code and no chart, so it works on the chart given to
// BeginBulkInsert and must stay between that call and EndBulkInsert. While the insertion is open
// the table carries a flag bit, and the end has to bring back the earlier flags.
TEST_F(VisualTables, BulkInsertTakesFreeRecordsInOrderAndGrowsByAThousandAndTwentyFour) {
  _chart_* chart = plan("bulk.dcf");
  ChFeatureTable* table = chart->featureTable;
  for (int k = 0; k < 3; ++k) object(chart, 502, node(chart, 100 * k, 100), "stop");
  ch_DeleteFeature(chart, 1);  // a free record inside the table
  const std::int32_t rows = table->rowCount;
  const std::uint32_t flags = table->flags;
  BeginBulkInsert(chart);
  EXPECT_NE(table->flags & 0x40000000u, 0u);
  std::vector<std::int32_t> made;
  // Asks for more records than the table has rows, so filling gaps could not be enough. If the
  // table had 3 rows, 8 records would be made, the first in row 3, and the table would grow once
  // to 1027 rows, while the freed row 1 stays free.
  for (std::int32_t k = 0; k < rows + 5; ++k) {
    ChFeature* record = BulkCreateFeature(kVisSymbolClass);
    ASSERT_NE(record, nullptr);
    made.push_back(ch_FeatureRow(table, record));
  }
  document->EndBulkInsert();
  EXPECT_EQ(table->flags, flags);
  EXPECT_EQ(made.front(), rows) << "fewer than 1024 free records are no run: the table grows";
  EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
  EXPECT_EQ(table->rowCount, rows + 1024) << "one step of growth";
  EXPECT_EQ(ch_FeatureCount(table), 2 + rows + 5);
  EXPECT_TRUE(ch_IsRowFree(table, 1));
  EXPECT_EQ(ch_GetFeatureCode(ch_FeatureAt(table, made.back())), kVisSymbolClass);
}

// Applying a table ends with the primitives' refresh: a masking text made by
// it gets its mask polygons from its drawn letters, and the refresh counts
// as no change of the chart.
TEST_F(VisualTables, TheRefreshGivesAMaskingTextItsMaskWithoutChangingTheChart) {
  _chart_* sheet = app_test::makeWorkChart(m_folder.file("masks.pc.dcf"));
  ASSERT_NE(sheet, nullptr);
  export_kit::ChartBuilder build(sheet, paper());
  const std::int32_t row = build.pointFeature(kVisTextClass, build.node(1000, 1000));
  build.setText(row, kVisAttrFont, "DejaVu Sans");
  build.setDouble(row, kVisAttrFontSize, 12);
  build.setText(row, kVisAttrLabel, "NORTH PIER");
  build.setByte(row, 1687, 1);  // masks by cutting what lies under it
  // Texts are drawn with the colours of the chart's graphic library.
  char error[256] = "";
  SetChartOutputObject(sheet, GraphDict_Open((kwtest::binaryDir() / "bin" / "GraphLibCity.shm").c_str(),
                                             GRAPHDICT_POINT_SCALE, error, sizeof error));
  ASSERT_NE(GetChartOutputObject(sheet), nullptr) << error;
  // Looks the record up again at each call, because the refresh writes to it and a pointer taken
  // before may no longer be right.
  const auto mask = [&] { return ch_GetFeatureAttr(ch_FeatureAt(sheet->featureTable, row), 1688, paper(), nullptr, nullptr); };
  ASSERT_EQ(mask(), nullptr);
  // Two counters are kept, one for the records and one for the geometry, because either alone
  // could miss a change the refresh should have hidden.
  const std::uint32_t counter = sheet->featureTable->changeCounter;
  const std::uint32_t modifications = sheet->topology.tables->modifications;
  EXPECT_EQ(document->RefreshPaperChartPrimitives(sheet), 1);
  ASSERT_NE(mask(), nullptr);
  EXPECT_GT(std::string(reinterpret_cast<const char*>(mask())).size(), 10u) << "polygons round the letters";
  EXPECT_EQ(sheet->featureTable->changeCounter, counter);
  EXPECT_EQ(sheet->topology.tables->modifications, modifications);
  // Setting null hands back the library that was attached, so it can be closed. It is detached
  // before the chart goes, and the sheet is closed here because it was not added to the document.
  GraphDict_Close(SetChartOutputObject(sheet, nullptr));
  Load_CloseChart(sheet);
}

TEST_F(VisualTables, TheRefreshGivesAHebrewTextItsDisplayOrderWithoutChangingTheChart) {
  _chart_* sheet = app_test::makeWorkChart(m_folder.file("hebrew.pc.dcf"));
  ASSERT_NE(sheet, nullptr);
  ChFeature* record = ch_CreateFeature(kVisTextClass, sheet->featureTable, paper());
  const std::int32_t row = ch_FeatureRow(sheet->featureTable, record);
  SetFeatureText(sheet, row, kVisAttrFont, "DejaVu Sans");
  const std::string national = ConvWideToNational(u"\u05E9\u05DC\u05D5\u05DD");
  // The label is stored in its national encoding and in reading order. The refresh leaves this
  // value alone and puts the display form in a separate attribute, 1689.
  ASSERT_EQ(SetFeatureValue(sheet, row, kVisAttrLabel, national.data()), 0);
  const std::uint32_t counter = sheet->featureTable->changeCounter;
  EXPECT_EQ(document->RefreshPaperChartPrimitives(sheet), 1);
  EXPECT_EQ(sheet->featureTable->changeCounter, counter);
  std::uint8_t type = 0;
  const std::uint8_t* shown = ch_GetFeatureAttr(ch_FeatureAt(sheet->featureTable, row), 1689, paper(), &type, nullptr);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown[0], 27);
  ASSERT_EQ(shown[1], 2);
  std::u16string text;
  // After the two leading bytes 27 and 2 the text is made of two-byte units, low byte first, up to
  // a zero unit. The bytes DD 05, for example, give 0x05DD, the last letter of the word and the
  // first one shown.
  for (const std::uint8_t* at = shown + 2; at[0] || at[1]; at += 2) text.push_back(static_cast<char16_t>(at[0] | at[1] << 8));
  EXPECT_EQ(text, u"\u05DD\u05D5\u05DC\u05E9") << "right to left";
  EXPECT_EQ(document->RefreshPaperChartPrimitives(nullptr), 0);

  // Compaction redoes the display forms too.
  ASSERT_EQ(ch_EditDeleteAttr(ch_FeatureAt(sheet->featureTable, row), 1689, paper(), sheet->featureTable), 0);
  ASSERT_EQ(document->CompactChart(sheet, 2, false), 0);
  EXPECT_NE(ch_GetFeatureAttr(ch_FeatureAt(sheet->featureTable, row), 1689, paper(), &type, nullptr), nullptr);
  Load_CloseChart(sheet);
}

}  // namespace
}  // namespace app
