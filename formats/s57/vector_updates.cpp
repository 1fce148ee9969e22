// VRID, ATTV, VRPC/VRPT, SGCC and SG2D/SG3D of an S-57 update record into a
// held update record of the chart. VRPC (b11,b12,b12): VPUI, VPIX, NVPT;
// SGCC (b11,b12,b12): CCUI, CCIX, CCNC.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "chart/updates/update_run_index.h"
#include "formats/s57/coordinates.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/edge_nodes.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57/update_context.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/tool_heap.h"

namespace formats::s57 {

namespace {

// Turns one vector record of an update file into a ChUpdateRecord held by the chart; the topology
// itself is only consulted, through edgeNamed. S57_VectorUpdate starts with VRID, because the
// identity and instruction read there steer the rest, then takes node pointers, coordinates and
// attributes into the same held record. The control fields VRPC and SGCC share one layout and one
// reader, and settle where the pointers or coordinates that come with them belong. Findings go
// through a single report object, placed at the record once its name is known.
constexpr std::uint32_t kLastVectorRcid = 4294967293u;
constexpr std::uint8_t kVectorIsolatedNode = 110;
constexpr std::uint8_t kVectorConnectedNode = 120;
constexpr std::uint8_t kVectorEdge = 130;
constexpr std::uint8_t kVectorInsert = 1;
constexpr std::uint8_t kVectorDelete = 2;
constexpr std::uint8_t kVectorModify = 3;
constexpr std::uint8_t kHeldNode = 1;
constexpr std::uint8_t kHeldEdge = 2;
constexpr std::uint8_t kHeldPointSet = 34;
constexpr std::size_t kVectorIdLength = 8;
constexpr std::size_t kVectorControlLength = 6;
// Stands in coordFirst in place of a position when a modify brings coordinates without SGCC. Real
// positions are CCIX minus one, at most 65534, so they cannot be mistaken for it.
constexpr std::uint16_t kEveryCoordinate = 0xFFFF;
// Node slots of held edge records.
constexpr std::uint8_t kFirstSlot = 1;
// The low two flags say which slot a single pointer fills, the next two whether that slot holds
// the begin node. A begin node in the second slot gives 2 | 8 = 10, an end node in the first slot
// just 1.
constexpr std::uint8_t kSecondSlot = 2;
constexpr std::uint8_t kFirstIsBegin = 4;
constexpr std::uint8_t kSecondIsBegin = 8;

bool vectorFieldAllowed(const std::string& tag) {
  return Iso8211_IsTag(tag, "VRID") || Iso8211_IsTag(tag, "ATTV") || Iso8211_IsTag(tag, "VRPC") ||
         Iso8211_IsTag(tag, "VRPT") || Iso8211_IsTag(tag, "SGCC") || Iso8211_IsTag(tag, "SG2D") ||
         Iso8211_IsTag(tag, "SG3D");
}

struct VectorControl {
  bool present = false;
  bool wellFormed = true;
  std::uint8_t instruction = 0;
  std::uint16_t index = 0;
  std::uint16_t count = 0;
};

// Tells an absent field (present false, wellFormed true) from a damaged one (present true,
// wellFormed false). In both cases instruction, index and count stay zero.
VectorControl readVectorControl(const Iso8211Record& record, const char* tag) {
  VectorControl control;
  const Iso8211DirEntry* field = Iso8211_FindField(tag, &record);
  if (!field) return control;
  control.present = true;
  const auto length = static_cast<std::size_t>(field->length);
  // The three numbers take 1 + 2 + 2 = 5 bytes and the field terminator a sixth; one byte more is
  // tolerated.
  if (length != kVectorControlLength && length != kVectorControlLength + 1) {
    control.wellFormed = false;
    return control;
  }
  FieldReader reader(record.fieldBytes(*field), kVectorControlLength);
  control.instruction = reader.b11();
  control.index = reader.b12();
  control.count = reader.b12();
  return control;
}

// Byte 0 is the RCNM, the other four the RCID with its lowest byte first: {120, 1, 2, 0, 0} gives
// 120 and 513. The top byte is shifted as unsigned, since as an int it could reach the sign bit.
ChRecordName nameFromBytes(const std::array<std::uint8_t, 5>& bytes) {
  return ChRecordName{bytes[0], static_cast<std::uint32_t>(bytes[1] | bytes[2] << 8 | bytes[3] << 16) |
                                    static_cast<std::uint32_t>(bytes[4]) << 24};
}

// True when the topology holds an edge (a 3D point set) named by the record name.
bool edgeNamed(const ChTopology* topology, std::uint8_t rcnm, std::uint32_t rcid) {
  if (!topology) return false;
  chart::updates::RunIndex* index = chart::updates::RunIndex::serving(topology);
  // The run index is used only when one serves this topology, the name is not all zero and the
  // elements have identifiers; a match under either value of its last argument counts. Otherwise
  // the name is packed into an identifier, its remaining bytes zero, and the topology is searched
  // directly.
  if (index && (rcnm || rcid) && chart::model::Elements(topology).hasIdentifiers()) {
    return index->edge(ChRecordName{rcnm, rcid}, false) != 0 || index->edge(ChRecordName{rcnm, rcid}, true) != 0;
  }
  std::uint8_t identifier[kChElementIdSize] = {};
  identifier[0] = rcnm;
  identifier[1] = static_cast<std::uint8_t>(rcid);
  identifier[2] = static_cast<std::uint8_t>(rcid >> 8);
  identifier[3] = static_cast<std::uint8_t>(rcid >> 16);
  identifier[4] = static_cast<std::uint8_t>(rcid >> 24);
  return ch_FindEdgeById(topology, identifier) != 0;
}

// Copies into the feature table's heap, because the vectors filled while reading end with their
// block. An empty vector also gives null, so callers must rule out emptiness before taking null
// for a failed allocation.
template <typename T>
T* copyToHeap(ChFeatureTable* table, const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  return static_cast<T*>(Tool_HeapMemDup(table->heap, values.data(), values.size() * sizeof(T)));
}

}  // namespace

// Nothing is held for a record whose VRID is missing or short or whose RCNM is not one of the
// three vector kinds. After ch_AddUpdateRecord has succeeded, a return skips the remaining steps,
// attributes included, but does not take the held record back.
void S57_VectorUpdate(UpdateContext& update, const Iso8211Record& record) {
  UpdateRecordReport report(update, record);
  report.checkFieldTags(vectorFieldAllowed, kMsgBadVectorFieldTag);
  const Iso8211DirEntry* vrid = Iso8211_FindField("VRID", &record);
  if (!vrid || static_cast<std::size_t>(vrid->length) < kVectorIdLength) {
    report(kMsgBadFrid, "VRID", 0);
    return;
  }
  FieldReader reader(record.fieldBytes(*vrid), kVectorIdLength);
  const std::uint8_t rcnm = reader.b11();
  const std::uint32_t rcid = reader.b14();
  const std::uint16_t rver = reader.b12();
  const std::uint8_t ruin = reader.b11();
  report.placeAt(rcnm, rcid);
  // An RCID at either limit is reported, yet the record is still processed.
  if (rcid == detail::kRcidZero || rcid == kLastVectorRcid) report(kMsgOutOfRange, "RCID", 5);
  if (rcnm != kVectorIsolatedNode && rcnm != kVectorConnectedNode && rcnm != kVectorEdge) {
    char text[32];
    std::snprintf(text, sizeof text, "%u-%010lu", static_cast<unsigned>(rcnm), static_cast<unsigned long>(rcid));
    report.placeAt(S57LOG_KIND_RECORD_ID, rcid);
    report(kMsgBadRcnm, text, 32);
    return;
  }
  ChFeatureTable* table = update.chart->featureTable;
  ChUpdateFile* file = heldUpdate(update);
  // Taken before the new record is added, so the lookups below get the count of records held ahead
  // of it.
  const std::uint32_t position = file ? file->recordCount : 0;
  ChUpdateRecord* held = ch_AddUpdateRecord(update.chart, update.number);
  if (!held) {
    report(kMsgInternalError, "", 0);
    return;
  }
  // Any RUIN other than insert or delete counts as a modify: both 0 and 7 become 3.
  const std::uint8_t instruction = ruin == kVectorInsert || ruin == kVectorDelete ? ruin : kVectorModify;
  held->instruction = instruction;
  held->kind = rcnm == kVectorEdge ? kHeldEdge : kHeldNode;
  held->dictionaryId = update.dictionaryId;
  held->version = rver;
  held->recordName = ChRecordName{rcnm, rcid};
  // Isolated nodes and point sets share RCNM 110, and a delete or modify need not carry SG3D to
  // tell them apart. The kind is therefore taken from the topology, where point sets are found
  // among the edges, or from a point set inserted or modified by an earlier update. An insert is
  // settled by its own SG3D further down.
  if (rcnm == kVectorIsolatedNode && instruction != kVectorInsert &&
      (edgeNamed(&update.chart->topology, rcnm, rcid) ||
       update.earlier.contains(update.chart, update.number, kHeldPointSet, rcid, position, kVectorInsert) ||
       update.earlier.contains(update.chart, update.number, kHeldPointSet, rcid, position, kVectorModify))) {
    held->kind = kHeldPointSet;
  }

  // Node pointers of edges.
  const bool hasPointers = Iso8211_FindField("VRPT", &record) != nullptr;
  const VectorControl pointerControl = readVectorControl(record, "VRPC");
  if (hasPointers && instruction == kVectorDelete) report(kMsgUnexpectedField, "VRPT", 36);
  if (hasPointers && rcnm != kVectorEdge) {
    report(kMsgPointerFromNode, "", 0);
    return;
  }
  if (pointerControl.present && instruction == kVectorDelete) report(kMsgUnexpectedField, "VRPC", 36);
  if (pointerControl.present && !hasPointers) report(kMsgVrpcWithoutVrpt, "", 0);
  // Only an insert may give pointers without VRPC; a modify then stores the two names but sets no
  // node flags here.
  if (hasPointers && !pointerControl.present && instruction != kVectorInsert) report(kMsgVrptWithoutVrpc, "", 0);
  EdgeNodes nodes;
  if (hasPointers && rcnm == kVectorEdge) {
    if (!S57_EdgeNodes(record, nullptr, nodes)) {
      report.reportPending();
    }
    report.reportPending();
    held->firstSlot = nameFromBytes(nodes.names[0]);
    held->secondSlot = nameFromBytes(nodes.names[1]);
    // VRPC is accepted only as a modify with index and count each 1 or 2, and the count must equal
    // the pointers actually read. Otherwise the names stay stored and nodeFlags is left alone.
    if (pointerControl.present && instruction != kVectorDelete) {
      if (!pointerControl.wellFormed) {
        report(kMsgBadFrid, "VRPC", 0);
      } else if (pointerControl.instruction != kVectorModify) {
        report(kMsgBadPointerInstruction, "VRPC", 0);
      } else if ((pointerControl.index != 1 && pointerControl.index != 2) ||
                 (pointerControl.count != 1 && pointerControl.count != 2)) {
        report(kMsgBadFrid, "VRPC", 0);
      } else if (nodes.pointers != pointerControl.count) {
        report(kMsgNvptMismatch, "NVPT", 29);
      } else if (pointerControl.count == 2) {
        held->nodeFlags = static_cast<std::uint8_t>(nodes.classification);
      } else {
        const bool begin = !nodes.endFirst;
        if (pointerControl.index == 1) {
          held->nodeFlags = static_cast<std::uint8_t>(kFirstSlot | (begin ? kFirstIsBegin : 0));
        } else {
          // A single pointer is always read into the first name, so for index 2 it moves to the
          // second slot and the first is emptied.
          held->secondSlot = held->firstSlot;
          held->firstSlot = ChRecordName{};
          held->nodeFlags = static_cast<std::uint8_t>(kSecondSlot | (begin ? kSecondIsBegin : 0));
        }
      }
    } else if (instruction == kVectorInsert) {
      held->nodeFlags = static_cast<std::uint8_t>(nodes.classification);
    }
  }

  // Coordinates.
  const VectorControl coordinateControl = readVectorControl(record, "SGCC");
  if (coordinateControl.present && instruction == kVectorDelete) report(kMsgUnexpectedField, "SGCC", 36);
  if (coordinateControl.present && !coordinateControl.wellFormed) report(kMsgBadFrid, "SGCC", 0);
  const bool flat = Iso8211_FindField("SG2D", &record) != nullptr;
  const bool deep = Iso8211_FindField("SG3D", &record) != nullptr;
  // Coordinates in a delete end the processing before they are read.
  if (flat && instruction == kVectorDelete) {
    report(kMsgUnexpectedSg2d, "", 36);
    return;
  }
  if (flat && deep) report(kMsgBothCoordinateFields, "", 0);
  if (flat || deep) {
    std::vector<_xy_> points;
    std::vector<std::int32_t> depths;
    // SG2D is the one read when both fields are present. Only SG3D needs the sounding factor.
    const bool read = flat ? S57_ReadCoords2D(record, points) : S57_ReadCoords3D(record, update.somf, points, depths);
    if (!read) {
      // The reader's own error is dropped in favour of the update message, so that it does not
      // linger as pending.
      S57Log_ClearError();
      report(kMsgBadUpdateCoordinates, "", 0);
      return;
    }
    if (deep && rcnm != kVectorEdge) held->kind = kHeldPointSet;
    if (instruction == kVectorInsert) {
      if (coordinateControl.present) report(kMsgUnexpectedSgcc, "", 0);
      held->coordInstruction = kVectorInsert;
      held->coordFirst = 0;
    } else if (!coordinateControl.present) {
      held->coordInstruction = kVectorInsert;
      held->coordFirst = kEveryCoordinate;
    } else {
      // A CCNC that differs from the points read ends a 2D record, while a 3D one goes on with the
      // number actually read.
      if (coordinateControl.count != points.size()) {
        report(kMsgCoordinateCountDiffers, "CCNC", 29);
        if (flat) return;
      }
      held->coordInstruction = coordinateControl.instruction;
      // CCIX counts from 1 and coordFirst from 0, so 3 becomes 2. Zero stays 0, because
      // subtracting would wrap to 65535, which is kEveryCoordinate.
      held->coordFirst = coordinateControl.index > 0 ? static_cast<std::uint16_t>(coordinateControl.index - 1) : 0;
    }
    held->coordCount = static_cast<std::uint16_t>(points.size());
    held->coords = copyToHeap(table, points);
    held->depths = copyToHeap(table, depths);
    if ((!points.empty() && !held->coords) || (!depths.empty() && !held->depths)) report(kMsgInternalError, "", 0);
  } else if (coordinateControl.present && instruction != kVectorDelete) {
    held->coordInstruction = coordinateControl.instruction;
    held->coordFirst = coordinateControl.index > 0 ? static_cast<std::uint16_t>(coordinateControl.index - 1) : 0;
    held->coordCount = coordinateControl.count;
    if (!hasPointers && coordinateControl.instruction != kVectorDelete) report(kMsgNoCoordinateField, "", 0);
  }

  for (const Iso8211DirEntry& entry : record.entries) {
    if (Iso8211_IsTag(entry.tag, "ATTV")) readUpdateAttributes(update, held, record, entry, false, rcnm, rcid);
  }
  report.reportPending();
}

}  // namespace formats::s57
