// The catalogue the export writes: header lines and their values, the
// display scales, the extent line, the map list, side files, the member
// itself and its reading back by the workbench's map reader.

#include "export/catalogue/catalogue_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/catalogue/map_unique_id.h"
#include "export/job/export_state.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/export/kit/export_kit.h"

namespace {

namespace fs = std::filesystem;

// Day, month, year, written as 07.03.2026. A fixed day keeps the expected headers the same
// whenever the tests run.
CatalogueDate fixedDate() { return CatalogueDate{7, 3, 2026}; }

// Most tests take the inputs of stadt(), change a few values and compare header lines, which needs
// no files except where a map list is read. The tests of SaveCatalogue and WriteCatalogueMember
// use the folder: output is the package and work the folder in which the Catalog file is made
// before it is added.
class CatalogueWriter : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    // Resetting the job's export state leaves this date in place, as the issue dates in the
    // headers show.
    m_job.today = fixedDate;
    ResetExportState(m_job);
    // The process number keeps test programs that run at the same time apart. Tests within one
    // process share the name, so the folder is cleared before and after each.
    folder = fs::temp_directory_path() / ("catalogue_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Made here because the catalogue step does not create its working folder; without one it
    // fails with number 55.
    fs::create_directories(folder / "Stadt.qnm.wrk");
    output = (folder / "Stadt.qnm").string();
    work = ExportWorkFolder(output);
  }
  void TearDown() override {
    fs::remove_all(folder);
    ExportKit::TearDown();
  }

  // Small round values whose results can be checked by hand: the middle of the bounds is 47.125
  // and 9.625, and the scale of 10000 gives 500000 and 250000. No centre, version or town is set,
  // so tests see the defaults for them.
  static CatalogueInputs stadt() {
    CatalogueInputs in;
    in.description.title = "Stadt";
    in.codePage = 1252;
    in.chartScale = 10000;
    in.north = 47.25;
    in.west = 9.5;
    in.south = 47.0;
    in.east = 9.75;
    in.productVersion = "1.2.0.487";
    return in;
  }

