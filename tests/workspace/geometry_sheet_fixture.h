/*
 * Stands in for the workbench around the coordinate table and prepares one small chart to edit.
 * Calls made by the table arrive in FakePort, which answers from public fields that a test fills
 * in beforehand and records what it was handed for the test to check afterwards. Undo counting
 * needs calls in pairs, since PushUndo stores a chart fingerprint before an edit and
 * DropUnchangedUndo compares with it afterwards. SheetTest builds the topology, adds and activates
 * the chart and then connects table, document and port, and it takes them apart in the opposite
 * direction, the table first.
 */
#pragma once
// A document with one chart in plain geographic coordinates (x the longitude,
// y the latitude, in millionths of a degree) and a fake of the workbench's
// document services that counts undo steps by chart fingerprints.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chart/model/chart_digests.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/index_build.h"
#include "formats/registry/load_library.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/geometry_sheet.h"
#include "workspace/resource.h"
#include "workspace/workbench_document.h"

namespace geometry_sheet_test {

// Millionths of a degree.
inline std::int32_t micro(double degrees) { return static_cast<std::int32_t>(degrees * 1e6); }

class FakePort : public WorkbenchDocument {
 public:
  explicit FakePort(CtxSheetDoc& document) : m_document(document) {}
  // Has to run before the edit, because the fingerprint must describe the chart as it was.
  // undoSteps stays as it is until DropUnchangedUndo settles the command.
  int PushUndo() override {
    ++pushes;
    pending.push_back(ch_ChartFingerprint(m_document.GetActiveChart()));
    return 1;
  }
  // Compares the chart with the newest fingerprint alone. An edit that changed something leaves
  // its entry in pending and so counts as one undo step; an edit without effect has its entry
  // removed. With nothing pending it just sets undoSteps to 0.
  void DropUnchangedUndo() override {
    ++settled;
    if (!pending.empty() && pending.back() == ch_ChartFingerprint(m_document.GetActiveChart())) pending.pop_back();
    undoSteps = static_cast<int>(pending.size());
  }
  void UndoCommand() override { ++undos; }
  void RedoCommand() override { ++redos; }
  // Copies the change log into a local vector, so views may use the pointer they receive during
  // the call but must not keep it. A null chart or an empty log still sends the hint, with an
  // empty list.
  void AnnounceChanges(_chart_* chart) override {
    ++announced;
    const ChElementTables* t = chart ? chart->topology.tables : nullptr;
    std::vector<ChElementRef> changed;
    if (t && t->changeLogCount > 0) changed.assign(t->changeLog, t->changeLog + t->changeLogCount);
    m_document.UpdateAllViews(nullptr, kHintElementsChanged, &changed);
  }
  void UpdateChartPresentation(_chart_*) override { ++presented; }
  bool EditModeRunning() override { return editMode; }
  bool IsFullTopology() override { return fullTopology; }
  std::string ObjectLabel(_chart_*, std::int32_t row, std::uint32_t flags) override {
    labelFlags = flags;
    return "Buoy " + std::to_string(row);
  }
  bool CopyCoordinateToClipboard(double latitude, double longitude) override {
    copied = {latitude, longitude};
    return true;
  }
  int PasteCoordinateFromClipboard(double* latitude, double* longitude) override {
    // An empty clipboard returns 0 and leaves both outputs as the caller had them.
    if (!clipboard) return 0;
    *latitude = clipboard->lat;
    *longitude = clipboard->lon;
    return 1;
  }
  bool CanPasteCoordinate() override { return clipboard.has_value(); }
  // Reading a setting that was not set before yields 0 and adds that entry to the map, so the size
  // of values says nothing about what was written; stored does.
  std::int32_t SettingValue(DocSetting which) override { return values[which]; }
  void SetSettingValue(DocSetting which, std::int32_t value) override {
    values[which] = value;
    stored.push_back(static_cast<int>(which));
  }
  std::string SettingText(DocText which) override { return texts[which]; }
  void SetSettingText(DocText which, const std::string& value) override {
    texts[which] = value;
    storedTexts.push_back(static_cast<int>(which));
  }
  HairCrossSetting HairCrossValues() override { return hairCross; }
  void SetHairCrossValues(const HairCrossSetting& v) override {
    // Returning here on equal values means that setting the same values twice notifies the views
    // once.
    if (v == hairCross) return;
    hairCross = v;
    m_document.UpdateAllViews(nullptr, kHintHairCrossChanged, nullptr);
  }
  bool HasUndoOrRedo() override { return undoOrRedo; }
  std::vector<std::string> UserEditScripts(bool batch) override { return batch ? batchScripts : scripts; }
  bool PaneFont(std::string& face, int& points) override {
    if (fontFace.empty()) return false;
    face = fontFace;
    points = fontPoints;
    return true;
  }
  bool ChoosePaneFont() override {
    // An empty nextFont acts as a font dialog that was cancelled. A choice is not used up, so a
    // second call picks the same font again.
    if (!nextFont) return false;
    fontFace = nextFont->first;
    fontPoints = nextFont->second;
    return true;
  }

