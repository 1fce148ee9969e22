// Moving and copying features with their geometry (the modes that drag them
// are in editor/modes/drag_modes.cpp): the drag chart's projection re-centred,
// the shifted duplicates of elements, and the document's drag-chart view
// conversion and queried-object chooser.

#include "editor/move_copy.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/element_access.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace editor {

namespace {

// Displaces chart content in two ways. Re-centring a projection record moves the picture and no
// element, while the duplicate functions create moved copies in the same chart. These work
// downwards: an area copies its rings, a line or edge ring its edges, an edge its two end nodes.
// They share one ShiftMemo, which has to live through a whole move so that an edge or node met
// twice gets one copy and neighbouring copies stay joined. A failure below is handed up as 0, and
// the parts copied by then stay in the chart and in the memo.
constexpr double kUtmScaleFactor = 0.9996;

std::string datumOf(const GeodProjection& record) { return std::string(geodDatumText(record)); }

// The shifts are 64-bit so that a coordinate near the 32-bit limit cannot wrap round and pass the
// test. Touching the border counts as inside: with xmax 1000, a box ending at 950 passes for dx 50
// and fails for dx 51.
bool shiftedBoxInside(const ChExtent& box, std::int64_t dx, std::int64_t dy, const ChTopology* t) {
  return box.xmin + dx >= t->xmin && box.xmax + dx <= t->xmax && box.ymin + dy >= t->ymin && box.ymax + dy <= t->ymax;
}

// Slot 0 stands for "no element", so even an empty table gets one slot. The duplicate functions
// refuse index 0 and indices from the size upwards, so with a single slot they copy nothing.
std::vector<std::int32_t> sized(std::int32_t count) { return std::vector<std::int32_t>(static_cast<std::size_t>(std::max(count, 1)), 0); }

}  // namespace

int RecentreChartProjection(GeodProjection* record, double latitude, double longitude) {
  if (!record) return 1;
  const GeodProjection& r = *record;
  const std::string datum = datumOf(r);
  // The pointer refers to the local string, which has to outlive the set-up calls below. A record
  // without datum text hands over null, not an empty string.
  const char* datumCode = datum.empty() ? nullptr : datum.c_str();
  GeodProjection fresh;
  int result = 0;
  if (r.code == kGeodCodeMU || r.code == kGeodCodeSg) {
    const double meridian = r.params.f64(geod_slot::kTmCentralMeridian);
    const int zoneWidth = static_cast<int>(r.params.u32(geod_slot::kTmZoneWidth));
    // The flag decides the easting factor as well as the set-up function. A UTM record holding
    // 500200.08 passes on about 500000, while a Gauss-Krüger easting goes through unchanged.
    const bool utm = r.code == kGeodCodeMU;
    // The stored UTM easting is held at scale 1; the set-up divides it out again.
    const double easting = r.params.f64(geod_slot::kTmFalseEasting) * (utm ? kUtmScaleFactor : 1.0);
    // A southern record keeps its false northing.
    const int north = r.params.f64(geod_slot::kTmFalseNorthing) > 0 ? 0 : 1;
    result = utm ? Geod_InitUTMHemisphere(latitude, longitude, &meridian, &zoneWidth, &easting, r.scale,
                                          r.unitsPerMm, datumCode, 0, 0, north, &fresh)
                 : Geod_InitGaussKrugerHemisphere(latitude, longitude, &meridian, &zoneWidth, &easting, r.scale,
                                                  r.unitsPerMm, datumCode, 0, 0, north, &fresh);
  } else if (r.code == kGeodCodeRm) {
    result = Geod_InitMercator(latitude, longitude, r.params.f64(geod_slot::kMercatorMainLatitude), r.scale,
                               r.unitsPerMm, datumCode, r.params.f64(geod_slot::kMercatorAxis), 0, &fresh);
  } else {
    record->centreLat = latitude;
    record->centreLon = longitude;
    return 0;
  }
  // The new record is built apart and copied over only on success, so a refused centre leaves the
  // caller's projection as it was.
  if (result != 0) return result;
  *record = fresh;
  return 0;
}

