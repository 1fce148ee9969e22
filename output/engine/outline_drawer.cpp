/*
 * Turns drawing calls into features of a target chart. Glyph outlines become areas, and a polyline
 * becomes nodes, an edge and a line, or in lines-as-areas mode a set of filled areas that are
 * united first. These paths end in createFeature, which chooses the colour text, adds the values
 * last given to SetSource and records the new row. SetSource therefore has to run before a source
 * feature is drawn, and TakeCreated afterwards collects what the drawing made.
 */
#include "output/engine/outline_drawer.h"

#include <cmath>

#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/area_overlay.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology_edit.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/glyph_areas.h"
#include "output/engine/glyph_outline.h"
#include "output/engine/outline_features.h"
#include "output/engine/outline_lines.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
_xy_ outlineRounded(const PointD& p) {
  return {static_cast<std::int32_t>(std::lround(p.x)), static_cast<std::int32_t>(std::lround(p.y))};
}

// The colour text of a Windows colour without its record: CMYK derived
// from it, and the RGB text for the name form.
std::string outlineColourOf(gdi::COLORREF colour, int format) {
  GraphColour record;
  record.rgb = static_cast<std::int32_t>(colour);
  // A COLORREF holds red in its lowest byte: 0x0000FF is pure red and gives cyan 0, magenta 1 and
  // yellow 1.
  const double red = (colour & 0xFFu) / 255.0, green = ((colour >> 8) & 0xFFu) / 255.0,
               blue = ((colour >> 16) & 0xFFu) / 255.0;
  record.cyan = 1 - red;
  record.magenta = 1 - green;
  record.yellow = 1 - blue;
  return OutlineColourText(record, format == kOutlineColourCmyk ? kOutlineColourCmyk : kOutlineColourRgb);
}

}  // namespace

// The target and dictionary pointers are kept, not copied, so both must outlive the drawer.
OutlineDrawer::OutlineDrawer(PCOutputI* owner, _chart_* target, DictHandle* paperDictionary, double unitFactor,
                             std::uint32_t flags, std::int32_t startNumber)
    : PCDrawer(owner),
      m_target(target),
      m_dictionary(paperDictionary),
      m_unitFactor(unitFactor),
      m_modes(DecodeOutlineFlags(flags)),
      m_nextNumber(startNumber) {
  deviceMode = 0;
  directMode = 0;
  minSize = 0;
  unitsPer001mm = unitFactor;
  // A point is 1/72 inch, and 25.4 * 100 / 72 is about 35.28 hundredths of a millimetre; with a
  // unit factor of 2 a point is about 70.56 target units.
  unitsPerPoint = unitFactor * 25.4 * 100 / 72;
  paperFactor = 1;
  scaleFactor = 1;
}

// Coordinates pass through unscaled here; the unit factor is applied by MapPoint alone, so that it
// is not applied twice.
int OutlineDrawer::ChartToDevice(double x, double y, PointD* out) {
  *out = {x, y};
  return 1;
}

// With a unit factor of 2.5 the point (100, 40) becomes (250, 100). UnmapPoint divides by the same
// factor, which must therefore not be zero.
int OutlineDrawer::MapPoint(const PointD& in, PointD* out) {
  *out = {in.x * m_unitFactor, in.y * m_unitFactor};
  return 1;
}

int OutlineDrawer::UnmapPoint(const PointD& in, PointD* out) {
  *out = {in.x / m_unitFactor, in.y / m_unitFactor};
  return 1;
}

int OutlineDrawer::IsVisible(gdi::HDC, _chart_*, const ChElementRef*) { return 1; }

void OutlineDrawer::PutMessage(const char*) {}

int OutlineDrawer::DrawPolyPolygon(gdi::HDC, const gdi::COLORREF*, const gdi::POINT*, const std::int32_t*, int) {
  return 0;
}

bool OutlineDrawer::ClipToRegionArea(gdi::HDC, gdi::HRGN, const gdi::POINT*, const std::int32_t*, int,
                                     gdi::HRGN* area) {
  *area = nullptr;
  return true;
}

int OutlineDrawer::DrawStyledLine(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                                  int highlight, double phase, double partLength, StringBorders* borders) {
  const AttrValue style = FindFeatureAttr(feature, kAttrDrawingStyle);
  if (!style) return 0;
  char name[kAttrTextSize];
  if (AttrTextToAnsi(style, name, sizeof name) != nullptr && name[0] != '#') {
    PCDrawer::DrawStyledLine(dc, chart, feature, count, points, highlight, phase, partLength, borders);
  }
  return 1;
}

