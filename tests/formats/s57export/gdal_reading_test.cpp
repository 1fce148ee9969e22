// GDAL reads the cell we write from the NOAA cell as the source cell, applies
// our update files as the originals, and re-encodes our cell for our reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "formats/s57catalog/s57_catalog.h"
#include "chart/updates/update_files.h"
#include "support/tool/options.h"
#include "tests/common/program_run.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "tests/formats/s57export/ogr_summary.h"

namespace {

using formats_test::S57Loading;

constexpr int kOptionUpdates = 19;

using kwtest::commandOutput;
using s57export_test::layerCounts;

// ogrinfo's full listing, one block of lines per feature under its
// "OGRFeature(<layer>):<n>" header; the description layer left out.
std::map<std::string, std::multiset<std::string>> featureBlocks(const std::string& listing) {
  std::map<std::string, std::multiset<std::string>> blocks;
  std::multiset<std::string>* block = nullptr;
  bool description = false;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Layer name: ", 0) == 0) description = line == "Layer name: DSID";
    if (line.rfind("OGRFeature(", 0) == 0) block = description ? nullptr : &blocks[line];
    else if (block && !line.empty()) block->insert(line);
  }
  return blocks;
}

// The field name of a listing line ("  RESTRN (StringList) = ..." gives RESTRN).
std::string fieldName(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return line.substr(first, line.find(' ', first) - first);
}

TEST_F(S57Loading, GdalReadsTheWrittenCellAsTheSource) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);
  iso8211_test::TempFolder folder;
  const std::string written = folder.file("US5WA22M.000");
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  closeLoaded(chart);

  std::map<std::string, int> counts =
      layerCounts(commandOutput("OGR_S57_OPTIONS=LNAM_REFS=ON ogrinfo -ro -so -al '" + written + "' 2>/dev/null"));
  const std::map<std::string, int> dataset = {{"DSID", counts["DSID"]}};
  counts.erase("DSID");
  EXPECT_EQ(dataset.at("DSID"), 1);
  EXPECT_EQ(counts, noaa_test::classCounts("feature_counts.txt"));

  // The description as written: EXPP 1, SOMF 10, NOFA 0.
  const std::string dsid = commandOutput("ogrinfo -ro -al '" + written + "' DSID 2>/dev/null");
  EXPECT_NE(dsid.find("DSID_EXPP (Integer) = 1"), std::string::npos);
  EXPECT_NE(dsid.find("DSPM_SOMF (Integer) = 10"), std::string::npos);
  EXPECT_NE(dsid.find("DSSI_NOFA (Integer) = 0"), std::string::npos);

  // Feature by feature, primitives included: the same attribute values,
  // coordinates and links as the source, but for what the chart cannot
  // hold. Values the catalogue does not list are kept as read. The chart
  // keeps peer links without
  // direction, so a collection that another collection lists points back to
  // it as well.
  const std::string full = "OGR_S57_OPTIONS=RETURN_PRIMITIVES=ON,LNAM_REFS=ON,UPDATES=IGNORE ogrinfo -ro -al '";
  const auto theirs = featureBlocks(commandOutput(full + source + "' 2>/dev/null"));
  const auto ours = featureBlocks(commandOutput(full + written + "' 2>/dev/null"));
  ASSERT_EQ(ours.size(), theirs.size());
  const std::set<std::string> peerLinks = {"LNAM_REFS", "FFPT_RIND"};
  int collectionsChanged = 0;
  for (const auto& [header, lines] : theirs) {
    const auto found = ours.find(header);
    ASSERT_NE(found, ours.end()) << header;
    std::vector<std::string> onlyTheirs;
    std::vector<std::string> onlyOurs;
    std::set_difference(lines.begin(), lines.end(), found->second.begin(), found->second.end(), std::back_inserter(onlyTheirs));
    std::set_difference(found->second.begin(), found->second.end(), lines.begin(), lines.end(), std::back_inserter(onlyOurs));
    for (const std::string& line : onlyTheirs) {
      EXPECT_TRUE(peerLinks.count(fieldName(line)) && header.find("(C_AGGR)") != std::string::npos) << header << ": " << line;
    }
    for (const std::string& line : onlyOurs) {
      EXPECT_TRUE(peerLinks.count(fieldName(line)) && header.find("(C_AGGR)") != std::string::npos) << header << ": " << line;
    }
    if (!onlyOurs.empty()) ++collectionsChanged;
  }
  EXPECT_EQ(collectionsChanged, 2);
}

// Our base cell and our update files, applied by GDAL, give the features
// GDAL gives for the NOAA cell with its own updates.
TEST_F(S57Loading, GdalAppliesOurUpdatesAsTheOriginalOnes) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  iso8211_test::TempFolder original;
  noaa_test::copyCell(original);

  _chart_* chart = emptyChart(original.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(original.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  iso8211_test::TempFolder written;
  const int updates = Tool_SetOption(kOptionUpdates, 1);
  ASSERT_EQ(S57_ExportChart(chart, written.file("US5WA22M.000").c_str(), 0), 0);
  Tool_SetOption(kOptionUpdates, updates);
  closeLoaded(chart);
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(std::filesystem::exists(written.file("US5WA22M.00" + std::to_string(n))));

  const std::string apply = "OGR_S57_OPTIONS=UPDATES=APPLY,LNAM_REFS=ON ogrinfo -ro -so -al '";
  std::map<std::string, int> ours = layerCounts(commandOutput(apply + written.file("US5WA22M.000") + "' 2>/dev/null"));
  std::map<std::string, int> theirs = layerCounts(commandOutput(apply + original.file("US5WA22M.000") + "' 2>/dev/null"));
  ours.erase("DSID");
  theirs.erase("DSID");
  EXPECT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs);
}

}  // namespace

