// osm_box_cut as the country job runs it: its extracts equal byte for byte
// those of `osmium extract -s smart -S types=multipolygon,boundary` on the
// same boxes (the sample in four cells; a small file with a node on a shared
// edge, a way that leaves its box and comes back, relations whose members lie
// in other boxes or outside every box, a relation's parent, an empty box),
// an input out of order is refused in the words the country job looks for
// (one with an editor's negative ids as well),
// and a region list it cannot take is refused naming the line.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/program_run.h"
#include "tests/common/test_paths.h"

namespace {

namespace fs = std::filesystem;

struct Box {
  std::string file;
  std::string numbers;  // "west, south, east, north"
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string osmiumGenerator() {
  std::string version = kwtest::commandOutput("osmium --version");
  version = version.substr(0, version.find('\n'));
  const std::string prefix = "osmium version ";
  return version.rfind(prefix, 0) == 0 ? "osmium/" + version.substr(prefix.size()) : "";
}

// The boxes cut by osmium into folder/osmium and by osm_box_cut into
// folder/ours; the programs' output, empty when both succeeded.
std::string cutBoth(const fs::path& folder, const fs::path& input, const std::vector<Box>& boxes) {
  fs::create_directories(folder / "osmium");
  fs::create_directories(folder / "ours");
  std::string list, config = "{\"directory\": \"" + (folder / "osmium").string() + "\", \"extracts\": [\n";
  for (const Box& box : boxes) {
    const std::string region = "\"bbox\": [" + box.numbers + "]";
    list += box.file + "\t" + box.file + " title\t" + region + "\n";
    config += std::string(&box == &boxes.front() ? "" : ",\n") + "{\"output\": \"" + box.file +
              ".osm\", \"output_format\": \"osm,add_metadata=false\", " + region + "}";
  }
  writeText(folder / "regions.txt", list);
  writeText(folder / "cut.json", config + "\n]}\n");
  const auto osmium = kwtest::runProgramAt("osmium", {"extract", "-O", "-c", (folder / "cut.json").string(), "-s",
                                                      "smart", "-S", "types=multipolygon,boundary", input.string()});
  const auto ours = kwtest::runProgram("osm_box_cut", {"--format", "osm,add_metadata=false", "--generator",
                                                       osmiumGenerator(), input.string(),
                                                       (folder / "regions.txt").string(), (folder / "ours").string()});
  if (osmium.exitCode != 0 || ours.exitCode != 0) return "osmium: " + osmium.output + "\nosm_box_cut: " + ours.output;
  return {};
}

// The first line in which two texts differ, "" when they are the same (the
// extracts are megabytes: a full comparison's report would be too).
std::string firstDifference(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return {};
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  const auto lineOf = [at](const std::string& text) {
    const auto start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const auto begin = start == std::string::npos || at == 0 ? 0 : start + 1;
    return text.substr(begin, text.find('\n', begin) - begin);
  };
  return "at byte " + std::to_string(at) + ": ours \"" + lineOf(ours) + "\", osmium's \"" + lineOf(theirs) + "\"";
}

void expectSameExtracts(const fs::path& folder, const std::vector<Box>& boxes) {
  for (const Box& box : boxes) {
    const std::string theirs = readText(folder / "osmium" / (box.file + ".osm"));
    ASSERT_FALSE(theirs.empty()) << box.file;
    EXPECT_EQ(firstDifference(readText(folder / "ours" / (box.file + ".osm")), theirs), "") << box.file;
  }
}

bool holds(const std::string& extract, const std::string& element) {
  return extract.find("  <" + element + "\"") != std::string::npos;
}

// West [0,1] and east [1,2] share the edge x = 1; nothing lies in the third box.
const std::vector<Box> kEdgeBoxes = {{"West", "0, 0, 1, 1"}, {"East", "1, 0, 2, 1"}, {"Empty", "10, 10, 11, 11"}};

const char* const kEdgeFile = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="test">
  <node id="1" lat="0.5" lon="0.5"><tag k="name" v="A &amp; &quot;B&quot;"/></node>
  <node id="2" lat="0.5" lon="1"/>
  <node id="3" lat="0.5" lon="1.5"/>
  <node id="4" lat="2" lon="0.5"/>
  <node id="5" lat="0.2" lon="0.2"/>
  <node id="6" lat="0.5" lon="3"/>
  <node id="7" lat="0.8" lon="1.8"/>
  <node id="8" lat="5" lon="5"/>
  <node id="9" lat="5" lon="6"/>
  <node id="10" lat="0" lon="0"/>
  <node id="11" lat="1" lon="2"/>
  <way id="10"><nd ref="1"/><nd ref="4"/><nd ref="5"/><tag k="highway" v="track"/></way>
  <way id="11"><nd ref="3"/><nd ref="6"/></way>
  <way id="12"><nd ref="8"/><nd ref="9"/><nd ref="8"/></way>
  <way id="13"><nd ref="2"/><nd ref="3"/></way>
  <relation id="1"><member type="way" ref="10" role="outer"/><member type="way" ref="12" role="inner"/><tag k="type" v="multipolygon"/></relation>
  <relation id="2"><member type="node" ref="7" role=""/><member type="node" ref="10" role=""/><tag k="type" v="route"/></relation>
  <relation id="3"><member type="way" ref="11" role="outer"/><member type="node" ref="4" role="admin_centre"/><tag k="type" v="boundary"/></relation>
  <relation id="4"><member type="relation" ref="1" role=""/><tag k="type" v="collection"/></relation>
  <relation id="5"><member type="node" ref="8" role=""/></relation>
  <relation id="6"><member type="way" ref="11" role="outer"/><member type="way" ref="10" role="outer"/><tag k="type" v="multipolygon"/></relation>
</osm>
)";

TEST(CountryJobBoxCut, TheSampleInFourCellsIsCutAsOsmiumCutsIt) {
  const kwtest::ScratchFolder folder("box_cut_sample");
  const fs::path sample = folder.path() / "sample.osm";
  const fs::path packed = kwtest::testDataDir() / ".." / ".." / "data" / "sample" / "liechtenstein-2013-08-03.osm.bz2";
  ASSERT_EQ(kwtest::shellExitCode("bzip2 -dc " + kwtest::shellQuote(packed.string()) + " > " +
                                  kwtest::shellQuote(sample.string())),
            0);
  // The cells of the country job's 2 x 2 grid over the sample's bounds: ways
  // and multipolygons cross their edges.
  const std::vector<Box> cells = {{"A1", "9.4710780, 47.1595090, 9.5536475, 47.2712800"},
                                  {"B1", "9.5536475, 47.1595090, 9.6362170, 47.2712800"},
                                  {"A2", "9.4710780, 47.0477400, 9.5536475, 47.1595090"},
                                  {"B2", "9.5536475, 47.0477400, 9.6362170, 47.1595090"}};
  ASSERT_EQ(cutBoth(folder.path(), sample, cells), "");
  expectSameExtracts(folder.path(), cells);
}

TEST(CountryJobBoxCut, EdgesOutsideNodesAndRelationMembersAreCutAsOsmiumCutsThem) {
  const kwtest::ScratchFolder folder("box_cut_edges");
  const fs::path input = folder.path() / "edges.osm";
  writeText(input, kEdgeFile);
  ASSERT_EQ(cutBoth(folder.path(), input, kEdgeBoxes), "");
  expectSameExtracts(folder.path(), kEdgeBoxes);

  const std::string west = readText(folder.path() / "ours" / "West.osm");
  const std::string east = readText(folder.path() / "ours" / "East.osm");
  // A node on the shared edge lies in both boxes, a corner in its box.
  EXPECT_TRUE(holds(west, "node id=\"2") && holds(east, "node id=\"2"));
  EXPECT_TRUE(holds(west, "node id=\"10") && holds(east, "node id=\"11"));
  // The way that leaves the west box and comes back keeps its outside node.
  EXPECT_TRUE(holds(west, "way id=\"10") && holds(west, "node id=\"4"));
  // The multipolygon's inner way lies outside every box, yet comes whole.
  EXPECT_TRUE(holds(west, "way id=\"12") && holds(west, "node id=\"8") && holds(west, "node id=\"9"));
  // A route lies in both boxes but takes no members along: its west node
  // stays out of the east box.
  EXPECT_TRUE(holds(west, "relation id=\"2") && holds(east, "relation id=\"2") && !holds(east, "node id=\"10"));
  // The relation holding the west multipolygon comes with it.
  EXPECT_TRUE(holds(west, "relation id=\"4") && !holds(east, "relation id=\"4"));
  EXPECT_EQ(readText(folder.path() / "ours" / "Empty.osm").find("  <"), std::string::npos);
}

TEST(CountryJobBoxCut, AnInputOutOfOrderOrWithNegativeIdsIsRefused) {
  const kwtest::ScratchFolder folder("box_cut_order");
  const fs::path input = folder.path() / "unordered.osm";
  std::string text = kEdgeFile;
  const std::string second = "  <node id=\"2\" lat=\"0.5\" lon=\"1\"/>\n";
  text.erase(text.find(second), second.size());
  text.insert(text.find("  <node id=\"1\""), second);
  writeText(input, text);
  writeText(folder.path() / "regions.txt", "West\tWest\t\"bbox\": [0, 0, 1, 1]\n");
  const auto run = kwtest::runProgram(
      "osm_box_cut", {input.string(), (folder.path() / "regions.txt").string(), folder.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  // The country job sorts the input when its cut says these words.
  EXPECT_NE(run.output.find("expects the input file to be ordered"), std::string::npos) << run.output;

  // An editor's new node, in the order of ids osmium takes (negative ones
  // first), would share its regions with node 1.
  text = kEdgeFile;
  text.insert(text.find("  <node id=\"1\""), "  <node id=\"-1\" lat=\"5\" lon=\"5\"/>\n");
  writeText(input, text);
  const auto negative = kwtest::runProgram(
      "osm_box_cut", {input.string(), (folder.path() / "regions.txt").string(), folder.path().string()});
  EXPECT_EQ(negative.exitCode, 1);
  EXPECT_NE(negative.output.find("node -1 has a negative id"), std::string::npos) << negative.output;
}

TEST(CountryJobBoxCut, ARegionListItCannotTakeIsRefusedNamingTheLine) {
  const kwtest::ScratchFolder folder("box_cut_list");
  const fs::path input = folder.path() / "edges.osm";
  writeText(input, kEdgeFile);
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"West\tWest\t\"multipolygon\": {\"file_name\": \"West.geojson\"}", "no \"bbox\""},
      {"West\tWest\t\"bbox\": [0, 0, 1]", "four numbers"},
      {"West\tWest\t\"bbox\": [0, 0, 1, x]", "four numbers"},
      {"West\tWest\t\"bbox\": [1, 1, 0, 0]", "west, south, east, north"},
      {"West\tWest\t\"bbox\": [0, 0, 200, 1]", "west, south, east, north"},
      {"West \"bbox\": [0, 0, 1, 1]", "want file, title, region"},
  };
  for (const auto& each : cases) {
    writeText(folder.path() / "regions.txt", std::string("East\tEast\t\"bbox\": [1, 0, 2, 1]\n") + each.line + "\n");
    const auto run = kwtest::runProgram(
        "osm_box_cut", {input.string(), (folder.path() / "regions.txt").string(), folder.path().string()});
    EXPECT_EQ(run.exitCode, 1) << each.line;
    EXPECT_NE(run.output.find("line 2 of the region list: "), std::string::npos) << each.line << run.output;
    EXPECT_NE(run.output.find(each.why), std::string::npos) << each.line << run.output;
  }
}

}  // namespace
