// The OpenStreetMap reader on small files: structure errors, names, bounds,
// coordinates, geometry of ways and the limits of the compact records.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <map>

#include "chart/model/attr_list.h"
#include "chart/model/chart_digests.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "import/osm/osm_finalize.h"
#include "import/osm/osm_reformat.h"
#include "import/osm/tag_mapping.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::node;
using osm_test::objectAttributes;
using osm_test::osmFile;
using osm_test::OsmFileTest;
using osm_test::tag;
using osm_test::way;

using osm_test::kAllLoaded;

std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth - 1; ++i) {
    open += "<x>";
    close = "</x>" + close;
  }
  return "<osm>" + node(1, 47, 9) + open + close + "</osm>";
}

TEST_F(OsmFileTest, StructureErrors) {
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: loads
  } cases[] = {
      {"first element not osm", "<nodes/>", "no 'osm' tag"},
      // Out of order is no error: such a file is read in order.
      {"nodes after ways", osmFile(node(1, 47, 9) + way(5, {1, 1}) + node(2, 47, 9)), ""},
      {"relation without ways", osmFile(node(1, 47, 9) + "<relation id=\"1\"/>"), ""},
      {"seventeen nested", nested(17), "too long nesting"},
      {"sixteen nested", nested(16), ""},
      {"bounds with three attributes",
       osmFile("<bounds minlat=\"47\" minlon=\"9\" maxlat=\"48\"/>" + node(1, 47.5, 9.5)), "wrong tag 'bounds'"},
      {"inverted bounds", osmFile("<bounds minlat=\"48\" minlon=\"9\" maxlat=\"47\" maxlon=\"10\"/>"),
       "wrong dataset bounds: 47.000000:9.000000 48.000000:10.000000"},
      {"bounds across the meridian", osmFile("<bounds minlat=\"-20\" minlon=\"170\" maxlat=\"-10\" maxlon=\"-170\"/>" +
                                             node(1, -15, 175, tag("amenity", "cafe"))), ""},
      {"duplicated node ids", osmFile(node(7, 47, 9) + node(7, 47.1, 9) + way(5, {7, 7})), "duplicated nodes id=7"},
      {"node without id", osmFile("<node lat=\"47\" lon=\"9\"/>"), "cannot find node ID"},
      {"node without lon", osmFile("<node id=\"1\" lat=\"47\"/>"), "cannot find node coordinates"},
      // Only "lat" and "lon" themselves are coordinates, not names that begin or differ like them.
      {"coordinates under longer names", osmFile("<node id=\"1\" lats=\"47\" lonx=\"9\"/>"), "cannot find node coordinates"},
      {"coordinates under shorter names", osmFile("<node id=\"1\" la=\"47\" l=\"9\" lo=\"9\"/>"),
       "cannot find node coordinates"},
      {"names that differ in one letter", osmFile("<node id=\"1\" lan=\"x\" lot=\"y\" lat=\"47\" lon=\"9\"/>"), ""},
      {"unreadable coordinate", osmFile("<node id=\"4\" lat=\"4x7\" lon=\"9\"/>"),
       "cannot accept node #4 coordinates: 0.000000:9.000000"},
      // Decimal text only: no hexadecimal, no words, nothing that underflows.
      {"hexadecimal coordinate", osmFile("<node id=\"4\" lat=\"0x10\" lon=\"9\"/>"), "cannot accept node #4 coordinates"},
      {"underflowing coordinate", osmFile("<node id=\"4\" lat=\"1e-400\" lon=\"9\"/>"), "cannot accept node #4 coordinates"},
      {"coordinate as a word", osmFile("<node id=\"4\" lat=\"nan\" lon=\"9\"/>"), "cannot accept node #4 coordinates"},
      {"an exponent without digits", osmFile("<node id=\"4\" lat=\"4e\" lon=\"9\"/>"), "cannot accept node #4 coordinates"},
      {"signed exponent", osmFile("<node id=\"4\" lat=\"-4.795E-4\" lon=\"+9.\"/>"), ""},
      // Element names are matched with their first letter in either case.
      {"capital first letters", osmFile("<Node id=\"1\" lat=\"47\" lon=\"9\"/><Way id=\"5\"><Nd ref=\"1\"/></Way>\n"), ""},
      {"entity declaration", "<!DOCTYPE osm [<!ENTITY a \"aaaa\">]><osm>&a;</osm>", "entity declarations are not accepted"},
      {"broken XML", "<osm><node id=\"1\" lat=\"47\" lon=\"9\"></osm>", "mismatched tag"},
  };
  for (const auto& c : cases) {
    const int loaded = load(c.text);
    const std::string fatal = fatalLine();
    if (c.error.empty()) {
      EXPECT_EQ(fatal, "") << c.name;
      EXPECT_EQ(loaded, 1) << c.name;
    } else {
      EXPECT_EQ(fatal.rfind("***** OSM parser error at [", 0), 0u) << c.name << ": " << fatal;
      EXPECT_NE(fatal.find("]: " + c.error), std::string::npos) << c.name << ": " << fatal;
      // A load that stopped is a failed load: no chart of part of the file.
      EXPECT_EQ(loaded, 0) << c.name;
      EXPECT_EQ(m_chart, nullptr) << c.name;
    }
  }
}

