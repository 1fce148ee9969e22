// The chart services without a window: embedding a graphic library into a
// chart's features, the crossing of two lines, the previous contour in use
// and the position text of an edge.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appcore/chart_attachments.h"
#include "appcore/chart_geometry_services.h"
#include "appcore/style_embedding.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/mercator.h"
#include "support/tool/options.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"

namespace {

// Each case gives two lines by two points each, in the order x, y, x, y. The vertical one runs
// from (3,0) to (3,9), the horizontal one from (-4,5) to (8,5), so they meet at (3,5). Parallel
// lines, the same line twice and a line whose two points coincide have no single crossing and must
// return 0.
TEST(ChartServices, LinesCrossWhereTheirDirectionsAllow) {
  struct Case {
    const char* name;
    double line[8];
    int crosses;
    double x, y;
  };
  const double s = 100000000;  // long segments: the crossing must not depend on their length
  const Case cases[] = {
      {"diagonals", {0, 0, 1, 1, 0, 2, 2, 0}, 1, 1, 1},
      {"vertical and horizontal", {3, 0, 3, 9, -4, 5, 8, 5}, 1, 3, 5},
      {"two horizontals", {0, 1, 5, 1, 0, 2, 5, 2}, 0, 0, 0},
      {"same slope", {0, 0, 2, 1, 1, 5, 5, 7}, 0, 0, 0},
      {"the same line", {0, 0, 1, 1, 2, 2, 3, 3}, 0, 0, 0},
      {"diagonals of a square of side 1e8", {0, 0, s, s, 0, s, s, 0}, 1, s / 2, s / 2},
      {"a point is no line", {1, 1, 1, 1, 0, 0, 2, 2}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither -7 is an expected crossing, so a value still there after a failed call proves that
    // the outputs were left alone.
    double x = -7, y = -7;
    const double* l = c.line;
    EXPECT_EQ(IntersectLines(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], &x, &y), c.crosses);
    if (c.crosses) {
      // The tolerance grows with the coordinate but never falls below 1e-9: at 5e7, the centre of
      // the large square, it is 0.05, where a fixed 1e-9 would be finer than a double can resolve.
      EXPECT_NEAR(x, c.x, 1e-9 * std::max(1.0, std::fabs(c.x)));
      EXPECT_NEAR(y, c.y, 1e-9 * std::max(1.0, std::fabs(c.y)));
    } else {
      EXPECT_EQ(x, -7);  // untouched
    }
  }
}

TEST(ChartServices, PreviousContourInUse) {
  // The zeroed flags mark each record as free; the test then brings single records to life and
  // searches downwards from a given position. A result of 0 means that none was found, which is
  // why record 0 can't be a real answer.
  ChLineRecord table[8] = {};
  ChLineGroup group{};
  group.records = table;
  group.count = 8;
  const chart::model::LineTable lines(&group);
  table[0].flags = kChElemLive;  // record 0 is reserved, never returned
  EXPECT_EQ(PrevLiveContour(lines, 8), 0);
  table[2].flags = kChElemLive;
  EXPECT_EQ(PrevLiveContour(lines, 5), 2);  // 3 and 4 free
  EXPECT_EQ(PrevLiveContour(lines, 2), 0);  // the position itself is not tested
  table[7].flags = kChElemLive;
  EXPECT_EQ(PrevLiveContour(lines, 8), 7);    // one past the end: the last in use
  EXPECT_EQ(PrevLiveContour(lines, 100), 7);  // beyond the table: the same
  EXPECT_EQ(PrevLiveContour(lines, -3), 0);
}

// Builds the least a chart needs for position texts: a projection and the functions made from it.
// The chart only points at the fixture's own projection, so both must live equally long.
class EdgePosition : public ::testing::Test {
 protected:
  // The order matters: the library comes up before its heap is created, and the projection must be
  // initialised and the heap exist before the projection functions are made from them.
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Geod_InitMercator(0.83, -2.13, 0.83, 10000, 1000, "W84", 0, 0, &m_projection), 0);
    m_chart.projection = &m_projection;
    m_heap = Tool_HeapCreate(4096, 0);
    m_chart.projectionFuncs = ch_CreateProjectionFuncs(&m_projection, m_heap);
    ASSERT_NE(m_chart.projectionFuncs, nullptr);
    Tool_SetOption(24, 0x8);  // degrees and minutes
    // Option 25 is the number of decimals used by the angle texts.
    Tool_SetOption(25, 3);
  }
  // The heap goes back while the tool library is still up, the reverse of the order in SetUp.
  void TearDown() override {
    Tool_HeapDestroy(m_heap);
    Tool_ReleaseLibrary();
  }
  // The edge record borrows the vector's storage, so the points are taken by value and stay alive
  // until the text has been copied into the returned string.
  std::string text(int choice, std::vector<_xy_> points) {
    ChEdgeRecord edge{};
    edge.vertexCount = static_cast<std::int32_t>(points.size());
    edge.vertices = points.data();
    return UpdEdgePosText(choice, &m_chart, chart::model::EdgeRow(&edge));
  }

  GeodProjection m_projection{};
  _chart_ m_chart{};
  ToolHeap* m_heap = nullptr;
};

