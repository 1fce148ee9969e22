// Gathering the geometry of a feature: nodes, soundings, edges through the
// edge cache, lines and areas, and the window rectangle.

#include "presentation/draw/feature_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/ring_status.h"
#include "presentation/draw/detail/feature_gather.h"
#include "platform/win/parallel_jobs.h"
#include "presentation/draw/draw_codes.h"
#include "support/geodesy/curve_densify.h"
#include "support/geodesy/projection_ops.h"

namespace {

using namespace draw::detail;

// No tables (present() false) without a chart.
chart::model::Elements tablesOf(const DrawContext& context) {
  return chart::model::Elements(context.chart && context.chart->chart ? &context.chart->chart->topology : nullptr);
}

const PresItem* currentItem(const DrawContext& context) {
  return context.chart ? context.chart->currentItem : nullptr;
}

bool insideWidened(const DrawClipBox& box, double x, double y, int margin) {
  return x >= box.left - margin && x <= box.right + margin && y >= box.top - margin && y <= box.bottom + margin;
}

ChExtent windowOf(const ChartDrawRecord& record) {
  return {record.visibleBox[0], record.visibleBox[1], record.visibleBox[2], record.visibleBox[3]};
}

// The pieces of a cached chain turned to run the other way, in place: each
// piece reversed with its ends swapped, the chain's order reversed.
ClipPiece* reverseChain(ClipPiece* head, std::int32_t count) {
  ClipPiece* reversed = nullptr;
  ClipPiece* piece = head;
  for (std::int32_t i = 0; i < count && piece; ++i) {
    ClipPiece* next = piece->next;
    std::swap(piece->startPosition, piece->endPosition);
    std::swap(piece->startSide, piece->endSide);
    std::swap(piece->startPoint, piece->endPoint);
    std::reverse(piece->part.points, piece->part.points + piece->part.count);
    piece->next = reversed;
    reversed = piece;
    piece = next;
  }
  return reversed;
}

// Pieces of a cached chain handed out again: marks cleared, the reference
// mark set, the chain cut after its last piece.
void prepareReuse(ClipPiece* head, std::int32_t count, std::uint8_t kind) {
  ClipPiece* piece = head;
  for (std::int32_t i = 0; i < count && piece; ++i) {
    piece->done = false;
    piece->objectKind = kind;
    if (i == count - 1) piece->next = nullptr;
    piece = piece->next;
  }
}

std::uint8_t objectKindOf(ChElementRef ref) { return (ref & DRAW_REF_MARKS) ? DRAW_OBJECT_MARKED_EDGE : DRAW_OBJECT_EDGE; }

const GeodXY* projectedAhead(const ChartDrawRecord& record, std::int32_t edge);
template <typename Project>
std::int32_t transformChain(const _xy_* points, std::int32_t count, std::vector<DrawRealPoint>* out, int mode,
                            const ChartDrawRecord* record, Project&& project);

// One edge through the cache; DRAW_ERR_UNCLOSED_RING on a cycle.
int appendEdge(DrawContext& context, ChElementRef ref, int direction, const chart::model::Elements& tables) {
  ChartDrawRecord& record = *context.chart;
  const std::int32_t index = chRefIndex(ref);
  const auto edge = tables.edges().liveRow(index);
  if (!edge || index >= context.edgeCount || !context.edgeCache) {
    Draw_SetError(DRAW_ERR_BAD_ELEMENT, &context);
    return DRAW_OK;
  }
  const bool forward = (direction > 0) != ((ref & kChRefReversed) != 0);
  DrawEdgeCacheEntry& entry = context.edgeCache[index];
  const std::uint8_t kind = objectKindOf(ref);
  if (entry.flags & DRAW_EDGE_CACHED) {
    if (!entry.head) return DRAW_OK;
    if (((entry.flags & DRAW_EDGE_FORWARD) != 0) != forward) {
      entry.head = reverseChain(entry.head, entry.pieceCount);
      entry.flags ^= DRAW_EDGE_FORWARD;
    }
    prepareReuse(entry.head, entry.pieceCount, kind);
    context.pieceCount += entry.pieceCount;
    record.areaFlag = 0;
    return appendChain(context, entry.head) ? DRAW_OK : DRAW_ERR_UNCLOSED_RING;
  }
  if (!Draw_RectsOverlap(edge->box(), windowOf(record))) return DRAW_OK;
  context.state->objectKind = kind;
  context.state->objectIndex = index;
  const PresItem* item = currentItem(context);
  context.state->objectRow = item ? item->row : 0;
  std::vector<DrawRealPoint>& chain = record.geometry.chain;
  const GeodXY* ahead = projectedAhead(record, index);
  const std::int32_t n =
      ahead ? transformChain(edge->vertices().data(), edge->vertexCount(), &chain, DRAW_CHAIN_MAY_DENSIFY, &record,
                             [ahead](std::int32_t i, const GeodXY&, GeodXY* device) {
                               *device = ahead[i];
                               return 0;
                             })
            : Draw_TransformChain(edge->vertices().data(), edge->vertexCount(), &chain, DRAW_CHAIN_MAY_DENSIFY, &record);
  ClipPiece* head = n > 0 ? Draw_ClipChain(chain.data(), n, forward ? 1 : -1, &context) : nullptr;
  std::int32_t pieces = 0;
  for (ClipPiece* piece = head; piece; piece = piece->next) ++pieces;
  entry.flags = static_cast<std::uint8_t>(DRAW_EDGE_CACHED | (forward ? DRAW_EDGE_FORWARD : 0));
  entry.head = head;
  entry.pieceCount = pieces;
  if (!head) return DRAW_OK;
  context.pieceCount += pieces;
  record.areaFlag = 0;
  return appendChain(context, head) ? DRAW_OK : DRAW_ERR_UNCLOSED_RING;
}

std::uint8_t& tagOf(DrawContext& context) { return context.device->geometryTag; }

void finishPieces(DrawContext& context) {
  if (context.chart->geometry.head) tagOf(context) = DRAW_GEOMETRY_PIECES;
}

// Shared start of the public gatherers: 4001 or DRAW_OK.
int ready(DrawContext* context, const chart::model::Elements& tables) {
  if (!context || !context->state || !context->device || !context->chart || !tables.present()) return DRAW_ERR_NULL;
  return DRAW_OK;
}

void startGeometry(DrawContext& context, std::uint8_t* tag) {
  clearPieces(context);
  context.chart->geometry.points.clear();
  context.chart->geometry.depths.clear();
  tagOf(context) = DRAW_GEOMETRY_NONE;
  if (tag && tag != &tagOf(context)) *tag = DRAW_GEOMETRY_NONE;
}

void reportTag(DrawContext& context, std::uint8_t* tag) {
  if (tag && tag != &tagOf(context)) *tag = tagOf(context);
}

// The densifying step for the record, 0 for none.
double densifyStep(const ChartDrawRecord& record, int mode) {
  if (record.densifyStep == 0 || mode < 0) return 0;
  const GeodProjection& chart = record.transform.source;
  const GeodProjection& view = record.transform.target;
  if (Geod_CompatibleCodes(chart, view)) return 0;
  double step = record.densifyStep;
  const double chartScale = Geod_GetScale(chart);
  const double viewScale = Geod_GetScale(view);
  if (chartScale > 0 && chartScale < viewScale) step *= std::floor(viewScale / chartScale);
  return step;
}

int projectThroughRecord(const GeodXY& source, GeodXY* image, void* data) {
  const auto* record = static_cast<const ChartDrawRecord*>(data);
  return record->transformFunction(source, image, &record->transform);
}

GeodXY* growDensified(GeodXY* array, int, int newCount) {
  return static_cast<GeodXY*>(std::realloc(array, sizeof(GeodXY) * static_cast<std::size_t>(newCount)));
}

// The edge's device points projected ahead, or null.
const GeodXY* projectedAhead(const ChartDrawRecord& record, std::int32_t edge) {
  const auto at = static_cast<std::size_t>(edge);
  if (edge < 0 || at >= record.projectedStart.size() || record.projectedStart[at] < 0) return nullptr;
  return record.projectedPoints.data() + record.projectedStart[at];
}

// Draw_TransformChain's work with the device point of points[i] taken from
// project(i, chartPoint, &device) (0 when it projects).
template <typename Project>
std::int32_t transformChain(const _xy_* points, std::int32_t count, std::vector<DrawRealPoint>* out, int mode,
                            const ChartDrawRecord* record, Project&& project) {
  out->clear();
  const double step = densifyStep(*record, mode);
  const double thinning = step > 0 ? 0 : record->thinningDistance;
  try {
    out->reserve(static_cast<std::size_t>(count));
    GeodXY previousChart{};
    GeodXY previousDevice{};
    for (std::int32_t i = 0; i < count; ++i) {
      const GeodXY chartPoint{double(points[i].x), double(points[i].y)};
      GeodXY device;
      if (project(i, chartPoint, &device) != 0) return -1;
      if (i > 0 && thinning > 0 && i < count - 1) {
        const DrawRealPoint& kept = out->back();
        if (std::max(std::fabs(device.x - kept.x), std::fabs(device.y - kept.y)) < thinning) continue;
      }
      if (i > 0 && step > 0 &&
          std::fabs(device.x - previousDevice.x) + std::fabs(device.y - previousDevice.y) > step) {
        GeodXY* inserted = nullptr;
        int insertedCount = 0;
        const int densified =
            Geod_DensifySegment(previousChart, chartPoint, &previousDevice, &device, projectThroughRecord,
                                const_cast<ChartDrawRecord*>(record), step, &inserted, &insertedCount, 0, growDensified);
        for (int k = 0; k < insertedCount; ++k) out->push_back({inserted[k].x, inserted[k].y});
        std::free(inserted);
        if (!densified) return -1;
      }
      out->push_back({device.x, device.y});
      previousChart = chartPoint;
      previousDevice = device;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<std::int32_t>(out->size());
}

}  // namespace

namespace draw::detail {

bool ringRefBox(const chart::model::Elements& tables, ChElementRef ref, ChExtent* box) {
  if (namesEdge(ref)) {
    const auto edge = tables.edges().liveRow(chRefIndex(ref));
    if (edge) *box = edge->box();
    return edge.has_value();
  }
  const auto line = tables.lines().liveRow(chRefIndex(ref));
  if (line) *box = line->box();
  return line.has_value();
}

void clearPieces(DrawContext& context) {
  context.chart->geometry.head = nullptr;
  context.chart->geometry.tail = nullptr;
}

bool appendChain(DrawContext& context, ClipPiece* head) {
  DrawGeomBuffer& geometry = context.chart->geometry;
  if (!head) return true;
  if (geometry.tail)
    geometry.tail->next = head;
  else
    geometry.head = head;
  std::int32_t steps = 0;
  ClipPiece* piece = head;
  while (piece->next) {
    piece = piece->next;
    if (++steps > context.pieceCount) {
      clearPieces(context);
      tagOf(context) = DRAW_GEOMETRY_NONE;
      for (std::int32_t i = 0; i < context.edgeCount; ++i) context.edgeCache[i] = DrawEdgeCacheEntry{};
      Draw_SetError(DRAW_ERR_UNCLOSED_RING, &context);
      return false;
    }
  }
  geometry.tail = piece;
  return true;
}

int appendEdges(DrawContext& context, const ChElementRef* refs, std::int32_t count, int direction,
                const chart::model::Elements& tables) {
  for (std::int32_t i = 0; i < count; ++i) {
    const ChElementRef ref = refs[direction > 0 ? i : count - 1 - i];
    if (appendEdge(context, ref, direction, tables) != DRAW_OK) return DRAW_ERR_UNCLOSED_RING;
  }
  return DRAW_OK;
}

int appendLines(DrawContext& context, const ChElementRef* refs, std::int32_t count, int direction,
                const chart::model::Elements& tables) {
  const ChExtent window = windowOf(*context.chart);
  for (std::int32_t i = 0; i < count; ++i) {
    const ChElementRef ref = refs[direction > 0 ? i : count - 1 - i];
    if (namesEdge(ref)) {
      const auto edge = tables.edges().liveRow(chRefIndex(ref));
      if (!edge) {
        Draw_SetError(DRAW_ERR_BAD_ELEMENT, &context);
        continue;
      }
      if (Draw_RectInWindow(context.chart, edge->box()) == 0) continue;
      const int along = closedAndOriented(edge->flags()) ? -direction : direction;
      if (appendEdges(context, &ref, 1, along, tables) != DRAW_OK) return DRAW_ERR_UNCLOSED_RING;
      continue;
    }
    const auto line = tables.lines().liveRow(chRefIndex(ref));
    if (!line) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, &context);
      continue;
    }
    int along = direction;
    if (!ch_IsClosedRingFlags(line->flags()))
      Draw_SetError(DRAW_ERR_BAD_LINE_FLAGS, &context);
    else if (line->flags() & kChElemOrientation)
      along = -direction;
    if (!Draw_RectsOverlap(line->box(), window)) continue;
    if (appendEdges(context, line->refs().data(), line->refCount(), along, tables) != DRAW_OK)
      return DRAW_ERR_UNCLOSED_RING;
  }
  return DRAW_OK;
}

void chainToPieces(DrawContext& context, const std::vector<DrawRealPoint>& chain, int step) {
  if (chain.empty()) return;
  ClipPiece* head = Draw_ClipChain(chain.data(), static_cast<std::int32_t>(chain.size()), step, &context);
  for (ClipPiece* piece = head; piece; piece = piece->next) ++context.pieceCount;
  appendChain(context, head);
}

}  // namespace draw::detail

