// The Polish map writer: levels and coordinate formats, header lines, the
// address tables, turn restrictions, road blocks by class and flags, points,
// heights, warnings, line ends, and the file replaced only when written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "import/polish/polish_writer.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

// Each test builds a chart from nodes, edges and features, writes it to a file in a folder of its
// own and checks the text and the messages. The helpers hand around row numbers, and the setters
// look the feature up again by its row. writeChart does the writing and refreshes the text, the
// raw bytes, the message boxes and the log, so the search helpers answer for the latest call.
// Tests that need another target change the path before they call it.
class PolishWriterTest : public polish_test::WorkChartTest {
 protected:
  void SetUp() override {
    WorkChartTest::SetUp();
    // The process number and the test name keep tests that run at the same time out of each
    // other's folders.
    m_folder = std::filesystem::temp_directory_path() /
               ("halvern_mpw_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    m_path = (m_folder / "out.mp").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(m_folder);
    WorkChartTest::TearDown();
  }

  // A feature of the class on the geometry with the level value.
  std::int32_t object(std::int32_t objectClass, ChElementRef geometry, std::int32_t level) {
    ChFeature* f = ConvNewObject(table(), static_cast<std::uint16_t>(objectClass));
    const std::int32_t row = ch_FeatureRow(table(), f);
    // A level of 0 leaves 1703 unset, which the descriptor objects of class 60870 rely on.
    if (level > 0) ConvSetObjNumber(m_dictionary, f, 1703, level, table(), 0);
    // A null reference makes an object without geometry.
    if (geometry) {
      EXPECT_EQ(ch_SetFeatureGeometry(feature(row), 1, &geometry, m_chart), 0);
    }
    return row;
  }
  std::int32_t road(const std::vector<std::int32_t>& edges, std::int32_t level = 24) {
    return object(60160, chMakeRef(line(edges), kChKindLine), level);
  }
  void setNumber(std::int32_t row, std::int32_t code, double value) {
    ConvSetObjNumber(m_dictionary, feature(row), code, value, table(), 0);
  }
  void setText(std::int32_t row, std::int32_t code, const std::u16string& value) {
    ConvSetObjWide(m_dictionary, feature(row), code, value, table(), 0);
  }
  void setList(std::int32_t row, std::int32_t code, const std::vector<std::uint8_t>& values) {
    ConvSetObjByteList(m_dictionary, feature(row), code, values, table(), 0);
  }
  // Writes the chart; the result, with the file's text (line ends as LF) in
  // m_text and the message boxes in m_boxes.
  int writeChart(const std::string& version = "1, 2, 3") {
    // Both lists are emptied first, since the tests compare them as a whole after each call.
    m_boxes.clear();
    m_log.lines.clear();
    const int result = WritePolishMap(
        m_job, m_chart, m_path.c_str(), PolishChartProjection(m_chart),
        [this](const std::string& text) { m_boxes.push_back(text); }, version);
    // The file is read whatever the result was, so a test of a refused chart can see that the old
    // content is still there. A missing file gives an empty text.
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    m_raw = raw.str();
    m_text.clear();
    // A CR is dropped just before an LF; a lone one stays and would spoil the comparison. The
    // untouched bytes remain in m_raw for the test of the line ends.
    for (std::size_t i = 0; i < m_raw.size(); ++i)
      if (!(m_raw[i] == '\r' && i + 1 < m_raw.size() && m_raw[i + 1] == '\n')) m_text += m_raw[i];
    return result;
  }
  bool has(const std::string& part) const { return m_text.find(part) != std::string::npos; }
  std::size_t count(const std::string& part) const {
    std::size_t n = 0;
    for (std::size_t at = m_text.find(part); at != std::string::npos; at = m_text.find(part, at + 1)) ++n;
    return n;
  }
  // The text of the first [POLYLINE] block.
  std::string firstBlock() const {
    const std::size_t begin = m_text.find("[POLYLINE]");
    // The closing [END] is not part of the result, and without any block the result is empty.
    return begin == std::string::npos ? std::string() : m_text.substr(begin, m_text.find("[END]\n", begin) - begin);
  }

  std::filesystem::path m_folder;
  std::string m_path, m_raw, m_text;
  std::vector<std::string> m_boxes;
};

TEST_F(PolishWriterTest, LevelsAndCoordinateFormats) {
  // Level values 26, 24 and 22 go in, but the header has two levels, 26 and 24.
  const std::int32_t e = edge(node(0, 0), node(1000, 1000));
  road({e}, 26);
  object(18000, chMakeRef(node(50, 50), kChKindNode), 24);
  object(18000, chMakeRef(node(60, 60), kChKindNode), 22);
  ASSERT_EQ(writeChart(), 1);
  EXPECT_TRUE(has("Levels=2\nLevel0=26\nLevel1=24\n"));
  // A top level of 26 gives six decimals; the chart with top level 23 below gives five.
  EXPECT_TRUE(has("Data0=(47.000000,9.000000),"));
  EXPECT_TRUE(m_boxes.empty());
  const auto mode = std::filesystem::status(m_path).permissions();
  EXPECT_NE(mode & std::filesystem::perms::owner_read, std::filesystem::perms::none);
  // The mask can only be read by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // The finished file must have the rights of an ordinarily created one: with a mask of 022 that
  // is 0644.
  EXPECT_EQ(static_cast<mode_t>(mode) & 0777, 0666 & ~mask);

  std::string error;
  // The fixture's chart is closed before its pointer is replaced, and the helpers then work on the
  // new chart.
  Load_CloseChart(m_chart);
  m_chart = ConvCreateWorkChart(47, 9, 47, 10000, 1000, 64003, 10, 10, 0, 0, "polish2.dcf", error);
  road({edge(node(0, 0), node(1000, 1000))}, 23);
  object(18000, chMakeRef(node(50, 50), kChKindNode), 22);
  const std::int32_t descriptor = object(60870, 0, 0);
  // The number 61080 of the descriptor sets the second level: 19 is written although the point
  // object has 22.
  setNumber(descriptor, 61080, 19);
  ASSERT_EQ(writeChart(), 1);
  EXPECT_TRUE(has("Levels=2\nLevel0=23\nLevel1=19\n"));
  EXPECT_TRUE(has("Data0=(47.00000,9.00000),"));
}

TEST_F(PolishWriterTest, RefusedCharts) {
  // The temporary stream closes here, so the old content is on disk before the writer is refused.
  std::ofstream(m_path) << "old";
  ASSERT_EQ(writeChart(), 0);  // no level values at all
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_text, "old");
  // This makes 256 different level values, which is one too many.
  for (int level = 1; level <= 256; ++level) object(18000, chMakeRef(node(level, 0), kChKindNode), level);
  ASSERT_EQ(writeChart(), 0);
  EXPECT_EQ(m_boxes, (std::vector<std::string>{"Too many SCALVL values"}));
  EXPECT_EQ(m_text, "old");
  // Takes one feature away, which leaves 255 values; that many are accepted, as the last write of
  // this test shows.
  ch_DeleteFeature(m_chart, 0);
  // A folder that does not exist takes no file.
  const std::string good = m_path;
  m_path = (m_folder / "missing" / "out.mp").string();
  ASSERT_EQ(writeChart(), 0);
  EXPECT_EQ(m_boxes, (std::vector<std::string>{"Cannot create file " + m_path}));
  // A target that cannot be replaced (a folder with a file in it): the
  // written copy is dropped and nothing beside the target is left.
  m_path = (m_folder / "taken").string();
  std::filesystem::create_directories(m_path);
  std::ofstream((m_folder / "taken" / "inside").string()) << "x";
  // The result must be 0 although the chart itself is now fit for writing; the target alone
  // prevents it.
  ASSERT_EQ(writeChart(), 0);
  EXPECT_EQ(m_boxes, (std::vector<std::string>{"Cannot write file " + m_path}));
  EXPECT_TRUE(std::filesystem::is_directory(m_path));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder)) ++entries;
  EXPECT_EQ(entries, 2);  // out.mp (old) and taken
  // The same chart goes to the first path again, which shows that the failures did not spoil it
  // and that existing content is replaced.
  m_path = good;
  ASSERT_EQ(writeChart(), 1);
  EXPECT_NE(m_text, "old");
}

