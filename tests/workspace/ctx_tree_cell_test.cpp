// The dataset tree of the NOAA cell: its classes and their feature counts
// as GDAL reads them, and every class, feature and topology root expanded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/opener/update_loading.h"
#include "formats/s57/cell_loader.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/workspace/cell_tree_fixture.h"

namespace {

using namespace cell_tree_test;

using CellTreeContents = CellTree;

// "<layer>_<field> <value>" lines of a fixture file of tests/data/s57/.
std::map<std::string, std::string> datasetFields(const char* fixture) {
  std::ifstream in(kwtest::testDataDir() / "s57" / fixture);
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    fields[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return fields;
}

// GDAL's dates are YYYYMMDD; the tree shows DD-MM-YYYY.
std::string shownDate(const std::string& date) {
  return date.substr(6, 2) + "-" + date.substr(4, 2) + "-" + date.substr(0, 4);
}

// The tree line each field should give, by the catalogue's names of the
// coded values this cell holds.
std::map<std::string, std::string> expectedLines(const std::map<std::string, std::string>& f) {
  const auto named = [&](const std::string& field, const std::map<std::string, std::string>& names) {
    const auto found = names.find(f.at(field));
    return found != names.end() ? found->second : "<no name for " + f.at(field) + ">";
  };
  const std::map<std::string, std::string> verticalDatum = {{"12", "Mean lower low water"}, {"16", "Mean high water"}};
  const std::map<std::string, std::string> units = {{"1", "metres"}, {"2", "feet"}};
  return {
      {"DSID_EXPP", "Exchange Purpose [EXPP]: " + named("DSID_EXPP", {{"1", "N - New"}, {"2", "R - Revision"}})},
      {"DSID_INTU", "Intended usage [INTU]: " + f.at("DSID_INTU")},
      {"DSID_DSNM", "Data set name [DSNM]: " + f.at("DSID_DSNM")},
      {"DSID_EDTN", "Edition number [EDTN]: " + f.at("DSID_EDTN")},
      {"DSID_UPDN", "Update number [UPDN]: " + f.at("DSID_UPDN")},
      {"DSID_UADT", "Update application date [UADT]: " + shownDate(f.at("DSID_UADT"))},
      {"DSID_ISDT", "Issue date [ISDT]: " + shownDate(f.at("DSID_ISDT"))},
      {"DSID_PRSP", "Product specification [PRSP]: " + named("DSID_PRSP", {{"1", "ENC"}, {"2", "ODD"}})},
      {"DSID_PSDN", "Product specification description [PSDN]: " + f.at("DSID_PSDN")},
      {"DSID_PRED", "Product specification edition number [PRED]: " + f.at("DSID_PRED")},
      {"DSID_PROF", "Application profile identification [PROF]: " + named("DSID_PROF", {{"1", "EN - ENC New"}})},
      {"DSID_AGEN", "Producing agency [AGEN]: " + named("DSID_AGEN", {{"550", "US"}})},
      {"DSID_COMT", "Comment [COMT]: " + f.at("DSID_COMT")},
      {"DSSI_DSTR", "Data structure [DSTR]: " + named("DSSI_DSTR", {{"2", "CN - Chain-node"}})},
      {"DSSI_AALL", "ATTF lexical level [AALL]: " + f.at("DSSI_AALL")},
      {"DSSI_NALL", "NATF lexical level [NALL]: " + f.at("DSSI_NALL")},
      {"DSSI_NOMR", "Number of meta records [NOMR]: " + f.at("DSSI_NOMR")},
      {"DSSI_NOCR", "Number of cartographic records [NOCR]: " + f.at("DSSI_NOCR")},
      {"DSSI_NOGR", "Number of geo records [NOGR]: " + f.at("DSSI_NOGR")},
      {"DSSI_NOLR", "Number of collection records [NOLR]: " + f.at("DSSI_NOLR")},
      {"DSSI_NOIN", "Number of isolated node records [NOIN]: " + f.at("DSSI_NOIN")},
      {"DSSI_NOCN", "Number of connected node records [NOCN]: " + f.at("DSSI_NOCN")},
      {"DSSI_NOED", "Number of edge records [NOED]: " + f.at("DSSI_NOED")},
      {"DSSI_NOFA", "Number of face records [NOFA]: " + f.at("DSSI_NOFA")},
      {"DSPM_HDAT", "Horizontal geodetic datum [HDAT]: " + named("DSPM_HDAT", {{"2", "WGS 84"}})},
      {"DSPM_VDAT", "Vertical datum [VDAT]: " + named("DSPM_VDAT", verticalDatum)},
      {"DSPM_SDAT", "Sounding datum [SDAT]: " + named("DSPM_SDAT", verticalDatum)},
      {"DSPM_CSCL", "Compilation scale of data [CSCL]: 1:" + f.at("DSPM_CSCL")},
      {"DSPM_DUNI", "Units of depth measurement [DUNI]: " + named("DSPM_DUNI", units)},
      {"DSPM_HUNI", "Units of height measurement [HUNI]: " + named("DSPM_HUNI", units)},
      {"DSPM_PUNI", "Units of positional accuracy [PUNI]: " + named("DSPM_PUNI", units)},
      {"DSPM_COUN", "Coordinate units [COUN]: " + named("DSPM_COUN", {{"1", "LL - Latitude / Longitude"}})},
      {"DSPM_COMF", "Coordinate multiplication factor [COMF]: " + f.at("DSPM_COMF")},
      {"DSPM_SOMF", "3-D (sounding) multiplication factor [SOMF]: " + f.at("DSPM_SOMF")},
      {"DSPM_COMT", "Comment [COMT]: " + f.at("DSPM_COMT")},
  };
}

// The lines under the description's DSID, DSSI and DSPM branches, keyed by
// "<branch>_<field>" from the field's "[XXXX]" mark.
std::map<std::string, std::string> shownFields(CtxTreeView& tree) {
  std::map<std::string, std::string> shown;
  const QAbstractItemModel& model = tree.Model();
  const QModelIndex root = model.index(0, 0);
  for (int b = 0; b < model.rowCount(root); ++b) {
    const QModelIndex branch = model.index(b, 0, root);
    const std::string title = model.data(branch).toString().toStdString();
    const std::string layer = title.substr(title.size() - 4);
    if (layer != "DSID" && layer != "DSSI" && layer != "DSPM") continue;
    for (int i = 0; i < model.rowCount(branch); ++i) {
      const std::string line = model.data(model.index(i, 0, branch)).toString().toStdString();
      const std::size_t mark = line.find(" [");
      shown[layer + "_" + line.substr(mark + 2, 4)] = line;
    }
  }
  return shown;
}

std::vector<std::string> geodeticLines(CtxTreeView& tree) {
  std::vector<std::string> lines;
  const QAbstractItemModel& model = tree.Model();
  const QModelIndex root = model.index(0, 0);
  const QModelIndex geodetic = model.index(model.rowCount(root) - 1, 0, root);
  for (int i = 0; i < model.rowCount(geodetic); ++i)
    lines.push_back(model.data(model.index(i, 0, geodetic)).toString().toStdString());
  return lines;
}

// Every field GDAL reads shows its value; the edition of S-57 is a number
// written with a leading zero ("03.1"), so it is compared as one.
void expectFieldsShown(CtxTreeView& tree, std::map<std::string, std::string> fields) {
  ASSERT_EQ(fields.size(), 36u);
  std::map<std::string, std::string> shown = shownFields(tree);
  const std::string sted = shown["DSID_STED"];
  EXPECT_DOUBLE_EQ(std::strtod(sted.substr(sted.find(": ") + 2).c_str(), nullptr), std::stod(fields.at("DSID_STED")));
  shown.erase("DSID_STED");
  EXPECT_EQ(shown, expectedLines(fields));
}

TEST_F(CellTreeContents, ClassesAndTheirFeaturesMatchTheCell) {
  const QModelIndex dictionary = dictionaryItem();
  const DictHandle* catalogue = ch_ChartDictionary(m_chart->featureTable, 0);
  std::map<std::string, int> counts;
  for (int c = 0; c < children(dictionary); ++c) {
    const QPersistentModelIndex cls = child(dictionary, c);
    const std::uint32_t code = IndexOf(tree.ItemData(cls));
    tree.ExpandItem(cls);
    counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(static_cast<int>(code), catalogue), catalogue)] = children(cls);
    // Every feature expands; its children are rebuilt from the chart.
    for (int f = 0; f < children(cls); ++f) {
      const QModelIndex feature = child(cls, f);
      ASSERT_EQ(TagOf(tree.ItemData(feature)), kFeature);
      EXPECT_EQ(tree.ExpandItem(feature), 1);
    }
    tree.CollapseItem(cls);
  }
  EXPECT_EQ(counts, noaa_test::classCounts("feature_counts.txt"));
  for (std::uint32_t tag : {kNodes, kEdges, kContours, kAreas}) EXPECT_EQ(tree.ExpandItem(tree.FindChildItem(tag, 0, {})), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(CellTreeContents, TheDescriptionShowsTheFieldsGdalReadsAndTheReportIsWhole) {
  ASSERT_EQ(tree.ItemText(tree.Model().index(0, 0)), u"Data set description");
  expectFieldsShown(tree, datasetFields("dataset_fields.txt"));
  // A plain geographic cell: both multiplication factors are COMF, both widths 1.
  const std::vector<std::string> geodetic = geodeticLines(tree);
  const std::string comf = datasetFields("dataset_fields.txt").at("DSPM_COMF");
  for (const std::string& line : {std::string("Projection: No projection"), "DSCU mul.factor (Lat): " + comf + ".00",
                                  "DSCU mul.factor (Lon): " + comf + ".00", std::string("DSCU width (Lat): 1.00")})
    EXPECT_NE(std::find(geodetic.begin(), geodetic.end(), line), geodetic.end()) << line;

  std::ostringstream report;
  tree.WriteDatasetReport(report);
  const std::string text = report.str();
  EXPECT_EQ(text.rfind("Data set description\r\n\t[DS-0000000001] DSID\r\n", 0), 0u) << text.substr(0, 80);
  for (const char* line : {"\t\tData set name [DSNM]: US5WA22M.000\r\n", "\t\tUnits of positional accuracy [PUNI]: metres\r\n",
                           "\t\tCoordinate multiplication factor [COMF]: 10000000\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Values the supplements to edition 3.1 added are named (CATOBS 10 by its
  // number, for want of a checked text), none reads as an error.
  EXPECT_EQ(text.find("Error: Code"), std::string::npos) << text.substr(text.find("Error: Code") - 200, 300);
  for (const char* value : {"dragging prohibited", "floating"})
    EXPECT_NE(text.find(value), std::string::npos) << value;
  EXPECT_TRUE(messages.empty());
}

TEST_F(CellTreeContents, AfterTheFourUpdatesTheDescriptionShowsTheLastOne) {
  iso8211_test::TempFolder folder;
  noaa_test::copyCell(folder);
  const std::string path = folder.file("US5WA22M.000");
  _chart_* chart = emptyChart(path);
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, nullptr), 0);
  tree.ShowChart(chart, kShowInitial);
  ASSERT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  tree.RefreshDatasetDescription();
  // Applying an update stamps its issue date as the application date, where
  // GDAL keeps the base cell's.
  std::map<std::string, std::string> applied = datasetFields("applied_fields.txt");
  applied["DSID_UADT"] = applied["DSID_ISDT"];
  expectFieldsShown(tree, applied);
  tree.ShowChart(m_chart, kShowInitial);
  closeLoaded(chart);
}

}  // namespace
