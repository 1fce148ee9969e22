// Attaching and detaching a feature's geometry.

#include "chart/model/chart_handle.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"

namespace {

constexpr std::uint32_t kGeomRefKindMask = 0x2F;

// The geometry kind an element reference gives, or 0 for a kind that names
// no element a feature can stand on.
std::uint32_t geometryKindOf(const ChTopology& topology, ChElementRef ref) {
  switch (ref & kGeomRefKindMask) {
    case kChKindNode:
    case kChKind3DEdge: return kChGeomPoint;
    case kChKindEdge: {
      const std::int32_t index = chRefIndex(ref);
      const ChElementTables* t = topology.tables;
      const bool is3D = t && index > 0 && index < t->edges.count && (t->edges.records[index].flags & kChEdge3D);
      return is3D ? kChGeomPoint : kChGeomLine;
    }
    case kChKindLine: return kChGeomLine;
    case kChKindArea: return kChGeomArea;
    default: return kChGeomNone;
  }
}

}  // namespace

int ch_SetFeatureGeometry(ChFeature* record, int mode, const ChElementRef* ref, _chart_* chart) {
  if (!chart || !chart->featureTable || !record || !ref || mode != 1) return 1;
  const std::uint32_t geomKind = geometryKindOf(chart->topology, *ref);
  if (geomKind == kChGeomNone) return -1;
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = chart::model::recordRow(table, record);
  const int status = ch_AddFeatureUser(&chart->topology, *ref & kGeomRefKindMask, chRefIndex(*ref),
                                       static_cast<std::uint32_t>(row));
  if (status != CH_OK) return status;
  record->geomRef = *ref;
  record->flags = (record->flags & ~kChFeatureGeomKindMask) | geomKind;
  ++table->changeCounter;
  chart::model::notifyRecordChange(table, record, kChFeatureGeometryChanged);
  return 0;
}

int ch_UnlinkFeatureGeometry(ChFeature* record, const ChElementRef* expected, _chart_* chart) {
  if (!chart || !chart->featureTable || !record) return 1;
  if (expected && *expected != record->geomRef) return 2;
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = chart::model::recordRow(table, record);
  ch_RemoveFeatureUser(&chart->topology, record->geomRef & kGeomRefKindMask, chRefIndex(record->geomRef),
                       static_cast<std::uint32_t>(row));
  record->geomRef = 0;
  record->flags &= ~kChFeatureGeomKindMask;
  ++table->changeCounter;
  chart::model::notifyRecordChange(table, record, kChFeatureGeometryChanged);
  return 0;
}

ChElementRef* ch_GetFeatureGeomRef(ChFeature* record) {
  return record && (record->flags & kChFeatureGeomKindMask) ? &record->geomRef : nullptr;
}

ChElementRef* ch_GetRowGeomRef(std::int32_t row, ChFeatureTable* table, int* found) {
  ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(table, row));
  if (found) *found = ref ? 1 : 0;
  return ref;
}
