// Features that use an element, the chart's edition, and point and
// projection comparisons.

#include "chart/model/element_users.h"

#include <cstring>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "support/geodesy/projection_ops.h"

namespace {

// The cross-reference record of a node, edge or line, or null when the
// lists are absent or the index is outside the table.
const ChCrossRef* elementCrossRef(const ChElementTables* t, std::uint32_t kind, std::int32_t index) {
  if (!t || index <= 0) return nullptr;
  switch (kind) {
    case kChKindNode: return t->nodes.crossRefs && index < t->nodes.count ? &t->nodes.crossRefs[index] : nullptr;
    case kChKindEdge: return t->edges.crossRefs && index < t->edges.count ? &t->edges.crossRefs[index] : nullptr;
    case kChKindLine: return t->lines.crossRefs && index < t->lines.count ? &t->lines.crossRefs[index] : nullptr;
    default: return nullptr;
  }
}

const ChAreaCrossRef* areaCrossRef(const ChElementTables* t, std::int32_t index) {
  return t && t->areas.crossRefs && index > 0 && index < t->areas.count ? &t->areas.crossRefs[index] : nullptr;
}

// Appends the users of an element and of its containers, in the order the
// queries list them, until room is used up: into the caller's buffer when
// given one (asked once per edge and turn, a list of its own would cost an
// allocation each time), else into a list of its own.
class FeatureUserWalk {
 public:
  FeatureUserWalk(const ChElementTables* tables, std::size_t room, std::uint32_t* buffer = nullptr)
      : m_tables(tables), m_room(room), m_buffer(buffer) {}

  void visit(std::uint32_t kind, std::int32_t index) {
    if (kind == kChKindArea) {
      if (const ChAreaCrossRef* area = areaCrossRef(m_tables, index)) take(area->featureUsers, area->featureUserCount);
      return;
    }
    const ChCrossRef* users = elementCrossRef(m_tables, kind, index);
    if (!users) return;
    take(users->featureUsers, users->featureUserCount);
    for (std::int32_t i = 0; users->elementUsers && i < users->elementUserCount && !full(); ++i) {
      const std::uint32_t container = users->elementUsers[i];
      if (kind == kChKindEdge) {
        visit(container & kChKindArea ? kChKindArea : kChKindLine, chRefIndex(container));
      } else if (kind == kChKindLine) {
        visit(kChKindArea, static_cast<std::int32_t>(container));
      }
    }
  }

  std::size_t count() const { return m_count; }
  const std::uint32_t* rows() const { return m_buffer ? m_buffer : m_rows.data(); }

 private:
  bool full() const { return m_count >= m_room; }
  void take(const std::uint32_t* list, std::int32_t count) {
    for (std::int32_t i = 0; list && i < count && !full(); ++i, ++m_count) {
      if (m_buffer) {
        m_buffer[m_count] = list[i];
      } else {
        m_rows.push_back(list[i]);
      }
    }
  }

  const ChElementTables* m_tables;
  std::size_t m_room;
  std::uint32_t* m_buffer;
  std::size_t m_count = 0;
  std::vector<std::uint32_t> m_rows;
};

std::uint32_t userKind(std::uint32_t kind) {
  switch (kind & 0x0F) {
    case kChKindNode:
    case kChKindEdge:
    case kChKindLine:
    case kChKindArea: return kind & 0x0F;
    default: return 0;
  }
}

}  // namespace

std::uint32_t* ch_GetElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  const std::uint32_t selected = userKind(kind);
  if (!chart || selected == 0) return nullptr;
  FeatureUserWalk walk(chart->topology.tables, SIZE_MAX);
  walk.visit(selected, index);
  if (walk.count() == 0) return nullptr;
  const std::size_t count = walk.count();
  auto* list = static_cast<std::uint32_t*>(Tool_HeapAlloc(Tool_ProcessHeap(), (count + 1) * sizeof(std::uint32_t)));
  if (!list) return nullptr;
  list[0] = static_cast<std::uint32_t>(count);
  std::memcpy(list + 1, walk.rows(), count * sizeof(std::uint32_t));
  return list;
}

std::int32_t ch_CopyElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index, std::uint32_t* buffer,
                                    std::int32_t capacity) {
  const std::uint32_t selected = userKind(kind);
  if (!chart || !buffer || selected == 0) return 0;
  if (capacity == 0) capacity = ch_FeatureCount(chart->featureTable);
  if (capacity <= 0) return 0;
  FeatureUserWalk walk(chart->topology.tables, static_cast<std::size_t>(capacity), buffer);
  walk.visit(selected, index);
  return static_cast<std::int32_t>(walk.count());
}

std::uint32_t ch_GetChartEdition(const _chart_* chart) {
  if (!chart || !chart->featureTable) return 0;
  switch (chart->featureTable->flags & kChFormatTypeMask) {
    case kChFormatS57: return chart->featureTable->datasetParams ? chart->featureTable->datasetParams->isdt : 0;
    case kChFormatOwn: return chart->topology.tables ? static_cast<std::uint32_t>(chart->topology.tables->edition) : 0;
    case kChFormatHeaderRecord: {
      const std::uint8_t* header = chart->formatHeader;
      if (!header) return 0;
      const std::uint8_t* word = header + kChFormatHeaderEditionAt;
      return static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
             static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
    }
    default: return 0;
  }
}

int PointsDiffer(_xy_ a, _xy_ b) { return a.x != b.x || a.y != b.y ? 1 : 0; }

int ch_SameProjection(const GeodProjection* first, const GeodProjection* second) {
  if (!first || !second) return 0;
  const int allowed = kGeodCompareRotation | kGeodCompareMainLatitude;
  return (Geod_CompareProjections(*first, *second) & ~allowed) == 0 ? 1 : 0;
}