std::int32_t Draw_TransformChain(const _xy_* points, std::int32_t count, std::vector<DrawRealPoint>* out, int mode,
                                 const ChartDrawRecord* record) {
  if (!points || !out || !record || !record->transformFunction || count < 0) return -1;
  return transformChain(points, count, out, mode, record, [record](std::int32_t, const GeodXY& chartPoint, GeodXY* device) {
    return record->transformFunction(chartPoint, device, &record->transform);
  });
}

void Draw_ProjectEdgesAhead(ChartDrawRecord* record) {
  constexpr std::size_t kFewestPointsAhead = 8192;
  constexpr std::int32_t kEdgesPerSlice = 256;
  if (!record || !record->chart || record->transformFunction != Geod_TransformViaGeo) return;
  record->projectedStart.clear();
  record->projectedPoints.clear();
  const auto edges = chart::model::Elements(&record->chart->topology).edges();
  const ChExtent window = windowOf(*record);
  const std::int32_t count = edges.count();
  std::vector<std::int64_t> starts(static_cast<std::size_t>(std::max(count, 0)), -1);
  std::size_t points = 0;
  for (std::int32_t i = 1; i < count; ++i) {
    const auto edge = edges.liveRow(i);
    if (!edge || edge->is3D() || edge->vertexCount() <= 0 || !Draw_RectsOverlap(edge->box(), window)) continue;
    starts[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(points);
    points += static_cast<std::size_t>(edge->vertexCount());
  }
  if (points < kFewestPointsAhead) return;
  std::vector<GeodXY> projected(points);
  const std::size_t slices = (static_cast<std::size_t>(count) + kEdgesPerSlice - 1) / kEdgesPerSlice;
  // Each slice writes only its own edges' starts and points.
  ParallelJobs_Run(slices, ParallelJobs_Threads(), [&](std::size_t slice) {
    const auto first = static_cast<std::int32_t>(slice) * kEdgesPerSlice;
    for (std::int32_t i = first; i < std::min(count, first + kEdgesPerSlice); ++i) {
      std::int64_t& start = starts[static_cast<std::size_t>(i)];
      if (start < 0) continue;
      const auto edge = edges.liveRow(i);
      const _xy_* vertices = edge->vertices().data();
      GeodXY* device = projected.data() + start;
      for (std::int32_t k = 0; k < edge->vertexCount(); ++k) {
        if (record->transformFunction({double(vertices[k].x), double(vertices[k].y)}, &device[k], &record->transform) != 0) {
          start = -1;
          break;
        }
      }
    }
  });
  record->projectedStart = std::move(starts);
  record->projectedPoints = std::move(projected);
}

int Draw_GatherNodes(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     const chart::model::Elements& tables) {
  if (const int status = ready(context, tables)) return status;
  startGeometry(*context, tag);
  ChartDrawRecord& record = *context->chart;
  const PresItem* item = currentItem(*context);
  const int margin =
      item && (item->groupAndMarks & PRES_ITEM_ANCHORED_MARK) ? DRAW_ANCHORED_WINDOW_MARGIN : DRAW_WINDOW_MARGIN;
  const DrawClipBox& window = context->device->clipBox;
  for (std::int32_t i = 0; i < count && refs; ++i) {
    const auto node = tables.nodes().liveRow(chRefIndex(refs[i]));
    if (!node || (refs[i] & 0xF) != kChKindNode) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      continue;
    }
    GeodXY device;
    const _xy_ at = node->position();
    if (record.transformFunction({double(at.x), double(at.y)}, &device, &record.transform) != 0) continue;
    if (insideWidened(window, device.x, device.y, margin))
      record.geometry.points.push_back({Draw_Round(device.x), Draw_Round(device.y)});
  }
  if (!record.geometry.points.empty()) tagOf(*context) = DRAW_GEOMETRY_POINTS;
  reportTag(*context, tag);
  return Draw_GetError(context);
}

