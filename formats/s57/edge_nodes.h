#pragma once
// The two nodes of an edge record, from its VRPT fields: one or two pointers
// of 9 bytes (NAME as RCNM and RCID, ORNT, USAG, TOPI, MASK) per field.

#include <array>
#include <cstdint>

#include "chart/model/topology.h"
#include "formats/s57/cell_context.h"
#include "formats/iso8211/iso8211.h"

namespace formats::s57 {

struct EdgeNodes {
  std::int32_t begin = 0;  // node indices (with a topology)
  std::int32_t end = 0;
  bool endFirst = false;   // the record named the end node first
  int pointers = 0;
  std::array<std::array<std::uint8_t, 5>, 2> names{};  // in record order
  // Without a topology: 7 two pointers, begin first; 11 two pointers, end
  // first; 4 one pointer to the begin node; 0 otherwise.
  int classification = 0;
};

// False with the message pending when the edge cannot be made: 68 a bad
// pointer field, 97 not two pointers, 69 a pointer to a node that is not
// connected (unless one of them is isolated), 56 a node the topology lacks.
// Without a cell the pointers are only classified.
bool S57_EdgeNodes(const Iso8211Record& record, const CellContext* cell, EdgeNodes& nodes);

}  // namespace formats::s57
