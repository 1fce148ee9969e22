// The drawer's services: chart to device mapping, the per-chart unit
// factors, the visibility test of a feature's geometry, log lines, the end
// of a clip and the leader from a displaced symbol to its anchor.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/core/style_lookup.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Converts a resolution in units per millimetre into units per inch.
constexpr double kMillimetresPerInch = 25.4;
// In device units, before it is enlarged by the scale ratio.
constexpr double kVisibilityMargin = 50;

// The chart's scale over the display's; 1 when either is unknown.
double chartToDisplayRatio(const _chart_* chart, PCOutputI* owner) {
  const double chartScale = chart && chart->projection ? Geod_GetScale(*chart->projection) : 0;
  const double viewScale = owner->GetViewScale();
  // Written as a negated comparison so that NaN is caught along with zero and negative scales. A
  // 1:50000 chart shown at 1:25000 gives the ratio 2.
  if (!(chartScale > 0) || !(viewScale > 0)) return 1.0;
  return chartScale / viewScale;
}

}  // namespace

int PCDrawer::ChartToDevice(double x, double y, PointD* out) { return outputEngine->ChartToDevice(PointD{x, y}, out); }

// In direct mode the point is passed through unchanged and the call succeeds; otherwise the engine
// converts it and its result is returned.
int PCDrawer::MapPoint(const PointD& in, PointD* out) {
  if (directMode) {
    *out = in;
    return 1;
  }
  return outputEngine->ChartToView(in, out);
}

int PCDrawer::UnmapPoint(const PointD& in, PointD* out) {
  if (directMode) {
    *out = in;
    return 1;
  }
  return outputEngine->ViewToChart(in, out);
}

int PCDrawer::RectVisible(gdi::HDC dc, const gdi::RECT* rect) { return gdi::RectVisible(dc, rect) ? 1 : 0; }

void PCDrawer::PutMessage(const char* text) { outputEngine->WriteMessage(text); }