bool ElementStaysInExtent(std::int32_t dy, std::int32_t dx, std::uint32_t kind, const ChTopology* t,
                          std::int32_t index) {
  // The shift arguments come as dy, then dx, the reverse of the duplicate functions; a swapped
  // call would still compile. An element that is not live counts as leaving the extent.
  if (!IsLiveElement(t, kind & 0x0F, index)) return false;
  const chart::model::Elements elements(t);
  switch (kind & 0x0F) {
    case kChKindNode: {
      const _xy_ p = NodePosition(t, index);
      return shiftedBoxInside({p.x, p.y, p.x, p.y}, dx, dy, t);
    }
    case kChKindEdge: return shiftedBoxInside(elements.edges()[index].box(), dx, dy, t);
    case kChKindLine: return shiftedBoxInside(elements.lines()[index].box(), dx, dy, t);
    case kChKindArea: {
      // The first ring's box decides for the whole area, and an area without rings is refused. The
      // recursion goes one level deep, since a ring is an edge or a line.
      const auto rings = elements.areas()[index].refs();
      if (rings.empty()) return false;
      const ChElementRef ring = rings[0];
      return ElementStaysInExtent(dy, dx, RingKind(ring), t, chRefIndex(ring));
    }
    default: return false;
  }
}

// The tables are sized from the element counts at this moment. An element appended to the chart
// later has an index past the end and is refused by the duplicate functions, so the memo has to be
// made anew for another move.
ShiftMemo::ShiftMemo(const ChTopology* t)
    : nodes(sized(chart::model::Elements(t).nodes().count())),
      edges(sized(chart::model::Elements(t).edges().count())),
      lines(sized(chart::model::Elements(t).lines().count())),
      areas(sized(chart::model::Elements(t).areas().count())) {}

std::int32_t DuplicateNodeShifted(std::int32_t node, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (node <= 0 || node >= static_cast<std::int32_t>(memo.nodes.size())) return 0;
  // A reference to the memo slot, so that the assignment at the end records the copy. After a
  // failed creation the slot stays 0 and a later call tries again.
  std::int32_t& copy = memo.nodes[static_cast<std::size_t>(node)];
  if (copy) return copy;
  const _xy_ p = NodePosition(t, node);
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateNode(t, &made, {p.x + dx, p.y + dy})) != CH_OK) return 0;
  return copy = made;
}

std::int32_t DuplicateEdgeShifted(std::int32_t edge, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (edge <= 0 || edge >= static_cast<std::int32_t>(memo.edges.size())) return 0;
  if (const std::int32_t done = memo.edges[static_cast<std::size_t>(edge)]) return done;
  const auto r = EdgeAt(t, edge);
  // Points and depths are taken into own vectors before nodes are created, because the creation
  // calls change the topology they are read from.
  std::vector<_xy_> points(r.vertices().begin(), r.vertices().end());
  for (_xy_& p : points) p = {p.x + dx, p.y + dy};
  std::vector<std::int32_t> heights;
  if (r.is3D()) heights.assign(r.depths().begin(), r.depths().end());

  std::int32_t made = 0;
  int status = CH_OK;
  // An edge with depths and no end nodes is created from its full point list. The other edges go
  // through their nodes, which therefore have to be copied first.
  if (r.beginNode() == 0 && r.endNode() == 0 && !heights.empty()) {
    status = ch_CreateEdge3D(t, &made, static_cast<std::int32_t>(points.size()), points.data(), heights.data());
  } else {
    const std::int32_t begin = DuplicateNodeShifted(r.beginNode(), dx, dy, memo, t);
    // The edge is looked up again because the call above may have added a node to the chart. For a
    // closed edge the memo returns the copy just made, so the duplicate is closed too.
    const std::int32_t end = DuplicateNodeShifted(EdgeAt(t, edge).endNode(), dx, dy, memo, t);
    // Node 0 has no copy, so an edge that lacks one of its end nodes also ends here.
    if (!begin || !end) return 0;
    // The first and last point come from the nodes, so only the points between them are passed: 5
    // points give 3, starting at the second. The maximum keeps the unsigned subtraction from
    // wrapping when there are fewer than 2.
    const auto inner = static_cast<std::int32_t>(std::max<std::size_t>(points.size(), 2) - 2);
    status = ch_CreateEdge(t, &made, begin, end, inner, inner ? points.data() + 1 : nullptr,
                           heights.empty() ? nullptr : heights.data());
  }
  if (ShowChartError(status) != CH_OK) return 0;
  return memo.edges[static_cast<std::size_t>(edge)] = made;
}

