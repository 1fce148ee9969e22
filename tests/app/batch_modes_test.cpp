/*
 * Drives RunBatchConversion with command-line words and judges it by its exit code, its log and
 * output files, and what the fixture's fake readers and writer recorded in m_backends. Tests put a
 * source into the temporary folder and call run, which parses the words; the fakes then make a
 * small city-plan chart and note each request. Settings a test needs must be written before run.
 * Where one test runs several cases, m_backends is reset before each of them.
 */
#include "app/batch_modes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

using app_test::AppTest;

class BatchConversionTest : public AppTest {
 protected:
  // A Polish source (the fake reader does not read it).
  std::string source(const std::string& name) {
    const std::string path = m_folder.file(name);
    std::ofstream(path) << "[IMG ID]\n[END]\n";
    return path;
  }
  // Runs the conversion with a save-rules file of the test's own.
  int run(std::vector<std::string> words) {
    // The rules file is written before the words are parsed, and its option goes in front, leaving
    // the caller's words in their own order.
    std::ofstream(m_folder.file("rules.shm")) << "int4 version 1;\n";
    words.insert(words.begin(), "-saverule:" + m_folder.file("rules.shm"));
    return RunBatchConversion(appcore::parseCommandLine(words));
  }
};

TEST_F(BatchConversionTest, ExitCodesLogAndOutputNames) {
  struct Case {
    const char* name;
    std::vector<std::string> extraWords;
    int polishCharts;
    int writeResult;
    int exitCode;
    bool written;
  };
  // The failed export still counts as written, because the fake writer records the request before
  // it returns writeResult 0.
  const Case cases[] = {
      {"converted", {}, 1, 1, 0, true},
      {"no chart", {}, 0, 1, 2, false},
      {"export failed", {}, 1, 0, 4, true},
      {"uncompilable load rules", {"-loadrule:" + std::string("missing.shm")}, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning in place keeps the pointer in backendLog() valid while it drops the writes of the
    // case before.
    m_backends = {};
    m_backends.polishCharts = c.polishCharts;
    m_backends.writeResult = c.writeResult;
    const std::string town = source("town.mp");
    std::vector<std::string> words = {"-mp:" + town};
    words.insert(words.end(), c.extraWords.begin(), c.extraWords.end());
    EXPECT_EQ(run(words), c.exitCode);
    EXPECT_EQ(m_backends.writes.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(m_backends.writes[0].destination, m_folder.file("town.qnm"));
    }
    const std::string log = app_test::readText(m_folder.file("town.log.txt"));
    // A search from position 0 backwards can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.rfind("Processing " + town + "\n", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\n\n");  // ends with an empty line
    if (c.exitCode == 1) {
      EXPECT_NE(log.find("missing.shm"), std::string::npos) << log;
    }
    // All cases log to town.log.txt, so the file goes before the next case could read it.
    std::filesystem::remove(m_folder.file("town.log.txt"));
  }
}

TEST_F(BatchConversionTest, APackagedMapSourceIsNotConverted) {
  const std::string package = m_folder.file("x.qnm");
  std::ofstream(package) << "zip";
  // A packaged source ends with 0 but without a reader call or a log, unlike a missing DCF source,
  // which ends with 2.
  EXPECT_EQ(run({"-mp:" + package}), 0);
  EXPECT_TRUE(m_backends.polishPaths.empty());
  EXPECT_FALSE(std::filesystem::exists(m_folder.file("x.log.txt")));
}

TEST_F(BatchConversionTest, OptionsReachTheReaderAndTheWriter) {
  const std::string town = source("town.mp");
  // Has to be stored before the run; without it the router grid is 32, as in the defaults case
  // below.
  settings().writeInt("Settings", "GridInfRouter", 16);
  ASSERT_EQ(run({"-mp:" + town, "-qnm:" + m_folder.file("out.qnm"), "-scale:5000", "-nobuilds", "-subrouter:5",
                 "-excl:9", "-lang:de", "-codepage:1250", "-cellsize:32768", "-keepdcf"}),
            0);
  EXPECT_EQ(m_backends.polishFlags, std::vector<std::uint32_t>{0x4000});
  EXPECT_EQ(m_backends.polishScales, std::vector<double>{5000});
  ASSERT_EQ(m_backends.writes.size(), 1u);
  const PackageWrite& write = m_backends.writes[0];
  EXPECT_EQ(write.destination, m_folder.file("out.qnm"));
  EXPECT_EQ(write.language, "DE");
  EXPECT_EQ(write.codePage, 1250);
  EXPECT_EQ(write.cellSize, 32768);
  // 5 and 9 are the numbers given with -subrouter and -excl; the list must also hold 2, in this
  // order.
  EXPECT_EQ(write.excludedClasses, (std::vector<std::int32_t>{2, 5, 9}));
  // The defaults case below expects 0x5013 too; these words add 0x4, 0x80 and 0x100, 0x5197 in
  // all. An exact comparison also catches a bit too many.
  EXPECT_EQ(write.flags, 0x5013u | 0x4u | 0x80u | 0x100u);
  EXPECT_EQ(write.gridInfRouter, 16);
  // Named after the -qnm destination, not after the source town.mp.
  EXPECT_TRUE(std::filesystem::exists(m_folder.file("out.mp.dcf")));  // "keepdcf"
}

TEST_F(BatchConversionTest, RouterGridAndSwapping) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::uint32_t chartSize;
    std::uint32_t flagsSet;
    std::uint32_t flagsClear;
    std::int32_t gridInfRouter;
  };
  // The limit is 536870912 (2^29): a chart of just that size leaves 0x800 clear, and one more sets
  // it.
  const Case cases[] = {
      {"defaults", {}, 0, 0x5013, 0x200 | 0x800, 32},
      {"overview router", {"-ovrv"}, 0, 0x200, 0, 1},
      {"multilevels within the swap limit", {"-multilevels"}, 536870912, 0x400, 0x800, 32},
      {"multilevels above the swap limit", {"-multilevels"}, 536870913, 0x400 | 0x800, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_backends = {};
    m_backends.chartSize = c.chartSize;
    std::vector<std::string> words = {"-mp:" + source("town.mp")};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ASSERT_EQ(run(words), 0);
    ASSERT_EQ(m_backends.writes.size(), 1u);
    // The masks pick out the bits a case speaks about: flagsSet must be there in full, and no bit
    // of flagsClear may be; other bits are left open.
    EXPECT_EQ(m_backends.writes[0].flags & c.flagsSet, c.flagsSet);
    EXPECT_EQ(m_backends.writes[0].flags & c.flagsClear, 0u);
    EXPECT_EQ(m_backends.writes[0].gridInfRouter, c.gridInfRouter);
    EXPECT_EQ(m_backends.writes[0].codePage, 1251);  // none given, none in the descriptor
  }
}

