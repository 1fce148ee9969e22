// Applying held updates to a chart: start, step, finish, and one record.

#include "chart/updates/update_application.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/updates/change_tracking.h"
#include "chart/updates/detail/instruction_form.h"
#include "chart/updates/detail/update_targets.h"
#include "chart/updates/update_encoding.h"
#include "chart/updates/update_run_index.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"

namespace {

namespace target = chart::updates::detail;

// Both limits lie ten units inside the 32-bit range: -2147483638 here and 2147483637 below.
constexpr std::int32_t kWideMin = static_cast<std::int32_t>(0x8000000A);
constexpr std::int32_t kWideMax = 0x7FFFFFF5;
constexpr std::uint32_t kSecondsFrom = 29991232;
constexpr std::uint32_t kDeleteWithUsers = kChCascadeLines | kChCascadeAreas;
using chart::updates::detail::kDelete;
using chart::updates::detail::kInsert;
using chart::updates::detail::kModify;
// Status for a record that does not fit the chart, such as an unresolved name, a wrong version or
// an instruction that is not accepted. Callers with missing arguments get it too.
constexpr int kMismatch = 3;

// For the time of one record: the widest extent, tracking suspended, and
// feature edits logged in the change log only.
class RecordScope {
 public:
  // The topology is copied in the initializer list, before the body overwrites the extent and the
  // tracking pointer. The chart must have a feature table, which ch_ApplyUpdateRecord checks
  // before it creates the scope.
  explicit RecordScope(_chart_* chart) : m_chart(chart), m_topology(chart->topology) {
    ChTopology& t = chart->topology;
    t.xmin = t.ymin = kWideMin;
    t.xmax = t.ymax = kWideMax;
    t.tracking = nullptr;
    m_callback = ch_GetEditCallback(chart->featureTable, 1);
    ch_SetEditCallback(chart->featureTable, 1, ch_LogFeatureChange);
  }
  // Puts back the four extent values, the tracking pointer and the callback one by one. Assigning
  // the whole saved copy would also undo other topology fields that changed while the record was
  // applied.
  ~RecordScope() {
    ChTopology& t = m_chart->topology;
    t.xmin = m_topology.xmin;
    t.ymin = m_topology.ymin;
    t.xmax = m_topology.xmax;
    t.ymax = m_topology.ymax;
    t.tracking = m_topology.tracking;
    ch_SetEditCallback(m_chart->featureTable, 1, m_callback);
    ch_StopChangeLog(&t);
  }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;

