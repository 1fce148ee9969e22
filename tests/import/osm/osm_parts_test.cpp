// The first pass on several threads (the file cut into parts at lines that
// begin a node, way or relation) gives what one parse gives: the same chart,
// the same messages with the same places, the same errors; where the file
// does not allow cutting it is parsed whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "chart/model/chart_digests.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/ring_status.h"
#include "tests/import/common/sample_data.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace osm_parts_test {

using osm_test::node;
using osm_test::objectAttributes;
using osm_test::osmFile;
using osm_test::OsmFileTest;
using osm_test::tag;
using osm_test::way;

using osm_test::kAllLoaded;

std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", value);
  return text;
}

std::string tagLine(const std::string& k, const std::string& v) { return "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n"; }

// Nodes, ways and relations as common tools write them: one element start
// per line, children indented on lines of their own.
struct Town {
  std::string nodes, ways, relations;
};

Town town(int columns, int rows) {
  Town t;
  const auto id = [columns](int column, int row) { return 1 + row * columns + column; };
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::string start = "  <node id=\"" + std::to_string(id(column, row)) + "\" version=\"2\" lat=\"" +
                                coordinate(47.1 + row * 0.0004) + "\" lon=\"" + coordinate(9.5 + column * 0.0004) + "\"";
      if ((column + row) % 5 != 0) {
        t.nodes += start + "/>\n";
        continue;
      }
      // A description the mapping refuses: a message placed at the node.
      const std::string refused = row == rows - 2 ? tagLine("description", "\xE6\x97\xA5") : "";
      t.nodes += start + ">\n" + tagLine("amenity", "cafe") + tagLine("name", "Cafe " + std::to_string(column)) + refused +
                 "  </node>\n";
    }
  }
  int way = 1000;
  for (int row = 0; row < rows; ++row) {
    t.ways += "  <way id=\"" + std::to_string(way++) + "\">\n";
    for (int column = 0; column < columns; ++column) t.ways += "    <nd ref=\"" + std::to_string(id(column, row)) + "\"/>\n";
    t.ways += tagLine("highway", row % 2 ? "residential" : "primary") + tagLine("name", "Street " + std::to_string(row)) + "  </way>\n";
  }
  // Closed blocks between the streets: buildings, one of them an outer ring.
  for (int row = 0; row + 1 < rows; row += 2) {
    for (int column = 0; column + 1 < columns; column += 3) {
      t.ways += "  <way id=\"" + std::to_string(way++) + "\">\n";
      for (const int node : {id(column, row), id(column + 1, row), id(column + 1, row + 1), id(column, row + 1), id(column, row)})
        t.ways += "    <nd ref=\"" + std::to_string(node) + "\"/>\n";
      t.ways += tagLine("building", "yes") + "  </way>\n";
    }
  }
  // A way with a missing node: a message placed at the way.
  t.ways += "  <way id=\"" + std::to_string(way++) + "\">\n    <nd ref=\"1\"/>\n    <nd ref=\"999999\"/>\n" +
            tagLine("highway", "path") + "  </way>\n";
  t.relations = "  <relation id=\"5000\">\n    <member type=\"way\" ref=\"1000\" role=\"\"/>\n    <member/>\n" +
                tagLine("type", "route") + "  </relation>\n" +
                "  <relation id=\"5001\">\n    <member type=\"way\" ref=\"1001\" role=\"from\"/>\n"
                "    <member type=\"node\" ref=\"" + std::to_string(id(0, 1)) + "\" role=\"via\"/>\n"
                "    <member type=\"way\" ref=\"1002\" role=\"to\"/>\n" +
                tagLine("restriction", "no_left_turn") + tagLine("type", "restriction") + "  </relation>\n";
  return t;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Lines that look like element starts, inside something that is no element.
std::string elementLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "  <node id=\"" + std::to_string(900000 + i) + "\" lat=\"47.2\" lon=\"9.6\"/>\n  <way id=\"" +
            std::to_string(900000 + i) + "\">\n";
  return text;
}

struct Load {
  int result = 0;
  std::uint32_t parts = 0;
  std::vector<std::string> objects;
  std::uint32_t topology = 0;
  std::vector<std::string> lines;
  std::vector<std::string> records;
};

