// Coordinates written with an exponent load where the file puts them: every
// point of the chart converts back to a node of the file within 1e-6°.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "import/osm/detail/osm_reader.h"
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

// Coordinates are read in one walk where their digits make an exact quotient
// and by strtod otherwise: every number must come back with strtod's bits,
// and what strtod alone would take wrongly is refused.
TEST(OsmDecimalTest, TextsReadAsStrtodReadsThemAndOddOnesAreRefused) {
  const auto bits = [](double value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
  };
  const auto expectStrtod = [&](const std::string& text) {
    double value = 0;
    ASSERT_TRUE(osm_detail::readDecimal(text.c_str(), &value)) << text;
    EXPECT_EQ(bits(value), bits(std::strtod(text.c_str(), nullptr))) << text;
  };
  for (const char* text : {"47.0467546", "-9.5", "+9.5", "0", "-0", "5.", ".5", "1e3", "1E-3", "-2.5e+2", "12 ", "12\t",
                           "0000000000000000000001.25", "9007199254740992", "9007199254740993", "900719925474099.3",
                           "0.1234567890123456789012", "0.12345678901234567890123", "123456789.123456789",
                           "18446744073709551616", "1.7976931348623157e308"})
    expectStrtod(text);
  for (const char* text : {"", "-", "+", ".", "-.", "e5", "0x10", "nan", "inf", "1e-400", "1e400", " 12", "1.5.3", "4e",
                           "4e+", "12a", "1,5", "--1"}) {
    double value = 0;
    EXPECT_FALSE(osm_detail::readDecimal(text, &value)) << text;
  }
  // Up to 20 digits with the point anywhere and either sign: around 2^53
  // and 10^22 a second rounding would show in the last bit.
  std::mt19937_64 random(20131);
  for (int i = 0; i < 20000; ++i) {
    const int length = 1 + static_cast<int>(random() % 20);
    std::string text;
    for (int k = 0; k < length; ++k) text += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) text.insert(random() % (text.size() + 1), 1, '.');
    if (random() % 2 != 0) text.insert(0, 1, '-');
    expectStrtod(text);
  }
}

}  // namespace
