// The found list over the NOAA cell: at a lateral buoy's position the tree
// lists the buoy and its rows carry the values GDAL's reader gives for it
// (tests/data/s57/US5WA22M_BOYLAT.txt, made by tests/data/make/make_s57_fixtures.sh).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/workspace/cell_tree_fixture.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/ctx_found_list.h"
#include "workspace/widgets/unicode_list.h"

namespace {

struct Buoy {
  std::string name;
  std::string scaleMinimum;
  double lon = 0;
  double lat = 0;
};

// The first buoy of the listing with its name, scale minimum and position.
Buoy FirstListedBuoy() {
  std::ifstream in((kwtest::testDataDir() / "s57" / "US5WA22M_BOYLAT.txt").string());
  Buoy buoy;
  const std::regex name(R"(\s+OBJNAM \(String\) = (.*))"), scamin(R"(\s+SCAMIN \(Integer\) = (\d+))"),
      point(R"(\s+POINT \(([-0-9.]+) ([-0-9.]+)\))");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, match, name)) buoy.name = match[1];
    if (std::regex_match(line, match, scamin)) buoy.scaleMinimum = match[1];
    if (std::regex_match(line, match, point)) {
      buoy.lon = std::stod(match[1]);
      buoy.lat = std::stod(match[2]);
      break;
    }
  }
  return buoy;
}

class FoundListCell : public formats_test::S57Loading {
 protected:
  void SetUp() override {
    S57Loading::SetUp();
    cell_tree_test::ensureApplication();
    const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
    _chart_* chart = Load_OpenChartFile(path.c_str());
    ASSERT_TRUE(chart && chart->featureTable);
    ASSERT_EQ(m_document.CreateViewForChart(chart), 1);
    m_chart = chart;
  }
  void TearDown() override {
    m_document.ShutdownContexts();
    S57Loading::TearDown();
  }
  CtxSheetDoc m_document;
  _chart_* m_chart = nullptr;
};

TEST_F(FoundListCell, AtABuoyTheTreeListsItWithTheValuesGdalReads) {
  const Buoy buoy = FirstListedBuoy();
  ASSERT_FALSE(buoy.name.empty());
  CtxFoundList list;
  list.CreatePane(nullptr);
  list.resize(600, 300);
  const double radians = 0.017453292519943295;
  list.SetSearch(&m_document, GeodGeoPoint{buoy.lat * radians, buoy.lon * radians});
  auto& model = *list.GetTreeView()->Model();
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex chartItem = model.index(0, 0);
  // The chart item alone shows the data set's identification.
  CUnicodeListCtrl& rows = list.GetAttributeList()->GetListCtrl();
  std::map<std::string, std::string> properties;
  for (int row = 0; row < rows.GetItemCount(); ++row)
    properties[rows.GetItemText(row, 0)] = rows.CellText(rows.model()->index(row, 1)).toStdString();
  EXPECT_EQ(properties["Data set name [DSNM]"], "US5WA22M.000");
  EXPECT_EQ(properties["Producing agency [AGEN]"], "US");
  EXPECT_EQ(properties["Exchange Purpose [EXPP]"], "N - New");
  // Some object at the point carries the buoy's name and scale minimum.
  bool found = false;
  for (int i = 0; i < model.rowCount(chartItem) && !found; ++i) {
    list.GetTreeView()->setCurrentIndex(model.index(i, 0, chartItem));
    std::map<std::string, std::string> values;
    for (int row = 0; row < rows.GetItemCount(); ++row)
      values[rows.GetItemText(row, 0)] = rows.CellText(rows.model()->index(row, 1)).toStdString();
    if (values["Object name"] != buoy.name) continue;
    found = true;
    EXPECT_EQ(values["Scale minimum"], buoy.scaleMinimum);
  }
  EXPECT_TRUE(found) << buoy.name;
}

}  // namespace
