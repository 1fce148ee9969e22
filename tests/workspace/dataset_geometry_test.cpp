// The dataset geometry test on small charts built with the chart engine, one
// family of checks each, and its record-name section: the report's lines
// (code, text, element), what is counted at which verbosity, the families a
// filter skips, and the repairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "tests/export/kit/export_kit.h"
#include "formats/opener/chart_opener.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/workspace/dictionary_versions.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/dataset_geometry_check.h"

namespace {

constexpr std::uint16_t kLandArea = 71;   // LNDARE
constexpr std::uint16_t kCoastline = 30;  // COALNE
const std::vector<int> kNoCodes;

// The filter callback is a bare function pointer with no context argument, so the codes to skip
// have to sit at file scope. SetUp empties the list, which keeps one test's choice from leaking
// into the next.
std::vector<int> s_skipped;
// Returns 1 for a code to be skipped and 0 for one to be kept. Codes are compared with their sign,
// so skipping 1106 would not skip -1106.
int skipFilter(int code) { return std::find(s_skipped.begin(), s_skipped.end(), code) != s_skipped.end() ? 1 : 0; }

// Gives each test an empty chart of its own, plus message and filter callbacks and a verbosity
// that are global to the process. Those three are saved in SetUp and put back in TearDown, so
// other tests in the same program see no change.
class DatasetGeometry : public formats_test::S57Loading {
 protected:
  void SetUp() override {
    S57Loading::SetUp();
    dictionary = ch_DictionaryById(33);
    ASSERT_NE(dictionary, nullptr);
    // The name given here returns as the second line of every report on this chart.
    chart = emptyChart("geometry test");
    chart->featureTable = ch_CreateFeatureTable();
    // Geographic bounds (north, west, south, east) wide enough for every test chart.
    ASSERT_NE(chart->projection, nullptr);
    // The bounds are in radians: 1.5 is about 85.9 degrees and 3.1 about 177.6. Bounds narrower
    // than the data would add a border error to the counts that the tests compare exactly.
    chart->projection->geoBounds = {1.5, -3.1, -1.5, 3.1};
    ch_AddChartDictionary(chart->featureTable, dictionary);
    // Each setter hands back the value it replaces. CtxReportMessage is what brings the test's
    // messages into the list passed to TestDatasetGeometry.
    m_slot = Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
    m_filter = Tool_SetCallback(TOOL_SLOT_FILTER, reinterpret_cast<ToolCallback>(&skipFilter));
    // At level 2 the tests see errors and warnings alike; some lines vanish at lower levels
    // although they are still counted.
    m_verbosity = Tool_SetOption(TOOL_OPT_VERBOSITY, 2);
    s_skipped.clear();
  }
  // Undoes SetUp in reverse order, the global settings first and the chart after them.
  void TearDown() override {
    Tool_SetOption(TOOL_OPT_VERBOSITY, m_verbosity);
    Tool_SetCallback(TOOL_SLOT_FILTER, m_filter);
    Tool_SetCallback(TOOL_SLOT_MESSAGE, m_slot);
    closeLoaded(chart);
    S57Loading::TearDown();
  }

  // Each call makes a new builder over the same chart and dictionary. What is built lives in the
  // chart, so tests may mix several builders and pass element indexes from one to another.
  export_kit::ChartBuilder builder() { return export_kit::ChartBuilder(chart, dictionary); }
  // Runs the test without the record-name section unless asked.
  int run(std::uint32_t flags = kGeometryTestSkipNames) {
    list.messages.clear();
    return TestDatasetGeometry(chart, flags, &list);
  }
  // Picks the messages of one signed code in the order they were reported. Tests rely on that
  // order when they check found[0] against found[1].
  std::vector<CtxResultMessager> withCode(int code) const {
    std::vector<CtxResultMessager> found;
    for (const CtxResultMessager& m : list.messages)
      if (m.code == code) found.push_back(m);
    return found;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> lines;
    for (const CtxResultMessager& m : list.messages) lines.push_back(m.text);
    return lines;
  }
  // rfind with position 0 can match at the start only, so this is a prefix test. A report without
  // a summary line gives an empty string, which fails any comparison with an expected summary.
  std::string summary() const {
    for (const CtxResultMessager& m : list.messages)
      if (m.text.rfind("ERRORS: ", 0) == 0) return m.text;
    return "";
  }
  std::int32_t node(std::int32_t x, std::int32_t y) { return builder().node(x, y); }
  // Packs a record name as one kind byte followed by the number, lowest byte first. For number 300
  // (0x12C) the four bytes are 44, 1, 0, 0. A failing ASSERT here leaves this helper only; the
  // calling test goes on.
  void setName(std::uint32_t kind, std::int32_t index, std::uint8_t rcnm, std::uint32_t rcid) {
    std::uint8_t id[kChElementIdSize] = {rcnm};
    for (int b = 0; b < 4; ++b) id[1 + b] = static_cast<std::uint8_t>(rcid >> (8 * b));
    ASSERT_EQ(ch_SetElementId(&chart->topology, kind, index, id), 0);
  }
  // A square ring of four nodes as one line; the nodes from the corner (x, y).
  std::int32_t squareLine(std::int32_t x, std::int32_t y, std::int32_t size, std::vector<std::int32_t>* nodes = nullptr) {
    export_kit::ChartBuilder b = builder();
    const std::int32_t n1 = b.node(x, y), n2 = b.node(x + size, y), n3 = b.node(x + size, y + size),
                       n4 = b.node(x, y + size);
    if (nodes) *nodes = {n1, n2, n3, n4};
    return b.line({b.edge(n1, n2), b.edge(n2, n3), b.edge(n3, n4), b.edge(n4, n1)});
  }

