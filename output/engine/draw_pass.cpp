// One drawing pass of the engine's chart: the draw list walked in order,
// each feature tested against the view's extent and its scale band (outside
// WYSIWYG mode) and handed to the drawer operation of its class; features
// whose drawing faults are logged and the pass goes on.

#include <cstdio>
#include <exception>
#include <memory>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/pc_codes.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "presentation/draw/draw_paint.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace {

namespace gdi = platform::gdi;

// The visible rectangle is widened by this many device units for the extent test.
constexpr std::int32_t kExtentTestMargin = 50;

// Positions in the four-element window array that boxTouches reads and DrawChart fills.
enum WindowIndex { kLeft, kBottom, kRight, kTop };

// Boxes that merely share an edge with the window count as touching, and a node is passed as a box
// without size.
bool boxTouches(const double* window, double xmin, double ymin, double xmax, double ymax) {
  return xmax >= window[kLeft] && xmin <= window[kRight] && ymax >= window[kBottom] && ymin <= window[kTop];
}

// A scale bound: positive a denominator, negative a percentage of the
// chart's own scale, 0 none.
double scaleBound(std::int32_t value, double chartScale) { return value < 0 ? value * -0.01 * chartScale : value; }

// The title of the feature's class in its dictionary.
const char* classTitle(ChFeatureTable* table, ChFeature* feature) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
  return Dict_GetItemTitle(Dict_ObjectItemByCode(ch_GetFeatureCode(feature), dictionary), dictionary);
}

}  // namespace

// Returns 1 only when the drawer threw an exception. Missing arguments and classes without a
// drawer operation give 0, so the caller does not report them.
int PCOutputI::DrawFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int highlight,
                           PCDrawer* drawer) {
  if (!context || !feature || !drawer) return 0;
  const gdi::HDC dc = context->device ? context->device->dc : nullptr;
  try {
    switch (ch_GetFeatureCode(feature)) {
      case kClassSymbol: drawer->DrawSymbol(dc, chart, feature, highlight, nullptr); break;
      case kClassLineObject: drawer->DrawLineParts(dc, chart, feature, highlight, nullptr); break;
      case kClassAreaObject: drawer->DrawAreaFeature(context, chart, feature, highlight); break;
      case kClassTextObject: drawer->DrawString(dc, chart, feature, highlight, nullptr); break;
      case kClassSounding: drawer->DrawSoundingFeature(dc, chart, feature, highlight, nullptr); break;
      case kClassBearingLine: drawer->DrawBline(dc, chart, feature, highlight, nullptr); break;
      case kClassSector: drawer->DrawSector(dc, chart, feature, highlight, nullptr); break;
      case kClassParagraph: drawer->DrawParagraph(dc, chart, feature, highlight, nullptr); break;
      // Images and external objects receive a fixed -1 in place of the highlight.
      case kClassImage: drawer->DrawImage(dc, chart, feature, -1); break;
      case kClassExternalObject: drawer->DrawExtObject(dc, chart, feature, -1); break;
      default: break;
    }
  } catch (...) {
    // Processor faults are not caught on this platform: drawers check what they read.
    drawer->cutMask = nullptr;
    // One drawer serves the whole pass, so the mask pointer is dropped first; an interrupted
    // feature cannot pass its mask on to the next one.
    return 1;
  }
  return 0;
}

// Decides whether a feature is drawn outside WYSIWYG mode. A null window skips the extent test and
// the liveness check that goes with it, but the scale test still runs. Features without geometry,
// and references that are not a node, line or area, are rejected even without a window.
bool PCOutputI::passesExtentAndScale(ChFeature* feature, const GraphDict_t* dict, const double* window,
                                     double viewScale, double chartScale) {
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  if (!geometry) return false;
  const ChTopology* topology = &m_chart->topology;
  const std::int32_t index = chRefIndex(*geometry);
  switch (*geometry & 0xF) {
    case kChKindNode: {
      if (!window) break;
      if (!chart::model::isLiveElement(topology, kChKindNode, index)) return false;
      const _xy_ node = chart::model::Elements(topology).nodes()[index].position();
      if (!boxTouches(window, node.x, node.y, node.x, node.y)) return false;
      break;
    }
    case kChKindLine: {
      if (!window) break;
      if (!chart::model::isLiveElement(topology, kChKindLine, index)) return false;
      const ChExtent& box = chart::model::Elements(topology).lines()[index].box();
      if (!boxTouches(window, box.xmin, box.ymin, box.xmax, box.ymax)) return false;
      break;
    }
    case kChKindArea: {
      if (!window) break;
      // The area's box comes from its geometry record; an area without one is not drawn.
      const ChExtent* box = GetFeatureGeomRecord(index, m_chart);
      if (!box || !boxTouches(window, box->xmin, box->ymin, box->xmax, box->ymax)) return false;
      break;
    }
    default:
      return false;
  }
  const std::optional<double> scaleMin = AttrNumber(FindFeatureAttr(feature, kAttrMinimumDisplayScale));
  const std::optional<double> scaleMax = AttrNumber(FindFeatureAttr(feature, kAttrMaximumDisplayScale));
  const std::optional<double> level = AttrNumber(FindFeatureAttr(feature, kAttrLevelBits));
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  // When both explicit scales are present, the level is ignored.
  if (scaleMin && scaleMax) {
    lower = static_cast<std::int32_t>(*scaleMin);
    upper = static_cast<std::int32_t>(*scaleMax);
  } else {
    if (level) {
      // With fewer than two levels there is no neighbour to end the band, so only the lower bound
      // is set, from the level's own scale.
      if (m_levels.size() < 2) {
        lower = GraphDict_GetLevelScale(dict, static_cast<int>(*level));
      } else {
        GetLevelBand(dict, static_cast<int>(*level), &lower, &upper);
      }
    }
    // A single explicit scale replaces just its own side of the band; the other side keeps what
    // the level gave.
    if (scaleMin) lower = static_cast<std::int32_t>(*scaleMin);
    if (scaleMax) upper = static_cast<std::int32_t>(*scaleMax);
  }
  // The band excludes upper and includes lower. With lower 50000 and upper 25000, a view scale of
  // 50000 passes and 25000 does not. Neighbouring levels share a bound, so at exactly 25000 the
  // next level takes over without overlap or gap. A negative bound is relative: -200 on a chart of
  // scale 10000 means 20000.
  if (lower != 0 && viewScale > scaleBound(lower, chartScale)) return false;
  if (upper != 0 && viewScale <= scaleBound(upper, chartScale)) return false;
  return true;
}

