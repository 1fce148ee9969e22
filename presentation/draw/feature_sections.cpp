// Geometry around the view's singular point, points of whole lines for
// texts, and points inside areas.

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/ring_status.h"
#include "presentation/draw/detail/feature_gather.h"
#include "presentation/draw/draw_codes.h"

namespace {

using namespace draw::detail;

// The chart points of one edge appended in the way the reference walks it.
void appendEdgePoints(chart::model::EdgeRow edge, bool reversed, std::vector<_xy_>& out) {
  // Vertices go in unaltered, so a point that two successive edges both hold stands twice in the
  // chain.
  const std::span<const _xy_> vertices = edge.vertices();
  if (!reversed) {
    out.insert(out.end(), vertices.begin(), vertices.end());
  } else {
    out.insert(out.end(), vertices.rbegin(), vertices.rend());
  }
}

// The chart point chains of lines or of the rings of areas, each line or
// ring one chain, walked as their references say (turned round under the
// chart's ring convention).
std::vector<std::vector<_xy_>> chainsOf(const ChElementRef* refs, std::int32_t count, bool areas,
                                         const chart::model::Elements& tables, bool turned) {
  std::vector<std::vector<_xy_>> chains;
  // An edge is walked backwards when just one of the two holds: its reference is reversed, or the
  // chart's ring convention turns everything. A reversed reference in a turned chart is therefore
  // walked forwards. References to edges that are not live add nothing.
  const auto addLine = [&](chart::model::LineRow line, std::vector<_xy_>& chain) {
    for (const ChElementRef ref : line.refs()) {
      const auto edge = tables.edges().liveRow(chRefIndex(ref));
      if (edge) appendEdgePoints(*edge, ((ref & kChRefReversed) != 0) != turned, chain);
    }
  };
  for (std::int32_t i = 0; i < count; ++i) {
    if (!areas) {
      const auto line = tables.lines().liveRow(chRefIndex(refs[i]));
      if (!line) continue;
      addLine(*line, chains.emplace_back());
      continue;
    }
    const auto area = tables.areas().liveRow(chRefIndex(refs[i]));
    if (!area) continue;
    for (const ChElementRef ring : area->refs()) {
      // The ring's chain is made before its row is looked up, so a ring without a live row leaves
      // an empty chain behind. Users of the result must expect that; gatherSectioned skips such
      // chains.
      std::vector<_xy_>& chain = chains.emplace_back();
      if (namesEdge(ring)) {
        const auto edge = tables.edges().liveRow(chRefIndex(ring));
        if (edge) appendEdgePoints(*edge, ((ring & kChRefReversed) != 0) != turned, chain);
      } else if (const auto line = tables.lines().liveRow(chRefIndex(ring))) {
        addLine(*line, chain);
      }
    }
  }
  return chains;
}

// A clipping box in chart units. The 64-bit sides leave room for values such as maxX + 1 or px -
// wx that can pass the range of the coordinates themselves.
struct SectionBox {
  std::int64_t left, top, right, bottom;
};

// Collects the closed parts the clipped output hands over.
int collectPart(DrawPart* part, void* user) {
  // The user pointer is the vector of parts that gatherSectioned hands to Draw_OutputClipped; any
  // other type here would break the cast.
  auto* parts = static_cast<std::vector<std::vector<_xy_>>*>(user);
  std::vector<_xy_>& points = parts->emplace_back();
  for (std::int32_t i = 0; i < part->count; ++i) points.push_back({part->points[i].x, part->points[i].y});
  return 0;
}

// Chart points into device points of the record, then into device pieces.
void chartChainToPieces(DrawContext& context, const std::vector<_xy_>& chain, bool reversed) {
  // A single point makes no segment, so nothing is drawn for it.
  if (chain.size() < 2) return;
  // This buffer belongs to the record and is filled anew for each chain, so its points must be
  // turned into pieces before the next transform.
  std::vector<DrawRealPoint>& device = context.chart->geometry.chain;
  const std::int32_t n =
      Draw_TransformChain(chain.data(), static_cast<std::int32_t>(chain.size()), &device, DRAW_CHAIN_MAY_DENSIFY,
                          context.chart);
  // A failed transform (-1) drops this one chain; the other chains of the section still go on.
  if (n <= 0) return;
  chainToPieces(context, device, reversed ? -1 : 1);
}

}  // namespace