// The same load as wanted: result and chart, and (unless told) the lines
// printed and the records reported.
void expectSameLoad(const Load& got, const Load& wanted, const std::string& what, bool messages = true) {
  EXPECT_EQ(got.result, wanted.result) << what;
  EXPECT_EQ(got.topology, wanted.topology) << what;
  EXPECT_EQ(got.objects, wanted.objects) << what;
  if (!messages) return;
  EXPECT_EQ(got.lines, wanted.lines) << what;
  EXPECT_EQ(got.records, wanted.records) << what;
}

class OsmPartsTest : public OsmFileTest {
 protected:
  Load loadWith(const std::string& text, unsigned threads, const double* bounds = nullptr, double scale = 100000,
                std::uint64_t partBytes = 64) {
    m_tuning.threads = threads;
    m_tuning.partBytes = partBytes;
    m_job.clockMs = [] { return std::int64_t{0}; };
    Load out;
    out.result = load(text, kAllLoaded | kOsmOptVerbose, bounds, "test.osm", scale);
    out.parts = m_tuning.parsedParts;
    if (m_chart) {
      out.objects = objectAttributes(m_chart);
      out.topology = ch_ChartFingerprint(m_chart);
    }
    out.lines = m_log.lines;
    for (const ConversionMessage& record : m_log.records)
      out.records.push_back(std::to_string(static_cast<int>(record.severity)) + " " +
                            std::to_string(static_cast<int>(record.code)) + " " + record.text + " [" +
                            std::to_string(record.line.value_or(0)) + "] @" + std::to_string(record.offset));
    return out;
  }
};

// The elements of a block (nodes, ways or relations, one start per line at
// the block's indent) in the other order: descending ids.
std::string reversedElements(const std::string& block) {
  std::vector<std::string> elements;
  for (std::size_t at = 0; at < block.size();) {
    std::size_t next = at;
    while ((next = block.find("\n  <", next + 1)) != std::string::npos && block[next + 4] == '/') {
    }
    const std::size_t end = next == std::string::npos ? block.size() : next + 1;
    elements.push_back(block.substr(at, end - at));
    at = end;
  }
  std::string out;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) out += *it;
  return out;
}

// Tools write nodes, relations, ways, or ids in any order: such a file loads
// to the chart of its ordered copy, read on one thread or in parts, and
// leaves nothing beside it.
TEST_F(OsmPartsTest, ElementsInAnyOrderGiveTheOrderedFilesChart) {
  const Town t = town(24, 14);
  const std::string header = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"test\">\n"
                             "  <bounds minlat=\"47.09\" minlon=\"9.49\" maxlat=\"47.11\" maxlon=\"9.52\"/>\n";
  const Load ordered = loadWith(header + t.nodes + t.ways + t.relations + "</osm>\n", 1);
  ASSERT_EQ(ordered.result, 1);
  const std::size_t wayHalf = t.ways.find("  <way", t.ways.size() / 2);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"nodes, relations, ways", header + t.nodes + t.relations + t.ways + "</osm>\n"},
      {"ways, nodes, relations", header + t.ways + t.nodes + t.relations + "</osm>\n"},
      {"a node among the ways", header + t.nodes.substr(0, t.nodes.rfind("  <node")) + t.ways.substr(0, wayHalf) +
                                    t.nodes.substr(t.nodes.rfind("  <node")) + t.ways.substr(wayHalf) + t.relations + "</osm>\n"},
      {"descending ids", header + reversedElements(t.nodes) + reversedElements(t.ways) + reversedElements(t.relations) +
                             "</osm>\n"},
      {"relations, ways, nodes, descending", header + reversedElements(t.relations) + reversedElements(t.ways) +
                                                 reversedElements(t.nodes) + "</osm>\n"},
  };
  for (const auto& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      const std::string what = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      const Load got = loadWith(c.text, threads);
      expectSameLoad(got, ordered, what, false);
      const bool told = std::any_of(got.lines.begin(), got.lines.end(), [](const std::string& line) {
        return line.find("elements out of order") != std::string::npos;
      });
      EXPECT_TRUE(told) << what;
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(m_path).parent_path()))
        EXPECT_EQ(entry.path().filename(), "test.osm") << what << ": no copy is left";
    }
  }
}