  DictHandle* dictionary = nullptr;
  _chart_* chart = nullptr;
  CtxMessageList list;

 private:
  ToolCallback m_slot = nullptr;
  ToolCallback m_filter = nullptr;
  int m_verbosity = 0;
};

TEST_F(DatasetGeometry, ACleanChartGivesTheFramedReportWithItsSummary) {
  node(5, 5);
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> expected = {"Data set testing report", "geometry test", "==", "",
                                             "Start testing geometry", "", "", "Testing finished", "",
                                             "ERRORS: 0, Warnings: 0", std::string(67, '=')};
  EXPECT_EQ(texts(), expected);
  for (const CtxResultMessager& m : list.messages) {
    // Framing lines carry code 0 and kind -1, meaning no finding and no element, so a search by
    // code never picks them up.
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.kind, -1);
  }
}

TEST_F(DatasetGeometry, StoredBordersThatMissTheDataAreReportedAndRepairedWhenAllowed) {
  // Four nodes on the corners of one rectangle, so that the check for missing corners stays silent
  // and only the borders can be wrong.
  for (const _xy_ p : {_xy_{5, 7}, _xy_{20, 7}, _xy_{20, 30}, _xy_{5, 30}}) node(p.x, p.y);
  chart->topology.xmin = 6;
  chart->topology.xmax = 15;
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> lines = texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Incorrect internal left border: 6 (5 expected)"), lines.end());
  // The left border is the smallest x itself, but the right one lies one past the largest: the
  // nodes reach x = 20, so 21 is expected.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Incorrect internal right border: 15 (21 expected)"), lines.end());
  // Without the repair flag the wrong value is reported and left as it was.
  EXPECT_EQ(chart->topology.xmin, 6);
  EXPECT_EQ(summary(), "ERRORS: 2, Warnings: 0");
  EXPECT_EQ(run(kGeometryTestSkipNames | kGeometryTestRepair), 1);
  EXPECT_EQ(chart->topology.xmin, 5);
  EXPECT_EQ(chart->topology.xmax, 21);
  const std::vector<std::string> repaired = texts();
  EXPECT_NE(std::find(repaired.begin(), repaired.end(), "Incorrect internal left border: 6 (5 expected), *** fixed ***"),
            repaired.end());
  // A second repair run finds nothing to do and returns 0, which shows that the repaired values
  // satisfy the check that rejected the old ones.
  EXPECT_EQ(run(kGeometryTestSkipNames | kGeometryTestRepair), 0);
  EXPECT_EQ(summary(), "ERRORS: 0, Warnings: 0");
}

TEST_F(DatasetGeometry, ACornerWithoutNodeMakesTheDataSetNotRectangular) {
  // Three corners of the square from (0, 0) to (10, 10); the missing one is (0, 10). It is
  // reported as south-west, so y grows towards the south in these coordinates.
  node(0, 0);
  node(10, 0);
  node(10, 10);
  run();
  const auto found = withCode(1014);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "(T0501) dataset is not rectangular: no vertexes in the south-west corner(s)");
  // The search is repeated in the full list because withCode returns copies, and the neighbouring
  // message can only be reached from the original. The ASSERT on the size above guarantees a
  // match.
  const auto at = std::find_if(list.messages.begin(), list.messages.end(), [](const CtxResultMessager& m) { return m.code == 1014; });
  EXPECT_EQ(std::prev(at)->text, "");  // an empty line before it
  // Data sets of dictionary version 303 need not be rectangular.
  DictHandle* version303 = workspace_test::catalogueOfVersion(303);
  ASSERT_NE(version303, nullptr);
  // The dictionary version is read through the feature table, so the table is replaced as a whole
  // to change it.
  ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = ch_CreateFeatureTable();
  ch_AddChartDictionary(chart->featureTable, version303);
  run();
  EXPECT_TRUE(withCode(1014).empty());
  // The table goes before Dict_Close, so that no table is left that was given a closed dictionary.
  ch_DestroyFeatureTable(chart->featureTable);
  chart->featureTable = ch_CreateFeatureTable();
  Dict_Close(version303);
  node(0, 10);
  run();
  EXPECT_TRUE(withCode(1014).empty());
}

