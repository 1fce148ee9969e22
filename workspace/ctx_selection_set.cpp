#include "workspace/ctx_selection_set.h"

#include <cmath>
#include <numbers>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace pg = platform::gdi;

namespace {

constexpr double kTan60 = 1.7320508075;
constexpr double kTan30 = 0.5773502;
constexpr double kDegree = 0.017453292519943295;
constexpr int kSegmentCursorRadius = 10;

double distance(const _xy_& a, const _xy_& b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Points of the arc around centre with the radius from direction `from` to
// direction `to` (angles of view points), the shorter way round, a point
// every degree and one at the end.
std::vector<pg::POINT> arcPoints(const _xy_& centre, double radius, double from, double to) {
  double sweep = std::remainder(to - from, 2 * std::numbers::pi);
  const double step = sweep < 0 ? -kDegree : kDegree;
  std::vector<pg::POINT> points;
  auto at = [&](double a) {
    points.push_back({static_cast<int>(std::lround(centre.x + radius * std::cos(a))),
                      static_cast<int>(std::lround(centre.y + radius * std::sin(a)))});
  };
  for (double swept = 0; std::abs(swept) < std::abs(sweep); swept += step) at(from + swept);
  at(from + sweep);
  return points;
}

double angleOf(const _xy_& centre, const _xy_& point) {
  return std::atan2(static_cast<double>(point.y) - centre.y, static_cast<double>(point.x) - centre.x);
}

void circle(pg::HDC dc, const _xy_& centre, double radius) {
  const int r = static_cast<int>(std::lround(radius));
  pg::Ellipse(dc, centre.x - r, centre.y - r, centre.x + r + 1, centre.y + r + 1);
}

}  // namespace

_xy_ SnapToAxisOrDiagonal(const _xy_& reference, const _xy_& point) {
  const std::int64_t dx = std::int64_t{point.x} - reference.x;
  const std::int64_t dy = std::int64_t{point.y} - reference.y;
  if (dx == 0) return {reference.x, point.y};
  const double slope = std::abs(static_cast<double>(dy) / static_cast<double>(dx));
  if (slope > kTan60) return {reference.x, point.y};
  if (slope < kTan30) return {point.x, reference.y};
  const auto d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy) / 2));
  return {static_cast<std::int32_t>(reference.x + (dx < 0 ? -d : d)),
          static_cast<std::int32_t>(reference.y + (dy < 0 ? -d : d))};
}

// ---- Entries -------------------------------------------------------------------------------

void CtxSelectionSet::Add(const Entry& entry) {
  m_entries.push_back(entry);
  if (m_host) m_host->HighlightChanged();
}

void CtxSelectionSet::ClearAll() {
  EndBand();
  const bool hadEntries = !m_entries.empty();
  m_entries.clear();
  if (hadEntries && m_host) m_host->HighlightChanged();
}

int CtxSelectionSet::KindAt(int i) const {
  if (m_entries.empty()) return -1;
  return i >= 0 && i < Count() ? m_entries[static_cast<std::size_t>(i)].kind : 0;
}

std::int32_t CtxSelectionSet::IndexAt(int i) const {
  if (m_entries.empty()) return -1;
  return i >= 0 && i < Count() ? m_entries[static_cast<std::size_t>(i)].index : 0;
}

_xy_ CtxSelectionSet::EntryPoint(const Entry& entry) {
  const chart::model::Elements elements(entry.chart ? &entry.chart->topology : nullptr);
  if (entry.kind == kCtxSelectNode) {
    if (!elements.nodes().contains(entry.index)) return {0, 0};
    return elements.nodes()[entry.index].position();
  }
  if (entry.kind == kCtxSelectVertex || entry.kind == kCtxSelectEdge) {
    if (!elements.edges().contains(entry.index)) return {0, 0};
    const auto vertices = elements.edges()[entry.index].vertices();
    const std::int32_t v = entry.kind == kCtxSelectEdge ? 0 : entry.subIndex;
    if (v < 0 || v >= std::ssize(vertices)) return {0, 0};
    return vertices[static_cast<std::size_t>(v)];
  }
  return {0, 0};
}


// ---- The band ----------------------------------------------------------------------------------

_xy_ CtxSelectionSet::toView(const _xy_& chartPoint, _chart_* chart) const {
  return m_host ? m_host->ChartPointToView(chartPoint, chart) : chartPoint;
}