TEST_F(OsmPartsTest, PartsParsedApartGiveWhatOneParseGives) {
  const Town t = town(24, 14);
  const std::string header = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"test\">\n"
                             "  <bounds minlat=\"47.09\" minlon=\"9.49\" maxlat=\"47.11\" maxlon=\"9.52\"/>\n";
  const std::string plain = header + t.nodes + t.ways + t.relations + "</osm>\n";
  const std::size_t half = t.nodes.size() / 2, nodeLine = t.nodes.find("  <node", half);
  const std::string early = t.nodes.substr(0, nodeLine), late = t.nodes.substr(nodeLine);
  const std::size_t wayHalf = t.ways.find("  <way", t.ways.size() / 2);
  const std::string firstWays = t.ways.substr(0, wayHalf), lastWays = t.ways.substr(wayHalf);
  const struct {
    const char* name;
    std::string text;
    bool cut;  // the file is parsed in parts
  } cases[] = {
      {"plain", plain, true},
      {"CR LF line ends", withCrLf(plain), true},
      {"no bounds, no declaration", "<osm>\n" + t.nodes + t.ways + t.relations + "</osm>", true},
      {"comments and text between elements",
       header + early + "  <!-- a note -->\n  text\n" + late + firstWays + "  <!-- -->\n" + lastWays + t.relations + "</osm>\n",
       true},
      {"a long comment of element lines", header + early + "<!--\n" + elementLines(80) + "-->\n" + late + t.ways + t.relations + "</osm>\n",
       false},
      {"a CDATA section of element lines",
       header + t.nodes + firstWays + "<![CDATA[\n" + elementLines(80) + "]]>\n" + lastWays + t.relations + "</osm>\n", false},
      {"a processing instruction over lines", header + t.nodes + t.ways + "<?note\n" + elementLines(80) + "?>\n" + t.relations + "</osm>\n",
       false},
      {"broken XML in a later part", header + early + "  <node id=\"77777\" lat=\"47.1\" lon=47.1/>\n" + late + t.ways + "</osm>\n", false},
      {"an unclosed element in a later part", header + t.nodes + firstWays + "  <way id=\"77777\">\n" + lastWays + "</osm>\n", false},
      {"a coordinate refused in a later part", header + early + "  <node id=\"77777\" lat=\"4x7\" lon=\"9.5\"/>\n" + late + t.ways + "</osm>\n",
       false},
      {"the end missing", header + t.nodes + t.ways, false},
      {"junk after the end", plain + "<osm/>\n", false},
      {"an element inside a way", header + t.nodes + firstWays.substr(0, firstWays.size() - 9) + "    <note/>\n  </way>\n" + lastWays + t.relations + "</osm>\n",
       false},
      {"bounds after the first node",
       "<osm>\n" + early + "  <bounds minlat=\"47.09\" minlon=\"9.49\" maxlat=\"47.11\" maxlon=\"9.52\"/>\n" + late + t.ways + "</osm>\n", false},
      {"another encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<osm>\n" + early +
                               "  <node id=\"77777\" lat=\"47.1\" lon=\"9.5\">\n    <tag k=\"name\" v=\"Caf\xE9\"/>\n"
                               "    <tag k=\"amenity\" v=\"cafe\"/>\n  </node>\n" + late + t.ways + "</osm>\n",
       false},
      {"a document type", "<!DOCTYPE osm>\n<osm>\n" + t.nodes + t.ways + "</osm>\n", false},
      {"a node on the root's line", "<osm><node id=\"77777\" lat=\"47.1\" lon=\"9.5\"/>\n" + t.nodes + t.ways + "</osm>\n", false},
  };
  for (const auto& c : cases) {
    const Load whole = loadWith(c.text, 1);
    EXPECT_EQ(whole.parts, 1u) << c.name;
    const Load parted = loadWith(c.text, 4);
    if (c.cut) EXPECT_GE(parted.parts, 4u) << c.name;
    else EXPECT_EQ(parted.parts, 1u) << c.name;
    expectSameLoad(parted, whole, c.name);
    if (c.cut) {
      EXPECT_GT(whole.objects.size(), 100u) << c.name;
    }
  }
  // Bounds given to the load leave the nodes outside out of the counts each
  // part makes.
  const double bounds[] = {47.1031, 9.5011, 47.1009, 9.5061};  // north, west, south, east
  const Load whole = loadWith(plain, 1, bounds);
  const Load parted = loadWith(plain, 4, bounds);
  EXPECT_GE(parted.parts, 4u);
  ASSERT_EQ(whole.result, 1);
  EXPECT_GT(whole.objects.size(), 10u);
  expectSameLoad(parted, whole, "bounds given");
  EXPECT_LT(whole.objects.size(), loadWith(plain, 1).objects.size());
}

