#pragma once
// What update application and its log share: finding the elements and
// features a record names, their stored versions, the dictionary of an object
// record, and the coordinate instructions of edges and point sets.

#include <cstdint>
#include <vector>

#include "chart/model/feature_types.h"
#include "chart/model/held_updates.h"
#include "chart/model/topology.h"

class DictHandle;

namespace chart::updates::detail {

// The live node, 2D edge or 3D edge of that name (kind and number), or 0.
std::int32_t findNamedNode(const ChTopology* topology, const ChRecordName& name);
std::int32_t findNamedEdge(const ChTopology* topology, const ChRecordName& name, bool threeD);

// What findNamedNode and findNamedEdge give for each of a record's pointers,
// found in one walk of each table instead of one or more walks per pointer.
struct NamedElements {
  std::int32_t node = 0;
  std::int32_t edge = 0;      // 2D
  std::int32_t pointSet = 0;  // 3D edge
};
std::vector<NamedElements> findNamedElements(const ChTopology* topology, const ChUpdatePointer* pointers,
                                             std::size_t count);

// As ch_FindFeatureByUserValue and ch_FindFeatureById; through the active
// run index when one serves the table. noteUserValue: after a row's user
// value was set, so the index knows it.
ChFeature* findFeatureByUserValue(ChFeatureTable* table, std::uint32_t key);
ChFeature* findFeatureById(ChFeatureTable* table, const ChFeatureId& id);
void noteUserValue(ChFeatureTable* table, std::int32_t row);

// The version kept in a node's or edge's identifier (0 without one), and
// storing one.
std::uint16_t storedVersion(const ChTopology* topology, std::uint32_t kind, std::int32_t index);
void storeVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t version);
// Stores name and version as the element's identifier.
void storeName(ChTopology* topology, std::uint32_t kind, std::int32_t index, const ChRecordName& name,
               std::uint16_t version);

// Off only for charts of format type 11 whose header says so.
bool versionChecksOn(const _chart_* chart);

// The dictionary of an object record: the record's (loaded by version when
// needed), except that a chart whose only dictionary is number 13 takes it for
// records of a number ending in 3 (*substituted then set).
DictHandle* recordDictionary(_chart_* chart, const ChUpdateRecord& record, bool* substituted);

// The elements a feature's geometry stands on as pointers name them: a node
// or edge, the edges of a line, the edge chain of an area's rings.
std::vector<ChElementRef> geometryElements(const ChTopology* topology, const ChFeature& record);
// How many of the feature's links an S-57 pointer update addresses.
std::uint32_t updateLinkCount(ChFeatureTable* table, const ChFeature& record);

// True when the feature carries the deletion mark.
bool carriesDeletionMark(const ChFeature* record);

// Applies a coordinate instruction of an edge (to its inner points) or of a
// point set (points and depths) to the lists: 0, or 3 when the range does
// not fit (a delete past the points, an insert past their end). Index
// 0xFFFF counts as 0.
int applyCoordinates(const ChUpdateRecord& record, std::vector<_xy_>& points, std::vector<std::int32_t>* depths);

}  // namespace chart::updates::detail

namespace chart::updates::detail {

// The process-wide quiet mode of update application and its log.
bool quietUpdates();

}  // namespace chart::updates::detail
