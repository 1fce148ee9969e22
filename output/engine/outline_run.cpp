#include "output/engine/outline_run.h"

#include <cmath>
#include <optional>

#include "chart/algorithms/coincident_merging.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/outline_drawer.h"
#include "output/engine/outline_features.h"
#include "output/engine/outline_order.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace {

constexpr double kOutlineUnitFactor = 10.0;
constexpr std::int32_t kWholeRangeMin = static_cast<std::int32_t>(0x8000000A);
constexpr std::int32_t kWholeRangeMax = 0x7FFFFFF5;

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
  const std::optional<double> value = AttrNumber(FindFeatureAttr(feature, kAttrPriority));
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

int scaleBackFromOutline(const _xy_* in, _xy_* out, void*) {
  out->x = static_cast<std::int32_t>(std::lround(in->x / kOutlineUnitFactor));
  out->y = static_cast<std::int32_t>(std::lround(in->y / kOutlineUnitFactor));
  return 0;
}

// Runs the conversion of the feature's class; plain coloured lines, bearing
// lines, sectors and regions only get their colour rewritten.
void convertOutlineFeature(OutlineDrawer& drawer, platform::gdi::HDC dc, _chart_* chart, ChFeature* feature) {
  const int objectClass = ch_GetFeatureCode(feature);
  const bool styled = FindFeatureAttr(feature, kAttrStyleName) || !FindFeatureAttr(feature, kAttrColour);
  switch (objectClass) {
    case kClassSymbol: drawer.DrawSymbol(dc, chart, feature, -1, nullptr); return;
    case kClassString: drawer.DrawString(dc, chart, feature, -1, nullptr); return;
    case kClassSounding: drawer.DrawSoundingFeature(dc, chart, feature, -1, nullptr); return;
    case kClassParagraph: drawer.DrawParagraph(dc, chart, feature, -1, nullptr); return;
    default: break;
  }
  if (objectClass != kClassLine && objectClass != kClassArea && objectClass != kClassBearingLine &&
      objectClass != kClassSector) {
    return;
  }
  if (!styled) {
    NormaliseOutlineColour(chart, feature, GetChartOutputObject(chart), drawer.modes().colourFormat,
                           objectClass == kClassArea);
    return;
  }
  if (objectClass == kClassLine) drawer.DrawLineParts(dc, chart, feature, -1, nullptr);
  if (objectClass == kClassBearingLine) drawer.DrawBline(dc, chart, feature, -1, nullptr);
  if (objectClass == kClassSector) drawer.DrawSector(dc, chart, feature, -1, nullptr);
  // Styled regions (hatch characters cut to the region) are not converted yet.
}

// Joins edges, merges coincident elements, scales the work chart back and
// copies its features into the source; the number copied.
int copyOutlineFeatures(_chart_* source, _chart_* target) {
  ChTopology* topology = &target->topology;
  for (std::int32_t node = topology->tables->nodes.count - 1; node >= 2; --node) {
    if (topology->tables->nodes.records[node].flags != 0) ch_MergeEdgesAtNode(target, node);
  }
  ch_PurgeUnused(topology);
  ch_MergeCoincident(target, 1 | 2);
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(target->featureTable, nullptr); f; f = ch_NextFeature(target->featureTable, f)) {
    rows.push_back(ch_FeatureRow(target->featureTable, f));
  }
  if (rows.empty()) return 0;
  ch_TransformCoordinates(topology, scaleBackFromOutline, nullptr);
  ch_CopyChart(source, target, static_cast<std::int32_t>(rows.size()), rows.data());
  return static_cast<int>(rows.size());
}

void clearOutlineWorkChart(_chart_* target) {
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(target->featureTable, nullptr); f; f = ch_NextFeature(target->featureTable, f)) {
    rows.push_back(ch_FeatureRow(target->featureTable, f));
  }
  for (const std::int32_t row : rows) ch_DeleteFeatureRow(row, target);
  ch_PurgeUnused(&target->topology);
}

}  // namespace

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
    if (const auto priority = outlinePriorityOf(f)) highest = std::max(highest.value_or(*priority), *priority);
  }
  for (const std::int32_t number : numbers) {
    ChFeature* feature = ch_FeatureAt(table, number - 1);
    if (feature == nullptr || ch_IsRowFree(table, number - 1)) continue;
    const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
    keys.push_back({number, outlinePriorityOf(feature), geometry ? chRefBits(*geometry) : 0u,
                    ch_GetFeatureCode(feature)});
  }
  const OutlineModes modes = DecodeOutlineFlags(flags);
  OutlineOutput output(document, source);
  OutlineDrawer drawer(&output, target, ch_DictionaryById(kPaperChartDictionary), kOutlineUnitFactor, flags,
                       OutlineStartNumber(modes.numbering, highest));
  SavedExtent sourceExtent(&source->topology);
  SavedExtent targetExtent(&target->topology);
  int added = 0;
  for (const std::int32_t number : OutlineSourceOrder(keys)) {
    clearOutlineWorkChart(target);
    ChFeature* feature = ch_FeatureAt(table, number - 1);
    sourceExtent.widen();
    targetExtent.widen();
    drawer.SetSource(number, outlinePriorityOf(feature));
    try {
      convertOutlineFeature(drawer, dc, source, feature);
    } catch (...) {
      // A conversion that faults is skipped; what it made is still copied.
    }
    drawer.TakeCreated();
    added += copyOutlineFeatures(source, target);
  }
  clearOutlineWorkChart(target);
  return added;
}

}  // namespace output