TEST_F(DatasetGeometry, SpatialAttributesAreReportedByTheirRowAndVerbosity) {
  const std::int32_t n1 = node(0, 0), n2 = node(10, 0);
  const std::int32_t e = builder().edge(n1, n2);
  const std::uint8_t hordatValue = 2, nullQuapos = 0;
  // Attribute 400 (hordat) on a node is an error, and attribute 402 (quapos) with the value 0 on
  // an edge is a warning. That gives one finding of each sort, on elements of different kinds.
  ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindNode, n1, 400, &hordatValue), 0);
  ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindEdge, e, 402, &nullQuapos), 0);
  struct Case {
    int verbosity;
    std::vector<int> skipped;
    std::size_t hordatLines;
    std::size_t quaposLines;
    const char* summary;
  };
  // The quapos line is expected in all three cases, even at verbosity 0, while the hordat line
  // disappears there. Whether a line is shown therefore depends on the check and not simply on its
  // being a warning.
  const Case cases[] = {{2, {}, 1, 1, "ERRORS: 1, Warnings: 1"},
                        {0, {}, 0, 1, "ERRORS: 1, Warnings: 1"},   // counted, not shown
                        {2, {1016}, 0, 1, "ERRORS: 0, Warnings: 1"}};  // skipped: not even counted
  for (const Case& c : cases) {
    Tool_SetOption(TOOL_OPT_VERBOSITY, c.verbosity);
    s_skipped = c.skipped;
    run();
    EXPECT_EQ(withCode(1016).size(), c.hordatLines) << c.verbosity;
    EXPECT_EQ(withCode(-2114).size(), c.quaposLines) << c.verbosity;
    EXPECT_EQ(summary(), c.summary) << c.verbosity;
  }
  s_skipped.clear();
  Tool_SetOption(TOOL_OPT_VERBOSITY, 2);
  run();
  const auto hordat = withCode(1016);
  ASSERT_EQ(hordat.size(), 1u);
  EXPECT_EQ(hordat[0].text, "(T1502) prohibited attribute 'hordat'");
  // Kinds in messages are bit values: 1 is a node, 2 an edge, and the later tests expect 4 for a
  // line, 8 for an area and 64 for a feature.
  EXPECT_EQ(hordat[0].kind, 1);
  EXPECT_EQ(hordat[0].index, n1);
  const auto quapos = withCode(-2114);
  EXPECT_EQ(quapos[0].text, "Redundant attribute 'QUAPOS'");
  EXPECT_EQ(quapos[0].kind, 2);
  EXPECT_EQ(quapos[0].index, e);
}

TEST_F(DatasetGeometry, SoundingsAtOnePositionMustGiveOneDepth) {
  const _xy_ shared{50, 50}, other{70, 70};
  const _xy_ first[2] = {other, shared}, second[1] = {shared};
  const std::int32_t firstDepths[2] = {300, 500};
  std::int32_t e1 = 0, e2 = 0;
  // Positions and depths are parallel arrays: (70, 70) gets 300 and the shared position (50, 50)
  // gets 500. Only the second sounding can meet those of the other edges.
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &e1, 2, first, firstDepths), 0);
  const std::int32_t sameDepth = 500;
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &e2, 1, second, &sameDepth), 0);
  run();
  EXPECT_TRUE(withCode(1009).empty());  // same position, same depth

  const std::int32_t otherDepth = 550;
  std::int32_t e3 = 0;
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &e3, 1, second, &otherDepth), 0);
  run();
  // Collected from the last edge down and sorted stably: edge 3's sounding
  // comes first, edge 2's meets it, edge 1's equals edge 2's.
  const auto found = withCode(1009);
  ASSERT_EQ(found.size(), 1u);
  // 258 is 256 + 2, the edge kind with one more bit for a sounding within it. The index then names
  // the edge and extra the sounding, counted from 0, whereas the text counts from 1.
  EXPECT_EQ(found[0].kind, 258);
  const std::string head = "(T0081) sounding position coinsides with 3D Edge [0000" + std::to_string(e3) + "] sounding[1] -- ";
  EXPECT_EQ(found[0].text.substr(0, head.size()), head);
  EXPECT_EQ(found[0].index, e2);
  EXPECT_EQ(found[0].extra, 0);
}

TEST_F(DatasetGeometry, ALineObjectUsingAnEdgeTwiceOrTruncatedIsReportedPerFeature) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(10, 0), n3 = b.node(10, 10);
  const std::int32_t e1 = b.edge(n1, n2), e2 = b.edge(n2, n3);
  std::int32_t line = 0;
  // The line runs n1, n2, n3 and back to n2 over the same edge. Bit 0x20 on the second reference
  // is what the USAG=C finding reports. The references are written by hand because each needs flag
  // bits of its own.
  const ChElementRef refs[3] = {chMakeRef(e1, 0), chMakeRef(e2, 0x20), chMakeRef(e2, kChRefReversed)};
  ASSERT_EQ(ch_CreateLine(&chart->topology, &line, 3, refs), 0);
  const std::int32_t row = b.lineFeature(kCoastline, line);
  run();
  const auto repeated = withCode(1018);
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].text.rfind("(T0082) edge is used more than once in [", 0), 0u) << repeated[0].text;
  EXPECT_NE(repeated[0].text.find("] COALNE "), std::string::npos) << repeated[0].text;
  EXPECT_EQ(repeated[0].kind, 2);
  // The two uses of the edge run in opposite directions and still count as a repeat, so the
  // direction bit plays no part in the comparison.
  EXPECT_EQ(repeated[0].index, e2);
  const auto truncated = withCode(1017);
  ASSERT_EQ(truncated.size(), 1u);
  EXPECT_EQ(truncated[0].text.rfind("USAG=C is used in line object ", 0), 0u);
  // The finding belongs to the feature, not to the line primitive: two features on one faulty line
  // give two messages for the same edge.
  b.lineFeature(kCoastline, line);  // a second feature on the same line
  run();
  EXPECT_EQ(withCode(1018).size(), 2u);
  (void)row;
}