// A damaged file is reported as a record of the file, the parser's line and
// the byte offset where it stopped, rendered into the line users know.
TEST_F(OsmFileTest, DamagedFilesAreReportedWithTheirPlace) {
  const struct {
    const char* name;
    std::string text;
    std::string stopsAt;  // the element the parser stops in
    std::uint64_t line;
    std::string error;
  } cases[] = {
      {"broken XML", "<osm>\n<node id=\"1\" lat=\"47\" lon=\"9\">\n</osm>\n", "</osm>", 3, "mismatched tag"},
      {"unreadable coordinate", osmFile(node(1, 47, 9) + "<node id=\"4\" lat=\"4x7\" lon=\"9\"/>\n"), "<node id=\"4\"", 4,
       "cannot accept node #4 coordinates: 0.000000:9.000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.text), 0) << c.name;
    ASSERT_EQ(m_log.records.size(), 1u) << c.name;
    const ConversionMessage& record = m_log.records[0];
    EXPECT_EQ(record.severity, ConvSeverity::kFatal) << c.name;
    EXPECT_EQ(record.code, ConvCode::kDamagedInput) << c.name;
    EXPECT_EQ(record.file, m_path) << c.name;
    EXPECT_EQ(record.line, c.line) << c.name;
    // On the element the parser stopped at, its end included.
    const std::size_t at = c.text.find(c.stopsAt);
    EXPECT_GE(record.offset, at) << c.name;
    EXPECT_LE(record.offset, c.text.find('\n', at)) << c.name;
    EXPECT_EQ(record.subject, "OSM parser error") << c.name;
    EXPECT_EQ(record.text, c.error) << c.name;
    EXPECT_EQ(fatalLine(), "***** OSM parser error at [" + std::to_string(c.line) + "]: " + c.error) << c.name;
  }
}

// A tag value longer than any text the map keeps (254 characters) loads,
// cut, while its tag fits 64 KiB; a longer one stops the load at its line
// as soon as it is read that far, instead of being held whole (a 200 MB value
// took the main job to 1.26 GB, a 16 MB one 25 to 86 s before that).
TEST_F(OsmFileTest, TagValuesBeyondAnyTextOfTheMapAreBounded) {
  const std::string cut(60000, 'x');
  ASSERT_EQ(load(osmFile(node(1, 47, 9, tag("name", cut) + tag("amenity", "cafe")) + node(2, 47.001, 9.001)), kAllLoaded),
            1)
      << fatalLine();
  const std::string huge(16u << 20, 'x');
  const std::string text = osmFile(node(1, 47, 9) + node(2, 47.001, 9.001, tag("name", huge) + tag("amenity", "cafe")));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(load(text, kAllLoaded), 0);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(fatalLine(),
            "***** OSM parser error at [4]: a tag longer than 65536 bytes (its values are longer than any text of the map)");
  EXPECT_LT(seconds, 2.0) << "the value was read whole";
}

// The bound is exact: a tag of 65,536 bytes from its "<" to its ">" loads,
// one more byte stops the load, wherever the tag falls in the parser's input.
TEST_F(OsmFileTest, TheTagBoundIsExactlySixtyFourKibibytes) {
  const std::string markup = tag("name", "");  // <tag k="name" v=""/>
  for (const std::size_t length : {std::size_t{65536}, std::size_t{65537}}) {
    SCOPED_TRACE(length);
    const std::string value(length - markup.size(), 'x');
    const int loaded = load(osmFile(node(1, 47, 9, tag("name", value) + tag("amenity", "cafe"))), kAllLoaded);
    if (length == 65536) {
      EXPECT_EQ(loaded, 1) << fatalLine();
    } else {
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(fatalLine(),
                "***** OSM parser error at [3]: a tag longer than 65536 bytes (its values are longer than any text "
                "of the map)");
    }
  }
}

TEST_F(OsmFileTest, ChartNamesAndLargeIds) {
  const std::string text = osmFile(node(5000000000ull, 47, 9, tag("amenity", "cafe")) + node(1, 47.001, 9.001));
  ASSERT_EQ(load(text, kAllLoaded, nullptr, "a.xml"), 1);
  EXPECT_EQ(std::string(m_chart->name), (m_folder / "a.dcf").string());
  ASSERT_EQ(load(text, kAllLoaded, nullptr, "a.XML"), 1);
  EXPECT_EQ(std::string(m_chart->name), (m_folder / "a.XML.dcf").string());
  // A file of nodes only gives point objects.
  int points = 0;
  for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f)) {
    if (ch_GetFeatureCode(f) == 18004) {
      ++points;
      EXPECT_EQ(ch_GetFeatureGeomKind(f), 1);
    }
  }
  EXPECT_EQ(points, 1);
}