namespace draw::detail {

// Clips in chart coordinates first and transforms afterwards, the reverse of ordinary gathering,
// so that no point near the singular point reaches the projection. Context, device, state and
// chart record are used unchecked and must be set by the caller.
int gatherSectioned(DrawContext& context, const ChElementRef* refs, std::int32_t count, bool areas,
                    const chart::model::Elements& tables) {
  ChartDrawRecord& record = *context.chart;
  const ChTopology& topology = record.chart->topology;
  const bool turned = (topology.flags & kChTopoRingConvention) != 0;
  std::vector<std::vector<_xy_>> chains;
  try {
    chains = chainsOf(refs, count, areas, tables, turned);
  } catch (const std::bad_alloc&) {
    return Draw_SetError(DRAW_ERR_NO_MEMORY, &context);
  }
  // The extremes start inverted, so minX stays above maxX when no chain holds a point, and the
  // function then leaves without touching the geometry.
  std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const auto& chain : chains)
    for (const _xy_& p : chain) {
      minX = std::min<std::int64_t>(minX, p.x);
      minY = std::min<std::int64_t>(minY, p.y);
      maxX = std::max<std::int64_t>(maxX, p.x);
      maxY = std::max<std::int64_t>(maxY, p.y);
    }
  if (minX > maxX) return DRAW_OK;
  // The band reaches a tenth of the chart's extent to each side of the singular point: a chart
  // 20000 units wide gives wx = 2000.
  const std::int64_t wx = static_cast<std::uint32_t>(topology.xmax - topology.xmin) / 10u;
  const std::int64_t wy = static_cast<std::uint32_t>(topology.ymax - topology.ymin) / 10u;
  const std::int64_t mx = (minX + maxX) / 2;
  // With the point at (0, 0), wx = wy = 100 and data from -1000 to 1000 both ways, mx is 0. Two
  // boxes lie above y = -100 and two below y = 100, each pair meeting at x = 0. The last two fill
  // the strip between, up to x = -100 and from x = 100, so only the square from -100 to 100 is
  // left out.
  const std::int64_t px = record.singularPoint.x;
  const std::int64_t py = record.singularPoint.y;
  // Six sections leaving out a band around the singular point.
  const SectionBox sections[] = {
      {minX - 1, minY - 1, mx, py - wy},      {mx, minY - 1, maxX + 1, py - wy},
      {minX - 1, py + wy, mx, maxY + 1},      {mx, py + wy, maxX + 1, maxY + 1},
      {minX - 1, py - wy, px - wx, py + wy},  {px + wx, py - wy, maxX + 1, py + wy},
  };
  DrawDevice& device = *context.device;
  // The clipper reads its box from the device, so the device window is kept here while each
  // section's chart box takes its place.
  const DrawClipBox window = device.clipBox;
  for (const SectionBox& section : sections) {
    // Data lying wholly to one side of the singular point makes some boxes empty or inverted;
    // these are skipped.
    if (!(section.left < section.right && section.top < section.bottom)) continue;
    device.clipBox = {double(section.left), double(section.top), double(section.right), double(section.bottom)};
    ClipPiece* pieces = nullptr;
    ClipPiece* last = nullptr;
    for (const auto& chain : chains) {
      if (chain.empty()) continue;
      std::vector<DrawRealPoint> real;
      real.reserve(chain.size());
      for (const _xy_& p : chain) real.push_back({double(p.x), double(p.y)});
      // These doubles are still chart units, matching the section box now set as the clip box.
      ClipPiece* head = Draw_ClipChain(real.data(), static_cast<std::int32_t>(real.size()), 1, &context);
      if (!head) continue;
      if (last)
        last->next = head;
      else
        pieces = head;
      // One chain can come back as several pieces, so the walk goes to the end of its list before
      // the next chain's pieces are hung on.
      for (last = head; last->next; last = last->next) {
      }
    }
    std::vector<std::vector<_xy_>> parts;
    // The pieces of all rings go in as one list, because an area's outer and inner rings must be
    // closed against the section box together. This has to happen while the section box is still
    // the clip box.
    if (areas && pieces) Draw_OutputClipped(pieces, &context, collectPart, nullptr, &parts);
    // The window must be back before chartChainToPieces runs, since that works in device units.
    device.clipBox = window;
    if (areas) {
      // Kind and index are copied into each piece, so they are set before the pieces are made. The
      // index is -1 because a clipped part no longer belongs to one edge.
      context.state->objectKind = DRAW_OBJECT_MARKED_EDGE;
      context.state->objectIndex = -1;
      // The rings were gathered turned round under the ring convention; passing the same flag on
      // makes the pieces run the other way again.
      for (const auto& part : parts) chartChainToPieces(context, part, turned);
    } else {
      context.state->objectKind = DRAW_OBJECT_EDGE;
      context.state->objectIndex = -1;
      // Lines need no closing, so their clipped pieces are taken directly and stay open.
      for (ClipPiece* piece = pieces; piece; piece = piece->next) {
        std::vector<_xy_> points;
        for (std::int32_t i = 0; i < piece->part.count; ++i) points.push_back({piece->part.points[i].x, piece->part.points[i].y});
        chartChainToPieces(context, points, false);
      }
    }
  }
  // Without a piece the tag keeps the value the caller gave it.
  if (record.geometry.head) context.device->geometryTag = DRAW_GEOMETRY_PIECES;
  record.areaFlag = 0;
  return Draw_GetError(&context);
}

}  // namespace draw::detail