TEST_F(DatasetGeometry, AContourOfTheWrongDirectionIsTurnedOnlyWhenRepairsAreAllowed) {
  const std::int32_t line = squareLine(0, 0, 100);
  export_kit::ChartBuilder b = builder();
  const std::int32_t area = b.area({line});
  b.areaFeature(kLandArea, area);
  // The untouched ring must pass first; otherwise the finding after the flip would prove nothing.
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(withCode(1006).empty());
  // XOR on the stored orientation bit makes it disagree with the way the ring really runs, without
  // moving a node or an edge.
  const auto flipOrientation = [&] {
    std::uint16_t& flags = chart->topology.tables->lines.records[line].flags;
    flags = static_cast<std::uint16_t>(flags ^ kChElemOrientation);
  };
  // A copy of the four references, taken before any flip, since the repair rewrites them in the
  // line record.
  const std::vector<ChElementRef> before(chart->topology.tables->lines.records[line].refs,
                                         chart->topology.tables->lines.records[line].refs + 4);
  flipOrientation();
  EXPECT_EQ(run(), 0);
  auto found = withCode(1006);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "(T0016) contour has wrong direction");
  EXPECT_EQ(found[0].kind, 8);
  EXPECT_EQ(found[0].index, area);
  EXPECT_EQ(std::vector<ChElementRef>(chart->topology.tables->lines.records[line].refs,
                                      chart->topology.tables->lines.records[line].refs + 4),
            before);
  // This flip has to make the bit wrong once more, so the test relies on the run above having left
  // it at its right value even with repairs off. Had the bit stayed flipped, the XOR would have
  // restored it and no finding would follow.
  flipOrientation();
  EXPECT_EQ(run(kGeometryTestSkipNames | kGeometryTestRepair), 1);
  found = withCode(1006);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "(T0016) contour has wrong direction, *** fixed ***");
  const ChLineRecord& turned = chart->topology.tables->lines.records[line];
  ASSERT_EQ(turned.refCount, 4);
  // Turning a ring reverses both the order of its edges and the direction of each. The last
  // reference therefore comes first, with its reversed bit toggled.
  EXPECT_EQ(chRefIndex(turned.refs[0]), chRefIndex(before[3]));
  EXPECT_NE(turned.refs[0] & kChRefReversed, before[3] & kChRefReversed);
}

TEST_F(DatasetGeometry, RingsSharingTwoOrMoreNodesAreWarnedOncePerPair) {
  std::vector<std::int32_t> corners;
  const std::int32_t outer = squareLine(0, 0, 100, &corners);
  export_kit::ChartBuilder b = builder();
  // Three of the outer ring's nodes, joined by edges of their own.
  const std::int32_t f1 = b.edge(corners[0], corners[1], {{50, 20}});
  const std::int32_t f2 = b.edge(corners[1], corners[2], {{80, 50}});
  const std::int32_t f3 = b.edge(corners[2], corners[0], {{40, 60}});
  const std::int32_t inner = b.line({f1, f2, f3});
  b.areaFeature(kLandArea, b.area({outer, inner}));
  run();
  const auto found = withCode(-1015);
  ASSERT_EQ(found.size(), 1u);
  // Three nodes are shared, yet one message covers the pair of rings, and it names two of the
  // nodes only. It is filed under the outer ring.
  const std::string head = "contour touches other contours more then once: see nodes #" + std::to_string(corners[1]) +
                           " and #" + std::to_string(corners[2]) + " -- ";
  EXPECT_EQ(found[0].text.substr(0, head.size()), head);
  EXPECT_EQ(found[0].kind, 4);
  EXPECT_EQ(found[0].index, outer);

  // A hole touching the outer ring at one node only gives no warning.
  std::vector<std::int32_t> second;
  const std::int32_t outer2 = squareLine(1000, 0, 100, &second);
  const std::int32_t m1 = b.node(1050, 30), m2 = b.node(1030, 60);
  const std::int32_t hole = b.line({b.edge(second[0], m1), b.edge(m1, m2), b.edge(m2, second[0])});
  b.areaFeature(kLandArea, b.area({outer2, hole}));
  run();
  // The first area is still in the chart and keeps giving its warning, so a count of 1 means that
  // the new pair added none.
  EXPECT_EQ(withCode(-1015).size(), 1u);
}

TEST_F(DatasetGeometry, AContourTouchingItselfAtAnInnerVertexIsAnError) {
  export_kit::ChartBuilder b = builder();
  // A figure eight through (50, 50), an inner vertex of both edges.
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(100, 0);
  // This edge runs up from (0, 0), dips to (50, 50) and comes down to (100, 0). The second edge
  // returns through the same point, where there is no node.
  const std::int32_t e1 = b.edge(n1, n2, {{0, 100}, {50, 50}, {100, 100}});
  const std::int32_t e2 = b.edge(n2, n1, {{50, 50}});
  const std::int32_t line = b.line({e1, e2});
  b.areaFeature(kLandArea, b.area({line}));
  run();
  const auto found = withCode(1019);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].text.rfind("contour touches itself -- ", 0), 0u) << found[0].text;
  EXPECT_EQ(found[0].kind, 4);
  EXPECT_EQ(found[0].index, line);
  // A contour touching itself is reported under two codes, 1019 at a vertex and -1106 in a node.
  // Both are skipped here.
  s_skipped = {1019, -1106};
  run();
  EXPECT_TRUE(withCode(1019).empty());
}