// The load, the reformatting and the finishing report to the job they are
// handed and to no other.
TEST_F(OsmFileTest, ConversionsReportOnlyToTheJobTheyAreGiven) {
  std::vector<std::string> bystander;
  ConversionJob other;
  other.print = [&bystander](const char* line) {
    bystander.emplace_back(line);
    return 0;
  };
  other.progressStart = [&bystander](const char* caption, std::int32_t) {
    bystander.emplace_back(caption);
    return 0;
  };
  const std::string text = osmFile(node(1, 47, 9, tag("amenity", "cafe")) + node(2, 47.001, 9.001) +
                                   way(5, {1, 2}, tag("highway", "residential") + tag("name", "Main")));
  ASSERT_EQ(load(text, kAllLoaded | kOsmOptProgress), 1);
  const int noTowns[4] = {};
  EXPECT_EQ(FinalizeOSM(m_job, m_chart, noTowns, 0, 0, 0), 0);
  EXPECT_EQ(ReformatOSM(m_job, m_path.c_str(), (m_folder / "copy.osm").c_str()), 0);
  EXPECT_EQ(load("<osm><node></osm>"), 0);
  EXPECT_TRUE(bystander.empty()) << bystander.front();
  EXPECT_TRUE(m_log.printedPrefix("***** OSM parser error at [1]"));
  EXPECT_FALSE(m_log.progressStarts.empty());
}

TEST_F(OsmFileTest, MissingFileAndProgressState) {
  EXPECT_EQ(LoadOSM(m_job, (m_folder / "missing.osm").c_str(), &m_chart, 100000, nullptr, nullptr, kAllLoaded, 0), 0);
  EXPECT_TRUE(m_log.printed("***** cannot open file " + (m_folder / "missing.osm").string()));
  m_log.progressEnabled = 1;
  m_log.progressStarts.clear();
  load(osmFile(node(1, 47, 9)), kAllLoaded);  // option 0x40 clear
  EXPECT_EQ(m_log.progressEnabled, 1);  // restored
  load(osmFile(node(1, 47, 9)), kAllLoaded | kOsmOptProgress);
  EXPECT_EQ(m_log.progressEnabled, 1);
}

// A path that is no file is refused before it is opened: opening a named
// pipe nobody writes waited for ever, and a folder read as an empty file
// ("no element found"). The reformatting refuses them alike.
TEST_F(OsmFileTest, APathThatIsNoFileIsRefusedAtOnce) {
  const std::filesystem::path pipe = m_folder / "pipe.osm";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directories(m_folder / "folder.osm");
  const struct {
    std::filesystem::path path;
    const char* what;
  } cases[] = {{pipe, "a named pipe (FIFO)"}, {m_folder / "folder.osm", "a folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = "***** cannot open file " + c.path.string() + ": it is " + c.what + ", not a file";
    m_log.lines.clear();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadOSM(m_job, c.path.c_str(), &m_chart, 100000, nullptr, nullptr, kAllLoaded, 0), 0);
    EXPECT_EQ(m_chart, nullptr);
    EXPECT_EQ(fatalLine(), line);
    m_log.lines.clear();
    EXPECT_EQ(ReformatOSM(m_job, c.path.c_str(), (m_folder / "copy.osm").c_str()), 1);
    EXPECT_EQ(fatalLine(), line);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0);
  }
}

