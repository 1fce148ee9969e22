/*
 * Supplies a document whose workbench answers are set by public fields and whose workbench calls
 * are logged as text, plus a fixture that fills it with charts and tables. The overrides run the
 * base document's change first and then send the views a hint, so an attached pane refills as a
 * result of the call a test makes. Box answers come from a queue and box texts are kept in order.
 * Charts added to the document belong to it, while visual tables stay with the fixture, which
 * closes them in TearDown.
 */
#pragma once
// A workbench document for the chart lists: the base document with the
// workbench side recorded (saves, visibility, priorities, visual tables,
// column state), empty charts on a geographic projection, and message boxes
// answered by the test.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/common/widget_app.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/resource.h"
#include "workspace/workbench_document.h"

namespace workspace_test {

class ListDocument : public CtxSheetDoc, public WorkbenchDocument {
 public:
  // The fields down to saveAnswer are the test's switches: the overrides below return them or look
  // charts up in them, and nothing in this class changes them except CloseVisualTable, which
  // shortens tables.
  bool editAll = true;
  bool editMode = false;
  std::set<const _chart_*> paperCharts;
  std::set<const _chart_*> readOnly;
  std::vector<_chart_*> tables;
  int saveAnswer = 1;
  // One text per logged call, in call order, so tests can compare the whole list or just its end.
  std::vector<std::string> calls;

  int AddChart(_chart_* chart, const char* argument) override {
    // The base result decides whether views hear of it: a refused chart causes no refill.
    const int added = CtxSheetDoc::AddChart(chart, argument);
    if (added) UpdateAllViews(nullptr, kHintChartListChanged, chart);
    return added;
  }
  int RemoveChart(_chart_* chart) override {
    const int removed = CtxSheetDoc::RemoveChart(chart);
    // The hint carries no chart, so a view is not handed a pointer to what has just been removed.
    if (removed) UpdateAllViews(nullptr, kHintChartRemoved, nullptr);
    return removed;
  }
  _chart_* SetActiveChart(_chart_* chart) override {
    _chart_* previous = CtxSheetDoc::SetActiveChart(chart);
    // Sent even when the same chart is set again, so views refresh on each call.
    UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
    return previous;
  }
  std::int32_t SetChartPriority(_chart_* chart, std::int32_t priority) override {
    const std::int32_t old = CtxSheetDoc::SetChartPriority(chart, priority);
    UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
    return old;
  }
  int MoveChartToBackground(_chart_* chart) override { return Moved(CtxSheetDoc::MoveChartToBackground(chart)); }
  int MoveChartToForeground(_chart_* chart) override { return Moved(CtxSheetDoc::MoveChartToForeground(chart)); }

  bool EditAllCharts() override { return editAll; }
  bool IsPaperChartHandle(const _chart_* chart) override { return paperCharts.count(chart) != 0; }
  bool EditModeRunning() override { return editMode; }
  bool ChartIsReadOnly(_chart_* chart) override { return readOnly.count(chart) != 0; }
  int SaveChartFile(_chart_* chart) override {
    calls.push_back(std::string("save ") + chart->name);
    return saveAnswer;
  }
  int ToggleChartVisibility(_chart_* chart) override {
    ViewChartEntry* entry = FindChartEntry(chart);
    if (!entry) return 0;
    // Visible means minimumScale is below maximumScale, so swapping the two limits flips the state
    // and a second swap restores it. Equal limits stay invisible either way. The return value is
    // the new state, and 0 also stands for a chart without an entry.
    std::swap(entry->maximumScale, entry->minimumScale);
    return IsChartVisible(chart);
  }
  int IsChartVisible(_chart_* chart) override {
    const ViewChartEntry* entry = FindChartEntry(chart);
    return entry && entry->minimumScale < entry->maximumScale ? 1 : 0;
  }
  int SetContextChartPriority(ZizEdovive* context, _chart_* chart, std::int32_t priority) override {
    // Logged before the attempt, so the entry shows what was asked for and not that it succeeded.
    calls.push_back("priority " + std::string(chart->name) + " " + std::to_string(priority));
    // The drawing call reports success as 0, which is turned into this interface's 1. The hint
    // follows in both cases.
    const int set = Draw_SetChartPriority(context, chart, priority) == 0 ? 1 : 0;
    UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
    return set;
  }
  std::vector<_chart_*> VisualTableList() override { return tables; }
  bool VisualTableDictionary(_chart_* table, int& dictionaryId, std::string& name) override {
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) return false;
    dictionaryId = 99;  // none is loaded under this number: the table's own name shows
    name = std::string("rules of ") + table->name;
    return true;
  }
  void ApplyVisualTableTo(_chart_* chart, _chart_* table) override {
    calls.push_back(std::string("apply ") + table->name + " to " + chart->name);
  }
  int EditVisualTable(_chart_* table) override {
    calls.push_back(std::string("edit ") + table->name);
    return 1;
  }
  int CloseVisualTable(_chart_* table) override {
    // Searches from the back, so of two equal entries the later one goes. For tables {a, b} and a,
    // last refers to the first element, std::next(last) is rend() and its base() is begin(), the
    // forward iterator that erase needs. The chart itself is not closed here.
    const auto last = std::find(tables.rbegin(), tables.rend(), table);
    if (last == tables.rend()) return 0;
    calls.push_back(std::string("close ") + table->name);
    tables.erase(std::next(last).base());
    UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
    return 1;
  }
  bool SaveListColumnState(const QHeaderView*, const std::string& section) override {
    calls.push_back("store columns " + section);
    return true;
  }
  bool RestoreListColumnState(QHeaderView*, const std::string& section) override {
    calls.push_back("restore columns " + section);
    // Answering false tells the caller that no column state was restored.
    return false;
  }

