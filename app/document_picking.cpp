// Picking paper-chart objects by what the output engine draws: a click
// tested against the drawn texts and symbols, lines and areas, the object
// drawn on top first; and the editor's lasso over the same shapes.

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <cstdint>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "chart/geometry/rings.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "editor/editor_settings.h"
#include "output/core/pc_codes.h"
#include "output/core/attr_values.h"
#include "output/engine/application_output.h"
#include "output/engine/pc_drawer.h"
#include "platform/gdi/device_context.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

using chart::model::FeatureRow;

namespace app {

namespace {

// The square runs this far to each side of the clicked pixel, both ends included: a click at x =
// 100 covers 95 to 105, 11 pixels.
constexpr int kPickHalfSize = 5;
// Added around the rectangle for lines when the test is not strict, so the click square 95 to 105
// becomes 91 to 109. It is also handed to the drawer's own line tests.
constexpr int kLineTolerance = 4;
constexpr int kPickPaperChartId = paper_chart::kDictionaryId;
constexpr int kZoneClass = paper_chart::kClassSourceZone;
// The rules of visual tables.
constexpr int kRuleClass = paper_chart::kClassVisualTableRuleOrDescriptor;

// A pixel rectangle, inclusive.
struct PixelRect {
  // A single pixel is {x, y, x, y}. Code that collects a box starts from INT_MAX and INT_MIN, so
  // left > right marks a box that no point has entered.
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  // Sharing one border pixel is enough: 0 to 10 and 10 to 20 meet.
  bool intersects(const PixelRect& other) const {
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
  }
  // An empty box (INT_MAX, INT_MIN) passes this test against any rectangle, so callers must check
  // for emptiness first.
  bool inside(const PixelRect& other) const {
    return left >= other.left && right <= other.right && top >= other.top && bottom <= other.bottom;
  }
  PixelRect grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// The order the output engine draws the classes in, lowest first.
int DrawingRank(int objectClass) {
  // FindObjectsAtPoint sorts by this rank from high to low, so a sounding (10) is offered before
  // the area object (1) it lies on.
  switch (objectClass) {
    case output::kClassAreaObject: return 1;
    case output::kClassImage: return 2;
    case output::kClassExternalObject: return 3;
    case output::kClassLineObject: return 4;
    case output::kClassBearingLine: return 5;
    case output::kClassSector: return 6;
    case output::kClassSymbol: return 7;
    case output::kClassParagraph: return 8;
    case output::kClassTextObject: return 9;
    case output::kClassSounding: return 10;
    // Classes not listed rank highest and so come first in the list of hits.
    default: return 11;
  }
}

bool outcodeSegmentTouches(const PixelRect& rect, double x0, double y0, double x1, double y1) {
  // Clipping of the segment against the rectangle (Liang-Barsky).
  double t0 = 0, t1 = 1;
  // t runs from 0 at the first point to 1 at the second; t0 to t1 is the part still inside all
  // sides checked so far. For a rectangle 0 to 10 and a segment from (-5, 5) to (15, 5), dx is 20:
  // the left side raises t0 to 5/20 = 0.25, the right side lowers t1 to 15/20 = 0.75, and the
  // segment touches.
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - rect.left, rect.right - x0, y0 - rect.top, rect.bottom - y0};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this side: the segment is either wholly beyond it or not limited by it. A
    // segment of zero length takes this path for all four sides and becomes a plain point test,
    // which also avoids a division by zero.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment is entering through this side, a positive one that it is
    // leaving.
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

int paperDictionaryIndex(ChFeatureTable* table) {
  // Counts down, so the highest matching index wins. A null table counts as having no dictionaries
  // and gives -1, which lets callers take an index of 0 or more as proof that the table exists.
  for (int k = table ? table->dictionaryCount : 0; k-- > 0;)
    if (Dict_GetVersion(ch_ChartDictionary(table, k)) == kPickPaperChartId) return k;
  return -1;
}

// Takes ownership of a list whose first word is its count: {3, a, b, c} becomes a, b, c and the
// list is freed on the tool heap. A null list gives an empty vector, and the pointer must not be
// used afterwards.
std::vector<std::uint32_t> takeList(std::uint32_t* list) {
  std::vector<std::uint32_t> values;
  if (!list) return values;
  values.assign(list + 1, list + 1 + list[0]);
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return values;
}

// --- Geometry in view pixels ------------------------------------------------------------------

bool chartPointToPixel(TorvaneDoc& doc, _chart_* chart, _xy_ point, _xy_* pixel) {
  GeodGeoPoint geo{};
  // The two conversions report success differently: ChartToGeo with 0, GeoToView with 1. The view
  // step is skipped when the first one fails.
  return doc.ChartToGeo(point, geo, chart) == 0 && doc.GeoToView(geo, *pixel) == 1;
}

// The pixel polylines of a line feature's geometry (an edge, or a line's edges).
std::vector<std::vector<_xy_>> pixelPolylines(TorvaneDoc& doc, _chart_* chart, ChElementRef geometry) {
  std::vector<std::vector<_xy_>> lines;
  const chart::model::Elements elements(&chart->topology);
  if (!elements.present()) return lines;
  std::vector<std::int32_t> edges;
  // The low four bits of a reference hold the element kind. A reference that is neither an edge
  // nor a line leaves the edge list empty, so no polylines come back.
  if ((geometry & 0x0F) == kChKindEdge) {
    edges.push_back(chRefIndex(geometry));
  } else if ((geometry & 0x0F) == kChKindLine && elements.lines().contains(chRefIndex(geometry))) {
    for (const ChElementRef ref : elements.lines()[chRefIndex(geometry)].refs()) edges.push_back(chRefIndex(ref));
  }
  for (std::int32_t edge : edges) {
    // A line may refer to an edge the topology does not hold; it is skipped rather than looked up.
    if (!elements.edges().contains(edge)) continue;
    std::vector<_xy_> pixels;
    for (const _xy_& vertex : elements.edges()[edge].vertices()) {
      _xy_ pixel{};
      // A vertex that cannot be converted is left out, which joins its neighbours directly. A
      // polyline can therefore be short or even empty, and callers must not count on two points.
      if (chartPointToPixel(doc, chart, vertex, &pixel)) pixels.push_back(pixel);
    }
    lines.push_back(std::move(pixels));
  }
  return lines;
}

std::vector<std::vector<_xy_>> areaPixelRings(TorvaneDoc& doc, _chart_* chart, std::int32_t area) {
  // Vertices are appended edge by edge in each edge's own order, without regard to the ring's
  // direction. That is enough for the extent taken by paperObjectHit, but not for tracing an
  // outline.
  std::vector<std::vector<_xy_>> rings;
  const auto areas = chart::model::Elements(&chart->topology).areas();
  if (!areas.contains(area)) return rings;
  for (const ChElementRef ring : areas[area].refs()) {
    // Bit 2 of a ring reference says the ring is a single edge; otherwise it is a line made of
    // edges. The reference is rebuilt with the plain kind that pixelPolylines expects.
    const ChElementRef ref = (ring & 2) ? chMakeRef(chRefIndex(ring), kChKindEdge) : chMakeRef(chRefIndex(ring), kChKindLine);
    std::vector<_xy_> points;
    for (const std::vector<_xy_>& part : pixelPolylines(doc, chart, ref)) points.insert(points.end(), part.begin(), part.end());
    rings.push_back(std::move(points));
  }
  return rings;
}

// The engine's drawer mapped to the view, made on first use: only it knows
// where a picture lands.
class ViewDrawer {
 public:
  // Keeps a reference to the engine and uses it in the destructor, so it must be destroyed before
  // the engine. The searches put it in an inner block for that reason.
  ViewDrawer(output::PCOutputI& engine, _chart_* chart) : m_engine(engine), m_chart(chart) {}
  ~ViewDrawer() {
    // A drawer exists only if begin() ran to its end, so its presence also tells that there is a
    // view transform to end and a context to delete.
    if (!m_drawer) return;
    m_engine.EndViewTransform();
    platform::gdi::DeleteDC(m_dc);
  }
  ViewDrawer(const ViewDrawer&) = delete;
  ViewDrawer& operator=(const ViewDrawer&) = delete;