// Ids are signed 64-bit numbers: negative ones, which editors give new
// objects, stay distinct; one beyond the range stops the load naming it,
// where it once wrapped onto another element's id.
TEST_F(OsmFileTest, NegativeIdsStayDistinctAndIdsBeyondSixtyFourBitsStopTheLoad) {
  const std::string negative = "<node id=\"-5\" lat=\"47\" lon=\"9\"/>\n<node id=\"-77\" lat=\"47.001\" lon=\"9.001\"/>\n"
                               "<way id=\"-1\"><nd ref=\"-5\"/><nd ref=\"-77\"/>" +
                               tag("highway", "residential") + "</way>\n";
  ASSERT_EQ(load(osmFile(negative), kAllLoaded), 1) << fatalLine();
  EXPECT_EQ(fatalLine(), "");
  int lines = 0;
  for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f))
    lines += ch_GetFeatureGeomKind(f) == 2;
  EXPECT_EQ(lines, 1) << "the way over both nodes";
  const struct {
    const char* name;
    std::string text;
    const char* id;
  } beyond[] = {
      {"node id 2^64+1", osmFile("<node id=\"18446744073709551617\" lat=\"47\" lon=\"9\"/>\n"), "18446744073709551617"},
      {"node id 2^64+13345", osmFile(node(13345, 47, 9) + "<node id=\"18446744073709564961\" lat=\"47\" lon=\"9\"/>\n"),
       "18446744073709564961"},
      {"node id 2^63", osmFile("<node id=\"9223372036854775808\" lat=\"47\" lon=\"9\"/>\n"), "9223372036854775808"},
      {"nd ref below -2^63", osmFile(node(1, 47, 9) + "<way id=\"2\"><nd ref=\"1\"/><nd ref=\"-9223372036854775809\"/></way>\n"),
       "-9223372036854775809"},
      // Found while the elements are put in order, after pass I stopped at the disorder.
      {"node id 2^64+1 after nodes out of order",
       osmFile(node(2, 47, 9) + node(1, 47, 9) + "<node id=\"18446744073709551617\" lat=\"47\" lon=\"9\"/>\n"),
       "18446744073709551617"},
  };
  for (const auto& c : beyond) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.text, kAllLoaded), 0);
    EXPECT_EQ(m_chart, nullptr);
    EXPECT_NE(fatalLine().find("id " + std::string(c.id) + " is out of range (ids are signed 64-bit numbers)"),
              std::string::npos)
        << fatalLine();
  }
}

TEST_F(OsmFileTest, TimingLine) {
  std::int64_t clock = 0;
  m_job.clockMs = [&clock] { return (clock += 3725000) - 3725000; };
  load(osmFile(node(1, 47, 9)));
  EXPECT_TRUE(m_log.printed(m_path + " -- OSM loading time 1h02'05\"")) << m_log.lines.back();
  clock = 0;
  m_job.clockMs = [&clock] { return (clock += 59000) - 59000; };
  load(osmFile(node(1, 47, 9)));
  EXPECT_TRUE(m_log.printed(m_path + " -- OSM loading time 0'59\"")) << m_log.lines.back();
}

// The object of a class, with its geometry reference; the first one found.
const ChFeature* objectOf(_chart_* chart, int objectClass) {
  for (ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f))
    if (ch_GetFeatureCode(f) == objectClass) return f;
  return nullptr;
}

TEST_F(OsmFileTest, AClosedWayGivesOneEdgeToItselfAndAnArea) {
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001) + node(3, 47.001, 9.001) +
                            node(4, 47.001, 9.001) + node(5, 47.001, 9.000);
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3, 4, 5, 1}, tag("landuse", "forest"))), kAllLoaded), 1);
  const ChFeature* forest = objectOf(m_chart, 60450);
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(ch_GetFeatureGeomKind(forest), 3);
  const ChElementTables& t = *m_chart->topology.tables;
  EXPECT_EQ(t.edges.live, 1);
  EXPECT_EQ(t.nodes.live, 1);
  const ChEdgeRecord& edge = t.edges.records[1];
  EXPECT_EQ(edge.beginNode, edge.endNode);
  // Nodes 3 and 4 share a position: one point, not two.
  EXPECT_EQ(edge.vertexCount, 5);
}

// A node inside a way becomes a chart node (an edge ends there) when a second
// way passes it with other neighbours; one that retraces the same segment
// in either direction makes none. The neighbours are told apart whatever
// their ids (the last case differs from the first only above 32 bits).
TEST_F(OsmFileTest, AWayThroughANodeMakesAJunctionUnlessItRetracesTheSameSegment) {
  constexpr std::uint64_t kHigh = (std::uint64_t{1} << 32) + 1;
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001) + node(3, 47.000, 9.002) +
                            node(4, 47.001, 9.001) + node(5, 46.999, 9.001) + node(kHigh, 47.001, 9.000);
  const std::string road = tag("highway", "residential");
  const struct {
    std::vector<std::uint64_t> second;
    std::int32_t chartNodes;
  } cases[] = {
      {{1, 2, 3}, 2},      // the same segment
      {{3, 2, 1}, 2},      // the same segment backwards
      {{4, 2, 5}, 5},      // crossing at 2
      {{1, 2, 4}, 4},      // leaving the first way at 2
      {{3, 2, kHigh}, 4},  // leaving at 2 towards a node whose low 32 bits are 1
  };
  for (const auto& c : cases) {
    ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3}, road) + way(11, c.second, road))), 1);
    EXPECT_EQ(m_chart->topology.tables->nodes.live, c.chartNodes) << c.second[0] << "-" << c.second[2];
  }
}

