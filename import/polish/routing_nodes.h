#pragma once
// Routing nodes and heights of Polish roads: a part's routing nodes cut its
// edge so that every node becomes a chart node numbered node + 1 (0 is "no
// number"), its heights become the z values of a 3D edge, and after the whole
// file nodes of one number are merged when they lie at one position and
// reported when they do not.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "import/polish/polish_record.h"

struct ConversionJob;

// Applies one part's list to the part's edge, which gets roadNumber as its
// identifier (as do the edges cut from it). 1 on success and for an empty
// list; 0 for a null chart, a point index outside the edge or a cut that
// fails (what was done stays).
int AcceptPartNodes(std::vector<PolishPartEntry> partList, _chart_* chart, std::int32_t edge, std::int32_t roadNumber);

// Fills the zero z values of a 3D edge between points of known z, in
// proportion to the length along the edge (the last point always counts as
// known); a 2D edge is left alone.
void InterpolateEdgeHeights(ChTopology* topology, std::int32_t edge);

// Merges numbered nodes that share their number and position and reports to
// the job the numbers whose nodes lie apart ("*** total separated nodes: %d", then
// "*** separated node #%d" each). 0; 1 without memory; else the chart
// engine's code of a failed re-attachment.
int SeparateRoadNodes(ConversionJob& job, _chart_* chart);

// Moves the edges and point features of node `from` to node `to` (at the same
// position), then deletes `from`. 0, or the chart engine's code of a failed
// edge re-attachment.
int PolishMergeNode(_chart_* chart, std::int32_t to, std::int32_t from);

// The first 32 bits of a node's or edge's identifier, and the identifier made
// of a number (the other six bytes 0).
std::int32_t PolishElementNumber(const ChTopology* topology, std::uint32_t kind, std::int32_t index);
int PolishSetElementNumber(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t number);
