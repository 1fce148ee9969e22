// The engine's draw list: the paper-chart features of the chart in drawing
// order (priority keys, re-sorted only when the set or the keys changed),
// the display levels the features use and their scale bands.

#include <algorithm>
#include <new>
#include <utility>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/feature_marks.h"
#include "output/core/pc_codes.h"
#include "output/engine/masks.h"
#include "output/engine/pc_output.h"
#include "support/dictionary/dict_handle.h"

namespace output {

namespace {

// Stands in for priority times five when a feature has no priority. The finished key starts at
// 1073741820, so such a feature sorts above explicit priorities up to about 21 million and still
// fits in 32 bits.
constexpr std::int32_t kPriorityAbsent = 107374182;

// Rank of the geometry reference's kind: point 4, edge 3, line 2, area 1.
int geometryRank(ChElementRef ref) {
  // The low four bits of a reference hold the element kind; an unknown kind ranks below an area.
  switch (ref & 0xF) {
    case kChKindNode: return 4;
    case kChKindEdge: return 3;
    case kChKindLine: return 2;
    case kChKindArea: return 1;
    default: return 0;
  }
}

// Paper-chart classes within one priority and geometry: images lowest,
// soundings on top.
int paperClassRank(int objectClass) {
  switch (objectClass) {
    case kClassImage: return 1;
    case kClassExternalObject: return 2;
    case kClassLineObject: return 3;
    case kClassBearingLine: return 4;
    case kClassSector: return 5;
    case kClassSymbol: return 6;
    case kClassParagraph: return 7;
    case kClassTextObject: return 8;
    case kClassSounding: return 9;
    default: return 0;
  }
}

// Each kind gets its own band of 100000, so a node with priority 12 yields 300012 and any line
// with a priority below 100000 stays under it. The top class is tested before the kind and
// therefore wins whatever its geometry is. Edges have no band and yield 0.
std::int32_t roadMapPriority(ChElementRef ref, int objectClass, const std::optional<double>& priority) {
  const auto base = [&](std::int32_t offset) {
    return priority ? static_cast<std::int32_t>(*priority) + offset : offset + 10000;
  };
  if (objectClass == kRoadMapClassTop) return base(400000);
  switch (ref & 0xF) {
    case kChKindNode: return base(300000);
    case kChKindLine: return base(200000);
    case kChKindArea: return base(100000);
    default: return 0;
  }
}

// Both ends of the code range count as undrawn.
bool isUndrawnClass(int objectClass) {
  return objectClass >= kClassFirstUndrawn && objectClass <= kClassLastUndrawn;
}

}  // namespace

// Appends the rows of drawable paper-chart features in table order. The result is the size of the
// whole vector, so rows the caller had already put there are counted too.
int PCOutputI::CollectFeatures(std::vector<std::int32_t>* rows) {
  ChFeatureTable* table = m_chart ? m_chart->featureTable : nullptr;
  if (!table || !rows) return 0;
  int paperIndex = -1;
  // The search runs from the last dictionary down, so the highest index wins when several carry
  // the paper-chart id.
  for (int index = table->dictionaryCount - 1; index >= 0; --index) {
    if (Dict_GetVersion(ch_ChartDictionary(table, index)) == paper_chart::kDictionaryId) {
      paperIndex = index;
      break;
    }
  }
  if (paperIndex < 0) return 0;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureDictIndex(record) != paperIndex || isUndrawnClass(ch_GetFeatureCode(record))) continue;
    rows->push_back(ch_FeatureRow(table, record));
  }
  return static_cast<int>(rows->size());
}

// Packs three sort criteria into one number: priority times 50, geometry rank times 10, class
// rank. Priority 3 on an edge with a symbol gives (15 + 3) * 10 + 6 = 186, while priority 4 on an
// area with an image gives 211. Geometry ranks stay below 5 and class ranks below 10, so a lower
// criterion cannot outweigh a higher one.
int PCOutputI::GetFeaturePriority(ChFeatureTable* table, ChFeature* feature) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!geometry) return 0;
  const std::optional<double> priority = AttrNumber(FindFeatureAttr(feature, kAttrPriority));
  const int version = Dict_GetVersion(ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature)));
  const int objectClass = ch_GetFeatureCode(feature);
  if (version == city_plan::kDictionaryId) return roadMapPriority(*geometry, objectClass, priority);
  // Keys wrap like the 32-bit arithmetic they stand for.
  const auto key = static_cast<std::uint32_t>(priority ? static_cast<std::int32_t>(*priority) * 5u : kPriorityAbsent);
  std::uint32_t result = (key + static_cast<std::uint32_t>(geometryRank(*geometry))) * 10u;
  if (version == paper_chart::kDictionaryId) result += static_cast<std::uint32_t>(paperClassRank(objectClass));
  return static_cast<std::int32_t>(result);
}