namespace {

// Creation options that make GDAL's writer repeat our data-set description:
// "S57_<name>=<value>" for each description value ogrinfo lists for our cell
// and GDAL's writer takes.
std::string descriptionOptions(const std::string& cell) {
  static const char* const kTaken[] = {"EXPP", "INTU", "EDTN", "UPDN", "UADT", "ISDT", "AGEN", "AALL", "NALL", "NOMR",
                                       "NOGR", "NOLR", "NOIN", "NOCN", "NOED", "HDAT", "VDAT", "SDAT", "CSCL", "COMF", "SOMF"};
  const std::string listing = commandOutput("ogrinfo -ro -al '" + cell + "' DSID 2>/dev/null");
  std::string options;
  for (const char* name : kTaken) {
    for (const char* record : {"DSID_", "DSSI_", "DSPM_"}) {
      const std::string key = std::string("  ") + record + name + " (";
      const std::size_t at = listing.find(key);
      if (at == std::string::npos) continue;
      const std::size_t value = listing.find(" = ", at) + 3;
      options += std::string(" -dsco S57_") + name + "='" + listing.substr(value, listing.find('\n', value) - value) + "'";
    }
  }
  return options;
}

// The attributes of a feature by code: GDAL writes them in its own order.
std::map<int, std::string> attributesByCode(const ChFeature* feature) {
  std::map<int, std::string> out;
  const std::uint8_t* cursor = ch_FirstRecordAttrValue(feature);
  const int count = feature->block && feature->block->list
                        ? reinterpret_cast<const std::uint8_t*>(feature->block->list)[4] |
                              reinterpret_cast<const std::uint8_t*>(feature->block->list)[5] << 8
                        : 0;
  for (int i = 0; i < count && cursor; ++i) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    cursor = ch_ReadAttrValue(cursor, &code, &data, &length, &type);
    if (data) out[code] = std::string(reinterpret_cast<const char*>(data), length);
  }
  return out;
}

// The positions of a chart's live nodes and the vertices of its live edges, sorted.
std::vector<std::pair<std::int32_t, std::int32_t>> elementPositions(const _chart_* chart) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  const ChElementTables& tables = *chart->topology.tables;
  for (std::int32_t n = 1; n < tables.nodes.count; ++n) {
    if (tables.nodes.records[n].flags & kChElemLive) out.emplace_back(tables.nodes.records[n].x, tables.nodes.records[n].y);
  }
  for (std::int32_t e = 1; e < tables.edges.count; ++e) {
    const ChEdgeRecord& edge = tables.edges.records[e];
    if (!(edge.flags & kChElemLive)) continue;
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) out.emplace_back(edge.vertices[v].x, edge.vertices[v].y);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// GDAL's writer re-encodes the cell we write (primitives, linkages and long
// name references read back from it); our reader loads GDAL's file with the
// source cell's features: class, group, primitive, identifier, attributes,
// links and the topology counts.
TEST_F(S57Loading, GdalReencodesTheWrittenCellForOurReader) {
  if (std::system("ogr2ogr --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);
  iso8211_test::TempFolder ours;
  iso8211_test::TempFolder theirs;
  const std::string written = ours.file("US5WA22M.000");
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  const std::string reencoded = theirs.file("US5WA22M.000");
  commandOutput("OGR_S57_OPTIONS=RETURN_PRIMITIVES=ON,RETURN_LINKAGES=ON,LNAM_REFS=ON,UPDATES=IGNORE,PRESERVE_EMPTY_NUMBERS=ON,RECODE_BY_DSSI=NO ogr2ogr -skipfailures -f S57" +
                descriptionOptions(written) + " '" + reencoded + "' '" + written + "' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(reencoded));

  _chart_* again = emptyChart(reencoded);
  capture.clear();
  ASSERT_EQ(S57_LoadCellFile(reencoded.c_str(), &again, &capture), 0);
  // GDAL's DDR words some tags, formats and escape sequences its own way
  // (25, 26, 27); no catalogue comes with the file (88).
  for (int code : capture.codes()) EXPECT_TRUE(code == 25 || code == 26 || code == 27 || code == 88) << code;
  ChFeatureTable* first = chart->featureTable;
  ChFeatureTable* second = again->featureTable;
  EXPECT_EQ(ch_FeatureCount(second), ch_FeatureCount(first));
  EXPECT_EQ(again->topology.tables->nodes.live, chart->topology.tables->nodes.live);
  EXPECT_EQ(again->topology.tables->edges.live, chart->topology.tables->edges.live);
  EXPECT_TRUE(elementPositions(again) == elementPositions(chart));
  int compared = 0;
  for (ChFeature* f = ch_NextFeature(first, nullptr); f; f = ch_NextFeature(first, f)) {
    const ChFeatureId* id = ch_GetFeatureId(first, ch_FeatureRow(first, f));
    ASSERT_TRUE(id);
    ChFeature* g = ch_FindFeatureById(second, id);
    ASSERT_TRUE(g) << id->number << "/" << id->subdivision;
    EXPECT_EQ(ch_GetFeatureCode(g), ch_GetFeatureCode(f)) << id->number;
    EXPECT_EQ(ch_GetFeatureTG(g), ch_GetFeatureTG(f)) << id->number;
    EXPECT_EQ(ch_GetFeatureGeomKind(g), ch_GetFeatureGeomKind(f)) << id->number;
    EXPECT_EQ(g->linkCount, f->linkCount) << id->number;
    EXPECT_EQ(attributesByCode(g), attributesByCode(f)) << id->number;
    ++compared;
  }
  EXPECT_EQ(compared, 4208);
  closeLoaded(again);
  closeLoaded(chart);
}

}  // namespace