  // Undo snapshots that outlived their command.
  std::vector<std::uint32_t> pending;
  // pushes and settled are equal once each command has closed its undo step, which the tests check
  // on accepted and refused edits alike.
  int undoSteps = 0, pushes = 0, settled = 0, undos = 0, redos = 0, announced = 0, presented = 0;
  bool editMode = false, fullTopology = true;
  std::uint32_t labelFlags = 0;
  std::optional<GeodGeoPoint> copied, clipboard;
  std::map<DocSetting, std::int32_t> values;
  std::map<DocText, std::string> texts;
  std::vector<int> stored, storedTexts;
  HairCrossSetting hairCross;
  bool undoOrRedo = false;
  std::vector<std::string> scripts, batchScripts;
  std::string fontFace;
  int fontPoints = 0;
  std::optional<std::pair<std::string, int>> nextFont;

 private:
  // Held by reference, so the document must outlive the port.
  CtxSheetDoc& m_document;
};

// Nodes 1 to 4 at the corners of a square of 0.01°; edge 1 from node 1 to 2
// over one vertex, edge 2 from 2 to 3, edge 3 from 3 to 4 and edge 4 from 4
// back to 1; contour 1 of edges 1 and 2 (open), contour 2 of all four (closed).
class SheetTest : public workspace_test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1e6, 1, 1e6, 1, 50000, 1, "W84", &projection);
    m_chart = Load_OpenChart("sheet", &projection, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&m_chart->topology, 0, 0, 16, 16, 16, 16, kChHasCrossRefs), 0);
    std::int32_t index = 0;
    // The nodes get the numbers 1 to 4 in this order, and the edges below refer to them by those
    // numbers.
    for (const auto& [lon, lat] : {std::pair{10.0, 59.0}, {10.01, 59.0}, {10.01, 59.01}, {10.0, 59.01}})
      ASSERT_EQ(ch_CreateNode(Topo(), &index, {micro(lon), micro(lat)}), 0);
    // Lies 0.001° south of the straight line between nodes 1 and 2, so the vertex differs from
    // both nodes in x and in y.
    const _xy_ middle{micro(10.005), micro(58.999)};
    ASSERT_EQ(ch_CreateEdge(Topo(), &index, 1, 2, 1, &middle, nullptr), 0);
    ASSERT_EQ(ch_CreateEdge(Topo(), &index, 2, 3, 0, nullptr, nullptr), 0);
    ASSERT_EQ(ch_CreateEdge(Topo(), &index, 3, 4, 0, nullptr, nullptr), 0);
    ASSERT_EQ(ch_CreateEdge(Topo(), &index, 4, 1, 0, nullptr, nullptr), 0);
    const ChElementRef open[] = {chMakeRef(1, 0), chMakeRef(2, 0)};
    ASSERT_EQ(ch_CreateLine(Topo(), &index, 2, open), 0);
    const ChElementRef ring[] = {chMakeRef(1, 0), chMakeRef(2, 0), chMakeRef(3, 0), chMakeRef(4, 0)};
    ASSERT_EQ(ch_CreateLine(Topo(), &index, 4, ring), 0);
    ASSERT_EQ(m_document.AddChart(m_chart, nullptr), 1);
    m_document.SetActiveChart(m_chart);
    m_sheet.SetDocument(&m_document, &m_port);
    m_sheet.UpdateDatum("W84", velgrid::kUnitNm);
  }
  void TearDown() override {
    // The table lets go of document and port before the contexts are shut down, so it does not
    // hold on to a chart that is going away.
    m_sheet.SetDocument(nullptr, nullptr);
    m_document.ShutdownContexts();
    WorkspaceTest::TearDown();
  }
  ChTopology* Topo() { return &m_chart->topology; }
  void Show(ChElementRef ref) { m_sheet.SelectElement(ref, m_chart, nullptr, 0); }
  std::vector<std::uint32_t> Kinds() const {
    std::vector<std::uint32_t> kinds;
    // A separator is an empty optional without a kind, and 99 stands for it in the expected lists.
    for (const velgrid::SheetRow& row : m_sheet.Rows()) kinds.push_back(row ? row->Kind() : 99u);
    return kinds;
  }
  // Reads the chart's own record, so a test can tell a real move of the node from a change in the
  // table's rows.
  _xy_ NodePoint(std::int32_t node) const {
    const ChNodeRecord& r = m_chart->topology.tables->nodes.records[node];
    return {r.x, r.y};
  }

  CtxSheetDoc m_document;
  // Declared after m_document because it is constructed with a reference to it; members are
  // destroyed in reverse order, so the port also goes first.
  FakePort m_port{m_document};
  velgrid::GeometrySheet m_sheet;
  _chart_* m_chart = nullptr;
};

}  // namespace geometry_sheet_test