TEST_F(DatasetGeometry, GeographicBordersThatMissTheDataAreReportedAndRepaired) {
  for (const _xy_ p : {_xy_{0, 0}, _xy_{100, 0}, _xy_{100, 100}, _xy_{0, 100}}) node(p.x, p.y);
  // 1.0 radian is about 57.3 degrees, hence the N57 expected in the text.
  chart->projection->geoBounds = {1.0, -3.1, -1.5, 3.1};  // north lies south of the data
  EXPECT_EQ(run(), 0);
  std::vector<std::string> borders;
  for (const std::string& text : texts())
    if (text.rfind("Incorrect ", 0) == 0) borders.push_back(text);
  ASSERT_EQ(borders.size(), 1u);
  EXPECT_EQ(borders[0].rfind("Incorrect north border: N57", 0), 0u) << borders[0];
  // The suffix is exactly 10 characters long, the leading blank included. The expected value
  // itself is left open, because it comes out of the projection.
  EXPECT_EQ(borders[0].substr(borders[0].size() - 10), " expected)");
  EXPECT_EQ(summary(), "ERRORS: 1, Warnings: 0");
  EXPECT_EQ(run(kGeometryTestSkipNames | kGeometryTestRepair), 1);
  EXPECT_GT(chart->projection->geoBounds[0], 1.0);
  // A plain run after the repair shows that the new border was stored and not merely announced.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(summary(), "ERRORS: 0, Warnings: 0");

  chart->projection->geoBounds = {0, 0, 0, 0};  // south not below north
  run();
  const std::vector<std::string> lines = texts();
  const auto at = std::find(lines.begin(), lines.end(), "Incorrect chart borders: ");
  ASSERT_NE(at, lines.end());
  // The headline and the four border lines make five entries; without this check at[1] to at[4]
  // could read past the end.
  ASSERT_GE(lines.end() - at, 5);
  EXPECT_EQ(at[1].rfind("North:\t", 0), 0u);
  EXPECT_EQ(at[2].rfind("West:\t ", 0), 0u);
  EXPECT_EQ(at[3].rfind("South:\t", 0), 0u);
  EXPECT_EQ(at[4].rfind("East:\t ", 0), 0u);
  // The headline with its four value lines counts as a single error.
  EXPECT_EQ(summary(), "ERRORS: 1, Warnings: 0");
  EXPECT_EQ(run(kGeometryTestSkipNames | kGeometryTestRepair), 1);
  const std::vector<std::string> repaired = texts();
  const auto head = std::find(repaired.begin(), repaired.end(), "Incorrect chart borders: ");
  ASSERT_GE(repaired.end() - head, 6);
  EXPECT_EQ(head[5], "*** fixed ***");
  // Index 0 is north and 2 is south, so the repair has to bring back the order that the zeroed
  // bounds broke.
  EXPECT_GT(chart->projection->geoBounds[0], chart->projection->geoBounds[2]);
  run();
  EXPECT_EQ(summary(), "ERRORS: 0, Warnings: 0");
}

TEST_F(DatasetGeometry, PositionAccuracyGivenAgainByAnAccuracyAreaIsRedundant) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t ring = squareLine(0, 0, 100);
  const std::int32_t accuracy = b.areaFeature(300, b.area({ring}));  // M_ACCY
  // The area states accuracy 5.0 and quality 4 for everything inside it. Both nodes below get the
  // same two values, so position alone decides which of them is redundant.
  b.setDouble(accuracy, 401, 5.0);
  b.setByte(accuracy, 402, 4);
  const std::int32_t inside = b.node(50, 50), outside = b.node(500, 500);
  const double posacc = 5.0;
  std::uint8_t bytes[8];
  // The attribute setter takes raw bytes, so the double is copied over as its 8 bytes.
  std::memcpy(bytes, &posacc, 8);
  const std::uint8_t quapos = 4;
  for (std::int32_t n : {inside, outside}) {
    ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindNode, n, 401, bytes), 0);
    ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindNode, n, 402, &quapos), 0);
  }
  run();
  const auto found = withCode(1095);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "(T1542) redundant 'posacc' is defined by 'm_accy'");
  EXPECT_EQ(found[1].text, "(T1543) redundant 'quapos' is defined by 'm_accy'");
  for (const CtxResultMessager& m : found) EXPECT_EQ(m.index, inside);
  // Another value says something of its own.
  const std::uint8_t other = 2;
  // With quapos 2 against the area's 4 the node's value is no longer a repetition, and only the
  // posacc finding remains.
  ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindNode, inside, 402, &other), 0);
  run();
  EXPECT_EQ(withCode(1095).size(), 1u);
}

