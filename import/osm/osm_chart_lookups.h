#pragma once
// Lookups on the chart the OpenStreetMap reader builds.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

class DictHandle;

// The chart node of an object: a point object's node, a line object's
// first edge's begin node; 0 otherwise.
std::int32_t ObjectAnchorNode(_chart_* chart, std::int32_t row);
// 500, 501 or 502 for a default object (that class with the hidden mark
// 1675), else 0.
std::int32_t DefaultObjectClass(const ChFeature* object);
// Order of two lines by edge count, then by their reference lists bytewise.
int CompareLineEdges(const ChTopology* topology, std::int32_t lineA, std::int32_t lineB);
// 1 when one of the area's rings is the edge or a line holding it.
int AreaUsesEdge(_chart_* chart, std::int32_t area, std::int32_t edge);
// 1 when the chain of references starts (in travel direction) at the node
// where it ends.
int ChainIsClosed(const ChElementRef* refs, std::int32_t count, _chart_* chart);
// For an object with a name 60010: the name 17501 of the first place label
// (class 1667, a point) whose source record is "nod=<id>", when it differs
// from the object's name; 1 and the name, else 0.
int FindNodeLabelName(_chart_* chart, std::int32_t row, std::uint64_t nodeId, std::u16string& name);

// The OR of the geometry kinds the dictionary allows for the class.
std::uint8_t ClassGeometryKinds(const DictHandle* dictionary, std::int32_t objectClass);