  // Whether the picture meets the pixel rectangle (lies wholly inside it when strict).
  bool imageHit(ChFeature* feature, const PixelRect& rect, bool strict) {
    // A search that meets no picture or styled line never creates a drawer. If creation fails, the
    // object counts as not hit and the next test tries again.
    if (!m_drawer && !begin()) return false;
    const std::int32_t box[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return m_drawer->HitTestImage(m_dc, m_chart, feature, box, strict ? 1 : 0) != 0;
  }
  // The same for a line, bearing line or sector as its style draws it.
  bool lineHit(ChFeature* feature, int objectClass, const PixelRect& rect, bool strict) {
    if (!m_drawer && !begin()) return false;
    // The drawer takes the rectangle as four integers in the order left, top, right, bottom, and
    // strictness as 0 or 1.
    const std::int32_t box[4] = {rect.left, rect.top, rect.right, rect.bottom};
    const int mode = strict ? 1 : 0;
    switch (objectClass) {
      case output::kClassBearingLine: return m_drawer->HitTestBline(m_dc, m_chart, feature, kLineTolerance, box, mode) != 0;
      case output::kClassSector: return m_drawer->HitTestSector(m_dc, m_chart, feature, kLineTolerance, box, mode) != 0;
      default: return m_drawer->HitTestLine(m_dc, m_chart, feature, kLineTolerance, box, mode) != 0;
    }
  }

 private:
  bool begin() {
    m_drawer.reset(m_engine.CreateDrawer());
    // Returns before the context is created, so a failed start leaves nothing to release.
    if (!m_drawer) return false;
    m_dc = platform::gdi::createScreenDC();
    m_drawer->BeginChart(m_dc, m_chart);
    m_engine.BeginViewTransform();
    return true;
  }

  output::PCOutputI& m_engine;
  _chart_* m_chart;
  std::unique_ptr<output::PCDrawer> m_drawer;
  platform::gdi::HDC m_dc{};
};

// Whether the paper-chart object at row, as the engine draws it, meets the
// pixel rectangle (lies wholly inside it when strict). Areas test the chart
// point (a click) or their listed rows (a lasso).
bool paperObjectHit(TorvaneDoc& doc, output::PCOutputI& engine, ViewDrawer& drawer, _chart_* chart, std::int32_t row,
                    const PixelRect& rect, bool strict, const std::vector<std::uint32_t>* areasInRect, _xy_ point) {
  // The row must be in use: it is read without a check, and the searches pass rows obtained by
  // walking the table.
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const int objectClass = ch_GetFeatureCode(record);
  switch (objectClass) {
    case output::kClassSymbol:
    case output::kClassTextObject:
    case output::kClassSounding:
    case output::kClassParagraph: {
      output::StringBorders borders;
      // The engine supplies the outlines in chart coordinates; each is turned into pixels below.
      engine.GetDrawnBorders(chart, row, &borders);
      PixelRect whole{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      bool touched = false;
      for (auto border = borders.rbegin(); border != borders.rend(); ++border) {
        // Each outline is reduced to its upright bounding box, so a slanted text is also hit in
        // the corners of that box.
        PixelRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (const output::PointD& at : border->points) {
          _xy_ pixel{};
          if (!chartPointToPixel(doc, chart, {static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y)}, &pixel))
            continue;
          box = {std::min(box.left, pixel.x), std::min(box.top, pixel.y), std::max(box.right, pixel.x),
                 std::max(box.bottom, pixel.y)};
        }
        // None of the outline's points could be converted, so it must not enter the union.
        if (box.left > box.right) continue;
        touched = touched || box.intersects(rect);
        whole = {std::min(whole.left, box.left), std::min(whole.top, box.top), std::max(whole.right, box.right),
                 std::max(whole.bottom, box.bottom)};
      }
      // The strict test takes the union of all boxes, so every part must lie inside. The first
      // comparison rejects an object without any box, which inside() would otherwise accept.
      if (strict) return whole.left <= whole.right && whole.inside(rect);
      return touched;
    }
    case output::kClassLineObject:
    case output::kClassBearingLine:
    case output::kClassSector: {
      // The tolerance helps a click or a loose lasso to catch a thin line; a strict lasso must
      // contain the line without any allowance.
      const PixelRect wide = strict ? rect : rect.grown(kLineTolerance);
      // With a graphic library the engine tests what its style draws (offsets,
      // dashes; bearing lines and arcs from their node); without one the bare
      // geometry is all that is drawn.
      if (GetChartOutputObject(chart)) return drawer.lineHit(record, objectClass, wide, strict);
      if (!ch_FeatureHasGeometry(record)) return false;
      bool any = false, all = true;
      for (const std::vector<_xy_>& line : pixelPolylines(doc, chart, FeatureRow(record).geometry())) {
        for (std::size_t k = 0; k < line.size(); ++k) {
          // A rectangle is convex, so if all vertices are inside, the segments between them are
          // too.
          all = all && wide.contains(line[k].x, line[k].y);
          if (k + 1 < line.size() && outcodeSegmentTouches(wide, line[k].x, line[k].y, line[k + 1].x, line[k + 1].y))
            any = true;
        }
      }
      // The strict result also needs one touching segment; without it, a feature with no usable
      // points would count as wholly inside because "all" starts out true.
      return strict ? any && all : any;
    }
    case output::kClassAreaObject:
    case kZoneClass: {
      // Source zones can be picked only while the editor's setting for them is on.
      if (objectClass == kZoneClass && !editor::Settings().editSrcZne) return false;
      if (!ch_FeatureHasGeometry(record) || FeatureRow(record).geometryElementKind() != kChKindArea) return false;
      const std::int32_t area = FeatureRow(record).geometryIndex();
      // No list of areas means a click: the chart point itself is tested against the area and the
      // pixel rectangle plays no part.
      if (!areasInRect && !strict) return ch_PointInArea(&chart->topology, area, point) == 1;
      // The binary search needs the list in ascending order; SelectObjectsInRect sorts it before
      // passing it on.
      if (!strict) return std::binary_search(areasInRect->begin(), areasInRect->end(), static_cast<std::uint32_t>(area));
      // For the strict lasso it is enough that the box around all rings lies inside, and that the
      // box is not empty.
      PixelRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      for (const std::vector<_xy_>& ring : areaPixelRings(doc, chart, area))
        for (const _xy_& pixel : ring)
          box = {std::min(box.left, pixel.x), std::min(box.top, pixel.y), std::max(box.right, pixel.x),
                 std::max(box.bottom, pixel.y)};
      return box.left <= box.right && box.inside(rect);
    }
    case output::kClassImage: {
      // A click is tested at its exact pixel, a lasso with its rectangle.
      if (areasInRect || strict) return drawer.imageHit(record, rect, strict);
      // Recovers the clicked pixel from the square built around it: (95 + 105) / 2 = 100. The sum
      // is always even, as the square reaches equally far on both sides.
      const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
      return drawer.imageHit(record, {x, y, x, y}, false);
    }
    default:
      // External objects and the classes nothing draws are never hit by
      // their drawing.
      return false;
  }
}

bool geometryInside(_chart_* chart, ChElementRef geometry, const ChExtent& box) {
  // Borders count as inside. The box must have its minimum and maximum in order, or nothing fits.
  const auto inside = [&box](const ChExtent& extent) {
    return extent.xmin >= box.xmin && extent.xmax <= box.xmax && extent.ymin >= box.ymin && extent.ymax <= box.ymax;
  };
  const chart::model::Elements elements(&chart->topology);
  const std::int32_t index = chRefIndex(geometry);
  if (!elements.present()) return false;
  switch (geometry & 0x0F) {
    case kChKindNode: {
      if (!elements.nodes().contains(index)) return false;
      const _xy_ node = elements.nodes()[index].position();
      return inside({node.x, node.y, node.x, node.y});
    }
    case kChKindEdge:
      // Edges and lines are judged by their stored boxes, with no walk over their vertices.
      return elements.edges().contains(index) && inside(elements.edges()[index].box());
    case kChKindLine:
      return elements.lines().contains(index) && inside(elements.lines()[index].box());
    case kChKindArea: {
      if (!elements.areas().contains(index)) return false;
      const auto rings = elements.areas()[index].refs();
      for (const ChElementRef ref : rings) {
        const std::int32_t ring = chRefIndex(ref);
        const bool edge = (ref & 2) != 0;
        // One ring outside is enough to reject the area; bit 2 decides whether its index is looked
        // up among the edges or the lines.
        if (edge ? !inside(elements.edges()[ring].box()) : !inside(elements.lines()[ring].box())) return false;
      }
      // An area without rings has passed no test and does not count as inside.
      return !rings.empty();
    }
    default:
      return false;
  }
}

}  // namespace


// --- The point search -------------------------------------------------------------------------

int TorvaneDoc::FindObjectsAtPoint(_chart_* chart, const _xy_& point, std::vector<std::uint32_t>& out) {
  // Adds to the caller's list and returns its full length, not the number of objects added.
  // Entries already in the list stay in place, and paper-chart objects end up behind the other
  // finds, topmost first.
  WaitCursorScope wait(*this);
  if (!chart) chart = GetActiveChart();
  if (!chart) return static_cast<int>(out.size());
  ChFeatureTable* table = chart->featureTable;
  // The setting limits only the active chart; any other chart is still searched by its geometry.
  const bool paperOnly = chart == GetActiveChart() && editor::Settings().editPcOnly;
  // Marks where this search's own entries begin, so that the steps below leave the caller's
  // earlier ones alone.
  const std::size_t before = out.size();
  if (!paperOnly) {
    DraskEditorDoc::FindObjectsAtPoint(chart, point, out);
    // An entry holds the row above its low byte and the kind in it. The base search may leave the
    // kind at 0; filling it in lets the later comparisons treat equal objects as equal.
    for (std::size_t k = before; k < out.size(); ++k)
      if ((out[k] & 0xFF) == 0) out[k] |= kChObjectFeature;
  }
  // While the editor links to a master, the visual tables' rules (which
  // nothing draws) are found by their geometry as well.
  if (editor::Settings().linkMasterSearch) {
    // A separate list, because this search runs even when the geometry search above was skipped
    // and only rules may be taken from it.
    std::vector<std::uint32_t> scratch;
    DraskEditorDoc::FindObjectsAtPoint(chart, point, scratch);
    for (const std::uint32_t found : scratch) {
      const std::uint32_t entry = (found & ~0xFFu) | kChObjectFeature;
      const bool feature = (found & 0xFF) == 0 || (found & 0xFF) == kChObjectFeature;
      // The free-row test must come before the record is read for its class.
      if (feature && !ch_IsRowFree(table, chRefIndex(found)) &&
          ch_GetFeatureCode(ch_FeatureAt(table, chRefIndex(found))) == kRuleClass &&
          std::find(out.begin(), out.end(), entry) == out.end())
        out.push_back(entry);
    }
  }
  const int paper = paperDictionaryIndex(table);
  if (paper < 0) return static_cast<int>(out.size());

  _xy_ centre{};
  // A point that cannot be placed in the view cannot be compared with drawn shapes, so the
  // geometry finds stand as they are.
  if (!chartPointToPixel(*this, chart, point, &centre)) return static_cast<int>(out.size());
  const PixelRect square{centre.x - kPickHalfSize, centre.y - kPickHalfSize, centre.x + kPickHalfSize,
                         centre.y + kPickHalfSize};
  const auto isPaper = [&](std::int32_t row) {
    return !ch_IsRowFree(table, row) && ch_GetFeatureDictIndex(ch_FeatureAt(table, row)) == paper;
  };
  // Paper-chart objects the geometry search found join the engine's hits.
  std::vector<std::int32_t> hits;
  // Moves the paper-chart entries out of the list so that they can be ranked together with the
  // drawn hits. erase() returns the next position, so the iterator advances only when nothing was
  // removed.
  for (auto it = out.begin() + static_cast<std::ptrdiff_t>(before); it != out.end();) {
    const std::int32_t row = chRefIndex(*it);
    if ((*it & 0xFF) == kChObjectFeature && isPaper(row)) {
      hits.push_back(row);
      it = out.erase(it);
    } else {
      ++it;
    }
  }
  output::ApplicationOutput engine(&m_outputDocument, chart);
  {
    ViewDrawer drawer(engine, chart);
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      const std::int32_t row = ch_FeatureRow(table, record);
      // The cheap checks come first: rows already found by geometry need no drawing test and are
      // not listed twice.
      if (ch_GetFeatureDictIndex(record) != paper || std::find(hits.begin(), hits.end(), row) != hits.end()) continue;
      if (paperObjectHit(*this, engine, drawer, chart, row, square, false, nullptr, point)) hits.push_back(row);
    }
  }
  // The sort is stable: within one class, geometry finds stay ahead of drawn hits, which keep
  // their table order.
  std::stable_sort(hits.begin(), hits.end(), [&](std::int32_t a, std::int32_t b) {
    return DrawingRank(ch_GetFeatureCode(ch_FeatureAt(table, a))) >
           DrawingRank(ch_GetFeatureCode(ch_FeatureAt(table, b)));
  });
  for (std::int32_t row : hits) {
    // Row 3 becomes 0x300 with the feature kind in the low byte.
    const std::uint32_t entry = static_cast<std::uint32_t>(row) << 8 | kChObjectFeature;
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
  }
  return static_cast<int>(out.size());
}



// --- The lasso ------------------------------------------------------------------------------------

std::vector<std::int32_t> TorvaneDoc::SelectObjectsInRect(const CtxChartRect& rect) {
  _chart_* chart = GetActiveChart();
  // Here the result is entirely empty, without even the count in front, so callers must not read
  // the first element unchecked.
  if (!chart || !chart->featureTable) return {};
  ChFeatureTable* table = chart->featureTable;
  const bool strict = editor::Settings().strictLasso;
  const _xy_ corner1{rect.x0, rect.y0}, corner2{rect.x1, rect.y1};
  std::vector<std::uint32_t> areas;
  // A strict lasso compares boxes and has no use for this list, so it stays empty.
  if (!strict) {
    areas = takeList(ch_FindInRect(&chart->topology, kChKindArea, corner1, corner2));
    std::sort(areas.begin(), areas.end());
  }
  _xy_ a{}, b{};
  chartPointToPixel(*this, chart, corner1, &a);
  chartPointToPixel(*this, chart, corner2, &b);
  // The lasso may be drawn from any corner and the conversion can turn an axis over, so the order
  // is settled again in pixels.
  const PixelRect pixels{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  const int paper = paperDictionaryIndex(table);
  // The first element is kept free for the count, which is filled in at the end.
  std::vector<std::int32_t> rows{0};
  output::ApplicationOutput engine(&m_outputDocument, chart);
  {
    ViewDrawer drawer(engine, chart);
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      const std::int32_t row = ch_FeatureRow(table, record);
      // Passing the list of areas marks this as a lasso, so the point given last is not used for a
      // decision.
      if (paper >= 0 && ch_GetFeatureDictIndex(record) == paper &&
          paperObjectHit(*this, engine, drawer, chart, row, pixels, strict, &areas, corner1))
        rows.push_back(row);
    }
  }
  // The objects of other dictionaries by their geometry.
  const ChExtent box{std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1), std::max(rect.x0, rect.x1),
                     std::max(rect.y0, rect.y1)};
  if (strict) {
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      // Paper-chart objects were already judged by their drawing above; taking them here as well
      // could list them twice or bring back one that was rejected.
      if (paper >= 0 && ch_GetFeatureDictIndex(record) == paper) continue;
      if (ch_FeatureHasGeometry(record) && geometryInside(chart, FeatureRow(record).geometry(), box))
        rows.push_back(ch_FeatureRow(table, record));
    }
  } else {
    // The result of this search is used as plain feature rows, without the kind byte that the
    // entries of the point search carry.
    for (std::uint32_t row : takeList(ch_FindInRect(&chart->topology, 0, corner1, corner2)))
      if (paper < 0 || ch_GetFeatureDictIndex(ch_FeatureAt(table, static_cast<std::int32_t>(row))) != paper)
        rows.push_back(static_cast<std::int32_t>(row));
  }
  // The count leaves itself out: rows 4 and 9 come back as {2, 4, 9}.
  rows[0] = static_cast<std::int32_t>(rows.size() - 1);
  return rows;
}


