/*
 * Builds small road networks in memory for tests. SetUp starts the libraries, compiles the
 * embedded dictionary text and registers it; a test then makes a chart, adds nodes, joins them
 * with edges and lays roads over signed edge numbers, each step using the indices returned by the
 * one before. Converter output reaches the running fixture through one shared pointer, so a single
 * fixture can capture at a time. TearDown closes the charts before it unloads the dictionary and
 * ends the libraries.
 */
#pragma once
// Test helper: router charts built through the chart engine as the router
// data builds them (a converter working chart in Mercator, dictionary 1650),
// with nodes, edges, roads, No Passage lines and their attributes, and the
// converter's printed lines captured. The dictionary is a small one of the
// router's classes and attributes compiled from the text below and listed
// under the cell dictionary's identifier 1650.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "export/route/router_codes.h"
#include "formats/registry/load_library.h"
#include "import/conv/conv_callbacks.h"
#include "import/conv/work_chart.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/tool_library.h"

namespace router_kit {

// The version is the dictionary number that routerChart passes on, and the title is the name that
// TearDown unloads by, so a change here has to be made there too. An attribute needs its entry
// here before a setter can write it through this dictionary.
inline const char* const kRouterDictionarySource = R"(
int4 version 1650;
string title "router kit";
idcode ListOfAllObjects { ROUTE SERVLN };
idcode ListOfAllAttributes { RTDIRN RTCLAS WAYFRM RDTYPE RSTRCT RDMARK JUNCTN };
ROUTE { uint2 dx90code 1652; byte geometry { 4 }; idcode group_A { RTDIRN RTCLAS WAYFRM RDTYPE RSTRCT RDMARK JUNCTN }; }
SERVLN { uint2 dx90code 1665; byte geometry { 4 }; }
RTDIRN { uint2 dx90code 1651; byte type 4; }
RTCLAS { uint2 dx90code 1653; byte type 6; }
WAYFRM { uint2 dx90code 1697; byte type 4; }
RDTYPE { uint2 dx90code 17508; byte type 4; }
RSTRCT { uint2 dx90code 17509; byte type 2; }
RDMARK { uint2 dx90code 17537; byte type 2; }
JUNCTN { uint2 dx90code 147; byte type 6; }
)";

// Returns a reference to the pointer itself, so SetUp and TearDown can assign it. It is null while
// no fixture is capturing.
inline std::vector<std::string>*& printedLines() {
  static std::vector<std::string>* lines = nullptr;
  return lines;
}
// A plain function because the callback carries no fixture with it. Lines arriving while nothing
// captures are dropped, and a null line is kept as an empty one, so the count of lines stays
// right.
inline int keepPrintedLine(const char* line) {
  if (printedLines()) printedLines()->emplace_back(line ? line : "");
  return 0;
}

// Road attributes of the kit, set by chained calls; absent ones are left out.
struct RoadAttrs {
  // The one attribute without an absent value: road() writes it in any case.
  int direction = export_route::kDirectionBoth;
  // Absent is -1 and not 0, because 0 is a value that can be written: cls(0) gives the road class
  // number 0.
  int classNumber = -1;
  int wayForm = -1;
  int roadType = -1;
  // For the two lists, empty means absent; a list of no values can't be written through road().
  std::vector<std::uint8_t> restrictions;
  std::vector<std::uint8_t> marks;
  std::int32_t junction = -1;

  // The comma assigns first and then yields the object, so that calls chain, as in
  // RoadAttrs().cls(5).restrict({1}).
  RoadAttrs& dir(int value) { return direction = value, *this; }
  RoadAttrs& cls(int value) { return classNumber = value, *this; }
  RoadAttrs& form(int value) { return wayForm = value, *this; }
  RoadAttrs& type(int value) { return roadType = value, *this; }
  RoadAttrs& restrict(std::vector<std::uint8_t> values) { return restrictions = std::move(values), *this; }
  RoadAttrs& mark(std::vector<std::uint8_t> values) { return marks = std::move(values), *this; }
  RoadAttrs& junctionMark(std::int32_t value) { return junction = value, *this; }
};

