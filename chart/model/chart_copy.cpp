// Copying features with their geometry into a chart of another projection.

#include <cmath>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/model/ring_status.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_transform.h"

namespace {

// Copies features from one chart into another and converts their geometry to the target's
// projection. ch_CopyFeaturesAs sets both charts up, sends the listed rows one at a time through
// copyOneFeature, then recreates the links and puts the projections back. Geometry is copied on
// demand: a feature's reference leads ChartCopy to an area, line, edge or node, and the elements
// it is built from are copied before it. One ChartCopy serves the whole run, so features that
// share an element in the source share its copy too.
constexpr std::int32_t kWideExtentMin = static_cast<std::int32_t>(0x8000000A);
// Both values lie 10 inside the int32 limits: 0x7FFFFFFF - 10 is 0x7FFFFFF5, and 0x80000000 + 10
// is 0x8000000A.
constexpr std::int32_t kWideExtentMax = 0x7FFFFFF5;
constexpr std::uint16_t kCollectionClassA = 400;
constexpr std::uint16_t kCollectionClassB = 401;

// Everything one copy needs: both charts, the point transform and the maps
// of what has been copied (element index → target index, 0 for not yet).
class ChartCopy {
 public:
  ChartCopy(_chart_* target, _chart_* source, const ChCopyRule& rule) : m_target(target), m_source(source), m_rule(rule) {
    const ChElementTables* t = source->topology.tables;
    // One slot per element index, sized from the source tables as they stand now. Zero can mean
    // "not copied" because the copy functions refuse index 0.
    m_nodes.assign(static_cast<std::size_t>(t->nodes.count), 0);
    m_edges.assign(static_cast<std::size_t>(t->edges.count), 0);
    m_lines.assign(static_cast<std::size_t>(t->lines.count), 0);
    m_areas.assign(static_cast<std::size_t>(t->areas.count), 0);
  }

  // Must succeed before mapReference is called: convert calls through m_function, which is null
  // until then. Every failure of the transform set-up comes back as CH_BAD_TABLES.
  int prepare() {
    return Geod_MakeTransform(*m_source->projection, *m_target->projection, &m_function, &m_transform) == 0 ? CH_OK
                                                                                                           : CH_BAD_TABLES;
  }

  // The target element for a source reference, copied on first use; the
  // reference keeps its flag byte.
  int mapReference(ChElementRef ref, ChElementRef* mapped) {
    // A reference holds the index above a low byte of kind and flags. For 0x1205 the index is
    // 0x12; if that element's copy has index 7, the result is 0x0705.
    const std::int32_t index = chRefIndex(ref);
    std::int32_t copied = 0;
    // Stays in force for a kind the switch does not list. *mapped is written on success only.
    int status = CH_WRONG_KIND;
    switch (ref & 0x0F) {
      case kChKindNode: status = copyNode(index, &copied); break;
      case kChKindEdge: status = copyEdge(index, &copied); break;
      case kChKindLine: status = copyLine(index, &copied); break;
      case kChKindArea: status = copyArea(index, &copied); break;
      default: break;
    }
    if (status == CH_OK) *mapped = chMakeRef(copied, ref & 0xFF);
    return status;
  }

 private:
  const ChElementTables& sourceTables() const { return *m_source->topology.tables; }
  ChTopology* target() { return &m_target->topology; }