TEST_F(DatasetGeometry, LineObjectsCrossingThemselvesAndLinePrimitivesWithGapsAreWarned) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(100, 100), n3 = b.node(100, 0), n4 = b.node(0, 100);
  // The path goes (0, 0), (100, 100), (100, 0), (0, 100), so the first and third edges cross at
  // (50, 50), where neither has a vertex.
  const std::int32_t crossing = b.line({b.edge(n1, n2), b.edge(n2, n3), b.edge(n3, n4)});
  const std::int32_t row = b.lineFeature(kCoastline, crossing);
  const std::int32_t m1 = b.node(200, 0), m2 = b.node(300, 0), m3 = b.node(400, 0), m4 = b.node(500, 0);
  // Nothing joins (300, 0) to (400, 0), so the second edge does not start where the first ends.
  const std::int32_t gap = b.line({b.edge(m1, m2), b.edge(m3, m4)});
  b.lineFeature(kCoastline, gap);
  run();
  const auto crosses = withCode(-1005);
  ASSERT_EQ(crosses.size(), 1u);
  EXPECT_EQ(crosses[0].text.rfind("(T0079) linear object crosses itself -- ", 0), 0u) << crosses[0].text;
  // The crossing is filed under the feature row, the gap further down under the line primitive.
  EXPECT_EQ(crosses[0].kind, 64);
  EXPECT_EQ(crosses[0].index, row);
  const auto gaps = withCode(-1013);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].text.rfind("(T0013) line primitive contains gap", 0), 0u);
  EXPECT_EQ(gaps[0].kind, 4);
  EXPECT_EQ(gaps[0].index, gap);
  // Warnings are shown at high verbosity only, and counted always.
  Tool_SetOption(TOOL_OPT_VERBOSITY, 1);
  run();
  EXPECT_TRUE(withCode(-1005).empty());
  // Only the warning part of the summary is compared: one crossing and one gap make 2, although
  // neither line is shown.
  EXPECT_EQ(summary().substr(summary().find("Warnings")), "Warnings: 2");
}

TEST_F(DatasetGeometry, AnAreaUsingAnEdgeTwiceIsReportedForEachPair) {
  const std::int32_t ring = squareLine(0, 0, 100);
  export_kit::ChartBuilder b = builder();
  // The same ring is given twice, so each of its four edges has two uses, which is one pair and
  // one finding per edge.
  b.areaFeature(kLandArea, b.area({ring, ring}));
  run();
  const auto found = withCode(1018);
  ASSERT_EQ(found.size(), 4u);  // each of the four edges once more in the second ring
  for (const CtxResultMessager& m : found) {
    EXPECT_EQ(m.kind, 2);
    EXPECT_NE(m.text.find("LNDARE"), std::string::npos);
  }
  // Three uses of an edge are three pairs.
  builder().areaFeature(kLandArea, builder().area({ring, ring, ring}));
  run();
  // Three uses of an edge form the pairs 1-2, 1-3 and 2-3, so four edges give 12. The first area
  // is still there with its 4, which makes 16.
  EXPECT_EQ(withCode(1018).size(), 4u + 12u);
}

TEST_F(DatasetGeometry, AContourPassingItsNodeTwiceTouchesItselfInTheNode) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(50, 50), n3 = b.node(100, 0);
  const std::int32_t line =
      b.line({b.edge(n2, n1, {{0, 80}}), b.edge(n1, n2), b.edge(n2, n3, {{100, 80}}), b.edge(n3, n2)});
  b.areaFeature(kLandArea, b.area({line}));
  run();
  const auto found = withCode(-1106);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text.rfind("contour touches itself in the node -- ", 0), 0u) << found[0].text;
  EXPECT_EQ(found[0].index, line);
  EXPECT_TRUE(withCode(1019).empty());
}

TEST_F(DatasetGeometry, MarkedElementsArePurgedAndTheStrictBitIsPutBack) {
  const std::int32_t kept = node(0, 0), marked = node(10, 10);
  // The mark asks for deletion. The run carries it out even without the repair flag and still
  // returns 0, so a purge does not count as a repair.
  chart->topology.tables->nodes.records[marked].flags |= kChNodeMarked;
  for (const std::uint32_t strict : {0u, static_cast<std::uint32_t>(kChTopoReportTouches)}) {
    // Sets the bit to exactly the wanted state, first clear and then set. A run that simply
    // cleared or set it at the end would fail one of the two passes.
    chart->topology.flags = (chart->topology.flags & ~kChTopoReportTouches) | strict;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(chart->topology.flags & kChTopoReportTouches, strict);
  }
  EXPECT_TRUE(chart->topology.tables->nodes.records[kept].flags & kChNodeLive);
  EXPECT_FALSE(chart->topology.tables->nodes.records[marked].flags & kChNodeLive);
}

// ---- The record-name section -------------------------------------------------------------------

