#pragma once
// Test helper: router charts as the router data builds them (converter
// working charts in Mercator in the paper-chart dictionary 1650), with
// nodes, edges, roads, No Passage lines and their attributes, on top of the
// export test kit (its dictionaries and recorded converter lines).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/work_chart.h"
#include "export/route_index/router_codes.h"
#include "formats/registry/load_library.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/export/kit/export_kit.h"

namespace router_kit {

// Road attributes of the kit, set by chained calls; absent ones are left out.
struct RoadAttrs {
  int direction = export_route::kDirectionBoth;
  int classNumber = -1;
  int wayForm = -1;
  int roadType = -1;
  std::vector<std::uint8_t> restrictions;
  std::vector<std::uint8_t> marks;
  std::int32_t junction = -1;

  RoadAttrs& dir(int value) { return direction = value, *this; }
  RoadAttrs& cls(int value) { return classNumber = value, *this; }
  RoadAttrs& form(int value) { return wayForm = value, *this; }
  RoadAttrs& type(int value) { return roadType = value, *this; }
  RoadAttrs& restrict(std::vector<std::uint8_t> values) { return restrictions = std::move(values), *this; }
  RoadAttrs& mark(std::vector<std::uint8_t> values) { return marks = std::move(values), *this; }
  RoadAttrs& junctionMark(std::int32_t value) { return junction = value, *this; }
};

class RouterKit : public export_kit::ExportKit {
 protected:
  void TearDown() override {
    for (_chart_* chart : m_routerCharts) Load_CloseChart(chart);
    m_routerCharts.clear();
    ExportKit::TearDown();
  }

  // Router charts are kept apart from the kit's other charts: a handed-over
  // one must leave this list too, or the end would close it a second time.
  void handOver(_chart_* chart) {
    std::erase(m_routerCharts, chart);
    ExportKit::handOver(chart);
  }

  // A router chart in Mercator with its origin at (lat, 9.5 degrees) and true
  // to scale at mainLat; 1000 units per millimetre at 1:10000, so a unit is
  // 1 cm on the ground at mainLat.
  _chart_* routerChart(double originLat = 47.0, double mainLat = 47.0, const char* name = "router.dcf") {
    std::string error;
    _chart_* chart = ConvCreateWorkChart(originLat, 9.5, mainLat, 10000, 1000, export_kit::kPaperChartId, 100, 100, 0,
                                         0, name, error);
    EXPECT_NE(chart, nullptr) << error;
    if (chart) m_routerCharts.push_back(chart);
    return chart;
  }

  // The same chart without a projection: geographic, no Mercator factor.
  _chart_* plainRouterChart(const char* name = "plain.dcf") {
    _chart_* chart = routerChart(47.0, 47.0, name);
    GeodProjection plain;
    Geod_InitNoProjection(0.8, 0.16, 1e7, 1, 1e7, 1, 10000, 1000, "W84", &plain);
    *chart->projection = plain;
    return chart;
  }

  std::int32_t node(_chart_* chart, std::int32_t x, std::int32_t y) { return builder(chart).node(x, y); }
  std::int32_t edge(_chart_* chart, std::int32_t from, std::int32_t to, const std::vector<_xy_>& inner = {}) {
    return builder(chart).edge(from, to, inner);
  }

  std::int32_t road(_chart_* chart, const std::vector<std::int32_t>& edges, const RoadAttrs& attrs = {}) {
    export_kit::ChartBuilder build = builder(chart);
    const std::int32_t row = build.lineFeature(export_route::kRouterLineClass, build.line(edges));
    build.setByte(row, export_route::kRouterDirection, static_cast<std::uint8_t>(attrs.direction));
    if (attrs.classNumber >= 0) build.setInt(row, export_route::kRouterClassNumber, attrs.classNumber);
    if (attrs.wayForm >= 0) build.setByte(row, export_route::kRouterWayForm, static_cast<std::uint8_t>(attrs.wayForm));
    if (attrs.roadType >= 0) build.setByte(row, export_route::kRouterRoadType, static_cast<std::uint8_t>(attrs.roadType));
    if (!attrs.restrictions.empty()) build.setBytes(row, export_route::kRouterRestrictions, attrs.restrictions);
    if (!attrs.marks.empty()) build.setBytes(row, export_route::kRouterRoadMarks, attrs.marks);
    if (attrs.junction >= 0) build.setInt(row, export_route::kRouterJunctionMark, attrs.junction);
    return row;
  }

  // A forbidden manoeuvre from one signed edge onto the next.
  std::int32_t noPassage(_chart_* chart, std::int32_t from, std::int32_t to) {
    return road(chart, {from, to}, RoadAttrs().dir(export_route::kDirectionNoPassage));
  }

  export_kit::ChartBuilder builder(_chart_* chart) const { return export_kit::ChartBuilder(chart, paperChart()); }
  const std::vector<std::string>& printed() const { return m_record.lines; }

 private:
  std::vector<_chart_*> m_routerCharts;
};

}  // namespace router_kit