int Draw_GatherSoundings(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                         const chart::model::Elements& tables) {
  if (const int status = ready(context, tables)) return status;
  startGeometry(*context, tag);
  ChartDrawRecord& record = *context->chart;
  const ChExtent window = windowOf(record);
  std::vector<chart::model::EdgeRow> seen;
  std::size_t vertices = 0;
  for (std::int32_t i = 0; i < count && refs; ++i) {
    const auto edge = tables.edges().liveRow(chRefIndex(refs[i]));
    if (!edge) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      continue;
    }
    if (!Draw_RectsOverlap(edge->box(), window)) continue;
    seen.push_back(*edge);
    vertices += static_cast<std::size_t>(edge->vertexCount());
  }
  if (vertices == 0) {
    reportTag(*context, tag);
    return Draw_GetError(context);
  }
  try {
    record.geometry.points.reserve(vertices);
    record.geometry.depths.reserve(vertices);
  } catch (const std::bad_alloc&) {
    return Draw_SetError(DRAW_ERR_NO_MEMORY, context);
  }
  const DrawClipBox& box = context->device->clipBox;
  for (const chart::model::EdgeRow& edge : seen) {
    const std::span<const std::int32_t> depths = edge.depths();
    for (std::int32_t v = 0; v < edge.vertexCount(); ++v) {
      GeodXY device;
      const _xy_& vertex = edge.vertices()[v];
      if (record.transformFunction({double(vertex.x), double(vertex.y)}, &device, &record.transform) != 0) continue;
      if (!insideWidened(box, device.x, device.y, DRAW_WINDOW_MARGIN)) continue;
      record.geometry.points.push_back({Draw_Round(device.x), Draw_Round(device.y)});
      record.geometry.depths.push_back(depths.empty() ? 0 : depths[v]);
    }
  }
  tagOf(*context) = DRAW_GEOMETRY_SOUNDINGS;
  reportTag(*context, tag);
  return Draw_GetError(context);
}

