/*
 * Converts listed source features one at a time through a work chart. MakeOutlineFeatures sorts
 * the features, then for each one empties the work chart, widens both extents, draws or recolours
 * the feature and copies the result back into the source. Drawing happens in units ten times finer
 * than the chart's, so joining and merging run at that resolution before the coordinates are
 * scaled back. OutlineOutput supplies the matching scale and the masks, which are collected in its
 * constructor and must be built before the drawer uses them.
 */
#include "output/engine/outline_run.h"

#include <cmath>
#include <optional>

#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/rings.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/masks.h"
#include "output/engine/outline_drawer.h"
#include "output/engine/outline_features.h"
#include "output/engine/outline_order.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/host_callbacks.h"

namespace output {

namespace {

constexpr double kOutlineUnitFactor = 10.0;
// The two limits lie 10 units inside the 32-bit range: INT_MIN + 10 and INT_MAX - 10.
constexpr std::int32_t kWholeRangeMin = static_cast<std::int32_t>(0x8000000A);
constexpr std::int32_t kWholeRangeMax = 0x7FFFFFF5;

// Remembers the extent of a topology and puts it back on destruction, so a widened extent does not
// outlive the conversion, whichever way the scope is left. It keeps a bare pointer, so the
// topology must outlive it.
struct SavedExtent {
  explicit SavedExtent(ChTopology* topology)
      : topology(topology), xmin(topology->xmin), ymin(topology->ymin), xmax(topology->xmax), ymax(topology->ymax) {}
  ~SavedExtent() {
    topology->xmin = xmin;
    topology->ymin = ymin;
    topology->xmax = xmax;
    topology->ymax = ymax;
  }
  void widen() {
    topology->xmin = topology->ymin = kWholeRangeMin;
    topology->xmax = topology->ymax = kWholeRangeMax;
  }
  ChTopology* topology;
  std::int32_t xmin, ymin, xmax, ymax;
};

std::optional<std::int32_t> outlinePriorityOf(const ChFeature* feature) {
  // No value means no priority, which is distinct from priority 0; a fractional value is cut
  // towards zero.
  const std::optional<double> value = AttrNumber(FindFeatureAttr(feature, kAttrPriority));
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// Coordinate callback for ch_TransformCoordinates. It rounds half away from zero: 1234 becomes
// 123, 1235 becomes 124 and -1235 becomes -124.
int scaleBackFromOutline(const _xy_* in, _xy_* out, void*) {
  out->x = static_cast<std::int32_t>(std::lround(in->x / kOutlineUnitFactor));
  out->y = static_cast<std::int32_t>(std::lround(in->y / kOutlineUnitFactor));
  return 0;
}

// The cleaned, closed outline of an area ring (an edge or a line).
std::vector<_xy_> areaRingOutline(const ChTopology* topology, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  const bool edge = (chRefBits(ref) & kChKindEdge) != 0;
  const std::int32_t room =
      edge ? chart::model::Elements(topology).edges()[index].vertexCount() : ch_LinePointCount(topology, index);
  // The two extra places leave room for the end points, which an edge's own vertex count leaves
  // out. A negative count is treated as zero here and again after the call, so a failed read
  // yields an empty outline.
  std::vector<_xy_> outline(static_cast<std::size_t>(std::max(room, 0)) + 2);
  const std::int32_t count = ch_GetRingOutline(outline.data(), topology, index, edge ? kChKindEdge : kChKindLine);
  outline.resize(static_cast<std::size_t>(std::max(count, 0)));
  return outline;
}

// The area's rings, scaled by the factor, as a new area of the target; 0
// when it cannot be made.
std::int32_t copyOutlineArea(const ChTopology* source, std::int32_t area, double factor, ChTopology* target) {
  const chart::model::AreaRow record = chart::model::Elements(source).areas()[area];
  std::vector<ChElementRef> rings;
  for (std::int32_t i = 0; i < record.refCount(); ++i) {
    const ChElementRef ref = record.refs()[i];
    const std::vector<_xy_> outline = areaRingOutline(source, ref);
    const auto count = static_cast<std::int32_t>(outline.size());
    // A closed triangle has four points, the first one repeated, so anything shorter encloses
    // nothing and the ring is left out.
    if (count < 4) continue;
    std::vector<_xy_> ring;
    // The repeated closing point is dropped, because the new edge closes through its single node.
    // With factor 10, a point (12, 7) becomes (120, 70).
    for (std::int32_t k = 0; k + 1 < count; ++k) {
      ring.push_back({static_cast<std::int32_t>(std::lround(outline[k].x * factor)),
                      static_cast<std::int32_t>(std::lround(outline[k].y * factor))});
    }
    std::int32_t node = 0, newEdge = 0, line = 0;
    // A failure returns at once and leaves the elements made so far in the target;
    // convertOutlineRegion calls ch_PurgeUnused afterwards.
    if (ch_CreateNode(target, &node, ring[0]) != CH_OK) return 0;
    if (ch_CreateEdge(target, &newEdge, node, node, static_cast<std::int32_t>(ring.size() - 1), ring.data() + 1,
                      nullptr) != CH_OK) {
      return 0;
    }
    const ChElementRef edgeRef = chMakeRef(newEdge, 0);
    if (ch_CreateLine(target, &line, 1, &edgeRef) != CH_OK) return 0;
    // The new line keeps the point order of the outline, and the reversed bit of the source
    // reference is carried over to the new one; the other bits are not.
    rings.push_back(chMakeRef(line, chRefBits(ref) & kChRefReversed));
  }
  std::int32_t copy = 0;
  if (rings.empty() || ch_CreateArea(target, &copy, static_cast<std::int32_t>(rings.size()), rings.data()) != CH_OK) {
    return 0;
  }
  return copy;
}

// The extent of the area's outer ring.
bool outerRingBox(const ChTopology* topology, std::int32_t area, ChExtent* box) {
  const chart::model::AreaRow record = chart::model::Elements(topology).areas()[area];
  if (record.refCount() < 1) return false;
  // The first reference is taken as the outer ring; later ones do not affect the box.
  const std::vector<_xy_> outline = areaRingOutline(topology, record.refs()[0]);
  if (outline.size() < 2) return false;
  ch_PointsExtent(box, outline.data(), static_cast<std::int32_t>(outline.size()));
  return true;
}

// A region in a named style: its hatch characters, drawn over the region's
// box, cut to the region itself. Plain fills produce nothing.
void convertOutlineRegion(OutlineDrawer& drawer, platform::gdi::HDC dc, _chart_* chart, _chart_* target,
                          ChFeature* feature) {
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  if (geometry == nullptr || (chRefBits(*geometry) & 0x0Fu) != kChKindArea) return;
  const std::int32_t area = chRefIndex(*geometry);
  // Empties the drawer's list first, so that the second TakeCreated returns just what this
  // region's drawing made and the cut touches nothing else.
  drawer.TakeCreated();
  ChExtent box{};
  if (!outerRingBox(&chart->topology, area, &box)) return;
  auto scaled = [](std::int32_t v) { return static_cast<std::int32_t>(std::lround(v * kOutlineUnitFactor)); };
  // The box goes to the drawer as a closed ring of five points in work units, so an xmin of 120
  // becomes 1200. It covers more than the region itself, and the cut below removes the excess.
  const platform::gdi::POINT ring[] = {{scaled(box.xmin), scaled(box.ymin)},
                                       {scaled(box.xmax), scaled(box.ymin)},
                                       {scaled(box.xmax), scaled(box.ymax)},
                                       {scaled(box.xmin), scaled(box.ymax)},
                                       {scaled(box.xmin), scaled(box.ymin)}};
  const std::int32_t ringSizes[] = {5};
  drawer.DrawRegion(dc, chart, feature, nullptr, ring, ringSizes, 1, -1, 1);
  std::vector<std::int32_t> created = drawer.TakeCreated();
  if (created.empty()) return;
  // The copy is made with the same factor as the box, as both must lie in the same units for the
  // cut to fit. It is made only after something was drawn, which spares the work for fills that
  // create nothing.
  const std::int32_t copy = copyOutlineArea(&chart->topology, area, kOutlineUnitFactor, &target->topology);
  if (copy != 0) ch_Cut(target, static_cast<std::int32_t>(created.size()), created.data(), 1, &copy, 1);
  ch_PurgeUnused(&target->topology);
}

// Runs the conversion of the feature's class; plain coloured lines, bearing
// lines, sectors and regions only get their colour rewritten.
void convertOutlineFeature(OutlineDrawer& drawer, platform::gdi::HDC dc, _chart_* chart, _chart_* target,
                           ChFeature* feature) {
  const int objectClass = ch_GetFeatureCode(feature);
  // A feature counts as plain only when it has a colour and no drawing style; one with neither is
  // still drawn.
  const bool styled = FindFeatureAttr(feature, kAttrDrawingStyle) || !FindFeatureAttr(feature, kAttrColour);
  switch (objectClass) {
    // Symbols and texts are drawn whether or not they are styled, so they return before that test.
    case kClassSymbol: drawer.DrawSymbol(dc, chart, feature, -1, nullptr); return;
    case kClassTextObject: drawer.DrawString(dc, chart, feature, -1, nullptr); return;
    case kClassSounding: drawer.DrawSoundingFeature(dc, chart, feature, -1, nullptr); return;
    case kClassParagraph: drawer.DrawParagraph(dc, chart, feature, -1, nullptr); return;
    default: break;
  }
  if (objectClass != kClassLineObject && objectClass != kClassAreaObject && objectClass != kClassBearingLine &&
      objectClass != kClassSector) {
    return;
  }
  if (!styled) {
    // This changes the source feature itself and puts nothing into the work chart, so the copying
    // step afterwards finds no rows and adds 0.
    NormaliseOutlineColour(chart, feature, GetChartOutputObject(chart), drawer.modes().colourFormat,
                           objectClass == kClassAreaObject);
    return;
  }
  if (objectClass == kClassLineObject) drawer.DrawLineParts(dc, chart, feature, -1, nullptr);
  if (objectClass == kClassBearingLine) drawer.DrawBline(dc, chart, feature, -1, nullptr);
  if (objectClass == kClassSector) drawer.DrawSector(dc, chart, feature, -1, nullptr);
  if (objectClass == kClassAreaObject) convertOutlineRegion(drawer, dc, chart, target, feature);
}

// Joins edges, merges coincident elements, scales the work chart back and
// copies its features into the source; the number copied.
int copyOutlineFeatures(_chart_* source, _chart_* target) {
  ChTopology* topology = &target->topology;
  const chart::model::NodeTable nodes = chart::model::Elements(topology).nodes();
  for (std::int32_t node = nodes.count() - 1; node >= 2; --node) {
    // Entries with zero flags are passed over. The walk goes from the highest index down, and
    // merging at one node comes before unused elements are purged.
    if (nodes[node].flags() != 0) ch_MergeEdgesAtNode(target, node);
  }
  ch_PurgeUnused(topology);
  // Coincident elements are merged while the chart is still in tenfold units. After scaling back,
  // points up to 9 units apart could round to the same place and would be taken as equal.
  ch_MergeCoincident(target, 1 | 2);
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(target->featureTable, nullptr); f; f = ch_NextFeature(target->featureTable, f)) {
    // The rows are gathered first, since ch_CopyChart takes the whole list in one call.
    rows.push_back(ch_FeatureRow(target->featureTable, f));
  }
  if (rows.empty()) return 0;
  // Scaling applies to the whole topology and must happen exactly once per round; the work chart
  // is cleared before the next feature is drawn at full size.
  ch_TransformCoordinates(topology, scaleBackFromOutline, nullptr);
  ch_CopyChart(source, target, static_cast<std::int32_t>(rows.size()), rows.data());
  return static_cast<int>(rows.size());
}

void clearOutlineWorkChart(_chart_* target) {
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(target->featureTable, nullptr); f; f = ch_NextFeature(target->featureTable, f)) {
    // Rows are collected before any is deleted, so the walk through the table does not depend on
    // features that are already gone.
    rows.push_back(ch_FeatureRow(target->featureTable, f));
  }
  for (const std::int32_t row : rows) ch_DeleteFeatureRow(row, target);
  ch_PurgeUnused(&target->topology);
}

}  // namespace

