// Polish map files written by the writer and read again: a hand-written
// file keeps its roads and restrictions through the default scheme, and the
// sample region loaded by the OpenStreetMap reader is written, compiled by
// mkgmap and read back.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "import/osm/osm_load.h"
#include "import/polish/polish_writer.h"
#include "platform/win/files.h"
#include "tests/import/common/sample_data.h"
#include "tests/import/polish/polish_file_fixture.h"

namespace {

// Charts go out through the writer and come back through the reader, and the tests compare what
// survived. The first test takes a small hand-written map, keeps the values of its roads, writes
// the chart, closes it and loads the written text again. The second starts from the OpenStreetMap
// sample, lets mkgmap compile a reduced copy where that program is installed, and then loads the
// full text. Both load with the default scheme that is read here from the data file. The chart in
// slot 0 is what gets written, so it must be loaded before writing and closed before the next
// load.
std::string defaultScheme() {
  const auto found = platform::win::findDataFile("PolishConverter.shm");
  std::ifstream in(found.value_or(""));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text without the [POLYLINE] blocks of types 0x40 and above.
std::string withoutPrivateRoadTypes(const std::string& text) {
  std::string kept;
  // Marks how far the text has been dealt with. What lies between two blocks is copied as it
  // stands.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t block = text.find("[POLYLINE]", at);
    if (block == std::string::npos) break;
    const std::size_t end = text.find("[END]", block);
    // The 5 is the length of "[END]", so the line end after a dropped block stays in the text. A
    // block that is never closed reaches to the end of the text.
    const std::size_t next = end == std::string::npos ? text.size() : end + 5;
    kept += text.substr(at, block - at);
    const std::size_t type = text.find("Type=0x", block);
    // A type found at or after next belongs to a later block, and then this block is kept. That
    // test comes first, so a search without result is never used as a position. The 7 skips
    // "Type=0x": 0x3F is kept, 0x43 is dropped.
    if (type >= next || std::stoul(text.substr(type + 7), nullptr, 16) < 0x40) kept += text.substr(block, next - block);
    at = next;
  }
  // Adds what follows the last block; when a block ended the text, this part is empty.
  return kept + text.substr(std::min(at, text.size()));
}

using RoadValues = std::tuple<double, double, double, double, std::u16string, std::u16string, std::u16string>;

// Gives road values that can be compared across two loads, and a way to write the loaded chart
// with its message boxes caught in a list.
class PolishRoundTripTest : public polish_test::PolishFileTest {
 protected:
  std::multiset<RoadValues> roads() {
    // Rows may come back in another order and two roads may have equal values, so the comparison
    // is by value with repeats counted. A missing number reads as 0 and a missing text as empty,
    // so absent and zero are not told apart.
    std::multiset<RoadValues> values;
    for (const std::int32_t row : rowsOf(60160)) {
      values.emplace(number(row, 17508).value_or(0), number(row, 1697).value_or(0), number(row, 60407).value_or(0),
                     number(row, 1704).value_or(0), text(row, 60010).value_or(u""), text(row, 60030).value_or(u""),
                     text(row, 61063).value_or(u""));
    }
    return values;
  }
  int writeLoaded(const std::string& path) {
    return WritePolishMap(
        m_job, m_charts[0], path.c_str(), PolishChartProjection(m_charts[0]),
        [this](const std::string& text) { m_boxes.push_back(text); }, "1.0");
  }
  std::vector<std::string> m_boxes;
};

TEST_F(PolishRoundTripTest, RoadsAndRestrictionsSurviveWritingAndReading) {
  // Three roads: Main with a turn restriction into Ramp at node 2, and Highway standing apart.
  // Main has three points, so its last one has index 2, as in Nod2=2,2,0.
  const std::string file = polish_test::header() + "[Countries]\nCountry1=Poland\n[END-Countries]\n"
                           "[Regions]\nRegion1=Mazowieckie\nCountryIdx1=1\n[END-Regions]\n"
                           "[Cities]\nCity1=Warszawa\nRegionIdx1=1\n[END-Cities]\n"
                           "[POLYLINE]\nType=0x6\nLabel=Main\nStreetDesc=Main Street\nCityIdx=1\nKWRoadSpeed=50\n"
                           "DirIndicator=1\nRoadID=1\nData0=(52.0,21.0),(52.0,21.001),(52.0,21.002)\n"
                           "Nod1=0,1,0\nNod2=2,2,0\n[END]\n"
                           "[POLYLINE]\nType=0x8\nLabel=Ramp\nRoadID=2\nRouteParam=4,2,0,0,0,0,0,0,0,0,0,0\n"
                           "Data0=(52.0,21.002),(52.001,21.003)\nNod1=0,2,0\nNod2=1,3,0\n[END]\n"
                           "[POLYLINE]\nType=0x1\nLabel=Highway\nKWRoadMarker=7\nData0=(52.01,21.0),(52.01,21.01)\n[END]\n"
                           "[Restrict]\nNod=2\nTraffPoints=1,2,3\nTraffRoads=1,2\n[END-Restrict]\n";
  const std::string scheme = defaultScheme();
  ASSERT_EQ(load(file, scheme), 1);
  const auto before = roads();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(rowsOf(1666).size(), 1u);
  // Type 0x6 comes in as road class 4, and the speed, direction, names and town come from their
  // own lines.
  EXPECT_EQ(before.count(RoadValues{4, 0, 50, 1, u"Main", u"Main Street", u"Warszawa"}), 1u);
  const std::string written = (m_folder / "written.mp").string();
  ASSERT_EQ(writeLoaded(written), 1);
  EXPECT_TRUE(m_boxes.empty());
  std::ifstream in(written, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The written text and the road values are copies by now, so they outlast the chart.
  closeCharts();
  ASSERT_EQ(load(text.str(), scheme, 0, "again.mp"), 1);
  EXPECT_EQ(roads(), before);
  const auto restrictions = rowsOf(1666);
  ASSERT_EQ(restrictions.size(), 1u);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(printed("*** ").empty()) << printed("*** ").front();
}

TEST_F(PolishRoundTripTest, SampleRegionThroughTheWriterMkgmapAndTheReader) {
  const auto& sample = import_test::sampleOsm();
  if (sample.empty()) GTEST_SKIP() << "bzip2 could not unpack the sample";
  _chart_* osm = nullptr;
  ASSERT_EQ(LoadOSM(m_job, sample.c_str(), &osm, 10000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  // The fixture takes over the chart here, since writeLoaded and closeCharts both work on this
  // slot.
  m_charts[0] = osm;
  const std::string written = (m_folder / "liechtenstein.mp").string();
  ASSERT_EQ(writeLoaded(written), 1);
  closeCharts();
  std::ifstream in(written, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::size_t polylines = 0;
  // The blocks are counted in the written text, because the object count after reading is checked
  // against this number.
  for (std::size_t at = content.find("[POLYLINE]"); at != std::string::npos; at = content.find("[POLYLINE]", at + 1))
    ++polylines;
  EXPECT_GT(polylines, 2737u);  // every road edge of the sample

  // Without mkgmap on the path this part is left out and the test goes on with our own reader.
  if (std::system("command -v mkgmap > /dev/null 2>&1") == 0) {
    // mkgmap takes line types up to 0x3F only; the writer's own road types
    // 0x43, 0x47, 0x48 and 0x49 (for our reader) are left out of its copy.
    const std::string forMkgmap = (m_folder / "liechtenstein-mkgmap.mp").string();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before mkgmap opens it.
    std::ofstream(forMkgmap, std::ios::binary) << withoutPrivateRoadTypes(content);
    const std::string out = (m_folder / "img").string();
    const std::string log = (m_folder / "mkgmap.log").string();
    // The quotes keep paths with spaces in one piece. Errors go to the same log as the output,
    // which is searched below.
    const int status = std::system(("mkgmap --output-dir='" + out + "' '" + forMkgmap + "' > '" + log + "' 2>&1").c_str());
    // The result of system is a wait status; the exit code in it means something only if the
    // process ended by itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream logIn(log);
    std::stringstream logText;
    logText << logIn.rdbuf();
    // The exit code alone is not relied on: the log must also state that no map failed.
    EXPECT_NE(logText.str().find("Number of MapFailedExceptions: 0"), std::string::npos) << logText.str();
    EXPECT_NE(logText.str().find("Number of ExitExceptions: 0"), std::string::npos) << logText.str();
  }

  // The full text is loaded here, with the road types that were left out for mkgmap.
  ASSERT_EQ(load(content, defaultScheme(), 0, "liechtenstein.mp"), 1);
  // Every [POLYLINE] made one road (counted before continuing roads are
  // joined), besides the no-turn objects of the restrictions.
  const std::size_t restrictions = rowsOf(1666).size();
  EXPECT_GT(restrictions, 0u);
  // With 3000 blocks and 5 restrictions, for instance, the line would have to say 3005 objects.
  EXPECT_TRUE(m_log.printed(ConvFormat("Level 26: %zu objects", polylines + restrictions)));
  EXPECT_TRUE(printed("* warning: unknown").empty());
}

}  // namespace