// The nodes kept by the first pass are stored on several threads, a kept
// block each, with their tags' objects counted there; a node nested in
// another element makes the later passes parse the file and store each node
// as they read it: the same chart either way (the nested node is used by
// nothing).
TEST_F(OsmPartsTest, KeptNodesAreStoredAsParsedOnes) {
  const Town t = town(140, 120);
  const std::string header = "<osm version=\"0.6\">\n";
  const std::size_t nodeLine = t.nodes.find("  <node", t.nodes.size() / 3);
  // With bounds given to the load, the nodes outside take no record.
  const double bounds[] = {47.1300, 9.5011, 47.1009, 9.5400};  // north, west, south, east
  for (const double* given : {static_cast<const double*>(nullptr), bounds}) {
    const Load kept = loadWith(header + t.nodes + t.ways + "</osm>\n", 4, given);
    const Load keptWhole = loadWith(header + t.nodes + t.ways + "</osm>\n", 1, given);  // one block, several jobs
    const Load parsed = loadWith(
        header + t.nodes.substr(0, nodeLine) + "  <note><node id=\"888888\" lat=\"47.1002\" lon=\"9.5002\"/></note>\n" +
            t.nodes.substr(nodeLine) + t.ways + "</osm>\n",
        1, given);
    EXPECT_GE(kept.parts, 4u);
    ASSERT_EQ(kept.result, 1);
    EXPECT_GT(kept.objects.size(), 100u);
    // The nested node's line moves the places of what comes after it.
    expectSameLoad(kept, parsed, "four threads", false);
    expectSameLoad(keptWhole, parsed, "one thread", false);
  }
}

// A node the chart cannot take stops the load at that node, after what the
// nodes before it gave, however the stretches of the run fall to threads:
// the same messages on one thread and on four, and as when the nodes are
// parsed (a run without ways after it is not kept), but for the offset
// within the element. At 1:1000 a node 1,200 km east of the town does not
// fit.
TEST_F(OsmPartsTest, ARefusedKeptNodeIsReportedAsAParsedOne) {
  const Town t = town(70, 60);  // a few stretches of the run
  const std::string far = "  <node id=\"900001\" lat=\"47.1\" lon=\"25\"/>\n";
  const std::string farTagged = "  <node id=\"900002\" lat=\"47.1\" lon=\"25.5\">\n" + tagLine("amenity", "cafe") + "  </node>\n";
  const std::string warned = "  <node id=\"900003\" lat=\"47.1\" lon=\"9.5\">\n" + tagLine("amenity", "cafe") +
                             tagLine("description", "\xE6\x97\xA5") + "  </node>\n";
  const auto at = [&t](std::size_t share) { return t.nodes.find("  <node", t.nodes.size() * share / 3); };
  const auto inserted = [&t, &at](std::size_t share, const std::string& text) {
    return t.nodes.substr(0, at(share)) + text + t.nodes.substr(at(share));
  };
  const std::string twoRefused =
      t.nodes.substr(0, at(1)) + far + t.nodes.substr(at(1), at(2) - at(1)) + farTagged + t.nodes.substr(at(2));
  const struct {
    const char* name;
    std::string nodes;
  } cases[] = {
      {"an untagged node late in the run", inserted(2, warned + far)},
      {"a tagged node late in the run", inserted(2, warned + farTagged)},
      {"the first node", far + t.nodes},
      {"two nodes, the first reported", twoRefused},
  };
  const std::string header = "<osm version=\"0.6\">\n";
  const auto placesByLine = [](std::vector<std::string> records) {
    for (std::string& record : records) record.erase(record.rfind(" @"));
    return records;
  };
  for (const auto& c : cases) {
    const Load parsed = loadWith(header + c.nodes + "</osm>\n", 4, nullptr, 1000);
    ASSERT_FALSE(parsed.records.empty()) << c.name;
    EXPECT_NE(parsed.records.back().find("cannot accept coordinates"), std::string::npos) << parsed.records.back();
    const Load one = loadWith(header + c.nodes + t.ways + "</osm>\n", 1, nullptr, 1000);
    const Load four = loadWith(header + c.nodes + t.ways + "</osm>\n", 4, nullptr, 1000);
    EXPECT_GE(four.parts, 4u) << c.name;
    expectSameLoad(four, one, c.name);
    EXPECT_EQ(one.result, parsed.result) << c.name;
    EXPECT_EQ(one.lines, parsed.lines) << c.name;
    EXPECT_EQ(placesByLine(one.records), placesByLine(parsed.records)) << c.name;
  }
}