// The editor's lasso on the active chart takes what is drawn there; other
// charts are searched by their geometry.
int TorvaneDoc::FindObjectsInRect(_chart_* chart, const CtxChartRect& rect, int mode, std::vector<std::uint32_t>& out) {
  if (!chart || chart != GetActiveChart()) return DraskEditorDoc::FindObjectsInRect(chart, rect, mode, out);
  // SelectObjectsInRect reads strictness from the shared settings, so the mode is put there for
  // the length of the call and the user's choice is restored afterwards.
  bool& strict = editor::Settings().strictLasso;
  const bool saved = strict;
  strict = mode != 0;
  const std::vector<std::int32_t> rows = SelectObjectsInRect(rect);
  strict = saved;
  int added = 0;
  // Starts behind the count, which also makes a wholly empty result harmless.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    // These entries leave the low byte at 0, so row 7 is 0x700, while the point search adds the
    // feature kind.
    const std::uint32_t entry = static_cast<std::uint32_t>(rows[k]) << 8;
    if (std::find(out.begin(), out.end(), entry) != out.end()) continue;
    out.push_back(entry);
    ++added;
  }
  // Unlike FindObjectsAtPoint, this returns only the number of entries added.
  return added;
}

// --- Highlighting paper-chart objects -------------------------------------------------------------