 private:
  _chart_* m_chart;
  const ChTopology m_topology;
  ChEditCallback m_callback = nullptr;
};

// ---- Elements --------------------------------------------------------------------------

// Attribute changes of a node or edge: size 0 removes.
int applyElementAttrs(ChTopology* topology, std::uint32_t kind, std::int32_t index, const ChUpdateRecord& record) {
  for (std::uint16_t i = 0; record.attrs && i < record.attrCount; ++i) {
    const ChUpdateAttr& attr = record.attrs[i];
    const int status = ch_SetElementAttr(topology, kind, index, attr.code, attr.size ? attr.data : nullptr, attr.size);
    if (status == CH_NO_MEMORY) return status;
  }
  return CH_OK;
}

// With version checks off, every pair fits. Otherwise the given version must be one above the
// stored one in 16 bits: stored 4 takes 5, and stored 65535 takes 0 because the sum wraps.
bool versionFits(const _chart_* chart, std::uint16_t stored, std::uint16_t given) {
  return !target::versionChecksOn(chart) || static_cast<std::uint16_t>(stored + 1) == given;
}

// Marks an element for removal when the update finishes.
int markElement(_chart_* chart, std::uint32_t kind, std::int32_t index, const ChUpdateRecord& record) {
  ChTopology* topology = &chart->topology;
  const std::uint16_t stored = target::storedVersion(topology, kind, index);
  if (!versionFits(chart, stored, record.version)) return kMismatch;
  if (kind == kChKindNode) topology->tables->nodes.records[index].flags |= kChNodeMarked;
  else topology->tables->edges.records[index].flags |= kChElemMarked;
  ch_LogChange(topology, kind, index);
  target::storeVersion(topology, kind, index, static_cast<std::uint16_t>(stored + 1));
  return CH_OK;
}

// Leaves out the vertices that stand for the end nodes. With 5 vertices and both nodes set, first
// is 1 and inner is 3, giving vertices 1 to 3; with 2 vertices and both nodes, the result is
// empty.
std::vector<_xy_> innerPoints(const ChEdgeRecord& edge) {
  const std::int32_t first = edge.beginNode != 0 ? 1 : 0;
  const std::int32_t inner = edge.vertexCount - first - (edge.endNode != 0 ? 1 : 0);
  if (inner <= 0) return {};
  return std::vector<_xy_>(edge.vertices + first, edge.vertices + first + inner);
}

// A found of 0 means the point set is looked up by the record's name. applyNode passes the index
// it has already found when a node record turns out to name a point set.
int applyPointSet(_chart_* chart, const ChUpdateRecord& record, std::int32_t found) {
  ChTopology* topology = &chart->topology;
  if (record.instruction == kInsert) {
    if (target::versionChecksOn(chart) && record.version != 1) return kMismatch;
    std::vector<_xy_> points;
    std::vector<std::int32_t> depths;
    // Points and depths are edited together and must stay equally long, because the edge is
    // created from both arrays with one count.
    if (target::applyCoordinates(record, points, &depths) != 0) return kMismatch;
    std::int32_t edge = 0;
    const int status = ch_CreateEdge3D(topology, &edge, static_cast<std::int32_t>(points.size()), points.data(), depths.data());
    if (status != CH_OK) return status;
    // The attribute status is held back until the name is stored, so the new edge can be found by
    // name even when its attributes ran out of memory.
    const int attrs = applyElementAttrs(topology, kChKind3DEdge, edge, record);
    target::storeName(topology, kChKindEdge, edge, record.recordName, 1);
    return attrs;
  }
  const std::int32_t edge = found ? found : target::findNamedEdge(topology, record.recordName, true);
  if (edge == 0) return kMismatch;
  if (record.instruction == kDelete) return markElement(chart, kChKindEdge, edge, record);
  const std::uint16_t stored = target::storedVersion(topology, kChKindEdge, edge);
  if (!versionFits(chart, stored, record.version)) return kMismatch;
  if (record.coordInstruction != 0) {
    const ChEdgeRecord& current = topology->tables->edges.records[edge];
    // The stored vertices and depths are copied so that the coordinate instruction works on
    // vectors; a mismatch there leaves the edge's own geometry unchanged.
    std::vector<_xy_> points(current.vertices, current.vertices + current.vertexCount);
    const std::int32_t* z = chEdgeDepths(current);
    std::vector<std::int32_t> depths(z, z + current.vertexCount);
    if (target::applyCoordinates(record, points, &depths) != 0) return kMismatch;
    const int status =
        ch_SetEdgeVertices(topology, edge, static_cast<std::int32_t>(points.size()), points.data(), depths.data());
    if (status != CH_OK) return status;
  }
  const int attrs = applyElementAttrs(topology, kChKind3DEdge, edge, record);
  // Written after the geometry succeeded, so a failed vertex change does not use up the version
  // the record carries.
  target::storeVersion(topology, kChKindEdge, edge, static_cast<std::uint16_t>(stored + 1));
  return attrs;
}

int applyNode(_chart_* chart, const ChUpdateRecord& record) {
  ChTopology* topology = &chart->topology;
  if (record.instruction == kInsert) {
    if (target::versionChecksOn(chart) && record.version != 1) return kMismatch;
    // A new node needs coordinate instruction 1 and at least one coordinate. The first one becomes
    // its position and further ones are ignored.
    if (record.coordInstruction != 1 || record.coordCount < 1 || !record.coords) return kMismatch;
    std::int32_t node = 0;
    const int status = ch_CreateNode(topology, &node, record.coords[0]);
    if (status != CH_OK) return status;
    const int attrs = applyElementAttrs(topology, kChKindNode, node, record);
    target::storeName(topology, kChKindNode, node, record.recordName, 1);
    return attrs;
  }
  const std::int32_t node = target::findNamedNode(topology, record.recordName);
  if (node == 0) {
    // A node record may name a 3D point set.
    const std::int32_t pointSet = target::findNamedEdge(topology, record.recordName, true);
    return pointSet ? applyPointSet(chart, record, pointSet) : kMismatch;
  }
  if (record.instruction == kDelete) return markElement(chart, kChKindNode, node, record);
  const std::uint16_t stored = target::storedVersion(topology, kChKindNode, node);
  if (!versionFits(chart, stored, record.version)) return kMismatch;
  // An existing node accepts no coordinate change (0) or a move (3). This is tested before the
  // attributes are touched, so a refused record leaves the node as it was.
  if (record.coordInstruction != 0 && record.coordInstruction != 3) return kMismatch;
  const int attrs = applyElementAttrs(topology, kChKindNode, node, record);
  if (record.coordInstruction == 3 && record.coordCount >= 1 && record.coords) {
    const int status = ch_MoveNode(topology, node, record.coords[0]);
    if (status != CH_OK) return status;
  }
  target::storeVersion(topology, kChKindNode, node, static_cast<std::uint16_t>(stored + 1));
  return attrs;
}

int applyEdge(_chart_* chart, const ChUpdateRecord& record) {
  ChTopology* topology = &chart->topology;
  // Bit 8 exchanges the roles of the two named nodes: the second slot becomes the start of the
  // edge and the first slot its end.
  const bool startIsSecond = (record.nodeFlags & 8) != 0;
  if (record.instruction == kInsert) {
    if (target::versionChecksOn(chart) && record.version != 1) return kMismatch;
    const std::int32_t first = target::findNamedNode(topology, record.firstSlot);
    const std::int32_t second = target::findNamedNode(topology, record.secondSlot);
    // Both end nodes must already be in the chart, so the records that insert them have to be
    // applied before the record for this edge.
    if (first == 0 || second == 0) return kMismatch;
    std::vector<_xy_> inner;
    // The vector starts empty and receives the points between the nodes. The end positions are
    // left to the nodes passed to ch_CreateEdge.
    if (target::applyCoordinates(record, inner, nullptr) != 0) return kMismatch;
    std::int32_t edge = 0;
    const int status = ch_CreateEdge(topology, &edge, startIsSecond ? second : first, startIsSecond ? first : second,
                                     static_cast<std::int32_t>(inner.size()), inner.data(), nullptr);
    if (status != CH_OK) return status;
    const int attrs = applyElementAttrs(topology, kChKindEdge, edge, record);
    target::storeName(topology, kChKindEdge, edge, record.recordName, 1);
    return attrs;
  }
  const std::int32_t edge = target::findNamedEdge(topology, record.recordName, false);
  if (edge == 0) return kMismatch;
  if (record.instruction == kDelete) return markElement(chart, kChKindEdge, edge, record);
  const std::uint16_t stored = target::storedVersion(topology, kChKindEdge, edge);
  if (!versionFits(chart, stored, record.version)) return kMismatch;
  // -1 means the record gives no node for this slot. 0 cannot serve for that, since it is what a
  // failed name search returns.
  std::int32_t firstNode = -1;
  std::int32_t secondNode = -1;
  if (record.nodeFlags & 1) {
    firstNode = target::findNamedNode(topology, record.firstSlot);
    if (firstNode == 0) return kMismatch;
  }
  if (record.nodeFlags & 2) {
    secondNode = target::findNamedNode(topology, record.secondSlot);
    if (secondNode == 0) return kMismatch;
  }
  // The coordinate instruction counts positions among the inner points, so the vertices at the end
  // nodes must be taken off first.
  std::vector<_xy_> inner = innerPoints(topology->tables->edges.records[edge]);
  if (target::applyCoordinates(record, inner, nullptr) != 0) return kMismatch;
  // A count of -1 tells the call below that the record brings no new shape, which differs from 0,
  // a shape without inner points.
  const std::int32_t count = record.coordInstruction != 0 ? static_cast<std::int32_t>(inner.size()) : -1;
  if (firstNode >= 0 || secondNode >= 0 || count >= 0) {
    // The swap applies to unset slots as well. With nodeFlags 9 (bits 8 and 1), firstNode is found
    // and secondNode stays -1, so -1 is passed for the start and the found node becomes the end.
    const int status = ch_SetEdgeGeometry(topology, edge, startIsSecond ? secondNode : firstNode,
                                          startIsSecond ? firstNode : secondNode, count, inner.data(), nullptr);
    if (status != CH_OK) return status;
  }
  const int attrs = applyElementAttrs(topology, kChKindEdge, edge, record);
  target::storeVersion(topology, kChKindEdge, edge, static_cast<std::uint16_t>(stored + 1));
  return attrs;
}

// ---- Objects ---------------------------------------------------------------------------

// The element a pointer names (found: what its name names), with the
// pointer's further bits; 0 when unresolved.
ChElementRef resolvePointer(const ChUpdatePointer& pointer, const target::NamedElements& found) {
  const std::uint32_t extra = pointer.flags & 0xF0u;
  if (pointer.flags & 1) {
    if (found.node) return chMakeRef(found.node, kChKindNode | extra);
    if (found.pointSet) return chMakeRef(found.pointSet, kChKindEdge | extra);
    return 0;
  }
  if (pointer.flags & 2) {
    const std::int32_t edge = found.edge ? found.edge : found.pointSet;
    return edge ? chMakeRef(edge, kChKindEdge | extra) : 0;
  }
  return 0;
}

// Rebuilds the feature's whole element list from its present geometry, changes a range of it, and
// makes new geometry from the result. The change goes into the edit and reaches the table when the
// caller commits.
int applyPointers(_chart_* chart, ChFeatureEdit* edit, const ChUpdateRecord& record) {
  if (record.pointerInstruction == 0) return CH_OK;
  ChTopology* topology = &chart->topology;
  std::vector<ChElementRef> elements = target::geometryElements(topology, edit->record);
  const std::size_t first = record.pointerFirst;
  std::size_t count = record.pointerCount;
  std::vector<ChElementRef> given;
  // A delete needs just a position and a count, so its pointers are not resolved. For the other
  // instructions, one unresolved pointer rejects the record before the list is changed.
  if (record.pointerInstruction != kDelete) {
    const std::vector<target::NamedElements> found = target::findNamedElements(topology, record.pointers, count);
    for (std::uint16_t i = 0; i < count; ++i) {
      const ChElementRef ref = record.pointers ? resolvePointer(record.pointers[i], found[i]) : 0;
      if (ref == 0) return kMismatch;
      given.push_back(ref);
    }
  }
  // A position equal to the size is allowed, so an insert there appends.
  if (first > elements.size()) return kMismatch;
  switch (record.pointerInstruction) {
    case kInsert: elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(first), given.begin(), given.end()); break;
    case kDelete:
      // The count is cut to what is left: with 3 elements, first 2 and count 4, one element is
      // removed.
      count = std::min(count, elements.size() - first);
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(first),
                     elements.begin() + static_cast<std::ptrdiff_t>(first + count));
      break;
    case kModify:
      // Overwriting may run past the end. With 3 elements, first 2 and count 2, the list grows to
      // 4, and the copy fills positions 2 and 3.
      if (elements.size() < first + count) elements.resize(first + count);
      std::copy(given.begin(), given.end(), elements.begin() + static_cast<std::ptrdiff_t>(first));
      break;
    default: return kMismatch;
  }
  // An empty list, or a primitive outside 1 to 3, leaves the feature without geometry; that is a
  // valid result and not a mismatch.
  if (elements.empty() || record.primitive == 0 || record.primitive > 3) {
    const ChElementRef none = 0;
    ch_EditSetGeometry(edit, 0, &none);
    return CH_OK;
  }
  // For primitive 1 this first element is the geometry itself. Primitives 2 and 3 replace it with
  // a newly created line or area built from the full list.
  ChElementRef geometry = elements.front();
  if (record.primitive == 2) {
    std::int32_t line = 0;
    const int status = ch_CreateLine(topology, &line, static_cast<std::int32_t>(elements.size()), elements.data());
    if (status != CH_OK) return status;
    geometry = chMakeRef(line, kChKindLine);
  } else if (record.primitive == 3) {
    const std::int32_t area = ch_AreaFromEdgeChain(topology, static_cast<std::int32_t>(elements.size()), elements.data());
    if (area == 0) return kMismatch;
    geometry = chMakeRef(area, kChKindArea);
  }
  const int status = ch_EditSetGeometry(edit, 1, &geometry);
  return status == -1 ? CH_OK : status;  // -1: the same element again
}

