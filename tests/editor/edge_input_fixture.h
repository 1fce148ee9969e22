#pragma once
// The editor document with its own edge input, single-element edit modes
// and undo lists, driven by event scripts: moves and clicks as the editor
// view sends them (one view pixel is ten chart units, the pick tolerance
// eight pixels), checked by prints of the charts and the highlight.

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "support/tool/tool_heap.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {

constexpr std::int32_t kTolerance = 8 * kPixelUnits;

// The editor document with its own edge input and undo lists.
class EdgeInputDoc : public UndoListDoc {
 public:
  std::deque<int> choices;          // answers of the found-object chooser
  std::vector<std::string> choosers;  // captions asked
  _xy_ cursor{-1, -1};

  void OnMoveEdgeInput(platform::ui::View* view, const _xy_& p) override {
    cursor = p;
    DraskEditorDoc::OnMoveEdgeInput(view, p);
  }
  void OnClickEdgeInput(const _xy_& p, int message) override { DraskEditorDoc::OnClickEdgeInput(p, message); }
  // The single-element modes with their own handlers, the cursor kept for
  // the replays of RefreshAtCursor.
  void OnMoveCreateNode(platform::ui::View* v, int x, int y) override {
    cursor = {x, y};
    DraskEditorDoc::OnMoveCreateNode(v, x, y);
  }
  void OnClickCreateNode(const _xy_& p, int message) override { DraskEditorDoc::OnClickCreateNode(p, message); }
  void OnMoveEditVertex(platform::ui::View* v, int x, int y) override {
    cursor = {x, y};
    DraskEditorDoc::OnMoveEditVertex(v, x, y);
  }
  void OnClickEditVertex(const _xy_& p, int message) override { DraskEditorDoc::OnClickEditVertex(p, message); }
  // The features the change log names when the tree is refreshed.
  std::vector<std::int32_t> loggedFeatures;
  void RefreshTree() override {
    loggedFeatures.clear();
    const ChElementTables* t = GetActiveChart() ? GetActiveChart()->topology.tables : nullptr;
    for (std::int32_t i = 0; t && i < t->changeLogCount; ++i)
      if ((t->changeLog[i] & 0xFF) == kChObjectFeature) loggedFeatures.push_back(static_cast<std::int32_t>(t->changeLog[i] >> 8));
    DraskEditorDoc::RefreshTree();
  }
  std::int32_t GetPickTolerance(const _xy_&) override { return kTolerance; }
  int redraws = 0;
  int presentations = 0;
  void UpdateChartPresentation(_chart_*) override { ++presentations; }
  _xy_ ChartPointToView(const _xy_& p, _chart_*) override { return {p.x / kPixelUnits, p.y / kPixelUnits}; }
  bool CursorViewPoint(_xy_& p) override {
    p = cursor;
    return cursor.x >= 0;
  }

 protected:
  void RedrawViews(int) override { ++redraws; }
  int ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char* caption) override {
    choosers.push_back(caption);
    if (entries.size() == 1) return 0;
    if (choices.empty()) return -1;
    const int answer = choices.front();
    choices.pop_front();
    return answer;
  }
};

class EdgeInputTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<EdgeInputDoc>(); }
  void SetUp() override {
    EditorTest::SetUp();
    input = static_cast<EdgeInputDoc*>(doc.get());
    ASSERT_EQ(ch_BuildIndexes(chart), 0);  // a loaded chart has its user lists
  }

  ChTopology* active() { return &chart->topology; }
  const ChElementTables* tables() { return chart->topology.tables; }
  ChTopology* edit() { return &doc->GetEditChart()->topology; }

  std::int32_t node(std::int32_t x, std::int32_t y, ChTopology* topology = nullptr) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topology ? topology : active(), &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t begin, std::int32_t end, std::vector<_xy_> inner = {}) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(active(), &index, begin, end, static_cast<std::int32_t>(inner.size()),
                            inner.empty() ? nullptr : inner.data(), nullptr),
              CH_OK);
    return index;
  }
  // The edge becomes the geometry of a feature carrying attribute 0xFFFE.
  void protect(std::int32_t edgeIndex) {
    ChFeature* record = ch_CreateFeature(1651, chart->featureTable, nullptr);
    ASSERT_NE(record, nullptr);
    const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
    record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
    const ChElementRef geometry = chMakeRef(edgeIndex, kChKindEdge);
    ASSERT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
  }

  // A move to the view pixel, then a left release there.
  void clickAt(int x, int y) {
    moveTo(x, y);
    leftClick(x, y);
  }

  static int liveCount(const auto& table) {
    int n = 0;
    for (std::int32_t i = 1; i < table.count; ++i) n += (table.records[i].flags & 1) ? 1 : 0;
    return n;
  }
  // What the active chart holds: live nodes, edges, lines, areas, and the
  // vertices of every live edge.
  std::string chartPrint(const ChTopology* t) {
    std::ostringstream out;
    const ChElementTables* e = t->tables;
    out << "nodes " << liveCount(e->nodes) << " edges " << liveCount(e->edges) << " lines " << liveCount(e->lines)
        << " areas " << liveCount(e->areas);
    for (std::int32_t i = 1; i < e->edges.count; ++i) {
      const ChEdgeRecord& r = e->edges.records[i];
      if (!(r.flags & kChElemLive)) continue;
      out << " |";
      for (std::int32_t v = 0; v < r.vertexCount; ++v) out << ' ' << r.vertices[v].x << ',' << r.vertices[v].y;
    }
    return out.str();
  }
  std::string inputState() {
    std::ostringstream out;
    out << "mode " << doc->GetEditMode() << " object " << doc->GetObjectInEdit() << " start " << doc->GetStartNode()
        << " edge " << doc->GetEdgeInProgress() << " sub " << doc->GetEdgeSubMode();
    return out.str();
  }
  std::string highlight() {
    std::ostringstream out;
    for (const auto& entry : doc->Selection().Entries())
      out << entry.kind << ':' << entry.index << ':' << entry.subIndex << (entry.chart == chart ? ":A " : ":E ");
    return out.str();
  }

  // Four corners (view pixels) and back to the first node.
  void drawSquareWithoutAccepting() {
    clickAt(10, 10);
    clickAt(50, 10);
    clickAt(50, 50);
    clickAt(10, 50);
    clickAt(10, 10);
  }
  // The square, then a right click that accepts it.
  void drawSquare() {
    drawSquareWithoutAccepting();
    moveTo(30, 30);
    rightClick(30, 30);
  }

  EdgeInputDoc* input = nullptr;
};

}  // namespace editor_test
