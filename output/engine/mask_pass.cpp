// The masks of one drawing pass: the feature mask pools that overlap the
// window become cut masks (polyline cutters) and clip masks (regions), the
// drawer subtracts a colour's clip mask from its clip, and the outlines of
// both can be shown. Also the border measurement masks are computed from.

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <type_traits>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/feature_attrs.h"
#include "output/core/inline_description.h"
#include "output/core/pc_codes.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_tree.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Turns the view resolution into a scale factor and percentages into fractions.
constexpr double kHundredth = 0.01;

// Positions in the four-number windows that maskWindow fills and areaTouchesWindow reads.
enum MaskWindowIndex { kMaskXmin, kMaskYmin, kMaskXmax, kMaskYmax };

// Compares extents only, edges included, so an area may pass although its outline stays outside
// the window. Both must be in the same units.
bool areaTouchesWindow(const CutterArea& area, const double* window) {
  return area.xmax >= window[kMaskXmin] && area.xmin <= window[kMaskXmax] && area.ymax >= window[kMaskYmin] &&
         area.ymin <= window[kMaskYmax];
}

std::vector<Cutter::point> cutterPoints(const CutterArea& area) {
  std::vector<Cutter::point> points;
  points.reserve(area.points.size());
  for (const PointD& p : area.points) points.push_back(Cutter::point{p.x, p.y});
  return points;
}

// One polygon per area, points rounded, alternate fill; null without areas.
gdi::HRGN regionOfAreas(const std::vector<CutterArea>& areas) {
  std::vector<gdi::POINT> points;
  std::vector<int> counts;
  for (const CutterArea& area : areas) {
    // An area without points would add a polygon of zero points to the counts.
    if (area.points.empty()) continue;
    for (const PointD& p : area.points) points.push_back(gdi::POINT{RoundedDevice(p.x), RoundedDevice(p.y)});
    counts.push_back(static_cast<int>(area.points.size()));
  }
  if (counts.empty()) return nullptr;
  // With alternate fill, a spot covered by two areas of the same pool falls outside the region.
  return gdi::CreatePolyPolygonRgn(points.data(), counts.data(), static_cast<int>(counts.size()), gdi::ALTERNATE);
}

// The pen colour of a mask outline: the pool's colour, black when its name
// is no colour of the library.
gdi::COLORREF maskOutlineColour(const std::string& name, const GraphDict_t* dict) {
  // A negative rgb value counts as no colour, like a name that is not found.
  GraphColour colour;
  if (!GraphDict_GetColor(Dict_NameKey(name.c_str()), dict, &colour) || colour.rgb < 0) return gdi::RGB(0, 0, 0);
  return static_cast<gdi::COLORREF>(colour.rgb);
}

// The last line returns to the first point, so callers pass each corner once.
void drawClosedOutline(gdi::HDC dc, const std::vector<gdi::POINT>& points) {
  if (points.empty()) return;
  gdi::MoveToEx(dc, points.front().x, points.front().y, nullptr);
  for (std::size_t i = 1; i < points.size(); ++i) gdi::LineTo(dc, points[i].x, points[i].y);
  gdi::LineTo(dc, points.front().x, points.front().y);
}

// Glyph boxes are measured with a font selected into a device context: a
// screen context serves, nothing is drawn on it.
struct ScreenContextRelease {
  void operator()(gdi::HDC dc) const { gdi::DeleteDC(dc); }
};
using MeasuringContext = std::unique_ptr<std::remove_pointer_t<gdi::HDC>, ScreenContextRelease>;
// The context is deleted when the returned owner goes out of scope, so it must outlive the drawing
// calls that measure with it.
MeasuringContext measuringContext() { return MeasuringContext(gdi::createScreenDC()); }

}  // namespace

