// Coordinates written with an exponent load where the file puts them: every
// point of the chart converts back to a node of the file within 1e-6°.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::OsmFileTest;

constexpr double kRadToDeg = 57.29577951308232;

std::vector<std::pair<double, double>> fileNodes(const std::filesystem::path& path) {
  std::ifstream in(path);
  const std::regex lat(R"(lat='([^']+)')"), lon(R"(lon='([^']+)')");
  std::vector<std::pair<double, double>> nodes;
  for (std::string line; std::getline(in, line);) {
    std::smatch a, b;
    if (line.find("<node") == std::string::npos || !std::regex_search(line, a, lat) || !std::regex_search(line, b, lon))
      continue;
    nodes.emplace_back(std::stod(a[1]), std::stod(b[1]));
  }
  return nodes;
}

TEST_F(OsmFileTest, ExponentCoordinatesLoadInPlace) {
  const auto path = kwtest::testDataDir() / "osm" / "multipolygon-cases.osm";
  const auto nodes = fileNodes(path);
  ASSERT_EQ(nodes.size(), 353u);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(load(text, 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10, nullptr, "cases.osm", 10000), 1);
  EXPECT_EQ(fatalLine(), "");
  const ChElementTables& t = *m_chart->topology.tables;
  std::vector<_xy_> points;
  for (std::int32_t i = 1; i < t.nodes.count; ++i)
    if (t.nodes.records[i].flags & kChNodeLive) points.push_back({t.nodes.records[i].x, t.nodes.records[i].y});
  for (std::int32_t i = 1; i < t.edges.count; ++i) {
    const ChEdgeRecord& edge = t.edges.records[i];
    if (edge.flags & kChElemLive) points.insert(points.end(), edge.vertices, edge.vertices + edge.vertexCount);
  }
  ASSERT_GT(points.size(), 300u);
  for (const _xy_& p : points) {
    GeodGeoPoint geo;
    ASSERT_EQ(m_chart->projectionFuncs->chartToGeo({static_cast<double>(p.x), static_cast<double>(p.y)}, &geo,
                                                   *m_chart->projection),
              0);
    double nearest = 1e9;
    for (const auto& [lat, lon] : nodes)
      nearest = std::min(nearest, std::hypot(geo.lat * kRadToDeg - lat, geo.lon * kRadToDeg - lon));
    EXPECT_LT(nearest, 1e-6) << p.x << "," << p.y;
  }
}

}  // namespace