// The ways' tag mapping is counted ahead on other threads, a block of the
// kept ways at a time (ways with long tags fill several blocks, and some
// way's records run on into the next one): the same chart and messages as
// when it is counted at each way on one thread.
TEST_F(OsmPartsTest, WaysMappedAheadGiveWhatEachWayGives) {
  constexpr int kColumns = 60, kWays = 1500;
  std::string nodes, ways;
  for (int i = 0; i < kColumns * 2; ++i) nodes += node(1 + i, 47.1 + (i / kColumns) * 0.001, 9.5 + (i % kColumns) * 0.0005);
  const std::string filler(1200, 'x');
  const char* const kinds[][2] = {{"highway", "residential"}, {"building", "yes"}, {"landuse", "forest"},
                                  {"highway", "proposed"},    {"unknown", "tag"},  {"", ""}};
  for (int w = 0; w < kWays; ++w) {
    std::vector<std::uint64_t> refs;
    for (int i = 0; i < 8; ++i) refs.push_back(1 + (w * 7 + i) % (kColumns * 2));
    refs.push_back(refs.front());
    const auto& kind = kinds[w % std::size(kinds)];
    std::string tags = *kind[0] ? tag(kind[0], kind[1]) : "";
    if (*kind[0]) tags += tag("name", "Way " + std::to_string(w)) + tag("layer", std::to_string(w % 3)) + tag("note", filler);
    ways += way(100000 + w, refs, tags);
  }
  const std::string text = osmFile(nodes + ways);
  ASSERT_GT(text.size(), std::size_t{3} << 19);  // over a megabyte of kept ways
  const Load one = loadWith(text, 1, nullptr, 100000, std::uint64_t{1} << 30);
  const Load four = loadWith(text, 4, nullptr, 100000, std::uint64_t{1} << 30);
  ASSERT_EQ(one.result, 1);
  EXPECT_EQ(four.parts, 1u);
  EXPECT_GT(one.objects.size(), static_cast<std::size_t>(kWays / 2));
  expectSameLoad(four, one, "four threads");
}

// Nests of three areas of one class, in two file orders (middle, inner,
// outer; and outer, inner, middle, where the middle one's rise must be
// followed by the inner one's), enough of them that the area comparisons
// fall to several jobs: each inner area is drawn above its middle one and
// that above the outer one, the same on one thread as on four.
TEST_F(OsmPartsTest, NestedAreasRiseAboveTheirContainersOnOneThreadAndOnFour) {
  constexpr int kNests = 150;
  enum Size { kMiddle, kInner, kOuter };
  const double halves[] = {0.003, 0.002, 0.004};
  const Size orders[2][3] = {{kMiddle, kInner, kOuter}, {kOuter, kInner, kMiddle}};
  std::string nodes, ways;
  std::map<std::string, Size> sizeOf;
  for (int g = 0; g < kNests; ++g) {
    const double lat = 47.0, lon = 9.0 + 0.01 * g;
    for (int k = 0; k < 3; ++k) {
      const Size size = orders[g % 2][k];
      const std::uint64_t first = static_cast<std::uint64_t>(g) * 100 + k * 10 + 1;
      const double h = halves[size];
      nodes += node(first, lat - h, lon - h) + node(first + 1, lat - h, lon + h) + node(first + 2, lat + h, lon + h) +
               node(first + 3, lat + h, lon - h);
      const std::uint64_t id = static_cast<std::uint64_t>(g) * 10 + k + 1;
      ways += way(id, {first, first + 1, first + 2, first + 3, first}, tag("landuse", "forest"));
      sizeOf["way=" + std::to_string(id)] = size;
    }
  }
  const std::string text = osmFile(nodes + ways);
  const Load one = loadWith(text, 1);
  ASSERT_EQ(one.result, 1);
  std::map<std::string, int> priority;
  std::vector<std::array<int, 3>> nests(kNests);
  for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f)) {
    if (ch_GetFeatureCode(f) != 60450) continue;
    std::uint8_t type = 0;
    const auto* source = reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), 129, &type));
    const std::uint8_t* value = ch_FindAttrValue(ch_GetFeatureAttrList(f), 1653, &type);
    ASSERT_TRUE(source && value);
    const int id = std::atoi(source + 4);
    nests[(id - 1) / 10][sizeOf[source]] = value[0] | value[1] << 8;
    priority[source] = value[0] | value[1] << 8;
  }
  ASSERT_EQ(priority.size(), 3u * kNests);
  for (int g = 0; g < kNests; ++g) {
    EXPECT_GT(nests[g][kInner], nests[g][kMiddle]) << "nest " << g;
    EXPECT_GT(nests[g][kMiddle], nests[g][kOuter]) << "nest " << g;
  }
  const Load four = loadWith(text, 4);
  EXPECT_EQ(four.objects, one.objects);
  EXPECT_EQ(four.topology, one.topology);
  EXPECT_EQ(four.lines, one.lines);
}