  // Splits at each newline, the one after the last line included, so the extent line is the last
  // entry and no empty one follows it.
  std::vector<std::string> headerLines(const CatalogueInputs& in) {
    std::vector<std::string> lines;
    std::string text = BuildCatalogueHeader(m_job, in, output);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  // Builds the header anew on each call, so warnings are printed again each time. Tests that count
  // printed lines call this or headerLines() just once.
  bool hasLine(const CatalogueInputs& in, const std::string& line) {
    for (const std::string& l : headerLines(in))
      if (l == line) return true;
    return false;
  }

  int countPrefix(const CatalogueInputs& in, const std::string& prefix) {
    int count = 0;
    // A prefix found at position 0 means the line begins with it, and each such line adds 1.
    for (const std::string& l : headerLines(in)) count += l.rfind(prefix, 0) == 0;
    return count;
  }

  void writeFile(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder;
  std::string output;
  std::string work;
};

// Fixes the whole text, order included, with nearly all optional keys set. Adding or moving a key
// means changing this text and the minimal list of the next test together.
TEST_F(CatalogueWriter, GoldenHeaderInTheOrderOfItsKeys) {
  CatalogueInputs in = stadt();
  in.description.locTitle = "Stadt lokal";
  in.description.copyright = "Kartenwerk";
  in.description.version = 3;
  in.description.subversion = 2;
  in.description.uniqueId = MapUniqueId("abc");
  in.description.overviewMap = "Europa.qnm";
  in.description.leftTraffic = 1;
  in.description.liteVersion = 1;
  in.description.sourceKind = 1;
  in.description.defaultTown = "Vaduz";
  in.description.country = "LI";
  in.description.fontName = "Liberation Sans";
  in.description.mainTown = "Vaduz";
  in.description.scaleCoeffTowns = 3;
  in.description.scaleCoeffRoads = 4;
  in.description.mapKind = 2;
  // This centre lies within the bounds and so appears in the extent line as given, not as the
  // midpoint.
  in.description.centreLatitude = 47.1;
  in.description.centreLongitude = 9.6;
  in.roadClassified = true;
  in.secondaryRouter = true;
  in.districtsWritten = true;
  // Goes into the header unchanged, so it has to bring its own line ends.
  in.poiLines = "#mapPoi:Stadt.poi\n#*restaurant.txt\n";
  const char* expected =
      "#codepage:1252\n"
      "#title:Stadt\n"
      "#loctitle:Stadt lokal\n"
      "#searchName:Stadt lokal\n"
      "#copyright:Kartenwerk\n"
      "#version:3\n"
      "#subversion:2\n"
      "#scale:10000\n"
      "#issueDate:07.03.2026\n"
      "#createdBy:WK 1.2.0.487\n"
      "#scamax:500000\n"
      "#coverage:Coverage.qnm\n"
      "#overviewMap:Europa.qnm\n"
      "#uniqueid:-454993868\n"
      "#lefttraffic:1\n"
      "#liteversion:1\n"
      "#roadClassified:1\n"
      "#subRouter:SubRouter.qnm\n"
      "#loadableSubRouter:Stadt.nxy\n"
      "#convertedBy:1\n"
      "#defTown:Vaduz\n"
      "#roads:Stadt.ist\n"
      "#residentRouter:Stadt.nch\n"
      "#loadableRouter:Stadt.nxi\n"
      "#mapTowns:Stadt.tnm\n"
      "#buildPictures:Stadt.bpic\n"
      "#roadPictures:Stadt.rpic\n"
      "#presKWMap:Stadt.xml\n"
      "#country:LI\n"
      "#fontName:Liberation Sans\n"
      "#mainTown:Vaduz\n"
      "#scaleCoeffTowns:3\n"
      "#scaleCoeffRoads:4\n"
      "#speedLimits:Stadt.sl\n"
      "#3Dmodels:Stadt.dc3\n"
      "#districts:Districts.qnm\n"
      "#mapPoi:Stadt.poi\n"
      "#*restaurant.txt\n"
      "#generalMap:1\n"
      "\n"
      "1 47.25000 9.50000 47.00000 9.75000 47.10000 9.60000 250000\n";
  EXPECT_EQ(BuildCatalogueHeader(m_job, in, output), expected);
}

// Shows which keys are left out when unset and which are written regardless. Overview map, left
// traffic and font disappear, while country and main town stay with an empty value, and the unique
// id and road class are written as 0. The version defaults to 1 and the subversion to 0.
TEST_F(CatalogueWriter, MinimalHeaderFillsDefaultsAndLeavesOptionalKeysOut) {
  const std::vector<std::string> lines = headerLines(stadt());
  const std::vector<std::string> expected = {
      "#codepage:1252", "#title:Stadt", "#loctitle:Stadt", "#searchName:Stadt",
      "#copyright:converted from Polish Format", "#version:1", "#subversion:0", "#scale:10000",
      "#issueDate:07.03.2026", "#createdBy:WK 1.2.0.487", "#scamax:500000", "#coverage:Coverage.qnm",
      "#uniqueid:0", "#roadClassified:0", "#roads:Stadt.ist", "#residentRouter:Stadt.nch",
      "#loadableRouter:Stadt.nxi", "#mapTowns:Stadt.tnm", "#buildPictures:Stadt.bpic", "#roadPictures:Stadt.rpic",
      "#presKWMap:Stadt.xml", "#country:", "#mainTown:", "#speedLimits:Stadt.sl",
      "#3Dmodels:Stadt.dc3", "", "1 47.25000 9.50000 47.00000 9.75000 47.12500 9.62500 250000"};
  EXPECT_EQ(lines, expected);
  // Filling in defaults is no cause for a warning.
  EXPECT_TRUE(m_record.lines.empty());
}

// Each name falls back on the one before it: the search name on the local title, the local title
// on the title, and the title on the chart's file name. Only a final .dcf is cut off, in either
// case, so "Balzers.dcf.bak" stays whole. Both slashes and backslashes end a folder.
TEST_F(CatalogueWriter, TitleFallbacks) {
  struct Case {
    const char* title;
    const char* locTitle;
    const char* searchName;
    const char* chartPath;
    const char* titleLine;
    const char* locLine;
    const char* searchLine;
  };
  const Case cases[] = {
      {"Stadt", "", "", "", "#title:Stadt", "#loctitle:Stadt", "#searchName:Stadt"},
      {"Stadt", "Ort", "", "", "#title:Stadt", "#loctitle:Ort", "#searchName:Ort"},
      {"Stadt", "", "Suche", "", "#title:Stadt", "#loctitle:Stadt", "#searchName:Suche"},
      {"", "", "", "/data/maps/Vaduz.DCF", "#title:Vaduz", "#loctitle:Vaduz", "#searchName:Vaduz"},
      {"", "", "", "C:\\maps\\Balzers.dcf.bak", "#title:Balzers.dcf.bak", "#loctitle:Balzers.dcf.bak",
       "#searchName:Balzers.dcf.bak"},
  };
  for (const Case& c : cases) {
    CatalogueInputs in = stadt();
    in.description.title = c.title;
    in.description.locTitle = c.locTitle;
    in.description.searchName = c.searchName;
    in.chartPath = c.chartPath;
    const std::vector<std::string> lines = headerLines(in);
    EXPECT_EQ(lines[1], c.titleLine) << c.chartPath;
    EXPECT_EQ(lines[2], c.locLine) << c.chartPath;
    EXPECT_EQ(lines[3], c.searchLine) << c.chartPath;
  }
}

// 96 characters are the most a name may have: 97 and 120 are cut, while the local title with
// exactly 96 passes without a warning.
TEST_F(CatalogueWriter, LongTextsAreCutWithOneWarningEach) {
  CatalogueInputs in = stadt();
  in.description.title = std::string(97, 'T');
  in.description.locTitle = std::string(96, 'L');
  in.description.searchName = std::string(120, 'S');
  const std::vector<std::string> lines = headerLines(in);
  EXPECT_EQ(lines[1], "#title:" + std::string(96, 'T'));
  EXPECT_EQ(lines[2], "#loctitle:" + std::string(96, 'L'));
  EXPECT_EQ(lines[3], "#searchName:" + std::string(96, 'S'));
  const std::vector<std::string> warnings = {"* warning: chart title truncated to 96 symbols",
                                             "* warning: chart search name truncated to 96 symbols"};
  EXPECT_EQ(m_record.lines, warnings);
}

TEST_F(CatalogueWriter, NonLatinTitleIsReportedAndStillWritten) {
  CatalogueInputs in = stadt();
  in.description.title = "Z\xfcrich";
  EXPECT_TRUE(hasLine(in, "#title:Z\xfcrich"));
  // One report only, although the local title and the search name take over the same text.
  ASSERT_EQ(m_record.lines.size(), 1u);
  EXPECT_EQ(m_record.lines[0], "*** chart title <Z\xfcrich> contains non-latin symbols");
}

TEST_F(CatalogueWriter, DisplayScalesByChartScale) {
  struct Case {
    double scale;
    std::int32_t scaMax, extent;
  };
  // The chart scale picks a pair of factors: 50 and 25 below 20000, 37.5 and 12.5 from there, 15
  // and 5 from 50000, 15 and 4 from 200000, and 20 and 10 at 500000. Fractions are cut off:
  // 49999.9 × 37.5 = 1874996.25 gives 1874996. For 1e9 the first value stops at the largest 32-bit
  // integer and the extent at half of that.
  const Case cases[] = {
      {10000, 500000, 250000},     {19999, 999950, 499975},     {20000, 750000, 250000},
      {49999.9, 1874996, 624998},  {50000, 750000, 250000},     {100000, 1500000, 500000},
      {199999, 2999985, 999995},   {200000, 3000000, 800000},   {300000, 4500000, 1200000},
      {500000, 10000000, 5000000}, {1e9, 2147483647, 1073741823},
  };
  for (const Case& c : cases) {
    const CatalogueScales scales = CatalogueScalePair(c.scale);
    EXPECT_EQ(scales.scaMax, c.scaMax) << c.scale;
    EXPECT_EQ(scales.extent, c.extent) << c.scale;
  }
  CatalogueInputs in = stadt();
  in.chartScale = 300000;
  EXPECT_TRUE(hasLine(in, "#scamax:4500000"));
  EXPECT_TRUE(hasLine(in, "1 47.25000 9.50000 47.00000 9.75000 47.12500 9.62500 1200000"));
}

// The extent stays at 250000, worked out from the chart scale and not from the value the
// description sets.
TEST_F(CatalogueWriter, DescriptionScaMaxOverridesTheHeaderNotTheExtentLine) {
  CatalogueInputs in = stadt();
  in.description.scaMax = 800000;
  EXPECT_TRUE(hasLine(in, "#scamax:800000"));
  EXPECT_TRUE(hasLine(in, "1 47.25000 9.50000 47.00000 9.75000 47.12500 9.62500 250000"));
}

TEST_F(CatalogueWriter, CentreInsideTheBoundsIsKeptElseTheMidpoint) {
  struct Case {
    double latitude, longitude;
    const char* centre;
  };
  const Case cases[] = {
      {-3200, -3200, "47.12500 9.62500"}, {47.0, 9.5, "47.00000 9.50000"}, {47.25, 9.75, "47.25000 9.75000"},
      {46.99, 9.6, "47.12500 9.60000"},   {47.1, 9.76, "47.10000 9.62500"},
  };
  for (const Case& c : cases) {
    const std::string line = CatalogueExtentLine(47.25, 9.5, 47.0, 9.75, c.latitude, c.longitude, 5);
    EXPECT_EQ(line, std::string("\n1 47.25000 9.50000 47.00000 9.75000 ") + c.centre + " 5\n") << c.latitude;
  }
}

TEST_F(CatalogueWriter, CopyrightAndCreatorDefaults) {
  CatalogueInputs in = stadt();
  in.description.sourceKind = 1;
  EXPECT_TRUE(hasLine(in, "#copyright:OpenStreetMap"));
  EXPECT_TRUE(hasLine(in, "#convertedBy:1"));
  in.description.sourceKind = 2;
  EXPECT_TRUE(hasLine(in, "#copyright:converted from Polish Format"));
  EXPECT_EQ(CatalogueCreatedByLine("1.2.0.487"), "#createdBy:WK 1.2.0.487");
  // A text that is not a version number is taken as it stands, without "WK" in front.
  EXPECT_EQ(CatalogueCreatedByLine("Beta 3"), "#createdBy:Beta 3");
  const std::string version = CatalogueProductVersion();
  // The version has to be joined by dots alone, four numbers with three dots and no ", " between
  // them.
  EXPECT_EQ(version.find(", "), std::string::npos) << version;
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
}

TEST_F(CatalogueWriter, MapListBesideTheOutput) {
  CatalogueInputs in = stadt();
  // Without a list file beside the output, neither the town search nor any map is named.
  EXPECT_EQ(countPrefix(in, "#searchGlobalTowns:"), 0);
  EXPECT_EQ(countPrefix(in, "#$"), 0);

  // Covers what a list typed by hand may hold: blanks and tabs around a name, an empty line, and
  // an extension in capitals. The names come out trimmed, the empty line gives no entry, and C.QNM
  // is written as C.qnm.
  writeFile((folder / "Stadt.MapList.txt").string(), "a.qnm\r\n  b\r\n\r\n\t C.QNM  \r\n");
  std::vector<std::string> lines = headerLines(in);
  const std::vector<std::string> expected = {"#searchGlobalTowns:Stadt.sdt", "#$a.qnm", "#$b.qnm", "#$C.qnm"};
  const auto first = std::find(lines.begin(), lines.end(), expected[0]);
  // Has to stop the test here, since the next line reads four entries from this position.
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 4), expected);

