#pragma once
// Queries on the road network of a loaded OpenStreetMap chart for turn
// restrictions: where two road lines meet, how via ways chain, which road
// edges meet at a node, whether an edge may be driven, and the turn angle.
// They only read the chart.
//
// A signed edge number is +i for edge i travelled along its direction, -i
// against it; an edge reference carries bit 0x10 for "against".

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

inline constexpr int kTurnFromOneWay = 7201;
inline constexpr int kTurnToOneWay = 7202;
inline constexpr int kTurnNoFromRoad = 7204;
inline constexpr int kTurnNoToRoad = 7208;
inline constexpr int kTurnNotJoined = 7216;
inline constexpr int kTurnValidMax = 7200;
inline constexpr std::size_t kRoadQueryListMax = 256;

// The meetings of the edges of two line objects (only at the given points
// when some are given), as signed edge numbers without repeats; the first
// meeting node, or 0.
std::int32_t FindLineConnections(_chart_* chart, std::int32_t rowA, std::int32_t rowB, const std::vector<_xy_>& points,
                                 std::vector<std::int32_t>& edgesA, std::vector<std::int32_t>& edgesB);
// Where the two lines join end to end, with both edge lists in driving
// order (A arriving, B leaving); 0 when they do not join.
std::int32_t ConnectLines(_chart_* chart, std::int32_t rowA, std::int32_t rowB, std::vector<std::int32_t>& edgesA,
                          std::vector<std::int32_t>& edgesB);
// The from line's last edge and the via lines' edges in driving order, and
// the to line's edges; the final join node, or 0 when the chain breaks.
std::int32_t ChainViaLines(_chart_* chart, std::int32_t fromRow, std::int32_t toRow, std::vector<std::int32_t> viaRows,
                           std::vector<std::int32_t>& edges, std::vector<std::int32_t>& toEdges);
// Road edges at the node other than the two given ones, directed away from
// it (bit 0x10 when the node is their end), with their first road row.
std::size_t OtherRoadEdgesAtNode(_chart_* chart, std::int32_t node, const ChElementRef pair[2], std::size_t max,
                                 std::vector<ChElementRef>& refs, std::vector<std::int32_t>& rows);
// 0 passable, 1 blocked by one-way, 2 no road; the two nodes in travel order.
int EdgePassable(_chart_* chart, std::int32_t edge, bool against, std::int32_t* first, std::int32_t* second);
// The turn angle in whole degrees from one signed edge onto the next, or a
// turn check code above 7200; the two edge references of the turn.
int TurnAngle(_chart_* chart, std::int32_t fromEdge, std::int32_t toEdge, ChElementRef refs[2]);
int SignedTurnAngle(_xy_ previous, _xy_ node, _xy_ next);
std::int32_t FirstRoadOnEdge(_chart_* chart, std::int32_t edge);
// Edges at the node whose first road has a speed; the first directed to the
// node, the second away from it.
int RoadEdgesWithSpeedAtNode(_chart_* chart, std::int32_t node, ChElementRef refs[2]);

// The signed edges of a line object (empty without line geometry).
std::vector<std::int32_t> LineObjectEdges(_chart_* chart, std::int32_t row);