void CtxSelectionSet::changed() {
  if (m_host) m_host->BandChanged();
}

void CtxSelectionSet::StartBand(int anchorCount, const int* anchorEntries, int mode, const _xy_* fixedChartPoint) {
  m_anchors.clear();
  m_bandChart = nullptr;
  for (int i = 0; i < anchorCount; ++i) {
    const int entry = anchorEntries[i];
    if (entry < 0 || entry >= Count()) continue;
    m_anchors.push_back(EntryPoint(At(entry)));
    if (!m_bandChart) m_bandChart = At(entry).chart;
  }
  m_bandMode = mode;
  m_fixed = fixedChartPoint ? *fixedChartPoint : (m_anchors.empty() ? _xy_{} : m_anchors.front());
  m_bandActive = true;
  m_bandDrawn = m_cursorKnown;
  changed();
}

void CtxSelectionSet::SetBandMode(int mode) {
  m_bandMode = mode;
  if (m_bandDrawn) changed();
}

void CtxSelectionSet::EndBand() {
  const bool wasDrawn = m_bandDrawn;
  m_bandActive = false;
  m_bandDrawn = false;
  m_anchors.clear();
  if (wasDrawn) changed();
}

void CtxSelectionSet::MoveBand(const _xy_& viewPoint) {
  m_cursorKnown = true;
  m_cursor = viewPoint;
  if (!m_bandActive) return;
  const bool startNode = m_host && m_host->HasStartNode();
  if ((m_bandMode == kBandCircleFixed || m_bandMode == kBandCircle || m_bandMode == kBandCentreCircle) && !startNode)
    m_bandMode = kBandLines;
  if (m_bandMode == kBandAxisOrDiagonal) m_cursor = SnapToAxisOrDiagonal(toView(m_fixed, m_bandChart), viewPoint);
  m_bandDrawn = true;
  changed();
}

void CtxSelectionSet::DrawBand(pg::HDC dc) {
  if (!m_bandActive || !m_cursorKnown || !dc) return;
  std::vector<_xy_> anchors;
  for (const _xy_& anchor : m_anchors) anchors.push_back(toView(anchor, m_bandChart));
  const _xy_ fixed = toView(m_fixed, m_bandChart);
  const _xy_ cursor = m_cursor;
  const pg::HPEN pen = pg::CreatePen(pg::PS_SOLID, 1, 0x000000);
  const pg::HGDIOBJ oldPen = pg::SelectObject(dc, pen);
  const pg::HGDIOBJ oldBrush = pg::SelectObject(dc, pg::GetStockObject(pg::NULL_BRUSH));
  const bool anchored = !anchors.empty();
  switch (m_bandMode) {
    case kBandRectangle:
      if (anchored) {
        const _xy_& a = anchors.front();
        const pg::POINT corners[5] = {{a.x, a.y}, {cursor.x, a.y}, {cursor.x, cursor.y}, {a.x, cursor.y}, {a.x, a.y}};
        pg::Polyline(dc, corners, 5);
      }
      break;
    case kBandCircleFixed:
    case kBandCircle:
      if (anchored) circle(dc, anchors.front(), distance(anchors.front(), cursor));
      break;
    case kBandCentreCircle:
      if (anchored) circle(dc, cursor, distance(anchors.front(), cursor));
      break;
    case kBandArcFromFixed:
      if (anchored) {
        const _xy_& c = anchors.front();
        const auto points = arcPoints(c, distance(c, fixed), angleOf(c, fixed), angleOf(c, cursor));
        pg::Polyline(dc, points.data(), static_cast<int>(points.size()));
      }
      break;
    case kBandArc:
      if (anchored) {
        const _xy_& a = anchors.front();
        const auto points = arcPoints(fixed, distance(fixed, a), angleOf(fixed, a), angleOf(fixed, cursor));
        pg::Polyline(dc, points.data(), static_cast<int>(points.size()));
      }
      break;
    default:
      for (const _xy_& a : anchors) {
        const pg::POINT line[2] = {{cursor.x, cursor.y}, {a.x, a.y}};
        pg::Polyline(dc, line, 2);
      }
      if (m_bandMode == kBandSegment && !(m_host && m_host->PromptCursorOn()))
        circle(dc, cursor, kSegmentCursorRadius);
      break;
  }
  pg::SelectObject(dc, oldBrush);
  pg::SelectObject(dc, oldPen);
  pg::DeleteObject(pen);
}