TEST_F(OsmFileTest, UnclosedAreas) {
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001) + node(3, 47.001, 9.001);
  // A class that allows lines becomes a line silently.
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3}, tag("waterway", "riverbank"))), kAllLoaded | kOsmOptVerbose), 1);
  const ChFeature* river = objectOf(m_chart, 60380);
  ASSERT_NE(river, nullptr);
  EXPECT_EQ(ch_GetFeatureGeomKind(river), 2);
  for (const auto& line : m_log.lines) EXPECT_EQ(line.find("closed polygon"), std::string::npos) << line;
  // An area-only class is dropped...
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3}, tag("landuse", "forest"))), kAllLoaded), 1);
  EXPECT_EQ(objectOf(m_chart, 60450), nullptr);
  // ...or under 0x10 kept as a hidden line with a warning.
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3}, tag("landuse", "forest"))), kAllLoaded | kOsmOptUnknowns), 1);
  const ChFeature* kept = objectOf(m_chart, 60450);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(ch_GetFeatureGeomKind(kept), 2);
  std::uint8_t type = 0;
  const std::uint8_t* hidden = ch_FindAttrValue(ch_GetFeatureAttrList(kept), 1675, &type);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden[0], 1);
  EXPECT_TRUE(m_log.printedPrefix("* [")) ;
  bool warned = false;
  for (const auto& line : m_log.lines) warned = warned || line.find("way #10: cannot create closed polygon") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST_F(OsmFileTest, AWayOfMissingNodesIsDroppedWithAWarning) {
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001);
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 99}, tag("highway", "residential")) +
                         way(11, {1, 2}, tag("highway", "residential"))),
                 kAllLoaded),
            1);
  bool warned = false;
  for (const auto& line : m_log.lines) warned = warned || line.find("way #10: node #99 is missing, ignored") != std::string::npos;
  EXPECT_TRUE(warned);
  for (const auto& line : m_log.lines) EXPECT_EQ(line.find("way #11"), std::string::npos) << line;
}

TEST_F(OsmFileTest, ANodeOutsideTheBoundsCutsItsWay) {
  const double bounds[] = {47.5, 8.5, 46.5, 9.5};
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001) + node(3, 47.001, 9.6) +
                            node(4, 47.001, 9.000) + node(5, 47.0005, 9.0005, tag("amenity", "cafe"));
  ASSERT_EQ(load(osmFile(nodes + way(10, {1, 2, 3, 4, 1}, tag("landuse", "forest")) +
                         way(11, {1, 2, 3, 4}, tag("highway", "residential"))),
                 kAllLoaded, bounds),
            1);
  EXPECT_EQ(objectOf(m_chart, 60450), nullptr);  // a broken way gives no area
  const ChFeature* road = objectOf(m_chart, 60160);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(ch_GetFeatureGeomKind(road), 2);
  // The origin longitude comes from the whole file's range.
  EXPECT_NEAR(m_chart->projection->initCentreLon * 57.29577951308232, 9.0, 1e-9);
}

TEST_F(OsmFileTest, CoordinatesBeyondThirtyOneBitsAreRefused) {
  // 1,200 km apart at 1:1000: far beyond 2^30 chart units.
  const std::string text = osmFile(node(1, 47, 9) + node(2, 47, 25));
  EXPECT_EQ(load(text, kAllLoaded, nullptr, "far.osm", 1000), 0);
  EXPECT_EQ(m_chart, nullptr);
  const std::string fatal = fatalLine();
  EXPECT_NE(fatal.find("node #2: cannot accept coordinates: 47.000000s:25.000000"), std::string::npos) << fatal;
}