TEST_F(DatasetGeometry, AConnectedNodeNamedIsolatedIsRenamedToAFreeName) {
  export_kit::ChartBuilder b = builder();
  const std::int32_t n1 = b.node(0, 0), n2 = b.node(10, 0), n3 = b.node(50, 50);
  const std::int32_t e = b.edge(n1, n2);
  // Kinds in S-57 record names are 110 for an isolated node, 120 for a connected node and 130 for
  // an edge. The finding is a mismatch between this byte and whether an edge ends at the node.
  setName(kChKindNode, n1, 110, 7);  // isolated, but an edge ends here
  setName(kChKindNode, n2, 120, 8);
  setName(kChKindNode, n3, 120, 9);  // connected, but no edge ends here
  setName(kChKindEdge, e, 130, 1);
  // A connected node of the name n1 would otherwise take.
  const std::int32_t taken = b.node(70, 70), other = b.node(90, 90);
  setName(kChKindEdge, b.edge(taken, other), 130, 2);
  setName(kChKindNode, taken, 120, 7);
  setName(kChKindNode, other, 120, 10);
  // A sounding set of the name n3 would take as an isolated node.
  const _xy_ sounding{80, 20};
  const std::int32_t depth = 100;
  std::int32_t soundings = 0;
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &soundings, 1, &sounding, &depth), 0);
  // A sounding set is stored as an edge but carries an isolated-node name, so it competes with
  // nodes for the free numbers of kind 110.
  setName(kChKindEdge, soundings, 110, 9);
  EXPECT_EQ(run(0), 0);
  const std::vector<std::string> lines = texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Start testing S-57/3.1 vector record names"), lines.end());
  auto found = withCode(1011);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "(T0084) isolated node marked as connected");
  // Nodes are taken from the highest index down, so n3 comes before n1. With repairs on, that
  // order matters: n3 gives up connected name 9 before n1 looks for a free one.
  EXPECT_EQ(found[0].index, n3);
  EXPECT_EQ(found[1].text, "(T0084) connected node marked as isolated");
  EXPECT_EQ(found[1].index, n1);
  EXPECT_EQ(run(kGeometryTestRepair), 1);
  found = withCode(1011);
  EXPECT_EQ(found.back().text, "(T0084) connected node marked as isolated,\tfixed...");
  std::uint8_t id[kChElementIdSize] = {};
  ASSERT_EQ(ch_GetElementId(&chart->topology, kChKindNode, n1, id), 0);
  EXPECT_EQ(id[0], 120);
  EXPECT_EQ(id[1], 9);  // 7 and 8 are taken; n3 left 9 for VI-10 before
  // The look-up by name has to follow the renaming, or later searches would miss the node under
  // its new name.
  EXPECT_EQ(ch_FindNodeById(&chart->topology, id), n1);
  ASSERT_EQ(ch_GetElementId(&chart->topology, kChKindNode, n3, id), 0);
  EXPECT_EQ(id[0], 110);
  EXPECT_EQ(id[1], 10);  // VI-9 names the sounding set
  EXPECT_EQ(run(kGeometryTestRepair), 0);
  EXPECT_TRUE(withCode(1011).empty());
}

TEST_F(DatasetGeometry, ThreeNodesOfOneNameAreOneGroupCountedTwice) {
  std::int32_t nodes[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i] = node(10 * i, 0);
    setName(kChKindNode, nodes[i], 110, 42);
  }
  run(0);
  const auto found = withCode(1012);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].text, "record NAME duplicates (1)");
  // The group is listed from the highest index down, like the other name findings.
  EXPECT_EQ(found[0].index, nodes[2]);
  EXPECT_EQ(found[1].text, "record NAME duplicates (2)");
  EXPECT_EQ(found[1].index, nodes[1]);
  EXPECT_EQ(found[2].text, "record NAME duplicates (3)");
  EXPECT_EQ(found[2].index, nodes[0]);
  // Three lines are shown but two errors counted: of three nodes with one name, two are surplus.
  EXPECT_EQ(summary(), "ERRORS: 2, Warnings: 0");
  // The marks last for the run only: no node carries the deletion mark.
  for (std::int32_t n : nodes) EXPECT_EQ(chart->topology.tables->nodes.records[n].flags & kChNodeMarked, 0);
  EXPECT_EQ(run(kGeometryTestSkipNames), 0);
  EXPECT_TRUE(withCode(1012).empty());
}

TEST_F(DatasetGeometry, TheRecordNameSectionHeadsByVersionAndChecksKindsOnlyForEdition3) {
  struct Case {
    int version;
    const char* header;
    bool kindChecked;
  };
  // Version 2 gets a header but no check of the kind byte, and version 40 gets no header at all.
  // The 13, 33 and 43 rows differ from 3 in the header text only.
  const Case cases[] = {{2, "Start testing geometry identifiers according to S57 ver.2", false},
                        {3, "Start testing S-57/3 vector record names", true},
                        {13, "Start testing CM-93/3 vector record names", true},
                        {33, "Start testing S-57/3.1 vector record names", true},
                        {43, "Start testing S-57/3.x vector record names", true},
                        {40, nullptr, false}};
  const std::int32_t n = node(0, 0);
  // 77 is not a valid kind for a node, so one 1010 finding appears wherever kinds are checked and
  // none where they are not.
  setName(kChKindNode, n, 77, 1);
  for (const Case& c : cases) {
    DictHandle* versioned = workspace_test::catalogueOfVersion(c.version);
    ASSERT_NE(versioned, nullptr);
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = ch_CreateFeatureTable();
    ch_AddChartDictionary(chart->featureTable, versioned);
    run(0);
    std::vector<std::string> lines = texts();
    const bool headed = c.header && std::find(lines.begin(), lines.end(), c.header) != lines.end();
    EXPECT_EQ(headed, c.header != nullptr) << c.version;
    EXPECT_EQ(withCode(1010).size(), c.kindChecked ? 1u : 0u) << c.version;
    // The caller's flag leaves the section out.
    run(kGeometryTestSkipNames);
    lines = texts();
    // Each section ends with its own "Testing finished". Exactly one means that only the geometry
    // section ran.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Testing finished"), 1) << c.version;
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = nullptr;
    Dict_Close(versioned);
  }
  chart->featureTable = ch_CreateFeatureTable();  // no dictionary: version 0
  run(0);
  EXPECT_TRUE(withCode(1010).empty());
  // A chart of the header-record type gets no section either.
  ch_AddChartDictionary(chart->featureTable, dictionary);
  // Replaces the format type bits with 11 and keeps the other flags. Clearing them again below
  // brings the section back, so the type alone had turned it off.
  chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | 11;
  run(0);
  EXPECT_TRUE(withCode(1010).empty());
  chart->featureTable->flags &= ~kChFormatTypeMask;
  run(0);
  EXPECT_EQ(withCode(1010).size(), 1u);
}

