/*
 * Fills a working chart with a repeatable test city and gives back the rows of what it made.
 * GenerateCity runs one CityMaker, which lays the street grid first because the No Passage lines
 * reuse its edges, then fills the blocks one by one, then adds the large areas and the descriptor.
 * The variation comes from one seeded generator, so the order of the draws is part of the result:
 * a draw added, dropped or moved shifts the ones after it.
 */
#include "chart/model/detail/feature_rows.h"
#include "tests/export/kit/city_generator.h"

#include <random>
#include <string>

#include "chart/model/element_edit.h"
#include "convert/work_chart.h"
#include "tests/export/kit/export_kit.h"

namespace export_kit {

namespace {

// 'city_plan' classes and attributes the city uses.
constexpr std::uint16_t kRoadClass = 60160, kNoPassageClass = 1666, kBuildingClass = 60060, kPartClass = 60063,
                        kAddressClass = 60020, kCoverageClass = 302, kDistrictClass = 60900, kDescriptorClass = 60870;
// The three POI arrays are read with one shared index, so their entries must stay in step and
// their length must match pick(5) in block().
constexpr std::uint16_t kPoiClasses[] = {18004, 18005, 18033, 18060, 18035};
const char* const kPoiNames[] = {"Cafe", "Restaurant", "Pharmacy", "Fuel", "Bank"};
const char* const kPoiCategories[] = {"cafe", "restaurant", "pharmacy", "fuel", "bank"};
const char* const kWallColours[] = {"#f0f0f0", "#d9d0c9", "lightgray", "#cc9966", ""};
const char* const kRoofColours[] = {"#aa3322", "darkgray", "", "#556677"};

// Good for one make() only: the node, edge and row lists are appended to and not cleared, so a
// second run would mix both cities.
class CityMaker {
 public:
  CityMaker(_chart_* chart, DictHandle* cityPlan, int blocks, std::uint32_t seed)
      : m_b(chart, cityPlan), m_random(seed), m_n(blocks) {
    m_city.blocks = blocks;
  }

  GeneratedCity make() {
    streets();
    noPassages();
    for (int i = 0; i < m_n; ++i)
      for (int j = 0; j < m_n; ++j) block(i, j);
    coverageAndDistricts();
    descriptor();
    return m_city;
  }

 private:
  // Gives 0 to n - 1; n must be above zero. The standard fixes the output of mt19937 but not that
  // of its distributions, so the plain remainder keeps a seed's city the same with any standard
  // library.
  int pick(int n) { return static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }
  // Nodes lie row by row with i running fastest, n + 1 to a row: with 3 blocks, node (2, 1) is
  // entry 1 * 4 + 2 = 6.
  std::int32_t gridNode(int i, int j) { return m_nodes[static_cast<std::size_t>(j * (m_n + 1) + i)]; }
  static std::string streetName(bool horizontal, int k) {
    return (horizontal ? "Street " : "Avenue ") + std::to_string(k + 1);
  }
  // One closed edge from a node back to itself, with the other three corners as inner points. The
  // minus sign tells area() that the ring is an edge.
  std::int32_t ring(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const std::int32_t n = m_b.node(x0, y0);
    return m_b.area({-m_b.edge(n, n, {{x1, y0}, {x1, y1}, {x0, y1}})});
  }