// The second and fifth passes take the elements from what the first kept,
// not from the file; their messages still name the element's line and an
// offset within it, as when the element was parsed.
TEST_F(OsmFileTest, MessagesOfTheLaterPassesNameTheElementsPlace) {
  const std::string nodes = node(1, 47, 9) + node(2, 47.0005, 9.0005);  // lines 3 and 4
  const std::string road = way(10, {1, 2}, tag("highway", "residential"));
  const struct {
    const char* name;
    std::string text;
    std::string message;
    std::string element;  // the text the message is about
    std::uint64_t line;
    double scale;
  } cases[] = {
      {"tagged node", osmFile(nodes + node(3, 47.0002, 9.0002, tag("amenity", "cafe") + tag("description", "\xE6\x97\xA5")) + road),
       "inproper symbols", "<node id=\"3\"", 5, 100000},
      // 1,200 km apart at 1:1000: node 2 does not fit the chart's coordinates.
      {"untagged node", osmFile(node(1, 47, 9) + node(2, 47, 25) + node(3, 47, 9.001) + road),
       "node #2: cannot accept coordinates", "<node id=\"2\"", 4, 1000},
      {"way", osmFile(nodes + road + way(11, {1, 99}, tag("highway", "residential"))), "way #11: node #99 is missing",
       "<way id=\"11\"", 6, 100000},
      {"relation member", osmFile(nodes + road + "<relation id=\"20\"><tag k=\"type\" v=\"route\"/><member/></relation>\n"),
       "relation #20 has no type-ref-role", "<member/>", 6, 100000},
  };
  for (const auto& c : cases) {
    load(c.text, kAllLoaded | kOsmOptVerbose, nullptr, "place.osm", c.scale);
    int found = 0;
    for (const ConversionMessage& record : m_log.records) {
      if (record.text.find(c.message) == std::string::npos) continue;
      ++found;
      EXPECT_EQ(record.line, c.line) << c.name;
      const std::size_t at = c.text.find(c.element);
      EXPECT_GE(record.offset, c.text.rfind('\n', at)) << c.name;
      EXPECT_LE(record.offset, c.text.find('\n', at)) << c.name;
    }
    EXPECT_GT(found, 0) << c.name;
  }
}

// Where the file holds more than nodes, ways and relations at the top level
// (another element among the nodes, inside a way or after the relations),
// the later passes parse it again instead of taking it from memory: the
// chart and the messages are the same.
TEST_F(OsmFileTest, ElementsBesideTheUsualOnesGiveTheSameChart) {
  const std::string nodes = node(1, 47, 9) + node(2, 47.0005, 9.0005, tag("amenity", "cafe")) + node(3, 47.001, 9.0);
  const std::string ways = way(10, {1, 2, 3}, tag("highway", "residential")) + way(11, {3, 1, 99}, tag("highway", "path"));
  // A member without type, ref and role and a missing node give messages.
  const std::string relation = "<relation id=\"20\"><member type=\"way\" ref=\"10\" role=\"\"/><member/>"
                               "<tag k=\"type\" v=\"route\"/></relation>\n";
  const auto messageTexts = [this] {
    std::vector<std::string> texts;
    for (const ConversionMessage& record : m_log.records) texts.push_back(record.text);
    return texts;
  };
  ASSERT_EQ(load(osmFile(nodes + ways + relation), kAllLoaded | kOsmOptVerbose), 1);
  const std::int32_t objects = ch_FeatureCount(m_chart->featureTable);
  const std::vector<std::string> messages = messageTexts();
  ASSERT_GE(messages.size(), 2u);
  const std::string note = "<note>a</note>\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"among the nodes", osmFile(node(1, 47, 9) + note + node(2, 47.0005, 9.0005, tag("amenity", "cafe")) +
                                  node(3, 47.001, 9.0) + ways + relation)},
      {"inside a way", osmFile(nodes + way(10, {1, 2, 3}, tag("highway", "residential") + note) +
                               way(11, {3, 1, 99}, tag("highway", "path")) + relation)},
      {"after the relations", osmFile(nodes + ways + relation + note)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(load(c.text, kAllLoaded | kOsmOptVerbose), 1) << c.name;
    EXPECT_EQ(ch_FeatureCount(m_chart->featureTable), objects) << c.name;
    EXPECT_EQ(messageTexts(), messages) << c.name;
    EXPECT_EQ(fatalLine(), "") << c.name;
  }
}