int Draw_GatherEdges(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     int direction, const chart::model::Elements& tables) {
  if (const int status = ready(context, tables)) return status;
  startGeometry(*context, tag);
  if (refs) appendEdges(*context, refs, count, direction, tables);
  finishPieces(*context);
  reportTag(*context, tag);
  return Draw_GetError(context);
}

int Draw_GatherLines(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     int direction, const chart::model::Elements& tables) {
  if (const int status = ready(context, tables)) return status;
  startGeometry(*context, tag);
  if (refs) appendLines(*context, refs, count, direction, tables);
  finishPieces(*context);
  reportTag(*context, tag);
  return Draw_GetError(context);
}

int Draw_GatherAreas(DrawContext* context, const ChElementRef* refs, std::uint8_t* tag, std::int32_t count,
                     const chart::model::Elements& tables) {
  if (const int status = ready(context, tables)) return status;
  startGeometry(*context, tag);
  ChartDrawRecord& record = *context->chart;
  const ChExtent window = windowOf(record);
  const PresItem* item = currentItem(*context);
  const bool outerOnly = item && (item->flags & PRES_ITEM_OUTER_RING_ONLY);
  const ChTopology& topology = record.chart->topology;
  for (std::int32_t i = 0; i < count && refs; ++i) {
    const auto area = tables.areas().liveRow(chRefIndex(refs[i]));
    if (!area || area->refCount() < 1) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      continue;
    }
    bool ringsValid = true;
    for (const ChElementRef& ring : area->refs()) ringsValid = ringsValid && ch_IsAreaFlagsValid(&ring);
    if (!ringsValid) {
      Draw_SetError(DRAW_ERR_BAD_LINE_FLAGS, context);
      break;
    }
    ChExtent box;
    if (!ringRefBox(tables, area->refs()[0], &box)) {
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      continue;
    }
    const std::int64_t width = std::int64_t(box.xmax) - box.xmin;
    const std::int64_t height = std::int64_t(box.ymax) - box.ymin;
    if ((width < record.minimumDrawnSize && height < record.minimumDrawnSize) || !Draw_RectsOverlap(box, window))
      continue;
    record.areaFlag = 1;
    if (record.hasSingularPoint) {
      const std::int64_t growX = static_cast<std::uint32_t>(topology.xmax - topology.xmin) / 20u;
      const std::int64_t growY = static_cast<std::uint32_t>(topology.ymax - topology.ymin) / 20u;
      const DrawPoint& s = record.singularPoint;
      if (s.x >= box.xmin - growX && s.x <= box.xmax + growX && s.y >= box.ymin - growY && s.y <= box.ymax + growY) {
        if (gatherSectioned(*context, &refs[i], 1, true, tables) == DRAW_ERR_UNCLOSED_RING) break;
        continue;
      }
    }
    if (appendLines(*context, area->refs().data(), 1, 1, tables) != DRAW_OK) break;
    if (!outerOnly && area->refCount() > 1 &&
        appendLines(*context, area->refs().data() + 1, area->refCount() - 1, -1, tables) != DRAW_OK)
      break;
    if (record.areaFlag == 1) {
      // Nothing of the boundary in the window: a fill covers the whole
      // window when its centre lies inside the area.
      const DrawClipBox& device = context->device->clipBox;
      GeodTransformFunction back = nullptr;
      GeodTransform transform;
      if (Geod_MakeTransform(record.transform.target, record.transform.source, &back, &transform) != 0) {
        Draw_SetError(DRAW_ERR_PAINT_SETUP, context);
        break;
      }
      GeodXY centre;
      if (back({(device.left + device.right) / 2, (device.top + device.bottom) / 2}, &centre, &transform) != 0) {
        Draw_SetError(DRAW_ERR_PAINT_SETUP, context);
        break;
      }
      if (Draw_PointInArea(context, {Draw_Round(centre.x), Draw_Round(centre.y)}, refs[i], 0))
        Draw_AddWindowRect(context, nullptr);
    }
  }
  finishPieces(*context);
  reportTag(*context, tag);
  return Draw_GetError(context);
}