  int convert(_xy_ point, _xy_* out) {
    GeodXY converted;
    if (m_function(GeodXY{static_cast<double>(point.x), static_cast<double>(point.y)}, &converted, &m_transform) != 0) {
      return CH_OUTSIDE;
    }
    const double x = std::round(converted.x);
    const double y = std::round(converted.y);
    // Written as a negated test so that a NaN, for which every comparison is false, is refused
    // too. The limits themselves are refused: 2147483646 passes, 2147483647 does not. The test
    // must come before the casts, since casting a double outside the int32 range is undefined.
    if (!(x > INT32_MIN && x < INT32_MAX && y > INT32_MIN && y < INT32_MAX)) return CH_OUTSIDE;
    *out = _xy_{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return CH_OK;
  }

  static bool hasElementUsers(const ChTopology* topology, std::int32_t node) {
    const ChElementTables* t = topology->tables;
    // Without a cross-reference table every node counts as unused.
    return t->nodes.crossRefs && t->nodes.crossRefs[node].elementUserCount > 0;
  }

  // A live target node at the point, used when the source node is used (and
  // unused when it is not), with the same attributes; 0 when none.
  std::int32_t matchingTargetNode(std::int32_t source, _xy_ point) {
    const ChElementTables* t = target()->tables;
    const bool used = hasElementUsers(&m_source->topology, source);
    const ChIdAttrRecord* sourceAttrs = chart::model::idAttrRecord(&m_source->topology, kChKindNode, source);
    // Searches downwards, so of several equal nodes the one with the highest index wins. Index 0
    // is left out, as the caller reads 0 as no match.
    for (std::int32_t i = t->nodes.count - 1; i >= 1; --i) {
      const ChNodeRecord& node = t->nodes.records[i];
      if (!(node.flags & kChNodeLive) || node.x != point.x || node.y != point.y) continue;
      if (hasElementUsers(target(), i) != used) continue;
      const ChIdAttrRecord* attrs = chart::model::idAttrRecord(target(), kChKindNode, i);
      // A missing attribute record and one with zero attributes count as equal. If one side has
      // attributes and the other has no record, neither test passes and the search goes on.
      const bool sameAttrs = (!sourceAttrs || sourceAttrs->attrCount == 0) && (!attrs || attrs->attrCount == 0);
      if (sameAttrs || (sourceAttrs && attrs && ch_CompareElementAttrs(kChKindNode, sourceAttrs, kChKindNode, attrs) == 0)) {
        return i;
      }
    }
    return 0;
  }

  int copyNode(std::int32_t source, std::int32_t* copied) {
    if (source <= 0 || source >= sourceTables().nodes.count) return CH_BAD_INDEX;
    // Returning the known copy keeps two edges that meet at a source node joined at one target
    // node.
    if (std::int32_t& known = m_nodes[static_cast<std::size_t>(source)]; known != 0) {
      *copied = known;
      return CH_OK;
    }
    const ChNodeRecord& node = sourceTables().nodes.records[source];
    _xy_ point;
    if (const int status = convert(_xy_{node.x, node.y}, &point); status != CH_OK) return status;
    std::int32_t index = matchingTargetNode(source, point);
    if (index == 0) {
      // Creates the node by the same used or unused test that matchingTargetNode searched with.
      const int status = hasElementUsers(&m_source->topology, source) ? ch_CreateConnectedNode(target(), &index, point)
                                                                      : ch_CreateNode(target(), &index, point);
      if (status != CH_OK) return status;
    }
    ch_CopyElementAttrs(&m_source->topology, kChKindNode, source, target(), index);
    // Recorded only after the node exists, so a failed copy leaves the slot at 0.
    m_nodes[static_cast<std::size_t>(source)] = index;
    *copied = index;
    return CH_OK;
  }

  int convertPoints(const _xy_* points, std::int32_t count, std::vector<_xy_>& out) {
    out.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      if (const int status = convert(points[i], &out[static_cast<std::size_t>(i)]); status != CH_OK) return status;
    }
    return CH_OK;
  }

  int copyEdge(std::int32_t source, std::int32_t* copied) {
    if (source <= 0 || source >= sourceTables().edges.count) return CH_BAD_INDEX;
    if (std::int32_t& known = m_edges[static_cast<std::size_t>(source)]; known != 0) {
      *copied = known;
      return CH_OK;
    }
    const ChEdgeRecord& edge = sourceTables().edges.records[source];
    std::vector<_xy_> points;
    std::int32_t index = 0;
    // A 3D edge is created from its full vertex list, without end nodes. Its depths are passed on
    // unchanged; only x and y go through the transform.
    if (edge.flags & kChEdge3D) {
      if (const int status = convertPoints(edge.vertices, edge.vertexCount, points); status != CH_OK) return status;
      const int status = ch_CreateEdge3D(target(), &index, edge.vertexCount, points.data(), chEdgeDepths(edge));
      if (status != CH_OK) return status;
    } else {
      std::int32_t begin = 0;
      std::int32_t end = 0;
      if (edge.beginNode != 0) {
        if (const int status = copyNode(edge.beginNode, &begin); status != CH_OK) return status;
      }
      if (edge.endNode != 0) {
        if (const int status = copyNode(edge.endNode, &end); status != CH_OK) return status;
      }
      // The vertex list includes the end node positions, which the copied nodes already supply, so
      // they are cut off here. Five vertices with both nodes give first 1 and inner 3; with an end
      // node alone, first 0 and inner 4.
      const std::int32_t first = edge.beginNode != 0 ? 1 : 0;
      const std::int32_t inner = edge.vertexCount - first - (edge.endNode != 0 ? 1 : 0);
      // Stops, for example, one vertex with two end nodes (1 - 1 - 1 = -1) before convertPoints
      // would turn the negative count into a huge size.
      if (inner < 0) return CH_BAD_INDEX;
      if (const int status = convertPoints(edge.vertices + first, inner, points); status != CH_OK) return status;
      const int status = ch_CreateEdge(target(), &index, begin, end, inner, points.data(), nullptr);
      if (status != CH_OK) return status;
    }
    // Added by OR once the edge exists, so flags set by ch_CreateEdge stay. The orientation bits
    // come along only with an accepted ring mark.
    if (marksClosed(edge.flags)) {
      target()->tables->edges.records[index].flags |= kChElemClosedRing | (edge.flags & kChElemOrientation);
    }
    ch_CopyElementAttrs(&m_source->topology, kChKindEdge, source, target(), index);
    m_edges[static_cast<std::size_t>(source)] = index;
    *copied = index;
    return CH_OK;
  }