// Measures the special mask shape of a symbol. False means that there is no such shape and the
// caller should measure the symbol as drawn; true means the matter is settled, even when no border
// was added.
bool PCOutputI::measureSymbolShape(PCDrawer& drawer, _chart_* chart, ChFeature* feature, StringBorders* borders) {
  GraphDict_t* dict = GetChartOutputObject(chart);
  auto attrs = std::make_unique<SymbolAttrs>();
  ReadSymbolAttrs(feature, attrs.get());
  if (!dict || !attrs->name[0]) return false;
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  if (!geometry || (*geometry & 0xF) != kChKindNode) return true;  // only points have a mask shape
  const std::int32_t node = chRefIndex(*geometry);
  // A node that is no longer live also settles the matter, with borders left untouched.
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, node)) return true;
  InlineDescription description;
  const DictNode* shape = nullptr;
  if (attrs->name[0] == '#') {
    // The mask shape of an inline symbol is its "k{...}" part.
    const std::string_view text(attrs->name);
    // Takes the text between "k{" and the next closing brace and drops its first character:
    // "#abk{#xy}c" hands "xy" to the parser. Without a closing brace the rest of the name is used.
    const std::size_t start = text.find("k{");
    if (start != std::string_view::npos) {
      std::string_view inner = text.substr(start + 2);
      inner = inner.substr(0, inner.find('}'));
      if (!inner.empty()) shape = ParseInlineDescription(inner.substr(1), description);
    }
  } else {
    // A library symbol names its mask shape through a link to another entry.
    shape = GraphDict_GetLinked(GraphDict_GetSymbol(Dict_NameKey(attrs->name), dict), dict);
  }
  if (!shape) return false;
  // Must be set before DrawSymbolChar, which gets no device context here and only collects
  // borders.
  drawer.borderMode = kBorderOutline;
  const _xy_ anchor = chart::model::Elements(&chart->topology).nodes()[node].position();
  drawer.DrawSymbolChar(nullptr, ch_FeatureRow(chart->featureTable, feature) + 1, attrs->name, dict, shape,
                        _xy_{anchor.x, anchor.y}, nullptr, attrs->offsetX, attrs->offsetY, attrs->size, attrs->angle,
                        attrs->mirrored ? 1 : 0, attrs->slant, borders);
  return true;
}

// Fills the window in the units in which BuildMaskAreas compares areas: chart units for WYSIWYG,
// device units otherwise. False means that a corner could not be converted.
bool PCOutputI::maskWindow(bool wysiwyg, double* window) {
  if (IsRasterRendering()) {
    // Raster rendering gets an unbounded window, so no mask is dropped for lying outside the
    // visible part.
    window[kMaskXmin] = window[kMaskYmin] = -DBL_MAX;
    window[kMaskXmax] = window[kMaskYmax] = DBL_MAX;
    return true;
  }
  gdi::RECT visible;
  GetVisibleRect(&visible);
  PointD first{double(visible.left), double(visible.top)};
  PointD second{double(visible.right), double(visible.bottom)};
  // The input is copied because the result is written to the same variable.
  if (wysiwyg && (!ViewToChart(PointD(first), &first) || !ViewToChart(PointD(second), &second))) return false;
  // Sorted again after the conversion, since chart and view may count y in opposite directions.
  window[kMaskXmin] = std::min(first.x, second.x);
  window[kMaskXmax] = std::max(first.x, second.x);
  window[kMaskYmin] = std::min(first.y, second.y);
  window[kMaskYmax] = std::max(first.y, second.y);
  return true;
}

// Only the anchor goes through the chart mapping; the outline keeps its shape and is scaled around
// it. With anchor (1000, 1000) mapped to (300, 200) and factor 0.5, the point (1100, 950) lands at
// (350, 175).
bool PCOutputI::placeOnDevice(const CutterArea& area, double factor, CutterArea* placed) {
  PointD anchor;
  if (!ChartToDevice(PointD{double(area.anchor.x), double(area.anchor.y)}, &anchor)) return false;
  *placed = CutterArea{};
  // The stored anchor is rounded, but the points start from the unrounded one, so rounding does
  // not shift the outline.
  placed->anchor = _xy_{RoundedDevice(anchor.x), RoundedDevice(anchor.y)};
  for (const PointD& p : area.points)
    placed->AddPoint(anchor.x + (p.x - area.anchor.x) * factor, anchor.y + (p.y - area.anchor.y) * factor);
  return true;
}

