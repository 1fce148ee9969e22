#pragma once
// Writing the routing part of a package: the router chart cut by a grid into
// cells of roads, the excluded road types separated into the sub-router with
// its yard passages, and the road types derived from short type texts.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"

// Cell numbers of the router grid: column + 1000 x row.
inline constexpr std::int32_t kRouterGridRowStep = 1000;
inline constexpr std::int32_t kRouterGridLimit = 256;
inline constexpr std::int32_t kYardMark = 20111103;

// The road type of a short type text (attribute 300), 0 when unknown.
std::uint8_t RoadTypeCode(const std::string& text);

// Every object with a yard mark (147) loses 148, 102, 147 and 1662.
void ClearYardMarks(_chart_* chart);

// Cuts the router by a grid of columns x rows: grid lines split the edges,
// roads are cut where they pass from one cell to another, every line object
// gets its first edge's cell (1677), and objects and edges are put in cell
// order. 0; 1 out of memory; the code of a failing chart-engine call. A
// grid outside 1..256 or of at most one inner crossing does nothing.
int SplitRouterGrid(_chart_* router, std::int32_t columns, std::int32_t rows);

// Separates the roads of the excluded road types (low bytes of the list):
// with export option 0x100 they leave the router (but yard passages to a main
// road stay), without it the chart keeps only them and the No Passage lines,
// with yard marks where they meet main roads. The number of deleted objects.
int SeparateExcludedRoads(const std::vector<std::int32_t>& excluded, _chart_* router, std::uint32_t codePage,
                          std::uint32_t options);