// An attribute of size 0 is deleted and others are replaced. Status -2 ends the loop as lack of
// memory, while other statuses let it go on.
int applyObjectAttrs(ChFeatureEdit* edit, const ChUpdateRecord& record, const DictHandle* dictionary) {
  for (std::uint16_t i = 0; record.attrs && i < record.attrCount; ++i) {
    const ChUpdateAttr& attr = record.attrs[i];
    const auto code = static_cast<std::int16_t>(attr.code);
    const int status = attr.size == 0 ? ch_EditDeleteAttr(&edit->record, code, dictionary, edit->table)
                                      : ch_EditSetAttr(&edit->record, code, attr.data, dictionary, edit->table, kChSetReplace);
    if (status == -2) return CH_NO_MEMORY;
  }
  edit->flags |= kChEditAttributes;
  return CH_OK;
}

// The deletion mark (or, quiet, the value 0) in attribute 133 of the copy.
int setDeletionMark(ChFeatureEdit* edit, std::uint32_t value) {
  // A reference to the edit's own pointer, so that the null set below and a list allocated by the
  // append both land in the edit.
  ChAttrList*& list = edit->block.list;
  // After a result of 0 the list block is freed and the pointer cleared, so that the append starts
  // from null and not from a freed block.
  if (list && ch_AttrListRemove(list, kChDeletionMarkCode) == 0) {
    Tool_HeapFree(edit->table->heap, list);
    list = nullptr;
  }
  // Written lowest byte first whatever the byte order of the machine: 0x01020304 becomes 04 03 02
  // 01.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  constexpr std::uint8_t kInteger = 6;
  if (!ch_AttrListAppend(&list, kChDeletionMarkCode, kInteger, bytes, edit->table->heap)) return CH_NO_MEMORY;
  edit->flags |= kChEditAttributes;
  return CH_OK;
}