TEST_F(PolishWriterTest, OnlyTheCityPlanDictionary) {
  ChFeatureTable* t = table();
  const int count = t->dictionaryCount;
  // Hides the dictionaries from the writer for one call. The count is put back before the checks,
  // so that the chart is whole again when it is closed.
  t->dictionaryCount = 0;
  EXPECT_EQ(writeChart(), 0);
  t->dictionaryCount = count;
  EXPECT_EQ(m_boxes, (std::vector<std::string>{"City_plan dictionary required"}));
  // The refusal comes before a file is made.
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(PolishWriterTest, HeaderAndAddressTables) {
  const std::int32_t a = node(0, 0), b = node(0, 1000);
  const std::int32_t r = road({edge(a, b)});
  // The blanks around the name are left out in the table.
  setText(r, 61064, u"  Poland ");
  setText(r, 61065, u"Mazowieckie");
  setText(r, 61063, u"Warszawa");
  setText(r, 60010, u"Main");
  const std::int32_t d = object(60870, 0, 0);
  setText(d, 60010, u"Map");
  setText(d, 61070, u"(c) us");
  setNumber(d, 61069, 3);  // 1252
  setNumber(d, 61090, 42);
  setNumber(d, 61140, 2);
  setNumber(d, 61220, 1);
  setNumber(d, 61100, 1);
  setNumber(d, 61160, 47.5);
  setNumber(d, 61170, 9.25);
  // The comma becomes a dot and the blanks go: "7, 1 beta" is written as 7.1beta.
  ASSERT_EQ(writeChart("7, 1 beta"), 1);
  // The one level value is 24, and the second level is written two below it, as 22. PointView has
  // six decimals although the data of such a chart has five.
  EXPECT_EQ(m_text.substr(0, m_text.find("[Countries]")),
            "; Generated by Halvern 7.1beta\n[IMG ID]\nCodePage=1252\nName=Map\nCopyright=(c) us\nID=42\nRouting=Y\n"
            "Version=2\nLevels=2\nLevel0=24\nLevel1=22\nRegionMap=1\nLeftSideTraffic=Y\n"
            "PointView=(47.500000,9.250000)\n[END-IMG ID]\n\n");
  // The tables are linked by index: the city names its region and the region its country, so they
  // must be written with matching numbers.
  EXPECT_TRUE(has("[Countries]\nCountry1=Poland\n[END-Countries]\n\n[Regions]\nRegion1=Mazowieckie\nCountryIdx1=1\n"
                  "[END-Regions]\n\n[Cities]\nCity1=Warszawa\nRegionIdx1=1\n[END-Cities]\n\n"));
  EXPECT_TRUE(has("Label=Main\nCityIdx=1\n"));
  EXPECT_NE(m_raw.find("[IMG ID]\r\n"), std::string::npos);
  // The first line end has its CR directly before the LF.
  EXPECT_EQ(m_raw.find("\n") - 1, m_raw.find("\r\n"));
  // LFs counted in the cleaned text must equal the CRs of the raw bytes, which would show a line
  // written without its CR.
  EXPECT_EQ(count("\n"), std::count(m_raw.begin(), m_raw.end(), '\r'));
}

TEST_F(PolishWriterTest, BarsInNamesLeaveIndicesUnfound) {
  const std::int32_t r = road({edge(node(0, 0), node(0, 1000))});
  // The names pass through keys joined by bars, so a bar inside a name shifts the cut: region R
  // comes out as B|R and city C|D as D, and their parents are not found.
  setText(r, 61064, u"A|B");
  setText(r, 61065, u"R");
  setText(r, 61063, u"C|D");
  ASSERT_EQ(writeChart(), 1);
  EXPECT_EQ(m_log.lines, (std::vector<std::string>{"* warning: cannot find CountryIdx for Region1=B|R",
                                                   "* warning: cannot find RegionIdx for City1=D"}));
  // The road still gets its city index; just the links between the tables are lost.
  EXPECT_TRUE(has("CityIdx=1\n"));
}

TEST_F(PolishWriterTest, NoPassageObjects) {
  // The nodes a, b, c and d form a chain, and the edge from far touches none of them.
  const std::int32_t a = node(0, 0), b = node(0, 1000), c = node(1000, 1000), d = node(2000, 1000), far = node(5000, 0);
  const std::int32_t e1 = edge(a, b), e2 = edge(b, c), e3 = edge(c, d), e4 = edge(far, node(6000, 0));
  road({e1});
  // One road object over two edges; each edge gets a block of its own, with the edge number as
  // RoadID.
  road({e2, e3});
  road({e4});
  const std::int32_t three = object(1666, chMakeRef(line({e1, e2, e3}), kChKindLine), 24);
  const std::int32_t open = object(1666, chMakeRef(line({e1, e4}), kChKindLine), 24);
  // Negative edges run against their direction, so this goes from c over b to a. It is the one
  // restriction that can be written: two edges that meet at b.
  object(1666, chMakeRef(line({-e2, -e1}), kChKindLine), 24);
  ASSERT_EQ(writeChart(), 1);
  EXPECT_EQ(m_log.lines,
            (std::vector<std::string>{ConvFormat("* warning: No Passage #%d ignored because of edges number: 3", three + 1),
                                      ConvFormat("* warning: No Passage #%d ignored: unclosed", open + 1)}));
  EXPECT_EQ(count("[Restrict]"), 1u);
  // The middle node stands alone in Nod and again between the outer two in TraffPoints, and the
  // roads follow in the order of travel, e2 before e1.
  EXPECT_TRUE(has(ConvFormat("[Restrict]\nNod=%d\nTraffPoints=%d,%d,%d\nTraffRoads=%d,%d\n[END-Restrict]\n", b, c, b, a,
                             e2, e1)));
  // Nod lines on the edges that end at a restriction node only.
  EXPECT_EQ(count("Nod1="), 3u);
  EXPECT_TRUE(has(ConvFormat("RoadID=%d\nData0=(47.00000,9.00000),(", e1)));
  // The first number is the index of the point in the data, so an edge of two points has 0 and 1.
  EXPECT_TRUE(has(ConvFormat("Nod1=0,%d,0\nNod2=1,%d,0\n", a, b)));
  const std::size_t farBlock = m_text.find(ConvFormat("RoadID=%d\n", e4));
  ASSERT_NE(farBlock, std::string::npos);
  // The edge that lies apart touches no node of the written restriction, so its block has no Nod
  // lines.
  EXPECT_EQ(m_text.substr(farBlock, m_text.find("[END]", farBlock) - farBlock).find("Nod"), std::string::npos);
}

TEST_F(PolishWriterTest, RoadTypesByClassAndMarker) {
  // The marker refines the class: class 2 is 0x5 by itself and 0x43 with marker 6, and class 3
  // gives four different types for markers 1, 3, 21 and 7.
  const struct {
    int roadClass;  // 0: none
    int marker;
    int routeClass;  // 61120, 0 none
    const char* expected;
  } cases[] = {
      {1, 0, 0, "Type=0x4\n"},   {2, 6, 0, "Type=0x43\n"}, {2, 0, 0, "Type=0x5\n"},  {3, 1, 0, "Type=0xC\n"},
      {3, 3, 0, "Type=0x8\n"},   {3, 21, 0, "Type=0x9\n"}, {3, 7, 0, "Type=0x6\n"},  {4, 0, 0, "Type=0x6\n"},
      {5, 0, 0, "Type=0x7\n"},   {6, 0, 0, "Type=0x48\n"}, {14, 0, 0, "Type=0x48\n"}, {7, 0, 0, "Type=0x16\n"},
      {9, 0, 0, "Type=0x1\n"},   {10, 0, 0, "Type=0x2\n"}, {11, 0, 0, "Type=0xB\n"}, {12, 0, 0, "Type=0xA\n"},
      {13, 0, 0, "Type=0xA\n"},  {15, 0, 0, "Type=0x47\n"}, {16, 0, 0, "Type=0x4\n"}, {17, 0, 0, "Type=0x3\n"},
      {18, 0, 0, "Type=0x49\n"}, {19, 0, 0, "Type=0x0\n"}, {0, 0, 0, "Type=0x0\n"},  {9, 0, 2, "Type=0x1\n"},
  };
  // Goes with the cases by index, so both lists must be changed together. Class 9 by itself gives
  // 4; in the last case 61120 is 2 and overrides that with 1, one less than its value because 0
  // there means none.
  const int routeClasses[] = {2, 2, 2, 1, 4, 4, 0, 0, 0, 0, 0, 0, 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    ChTopology* t = topology();
    // The roads of earlier cases are removed first, since firstBlock would otherwise return one of
    // them.
    for (std::int32_t row = 0; row < table()->rowCount; ++row)
      if (!ch_IsRowFree(table(), row)) ch_DeleteFeature(m_chart, row);
    ASSERT_TRUE(t);
    // Each case lies on a line of its own, ten units beside the one before.
    const std::int32_t r = road({edge(node(0, static_cast<std::int32_t>(i) * 10), node(1000, static_cast<std::int32_t>(i) * 10))});
    if (c.roadClass) setNumber(r, 17508, c.roadClass);
    if (c.marker) setNumber(r, 1697, c.marker);
    if (c.routeClass) setNumber(r, 61120, c.routeClass);
    ASSERT_EQ(writeChart(), 1);
    const std::string block = firstBlock();
    EXPECT_NE(block.find(c.expected), std::string::npos) << i << ": " << block;
    // The 7 is the speed class written when 61130 is not set.
    EXPECT_NE(block.find(ConvFormat("RouteParam=7,%d,0,0,", routeClasses[i])), std::string::npos) << i << ": " << block;
    // The class and marker lines appear just when the attribute was set, so a road without a class
    // gets type 0x0 and no KWRoadClass line.
    EXPECT_EQ(block.find("KWRoadClass=") != std::string::npos, c.roadClass != 0) << i;
    EXPECT_EQ(block.find("KWRoadMarker=") != std::string::npos, c.marker != 0) << i;
  }
}

TEST_F(PolishWriterTest, RouteFlagsOneWayAndSpeed) {
  const std::int32_t r = road({edge(node(0, 0), node(1000, 0))});
  setNumber(r, 61130, 4);
  setNumber(r, 1704, 1);
  setNumber(r, 60407, 55);
  setList(r, 17509, {2, 3});
  setList(r, 61110, {1, 8, 5});
  ASSERT_EQ(writeChart(), 1);
  const std::string block = firstBlock();
  EXPECT_NE(block.find("KWRoadSpeed=55\n"), std::string::npos);
  // The first number is 61130 less one, 4 giving 3, and the third repeats the one-way mark of
  // 1704. The two lists together set the places 5, 7, 11 and 12.
  EXPECT_NE(block.find("DirIndicator=1\nRouteParam=3,0,1,0,1,0,1,0,0,0,1,1\n"), std::string::npos) << block;
}

TEST_F(PolishWriterTest, EdgesAgainstTheLineAndPointsThatFormatAlike) {
  const std::int32_t a = node(0, 0), b = node(100000, 0), c = node(200000, 0);
  const std::int32_t e1 = edge(a, b, {{50000, 0}}), e2 = edge(b, c);
  const std::int32_t r = road({e1, e2});
  // The value 2 means one way against the line. The file has DirIndicator=1 for it, and the points
  // are turned round instead.
  setNumber(r, 1704, 2);
  setText(r, 60010, u"One way");
  // Points 0.01 units apart format alike: the inner one is left out; an edge
  // whose points all do keeps two.
  const std::int32_t tiny = edge(node(0, 500000), node(0, 500001), {{0, 500000}});
  road({tiny});
  ASSERT_EQ(writeChart(), 1);
  // Both edges of the road carry the same head lines, so the start of the block is found twice.
  EXPECT_EQ(count("[POLYLINE]\nType=0x0\nLabel=One way\nDirIndicator=1\nRouteParam=7,0,1,0,"), 2u);
  const std::size_t first = m_text.find(ConvFormat("RoadID=%d\nData0=", e1));
  const std::size_t second = m_text.find(ConvFormat("RoadID=%d\nData0=", e2));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Just the points within an edge are reversed; the edges keep their order.
  EXPECT_LT(first, second);
  // Written from the end to the start: node b's point first, node a's last.
  const auto dataOf = [&](std::size_t at) { return m_text.substr(at, m_text.find('\n', m_text.find("Data0=", at)) - at); };
  // Uses the same projection as the writer and the five decimals of level 24, so the texts can be
  // compared exactly.
  const auto formatted = [&](_xy_ p) {
    double lat = 0, lon = 0;
    EXPECT_TRUE(PolishChartProjection(m_chart)(p, lat, lon));
    return ConvFormat("(%.5f,%.5f)", lat, lon);
  };
  const std::string data = dataOf(first);
  // Each point opens one bracket: two ends and the inner vertex make three.
  EXPECT_EQ(std::count(data.begin(), data.end(), '('), 3);
  EXPECT_NE(data.find("Data0=" + formatted({100000, 0}) + ","), std::string::npos) << data;
  EXPECT_NE(data.find("," + formatted({0, 0})), std::string::npos) << data;
  const std::string alike = dataOf(m_text.find(ConvFormat("RoadID=%d\n", tiny)));
  // All three points format alike, but a line needs two, so two equal ones are written and the
  // warning below names the edge.
  EXPECT_EQ(std::count(alike.begin(), alike.end(), '('), 2) << alike;
  EXPECT_TRUE(m_log.printed(ConvFormat("* warning: road edge #%d is too short and may be damaged", tiny)));
}

TEST_F(PolishWriterTest, HeightsOfA3DEdge) {
  const std::int32_t e = edge(node(0, 0), node(2000, 0), {{1000, 0}});
  // The edge has to become a 3D edge before heights can be set on it.
  ASSERT_EQ(ch_MakeEdge3D(topology(), e), 0);
  const ChEdgeRecord& record = topology()->tables->edges.records[e];
  // A copy of the three points, both ends included, so that the edge is not given its own storage
  // as input while it is changed.
  const std::vector<_xy_> points(record.vertices, record.vertices + 3);
  const std::int32_t z[] = {100, 250, 300};
  ASSERT_EQ(ch_SetEdgeVertices(topology(), e, 3, points.data(), z), 0);
  road({e});
  ASSERT_EQ(writeChart(), 1);
  // One height for each point, in the order of the points, as the last line of the block.
  EXPECT_TRUE(has("KWHLevel0=100,250,300\n[END]"));
  EXPECT_TRUE(m_log.printed(ConvFormat("* warning: road edge #%d saves heights as extra attribute", e)));
}

}  // namespace