  void streets() {
    for (int j = 0; j <= m_n; ++j)
      for (int i = 0; i <= m_n; ++i) m_nodes.push_back(m_b.node(i * kCityBlock, j * kCityBlock));
    // All horizontal streets come before the avenues. Each list gets n edges per street, so
    // segment s of street k is entry k * n + s, which noPassages() relies on.
    for (int horizontal = 1; horizontal >= 0; --horizontal) {
      for (int k = 0; k <= m_n; ++k) {
        for (int s = 0; s < m_n; ++s) {
          const std::int32_t from = horizontal ? gridNode(s, k) : gridNode(k, s);
          const std::int32_t to = horizontal ? gridNode(s + 1, k) : gridNode(k, s + 1);
          const std::int32_t edge = m_b.edge(from, to);
          (horizontal ? m_horizontalEdges : m_verticalEdges).push_back(edge);
          const std::int32_t road = m_b.lineFeature(kRoadClass, m_b.line({edge}));
          m_b.setText(road, 60030, streetName(horizontal != 0, k));
          m_b.setByte(road, 17508, k % 4 == 0 ? 3 : 5);
          m_b.setInt(road, 1653, k % 4 == 0 ? 300 : 200);
          m_b.setInt(road, 61230, k % 4 == 0 ? 10 : 16);
          // Drawn for each segment, not for each street, so a street can be one-way in some blocks
          // only.
          if (pick(100) < 15) {
            m_b.setByte(road, 1704, 1);
            m_city.oneWays.push_back(road);
          }
          m_city.roads.push_back(road);
        }
      }
    }
  }

  // From a horizontal street into an avenue at inner crossings.
  void noPassages() {
    // Takes every other crossing on the diagonal. For k = 1 and 3 blocks, entry 3 runs from (0, 1)
    // to (1, 1) and entry 4 from (1, 1) to (1, 2); they meet at (1, 1), so the two edges form one
    // line.
    for (int k = 1; k < m_n; k += 2) {
      const std::int32_t into = m_horizontalEdges[static_cast<std::size_t>(k * m_n + k - 1)];
      const std::int32_t out = m_verticalEdges[static_cast<std::size_t>(k * m_n + k)];
      m_city.noPassages.push_back(m_b.lineFeature(kNoPassageClass, m_b.line({into, out})));
    }
  }

  void block(int i, int j) {
    const std::int32_t x = i * kCityBlock, y = j * kCityBlock;
    const int count = 1 + pick(3);
    // One to three buildings share the 8000 units left after a 1000 margin on both sides. Two get
    // 4000 each and, less 200 at either end, span 1200 to 4800 and 5200 to 8800.
    const std::int32_t width = (kCityBlock - 2000) / count;
    for (int k = 0; k < count; ++k) {
      const std::int32_t x0 = x + 1000 + k * width + 200, x1 = x0 + width - 400;
      const std::int32_t y0 = y + 1000, y1 = y + 1000 + 3000 + pick(3000);
      building(x0, y0, x1, y1, i, j, k);
    }
    const int kind = pick(5);
    // Building tops stay below y + 7000, so a point at y + 8500 lies clear of them.
    const std::int32_t poi = m_b.pointFeature(kPoiClasses[kind], m_b.node(x + kCityBlock / 2, y + 8500));
    m_b.setText(poi, 17501, std::string(kPoiNames[kind]) + " " + std::to_string(i) + "-" + std::to_string(j));
    m_b.setText(poi, 61068, kPoiCategories[kind]);
    m_b.setInt(poi, 1653, 906);
    m_city.pois.push_back(poi);
  }

  void building(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int i, int j, int k) {
    const std::int32_t row = m_b.areaFeature(kBuildingClass, ring(x0, y0, x1, y1));
    // Numbered by the buildings made so far, so the first is way=1000. The largest city has at
    // most 24 * 24 * 3 = 1728 buildings, which keeps these apart from the 90000 and 95000 numbers
    // in parts().
    const std::string source = "way=" + std::to_string(1000 + m_city.buildings.size());
    m_b.setText(row, 129, source);
    const int levels = 2 + pick(8);
    m_b.setU16(row, 17516, static_cast<std::uint16_t>(levels));
    m_b.setDouble(row, 17540, 3.0 * levels);
    // An entry with no characters leaves the attribute unset instead of storing an empty text.
    if (const char* wall = kWallColours[pick(5)]; *wall) m_b.setText(row, 17518, wall);
    if (pick(6) == 0) m_b.setText(row, 102, "Hall " + std::to_string(i) + "-" + std::to_string(j));
    m_b.setInt(row, 61230, 24);
    m_b.setInt(row, 1653, 120);
    m_city.buildings.push_back(row);
    if (pick(4) == 0) parts(row, source, x0, y0, x1, y1, levels);
    // The address at the building's front, on the street below the block.
    const std::int32_t address = m_b.pointFeature(kAddressClass, m_b.node((x0 + x1) / 2, y0 - 300));
    // Odd numbers that rise along the street, three slots to a block: i = 1, k = 2 gives 11. A
    // range ends at the next slot's number, here 11-13.
    const int number = 2 * (i * 3 + k) + 1;
    m_b.setText(address, 60040, pick(5) == 0 ? std::to_string(number) + "-" + std::to_string(number + 2)
                                             : std::to_string(number));
    m_b.setText(address, 60030, streetName(true, j));
    m_city.addresses.push_back(address);
  }