// Works on a row in the table and not on an edit, so callers commit the object first. Objects
// linked to must already exist, or the record is a mismatch.
int applyLinks(_chart_* chart, std::int32_t row, const ChUpdateRecord& record) {
  if (record.linkInstruction == 0) return CH_OK;
  ChFeatureTable* table = chart->featureTable;
  std::vector<std::int32_t> rows;
  for (std::uint16_t i = 0; record.links && record.linkInstruction != kDelete && i < record.linkTotal; ++i) {
    const ChFeature* other = target::findFeatureById(table, record.links[i].id);
    if (!other) return kMismatch;
    rows.push_back(ch_FeatureRow(table, other));
  }
  // Positions in the record count from 0 and the call counts from 1, so linkFirst 0 is passed as
  // 1. A delete passes no rows.
  const int status = ch_UpdateFeatureLinks(row, record.linkInstruction, record.linkFirst + 1, record.linkTotal,
                                           rows.empty() ? nullptr : rows.data(), table);
  return status == 0 ? CH_OK : kMismatch;
}

// A line or area the feature stood on and no longer does goes with its users.
void dropFormerGeometry(ChTopology* topology, std::uint32_t kind, ChElementRef former, const ChFeature& now) {
  const std::uint32_t formerKind = former & 0x0F;
  if (kind == 0 || (formerKind != kChKindLine && formerKind != kChKindArea)) return;
  const bool same = (now.flags & kChFeatureGeomKindMask) && (now.geomRef & 0x0F) == formerKind &&
                    chRefIndex(now.geomRef) == chRefIndex(former);
  if (!same) ch_DeleteElement(topology, formerKind, chRefIndex(former), kDeleteWithUsers);
}

