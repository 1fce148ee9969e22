// The element recorders: one update instruction (or a few) per element
// operation of a tracked chart.

#include "chart/updates/change_recorders.h"

#include <algorithm>
#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/edit_recorders.h"
#include "chart/model/element_attrs.h"
#include "chart/model/feature_table.h"
#include "chart/updates/detail/recording.h"

namespace {

using chart::model::EditPhase;
using chart::updates::detail::appendInstruction;
using chart::updates::detail::elementName;
using chart::updates::detail::Instruction;
using chart::updates::detail::NamedKind;
using chart::updates::detail::namedKindOfEdge;
using chart::updates::detail::raiseElementVersion;

// These number the coordinate part in the same way as the instruction itself: 1 for what is
// created, 2 for deleted, 3 for changed.
constexpr std::uint8_t kCoordinatesInsert = 1;
constexpr std::uint8_t kCoordinatesDelete = 2;
constexpr std::uint8_t kCoordinatesModify = 3;

// Fills only the head that all element instructions share. Callers add node slots, coordinates or
// attributes; a part they leave alone keeps the defaults of Instruction.
Instruction elementInstruction(std::uint8_t instruction, std::uint8_t kind, ChRecordName name, std::uint16_t version) {
  Instruction out;
  out.fields.instruction = instruction;
  out.fields.kind = kind;
  out.fields.recordName = name;
  out.fields.version = version;
  return out;
}

const ChEdgeRecord& edgeRecord(const ChTopology* topology, std::int32_t edge) { return topology->tables->edges.records[edge]; }

// The inner vertices of an edge (its end nodes' positions left out) as an
// insert from index 0, or no coordinate part without inner vertices.
void putInnerVertices(const ChTopology* topology, std::int32_t edge, Instruction& out) {
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  const std::int32_t first = record.beginNode != 0 ? 1 : 0;
  // With 5 vertices and a node at both ends, first is 1 and inner is 3, so vertices 1 to 3 are
  // written and the receiver counts them from 0. With both ends free, all 5 are written.
  const std::int32_t inner = record.vertexCount - first - (record.endNode != 0 ? 1 : 0);
  if (inner <= 0) return;
  out.fields.coordInstruction = kCoordinatesInsert;
  out.fields.coordFirst = 0;
  out.fields.coordCount = static_cast<std::uint16_t>(inner);
  out.coords.assign(record.vertices + first, record.vertices + first + inner);
}

// A node's one coordinate pair as the coordinate part.
void putNodePoint(const ChTopology* topology, std::int32_t node, std::uint8_t instruction, Instruction& out) {
  const ChNodeRecord& record = topology->tables->nodes.records[node];
  out.fields.coordInstruction = instruction;
  out.fields.coordCount = 1;
  out.coords.push_back(_xy_{record.x, record.y});
}

// A free end has node 0 and gets an empty name, so elementName is asked only about real nodes.
ChRecordName nodeName(ChTopology* topology, std::int32_t node) {
  return node > 0 ? elementName(topology, NamedKind::Node, node) : ChRecordName{};
}

// ---- Nodes -------------------------------------------------------------------------------

int recordNodeCreated(ChTopology* topology, std::int32_t node) {
  // A new element starts its own version count, so the instruction carries a fixed 1 instead of a
  // raised version as in the move and delete recorders.
  chart::updates::detail::setNewElementVersion(topology, kChKindNode, node);
  Instruction out = elementInstruction(1, kChKindNode, elementName(topology, NamedKind::Node, node), 1);
  putNodePoint(topology, node, kCoordinatesInsert, out);
  return appendInstruction(topology, out);
}

int recordNodeMoved(ChTopology* topology, std::int32_t node) {
  const ChRecordName name = elementName(topology, NamedKind::Node, node);
  // The raised version goes straight into the instruction, which keeps the element and the journal
  // in step. Raising it a second time for the same instruction would break that.
  Instruction out = elementInstruction(3, kChKindNode, name, raiseElementVersion(topology, kChKindNode, node));
  putNodePoint(topology, node, kCoordinatesModify, out);
  return appendInstruction(topology, out);
}

// A delete needs no coordinates, only name and version. Both are looked up through the node's
// index, so this must run while the node still has its row.
int recordNodeDeleted(ChTopology* topology, std::int32_t node) {
  const ChRecordName name = elementName(topology, NamedKind::Node, node);
  return appendInstruction(topology, elementInstruction(2, kChKindNode, name, raiseElementVersion(topology, kChKindNode, node)));
}

// ---- Edges -------------------------------------------------------------------------------

int recordEdgeCreated(ChTopology* topology, std::int32_t edge) {
  chart::updates::detail::setNewElementVersion(topology, kChKindEdge, edge);
  Instruction out = elementInstruction(1, kChKindEdge, elementName(topology, NamedKind::Edge, edge), 1);
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  // Both slots name the nodes, the first is the start node.
  out.fields.nodeFlags = static_cast<std::uint8_t>((record.beginNode ? 1 : 0) | (record.endNode ? 2 : 0) | 4);
  out.fields.firstSlot = nodeName(topology, record.beginNode);
  out.fields.secondSlot = nodeName(topology, record.endNode);
  putInnerVertices(topology, edge, out);
  return appendInstruction(topology, out);
}

// Unlike recordEdgeCreated, this writes the full vertex list with one z per vertex, ends included,
// and sets no node slots. The version is kept under kChKindEdge, because 3D edges share the edge
// table, while the instruction itself says kChKind3DEdge.
int recordEdge3DCreated(ChTopology* topology, std::int32_t edge) {
  chart::updates::detail::setNewElementVersion(topology, kChKindEdge, edge);
  Instruction out = elementInstruction(1, kChKind3DEdge, elementName(topology, NamedKind::Edge3D, edge), 1);
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  out.fields.coordInstruction = kCoordinatesInsert;
  out.fields.coordCount = static_cast<std::uint16_t>(record.vertexCount);
  out.coords.assign(record.vertices, record.vertices + record.vertexCount);
  const std::int32_t* depths = chEdgeDepths(record);
  out.depths.assign(depths, depths + record.vertexCount);
  return appendInstruction(topology, out);
}

int recordEdgeDeleted(ChTopology* topology, std::int32_t edge) {
  // The table doesn't separate 2D from 3D edges, so the edge itself is asked which kind of name
  // and instruction it needs.
  const NamedKind named = namedKindOfEdge(topology, edge);
  const std::uint8_t kind = named == NamedKind::Edge3D ? kChKind3DEdge : kChKindEdge;
  return appendInstruction(
      topology, elementInstruction(2, kind, elementName(topology, named, edge), raiseElementVersion(topology, kChKindEdge, edge)));
}

// First half of replacing a 2D edge's vertices: it deletes the old inner ones, and
// recordEdgeGeometrySet then inserts the new ones from index 0. The count is read from the record,
// so this must run while the record still holds the old vertices and nodes.
int recordEdgeGeometryClearing(ChTopology* topology, std::int32_t edge, bool verticesReplaced) {
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  const std::int32_t inner = record.vertexCount - (record.beginNode ? 1 : 0) - (record.endNode ? 1 : 0);
  // Returning before elementInstruction matters: nothing is written, so the version must not rise
  // either.
  if (!verticesReplaced || inner <= 0) return 0;
  Instruction out = elementInstruction(3, kChKindEdge, elementName(topology, NamedKind::Edge, edge),
                                       raiseElementVersion(topology, kChKindEdge, edge));
  out.fields.coordInstruction = kCoordinatesDelete;
  out.fields.coordCount = static_cast<std::uint16_t>(inner);
  return appendInstruction(topology, out);
}

// Second half of a geometry change, run once the record holds the new state, since node names and
// vertices are read from it. Only the parts that changed are put in the instruction.
int recordEdgeGeometrySet(ChTopology* topology, std::int32_t edge, bool beginChanged, bool endChanged,
                          bool verticesChanged) {
  if (!beginChanged && !endChanged && !verticesChanged) return 0;
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  Instruction out = elementInstruction(3, kChKindEdge, elementName(topology, NamedKind::Edge, edge),
                                       raiseElementVersion(topology, kChKindEdge, edge));
  // 5 is the start node's bit 1 together with the bit 4 that recordEdgeCreated also sets; 2 is the
  // end node's bit. A change of both ends gives 7, of the end node alone 2. An end that has become
  // free keeps its bit but gets an empty name.
  out.fields.nodeFlags = static_cast<std::uint8_t>((beginChanged ? 5 : 0) | (endChanged ? 2 : 0));
  if (beginChanged) out.fields.firstSlot = nodeName(topology, record.beginNode);
  if (endChanged) out.fields.secondSlot = nodeName(topology, record.endNode);
  // If the new list has no inner vertices, no coordinate part is added and the earlier delete
  // alone leaves the edge without any.
  if (verticesChanged) putInnerVertices(topology, edge, out);
  return appendInstruction(topology, out);
}

// A 3D edge's new points: those both lengths share modified, then the
// surplus inserted or the shortfall deleted.
int recordEdge3DPointsSet(ChTopology* topology, std::int32_t edge, std::int32_t oldCount) {
  const ChEdgeRecord& record = edgeRecord(topology, edge);
  const ChRecordName name = elementName(topology, NamedKind::Edge3D, edge);
  const std::int32_t newCount = record.vertexCount;
  // From 5 to 7 points, 0 to 4 are modified and 2 are inserted at 5. From 5 to 3, points 0 to 2
  // are modified and 2 are deleted at 3. With equal counts there is just the modify.
  const std::int32_t shared = std::min(oldCount, newCount);
  const std::int32_t* depths = chEdgeDepths(record);
  // Writes one instruction for a run of points. Each call raises the edge's version, so a change
  // of length from a non-empty list takes two versions. A delete carries just the first index and
  // the count, since the record no longer has those points.
  auto points = [&](std::uint8_t instruction, std::int32_t first, std::int32_t count) {
    Instruction out = elementInstruction(3, kChKind3DEdge, name, raiseElementVersion(topology, kChKindEdge, edge));
    out.fields.coordInstruction = instruction;
    out.fields.coordFirst = static_cast<std::uint16_t>(first);
    out.fields.coordCount = static_cast<std::uint16_t>(count);
    if (instruction != kCoordinatesDelete) {
      out.coords.assign(record.vertices + first, record.vertices + first + count);
      out.depths.assign(depths + first, depths + first + count);
    }
    return appendInstruction(topology, out);
  };
  int status = shared > 0 ? points(kCoordinatesModify, 0, shared) : 0;
  // A later step runs only if the one before it was written, because its first index counts on the
  // modify having gone through.
  if (status == 0 && newCount > oldCount) status = points(kCoordinatesInsert, shared, newCount - oldCount);
  if (status == 0 && newCount < oldCount) status = points(kCoordinatesDelete, shared, oldCount - newCount);
  return status;
}

// ---- Attributes ----------------------------------------------------------------------------

int recordAttrChange(ChTopology* topology, std::uint32_t variant, std::int32_t index, std::uint16_t code,
                     const void* data, std::size_t length) {
  // A variant that is neither a node nor a 3D edge is treated as a plain edge. The variant goes
  // into the instruction, while tableKind picks the table that holds the version, which is the
  // edge table for both edge kinds.
  const NamedKind named = variant == kChKindNode ? NamedKind::Node
                          : variant == kChKind3DEdge ? NamedKind::Edge3D
                                                     : NamedKind::Edge;
  const std::uint32_t tableKind = named == NamedKind::Node ? kChKindNode : kChKindEdge;
  Instruction out = elementInstruction(3, static_cast<std::uint8_t>(variant), elementName(topology, named, index),
                                       raiseElementVersion(topology, tableKind, index));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Null data is written as an attribute with an empty value, so the entry still names the code
  // that changed.
  out.attrs.push_back({code, data ? std::vector<std::uint8_t>(bytes, bytes + length) : std::vector<std::uint8_t>{}});
  out.fields.attrCount = 1;
  return appendInstruction(topology, out);
}

// ---- Lines and areas -----------------------------------------------------------------------

// A feature that stands on a line or area, and where the element's pointers
// begin in its pointer list.
struct PointerUser {
  std::int32_t row;
  std::uint16_t first;
};

// Finds users in two ways: features that stand on the line itself, whose pointers start at 0, and
// features on an area that has the line as a ring, where the start depends on the rings before it.
std::vector<PointerUser> lineUsers(ChTopology* topology, std::int32_t line) {
  std::vector<PointerUser> users;
  const ChElementTables* t = topology->tables;
  // Index 0 is refused along with those out of range, so real lines start at 1.
  if (!t->lines.crossRefs || line <= 0 || line >= t->lines.count) return users;
  const ChCrossRef& refs = t->lines.crossRefs[line];
  for (std::int32_t i = 0; refs.featureUsers && i < refs.featureUserCount; ++i) {
    users.push_back({static_cast<std::int32_t>(refs.featureUsers[i]), 0});
  }
  for (std::int32_t i = 0; refs.elementUsers && i < refs.elementUserCount; ++i) {
    const auto area = static_cast<std::int32_t>(refs.elementUsers[i]);
    if (area <= 0 || area >= t->areas.count || !t->areas.crossRefs) continue;
    // The pointers of the rings before the line come first.
    std::size_t first = 0;
    const ChAreaRecord& record = t->areas.records[area];
    for (std::int32_t r = 0; r < record.refCount; ++r) {
      const ChElementRef ref = record.refs[r];
      // Ring references carry check bits in their low byte: only bit 2
      // (an edge) tells the kind.
      const bool edgeRing = (ref & kChKindEdge) != 0;
      // An edge ring with the same number is no match, because edges and lines are numbered in
      // separate tables. If the rings before the line give 3 and 1 pointers, the loop stops here
      // with first at 4.
      if (!edgeRing && chRefIndex(ref) == line) break;
      // The reference is built anew from index and kind, which keeps the check bits out of the
      // lookup.
      first += chart::updates::detail::geometryPointers(topology, chMakeRef(chRefIndex(ref), edgeRing ? kChKindEdge : kChKindLine))
                   .size();
    }
    const ChAreaCrossRef& areaUsers = t->areas.crossRefs[area];
    for (std::int32_t f = 0; areaUsers.featureUsers && f < areaUsers.featureUserCount; ++f) {
      users.push_back({static_cast<std::int32_t>(areaUsers.featureUsers[f]), static_cast<std::uint16_t>(first)});
    }
  }
  return users;
}

// Only features that stand directly on the area count, and their pointers start at 0.
std::vector<PointerUser> areaUsers(ChTopology* topology, std::int32_t area) {
  std::vector<PointerUser> users;
  const ChElementTables* t = topology->tables;
  if (!t->areas.crossRefs || area <= 0 || area >= t->areas.count) return users;
  const ChAreaCrossRef& refs = t->areas.crossRefs[area];
  for (std::int32_t i = 0; refs.featureUsers && i < refs.featureUserCount; ++i) {
    users.push_back({static_cast<std::int32_t>(refs.featureUsers[i]), 0});
  }
  return users;
}

// Before the edit the element's pointers are deleted from every user, after
// it the new ones inserted at the same place.
int recordPointerChange(ChTopology* topology, ChElementRef element, const std::vector<PointerUser>& users, EditPhase phase) {
  const _chart_* chart = topology->owner;
  if (!chart || !chart->featureTable || users.empty()) return 0;
  // The list reflects the element at the moment of the call: the old pointers before the edit, the
  // new ones after it. Both calls are needed, since the two counts may differ.
  const std::vector<ChUpdatePointer> pointers = chart::updates::detail::geometryPointers(topology, element);
  for (const PointerUser& user : users) {
    ChFeatureTable* table = chart->featureTable;
    ChFeature* record = ch_FeatureAt(table, user.row);
    // A free row has no feature to update, so it must be passed over before the version is bumped.
    if (ch_IsRowFree(table, user.row)) continue;
    // The version is bumped in both phases, so a single edit of a line or area bumps each user
    // twice.
    ch_BumpFeatureVersion(record);
    Instruction out = chart::updates::detail::objectInstruction(table, record, user.row, table->ids[user.row], 3);
    // 2 deletes and 1 inserts. The delete needs only position and count, so the pointers
    // themselves are attached just for the insert.
    out.fields.pointerInstruction = phase == EditPhase::Before ? 2 : 1;
    out.fields.pointerFirst = user.first;
    out.fields.pointerCount = static_cast<std::uint16_t>(pointers.size());
    if (phase == EditPhase::After) out.pointers = pointers;
    // The first failure ends the loop, and users handled before it keep the instructions already
    // written for them.
    if (const int status = appendInstruction(topology, out); status != 0) return status;
  }
  return 0;
}

int recordLineEdited(ChTopology* topology, std::int32_t line, EditPhase phase) {
  return recordPointerChange(topology, chMakeRef(line, kChKindLine), lineUsers(topology, line), phase);
}

int recordAreaEdited(ChTopology* topology, std::int32_t area, EditPhase phase) {
  return recordPointerChange(topology, chMakeRef(area, kChKindArea), areaUsers(topology, area), phase);
}

// The entries are matched to the hooks by position alone. Several recorders have the same
// signature, such as recordNodeMoved and recordNodeDeleted, so a swapped pair would compile and
// write the wrong instruction.
constexpr chart::model::EditRecorders kRecorders{
    recordNodeCreated,        recordNodeMoved,          recordNodeDeleted,    recordEdgeCreated,
    recordEdge3DCreated,      recordEdgeDeleted,        recordEdgeGeometryClearing,
    recordEdgeGeometrySet,    recordEdge3DPointsSet,    recordLineEdited,     recordAreaEdited,
};

}  // namespace

namespace chart::updates {

// The table has static storage, so its address stays valid for the whole run. Repeated calls set
// the same hooks again, which lets each start of tracking call this.
void installChangeRecorders() {
  chart::model::setEditRecorders(&kRecorders);
  chart::model::setAttrChangeRecorder(recordAttrChange);
}

}  // namespace chart::updates