TEST_F(DatasetGeometry, BadNameKindsOfNodesAndEdgesAreReported) {
  const std::int32_t n1 = node(0, 0), n2 = node(10, 0);
  const std::int32_t e = builder().edge(n1, n2);
  // n1 is named properly as a connected node. The other two are wrong in different ways: 77 is no
  // kind at all, while 120 is valid for a node but not for an edge.
  setName(kChKindNode, n1, 120, 1);
  setName(kChKindNode, n2, 77, 2);
  setName(kChKindEdge, e, 120, 3);
  run(0);
  const auto found = withCode(1010);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "(T0004) bad value of RCNM subfield: bin.77");
  EXPECT_EQ(found[0].kind, 1);
  EXPECT_EQ(found[1].text, "(T0004) bad value of RCNM subfield: bin.120");
  EXPECT_EQ(found[1].kind, 2);
  EXPECT_EQ(found[1].index, e);
}

}  // namespace

namespace {

// Has no chart of its own, as the test opens a real cell; the callbacks and the verbosity are
// therefore saved and restored in the test body.
class CellGeometry : public formats_test::S57Loading {};

// The progress callbacks carry no context either, so the counters are at file scope. The -1 stands
// until progressBegin is called, and no real total equals it.
int s_progressTotal = -1;
int s_progressSteps = 0;
int progressBegin(const char*, int total) {
  s_progressTotal = total;
  // Starting from zero here keeps the steps of the two runs apart.
  s_progressSteps = 0;
  return 0;
}
int progressStep() {
  ++s_progressSteps;
  return 0;
}

// The NOAA cell is clean: the report runs through both sections to an empty
// summary, with one progress step per element the Part's total names.
TEST_F(CellGeometry, TheNoaaCellRunsThroughBothSectionsWithoutFindings) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* cell = Load_OpenChartFile(path.c_str());
  ASSERT_NE(cell, nullptr);
  const ToolCallback slot = Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
  const ToolCallback begin = Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, reinterpret_cast<ToolCallback>(&progressBegin));
  const ToolCallback step = Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, reinterpret_cast<ToolCallback>(&progressStep));
  const int verbosity = Tool_SetOption(TOOL_OPT_VERBOSITY, 2);
  const std::vector<std::string> expected = {
      "Data set testing report", path, "==", "", "Start testing geometry", "", "", "Testing finished", "", "",
      "Start testing S-57/3.1 vector record names", "", "", "Testing finished", "", "ERRORS: 0, Warnings: 0",
      std::string(67, '=')};
  // With nothing to repair, the run with the repair flag has to return 0 and give the very same
  // report.
  for (const std::uint32_t flags : {kGeometryTestEdition3Names, kGeometryTestEdition3Names | kGeometryTestRepair}) {
    CtxMessageList list;
    EXPECT_EQ(TestDatasetGeometry(cell, flags, &list), 0) << flags;
    std::vector<std::string> lines;
    for (const CtxResultMessager& m : list.messages) {
      lines.push_back(m.text);
      EXPECT_EQ(m.code, 0) << m.text;
    }
    EXPECT_EQ(lines, expected) << flags;
    const ChElementTables& t = *cell->topology.tables;
    // Nodes and edges count twice, once for each section; lines and areas belong to the geometry
    // section only. With 10 nodes, 8 edges, 3 lines and 2 areas the total is 2 * 18 + 5 = 41.
    EXPECT_EQ(s_progressTotal, 2 * (t.nodes.live + t.edges.live) + t.lines.live + t.areas.live);
    // The record-name section steps through the connected edges only besides the nodes.
    EXPECT_LE(s_progressSteps, s_progressTotal);
    // The lower bound leaves the edges of the record-name section out altogether: in the same
    // example 20 + 8 + 5 = 33 steps, so any count from 33 to 41 passes.
    EXPECT_GE(s_progressSteps, t.nodes.live * 2 + t.edges.live + t.lines.live + t.areas.live);
  }
  // Everything global is put back before the cell is closed, because this fixture has no TearDown
  // of its own to do it.
  Tool_SetOption(TOOL_OPT_VERBOSITY, verbosity);
  Tool_SetCallback(TOOL_SLOT_PROGRESS_STEP, step);
  Tool_SetCallback(TOOL_SLOT_PROGRESS_BEGIN, begin);
  Tool_SetCallback(TOOL_SLOT_MESSAGE, slot);
  Load_CloseChart(cell);
}

}  // namespace