// Returns 0 without formatting anything when warnings are off. Longer text is cut to the size of
// the line buffer.
int PCDrawer::Message(const char* format, ...) {
  if (!outputEngine->IsWarnOnDraw()) return 0;
  char line[kDrawerMessageSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  PutMessage(line);
  return 1;
}

// The region serves only as a sign that a clip was set. Selecting null removes the clip from the
// context; the region itself is not deleted here.
void PCDrawer::EndClip(gdi::HDC dc, gdi::HRGN region) {
  if (region) gdi::SelectClipRgn(dc, nullptr);
}

// Must run before the drawer maps or tests features of a chart, since it derives the factors those
// steps use. The factors are set even without a chart; the extents are not.
void PCDrawer::BeginChart(gdi::HDC, _chart_* chart) {
  const double ratio = chartToDisplayRatio(chart, outputEngine);
  const double resolution = outputEngine->GetViewResolution();
  // With 4 units per millimetre and ratio 2 this gives 203.2 units per inch, hence 0.08 units per
  // hundredth of a millimetre and about 2.82 per point.
  const double dpi = resolution * ratio * kMillimetresPerInch;
  unitsPer001mm = dpi / 2540;
  unitsPerPoint = dpi / 72;
  // Direct mode is the opposite of WYSIWYG. Only there do the next two factors differ from 1: in
  // the same example paperFactor is 0.04 and scaleFactor 0.5.
  directMode = outputEngine->IsWysiwyg() ? 0 : 1;
  paperFactor = directMode ? resolution / 100 : 1;
  scaleFactor = directMode ? 1 / ratio : 1;
  if (!chart) return;
  const ChTopology& topology = chart->topology;
  PointD first, second;
  // If a corner cannot be mapped, the extent and view sizes keep their previous values.
  if (!ChartToDevice(topology.xmin, topology.ymin, &first) || !ChartToDevice(topology.xmax, topology.ymax, &second))
    return;
  // The absolute value is needed because a device axis may run against the chart axis.
  extentWidth = RoundedDevice(std::fabs(second.x - first.x));
  extentHeight = RoundedDevice(std::fabs(second.y - first.y));
  gdi::RECT visible;
  outputEngine->GetVisibleRect(&visible);
  viewWidth = visible.right - visible.left;
  viewHeight = visible.bottom - visible.top;
}

// Tests the geometry's device rectangle against the clip region. An element that is gone gives 0,
// whereas one whose position cannot be mapped gives 1, so it is drawn rather than lost.
int PCDrawer::IsVisible(gdi::HDC dc, _chart_* chart, const ChElementRef* geometry) {
  // A chart smaller than the view in either direction is not tested at all. This comes before the
  // null checks, so even missing geometry counts as visible here.
  if (!visibilityTest || extentWidth < viewWidth || extentHeight < viewHeight) return 1;
  if (!chart || !geometry) return 0;
  // The margin never falls below 50 and grows with the enlargement: ratio 2.5 gives 125, ratio
  // 1.33 gives 66.
  const double margin = std::trunc(kVisibilityMargin * std::max(1.0, chartToDisplayRatio(chart, outputEngine)));
  const ChTopology* topology = &chart->topology;
  const std::int32_t index = chRefIndex(*geometry);
  PointD low, high;
  double grow = margin;
  switch (*geometry & 0xF) {
    case kChKindNode: {
      if (!chart::model::isLiveElement(topology, kChKindNode, index)) return 0;
      const _xy_ node = chart::model::Elements(topology).nodes()[index].position();
      if (!ChartToDevice(node.x, node.y, &low)) return 1;
      // A node is a single point; only the margin turns it into a rectangle with an area.
      high = low;
      break;
    }
    case kChKindEdge:
    case kChKindLine: {
      const std::uint32_t kind = *geometry & 0xF;
      if (!chart::model::isLiveElement(topology, kind, index)) return 0;
      const ChExtent& box = kind == kChKindEdge ? chart::model::Elements(topology).edges()[index].box()
                                                : chart::model::Elements(topology).lines()[index].box();
      if (!ChartToDevice(box.xmin, box.ymin, &low) || !ChartToDevice(box.xmax, box.ymax, &high)) return 1;
      break;
    }
    case kChKindArea: {
      const ChExtent* box = GetFeatureGeomRecord(index, chart);
      if (!box) return 0;
      if (!ChartToDevice(box->xmin, box->ymin, &low) || !ChartToDevice(box->xmax, box->ymax, &high)) return 1;
      // Areas are tested by their bare box, without the margin.
      grow = 0;
      break;
    }
    default:
      return 0;
  }
  // Mapping can swap the corners, so each side is picked by minimum and maximum before the margin
  // is applied.
  const gdi::RECT rect{TruncatedDevice(std::min(low.x, high.x) - grow), TruncatedDevice(std::min(low.y, high.y) - grow),
                       TruncatedDevice(std::max(low.x, high.x) + grow),
                       TruncatedDevice(std::max(low.y, high.y) + grow)};
  return RectVisible(dc, &rect);
}

// Draws a dotted line from the node to the place its offset attributes move it to.
void PCDrawer::DrawOffsetLeader(gdi::HDC dc, _chart_* chart, ChFeature* feature, gdi::COLORREF colour) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || !(*geometry & kChKindNode)) return;
  const std::int32_t index = chRefIndex(*geometry);
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, index)) return;
  const _xy_ node = chart::model::Elements(&chart->topology).nodes()[index].position();
  // A missing offset counts as 0; with both missing the two ends coincide and no line is drawn.
  const double dx = AttrNumber(FindFeatureAttr(feature, kAttrOffset1)).value_or(0);
  const double dy = AttrNumber(FindFeatureAttr(feature, kAttrOffset2)).value_or(0);
  PointD anchor, far;
  // The offset is scaled before it is added to the node. With paperFactor 0.04 and scaleFactor
  // 0.5, an offset of 500 becomes 10.
  if (!ChartToDevice(node.x, node.y, &anchor) ||
      !ChartToDevice(node.x + dx * paperFactor * scaleFactor, node.y + dy * paperFactor * scaleFactor, &far))
    return;
  if (anchor == far) return;
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_DOT, 1, colour);
  const gdi::HPEN previousPen = gdi::SelectObject(dc, pen);
  // Keeps the gaps of the dotted pen from being filled with the background colour.
  const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::MoveToEx(dc, TruncatedDevice(anchor.x), TruncatedDevice(anchor.y), nullptr);
  gdi::LineTo(dc, TruncatedDevice(far.x), TruncatedDevice(far.y));
  gdi::SetBkMode(dc, previousMode);
  // The old pen goes back first, because a pen must not be deleted while it is selected in a
  // context.
  gdi::SelectObject(dc, previousPen);
  gdi::DeleteObject(pen);
}

// Tries the sources in a fixed order: the numeric colour, the default for empty text, the edit
// colour for a lone newline, and then the parsed text. A numeric or edit colour leaves the
// caller's record untouched. The colour text must not be null.
gdi::COLORREF PCDrawer::textColour(std::int32_t colour, const char* colourText, const GraphDict_t* dict, int number,
                                   DrawingMessage noColour, DrawingMessage unknownColour, const char* defaultColour,
                                   GraphColour* record) {
  if (colour >= 0) return static_cast<gdi::COLORREF>(colour);
  GraphColour own;
  GraphColour& parsed = record ? *record : own;
  if (!colourText[0]) {
    Message(drawingMessageFormat(noColour), number);
    ParseColour(defaultColour, dict, &parsed);
    return static_cast<gdi::COLORREF>(parsed.rgb);
  }
  // Also switches the drawer to outline mode, a side effect that lasts beyond this call.
  if (std::string_view(colourText) == "\n") {
    outlineMode = 1;
    return outputEngine->GetEditColor();
  }
  if (ParseColour(colourText, dict, &parsed)) {
    // A colour code has no name of its own: the code stands for it.
    if (parsed.name && parsed.nameSize > 0 && !parsed.name[0])
      std::snprintf(parsed.name, parsed.nameSize, "%s", colourText);
    return static_cast<gdi::COLORREF>(parsed.rgb);
  }
  // The text could not be parsed: the record's rgb of -1 tells the caller so, while the returned
  // 255 is pure red.
  Message(drawingMessageFormat(unknownColour), number, colourText);
  parsed.rgb = -1;
  return 255;
}

}  // namespace output
