// The coordinate table over the NOAA cell: the rows of an edge show the
// coordinates GDAL gives for that edge primitive.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "chart/model/detail/element_rows.h"
#include "support/tool/options.h"
#include "tests/common/test_paths.h"
#include "tests/workspace/cell_tree_fixture.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/geometry_sheet.h"

namespace {

// The edge primitives GDAL lists: RCID, then its begin node, its own points
// and its end node (longitude, latitude): the order of the table's rows.
std::map<int, std::vector<std::pair<double, double>>> gdalEdges() {
  std::map<int, std::vector<std::pair<double, double>>> edges;
  std::ifstream file(kwtest::testDataDir() / "s57" / "edge_points.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int rcid = 0;
    in >> rcid;
    std::vector<std::pair<double, double>> points;
    double lon = 0, lat = 0;
    while (in >> lon >> lat) points.emplace_back(lon, lat);
    if (points.size() < 2) continue;
    // The file gives both nodes first; the end node goes last.
    std::rotate(points.begin() + 1, points.begin() + 2, points.end());
    edges[rcid] = points;
  }
  return edges;
}

// The edge whose identifier carries the record number (edge records are named 130).
std::int32_t edgeOfRecord(const ChTopology& topology, std::uint32_t rcid) {
  const ChEdgeGroup& edges = topology.tables->edges;
  if (!edges.idAttrs) return 0;
  for (std::int32_t i = 1; i < edges.count; ++i) {
    const std::uint8_t* id = edges.idAttrs[i].id;
    const std::uint32_t number = id[1] | id[2] << 8 | id[3] << 16 | static_cast<std::uint32_t>(id[4]) << 24;
    if (id[0] == 130 && number == rcid) return i;
  }
  return 0;
}

// The number of a "N47.305746°"/"W122.445219°" text, south and west negative.
double degrees(const std::string& text) {
  const std::size_t start = text.find_first_of("0123456789");
  double value = std::stod(text.substr(start));
  if (text.find_first_of("SW") != std::string::npos) value = -value;
  return value;
}

class SheetOfCell : public cell_tree_test::CellTree {};

TEST_F(SheetOfCell, EdgeRowsShowGdalsCoordinates) {
  const int format = Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0x100) & ~0x400;
  const int decimals = Tool_SetOption(TOOL_OPT_COORD_DECIMALS, 6);
  CtxSheetDoc document;
  velgrid::GeometrySheet sheet;
  sheet.SetDocument(&document, nullptr);
  const auto edges = gdalEdges();
  ASSERT_EQ(edges.size(), 2u);
  for (const auto& [rcid, points] : edges) {
    const std::int32_t edge = edgeOfRecord(m_chart->topology, static_cast<std::uint32_t>(rcid));
    ASSERT_GT(edge, 0) << rcid;
    sheet.SelectElement(chMakeRef(edge, kChKindEdge), m_chart, nullptr, 0);
    ASSERT_EQ(sheet.RowCount(), static_cast<int>(points.size())) << rcid;
    for (int i = 0; i < sheet.RowCount(); ++i) {
      const velgrid::RowTexts texts = sheet.Texts(i);
      EXPECT_NEAR(degrees(texts.longitude), points[static_cast<std::size_t>(i)].first, 1e-6) << rcid << " " << i;
      EXPECT_NEAR(degrees(texts.latitude), points[static_cast<std::size_t>(i)].second, 1e-6) << rcid << " " << i;
    }
    EXPECT_EQ(sheet.Row(0)->Kind(), velgrid::kRowFirst);
    EXPECT_EQ(sheet.Row(sheet.RowCount() - 1)->Kind(), velgrid::kRowEnd);
  }
  sheet.SetDocument(nullptr, nullptr);
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, format);
  Tool_SetOption(TOOL_OPT_COORD_DECIMALS, decimals);
}

}  // namespace