// Rebuilds both mask lists for the pass. Cut masks stay in chart units for WYSIWYG and are in
// device units otherwise; clip masks end up in device units in both cases, as regions need.
void PCOutputI::BuildMaskAreas(ToolHeap*, std::vector<const CutterAreaPool*>* cutPools) {
  // Cleared before the checks, so an early return leaves no masks from the previous pass.
  m_cutMasks.clear();
  m_clipMasks.clear();
  const bool wysiwyg = IsWysiwyg() != 0;
  const double factor = wysiwyg ? 1.0 : GetViewResolution() * kHundredth;
  const double chartScale = m_chart && m_chart->projection ? Geod_GetScale(*m_chart->projection) : 0;
  // Masks apply only while the view is at chart scale or larger: a chart at 10000 viewed at 15000
  // gets none.
  if (!UseMasks() || m_featureMaskPools.empty() || GetViewScale() > chartScale) return;
  double window[4];
  if (!maskWindow(wysiwyg, window)) return;
  // Walking backwards and then sorting stably puts the last of several pools with one name first,
  // and that is the one the lookups return.
  for (auto pool = m_featureMaskPools.rbegin(); pool != m_featureMaskPools.rend(); ++pool) {
    if (pool->kind == kMaskCut) {
      auto cutter = std::make_unique<PolylineCutter>();
      for (const CutterArea& area : pool->areas) {
        CutterArea placed;
        const CutterArea* shape = &area;
        if (!wysiwyg) {
          if (!placeOnDevice(area, factor, &placed)) continue;
          shape = &placed;
        }
        if (!areaTouchesWindow(*shape, window)) continue;
        const std::vector<Cutter::point> points = cutterPoints(*shape);
        cutter->AddPolygon(static_cast<int>(points.size()), points.data());
      }
      // A pool with nothing in the window leaves neither a mask nor an entry in cutPools.
      if (cutter->polygonCount() == 0) continue;
      m_cutMasks.push_back(MaskCutter{pool->name, std::move(cutter)});
      // The pointers refer to the elements of m_featureMaskPools and hold only as long as that
      // list is not changed.
      if (cutPools) cutPools->push_back(&*pool);
    } else if (pool->kind == kMaskClip) {
      CutterAreaPool clip;
      for (const CutterArea& area : pool->areas) {
        // For WYSIWYG the window is in chart units, so the area is tested before it is mapped.
        // Otherwise the test has to wait until placeOnDevice has made device units of it.
        if (!areaTouchesWindow(area, window) && wysiwyg) continue;
        CutterArea placed;
        if (wysiwyg) {
          placed.anchor = area.anchor;
          bool mapped = true;
          for (const PointD& p : area.points) {
            PointD device;
            // Once a point fails, mapped stays false and the whole area is dropped, as an outline
            // with wrong corners would mask the wrong place.
            mapped = mapped && ChartToView(p, &device);
            placed.AddPoint(device.x, device.y);
          }
          if (!mapped) continue;
        } else if (!placeOnDevice(area, factor, &placed) || !areaTouchesWindow(placed, window)) {
          continue;
        }
        clip.areas.push_back(std::move(placed));
      }
      if (clip.areas.empty()) continue;
      clip.name = pool->name;
      clip.pointTotal = pool->pointTotal;
      clip.region = regionOfAreas(clip.areas);
      m_clipMasks.push_back(std::move(clip));
    }
  }
  // FindCutMask and FindClipMask search by bisection and depend on this order by name.
  std::stable_sort(m_cutMasks.begin(), m_cutMasks.end(),
                   [](const MaskCutter& a, const MaskCutter& b) { return a.name < b.name; });
  std::stable_sort(m_clipMasks.begin(), m_clipMasks.end(),
                   [](const CutterAreaPool& a, const CutterAreaPool& b) { return a.name < b.name; });
}