 private:
  // Shared by both moves: views are told only of a move that took place, and the base result
  // passes through unchanged.
  int Moved(int moved) {
    if (moved) UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
    return moved;
  }
};

// A document with the default view and charts of one degree square (chart
// units are thousandths of a degree); message boxes answered from a queue.
class ChartListTest : public WorkspaceTest {
 public:
  // Widgets need the widget application, made before the base would make a plain one.
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("chart-lists");
  }

 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    m_previousBox = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      // With an empty queue the box gets the default answer for its style. Each queued answer
      // serves one box, so a test must queue as many as it expects questions.
      if (m_answers.empty()) return platform::ui::defaultAnswer(request.style);
      const int answer = m_answers.front();
      m_answers.erase(m_answers.begin());
      return answer;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previousBox);
    // The document only lists these tables, so they are closed here. A test that hands one over to
    // the document must take it out of m_ownTables, or it would be closed twice.
    for (_chart_* table : m_ownTables) Load_CloseChart(table);
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }

  static GeodProjection Geographic() {
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    // The order is north, west, south, east, in radians: 60 and 59 degrees of latitude, 10 and 11
    // of longitude.
    projection.geoBounds = {60 * kRadiansPerDegree, 10 * kRadiansPerDegree, 59 * kRadiansPerDegree,
                            11 * kRadiansPerDegree};
    return projection;
  }
  _chart_* OpenChart(const std::string& name) {
    const GeodProjection projection = Geographic();
    _chart_* chart = Load_OpenChart(name.c_str(), &projection, 0, workspace_test::freesChartContentOnClose());
    EXPECT_NE(chart, nullptr);
    ch_InitEmptyTopology(&chart->topology, 0, 0, 4, 4, 4, 4, 0);
    // In thousandths of a degree, 10 degrees is 10000 and 59 degrees is 59000. The upper limits
    // lie one unit past 11 and 60 degrees.
    chart->topology.xmin = 10000;
    chart->topology.xmax = 11001;
    chart->topology.ymin = 59000;
    chart->topology.ymax = 60001;
    return chart;
  }
  // Each chart added lies below the ones before.
  _chart_* AddChart(const std::string& name) {
    _chart_* chart = OpenChart(name);
    EXPECT_EQ(m_document.AddChart(chart, nullptr), 1);
    return chart;
  }
  // A visual table: a chart with a feature table, kept apart from the drawn charts.
  _chart_* AddTable(const std::string& name, bool changed) {
    _chart_* table = OpenChart(name);
    table->featureTable = ch_CreateFeatureTable();
    // A counter other than zero is what makes the panes treat the table as changed.
    table->featureTable->changeCounter = changed ? 1 : 0;
    m_document.tables.push_back(table);
    m_ownTables.push_back(table);
    return table;
  }

  // Pi divided by 180.
  static constexpr double kRadiansPerDegree = 0.017453292519943295;

  ListDocument m_document;
  std::vector<std::string> m_boxes;
  std::vector<int> m_answers;
  std::vector<_chart_*> m_ownTables;

 private:
  platform::ui::MessageBoxPresenter m_previousBox;
};

}  // namespace workspace_test