const std::uint8_t* Draw_DrawFeature(DrawContext* context, const ChElementRef* refs, std::int32_t count, int flag) {
  if (!context || !context->state || !context->device || !context->chart) return nullptr;
  const chart::model::Elements tables = tablesOf(*context);
  if (count == 0 || !refs || !tables.present()) return nullptr;
  if (flag != 0) {
    Draw_SetError(DRAW_ERR_NOT_SUPPORTED, context);
    return nullptr;
  }
  ChartDrawRecord& record = *context->chart;
  std::uint8_t* tag = &tagOf(*context);
  *tag = DRAW_GEOMETRY_NONE;
  context->pieceCount = 0;
  switch (refs[0] & 0xF) {
    case kChKindNode:
      Draw_GatherNodes(context, refs, tag, count, tables);
      break;
    case kChKindEdge: {
      const auto first = tables.edges().liveRow(chRefIndex(refs[0]));
      if (first && (first->flags() & kChEdge3D) && !(first->flags() & kChEdgeConnected))
        Draw_GatherSoundings(context, refs, tag, count, tables);
      else
        Draw_GatherEdges(context, refs, tag, count, first && closedAndOriented(first->flags()) ? -1 : 1, tables);
      break;
    }
    case kChKindLine: {
      startGeometry(*context, tag);
      const auto first = tables.lines().liveRow(chRefIndex(refs[0]));
      if (!first) {
        Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
        break;
      }
      const std::int64_t width = std::int64_t(first->box().xmax) - first->box().xmin;
      const std::int64_t height = std::int64_t(first->box().ymax) - first->box().ymin;
      if (width < record.minimumDrawnSize && height < record.minimumDrawnSize) break;
      const DrawPoint& s = record.singularPoint;
      const ChExtent& box = first->box();
      if (record.hasSingularPoint && s.x >= box.xmin && s.x <= box.xmax && s.y >= box.ymin && s.y <= box.ymax) {
        gatherSectioned(*context, refs, count, false, tables);
        break;
      }
      Draw_GatherLines(context, refs, tag, count, closedAndOriented(first->flags()) ? -1 : 1, tables);
      break;
    }
    case kChKindArea:
      Draw_GatherAreas(context, refs, tag, count, tables);
      break;
    default:
      Draw_SetError(DRAW_ERR_BAD_ELEMENT, context);
      break;
  }
  return *tag != DRAW_GEOMETRY_NONE ? tag : nullptr;
}