  in.description.mapKind = 1;
  // Both the map list and the region kind call for this line.
  EXPECT_EQ(countPrefix(in, "#searchGlobalTowns:"), 1) << "a region map names its town search once";
  EXPECT_TRUE(hasLine(in, "#regionMap:1"));
}

// Only the last extension is cut, so "Stadt.v2.qnm" keeps its ".v2". A dot in a folder's name is
// not an extension, and a name that is nothing but ".qnm" is kept, as it would otherwise be empty.
// Replacing an extension on a name without one appends it.
TEST_F(CatalogueWriter, NamesOfTheOutput) {
  EXPECT_EQ(CatalogueBaseName("/maps/Stadt.qnm"), "Stadt");
  EXPECT_EQ(CatalogueBaseName("C:\\maps\\Stadt.v2.qnm"), "Stadt.v2");
  EXPECT_EQ(CatalogueBaseName("/maps/.qnm"), ".qnm");
  EXPECT_EQ(CatalogueBaseName("/maps.d/Stadt"), "Stadt");
  EXPECT_EQ(ReplacePathExtension("/maps.d/Stadt", ".sl"), "/maps.d/Stadt.sl");
  EXPECT_EQ(ReplacePathExtension("/maps/Stadt.qnm", ".MapList.txt"), "/maps/Stadt.MapList.txt");
}

