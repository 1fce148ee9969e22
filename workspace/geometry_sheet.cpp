// The coordinate table's rows: building them from the chart, their texts,
// the datum and unit choices, the settings and the document hints.

#include "workspace/geometry_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

#include "appcore/shell/settings_store.h"
#include "appcore/uni_string.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "platform/win/c_locale.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/angle_text.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/geodesic.h"
#include "support/geodesy/projection.h"
#include "support/tool/options.h"
#include "presentation/draw/views.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/geo_sheet_labels.h"
#include "workspace/resource.h"
#include "workspace/workbench_document.h"

namespace velgrid {
namespace {

constexpr int kWgs84Ellipsoid = 2;
constexpr int kHorizontalDatumAttribute = 400;
constexpr std::uint32_t kWesternPage = 1252;
// Bits of a selected reference that name no element.
constexpr std::uint32_t kUsageBits = 0x10 | 0x20 | 0x80;

// Formats under the C locale, so decimals get a point; output beyond 127 characters is cut.
std::string printed(const char* format, auto... values) {
  char buffer[128];
  platform::win::CLocaleScope scope;
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

std::string fromWestern(const char* text) {
  return text ? platform::win::toUtf8(text, kWesternPage) : std::string();
}

std::string fromAnsi(const std::string& text) {
  return platform::win::toUtf8(text, platform::win::ansiCodePage());
}

// Only the low four bits and 0x40 decide, so direction and other usage bits in a reference do not
// change the answer.
bool isFeature(ChElementRef ref) { return (ref & 0x4F) == 0 || (ref & 0x4F) == kElemFeatureObject; }

using chart::model::EdgeRow;
using chart::model::Elements;

// Gives an empty optional when the row is not live; callers test it before they ask for nodes or
// vertices.
std::optional<EdgeRow> liveEdge(const ChTopology& topology, std::int32_t index) {
  return Elements(&topology).edges().liveRow(index);
}

// The node a chain enters an edge by, and the one it leaves by.
std::int32_t entryNode(const EdgeRow& edge, ChElementRef ref) {
  // An edge stored from node 5 to node 9 and traversed in reverse is entered at 9 and left at 5.
  return ref & kChRefReversed ? edge.endNode() : edge.beginNode();
}
std::int32_t exitNode(const EdgeRow& edge, ChElementRef ref) {
  return ref & kChRefReversed ? edge.beginNode() : edge.endNode();
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------

std::uint32_t GeometrySheetSettings::ColourOfKind(std::uint32_t kind) const {
  // Open and closed chains share the first and end colours; a kind not listed gets the grid's own
  // background.
  switch (kind) {
    case kRowVertex: return vertexBkColor;
    case kRowNode: return nodeBkColor;
    case kRowFirst:
    case kRowRingFirst: return firstBkColor;
    case kRowEnd:
    case kRowRingEnd: return endBkColor;
    default: return kGridDefaultColour;
  }
}

GeometrySheetSettings& SheetSettings() {
  static GeometrySheetSettings settings;
  return settings;
}

void LoadSheetSettings(const appcore::SettingsStore& store) {
  GeometrySheetSettings& s = SheetSettings();
  const GeometrySheetSettings d;
  const auto colour = [&](const char* name, std::uint32_t fallback) {
    // The store holds signed integers, so colours pass through casts that keep their bits:
    // 0xFF000000 is held as -16777216 and comes back unchanged.
    return static_cast<std::uint32_t>(store.readInt(kSheetSettingsSection, name, static_cast<std::int32_t>(fallback)));
  };
  s.vertexBkColor = colour("VertexBkColor", d.vertexBkColor);
  s.firstBkColor = colour("FirstBkColor", d.firstBkColor);
  s.nodeBkColor = colour("NodeBkColor", d.nodeBkColor);
  s.endBkColor = colour("EndBkColor", d.endBkColor);
  s.precisionAngle = store.readInt(kSheetSettingsSection, "PrecisionAngle", d.precisionAngle);
}

void SaveSheetSettings(appcore::SettingsStore& store) {
  const GeometrySheetSettings& s = SheetSettings();
  store.writeInt(kSheetSettingsSection, "VertexBkColor", static_cast<std::int32_t>(s.vertexBkColor));
  store.writeInt(kSheetSettingsSection, "FirstBkColor", static_cast<std::int32_t>(s.firstBkColor));
  store.writeInt(kSheetSettingsSection, "NodeBkColor", static_cast<std::int32_t>(s.nodeBkColor));
  store.writeInt(kSheetSettingsSection, "EndBkColor", static_cast<std::int32_t>(s.endBkColor));
  store.writeInt(kSheetSettingsSection, "PrecisionAngle", s.precisionAngle);
}

int ImageOfKind(std::uint32_t kind) {
  // The image numbers do not follow the order of the kinds: kind 5 (ring first) shows image 7 and
  // kind 6 (ring end) image 6. An unlisted kind shows image 0.
  switch (kind) {
    case kRowVertex: return 1;
    case kRowNode: return 2;
    case kRowFirst: return 4;
    case kRowEnd: return 5;
    case kRowRingFirst: return 7;
    case kRowRingEnd: return 6;
    default: return 0;
  }
}

// ---- Datums -------------------------------------------------------------------------------

std::vector<DatumItem> BuildDatumList(const DictHandle* catalogue) {
  // Items are gathered in the order catalogue, built-in table, added datums. FindDatumItem depends
  // on that order when a code occurs twice.
  std::vector<DatumItem> items;
  if (catalogue) {
    const std::int16_t attribute = Dict_AttrItemByCode(kHorizontalDatumAttribute, catalogue);
    if (attribute >= 0) {
      // Value n's number is its S-57 horizontal datum key.
      for (int n = 1;; ++n) {
        // Names are indexed from 0 while keys start at 1. The first missing name ends the loop; a
        // value whose key has no datum code is merely left out.
        const char* name = Dict_GetValueName(n - 1, attribute, catalogue);
        if (!name) break;
        if (const char* code = Geod_FindDatumByKey(n)) items.push_back({"Extern: " + fromAnsi(name), code});
      }
    }
  }
  // Taken before the built-in rows are added, so it tells only whether the catalogue supplied
  // something. If it did, rows with a key are skipped, as they would repeat those datums.
  const bool skipKeyed = !items.empty();
  const GeodDatumRow* rows = Geod_GetDatumTable();
  // The bound i + 1 leaves the table's last row out of the list.
  for (int i = 0; i + 1 < Geod_GetDatumTableCount(); ++i) {
    if (skipKeyed && rows[i].key != 0) continue;
    items.push_back({fromAnsi(rows[i].name), rows[i].code});
  }
  const GeodAddedDatum* added = Geod_GetDatumList();
  for (int i = 0; i < Geod_GetDatumListCount(); ++i)
    items.push_back({"Shifted: " + fromAnsi(added[i].name), added[i].code});
  return items;
}

int FindDatumItem(const std::vector<DatumItem>& items, const std::string& code) {
  // With the same code at positions 4 and 30 the result is 30, so an added datum wins over a
  // built-in one.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[static_cast<std::size_t>(i)].code == code) return i;
  return -1;
}

// ---- Chain bits -----------------------------------------------------------------------------

std::vector<std::uint32_t> ComputeChainFlags(const ChTopology& topology, const std::vector<SheetRing>& rings) {
  // The rings are flattened into one sequence so that each edge can be compared with its
  // neighbours. A closed ring of edges 1-2, 2-3 and 3-1 gives: closed start; joined; joined,
  // closed end and ring end. A ring of 1-2 and 5-6 gives: open start and open end; then open end
  // and ring end, without the joined bit.
  struct Entry {
    std::optional<EdgeRow> edge;
    ChElementRef ref;
    std::size_t ring, position;
  };
  std::vector<Entry> chain;
  for (std::size_t r = 0; r < rings.size(); ++r)
    for (std::size_t p = 0; p < rings[r].edges.size(); ++p)
      chain.push_back({liveEdge(topology, chRefIndex(rings[r].edges[p])), rings[r].edges[p], r, p});

  // One slot per edge, dead ones included, because AddChainRows walks the rings with a running
  // index into this result.
  std::vector<std::uint32_t> flags(chain.size(), 0);
  // The node at which the previous edge was left; 0 means that no chain is being continued.
  std::int32_t currentEnd = 0;
  std::int32_t ringStart = 0;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Entry& e = chain[i];
    // A dead edge keeps flags of 0. The edge before it has already closed its chain, so the edge
    // after it cannot count as joined.
    if (!e.edge) continue;
    std::uint32_t& f = flags[i];
    if (e.ref & kChRefReversed) f |= kChainBackwards;
    const std::int32_t entry = entryNode(*e.edge, e.ref);
    // A free end (node 0) never joins the previous edge.
    if (entry != 0 && entry == currentEnd) f |= kChainJoined;
    // Must follow the joined test, which needs the previous edge's exit node, and precede the
    // chain end test, which needs this edge's.
    currentEnd = exitNode(*e.edge, e.ref);
    const SheetRing& ring = rings[e.ring];
    // Whether a ring is closed is decided at its first edge, by looking ahead to the node where
    // its last edge is left. For a ring of one edge that is the edge itself.
    if (e.position == 0) {
      const ChElementRef lastRef = ring.edges.back();
      const auto last = liveEdge(topology, chRefIndex(lastRef));
      f |= last && entry == exitNode(*last, lastRef) ? kChainClosedStart : kChainOpenStart;
      ringStart = entry;
    }
    bool chainEnds = i + 1 == chain.size();
    if (!chainEnds) {
      // The chain breaks where the next edge is dead or is entered by a node other than the one
      // just reached.
      const Entry& next = chain[i + 1];
      chainEnds = !next.edge || entryNode(*next.edge, next.ref) != currentEnd;
    }
    if (chainEnds) {
      f |= currentEnd == ringStart ? kChainClosedEnd : kChainOpenEnd;
      // Forgetting the node makes the next edge start with a point row of its own.
      currentEnd = 0;
    }
    if (e.position + 1 == ring.edges.size()) f |= kChainRingEnd;
  }
  return flags;
}

// ---- The table ------------------------------------------------------------------------------

GeometrySheet::GeometrySheet() { Geod_GetEllipsoid(kWgs84Ellipsoid, &m_ellipsoid); }
GeometrySheet::~GeometrySheet() = default;

// Both pointers are borrowed and not released here. Passing a null document also empties the
// table; another document leaves the shown element in place until a selection or hint changes it.
void GeometrySheet::SetDocument(CtxSheetDoc* document, WorkbenchDocument* port) {
  m_document = document;
  m_port = port;
  if (!document) ClearElement();
}

// The tag, unit, datum shifts and follow mode survive. The null topology makes a later Refill stop
// with an empty table.
void GeometrySheet::ClearElement() {
  m_displayed = 0;
  m_geometry = 0;
  m_chart = nullptr;
  m_topology = nullptr;
  m_rows.clear();
}

bool GeometrySheet::SelectElement(ChElementRef ref, _chart_* chart, ChTopology* topology, std::uint32_t tag) {
  // A null chart means the document's active one, and a null topology means the chart's own.
  if (!chart && m_document) chart = m_document->GetActiveChart();
  if (!chart) return false;
  if (!topology) topology = &chart->topology;
  // Stripping the usage bits lets a reversed reference compare equal to the plain one for the same
  // element.
  ref &= ~kUsageBits;
  ChElementRef geometry = ref;
  if (isFeature(ref)) {
    ChFeature* feature = chart->featureTable ? ch_FeatureAt(chart->featureTable, chRefIndex(ref)) : nullptr;
    const ChElementRef* geomRef = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
    // A feature without usable geometry still counts as a change, so the caller learns that the
    // table was emptied.
    if (!geomRef || chRefIndex(*geomRef) <= 0) {
      ClearElement();
      return true;
    }
    geometry = *geomRef & ~kUsageBits;
  }
  // Stored before the comparison, so the tag is renewed even when the element is already shown and
  // the result is false.
  m_tag = tag;
  // A repeated selection does not rebuild the rows; changes to the same element arrive through
  // OnUpdate.
  if (ref == m_displayed && chart == m_chart) return false;
  m_displayed = ref;
  m_geometry = geometry;
  m_chart = chart;
  m_topology = topology;
  Refill();
  return true;
}

bool GeometrySheet::ElementExists(ChElementRef ref) const {
  return chart::model::isLiveElement(m_topology, ref & 0x0F, chRefIndex(ref));
}

void GeometrySheet::Refill() {
  // Cleared before the checks, so geometry that no longer exists leaves an empty table while the
  // element stays selected.
  m_rows.clear();
  const Elements elements(m_topology);
  if (!elements.present() || !ElementExists(m_geometry)) return;
  const std::int32_t index = chRefIndex(m_geometry);
  const auto refsOf = [](std::span<const ChElementRef> refs) { return std::vector<ChElementRef>(refs.begin(), refs.end()); };
  switch (GeometryKind() & 0x0F) {
    case kChKindNode:
      AddNodeRow(index);
      break;
    case kChKindEdge: {
      // A lone edge has no ring to examine, so its flags come straight from its nodes: the same
      // node at both ends makes it closed.
      const auto edge = elements.edges()[index];
      const std::uint32_t flags =
          edge.beginNode() != edge.endNode() ? kChainOpenStart | kChainOpenEnd : kChainClosedStart | kChainClosedEnd;
      // The reference is made anew from the index, without a direction bit, so a lone edge is
      // listed in its stored direction.
      AddEdgeRows(chMakeRef(index, kChKindEdge), flags, 0, 0);
      break;
    }
    case kChKindLine:
      AddChainRows({SheetRing{index, refsOf(elements.lines()[index].refs())}});
      break;
    case kChKindArea: {
      std::vector<SheetRing> rings;
      for (const ChElementRef ring : elements.areas()[index].refs()) {
        // An area's ring is either a single edge, given part 0, or a contour whose edge list is
        // copied. A contour number absent from the table is skipped.
        if (ring & kChKindEdge) {
          rings.push_back({0, {ring}});
        } else if (const std::int32_t line = chRefIndex(ring); elements.lines().contains(line)) {
          rings.push_back({line, refsOf(elements.lines()[line].refs())});
        }
      }
      AddChainRows(rings);
      break;
    }
    default:
      break;
  }
}

void GeometrySheet::AddNodeRow(std::int32_t node) {
  const _xy_ position = Elements(m_topology).nodes()[node].position();
  // edgeRef stays 0, which marks a lone node: Texts gives it no label and ShowRowOnMap treats it
  // as a node. Node 12 gets the point reference 12 * 256 + 1 = 3073.
  GeometryRow row;
  row.pointRef = static_cast<std::uint32_t>(node) << 8 | kRowNode;
  row.x = position.x;
  row.y = position.y;
  m_rows.emplace_back(row);
}

void GeometrySheet::AddChainRows(const std::vector<SheetRing>& rings) {
  // The flags hold one entry per edge in ring order, so the running index must advance for every
  // edge, including those that yield no rows.
  const std::vector<std::uint32_t> flags = ComputeChainFlags(*m_topology, rings);
  std::size_t i = 0;
  for (const SheetRing& ring : rings)
    for (std::size_t p = 0; p < ring.edges.size(); ++p, ++i)
      AddEdgeRows(ring.edges[p] | kChKindEdge, flags[i], ring.part, static_cast<std::int32_t>(p));
}

void GeometrySheet::AddEdgeRows(ChElementRef edgeRef, std::uint32_t flags, std::int32_t part, std::int32_t position) {
  // Lists the edge's points in travel order. A joined edge omits its first point, since the
  // previous row already shows it: two joined edges of 3 and 4 vertices give 3 + 3 = 6 rows.
  const auto edge = liveEdge(*m_topology, chRefIndex(edgeRef));
  // A 3D point set without nodes is no chain.
  if (!edge || edge->vertexCount() < 2 || (edge->is3D() && !edge->isConnected())) return;
  const std::int32_t n = edge->vertexCount();
  const auto vertices = edge->vertices();
  const auto heights = edge->depths();  // empty unless 3D
  const bool backwards = flags & kChainBackwards;
  // The reference is a vertex position for inner vertices and a node index for the other kinds;
  // the kind in the low byte tells readers which one they have.
  const auto add = [&](std::int32_t point, std::uint32_t kind, std::int32_t reference, bool withHeight) {
    GeometryRow row;
    // The mask keeps the index and the 0x10 bit, then direction and edge kind are set: edge 7
    // taken backwards becomes 0x712.
    row.edgeRef = (edgeRef & ~0xEFu) | (backwards ? kChRefReversed : 0u) | kChKindEdge;
    row.pointRef = static_cast<std::uint32_t>(reference) << 8 | kind;
    row.part = part;
    row.position = position;
    const auto at = static_cast<std::size_t>(point);
    row.x = vertices[at].x;
    row.y = vertices[at].y;
    row.height = !heights.empty() && withHeight ? heights[at] : kNoHeight;
    m_rows.emplace_back(row);
  };
  const std::uint32_t firstKind = flags & kChainClosedStart ? kRowRingFirst : kRowFirst;
  // An edge that ends no chain finishes on a plain node row, shared with the edge that follows.
  const std::uint32_t endKind = flags & kChainClosedEnd ? kRowRingEnd : flags & kChainOpenEnd ? kRowEnd : kRowNode;
  // With 4 vertices taken backwards the points come as 3, 2, 1, 0. The inner rows keep their
  // stored positions 2 and 1, so a row still addresses the right vertex of the edge.
  const std::int32_t first = backwards ? n - 1 : 0;
  const std::int32_t last = backwards ? 0 : n - 1;
  if (!(flags & kChainJoined)) add(first, firstKind, backwards ? edge->endNode() : edge->beginNode(), true);
  if (backwards) {
    for (std::int32_t v = n - 2; v >= 1; --v) add(v, kRowVertex, v, true);
  } else {
    for (std::int32_t v = 1; v <= n - 2; ++v) add(v, kRowVertex, v, true);
  }
  // Forwards, a node between two edges takes no height: the next edge's first point has it.
  add(last, endKind, backwards ? edge->beginNode() : edge->endNode(), backwards || endKind != kRowNode);
  // The empty row closes each ring of an area, the last one included. Record gives null for it, so
  // bearing and range do not run from one ring to the next.
  if ((flags & kChainRingEnd) && (GeometryKind() & 0x0F) == kChKindArea) m_rows.emplace_back(std::nullopt);
}

std::string GeometrySheet::CornerText() const {
  // The label names the selected element, not its geometry, so a feature reads as an object.
  // Without a port it falls back to the plain number.
  const std::int32_t index = chRefIndex(m_displayed);
  if (!m_chart) return {};
  if (isFeature(m_displayed))
    return m_port ? m_port->ObjectLabel(m_chart, index, 0x80000410) : printed("Object [%05d]", index);
  switch (m_displayed & 0x0F) {
    case kChKindNode: return printed("Node [%05d]", index);
    case kChKindEdge: return printed("Edge [%05d]", index);
    case kChKindLine: return printed("Contour [%05d]", index);
    case kChKindArea: return printed("Area [%05d]", index);
    default: return {};
  }
}

// ---- Datum ----------------------------------------------------------------------------------

void GeometrySheet::UpdateDatum(const char* code, int unit) {
  // Dropping the old shifts first means that a null code, equal datums or a failed setup leave
  // coordinates unshifted. A null code keeps the present unit and ellipsoid. The shifts depend on
  // the current chart, so call this again when the chart changes; SelectElement does not renew
  // them.
  m_toDisplay.reset();
  m_toChart.reset();
  if (!code) return;
  const std::string chartDatum = m_chart && m_chart->projection ? std::string(geodDatumText(*m_chart->projection)) : "";
  if (!chartDatum.empty() && chartDatum != code) {
    GeodDatumShift there, back;
    // Each direction is set up on its own, as one may succeed where the other fails.
    if (Geod_SetupDatumShift(chartDatum.c_str(), code, &there) == 0) m_toDisplay = there;
    if (Geod_SetupDatumShift(code, chartDatum.c_str(), &back) == 0) m_toChart = back;
  }
  // A datum the built-in table lacks (an added one) measures on WGS 84.
  const int row = Geod_FindDatumIndex(code);
  const int ellipsoid = row >= 0 && Geod_GetDatumTable()[row].ellipsoid >= 0 ? Geod_GetDatumTable()[row].ellipsoid
                                                                            : kWgs84Ellipsoid;
  if (Geod_GetEllipsoid(ellipsoid, &m_ellipsoid) != 0) Geod_GetEllipsoid(kWgs84Ellipsoid, &m_ellipsoid);
  m_unit = unit;
}

bool GeometrySheet::ToDisplayGeo(const GeometryRow& row, GeodGeoPoint& geo) const {
  // ChartToGeo reports success with 0, whereas GeoToChart in FromDisplayGeo reports it with 1; the
  // two tests are not interchangeable.
  if (!m_document || m_document->ChartToGeo({row.x, row.y}, geo, m_chart) != 0) return false;
  if (m_toDisplay) Geod_DatumShiftPoint(geo, &geo, *m_toDisplay);
  return true;
}

bool GeometrySheet::FromDisplayGeo(const GeodGeoPoint& geo, _xy_& point) const {
  // The unshifted point is the starting value, used as it is when no shift back to the chart's
  // datum exists.
  GeodGeoPoint own = geo;
  if (m_toChart) Geod_DatumShiftPoint(geo, &own, *m_toChart);
  return m_document && m_document->GeoToChart(own, point, m_chart) == 1;
}

// ---- Texts ------------------------------------------------------------------------------------

const GeometryRow* GeometrySheet::Record(int row) const {
  // Null stands for both an index out of range and a separator, so callers can ask for row i - 1
  // without checking for the first row or a ring boundary.
  if (row < 0 || row >= RowCount() || !m_rows[static_cast<std::size_t>(row)]) return nullptr;
  return &*m_rows[static_cast<std::size_t>(row)];
}

RowTexts GeometrySheet::Texts(int i) const {
  RowTexts texts;
  const GeometryRow* row = Record(i);
  if (!row) return texts;
  // 256 is the smallest reference with an edge index above 0. Edge 12 reads "[00012]:[00005]" at
  // node 5 and "[00012]:3" at vertex 3.
  if (row->edgeRef >= 256) {
    texts.label = row->IsNodeRow() ? printed("[%05d]:[%05d]", row->EdgeIndex(), row->PointIndex())
                                   : printed("[%05d]:%d", row->EdgeIndex(), row->PointIndex());
  }
  const int format = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
  GeodGeoPoint geo;
  // Chart coordinates need no conversion, so they appear even without a document: y under
  // latitude, x under longitude.
  if (format & kBasePointsFormat) {
    texts.latitude = printed("%d", row->y);
    texts.longitude = printed("%d", row->x);
  } else if (ToDisplayGeo(*row, geo)) {
    // One buffer serves both texts because fromWestern copies the first into a string before the
    // second call overwrites it.
    char buffer[kGeodAngleTextSize] = {};
    const int decimals = Tool_GetOption(TOOL_OPT_COORD_DECIMALS);
    texts.latitude = fromWestern(Geod_AngleToText(geo.lat, GEOD_TEXT_LATITUDE | format, decimals, buffer));
    texts.longitude = fromWestern(Geod_AngleToText(geo.lon, GEOD_TEXT_LONGITUDE | format, decimals, buffer));
  }
  // Bearing and range lead from the previous row to this one. The first row and the row after a
  // separator have no predecessor, so both texts stay empty and read-only.
  if (const GeometryRow* previous = Record(i - 1)) {
    texts.bearingReadOnly = false;
    double bearing = 0, range = 0;
    GeodGeoPoint from, to;
    if (m_unit != kUnitPoints) {
      if (ToDisplayGeo(*previous, from) && ToDisplayGeo(*row, to)) {
        double back = 0;
        // A failed computation shows as zero bearing and range; the two tests below do the same
        // for a result that is not a number.
        if (Geod_GeodesicInverse(m_ellipsoid, from, to, &bearing, &back, &range) != 0) bearing = range = 0;
        if (std::isnan(range)) range = 0;
        if (std::isnan(bearing)) bearing = 0;
      }
      // Factors from nautical miles to each unit, indexed by the unit's number: 0.5 NM becomes 926
      // in metres. Entry 0 is filler, and the clamp keeps the index within 1 to 4.
      static constexpr double kPerNm[] = {0, 1, 10, 1.852, 1852};
      range *= kPerNm[std::clamp(m_unit, 1, 4)];
      FormatDistanceText(texts.range, range, m_unit);
    } else {
      // Converting to double before subtracting avoids integer overflow between distant points.
      const double dx = static_cast<double>(row->x) - previous->x;
      const double dy = static_cast<double>(row->y) - previous->y;
      // Chart y grows downwards, hence the minus: a step straight up gives 0 and a step to the
      // right 90 degrees. A step to the left gives -90, not 270.
      bearing = std::atan2(dx, -dy);
      texts.range = printed("%.2f", std::sqrt(dx * dx + dy * dy));
    }
    // GeoSheet_FormatAngle returns ANSI text, while the row texts are UTF-8.
    texts.bearing = fromAnsi(GeoSheet_FormatAngle(bearing, SheetSettings().precisionAngle));
  }
  if (row->height != kNoHeight) texts.height = printed("%d", row->height);
  return texts;
}

// ---- Hints -------------------------------------------------------------------------------------

bool GeometrySheet::OnUpdate(std::int64_t hint, void* object) {
  // The low 16 bits select the event; the higher bits qualify it and are read by events 2 and 4.
  switch (hint & 0xFFFF) {
    case 1:
      if (m_chart && m_document && m_document->GetActiveChart() != m_chart) {
        ClearElement();
        return true;
      }
      return false;
    case 2:
      return OnChartChanged(hint, static_cast<const std::vector<ChElementRef>*>(object));
    case 4:
      // Bits 16 to 18 must hold 2 within the 0x4000000 range: 0x4020004 refills the rows,
      // 0x4010004 does not.
      if (hint >= 0x4000000 && hint <= 0x4FFFFFF && (hint & 0x70000) == 0x20000) {
        Refill();
        return true;
      }
      return false;
    case 5:
      Refill();
      return true;
    case 7: {
      const auto* list = static_cast<const std::vector<ChElementRef>*>(object);
      // Announcements made by the table itself are ignored, as they would otherwise select again
      // in the middle of its own edit. Only a list of exactly one element is followed.
      if (m_ownChange || !list || list->size() != 1) return false;
      return SelectElement(list->front(), nullptr, nullptr, 0);
    }
    default:
      return false;
  }
}

bool GeometrySheet::OnChartChanged(std::int64_t hint, const std::vector<ChElementRef>* changed) {
  if (!m_chart) return false;
  // Without a list anything may have changed, so the element is checked again and its rows are
  // rebuilt or cleared.
  if (!changed) {
    bool exists = ElementExists(m_geometry);
    if (isFeature(m_displayed)) {
      // A feature can be deleted while its geometry lives on, so both must exist for the rows to
      // stay.
      exists = exists && chart::model::FeatureRows(m_chart->featureTable).isLive(chRefIndex(m_displayed));
    }
    if (exists) Refill();
    else ClearElement();
    return true;
  }
  const std::int64_t subKind = hint & 0x70000;
  if (subKind == 0x10000) return false;
  // Sub-kinds 0, 2, 4 and 7 (bits 16 to 18) go on to the list; 1 was dismissed above, and the
  // others empty the table.
  if (subKind != 0 && subKind != 0x20000 && subKind != 0x40000 && subKind != 0x70000) {
    ClearElement();
    return true;
  }
  bool changedRows = false;
  for (ChElementRef ref : *changed) {
    ref &= ~kUsageBits;
    // A change to the shown geometry itself settles the matter: the rows are rebuilt or cleared as
    // a whole and the rest of the list is not needed.
    if ((ref & 0x0F) == (m_geometry & 0x0F) && chRefIndex(ref) == chRefIndex(m_geometry)) {
      if (ElementExists(m_geometry)) Refill();
      else ClearElement();
      return true;
    }
    // A changed node is patched into its rows without a rebuild. The loop does not stop at the
    // first match, because a closed ring shows the same node in its first and last rows.
    if ((ref & 0x0F) == kChKindNode && ElementExists(ref)) {
      const _xy_ node = Elements(m_topology).nodes()[chRefIndex(ref)].position();
      for (SheetRow& row : m_rows) {
        // The kind is tested first because a vertex row's PointIndex is a position in its edge,
        // which may equal the node's number by chance.
        if (!row || !row->IsNodeRow() || row->PointIndex() != chRefIndex(ref)) continue;
        row->x = node.x;
        row->y = node.y;

        // The node supplies only x and y, so the row shows no height until a refill reads it from
        // the edge again.
        row->height = kNoHeight;
        changedRows = true;
      }
    } else if ((ref & 0x0F) == kChKindEdge) {
      // Lone node rows have no edge, so the 256 test keeps them from matching. One listed edge is
      // enough for a full refill, since its number of points may have changed.
      const bool listed = std::any_of(m_rows.begin(), m_rows.end(), [&](const SheetRow& row) {
        return row && row->edgeRef >= 256 && row->EdgeIndex() == chRefIndex(ref);
      });
      if (listed) {
        Refill();
        return true;
      }
    }
  }
  return changedRows;
}

// ---- The map and the trees ----------------------------------------------------------------

std::string GeometrySheet::DisplayDatumCode(const CtxSheetDoc* document) {
  // Without a document or a foreground context the code is empty.
  const ZizEdovive* context = document ? document->GetForegroundContext() : nullptr;
  return context ? std::string(geodDatumText(context->projection)) : std::string();
}

void GeometrySheet::ToggleFollowMode(int mode, int row) {
  // Choosing the active mode again turns following off. ShowRowOnMap runs in that case too,
  // because it also removes the old highlight.
  m_followMode = m_followMode == mode ? 0 : mode;
  ShowRowOnMap(row);
}

void GeometrySheet::ShowRowOnMap(int rowIndex) {
  if (!m_document) return;
  const GeometryRow* row = Record(rowIndex);
  int type = kElemNode, index = 0, sub = 0;
  // Node rows are addressed by node alone, inner vertices by edge plus position in the edge. A
  // separator or missing row keeps the initial values and counts as not existing.
  if (row && (row->IsNodeRow() || row->edgeRef < 256)) {
    index = row->PointIndex();
  } else if (row) {
    type = kElemEdgeVertex;
    index = row->EdgeIndex();
    sub = row->PointIndex();
  }
  const bool exists = row && m_document->ElementExists(type, index, sub, m_chart);
  // The old highlight goes before the tests, so it also disappears for a separator, a vanished
  // point or mode 0.
  m_document->ClearSelection(1);
  if (!exists || m_followMode == 0) return;
  // Mode 2 brings the point into view and updates the views before the selection is added; mode 1
  // only adds the selection.
  if (m_followMode == 2) {
    m_document->ShowElement(type, index, sub, m_chart);
    m_document->UpdateViews(1);
  }
  m_document->AddSelection(type, index, sub, m_topology, m_chart);
}

bool GeometrySheet::CanLocateInTree() const {
  if (chRefIndex(m_geometry) <= 0) return false;
  const std::uint32_t kind = GeometryKind() & 0x0F;
  // Contours and areas can be located only when the port reports full topology; nodes and edges
  // need just an index above 0.
  if (kind == kChKindLine || kind == kChKindArea) return m_port && m_port->IsFullTopology();
  return true;
}

void GeometrySheet::LocateInTree() {
  if (!m_document || !CanLocateInTree()) return;
  m_document->ClearSelection(1);
  // A feature is located as itself, anything else by its geometry. The object lives on the stack,
  // so its address is valid only during the UpdateAllViews call.
  CtxTreeObjector shown{isFeature(m_displayed) ? m_displayed : m_geometry, -1, m_chart};
  m_document->UpdateAllViews(nullptr, kHintTreeLocate, &shown);
}

}  // namespace velgrid