void TorvaneDoc::DrawElement(platform::gdi::HDC dc, int type, int index, int subIndex, ChTopology* topology,
                             _chart_* chart) {
  _chart_* owner = chart ? chart : GetActiveChart();
  ChFeatureTable* table = owner ? owner->featureTable : nullptr;
  // Only the low 16 bits of type name the kind; the full value is passed on to the base class.
  const int kind = type & 0xFFFF;
  const int paper = paperDictionaryIndex(table);
  // The order of the conditions matters: paper >= 0 proves the table exists, and the row is known
  // to be in use before its record is read.
  const bool paperObject = (kind == 0 || kind == kChObjectFeature) && paper >= 0 && index >= 0 &&
                           !ch_IsRowFree(table, index) && ch_GetFeatureDictIndex(ch_FeatureAt(table, index)) == paper;
  // Inverting highlights and anything that is not a paper-chart object are left to the base class.
  if (!dc || GetInvertingHighlights() || !paperObject) {
    DraskEditorDoc::DrawElement(dc, type, index, subIndex, topology, chart);
    return;
  }
  ChFeature* feature = ch_FeatureAt(table, index);
  const int colour = static_cast<int>(GetHighlightColour());
  const int objectClass = ch_GetFeatureCode(feature);
  // An area with a drawing style is handled in two places: its region is drawn by the engine, and
  // later only its rings are added in place of the whole area.
  const bool styledArea =
      objectClass == output::kClassAreaObject && output::FindFeatureAttr(feature, output::kAttrDrawingStyle);
  // The object with its own presentation, in the highlight colour.
  output::ApplicationOutput engine(&m_outputDocument, owner);
  // Draws on the caller's context, so unlike ViewDrawer there is no context to create or delete
  // here. If no drawer can be made, the geometry is still highlighted below.
  const std::unique_ptr<output::PCDrawer> drawer(engine.CreateDrawer());
  if (drawer) {
    drawer->BeginChart(dc, owner);
    engine.BeginViewTransform();
    switch (objectClass) {
      case output::kClassSymbol: drawer->DrawSymbol(dc, owner, feature, colour, nullptr); break;
      case output::kClassLineObject: drawer->DrawLineParts(dc, owner, feature, colour, nullptr); break;
      case output::kClassTextObject: drawer->DrawString(dc, owner, feature, colour, nullptr); break;
      case output::kClassSounding: drawer->DrawSoundingFeature(dc, owner, feature, colour, nullptr); break;
      case output::kClassBearingLine: drawer->DrawBline(dc, owner, feature, colour, nullptr); break;
      case output::kClassSector: drawer->DrawSector(dc, owner, feature, colour, nullptr); break;
      case output::kClassParagraph: drawer->DrawParagraph(dc, owner, feature, colour, nullptr); break;
      case output::kClassImage: drawer->DrawImage(dc, owner, feature, colour); break;
      case output::kClassExternalObject: drawer->DrawExtObject(dc, owner, feature, colour); break;
      default: break;
    }
    // Area objects have no case in the switch above, since their polygons must first be built from
    // the topology.
    if (styledArea && ch_FeatureHasGeometry(feature)) {
      std::vector<platform::gdi::POINT> points;
      std::vector<int> counts;
      const int rings = BuildAreaPolygons(&owner->topology, FeatureRow(feature).geometryIndex(), points, counts);
      if (rings > 0) {
        // The counts are copied because DrawRegion is given 32-bit sizes, one for each ring.
        const std::vector<std::int32_t> sizes(counts.begin(), counts.end());
        drawer->DrawRegion(dc, owner, feature, nullptr, points.data(), sizes.data(), rings, colour, 0);
      }
    }
    // Ends the transform begun above before the geometry is drawn with the document's own methods.
    engine.EndViewTransform();
  }
  // Then its geometry.
  if (!ch_FeatureHasGeometry(feature)) return;
  const ChElementRef geometry = FeatureRow(feature).geometry();
  const std::int32_t element = chRefIndex(geometry);
  switch (geometry & 0x0F) {
    case kChKindNode: DrawNode(dc, element, topology, owner); break;
    case kChKindEdge: DrawEdge(dc, element, topology, owner); break;
    case kChKindLine: DrawContour(dc, element, topology, owner); break;
    case kChKindArea:
      if (!styledArea) {
        DrawArea(dc, element, topology, owner);
        break;
      }
      // Only the outline is drawn: bit 2 again tells a ring that is a single edge from one that is
      // a line. An area the topology does not hold draws nothing.
      if (const auto areas = chart::model::Elements(&owner->topology).areas(); areas.contains(element)) {
        for (const ChElementRef ring : areas[element].refs()) {
          if (ring & 2) DrawEdge(dc, chRefIndex(ring), topology, owner);
          else DrawContour(dc, chRefIndex(ring), topology, owner);
        }
      }

      break;
    default: break;
  }
}

}  // namespace app