// Both values stay in force for every feature created until the next call. Number 12 gives the
// note "~12", and an empty priority leaves the attribute out unless numbering supplies one.
void OutlineDrawer::SetSource(std::int32_t number, std::optional<std::int32_t> priority) {
  m_sourceNote = "~" + std::to_string(number);
  m_sourcePriority = priority;
}

std::vector<std::int32_t> OutlineDrawer::TakeCreated() {
  std::vector<std::int32_t> created;
  // The swap empties the member, so each row is handed out once.
  created.swap(m_created);
  return created;
}

void OutlineDrawer::createFeature(ChElementRef geometry, gdi::COLORREF colour, const std::string& description) {
  // The record of the colour being drawn, when it is this colour, has the
  // true CMYK values and the name.
  const GraphColour* record = drawnColour && drawnColour->rgb == static_cast<std::int32_t>(colour) ? drawnColour
                                                                                                  : nullptr;
  // The name form needs a name. A matching record without one falls through to outlineColourOf,
  // which writes RGB text instead.
  const bool named = record && record->name && record->name[0];
  const std::string colourText = record && (named || m_modes.colourFormat != kOutlineColourName)
                                     ? OutlineColourText(*record, m_modes.colourFormat)
                                     : outlineColourOf(colour, m_modes.colourFormat);
  OutlineFeatureValues values{colourText, description, m_sourcePriority, m_sourceNote};
  // In numbering mode the running number takes the place of the source feature's priority.
  if (m_modes.numbering) values.priority = m_nextNumber;
  const std::int32_t row = CreateOutlineFeature(m_target, m_dictionary, geometry, values);
  // A failed creation uses up no number and is not listed, so the numbers of the created features
  // have no gaps.
  if (row < 0) return;
  if (m_modes.numbering) ++m_nextNumber;
  m_created.push_back(row);
}

// A null colour means black. The position moves on by each glyph's own cell increments in both x
// and y, so a run can follow a sloping baseline.
void OutlineDrawer::DrawGlyphs(gdi::HDC dc, int x, int y, const char16_t* text, int count, const gdi::COLORREF* colour,
                               double orientation, double slant, int mirror) {
  const gdi::COLORREF fill = colour ? *colour : 0;
  const gdi::MAT2 matrix = BuildGlyphMatrix(orientation * kDegreesToRadians, mirror != 0,
                                            std::sin(2 * slant * kDegreesToRadians));
  for (int i = 0; i < count; ++i) {
    gdi::GLYPHMETRICS metrics;
    std::vector<std::uint8_t> outline;
    if (GetNativeGlyph(dc, text[i], matrix, &metrics, &outline)) {
      const auto contours =
          GlyphContours(outline.data(), static_cast<std::uint32_t>(outline.size()), m_modes.cubicPoints);
      std::vector<std::int32_t> areas;
      WriteGlyphAreas(&m_target->topology, contours, x, y, &areas);
      // One glyph can give several areas, and each becomes its own feature, the last area first.
      for (auto it = areas.rbegin(); it != areas.rend(); ++it) createFeature(chMakeRef(*it, kChKindArea), fill, {});
    }
    x += metrics.gmCellIncX;
    y += metrics.gmCellIncY;
  }
}

int OutlineDrawer::DrawPolyline(gdi::HDC, const gdi::COLORREF* colour, double width, int count, const PointD* points,
                                int dashCount, const double* dashes, int lineFlags) {
  const gdi::COLORREF ink = colour ? *colour : 0;
  if (count < 2 || points == nullptr) return 0;
  if (m_modes.linesAsAreas) {
    drawPolylineAsAreas(ink, width, count, points, dashCount, dashes, lineFlags);
    return 1;
  }
  ChTopology* topology = &m_target->topology;
  std::vector<_xy_> rounded;
  for (int i = 0; i < count; ++i) rounded.push_back(outlineRounded(points[i]));
  std::int32_t begin = 0, end = 0, edge = 0, line = 0;
  if (ch_CreateNode(topology, &begin, rounded.front()) != CH_OK) return 0;
  // A line whose ends round to the same point is closed and uses one node for both ends: 0.2 and
  // -0.3 both round to 0. The comparison has to use the rounded points for this.
  end = begin;
  if (!(rounded.back() == rounded.front()) && ch_CreateNode(topology, &end, rounded.back()) != CH_OK) return 0;
  // The end points belong to the nodes, so the edge takes only the points between them; a line of
  // two points passes a count of 0.
  if (ch_CreateEdge(topology, &edge, begin, end, count - 2, rounded.data() + 1, nullptr) != CH_OK) return 0;
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  if (ch_CreateLine(topology, &line, 1, &edgeRef) != CH_OK) return 0;
  createFeature(chMakeRef(line, kChKindLine), ink,
                OutlineLineDescription(width, m_unitFactor, dashCount, dashes, static_cast<std::uint32_t>(lineFlags)));
  return 1;
}

