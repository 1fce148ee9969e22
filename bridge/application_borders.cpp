// Borders of paper-chart features: the outlines the output engine gives a
// symbol, text or sounding, read as corners or turned into edges, and the
// masking of a line under the texts and soundings of its colour.

#include <cmath>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/application_proc.h"
#include "bridge/script_document.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "output/engine/application_output.h"

namespace {

bool hasBorderClass(ChFeature* feature) {
  const int objectClass = ch_GetFeatureCode(feature);
  return objectClass == output::kClassSymbol || objectClass == output::kClassTextObject ||
         objectClass == output::kClassSounding;
}

// The outlines an engine of the document (its settings, margins and view)
// gives the feature at row; empty for a feature without any.
output::StringBorders engineBorders(ScriptDocument* document, _chart_* chart, std::int32_t row, bool withMargins) {
  output::OutputDocument* side = document ? document->PaperOutputDocument() : nullptr;
  std::unique_ptr<output::PCOutputI> engine;
  if (side)
    engine = std::make_unique<output::ApplicationOutput>(side, chart);
  else
    engine = std::make_unique<output::PCOutput>(chart);
  output::StringBorders borders;
  engine->GetStringBorder(chart, row, &borders, withMargins);
  return borders;
}

// A border point truncated to a chart point; nothing for a point no chart
// point can hold.
std::optional<_xy_> truncatedChartPoint(const output::PointD& point) {
  const double x = std::trunc(point.x), y = std::trunc(point.y);
  constexpr double kLow = -2147483648.0, kHigh = 2147483647.0;
  if (!(x >= kLow && x <= kHigh && y >= kLow && y <= kHigh)) return std::nullopt;
  return _xy_{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// The chart's extent opened to the whole integer plane while it lives, so
// borders reaching past the drawn chart still become edges.
class WholePlaneExtent {
 public:
  explicit WholePlaneExtent(ChTopology& topology)
      : m_topology(topology),
        m_saved{topology.width, topology.height, topology.xmin, topology.ymin, topology.xmax, topology.ymax} {
    m_topology.width = m_topology.height = 0;
    m_topology.xmin = m_topology.ymin = INT32_MIN;
    m_topology.xmax = m_topology.ymax = INT32_MAX;
  }
  WholePlaneExtent(const WholePlaneExtent&) = delete;
  WholePlaneExtent& operator=(const WholePlaneExtent&) = delete;
  ~WholePlaneExtent() {
    m_topology.width = m_saved.width;
    m_topology.height = m_saved.height;
    m_topology.xmin = m_saved.xmin;
    m_topology.ymin = m_saved.ymin;
    m_topology.xmax = m_saved.xmax;
    m_topology.ymax = m_saved.ymax;
  }

 private:
  ChTopology& m_topology;
  struct {
    std::int32_t width, height, xmin, ymin, xmax, ymax;
  } m_saved;
};

}  // namespace

std::vector<std::int32_t> ApplicationProc::CreateBorderEdges(_chart_* chart, std::int32_t row) {
  std::vector<std::int32_t> edges;
  const output::StringBorders borders = engineBorders(GetDocument(), chart, row, true);
  if (borders.empty()) return edges;
  const WholePlaneExtent open(chart->topology);
  for (const output::StringBorder& border : borders) {
    std::vector<_xy_> points;
    for (const output::PointD& point : border.points)
      if (const std::optional<_xy_> chartPoint = truncatedChartPoint(point)) points.push_back(*chartPoint);
    if (points.size() != border.points.size() || points.empty()) continue;
    std::int32_t node = 0, edge = 0;
    if (ch_CreateNode(&chart->topology, &node, points.front()) != 0) continue;
    const auto through = static_cast<std::int32_t>(points.size() - 1);
    if (ch_CreateEdge(&chart->topology, &edge, node, node, through, points.data() + 1, nullptr) != 0) {
      ch_DeleteNode(&chart->topology, node);  // no loose node stays behind
      continue;
    }
    edges.push_back(edge);
  }
  return edges;
}

std::int32_t ApplicationProc::BorderEdges(std::uint32_t dataset, std::int32_t feature) {
  _chart_* chart = DatasetOf(dataset);
  ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  if (!record || !output::IsPaperChart(chart) || !hasBorderClass(record)) return 0;
  return NewHandleArray(CreateBorderEdges(chart, feature - 1), false);
}

int ApplicationProc::RunCrtBorderEdges() {
  const std::int32_t feature = PopInt();
  PushInt(BorderEdges(static_cast<std::uint32_t>(PopInt()), feature));
  return 0;
}

bool ApplicationProc::FeatureBorderCorners(std::uint32_t dataset, std::int32_t feature, double corners[8]) {
  _chart_* chart = DatasetOf(dataset);
  ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  if (!record || !output::IsPaperChart(chart) || !hasBorderClass(record)) return false;
  const output::StringBorders borders = engineBorders(GetDocument(), chart, feature - 1, false);
  // Outlines of fewer than four corners say nothing about the border's shape.
  std::vector<const output::StringBorder*> whole;
  for (const output::StringBorder& border : borders)
    if (border.points.size() >= 4) whole.push_back(&border);
  if (whole.empty()) return false;
  const std::vector<output::PointD>& first = whole.front()->points;
  const std::vector<output::PointD>& last = whole.back()->points;
  const output::PointD chosen[4] = {first[0], last[1], last[2], first[3]};
  for (int k = 0; k < 4; ++k) {
    corners[2 * k] = chosen[k].x;
    corners[2 * k + 1] = chosen[k].y;
  }
  return true;
}

int ApplicationProc::RunGetStringBorder() {
  kwxVariant* outputs[8];
  for (int k = 8; k-- > 0;) outputs[k] = &PopVarRef();
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  double corners[8];
  const bool found = FeatureBorderCorners(dataset, feature, corners);
  if (found)
    for (int k = 0; k < 8; ++k) outputs[k]->InitDouble(corners[k]);
  PushInt(found ? 1 : 0);
  return 0;
}