const DrawPoint* Draw_LinePoints(DrawContext* context, const ChElementRef* refs, std::int32_t refCount,
                                 std::int32_t* count) {
  // Cleared before the checks, so a caller who gets null also finds a count of 0.
  if (count) *count = 0;
  if (!context || !context->device || !context->chart || !context->chart->chart || !refs || !count) return nullptr;
  DrawDevice& device = *context->device;
  const chart::model::Elements tables(&context->chart->chart->topology);
  if (!tables.present() || !device.scratch) return nullptr;
  // The result lies in the device's scratch buffer and lasts only until that buffer is used again;
  // the caller does not free it.
  auto* out = reinterpret_cast<DrawPoint*>(device.scratch);
  // Room for the running points and, above them, the transformed ones of
  // the edge at hand (two doubles a point).
  const std::size_t capacity = device.scratchBytes;
  std::size_t written = 0;
  std::vector<DrawRealPoint>& chain = context->chart->geometry.chain;
  // The return value says whether to go on: false only when the buffer is full. A bad reference
  // sets the error but lets the remaining edges follow.
  const auto addEdge = [&](ChElementRef ref) {
    const auto edge = tables.edges().liveRow(chRefIndex(ref));
    if (!edge) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      return true;
    }
    const std::size_t n = static_cast<std::size_t>(edge->vertexCount());
    // The check comes before anything is written. With 10 points written, an edge of 5 vertices, 8
    // bytes a running point and 16 a transformed one, it asks for 15 * 8 + 5 * 16 = 200 bytes.
    if ((written + n) * sizeof(DrawPoint) + n * sizeof(DrawRealPoint) > capacity) {
      Draw_SetError(DRAW_ERR_SEGMENT_TOO_LONG, context);
      return false;
    }
    // Densifying is ruled out because the room check counted the edge's own vertices; added points
    // could overrun the buffer.
    const std::int32_t made =
        Draw_TransformChain(edge->vertices().data(), edge->vertexCount(), &chain, DRAW_CHAIN_NO_DENSIFY,
                            context->chart);
    if (made <= 0) return true;
    const bool reversed = (ref & kChRefReversed) != 0;
    for (std::int32_t i = 0; i < made; ++i) {
      // A reversed edge is read from its end: three points come out as 2, 1, 0.
      const DrawRealPoint& p = chain[static_cast<std::size_t>(reversed ? made - 1 - i : i)];
      out[written++] = {Draw_Round(p.x), Draw_Round(p.y)};
    }
    return true;
  };
  for (std::int32_t i = 0; i < refCount; ++i) {
    if (namesEdge(refs[i])) {
      if (!addEdge(refs[i])) break;
      continue;
    }
    const auto line = tables.lines().liveRow(chRefIndex(refs[i]));
    if (!line) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      continue;
    }
    bool room = true;
    for (std::size_t e = 0; e < line->refs().size() && room; ++e) room = addEdge(line->refs()[e]);
    // Points written before the buffer ran out are kept and returned along with the error.
    if (!room) break;
  }
  *count = static_cast<std::int32_t>(written);
  return written ? out : nullptr;
}

int Draw_PointInArea(DrawContext* context, const _xy_& point, ChElementRef area, int flag) {
  if (!context || !context->chart || !context->chart->chart) return 0;
  const chart::model::Elements tables(&context->chart->chart->topology);
  if (!tables.present()) return 0;
  const auto record = tables.areas().liveRow(chRefIndex(area));
  if (!record) {
    Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
    return 0;
  }
  const PresItem* item = context->chart->currentItem;
  const bool outerOnly = flag != 0 || (item && (item->flags & PRES_ITEM_OUTER_RING_ONLY));
  const DrawPoint at{point.x, point.y};
  std::vector<DrawPoint> chain;
  // Counts crossings for one edge in chart coordinates. The reference's direction is ignored,
  // since walking an edge backwards does not change how often it is crossed.
  const auto edgeCrossings = [&](std::int32_t index) {
    const auto edge = tables.edges().liveRow(index);
    if (!edge) return 0;
    chain.clear();
    for (const _xy_& vertex : edge->vertices()) chain.push_back({vertex.x, vertex.y});
    return Draw_CrossingCount(chain.data(), static_cast<std::int32_t>(chain.size()), at);
  };
  int crossings = 0;
  for (std::int32_t r = 0; r < record->refCount(); ++r) {
    const ChElementRef ring = record->refs()[r];
    if (!ch_IsAreaFlagsValid(&ring)) {
      Draw_SetError(DRAW_ERR_BAD_LINE_FLAGS, context);
      return 0;
    }
    int ringCrossings = 0;
    if (namesEdge(ring)) {
      ringCrossings = edgeCrossings(chRefIndex(ring));
    } else if (const auto line = tables.lines().liveRow(chRefIndex(ring))) {
      if (!ch_IsClosedRingFlags(line->flags())) {
        // An unclosed line sets the error and counts as no crossings; as the first ring it
        // therefore ends the test with 0.
        Draw_SetError(DRAW_ERR_BAD_AREA_FLAGS, context);
      } else {
        for (const ChElementRef ref : line->refs()) ringCrossings += edgeCrossings(chRefIndex(ref));
      }
    }
    // No crossing of the outer ring means the point is outside, so the inner rings need no look.
    if (r == 0 && ringCrossings == 0) return 0;
    crossings += ringCrossings;
    if (outerOnly) break;
  }
  // One crossing of the outer ring and one of a hole make 2, so a point in the hole gives 0; three
  // and none make 3, which gives 1.
  return crossings % 2;
}