// The edit is used up on either path, by the commit or by the cancel. Negative commit results
// become kMismatch and positive ones are passed on.
int commitObject(ChFeatureEdit*& edit) {
  const int status = ch_CommitFeatureEdit(&edit);
  if (status != 0) {
    ch_CancelFeatureEdit(&edit);
    return status < 0 ? kMismatch : status;
  }
  return CH_OK;
}

// Attributes, spatial pointers and group of an insert or modify, committed;
// the edit is cancelled when a step fails.
int commitObjectChanges(_chart_* chart, ChFeatureEdit*& edit, const ChUpdateRecord& record,
                        const DictHandle* dictionary) {
  int status = applyObjectAttrs(edit, record, dictionary);
  if (status == CH_OK) status = applyPointers(chart, edit, record);
  if (status != CH_OK) {
    ch_CancelFeatureEdit(&edit);
    return status;
  }
  if (record.group != 0) ch_SetFeatureTG(&edit->record, record.group);
  return commitObject(edit);
}

// An insert makes a new feature and stores the record number as its user value. Later modify and
// delete records find the feature by that number, and their class code must agree with the stored
// one.
int applyObject(_chart_* chart, const ChUpdateRecord& record) {
  ChFeatureTable* table = chart->featureTable;
  ChTopology* topology = &chart->topology;
  DictHandle* dictionary = target::recordDictionary(chart, record, nullptr);
  if (record.instruction == kInsert) {
    if (target::versionChecksOn(chart) && record.version != 1) return kMismatch;
    if (!dictionary || !Dict_IsObjectCode(record.classCode, dictionary)) return kMismatch;
    ChFeatureEdit* edit = ch_NewFeatureEdit(chart, &record.featureId, record.classCode, dictionary);
    if (!edit) return CH_NO_MEMORY;
    edit->record.version = record.version;
    // Read now because the edit is gone after commitObjectChanges, while the user value and the
    // links still need the row.
    const std::int32_t row = edit->row;
    if (const int status = commitObjectChanges(chart, edit, record, dictionary); status != CH_OK) return status;
    ch_SetFeatureUserValue(ch_FeatureAt(table, row), table, record.recordNumber);
    target::noteUserValue(table, row);
    // Links come last because they are made between table rows, and the new row has to be
    // committed first.
    return applyLinks(chart, row, record);
  }

  ChFeature* stored = target::findFeatureByUserValue(table, record.recordNumber);
  if (!stored || ch_GetFeatureCode(stored) != record.classCode) return kMismatch;
  if (!versionFits(chart, stored->version, record.version)) return kMismatch;
  const std::int32_t row = ch_FeatureRow(table, stored);
  // The geometry is noted before the edit begins, so that after the commit the old line or area
  // can be compared with the new one and dropped.
  const std::uint32_t formerKind = stored->flags & kChFeatureGeomKindMask;
  const ChElementRef former = stored->geomRef;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  if (!edit) return CH_NO_MEMORY;
  // Set on the edit's copy, so a cancelled edit leaves the stored version unchanged and the record
  // can still fit later.
  edit->record.version = record.version;

  if (record.instruction == kDelete) {
    int status = CH_OK;
    // A delete takes one of three forms: in quiet mode the mark attribute gets the value 0, with
    // the option on the feature goes at once, and otherwise it is marked and deleted by
    // ch_FinishUpdate. Quiet mode is tested first and overrides the option.
    if (chart::updates::detail::quietUpdates()) {
      status = setDeletionMark(edit, 0);
    } else if (Tool_GetOption(kChOptionDeleteObjectsAtOnce)) {
      edit->flags |= kChEditDelete;
      if ((status = commitObject(edit)) != CH_OK) return status;
      dropFormerGeometry(topology, formerKind, former, ChFeature{});
      return CH_OK;
    } else {
      status = setDeletionMark(edit, kChDeletionMark);
    }
    if (status != CH_OK) {
      ch_CancelFeatureEdit(&edit);
      return status;
    }
    return commitObject(edit);
  }

  if (const int status = commitObjectChanges(chart, edit, record, dictionary); status != CH_OK) return status;
  const int status = applyLinks(chart, row, record);
  // Done even when the links failed, because the new geometry is already committed by then and the
  // former one may have lost its feature.
  dropFormerGeometry(topology, formerKind, former, *ch_FeatureAt(table, row));
  return status;
}