TEST_F(OsmPartsTest, TheSampleGivesTheSameChartOnOneFourAndEightThreads) {
  const std::string path = import_test::sampleOsm().string();
  ASSERT_FALSE(path.empty());
  m_job.clockMs = [] { return std::int64_t{0}; };
  const unsigned threads[] = {1, 4, 8};
  Load results[std::size(threads)];
  for (std::size_t i = 0; i < std::size(threads); ++i) {
    m_tuning.threads = threads[i];
    m_tuning.partBytes = 1u << 18;  // parts enough for eight threads
    m_log = {};
    closeChart();
    ASSERT_EQ(LoadOSM(m_job, path.c_str(), &m_chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0, &m_tuning), 1);
    results[i].parts = m_tuning.parsedParts;
    results[i].objects = objectAttributes(m_chart);
    results[i].topology = ch_ChartFingerprint(m_chart);
    results[i].lines = m_log.lines;
  }
  EXPECT_EQ(results[0].parts, 1u);
  for (std::size_t i = 1; i < std::size(threads); ++i) {
    EXPECT_GT(results[i].parts, results[i - 1].parts) << threads[i];
    EXPECT_EQ(results[i].topology, results[0].topology) << threads[i];
    EXPECT_EQ(results[i].objects, results[0].objects) << threads[i];
    EXPECT_EQ(results[i].lines, results[0].lines) << threads[i];
  }
}