// Rebuilds the levels, the feature marks and, if needed, the sorted list. Without a feature table
// the list ends up empty.
void PCOutputI::PrepareDrawList(DrawContext*, int) {
  ChFeatureTable* table = m_chart ? m_chart->featureTable : nullptr;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // priority, row
  std::vector<std::int32_t> candidates;
  try {
    // Both working vectors are reserved before any member changes, so running out of memory here
    // leaves the levels as well as the list intact.
    candidates.reserve(static_cast<std::size_t>(table ? ch_FeatureCount(table) : 0));
    pairs.reserve(candidates.capacity());
  } catch (const std::bad_alloc&) {
    return;  // the previous draw list stays
  }
  CollectFeatures(&candidates);
  m_levels.clear();
  std::optional<std::int32_t> chartLevel;
  std::uint32_t checksum = 0;
  for (const std::int32_t row : candidates) {
    ChFeature* feature = ch_FeatureAt(table, row);
    if (!feature) continue;
    // The descriptor only supplies the chart level and is not listed; if there are several, the
    // last one with a level counts.
    if (ch_GetFeatureCode(feature) == city_plan::kClassMapDescriptor) {
      if (const auto level = AttrNumber(FindFeatureAttr(feature, kAttrChartLevel)))
        chartLevel = static_cast<std::int32_t>(*level);
      continue;
    }
    // The mark is reset on each run, otherwise a feature that is no longer hollow would keep its
    // old mark.
    SetFeatureMark(feature, kFeatureMarkNone);
    // Levels are gathered before the hidden test, so a hidden feature still contributes its level
    // to the scale bands.
    if (const auto level = AttrNumber(FindFeatureAttr(feature, kAttrLevelBits))) {
      const auto value = static_cast<std::int32_t>(*level);
      if (std::find(m_levels.rbegin(), m_levels.rend(), value) == m_levels.rend()) m_levels.push_back(value);
    }
    if (const auto mark = AttrByte(FindFeatureAttr(feature, kAttrHiddenMark))) {
      if (*mark == kDrawMarkHidden || *mark >= kDrawMarkHiddenFrom) continue;
      if (*mark == kDrawMarkHollow) SetFeatureMark(feature, kFeatureMarkHollow);
    }
    const std::int32_t priority = GetFeaturePriority(table, feature);
    pairs.emplace_back(priority, row);
    // The sum wraps modulo 2^32 and does not depend on the order of the features.
    checksum += static_cast<std::uint32_t>(priority) * static_cast<std::uint32_t>(row);
  }
  // GetLevelBand searches by halving and needs ascending levels. A single level is paired with a
  // smaller chart level: {4} with chart level 2 becomes {2, 4}.
  if (m_levels.size() >= 2) {
    std::sort(m_levels.begin(), m_levels.end());
  } else if (m_levels.size() == 1 && chartLevel && *chartLevel < m_levels.front()) {
    m_levels.insert(m_levels.begin(), *chartLevel);
  }
  const auto sum = static_cast<std::int32_t>(checksum);
  if (pairs.size() != m_drawList.size() || sum != m_drawListChecksum) {
    // Only the key is compared, so features with equal keys come out in no specified order.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_drawList.clear();
    // Entries are row numbers plus one; every reader has to subtract one again.
    for (const auto& pair : pairs) m_drawList.push_back(pair.second + 1);
    m_drawListChecksum = sum;
  }
  // Masks are collected again even when the list was kept, going from the topmost feature down.
  if (UseMasks()) {
    m_featureMaskPools.clear();
    for (auto entry = m_drawList.rbegin(); entry != m_drawList.rend(); ++entry)
      CollectFeatureMasks(*this, m_chart, *entry - 1, m_featureMaskPools);
  }
}

// A level's own scale goes to lower, the largest denominator at which it shows, and the next
// level's scale goes to upper. With levels {1, 2, 3}, level 2 gets the scales of 2 and 3. The
// first level leaves lower untouched and the last leaves upper untouched, so the caller must
// preset both. The result is the last scale written, or 0 if none was.
int PCOutputI::GetLevelBand(const GraphDict_t* dict, int level, std::int32_t* lower, std::int32_t* upper) {
  const auto found = std::lower_bound(m_levels.begin(), m_levels.end(), level);
  if (found == m_levels.end() || *found != level) return 0;
  int written = 0;
  if (found != m_levels.begin()) *lower = written = GraphDict_GetLevelScale(dict, level);
  if (found + 1 != m_levels.end()) *upper = written = GraphDict_GetLevelScale(dict, *(found + 1));
  return written;
}

}  // namespace output