// ---- The chain of applied updates ------------------------------------------------------------

ChTrackingRecord* trackingOf(_chart_* chart) {
  ChTopology& topology = chart->topology;
  if (!topology.tracking) {
    void* block = Tool_HeapAllocFlags(topology.elementHeap, sizeof(ChTrackingRecord), TOOL_HEAP_ZERO_MEMORY);
    if (block) topology.tracking = new (block) ChTrackingRecord{};
  }
  return topology.tracking;
}

// The tail of the chain is the update in progress or the one finished last, and ch_ApplyUpdateStep
// goes on from it. Null when nothing has been applied.
ChAppliedUpdate* lastApplied(const ChTrackingRecord* tracking) {
  ChAppliedUpdate* node = tracking ? tracking->appliedUpdates : nullptr;
  while (node && node->next) node = node->next;
  return node;
}

// Appends a node with the update's head and its encoded payload.
ChAppliedUpdate* appendApplied(_chart_* chart, const ChUpdateFile& update, const std::uint8_t* payload,
                               std::size_t length) {
  ChTrackingRecord* tracking = trackingOf(chart);
  if (!tracking) return nullptr;
  // One block holds the node and its payload, so the payload lives and is freed together with the
  // node.
  void* block = Tool_HeapAllocFlags(chart->topology.elementHeap, sizeof(ChAppliedUpdate) + length, TOOL_HEAP_ZERO_MEMORY);
  if (!block) return nullptr;
  auto* node = new (block) ChAppliedUpdate{};
  node->form = update.form;
  node->number = update.number;
  node->edition = update.edition;
  node->issueDate = update.issueDate;
  // Bytes and records start as if the whole update were applied. ch_ApplyUpdate sets them back to
  // the first record when more are to follow.
  node->appliedBytes = update.payloadLength;
  node->appliedRecords = update.recordCount;
  node->payloadCrc = update.payloadCrc;
  node->reserved = update.reserved;
  // The payload starts directly behind the node, in the extra bytes allocated above.
  node->payload = reinterpret_cast<std::uint8_t*>(node + 1);
  node->payloadLength = static_cast<std::uint32_t>(length);
  if (length > 0) std::memcpy(node->payload, payload, length);
  if (ChAppliedUpdate* last = lastApplied(tracking)) last->next = node;
  else tracking->appliedUpdates = node;
  return node;
}

// Size of one record in the running byte count, its length plus 4. Records of length 20 and 36
// bring appliedBytes to 24 and then 64. An index past the end counts as 0.
std::uint32_t recordBytes(const ChUpdateFile& update, std::uint32_t index) {
  return index < update.recordCount ? update.updateRecords[index].length + 4u : 0;
}

// ---- Finishing -------------------------------------------------------------------------------

