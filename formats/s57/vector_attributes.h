#pragma once
// ATTV of S-57 vector records: the spatial attributes of a node or edge
// (HORDAT, POSACC, QUAPOS and the dictionary's other spatial attributes).

#include <cstdint>

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

class DictHandle;

namespace formats::s57 {

// Stores the entries of one ATTV field on the element (kind 1 node, 2 edge).
// A bad entry ends the field with its message pending: 60 a value that does
// not convert, 86 an attribute that is not spatial, 87 more entries than the
// dictionary has spatial attributes.
void S57_VectorAttributes(CellContext& cell, const DictHandle* dictionary, const Iso8211Record& record,
                          const Iso8211DirEntry& field, std::uint32_t kind, std::int32_t index);

}  // namespace formats::s57