// Draws cut masks dotted and clip masks solid. cutPools must come from the BuildMaskAreas call of
// the same pass. Returns 0 when the outlines are switched off or there are no pools.
int PCOutputI::DrawMaskBorders(gdi::HDC dc, const std::vector<const CutterAreaPool*>& cutPools) {
  if (IsRasterRendering() || !UseMasks() || !ShowMaskBorders() || m_featureMaskPools.empty()) return 0;
  const bool wysiwyg = IsWysiwyg() != 0;
  const double factor = wysiwyg ? 1.0 : GetViewResolution() * kHundredth;
  const GraphDict_t* dict = GetChartOutputObject(m_chart);
  // Each pool gets its own pen; the previous pen is selected again before the new one is deleted.
  const auto outline = [&](int style, const std::string& name, const auto& drawAreas) {
    const gdi::HPEN pen = gdi::CreatePen(style, 1, maskOutlineColour(name, dict));
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc, pen);
    drawAreas();
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(pen);
  };
  for (auto pool = cutPools.rbegin(); pool != cutPools.rend(); ++pool) {
    outline(gdi::PS_DOT, (*pool)->name, [&] {
      for (auto area = (*pool)->areas.rbegin(); area != (*pool)->areas.rend(); ++area) {
        CutterArea placed;
        // The areas come from the feature pools and not from the cutters, so they are brought to
        // the device again in the way BuildMaskAreas does it.
        if (wysiwyg) {
          bool mapped = true;
          for (const PointD& p : area->points) {
            PointD device;
            mapped = mapped && ChartToView(p, &device);
            placed.AddPoint(device.x, device.y);
          }
          if (!mapped) continue;
        } else if (!placeOnDevice(*area, factor, &placed)) {
          continue;
        }
        const gdi::RECT box{RoundedDevice(placed.xmin), RoundedDevice(placed.ymin), RoundedDevice(placed.xmax),
                            RoundedDevice(placed.ymax)};
        if (!gdi::RectVisible(dc, &box)) continue;
        std::vector<gdi::POINT> points;
        for (const PointD& p : placed.points) points.push_back(gdi::POINT{RoundedDevice(p.x), RoundedDevice(p.y)});
        drawClosedOutline(dc, points);
      }
    });
  }
  // Clip masks already hold device coordinates and need no conversion.
  for (auto pool = m_clipMasks.rbegin(); pool != m_clipMasks.rend(); ++pool) {
    outline(gdi::PS_SOLID, pool->name, [&] {
      for (auto area = pool->areas.rbegin(); area != pool->areas.rend(); ++area) {
        std::vector<gdi::POINT> points;
        for (const PointD& p : area->points)
          points.push_back(gdi::POINT{TruncatedDevice(p.x), TruncatedDevice(p.y)});
        drawClosedOutline(dc, points);
      }
    });
  }
  return 1;
}

// Each call makes a new drawer owned by the caller, so the border modes set for measuring do not
// reach the drawer of the pass.
std::unique_ptr<PCDrawer> PCOutputI::CreateBorderDrawer() {
  return std::make_unique<BorderLocalDrawer>(this, 0);
}

const CutterAreaPool* PCOutputI::FindClipMask(const char* name) const {
  if (!name) return nullptr;
  const auto found = std::lower_bound(m_clipMasks.begin(), m_clipMasks.end(), name,
                                      [](const CutterAreaPool& pool, const char* key) { return pool.name < key; });
  // The search stops at the first name not less than the key: with masks "blue" and "red", asking
  // for "green" lands on "red", so equality has to be checked.
  return found != m_clipMasks.end() && found->name == name ? &*found : nullptr;
}

// Works like FindClipMask and relies on the same sorting by name.
const MaskCutter* PCOutputI::FindCutMask(const char* name) const {
  if (!name) return nullptr;
  const auto found = std::lower_bound(m_cutMasks.begin(), m_cutMasks.end(), name,
                                      [](const MaskCutter& mask, const char* key) { return mask.name < key; });
  return found != m_cutMasks.end() && found->name == name ? &*found : nullptr;
}