TEST_F(BatchConversionTest, TheMapDescriptorTakesTheCommandLineValues) {
  const std::string longTitle(200, 'A');
  std::vector<std::uint8_t> localTitle;
  std::vector<bool> present;
  // The fake writer calls this inside run, while the chart still exists, so what the later checks
  // need is copied into the locals above.
  m_backends.onWrite = [&](const PackageWrite& request) {
    ChFeatureTable* table = request.chart->featureTable;
    const DictHandle* dictionary = ch_ChartDictionary(table, 0);
    const ChFeature* descriptor = nullptr;
    for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
      if (ch_GetFeatureCode(f) == 60870) descriptor = f;
    // A failed assertion leaves only the lambda; localTitle then stays empty, and the size check
    // after the run stops the test.
    ASSERT_NE(descriptor, nullptr);
    std::uint8_t type = 0;
    // The order of these codes is the order of the expected values after the run.
    for (int code : {61090, 61140, 61150, 132, 61180, 61190, 60010, 61240})
      present.push_back(ch_GetFeatureAttr(descriptor, static_cast<std::int16_t>(code), dictionary, &type, nullptr) != nullptr);
    const std::uint8_t* title = ch_GetFeatureAttr(descriptor, static_cast<std::int16_t>(60020), dictionary, &type, nullptr);
    ASSERT_NE(title, nullptr);
    // Starts behind two leading bytes and goes on in two-byte units up to a zero unit, which is
    // copied as well.
    std::size_t length = 2;
    while (title[length] != 0 || title[length + 1] != 0) length += 2;
    localTitle.assign(title, title + length + 2);
  };
  ASSERT_EQ(run({"-mp:" + source("town.mp"), "-uniqueid:77", "-version:2.5", "-maintown:Vaduz", "-title:Town",
                 "-loctitle:" + longTitle.substr(0, 127)}),
            0);
  // Unique id, both version numbers, main town and title; no display scale,
  // overview name or font name (empty values are not set).
  EXPECT_EQ(present, (std::vector<bool>{true, true, true, false, false, true, true, false}));
  ASSERT_GE(localTitle.size(), 4u);
  EXPECT_EQ(localTitle[0], 27);
  EXPECT_EQ(localTitle[1], 2);
  // Two leading bytes, 127 characters of two bytes and the terminator: 2 + 254 + 2 = 258.
  EXPECT_EQ(localTitle.size(), 2u + 127u * 2u + 2u);
  EXPECT_EQ(localTitle[2], 'A');
  EXPECT_EQ(localTitle[3], 0);
}

TEST_F(BatchConversionTest, ADcfSourceIsOpenedAndItsPackageNamedWithoutDcf) {
  _chart_* chart = app_test::makeCityPlanChart(m_folder.file("made.dcf"));
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(Load_SaveChartDcf(chart, m_folder.file("town.dcf").c_str()), 0);
  // Closed before the run, so the conversion has to open the saved town.dcf itself.
  Load_CloseChart(chart);
  ASSERT_EQ(run({"-mp:" + m_folder.file("town.dcf")}), 0);
  EXPECT_TRUE(m_backends.polishPaths.empty());
  ASSERT_EQ(m_backends.writes.size(), 1u);
  EXPECT_EQ(m_backends.writes[0].destination, m_folder.file("town.qnm"));
  EXPECT_TRUE(std::filesystem::exists(m_folder.file("town.log.txt")));
  EXPECT_EQ(run({"-mp:" + m_folder.file("none.dcf")}), 2);
}

}  // namespace
}  // namespace app
