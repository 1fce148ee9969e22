#pragma once
// Hooks through which the update recorders write update instructions while a
// tracked chart is edited. The element operations call one hook each, and
// only when the topology has a tracking record and is in update-recording
// mode (topology flag 2); the recorders themselves live above the model and
// install their table here.
//
// A hook returns 0, or 1 when it cannot write its instruction. A hook called
// before a change (deletions, the "before" calls) stops the operation, which
// returns that code with nothing changed; a hook called after a change has
// its code returned by the operation, and the change stays.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model {

enum class EditPhase { Before, After };

struct EditRecorders {
  int (*nodeCreated)(ChTopology* topology, std::int32_t node);  // after
  int (*nodeMoved)(ChTopology* topology, std::int32_t node);    // after
  int (*nodeDeleted)(ChTopology* topology, std::int32_t node);  // before
  int (*edgeCreated)(ChTopology* topology, std::int32_t edge);  // after
  int (*edge3DCreated)(ChTopology* topology, std::int32_t edge);
  int (*edgeDeleted)(ChTopology* topology, std::int32_t edge);  // before
  // ch_SetEdgeGeometry, before anything changes; verticesReplaced tells
  // whether new vertices will be written.
  int (*edgeGeometryClearing)(ChTopology* topology, std::int32_t edge, bool verticesReplaced);
  // ch_SetEdgeGeometry, after the change.
  int (*edgeGeometrySet)(ChTopology* topology, std::int32_t edge, bool beginChanged, bool endChanged,
                         bool verticesChanged);
  // ch_SetEdgeVertices, after the change; oldCount is the vertex count before.
  int (*edge3DPointsSet)(ChTopology* topology, std::int32_t edge, std::int32_t oldCount);
  int (*lineEdited)(ChTopology* topology, std::int32_t line, EditPhase phase);
  int (*areaEdited)(ChTopology* topology, std::int32_t area, EditPhase phase);
};

// Installs the hook table (null: none; the table must outlive its use) and
// returns the previous one. Process-wide, like the element callback.
const EditRecorders* setEditRecorders(const EditRecorders* recorders);

}  // namespace chart::model