// Runs one complete pass over the list left by PrepareDrawList. The result is 0 on every path,
// also when there is no chart or no drawer.
int PCOutputI::DrawChart(DrawContext* context) {
  takeViewFrom(context);
  if (!m_chart || !m_chart->featureTable) return 0;
  _chart_* chart = m_chart;
  ChFeatureTable* table = chart->featureTable;
  const GraphDict_t* dict = GetChartOutputObject(chart);
  const std::unique_ptr<PCDrawer> drawer(CreateDrawer());
  if (!drawer) return 0;
  const gdi::HDC dc = context && context->device ? context->device->dc : nullptr;
  // Sets the unit factors and extents for this chart, which the drawer's own mapping and IsVisible
  // rely on later.
  drawer->BeginChart(dc, chart);
  // Has its counterpart in EndViewTransform at the end; there is no early return in between.
  BeginViewTransform();
  std::vector<const CutterAreaPool*> cutPools;
  BuildMaskAreas(chart->topology.scratchHeap, &cutPools);
  const double viewScale = GetViewScale();
  const double chartScale = chart->projection ? Geod_GetScale(*chart->projection) : 0;
  // The first dictionary alone decides whether the chart is treated as a road map.
  const bool roadMap = Dict_GetVersion(ch_ChartDictionary(table, 0)) == city_plan::kDictionaryId;
  if (roadMap) drawer->SetLabelMode();
  const bool wysiwyg = IsWysiwyg() != 0;
  double window[4] = {};
  bool tested = false;
  if (!wysiwyg) {
    gdi::RECT visible;
    GetVisibleRect(&visible);
    PointD first, second;
    // The window is used only if chart and view share a projection code, both widened corners
    // convert, and the converted corners are in ascending order. A visible rectangle from (0, 0)
    // to (800, 600) is tested with the corners (-50, -50) and (850, 650). If any condition fails,
    // the features are filtered by scale alone.
    tested = chart->projection && m_viewProjection && chart->projection->code == m_viewProjection->code &&
             ViewToChart(PointD{double(visible.left) - kExtentTestMargin, double(visible.top) - kExtentTestMargin},
                         &first) &&
             ViewToChart(PointD{double(visible.right) + kExtentTestMargin,
                                double(visible.bottom) + kExtentTestMargin},
                         &second) &&
             second.x >= first.x && second.y >= first.y;
    if (tested) {
      window[kLeft] = first.x;
      window[kBottom] = first.y;
      window[kRight] = second.x;
      window[kTop] = second.y;
    }
  }
  for (const std::int32_t entry : m_drawList) {
    const std::int32_t row = entry - 1;
    // The list may be older than the table, so a row is checked for existence and then for being
    // live before it is drawn.
    if (!chart::model::FeatureRows(table).contains(row)) continue;
    ChFeature* feature = ch_FeatureAt(table, row);
    if (!feature || !chart::model::FeatureRow(feature).isLive()) continue;
    // Remembered so that the change made for this feature can be undone after it is drawn.
    const std::int32_t visibility = drawer->visibilityTest;
    if (!wysiwyg) {
      // Skipping here is harmless to the drawer, because its visibility flag has not been changed
      // yet.
      if (!passesExtentAndScale(feature, dict, tested ? window : nullptr, viewScale, chartScale)) continue;
      // The extent has been dealt with by now; with the flag at 0, IsVisible answers 1 without
      // mapping anything.
      drawer->visibilityTest = 0;
    }
    const int highlight = GetHighlight(row);
    // The order matters: a feature that is not accepted is never drawn, and a message is written
    // only after a drawing exception and with warnings switched on.
    if (AcceptFeature(dc, chart, row, highlight, drawer.get()) &&
        DrawFeature(context, chart, feature, highlight, drawer.get()) && IsWarnOnDraw()) {
      char line[kDrawerMessageSize];
      // The message carries the list entry, that is, the row number plus one, and is cut off if it
      // exceeds the buffer.
      std::snprintf(line, sizeof line, drawingMessageFormat(DrawingMessage::kDrawingException), classTitle(table, feature), entry,
                    drawer->nameText.c_str());
      WriteMessage(line);
    }
    drawer->visibilityTest = visibility;
  }
  if (roadMap) drawer->ClearLabelMode();
  // The borders come after the loop so that they lie on top of the features drawn before.
  DrawMaskBorders(dc, cutPools);
  m_cutMasks.clear();
  EndViewTransform();
  return 0;
}

}  // namespace output