  // The references of a line or area with every element copied.
  int mapReferences(const ChElementRef* refs, std::int32_t count, std::vector<ChElementRef>& out, bool ringRefs) {
    out.clear();
    for (std::int32_t i = 0; i < count; ++i) {
      const ChElementRef ref = refs[i];
      std::int32_t copied = 0;
      // Lines pass ringRefs as false and have each reference read as an edge, whatever its kind
      // bits. For areas the edge bit decides, and a reference without it is taken as a line.
      const bool edgeRef = !ringRefs || (ref & kChKindEdge);
      const int status = edgeRef ? copyEdge(chRefIndex(ref), &copied) : copyLine(chRefIndex(ref), &copied);
      if (status != CH_OK) return status;
      out.push_back(chMakeRef(copied, ref & 0xFF));
    }
    return CH_OK;
  }

  // All edges are copied first, so ch_CreateLine receives target references only. If a later edge
  // fails, the edges already copied remain in the target and in m_edges.
  int copyLine(std::int32_t source, std::int32_t* copied) {
    if (source <= 0 || source >= sourceTables().lines.count) return CH_BAD_INDEX;
    if (std::int32_t& known = m_lines[static_cast<std::size_t>(source)]; known != 0) {
      *copied = known;
      return CH_OK;
    }
    const ChLineRecord& line = sourceTables().lines.records[source];
    std::vector<ChElementRef> refs;
    if (const int status = mapReferences(line.refs, line.refCount, refs, false); status != CH_OK) return status;
    std::int32_t index = 0;
    if (const int status = ch_CreateLine(target(), &index, static_cast<std::int32_t>(refs.size()), refs.data());
        status != CH_OK) {
      return status;
    }
    // A line takes over the ring mark alone, while copyEdge also takes the orientation bits.
    if (marksClosed(line.flags)) target()->tables->lines.records[index].flags |= kChElemClosedRing;
    m_lines[static_cast<std::size_t>(source)] = index;
    *copied = index;
    return CH_OK;
  }

  // Works like copyLine one level up: its references may name lines, which bring their own edges.
  // A border edge shared by two areas is found in m_edges the second time.
  int copyArea(std::int32_t source, std::int32_t* copied) {
    if (source <= 0 || source >= sourceTables().areas.count) return CH_BAD_INDEX;
    if (std::int32_t& known = m_areas[static_cast<std::size_t>(source)]; known != 0) {
      *copied = known;
      return CH_OK;
    }
    const ChAreaRecord& area = sourceTables().areas.records[source];
    std::vector<ChElementRef> refs;
    if (const int status = mapReferences(area.refs, area.refCount, refs, true); status != CH_OK) return status;
    std::int32_t index = 0;
    if (const int status = ch_CreateArea(target(), &index, static_cast<std::int32_t>(refs.size()), refs.data());
        status != CH_OK) {
      return status;
    }
    m_areas[static_cast<std::size_t>(source)] = index;
    *copied = index;
    return CH_OK;
  }

  // Without ringMarksChecked the bare flag is enough; with it, ch_IsClosedRingFlags must accept
  // the flag word as well.
  bool marksClosed(std::uint16_t flags) const {
    return (flags & kChElemClosedRing) && (!m_rule.ringMarksChecked || ch_IsClosedRingFlags(flags));
  }