void OutlineDrawer::drawPolylineAsAreas(gdi::COLORREF colour, double width, int count, const PointD* points,
                                        int dashCount, const double* dashes, int lineFlags) {
  std::vector<double> pattern;
  if (dashes != nullptr && dashCount > 0) pattern.assign(dashes, dashes + dashCount);
  // Dash lengths are scaled to target units, so 3 and 1 with factor 10 become 30 and 10. A single
  // kOutlineNoPattern is a marker, not a length, and must stay unscaled to be recognised.
  if (dashCount > 1 || (dashCount == 1 && pattern[0] != kOutlineNoPattern)) {
    for (double& value : pattern) value *= m_unitFactor;
  }
  // New elements go to the ends of their tables meanwhile, so what this
  // makes lies above the remembered marks.
  ChTopology* topology = &m_target->topology;
  const bool wasAppending = (topology->flags & kChTopoAppendOnly) != 0;
  topology->flags |= kChTopoAppendOnly;
  const chart::model::Elements tables(topology);
  // Counted after the append flag is set and before anything is drawn, in the order that
  // deleteUnusedAbove expects.
  const std::int32_t marks[] = {tables.areas().count(), tables.lines().count(), tables.edges().count(),
                                tables.nodes().count()};
  OutlineComplexLineOut out(topology, colour, width, count, points, static_cast<int>(pattern.size()),
                            pattern.data(), static_cast<std::uint32_t>(lineFlags));
  // The rectangle spans the whole 32-bit coordinate range, so it excludes no part of a line that
  // the chart can store.
  out.Draw(nullptr, RectD{-2147483648.0, -2147483648.0, 2147483647.0, 2147483647.0});
  std::vector<std::int32_t> areas = out.areas();
  if (!areas.empty()) mergeBandAreas(areas, colour);
  // Must follow the merging: by then the united areas belong to features and stay, while the
  // pieces they replaced are free to go.
  deleteUnusedAbove(marks);
  // The flag is cleared only if it was clear on entry, so a caller that had set it keeps it.
  if (!wasAppending) topology->flags &= ~kChTopoAppendOnly;
}

// The order matters: coincident elements are merged and the edges of every pair of areas are split
// against each other before the union. Three areas make three pairs. The list is taken by value
// because each round replaces it.
void OutlineDrawer::mergeBandAreas(std::vector<std::int32_t> areas, gdi::COLORREF colour) {
  ch_MergeCoincident(m_target, 1 | 2);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    for (std::size_t j = i + 1; j < areas.size(); ++j) ch_SplitAreaEdges(m_target, areas[i], areas[j]);
  }
  while (areas.size() > 1) {
    // The result buffer has room for more areas than went in: 3 areas get 14 places.
    std::vector<std::int32_t> merged(areas.size() * 2 + 8);
    const std::int32_t n =
        ch_UnionAreas(&m_target->topology, static_cast<std::int32_t>(areas.size()), areas.data(), merged.data());
    // A round counts only if it leaves fewer areas, which guarantees that the loop ends. Otherwise
    // the list of the round before is kept, and its areas still become features.
    if (n <= 0 || static_cast<std::size_t>(n) >= areas.size()) break;
    merged.resize(static_cast<std::size_t>(n));
    areas.swap(merged);
  }
  for (auto it = areas.rbegin(); it != areas.rend(); ++it) createFeature(chMakeRef(*it, kChKindArea), colour, {});
}

void OutlineDrawer::deleteUnusedAbove(const std::int32_t (&marks)[4]) {
  // Deleting an element something still uses fails and leaves it.
  ChTopology* topology = &m_target->topology;
  // Users go before what they use: areas and lines, then edges, then nodes. In another order an
  // edge or node would still be in use when its turn came and would be left behind.
  const chart::model::Elements tables(topology);
  for (std::int32_t i = tables.areas().count() - 1; i >= marks[0]; --i)
    if (chart::model::isLiveElement(topology, kChKindArea, i)) ch_DeleteArea(topology, i);
  for (std::int32_t i = tables.lines().count() - 1; i >= marks[1]; --i)
    if (chart::model::isLiveElement(topology, kChKindLine, i)) ch_DeleteLine(topology, i);
  for (std::int32_t i = tables.edges().count() - 1; i >= marks[2]; --i)
    if (chart::model::isLiveElement(topology, kChKindEdge, i)) ch_DeleteEdge(topology, i);
  for (std::int32_t i = tables.nodes().count() - 1; i >= marks[3]; --i)
    if (chart::model::isLiveElement(topology, kChKindNode, i)) ch_DeleteNode(topology, i);
}

}  // namespace output