// An issue date from 29991232 on is seconds since 1970: its UTC day, as
// YYYYMMDD.
std::uint32_t issueDay(std::uint32_t issueDate) {
  if (issueDate < kSecondsFrom) return issueDate;
  // Whole days, moved to noon. For 86400000 the division gives day 1000, and the result is
  // 19720927.
  const std::time_t noon = static_cast<std::time_t>(issueDate / 86400) * 86400 + 43200;
  std::tm utc{};
  gmtime_r(&noon, &utc);
  return static_cast<std::uint32_t>((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
}

void setDatasetDates(ChDatasetParams* params, std::uint32_t issueDate) {
  if (!params) return;
  const std::uint32_t day = issueDay(issueDate);
  // A date given in seconds can move the dataset date forward but not back. A date given as a day
  // replaces it even when earlier, unless it is 0.
  if (issueDate >= kSecondsFrom) {
    if (static_cast<std::int32_t>(day) > static_cast<std::int32_t>(params->isdt)) params->isdt = day;
  } else if (day != 0) {
    params->isdt = day;
  }
  // The latest date the dataset knows (offset 164 of the stored record).
  std::uint8_t* latestBytes = params->reserved160.data() + 4;
  std::uint32_t latest = 0;
  // The stored value is four bytes, lowest first, so it is put together by hand. It is raised to
  // the dataset date when that is later and is not lowered.
  for (int i = 0; i < 4; ++i) latest |= static_cast<std::uint32_t>(latestBytes[i]) << (8 * i);
  if (latest < params->isdt) {
    for (int i = 0; i < 4; ++i) latestBytes[i] = static_cast<std::uint8_t>(params->isdt >> (8 * i));
  }
  params->uadt = params->isdt;
}

// The live rows carrying the deletion mark, lowest first: during a run of
// updates only those its index says may carry it are looked at.
std::vector<std::int32_t> markedRows(ChFeatureTable* table, chart::updates::RunIndex* index) {
  std::vector<std::int32_t> marked;
  std::vector<std::int32_t> candidates;
  // When the index cannot answer, the function falls through to a walk over the whole table.
  if (index && index->rowsThatMayBeMarked(candidates)) {
    for (const std::int32_t row : candidates) {
      // Candidates are just possibilities: a row may have been freed or lost its mark since, so
      // both are tested again.
      if (!ch_IsRowFree(table, row) && target::carriesDeletionMark(&table->records[row])) marked.push_back(row);
    }
    return marked;
  }
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (target::carriesDeletionMark(record)) marked.push_back(ch_FeatureRow(table, record));
  }
  return marked;
}

void deleteMarkedObjects(_chart_* chart) {
  ChFeatureTable* table = chart->featureTable;
  chart::updates::RunIndex* index = chart::updates::RunIndex::serving(table);
  // The rows are collected before the first deletion, so the walk over the features does not run
  // on a table that is being changed.
  const std::vector<std::int32_t> marked = markedRows(table, index);
  std::vector<std::int32_t> stillMarked;
  for (auto row = marked.rbegin(); row != marked.rend(); ++row) {
    const ChFeature& record = table->records[*row];
    // Kind and geometry are copied out before the feature is deleted, because record refers to the
    // row that is about to go.
    const std::uint32_t kind = record.flags & kChFeatureGeomKindMask;
    const ChElementRef former = record.geomRef;
    if (ch_DeleteFeature(chart, *row) == 0) dropFormerGeometry(&chart->topology, kind, former, ChFeature{});
    else stillMarked.push_back(*row);
  }
  // Rows that could not be deleted go back to the index, so a later update in the same run looks
  // at them again.
  if (index) index->settleMarks(std::move(stillMarked));
}

// Edges go before nodes because an edge refers to its end nodes. Index 0 is skipped in both loops,
// as 0 means no element in name searches and in an edge's node fields.
void deleteMarkedElements(ChTopology* topology) {
  ChElementTables* t = topology->tables;
  for (std::int32_t edge = t->edges.count - 1; edge >= 1; --edge) {
    // Flags are read at the moment of the visit, since deleting one edge with its users may
    // already have changed others.
    const std::uint16_t flags = t->edges.records[edge].flags;
    if ((flags & kChElemLive) && (flags & kChElemMarked)) ch_DeleteElement(topology, kChKindEdge, edge, kDeleteWithUsers);
  }
  for (std::int32_t node = t->nodes.count - 1; node >= 1; --node) {
    const std::uint8_t flags = t->nodes.records[node].flags;
    if ((flags & kChNodeLive) && (flags & kChNodeMarked)) ch_DeleteNode(topology, node);
  }
}

// For quiet mode: the marked nodes and edges stay in the chart, and without this the next update
// finished outside quiet mode would delete them.
void clearRemovalMarks(ChTopology* topology) {
  ChElementTables* t = topology->tables;
  for (std::int32_t i = 1; i < t->nodes.count; ++i) {
    if (t->nodes.records[i].flags & kChNodeLive) t->nodes.records[i].flags &= static_cast<std::uint8_t>(~kChNodeMarked);
  }
  for (std::int32_t i = 1; i < t->edges.count; ++i) {
    if (t->edges.records[i].flags & kChElemLive) t->edges.records[i].flags &= static_cast<std::uint16_t>(~kChElemMarked);
  }
}

// One setting for the whole process, not per chart. It is read when a delete record is applied and
// again when the update finishes, so it should not change between the two.
bool g_quietUpdates = false;

}  // namespace

namespace chart::updates::detail {

bool quietUpdates() { return g_quietUpdates; }

}  // namespace chart::updates::detail

// Returns the previous mode as 0 or 1, so a caller can switch for a while and then put the old
// mode back.
int ch_SetUpdateQuietMode(int on) {
  const int previous = g_quietUpdates ? 1 : 0;
  g_quietUpdates = on != 0;
  return previous;
}

// The index counts from 0, unlike that of ch_UpdateRecord.
int ch_ApplyUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index) {
  if (!chart || !chart->featureTable || !chart->topology.tables || !update || index >= update->recordCount) {
    return kMismatch;
  }
  const ChUpdateRecord record = update->updateRecords[index];
  // Created after the checks above, since its constructor uses the chart's feature table. It ends
  // after the record function has returned, on failure too.
  const RecordScope scope(chart);
  switch (record.kind) {
    case kChKindNode: return applyNode(chart, record);
    case kChKindEdge: return applyEdge(chart, record);
    case kChKind3DEdge: return applyPointSet(chart, record, 0);
    case 64: return applyObject(chart, record);
    // Records of other kinds are accepted without effect, so they do not stop an update.
    default: return CH_OK;
  }
}