// The later passes take the ways and relations from what the first one kept,
// where numbers are stored as numbers: values and ids that only look like
// numbers (a leading zero, a sign, blanks, beyond 64 bits) must come back as
// the file wrote them, as when the file is parsed again.
TEST_F(OsmFileTest, NumbersOfTheWaysAndRelationsComeBackAsWritten) {
  const std::string nodes = node(1, 47, 9) + node(2, 47.0005, 9.0005) + node(3, 47.001, 9.0);
  std::string ways;
  const char* const values[] = {"0", "007", "7", "-5", "+5", " 12", "12 ", "18446744073709551616",
                                "9999999999999999999", "10000000000000000000", "1e3", ""};
  std::uint64_t id = 10;
  for (const char* value : values)
    ways += way(id++, {1, 2, 3}, tag("highway", "residential") + tag("name", value) + tag("ref", value));
  ways += "<way id=\"0030\"><nd ref=\"01\"/><nd ref=\" 2\"/><tag k=\"highway\" v=\"path\"/></way>\n";
  const std::string relation = "<relation id=\"40\"><member type=\"way\" ref=\"010\" role=\"\"/>"
                               "<tag k=\"type\" v=\"route\"/><tag k=\"name\" v=\"0040\"/></relation>\n";
  ASSERT_EQ(load(osmFile(nodes + ways + relation), kAllLoaded | kOsmOptVerbose), 1);
  const std::vector<std::string> kept = objectAttributes(m_chart);
  const std::uint32_t keptTopology = ch_ChartFingerprint(m_chart);
  // An element after the relations makes the later passes parse the file.
  ASSERT_EQ(load(osmFile(nodes + ways + relation + "<note>a</note>\n"), kAllLoaded | kOsmOptVerbose), 1);
  const std::vector<std::string> parsed = objectAttributes(m_chart);
  EXPECT_EQ(kept, parsed);
  // The nd refs written "01" and " 2" reach the same nodes.
  EXPECT_EQ(keptTopology, ch_ChartFingerprint(m_chart));
  // The name "007" kept its zeros (names are stored as UTF-16).
  const std::string zeroZeroSeven("0\0" "0\0" "7\0", 6);
  bool leadingZero = false;
  for (const std::string& object : kept) leadingZero = leadingZero || object.find(zeroZeroSeven) != std::string::npos;
  EXPECT_TRUE(leadingZero);
}

// What the first pass keeps of a way or relation is taken from its
// attributes by name, in whatever order the file writes them and beside
// others whose names differ by a letter; the later passes must see the
// chart a parse of the file gives (an inner ring read as outer, or a key
// taken from "key", would change the areas).
TEST_F(OsmFileTest, AttributesInAnyOrderAndLookalikeNamesGiveTheParsedChart) {
  const std::string nodes = node(1, 47, 9) + node(2, 47, 9.01) + node(3, 47.01, 9.01) + node(4, 47.01, 9) +
                            node(5, 47.004, 9.004) + node(6, 47.004, 9.006) + node(7, 47.006, 9.006) +
                            node(8, 47.006, 9.004);
  const auto nd = [](int ref, int lookalike) {
    return "<nd refs=\"" + std::to_string(lookalike) + "\" ref=\"" + std::to_string(ref) + "\" r=\"9\"/>";
  };
  const std::string outer = "<way idx=\"3\" id=\"10\" i=\"4\">" + nd(1, 5) + nd(2, 6) + nd(3, 7) + nd(4, 8) + nd(1, 5) +
                            "</way>\n";
  const std::string inner = "<way ids=\"10\" id=\"11\">" + nd(5, 1) + nd(6, 2) + nd(7, 3) + nd(8, 4) + nd(5, 1) +
                            "<tag vv=\"x\" v=\"no\" key=\"highway\" k=\"area\"/></way>\n";
  const std::string relation =
      "<relation id=\"20\">"
      "<member roles=\"inner\" role=\"outer\" refs=\"11\" ref=\"10\" types=\"node\" type=\"way\"/>"
      "<member rol=\"outer\" type=\"way\" ref=\"11\" role=\"inner\" typ=\"relation\"/>"
      "<tag v=\"multipolygon\" k=\"type\"/><tag kk=\"building\" vv=\"yes\" k=\"landuse\" v=\"forest\"/></relation>\n";
  const std::string text = osmFile(nodes + outer + inner + relation);
  ASSERT_EQ(load(text, kAllLoaded | kOsmOptVerbose), 1);
  const std::vector<std::string> kept = objectAttributes(m_chart);
  const std::uint32_t keptTopology = ch_ChartFingerprint(m_chart);
  ASSERT_FALSE(kept.empty());
  // An element after the relations makes the later passes parse the file.
  ASSERT_EQ(load(osmFile(nodes + outer + inner + relation + "<note>a</note>\n"), kAllLoaded | kOsmOptVerbose), 1);
  EXPECT_EQ(kept, objectAttributes(m_chart));
  EXPECT_EQ(keptTopology, ch_ChartFingerprint(m_chart));
}

