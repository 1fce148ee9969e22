// VRID field: RCNM b11, RCID b14, RVER b12, RUIN b11, field terminator.
// Element identifier made from it: RCNM, RCID (4 bytes), RVER (2 bytes),
// RUIN, three zero bytes.

#include "formats/s57/vector_records.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_marks.h"
#include "formats/s57/coordinates.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/edge_nodes.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57/vector_attributes.h"
#include "formats/s57log/s57_log.h"

namespace formats::s57 {

namespace {

// Turns one vector record into a node, an edge or a 3D point set of the cell's topology. The
// record's name is decoded and checked first, then the edge's node pointers are resolved, then the
// coordinate fields decide which maker runs. The maker creates the element, names it with the
// identifier built from VRID and raises the cell's counters; the attributes follow, as they need
// the new element's index. Makers leave their errors pending, and the closing report writes them
// under the record's name.
constexpr std::uint8_t kEdgeName = kChRecordEdge;
// Set on nodes and point sets that come from a connected node record, and on edges whose
// nodes.endFirst is true, so its meaning depends on the kind of element.
constexpr std::uint8_t kConnectedFlag = 8;

// Starts zeroed because readVrid may report a bad field tag before VRID is decoded; such a message
// carries name 0 and number 0.
struct Vrid {
  std::uint8_t rcnm = 0;
  std::uint32_t rcid = 0;
  std::uint16_t rver = 0;
  std::uint8_t ruin = 0;
};

// Callers have already refused unknown RCNM values, so the default case stands for edges.
const char* namePrefix(std::uint8_t rcnm) {
  switch (rcnm) {
    case kChRecordIsolatedNode: return "VI";
    case kChRecordConnectedNode: return "VC";
    default: return "VE";
  }
}

bool allowedVectorField(const std::string& tag) {
  return Iso8211_IsTag(tag, "VRID") || Iso8211_IsTag(tag, "ATTV") || Iso8211_IsTag(tag, "VRPT") ||
         Iso8211_IsTag(tag, "SG2D") || Iso8211_IsTag(tag, "SG3D");
}

// Reports (with the record's name, once known) and clears a pending message.
void reportPending(CellContext& cell, const Iso8211Record& record, const Vrid& vrid) {
  S57Log_Report(cell.fileName.c_str(), record.fileOffset, vrid.rcnm, vrid.rcid, -1, 0);
  // Cleared at once so that the message is not reported again for a later record.
  S57Log_ClearError();
}

void report(CellContext& cell, const Iso8211Record& record, const Vrid& vrid, int code, const std::string& text,
            int check) {
  reportAtRecord(cell, record, vrid.rcnm, vrid.rcid, code, text, check);
}

// Bytes are placed low first whatever the host's byte order. RCNM 110, RCID 258, RVER 1, RUIN 1
// gives 110, 2, 1, 0, 0, 1, 0, 1 and then zeros. Version and instruction are part of the
// identifier, so the same RCID with another RVER is a different name.
std::array<std::uint8_t, kChElementIdSize> identifierOf(const Vrid& vrid) {
  std::array<std::uint8_t, kChElementIdSize> id{};
  id[0] = vrid.rcnm;
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(vrid.rcid >> (8 * i));
  id[5] = static_cast<std::uint8_t>(vrid.rver);
  id[6] = static_cast<std::uint8_t>(vrid.rver >> 8);
  id[7] = vrid.ruin;
  return id;
}

// An edge's identifier is looked up among the edges and then among the nodes, a node's among the
// nodes only. RCNM is the first byte, so an isolated and a connected node may share an RCID
// without clashing.
bool nameTaken(const CellContext& cell, const Vrid& vrid) {
  const auto id = identifierOf(vrid);
  if (vrid.rcnm == kEdgeName && findNamedEdge(cell, id.data()) != 0) return true;
  return findNamedNode(cell, id.data()) != 0;
}

// Names a made element and sets the flag byte of its identifier record.
void nameElement(CellContext& cell, std::uint32_t kind, std::int32_t index, const Vrid& vrid, bool flagged) {
  const auto id = identifierOf(vrid);
  nameCellElement(cell, kind, index, id.data());
  if (!flagged) return;
  // A 3D point set has its own kind when it is named, but its identifier record is looked up in
  // the edge table.
  const std::uint32_t table = kind == kChKindNode ? kChKindNode : kChKindEdge;
  // Index 0 means the identifier was not found, and then no flag is set.
  if (const std::int32_t named = findNamedElement(cell, table, id.data(), kChElementIdSize)) {
    chart::model::setIdentifierFlag(cell.topology, table, named, kConnectedFlag);
  }
}

// Called once per record made, so a point set counts as one node however many points it holds.
void countNode(CellContext& cell, const Vrid& vrid) {
  ++cell.counts[vrid.rcnm == kChRecordConnectedNode ? kNocn : kNoin];
}

// Checks the fields and decodes VRID; false when the record is dropped.
bool readVrid(CellContext& cell, const Iso8211Record& record, Vrid& vrid) {
  // Starts at 1: the first directory entry is not checked against the allowed tags.
  for (std::size_t i = 1; i < record.entries.size(); ++i) {
    const std::string& tag = record.entries[i].tag;
    if (allowedVectorField(tag)) continue;
    const std::string text = "field tag " + tag.substr(0, 4);
    // A foreign tag is only reported and the record is still read. A tag containing "2D" is
    // reported under check 23, others under 0.
    report(cell, record, vrid, kMsgBadVectorFieldTag, text, text.find("2D") != std::string::npos ? 23 : 0);
  }
  const Iso8211DirEntry* field = Iso8211_FindField("VRID", &record);
  // A record without VRID is dropped with no message from here.
  if (!field) return false;
  FieldReader reader(record.fieldBytes(*field), static_cast<std::size_t>(field->length));
  vrid.rcnm = reader.b11();
  vrid.rcid = reader.b14();
  vrid.rver = reader.b12();
  vrid.ruin = reader.b11();
  // The four reads take 8 bytes, so the terminator must come next; a shorter or longer field drops
  // the record.
  if (!reader.atFieldEnd()) {
    report(cell, record, vrid, kMsgBadBinaryRecord, "", 0);
    return false;
  }
  // A bad RCID is reported, but the record goes on to make its element, as it does with a RUIN
  // other than 1 (insert).
  if (vrid.rcid == detail::kRcidZero || vrid.rcid == detail::kRcidReserved) {
    report(cell, record, vrid, kMsgOutOfRange, "RCID", 5);
  }
  if (vrid.ruin != 1) report(cell, record, vrid, kMsgBadVectorInstruction, "bin." + std::to_string(vrid.ruin), 0);
  // An unknown RCNM drops the record, because the choice between node and edge depends on it.
  if (vrid.rcnm != kChRecordIsolatedNode && vrid.rcnm != kChRecordConnectedNode && vrid.rcnm != kEdgeName) {
    char text[32];
    std::snprintf(text, sizeof text, "%u-%010lu", vrid.rcnm, static_cast<unsigned long>(vrid.rcid));
    report(cell, record, vrid, kMsgBadRcnm, text, 4);
    return false;
  }
  // A duplicate name is reported only; the second element is still made under the same identifier.
  if (nameTaken(cell, vrid)) {
    char text[32];
    std::snprintf(text, sizeof text, "%s-%010ld", namePrefix(vrid.rcnm), static_cast<long>(vrid.rcid));
    report(cell, record, vrid, kMsgNameNotUnique, text, 3);
  }
  return true;
}

// Each maker returns the index of the element it made, 0 when none.
std::int32_t makePointSet(CellContext& cell, const Iso8211Record& record, const Vrid& vrid) {
  std::vector<_xy_> points;
  std::vector<std::int32_t> depths;
  if (!S57_ReadCoords3D(record, cell.somf, points, depths)) return 0;
  // Points outside the limits do not stop the set from being made. The message is reported now,
  // before the engine call can set another.
  if (S57_CheckCellLimits(cell, points) != 0) reportPending(cell, record, vrid);
  std::int32_t index = 0;
  const int result =
      ch_CreateEdge3D(cell.topology, &index, static_cast<std::int32_t>(points.size()), points.data(), depths.data());
  if (result != CH_OK) {
    // The engine's result is added to a base, so each kind of element has its own range of message
    // codes.
    S57Log_SetError(kMsgPointSetEngineBase + result, nullptr, 0);
    return 0;
  }
  nameElement(cell, kChKind3DEdge, index, vrid, vrid.rcnm == kChRecordConnectedNode);
  countNode(cell, vrid);
  return index;
}

std::int32_t makeNode(CellContext& cell, const std::vector<_xy_>& points, const Vrid& vrid) {
  if (points.size() != 1) return 0;  // a node record of several points makes nothing
  std::int32_t index = 0;
  const bool connected = vrid.rcnm == kChRecordConnectedNode;
  // The two calls create different node types, but both are named and attributed as kChKindNode.
  const int result = connected ? ch_CreateConnectedNode(cell.topology, &index, points[0])
                               : ch_CreateNode(cell.topology, &index, points[0]);
  if (result != CH_OK) {
    S57Log_SetError(kMsgNodeEngineBase + result, nullptr, 0);
    return 0;
  }
  nameElement(cell, kChKindNode, index, vrid, connected);
  countNode(cell, vrid);
  return index;
}

// The inner points lie between the two nodes that VRPT gave and do not include them. With none,
// the engine gets a count of 0 and a null pointer.
std::int32_t makeEdge(CellContext& cell, const std::vector<_xy_>& inner, const EdgeNodes& nodes, const Vrid& vrid) {
  std::int32_t index = 0;
  const int result = ch_CreateEdge(cell.topology, &index, nodes.begin, nodes.end,
                                   static_cast<std::int32_t>(inner.size()), inner.empty() ? nullptr : inner.data(),
                                   nullptr);
  if (result != CH_OK) {
    S57Log_SetError(kMsgEdgeEngineBase + result, nullptr, 0);
    return 0;
  }
  nameElement(cell, kChKindEdge, index, vrid, nodes.endFirst);
  ++cell.counts[kNoed];
  return index;
}

// The ATTV fields of a made element: an edge or point set as an edge, else a node.
void readAttributes(CellContext& cell, const Iso8211Record& record, std::uint32_t kind, std::int32_t index) {
  // Index 0 means no element was made, so there is nothing to hold the attributes.
  if (index == 0 || !cell.dictionary) return;
  for (const Iso8211DirEntry& entry : record.entries) {
    if (Iso8211_IsTag(entry.tag, "ATTV")) S57_VectorAttributes(cell, cell.dictionary, record, entry, kind, index);
  }
}

}  // namespace

void S57_VectorRecord(CellContext& cell, const Iso8211Record& record) {
  Vrid vrid;
  if (!readVrid(cell, record, vrid)) return;
  const bool isEdge = vrid.rcnm == kEdgeName;
  const bool hasPointers = Iso8211_FindField("VRPT", &record) != nullptr;
  EdgeNodes nodes;
  if (hasPointers && !isEdge) {
    char text[32];
    std::snprintf(text, sizeof text, "%s-%010lu", namePrefix(vrid.rcnm), static_cast<unsigned long>(vrid.rcid));
    report(cell, record, vrid, kMsgPointerFromNode, text, 21);
    return;
  }
  // Pointers are resolved before coordinates are read, so an edge whose nodes fail is dropped with
  // nothing created.
  if (hasPointers && !S57_EdgeNodes(record, &cell, nodes)) {
    reportPending(cell, record, vrid);
    return;
  }
  const bool has2D = Iso8211_FindField("SG2D", &record) != nullptr;
  const bool has3D = Iso8211_FindField("SG3D", &record) != nullptr;
  std::int32_t made = 0;
  // The kind is used for attributes only: a 3D point set takes them as an edge even when its
  // record is a node.
  const std::uint32_t kind = isEdge || has3D ? kChKindEdge : kChKindNode;
  if (has2D && has3D) {
    S57Log_SetError(kMsgBothCoordinateFields, nullptr, 0);
  } else if (has3D) {
    made = makePointSet(cell, record, vrid);
  } else if (!has2D) {
    // Pointers at this point imply an edge, since nodes with VRPT were refused above. Such an edge
    // has no inner points and runs straight from node to node.
    if (hasPointers) made = makeEdge(cell, {}, nodes, vrid);
    else S57Log_SetError(kMsgNoGeometry, nullptr, 23);
  } else {
    // The record's points, in a list the thread keeps from record to record.
    thread_local std::vector<_xy_> points;
    if (S57_ReadCoords2D(record, points)) {
      if (S57_CheckCellLimits(cell, points) != 0) reportPending(cell, record, vrid);
      if (!isEdge) made = makeNode(cell, points, vrid);
      else if (!hasPointers) S57Log_SetError(kMsgNoEdgePointer, nullptr, 25);
      else made = makeEdge(cell, points, nodes, vrid);
    }
  }
  readAttributes(cell, record, kind, made);
  // Reached by every record not dropped earlier, made or not, so errors from the makers and from
  // the attributes are written and cleared here.
  reportPending(cell, record, vrid);
}

}  // namespace formats::s57
