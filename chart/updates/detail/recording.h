#pragma once
// What the change recorders share: names and versions of elements as
// updates state them, the spatial pointers of a geometry, and appending an
// instruction to the journal.

#include <cstdint>
#include <vector>

#include "chart/model/feature_types.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"
#include "chart/updates/detail/instruction_form.h"

namespace chart::updates::detail {

// Element kinds as the naming distinguishes them.
enum class NamedKind { Node, Edge, Edge3D };

// The name an update gives the element: the record name and number of its
// identifier; for charts of format type 11 whose format header asks for it a
// plain number (kind 1, 2 or 3). An element without a stored name is named
// by kind (1, 2, 3) and index, and that name is stored in its identifier.
ChRecordName elementName(ChTopology* topology, NamedKind kind, std::int32_t index);
NamedKind namedKindOfEdge(const ChTopology* topology, std::int32_t edge);

// The element's version after one more change (stored), and the version 1
// of a new element (stored). 1 when the element has no identifier record.
std::uint16_t raiseElementVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index);
void setNewElementVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index);

// One pointer per element of a geometry: a node (flags 1), an edge (flags 2
// and its reversed bit), the edges of a line, the edges of an area's rings.
std::vector<ChUpdatePointer> geometryPointers(ChTopology* topology, ChElementRef ref);

// The head of an object instruction for a feature: dictionary identifier
// (the version of its dictionary), record number (its user value),
// identifier, primitive, group, version and class.
Instruction objectInstruction(ChFeatureTable* table, const ChFeature* record, std::int32_t row, const ChFeatureId& id,
                              std::uint8_t instruction);

// Appends the instruction to the journal: 0, or 1 when the entry cannot be
// had (a body beyond 65535 bytes included).
int appendInstruction(ChTopology* topology, const Instruction& instruction);

// True while the topology's edits are written as update instructions.
bool recordingUpdates(const ChTopology* topology);

}  // namespace chart::updates::detail