OutlineOutput::OutlineOutput(OutputDocument* document, _chart_* source, double unitFactor)
    : ApplicationOutput(document, source), m_unitFactor(unitFactor) {
  // Without masks in use the pools stay empty, and the walk through the source table is saved.
  if (!source || !source->featureTable || !UseMasks()) return;
  ChFeatureTable* table = source->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    // Just features that carry a mask kind and are not marked hidden contribute.
    if (!FindFeatureAttr(f, kAttrMaskKind) || AttrByte(FindFeatureAttr(f, kAttrHiddenMark)) == kDrawMarkHidden)
      continue;
    CollectFeatureMasks(*this, source, ch_FeatureRow(table, f), m_featureMaskPools, true);
  }
}

int OutlineOutput::ChartToDevice(const PointD& in, PointD* out) {
  *out = PointD{in.x * m_unitFactor, in.y * m_unitFactor};
  return 1;
}

// Device units per millimetre of paper: chart units are hundredths of one.
double OutlineOutput::GetViewResolution() { return m_unitFactor * 100; }

// Without a projection there is no scale to report, and the result is 0.
double OutlineOutput::GetViewScale() {
  const _chart_* source = chart();
  return source && source->projection ? Geod_GetScale(*source->projection) : 0;
}

int MakeOutlineFeatures(OutputDocument* document, _chart_* source, _chart_* target,
                        const std::vector<std::int32_t>& numbers, std::uint32_t flags, platform::gdi::HDC dc) {
  if (numbers.empty() || source == nullptr || target == nullptr) return 0;
  ChFeatureTable* table = source->featureTable;
  std::optional<std::int32_t> highest;
  std::vector<OutlineSourceKey> keys;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    // The highest priority is taken over the whole source table, not just the listed features, so
    // new numbers start above priorities already present anywhere in it.
    if (const auto priority = outlinePriorityOf(f)) highest = std::max(highest.value_or(*priority), *priority);
  }
  for (const std::int32_t number : numbers) {
    ChFeature* feature = ch_FeatureAt(table, number - 1);
    // Numbers are rows plus 1, so number 5 reads row 4. Missing and free rows are dropped here,
    // and the loop below relies on that when it uses the feature without a null test.
    if (feature == nullptr || ch_IsRowFree(table, number - 1)) continue;
    const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
    keys.push_back({number, outlinePriorityOf(feature), geometry ? chRefBits(*geometry) : 0u,
                    ch_GetFeatureCode(feature)});
  }
  const OutlineModes modes = DecodeOutlineFlags(flags);
  OutlineOutput output(document, source, kOutlineUnitFactor);
  // Has to follow the constructor, which fills the mask pools.
  output.BuildMaskAreas(nullptr, nullptr);
  OutlineDrawer drawer(&output, target, ch_DictionaryById(paper_chart::kDictionaryId), kOutlineUnitFactor, flags,
                       OutlineStartNumber(modes.numbering, highest));
  // Both guards are declared outside the loop, so the original extents return only after the last
  // copy and the final clearing.
  SavedExtent sourceExtent(&source->topology);
  SavedExtent targetExtent(&target->topology);
  const std::vector<std::int32_t> order = OutlineSourceOrder(keys);
  // A single feature is over too soon for a progress display.
  const bool progress = order.size() > 1;
  if (progress) Tool_ProgressBegin("Processing...", static_cast<int>(order.size()));
  int added = 0;
  for (const std::int32_t number : order) {
    if (progress) Tool_ProgressStep();
    clearOutlineWorkChart(target);
    // Looked up afresh in each round, because the previous round may have added rows to this
    // table.
    ChFeature* feature = ch_FeatureAt(table, number - 1);
    // Widened in each round, so the drawing starts from the same extents whatever the round before
    // left in them.
    sourceExtent.widen();
    targetExtent.widen();
    drawer.SetSource(number, outlinePriorityOf(feature));
    try {
      convertOutlineFeature(drawer, dc, source, target, feature);
    } catch (...) {
      // A conversion that faults is skipped; what it made is still copied.
    }
    // Discards the list of created features, so none of them is taken for part of the next
    // feature.
    drawer.TakeCreated();
    added += copyOutlineFeatures(source, target);
  }
  if (progress) Tool_ProgressEnd();
  clearOutlineWorkChart(target);
  return added;
}

}  // namespace output