std::int32_t DuplicateLineShifted(std::int32_t line, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (line <= 0 || line >= static_cast<std::int32_t>(memo.lines.size())) return 0;
  if (const std::int32_t done = memo.lines[static_cast<std::size_t>(line)]) return done;
  const auto r = chart::model::Elements(t).lines()[line];
  std::vector<ChElementRef> refs(r.refs().begin(), r.refs().end());
  for (ChElementRef& ref : refs) {
    const std::int32_t copy = DuplicateEdgeShifted(chRefIndex(ref), dx, dy, memo, t);
    if (!copy) return 0;
    // Only the index changes. The reference bits hold the direction in which the line runs through
    // the edge, and the copied edge keeps the direction of its source.
    ref = chMakeRef(copy, chRefBits(ref));
  }
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateLine(t, &made, static_cast<std::int32_t>(refs.size()), refs.data())) != CH_OK) return 0;
  return memo.lines[static_cast<std::size_t>(line)] = made;
}

std::int32_t DuplicateAreaShifted(std::int32_t area, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (area <= 0 || area >= static_cast<std::int32_t>(memo.areas.size())) return 0;
  if (const std::int32_t done = memo.areas[static_cast<std::size_t>(area)]) return done;
  const auto r = chart::model::Elements(t).areas()[area];
  std::vector<ChElementRef> rings(r.refs().begin(), r.refs().end());
  for (ChElementRef& ring : rings) {
    const bool edgeRing = RingKind(ring) == kChKindEdge;
    const std::int32_t copy = edgeRing ? DuplicateEdgeShifted(chRefIndex(ring), dx, dy, memo, t)
                                       : DuplicateLineShifted(chRefIndex(ring), dx, dy, memo, t);
    if (!copy) return 0;
    // An edge ring has to keep its low byte, where the kind bit marks it as an edge. A line ring
    // is written with no bits, the form in which a ring reference is read as a line.
    ring = chMakeRef(copy, chRefBits(ring) & (edgeRing ? 0xFFu : 0x00u));
  }
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateArea(t, &made, static_cast<std::int32_t>(rings.size()), rings.data())) != CH_OK) return 0;
  ch_CheckArea(t, made);
  return memo.areas[static_cast<std::size_t>(area)] = made;
}

}  // namespace editor

using namespace editor;
using chart::model::FeatureRow;

// ---- Dragging ---------------------------------------------------------------------------------

bool DraskEditorDoc::ViewPointToDragChart(const _xy_& view, _xy_& point) {
  PushChartTransform(m_dragChart);
  // The result is held until the transform has been popped, so a failed conversion also leaves the
  // transform stack as it was found.
  const bool converted = UnprojectPointInt(view, point) != 0;
  PopChartTransform();
  return converted;
}

// ---- Move Object and Copy Object ------------------------------------------------------------------

int DraskEditorDoc::ChooseObjectOrQueried(const std::vector<std::uint32_t>& entries, const std::string& queriedEntry,
                                          int& chosen) {
  (void)entries;
  (void)queriedEntry;
  chosen = 0;
  return 0;  // without the object-selection dialog every queried object is taken
}

std::string DraskEditorDoc::QueriedEntryText(int queried) {
  // The longest text, with an 11-character number, takes 38 characters and the terminator, so 64
  // bytes hold it without cutting.
  char text[64];
  std::snprintf(text, sizeof text, "[[ edit %d queried objects ]]", queried);
  return text;
}