// Starts an update: checks that it fits, applies the first record and adds the update to the
// chain. The remaining records are applied one by one through ch_ApplyUpdateStep.
int ch_ApplyUpdate(_chart_* chart, ChUpdateFile* update, int mode) {
  if (!chart || !chart->topology.tables || !chart->featureTable || !update) return kMismatch;
  const ChElementTables* tables = chart->topology.tables;
  if (tables->edition == 0) return kChUpdateNoEdition;
  // Updates must come without gaps: with lastUpdate 4, just number 5 is accepted.
  if (static_cast<std::uint32_t>(tables->lastUpdate) + 1 != update->number) return kChUpdateNotNext;
  // A table edition of -1 accepts an update of whatever edition, while 0 was refused above.
  if (tables->edition != -1 && static_cast<std::uint32_t>(tables->edition) != update->edition) {
    return kChUpdateEditionMismatch;
  }
  int firstError = CH_OK;
  if (mode != kChApplyNone && update->recordCount > 0) {
    firstError = ch_ApplyUpdateRecord(chart, update, 0);
    // In stop mode a failure returns before the chain is touched, so the update does not count as
    // started.
    if (firstError != CH_OK && mode == kChApplyStop) return firstError;
  }
  std::size_t length = 0;
  std::uint8_t* payload = ch_EncodeUpdate(chart, update, &length);
  if (!payload) return CH_NO_MEMORY;
  ChAppliedUpdate* node = appendApplied(chart, *update, payload, length);
  Tool_HeapFree(chart->topology.elementHeap, payload);
  if (!node) return CH_NO_MEMORY;
  // An update with no record or one record has nothing left for a step, so it is finished here.
  // Completion is reported in place of a record error.
  if (update->recordCount < 2) {
    ch_FinishUpdate(chart, node);
    return kChUpdateComplete;
  }
  node->appliedRecords = 1;
  node->appliedBytes = recordBytes(*update, 0);
  return mode == kChApplyContinue ? firstError : CH_OK;
}

// The caller must pass the same update that ch_ApplyUpdate started, because the position comes
// from the last node of the chain and the two are not compared.
int ch_ApplyUpdateStep(_chart_* chart, ChUpdateFile* update, int mode) {
  if (!chart || !update) return kChUpdateNotNext;
  ChAppliedUpdate* node = lastApplied(chart->topology.tracking);
  if (!node || node->appliedRecords >= update->recordCount) return kChUpdateNotNext;
  // The number of records applied is also the index of the next one: after ch_ApplyUpdate it is 1,
  // which is the second record.
  const std::uint32_t index = node->appliedRecords;
  int error = CH_OK;
  if (mode != kChApplyNone) {
    error = ch_ApplyUpdateRecord(chart, update, index);
    // The counters have not moved yet, so after a stop the next call tries the same record again.
    if (error != CH_OK && mode == kChApplyStop) return error;
  }
  ++node->appliedRecords;
  node->appliedBytes += recordBytes(*update, index);
  if (node->appliedRecords == update->recordCount) {
    ch_FinishUpdate(chart, node);
    return kChUpdateComplete;
  }
  return mode == kChApplyContinue ? error : CH_OK;
}

void ch_FinishUpdate(_chart_* chart, ChAppliedUpdate* applied) {
  if (!chart || !applied || !chart->featureTable || !chart->topology.tables) return;
  ChFeatureTable* table = chart->featureTable;
  setDatasetDates(table->datasetParams, applied->issueDate);
  if (ChDatasetParams* params = table->datasetParams) {
    const std::string number = std::to_string(applied->number);
    // The new text is allocated before the old one is freed, so updn keeps its old value if memory
    // runs out. Both come from the process heap, not from the table's heap.
    if (char* text = Tool_HeapStrDup(Tool_ProcessHeap(), number.c_str())) {
      if (params->updn) Tool_HeapFree(Tool_ProcessHeap(), params->updn);
      params->updn = text;
    }
  }
  // This lets the next update pass the number check in ch_ApplyUpdate.
  ++chart->topology.tables->lastUpdate;

  // Tracking is detached while marks are cleared or marked objects and elements are deleted, as it
  // is while a record is applied, and is put back before the duplicate is renewed.
  ChTrackingRecord* tracking = chart->topology.tracking;
  chart->topology.tracking = nullptr;
  if (g_quietUpdates) {
    clearRemovalMarks(&chart->topology);
  } else {
    // With the option on, applyObject has already deleted the objects, so there are no marks to
    // look for. Objects go before elements because deleting a feature can also take its line or
    // area.
    if (!Tool_GetOption(kChOptionDeleteObjectsAtOnce)) deleteMarkedObjects(chart);
    deleteMarkedElements(&chart->topology);
  }
  chart->topology.tracking = tracking;
  // The duplicate reflects the chart before this update, so it is closed and made again from the
  // updated chart.
  if (tracking && tracking->duplicate) {
    ch_CloseChart(tracking->duplicate);
    tracking->duplicate = ch_CreateDuplicate(nullptr, chart);
  } else if (tracking && tracking->savedDuplicate) {
    ch_KeepBaselineSaved(chart);
  }
  // Comes last so that the changes made by the deletions above fall inside the log that is being
  // ended.
  ch_StopChangeLog(&chart->topology);
}