// A choice of 1 takes the first vertex, -1 the last and 0 the middle. With just two vertices there
// is no middle one, so 0 takes the point half-way: (-3000,-1000) and (3000,1000) give (0,0), the
// same text as the first vertex of the reference edge.
TEST_F(EdgePosition, TheChosenPointAsLatitudeAndLongitude) {
  const std::string first = text(1, {{0, 0}, {3000, 1000}});
  EXPECT_EQ(first.rfind(" -- ", 0), 0u) << first;
  EXPECT_NE(first.find(" : "), std::string::npos) << first;
  EXPECT_NE(first.find('N'), std::string::npos) << first;
  EXPECT_NE(first.find('W'), std::string::npos) << first;
  EXPECT_EQ(text(-1, {{3000, 1000}, {0, 0}}), first);
  EXPECT_EQ(text(0, {{-3000, -1000}, {3000, 1000}}), first);  // half-way
  EXPECT_NE(text(0, {{0, 0}, {3000, 1000}}), first);

  // The middle vertex of 3, 4 and 5 vertices is 1, 2 and 2.
  const std::vector<_xy_> far = {{9000, 9000}, {8000, 8000}, {7000, 7000}, {6000, 6000}, {5000, 5000}};
  // The other vertices lie far from the origin, so choosing a neighbour of the middle one would
  // change the text.
  EXPECT_EQ(text(0, {far[0], {0, 0}, far[1]}), first);
  EXPECT_EQ(text(0, {far[0], far[1], {0, 0}, far[2]}), first);
  EXPECT_EQ(text(0, {far[0], far[1], {0, 0}, far[2], far[3]}), first);

  // Beyond ±2^30 the two x values still add up.
  const std::int32_t big = 0x7FFFFFF0;
  // The two x values are 2147483632 and 2147483612. Their sum, 4294967244, does not fit in 32
  // signed bits, yet the middle must come out as 2147483622, the point given directly on the
  // right.
  EXPECT_EQ(text(0, {{big, big}, {big - 20, big - 20}}), text(1, {{big - 10, big - 10}}));
}

// The shipped paper-chart dictionary: its drawing classes carry the list
// (dictionary key 0x89760929) that lets their objects take styles, the
// export's hidden cell object (1664) does not.
DictHandle* embeddableDictionary() {
  // The dictionary is found relative to the test data, two folders above it, and compiled from its
  // source text at run time.
  std::ifstream in(kwtest::testDataDir().parent_path().parent_path() / "data/paperchart/paperchart.shm");
  std::stringstream source;
  source << in.rdbuf();
  const std::string text = source.str();
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text.c_str(), message, sizeof message);
  EXPECT_TRUE(tree) << message;
  std::snprintf(tree->title, sizeof tree->title, "%s", "embeddable");
  return Dict_OpenTree(tree, nullptr);
}

// Each entry names the colour red, defined as 255 0 0, so an embedded style starts with
// "#rff0000"; a width follows as "w90" or "w5", and the dot, which has none, gets no such part.
const char* const kLibrary = R"(
colors { red { ubyte rgb { 255 0 0 } } }
symbols { dot { idcode color red; } }
lines { road { idcode color red; real8 width 90; } }
areas { park { idcode color red; real8 width 5; } }
)";

