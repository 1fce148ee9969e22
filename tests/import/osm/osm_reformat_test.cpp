// Reformatting OpenStreetMap files: element order, layout, dropped metadata,
// escaping, refused targets, and the sample extract against osmium.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "import/osm/osm_reformat.h"
#include "tests/import/common/sample_data.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::OsmFileTest;

// Runs ReformatOSM on files written into the fixture's folder and checks its return code (0 for
// success), the log and what is left on disk. Small hand-written sources pin the exact bytes of
// the copy and the cases where an existing file must stay untouched. The last test sends the
// sample extract through and compares osmium's dump of the source with its dump of the copy. Files
// are read back in binary mode, so line ends and tabs count in the comparisons.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source lists relation, way and nodes in the reverse of the expected order. It also carries
// what must go: version, timestamp and user attributes, and a tag nested inside another tag, whose
// x=y is absent from the copy.
TEST_F(OsmFileTest, ReformatPutsNodesWaysAndRelationsInOrder) {
  const std::string source = write("mixed.osm",
                                   "<osm version=\"0.6\" generator=\"x\">\n"
                                   "<relation id=\"9\" version=\"2\"><member type=\"way\" ref=\"5\" role=\"\"/>"
                                   "<tag k=\"type\" v=\"multipolygon\"/></relation>\n"
                                   "<way id=\"5\" user=\"u\"><nd ref=\"1\"/><nd ref=\"2\"/>"
                                   "<tag k=\"name\" v=\"A &amp; &quot;B&quot;\"><tag k=\"x\" v=\"y\"/></tag></way>\n"
                                   "<node id=\"1\" lat=\"47\" lon=\"9\" version=\"3\" timestamp=\"t\"/>\n"
                                   "<node id=\"2\" lat=\"47.1\" lon=\"9.1\"/>\n"
                                   "</osm>\n");
  const std::string target = (m_folder / "ordered.osm").string();
  ASSERT_EQ(ReformatOSM(m_job, source.c_str(), target.c_str()), 0);
  // Compared byte for byte: CRLF line ends, one tab per level, and entities written back as &amp;
  // and &quot; rather than as bare characters.
  EXPECT_EQ(readAll(target),
            "<?xml version='1.0' encoding='UTF-8'?>\r\n"
            "<osm generator=\"x\">\r\n"
            "\t<node id=\"1\" lat=\"47\" lon=\"9\"/>\r\n"
            "\t<node id=\"2\" lat=\"47.1\" lon=\"9.1\"/>\r\n"
            "\t<way id=\"5\">\r\n"
            "\t\t<nd ref=\"1\"/>\r\n"
            "\t\t<nd ref=\"2\"/>\r\n"
            "\t\t<tag k=\"name\" v=\"A &amp; &quot;B&quot;\"/>\r\n"
            "\t</way>\r\n"
            "\t<relation id=\"9\">\r\n"
            "\t\t<member type=\"way\" ref=\"5\" role=\"\"/>\r\n"
            "\t\t<tag k=\"type\" v=\"multipolygon\"/>\r\n"
            "\t</relation>\r\n"
            "</osm>\r\n");
  EXPECT_TRUE(m_log.printedPrefix(source + " -- OSM reformatting time 0'"));
  // The copy loads.
  EXPECT_EQ(LoadOSM(m_job, target.c_str(), &m_chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
}

TEST_F(OsmFileTest, ReformatWithoutWaysRunsOnePass) {
  const std::string source = write("nodes.osm", "<osm><node id=\"1\" lat=\"47\" lon=\"9\"/></osm>");
  const std::string target = (m_folder / "out.osm").string();
  ASSERT_EQ(ReformatOSM(m_job, source.c_str(), target.c_str()), 0);
  // One progress start stands for one pass over the file, which is enough when it holds a single
  // node.
  EXPECT_EQ(m_log.progressStarts.size(), 1u);
}

TEST_F(OsmFileTest, ReformatRefusesTheSameFileAndKeepsTargetsOnFailure) {
  const std::string text = "<osm><node id=\"1\" lat=\"47\" lon=\"9\"/></osm>";
  const std::string source = write("same.osm", text);
  // Another spelling of the same file, and a link to it.
  EXPECT_NE(ReformatOSM(m_job, source.c_str(), (m_folder / "." / "same.osm").c_str()), 0);
  // The link has a name of its own, so comparing path strings would not reveal that both arguments
  // lead to one file.
  std::filesystem::create_symlink(source, m_folder / "link.osm");
  EXPECT_NE(ReformatOSM(m_job, source.c_str(), (m_folder / "link.osm").c_str()), 0);
  // A refused call must not have truncated or rewritten its own source.
  EXPECT_EQ(readAll(source), text);
  // A parse error leaves an earlier target as it was and nothing beside it.
  const std::string broken = write("broken.osm", "<osm><node id=\"1\" lat=\"47\" lon=\"9\"></osm>");
  // The old content is not OSM at all, so any write to the target would show.
  const std::string target = write("target.osm", "earlier");
  EXPECT_NE(ReformatOSM(m_job, broken.c_str(), target.c_str()), 0);
  EXPECT_EQ(readAll(target), "earlier");
  int files = 0;
  // is_regular_file follows symbolic links, so link.osm is counted like the file it leads to.
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4);  // the source, its link, the broken file and the target: no temporary left
  EXPECT_NE(ReformatOSM(m_job, (m_folder / "missing.osm").c_str(), target.c_str()), 0);
  EXPECT_TRUE(m_log.printed("***** cannot open file " + (m_folder / "missing.osm").string()));
}

// The extract and its copy give the same OPL lines to osmium.
TEST_F(OsmFileTest, ReformattedSampleReadsAlikeInOsmium) {
  // A missing tool gives a non-zero status, which skips the test instead of failing it.
  if (std::system("osmium --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "osmium-tool is not installed";
  const auto& sample = import_test::sampleOsm();
  ASSERT_FALSE(sample.empty());
  const std::string copy = (m_folder / "copy.osm").string();
  ASSERT_EQ(ReformatOSM(m_job, sample.c_str(), copy.c_str()), 0);
  // Every "version" attribute is dropped; osmium needs the one of <osm>.
  std::string text = readAll(copy);
  // The search starts at the root element because the XML declaration before it has a version of
  // its own.
  const auto at = text.find("<osm");
  ASSERT_NE(at, std::string::npos);
  // When no version is found, npos exceeds the position of '>' and the attribute is inserted too.
  // The offset 4 is the length of "<osm", so <osm generator="x"> becomes <osm version="0.6"
  // generator="x">.
  if (text.find("version=", at) > text.find('>', at)) text.insert(at + 4, " version=\"0.6\"");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // osmium reads it.
  std::ofstream(copy, std::ios::binary) << text;
  const auto opl = [&](const std::string& file, const std::string& out) {
    // Metadata is left out on both sides, since the copy has lost it and the lines would differ
    // for that alone.
    const std::string command = "osmium cat -f opl,add_metadata=false -o '" + out + "' --overwrite '" + file + "' 2>/dev/null";
    return std::system(command.c_str());
  };
  const std::string a = (m_folder / "a.opl").string(), b = (m_folder / "b.opl").string();
  ASSERT_EQ(opl(sample.string(), a), 0);
  ASSERT_EQ(opl(copy, b), 0);
  const std::string original = readAll(a), reformatted = readAll(b);
  // OPL has one line per element. The fixed count keeps two empty or cut-off dumps from passing as
  // equal.
  EXPECT_EQ(std::count(original.begin(), original.end(), '\n'), 72967);
  // A plain comparison keeps a mismatch from printing both dumps in full.
  EXPECT_TRUE(original == reformatted);
}

}  // namespace
