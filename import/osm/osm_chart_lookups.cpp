#include "import/osm/osm_chart_lookups.h"

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"

std::int32_t ObjectAnchorNode(_chart_* chart, std::int32_t row) {
  if (!chart || !chart->topology.tables) return 0;
  ChFeature* object = ch_FeatureAt(chart->featureTable, row);
  const ChElementRef* ref = object ? ch_GetFeatureGeomRef(object) : nullptr;
  if (!ref) return 0;
  const ChElementTables& t = *chart->topology.tables;
  const std::int32_t index = chRefIndex(*ref);
  switch (chRefBits(*ref) & 0x0F) {
    case kChKindNode: return index;
    case kChKindLine: {
      if (index <= 0 || index >= t.lines.count || t.lines.records[index].refCount < 1) return 0;
      const std::int32_t edge = chRefIndex(t.lines.records[index].refs[0]);
      return edge > 0 && edge < t.edges.count ? t.edges.records[edge].beginNode : 0;
    }
    default: return 0;
  }
}

std::int32_t DefaultObjectClass(const ChFeature* object) {
  const int objectClass = ch_GetFeatureCode(object);
  if (objectClass < 500 || objectClass > 502) return 0;
  std::uint8_t type = 0;
  return ch_FindAttrValue(ch_GetFeatureAttrList(object), 1675, &type) ? objectClass : 0;
}

std::uint8_t ClassGeometryKinds(const DictHandle* dictionary, std::int32_t objectClass) {
  std::uint8_t kinds = 0;
  const int count = Dict_GetGeometryCount(objectClass, dictionary);
  for (int i = 0; i < count; ++i) kinds |= Dict_GetGeometry(i, objectClass, dictionary);
  return kinds;
}
