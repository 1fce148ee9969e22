/*
 * Answers questions about chart objects, lines, areas and labels by following stored references
 * from features to geometry and attributes. A reference packs an index with kind and direction
 * bits, so the index is split off before it is used in a table. Zero means nothing found or not
 * so, except in the line comparison, where it means equal.
 */
#include "import/osm/osm_chart_lookups.h"

#include "chart/model/attr_list.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "support/dictionary/dict_handle.h"

std::int32_t ObjectAnchorNode(_chart_* chart, std::int32_t row) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return 0;
  ChFeature* object = ch_FeatureAt(chart->featureTable, row);
  const ChElementRef* ref = object ? ch_GetFeatureGeomRef(object) : nullptr;
  if (!ref) return 0;
  const chart::model::Elements t(&chart->topology);
  const std::int32_t index = chRefIndex(*ref);
  switch (chRefBits(*ref) & 0x0F) {
    case kChKindNode: return index;
    case kChKindLine: {
      // A line that is missing or has no edges has no anchor, and its first reference must not be
      // read.
      if (!t.lines().contains(index) || t.lines()[index].refCount() < 1) return 0;
      const std::int32_t edge = chRefIndex(t.lines()[index].refs()[0]);
      return t.edges().contains(edge) ? t.edges()[edge].beginNode() : 0;
    }
    default: return 0;
  }
}

std::int32_t DefaultObjectClass(const ChFeature* object) {
  const int objectClass = ch_GetFeatureCode(object);
  if (objectClass < 500 || objectClass > 502) return 0;
  std::uint8_t type = 0;
  // Only the presence of the mark counts; its value is not looked at.
  return ch_FindAttrValue(ch_GetFeatureAttrList(object), city_plan::kAttrHiddenMark, &type) ? objectClass : 0;
}

std::uint8_t ClassGeometryKinds(const DictHandle* dictionary, std::int32_t objectClass) {
  std::uint8_t kinds = 0;
  const int count = Dict_GetGeometryCount(objectClass, dictionary);
  for (int i = 0; i < count; ++i) kinds |= Dict_GetGeometry(i, objectClass, dictionary);
  return kinds;
}

int CompareLineEdges(const ChTopology* topology, std::int32_t lineA, std::int32_t lineB) {
  const chart::model::LineTable lines = chart::model::Elements(topology).lines();
  const chart::model::LineRow a = lines[lineA];
  const chart::model::LineRow b = lines[lineB];
  // Unequal counts return here, so the loop below can index both lists with the length of the
  // first.
  if (a.refCount() != b.refCount()) return a.refCount() < b.refCount() ? -1 : 1;
  const std::span<const ChElementRef> refsA = a.refs(), refsB = b.refs();
  for (std::size_t i = 0; i < refsA.size(); ++i) {
    // Bytewise over the stored little-endian words.
    for (int shift = 0; shift < 32; shift += 8) {
      // The lowest byte decides first, so this is not numeric order: 0x0100 sorts before 0x0001,
      // because 0x00 is less than 0x01.
      const auto x = static_cast<std::uint8_t>(refsA[i] >> shift), y = static_cast<std::uint8_t>(refsB[i] >> shift);
      if (x != y) return x < y ? -1 : 1;
    }
  }
  return 0;
}

int AreaUsesEdge(_chart_* chart, std::int32_t area, std::int32_t edge) {
  const chart::model::Elements t(&chart->topology);
  for (const ChElementRef ring : t.areas()[area].refs()) {
    // A ring is either a single edge, compared directly, or a line whose edges are searched below.
    if (chRefBits(ring) & kChKindEdge) {
      if (chRefIndex(ring) == edge) return 1;
      continue;
    }
    for (const ChElementRef ref : t.lines()[chRefIndex(ring)].refs())
      if (chRefIndex(ref) == edge) return 1;
  }
  return 0;
}

int ChainIsClosed(const ChElementRef* refs, std::int32_t count, _chart_* chart) {
  if (!refs || count < 1) return 0;
  const chart::model::EdgeTable edges = chart::model::Elements(&chart->topology).edges();
  const chart::model::EdgeRow first = edges[chRefIndex(refs[0])];
  const chart::model::EdgeRow last = edges[chRefIndex(refs[count - 1])];
  // A reversed edge is travelled from its end node to its begin node. Only the two outer edges are
  // examined; whether the edges between them connect is not tested.
  const std::int32_t start = (refs[0] & kChRefReversed) ? first.endNode() : first.beginNode();
  const std::int32_t end = (refs[count - 1] & kChRefReversed) ? last.beginNode() : last.endNode();
  return start == end ? 1 : 0;
}

int FindNodeLabelName(_chart_* chart, std::int32_t row, std::uint64_t nodeId, std::u16string& name) {
  ChFeatureTable* table = chart->featureTable;
  std::uint8_t type = 0;
  const auto* own = reinterpret_cast<const char*>(
      ch_FindAttrValue(ch_GetRowAttrList(row, table), city_plan::kAttrNameOfLineOrArea, &type));
  if (!own) return 0;
  // The id is written unsigned, so -1 becomes "nod=18446744073709551615". The whole record is
  // compared, so node 12 does not match "nod=123".
  const std::string source = "nod=" + std::to_string(nodeId);
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != city_plan::kClassPlaceLabel || ch_GetFeatureGeomKind(f) != 1) continue;
    const auto* record =
        reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrSourceRecord, &type));
    const auto* label =
        reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrName, &type));
    if (!record || !label || source != record) continue;
    const std::u16string labelText = ConvNationalToUtf16(label, 1252);
    // The first label of this node settles the search: if its name equals the object's own, later
    // labels are not tried.
    if (labelText == ConvNationalToUtf16(own, 1252)) return 0;
    name = labelText.substr(0, 255);
    return 1;
  }
  return 0;
}