TEST_F(CatalogueWriter, MemberWithSideFilesReadsBackWithTheSameValues) {
  // These lie beside the output under its base name, where SaveCatalogue finds them and adds them
  // to the package as members.
  writeFile((folder / "Stadt.sl").string(), "speed limits");
  writeFile((folder / "Stadt.dc3").string(), "models");
  writeFile((folder / "Stadt.jvs").string(), "jams");
  CatalogueInputs in = stadt();
  in.description.uniqueId = MapUniqueId("abc");
  in.description.mainTown = "Vaduz";
  in.writerLines = "\nStadt_0|47.25000 9.50000 47.00000 9.75000\n";
  SaveCatalogue(m_job, in, output, work);
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  // The Catalog file is only a step on the way into the package and is removed once added.
  EXPECT_FALSE(fs::exists(fs::path(work) / "Catalog"));

  kwlib::workbench::QnmMap map;
  ASSERT_EQ(map.OpenZip(output.c_str(), nullptr), 1);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(map.ReadMemberBytes("Catalog", &bytes));
  const std::string text(bytes.begin(), bytes.end());
  // The header is built with plain newlines, as the earlier tests show, and gets CR LF on its way
  // into the member.
  EXPECT_EQ(text.rfind("#codepage:1252\r\n#title:Stadt\r\n", 0), 0u);
  // The writer's lines come directly after the extent line. Their own leading newline makes the
  // empty line between the two.
  EXPECT_NE(text.find("\r\n\r\n1 47.25000 9.50000 47.00000 9.75000 47.12500 9.62500 250000\r\n\r\nStadt_0|"),
            std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends with CR LF";
  EXPECT_TRUE(map.ReadMemberBytes("Stadt.sl", &bytes));
  EXPECT_TRUE(map.ReadMemberBytes("Stadt.dc3", &bytes));
  // Jam statistics are named only when recorded traffic lies beside the output.
  EXPECT_NE(text.find("\r\n#jamStatData:Stadt.jvs\r\n"), std::string::npos);
  EXPECT_TRUE(map.ReadMemberBytes("Stadt.jvs", &bytes));

  kwlib::workbench::QnmValue value;
  // From here on the values are those the map reader took from the text, which shows that the two
  // agree on the keys. The unique id has to come back with its sign.
  ASSERT_TRUE(map.GetValue(kwlib::workbench::kSlotUniqueId, &value));
  EXPECT_EQ(value.integer, -454993868);
  ASSERT_TRUE(map.GetValue(kwlib::workbench::kSlotScaMax, &value));
  EXPECT_EQ(value.integer, 500000);
  ASSERT_TRUE(map.GetValue(kwlib::workbench::kSlotCodePage, &value));
  EXPECT_EQ(value.integer, 1252);
  ASSERT_TRUE(map.GetValue(kwlib::workbench::kSlotScaleKey, &value));
  EXPECT_EQ(value.integer, 10000);
  double longitude = 0, latitude = 0;
  std::int32_t scale = 0;
  // Longitude comes first here, whereas the extent line writes latitude first. The scale is the
  // last number of that line, not the #scamax value.
  map.GetCentre(&longitude, &latitude, &scale);
  EXPECT_NEAR(latitude, 47.125, 1e-5);
  EXPECT_NEAR(longitude, 9.625, 1e-5);
  EXPECT_EQ(scale, 250000);
}

TEST_F(CatalogueWriter, FailuresSetTheirNumbersAndPrint) {
  // No working folder: the file cannot be created.
  EXPECT_FALSE(WriteCatalogueMember(m_job, "#codepage:0\n", (folder / "missing").string(), output));
  EXPECT_EQ(ExportErrorNumber(m_job), 55);
  EXPECT_TRUE(m_record.printed("***** cannot create Catalog"));
  // With no catalogue file to add, the package is not even begun.
  EXPECT_FALSE(fs::exists(output));

  // A folder where the package should be: neither the side file nor the
  // catalogue can be added.
  ResetExportState(m_job);
  // With a folder standing at the package's path, nothing can be added to it. The number 55 from
  // the first half was cleared just before, so the 56 below belongs to this failure.
  fs::create_directories(output);
  writeFile((folder / "Stadt.sl").string(), "speed limits");
  SaveCatalogue(m_job, stadt(), output, work);
  EXPECT_TRUE(m_record.printed("*** cannot add " + (folder / "Stadt.sl").string()));
  EXPECT_TRUE(m_record.printed("*** cannot add Catalog"));
  EXPECT_EQ(ExportErrorNumber(m_job), 56);
  // The working file is removed after a failed add too.
  EXPECT_FALSE(fs::exists(fs::path(work) / "Catalog"));
}

// The step takes the date, the failing add and the report from the job it
// is given, not from another job (the kit's).
TEST_F(CatalogueWriter, TheStepWorksWithTheJobItIsGiven) {
  std::vector<std::string> lines;
  ConversionJob job;
  // This job prints into its own list, so a line that went to the kit's job would be missing here
  // and turn up in m_record.
  job.print = [&lines](const char* line) {
    lines.emplace_back(line);
    return 0;
  };
  job.today = [] { return CatalogueDate{1, 2, 2030}; };
  EXPECT_NE(BuildCatalogueHeader(job, stadt(), output).find("#issueDate:01.02.2030\n"), std::string::npos);
  // Makes the add fail while the paths are in order, so the 56 can only come from this job's flag.
  job.failNextCatalogueAdd = true;
  SaveCatalogue(job, stadt(), output, work);
  EXPECT_EQ(lines, std::vector<std::string>{"*** cannot add Catalog"});
  EXPECT_EQ(ExportErrorNumber(job), 56);
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_EQ(ExportErrorNumber(m_job), 0);
  // The flag was set on the local job alone and must not have reached the kit's.
  EXPECT_FALSE(m_job.failNextCatalogueAdd);
}

}  // namespace