// Owns what a test builds: charts made by routerChart are collected and closed in TearDown, so
// tests neither close them nor keep them beyond their own end.
class RouterKit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    // The pointer is set before the callback is installed, so the first line printed already finds
    // its list.
    printedLines() = &printed;
    ConvSetCallbacks(keepPrintedLine, nullptr, nullptr, nullptr, nullptr, nullptr);
    char error[DICT_ERROR_TEXT_SIZE] = "";
    // A failed compile returns null and leaves its reason in the buffer, which the assertion
    // prints.
    DictTree* tree = Dict_CompileText(kRouterDictionarySource, error);
    ASSERT_NE(tree, nullptr) << error;
    int code = 0;
    dictionary = Dict_OpenTree(tree, &code);
    ASSERT_NE(dictionary, nullptr) << code;
    // The registry has to hand back this very handle, since the feature and attribute calls below
    // pass it directly while charts refer to the dictionary by number.
    ASSERT_EQ(ch_AddDictionary(dictionary), dictionary);
  }
  void TearDown() override {
    // Runs after a failed SetUp as well; the list is then simply empty. Charts go first because
    // their features were made with the dictionary that is unloaded next.
    for (_chart_* chart : charts) Load_CloseChart(chart);
    ch_UnloadDictionary("router kit");
    ConvSetCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The list is a member of this fixture, so the shared pointer must not outlive it.
    printedLines() = nullptr;
    Load_Exit();
    Tool_ReleaseLibrary();
  }

  // A router chart in Mercator with its origin at (lat, 9.5 degrees) and true
  // to scale at mainLat; the chart has 1000 units per millimetre at 1:10000,
  // so a unit is 1 cm on the ground at mainLat.
  _chart_* routerChart(double originLat = 47.0, double mainLat = 47.0, const char* name = "router.dcf") {
    std::string error;
    _chart_* chart = ConvCreateWorkChart(originLat, 9.5, mainLat, 10000, 1000, 1650, 100, 100, 0, 0, name, error);
    EXPECT_NE(chart, nullptr) << error;
    // Only a chart that was really created is listed for closing; on failure the caller gets null
    // after the recorded error.
    if (chart) charts.push_back(chart);
    return chart;
  }

  // The same chart without a projection: geographic, no Mercator factor.
  _chart_* plainRouterChart(const char* name = "plain.dcf") {
    // Made as a Mercator chart first, so it is listed for closing like the others, and then its
    // projection is overwritten in place.
    _chart_* chart = routerChart(47.0, 47.0, name);
    GeodProjection plain;
    Geod_InitNoProjection(0.8, 0.16, 1e7, 1, 1e7, 1, 10000, 1000, "W84", &plain);
    *chart->projection = plain;
    return chart;
  }

  static std::int32_t node(_chart_* chart, std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The index after a failure is not to be relied on.
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, _xy_{x, y}), CH_OK);
    return index;
  }

  // The inner points exclude the two end nodes; a straight edge passes a count of 0 and null.
  static std::int32_t edge(_chart_* chart, std::int32_t from, std::int32_t to, const std::vector<_xy_>& inner = {}) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &index, from, to, static_cast<std::int32_t>(inner.size()),
                            inner.empty() ? nullptr : inner.data(), nullptr),
              CH_OK);
    return index;
  }

  // A line object over signed edges (negative: the edge reversed in the line).
  std::int32_t lineObject(_chart_* chart, std::uint16_t objectClass, const std::vector<std::int32_t>& edges) {
    // The sign becomes a flag: -3 turns into a reference to edge 3 marked as reversed. This works
    // because edge numbers start at 1; a 0 could carry no sign.
    std::vector<ChElementRef> refs;
    for (const std::int32_t e : edges)
      refs.push_back(chMakeRef(e < 0 ? -e : e, kChKindEdge | (e < 0 ? kChRefReversed : 0)));
    std::int32_t line = 0;
    EXPECT_EQ(ch_CreateLine(&chart->topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    // The line has to exist before the feature can refer to it. The caller gets the feature's row
    // and not its pointer, and the setters look the record up anew for each edit.
    ChFeature* record = ch_CreateFeature(objectClass, chart->featureTable, dictionary);
    EXPECT_NE(record, nullptr);
    const ChElementRef ref = chMakeRef(line, kChKindLine);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &ref, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }

  void setByte(_chart_* chart, std::int32_t row, std::int16_t code, int value) {
    // Narrowed to a signed byte, so values belong in the range up to 127.
    const auto byte = static_cast<std::int8_t>(value);
    EXPECT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, &byte, dictionary, chart->featureTable,
                             kChSetReplace),
              0);
  }
  void setInt(_chart_* chart, std::int32_t row, std::int16_t code, std::int32_t value) {
    std::uint8_t bytes[4];
    // Written low byte first whatever the host's byte order: 20111101 becomes FD DE 32 01.
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
    EXPECT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, bytes, dictionary, chart->featureTable,
                             kChSetReplace),
              0);
  }
  void setList(_chart_* chart, std::int32_t row, std::int16_t code, const std::vector<std::uint8_t>& values) {
    // The value starts with its own length: {3, 1} is stored as 02 03 01. One length byte limits a
    // list to 255 values.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(values.size())};
    bytes.insert(bytes.end(), values.begin(), values.end());
    EXPECT_EQ(ch_EditSetAttr(ch_FeatureAt(chart->featureTable, row), code, bytes.data(), dictionary,
                             chart->featureTable, kChSetReplace),
              0);
  }

  std::int32_t road(_chart_* chart, const std::vector<std::int32_t>& edges, const RoadAttrs& attrs = {}) {
    // The feature comes first because the setters address it by row. Optional attributes are then
    // written only when set, so a test can tell an absent attribute from a zero one.
    const std::int32_t row = lineObject(chart, export_route::kRouterLineClass, edges);
    setByte(chart, row, export_route::kRouterDirection, attrs.direction);
    if (attrs.classNumber >= 0) setInt(chart, row, export_route::kRouterClassNumber, attrs.classNumber);
    if (attrs.wayForm >= 0) setByte(chart, row, export_route::kRouterWayForm, attrs.wayForm);
    if (attrs.roadType >= 0) setByte(chart, row, export_route::kRouterRoadType, attrs.roadType);
    if (!attrs.restrictions.empty()) setList(chart, row, export_route::kRouterRestrictions, attrs.restrictions);
    if (!attrs.marks.empty()) setList(chart, row, export_route::kRouterRoadMarks, attrs.marks);
    if (attrs.junction >= 0) setInt(chart, row, export_route::kRouterJunctionMark, attrs.junction);
    return row;
  }

  // A forbidden manoeuvre from one signed edge onto the next.
  std::int32_t noPassage(_chart_* chart, std::int32_t from, std::int32_t to) {
    // Only the direction is set. The order of the two edges is the direction of the manoeuvre, so
    // the turn the other way round stays allowed.
    RoadAttrs attrs;
    attrs.direction = export_route::kDirectionNoPassage;
    return road(chart, {from, to}, attrs);
  }

  DictHandle* dictionary = nullptr;
  std::vector<_chart_*> charts;
  std::vector<std::string> printed;
};

}  // namespace router_kit