// A grid of groups, each a road with a piece of no length in the middle (two
// nodes at one place, each a junction with a side road) and a building drawn
// one way round or the other, some crossing themselves, every fiftieth way
// with a second area object; a multipolygon after the ways takes one building
// as its outer ring. Enough of them for many jobs and more than one window of
// edge checks. The pieces are cleared; every contour bounding an area ends
// checked and closed, with the orientation and crossing of its drawing, every
// area's ring valid as its contour's flags say; and all of it, edges, flags,
// objects and messages, is the same on one thread as on four.
TEST_F(OsmPartsTest, ClearedPiecesAndCheckedContoursAreAlikeOnOneThreadAndOnFour) {
  constexpr int kGroups = 11000;
  std::string nodes, ways;
  for (int g = 0; g < kGroups; ++g) {
    const double lat = 47.0 + 0.004 * (g / 100), lon = 9.0 + 0.003 * (g % 100);
    const std::uint64_t n = static_cast<std::uint64_t>(g) * 20 + 1;
    nodes += node(n, lat, lon) + node(n + 1, lat + 0.0005, lon) + node(n + 2, lat + 0.0005, lon) +
             node(n + 3, lat + 0.001, lon) + node(n + 4, lat + 0.0005, lon - 0.0005) +
             node(n + 5, lat + 0.0005, lon + 0.0005);
    nodes += node(n + 6, lat, lon + 0.001) + node(n + 7, lat, lon + 0.0015) + node(n + 8, lat + 0.0005, lon + 0.0015) +
             node(n + 9, lat + 0.0005, lon + 0.001);
    const std::uint64_t w = static_cast<std::uint64_t>(g) * 10 + 1;
    ways += way(w, {n, n + 1, n + 2, n + 3}, tag("highway", "residential"));
    ways += way(w + 1, {n + 4, n + 1}, tag("highway", "service")) + way(w + 2, {n + 2, n + 5}, tag("highway", "service"));
    const std::vector<std::uint64_t> around =
        g % 7 == 3   ? std::vector<std::uint64_t>{n + 6, n + 8, n + 7, n + 9, n + 6}   // crossing itself
        : g % 2 == 0 ? std::vector<std::uint64_t>{n + 6, n + 7, n + 8, n + 9, n + 6}   // one way round
                     : std::vector<std::uint64_t>{n + 6, n + 9, n + 8, n + 7, n + 6};  // the other
    ways += way(w + 3, around, g % 50 == 0 ? tag("building", "yes") + tag("landuse", "forest") : tag("building", "yes"));
  }
  const std::string relation = "<relation id=\"1\"><member type=\"way\" ref=\"4\" role=\"outer\"/>" +
                               tag("type", "multipolygon") + tag("landuse", "grass") + "</relation>\n";
  const std::string text = osmFile(nodes + ways + relation);
  const auto edgesOf = [this] {
    std::vector<std::string> out;
    const ChElementTables& t = *m_chart->topology.tables;
    for (std::int32_t e = 1; e < t.edges.count; ++e) {
      const ChEdgeRecord& r = t.edges.records[e];
      std::string text = std::to_string(r.flags) + " " + std::to_string(r.beginNode) + "-" + std::to_string(r.endNode);
      for (std::int32_t i = 0; i < r.vertexCount; ++i)
        text += " " + std::to_string(r.vertices[i].x) + "," + std::to_string(r.vertices[i].y);
      if (t.edges.problemPoints)
        text += " @" + std::to_string(t.edges.problemPoints[e].x) + "," + std::to_string(t.edges.problemPoints[e].y);
      out.push_back(text);
    }
    return out;
  };
  const auto contours = [this] {
    std::vector<std::string> out;
    const ChElementTables& t = *m_chart->topology.tables;
    for (std::int32_t a = 1; a < t.areas.count; ++a) {
      const ChAreaRecord& area = t.areas.records[a];
      if (!(area.flags & kChElemLive)) continue;
      for (std::int32_t i = 0; i < area.refCount; ++i) {
        const ChElementRef ref = area.refs[i];
        const std::uint16_t flags = (ref & kChKindEdge) ? t.edges.records[chRefIndex(ref)].flags
                                                        : t.lines.records[chRefIndex(ref)].flags;
        EXPECT_EQ(flags & (kChElemChecked | kChElemClosedRing), kChElemChecked | kChElemClosedRing) << "area " << a;
        EXPECT_EQ((ref & kChRingValid) != 0, ch_IsClosedRingFlags(flags) != 0) << "area " << a;
        out.push_back(std::to_string(a) + ":" + std::to_string(ref) + ":" + std::to_string(flags));
      }
    }
    return out;
  };
  const Load one = loadWith(text, 1);
  ASSERT_EQ(one.result, 1);
  const std::vector<std::string> edgesOne = edgesOf();
  ASSERT_GT(edgesOne.size(), 65536u);
  std::size_t live = 0;
  for (std::int32_t e = 1; e < m_chart->topology.tables->edges.count; ++e) {
    const ChEdgeRecord& r = m_chart->topology.tables->edges.records[e];
    if (!(r.flags & kChElemLive)) continue;
    ++live;
    EXPECT_FALSE(r.flags & kChElemDegenerate) << e;
  }
  EXPECT_EQ(live, 5u * kGroups);  // each group's piece of no length gone
  const std::vector<std::string> ringsOne = contours();
  EXPECT_GT(ringsOne.size(), static_cast<std::size_t>(kGroups));
  // Both ways round and the crossings are told apart.
  std::map<std::uint16_t, int> kinds;
  const ChElementTables& t = *m_chart->topology.tables;
  for (std::int32_t l = 1; l < t.lines.count; ++l)
    if (t.lines.records[l].flags & kChElemLive)
      ++kinds[t.lines.records[l].flags & (kChElemClosedRing | kChElemOrientation | kChElemSelfCrossing)];
  EXPECT_GT(kinds[kChElemClosedRing], 0);
  EXPECT_GT(kinds[kChElemClosedRing | kChElemOrientation], 0);
  EXPECT_GT(kinds[kChElemClosedRing | kChElemSelfCrossing] + kinds[kChElemClosedRing | kChElemSelfCrossing | kChElemOrientation], 0);
  const Load four = loadWith(text, 4);
  EXPECT_EQ(edgesOf(), edgesOne);
  EXPECT_EQ(contours(), ringsOne);
  EXPECT_EQ(four.objects, one.objects);
  EXPECT_EQ(four.topology, one.topology);
  EXPECT_EQ(four.lines, one.lines);
  EXPECT_EQ(four.records, one.records);
}

}  // namespace osm_parts_test