// A bounds line across the date line after the first node changes how the
// nodes before it were read, so the later passes cannot take the kept nodes
// and parse the file again (the kept record is dropped): the chart is the one
// the bounds line gives when it comes first.
TEST_F(OsmFileTest, ABoundsLineAfterTheFirstNodeGivesTheSameChart) {
  const std::string bounds = "<bounds minlat=\"-20\" minlon=\"170\" maxlat=\"-10\" maxlon=\"-170\"/>\n";
  const std::string first = node(1, -15, 179.9, tag("amenity", "cafe"));
  const std::string rest = node(2, -15, -179.9) + node(3, -15.1, -179.8, tag("amenity", "cafe")) +
                           way(10, {1, 2, 3}, tag("highway", "residential"));
  const auto nodePositions = [this] {
    std::vector<std::pair<std::int32_t, std::int32_t>> positions;
    const ChNodeGroup& nodes = m_chart->topology.tables->nodes;
    for (std::int32_t i = 1; i < nodes.count; ++i) positions.emplace_back(nodes.records[i].x, nodes.records[i].y);
    return positions;
  };
  ASSERT_EQ(load(osmFile(bounds + first + rest), kAllLoaded), 1);
  const std::vector<std::string> boundsFirst = objectAttributes(m_chart);
  const auto positions = nodePositions();
  ASSERT_FALSE(positions.empty());
  ASSERT_EQ(load(osmFile(first + bounds + rest), kAllLoaded), 1);
  EXPECT_EQ(fatalLine(), "");
  EXPECT_EQ(objectAttributes(m_chart), boundsFirst);
  EXPECT_EQ(nodePositions(), positions);
}

TEST_F(OsmFileTest, RowsBeyondTheFieldLimitAreFatal) {
  m_tuning.max24 = 3;
  std::string nodes, ways;
  for (int i = 1; i <= 8; ++i) nodes += node(static_cast<std::uint64_t>(i), 47, 9 + i * 0.001);
  for (int i = 1; i <= 4; ++i)
    ways += way(static_cast<std::uint64_t>(100 + i), {static_cast<std::uint64_t>(2 * i - 1), static_cast<std::uint64_t>(2 * i)},
                tag("highway", "residential"));
  load(osmFile(nodes + ways), kAllLoaded);
  const std::string fatal = fatalLine();
  EXPECT_NE(fatal.find("does not fit its 24-bit field (limit 3)"), std::string::npos) << fatal;
}

// Two multipolygons over the same ways share one contour; one that begins
// with the same way and closes over another keeps its own.
TEST_F(OsmFileTest, MultipolygonsOverOneRingShareOneContour) {
  const std::string nodes = node(1, 47.000, 9.000) + node(2, 47.000, 9.001) + node(3, 47.001, 9.001) +
                            node(4, 47.001, 9.000) + node(5, 47.002, 9.000);
  const std::string ways = way(20, {1, 2, 3}) + way(21, {3, 4, 1}) + way(22, {3, 5, 1});
  const auto multipolygon = [](int id, int first, int second, const std::string& tags) {
    return "<relation id=\"" + std::to_string(id) + "\"><member type=\"way\" ref=\"" + std::to_string(first) +
           "\" role=\"outer\"/><member type=\"way\" ref=\"" + std::to_string(second) + "\" role=\"outer\"/>" +
           tag("type", "multipolygon") + tags + "</relation>\n";
  };
  const std::string relations = multipolygon(30, 20, 21, tag("landuse", "forest")) +
                                multipolygon(31, 20, 22, tag("landuse", "grass")) +
                                multipolygon(32, 20, 21, tag("building", "yes"));
  ASSERT_EQ(load(osmFile(nodes + ways + relations), kAllLoaded), 1);
  std::map<std::string, std::int32_t> contourOf;
  ChFeatureTable* table = m_chart->featureTable;
  const ChElementTables& t = *m_chart->topology.tables;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(f);
    if (!ref || (chRefBits(*ref) & 0x0F) != kChKindArea) continue;
    std::uint8_t type = 0;
    const auto* source = reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), 129, &type));
    const ChAreaRecord& area = t.areas.records[chRefIndex(*ref)];
    ASSERT_TRUE(source);
    ASSERT_EQ(area.refCount, 1) << source;
    contourOf[source] = chRefIndex(area.refs[0]);
  }
  ASSERT_EQ(contourOf.size(), 3u);
  EXPECT_EQ(contourOf["rel=30"], contourOf["rel=32"]);
  EXPECT_NE(contourOf["rel=30"], contourOf["rel=31"]);
}

}  // namespace