// Returns the subtracted region, or null when the clip holds no mask afterwards. The region still
// belongs to the mask, so callers must not delete it.
gdi::HRGN PCDrawer::ClipToMask(gdi::HDC dc, const char* colourName) {
  const CutterAreaPool* mask = outputEngine->FindClipMask(colourName);
  if (!mask || !mask->region) return nullptr;
  // When the subtraction leaves nothing, the clip is removed altogether and null tells the caller
  // that no mask is in force.
  if (gdi::ExtSelectClipRgn(dc, mask->region, gdi::RGN_DIFF) == gdi::NULLREGION) {
    gdi::SelectClipRgn(dc, nullptr);
    return nullptr;
  }
  return mask->region;
}

int PCOutputI::GetDrawnBorders(_chart_* chart, std::int32_t row, StringBorders* borders) {
  ChFeature* feature = chart && chart->featureTable ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  if (!feature || !borders) return 0;
  // Only paragraphs are measured here; the other classes go to GetStringBorder without margins,
  // because the borders wanted are those of the drawn text.
  if (ch_GetFeatureCode(feature) != kClassParagraph) return GetStringBorder(chart, row, borders, false);
  const std::unique_ptr<PCDrawer> measuring = CreateBorderDrawer();
  if (!measuring) return 0;
  // The measuring context shows nothing: no part of the paragraph is
  // left out as lying off its screen.
  measuring->visibilityTest = 0;
  const MeasuringContext screen = measuringContext();
  measuring->DrawParagraph(screen.get(), chart, feature, -1, borders);
  return 1;
}

int PCOutputI::GetStringBorder(_chart_* chart, std::int32_t row, StringBorders* borders, bool withMargins) {
  ChFeature* feature = chart && chart->featureTable ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  if (!feature || !borders) return 0;
  const int objectClass = ch_GetFeatureCode(feature);
  // Other classes have no string border and give 0.
  if (objectClass != kClassSymbol && objectClass != kClassTextObject && objectClass != kClassSounding) return 0;
  const std::unique_ptr<PCDrawer> measuring = CreateBorderDrawer();
  if (!measuring) return 0;
  PCDrawer& drawer = *measuring;
  const auto setMargins = [&](int marginX, int marginY) {
    if (!withMargins) return;
    // The sign of marginY picks the meaning of both margins. Negative values widen by an amount,
    // so -5 gives 5; others are percentages added to the full size, so 20 gives a factor of 1.2.
    if (marginY < 0) {
      drawer.borderMode = kBorderWiden;
      drawer.borderY = -marginY;
      drawer.borderX = -marginX;
    } else {
      drawer.borderMode = kBorderScale;
      drawer.borderY = (marginY + 100) * kHundredth;
      drawer.borderX = (marginX + 100) * kHundredth;
    }
  };
  const MeasuringContext screen = measuringContext();
  const platform::gdi::HDC dc = screen.get();
  if (objectClass == kClassSymbol) {
    // The mask shape counts only when margins are wanted. If the symbol has none, it is measured
    // as drawn, with the symbol margins set first.
    if (!withMargins || !measureSymbolShape(drawer, chart, feature, borders)) {
      setMargins(GetSymbolMaskMarginX(), GetSymbolMaskMarginY());
      drawer.DrawSymbol(dc, chart, feature, -1, borders);
    }
    return 1;
  }
  // Texts and soundings share the text margins, which must be set before the drawing call that
  // collects the borders.
  setMargins(GetTextMaskMarginX(), GetTextMaskMarginY());
  if (objectClass == kClassTextObject) {
    drawer.DrawString(dc, chart, feature, -1, borders);
  } else {
    drawer.DrawSoundingFeature(dc, chart, feature, -1, borders);
  }
  return 1;
}

}  // namespace output