// Looks the feature up by row at each call, so it sees the attribute as it stands after the latest
// embedding. A missing attribute reads "(none)", which keeps it apart from an empty style.
std::string styleOf(ChFeatureTable* table, std::int32_t row) {
  std::uint8_t type = 0;
  const std::uint8_t* value =
      ch_GetFeatureAttr(ch_FeatureAt(table, row), 1655, ch_ChartDictionary(table, 0), &type, nullptr);
  return value ? reinterpret_cast<const char*>(value) : "(none)";
}

// Embedding replaces a style name in attribute 1655 by the library's definition of it, and a
// colour name in 1656 by its hexadecimal value. The rows cover one feature of each drawing class
// and the cases that must stay as they are.
TEST(ChartServicesEmbedding, FeaturesTakeTheirLibraryStyles) {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  ASSERT_EQ(Load_Init(), 1);
  DictHandle* dictionary = embeddableDictionary();
  ASSERT_TRUE(dictionary);
  ASSERT_TRUE(ch_AddDictionary(dictionary));
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47, 9.5, 47, 10000, 1000, 1650, 8, 0, 0, 0, "embed.dcf", error);
  ASSERT_NE(chart, nullptr) << error;
  ChFeatureTable* table = chart->featureTable;
  struct Row {
    std::uint16_t objectClass;
    const char* style;   // null: none
    const char* colour;  // null: none
  };
  const Row rows[] = {
      {1651, "dot", nullptr}, {1652, "road", nullptr}, {1653, "park", nullptr}, {1651, "#x", nullptr},
      {1651, "nothing", nullptr}, {1652, nullptr, "red"}, {1651, "dot", "red"}, {1664, "dot", nullptr},
  };
  std::vector<std::int32_t> made;
  for (const Row& row : rows) {
    ChFeature* record = ch_CreateFeature(row.objectClass, table, dictionary);
    ASSERT_NE(record, nullptr);
    if (row.style) ch_EditSetAttr(record, 1655, row.style, dictionary, table, kChSetReplace);
    if (row.colour) ch_EditSetAttr(ch_FeatureAt(table, ch_FeatureRow(table, record)), 1656, row.colour, dictionary, table, kChSetReplace);
    // Row numbers are kept instead of record pointers; the checks below fetch the record again
    // from its row.
    made.push_back(ch_FeatureRow(table, record));
  }
  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDict_t* library = GraphDict_Build(Dict_CompileText(kLibrary, message, sizeof message), 10000, message, sizeof message);
  ASSERT_TRUE(library) << message;
  SetChartOutputObject(chart, library);

  // One feature only: its row is the feature number less one.
  EXPECT_EQ(EmbedGraphicLibrary(chart, made[1] + 1), 1);
  EXPECT_EQ(styleOf(table, made[0]), "dot");
  EXPECT_EQ(styleOf(table, made[1]), "#rff0000 w90");

  // Feature number 0 means the whole chart. Row made[0], left as "dot" by the call for a single
  // feature, is converted now.
  EXPECT_EQ(EmbedGraphicLibrary(chart, 0), 1);
  EXPECT_EQ(styleOf(table, made[0]), "#rff0000");
  EXPECT_EQ(styleOf(table, made[2]), "#rff0000 w5");
  EXPECT_EQ(styleOf(table, made[3]), "#x");        // embedded already
  EXPECT_EQ(styleOf(table, made[4]), "nothing");   // not in the library
  EXPECT_EQ(styleOf(table, made[5]), "(none)");    // no style name, its colour is its presentation
  EXPECT_EQ(styleOf(table, made[7]), "dot");       // the class may not be embedded
  std::uint8_t type = 0;
  const std::uint8_t* colour = ch_GetFeatureAttr(ch_FeatureAt(table, made[6]), 1656, dictionary, &type, nullptr);
  ASSERT_NE(colour, nullptr);
  // This feature has both a style and a colour, and the colour name is turned into its value as
  // well.
  EXPECT_STREQ(reinterpret_cast<const char*>(colour), "#ff0000");
  EXPECT_EQ(EmbedGraphicLibrary(chart, 0), 1);  // twice changes nothing more
  EXPECT_EQ(styleOf(table, made[0]), "#rff0000");

  // Setting null hands back the library attached before, which is then closed here. It is detached
  // before the chart closes, so the chart no longer refers to it by then.
  GraphDict_Close(SetChartOutputObject(chart, nullptr));
  Load_CloseChart(chart);
  Load_Exit();
  Tool_ReleaseLibrary();
}

}  // namespace
