#pragma once
// Vector records of an S-57 base cell written from a chart's topology:
// nodes, edges and sounding sets (3D point sets) with their spatial
// attributes, each named by its stored identifier when that fits the record,
// else by a name made from its index.

#include <array>
#include <cstdint>
#include <string>

#include "chart/model/topology.h"
#include "formats/iso8211/iso8211.h"
#include "formats/s57/coordinate_form.h"

class DictHandle;

namespace formats::s57 {

struct VectorWriter {
  ChTopology* topology = nullptr;
  const DictHandle* dictionary = nullptr;
  CoordinateForm coordinates;
};

// The record name written for an element: RCNM, RCID (little-endian), RVER.
struct RecordName {
  std::uint8_t rcnm = 0;
  std::uint32_t rcid = 0;
  std::uint16_t rver = 0;
};
enum class VectorKind { kNode, kEdge, kSoundingSet };

// The text of an enumerated value as written: its value code when the
// attribute has value codes, else the number; empty beyond the value list.
std::string enumValueText(const DictHandle* dictionary, std::int16_t item, int value);
// asPointer: the name a VRPT pointer gives a node (RCNM 120 for a node
// without a stored name, whatever its edges).
RecordName vectorRecordName(const ChTopology* topology, VectorKind kind, std::int32_t index, bool asPointer = false);

// Each adds the record's fields after its 0001 field; false when a
// coordinate cannot be converted (the record is then incomplete).
bool S57_WriteNodeRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t node);
bool S57_WriteEdgeRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t edge);
bool S57_WriteSoundingRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t edge);

}  // namespace formats::s57