  _chart_* m_target;
  _chart_* m_source;
  // Held by reference, so the rule has to outlive this object.
  const ChCopyRule& m_rule;
  GeodTransformFunction m_function = nullptr;
  GeodTransform m_transform;
  std::vector<std::int32_t> m_nodes;
  std::vector<std::int32_t> m_edges;
  std::vector<std::int32_t> m_lines;
  std::vector<std::int32_t> m_areas;
};

// Lets copyLinks choose which end of a peer link adds it.
bool isCollectionClass(const ChFeature& record) {
  const int code = ch_GetFeatureCode(&record);
  return code == kCollectionClassA || code == kCollectionClassB;
}

// One feature: a new feature of the same class and dictionary in the target
// with the source identifier (when set and not yet used there), its
// attributes and its geometry.
int copyOneFeature(_chart_* target, _chart_* source, std::int32_t row, ChartCopy& copy, const ChCopyRule& rule,
                   std::int32_t* targetRow) {
  ChFeatureTable* from = source->featureTable;
  const ChFeature& record = from->records[row];
  auto classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(&record));
  DictHandle* dictionary = ch_ChartDictionary(from, ch_GetFeatureDictIndex(&record));
  bool keepsAttributes = true;
  if (rule.keptDictionary) {
    // With a kept dictionary, the feature always moves to that dictionary. If the versions differ,
    // its class code and attributes belong to another dictionary, so it gets the placeholder class
    // and no attributes; identifier, geometry and links are still copied.
    if (Dict_GetVersion(dictionary) != Dict_GetVersion(rule.keptDictionary)) {
      classCode = rule.placeholderClass;
      keepsAttributes = false;
    }
    dictionary = rule.keptDictionary;
  }
  ChFeatureId id = from->ids[row];
  // A source identifier already present in the target is replaced by a new one, so copying the
  // same feature twice gives two features.
  if (!ch_FeatureIdIsSet(&id) || ch_FindFeatureById(target->featureTable, &id)) {
    ch_NewFeatureId(target, &id, classCode, dictionary);
  }
  ChFeatureEdit* edit = ch_NewFeatureEdit(target, &id, classCode, dictionary);
  if (!edit) return CH_NO_MEMORY;
  if (const ChAttrList* list = keepsAttributes && record.block ? record.block->list : nullptr) {
    const std::uint32_t size = chart::model::detail::attrListSize(list);
    // The list is duplicated on the target table's heap, so the new feature does not depend on
    // memory of the source chart.
    edit->block.list = static_cast<ChAttrList*>(Tool_HeapMemDup(target->featureTable->heap, list, size));
    if (!edit->block.list) {
      ch_CancelFeatureEdit(&edit);
      return CH_NO_MEMORY;
    }
    edit->flags |= kChEditAttributes;
  }
  // A feature without a geometry kind is copied without geometry; its geomRef is not looked at.
  if (record.flags & kChFeatureGeomKindMask) {
    ChElementRef mapped = 0;
    if (const int status = copy.mapReference(record.geomRef, &mapped); status != CH_OK) {
      ch_CancelFeatureEdit(&edit);
      return status;
    }
    ch_EditSetGeometry(edit, 1, &mapped);
  }
  // Read before the commit, which receives the address of edit and so can change the pointer.
  const std::int32_t newRow = edit->row;
  if (ch_CommitFeatureEdit(&edit) != 0) {
    ch_CancelFeatureEdit(&edit);
    return CH_NO_MEMORY;
  }
  *targetRow = newRow;
  return CH_OK;
}

// Links between copied features: slave links recreate each master-slave
// pair once, peer links are added once per pair.
void copyLinks(ChFeatureTable* from, ChFeatureTable* to, const std::vector<std::int32_t>& rowMap) {
  // rowMap is indexed by source row and holds the target row, or -1 for a feature that was not
  // copied. A link is recreated only when both of its ends were copied.
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(rowMap.size()); ++row) {
    const std::int32_t mapped = rowMap[static_cast<std::size_t>(row)];
    if (mapped < 0 || !from->linkLists[row]) continue;
    for (std::uint32_t i = 0; i < from->records[row].linkCount; ++i) {
      // An entry holds the other feature's row above a low byte of link flags.
      const std::uint32_t entry = from->linkLists[row][i];
      const auto other = static_cast<std::int32_t>(entry >> 8);
      if (other >= static_cast<std::int32_t>(rowMap.size()) || rowMap[static_cast<std::size_t>(other)] < 0) continue;
      const std::int32_t otherMapped = rowMap[static_cast<std::size_t>(other)];
      // The master side of a pair is passed over by the next test, so the pair is made from its
      // slave-flagged entry alone.
      if (entry & kChLinkSlave) {
        ch_AddFeatureLink(mapped, otherMapped, kChLinkSlave, to);
      } else if (!(entry & kChLinkMaster) && (entry & kChLinkPeer)) {
        const bool collection = isCollectionClass(from->records[row]);
        const bool otherCollection = isCollectionClass(from->records[other]);
        // Picks one of the two rows that list a peer link. Between rows 3 and 9 of the same sort,
        // row 3 adds it; if only row 9 is a collection, row 9 does, which also puts the collection
        // first in the call.
        const bool fromThisSide = collection == otherCollection ? row < other : collection;
        if (fromThisSide) ch_AddFeatureLink(mapped, otherMapped, kChLinkPeer, to);
      }
    }
  }
}

}  // namespace