  // A lower part that is the building's own (same source) and a tower on it.
  void parts(std::int32_t building, const std::string& source, std::int32_t x0, std::int32_t y0, std::int32_t x1,
             std::int32_t y1, int levels) {
    (void)building;
    const std::int32_t base = m_b.areaFeature(kPartClass, ring(x0 + 50, y0 + 50, x1 - 50, y1 - 50));
    // About one base in three gets a source of its own; the others share the building's, which
    // ties them to it.
    m_b.setText(base, 129, pick(3) == 0 ? "way=" + std::to_string(90000 + m_city.parts.size()) : source);
    m_b.setDouble(base, 17540, 3.0 * levels);
    m_b.setU16(base, 17516, static_cast<std::uint16_t>(levels));
    if (const char* roof = kRoofColours[pick(4)]; *roof) m_b.setText(base, 17547, roof);
    m_b.setByte(base, 1675, 1);
    m_city.parts.push_back(base);
    const std::int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // A 600 by 600 square at the centre. The narrowest building is 2266 wide and the shallowest
    // 3000 deep, so the tower stays inside the base.
    const std::int32_t tower = m_b.areaFeature(kPartClass, ring(cx - 300, cy - 300, cx + 300, cy + 300));
    m_b.setText(tower, 129, "way=" + std::to_string(95000 + m_city.parts.size()));
    m_b.setDouble(tower, 17540, 3.0 * levels + 12);
    m_b.setU16(tower, 17542, static_cast<std::uint16_t>(levels));
    m_b.setByte(tower, 1675, 1);
    m_city.parts.push_back(tower);
  }

  void coverageAndDistricts() {
    const std::int32_t size = m_n * kCityBlock, margin = kCityBlock / 2;
    m_city.coverage = m_b.areaFeature(kCoverageClass, ring(-margin, -margin, size + margin, size + margin));
    const char* const names[] = {"South-West", "South-East", "North-West", "North-East"};
    for (int q = 0; q < 4; ++q) {
      // The low bit of q picks west or east and the high bit south or north, matching the order of
      // names: q = 1 is South-East, from (size / 2, 0).
      const std::int32_t x0 = (q % 2) * size / 2, y0 = (q / 2) * size / 2;
      const std::int32_t district = m_b.areaFeature(kDistrictClass, ring(x0, y0, x0 + size / 2, y0 + size / 2));
      m_b.setText(district, 60010, names[q]);
      m_b.setText(district, 300, "district");
      m_city.districts.push_back(district);
    }
  }

  void descriptor() {
    // Geometry 0 makes a feature with no place on the map.
    m_city.descriptor = m_b.feature(kDescriptorClass, 0);
    m_b.setText(m_city.descriptor, 60010, "Seeded city");
    m_b.setInt(m_city.descriptor, 61090, 4242);
  }

  ChartBuilder m_b;
  std::mt19937 m_random;
  int m_n;
  GeneratedCity m_city;
  std::vector<std::int32_t> m_nodes, m_horizontalEdges, m_verticalEdges;
};

}  // namespace

GeneratedCity GenerateCity(_chart_* chart, DictHandle* cityPlan, CitySize size, std::uint32_t seed) {
  GeneratedCity city = CityMaker(chart, cityPlan, static_cast<int>(size), seed).make();
  ConvUpdateChartBounds(chart);
  return city;
}

}  // namespace export_kit
