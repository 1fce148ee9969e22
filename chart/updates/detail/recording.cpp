/*
 * Turns elements and features of a chart into the fields of update instructions and writes
 * finished instructions to the journal. Names and versions share one identifier record per
 * element: byte 0 is the kind, bytes 1 to 4 the number, bytes 5 and 6 the version, low byte first.
 * Asking for a name can therefore change the chart, because elementName stores a name it has to
 * make up, and geometryPointers does so through it. objectInstruction yields a head for the caller
 * to complete, and appendInstruction encodes the result.
 */
#include "chart/updates/detail/recording.h"

#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "support/dictionary/dict_handle.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"

namespace chart::updates::detail {

namespace {

// Offsets of the format header words that ask for plain numbers.
constexpr std::size_t kPlainNodeNamesAt = 48;
constexpr std::size_t kPlain3DEdgeNamesAt = 60;
constexpr std::size_t kPlainEdgeNamesAt = 64;
constexpr std::size_t kVersionAt = 5;

std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A header word of 0 is the request for plain numbers; any other value, a missing owner, table or
// header, or another format type leaves the stored names in use.
bool plainNamesAsked(const ChTopology* topology, std::size_t wordAt) {
  const _chart_* chart = topology->owner;
  if (!chart || !chart->featureTable || !chart->formatHeader) return false;
  if ((chart->featureTable->flags & kChFormatTypeMask) != kChFormatHeaderRecord) return false;
  return readU32(chart->formatHeader + wordAt) == 0;
}

// 3D edges live in the edge table and differ by a flag alone, so both edge kinds use the same
// identifier rows.
std::uint32_t tableKindOf(NamedKind kind) { return kind == NamedKind::Node ? kChKindNode : kChKindEdge; }

}  // namespace

// An index of 0 or beyond the table counts as a plain edge, so the records are not read out of
// range.
NamedKind namedKindOfEdge(const ChTopology* topology, std::int32_t edge) {
  const ChElementTables* t = topology->tables;
  const bool is3D = t && edge > 0 && edge < t->edges.count && (t->edges.records[edge].flags & kChEdge3D);
  return is3D ? NamedKind::Edge3D : NamedKind::Edge;
}

ChRecordName elementName(ChTopology* topology, NamedKind kind, std::int32_t index) {
  const ChElementTables* t = topology->tables;
  const auto number = static_cast<std::uint32_t>(index);
  switch (kind) {
    case NamedKind::Node:
      if (plainNamesAsked(topology, kPlainNodeNamesAt)) return {1, number};
      break;
    case NamedKind::Edge:
      // Plain edge numbers skip the connected edges made: index 12 with 5 of them gives number 7.
      // The element tables must exist here.
      if (plainNamesAsked(topology, kPlainEdgeNamesAt)) return {2, number - t->connectedEdgesMade};
      break;
    case NamedKind::Edge3D:
      if (plainNamesAsked(topology, kPlain3DEdgeNamesAt)) return {3, number - t->edges3DMade};
      break;
  }
  // An element without a stored name is named by its kind and index, and the
  // name is stored, so that every instruction about it names it alike.
  const ChRecordName unnamed{static_cast<std::uint8_t>(kind == NamedKind::Node ? 1 : kind == NamedKind::Edge ? 2 : 3), number};
  ChIdAttrRecord* record = chart::model::idAttrRecord(topology, tableKindOf(kind), index);
  // Without an identifier record the made-up name is still returned, but nothing keeps it.
  if (!record) return unnamed;
  // Kind 0 marks an element as unnamed. Only the five name bytes are written, so a version already
  // in bytes 5 and 6 survives. Number 300 is stored as 0x2C, 0x01, 0, 0.
  if (record->id[0] == 0) {
    record->id[0] = unnamed.kind;
    for (int i = 0; i < 4; ++i) record->id[1 + i] = static_cast<std::uint8_t>(unnamed.number >> (8 * i));
  }
  return ChRecordName{record->id[0], readU32(record->id + 1)};
}

std::uint16_t raiseElementVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index);
  if (!record) return 1;
  // The sum is cut to 16 bits: 255 becomes 256, stored as 0x00 and 0x01, while 65535 becomes 0.
  const auto raised = static_cast<std::uint16_t>((record->id[kVersionAt] | record->id[kVersionAt + 1] << 8) + 1);
  record->id[kVersionAt] = static_cast<std::uint8_t>(raised);
  record->id[kVersionAt + 1] = static_cast<std::uint8_t>(raised >> 8);
  return raised;
}

void setNewElementVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index)) {
    record->id[kVersionAt] = 1;
    record->id[kVersionAt + 1] = 0;
  }
}

// Pointers follow the stored order of the references, and an edge used twice is listed twice.
std::vector<ChUpdatePointer> geometryPointers(ChTopology* topology, ChElementRef ref) {
  std::vector<ChUpdatePointer> pointers;
  const ChElementTables* t = topology->tables;
  const std::int32_t index = chRefIndex(ref);
  auto addEdge = [&](ChElementRef edgeRef) {
    const std::int32_t edge = chRefIndex(edgeRef);
    // Of the reference's low bits, the pointer takes over just the direction.
    pointers.push_back({elementName(topology, namedKindOfEdge(topology, edge), edge),
                        static_cast<std::uint8_t>(kChKindEdge | (edgeRef & kChRefReversed))});
  };
  auto addLine = [&](std::int32_t line) {
    if (line <= 0 || line >= t->lines.count) return;
    const ChLineRecord& record = t->lines.records[line];
    for (std::int32_t i = 0; i < record.refCount; ++i) addEdge(record.refs[i]);
  };
  switch (ref & 0x0F) {
    case kChKindNode: pointers.push_back({elementName(topology, NamedKind::Node, index), kChKindNode}); break;
    case kChKindEdge: addEdge(ref); break;
    case kChKindLine: addLine(index); break;
    case kChKindArea:
      if (index > 0 && index < t->areas.count) {
        const ChAreaRecord& area = t->areas.records[index];
        for (std::int32_t i = 0; i < area.refCount; ++i) {
          if (area.refs[i] & kChKindEdge) addEdge(area.refs[i]);
          else addLine(chRefIndex(area.refs[i]));
        }
      }
      break;
    default: break;
  }
  return pointers;
}

// Attributes, pointers and links stay empty for the caller to add. The length is not set either,
// as appendInstruction passes the size of the encoded body to the journal.
Instruction objectInstruction(ChFeatureTable* table, const ChFeature* record, std::int32_t row, const ChFeatureId& id,
                              std::uint8_t instruction) {
  Instruction out;
  ChUpdateRecord& f = out.fields;
  f.instruction = instruction;
  f.kind = kKindObject;
  f.dictionaryId = static_cast<std::uint16_t>(Dict_GetVersion(ch_ChartDictionary(table, ch_GetFeatureDictIndex(record))));
  f.recordNumber = ch_GetFeatureUserValue(table, row);
  f.featureId = id;
  f.primitive = static_cast<std::uint8_t>(ch_GetFeatureGeomKind(record));
  f.group = static_cast<std::uint8_t>(ch_GetFeatureTG(record));
  f.version = static_cast<std::uint16_t>(ch_GetFeatureVersion(record));
  f.classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(record));
  return out;
}

bool recordingUpdates(const ChTopology* topology) {
  return topology && topology->tracking && (topology->flags & kChTopoRecordUpdates);
}

// The body is encoded first because the journal entry is requested with its size. This does not
// test recordingUpdates itself, so that is left to the caller.
int appendInstruction(ChTopology* topology, const Instruction& instruction) {
  const std::vector<std::uint8_t> body = encodeInstructionBody(instruction);
  std::uint8_t* payload = nullptr;
  std::uint8_t* entry = ch_BeginJournalEntry(topology, body.size(), instruction.fields.instruction,
                                             instruction.fields.kind, &payload);
  if (!entry) return 1;
  // An empty body, as the chart messages have, may come with a null data pointer, which memcpy
  // must not be given.
  if (!body.empty()) std::memcpy(payload, body.data(), body.size());
  ch_CommitJournalEntry(topology, entry, body.size());
  return 0;
}

}  // namespace chart::updates::detail