int ch_CopyFeatures(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows,
                    std::int32_t* targetRows) {
  // The temporary rule lives until the call returns, which is as long as ChartCopy refers to it.
  return ch_CopyFeaturesAs(target, source, count, rows, targetRows, ChCopyRule{});
}

int ch_CopyFeaturesAs(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows,
                      std::int32_t* targetRows, const ChCopyRule& rule) {
  if (!target || !source || !target->featureTable || !source->featureTable || !target->topology.tables ||
      !source->topology.tables || (count > 0 && !rows)) {
    return 1;
  }
  // Wrapping is switched off in both records while points move between them.
  const GeodProjection sourceRecord = *source->projection;
  const GeodProjection targetRecord = *target->projection;
  Geod_SetWrapLongitude(0, nullptr, source->projection);
  Geod_SetWrapLongitude(0, nullptr, target->projection);
  // Every return after this point has to run restore, or the charts keep wrapping switched off. It
  // writes back the whole projection records.
  auto restore = [&] {
    *source->projection = sourceRecord;
    *target->projection = targetRecord;
  };
  ChartCopy copy(target, source, rule);
  // A failure here returns before the target's topology or features have been touched.
  if (const int status = copy.prepare(); status != CH_OK) {
    restore();
    return status;
  }
  ChTopology& to = target->topology;
  const std::uint32_t appendOnly = to.flags & kChTopoAppendOnly;
  // The old extent is overwritten, not saved; ch_FitBorder settles it again at the end, also after
  // a failed copy.
  to.xmin = to.ymin = kWideExtentMin;
  to.xmax = to.ymax = kWideExtentMax;

  ChFeatureTable* from = source->featureTable;
  std::vector<std::int32_t> listed;
  if (count > 0) {
    listed.assign(rows, rows + count);
  } else {
    // With a count of 0 or less, every live row is taken in row order. targetRows then needs room
    // for one entry per live row, not for count entries.
    for (std::int32_t row = 0; row < from->rowCount; ++row) {
      if (!ch_IsRowFree(from, row)) listed.push_back(row);
    }
  }
  std::vector<std::int32_t> rowMap(static_cast<std::size_t>(from->rowCount), -1);
  int result = CH_OK;
  for (const std::int32_t row : listed) {
    // The free test comes first because it has to stop a bad row before rowMap is indexed. A
    // repeated row is copied once: for rows 5, 5, 8 two features are made, and both entries for 5
    // report the same target row.
    if (ch_IsRowFree(from, row) || rowMap[static_cast<std::size_t>(row)] >= 0) continue;
    std::int32_t copied = -1;
    result = copyOneFeature(target, source, row, copy, rule, &copied);
    // Features copied before the failure stay in the target and are still reported through
    // targetRows, but no links are made.
    if (result != CH_OK) break;
    rowMap[static_cast<std::size_t>(row)] = copied;
  }
  // Has to wait for the whole loop, since a link may point to a row copied later.
  if (result == CH_OK) copyLinks(from, target->featureTable, rowMap);
  if (targetRows) {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const std::int32_t row = listed[i];
      targetRows[i] = row >= 0 && row < from->rowCount ? rowMap[static_cast<std::size_t>(row)] : -1;
    }
  }
  restore();
  // Puts back only the append-only bit as it stood before; other flags keep what the copy made of
  // them.
  to.flags = (to.flags & ~kChTopoAppendOnly) | appendOnly;
  ch_FitBorder(&to);
  return result;
}

// Callers of this form get no report of the target rows.
int ch_CopyChart(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows) {
  return ch_CopyFeatures(target, source, count, rows, nullptr);
}