int Draw_AddWindowRect(DrawContext* context, std::uint8_t* tag) {
  if (!context || !context->state || !context->device || !context->chart) return DRAW_ERR_NULL;
  const DrawClipBox& box = context->device->clipBox;
  const double x0 = Draw_Round(box.left);
  const double y0 = Draw_Round(box.top);
  const double x1 = Draw_Round(box.right);
  const double y1 = Draw_Round(box.bottom);
  const DrawRealPoint ring[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  DrawState& state = *context->state;
  state.objectKind = DRAW_OBJECT_WINDOW;
  state.objectRow = DRAW_WINDOW_ROW;
  ClipPiece* piece = Draw_ClipChain(ring, 5, 1, context);
  if (!piece) return Draw_GetError(context);
  DrawGeomBuffer& geometry = context->chart->geometry;
  piece->next = geometry.head;
  geometry.head = piece;
  if (!geometry.tail) geometry.tail = piece;
  ++context->pieceCount;
  context->device->geometryTag = DRAW_GEOMETRY_PIECES;
  if (tag) *tag = DRAW_GEOMETRY_PIECES;
  return DRAW_OK;
}

int Draw_PointInWindow(const ChartDrawRecord* record, const _xy_& point) {
  if (!record) return 0;
  return Draw_PointInRect(point, windowOf(*record));
}

int Draw_PointInRect(const _xy_& point, const ChExtent& rect) {
  return point.x >= rect.xmin && point.x <= rect.xmax && point.y >= rect.ymin && point.y <= rect.ymax ? 1 : 0;
}

int Draw_RectsOverlap(const ChExtent& a, const ChExtent& b) {
  return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin ? 1 : 0;
}

int Draw_RectInWindow(const ChartDrawRecord* record, const ChExtent& rect) {
  if (!record) return 0;
  const ChExtent window = windowOf(*record);
  if (rect.xmax < window.xmin || rect.xmin > window.xmax) return 0;
  return Draw_PointInRect({rect.xmin, rect.ymin}, window) && Draw_PointInRect({rect.xmax, rect.ymax}, window) ? 2 : 1;
}
